#pragma once
// What a favourites or store tree and its list show, built from the tree
// lines without any window: for each line its place in the tree, its caption
// and picture, and for a thread its list row with the counts of its board's
// stored list (subject.txt) and of its state line (GetResList.txt).
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/objects/ModelUi.h"
#include "platform/files/StringList.h"
#include "shared/text/UrlHelpers.h"

// Finds a thread's state line among the state lines of every network, by the
// one rule of every lookup of a state line (stateLineThreadId: the server and
// the board's folders whole, the file name whole); among several the first
// counts.
class StateLineLookup {
public:
    explicit StateLineLookup(const std::vector<const StringList*>& lists);
    // The text after the "=" of the thread's state line; false when none.
    bool find(std::string_view datUrl, std::string& value) const;

private:
    std::vector<std::string> lines_;
    std::unordered_map<std::string, std::string_view> byThread_;  // by stateLineThreadId
};

// The board lists read while building, one file per board folder.
class SubjectListCache {
public:
    explicit SubjectListCache(std::string logPath) : logPath_(std::move(logPath)) {}
    // The lines of LogPath + folder + "subject.txt"; empty when it is missing
    // or folder is not a safe relative folder.
    const std::vector<std::string>& linesOf(const std::string& folder);

private:
    std::string logPath_;
    std::map<std::string, std::vector<std::string>> cache_;
};

// The log folder ("HOST/BOARD/") of a thread's board, from its dat URL;
// empty for a past log ("/kako/") and for a URL that gives no safe folder.
std::string bookmarkBoardFolder(std::string_view datUrl);

// The name a thread has at the start of its board's list lines: the dat
// file name of the URL; a Mega BBS log name BOARD_KEYb.txt gives KEY.txt.
std::string bookmarkSubjectName(std::string_view datUrl);

struct BookmarkEntry {
    int level = 0;
    int parent = -1;        // index of the parent's line, -1 for a top-level node
    bool folder = false;
    std::string caption;
    int picture = 0;
    int selectedPicture = 0;
    bool expandParent = false;  // the thread's parent folder is shown expanded
    bool hasRow = false;
    ThreadListRow row;          // the list row of a thread
};

struct BookmarkBuildInput {
    const std::vector<std::string>* lines = nullptr;
    const StateLineLookup* states = nullptr;
    const StringList* bookMarkLines = nullptr;  // for the favourites mark
    const StringList* storeLines = nullptr;     // for the store mark
    SubjectListCache* subjects = nullptr;
    int networkCount = 3;
};

std::vector<BookmarkEntry> buildBookmarkEntries(const BookmarkBuildInput& input);

// How many list rows buildBookmarkEntries makes of lines (a thread's row
// for each line that is no folder), without reading anything else: what a
// pane would list, told without showing it.
int bookmarkRowCount(const std::vector<std::string>& lines);
