// What the thread download worker leaves at its end: a thread that follows
// its moved board, a worker waited on or outlived, and the thread's row
// and tab after a fallen thread or a failed fetch.
#include "FakeViews.h"
#include "DownloadFixture.h"
#include "ModelFixture.h"

#include <filesystem>

#include "model/fetch/DownloadOwner.h"
#include "model/objects/ModelHelpers.h"
#include "model/fetch/TThDownLoad.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/jobs/Worker.h"
#include "server/TestBbsServer.h"
#include "shared/text/Jconvert.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

using namespace modeltest;
using namespace downloadtest;
using testsupport::linesOf;
using testsupport::readFile;
using testsupport::TempDir;

using testsupport::spinUntil;

namespace {

TEST_F(DownloadTest, ThreadFollowsItsMovedBoard)
{
    TempDir oldSite;
    TestBbsServer oldServer(oldSite.path());
    ASSERT_TRUE(oldServer.start());
    const std::string log = posts(1, 7);
    putFile("news/dat/1100000001.dat", log);
    // The board lives on the new server; the thread still names the old one.
    TCh2Thread* t = threadAt(server->url("/news/"), oldServer.url("/news/dat/1100000001.dat"));
    const std::string moved = MovedThreadUrl(*t);
    EXPECT_EQ(moved, server->url("/news/dat/1100000001.dat"));

    const Result r = download(t, false, moved);
    EXPECT_EQ(r.newLines, linesOf(log));
    EXPECT_EQ(t->DatUrl, moved);
    EXPECT_EQ(oldServer.requestCount(), 3u);  // dat, kako, kako .gz
    oldServer.stop();
}

// A thread that follows its board to the new server, by either road of the
// download (the old server has neither the log nor a past log, or answers
// with a page), takes its index and its memo along: at the new address it
// still has its hidden posts, marks and settings, and the reader's memo.
TEST_F(DownloadTest, AThreadThatFollowsItsBoardTakesItsIndexAndMemo)
{
    for (const bool page : {false, true}) {
        SCOPED_TRACE(page ? "the old server answers a page" : "the old server has no log");
        std::filesystem::remove_all(Cfg.LogPath);
        TempDir oldSite;
        TestBbsServer oldServer(oldSite.path());
        ASSERT_TRUE(oldServer.start());
        if (page)
            oldServer.setCanned("/news/dat/1100000001.dat", {200, {}, "<html><title>moved</title></html>\n"});
        putFile("news/dat/1100000001.dat", posts(1, 7));
        // Under another name of the machine: the logs of a server are kept by
        // its name, whatever its port.
        const std::string oldDat =
            "http://localhost:" + std::to_string(oldServer.port()) + "/news/dat/1100000001.dat";
        const std::string oldLog = Cfg.LogPath + DatUrlToLogPath(oldDat);
        writeAt(oldLog, posts(1, 5));
        writeAt(replaceExtension(oldLog, ".idx"), "Thumbnail=2\r\n");
        writeAt(replaceExtension(oldLog, ".mem"), sj("読みかけ") + "\r\n");
        TCh2Thread* t = threadAt(server->url("/news/"), oldDat);
        const std::string moved = MovedThreadUrl(*t);
        ASSERT_EQ(moved, server->url("/news/dat/1100000001.dat"));

        download(t, false, moved);
        ASSERT_EQ(t->DatUrl, moved);
        EXPECT_EQ(readFile(t->IndexFilePath()), "Thumbnail=2\r\n");
        EXPECT_EQ(readFile(t->MemoFilePath()), sj("読みかけ") + "\r\n");
        EXPECT_FALSE(testsupport::fileExists(replaceExtension(oldLog, ".idx")));
        EXPECT_FALSE(testsupport::fileExists(replaceExtension(oldLog, ".mem")));
        EXPECT_EQ(oldServer.requestCount(), page ? 1u : 3u) << "the road: the page, or the log and both past logs";
        oldServer.stop();
    }
}

// A board that moved from http to https has moved: its threads follow it.
TEST_F(DownloadTest, AThreadFollowsItsBoardToHttps)
{
    const std::string http = server->url("/news/");
    const std::string secure = "https://" + http.substr(7);
    TCh2Thread* onHttp = threadAt(secure, server->url("/news/dat/1100000001.dat"));
    EXPECT_EQ(MovedThreadUrl(*onHttp), secure + "dat/1100000001.dat");
    TCh2Thread* same = threadAt(secure, secure + "dat/1100000002.dat");
    EXPECT_EQ(MovedThreadUrl(*same), "");
    // Its board's server spelt otherwise is its board's server: not moved.
    const std::string port = std::to_string(server->port());
    for (const std::string& spelt : {"https://u@127%2E0.0.1:" + port + "/news/dat/1100000003.dat",
                                     "https://127.0.0.1:" + port + "/NEWS/dat/1100000004.dat"}) {
        TCh2Thread* t = threadAt(secure, spelt);
        EXPECT_EQ(MovedThreadUrl(*t), "") << spelt;
    }
    // On another port it has moved, its path kept.
    TCh2Thread* elsewhere = threadAt(secure, "https://127.0.0.1:9/news/dat/1100000005.dat");
    EXPECT_EQ(MovedThreadUrl(*elsewhere), secure + "dat/1100000005.dat");
}

TEST_F(DownloadTest, UnknownScriptTypeStillSignals)
{
    TCh2Thread* t = makeThread("news", "1100000001");
    t->Board->ScriptType = 7;
    const Result r = download(t);
    EXPECT_TRUE(r.signalled);
    EXPECT_EQ(server->requestCount(), 0u);
    // The last status step empties pane 2 again; the error went there first.
    EXPECT_EQ(statusBar.panes[2], "");
}

TEST_F(DownloadTest, WaitingSideGivesUpOnAStuckDownload)
{
    putFile("news/dat/1100000001.dat", posts(1, 50));
    // Neither the stall nor the network time-out ends before the liveness
    // bound: the worker that has ended within it (the helper waits for
    // that) stopped at once instead of sitting out the stall.
    server->stallBody("/news/dat/1100000001.dat", 100, testsupport::kBeyondLiveness);
    Cfg.Main.TimeOut = testsupport::kBeyondLiveness / 1000;
    TCh2Thread* t = makeThread("news", "1100000001");

    const Result r = download(t, false, "", 400);
    server->releaseStalls();
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.code, DownloadOwner::ResultTimeout);
}

TEST_F(DownloadTest, ThreadFreedWhileTheWorkerRuns)
{
    putFile("news/dat/1100000001.dat", posts(1, 50));
    // Neither the stall nor the network time-out ends before the liveness
    // bound: only the freeing ends the worker within it.
    server->stallBody("/news/dat/1100000001.dat", 100, testsupport::kBeyondLiveness);
    Cfg.Main.TimeOut = testsupport::kBeyondLiveness / 1000;
    TCh2Thread* t = makeThread("news", "1100000001");
    std::weak_ptr<TCh2Thread> weak = t->shared_from_this();

    auto owner = std::make_shared<DownloadOwner>(t->shared_from_this(), false);
    StartThreadDownload(owner);
    ASSERT_TRUE(spinUntil([&] { return server->requestCount() == 1; }));
    t->Free();  // the tab closed: the board drops the thread
    EXPECT_TRUE(owner->waitForDownload(testsupport::kLiveness));
    server->releaseStalls();
    EXPECT_FALSE(weak.expired());  // the owner still holds it
    ASSERT_TRUE(spinUntil([&] { return owner.use_count() == 1; }));
    owner.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(DownloadTest, FallenThreadShowsSoInItsRowAndTab)
{
    BoardSettings settings;
    settings.goneStatus = 404;
    server->setBoard("news", settings);
    TCh2Thread* t = makeThread("news", "1234567890");
    TCh2Board* board = t->Board;
    FakeBoardPage page;
    board->ListView = &page;
    page.setBoard(board);
    board->SubjectLines.setText("1234567890.dat<>t (5)\n");
    board->ShownLines = board->SubjectLines;
    page.list.rows = {FakeList::makeRow(20, "5", "1234567890.dat", "board")};
    FakeThreadTab tab;
    t->Browser = &tab;

    ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
    ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }));
    EXPECT_TRUE(t->Fallen);
    EXPECT_EQ(page.list.rows[0].image, 19);
    EXPECT_EQ(tab.image, ThreadTabImage::Fallen);
    // Shown again, the list keeps the mark.
    board->ShowSubject(0);
    ASSERT_EQ(page.list.rows.size(), 1u);
    EXPECT_EQ(page.list.rows[0].image, 19);

    // Back on the server: found again, the marks go.
    putFile("news/dat/1234567890.dat", posts(1, 5));
    ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
    ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }));
    EXPECT_FALSE(t->Fallen);
    EXPECT_EQ(t->PostCount, 5);
    EXPECT_EQ(page.list.rows[0].image, 14);
    EXPECT_EQ(tab.image, ThreadTabImage::Normal);
    board->ListView = nullptr;
}

// The first open of a thread that fails (a certificate refused, a server
// that is busy) leaves its row as the list gave it: the server's count of
// posts, no fetch time. A renew that fails keeps the time of the last fetch.
TEST_F(DownloadTest, AFailedFetchChangesNoRowAndNoFetchTime)
{
    const std::string https = "https://127.0.0.1:" + std::to_string(server->port());
    struct Case {
        const char* name;
        std::string board;
        bool busy;
    } cases[] = {
        {"handshake", https + "/news/", false},
        {"503", server->url("/news/"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.busy)
            server->setCanned("/news/dat/1100000001.dat", CannedAnswer{503, {}, "<html>Busy</html>"});
        TCh2Thread* t = threadAt(c.board, c.board + "dat/1100000001.dat");
        TCh2Board* board = t->Board;
        FakeBoardPage page;
        board->ListView = &page;
        page.setBoard(board);
        board->SubjectLines.setText("1100000001.dat<>t (523)\n");
        board->ShownLines = board->SubjectLines;
        page.list.rows = {FakeList::makeRow(20, "523", "1100000001.dat", "board")};
        const ThreadListRow before = page.list.rows[0];
        FakeThreadTab tab;
        t->Browser = &tab;

        ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
        ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }));
        EXPECT_EQ(t->PostCount, 0);
        EXPECT_EQ(t->LastFetch, "");
        EXPECT_EQ(page.list.rows[0].cells, before.cells);
        EXPECT_EQ(page.list.rows[0].image, before.image);

        // Fetched once, then a failed renew: the time stays that of the fetch.
        server->clearCanned("/news/dat/1100000001.dat");
        if (!c.busy)
            break;
        putFile("news/dat/1100000001.dat", posts(1, 5));
        ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
        ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }));
        ASSERT_EQ(t->PostCount, 5);
        t->LastFetch = "2026/01/02 03:04:05";
        server->setCanned("/news/dat/1100000001.dat", CannedAnswer{503, {}, "<html>Busy</html>"});
        ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
        ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }));
        EXPECT_EQ(t->PostCount, 5);
        EXPECT_EQ(t->LastFetch, "2026/01/02 03:04:05");
        board->ListView = nullptr;
    }
}

}  // namespace
