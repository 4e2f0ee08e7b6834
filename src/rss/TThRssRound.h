#pragma once
// The feed patrol: checks many feeds for news without opening them.
//
// A patrol marks the feeds to check as pending, queues them and starts a few
// feed workers (TThRss in patrol mode) that share the queue; each worker
// takes feed after feed and marks it new or not against the read marks.
//
// The queue and the marks are kept by feed URL, never by tree node: the
// board tree may be built again while a patrol runs (another network chosen,
// feeds edited), and a node of the old tree must never be handed out or
// marked. Each pop looks the feed up in the RSS network's board.txt lines as
// they are then; a feed no longer listed is dropped. The tree shows the
// marks: on RssActivity::feedMarksChanged it asks RssPatrol::LineMark for
// each of its lines.
//
// The queue and the marks are touched on the main thread only (the workers
// pop and report through synchronize()); the workers read the queue's size
// without a lock as their loop test, so that size is atomic.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/jobs/Worker.h"
#include "rss/RssFeed.h"

class StringList;

// Marks of the board tree's feeds and folders (overlay indexes).
constexpr int kRssMarkNone = -1;
constexpr int kRssMarkNew = 0;
constexpr int kRssMarkPending = 2;

// Where a patrol finds the RSS network's lists; each function runs on the
// main thread and may give nullptr (no such network now).
struct RssPatrolSource {
    std::function<StringList*()> boardLines;  // board.txt: folder lines and "name TAB url" feed lines
    std::function<StringList*()> readMarks;   // GetRssList.txt
};
// The RSS network of the model root (Ch2Obj).
RssPatrolSource RssNetworkSource();

// Feed workers a patrol starts for the Main.RssRoundCount setting: 1 to 16.
int RssWorkerCount(int setting);

class RssPatrol {
public:
    explicit RssPatrol(RssPatrolSource source);

    // The program's one patrol, over RssNetworkSource(). Its queue outlives
    // a patrol; every patrol empties it first. Main thread.
    static std::shared_ptr<RssPatrol> shared();

    // --- main thread ---
    // Empties the queue, marks the feeds of the scope pending and queues
    // every pending feed of the board lines in their order, each URL once.
    // scope 0: every feed (marks of feeds no longer listed are forgotten);
    // 1: the feeds of the folder on line selectedLine,
    // or that feed alone (-1 or any other line: none). Feeds above the first
    // folder line are not in the tree and take no part. Returns the number
    // of feeds queued.
    int Begin(int scope, int selectedLine);
    // The next queued feed that the board lines still list; false when the
    // queue is empty. A feed no longer listed is dropped and unmarked.
    bool Pop(std::string& url);
    // A fetch ended with its records: the feed is marked new when an item
    // (entry 1 on) has no read mark or a read mark dated before its shown
    // date, else unmarked. True when it had news.
    bool FeedDone(const std::string& url, const std::vector<RssItemLine>& items);
    // A fetch failed: unmarked.
    void FeedFailed(const std::string& url);
    // The patrol is stopped (the user's stop): the queue empties, and every
    // feed still pending, the ones on their way included, gets back the mark
    // it had before a patrol marked it pending (a feed that was pending
    // already then gets none), so nothing is left waiting for a patrol that
    // no longer runs. True when a mark changed.
    bool Stop();
    // Opening a feed clears its mark.
    void ClearFeedMark(const std::string& url);
    // Empties the queue and forgets every mark.
    void Clear();

    // The mark of a feed URL (kRssMarkNone when it has none).
    int FeedMark(const std::string& url) const;
    // The mark of line index of the board lines: a feed line shows its feed's
    // mark; a folder line shows new when one of its feeds is new, else
    // pending when one is pending, else none; but once one of its feeds was
    // opened, pending comes first (until a patrol finds news in the folder
    // again).
    int LineMark(int index) const;

    // --- any thread ---
    size_t QueuedCount() const { return queued_.load(); }

private:
    void setMark(const std::string& url, int mark);

    RssPatrolSource source_;
    std::deque<std::string> queue_;
    std::atomic<size_t> queued_{0};
    std::unordered_map<std::string, int> marks_;  // feed URL -> mark; absent = none
    // Folder lines where pending wins over new: a feed of theirs was opened
    // since the patrol last found news there.
    std::unordered_set<std::string> pendingFirst_;
    // Feed URL -> the mark it had before a patrol marked it pending; an entry
    // counts only while its feed is still pending.
    std::unordered_map<std::string, int> beforePending_;
    std::string folderLineOf(const std::string& url) const;
};

// News in a parsed feed against the read marks (GetRssList.txt lines):
// an item from entry 1 on without a read mark for its link, or whose read
// mark's date is smaller, as bytes, than its shown date (RssShownDate).
bool RssFeedHasNews(const std::vector<RssItemLine>& items, const StringList& readMarks);

// The patrol starter: in main-thread steps it marks and queues the feeds,
// then starts the feed workers, and ends without waiting for them.
class TThRssRound : public Worker {
public:
    // scope 0: every feed; 1: the selected folder or feed of the board tree.
    // Uses RssPatrol::shared() and Main.RssRoundCount. Unless
    // createSuspended it starts at once.
    TThRssRound(bool createSuspended, int scope);
    // The same over a patrol and selection of the caller's (the tests).
    TThRssRound(bool createSuspended, int scope, std::shared_ptr<RssPatrol> patrol, int selectedLine,
                int workerCount);
    ~TThRssRound() override;

    // Asks every patrol starter alive to stop: one that has not yet started
    // its workers starts none. Any thread.
    static void TerminateAll();

    // Workers started; valid once the starter has ended.
    int workersStarted() const { return workersStarted_.load(); }

protected:
    void execute() override;

private:
    void MarkFeedsPending();
    void StartRssWorkers();

    int scope_ = 0;
    std::shared_ptr<RssPatrol> patrol_;
    int selectedLine_ = -2;  // -2: the board tree's selection, read on the main thread
    int workerCount_ = -1;   // -1: Main.RssRoundCount
    std::atomic<int> workersStarted_{0};
};

// The user's stop of every feed fetch: the feed shown and the patrol end
// at once, their transfers under way included; patrol's queue empties and
// its feeds get back the marks they had before it (RssPatrol::Stop). Read
// marks and the feed list stay as they were. Main thread.
void StopRssWork(const std::shared_ptr<RssPatrol>& patrol = RssPatrol::shared());

// The two patrol commands: every feed, or the selected folder or feed.
// Each starts a TThRssRound that frees itself. Main thread.
void StartRssRefreshAll();
void StartRssRefresh();
