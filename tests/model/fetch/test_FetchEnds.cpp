// Every way a fetch of a thread, a thread list or the board menu can end
// without what it asked for, against the local test server: the status bar
// says why in Japanese, which thread, board or menu, and its address (the
// library's English after them), and what the program held before stays as
// it was.
#include "FakeViews.h"
#include "ModelFixture.h"

#include <functional>

#include "model/fetch/DownloadOwner.h"
#include "model/fetch/TThBoard.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ThreadDisplay.h"
#include "server/TestBbsServer.h"

using namespace modeltest;
using testsupport::fileExists;
using testsupport::linesOf;
using testsupport::readFile;
using testsupport::spinUntil;
using testsupport::TempDir;

namespace {

using testsupport::kBeyondLiveness;
using testsupport::kLiveness;

// A post long enough that none completes while a trickle is timed out.
std::string longPost(int n)
{
    return "name" + std::to_string(n) + "<>sage<>2005/01/01 12:00:00 ID:abcd<>" + std::string(3000, 'a') +
           "<>" + (n == 1 ? "title" : "") + "\n";
}

struct Ending {
    const char* name;
    // What is said: why in Japanese, then what failed and its address, and
    // the English detail last (the transfer library's own words when open).
    std::string text;
    std::string detail;
    bool open = false;
    // Sets the server up to end the fetch of path this way.
    std::function<void(TestBbsServer&, const std::string& path, const std::string& body)> arrange;
    bool stop = false;     // the user stops the fetch once the server has its request
    bool refused = false;  // the address is a port where nothing listens
};

std::vector<Ending> endings(bool statusRows)
{
    std::vector<Ending> rows = {
        {"silence after the first byte", sj("サーバーの応答が時間切れになりました"), "(Read Timeout)", false,
         [](TestBbsServer& s, const std::string& path, const std::string&) { s.stallBody(path, 1, kBeyondLiveness); }},
        {"a trickle under a kilobyte a second", sj("サーバーの応答が時間切れになりました"), "(Read Timeout)", false,
         [](TestBbsServer& s, const std::string& path, const std::string&) { s.trickleBody(path, 10, 250); }},
        {"stopped by the user", sj("中止しました"), "(Cancelled)", false,
         [](TestBbsServer& s, const std::string& path, const std::string&) { s.stallBody(path, 1, kBeyondLiveness); },
         true},
        // Said to be packed, so that no line of it is looked at.
        {"an answer past the size cap", sj("応答が大きすぎるため受け取りを止めました"), "(Body too large)", false,
         [](TestBbsServer& s, const std::string& path, const std::string&) {
             s.setCanned(path, {200, {{"Content-Encoding", "gzip"}}, "x"});
             s.endlessBody(path, "0123456789abcdef");
         }},
        {"a refused connection", sj("サーバーに接続できません"), "", true,
         [](TestBbsServer&, const std::string&, const std::string&) {}, false, true},
        {"a connection closed in the middle of the body", sj("通信が途中で切れました"), "", true,
         [](TestBbsServer& s, const std::string& path, const std::string&) { s.cutBody(path, 1); }},
        {"a packed body cut short", sj("圧縮を解けませんでした"), "(Error:gzip)", false,
         [](TestBbsServer& s, const std::string& path, const std::string& body) {
             const std::string packed = gzipBytes(body);
             s.setCanned(path, {200, {{"Content-Encoding", "gzip"}}, packed.substr(0, packed.size() / 2)});
         }},
        // The first member whole, the second cut inside its header's name.
        {"a packed body of two members cut in the second's header", sj("圧縮を解けませんでした"), "(Error:gzip)",
         false,
         [](TestBbsServer& s, const std::string& path, const std::string& body) {
             const std::string cutHeader("\x1F\x8B\x08\x08\0\0\0\0\0\x03na", 12);
             s.setCanned(path, {200, {{"Content-Encoding", "gzip"}}, gzipBytes(body) + cutHeader});
         }},
        {"500", sj("HTTP 500 サーバー内部のエラー"), "(Internal Server Error)", false,
         [](TestBbsServer& s, const std::string& path, const std::string&) {
             s.setCanned(path, {500, {}, "<html>error</html>"});
         }},
    };
    // A thread answered 404 or 410 has left the server: the past logs are
    // asked, and the thread may have fallen (told as such elsewhere).
    if (statusRows) {
        rows.push_back({"404", sj("HTTP 404 見つかりません"), "(Not Found)", false,
                        [](TestBbsServer& s, const std::string& path, const std::string&) {
                            s.setCanned(path, {404, {}, "<html>not here</html>"});
                        }});
        rows.push_back({"410", sj("HTTP 410 もうありません"), "(Gone)", false,
                        [](TestBbsServer& s, const std::string& path, const std::string&) {
                            s.setCanned(path, {410, {}, "<html>gone</html>"});
                        }});
    }
    return rows;
}

struct PaneHost : ModelUiHost {
    std::vector<std::unique_ptr<FakeBoardPage>> pages;
    std::vector<std::string> refreshLog;
    int boardPageCount() override { return static_cast<int>(pages.size()); }
    BoardListPage* boardPage(int i) override { return pages.at(static_cast<size_t>(i)).get(); }
    BoardListPage* addBoardPage() override
    {
        pages.push_back(std::make_unique<FakeBoardPage>(0, true));
        return pages.back().get();
    }
    void addRefreshLog(const std::string& text) override { refreshLog.push_back(text); }
};

class FetchEndTest : public ModelFixture {
protected:
    TempDir site;
    RecordingStatusBar statusBar;
    PaneHost host;
    std::string closedBase;  // http://127.0.0.1:PORT where nothing listens
    std::string dat, subject, menu;

    void SetUp() override
    {
        ModelFixture::SetUp();
        for (int n = 1; n <= 5; ++n)
            dat += longPost(n);
        for (int n = 1; n <= 60; ++n)
            subject += "11000000" + std::to_string(10 + n) + ".dat<>A thread of the list number " +
                       std::to_string(n) + " (" + std::to_string(n) + ")\n";
        menu = "<HTML><BODY><B>Cat</B><BR>\n";
        for (int n = 1; n <= 60; ++n)
            menu += "<A HREF={{BASE}}/board" + std::to_string(n) + "/>Board number " + std::to_string(n) + "</A><br>\n";
        menu += "</BODY></HTML>\n";
        writeAt(site.path() + "news/dat/1100000001.dat", dat);
        writeAt(site.path() + "news/dat/1100000002.dat", dat);
        writeAt(site.path() + "news/subject.txt", subject);
        writeAt(site.path() + "bbsmenu.html", menu);
        startServer(site.path());
        {
            TestBbsServer gone(site.path());
            ASSERT_TRUE(gone.start());
            closedBase = gone.baseUrl();
            gone.stop();
        }
        setStatusBarSink(&statusBar);
        setModelUiHost(&host);
        makeModel();
    }

    std::string baseFor(const Ending& e) const { return e.refused ? closedBase : server->baseUrl(); }

    // Sets the server up for row e on path. A row that ends by the clock
    // has a small time-out, so that it ends in seconds; every other row one
    // that no wait of the test outlasts, so that its own end comes first.
    void arrange(const Ending& e, const std::string& path, const std::string& body)
    {
        Cfg.Main.TimeOut = e.detail == "(Read Timeout)" ? 1 : testsupport::kTimeOutBeyondLivenessSecs;
        e.arrange(*server, path, body);
    }

    // Undoes what a row set up on path.
    void restore(const std::string& path)
    {
        server->releaseStalls();
        server->wholeBody(path);
        server->clearCanned(path);
    }

    // The status pane says why in Japanese and what failed (name) with its
    // address first, where a narrow pane still shows them, and the English
    // detail after.
    void expectSaid(const Ending& e, const std::string& name, const std::string& url)
    {
        const std::string& text = statusBar.panes[0];
        const std::string head = e.text + sj(": 「") + name + sj("」 ") + url;
        ASSERT_EQ(text.rfind(head, 0), 0u) << text;
        const std::string tail = text.substr(head.size());
        if (e.open)
            EXPECT_TRUE(tail.starts_with(" (") && tail.ends_with(")") && tail.size() > 3) << text;
        else
            EXPECT_EQ(tail, " " + e.detail) << text;
    }

    // Runs fetch; a row that stops is stopped once the server has the request.
    size_t requestsBefore = 0;
    std::function<bool()> stopOnRequest(const Ending& e)
    {
        requestsBefore = server->requestCount();
        if (!e.stop)
            return {};
        return [this] { return server->requestCount() > requestsBefore; };
    }
};

// A thread renewed or opened for the first time keeps its log, its counts,
// its fetch time and its row in the list.
TEST_F(FetchEndTest, AThreadFetchSaysWhyAndKeepsWhatItHad)
{
    const std::string held = longPost(1) + longPost(2);
    for (const Ending& e : endings(false)) {
        for (const bool renew : {true, false}) {
            SCOPED_TRACE(std::string(e.name) + (renew ? ", renew" : ", first fetch"));
            // One thread renewed row after row, one never fetched.
            const std::string key = renew ? "1100000001" : "1100000002";
            const std::string path = "/news/dat/" + key + ".dat";
            arrange(e, path, dat);
            const std::string base = baseFor(e);
            TCh2Board* board = TCh2Board::Create(base + "/news/", "board", "", &otherNet());
            TCh2Thread* t = TCh2Thread::Create(base + path, board);
            // As the list the reader opened it from names it.
            t->Title = sj("スレッドの題");
            FakeBoardPage page;
            board->ListView = &page;
            page.setBoard(board);
            board->SubjectLines.setText(key + ".dat<>title (5)\n");
            board->ShownLines = board->SubjectLines;
            page.list.rows = {FakeList::makeRow(20, "5", key + ".dat", "board")};
            if (renew) {
                t->DatLines.setText(held);
                t->PostCount = 2;
                t->LogSize = logSizeOf(t->DatLines);
                t->FetchedBytes = static_cast<int>(held.size());
                t->DatFormat = 0;
                t->FieldCount = 4;
                t->LastFetch = "2005/01/01 00:00:00";
                ASSERT_TRUE(t->SaveLog());
                RefreshThreadListRows(t);
            }
            const ThreadListRow row = page.list.rows.at(0);
            const std::string log = renew ? readFile(t->LogFilePath()) : std::string();
            statusBar.panes[0].clear();

            if (e.stop) {
                // As the thread view stops its fetch: the download is told to
                // stop, and nothing of it is taken.
                auto owner = std::make_shared<DownloadOwner>(t->shared_from_this(), false);
                const std::function<bool()> stop = stopOnRequest(e);
                StartThreadDownload(owner);
                EXPECT_TRUE(owner->waitForDownload(-1, stop));
                ASSERT_TRUE(spinUntil([&] { return owner.use_count() == 1; }, kLiveness));
            } else {
                FakeThreadTab tab;
                t->Browser = &tab;
                ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
                ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }, kLiveness));
                t->Browser = nullptr;
            }
            ASSERT_TRUE(testsupport::runPastTimers(50));  // queued status texts

            expectSaid(e, sj("スレッドの題"), base + path);
            EXPECT_EQ(t->DatLines.lines(), renew ? linesOf(held) : std::vector<std::string>{});
            EXPECT_EQ(t->PostCount, renew ? 2 : 0);
            EXPECT_EQ(t->FetchedBytes, renew ? static_cast<int>(held.size()) : 0);
            EXPECT_EQ(t->LastFetch, renew ? "2005/01/01 00:00:00" : "");
            EXPECT_FALSE(t->Fallen);
            if (renew)
                EXPECT_EQ(readFile(t->LogFilePath()), log);
            else
                EXPECT_FALSE(fileExists(t->LogFilePath()));
            EXPECT_EQ(page.list.rows.at(0).cells, row.cells);
            EXPECT_EQ(page.list.rows.at(0).image, row.image);

            board->ListView = nullptr;
            board->Free();
            restore(path);
        }
    }
}

// A board's thread list keeps its lines, its subject.txt and its rows.
TEST_F(FetchEndTest, AThreadListFetchSaysWhyAndKeepsTheList)
{
    const std::string path = "/news/subject.txt";
    const std::string kept = "1100000009.dat<>Kept (9)\r\n";
    for (const Ending& e : endings(true)) {
        SCOPED_TRACE(e.name);
        arrange(e, path, subject);
        const std::string base = baseFor(e);
        TCh2Board* board = TCh2Board::Create(base + "/news/", "News", "Cat", &mainNet());
        const std::string file = Cfg.LogPath + board->LogFolder + "subject.txt";
        writeAt(file, kept);
        board->SubjectLines.loadFromFile(file);
        board->ShowSubject(0);
        ASSERT_EQ(host.pages.size(), 1u);
        const std::vector<ThreadListRow> rows = host.pages[0]->list.rows;
        statusBar.panes[0].clear();

        const std::function<bool()> stop = stopOnRequest(e);
        board->StartWorker(false, true);
        if (stop) {
            // Or the fetch ended without asking: nothing left to stop.
            ASSERT_TRUE(spinUntil([&] { return stop() || board->Worker.load() == nullptr; }, kLiveness));
            board->TerminateWorker();
        }
        ASSERT_TRUE(spinUntil([board] { return board->Worker.load() == nullptr; }, kLiveness));

        expectSaid(e, "News", base + path);
        EXPECT_EQ(readFile(file), kept);
        EXPECT_EQ(board->SubjectLines.lines(), std::vector<std::string>{"1100000009.dat<>Kept (9)"});
        ASSERT_EQ(host.pages[0]->list.rows.size(), rows.size());
        EXPECT_EQ(host.pages[0]->list.rows[0].cells, rows[0].cells);

        board->Free();
        host.pages.clear();
        restore(path);
    }
}

// The board menu keeps board.txt and the network's list of boards.
TEST_F(FetchEndTest, ABoardMenuFetchSaysWhyAndKeepsTheBoards)
{
    const std::string path = "/bbsmenu.html";
    const std::string boardText = sj("【X】\t0\r\nX\thttp://x.example/x/\r\n");
    TCh2Net& net = mainNet();
    for (const Ending& e : endings(true)) {
        SCOPED_TRACE(e.name);
        arrange(e, path, menu);
        const std::string base = baseFor(e);
        writeAt(mainFolder() + "board.txt", boardText);
        net.BoardLines.setText(boardText);
        net.BoardListURL = base + path;
        statusBar.panes[0].clear();

        net.CancelRequested = stopOnRequest(e);
        EXPECT_FALSE(net.RefreshBoardList());
        net.CancelRequested = nullptr;

        expectSaid(e, net.Name, base + path);
        EXPECT_EQ(readFile(mainFolder() + "board.txt"), boardText);
        EXPECT_EQ(net.BoardLines.text(), boardText);
        restore(path);
    }
}

}  // namespace
