#pragma once
// The posting request: what one send of the compose window puts on the wire
// (target URL, Referer, the extra header lines and the form body), built
// without any window or network so that every byte can be checked. The
// sending itself and the reading of the answer live elsewhere.
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/DateTime.h"

// What the user typed, Shift_JIS bytes as the controls hold them.
struct PostForm {
    std::string name;
    std::string mail;
    std::string message;  // lines separated by CR LF, no line break added at the end
    std::string title;    // new threads only
};

// The board (and thread) a send goes to.
struct PostTarget {
    std::string boardUrl;     // ends with "/"
    std::string boardFolder;  // the last folder of the board URL: the "bbs" value
    std::string threadKey;    // replies only
    // Replies: the thread's server date; new threads: the board's. 0 before
    // the first download.
    TDateTime serverDate = 0;
};

// The time-difference settings that shift a new thread's time value.
struct PostTimeShift {
    bool minus = false;
    int hours = 0;
    int minutes = 0;
};

struct PostingRequest {
    std::string url;
    std::string referer;
    // Extra header lines, each exactly as it goes out ("Cookie: ...").
    std::vector<std::string> headerLines;
    std::string body;
};

// The submit labels of the answer handling (Shift_JIS).
inline constexpr const char* kSubmitWrite = "\x8f\x91\x82\xab\x8d\x9e\x82\xde";  // 書き込む
inline constexpr const char* kSubmitNewThread =
    "\x90\x56\x8b\x4b\x83\x58\x83\x8c\x83\x62\x83\x68\x8d\xec\x90\xac";  // 新規スレッド作成

// Form-field encoding of Shift_JIS bytes ("~" is "%7e", a blank "+").
std::string EncodePostValue(std::string_view value);

// value without CR, LF and NUL, so that text typed by the user or sent by a
// server can never end a header line early or add one of its own.
std::string StripHeaderBreaks(std::string_view value);

// The Cookie header text of a list of entries, each sent back as the server
// set it: name=value joined by ";" with no blank, never quoted again. Empty
// entries are left out, and so are NAME and MAIL, which the request sends
// from what was typed. A value that a cookie cannot carry bare (a blank, a
// control byte, ";" or ",", or a double quote that does not enclose it)
// goes inside double quotes, a double quote in it escaped by a backslash.
std::string CookieHeaderText(const std::vector<std::string>& entries);

// The "time" value of a date: the seconds since 1970 of the date read as local
// time without daylight saving. The zero date, and any date before 1970, give
// "-1".
std::string PostingTimeValue(TDateTime date);
// A board's server date moved by the time-difference settings.
TDateTime ShiftPostDate(TDateTime date, const PostTimeShift& shift);

// The Referer of every send: the board's address with one closing "/"
// (the board addresses already end in one; a second would name another page).
std::string RefererOf(const std::string& boardUrl);

// A reply to a bbs.cgi-style board. sessionId goes into "sid" only when
// targetUrl is on one of the main network's own hosts; cookies are the entries
// kept for targetUrl's host. tail is appended after one more "&" as it stands.
PostingRequest BuildReplyRequest(const std::string& targetUrl, std::string_view submitLabel,
                                 std::string_view tail, const PostForm& form, const PostTarget& target,
                                 const std::string& sessionId, const std::vector<std::string>& cookies);

// A new thread on a bbs.cgi-style board; the board's server date is shifted
// by the time-difference settings.
PostingRequest BuildNewThreadRequest(const std::string& targetUrl, std::string_view submitLabel,
                                     std::string_view tail, const PostForm& form, const PostTarget& target,
                                     const PostTimeShift& shift, const std::string& sessionId,
                                     const std::vector<std::string>& cookies);

// The crypt value of a Mega BBS board page, and how many times the page did
// not hold what was looked for (each one is reported to the user as "Error!";
// the post goes ahead with what was found).
struct MegaBbsCrypt {
    std::string value;
    int errors = 0;
};
MegaBbsCrypt ExtractMegaBbsCrypt(std::string_view boardPage);

// The res value of a Mega BBS post: the thread key without every
// board folder + "_" and then without every "b" (or "b.txt" for a new thread),
// both ignoring case.
std::string MegaBbsThreadNumber(std::string_view threadKey, std::string_view boardFolder, bool newThread);

// "sage" when mail begins with it in any case, else empty.
std::string MegaBbsSageValue(std::string_view mail);

// A Mega BBS post (reply, or new thread with newThread); crypt comes from the
// board page read just before.
PostingRequest BuildMegaBbsRequest(const std::string& targetUrl, std::string_view submitLabel,
                                   const PostForm& form, const PostTarget& target,
                                   const std::string& crypt, bool newThread);
