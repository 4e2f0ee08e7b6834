// The main window's hiding-manager commands: each opens the manager in its
// mode on the active thread or thread-list board and, after OK, shows what
// it changed at once.
#include <QFileInfo>

#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/window/TFrmMain.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "view/thread/TFrmC.h"
#include "view/hiding/ZavelCfg.h"

namespace {

// The fixed lists are known by their names alone, compared as Shift-JIS bytes. The board must not
// be null: both callers test that first.
bool isFixedList(const TCh2Board* board)
{
    for (const char* fixed : {"お気に入り", "スレッド倉庫", "既得スレッド"})
        if (board->Name == utf8ToSjis(fixed)) return true;
    return false;
}

}  // namespace

void MainCommands::ActThreadReZavelExecute() {
    TCh2Thread* t = activeThread();
    if (!t) return;
    const std::string idx = t->IndexFilePath();
    // An empty path or one that names no plain file, a folder included, ends the command here, so
    // the dialog opens only on a thread that has an index file.
    if (idx.empty() || !QFileInfo(sjisToQString(idx)).isFile()) {
        uiMessageBox("Zavel2 Message", utf8ToSjis("あぼ～んされたレスはありません。"), mbOk);
        return;
    }
    TDlgZavel dlg(&w_, t, ZavelModeReZavel);
    if (ExecZavelDialog(dlg) == QDialog::Accepted) t->ReShow(0);
}

void MainCommands::ActThreadZavelAutoExecute() {
    // Unlike the two commands that return without a thread, this one hands the dialog whatever
    // activeThread() gives, null included. Its result goes to the thread pane's open threads, not
    // just to the active one.
    TDlgZavel dlg(&w_, activeThread(), ZavelModeAuto);
    if (ExecZavelDialog(dlg) == QDialog::Accepted && w_.PaneC) w_.PaneC->ReShowOpenThreads();
}

void MainCommands::ActThreadZavelQueryExecute() {
    TCh2Thread* t = activeThread();
    if (!t) return;
    TDlgZavel dlg(&w_, t, ZavelModeQuery);
    if (ExecZavelDialog(dlg) == QDialog::Accepted) t->ReShow(0);
}

void MainCommands::ActThreadZavelConfigExecute() {
    TDlgZavel dlg(&w_, activeThread(), ZavelModeSettings);
    if (ExecZavelDialog(dlg) == QDialog::Accepted && w_.PaneC) w_.PaneC->ReShowOpenThreads();
}

void MainCommands::ActThreadListReZavelExecute() {
    TCh2Board* board = w_.PaneB ? w_.PaneB->GetActiveBoard() : nullptr;
    if (!board || isFixedList(board)) return;
    TDlgZavel dlg(&w_, board, ZavelModeThreadReZavel);
    if (ExecZavelDialog(dlg) == QDialog::Accepted) board->ShowSubject(0);
}

void MainCommands::ActThreadListZavelAutoExecute() {
    TCh2Board* board = w_.PaneB ? w_.PaneB->GetActiveBoard() : nullptr;
    // A fixed list counts as no board. The dialog still opens, with null, and after OK the redraw
    // is skipped because there is no board to show again.
    if (board && isFixedList(board)) board = nullptr;
    TDlgZavel dlg(&w_, board, ZavelModeTitleAuto);
    if (ExecZavelDialog(dlg) == QDialog::Accepted && board) board->ShowSubject(0);
}
