// A window reopens where it was closed: the saved place is the corner the
// restore puts the window's inside at, before and after it is shown.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QWindow>
#include <QVBoxLayout>

#include "platform/desktop/WindowPlace.h"
#include "support/TestSupport.h"

namespace {

// A small dialog that takes its size from its content.
struct Sample : QDialog {
    Sample() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("検索する文字列を入力してください"), this));
    }
};

bool shown(QWidget& w)
{
    return testsupport::spinUntil([&] { return w.windowHandle() && w.windowHandle()->isExposed(); });
}

}  // namespace

TEST(WindowPlace, SavedPlaceIsAFixedPointOverManyOpenings)
{
    struct Case {
        const char* name;
        QPoint start;
    } cases[] = {
        // Places whose frame is on the screen: a window system may move a
        // window whose title bar it cannot show.
        {"inside the screen", {300, 200}},
        {"near the top left corner", {30, 40}},
        {"further right and down", {700, 450}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPoint saved = c.start;
        for (int opening = 0; opening < 10; ++opening) {
            Sample dlg;
            restoreWindowPlace(dlg, saved);
            dlg.show();
            ASSERT_TRUE(shown(dlg));
            EXPECT_EQ(dlg.geometry().topLeft(), c.start) << "opening " << opening;
            saved = windowPlace(dlg);
            dlg.close();
        }
        EXPECT_EQ(saved, c.start);
    }
}

TEST(WindowPlace, UnsizedWindowStillTakesItsOwnSize)
{
    Sample plain;
    plain.show();
    ASSERT_TRUE(shown(plain));
    const QSize own = plain.size();

    Sample placed;
    restoreWindowPlace(placed, QPoint(100, 100));
    placed.show();
    ASSERT_TRUE(shown(placed));
    EXPECT_EQ(placed.size(), own);
    EXPECT_EQ(windowPlace(placed), QPoint(100, 100));
}

TEST(WindowPlace, SizedWindowKeepsItsSizeAndShownWindowMoves)
{
    Sample dlg;
    dlg.resize(420, 260);
    restoreWindowPlace(dlg, QPoint(50, 60));
    dlg.show();
    ASSERT_TRUE(shown(dlg));
    EXPECT_EQ(dlg.size(), QSize(420, 260));

    // Moved while shown, it reports where it went.
    restoreWindowPlace(dlg, QPoint(200, 150));
    QCoreApplication::processEvents();
    EXPECT_EQ(windowPlace(dlg), QPoint(200, 150));
    EXPECT_EQ(dlg.size(), QSize(420, 260));

    restoreWindowGeometry(dlg, QRect(10, 20, 500, 300));
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.geometry(), QRect(10, 20, 500, 300));
}

// The one rule that keeps windows within reach: a window whose caption shows
// over enough width stays where it is; any other comes wholly onto the screen
// that shows most of it, else the nearest.
TEST(WindowPlace, KeepOnScreensBringsUnreachableWindowsBack)
{
    const QRect screen(0, 0, 1600, 1000);
    const QRect left(-1600, 0, 1600, 900);  // a second screen left of it
    struct Case {
        const char* name;
        QRect frame;
        QList<QRect> areas;
        OnScreen rule;
        QRect expected;
    } cases[] = {
        {"on the screen stays", {300, 200, 500, 400}, {screen}, OnScreen::Reachable, {300, 200, 500, 400}},
        {"partly off, caption reachable, stays", {1400, 800, 500, 400}, {screen}, OnScreen::Reachable,
         {1400, 800, 500, 400}},
        {"saved far off comes wholly back", {5000, 3000, 500, 400}, {screen}, OnScreen::Reachable,
         {1100, 600, 500, 400}},
        {"saved on a wider screen, 37 px show", {1563, 300, 500, 400}, {screen}, OnScreen::Reachable,
         {1100, 300, 500, 400}},
        {"caption above the screen", {0, -20, 500, 400}, {screen}, OnScreen::Reachable, {0, 0, 500, 400}},
        // 10 of its 24 px show: the window can be seen but not grabbed.
        {"part of the caption above the screen", {200, -14, 500, 400}, {screen}, OnScreen::Reachable,
         {200, 0, 500, 400}},
        {"caption just inside", {0, 0, 500, 400}, {screen}, OnScreen::Reachable, {0, 0, 500, 400}},
        {"only the bottom border below the top", {100, -395, 500, 400}, {screen}, OnScreen::Reachable,
         {100, 0, 500, 400}},
        {"larger than the screen shrinks", {-50, 5000, 2000, 1200}, {screen}, OnScreen::Reachable,
         {0, 0, 1600, 1000}},
        // Its caption can be grabbed, its lower edge cannot be reached.
        {"caption reachable, taller than the screen", {100, 0, 700, 2000}, {screen}, OnScreen::Reachable,
         {100, 0, 700, 1000}},
        {"low on the screen, taller than it", {100, 300, 700, 2000}, {screen}, OnScreen::Reachable,
         {100, 0, 700, 1000}},
        {"caption reachable, wider than the screen", {-50, 100, 1700, 400}, {screen}, OnScreen::Reachable,
         {0, 100, 1600, 400}},
        {"just the screen's size stays", {0, 0, 1600, 1000}, {screen}, OnScreen::Reachable, {0, 0, 1600, 1000}},
        {"taller than the other screen: shrinks to that one", {-1000, 100, 500, 950}, {screen, left},
         OnScreen::Reachable, {-1000, 0, 500, 900}},
        {"whole: taller than the screen", {100, 0, 700, 2000}, {screen}, OnScreen::Whole, {100, 0, 700, 1000}},
        {"on the other screen stays", {-1000, 100, 500, 400}, {screen, left}, OnScreen::Reachable,
         {-1000, 100, 500, 400}},
        {"goes to the nearer screen", {-2500, 950, 500, 400}, {screen, left}, OnScreen::Reachable,
         {-1600, 500, 500, 400}},
        {"whole: partly off moves in", {1400, 800, 500, 400}, {screen}, OnScreen::Whole, {1100, 600, 500, 400}},
        {"whole: inside stays", {10, 10, 500, 400}, {screen}, OnScreen::Whole, {10, 10, 500, 400}},
        {"no screens: left alone", {5000, 3000, 500, 400}, {}, OnScreen::Reachable, {5000, 3000, 500, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keepOnScreens(c.frame, 24, c.areas, c.rule), c.expected);
    }
}

// A dialog saved off every screen (a screen since taken away) opens on one.
TEST(WindowPlace, ASavedPlaceOffEveryScreenOpensOnOne)
{
    const QRect area = screenAreaAt(QPoint(0, 0));
    ASSERT_FALSE(area.isEmpty());
    for (const QPoint saved : {QPoint(5000, 3000), QPoint(-4000, 200), QPoint(area.right() - 37, 100)}) {
        SCOPED_TRACE(saved.x());
        Sample dlg;
        dlg.resize(420, 260);
        restoreWindowPlace(dlg, saved);
        dlg.show();
        ASSERT_TRUE(shown(dlg));
        EXPECT_TRUE(testsupport::spinUntil([&] { return area.contains(dlg.frameGeometry()); }))
            << dlg.frameGeometry().x() << "," << dlg.frameGeometry().y();
        EXPECT_EQ(dlg.size(), QSize(420, 260));
        dlg.close();
    }
}

// The rule for popups that open by the pointer: wholly on the pointer's
// screen, cut or moved down from its top edge, moved back from the others.
TEST(WindowPlace, APopupByThePointerStaysWhollyOnItsScreen)
{
    const QRect screen(0, 0, 1600, 1000);
    const QRect upper(-800, -900, 1600, 900);  // a second screen above and left of it
    struct Case {
        const char* name;
        QRect wanted;
        QRect area;
        PastTheTop past;
        int gap;
        QRect expected;
    } cases[] = {
        {"on the screen stays", {300, 200, 350, 250}, screen, PastTheTop::Move, 5, {300, 200, 350, 250}},
        {"past the right edge: against it", {1400, 200, 350, 250}, screen, PastTheTop::Move, 5, {1250, 200, 350, 250}},
        {"past the left edge: against it", {-30, 200, 350, 250}, screen, PastTheTop::Move, 5, {0, 200, 350, 250}},
        {"past the bottom: moved up", {300, 900, 350, 250}, screen, PastTheTop::Move, 5, {300, 750, 350, 250}},
        {"above the top, moved: 5 below it", {300, -100, 350, 250}, screen, PastTheTop::Move, 5, {300, 5, 350, 250}},
        {"above the top, cut: its bottom stays", {300, -100, 350, 250}, screen, PastTheTop::Cut, 5,
         {300, 5, 350, 145}},
        {"cut above the top with no gap", {300, -100, 350, 250}, screen, PastTheTop::Cut, 0, {300, 0, 350, 150}},
        {"wholly above the top, cut: nothing left", {300, -400, 350, 250}, screen, PastTheTop::Cut, 5,
         {300, 5, 350, 0}},
        {"larger than the screen: cut to it", {-100, -100, 2000, 1200}, screen, PastTheTop::Move, 0,
         {0, 0, 1600, 1000}},
        {"a corner: both edges", {1500, 950, 350, 250}, screen, PastTheTop::Move, 5, {1250, 750, 350, 250}},
        {"the edges of the pointer's screen", {-900, -1000, 350, 250}, upper, PastTheTop::Move, 5,
         {-800, -895, 350, 250}},
        {"no screen: as it is", {5000, -100, 350, 250}, QRect(), PastTheTop::Move, 5, {5000, -100, 350, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keepPopupOnScreen(c.wanted, c.area, c.past, c.gap), c.expected);
    }
}
