#include "model/fetch/TThBoard.h"

#include <algorithm>

#include "model/objects/ModelHelpers.h"
#include "model/objects/ModelUi.h"
#include "model/fetch/SubjectFetch.h"
#include "model/lists/BoardLogMove.h"
#include "model/lists/BoardMove.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "platform/files/AtomicFile.h"
#include "platform/net/HttpRedirect.h"
#include "platform/text/Sjis.h"
#include "shared/text/AGzip.h"
#include "shared/desktop/MessageBox.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/text/UrlHelpers.h"

namespace {

constexpr int kLineBufferBytes = 10239;
constexpr int kTabImageBusy = 22;
constexpr int kTabImageIdle = 21;
constexpr int kDefaultTimeOutSecs = 30;

// The worker's texts, in Shift_JIS.
const std::string& textConnected()
{
    static const std::string t = utf8ToSjis("接続しました。");
    return t;
}
const std::string& textFetching()
{
    static const std::string t = utf8ToSjis("subject.txtを取得します。");
    return t;
}
const std::string& textFetched()
{
    static const std::string t = utf8ToSjis("subject.txtを取得しました。");
    return t;
}
std::string movedNotice(const std::string& newUrl, bool followed)
{
    static const std::string head = utf8ToSjis("板の移動があったようです。\n移動先は ");
    static const std::string tail = utf8ToSjis(" です。\n板一覧の更新、あるいはURL変更を実行して下さい。");
    static const std::string followedTail = utf8ToSjis(" です。\n移動先から読み込みます。");
    return head + newUrl + (followed ? followedTail : tail);
}

// TAB, CR and LF become blanks: the text goes into one line of a list.
std::string oneLine(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return out;
}

// The board a redirect's Location names, read as every redirect is read
// (HttpRedirect) against the request: the Location is the board's folder
// itself, or the list's own file in it (the list asked for, at its new
// place); "" for anything else (a challenge page, a sign-in page, the
// server's top page, an address that is no http or https one).
std::string boardOfLocation(const std::string& location, const std::string& requestUrl)
{
    const RedirectStep step = NextRedirect(requestUrl, location, 0);
    if (step.kind != RedirectStep::Go)
        return {};
    std::string url = step.url;
    const std::string listFile = GetLastPathSegment(requestUrl);
    if (!listFile.empty() && GetLastPathSegment(url) == listFile)
        url = GetUrlDir(url, false);
    return TThBoard::BoardAddress(url) ? url : std::string();
}

// The busy animation counts the running fetches; it is the window's, so it
// is switched by queued calls, made in order from the worker's thread.
struct BusyAnimationCount {
    BusyAnimationCount() { step(1); }
    ~BusyAnimationCount() { step(-1); }
    BusyAnimationCount(const BusyAnimationCount&) = delete;
    BusyAnimationCount& operator=(const BusyAnimationCount&) = delete;
    static void step(int delta)
    {
        runOnMainThread([delta] {
            if (ModelUiHost* host = modelUiHost())
                host->busyAnimationStep(delta);
        });
    }
};

}  // namespace

TThBoard::TThBoard(bool createSuspended, TCh2Board* board, const std::string& /*boardUrl*/, bool newTab,
                   bool online)
    : BoardRef(board->shared_from_this()), Board(board), NewTab(newTab), Online(online)
{
    Board->Worker = this;
    SubjectUrl = Board->SubjectUrl;
    BoardUrl = Board->Url;
    BoardName = Board->Name;
    ScriptType = Board->ScriptType;
    if (!Online)
        OfflineText = Board->SubjectLines.text();
    setFreeOnTerminate(true);
    IdHTTP2 = std::make_unique<HttpClient>();
    if (!createSuspended)
        start();
}

TThBoard::~TThBoard()
{
    terminate();
    waitFor(-1);
    // The posting code takes the server's clock from this.
    if (LastDate != 0)
        Board->ServerTime = LastDate;
    if (isMainThread() && !Board->Freed && Board->ListView)
        Board->ListView->setTabImage(kTabImageIdle);
    TThBoard* self = this;
    Board->Worker.compare_exchange_strong(self, nullptr);
}

std::string TThBoard::CleanText(const char* data, int length)
{
    std::string result;
    if (!data || length <= 0)
        return result;
    result.reserve(static_cast<size_t>(length));
    std::string line;
    line.reserve(kLineBufferBytes);
    for (int i = 0; i < length; ++i) {
        const char c = data[i];
        if (c == '\n') {
            result += line;
            result += '\n';
            line.clear();
        } else if (c == '\r') {
            continue;
        } else if (static_cast<int>(line.size()) >= kLineBufferBytes) {
            line.clear();
        } else {
            line += c == '\0' ? '*' : c;
        }
    }
    return result;
}

std::string TThBoard::MovedUrlOfPage(std::string_view page)
{
    std::string_view s = page;
    const size_t href = s.find("window.location.href");
    if (href != std::string_view::npos)
        s.remove_prefix(href + 1);
    const size_t script = s.find("</script>");
    if (script == std::string_view::npos)
        return {};
    s = s.substr(0, script + 1);
    const size_t eq = s.find("=\"");
    s.remove_prefix(eq == std::string_view::npos ? std::min<size_t>(1, s.size()) : eq + 2);
    const size_t quote = s.find('"');
    if (quote == std::string_view::npos)
        return {};
    return std::string(s.substr(0, quote));
}

bool TThBoard::BoardAddress(std::string_view url)
{
    // Dot segments would lead the request, and the log folder, out of place.
    if (!IsHttpUrl(url) || url.back() != '/' || !IsMenuBoardAddress(url))
        return false;
    const size_t scheme = url.size() - UrlWithoutHttpScheme(url).size();
    // A folder below the server: a board has a name.
    const size_t path = url.find('/', scheme);
    if (path == std::string_view::npos || path == scheme || path + 1 == url.size())
        return false;
    // One address, nothing for a script: no query, fragment, quote,
    // backslash, blank or control byte.
    return std::none_of(url.begin(), url.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == 0x7F || c == '?' || c == '#' || c == '"' || c == '\\';
    });
}

std::string TThBoard::MegaBbsSubjectText(std::string_view page)
{
    std::string out;
    std::string_view s = page;
    size_t at;
    while ((at = s.find("&vi=")) != std::string_view::npos) {
        s.remove_prefix(at + 4);
        const size_t end = s.find("\">");
        const std::string_view key = end == std::string_view::npos ? std::string_view() : s.substr(0, end);
        const size_t colon = s.find(": ");
        s.remove_prefix(colon == std::string_view::npos ? std::min<size_t>(1, s.size()) : colon + 2);
        const size_t close = s.find("</a>");
        const std::string_view title = close == std::string_view::npos ? std::string_view() : s.substr(0, close);
        out += oneLine(key);
        out += ".txt<>";
        out += oneLine(title);
        out += '\n';
    }
    return out;
}

void TThBoard::SetProxy()
{
    const NetSettings net = netSettingsSnapshot();
    if (net.ProxyRead)
        IdHTTP2->setProxy(net.ProxyServ, net.ProxyPort, net.ProxyUser, net.ProxyPass);
    else
        IdHTTP2->setProxy("", 0, "", "");
}

void TThBoard::SetStatus(const std::string& text, int pane, int progress, bool refresh)
{
    Status.text = text;
    Status.pane = pane;
    Status.progress = progress;
    Status.refresh = refresh;
    synchronize([this] { SyncStatus(); });
}

void TThBoard::SyncStatus() { SetStatusText(Status); }

void TThBoard::IdHTTP2Connected()
{
    // Between connecting and sending nothing waits on the main thread (it
    // may be busy restoring tabs, and the server closes an idle connection):
    // the status goes there in order, without a wait.
    StatusData status;
    status.text = textConnected();
    postToMainThreadInOrder([status] { SetStatusText(status); });
}

void TThBoard::IdHTTP2WorkBegin(const std::string& contentEncoding)
{
    setGaugeColorFor(contentEncoding);
    SetStatus(textFetching(), 0, 1, false);
}

void TThBoard::IdHTTP2Work(int64_t received, int64_t contentLength)
{
    if (terminated() || contentLength <= 0)
        return;
    // The gauge follows the transfer without holding it up: each step goes
    // to the main thread in order, behind what this worker handed over
    // before, and the worker reads on.
    StatusData status;
    status.pane = 2;
    status.progress = static_cast<int>(received * 100 / contentLength);
    postToMainThreadInOrder([status] { SetStatusText(status); });
}

// The transfer has ended: its progress goes. Whether the list came is told
// once the answer has been judged (IdHTTP2Taken, or the failure's text).
void TThBoard::IdHTTP2WorkEnd() { SetStatus("", 2, 0, false); }

void TThBoard::IdHTTP2Taken() { SetStatus(textFetched(), 0, 0, false); }

void TThBoard::noteDate(const HttpResponse& response)
{
    const TDateTime utc = response.dateUtc();
    if (utc != 0)
        LastDate = unixToDateTime(dateTimeToUnix(utc, false), true);
}

void TThBoard::execute()
{
    ResultText.clear();
    if (terminated())
        return;
    // Counted down however the run ends, an exception included.
    const BusyAnimationCount busy;
    {
        std::shared_ptr<TCh2Board> board = BoardRef;
        runOnMainThread([board] {
            if (!board->Freed && board->ListView)
                board->ListView->setTabImage(kTabImageBusy);
        });
    }
    Body.clear();

    // The charset the list's bytes told (IncomingCharsetJudge::telling),
    // for the board to read its logs' undecided text in.
    IncomingCharset told = IncomingCharset::Unknown;
    if (Online) {
        if (!fetch(told)) {
            endWithoutList(terminated());
            return;
        }
    } else {
        // The lines held are kept in Shift_JIS: others whose bytes tell
        // their charset were put there by something else.
        ResultText = OfflineText;
        bool bytesTold = false;
        const IncomingCharset charset = convertIncomingList(ResultText, {}, IncomingCharset::ShiftJis, &bytesTold);
        if (bytesTold && (charset == IncomingCharset::EucJp || charset == IncomingCharset::Utf8))
            told = charset;
    }
    // Learnt on the main thread, where the board keeps it in its folder.
    if (told != IncomingCharset::Unknown) {
        synchronize([this, told] {
            if (!Board->Freed)
                Board->LearnTextCharset(told);
        });
    }

    if (terminated()) {
        endWithoutList(Online);
        return;
    }
    ResultLines.setText(ResultText);
    ResultText.clear();
    synchronize([this] { SyncSubject(); });
}

// GETs the subject URL and makes ResultText of it: the board's list, or a
// Mega BBS board's index page, as LF-ended Shift_JIS lines. False when
// nothing is to be handed to the board.
bool TThBoard::fetch(IncomingCharset& told)
{
    SetProxy();
    const NetSettings net = netSettingsSnapshot();
    IdHTTP2->setUserAgent(net.UserAgent);
    const int timeoutMs = (net.TimeOut > 0 ? net.TimeOut : kDefaultTimeOutSecs) * 1000;
    IdHTTP2->setTimeouts(timeoutMs, timeoutMs);

    bool began = false;
    HttpRequest request;
    request.url = SubjectUrl;
    request.maxBodyBytes = kHttpLogBodyCap;
    request.headers = {{"Accept-Encoding", "gzip"}, {"Pragma", "no-cache"}};
    request.onConnected = [this] { IdHTTP2Connected(); };
    request.onResponseBegin = [this, &began](const HttpResponse& r) {
        began = true;
        IdHTTP2WorkBegin(r.header("Content-Encoding"));
    };
    request.onProgress = [this](int64_t received, int64_t total, const HttpResponse&) {
        IdHTTP2Work(received, total);
        return !terminated();
    };
    request.cancelRequested = [this] { return terminated(); };

    // The list a move was confirmed by is the list of the board's new place.
    HttpResponse answer = takeConfirmedList(request.url);
    if (answer.status == 0)
        answer = IdHTTP2->get(request);
    noteDate(answer);
    if (began)
        IdHTTP2WorkEnd();
    const bool redirected = answer.status >= 300 && answer.status < 400 && answer.hasHeader("Location");

    if (terminated())
        return false;
    if (!isGoodHttpAnswer(answer)) {
        // An error page is never taken for the list; the status bar says
        // why, whatever ended the fetch (a time-out, the size cap, a refused
        // connection, a body cut short, an error status, a redirect that
        // names no board).
        std::string status = httpFailureText(listAnswerFailureText(answer), request.url, BoardName);
        // A redirect, or a move met before and not followed yet: the board
        // may have moved, when its top page or the redirect names where to.
        int probeStatus = 0;
        const bool followedBefore = FollowedMove;
        if ((redirected || Board->Moved) && probeMovedBoard(answer, probeStatus)) {
            // The board has taken its new address: the list comes from there.
            if (FollowedMove && !followedBefore && !terminated())
                return fetch(told);
            status = listErrorText(ListError::Fetch, "Error:" + std::to_string(probeStatus));
        }
        if (!terminated())
            SetStatus(status, 0, 0, false);
        return false;
    }

    // Unpacked once, the whole body at the end, and taken only when it reads
    // as a list: a list cut short, corrupt or an error page would replace a
    // good one, so the old one stays. A Mega BBS index page is no list: its
    // list lines are built from it and pass the same judge; any other page
    // (maintenance, sign-in, part of the index) builds no line, or lines of
    // another kind.
    SubjectBody list = unpackBoardList(answer, ScriptType, Board->KnownTextCharset());
    if (!list.ok) {
        SetStatus(httpFailureText(list.error, request.url, BoardName), 0, 0, false);
        return false;
    }
    ResultText = std::move(list.text);
    if (list.charsetTold)
        told = list.charset;
    IdHTTP2Taken();
    return !terminated();
}

// A load that hands nothing over leaves the list as it was shown, and the
// status bar's thread count with it (the answer's progress empties that
// pane). A load stopped by the user says so. One that a newer load replaced,
// or one of a board that has gone, says nothing: the newer load speaks for
// the board. Decided on the main thread, where loads are started and stopped.
void TThBoard::endWithoutList(bool stopped)
{
    synchronize([this, stopped] {
        if (Board->Freed || Board->Worker.load() != this)
            return;
        if (stopped) {
            Status.text = httpFailureText(networkErrorMessage(HttpError::Cancelled, "Cancelled"), SubjectUrl, BoardName);
            Status.pane = 0;
            Status.progress = 0;
            Status.refresh = false;
            SyncStatus();
        }
        if (Board->ListView && Board->ListView->board() == Board)
            Board->ShowThreadCount();
    });
}

// The board answered subject.txt with a redirect (or moved before): its top
// page, or else the redirect, may name the board's new address. True when
// one names a board's address: the board takes it where it can, and the
// notice is shown; status is then the page's answer's status (the
// redirect's when the page did not come). False when neither names one
// (the redirect led to a challenge or sign-in page, the top page names
// nothing): no move is told, and none is remembered.
bool TThBoard::probeMovedBoard(const HttpResponse& subjectAnswer, int& status)
{
    HttpRequest probe;
    probe.url = BoardUrl;
    // The page is read as text: no gzip.
    probe.headers = {{"Accept-Encoding", ""}, {"Pragma", "no-cache"}};
    probe.cancelRequested = [this] { return terminated(); };
    const HttpResponse page = IdHTTP2->get(probe);
    noteDate(page);
    if (terminated())
        return false;
    std::string newUrl;
    if (isGoodHttpAnswer(page)) {
        std::string_view text = page.body;
        text = text.substr(0, text.find('\0'));
        newUrl = MovedUrlOfPage(text);
        if (!BoardAddress(newUrl))
            newUrl.clear();
    }
    if (newUrl.empty())
        newUrl = boardOfLocation(subjectAnswer.header("Location"), SubjectUrl);
    // A folder is no board until it answers as one: a redirect to a
    // maintenance or sign-in folder moves nothing.
    if (newUrl.empty() || !answersAsBoard(newUrl))
        return false;
    const bool mayFollow = !FollowedMove;
    synchronize([this, newUrl, mayFollow] {
        if (Board->Freed)
            return;
        Board->Moved = true;
        if (mayFollow && Board->Net && Board->Net->FollowMovedBoard(*Board, newUrl)) {
            FollowedMove = true;
            Board->Moved = false;
            SubjectUrl = Board->SubjectUrl;
            BoardUrl = Board->Url;
        }
        MovedNotice = movedNotice(newUrl, FollowedMove && mayFollow);
        SyncBoardMoved();
    });
    status = page.status > 0 ? page.status : subjectAnswer.status;
    return true;
}

// Asks newUrl for the board's list, at the place the board's list address
// takes when the board moves there, and judges the answer as a fetched list
// is judged. A Mega BBS board's index is a board's when the list it builds
// passes the same judge.
bool TThBoard::answersAsBoard(const std::string& newUrl)
{
    const std::string listUrl = ListUrlAtNewPlace(SubjectUrl, BoardUrl, newUrl);
    HttpRequest request;
    request.url = listUrl;
    request.maxBodyBytes = kHttpLogBodyCap;
    request.headers = {{"Accept-Encoding", "gzip"}, {"Pragma", "no-cache"}};
    request.cancelRequested = [this] { return terminated(); };
    HttpResponse answer = IdHTTP2->get(request);
    noteDate(answer);
    if (terminated())
        return false;
    const bool board = unpackBoardList(answer, ScriptType, Board->KnownTextCharset()).ok;
    if (board) {
        ConfirmedListUrl = listUrl;
        ConfirmedList = std::move(answer);
    }
    return board;
}

HttpResponse TThBoard::takeConfirmedList(const std::string& url)
{
    HttpResponse out;
    if (!ConfirmedListUrl.empty() && url == ConfirmedListUrl)
        out = std::move(ConfirmedList);
    ConfirmedListUrl.clear();
    ConfirmedList = HttpResponse();
    return out;
}

void TThBoard::SyncBoardMoved()
{
    if (Board->Freed)
        return;
    ShowMessageWindow("Zavel2", MovedNotice);
}

void TThBoard::SyncSubject()
{
    if (Board->Freed)
        return;
    // The list shown so far is what the new one is told against; the new
    // one was split into lines on the worker's thread. The lines told
    // against before are freed at the end of this step, once the new list
    // is drawn.
    StringList toldBefore = std::move(Board->ShownLines);
    Board->ShownLines = std::move(Board->SubjectLines);
    Board->SubjectLines = std::move(ResultLines);
    // The log folder comes from the board's own URL and was checked when the
    // board was made; nothing the server sent takes part in the path.
    const std::string& logFolder = Board->LogFolder;
    if (isSafeRelativePath(logFolder, true)) {
        const std::string folder = Cfg.LogPath + logFolder;
        if (!ensureFolder(folder) || !Board->SubjectLines.saveToFile(folder + "subject.txt", FileFlush::NoSync))
            SetStatusText(listSaveErrorText(folder + "subject.txt"), 0, 0, false);
        else
            Board->KeepTextCharset();  // beside the list, in a folder made again
    }
    Board->ShowSubject(NewTab ? 1 : 0, std::string(), ListTakesKeys);
}

void TCh2Board::StartWorker(bool newTab, bool online, bool listTakesKeys)
{
    // A newer load supersedes one still running: only the newest hands over.
    if (TThBoard* running = Worker.load())
        running->terminate();
    // The worker frees itself when it ends.
    auto* worker = new TThBoard(true, this, Url, newTab, online);
    worker->ListTakesKeys = listTakesKeys;
    worker->start();
}

void TCh2Board::TerminateWorker()
{
    // Workers free themselves on the main thread, where this runs too: a
    // worker named here is still alive.
    if (TThBoard* running = Worker.load())
        running->terminate();
}
