#pragma once
// The main window: the four dockable panes (board tree, thread lists, thread
// viewer, favourite boards), the board bar, the status bar with its five text
// panes, progress gauge and busy indicator, the message routines' windows,
// the skin and tools menus and the tray icon.
//
// Creating it prepares the start-up environment. Showing it the first time
// reads the settings, lays out the panes (Dock.ini), makes the model root,
// selects the start network and queues the start-up work (RunStartup: the
// command line, the board-list check, the tabs of the last run, the first
// page). Closing it writes the tab history, the settings and the layout,
// closes the tabs, stops the workers and frees the model; destroying it
// empties the temporary folder and secures the posting log.
//
// The window owns the command lists (CommandRegistry) and their handlers
// (MainCommands). The main menu is built from the commands; the commands'
// states follow what is active once the start-up has attached their update,
// its last step.
#include <QPointer>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainwin/commands/CommandState.h"
#include "mainwin/app/InstanceHandOver.h"
#include "platform/net/HttpClient.h"
#include "platform/files/StringList.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "view/thread/TFrmC.h"

class BoardButtonBar;
class QSessionManager;
class BoardTreePane;
class CommandRegistry;
class DockShares;
class MainCommands;
class MainUiHost;
class MessageFilter;
class PluginMenu;
class StartNotices;
class UrlBar;
class TDlgKeyword;
class QToolBar;
class QAction;
class QActionGroup;
class QDockWidget;
class QLabel;
class QMenu;
class AviClipPlayer;
class QProgressBar;
class QWidget;
class TCh2Object;
class TFrmB;
class TFrmD;
class ThreadListPage;
class ToolBars;

class TFrmMain : public QMainWindow,
                 public StatusBarSink,
                 public MessageBoxHost,
                 public MessageWindowHost,
                 public SettingsWindowHost,
                 public ThreadViewerWindow {
    Q_OBJECT
public:
    // dataRoot: the folder that holds every file of the program. browsers
    // makes the thread viewer's browsers (the tests give recording ones);
    // by default they are web-engine browsers.
    explicit TFrmMain(const std::string& dataRoot, QWidget* parent = nullptr, TFrmC::BrowserFactory browsers = {});
    ~TFrmMain() override;

    // False when the start-up environment refused to run; the window then
    // closes as soon as it is shown.
    bool EnvReady = false;
    // Set once the window is closing.
    bool ShuttingDown = false;
    // Set once the shut-down has stopped the panes' handlers.
    bool MainClosing = false;
    // Set once a termination signal (a session ending) asked the program to
    // end: from then on no box waits for an answer.
    bool EndingBySignal = false;
    // Mode of the update check: -1 a silent check at start, 1 an update is
    // being installed (the window closes without saving the settings), 0
    // otherwise. The update command sets it.
    int AutoUpdateTag = 0;
    // The window's own HTTP client; its proxy follows the [Proxy] cells.
    HttpClient IdhTitle;
    // The URL history of UrlList.txt, read at start and written at close.
    StringList UrlHistory;
    // The program's arguments (Shift_JIS, without the options of the data
    // root and the demo) that the start-up work applies.
    std::vector<std::string> StartupArguments;

    // Status bar.
    QWidget* PnlStBase = nullptr;
    QLabel* PnlStMain = nullptr;
    QLabel* PnlStMouse = nullptr;
    QLabel* PnlStSub1 = nullptr;
    QLabel* PnlStSub2 = nullptr;
    QLabel* PnlStSub3 = nullptr;
    QProgressBar* CGauge1 = nullptr;
    QProgressBar* AnmAvi = nullptr;  // runs while workers work
    AviClipPlayer* BusyClip = nullptr;  // the settings' clip, when one is named

    // The four panes.
    QDockWidget* FrmA = nullptr;  // board tree
    QDockWidget* FrmB = nullptr;  // thread lists
    QDockWidget* FrmC = nullptr;  // thread viewer
    QDockWidget* FrmD = nullptr;  // favourite boards

    BoardTreePane* PaneA = nullptr;
    BoardButtonBar* TlbBoard = nullptr;
    TFrmB* PaneB = nullptr;
    TFrmC* PaneC = nullptr;
    TFrmD* PaneD = nullptr;  // the favourite-boards list in FrmD
    // The browsers of the thread viewer's tabs, also given to the compose
    // windows (empty: the real browser).
    TFrmC::BrowserFactory EditorBrowsers;

    // The commands (ActManager and the command module's list) and their
    // handlers; both belong to the window.
    CommandRegistry* Commands = nullptr;
    MainCommands* CommandHandlers = nullptr;
    // The action tool bars and their layout (ToolbarConf.ini, Button.ini).
    ToolBars* Bars = nullptr;
    // Customised buttons were read from Button.ini at start.
    bool ButtonsLoadedAtStart = false;

    // The main menu's submenus, in menu-bar order.
    QMenu* MnuFile = nullptr;
    QMenu* MnuCtrl = nullptr;
    QMenu* MnuBoardList = nullptr;
    QMenu* MnuThreadList = nullptr;
    QMenu* MnuThread = nullptr;
    QMenu* MnuRSS = nullptr;
    QMenu* MnuShow = nullptr;
    QMenu* MnuHelp = nullptr;
    // The colour themes, rebuilt each time it opens.
    QMenu* MnuShowTheme = nullptr;
    // Menus: tools (fixed items, the separator, one item per outside tool)
    // and skins.
    QMenu* MnuGear = nullptr;
    QAction* MnuGearSep = nullptr;
    // The plug-ins and their submenu of the tools menu (Main.PlugIn).
    PluginMenu* Plugins = nullptr;
    QMenu* PmnSkin = nullptr;

    // The URL bar (tool bar TlbURL with its box) and the input filter
    // (installed at the end of start-up, removed when the window closes).
    QToolBar* TlbURL = nullptr;
    UrlBar* UrlBox = nullptr;
    // The related-keyword window while it is open; it deletes itself when closed.
    QPointer<TDlgKeyword> KeywordWindow;
    MessageFilter* AppMessage = nullptr;

    // The model's window host; registered while the model root lives.
    MainUiHost* UiHost = nullptr;

    // The log utility's exit mode: finds and deletes old logs at close when
    // Frm_C.MaxLogSize is above 0. None until the log utility provides it.
    std::function<void()> TidyLogs;

    // A second instance's hand-over: raises the window and applies "/n",
    // "/s NAME", the URLs and "/c". One that comes before the start-up work
    // has ended (its board-list question open, say) is applied once it has:
    // the work would otherwise put its first page in front of the thread,
    // or close the thread's tab for the board-list refresh.
    void WMCopyData(const handover::Payload& payload);
    // A termination signal (SIGTERM, SIGINT, SIGHUP: a logout, a shut-down,
    // a terminal closed) or the session manager's order to end: the program
    // ends within moments, saving what an exit saves, whatever window, box
    // or outside program is open, and asks nothing. The text of each
    // compose window goes first to a file the next start tells of. Runs
    // again by itself until the last box has gone (MainWindowEnding.cpp).
    // One that comes before the window can close (before it is made and
    // shown, its settings read) is held until it can: the end then writes
    // them back as any end does.
    void endBySignal();
    // The session manager's request to save before it ends the session
    // (the application's commit request): the text of each compose window
    // is kept as for a signal's end. With one open, the reader is asked
    // first only where the session manager allows a question; Cancel then
    // cancels the logout through the session manager and keeps nothing.
    void commitSession(QSessionManager& manager);
    // The start-up message: queues RunStartup.
    void WMStartDownload();
    // The start-up work, on the main thread.
    void RunStartup();
    // Loads the skin named (the built-in one for its own name or ""), checks
    // its skin-menu item and shows the active thread again. False when the
    // name is no skin.
    bool SelectSkin(const std::string& name);
    // Rebuilds the skin menu from the skin folder.
    void LoadSkinMenu();
    // Fixed panes can be neither moved nor floated; only closed.
    void applyDockFixed(bool fixed);
    // The snapshot the command-state update reads.
    CommandContext commandContext() const;

    // StatusBarSink
    void setPanelText(int pane, const std::string& sjisText) override;
    void setProgress(int percent) override;
    void setGaugeColor(uint32_t windowsColor) override;
    void refresh() override;

    // MessageBoxHost, MessageWindowHost
    int messageBox(const std::string& caption, const std::string& text, int buttons) override;
    void messageWindow(const std::string& text) override;
    void showMessageWindow(const std::string& caption, const std::string& text) override;
    // A window of its own that a command shows (a new version found): a
    // notice of the start while the start's notices are up.
    void startNoticeShown(QWidget* notice);

    // SettingsWindowHost
    void applyMainWindowBounds() override;
    void collectLiveSettings() override;

    // ThreadViewerWindow
    void showUrl(const std::string& url) override;
    void setMainCaption(const std::string& caption) override;
    void showWebPageState(const ThreadStateInfo& info) override;
    void renewActivePage() override;
    void closeAllPages() override;
    void showImageLink(const std::string& imageUrl) override;
    void popupPostMenu(int postNumber) override;
    void popupIdMenu() override;
    void replyToPost(int postNumber) override;
    void runCommand(const std::string& name) override;
    std::string urlBoxText() const override;
    // A scrapbook row clicked: its post in the thread view's popup.
    void showScrapbookPost(const std::string& url);
    bool mainWindowClosing() const override { return MainClosing; }

    // Window events (MainWindowEvents.cpp). Files dropped on the window:
    // dat files into the active board, Internet shortcuts opened; returns
    // the number of logs imported.
    int WMDropFiles(const std::vector<std::string>& files);
    // The program became active: the active thread tab takes the focus back
    // when the keys were in the thread pane.
    void AppActivate();
    // The program became inactive: the hover popup and the plain hint close.
    void AppDeactivate();
    // What the window system says of the program as a whole. Inactive counts
    // only once it has lasted kDeactivateSettleMs: under a busy window
    // system the focus can pass between two of the program's own windows
    // (a popup shown, a pane clicked) by way of none.
    void applicationStateChanged(Qt::ApplicationState state);
    static constexpr int kDeactivateSettleMs = 600;
    // A hint (Shift_JIS, "short|long") to show: its long part in the status
    // bar, or for "Res：n" post n of the active thread at the pointer.
    void AppHint(const std::string& sjisHint);

    // Time the shut-down waits for running workers before the model goes.
    static constexpr int kWorkerStopTimeoutMs = 5000;

signals:
    // The window has closed (the program ends).
    void windowClosed();
    // The start-up work has ended, however far it went.
    void startupFinished();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // The settings dialog's side of the window applies pane settings live.
    friend class MainSettingsHost;
    void FormCreate(const std::string& dataRoot, TFrmC::BrowserFactory browsers);
    void FormShow();
    void FormClose();
    void FormDestroy();

    void installWindowEvents();
    void createStatusBar();
    void createPanes(TFrmC::BrowserFactory browsers);
    void createCommands();
    void createMenus();
    void createUrlBar();
    void fillPaneMenus();
    void applyPanePlacement();
    void applyPaneATabCaptions();
    void selectStartNetwork();
    void openFirstPage();
    void restoreTabs(bool afterBoardListQuestion);
    void startPatrol();
    // The board-list refresh the start asked about.
    void refreshBoardList();
    void writeTabHistory(std::vector<std::string>& failed);
    // The compose windows still open at the exit: with texts, each one's
    // text goes to a file of its own; the files of their outside editors
    // still at work are noted too, for the next start to tell.
    void keepComposeWindowsForNextStart(bool texts);
    // What the last run kept of its compose windows, told once.
    void tellWhatTheLastRunKept();
    // Closes the menu or box on top; true while one was open.
    bool closeTopBoxOrMenu();
    void stopWorkers();
    QLabel* panel(int pane) const;
    // Runs the window's command of that name; false when there is none.
    bool runAction(const char* name);

    std::unique_ptr<TCh2Object> model_;
    DockShares* dockShares_ = nullptr;  // a child of the window
    // Whether the window was maximised when it was last shown (not
    // minimised): the state to save while it is hidden or minimised.
    bool lastShownMaximized_ = false;
    // A normal size waits a moment before it counts: a window manager that
    // maximises sends the new size first and the new state after it.
    QSize pendingNormalSize_;
    qint64 pendingNormalAt_ = -1;
    void commitNormalSize();
    void maximizeOnceShown();
    int maximizeTries_ = 0;
    // Times the program became active; a deactivation is acted on only if
    // none came after it.
    unsigned activations_ = 0;
    bool shownMaximized() const;
    QActionGroup* skinGroup_ = nullptr;
    // The history lines of the last run that no restore has opened yet: kept
    // in the history written at exit, so a skipped restore loses nothing.
    std::vector<std::string> unrestoredBoards_;
    std::vector<std::string> unrestoredThreads_;
    bool shownOnce = false;
    bool closedOnce = false;
    // The window's show has run whole (its settings read, the panes made):
    // from then on it can close.
    bool formShown_ = false;
    // The start-up work has ended; hand-overs that came before wait here.
    bool startupWorkDone_ = false;
    // Keys of ShortCut.ini that were not given to their commands, told once
    // the start-up work begins (Shift_JIS; empty when none).
    std::string droppedKeysNotice_;
    // The notices of the start, which have the keys before the window does.
    StartNotices* startNotices_ = nullptr;  // a child of the window
    // The pane that has the keys (as Cfg.Main.KeyPane counts them), noted
    // as they move once the start-up work has placed them; -1 before.
    int keyPane_ = -1;
    void notePaneWithKeys(QWidget* now);
    QMetaObject::Connection focusWatch_;  // notePaneWithKeys on every focus change
    // The end of the start-up work: the keys go to the pane that had them
    // at the last exit (the board tree at a first start, or when that pane
    // is hidden, floating, or the thread pane shows no thread), unless the
    // command line put a thread in front, which keeps them.
    void placeStartKeys();
    bool paneTakesStartKeys(int pane) const;
    // The dock of a pane as Cfg.Main.KeyPane counts them; nullptr for none.
    QDockWidget* paneDock(int pane) const;
    bool startGivenAddresses_ = false;  // the command line named addresses to open
    std::vector<handover::Payload> laterHandOvers_;
    uint32_t gaugeColor = 0xFFFFFFFFu;
};
