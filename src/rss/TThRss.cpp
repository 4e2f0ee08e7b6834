#include "rss/TThRss.h"

#include <exception>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "model/objects/ModelHelpers.h"
#include "model/objects/ModelUi.h"
#include "platform/jobs/LiveSet.h"
#include "platform/text/Sjis.h"
#include "rss/TThRssRound.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/UrlHelpers.h"

namespace {

constexpr int kDefaultTimeOutSecs = 30;
constexpr int kTrayBusy = 1;
constexpr int kTrayIdle = 0;

const std::string& textFetchFailed()
{
    static const std::string t = utf8ToSjis("RSSの取得に失敗しました: ");
    return t;
}

const std::string& textFetchStopped()
{
    static const std::string t = utf8ToSjis("RSSの取得を中止しました。");
    return t;
}

// Every feed worker alive, so the shut-down and the stop command can ask
// them all to stop.
LiveSet<TThRss>& liveWorkers()
{
    static auto* workers = new LiveSet<TThRss>;  // lives as long as the program
    return *workers;
}

}  // namespace

HttpSettings RssHttpSettings()
{
    NetSettings net = netSettingsSnapshot();
    // A time-out of 0 would wait for ever on a feed that never answers.
    if (net.TimeOut <= 0)
        net.TimeOut = kDefaultTimeOutSecs;
    return httpSettingsOf(net, false);
}

std::string RssReadMarkKeyOf(const std::string& siteUrl)
{
    if (trimText(siteUrl).empty())
        return {};
    return GetUrlDir(siteUrl, true);
}

RssFeedResult FetchRssFeedItems(const HttpClient& client, const std::string& url, const RssFetchHooks& hooks)
{
    RssFeedResult result;
    result.url = url;
    try {
        RssFetchResult fetched = FetchRssBody(client, url, kRssWireBodyCap, [&hooks](HttpRequest& request) {
            if (hooks.onBodyBegin)
                request.onResponseBegin = [&hooks](const HttpResponse& answer) {
                    hooks.onBodyBegin(answer.header("Content-Encoding"));
                };
            if (hooks.onProgress)
                request.onProgress = [&hooks](int64_t received, int64_t total, const HttpResponse&) {
                    hooks.onProgress(received, total);
                    return true;
                };
            if (hooks.cancelRequested)
                request.cancelRequested = hooks.cancelRequested;
        });
        if (!fetched.ok) {
            result.statusText = fetched.error.empty() ? networkErrorMessage(HttpError::Other, "Transfer failed")
                                                      : fetched.error;
            return result;
        }
        result.finalUrl = std::move(fetched.finalUrl);
        // The wire body goes before the walk: a large feed is not held
        // three times over.
        std::string text = RssBodyToSjis(fetched.body);
        std::string().swap(fetched.body);
        result.items = ParseRssFeed(text);
        result.ok = true;
    } catch (const std::exception& e) {
        result = RssFeedResult{};
        result.url = url;
        result.statusText = utf8ToSjis("フィードを読めません") + " (Feed could not be read: " + e.what() + ")";
    }
    return result;
}

// ---------------------------------------------------------------------------

RssActivity& RssActivity::instance()
{
    static RssActivity* activity = new RssActivity;  // lives as long as the program
    return *activity;
}

void RssActivity::viewWorkerStep(int delta)
{
    const int before = rssTabImage();
    viewWorkers_ += delta;
    if (viewWorkers_ < 0)
        viewWorkers_ = 0;
    if (rssTabImage() != before)
        emit rssTabImageChanged(rssTabImage());
}

void RssActivity::patrolWorkerStep(int delta)
{
    const bool before = patrolWorkers_ > 0;
    patrolWorkers_ += delta;
    if (patrolWorkers_ < 0)
        patrolWorkers_ = 0;
    if ((patrolWorkers_ > 0) != before)
        emit patrolRunningChanged(patrolWorkers_ > 0);
}

// ---------------------------------------------------------------------------

TThRss::TThRss(bool createSuspended, const std::string& feedUrl, const std::string& siteUrl,
               ViewResultHandler onResult)
    : http_(std::make_unique<HttpClient>(RssHttpSettings())),
      url_(feedUrl),
      readMarkKey_(RssReadMarkKeyOf(siteUrl)),
      onResult_(std::move(onResult))
{
    liveWorkers().add(this);
    countActivity();
    if (!createSuspended)
        start();
}

TThRss::TThRss(bool createSuspended, std::shared_ptr<RssPatrol> patrol)
    : http_(std::make_unique<HttpClient>(RssHttpSettings())), patrol_(std::move(patrol))
{
    liveWorkers().add(this);
    countActivity();
    if (!createSuspended)
        start();
}

TThRss::~TThRss()
{
    liveWorkers().remove(this);
    terminate();
    waitFor(-1);
    // A worker that never ran its end step (never started) is uncounted here.
    if (activityCounted_ || busyCounted_) {
        synchronizeWithMainThread([this] { uncountActivity(); });
    }
}

void TThRss::TerminateAll()
{
    liveWorkers().forEach([](TThRss* worker) { worker->terminate(); });
}

void TThRss::countActivity()
{
    // Counted from the moment the worker exists, so the RSS tab and the
    // patrol state show the work before the thread has run a step, and the
    // window's shut-down, which waits while the busy count is above 0, waits
    // for a worker whose thread has not yet run at all.
    synchronizeWithMainThread([this] {
        if (patrol_)
            RssActivity::instance().patrolWorkerStep(1);
        else
            RssActivity::instance().viewWorkerStep(1);
        activityCounted_ = true;
        if (ModelUiHost* host = modelUiHost()) {
            host->busyAnimationStep(1);
            busyCounted_ = true;
        }
    });
}

void TThRss::uncountActivity()
{
    // The busy count first: a watcher of the worker count may take the
    // worker's work as done.
    if (busyCounted_) {
        busyCounted_ = false;
        if (ModelUiHost* host = modelUiHost())
            host->busyAnimationStep(-1);
    }
    if (!activityCounted_)
        return;
    activityCounted_ = false;
    if (patrol_)
        RssActivity::instance().patrolWorkerStep(-1);
    else
        RssActivity::instance().viewWorkerStep(-1);
}

void TThRss::StartView(const std::string& feedUrl, const std::string& siteUrl, ViewResultHandler onResult)
{
    auto* worker = new TThRss(true, feedUrl, siteUrl, std::move(onResult));
    worker->setFreeOnTerminate(true);
    worker->start();
}

void TThRss::postStatus(const std::string& text, int pane, int progress, bool refresh)
{
    // Queued, not waited for: the status bar needs no answer, and a transfer
    // should not stall on the main thread for every progress step.
    StatusData status;
    status.text = text;
    status.pane = pane;
    status.progress = progress;
    status.refresh = refresh;
    runOnMainThread([status] { SetStatusText(status); });
}

RssFeedResult TThRss::fetch(const std::string& url)
{
    lastProgress_ = -1;
    RssFetchHooks hooks;
    hooks.onBodyBegin = [](const std::string& contentEncoding) { setGaugeColorFor(contentEncoding); };
    hooks.onProgress = [this](int64_t received, int64_t total) {
        if (total <= 0)
            return;
        const int percent = static_cast<int>(received * 100 / total);
        if (percent != lastProgress_.exchange(percent))
            postStatus("", StatusPaneSub1, percent, false);
    };
    hooks.cancelRequested = [this] { return terminated(); };
    RssFeedResult result = FetchRssFeedItems(*http_, url, hooks);
    // Stopped, whether or not the last bytes had come: nothing of it is used.
    if (terminated())
        postStatus(textFetchStopped() + " (" + url + ")", StatusPaneMain, 0, false);
    else if (result.ok)
        postStatus("", StatusPaneSub1, 100, true);
    else
        postStatus(httpFailureText(textFetchFailed() + result.statusText, url), StatusPaneMain, 0, false);
    return result;
}

void TThRss::execute()
{
    const bool viewMode = !patrol_;
    synchronize([] {
        if (ModelUiHost* host = modelUiHost())
            host->setTrayIconIndex(kTrayBusy);
    });
    try {
        if (viewMode)
            runView();
        else
            runPatrol();
    } catch (const std::exception& e) {
        postStatus(textFetchFailed() + e.what(), StatusPaneMain, 0, false);
    }
    // The gauge is cleared after this worker's last progress report.
    postStatus("", StatusPaneSub1, 0, true);
    synchronize([this] {
        const int news = newFeedCount_.load();
        ModelUiHost* host = modelUiHost();
        if (news > 0) {
            if (host)
                host->setTrayAnimate(true);
            RssActivity::instance().announceNews(news);
        }
        if (host)
            host->setTrayIconIndex(kTrayIdle);
        // Last: a watcher of the counts may take the worker's work as done.
        uncountActivity();
    });
}

void TThRss::runView()
{
    const RssFeedResult result = fetch(url_);
    if (terminated())
        return;
    synchronize([this, &result] {
        if (onResult_)
            onResult_(result, readMarkKey_);
    });
}

void TThRss::runPatrol()
{
    // The size test runs here without a lock; the pop on the main thread
    // decides, so each feed goes to exactly one worker.
    while (patrol_->QueuedCount() > 0 && !terminated()) {
        std::string url;
        bool got = false;
        synchronize([&] { got = patrol_->Pop(url); });
        if (!got)
            break;
        const RssFeedResult result = fetch(url);
        synchronize([&] {
            // Stopped: the stop has given the feed its mark back already
            // (StopRssWork), and nothing fetched is used.
            if (terminated())
                return;
            if (result.ok) {
                if (patrol_->FeedDone(url, result.items))
                    ++newFeedCount_;
            } else {
                // Failed: never left pending.
                patrol_->FeedFailed(url);
            }
            RssActivity::instance().announceMarksChanged();
        });
        // A failed fetch ends this worker; the others go on with the queue.
        if (!result.ok || terminated())
            break;
    }
}
