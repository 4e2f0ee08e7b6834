// The display operations of TCh2Thread: its tab, the first showing, redraw,
// renew, whole re-fetch, the state shown for the active thread, the
// properties dialog and auto-renew with its back-off. See ThreadDisplay.h.
#include "model/objects/ThreadDisplay.h"

#include <QTimer>
#include <filesystem>
#include <set>
#include <system_error>

#include "model/fetch/DatLine.h"
#include "model/fetch/DownloadOwner.h"
#include "model/objects/ModelHelpers.h"
#include "model/fetch/SubjectLine.h"
#include "model/objects/ModelTexts.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/DateTime.h"
#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "shared/desktop/PingServer.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

// The texts RefreshState shows, as Shift_JIS.
struct StateTexts {
    std::string markJump = utf8ToSjis("しおりにジャンプ\nRes：");
    std::string markUnset = utf8ToSjis("しおり未設定");
    std::string addBookmarkCaption = utf8ToSjis("お気に入りに登録(&A)");
    std::string addBookmarkHint = utf8ToSjis("お気に入りに登録");
    std::string removeBookmarkCaption = utf8ToSjis("お気に入りを解除(&A)");
    std::string removeBookmarkHint = utf8ToSjis("お気に入りを解除");
    std::string storeCaption = utf8ToSjis("スレッド倉庫に入れる(&S)");
    std::string storeHint = utf8ToSjis("スレッド倉庫に入れる");
    std::string unstoreCaption = utf8ToSjis("スレッド倉庫から出す(&S)");
    std::string unstoreHint = utf8ToSjis("スレッド倉庫から出す");
};

const StateTexts& stateTexts()
{
    static const StateTexts texts;
    return texts;
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
}

// Threads with a plain fetch running (main thread only).
std::set<const TCh2Thread*>& plainFetches()
{
    static std::set<const TCh2Thread*> running;
    return running;
}

bool tabLocked(const ThreadTab* tab)
{
    const int image = tab->tabImage();
    return image == ThreadTabImage::Locked || image == ThreadTabImage::LockedToo;
}

// The busy animation is the window's: switched by a queued call.
void busyStep(int delta)
{
    runOnMainThread([delta] {
        if (ModelUiHost* host = modelUiHost())
            host->busyAnimationStep(delta);
    });
}

bool composing(const TCh2Thread* thread)
{
    return thread && thread->Editor && thread->Editor->isShowing();
}

// The display worker's stand-in until the thread view has one: fetches,
// appends the new lines to the thread and stores them.
class PlainThreadFetch : public Worker {
public:
    PlainThreadFetch(std::shared_ptr<TCh2Thread> thread, ThreadTab* tab, bool fetch, bool preview, bool background)
        : thread_(std::move(thread)), fetch_(fetch || preview), background_(background)
    {
        plainFetches().insert(thread_.get());
        PrepareThreadDisplay(*thread_);
        if (tab) {
            tab->setThread(thread_.get());
            tab->setTabImage(ThreadTabImage::Working);
        }
        owner_ = std::make_shared<DownloadOwner>(thread_, preview);
        owner_->MovedUrl = MovedThreadUrl(*thread_);
        onTerminate = [this] { plainFetches().erase(thread_.get()); };
        setFreeOnTerminate(true);
    }
    ~PlainThreadFetch() override
    {
        terminate();
        waitFor(-1);
    }

protected:
    void execute() override
    {
        busyStep(1);
        if (fetch_) {
            StartThreadDownload(owner_);
            owner_->waitForDownload();
        }
        synchronize([this] {
            TCh2Thread& t = *thread_;
            if (t.Freed)
                return;
            int newPosts = 0;
            if (fetch_) {
                newPosts = TakeFetchedLines(t, *owner_);
                TakeTitleFromLog(t);
                SayFetchResult(t, *owner_);
                SaveFetchedLog(t, *owner_);
                RefreshRowsAfterFetch(t, *owner_);
            }
            if (t.Browser)
                t.Browser->setTabImage(ThreadTabImageAfterRun(t, ThreadTabImage::Normal));
            if (fetch_ && FinishRenewCycle(t, newPosts, background_)) {
                if (ModelUiHost* host = modelUiHost())
                    host->playSound(t.RenewSound);
            }
        });
        busyStep(-1);
    }

private:
    std::shared_ptr<TCh2Thread> thread_;
    std::shared_ptr<DownloadOwner> owner_;
    bool fetch_;
    bool background_;
};

// The title of the thread whose log address is datUrl as the board's thread
// list gives it; "" when the list does not hold it.
std::string titleFromThreadList(const TCh2Board* board, const std::string& datUrl)
{
    if (!board)
        return {};
    const std::string datName = GetLastPathSegment(datUrl);
    for (const StringList* list : {&board->SubjectLines, &board->ShownLines}) {
        const int index = IndexOfSubjectLine(list->lines(), datName);
        if (index < 0)
            continue;
        std::string dat, title;
        int count = 0;
        ParseSubjectLine((*list)[index], dat, title, count);
        title = trimText(DecodeHtmlEntities(title));
        if (!title.empty())
            return title;
    }
    return {};
}

}  // namespace

// ---------------------------------------------------------------------------
// Display workers

bool ModelUiHost::startDisplayWorker(TCh2Thread& thread, ThreadTab* tab, const std::string& fileName, int jumpTo,
                                     bool fetch, int extra, bool preview, bool background)
{
    return startPlainThreadFetch(thread, tab, fileName, jumpTo, fetch, extra, preview, background);
}

bool ThreadBusy(const TCh2Thread& thread)
{
    return thread.DisplayWorker.load() != nullptr || plainFetches().count(&thread) > 0;
}

bool StartDisplayWorker(TCh2Thread& thread, ThreadTab* tab, const std::string& fileName, int jumpTo, bool fetch,
                        int extra, bool preview, bool background)
{
    if (ModelUiHost* host = modelUiHost())
        return host->startDisplayWorker(thread, tab, fileName, jumpTo, fetch, extra, preview, background);
    return startPlainThreadFetch(thread, tab, fileName, jumpTo, fetch, extra, preview, background);
}

bool startPlainThreadFetch(TCh2Thread& thread, ThreadTab* tab, const std::string&, int, bool fetch, int,
                           bool preview, bool background)
{
    if (thread.Freed || ThreadBusy(thread))
        return false;
    // The worker frees itself when it has ended.
    auto worker = std::make_unique<PlainThreadFetch>(thread.shared_from_this(), tab, fetch, preview, background);
    worker->start();
    worker.release();
    return true;
}

void PrepareThreadDisplay(TCh2Thread& thread)
{
    std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
    thread.NewPostCount = 0;
    if (thread.PostCount == 0) {
        thread.DatLines.clear();
        thread.PostHtml.clear();
        thread.LastFetch.clear();
        thread.ServerModified.clear();
    }
    thread.NewLines.clear();
}

void RefreshRowsAfterFetch(TCh2Thread& thread, const DownloadOwner& owner)
{
    // A fetch that failed or timed out before a line came changed nothing
    // of the thread: its rows stay as they were. A thread never fetched
    // keeps them as the list gave them (its count of posts is the server's,
    // not 0), a renewed one its counts and its mark.
    if ((owner.Failed || owner.ResultCode == DownloadOwner::ResultTimeout) && thread.NewPostCount == 0)
        return;
    RefreshThreadListRows(&thread);
}

namespace {

// Forgets every state line of the thread: on its board's server and in its
// folder, each whole, never those of another server whose name holds this
// one. The thread's save writes its line anew.
void forgetStateLines(TCh2Thread& thread)
{
    std::string host, board, datFile, dir, option;
    if (!thread.Board || !thread.Board->Net || !Ch2Obj ||
        Ch2Obj->ParseUrl(thread.DatUrl, host, board, datFile, dir, option) != 2)
        return;
    StringList& res = thread.Board->Net->ResLines;
    const std::string boardUrl = BoardUrlOnHost(host, board);
    const std::string key = keyOfUrl(datFile);
    for (int i = res.count() - 1; i >= 0; --i) {
        const std::string name = lineName(res[i]);
        if (nameHasKey(name, key) && UrlIsInBoard(name, boardUrl))
            res.remove(i);
    }
}

}  // namespace

int TakeFetchedLines(TCh2Thread& thread, DownloadOwner& owner)
{
    std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
    // The lines move over: a long log is not copied twice.
    StringList lines = std::move(thread.NewLines);
    thread.NewLines.clear();
    if (owner.ResultCode != DownloadOwner::ResultTimeout && !owner.Failed) {
        thread.LastFetch = formatDateTime("yyyy/mm/dd hh:nn:ss", nowLocal());
        thread.Fallen = owner.Fallen;
    } else {
        // Part of an answer came: its Last-Modified must not hide the rest.
        thread.ServerModified.clear();
    }
    // A 304 or an error leaves the stored time as it was.
    if (owner.ServerModifiedCame && !owner.Preview)
        thread.ServerModified = owner.ServerModified;
    const int taken = lines.count();
    if (thread.DatLines.count() == 0)
        thread.DatLines = std::move(lines);
    else
        for (int i = 0; i < taken; ++i)
            thread.DatLines.add(std::move(lines[i]));
    thread.NewPostCount = taken;
    thread.PostCount = thread.DatLines.count();
    thread.LogSize = logSizeOf(thread.DatLines);
    if (owner.WholeRefetch && owner.ResultCode == DownloadOwner::ResultRefetch)
        forgetStateLines(thread);
    // The next fetch asks from where the server's log held ends, in the
    // server's bytes (for a log in EUC-JP or UTF-8 not those of the log
    // held); a fetch that brought nothing of it (a 304, a failure, a
    // time-out before a line) leaves that where it was.
    if (owner.ServerBytes >= 0)
        thread.FetchedBytes = owner.ServerBytes;
    return taken;
}

void TakeTitleFromLog(TCh2Thread& thread)
{
    std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
    if (thread.DatLines.count() == 0)
        return;
    DatFields fields;
    ParseDatLine(thread.DatLines[0], thread.DatFormat, thread.FieldCount, std::string_view(), fields);
    std::string title = cleanListField(DecodeHtmlEntities(fields.title));
    if (!title.empty() && title.back() == ' ')
        title.pop_back();
    if (!title.empty())
        thread.Title = title;
}

void SayFetchResult(const TCh2Thread& thread, const DownloadOwner& owner)
{
    if (owner.Preview || owner.Failed || owner.Cancelled || owner.ResultCode == DownloadOwner::ResultTimeout ||
        thread.Fallen)
        return;
    std::string text;
    if (owner.ResultCode == DownloadOwner::ResultRefetch)
        text = ModelText::WholeLogAgain() + " (" + IntToText(thread.PostCount) + ModelText::PostsUnit() + ")";
    else if (thread.NewPostCount > 0)
        text = ModelText::NewPosts() + " " + IntToText(thread.NewPostCount) + ModelText::PostsUnit();
    else
        text = ModelText::NoNewPosts();
    const std::string& title = thread.SubCaption.empty() ? thread.Title : thread.SubCaption;
    if (!title.empty())
        text += " " + utf8ToSjis("「") + title + utf8ToSjis("」");
    SetStatusText(text, StatusPaneMain, 0, false);
}

void SaveFetchedLog(TCh2Thread& thread, const DownloadOwner& owner)
{
    if (!Cfg.Main.LogSave.get() || owner.Preview)
        return;
    // A failed fetch changed nothing: the log file stays as it is.
    if (owner.Failed && thread.NewPostCount == 0)
        return;
    if (owner.ResultCode == DownloadOwner::ResultTimeout && owner.StartSize == 0 &&
        fileExists(thread.LogFilePath()))
        return;
    // A log that could not be written (no safe log path for the address, a
    // full disk) is said so: the posts shown would be lost at the next start.
    if (!thread.SaveLog(owner.LogDraft.get())) {
        const std::string path = thread.LogFilePath();
        SetStatusText(ModelText::LogNotSaved() + " " + (path.empty() ? thread.DatUrl : diskNameToSjis(path)), StatusPaneMain, 0,
                      true);
    } else if (thread.Board) {
        // Beside the log, in a folder the log may have made again.
        thread.Board->KeepTextCharset();
    }
}

int ThreadTabImageAfterRun(const TCh2Thread& thread, int before)
{
    if (before == ThreadTabImage::Locked || before == ThreadTabImage::LockedToo)
        return before;
    if (thread.RenewTimer && thread.RenewTimer->isActive())
        return ThreadTabImage::AutoRenew;
    if (thread.Fallen)
        return ThreadTabImage::Fallen;
    return before == ThreadTabImage::Fallen ? ThreadTabImage::Normal : before;
}

namespace {
// The thread is what the thread viewer shows in front.
bool inActiveTab(const TCh2Thread& thread)
{
    ModelUiHost* host = modelUiHost();
    ThreadTab* tab = host ? host->threadTab(host->activeThreadTabIndex()) : nullptr;
    return tab && tab->thread() == &thread;
}
}  // namespace

bool FinishRenewCycle(TCh2Thread& thread, int newPosts, bool background)
{
    QTimer* timer = thread.RenewTimer.get();
    if (thread.AutoRenew && newPosts == 0) {
        ++thread.EmptyRenewCount;
        if (timer)
            timer->setInterval(timer->interval() + timer->interval() / 10);
        return false;
    }
    if (!background) {
        // Its tab in front first: a page out of sight takes no keys (a
        // thread the start was given, behind the start's first page).
        if (thread.Browser)
            thread.Browser->activate();
        thread.RefreshState();
    } else if (inActiveTab(thread)) {
        thread.RefreshState(false);
    }
    thread.EmptyRenewCount = 0;
    if (timer)
        timer->setInterval(thread.RenewInterval);
    return thread.AutoRenew && fileExists(thread.RenewSound);
}

ThreadStateInfo threadStateInfo(const TCh2Thread& thread)
{
    const StateTexts& texts = stateTexts();
    ThreadStateInfo info;
    const std::string boardName = thread.Board ? thread.Board->Name : std::string();
    info.caption = "[" + boardName + "] " + (thread.SubCaption.empty() ? thread.Title : thread.SubCaption) + " (" +
                   IntToText(thread.PostCount) + ")";
    info.windowCaption = "Zavel2 - " + info.caption;
    {
        std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
        if (thread.DatLines.count() > 0)
            info.titleHint = DatLineToText(1, thread.DatLines[0]);
    }
    info.memoImage = fileExists(thread.MemoFilePath()) ? 73 : 72;

    // One read and one walk of the .idx, with no copy of its lines: an index
    // of a million lines is looked at in a few milliseconds.
    std::string index;
    const std::string indexPath = thread.IndexFilePath();
    if (!indexPath.empty() && readFileUpTo(indexPath, kOwnFileMaxBytes, index)) {
        int newest = 0;
        forEachLine(index, [&newest](std::string_view line) {
            // Only a post number counts: "Mark=0" or a broken value is no mark.
            int post = 0;
            if (line.substr(0, 5) == "Mark=" && parseDecimal(line.substr(5), post) && post > 0)
                newest = post;
        });
        if (newest > 0)
            info.markNumber = std::to_string(newest);
    }
    info.markEnabled = !info.markNumber.empty();
    info.markHint = info.markEnabled ? texts.markJump + info.markNumber : texts.markUnset;

    const int state = Ch2Obj ? Ch2Obj->BookmarkState(thread.DatUrl) : 0;
    if (state & 1)
        info.bookmark = {texts.removeBookmarkCaption, texts.removeBookmarkHint, 53, true};
    else
        info.bookmark = {texts.addBookmarkCaption, texts.addBookmarkHint, 52, false};
    if (state & 2)
        info.store = {texts.unstoreCaption, texts.unstoreHint, 55, true};
    else
        info.store = {texts.storeCaption, texts.storeHint, 54, false};
    info.url = thread.GetUrl(0, true);
    return info;
}

// ---------------------------------------------------------------------------
// TCh2Thread

ThreadTab* TCh2Thread::ShowInTab(bool newTab)
{
    ModelUiHost* host = modelUiHost();
    if (!host)
        return nullptr;
    const int count = host->threadTabCount();
    const std::string info = host->infoPageUrl();
    const int active = host->activeThreadTabIndex();

    ThreadTab* taken = nullptr;
    ThreadTab* reusable = nullptr;
    for (int i = 0; i < count; ++i) {
        ThreadTab* tab = host->threadTab(i);
        if (!tab)
            continue;
        if (tab->thread() == this) {
            taken = tab;
            break;
        }
        const std::string url = tab->locationUrl();
        if (!reusable && !tab->thread() &&
            ((!info.empty() && containsText(url, info)) || containsText(url, "about:")))
            reusable = tab;
    }
    if (!taken)
        taken = reusable;

    if (!taken && !newTab && count > 0) {
        auto fits = [&](ThreadTab* tab) {
            if (!tab)
                return false;
            TCh2Thread* shown = tab->thread();
            if (shown)
                return !tabLocked(tab) && !composing(shown);
            const std::string url = tab->locationUrl();
            return (!info.empty() && url == info) || containsText(url, "about:");
        };
        ThreadTab* activeTab = active >= 0 ? host->threadTab(active) : nullptr;
        if (activeTab && activeTab->thread() && !tabLocked(activeTab) && !composing(activeTab->thread())) {
            taken = activeTab;
        } else {
            for (int n = 1; n <= count && !taken; ++n) {
                ThreadTab* tab = host->threadTab((active + n) % count);
                if (fits(tab))
                    taken = tab;
            }
        }
        if (!taken)
            taken = host->addThreadTab(active + 1);
    }
    if (!taken)
        taken = host->addThreadTab(active >= 0 ? active + 1 : 0);

    Browser = taken;
    // The thread the tab showed before goes.
    if (taken && taken->thread() && taken->thread() != this)
        taken->thread()->Free();
    return taken;
}

void TCh2Thread::Open(int postNumber, bool fetch, bool newTab, bool preview, bool background)
{
    if (ThreadBusy(*this)) {
        // The fetch under way fills the thread's tab: that tab comes to the
        // front. Asked for again (a link, an address handed over) while no
        // tab shows it, the reader is told why nothing opens yet.
        if (Browser && Browser->thread() == this) {
            Browser->activate();
        } else {
            const std::string& name = !SubCaption.empty() ? SubCaption : !Title.empty() ? Title : DatUrl;
            SetStatusText(ModelText::ThreadStillLoading() + " " + utf8ToSjis("「") + name + utf8ToSjis("」"), 0, 0,
                          true);
        }
        return;
    }
    // A thread without a log or state line yet: its board's thread list
    // knows the title, so the tab never shows the bare log address.
    if (Title.empty() && SubCaption.empty())
        Title = titleFromThreadList(Board, DatUrl);
    if (ThreadTab* page = ShowInTab(newTab))
        page->setCaption(!SubCaption.empty() ? SubCaption : !Title.empty() ? Title : DatUrl);
    if (Board && Board->Net && !Board->Net->EnsureLogin())
        return;
    std::weak_ptr<TCh2Thread> weak = weak_from_this();
    PingServer(GetUrlHost(DatUrl), nullptr, [weak, postNumber, fetch, preview, background](bool goAhead) {
        std::shared_ptr<TCh2Thread> self = weak.lock();
        if (!goAhead || !self || self->Freed || ThreadBusy(*self))
            return;
        ModelUiHost* host = modelUiHost();
        if (host && host->altKeyHeld() && host->startTimingTest(*self, self->Browser))
            return;
        StartDisplayWorker(*self, self->Browser, "", postNumber, fetch, 0, preview, background);
    });
}

void TCh2Thread::ReShow(int jumpTo)
{
    if (ThreadBusy(*this))
        return;
    if (Board && Board->Net && !Board->Net->EnsureLogin())
        return;
    std::weak_ptr<TCh2Thread> weak = weak_from_this();
    PingServer(GetUrlHost(DatUrl), nullptr, [weak, jumpTo](bool goAhead) {
        std::shared_ptr<TCh2Thread> self = weak.lock();
        if (!goAhead || !self || self->Freed || ThreadBusy(*self))
            return;
        // The worker writes the whole document again, back where the
        // reader has it now.
        if (self->Browser) {
            int top = 0;
            ReadingAnchor anchor;
            if (self->Browser->thread() == self.get() && self->Browser->readingPlace(top, anchor))
                self->SetReadingPlace(top, anchor);
            self->Browser->setThread(nullptr);
        }
        if (self->DatLines.count() == 0) {
            self->LoadFilters(self->DatLines);
        } else {
            self->PostHtml.clear();
            self->RenderLines(1, self->DatLines);
        }
        StartDisplayWorker(*self, self->Browser, "", jumpTo, false, 0, false, false);
    });
}

void TCh2Thread::Renew(int extra, int jumpTo)
{
    if (ThreadBusy(*this))
        return;
    if (Board && Board->Net && !Board->Net->EnsureLogin())
        return;
    std::weak_ptr<TCh2Thread> weak = weak_from_this();
    PingServer(GetUrlHost(DatUrl), nullptr, [weak, extra, jumpTo](bool goAhead) {
        std::shared_ptr<TCh2Thread> self = weak.lock();
        if (!goAhead || !self || self->Freed || ThreadBusy(*self))
            return;
        self->BrowseOnly = false;
        if (self->DatLines.count() > 0 && self->PostHtml.count() == 0)
            self->RenderLines(1, self->DatLines);
        // The tab's thread stays, so the worker may append to the document.
        StartDisplayWorker(*self, self->Browser, "", jumpTo, Cfg.Main.OnLine.get(), extra, false, false);
    });
}

void TCh2Thread::Reget()
{
    if (ThreadBusy(*this))
        return;
    // Nothing held goes yet: the posts, the counts, the state line and the
    // log file give way only to a whole log that has come (TakeFetchedLines
    // forgets the state lines then). An answer that is no log, an error or
    // a time-out leaves the thread as it was.
    const bool online = Cfg.Main.OnLine.get();
    WholeRefetchAsked = online;
    BrowseOnly = false;
    if (Browser)
        Browser->setThread(nullptr);
    if (!StartDisplayWorker(*this, Browser, "", 0, online, 0, false, false))
        WholeRefetchAsked = false;
}

void TCh2Thread::RefreshState(bool focus)
{
    const ThreadStateInfo info = threadStateInfo(*this);
    if (info.markEnabled)
        SetStatusText(info.markNumber, StatusPaneSub3, 0, true);
    else
        SetStatusText("-", StatusPaneSub3, 0, false);
    SetStatusText(IntToText(NewPostCount), StatusPaneSub2, 0, false);
    if (ModelUiHost* host = modelUiHost())
        host->showThreadState(*this);
    if (Browser && focus)
        Browser->focusDocument();
}

void TCh2Thread::ShowProperty()
{
    if (ModelUiHost* host = modelUiHost())
        host->showThreadProperty(*this);
    // An object made only for the dialog goes with it.
    if (!Browser)
        Free();
}

void TCh2Thread::SetAutoRenew(bool wasOn)
{
    ThreadTab* tab = Browser;
    QTimer* timer = RenewTimer.get();
    auto switchTo = [&](bool on) {
        if (tab)
            tab->setTabImage(on ? ThreadTabImage::AutoRenew : ThreadTabImage::Normal);
        if (timer) {
            if (on)
                timer->start();
            else
                timer->stop();
        }
        AutoRenew = on;
    };
    if (wasOn) {
        switchTo(false);
        return;
    }
    if (!timer || timer->interval() == 0) {
        // First time: the dialog sets the interval, the sound and the choice.
        ModelUiHost* host = modelUiHost();
        const bool ok = host && host->showAutoRenewDialog(*this);
        switchTo(ok && timer && timer->interval() > 0);
        return;
    }
    switchTo(true);
}

void TCh2Thread::OnRenewTimer()
{
    if (EmptyRenewCount <= 10) {
        Renew(1, 0);
        return;
    }
    // Eleven renews in a row found nothing: auto-renew ends.
    if (Browser)
        Browser->setTabImage(ThreadTabImage::Normal);
    AutoRenew = false;
    if (RenewTimer) {
        RenewTimer->stop();
        RenewTimer->setInterval(RenewInterval);
    }
    EmptyRenewCount = 0;
}
