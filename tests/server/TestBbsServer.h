#pragma once
// The local BBS server for the tests: binds 127.0.0.1 on a free port, answers
// on threads of its own, serves a fixture folder the way the boards' servers
// do, and records every request with the bytes it sent back.
//
// Fixture folder layout (paths in URLs are the same, below the base URL):
//   bbsmenu.html                 board menu; "{{BASE}}" in any .html file
//                                becomes baseUrl()
//   BOARD/subject.txt            thread list
//   BOARD/dat/KEY.dat            live thread logs
//   BOARD/kako/K3/KEY.dat        past logs, keys not 10 characters long
//   BOARD/kako/K4/K5/KEY.dat     past logs, 10-character keys (K4, K5 are the
//                                key's first 4 and 5 characters)
//   anything else                served as it stands (Mega BBS index pages,
//                                DIR/BOARD/txt/BOARD_KEYa.txt and ...b.txt)
// A board may lie below a folder ("mbbs/mega"); its name is its folder below
// the root.
//
// What it answers, beyond plain files:
// - every answer carries Date and Last-Modified (the file's time, or the
//   answer's own date when no file is behind it);
// - files honour If-Modified-Since (304 when not newer) and "Range: bytes=N-"
//   (206 with Content-Range; 416 with "bytes */SIZE" when N is at or past
//   the end), unless the board ignores ranges (200 with the whole file);
// - a missing BOARD/dat/KEY.dat answers the board's gone status (302 with a
//   Location at the past-log path, or 410); a missing past log answers the
//   same, so a client can walk the whole chain; KEY.dat.gz below kako/ is the
//   past log packed with gzip and sent with "Content-Encoding: gzip";
// - /test/offlaw.cgi/BOARD/KEY/?raw=.N&sid=S: with the account's session id,
//   "+OK " + byte count + "/" + whole size + LF and the log from byte N;
//   otherwise "-ERR invalid session id" (or "-ERR thread not found") + LF;
// - POST /futen.cgi with the form fields ID and PW: "SESSION-ID=" + the
//   session id when they match the account, else "SESSION-ID=ERROR:" + a
//   reason;
// - POST to a write script (any path ending in "/test/bbs.cgi" or
//   "/test/subbbs.cgi", and "megabbs.cgi" for Mega BBS boards): see
//   WriteAnswer below (setEchoCookies for a script that echoes cookies); a post taken as written is appended to the thread's
//   .dat (a new thread gets its .dat and a first line in subject.txt) in
//   memory, over the fixture files, which are never changed;
// - "{{CRYPT}}" in any .html file becomes the Mega BBS crypt value;
// - feeds below rss/ (the files there have "{{BASE}}" replaced as well):
//     rss/NAME            the file as it stands
//     rss/gzip/NAME       packed, with "Content-Encoding: gzip"
//     rss/redirect/NAME   302 to rss/NAME
//     rss/slow/NAME       half the body, then nothing for 1.5 s ("?ms=N" for
//                         N ms), then the rest
//     rss/huge.xml        an RSS 2.0 feed generated to 20 MiB ("?mb=N" for
//                         N MiB); works with the modes above
// - anything not found: 404 with a small HTML page;
// - a connection on which no request comes for a second is closed without
//   an answer, as busy servers close idle connections (the client then
//   reads an empty reply);
// - a request in proxy form ("GET http://host/path") is recorded with the
//   whole URL as its path and served by its path, so a client that takes
//   this server for its proxy reaches any host name.
#include <cstddef>
#include <cstdint>
#include <atomic>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}

// data packed as one gzip member, as the server packs a body; "" when zlib
// fails.
std::string gzipBytes(const std::string& data);

struct RecordedRequest {
    std::string method;
    std::string path;   // as sent, without the query
    std::string query;  // the text after "?", "" when none
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int status = 0;        // the status answered
    std::string sentBody;  // the body bytes written back (none for HEAD)

    // First value, name compared case-blind; "" when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

enum class SubjectMode {
    Plain,
    Gzip,                       // packed, with "Content-Encoding: gzip"
    GzipWithoutEncodingHeader,  // packed, but the header says nothing
    EucJp,                      // converted from Shift_JIS to EUC-JP
};

struct BoardSettings {
    SubjectMode subject = SubjectMode::Plain;
    bool ignoreRange = false;      // files answer 200 with everything, Range or not
    int goneStatus = 302;          // for a log that is not (or no longer) here: 302 or 410
    bool pastLogGzipOnly = false;  // kako/.../KEY.dat answers goneStatus, only KEY.dat.gz is served
    // Not empty: the board has moved there (a URL ending in "/").
    // subject.txt answers 302 with Location movedTo + "subject.txt", and the
    // board's top page ("BOARD/" or "BOARD/index.html") is a page whose
    // script sets window.location.href="movedTo".
    std::string movedTo;
};

// Sent as text/html unless a Content-Type header says otherwise; an empty
// Content-Type names no type (the server library then sends the header
// with no value, where it would send text/plain in place of none).
struct CannedAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The body is sent chunked, so the answer names no length (an answer to
    // HEAD then carries no Content-Length at all).
    bool lengthUnsaid = false;
};

// What a write script answers to one POST. Queued by the tests; with none
// queued the post is checked and, when sound, written.
enum class WriteAnswerKind {
    Written,       // checks the post; "書きこみました。" and the post stored
    Error,         // title "ＥＲＲＯＲ！", the message in <b>...</b>
    ErrorSamba,    // the same with "<!-- 2ch_X:error -->" + message and "(Samba24"
    OtherError,    // "ＥＲＲＯＲ：" + message, as other boards write it
    CookieCheck,   // title "クッキー確認！"
    WriteCheck,    // title "書き込みチェック！", the question and name=code
    WriteConfirm,  // "書き込み確認" in the page, the question and name=code
    CookieForm,    // "<!-- 2ch_X:cookie -->" and a form with hidden inputs
    TeaBreak,      // title "お茶でも飲みましょう。"
    Status302,     // a redirect to the board (Mega BBS: the written answer)
    Status500,     // an internal error page
    MegaError,     // a Mega BBS error page ("エラー</font>")
    HttpStatus,    // an error page with the status of WriteAnswer::status (431, 403, 503 ...)
};

struct WriteAnswer {
    WriteAnswerKind kind = WriteAnswerKind::Written;
    std::string message;  // Shift_JIS: the error text, or the write check's question
    std::string code;     // the write check's code (checked on the re-send when not empty)
    // Hidden inputs of a CookieForm page, name and value.
    std::vector<std::pair<std::string, std::string>> hiddenInputs;
    std::vector<std::string> setCookies;  // Set-Cookie header values
    // "" Shift_JIS, else "EUC-JP" or "UTF-8": the page is converted to it.
    std::string charset;
    bool declareCharset = true;  // Content-Type names the charset
    int status = 500;            // HttpStatus
};

// One POST a write script received, as the server read it.
struct ReceivedPost {
    std::string path;    // the script path ("/test/bbs.cgi"; proxy form: the path part)
    std::string host;    // Host header
    std::map<std::string, std::string> fields;  // form fields, decoded to Shift_JIS bytes
    std::string cookie;  // every Cookie header, joined by "; " in order
    std::vector<std::string> cookieLines;  // each Cookie header as it came
    std::string referer;
    std::string contentType;
    bool hadExpect = false;
    WriteAnswerKind answered = WriteAnswerKind::Written;
    bool written = false;  // the post was stored
};

class TestBbsServer {
public:
    explicit TestBbsServer(std::string fixtureRoot);
    ~TestBbsServer();
    TestBbsServer(const TestBbsServer&) = delete;
    TestBbsServer& operator=(const TestBbsServer&) = delete;

    // port 0 picks a free one. False when the port cannot be bound.
    bool start(int port = 0);
    // Wakes stalled answers, closes the port and waits for the threads.
    void stop();
    bool running() const;
    int port() const { return port_; }
    // "http://127.0.0.1:PORT", no final "/".
    std::string baseUrl() const;
    // baseUrl() + path; path begins with "/".
    std::string url(std::string_view path) const;

    // Behaviour of one board, named by its folder below the root ("news").
    void setBoard(const std::string& board, const BoardSettings& settings);
    BoardSettings boardSettings(const std::string& board) const;

    // Per path, as the request names it (without query):
    // a fixed answer that replaces whatever the path would give;
    void setCanned(const std::string& path, const CannedAnswer& answer);
    // a fixed answer to requests of one method only ("HEAD"), before any
    // fixed answer of the path;
    void setCannedFor(const std::string& method, const std::string& path, const CannedAnswer& answer);
    // the path answers as its files say again (to every method);
    void clearCanned(const std::string& path);
    // a range asked of the path ("bytes=N-") is answered 206 from byte
    // N + delta instead, its Content-Range saying so, as a server whose
    // ranges are off does (0: as asked again);
    void shiftRanges(const std::string& path, int64_t delta);
    // HEAD of the path answers 405 ("Allow: GET"), as some servers do;
    // GET is served as usual.
    void refuseHead(const std::string& path);
    // the body's first sendBytes bytes, then nothing for stallMs, then the rest;
    void stallBody(const std::string& path, size_t sendBytes, int stallMs);
    // Ends the stalls and pauses at once, those going on and those to come
    // until the next stallBody or trickleBody: the answers go on with the
    // rest of their bodies. A test lets an answer through when it has seen
    // what it waits for, not after a guessed time.
    void releaseStalls();
    // Answers that have sent what comes before their stall and wait in it
    // now (a stall of stallBody, or of a slow feed): the request was taken,
    // a post received and the answer begun. A test acts on that, not on a
    // guessed time.
    size_t stalledAnswers() const;
    // the body in pieces of chunkBytes with intervalMs between them;
    void trickleBody(const std::string& path, size_t chunkBytes, int intervalMs);
    // the body's first sendBytes bytes under the whole body's Content-Length,
    // then the connection closed: an answer cut in the middle;
    void cutBody(const std::string& path, size_t sendBytes);
    // the path's body goes whole and at once again;
    void wholeBody(const std::string& path);
    // an answer 200 whose body never ends: piece after piece, sent until the
    // client stops reading (or the server stops); the bytes are not recorded;
    void endlessBody(const std::string& path, const std::string& piece);
    // the Last-Modified of the file behind the path, or of its fixed answer
    // (seconds since 1970, UTC).
    void setLastModified(const std::string& path, int64_t unixSecs);
    // The Date of every answer; 0 (the default) means the current time.
    void setDate(int64_t unixSecs);

    // The account service's one account. Defaults: "testid", "testpass",
    // "Monazilla/2.00:0123456789ABCDEF".
    void setAccount(const std::string& id, const std::string& password,
                    const std::string& sessionId);
    std::string sessionId() const;

    // Every answer of a bbs.cgi-style write script then sets the post's name
    // and mail as cookies (NAME="%e6..."; MAIL="", percent-encoded and
    // quoted) and sets again every cookie the post sent, as Perl scripts do.
    void setEchoCookies(bool on);

    // The next POSTs to a write script take these answers, first to last.
    void queueWriteAnswers(std::vector<WriteAnswer> answers);
    void queueWriteAnswer(WriteAnswer answer) { queueWriteAnswers({std::move(answer)}); }
    std::vector<ReceivedPost> receivedPosts() const;
    // Every answer of a file in text (text/plain, text/html: logs, past logs,
    // lists, Mega BBS files and pages, the read script's raw form) then
    // names this charset in its Content-Type ("text/plain; charset=" +
    // label); "" (the default) names none.
    void setNamedCharset(const std::string& label);
    // Every log (.dat) asked whole by a client that takes gzip is then
    // answered packed, as boards answer it (packed once per file and kept
    // while the file stays the same); a range is answered as it is.
    void setPackedLogs(bool on);
    // The Mega BBS crypt value its board pages carry and its posts must send.
    void setMegaCrypt(const std::string& value);
    std::string megaCrypt() const;
    // Current bytes of a file below the root as the server serves it (posts
    // included); "" when none.
    std::string servedFile(const std::string& relPath) const;

    std::vector<RecordedRequest> requests() const;
    // Those of one method ("GET", "HEAD"...).
    std::vector<RecordedRequest> requests(std::string_view method) const;
    size_t requestCount() const;
    // Waits, on the calling thread alone (no event loop runs), until count
    // requests have come or ms pass; whether they came.
    bool waitForRequests(size_t count, int ms) const;
    // Connections taken since the start, and how many of them have been
    // closed (answered to the end, or idle past the server's patience).
    size_t connectionsTaken() const;
    size_t connectionsClosed() const;
    // The last request; an empty record when there was none.
    RecordedRequest lastRequest() const;
    void clearRequests();

private:
    struct Answer;
    struct Delivery {
        enum Kind { Whole, Stall, Trickle, Endless, Cut } kind = Whole;
        size_t bytes = 0;
        int ms = 0;
        std::string piece;  // Endless
    };

    void handle(const httplib::Request& req, httplib::Response& res);
    Answer route(const RecordedRequest& rec);
    Answer answerFile(const std::string& relPath, const std::string& board,
                      const RecordedRequest& rec);
    Answer answerBytes(std::string bytes, int64_t lastModified, const std::string& contentType,
                       bool honourRange, const RecordedRequest& rec);
    Answer answerGone(const std::string& board, const std::string& key);
    Answer answerPastLog(const std::string& relPath, const std::string& board,
                         const RecordedRequest& rec);
    Answer answerOffLaw(const std::vector<std::string>& segments, const RecordedRequest& rec);
    Answer answerLogin(const RecordedRequest& rec);
    Answer answerFeed(const RecordedRequest& rec);
    static ReceivedPost receivedPostOf(const RecordedRequest& rec);
    WriteAnswer takeQueuedWriteAnswer();
    Answer answerWriteCgi(const RecordedRequest& rec);
    Answer answerMegaBbs(const RecordedRequest& rec);
    // Stores a post; "" when written, else the reason (Shift_JIS).
    std::string storePost(const std::string& boardPath, const std::map<std::string, std::string>& fields,
                          bool newThread);
    bool currentBytes(const std::string& relPath, std::string& bytes, int64_t& lastModified) const;
    Answer answerNotFound();
    // Waits ms, or until the stalls are released or the server stops;
    // false when it stops. A stall's wait is counted in stalledAnswers().
    bool waitOrStop(int ms, bool stall = false);
    int64_t now() const;

    std::string root_;
    std::atomic<size_t> connectionsTaken_{0};
    std::atomic<size_t> connectionsClosed_{0};
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    bool stopping_ = false;
    bool stallsReleased_ = false;
    size_t stalled_ = 0;  // answers waiting in their stall now
    std::map<std::string, BoardSettings> boards_;
    std::map<std::string, CannedAnswer> canned_;
    std::map<std::pair<std::string, std::string>, CannedAnswer> cannedByMethod_;  // (method, path)
    std::map<std::string, int64_t> rangeShifts_;
    std::set<std::string> headRefused_;
    std::map<std::string, Delivery> deliveries_;
    std::map<std::string, int64_t> lastModified_;
    int64_t date_ = 0;
    std::string accountId_ = "testid";
    std::string accountPassword_ = "testpass";
    std::string sessionId_ = "Monazilla/2.00:0123456789ABCDEF";
    std::vector<std::shared_ptr<RecordedRequest>> records_;
    std::vector<WriteAnswer> writeQueue_;
    std::vector<ReceivedPost> posts_;
    std::string megaCrypt_ = "Zq7crypt0042";
    std::string namedCharset_;
    bool packedLogs_ = false;
    struct PackedLog {
        int64_t lastModified = -1;
        size_t size = 0;
        std::string packed;
    };
    std::map<std::string, PackedLog> packedLogCache_;  // by the file's path
    struct Overlay {
        std::string bytes;
        int64_t modified = 0;
    };
    std::map<std::string, Overlay> overlay_;  // relPath -> bytes served in place of the file
    std::string pendingCode_;                 // the code of the last write check asked
    bool echoCookies_ = false;
};
