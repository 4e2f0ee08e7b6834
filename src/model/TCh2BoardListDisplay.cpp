// A board's thread list in its page of the thread-list pane: the rows come
// from ThreadListRows; this file feeds them the board's lists and settings
// and puts them into the page.
#include "model/TCh2Board.h"

#include "model/ModelHelpers.h"
#include "model/TCh2Net.h"
#include "model/TCh2Object.h"
#include "model/TCh2Thread.h"
#include "model/ThreadListRows.h"
#include "platform/Sjis.h"
#include "shared/MessageBox.h"
#include "shared/SafePath.h"
#include "shared/Settings.h"
#include "shared/StatusText.h"
#include "shared/UrlHelpers.h"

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

ThreadListBoard listBoardOf(const TCh2Board& board)
{
    ThreadListBoard b;
    b.Url = board.Url;
    b.Name = board.Name;
    b.Folder = board.Folder;
    b.ScriptType = board.ScriptType;
    b.NetKind = board.Net ? board.Net->Kind : 0;
    return b;
}

}  // namespace

void TCh2Board::ShowSubject(int newTab, const std::string& filter)
{
    if (Freed)
        return;
    // On the first display the current list counts as seen: nothing is new.
    if (ShownLines.empty())
        ShownLines = SubjectLines;
    WorkLines = ShownLines;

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
    lists.WorkLines = &WorkLines;
    lists.ResLines = Net ? &Net->ResLines : nullptr;
    if (Ch2Obj) {
        lists.TitleRules = &Ch2Obj->TitleRuleLines;
        lists.BookMarkLines = &Ch2Obj->BookMarkLines;
        lists.StoreLines = &Ch2Obj->StoreLines;
    }
    lists.BoardIni = &boardIni;
    ThreadListResult result = BuildThreadListRows(listBoardOf(*this), options, lists);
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

    if (!filter.empty())
        std::erase_if(result.Rows, [&filter](const ThreadListRow& row) { return !ThreadRowTitleHas(row, filter); });

    const int sort = Cfg.Frm_B.Sort;
    if (sort > 0)
        SortThreadListRows(result.Rows, sort - 1, true);
    else if (sort < 0)
        SortThreadListRows(result.Rows, -sort - 1, false);

    if (BoardListPage* page = ListView) {
        page->beginUpdate();
        if (page->rowCount() > 0)
            page->clear();
        page->reserveRows(static_cast<int>(result.Rows.size()));
        // A long list shows progress: it is drawn at each third.
        const size_t third = result.Rows.size() > 3 ? result.Rows.size() / 3 : 0;
        for (size_t i = 0; i < result.Rows.size(); ++i) {
            if (third && i % third == 0) {
                page->endUpdate();
                page->repaint();
                page->beginUpdate();
            }
            page->addRow(result.Rows[i]);
        }
        page->endUpdate();
        page->repaint();
    }

    SetStatusText(textThreadCount() + std::to_string(result.RowNumber), 2, 0, true);

    // Board.ini has lost the entries of threads gone from the list; it is
    // written when that changed it, and made when it was missing.
    if (!options.NoZavel && folderOk && (!boardIniExisted || boardIni.lines() != boardIniBefore))
        boardIni.saveToFile(boardIniPath);

    if (BoardListPage* page = ListView) {
        ModelUiHost* host = modelUiHost();
        if (host && host->threadListPaneShowing() && page->isActive())
            page->setFocus();
        page->setCaption(Name);
    }
    WorkLines = ShownLines;
}

int ThreadStateIcon(TCh2Board* board, const std::string& dat, int subjectCount, int logCount)
{
    if (!board)
        return ThreadStateIconFrom(false, subjectCount, logCount, false, false);
    return ThreadStateIconOf(board->WorkLines, board->ShownLines, Ch2Obj ? &Ch2Obj->BookMarkLines : nullptr,
                             Ch2Obj ? &Ch2Obj->StoreLines : nullptr, board->Url, dat, subjectCount, logCount);
}
