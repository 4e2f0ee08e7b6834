#pragma once
// Where the tabs of a strip that wraps onto several rows go: a pure
// computation from the tabs' widths and the room of a row, so the tab bar
// (MultiRowTabBar) only measures captions and paints.
//
// Tabs fill a row from the left; a tab that does not fit what is left of a
// row starts the next one, and a tab wider than the whole row has a row of
// its own, cut to the row's width. With more than one row every row but the
// last is stretched to the full width, so the rows line up as a block. The
// row holding the active tab is shown next to the pages (the lowest row
// when the tabs sit above them, the highest when below), the others keep
// their order around it.
#include <vector>

struct TabCell {
    int row = -1;  // the row as shown, 0 the top one; -1 for a hidden tab
    int x = 0;
    int width = 0;
};

struct TabRows {
    std::vector<TabCell> cells;  // one per tab, in tab order
    int rows = 0;                // rows shown (0 with no visible tab)
};

// widths: the wanted width of each tab, 0 or less for a hidden tab.
// available: the room of a row (at least 1 is assumed). active: the active
// tab, -1 none. pagesBelow: the tabs sit above the pages.
TabRows layoutTabRows(const std::vector<int>& widths, int available, int active, bool pagesBelow);
