// The main window's input filter against a thread shown from the local test
// server: a selected post number or range pops up those posts, other
// selections open the selection menu, numbers past the thread or post 0
// give the apologies; the middle click on a link; gestures run their
// command through the command list; and the URL box shows what the panes
// select.
#include "MainWindowFixture.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QTreeView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <mutex>

#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/commands/MessageFilter.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "mainwin/bars/UrlBar.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "server/TestBbsServer.h"
#include "view/thread/TFrmC.h"
#include "view/popup/TFrmHint.h"

using namespace mainwintest;
using testsupport::writeFile;

namespace {

// A recording browser that is also a widget of its tab, as the real one is,
// so that input aimed at it passes the filter's "inside the document" test.
// Like a web page, it would keep every key for itself.
class WidgetBrowser : public QWidget, public MemoryBrowser {
public:
    WidgetBrowser() { setFocusPolicy(Qt::StrongFocus); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();
            return true;
        }
        return QWidget::event(e);
    }
};

class MessageFilterTest : public MainWindowFixture {
protected:
    testsupport::TempDir site;
    std::unique_ptr<TestBbsServer> server;
    PopupInput savedInput;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Keys an earlier test left held must not turn popups into plain hints.
        savedInput = popupInput();
        popupInput().modifiers = [] { return Qt::KeyboardModifiers(); };
    }
    void TearDown() override
    {
        popupInput() = savedInput;
        if (window && window->PaneC && window->PaneC->PmnEx)
            window->PaneC->PmnEx->hide();
        MainWindowFixture::TearDown();
        if (server)
            server->stop();
    }

    std::string datUrl() const { return server->baseUrl() + "/news/dat/1100000001.dat"; }

    // A board "news" whose thread 1100000001 has five posts; the window is
    // started with HTML popups on and extra settings more (Frm_C keys).
    void startWithThread(const std::string& moreFrmC = "", const std::string& moreFiles = "",
                         bool widgetBrowsers = false)
    {
        writeFile(site.file("news/subject.txt"), sj("1100000001.dat<>テスト用スレッド (5)\n"));
        std::string dat;
        const char* bodies[] = {"一番目", "二番目", "三番目", "四番目", "五番目"};
        for (int i = 0; i < 5; ++i)
            dat += sj("名無し<><>2005/01/01(土) 12:00:00 ID:aaaa<> ") + sj(bodies[i]) + " <>" +
                   (i == 0 ? sj("テスト用スレッド") : std::string()) + "\n";
        writeFile(site.file("news/dat/1100000001.dat"), dat);
        server = std::make_unique<TestBbsServer>(site.path());
        ASSERT_TRUE(server->start());
        writeNewsBoardList(server->baseUrl());
        if (!moreFiles.empty())
            writeFile(conf("MouseGesture.ini"), moreFiles);
        writeConfig("", "[Frm_C]\r\nLastTabInfo=0\r\nIEHint=1\r\n" + moreFrmC);
        if (!widgetBrowsers) {
            start();
            return;
        }
        window = std::make_unique<TFrmMain>(root.path(), nullptr, [] { return std::make_unique<WidgetBrowser>(); });
        ASSERT_TRUE(window->EnvReady);
        QObject::connect(window.get(), &TFrmMain::startupFinished, [this] { started = true; });
        window->show();
        ASSERT_TRUE(pumpUntil([this] { return started; }));
    }

    TCh2Thread* openThread()
    {
        Ch2Obj->OpenUrl(datUrl(), 1, true, false, false);
        TCh2Thread* thread = nullptr;
        const bool ok = pumpUntil([&] {
            thread = window->PaneC->GetActiveThread();
            if (!thread || ThreadBusy(*thread))
                return false;
            std::lock_guard<std::recursive_mutex> hold(thread->ListLock);
            return thread->DatLines.count() == 5;
        });
        return ok ? thread : nullptr;
    }

    MemoryBrowser* activeBrowser() const { return dynamic_cast<MemoryBrowser*>(window->PaneC->GetActiveBrowser()); }
    std::string popupText() const
    {
        TFrmHint* p = window->PaneC->HintPopup;
        return p ? sjisToUtf8(p->DocumentHtml) : std::string();
    }
    std::string box() const { return window->UrlBox->boxText(); }
    // The selection menu is made the first time it is needed.
    bool menuShowing() const { return window->PaneC->PmnEx && window->PaneC->PmnEx->isVisible(); }
    void hideMenu()
    {
        if (window->PaneC->PmnEx)
            window->PaneC->PmnEx->hide();
    }
};

TEST_F(MessageFilterTest, ASelectedNumberShowsItsPostsAndOtherTextNoMenu)
{
    startWithThread();
    ASSERT_NE(window->AppMessage, nullptr) << "installed by the start-up";
    TCh2Thread* thread = openThread();
    ASSERT_NE(thread, nullptr);
    MemoryBrowser* b = activeBrowser();
    ASSERT_NE(b, nullptr);
    MessageFilter& filter = *window->AppMessage;
    TFrmC* pane = window->PaneC;

    struct Case {
        const char* selection;  // UTF-8
        bool shift;
        const char* popupHolds;  // "" when no popup
        bool menu;
    };
    const Case cases[] = {
        {" 2 ", false, "二番目", false},
        {"３－４", false, "四番目", false},        // full-width range
        {"4-3", false, "四番目", false},           // to raised to from: post 4 alone
        {"9", false, "予知機能はありません", false},
        {"2-9", false, "予知機能はありません", false},
        {"0", false, "無理な相談です", false},
        // A left click never opens a menu: plain text, or Shift held, gives
        // nothing but the click.
        {"abc", false, "", false},
        {"2", true, "", false},
    };
    for (const Case& c : cases) {
        ClosePopup(pane->HintPopup);
        pane->HintPopup = nullptr;
        hideMenu();
        pane->SelectedText.clear();
        window->UrlBox->showUrl("");
        b->setSelectedText(sj(c.selection));
        filter.SelectionPopup(c.shift, true);
        EXPECT_EQ(box(), thread->GetUrl(0, true)) << "the click shows the thread in the URL box";
        EXPECT_EQ(b->selectedText(), "") << "the click goes on with nothing selected";
        if (*c.popupHolds) {
            EXPECT_NE(popupText().find(c.popupHolds), std::string::npos) << c.selection << ": " << popupText();
        } else {
            EXPECT_FALSE(pane->HintPopup) << c.selection;
        }
        EXPECT_EQ(menuShowing(), c.menu) << c.selection;
        if (c.menu) {
            EXPECT_EQ(pane->SelectedText, sj(c.selection));
        }
    }
    // "4-3" shows post 4 alone.
    b->setSelectedText("4-3");
    filter.SelectionPopup(false, true);
    EXPECT_EQ(popupText().find("三番目"), std::string::npos);

    // A click on the border or with nothing selected shows no popup.
    ClosePopup(pane->HintPopup);
    pane->HintPopup = nullptr;
    b->setSelectedText("2");
    filter.SelectionPopup(false, false);
    EXPECT_FALSE(pane->HintPopup);
    b->setSelectedText("   ");
    filter.SelectionPopup(false, true);
    EXPECT_FALSE(pane->HintPopup);
}

TEST_F(MessageFilterTest, MiddleClickOpensTheLinkUnderThePointerInANewTab)
{
    startWithThread();
    ASSERT_NE(openThread(), nullptr);
    MessageFilter& filter = *window->AppMessage;
    TFrmC* pane = window->PaneC;
    const int before = pane->pageCount();

    window->PnlStMain->setText(QStringLiteral("  no address here "));
    EXPECT_FALSE(filter.MiddleClickInDocument()) << "the click goes on";
    EXPECT_EQ(pane->pageCount(), before);

    window->PnlStMain->setText(QStringLiteral(" http://www.example.com/page.html "));
    EXPECT_TRUE(filter.MiddleClickInDocument());
    ASSERT_EQ(pane->pageCount(), before + 1);
    auto* opened = dynamic_cast<MemoryBrowser*>(pane->page(1)->browser());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->locationUrl(), "http://www.example.com/page.html") << "the status text when no link is hovered";
}

TEST_F(MessageFilterTest, GesturesRunTheirCommandAndShowTheTrail)
{
    const std::string right = sj("→"), left = sj("←");
    startWithThread("", right + "=ActCtrlOnline\r\n" + left + "=ActBoardlistOpen\r\n");
    MessageFilter& filter = *window->AppMessage;
    Cfg.Main.MouseScale = 30;
    const bool online = Cfg.Main.OnLine.get();

    filter.GestureRightDown(100, 100);
    filter.GestureMouseMove(131, 100, false, true);
    EXPECT_EQ(filter.GestureTrail, right);
    const std::string status = qstringToSjis(window->PnlStMain->text());
    EXPECT_EQ(status.rfind(right + "(", 0), 0u) << sjisToUtf8(status);
    EXPECT_NE(sjisToUtf8(status).find("オンライン"), std::string::npos) << sjisToUtf8(status);
    EXPECT_TRUE(filter.GestureRightUp(true, false, false));
    EXPECT_EQ(Cfg.Main.OnLine.get(), !online) << "the command ran";
    EXPECT_TRUE(window->PnlStMain->text().isEmpty());

    // Esc or the left button held at the release: nothing runs, the menu shows.
    for (const auto& [esc, leftHeld] : {std::pair{true, false}, std::pair{false, true}}) {
        filter.GestureRightDown(100, 100);
        filter.GestureMouseMove(131, 100, false, true);
        EXPECT_FALSE(filter.GestureRightUp(true, esc, leftHeld));
        EXPECT_EQ(Cfg.Main.OnLine.get(), !online);
    }
    // A disabled command does not run: opening a board needs a board node.
    window->PaneA->TreBoard->setCurrentItem(nullptr);
    const int pages = window->PaneB->Pgc->count();
    filter.GestureRightDown(100, 100);
    filter.GestureMouseMove(60, 100, false, true);
    EXPECT_EQ(filter.GestureTrail, left);
    EXPECT_TRUE(filter.GestureRightUp(true, false, false)) << "the release is spent on the gesture";
    EXPECT_FALSE(window->Commands->action("ActBoardlistOpen")->isEnabled());
    EXPECT_EQ(window->PaneB->Pgc->count(), pages) << "no board opened";

    // A left button down during the move drops the trail.
    filter.GestureRightDown(100, 100);
    filter.GestureMouseMove(131, 100, true, true);
    EXPECT_TRUE(filter.GestureTrail.empty());
    EXPECT_FALSE(filter.GestureRightUp(true, false, false));
}

TEST_F(MessageFilterTest, TheUrlBoxShowsWhatThePanesSelect)
{
    startWithThread();
    EXPECT_TRUE(window->UrlBox->boxText().empty()) << "the start-up clears the box";
    ASSERT_NE(window->findChild<QToolBar*>(QStringLiteral("TlbURL")), nullptr);
    QTreeWidget* tree = window->PaneA->TreBoard;
    QTreeWidgetItem* node = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (TreeWidgetUi::sjisText(*it) == sj("ニュース速報"))
            node = *it;
    ASSERT_NE(node, nullptr);
    window->PaneA->Pgc->setCurrentWidget(window->PaneA->TabBoard);
    tree->setCurrentItem(node);
    EXPECT_EQ(window->UrlBox->boxText(), server->baseUrl() + "/news/");

    // A web page in the viewer shows its address.
    TCh2Thread* thread = openThread();
    ASSERT_NE(thread, nullptr);
    window->PaneC->openInNewTab("http://www.example.com/");
    auto* web = activeBrowser();
    ASSERT_NE(web, nullptr);
    web->simulateLoadEnd();
    EXPECT_EQ(window->UrlBox->boxText(), "http://www.example.com/");
}

TEST_F(MessageFilterTest, HistoriesAreKeptAcrossRuns)
{
    writeFile(conf("UrlList.txt"), "http://kept.example/\r\n");
    writeFile(conf("FindTitleList.txt"), sj("ソフト") + "\r\n");
    startWithThread();
    EXPECT_EQ(window->UrlBox->CmbURL->count(), 1);
    EXPECT_EQ(window->PaneB->FindTitleHistory.count(), 1);
    window->UrlBox->showUrl("second.example/x");
    window->UrlBox->openUrl = [](const std::string&) {};
    window->UrlBox->ButURLEnterClick();
    closeWindow();
    EXPECT_EQ(testsupport::readFile(conf("UrlList.txt")), "http://second.example/x\r\nhttp://kept.example/\r\n");
    EXPECT_EQ(testsupport::readFile(conf("FindTitleList.txt")), sj("ソフト") + "\r\n");
}

}  // namespace

namespace {

// Sends one mouse event to w, through the application's filters.
void mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// What the windowing layer sends at a right-button press on this platform.
void contextMenuAsked(QWidget* w, QPoint local)
{
    QContextMenuEvent e(QContextMenuEvent::Mouse, local, w->mapToGlobal(local));
    QApplication::sendEvent(w, &e);
}

TEST_F(MessageFilterTest, ARightDragIsAGestureAndAPlainRightClickStillOpensTheMenu)
{
    const std::string right = sj("→");
    startWithThread("", right + "=ActCtrlOnline\r\n");
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == window.get(); }));
    Cfg.Main.MouseScale = 30;
    // A widget of the window that asks for its context menu.
    QWidget* target = window->PaneB->TabThreads->view()->viewport();
    int menus = 0;
    auto* view = window->PaneB->TabThreads->view();
    const Qt::ContextMenuPolicy policy = view->contextMenuPolicy();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [&] { ++menus; });
    const bool online = Cfg.Main.OnLine.get();

    // Drawn: the command runs and no menu follows.
    mouse(target, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
    contextMenuAsked(target, {10, 10});
    mouse(target, QEvent::MouseMove, {30, 10}, Qt::NoButton, Qt::RightButton);
    mouse(target, QEvent::MouseMove, {45, 10}, Qt::NoButton, Qt::RightButton);
    mouse(target, QEvent::MouseButtonRelease, {45, 10}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(Cfg.Main.OnLine.get(), !online);
    EXPECT_EQ(menus, 0);

    // Not drawn: the menu asked for at the press shows at the release.
    pumpFor(600);  // past the time a late menu request still belongs to the gesture
    mouse(target, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
    contextMenuAsked(target, {10, 10});
    EXPECT_EQ(menus, 0);
    mouse(target, QEvent::MouseMove, {12, 11}, Qt::NoButton, Qt::RightButton);
    mouse(target, QEvent::MouseButtonRelease, {12, 11}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(Cfg.Main.OnLine.get(), !online);

    // With gestures off the menu shows at once.
    Cfg.Main.MouseGestureMode = false;
    mouse(target, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
    contextMenuAsked(target, {10, 10});
    EXPECT_EQ(menus, 2);
    mouse(target, QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton, Qt::NoButton);
    view->setContextMenuPolicy(policy);
}

}  // namespace

namespace {

TEST_F(MessageFilterTest, InputInsideTheDocumentReachesTheFilter)
{
    startWithThread("", "", true);
    TCh2Thread* thread = openThread();
    ASSERT_NE(thread, nullptr);
    auto* browser = dynamic_cast<WidgetBrowser*>(window->PaneC->GetActiveBrowser());
    ASSERT_NE(browser, nullptr);
    browser->resize(400, 300);
    TFrmC* pane = window->PaneC;

    // A left click strictly inside: the selected number pops up; on the
    // border: nothing.
    browser->setSelectedText("3");
    mouse(browser, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    mouse(browser, QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);
    EXPECT_NE(popupText().find("三番目"), std::string::npos) << popupText();
    EXPECT_EQ(browser->selectedText(), "");

    // Delete closes the hover popup; the key goes on.
    ASSERT_TRUE(pane->HintPopup);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(browser, &del);
    EXPECT_FALSE(pane->HintPopup);

    ClosePopup(pane->HintPopup);
    browser->setSelectedText("3");
    mouse(browser, QEvent::MouseButtonPress, {0, 100}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(pane->HintPopup) << "the left border is outside";

    // A word the find bar left selected: a left click anywhere else, on
    // blank space right of the posts or at the foot of the scroll bar,
    // opens no menu, and the keys after it go to the page.
    for (const QPoint at : {QPoint(390, 100), QPoint(395, 290)}) {
        hideMenu();
        browser->setSelectedText(sj("post"));
        mouse(browser, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(browser, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(menuShowing()) << at.x() << "," << at.y();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_FALSE(pane->HintPopup);
    }

    // With nothing selected, a click in the page or on its border leaves
    // the keys with the page of the active tab, not with the pane around it
    // (where PageDown, End and the arrows would reach nothing).
    for (const QPoint at : {QPoint(390, 100), QPoint(200, 150), QPoint(0, 100)}) {
        window->UrlBox->CmbURL->setFocus();
        browser->setSelectedText("");
        mouse(browser, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(browser, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(window->focusWidget(), browser) << at.x() << "," << at.y();
    }

    // Ctrl and an arrow move the pointer and go no further.
    QCursor::setPos(200, 200);
    QKeyEvent ctrlLeft(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::sendEvent(browser, &ctrlLeft) || ctrlLeft.isAccepted());
    EXPECT_EQ(QCursor::pos(), QPoint(197, 200));
    // Let go of Ctrl, so that a later test in this process does not find it
    // down. The toolkit takes the keys held from the last key press (a
    // release does not change them) and from the pointer moves the platform
    // queued meanwhile, which carry Ctrl: those go first, then a press
    // without Ctrl.
    QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(browser, &ctrlUp);
    QCoreApplication::processEvents();
    QWidget bystander;
    QKeyEvent noCtrl(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
    QApplication::sendEvent(&bystander, &noCtrl);
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);

    // F5 is not the page's: the window's keys get it.
    QKeyEvent f5(QEvent::ShortcutOverride, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(browser, &f5);
    EXPECT_FALSE(f5.isAccepted());
    QKeyEvent f6(QEvent::ShortcutOverride, Qt::Key_F6, Qt::NoModifier);
    QApplication::sendEvent(browser, &f6);
    EXPECT_TRUE(f6.isAccepted()) << "other keys stay the page's";

    // A middle click off any link goes on; on a link it opens a new tab.
    const int pages = pane->pageCount();
    window->PnlStMain->clear();
    mouse(browser, QEvent::MouseButtonPress, {100, 100}, Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_EQ(pane->pageCount(), pages);
    window->PnlStMain->setText(QStringLiteral("http://www.example.com/x.html"));
    mouse(browser, QEvent::MouseButtonPress, {100, 100}, Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_EQ(pane->pageCount(), pages + 1);
}

}  // namespace

// The program seen inactive for a moment only (the focus passing between
// two of its own windows by way of none, as a busy window system tells it)
// keeps the post popup; inactive for longer, the popup closes. (Leaving for
// another program's window under a window manager: tests_wm.)
TEST_F(MessageFilterTest, APopupOutlivesAMomentOfTheProgramInactiveButNotALongerOne)
{
    startWithThread();
    TCh2Thread* thread = openThread();
    ASSERT_NE(thread, nullptr);
    TFrmC* pane = window->PaneC;
    QPointer<TFrmHint> popup = pane->ShowPostsPopup(*thread, "2,");
    ASSERT_TRUE(popup && popup->isVisible());

    window->applicationStateChanged(Qt::ApplicationInactive);
    window->applicationStateChanged(Qt::ApplicationActive);
    // A timer of the same length started after the program's own fires
    // after it: once it has, the program has settled on being active.
    bool settled = false;
    QTimer::singleShot(TFrmMain::kDeactivateSettleMs, [&] { settled = true; });
    ASSERT_TRUE(pumpUntil([&] { return settled; }));
    EXPECT_TRUE(popup && popup->isVisible() && !popup->Closing) << "closed by a moment of inactivity";
    EXPECT_EQ(pane->HintPopup, popup.data());

    window->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(pumpUntil([&] { return !popup || popup->Closing || !popup->isVisible(); }))
        << "a program left inactive keeps its popup";
    EXPECT_EQ(pane->HintPopup, nullptr);
}
