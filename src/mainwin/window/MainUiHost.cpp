/*
 * Carries calls from the model to the main window's panes, turning Shift_JIS texts into Qt strings
 * on the way, and runs the network menu, the busy display, the tray icon and the sounds itself.
 * The panes come in as pointers that may be null; a call whose pane is absent does nothing or
 * answers with null, 0, -1, false or an empty text. The network names and their menu items share
 * one index, which the board tree's network box uses as well. The tray icon, its menu and its
 * blink timer are made together on first need, so state set earlier is kept in fields until then.
 */
#include "mainwin/window/MainUiHost.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QStandardPaths>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

#include "dialogs/DialogRunner.h"
#include "dialogs/thread/TDlgAutoRenew.h"
#include "dialogs/thread/TDlgThreadProperty.h"
#include "mainwin/bars/BoardButtonBar.h"
#include "view/look/AviClip.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/panes/RssReaderLink.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TFrmD.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/text/Sjis.h"
#include "shared/desktop/OutsideLaunch.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"

namespace {

// How long each of the two blink pictures stays up; a full cycle takes 1400 ms.
constexpr int kTrayBlinkMs = 700;

// False for a missing dock too, and for a docked pane while the main window itself is hidden,
// since isVisible() needs the parents shown.
bool dockShowing(QDockWidget* dock)
{
    return dock && dock->isVisible();
}

}  // namespace

MainUiHost::MainUiHost(const MainPanes& panes, QObject* parent) : QObject(parent), panes_(panes)
{
    // Made here and not with the tray, because addNetwork() fills it whether or not a tray icon is
    // ever made; ensureTray() later hangs it into the tray menu.
    bbsMenu_ = new QMenu(QStringLiteral("BBS"), panes_.window);
    bbsMenu_->setObjectName(QStringLiteral("MnuZavelBbs"));
    bbsGroup_ = new QActionGroup(this);
    // Checking one network's item unchecks the one before, which checkNetworkMenus() relies on: it
    // checks the new item and never clears the old.
    bbsGroup_->setExclusive(true);
    if (panes_.busyIndicator)
        panes_.busyIndicator->hide();
}

MainUiHost::~MainUiHost()
{
    // Only its own registration is withdrawn: a host that has taken its place meanwhile stays
    // registered.
    if (modelUiHost() == this)
        setModelUiHost(nullptr);
    if (tray_)
        tray_->hide();
    // Without a window to own it, the network menu is the host's own.
    if (!panes_.window)
        delete bbsMenu_;
}

// --- networks ---

void MainUiHost::addNetwork(const std::string& name, int index)
{
    // Stores the name at its index and gives it a menu item. Indexes may come in any order: index
    // 2 on an empty list makes three places, of which 0 and 1 hold an empty name and a null item
    // until their own call comes. An index used again renames its item instead of adding a second
    // one.
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= networks_.size()) {
        networks_.resize(static_cast<size_t>(index) + 1);
        networkItems_.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    networks_[static_cast<size_t>(index)] = name;
    QAction*& item = networkItems_[static_cast<size_t>(index)];
    if (!item) {
        item = bbsMenu_->addAction(QString());
        item->setCheckable(true);
        bbsGroup_->addAction(item);
        // Bound to the index, not the name, so the item still selects the right network after a
        // rename.
        connect(item, &QAction::triggered, this, [this, index] { selectNetwork(index); });
    }
    item->setText(sjisToQString(name));
    if (panes_.boardTree)
        panes_.boardTree->addNetwork(name, index);
}

void MainUiHost::selectFirstNetworkItem()
{
    // Sets only the remembered index and the pane's box; unlike selectNetwork(), it does not call
    // SelectNet() itself.
    if (!networks_.empty())
        selectedNetwork_ = 0;
    if (panes_.boardTree)
        panes_.boardTree->selectFirstNetworkItem();
}

int MainUiHost::selectedNetworkIndex() const
{
    // The network box says which network the user chose last.
    if (panes_.boardTree && panes_.boardTree->CmbBBS->currentIndex() >= 0)
        return panes_.boardTree->CmbBBS->currentIndex();
    // Used when there is no network box or nothing is chosen in it (currentIndex() is -1).
    return selectedNetwork_;
}

void MainUiHost::selectNetwork(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= networks_.size())
        return;
    // The remembered index and the box change before the model is told, so that a call to
    // selectedNetworkIndex() from within SelectNet() already gets the new network.
    selectedNetwork_ = index;
    // The box may hold fewer entries than the list here; an index past its end leaves its choice
    // as it was.
    if (panes_.boardTree && index < panes_.boardTree->CmbBBS->count())
        panes_.boardTree->CmbBBS->setCurrentIndex(index);
    if (Ch2Obj)
        Ch2Obj->SelectNet(networks_[static_cast<size_t>(index)]);
}

void MainUiHost::checkNetworkMenus(const std::string& name)
{
    // Takes the first network whose name begins with the given text: "ab" finds "abc", but "abc"
    // does not find "ab", and an empty text finds the first network. With no match the check and
    // the remembered index stay as they were.
    for (size_t i = 0; i < networks_.size(); ++i) {
        if (networks_[i].compare(0, name.size(), name) == 0) {
            if (networkItems_[i])
                networkItems_[i]->setChecked(true);
            selectedNetwork_ = static_cast<int>(i);
            return;
        }
    }
}

void MainUiHost::setTrayHint(const std::string& hint)
{
    // Kept as well as shown, since the hint may come before the tray icon exists; ensureTray()
    // then puts it on.
    trayHint_ = sjisToQString(hint);
    if (tray_)
        tray_->setToolTip(trayHint_);
}

void MainUiHost::setLoginChecked(bool checked)
{
    loginChecked_ = checked;
    if (panes_.window) {
        // setChecked() changes the mark without emitting triggered, so a handler on that signal
        // does not run as if the user had chosen the command.
        if (auto* act = panes_.window->findChild<QAction*>(QStringLiteral("ActCtrlLogin")))
            act->setChecked(checked);
    }
}

void MainUiHost::showNetworkKind(int kind)
{
    networkKind_ = kind;
    // The board-tree pane has the thread-list pane follow.
    if (panes_.boardTree)
        panes_.boardTree->showNetworkKind(kind);
    else if (panes_.threadLists)
        panes_.threadLists->showNetworkKind(kind);
}

TreeUi* MainUiHost::boardTree() { return panes_.boardTree ? panes_.boardTree->boardTreeUi() : nullptr; }

MenuUi* MainUiHost::networkMenu() { return panes_.boardTree ? panes_.boardTree->networkMenuUi() : nullptr; }

BoardBarUi* MainUiHost::boardBar() { return panes_.boardBar; }

void MainUiHost::showBoardBar(TCh2Net& net)
{
    if (!panes_.boardBar)
        return;
    // Without a bar the network is not asked for its buttons at all; with one, they are asked for
    // before the bar is shown.
    net.ShowBoardButtons();
    panes_.boardBar->show();
}

void MainUiHost::loadBoardBookmarks()
{
    if (panes_.favouriteBoards)
        panes_.favouriteBoards->LoadBoardBookmarks();
}

int MainUiHost::boardBookmarkRowCount() { return panes_.favouriteBoards ? panes_.favouriteBoards->rowCount() : 0; }

UiHandle MainUiHost::boardBookmarkItem(int row)
{
    return panes_.favouriteBoards ? panes_.favouriteBoards->row(row) : nullptr;
}

void MainUiHost::selectBoardBookmarkRow(int row)
{
    if (panes_.favouriteBoards)
        panes_.favouriteBoards->selectRow(row);
}

void MainUiHost::addRefreshLog(const std::string& text)
{
    // The line goes into the log before the sink hears of it, so a sink that reads the log finds
    // the line there.
    refreshLog_.push_back(text);
    if (refreshLogSink)
        refreshLogSink(text);
}

// --- thread-list pane ---

bool MainUiHost::threadListPaneShowing() { return dockShowing(panes_.FrmB); }

bool MainUiHost::threadViewHasFocus()
{
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf() does not count the widget itself, hence the separate comparison for focus on
    // pane C itself.
    return focus && panes_.FrmC && (focus == panes_.FrmC || panes_.FrmC->isAncestorOf(focus));
}

int MainUiHost::boardPageCount() { return panes_.threadLists ? panes_.threadLists->Pgc->boardPageCount() : 0; }

BoardListPage* MainUiHost::boardPage(int index)
{
    return panes_.threadLists ? panes_.threadLists->Pgc->boardPage(index) : nullptr;
}

BoardListPage* MainUiHost::addBoardPage()
{
    return panes_.threadLists ? panes_.threadLists->Pgc->addBoardPage() : nullptr;
}

void MainUiHost::runThreadListRefresh() { triggerAction("ActThreadListRefresh"); }

bool MainUiHost::showAutoRenewDialog(TCh2Thread& thread)
{
    TDlgAutoRenew dlg(panes_.window, &thread);
    // Closing or cancelling the dialog gives false; only an accepted one gives true.
    return ExecDialog(dlg) == QDialog::Accepted;
}

void MainUiHost::showThreadProperty(TCh2Thread& thread)
{
    TDlgThreadProperty dlg(panes_.window);
    dlg.thread = &thread;
    ExecDialog(dlg);
}

void MainUiHost::openRssFeed(const std::string& feedUrl, const std::string& siteUrl)
{
    openRssFeedInList(panes_.threadLists, feedUrl, siteUrl);
}

// --- thread viewer ---

int MainUiHost::threadTabCount() { return panes_.viewer ? panes_.viewer->threadTabCount() : 0; }

ThreadTab* MainUiHost::threadTab(int index) { return panes_.viewer ? panes_.viewer->threadTab(index) : nullptr; }

int MainUiHost::activeThreadTabIndex() { return panes_.viewer ? panes_.viewer->activeThreadTabIndex() : -1; }

ThreadTab* MainUiHost::addThreadTab(int index)
{
    // A new tab does not show pane C: the user's choice of panes stands,
    // at start-up (restored tabs, the first page) as later.
    if (!panes_.viewer)
        return nullptr;
    return panes_.viewer->addThreadTab(index);
}

std::string MainUiHost::infoPageUrl() { return panes_.viewer ? panes_.viewer->infoPageUrl() : std::string(); }

// Asks the window system for the keys held at this moment; keyboardModifiers() would give the
// state as of the last event handled.
bool MainUiHost::altKeyHeld() { return QApplication::queryKeyboardModifiers() & Qt::AltModifier; }

bool MainUiHost::startDisplayWorker(TCh2Thread& thread, ThreadTab* tab, const std::string& fileName, int jumpTo,
                                    bool fetch, int extra, bool preview, bool background)
{
    if (panes_.viewer)
        return panes_.viewer->startDisplayWorker(thread, tab, fileName, jumpTo, fetch, extra, preview, background);
    // With no viewer the base class's own way of handling the request applies.
    return ModelUiHost::startDisplayWorker(thread, tab, fileName, jumpTo, fetch, extra, preview, background);
}

bool MainUiHost::startTimingTest(TCh2Thread& thread, ThreadTab* tab)
{
    if (panes_.viewer && panes_.viewer->startTimingTest(thread, tab))
        return true;
    // No tab to run the test in: the thread opens as without Alt, and the
    // status bar says why nothing was measured.
    SetStatusText(utf8ToSjis("タイミングテストを書き込むタブがありません。"), StatusPaneMain, 0, false);
    return false;
}

void MainUiHost::showThreadState(TCh2Thread& thread)
{
    if (panes_.window)
        panes_.window->setWindowTitle(sjisToQString(threadStateInfo(thread).windowCaption));
    if (panes_.viewer)
        panes_.viewer->showThreadState(thread);
}

void MainUiHost::threadViewerPageChanged()
{
    if (panes_.viewer)
        panes_.viewer->threadViewerPageChanged();
}

// --- favourites and store ---

bool MainUiHost::boardTreePaneShowing() { return dockShowing(panes_.FrmA); }

TreeUi* MainUiHost::bookmarkTree(int list)
{
    return panes_.boardTree ? panes_.boardTree->bookmarkTree(list) : nullptr;
}

int MainUiHost::activeBookmarkTreePage()
{
    return panes_.boardTree ? panes_.boardTree->activeBookmarkTreePage() : -1;
}

ThreadListUi* MainUiHost::fixedThreadList(int which)
{
    return panes_.threadLists ? panes_.threadLists->fixedThreadList(which) : nullptr;
}

int MainUiHost::activeFixedThreadListPage()
{
    return panes_.threadLists ? panes_.threadLists->activeFixedThreadListPage() : -1;
}

void MainUiHost::resetThreadListSortColumn()
{
    if (panes_.threadLists)
        panes_.threadLists->resetThreadListSortColumn();
}

// --- busy indicator, tray and sound ---

void MainUiHost::busyAnimationStep(int delta)
{
    // Counts the tasks under way, so overlapping ones keep the display up: steps +1, +1, -1 leave
    // 1, still busy, and the next -1 ends it. A step of 0 changes no count but fits the display
    // again to the clip now loaded.
    busyCount_ += delta;
    // An end without a start is dropped; a count left at -1 would swallow the next start, and that
    // task would show nothing.
    if (busyCount_ < 0)
        busyCount_ = 0;
    const bool busy = busyCount_ > 0;
    // Clip and bar share one place: with a clip loaded the bar stays hidden, without one the clip
    // does.
    const bool clip = panes_.busyClip && panes_.busyClip->hasClip();
    if (panes_.busyIndicator)
        panes_.busyIndicator->setVisible(busy && !clip);
    if (!panes_.busyClip)
        return;
    panes_.busyClip->setVisible(busy && clip);
    // A clip already playing is left alone, so a second task does not throw it back to its first
    // picture.
    if (busy && clip && !panes_.busyClip->playing())
        panes_.busyClip->start();
    else if (!busy)
        panes_.busyClip->stop();
}

QSystemTrayIcon* MainUiHost::ensureTray()
{
    // Builds the icon, its menu and the blink timer once. A non-null tray_ thus means the timer
    // exists too, which setTrayAnimate() relies on. The icon is not shown yet; showTrayIcon() does
    // that.
    if (tray_)
        return tray_;
    tray_ = new QSystemTrayIcon(this);
    tray_->setToolTip(trayHint_);
    trayMenu_ = new QMenu(panes_.window);
    trayMenu_->setObjectName(QStringLiteral("PmnTray"));
    trayMenu_->addMenu(bbsMenu_);
    trayMenu_->addSeparator();
    addTrayCommands({"ActCtrlRoundAll", "ActRSSRefreshAll"});
    trayMenu_->addSeparator();
    QAction* show = trayMenu_->addAction(QStringLiteral("表示(&S)"));
    show->setObjectName(QStringLiteral("MnuShow"));
    connect(show, &QAction::triggered, this, [this] { raiseWindow(); });
    addTrayCommands({"ActCtrlConf", "ActHelpHelp", "ActHelpAbout"});
    trayMenu_->addSeparator();
    addTrayCommands({"ActFileExit"});
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click brings the window back; the context menu, for one, arrives here with
        // another reason.
        if (reason != QSystemTrayIcon::Trigger)
            return;
        // Done here too, since raiseWindow() returns before its own tray reset when there is no
        // window.
        setTrayAnimate(false);
        showTrayPicture(0);
        raiseWindow();
    });
    trayBlink_ = new QTimer(this);
    trayBlink_->setInterval(kTrayBlinkMs);
    connect(trayBlink_, &QTimer::timeout, this, [this] {
        trayFrame_ = (trayFrame_ + 1) % 2;
        showTrayPicture(trayFrame_ == 0 ? trayPicture_ : trayPicture_ + 1);
    });
    showTrayPicture(0);
    return tray_;
}

void MainUiHost::addTrayCommands(std::initializer_list<const char*> names)
{
    // The window's own commands, so that their states and handlers apply.
    if (!panes_.window)
        return;
    // Looked up once, when the tray menu is built: a command not yet made by then, or an unknown
    // name, is left out without a word.
    for (const char* name : names)
        if (QAction* a = panes_.window->findChild<QAction*>(QLatin1String(name)))
            trayMenu_->addAction(a);
}

void MainUiHost::showTrayPicture(int index)
{
    if (!tray_)
        return;
    // Picture 0 is the application's icon, or a computer where it has none; every other index
    // gives the information sign. trayPicture_ is left alone, so the blink can show its second
    // picture without losing the steady one.
    QIcon icon = QApplication::windowIcon();
    if (index != 0 || icon.isNull()) {
        QStyle* style = QApplication::style();
        icon = style->standardIcon(index == 0 ? QStyle::SP_ComputerIcon : QStyle::SP_MessageBoxInformation);
    }
    tray_->setIcon(icon);
}

void MainUiHost::setTrayIconIndex(int index)
{
    trayPicture_ = index;
    if (tray_)
        showTrayPicture(index);
}

void MainUiHost::setTrayAnimate(bool on)
{
    if (!tray_)
        return;
    if (on) {
        // The first tick turns the frame to 1 and shows trayPicture_ + 1, the second returns to
        // trayPicture_: from picture 0 the icon changes after 700 ms and is back after 1400.
        trayFrame_ = 0;
        trayBlink_->start();
    } else {
        trayBlink_->stop();
        // The blink may stop on its second picture, so the steady one is put back.
        showTrayPicture(trayPicture_);
    }
}

void MainUiHost::showTrayIcon()
{
    // Made and shown also where the desktop has no tray (it then shows
    // nowhere): the icon keeps the state the setting asks for, ready for a
    // tray that comes later. Only hiding the window needs a tray.
    QSystemTrayIcon* tray = ensureTray();
    setTrayAnimate(false);
    trayPicture_ = 0;
    showTrayPicture(0);
    tray->show();
}

bool MainUiHost::minimizeToTray()
{
    // Without a tray the window would be lost: it stays minimised instead.
    if (Cfg.Main.Tray <= 0 || !QSystemTrayIcon::isSystemTrayAvailable() || !panes_.window)
        return false;
    // The icon is up before the window goes, so there is a way back to it.
    showTrayIcon();
    panes_.window->hide();
    return true;
}

void MainUiHost::restoredFromTray()
{
    if (!tray_)
        return;
    setTrayAnimate(false);
    trayPicture_ = 0;
    showTrayPicture(0);
    // With the setting at 2 the icon stays beside the open window; at 1 it goes as the window
    // returns.
    if (tray_->isVisible() && Cfg.Main.Tray != 2)
        tray_->hide();
}

void MainUiHost::raiseWindow()
{
    QMainWindow* w = panes_.window;
    if (!w)
        return;
    // A window already in view skips showNormal(), which would take it out of its maximised state.
    if (w->isMinimized() || !w->isVisible())
        w->showNormal();
    w->raise();
    w->activateWindow();
    restoredFromTray();
}

void MainUiHost::playSound(const std::string& path)
{
    // A sound player of the desktop plays the file, when there is one. A
    // missing file plays nothing, as a sound that is not set; a missing
    // player is said once a run, not over every renew's result.
    if (path.empty())
        return;
    const QFileInfo file(sjisToQString(path));  // settings keep paths as Shift_JIS
    if (!file.isFile())
        return;
    // The first player found takes the file: aplay is used only where paplay is not installed.
    for (const char* player : {"paplay", "aplay"}) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(player));
        if (!program.isEmpty()) {
            // An absolute path never reads as an option of the player.
            StartOutsideProgram(sj("音を鳴らすプログラム"), program, {file.absoluteFilePath()});
            return;
        }
    }
    static bool toldNoPlayer = false;
    if (!toldNoPlayer) {
        toldNoPlayer = true;
        SetStatusText(sj("音を鳴らすプログラム (paplay か aplay) が見つからないため、音を鳴らせませんでした。"),
                      StatusPaneMain, 0, false);
    }
}

bool MainUiHost::triggerAction(const char* name)
{
    if (!panes_.window)
        return false;
    QAction* act = panes_.window->findChild<QAction*>(QLatin1String(name));
    if (!act)
        return false;
    // The true that follows means the command was found, not that it ran: trigger() on a disabled
    // action does nothing.
    act->trigger();
    return true;
}
