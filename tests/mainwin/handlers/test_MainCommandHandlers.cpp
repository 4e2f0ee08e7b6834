// The main window's command handlers end to end against the local test
// server: threads opened, renewed, kept, exported and deleted, favourites,
// boards added and the board list refreshed, the command module, and the
// compose window with the files of outside editors.
#include "MainCommandsFixture.h"
#include "MainWindowFixture.h"

#include <QPlainTextEdit>

#include "dialogs/DialogRunner.h"
#include "dialogs/boards/TDlgBoardlistRefresh.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QDateTime>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLayout>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTimer>
#include <QMenu>
#include <QHelpEvent>
#include <QToolTip>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>

#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/window/MainUiHost.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/window/TFrmMessBox.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "posting/TDlgEditor.h"
#include "server/TestBbsServer.h"
#include "shared/files/KeptTempFiles.h"
#include "shared/files/Scrambler.h"
#include "shared/text/UrlHelpers.h"
#include "platform/text/Sjis.h"
#include "view/hiding/HidingRules.h"
#include "view/thread/TFrmC.h"
#include "view/hiding/ZavelCfg.h"

using namespace mainwintest;
using namespace maincommandstest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// --- handlers end to end ---

TEST_F(MainCommandsTest, OpensAThreadFromItsRowRenewsItAndClosesTheTabs)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    // Kept by pointer because the checks further down read the board's Threads list when its tabs
    // are closed and there is no active thread left to reach it through.
    TCh2Board* board = window->PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    // Starts from an empty viewer, so the page counts below (1, then 2, then 1, then 0) count just
    // the tabs this test opens.
    closeAllTabs();

    TCh2Thread* thread = openThreadByCommand(page, "1100000001", 2);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(window->PaneC->pageCount(), 1);

    // A post more on the server; the renew fetches it.
    writeFile(site.file("news/dat/1100000001.dat"), sj(kFirstPost) + sj(kSecondPost) + sj(kThirdPost));
    // HTTP dates are whole seconds, and the file is rewritten only moments after it was first
    // fetched, so its own time could equal the one already seen. A stamp sixty seconds ahead makes
    // the change show in the date however quickly the test runs.
    server->setLastModified("/news/dat/1100000001.dat", QDateTime::currentSecsSinceEpoch() + 60);
    ASSERT_TRUE(commands().execute("ActThreadRenew"));
    ASSERT_EQ(waitForActiveThread("1100000001", 3), thread) << "the same thread, now with three posts";
    // lastRequest() holds the newest request, so this has to be looked at before another command
    // asks the server for something.
    EXPECT_FALSE(server->lastRequest().header("Range").empty()) << "only the new part was asked for";

    // The copy commands.
    ASSERT_TRUE(commands().execute("ActThreadUrlCopyEX"));
    // The clipboard holds Qt text and GetUrl gives Shift_JIS, so both sides are brought to UTF-8.
    // The expected text is the title, a CR LF pair and the address, with nothing after it.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "テスト用スレッド\r\n" + sjisToUtf8(thread->GetUrl(0, true)));
    ASSERT_TRUE(commands().executeSub("ActThreadListUrlCopyEX"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "ニュース速報\r\n" + server->baseUrl() + "/news/");

    // The other thread in a new tab, then the others closed, then all.
    window->PaneB->Pgc->setCurrentWidget(page);
    // The list command takes the selected row of the page in front, so both are set before it
    // runs. The row is found by the thread's key, which keeps the test independent of the sort
    // order.
    page->selectRow(rowOf(page, "1100000002"));
    ASSERT_TRUE(commands().execute("ActThreadListOpenEX"));
    ASSERT_NE(waitForActiveThread("1100000002", 1), nullptr);
    ASSERT_EQ(window->PaneC->pageCount(), 2);
    ASSERT_TRUE(commands().execute("ActThreadPageCloseOther"));
    ASSERT_EQ(window->PaneC->pageCount(), 1);
    EXPECT_EQ(window->PaneC->GetActiveThread()->DatUrl, datUrl("1100000002"));
    // With two tabs open the board held two threads; one close leaves 1 and the last leaves 0. The
    // object behind the pointer thread went with its tab, so that pointer must not be followed
    // from here on.
    EXPECT_EQ(board->Threads.size(), 1u) << "the closed tab's thread is gone";

    ASSERT_TRUE(commands().execute("ActThreadPageCloseAll"));
    EXPECT_EQ(window->PaneC->pageCount(), 0) << "without the information tab the pane ends empty";
    EXPECT_TRUE(board->Threads.empty());
    // The command states are brought up to date with the empty viewer first, so the false below is
    // the answer for a window with no thread and not one left from before.
    refreshStates();
    EXPECT_FALSE(commands().execute("ActThreadRenew")) << "nothing left to renew";
}

// The steps begin with the second tab in front. Frontpage goes back to the first, Nextpage goes on
// to the second, and a further Nextpage, with no tab behind it, wraps round to the first. So each
// step changes the tab, and a caption that stayed as it was would be caught.
TEST_F(MainCommandsTest, F3AndF4BringTheCaptionAndTitleBarOfTheTabShown)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(openThreadByCommand(page, "1100000001", 2), nullptr);
    window->PaneB->Pgc->setCurrentWidget(page);
    page->selectRow(rowOf(page, "1100000002"));
    ASSERT_TRUE(commands().execute("ActThreadListOpenEX"));
    ASSERT_NE(waitForActiveThread("1100000002", 1), nullptr);
    ASSERT_EQ(window->PaneC->pageCount(), 2);

    // The caption is the board in brackets, the title, and the number of posts in parentheses: 2
    // for the first thread and 1 for the second, so the two differ in the count as well as in the
    // title.
    const std::string first = "[ニュース速報] テスト用スレッド (2)";
    const std::string second = "[ニュース速報] 二番目のスレッド (1)";
    struct Step {
        const char* command;
        std::string shown;
    };
    for (const Step& step : {Step{"ActThreadFrontpage", first}, Step{"ActThreadNextpage", second},
                             Step{"ActThreadNextpage", first}}) {
        refreshStates();
        ASSERT_TRUE(commands().execute(step.command)) << step.command;
        EXPECT_EQ(window->windowTitle().toStdString(), "Zavel2 - " + step.shown) << step.command;
        // The same caption is read from two places: the window title is Qt text with the program's
        // name before it, the pane's caption is Shift_JIS without it. A step that renews only one
        // of them fails here.
        EXPECT_EQ(sjisToUtf8(window->PaneC->threadTitleCaption()), step.shown) << step.command;
    }
}

TEST_F(MainCommandsTest, ANewTabShowsTheThreadListTitleBeforeThePostsCome)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    closeAllTabs();
    // The thread's posts are slow to come: the server holds them until the
    // tab has been looked at.
    server->stallBody("/news/dat/1100000002.dat", 4, testsupport::kBeyondLiveness);
    page->selectRow(rowOf(page, "1100000002"));
    ASSERT_TRUE(commands().execute("ActThreadListOpen"));
    // No events have been pumped since the command returned, so the tab and the caption checked
    // next are what the command itself set up, before an answer could be handled.
    ASSERT_EQ(window->PaneC->pageCount(), 1);
    EXPECT_EQ(window->PaneC->pageCaption(0), sj("二番目のスレッド")) << "not the log's address";
    // Waits until the server has begun the answer and is holding the rest. The caption check after
    // it then sees the tab while the fetch is really under way, which the first check could not
    // promise.
    ASSERT_TRUE(pumpUntil([&] { return server->stalledAnswers() == 1; })) << "the posts were not asked for";
    EXPECT_EQ(window->PaneC->pageCaption(0), sj("二番目のスレッド")) << "not the log's address";
    // The stall is set to last longer than the tests wait, so it has to be let go before the posts
    // are waited for; otherwise the wait below would run out.
    server->releaseStalls();
    ASSERT_NE(waitForActiveThread("1100000002", 1), nullptr);
    EXPECT_EQ(window->PaneC->pageCaption(0), sj("二番目のスレッド"));
}

TEST_F(MainCommandsTest, TheReadPositionIsKeptAcrossCloseReopenAndRestart)
{
    // Both starts of this test are given StartTabRestore=1. The second depends on it, because
    // after the restart no command opens the thread: the tab has to come back by itself.
    startWithBoard("", "", "StartTabRestore=1\r\n");
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(openThreadByCommand(page, "1100000001", 2), nullptr);
    ASSERT_EQ(window->PaneC->pageCount(), 1);
    // Asked for anew at each stage and not kept, since closing the tab and restarting the window
    // both end the browser shown before. The cast gives null when no browser is shown or it is of
    // another kind, hence the null checks.
    auto shownBrowser = [this] { return dynamic_cast<MemoryBrowser*>(window->PaneC->GetActiveBrowser()); };
    ASSERT_NE(shownBrowser(), nullptr);
    shownBrowser()->simulateScroll(123);
    // The place by the post at the top of the view: the document written
    // again (stored posts in place of new ones) puts that post elsewhere.
    const ReadingAnchor place = shownBrowser()->readingAnchor();
    // Without a known post at the top of the view, the comparisons below would prove nothing about
    // a position being restored.
    ASSERT_TRUE(place.known());

    // Closed and opened again from the list.
    ASSERT_TRUE(commands().execute("ActThreadPageClose"));
    ASSERT_EQ(window->PaneC->pageCount(), 0);
    ASSERT_NE(openThreadByCommand(page, "1100000001", 2), nullptr);
    ASSERT_NE(shownBrowser(), nullptr);
    EXPECT_EQ(shownBrowser()->readingAnchor(), place);
    // Equal anchors alone could come about by chance in a short document. The recorded calls show
    // that the new browser was told the place, written as post:offset; post 2 at offset 5 would be
    // "setReadingPlace 2:5".
    const std::vector<std::string>& calls = shownBrowser()->Calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "setReadingPlace " + std::to_string(place.post) + ":" + std::to_string(place.offset)),
              calls.end());

    // Left elsewhere; after a restart the restored tab is there again.
    shownBrowser()->simulateScroll(shownBrowser()->scrollTop() + 2);
    // Two units further down than the place restored above, so a restart that brought back the
    // earlier stored position would be told apart from one that stored the new one.
    const ReadingAnchor later = shownBrowser()->readingAnchor();
    closeWindow();
    // Clearing this goes together with closeWindow() wherever a test starts a second window. The
    // stored files stay between the two starts, and it is from them that the second window knows
    // the tab and its position.
    started = false;
    startWithBoard("", "", "StartTabRestore=1\r\n");
    ASSERT_NE(waitForActiveThread("1100000001", 2), nullptr);
    ASSERT_NE(shownBrowser(), nullptr);
    EXPECT_EQ(shownBrowser()->readingAnchor(), later);
}

TEST_F(MainCommandsTest, WithLogSavingOffTheSaveCommandStoresTheLog)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    closeAllTabs();
    ASSERT_TRUE(commands().execute("ActCtrlLogsave"));
    // Checked and not assumed: with saving still on, opening the thread would store the log by
    // itself and the save command would prove nothing.
    ASSERT_FALSE(Cfg.Main.LogSave.get());
    page->selectRow(rowOf(page, "1100000002"));
    ASSERT_TRUE(commands().execute("ActThreadListOpen"));
    TCh2Thread* thread = waitForActiveThread("1100000002", 1);
    ASSERT_NE(thread, nullptr);
    // The thread knows where its log would go even while nothing is stored there, so the same path
    // serves for the check before the save and the one after it.
    const std::string log = thread->LogFilePath();
    EXPECT_FALSE(testsupport::fileExists(log));

    // Emptied so that the text read after the command can only have been put there by it or later,
    // not by the opening of the thread.
    window->PnlStMain->setText(QString());
    ASSERT_TRUE(commands().execute("ActThreadSave"));
    EXPECT_NE(readFile(log).find(sj("別の一番目")), std::string::npos);
    // The path is Shift_JIS like the rest of the program's stored text, so the pane's text is
    // converted to that and the whole message compared, path included.
    EXPECT_EQ(qstringToSjis(window->PnlStMain->text()), sj("ログを保存しました。") + log) << "the save says so";
}

TEST_F(MainCommandsTest, LogDeletionAsksForAFavouriteAndReportsAThreadItDoesNotKnow)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    closeAllTabs();
    TCh2Thread* thread = openThreadByCommand(page, "1100000001", 2);
    ASSERT_NE(thread, nullptr);
    // Copied now because the path is still needed after the command that deletes the log, when the
    // thread should no longer be asked for it.
    const std::string log = thread->LogFilePath();
    ASSERT_TRUE(testsupport::fileExists(log));
    ASSERT_TRUE(commands().execute("ActThreadSetBookmark"));

    {
        // The answerer presses its one button on the boxes that open while it lives, and keeps
        // their texts. Each has a block of its own so that this Cancel is gone before the Ok of
        // the next block is wanted.
        BoxAnswerer cancel(QMessageBox::Cancel);
        ASSERT_TRUE(commands().execute("ActThreadLogDalete"));
        ASSERT_EQ(cancel.texts.size(), 1u);
        EXPECT_EQ(cancel.texts[0], "お気に入り登録されたスレッドです。削除してもいいですか？");
    }
    EXPECT_TRUE(testsupport::fileExists(log)) << "cancelled: the log stays";

    {
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActThreadLogDalete"));
    }
    EXPECT_FALSE(testsupport::fileExists(log));

    // A preview leaves no state line: the command says it does not know
    // the thread.
    closeAllTabs();
    window->PaneB->Pgc->setCurrentWidget(page);
    page->selectRow(rowOf(page, "1100000002"));
    ASSERT_TRUE(commands().execute("ActThreadListALittle"));
    TCh2Thread* preview = waitForActiveThread("1100000002", 1);
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(testsupport::fileExists(preview->LogFilePath())) << "a preview keeps no log";
    BoxAnswerer ok(QMessageBox::Ok);
    // True means only that the command ran. That it found nothing to delete is told in the box, so
    // the text of the box is what the test has to look at.
    ASSERT_TRUE(commands().execute("ActThreadLogDalete"));
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(ok.texts[0], "既得スレッド情報から見つかりませんでした。");
}

// Favourites: a folder made by its command, refused while it holds a
// thread, deleted once empty; the root is never deleted; a thread entry
// goes with its log.
TEST_F(MainCommandsTest, FavouriteFoldersAreMadeAndDeletedByTheirCommands)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    TCh2Thread* thread = openThreadByCommand(page, "1100000001", 2);
    ASSERT_NE(thread, nullptr);
    const std::string log = thread->LogFilePath();
    ASSERT_TRUE(commands().execute("ActThreadSetBookmark"));
    closeAllTabs();

    BoardTreePane* a = window->PaneA;
    QTreeWidget* tree = a->TreBookmark;
    a->Pgc->setCurrentWidget(a->TabBookmark);
    ASSERT_GE(tree->topLevelItemCount(), 1);
    // The item pointers taken here are used again after commands that change the tree. The test
    // therefore relies on those commands adding and removing single items; a tree built anew would
    // leave root pointing at nothing.
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1) << "the favourite thread";
    QTreeWidgetItem* favourite = root->child(0);

    // A folder beside the thread: a thread selected gives way to its folder.
    window->CommandHandlers->askText = [](const std::string&, const std::string& prompt, std::string& text) {
        EXPECT_EQ(prompt, sj("フォルダ名"));
        EXPECT_EQ(text, sj("新規フォルダ"));
        text = sj("保存用");
        return true;
    };
    tree->setCurrentItem(favourite);
    ASSERT_TRUE(commands().execute("ActBoardlistFolder"));
    ASSERT_EQ(root->childCount(), 2);
    // The new folder is put behind the favourite that was selected, so it is child 1 of the root.
    // It is also made the current item, ready for a command that follows.
    QTreeWidgetItem* folder = root->child(1);
    EXPECT_EQ(tree->currentItem(), folder);
    const std::string saved = readFile(conf("BookMark.txt"));
    // The line is matched from the tab before the zero in front of the name to its end; what
    // stands earlier in it is left open. The file is Shift_JIS, so the search is too, and only the
    // failure text is turned into UTF-8.
    EXPECT_NE(saved.find("\t0\t" + sj("保存用") + "\t\t\t0\t0\t0\r\n"), std::string::npos) << sjisToUtf8(saved);

    struct Case {
        QTreeWidgetItem* node;
        const char* message;
    };
    const Case refused[] = {{root, "「お気に入り」は削除出来ません。"}};
    for (const Case& c : refused) {
        tree->setCurrentItem(c.node);
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActBoardlistDelete"));
        // Exactly one box: the refusal comes straight away, with no question about deleting before
        // it.
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0], c.message);
    }

    {
        tree->setCurrentItem(folder);
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActBoardlistDelete"));
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0], "「保存用」フォルダを削除します。");
    }
    // The folder's item has left the tree, so the pointer folder must not be used from here on.
    // The next block takes its item from the root again.
    EXPECT_EQ(root->childCount(), 1);
    // The window is still open here, so this also shows that the command writes the favourites
    // file itself and does not leave it to the exit.
    EXPECT_EQ(readFile(conf("BookMark.txt")).find(sj("保存用")), std::string::npos);

    {
        tree->setCurrentItem(root->child(0));
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActBoardlistDelete"));
        // Deleting a favourite thread asks twice: once for the entry and once more because the log
        // that goes with it belongs to a favourite. The empty folder above needed one question, as
        // no log hung on it.
        ASSERT_EQ(ok.texts.size(), 2u);
        EXPECT_EQ(ok.texts[0], "「テスト用スレッド」を削除します。");
        EXPECT_EQ(ok.texts[1], "お気に入り登録されたスレッドです。削除してもいいですか？");
    }
    EXPECT_EQ(root->childCount(), 0);
    EXPECT_FALSE(testsupport::fileExists(log));
}

TEST_F(MainCommandsTest, FetchedThreadsAreDeletedOneByOneOrWithTheirBoard)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    closeAllTabs();
    std::string logs[2];
    const char* keys[2] = {"1100000001", "1100000002"};
    for (int i = 0; i < 2; ++i) {
        window->PaneB->Pgc->setCurrentWidget(page);
        page->selectRow(rowOf(page, keys[i]));
        ASSERT_TRUE(commands().execute("ActThreadListOpenEX"));
        // The first thread has two posts and the second has one, so 2 - i is the number to wait
        // for: 2 when i is 0, and 1 when i is 1.
        TCh2Thread* thread = waitForActiveThread(keys[i], 2 - i);
        ASSERT_NE(thread, nullptr);
        logs[i] = thread->LogFilePath();
    }
    const std::string& log1 = logs[0];
    const std::string& log2 = logs[1];
    // The command marks the thread in front, and the loop has left the second one there. The later
    // checks on log2 and the favourites file rest on that order.
    ASSERT_TRUE(commands().execute("ActThreadSetBookmark"));  // the second thread
    closeAllTabs();

    BoardTreePane* a = window->PaneA;
    a->Pgc->setCurrentWidget(a->TabGetThre);
    QTreeWidget* tree = a->TreGetThre;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* board = tree->topLevelItem(0);
    ASSERT_EQ(board->childCount(), 2);
    // The order of the two children is not relied on; the first thread is picked by a part of its
    // title. If neither child carries it the pointer stays null and the test stops before using
    // it.
    QTreeWidgetItem* first = nullptr;
    for (int i = 0; i < board->childCount(); ++i)
        if (TreeWidgetUi::sjisText(board->child(i)).find(sj("テスト用")) != std::string::npos)
            first = board->child(i);
    ASSERT_NE(first, nullptr);

    tree->setCurrentItem(first);
    {
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActBoardlistDelete"));
    }
    EXPECT_FALSE(testsupport::fileExists(log1));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // The board's item stays as long as a thread is left below it: two children, then one here.
    // Deleting the rest takes the item away too, and the tree ends with no top-level item.
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 1);

    // The rest of the board with its folder; the favourite goes too.
    tree->setCurrentItem(tree->topLevelItem(0));
    // Whether the whole board may be deleted depends on the selected item, so the states are
    // renewed after the selection and before they are asked about.
    refreshStates();
    ASSERT_TRUE(enabled("ActBoardlistDeleteAll"));
    {
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActBoardlistDeleteAll"));
        // One question covers the whole board. The favourite among its threads, which would ask
        // once more if it were deleted alone, adds no box of its own here.
        ASSERT_EQ(ok.texts.size(), 1u);
        // rfind with position 0 can match only at the very start, so this tests how the message
        // begins and leaves open what it says after that.
        EXPECT_EQ(ok.texts[0].rfind("[ニュース速報]板のログを全て削除します。", 0), 0u) << ok.texts[0];
    }
    EXPECT_FALSE(testsupport::fileExists(log2));
    EXPECT_FALSE(testsupport::fileExists(log2.substr(0, log2.rfind('/')))) << "the board's log folder";
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(readFile(mainNetFile("GetResList.txt")).find("1100000002"), std::string::npos);
    EXPECT_EQ(readFile(conf("BookMark.txt")).find("1100000002"), std::string::npos);
}

// Adding a board to the main network: the refusals, then a board that goes
// to the end of the user's own category and into myboard.txt.
TEST_F(MainCommandsTest, BoardsAreAddedUnderTheUsersOwnCategory)
{
    // A board in a folder of the one added below is another board.
    startWithBoard("", sj("【既存】") + "\t0\r\n" + sj("既存板") + "\thttp://ex.2ch.net/old/\r\n" + sj("子板") +
                           "\thttp://ex.bbspink.com/new/sub/\r\n");
    std::vector<std::string> answers;
    // The command asks for the name first and the address second, and each call takes the next
    // answer from the front. With none left it returns false, as a cancelled dialog would, so one
    // question too many ends the command instead of waiting for a user.
    window->CommandHandlers->askText = [&](const std::string&, const std::string&, std::string& text) {
        if (answers.empty())
            return false;
        text = answers.front();
        answers.erase(answers.begin());
        return true;
    };
    struct Case {
        std::vector<std::string> answers;  // name, address (UTF-8)
        const char* message;
    };
    const Case refused[] = {
        {{"ニュース", ""}, "ニュース は既に使用されています。"},
        {{"新しい板", "  "}, "URLが無効です。"},
        {{"新しい板", "http://example.com/x/"}, "http://example.com/x/は2ちゃんねる内部の板ではありません。"},
        {{"新しい板", "http://ex.2ch.net/old/"}, "http://ex.2ch.net/old/は既に登録されています。\n既存板"},
        {{"新しい板", "https://EX.2ch.net:443/old/index.html"},
         "https://EX.2ch.net:443/old/index.htmlは既に登録されています。\n既存板"},
        // The server the board's requests go to decides, its name whole.
        {{"新しい板", "http://example.com/.2ch.net/x/"}, "http://example.com/.2ch.net/x/は2ちゃんねる内部の板ではありません。"},
        {{"新しい板", "http://ex.2ch.net.example/x/"}, "http://ex.2ch.net.example/x/は2ちゃんねる内部の板ではありません。"},
        {{"新しい板", "http://ex.2ch.net@example.com/x/"}, "http://ex.2ch.net@example.com/x/は2ちゃんねる内部の板ではありません。"},
        {{"新しい板", "http://2ch.net/x/"}, "http://2ch.net/x/は2ちゃんねる内部の板ではありません。"},
    };
    const std::string before = readFile(mainNetFile("board.txt"));
    for (const Case& c : refused) {
        // A case refused because of its name may leave its address unasked. Were that answer still
        // in the list, the next case would take it for its name and the pairs would be out of
        // step.
        answers.clear();
        for (const std::string& a : c.answers)
            answers.push_back(sj(a.c_str()));
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActBoardlistAdd"));
        ASSERT_EQ(ok.texts.size(), 1u) << c.message;
        EXPECT_EQ(ok.texts[0], c.message);
    }
    EXPECT_EQ(readFile(mainNetFile("board.txt")), before) << "nothing refused is written";
    EXPECT_FALSE(testsupport::fileExists(mainNetFile("myboard.txt")));

    // The name is tidied before it is stored: the spaces at both ends go, and the tab inside
    // becomes a space. In the list files a tab parts the name from the address, so one left in the
    // name would split the line in the wrong place.
    answers = {sj(" 新しい\t板 "), "http://ex.bbspink.com/new/"};
    BoxAnswerer none(QMessageBox::Ok);
    ASSERT_TRUE(commands().execute("ActBoardlistAdd"));
    EXPECT_TRUE(none.texts.empty()) << "a board in a folder of it is another board";
    const std::string entry = sj("新しい 板") + "\thttp://ex.bbspink.com/new/\r\n";
    EXPECT_EQ(readFile(mainNetFile("myboard.txt")), entry);
    const std::string boards = readFile(mainNetFile("board.txt"));
    // The new line and the heading of the next category are looked for as one string, so nothing
    // can stand between them. A board added further up in the user's category, or at the end of
    // the file, would not match.
    EXPECT_NE(boards.find(entry + sj("【既存】")), std::string::npos) << "the end of the user's category";
    bool inTree = false;
    // The iterator visits nested items as well as top-level ones, so the board is found under its
    // category without the test knowing how deep it lies.
    for (QTreeWidgetItemIterator it(window->PaneA->TreBoard); *it; ++it)
        inTree = inTree || TreeWidgetUi::sjisText(*it) == sj("新しい 板");
    EXPECT_TRUE(inTree);
}

// The command module: a board button from the board tree, a favourite let
// go without its log, and the scrambled posting log shown only to its
// password.
TEST_F(MainCommandsTest, ModuleCommandsForButtonsFavouritesAndThePostingLog)
{
    startWithBoard();
    BoardTreePane* a = window->PaneA;
    a->Pgc->setCurrentWidget(a->TabBoard);
    a->TreBoard->setCurrentItem(boardNode());
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(commands().executeSub("ActBoardlistAddBoardButton"));
    EXPECT_EQ(readFile(mainNetFile("mybutton.txt")), sj("【MyBoard】\tニュース速報\t1\r\n")) << "one line however often";

    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    TCh2Thread* thread = openThreadByCommand(page, "1100000001", 2);
    ASSERT_NE(thread, nullptr);
    const std::string log = thread->LogFilePath();
    ASSERT_TRUE(commands().execute("ActThreadSetBookmark"));
    closeAllTabs();
    a->Pgc->setCurrentWidget(a->TabBookmark);
    QTreeWidgetItem* root = a->TreBookmark->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1);
    a->TreBookmark->setCurrentItem(root->child(0));
    {
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().executeSub("ActBoardlistRelease"));
        // One question here, where ActBoardlistDelete asks two for the same kind of entry: the log
        // is not going to be deleted, so there is nothing further to ask.
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0], "「テスト用スレッド」をお気に入りから解除します。");
    }
    EXPECT_EQ(window->PnlStMain->text(), QStringLiteral("お気に入りから解除しました: テスト用スレッド"));
    EXPECT_EQ(root->childCount(), 0);
    EXPECT_EQ(window->PaneB->TabBookmark->rowCount(), 0);
    EXPECT_EQ(readFile(conf("BookMark.txt")).find("1100000001"), std::string::npos);
    EXPECT_TRUE(testsupport::fileExists(log)) << "the log stays";

    // The posting log kept scrambled.
    writeFile(site.file("plain.txt"), sj("書き込み一\r\n書き込み二\r\n"));
    // The scrambled log is made from a plain file kept outside the conf folder. A plain
    // kakikomi.txt found in conf at the end could then only have been written by the command.
    ASSERT_TRUE(ScrambleFile(site.file("plain.txt"), conf("kakikomiCrypt.txt"), "secret"));
    // Mode 1 is the one in which the command reads the scrambled file and asks for the password;
    // modes 0 and 2, in the next test, open the plain one.
    Cfg.Main.KakikomiSave = 1;
    Cfg.Main.KakikomiPass = "secret";
    // The lambda below holds this by reference, so the two tries, first the wrong password and
    // then the right one, need only a new value here and not a new lambda.
    std::string given;
    window->CommandHandlers->askText = [&](const std::string&, const std::string& prompt, std::string& text) {
        EXPECT_EQ(prompt, sj("パスワード"));
        text = given;
        return true;
    };
    given = "wrong";
    {
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().executeSub("ActFileKakikomi"));
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0], "パスワードが違います");
    }
    EXPECT_TRUE(FrmMessBox.isNull());
    given = "secret";
    ASSERT_TRUE(commands().executeSub("ActFileKakikomi"));
    ASSERT_FALSE(FrmMessBox.isNull());
    // The text arrives after the window has opened, so it is waited for. The pointer is tested
    // again in the condition because events run during the wait, and the window could close in one
    // of them.
    ASSERT_TRUE(pumpUntil([] { return FrmMessBox && !FrmMessBox->MemText->toPlainText().isEmpty(); }));
    EXPECT_EQ(FrmMessBox->MemText->toPlainText().toStdString(), "書き込み一\n書き込み二");
    EXPECT_FALSE(testsupport::fileExists(conf("kakikomi.txt"))) << "the plain text is never written";
    // FrmMessBox is global, so a window left open could outlast this test, and the next test
    // requires that there is none.
    FrmMessBox->close();
}

// Where the log is kept in plain text, the posting-log command opens that
// file: no password is asked and a scrambled copy lying beside it is not read.
TEST_F(MainCommandsTest, PlainPostingLogModesOpenThePlainFile)
{
    writeConfig();
    writeBoardList(25);
    start();
    writeFile(conf("kakikomi.txt"), sj("平文の書き込み\r\n"));
    writeFile(site.file("old.txt"), sj("古い写し\r\n"));
    ASSERT_TRUE(ScrambleFile(site.file("old.txt"), conf("kakikomiCrypt.txt"), "secret"));
    Cfg.Main.KakikomiPass = "secret";
    for (const int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        Cfg.Main.KakikomiSave = mode;
        std::vector<std::string> opened;
        int asked = 0;
        window->CommandHandlers->openFile = [&](const std::string& path) { opened.push_back(path); };
        // Hands over the right password on purpose: a command that did ask would then open the
        // scrambled copy, and the count, the list of opened files and the window check would each
        // have a chance to show it.
        window->CommandHandlers->askText = [&](const std::string&, const std::string&, std::string& text) {
            ++asked;
            text = "secret";
            return true;
        };
        ASSERT_TRUE(commands().executeSub("ActFileKakikomi"));
        // Lets work that was put off to the event loop run first, so a late question or window is
        // seen by the checks and does not slip past them.
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(opened, std::vector<std::string>{Cfg.ConfPath + "kakikomi.txt"});
        EXPECT_TRUE(FrmMessBox.isNull()) << "the scrambled copy is not shown";
    }
}

TEST_F(MainCommandsTest, ADatFileIsImportedIntoTheActiveBoardAfterTheQuestion)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    const std::string file = site.file("import/1200000000.dat");
    writeFile(file, sj(kOtherThread));
    window->CommandHandlers->chooseOpenFile = [&](const std::string&, const std::string&) { return file; };
    // The file's name, 1200000000, becomes the key of the thread, so the log is expected where
    // that thread of the active board would keep its own.
    const std::string log = root.file("log/" + DatUrlToLogPath(datUrl("1200000000")));
    {
        BoxAnswerer cancel(QMessageBox::Cancel);
        ASSERT_TRUE(commands().execute("ActFileInputDat"));
        ASSERT_EQ(cancel.texts.size(), 1u);
        EXPECT_EQ(cancel.texts[0], "「ニュース速報」へ指定のファイルを取り込みます。");
    }
    EXPECT_FALSE(testsupport::fileExists(log));
    {
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActFileInputDat"));
    }
    // The source text ends in a bare line feed and the stored log in CR LF, so the last byte is
    // cut off and the pair put in its place: "abc\n", four bytes, would become its first three and
    // "\r\n".
    EXPECT_EQ(readFile(log), sj(kOtherThread).substr(0, sj(kOtherThread).size() - 1) + "\r\n");
    EXPECT_NE(readFile(mainNetFile("GetResList.txt")).find(datUrl("1200000000")), std::string::npos);

    // Not on a fixed list.
    window->PaneB->activatePageQuietly(window->PaneB->TabBookmark);
    refreshStates();
    EXPECT_FALSE(commands().execute("ActFileInputDat"));
}

TEST_F(MainCommandsTest, TheActiveThreadIsExportedAsDatAndAsHtml)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    closeAllTabs();
    TCh2Thread* thread = openThreadByCommand(page, "1100000001", 2);
    ASSERT_NE(thread, nullptr);

    std::vector<std::string> offered;  // the folders the dialog started in
    std::string chosen;
    // Takes the place of the save dialog. It notes the folder and name offered and then returns
    // chosen as it stands at that moment, so each export below sets chosen first; an empty string
    // means cancelled.
    window->CommandHandlers->chooseSaveFile = [&](const std::string&, const std::string& folder,
                                                  const std::string& name, const std::string&) {
        offered.push_back(folder + name);
        return chosen;
    };
    chosen = site.file("out/first.dat");
    // The file exists already with other content, so the comparison after the export also shows
    // that it is replaced and not added to.
    testsupport::writeFile(chosen, "old");
    ASSERT_TRUE(commands().execute("ActFileOutputDat"));
    EXPECT_EQ(readFile(chosen), sj(kFirstPost) + sj(kSecondPost)) << "each line ends in one line feed";
    chosen = "";  // cancelled
    ASSERT_TRUE(commands().execute("ActFileOutputDat"));
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], Cfg.ExePath + "1100000001.dat") << "first the program folder";
    EXPECT_EQ(offered[1], site.file("out/1100000001.dat")) << "then the folder used last";

    chosen = site.file("out/thread.html");
    ASSERT_TRUE(commands().execute("ActFileSaveToHTML"));
    // The page is written after the command has returned. Waiting for text of the last post, and
    // not just for the file to exist, keeps a half-written page from passing.
    ASSERT_TRUE(pumpUntil([&] { return readFile(chosen).find(sj("二番目")) != std::string::npos; }))
        << "the display worker writes the page into the file";

    // A file that cannot be written is named as the file system names it,
    // in folders whose Shift_JIS names hold a backslash byte.
    ASSERT_TRUE(pumpUntil([&] { return !ThreadBusy(*thread); }));
    // In Shift_JIS both characters of the folder name end in the byte 5C, the backslash: 95 5C and
    // 83 5C. Code that took that byte for a separator would cut the path, and the message below
    // would not match.
    chosen = site.file("表ソ/taken.html");
    // A folder cannot be opened as a file for writing by any user, so the export fails even where
    // the tests run with full rights, which a write-protected file would not ensure.
    std::filesystem::create_directories(chosen);  // a folder where the file would go
    window->PnlStMain->setText(QString());
    ASSERT_TRUE(commands().execute("ActFileSaveToHTML"));
    const QString said = QStringLiteral("HTMLファイルを保存できませんでした: ");
    ASSERT_TRUE(pumpUntil([&] { return window->PnlStMain->text().startsWith(said); }))
        << window->PnlStMain->text().toStdString();
    EXPECT_EQ(window->PnlStMain->text(), said + QString::fromStdString(chosen));
}

TEST_F(MainCommandsTest, BoardListRefreshReportsAndRebuildsTheTree)
{
    writeFile(site.file("bbsmenu.html"), readFile(testsupport::fixturePath("bbs/bbsmenu.html")));
    startWithBoard();
    TCh2Net* net = Ch2Obj->FindNetByKind(0);
    const std::string good = server->url("/bbsmenu.html");
    const std::string before = net->BoardListURL;
    ASSERT_NE(openBoardByCommand(), nullptr);

    // A failing address: the tabs are closed all the same, the address and
    // the history stay as they were.
    std::string log;
    QStringList networks;
    // The runner is called in place of the dialog's modal loop and works the controls by hand. The
    // log and the list of networks are copied out because the dialog is not to be relied on once
    // the command has returned.
    setDialogRunner([&](QDialog& d) {
        auto& dlg = dynamic_cast<TDlgBoardlistRefresh&>(d);
        for (int i = 0; i < dlg.CmbBBS->count(); ++i) networks << dlg.CmbBBS->itemText(i);
        dlg.CmbURL->setEditText(QString::fromStdString(server->url("/missing.html")));
        dlg.ButExecuteClick();
        // Pressing the button returns only when the fetch has ended, well or badly, so the log is
        // complete and can be read at once.
        log = dlg.MemLog->toPlainText().toStdString();
        dlg.accept();
        return dlg.result();
    });
    ASSERT_TRUE(commands().execute("ActBoardlistRefresh"));
    EXPECT_EQ(networks, (QStringList{QString::fromUtf8("2ちゃんねる")})) << "no other-BBS or RSS network";
    EXPECT_EQ(window->PaneB->GetActiveBoard(), nullptr) << "board pages close before boards may move";
    EXPECT_EQ(window->PaneC->pageCount(), 0);
    EXPECT_NE(log.find("ダウンロード出来ませんでした。"), std::string::npos) << log;
    EXPECT_EQ(net->BoardListURL, before);
    EXPECT_EQ(net->BoardUrlLines.count(), 0);

    // A good one: the list, the tree and the history. (The fixture menu is
    // short: an empty list takes it.)
    net->BoardLines.clear();
    setDialogRunner([&](QDialog& d) {
        auto& dlg = dynamic_cast<TDlgBoardlistRefresh&>(d);
        dlg.CmbURL->setEditText(QString::fromStdString(good));
        dlg.ButExecuteClick();
        // The first press has just filled the list, and the short menu is taken only into an empty
        // one. Without clearing it again the second press would not be a second success, and the
        // history check would say little.
        net->BoardLines.clear();
        dlg.ButExecuteClick();  // the same address again: still once in the history
        log = dlg.MemLog->toPlainText().toStdString();
        dlg.accept();
        return dlg.result();
    });
    ASSERT_TRUE(commands().execute("ActBoardlistRefresh"));
    EXPECT_EQ(server->lastRequest().path, "/bbsmenu.html");
    EXPECT_NE(log.find("更新処理を全て完了しました。"), std::string::npos) << log;
    const std::string boards = readFile(mainNetFile("board.txt"));
    EXPECT_NE(boards.find(server->url("/news/")), std::string::npos);
    EXPECT_EQ(net->BoardListURL, good);
    ASSERT_EQ(net->BoardUrlLines.count(), 1);
    // The whole file is compared: the good address stands in it once after two fetches, and the
    // failing address of the first part is not there.
    EXPECT_EQ(readFile(mainNetFile("boardUrlList.txt")), good + "\r\n");
}

TEST_F(MainCommandsTest, BoardListRefreshPaintsWhileWaitingAndStops)
{
    writeFile(site.file("bbsmenu.html"), readFile(testsupport::fixturePath("bbs/bbsmenu.html")));
    startWithBoard();
    // The menu's start, then nothing past every wait of the tests, nor a
    // time-out before that: only the stop ends the fetch (an endless answer
    // would reach the size cap first on a fast machine). The stall is let go
    // at the end so the server can stop.
    server->stallBody("/bbsmenu.html", 64, testsupport::kBeyondLiveness);
    // TimeOut is in seconds and the bound in milliseconds, hence the division; a bound of 90000
    // would give 90. The stop button then comes well before the program's own time-out.
    Cfg.Main.TimeOut = testsupport::kBeyondLiveness / 1000;
    const std::string boardsBefore = readFile(mainNetFile("board.txt"));
    bool stopAsked = false;
    bool stoppedWhileStalled = false;
    QElapsedTimer waited;
    waited.start();
    // The press on the fetch button does not return until the fetch ends, so the stop has to come
    // from a timer. It can tick only if the dialog runs events while it waits, and that is what
    // the test sets out to show.
    QTimer ticker;
    TDlgBoardlistRefresh* shown = nullptr;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Nothing is done until the dialog exists and is fetching. The runner clears the pointer
        // as soon as the fetch has ended, so a late tick does not reach a dialog that is about to
        // go.
        if (!shown || !shown->running()) return;
        // The window lives while the page comes: once the server has begun
        // the menu and holds the rest, its stop button ends the fetch. What
        // does not come within the liveness bound (the stall, the end after
        // the stop) lets the menu go, so that the fetch ends and the checks
        // below tell what went wrong.
        if (!stopAsked) {
            const bool stalled = server->stalledAnswers() == 1;
            if (!stalled && waited.elapsed() < testsupport::kLiveness) return;
            stopAsked = true;
            stoppedWhileStalled = stalled;
            // Starts the second bound: from here the time counts how long the fetch takes to end
            // after the stop, apart from the time spent waiting for the stall.
            waited.restart();
            shown->ButClose->click();
        } else if (waited.elapsed() >= testsupport::kLiveness) {
            server->releaseStalls();
        }
    });
    ticker.start(20);
    std::string log;
    setDialogRunner([&](QDialog& d) {
        auto& dlg = dynamic_cast<TDlgBoardlistRefresh&>(d);
        shown = &dlg;
        dlg.CmbURL->setEditText(QString::fromStdString(server->url("/bbsmenu.html")));
        dlg.ButExecuteClick();
        log = dlg.MemLog->toPlainText().toStdString();
        shown = nullptr;
        dlg.accept();
        return dlg.result();
    });
    ASSERT_TRUE(commands().execute("ActBoardlistRefresh"));
    // When the stop works, the server is still holding its answer at this point, so it is released
    // here whatever the checks below find.
    server->releaseStalls();
    EXPECT_TRUE(stoppedWhileStalled) << "the menu never came to its stall while the window lived";
    EXPECT_NE(log.find("中止しました。"), std::string::npos) << log;
    // A stopped fetch leaves the stored board list as it was, though the beginning of a menu had
    // already been sent.
    EXPECT_EQ(readFile(mainNetFile("board.txt")), boardsBefore);
}

}  // namespace

// --- posting ---

namespace {

// Looks through the top-level windows of the application. An editor that is closed but not yet
// deleted is still among them, so only those that report themselves as showing are counted.
std::vector<TDlgEditor*> openEditors()
{
    std::vector<TDlgEditor*> out;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<TDlgEditor*>(top); e && e->isShowing())
            out.push_back(e);
    return out;
}

}  // namespace

TEST_F(MainCommandsTest, ReplyNewThreadAndDraftOpenTheComposeWindow)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    TCh2Thread* thread = openThreadByCommand(page, "1100000001", 2);
    ASSERT_NE(thread, nullptr);

    // Reply: one window per thread; asking again brings it forward.
    ASSERT_TRUE(commands().execute("ActThreadEdit"));
    ASSERT_EQ(openEditors().size(), 1u);
    TDlgEditor* reply = openEditors()[0];
    EXPECT_EQ(reply->thread(), thread);
    EXPECT_EQ(DlgEditor.data(), reply);
    // The thread points back at its editor through the base type. Converting to that type may
    // shift the address, so the cast puts both sides in the same form before they are compared.
    EXPECT_EQ(thread->Editor, static_cast<ThreadEditor*>(reply));
    ASSERT_TRUE(commands().execute("ActThreadEdit"));
    EXPECT_EQ(openEditors().size(), 1u);

    // Draft: written by the window, listed, and reopened by the list's edit item.
    reply->CmbName->setEditText(QStringLiteral("nm"));
    reply->MemEditer->setPlainText(QStringLiteral("draft body"));
    reply->ButStock->click();
    // A closed window deletes itself through a posted event that waits for the event loop.
    // Delivering it by hand makes the deletion happen now, which the check on thread->Editor
    // needs; reply must not be used afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(openEditors().empty());
    EXPECT_EQ(thread->Editor, nullptr);
    ASSERT_EQ(window->PaneB->activePage(), window->PaneB->TabStock) << "the drafts tab shows";
    ASSERT_EQ(window->PaneB->TabStock->rowCount(), 1);
    // A copy, because the row leaves the list when the draft is reopened. Its last cell is the
    // name of the draft's file, from which the full path is built below.
    const ThreadListRow row = window->PaneB->TabStock->row(0);
    ASSERT_EQ(row.cells.size(), 5u);
    EXPECT_EQ(row.cells[1], sj("テスト用スレッド"));
    EXPECT_EQ(row.cells[2], sj("ニュース速報"));
    const std::string draftFile = Cfg.StockPath + row.cells[4];
    ASSERT_TRUE(testsupport::fileExists(draftFile));

    window->PaneB->TabStock->selectRow(0);
    window->PaneB->ActStockListEdit->trigger();
    ASSERT_EQ(openEditors().size(), 1u);
    TDlgEditor* reopened = openEditors()[0];
    EXPECT_EQ(reopened->bodyText(), "draft body");
    EXPECT_EQ(reopened->nameText(), "nm");
    EXPECT_FALSE(reopened->ButSend->isEnabled());
    EXPECT_FALSE(testsupport::fileExists(draftFile)) << "the draft lives on in the window";
    EXPECT_EQ(window->PaneB->TabStock->rowCount(), 0);
    reopened->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // New thread: for the board of the active list, with a login or Thread.txt.
    window->PaneB->Pgc->setCurrentWidget(page);
    {
        BoxAnswerer boxes(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActThreadListMakeThread"));
        EXPECT_TRUE(openEditors().empty()) << "no login and no Thread.txt";
        ASSERT_EQ(boxes.texts.size(), 1u);
        // The message names the real file, in the data root.
        EXPECT_NE(boxes.texts[0].find(root.file("Thread.txt")), std::string::npos) << boxes.texts[0];
    }
    // An empty file is enough: that it is there counts, not what it holds. With it in place the
    // command that has just been refused opens the window.
    writeFile(root.file("Thread.txt"), "");
    ASSERT_TRUE(commands().execute("ActThreadListMakeThread"));
    ASSERT_EQ(openEditors().size(), 1u);
    TDlgEditor* fresh = openEditors()[0];
    EXPECT_TRUE(fresh->isNewThread());
    EXPECT_EQ(fresh->board(), window->PaneB->GetActiveBoard());
    fresh->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MainCommandsTest, NoReplyToAThreadOfAThousandPosts)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    TCh2Thread* thread = openThreadByCommand(page, "1100000001", 2);
    ASSERT_NE(thread, nullptr);
    // The count is set by hand, so the refusal goes by this number although only two posts are
    // loaded. It lies exactly on the limit: a rule that refused only above 1000 would open the
    // window here and fail the test.
    thread->PostCount = 1000;
    BoxAnswerer boxes(QMessageBox::Ok);
    ASSERT_TRUE(commands().execute("ActThreadEdit"));
    EXPECT_TRUE(openEditors().empty());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "レス数が1000に達しているため、書き込みは出来ません。");
}

TEST_F(MainCommandsTest, ReplyFromThePostMenuQuotesThePostInTheComposeWindow)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    TCh2Thread* thread = openThreadByCommand(page, "1100000001", 2);
    ASSERT_NE(thread, nullptr);

    // The popup call sets which post the menu is about, and both clicks then work on post 2. The
    // second click finds the window already open and adds to it, so there is one editor with the
    // reference in it twice.
    window->PaneC->MnuResPopup(2);
    window->PaneC->MnuResReplyClick();
    window->PaneC->MnuResReplyClick();
    ASSERT_EQ(openEditors().size(), 1u);
    TDlgEditor* reply = openEditors()[0];
    EXPECT_EQ(reply->thread(), thread);
    EXPECT_TRUE(reply->bodyText().ends_with(">2\r\n>2\r\n")) << reply->bodyText();
    // Splitting keeps empty pieces, so a line break at the end of the quotation would give a last
    // piece without the "> " mark and fail the loop. The quoted text therefore has to end without
    // one.
    const QStringList quoted = reply->MemReply->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(quoted.size(), 4);
    for (const QString& l : quoted)
        EXPECT_TRUE(l.startsWith(QStringLiteral("> "))) << l.toStdString();
    EXPECT_FALSE(reply->MemReply->isHidden());
    reply->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The files of outside editors outlive the exit: the one an editor that
// failed left for the reader (the status bar named it, whole), and the one
// an editor still at work uses; the rest of the temporary folder goes. The
// file named as kept outlives the exits of later runs too, until it is
// gone; then the next start forgets it.
TEST_F(MainCommandsTest, OutsideEditorFilesOutliveTheExit)
{
    using testsupport::kLiveness;
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(openThreadByCommand(page, "1100000001", 2), nullptr);
    // This editor writes a short text into the file it is given and then ends with status 1, so
    // there is both a failure to report and a content to recognise after the exit.
    const std::string failing = root.file("failing.sh");
    writeFile(failing, "#!/bin/sh\nprintf 'half\\r\\n' > \"$1\"\nexit 1\n");
    ::chmod(failing.c_str(), 0700);
    const std::string pidFile = root.file("editor.pid");
    const std::string working = root.file("working.sh");
    // The shell writes down its own process id and then exec puts sleep in its place under the
    // same id. Killing that id ends the whole editor and leaves no child process behind.
    writeFile(working, "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 600\n");
    ::chmod(working.c_str(), 0700);
    Cfg.Editer.Editer = failing;
    ASSERT_TRUE(commands().execute("ActThreadEdit"));
    ASSERT_EQ(openEditors().size(), 1u);
    TDlgEditor* reply = openEditors()[0];
    QAction* exec = reply->action("ActExecEditer");
    ASSERT_TRUE(exec->isEnabled());

    exec->trigger();
    const std::string failed = reply->outsideEditFile();
    ASSERT_TRUE(pumpUntil([&] { return window->PnlStMain->text().contains(QString::fromStdString(failed)); },
                          kLiveness))
        << window->PnlStMain->text().toStdString();
    // Triggering a disabled action does nothing, so the second editor below could not start if the
    // action were still off after the failure.
    ASSERT_TRUE(exec->isEnabled());
    // However narrow the pane, the pointer resting on it shows the whole
    // text; a text that fits shows none.
    QLabel* pane = window->PnlStMain;
    const auto pointedAt = [pane] {
        // A tip goes a moment after it is told to.
        QToolTip::hideText();
        EXPECT_TRUE(pumpUntil([] { return !QToolTip::isVisible(); }));
        // The help event is sent straight to the label, as Qt does when the pointer rests on a
        // widget, so the test needs neither a real pointer nor the usual delay.
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), pane->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(pane, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    window->resize(400, window->height());
    // Measured with the label's own font and not assumed from the 400 pixels, since the width of
    // the text depends on the font and on the length of the temporary path.
    ASSERT_TRUE(pumpUntil([&] {
        return pane->fontMetrics().horizontalAdvance(pane->text()) > pane->contentsRect().width();
    })) << "the text is cut";
    // The path whole, on one line of the tip.
    EXPECT_TRUE(pointedAt().contains(QString::fromStdString(failed))) << pointedAt().toStdString();
    const QString said = pane->text();
    pane->setText(QStringLiteral("short"));
    EXPECT_EQ(pointedAt(), QString());
    // A server's words in the text are shown as they are, never as markup.
    pane->setText(said + QStringLiteral(" <b>bold</b>"));
    EXPECT_TRUE(pointedAt().contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;"))) << pointedAt().toStdString();
    pane->setText(said);
    Cfg.Editer.Editer = working;
    exec->trigger();
    const std::string busy = reply->outsideEditFile();
    EXPECT_NE(busy, failed);
    // echo writes the line feed last, so its presence means the whole number is in the file.
    // Reading earlier could give an empty text or only the first digits.
    ASSERT_TRUE(pumpUntil([&] { return readFile(pidFile).ends_with("\n"); }, kLiveness));
    // Ended by its id however the test ends.
    struct Ender {
        pid_t pid;
        // A failed ASSERT leaves the test by returning, which still runs this destructor. Without
        // it the sleep could go on for ten minutes after the test.
        ~Ender() { ::kill(pid, SIGKILL); }
    } ender{static_cast<pid_t>(std::stol(readFile(pidFile)))};
    const std::string other = Cfg.TempPath + "Find.txt";
    writeFile(other, "x");

    reply->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    closeWindow();
    EXPECT_EQ(readFile(failed), "half\r\n") << "the file the status bar named";
    EXPECT_TRUE(testsupport::fileExists(busy)) << "the editor still at work keeps its file";
    EXPECT_FALSE(testsupport::fileExists(other)) << "the rest goes";

    // Later runs: the file named as kept stays, whatever else goes.
    ::kill(ender.pid, SIGKILL);
    // Two runs, because the first shows only that the list was read once. The second shows that
    // the first run carried the entry over and did not drop it at its own exit.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // A later run is a new process: it holds nothing kept in memory.
        openKeptTempFiles("", "");
        restart();
        // Written again in each run, since the exit before removed it. That it is gone afterwards
        // proves the clearing took place, so the kept file was spared and not merely never looked
        // at.
        writeFile(other, "x");
        closeWindow();
        EXPECT_EQ(readFile(failed), "half\r\n") << "still the file the status bar named";
        EXPECT_FALSE(testsupport::fileExists(other));
    }
    // Once the reader has removed it, the list forgets it at the next start.
    const std::string name = std::filesystem::path(failed).filename().string();
    // The list holds the bare file name, one to a line ended by CR LF. Finding it here first gives
    // the check at the end its meaning: the name was there and has gone.
    EXPECT_NE(readFile(conf("KeptTempFiles.txt")).find(name + "\r\n"), std::string::npos);
    std::filesystem::remove(failed);
    openKeptTempFiles("", "");
    restart();
    EXPECT_EQ(readFile(conf("KeptTempFiles.txt")).find(name), std::string::npos);
}

TEST_F(MainCommandsTest, HidingCommandsOpenTheManagerInTheirMode)
{
    startWithBoard();
    ThreadListPage* page = openBoardByCommand();
    ASSERT_NE(page, nullptr);
    TCh2Thread* thread = openThreadByCommand(page, "1100000001", 2);
    ASSERT_NE(thread, nullptr);
    std::vector<int> modes;
    // Stands in for the manager window: it notes the mode and answers Rejected, as if the user had
    // cancelled, so the hide line is still there for the commands that follow.
    setZavelDialogRunner([&](TDlgZavel& dlg) {
        modes.push_back(dlg.mode());
        return int(QDialog::Rejected);
    });
    // Un-hiding needs hide lines: without the thread's .idx it says so.
    QFile::remove(sjisToQString(thread->IndexFilePath()));
    {
        BoxAnswerer boxes(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActThreadReZavel"));
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], "あぼ～んされたレスはありません。");
    }
    // Puts a hide line for post 1 into the index file that was removed above, so the same
    // un-hiding command that has just refused now has something to work on.
    ASSERT_TRUE(SetHideLine(thread->IndexFilePath(), "1", ZavelNormal, true));
    for (const char* name : {"ActThreadReZavel", "ActThreadZavelAuto", "ActThreadZavelQuery", "ActThreadZavelConfig"})
        EXPECT_TRUE(commands().execute(name)) << name;
    // The runner holds modes by reference and is set outside this test's scope, so it is taken off
    // before the vector goes.
    setZavelDialogRunner({});
    // Four modes for five commands: the first un-hiding, with no hide line to undo, ended at its
    // message and never opened the manager. The rest stand in the order of the loop.
    EXPECT_EQ(modes, (std::vector<int>{ZavelModeReZavel, ZavelModeAuto, ZavelModeQuery, ZavelModeSettings}));
}
