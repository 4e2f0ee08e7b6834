// Closing the main window: a post being written is not thrown away without
// asking; then every piece of state that outlives the run is written (the
// bars, the tab history, the settings, the layout, the histories), the logs
// are tidied, the workers are stopped and the model freed. At the end the
// temporary folder is emptied and the posting log secured.
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "mainwin/app/TempFolder.h"
#include "mainwin/bars/ToolBars.h"
#include "mainwin/commands/MessageFilter.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TabHistory.h"
#include "mainwin/panes/ThreadListPage.h"
#include "mainwin/plugins/PluginMenu.h"
#include "mainwin/window/DockLayout.h"
#include "mainwin/window/MainUiHost.h"
#include "mainwin/window/MainWindowShared.h"
#include "mainwin/window/StartNotices.h"
#include "mainwin/window/TFrmMain.h"
#include "model/fetch/LoginService.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "posting/TDlgEditor.h"
#include "rss/TThRss.h"
#include "shared/desktop/MessageBox.h"
#include "shared/desktop/StatusText.h"
#include "shared/files/KeptTempFiles.h"
#include "shared/files/Scrambler.h"
#include "shared/settings/Settings.h"
#include "view/find/FindBar.h"
#include "view/thread/TDlgKeyword.h"

using namespace mainwinshared;

// --- shut-down ---

void TFrmMain::closeEvent(QCloseEvent* e) {
    // A transfer the window waits for runs on the model's behalf: the window
    // closes once it is over, never under it.
    if (!closedOnce && keepingWindowLive()) {
        e->ignore();
        QTimer::singleShot(kLiveWaitRetryMs, this, &QWidget::close);
        return;
    }
    if (!closedOnce && EnvReady && model_ && !EndingBySignal) {
        // A post being written is not thrown away without asking.
        bool composing = false;
        for (TCh2Board* b : model_->AllBoards())
            for (const auto& t : b->Threads)
                if (t->Editor && t->Editor->isShowing()) composing = true;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<TDlgEditor*>(top); editor && editor->isShowing()) composing = true;
        // A run that ends meanwhile (a signal, the session) closes the box
        // with its answer of no change; the close then goes on its way.
        if (composing &&
            uiMessageBox(kCaption, utf8ToSjis("書き込みウィンドが開いています。\n終了しても良いですか？"),
                         mbOkCancel | kIconInformation) != idOk &&
            !EndingBySignal) {
            e->ignore();
            return;
        }
    }
    if (!closedOnce) {
        closedOnce = true;
        // An outside editor still at work outlives the window: the next
        // start tells where its file is.
        if (!EndingBySignal) keepComposeWindowsForNextStart(false);
        // The compose windows close first, while their threads still live,
        // so that what they hold reaches Lastedit.txt and the histories.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<TDlgEditor*>(top); editor && editor->isShowing()) {
                // At the reader's exit the reader let the texts go (Lastedit.txt
                // has the last); a copy kept for a logout that did not come goes.
                if (EndingBySignal) editor->closeAtEndOfRun();
                else editor->close();
            }
        FormClose();
    }
    QMainWindow::closeEvent(e);
    if (e->isAccepted()) emit windowClosed();
}

void TFrmMain::writeTabHistory(std::vector<std::string>& failed) {
    std::vector<std::string> boards;
    for (int i = 0; i < PaneB->Pgc->count(); ++i) {
        const BoardListPage* page = PaneB->Pgc->boardPage(i);
        if (page && page->pageKind() > 0)
            if (const TCh2Board* b = page->board()) boards.push_back(b->Url);
    }
    std::vector<ThreadTabEntry> tabs;
    {
        for (int i = 0; i < PaneC->pageCount(); ++i) {
            ThreadTab* tab = PaneC->page(i);
            if (!tab) continue;
            ThreadTabEntry entry;
            if (const TCh2Thread* t = tab->thread()) {
                entry.isThread = true;
                entry.threadUrl = t->GetUrl(0, false);
            } else {
                entry.location = tab->locationUrl();
            }
            tabs.push_back(entry);
        }
    }
    const std::string boardFile = Cfg.ConfPath + kBoardHistoryFile;
    const std::string threadFile = Cfg.ConfPath + kThreadHistoryFile;
    if (!saveHistoryLines(boardFile, keepUnrestoredLines(unrestoredBoards_, boards))) failed.push_back(boardFile);
    const std::string info = PaneC->infoPageUrl();
    const std::vector<std::string> threads = threadHistoryLines(tabs, Cfg.Main.StartTabRestoreBsc, info);
    if (!saveHistoryLines(threadFile, keepUnrestoredLines(unrestoredThreads_, threads))) failed.push_back(threadFile);
}

void TFrmMain::stopWorkers() {
    if (!model_) return;
    // Workers hold the boards and threads they work on; keep them listed
    // here until they are done.
    std::vector<std::shared_ptr<TCh2Board>> boards;
    std::vector<std::shared_ptr<TCh2Thread>> threads;
    for (TCh2Board* b : model_->AllBoards()) {
        boards.push_back(b->shared_from_this());
        for (const auto& t : b->Threads) threads.push_back(t);
        b->TerminateWorker();
    }
    // Feed workers stop their fetch at once; each still ends through its end
    // step on this thread, which the loop below runs.
    TThRss::TerminateAll();
    // A worker that has handed back its thread or board still ends on its
    // own thread and is deleted by a step it queues here: waited for too,
    // so that no thread outlives the run.
    auto busy = [&] {
        for (const auto& b : boards)
            if (b->Worker.load()) return true;
        for (const auto& t : threads)
            if (ThreadBusy(*t)) return true;
        return UiHost->busyCount() > 0 || Worker::liveCount() > 0;
    };
    QElapsedTimer waited;
    waited.start();
    while (busy() && waited.elapsed() < kWorkerStopTimeoutMs) {
        runPendingSynchronized();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(5);
    }
    if (busy()) qWarning("workers still running at shut-down; they drop their work once the model is gone");
}

void TFrmMain::FormClose() {
    ShuttingDown = true;
    startNotices_->stop();
    if (AppMessage) qApp->removeEventFilter(AppMessage);
    if (!EnvReady || !shownOnce) return;  // settings never read: nothing to write back
    std::vector<std::string> failed;

    // The bands as they stand, before the panes are touched.
    if (!Bars->SaveColumns(Cfg.ConfPath + kRowFile)) failed.push_back(Cfg.ConfPath + kRowFile);
    if (!Bars->SaveLayout(Cfg.ConfPath + kToolbarConfFile)) failed.push_back(Cfg.ConfPath + kToolbarConfFile);
    if (Cfg.Main.StartTabRestore) writeTabHistory(failed);
    Plugins->unload();
    if (UiHost->selectedNetworkIndex() >= 0) Cfg.Main.StartBBS = UiHost->selectedNetworkIndex();
    MainClosing = true;

    // The widths of the active list when it shows threads of a board.
    if (ThreadListPage* page = PaneB->activePage()) {
        if (page->pageKind() >= 0) {
            const std::string line = page->columnWidthSet();
            if (Cfg.ColWidthList.indexOf(line) < 0) Cfg.ColWidthList.add(line);
        }
    }
    // The keyword window keeps its place in the settings as it closes.
    if (KeywordWindow) KeywordWindow->close();
    // The next start gives the keys where they are now.
    if (keyPane_ >= 0) Cfg.Main.KeyPane = keyPane_;
    if (AutoUpdateTag != 1 && !SaveConfig()) failed.push_back(Cfg.ConfPath + "Config.ini");
    if (Cfg.DolibSession != 0) ReleaseDolibSession();

    // Ending on a signal, the tidy runs only where it asks nothing: the
    // reader chooses what goes at another exit.
    if (AutoUpdateTag != 1 && Cfg.Frm_C.MaxLogSize > 0 && TidyLogs && !(EndingBySignal && Cfg.Frm_C.LogDeleteCheck)) {
        try {
            // Straight to the handler: the tidy runs whatever the command's state.
            CommandHandlers->ActThreadPageCloseAllExecute();
            ShowStatusWork(utf8ToSjis("ログファイルを整理中。"), true);
            TidyLogs();
            EndStatusWork();
        } catch (...) {
            // The tidy never stops the shut-down.
        }
    }

    // The layout is kept with every pane in it; their visibility is in Config.ini.
    for (QDockWidget* d : {FrmA, FrmB, FrmD}) d->setFeatures(kPaneFeatures);
    FrmC->setFeatures(kViewerFeatures);
    for (QDockWidget* d : {FrmC, FrmB, FrmA}) d->setVisible(true);
    if (!saveDockLayout(this, Cfg.ConfPath + kDockFile)) failed.push_back(Cfg.ConfPath + kDockFile);
    if (!UrlHistory.saveToFile(Cfg.ConfPath + kUrlHistoryFile)) failed.push_back(Cfg.ConfPath + kUrlHistoryFile);
    if (!PaneB->saveFindHistory(Cfg.ConfPath + kFindTitleHistoryFile))
        failed.push_back(Cfg.ConfPath + kFindTitleHistoryFile);
    if (PaneC && PaneC->TlbFind && !PaneC->TlbFind->saveHistory(Cfg.ConfPath + kFindHistoryFile))
        failed.push_back(Cfg.ConfPath + kFindHistoryFile);
    if (!saveKeptTempFiles()) failed.push_back(Cfg.ConfPath + kKeptTempFilesList);

    Cfg.Frm_C.LastTabInfo = false;
    CommandHandlers->ActThreadPageCloseAllExecute();
    stopWorkers();
    model_.reset();  // the networks write their own files
    if (modelUiHost() == UiHost) setModelUiHost(nullptr);

    for (QDockWidget* d : {FrmD, FrmC, FrmB, FrmA}) d->close();

    if (!failed.empty()) {
        std::string text = utf8ToSjis("次のファイルを保存できませんでした。");
        for (const std::string& f : failed) text += "\n" + f;
        ShowMessageBox("", text);
    }
}

void TFrmMain::FormDestroy() {
    if (!EnvReady) return;
    // An outside editor still at work, or a file the user was told is kept
    // there (by this run or an earlier one), outlives the exit. Where what
    // earlier runs kept is unknown, nothing goes.
    if (keptTempFilesKnown()) emptyTempFolder(Cfg.TempPath, Cfg.ExePath, keptTempFiles());
    if (shownOnce) FinishPostingLog(Cfg.ConfPath, Cfg.Main.KakikomiPass, Cfg.Main.KakikomiSave);
}
