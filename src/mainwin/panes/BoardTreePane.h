#pragma once
// The board-tree pane: the network box, then a page control with the board
// tree of the current network, the favourites tree, the store tree and the
// fetched-threads tree, and the network menu that the board bar drops down.
//
// The model fills the trees and the menu through the TreeUi and MenuUi
// interfaces the pane hands out; every node stands for one line of a model
// list, and that line carries the node as its object. Opening a board hands
// its URL to the model root; opening a thread selects its row in the
// thread-list pane and runs the open command there. The favourites and the
// store are edited in place: folders are renamed by editing their labels,
// nodes are moved by dragging them within their tree, and thread rows
// dragged in from the thread-list pane are added or removed. Every change
// goes through the model's lists and is saved with TCh2Object::SaveLists.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainwin/panes/TreeWidgetUi.h"

class BoardButtonBar;
class QAction;
class QComboBox;
class QDockWidget;
class QDragMoveEvent;
class QDropEvent;
class QMainWindow;
class QMenu;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class StringList;
class TCh2Net;
class TFrmB;
class ThreadListPage;

class BoardTreePane : public QWidget {
    Q_OBJECT
public:
    explicit BoardTreePane(QWidget* parent = nullptr);
    ~BoardTreePane() override;

    QComboBox* CmbBBS = nullptr;  // the network box
    QTabWidget* Pgc = nullptr;
    QWidget* TabBoard = nullptr;
    QWidget* TabBookmark = nullptr;
    QWidget* TabStore = nullptr;
    QWidget* TabGetThre = nullptr;
    QTreeWidget* TreBoard = nullptr;
    QTreeWidget* TreBookmark = nullptr;
    QTreeWidget* TreStore = nullptr;
    QTreeWidget* TreGetThre = nullptr;
    QMenu* MnuNowNet = nullptr;  // the network menu, filled with the board tree
    QMenu* MnuBoardList = nullptr;
    QMenu* MnuBookmark = nullptr;
    QMenu* MnuGetThre = nullptr;
    QMenu* MnuRSS = nullptr;
    QTimer* Timer1 = nullptr;  // scrolls a tree while one of its own nodes is dragged near an edge

    // The node whose context menu is open; the pane's commands act on it
    // when it is set, else on the selected node. Cleared once the menu's
    // command has run.
    QTreeWidgetItem* PopupNode = nullptr;
    // The board-tree node whose hint is showing.
    QTreeWidgetItem* HintNode = nullptr;
    // 0 no scrolling, 1 up, 2 down, while something is dragged over a tree.
    int DragScroll = 0;

    TreeWidgetUi* boardTreeUi() { return boardTree_.get(); }
    TreeWidgetUi* bookmarkTreeUi() { return bookmarkTree_.get(); }
    TreeWidgetUi* storeTreeUi() { return storeTree_.get(); }
    TreeWidgetUi* logTreeUi() { return logTree_.get(); }
    MenuWidgetUi* networkMenuUi() { return networkMenu_.get(); }
    void setIconProvider(const TreeIconProvider& icons);
    // The pictures of the page tabs (15 board list, 41, 17, 18; 94 RSS).
    void setTabIconProvider(TreeIconProvider icons);
    // The pictures of the networks in the network box, by their index.
    void setNetworkIconProvider(TreeIconProvider icons) { networkIcons_ = std::move(icons); }

    // The thread-list pane whose fixed lists go with the favourites, store
    // and fetched-threads trees.
    void setThreadListPane(TFrmB* pane) { threadListPane_ = pane; }

    // Opens a board's URL. By default the model root's OpenUrl, with the
    // pane's new-tab setting and the on-line state.
    std::function<void(const std::string& url)> openUrl;
    // Runs a command of the main window by name, its enabling checked;
    // false when it did not run.
    std::function<bool(const std::string& name)> runCommand;
    // Shows an address in the main window's URL box (Shift_JIS).
    std::function<void(const std::string& url)> showUrl;
    // True once the main window has begun closing; none: it has not.
    std::function<bool()> windowClosing;

    // --- what the model asks of the pane ---
    // A network's item in the network box (name Shift_JIS, image its index).
    void addNetwork(const std::string& name, int image);
    void selectFirstNetworkItem();
    // The pages, menu and caption of a network of this kind (50 the RSS
    // reader); the thread-list pane follows.
    void showNetworkKind(int kind);
    // The favourites (0) or store (1) tree.
    TreeWidgetUi* bookmarkTree(int list);
    // 0 the favourites page in front, 1 the store page, -1 another.
    int activeBookmarkTreePage() const;

    // --- what the commands ask of the pane ---
    // The URL of the board a node of the board tree shows; empty for a
    // category or a node of no line.
    std::string boardUrlOf(QTreeWidgetItem* node) const;
    // The first line of the network's OtherBBS.ini that begins with a feed's
    // URL (the RSS reader); empty for none.
    std::string feedLine(const std::string& feedUrl) const;
    // The hint of a board-tree node: its text; for a board a line break,
    // "URL=" and its address (a feed's site, then its memo).
    std::string boardHintOf(QTreeWidgetItem* node) const;
    // Opens the board that a tree node shows. False when it shows none.
    bool openBoardNode(QTreeWidgetItem* node);
    // Opens the first board named board below the first category node whose
    // text is category (the board bar's buttons). False when there is none.
    bool openBoardByName(const std::string& category, const std::string& board);
    // Opens the first board-tree node whose text is caption (the network
    // menu's items).
    bool openBoardByCaption(const std::string& caption);

    // --- the board bar's buttons (each rewrites the network's mybutton.txt) ---
    // A board button or a category button's item with its hint
    // ("CATEGORY-NAME", Shift_JIS): the board under that category opens
    // (the tree selects it when Frm_A.TreeLink is on). A board that has
    // moved to another category is found by its name; its line and the
    // sender's hint take the new category.
    void BoardButtonClick(const std::string& hint, QObject* sender);
    // The first line whose name is caption goes; the bar is rebuilt.
    void MnuBoardButControlDeleteClick(const std::string& caption);
    // The file takes the buttons' new order: for each caption its first
    // line; the bar is rebuilt.
    void boardButtonsReordered(const std::vector<std::string>& captions);
    // Selects, in the thread-list pane's list, the row of the thread that a
    // node of the favourites, store or fetched-threads tree stands for (the
    // context menu's node, else the selected one). The list's page comes to
    // the front whether or not a row is found. False when none is.
    bool SelectThreadListItemOfNode(QTreeWidget* tree, ThreadListPage* list);
    // The favourites (0), store (1) or fetched-threads (2) page comes to the
    // front and its tree and list are filled.
    void showListPage(int which);

    // --- editing the favourites and store ---
    // A label may be edited on a folder node that is not the root.
    bool TreBookmarkEditing(QTreeWidget* tree, QTreeWidgetItem* node) const;
    // The folder takes the new name (a TAB becomes a blank) in the tree and
    // in its line, and the list is saved.
    void TreBookmarkEdited(QTreeWidget* tree, QTreeWidgetItem* node, const QString& name);
    // A node of the tree dropped on target: before a thread, at the end of a
    // folder; the lines follow in tree order and are saved. False when
    // nothing moved.
    bool moveBookmarkNode(QTreeWidget* tree, QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    // The selected row of the thread-list pane's active page dropped on a
    // node (none: the first node): its thread goes into the list, or out of
    // it when it is there already.
    void dropThreadRow(QTreeWidget* tree, QTreeWidgetItem* at);

    // The pane has become active (the keys came into it from outside it):
    // the board selected in the board tree shows its address again in the
    // status bar and the URL box, as choosing it did (a feed its own
    // address); any other node empties both. Nothing once the main window
    // has begun closing.
    void FormActivate();

    // Network box, page change and selection handlers.
    void CmbBBSChange(int index);
    void PgcChange(int index);
    // Tree colour and the rest of what the settings say about the pane.
    void applySettings();
    // The menus' items: the commands by their names.
    void fillMenus(const std::function<QAction*(const char* name)>& actionByName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void TreBoardClick(QTreeWidgetItem* item);
    void TreBoardDblClick(QTreeWidgetItem* item);
    void TreBoardChange(QTreeWidgetItem* item);
    void TreBoardMouseMove(const QPoint& pos);
    void TreBoardExpanded(QTreeWidgetItem* item);
    void TreBoardCollapsed(QTreeWidgetItem* item);
    void TreBoardExpanding(QTreeWidgetItem* item);
    void storeCategoryFlag(QTreeWidgetItem* item, bool expanded, const char* handlerName);
    void openSelectedBoard();
    void openThreadOfNode(QTreeWidget* tree);
    void contextPopup(QTreeWidget* tree, const QPoint& pos);
    bool TreBookmarkDragOver(QTreeWidget* tree, QDragMoveEvent* event);
    void TreBookmarkDragDrop(QTreeWidget* tree, QDropEvent* event);
    void TreBookmarkEndDrag(QTreeWidget* tree);
    void Timer1Timer();
    void forgetNodes(QTreeWidgetItem* node);
    QTreeWidget* listTreeOf(int which) const;
    ThreadListPage* paneListOf(QTreeWidget* tree) const;
    StringList* linesOf(QTreeWidget* tree) const;
    bool isRssNet() const;
    bool run(const char* name);
    TCh2Net* currentNet() const;

    std::unique_ptr<TreeWidgetUi> boardTree_;
    std::unique_ptr<TreeWidgetUi> bookmarkTree_;
    std::unique_ptr<TreeWidgetUi> storeTree_;
    std::unique_ptr<TreeWidgetUi> logTree_;
    std::unique_ptr<MenuWidgetUi> networkMenu_;
    TFrmB* threadListPane_ = nullptr;
    TreeIconProvider tabIcons_;
    TreeIconProvider networkIcons_;
    QTreeWidget* dragSource_ = nullptr;  // the tree whose own node is being dragged
    QTreeWidget* dragTree_ = nullptr;    // the tree the drag is over
    QMetaObject::Connection focusWatch_;  // FormActivate when the keys come in
};

// Puts a board-tree pane into the dock of the main window's board tree and
// the board bar onto the window's top edge, wired to each other. Returns the
// pane; the bar is the window's child named "TlbBoard".
BoardTreePane* installBoardTreePane(QMainWindow* window, QDockWidget* dock);

// Wires the board-tree pane and the thread-list pane to each other.
void linkPanes(BoardTreePane* boardTree, TFrmB* threadList);
