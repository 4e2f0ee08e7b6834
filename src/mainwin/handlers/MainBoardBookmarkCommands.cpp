// The favourite-board commands: the next board or thread with new posts,
// the patrol of all favourite boards, moving and deleting entries of the
// favourite-boards pane, and its three modes.
#include "mainwin/handlers/MainCommands.h"

#include <QAction>
#include <QApplication>
#include <QTreeWidget>

#include <memory>

#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TFrmD.h"
#include "mainwin/window/TFrmMain.h"
#include "mainwin/panes/ThreadListPage.h"
#include "model/objects/TCh2Object.h"
#include "model/fetch/TThBookRound.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"

namespace {


// Thread-list icons of threads with new posts.
bool hasNewPosts(const ThreadListRow& row) { return row.image >= 7 && row.image <= 10; }

bool multiModeOrSay() {
    if (Cfg.Frm_D.MultiMode) return true;
    ShowMessageBox("", sj("マルチモードをONにして下さい。"));
    return false;
}

}  // namespace

void MainCommands::ActBbmOpenBoardExecute() {
    const Qt::KeyboardModifiers keys = QApplication::keyboardModifiers();
    if ((keys & Qt::ControlModifier) && (keys & Qt::ShiftModifier)) {
        run("ActBbmRound");
        return;
    }
    // Thread patrol: the next thread with new posts of the board in front.
    ThreadListPage* page = w_.PaneB->activePage();
    if (Cfg.Frm_D.Auto && page && page->listKind() == ThreadListPageKind::Board && page->rowCount() > 0) {
        const int start = std::max(0, page->selectedRow());
        int match = -1;
        for (int r = start; r < page->rowCount() && match < 0; ++r)
            if (hasNewPosts(page->row(r))) match = r;
        for (int r = 0; r <= start && r < page->rowCount() && match < 0; ++r)
            if (hasNewPosts(page->row(r))) match = r;
        if (match >= 0) {
            page->selectRow(match);
            run(Cfg.Frm_C.NewTabOpen ? "ActThreadListOpenEX" : "ActThreadListOpen");
            return;
        }
    }
    // Board patrol: the selected favourite board, then the next one.
    TFrmD* d = w_.PaneD;
    QTreeWidgetItem* item = d ? d->selectedItem() : nullptr;
    if (!item) return;
    d->ActOpenBoardExecute();
    const int rows = d->rowCount();
    const int at = d->LsvBoardBM->indexOfTopLevelItem(item);
    if (rows > 0 && at >= 0) d->selectRow((at + 1) % rows);
}

void MainCommands::ActBbmRoundExecute() {
    if (!Ch2Obj || !w_.PaneD) return;
    if (w_.PaneD->rowCount() == 0) {
        SetStatusText(sj("巡回するお気に入り板がありません。"), StatusPaneMain, 0, false);
        return;
    }
    // The patrol takes its own copy of the entries and frees itself.
    auto patrol = std::make_unique<TThBookRound>(true, true);
    patrol.release()->start();
}

void MainCommands::ActBbmUpExecute() {
    if (!multiModeOrSay() || !w_.PaneD || !w_.PaneD->selectedItem()) return;
    w_.PaneD->MoveBoardBookmark(true);
    w_.PaneD->SortBoardBookmarks(true);
}

void MainCommands::ActBbmDownExecute() {
    if (!multiModeOrSay() || !w_.PaneD || !w_.PaneD->selectedItem()) return;
    w_.PaneD->MoveBoardBookmark(false);
    w_.PaneD->SortBoardBookmarks(true);
}

void MainCommands::ActBbmDeleteExecute() {
    if (!multiModeOrSay() || !w_.PaneD) return;
    QTreeWidgetItem* item = w_.PaneD->selectedItem();
    if (!item) return;
    const std::string name = qstringToSjis(item->text(2));
    if (uiMessageBox(kDefaultMessageCaption, name + sj(" をリストから削除します。"), mbOkCancel) != idOk) return;
    // The answer ran a modal loop: the line is found again by its row.
    w_.PaneD->DeleteBoardBookmark(w_.PaneD->lineOf(item));
}

void MainCommands::ActBbmMultiExecute() {
    Cfg.Frm_D.MultiMode = checked("ActBbmMulti");
    if (w_.PaneD) w_.PaneD->LoadBoardBookmarks();
}

void MainCommands::ActBbmAutoExecute() { Cfg.Frm_D.Auto = checked("ActBbmAuto"); }

void MainCommands::ActBbmNoSmallExecute() { Cfg.Frm_D.NoSmall = checked("ActBbmNoSmall"); }
