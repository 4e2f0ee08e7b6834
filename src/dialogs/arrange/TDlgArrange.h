#pragma once
// The favourites organiser ("お気に入り/スレッド倉庫の整理"): the favourites
// and the thread store side by side as trees, rearranged by drag and drop
// within a tree or across, with new folders and removals. Closing applies
// the edits (both files written, each atomically) or discards them.
//
// Each tree node carries its line's fields (the line without its indent)
// and where that line stood in the copy the trees were built from. The
// lists are written back in tree order with each line's text as the list
// holds it by then, so a change made meanwhile is kept; lines the user did
// not move keep their indent as it stood. A new folder goes into its list
// and file at once, by itself: the lists in memory and the files stay the
// same lists at every moment.
#include <QDialog>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/arrange/ArrangeMerge.h"
#include "platform/files/StringList.h"

class QAction;
class QLabel;
class QSplitter;
class QStatusBar;
class QTimer;
class QToolBar;
class TDlgArrange;

// One of the two trees: drags go through the organiser's rules.
class ArrangeTree : public QTreeWidget {
    Q_OBJECT
public:
    ArrangeTree(TDlgArrange* owner, QWidget* parent);
    // 0 none, 1 up, 2 down: the auto-scroll while a drag is near an edge.
    int ScrollDirection = 0;

protected:
    void startDrag(Qt::DropActions supported) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    bool acceptsDrag(QDropEvent* e, ArrangeTree** source) const;
    TDlgArrange* owner_;
    QTimer* scrollTimer_;
};

class TDlgArrange : public QDialog {
    Q_OBJECT
public:
    // Works on the model root's favourites and store lines.
    explicit TDlgArrange(QWidget* owner);
    ~TDlgArrange() override;

    ArrangeTree* TreBookmark = nullptr;
    ArrangeTree* TreStore = nullptr;
    QLabel* PnlBookmark = nullptr;
    QLabel* PnlStore = nullptr;
    QSplitter* Splitter1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QStatusBar* StatusBar = nullptr;
    QAction* ActCloseEx = nullptr;
    QAction* ActClose = nullptr;
    QAction* ActFolder = nullptr;
    QAction* ActRemove = nullptr;
    QAction* ActModify = nullptr;
    bool DiscardEdits = false;
    StringList BookmarkBackup;
    StringList StoreBackup;

    // Asks for a folder name (proposal in, name out, Shift_JIS); false on
    // cancel. Tests replace it.
    std::function<bool(std::string& name)> askFolderName;

    // The lines a tree stands for, in tree order, indented by level.
    static std::vector<std::string> treeLines(const QTreeWidget* tree);
    // The nodes of a tree in tree order, with where their lines came from.
    static std::vector<ArrangedNode> treeNodes(const QTreeWidget* tree);
    // The two lists as applying would write them now.
    ArrangedLists arrangedLists() const;
    // Fills a tree from list lines (the copy of list 0 or, with store, 1).
    static void buildTree(QTreeWidget* tree, const StringList& lines, bool store);
    static std::string fieldsOf(const QTreeWidgetItem* node);
    static bool isFolder(const QTreeWidgetItem* node);

    // A drag may start: no root folder among the nodes.
    bool canDrag(const QTreeWidget* source) const;
    // The drop: the source tree's selected siblings onto target in dropTree.
    // Within one tree a move; across trees a move, or a copy with copy set.
    void dropNodes(QTreeWidget* source, QTreeWidget* dropTree, QTreeWidgetItem* target, bool copy);
    // The selected nodes of a tree in tree order, siblings of the current one.
    static QList<QTreeWidgetItem*> selectedInOrder(const QTreeWidget* tree);

    void BuildTrees();
    void ActFolderExecute();
    void ActRemoveExecute();
    void TreBookmarkChange(QTreeWidgetItem* node);
    void TreeEnter(QTreeWidget* tree);
    QTreeWidget* focusedTree() const { return focused_; }
    void setFocusedTree(QTreeWidget* tree) { focused_ = tree; }

    // Escape closes as the close box does, so the close steps always run.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool inClose_ = false;
    // Writes both files as one change from arrangedLists() and makes them
    // the lists in memory. False (and told) on failure, nothing changed.
    bool saveArranged();
    // A new folder's line into list (0 favourites, 1 store) and its file.
    bool writeNewFolder(int list, QTreeWidgetItem* node);
    QTreeWidget* focused_ = nullptr;
    bool built_ = false;  // the trees hold the lists: closing may write them back
    bool buildQueued_ = false;
};
