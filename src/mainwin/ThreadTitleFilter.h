#pragma once
// The thread-title filter and search of the thread-list pane's find bar, on
// plain rows: a title matches when its lower-cased form (ASCII letters
// folded, Shift_JIS characters kept whole) holds the lower-cased key, never
// starting the match on the second byte of a two-byte character.
#include <functional>
#include <string>
#include <string_view>

struct ThreadListRow;

// The text trimmed and lower-cased; "" means nothing to look for.
std::string TitleFilterKey(std::string_view text);

// The row's title (cell 2) holds key (already a TitleFilterKey).
bool ThreadRowTitleHas(const ThreadListRow& row, std::string_view key);

// The row the title search moves to among count rows, or -1: forward from
// the row after selected (backward from the one before), wrapping once; the
// selected row itself is looked at only when none was selected (-1), and
// then last. matches(i) tells whether row i matches.
int FindTitleRow(int count, int selected, bool backward, const std::function<bool(int row)>& matches);
