// A Mega BBS thread's two files: their sizes asked first, then the new part
// of the second file, or both files whole.
#include "model/fetch/TThDownLoad.h"

#include "model/fetch/DownloadOwner.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"

void TThDownLoad::DownloadMegaBbs()
{
    const std::string urlA = sjisReplaceAll(datUrl_, "b.txt", "a.txt", true);
    const std::string& urlB = datUrl_;
    ifModifiedSince_.clear();
    headRefused_ = false;

    // The log held is the whole first file and the first part of the
    // second: the known size counts both, in the server's bytes. Neither
    // size may be guessed: a size too small would read as files that
    // changed, and the whole fetch that follows would cut the posts held.
    int64_t sizeA = 0, sizeB = 0;
    if (!megaFileSize(urlA, false, sizeA))
        return;
    // A second file that is not there yet is empty, unless posts of it are
    // held.
    if (!megaFileSize(urlB, knownSize_ <= sizeA, sizeB))
        return;

    if (knownSize_ == 0) {
        if (sizeA + sizeB == 0)
            return;
        resumes_ = false;
        resourceBase_ = 0;
        // The first file answered by anything but itself: the thread has
        // no log here, and the second file alone would be a log without
        // its first posts.
        if (!takeMegaAnswer(request(false, urlA, 0), urlA, false))
            return;
        if (!cancelled())
            FinishDownload();
        if (sizeB > 0 && !cancelled()) {
            ClearBuffer();
            resourceBase_ = sizeA;
            takeMegaAnswer(request(false, urlB, 0), urlB, false);
        }
        return;
    }
    const int64_t heldOfB = knownSize_ - sizeA;
    if (heldOfB < 0 || heldOfB > sizeB) {
        // The server's files are no longer those the log was taken from.
        broken_ = true;
        return;
    }
    if (heldOfB == sizeB)
        return;  // nothing new
    // The new part of the second file: from the last byte held of it (whose
    // line feed is checked), or the whole file when none of it is held yet.
    resumes_ = heldOfB > 0;
    resourceBase_ = sizeA;
    takeMegaAnswer(request(false, urlB, heldOfB > 0 ? heldOfB - 1 : 0), urlB, heldOfB > 0);
}

bool TThDownLoad::takeMegaAnswer(const HttpResponse& r, const std::string& url, bool ranged)
{
    if (endsDownload(r, url))
        // Another part of the file than asked is not taken: only both files
        // whole can tell what the log now is.
        return lastOk_ && !broken_ && !cancelled();
    if (ranged && failedWithStatus(r, 416))
        got416_ = true;  // the file is shorter than the part held: fetched whole
    else
        reportFailure(r, url);
    return false;
}

bool TThDownLoad::megaFileSize(const std::string& url, bool mayBeMissing, int64_t& size)
{
    size = 0;
    // The file's own length: nothing packed is asked for.
    struct PlainAnswers {
        std::string& encoding;
        const std::string saved;
        explicit PlainAnswers(std::string& e) : encoding(e), saved(e) { encoding.clear(); }
        ~PlainAnswers() { encoding = saved; }
    };
    HttpResponse r;
    {
        const PlainAnswers plain(acceptEncoding_);
        bool headSaidNothing = false;
        if (!headRefused_) {
            r = request(true, url, 0);
            if (cancelled())
                return false;
            // Only a whole answer that names a length tells the file's size.
            // A length of 0 is believed of no HEAD: a server whose HEAD
            // handler writes no body says 0 of every file, and a size too
            // small reads as files that changed.
            if (r.ok() && r.status == 200 && r.contentLength() > 0) {
                size = r.contentLength();
                return true;
            }
            // A server that takes no HEAD says so; it is asked by GET from here on.
            headRefused_ = isHeadRefused(r);
            headSaidNothing = isGoodHttpAnswer(r);
        }
        if (headRefused_ || headSaidNothing) {
            r = lengthByGet(url, size);
            // A GET that gives a length the HEAD did not: the server's HEAD
            // tells no size, and is asked no more.
            if (headSaidNothing && size > 0)
                headRefused_ = true;
        }
    }
    if (cancelled())
        return false;
    if (r.ok() && r.status == 200 && size >= 0)
        return true;
    size = 0;
    if (mayBeMissing && (failedWithStatus(r, 404) || failedWithStatus(r, 410)))
        return true;
    if (r.error == HttpError::ReadTimeout) {
        reportTimeout(r, url);
    } else if (isGoodHttpAnswer(r)) {
        // A good answer that tells no length (a part, where the whole was
        // asked): the size stays unknown.
        owner_->Failed = true;
        SetStatus(httpFailureText(httpStatusMessage(r.status, r.reason), url, shownTitle_), 0, 0, true);
    } else {
        reportFailure(r, url);
    }
    return false;
}

HttpResponse TThDownLoad::lengthByGet(const std::string& url, int64_t& length)
{
    length = -1;
    lastUrl_ = url;
    sinceSent_ = false;
    owner_->touch();
    HttpRequest req;
    req.url = url;
    req.maxBodyBytes = kHttpLogBodyCap;
    req.headers.push_back({"Pragma", "no-cache"});
    req.headers.push_back({"Connection", "keep-alive"});
    // The transfer stops as soon as the answer names its length; without a
    // length the body is read to its end and counted.
    bool named = false;
    req.onResponseBegin = [this, &named, &length](const HttpResponse& response) {
        owner_->touch();
        if (response.status == 200 && response.contentLength() >= 0) {
            length = response.contentLength();
            named = true;
        }
    };
    req.onProgress = [this, &named](int64_t, int64_t, const HttpResponse&) {
        owner_->touch();
        return !named && !cancelled();
    };
    req.cancelRequested = [this, &named] { return named || cancelled(); };
    HttpResponse r = client_.get(req);
    owner_->touch();
    noteAnswer(r);
    if (named && !cancelled()) {
        // Stopped on purpose: the answer told what was asked.
        r.error = HttpError::None;
        r.errorText.clear();
        r.transferCode = 0;
    } else if (isGoodHttpAnswer(r) && r.status == 200) {
        length = static_cast<int64_t>(r.body.size());
    }
    r.body.clear();
    return r;
}
