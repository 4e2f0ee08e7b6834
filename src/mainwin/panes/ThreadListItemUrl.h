#pragma once
// The pages of the thread-list pane and the thread address behind a row of
// one of them.
//
// Which lists a row is looked up in depends on the page it stands on: a
// favourites row in the favourites lines, a fetched-threads row in the
// current network's board and state lines, a board row in its board's
// subject and state lines, a draft row in its draft file, a search row in
// the search's result file. This file holds no widget, so the lookup is
// tested directly.
#include <string>
#include <string_view>

#include "model/objects/ModelUi.h"

class TCh2Board;

// What a page of the thread-list pane shows.
enum class ThreadListPageKind {
    Plain,      // a thread list bound to no board; it holds no rows
    Board,      // a board's thread list
    Bookmark,   // favourite threads
    Store,      // the thread store
    GetThre,    // every thread with a log in the current network
    Scrapbook,  // scrapbook entries
    Rss,        // items of an RSS feed
    Stock,      // drafts
    Find,       // results of a log search
};

// The kind the model reads of a page (BoardListPage::pageKind): 1 a board
// page, 0 the plain page, -1 every fixed list.
int pageKindTag(ThreadListPageKind kind);

// The four lists whose rows are ThreadListRows of threads (board, plain,
// favourites, store, fetched threads).
bool isThreadRowPage(ThreadListPageKind kind);

// The thread address of a row of a page of the given kind. kind 0 asks for
// the dat URL (the thread's log), 1 for the read URL (the page a web browser
// shows). caption is the text of the row's first column (the result number
// of a search row); board is the page's board on a board page.
//
// Reads the model root (favourites and store lines, the current network's
// board and state lines), the drafts folder (Cfg.StockPath) and the search's
// result file Find.txt (Cfg.TempPath). The result is trimmed; empty when
// nothing names the thread. A favourites or store line whose BBS type is not
// a number ("GetUrl::B", "GetUrl::C") and a search row whose line is missing
// ("GetUrl::D") are reported in a message box and give an empty result.
std::string GetListItemUrl(ThreadListPageKind page, const TCh2Board* board, const ThreadListRow& row,
                           std::string_view caption, int kind);
