#pragma once
// Putting a thread on screen and bringing it up to date: the model's side.
//
// TCh2Thread's display operations (Open, ReShow, Renew, Reget, RefreshState,
// ShowProperty, SetAutoRenew, OnRenewTimer) live in TCh2ThreadDisplay.cpp.
// They start the thread view's display worker through
// ModelUiHost::startDisplayWorker. Until the thread view provides one, the
// default is the plain fetch below: it downloads the new posts and appends
// them to the thread, stores the log and refreshes the lists, without
// rendering anything.
//
// The steps a display worker takes on the main thread around a download are
// here as functions, so the thread view's worker and the plain fetch share
// them. Everything here runs on the main thread.
#include <memory>
#include <string>

#include "model/objects/ModelUi.h"

class DownloadOwner;
class TCh2Thread;
class StringList;

// True while a display worker (DisplayWorker) or a plain fetch runs for the
// thread: the display operations then do nothing.
bool ThreadBusy(const TCh2Thread& thread);

// Starts the display worker through the registered host (or the plain
// fetch when there is none). False when nothing started.
bool StartDisplayWorker(TCh2Thread& thread, ThreadTab* tab, const std::string& fileName, int jumpTo, bool fetch,
                        int extra, bool preview, bool background);

// The plain fetch: what ModelUiHost::startDisplayWorker does by default.
bool startPlainThreadFetch(TCh2Thread& thread, ThreadTab* tab, const std::string& fileName, int jumpTo,
                           bool fetch, int extra, bool preview, bool background);

// --- the display worker's main-thread steps ---

// Before a display: NewPostCount 0; a thread without posts also loses its
// stored lines, rendered posts and last fetch time. NewLines is emptied.
void PrepareThreadDisplay(TCh2Thread& thread);

// After the download: takes the thread's NewLines (leaving it empty),
// stamps LastFetch with the local time unless the download timed out or failed,
// appends the lines to DatLines and sets NewPostCount, PostCount, LogSize
// and FetchedBytes (the owner's ServerBytes, where the server's log held
// now ends; left as it was when that is not known anew). After a whole log
// the reader asked for again, the thread's old state lines go (its save
// writes its line anew). Returns the number of new posts.
int TakeFetchedLines(TCh2Thread& thread, DownloadOwner& owner);

// The thread's title as its log's first line gives it, where it gives one:
// after the log was taken, so that a log taken again whole (read in another
// charset, or edited by its server) brings its own title back too.
void TakeTitleFromLog(TCh2Thread& thread);

// A fetch that went well says what it brought in the main pane, in place of
// whatever an earlier fetch said (its failure): the new posts, none, or the
// whole log taken again. A failure, a time-out, a fallen thread or a preview
// has said its own.
void SayFetchResult(const TCh2Thread& thread, const DownloadOwner& owner);

// The thread's rows in the lists after a fetch; none changes when the first
// fetch of a thread failed.
void RefreshRowsAfterFetch(TCh2Thread& thread, const DownloadOwner& owner);

// Stores the log when Main.LogSave is on and the download was no preview,
// unless a failed fetch brought nothing.
// A whole fetch that timed out holds only part of the log: it never
// replaces a log file that is already stored.
void SaveFetchedLog(TCh2Thread& thread, const DownloadOwner& owner);

// The end of one fetch for the auto-renew cycle. With AutoRenew on and no
// new post: EmptyRenewCount + 1 and the timer's interval grows by a tenth
// of itself. Otherwise the spacing returns to RenewInterval and the count to
// 0, and, unless background, the thread's state is shown and its tab
// activated. A background run whose thread is in the active tab (the tabs of
// the last run coming back) shows the state too, and leaves the keyboard
// where it is. Returns true when RenewSound should be played (AutoRenew on,
// new posts, the file exists).
bool FinishRenewCycle(TCh2Thread& thread, int newPosts, bool background);

// Tab images of a thread tab.
namespace ThreadTabImage {
constexpr int Normal = 37;
constexpr int Working = 38;
constexpr int Locked = 39;
constexpr int LockedToo = 40;
constexpr int AutoRenew = 51;
constexpr int Fallen = 52;
}  // namespace ThreadTabImage

// The image a thread tab shows once a display worker has ended, from the one
// it showed before: a locked tab stays locked, a renewing one shows so, a
// fallen thread shows the fallen picture, and a tab whose thread is found
// again loses it.
int ThreadTabImageAfterRun(const TCh2Thread& thread, int before);

// What RefreshState shows for a thread, computed without any window.
struct ThreadCommandLook {
    std::string caption;  // Shift_JIS
    std::string hint;
    int image = 0;
    bool checked = false;
};
struct ThreadStateInfo {
    std::string caption;        // "[board] title (posts)"
    std::string windowCaption;  // "Zavel2 - " + caption
    std::string titleHint;      // the first post as plain text, "" when none
    int memoImage = 72;         // 73 when the memo file exists
    bool markEnabled = false;   // ActResGoMark
    std::string markNumber;     // the reading mark's post number, "" when none
    std::string markHint;
    ThreadCommandLook bookmark; // ActThreadSetBookmark
    ThreadCommandLook store;    // ActThreadSetStore
    std::string url;            // the URL box: GetUrl(0, true)
};
ThreadStateInfo threadStateInfo(const TCh2Thread& thread);
