#pragma once
// A board's own files from its server: head.txt (its local rules),
// SETTING.TXT (its settings) and the pictures SETTING.TXT names. The board
// information and the compose window's rule tabs ask for the same files, and
// both take them by the rules here. Blocking; run off the main thread with a
// client that has the network time-out.
//
// A server answers these addresses with other things when it cannot give
// them (a maintenance or sign-in page, a notice, nothing at all), so each
// answer is judged as what it stands for before it is taken:
// - head.txt may hold any text and markup, but never a whole page of the
//   server's own (one that opens as a document, as a log's answer is told
//   to be a page); an empty one is rules that say nothing, and is taken;
// - SETTING.TXT must read as a board's settings: no page, a line
//   "KEY=value" first (after a "board@server" line at most), and among its
//   keys one of the board's own ("BBS_...").
// A redirect is followed, as a browser follows it, for SETTING.TXT, whose
// content tells what it is; not for head.txt, whose text nothing tells from
// a notice at another address: that redirect is told.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shared/text/Jconvert.h"

struct HttpSettings;
class TCh2Board;

// Why an answer is not the board's head.txt, for the status bar (Shift_JIS,
// one line); "" when it is, an empty one included. body as it came, in any
// charset.
std::string BoardHeadRefusal(std::string_view contentType, std::string_view body);
// The same for SETTING.TXT.
std::string BoardSettingsRefusal(std::string_view contentType, std::string_view body);

enum class BoardText { Head, Settings };

// A board's text as read (BoardTextToSjis).
struct BoardTextRead {
    std::string sjis;
    IncomingCharset charset = IncomingCharset::Unknown;  // what it was read in
    // Its bytes told that charset (IncomingCharsetJudge::telling): the board
    // learns it, as from a log's answer.
    bool told = false;
};
// A board's text (head.txt, SETTING.TXT) as it came, in Shift_JIS. Boards
// write in Shift_JIS, EUC-JP or UTF-8, and their texts are judged as their
// logs are (IncomingCharsetJudge): the charset contentType names unless the
// bytes contradict it, else for head.txt the one a meta tag names where a
// browser finds it (so judged too), else the bytes, and bytes that read
// whole in more than one charset as the board is known to write (known,
// Charset.txt). A name of a charset boards do not write in tells nothing. A
// text marked as UTF-16 is read as a browser reads it, and teaches nothing.
// In head.txt, shown as HTML, a character Shift_JIS lacks becomes a
// character reference; in SETTING.TXT, a "?".
BoardTextRead BoardTextToSjis(BoardText which, std::string_view body, std::string_view contentType = {},
                              IncomingCharset known = IncomingCharset::Unknown);

// The value of key in a SETTING.TXT (Shift_JIS): what follows "key=" on the
// first line that begins so; "" when no line does.
std::string BoardSettingValue(std::string_view settingTxt, std::string_view key);

struct BoardFileAnswer {
    bool ok = false;
    std::string body;  // the file as taken
    // Shift_JIS, naming the address: why it was not taken, when !ok; for a
    // head.txt taken empty, that it came empty.
    std::string why;
    std::string url;  // the address the answer came from (after redirects)
    std::string contentType;  // the answer's Content-Type, when taken
    // A text read by FetchBoardText: the charset it was read in, and whether
    // its bytes told it (BoardTextRead).
    IncomingCharset charset = IncomingCharset::Unknown;
    bool charsetTold = false;
    // The charset the board learns from it: Unknown unless it was taken and
    // its bytes told.
    IncomingCharset toldCharset() const { return ok && charsetTold ? charset : IncomingCharset::Unknown; }
};

// One file of a board's server, judged before it is taken.
struct BoardFileRequest {
    std::string url;
    // The file as the texts name it (UTF-8, "head.txt"), for a redirect not
    // followed.
    std::string name;
    // HEAD first, and GET only when HEAD answers well (or is refused, 405
    // or 501): an error status or a redirect is told without its body.
    bool headFirst = false;
    // A redirect is followed (a few, to http and https only); else told.
    bool followRedirects = true;
    int64_t maxBodyBytes = 0;  // 0: the client's cap for a page
    // Why the answer (its Content-Type and body) is not the file; "" taken.
    std::function<std::string(std::string_view contentType, const std::string& body)> refusal;
    std::function<bool()> cancelled;  // when given, stops the transfer
};

// The file as the request asks for it: an answer that is no whole good one
// (a failure, an error status, a part of the file, a redirect not followed)
// or that refusal refuses is not taken, and why says why. body is the
// answer's bytes as they came.
BoardFileAnswer FetchBoardFile(const HttpSettings& settings, const BoardFileRequest& request);

// The board's head.txt or SETTING.TXT at url, judged as that file (its
// redirect followed or told as above) and read into Shift_JIS
// (BoardTextToSjis, with the answer's Content-Type and known, the charset
// the board is known to write in). headFirst as in BoardFileRequest.
BoardFileAnswer FetchBoardText(const HttpSettings& settings, BoardText which, const std::string& url,
                               IncomingCharset known, bool headFirst = false,
                               const std::function<bool()>& cancelled = {});

// The charset a board is known to write in (TCh2Board::KnownTextCharset),
// Unknown when the board has gone; and a board taught what one of its texts
// told (BoardFileAnswer::toldCharset; Unknown teaches nothing), as by a
// log's answer (TCh2Board::LearnTextCharset). Main thread only.
IncomingCharset KnownBoardCharset(const std::weak_ptr<TCh2Board>& board);
void LearnBoardCharset(const std::weak_ptr<TCh2Board>& board, IncomingCharset told);

// What a window shows in place of a board file that did not come: that it
// did not, and why (Shift_JIS): why in brackets after it on one line, or on
// a line of its own.
std::string BoardFileNotFetchedText(std::string_view why, bool whyOnItsOwnLine = false);

// Whether a text holds nothing but blanks.
bool BoardTextIsBlank(std::string_view text);

// The name of a board text's file in the board's log folder, and on its
// server: "head.txt", "SETTING.TXT".
const char* BoardTextFileName(BoardText which);

// The copy of a board text kept in the board's log folder (folder ends in
// "/"), in Shift_JIS, when there is one that is what it stands for (judged
// as an answer is; an empty one or a page kept by an older version is
// none); "" otherwise. A copy is kept in Shift_JIS; one whose bytes tell
// EUC-JP or UTF-8 (an older version kept them as they came) is read in
// that. Read off the main thread: the folder may be slow.
std::string KeptBoardText(BoardText which, const std::string& folder);
// The kept copy a window shows beside answer (ShownBoardText): read only
// where the answer gives nothing to show (it failed, or came empty); ""
// otherwise. Off the main thread, as KeptBoardText.
std::string KeptBoardTextFor(BoardText which, const BoardFileAnswer& answer, const std::string& folder);

// What a window shows of a board text once its fetch has ended: what came;
// else the copy kept from an earlier fetch, said to be that, with why the
// fetch gave none (an empty head.txt never hides rules kept before: one
// empty answer does not tell a board that emptied its rules from a server
// that failed to send them); else why nothing is there.
struct BoardTextShown {
    std::string text;   // Shift_JIS: the text shown; "" when none
    bool kept = false;  // text is the kept copy
    std::string why;    // Shift_JIS: why the server's copy is not shown; "" when it is
    std::string keptIs;  // Shift_JIS: what the kept copy is ("保存してある内容"), when kept
    // Shift_JIS, one line a "\n": "" when what came is shown; otherwise
    // that it did not come and why, and when the kept copy is shown, that.
    std::string note;
};
// The kept copy a window shows when its fetch fails: the copy, and what it
// is (UTF-8, "保存してある内容").
struct KeptBoardCopy {
    std::string text;  // Shift_JIS; "" none
    const char* is = "保存してある内容";
};
// whyOnItsOwnLine as in BoardFileNotFetchedText.
BoardTextShown ShownBoardText(BoardText which, const BoardFileAnswer& answer, const KeptBoardCopy& kept,
                              bool whyOnItsOwnLine);
// The text a plain page (the SETTING.TXT memo) shows: the note, then the
// text trimmed at both ends.
std::string ShownBoardPlainText(const BoardTextShown& shown);
// The status bar's line for it (Shift_JIS): that it came, that the kept copy
// is shown and why, or that it did not come and why.
std::string ShownBoardStatusText(BoardText which, const BoardTextShown& shown);
