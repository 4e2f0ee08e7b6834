#pragma once
// The model's links to the windows.
//
// The model objects never hold a widget. A board's page in the thread-list
// pane, a thread's browser tab, a compose window, the trees and menus the
// networks fill, and the main window itself are reached through the small
// interfaces below. The windows implement them and the main window registers
// one ModelUiHost with setModelUiHost(); with no host registered (the tests)
// every call that would touch a window is skipped, so the model runs headless.
//
// Every method of ModelUiHost has a default body that does nothing (or answers
// "none"), so adding a method here never breaks an implementation. The small
// per-object interfaces (ThreadTab, BoardListPage, ...) are pure: whoever
// hands one to the model implements all of it.
//
// Everything here is called on the main thread only.

#include <span>
#include <string>
#include <vector>

#include "model/objects/ReadingAnchor.h"

class TCh2Board;
class TCh2Net;
class TCh2Thread;
class StringList;

// An opaque handle of a tree node or menu item owned by the windows. The
// model stores it as the attached object of a list line (StringList::object)
// and hands it back; it never looks inside.
using UiHandle = void*;

// A tree view (board tree, favourites and store trees, fetched-threads tree).
class TreeUi {
public:
    virtual ~TreeUi() = default;
    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;
    // Detaches (false) or re-attaches (true) the tree's expand, collapse and
    // change handlers while the model rebuilds it.
    virtual void setHandlersEnabled(bool enabled) = 0;
    virtual void clear() = 0;
    // parent nullptr adds a root node.
    virtual UiHandle addNode(UiHandle parent, const std::string& text, int image, int selectedImage) = 0;
    virtual void deleteNode(UiHandle node) = 0;
    virtual UiHandle parentNode(UiHandle node) const = 0;
    virtual int childCount(UiHandle node) const = 0;
    virtual UiHandle lastNode() const = 0;       // the last node of a walk of all nodes
    virtual UiHandle firstNode() const = 0;
    virtual UiHandle selectedNode() const = 0;
    virtual int absoluteIndex(UiHandle node) const = 0;
    virtual UiHandle nodeAt(int absoluteIndex) const = 0;
    virtual int nodeCount() const = 0;
    virtual int level(UiHandle node) const = 0;
    virtual std::string text(UiHandle node) const = 0;
    virtual void setExpanded(UiHandle node, bool expanded) = 0;
    virtual void selectNode(UiHandle node) = 0;
    virtual void setNodeImage(UiHandle node, int image, int selectedImage) = 0;
    virtual void setFocus() = 0;
    // The node's picture; -1 when the tree cannot tell.
    virtual int nodeImage(UiHandle node) const { return -1; }
};

// A menu whose items the model builds (the network menu of the board bar).
class MenuUi {
public:
    virtual ~MenuUi() = default;
    virtual void clear() = 0;
    // parent nullptr adds a top-level item.
    virtual UiHandle addItem(UiHandle parent, const std::string& caption, int image, int tag) = 0;
    virtual void removeLastItem() = 0;
    virtual int itemCount() const = 0;
    virtual void setCaption(const std::string& caption) = 0;
    // The top-level item at index starts a new column.
    virtual void setColumnBreak(int index) = 0;
};

// One drop-down entry of a category button on the board bar: a board of
// that category. hint is category + "-" + the board's name.
struct BoardButtonItem {
    std::string caption;
    std::string hint;
};

// The board bar: the network button, a separator, then the user's board
// buttons. The model rebuilds it whole (TCh2Net::ShowBoardButtons).
class BoardBarUi {
public:
    virtual ~BoardBarUi() = default;
    virtual void beginUpdate() = 0;  // stops laying itself out
    virtual void endUpdate() = 0;
    // Removes every button together with its drop-down menu.
    virtual void clearButtons() = 0;
    // Puts a button in front of the buttons already on the bar. level 0: a
    // category button dropping down items; 1: a board button. hint is
    // category + "-" + caption.
    virtual void insertBoardButton(const std::string& category, const std::string& caption,
                                   const std::string& hint, int level,
                                   const std::vector<BoardButtonItem>& items) = 0;
    virtual void insertSeparator() = 0;
    // The network's own button, in front, dropping down the network menu.
    virtual void insertNetworkButton(const std::string& name) = 0;
};

// One row of a report-style thread list: the item's image, the importance
// mark (sub-item 0's image, -1 for none) and the sub-item texts 0..9
// ("", "No", "タイトル", "レス", "既得", "新着", "最終取得", "最終書込", "Dat", "ボード").
struct ThreadListRow {
    int image = 0;
    int markImage = -1;
    std::vector<std::string> cells;
};

// A report-style thread list (a board's page, the favourites, store and
// fetched-threads lists).
class ThreadListUi {
public:
    virtual ~ThreadListUi() = default;
    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;
    virtual void clear() = 0;   // empties it (icon style while clearing, then report)
    virtual void reserveRows(int count) = 0;
    virtual void addRow(ThreadListRow row) = 0;
    // Replaces every row with rows in one step (inside an open update).
    virtual void replaceRows(std::vector<ThreadListRow> rows)
    {
        if (rowCount() > 0)
            clear();
        reserveRows(static_cast<int>(rows.size()));
        for (ThreadListRow& row : rows)
            addRow(std::move(row));
    }
    virtual int rowCount() const = 0;
    virtual ThreadListRow row(int index) const = 0;
    virtual void setRow(int index, const ThreadListRow& row) = 0;
    virtual void repaint() = 0;
    virtual void setFocus() = 0;
    // Scrolls the first row into view.
    virtual void scrollToTop() {}
};

// The page of the thread-list pane that shows a board (or the plain list, or
// a fixed list). pageKind() is the list view's Tag: 1 a board (board() tells
// which, possibly none after its board was freed), 0 the plain thread list,
// -1 a fixed list.
class BoardListPage : public ThreadListUi {
public:
    virtual int pageKind() const = 0;
    virtual TCh2Board* board() const = 0;
    virtual void setBoard(TCh2Board* board) = 0;   // also makes pageKind() 1 (or 0 for nullptr)
    virtual void setCaption(const std::string& caption) = 0;
    virtual void setTabImage(int image) = 0;
    virtual void activate() = 0;                   // becomes the pane's active page
    virtual bool isActive() const = 0;
};

// A thread tab of the thread-viewer pane: a page whose browser's Tag holds
// the thread it shows (nullptr for a web page or an empty tab).
class ThreadTab {
public:
    virtual ~ThreadTab() = default;
    virtual TCh2Thread* thread() const = 0;
    virtual void setThread(TCh2Thread* thread) = 0;
    // The reading place: the document's scroll offset and the post at the
    // top of the view with the offset into it (none where the document
    // does not tell); false when the document cannot be asked.
    virtual bool readingPlace(int& top, ReadingAnchor& anchor) const = 0;
    virtual int tabImage() const = 0;
    virtual void setTabImage(int image) = 0;
    virtual void setCaption(const std::string& caption) = 0;
    virtual std::string locationUrl() const = 0;
    virtual void activate() = 0;
    virtual void focusDocument() = 0;
};

// A thread's compose window.
class ThreadEditor {
public:
    virtual ~ThreadEditor() = default;
    virtual bool isShowing() const = 0;
    virtual void close() = 0;
    virtual void enableSend() = 0;
};

// Thread rendering, provided by the thread view. TCh2Thread::RenderLines and
// TCh2Thread::LoadFilters forward here; with none registered they do nothing.
class ThreadRenderer {
public:
    virtual ~ThreadRenderer() = default;
    // appendFrom > 0: lines are posts appendFrom, appendFrom + 1, ... added
    // to the post HTML (as for lines that are the thread's NewLines).
    virtual void renderLines(TCh2Thread& thread, int kind, StringList& lines, int appendFrom = 0) = 0;
    // Lines the caller keeps still under the thread's ListLock (a stretch
    // of its DatLines), as renderLines takes others.
    virtual void renderLineSpan(TCh2Thread& thread, int kind, std::span<const std::string> lines, int appendFrom) = 0;
    virtual void loadFilters(TCh2Thread& thread, StringList& lines) = 0;
};
void setThreadRenderer(ThreadRenderer* renderer);
ThreadRenderer* threadRenderer();

// What the main window offers the model. Register with setModelUiHost().
class ModelUiHost {
public:
    virtual ~ModelUiHost() = default;

    // --- network box and network menus ---
    // A network was made: its item in the network box (image = index) and its
    // radio items in the three "BBS" menus.
    virtual void addNetwork(const std::string& name, int index) {}
    virtual void selectFirstNetworkItem() {}
    // Checks the first item of the status-bar and tray "BBS" menus whose
    // caption begins with name.
    virtual void checkNetworkMenus(const std::string& name) {}
    virtual void setTrayHint(const std::string& hint) {}
    virtual void setLoginChecked(bool checked) {}
    // The board-tree and thread-list panes switch to the pages, popup menu,
    // caption and drag mode of a network of this kind (RSS reader or not).
    virtual void showNetworkKind(int kind) {}
    virtual TreeUi* boardTree() { return nullptr; }
    virtual MenuUi* networkMenu() { return nullptr; }
    virtual void showBoardBar(TCh2Net& net) {}
    virtual BoardBarUi* boardBar() { return nullptr; }
    virtual void loadBoardBookmarks() {}
    virtual void addRefreshLog(const std::string& text) {}

    // --- thread-list pane ---
    virtual bool threadListPaneShowing() { return false; }
    // True while the keyboard is in the thread viewer: the reader is in a
    // thread or a page there.
    virtual bool threadViewHasFocus() { return false; }
    virtual int boardPageCount() { return 0; }
    virtual BoardListPage* boardPage(int index) { return nullptr; }
    // A new board page inserted at the favourites page's position.
    virtual BoardListPage* addBoardPage() { return nullptr; }
    virtual void runThreadListRefresh() {}

    // --- thread-viewer pane ---
    virtual int threadTabCount() { return 0; }
    virtual ThreadTab* threadTab(int index) { return nullptr; }
    virtual int activeThreadTabIndex() { return -1; }
    // A new thread tab at index (browser Tag none, showing "about:blank"),
    // made active; shows the pane's page control when hidden.
    virtual ThreadTab* addThreadTab(int index) { return nullptr; }
    // The address of the information page that the start-up worker opens.
    virtual std::string infoPageUrl() { return {}; }
    virtual bool altKeyHeld() { return false; }

    // --- workers and dialogs of the layers above the model ---
    // Starts the display worker of a thread (thread, tab, file name, jump
    // target, fetch, extra, preview, background); false when none could start.
    // The thread view overrides it. The default fetches the new posts and
    // appends them to the thread without showing them (startPlainThreadFetch,
    // ThreadDisplay.h), so threads can be fetched before a viewer exists.
    virtual bool startDisplayWorker(TCh2Thread& thread, ThreadTab* tab, const std::string& fileName,
                                    int jumpTo, bool fetch, int extra, bool preview, bool background);
    // Opening with Alt held runs the rendering timing test instead of the
    // display worker; false when no test ran, and the thread opens normally.
    virtual bool startTimingTest(TCh2Thread& thread, ThreadTab* tab) { return false; }
    virtual void showThreadProperty(TCh2Thread& thread) {}
    // The auto-renew dialog; true when it closed with OK.
    virtual bool showAutoRenewDialog(TCh2Thread& thread) { return false; }
    // Main window caption, title button, mark command, URL box and command
    // states for the active thread, as threadStateInfo (ThreadDisplay.h)
    // gives them; RefreshState sets the status panes itself.
    virtual void showThreadState(TCh2Thread& thread) {}
    virtual void openRssFeed(const std::string& feedUrl, const std::string& siteUrl) {}

    // --- favourites, store and favourite boards ---
    virtual bool boardTreePaneShowing() { return false; }
    // The board-tree pane's favourites (0) or store (1) tree.
    virtual TreeUi* bookmarkTree(int list) { return nullptr; }
    // The board-tree pane's page in front: 0 favourites, 1 store, -1 another.
    virtual int activeBookmarkTreePage() { return -1; }
    // The thread-list pane's fixed lists: 0 favourites, 1 store, 2 fetched threads.
    virtual ThreadListUi* fixedThreadList(int which) { return nullptr; }
    // The thread-list pane's fixed list in front (0, 1, 2), -1 for another page.
    virtual int activeFixedThreadListPage() { return -1; }
    // Forgets the thread-list pane's remembered sort column (sets it to 0).
    virtual void resetThreadListSortColumn() {}
    // The thread-viewer pane's page-change handling: the active thread's
    // caption and its favourites and store command captions follow.
    virtual void threadViewerPageChanged() {}
    // The favourite-boards list: its rows, the item of a row (the object
    // paired with its BoardBookMarkLines line) and the row selection.
    virtual int boardBookmarkRowCount() { return 0; }
    virtual UiHandle boardBookmarkItem(int row) { return nullptr; }
    virtual void selectBoardBookmarkRow(int row) {}

    // --- busy indicators, tray and sound ---
    // Adds delta to the running workers' count of the busy animation; it
    // plays while the count is above 0 and stops at 0.
    virtual void busyAnimationStep(int delta) {}
    virtual void setTrayIconIndex(int index) {}
    // Blinking of the tray icon, until the window is minimised, restored or
    // the icon is clicked.
    virtual void setTrayAnimate(bool on) {}
    // Plays a sound file without waiting; a missing or unplayable file is
    // ignored.
    virtual void playSound(const std::string& path) {}
};
void setModelUiHost(ModelUiHost* host);
ModelUiHost* modelUiHost();
