// The search dialog (ActCtrlFind), the log utility (ActFileLogUtil) with
// the tidy of old logs at exit, and the favourites organiser
// (ActCtrlRoundStore).
#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "dialogs/arrange/TDlgArrange.h"
#include "dialogs/logutil/TDlgLogUtil.h"
#include "dialogs/search/FindHost.h"
#include "dialogs/search/TDlgFind.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/panes/SearchResultList.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/ThreadListPage.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "mainwin/window/TFrmMain.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"

namespace {

// The main window as the search dialog sees it.
class MainFindHost : public QObject, public FindHost {
public:
    MainFindHost(TFrmMain& w, QObject* parent, std::function<void(bool)> markFindTab)
        : QObject(parent), w_(w), markFindTab_(std::move(markFindTab))
    {
        // ActCtrlFindExecute finds the host again by this name. The class declares no Q_OBJECT of
        // its own, so its type alone does not tell it from another QObject child; under a changed
        // name a new host would be made at each command.
        setObjectName(QStringLiteral("MainFindHost"));
    }

    ThreadListPage* page() const { return w_.PaneB ? w_.PaneB->activePage() : nullptr; }

    // A page of the Board kind that has no board yet counts as no board, so the caller gets true
    // only when there is both a page and a board behind it.
    bool threadListIsBoard() const override
    {
        ThreadListPage* p = page();
        return p && p->listKind() == ThreadListPageKind::Board && p->board();
    }
    int threadListRowCount() const override { return page() ? page()->rowCount() : 0; }
    std::string threadListTitle(int row) const override
    {
        ThreadListPage* p = page();
        if (!p || row < 0 || row >= p->rowCount())
            return {};
        const ThreadListRow r = p->row(row);
        // The title is cell 2. A row with fewer than three cells gives an empty title, as does a
        // row number out of range.
        return r.cells.size() > 2 ? r.cells[2] : std::string();
    }
    void threadListKeepRows(const std::vector<bool>& keep) override
    {
        ThreadListPage* p = page();
        if (!p)
            return;
        // The rows are matched to the flags by their place before any goes.
        int i = 0;
        // The counter goes up once for each row the model offers, so it holds the row's old place
        // even while others are removed. A row past the end of the flags stays: with flags {true,
        // false} and three rows, only row 1 goes.
        p->model()->removeRowsWhere([&](const ThreadListRow&) {
            const size_t at = static_cast<size_t>(i++);
            return at < keep.size() && !keep[at];
        });
    }
    void threadListSelectRow(int row) override
    {
        if (ThreadListPage* p = page(); p && row >= 0 && row < p->rowCount())
            p->selectRow(row);
    }

    // The index counts nodes in the iterator's order, each parent before its children, with
    // collapsed branches included. boardTreeNodeCount makes the same walk, so 0 to count - 1 all
    // find a node as long as the tree is not changed in between.
    QTreeWidgetItem* node(int index) const
    {
        if (!w_.PaneA || index < 0)
            return nullptr;
        int i = 0;
        for (QTreeWidgetItemIterator it(w_.PaneA->TreBoard); *it; ++it, ++i)
            if (i == index)
                return *it;
        return nullptr;
    }
    int boardTreeNodeCount() const override
    {
        if (!w_.PaneA)
            return 0;
        int n = 0;
        for (QTreeWidgetItemIterator it(w_.PaneA->TreBoard); *it; ++it)
            ++n;
        return n;
    }
    std::string boardTreeNodeText(int index) const override
    {
        QTreeWidgetItem* n = node(index);
        return n ? qstringToSjis(n->text(0)) : std::string();
    }
    void boardTreeSelectNode(int index) override
    {
        if (QTreeWidgetItem* n = node(index)) {
            w_.PaneA->TreBoard->setCurrentItem(n);
            w_.PaneA->TreBoard->scrollToItem(n);
        }
    }

    void beginSearchResults() override
    {
        if (!w_.PaneB)
            return;
        // Read before the list is begun, so the tab's action is checked only when the list was not
        // already on show.
        const bool wasShown = Cfg.Frm_B.ShowFindList;
        beginSearchResultList(*w_.PaneB);
        if (!wasShown && markFindTab_)
            markFindTab_(true);
        // endSearchResults takes this step back with -1.
        if (ModelUiHost* ui = modelUiHost())
            ui->busyAnimationStep(1);
    }
    void addSearchResults(const std::vector<FoundPost>& rows) override
    {
        if (w_.PaneB)
            addSearchResultRows(*w_.PaneB, rows);
    }
    void endSearchResults() override
    {
        if (ModelUiHost* ui = modelUiHost())
            ui->busyAnimationStep(-1);
    }

private:
    TFrmMain& w_;
    std::function<void(bool)> markFindTab_;
};

}  // namespace

void MainCommands::ActCtrlFindExecute()
{
    auto* host = findChild<MainFindHost*>(QStringLiteral("MainFindHost"), Qt::FindDirectChildrenOnly);
    if (!host) {
        host = new MainFindHost(w_, this, [this](bool on) {
            if (QAction* a = act("ActShowTabFindList"))
                a->setChecked(on);
        });
    }
    // One search dialog at a time: the result list and Find.txt belong to
    // one search. A second command brings the open one to the front (also
    // one closed while its search is stopping).
    if (DlgFind && !DlgFind->closedForGood()) {
        DlgFind->bringBack();
        return;
    }
    auto* dlg = new TDlgFind(&w_, host);
    DlgFind = dlg;
    dlg->show();
    dlg->FormShow();
    dlg->raise();
    dlg->activateWindow();
}

// Draws both trees and their tabs anew from the lines in memory. Both panes must exist, as they
// are used here without a test.
void MainCommands::rebuildBookmarkViews()
{
    if (!Ch2Obj)
        return;
    // The lines to show come first and the other list's lines second, so the two calls swap them;
    // tab and tree must match the first argument.
    Ch2Obj->ShowBookmarks(Ch2Obj->BookMarkLines, Ch2Obj->StoreLines, true, w_.PaneB->TabBookmark,
                          w_.PaneA->bookmarkTreeUi());
    Ch2Obj->ShowBookmarks(Ch2Obj->StoreLines, Ch2Obj->BookMarkLines, true, w_.PaneB->TabStore,
                          w_.PaneA->storeTreeUi());
}

void MainCommands::ActFileLogUtilExecute()
{
    // The logs are not in use while they are looked at.
    ActThreadPageCloseAllExecute();
    ActThreadListPageCloseAllExecute();
    // Events queued by the closing of the tabs are handled now, before the dialog is built.
    QCoreApplication::processEvents();
    TDlgLogUtil dlg(&w_, 0);
    dlg.exec();
    rebuildBookmarkViews();
}

void MainCommands::tidyLogsAtExit()
{
    // The dialog is built even when it will not be shown, because its DeleteList decides whether
    // to ask.
    TDlgLogUtil dlg(&w_, 1);
    // The window opens only when the user wants to be asked and there is something to ask about.
    // With LogDeleteCheck on and three logs listed it opens; with it off, or with an empty list,
    // DeleteCandidates runs without a window.
    if (Cfg.Frm_C.LogDeleteCheck && !dlg.DeleteList().empty())
        dlg.exec();
    else
        dlg.DeleteCandidates();
}

void MainCommands::ActCtrlRoundStoreExecute()
{
    if (!Ch2Obj)
        return;
    TDlgArrange dlg(&w_);
    dlg.exec();
    rebuildBookmarkViews();
}

void MainCommands::bindFindHandlers()
{
    requireBound(reg_.setHandler("ActCtrlFind", [this] { ActCtrlFindExecute(); }), "ActCtrlFind");
    requireBound(reg_.setSubHandler("ActFileLogUtil", [this] { ActFileLogUtilExecute(); }), "ActFileLogUtil");
    requireBound(reg_.setHandler("ActCtrlRoundStore", [this] { ActCtrlRoundStoreExecute(); }), "ActCtrlRoundStore");
    // The pane has to exist by the time of binding, or its result list is left unwired.
    if (w_.PaneB)
        wireSearchResultList(*w_.PaneB);
    // The main window keeps this function and it captures this object, so it may be called only
    // while the object lives.
    w_.TidyLogs = [this] { tidyLogsAtExit(); };
}
