#pragma once
// Which commands are visible, enabled and marked in the current context.
//
// The update routines are pure: they read a CommandContext (a snapshot of the
// panes, the current network and the program folder that the main window
// takes) and change only the states their rules name, leaving every other
// state as it was. They run before any command executes, so a command they
// disable runs from no menu, key, tool bar or gesture.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mainwin/commands/CommandCatalogue.h"

// The active page of the board-tree pane.
enum class BoardPaneTab { BoardList, Favourites, Store, FetchedThreads };

// The active page of the thread-list pane.
enum class ThreadListTab {
    FavouritesOrStore,  // "お気に入り" or "スレッド倉庫"
    FetchedThreads,     // "既得スレッド"
    Drafts,             // "草稿"
    Search,             // "検索"
    Rss,                // "RSSリーダー"
    Board,              // a board's page
    Plain,              // the plain list, the scrapbook
};

struct CommandContext {
    // The current network's kind: 0 main, 99 other BBSes, 50 the RSS reader.
    int netKind = 0;
    // Lines of the favourites list (BookMark.txt).
    int favouriteCount = 0;

    // Board-tree pane.
    bool boardPaneShowing = false;
    BoardPaneTab boardPaneTab = BoardPaneTab::BoardList;
    // Level of the board tree's selected node; -1 when none. Categories are
    // level 0, boards level 1.
    int boardTreeLevel = -1;
    // The selected node of the favourites tree (on its page) or of the store
    // tree (on its page) is a folder.
    bool favStoreFolderSelected = false;
    // Level of the fetched-threads tree's selected node; -1 when none.
    int fetchedTreeLevel = -1;

    // Thread-list pane.
    bool threadListPaneShowing = false;
    ThreadListTab threadListTab = ThreadListTab::Plain;
    bool threadListRowSelected = false;

    // Thread-viewer pane.
    bool threadPaneShowing = false;
    int threadPageCount = 0;
    // The active page's browser shows a thread (not a web page).
    bool activePageIsThread = false;
    // Stored post lines of the active thread.
    int activeThreadPostCount = 0;
    // The active thread's auto-renew timer is running.
    bool activeThreadAutoRenew = false;
    // Where the active thread is listed: 1 favourites, 2 the store (bits).
    int activeThreadListed = 0;
    // The memo file of the active tab exists: the thread's .mem, or the
    // shared Information.mem for a web tab.
    bool memoFilePresent = false;
    // The thread memo panel is open.
    bool memoPanelShowing = false;
    // The image thumbnail list is open.
    bool thumbnailListShowing = false;
    // The related-keyword window is open.
    bool keywordWindowOpen = false;

    // Favourite-boards pane.
    bool boardBookmarkPaneShowing = false;
    bool boardBookmarkPaneFloating = false;

    // The clock-setting library lies in the program folder.
    bool ntpLibraryPresent = false;
};

struct CommandState {
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    // A look the update gives the command; empty (none) keeps the one it has.
    std::string caption;        // UTF-8, with its "&" accelerator
    std::string hint;           // UTF-8, the short hint
    std::optional<int> image;   // picture of the tool image list
    bool operator==(const CommandState&) const = default;
};

// The states of one command list, in list order.
class CommandStates {
public:
    explicit CommandStates(std::span<const CommandEntry> list);

    // The design states: enabled and visible, marks and disabled starts as
    // the catalogue gives them.
    static CommandStates design(std::span<const CommandEntry> list);

    // Throws std::out_of_range for a name the list does not hold.
    CommandState& operator[](std::string_view name);
    const CommandState& operator[](std::string_view name) const;

    CommandState& at(size_t index) { return states_[index]; }
    const CommandState& at(size_t index) const { return states_[index]; }
    size_t size() const { return states_.size(); }
    std::span<const CommandEntry> list() const { return list_; }

private:
    size_t indexOf(std::string_view name) const;
    std::span<const CommandEntry> list_;
    std::vector<CommandState> states_;
};

// The main list's update: network, board-tree pane, thread-list pane,
// thread-viewer pane and favourite-boards pane groups, in that order.
void ActManagerUpdate(const CommandContext& ctx, CommandStates& states);

// The command module's update.
void AcmSubUpdate(const CommandContext& ctx, CommandStates& states);
