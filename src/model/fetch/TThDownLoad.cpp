#include "model/fetch/TThDownLoad.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include "model/fetch/DatLine.h"
#include "model/fetch/DownloadOwner.h"
#include "model/fetch/LoginService.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ModelTexts.h"
#include "model/objects/ModelUi.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Thread.h"
#include "platform/AtomicFile.h"
#include "platform/LargeBuffer.h"
#include "platform/Sjis.h"
#include "model/fetch/SubjectFetch.h"
#include "shared/text/AGzip.h"
#include "shared/text/Jconvert.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

// This many NUL bytes in a row end the data.
constexpr size_t kZeroRunLimit = 1024;
// An answer that is no log is read this far at most: a page's title stands
// near its start, and the rest of it may be long.
constexpr size_t kNotLogReadLimit = size_t(64) << 10;

bool failedWithStatus(const HttpResponse& r, int status)
{
    return r.ok() && r.status == status;
}

// The log is not (or no longer) at the address asked for. Servers answer a
// thread that has left them with a redirect, 410 or plain 404.
bool logIsGone(const HttpResponse& r)
{
    return failedWithStatus(r, 302) || failedWithStatus(r, 410) || failedWithStatus(r, 404);
}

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

// ---------------------------------------------------------------------------
// Line extraction

namespace {

// True when line holds a run of kZeroRunLimit NUL bytes: the data ends there.
bool endsInZeros(std::string_view line)
{
    size_t run = 0;
    for (char c : line) {
        run = c == '\0' ? run + 1 : 0;
        if (run >= kZeroRunLimit)
            return true;
    }
    return false;
}

// The scan ExtractLines describes; take(line) gets each line taken, with a
// NUL or a CR already made "*", and read in charset (in Shift_JIS). A line
// is looked for with memchr, and written once, converted as it is copied
// out of the text: a log of many megabytes is scanned at memory speed.
template <class Take>
void scanLines(std::string_view text, size_t from, size_t limit, bool resumeCheck, size_t& parsePos,
               TThDownLoad::ExtractOutcome* outcome, IncomingCharset charset, Take take)
{
    const bool convert = charset == IncomingCharset::EucJp || charset == IncomingCharset::Utf8;
    using Outcome = TThDownLoad::ExtractOutcome;
    if (outcome)
        *outcome = Outcome::Lines;
    size_t pos = from;
    if (resumeCheck) {
        if (text.empty())
            return;
        if (text[0] != '\n') {
            if (outcome)
                *outcome = text.starts_with("-ERR") ? Outcome::ErrAnswer : Outcome::Broken;
            return;
        }
        pos = std::max<size_t>(pos, 1);
    }
    // The raw read CGI puts one "+OK ..." line before the log. Only the
    // first line of a whole answer can be that: any later line is a post,
    // and so is the first line of a partial answer (a header there would
    // have failed the resume check).
    const bool headerPossible = !resumeCheck;

    // Every line the server sends is one post, whatever it holds: an empty
    // line, one the parser cannot split, one of any length. Leaving one out
    // would renumber every later post, and stopping at it would hold the
    // thread there for good, since the next download starts at the same
    // byte. Lines are never cut either: the log must stay the server's bytes
    // one for one (a NUL or a CR becomes one "*"), because its size is where
    // the next byte range starts. Posts too long to show are cut by the
    // renderer, not here.
    const size_t end = std::min(limit, text.size());
    const char* base = text.data();
    while (pos < end) {
        const void* hit = std::memchr(base + pos, '\n', end - pos);
        const size_t lf = hit ? static_cast<size_t>(static_cast<const char*>(hit) - base) : end;
        const std::string_view line = text.substr(pos, lf - pos);
        const bool zeros = std::memchr(line.data(), '\0', line.size()) != nullptr;
        if (zeros && endsInZeros(line))
            return;
        if (!hit)
            return;
        const bool okLine = headerPossible && pos == 0 && line.size() >= 3 && line[0] == '+' &&
                            (line[1] == 'O' || line[1] == 'o') && (line[2] == 'K' || line[2] == 'k');
        if (!okLine) {
            if (zeros || std::memchr(line.data(), '\r', line.size()) != nullptr) {
                // The bytes as the server sent them, the stray ones made
                // "*", are what is read in the charset.
                std::string taken(line);
                for (char& c : taken)
                    if (c == '\0' || c == '\r')
                        c = '*';
                take(convert ? IncomingLineToSjis(taken, charset, UnmappedChar::Reference) : std::move(taken));
            } else {
                take(convert ? IncomingLineToSjis(line, charset, UnmappedChar::Reference) : std::string(line));
            }
        }
        parsePos = lf + 1;
        pos = lf + 1;
    }
}

}  // namespace

std::string TThDownLoad::ExtractLines(std::string_view text, size_t from, size_t limit, bool resumeCheck,
                                      size_t& parsePos, ExtractOutcome* outcome)
{
    std::string result;
    scanLines(text, from, limit, resumeCheck, parsePos, outcome, IncomingCharset::Unknown, [&result](std::string&& line) {
        result += line;
        result += '\n';
    });
    return result;
}

std::vector<std::string> TThDownLoad::ExtractLineList(std::string_view text, size_t from, size_t limit,
                                                      bool resumeCheck, size_t& parsePos, ExtractOutcome* outcome,
                                                      IncomingCharset charset)
{
    std::vector<std::string> lines;
    scanLines(text, from, limit, resumeCheck, parsePos, outcome, charset,
              [&lines](std::string&& line) { lines.push_back(std::move(line)); });
    return lines;
}

// ---------------------------------------------------------------------------
// URL forms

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

// ---------------------------------------------------------------------------
// The run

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

void TThDownLoad::noteAnswer(const HttpResponse& r)
{
    if (r.status <= 0)
        return;
    lastStatus_ = r.status;
    const TDateTime utc = r.dateUtc();
    if (utc != 0)
        lastDate_ = unixToDateTime(dateTimeToUnix(utc, false), true);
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

// Where the server's log held ends once the lines taken so far from the
// current answer are added: the answer's own place in the log and the raw
// bytes (as the server counts them, before any conversion) up to the last
// line feed taken. The text the lines were taken from is the raw bytes
// themselves, after the byte-order mark where there is one.
void TThDownLoad::noteServerBytes(std::string_view raw, std::string_view text)
{
    const size_t offset = text.data() >= raw.data() && text.data() <= raw.data() + raw.size()
                              ? static_cast<size_t>(text.data() - raw.data())
                              : 0;
    const size_t rawEnd = std::min(offset + std::min(parsePos_, text.size()), raw.size());
    if (answerResumes_) {
        // The held log's last line feed, checked, is the answer's first byte.
        serverBytes_ = answerBase_ + static_cast<int64_t>(std::max<size_t>(rawEnd, 1));
        return;
    }
    // A whole answer: the read script's header line before the log is none
    // of it.
    const size_t from = std::min(verdict_.from, raw.size());
    if (rawEnd >= from && rawEnd > 0)
        serverBytes_ = answerBase_ + static_cast<int64_t>(rawEnd - from);
}

// ---------------------------------------------------------------------------
// The body as text

bool TThDownLoad::answerSource(const std::string& raw, bool final, std::string_view& source)
{
    if (!isGzipBody(contentEncoding_, raw)) {
        // A lone first byte of a gzip body could still be one.
        if (!final && raw.size() == 1 && static_cast<unsigned char>(raw[0]) == 0x1F)
            return false;
        source = raw;
        return true;
    }
    if (gzipBroken_)
        return false;
    if (!unpackedWhole_) {
        if (!inflater_)
            inflater_ = std::make_unique<GzipInflater>();
        if (!final) {
            // A fault met early is said at the end, as one met there.
            if (!inflater_->feed(raw, inflated_))
                return false;
            makeUnpackedRoom(raw.size());
        } else if (!inflater_->finish(raw, inflated_) || inflated_.empty()) {
            // Nothing of an answer that does not unpack whole is taken.
            gzipBroken_ = true;
            inflated_.clear();
            dropHeldLines();
            return false;
        } else {
            unpackedWhole_ = true;
        }
    }
    source = inflated_;
    return !source.empty();
}

void TThDownLoad::makeUnpackedRoom(size_t packedSoFar)
{
    // The packed bytes a first look at the ratio needs, and the share the
    // guess is given on top of the ratio it saw.
    constexpr size_t kRatioSample = size_t(64) << 10;
    if (unpackedRoomMade_ || packedLength_ <= 0 || packedSoFar < kRatioSample || inflated_.empty())
        return;
    unpackedRoomMade_ = true;
    const double ratio = static_cast<double>(inflated_.size()) / static_cast<double>(packedSoFar);
    const double guess = ratio * static_cast<double>(packedLength_) * 1.125;
    // Never past what the answer may unpack to (the room is only asked
    // for: pages not written to cost nothing).
    const auto room = static_cast<size_t>(std::min(guess, static_cast<double>(AGzip::DefaultMaxOutput)));
    reserveLargeText(inflated_, room);
}

bool TThDownLoad::bodyText(const std::string& raw, bool final, std::string_view& text)
{
    std::string_view source;
    if (!answerSource(raw, final, source) || source.empty())
        return false;

    // The charset is judged on all of the answer that has come (each byte
    // looked at once), never fixed by a first piece that could be either.
    if (!judge_) {
        // An answer that continues the log held reads what could be either
        // as that log was read; a whole log as the board writes.
        // (Within one download, every answer after the first is of the
        // same log: a Mega BBS thread's second file, say.)
        const IncomingCharset known = (answerResumes_ || logCharsetFetched_) && logCharset_ != IncomingCharset::Unknown
                                          ? logCharset_
                                          : knownCharset_;
        judge_ = std::make_unique<IncomingCharsetJudge>(contentType_, known);
    }
    judge_->feed(source, final);
    if (judge_->revision() != judgedRevision_) {
        judgedRevision_ = judge_->revision();
        rereadAnswer();
    }
    if (!judge_->decided()) {
        // Nothing is read in a guess: only the plain ASCII it begins with
        // (the same in every charset) until the judge has decided.
        text = source.substr(0, judge_->plainBytes());
        return !text.empty();
    }
    charset_ = judge_->charset();
    if (charset_ != IncomingCharset::Unknown && ((final && !answerResumes_) || judge_->telling())) {
        // What the log was read in: a renew of it reads what could be
        // either as the log was read.
        logCharsetFetched_ = true;
        if (logCharset_ != charset_) {
            logCharset_ = charset_;
            thread_->LogCharset = static_cast<int>(charset_);
        }
    }
    if (judge_->telling() && knownCharset_ != charset_) {
        // What the answer's bytes told is what the board writes in: later
        // answers of this download, and the board's other threads, read
        // their undecided text in it.
        knownCharset_ = charset_;
        const std::shared_ptr<TCh2Thread> thread = thread_;
        const IncomingCharset told = charset_;
        runOnMainThread([thread, told] {
            if (!thread->Freed && thread->Board)
                thread->Board->LearnTextCharset(told);
        });
    }
    // A byte-order mark before the log is no character of it, whatever
    // the charset (the server's count of its bytes still holds it). The
    // lines are taken from the answer's own bytes, and each is converted as
    // it is taken (ExtractLineList): a line feed never lies inside a character.
    const size_t mark = std::min(judge_->markBytes(), source.size());
    text = source.substr(mark);
    return true;
}

void TThDownLoad::rereadAnswer()
{
    parsePos_ = 0;
    dropHeldLines();
    together_.clear();
    togetherBytes_ = 0;
    charset_ = IncomingCharset::Unknown;
    if (answerLinesBase_ < 0)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
        while (thread_->NewLines.count() > answerLinesBase_)
            thread_->NewLines.remove(thread_->NewLines.count() - 1);
    }
    serverBytes_ = answerServerBytesBase_;
    answerLinesBase_ = -1;
}

namespace {

// Lines to be read in another charset are read at least this many bytes
// at a time while an answer comes: enough to share among a few threads.
constexpr size_t kReadTogether = size_t(1) << 20;

// Reads each line in charset (from EUC-JP or UTF-8 into Shift_JIS), as the
// scan reads a line as it takes it. A long log's lines are shared among a
// few threads: its conversion costs as much as its unpacking, and the lines
// come to the thread only once all are read.
void readLinesIn(std::vector<std::string>& lines, size_t from, IncomingCharset charset)
{
    if (charset != IncomingCharset::EucJp && charset != IncomingCharset::Utf8)
        return;
    const auto readRange = [&lines, charset](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (charset == IncomingCharset::EucJp)
                euc2sjisInPlace(lines[i]);
            else
                lines[i] = IncomingLineToSjis(lines[i], charset, UnmappedChar::Reference);
        }
    };
    constexpr size_t kBytesPerPart = size_t(256) << 10;
    constexpr unsigned kMostParts = 4;
    size_t bytes = 0;
    for (size_t i = from; i < lines.size(); ++i)
        bytes += lines[i].size();
    const unsigned parts = static_cast<unsigned>(
        std::min<size_t>({bytes / kBytesPerPart + 1, kMostParts, std::max(1u, std::thread::hardware_concurrency())}));
    // The parts' bounds, each about as many bytes as the others.
    std::vector<size_t> bounds{from};
    size_t sum = 0;
    for (size_t i = from; i < lines.size() && bounds.size() < parts; ++i) {
        sum += lines[i].size();
        if (sum * parts >= bytes * bounds.size())
            bounds.push_back(i + 1);
    }
    bounds.push_back(lines.size());
    std::vector<std::thread> helpers;
    size_t helped = bounds.size() - 1;  // the parts from here on are this thread's
    for (size_t k = 1; k + 1 < bounds.size(); ++k) {
        try {
            helpers.emplace_back(readRange, bounds[k], bounds[k + 1]);
        } catch (const std::system_error&) {
            helped = k;  // no thread to be had: this one reads the rest
            break;
        }
    }
    readRange(bounds[0], bounds[1]);
    if (helped < bounds.size() - 1)
        readRange(bounds[helped], lines.size());
    for (std::thread& t : helpers)
        t.join();
}

}  // namespace

void TThDownLoad::holdLines(std::vector<std::string>&& lines)
{
    if (lines.empty())
        return;
    // Lines taken while the charset was undecided are plain ASCII, the same
    // in every charset. Lines held in another charset than these (a judge
    // that changed its mind rereads the answer, so this does not happen)
    // are read at once.
    if (charset_ != heldCharset_ && charset_ != IncomingCharset::Unknown) {
        readHeldLines();
        heldCharset_ = charset_;
    }
    if (heldLines_.empty()) {
        heldLines_ = std::move(lines);
        draftHeldLines();
        return;
    }
    const size_t want = heldLines_.size() + lines.size();
    if (want > heldLines_.capacity() && parsePos_ > 0 && inflated_.capacity() > parsePos_) {
        // The unpacked text's room was sized from the answer's length: room
        // for as many lines as it holds at the length of those so far, so
        // that the list is not made again and again as it grows.
        const double linesPerByte = static_cast<double>(want) / static_cast<double>(parsePos_);
        heldLines_.reserve(
            std::max(want, static_cast<size_t>(linesPerByte * static_cast<double>(inflated_.capacity()) * 1.05)));
    }
    heldLines_.insert(heldLines_.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    draftHeldLines();
}

void TThDownLoad::readHeldLines()
{
    readLinesIn(heldLines_, heldRawFrom_, heldCharset_);
    heldRawFrom_ = heldLines_.size();
}

bool TThDownLoad::readsTogether() const
{
    // A preview's owner reads the lines as they come.
    return !inflater_ && !preview_ && (charset_ == IncomingCharset::EucJp || charset_ == IncomingCharset::Utf8);
}

void TThDownLoad::readTogether(std::vector<std::string>&& lines, bool all)
{
    for (const std::string& line : lines)
        togetherBytes_ += line.size();
    if (together_.empty())
        together_ = std::move(lines);
    else
        together_.insert(together_.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    if (together_.empty() || (!all && togetherBytes_ < kReadTogether))
        return;
    // Read in the charset they came in: a change of it reads the answer
    // again from its start, and drops them.
    readLinesIn(together_, 0, charset_);
    appendNewLines(std::move(together_));
    together_.clear();
    togetherBytes_ = 0;
}

void TThDownLoad::draftHeldLines()
{
    if (owner_->DraftPath.empty() || (heldDrafted_ == 0 && heldDraftTried_))
        return;
    {
        // Only a first fetch's log: one whose lines follow others held is
        // saved as before.
        std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
        if (thread_->NewLines.count() != 0)
            return;
    }
    if (heldCharset_ == IncomingCharset::EucJp || heldCharset_ == IncomingCharset::Utf8) {
        // Lines to be read in another charset wait until there are enough
        // of them to share among a few threads, as at the end.
        size_t unread = 0;
        for (size_t i = heldRawFrom_; i < heldLines_.size() && unread < kReadTogether; ++i)
            unread += heldLines_[i].size();
        if (unread < kReadTogether)
            return;
    }
    // Written as the thread will hold them: never read again after.
    readHeldLines();
    heldDraftTried_ = true;
    draftLines(heldLines_, heldDrafted_, heldDrafted_, heldDrafted_ == 0);
    heldDrafted_ = owner_->LogDraft ? heldLines_.size() : 0;
}

void TThDownLoad::dropHeldLines()
{
    // What the draft holds of them is no log.
    if (heldDrafted_ > 0)
        owner_->LogDraft.reset();
    heldDrafted_ = 0;
    heldDraftTried_ = false;
    heldLines_.clear();
    heldRawFrom_ = 0;
    heldCharset_ = IncomingCharset::Unknown;
}

void TThDownLoad::appendNewLines(std::vector<std::string>&& lines, size_t drafted)
{
    if (lines.empty() || cancelled())
        return;
    std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
    if (answerLinesBase_ < 0) {
        answerLinesBase_ = thread_->NewLines.count();
        answerServerBytesBase_ = serverBytes_;
    }
    // A packed answer's draft is begun while its lines are held, never here.
    const auto held = static_cast<size_t>(thread_->NewLines.count());
    draftLines(lines, std::min(drafted, lines.size()), held + drafted, !inflater_);
    thread_->NewLines.addLines(std::move(lines));
}

void TThDownLoad::draftLines(const std::vector<std::string>& lines, size_t from, size_t before, bool mayBegin)
{
    if (owner_->DraftPath.empty())
        return;
    // Lines taken back or dropped since (an answer read again, a whole log
    // in place of a part): what the draft holds is no longer the log.
    if (owner_->LogDraft && owner_->LogDraft->lineCount() != before)
        owner_->LogDraft.reset();
    if (!owner_->LogDraft && before == 0 && mayBegin && ensureFolder(GetUrlDir(owner_->DraftPath, false)))
        owner_->LogDraft = LineFileDraft::begin(owner_->DraftPath, "\r\n");
    if (owner_->LogDraft && from < lines.size())
        owner_->LogDraft->add(std::span<const std::string>(lines).subspan(from));
}

// ---------------------------------------------------------------------------
// HTTP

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
