/*
 * Holds one state for each row of a command list and applies the rules that turn a context
 * snapshot into enabled, visible and checked flags. States sit at the index of their catalogue
 * row, and the rules reach them by name through an operator that throws for an unknown one.
 * ActManagerUpdate runs a rule group for the network and for each pane, while AcmSubUpdate serves
 * the other list. Several rules write only some of a command's flags or return early, so the
 * caller must pass in the current states, not fresh ones, for the rest to survive.
 */
#include "mainwin/commands/CommandState.h"
#include "model/objects/TCh2Net.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

// Only a view of the list is kept, so the catalogue behind it must outlive the states. Each state
// starts enabled, visible and unmarked, with no look of its own.
CommandStates::CommandStates(std::span<const CommandEntry> list) : list_(list), states_(list.size()) {}

CommandStates CommandStates::design(std::span<const CommandEntry> list) {
    CommandStates s(list);
    for (size_t i = 0; i < list.size(); ++i) {
        // Flags of 12, CmdStartDisabled together with CmdStartChecked, give a disabled but marked
        // command.
        s.states_[i].enabled = (list[i].flags & CmdStartDisabled) == 0;
        s.states_[i].checked = (list[i].flags & CmdStartChecked) != 0;
    }
    return s;
}

// The throw leaves the states written before it in place, so a misspelt name in a rule costs only
// the rules that would have followed it in that update.
size_t CommandStates::indexOf(std::string_view name) const {
    const int i = findCommandEntry(list_, name);
    if (i < 0) throw std::out_of_range("no command " + std::string(name));
    return static_cast<size_t>(i);
}

CommandState& CommandStates::operator[](std::string_view name) { return states_[indexOf(name)]; }
const CommandState& CommandStates::operator[](std::string_view name) const { return states_[indexOf(name)]; }

namespace {

using Names = std::initializer_list<std::string_view>;

void setEnabled(CommandStates& s, Names names, bool on) {
    for (auto n : names) s[n].enabled = on;
}
void setVisible(CommandStates& s, Names names, bool shown) {
    for (auto n : names) s[n].visible = shown;
}
// Shown and enabled together, or hidden and disabled.
void setShownOn(CommandStates& s, Names names, bool on) {
    for (auto n : names) {
        s[n].visible = on;
        s[n].enabled = on;
    }
}


void networkGroup(const CommandContext& ctx, CommandStates& s) {
    if (ctx.netKind == TCh2Net::KindRss) {
        setShownOn(s, {"ActCtrlRoundAll"}, false);
        s["ActCtrlRoundStore"].visible = false;
    } else {
        s["ActCtrlRoundAll"].visible = true;
        s["ActCtrlRoundStore"].visible = true;
        // With an empty favourites list the command stays in view but is disabled.
        s["ActCtrlRoundAll"].enabled = ctx.favouriteCount >= 1;
    }
}

void boardPaneGroup(const CommandContext& ctx, CommandStates& s) {
    const bool rss = ctx.netKind == TCh2Net::KindRss;
    // Without the pane the fetched-threads column applies.
    const BoardPaneTab tab = ctx.boardPaneShowing ? ctx.boardPaneTab : BoardPaneTab::FetchedThreads;
    // A category (0) and no selection (-1) both count as no board, so on the board-list page
    // either one enables the folder commands and disables the opening ones.
    const bool board = ctx.boardTreeLevel >= 1;
    const bool folder = ctx.favStoreFolderSelected;
    // Only level 1 counts as a thread. On the fetched-threads page, no selection (-1) therefore
    // enables board opening and ActBoardlistDeleteAll but not ActBoardlistDelete.
    const bool thread = ctx.fetchedTreeLevel == 1;

    const Names openBoard{"ActBoardlistOpen", "ActBoardlistOpenEX"};
    const Names openThread{"ActBoardlistThreadOpen", "ActBoardlistThreadOpenEX"};
    const Names folders{"ActBoardlistAllFolderOpen", "ActBoardlistAllFolderClose"};

    switch (tab) {
    case BoardPaneTab::BoardList:
        setShownOn(s, {"ActBoardlistRefresh", "ActBoardlistAdd"}, !rss);
        setVisible(s, openBoard, !rss);
        setEnabled(s, openBoard, board);
        s["ActBoardlistBrowser"].visible = true;
        s["ActBoardlistBrowser"].enabled = board;
        setShownOn(s, {"ActBoardlistAddBBM"}, board);
        setShownOn(s, {"ActCtrlRound"}, false);
        s["ActBoardlistFolder"].visible = false;
        setEnabled(s, openThread, false);
        setEnabled(s, folders, !board);
        setShownOn(s, {"ActBoardlistDelete"}, true);
        s["ActBoardlistDeleteAll"].enabled = false;
        break;
    case BoardPaneTab::Favourites:
    case BoardPaneTab::Store: {
        // The two trees share their rules except for ActCtrlRound, which the store hides. A
        // selected folder enables the folder commands and disables thread opening; anything else
        // does the reverse.
        const bool favourites = tab == BoardPaneTab::Favourites;
        setShownOn(s, {"ActBoardlistRefresh", "ActBoardlistAdd", "ActBoardlistOpen", "ActBoardlistOpenEX",
                       "ActBoardlistBrowser", "ActBoardlistAddBBM"},
                   false);
        if (favourites) {
            s["ActCtrlRound"].visible = true;
            s["ActCtrlRound"].enabled = folder;
        } else {
            setShownOn(s, {"ActCtrlRound"}, false);
        }
        s["ActBoardlistFolder"].visible = true;
        setEnabled(s, openThread, !folder);
        setEnabled(s, folders, folder);
        setShownOn(s, {"ActBoardlistDelete"}, true);
        s["ActBoardlistDeleteAll"].enabled = false;
        break;
    }
    case BoardPaneTab::FetchedThreads:
        setShownOn(s, {"ActBoardlistRefresh"}, true);
        setShownOn(s, {"ActBoardlistAdd", "ActBoardlistBrowser", "ActBoardlistAddBBM", "ActCtrlRound"}, false);
        setVisible(s, openBoard, true);
        setEnabled(s, openBoard, !thread);
        s["ActBoardlistFolder"].visible = false;
        setEnabled(s, openThread, thread);
        setEnabled(s, folders, !thread);
        s["ActBoardlistDelete"].visible = true;
        s["ActBoardlistDelete"].enabled = thread;
        s["ActBoardlistDeleteAll"].enabled = !thread;
        break;
    }

    // These follow the network alone, whatever the tab. The first four keep their enabled flag;
    // the two refresh commands have both flags set.
    setVisible(s, {"ActRssOpen", "ActRssPageOpen", "ActRSSEntry", "ActRSSEdit"}, rss);
    setShownOn(s, {"ActRSSRefreshAll", "ActRSSRefresh"}, rss);
}

void threadListPaneGroup(const CommandContext& ctx, CommandStates& s) {
    // While the pane is hidden its commands keep the flags of the last pass that saw it.
    if (!ctx.threadListPaneShowing) return;
    using T = ThreadListTab;
    const T tab = ctx.threadListTab;
    const bool board = tab == T::Board;
    const bool sel = ctx.threadListRowSelected;

    setEnabled(s, {"ActFileInputDat", "ActThreadListMakeThread", "ActThreadListRefresh", "ActThreadListReZavel",
                   "ActThreadListInfo"},
               board);
    s["ActThreadListBrowser"].enabled = board || tab == T::Rss;
    s["ActThreadListOpenNext"].enabled = board || tab == T::FavouritesOrStore;
    // Closing one page and closing all differ: on Drafts or Search this command is enabled, but
    // ActThreadListPageCloseAll is not.
    s["ActThreadListPageClose"].enabled = tab != T::FavouritesOrStore && tab != T::FetchedThreads;
    s["ActThreadListPageCloseAll"].enabled = board || tab == T::Rss || tab == T::Plain;
    s["ActThreadListALittle"].enabled = (board || tab == T::Rss || tab == T::Plain) && sel;
    // These depend on the selected row alone, unlike ActThreadListALittle, which needs a suitable
    // tab as well.
    setEnabled(s, {"ActThreadListOpen", "ActThreadListOpenEX", "ActThreadListBrowserEX", "ActThreadListDelete"},
               sel);
}

void threadPaneGroup(const CommandContext& ctx, CommandStates& s) {
    // A web tab is a page but not a thread page. With a single web tab open, ActThreadBack is
    // shown and ActThreadPageClose enabled, while the thread commands and ActThreadNextpage are
    // disabled.
    const bool threadPage = ctx.threadPaneShowing && ctx.threadPageCount > 0 && ctx.activePageIsThread;
    const bool posts = threadPage && ctx.activeThreadPostCount >= 1;

    setEnabled(s, {"ActFileOpenDat", "ActFileOutputDat"}, threadPage);
    setVisible(s, {"ActThreadBack", "ActThreadForward", "ActThreadUp"}, !threadPage);
    s["ActThreadEdit"].visible = threadPage;
    setEnabled(s, {"ActThreadReShow", "ActThreadReget", "ActThreadUrlCopy", "ActThreadUrlCopyEX"}, threadPage);
    s["ActThreadKeyword"].visible = threadPage;
    setEnabled(s, {"ActFileSaveToHTML", "ActThreadExtract", "ActThreadSave", "ActThreadLogDalete",
                   "ActThreadPageDeleteClose"},
               posts);
    setEnabled(s, {"ActThreadScroll", "ActThreadGoNo", "ActThreadReZavel", "ActThreadZavelQuery", "ActThreadMobile",
                   "ActThreadSetBookmark", "ActThreadSetStore", "ActThreadAutoRenewMode", "ActThreadImageThumbnail",
                   "ActThreadImageThumbnailList", "ActThreadRock"},
               threadPage);
    // Without a thread page the mark is left alone, as there is no active thread whose timer it
    // could mirror.
    if (threadPage) s["ActThreadAutoRenewMode"].checked = ctx.activeThreadAutoRenew;
    // The panels' commands are marked while their panel is open.
    s["ActThreadMemo"].checked = ctx.memoPanelShowing;
    s["ActThreadImageThumbnailList"].checked = ctx.thumbnailListShowing;
    s["ActThreadKeyword"].checked = ctx.keywordWindowOpen;
    if (ctx.threadPageCount > 0) {
        // The favourites and store commands say what they would do to the
        // thread shown; a web tab offers to add.
        const bool favourite = threadPage && (ctx.activeThreadListed & 1) != 0;
        // Each list has its own bit, so a thread can be in both: 3 marks both commands, 2 only the
        // store one. On a web tab the bits are ignored.
        const bool stored = threadPage && (ctx.activeThreadListed & 2) != 0;
        // Caption, hint, image and mark are set in one step, so they cannot disagree about whether
        // the thread is listed.
        auto look = [&s](std::string_view name, bool listed, const char* caption, const char* hint, int image) {
            CommandState& c = s[name];
            c.caption = caption;
            c.hint = hint;
            c.image = image;
            c.checked = listed;
        };
        if (favourite)
            look("ActThreadSetBookmark", true, "お気に入りを解除(&A)", "お気に入りを解除", 53);
        else
            look("ActThreadSetBookmark", false, "お気に入りに登録(&A)", "お気に入りに登録", 52);
        if (stored)
            look("ActThreadSetStore", true, "スレッド倉庫から出す(&S)", "スレッド倉庫から出す", 55);
        else
            look("ActThreadSetStore", false, "スレッド倉庫に入れる(&S)", "スレッド倉庫に入れる", 54);
        s["ActThreadMemo"].image = ctx.memoFilePresent ? 73 : 72;
    }

    const int pages = ctx.threadPageCount;
    // Moving between pages or closing the others needs a second page; one page is enough for the
    // commands below.
    setEnabled(s, {"ActThreadFrontpage", "ActThreadNextpage", "ActThreadPageCloseOther"}, pages >= 2);
    setEnabled(s, {"ActThreadBrowser", "ActThreadPageClose", "ActThreadMemo", "ActThreadRenew",
                   "ActThreadPageCloseAll"},
               pages >= 1);
}

void boardBookmarkPaneGroup(const CommandContext& ctx, CommandStates& s) {
    if (!ctx.boardBookmarkPaneShowing) return;
    s["ActBbmNoSmall"].enabled = ctx.boardBookmarkPaneFloating;
}

}  // namespace

// The states must be built from the main list, or the first name looked up throws. No command is
// named in two groups, so their order decides only which rules still apply when one throws.
void ActManagerUpdate(const CommandContext& ctx, CommandStates& states) {
    networkGroup(ctx, states);
    boardPaneGroup(ctx, states);
    threadListPaneGroup(ctx, states);
    threadPaneGroup(ctx, states);
    boardBookmarkPaneGroup(ctx, states);
}

// Takes states built from the command module's list; the main list's states would not do, as names
// are looked up in the list given.
void AcmSubUpdate(const CommandContext& ctx, CommandStates& states) {
    states["ActGearNtp"].enabled = ctx.ntpLibraryPresent;
    if (ctx.boardPaneShowing && ctx.boardPaneTab == BoardPaneTab::BoardList) {
        setShownOn(states, {"ActBoardlistAddBoardButton"}, true);
        // Exactly level 1 is asked for here, so a category (0) or no selection (-1) hides the
        // command.
        states["ActBoardListUrlChange"].visible = ctx.boardTreeLevel == 1;
    } else {
        // The address change keeps its state: it is offered only in the
        // board tree's context menu, which opens on the board-list page.
        setShownOn(states, {"ActBoardlistAddBoardButton"}, false);
    }
}
