// The commands of the control menu (the online, log-saving, login, gesture
// and in-program-browser switches, the favourites patrols, stopping the
// active downloads) and of the tools menu (the sibling skin viewer).
//
// The settings dialog is in MainSettingsHost.cpp; the search dialog and the
// favourites organiser (ActCtrlFind, ActCtrlRoundStore) in
// MainFindCommands.cpp.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/window/TFrmMain.h"
#include "model/fetch/LoginService.h"
#include "model/lists/BookmarkRows.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/fetch/TThBookRound.h"
#include "platform/text/Sjis.h"
#include "rss/TThRssRound.h"
#include "shared/desktop/OutsideLaunch.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "view/popup/ImagePopup.h"
#include "view/thread/TFrmC.h"
#include "view/thread/TThBrows.h"

// --- control ---

void MainCommands::ActCtrlOnlineExecute() { Cfg.Main.OnLine = checked("ActCtrlOnline"); }
void MainCommands::ActCtrlLogsaveExecute() { Cfg.Main.LogSave = checked("ActCtrlLogsave"); }
void MainCommands::ActCtrlMouseGestureModeExecute() { Cfg.Main.MouseGestureMode = checked("ActCtrlMouseGestureMode"); }
void MainCommands::ActCtrlZavelBrowserExecute() { Cfg.Main.ZavelBrowser = checked("ActCtrlZavelBrowser"); }

void MainCommands::ActCtrlLoginExecute() {
    // Not an auto-check command: the mark flips here.
    QAction* a = act("ActCtrlLogin");
    a->setChecked(!a->isChecked());
    const bool on = a->isChecked();
    if (Ch2Obj && Ch2Obj->CurrentNet) Ch2Obj->CurrentNet->Login = on;
    // Switched on, the next download logs in; switched off, the User-Agent
    // that a login returned goes at once.
    if (!on) MakeUserAgent();
    // Nothing is fetched now: only the mark changes, so say what it means.
    SetStatusText(sj(on ? "ログインを有効にしました。次の読み込みでログインします。" : "ログインを解除しました。"),
                  StatusPaneMain, 0, false);
}

void MainCommands::ActCtrlNetworkStopExecute() {
    if (TCh2Board* board = w_.PaneB->GetActiveBoard()) board->TerminateWorker();
    if (TCh2Thread* t = activeThread()) {
        // The worker stays until its end has run on this thread.
        if (TThBrows* worker = t->DisplayWorker.load()) worker->terminate();
    }
    // A patrol the user started has no stop of its own: this is it.
    TThBookRound::TerminateAll();
    // So for the feeds (the one shown and the feed patrol) and a picture a
    // popup saves, which goes on after its popup has closed.
    StopRssWork();
    StopImagePopupSaves();
}

void MainCommands::startFavouritesPatrol() {
    if (!Ch2Obj) return;
    // Its answer does not stop the patrol: boards of other networks are due.
    if (TCh2Net* net = Ch2Obj->FindNetByName(sj("2ちゃんねる"))) net->EnsureLogin();
    // The patrol frees itself when it is done.
    auto patrol = std::make_unique<TThBookRound>(true, 0);
    patrol.release()->start();
}

namespace {

// A patrol with nothing to look at (folders alone hold nothing either)
// changes nothing: the panes stay on what the reader had, and are told why.
void sayNothingToPatrol() { SetStatusText(sj("巡回するお気に入りがありません。"), StatusPaneMain, 0, false); }

}  // namespace

void MainCommands::ActCtrlRoundAllExecute() {
    if (!Ch2Obj || bookmarkRowCount(Ch2Obj->BookMarkLines.lines()) == 0) {
        sayNothingToPatrol();
        return;
    }
    TFrmB* b = w_.PaneB;
    b->activatePageQuietly(b->TabBookmark);
    b->PgcChange();
    QTreeWidget* tree = w_.PaneA->TreBookmark;
    if (tree->topLevelItemCount() > 0) tree->setCurrentItem(tree->topLevelItem(0));
    QCoreApplication::processEvents();
    startFavouritesPatrol();
}

void MainCommands::ActCtrlRoundExecute() {
    // The favourites below the folder selected in the favourites tree.
    if (!Ch2Obj || TThBookRound::FavouritesBelowSelection() == 0) {
        sayNothingToPatrol();
        return;
    }
    w_.PaneB->activatePageQuietly(w_.PaneB->TabBookmark);
    startFavouritesPatrol();
}

// --- tools ---

std::string MainCommands::siblingProgram(const std::string& baseName) {
    // Only the program folder is looked in, under the two names the program
    // can have there; a program found anywhere else would be a guess.
    for (const std::string& name : {baseName, baseName + ".exe"}) {
        const QFileInfo file(QString::fromStdString(Cfg.ExePath + name));
        if (file.isFile() && file.isExecutable()) return file.absoluteFilePath().toStdString();
    }
    return {};
}

void MainCommands::ActGearSkinviewExecute() {
    const std::string viewer = siblingProgram("Pelmor");
    if (viewer.empty()) {
        SetStatusText(sj("スキンビュワー(Pelmor)がプログラムのフォルダにありません。"), StatusPaneMain, 0, false);
        return;
    }
    if (startProgram) {
        if (!startProgram(viewer, {}, "")) SayNotStarted(sj("スキンビュワー"), diskNameToSjis(viewer));
        return;
    }
    StartOutsideProgram(sj("スキンビュワー"), QString::fromStdString(viewer), {});
}
