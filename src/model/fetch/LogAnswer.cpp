#include "model/fetch/LogAnswer.h"

#include <algorithm>

#include "model/objects/ModelHelpers.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRedirect.h"
#include "platform/text/Sjis.h"
#include "shared/text/Jconvert.h"
#include "shared/page/AnswerPageCharset.h"
#include "shared/page/PageReading.h"
#include "shared/text/UrlHelpers.h"

namespace {

// A first line this long without its line feed, in an answer sent as a
// page, is no post: real posts are a few kilobytes at most.
constexpr size_t kPageLineBound = size_t(64) << 10;
// What of a refusal's or a text's first line is kept, and what of it or of
// a page's title is shown.
constexpr size_t kKeptLineBytes = 512;
constexpr size_t kShownBytes = 100;


enum class Opening {
    No,        // plain text
    Document,  // a document's own opening: a page whatever follows
    Element,   // some other element or markup: a page unless its line is a post
    NeedMore,  // too little has come to tell
};

// What text (after a UTF-8 byte order mark and blanks) opens with: a
// doctype, an XML declaration, a comment or one of the tags a page begins
// with (its name ended) is a document; any other tag, end tag or markup
// declaration is an element.
Opening documentOpening(std::string_view text)
{
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.size() < kBom.size() && kBom.substr(0, text.size()) == text)
        return Opening::NeedMore;
    if (text.substr(0, kBom.size()) == kBom)
        text.remove_prefix(kBom.size());
    size_t i = 0;
    while (i < text.size() && IsAnswerBlank(text[i]))
        ++i;
    if (i == text.size())
        return Opening::NeedMore;
    if (text[i] != '<')
        return Opening::No;
    text.remove_prefix(i);

    // Whether text begins with word (lower case; ASCII letters in either
    // case): Yes with the word whole and at least one byte after it.
    const auto begins = [&text](std::string_view word) {
        const size_t n = std::min(text.size(), word.size());
        for (size_t k = 0; k < n; ++k)
            if (lowerAsciiByte(text[k]) != word[k])
                return Opening::No;
        return text.size() > word.size() ? Opening::Document : Opening::NeedMore;
    };
    bool more = false;
    // Openings whole in themselves.
    for (const std::string_view mark : {"<!doctype", "<?xml", "<!--"}) {
        const Opening o = begins(mark);
        if (o == Opening::Document || (o == Opening::NeedMore && text.size() == mark.size()))
            return Opening::Document;
        more = more || o == Opening::NeedMore;
    }
    // Tags, their names ended.
    for (const std::string_view tag : {"<html", "<head", "<body", "<meta", "<title", "<script", "<style", "<link",
                                       "<base", "<frameset", "<noscript"}) {
        const Opening o = begins(tag);
        more = more || o == Opening::NeedMore;
        if (o != Opening::Document)
            continue;
        const char next = text[tag.size()];
        if (IsAnswerBlank(next) || next == '>' || next == '/')
            return Opening::Document;
    }
    if (more)
        return Opening::NeedMore;
    // Any other markup: a tag, an end tag, a declaration or an instruction.
    if (text.size() < 2)
        return Opening::NeedMore;
    const char next = text[1];
    const bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
    return letter || next == '/' || next == '!' || next == '?' ? Opening::Element : Opening::No;
}

// At least n occurrences of pattern in line.
bool holdsAtLeast(std::string_view line, std::string_view pattern, int n)
{
    for (size_t at = line.find(pattern); at != std::string_view::npos; at = line.find(pattern, at + pattern.size()))
        if (--n == 0)
            return true;
    return false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Takes a run of min to max digits from s at i.
bool takeDigits(std::string_view s, size_t& i, size_t min, size_t max)
{
    size_t n = 0;
    while (i < s.size() && n < max && isDigit(s[i])) {
        ++i;
        ++n;
    }
    return n >= min && (i == s.size() || !isDigit(s[i]));
}

bool takeChar(std::string_view s, size_t& i, char c)
{
    if (i < s.size() && s[i] == c) {
        ++i;
        return true;
    }
    return false;
}

void skipBlanks(std::string_view s, size_t& i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
}

// The old comma layout's date field: a date and a time and nothing else
// but an ID after them: "01/07/13 12:34", "2001/07/13(金) 12:34:56",
// "01/07/13 12:34 ID:abcd". The weekday may be in any charset the log
// comes in. A notice that holds a date somewhere in its third part
// ("until 2026/12/16 04:00", "1/2 then 10:30") has no such field.
bool isCommaDateField(std::string_view field)
{
    size_t i = 0;
    skipBlanks(field, i);
    // The date: year, month, day.
    if (!takeDigits(field, i, 2, 4) || !takeChar(field, i, '/') || !takeDigits(field, i, 1, 2) ||
        !takeChar(field, i, '/') || !takeDigits(field, i, 1, 2))
        return false;
    // A weekday in brackets: a few bytes, no bracket, comma or blank.
    if (takeChar(field, i, '(')) {
        const size_t close = field.find(')', i);
        constexpr size_t kWeekdayBytes = 12;
        if (close == std::string_view::npos || close == i || close - i > kWeekdayBytes)
            return false;
        for (size_t k = i; k < close; ++k)
            if (field[k] == '(' || field[k] == ' ' || field[k] == ',')
                return false;
        i = close + 1;
    }
    skipBlanks(field, i);
    // The time: hours and minutes, maybe seconds and their fraction.
    if (!takeDigits(field, i, 1, 2) || !takeChar(field, i, ':') || !takeDigits(field, i, 2, 2))
        return false;
    if (takeChar(field, i, ':')) {
        if (!takeDigits(field, i, 2, 2))
            return false;
        if (takeChar(field, i, '.') && !takeDigits(field, i, 1, 6))
            return false;
    }
    const size_t end = i;
    skipBlanks(field, i);
    if (i == field.size())
        return true;
    // Only an ID (or a BE number) may follow, after a blank.
    return i > end && (field.substr(i).starts_with("ID:") || field.substr(i).starts_with("BE:"));
}

// A post of the old comma layout: name, mail, date, body and title, the
// third field a date and a time alone. A notice that merely holds four
// commas has no date where the layout puts it.
bool isCommaPost(std::string_view line)
{
    if (!holdsAtLeast(line, ",", 4))
        return false;
    const size_t first = line.find(',');
    const size_t second = line.find(',', first + 1);
    const size_t third = line.find(',', second + 1);
    return isCommaDateField(line.substr(second + 1, third - second - 1));
}

// A post line of either layout. In a page (by its type or its first bytes)
// only the "<>" layout counts: a page's text may hold commas, and dates,
// but never four "<>"; so too where the comma layout is not allowed.
bool isPostLine(std::string_view line, bool page, bool commaAllowed)
{
    return holdsAtLeast(line, "<>", 4) || (!page && commaAllowed && isCommaPost(line));
}

bool startsNoCase(std::string_view s, std::string_view lowerWord)
{
    return s.size() >= lowerWord.size() && startsWithNoCaseAt(s, 0, lowerWord);
}

LogAnswerVerdict verdict(LogAnswerVerdict::Kind kind, std::string_view firstLine = {})
{
    LogAnswerVerdict v;
    v.kind = kind;
    v.firstLine = std::string(firstLine.substr(0, kKeptLineBytes));
    return v;
}

// The judgement of text from its first line on. headerAllowed: a "+OK" line
// may stand first. emptyIsLog: nothing at all is a log without lines.
// commaAllowed: a log of the old comma layout may come.
LogAnswerVerdict judgeLines(bool html, std::string_view text, bool complete, bool headerAllowed, bool emptyIsLog,
                            bool commaAllowed)
{
    using V = LogAnswerVerdict;
    if (text.empty())
        return verdict(!complete ? V::Undecided : emptyIsLog ? V::Log : V::NotLog);
    const Opening opening = documentOpening(text);
    if (opening == Opening::Document)
        return verdict(V::NotLog, text.substr(0, text.find('\n')));
    if (opening == Opening::NeedMore && !complete)
        return verdict(V::Undecided);
    const bool page = html || opening == Opening::Element;

    const size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
        if (!complete)
            return verdict(page && text.size() >= kPageLineBound ? V::NotLog : V::Undecided, text);
        // Ended without a whole line: nothing of it is a post.
        return verdict(text.starts_with("-ERR") ? V::Refused : V::NotLog, text);
    }
    const std::string_view line = text.substr(0, lf);
    if (headerAllowed && startsNoCase(line, "+ok")) {
        LogAnswerVerdict v = judgeLines(html, text.substr(lf + 1), complete, false, true, commaAllowed);
        v.from += lf + 1;
        return v;
    }
    if (line.starts_with("-ERR"))
        return verdict(V::Refused, line);
    return isPostLine(line, page, commaAllowed) ? verdict(V::Log) : verdict(V::NotLog, line);
}

// The judgement of what follows the held log's last line feed in an answer
// that continues it. That line feed is where the log ends, so what follows
// is the log's new part unless it is a page: it opens as one, or it is sent
// as one or opens with markup and its first line is no "<>" post. Any other
// first line is a post, however odd: refusing it would hold the thread at it
// for good.
LogAnswerVerdict judgeContinuation(bool html, std::string_view text, bool complete)
{
    using V = LogAnswerVerdict;
    if (text.empty())
        return verdict(complete ? V::Log : V::Undecided);
    const Opening opening = documentOpening(text);
    if (opening == Opening::Document)
        return verdict(V::NotLog, text.substr(0, text.find('\n')));
    if (opening == Opening::NeedMore && !complete)
        return verdict(V::Undecided);
    if (!html && opening != Opening::Element)
        return verdict(V::Log);
    const size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
        if (!complete)
            return verdict(text.size() >= kPageLineBound ? V::NotLog : V::Undecided, text);
        return verdict(V::NotLog, text);
    }
    const std::string_view line = text.substr(0, lf);
    return holdsAtLeast(line, "<>", 4) ? verdict(V::Log) : verdict(V::NotLog, line);
}

}  // namespace

// s as one line to show: control bytes as blanks, none at either end, cut
// to kShownBytes (never inside a character) with "…" after a cut.
std::string AnswerShownLine(std::string_view s)
{
    std::string text(s);
    // (A Shift_JIS trail byte is never below 0x40.)
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (text.size() <= kShownBytes)
        return text;
    return sjisCutToBytes(text, kShownBytes) + utf8ToSjis("…");
}

bool IsHtmlContentType(std::string_view contentType)
{
    std::string_view type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && IsAnswerBlank(type.front()))
        type.remove_prefix(1);
    while (!type.empty() && IsAnswerBlank(type.back()))
        type.remove_suffix(1);
    const std::string lower = sjisToLowerAscii(type);
    return lower == "text/html" || lower == "application/xhtml+xml";
}

bool OpensAsDocument(std::string_view text)
{
    return documentOpening(text) == Opening::Document;
}

bool LooksLikePage(std::string_view contentType, std::string_view body)
{
    const Opening opening = documentOpening(body);
    return IsHtmlContentType(contentType) || opening == Opening::Document || opening == Opening::Element ||
           opening == Opening::NeedMore;
}

LogAnswerVerdict JudgeLogAnswer(std::string_view contentType, std::string_view body, bool complete, bool resumed,
                                bool commaLayoutAllowed)
{
    const bool html = IsHtmlContentType(contentType);
    if (!resumed)
        return judgeLines(html, body, complete, true, false, commaLayoutAllowed);
    using V = LogAnswerVerdict;
    // The server's own log from the byte asked: it continues the log held
    // only when that byte is the held log's last line feed.
    if (body.empty())
        return verdict(complete ? V::NotLog : V::Undecided);
    if (body.front() == '\n') {
        LogAnswerVerdict v = judgeContinuation(html, body.substr(1), complete);
        v.from += 1;
        return v;
    }
    // The read script's refusal stands where the log would.
    static constexpr std::string_view kErr = "-ERR";
    if (!complete && body.size() < kErr.size() && kErr.starts_with(body))
        return verdict(V::Undecided);
    if (body.starts_with(kErr))
        return verdict(V::Refused, body.substr(0, body.find('\n')));
    // Anything else at that byte means the server's log is no longer the
    // one held (a post edited or deleted before its end): only the whole
    // log tells what it now is.
    return verdict(V::Mismatch);
}

std::string WrongAnswerText(std::string_view contentType, std::string_view body, std::string_view firstLine,
                            std::string_view pageWhy, std::string_view textWhy, std::string_view code)
{
    const std::string tail = " (" + std::string(code) + ")";
    if (std::all_of(body.begin(), body.end(), IsAnswerBlank))
        return utf8ToSjis("空の応答が返りました") + tail;
    const auto quoted = [](std::string_view why, const std::string& what) {
        std::string text = utf8ToSjis(why);
        if (!what.empty())
            text += " " + utf8ToSjis("「") + what + utf8ToSjis("」");
        return text;
    };
    if (LooksLikePage(contentType, body)) {
        // The title as a browser shows it, in the charset the page is in.
        const PageReading page(DecodeAnswerPage(body.substr(0, kAnswerPageLimit), contentType).sjis);
        return quoted(pageWhy, AnswerShownLine(page.title())) + tail;
    }
    // The line in the charset the whole answer is in: one short line tells
    // too little of it.
    return quoted(textWhy, AnswerShownLine(AnswerPartToSjis(firstLine, body.substr(0, kAnswerPageLimit), contentType))) +
           tail;
}

std::string NotLogReasonText(const LogAnswerVerdict& verdict, std::string_view contentType, std::string_view body)
{
    if (verdict.kind == LogAnswerVerdict::Refused)
        return utf8ToSjis("サーバーがログを渡しませんでした") + " (" +
               AnswerShownLine(AnswerPartToSjis(verdict.firstLine, body.substr(0, kAnswerPageLimit), contentType)) +
               ")";
    return WrongAnswerText(contentType, body.substr(std::min(verdict.from, body.size())), verdict.firstLine,
                           "ログではないページが返りました", "スレッドのログとして読めませんでした", "Error:dat");
}

std::string RedirectNotFollowedText(const HttpResponse& r, const std::string& url, std::string_view what)
{
    const std::string why = utf8ToSjis(std::string(what) + "の代わりに別のアドレスへ転送されました") + " " +
                            httpStatusMessage(r.status, r.reason);
    // Where it leads as every redirect is read, never the header's bytes as
    // they came: those may be in any charset, or no address at all.
    const RedirectStep step = NextRedirect(url, r.header("Location"), 0);
    const std::string where =
        step.url.empty() ? utf8ToSjis("転送先のアドレスが読めませんでした") : httpFailureText("", step.url);
    // The status's English words close the text, after where it leads.
    const auto [words, detail] = splitEnglishDetail(why);
    std::string text = httpFailureText(words, url) + " " + utf8ToSjis("→") + " " + AnswerShownLine(where);
    if (!detail.empty())
        text += " " + std::string(detail);
    return text;
}

bool IsAnswerBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}
