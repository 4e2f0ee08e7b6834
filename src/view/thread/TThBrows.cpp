#include "view/thread/TThBrows.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <span>

#include "model/fetch/DatLine.h"
#include "model/fetch/DownloadOwner.h"
#include "model/objects/ModelUi.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/text/Sjis.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/files/Skin.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "view/browser/Browser.h"
#include "view/browser/BrowserHelpers.h"
#include "view/hiding/Filters.h"
#include "view/render/PostContainment.h"
#include "view/render/PostRenderer.h"
#include "view/render/RenderContext.h"
#include "view/render/SkinTemplate.h"
#include "view/popup/StoredPostWindow.h"
#include "view/browser/ThreadBrowserTab.h"

namespace {

// The busy animation counts running workers; both steps run on the main
// thread, so the count can never go below zero in between.
void busyAnimation(int delta)
{
    if (ModelUiHost* host = modelUiHost())
        host->busyAnimationStep(delta);
}

bool lockedImage(int image)
{
    return image == ThreadTabImage::Locked || image == ThreadTabImage::LockedToo;
}

// How often the new-post pass lets the window handle its pending events:
// after the posts at indexes 3, 12, 48, 192..., so that the first posts are
// drawn soon, and besides whenever it has gone on for kMostBusyMs since it
// last did, so that the window never stops answering for long, however
// many posts came. It does not wait for the page to take what was written:
// on a long thread each round trip to the page costs a layout of the whole
// document, and the page takes the posts in order anyway.
constexpr int kFirstCatchUp = 3;
constexpr int kCatchUpMs = 0;
constexpr qint64 kMostBusyMs = 50;

}  // namespace

TThBrows::TThBrows(std::shared_ptr<TCh2Thread> thread, const std::shared_ptr<ThreadBrowserTab>& tab,
                   std::string fileName, int jumpTo, bool fetch, bool preview, bool background)
    : thread_(std::move(thread)),
      tab_(tab),
      hasTab_(tab != nullptr),
      FileName(std::move(fileName)),
      JumpTo(jumpTo),
      // A preview always fetches and waits: a download left running after
      // its display worker has gone would have nobody to hand its lines to.
      Fetch(tab && (fetch || preview)),
      Preview(tab && preview),
      Background(background)
{
    TCh2Thread& t = *thread_;
    t.DisplayWorker = this;
    busyAnimation(1);
    PrevTag = tab ? tab->thread() : nullptr;
    OldCount = t.PostCount;
    PrepareThreadDisplay(t);
    owner_ = std::make_shared<DownloadOwner>(thread_, Preview);
    owner_->MovedUrl = MovedThreadUrl(t);
    // Read here, so that the worker's request goes out while the window
    // paints the tab, not after.
    if (Fetch)
        PrepareThreadDownload(*owner_);

    if (tab) {
        {
            std::lock_guard<std::recursive_mutex> lock(t.ListLock);
            append_ = Cfg.Frm_C.HtmlWriteType.get() != 0 && PrevTag == &t && t.LogSize != 0 &&
                      t.DatLines.count() > 0;
            inPlace_ = !append_ && Fetch && !Preview && PrevTag == &t && t.LogSize != 0 && t.DatLines.count() > 0 &&
                       markedRunFits(*tab->browser());
        }
        // A locked tab stays locked whatever the run writes into it.
        const int image = tab->tabImage();
        SavedImage = PrevTag == &t || lockedImage(image) ? image : ThreadTabImage::Normal;
        tab->setTabImage(ThreadTabImage::Working);
        // Written anew, the document comes back where the reader has it now.
        if (PrevTag == &t) {
            int top = 0;
            ReadingAnchor anchor;
            if (tab->readingPlace(top, anchor))
                t.SetReadingPlace(top, anchor);
        }
        if (!append_ && !inPlace_)
            OpenThreadDocument(*tab->browser(), t.PostCount);
        // From here on the tab holds the thread, so that closing the tab
        // frees it even before anything has been written.
        tab->setThread(&t);
        // A document written anew takes its header and stored posts now,
        // before the window paints the new tab and before the download
        // starts: the engine lays them out meanwhile, where the worker's
        // first step would wait for the paint.
        if (!append_ && !inPlace_) {
            WriteStoredDocument();
            storedWritten_ = true;
        }
    }
    onTerminate = [this] { finishRun(); };
}

TThBrows::~TThBrows()
{
    terminate();
    waitFor(-1);
}

bool TThBrows::Start(TCh2Thread& thread, const std::shared_ptr<ThreadBrowserTab>& tab, const std::string& fileName,
                     int jumpTo, bool fetch, bool preview, bool background)
{
    if (thread.Freed || ThreadBusy(thread))
        return false;
    if (!tab && fileName.empty())
        return false;
    if (tab && tab->closed())
        return false;
    auto worker = std::make_unique<TThBrows>(thread.shared_from_this(), tab, fileName, jumpTo, fetch, preview,
                                             background);
    worker->setFreeOnTerminate(true);
    worker->start();
    // The worker frees itself when it has ended.
    worker.release();
    return true;
}

bool TThBrows::stopping() const
{
    return terminated() || thread_->Freed;
}

std::shared_ptr<ThreadBrowserTab> TThBrows::liveTab() const
{
    if (thread_->Freed)
        return nullptr;
    std::shared_ptr<ThreadBrowserTab> tab = tab_.lock();
    if (!tab || tab->closed() || !tab->browser())
        return nullptr;
    return tab;
}

// ---------------------------------------------------------------------------
// The run

void TThBrows::execute()
{
    if (hasTab_)
        runInTab();
    else
        runToFile();
    // However the run ended, a download it started has ended too.
    waitForDownloadEnd();
}

void TThBrows::runInTab()
{
    if (stopping())
        return;
    if (Fetch) {
        StartThreadDownload(owner_);
        downloadStarted_ = true;
    }
    if (stopping())
        return;
    // A renew of the document shown leaves it as it is until the new posts
    // are here; then the posts after its mark, the new ones, the reader's
    // place and the footer go to the page together (holdWrites), and the
    // page is drawn once with all of them.
    const bool inOneGo = inPlace_ && !storedWritten_;
    if (!append_ && !storedWritten_ && !inOneGo) {
        synchronize([this] { WriteStoredDocument(); });
    }
    if (stopping())
        return;
    AfterNew = false;
    if (!inOneGo)
        synchronize([this] { SyncScroll(); });

    if (Fetch) {
        waitForDownloadEnd();
        if (stopping())
            return;
        // What came is the thread's and on disk before it is shown: showing
        // a long thread takes seconds, and the log must not wait for it (nor
        // be lost when the tab closes meanwhile).
        if (!Preview)
            synchronize([this] { SyncTakeFetched(); });
        if (stopping())
            return;
        synchronize([this, inOneGo] {
            if (inOneGo) {
                holdWrites(true);
                WriteStoredDocument();
                SyncScroll();
            }
            SyncWriteNewRes();
        });
        AfterNew = true;
        synchronize([this] { SyncScroll(); });
    }
    if (stopping())
        return;

    // The new posts into the post HTML, as stored posts for later showings.
    {
        std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
        // Not after an extraction emptied the list: new posts alone in it
        // would stand where the first posts belong.
        if (!postHtmlDropped_ && logTaken_) {
            if (thread_->RenderLogLines(1, freshBase_, freshCount_) > 0)
                postHtmlAdded_ = true;
        } else if (!postHtmlDropped_ && thread_->NewLines.count() > 0) {
            thread_->RenderLines(1, thread_->NewLines);
            postHtmlAdded_ = true;
        }
    }
    synchronize([this] { SyncFinish(); });
    if (stopping())
        return;
    // In append mode the document stays open for the next run.
    if (!Cfg.SkinFooter.get().empty() && Cfg.Frm_C.HtmlWriteType.get() == 0)
        synchronize([this] { WriteFooter(); });
    synchronize([this] { holdWrites(false); });
}

void TThBrows::holdWrites(bool held)
{
    if (held_ == held)
        return;
    held_ = held;
    if (std::shared_ptr<ThreadBrowserTab> tab = tab_.lock(); tab && tab->browser())
        tab->browser()->holdWrites(held);
}

void TThBrows::runToFile()
{
    synchronize([this] {
        if (thread_->Freed)
            return;
        WriteHeader();
        WriteStoredRes();
        WriteFooter();
    });
}

void TThBrows::waitForDownloadEnd()
{
    if (!downloadStarted_ || downloadEnded_)
        return;
    downloadEnded_ = true;
    // A stop (the stop command, the tab or the thread going) ends the
    // transfer too, not only the showing.
    if (owner_->waitForDownload(-1, [this] { return stopping(); }))
        return;
    // Given up: the download has been told to stop and ends at its next
    // step. Its end is still awaited, within the same bound.
    owner_->Event.wait(DownloadOwner::defaultIdleLimitMs());
}

// ---------------------------------------------------------------------------
// Main-thread steps

// The document's header and stored posts; a renew in place writes only
// what follows the mark.
void TThBrows::WriteStoredDocument()
{
    std::shared_ptr<ThreadBrowserTab> tab = liveTab();
    if (!tab)
        return;
    tab->setThread(thread_.get());
    if (inPlace_ && WriteAtMark())
        return;
    if (inPlace_) {
        // The mark could not be used: the document is written anew, and the
        // reader's place with it.
        rewritten_ = true;
        OpenThreadDocument(*tab->browser(), thread_->PostCount);
    }
    WriteHeader();
    WriteStoredRes();
}

std::string TThBrows::headerHtml() const
{
    return SkinHeaderHtml(thread_.get());
}

void TThBrows::WriteHeader()
{
    writtenHeader_ = headerHtml();
    if (hasTab_) {
        if (std::shared_ptr<ThreadBrowserTab> tab = liveTab())
            tab->browser()->newPostsFrom = -1;
    }
    SyncWriteHtml(writtenHeader_);
}

// A renew without new-post appending (Frm_C.HtmlWriteType 0) writes header,
// stored posts, new posts and footer anew. When the document already holds
// this thread up to a mark after its stored posts, with the header this run
// would write and every stored post, all of that stays as it is; only what
// came after the mark (the last run's new posts and the footer) is written
// again. The document ends the same, without laying out a long thread anew.
bool TThBrows::markedRunFits(Browser& browser) const
{
    if (Cfg.Frm_C.HtmlWriteType.get() != 0 || Cfg.Frm_C.MaxResShow.get() != 0 || Cfg.ExtractMode.get() >= 0)
        return false;
    if (!browser.hasMark() || browser.markedPosts < 0)
        return false;
    const TCh2Thread& t = *thread_;
    if (t.PostHtml.count() != t.PostCount || browser.markedPosts > t.PostHtml.count())
        return false;
    return browser.markedHeader == headerHtml();
}

// Main thread: the document cut back to its mark, then the stored posts
// that the mark did not cover yet (the last run's new posts), and a new mark.
bool TThBrows::WriteAtMark()
{
    std::shared_ptr<ThreadBrowserTab> tab = liveTab();
    if (!tab)
        return false;
    Browser* browser = tab->browser();
    TCh2Thread& t = *thread_;
    std::lock_guard<std::recursive_mutex> lock(t.ListLock);
    if (browser->markedPosts > t.PostHtml.count() || !browser->cutAtMark())
        return false;
    // After a thread's first fetch the mark stands before every post: they
    // go in groups, as stored posts do, or the engine would lay out every
    // one of them at once.
    std::string groupTag;
    if (t.PostHtml.count() - browser->markedPosts > kPostsPerGroup && CurrentSkinAllowsPostGroups())
        groupTag = browser->postGroupTag();
    PostGroups groups(std::move(groupTag), browser->packsPostGroups());
    std::string html;
    // Posts let go that this document's mark does not cover yet.
    if (t.PostHtmlLetGo > browser->markedPosts)
        EnsurePostHtml(t);
    for (int i = browser->markedPosts; i < t.PostHtml.count(); ++i)
        groups.add(html, t.PostHtml[i], i + 1);
    groups.finish(html);
    if (!html.empty())
        browser->write(html);
    browser->markEnd();
    browser->markedPosts = t.PostHtml.count();
    // The last run's new posts now stand as stored posts.
    browser->newPostsFrom = -1;
    LetGoPostHtml(t, browser->markedPosts);
    return true;
}

void TThBrows::WriteStoredRes()
{
    TCh2Thread& t = *thread_;
    std::string html;
    int written = 0;
    // A tab's posts go in groups that the engine lays out as they come into
    // view, where the skin and the browser allow it; a saved file has none.
    std::string groupTag;
    bool packed = false;
    if (hasTab_ && CurrentSkinAllowsPostGroups()) {
        if (std::shared_ptr<ThreadBrowserTab> tab = liveTab()) {
            groupTag = tab->browser()->postGroupTag();
            packed = tab->browser()->packsPostGroups();
        }
    }
    PostGroups groups(std::move(groupTag), packed);
    // Where the first posts end (after a whole group where there are groups).
    size_t firstScreenEnd = 0;
    int added = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(t.ListLock);
        // Every post goes to the page again.
        EnsurePostHtml(t);
        const int maxResShow = hasTab_ ? Cfg.Frm_C.MaxResShow.get() : 0;
        const std::vector<int> order = StoredPostsToWrite(t.PostHtml.count(), t.PostCount, maxResShow, !hasTab_);
        size_t size = groups.overhead(order.size());
        for (int i : order)
            size += t.PostHtml[i].size() + 2;
        html.reserve(size);
        for (int i : order) {
            groups.add(html, t.PostHtml[i], i + 1);
            if (++added == kPostsPerGroup)
                firstScreenEnd = html.size();
        }
        groups.finish(html);
        written = static_cast<int>(order.size());
        // An extraction lasts for one showing: the next renders all posts.
        if (Cfg.ExtractMode.get() >= 0) {
            t.PostHtml.clear();
            postHtmlDropped_ = true;
        }
    }
    // A thread opened at its top: its first posts go to the page as a task of
    // their own and are drawn while the rest follows below them.
    std::shared_ptr<ThreadBrowserTab> tab = hasTab_ ? liveTab() : nullptr;
    if (tab && JumpTo <= 0 && t.ScrollTop <= 0 && firstScreenEnd > 0 && firstScreenEnd < html.size()) {
        SyncWriteHtml(html.substr(0, firstScreenEnd));
        tab->browser()->endBatch();
        SyncWriteHtml(html.substr(firstScreenEnd));
    } else {
        SyncWriteHtml(html);
    }
    markStoredEnd(written);
}

void TThBrows::markStoredEnd(int written)
{
    // Where a later renew of this document can go on from (markedRunFits).
    if (hasTab_ && !postHtmlDropped_ && Cfg.Frm_C.HtmlWriteType.get() == 0 && Cfg.Frm_C.MaxResShow.get() == 0) {
        if (std::shared_ptr<ThreadBrowserTab> tab = liveTab()) {
            Browser* browser = tab->browser();
            browser->markEnd();
            browser->markedHeader = writtenHeader_;
            browser->markedPosts = written;
            // The page holds them from here on; a renew writes only the
            // posts after them, and anything that writes them again makes
            // them anew.
            LetGoPostHtml(*thread_, written);
        }
    }
}

void TThBrows::WriteFooter()
{
    SyncWriteHtml(SkinFooterHtml(thread_.get()));
    if (hasTab_) {
        if (std::shared_ptr<ThreadBrowserTab> tab = liveTab())
            tab->browser()->closeDocument();
    }
}

void TThBrows::SyncWriteHtml(const std::string& html)
{
    if (!hasTab_) {
        FileLines.add(html);
        return;
    }
    if (std::shared_ptr<ThreadBrowserTab> tab = liveTab())
        tab->browser()->write(html);
}

void TThBrows::SyncScroll()
{
    std::shared_ptr<ThreadBrowserTab> tab = liveTab();
    if (!tab)
        return;
    Browser* browser = tab->browser();
    const int mode = Cfg.Frm_C.Scroll.get();
    // A renew into the document shown kept what comes before its mark, and
    // with it the reader's place: the view stays where the reader has it
    // now, not where it stood when the run began.
    const bool placeKept = append_ || (inPlace_ && !rewritten_);
    if (mode == 1) {
        if (!placeKept)
            SetBrowserReadingPlace(browser, *thread_);
        return;
    }
    if (!AfterNew) {
        if (placeKept && JumpTo <= 0)
            return;
        // The stored posts: a post asked for, else the place the reader left.
        if (JumpTo > 0)
            ScrollToAnchor(browser, IntToText(JumpTo));
        else if (thread_->ScrollTop > 0)
            SetBrowserReadingPlace(browser, *thread_);
        return;
    }
    // Mode 0 goes on to the post asked for, or to the last post read before
    // the new ones, when new posts came; other modes leave the view where the
    // user has it.
    if (mode != 0)
        return;
    // A tab opened behind the one being read (restored at start-up, renewed
    // unseen) keeps the reader's place: nobody watched the new posts come.
    if (Background && JumpTo <= 0)
        return;
    if (JumpTo > 0)
        ScrollToAnchor(browser, IntToText(JumpTo));
    else if (newPosts_ > 0 && OldCount > 0)
        ScrollToAnchor(browser, IntToText(OldCount));
}

void TThBrows::SyncTakeFetched()
{
    TCh2Thread& t = *thread_;
    if (t.Freed)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(t.ListLock);
        freshBase_ = t.PostCount;
        if (t.DatFormat == -1 && t.NewLines.count() > 0) {
            // A thread never seen before takes its layout from its first line.
            const std::string& first = t.NewLines[0];
            t.DatFormat = first.find("<>") != std::string::npos ? 0 : 1;
            t.FieldCount = CountOccurrences(t.DatFormat == 0 ? "<>" : ",", first);
        }
        TakeFetchedLines(t, *owner_);
    }
    logTaken_ = true;
    takeTitleFromLog();
    SayFetchResult(t, *owner_);
    SaveFetchedLog(t, *owner_);
    // The display and the post HTML take the new posts from DatLines.
    std::lock_guard<std::recursive_mutex> lock(t.ListLock);
    freshCount_ = std::max(0, t.DatLines.count() - freshBase_);
}

void TThBrows::takeTitleFromLog()
{
    TakeTitleFromLog(*thread_);
}

void TThBrows::SyncWriteNewRes()
{
    TCh2Thread& t = *thread_;
    if (t.Freed)
        return;
    // Holding the tab keeps its browser whole while events run below.
    std::shared_ptr<ThreadBrowserTab> tab = liveTab();
    // Lines taken into the log are read there, a post at a time under the
    // lock, as the events run between posts may change the log (a deletion).
    // Lines not taken (a preview's) are the thread's NewLines: copied.
    StringList copied;
    int base = 0;
    int count = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(t.ListLock);
        if (logTaken_) {
            base = freshBase_;
            count = std::min(freshCount_, std::max(0, t.DatLines.count() - freshBase_));
        } else {
            copied = t.NewLines;
            base = t.PostCount;
            count = copied.count();
        }
    }
    // The new lines, while the caller holds the thread's ListLock: none once
    // the log no longer holds them all.
    const auto freshLines = [&]() -> std::span<const std::string> {
        if (!logTaken_)
            return copied.lines();
        if (t.DatLines.count() < base + count)
            return {};
        return std::span<const std::string>(t.DatLines.lines())
            .subspan(static_cast<size_t>(base), static_cast<size_t>(count));
    };
    // The whole log came again: every post arrives as a new one. A thread's
    // first fetch wrote its header into a document opened before the length
    // was known: a long one is opened again as a stored thread of its length
    // is, on a renderer of its own that gives its memory back when the tab
    // goes (a renderer shared with other tabs keeps it).
    const bool refetch = owner_->ResultCode == DownloadOwner::ResultRefetch;
    const bool longFirstFetch = base == 0 && !append_ && !inPlace_ && count >= kLargeDocumentPosts;
    if (tab && (refetch || (longFirstFetch && !tab->closed()))) {
        OpenThreadDocument(*tab->browser(), base + count);
        tab->setThread(&t);
        WriteHeader();
        // The first fetch's document had its mark after the header, where
        // its stored posts (none) ended: the new one has it there again.
        if (!refetch)
            markStoredEnd(0);
    }

    const RenderSettings settings = renderSettingsSnapshot();
    std::string dateFormat;
    std::string tmpl = NormalizeSkinTemplate(settings.SkinNewRes, settings.Std2chSkin, dateFormat);
    Cfg.DateFormat = dateFormat;
    tmpl = ExpandThreadPlaceholders(tmpl, &t);

    newPosts_ = count;
    SetStatusText(IntToText(newPosts_), StatusPaneSub2, 0, false);
    if (count == 0)
        return;

    const std::shared_ptr<const RenderContext> ctx = refreshRenderContext();
    {
        std::lock_guard<std::recursive_mutex> lock(t.ListLock);
        const std::span<const std::string> fresh = freshLines();
        if (fresh.empty())
            return;
        LoadFilters(t, fresh, settings, *ctx);
        if (t.DatFormat == -1) {
            // A thread never seen before takes its layout from its first line.
            const std::string& first = fresh[0];
            t.DatFormat = first.find("<>") != std::string::npos ? 0 : 1;
            t.FieldCount = CountOccurrences(t.DatFormat == 0 ? "<>" : ",", first);
        }
        collectCrasherHits(t, fresh, *ctx);
    }

    // Posts appended after earlier new ones continue the same stretch.
    if (tab && !tab->closed() && tab->browser()->newPostsFrom < 0)
        tab->browser()->newPostsFrom = base;
    PostRenderPass pass(t, SkinNewResKind, std::move(tmpl), dateFormat, settings, ctx);
    // Many new posts written into a document still open (a thread's first
    // fetch) go in groups as stored posts do. Into a closed document each
    // write stands alone, so no group could span them.
    std::string groupTag;
    bool packed = false;
    if (tab && !tab->closed() && tab->browser()->documentOpen() && count > kPostsPerGroup &&
        CurrentSkinAllowsPostGroups()) {
        groupTag = tab->browser()->postGroupTag();
        packed = tab->browser()->packsPostGroups();
    }
    const bool grouped = !groupTag.empty();
    PostGroups groups(std::move(groupTag), packed);
    std::string post;
    int catchUp = kFirstCatchUp;
    QElapsedTimer sinceCatchUp;
    sinceCatchUp.start();
    for (int j = 0; j < count; ++j) {
        std::string html;
        bool stop = terminated() || t.Freed;
        if (!stop) {
            std::lock_guard<std::recursive_mutex> lock(t.ListLock);
            const std::span<const std::string> fresh = freshLines();
            stop = fresh.empty();
            if (!stop && grouped) {
                post.clear();
                pass.renderInto(post, base + j + 1, fresh[static_cast<size_t>(j)]);
                groups.add(html, post, base + j + 1);
                if (j == count - 1)
                    groups.finish(html);
            } else if (!stop) {
                pass.renderInto(html, base + j + 1, fresh[static_cast<size_t>(j)]);
            }
        }
        if (stop) {
            // A group left open (a packed one above all) would take in
            // what the document is given after it.
            std::string end;
            groups.finish(end);
            if (!end.empty() && tab && !tab->closed())
                tab->browser()->write(end);
            break;
        }
        if (tab && !tab->closed())
            tab->browser()->write(html);
        const bool due = j == catchUp;
        if (due || sinceCatchUp.elapsed() >= kMostBusyMs) {
            if (due)
                catchUp *= 4;
            // The window shows what came so far and answers the user.
            if (tab && !tab->closed())
                tab->browser()->processPending(kCatchUpMs);
            sinceCatchUp.restart();
        }
    }
}

void TThBrows::SyncFinish()
{
    TCh2Thread& t = *thread_;
    if (t.Freed)
        return;
    std::shared_ptr<ThreadBrowserTab> tab = liveTab();
    if (!Fetch)
        SetStatusText("0", StatusPaneSub2, 0, false);

    const bool takeHere = Fetch && !logTaken_;
    if (takeHere) {
        const int postCount = t.PostCount;
        const int logSize = t.LogSize;
        const int fetchedBytes = t.FetchedBytes;
        TakeFetchedLines(t, *owner_);
        if (Preview) {
            // A preview shows the first posts only; the thread's counts stay,
            // so the next showing fetches the thread as a whole.
            std::lock_guard<std::recursive_mutex> lock(t.ListLock);
            t.PostCount = postCount;
            t.LogSize = logSize;
            t.FetchedBytes = fetchedBytes;
        }
    }

    takeTitleFromLog();
    // Said once the title is known, as when the log is taken as it comes.
    if (takeHere)
        SayFetchResult(t, *owner_);
    const std::string& caption = t.SubCaption.empty() ? t.Title : t.SubCaption;
    if (tab && !caption.empty())
        tab->setCaption(caption);

    if (!Preview && !logTaken_)
        SaveFetchedLog(t, *owner_);
    if (Fetch)
        RefreshRowsAfterFetch(t, *owner_);
    else
        RefreshThreadListRows(&t);

    if (Preview) {
        t.RefreshState();
        if (tab)
            tab->activate();
    } else if (FinishRenewCycle(t, t.NewPostCount, Background)) {
        if (ModelUiHost* host = modelUiHost())
            host->playSound(t.RenewSound);
    }
    // Another thread took the tab: the pane's lists of the old one go.
    if (tab && PrevTag != &t && !tab->closed())
        tab->shownAnotherThread();
}

void TThBrows::finishRun()
{
    // However the run ended, what it held goes to the page.
    holdWrites(false);
    TCh2Thread& t = *thread_;
    if (hasTab_) {
        if (std::shared_ptr<ThreadBrowserTab> tab = liveTab())
            tab->setTabImage(ThreadTabImageAfterRun(t, SavedImage));
    }
    busyAnimation(-1);
    resetExtraction();
    // Stopped before its download began: the whole log is still asked for.
    if (!downloadStarted_ && owner_->WholeRefetch)
        t.WholeRefetchAsked = true;
    if (logTaken_ && !postHtmlAdded_) {
        // Stopped before the new posts' HTML was made: the thread holds more
        // posts than HTML for them, so the HTML is made again when next shown.
        std::lock_guard<std::recursive_mutex> lock(t.ListLock);
        if (t.PostHtml.count() != t.PostCount)
            t.PostHtml.clear();
    }
    if (!FileName.empty() && FileLines.count() > 0 && !FileLines.saveToFile(FileName))
        SetStatusText(utf8ToSjis("HTMLファイルを保存できませんでした: ") + diskNameToSjis(FileName), StatusPaneMain, 0,
                      false);
    {
        std::lock_guard<std::recursive_mutex> lock(t.ListLock);
        t.NewLines.clear();
    }
    TThBrows* self = this;
    t.DisplayWorker.compare_exchange_strong(self, nullptr);
}
