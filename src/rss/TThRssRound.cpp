#include "rss/TThRssRound.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "model/objects/ModelHelpers.h"
#include "model/objects/ModelUi.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/jobs/LiveSet.h"
#include "platform/files/StringList.h"
#include "rss/RssReadMarks.h"
#include "rss/TThRss.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"

namespace {

constexpr int kMaxRssWorkers = 16;

// A board line split as the board tree reads it: a folder line's value is
// "0" or "1" (collapsed or not); any other line under a folder is a feed
// whose URL is the text after the first TAB.
struct BoardLine {
    bool folder = false;
    std::string url;  // feeds only; empty when the line has no TAB
};

BoardLine readBoardLine(const std::string& line)
{
    BoardLine b;
    const size_t tab = line.find('\t');
    const std::string_view rest =
        tab == std::string::npos ? std::string_view(line) : std::string_view(line).substr(tab + 1);
    if (rest == "0" || rest == "1") {
        b.folder = true;
        return b;
    }
    if (tab != std::string::npos)
        b.url = trimText(rest);
    return b;
}

// The feed URLs of the lines in their order, each with the line it is on:
// only feeds below a folder line are in the tree.
template <typename Fn>
void forEachFeed(const StringList& lines, Fn&& fn)
{
    bool underFolder = false;
    for (int i = 0; i < lines.count(); ++i) {
        const BoardLine b = readBoardLine(lines[i]);
        if (b.folder) {
            underFolder = true;
            continue;
        }
        if (underFolder && !b.url.empty())
            fn(i, b.url);
    }
}

// Every patrol starter alive, so the stop command can reach them.
LiveSet<TThRssRound>& liveRounds()
{
    static auto* rounds = new LiveSet<TThRssRound>;  // lives as long as the program
    return *rounds;
}

}  // namespace

RssPatrolSource RssNetworkSource()
{
    auto rssNet = []() -> TCh2Net* { return Ch2Obj ? Ch2Obj->FindNetByKind(TCh2Net::KindRss) : nullptr; };
    RssPatrolSource source;
    source.boardLines = [rssNet]() -> StringList* {
        TCh2Net* net = rssNet();
        return net ? &net->BoardLines : nullptr;
    };
    source.readMarks = [rssNet]() -> StringList* {
        TCh2Net* net = rssNet();
        return net ? &net->RssLines : nullptr;
    };
    return source;
}

int RssWorkerCount(int setting)
{
    return std::clamp(setting, 1, kMaxRssWorkers);
}

bool RssFeedHasNews(const std::vector<RssItemLine>& items, const StringList& readMarks)
{
    if (items.size() < 2)
        return false;
    // The first line of each link, found in one pass rather than one search
    // of the whole list per item.
    std::unordered_map<std::string_view, int> firstLine;
    firstLine.reserve(static_cast<size_t>(readMarks.count()));
    for (int i = 0; i < readMarks.count(); ++i) {
        const std::string_view line = readMarks[i];
        const size_t tab = line.find('\t');
        if (tab != std::string_view::npos)
            firstLine.try_emplace(line.substr(0, tab), i);
    }
    for (size_t i = 1; i < items.size(); ++i) {
        const auto found = firstLine.find(RssReadMarkLink(items[i].link));
        if (found == firstLine.end())
            return true;
        if (ExtractField(readMarks[found->second], "\t", 1) < RssShownDate(items[i].date))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------

RssPatrol::RssPatrol(RssPatrolSource source) : source_(std::move(source)) {}

std::shared_ptr<RssPatrol> RssPatrol::shared()
{
    static const std::shared_ptr<RssPatrol> patrol = std::make_shared<RssPatrol>(RssNetworkSource());
    return patrol;
}

void RssPatrol::setMark(const std::string& url, int mark)
{
    if (mark == kRssMarkNone)
        marks_.erase(url);
    else
        marks_[url] = mark;
}

int RssPatrol::Begin(int scope, int selectedLine)
{
    queue_.clear();
    queued_ = 0;
    const StringList* lines = source_.boardLines ? source_.boardLines() : nullptr;
    if (!lines)
        return 0;

    // A patrol that is stopped gives each feed back what it had before: kept
    // here for every feed marked pending now. A feed pending from an earlier
    // patrol keeps what it had before that one.
    const std::unordered_map<std::string, int> marksBefore = marks_;
    auto setPending = [&](const std::string& url) {
        const auto found = marksBefore.find(url);
        const int before = found == marksBefore.end() ? kRssMarkNone : found->second;
        if (before != kRssMarkPending)
            beforePending_[url] = before;
        else
            beforePending_.try_emplace(url, kRssMarkNone);
        setMark(url, kRssMarkPending);
    };

    if (scope == 0) {
        // Every feed of the tree is checked again; marks of feeds no longer
        // in it go.
        marks_.clear();
        pendingFirst_.clear();
        forEachFeed(*lines, [&](int, const std::string& url) { setPending(url); });
    } else if (selectedLine >= 0 && selectedLine < lines->count()) {
        // The selected folder's feeds (up to the next folder line), or the
        // selected feed alone.
        const BoardLine selected = readBoardLine((*lines)[selectedLine]);
        if (!selected.folder) {
            forEachFeed(*lines, [&](int i, const std::string& url) {
                if (i == selectedLine)
                    setPending(url);
            });
        } else {
            for (int k = selectedLine + 1; k < lines->count(); ++k) {
                const BoardLine feed = readBoardLine((*lines)[k]);
                if (feed.folder)
                    break;
                if (!feed.url.empty())
                    setPending(feed.url);
            }
        }
    }

    std::unordered_set<std::string> queued;
    forEachFeed(*lines, [&](int, const std::string& url) {
        if (FeedMark(url) == kRssMarkPending && queued.insert(url).second)
            queue_.push_back(url);
    });
    queued_ = queue_.size();
    return static_cast<int>(queue_.size());
}

bool RssPatrol::Pop(std::string& url)
{
    const StringList* lines = source_.boardLines ? source_.boardLines() : nullptr;
    while (!queue_.empty()) {
        std::string next = std::move(queue_.front());
        queue_.pop_front();
        queued_ = queue_.size();
        bool listed = false;
        if (lines)
            forEachFeed(*lines, [&](int, const std::string& u) { listed = listed || u == next; });
        if (listed) {
            url = std::move(next);
            return true;
        }
        // Gone from the lists since it was queued (feeds edited, another
        // tree built): nothing to fetch, nothing to leave marked.
        setMark(next, kRssMarkNone);
    }
    return false;
}

bool RssPatrol::FeedDone(const std::string& url, const std::vector<RssItemLine>& items)
{
    static const StringList kNoMarks;
    const StringList* marks = source_.readMarks ? source_.readMarks() : nullptr;
    const bool news = RssFeedHasNews(items, marks ? *marks : kNoMarks);
    setMark(url, news ? kRssMarkNew : kRssMarkNone);
    // The patrol found news: the folder shows it at once again.
    if (news)
        pendingFirst_.erase(folderLineOf(url));
    return news;
}

std::string RssPatrol::folderLineOf(const std::string& url) const
{
    const StringList* lines = source_.boardLines ? source_.boardLines() : nullptr;
    if (!lines)
        return {};
    std::string folder;
    for (int i = 0; i < lines->count(); ++i) {
        const BoardLine b = readBoardLine((*lines)[i]);
        if (b.folder)
            folder = (*lines)[i];
        else if (!folder.empty() && b.url == url)
            return folder;
    }
    return {};
}

void RssPatrol::FeedFailed(const std::string& url)
{
    setMark(url, kRssMarkNone);
}

void RssPatrol::ClearFeedMark(const std::string& url)
{
    const std::string feed = trimText(url);
    setMark(feed, kRssMarkNone);
    // After an open the folder shows pending first: a sibling still waiting
    // for the patrol is not done yet, whatever another one found.
    const std::string folder = folderLineOf(feed);
    if (!folder.empty())
        pendingFirst_.insert(folder);
}

bool RssPatrol::Stop()
{
    queue_.clear();
    queued_ = 0;
    bool changed = false;
    std::vector<std::string> pending;
    for (const auto& [url, mark] : marks_)
        if (mark == kRssMarkPending)
            pending.push_back(url);
    for (const std::string& url : pending) {
        const auto found = beforePending_.find(url);
        setMark(url, found == beforePending_.end() ? kRssMarkNone : found->second);
        changed = true;
    }
    beforePending_.clear();
    return changed;
}

void RssPatrol::Clear()
{
    queue_.clear();
    queued_ = 0;
    marks_.clear();
    pendingFirst_.clear();
    beforePending_.clear();
}

int RssPatrol::FeedMark(const std::string& url) const
{
    const auto found = marks_.find(url);
    return found == marks_.end() ? kRssMarkNone : found->second;
}

int RssPatrol::LineMark(int index) const
{
    const StringList* lines = source_.boardLines ? source_.boardLines() : nullptr;
    if (!lines || index < 0 || index >= lines->count())
        return kRssMarkNone;
    const BoardLine b = readBoardLine((*lines)[index]);
    if (!b.folder) {
        // A feed above the first folder is not in the tree.
        for (int k = index - 1; k >= 0; --k)
            if (readBoardLine((*lines)[k]).folder)
                return b.url.empty() ? kRssMarkNone : FeedMark(b.url);
        return kRssMarkNone;
    }
    bool pending = false;
    bool news = false;
    for (int k = index + 1; k < lines->count(); ++k) {
        const BoardLine feed = readBoardLine((*lines)[k]);
        if (feed.folder)
            break;
        const int mark = feed.url.empty() ? kRssMarkNone : FeedMark(feed.url);
        news = news || mark == kRssMarkNew;
        pending = pending || mark == kRssMarkPending;
    }
    if (pendingFirst_.count((*lines)[index]))
        return pending ? kRssMarkPending : news ? kRssMarkNew : kRssMarkNone;
    return news ? kRssMarkNew : pending ? kRssMarkPending : kRssMarkNone;
}

// ---------------------------------------------------------------------------

TThRssRound::TThRssRound(bool createSuspended, int scope) : scope_(scope), patrol_(RssPatrol::shared())
{
    liveRounds().add(this);
    if (!createSuspended)
        start();
}

TThRssRound::TThRssRound(bool createSuspended, int scope, std::shared_ptr<RssPatrol> patrol, int selectedLine,
                         int workerCount)
    : scope_(scope), patrol_(std::move(patrol)), selectedLine_(selectedLine), workerCount_(workerCount)
{
    liveRounds().add(this);
    if (!createSuspended)
        start();
}

TThRssRound::~TThRssRound()
{
    liveRounds().remove(this);
    terminate();
    waitFor(-1);
}

void TThRssRound::TerminateAll()
{
    liveRounds().forEach([](TThRssRound* round) { round->terminate(); });
}

void TThRssRound::execute()
{
    // Stopped before or between its steps (the stop runs on the main thread
    // too, and gives the marks back itself): no worker starts.
    synchronize([this] {
        if (!terminated())
            MarkFeedsPending();
    });
    synchronize([this] {
        if (!terminated())
            StartRssWorkers();
    });
}

void TThRssRound::MarkFeedsPending()
{
    int selected = selectedLine_;
    if (selected == -2) {
        // The board tree's selected node, looked up among the lines it was
        // built from; no selection (or another network's tree) selects none.
        selected = -1;
        ModelUiHost* host = modelUiHost();
        TreeUi* tree = host ? host->boardTree() : nullptr;
        const TCh2Net* rss = Ch2Obj ? Ch2Obj->FindNetByKind(TCh2Net::KindRss) : nullptr;
        if (tree && rss && Ch2Obj->CurrentNet == rss) {
            if (const UiHandle node = tree->selectedNode())
                selected = rss->BoardLines.indexOfObject(node);
        }
    }
    patrol_->Begin(scope_, selected);
    RssActivity::instance().announceMarksChanged();
}

void TThRssRound::StartRssWorkers()
{
    if (patrol_->QueuedCount() == 0)
        return;
    const int count = RssWorkerCount(workerCount_ >= 0 ? workerCount_ : Cfg.Main.RssRoundCount);
    for (int i = 0; i < count; ++i) {
        auto* worker = new TThRss(true, patrol_);
        worker->setFreeOnTerminate(true);
        worker->start();
        ++workersStarted_;
    }
}

void StopRssWork(const std::shared_ptr<RssPatrol>& patrol)
{
    TThRssRound::TerminateAll();
    TThRss::TerminateAll();
    if (patrol && patrol->Stop())
        RssActivity::instance().announceMarksChanged();
}

void StartRssRefreshAll()
{
    auto* round = new TThRssRound(true, 0);
    round->setFreeOnTerminate(true);
    round->start();
}

void StartRssRefresh()
{
    auto* round = new TThRssRound(true, 1);
    round->setFreeOnTerminate(true);
    round->start();
}
