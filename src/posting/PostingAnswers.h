#pragma once
// The answers of a write script: what an answer page asks for (an error, a
// cookie re-send, a write check, a confirmation form, a wait notice) and one
// whole posting attempt that follows those requests until the post is taken
// or refused. Sending, the message boxes, the posting log and the transcript
// are reached through PostingSession, so the flow runs without any window.
#include <string>
#include <string_view>

#include "shared/page/PageReading.h"

// Submit labels of the re-sends (Shift_JIS).
inline constexpr const char* kSubmitAcceptAll =  // 全責任を負うことを承諾して書き込む
    "\x91S\x90\xd3\x94" "C\x82\xf0\x95\x89\x82\xa4\x82\xb1\x82\xc6\x82\xf0\x8f\xb3\x91\xf8\x82\xb5\x82\xc4"
    "\x8f\x91\x82\xab\x8d\x9e\x82\xde";
inline constexpr const char* kSubmitAcceptAbove =  // 上記全てを承諾して書き込む
    "\x8f\xe3\x8bL\x91S\x82\xc4\x82\xf0\x8f\xb3\x91\xf8\x82\xb5\x82\xc4\x8f\x91\x82\xab\x8d\x9e\x82\xde";

// Page readers. A page is read by the HTML parser as a browser reads it
// (see PageReading); the write check and the error texts of the other
// boards' scripts are cut from the page text by the scripts' own markers.
// The text of the document's title element, on one line; empty without one.
std::string ExtractPageTitle(std::string_view page);
// The text of the first bold element a reader sees (none inside a script, a
// style or a comment).
std::string ExtractPageBold(std::string_view page);
// The post URL with every "/bbs.cgi" (any case) made "/subbbs.cgi".
std::string ConfirmationPostUrl(std::string_view postUrl);
// What a reader of html sees: tags, scripts, styles, titles and comments
// left out, entities decoded, blanks (the Unicode ones included) run
// together, block elements and "<br>" as line breaks, a rule as an empty
// line; at most limit bytes, never splitting a character.
inline constexpr size_t kPageTextLimit = 2000;
std::string ReadableText(std::string_view html, size_t limit = kPageTextLimit);
// What a reader sees of a whole page.
std::string PageText(std::string_view page, size_t limit = kPageTextLimit);
// The question of a write check; variant A lower-cases it.
std::string WriteCheckMessage(std::string_view page, bool variantA);
// The check code of a write check (after "name=code", found in any case in
// variant A, then after "=", up to ">" followed by LF).
std::string WriteCheckCode(std::string_view page, bool variantA);
// The text of a wait notice, between "</head>" and "</body>", as a reader
// sees it ("<br>" a line break, "<hr>" an empty line).
std::string WaitNoticeMessage(std::string_view page);

// What an answer asks for.
enum class AnswerAction {
    NotClassified,  // a network kind whose answers are not read: taken as done, no log
    LogSuccess,     // the page says the post was written
    Fail,           // refused: show message
    CookieResend,   // send again with label, then read the new answer
    WriteCheck,     // ask, send the check code (variantA), then read the new answer
    ConfirmForm,    // ask, send again, read the new answer
    WaitNotice,     // refused: show message under the title
    ShowPage,       // not known to be written: show what can be read of the page
};

struct AnswerStep {
    AnswerAction action = AnswerAction::LogSuccess;
    std::string message;         // Fail, WaitNotice, ShowPage: plain text, never empty,
                                 // at most kPageTextLimit bytes of the server's text
    std::string caption;         // WaitNotice: the page's title
    bool plainDialog = false;    // show with the plain dialog, not the message box
    bool askRelogin = false;     // Fail: the session ran out; offer to log in again
    std::string label;           // CookieResend, WriteCheck, ConfirmForm
    bool variantA = false;       // WriteCheck
    bool readHiddenInputs = false;  // ConfirmForm
    bool transcribe = false;        // new threads: the answer goes into the transcript first
};

// One answer of the write script.
struct PostAnswer {
    // 0: no whole answer came (refused, time-out, cut off, cancelled).
    int status = 0;
    std::string page;    // Shift_JIS
    std::string reason;  // the status line's reason ("Not Found"), may be empty
    // False when the page's bytes were not all of the one charset it was
    // read in (a title in one charset over a body in another): such a page
    // is never taken as written, whatever its title says.
    bool oneCharset = true;
};

// netKind: 0 the main network, 99 other BBSes; scriptType: 0 bbs.cgi style,
// 1 Mega BBS. One rule reads every answer, so that a page has one outcome
// as a reply and as a new thread on every network:
// - a refusal: its title element is an error title, or a comment of the
//   document is the scripts' error marker;
// - a refusal by the error texts the scripts write ("ＥＲＲＯＲ：", a red
//   "エラー"), looked for only in what the page itself shows (its title and
//   text, never an attribute value, a form field, a script or a comment),
//   and only where the page asks nothing: a page that asks echoes the post,
//   whatever that quotes;
// - on a Mega BBS board, a redirect (that script's way of taking a post);
// - what a bbs.cgi-style script asks (a cookie re-send, a write check, a
//   confirmation form, a wait), by the title element or the marker comment,
//   or a write confirmation ("書き込み確認") the page's text asks for;
// - written only when the page says so (its title element is the written
//   page's title, or a comment of the document is the scripts' marker for
//   it) and it was read whole, in one charset;
// - else not known to be written: never taken as written.
// Only the first kAnswerPageLimit bytes of a page are read; a longer page is
// never taken as written.
AnswerStep ClassifyReplyAnswer(int netKind, int scriptType, const PostAnswer& answer);
AnswerStep ClassifyNewThreadAnswer(int netKind, int scriptType, const PostAnswer& answer);

// What an attempt needs from the compose window around it.
class PostingSession {
public:
    using Answer = PostAnswer;
    virtual ~PostingSession() = default;
    // One send of the attempt's kind (reply or new thread, by script type);
    // never throws for transport or HTTP errors: an answer that never came,
    // or did not come whole, has status 0, and the attempt then fails with
    // nothing logged; so does one with a status other than 200 or 302.
    virtual Answer send(const std::string& url, std::string_view submitLabel, std::string_view tail) = 0;
    // Why the last send got no whole answer, for the user (Japanese first,
    // the transfer library's English detail after); empty when unknown.
    virtual std::string noAnswerReason() const { return {}; }
    virtual bool askYesNo(const std::string& caption, const std::string& text) = 0;
    // The application's OK box ("Zavel2 Message").
    virtual void showMessageBox(const std::string& text) = 0;
    // The platform's plain message dialog.
    virtual void showPlainMessage(const std::string& text) = 0;
    // An OK box under a caption of its own.
    virtual void showCaptionedBox(const std::string& caption, const std::string& text) = 0;
    virtual void readHiddenInputs(const std::string& page) = 0;
    virtual void relogin() = 0;
    virtual void writePostLog(bool success) = 0;
    // New threads: one item of MakeThread.log.
    virtual void addTranscript(const std::string& item) = 0;
};

struct PostAttemptTarget {
    int netKind = 0;
    int scriptType = 0;
    std::string postUrl;
    std::string boardName;  // new threads: the transcript's first items
    std::string boardUrl;
};

// One attempt; true lets the compose window close, false shows it again.
// The caller counts the busy animation and saves the transcript.
bool RunReplyAttempt(PostingSession& session, const PostAttemptTarget& target);
bool RunNewThreadAttempt(PostingSession& session, const PostAttemptTarget& target);
