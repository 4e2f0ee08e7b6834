#pragma once
// The main window's side of the model's window interfaces: the network
// menus, the board tree and its menu, the board bar, the thread-list pages,
// the thread-viewer tabs, the busy indicator, the tray icon and sounds. Each
// call is forwarded to the pane that exists; a pane that is not there gives
// the interface's "none" answer.
//
// The main window makes one when it makes its panes and registers it with
// setModelUiHost() right before the model root is made.
#include <QObject>
#include <QPointer>

#include <functional>
#include <initializer_list>

#include <string>
#include <vector>

#include "model/objects/ModelUi.h"

class AviClipPlayer;
class BoardButtonBar;
class BoardTreePane;
class QAction;
class QActionGroup;
class QDockWidget;
class QMainWindow;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;
class TFrmB;
class TFrmD;

// The panes the host forwards to; any of them may be missing.
struct MainPanes {
    QMainWindow* window = nullptr;
    QDockWidget* FrmA = nullptr;
    QDockWidget* FrmB = nullptr;
    QDockWidget* FrmC = nullptr;
    QDockWidget* FrmD = nullptr;
    BoardTreePane* boardTree = nullptr;
    BoardButtonBar* boardBar = nullptr;
    TFrmB* threadLists = nullptr;
    TFrmD* favouriteBoards = nullptr;
    // The thread viewer answers the thread-tab calls (tabs, the active tab,
    // new tabs, the information page, the display worker, the page change).
    ModelUiHost* viewer = nullptr;
    // Shown while workers run.
    QWidget* busyIndicator = nullptr;
    // Plays in the indicator's place when it has a clip.
    AviClipPlayer* busyClip = nullptr;
};

class MainUiHost : public QObject, public ModelUiHost {
    Q_OBJECT
public:
    explicit MainUiHost(const MainPanes& panes, QObject* parent = nullptr);
    ~MainUiHost() override;

    const MainPanes& panes() const { return panes_; }
    void setThreadViewer(ModelUiHost* viewer) { panes_.viewer = viewer; }
    ModelUiHost* threadViewer() const { return panes_.viewer; }

    // The networks in the order they were made, and the one chosen.
    const std::vector<std::string>& networkNames() const { return networks_; }
    int selectedNetworkIndex() const;
    // Chooses network index and makes it current in the model root.
    void selectNetwork(int index);
    // The "BBS" menu of network radio items (tray and menus).
    QMenu* bbsMenu() const { return bbsMenu_; }

    int busyCount() const { return busyCount_; }
    bool loginChecked() const { return loginChecked_; }
    int networkKind() const { return networkKind_; }

    // The board-list refresh log, as the model reported it.
    const std::vector<std::string>& refreshLog() const { return refreshLog_; }
    void clearRefreshLog() { refreshLog_.clear(); }
    // While set, each report line goes there too (the refresh dialog's log).
    std::function<void(const std::string&)> refreshLogSink;

    // Tray icon: the setting Main.Tray and the window's minimise and restore.
    QSystemTrayIcon* trayIcon() const { return tray_; }
    // Minimised: with Main.Tray above 0 and a system tray present, the icon
    // shows and the window hides. True when the window went to the tray.
    bool minimizeToTray();
    // Back from the tray or from a minimise: the icon hides unless Main.Tray
    // is 2; the blinking stops.
    void restoredFromTray();
    // Shows the icon for good (Main.Tray 2).
    void showTrayIcon();
    // Brings the main window back to the front, also from the tray.
    void raiseWindow();

    // --- ModelUiHost ---
    void addNetwork(const std::string& name, int index) override;
    void selectFirstNetworkItem() override;
    void checkNetworkMenus(const std::string& name) override;
    void setTrayHint(const std::string& hint) override;
    void setLoginChecked(bool checked) override;
    void showNetworkKind(int kind) override;
    TreeUi* boardTree() override;
    MenuUi* networkMenu() override;
    BoardBarUi* boardBar() override;
    void showBoardBar(TCh2Net& net) override;
    void loadBoardBookmarks() override;
    void addRefreshLog(const std::string& text) override;

    bool threadListPaneShowing() override;
    bool threadViewHasFocus() override;
    int boardPageCount() override;
    BoardListPage* boardPage(int index) override;
    BoardListPage* addBoardPage() override;
    void runThreadListRefresh() override;

    int threadTabCount() override;
    ThreadTab* threadTab(int index) override;
    int activeThreadTabIndex() override;
    ThreadTab* addThreadTab(int index) override;
    std::string infoPageUrl() override;
    bool altKeyHeld() override;

    bool startDisplayWorker(TCh2Thread& thread, ThreadTab* tab, const std::string& fileName, int jumpTo, bool fetch,
                            int extra, bool preview, bool background) override;
    bool startTimingTest(TCh2Thread& thread, ThreadTab* tab) override;
    bool showAutoRenewDialog(TCh2Thread& thread) override;
    void showThreadProperty(TCh2Thread& thread) override;
    void openRssFeed(const std::string& feedUrl, const std::string& siteUrl) override;
    void showThreadState(TCh2Thread& thread) override;

    bool boardTreePaneShowing() override;
    TreeUi* bookmarkTree(int list) override;
    int activeBookmarkTreePage() override;
    ThreadListUi* fixedThreadList(int which) override;
    int activeFixedThreadListPage() override;
    void resetThreadListSortColumn() override;
    void threadViewerPageChanged() override;
    int boardBookmarkRowCount() override;
    UiHandle boardBookmarkItem(int row) override;
    void selectBoardBookmarkRow(int row) override;

    void busyAnimationStep(int delta) override;
    void setTrayIconIndex(int index) override;
    void setTrayAnimate(bool on) override;
    void playSound(const std::string& path) override;

private:
    QSystemTrayIcon* ensureTray();
    void addTrayCommands(std::initializer_list<const char*> names);
    void showTrayPicture(int index);
    // Runs the window's action of that name when it has one; false when not.
    bool triggerAction(const char* name);

    MainPanes panes_;
    std::vector<std::string> networks_;
    std::vector<QAction*> networkItems_;
    int selectedNetwork_ = -1;
    QMenu* bbsMenu_ = nullptr;
    QActionGroup* bbsGroup_ = nullptr;
    bool loginChecked_ = false;
    int networkKind_ = 0;
    std::vector<std::string> refreshLog_;
    int busyCount_ = 0;

    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QTimer* trayBlink_ = nullptr;
    int trayPicture_ = 0;
    int trayFrame_ = 0;
    QString trayHint_ = QStringLiteral("Zavel2");
};
