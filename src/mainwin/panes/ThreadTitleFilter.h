#pragma once
// The thread-title filter and search of the thread-list pane's find bar, on
// plain rows; a row matches as ThreadRowTitleHas (model/ThreadListRows.h)
// says.
#include <functional>
#include <string>
#include <string_view>

// The text trimmed and lower-cased; "" means nothing to look for.
std::string TitleFilterKey(std::string_view text);

// The row the title search moves to among count rows, or -1: forward from
// the row after selected (backward from the one before), wrapping once; the
// selected row itself is looked at only when none was selected (-1), and
// then last. matches(i) tells whether row i matches.
int FindTitleRow(int count, int selected, bool backward, const std::function<bool(int row)>& matches);
