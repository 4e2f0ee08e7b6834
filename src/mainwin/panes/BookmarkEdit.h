#pragma once
// Editing the favourites and store trees in place, on their lines and
// without any window: a node dragged onto another moves with its whole
// subtree, and a folder takes a new name. The lines are those of
// BookmarkTree.h: depth first, the depth of a line its leading TABs.
#include <string>
#include <vector>

#include "model/lists/BookmarkTree.h"

// Where a dragged node goes: just before the target, on the target's level
// (the target is a thread), or as the target's last child (a folder).
enum class BookmarkDropPlace { Before, LastChild };

// The lines after a move: new line i is old line order[i], at level[i].
struct BookmarkMovePlan {
    std::vector<int> order;
    std::vector<int> level;
};

// Plans moving line from, with its subtree, to target. False when the move
// changes nothing or would put a node into its own subtree (a folder
// dropped on itself or on one of its descendants stays where it is), or
// when either index names no line.
bool planBookmarkMove(const BookmarkShape& shape, int from, int target, BookmarkDropPlace place,
                      BookmarkMovePlan& plan);

// The lines in the plan's order, each with its leading TABs and blanks
// replaced by one TAB per level of its node.
std::vector<std::string> applyBookmarkMove(const std::vector<std::string>& lines, const BookmarkMovePlan& plan);

// The line of a folder given a new name: one TAB per level, the kind, the
// new name (TAB, CR and LF made blanks), and the line's other fields as
// they were.
std::string renamedBookmarkLine(const std::string& line, int level, const std::string& name);
