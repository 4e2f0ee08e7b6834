// The handlers of the commands of the "表示(&S)" category: panes, tool bars,
// optional tabs, modes, the key list and the tool-bar customising.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLayout>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeWidget>

#include <filesystem>

#include "mainwin/bars/BoardButtonBar.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/commands/ShortCutCode.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TFrmD.h"
#include "mainwin/window/TFrmMain.h"
#include "mainwin/panes/ThreadListPage.h"
#include "mainwin/bars/ToolBarCustomize.h"
#include "mainwin/bars/ToolBars.h"
#include "model/objects/ModelHelpers.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "view/browser/BrowserHelpers.h"
#include "view/thread/TFrmC.h"

namespace {

// Every "(&" of a caption becomes "(", for the key list.
std::string withoutAccelerator(std::string_view text) {
    std::string out(text);
    for (size_t at = out.find("(&"); at != std::string::npos; at = out.find("(&", at + 1)) out.erase(at + 1, 1);
    return out;
}

constexpr int kQuestionIcon = 0x20;

}  // namespace

// --- show ---

void MainCommands::togglePane(const char* command, QDockWidget* dock) {
    const bool show = checked(command);
    const std::vector<QDockWidget*> panes{w_.FrmA, w_.FrmB, w_.FrmC, w_.FrmD};
    if (!show && dock->isVisible() && !dock->isFloating()) {
        // The sizes of every pane as the reader left them: the others grow
        // into the room, and must give it back.
        PaneSizes kept;
        for (QDockWidget* pane : panes)
            if (pane && pane->isVisible() && !pane->isFloating()) kept.emplace_back(pane, pane->size());
        hiddenPaneSizes_[dock] = kept;
    }
    dock->setVisible(show);
    if (!show || dock->isFloating()) return;
    const auto found = hiddenPaneSizes_.find(dock);
    if (found == hiddenPaneSizes_.end()) return;
    // The window lays a pane shown again out at its size hint (it has taken
    // the pane back into its layout by now): the sizes the panes had before
    // it was hidden come back instead, at once, so that nothing laid out in
    // between sees the pane at the other size.
    QList<QDockWidget*> docks;
    QList<int> widths, heights;
    for (const auto& [pane, size] : found->second) {
        if (pane->isHidden() || pane->isFloating()) continue;
        docks << pane;
        widths << size.width();
        heights << size.height();
    }
    hiddenPaneSizes_.erase(found);
    if (docks.isEmpty()) return;
    w_.resizeDocks(docks, widths, Qt::Horizontal);
    w_.resizeDocks(docks, heights, Qt::Vertical);
    if (QLayout* layout = w_.layout()) layout->activate();
}

void MainCommands::ActShowApainExecute() { togglePane("ActShowApain", w_.FrmA); }
void MainCommands::ActShowBpainExecute() { togglePane("ActShowBpain", w_.FrmB); }
void MainCommands::ActShowCpainExecute() { togglePane("ActShowCpain", w_.FrmC); }
void MainCommands::ActShowDpainExecute() { togglePane("ActShowDpain", w_.FrmD); }

void MainCommands::ActShowActiveAExecute() {
    if (!w_.FrmA->isVisible()) return;
    if (QTreeWidget* tree = activeTree()) tree->setFocus();
}

// Like its siblings for panes A, C and D: the keyboard goes to the list of
// pane B's active page.
void MainCommands::ActShowActiveBExecute() {
    if (!w_.FrmB->isVisible() || !w_.PaneB) return;
    if (w_.FrmB->isFloating()) w_.FrmB->activateWindow();
    if (ThreadListPage* page = w_.PaneB->activePage())
        page->view()->setFocus();
    else
        w_.PaneB->setFocus();
}

void MainCommands::ActShowActiveCExecute() {
    if (!w_.FrmC->isVisible()) return;
    if (Browser* browser = w_.PaneC->GetActiveBrowser())
        FocusBrowser(browser);
    else
        w_.PaneC->setFocus();
}

void MainCommands::ActShowActiveDExecute() {
    if (!w_.FrmD->isVisible() || !w_.PaneD) return;
    // A floating pane is a window of its own: it must be the active one for
    // the keys to reach its list.
    if (w_.FrmD->isFloating()) w_.FrmD->activateWindow();
    w_.PaneD->LsvBoardBM->setFocus();
}

void MainCommands::ActShowDockFixedExecute() {
    Cfg.Main.DockFixed = checked("ActShowDockFixed");
    w_.applyDockFixed(Cfg.Main.DockFixed);
}

void MainCommands::showBar(const char* command) {
    const std::string_view name = ToolBars::barOfCommand(command);
    QWidget* bar = w_.Bars ? w_.Bars->bar(name) : nullptr;
    if (!bar) {
        // The mark must not claim a bar the window does not have.
        if (QAction* a = act(command)) {
            a->setChecked(false);
            SayNotBuiltYet(CommandRegistry::hintOf(a).section(QLatin1Char(' '), 0, 0).toStdString());
        }
        return;
    }
    const bool hadFocus = bar->isAncestorOf(QApplication::focusWidget());
    bar->setVisible(checked(command));
    // A bar of the thread pane that goes while its box has the keys (the
    // find box): they go back to the page of the active tab, not to the
    // next button in the pane.
    if (hadFocus && bar->isHidden() && w_.PaneC && w_.PaneC->isAncestorOf(bar))
        if (Browser* browser = w_.PaneC->GetActiveBrowser()) FocusBrowser(browser);
}

void MainCommands::ActShowBarMExecute() {
    showBar("ActShowBarM");
    // Without the main bar the menu stays reachable.
    if (w_.Bars && w_.Bars->TlbMain->isHidden()) w_.menuBar()->setVisible(true);
}

void MainCommands::ActShowBarURLExecute() { showBar("ActShowBarURL"); }
void MainCommands::ActShowBarButExecute() { showBar("ActShowBarBut"); }
void MainCommands::ActShowBarAExecute() { showBar("ActShowBarA"); }
void MainCommands::ActShowBarBBSExecute() { showBar("ActShowBarBBS"); }
void MainCommands::ActShowBarBExecute() { showBar("ActShowBarB"); }
void MainCommands::ActShowBarBFindExecute() { showBar("ActShowBarBFind"); }
void MainCommands::ActShowBarCExecute() { showBar("ActShowBarC"); }
void MainCommands::ActShowBarThTitleExecute() { showBar("ActShowBarThTitle"); }
void MainCommands::ActShowBarFindExecute() { showBar("ActShowBarFind"); }

void MainCommands::ActShowCustomizeExecute() {
    if (!w_.Bars) return;
    // While the buttons are customised every command shows and can be placed.
    reg_.detachUpdate();
    for (QAction* a : reg_.mainActions()) {
        a->setVisible(true);
        a->setEnabled(true);
    }
    auto* dialog = new ToolBarCustomize(*w_.Bars, reg_, &w_);
    connect(dialog, &QDialog::finished, this, [this] { CustomizeClose(); });
    dialog->show();
}

void MainCommands::CustomizeClose() {
    if (w_.Bars) {
        w_.Bars->SaveButtons(Cfg.ConfPath + "Button.ini");
        if (w_.Bars->TlbMain->isHidden()) w_.menuBar()->setVisible(true);
    }
    reg_.attachUpdate();
}

void MainCommands::ActShowResetExecute() {
    if (uiMessageBox(kDefaultMessageCaption, utf8ToSjis("ツールバーを初期状態に戻します。"), mbOkCancel | kQuestionIcon) != idOk)
        return;
    std::error_code ec;
    for (const char* file : {"Button.ini", "Toolbar.ini"}) std::filesystem::remove(Cfg.ConfPath + file, ec);
    // The design buttons come back at once only where customised buttons
    // were loaded at start; otherwise at the next start.
    if (w_.Bars && w_.ButtonsLoadedAtStart)
        for (const char* bar : {"TlbMain", "TlbFrmA", "TlbFrmB"}) w_.Bars->resetButtons(bar);
}

void MainCommands::toggleTab(const char* command, bool& setting, ThreadListPage* page) {
    setting = checked(command);
    w_.PaneB->applyPageVisibility();
    if (setting && page) w_.PaneB->Pgc->setCurrentWidget(page);
}

void MainCommands::ActShowTabStockListExecute() {
    toggleTab("ActShowTabStockList", Cfg.Frm_B.ShowStockList, w_.PaneB->TabStock);
}

void MainCommands::ActShowTabFindListExecute() {
    toggleTab("ActShowTabFindList", Cfg.Frm_B.ShowFindList, w_.PaneB->TabFind);
}

void MainCommands::ActShowIEHintExecute() { Cfg.Frm_C.IEHint = checked("ActShowIEHint"); }

void MainCommands::ActShowKeylistExecute() {
    std::string text;
    const auto list = mainCommandCatalogue();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].isSeparator()) continue;
        const uint16_t key = reg_.shortCut(list[i].name);
        if (key == 0) continue;
        text += utf8ToSjis(withoutAccelerator(list[i].category)) + "\t" +
                utf8ToSjis(withoutAccelerator(list[i].caption)) + "\t" + utf8ToSjis(shortCutToText(key)) + "\n";
    }
    ShowMessageWindow("", trimText(text));
}

