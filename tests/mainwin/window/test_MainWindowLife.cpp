// The main window's life: its layout from Dock.ini or the built-in one, the
// start-up work (board-list check, tab restore, first page, start network),
// the hand-over of a later start, the skin menu, minimising, and what its
// shut-down writes and stops.
#include "MainWindowFixture.h"

#include <QScreen>
#include <QGuiApplication>
#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QDockWidget>
#include <QWindow>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <sys/stat.h>

#include <algorithm>

#include <cstdio>

#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/app/DemoMode.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/window/DockLayout.h"
#include "mainwin/window/MainUiHost.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TFrmD.h"
#include "mainwin/panes/ThreadListPage.h"
#include "view/look/MultiRowTabBar.h"
#include "view/look/ThemedTabs.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "shared/files/Skin.h"
#include "platform/jobs/Worker.h"
#include "server/TestBbsServer.h"
#include "shared/settings/AppEnvironment.h"
#include "shared/text/UrlHelpers.h"

using namespace mainwintest;
using testsupport::fileExists;
using testsupport::fixturePath;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const std::string kHandedThreadKey = "1100000001";

class MainWindowLife : public MainWindowFixture {
    friend void threadHandedOverDuringTheQuestion(MainWindowLife& f, QMessageBox::StandardButton answer, bool restore);
    friend void restoredAfterTheBoardListQuestion(MainWindowLife& f, QMessageBox::StandardButton answer);
    friend void lastTabFetchesNothing(MainWindowLife& f, bool infomation, const std::string& page);
};

void restoredAfterTheBoardListQuestion(MainWindowLife& f, QMessageBox::StandardButton answer)
{
    TestBbsServer server(fixturePath("bbs"));
    ASSERT_TRUE(server.start());
    writeFile(f.mainNetFile("Net.ini"), "[Main]\r\nBoardListURL=" + server.url("/bbsmenu.html") + "\r\n");
    f.writeConfig("OnLine=0\r\nStartTabRestore=1\r\n");
    // Boards the list knows once the question is answered: the short list's
    // own, or the server's after the refresh.
    const std::string host = answer == QMessageBox::Ok ? server.baseUrl() : std::string("http://127.0.0.1:9");
    const std::string board = host + "/news/";
    const std::string thread = host + "/test/read.cgi/news/1234567890/";
    f.writeBoardList(3);  // and one board more: a short list of 3 boards, fewer than the menu has
    writeFile(f.mainNetFile("board.txt"), readFile(f.mainNetFile("board.txt")) + "news\thttp://127.0.0.1:9/news/\r\n");
    writeFile(f.conf("HistoryBoard.txt"), board + "\r\n");
    writeFile(f.conf("HistoryThread.txt"), thread + "\r\n");
    BoxAnswerer box(answer);
    f.start();
    ASSERT_EQ(box.texts.size(), 1u);
    EXPECT_EQ(box.texts[0], "板一覧情報がありません。板一覧を更新します。");
    EXPECT_EQ(server.requestCount(), answer == QMessageBox::Ok ? 1u : 0u) << "the menu only when asked for";

    TFrmMain& w = *f.window;
    ASSERT_NE(w.PaneB->GetActiveBoard(), nullptr) << "the board came back";
    EXPECT_EQ(w.PaneB->GetActiveBoard()->Url, board);
    ASSERT_EQ(w.PaneC->pageCount(), 1) << "the thread came back, with no blank page";
    ASSERT_NE(w.PaneC->GetActiveThread(), nullptr);
    EXPECT_EQ(w.PaneC->GetActiveThread()->DatUrl, host + "/news/dat/1234567890.dat");
    EXPECT_TRUE(w.isVisible()) << "the program stays usable";

    f.closeWindow();
    EXPECT_EQ(readFile(f.conf("HistoryBoard.txt")), board + "\r\n");
    EXPECT_EQ(readFile(f.conf("HistoryThread.txt")), thread + "\r\n") << "the history is kept";
}

void lastTabFetchesNothing(MainWindowLife& f, bool infomation, const std::string& page)
{
    TestBbsServer server(fixturePath("bbs"));
    ASSERT_TRUE(server.start());
    f.writeBoardList(20, server.baseUrl());
    f.writeConfig(std::string("Infomation=") + (infomation ? "1" : "0") + "\r\n", "[Frm_C]\r\nLastTabInfo=1\r\n");
    f.start();
    TFrmMain& w = *f.window;
    ASSERT_EQ(w.PaneC->pageCount(), 1);
    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(w.Commands->execute("ActThreadPageClose"));
        ASSERT_EQ(w.PaneC->pageCount(), 1);
        EXPECT_EQ(f.browserOf(0)->locationUrl(), page);
    }
    for (const std::string& call : f.browserOf(0)->Calls)
        EXPECT_EQ(call.find("://"), std::string::npos) << "an address outside the program: " << call;
    pumpFor(100);
    EXPECT_EQ(server.requestCount(), 0u) << "the test server was asked for nothing";
}

// The demo's first start: one question, the local server's boards in the
// tree after it, and no question at the next start.
TEST_F(MainWindowLife, TheDemoAsksOnceAndItsBoardsAppear)
{
    TestBbsServer server(fixturePath("bbs"));
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(writeDemoRoot(root.path(), server.baseUrl()));
    {
        BoxAnswerer box(QMessageBox::Ok);
        start();
        ASSERT_EQ(box.texts.size(), 1u);
        EXPECT_EQ(box.texts[0], "板一覧情報がありません。板一覧を更新します。");
    }
    EXPECT_TRUE(window->PaneA->openBoardByName(sj("【趣味】"), sj("本"))) << "a board of the demo's menu is in the tree";
    ASSERT_NE(window->PaneB->GetActiveBoard(), nullptr);
    EXPECT_EQ(window->PaneB->GetActiveBoard()->Url, server.baseUrl() + "/book/");
    closeWindow();

    resetSettings();
    started = false;
    BoxAnswerer box(QMessageBox::Ok);
    start();
    EXPECT_TRUE(box.texts.empty()) << "asked once only";
    EXPECT_TRUE(window->PaneA->openBoardByName(sj("【生活】"), sj("料理")));
}

// --- layout ---

TEST_F(MainWindowLife, WithoutDockIniThePanesTakeTheBuiltInLayout)
{
    writeBoardList(20);
    writeConfig();
    start();
    TFrmMain& w = *window;
    EXPECT_EQ(w.dockWidgetArea(w.FrmA), Qt::LeftDockWidgetArea);
    EXPECT_EQ(w.dockWidgetArea(w.FrmB), Qt::RightDockWidgetArea);
    EXPECT_EQ(w.dockWidgetArea(w.FrmC), Qt::RightDockWidgetArea);
    EXPECT_LT(w.FrmB->geometry().top(), w.FrmC->geometry().top()) << "the thread lists above the viewer";
    EXPECT_TRUE(w.FrmA->isVisible());
    EXPECT_FALSE(w.FrmD->isVisible()) << "the favourite boards show only when the settings say so";
    EXPECT_FALSE(w.FrmC->features() & QDockWidget::DockWidgetFloatable) << "the viewer never floats";
}

TEST_F(MainWindowLife, AGrowingWindowGivesItsRoomToTheViewer)
{
    writeBoardList(20);
    writeConfig("Form_Width=750\r\nForm_Height=550\r\n");
    start();
    TFrmMain& w = *window;
    // The built-in layout's sizes at the default window size.
    EXPECT_NEAR(w.FrmA->width(), 205, 3);
    EXPECT_NEAR(w.FrmB->height(), 191, 3);
    const double treeShare = double(w.FrmA->width()) / w.width();
    const double listShare = double(w.FrmB->height()) / w.height();
    const int viewerHeight = w.FrmC->height(), listHeight = w.FrmB->height();
    w.resize(1500, 1100);
    ASSERT_TRUE(pumpUntil([&] { return w.width() == 1500 && w.height() == 1100; }));
    QCoreApplication::processEvents();
    EXPECT_NEAR(double(w.FrmA->width()) / w.width(), treeShare, 0.03) << "the tree keeps its share";
    EXPECT_NEAR(double(w.FrmB->height()) / w.height(), listShare, 0.03) << "the lists keep theirs";
    EXPECT_GT(w.FrmC->height() - viewerHeight, w.FrmB->height() - listHeight) << "the viewer takes the rest";
    // And back: nothing collapses.
    w.resize(750, 550);
    ASSERT_TRUE(pumpUntil([&] { return w.width() == 750; }));
    QCoreApplication::processEvents();
    EXPECT_NEAR(double(w.FrmA->width()) / w.width(), treeShare, 0.03);
    EXPECT_GT(w.FrmC->height(), 50);

    // A separator the user moves sets the share that is kept from then on.
    w.resizeDocks({w.FrmA, w.FrmC}, {300, w.FrmC->width() + w.FrmA->width() - 300}, Qt::Horizontal);
    ASSERT_TRUE(pumpUntil([&] { return std::abs(w.FrmA->width() - 300) <= 3; }));
    w.resize(1500, 1100);
    ASSERT_TRUE(pumpUntil([&] { return w.width() == 1500; }));
    QCoreApplication::processEvents();
    EXPECT_NEAR(w.FrmA->width(), 600, 8);
}

TEST_F(MainWindowLife, DockIniKeepsTheLayoutAndABadOneGivesTheBuiltIn)
{
    writeBoardList(20);
    writeConfig();
    start();
    // The user puts the board tree on the right; the layout goes to Dock.ini at exit.
    window->addDockWidget(Qt::RightDockWidgetArea, window->FrmA);
    closeWindow();
    const std::string dock = readFile(conf("Dock.ini"));
    EXPECT_EQ(dock.rfind("[Dock]\r\nVersion=1\r\nState=", 0), 0u) << dock.substr(0, 40);

    resetSettings();
    started = false;
    start();
    EXPECT_EQ(window->dockWidgetArea(window->FrmA), Qt::RightDockWidgetArea) << "restored";
    closeWindow();

    const std::string bad[] = {"[Dock]\r\nVersion=1\r\nState=@@not base64@@\r\n",
                               "[Dock]\r\nVersion=1\r\nState=AAAA\r\n", "[Dock]\r\nVersion=7\r\nState=" +
                                                                            dock.substr(dock.find("State=") + 6)};
    for (const std::string& text : bad) {
        writeFile(conf("Dock.ini"), text);
        resetSettings();
        started = false;
        start();
        EXPECT_EQ(window->dockWidgetArea(window->FrmA), Qt::LeftDockWidgetArea) << text.substr(0, 30);
        EXPECT_EQ(window->dockWidgetArea(window->FrmC), Qt::RightDockWidgetArea);
        closeWindow();
    }
}

// What the user left: the window's state, its size, and every docked pane's.
struct LeftLayout {
    bool maximized = false;
    QSize window, tree, lists, viewer;
};

LeftLayout layoutOf(const TFrmMain& w)
{
    return {w.isMaximized(), w.size(), w.FrmA->size(), w.FrmB->size(), w.FrmC->size()};
}

std::string describe(const LeftLayout& l)
{
    auto sz = [](QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); };
    return std::string(l.maximized ? "maximised " : "normal ") + sz(l.window) + " tree " + sz(l.tree) + " lists " +
           sz(l.lists) + " viewer " + sz(l.viewer);
}

bool operator==(const LeftLayout& a, const LeftLayout& b)
{
    return a.maximized == b.maximized && a.window == b.window && a.tree == b.tree && a.lists == b.lists &&
           a.viewer == b.viewer;
}

TEST_F(MainWindowLife, StateSizeAndPaneSizesComeBackAsLeftAcrossRestarts)
{
    // The normal size is smaller than the screen, so that a maximised window
    // is shown at another size first; the default layout's panes are far
    // from the sizes the user sets.
    // (High enough for the panes' own bars: the thread viewer's find bar
    // adds a row.)
    const QSize normal(600, 460);
    for (const bool maximized : {true, false}) {
        SCOPED_TRACE(maximized ? "maximised" : "normal");
        writeBoardList(20);
        writeConfig("Form_Left=10\r\nForm_Top=20\r\nForm_Width=600\r\nForm_Height=460\r\n");
        std::remove(conf("Dock.ini").c_str());
        resetSettings();
        started = false;
        start();
        TFrmMain& w = *window;
        ASSERT_EQ(w.size(), normal);
        if (maximized) {
            w.showMaximized();
            ASSERT_TRUE(pumpUntil([&] { return w.isMaximized() && w.size() != normal; }));
        }
        pumpFor(50);
        // The user moves the separators: the tree narrower than the
        // default share, the lists taller (but above the lists' smallest
        // height: their tool bar, a row of tabs, the find bar and a few
        // rows, and below what the viewer's smallest height leaves).
        const int tree = maximized ? 300 : 180, lists = maximized ? 230 : 195;
        w.resizeDocks({w.FrmA, w.FrmC}, {tree, w.FrmC->width() + w.FrmA->width() - tree}, Qt::Horizontal);
        w.resizeDocks({w.FrmB, w.FrmC}, {lists, w.FrmC->height() + w.FrmB->height() - lists}, Qt::Vertical);
        pumpFor(50);
        const LeftLayout left = layoutOf(w);
        ASSERT_NEAR(left.tree.width(), tree, 3) << describe(left);
        ASSERT_NEAR(left.lists.height(), lists, 3) << describe(left);

        for (int cycle = 1; cycle <= 10; ++cycle) {
            SCOPED_TRACE("start " + std::to_string(cycle));
            closeWindow();
            const std::string ini = readFile(conf("Config.ini"));
            EXPECT_NE(ini.find(maximized ? "WndState=1\r\n" : "WndState=0\r\n"), std::string::npos);
            EXPECT_NE(ini.find("Form_Width=600\r\nForm_Height=460\r\n"), std::string::npos)
                << "the normal size, whatever the state";
            resetSettings();
            started = false;
            start();
            // A maximised window gets its state from the window system some
            // time after it is shown, and its panes their sizes after that.
            pumpUntil([&] { return layoutOf(*window) == left; });
            EXPECT_TRUE(layoutOf(*window) == left) << "left " << describe(left) << "\nback " << describe(layoutOf(*window));
        }
        if (maximized) {
            window->showNormal();
            EXPECT_TRUE(pumpUntil([&] { return !window->isMaximized() && window->size() == normal; }))
                << "the normal size under the maximised window";
        }
        closeWindow();
    }
}

// A window manager that maximises gives the window its new size first and
// tells the new state after it: that size is not the normal one.
TEST_F(MainWindowLife, TheSizeBeforeAMaximiseIsNotTakenForTheNormalOne)
{
    writeBoardList(20);
    writeConfig("Form_Left=10\r\nForm_Top=20\r\nForm_Width=600\r\nForm_Height=460\r\n");
    start();
    ASSERT_EQ(window->size(), QSize(600, 460));
    window->resize(900, 700);
    // Straight on to the maximise once the new size is in: a fixed pause
    // could outlast the wait after which a size counts as the normal one.
    ASSERT_TRUE(pumpUntil([&] { return window->size() == QSize(900, 700); }));
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
    ASSERT_TRUE(pumpUntil([&] { return window->isMaximized(); }));
    pumpFor(400);
    closeWindow();
    const std::string ini = readFile(conf("Config.ini"));
    EXPECT_NE(ini.find("WndState=1\r\n"), std::string::npos);
    EXPECT_NE(ini.find("Form_Width=600\r\nForm_Height=460\r\n"), std::string::npos) << ini.substr(0, 200);
}

// The first start fills most of the screen; a saved place off every screen
// comes back onto one.
TEST_F(MainWindowLife, TheWindowOpensOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    writeBoardList(20);
    writeConfig();
    start();
    EXPECT_GE(window->width(), screen.width() * 3 / 4);
    EXPECT_GE(window->height(), screen.height() * 3 / 4);
    EXPECT_TRUE(screen.contains(window->geometry())) << window->x() << "," << window->y();
    closeWindow();

    writeConfig("Form_Left=30000\r\nForm_Top=20000\r\nForm_Width=600\r\nForm_Height=460\r\n");
    resetSettings();
    started = false;
    start();
    // Its title bar is on the screen, and most of it with it.
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(screen.contains(frame.topLeft())) << frame.x() << "," << frame.y();
    EXPECT_GE(screen.intersected(frame).width(), 550);
    EXPECT_GE(screen.intersected(frame).height(), 400);
    EXPECT_EQ(window->size(), QSize(600, 460));
    closeWindow();
}

// Saved larger than the screen (on a larger one), the window opens no larger
// than its free area and saves what it showed, its caption grabbed or not;
// a floating pane saved off the screen comes wholly back onto it, one saved
// on it stays where it was.
TEST_F(MainWindowLife, ASizeLargerThanTheScreenAndAPaneOffItComeBackOnIt)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QRect window;
        QRect pane;
        bool paneKept;
    } cases[] = {
        {"taller, the pane past the right edge", {10, 20, 600, screen.height() * 2},
         {screen.right() + 900, 300, 300, 200}, false},
        {"wider, the pane below the screen", {10, 20, screen.width() + 400, 460},
         {100, screen.bottom() + 400, 300, 200}, false},
        {"both, the pane larger than the screen", {-30, 20, screen.width() * 2, screen.height() * 2},
         {40, 50, screen.width() + 100, screen.height() + 100}, false},
        {"on the screen", {10, 20, 600, 460}, {40, 50, 300, 200}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartPlaced(c.window, c.pane);
        EXPECT_TRUE(pumpUntil([&] { return screen.contains(window->frameGeometry()); }))
            << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        ASSERT_TRUE(window->FrmD->isFloating());
        EXPECT_TRUE(pumpUntil([&] { return screen.contains(window->FrmD->frameGeometry()); }))
            << window->FrmD->frameGeometry().x() << "," << window->FrmD->frameGeometry().y() << " "
            << window->FrmD->frameGeometry().width() << "x" << window->FrmD->frameGeometry().height();
        if (c.paneKept) {
            EXPECT_EQ(window->FrmD->geometry(), c.pane);
        }
        pumpFor(400);  // a size counts as the normal one once it has stayed
        const QSize shown = window->size();
        closeWindow();
        const std::string ini = readFile(conf("Config.ini"));
        EXPECT_NE(ini.find("Form_Width=" + std::to_string(shown.width()) + "\r\nForm_Height=" +
                           std::to_string(shown.height()) + "\r\n"),
                  std::string::npos)
            << ini.substr(0, 200);
    }
}

// A pane saved floating is first shown at its saved place: never where it
// lies docked, to be moved after (a window manager may keep that first
// place), whether the saved layout docks it or floats it; and it is put on
// the screen once (a window shown, withdrawn and shown again keeps a window
// manager answering each step, with places that are no one's).
TEST_F(MainWindowLife, AFloatingPaneIsFirstShownAtItsSavedPlace)
{
    struct ShowWatch : QObject {
        std::vector<QRect> shown;  // the pane's place at each show as a window of its own
        int onScreen = 0;          // its window put on the screen
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show && o->objectName() == QLatin1String("FrmD"))
                if (auto* dock = qobject_cast<QDockWidget*>(o); dock && dock->isWindow())
                    shown.push_back(dock->geometry());
            if (e->type() == QEvent::Show && qobject_cast<QWindow*>(o) &&
                o->objectName() == QLatin1String("FrmDWindow"))
                ++onScreen;
            return false;
        }
    } watch;
    const QRect pane(420, 100, 300, 260);
    for (const bool savedLayout : {false, true}) {
        SCOPED_TRACE(savedLayout ? "the saved layout floats it" : "no saved layout");
        writeBoardList(20);
        writeConfig(windowBoundsKeys({10, 20, 600, 460}), floatingFavouritesPane(pane));
        if (!savedLayout)
            std::remove(conf("Dock.ini").c_str());
        watch.shown.clear();
        watch.onScreen = 0;
        qApp->installEventFilter(&watch);
        restart();
        ASSERT_TRUE(pumpUntil([&] { return window->FrmD->isVisible(); }));
        qApp->removeEventFilter(&watch);
        ASSERT_TRUE(window->FrmD->isFloating());
        ASSERT_FALSE(watch.shown.empty());
        EXPECT_EQ(watch.onScreen, 1);
        for (const QRect& r : watch.shown)
            EXPECT_EQ(r, pane) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_EQ(window->FrmD->geometry(), pane);
        closeWindow();  // saves the layout, floating pane and all, for the second round
    }
}

// The favourite-boards pane floating, rolled up to its caption while the
// reader is elsewhere and back down when the pointer comes: with a height
// saved taller than the screen, it rolls down no taller than the screen and
// wholly on it.
TEST_F(MainWindowLife, AFloatingPaneRollsDownWithinTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    restartPlaced({10, 20, 600, 460}, {40, 50, 300, screen.height() * 2}, /*paneRollsUp=*/true);
    QDockWidget* dock = window->FrmD;
    ASSERT_TRUE(dock->isFloating());
    window->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() != nullptr; }));
    QCursor::setPos(screen.bottomRight());  // the pointer away from it
    window->PaneD->ShrinkPanel(false);
    ASSERT_TRUE(window->PaneD->rolledUp());
    const int up = dock->height();
    // The height to roll down to, from the saved bottom edge.
    window->PaneD->SyncPanel();
    window->PaneD->ExpandPanel();
    EXPECT_GT(dock->height(), up) << "rolled down";
    EXPECT_TRUE(pumpUntil([&] { return screen.contains(dock->frameGeometry()); }))
        << dock->frameGeometry().y() << " " << dock->frameGeometry().height();
}

// The key's value in a section of an ini text ("" when not there).
std::string iniValue(const std::string& ini, const std::string& section, const std::string& key)
{
    size_t at = ini.find("[" + section + "]");
    if (at == std::string::npos)
        return "";
    const size_t end = ini.find("\r\n[", at);
    at = ini.find("\r\n" + key + "=", at);
    if (at == std::string::npos || at > end)
        return "";
    at += key.size() + 3;
    return ini.substr(at, ini.find("\r\n", at) - at);
}

// The favourite-boards pane floating rolls up to its caption, its list out
// of sight, when the pointer leaves it and when another window is made
// active, in either order; it rolls back down to the height it had, every
// time; closed rolled up, it is saved at that height.
TEST_F(MainWindowLife, AFloatingPaneRollsUpToItsCaptionAndBackDown)
{
    restartPlaced({10, 20, 600, 460}, {40, 50, 300, 400}, /*paneRollsUp=*/true);
    QDockWidget* dock = window->FrmD;
    TFrmD* pane = window->PaneD;
    ASSERT_TRUE(dock->isFloating());
    window->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() != nullptr; }));
    // Down at its saved height, whatever the activation did.
    pane->ExpandPanel();
    const int full = dock->height();
    ASSERT_EQ(full, 400);
    QCursor::setPos(QGuiApplication::primaryScreen()->availableGeometry().bottomRight());  // away from it
    for (int roll = 1; roll <= 3; ++roll) {
        SCOPED_TRACE("roll " + std::to_string(roll));
        // The pointer leaves it, then the reader clicks elsewhere.
        pane->ShrinkPanel(true);
        EXPECT_TRUE(pane->rolledUp());
        EXPECT_LT(dock->height(), 30) << "no more than its caption";
        // The list, its tool bar and status line out of sight (a window's
        // inside keeps a pixel where the window manager draws the caption).
        EXPECT_LE(pane->height(), 1);
        pane->ShrinkPanel(false);
        EXPECT_LT(dock->height(), 30);
        EXPECT_EQ(pane->unrolledHeight(), full);
        pane->ExpandPanel();
        EXPECT_FALSE(pane->rolledUp());
        EXPECT_EQ(dock->height(), full) << "rolled down to the height it had";
        EXPECT_GT(pane->height(), 0);
    }
    // Closed rolled up: saved at the height it rolls down to.
    pane->ShrinkPanel(false);
    ASSERT_TRUE(pane->rolledUp());
    const int top = dock->geometry().top();
    closeWindow();
    const std::string ini = readFile(conf("Config.ini"));
    EXPECT_EQ(iniValue(ini, "Frm_D", "Top"), std::to_string(top));
    EXPECT_EQ(iniValue(ini, "Frm_D", "Bottom"), std::to_string(top + full));
}

// With the no-shrink mode turned on while the pane is rolled up, it stays
// so until the reader makes it taller by hand; that height is the one it
// then keeps, and regains after rolling up once the mode is off again.
TEST_F(MainWindowLife, APaneMadeTallerByHandInTheNoShrinkModeIsNoLongerRolledUp)
{
    restartPlaced({10, 20, 600, 460}, {40, 50, 300, 400}, /*paneRollsUp=*/true);
    QDockWidget* dock = window->FrmD;
    TFrmD* pane = window->PaneD;
    window->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() != nullptr; }));
    QCursor::setPos(QGuiApplication::primaryScreen()->availableGeometry().bottomRight());
    pane->ShrinkPanel(false);
    ASSERT_TRUE(pane->rolledUp());
    Cfg.Frm_D.NoSmall = true;
    pane->ExpandPanel();
    EXPECT_TRUE(pane->rolledUp()) << "the mode keeps it as it is";
    dock->resize(dock->width(), 350);
    EXPECT_FALSE(pane->rolledUp());
    EXPECT_EQ(pane->unrolledHeight(), 350);
    EXPECT_GT(pane->LsvBoardBM->height(), 30);
    Cfg.Frm_D.NoSmall = false;
    pane->ShrinkPanel(false);
    ASSERT_TRUE(pane->rolledUp());
    pane->ExpandPanel();
    EXPECT_EQ(dock->height(), 350);
}

// Docked while rolled up, the pane shows its list again.
TEST_F(MainWindowLife, APaneDockedWhileRolledUpShowsItsList)
{
    restartPlaced({10, 20, 600, 460}, {40, 50, 300, 400}, /*paneRollsUp=*/true);
    window->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() != nullptr; }));
    QCursor::setPos(QGuiApplication::primaryScreen()->availableGeometry().bottomRight());
    window->PaneD->ShrinkPanel(false);
    ASSERT_TRUE(window->PaneD->rolledUp());
    window->FrmD->setFloating(false);
    EXPECT_FALSE(window->PaneD->rolledUp());
    EXPECT_TRUE(pumpUntil([&] { return window->PaneD->LsvBoardBM->height() > 30; }));
}

TEST_F(MainWindowLife, AMaximisedWindowInTheTrayIsSavedMaximised)
{
    writeBoardList(20);
    writeConfig("Form_Width=560\r\nForm_Height=420\r\nWndState=1\r\n");
    start();
    ASSERT_TRUE(pumpUntil([&] { return window->isMaximized(); }));
    // In the tray the window is withdrawn, and the window system forgets
    // that it was maximised.
    window->hide();
    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    pumpFor(20);
    closeWindow();
    const std::string ini = readFile(conf("Config.ini"));
    EXPECT_NE(ini.find("WndState=1\r\n"), std::string::npos);
    EXPECT_NE(ini.find("Form_Width=560\r\nForm_Height=420\r\n"), std::string::npos);
}

TEST_F(MainWindowLife, BoardPaneTabCaptionsAreReadableAtTheDefaultSize)
{
    writeBoardList(20);
    writeConfig();
    start();
    auto* bar = static_cast<ThemedTabBar*>(window->PaneA->Pgc->tabBar());
    ASSERT_EQ(bar->count(), 4);
    for (int i = 0; i < bar->count(); ++i) {
        const QString shown = bar->shownCaption(i);
        EXPECT_GE(shown.size(), 2) << i;
        // The caption's whole width fits in its tab, past the inset.
        EXPECT_GE(shownTabRectOf(bar, i).width(), QFontMetrics(bar->font()).horizontalAdvance(shown) + 8)
            << shown.toStdString();
    }
    EXPECT_LE(shownTabRectOf(bar, 3).right(), bar->width());
}

TEST_F(MainWindowLife, AFloatingPaneKeepsItsPlaceButTheViewerStaysDocked)
{
    writeBoardList(20);
    writeConfig("", "[Frm_B]\r\nOut=1\r\nLeft=40\r\nTop=50\r\nRight=340\r\nBottom=250\r\n"
                    "[Frm_C]\r\nOut=1\r\nLeft=0\r\nTop=0\r\nRight=300\r\nBottom=300\r\n");
    start();
    EXPECT_TRUE(window->FrmB->isFloating());
    EXPECT_EQ(window->FrmB->geometry().size(), QSize(300, 200));
    EXPECT_FALSE(window->FrmC->isFloating());
    EXPECT_FALSE(window->FrmA->isFloating());
}

TEST_F(MainWindowLife, ThreadListRowsPaintWithTheSettingsColours)
{
    writeBoardList(20);
    // Odd rows red, even rows green (Windows colours: blue, green, red from high to low).
    writeConfig("OnLine=0\r\n", "[Frm_B]\r\nThreOddColor=255\r\nThreEvenColor=0x00FF00\r\n");
    start();
    Ch2Obj->OpenUrl("http://127.0.0.1:9/b1/", 1, false, false, false);
    ThreadListPage* boardPage = window->PaneB->activePage();
    ASSERT_NE(boardPage, nullptr);
    ASSERT_GT(boardPage->pageKind(), 0) << "a board's page, made after the start";
    for (ThreadListPage* page : {static_cast<ThreadListPage*>(window->PaneB->TabThreads), boardPage}) {
        ASSERT_NE(page, nullptr);
        const QTreeView* view = page->view();
        EXPECT_TRUE(view->alternatingRowColors());
        EXPECT_EQ(view->palette().color(QPalette::Base), QColor(255, 0, 0)) << "rows 1, 3, 5 ...";
        EXPECT_EQ(view->palette().color(QPalette::AlternateBase), QColor(0, 255, 0)) << "rows 2, 4, 6 ...";
    }
}

// --- start-up work ---

// A board list of 19 lines asks; answered either way, the tabs of the last
// run come back and their history stays.
void restoredAfterTheBoardListQuestion(MainWindowLife& f, QMessageBox::StandardButton answer);

TEST_F(MainWindowLife, AShortBoardListAsksAndCancelStillRestoresTheTabs)
{
    restoredAfterTheBoardListQuestion(*this, QMessageBox::Cancel);
}

TEST_F(MainWindowLife, AShortBoardListAsksAndAfterTheRefreshTheTabsComeBack)
{
    restoredAfterTheBoardListQuestion(*this, QMessageBox::Ok);
}

// A later start hands a thread address over while the board-list question
// is open: once the question is answered either way, that thread is the tab
// in front and shows its posts.
void threadHandedOverDuringTheQuestion(MainWindowLife& f, QMessageBox::StandardButton answer, bool restore)
{
    TestBbsServer server(fixturePath("bbs"));
    ASSERT_TRUE(server.start());
    writeFile(f.mainNetFile("Net.ini"), "[Main]\r\nBoardListURL=" + server.url("/bbsmenu.html") + "\r\n");
    f.writeConfig(std::string("StartTabRestore=") + (restore ? "1" : "0") + "\r\n");
    f.writeBoardList(3, server.baseUrl());
    writeFile(f.mainNetFile("board.txt"),
              readFile(f.mainNetFile("board.txt")) + "news\t" + server.baseUrl() + "/news/\r\n");
    const std::string url = server.baseUrl() + "/test/read.cgi/news/" + kHandedThreadKey + "/";
    bool handed = false;
    QTimer handOver;
    QObject::connect(&handOver, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || handed || !f.window)
            return;
        handed = true;
        f.window->WMCopyData(handover::makePayload({url}));
        // The question stays open a while, as it does for a user.
        pumpFor(1500);
        if (QAbstractButton* b = box->button(answer))
            b->click();
    });
    handOver.start(10);
    f.start();
    ASSERT_TRUE(handed) << "the question was asked";
    TFrmMain& w = *f.window;
    ASSERT_TRUE(pumpUntil([&] {
        TCh2Thread* t = w.PaneC->GetActiveThread();
        return t && t->DatUrl == server.baseUrl() + "/news/dat/" + kHandedThreadKey + ".dat" &&
               w.PaneC->GetActiveBrowser() &&
               dynamic_cast<MemoryBrowser*>(w.PaneC->GetActiveBrowser())->documentText().find(sj("二番目")) !=
                   std::string::npos;
    })) << "the handed-over thread is in front and shows its posts";
}

TEST_F(MainWindowLife, AThreadHandedOverDuringTheBoardListQuestionShowsOnceItIsAnswered)
{
    for (auto [answer, restore] : {std::pair{QMessageBox::Cancel, false}, std::pair{QMessageBox::Cancel, true},
                                   std::pair{QMessageBox::Ok, false}}) {
        SCOPED_TRACE(std::to_string(answer) + (restore ? " restore" : ""));
        threadHandedOverDuringTheQuestion(*this, answer, restore);
        closeWindow();
        resetSettings();
        started = false;
    }
}

// A start given a thread's address finds the board list too short and asks
// to fetch it: answered either way, the thread's tab is then the only tab
// and in front, showing its posts; the refresh, which closes every tab,
// comes before it. With tab restore on, the restored tabs come behind it.
TEST_F(MainWindowLife, AThreadOfTheCommandLineIsInFrontAfterTheBoardListQuestion)
{
    for (auto [answer, restore] : {std::pair{QMessageBox::Cancel, false}, std::pair{QMessageBox::Ok, false},
                                   std::pair{QMessageBox::Cancel, true}}) {
        SCOPED_TRACE(std::to_string(answer) + (restore ? " restore" : ""));
        TestBbsServer server(fixturePath("bbs"));
        ASSERT_TRUE(server.start());
        writeFile(mainNetFile("Net.ini"), "[Main]\r\nBoardListURL=" + server.url("/bbsmenu.html") + "\r\n");
        writeConfig(std::string("StartTabRestore=") + (restore ? "1" : "0") + "\r\n");
        writeFile(mainNetFile("board.txt"), sj("【MyBoard】") + "\t0\r\n" + sj("ニュース速報") + "\t" +
                                                server.baseUrl() + "/news/\r\n");
        const std::string restored = server.baseUrl() + "/test/read.cgi/news/1100000002/";
        writeFile(conf("HistoryBoard.txt"), "");
        writeFile(conf("HistoryThread.txt"), restored + "\r\n");
        BoxAnswerer box(answer);
        window = std::make_unique<TFrmMain>(dataRoot(), nullptr, [] { return std::make_unique<MemoryBrowser>(); });
        ASSERT_TRUE(window->EnvReady);
        window->StartupArguments = {server.baseUrl() + "/test/read.cgi/news/" + kHandedThreadKey + "/"};
        QObject::connect(window.get(), &TFrmMain::startupFinished, [this] { started = true; });
        window->show();
        ASSERT_TRUE(pumpUntil([this] { return started; })) << "the start-up work ran";
        ASSERT_FALSE(box.texts.empty());
        EXPECT_EQ(box.texts[0], "板一覧情報がありません。板一覧を更新します。");
        TFrmMain& w = *window;
        ASSERT_EQ(w.PaneC->pageCount(), restore ? 2 : 1) << "no page of the start's own";
        ASSERT_TRUE(pumpUntil([&] {
            TCh2Thread* t = w.PaneC->GetActiveThread();
            auto* b = dynamic_cast<MemoryBrowser*>(w.PaneC->GetActiveBrowser());
            return t && t->DatUrl == server.baseUrl() + "/news/dat/" + kHandedThreadKey + ".dat" && b &&
                   b->documentText().find(sj("二番目")) != std::string::npos;
        })) << "the thread is in front and shows its posts";
        EXPECT_EQ(w.PaneC->activePageIndex(), 0);
        if (restore) {
            ASSERT_NE(w.PaneC->page(1)->thread(), nullptr);
            EXPECT_EQ(w.PaneC->page(1)->thread()->DatUrl, server.baseUrl() + "/news/dat/1100000002.dat");
        }
        closeWindow();
        resetSettings();
        started = false;
    }
}

TEST_F(MainWindowLife, ConfirmedRefreshFetchesTheBoardMenu)
{
    TestBbsServer server(fixturePath("bbs"));
    ASSERT_TRUE(server.start());
    writeFile(mainNetFile("Net.ini"), "[Main]\r\nBoardListURL=" + server.url("/bbsmenu.html") + "\r\n");
    writeConfig();
    BoxAnswerer ok(QMessageBox::Ok);
    start();
    ASSERT_EQ(ok.texts.size(), 1u) << "no board.txt asks too";
    ASSERT_TRUE(pumpUntil([&] { return fileExists(mainNetFile("board.txt")); }));
    const std::string boards = readFile(mainNetFile("board.txt"));
    EXPECT_NE(boards.find(server.url("/news/")), std::string::npos) << boards;
    EXPECT_EQ(server.lastRequest().path, "/bbsmenu.html");
}

TEST_F(MainWindowLife, WaitingForTheBoardMenuTheWindowLivesAndCloseComesAfter)
{
    TestBbsServer server(fixturePath("bbs"));
    ASSERT_TRUE(server.start());
    server.stallBody("/bbsmenu.html", 16, testsupport::kBeyondLiveness);
    writeFile(mainNetFile("Net.ini"), "[Main]\r\nBoardListURL=" + server.url("/bbsmenu.html") + "\r\n");
    writeConfig();
    BoxAnswerer ok(QMessageBox::Ok);
    bool closeAsked = false;
    bool closeAskedWhileStalled = false;
    bool shownAfterTheClose = false;
    bool released = false;
    QElapsedTimer waited;
    waited.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!keepingWindowLive() || released)
            return;
        // Timers run while the menu comes: once the server has begun it and
        // holds the rest, a close is asked for, and it waits. (A stall that
        // does not come within the liveness bound: the close all the same.)
        if (!closeAsked) {
            closeAskedWhileStalled = server.stalledAnswers() == 1;
            if (!closeAskedWhileStalled && waited.elapsed() < testsupport::kLiveness)
                return;
            closeAsked = true;
            window->close();
            return;
        }
        // A later turn of the loop, still waiting: the window lives on, and
        // the menu comes.
        shownAfterTheClose = window->isVisible();
        released = true;
        server.releaseStalls();
    });
    ticker.start(20);
    start();
    server.releaseStalls();
    EXPECT_TRUE(closeAskedWhileStalled) << "the menu never came to its stall while the window waited";
    EXPECT_TRUE(shownAfterTheClose) << "the close did not wait for the menu";
    EXPECT_TRUE(released) << "the loop ran on after the close, the menu still coming";
    // The refresh was not cut short: the new list is written.
    const std::string boards = readFile(mainNetFile("board.txt"));
    EXPECT_NE(boards.find(server.url("/news/")), std::string::npos) << boards;
    // And then the window closed, writing its settings.
    EXPECT_TRUE(pumpUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(fileExists(conf("Dock.ini")));
}

TEST_F(MainWindowLife, RestoredTabsComeInOrderAndTheFirstThreadIsInFront)
{
    writeBoardList(20);
    writeConfig("OnLine=0\r\nInfomation=1\r\nStartTabRestore=1\r\n");
    writeFile(conf("HistoryBoard.txt"), " http://127.0.0.1:9/b1/ \r\nhttp://127.0.0.1:9/b2/\r\n");
    writeFile(conf("HistoryThread.txt"), "http://127.0.0.1:9/test/read.cgi/b1/1234567890/\r\n"
                                         "http://127.0.0.1:9/test/read.cgi/b2/1234567891/\r\n");
    writeFile(root.file("log/") + DatUrlToLogPath("http://127.0.0.1:9/b1/dat/1234567890.dat"),
              sj("名無し<><>2005/01/01<>本文<>一つ目のスレ\r\n"));
    start();
    TFrmMain& w = *window;

    // Boards first, in their order, then the threads.
    std::vector<std::string> boards;
    for (int i = 0; i < w.PaneB->Pgc->count(); ++i) {
        const BoardListPage* page = w.PaneB->Pgc->boardPage(i);
        if (page && page->pageKind() > 0 && page->board())
            boards.push_back(page->board()->Url);
    }
    EXPECT_EQ(boards, (std::vector<std::string>{"http://127.0.0.1:9/b1/", "http://127.0.0.1:9/b2/"}));
    ASSERT_EQ(w.PaneC->pageCount(), 2) << "no blank page before the restored tabs";
    EXPECT_EQ(w.PaneC->activePageIndex(), 0);
    ASSERT_NE(w.PaneC->page(0)->thread(), nullptr);
    EXPECT_EQ(w.PaneC->page(0)->thread()->DatUrl, "http://127.0.0.1:9/b1/dat/1234567890.dat");
    ASSERT_NE(w.PaneC->page(1)->thread(), nullptr);
    EXPECT_EQ(w.PaneC->page(1)->thread()->DatUrl, "http://127.0.0.1:9/b2/dat/1234567891.dat");
    // The window tells the thread in front.
    EXPECT_NE(w.windowTitle().toStdString().find("一つ目のスレ"), std::string::npos) << w.windowTitle().toStdString();
    EXPECT_NE(w.PaneC->threadTitleCaption().find(sj("一つ目のスレ")), std::string::npos);
    for (int i = 0; i < 2; ++i)
        for (const std::string& call : browserOf(i)->Calls)
            EXPECT_TRUE(call.rfind("navigate ", 0) != 0 || call == "navigate about:blank") << call;
}

// The tabs of the last run come back, a board and a thread in front, where
// the board tree had the keys at the last exit: the thread brought to the
// front takes them as any tab does, and the start, once its pages are open,
// gives them to the board tree again; the board's stored list, which comes
// once the start is over, leaves them there.
TEST_F(MainWindowLife, RestoredTabsLeaveTheKeysWhereTheStartPutsThem)
{
    writeBoardList(20);
    writeConfig("OnLine=0\r\nStartTabRestore=1\r\nKeyPane=0\r\n");
    writeFile(conf("HistoryBoard.txt"), "http://127.0.0.1:9/b1/\r\n");
    writeFile(conf("HistoryThread.txt"), "http://127.0.0.1:9/test/read.cgi/b1/1234567890/\r\n");
    const std::string log = root.file("log/") + DatUrlToLogPath("http://127.0.0.1:9/b1/dat/1234567890.dat");
    writeFile(log, sj("名無し<><>2005/01/01<>本文<>一つ目のスレ\r\n"));
    writeFile(log.substr(0, log.rfind('/') + 1) + "subject.txt", sj("1234567890.dat<>一つ目のスレ (1)\n"));
    start();
    ASSERT_EQ(window->PaneC->pageCount(), 1);
    ASSERT_EQ(window->PaneC->activePageIndex(), 0);
    ASSERT_NE(window->PaneC->page(0)->thread(), nullptr) << "the thread of the last run is in front";
    window->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == window.get(); }));
    EXPECT_EQ(QApplication::focusWidget(), window->PaneA->TreBoard);
    ThreadListPage* page = window->PaneB->activePage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return page->board() && page->rowCount() > 0; })) << "the stored list never came";
    pumpFor(0);
    EXPECT_EQ(QApplication::focusWidget(), window->PaneA->TreBoard) << "the list that came took them";
}

// The board tabs of the last run come back too, and their lists come after
// the start has put the keys (the server holds the list until then): a
// list that comes leaves the keys where the start put them, a thread of the
// last run in front or not. A board the reader opens takes them with its
// list, as ever.
TEST_F(MainWindowLife, ARestoredBoardsListComingLaterLeavesTheKeysWhereTheStartPutsThem)
{
    for (const bool withThread : {false, true}) {
        SCOPED_TRACE(withThread ? "a thread restored in front" : "a board alone");
        TestBbsServer server(fixturePath("bbs"));
        ASSERT_TRUE(server.start());
        writeNewsBoardList(server.baseUrl());
        writeConfig("OnLine=1\r\nStartTabRestore=1\r\nKeyPane=0\r\n");
        writeFile(conf("HistoryBoard.txt"), server.baseUrl() + "/news/\r\n");
        writeFile(conf("HistoryThread.txt"),
                  withThread ? server.baseUrl() + "/test/read.cgi/news/1100000001/\r\n" : std::string());
        server.stallBody("/news/subject.txt", 10, testsupport::kBeyondLiveness);
        start();
        TFrmMain& w = *window;
        ASSERT_EQ(w.PaneC->GetActiveThread() != nullptr, withThread);
        w.activateWindow();
        ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &w; }));
        ASSERT_EQ(QApplication::focusWidget(), w.PaneA->TreBoard) << "where the start put them";

        ASSERT_TRUE(pumpUntil([&] { return server.stalledAnswers() == 1; })) << "the list was never asked for";
        server.releaseStalls();
        ThreadListPage* page = w.PaneB->activePage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return page->board() && page->rowCount() > 0; })) << "the list never came";
        pumpFor(0);
        EXPECT_EQ(QApplication::focusWidget(), w.PaneA->TreBoard) << "the list that came took them";

        // The reader opens the board again (as from the address box), and
        // goes back to the tree before its list comes: the list takes them.
        server.stallBody("/news/subject.txt", 10, testsupport::kBeyondLiveness);
        Ch2Obj->OpenUrl(server.baseUrl() + "/news/", 0, true, false, false);
        ASSERT_TRUE(pumpUntil([&] { return server.stalledAnswers() == 1; })) << "the list was never asked for";
        w.PaneA->TreBoard->setFocus();
        server.releaseStalls();
        EXPECT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == page->view(); }))
            << "the list the reader opened did not take them";
        closeWindow();
        resetSettings();
        started = false;
    }
}

TEST_F(MainWindowLife, WithNothingRestoredTheFirstPageIsBlankOffline)
{
    writeBoardList(20);
    writeConfig("OnLine=0\r\nInfomation=1\r\nStartTabRestore=1\r\n");
    writeFile(conf("HistoryBoard.txt"), "");
    writeFile(conf("HistoryThread.txt"), "");
    start();
    ASSERT_EQ(window->PaneC->pageCount(), 1);
    EXPECT_EQ(window->PaneC->page(0)->thread(), nullptr);
    EXPECT_EQ(browserOf(0)->locationUrl(), "about:blank") << "offline: no information page";
}

TEST_F(MainWindowLife, HistoryLinesThatWereNeverRestoredAreKeptAtExit)
{
    // HistoryBoard.txt is missing: the restore stops before the threads.
    writeBoardList(20);
    writeConfig("OnLine=0\r\nStartTabRestore=1\r\n");
    const std::string old = "http://127.0.0.1:9/test/read.cgi/b1/1234567890/\r\n";
    writeFile(conf("HistoryThread.txt"), old);
    start();
    EXPECT_EQ(window->PaneC->pageCount(), 0);
    // A tab of this run comes after the ones of the last run.
    Ch2Obj->OpenUrl("http://127.0.0.1:9/test/read.cgi/b2/1234567891/", 1, false, false, false);
    pumpFor(50);
    closeWindow();
    EXPECT_EQ(readFile(conf("HistoryThread.txt")), old + "http://127.0.0.1:9/test/read.cgi/b2/1234567891/\r\n");
}

// At exit with a posting-log password, the mode decides which copy is left:
// kept in plain text, no scrambled copy stays behind; kept scrambled, no
// plain text stays; cleared, neither.
TEST_F(MainWindowLife, AtExitThePostingLogModeDecidesWhichCopyStays)
{
    struct Case {
        int mode;
        bool plainStays, scrambledStays;
    };
    for (const Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, false, false}}) {
        SCOPED_TRACE(c.mode);
        resetSettings();
        std::remove(conf("kakikomiCrypt.txt").c_str());
        writeBoardList(20);
        writeConfig("OnLine=0\r\nKakikomiSave=" + std::to_string(c.mode) + "\r\n");
        writeFile(conf("kakikomi.txt"), "post\r\n");
        start();
        Cfg.Main.KakikomiPass = "pw";
        closeWindow();
        EXPECT_EQ(fileExists(conf("kakikomi.txt")), c.plainStays);
        EXPECT_EQ(fileExists(conf("kakikomiCrypt.txt")), c.scrambledStays);
        started = false;
    }
}

TEST_F(MainWindowLife, OnlineTheFirstPageIsTheInformationPage)
{
    writeBoardList(20);
    writeConfig("Infomation=1\r\n");
    start();
    ASSERT_EQ(window->PaneC->pageCount(), 1);
    const std::vector<std::string>& calls = browserOf(0)->Calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "navigate " + window->PaneC->infoPageUrl()), calls.end());
}

// Closing the last tab, twice (Ctrl+W on the information tab brings it
// back): the tab shows page, and no address outside the program is asked for.
void lastTabFetchesNothing(MainWindowLife& f, bool infomation, const std::string& page);

TEST_F(MainWindowLife, ClosingTheLastTabGivesABlankPageWhenTheInformationIsOff)
{
    lastTabFetchesNothing(*this, false, "about:blank");
}

TEST_F(MainWindowLife, ClosingTheLastTabGivesTheProgramsOwnInformationPage)
{
    lastTabFetchesNothing(*this, true, kInformationPageUrl);
}

TEST_F(MainWindowLife, AnUpdaterLeftInTheTemporaryFolderIsNeverInstalled)
{
    writeBoardList(20);
    writeConfig("AutoUpdate=1\r\n");
    writeFile(root.file("temp/Zavelup.exe"), "MZ not to be run");
    start();
    EXPECT_FALSE(fileExists(root.file("Zavelup.exe")));
    EXPECT_EQ(window->AutoUpdateTag, 0) << "no update is being installed";
}

TEST_F(MainWindowLife, StartNetworkOutOfRangeFallsBackToTheFirst)
{
    writeBoardList(20);
    // The choice "network used last" (3 = the number of networks) with a
    // last network that does not exist.
    writeConfig("StartBBSModeA=3\r\nStartBBS=7\r\n");
    start();
    EXPECT_EQ(window->UiHost->selectedNetworkIndex(), 0);
    EXPECT_EQ(Cfg.Main.StartBBS, 0);
    ASSERT_NE(Ch2Obj, nullptr);
    EXPECT_EQ(Ch2Obj->CurrentNet, Ch2Obj->NetList[0].get());
    // The network chosen last is written back at exit.
    window->UiHost->selectNetwork(1);
    closeWindow();
    EXPECT_NE(readFile(conf("Config.ini")).find("StartBBS=1"), std::string::npos);
}

TEST_F(MainWindowLife, TreesAndTheNetworkBoxShowTheirPictures)
{
    // Boards of another host show under the user's own category.
    std::string boards = sj("【MyBoard】") + "\t0\r\n";
    for (int i = 0; i < 20; ++i)
        boards += "board" + std::to_string(i) + "\thttp://127.0.0.1:9/b" + std::to_string(i) + "/\r\n";
    writeFile(mainNetFile("board.txt"), boards);
    writeConfig();
    start();
    BoardTreePane* pane = window->PaneA;
    ASSERT_NE(pane, nullptr);
    ASSERT_GT(pane->TreBoard->topLevelItemCount(), 0);
    QTreeWidgetItem* category = pane->TreBoard->topLevelItem(0);
    EXPECT_FALSE(category->icon(0).isNull());
    ASSERT_GT(category->childCount(), 0);
    EXPECT_FALSE(category->child(0)->icon(0).isNull()) << "a board";
    ASSERT_EQ(pane->CmbBBS->count(), 3);
    for (int i = 0; i < pane->CmbBBS->count(); ++i)
        EXPECT_FALSE(pane->CmbBBS->itemIcon(i).isNull()) << i;
}

TEST_F(MainWindowLife, SkinMenuListsOnlySkinFolders)
{
    writeBoardList(20);
    writeConfig("", "[Skin]\r\nSelSkin=" + sj("青") + "\r\n");
    writeFile(root.file("skin/青/Header.html"), "<html>");
    writeFile(root.file("skin/plain/header.htm"), "<html>");
    writeFile(root.file("skin/with.dot/header.html"), "<html>");
    writeFile(root.file("skin/module/header.html"), "<html>");
    writeFile(root.file("skin/empty/readme.txt"), "no header");
    start();
    std::vector<std::string> items;
    QString checked;
    for (QAction* a : window->PmnSkin->actions()) {
        items.push_back(a->text().toStdString());
        if (a->isChecked())
            checked = a->text();
    }
    EXPECT_EQ(items, (std::vector<std::string>{"デフォルト", "plain", "青"}));
    EXPECT_EQ(checked, QStringLiteral("青"));
}

TEST_F(MainWindowLife, ASavedSkinWhoseFolderIsGoneStartsWithTheBuiltInOne)
{
    writeBoardList(20);
    // The update check's status texts come and go before the notice must stay.
    writeConfig("AutoUpdate=1\r\n", "[Skin]\r\nSelSkin=" + sj("青") + "\r\n");
    start();
    EXPECT_EQ(Cfg.Skin.SelSkin, "");
    EXPECT_FALSE(Cfg.SkinRes.get().empty()) << "posts have a template";
    EXPECT_EQ(Cfg.SkinRes.get(), withPostAnchor(readFile(root.file("skin/Res.html")))) << "the built-in one";
    const QString status = window->PnlStMain->text();
    EXPECT_TRUE(status.contains(QStringLiteral("青"))) << status.toStdString();
    for (QAction* a : window->PmnSkin->actions())
        EXPECT_EQ(a->isChecked(), a->text() == QStringLiteral("デフォルト")) << a->text().toStdString();
}

// --- the hand-over of a later start ---

TEST_F(MainWindowLife, HandOverAppliesLogSavingSkinAndUrls)
{
    writeBoardList(20);
    writeConfig("OnLine=0\r\n");
    writeFile(root.file("skin/Blue/Header.html"), "<html>blue");
    writeFile(root.file("skin/Blue/Res.html"), "res");
    start();
    TFrmMain& w = *window;

    w.WMCopyData(handover::makePayload({"/n", "/s", " Blue ", "http://127.0.0.1:9/b1/"}));
    EXPECT_FALSE(Cfg.Main.LogSave.get());
    EXPECT_EQ(Cfg.Skin.SelSkin, "Blue");
    QAction* checked = nullptr;
    for (QAction* a : w.PmnSkin->actions())
        if (a->isChecked())
            checked = a;
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->text(), QStringLiteral("Blue"));
    ASSERT_NE(w.PaneB->GetActiveBoard(), nullptr);
    EXPECT_EQ(w.PaneB->GetActiveBoard()->Url, "http://127.0.0.1:9/b1/");

    // A name that is no folder of its own, or no skin folder, changes nothing.
    w.WMCopyData(handover::makePayload({"/s", "../skin/Blue"}));
    w.WMCopyData(handover::makePayload({"/s", "Missing"}));
    EXPECT_EQ(Cfg.Skin.SelSkin, "Blue");
    EXPECT_TRUE(checked->isChecked());
}

// --- minimising ---

TEST_F(MainWindowLife, MinimisingWithoutATrayKeepsTheWindow)
{
    writeBoardList(20);
    writeConfig("Tray=1\r\n");
    start();
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has no tray";
    window->showMinimized();
    pumpFor(100);
    EXPECT_TRUE(window->isVisible()) << "hidden, it could never be brought back";
}

// --- shut-down ---

TEST_F(MainWindowLife, TabRestoreOffLeavesTheHistoryFilesAlone)
{
    writeBoardList(20);
    writeConfig("OnLine=0\r\n");
    writeFile(conf("HistoryBoard.txt"), "old boards\r\n");
    writeFile(conf("HistoryThread.txt"), "old threads\r\n");
    start();
    Ch2Obj->OpenUrl("http://127.0.0.1:9/b1/", 1, false, false, false);
    closeWindow();
    EXPECT_EQ(readFile(conf("HistoryBoard.txt")), "old boards\r\n");
    EXPECT_EQ(readFile(conf("HistoryThread.txt")), "old threads\r\n");
    EXPECT_TRUE(fileExists(conf("Config.ini")));
    EXPECT_TRUE(fileExists(conf("Dock.ini")));
}

TEST_F(MainWindowLife, TabRestoreOnWritesBoardsAndThreads)
{
    writeBoardList(20);
    writeConfig("OnLine=0\r\nStartTabRestore=1\r\n");
    start();
    Ch2Obj->OpenUrl("http://127.0.0.1:9/b1/", 1, false, false, false);
    Ch2Obj->OpenUrl("http://127.0.0.1:9/b2/", 1, false, false, false);
    Ch2Obj->OpenUrl("http://127.0.0.1:9/test/read.cgi/b1/1234567890/", 1, false, false, false);
    pumpFor(50);
    closeWindow();
    EXPECT_EQ(readFile(conf("HistoryBoard.txt")), "http://127.0.0.1:9/b1/\r\nhttp://127.0.0.1:9/b2/\r\n");
    EXPECT_EQ(readFile(conf("HistoryThread.txt")), "http://127.0.0.1:9/test/read.cgi/b1/1234567890/\r\n")
        << "the blank first page is no history";
}

TEST_F(MainWindowLife, AFailedWriteDoesNotStopTheOthers)
{
    writeBoardList(20);
    writeConfig("OnLine=0\r\nStartTabRestore=1\r\n");
    start();
    // HistoryBoard.txt cannot be written: a folder stands in its place.
    ASSERT_EQ(::mkdir(conf("HistoryBoard.txt").c_str(), 0755), 0);
    BoxAnswerer ok(QMessageBox::Ok);
    closeWindow();
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_NE(ok.texts[0].find("HistoryBoard.txt"), std::string::npos) << "the user learns which file";
    EXPECT_TRUE(fileExists(conf("HistoryThread.txt")));
    EXPECT_TRUE(fileExists(conf("Config.ini")));
    EXPECT_TRUE(fileExists(conf("Dock.ini")));
    EXPECT_EQ(Ch2Obj, nullptr) << "the model is freed all the same";
}

TEST_F(MainWindowLife, ClosingWhileHiddenKeepsTheMenuAndPanesTheUserChose)
{
    // The window sits in the tray (hidden) when it is closed, as at a
    // logout. What the user had shown stays shown at the next start, what
    // the user had hidden stays hidden; a floating pane counts the same.
    struct Case {
        bool menuShown, listShown;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.menuShown) + std::to_string(c.listShown));
        writeBoardList(20);
        writeConfig("ShowMenu=" + std::string(c.menuShown ? "1" : "0") + "\r\n",
                    "[Frm_B]\r\nShow=" + std::string(c.listShown ? "1" : "0") +
                        "\r\n[Frm_D]\r\nShow=1\r\nOut=1\r\nLeft=40\r\nTop=50\r\nRight=340\r\nBottom=250\r\n");
        resetSettings();
        started = false;
        start();
        ASSERT_EQ(window->menuBar()->isVisible(), c.menuShown);
        ASSERT_EQ(window->FrmB->isVisible(), c.listShown);
        ASSERT_TRUE(window->FrmD->isFloating());
        window->hide();
        pumpFor(20);
        ASSERT_FALSE(window->FrmA->isVisible()) << "a hidden window's panes are not on screen";
        closeWindow();

        resetSettings();
        started = false;
        start();
        EXPECT_EQ(window->menuBar()->isVisible(), c.menuShown) << "menu bar";
        EXPECT_TRUE(window->FrmA->isVisible()) << "board tree";
        EXPECT_EQ(window->FrmB->isVisible(), c.listShown) << "thread lists";
        EXPECT_TRUE(window->FrmC->isVisible()) << "viewer";
        EXPECT_TRUE(window->FrmD->isVisible()) << "floating favourite boards";
        closeWindow();
    }
}

TEST_F(MainWindowLife, ShutDownStopsARunningFetchBeforeTheModelGoes)
{
    TestBbsServer server(fixturePath("bbs"));
    ASSERT_TRUE(server.start());
    writeBoardList(20, server.baseUrl());
    writeConfig();
    server.stallBody("/news/subject.txt", 10, testsupport::kBeyondLiveness);
    start();
    Ch2Obj->OpenUrl(server.url("/news/"), 1, true, false, false);
    TCh2Board* board = window->PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    std::shared_ptr<TCh2Board> keep = board->shared_from_this();
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount() > 0; }));
    ASSERT_NE(keep->Worker.load(), nullptr);

    closeWindow();
    // Had the close given up waiting, the stalled worker would still be there.
    EXPECT_EQ(keep->Worker.load(), nullptr) << "the stalled fetch was stopped, not waited out";
    EXPECT_TRUE(keep->Freed);
}

// The program made active again (the reader back from another program):
// the thread pane's page takes back the keys it had, and only those; keys
// left in another pane stay there.
TEST_F(MainWindowLife, ComingBackThePageTakesBackOnlyTheKeysItHad)
{
    writeBoardList(20);
    writeConfig();
    start();
    window->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == window.get(); }));
    ASSERT_GT(window->PaneC->pageCount(), 0);
    MemoryBrowser* page = browserOf(window->PaneC->activePageIndex());
    ASSERT_NE(page, nullptr);
    const auto focusCalls = [page] { return std::count(page->Calls.begin(), page->Calls.end(), "focus"); };

    QTreeWidget* tree = window->PaneA->TreBoard;
    tree->setFocus();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == tree; }));
    const auto before = focusCalls();
    window->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(QApplication::focusWidget(), tree);
    EXPECT_EQ(focusCalls(), before) << "the page took the keys the reader had left in the board tree";

    window->PaneC->setFocus();
    ASSERT_TRUE(pumpUntil([&] { return window->PaneC->isAncestorOf(QApplication::focusWidget()); }));
    const auto inThePage = focusCalls();
    window->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(focusCalls(), inThePage + 1) << "the page did not take back the keys it had";
}

}  // namespace
