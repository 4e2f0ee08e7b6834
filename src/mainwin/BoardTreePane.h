#pragma once
// The board-tree pane: a page control with the board tree of the current
// network, the favourites tree, the store tree and the fetched-threads tree,
// and the network menu that the board bar drops down. The model fills the
// trees and the menu through the TreeUi and MenuUi interfaces the pane hands
// out; activating a board opens it through the model root.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "mainwin/TreeWidgetUi.h"

class BoardButtonBar;
class QDockWidget;
class QMainWindow;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TCh2Net;

class BoardTreePane : public QWidget {
    Q_OBJECT
public:
    explicit BoardTreePane(QWidget* parent = nullptr);
    ~BoardTreePane() override;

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

    TreeWidgetUi* boardTreeUi() { return boardTree_.get(); }
    TreeWidgetUi* bookmarkTreeUi() { return bookmarkTree_.get(); }
    TreeWidgetUi* storeTreeUi() { return storeTree_.get(); }
    TreeWidgetUi* logTreeUi() { return logTree_.get(); }
    MenuWidgetUi* networkMenuUi() { return networkMenu_.get(); }
    void setIconProvider(const TreeIconProvider& icons);

    // The list the fetched-threads page fills beside its tree (the
    // thread-list pane's page); none by default.
    void setLogListView(ThreadListUi* list) { logList_ = list; }

    // Opens a board's URL. By default the model root's OpenUrl, with the
    // pane's new-tab setting and the on-line state.
    std::function<void(const std::string& url)> openUrl;

    // The URL of the board a node of the board tree shows; empty for a
    // category or a node of no line.
    std::string boardUrlOf(QTreeWidgetItem* node) const;
    // Opens the board that a tree node shows. False when it shows none.
    bool openBoardNode(QTreeWidgetItem* node);
    // Opens the first board named board below the first category node whose
    // text is category (the board bar's buttons). False when there is none.
    bool openBoardByName(const std::string& category, const std::string& board);
    // Opens the first board-tree node whose text is caption (the network
    // menu's items).
    bool openBoardByCaption(const std::string& caption);

private:
    void TreBoardItemActivated(QTreeWidgetItem* item);
    void TreBoardExpanded(QTreeWidgetItem* item);
    void TreBoardCollapsed(QTreeWidgetItem* item);
    void TreBoardExpanding(QTreeWidgetItem* item);
    void storeCategoryFlag(QTreeWidgetItem* item, bool expanded, const char* handlerName);
    void PgcChange(int index);
    TCh2Net* currentNet() const;

    std::unique_ptr<TreeWidgetUi> boardTree_;
    std::unique_ptr<TreeWidgetUi> bookmarkTree_;
    std::unique_ptr<TreeWidgetUi> storeTree_;
    std::unique_ptr<TreeWidgetUi> logTree_;
    std::unique_ptr<MenuWidgetUi> networkMenu_;
    ThreadListUi* logList_ = nullptr;
};

// Puts a board-tree pane into the dock of the main window's board tree and
// the board bar onto the window's top edge, wired to each other. Returns the
// pane; the bar is the window's child named "TlbBoard".
BoardTreePane* installBoardTreePane(QMainWindow* window, QDockWidget* dock);
