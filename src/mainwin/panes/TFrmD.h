#pragma once
// The favourite-boards pane: a list of the boards of the current list of
// favourite boards (Ch2Obj->BoardBookMarkLines, the file Frm_D.List names),
// its tool bar of favourite-board commands, its status line and its menu,
// from which boards open and lists are made, copied, deleted and switched.
//
// Every row is the object of its model line, so a row finds its line
// whatever order the list is sorted in. The pane lives in its dock; while
// the dock floats it shrinks to its caption when the mouse leaves and grows
// back when the mouse comes in, unless the no-shrink mode is on.
#include <QWidget>

#include <functional>
#include <string>

class QAction;
class QDockWidget;
class QIcon;
class QLabel;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

class TFrmD : public QWidget {
    Q_OBJECT
public:
    TFrmD(QDockWidget* dock, QWidget* parent = nullptr);
    ~TFrmD() override;

    QToolBar* ActionToolBar1 = nullptr;
    QTreeWidget* LsvBoardBM = nullptr;
    QLabel* StbMain = nullptr;
    QMenu* MnuBoardBM = nullptr;
    QMenu* MnuListSelect = nullptr;
    QAction* MnuList = nullptr;  // "&1：デフォルト", the default list
    QAction* ActOpenBoard = nullptr;
    QAction* ActOpenBoardEX = nullptr;
    QAction* ActBrowser = nullptr;
    QAction* ActMakeList = nullptr;
    QAction* ActCopyList = nullptr;
    QAction* ActDeleteList = nullptr;

    // The floating pane's expanded height.
    int FullHeight = 282;
    // The column of the last sort by a column click, and its direction.
    int SortColumn = 0;
    bool SortAscending = true;

    // What the main window gives the pane.
    // Asks for a text (caption, prompt, proposal); false when cancelled.
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& text)> askText;
    // The icon of a network kind (0, 99, 50); a null icon for none.
    std::function<QIcon(int kind)> networkIcon;
    // The thread-list pane takes the focus after a board opened, when showing.
    std::function<void()> focusThreadList;
    // The up and down commands follow the sort (enabled only in "No" order).
    std::function<void(bool enabled)> setMoveEnabled;
    // Each showing of the pane: the mode commands take their marks.
    std::function<void()> shown;
    // The main window's URL box shows the selected board's address.
    std::function<void(const std::string& url)> showUrl;

    // Refills the list from the model's lines (only while the pane shows).
    void LoadBoardBookmarks();
    // Start-up's last word after the first fill: status line, FullHeight.
    void SyncPanel();
    void MoveBoardBookmark(bool up);
    void DeleteBoardBookmark(int line);
    void SortBoardBookmarks(bool ascending);
    int CompareBoardBookmarkItems(const QTreeWidgetItem* a, const QTreeWidgetItem* b, int column) const;

    // The rows as the list shows them, and the line a row carries (-1 none).
    int rowCount() const;
    QTreeWidgetItem* row(int index) const;
    int lineOf(const QTreeWidgetItem* item) const;
    void selectRow(int index);
    QTreeWidgetItem* selectedItem() const;

    void ActOpenBoardExecute();
    void ActOpenBoardEXExecute();
    void ActBrowserExecute();
    void ActMakeListExecute();
    void ActCopyListExecute();
    void ActDeleteListExecute();
    void MnuListSelectClick();
    void MnuListClick(QAction* item);
    void LsvBoardBMColumnClick(int column);

    void ExpandPanel();
    void ShrinkPanel(bool checkButton = true);
    // Rolled up to its caption, its list out of sight.
    bool rolledUp() const { return rolledUp_; }
    // The height of the floating pane when not rolled up: what it is saved
    // with, whether it is rolled up or not.
    int unrolledHeight() const;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void openSelected(bool alwaysNewTab);
    std::string selectedUrl() const;
    void showStatusOf(const QTreeWidgetItem* item);
    void selectionChanged(const QTreeWidgetItem* item);
    // The file name of a list the user names; empty (and said) when refused.
    std::string askListFile();
    void loadList(const std::string& fileName);
    bool floating() const;
    // The floating pane rolled down to height, or up to its caption.
    void rollTo(int height);
    // The floating pane's height when rolled up to its caption.
    int captionHeight() const;
    void setRolledUp(bool up);

    QDockWidget* dock_;
    bool rolledUp_ = false;
    int rolledHeight_ = 1;
};

class QMainWindow;
// Puts the pane into its dock, captioned "お気に入り板".
TFrmD* installFavouriteBoardsPane(QDockWidget* dock);
