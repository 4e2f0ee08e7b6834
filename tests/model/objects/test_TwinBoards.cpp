// Two boards of one folder on two servers of one machine (an http board and
// its twin on another port, both in the main network's board list), with
// threads of the same keys, fetched from two local test servers: each board
// lists its own threads once, and each thread keeps one log.
#include "FakeViews.h"
#include "ModelFixture.h"

#include <filesystem>

#include "model/lists/ThreadListRows.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/jobs/Worker.h"
#include "server/TestBbsServer.h"

using namespace modeltest;
using testsupport::spinUntil;
using testsupport::TempDir;

namespace {

// The thread-list pane's board pages and the thread viewer's tabs.
struct Panes : ModelUiHost {
    std::vector<std::unique_ptr<FakeBoardPage>> pages;
    std::vector<std::unique_ptr<FakeThreadTab>> tabs;
    int boardPageCount() override { return static_cast<int>(pages.size()); }
    BoardListPage* boardPage(int i) override { return pages.at(static_cast<size_t>(i)).get(); }
    BoardListPage* addBoardPage() override
    {
        pages.push_back(std::make_unique<FakeBoardPage>(0, true));
        return pages.back().get();
    }
    int threadTabCount() override { return static_cast<int>(tabs.size()); }
    ThreadTab* threadTab(int i) override
    {
        return i >= 0 && i < static_cast<int>(tabs.size()) ? tabs[static_cast<size_t>(i)].get() : nullptr;
    }
    int activeThreadTabIndex() override { return tabs.empty() ? -1 : static_cast<int>(tabs.size()) - 1; }
    ThreadTab* addThreadTab(int index) override
    {
        index = std::clamp(index, 0, static_cast<int>(tabs.size()));
        tabs.insert(tabs.begin() + index, std::make_unique<FakeThreadTab>());
        return tabs[static_cast<size_t>(index)].get();
    }
    std::string infoPageUrl() override { return "zavel2:info"; }
};

std::string posts(int count)
{
    std::string s;
    for (int n = 1; n <= count; ++n)
        s += "name<><>2005/01/01 12:00:00<> post " + std::to_string(n) + " <>" + (n == 1 ? "title" : "") + "\n";
    return s;
}

class TwinBoards : public ModelFixture {
protected:
    TempDir site;
    std::unique_ptr<TestBbsServer> twin;
    Panes panes;
    RecordingStatusBar bar;

    void SetUp() override
    {
        ModelFixture::SetUp();
        Cfg.Main.TimeOut = testsupport::kTimeOutBeyondLivenessSecs;
        Cfg.Frm_B.ShowOldThread = true;
        // The same threads on both servers, as a site served over http and
        // over https is.
        writeAt(site.path() + "b/subject.txt", "1000000001.dat<>One (3)\n1000000002.dat<>Two (2)\n");
        writeAt(site.path() + "b/dat/1000000001.dat", posts(3));
        writeAt(site.path() + "b/dat/1000000002.dat", posts(2));
        startServer(site.path());
        twin = std::make_unique<TestBbsServer>(site.path());
        ASSERT_TRUE(twin->start());
        writeAt(mainFolder() + "board.txt", sj("【テスト】\t0\r\n板\t") + server->url("/b/") + sj("\r\n双子\t") +
                                                twin->url("/b/") + "\r\n");
        makeModel();
        setModelUiHost(&panes);
        setStatusBarSink(&bar);
    }
    void TearDown() override
    {
        if (twin)
            twin->stop();
        ModelFixture::TearDown();
    }

    TCh2Board* openBoard(const std::string& url)
    {
        model->OpenUrl(url, 1, true, false, false);
        TCh2Board* board = model->FindOrCreateBoard(url);
        EXPECT_TRUE(spinUntil([board] { return board->Worker.load() == nullptr; }));
        return board;
    }
    TCh2Thread* openThread(const std::string& url)
    {
        model->OpenUrl(url, 1, true, false, false);
        EXPECT_TRUE(spinUntil([] { return Worker::liveCount() == 0; }));
        std::string host, board, datFile, dir, option;
        EXPECT_EQ(model->ParseUrl(url, host, board, datFile, dir, option), 2);
        return model->FindOrCreateThread(TCh2Object::MakeUrl(host, board, dir, datFile), host, board);
    }
    // The keys of a board's rows, in order, with the posts held of each.
    static std::vector<std::string> rowsOf(const TCh2Board* board)
    {
        std::vector<std::string> out;
        const FakeBoardPage* page = static_cast<const FakeBoardPage*>(board->ListView);
        if (!page)
            return {"no page"};
        for (const ThreadListRow& row : page->list.rows)
            out.push_back(row.cells.at(8) + " " + row.cells.at(4) + (row.image == ThreadIcon::LogNotListed ? " gone" : ""));
        return out;
    }
};

TEST_F(TwinBoards, EachBoardListsItsOwnThreadsOnce)
{
    TCh2Thread* mine = openThread(server->url("/test/read.cgi/b/1000000001/"));
    TCh2Thread* theirs = openThread(twin->url("/test/read.cgi/b/1000000001/"));
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(mine, theirs);
    EXPECT_NE(mine->Board, theirs->Board);
    EXPECT_NE(mine->LogFile, theirs->LogFile);
    // The twin's thread again, its address spelt otherwise: the same thread.
    const std::string spelt = "http://u@127%2E0.0.1:" + std::to_string(twin->port()) + "/test/read.cgi/b/1000000001/";
    EXPECT_EQ(openThread(spelt), theirs);
    EXPECT_EQ(theirs->Board->Threads.size(), 1u);
    EXPECT_EQ(mainNet().ResLines.count(), 2);

    // Each list as its board's fetch shows it; the pane shows one board's
    // list at a time here, and a board that keeps an open thread stays.
    const std::vector<std::string> expected = {"1000000001.dat 3", "1000000002.dat "};
    TCh2Board* plain = openBoard(server->url("/b/"));
    EXPECT_EQ(plain, mine->Board);
    EXPECT_EQ(rowsOf(plain), expected);
    TCh2Board* other = openBoard(twin->url("/b/"));
    EXPECT_EQ(other, theirs->Board);
    EXPECT_EQ(rowsOf(other), expected);
    plain->ShowSubject(0);
    EXPECT_EQ(rowsOf(plain), expected);

    // Each log on its own server's folder, one per thread.
    int logs = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Cfg.LogPath))
        logs += e.path().filename() == "1000000001.dat";
    EXPECT_EQ(logs, 2);
}

}  // namespace
