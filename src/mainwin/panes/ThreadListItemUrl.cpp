#include "mainwin/panes/ThreadListItemUrl.h"

#include "model/lists/BookmarkTree.h"
#include "model/objects/ModelHelpers.h"
#include "model/fetch/SubjectLine.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/lists/ThreadListRows.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "platform/desktop/UiHooks.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

// The lookup's reports go out under the application's title.
constexpr const char* kAppTitle = "Zavel2";

constexpr size_t kCellNumber = 1;
constexpr size_t kCellDat = 8;
constexpr size_t kCellBoard = 9;

std::string cellOf(const ThreadListRow& row, size_t index)
{
    return index < row.cells.size() ? row.cells[index] : std::string();
}

bool beginsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// The thread line a favourites or store row was made from: its "No" counts
// the thread lines in their order (folders aside), however the rows are
// sorted; null when that line does not hold the row's dat name and board
// text (the lines changed since).
const std::string* numberedLine(const StringList& lines, const ThreadListRow& row, const std::string& dat,
                                const std::string& boardText)
{
    int number = 0;
    if (!parseDecimal(trimText(cellOf(row, kCellNumber)), number) || number <= 0)
        return nullptr;
    for (const std::string& line : lines.lines()) {
        if (parseBookmarkLine(line).isFolder() || --number > 0)
            continue;
        return containsText(line, dat) && containsText(line, boardText) ? &line : nullptr;
    }
    return nullptr;
}

// Favourites and store: the line the row was made from; else the first line
// holding both the dat name and the board text names the thread. (Two
// favourites of one dat name on two boards of one name are told apart only
// by the first.)
std::string bookmarkUrl(const StringList& lines, const ThreadListRow& row, int kind, const char* report)
{
    const std::string dat = cellOf(row, kCellDat);
    const std::string boardText = cellOf(row, kCellBoard);
    const std::string* chosen = numberedLine(lines, row, dat, boardText);
    for (auto line = lines.lines().begin(); !chosen && line != lines.lines().end(); ++line)
        if (containsText(*line, dat) && containsText(*line, boardText))
            chosen = &*line;
    if (!chosen)
        return {};
    const BookmarkFields f = parseBookmarkLine(*chosen);
    if (kind == 0)
        return f.url;
    int scriptType = 0;
    if (!parseDecimal(trimText(f.bbsType), scriptType)) {
        uiMessageBox(kAppTitle, report);
        return {};
    }
    return DatUrlToReadUrl(f.url, scriptType);
}

// The key of the first state line that holds both texts.
std::string stateLineKey(const StringList& resLines, std::string_view a, std::string_view b)
{
    for (const std::string& line : resLines.lines()) {
        if (containsText(line, a) && containsText(line, b))
            return lineName(line);
    }
    return {};
}

// The URL of the first board line that begins with name and a TAB; false
// when none does.
bool boardLineUrl(const StringList& boardLines, const std::string& name, std::string& url)
{
    const std::string head = name + "\t";
    for (const std::string& line : boardLines.lines()) {
        if (beginsWith(line, head)) {
            url = ExtractField(line, "\t", 1);
            return true;
        }
    }
    return false;
}

std::string fetchedThreadUrl(const ThreadListRow& row, int kind)
{
    const TCh2Net* net = Ch2Obj ? Ch2Obj->CurrentNet : nullptr;
    if (!net)
        return {};
    const std::string dat = cellOf(row, kCellDat);
    const std::string boardText = cellOf(row, kCellBoard);
    std::string result;
    if (net->Kind == 0) {
        std::string boardUrl;
        // A board the board list lacks shows its folder between slashes in
        // the board column; its thread is found by its state line.
        if (containsText(net->BoardLines.text(), boardText + "\t") && boardLineUrl(net->BoardLines, boardText, boardUrl))
            result = boardUrl + "dat/" + dat;
        else
            result = stateLineKey(net->ResLines, boardText, dat);
    } else if (net->Kind == 99) {
        std::string boardUrl;
        if (boardLineUrl(net->BoardLines, boardText, boardUrl))
            result = sjisReplaceAll(boardUrl, "/index.html", "/", true) + "txt/" + dat;
    }
    if (kind == 1 && !result.empty())
        result = DatUrlToReadUrl(result, 0);
    return result;
}

std::string draftUrl(const ThreadListRow& row)
{
    const std::string file = cellOf(row, 4);
    if (!isSafePathSegment(file))
        return {};
    StringList lines;
    if (!lines.loadFromFile(Cfg.StockPath + file) || lines.empty())
        return {};
    return lines[0];
}

std::string searchResultUrl(const ThreadListRow& row, std::string_view caption)
{
    StringList lines;
    if (!lines.loadFromFile(Cfg.TempPath + "Find.txt"))
        return {};
    int number = 0;
    if (!parseDecimal(trimText(caption), number) || number < 1 || number > lines.count()) {
        // A row without its result line names no thread.
        uiMessageBox(kAppTitle, "GetUrl::D");
        return {};
    }
    return lines[number - 1] + trimText(cellOf(row, 2));
}

std::string boardRowUrl(const TCh2Board* board, const ThreadListRow& row, int kind)
{
    if (!board || board->Freed)
        return {};
    const std::string dat = cellOf(row, kCellDat);
    if (dat.empty())
        return {};
    std::string result;
    if (IndexOfSubjectLine(board->SubjectLines.lines(), dat) >= 0) {
        ThreadListBoard b;
        b.Url = board->Url;
        b.Folder = board->Folder;
        b.ScriptType = board->ScriptType;
        result = ThreadListDatUrl(b, dat);
    } else if (board->Net) {
        // An older thread that the board's list no longer names: its state
        // line, one the board's list took (the board's folders whole, and off
        // the main network its server whole) naming this file whole, gives
        // the board's address, or at least its host.
        ThreadListBoard b;
        b.Url = board->Url;
        b.Folder = board->Folder;
        b.ScriptType = board->ScriptType;
        b.NetKind = board->Net->Kind;
        const ThreadListLogLineFilter ofBoard(b);
        std::string record;
        for (const std::string& line : board->Net->ResLines.lines()) {
            if (!containsText(line, dat) || !ofBoard(line))
                continue;
            const std::string name = lineName(line);
            if (GetLastPathSegment(name) != dat)
                continue;
            if (UrlIsInBoard(name, board->Url)) {
                result = board->Url + "dat/" + dat;
                break;
            }
            record = GetUrlHost(name) + "/" + board->Folder + "/dat/" + dat;
        }
        if (result.empty() && !record.empty())
            result = HttpSchemeOf(board->Url) + record;
    }
    if (kind == 1 && !result.empty())
        result = DatUrlToReadUrl(result, board->ScriptType);
    return result;
}

}  // namespace

int pageKindTag(ThreadListPageKind kind)
{
    switch (kind) {
    case ThreadListPageKind::Board:
        return 1;
    case ThreadListPageKind::Plain:
        return 0;
    default:
        return -1;
    }
}

bool isThreadRowPage(ThreadListPageKind kind)
{
    switch (kind) {
    case ThreadListPageKind::Plain:
    case ThreadListPageKind::Board:
    case ThreadListPageKind::Bookmark:
    case ThreadListPageKind::Store:
    case ThreadListPageKind::GetThre:
        return true;
    default:
        return false;
    }
}

std::string GetListItemUrl(ThreadListPageKind page, const TCh2Board* board, const ThreadListRow& row,
                           std::string_view caption, int kind)
{
    std::string result;
    switch (page) {
    case ThreadListPageKind::Bookmark:
        if (Ch2Obj)
            result = bookmarkUrl(Ch2Obj->BookMarkLines, row, kind, "GetUrl::B");
        break;
    case ThreadListPageKind::Store:
        if (Ch2Obj)
            result = bookmarkUrl(Ch2Obj->StoreLines, row, kind, "GetUrl::C");
        break;
    case ThreadListPageKind::GetThre:
        result = fetchedThreadUrl(row, kind);
        break;
    case ThreadListPageKind::Rss:
        result = cellOf(row, 5);
        break;
    case ThreadListPageKind::Stock:
        result = draftUrl(row);
        break;
    case ThreadListPageKind::Find:
        result = searchResultUrl(row, caption);
        break;
    case ThreadListPageKind::Scrapbook:
        break;
    case ThreadListPageKind::Board:
    case ThreadListPageKind::Plain:
        result = boardRowUrl(board, row, kind);
        break;
    }
    return trimText(result);
}
