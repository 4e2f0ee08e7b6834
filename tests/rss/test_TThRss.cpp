#include "rss/TThRss.h"
#include "rss/TThRssRound.h"

#include "rss/RssReadMarks.h"

#include "model/objects/ModelUi.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "platform/desktop/UiHooks.h"
#include "server/TestBbsServer.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::spinUntil;


// Settings the worker reads at construction, restored afterwards.
class WorkerSettings {
public:
    explicit WorkerSettings(int timeOutSecs) : saved_(Cfg.Main.TimeOut.get())
    {
        Cfg.Main.TimeOut = timeOutSecs;
    }
    ~WorkerSettings() { Cfg.Main.TimeOut = saved_; }

private:
    int saved_;
};

// --- View mode against the local server -----------------------------------

struct ViewCase {
    const char* name;
    const char* path;
    bool ok;
    std::string error;         // the status text of a failure
    size_t records = 0;        // of a success
    const char* channel = "";  // title of entry 0 (UTF-8)
    const char* first = "";    // title of entry 1 (UTF-8)
    const char* last = "";     // title of the last entry (UTF-8)
    int timeOutSecs = testsupport::kTimeOutBeyondLivenessSecs;
    bool generated = false;    // "Item N" records, as many as the size gives
};

class RssViewWorker : public ::testing::TestWithParam<ViewCase> {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // Runs a view-mode worker to its end and gives what its handler got.
    std::optional<RssFeedResult> runView(const std::string& url, const std::string& site, std::string* key = nullptr)
    {
        std::optional<RssFeedResult> got;
        TThRss worker(true, url, site, [&](const RssFeedResult& r, const std::string& markKey) {
            got = r;
            if (key)
                *key = markKey;
        });
        worker.start();
        EXPECT_TRUE(worker.waitFor(testsupport::kLiveness));
        return got;
    }

    TestBbsServer server{testsupport::fixturePath("bbs")};
};

TEST_P(RssViewWorker, DeliversRecordsOrAClearFailure)
{
    const ViewCase& c = GetParam();
    WorkerSettings settings(c.timeOutSecs);
    const std::optional<RssFeedResult> r = runView(server.url(c.path), "");
    ASSERT_TRUE(r.has_value()) << "the handler never ran";
    EXPECT_EQ(r->url, server.url(c.path));
    ASSERT_EQ(r->ok, c.ok) << r->statusText;
    if (!c.ok) {
        EXPECT_EQ(r->statusText, c.error);
        EXPECT_TRUE(r->items.empty());
        return;
    }
    EXPECT_EQ(r->statusText, "");
    if (c.generated) {
        ASSERT_GT(r->items.size(), 1000u);
        EXPECT_EQ(r->items[0].title, "Huge feed");
        EXPECT_EQ(r->items.back().title, "Item " + std::to_string(r->items.size() - 1));
        return;
    }
    ASSERT_EQ(r->items.size(), c.records);
    EXPECT_EQ(r->items[0].title, sj(c.channel));
    if (c.records > 1) {
        EXPECT_EQ(r->items[1].title, sj(c.first));
        EXPECT_EQ(r->items.back().title, sj(c.last));
    }
    for (const RssItemLine& item : r->items)
        EXPECT_EQ(item.link.find("{{BASE}}"), std::string::npos);
}

// Large answers take long on a loaded machine: a time-out must not come
// before the size cap that those cases are about.
constexpr int kNoRaceSecs = 600;

const ViewCase kViewCases[] = {
    {"Rss20Utf8", "/rss/rss20-utf8.xml", true, "", 4, "日記ブログ & 雑記", "春の訪れ <1>", "続き"},
    // the image block overwrites the channel's title, the text input the last item's
    {"Rss10EucJpGzip", "/rss/gzip/rss10-eucjp.rdf", true, "", 3, "番組表のロゴ", "朝のニュース", "番組検索"},
    {"Rss091SjisRedirected", "/rss/redirect/rss091-sjis.xml", true, "", 3, "テスト掲示板の新着", "一つ目の記事",
     "二つ目の記事"},
    {"AtomIsOneRecord", "/rss/atom-utf8.xml", true, "", 1, "項目二"},
    {"GeneratedLargeFeed", "/rss/huge.xml?mb=2", true, "", 0, "", "", "", kNoRaceSecs, true},
    {"SlowFeedArrives", "/rss/slow/rss20-utf8.xml?ms=700", true, "", 4, "日記ブログ & 雑記", "春の訪れ <1>", "続き"},
    {"SlowFeedTimesOut", "/rss/slow/rss20-utf8.xml?ms=99999", false, sj("サーバーの応答が時間切れになりました (Read Timeout)"), 0, "", "", "", 1},
    {"Missing404", "/rss/missing.xml", false, sj("HTTP 404 見つかりません (Not Found)")},
    {"OverTheWireCap", "/rss/huge.xml?mb=17", false, sj("応答が大きすぎるため受け取りを止めました (Body too large)"), 0, "", "", "", kNoRaceSecs},
    {"GzipPastTheUnpackedCap", "/rss/gzip/huge.xml?mb=65", false, sj("展開すると大きすぎるため受け取りを止めました (Body too large once unpacked)"), 0, "", "", "", kNoRaceSecs},
};

INSTANTIATE_TEST_SUITE_P(Server, RssViewWorker, ::testing::ValuesIn(kViewCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RssViewWorker, DetailsOfTheFixtures)
{
    WorkerSettings settings(10);
    std::string key;
    const std::string feed = server.url("/rss/rss20-utf8.xml");
    std::optional<RssFeedResult> r = runView(feed, server.url("/rss/index.html"), &key);
    ASSERT_TRUE(r && r->ok);
    EXPECT_EQ(key, server.url("/rss/"));
    EXPECT_EQ(server.lastRequest().header("Accept-Encoding"), "gzip");
    EXPECT_EQ(server.lastRequest().header("Pragma"), "no-cache");
    ASSERT_EQ(r->items.size(), 4u);
    // pubDate in any case; the third item carries the second one's date
    EXPECT_EQ(r->items[0].date, "Fri, 01 Mar 2024 12:00:00 +0900");
    EXPECT_EQ(r->items[1].date, "Sat, 02 Mar 2024 08:30:00 +0900");
    EXPECT_EQ(r->items[3].date, "Sun, 03 Mar 2024 21:15:00 +0900");
    EXPECT_EQ(r->items[1].subject, sj("日記"));
    EXPECT_EQ(r->items[1].link, server.url("/rss/article.html?n=201"));
    EXPECT_EQ(r->items[1].description, sj("<p>梅が咲きました。<br>写真あり</p>"));

    r = runView(server.url("/rss/rss10-eucjp.rdf"), "", &key);
    ASSERT_TRUE(r && r->ok);
    EXPECT_EQ(key, "");
    ASSERT_EQ(r->items.size(), 3u);
    EXPECT_EQ(r->items[0].link, server.url("/rss/article.html?n=199"));
    EXPECT_EQ(r->items[0].description, sj("RSS 1.0 の見本"));
    EXPECT_EQ(r->items[1].subject, sj("報道"));
    EXPECT_EQ(r->items[2].date, "2024-03-01T07:00:00+09:00");
    EXPECT_EQ(r->items[2].link, server.url("/rss/search"));

    // Shift_JIS with trail bytes 0x5C passes unchanged
    r = runView(server.url("/rss/rss091-sjis.xml"), "");
    ASSERT_TRUE(r && r->ok);
    EXPECT_EQ(r->items[1].description, sj("表示テスト＝ソース"));
}

TEST_F(RssViewWorker, RssTabShowsBusyWhileTheWorkerLives)
{
    WorkerSettings settings(10);
    std::vector<int> images;
    RssActivity& activity = RssActivity::instance();
    const auto connection = QObject::connect(&activity, &RssActivity::rssTabImageChanged,
                                             [&](int image) { images.push_back(image); });
    std::optional<int> imageInHandler;
    {
        TThRss worker(true, server.url("/rss/missing.xml"), "", [&](const RssFeedResult&, const std::string&) {
            imageInHandler = activity.rssTabImage();
        });
        EXPECT_EQ(activity.rssTabImage(), kRssTabImageBusy);
        worker.start();
        ASSERT_TRUE(worker.waitFor(testsupport::kLiveness));
    }
    QObject::disconnect(connection);
    EXPECT_EQ(imageInHandler, kRssTabImageBusy);
    EXPECT_EQ(activity.rssTabImage(), kRssTabImageIdle);
    EXPECT_EQ(images, (std::vector<int>{kRssTabImageBusy, kRssTabImageIdle}));
}

TEST_F(RssViewWorker, AWorkerNeverStartedLeavesNothingCounted)
{
    {
        TThRss worker(true, server.url("/rss/atom-utf8.xml"), "", nullptr);
        EXPECT_EQ(RssActivity::instance().viewWorkers(), 1);
    }
    EXPECT_EQ(RssActivity::instance().viewWorkers(), 0);
    EXPECT_EQ(server.requestCount(), 0u);
}

// --- The patrol ---------------------------------------------------------------

TEST(RssWorkerCount, ClampedToOneToSixteen)
{
    const std::pair<int, int> cases[] = {{INT_MIN, 1}, {-1, 1}, {0, 1}, {1, 1}, {3, 3}, {16, 16}, {17, 16}, {INT_MAX, 16}};
    for (const auto& [setting, count] : cases)
        EXPECT_EQ(RssWorkerCount(setting), count) << setting;
}

TEST(RssFeedHasNews, Table)
{
    const std::string d1 = "Sat, 02 Mar 2024 08:30:00 +0900";
    const std::string shown1 = "2024/03/02 08:30:00";
    auto feed = [&](std::vector<RssItemLine> items) {
        items.insert(items.begin(), RssItemLine{"chan", "http://s.test/", "", "", ""});
        return items;
    };
    struct Case {
        const char* name;
        std::vector<RssItemLine> items;
        std::string marks;
        bool news;
    };
    const Case cases[] = {
        {"channel only", {RssItemLine{"chan", "http://s.test/", "", "", ""}}, "", false},
        {"nothing at all", {}, "", false},
        {"unread item", feed({{"a", "http://s.test/a", "", "", d1}}), "", true},
        {"read, same date", feed({{"a", "http://s.test/a", "", "", d1}}), "http://s.test/a\t" + shown1 + "\t", false},
        {"read, later date now", feed({{"a", "http://s.test/a", "", "", d1}}),
         "http://s.test/a\t2024/03/01 00:00:00\t", true},
        {"read, no date", feed({{"a", "http://s.test/a", "", "", ""}}), "http://s.test/a\t\t", false},
        {"first item unread", feed({{"a", "http://s.test/a", "", "", ""}, {"b", "http://s.test/b", "", "", ""}}),
         "http://s.test/b\t\t", true},
        {"link with a line break matches its stored form", feed({{"a", "http://s.test/\r\na", "", "", ""}}),
         "http://s.test/a\t\t", false},
    };
    for (const Case& c : cases) {
        StringList marks;
        marks.setText(c.marks);
        EXPECT_EQ(RssFeedHasNews(c.items, marks), c.news) << c.name;
    }
}

// The window's side of the busy animation and the tray picture.
class BusyRecorder : public ModelUiHost {
public:
    BusyRecorder() { setModelUiHost(this); }
    ~BusyRecorder() override { setModelUiHost(nullptr); }
    void busyAnimationStep(int delta) override
    {
        busy += delta;
        maxBusy = std::max(maxBusy, busy);
    }
    void setTrayIconIndex(int index) override { tray.push_back(index); }
    void setTrayAnimate(bool on) override { animate.push_back(on); }

    int busy = 0;
    int maxBusy = 0;
    std::vector<int> tray;
    std::vector<bool> animate;
};

// A view worker started the usual way counts in the window's busy count from
// the moment it exists, before its thread has run a step, so a shut-down that
// waits on that count waits for it; it is counted down exactly once whether
// its fetch succeeds, fails or is stopped, and a stopped one hands nothing on.
TEST(RssViewWorkerLife, BusyFromTheStartAndReleasedOnceOnEveryPath)
{
    TestBbsServer server{testsupport::fixturePath("bbs")};
    ASSERT_TRUE(server.start());
    // Only the stop ends the slow fetch within the liveness bound.
    WorkerSettings settings(testsupport::kBeyondLiveness / 1000);
    const std::string slowPath = "/rss/slow/rss20-utf8.xml?ms=" + std::to_string(testsupport::kBeyondLiveness);
    BusyRecorder host;
    struct Case {
        const char* name;
        const char* path;
        bool stop;         // every worker is asked to stop at once
        bool handlerRuns;
    };
    const Case cases[] = {
        {"success", "/rss/atom-utf8.xml", false, true},
        {"failure", "/rss/missing.xml", false, true},
        {"stopped during a slow fetch", slowPath.c_str(), true, false},
    };
    for (const Case& c : cases) {
        host.busy = host.maxBusy = 0;
        bool handled = false;
        TThRss::StartView(server.url(c.path), "", [&](const RssFeedResult&, const std::string&) { handled = true; });
        EXPECT_EQ(host.busy, 1) << c.name << ": counted before the thread ran a step";
        EXPECT_EQ(RssActivity::instance().viewWorkers(), 1) << c.name;
        if (c.stop)
            TThRss::TerminateAll();
        EXPECT_TRUE(spinUntil([] { return RssActivity::instance().viewWorkers() == 0; })) << c.name;
        // the freed worker's destructor must not count down a second time
        EXPECT_TRUE(spinUntil([] { return Worker::liveCount() == 0; })) << c.name;
        EXPECT_EQ(host.busy, 0) << c.name;
        EXPECT_EQ(host.maxBusy, 1) << c.name;
        EXPECT_EQ(handled, c.handlerRuns) << c.name;
    }
}

// Board lines of two folders, three feeds each, owned together with the
// read marks so that a late step of a worker never reads freed lists.
struct PatrolLists {
    std::shared_ptr<StringList> board = std::make_shared<StringList>();
    std::shared_ptr<StringList> marks = std::make_shared<StringList>();

    std::shared_ptr<RssPatrol> patrol() const
    {
        RssPatrolSource source;
        source.boardLines = [b = board] { return b.get(); };
        source.readMarks = [m = marks] { return m.get(); };
        return std::make_shared<RssPatrol>(source);
    }
};

// The patrol shows news in a folder at once; opening a feed makes a sibling
// still waiting come first.
TEST(RssPatrolQueue, AfterAnOpenPendingComesFirst)
{
    PatrolLists lists;
    lists.board->setText("F1\t0\na\thttp://x.test/a\nb\thttp://x.test/b\nc\thttp://x.test/c\n"
                         "F2\t0\nd\thttp://x.test/d\n");
    auto patrol = lists.patrol();
    const std::vector<RssItemLine> news = {RssItemLine{}, RssItemLine{"t", "http://x.test/n/1"}};
    ASSERT_EQ(patrol->Begin(0, -1), 4);
    EXPECT_TRUE(patrol->FeedDone("http://x.test/c", news));
    EXPECT_EQ(patrol->LineMark(0), kRssMarkNew);       // patrol: news shows at once
    patrol->ClearFeedMark("http://x.test/b");          // the user opens b while a waits
    EXPECT_EQ(patrol->LineMark(0), kRssMarkPending);
    EXPECT_EQ(patrol->LineMark(4), kRssMarkPending);   // the other folder is untouched
    EXPECT_FALSE(patrol->FeedDone("http://x.test/a", {RssItemLine{}}));
    EXPECT_EQ(patrol->LineMark(0), kRssMarkNew);       // nothing waits: c's news shows
    patrol->ClearFeedMark("http://x.test/c");          // the only feed with news opened
    EXPECT_EQ(patrol->LineMark(0), kRssMarkNone);
    // the next news the patrol finds there shows at once again
    ASSERT_EQ(patrol->Begin(1, 0), 4);  // a, b, c, and d still waiting from before
    EXPECT_TRUE(patrol->FeedDone("http://x.test/b", news));
    EXPECT_EQ(patrol->LineMark(0), kRssMarkNew);
}

TEST(RssPatrolQueue, ScopesAndMarks)
{
    PatrolLists lists;
    lists.board->setText("stray\thttp://x.test/stray\n"  // above any folder: not in the tree
                         "F1\t0\na\thttp://x.test/a\nb\thttp://x.test/b\nc\thttp://x.test/c\n"
                         "F2\t1\nd\thttp://x.test/d\ne\thttp://x.test/a\nf\thttp://x.test/f\n");
    auto patrol = lists.patrol();

    // a feed selected: it alone
    EXPECT_EQ(patrol->Begin(1, 3), 1);
    EXPECT_EQ(patrol->LineMark(1), kRssMarkPending);
    EXPECT_EQ(patrol->LineMark(5), kRssMarkNone);
    // a folder selected: its feeds, and the feed still pending from before
    EXPECT_EQ(patrol->Begin(1, 5), 4);
    std::vector<std::string> popped;
    std::string url;
    while (patrol->Pop(url))
        popped.push_back(url);
    EXPECT_EQ(popped, (std::vector<std::string>{"http://x.test/a", "http://x.test/b", "http://x.test/d", "http://x.test/f"}));
    // nothing selected, or another line: nothing new queued
    patrol->Clear();
    EXPECT_EQ(patrol->Begin(1, -1), 0);
    EXPECT_EQ(patrol->Begin(1, 0), 0);
    // every feed: six lines, five URLs (one listed twice), in tree order
    EXPECT_EQ(patrol->Begin(0, -1), 5);
    EXPECT_EQ(patrol->QueuedCount(), 5u);
    EXPECT_EQ(patrol->FeedMark("http://x.test/stray"), kRssMarkNone);
    EXPECT_EQ(patrol->LineMark(0), kRssMarkNone);
    EXPECT_EQ(patrol->LineMark(1), kRssMarkPending);

    // folder marks follow their feeds
    patrol->FeedFailed("http://x.test/b");
    EXPECT_EQ(patrol->LineMark(3), kRssMarkNone);
    EXPECT_EQ(patrol->LineMark(1), kRssMarkPending);
    EXPECT_TRUE(patrol->FeedDone("http://x.test/c", {RssItemLine{}, RssItemLine{"t", "http://x.test/c/1"}}));
    EXPECT_EQ(patrol->LineMark(1), kRssMarkNew);
    EXPECT_FALSE(patrol->FeedDone("http://x.test/a", {RssItemLine{}}));
    EXPECT_EQ(patrol->LineMark(2), kRssMarkNone);
    EXPECT_EQ(patrol->LineMark(7), kRssMarkNone);  // the same URL in the other folder
    patrol->FeedDone("http://x.test/d", {RssItemLine{}});
    patrol->FeedDone("http://x.test/f", {RssItemLine{}});
    EXPECT_EQ(patrol->LineMark(5), kRssMarkNone);
    patrol->ClearFeedMark("http://x.test/c");
    EXPECT_EQ(patrol->LineMark(1), kRssMarkNone);

    // a scope-1 patrol of the first folder stays inside it
    patrol->Clear();
    EXPECT_EQ(patrol->Begin(1, 1), 3);
    popped.clear();
    while (patrol->Pop(url))
        popped.push_back(url);
    EXPECT_EQ(popped, (std::vector<std::string>{"http://x.test/a", "http://x.test/b", "http://x.test/c"}));
    EXPECT_EQ(patrol->FeedMark("http://x.test/d"), kRssMarkNone);
    EXPECT_EQ(patrol->FeedMark("http://x.test/f"), kRssMarkNone);

    // a feed that left the lists after it was queued is dropped at its pop
    EXPECT_EQ(patrol->Begin(0, -1), 5);
    lists.board->setText("F1\t0\nb\thttp://x.test/b\n");
    ASSERT_TRUE(patrol->Pop(url));
    EXPECT_EQ(url, "http://x.test/b");
    EXPECT_FALSE(patrol->Pop(url));
    EXPECT_EQ(patrol->FeedMark("http://x.test/a"), kRssMarkNone);
    EXPECT_EQ(patrol->QueuedCount(), 0u);

    // a patrol of every feed forgets the marks of feeds no longer listed
    EXPECT_TRUE(patrol->FeedDone("http://x.test/gone", {RssItemLine{}, RssItemLine{"t", "http://x.test/gone/1"}}));
    EXPECT_EQ(patrol->Begin(0, -1), 1);
    EXPECT_EQ(patrol->FeedMark("http://x.test/gone"), kRssMarkNone);
    EXPECT_EQ(patrol->FeedMark("http://x.test/b"), kRssMarkPending);
}

// A stopped patrol leaves no feed pending: each, the ones on their way
// included, gets back the mark it had before the patrol (or none when it was
// pending already), and the queue empties.
TEST(RssPatrolQueue, AStoppedPatrolGivesEachFeedItsMarkBack)
{
    PatrolLists lists;
    lists.board->setText("F1\t0\na\thttp://x.test/a\nb\thttp://x.test/b\nc\thttp://x.test/c\n"
                         "F2\t0\nd\thttp://x.test/d\n");
    auto patrol = lists.patrol();
    const std::vector<RssItemLine> news = {RssItemLine{}, RssItemLine{"t", "http://x.test/n/1"}};
    EXPECT_FALSE(patrol->Stop()) << "nothing pending: nothing changes";

    // a first patrol: a has news, b nothing, c and d still pending
    ASSERT_EQ(patrol->Begin(0, -1), 4);
    EXPECT_TRUE(patrol->FeedDone("http://x.test/a", news));
    EXPECT_FALSE(patrol->FeedDone("http://x.test/b", {RssItemLine{}}));
    // a second one, stopped with a on its way
    ASSERT_EQ(patrol->Begin(0, -1), 4);
    std::string url;
    ASSERT_TRUE(patrol->Pop(url));
    EXPECT_EQ(url, "http://x.test/a");
    EXPECT_TRUE(patrol->Stop());
    EXPECT_EQ(patrol->QueuedCount(), 0u);
    EXPECT_FALSE(patrol->Pop(url));
    const std::pair<const char*, int> afterStop[] = {
        {"http://x.test/a", kRssMarkNew}, {"http://x.test/b", kRssMarkNone},
        {"http://x.test/c", kRssMarkNone}, {"http://x.test/d", kRssMarkNone}};
    for (const auto& [feed, mark] : afterStop)
        EXPECT_EQ(patrol->FeedMark(feed), mark) << feed;
    EXPECT_EQ(patrol->LineMark(0), kRssMarkNew);
    EXPECT_EQ(patrol->LineMark(4), kRssMarkNone);

    // a patrol of one folder started while another still runs: the feed
    // keeps the mark it had before the first of them
    ASSERT_EQ(patrol->Begin(1, 1), 1);
    ASSERT_EQ(patrol->Begin(1, 0), 3);
    EXPECT_EQ(patrol->FeedMark("http://x.test/a"), kRssMarkPending);
    EXPECT_TRUE(patrol->Stop());
    EXPECT_EQ(patrol->FeedMark("http://x.test/a"), kRssMarkNew);
    EXPECT_EQ(patrol->FeedMark("http://x.test/b"), kRssMarkNone);
}

class RssPatrolRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // Starts a patrol of every feed and waits until its workers have ended.
    void runPatrol(const std::shared_ptr<RssPatrol>& patrol, int workers,
                   const std::function<void()>& whileRunning = {})
    {
        TThRssRound round(true, 0, patrol, -1, workers);
        round.start();
        ASSERT_TRUE(round.waitFor(testsupport::kLiveness));
        EXPECT_EQ(round.workersStarted(), workers);
        if (whileRunning)
            whileRunning();
        ASSERT_TRUE(spinUntil([] { return RssActivity::instance().patrolWorkers() == 0; }));
    }

    std::map<std::string, int> requestsByPath() const
    {
        std::map<std::string, int> counts;
        for (const RecordedRequest& r : server.requests())
            ++counts[r.path];
        return counts;
    }

    TestBbsServer server{testsupport::fixturePath("bbs")};
};

TEST_F(RssPatrolRun, TwoFoldersOfThreeFeedsWithOneFailing)
{
    WorkerSettings settings(10);
    PatrolLists lists;
    auto feed = [&](const char* name, const char* path) { return std::string(name) + "\t" + server.url(path) + "\n"; };
    lists.board->setText("F1\t0\n" + feed("a", "/rss/rss20-utf8.xml") + feed("b", "/rss/rss091-sjis.xml") +
                         feed("c", "/rss/missing.xml") + "F2\t0\n" + feed("d", "/rss/gzip/rss091-sjis.xml") +
                         feed("e", "/rss/redirect/atom-utf8.xml") + feed("f", "/rss/slow/rss091-sjis.xml?ms=300"));
    // Every item of the Shift_JIS feed is read (it has no dates).
    for (const char* n : {"911", "912"})
        lists.marks->add(server.url("/rss/article.html?n=") + n + "\t\t");
    auto patrol = lists.patrol();

    int marksChanged = 0;
    std::vector<int> news;
    const auto c1 = QObject::connect(&RssActivity::instance(), &RssActivity::feedMarksChanged, [&] { ++marksChanged; });
    const auto c2 = QObject::connect(&RssActivity::instance(), &RssActivity::newsFound, [&](int n) { news.push_back(n); });
    BusyRecorder window;
    runPatrol(patrol, 3);
    QObject::disconnect(c1);
    QObject::disconnect(c2);

    // each feed fetched once (the redirect is two requests)
    const std::map<std::string, int> expected = {
        {"/rss/rss20-utf8.xml", 1},      {"/rss/rss091-sjis.xml", 1},       {"/rss/missing.xml", 1},
        {"/rss/gzip/rss091-sjis.xml", 1}, {"/rss/redirect/atom-utf8.xml", 1}, {"/rss/atom-utf8.xml", 1},
        {"/rss/slow/rss091-sjis.xml", 1},
    };
    EXPECT_EQ(requestsByPath(), expected);
    EXPECT_EQ(patrol->QueuedCount(), 0u);
    // the only feed with news marks its folder; the failed one is unmarked
    const int lineMarks[] = {kRssMarkNew, kRssMarkNew, kRssMarkNone, kRssMarkNone,
                             kRssMarkNone, kRssMarkNone, kRssMarkNone, kRssMarkNone};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(patrol->LineMark(i), lineMarks[i]) << "line " << i;
    EXPECT_EQ(news, std::vector<int>{1});
    EXPECT_GE(marksChanged, 7);  // the start, and each of the six feeds
    // three workers counted up and down, the tray busy while they ran, and
    // blinking once for the worker that found news
    EXPECT_EQ(window.busy, 0);
    EXPECT_GE(window.maxBusy, 1);
    EXPECT_EQ(window.tray.size(), 6u);
    EXPECT_EQ(std::count(window.tray.begin(), window.tray.end(), 1), 3);
    ASSERT_FALSE(window.tray.empty());
    EXPECT_EQ(window.tray.back(), 0);
    EXPECT_EQ(window.animate, std::vector<bool>{true});
    // a patrol never prunes nor writes read marks
    EXPECT_EQ(lists.marks->count(), 2);
}

// An RSS 1.0 feed opened in the list writes no read mark, so a patrol after
// it finds news as before; news ends only when every item the list shows as
// new has been opened, and a patrol of the unchanged feed then finds none.
TEST_F(RssPatrolRun, AnOpenedFeedStaysNewsUntilEachOfItsItemsIsRead)
{
    WorkerSettings settings(10);
    PatrolLists lists;
    const std::string url = server.url("/rss/rss10-eucjp.rdf");
    lists.board->setText("F1\t0\nnews\t" + url + "\n");
    auto patrol = lists.patrol();

    // The open: the list's rows, and the feed's mark cleared.
    const RssFeedResult opened = FetchRssFeedItems(HttpClient(RssHttpSettings()), url, {});
    ASSERT_TRUE(opened.ok);
    const RssListFill fill = BuildRssListRows(opened.items, *lists.marks, RssReadMarkKeyOf(server.url("/rss/")));
    patrol->ClearFeedMark(url);
    EXPECT_EQ(lists.marks->count(), 0);
    std::vector<const RssListRow*> newRows;
    for (const RssListRow& row : fill.rows)
        if (row.overlay == kRssOverlayNew)
            newRows.push_back(&row);
    ASSERT_EQ(newRows.size(), 2u);

    struct Step {
        const char* name;
        size_t read;  // new rows opened before the patrol
        int mark;
    } steps[] = {{"none read", 0, kRssMarkNew}, {"one read", 1, kRssMarkNew}, {"all read", 2, kRssMarkNone}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (size_t i = 0; i < step.read; ++i)
            SetRssReadMark(*lists.marks, newRows[i]->url, newRows[i]->date);
        runPatrol(patrol, 1);
        EXPECT_EQ(patrol->FeedMark(url), step.mark);
        EXPECT_EQ(patrol->LineMark(0), step.mark);  // the folder follows
        EXPECT_EQ(lists.marks->count(), static_cast<int>(step.read));
    }
}

TEST_F(RssPatrolRun, ATreeRebuiltMidPatrolHarmsNothing)
{
    // Each slow feed holds its second half until the tree has been built
    // again, however long that takes.
    WorkerSettings settings(testsupport::kBeyondLiveness / 1000);
    PatrolLists lists;
    auto feed = [&](const char* name, const std::string& path) { return std::string(name) + "\t" + server.url(path) + "\n"; };
    const std::string held = "ms=" + std::to_string(testsupport::kBeyondLiveness) + "&n=";
    const std::string slow = "/rss/slow/rss20-utf8.xml?" + held;
    lists.board->setText("F1\t0\n" + feed("a", slow + "1") + feed("b", slow + "2") + feed("c", slow + "3") +
                         "F2\t0\n" + feed("d", slow + "4") + feed("e", slow + "5") + feed("f", slow + "6"));
    auto patrol = lists.patrol();

    runPatrol(patrol, 1, [&] {
        // Once the first feed is on its way, the tree is built again from
        // lists that lost the last folder and gained a feed.
        ASSERT_TRUE(spinUntil([&] { return server.requestCount() >= 1; }));
        lists.board->setText("F1\t0\n" + feed("a", slow + "1") + feed("b", slow + "2") + feed("c", slow + "3") +
                             feed("g", "/rss/atom-utf8.xml"));
        server.releaseStalls();
    });

    std::vector<std::string> queries;
    for (const RecordedRequest& r : server.requests())
        queries.push_back(r.query);
    // one worker: the first three in tree order; the queued feeds gone from
    // the lists are dropped, the new feed was never queued
    EXPECT_EQ(queries, (std::vector<std::string>{held + "1", held + "2", held + "3"}));
    EXPECT_EQ(patrol->LineMark(0), kRssMarkNew);
    for (int n = 4; n <= 6; ++n)
        EXPECT_EQ(patrol->FeedMark(server.url(slow + std::to_string(n))), kRssMarkNone) << n;
    EXPECT_EQ(patrol->LineMark(4), kRssMarkNone);
}

// The user's stop during a patrol: the transfer that a server holds ends at
// once, the feeds still queued are never fetched, and every feed keeps the
// mark it had before this patrol (the stalled one its news from the patrol
// before); the read marks are untouched, and the status bar says so.
TEST_F(RssPatrolRun, TheStopEndsTheTransferAndGivesTheMarksBack)
{
    WorkerSettings settings(600);  // only the stop can end the stalled answer soon
    server.setCanned("/feeds/s.xml",
                     CannedAnswer{200, {}, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><title>S</title>"
                                           "<item><title>i</title><link>http://s.test/1</link></item></channel></rss>"});
    PatrolLists lists;
    lists.board->setText("F\t0\na\t" + server.url("/rss/atom-utf8.xml") + "\ns\t" + server.url("/feeds/s.xml") +
                         "\nc\t" + server.url("/rss/rss20-utf8.xml") + "\n");
    lists.marks->setText("http://s.test/old\t\t\n");
    const std::string marksBefore = lists.marks->text();
    auto patrol = lists.patrol();
    runPatrol(patrol, 1);
    ASSERT_EQ(patrol->FeedMark(server.url("/feeds/s.xml")), kRssMarkNew);
    ASSERT_EQ(patrol->FeedMark(server.url("/rss/rss20-utf8.xml")), kRssMarkNew);
    ASSERT_EQ(patrol->FeedMark(server.url("/rss/atom-utf8.xml")), kRssMarkNone);

    server.clearRequests();
    server.stallBody("/feeds/s.xml", 20, testsupport::kBeyondLiveness);
    testsupport::MainStatusPane status;
    TThRssRound round(true, 0, patrol, -1, 1);
    round.start();
    ASSERT_TRUE(round.waitFor(testsupport::kLiveness));
    ASSERT_TRUE(spinUntil([&] {
        for (const RecordedRequest& r : server.requests())
            if (r.path == "/feeds/s.xml" && !r.sentBody.empty())
                return true;
        return false;
    })) << "the second feed is on its way";
    EXPECT_EQ(patrol->FeedMark(server.url("/feeds/s.xml")), kRssMarkPending);
    StopRssWork(patrol);
    EXPECT_TRUE(spinUntil([] { return RssActivity::instance().patrolWorkers() == 0; }))
        << "the stalled transfer ended";
    server.releaseStalls();

    std::vector<std::string> paths;
    for (const RecordedRequest& r : server.requests())
        paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/rss/atom-utf8.xml", "/feeds/s.xml"})) << "the third is never fetched";
    EXPECT_EQ(patrol->FeedMark(server.url("/rss/atom-utf8.xml")), kRssMarkNone);
    EXPECT_EQ(patrol->FeedMark(server.url("/feeds/s.xml")), kRssMarkNew);
    EXPECT_EQ(patrol->FeedMark(server.url("/rss/rss20-utf8.xml")), kRssMarkNew);
    EXPECT_EQ(patrol->QueuedCount(), 0u);
    EXPECT_EQ(lists.marks->text(), marksBefore);
    // Said before the worker counted itself out.
    EXPECT_EQ(status.text, sj("RSSの取得を中止しました。") + " (" + server.url("/feeds/s.xml") + ")");
}

TEST_F(RssPatrolRun, OneWorkerTakesTheFeedsInTreeOrder)
{
    WorkerSettings settings(10);
    PatrolLists lists;
    lists.board->setText("F\t0\na\t" + server.url("/rss/atom-utf8.xml?n=1") + "\nb\t" +
                         server.url("/rss/atom-utf8.xml?n=2") + "\nc\t" + server.url("/rss/atom-utf8.xml?n=3") + "\n");
    runPatrol(lists.patrol(), 1);
    std::vector<std::string> queries;
    for (const RecordedRequest& r : server.requests())
        queries.push_back(r.query);
    EXPECT_EQ(queries, (std::vector<std::string>{"n=1", "n=2", "n=3"}));
}

}  // namespace
