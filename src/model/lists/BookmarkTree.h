#pragma once
// The favourites and store tree files (BookMark.txt, Store.txt) and the
// board-bookmark lists (BoardBookMark.txt and the "BBM_" lists), without any
// window.
//
// Tree files: one node a line, depth first. A line starts with its depth as
// TAB characters (none for the root folder) and then seven TAB-separated
// fields: kind ("0" folder, "1" thread), title, board name, dat URL, expand
// flag, network kind, BBS type. Folder lines leave board name and URL empty
// and write "0" in the last three fields.
//
// A line deeper than the one before it becomes the last child of the node
// before it, one level deeper however many TABs it has more; so a node's
// level in a built tree is not always its count of TABs. bookmarkShape gives
// the levels and parents as a build places them.
//
// Board-bookmark lines: network kind, board name, board URL, category
// ("【" and "】" included), separated by TAB.
#include <string>
#include <string_view>
#include <vector>

class StringList;

// Pictures of the tree image list that the favourites and store use.
namespace BookmarkImage {
constexpr int Selected = 0;       // a selected thread node, and one being checked
constexpr int FolderOpen = 2;
constexpr int FolderClosed = 4;
}  // namespace BookmarkImage

struct BookmarkFields {
    std::string kind = "1";
    std::string title;
    std::string boardName;
    std::string url;
    std::string expand = "0";
    std::string netKind = "0";
    std::string bbsType = "0";

    bool isFolder() const { return kind == "0"; }
};

// Leading TAB characters of a line.
int bookmarkDepth(std::string_view line);
// The seven fields of a line, its leading TABs skipped; missing fields are empty.
BookmarkFields parseBookmarkLine(std::string_view line);
// depth TABs and the seven fields joined by TAB. TAB, CR and LF inside a
// field become blanks, so the line keeps its fields.
std::string formatBookmarkLine(int depth, const BookmarkFields& fields);
// A folder line: "0", name, two empty fields, "0", "0", "0".
std::string bookmarkFolderLine(int depth, const std::string& name);

// The tree a build makes of the lines: for each line its level (0 for a
// top-level node) and the index of its parent's line (-1 for none).
struct BookmarkShape {
    std::vector<int> level;
    std::vector<int> parent;
};
BookmarkShape bookmarkShape(const StringList& lines);
BookmarkShape bookmarkShape(const std::vector<std::string>& lines);
// The index just after the last line of the subtree of line index.
int bookmarkSubtreeEnd(const BookmarkShape& shape, int index);

// Where a new thread line goes and how deep. selected is the index of the
// selected node's line (-1 for none): a folder takes it as its last child,
// after the whole of its subtree; a thread has it inserted before itself, at
// its level. With nothing selected the line becomes the root's last child.
struct BookmarkPlace {
    int index = 0;
    int depth = 1;
};
BookmarkPlace placeNewBookmark(const StringList& lines, int selected, bool selectedIsFolder);

// The state picture of a thread of the favourites or store: 10 when its
// board's list gives more posts than its state line, 14 when the list holds
// it with no more, 19 when the list does not hold it (subjectCount 0); less
// 1 in the favourites, 2 in the store, 3 in both.
int bookmarkStatePicture(int subjectCount, int localCount, bool inFavourites, bool inStore);
// The picture of a thread found with new posts by the patrol: 7 to 10 keep
// their picture, 11 to 14 become 7 to 10, 15 to 19 lose 9; 20 and up (and
// anything below 7) stay.
int newPostPicture(int image);
// The network picture of a favourites row: 30 + kind, 29 + networkCount for
// kind "99", 30 + networkCount for an empty kind.
int bookmarkNetworkPicture(std::string_view netKindField, int networkCount);

// The board folder URL of a thread's dat URL: its folder, without a final
// "dat/" (or "txt/" for the Mega BBS form). http://HOST/BOARD/dat/KEY.dat
// gives http://HOST/BOARD/.
std::string boardUrlOfDatUrl(std::string_view datUrl);

// A board-bookmark line; TAB, CR and LF in the texts become blanks.
std::string formatBoardBookmarkLine(int networkKind, const std::string& boardName, const std::string& boardUrl,
                                    const std::string& category);
