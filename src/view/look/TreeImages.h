#pragma once
// The pictures of the trees, the thread lists and the network box, by the
// numbers the model gives nodes and rows: 0 the selected thread, 2/4 an open
// or closed folder, 6 a board, 7 to 20 the thread states, 30 and up the
// networks, 41 to 45 the importance marks (46, no importance, has none),
// 51 a feed, 54 a feed's item; 25 to 27 are the marks laid over another
// picture (new, updated, waiting for the patrol). They are drawn here rather than loaded, so the program needs no
// picture files.
//
// Thread states come in families of four: the family's plain picture, then
// the same with the favourites mark, the store mark and both (10/9/8/7 more
// posts on the server, 14/13/12/11 read to the end, 19/18/17/16 gone from the
// board's list); 15 is a thread new in the list, 20 one without a log.
#include <QIcon>

// The picture of index, drawn once and kept; a null icon for a number that
// has no picture. Main thread only.
QIcon treeImage(int index);

// A colour theme's picture for a tree image (the importance marks 41 to
// 45); it stays for the rest of the run. Main thread only.
void setTreeImageOverride(int index, const QIcon& icon);
// Back to the drawn pictures (a new run; the tests).
void clearTreeImageOverrides();

// Overlay indexes of the marks and the pictures they stand for: 0 new (25),
// 1 updated (26), 2 pending (27); -1 none.
int overlayImageIndex(int overlay);

// The picture of index with the mark of overlay laid over its lower-left
// corner; treeImage(index) when overlay has no mark. Kept once drawn.
QIcon treeImageWithOverlay(int index, int overlay);

// The pictures of tabs, by the numbers of the tool pictures: 15 the board
// list, 17 the thread store, 18 the fetched threads, 21 a board, 41 the
// favourites, 50 the drafts, 61 the search results, 90 the scrapbook, 94 the
// feed reader; thread tabs 37 (a thread), 38 (being fetched or written), 39
// and 40 (locked against reuse), 51 (renewing itself) and 52 (fallen from
// its server). A null icon for any other number. Main thread only.
QIcon toolImage(int index);

// What a thread-state picture shows, for the pictures' own tests.
struct ThreadStateLook {
    enum Kind { None, MorePosts, Complete, Gone, New, NoLog } kind = None;
    bool favourite = false;
    bool stored = false;
};
ThreadStateLook threadStateLook(int index);
