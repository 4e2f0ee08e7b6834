#pragma once
// The lists of favourite boards in the conf folder: the default list
// "BoardBookMark.txt" and the named lists "BBM_" + name + ".txt". The
// setting Frm_D.List names the list in use.
//
// A list file holds one favourite board a line, four TAB fields: network
// kind in decimal, board name, board URL, category ("【" and "】" kept).
// Lines are kept as they are read, whatever they hold: a line of fewer
// fields, or of a kind that is no number, is shown as best it can be and
// written back unchanged.
//
// Names are Shift_JIS bytes, as typed and as the settings keep them; file
// names on disk are their UTF-8 form.
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kDefaultBoardBookmarkList = "BoardBookMark.txt";

// "BBM_" + the trimmed name + ".txt"; empty when the name is not one plain
// file-name segment (empty, "/" or "\", "..", a control byte).
std::string BoardBookmarkListFileOf(std::string_view typedName);
// The default list, or a "BBM_" list whose name is one plain segment.
bool IsBoardBookmarkListFile(std::string_view fileName);
// The list a setting names when it names one, else the default list.
std::string BoardBookmarkListOrDefault(std::string_view setting);
// confPath + the list's file name in its UTF-8 form.
std::string BoardBookmarkListPath(const std::string& confPath, std::string_view fileName);
// The named lists found in confPath (hidden and read-only ones too), as the
// directory listing gives them.
std::vector<std::string> NamedBoardBookmarkLists(const std::string& confPath);

struct BoardBookmarkEntry {
    std::string kind;
    std::string name;
    std::string url;       // trimmed
    std::string category;  // as shown: trimmed, without "【" and "】"
};
BoardBookmarkEntry ParseBoardBookmarkLine(std::string_view line);

// The list's comparison of two cells of a column: the "No" column (1) by
// its number written with at least four digits, the others by their text;
// a cell that is empty once trimmed counts as "0"; ASCII letters compared
// without regard to case, other bytes by value. Negative, 0 or positive.
int CompareBoardBookmarkCells(std::string_view a, std::string_view b, int column);
