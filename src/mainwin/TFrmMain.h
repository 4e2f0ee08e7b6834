#pragma once
// The main window: the four dockable panes, the status bar with its five text
// panes and progress gauge, the message routines' windows and the tools menu.
// It prepares the start-up environment when it is created, reads the settings
// when it is first shown and writes them back when it closes.
#include <QMainWindow>
#include <string>

#include "platform/HttpClient.h"
#include "platform/StringList.h"
#include "platform/UiHooks.h"
#include "shared/MessageBox.h"
#include "shared/Settings.h"

class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QProgressBar;
class QWidget;

class TFrmMain : public QMainWindow,
                 public StatusBarSink,
                 public MessageBoxHost,
                 public MessageWindowHost,
                 public SettingsWindowHost {
    Q_OBJECT
public:
    // dataRoot: the folder that holds every file of the program.
    explicit TFrmMain(const std::string& dataRoot, QWidget* parent = nullptr);
    ~TFrmMain() override;

    // False when the start-up environment refused to run; the window then
    // closes as soon as it is shown.
    bool EnvReady = false;
    // Set once the window is closing.
    bool ShuttingDown = false;
    // The window's own HTTP client; its proxy follows the [Proxy] cells.
    HttpClient IdhTitle;
    // The URL history of UrlList.txt, read at start.
    StringList UrlHistory;

    // Status bar.
    QWidget* PnlStBase = nullptr;
    QLabel* PnlStMain = nullptr;
    QLabel* PnlStMouse = nullptr;
    QLabel* PnlStSub1 = nullptr;
    QLabel* PnlStSub2 = nullptr;
    QLabel* PnlStSub3 = nullptr;
    QProgressBar* CGauge1 = nullptr;

    // The four panes.
    QDockWidget* FrmA = nullptr;  // board tree
    QDockWidget* FrmB = nullptr;  // thread lists
    QDockWidget* FrmC = nullptr;  // thread viewer
    QDockWidget* FrmD = nullptr;  // favourite boards

    // Tools menu: fixed items, the separator, then one item per outside tool.
    QMenu* MnuGear = nullptr;
    QAction* MnuGearSep = nullptr;

    // StatusBarSink
    void setPanelText(int pane, const std::string& sjisText) override;
    void setProgress(int percent) override;
    void setGaugeColor(uint32_t windowsColor) override;
    void refresh() override;

    // MessageBoxHost, MessageWindowHost
    int messageBox(const std::string& caption, const std::string& text, int buttons) override;
    void messageWindow(const std::string& text) override;
    void showMessageWindow(const std::string& caption, const std::string& text) override;

    // SettingsWindowHost
    void applyMainWindowBounds() override;
    void collectLiveSettings() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void FormCreate(const std::string& dataRoot);
    void FormShow();
    void FormClose();
    void FormDestroy();

    void createStatusBar();
    void createPanes();
    void createMenus();
    void applyPanePlacement();
    QLabel* panel(int pane) const;

    bool shownOnce = false;
    bool closedOnce = false;
    uint32_t gaugeColor = 0xFFFFFFFFu;
};
