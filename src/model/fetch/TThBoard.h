#pragma once
// The worker that loads one board's thread list.
//
// Online it fetches the board's subject.txt (for a Mega BBS board the index
// page that lists its threads) in one GET with "Accept-Encoding: gzip",
// unpacks a gzip body, turns it into LF-ended lines, converts an EUC-JP list
// to Shift_JIS and, for a Mega BBS board, builds the list lines from the
// page's thread links. Offline it takes the lines the board already holds.
// On the main thread it then hands the lines to the board, stores them as
// the board's subject.txt and shows them (TCh2Board::ShowSubject).
//
// A redirect on subject.txt may mean the board has moved: the board's top
// page is fetched, and the address its script sends the browser to (else
// the redirect's own, when it leads to a board's folder or its list) is
// named in a message, only when it is a board's address (BoardAddress) and
// the board's list at that address answers as a list (judged as every
// fetched list is; a Mega BBS index must link threads). The board then
// follows it where it can (every stored reference to the board moves,
// TCh2Net::FollowMovedBoard) and that list is taken; where it cannot, the
// board's Moved flag keeps the move for the next display. A redirect that
// names no board, or a folder that does not answer as one (a maintenance or
// sign-in folder), is a failed fetch like any other, told as a redirect: no
// move is told or remembered, and nothing moves.
//
// Nothing but a good answer is ever stored: an error status, a body that
// does not unpack, an answer that is no list (nothing, a page, a notice:
// SubjectFetch judges it whole), a time-out (Main.TimeOut) or a cancelled
// transfer leave the board's lines, its subject.txt and its page as they
// were (its rows and their count in the status bar), and the failure is
// shown in the status bar. "subject.txtを取得しました。" is said only of a
// list taken.
//
// Ownership: the worker holds the board (shared_ptr) until it ends, so a board
// freed meanwhile stays valid memory; every main-thread step tests the
// board's Freed flag first and then does nothing. The board's Worker points
// to the newest worker; the worker clears it when it ends, unless a newer
// one has taken its place. The worker frees itself (on the main thread).
#include <memory>
#include <string>
#include <string_view>

#include "platform/text/DateTime.h"
#include "platform/net/HttpClient.h"
#include "platform/files/StringList.h"
#include "platform/jobs/Worker.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/Jconvert.h"

class TCh2Board;

class TThBoard : public Worker {
public:
    // boardUrl is accepted for the callers' sake and not used. Unless
    // createSuspended, the worker starts at once.
    TThBoard(bool createSuspended, TCh2Board* board, const std::string& boardUrl, bool newTab, bool online);
    ~TThBoard() override;

    // Bytes to LF-ended lines: CR is dropped, NUL becomes "*", a line keeps at
    // most its first 10239 bytes (the byte after them is lost and the rest
    // starts a new line), and a last line without LF is dropped.
    static std::string CleanText(const char* data, int length);
    // The address a moved board's top page sends the browser to:
    // window.location.href="URL" inside its script; "" when there is none.
    static std::string MovedUrlOfPage(std::string_view page);
    // True when url is a board's address as a move may name it: an absolute
    // http or https address of a folder below the server ("http://h/b/"),
    // with no query, fragment, quote, backslash, blank or control byte.
    static bool BoardAddress(std::string_view url);
    // subject.txt lines (KEY.txt<>TITLE (N), one per line) of a Mega BBS
    // index page: one per link holding "&vi=KEY"; the link text after its
    // first ": " is the title with its count. TAB, CR and LF in a title
    // become blanks.
    static std::string MegaBbsSubjectText(std::string_view page);

    // The status record waiting to be shown on the main thread.
    StatusData Status;
    // The list, once shown, takes the keys when its page is in front (the
    // board was opened for the reader to read now); set before start.
    bool ListTakesKeys = true;

protected:
    void execute() override;

private:
    void SetProxy();
    void SetStatus(const std::string& text, int pane, int progress, bool refresh);
    void SyncStatus();
    void SyncSubject();
    void SyncBoardMoved();

    // HTTP events of the subject request.
    void IdHTTP2Connected();
    void IdHTTP2WorkBegin(const std::string& contentEncoding);
    void IdHTTP2Work(int64_t received, int64_t contentLength);
    void IdHTTP2WorkEnd();
    void IdHTTP2Taken();

    // told: the charset the list's bytes told (its header alone tells
    // nothing a board keeps), Unknown when they told none.
    bool fetch(IncomingCharset& told);
    bool probeMovedBoard(const HttpResponse& subjectAnswer, int& status);
    bool answersAsBoard(const std::string& newUrl);
    // The list answer answersAsBoard took, once, for a request of url; an
    // answer of status 0 when there is none.
    HttpResponse takeConfirmedList(const std::string& url);
    // The load ends without a list: the shown one stays, and the user hears
    // of a stop (stopped) that was theirs.
    void endWithoutList(bool stopped);
    void noteDate(const HttpResponse& response);

    std::string SubjectUrl;
    std::shared_ptr<TCh2Board> BoardRef;  // keeps the board alive while the worker runs
    TCh2Board* Board = nullptr;
    bool NewTab = false;
    bool Online = true;
    std::unique_ptr<HttpClient> IdHTTP2;
    std::string Body;
    std::string ResultText;
    // ResultText split into the board's lines, on the worker's thread: the
    // main thread only takes them over.
    StringList ResultLines;
    std::string MovedNotice;
    bool FollowedMove = false;  // the board took its new address; at most once a run
    std::string ConfirmedListUrl;  // the list that showed the new address is a board's
    HttpResponse ConfirmedList;

    // Copied on the main thread when the worker is made.
    std::string BoardUrl;
    std::string BoardName;  // as the reader knows it, for what is said of the load
    int ScriptType = 0;
    std::string OfflineText;
    TDateTime LastDate = 0;  // Date of the last answer, local time; 0 when none came
};
