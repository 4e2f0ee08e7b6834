/*
 * Builds the two texts of a link popup, one as HTML and one plain. For a thread it loads the first
 * candidate log that has lines and hands the wanted post numbers to MakePopupHtml. Without such a
 * log it takes the board's name, then prefers the title from the saved subject list, and ends with
 * a marked line that IsPopupFragment recognises. Both entry points clear their output strings
 * first and share boardName for the search of the board lists.
 */
#include "view/popup/LinkedPopup.h"

#include <filesystem>

#include "model/fetch/DatLine.h"
#include "model/objects/ModelHelpers.h"
#include "model/fetch/SubjectLine.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"
#include "view/render/HtmlText.h"
#include "view/popup/LinkedThreadLog.h"
#include "view/render/Linkify.h"
#include "view/popup/PopupHtml.h"

namespace {

bool isFile(const std::string& path)
{
    // The error_code overload reports failure instead of throwing, so a missing path just gives
    // false.
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
}

// A title as the server wrote it (entities kept) with no markup of its own.
std::string titleHtml(std::string_view title)
{
    std::string out;
    out.reserve(title.size());
    // The ampersand passes through, so "&amp;" does not become "&amp;amp;". Going byte by byte
    // works in Shift_JIS, since the second byte of a character is never as low as these three
    // marks.
    for (const char c : title) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// Whether a board-list line's address is the board at boardUrl, whole
// ("http" or "https"): its server and its folders, so that a board in a
// folder of it is another. The plain text test (hostBoard, "://host/board/"
// in small letters) first passes over other boards' lines unread.
bool lineNamesBoard(const std::string& line, const std::string& hostBoard, const std::string& boardUrl)
{
    const std::string url = trimText(ExtractField(line, "\t", 1));
    return containsText(lowerAscii(url), hostBoard) && SameBoardUrl(url, boardUrl);
}

// The board's name from the board lists: every matching line in network
// order, the last winning; "" when none.
bool boardName(const std::string& host, const std::string& board, bool lastWins, std::string& name)
{
    if (!Ch2Obj)
        return false;
    const std::string hostBoard = "://" + lowerAscii(host) + "/" + lowerAscii(board) + "/";
    const std::string boardUrl = BoardUrlOnHost(host, board);
    bool found = false;
    for (const auto& net : Ch2Obj->NetList) {
        for (const std::string& line : net->BoardLines.lines()) {
            if (!lineNamesBoard(line, hostBoard, boardUrl))
                continue;
            // Written only on a match: the caller's string is left as it was when the result is
            // false.
            name = ExtractField(line, "\t", 0);
            found = true;
            if (!lastWins)
                return true;
        }
    }
    return found;
}

}  // namespace

void OtherThreadPopupTexts(const std::string& host, const std::string& board, const std::string& datFile, int first, int last, const TCh2Thread* current,
                           std::string& html, std::string& plain)
{
    html.clear();
    plain.clear();
    const std::string boardListUrl = Ch2Obj ? Ch2Obj->FindBoardName(host, board) : std::string();
    StringList lines;
    std::string logSite;
    for (const LinkedThreadLogCandidate& c :
         LinkedThreadLogCandidates(host, board, datFile, current ? current->DatUrl : std::string(), boardListUrl)) {
        if (isFile(c.path) && lines.loadFromFile(c.path) && lines.count() > 0) {
            logSite = c.site;
            break;
        }
        // A file that fails to load may leave something behind; with lines emptied, the count
        // below tells whether a candidate was used.
        lines.clear();
    }

    if (lines.count() > 0) {
        const std::string title = ExtractField(lines[0], "<>", 4);
        std::string numbers;
        // Post n is line n - 1, and the range is clipped to the log: first 0 and last 5 over three
        // lines give "1,2,3,".
        for (int n = std::max(first, 1); n <= last && n <= lines.count(); ++n) {
            plain += DatLineToText(n, lines[n - 1]);
            numbers += std::to_string(n) + ",";
        }
        // A range wholly beyond the log, such as 50 to 60 of ten posts, shows post 1 instead of an
        // empty popup.
        if (numbers.empty()) {
            plain += DatLineToText(1, lines[0]);
            numbers = "1";
        }
        // "1234.dat" gives "1234"; a name without a dot is kept whole, as rfind then returns npos.
        std::string key = datFile.substr(0, datFile.rfind('.'));
        const std::string base = anchorLinkBase(logSite, board, key);
        // Format -1 makes MakePopupHtml read the layout from the first line, so the 0 for
        // separators is replaced there.
        html = MakePopupHtml(lines, -1, 0, base, numbers);
        static const std::string open = utf8ToSjis("「");
        static const std::string close = utf8ToSjis("」");
        plain = open + title + close + "\n" + plain;
        html = open + titleHtml(title) + close + "<br>\n" + html;
        return;
    }

    static const std::string boardMark = utf8ToSjis("[掲示板] - ");
    std::string name;
    if (boardName(host, board, true, name)) {
        plain = boardMark + name + "\n";
        html = boardMark + htmlEscape(name) + "<br>\n";
    }
    const std::string subject = LinkedBoardSubjectPath(host, board);
    StringList subjects;
    if (!subject.empty() && isFile(subject) && subjects.loadFromFile(subject)) {
        for (const std::string& line : subjects.lines()) {
            if (line.find(datFile) == std::string::npos)
                continue;
            std::string dat, title;
            int count = 0;
            ParseSubjectLine(line, dat, title, count);
            static const std::string open = utf8ToSjis("「");
            static const std::string close = utf8ToSjis("」");
            // The title replaces the board line set above rather than following it.
            plain = open + trimText(title) + close + "\n";
            html = open + titleHtml(trimText(title)) + close + "<br>\n";
            break;
        }
    }
    static const std::string notFetched = utf8ToSjis("<<スレッド未取得>>");
    plain += notFetched + "\n";
    // "-1" in front of "<<" forms the mark that gets this text wrapped as a page; the plain text
    // goes without it.
    html += "-1" + notFetched;
}

std::string BoardPopupTexts(const std::string& host, const std::string& board, bool lastWins, std::string& html,
                            std::string& plain)
{
    html.clear();
    plain.clear();
    std::string name;
    if (boardName(host, board, lastWins, name)) {
        static const std::string boardMark = utf8ToSjis("[掲示板] - ");
        plain = boardMark + name + "\n";
        html = "-1" + boardMark + htmlEscape(name) + "<br>\n";
    }
    // The address is returned even when no list names the board; both texts are then empty.
    return BoardUrlOnHost(host, board);
}
