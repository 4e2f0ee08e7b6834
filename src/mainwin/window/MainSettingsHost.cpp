/*
 * Carries out on the main window what the settings dialog asks for: bars, colours, tray icon, pane
 * options and the commands' shortcut keys. Many of the apply methods take no values but read Cfg,
 * so the new settings must be in Cfg before they are called. Tool bar placement goes through one
 * helper, used by the dialog's pane methods and by placePaneToolBars. The handlers at the end open
 * the dialog with a host made for that one call, and query a time server on a thread whose answer
 * returns to the main thread.
 */
#include "mainwin/window/MainSettingsHost.h"

#include "view/look/AviClip.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QTreeWidget>

#include "dialogs/SntpQuery.h"
#include "dialogs/TDlgConf.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/commands/CommandCatalogue.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/window/MainUiHost.h"
#include "mainwin/commands/ShortCutCode.h"
#include "mainwin/commands/WindowKeys.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/window/TFrmMain.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "view/popup/TFrmHint.h"
#include "view/look/ThemedTabs.h"
#include "view/look/WindowsLook.h"

MainSettingsHost::MainSettingsHost(TFrmMain& window) : w_(window) {}

// isHidden asks for the bar's own state; isVisible would also be false whenever the window around
// it is not shown.
bool MainSettingsHost::menuBarVisible() const { return !w_.menuBar()->isHidden(); }

int MainSettingsHost::hintWindowColor() const {
    if (QLabel* hint = ResHintWindow()) {
        const QColor c = hint->palette().color(QPalette::Window);
        // Red goes into the lowest byte and blue into the third: red 255, green 128, blue 0 gives
        // 255 + 32768 = 33023. A hint window that does not fill its background has no colour of
        // its own yet, so the setting answers instead.
        if (hint->autoFillBackground() && c.isValid()) return c.red() | (c.green() << 8) | (c.blue() << 16);
    }
    return Cfg.Frm_C.HintBack_Cl;
}

void MainSettingsHost::setTrayMenuEnabled(bool on) {
    QSystemTrayIcon* tray = w_.UiHost ? w_.UiHost->trayIcon() : nullptr;
    if (!tray) return;
    if (!on) {
        // The menu is remembered before it is detached, so it can be put back later. A second call
        // with false finds no menu and must not overwrite the remembered one.
        if (tray->contextMenu()) trayMenu_ = tray->contextMenu();
        tray->setContextMenu(nullptr);
    } else if (trayMenu_) {
        tray->setContextMenu(trayMenu_);
    }
}

void MainSettingsHost::emptyBookmarkTrees() {
    if (!w_.PaneA) return;
    // The tree in view stays: it is only built again when its page is
    // chosen, so emptied it would show nothing until the user left the page
    // and came back.
    QWidget* shown = w_.PaneA->Pgc ? w_.PaneA->Pgc->currentWidget() : nullptr;
    for (QTreeWidget* tree : {w_.PaneA->TreBookmark, w_.PaneA->TreStore}) {
        if (!tree || tree->topLevelItemCount() == 0) continue;
        // This relies on each tree being a direct child of its tab page.
        if (shown && tree->parentWidget() == shown) continue;
        tree->setUpdatesEnabled(false);
        tree->clear();
        tree->setUpdatesEnabled(true);
    }
}

void MainSettingsHost::runCommand(const std::string& name) {
    if (!w_.Commands->execute(name)) SayNotBuiltYet(name);
}

void MainSettingsHost::playSound(const std::string& path) {
    if (w_.UiHost) w_.UiHost->playSound(path);
}

void MainSettingsHost::applyMenuBar(bool showMenu) {
    w_.menuBar()->setVisible(showMenu);
    // Menu and main tool bar are never both hidden.
    if (!showMenu)
        if (auto* bar = w_.findChild<QToolBar*>(QStringLiteral("TlbMain"))) bar->setVisible(true);
}

void MainSettingsHost::applyBusyAnimation(const std::string& file) {
    // Without a clip the window's own bar stands for it.
    if (w_.BusyClip) w_.BusyClip->setFile(file);
}

namespace {
Qt::ToolBarArea areaOf(int align) {
    // Any value other than 2, 3 or 4 means the top.
    switch (align) {
    case 2: return Qt::BottomToolBarArea;
    case 3: return Qt::LeftToolBarArea;
    case 4: return Qt::RightToolBarArea;
    default: return Qt::TopToolBarArea;
    }
}
// A pane's tool bar goes to the side its setting names. The bar sits in the
// pane's column: above or below the rest, or beside the pane's main part in
// a row made for it (and taken apart again when the bar goes back).
void placeToolBar(QWidget* pane, const char* name, int align) {
    if (!pane) return;
    auto* bar = pane->findChild<QToolBar*>(QLatin1String(name));
    if (!bar) return;
    // A bar owned by a main window is moved by that window's own docking, where addToolBar also
    // relocates a bar already present. The row handling below is for panes with a plain box
    // layout.
    if (auto* host = qobject_cast<QMainWindow*>(bar->parentWidget())) {
        host->addToolBar(areaOf(align), bar);
        return;
    }
    auto* column = qobject_cast<QBoxLayout*>(bar->parentWidget() ? bar->parentWidget()->layout() : nullptr);
    if (!column) return;
    // The row carries a name made from the bar's, which is how a later call recognises it among
    // the column's items; no pointer is kept anywhere.
    const QString rowName = QStringLiteral("SideRow") + QLatin1String(name);
    QBoxLayout* row = nullptr;
    for (int i = 0; i < column->count(); ++i)
        if (auto* l = qobject_cast<QBoxLayout*>(column->itemAt(i)->layout()); l && l->objectName() == rowName) row = l;
    (row && row->indexOf(bar) >= 0 ? row : column)->removeWidget(bar);
    const bool side = align == 3 || align == 4;
    if (!side && row) {
        // The main part back into the column, where the row stood.
        const int at = column->indexOf(row);
        // The bar has left the row already, so the item remaining at position 0 is the main part.
        QWidget* main = row->count() > 0 ? row->itemAt(0)->widget() : nullptr;
        if (main) row->removeWidget(main);
        // removeItem hands the row back without destroying it, so it has to be deleted here. The
        // main part was taken out before and remains a child of the pane.
        column->removeItem(row);
        delete row;
        row = nullptr;
        if (main) column->insertWidget(at, main, 1);
    }
    if (!side) {
        bar->setOrientation(Qt::Horizontal);
        // 2 puts the bar at the end of the column, everything else that is not a side puts it at
        // the start.
        if (align == 2) column->addWidget(bar);
        else column->insertWidget(0, bar);
        return;
    }
    if (!row) {
        // The main part: the column's last widget.
        QWidget* main = nullptr;
        // Searched from the end, and after the bar was removed, since a bar standing at the bottom
        // would otherwise be taken for the main part.
        for (int i = column->count() - 1; i >= 0 && !main; --i) main = column->itemAt(i)->widget();
        if (!main) return;
        const int at = column->indexOf(main);
        column->removeWidget(main);
        row = new QHBoxLayout;
        row->setObjectName(rowName);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(main, 1);
        // The row takes over the main part's slot and the stretch: in a column of header and tree,
        // the tree at index 1 is replaced by a row at index 1 that holds it.
        column->insertLayout(at, row, 1);
    }
    bar->setOrientation(Qt::Vertical);
    // The main part is alone in the row at this point, also when the bar changes from left to
    // right, so index 0 is its left side and appending is its right.
    if (align == 3) row->insertWidget(0, bar);
    else row->addWidget(bar);
}
// Base is the palette role item views paint their background with; a null widget is accepted.
void setBase(QWidget* w, int color) {
    if (!w) return;
    QPalette p = w->palette();
    p.setColor(QPalette::Base, windowsColorToQColor(color));
    w->setPalette(p);
}
}  // namespace

void MainSettingsHost::applyPaneA() {
    BoardTreePane* a = w_.PaneA;
    if (!a) return;
    // With tracking on, the tree receives mouse moves while no button is pressed, which MouseAct 0
    // needs and the other values do without.
    a->TreBoard->setMouseTracking(Cfg.Frm_A.MouseAct == 0);
    a->TreBoard->setAttribute(Qt::WA_Hover, Cfg.Frm_A.MouseAct == 0);
    placeToolBar(w_.FrmA, "TlbFrmA", Cfg.Frm_A.BarAAlign);
    // The captions are set afresh before they are blanked below, so that turning ShowTabCaption on
    // again brings them back.
    w_.applyPaneATabCaptions();
    for (int i = 0; i < a->Pgc->count(); ++i)
        if (!Cfg.Frm_A.ShowTabCaption) a->Pgc->setTabText(i, QString());
    setTabsMultiLine(a->Pgc, Cfg.Frm_A.TabMultiLine);
    if (a->TabBoard) a->Pgc->setCurrentWidget(a->TabBoard);
    a->applySettings();
    // Building the tree needs a current net as well as the UI host; without either, the tree stays
    // as it is.
    if (Cfg.Ch2Obj && Cfg.Ch2Obj->CurrentNet && w_.UiHost)
        Cfg.Ch2Obj->CurrentNet->ShowBoardTree(w_.UiHost->boardTree(), w_.UiHost->networkMenu());
}

void MainSettingsHost::applyPaneB() {
    if (!w_.PaneB) return;
    // Unlike applyPaneA, which checks the pane's object once, the tool bar's pane is checked
    // inside placeToolBar.
    setTabsMultiLine(w_.PaneB->Pgc, Cfg.Frm_B.TabMultiLine);
    placeToolBar(w_.FrmB, "TlbFrmB", Cfg.Frm_B.BarBAlign);
    w_.PaneB->ApplyTabSettings();
    w_.PaneB->update();
}

void MainSettingsHost::applyPaneCToolBar() { placeToolBar(w_.FrmC, "TlbFrmC", Cfg.Frm_C.BarCAlign); }

void MainSettingsHost::applySkin() { w_.SelectSkin(Cfg.Skin.SelSkin); }

void MainSettingsHost::applyPopup() {
    if (QLabel* hint = ResHintWindow()) {
        QPalette p = hint->palette();
        p.setColor(QPalette::Window, windowsColorToQColor(Cfg.Frm_C.HintBack_Cl));
        hint->setPalette(p);
        // From here on hintWindowColor reads the colour back from this palette and no longer from
        // Cfg.
        hint->setAutoFillBackground(true);
    }
}

void MainSettingsHost::setCommandChecked(const std::string& name, bool on) {
    // An unknown name is ignored.
    if (QAction* a = w_.Commands->action(name)) a->setChecked(on);
}

void MainSettingsHost::applyLogin(TCh2Net& net) {
    // The menu and the UI host show the login of the current net; a change to another net must not
    // alter them.
    if (Cfg.Ch2Obj && Cfg.Ch2Obj->CurrentNet == &net) {
        setCommandChecked("ActCtrlLogin", net.Login);
        if (w_.UiHost) w_.UiHost->setLoginChecked(net.Login);
    }
}

void MainSettingsHost::applyPaneD() {
    if (!w_.FrmD) return;
    // The search goes through all levels below the pane, so nested lists are coloured too.
    for (auto* list : w_.FrmD->findChildren<QAbstractItemView*>()) setBase(list, Cfg.Frm_D.BkColor);
}

void MainSettingsHost::applyTray(int mode) {
    // 0 means no tray icon, 1 an icon while the window is minimised or hidden, 2 a permanent icon;
    // other values change nothing.
    if (!w_.UiHost || mode < 0 || mode > 2) return;
    const bool minimised = w_.isMinimized() || w_.isHidden();
    if (mode == 2) {
        w_.UiHost->showTrayIcon();
        return;
    }
    if (mode == 0) {
        // The window is brought back before the icon goes, or a hidden window would be left with
        // no icon to call it up.
        if (minimised) w_.UiHost->raiseWindow();
        if (QSystemTrayIcon* tray = w_.UiHost->trayIcon(); tray && tray->isVisible()) tray->hide();
        return;
    }
    if (minimised) w_.UiHost->showTrayIcon();
    else if (QSystemTrayIcon* tray = w_.UiHost->trayIcon(); tray && tray->isVisible()) tray->hide();
}

std::vector<SettingsCommand> MainSettingsHost::commands() const {
    std::vector<SettingsCommand> out;
    const auto catalogue = mainCommandCatalogue();
    const auto& actions = w_.Commands->mainActions();
    // Every entry but the last one of the list.
    const size_t n = actions.empty() ? 0 : actions.size() - 1;
    // Catalogue entry and action are paired by position, so both lists must keep the same order.
    // The second bound protects against a shorter catalogue: 10 actions and 8 entries yield 8
    // commands.
    for (size_t i = 0; i < n && i < catalogue.size(); ++i) {
        const CommandEntry& e = catalogue[i];
        SettingsCommand c;
        c.name = std::string(e.name);
        c.category = utf8ToSjis(e.category);
        c.caption = utf8ToSjis(e.caption);
        c.image = e.imageIndex;
        c.key = CommandRegistry::shortCutOf(actions[i]);
        c.separator = e.isSeparator();
        out.push_back(std::move(c));
    }
    return out;
}

uint16_t MainSettingsHost::commandKey(const std::string& name) const { return w_.Commands->shortCut(name); }

void MainSettingsHost::setCommandKey(const std::string& name, uint16_t key) { w_.Commands->setShortCut(name, key); }

std::vector<SettingsCommand> MainSettingsHost::loadDefaultKeys() {
    std::vector<SettingsCommand> lost;
    for (const auto& [action, key] : w_.Commands->LoadDefaultShortCuts()) {
        SettingsCommand c;
        if (!findGestureCommand(action->objectName().toStdString(), c)) continue;
        // findGestureCommand has filled in the key the action has now; the one to report is the
        // key paired with it by LoadDefaultShortCuts.
        c.key = key;
        lost.push_back(std::move(c));
    }
    return lost;
}

std::string MainSettingsHost::keyHolder(uint16_t key) const {
    return utf8ToSjis(windowKeyHolder(w_, *w_.Commands, shortCutToKeySequence(key)));
}

bool MainSettingsHost::saveKeys() {
    const std::string path = Cfg.ConfPath + CommandRegistry::kShortCutFile;
    const bool ok = w_.Commands->SaveShortCuts(path);
    // The keys are read back from the file just written, and the hints are refreshed after that so
    // they follow the reloaded keys. The returned value is that of the saving alone.
    w_.Commands->LoadShortCuts(path);
    w_.CommandHandlers->UpdateActionHints();
    return ok;
}

std::string MainSettingsHost::keyText(uint16_t key) const { return utf8ToSjis(shortCutToText(key)); }
uint16_t MainSettingsHost::keyOf(const QKeySequence& keys) const { return keySequenceToShortCut(keys); }
QKeySequence MainSettingsHost::keySequenceOf(uint16_t key) const { return shortCutToKeySequence(key); }

bool MainSettingsHost::findGestureCommand(const std::string& name, SettingsCommand& out) const {
    // The index must be valid, which both callers check first. It returns true so that a caller
    // can pass the result straight on.
    auto fill = [&](std::span<const CommandEntry> list, int index, QAction* a) {
        const CommandEntry& e = list[static_cast<size_t>(index)];
        out.name = name;
        out.category = utf8ToSjis(e.category);
        out.caption = utf8ToSjis(e.caption);
        out.image = e.imageIndex;
        out.key = a ? CommandRegistry::shortCutOf(a) : 0;
        out.separator = e.isSeparator();
        return true;
    };
    // The main commands are searched before the sub commands, so a name found in both means the
    // main one. When nothing matches, out is left untouched.
    if (QAction* a = w_.Commands->action(name)) {
        const int i = findCommandEntry(mainCommandCatalogue(), name);
        if (i >= 0) return fill(mainCommandCatalogue(), i, a);
    }
    if (QAction* a = w_.Commands->subAction(name)) {
        const int i = findCommandEntry(subCommandCatalogue(), name);
        if (i >= 0) return fill(subCommandCatalogue(), i, a);
    }
    return false;
}

// --- the commands that open the dialog and check the clock ---

void MainCommands::ActCtrlConfExecute() {
    // The host lives on the stack for this call, so its pointer must not be kept beyond it.
    MainSettingsHost host(w_);
    TDlgConf::run(&w_, &host);
}

void MainCommands::ActGearNtpExecute() {
    const std::string server = Cfg.NTP.Server;
    if (server.empty()) {
        SetStatusText(utf8ToSjis("SNTPサーバーを指定して下さい。"), 0, 0, false);
        return;
    }
    SetStatusText(utf8ToSjis("時刻を問い合わせています..."), 0, 0, false);
    // The query waits on the network: a thread of its own, the answer in the
    // status bar.
    QPointer<MainCommands> self = this;
    // The server name is copied in, so the thread does not read Cfg while the user may be changing
    // it. The guarded pointer is merely carried through here and is examined on the main thread,
    // where the object could have gone in the meantime.
    QThread* worker = QThread::create([server, self] {
        const SntpResult result = querySntp(server);
        const std::string text = sntpResultText(server, result);
        runOnMainThread([text, ok = result.ok, self] {
            SetStatusText(text, 0, 0, false);
            // The clock's sound tells that the server answered.
            if (!ok || !self || !self->w_.UiHost) return;
            // The sound's path is worked out when the answer arrives, so it follows the settings
            // of that moment.
            const std::string sound = sntpSoundFile(Cfg.NTP.Sound, Cfg.ExePath);
            if (!sound.empty()) self->w_.UiHost->playSound(sound);
        });
    });
    // Connected before the start, so that even a query that ends at once frees its thread object.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// Can be called repeatedly: placeToolBar first takes a bar out of its present place, and it skips
// panes that do not exist.
void placePaneToolBars(TFrmMain& window) {
    placeToolBar(window.FrmA, "TlbFrmA", Cfg.Frm_A.BarAAlign);
    placeToolBar(window.FrmB, "TlbFrmB", Cfg.Frm_B.BarBAlign);
    placeToolBar(window.FrmC, "TlbFrmC", Cfg.Frm_C.BarCAlign);
}
