/*
 * Builds the main window with its menu, four dock panes and status bar, and registers it as the
 * host for status text and message windows. Construction also prepares the environment, the first
 * show loads the settings and applies them, the first close saves them, and destruction empties
 * the temporary folder and finishes the posting log. EnvReady, shownOnce and closedOnce gate these
 * steps, so settings that were never read are not written back. In between, move, resize and state
 * events keep the bounds of the normal window in Cfg.Main.
 */
#include "mainwin/TFrmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "mainwin/BoardTreePane.h"
#include "mainwin/TFrmMessBox.h"
#include "platform/Sjis.h"
#include "shared/AppEnvironment.h"
#include "shared/ColorHelpers.h"
#include "shared/Scrambler.h"
#include "shared/ToolsMenu.h"

namespace {

QLabel* makePanel(QWidget* parent, const char* name, int minWidth) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setMinimumWidth(minWidth);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QDockWidget* makePane(QMainWindow* owner, const char* name, const QString& title, Qt::DockWidgetArea area) {
    auto* d = new QDockWidget(title, owner);
    d->setObjectName(QLatin1String(name));
    d->setWidget(new QWidget(d));
    owner->addDockWidget(area, d);
    return d;
}

// Empties the temporary folder, never anything above it.
void emptyTempFolder(const std::string& tempPath) {
    // An empty path or one without a trailing slash is refused, so a path that was never filled in
    // deletes nothing.
    if (tempPath.empty() || tempPath.back() != '/') return;
    namespace fs = std::filesystem;
    // Error codes replace filesystem exceptions because this runs from the destructor. The loop
    // has its own code, apart from rec, so one entry that can't be removed doesn't stop the
    // others.
    std::error_code ec;
    fs::directory_iterator it(tempPath, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code rec;
        fs::remove_all(it->path(), rec);
    }
}

}  // namespace

TFrmMain::TFrmMain(const std::string& dataRoot, QWidget* parent) : QMainWindow(parent) {
    FormCreate(dataRoot);
}

TFrmMain::~TFrmMain() {
    FormDestroy();
    // Each host is cleared only while it is still this window, so one registered later by someone
    // else stays in place.
    if (statusBarSink() == this) setStatusBarSink(nullptr);
    if (messageBoxHost() == this) setMessageBoxHost(nullptr);
    if (messageWindowHost() == this) setMessageWindowHost(nullptr);
    if (settingsWindowHost() == this) setSettingsWindowHost(nullptr);
    setMainHttpClient(nullptr);
}

void TFrmMain::FormCreate(const std::string& dataRoot) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Zavel2"));
    createMenus();
    createPanes();
    createStatusBar();

    // The status bar must exist before this point, because setProgress uses CGauge1 without a null
    // check. Registering ahead of InitAppEnvironment lets messages raised there reach this window.
    setStatusBarSink(this);
    setMessageBoxHost(this);
    setMessageWindowHost(this);
    setSettingsWindowHost(this);
    setMainHttpClient(&IdhTitle);

    ShuttingDown = false;
    EnvReady = InitAppEnvironment(dataRoot, &UrlHistory);
    Cfg.EnvReady = EnvReady;
}

void TFrmMain::createMenus() {
    MnuGear = menuBar()->addMenu(QStringLiteral("ツール(&G)"));
    MnuGear->setObjectName(QStringLiteral("MnuGear"));
    MnuGearSep = MnuGear->addSeparator();
    MnuGearSep->setObjectName(QStringLiteral("MnuGearSep"));
}

void TFrmMain::createPanes() {
    FrmA = makePane(this, "FrmA", QStringLiteral("板一覧"), Qt::LeftDockWidgetArea);
    FrmB = makePane(this, "FrmB", QStringLiteral("スレッド一覧"), Qt::RightDockWidgetArea);
    FrmC = makePane(this, "FrmC", QStringLiteral("スレッド"), Qt::RightDockWidgetArea);
    FrmD = makePane(this, "FrmD", QStringLiteral("お気に入り板"), Qt::LeftDockWidgetArea);
    // Splitting vertically puts FrmC below FrmB in the right area; the next call does the same for
    // FrmD below FrmA.
    splitDockWidget(FrmB, FrmC, Qt::Vertical);
    splitDockWidget(FrmA, FrmD, Qt::Vertical);
    installBoardTreePane(this, FrmA);
}

void TFrmMain::createStatusBar() {
    PnlStBase = new QWidget(this);
    PnlStBase->setObjectName(QStringLiteral("PnlStBase"));
    auto* row = new QHBoxLayout(PnlStBase);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    PnlStMain = makePanel(PnlStBase, "PnlStMain", 200);
    PnlStMouse = makePanel(PnlStBase, "PnlStMouse", 80);
    PnlStSub1 = makePanel(PnlStBase, "PnlStSub1", 50);
    PnlStSub2 = makePanel(PnlStBase, "PnlStSub2", 50);
    PnlStSub3 = makePanel(PnlStBase, "PnlStSub3", 50);
    PnlStSub3->setText(QStringLiteral("-"));
    CGauge1 = new QProgressBar(PnlStBase);
    CGauge1->setObjectName(QStringLiteral("CGauge1"));
    CGauge1->setRange(0, 100);
    CGauge1->setValue(0);
    CGauge1->setFixedWidth(100);
    // Only this panel has a stretch factor, so it takes the spare width while the others keep
    // their own size.
    row->addWidget(PnlStMain, 1);
    row->addWidget(PnlStMouse);
    row->addWidget(PnlStSub1);
    row->addWidget(PnlStSub2);
    row->addWidget(PnlStSub3);
    row->addWidget(CGauge1);
    statusBar()->addWidget(PnlStBase, 1);
}

// Maps pane numbers 0 to 4 to their labels. Any other number gives null, which setPanelText treats
// as nothing to do.
QLabel* TFrmMain::panel(int pane) const {
    switch (pane) {
    case 0: return PnlStMain;
    case 1: return PnlStMouse;
    case 2: return PnlStSub1;
    case 3: return PnlStSub2;
    case 4: return PnlStSub3;
    default: return nullptr;
    }
}

void TFrmMain::setPanelText(int pane, const std::string& sjisText) {
    if (QLabel* l = panel(pane)) l->setText(sjisToQString(sjisText));
}

void TFrmMain::setProgress(int percent) { CGauge1->setValue(std::clamp(percent, 0, 100)); }

void TFrmMain::setGaugeColor(uint32_t windowsColor) {
    if (windowsColor == gaugeColor) return;  // a style sheet costs; progress steps are many
    gaugeColor = windowsColor;
    CGauge1->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: %1; }")
                               .arg(QString::fromLatin1(ColorToHtml(static_cast<int>(windowsColor & 0xFFFFFF)))));
}

// repaint draws at once instead of waiting for the event loop, so the status also changes during
// work that blocks it.
void TFrmMain::refresh() { PnlStBase->repaint(); }

int TFrmMain::messageBox(const std::string& caption, const std::string& text, int buttons) {
    QMessageBox box(this);
    box.setWindowTitle(sjisToQString(caption));
    box.setText(sjisToQString(text));
    // The low four bits choose the buttons and the next four the icon: 0x31 splits into 1 for the
    // buttons and 0x30 for the warning icon. An unknown button value falls back to Ok alone.
    switch (buttons & 0xF) {
    case mbOkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case mbYesNoCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case mbYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // The icon bits of the Windows flags: error, question, warning, information.
    switch (buttons & 0xF0) {
    case 0x10: box.setIcon(QMessageBox::Critical); break;
    case 0x20: box.setIcon(QMessageBox::Question); break;
    case 0x30: box.setIcon(QMessageBox::Warning); break;
    case 0x40: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    // exec runs its own event loop until the box is answered, so other events may be handled
    // before this returns. Results other than Ok, Yes and No are reported as idCancel.
    switch (box.exec()) {
    case QMessageBox::Ok: return idOk;
    case QMessageBox::Yes: return idYes;
    case QMessageBox::No: return idNo;
    default: return idCancel;
    }
}

void TFrmMain::messageWindow(const std::string& text) { showMessageWindow(kDefaultMessageCaption, text); }

void TFrmMain::showMessageWindow(const std::string& caption, const std::string& text) {
    auto* w = new TFrmMessBox(this, text);  // frees itself when closed
    w->setWindowTitle(sjisToQString(caption.empty() ? std::string(kDefaultMessageCaption) : caption));
    // Holds the latest message window only. Unlike messageBox, show returns at once and gives no
    // answer.
    FrmMessBox = w;
    w->show();
}

void TFrmMain::applyMainWindowBounds() {
    const auto& m = Cfg.Main;
    move(m.Form_Left, m.Form_Top);
    // Width and height fall back separately: a stored 0 by 400 opens as 750 by 400.
    resize(m.Form_Width > 0 ? m.Form_Width : 750, m.Form_Height > 0 ? m.Form_Height : 550);
}

// Copies the present window, menu and pane state into Cfg. It has to run while the main window is
// still shown, because isVisible is false for the menu and docked panes of a hidden parent.
void TFrmMain::collectLiveSettings() {
    Cfg.Main.WndState = isMaximized() ? 1 : 0;
    Cfg.Main.ShowMenu = menuBar()->isVisible();
    struct {
        QDockWidget* dock;
        PanePlacement* cells;
    } panes[] = {{FrmA, &Cfg.Frm_A}, {FrmB, &Cfg.Frm_B}, {FrmC, &Cfg.Frm_C}, {FrmD, &Cfg.Frm_D}};
    for (auto& p : panes) {
        p.cells->Show = p.dock->isVisible();
        p.cells->Out = p.dock->isFloating();
        // A docked pane leaves its cells alone, so the last floating position survives docking.
        if (p.dock->isFloating()) {
            const QRect r = p.dock->geometry();
            p.cells->Top = r.top();
            p.cells->Left = r.left();
            // QRect::bottom() is one less than top plus height, so the edge is computed here: top
            // 100 and height 50 store 150, and applyPanePlacement gets 50 back by subtracting.
            p.cells->Bottom = r.top() + r.height();
            p.cells->Right = r.left() + r.width();
        }
    }
}

void TFrmMain::applyPanePlacement() {
    struct {
        QDockWidget* dock;
        const PanePlacement* cells;
    } panes[] = {{FrmA, &Cfg.Frm_A}, {FrmB, &Cfg.Frm_B}, {FrmC, &Cfg.Frm_C}, {FrmD, &Cfg.Frm_D}};
    for (auto& p : panes) {
        p.dock->setVisible(p.cells->Show);
        if (p.cells->Out) {
            // Floating comes before setGeometry, since the main window's layout decides the
            // geometry of a docked pane.
            p.dock->setFloating(true);
            const int w = p.cells->Right - p.cells->Left, h = p.cells->Bottom - p.cells->Top;
            // Cells without a positive size, such as all zeros, leave the pane where Qt puts it.
            if (w > 0 && h > 0) p.dock->setGeometry(p.cells->Left, p.cells->Top, w, h);
        }
    }
}

void TFrmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Qt sends a show event each time the window is shown again after being hidden; the settings
    // must be loaded only on the first.
    if (shownOnce) return;
    shownOnce = true;
    FormShow();
}

void TFrmMain::FormShow() {
    if (!EnvReady) {
        // The zero timer puts the close off until the event loop runs again, so the window isn't
        // closed in the middle of its own show event.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    Cfg.WndNormal = true;
    // Has to come before the steps below, which take the window state, pane placement, menu
    // visibility and posting log options from Cfg.
    LoadConfig();
    ApplyProxySettings();
    if (Cfg.StartWindowState == 2) setWindowState(windowState() | Qt::WindowMaximized);
    applyPanePlacement();
    menuBar()->setVisible(Cfg.Main.ShowMenu);
    LoadToolsMenu(MnuGear, MnuGearSep);
    RestorePostingLog(Cfg.ConfPath, Cfg.Main.KakikomiPass);
}

void TFrmMain::closeEvent(QCloseEvent* e) {
    // A window can be closed more than once, but the settings are saved only the first time.
    if (!closedOnce) {
        closedOnce = true;
        FormClose();
    }
    QMainWindow::closeEvent(e);
}

void TFrmMain::FormClose() {
    ShuttingDown = true;
    if (!EnvReady || !shownOnce) return;  // settings never read: nothing to write back
    // A failed save is reported, yet the window still closes, because closeEvent goes on to the
    // base class either way.
    if (!SaveConfig())
        ShowMessageBox("", qstringToSjis(QStringLiteral("設定を保存できませんでした。\n")) + Cfg.ConfPath +
                               "Config.ini");
}

void TFrmMain::FormDestroy() {
    if (!EnvReady) return;
    emptyTempFolder(Cfg.TempPath);
    // Pairs with RestorePostingLog in FormShow, so it is skipped when the window was never shown.
    if (shownOnce) FinishPostingLog(Cfg.ConfPath, Cfg.Main.KakikomiPass, Cfg.Main.KakikomiSave);
}

void TFrmMain::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    // Bounds are recorded in the normal state only, so maximizing keeps the earlier position for
    // the next start.
    if (Cfg.WndNormal && windowState() == Qt::WindowNoState) {
        // For a top-level window x() and y() include the frame, as move() expects in
        // applyMainWindowBounds.
        Cfg.Main.Form_Top = y();
        Cfg.Main.Form_Left = x();
    }
}

void TFrmMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (Cfg.WndNormal && windowState() == Qt::WindowNoState) {
        // width() and height() leave the frame out, which matches resize().
        Cfg.Main.Form_Width = width();
        Cfg.Main.Form_Height = height();
    }
}

void TFrmMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Minimized, maximized or full screen each turn recording off; returning to normal turns it on
    // again for moveEvent and resizeEvent.
    if (e->type() == QEvent::WindowStateChange)
        Cfg.WndNormal = !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}
