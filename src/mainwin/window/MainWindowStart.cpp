// The main window's start-up work, once it is on the screen: the notices
// of the last run, the addresses and patrol of the command line, the
// update check, the question for a missing board list, the tabs of the last
// run, and the pane the keys go to.
#include <QDockWidget>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TFrmD.h"
#include "mainwin/panes/TabHistory.h"
#include "mainwin/panes/ThreadListPage.h"
#include "mainwin/plugins/PluginMenu.h"
#include "mainwin/window/DockLayout.h"
#include "mainwin/window/MainWindowShared.h"
#include "mainwin/window/StartNotices.h"
#include "mainwin/window/TDownLoad.h"
#include "mainwin/window/TFrmMain.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "shared/desktop/MessageBox.h"
#include "shared/desktop/StatusText.h"
#include "shared/files/Skin.h"
#include "shared/settings/Settings.h"

using namespace mainwinshared;

// --- start-up work ---

void TFrmMain::WMStartDownload() {
    Cfg.StartupDone = true;
    TDownLoad::Start(this, [this] { RunStartup(); });
}

void TFrmMain::RunStartup() {
    struct Finished {
        TFrmMain* w;
        ~Finished() {
            if (w->PaneC) w->PaneC->setStartOpening(false);
            w->placeStartKeys();
            // A notice of the start still up has them first.
            w->startNotices_->startWorkDone();
            // A saved skin that was not found, and the plug-ins refused, are
            // told once the start-up's own status texts are over.
            std::string notice = skinFallbackNotice();
            if (w->Plugins && !w->Plugins->RefusalText.empty())
                notice += (notice.empty() ? "" : "  ") + w->Plugins->RefusalText;
            if (!notice.empty()) SetStatusText(notice, StatusPaneMain, 0, false);
            w->startupWorkDone_ = true;
            // Hand-overs that came while the work ran, in the order they came;
            // their threads come in front of the tabs the work opened.
            std::vector<handover::Payload> waiting = std::move(w->laterHandOvers_);
            w->laterHandOvers_.clear();
            for (const handover::Payload& payload : waiting) w->WMCopyData(payload);
            emit w->startupFinished();
        }
    } finished{this};
    // The pages the start opens take no keys: it places them at its end.
    if (PaneC) PaneC->setStartOpening(true);
    // The window is on screen with its first size: from now on the panes
    // keep the shares the user gives them.
    if (dockShares_) dockShares_->startTracking();
    if (!EnvReady || ShuttingDown || !model_) return;
    if (!droppedKeysNotice_.empty()) {
        const std::string notice = std::move(droppedKeysNotice_);
        droppedKeysNotice_.clear();
        uiMessageBox(kCaption, notice, mbOk);
        if (ShuttingDown) return;
    }
    tellWhatTheLastRunKept();
    if (PaneD) {
        PaneD->LoadBoardBookmarks();
        PaneD->SyncPanel();
    }
    const handover::Request args = handover::parseCommandLine(StartupArguments);
    startGivenAddresses_ = !args.urls.empty();
    if (args.logSaveOff) Cfg.Main.LogSave = false;
    // The addresses and the patrol of the command line; false once the
    // program is ending.
    const auto applyCommandLine = [this, &args] {
        for (const std::string& url : args.urls) {
            if (ShuttingDown) return false;
            model_->OpenUrl(url, 1, Cfg.Main.OnLine.get(), false, false);
        }
        if (args.patrol && !ShuttingDown) startPatrol();
        return !ShuttingDown;
    };
    // Without the main board list the reader is asked first whether to
    // fetch it: its refresh closes every tab, and only the list knows the
    // boards of the addresses given. They open once the question is
    // answered, in front.
    const bool boardListMissing = mainBoardListMissing(*model_);
    if (!boardListMissing && !applyCommandLine()) return;

    // An update waiting in a data folder is never moved or started from
    // here: the check only tells the user that a new version exists.
    if (Cfg.Main.AutoUpdate) {
        ShowStatusWork(utf8ToSjis("新バージョンをチェック中"), true);
        AutoUpdateTag = -1;
        if (!runAction("ActHelpAutoUpdate")) AutoUpdateTag = 0;
    } else {
        AutoUpdateTag = 0;
    }
    EndStatusWork();
    if (ShuttingDown || AutoUpdateTag == 1) return;

    if (boardListMissing) {
        const int answer = uiMessageBox(kCaption, utf8ToSjis("板一覧情報がありません。板一覧を更新します。"),
                                        mbOkCancel | kIconInformation);
        if (answer == idOk && !ShuttingDown) refreshBoardList();
        Cfg.StartupDone = true;
        // Whatever the answer, the addresses given open now, and the tabs
        // of the last run come back.
        if (ShuttingDown || !model_ || !applyCommandLine()) return;
    }
    restoreTabs(boardListMissing);
}

QDockWidget* TFrmMain::paneDock(int pane) const {
    QDockWidget* const docks[] = {FrmA, FrmB, FrmC, FrmD};
    return pane >= 0 && pane < 4 ? docks[pane] : nullptr;
}

bool TFrmMain::paneTakesStartKeys(int pane) const {
    const QDockWidget* dock = paneDock(pane);
    if (!dock || dock->isHidden() || dock->isFloating()) return false;
    // A pane with nothing to read by keys takes none: no list yet (none
    // restored, or one still on its way), no favourite board, an empty page
    // or a web page of the start. The keys go to the board tree, and a list
    // that comes later does not take them from there.
    switch (pane) {
    case 1: {
        const ThreadListPage* page = PaneB ? PaneB->activePage() : nullptr;
        return page && page->rowCount() > 0;
    }
    case 2: return PaneC && PaneC->GetActiveThread() && PaneC->GetActiveBrowser();
    case 3: return PaneD && PaneD->LsvBoardBM && PaneD->LsvBoardBM->topLevelItemCount() > 0;
    default: return true;
    }
}

void TFrmMain::placeStartKeys() {
    if (!EnvReady || ShuttingDown || !model_) return;
    // A thread of the command line in front keeps the keys it took, or
    // takes them once it shows.
    if (startGivenAddresses_ && PaneC && PaneC->GetActiveThread()) {
        keyPane_ = 2;
        if (PaneC->isAncestorOf(focusWidget())) return;
        runAction("ActShowActiveC");
        return;
    }
    int pane = Cfg.Main.KeyPane;
    if (!paneTakesStartKeys(pane)) pane = 0;
    if (!paneTakesStartKeys(pane)) {
        // Nowhere to put them (the board tree hidden or floating too): the
        // keys stay where the window system puts them, and the pane that
        // takes them in the run is still the one the exit remembers.
        keyPane_ = Cfg.Main.KeyPane >= 0 && Cfg.Main.KeyPane < 4 ? Cfg.Main.KeyPane : 0;
        return;
    }
    static const char* const commands[] = {"ActShowActiveA", "ActShowActiveB", "ActShowActiveC", "ActShowActiveD"};
    // Given while a box or the report of the start stands over the window,
    // they are the window's once it is active again.
    runAction(commands[pane]);
    keyPane_ = pane;
}

void TFrmMain::notePaneWithKeys(QWidget* now) {
    if (!now || keyPane_ < 0 || closedOnce) return;
    for (int i = 0; i < 4; ++i) {
        if (const QDockWidget* dock = paneDock(i); dock && dock->isAncestorOf(now)) {
            keyPane_ = i;
            return;
        }
    }
}

void TFrmMain::restoreTabs(bool afterBoardListQuestion) {
    if (Cfg.Main.StartTabRestore) {
        const bool whole = restoreTabHistory(Cfg.ConfPath, [this](const std::string& url) {
            if (!ShuttingDown && Ch2Obj) Ch2Obj->OpenUrl(url, 1, Cfg.Main.OnLine.get(), false, true);
        });
        if (ShuttingDown) return;
        if (!whole) return;
        unrestoredBoards_.clear();
        unrestoredThreads_.clear();
        // The first restored tab is the one in front; no blank page before it.
        if (PaneC->pageCount() > 0) {
            if (ThreadBrowserTab* first = PaneC->page(0)) first->activate();
            PaneC->PgcChange();
            return;
        }
    }
    if (ShuttingDown) return;
    // After the board-list question the start adds no page of its own in
    // front of a tab already open (a thread the command line gave): that
    // tab stays in front, with the keys.
    if (afterBoardListQuestion && PaneC->pageCount() > 0) return;
    openFirstPage();
}

void TFrmMain::openFirstPage() {
    // Pane C stays as the user left it: a hidden pane gets its page too.
    ThreadBrowserTab* tab = PaneC->AddThreadTab(0);
    if (!tab) return;
    const std::string info = PaneC->infoPageUrl();
    const bool showInfo = Cfg.Main.OnLine.get() && Cfg.Main.Infomation && !info.empty();
    PaneC->NavigateInTab(showInfo ? info : std::string("about:blank"), tab->browser());
}

void TFrmMain::refreshBoardList() {
    // The main network's list is what is missing, whichever network shows.
    // The user has just said yes: no dialog asks again. Its report is a
    // notice of the start: read and closed by keys before the window has
    // them, a thread the command line gave in front included.
    CommandHandlers->refreshMainBoardListAtStart();
}
