// The main window's commands: every command of the catalogue is an action
// of the window and sits in the main menu where it belongs; a command that
// the state update disables runs neither from its menu item, nor from code,
// nor from its key; and the states follow what the panes show, a patrol
// and its stop among them, against the local test server.
#include "MainCommandsFixture.h"
#include "MainWindowFixture.h"

#include <QPlainTextEdit>

#include "dialogs/DialogRunner.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QDockWidget>
#include <QLayout>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTimer>
#include <QMenu>

#include <filesystem>
#include <span>
#include <sys/stat.h>

#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/commands/CommandCatalogue.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/commands/MainCommandContext.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/window/MainUiHost.h"
#include "mainwin/commands/ShortCutCode.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "server/TestBbsServer.h"
#include "shared/text/UrlHelpers.h"
#include "platform/text/Sjis.h"
#include "view/thread/TFrmC.h"
#include "view/hiding/ZavelCfg.h"

using namespace mainwintest;
using namespace maincommandstest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// --- the catalogue in the window ---

TEST_F(MainCommandsTest, EveryCommandOfBothListsIsTheWindowsAndTheMenuFollowsItsOrder)
{
    // The files go to disk before start(), because the window takes its settings and keys while it
    // starts; written later, they would not reach the actions this test looks at.
    writeBoardList(25);
    writeConfig();
    start();
    for (const CommandEntry& e : mainCommandCatalogue()) {
        // The name is a view with a pointer and a length, so the length is passed along; a view
        // does not promise a closing zero byte.
        const QString name = QString::fromUtf8(e.name.data(), static_cast<qsizetype>(e.name.size()));
        QAction* a = window->findChild<QAction*>(name);
        ASSERT_NE(a, nullptr) << e.name;
        // findChild searches the window's object tree by object name, action() asks the fixture.
        // Both must reach the same object, so an action of the same name elsewhere in the window
        // that is found first makes this fail.
        EXPECT_EQ(a, action(std::string(e.name).c_str())) << e.name << ": the main list's, found by name";
    }
    // The two lists are looked up separately because a name can stand on both:
    // ActThreadListUrlCopy below exists once in each, as two different actions.
    for (const CommandEntry& e : subCommandCatalogue())
        EXPECT_NE(commands().subAction(e.name), nullptr) << e.name;
    QAction* test = commands().subAction("ActHelpTest");
    ASSERT_NE(test, nullptr);
    // The test command has an action but stays hidden. The next test leaves it out of its handler
    // check as well.
    EXPECT_FALSE(test->isVisible());

    // The titles are taken in menu-bar order and compared as a whole, so a missing, an additional
    // or a moved menu fails alike. QAction::text() keeps the "&" of the mnemonic, which is why the
    // expected titles carry it.
    std::vector<std::string> titles;
    for (QAction* top : window->menuBar()->actions())
        titles.push_back(top->text().toStdString());
    const std::vector<std::string> order = {"ファイル(&F)", "コントロール(&C)", "板一覧(&B)",    "スレッド一覧(&L)",
                                            "スレッド(&T)", "RSSリーダー(&R)",  "表示(&S)",      "ツール(&G)",
                                            "スキン(&K)",   "ヘルプ(&H)"};
    EXPECT_EQ(titles, order);

    // A few places the menus give their commands.
    EXPECT_EQ(window->MnuFile->actions().last(), action("ActFileExit"));
    EXPECT_TRUE(window->MnuFile->actions().contains(commands().subAction("ActFileLogUtil")));
    EXPECT_TRUE(window->MnuThread->actions().contains(action("ActThreadRenew")));
    EXPECT_TRUE(window->MnuGear->actions().indexOf(action("ActGearSkinview")) <
                window->MnuGear->actions().indexOf(window->MnuGearSep))
        << "the fixed tool items stand before the outside tools";
    // Pane B's tab menu copies the page's board, its row menu the thread.
    EXPECT_TRUE(window->PaneB->MnuThreadListTab->actions().contains(commands().subAction("ActThreadListUrlCopy")));
    // Same name, other list: the tab menu must hold the command that works on the page's board and
    // not the one that works on the selected thread. A mix-up would still show a plausible menu
    // item, so both the presence of one and the absence of the other are checked.
    EXPECT_FALSE(window->PaneB->MnuThreadListTab->actions().contains(action("ActThreadListUrlCopy")));
    EXPECT_TRUE(window->PaneB->MnuThreadList->actions().contains(action("ActThreadListUrlCopy")));
    const QList<QAction*> tabMenu = window->PaneC->MnuTab->actions();
    EXPECT_EQ(tabMenu.first(), action("ActThreadPageClose"));
    EXPECT_EQ(tabMenu.last(), window->PaneC->MnuTabShowThreadProperty);
}

// Every command of both lists runs something: a handler bound on the wrong
// list leaves its menu item saying it is not built yet.
TEST_F(MainCommandsTest, EveryCommandOfBothListsHasAHandlerOnItsOwnList)
{
    writeBoardList(25);
    writeConfig();
    start();
    // One row per command list: its catalogue and the registry method that knows the handlers of
    // that list. Asking the wrong method would hide a handler that was bound on the other list.
    struct ListCase {
        const char* list;
        std::span<const CommandEntry> catalogue;
        bool (CommandRegistry::*has)(std::string_view) const;
    };
    const ListCase lists[] = {
        {"main list", mainCommandCatalogue(), &CommandRegistry::hasHandler},
        {"command module", subCommandCatalogue(), &CommandRegistry::hasSubHandler},
    };
    for (const ListCase& list : lists) {
        for (const CommandEntry& e : list.catalogue) {
            // A separator has nothing to run, and ActHelpTest is the hidden command, so neither is
            // asked for a handler.
            if (e.isSeparator() || e.name == "ActHelpTest")
                continue;
            // The member pointer is applied to the one registry, so the same loop asks hasHandler
            // in the first round and hasSubHandler in the second.
            EXPECT_TRUE((commands().*list.has)(e.name)) << list.list << ": " << e.name;
        }
    }
}

// The crasher list opens from the thread menu and from the thread tab menu.
TEST_F(MainCommandsTest, CrasherListOpensFromTheThreadMenuAndTheTabMenu)
{
    writeBoardList(25);
    writeConfig();
    start();
    // Both menus hold the same action object. The contains() check ties the trigger to a menu;
    // triggering it twice then shows that the dialog can be opened again after it was closed.
    QAction* crasher = commands().subAction("ActThreadAddBrocra");
    ASSERT_NE(crasher, nullptr);
    struct MenuCase {
        const char* menu;
        QMenu* where;
    };
    const MenuCase menus[] = {{"thread menu", window->MnuThread}, {"tab menu", window->PaneC->MnuTab}};
    for (const MenuCase& m : menus) {
        ASSERT_TRUE(m.where->actions().contains(crasher)) << m.menu;
        // The status text is emptied first, so that the "not usable yet" text looked for below can
        // come from this trigger alone.
        window->PnlStMain->setText(QString());
        QString opened;
        // The closing step has to be queued before trigger(), since a modal dialog keeps trigger()
        // from returning. The timer fires inside the dialog's own event loop, waits until a modal
        // widget is up, notes its title and rejects it. Without this the test would hang on the
        // open dialog.
        QTimer::singleShot(0, [&] {
            pumpUntil([&] { return QApplication::activeModalWidget() != nullptr; });
            // If the modal widget is no QDialog, or none came up, the title stays empty and the
            // comparison after trigger() fails.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened = dialog->windowTitle();
                dialog->reject();
            }
        });
        crasher->trigger();  // what choosing the menu item does
        EXPECT_EQ(opened.toStdString(), "ブラクラリスト") << m.menu;
        EXPECT_FALSE(window->PnlStMain->text().contains(QStringLiteral("まだ使えません"))) << m.menu;
    }
}

TEST_F(MainCommandsTest, KeysOfShortCutIniAndMarksOfTheSettingsApplyAtStart)
{
    writeBoardList(25);
    // The values mix 0 and 1, so the marks checked below must come from the file: a start that
    // ignored it could not give OnLine off together with the three others on, unless those
    // happened to be the defaults.
    writeConfig("OnLine=0\r\nLogSave=1\r\nDockFixed=1\r\n", "[Frm_B]\r\nShowStockList=1\r\n");
    // ShortCut.ini holds a key as a decimal number, so the text form is converted first. A value
    // of 0 takes the key away, as the second line does for ActThreadReShow.
    const uint16_t ctrlK = textToShortCut("Ctrl+K");
    writeFile(conf("ShortCut.ini"), "ActThreadRenew=" + std::to_string(ctrlK) + "\r\nActThreadReShow=0\r\n");
    start();
    EXPECT_EQ(commands().shortCut("ActThreadRenew"), ctrlK);
    EXPECT_EQ(commands().shortCut("ActThreadReShow"), 0);
    EXPECT_EQ(commands().shortCut("ActThreadPageClose"), textToShortCut("Ctrl+W")) << "others keep their keys";
    // The hints carry the keys, before a long hint's "|".
    EXPECT_EQ(CommandRegistry::hintOf(action("ActThreadRenew")).toStdString(), "スレッドを更新 (Ctrl+K)");
    // A long hint has a short part, a "|" and a longer part. The key goes to the end of the short
    // part: "中止|中止します" with Esc becomes "中止 (Esc)|中止します", and the tool tip is just the piece
    // before the "|".
    EXPECT_EQ(CommandRegistry::hintOf(action("ActCtrlNetworkStop")).toStdString(), "中止 (Esc)|中止します");
    EXPECT_EQ(action("ActCtrlNetworkStop")->toolTip().toStdString(), "中止 (Esc)");
    EXPECT_EQ(CommandRegistry::hintOf(action("ActFileExit")).toStdString(), "終了|終了させます");
    commands().setShortCut("ActThreadRenew", textToShortCut("F9"));
    // The hints are rebuilt by this call. It must drop the old key before it adds the new one, or
    // the text would read "スレッドを更新 (Ctrl+K) (F9)".
    window->CommandHandlers->UpdateActionHints();
    EXPECT_EQ(CommandRegistry::hintOf(action("ActThreadRenew")).toStdString(), "スレッドを更新 (F9)")
        << "a second pass replaces the key text";

    EXPECT_FALSE(action("ActCtrlOnline")->isChecked());
    EXPECT_TRUE(action("ActCtrlLogsave")->isChecked());
    EXPECT_TRUE(action("ActShowDockFixed")->isChecked());
    EXPECT_TRUE(action("ActShowTabStockList")->isChecked());
    // The mark is compared with the pane as it is, whichever way it starts. isHidden() is asked
    // because it tells whether the pane itself was hidden, while isVisible() would also depend on
    // the window around it.
    EXPECT_EQ(action("ActShowApain")->isChecked(), !window->FrmA->isHidden());
    EXPECT_TRUE(commands().updateAttached()) << "the update is attached last";

    // The switches copy their marks into the settings.
    ASSERT_TRUE(commands().execute("ActCtrlOnline"));
    // Running a switch flips it: OnLine was 0 in the file and is now true, DockFixed was 1 and is
    // now false. Unfixing must also reach the docks at once, which the movable flag of FrmA shows.
    EXPECT_TRUE(Cfg.Main.OnLine.get());
    ASSERT_TRUE(commands().execute("ActShowDockFixed"));
    EXPECT_FALSE(Cfg.Main.DockFixed);
    EXPECT_TRUE(window->FrmA->features() & QDockWidget::DockWidgetMovable);
    ASSERT_TRUE(commands().execute("ActShowApain"));
    EXPECT_TRUE(window->FrmA->isHidden());
    EXPECT_FALSE(action("ActShowApain")->isChecked());
}

// A pane hidden and shown again with its command comes back at the size the
// reader gave it, not at the window's idea of its size: as soon as the
// command returns, however late the window gets to its events.
TEST_F(MainCommandsTest, APaneShownAgainKeepsItsSize)
{
    writeBoardList(25);
    writeConfig();
    start();
    window->resize(1200, 800);
    // A window may take its new size only when events are handled, so the docks are not sized
    // before the window has really reached 1200 by 800.
    ASSERT_TRUE(pumpUntil([&] { return window->size() == QSize(1200, 800); }));
    // The dock is measured along one axis: width for a pane beside the viewer area, height for one
    // that shares it from above or below.
    struct Case {
        const char* command;
        QDockWidget* dock;
        Qt::Orientation along;
        int size;
    } cases[] = {
        {"ActShowApain", window->FrmA, Qt::Horizontal, 380},
        {"ActShowBpain", window->FrmB, Qt::Vertical, 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto extent = [&c] { return c.along == Qt::Horizontal ? c.dock->width() : c.dock->height(); };
        window->resizeDocks({c.dock}, {c.size}, c.along);
        // The layout is applied at once, so that the extent read next is the new one and not the
        // one from before resizeDocks().
        window->layout()->activate();
        // The size the window granted is remembered, not the size asked for: a layout may give 380
        // or 260 only as far as the minimum sizes of the other widgets let it.
        const int before = extent();
        ASSERT_TRUE(commands().execute(c.command));
        // The events after hiding are handled on purpose. The window then lays itself out without
        // the pane, and the size has to survive that.
        QCoreApplication::processEvents();
        ASSERT_TRUE(c.dock->isHidden());
        ASSERT_TRUE(commands().execute(c.command));
        ASSERT_FALSE(c.dock->isHidden());
        // Measured before any event is handled, then once more after them, so neither a late
        // correction nor a late disturbance goes unseen. Two pixels of rounding are allowed.
        EXPECT_NEAR(extent(), before, 2) << "as the command returns";
        QCoreApplication::processEvents();
        EXPECT_NEAR(extent(), before, 2) << "once the window has had its events";
    }
}

// A disabled command runs from nowhere: not from its menu item, not from
// code, not from its key. Enabled, the same three paths run it.
TEST_F(MainCommandsTest, DisabledCommandRunsNeitherFromItsMenuNorFromCodeNorFromItsKey)
{
    writeBoardList(25);
    writeConfig("", "[Frm_C]\r\nLastTabInfo=0\r\n");
    start();
    ASSERT_EQ(window->PaneC->pageCount(), 1) << "the blank first page";
    int runs = 0;
    // The real handler is replaced by a counter, so running the command leaves the tabs alone and
    // each run can be counted.
    ASSERT_TRUE(commands().setHandler("ActThreadPageCloseOther", [&] { ++runs; }));
    const uint16_t key = textToShortCut("Ctrl+Shift+K");
    ASSERT_TRUE(commands().setShortCut("ActThreadPageCloseOther", key));
    // The key path needs an active window, as shortcuts depend on the window's activation. The
    // test waits for it; otherwise a key that does nothing could mean either a disabled command or
    // an inactive window.
    QApplication::setActiveWindow(window.get());
    window->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return window->isActiveWindow(); }));
    auto pressKey = [&] {
        // The event is sent straight to the window and handled before sendEvent() returns, so the
        // counter can be read without pumping events.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QCoreApplication::sendEvent(window.get(), &press);
    };

    QAction* other = action("ActThreadPageCloseOther");
    EXPECT_FALSE(commands().execute("ActThreadPageCloseOther"));
    other->trigger();  // what the menu item does when chosen
    pressKey();
    EXPECT_EQ(runs, 0) << "one page: closing the others is off";
    EXPECT_FALSE(other->isEnabled());

    // The second page is what makes "close the others" meaningful. No state refresh is asked for
    // here, so the command has to notice the new page by itself; then the three paths add one run
    // each and the count goes from 0 to 3.
    window->PaneC->AddThreadTab(1);
    EXPECT_TRUE(commands().execute("ActThreadPageCloseOther"));
    other->trigger();
    pressKey();
    EXPECT_EQ(runs, 3);
}

TEST_F(MainCommandsTest, ACommandNotBuiltYetSaysSoInTheStatusBar)
{
    writeBoardList(25);
    writeConfig("", "[Frm_C]\r\nLastTabInfo=0\r\n");
    start();
    // Taking the handler away with nullptr stands in for a command nobody has written yet; the
    // action itself stays.
    ASSERT_TRUE(commands().setHandler("ActThreadPageCloseOther", nullptr));
    // With one page the command would be disabled and execute() would return false for that
    // reason. The second page leaves the absent handler as the cause.
    window->PaneC->AddThreadTab(1);
    window->PnlStMain->setText(QString());
    EXPECT_FALSE(commands().execute("ActThreadPageCloseOther"));
    EXPECT_TRUE(window->PnlStMain->text().contains(QStringLiteral("まだ使えません"))) << window->PnlStMain->text().toStdString();
}

// --- the states by what the panes show ---

TEST_F(MainCommandsTest, StatesFollowTheLiveWindow)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    TFrmMain& w = *window;

    struct Expect {
        const char* command;
        bool on;
    };
    // A row arranges the panes and lists the commands it expects on or off. The rows run in order
    // and build on one another: the selected-row case relies on the page the first row brought to
    // the front, the blank tab on the row that closed all tabs, and the category case on the board
    // list shown just before. Moving a row changes what the later ones see.
    struct Row {
        const char* what;
        std::function<void()> arrange;
        std::vector<Expect> expect;
    };
    const std::vector<Row> rows = {
        {"a board page with nothing selected",
         [&] {
             w.PaneB->Pgc->setCurrentWidget(page);
             page->view()->clearSelection();
         },
         {{"ActThreadListRefresh", true},
          {"ActFileInputDat", true},
          {"ActThreadListOpen", false},
          {"ActThreadListALittle", false},
          {"ActThreadListPageClose", true}}},
        {"a board page with a selected row",
         [&] { page->selectRow(0); },
         {{"ActThreadListOpen", true}, {"ActThreadListOpenEX", true}, {"ActThreadListALittle", true}}},
        {"the favourites list of pane B",
         [&] { w.PaneB->activatePageQuietly(w.PaneB->TabBookmark); },
         {{"ActThreadListRefresh", false},
          {"ActThreadListOpenNext", true},
          {"ActThreadListPageClose", false},
          {"ActThreadListPageCloseAll", false}}},
        {"no thread tab",
         [&] { closeAllTabs(); },
         {{"ActThreadRenew", false},
          {"ActThreadReShow", false},
          {"ActThreadPageClose", false},
          {"ActThreadPageCloseAll", false},
          {"ActThreadNextpage", false},
          {"ActFileOutputDat", false}}},
        {"one blank tab",
         [&] { w.PaneC->AddThreadTab(0); },
         {{"ActThreadPageClose", true},
          {"ActThreadRenew", true},
          {"ActThreadReShow", false},
          {"ActThreadSave", false},
          {"ActThreadPageCloseOther", false},
          {"ActThreadNextpage", false}}},
        {"pane A on its favourites page with nothing selected",
         [&] {
             w.PaneA->Pgc->setCurrentWidget(w.PaneA->TabBookmark);
             w.PaneA->TreBookmark->setCurrentItem(nullptr);
         },
         {{"ActCtrlRound", false},
          {"ActBoardlistThreadOpen", true},
          {"ActBoardlistRefresh", false},
          {"ActBoardlistOpen", false}}},
        {"pane A on its board list with the board selected",
         [&] {
             w.PaneA->Pgc->setCurrentWidget(w.PaneA->TabBoard);
             w.PaneA->TreBoard->setCurrentItem(boardNode());
         },
         {{"ActBoardlistOpen", true},
          {"ActBoardlistAddBBM", true},
          {"ActBoardlistAllFolderOpen", false},
          {"ActBoardlistThreadOpen", false}}},
        {"pane A on its board list with a category selected",
         [&] { w.PaneA->TreBoard->setCurrentItem(boardNode()->parent()); },
         {{"ActBoardlistOpen", false}, {"ActBoardlistAddBBM", false}, {"ActBoardlistAllFolderOpen", true}}},
    };
    for (const Row& row : rows) {
        row.arrange();
        // The states are worked out from the panes at this moment, so the refresh has to come
        // after the arrangement and before the checks.
        refreshStates();
        for (const Expect& e : row.expect)
            EXPECT_EQ(enabled(e.command), e.on) << row.what << ": " << e.command;
    }
    // The last row left a category selected, so the command is off here and must therefore also be
    // invisible.
    EXPECT_FALSE(visible("ActBoardlistAddBBM") && !enabled("ActBoardlistAddBBM"))
        << "the favourite-board command hides while it is off";
    // The blank tab from the earlier row is still the viewer's page, as the rows after it touch
    // pane A alone. The next test sees the opposite pair with a real thread in the tab.
    EXPECT_TRUE(visible("ActThreadBack")) << "a blank tab is no thread";
    EXPECT_FALSE(visible("ActThreadEdit"));
}

TEST_F(MainCommandsTest, ThreadTabStatesFollowItsPostsAndTheNetwork)
{
    writeFile(conf("BookMark.txt"), "");  // no favourites at all, not even the root
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    // Other tabs go first, so the thread opened next is the one the thread commands are judged by.
    closeAllTabs();
    TCh2Thread* thread = openThreadByCommand(page, "1100000001", 2);
    ASSERT_NE(thread, nullptr);
    refreshStates();
    for (const char* name : {"ActThreadReShow", "ActThreadSave", "ActThreadLogDalete", "ActThreadSetBookmark",
                             "ActThreadAutoRenewMode", "ActFileOutputDat"})
        EXPECT_TRUE(enabled(name)) << name;
    EXPECT_FALSE(visible("ActThreadBack"));
    EXPECT_TRUE(visible("ActThreadEdit"));
    EXPECT_FALSE(action("ActThreadAutoRenewMode")->isChecked());

    // Favourites: the patrol of them all needs at least one.
    EXPECT_FALSE(enabled("ActCtrlRoundAll"));
    // The count is read from the model right after the command, then the states are refreshed: the
    // patrol command turns on because a favourite now exists, not because the command was run.
    ASSERT_TRUE(commands().execute("ActThreadSetBookmark"));
    EXPECT_GT(Ch2Obj->BookMarkLines.count(), 0);
    refreshStates();
    EXPECT_TRUE(enabled("ActCtrlRoundAll"));

    // The feed reader hides the patrols and shows its own commands.
    const std::vector<std::string>& nets = window->UiHost->networkNames();
    // The feed network is found by its Kind. The loop keeps its index in networkNames(), which is
    // what selectNetwork() takes; -1 means no network matched, and the assertion stops before it
    // is used.
    int rss = -1;
    for (size_t i = 0; i < nets.size(); ++i)
        if (Ch2Obj->FindNetByName(nets[i]) && Ch2Obj->FindNetByName(nets[i])->Kind == 50)
            rss = static_cast<int>(i);
    ASSERT_GE(rss, 0);
    window->UiHost->selectNetwork(rss);
    refreshStates();
    EXPECT_FALSE(visible("ActCtrlRoundAll"));
    EXPECT_FALSE(visible("ActCtrlRoundStore"));
    EXPECT_TRUE(visible("ActRSSRefreshAll"));
}

TEST_F(MainCommandsTest, PatrolOfAllFavouritesAsksForTheBoardsListAndEnds)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    closeAllTabs();
    ASSERT_NE(openThreadByCommand(page, "1100000001", 2), nullptr);
    ASSERT_TRUE(commands().execute("ActThreadSetBookmark"));

    // Requests recorded while the board and the thread were opened are dropped, so a subject.txt
    // seen below was asked for by the patrol.
    server->clearRequests();
    ASSERT_TRUE(commands().execute("ActCtrlRoundAll"));
    EXPECT_EQ(window->PaneB->activePage(), window->PaneB->TabBookmark);
    EXPECT_EQ(window->PaneA->TreBookmark->currentItem(), window->PaneA->TreBookmark->topLevelItem(0))
        << "the walk starts at the root";
    // Both halves are needed. A busy count of 0 alone could already hold before the patrol sends
    // anything, and the request alone would not show that the patrol ends.
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& r : server->requests())
            if (r.path == "/news/subject.txt")
                return window->UiHost->busyCount() == 0;
        return false;
    })) << "the favourite's board list is fetched and the patrol ends";
}

// A patrol the user started can be stopped: the stop command ends its
// request under way, which a server that sends nothing more would otherwise
// hold until the read time-out (here past the liveness bound of the wait
// below).
TEST_F(MainCommandsTest, TheStopCommandEndsAPatrolAndItsRequest)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    closeAllTabs();
    ASSERT_NE(openThreadByCommand(page, "1100000001", 2), nullptr);
    ASSERT_TRUE(commands().execute("ActThreadSetBookmark"));
    // The same constant is used twice: divided by 1000 for the time-out setting, which is in
    // seconds, and whole for the stall. Both outlast the wait at the end, so when the count drops
    // to 0 it was the stop command that did it.
    Cfg.Main.TimeOut = testsupport::kBeyondLiveness / 1000;
    server->clearRequests();
    server->stallBody("/news/subject.txt", 10, testsupport::kBeyondLiveness);
    ASSERT_TRUE(commands().execute("ActCtrlRoundAll"));
    // The test goes on once part of the body has left the server and the window is still busy. The
    // stop then hits a transfer in the middle of its body and not one still connecting.
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& r : server->requests())
            if (r.path == "/news/subject.txt" && !r.sentBody.empty())
                return window->UiHost->busyCount() > 0;
        return false;
    }));
    ASSERT_TRUE(commands().execute("ActCtrlNetworkStop"));
    EXPECT_TRUE(pumpUntil([&] { return window->UiHost->busyCount() == 0; })) << "stopped, not waited out";
    // The held response is let go at the end, so the server is not left with a stalled transfer.
    server->releaseStalls();
}

// The snapshot is read from panes made on their own, without a main window.
TEST(MakeCommandContext, ReadsPanesWithoutAWindow)
{
    // The settings are shared by the whole process, so they are reset before the panes are made
    // and again at the end for the tests that follow.
    resetSettings();
    CommandSources none;
    // With no pane given, the context falls back to neutral values: nothing showing, no pages, and
    // a tree level of -1 for no selected item.
    const CommandContext empty = MakeCommandContext(none);
    EXPECT_FALSE(empty.boardPaneShowing);
    EXPECT_FALSE(empty.threadPaneShowing);
    EXPECT_EQ(empty.threadPageCount, 0);
    EXPECT_EQ(empty.boardTreeLevel, -1);

    TFrmB lists;
    // The viewer gets its browsers from this factory, so its pages use the in-memory browser and
    // need no web engine.
    TFrmC viewer(nullptr, [] { return std::make_unique<MemoryBrowser>(); });
    BoardTreePane tree;
    CommandSources s;
    s.threadLists = &lists;
    s.viewer = &viewer;
    s.boardTree = &tree;

    CommandContext c = MakeCommandContext(s);
    EXPECT_FALSE(c.threadListPaneShowing) << "panes not on screen";

    lists.show();
    viewer.show();
    tree.show();
    viewer.AddThreadTab(0);
    viewer.AddThreadTab(1);
    lists.activatePageQuietly(lists.TabStore);
    tree.Pgc->setCurrentWidget(tree.TabGetThre);
    // A context is a copy of one moment. It does not follow the panes, so it is made again after
    // each set of changes.
    c = MakeCommandContext(s);
    EXPECT_TRUE(c.threadListPaneShowing);
    EXPECT_EQ(c.threadListTab, ThreadListTab::FavouritesOrStore);
    EXPECT_FALSE(c.threadListRowSelected);
    EXPECT_TRUE(c.threadPaneShowing);
    EXPECT_EQ(c.threadPageCount, 2);
    EXPECT_FALSE(c.activePageIsThread) << "blank pages show no thread";
    EXPECT_EQ(c.boardPaneTab, BoardPaneTab::FetchedThreads);

    // The board hangs below a category, one level down, so the level reads 1 once it is the
    // current item. The tree owns both items and deletes them with itself.
    auto* category = new QTreeWidgetItem(tree.TreBoard);
    auto* board = new QTreeWidgetItem(category);
    tree.TreBoard->setCurrentItem(board);
    lists.activatePageQuietly(lists.TabGetThre);
    c = MakeCommandContext(s);
    EXPECT_EQ(c.boardTreeLevel, 1);
    EXPECT_EQ(c.threadListTab, ThreadListTab::FetchedThreads);
    resetSettings();
}

}  // namespace
