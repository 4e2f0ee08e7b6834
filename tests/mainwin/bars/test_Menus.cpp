// Menus: the theme items built while the program runs, the one drawing of
// every menu in the theme's colours, the tool bars' context menu, the
// status bar's menus and its two display limits.
#include "MainWindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolButton>

#include <sys/stat.h>

#include <algorithm>

#include "mainwin/commands/Commands.h"
#include "model/objects/TCh2Object.h"
#include "mainwin/window/MainUiHost.h"
#include "mainwin/bars/MenuBuilder.h"
#include "mainwin/bars/ToolBars.h"
#include "view/look/MenuStyle.h"
#include "support/Accelerators.h"

namespace {

using namespace mainwintest;

QStringList captions(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

TEST(ThemeMenu, OneRadioItemPerPlainThemeFolderAfterTheDefault)
{
    testsupport::TempDir dir;
    const QString root = QString::fromStdString(dir.file("theme"));
    for (const char* name : {"b", "a", "青", ".hidden", "readonly"})
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QString::fromUtf8(name)));
    testsupport::writeFile(dir.file("theme/file.txt"), "not a folder");
    ::chmod((root + QStringLiteral("/readonly")).toLocal8Bit().constData(), 0555);

    QMenu menu;
    std::vector<QString> chosen;
    auto choose = [&](QAction* item) { chosen.push_back(themeItemHint(item)); };
    const std::string path = root.toStdString() + "/";
    fillThemeMenu(&menu, path, "b", choose);
    EXPECT_EQ(captions(&menu), (QStringList{QStringLiteral("&0：デフォルト"), QStringLiteral("&1：a"), QStringLiteral("&2：b"),
                                            QStringLiteral("&3：青")}));
    EXPECT_FALSE(menu.actions()[0]->isChecked());
    EXPECT_TRUE(menu.actions()[2]->isChecked());
    EXPECT_EQ(menu.actions()[3]->statusTip(), QStringLiteral("青"));

    // Rebuilt at each opening: no item twice; the default marked without a theme.
    fillThemeMenu(&menu, path, "", choose);
    EXPECT_EQ(menu.actions().size(), 4);
    EXPECT_TRUE(menu.actions()[0]->isChecked());
    EXPECT_FALSE(menu.actions()[2]->isChecked());
    menu.actions()[0]->trigger();
    menu.actions()[3]->trigger();
    EXPECT_EQ(chosen, (std::vector<QString>{QStringLiteral("デフォルト"), QStringLiteral("青")}));

    // A folder that cannot be listed leaves the default alone.
    fillThemeMenu(&menu, dir.file("none/"), "", choose);
    EXPECT_EQ(captions(&menu), QStringList{QStringLiteral("&0：デフォルト")});

    // Before the data root is set up there is no theme folder, and the
    // current folder's folders are no themes.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root));
    fillThemeMenu(&menu, "", "", choose);
    QDir::setCurrent(before);
    EXPECT_EQ(captions(&menu), QStringList{QStringLiteral("&0：デフォルト")});
}

TEST(MenuStyle, CaptionsLoseTheirFirstAmpersandOnly)
{
    const struct {
        const char* caption;
        const char* shown;
    } rows[] = {{"&Open", "Open"}, {"A&&B", "A&B"}, {"板一覧(&B)", "板一覧(B)"}, {"plain", "plain"}, {"", ""}};
    for (const auto& r : rows)
        EXPECT_EQ(MenuStyle::shownCaption(QString::fromUtf8(r.caption)), QString::fromUtf8(r.shown)) << r.caption;
}

TEST(MenuStyle, ItemsAreDrawnInTheThemesColours)
{
    const ThemeMainColors saved = Cfg.ThemeColors.Main;
    Cfg.ThemeColors.Main.FaceColor = 0x0000FF;  // red, as 0x00BBGGRR
    Cfg.ThemeColors.Main.MenuColor = 0x00FF00;  // green
    Cfg.ThemeColors.Main.FontColor = 0x000000;
    MenuStyle style;
    QMenu menu;
    menu.setStyle(&style);
    QAction* open = menu.addAction(QStringLiteral("&Open"));
    menu.addSeparator();
    QAction* off = menu.addAction(QStringLiteral("Off"));
    off->setEnabled(false);
    QAction* marked = menu.addAction(QStringLiteral("Marked"));
    marked->setCheckable(true);
    marked->setChecked(true);
    menu.popup(QPoint(0, 0));
    menu.setActiveAction(open);
    QApplication::processEvents();
    const QImage image = menu.grab().toImage();
    const QRect openRect = menu.actionGeometry(open);
    const QRect offRect = menu.actionGeometry(off);
    const QRect markRect = menu.actionGeometry(marked);
    EXPECT_GE(openRect.height(), 20);
    // The selected item: silver behind the caption, a grey picture box.
    EXPECT_EQ(image.pixelColor(openRect.right() - 4, openRect.top() + 3), QColor(192, 192, 192));
    EXPECT_EQ(image.pixelColor(openRect.left() + 5, openRect.top() + 3), QColor(128, 128, 128));
    // Another item: the face-coloured strip and the menu colour.
    EXPECT_EQ(image.pixelColor(offRect.left() + 1, offRect.center().y()), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(offRect.right() - 4, offRect.top() + 1), QColor(Qt::green));
    // The marked item's box: grey edge, then white, around its inner colour.
    EXPECT_EQ(image.pixelColor(markRect.left() + 2, markRect.top() + 1), QColor(128, 128, 128));
    EXPECT_EQ(image.pixelColor(markRect.left() + 17, markRect.top() + 16), QColor(192, 192, 192));
    // The separator: a grey line over a white one.
    const QRect sep = menu.actionGeometry(menu.actions()[1]);
    const int mid = sep.top() + sep.height() / 2;
    EXPECT_EQ(image.pixelColor(sep.center().x(), mid), QColor(128, 128, 128));
    EXPECT_EQ(image.pixelColor(sep.center().x(), mid + 1), QColor(Qt::white));
    menu.hide();
    Cfg.ThemeColors.Main = saved;
}

class MenusTest : public MainWindowFixture {};

TEST_F(MenusTest, StatusBarMenusLimitsAndToolBarMenuOfTheLiveWindow)
{
    writeBoardList(20);
    writeConfig("", "[Frm_B]\r\nMaxThreadShow=50\r\n[Frm_C]\r\nMaxResShow=300\r\n");
    start();
    ToolBars& bars = *window->Bars;
    EXPECT_EQ(bars.CmbThreCount->currentText(), QStringLiteral("50")) << "the settings fill the boxes";
    EXPECT_EQ(bars.CmbResCount->currentText(), QStringLiteral("300"));
    const struct {
        const char* typed;
        int limit;
        const char* shown;
    } rows[] = {{" 150 ", 150, " 150 "}, {"abc", 0, "0"}, {"", 0, "0"}, {"70", 70, "70"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.typed);
        bars.CmbThreCount->setEditText(QString::fromUtf8(r.typed));
        EXPECT_EQ(Cfg.Frm_B.MaxThreadShow, r.limit);
        EXPECT_EQ(bars.CmbThreCount->currentText(), QString::fromUtf8(r.shown));
        bars.CmbResCount->setEditText(QString::fromUtf8(r.typed));
        EXPECT_EQ(Cfg.Frm_C.MaxResShow.get(), r.limit);
    }

    // The Zavel button's menu: the settings command and the networks.
    ASSERT_NE(bars.ButChangeBBS->menu(), nullptr);
    const QList<QAction*> zavel = bars.ButChangeBBS->menu()->actions();
    ASSERT_EQ(zavel.size(), 2);
    EXPECT_EQ(zavel[0], window->Commands->action("ActCtrlConf"));
    ASSERT_NE(zavel[1]->menu(), nullptr);
    EXPECT_FALSE(zavel[1]->menu()->actions().isEmpty()) << "one item per network";
    EXPECT_EQ(bars.ButChangeSkin->menu(), window->PmnSkin);
    // The status tools are no taller than their tallest button or box: a
    // tool bar's margins would make the status bar taller than its panels,
    // and the window's smallest height with it.
    const int tallest = std::max({bars.ButChangeBBS->sizeHint().height(), bars.ButChangeSkin->sizeHint().height(),
                                  bars.CmbThreCount->sizeHint().height(), bars.CmbResCount->sizeHint().height()});
    EXPECT_LE(bars.TbrStTool->sizeHint().height(), tallest);
    EXPECT_LE(bars.TbrStTool->minimumSizeHint().height(), tallest);

    // The tool bars' menu.
    ASSERT_NE(bars.MnuToolBar, nullptr);
    QStringList names;
    for (QAction* a : bars.MnuToolBar->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(names, (QStringList{"ActShowBarM", "ActShowBarURL", "ActShowBarBut", "ActShowBarA", "ActShowBarBBS",
                                  "ActShowBarB", "ActShowBarBFind", "ActShowBarC", "ActShowBarThTitle",
                                  "ActShowBarFind", "-", "ActShowCustomize", "ActShowReset"}));
    EXPECT_EQ(bars.TlbMain->contextMenuPolicy(), Qt::CustomContextMenu);
}

// The RSS reader's menu holds only commands of the RSS network: with another
// network current it is disabled, not an empty drop-down; every other menu
// of the menu bar stays.
TEST_F(MenusTest, TheRssMenuIsDisabledWhileItsNetworkIsNotCurrent)
{
    writeBoardList(20);
    writeConfig();
    start();
    const struct {
        const char* net;
        bool rssMenu;
    } cases[] = {{"RSSリーダー", true}, {"2ちゃんねる", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.net);
        Ch2Obj->SelectNet(sj(c.net));
        window->Commands->updateStates();
        EXPECT_EQ(window->MnuRSS->menuAction()->isEnabled(), c.rssMenu);
        for (QAction* top : window->menuBar()->actions())
            if (top != window->MnuRSS->menuAction()) {
                EXPECT_TRUE(top->isEnabled()) << top->text().toStdString();
            }
    }
}

TEST_F(MenusTest, ChoosingAThemeKeepsItsNameAndTheDefaultGivesTheBuiltInLook)
{
    writeBoardList(20);
    writeConfig("", "[Theme]\r\nThemeName=\r\n");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root.file("theme/Dark"))));
    testsupport::writeFile(root.file("theme/Dark/Theme.ini"), "[Main]\r\nMenuColor=#102030\r\nFaceColor=#404040\r\n");
    start();
    QMenu* themes = window->MnuShowTheme;
    ASSERT_NE(themes, nullptr);
    emit themes->aboutToShow();
    ASSERT_EQ(captions(themes), (QStringList{QStringLiteral("&0：デフォルト"), QStringLiteral("&1：Dark")}));
    EXPECT_TRUE(themes->actions()[0]->isChecked());

    window->PnlStMain->setText(QString());
    themes->actions()[1]->trigger();
    EXPECT_EQ(Cfg.Theme.ThemeName, "Dark");
    EXPECT_EQ(Cfg.ThemeColors.Main.MenuColor, 0x302010);
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0x40, 0x40, 0x40));
    EXPECT_TRUE(window->Commands->updateAttached());

    Cfg.ThemeColors.Main.MenuColor = 0x123456;
    emit themes->aboutToShow();
    EXPECT_TRUE(themes->actions()[1]->isChecked());
    themes->actions()[0]->trigger();
    EXPECT_EQ(Cfg.Theme.ThemeName, "");
    EXPECT_EQ(Cfg.ThemeColors.Main.MenuColor, defaultLookThemeColors().Main.MenuColor);
    EXPECT_TRUE(window->Commands->updateAttached());
}

TEST_F(MenusTest, AThemesFaceColoursReachThePanesTheyNameAndTheDefaultTakesThemBack)
{
    writeBoardList(20);
    writeConfig("", "[Theme]\r\nThemeName=\r\n");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root.file("theme/Panes"))));
    testsupport::writeFile(root.file("theme/Panes/Theme.ini"),
                           "[Main]\r\nFaceColor=#101010\r\nFontColor=#FEDCBA\r\n"
                           "[FormA]\r\nFaceColor=#A00001\r\n[FormB]\r\nFaceColor=#00B002\r\n"
                           "[FormC]\r\nFaceColor=#0000C3\r\n[FormD]\r\nFaceColor=#D0D004\r\n");
    start();
    const QColor desktopFace = QPalette().color(QPalette::Window);
    const struct {
        const char* pane;
        QDockWidget* dock;
        QColor face;
    } panes[] = {
        {"A", window->FrmA, QColor(0xA0, 0x00, 0x01)},
        {"B", window->FrmB, QColor(0x00, 0xB0, 0x02)},
        {"C", window->FrmC, QColor(0x00, 0x00, 0xC3)},
        {"D", window->FrmD, QColor(0xD0, 0xD0, 0x04)},
    };
    QMenu* themes = window->MnuShowTheme;
    ASSERT_NE(themes, nullptr);
    emit themes->aboutToShow();
    ASSERT_EQ(themes->actions().size(), 2);
    themes->actions()[1]->trigger();
    ASSERT_EQ(Cfg.Theme.ThemeName, "Panes");

    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0x10, 0x10, 0x10));
    EXPECT_EQ(window->statusBar()->palette().color(QPalette::Window), QColor(0x10, 0x10, 0x10));
    EXPECT_EQ(window->statusBar()->palette().color(QPalette::WindowText), QColor(0xFE, 0xDC, 0xBA));
    auto* url = window->findChild<QLabel*>(QStringLiteral("LblURL"));
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->palette().color(QPalette::WindowText), QColor(0xFE, 0xDC, 0xBA));
    for (const auto& p : panes) {
        SCOPED_TRACE(p.pane);
        ASSERT_NE(p.dock, nullptr);
        EXPECT_EQ(p.dock->palette().color(QPalette::Window), p.face);
        EXPECT_EQ(p.dock->palette().color(QPalette::Button), p.face);
        if (QWidget* inside = p.dock->widget()) {
            EXPECT_EQ(inside->palette().color(QPalette::Window), p.face) << "the pane's own controls take it too";
        }
    }

    emit themes->aboutToShow();
    themes->actions()[0]->trigger();
    ASSERT_EQ(Cfg.Theme.ThemeName, "");
    for (const auto& p : panes) {
        SCOPED_TRACE(p.pane);
        EXPECT_EQ(p.dock->palette().color(QPalette::Window), desktopFace);
    }
    EXPECT_EQ(window->palette().color(QPalette::Window), desktopFace);
}

}  // namespace

// The tray icon's menu is drawn like every other menu, in the theme's
// colours, and offers the window's own commands.
TEST_F(MenusTest, TheTrayMenuIsDrawnLikeTheOtherMenus)
{
    writeBoardList(20);
    writeConfig();
    start();
    window->UiHost->showTrayIcon();
    QSystemTrayIcon* tray = window->UiHost->trayIcon();
    ASSERT_NE(tray, nullptr);
    QMenu* menu = tray->contextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(dynamic_cast<MenuStyle*>(menu->style()), nullptr);
    EXPECT_TRUE(menu->actions().contains(window->Commands->action("ActFileExit")));
}

// Within one menu no two items share their letter, and a letter shown on a
// tool button is one that Alt presses: walked over every menu and tool bar
// of the window, the panes' own menus included.
TEST_F(MenusTest, NoMenuSharesALetterAndEveryLetterShownOnAButtonWorks)
{
    writeBoardList(20);
    writeConfig();
    start();
    // The menus made when first needed.
    window->PaneC->MnuResPopup(1);
    window->PaneC->MnuIdPopup();
    for (const std::string& clash : testsupport::sharedAccelerators(window.get()))
        ADD_FAILURE() << clash;
    for (const std::string& dead : testsupport::deadShownAccelerators(window.get()))
        ADD_FAILURE() << "shown but not pressed by Alt: " << dead;
    EXPECT_EQ(testsupport::acceleratorOf(QStringLiteral("A&&B(&c)")), QLatin1Char('C'));
    EXPECT_TRUE(testsupport::acceleratorOf(QStringLiteral("A&&B")).isNull());
}
