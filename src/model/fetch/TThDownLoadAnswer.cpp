// One request and its answer as it comes: judged as a whole before a line
// of it is taken, its lines taken piece by piece as they come.
#include "model/fetch/TThDownLoad.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "model/fetch/DownloadOwner.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ModelTexts.h"
#include "model/objects/TCh2Thread.h"
#include "shared/text/UrlHelpers.h"

namespace {

// An answer that is no log is read this far at most: a page's title stands
// near its start, and the rest of it may be long.
constexpr size_t kNotLogReadLimit = size_t(64) << 10;

// The answer's Last-Modified, to be sent back as it came; "" when there is
// none, or when it falls in the second of the answer's own Date: a post
// written later in that second leaves the file's time unchanged, and the
// server would answer 304 to it until the file changes again.
std::string usableLastModified(const HttpResponse& r)
{
    const std::string value = trimText(r.header("Last-Modified"));
    TDateTime modified = 0;
    if (value.empty() || !parseHttpDate(value, modified))
        return {};
    const TDateTime date = r.dateUtc();
    if (date == 0 || dateTimeToUnix(modified, false) >= dateTimeToUnix(date, false))
        return {};
    return value;
}

}  // namespace

HttpResponse TThDownLoad::request(bool head, const std::string& url, int64_t rangeStart)
{
    ClearBuffer();
    answerResumes_ = false;
    answerBase_ = resourceBase_;
    notLogReason_.clear();
    lastOk_ = false;
    lastProgress_ = -1;
    lastUrl_ = url;
    sinceSent_ = !ifModifiedSince_.empty();
    owner_->touch();
    if (cancelled()) {
        HttpResponse none;
        none.error = HttpError::Cancelled;
        return none;
    }

    HttpRequest req;
    req.url = url;
    req.maxBodyBytes = kHttpLogBodyCap;
    req.rangeStart = rangeStart;
    req.ifModifiedSince = ifModifiedSince_;
    req.headers.push_back({"Pragma", "no-cache"});
    req.headers.push_back({"Connection", "keep-alive"});
    if (!acceptEncoding_.empty())
        req.headers.push_back({"Accept-Encoding", acceptEncoding_});
    req.onConnected = [this, url] { SetStatus(GetUrlHost(url) + ModelText::Connected(), 2, 0, false); };
    req.onResponseBegin = [this, head, rangeStart](const HttpResponse& response) {
        owner_->touch();
        if (!head)
            takeAnswerShape(response, rangeStart);
        contentEncoding_ = response.header("Content-Encoding");
        packedLength_ = response.contentLength();
        contentType_ = response.header("Content-Type");
        setGaugeColorFor(contentEncoding_);
    };
    req.onProgress = [this](int64_t received, int64_t total, const HttpResponse& soFar) {
        return onProgress(received, total, soFar);
    };
    req.cancelRequested = [this] { return cancelled(); };

    HttpResponse r = head ? client_.head(req) : client_.get(req);
    owner_->touch();
    noteAnswer(r);
    if (!head) {
        // The body is the download's from here on: a long log is not copied.
        lastBody_ = std::move(r.body);
        r.body.clear();
        if (!lastBody_.empty())
            bodyBegan_ = true;
        // Only a final answer is one: an interim one (1xx) that nothing
        // followed is a failure, told with its status.
        lastOk_ = isGoodHttpAnswer(r);
        // A whole answer is judged on all of it (a packed one once it has
        // unpacked whole); one stopped early was judged on what came.
        if (lastOk_) {
            std::string_view unpacked;
            answerSource(lastBody_, true, unpacked);
            judgeAnswer(lastBody_, true);
        }
        if (inflater_ && !unpackedWhole_) {
            // What part of a packed answer looked like says nothing of an
            // answer that did not unpack whole.
            verdict_ = LogAnswerVerdict();
            dropHeldLines();
        }
        const bool notLog =
            verdict_.kind == LogAnswerVerdict::NotLog || verdict_.kind == LogAnswerVerdict::Refused;
        if (notLog && r.status >= 200 && r.status < 300 && !cancelled()) {
            notLogReason_ = NotLogReasonText(verdict_, contentType_, judgedText(lastBody_));
            lastOk_ = false;
            std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
            thread_->NewLines.clear();
        }
        if (lastOk_)
            lastModified_ = usableLastModified(r);
    }
    return r;
}

void TThDownLoad::noteAnswer(const HttpResponse& r)
{
    if (r.status <= 0)
        return;
    lastStatus_ = r.status;
    const TDateTime utc = r.dateUtc();
    if (utc != 0)
        lastDate_ = unixToDateTime(dateTimeToUnix(utc, false), true);
}

bool TThDownLoad::onProgress(int64_t received, int64_t total, const HttpResponse& soFar)
{
    owner_->touch();
    if (cancelled())
        return false;
    if (received > 0)
        bodyBegan_ = true;
    // Nothing but a good answer's body is looked at (an interim answer's
    // bytes are none of the log).
    if (soFar.status < 200 || soFar.status >= 300)
        return true;

    const int progress = total > 0 ? static_cast<int>(received * 100 / total) : 0;
    // Nothing of an answer reaches the thread before it is known to be a
    // log: a preview's owner reads the lines as they come.
    judgeAnswer(soFar.body, false);
    switch (verdict_.kind) {
    case LogAnswerVerdict::Mismatch:
        // The rest of this answer is of no use.
        broken_ = true;
        return false;
    case LogAnswerVerdict::Refused:
        return false;
    case LogAnswerVerdict::NotLog: {
        // A page is read as far as its title may need; anything else ends.
        const std::string_view body = soFar.body;
        return LooksLikePage(contentType_, body.substr(std::min(verdict_.from, body.size()))) &&
               body.size() < kNotLogReadLimit;
    }
    case LogAnswerVerdict::Undecided:
    case LogAnswerVerdict::Log:
        break;
    }
    std::string_view text;
    if (verdict_.kind == LogAnswerVerdict::Log && bodyText(soFar.body, false, text)) {
        ExtractOutcome how = ExtractOutcome::Lines;
        // Every complete line that has come, so that little is left to scan
        // once the answer has ended.
        // A packed answer's lines wait for its end: they are read in its
        // charset there (holdLines). Those read together wait a little.
        const bool together = readsTogether();
        std::vector<std::string> pending =
            ExtractLineList(text, parsePos_, text.size(), answerResumes_, parsePos_, &how,
                            inflater_ || together ? IncomingCharset::Unknown : charset_);
        if (how == ExtractOutcome::Broken) {
            // The rest of this answer is of no use.
            broken_ = true;
            return false;
        }
        broken_ = false;
        if (inflater_) {
            // A packed answer's lines are taken once it has unpacked whole.
            holdLines(std::move(pending));
        } else if (together) {
            readTogether(std::move(pending), false);
            if (together_.empty())
                noteServerBytes(soFar.body, text);
        } else {
            appendNewLines(std::move(pending));
            noteServerBytes(soFar.body, text);
        }
    }

    if (preview_) {
        std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
        StringList& lines = thread_->NewLines;
        if (dlCount_ > 0 && lines.count() >= dlCount_) {
            while (lines.count() > dlCount_)
                lines.remove(lines.count() - 1);
            disconnected_ = true;
            return false;
        }
    }
    if (progress != lastProgress_) {
        lastProgress_ = progress;
        SetStatus("-", 0, progress, false);
    }
    return true;
}

void TThDownLoad::judgeAnswer(const std::string& raw, bool final)
{
    if (verdict_.kind != LogAnswerVerdict::Undecided)
        return;
    // A packed answer is judged on what of it has unpacked; one that does
    // not unpack is said as that.
    std::string_view text;
    if (!answerSource(raw, final, text))
        return;
    // While its first line has not ended, an answer is judged again only
    // once a line feed has come or it has doubled: a first line of
    // megabytes is not scanned over and over.
    const size_t seen = std::min(judgedBytes_, text.size());
    if (!final && seen > 0 && text.size() < 2 * seen &&
        std::memchr(text.data() + seen, '\n', text.size() - seen) == nullptr)
        return;
    judgedBytes_ = text.size();
    const LogAnswerVerdict verdict = JudgeLogAnswer(contentType_, text, final, answerResumes_, commaLayoutAllowed_);
    // A packed answer is read to its end before it is found to be anything
    // but a log: what its first part looks like decides nothing else, and
    // its lines wait for the end anyway.
    if (inflater_ && !final && verdict.kind != LogAnswerVerdict::Log)
        return;
    verdict_ = verdict;
    if (verdict_.kind == LogAnswerVerdict::Mismatch)
        broken_ = true;
}

std::string_view TThDownLoad::judgedText(const std::string& raw) const
{
    return inflated_.empty() ? std::string_view(raw) : std::string_view(inflated_);
}
