#pragma once
// The favourites patrol: checks favourites for new posts without opening
// them.
//
// Thread mode walks the threads below the selected node of the favourites
// tree, fetches each board's subject.txt once per run (one request per board
// however many of its threads are walked; later threads of the board use the
// same list), stores it as the board's subject.txt, compares each thread's
// count in it with its state line and marks the threads with new posts in
// the favourites tree and list (pictures 7 to 10 and the "新着" column). At
// the end the status bar gives the number of such threads; with one or more a
// sound plays and the tray icon blinks.
//
// Board mode checks the favourite boards of the favourite-boards list: each
// board whose list gives more posts for a logged thread than its state line
// records opens in a new thread-list tab in the background; a summary goes to
// "_R.txt" in the data root.
//
// Threads: the constructor (main thread) takes a snapshot of what the walk
// needs (the nodes with their lines and pictures, the favourite boards'
// URLs, the state lines of board mode, the data folders). The worker's own
// thread never touches a window or the model's lists: the marks, the status
// texts, the tray and the board tabs are handed to the main thread with
// synchronize(), and each of those steps first checks that the node it marks
// still stands for the same line (a tree built again meanwhile is left
// alone).
//
// Errors: an HTTP error, a body that does not unpack or does not read as a
// thread list is reported in the status bar (and, for an error status, in
// ErrorCode.txt of the data root) and skipped: it is never stored as
// subject.txt, its threads keep their pictures, and the walk goes on.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/objects/ModelUi.h"
#include "platform/net/HttpClient.h"
#include "platform/jobs/Worker.h"
#include "shared/desktop/StatusText.h"

class TThBookRound : public Worker {
public:
    // The result for one thread, handed to SyncMarks.
    struct ListData {
        UiHandle node = nullptr;
        int image = 0;             // the picture when the check began
        std::string position;      // "0012/0350": line in the board's list / lines of the list
        std::string key;           // KEY.dat
        int subjectCount = 0;
        int localCount = 0;
    };

    // Thread mode. reserved is not used. Makes itself free on terminate;
    // unless createSuspended it starts at once.
    TThBookRound(bool createSuspended, int reserved);
    // Board mode (boardMode true); with false the same as thread mode.
    TThBookRound(bool createSuspended, bool boardMode);
    ~TThBookRound() override;

    // Asks every patrol that runs to stop; its request under way ends at once
    // (the stop command). Any thread.
    static void TerminateAll();
    // The favourites (threads, not folders) thread mode would walk now: those
    // below the node selected in the favourites tree. Main thread.
    static int FavouritesBelowSelection();

    // The same cleaning as the thread-list worker's.
    static std::string CleanText(const char* data, int length);

    // The status record waiting to be shown on the main thread.
    StatusData Status;

protected:
    void execute() override;

private:
    struct WalkItem {
        UiHandle node = nullptr;
        int index = 0;       // absolute index of the node = index of its line
        std::string line;    // the line, trimmed
        int image = -1;
    };
    struct BoardRow {
        int row = 0;
        std::string name;
        std::string url;
    };
    struct FetchedList {
        bool ok = false;
        std::vector<std::string> lines;
    };
    struct PendingMark {
        WalkItem item;
        std::string url;
        int netKind = -1;
        bool listed = false;
        ListData data;
    };
    enum class Fetch { Done, Failed, Cancelled };

    void setUp(bool boardMode);
    // Thread mode's walk: the nodes below the one selected in the
    // favourites tree, with their lines. Main thread.
    static std::vector<WalkItem> walkBelowSelection();
    void walkFavourites();
    // Main thread: the new-post counts of the favourites' list emptied.
    void clearFavouriteMarks();
    bool PatrolBoardBookmarks();
    Fetch FetchSubject(const std::string& errorTitle);
    void SetStatus(const std::string& text, int pane, int progress, bool refresh);
    void SyncStatus();
    // rowOf: the favourites list's row of each thread key, when the caller
    // has looked them up once for several marks (it then repaints the list
    // itself); without it the row is looked for here.
    void SyncMarks(const WalkItem& item, const std::string& url, int netKind, bool listed,
                   const std::unordered_map<std::string, int>* rowOf = nullptr);
    void SyncBoardMark();
    void reportError(const std::string& title, const std::string& error, int status);
    void setNodePicture(const WalkItem& item, int picture);  // through synchronize
    void applyNodePicture(const WalkItem& item, int picture);  // main thread
    bool stillSameNode(const WalkItem& item, TreeUi* tree) const;
    void finishPatrol();

    void OnHttpConnected();
    void OnHttpWorkBegin(const std::string& contentEncoding);
    void OnHttpWork(int64_t received, int64_t contentLength);
    void OnHttpWorkEnd();

    ListData Result;
    // Threads found updated, counted on the main thread as the marks are
    // handed over.
    int updated_ = 0;
    bool BoardMode = false;
    std::unique_ptr<HttpClient> IdHTTP;
    std::vector<std::string> SubjectLines;
    std::string SubjectUrl;
    std::string BoardUrl;

    // Taken on the main thread when the worker is made.
    std::vector<WalkItem> Walk;
    std::vector<BoardRow> Boards;
    std::vector<std::string> StateLines;  // board mode: main and other-BBS state lines
    std::string ExePath;
    std::string LogPath;
    int lastProgress_ = -1;
    bool busyCounted_ = false;  // the busy animation was counted up; main thread only
};
