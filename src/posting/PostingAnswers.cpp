#include "posting/PostingAnswers.h"

#include <algorithm>

#include "platform/HttpClient.h"
#include "platform/Sjis.h"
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
constexpr const char* kWrittenTitle =  // <title>書きこみました
    "<title>\x8f\x91\x82\xab\x82\xb1\x82\xdd\x82\xdc\x82\xb5\x82\xbd";
constexpr const char* kWrittenTitleWhole =  // <title>書きこみました。</title>
    "<title>\x8f\x91\x82\xab\x82\xb1\x82\xdd\x82\xdc\x82\xb5\x82\xbd\x81" "B</title>";
constexpr const char* kWrittenKanji =  // 書き込みました
    "\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xdc\x82\xb5\x82\xbd";
constexpr const char* kWrittenKana =  // 書きこみました
    "\x8f\x91\x82\xab\x82\xb1\x82\xdd\x82\xdc\x82\xb5\x82\xbd";
constexpr const char* kErrorFont = "\x83G\x83\x89\x81[</font>";  // エラー</font>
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

// An answer whose status is no answer page of a write script (431, 403, 500,
// 503 ...): the post was not taken.
std::string refusedStatusMessage(const PostingSession::Answer& answer)
{
    std::string text = utf8ToSjis("サーバーが書き込みを受け付けませんでした。\n") +
                       httpStatusMessage(answer.status, answer.reason);
    const std::string title = ReadableText(ExtractPageTitle(answer.page), kPageTextLimit - text.size() - 1);
    if (!title.empty())
        text += "\n" + title;
    return text;
}

// A board URL (ending in "/") with one "/" at its end, never two.
std::string withOneSlash(const std::string& url)
{
    return !url.empty() && url.back() == '/' ? url : url + "/";
}

constexpr std::string_view kCookieMarker = "<!-- 2ch_X:cookie -->";
constexpr std::string_view kErrorMarker = "<!-- 2ch_X:error -->";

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

// The text between the first open and the next close; empty without both.
std::string between(std::string_view text, std::string_view open, std::string_view close, bool anyCase)
{
    const size_t at = sjisFind(text, open, 0, anyCase);
    if (at == std::string::npos)
        return {};
    const size_t from = at + open.size();
    const size_t end = sjisFind(text, close, from, anyCase);
    if (end == std::string::npos)
        return {};
    return std::string(text.substr(from, end - from));
}

// ---------------------------------------------------------------- reading a page as a reader sees it

// One piece of a page: a run of text, a tag, or the end. The contents of
// script, style and title elements belong to their opening tag, and a
// comment is one tag, so neither is ever read as text.
struct HtmlToken {
    enum Kind { Text, Tag, End } kind = End;
    std::string_view raw;  // the text, or the tag from "<" to ">"
    std::string name;      // a tag's name in lower case ("!--" for a comment)
    bool closing = false;  // "</name>"
    size_t next = 0;       // where the next token starts
};

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "<" followed by a letter, "/", "!" or "?" opens a tag; any other "<" is text.
bool opensTag(std::string_view page, size_t pos)
{
    if (pos + 1 >= page.size() || page[pos] != '<')
        return false;
    const char c = page[pos + 1];
    return isAsciiLetter(c) || c == '/' || c == '!' || c == '?';
}

HtmlToken nextToken(std::string_view page, size_t pos)
{
    HtmlToken t;
    if (pos >= page.size())
        return t;
    if (!opensTag(page, pos)) {
        size_t end = pos + 1;
        while (end < page.size() && !opensTag(page, end))
            end = page[end] == '<' ? end + 1 : skipOneChar(page, end);
        t.kind = HtmlToken::Text;
        t.raw = page.substr(pos, end - pos);
        t.next = end;
        return t;
    }
    if (page.substr(pos, 4) == "<!--") {
        const size_t close = page.find("-->", pos + 4);
        t.kind = HtmlToken::Tag;
        t.name = "!--";
        t.next = close == std::string_view::npos ? page.size() : close + 3;
        t.raw = page.substr(pos, t.next - pos);
        return t;
    }
    const size_t close = page.find('>', pos);
    if (close == std::string_view::npos)
        return t;  // a tag cut off: nothing more to read
    t.kind = HtmlToken::Tag;
    t.raw = page.substr(pos, close - pos + 1);
    t.next = close + 1;
    size_t at = pos + 1;
    if (page[at] == '/') {
        t.closing = true;
        ++at;
    }
    const size_t nameFrom = at;
    while (at < close && (isAsciiLetter(page[at]) || (page[at] >= '0' && page[at] <= '9')))
        ++at;
    t.name = sjisToLowerAscii(page.substr(nameFrom, at - nameFrom));
    if (!t.closing && (t.name == "script" || t.name == "style" || t.name == "title")) {
        const size_t endTag = sjisFind(page, "</" + t.name, t.next, true);
        if (endTag == std::string::npos) {
            t.next = page.size();
        } else {
            const size_t endClose = page.find('>', endTag);
            t.next = endClose == std::string_view::npos ? page.size() : endClose + 1;
        }
    }
    return t;
}

// The Unicode blanks, zero-width ones included: a text of nothing else
// says nothing.
bool isUnicodeBlank(unsigned long cp)
{
    return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0xA0 || cp == 0x1680 || cp == 0x180E ||
           (cp >= 0x2000 && cp <= 0x200B) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x2060 || cp == 0x3000 || cp == 0xFEFF;
}

// A character reference's code point in Shift_JIS: a blank or a control
// character is one blank (" "), a character Shift_JIS lacks is "?".
std::string codePointText(unsigned long cp)
{
    if (isUnicodeBlank(cp) || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
        return " ";
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return "?";
    if (cp < 0x80)
        return std::string(1, static_cast<char>(cp));
    std::string utf8;
    if (cp < 0x800) {
        utf8 += static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (cp >> 12));
        utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (cp >> 18));
        utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    const std::string sjis = utf8ToSjis(utf8);
    return sjis.empty() ? std::string("?") : sjis;
}

// The entity at text[pos] ("&"): its length, with its text in out; 0 when
// what stands there is no entity this reader knows (it is then text).
size_t readEntity(std::string_view text, size_t pos, std::string& out)
{
    const size_t semi = text.find(';', pos + 1);
    if (semi == std::string_view::npos || semi - pos > 10 || semi == pos + 1)
        return 0;
    const std::string_view name = text.substr(pos + 1, semi - pos - 1);
    if (name[0] == '#') {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty())
            return 0;
        unsigned long cp = 0;
        for (char c : digits) {
            const int v = hex ? hexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (v < 0)
                return 0;
            cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(v);
        }
        out = codePointText(cp);
        return semi - pos + 1;
    }
    static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"},
        {"nbsp", " "}, {"ensp", " "}, {"emsp", " "}, {"thinsp", " "}, {"yen", "\\"},
    };
    const std::string lower = sjisToLowerAscii(name);
    for (const auto& [entity, replacement] : kNamed) {
        if (lower == entity) {
            out = std::string(replacement);
            return semi - pos + 1;
        }
    }
    return 0;
}

// Text collected as a reader sees it: blanks run together, at most limit
// bytes, never half a character.
class ReadText {
public:
    explicit ReadText(size_t limit) : limit_(limit) {}

    bool full() const { return full_; }

    void blank()
    {
        if (!text_.empty() && text_.back() != '\n')
            pendingSpace_ = true;
    }

    // Ends the line (lines 2: and leaves one empty line after it).
    void lineBreak(int lines)
    {
        if (text_.empty())
            return;
        pendingSpace_ = false;
        int have = 0;
        for (size_t i = text_.size(); i > 0 && text_[i - 1] == '\n'; --i)
            ++have;
        for (; have < lines; ++have)
            if (!put("\n"))
                return;
    }

    void chars(std::string_view c)
    {
        if (pendingSpace_ && !put(" "))
            return;
        pendingSpace_ = false;
        put(c);
    }

    // Reads a run of page text: entities decoded, blanks (the ideographic
    // one included) as one blank, control characters as blanks.
    void run(std::string_view raw)
    {
        size_t i = 0;
        while (i < raw.size() && !full_) {
            const unsigned char c = static_cast<unsigned char>(raw[i]);
            if (c == '&') {
                std::string decoded;
                if (const size_t n = readEntity(raw, i, decoded)) {
                    if (decoded == " ")
                        blank();
                    else
                        chars(decoded);
                    i += n;
                    continue;
                }
            }
            if (c < 0x20 || c == ' ' || c == 0x7F) {
                blank();
                ++i;
                continue;
            }
            const size_t next = skipOneChar(raw, i);
            const std::string_view one = raw.substr(i, next - i);
            if (one == "\x81\x40")
                blank();
            else
                chars(one);
            i = next;
        }
    }

    std::string take()
    {
        while (!text_.empty() && (text_.back() == '\n' || text_.back() == ' '))
            text_.pop_back();
        return std::move(text_);
    }

private:
    bool put(std::string_view bytes)
    {
        if (full_ || text_.size() + bytes.size() > limit_) {
            full_ = true;
            return false;
        }
        text_ += bytes;
        return true;
    }

    std::string text_;
    size_t limit_;
    bool pendingSpace_ = false;
    bool full_ = false;
};

// Reads html from pos into out, tag by tag; block elements break the line,
// a rule leaves an empty line.
void readHtml(std::string_view html, size_t pos, ReadText& out)
{
    while (!out.full()) {
        const HtmlToken t = nextToken(html, pos);
        if (t.kind == HtmlToken::End)
            return;
        pos = t.next;
        if (t.kind == HtmlToken::Text) {
            out.run(t.raw);
            continue;
        }
        if (t.name == "hr") {
            out.lineBreak(2);
        } else {
            for (const std::string_view block : {"br", "div", "p", "li", "ul", "ol", "tr", "h1", "h2", "h3", "h4",
                                                 "center", "dl", "dt", "dd", "pre", "table", "form"}) {
                if (t.name == block) {
                    out.lineBreak(1);
                    break;
                }
            }
        }
    }
}

// The inner text of the first bold element of the page that a reader sees
// (none inside a script, a style or a comment), up to the next "</b>";
// anyCase false takes only "<b>" and "</b>" in lower case.
std::string firstBoldHtml(std::string_view page, bool anyCase = true)
{
    size_t pos = 0;
    for (;;) {
        const HtmlToken t = nextToken(page, pos);
        if (t.kind == HtmlToken::End)
            return {};
        pos = t.next;
        if (t.kind == HtmlToken::Tag && t.name == "b" && !t.closing && (anyCase || t.raw == "<b>")) {
            const size_t end = sjisFind(page, "</b>", pos, anyCase);
            return end == std::string::npos ? std::string() : std::string(page.substr(pos, end - pos));
        }
    }
}

bool isBlank(std::string_view text)
{
    return ReadableText(text).empty();
}

// The error text (html) of a Mega BBS or other-BBS answer: from the second
// character after "color=red>" up to a line break (or "<br>") followed by
// "<center>".
std::string redErrorMessage(std::string_view page, bool anyCase)
{
    const size_t at = sjisFind(page, "color=red>", 0, anyCase);
    const size_t from = at == std::string::npos ? 0 : skipOneChar(page, at + 10);
    std::string message = sjisReplaceAll(page.substr(from), "<br>", "\n", true);
    const size_t end = sjisFind(message, "\n<center>", 0, anyCase);
    if (end != std::string::npos)
        message.erase(end);
    if (has(message, kCapUsage))
        return kCapUsageMessage;
    // As html again, so that the line breaks stay line breaks when it is read.
    return sjisReplaceAll(message, "\n", "<br>");
}

// The scripts title a refusal "ＥＲＲＯＲ！", today's servers also "ERROR!!".
bool isErrorTitle(std::string_view title)
{
    return has(title, kError) || sjisFind(title, "ERROR", 0, false) != std::string::npos;
}

bool hasErrorMarker(std::string_view page)
{
    return hasAnyCase(page, "<!-- 2ch_x:error -->");
}

// The page says the post was taken: a title of the written page, or the
// scripts' own marker for it, and nothing that says it was refused.
bool readsAsWritten(std::string_view title, std::string_view page)
{
    if (isErrorTitle(title) || hasErrorMarker(page))
        return false;
    return has(title, kWrittenKana) || has(title, kWrittenKanji) || hasAnyCase(page, "<!-- 2ch_x:true -->");
}

// The first run of text after pos that a reader sees; a Samba refusal puts
// its message in an element after the error marker.
std::string firstTextAfter(std::string_view page, size_t pos)
{
    for (;;) {
        const HtmlToken t = nextToken(page, pos);
        if (t.kind == HtmlToken::End)
            return {};
        pos = t.next;
        if (t.kind == HtmlToken::Text && !isBlank(t.raw))
            return std::string(t.raw);
    }
}

// When a page gives nothing to read: its status and title.
std::string statusAndTitle(int status, std::string_view title)
{
    std::string text =
        utf8ToSjis("サーバーの応答に読める理由がありませんでした。\n") + httpStatusMessage(status, "");
    const std::string readable = ReadableText(title, kPageTextLimit - text.size() - 1);
    if (!readable.empty())
        text += "\n" + readable;
    return text;
}

// A refusal always says why: the script's own message (html) read as a
// reader sees it; where that is blank, the page's bold text, else its text,
// else its status and title.
std::string refusalMessage(std::string_view html, std::string_view page, int status)
{
    std::string message = ReadableText(html);
    if (message.empty())
        message = ReadableText(firstBoldHtml(page));
    if (message.empty())
        message = PageText(page);
    if (message.empty())
        message = statusAndTitle(status, ExtractPageTitle(page));
    return message;
}

// A page that reads neither as written nor as a known request: what can be
// read of it, under a line that says the post is not known to be written.
std::string unconfirmedMessage(std::string_view page, int status)
{
    const std::string head = utf8ToSjis("書き込めたかどうか確認できませんでした。サーバーの応答:\n");
    std::string text = PageText(page, kPageTextLimit - head.size());
    if (text.empty())
        text = statusAndTitle(status, ExtractPageTitle(page));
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
AnswerStep showPage(std::string_view page, int status, bool plainDialog)
{
    AnswerStep s = step(AnswerAction::ShowPage);
    s.message = unconfirmedMessage(page, status);
    s.plainDialog = plainDialog;
    return s;
}

// A page whose title or marker says it refuses the post.
AnswerStep refusal(std::string_view html, std::string_view page, int status, bool plainDialog)
{
    AnswerStep s = fail(refusalMessage(html, page, status), plainDialog);
    s.askRelogin = has(s.message, kLoginAgain);
    return s;
}

// A wait notice: its text, or the status and title where it has none.
AnswerStep waitNotice(std::string_view page, int status, std::string_view title)
{
    AnswerStep s = step(AnswerAction::WaitNotice);
    s.message = WaitNoticeMessage(page);
    if (s.message.empty())
        s.message = statusAndTitle(status, title);
    return s;
}

// The last answer of an attempt: written, refused, or neither.
AnswerStep finalAnswer(std::string_view page, int status, bool plainDialog)
{
    const std::string title = ExtractPageTitle(page);
    if (readsAsWritten(title, page))
        return step(AnswerAction::LogSuccess);
    if (isErrorTitle(title) || hasErrorMarker(page))
        return refusal(firstBoldHtml(page), page, status, plainDialog);
    return showPage(page, status, plainDialog);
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
        apply(finalAnswer(answer.page, answer.status, false), ExtractPageTitle(answer.page), answer.page);
    }

    void confirmForm(const AnswerStep& s)
    {
        if (!session.askYesNo(kConfirmCaption, kConfirmText))
            return;
        const PostingSession::Answer answer = session.send(target.postUrl, s.label, "");
        if (!answered(answer))
            return;
        if (has(answer.page, kWriteConfirm)) {
            const PostingSession::Answer checked =
                session.send(ConfirmationPostUrl(target.postUrl), kSubmitAcceptAll, "&check=");
            if (!answered(checked))
                return;
            transcript(kHeadCookieForm, checked.page);
            conclude(checked);
            return;
        }
        if (readsAsWritten(ExtractPageTitle(answer.page), answer.page))
            transcript(kHeadCookieForm, answer.page);
        conclude(answer);
    }

    void apply(const AnswerStep& s, const std::string& title, const std::string& page)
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
            session.showCaptionedBox(ReadableText(title), s.message);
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
    return between(page, "<title>", "</title>", true);
}

std::string ExtractPageBold(std::string_view page)
{
    return firstBoldHtml(page);
}

std::string ReadableText(std::string_view html, size_t limit)
{
    ReadText out(limit);
    readHtml(html, 0, out);
    return out.take();
}

std::string PageText(std::string_view page, size_t limit)
{
    // Only the body is read where there is one.
    const size_t body = sjisFind(page, "<body", 0, true);
    if (body != std::string::npos)
        page.remove_prefix(body);
    return ReadableText(page, limit);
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

AnswerStep ClassifyReplyAnswer(int netKind, int scriptType, int status, std::string_view title,
                               std::string_view page)
{
    if (netKind == 0) {
        // A refusal, whatever else the page holds.
        if (isErrorTitle(title) || hasErrorMarker(page)) {
            std::string html;
            if (has(page, kErrorMarker) && has(page, "(Samba2")) {
                const size_t at = sjisFind(page, kErrorMarker, 0, true) + kErrorMarker.size();
                html = firstTextAfter(page, at);
            } else {
                html = firstBoldHtml(page);
            }
            return refusal(html, page, status, false);
        }
        if (status != 200)
            return finalAnswer(page, status, false);
        if (has(title, kCookieCheck))
            return withLabel(AnswerAction::CookieResend, kSubmitWrite);
        if (has(title, kWriteCheck))
            return withLabel(AnswerAction::WriteCheck, kSubmitWrite, true);
        if (hasAnyCase(page, kCookieMarker)) {
            AnswerStep s = withLabel(AnswerAction::ConfirmForm, kSubmitWrite);
            s.readHiddenInputs = true;
            return s;
        }
        if (has(title, kTeaBreak))
            return waitNotice(page, status, title);
        if (has(page, kWriteConfirm))
            return withLabel(AnswerAction::WriteCheck, kSubmitWrite, false);
        return finalAnswer(page, status, false);
    }
    if (netKind != 99)
        return step(AnswerAction::NotClassified);

    if (scriptType == 1) {
        if (status == 302)
            return step(AnswerAction::LogSuccess);
        if (status == 200 && hasAnyCase(page, kErrorFont))
            return fail(refusalMessage(redErrorMessage(page, true), page, status), false);
        return showPage(page, status, false);
    }

    if (status == 200) {
        const size_t at = sjisFind(page, kErrorColon);
        if (at != std::string::npos)
            return fail(refusalMessage(page.substr(at, page.find('<', at) - at), page, status), false);
    }
    if (isErrorTitle(title) || hasErrorMarker(page))
        return fail(refusalMessage(firstBoldHtml(page), page, status), false);
    if (has(title, kCookieCheck))
        return withLabel(AnswerAction::CookieResend, kSubmitWrite);
    if (has(title, kWriteCheck))
        return withLabel(AnswerAction::WriteCheck, kSubmitWrite, true);
    if (has(page, kCookieMarker))
        return withLabel(AnswerAction::ConfirmForm, kSubmitWrite);
    if (has(title, kTeaBreak))
        return waitNotice(page, status, title);
    if (has(page, kWriteConfirm))
        return withLabel(AnswerAction::WriteCheck, kSubmitWrite, false);
    return finalAnswer(page, status, false);
}

AnswerStep ClassifyNewThreadAnswer(int netKind, int status, std::string_view title, std::string_view page)
{
    if (netKind == 0) {
        if (status == 200) {
            if (isErrorTitle(title) || hasErrorMarker(page))
                return refusal(firstBoldHtml(page, false), page, status, true);
            if (has(title, kCookieCheck))
                return withLabel(AnswerAction::CookieResend, kSubmitNewThread);
            if (has(title, kWriteCheck))
                return withLabel(AnswerAction::WriteCheck, kSubmitAcceptAbove, true);
            if (has(page, kCookieMarker))
                return withLabel(AnswerAction::ConfirmForm, kSubmitAcceptAll);
        }
        // Written when the page says so; the answer goes into the transcript
        // first either way.
        AnswerStep s = finalAnswer(page, status, true);
        s.transcribe = true;
        return s;
    }
    if (netKind != 99)
        return step(AnswerAction::NotClassified);
    if (status == 200 && has(page, kErrorFont))
        return fail(refusalMessage(redErrorMessage(page, false), page, status), true);
    if (status != 200)
        return showPage(page, status, true);
    if (has(page, kWrittenTitleWhole) && !hasErrorMarker(page))
        return step(AnswerAction::LogSuccess);
    return showPage(page, status, true);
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
        const std::string title = ExtractPageTitle(first.page);
        attempt.apply(ClassifyReplyAnswer(target.netKind, target.scriptType, first.status, title, first.page), title,
                      first.page);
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
        const std::string title = ExtractPageTitle(first.page);
        const AnswerStep s = ClassifyNewThreadAnswer(target.netKind, first.status, title, first.page);
        if (s.transcribe)
            attempt.transcript(kHeadCookieForm, first.page);
        attempt.apply(s, title, first.page);
    } catch (...) {
        try {
            session.writePostLog(false);
        } catch (...) {
        }
    }
    return attempt.result;
}
