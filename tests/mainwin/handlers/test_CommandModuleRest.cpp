// The drafts list's commands and the board-address change of the board
// tree's menu, against the local test server.
#include "MainWindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <filesystem>

#include "mainwin/commands/Commands.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/ThreadListPage.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "posting/TDlgEditor.h"
#include "server/TestBbsServer.h"
#include "shared/text/UrlHelpers.h"

using namespace mainwintest;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// One line of a thread log: fields split by "<>", with the thread's title as the fifth. The
// literal is UTF-8, so it goes through sj() wherever it is written to a file or compared with one.
const char* const kFirstPost = "名無し<><>2005/01/01(土) 12:00:00 ID:aaaa<> 一番目 <>テスト用スレッド\n";

// Each test runs the main window against a server that serves the temporary folder site. server is
// declared after site, so it is destroyed before the folder it reads from. startWithBoard() has to
// run first: board() and readUrl() build their addresses from the running server and dereference
// it without a check.
class ModuleRestTest : public MainWindowFixture {
protected:
    testsupport::TempDir site;
    std::unique_ptr<TestBbsServer> server;

    // Builds the world in a fixed order: the site's files, the server, the board list, the
    // settings, then the window. The folder news has two threads with their logs; news2 has a
    // thread list only, enough to be accepted as a board's new address.
    void startWithBoard()
    {
        writeFile(site.file("news/subject.txt"),
                  sj("1100000001.dat<>テスト用スレッド (1)\n1100000002.dat<>テスト用スレッド (1)\n"));
        writeFile(site.file("news/dat/1100000001.dat"), sj(kFirstPost));
        writeFile(site.file("news/dat/1100000002.dat"), sj(kFirstPost));
        writeFile(site.file("news2/subject.txt"), sj("1100000001.dat<>テスト用スレッド (1)\n"));
        server = std::make_unique<TestBbsServer>(site.path());
        ASSERT_TRUE(server->start());
        // The list can be written only now, because the board's address contains the server's base
        // address. The 19 filler boards point at port 9 of the local machine, not at the test
        // server, so they add no requests to its count.
        std::string boards = sj("【MyBoard】") + "\t0\r\n" + sj("ニュース速報") + "\t" + board() + "\r\n";
        for (int i = 0; i < 19; ++i)
            boards += "other" + std::to_string(i) + "\thttp://127.0.0.1:9/o" + std::to_string(i) + "/\r\n";
        writeFile(mainNetFile("board.txt"), boards);
        writeConfig("", "[Frm_C]\r\nLastTabInfo=0\r\nNewTabOpen=0\r\n");
        start();
    }
    // Compose windows are top-level widgets of their own, so they are closed here before the
    // fixture takes the main window down. Posted deletions are then carried out at once instead of
    // waiting for an event loop. The server stops last, and only if the test got far enough to
    // make one.
    void TearDown() override
    {
        // topLevelWidgets() returns a list by value, so closing an editor does not disturb the
        // loop.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TDlgEditor*>(top))
                e->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainWindowFixture::TearDown();
        if (server)
            server->stop();
    }
    std::string board() const { return server->baseUrl() + "/news/"; }
    std::string readUrl(const std::string& key = "1100000001") const
    {
        return server->baseUrl() + "/test/read.cgi/news/" + key + "/";
    }
    MainCommands& handlers() { return *window->CommandHandlers; }
    ThreadListPage* drafts() { return window->PaneB->TabStock; }

    // A draft file of the compose window's layout.
    std::string writeDraft(const std::string& name, const std::string& url, const std::string& body)
    {
        // The name is appended directly, so Cfg.StockPath has to end with its separator.
        const std::string path = Cfg.StockPath + name;
        // Nine header lines come first and the body starts on the tenth. The eighth line stays
        // 1100000001 whatever url says: a draft for thread 1100000002 still has to open that
        // thread, which shows that the address on the first line decides.
        writeFile(path, url + "\r\n" + sj("ニュース速報") + "\r\n" + sj("テスト用スレッド") +
                            "\r\nnm\r\nsage\r\nnews\r\nlog\r\n1100000001\r\ncgi\r\n" + body + "\r\n");
        return path;
    }
    // Counts only the editors that are showing, so one that is closed but not yet destroyed does
    // not add to the number.
    int editors() const
    {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TDlgEditor*>(top); e && e->isShowing())
                ++n;
        return n;
    }
    // Gives the first tree item with the board's name, or null if there is none. The name is
    // compared in the Shift_JIS form that sjisText() returns, hence the sj() around the literal.
    QTreeWidgetItem* boardNode()
    {
        for (QTreeWidgetItemIterator it(window->PaneA->TreBoard); *it; ++it)
            if (TreeWidgetUi::sjisText(*it) == sj("ニュース速報"))
                return *it;
        return nullptr;
    }
};

}  // namespace

// Writes a draft, loads the list and triggers the command on its row. Opening must turn the draft
// into one compose window and bring up its thread; deleting must remove file and row without a
// question.
TEST_F(ModuleRestTest, DraftsOpenTheirThreadAndComposeWindowOrGoUnasked)
{
    startWithBoard();
    struct Case {
        const char* what;
        // A pointer to a data member, so one loop can trigger different actions of the same pane.
        QAction* TFrmB::*command;
        const char* key;
        int tabsAdded;
    };
    const Case cases[] = {
        {"open", &TFrmB::ActStockListOpen, "1100000001", 0},
        {"open in a new tab", &TFrmB::ActStockListOpenEX, "1100000002", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeDraft("20240101120000.txt", readUrl(c.key), "a\r\nb");
        // The draft was written after the window started, so the list is read by hand. Both cases
        // use the same file name; the single row expected next also shows that the earlier case
        // left no draft behind.
        handlers().LoadDraftList();
        ASSERT_EQ(drafts()->rowCount(), 1);
        EXPECT_EQ(drafts()->row(0).cells[3], " a b") << "the body's lines, each after a blank";
        drafts()->selectRow(0);
        const int tabs = window->PaneC->pageCount();
        (window->PaneB->*c.command)->trigger();
        EXPECT_EQ(editors(), 1);
        EXPECT_FALSE(fileExists(path)) << "the draft lives on in the compose window";
        EXPECT_EQ(drafts()->rowCount(), 0);
        // The compose window and the removed file are checked right after the trigger, but the
        // thread is waited for, with null allowed until one is active. In the second case the
        // awaited address ends in /news/dat/1100000002.dat.
        ASSERT_TRUE(pumpUntil([&] {
            TCh2Thread* t = window->PaneC->GetActiveThread();
            return t && t->DatUrl == server->baseUrl() + "/news/dat/" + c.key + ".dat";
        }));
        EXPECT_EQ(window->PaneC->pageCount(), tabs + c.tabsAdded);
        // Closes this round's editor, so that the next round's count of 1 can only be its own.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TDlgEditor*>(top))
                e->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Delete: no question, the file and the row go.
    const std::string path = writeDraft("20240101120001.txt", readUrl(), "x");
    handlers().LoadDraftList();
    drafts()->selectRow(0);
    {
        // Answers a box if one appears, so a question would show up in texts instead of blocking
        // the test.
        BoxAnswerer boxes(QMessageBox::Ok);
        window->PaneB->ActStockListDelete->trigger();
        EXPECT_TRUE(boxes.texts.empty());
    }
    EXPECT_FALSE(fileExists(path));
    EXPECT_EQ(drafts()->rowCount(), 0);
}

TEST_F(ModuleRestTest, AMissingDraftIsReportedAndItsRowStays)
{
    startWithBoard();
    const std::string path = writeDraft("20240101120002.txt", readUrl(), "x");
    handlers().LoadDraftList();
    drafts()->selectRow(0);
    // The file goes after the list was loaded, which leaves a row that points at nothing.
    std::filesystem::remove(path);
    {
        BoxAnswerer boxes(QMessageBox::Ok);
        window->PaneB->ActStockListOpen->trigger();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0].rfind("ファイルが見つかりません。\n", 0), 0u) << boxes.texts[0];
        window->PaneB->ActStockListDelete->trigger();
        EXPECT_EQ(boxes.texts.size(), 1u) << "deleting what is gone says nothing";
    }
    EXPECT_EQ(drafts()->rowCount(), 1);
    EXPECT_EQ(editors(), 0);

    // A draft whose first line names no thread is not edited and stays; the
    // list is read again as its page comes forward.
    writeDraft("20240101120003.txt", "http://127.0.0.1:9/", "y");
    // Going to the first page before the drafts page makes the second call a real page change;
    // selecting the page that is already current would emit no signal. The one row is then
    // 20240101120003.txt, and the row of the missing file is gone.
    window->PaneB->Pgc->setCurrentIndex(0);
    window->PaneB->Pgc->setCurrentWidget(drafts());
    ASSERT_EQ(drafts()->rowCount(), 1);
    EXPECT_EQ(drafts()->row(0).cells[4], "20240101120003.txt");
    drafts()->selectRow(0);
    window->PaneB->ActStockListEdit->trigger();
    EXPECT_EQ(editors(), 0);
    EXPECT_TRUE(fileExists(Cfg.StockPath + "20240101120003.txt"));

    // The menu offers the commands only for a selected draft.
    drafts()->view()->clearSelection();
    // Clearing the selection leaves the view's current index in place, so that is reset as well to
    // leave no draft chosen.
    drafts()->view()->setCurrentIndex(QModelIndex());
    // Emitting the signal by hand updates the actions as opening the menu would, without a popup
    // that waits for input.
    emit window->PaneB->PmuStockList->aboutToShow();
    EXPECT_FALSE(window->PaneB->ActStockListOpen->isEnabled());
    drafts()->selectRow(0);
    emit window->PaneB->PmuStockList->aboutToShow();
    EXPECT_TRUE(window->PaneB->ActStockListDelete->isEnabled());
}

// The new address is entered through a replaced question. After that the thread list of the new
// address must have been requested, the board list rewritten, the change recorded and the log
// moved.
TEST_F(ModuleRestTest, ABoardTakesANewAddressWithItsListsAndLogs)
{
    startWithBoard();
    const std::string oldFolder = UrlToLogFolder(board());
    const std::string newUrl = server->baseUrl() + "/news2/";
    const std::string newFolder = UrlToLogFolder(newUrl);
    // An empty folder name would make the paths below point straight into the log root.
    ASSERT_FALSE(oldFolder.empty());
    writeFile(Cfg.LogPath + oldFolder + "1100000001.dat", sj(kFirstPost));
    writeFile(conf("BookMark.txt"), "");
    std::string asked;
    // text works both ways: it arrives holding the board's present address and leaves holding the
    // answer. Returning true stands for OK.
    handlers().askText = [&](const std::string&, const std::string& prompt, std::string& text) {
        asked = prompt + "|" + text;
        text = newUrl;
        return true;
    };
    window->PaneA->TreBoard->setCurrentItem(boardNode());
    BoxAnswerer boxes(QMessageBox::Ok);
    ASSERT_TRUE(window->Commands->executeSub("ActBoardListUrlChange"));
    EXPECT_EQ(asked, sj("[ニュース速報]のURLを修正して下さい。") + "|" + board());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "板移動の設定を変更し、ログを移動しました。");
    EXPECT_EQ(server->lastRequest().path, "/news2/subject.txt");
    const std::string list = readFile(mainNetFile("board.txt"));
    EXPECT_NE(list.find(sj("ニュース速報") + "\t" + newUrl), std::string::npos) << list;
    // The old address ends in "/news/" and the new one in "/news2/", so the closing slash keeps
    // the old one from matching inside the new one.
    EXPECT_EQ(list.find(board()), std::string::npos);
    EXPECT_EQ(readFile(mainNetFile("boardchange.txt")), sj("ニュース速報") + "\t" + newUrl + "\r\n");
    // Present in the new folder and absent from the old one: the log was moved, not copied.
    EXPECT_TRUE(fileExists(Cfg.LogPath + newFolder + "1100000001.dat"));
    EXPECT_FALSE(fileExists(Cfg.LogPath + oldFolder + "1100000001.dat"));
}

TEST_F(ModuleRestTest, ABoardWhoseFolderIsALinkKeepsItsAddressAndTheBoxSaysWhy)
{
    startWithBoard();
    const std::string oldFolder = UrlToLogFolder(board());
    const std::string newUrl = server->baseUrl() + "/news2/";
    // The board's folder is a link to a folder elsewhere.
    const std::string elsewhere = root.file("elsewhere/");
    writeFile(elsewhere + "1100000001.dat", sj(kFirstPost));
    // The folder name ends in a slash. It is cut off so that the path names the link itself, and
    // only the parent folder is created, since a link cannot be made where a folder already
    // stands.
    const std::string link = Cfg.LogPath + oldFolder.substr(0, oldFolder.size() - 1);
    ensureFolder(link.substr(0, link.rfind('/')));
    std::filesystem::create_directory_symlink(elsewhere, link);
    const std::string listBefore = readFile(mainNetFile("board.txt"));
    handlers().askText = [&](const std::string&, const std::string&, std::string& text) {
        text = newUrl;
        return true;
    };
    window->PaneA->TreBoard->setCurrentItem(boardNode());
    BoxAnswerer boxes(QMessageBox::Ok);
    ASSERT_TRUE(window->Commands->executeSub("ActBoardListUrlChange"));
    ASSERT_EQ(boxes.texts.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the beginning of the text;
    // the reason follows on the next line.
    EXPECT_EQ(boxes.texts[0].rfind("ログを移動できなかったため、板のURLは変更しませんでした。\n", 0), 0u) << boxes.texts[0];
    EXPECT_NE(boxes.texts[0].find("シンボリックリンク"), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(readFile(mainNetFile("board.txt")), listBefore);
    EXPECT_FALSE(fileExists(mainNetFile("boardchange.txt")));
    // The refusal has to leave both sides alone: the link is still a link, the file behind it is
    // unchanged and nothing has arrived under the new address.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(elsewhere + "1100000001.dat"), sj(kFirstPost));
    EXPECT_FALSE(fileExists(Cfg.LogPath + UrlToLogFolder(newUrl) + "1100000001.dat"));
}

// The new address's list is asked for and judged as every list is before
// anything moves: an address whose answer is no list (nothing there, a
// page, a notice, an empty body, a redirect, an error status, a body that
// does not unpack, nobody answering) changes nothing, and the box says why.
TEST_F(ModuleRestTest, AnAddressThatIsNoBoardChangesNothing)
{
    startWithBoard();
    const std::string oldFolder = UrlToLogFolder(board());
    writeFile(Cfg.LogPath + oldFolder + "1100000001.dat", sj(kFirstPost));
    const std::string listBefore = readFile(mainNetFile("board.txt"));
    const std::string page =
        sj("<!DOCTYPE html>\n<html><head><title>メンテナンス中</title></head><body>x</body></html>\n");
    // Builds a prepared answer: the extra headers come first, then the content type is appended.
    auto canned = [](int status, const std::string& type, const std::string& body,
                     std::vector<std::pair<std::string, std::string>> headers = {}) {
        CannedAnswer a;
        a.status = status;
        a.headers = std::move(headers);
        a.headers.emplace_back("Content-Type", type);
        a.body = body;
        return a;
    };
    // A status of 0 means no prepared answer, so the server replies from the site folder, or with
    // 404 where nothing is there. asksServer also selects the form of the message: with a reason
    // after it, or the bare sentence for an address refused before any request.
    struct Case {
        const char* what;
        std::string entered;
        CannedAnswer answer;  // of entered + "subject.txt", when status is not 0
        bool asksServer;
        const char* why;  // the box's second line begins so (UTF-8); nullptr: no box
    };
    const std::string news3 = server->baseUrl() + "/news3/";
    // The site has no news3 folder, so what that address returns comes from the prepared answer
    // alone. Where nobody answers, why is empty: every text starts with an empty string, so the
    // reason's wording is left open there.
    const Case cases[] = {
        {"no slash", server->baseUrl() + "/news2", {0, {}, {}}, true, "HTTP 404"},  // ".../news2subject.txt"
        {"no such board", server->baseUrl() + "/gone/", {0, {}, {}}, true, "HTTP 404"},
        {"a page", news3, canned(200, "text/html", page), true,
         "スレッド一覧ではないページが返りました 「メンテナンス中」"},
        {"a notice", news3, canned(200, "text/plain", sj("ただいまメンテナンス中です\n")), true,
         "スレッド一覧として読めませんでした 「ただいまメンテナンス中です」"},
        {"an empty body", news3, canned(200, "text/plain", ""), true, "空の応答が返りました"},
        {"a redirect to a board's list", news3,
         canned(302, "text/html", "", {{"Location", server->baseUrl() + "/news2/subject.txt"}}), true,
         "スレッド一覧の代わりに別のページへ転送されました"},
        {"busy", news3, canned(503, "text/html", page), true, "HTTP 503"},
        {"a body that does not unpack", news3,
         canned(200, "text/plain", "not gzip at all", {{"Content-Encoding", "gzip"}}), true,
         "圧縮を解けませんでした"},
        {"nobody answers", "http://127.0.0.1:9/news/", {0, {}, {}}, true, ""},
        {"no folder of its own", server->baseUrl() + "/a/../../x/", {0, {}, {}}, false, ""},
        {"no web address", "javascript:alert(1)//", {0, {}, {}}, false, ""},
        {"the same address: asked, nothing changes", board(), {0, {}, {}}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        handlers().askText = [&](const std::string&, const std::string&, std::string& text) {
            text = c.entered;
            return true;
        };
        if (c.answer.status != 0) server->setCanned("/news3/subject.txt", c.answer);
        // The count starts again in each round, so a count of 0 speaks for this case only.
        server->clearRequests();
        window->PaneA->TreBoard->setCurrentItem(boardNode());
        BoxAnswerer boxes(QMessageBox::Ok);
        ASSERT_TRUE(window->Commands->executeSub("ActBoardListUrlChange"));
        // Removed at once, so that no later case meets this round's answer.
        server->clearCanned("/news3/subject.txt");
        if (c.why) {
            ASSERT_EQ(boxes.texts.size(), 1u);
            const std::string said = boxes.texts[0];
            const std::string wrong = c.entered + " は正しくないようです。";
            if (c.asksServer) {
                // For "/gone/" the text must begin with the entered address and the fixed
                // sentence, then a line break and "HTTP 404".
                EXPECT_TRUE(said.starts_with(wrong + "\n" + c.why)) << said;
                // The list asked for is named, there and on the status bar.
                const std::string list = c.entered + "subject.txt";
                EXPECT_NE(said.find(list), std::string::npos) << said;
                EXPECT_NE(window->PnlStMain->text().toStdString().find(list), std::string::npos)
                    << window->PnlStMain->text().toStdString();
            } else {
                EXPECT_EQ(said, wrong);
            }
        } else {
            EXPECT_TRUE(boxes.texts.empty());
        }
        if (!c.asksServer) {
            EXPECT_EQ(server->requestCount(), 0u);
        }
        // Checked in every round, also when the same address was entered: the board list is byte
        // for byte the same, no change is recorded and the log is still in its folder.
        EXPECT_EQ(readFile(mainNetFile("board.txt")), listBefore);
        EXPECT_FALSE(fileExists(mainNetFile("boardchange.txt")));
        EXPECT_TRUE(fileExists(Cfg.LogPath + oldFolder + "1100000001.dat"));
    }
    // Cancelled: nothing is asked of the server.
    handlers().askText = [](const std::string&, const std::string&, std::string&) { return false; };
    // The last case of the loop did ask the server, so its request has to be cleared before the
    // count can show that cancelling sends none.
    server->clearRequests();
    ASSERT_TRUE(window->Commands->executeSub("ActBoardListUrlChange"));
    EXPECT_EQ(server->requestCount(), 0u);
}
