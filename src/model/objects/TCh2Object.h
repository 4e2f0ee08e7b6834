#pragma once
// The model root: favourites, store, board bookmarks, hiding rules, the three
// networks, and the routing of every URL the user opens.
//
// OWNERSHIP AND WORKERS (every worker follows this):
//  * The root owns the networks (NetList, unique_ptr). A network owns its open
//    boards (TCh2Net::Boards, shared_ptr); a board owns its open threads
//    (TCh2Board::Threads, shared_ptr); a thread keeps its board alive through
//    TCh2Thread::BoardRef.
//  * Boards and threads are made only by their Create() factories (the root's
//    FindOrCreateBoard / FindOrCreateThread call them). "Freeing" one is its
//    Free(): it does everything the object's destruction stands for (saves,
//    unregisters, tells its running worker to terminate, frees an orphaned
//    board) on the main thread, and drops the owner's reference. The memory
//    itself goes when the last shared_ptr goes.
//  * A worker that uses a board or a thread takes a std::shared_ptr to it with
//    shared_from_this() in its constructor (main thread) and keeps it until it
//    ends. It never waits to be freed; Free() only asks it to terminate.
//  * The model cannot reach the thread view's display worker (TThBrows): it
//    takes its thread's Freed flag as its request to terminate. The board's
//    own worker is told through TCh2Board::TerminateWorker.
//  * After Free() the object's Freed flag is true. A worker's main-thread steps
//    (synchronize) test Freed first and skip their work on a freed object;
//    they never touch the network, the root (Ch2Obj) or the windows of a freed
//    object. Work that touches the network's or the root's lists (MoveUrl,
//    SaveLog, the state lines) runs on the main thread, through synchronize.
//  * Networks and the root live until the main window ends; a worker's
//    main-thread step that finds its object Freed does not reach them.

#include <memory>
#include <string>
#include <vector>

#include "model/objects/ModelUi.h"
#include "platform/files/StringList.h"

class TCh2Net;
class TCh2Board;
class TCh2Thread;
class TThBoard;
class TThDownLoad;
class TThBrows;
class TThBookRound;

class TCh2Object {
public:
    TCh2Object();
    ~TCh2Object();
    TCh2Object(const TCh2Object&) = delete;
    TCh2Object& operator=(const TCh2Object&) = delete;

    StringList BookMarkLines;       // BookMark.txt: the favourites tree
    StringList StoreLines;          // Store.txt: the thread store tree
    StringList BoardBookMarkLines;  // the board-bookmark file named by Frm_D.List
    StringList BrocraLines;         // Brocralist.txt
    StringList PostRuleLines;       // zavel.lst (written by the hiding manager)
    StringList TitleRuleLines;      // zavel_th.lst (written by the hiding manager)
    TCh2Net* CurrentNet = nullptr;
    std::vector<std::unique_ptr<TCh2Net>> NetList;  // main, other BBS, RSS reader

    // Writes lists back: -1 favourites, store and board bookmarks; 0
    // BookMark.txt; 1 Store.txt; 2 the board-bookmark file; 3 Brocralist.txt;
    // other values write nothing. Atomic; false when a write failed.
    bool SaveLists(int which);
    void SelectNet(const std::string& name);
    TCh2Net* FindNetByName(const std::string& name) const;
    TCh2Net* FindNetByKind(int kind) const;

    // -1 no network selected, 0 not a board or thread, 1 board, 2 thread.
    // http and https addresses parse alike; host never holds the scheme.
    int ParseUrl(const std::string& url, std::string& host, std::string& board, std::string& datFile,
                 std::string& dir, std::string& option) const;
    // An http address; OpenUrl gives it the scheme of the address opened.
    static std::string MakeUrl(const std::string& host, const std::string& board, const std::string& dir,
                               const std::string& datFile);
    // background: a page the reader did not ask to read now (the tabs of
    // the last run) takes no keys, neither when it opens nor when what it
    // shows comes later.
    void OpenUrl(const std::string& url, int newTab, bool fetch, bool preview, bool background);
    // url with the scheme its board is fetched by: a board or thread address
    // given under http whose board goes over https (an open board does, or a
    // board list names it so) comes back under https. Anything else comes
    // back as given.
    std::string AddressAsOpened(const std::string& url) const;
    // Never null for a URL a network can hold; null only when no network
    // could take the board (an outside URL that no list names). Listed
    // boards and open threads are found whatever scheme the URL has.
    TCh2Board* FindOrCreateBoard(const std::string& boardUrl);
    TCh2Thread* FindOrCreateThread(const std::string& datUrl, const std::string& host, const std::string& board);
    std::string FindBoardName(const std::string& host, const std::string& board) const;
    static int ToIntOrZero(const std::string& text);
    // The feed's site (for its read marks) is looked up from the line of
    // node, the board-tree node the command acts on (a context menu's node
    // may not be the selected one); null takes the selected node.
    void OpenRssFeed(const std::string& feedUrl, UiHandle node = nullptr);

    // Favourites, store and log deletion.
    // Puts the thread in the favourites (list 0) or the store (list 1), or
    // takes it out, and says which in the status bar.
    void ToggleBookmark(TCh2Thread* thread, int list);
    // What the status bar says once a thread went into list (0 favourites,
    // 1 store) or out of it (Shift_JIS): what was done first, then the
    // title; that the list's file could not be written where it could not.
    static std::string BookmarkChangeText(int list, bool added, const std::string& title, bool saved);
    void AddBoardBookmark(int networkKind, const std::string& boardName, const std::string& boardUrl,
                          const std::string& category);
    int BookmarkState(const std::string& url) const;
    void ShowBookmarks(StringList& lines, StringList& otherLines, bool rebuild, ThreadListUi* list, TreeUi* tree);
    int DeleteLog(const std::string& logPath, const std::string& datUrl, int mode);
    void DeleteBoard(UiHandle node);
    void DeleteRssEntry(UiHandle node);

    // Every open board of every network, in NetList order then board order.
    std::vector<TCh2Board*> AllBoards() const;
};

// The RSS patrol starters.
void StartRssRefreshAll();
void StartRssRefresh();

// The one model root; null until the main window makes it. The same cell as
// the settings block's Cfg.Ch2Obj.
extern TCh2Object*& Ch2Obj;

// The main network's domains.
extern const char* const kMainNetDomain;
extern const char* const kSisterNetDomain;

// True when host (as ParseUrlAddress gives it: lower case, read as the
// transfer library reads it) is a server of the main network: below one of
// its domains, its trailing labels compared whole. "news.2ch.net" is one;
// the bare domain, "evil2ch.net" and "x.2ch.net.example" are not.
bool IsMainNetHost(std::string_view host);
