// The whole log again: an answer that does not continue the log held (a
// log edited before its end, a 416, a server that ignores ranges, the
// reader's own request) has the whole log fetched, which replaces the one
// held only once it has come whole and is not the first part of it.
#include "model/fetch/TThDownLoad.h"

#include <algorithm>
#include <mutex>

#include "model/fetch/DownloadOwner.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "shared/text/TextHelpers.h"

std::string TThDownLoad::ServerLogShorterText(int onServer, int held, const std::string& title)
{
    // What the reader can do comes first: a status pane shows the start of
    // a text, and cuts the rest off at the window's edge.
    std::string text = utf8ToSjis("「スレッドを再取得」でサーバーのログに置き換えられます: "
                                  "サーバーのログが手元のログより短いため、手元のログを残しました (サーバー ") +
                       IntToText(onServer) + utf8ToSjis(" 件、手元 ") + IntToText(held) + utf8ToSjis(" 件)");
    if (!title.empty())
        text += " " + utf8ToSjis("「") + title + utf8ToSjis("」");
    return text;
}

void TThDownLoad::FullRefetchReset()
{
    takeWholeInPlace();
    ClearBuffer();
}

void TThDownLoad::takeWholeInPlace()
{
    // What this download gathered before is dropped; the log held stays
    // until the whole one has come (CompleteDownload).
    resetDone_ = true;
    broken_ = false;
    got416_ = false;
    knownSize_ = 0;
    offLawSize_ = 0;
    serverBytes_ = -1;
    rangeStart_ = 0;
    std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
    thread_->NewLines.clear();
}

void TThDownLoad::takeAnswerShape(const HttpResponse& response, int64_t rangeStart)
{
    answerResumes_ = false;
    answerBase_ = resourceBase_;
    if (response.status < 200 || response.status >= 300)
        return;
    // Where the answer begins: a partial answer says so in its
    // Content-Range, any other good answer is the whole resource. Where the
    // whole was asked, a partial answer is it only when it covers all of
    // it: the first part of a file is no log (a Mega BBS thread's first
    // file cut short would lose the posts between it and the second).
    bool fromAsked = rangeStart == 0;
    if (response.status == 206) {
        int64_t first = 0, last = 0, total = -1;
        fromAsked = response.contentRange(first, last, total) && first == rangeStart &&
                    (rangeStart > 0 || last + 1 == total);
    }
    if (!fromAsked || offLawPart_) {
        if (response.status != 206 && scriptType_ == 0 && !offLawPart_) {
            // The whole log in place of the range asked (a server that
            // ignores ranges): it is taken as a whole log, never as the
            // held log's continuation.
            takeWholeInPlace();
            return;
        }
        // Another part of the server's log than the one asked for: only the
        // whole log can tell what it now is.
        verdict_.kind = LogAnswerVerdict::Mismatch;
        broken_ = true;
        return;
    }
    if (resumes_) {
        answerResumes_ = true;
        answerBase_ += rangeStart;
    } else if (knownSize_ != 0 && scriptType_ == 0) {
        // A whole log while part of it is held (the packed past log).
        takeWholeInPlace();
    }
}

void TThDownLoad::CompleteDownload()
{
    if (!resetDone_)
        return;
    bool haveLines = false;
    {
        std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
        haveLines = thread_->NewLines.count() > 0;
    }
    // A whole log that came to its end and gave lines replaces the old one;
    // anything less (a time-out, an error, an answer without lines) does not.
    const bool complete = lastOk_ && !disconnected_ && haveLines && !cancelled();
    if (!complete) {
        // The whole log did not come: the old log stays as it was.
        std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
        thread_->NewLines.clear();
        serverBytes_ = -1;
        return;
    }
    if (!owner_->WholeRefetch) {
        std::unique_lock<std::recursive_mutex> lock(thread_->ListLock);
        std::vector<std::string>& fresh = thread_->NewLines.lines();
        const std::vector<std::string>& held = thread_->DatLines.lines();
        // The whole log may still begin with every post held, line for line
        // (a server that ignores ranges, the packed past log): then only
        // what follows them is new.
        if (!held.empty() && held.size() <= fresh.size() && std::equal(held.begin(), held.end(), fresh.begin())) {
            fresh.erase(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(held.size()));
            return;
        }
        // The server's log is the first part of the one held (a server put
        // back from an older copy, a test server started again): the posts
        // only the reader still has would go without a word. The log held
        // stays whole and the reader is told; スレッドを再取得 takes the
        // server's log when asked. Nothing of it is kept, not even its time:
        // the next renew asks the server again.
        if (fresh.size() < held.size() && std::equal(fresh.begin(), fresh.end(), held.begin())) {
            const int onServer = static_cast<int>(fresh.size());
            const int kept = static_cast<int>(held.size());
            fresh.clear();
            lock.unlock();
            serverBytes_ = -1;
            owner_->Failed = true;
            SetStatus(ServerLogShorterText(onServer, kept, shownTitle_), 0, 0, true);
            return;
        }
    }
    synchronize([this] {
        if (thread_->Freed)
            return;
        std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
        thread_->LastFetch.clear();
        thread_->LogSize = 0;
        thread_->PostCount = 0;
        thread_->NewPostCount = 0;
        thread_->SetReadingPlace(0, {});
        thread_->FetchedBytes = 0;
        thread_->DatLines.clear();
        thread_->PostHtml.clear();
    });
    owner_->ResultCode = DownloadOwner::ResultRefetch;
}
