// A board's thread list in its page of the thread-list pane: the rows come
// from ThreadListRows; this file feeds them the board's lists and settings
// and puts them into the page.
#include "model/objects/TCh2Board.h"

#include <algorithm>

#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/lists/ThreadListRows.h"
#include "platform/text/Sjis.h"
#include "shared/desktop/MessageBox.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

const std::string& textMovedBoard()
{
    static const std::string t = utf8ToSjis("板の移動があったようです。\n板一覧の更新を行って下さい。");
    return t;
}

const std::string& textThreadCount()
{
    static const std::string t = utf8ToSjis("スレッド数：");
    return t;
}

// The main network's other boards with the folders of board on another
// server, listed or open: their threads are theirs, not ones board moved
// from (an http board and its https twin on another port, say).
std::vector<std::string> boardsElsewhere(const TCh2Board& board)
{
    std::vector<std::string> out;
    if (!board.Net || board.Net->Kind != 0)
        return out;
    const std::string mark = BoardFolderMark(board.Url);
    auto consider = [&](const std::string& url) {
        // The same folders, whole, on a server of its own.
        if (url.empty() || SameBoardUrl(url, board.Url) || !UrlIsInBoardFolders(url, board.Url) ||
            !UrlIsInBoardFolders(board.Url, url) || std::find(out.begin(), out.end(), url) != out.end())
            return;
        out.push_back(url);
    };
    for (const std::string& line : board.Net->BoardLines.lines())
        if (HoldsBoardFolderMark(line, mark))
            consider(trimText(ExtractField(line, "\t", 1)));
    for (const auto& other : board.Net->Boards)
        consider(other->Url);
    return out;
}

ThreadListBoard listBoardOf(const TCh2Board& board)
{
    ThreadListBoard b;
    b.Url = board.Url;
    b.Name = board.Name;
    b.Folder = board.Folder;
    b.ScriptType = board.ScriptType;
    b.NetKind = board.Net ? board.Net->Kind : 0;
    b.BoardsElsewhere = boardsElsewhere(board);
    return b;
}

const std::vector<std::string>& linesOf(const StringList* list)
{
    static const std::vector<std::string> none;
    return list ? list->lines() : none;
}

bool sameBoard(const ThreadListBoard& a, const ThreadListBoard& b)
{
    return a.Url == b.Url && a.Name == b.Name && a.Folder == b.Folder && a.ScriptType == b.ScriptType
           && a.NetKind == b.NetKind && a.BoardsElsewhere == b.BoardsElsewhere;
}

bool sameOptions(const ThreadListOptions& a, const ThreadListOptions& b)
{
    return a.NoZavel == b.NoZavel && a.MaxThreadShow == b.MaxThreadShow && a.ShowOldThread == b.ShowOldThread
           && a.ShowOldThreadNoStore == b.ShowOldThreadNoStore;
}

std::vector<std::string> boardLogLines(const ThreadListBoard& board, const StringList* resLines)
{
    std::vector<std::string> out;
    const ThreadListLogLineFilter ofBoard(board);
    for (const std::string& line : linesOf(resLines))
        if (ofBoard(line))
            out.push_back(line);
    return out;
}

// The network's state lines of the board are, in order, the cached ones;
// compared in place, since the network's list holds every board's lines.
bool sameLogLines(const ThreadListBoard& board, const StringList* resLines, const std::vector<std::string>& cached)
{
    const ThreadListLogLineFilter ofBoard(board);
    size_t k = 0;
    for (const std::string& line : linesOf(resLines)) {
        if (!ofBoard(line))
            continue;
        if (k >= cached.size() || cached[k] != line)
            return false;
        ++k;
    }
    return k == cached.size();
}

}  // namespace

// What a display built its rows from, as it stood after the build, and the
// rows. A build whose run left every one of its inputs as it found them
// makes the same rows and changes nothing when run again on the same
// inputs; so while the inputs stay as recorded here, a filter may take the
// rows from here. A display without a filter keeps them too, so that the
// first keystroke of a filter after the list was loaded or shown again
// finds them; that display itself always builds.
struct ThreadListFilterCache {
    ThreadListBoard board;
    ThreadListOptions options;
    std::string boardIniPath;
    std::vector<std::string> subject, shown, logLines, titleRules, bookmarks, store, boardIni;
    std::vector<ThreadListRow> rows;       // as built: no filter, no fallen marks, no sort
    std::vector<std::string> lowerTitles;  // each row's title lower-cased, as the filter compares it
    int rowNumber = 0;

    // Records the inputs as they stand now, and rows as built from them.
    ThreadListFilterCache(const ThreadListBoard& b, const ThreadListOptions& o, const std::string& iniPath,
                          const ThreadListLists& lists, const std::vector<std::string>& ini, int number,
                          std::vector<ThreadListRow> built)
        : board(b), options(o), boardIniPath(iniPath), subject(linesOf(lists.SubjectLines)),
          shown(linesOf(lists.ShownLines)), logLines(boardLogLines(b, lists.ResLines)),
          titleRules(linesOf(lists.TitleRules)), bookmarks(linesOf(lists.BookMarkLines)),
          store(linesOf(lists.StoreLines)), boardIni(ini), rows(std::move(built)), rowNumber(number)
    {
        lowerTitles.reserve(rows.size());
        for (const ThreadListRow& row : rows)
            lowerTitles.push_back(row.cells.size() > 2 ? sjisToLowerAscii(row.cells[2]) : std::string());
    }

    bool holds(const ThreadListBoard& b, const ThreadListOptions& o, const std::string& iniPath,
               const ThreadListLists& lists, const std::vector<std::string>& ini) const
    {
        return sameBoard(board, b) && sameOptions(options, o) && boardIniPath == iniPath && boardIni == ini
               && subject == linesOf(lists.SubjectLines) && shown == linesOf(lists.ShownLines)
               && titleRules == linesOf(lists.TitleRules) && bookmarks == linesOf(lists.BookMarkLines)
               && store == linesOf(lists.StoreLines) && sameLogLines(b, lists.ResLines, logLines);
    }
};

void TCh2Board::ShowSubject(int newTab, const std::string& filter, bool takeKeys)
{
    if (Freed)
        return;
    // On the first display the current list counts as seen: nothing is new.
    if (ShownLines.empty())
        ShownLines = SubjectLines;
    // The build reads the seen lines where they are; the working copy that
    // the state icon of a fetched thread consumes is made where it is used.
    WorkLines.clear();

    if (Moved) {
        Moved = false;
        ShowMessageBox("", textMovedBoard());
        return;
    }
    if (!ListView)
        AttachTab(newTab != 0);

    ThreadListOptions options;
    options.NoZavel = Cfg.Zavel.NoZavel.get();
    options.MaxThreadShow = Cfg.Frm_B.MaxThreadShow;
    options.ShowOldThread = Cfg.Frm_B.ShowOldThread;
    options.ShowOldThreadNoStore = Cfg.Frm_B.ShowOldThreadNoStore;

    const bool folderOk = isSafeRelativePath(LogFolder, true);
    const std::string boardIniPath = folderOk ? Cfg.LogPath + LogFolder + "Board.ini" : std::string();
    StringList boardIni;
    bool boardIniExisted = false;
    if (!options.NoZavel && folderOk)
        boardIniExisted = boardIni.loadFromFile(boardIniPath);
    const std::vector<std::string> boardIniBefore = boardIni.lines();

    ThreadListLists lists;
    lists.SubjectLines = &SubjectLines;
    lists.ShownLines = &ShownLines;
    lists.ResLines = Net ? &Net->ResLines : nullptr;
    if (Ch2Obj) {
        lists.TitleRules = &Ch2Obj->TitleRuleLines;
        lists.BookMarkLines = &Ch2Obj->BookMarkLines;
        lists.StoreLines = &Ch2Obj->StoreLines;
    }
    lists.BoardIni = &boardIni;
    const ThreadListBoard listBoard = listBoardOf(*this);

    ThreadListResult result;
    // The rows kept before go once the new ones are drawn: a long list's
    // memory is let go after it is on screen, not before.
    std::shared_ptr<ThreadListFilterCache> kept;
    // A display without a filter records its rows for the filter once they
    // are drawn, taking them back from the page: no copy of a long list
    // stands between its arrival and its drawing.
    bool recordWhenDrawn = false;
    const ThreadListFilterCache* cache = filter.empty() ? nullptr : FilterCache.get();
    if (cache && cache->holds(listBoard, options, boardIniPath, lists, boardIni.lines())) {
        // Nothing the rows come from changed since the last filter: its rows
        // stand, and the lists need no work.
        result.RowNumber = cache->rowNumber;
        for (size_t i = 0; i < cache->rows.size(); ++i)
            if (sjisFind(cache->lowerTitles[i], filter) != std::string::npos)
                result.Rows.push_back(cache->rows[i]);
    } else {
        kept = std::move(FilterCache);
        FilterCache.reset();
        const int subjectBefore = SubjectLines.count();
        const int shownBefore = ShownLines.count();
        result = BuildThreadListRows(listBoard, options, lists);
        // The build only joins subject lines, appends shown lines and drops
        // Board.ini lines: equal counts and lines mean it changed nothing.
        // A build that tidied Board.ini keeps nothing: the next one reads the
        // file as written and records it.
        if (SubjectLines.count() == subjectBefore && ShownLines.count() == shownBefore
            && boardIni.lines() == boardIniBefore) {
            if (filter.empty())
                recordWhenDrawn = true;
            else
                FilterCache = std::make_shared<ThreadListFilterCache>(listBoard, options, boardIniPath, lists,
                                                                      boardIni.lines(), result.RowNumber, result.Rows);
        }
        if (!filter.empty())
            std::erase_if(result.Rows, [&filter](const ThreadListRow& row) { return !ThreadRowTitleHas(row, filter); });
    }

    // The rows' pictures and order as built, for the record.
    std::vector<int> builtImages;
    std::vector<size_t> builtAt;
    if (recordWhenDrawn) {
        builtImages.reserve(result.Rows.size());
        for (const ThreadListRow& row : result.Rows)
            builtImages.push_back(row.image);
    }

    // An open thread that its last fetch found fallen keeps showing so.
    for (const auto& thread : Threads) {
        if (!thread->Fallen)
            continue;
        for (ThreadListRow& row : result.Rows) {
            constexpr size_t kDatCell = 8;
            const std::string dat = row.cells.size() > kDatCell ? trimText(row.cells[kDatCell]) : std::string();
            if (dat.substr(0, dat.find('.')) == thread->Key)
                row.image = FallenStateIcon(row.image);
        }
    }

    const int sort = Cfg.Frm_B.Sort;
    if (sort > 0)
        builtAt = SortThreadListRows(result.Rows, sort - 1, true);
    else if (sort < 0)
        builtAt = SortThreadListRows(result.Rows, -sort - 1, false);

    if (BoardListPage* page = ListView) {
        page->beginUpdate();
        if (!filter.empty()) {
            // The title filter runs at each keystroke, on rows that are all
            // at hand: they go in at once and the list is drawn once.
            page->replaceRows(std::move(result.Rows));
        } else {
            if (page->rowCount() > 0)
                page->clear();
            page->reserveRows(static_cast<int>(result.Rows.size()));
            // A long list shows progress: it is drawn three times on the
            // way, at its first row and at each third.
            const size_t third = result.Rows.size() > 3 ? result.Rows.size() / 3 : 0;
            for (size_t i = 0; i < result.Rows.size(); ++i) {
                if (third && i % third == 0 && i / third < 3) {
                    page->endUpdate();
                    page->repaint();
                    page->beginUpdate();
                }
                page->addRow(std::move(result.Rows[i]));
            }
        }
        page->endUpdate();
        page->repaint();
    }

    if (recordWhenDrawn) {
        // Nothing the rows come from has changed since the build: the rows
        // shown (or those kept here without a page) go back to the build's
        // order and pictures.
        BoardListPage* page = ListView;
        const size_t n = result.Rows.size();
        if (!page || page->rowCount() == static_cast<int>(n)) {
            std::vector<ThreadListRow> built(n);
            for (size_t i = 0; i < n; ++i) {
                ThreadListRow& row = built[builtAt.empty() ? i : builtAt[i]];
                row = page ? page->row(static_cast<int>(i)) : std::move(result.Rows[i]);
            }
            for (size_t i = 0; i < n; ++i)
                built[i].image = builtImages[i];
            FilterCache = std::make_shared<ThreadListFilterCache>(listBoard, options, boardIniPath, lists,
                                                                  boardIni.lines(), result.RowNumber, std::move(built));
        }
    }

    ShownThreadCount = result.RowNumber;
    ShowThreadCount();

    // Board.ini has lost the entries of threads gone from the list; it is
    // written when that changed it, and made when it was missing.
    if (!options.NoZavel && folderOk && (!boardIniExisted || boardIni.lines() != boardIniBefore))
        boardIni.saveToFile(boardIniPath);

    if (BoardListPage* page = ListView) {
        ModelUiHost* host = modelUiHost();
        // A list that comes while the reader is in the thread viewer (a list
        // renewed meanwhile) leaves the keyboard there, and the address box
        // on the thread with it. A list the reader did not open to read now
        // (the tabs of the last run, which come after the start has put the
        // keys) takes none.
        if (takeKeys && host && host->threadListPaneShowing() && page->isActive() && !host->threadViewHasFocus())
            page->setFocus();
        page->setCaption(Name);
    }
}

void TCh2Board::ShowThreadCount() const
{
    if (ShownThreadCount >= 0)
        SetStatusText(textThreadCount() + std::to_string(ShownThreadCount), StatusPaneSub1, 0, true);
}

int ThreadStateIcon(TCh2Board* board, const std::string& dat, int subjectCount, int logCount)
{
    if (!board)
        return ThreadStateIconFrom(false, subjectCount, logCount, false, false);
    return ThreadStateIconOf(board->WorkLines, board->ShownLines, Ch2Obj ? &Ch2Obj->BookMarkLines : nullptr,
                             Ch2Obj ? &Ch2Obj->StoreLines : nullptr, board->Url, dat, subjectCount, logCount);
}
