#pragma once
// Boards that moved to new addresses, followed by their log folders and by
// the lists that name them, as one change that a stop at any moment cannot
// leave half done.
//
// Before anything moves, a journal ("BoardMove.journal" in the conf folder,
// written whole or not at all) names the boards' old and new addresses,
// their log folders and the list files that name them; every folder by its
// place in the data root (the log folder from the root, the boards' folders
// from the log folder, the lists from the conf folder), never by a whole
// path. Then the log folders
// move (runFolderMoves: each board's files set aside below the log folder,
// then merged into their new folder; the journal notes each step a later
// run must know). Then the lists' new contents are written beside them
// (name + ".boardmove"), the journal notes that they are complete, they are
// renamed over the lists, and the journal goes. The next start
// (recoverBoardMove, before any list is read) takes a journal it finds up
// where the stop left it, so that the logs and the lists end in agreement
// whatever the moment: the lists name every board where its logs are.
//
// A board whose logs did not move (one of its folders is reached through a
// symbolic link, or they could not be moved and went back) keeps its old
// address in every list. The lists keep their formats.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/lists/BoardLogMove.h"

class StringList;

using UrlMove = std::pair<std::string, std::string>;  // old address, new address

// The moves as the list lines are rewritten: a line may name a board's old
// address under http or under https, and either follows the board.
std::vector<UrlMove> movesUnderBothSchemes(const std::vector<UrlMove>& moves);

// Rewrites the addresses of lines (replaceUrlsOnce). True when a line
// changed.
bool followListLines(StringList& lines, const std::vector<UrlMove>& pairs);

// The same for thread state lines (GetResList.txt). A thread whose log was
// known under both addresses keeps one line: the one of the larger log, as
// the folder merge keeps the larger log file. True when a line changed.
bool followStateLines(StringList& lines, const std::vector<UrlMove>& pairs);

// Thread state lines in the order they are stored in: by the line with
// ASCII letters folded (ties by the bytes), each keeping its object.
void sortStateLines(StringList& lines);

class BoardMove {
public:
    enum class Outcome {
        Followed,  // its logs moved (or it had none): the lists follow it
        Partly,    // some of its logs could not move and went back: the lists follow it
        Linked,    // a folder of it is reached through a symbolic link: nothing moved
        Stayed,    // its logs could not move and went back: the lists keep its old address
    };
    enum class Result {
        Done,        // the logs and the lists are where the outcomes say
        NotBegun,    // nothing moved, no list changed (no journal could be written,
                     // or an earlier move is not over)
        Unfinished,  // stopped on the way: the journal stays and the next start finishes it
    };

    // dataRoot, confPath and logPath end in "/"; the conf and log folders lie
    // in the data root, and the journal names them from it, so that a data
    // root copied or moved with a move pending finishes it on its own logs.
    BoardMove(std::string dataRoot, std::string confPath, std::string logPath);

    // A board moving to its new address, with the folders (relative to the
    // log folder) it keeps its files in and its new folder.
    void addBoard(const UrlMove& move, const std::vector<std::string>& folders, const std::string& to);
    // A list file that names boards. stateLines for GetResList.txt.
    void addList(const std::string& path, bool stateLines);

    // Writes the journal and moves the log folders.
    Result moveLogs();
    // After moveLogs.
    Outcome outcome(size_t board) const;
    bool follows(size_t board) const;
    // The moves of the boards the lists follow.
    std::vector<UrlMove> followedMoves() const;

    // Rewrites the lists for followedMoves and ends the move. held gives the
    // lists kept in memory by their paths: they are rewritten as they stand
    // (not read from their files) and, when Done, take their new lines. The
    // other lists are read from their files and written only when a line
    // changed. Unfinished when they could not be written: they stay as they
    // were, in memory too, and the next start writes them.
    Result writeLists(const std::map<std::string, StringList*>& held);

    // True when files of the board are still set aside (neither merged nor
    // put back): the next start merges them where the lists name the board.
    bool leftAside(size_t board) const;

    // The journal's path in the conf folder.
    static std::string journalPath(const std::string& confPath);

private:
    friend bool recoverBoardMove(const std::string& dataRoot, const std::string& confPath, const std::string& logPath);
    struct Board {
        UrlMove move;
        std::string to;
    };
    struct List {
        std::string path;
        bool stateLines;
    };
    bool load();
    Result resume();
    bool saveJournal(const char* step);
    Result finishLists();
    Result settle();
    std::string targetOf(size_t step) const;

    std::string root_;
    std::string conf_;
    std::string log_;
    std::string stage_;  // the stage folder's name below the log folder
    std::vector<Board> boards_;
    std::vector<FolderMoveStep> steps_;
    std::vector<size_t> stepBoard_;
    std::vector<List> lists_;
    std::string step_;  // "logs", "lists" or "leftover"
    bool writable_ = true;
};

// Finishes a move that a stop cut off (a journal left in confPath). Called
// at start, before any list is read. True when it found one. The journal
// is read within a bound, and a pipe or a device in its place is never
// waited on. Only a journal of this data root's log folder is followed (an
// older journal names it by its whole path: that path must be this one);
// it acts inside the log folder alone, never through a symbolic link on the
// way. Every folder it names, in whatever step's state, must be a safe
// folder below the log folder (lists: a file below the conf folder with no
// link among its folders), and its stage and each step's folder in the
// stage a real folder where they are. Any other journal, or one that
// cannot be read, is set aside (".broken") and nothing moves.
bool recoverBoardMove(const std::string& dataRoot, const std::string& confPath, const std::string& logPath);

// A test hook: called with a step's name as a move passes it
// ("journal-written", "lists-written", "lists-journal-written",
// "list-renamed"; and those of setLogFolderMoveProbe).
void setBoardMoveProbe(void (*probe)(const char* step));
