// The roads a .dat log is fetched by: the live server (a first fetch, or a
// renew from the last byte held), the past-log archive (.dat, then .dat.gz),
// the read CGI's raw form, the board's new server; and how a failed answer
// on any of them is told.
#include "model/fetch/TThDownLoad.h"

#include <mutex>

#include "model/fetch/DownloadOwner.h"
#include "model/fetch/LoginService.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

// The answer's Last-Modified falls before the date the request named: the
// server's file is older than the one the held log was read from (a copy
// put back, a server started again without its newest posts), and its 304
// says nothing of what the file now holds.
bool modifiedBeforeAsked(const HttpResponse& r, const std::string& since)
{
    TDateTime modified = 0, asked = 0;
    return parseHttpDate(trimText(r.header("Last-Modified")), modified) && parseHttpDate(since, asked) &&
           dateTimeToUnix(modified, false) < dateTimeToUnix(asked, false);
}

}  // namespace

bool TThDownLoad::failedWithStatus(const HttpResponse& r, int status)
{
    return r.ok() && r.status == status;
}

bool TThDownLoad::logIsGone(const HttpResponse& r)
{
    return failedWithStatus(r, 302) || failedWithStatus(r, 410) || failedWithStatus(r, 404);
}

std::string TThDownLoad::PastLogUrl(const std::string& url)
{
    const std::string segment = GetLastPathSegment(url);
    std::string key = segment;
    const size_t dot = segment.rfind('.');
    if (dot != std::string::npos)
        key = sjisReplaceAll(segment, segment.substr(dot), "", true);
    std::string folder;
    if (key.size() == 10)
        folder = "/kako/" + key.substr(0, 4) + "/" + key.substr(0, 5) + "/";
    else
        folder = "/kako/" + key.substr(0, 3) + "/";
    return sjisReplaceAll(url, "/dat/", folder, true);
}

std::string TThDownLoad::OffLawUrl(const std::string& readUrl, int logSize, const std::string& sid)
{
    return sjisReplaceAll(readUrl, "/read.cgi/", "/offlaw.cgi/", true) + "?raw=." + IntToText(logSize) +
           "&sid=" + HttpClient::formEncode(sid);
}

void TThDownLoad::DownloadDat()
{
    rangeStart_ = knownSize_ >= 1 ? knownSize_ - 1 : 0;
    resumes_ = knownSize_ != 0;
    resourceBase_ = 0;
    SetProxy();
    // The server's own time of the log, as it sent it: our clock may read
    // the same second as a post written just after the last answer.
    ifModifiedSince_ = knownSize_ != 0 ? serverModified_ : std::string();
    FetchDat(datUrl_);
}

HttpResponse TThDownLoad::requestLog(const std::string& url, int64_t rangeStart)
{
    HttpResponse r = request(false, url, rangeStart);
    if (failedWithStatus(r, 304) && sinceSent_ && !cancelled() && modifiedBeforeAsked(r, ifModifiedSince_)) {
        // Asked again without the date: the answer tells what the log now is.
        ifModifiedSince_.clear();
        r = request(false, url, rangeStart);
    }
    return r;
}

// True when the download ends with answer r to url: it was cancelled, a
// good answer was taken, the server timed out (the result records it and
// the status bar says so; the lines that came are kept) or the answer grew
// past the cap.
bool TThDownLoad::endsDownload(const HttpResponse& r, const std::string& url)
{
    if (cancelled() || !notLogReason_.empty() || lastOk_)
        return true;
    if (r.error == HttpError::ReadTimeout) {
        reportTimeout(r, url);
        return true;
    }
    if (r.error == HttpError::TooLarge) {
        // Lines from the start of an answer that never ends are no log.
        {
            std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
            thread_->NewLines.clear();
        }
        owner_->Failed = true;
        sayEnd(r, url);
        return true;
    }
    return false;
}

void TThDownLoad::reportTimeout(const HttpResponse& r, const std::string& url)
{
    owner_->ResultCode = DownloadOwner::ResultTimeout;
    sayEnd(r, url);
}

void TThDownLoad::sayEnd(const HttpResponse& r, const std::string& url)
{
    SetStatus(httpFailureText(httpAnswerMessage(r), url, shownTitle_), 0, 0, true);
}

void TThDownLoad::FetchDat(const std::string& url)
{
    const int64_t asked = rangeStart_;
    const HttpResponse r = requestLog(url, asked);
    if (endsDownload(r, url))
        return;
    if (logIsGone(r))
        FetchPastLog(url);
    else if (failedWithStatus(r, 416) && asked > 0)
        got416_ = true;
    else
        reportFailure(r, url);
    // 304 to a dated request: nothing is new. Anything else ends the
    // download, and says why: also a 416 to a request for the whole log,
    // which no whole fetch mends, and a 304 to one that named no date.
}

// A fetch that failed says so in the status bar: no answer came (refused,
// a TLS handshake that failed, a name that does not resolve), or one that
// the fetch neither takes nor follows (any status but 2xx and a 304 to a
// dated request; an interim answer that nothing followed; a redirect with
// the address it names). Nothing of the thread changes.
void TThDownLoad::reportFailure(const HttpResponse& r, const std::string& url)
{
    // A 304 says nothing is new only to a request that named a date: to any
    // other (a first fetch, the whole log asked again, a Mega BBS file) it
    // answers nothing that was asked.
    if (r.ok() ? isGoodHttpAnswer(r) || (r.status == 304 && sinceSent_) : r.error == HttpError::Cancelled)
        return;
    owner_->Failed = true;
    if (r.ok() && r.status >= 300 && r.status < 400 && r.hasHeader("Location"))
        SetStatus(RedirectNotFollowedText(r, url, "ログ"), 0, 0, true);
    else
        sayEnd(r, url);
}

void TThDownLoad::FetchPastLog(const std::string& url)
{
    const std::string pastUrl = PastLogUrl(url);
    pastLogTried_ = true;

    ClearBuffer();
    SetStatus("dat/kako/*.dat", 0, 0, true);
    HttpResponse r = requestLog(pastUrl, rangeStart_);
    if (endsDownload(r, pastUrl))
        return;
    if (failedWithStatus(r, 416) && rangeStart_ > 0) {
        // The past log is shorter than the log held: only the whole log
        // tells whether it still begins with the posts held.
        got416_ = true;
        return;
    }
    if (!logIsGone(r)) {
        reportFailure(r, pastUrl);
        return;
    }

    // The packed past log, whole.
    const std::string savedEncoding = acceptEncoding_;
    acceptEncoding_.clear();
    ClearBuffer();
    SetStatus("dat/kako/*.dat.gz", 0, 0, true);
    resumes_ = false;
    r = request(false, pastUrl + ".gz", 0);
    acceptEncoding_ = savedEncoding;
    if (endsDownload(r, pastUrl + ".gz"))
        return;
    if (!logIsGone(r)) {
        reportFailure(r, pastUrl + ".gz");
        return;
    }

    // The session id belongs to the main network's account: it goes to the
    // main network's own hosts only, never to another BBS.
    std::string readUrl;
    synchronize([&] { readUrl = thread_->GetUrl(0, false); });
    const std::string sid = mainNetwork_ ? trimText(sessionIdFor(readUrl)) : std::string();
    if (sid.empty()) {
        if (!movedUrl_.empty()) {
            const std::string moved = movedUrl_;
            movedUrl_.clear();
            moveThread(moved);
            FetchDat(moved);
        }
        // Without a moved URL the thread has fallen; reportOutcome says so.
        return;
    }

    ClearBuffer();
    SetStatus("/offlaw.cgi/", 0, 0, true);
    // The raw form from a byte of the log held cannot be checked against
    // it (it begins after that byte): only from the start is it taken.
    resumes_ = false;
    offLawPart_ = offLawSize_ > 0;
    r = request(false, OffLawUrl(readUrl, offLawSize_, sid), 0);
    offLawPart_ = false;
    // Not there either: the thread has fallen (reportOutcome says so).
    if (!endsDownload(r, lastUrl_) && !logIsGone(r))
        reportFailure(r, lastUrl_);
}
