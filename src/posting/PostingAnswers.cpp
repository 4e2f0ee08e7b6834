#include "posting/PostingAnswers.h"

#include <optional>

#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"
#include "shared/page/PageReading.h"
#include "posting/PostingRequest.h"

namespace {

// Markers and texts of the write scripts and of the attempt (Shift_JIS).
constexpr const char* kError = "\x82" "d\x82q\x82q\x82n\x82q\x81I";  // ＥＲＲＯＲ！
constexpr const char* kErrorColon = "\x82" "d\x82q\x82q\x82n\x82q\x81" "F";  // ＥＲＲＯＲ：
constexpr const char* kCookieCheck = "\x83N\x83" "b\x83L\x81[\x8am\x94" "F\x81I";  // クッキー確認！
constexpr const char* kWriteCheck =  // 書き込みチェック！
    "\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x83`\x83" "F\x83" "b\x83N\x81I";
constexpr const char* kTeaBreak =  // お茶でも飲みましょう。
    "\x82\xa8\x92\x83\x82\xc5\x82\xe0\x88\xf9\x82\xdd\x82\xdc\x82\xb5\x82\xe5\x82\xa4\x81" "B";
constexpr const char* kWriteConfirm = "\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x8am\x94" "F";  // 書き込み確認
constexpr const char* kWrittenKanji =  // 書き込みました
    "\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xdc\x82\xb5\x82\xbd";
constexpr const char* kWrittenKana =  // 書きこみました
    "\x8f\x91\x82\xab\x82\xb1\x82\xdd\x82\xdc\x82\xb5\x82\xbd";
constexpr const char* kErrorWord = "\x83G\x83\x89\x81[";  // エラー
constexpr const char* kCapUsage = "\x83L\x83\x83\x83" "b\x83v\x8eg\x97p\x95\xfb\x82\xf0";  // キャップ使用方を
constexpr const char* kCapUsageMessage =  // キャップ使用方を確認してください。
    "\x83L\x83\x83\x83" "b\x83v\x8eg\x97p\x95\xfb\x82\xf0\x8am\x94" "F\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3"
    "\x82\xa2\x81" "B";
constexpr const char* kLoginAgain = "\x8d\xc4\x93x\x83\x8d\x83O\x83" "C\x83\x93\x82\xb5\x82\xc4\x82\xcb";  // 再度ログインしてね
constexpr const char* kReloginQuestion =  // ログインの有効期限が過ぎたようです。\n再ログインしますか？
    "\x83\x8d\x83O\x83" "C\x83\x93\x82\xcc\x97L\x8c\xf8\x8a\xfa\x8c\xc0\x82\xaa\x89\xdf\x82\xac\x82\xbd\x82\xe6"
    "\x82\xa4\x82\xc5\x82\xb7\x81" "B\n\x8d\xc4\x83\x8d\x83O\x83" "C\x83\x93\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81H";
constexpr const char* kConfirmCaption =  // 書きこみ＆クッキー確認
    "\x8f\x91\x82\xab\x82\xb1\x82\xdd\x81\x95\x83N\x83" "b\x83L\x81[\x8am\x94" "F";
// ・投稿された内容はコピー、保存、引用、転載等される場合があります。\n
// ・投稿に関して発生する責任は全て投稿者に帰します。\n\n
// 全責任を負うことを承諾して書き込みますか？\n\n
// (現在、荒らし対策でこのメッセージが表示される場合があります。)
constexpr const char* kConfirmText =
    "\x81" "E\x93\x8a\x8d" "e\x82\xb3\x82\xea\x82\xbd\x93\xe0\x97" "e\x82\xcd\x83R\x83s\x81[\x81" "A\x95\xdb\x91"
    "\xb6\x81" "A\x88\xf8\x97p\x81" "A\x93]\x8d\xda\x93\x99\x82\xb3\x82\xea\x82\xe9\x8f\xea\x8d\x87\x82\xaa\x82"
    "\xa0\x82\xe8\x82\xdc\x82\xb7\x81" "B\n\x81" "E\x93\x8a\x8d" "e\x82\xc9\x8a\xd6\x82\xb5\x82\xc4\x94\xad\x90"
    "\xb6\x82\xb7\x82\xe9\x90\xd3\x94" "C\x82\xcd\x91S\x82\xc4\x93\x8a\x8d" "e\x8e\xd2\x82\xc9\x8b" "A\x82\xb5"
    "\x82\xdc\x82\xb7\x81" "B\n\n\x91S\x90\xd3\x94" "C\x82\xf0\x95\x89\x82\xa4\x82\xb1\x82\xc6\x82\xf0\x8f\xb3"
    "\x91\xf8\x82\xb5\x82\xc4\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xdc\x82\xb7\x82\xa9\x81H\n\n(\x8c\xbb\x8d\xdd"
    "\x81" "A\x8dr\x82\xe7\x82\xb5\x91\xce\x8d\xf4\x82\xc5\x82\xb1\x82\xcc\x83\x81\x83" "b\x83Z\x81[\x83W\x82\xaa"
    "\x95\\\x8e\xa6\x82\xb3\x82\xea\x82\xe9\x8f\xea\x8d\x87\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81" "B)";
constexpr const char* kTranscriptBoard = "\x83X\x83\x8c\x97\xa7\x82\xc4\x90\xe6\x81" "F";  // スレ立て先：
constexpr const char* kTranscriptIndent = "\x81@\x81@\x81@\x81@\x81@\x81@";  // six ideographic blanks
constexpr const char* kHeadFirstPost = "\x81yFirst Post - Response\x81z";  // 【First Post - Response】
constexpr const char* kHeadWriteCheck =  // 【書き込みチェック！ - Response】
    "\x81y\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x83`\x83" "F\x83" "b\x83N\x81I - Response\x81z";
constexpr const char* kHeadCookieForm = "\x81y<!-- 2ch_X:cookie --> - Response\x81z";
constexpr const char* kHeadCookieCheck =  // 【クッキー確認！ - Response】
    "\x81y\x83N\x83" "b\x83L\x81[\x8am\x94" "F\x81I - Response\x81z";
constexpr const char* kMessageCaption = "Zavel2 Message";
constexpr const char* kShortCaption = "Zavel";

// Nothing came back, or not all of it: the post may or may not have reached
// the server, and it is not taken as written.
std::string noAnswerMessage(const std::string& reason)
{
    if (!reason.empty())
        return reason;
    return utf8ToSjis("サーバーから応答がありませんでした。書き込みは確認できていません。");
}

// A board URL (ending in "/") with one "/" at its end, never two.
std::string withOneSlash(const std::string& url)
{
    return !url.empty() && url.back() == '/' ? url : url + "/";
}

bool has(std::string_view text, std::string_view marker)
{
    return sjisFind(text, marker) != std::string::npos;
}

bool hasAnyCase(std::string_view text, std::string_view marker)
{
    return sjisFind(text, marker, 0, true) != std::string::npos;
}

// Past the character at pos (two bytes for a Shift_JIS lead byte).
size_t skipOneChar(std::string_view text, size_t pos)
{
    if (pos >= text.size())
        return text.size();
    return pos + (isSjisLead(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1);
}

// The scripts' markers are comments of the document with this text.
constexpr std::string_view kCookieMarker = " 2ch_X:cookie ";
constexpr std::string_view kErrorMarker = " 2ch_X:error ";
constexpr std::string_view kWrittenMarker = " 2ch_X:true ";

// An answer whose status is no answer page of a write script (431, 403, 500,
// 503 ...): the post was not taken.
std::string refusedStatusMessage(const PostingSession::Answer& answer)
{
    std::string text = utf8ToSjis("サーバーが書き込みを受け付けませんでした。\n") +
                       httpStatusMessage(answer.status, answer.reason);
    const std::string title = sjisCutToBytes(ExtractPageTitle(answer.page), kPageTextLimit - text.size() - 1);
    if (!title.empty())
        text += "\n" + title;
    return text;
}

// How an answer is read: the network, the board's script and the kind of
// post. The outcome of a page never depends on it; only the labels of the
// re-sends, where the message stands and how it is shown do.
struct AnswerMode {
    int netKind = 0;
    int scriptType = 0;
    bool newThread = false;

    bool megaBbs() const { return netKind == 99 && scriptType == 1; }
};

// An answer read once: the tree of its page beside the page's bytes, which
// the questions of write checks and wait notices are cut from. Only the
// first kAnswerPageLimit bytes are read, by the tree and from the bytes
// alike.
struct ReadAnswer {
    explicit ReadAnswer(const PostAnswer& a)
        : answer(a), bytes(sjisCutToBytes(std::string_view(a.page).substr(0, kAnswerPageLimit + 1), kAnswerPageLimit)),
          tree(a.page)
    {
    }
    const PostAnswer& answer;
    std::string bytes;
    PageReading tree;

    const std::string& title() const { return tree.title(); }
    std::string_view page() const { return bytes; }
    int status() const { return answer.status; }
};

// The scripts title a refusal "ＥＲＲＯＲ！", today's servers also "ERROR!!".
bool isErrorTitle(std::string_view title)
{
    return has(title, kError) || sjisFind(title, "ERROR", 0, false) != std::string::npos;
}

// The page says the post was taken: the written page's title, beyond doubt
// (no title tag before it in the page), or the scripts' own marker for it;
// read whole, and every byte in the one charset of the page. A page with a
// frameset never is: editions of the parsing algorithm (and browsers) part
// ways on when one takes the place of the body, and of what the page holds
// with it. (What refuses is looked at first.)
bool saysWritten(const ReadAnswer& r)
{
    if (!r.tree.whole() || !r.answer.oneCharset || hasAnyCase(r.page(), "<frameset"))
        return false;
    const bool byTitle = r.tree.titleLeads() && (has(r.title(), kWrittenKana) || has(r.title(), kWrittenKanji));
    return byTitle || r.tree.hasComment(kWrittenMarker, true);
}

// The error message of a Mega BBS or other-BBS answer: what a reader sees
// from the red "エラー" on, up to the centred part of the page.
std::string redErrorMessage(const ReadAnswer& r)
{
    const std::string message = r.tree.textFromFontEndingWith(kErrorWord, kPageTextLimit);
    return has(message, kCapUsage) ? std::string(kCapUsageMessage) : message;
}

// When a page gives nothing to read: its status and title.
std::string statusAndTitle(int status, std::string_view title)
{
    std::string text =
        utf8ToSjis("サーバーの応答に読める理由がありませんでした。\n") + httpStatusMessage(status, "");
    const std::string cut = sjisCutToBytes(title, kPageTextLimit - text.size() - 1);
    if (!cut.empty())
        text += "\n" + cut;
    return text;
}

// A refusal always says why: the script's own message (read as a reader
// sees it); where that is blank, the page's bold text, else its text, else
// its status and title.
std::string refusalMessage(std::string message, const ReadAnswer& r)
{
    if (message.empty())
        message = r.tree.firstBoldText(kPageTextLimit);
    if (message.empty())
        message = r.tree.text(kPageTextLimit);
    if (message.empty())
        message = statusAndTitle(r.status(), r.title());
    return message;
}

// A page that reads neither as written nor as a known request: what can be
// read of it, under a line that says the post is not known to be written.
std::string unconfirmedMessage(const ReadAnswer& r)
{
    const std::string head = utf8ToSjis("書き込めたかどうか確認できませんでした。サーバーの応答:\n");
    if (!r.tree.whole())
        return head + utf8ToSjis("応答のページが大きすぎるか込み入りすぎていて、読み切れませんでした。");
    std::string text = r.tree.text(kPageTextLimit - head.size());
    if (text.empty())
        text = sjisCutToBytes(statusAndTitle(r.status(), r.title()), kPageTextLimit - head.size());
    return head + text;
}

AnswerStep step(AnswerAction action)
{
    AnswerStep s;
    s.action = action;
    return s;
}

AnswerStep fail(std::string message, bool plainDialog)
{
    AnswerStep s = step(AnswerAction::Fail);
    s.message = std::move(message);
    s.plainDialog = plainDialog;
    return s;
}

AnswerStep withLabel(AnswerAction action, const char* label, bool variantA = false)
{
    AnswerStep s = step(action);
    s.label = label;
    s.variantA = variantA;
    return s;
}

// Neither written nor refused: the user reads what can be read of the page,
// and the window stays for another try.
AnswerStep showPage(const ReadAnswer& r, bool plainDialog)
{
    AnswerStep s = step(AnswerAction::ShowPage);
    s.message = unconfirmedMessage(r);
    s.plainDialog = plainDialog;
    return s;
}

// A refusal with its message.
AnswerStep refusal(std::string message, const ReadAnswer& r, bool plainDialog)
{
    AnswerStep s = fail(refusalMessage(std::move(message), r), plainDialog);
    s.askRelogin = has(s.message, kLoginAgain);
    return s;
}

// A wait notice: its text, or the status and title where it has none.
AnswerStep waitNotice(const ReadAnswer& r)
{
    AnswerStep s = step(AnswerAction::WaitNotice);
    s.message = WaitNoticeMessage(r.page());
    if (s.message.empty())
        s.message = statusAndTitle(r.status(), r.title());
    s.caption = sjisCutToBytes(r.title(), kPageTextLimit);
    return s;
}

// A refusal the script says in the page's tree: an error title, or its
// error marker comment. A page cannot echo either: what it echoes of a post
// is text, and a post's "<" comes back as "&lt;".
bool refusedByTree(const ReadAnswer& r)
{
    return isErrorTitle(r.title()) || r.tree.hasComment(kErrorMarker, true);
}

// A refusal the scripts write as text ("ＥＲＲＯＲ：" and the reason, a red
// "エラー"), looked for only where a reader sees the page's own text: never
// in a script, a comment, an attribute value or a form field, where a page
// echoes what was posted.
bool refusedByText(const ReadAnswer& r)
{
    return r.tree.shows(kErrorColon) || r.tree.showsFontEndingWith(kErrorWord);
}

// The refusal a page says, the same for every kind of post on every network.
// Only where the message is looked for first follows the network's script.
AnswerStep refusalOf(const ReadAnswer& r, const AnswerMode& m, bool plainDialog)
{
    // The main network's message: a Samba refusal puts it in the first text
    // after the error marker, the others in the first bold text.
    const auto treeMessage = [&]() -> std::string {
        if (!refusedByTree(r))
            return {};
        if (m.netKind == 0 && !m.newThread && r.tree.hasComment(kErrorMarker, false) && r.tree.shows("(Samba2"))
            return r.tree.firstTextAfterComment(kErrorMarker, kPageTextLimit);
        return r.tree.firstBoldText(kPageTextLimit);
    };
    const auto colonMessage = [&]() { return r.tree.lineFrom(kErrorColon, kPageTextLimit); };
    const auto redMessage = [&]() { return redErrorMessage(r); };

    std::string message;
    if (m.netKind == 0) {
        message = treeMessage();
        if (message.empty())
            message = colonMessage();
        if (message.empty())
            message = redMessage();
    } else {
        message = m.megaBbs() || m.newThread ? redMessage() : colonMessage();
        if (message.empty())
            message = m.megaBbs() || m.newThread ? colonMessage() : redMessage();
        if (message.empty())
            message = treeMessage();
    }
    return refusal(std::move(message), r, plainDialog);
}

// What the script asks in the page's tree: a re-send, a write check, a
// confirmation form or a wait, by the page's title or the script's marker
// comment; the same for replies and new threads, on the main network and
// on the other BBSes' bbs.cgi-style scripts (a Mega BBS script asks nothing
// of the kind). A page that asks is the script's own, whatever the post it
// echoes says.
std::optional<AnswerStep> requestOf(const ReadAnswer& r, const AnswerMode& m)
{
    if (m.megaBbs() || !r.tree.whole())
        return std::nullopt;
    const std::string& title = r.title();
    const char* resendLabel = m.newThread ? kSubmitNewThread : kSubmitWrite;
    const char* checkLabel = m.newThread ? kSubmitAcceptAbove : kSubmitWrite;
    if (has(title, kCookieCheck))
        return withLabel(AnswerAction::CookieResend, resendLabel);
    if (has(title, kWriteCheck))
        return withLabel(AnswerAction::WriteCheck, checkLabel, true);
    if (r.tree.hasComment(kCookieMarker, true)) {
        AnswerStep s = withLabel(AnswerAction::ConfirmForm, m.newThread ? kSubmitAcceptAll : kSubmitWrite);
        // Only the main network's reply takes the form's hidden inputs first.
        s.readHiddenInputs = m.netKind == 0 && !m.newThread;
        return s;
    }
    if (has(title, kTeaBreak))
        return waitNotice(r);
    if (has(title, kWriteConfirm))
        return withLabel(AnswerAction::WriteCheck, checkLabel, false);
    return std::nullopt;
}

// A write confirmation the page's text asks for (not its title).
std::optional<AnswerStep> confirmationInText(const ReadAnswer& r, const AnswerMode& m)
{
    if (m.megaBbs() || !r.tree.shows(kWriteConfirm))
        return std::nullopt;
    return withLabel(AnswerAction::WriteCheck, m.newThread ? kSubmitAcceptAbove : kSubmitWrite, false);
}

// Written, refused, or neither: the one rule every answer ends in. What a
// page that asks something (see requestOf) echoes of a post never refuses
// it.
AnswerStep finalAnswer(const ReadAnswer& r, const AnswerMode& m, bool plainDialog)
{
    if (refusedByTree(r) || (!requestOf(r, m) && refusedByText(r)))
        return refusalOf(r, m, plainDialog);
    if (saysWritten(r))
        return step(AnswerAction::LogSuccess);
    return showPage(r, plainDialog);
}

// The first answer of an attempt: a refusal (by the tree, or by the page's
// text where the page asks nothing), a Mega BBS redirect (the way that
// script takes a post), what the script asks, a write confirmation the
// page's text asks for, or the final rule.
AnswerStep classify(const AnswerMode& m, const PostAnswer& answer)
{
    if (m.netKind != 0 && m.netKind != 99)
        return step(AnswerAction::NotClassified);
    const ReadAnswer r(answer);
    const bool plainDialog = m.newThread;
    const std::optional<AnswerStep> request = requestOf(r, m);
    if (refusedByTree(r) || (!request && refusedByText(r)))
        return refusalOf(r, m, plainDialog);
    if (m.megaBbs() && answer.status == 302)
        return step(AnswerAction::LogSuccess);
    if (request)
        return *request;
    if (std::optional<AnswerStep> confirmation = confirmationInText(r, m))
        return *confirmation;
    AnswerStep s = finalAnswer(r, m, plainDialog);
    // A new thread on the main network: the answer goes into the transcript
    // first.
    s.transcribe = m.newThread && m.netKind == 0;
    return s;
}

// One attempt under way.
struct Attempt {
    PostingSession& session;
    const PostAttemptTarget& target;
    bool newThread;
    bool result = true;
    bool written = false;  // a page said the post was written

    // False, with the attempt failed and the reason shown, when no whole
    // answer came, or one with a status that is no answer page (only 200
    // and the redirect some scripts answer with are).
    bool answered(const PostingSession::Answer& answer)
    {
        if (answer.status == 200 || answer.status == 302)
            return true;
        result = false;
        session.showMessageBox(answer.status == 0 ? noAnswerMessage(session.noAnswerReason())
                                                  : refusedStatusMessage(answer));
        return false;
    }

    void transcript(const std::string& heading, const std::string& page)
    {
        if (!newThread)
            return;
        session.addTranscript(heading);
        session.addTranscript(page);
    }

    void writeCheck(const AnswerStep& s, const std::string& page)
    {
        if (!session.askYesNo(kWriteCheck, WriteCheckMessage(page, s.variantA)))
            return;
        const std::string code = WriteCheckCode(page, s.variantA);
        if (newThread)
            transcript(kHeadWriteCheck, page);
        const PostingSession::Answer again =
            session.send(ConfirmationPostUrl(target.postUrl), s.label, "&code=" + EncodePostValue(code) + "&check=");
        if (!answered(again))
            return;
        conclude(again);
    }

    // The answer to a re-send decides as well: written, refused, or not
    // known to be written (never taken as written on no evidence).
    void conclude(const PostingSession::Answer& answer)
    {
        apply(finalAnswer(ReadAnswer(answer), mode(), false), answer.page);
    }

    AnswerMode mode() const { return {target.netKind, target.scriptType, newThread}; }

    void confirmForm(const AnswerStep& s)
    {
        if (!session.askYesNo(kConfirmCaption, kConfirmText))
            return;
        const PostingSession::Answer answer = session.send(target.postUrl, s.label, "");
        if (!answered(answer))
            return;
        const ReadAnswer read(answer);
        if (!refusedByTree(read) && read.tree.shows(kWriteConfirm)) {
            const PostingSession::Answer checked =
                session.send(ConfirmationPostUrl(target.postUrl), kSubmitAcceptAll, "&check=");
            if (!answered(checked))
                return;
            transcript(kHeadCookieForm, checked.page);
            conclude(checked);
            return;
        }
        const AnswerStep last = finalAnswer(read, mode(), false);
        if (last.action == AnswerAction::LogSuccess)
            transcript(kHeadCookieForm, answer.page);
        apply(last, answer.page);
    }

    void apply(const AnswerStep& s, const std::string& page)
    {
        switch (s.action) {
        case AnswerAction::NotClassified:
            return;
        case AnswerAction::LogSuccess:
            written = true;
            session.writePostLog(true);
            return;
        case AnswerAction::Fail:
            result = false;
            if (s.askRelogin) {
                if (session.askYesNo(newThread ? kShortCaption : kMessageCaption, kReloginQuestion))
                    session.relogin();
            } else if (s.plainDialog) {
                session.showPlainMessage(s.message);
            } else {
                session.showMessageBox(s.message);
            }
            return;
        case AnswerAction::CookieResend: {
            const PostingSession::Answer again = session.send(target.postUrl, s.label, "");
            if (!answered(again))
                return;
            transcript(kHeadCookieCheck, again.page);
            conclude(again);
            return;
        }
        case AnswerAction::WriteCheck:
            writeCheck(s, page);
            return;
        case AnswerAction::ConfirmForm:
            if (s.readHiddenInputs)
                session.readHiddenInputs(page);
            confirmForm(s);
            return;
        case AnswerAction::WaitNotice:
            result = false;
            session.showCaptionedBox(s.caption, s.message);
            return;
        case AnswerAction::ShowPage:
            // Neither written nor refused: the window stays open.
            result = false;
            if (s.plainDialog)
                session.showPlainMessage(s.message);
            else
                session.showMessageBox(s.message);
            return;
        }
    }
};
}  // namespace

std::string ExtractPageTitle(std::string_view page)
{
    return PageReading(page).title();
}

std::string ExtractPageBold(std::string_view page)
{
    return PageReading(page).firstBoldText(kPageTextLimit);
}

std::string ReadableText(std::string_view html, size_t limit)
{
    return PageReading(html).text(limit);
}

std::string PageText(std::string_view page, size_t limit)
{
    return PageReading(page).text(limit);
}

std::string ConfirmationPostUrl(std::string_view postUrl)
{
    return sjisReplaceAll(postUrl, "/bbs.cgi", "/subbbs.cgi", true);
}

std::string WriteCheckMessage(std::string_view page, bool variantA)
{
    const size_t at = sjisFind(page, "<font size=+1>", 0, true);
    const size_t from = at == std::string::npos ? 0 : skipOneChar(page, at + 14);
    const size_t end = sjisFind(page, "<br></font>", from, true);
    std::string message(page.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (variantA)
        message = sjisToLowerAscii(message);
    return sjisReplaceAll(message, "<br>", "", true);
}

std::string WriteCheckCode(std::string_view page, bool variantA)
{
    const size_t at = sjisFind(page, "name=code", 0, variantA);
    if (at == std::string::npos)
        return {};
    const size_t eq = page.find('=', at + 9);
    if (eq == std::string_view::npos)
        return {};
    const std::string_view rest = page.substr(eq + 1);
    return std::string(rest.substr(0, rest.find(">\n")));
}

std::string WaitNoticeMessage(std::string_view page)
{
    const size_t head = sjisFind(page, "</head>", 0, true);
    const size_t from = head == std::string::npos ? 0 : head + 7;
    const size_t end = sjisFind(page, "</body>", from, true);
    return ReadableText(page.substr(from, end == std::string::npos ? std::string::npos : end - from));
}

AnswerStep ClassifyReplyAnswer(int netKind, int scriptType, const PostAnswer& answer)
{
    return classify({netKind, scriptType, false}, answer);
}

AnswerStep ClassifyNewThreadAnswer(int netKind, int scriptType, const PostAnswer& answer)
{
    return classify({netKind, scriptType, true}, answer);
}

bool RunReplyAttempt(PostingSession& session, const PostAttemptTarget& target)
{
    Attempt attempt{session, target, false};
    PostingSession::Answer first;
    try {
        first = session.send(target.postUrl, kSubmitWrite, "");
    } catch (...) {
        // Nothing went out: the window comes back for another try.
        return false;
    }
    if (!attempt.answered(first))
        return false;
    try {
        attempt.apply(ClassifyReplyAnswer(target.netKind, target.scriptType, first), first.page);
    } catch (...) {
        // An error half-way (a re-send that failed outside its request) says
        // nothing of the post: unless a page already said it was written, it
        // is not taken as written, and the window comes back.
        if (!attempt.written) {
            attempt.result = false;
            try {
                session.showMessageBox(
                    utf8ToSjis("書き込みの途中でエラーが発生しました。書き込めたかどうか確認できていません。"));
            } catch (...) {
            }
        }
    }
    return attempt.result;
}

bool RunNewThreadAttempt(PostingSession& session, const PostAttemptTarget& target)
{
    Attempt attempt{session, target, true};
    PostingSession::Answer first;
    try {
        session.addTranscript(kTranscriptBoard + target.boardName);
        session.addTranscript(kTranscriptIndent + withOneSlash(target.boardUrl));
        first = session.send(target.postUrl, target.scriptType == 1 ? kSubmitWrite : kSubmitNewThread, "");
    } catch (...) {
        return false;
    }
    if (!attempt.answered(first))
        return false;
    try {
        attempt.transcript(kHeadFirstPost, first.page);
        const AnswerStep s = ClassifyNewThreadAnswer(target.netKind, target.scriptType, first);
        if (s.transcribe)
            attempt.transcript(kHeadCookieForm, first.page);
        attempt.apply(s, first.page);
    } catch (...) {
        try {
            session.writePostLog(false);
        } catch (...) {
        }
    }
    return attempt.result;
}
