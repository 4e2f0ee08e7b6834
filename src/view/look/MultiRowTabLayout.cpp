/*
 * Places tabs in three passes: fill rows from the left, stretch each row but the last to the full
 * width, then rotate the row numbers so that the active tab's row meets the pages. Cells stay in
 * the order of widths throughout. A width of zero or less gets no place.
 */
#include "view/look/MultiRowTabLayout.h"

#include <algorithm>

TabRows layoutTabRows(const std::vector<int>& widths, int available, int active, bool pagesBelow)
{
    TabRows out;
    out.cells.resize(widths.size());
    const int room = std::max(available, 1);

    // Fill the rows; rowStart[r] is the first tab of row r.
    std::vector<size_t> rowStart;
    int x = 0;
    int row = -1;
    for (size_t i = 0; i < widths.size(); ++i) {
        const int w = widths[i];
        if (w <= 0)
            continue;
        if (row < 0 || x + w > room) {
            if (row < 0 || x > 0) {
                ++row;
                rowStart.push_back(i);
                x = 0;
            }
        }
        TabCell& c = out.cells[i];
        c.row = row;
        c.x = x;
        // A tab wider than the room is cut to it and has the row to itself.
        c.width = std::min(w, room);
        x += c.width;
    }
    out.rows = row + 1;
    if (out.rows <= 1)
        return out;

    // Stretch every full row to the row's width, spreading what is left
    // over its tabs from the left.
    rowStart.push_back(widths.size());
    for (int r = 0; r + 1 < out.rows; ++r) {
        int used = 0;
        int count = 0;
        for (size_t i = rowStart[r]; i < rowStart[r + 1]; ++i)
            if (out.cells[i].row == r) {
                used += out.cells[i].width;
                ++count;
            }
        const int spare = room - used;
        if (count == 0 || spare <= 0)
            continue;
        int given = 0;
        int k = 0;
        int at = 0;
        for (size_t i = rowStart[r]; i < rowStart[r + 1]; ++i) {
            TabCell& c = out.cells[i];
            if (c.row != r)
                continue;
            // Shares are differences of running totals, so rounding loses no pixel: 10 spare over
            // 3 tabs gives 3, 3 and 4.
            const int extra = spare * (k + 1) / count - given;
            given += extra;
            c.x = at;
            c.width += extra;
            at += c.width;
            ++k;
        }
    }

    // The active tab's row goes next to the pages.
    const int activeRow = active >= 0 && static_cast<size_t>(active) < out.cells.size() ? out.cells[active].row : -1;
    if (activeRow >= 0) {
        const int target = pagesBelow ? out.rows - 1 : 0;
        // Adding out.rows keeps the remainder from going negative. With 3 rows, active row 0 and
        // target 2, the shift is 2 and rows 0, 1, 2 become 2, 0, 1.
        const int shift = (target - activeRow + out.rows) % out.rows;
        if (shift != 0)
            for (TabCell& c : out.cells)
                if (c.row >= 0)
                    c.row = (c.row + shift) % out.rows;
    }
    return out;
}
