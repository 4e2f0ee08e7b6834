#pragma once
// The thread download worker: fetches the part of a thread's log that the
// program does not hold yet and puts the complete new lines into the
// thread's NewLines, for its owner (DownloadOwner.h) to show and store.
//
// Script type 0 (.dat logs): one GET of the bytes from one before the known
// size on, so the answer starts with the last byte already held (a line
// feed, checked before anything is taken); If-Modified-Since when a size is
// known and an earlier answer named the log's Last-Modified (sent back as it
// came: a time of our own clock would hide a post written in the same
// second); when the thread has left the live server (302, 410 or 404), the
// past-log archive (.dat, then .dat.gz), then the read CGI's raw form for a
// logged-in user of the main network, or the board's new server. When none
// has the log, the owner hears that the thread has fallen. Any other answer
// the fetch neither takes nor follows (another redirect, an error status on
// any of these roads, a 416 to a request for the whole log) is a failure the
// status bar tells with its status, a redirect with the address it names.
// Script type 1 (Mega BBS): the log is two files, "...a.txt" and "...b.txt";
// a new thread fetches both, a known one the new part of b.txt. Where the
// held log ends in them is told by their sizes, asked by HEAD (by GET of a
// server that takes no HEAD, or whose HEAD names no length or a length of
// 0): a size the server does not tell is a failure, never a size of 0 that
// would read as files that changed. A part of a file where the whole was
// asked is no file.
//
// Every answer is judged as a whole before a line of it is taken
// (LogAnswer.h): a page, another text, an empty body or the read script's
// refusal in place of the log gives no line at all, is never appended to the
// log, never replaces it and never leads to a fetch of the whole log; the
// owner hears that the fetch failed and the status bar says why, with the
// page's title. Such an answer is read only as far as its title needs.
//
// A log that no longer matches (the resume check fails) or an HTTP 416 leads
// to one fetch of the whole log. The thread's stored lines are replaced only
// once that fetch has completed: a fetch that fails or times out leaves them
// as they were. A whole log that is the first part of the one held (the
// server's log is shorter: a copy put back) replaces nothing either; the
// status bar says so with both counts, and only the reader's スレッドを再取得
// takes it. A 304 is "nothing new" only to a request that named a date, and
// only when the file is not older than that date. The worker writes no log;
// its only file is ErrorCode.txt in the program folder, after an answer of
// status 300 or above with a body.
//
// The worker's code is in one file a part: TThDownLoad.cpp (the run and
// its outcome), TThDownLoadRoads.cpp (the roads of a .dat log),
// TThDownLoadMegaBbs.cpp, TThDownLoadWhole.cpp (the whole log again),
// TThDownLoadAnswer.cpp (one request and its answer as it comes),
// TThDownLoadLines.cpp (the answer's lines) and TThDownLoadPacked.cpp (a
// packed answer, and lines read in their charset together).
//
// Ownership: the worker keeps shared_ptrs to its owner and to the thread.
// When the thread is freed (Freed set) or the owner gives up (Cancelled),
// the transfer stops, no main-thread step touches the thread's network or
// the model root, and the owner's event is still signalled.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/fetch/LogAnswer.h"
#include "platform/text/DateTime.h"
#include "platform/net/HttpClient.h"
#include "platform/jobs/Worker.h"
#include "shared/text/AGzip.h"
#include "shared/text/IncomingCharsetJudge.h"
#include "shared/text/Jconvert.h"
#include "shared/desktop/StatusText.h"

class DownloadOwner;
class TCh2Thread;

class TThDownLoad : public Worker {
public:
    // Made on any thread, from the thread's fields as PrepareThreadDownload
    // read them into owner, with owner's MovedUrl and Preview.
    explicit TThDownLoad(std::shared_ptr<DownloadOwner> owner);
    ~TThDownLoad() override;

    // How one run of ExtractLines ended.
    enum class ExtractOutcome {
        Lines,      // the result holds the complete lines found (maybe none)
        Broken,     // the resume check failed: the text does not continue the log
        ErrAnswer,  // the server refused with "-ERR": nothing to take
    };

    // The complete lines of text from parsePos on, each ended by LF; moves
    // parsePos past every line taken or dropped.
    // - resumeCheck (a size is known): text[0] must be the LF that ends the
    //   log held; scanning then never starts before byte 1. A text that
    //   begins "-ERR" gives ErrAnswer, any other first byte Broken.
    // - Scanning runs from `from` while below limit and the end of text. A
    //   NUL becomes "*" (1024 NULs in a row end the data), a CR becomes "*".
    // - Every line ended by an LF is taken, whole and as it is: empty, not
    //   splittable into fields, or of any length. Only the answer's first
    //   line is dropped when it begins "+OK" (the raw read CGI's header).
    // - A last line without its LF is never taken.
    static std::string ExtractLines(std::string_view text, size_t from, size_t limit, bool resumeCheck,
                                    size_t& parsePos, ExtractOutcome* outcome = nullptr);
    // The same lines, one string each, without their LFs, each read in
    // charset as it is taken (in Shift_JIS: converted from EUC-JP or UTF-8,
    // a character Shift_JIS lacks made a character reference).
    static std::vector<std::string> ExtractLineList(std::string_view text, size_t from, size_t limit,
                                                    bool resumeCheck, size_t& parsePos,
                                                    ExtractOutcome* outcome = nullptr,
                                                    IncomingCharset charset = IncomingCharset::Unknown);

    // The past-log URL of a dat URL: every "/dat/" becomes "/kako/K4/K5/"
    // for a 10-character key, else "/kako/K3/".
    static std::string PastLogUrl(const std::string& url);
    // The read CGI's raw form of a read URL, for the session id sid.
    static std::string OffLawUrl(const std::string& readUrl, int logSize, const std::string& sid);

    // Status texts (Shift_JIS).
    static std::string PastLogGoneText();   // 過去落ちスレッドのようです
    // 「スレッドを再取得」でサーバーのログに置き換えられます: サーバーのログが
    // 手元のログより短いため、… (サーバー N 件、手元 M 件) 「title」 (title
    // left out when empty).
    static std::string ServerLogShorterText(int onServer, int held, const std::string& title);
    static constexpr const char* NoScriptTypeText = "DownLord Error(No ScriptType)";

protected:
    void execute() override;

private:
    void DownloadDat();
    void FetchDat(const std::string& url);
    void reportFailure(const HttpResponse& r, const std::string& url);
    void FetchPastLog(const std::string& url);
    void DownloadMegaBbs();
    // Takes the answer r to a GET of a Mega BBS file: true when it came and
    // was taken; otherwise the failure is told (a 416 to a range asks for
    // the whole log again).
    bool takeMegaAnswer(const HttpResponse& r, const std::string& url, bool ranged);
    // The size of a Mega BBS file as the server has it: its HEAD's
    // Content-Length; a server that takes no HEAD (405, 501) or names no
    // length is asked by GET (lengthByGet). A file that is not there (404,
    // 410) is empty when mayBeMissing. False when the size is not known: the
    // failure is told, and nothing is fetched.
    bool megaFileSize(const std::string& url, bool mayBeMissing, int64_t& size);
    // A GET of url that stops once the answer names its length (200 with a
    // Content-Length), else reads it whole and counts it; length -1 when
    // no good answer came.
    HttpResponse lengthByGet(const std::string& url, int64_t& length);
    void ClearBuffer();
    void FinishDownload();
    // The whole log is asked for again: what this download gathered goes,
    // and the thread's stored lines stay until the whole log has come
    // (CompleteDownload).
    void FullRefetchReset();
    void CompleteDownload();
    // Hands the owner what the whole download came to: the answer's
    // Last-Modified, the fallen thread, and says so in the status bar.
    void reportOutcome();
    void SetProxy();
    void SetStatus(const std::string& text, int pane, int progress, bool refresh);

    HttpResponse request(bool head, const std::string& url, int64_t rangeStart);
    // A GET of a log from rangeStart. A 304 whose Last-Modified falls before
    // the date sent is asked once more without it: the server's file is
    // older than the one the log held was read from, and only the answer
    // to the range tells what it now is.
    HttpResponse requestLog(const std::string& url, int64_t rangeStart);
    // The status and the Date of an answer, as the last answer's.
    void noteAnswer(const HttpResponse& r);
    bool endsDownload(const HttpResponse& r, const std::string& url);
    // A read time-out: the result records it and the status bar says so.
    void reportTimeout(const HttpResponse& r, const std::string& url);
    // Why answer r to url ended the fetch, in the status bar.
    void sayEnd(const HttpResponse& r, const std::string& url);
    bool onProgress(int64_t received, int64_t total, const HttpResponse& soFar);
    // Judges the answer so far (raw: its bytes as they came; final: it has
    // ended whole) once enough of it has come; a verdict stands for the rest
    // of the answer.
    void judgeAnswer(const std::string& raw, bool final);
    // The answer's bytes as judged: unpacked when packed (and whole).
    std::string_view judgedText(const std::string& raw) const;
    // The answer's bytes as they are read (raw: its bytes as they came;
    // final: it has ended): raw, or for a packed answer what of it has
    // unpacked so far, unpacked as the bytes come. A packed answer that
    // does not unpack whole gives nothing (gzipBroken_), nor do the lines
    // held from it. False while a packed answer has nothing to give.
    bool answerSource(const std::string& raw, bool final, std::string_view& source);
    // Gives the unpacked text room for the whole answer once enough has
    // unpacked to tell how much it will be: a log of many megabytes is not
    // copied over and over as it grows.
    void makeUnpackedRoom(size_t packedSoFar);
    // The text to extract lines from: answerSource after the byte-order
    // mark it may begin with; while the answer's charset is undecided, only
    // its plain ASCII beginning. False when there is none. The lines taken
    // from it are read in the answer's charset (charset_) as they are taken.
    bool bodyText(const std::string& raw, bool final, std::string_view& text);
    // The answer's lines are read again from its start: the charset they
    // were read in was withdrawn.
    void rereadAnswer();
    // drafted: how many of the first lines the log's draft holds already
    // (lines held while a packed answer came).
    void appendNewLines(std::vector<std::string>&& lines, size_t drafted = 0);
    // Writes lines[from..] to the log being written as it comes
    // (DownloadOwner::LogDraft), when this download writes one: before is
    // how many lines of the log come before them, all of which the draft
    // must hold already. Only a log's first line may begin a draft, and only
    // where mayBegin.
    void draftLines(const std::vector<std::string>& lines, size_t from, size_t before, bool mayBegin);
    void moveThread(const std::string& newUrl);
    bool cancelled() const;
    static bool failedWithStatus(const HttpResponse& r, int status);
    // The log is not (or no longer) at the address asked for. Servers answer a
    // thread that has left them with a redirect, 410 or plain 404.
    static bool logIsGone(const HttpResponse& r);
    // Records where the server's log held ends with the lines taken so far
    // from the current answer (raw: its bytes as they came, unpacked; text:
    // the text the lines were taken from).
    void noteServerBytes(std::string_view raw, std::string_view text);
    // Reads the status and Content-Range of the answer to a GET from
    // rangeStart as it begins: the held log's continuation, a whole log, or
    // another part of the log than the one asked for.
    void takeAnswerShape(const HttpResponse& response, int64_t rangeStart);
    // The answer is a whole log while part of one is held: it replaces the
    // one held once it has come whole (CompleteDownload); what this download
    // gathered before goes.
    void takeWholeInPlace();

    std::shared_ptr<DownloadOwner> owner_;
    std::shared_ptr<TCh2Thread> thread_;
    HttpClient client_;
    StatusData status_;

    // What the download is about (read on the main thread before it was made).
    std::string datUrl_;
    std::string lastUrl_;  // the address of the latest request (failure texts leave its query out)
    std::string movedUrl_;
    int knownSize_ = 0;
    int scriptType_ = 0;
    bool preview_ = false;
    int offLawSize_ = 0;       // the thread's log size for the raw form; 0 after a reset
    std::string title_;        // for ErrorCode.txt
    std::string shownTitle_;   // the title the reader sees (the own one first)
    std::string serverModified_;  // the thread's ServerModified
    // The charset the board (or an earlier answer of this download) told
    // by header or bytes: it decides text that reads whole in more than one.
    IncomingCharset knownCharset_ = IncomingCharset::Unknown;
    // The charset the thread's log came in at its last whole fetch: it
    // decides undecided text of an answer that continues that log.
    IncomingCharset logCharset_ = IncomingCharset::Unknown;
    bool logCharsetFetched_ = false;  // logCharset_ was read from an answer of this download
    bool mainNetwork_ = false;  // the thread's network is the main one
    int dlCount_ = 10;          // preview: lines to stop after

    // Request settings.
    std::string acceptEncoding_;
    int64_t rangeStart_ = 0;
    // The request asks for the log from the last byte held (which must be
    // the log's last line feed) on; the raw read CGI's form from a byte of
    // the log held; the place in the server's log of the resource's first
    // byte (a Mega BBS thread's second file follows the first).
    bool resumes_ = false;
    bool offLawPart_ = false;
    int64_t resourceBase_ = 0;
    std::string ifModifiedSince_;  // empty: not sent
    bool sinceSent_ = false;       // the latest request named a date

    // The body of the current request.
    std::string contentEncoding_;
    std::string contentType_;
    LogAnswerVerdict verdict_;  // Undecided until enough of the answer has come
    size_t judgedBytes_ = 0;    // how much of it was judged last
    // The last answer was no log (a page, a text, nothing, a refusal): why,
    // for the status bar; empty otherwise.
    std::string notLogReason_;
    std::string inflated_;
    // The packed answer's length as it names it (-1: not named), and
    // whether the unpacked text was given room for all of it.
    int64_t packedLength_ = -1;
    bool unpackedRoomMade_ = false;
    std::unique_ptr<GzipInflater> inflater_;  // the current answer is packed
    bool unpackedWhole_ = false;              // ... and has unpacked whole
    // A packed answer's lines, read while it comes and taken once it has
    // unpacked whole. They are held as the answer's bytes: those from
    // heldRawFrom_ on are still to be read in heldCharset_, all at once at
    // the end (see holdLines).
    std::vector<std::string> heldLines_;
    size_t heldRawFrom_ = 0;
    IncomingCharset heldCharset_ = IncomingCharset::Unknown;
    void holdLines(std::vector<std::string>&& lines);
    void readHeldLines();
    void dropHeldLines();
    // A plain answer in EUC-JP or UTF-8 (not a preview's) gives its lines a
    // megabyte at a time, read in its charset by a few threads: they come
    // to together_ as they are, and readTogether reads and adds them once
    // there are enough, or all where all is set.
    std::vector<std::string> together_;
    size_t togetherBytes_ = 0;
    bool readsTogether() const;
    void readTogether(std::vector<std::string>&& lines, bool all);
    // A first fetch's packed log is written while it comes as well: each
    // line held is read in its charset at once and given to the draft, so
    // that the draft holds the lines as the thread will. They reach the
    // thread only once the answer has unpacked whole; the draft goes with
    // them if it does not (dropHeldLines).
    void draftHeldLines();
    size_t heldDrafted_ = 0;       // the first heldLines_ the draft holds
    bool heldDraftTried_ = false;  // a draft was begun (or failed to) for them
    // The answer's charset, judged on all of it that has come; its lines
    // are held while it is undecided.
    std::unique_ptr<IncomingCharsetJudge> judge_;
    int judgedRevision_ = 0;
    // The thread's new lines and where the server's log held ended when the
    // answer gave its first lines (-1: it has given none): what a withdrawn
    // charset had read goes back to this.
    int answerLinesBase_ = -1;
    int64_t answerServerBytesBase_ = -1;
    size_t parsePos_ = 0;
    // The current answer continues the log held (a 206 from the byte asked),
    // and the place in the server's log of its first byte.
    bool answerResumes_ = false;
    int64_t answerBase_ = 0;
    // Where the server's log held ends after the lines taken, in the
    // server's bytes; -1 while none is known anew.
    int64_t serverBytes_ = -1;
    IncomingCharset charset_ = IncomingCharset::Unknown;  // the judge's decision for the current answer
    int lastProgress_ = -1;

    // The last answer.
    int lastStatus_ = 0;
    std::string lastBody_;
    bool lastOk_ = false;       // it came whole with a status below 300
    TDateTime lastDate_ = 0;    // its Date in local time; 0 when none came
    std::string lastModified_;  // its Last-Modified, when it came whole

    bool disconnected_ = false;  // preview cut the connection
    bool bodyBegan_ = false;
    bool broken_ = false;        // the resume check failed
    bool got416_ = false;
    bool resetDone_ = false;     // the whole log is being fetched again
    bool pastLogTried_ = false;  // the live server did not have the log
    bool gzipBroken_ = false;    // the current answer was packed and did not unpack
    bool headRefused_ = false;   // the server takes no HEAD: sizes are asked by GET
    bool commaLayoutAllowed_ = true;  // false while a log in the "<>" layout is held
};
