#pragma once
// The organiser's edits brought into the lists as they are now, free of any
// window.
//
// The trees are built from copies of the two lists. While the window is
// open a line may still change in the lists themselves (a board that moved
// rewrites its threads' URLs). Applying therefore writes each node with its
// line's text as it is now, not as it was copied; and a line the user did
// not move is written exactly as it stands (indent and all), while a moved
// one gets its node's level in TABs before its fields.
#include <string>
#include <vector>

class StringList;

struct ArrangedNode {
    int level = 0;
    int parent = -1;       // index of the parent node in the same tree, -1 at the top
    int originList = -1;   // 0 favourites, 1 store; -1 a node made in the window
    int originIndex = -1;  // its line's index in that list's copy
    std::string fields;    // the line without its indent (what a node made in the window writes)
};

struct ArrangedLists {
    std::vector<std::string> favourites, store;
};

// For each line of a copy, the index of the same line in the list now, -1
// when it went. Lines pair by identity, never by position: a thread by its
// URL less scheme and host (a board's move to another host rewrites the
// line and leaves the thread), a folder by its name; among lines of one
// identity the same URL pairs first, then list order decides.
std::vector<int> matchCopyToLive(const StringList& copy, const StringList& live);

// trees[0] the favourites tree and trees[1] the store tree, each in tree
// order; copies[k] the lists the trees were built from; live[k] the lists
// now.
ArrangedLists mergeArrangedTrees(const std::vector<ArrangedNode> (&trees)[2], const StringList* const (&copies)[2],
                                 const StringList* const (&live)[2]);
