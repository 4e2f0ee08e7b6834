// Showing a thread and bringing it up to date: choosing its tab, the plain
// fetch that stands in for the thread view's display worker, renew and whole
// re-fetch, and the state shown for the active thread.
#include "FakeViews.h"
#include "ModelFixture.h"

#include <algorithm>

#include <chrono>
#include <ctime>
#include <sys/stat.h>

#include "model/objects/ModelHelpers.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/jobs/Worker.h"
#include "server/TestBbsServer.h"

using namespace modeltest;
using testsupport::readFile;
using testsupport::TempDir;

using testsupport::spinUntil;

namespace {

std::string post(int n)
{
    return "name<>sage<>2005/01/01 12:00:00 ID:abcd<> post " + std::to_string(n) + " <>" +
           (n == 1 ? "title" : "") + "\n";
}

std::string posts(int from, int to)
{
    std::string s;
    for (int n = from; n <= to; ++n)
        s += post(n);
    return s;
}

// The thread-viewer pane's tabs. The display worker is the default one
// (the plain fetch).
class TabHost : public ModelUiHost {
public:
    std::vector<std::unique_ptr<FakeThreadTab>> tabs;
    int active = -1;
    int stateShown = 0;
    int threadTabCount() override { return static_cast<int>(tabs.size()); }
    ThreadTab* threadTab(int i) override
    {
        return i >= 0 && i < static_cast<int>(tabs.size()) ? tabs[static_cast<size_t>(i)].get() : nullptr;
    }
    int activeThreadTabIndex() override { return active; }
    ThreadTab* addThreadTab(int index) override
    {
        index = std::clamp(index, 0, static_cast<int>(tabs.size()));
        tabs.insert(tabs.begin() + index, std::make_unique<FakeThreadTab>());
        active = index;
        return tabs[static_cast<size_t>(index)].get();
    }
    std::string infoPageUrl() override { return "zavel2:info"; }
    void showThreadState(TCh2Thread&) override { ++stateShown; }
};

class ThreadDisplayTest : public ModelFixture {
protected:
    TempDir site;
    TabHost host;
    RecordingStatusBar statusBar;

    void SetUp() override
    {
        ModelFixture::SetUp();
        Cfg.Main.TimeOut = testsupport::kTimeOutBeyondLivenessSecs;
        startServer(site.path());
        makeModel();
        setModelUiHost(&host);
        setStatusBarSink(&statusBar);
    }

    TCh2Thread* makeThread(const std::string& key, const std::string& boardName = "news")
    {
        TCh2Board* board = TCh2Board::Create(server->url("/" + boardName + "/"), boardName, "", &otherNet());
        return TCh2Thread::Create(server->url("/" + boardName + "/dat/" + key + ".dat"), board);
    }
    void putLog(const std::string& key, const std::string& bytes)
    {
        writeAt(site.path() + "news/dat/" + key + ".dat", bytes);
    }
    bool settle(TCh2Thread* t) { return spinUntil([t] { return !ThreadBusy(*t); }); }
};

TEST_F(ThreadDisplayTest, OpenFetchesStoresAndRenewAddsOnlyTheNewPosts)
{
    putLog("1100000001", posts(1, 10));
    TCh2Thread* t = makeThread("1100000001");
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));

    ASSERT_EQ(host.tabs.size(), 1u);
    EXPECT_EQ(host.tabs[0]->shown, t);
    EXPECT_EQ(t->Browser, host.tabs[0].get());
    EXPECT_EQ(host.tabs[0]->image, ThreadTabImage::Normal);
    EXPECT_EQ(t->DatLines.count(), 10);
    EXPECT_EQ(t->PostCount, 10);
    EXPECT_EQ(t->NewPostCount, 10);
    EXPECT_EQ(t->LogSize, static_cast<int>(posts(1, 10).size()));
    EXPECT_EQ(t->FetchedBytes, t->LogSize);
    EXPECT_FALSE(t->LastFetch.empty());
    EXPECT_EQ(readFile(t->LogFilePath()), sjisReplaceAll(posts(1, 10), "\n", "\r\n"));
    EXPECT_GE(otherNet().IndexOfResEntry(t->DatUrl), 0);
    EXPECT_EQ(statusBar.panes[3], "10");

    putLog("1100000001", posts(1, 13));
    // Newer than the last fetch, which may lie in the same second.
    server->setLastModified("/news/dat/1100000001.dat", static_cast<int64_t>(std::time(nullptr)) + 60);
    server->clearRequests();
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(t->DatLines.count(), 13);
    EXPECT_EQ(t->NewPostCount, 3);
    EXPECT_EQ(readFile(t->LogFilePath()), sjisReplaceAll(posts(1, 13), "\n", "\r\n"));
    ASSERT_EQ(server->requestCount(), 1u);
    EXPECT_EQ(server->lastRequest().status, 206);
}

// A renew's posts go after those the stored log holds, in the same file; a
// log that no longer holds the posts shown (changed on disk meanwhile, or
// left with a line cut short) is written whole, as the posts shown.
TEST_F(ThreadDisplayTest, ARenewAddsToTheStoredLogUnlessTheLogChangedMeanwhile)
{
    auto inode = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    putLog("1100000001", posts(1, 10));
    TCh2Thread* t = makeThread("1100000001");
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    const std::string path = t->LogFilePath();
    const ino_t first = inode(path);
    ASSERT_NE(first, ino_t(0));

    struct Round {
        const char* name;
        int posts;              // the server's log has posts 1..posts
        std::string onDisk;     // what is put in the stored log before the renew ("" leaves it)
        bool sameFile;          // the renew appends
    };
    const std::string cut = sjisReplaceAll(posts(1, 12), "\n", "\r\n") + "half a li";
    std::string edited = sjisReplaceAll(posts(1, 12), "\n", "\r\n");
    edited[10] = edited[10] == 'x' ? 'y' : 'x';
    const Round rounds[] = {
        {"posts added", 12, "", true},
        {"a line cut short after the stored posts", 14, cut, false},
        {"a post changed on disk", 16, edited, false},
        {"posts added again", 17, "", true},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        if (!r.onDisk.empty())
            writeAt(path, r.onDisk);
        const ino_t before = inode(path);
        putLog("1100000001", posts(1, r.posts));
        server->setLastModified("/news/dat/1100000001.dat", static_cast<int64_t>(std::time(nullptr)) + 60 + r.posts);
        t->Renew(0, 0);
        ASSERT_TRUE(settle(t));
        EXPECT_EQ(t->DatLines.count(), r.posts);
        EXPECT_EQ(readFile(path), sjisReplaceAll(posts(1, r.posts), "\n", "\r\n"));
        EXPECT_EQ(inode(path) == before, r.sameFile);
    }
}

// Lines that the parser cannot split, or that are very long, are posts like
// any other: the fetch keeps them in place and the renews go on past them.
TEST_F(ThreadDisplayTest, OddLinesStayPostsAndRenewsGoOnPastThem)
{
    const std::string longLine = "name<>sage<>2005/01/01 12:00:00<>" + std::string(150 * 1024, 'y') + "<>\n";
    struct Round {
        const char* name;
        std::string added;  // what the server's log gains before this fetch
    };
    const Round rounds[] = {
        {"first fetch", posts(1, 2) + "no separators at all\n" + "\n" + longLine +
                            "x<>y<>2005/01/01 12:00:00<>extra fields<><>more<>and more\n" + post(7)},
        {"one post more", post(8)},
        {"a broken line and a post", "a<>b<>c\n" + post(10)},
    };
    TCh2Thread* t = makeThread("1100000001");
    std::string serverLog;
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        serverLog += r.added;
        putLog("1100000001", serverLog);
        server->setLastModified("/news/dat/1100000001.dat", static_cast<int64_t>(std::time(nullptr)) + 60);
        server->clearRequests();
        if (t->PostCount == 0)
            t->Open(0, true, false, false, false);
        else
            t->Renew(0, 0);
        ASSERT_TRUE(settle(t));

        // Post n is line n of the server's log, each once. (Compared as
        // booleans: a failure would print the long line.)
        EXPECT_TRUE(t->DatLines.lines() == testsupport::linesOf(serverLog));
        EXPECT_EQ(t->PostCount, t->DatLines.count());
        EXPECT_EQ(t->NewPostCount, static_cast<int>(testsupport::linesOf(r.added).size()));
        // The log is the server's bytes, and the next range starts at its end.
        EXPECT_TRUE(readFile(t->LogFilePath()) == sjisReplaceAll(serverLog, "\n", "\r\n"));
        EXPECT_EQ(t->LogSize, static_cast<int>(serverLog.size()));
        EXPECT_EQ(t->FetchedBytes, static_cast<int>(serverLog.size()));
        ASSERT_EQ(server->requestCount(), 1u);
        if (r.added.size() != serverLog.size()) {
            EXPECT_EQ(server->lastRequest().status, 206);
            EXPECT_EQ(server->lastRequest().sentBody.size(), r.added.size() + 1);
        }
    }
}

// A fetched thread whose log cannot be written (here a file stands where its
// board's log folder should be) says so instead of losing the posts quietly.
TEST_F(ThreadDisplayTest, ALogThatCannotBeSavedIsSaidSo)
{
    putLog("1100000001", posts(1, 3));
    const std::string hostFolder = server->baseUrl().substr(7);
    writeAt(Cfg.LogPath + hostFolder, "a file, not a folder");
    TCh2Thread* t = makeThread("1100000001");
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(t->DatLines.count(), 3);
    EXPECT_EQ(statusBar.panes[0], sj("ログを保存出来ませんでした。 ") + t->LogFilePath());
}

TEST_F(ThreadDisplayTest, RenewWhileBusyDoesNothing)
{
    putLog("1100000001", posts(1, 40));
    server->stallBody("/news/dat/1100000001.dat", 200, 600);
    TCh2Thread* t = makeThread("1100000001");
    t->Open(0, true, false, false, false);
    EXPECT_TRUE(ThreadBusy(*t));
    t->Renew(0, 0);
    t->Reget();
    t->Open(0, true, true, false, false);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(server->requestCount(), 1u);
    EXPECT_EQ(host.tabs.size(), 1u);
    EXPECT_EQ(t->DatLines.count(), 40);
}

// Opened again while its fetch is under way (a link, an address handed
// over), the thread's tab comes to the front; with no tab showing it, the
// reader is told why nothing opens yet.
TEST_F(ThreadDisplayTest, OpenWhileBusyShowsItsTabOrSaysWhy)
{
    putLog("1100000001", posts(1, 40));
    server->stallBody("/news/dat/1100000001.dat", 200, testsupport::kBeyondLiveness);
    Cfg.Main.TimeOut = testsupport::kBeyondLiveness / 1000;
    TCh2Thread* t = makeThread("1100000001");
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(spinUntil([&] { return server->requestCount() == 1; }));
    ASSERT_EQ(host.tabs.size(), 1u);
    FakeThreadTab* tab = host.tabs[0].get();
    const int before = tab->activations;
    t->Open(0, true, true, false, false);
    EXPECT_EQ(tab->activations, before + 1);
    EXPECT_EQ(host.tabs.size(), 1u);

    t->Browser = nullptr;
    statusBar.panes[0].clear();
    t->Open(0, true, true, false, false);
    EXPECT_NE(sjisToUtf8(statusBar.panes[0]).find("読み込み中"), std::string::npos) << sjisToUtf8(statusBar.panes[0]);
    EXPECT_EQ(host.tabs.size(), 1u);
    server->releaseStalls();
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(server->requestCount(), 1u);
}

// Opening with Alt held asks for the timing test; a window that has none
// (it answers false) gets the thread opened as usual, not an empty tab.
TEST_F(ThreadDisplayTest, AltOpenWithoutATimingTestOpensTheThread)
{
    struct AltHost : TabHost {
        int timingAsks = 0;
        bool altKeyHeld() override { return true; }
        bool startTimingTest(TCh2Thread&, ThreadTab*) override
        {
            ++timingAsks;
            return false;
        }
    } alt;
    setModelUiHost(&alt);
    putLog("1100000001", posts(1, 5));
    TCh2Thread* t = makeThread("1100000001");
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(alt.timingAsks, 1);
    ASSERT_EQ(alt.tabs.size(), 1u);
    EXPECT_EQ(alt.tabs[0]->shown, t);
    EXPECT_EQ(t->DatLines.count(), 5);
    setModelUiHost(&host);
}

TEST_F(ThreadDisplayTest, RegetThatTimesOutLeavesTheStoredLog)
{
    putLog("1100000001", posts(1, 30));
    TCh2Thread* t = makeThread("1100000001");
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    const std::string stored = readFile(t->LogFilePath());
    ASSERT_FALSE(stored.empty());

    // A stall that outlasts the liveness bound: only the time-out ends it.
    Cfg.Main.TimeOut = 1;
    server->stallBody("/news/dat/1100000001.dat", 300, testsupport::kBeyondLiveness);
    t->Reget();
    ASSERT_TRUE(settle(t));
    server->releaseStalls();
    EXPECT_EQ(readFile(t->LogFilePath()), stored);

    // Whole, it replaces the log.
    server->stallBody("/news/dat/1100000001.dat", 0, 0);
    putLog("1100000001", posts(1, 5));
    Cfg.Main.TimeOut = testsupport::kTimeOutBeyondLivenessSecs;
    t->Reget();
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(readFile(t->LogFilePath()), sjisReplaceAll(posts(1, 5), "\n", "\r\n"));
    EXPECT_EQ(t->PostCount, 5);
}

// A re-fetch forgets the thread's own state lines only, not those of a
// thread of the same key and board on a server whose name holds this one's
// or that begins like it; and only once the whole log has come, its save
// writing the thread's line anew.
TEST_F(ThreadDisplayTest, RegetForgetsOnlyTheThreadsOwnStateLines)
{
    putLog("1100000001", posts(1, 5));
    otherNet().BoardLines.add("news\t" + server->url("/news/"));
    TCh2Thread* t = makeThread("1100000001");
    const std::string port = server->baseUrl().substr(server->baseUrl().rfind(':'));
    const std::vector<std::string> others = {"http://x.127.0.0.1" + port + "/news/dat/1100000001.dat",
                                             "http://127.0.0.1" + port + "/x/news/dat/1100000001.dat",
                                             "http://127.0.0.1" + port + "1/news/dat/1100000001.dat"};
    StringList& res = otherNet().ResLines;
    for (const std::string& url : others)
        res.add(url + "=1\t10\tT\t\t\t\t0\t6\t10");
    res.add(t->DatUrl + "=1\t10\tT\t\t\t\t0\t6\t10");
    ASSERT_EQ(t->DatUrl.find("http://127.0.0.1:"), 0u);

    t->Reget();
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(t->PostCount, 5);
    std::vector<std::string> names;
    for (const std::string& line : res.lines())
        names.push_back(lineName(line));
    std::vector<std::string> expected = others;
    expected.push_back(t->DatUrl);
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // Written anew: the old line said 1 post.
    const int own = IndexOfStateLine(res, t->DatUrl);
    ASSERT_GE(own, 0);
    EXPECT_EQ(lineValue(res[own]).substr(0, 2), "5\t");
}

TEST_F(ThreadDisplayTest, ClosingTheTabWhileFetchingFreesSafely)
{
    putLog("1100000001", posts(1, 40));
    // Neither the stall nor the network time-out ends before the liveness
    // bound: only the freeing can end the fetch within it.
    server->stallBody("/news/dat/1100000001.dat", 200, testsupport::kBeyondLiveness);
    Cfg.Main.TimeOut = testsupport::kBeyondLiveness / 1000;
    TCh2Thread* t = makeThread("1100000001");
    std::weak_ptr<TCh2Thread> weak = t->shared_from_this();
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(spinUntil([&] { return server->requestCount() == 1; }));
    t->Free();
    host.tabs.clear();
    ASSERT_TRUE(spinUntil([&] { return weak.expired(); }));
    server->releaseStalls();
}

TEST_F(ThreadDisplayTest, ShowInTabChoosesTheTab)
{
    TCh2Thread* t = makeThread("1100000001");
    TCh2Thread* other = makeThread("1100000002");
    std::weak_ptr<TCh2Thread> otherWeak = other->shared_from_this();

    // A tab of this thread wins, even after a reusable page and with newTab.
    host.tabs.push_back(std::make_unique<FakeThreadTab>("about:blank"));
    host.tabs.push_back(std::make_unique<FakeThreadTab>("http://x/"));
    host.tabs[1]->shown = t;
    host.active = 0;
    EXPECT_EQ(t->ShowInTab(true), host.tabs[1].get());

    // An empty page is reused before the active thread's tab.
    host.tabs[1]->shown = nullptr;
    EXPECT_EQ(t->ShowInTab(false), host.tabs[0].get());

    // The active tab shows another unlocked thread: it is reused and that
    // thread is freed.
    host.tabs.clear();
    host.tabs.push_back(std::make_unique<FakeThreadTab>("http://x/"));
    host.tabs[0]->shown = other;
    host.active = 0;
    EXPECT_EQ(t->ShowInTab(false), host.tabs[0].get());
    EXPECT_TRUE(other->Freed);
    other = nullptr;
    EXPECT_TRUE(otherWeak.expired());

    // A locked active tab: the next fitting tab after it, wrapping round.
    TCh2Thread* third = makeThread("1100000003");
    host.tabs.clear();
    for (int i = 0; i < 3; ++i)
        host.tabs.push_back(std::make_unique<FakeThreadTab>("http://page/"));
    host.tabs[1]->shown = third;
    host.tabs[1]->image = ThreadTabImage::Locked;
    host.tabs[0]->shown = makeThread("1100000006");  // any thread tab not locked fits
    host.active = 1;
    TCh2Thread* fourth = makeThread("1100000004");
    EXPECT_EQ(fourth->ShowInTab(false), host.tabs[0].get());

    // Nothing fits: a new tab right after the active one.
    TCh2Thread* fifth = makeThread("1100000005");
    host.tabs.clear();
    host.tabs.push_back(std::make_unique<FakeThreadTab>("http://page/"));
    host.tabs.push_back(std::make_unique<FakeThreadTab>("http://page/"));
    host.active = 0;
    ThreadTab* made = fifth->ShowInTab(false);
    ASSERT_EQ(host.tabs.size(), 3u);
    EXPECT_EQ(made, host.tabs[1].get());
}

TEST_F(ThreadDisplayTest, StateShowsTheReadingMark)
{
    TCh2Thread* t = makeThread("1100000001");
    t->Title = "title";
    t->PostCount = 12;
    t->NewPostCount = 3;
    const std::string index = t->IndexFilePath();

    struct Case {
        const char* content;  // nullptr: no index file
        bool enabled;
        std::string number;
    };
    const Case cases[] = {{nullptr, false, ""},
                          {"Mark=0\r\n", false, ""},
                          {"Mark=7\r\nMark=0\r\n", true, "7"},
                          {"Mark=abc\r\n", false, ""},
                          {"Mark=-2\r\n", false, ""},
                          {"Mark=\r\n", false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(none)");
        if (c.content)
            writeAt(index, c.content);
        statusBar.panes = {};
        const ThreadStateInfo info = threadStateInfo(*t);
        EXPECT_EQ(info.markEnabled, c.enabled);
        EXPECT_EQ(info.markHint, c.enabled ? sj("しおりにジャンプ\nRes：") + c.number : sj("しおり未設定"));
        t->RefreshState();
        EXPECT_EQ(statusBar.panes[4], c.number);
        EXPECT_EQ(statusBar.panes[3], "3");
    }
    const ThreadStateInfo info = threadStateInfo(*t);
    EXPECT_EQ(info.caption, "[news] title (12)");
    EXPECT_EQ(info.windowCaption, "Zavel2 - [news] title (12)");
    EXPECT_EQ(info.memoImage, 72);
    EXPECT_EQ(info.bookmark.image, 52);
    EXPECT_FALSE(info.bookmark.checked);
    EXPECT_GT(host.stateShown, 0);
}

}  // namespace
