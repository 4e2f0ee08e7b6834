#pragma once
// Whether an answer to a request for a thread's log is the log at all.
//
// Servers answer a log's address with other things when they cannot give
// it: a maintenance page, a captive portal's sign-in page, a front's
// challenge page, the raw read CGI's refusal, an empty body. Every line of a
// log is a post, whatever it holds, so such an answer taken line by line
// would become the thread's log and replace the posts held. The answer is
// therefore judged as a whole, on its first bytes, before any line of it is
// taken:
// - an HTML page is none: one whose first bytes (after a byte order mark and
//   blanks) open an HTML or XML document;
// - one sent as a page (text/html or application/xhtml+xml), or opening with
//   any other markup (an element, an end tag), is a page unless its first
//   line is a "<>" post line (some scripts send logs as text/html, and a
//   post's name may begin with markup, "</b>" of a trip: a page's text may
//   hold commas, never four "<>");
// - otherwise the first complete line decides: a post line holds at least
//   four "<>", or has the old comma layout's shape (four commas, the third
//   field a date and a time alone, an ID after them at most); "+OK ..."
//   (the raw read CGI's header) leaves the decision to the line after it;
//   "-ERR ..." is the server's refusal;
// - nothing at all, or no complete line, is none.
// Later lines are never judged: a log with odd lines in it keeps every one.
//
// An answer that resumes the log (the server's own log from one byte before
// the size held: a 206 from that byte) continues the log only when it
// begins with the line feed that ends the held log. What follows it is the
// log's new part unless it is a page (it opens as one, or it is sent as one
// or opens with markup and its first line holds no four "<>"): a first new
// post may be as odd as any later one, and refusing it would hold the thread
// there for good. That line feed alone is a log with nothing new. Anything
// else at that byte (bar the read script's refusal) means the server's log
// changed before the held end, a post edited or deleted: a Mismatch, which
// only the whole log, judged as a whole answer, can settle.
#include <cstddef>
#include <string>
#include <string_view>

struct HttpResponse;

struct LogAnswerVerdict {
    enum Kind {
        Undecided,  // more of the answer must come first
        Log,        // a log, or its new part: every line is a post
        Mismatch,   // the server's log from the byte asked, but not the held log's continuation
        Refused,    // the server's "-ERR" line: nothing given
        NotLog,     // a page, another text, or nothing at all
    };
    Kind kind = Undecided;
    // Refused and NotLog: the first line as it came (cut to a few hundred
    // bytes; "" for an empty answer).
    std::string firstLine;
    // Where the judged text begins in the body (1 after a resuming line feed).
    size_t from = 0;
};

// body: the answer so far, unpacked, in any charset that keeps ASCII bytes
// as they are. complete: the answer has ended whole. resumed: the answer is
// the server's log from one byte before the size held (a 206 from the byte
// asked), not a whole resource. commaLayoutAllowed false: a whole answer
// must be in the "<>" layout (the log held is: a server does not change a
// thread's layout, so one in the comma layout is something else).
LogAnswerVerdict JudgeLogAnswer(std::string_view contentType, std::string_view body, bool complete, bool resumed,
                                bool commaLayoutAllowed = true);

// The Content-Type names an HTML page: text/html or application/xhtml+xml.
bool IsHtmlContentType(std::string_view contentType);

// True when text (after a byte order mark and blanks) opens a whole HTML or
// XML document: a doctype, an XML declaration, a comment or one of the tags
// a page begins with. Such an answer is a page whatever its type says and
// whatever follows.
bool OpensAsDocument(std::string_view text);

// True when the text (from its start) is, or may be once more of it comes,
// an HTML page by its type or its first bytes: worth reading on for its
// title.
bool LooksLikePage(std::string_view contentType, std::string_view body);

// s as one line to show in the status bar: control bytes as blanks, none
// at either end, cut to a hundred bytes (never inside a Shift_JIS
// character) with "…" after a cut.
std::string AnswerShownLine(std::string_view s);
// A blank between the words of an answer, as HTML counts them (space, tab,
// CR, LF, form feed).
bool IsAnswerBlank(char c);

// Why an answer that is not what was asked for was not taken, for the
// status bar (Shift_JIS, one line): that nothing came, when body holds only
// blanks; pageWhy (UTF-8) and the page's title as a browser shows it, when
// it is a page (by its type or its first bytes); else textWhy (UTF-8) and
// firstLine (the answer's first line, in its own charset); what is quoted
// comes in 「」, cut to a line's length; then code in brackets.
std::string WrongAnswerText(std::string_view contentType, std::string_view body, std::string_view firstLine,
                            std::string_view pageWhy, std::string_view textWhy, std::string_view code);

// Why an answer judged Refused or NotLog was not taken, for the status bar
// (Shift_JIS, one line): a Japanese sentence; the page's title as a browser
// shows it (a page), or the answer's first line (another text), in 「」 and
// cut to a line's length; then what the answer was, in brackets.
std::string NotLogReasonText(const LogAnswerVerdict& verdict, std::string_view contentType,
                             std::string_view body);

// A redirect the fetch does not follow, for the status bar (Shift_JIS, one
// line): what (UTF-8, "ログ") + "の代わりに別のアドレスへ転送されました", the
// status, the address asked and the address the redirect names as every
// redirect is read (HttpRedirect: made whole against the request, in
// percent-encoded ASCII; neither address with its query), or that it names
// none that can be read; cut to a line.
std::string RedirectNotFollowedText(const HttpResponse& r, const std::string& url, std::string_view what);
