#pragma once
// The feed worker: fetches a feed on a thread of its own and turns it into
// RssItemLine records (RssFeed.h), in one of two modes:
//
// - View mode: one feed, for the feed list. The records reach the main
//   thread through the handler given at construction, which fills the list
//   (BuildRssListRows, RssReadMarks.h) and saves the read marks.
// - Patrol mode: feed after feed from a patrol (TThRssRound.h), each one
//   judged new or not against the read marks and marked in the patrol's
//   marks, which the board tree shows.
//
// The worker never touches a window. Everything that concerns the main
// thread (the handler, the patrol's queue and marks, the status bar, the
// busy animation, the tray picture) runs there through synchronize() or a
// queued call. The busy animation and the tray picture go through the model's
// ModelUiHost; the RSS tab picture and the board tree's marks follow the
// signals of RssActivity below.
//
// The fetch itself (FetchRssFeedItems) holds no thread and no window, so
// the tests and the benchmark reach it directly.
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/HttpClient.h"
#include "platform/jobs/Worker.h"
#include "rss/RssFeed.h"

class RssPatrol;

// What one fetch of a feed gave.
struct RssFeedResult {
    bool ok = false;
    std::string url;       // the feed URL asked for
    std::string finalUrl;  // after redirects; empty on failure
    // Why the fetch failed, in FetchRssBody's words (Shift_JIS); empty
    // when ok.
    std::string statusText;
    // Entry 0 the channel's record, then one per item; empty on failure. A
    // body that gives nothing readable still gives the channel's record.
    std::vector<RssItemLine> items;
};

// The client settings of a feed worker: Main.TimeOut for connecting and
// reading, the program's User-Agent, no proxy.
HttpSettings RssHttpSettings();

// The read-mark key of a feed's site: GetUrlDir of the site URL with the
// folder flag on; empty when the site URL is blank.
std::string RssReadMarkKeyOf(const std::string& siteUrl);

// Hooks of one fetch; each runs on the fetching thread, inside the call.
struct RssFetchHooks {
    // The answer's headers have come; contentEncoding as the server sent it.
    std::function<void(const std::string& contentEncoding)> onBodyBegin;
    // Bytes of the body so far, and the Content-Length (-1 when unknown).
    std::function<void(int64_t received, int64_t total)> onProgress;
    // Polled while the transfer runs; true stops it (the fetch fails).
    std::function<bool()> cancelRequested;
};

// GET (gzip asked for and unpacked, redirects to http and https only, at
// most kRssMaxRedirects), charset step and walk of one feed. Any thread;
// never throws.
RssFeedResult FetchRssFeedItems(const HttpClient& client, const std::string& url,
                                const RssFetchHooks& hooks = {});

// Pictures of the RSS tab of the thread-list pane.
constexpr int kRssTabImageIdle = 94;
constexpr int kRssTabImageBusy = 95;

// The state of the feed workers for the window; main thread only. The
// window connects to the signals and reads the state when it builds itself.
class RssActivity : public QObject {
    Q_OBJECT
public:
    static RssActivity& instance();

    // View-mode workers made and not yet ended; the RSS tab shows
    // kRssTabImageBusy while there is one, kRssTabImageIdle otherwise.
    int viewWorkers() const { return viewWorkers_; }
    int rssTabImage() const { return viewWorkers_ > 0 ? kRssTabImageBusy : kRssTabImageIdle; }
    // Patrol workers made and not yet ended: a patrol runs while above 0.
    int patrolWorkers() const { return patrolWorkers_; }

    // Called by the workers (main thread).
    void viewWorkerStep(int delta);
    void patrolWorkerStep(int delta);
    void announceMarksChanged() { emit feedMarksChanged(); }
    void announceNews(int feeds) { emit newsFound(feeds); }

signals:
    // The RSS tab's picture changes (kRssTabImageBusy / kRssTabImageIdle).
    void rssTabImageChanged(int image);
    void patrolRunningChanged(bool running);
    // The patrol's marks changed: the board tree repaints its marks from
    // RssPatrol::lineMark (TThRssRound.h).
    void feedMarksChanged();
    // A patrol worker ended having found news in feeds feeds (the tray
    // picture starts blinking as well, through ModelUiHost).
    void newsFound(int feeds);

private:
    RssActivity() = default;
    int viewWorkers_ = 0;
    int patrolWorkers_ = 0;
};

class TThRss : public Worker {
public:
    // View mode: runs on the main thread once the fetch has ended, ok or not,
    // with the records and the read-mark key of the feed's site. A failure
    // has already been shown in the status bar; the list should keep what it
    // showed.
    using ViewResultHandler = std::function<void(const RssFeedResult& result, const std::string& readMarkKey)>;

    // View mode: one feed. siteUrl gives the read-mark key (RssReadMarkKeyOf).
    // Unless createSuspended it starts at once.
    TThRss(bool createSuspended, const std::string& feedUrl, const std::string& siteUrl,
           ViewResultHandler onResult);
    // Patrol mode: feeds from patrol until its queue is empty, or until a
    // fetch fails. Unless createSuspended it starts at once.
    TThRss(bool createSuspended, std::shared_ptr<RssPatrol> patrol);
    ~TThRss() override;

    // View mode, the usual way: a worker that frees itself when done.
    // Main thread.
    static void StartView(const std::string& feedUrl, const std::string& siteUrl, ViewResultHandler onResult);
    // Asks every feed worker alive to stop (the window's shut-down, and the
    // user's stop through StopRssWork): a fetch under way stops and says so
    // in the status bar, a view worker hands nothing to its handler, a patrol
    // worker judges nothing more, and each ends through its usual end step.
    // Any thread.
    static void TerminateAll();

    // Feeds in which this worker found news (patrol mode).
    int newFeedCount() const { return newFeedCount_.load(); }
    const std::string& readMarkKey() const { return readMarkKey_; }

protected:
    void execute() override;

private:
    void runView();
    void runPatrol();
    RssFeedResult fetch(const std::string& url);
    void postStatus(const std::string& text, int pane, int progress, bool refresh);
    void countActivity();    // main thread
    void uncountActivity();  // main thread

    std::unique_ptr<HttpClient> http_;
    std::string url_;
    std::string readMarkKey_;
    ViewResultHandler onResult_;
    std::shared_ptr<RssPatrol> patrol_;  // patrol mode only
    std::atomic<int> newFeedCount_{0};
    std::atomic<int> lastProgress_{-1};
    // The window's busy count was counted up for this worker (at its
    // construction); counted down once, by the end step or the destructor.
    bool busyCounted_ = false;      // main thread only
    bool activityCounted_ = false;  // main thread only
};
