#pragma once
// What a thread download hands back to whoever started it.
//
// The display worker of the thread view holds one of these (through a
// shared_ptr) and passes it to the download worker TThDownLoad; so can any
// other caller (the plain fetch of ThreadDisplay.h, the tests). The download
// worker keeps its own shared_ptr, so the event, the result and the counts
// stay valid for both sides however their lifetimes end.
//
// Hand-over: the worker fills the thread's NewLines (under its ListLock)
// and signals Event once, when it ends, whatever happened. The waiting side
// never waits for ever: waitForDownload gives up when the worker shows no
// sign of life for longer than its requests' own time-outs allow, and then
// asks it to stop.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/jobs/AutoResetEvent.h"
#include "shared/text/Jconvert.h"

class LineFileDraft;
class TCh2Thread;

class DownloadOwner {
public:
    // thread must be a live thread object (made by TCh2Thread::Create).
    // Main thread.
    DownloadOwner(std::shared_ptr<TCh2Thread> thread, bool preview);
    DownloadOwner(const DownloadOwner&) = delete;
    DownloadOwner& operator=(const DownloadOwner&) = delete;

    // Results of a download.
    enum Result : int {
        ResultOk = 0,        // done; new lines (if any) are in NewLines
        ResultTimeout = 1,   // a read time-out (or the waiting side gave up)
        ResultRefetch = 2,   // the whole log was fetched again: the thread's
                             // stored lines were emptied just before the end,
                             // NewLines holds the whole thread
    };

    const std::shared_ptr<TCh2Thread> Thread;
    const bool Preview;
    // The thread's URL on the board's new server, empty unless the board
    // has moved (MovedThreadUrl). Set before the download starts.
    std::string MovedUrl;
    // Where the thread's log will be saved, when this download is its first
    // and nothing is stored there yet: the worker then writes the log there
    // as its lines come (LogDraft), so that the save after the fetch only
    // puts it in place. Empty otherwise. Set before the download starts.
    std::string DraftPath;
    // The log as the worker wrote it so far, made at the first lines; the
    // save uses it only when it holds exactly the lines saved. Written by
    // the worker before it signals Event.
    std::shared_ptr<LineFileDraft> LogDraft;
    // What the download is started with, read from the thread on the main
    // thread (PrepareThreadDownload): true once read.
    bool Prepared = false;
    std::string DatUrl;
    int KnownSize = 0;       // FetchedBytes
    int ScriptType = 0;      // the board's
    bool PostsHeld = false;  // DatLines holds posts
    int LogSize = 0;
    std::string Title;
    std::string ShownTitle;  // the title the reader sees (the own one first)
    std::string HeldServerModified;  // the thread's ServerModified
    // A server does not change a thread's layout: while a log in the "<>"
    // layout is held, a whole answer in the comma layout is some notice,
    // never the log to replace it.
    bool CommaLayoutAllowed = true;
    IncomingCharset BoardCharset = IncomingCharset::Unknown;  // what the board is known to write in
    IncomingCharset LogCharset = IncomingCharset::Unknown;    // what the log held was read in
    bool MainNetwork = false;                                 // the thread's network is the main one

    AutoResetEvent Event;
    std::atomic<int> ResultCode{ResultOk};
    // Where the server's log that the thread holds ends once the new lines
    // are taken, in the server's own bytes (those of the log as it was sent,
    // not of the Shift_JIS log held): the next renew asks from there. -1
    // when nothing of the log is known anew (a 304, a failure, a time-out
    // before a line came).
    std::atomic<int> ServerBytes{-1};
    // The reader asked for the whole log again (set from the thread by
    // StartThreadDownload): it replaces the one held once it has come
    // whole, and only then.
    bool WholeRefetch = false;

    // The Last-Modified of the answer that the new lines came in (a whole
    // or partial answer read to its end), and whether such an answer came
    // at all: a 304, an error or a time-out leaves ServerModifiedCame false.
    // Written by the worker before it signals Event.
    std::string ServerModified;
    bool ServerModifiedCame = false;
    // Neither the live server nor the past-log archive had the thread's log.
    bool Fallen = false;
    // The fetch failed: no answer came (a refused connection or certificate,
    // a name that does not resolve), one with an error status, or one that
    // was no log (a page, a text, nothing, a refusal), or a whole log that
    // is only the first part of the one held. Nothing of the thread is
    // known anew. Written by the worker before it signals Event.
    std::atomic<bool> Failed{false};

    // The thread's FetchedBytes when the download started (0: the whole
    // log was asked for). Set by StartThreadDownload.
    std::atomic<int> StartSize{0};

    // Set by the waiting side when it gives up; the worker stops at once.
    std::atomic<bool> Cancelled{false};

    // The worker calls this whenever something happens (a request starts,
    // bytes arrive).
    void touch();

    // Waits for Event. On the main thread, the worker's synchronised steps
    // run while it waits, and what it handed over before it ended has run
    // when it returns true. Gives up when the worker has shown no sign of life
    // for idleLimitMs (negative: the default, twice Main.TimeOut plus ten
    // seconds); it then sets Cancelled and ResultTimeout and returns false.
    // Once stopRequested (when given) says yes, the worker is told to stop
    // (Cancelled, which ends its transfer at once) and its end is awaited as
    // before: the user's stop ends a fetch that a trickling server would
    // otherwise hold.
    bool waitForDownload(int idleLimitMs = -1, const std::function<bool()>& stopRequested = {});

    // The default idle limit.
    static int defaultIdleLimitMs();

private:
    std::atomic<int64_t> lastActivityMs_{0};
};

// The thread's URL on the server of its board's URL: empty when the thread's
// dat URL lies in the board, on its server by any spelling of it (as the
// connection reads both) and under its scheme; otherwise the board's scheme
// and server followed by the thread's path.
std::string MovedThreadUrl(const TCh2Thread& thread);

// Reads what the download of owner's thread starts with (its DatUrl,
// FetchedBytes, its board's ScriptType, whether the whole log was asked for
// again, where a first log is written as it comes) into owner. Main thread.
// A worker started where the main thread is busy (painting a new tab) then
// sends its request at once, without waiting for it.
void PrepareThreadDownload(DownloadOwner& owner);

// Starts the download worker for owner: the thread's DatUrl, owner's
// MovedUrl, the thread's FetchedBytes, its board's ScriptType and owner's
// Preview, as PrepareThreadDownload read them (read now, on the main thread,
// when it was not called). The worker frees itself when done. Any thread.
void StartThreadDownload(const std::shared_ptr<DownloadOwner>& owner);
