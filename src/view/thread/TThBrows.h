#pragma once
// The display worker: shows one thread in its tab, or writes it into an
// HTML file.
//
// A run in a tab writes the skin's header and the stored posts into the
// tab's document, fetches the new posts through the download worker
// (TThDownLoad, started through a DownloadOwner that this worker holds),
// writes each new post the moment it is rendered, renders the new posts
// into the thread's post HTML for later showings, brings the thread's
// counters, caption, auto-renew state and list rows up to date, stores the
// log and writes the footer. With Frm_C.HtmlWriteType not 0 and a tab that
// already shows the thread, a run appends its new posts to the open
// document and writes neither header, stored posts nor footer.
//
// Threads: the waiting and the rendering of the new posts into the post
// HTML run on the worker's own thread; everything that touches the
// document, the tab or the thread's counters runs on the main thread
// through synchronize. The wait on the download worker ends when that worker
// ends (it signals its owner's event whatever happened) and never lasts for
// ever: a download that shows no sign of life is given up and told to stop.
//
// Lifetime: the worker holds the thread by shared_ptr and the tab by
// weak_ptr, so a thread freed or a tab closed while it runs leaves nothing
// it uses behind. The thread's Freed flag is its request to stop: every
// step tests it first and then touches neither the thread's windows nor the
// model. The thread's DisplayWorker points at the worker from construction
// until it has ended (its end runs on the main thread).
#include <memory>
#include <string>

#include "platform/files/StringList.h"
#include "platform/jobs/Worker.h"

class Browser;
class DownloadOwner;
class TCh2Thread;
class ThreadBrowserTab;

class TThBrows : public Worker {
public:
    // Main thread. tab null with a fileName: a save-as-HTML run. The thread
    // must be live and not busy (Start checks that).
    TThBrows(std::shared_ptr<TCh2Thread> thread, const std::shared_ptr<ThreadBrowserTab>& tab,
             std::string fileName, int jumpTo, bool fetch, bool preview, bool background);
    ~TThBrows() override;

    // Makes and starts a worker that frees itself when done. False when the
    // thread is freed or busy, or when there is neither a tab nor a file.
    static bool Start(TCh2Thread& thread, const std::shared_ptr<ThreadBrowserTab>& tab, const std::string& fileName,
                      int jumpTo, bool fetch, bool preview, bool background);

    // True when the run appends to a document that already shows the thread.
    bool appendMode() const { return append_; }
    // True when the run renews, in place, a document that it would otherwise
    // write anew: what the last run wrote after its stored posts goes, the
    // rest stays (see markedRunFits).
    bool inPlaceMode() const { return inPlace_; }

protected:
    void execute() override;

private:
    void runInTab();
    void runToFile();

    // Main-thread steps.
    void WriteStoredDocument();
    void WriteHeader();
    void WriteStoredRes();
    // Marks the document's end after the stored posts written (written of
    // them), for a later renew to go on from.
    void markStoredEnd(int written);
    bool WriteAtMark();
    void WriteFooter();
    void SyncWriteHtml(const std::string& html);
    void SyncScroll();
    void SyncTakeFetched();
    void SyncWriteNewRes();
    void SyncFinish();
    // The thread's title from the first line of its log.
    void takeTitleFromLog();
    void finishRun();  // the end, on the main thread (onTerminate)
    // Holds or releases the tab browser's writes (Browser::holdWrites) for this run.
    void holdWrites(bool held);

    // Waits for the download worker if one was started; never for ever.
    void waitForDownloadEnd();
    // The thread was freed or the worker told to stop.
    bool stopping() const;
    // The tab while the run may still write into it (main thread).
    std::shared_ptr<ThreadBrowserTab> liveTab() const;
    std::string headerHtml() const;
    // Whether the document's mark lets this run write in place.
    bool markedRunFits(Browser& browser) const;

    std::shared_ptr<TCh2Thread> thread_;
    std::weak_ptr<ThreadBrowserTab> tab_;
    bool hasTab_ = false;
    std::shared_ptr<DownloadOwner> owner_;
    bool downloadStarted_ = false;
    bool downloadEnded_ = false;

    std::string FileName;
    StringList FileLines;
    int JumpTo = 0;
    bool Fetch = false;
    bool Preview = false;
    bool Background = false;
    bool AfterNew = false;
    TCh2Thread* PrevTag = nullptr;  // compared only, never followed
    int SavedImage = 37;
    int OldCount = 0;
    bool append_ = false;
    bool inPlace_ = false;
    bool rewritten_ = false;  // a renew in place that had to write the document anew
    bool storedWritten_ = false;  // the header and stored posts went in when the run was made
    bool held_ = false;           // the tab's browser holds this run's writes (holdWrites)
    std::string writtenHeader_;
    int newPosts_ = 0;
    bool postHtmlDropped_ = false;  // an extraction emptied the post HTML
    // The fetched lines went into the thread and its log before the display
    // (SyncTakeFetched): the display takes them from DatLines, freshCount_
    // posts from post freshBase_ + 1 on (NewLines stays empty; a long log
    // is not copied for it).
    bool logTaken_ = false;
    int freshBase_ = 0;
    int freshCount_ = 0;
    bool postHtmlAdded_ = false;
};
