// The download worker's run: what it is made from, the roads it takes in
// turn, and what it hands its owner at the end.
#include "model/fetch/TThDownLoad.h"

#include <algorithm>
#include <mutex>

#include "model/fetch/DatLine.h"
#include "model/fetch/DownloadOwner.h"
#include "model/fetch/SubjectFetch.h"
#include "model/objects/ModelUi.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Thread.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"

namespace {

// The busy animation is the window's: switched by a queued call.
void busyStep(int delta)
{
    runOnMainThread([delta] {
        if (ModelUiHost* host = modelUiHost())
            host->busyAnimationStep(delta);
    });
}

}  // namespace

std::string TThDownLoad::PastLogGoneText()
{
    static const std::string text = utf8ToSjis("過去落ちスレッドのようです");
    return text;
}

TThDownLoad::TThDownLoad(std::shared_ptr<DownloadOwner> owner)
    : owner_(std::move(owner)),
      datUrl_(owner_->DatUrl),
      movedUrl_(owner_->MovedUrl),
      knownSize_(std::max(owner_->KnownSize, 0)),
      scriptType_(owner_->ScriptType),
      preview_(owner_->Preview)
{
    thread_ = owner_->Thread;
    // Read from the thread on the main thread (PrepareThreadDownload).
    const bool postsHeld = owner_->PostsHeld;
    offLawSize_ = owner_->LogSize;
    title_ = owner_->Title;
    shownTitle_ = owner_->ShownTitle;
    serverModified_ = owner_->HeldServerModified;
    commaLayoutAllowed_ = owner_->CommaLayoutAllowed;
    knownCharset_ = owner_->BoardCharset;
    mainNetwork_ = owner_->MainNetwork;
    logCharset_ = owner_->LogCharset;
    const NetSettings net = netSettingsSnapshot();
    dlCount_ = net.DL_Count;
    client_.setUserAgent(net.UserAgent);
    client_.setTimeouts(net.TimeOut * 1000, net.TimeOut * 1000);
    SetProxy();
    if (owner_->WholeRefetch && !preview_) {
        // The reader asked for the whole log again: it replaces the one held
        // only once it has come whole, like a log that no longer fits.
        knownSize_ = 0;
        offLawSize_ = 0;
        resetDone_ = true;
    } else if (knownSize_ == 0 && postsHeld) {
        // Posts are held, but not where the server's log they came from
        // ends (a state line that did not describe the log): the log comes
        // whole, and only what follows the posts held is new (a preview cut
        // before the end gives nothing).
        offLawSize_ = 0;
        resetDone_ = true;
    }
    // Compressed answers only for a whole log that is read to its end.
    acceptEncoding_ = knownSize_ == 0 && !preview_ ? "gzip" : "";
    setFreeOnTerminate(true);
    owner_->touch();
}

TThDownLoad::~TThDownLoad()
{
    terminate();
    waitFor(-1);
}

bool TThDownLoad::cancelled() const
{
    return terminated() || owner_->Cancelled || thread_->Freed;
}

void TThDownLoad::execute()
{
    // The owner is told whatever happens, exceptions included.
    struct Signal {
        TThDownLoad* self;
        ~Signal()
        {
            if (self->lastDate_ != 0)
                self->thread_->ServerTime = self->lastDate_;
            busyStep(-1);
            self->owner_->Event.set();
        }
    } signal{this};
    busyStep(1);

    try {
        if (scriptType_ == 0 || scriptType_ == 1) {
            // A log that no longer fits the one held is fetched whole, once.
            for (;;) {
                if (scriptType_ == 0)
                    DownloadDat();
                else
                    DownloadMegaBbs();
                if ((broken_ || got416_) && !resetDone_ && !cancelled()) {
                    FullRefetchReset();
                    continue;
                }
                if (!disconnected_ && bodyBegan_ && !cancelled())
                    FinishDownload();
                if ((broken_ || got416_) && !resetDone_ && !cancelled()) {
                    FullRefetchReset();
                    continue;
                }
                break;
            }
        } else {
            SetStatus(NoScriptTypeText, 2, 0, true);
        }
        CompleteDownload();
        reportOutcome();
        SetStatus("", 2, 0, false);
    } catch (...) {
        // Nothing may escape a worker; the owner still hears of the end, and
        // never gets part of a whole log to put after the old one.
        if (resetDone_) {
            std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
            thread_->NewLines.clear();
        }
    }
}

void TThDownLoad::ClearBuffer()
{
    parsePos_ = 0;
    lastBody_.clear();
    inflated_.clear();
    inflater_.reset();
    packedLength_ = -1;
    unpackedRoomMade_ = false;
    unpackedWhole_ = false;
    dropHeldLines();
    together_.clear();
    togetherBytes_ = 0;
    judge_.reset();
    judgedRevision_ = 0;
    charset_ = IncomingCharset::Unknown;
    answerLinesBase_ = -1;
    answerServerBytesBase_ = -1;
    contentEncoding_.clear();
    contentType_.clear();
    verdict_ = LogAnswerVerdict();
    judgedBytes_ = 0;
    gzipBroken_ = false;
}

void TThDownLoad::FinishDownload()
{
    if (lastStatus_ >= 300) {
        // Only the latest failure is kept.
        const std::string text = title_ + "\r\n" + IntToText(lastStatus_) + "\r\n";
        writeFileAtomic(Cfg.ExePath + "ErrorCode.txt", text);
        return;
    }
    // An interim answer that nothing followed: its bytes are none of the log
    // (the failure has been told).
    if (lastStatus_ < 200)
        return;

    std::string_view text;
    // Only a log gives lines (an answer cut short before its first line
    // was judged has none to give).
    if (verdict_.kind == LogAnswerVerdict::Log && bodyText(lastBody_, true, text)) {
        ExtractOutcome how = ExtractOutcome::Lines;
        std::vector<std::string> pending =
            ExtractLineList(text, parsePos_, text.size(), answerResumes_, parsePos_, &how, charset_);
        if (how == ExtractOutcome::Broken) {
            std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
            thread_->NewLines.clear();
            broken_ = true;
            return;
        }
        broken_ = false;
        readHeldLines();
        appendNewLines(std::move(heldLines_), heldDrafted_);
        heldDrafted_ = 0;  // the draft's lines are the thread's now
        dropHeldLines();
        readTogether({}, true);
        appendNewLines(std::move(pending));
        noteServerBytes(inflated_.empty() ? std::string_view(lastBody_) : std::string_view(inflated_), text);

        std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
        TCh2Thread& t = *thread_;
        StringList& lines = t.NewLines;
        // A preview whose lines were held until the answer's charset was
        // decided gets them all at once: it still shows only its count.
        if (preview_ && dlCount_ > 0)
            while (lines.count() > dlCount_)
                lines.remove(lines.count() - 1);
        if (t.DatFormat == -1)
            DetectDatFormat(lines.lines(), t.DatFormat, t.FieldCount);
        // Every line stays, also one whose separators differ from the first
        // line's: it is a post of its own (shown as broken when it does not
        // split), and post n must stay line n of the server's log.
    }

    bool noLines = false;
    {
        std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
        noLines = thread_->NewLines.count() == 0;
        if (notLogReason_.empty())
            thread_->LastBodySize = static_cast<int>(lastBody_.size());
    }

    if (!movedUrl_.empty() && noLines && !cancelled()) {
        // The board has moved: the thread follows it, and its answer is read
        // to its end like any other.
        const std::string moved = movedUrl_;
        movedUrl_.clear();
        moveThread(moved);
        ClearBuffer();
        FetchDat(moved);
        if (!cancelled() && !lastBody_.empty() && !broken_ && !got416_)
            FinishDownload();
        return;
    }
    SetStatus("-", 0, 100, false);
}

void TThDownLoad::reportOutcome()
{
    if (cancelled()) {
        // Stopped by the user (or given up by the waiting side, which
        // records a time-out): said, unless the thread itself has gone.
        if (!thread_->Freed) {
            const bool givenUp = owner_->ResultCode == DownloadOwner::ResultTimeout;
            SetStatus(httpFailureText(networkErrorMessage(givenUp ? HttpError::ReadTimeout : HttpError::Cancelled,
                                                          givenUp ? "Read Timeout" : "Cancelled"),
                                      lastUrl_, shownTitle_),
                      0, 0, true);
        }
        return;
    }
    if (!notLogReason_.empty()) {
        // What came in place of the log gives nothing (not even lines of a
        // first file that came before it), keeps no time and asks for
        // nothing more: the next renew starts where this one did.
        {
            std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
            thread_->NewLines.clear();
        }
        owner_->Failed = true;
        SetStatus(httpFailureText(notLogReason_, lastUrl_, shownTitle_), 0, 0, true);
        return;
    }
    if (broken_ && resetDone_) {
        // Even asked whole, the server answered another part of its log.
        owner_->Failed = true;
        SetStatus(httpFailureText(utf8ToSjis("サーバーが求めたのとは違う部分のログを返しました") + " (Error:" +
                                      IntToText(lastStatus_) + ")",
                                  lastUrl_, shownTitle_),
                  0, 0, true);
        return;
    }
    owner_->ServerBytes = static_cast<int>(serverBytes_);
    bool haveLines = false;
    {
        std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
        haveLines = thread_->NewLines.count() > 0;
    }
    const bool timedOut = owner_->ResultCode == DownloadOwner::ResultTimeout;
    if (!haveLines && !timedOut) {
        if (pastLogTried_ && lastStatus_ != 304 && !owner_->Failed) {
            // Neither the live server nor the archive has the log (or what
            // came was a packed body that does not unpack): it has fallen.
            owner_->Fallen = true;
            SetStatus(PastLogGoneText(), 0, 0, true);
            return;
        }
        // (A body cut short has said so already, and that is the reason.)
        if (gzipBroken_ && !owner_->Failed) {
            owner_->Failed = true;
            SetStatus(httpFailureText(listErrorText(ListError::Unpack, "Error:gzip"), lastUrl_, shownTitle_), 0, 0, true);
            return;
        }
    }
    // The Last-Modified of the answer that was read: only when it was read
    // whole, so that a later If-Modified-Since never hides what is missing.
    // A preview keeps none of what it read.
    const bool whole = !resetDone_ || owner_->ResultCode == DownloadOwner::ResultRefetch;
    if (lastOk_ && !preview_ && !disconnected_ && !timedOut && whole) {
        owner_->ServerModified = lastModified_;
        owner_->ServerModifiedCame = true;
    }
}

void TThDownLoad::SetProxy()
{
    const NetSettings net = netSettingsSnapshot();
    if (net.ProxyRead)
        client_.setProxy(net.ProxyServ, net.ProxyPort, net.ProxyUser, net.ProxyPass);
    else
        client_.setProxy("", 0, "", "");
}

void TThDownLoad::SetStatus(const std::string& text, int pane, int progress, bool refresh)
{
    status_.text = text;
    status_.pane = pane;
    status_.progress = progress;
    status_.refresh = refresh;
    // Queued, not waited for: the status bar needs no answer, and a worker
    // should not stall on the main thread for every progress step.
    const StatusData status = status_;
    runOnMainThread([status] { SetStatusText(status); });
}

void TThDownLoad::moveThread(const std::string& newUrl)
{
    // MoveUrl rewrites files and the network's and the root's lists: main
    // thread only, and never for a thread that has been freed.
    synchronize([this, newUrl] {
        if (!thread_->Freed)
            thread_->MoveUrl(newUrl);
    });
    datUrl_ = newUrl;
    // The log is no longer where the draft would have gone: it is saved
    // whole, where the thread now is.
    owner_->DraftPath.clear();
    owner_->LogDraft.reset();
}
