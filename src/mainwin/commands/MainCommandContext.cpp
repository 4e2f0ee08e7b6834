/*
 * Fills one CommandContext by reading the model and the panes and changing none of them.
 * MakeCommandContext takes the sources in turn and passes each pane it was given to that pane's
 * reader; the readers write into the same context. A field whose source is null, or whose
 * condition does not hold, keeps the default that CommandContext gives it. The viewer's reader
 * also takes the model, because the favourites state of the active thread is looked up there.
 */
#include "mainwin/commands/MainCommandContext.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <mutex>

#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "shared/settings/Settings.h"
#include "view/thread/TFrmC.h"

namespace {

// The two folder pictures of the favourites and store trees.
constexpr int kFolderImageA = 2;
constexpr int kFolderImageB = 4;

// A dock decides alone when there is one; the pane pointer is then not looked at. With neither the
// answer is false.
bool showing(const QDockWidget* dock, const QWidget* pane) {
    if (dock) return dock->isVisible();
    return pane && pane->isVisible();
}

// Depth of the tree's current node: 0 for a top-level node; -1 for none.
int currentLevel(const QTreeWidget* tree) {
    // A missing tree and a tree without a current node both end as -1, so a caller need not tell
    // them apart.
    const QTreeWidgetItem* node = tree ? tree->currentItem() : nullptr;
    if (!node) return -1;
    int level = 0;
    // Counts the parents up to the top: a node inside a child of a top-level node gives 2.
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent()) ++level;
    return level;
}

bool currentIsFolder(const QTreeWidget* tree) {
    const QTreeWidgetItem* node = tree ? tree->currentItem() : nullptr;
    if (!node) return false;
    // Folders are told from other nodes by their picture alone, so the two constants must match
    // the pictures the trees give their folders.
    const int image = TreeWidgetUi::image(node);
    return image == kFolderImageA || image == kFolderImageB;
}

void readBoardTree(const BoardTreePane& a, CommandContext& ctx) {
    // The page test below keeps a null current page from matching a tab pointer that is null too.
    // With no page, or one that is none of the three tabs, the pane reads as FetchedThreads.
    const QWidget* page = a.Pgc ? a.Pgc->currentWidget() : nullptr;
    if (page && page == a.TabBoard)
        ctx.boardPaneTab = BoardPaneTab::BoardList;
    else if (page && page == a.TabBookmark)
        ctx.boardPaneTab = BoardPaneTab::Favourites;
    else if (page && page == a.TabStore)
        ctx.boardPaneTab = BoardPaneTab::Store;
    else
        ctx.boardPaneTab = BoardPaneTab::FetchedThreads;
    // Both tree levels are read whichever tab is in front; the folder flag is set only for the
    // favourites and store tabs.
    ctx.boardTreeLevel = currentLevel(a.TreBoard);
    if (ctx.boardPaneTab == BoardPaneTab::Favourites)
        ctx.favStoreFolderSelected = currentIsFolder(a.TreBookmark);
    else if (ctx.boardPaneTab == BoardPaneTab::Store)
        ctx.favStoreFolderSelected = currentIsFolder(a.TreStore);
    ctx.fetchedTreeLevel = currentLevel(a.TreGetThre);
}

void readThreadLists(const TFrmB& b, CommandContext& ctx) {
    const ThreadListPage* page = b.activePage();
    if (!page) {
        ctx.threadListTab = ThreadListTab::Plain;
        return;
    }
    // There is no default case: a kind not listed here would leave threadListTab as it was.
    switch (page->listKind()) {
    case ThreadListPageKind::Bookmark:
    case ThreadListPageKind::Store:
        ctx.threadListTab = ThreadListTab::FavouritesOrStore;
        break;
    case ThreadListPageKind::GetThre:
        ctx.threadListTab = ThreadListTab::FetchedThreads;
        break;
    case ThreadListPageKind::Stock:
        ctx.threadListTab = ThreadListTab::Drafts;
        break;
    case ThreadListPageKind::Find:
        ctx.threadListTab = ThreadListTab::Search;
        break;
    case ThreadListPageKind::Rss:
        ctx.threadListTab = ThreadListTab::Rss;
        break;
    case ThreadListPageKind::Board:
        // A page whose board has gone shows no board any more.
        ctx.threadListTab = page->board() ? ThreadListTab::Board : ThreadListTab::Plain;
        break;
    case ThreadListPageKind::Plain:
    case ThreadListPageKind::Scrapbook:
        ctx.threadListTab = ThreadListTab::Plain;
        break;
    }
    // Row 0 is the first row, so it counts as selected; a negative index means no row.
    ctx.threadListRowSelected = page->selectedRow() >= 0;
}

void readViewer(const TFrmC& c, const TCh2Object* model, CommandContext& ctx) {
    ctx.threadPageCount = c.pageCount();
    ctx.memoPanelShowing = c.memoPanelShowing();
    ctx.thumbnailListShowing = c.thumbnailListShowing();
    const TCh2Thread* thread = c.GetActiveThread();
    ctx.activePageIsThread = thread != nullptr;
    // Without a page the disk is not asked and the memo flag keeps its default.
    if (ctx.threadPageCount > 0) {
        // A web tab shares the one memo of the log folder.
        const std::string memo = thread ? thread->MemoFilePath() : Cfg.LogPath + "Information.mem";
        ctx.memoFilePresent = !memo.empty() && QFileInfo(QString::fromStdString(memo)).isFile();
    }
    // The fields below describe a thread; on a web tab they keep their defaults.
    if (!thread) return;
    // Keeps the two lowest bits of the state: 5 would give 1. Without a model the result is 0.
    ctx.activeThreadListed = model ? model->BookmarkState(thread->DatUrl) & 3 : 0;
    {
        // A display worker may be adding lines on its own thread.
        std::lock_guard<std::recursive_mutex> hold(thread->ListLock);
        ctx.activeThreadPostCount = thread->DatLines.count();
    }
    ctx.activeThreadAutoRenew = thread->RenewTimer && thread->RenewTimer->isActive();
}

}  // namespace

CommandContext MakeCommandContext(const CommandSources& s) {
    CommandContext ctx;
    if (s.model) {
        ctx.netKind = s.model->CurrentNet ? s.model->CurrentNet->Kind : 0;
        ctx.favouriteCount = s.model->BookMarkLines.count();
    }

    ctx.boardPaneShowing = showing(s.FrmA, s.boardTree);
    if (s.boardTree) readBoardTree(*s.boardTree, ctx);

    ctx.threadListPaneShowing = showing(s.FrmB, s.threadLists);
    if (s.threadLists) readThreadLists(*s.threadLists, ctx);

    ctx.threadPaneShowing = showing(s.FrmC, s.viewer);
    if (s.viewer) readViewer(*s.viewer, s.model, ctx);

    ctx.keywordWindowOpen = s.keywordWindowOpen;
    // This dock has no pane to fall back on, so without it both flags are false.
    ctx.boardBookmarkPaneShowing = s.FrmD && s.FrmD->isVisible();
    ctx.boardBookmarkPaneFloating = s.FrmD && s.FrmD->isFloating();

    // The clock check's SNTP client is built in.
    ctx.ntpLibraryPresent = true;
    return ctx;
}
