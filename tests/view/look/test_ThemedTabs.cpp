// Tab strips in the theme's colours: the active tab and the others take
// their own background and caption colours, and follow the active tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QToolTip>
#include <QHelpEvent>
#include <QIcon>

#include <vector>

#include "shared/settings/Settings.h"
#include "view/look/MultiRowTabBar.h"
#include "view/look/ThemedTabs.h"

namespace {

// Colours as the settings keep them: 0x00BBGGRR.
constexpr int kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// The scan takes in the last row and column, because QRect's bottom() and right() name the last
// pixel inside. The match is exact, so blended edges of a letter don't count and at least one
// pixel must have the full colour. An empty rectangle gives false.
bool hasPixel(const QImage& image, const QRect& r, const QColor& colour)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

TEST(ThemedTabs, ActiveAndOtherTabsTakeTheirThemeColours)
{
    // Declared ahead of the widget that gets its address, so it is destroyed after it.
    ThemeTabColors colours;
    colours.FaceColor = kWhite;
    colours.TabColorActive = kRed;
    colours.TabColorNoActive = kGreen;
    colours.TabFontColorActive = kWhite;
    colours.TabFontColorNoActive = kBlue;
    colours.TabFontBoldActive = true;

    ThemedTabWidget tabs(&colours);
    tabs.addTab(new QWidget, QStringLiteral("first tab"));
    tabs.addTab(new QWidget, QStringLiteral("second tab"));
    tabs.resize(400, 200);
    tabs.show();
    // Showing, layout and painting go through the event loop, so it runs before any geometry or
    // pixel is read.
    QApplication::processEvents();

    // Grabs the bar anew on each call, so the second call sees the colours as they are after the
    // switch.
    auto check = [&](int active) {
        QTabBar* bar = tabs.tabBar();
        const QImage image = bar->grab().toImage();
        for (int i = 0; i < 2; ++i) {
            // Tab rectangles are in the bar's own coordinates and index the grabbed image
            // directly, which holds while one logical pixel is one image pixel.
            const QRect r = bar->tabRect(i);
            const QPoint inside(r.left() + 3, r.top() + 3);  // background, left of the caption
            // Settings colours keep red in the lowest byte, so kRed, 0x0000FF, must come out as
            // Qt::red and not as blue.
            EXPECT_EQ(image.pixelColor(inside), QColor(i == active ? Qt::red : Qt::green)) << "tab " << i;
            // The search starts 6 pixels in, past the background sample at 3, and leaves out a
            // 2-pixel rim on the other sides. Finding the caption colour there thus means that
            // text was drawn in it.
            EXPECT_TRUE(hasPixel(image, r.adjusted(6, 2, -2, -2), QColor(i == active ? Qt::white : Qt::blue)))
                << "caption of tab " << i;
        }
    };
    // The first tab added becomes the current one, so no selection is needed before this check.
    check(0);
    tabs.setCurrentIndex(1);
    QApplication::processEvents();
    check(1);
}

TEST(ThemedTabs, ABoldActiveCaptionStillFits)
{
    ThemeTabColors colours;
    colours.TabFontBoldActive = true;
    ThemedTabBar bar(&colours);
    bar.addTab(QStringLiteral("a long caption of a thread"));
    bar.show();
    QApplication::processEvents();
    // The bar's font is copied and only the copy is made bold; the width asked for is that of the
    // bold caption plus 8 pixels.
    QFont bold = bar.font();
    bold.setBold(true);
    EXPECT_GE(bar.tabRect(0).width(),
              QFontMetrics(bold).horizontalAdvance(QStringLiteral("a long caption of a thread")) + 8);
}

}  // namespace

namespace {

TEST(ThemedTabs, WithRowsAskedForTabsWrapInsteadOfScrolling)
{
    ThemeTabColors colours;
    // The four tabs of the board pane in a narrow pane; the last tab's right
    // edge with and without rows asked for.
    auto lastRight = [&](bool multiLine, int& width) {
        // Each call builds its own widget, so the two modes can't affect each other. The bar is
        // gone when the call returns, which is why its width is handed out through the reference.
        ThemedTabWidget tabs(&colours);
        for (const char* caption : {"板一覧", "お気に入り", "スレッド倉庫", "既得スレッド"})
            tabs.addTab(new QWidget, QString::fromUtf8(caption));
        setTabsMultiLine(&tabs, multiLine);
        tabs.resize(200, 300);
        tabs.show();
        QApplication::processEvents();
        width = tabs.tabBar()->width();
        return shownTabRectOf(tabs.tabBar(), 3).right();
    };
    int width = 0;
    // The comparison takes both operands by reference, so width is read after lastRight has filled
    // it, although both stand in the same call.
    EXPECT_LE(lastRight(true, width), width) << "every tab is within the row";
    EXPECT_GT(lastRight(false, width), width) << "without rows the row scrolls instead";
}

TEST(ThemedTabs, ASqueezedTabTellsItsWholeCaption)
{
    ThemeTabColors colours;
    ThemedTabWidget tabs(&colours);
    const QString captions[] = {QStringLiteral("a rather long first caption"), QStringLiteral("another long caption here"),
                                QStringLiteral("and a third long caption")};
    for (const QString& caption : captions)
        tabs.addTab(new QWidget, caption);
    tabs.tabBar()->setElideMode(Qt::ElideRight);  // one squeezed row
    tabs.resize(180, 200);
    tabs.show();
    QApplication::processEvents();
    QTabBar* bar = tabs.tabBar();
    const QRect r = bar->tabRect(1);
    // The event is made by hand, so the test needs neither a pointer over the tab nor the hover
    // delay. It carries the point twice, in bar and in screen coordinates.
    QHelpEvent help(QEvent::ToolTip, r.center(), bar->mapToGlobal(r.center()));
    QApplication::sendEvent(bar, &help);
    EXPECT_EQ(QToolTip::text(), captions[1]);
    // The tooltip is shared by the whole application, so it is dismissed once its text has been
    // read.
    QToolTip::hideText();
}

TEST(ThemedTabs, ShortOfRoomTabsSayItShorterRatherThanCutTheirCaptions)
{
    ThemeTabColors colours;
    QPixmap picture(16, 16);
    picture.fill(Qt::darkYellow);
    struct Case {
        int width;
        std::vector<QString> shown;
        bool pictures;
    } cases[] = {
        {700, {QStringLiteral("板一覧"), QStringLiteral("お気に入り"), QStringLiteral("スレッド倉庫"), QStringLiteral("既得スレッド")}, true},
        // The board pane at its default width.
        {205, {QStringLiteral("板一覧"), QStringLiteral("お気に"), QStringLiteral("倉庫"), QStringLiteral("既得")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ThemedTabWidget tabs(&colours);
        const char* captions[][2] = {{"板一覧", ""}, {"お気に入り", "お気に"}, {"スレッド倉庫", "倉庫"}, {"既得スレッド", "既得"}};
        for (const auto& caption : captions) {
            const int at = tabs.addTab(new QWidget, QIcon(picture), QString::fromUtf8(caption[0]));
            // The short caption is tied to its tab by the index addTab returned, so the tab has to
            // exist first.
            setTabShortText(&tabs, at, QString::fromUtf8(caption[1]));
        }
        tabs.tabBar()->setElideMode(Qt::ElideRight);  // one squeezed row
        tabs.resize(c.width, 300);
        tabs.show();
        QApplication::processEvents();
        // tabBar() returns a plain QTabBar, which lacks shownCaption and showsPicture. The cast is
        // unchecked and relies on ThemedTabWidget having installed a ThemedTabBar.
        auto* bar = static_cast<ThemedTabBar*>(tabs.tabBar());
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(bar->shownCaption(i), c.shown[i]) << i;
            EXPECT_EQ(bar->showsPicture(i), c.pictures) << i;
            // Room for the whole of what it shows: nothing is cut to "…".
            const int needed = QFontMetrics(bar->font()).horizontalAdvance(c.shown[i]) + (c.pictures ? 22 : 0);
            // With pictures the tab needs 22 pixels beyond its text: the 16 of the picture and 6
            // more. Without them the text's own width is enough.
            EXPECT_GE(bar->tabRect(i).width(), needed) << i;
        }
        EXPECT_LE(bar->tabRect(3).right(), bar->width()) << "all in the one row";
    }

    // Squeezed further, the tabs stay in the row; the caption tells the whole on hover.
    ThemedTabWidget narrow(&colours);
    // Only this tab gets a short caption; the second has its full one alone, so the row has to fit
    // by squeezing.
    const int at = narrow.addTab(new QWidget, QStringLiteral("スレッド倉庫"));
    setTabShortText(&narrow, at, QStringLiteral("倉庫"));
    narrow.addTab(new QWidget, QStringLiteral("既得スレッド"));
    narrow.tabBar()->setElideMode(Qt::ElideRight);
    narrow.resize(90, 200);
    narrow.show();
    QApplication::processEvents();
    auto* bar = static_cast<ThemedTabBar*>(narrow.tabBar());
    EXPECT_EQ(bar->shownCaption(0), QStringLiteral("倉庫"));
    EXPECT_LE(bar->tabRect(1).right(), bar->width());
    const QRect r = bar->tabRect(0);
    QHelpEvent help(QEvent::ToolTip, r.center(), bar->mapToGlobal(r.center()));
    QApplication::sendEvent(bar, &help);
    // The tab shows the short caption, yet the tooltip must give the full one passed to addTab.
    EXPECT_EQ(QToolTip::text(), QStringLiteral("スレッド倉庫"));
    QToolTip::hideText();
}

}  // namespace
