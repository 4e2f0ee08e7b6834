#pragma once
// The action tool bars of the main window and its panes, their default
// buttons, the layout kept in ToolbarConf.ini and the buttons kept in
// Button.ini, and the lookup of every tool bar by its component name for the
// show/hide commands.
//
// Qt has no cool bars: the main window's bars are its top tool-bar area (the
// band order and row breaks of "ClbMain" become the order of its tool bars
// and their breaks), a pane's bars sit at the top of the pane. The menu bar
// stands for TlbMainMenu. Bands of bars this window does not have are kept as
// read and written back.
#include <QObject>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mainwin/bars/ToolbarConf.h"

class CommandRegistry;
class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;
class TFrmMain;

// One button of a bar's default contents: a command of the main list by name
// (a separator entry such as "Action1" makes a divider).
struct ToolBarItem {
    std::string_view command;
};

struct ToolBarDefault {
    std::string_view bar;  // "TlbMain"; "" for an entry with no bar attached
    std::vector<ToolBarItem> items;
};

// The eight entries of the bar collection, in order.
const std::vector<ToolBarDefault>& defaultToolBarContents();

class ToolBars : public QObject {
    Q_OBJECT
public:
    explicit ToolBars(TFrmMain& window, CommandRegistry& commands);

    // The action tool bars made here: TlbMain, TlbFrmA, TlbFrmB, TlbFrmC.
    QToolBar* TlbMain = nullptr;
    QToolBar* TlbFrmA = nullptr;
    QToolBar* TlbFrmB = nullptr;
    QToolBar* TlbFrmC = nullptr;
    // Pane D's bar, when the pane has a place for it.
    QToolBar* TlbFrmD = nullptr;

    // The status bar's tool bar: the Zavel menu (settings and networks), the
    // skin menu, and the two display limits.
    QToolBar* TbrStTool = nullptr;
    QToolButton* ButChangeBBS = nullptr;
    QToolButton* ButChangeSkin = nullptr;
    QComboBox* CmbThreCount = nullptr;
    QComboBox* CmbResCount = nullptr;
    QMenu* MnuZavel = nullptr;
    // The tool bars' context menu.
    QMenu* MnuToolBar = nullptr;

    // Builds the status bar's tool bar with the network and skin menus.
    void buildStatusTools(QMenu* networks, QMenu* skins);
    // The limits' boxes show the settings (after the settings are read).
    void showDisplayLimits();
    // A limit's box changed: its text, trimmed, as a decimal number; not a
    // number makes it 0 and the box "0".
    void CmbThreCountChange();
    void CmbResCountChange();
    // The bars pop up menu on a right click.
    void useContextMenu(QMenu* menu);

    // The widget that stands for a tool bar's name (TlbBBS is the network
    // box, TlbThreadTitle the title button, TlbMainMenu the menu bar); null
    // when the window has none of that name.
    QWidget* bar(std::string_view name) const;
    // Whether a bar shows: it is not hidden and neither is its pane.
    bool barShowing(std::string_view name) const;

    // Button.ini: the buttons of the action tool bars as customised; read at
    // start when it exists. Lines naming no command are skipped.
    bool LoadButtons(const std::string& path);
    bool SaveButtons(const std::string& path) const;
    // The design buttons of a bar again.
    void resetButtons(std::string_view bar);
    // The commands on a bar, separators by their entry names.
    std::vector<std::string> buttonsOf(std::string_view bar) const;
    void setButtons(std::string_view bar, const std::vector<std::string>& commands);

    // ToolbarConf.ini. Load leaves the design layout when the file is
    // missing, and sets the ten bar commands' marks from what shows.
    void LoadLayout(const std::string& path);
    bool SaveLayout(const std::string& path);
    // The layout as it stands now, as SaveLayout would write it.
    std::vector<CoolBarBands> currentLayout() const;

    // Row.ini: the columns (widths and order) of the fixed lists of the
    // thread-list pane and of the favourite-boards list, one section per
    // list view. Saving keeps the sections of views this window lacks;
    // loading applies what it can read and passes over the rest.
    bool SaveColumns(const std::string& path) const;
    void LoadColumns(const std::string& path);

    // The bar shown or hidden by each of the ten visibility commands.
    static std::string_view barOfCommand(std::string_view command);
    // Marks the ten commands from what shows.
    void showBarMarks();

private:
    QToolBar* makeBar(const char* name, const QString& title);
    QToolBar* actionBar(std::string_view name) const;
    void fill(QToolBar* bar, const std::vector<std::string>& commands);
    void applyMainOrder();

    TFrmMain& w_;
    CommandRegistry& reg_;
    std::vector<CoolBarBands> layout_;
    // The commands on each action bar, in button order.
    std::vector<std::pair<std::string, std::vector<std::string>>> buttons_;
};
