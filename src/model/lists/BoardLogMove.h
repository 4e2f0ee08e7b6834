#pragma once
// Following boards that moved to a new address: the URLs in the list files
// and the boards' log folders below the log folder.
//
// A board's log folder is "HOST/BOARD/" below the log folder; a folder in it
// other than those a board keeps its threads in is another board's
// ("HOST/BOARD/C/" of a board nested in it), which the board's move or
// deletion leaves where it is. When a board list names new addresses,
// several boards may move in one go, onto folders that already hold logs,
// onto each other's old folders, or two boards onto one new folder. Every
// board's files are therefore first set aside and then merged into their
// new place, and a merge never loses a log: of two logs of one thread the
// larger stays, as when a single thread moves.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>



// Merges the folder from into the folder to (absolute paths): moved whole
// when to does not exist; otherwise entry by entry, subfolders merged the
// same way. Of two ".dat" logs of one name the larger stays (the one already
// there on a tie) and the other is removed. The thread's ".idx" and ".mem"
// go with the log that stayed, and no merge loses what either held: where
// both folders hold an index for the thread, the one that stays is the
// staying log's with every reading mark of the other added, and each
// setting or hidden post that the other sets and it does not (where both
// set one, its own is kept); where both hold a memo, the memo that stays
// holds both texts, the staying log's first and the other's below a line
// of its own. A thread's files move together or stay together in from: a
// name in to held by anything but a plain file (a link, a pipe, a folder)
// is never weighed, replaced, joined into, nor a reason to remove a file.
// While a log stays behind, the board's Charset.txt stays with it (to gets
// a copy where it has none). Of two other files of one name the one
// already there stays.
// from is removed when it ends empty. False when something could not be
// moved; what was moved stays moved, and landed (when given) counts the
// entries that went into to. A merge cut off at any moment and run again
// ends as one run whole would have. Nothing is merged from or into a
// symbolic link: from must be a real folder, and a link in to's place, or
// in the place of a folder or log below it, stops that part of the merge.
// A link among from's entries goes as the link it is, never followed nor
// weighed by its target, and only where nothing of its name is in to.
bool mergeLogFolder(const std::string& from, const std::string& to, size_t* landed = nullptr);

// The steps of a batch of folder moves, each of which can be cut off and
// taken up again from the states it leaves.
enum class FolderMove {
    Pending,  // to be set aside
    Nothing,  // nothing to move: no such folder, or from equals to
    Link,     // from is reached through a symbolic link: not moved
    Refused,  // to is no safe relative folder: not moved
    Staged,   // the board's files are set aside, to be merged into to
    Moved,    // merged into to
    Back,     // could not be moved; its files went back to from
    Split,    // merged in part: the rest went back to from
};

struct FolderMoveStep {
    std::string from;  // relative to the log folder, "HOST/BOARD/"
    std::string to;
    FolderMove state = FolderMove::Pending;
};

// Pending, or what keeps the move from being made (Nothing, Link, Refused).
// Every folder from the log folder down to from is looked at without
// following a link.
FolderMove planFolderMove(const std::string& logPath, const std::string& from, const std::string& to);

// Runs the steps from the states they hold: first every Pending step's
// files are set aside in the stage folder stageName + "/" + its index
// (below logPath), then every Staged step is merged into its to. Each
// folder (a step's from and to, its stage) is looked at as it is acted on,
// relative to logPath: one that is no safe relative folder, or whose way
// from logPath down holds a symbolic link, is not acted on. save is called
// whenever the states hold what a run taken up later must know: once the
// setting aside is over, and before the files of a failed merge go back.
// When it fails, the run stops there (false) and the states say where to
// take it up. A step whose stage cannot go back either is left set aside
// (settleLeftover). The folders above the moved ones are removed when left
// empty, and the stage folder when nothing is left in it.
bool runFolderMoves(const std::string& logPath, const std::string& stageName, std::vector<FolderMoveStep>& steps,
                    const std::function<bool()>& save);

// Merges what step index left set aside into logPath + to, with the same
// checks. True when nothing of it is left aside.
bool settleLeftover(const std::string& logPath, const std::string& stageName, size_t index, const std::string& to);

// A test hook: called with a step's name as a run passes it
// ("entry-set-aside" after each file set aside, "set-aside" once all are,
// "file-merged" after each file a merge moved or removed, "merged" after
// each folder merged).
void setLogFolderMoveProbe(void (*probe)(const char* step));

// Replaces, in one pass from the left, every occurrence of each pair's first
// text by its second: its scheme and server with ASCII letters compared
// case-blind, the path after them as written (the server reads it so). A
// board's address (ending in "/") is replaced only where what follows it
// lies in that board: not in "http://h/b/c/dat/1.dat" for "http://h/b/", a
// board nested in it that did not move. Where several match at one place
// the longest wins. Replaced text is not searched again, so a chain of
// moves (A to B, B to C) moves A to B only. Never starts a match on the
// trail byte of a two-byte character.
std::string replaceUrlsOnce(std::string_view text, const std::vector<std::pair<std::string, std::string>>& pairs);

// What became of a board's log folder that was to be deleted.
// Ready: the folder may be deleted (what checkBoardLogFolder answers).
enum class LogFolderDeletion { Ready, Deleted, Missing, Refused, Failed };

// The checks of deleteBoardLogFolder without deleting: Ready, Missing or
// Refused.
LogFolderDeletion checkBoardLogFolder(const std::string& logPath, const std::string& relativeFolder);

// Deletes the board's files in its log folder relativeFolder ("HOST/BOARD/",
// the final "/" optional) below logPath: every file in it, the files of the
// folders a board keeps its threads in ("dat", "txt") and its past-log
// folder "kako" whole; the folder goes when nothing is left. Any other
// folder in it is a board nested in this one and stays, with all it holds.
// Nothing is deleted when the folder cannot be read. The folder must be the
// one the text names: a safe relative path of at least two segments whose
// every folder, from logPath down, is a real folder and no symbolic link, so
// that its real path is exactly logPath's real path + relativeFolder.
// Anything else is Refused and nothing is deleted. Links inside the folder
// are removed, never followed. Missing when there is no such folder.
LogFolderDeletion deleteBoardLogFolder(const std::string& logPath, const std::string& relativeFolder);
