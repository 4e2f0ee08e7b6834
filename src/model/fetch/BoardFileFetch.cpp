#include "model/fetch/BoardFileFetch.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/fetch/LogAnswer.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Board.h"
#include "platform/files/AtomicFile.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRedirect.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/page/AnswerPageCharset.h"
#include "shared/text/IncomingCharsetJudge.h"
#include "shared/text/TextHelpers.h"

namespace {

// The key of a settings line ("BBS_TITLE" of "BBS_TITLE=..."): letters,
// digits and "_", not beginning with a digit; "" when line is none.
std::string_view settingKey(std::string_view line)
{
    const size_t eq = line.find('=');
    if (eq == 0 || eq == std::string_view::npos)
        return {};
    const std::string_view key = line.substr(0, eq);
    const auto keyChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    };
    if (!std::all_of(key.begin(), key.end(), keyChar) || (key.front() >= '0' && key.front() <= '9'))
        return {};
    return key;
}

bool readsAsBoardSettings(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<std::string_view> lines;
    forEachLine(text, [&lines](std::string_view line) {
        if (!std::all_of(line.begin(), line.end(), IsAnswerBlank))
            lines.push_back(line);
    });
    if (lines.empty())
        return false;
    // Some servers name the board first ("board@server", or the board's
    // folder alone), then its settings: one such line, and no markup.
    size_t first = 0;
    if (settingKey(lines[0]).empty()) {
        const std::string_view head = lines[0];
        if (head.find('<') != std::string_view::npos || lines.size() < 2)
            return false;
        first = 1;
    }
    if (settingKey(lines[first]).empty())
        return false;
    return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end(),
                       [](std::string_view line) { return settingKey(line).starts_with("BBS_"); });
}

// Whether text begins with the tag name (lower case), its name ended.
bool opensWithTag(std::string_view text, std::string_view name)
{
    if (text.size() <= name.size() + 1 || text[0] != '<')
        return false;
    for (size_t k = 0; k < name.size(); ++k)
        if (lowerAsciiByte(text[k + 1]) != name[k])
            return false;
    const char next = text[name.size() + 1];
    return IsAnswerBlank(next) || next == '>' || next == '/';
}

// Whether a head.txt is a page of the server's own rather than the board's
// rules. The rules are a piece of markup the board's page puts inside its
// own, and may begin with their own comment, style, script or meta element;
// a page of the server's own (a maintenance or sign-in page) is a whole
// document: past those it still opens as one (a doctype, <html>, <head>,
// <body>, <title>, an XML declaration).
bool isServersOwnPage(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    for (;;) {
        while (!text.empty() && IsAnswerBlank(text.front()))
            text.remove_prefix(1);
        size_t end = std::string_view::npos;
        if (text.starts_with("<!--")) {
            end = text.find("-->", 4);
            if (end != std::string_view::npos)
                end += 3;
        } else if (const std::string_view element = opensWithTag(text, "style")    ? "style"
                                                    : opensWithTag(text, "script") ? "script"
                                                    : opensWithTag(text, "noscript") ? "noscript"
                                                                                     : "";
                   !element.empty()) {
            // Its content runs to its end tag, in either letter case.
            const std::string close = "</" + std::string(element);
            size_t at = std::string_view::npos;
            for (size_t from = 0; (from = text.find("</", from)) != std::string_view::npos; from += 2) {
                if (text.size() - from >= close.size() &&
                    std::equal(close.begin(), close.end(), text.begin() + static_cast<std::ptrdiff_t>(from),
                               [](char want, char c) { return lowerAsciiByte(c) == want; })) {
                    at = from;
                    break;
                }
            }
            if (at != std::string_view::npos)
                end = text.find('>', at);
            if (end != std::string_view::npos)
                ++end;
        } else if (opensWithTag(text, "meta") || opensWithTag(text, "link") || opensWithTag(text, "base")) {
            end = text.find('>');
            if (end != std::string_view::npos)
                ++end;
        } else {
            return OpensAsDocument(text);
        }
        if (end == std::string_view::npos)
            return false;  // the rest lies inside what began: no page opens after it
        text.remove_prefix(end);
    }
}

// What a character Shift_JIS lacks becomes in a board's text: in head.txt,
// shown as HTML, a character reference.
UnmappedChar unmappedOf(BoardText which)
{
    return which == BoardText::Head ? UnmappedChar::Reference : UnmappedChar::Question;
}

}  // namespace

std::string BoardHeadRefusal(std::string_view contentType, std::string_view body)
{
    // The rules may be any text and markup, or nothing; a page of the
    // server's own is a whole document.
    if (BoardTextIsBlank(body) || !isServersOwnPage(body))
        return {};
    return WrongAnswerText(contentType, body, body.substr(0, body.find('\n')), "head.txtではないページが返りました",
                           "head.txtとして読めませんでした", "Error:head.txt");
}

std::string BoardSettingsRefusal(std::string_view contentType, std::string_view body)
{
    if (readsAsBoardSettings(body))
        return {};
    return WrongAnswerText(contentType, body, body.substr(0, body.find('\n')), "SETTING.TXTではないページが返りました",
                           "SETTING.TXTとして読めませんでした", "Error:SETTING.TXT");
}

BoardTextRead BoardTextToSjis(BoardText which, std::string_view body, std::string_view contentType,
                              IncomingCharset known)
{
    BoardTextRead out;
    // No board writes in UTF-16, and the judge does not read it: a text
    // marked so is read as a browser reads it.
    if (body.starts_with("\xFF\xFE") || body.starts_with("\xFE\xFF")) {
        out.sjis = DecodeAnswerPage(body, "").sjis;
        return out;
    }
    std::string named(contentType);
    if (which == BoardText::Head && NamedIncomingCharset(contentType) == IncomingCharset::Unknown) {
        const IncomingCharset meta = MetaIncomingCharset(body);
        if (meta != IncomingCharset::Unknown)
            named = std::string("text/html; charset=") + IncomingCharsetLabel(meta);
    }
    out.sjis = std::string(body);
    out.charset = IncomingTextToSjis(out.sjis, named, known, unmappedOf(which), &out.told);
    return out;
}

std::string BoardSettingValue(std::string_view settingTxt, std::string_view key)
{
    std::string value;
    bool found = false;
    forEachLine(settingTxt, [&](std::string_view line) {
        if (!found && line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            value = line.substr(key.size() + 1);
            found = true;
        }
    });
    return value;
}

BoardFileAnswer FetchBoardFile(const HttpSettings& settings, const BoardFileRequest& asked)
{
    BoardFileAnswer out;
    const HttpClient client(settings);
    std::string current = asked.url;
    for (int hop = 0;; ++hop) {
        out.url = current;
        HttpRequest request;
        request.url = current;
        request.headers.push_back({"Accept", "text/html, */*"});
        if (asked.maxBodyBytes > 0)
            request.maxBodyBytes = asked.maxBodyBytes;
        request.cancelRequested = asked.cancelled;
        HttpResponse answer;
        if (asked.headFirst) {
            answer = client.head(request);
            // Some servers refuse HEAD outright while they serve GET: go on with GET.
            if (isHeadRefused(answer) || isGoodHttpAnswer(answer))
                answer = client.get(request);
        } else {
            answer = client.get(request);
        }
        if (IsRedirectAnswer(answer)) {
            if (!asked.followRedirects) {
                out.why = RedirectNotFollowedText(answer, current, asked.name);
                return out;
            }
            const RedirectStep step = NextRedirect(current, answer.header("Location"), hop);
            switch (step.kind) {
            case RedirectStep::Go:
                current = step.url;
                continue;
            case RedirectStep::TooMany:
                out.why = httpFailureText(utf8ToSjis("転送が多すぎます") + " (" +
                                              httpStatusMessage(answer.status, answer.reason) + ")",
                                          current);
                return out;
            case RedirectStep::NotWeb:
                out.why = httpFailureText(utf8ToSjis("http と https 以外へ転送されました"), current);
                return out;
            case RedirectStep::Unreadable:
                out.why = httpFailureText(utf8ToSjis("転送先のアドレスが読めませんでした") + " (" +
                                              httpStatusMessage(answer.status, answer.reason) + ")",
                                          current);
                return out;
            }
        }
        if (!isGoodHttpAnswer(answer)) {
            out.why = httpFailureText(httpAnswerMessage(answer), current);
            return out;
        }
        // Nothing asks for a part of a file: a part is not the file.
        if (answer.status == 206) {
            out.why = httpFailureText(utf8ToSjis("一部だけが返りました") + " (HTTP 206)", current);
            return out;
        }
        if (asked.refusal) {
            const std::string refusal = asked.refusal(answer.header("Content-Type"), answer.body);
            if (!refusal.empty()) {
                out.why = httpFailureText(refusal, current);
                return out;
            }
        }
        out.body = std::move(answer.body);
        out.contentType = answer.header("Content-Type");
        out.ok = true;
        return out;
    }
}

BoardFileAnswer FetchBoardText(const HttpSettings& settings, BoardText which, const std::string& url,
                               IncomingCharset known, bool headFirst, const std::function<bool()>& cancelled)
{
    BoardFileRequest request;
    request.url = url;
    request.headFirst = headFirst;
    request.cancelled = cancelled;
    if (which == BoardText::Head) {
        request.name = "head.txt";
        request.followRedirects = false;
        request.refusal = [](std::string_view type, const std::string& body) { return BoardHeadRefusal(type, body); };
    } else {
        request.name = "SETTING.TXT";
        request.refusal = [](std::string_view type, const std::string& body) {
            return BoardSettingsRefusal(type, body);
        };
    }
    BoardFileAnswer out = FetchBoardFile(settings, request);
    if (out.ok && BoardTextIsBlank(out.body)) {
        // Rules that say nothing: taken, and said to be so.
        out.body.clear();
        out.why = httpFailureText(utf8ToSjis("空の応答が返りました (Error:head.txt)"), out.url);
    } else if (out.ok) {
        BoardTextRead read = BoardTextToSjis(which, out.body, out.contentType, known);
        out.body = std::move(read.sjis);
        out.charset = read.charset;
        out.charsetTold = read.told;
    }
    return out;
}

IncomingCharset KnownBoardCharset(const std::weak_ptr<TCh2Board>& board)
{
    const std::shared_ptr<TCh2Board> alive = board.lock();
    return alive && !alive->Freed ? alive->KnownTextCharset() : IncomingCharset::Unknown;
}

void LearnBoardCharset(const std::weak_ptr<TCh2Board>& board, IncomingCharset told)
{
    if (told == IncomingCharset::Unknown)
        return;
    if (const std::shared_ptr<TCh2Board> alive = board.lock(); alive && !alive->Freed)
        alive->LearnTextCharset(told);
}

std::string BoardFileNotFetchedText(std::string_view why, bool whyOnItsOwnLine)
{
    const std::string said = utf8ToSjis("取得出来ませんでした。");
    return whyOnItsOwnLine ? said + "\n" + std::string(why) : said + " (" + std::string(why) + ")";
}

bool BoardTextIsBlank(std::string_view text) { return std::all_of(text.begin(), text.end(), IsAnswerBlank); }

const char* BoardTextFileName(BoardText which) { return which == BoardText::Head ? "head.txt" : "SETTING.TXT"; }

std::string KeptBoardText(BoardText which, const std::string& folder)
{
    if (folder.empty())
        return {};
    std::string text;
    if (!readFileUpTo(folder + BoardTextFileName(which), static_cast<size_t>(kHttpPageBodyCap), text) ||
        BoardTextIsBlank(text))
        return {};
    // Kept in Shift_JIS, unless its bytes tell otherwise. A meta tag of
    // the rules is not asked: it still names the charset they came in.
    IncomingTextToSjis(text, {}, IncomingCharset::ShiftJis, unmappedOf(which));
    const std::string refusal = which == BoardText::Head ? BoardHeadRefusal("", text) : BoardSettingsRefusal("", text);
    return refusal.empty() ? text : std::string();
}

std::string KeptBoardTextFor(BoardText which, const BoardFileAnswer& answer, const std::string& folder)
{
    return answer.ok && !BoardTextIsBlank(answer.body) ? std::string() : KeptBoardText(which, folder);
}

BoardTextShown ShownBoardText(BoardText which, const BoardFileAnswer& answer, const KeptBoardCopy& kept,
                              bool whyOnItsOwnLine)
{
    BoardTextShown shown;
    const bool cameEmpty = answer.ok && BoardTextIsBlank(answer.body);
    if (answer.ok && (!cameEmpty || kept.text.empty())) {
        shown.text = answer.body;
        if (cameEmpty)
            shown.note = utf8ToSjis("サーバーの ") + BoardTextFileName(which) + utf8ToSjis(" は空でした。");
        return shown;
    }
    shown.why = answer.why;
    shown.note = BoardFileNotFetchedText(answer.why, whyOnItsOwnLine);
    if (!kept.text.empty()) {
        shown.text = kept.text;
        shown.kept = true;
        shown.keptIs = utf8ToSjis(kept.is);
        shown.note += "\n" + shown.keptIs + utf8ToSjis("を表示します。");
    }
    return shown;
}

std::string ShownBoardPlainText(const BoardTextShown& shown)
{
    const std::string text(trimView(shown.text));
    if (shown.note.empty())
        return text;
    return text.empty() ? shown.note : shown.note + "\n\n" + text;
}

std::string ShownBoardStatusText(BoardText which, const BoardTextShown& shown)
{
    const std::string name = BoardTextFileName(which);
    if (shown.why.empty())
        return name + utf8ToSjis(BoardTextIsBlank(shown.text) ? " を取得しました (空でした)。" : " を取得しました。");
    if (shown.kept)
        return name + utf8ToSjis(" を取得できなかったため、") + shown.keptIs + utf8ToSjis("を表示します: ") + shown.why;
    return name + utf8ToSjis(" を取得できませんでした: ") + shown.why;
}
