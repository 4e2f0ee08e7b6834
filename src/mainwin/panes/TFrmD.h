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
//
// A floating pane keeps where it is and the height it rolls down to as its
// own state, never read back from the window while the window manager may
// still be answering: a roll, or the first mapping of the window, passes
// through sizes and places that are no one's (a window being mapped can
// read as standing at 0,0). Only the reader's hand (a drag or resize, made
// through the program or the window manager) and the program's own
// placing change them.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QDockWidget;
class QIcon;
class QLabel;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
enum class OnScreen;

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

    // The floating pane's expanded height: the saved one, as the screen
    // allowed it, or the last one the reader gave it by hand.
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
    // Puts the floating pane (hidden, floating already) at its saved
    // rectangle, whole on a screen, moved and shrunk no more than that
    // takes; its place and height are then the ones it keeps.
    void placeFloating(const QRect& saved);
    // Where the floating pane is: the last place the program put it or the
    // reader moved it to.
    QPoint floatingPlace() const;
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
    // Puts the floating pane at geometry by the rule given, as the program's
    // own doing: the place and size it takes are kept as the pane's.
    void placeAs(const QRect& geometry, OnScreen rule);
    // What the dock's moves and resizes mean: the reader's hand, the window
    // manager's answer to a roll, or a window not yet on the screen.
    void dockMoved(bool fromWindowSystem);
    void dockResized(bool fromWindowSystem);
    // The window system's own word on the dock's size (its native window).
    void sizeReported(int height);
    bool onScreen() const;
    void watchNativeWindow();

    QDockWidget* dock_;
    bool rolledUp_ = false;
    int rolledHeight_ = 1;
    // Where the floating pane is, once the program has put it somewhere.
    QPoint place_;
    bool placeKnown_ = false;
    // FullHeight came from the saved rectangle (or the reader's hand) rather
    // than the default.
    bool heightKnown_ = false;
    // The program is placing or rolling the pane: what the dock hears now is
    // its own request.
    bool placing_ = false;
    // From a roll's request until the window manager has told the size asked
    // for: the sizes and places it tells meanwhile are its own steps.
    bool rollPending_ = false;
    int rollTarget_ = 0;
    // The heights asked for since the last roll asked for with none to be
    // answered, the latest last. The window manager answers them in the
    // order asked, and may first tell a size it still has from before them
    // (its answer to a request to raise the pane): the latest height told
    // then is no answer yet, and an earlier one told after it shows that
    // the latest is still to come.
    std::vector<int> asked_;
    // The last height the window system told for the native window (-1
    // while it has told none).
    int reportedHeight_ = -1;
    QObject* watchedNative_ = nullptr;
};

class QMainWindow;
// Puts the pane into its dock, captioned "お気に入り板".
TFrmD* installFavouriteBoardsPane(QDockWidget* dock);
