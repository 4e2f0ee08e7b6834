// After a fetch or a post: the thread's rows in the thread-list pane and its
// node in the favourites or store tree show its new counts, times and state.
#include "model/lists/BookmarkTree.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/lists/ThreadListRows.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

constexpr int kCellCount = 10;
constexpr int kCellPosts = 3;
constexpr int kCellHeld = 4;
constexpr int kCellNew = 5;
constexpr int kCellLastFetch = 6;
constexpr int kCellLastPost = 7;
constexpr int kCellDat = 8;
constexpr int kCellBoard = 9;

std::string cell(const ThreadListRow& row, int i)
{
    return static_cast<size_t>(i) < row.cells.size() ? row.cells[static_cast<size_t>(i)] : std::string();
}

// The row's key part (its "Dat" cell up to the first ".") names the thread:
// the thread's own key, or, on a Mega BBS board, the key inside its log name
// BOARD_KEYb.
bool keyMatches(const std::string& keyPart, const std::string& threadKey, const std::string& boardFolder)
{
    if (keyPart.empty())
        return false;
    if (keyPart == threadKey)
        return true;
    const std::string mega = boardFolder + "_" + keyPart;
    return threadKey == mega + "b" || threadKey == mega + "a";
}

bool rowMatches(const ThreadListRow& row, const TCh2Thread& thread, const TCh2Board& board)
{
    if (trimText(cell(row, kCellBoard)) != trimText(board.Name))
        return false;
    const std::string dat = trimText(cell(row, kCellDat));
    const size_t dot = dat.find('.');
    if (dot == std::string::npos)
        return false;
    return keyMatches(dat.substr(0, dot), thread.Key, board.Folder);
}

int findRow(const ThreadListUi* list, const TCh2Thread& thread, const TCh2Board& board)
{
    if (!list)
        return -1;
    const int n = list->rowCount();
    for (int i = 0; i < n; ++i) {
        if (rowMatches(list->row(i), thread, board))
            return i;
    }
    return -1;
}

}  // namespace

void RefreshThreadListRows(TCh2Thread* thread)
{
    if (!thread || thread->Freed || !thread->Board)
        return;
    TCh2Board& board = *thread->Board;
    ModelUiHost* host = modelUiHost();

    // 1. The row of the fixed list in front.
    ThreadListUi* fixedList = nullptr;
    int fixedRow = -1;
    if (host) {
        const int page = host->activeFixedThreadListPage();
        if (page >= 0 && page <= 2)
            fixedList = host->fixedThreadList(page);
        fixedRow = findRow(fixedList, *thread, board);
    }
    // 2. The row of the board's own list, in front or not.
    ThreadListUi* boardList = board.Freed ? nullptr : board.ListView;
    const int boardRow = findRow(boardList, *thread, board);

    // 3. The node of the favourites or store tree in front.
    UiHandle node = nullptr;
    TreeUi* tree = nullptr;
    if (host && Ch2Obj) {
        const int page = host->activeBookmarkTreePage();
        const StringList* lines = page == 0 ? &Ch2Obj->BookMarkLines : page == 1 ? &Ch2Obj->StoreLines : nullptr;
        tree = lines ? host->bookmarkTree(page) : nullptr;
        if (tree) {
            // The thread's line: its key, on the board's server and in its
            // folders, each whole (the same key on another server's board of
            // that name, or on a board nested in this one, is another thread).
            for (int i = 0; i < lines->count(); ++i) {
                const BookmarkFields f = parseBookmarkLine((*lines)[i]);
                if (!f.isFolder() && keyOfUrl(f.url) == thread->Key && UrlIsInBoard(f.url, board.Url)) {
                    node = tree->nodeAt(i);
                    break;
                }
            }
        }
    }

    // 4. The board's work list, which the state icon consumes.
    board.WorkLines = board.ShownLines.empty() ? board.SubjectLines : board.ShownLines;

    if (fixedRow < 0 && boardRow < 0)
        return;

    // 5. The icon, from the board's row when there is one.
    ThreadListRow fixed = fixedRow >= 0 ? fixedList->row(fixedRow) : ThreadListRow();
    ThreadListRow own = boardRow >= 0 ? boardList->row(boardRow) : ThreadListRow();
    const ThreadListRow& source = boardRow >= 0 ? own : fixed;
    int listed = 0;
    if (!parseDecimal(trimText(cell(source, kCellPosts)), listed))
        return;
    int icon = ThreadStateIcon(&board, trimText(cell(source, kCellDat)), listed, thread->PostCount);
    if (thread->Fallen)
        icon = FallenStateIcon(icon);

    // 6. Both rows, the fixed one first.
    auto refresh = [&](ThreadListUi* list, int index, ThreadListRow& row) {
        if (index < 0)
            return;
        if (!trimText(cell(row, kCellPosts)).empty()) {
            row.image = icon;
            if (node)
                tree->setNodeImage(node, icon, BookmarkImage::Selected);
        }
        if (row.cells.size() < static_cast<size_t>(kCellCount))
            row.cells.resize(kCellCount);
        row.cells[kCellPosts] = std::to_string(thread->PostCount);
        row.cells[kCellHeld] = std::to_string(thread->PostCount);
        row.cells[kCellNew] = std::to_string(thread->NewPostCount);
        row.cells[kCellLastFetch] = thread->LastFetch;
        row.cells[kCellLastPost] = thread->LastPost;
        list->setRow(index, row);
    };
    refresh(fixedList, fixedRow, fixed);
    refresh(boardList, boardRow, own);
}
