#pragma once
// The thread-list pane: a page control whose pages each hold one list.
//
// First the board pages (and the plain page bound to no board), then the
// fixed lists in their fixed order: favourites, store, fetched threads,
// scrapbook (kept hidden), RSS, drafts, search results. A page tells what it
// shows by its ThreadListPageKind. The pane keeps the sort state of its
// lists, opens the thread of a row, closes board pages, records the column
// widths of the board pages and reacts to the mouse on its tab strip.
//
// Commands of the main window run through runCommand, so their enabling
// applies; without one they do not run. The pane's own menu items (the
// importance, the title hiding, the properties, the board button and the
// favourite board) run the main window's handlers given in ownItems.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "mainwin/panes/ThreadListPage.h"
#include "platform/files/StringList.h"

class BoardTreePane;
class QAction;
class QComboBox;
class QToolBar;
class QToolButton;
class QDockWidget;
class QMenu;

class TFrmB : public QWidget {
    Q_OBJECT
public:
    explicit TFrmB(QWidget* parent = nullptr);
    ~TFrmB() override;

    ThreadListPages* Pgc = nullptr;
    QPointer<ThreadListPage> TabThreads;  // the plain page made with the pane
    ThreadListPage* TabBookmark = nullptr;
    ThreadListPage* TabStore = nullptr;
    ThreadListPage* TabGetThre = nullptr;
    ThreadListPage* TabScrapbook = nullptr;
    ThreadListPage* TabRss = nullptr;
    ThreadListPage* TabStock = nullptr;
    ThreadListPage* TabFind = nullptr;
    QMenu* MnuThreadListTab = nullptr;  // the tabs' menu
    QMenu* MnuThreadList = nullptr;     // the rows' menu

    // Sort state of the lists: one column and direction for every thread
    // list, one pair for the RSS list. The direction is that of the next sort.
    int ThreadSortColumn = 0;
    bool ThreadSortAscending = false;
    int RssSortColumn = 0;
    bool RssSortAscending = false;
    // Milliseconds of a steady clock at the last left-button release on a
    // board or plain tab; pushed 6000 ms back when no double click may follow.
    int64_t LastTabClick = 0;

    // Runs a command of the main window by name, its enabling checked;
    // false when it did not run.
    std::function<bool(const std::string& name)> runCommand;
    // The handlers of the pane's own menu items; an item without one does
    // nothing.
    struct OwnItemHandlers {
        std::function<void(int tag)> degree;              // "重要度(&J)": the item's tag
        std::function<void(const std::string& token)> zavel;  // the hiding action's hint
        std::function<void()> property;
        std::function<void()> addBoardButton;
        std::function<void()> addBoardBookmark;
    };
    OwnItemHandlers ownItems;
    // The drafts list's menu and its four commands; the main window gives
    // their handlers in stockHandlers. The menu enables them only while a
    // draft is selected, and a click on a draft (as Frm_B.MouseAct says)
    // runs ActStockListOpen.
    QMenu* PmuStockList = nullptr;
    QAction* ActStockListOpen = nullptr;
    QAction* ActStockListOpenEX = nullptr;
    QAction* ActStockListEdit = nullptr;
    QAction* ActStockListDelete = nullptr;
    struct StockListHandlers {
        std::function<void()> open;
        std::function<void()> openEX;
        std::function<void()> edit;
        std::function<void()> remove;
        std::function<void()> reload;  // the list read again as its page comes forward
    };
    StockListHandlers stockHandlers;
    // The pane's title-hiding action: its menu items put their hide token
    // ("zavel", "zavelEX") into its hint and run it.
    QAction* ActThreadZavel = nullptr;
    // Shows an address in the main window's URL box (Shift_JIS).
    std::function<void(const std::string& url)> showUrl;
    void setBoardTreePane(BoardTreePane* pane) { boardTreePane_ = pane; }
    // Pictures of the rows and of the tabs.
    void setIconProvider(ThreadListIconProvider provider) { Pgc->setIconProvider(std::move(provider)); }
    void setTabIconProvider(ThreadListIconProvider provider) { Pgc->setTabIconProvider(std::move(provider)); }

    // --- what the model asks of the pane ---
    // The fixed lists: 0 favourites, 1 store, 2 fetched threads.
    ThreadListPage* fixedThreadList(int which) const;
    // 0, 1 or 2 when that fixed list is the active page, else -1.
    int activeFixedThreadListPage() const;
    void resetThreadListSortColumn() { ThreadSortColumn = 0; }

    // --- what the commands ask of the pane ---
    ThreadListPage* activePage() const { return Pgc->activePage(); }
    // Brings a page to the front without the page-change handling (which
    // may rebuild the lists the caller is working on).
    void activatePageQuietly(ThreadListPage* page);
    // The board of the active page when it is a board page, else none.
    TCh2Board* GetActiveBoard() const;
    // The address of a row of a page (kind 0 dat URL, 1 read URL).
    std::string rowUrl(const ThreadListPage* page, int row, int kind) const;
    // The address of the active page's selected row; empty when none.
    std::string selectedRowUrl(int kind) const;
    // Opens the thread of the active list's selected row, as the open
    // command does: the RSS page opens its item (ActRssPageOpen); a thread
    // opens online in the foreground, in a new tab as Frm_C.NewTabOpen says,
    // inverted while Shift is held without Ctrl. False when nothing opened.
    bool ThreadListOpen(Qt::KeyboardModifiers modifiers);
    // Closes the board or plain page at index: its board is freed when it has
    // no open thread, else only unlinked from the page. Fixed pages stay.
    // The tab before it becomes active. False when nothing was closed.
    bool ClosePage(int index);
    // Closes the active page: a board or plain page as above, the drafts or
    // search page by hiding its tab; then the page-change handling runs.
    void CloseActivePage();

    // Sorts a list by a column in the direction its flag holds, changing no state.
    void SortList(ThreadListPage* page, int column);
    // A header click: the first click on a column sorts ascending, each
    // further click on the same column reverses the order.
    void LsvThreListColumnClick(ThreadListPage* page, int column);
    void LsvRssColumnClick(int column);

    // --- the thread-title find bar (TFrmBFind.cpp) ---
    QToolBar* TlbFrmBFind = nullptr;
    QToolButton* PnlFindMode = nullptr;  // shows and flips Frm_B.FindMode
    QComboBox* CmbFind = nullptr;
    QToolButton* ButFindEnter = nullptr;
    QToolButton* ButFindMove = nullptr;
    QToolButton* ButFindReturn = nullptr;
    // The find box's history (FindTitleList.txt), most recent first, at most 20.
    StringList FindTitleHistory;
    static constexpr int kMaxFindHistory = 20;
    void loadFindHistory(const std::string& path);
    bool saveFindHistory(const std::string& path) const;
    // Narrows the active board page to the titles holding text: with
    // Frm_B.FindMode on, by deleting the other rows of the list; otherwise
    // by showing the board's list again with only those titles. Other pages
    // only say that it works on board pages.
    void FilterThreadTitles(const std::string& text);
    // Selects the next row (previous one with backward) whose title holds
    // text, wrapping around once.
    void FindNextThreadTitle(const std::string& text, bool backward);
    void PnlFindModeClick();
    void ButFindEnterClick();
    void ButFindMoveClick(bool backward);

    // --- the scrapbook list (TFrmBScrapbook.cpp) ---
    // Fills the scrapbook page from Scrapbook.txt, one row a line in file
    // order; a missing file gives an empty list.
    void LoadScrapbookList();
    // A click in the scrapbook list: the post of the row in a popup (once
    // for the same row), its address in the status bar; outside the rows,
    // the popup closes.
    void LsvScrapbookClick();
    std::string LastScrapbookUrl;
    // What the thread-view pane does for it: show the post at a read
    // address in its popup, close that popup.
    std::function<void(const std::string& url)> showScrapbookPost;
    std::function<void()> closePostPopup;

    // Tab position, width and list fonts from the settings.
    void ApplyTabSettings();
    // Which fixed pages show: drafts and search as the settings say, the
    // favourites, store and fetched-threads pages on every network but the
    // RSS reader (kind 50), the RSS page only there; the scrapbook never.
    void applyPageVisibility();
    void showNetworkKind(int kind);
    // Entering a page: both sort directions become ascending; a board page
    // makes its board current; the favourites, store and fetched-threads
    // pages have the board-tree pane fill their tree and list.
    void PgcChange();

    // The menus' items: the commands by their names (actionByName gives
    // none for a name it does not know) and the pane's own items.
    void fillMenus(const std::function<QAction*(const char* name)>& actionByName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createFindBar();
    void pushFindHistory(const std::string& text);
    void showFindMode();
    void wirePage(ThreadListPage* page);
    bool run(const char* name);
    void pageChanged(int index);
    void PgcChanging(ThreadListPage* leaving);
    bool PgcMouseUp(QMouseEvent* event);
    void rowClicked(ThreadListPage* page, bool doubleClick);
    void LsvStockClick(ThreadListPage* page, bool doubleClick);
    void createStockListMenu();
    void showActiveUrl();
    void showRowUrl(ThreadListPage* page);
    static int64_t nowMs();

    BoardTreePane* boardTreePane_ = nullptr;
    bool quiet_ = false;
    QPointer<ThreadListPage> lastPage_;
};

// Puts a thread-list pane into the dock and returns it (owned by the dock).
TFrmB* installThreadListPane(QDockWidget* dock);
