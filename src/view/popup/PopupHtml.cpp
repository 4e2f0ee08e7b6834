/*
 * Turns stored post lines into a complete small HTML page and wraps short marked messages in the
 * same page style. The thread overload takes the thread's lock and layout and passes its lines to
 * the general overload, which walks the number list, parses each line, links addresses, anchors
 * and IDs, and fills a fixed template. Header and footer are shared by the post pages and the
 * wrapped messages. Text is handled as Shift_JIS bytes, so literals are converted once and
 * replacements go through the sjis helpers.
 */
#include "view/popup/PopupHtml.h"

#include <charconv>
#include <mutex>

#include "model/fetch/DatLine.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"
#include "view/render/HtmlText.h"
#include "view/render/Linkify.h"

namespace {

// A font face inside a double-quoted CSS string: nothing that could end the
// string, the rule or the style element.
std::string cssFontFace(std::string_view face)
{
    std::string out;
    out.reserve(face.size());
    for (size_t i = 0; i < face.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(face[i]);
        // A two-byte character is copied as a pair, because its second byte can equal a character
        // filtered below: 0x83 0x5C ends in the code of a backslash, and dropping that byte would
        // break the name.
        if (isSjisLead(c) && i + 1 < face.size()) {
            out += face[i];
            out += face[++i];
            continue;
        }
        if (c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == ';' || c == '{' || c == '}')
            continue;
        out += static_cast<char>(c);
    }
    return out;
}

// "#RRGGBB" as the settings make it; anything else falls back.
std::string cssColor(std::string_view color, const char* fallback)
{
    if (color.size() != 7 || color[0] != '#')
        return fallback;
    for (size_t i = 1; i < 7; ++i) {
        const char c = color[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return fallback;
    }
    return std::string(color);
}

bool readInt(std::string_view text, int& out)
{
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes no leading plus sign, so it is skipped here. The end check refuses "12a",
    // and a value too large for int fails through ec.
    if (*first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && end == last;
}

const std::string& entryTemplate()
{
    static const std::string t = utf8ToSjis(
        "&NMB 名前：<font color=\"forestgreen\">&MANA [&MMAIL]</font> 投稿日：&PDATE<br>&PMSG<br><br>");
    return t;
}

}  // namespace

std::string PopupPageHeader()
{
    std::string h;
    h.reserve(512);
    h += "<HTML lang=ja>\n<HEAD>\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\n"
         "<style type=\"text/css\">\nbody {\n  word-break : break-all;\n  font-family: \"";
    h += cssFontFace(Cfg.HintFont.Name);
    h += "\";\n  font-size: ";
    h += std::to_string(Cfg.HintFont.Size);
    h += "pt;\n  color: ";
    h += cssColor(Cfg.HintFontHtmlColor, "#000000");
    h += ";\n  background-color: ";
    h += cssColor(Cfg.HintBackHtmlColor, "#FFFFE1");
    h += ";\n}\n</style>\n</HEAD>\n<BODY topmargin=2 leftmargin=2 marginheight=0 marginwidth=0>\n";
    return h;
}

std::string MakePopupHtml(const TCh2Thread& thread, std::string_view numbers)
{
    const TCh2Board* board = thread.Board;
    const std::string anchorBase = anchorLinkBase(board ? board->ServerRoot : std::string(),
                                                  board ? board->Folder : std::string(), thread.Key);
    // Held until the page is finished, because the other overload reads the thread's own lines by
    // reference.
    std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
    return MakePopupHtml(thread.DatLines, thread.DatFormat, thread.FieldCount, anchorBase, numbers);
}

std::string MakePopupHtml(const StringList& lines, int format, int separators, std::string_view anchorBase,
                          std::string_view numbers)
{
    std::string body;
    const LinkifyOptions linkOptions = currentLinkifyOptions();
    static const StringList noCrashers;
    const StringList& crashers = Ch2Obj ? Ch2Obj->BrocraLines : noCrashers;
    DatFields f;
    std::string scratch;
    // Only a negative format is worked out from the first line: 0 for "<>", else 1 for commas. A
    // first line "a<>b<>c<>d<>t" gives format 0 and 4 separators.
    if (format < 0 && lines.count() > 0) {
        const std::string& first = lines[0];
        format = first.find("<>") != std::string::npos ? 0 : 1;
        separators = CountOccurrences(format == 0 ? "<>" : ",", first);
    }

    size_t pos = 0;
    // For "1,3," the pieces are "1", "3" and an empty one, which readInt refuses, ending the loop.
    // After a last number without a comma, pos moves past the end and the loop stops as well.
    while (pos <= numbers.size()) {
        const size_t comma = numbers.find(',', pos);
        const std::string_view piece =
            numbers.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        pos = comma == std::string_view::npos ? numbers.size() + 1 : comma + 1;
        int n = 0;
        if (!readInt(piece, n))
            break;
        if (n < 1 || n > lines.count())
            continue;  // callers pass stored posts only; never read outside them

        ParseDatLine(lines[n - 1], format, separators, f);
        std::string message = f.message;
        if (message.find("://") != std::string::npos)
            message = LinkifyUrls(message, true, crashers, linkOptions);
        if (containsAnchorMark(message)) {
            scratch.clear();
            // Built in scratch because message is still being read; the swap then puts the result
            // in place.
            appendLinkifiedAnchors(scratch, message, anchorBase);
            message.swap(scratch);
        }

        std::string date = f.rawDate;
        if (date.find("ID:") != std::string::npos) {
            const std::string trimmed = trimText(date);
            const size_t at = trimmed.find("ID:");
            if (at != std::string::npos) {
                // The ID runs to the first space or the end of the field. From "ID:AbC1" bare
                // becomes "AbC1"; only the "ID:" turns into a link, with "ID:AbC1" as its target,
                // and the rest follows as text.
                std::string idText = trimmed.substr(at);
                idText = idText.substr(0, idText.find(' '));
                const std::string bare = sjisReplaceAll(idText, "ID:", "", true);
                std::string link = "<a href=\"ID:";
                appendHtmlEscaped(link, bare);
                link += "\" target=_blank>ID:</a>";
                link += bare;
                // Replaced in the untrimmed date, so the text and spacing around the ID stay as
                // they were.
                date = sjisReplaceAll(date, idText, link, true);
            }
        }

        if (!trimText(f.extra).empty())
            message = f.extra + "<br>" + message;

        std::string name = "<b>" + f.name + "</b>";
        if (!trimText(f.mail).empty())
            name = "<a href=\"mailto:" + attributeQuoteEscape(f.mail) + "\">" + name + "</a>";

        // The number is shown as it stood in the list. The message is filled in last, so a
        // placeholder name occurring in its text is not replaced.
        const std::string pieceText(piece);
        std::string entry = sjisReplaceAll(entryTemplate(), "&NMB",
                                           "<a href=\"menu:" + pieceText + "\">" + pieceText + "</a>", true);
        entry = sjisReplaceAll(entry, "&MANA", name, true);
        entry = sjisReplaceAll(entry, "&MMAIL", f.mail, true);
        entry = sjisReplaceAll(entry, "&PDATE", date, true);
        entry = sjisReplaceAll(entry, "&PMSG", message, true);
        body += entry;
        body += '\n';
    }

    std::string page = PopupPageHeader();
    page.reserve(page.size() + body.size() + sizeof kPopupPageFooter);
    page += body;
    page += kPopupPageFooter;
    return page;
}

bool IsPopupFragment(std::string_view content)
{
    return content.find("-1<<") != std::string_view::npos || content.find("-1[") != std::string_view::npos;
}

std::string WrapPopupFragment(std::string_view content)
{
    if (!IsPopupFragment(content))
        return std::string(content);
    static const std::string notFetched = utf8ToSjis("未取得");
    static const std::string boardMark = utf8ToSjis("-1[掲示板] - ");
    static const std::string boardLine = utf8ToSjis("[掲示板] - ");
    std::string text;
    // A message saying "未取得" keeps its brackets as escaped text, so "-1<<スレッド未取得>>" is shown as
    // "<<スレッド未取得>>". Other messages lose the brackets, and their line feeds become breaks.
    if (sjisFind(content, notFetched) != std::string::npos) {
        text = sjisReplaceAll(content, "-1<<", "&lt;&lt;");
        text = sjisReplaceAll(text, ">>", "&gt;&gt;");
    } else {
        text = sjisReplaceAll(content, "-1<<", "");
        text = sjisReplaceAll(text, ">>", "");
        text = sjisReplaceAll(text, "\n", "<br>");
    }
    // In both cases the board mark loses its "-1" and the rest of the line stays.
    text = sjisReplaceAll(text, boardMark, boardLine);
    return PopupPageHeader() + text + kPopupPageFooter;
}

std::string RewrapPopupText(std::string_view content)
{
    // Only "-1<<" counts here: content marked with just "-1[" comes back unchanged.
    if (content.find("-1<<") == std::string_view::npos)
        return std::string(content);
    return PopupPageHeader() + sjisReplaceAll(content, "-1<<", "&lt;&lt;") + kPopupPageFooter;
}

const std::string& PopupNotYetMessage()
{
    static const std::string m = utf8ToSjis(
        "すみません。予知機能はありません。\n　　　　　　　　　　　Zavel2.");
    return m;
}
