#pragma once
// What the settings dialog does to a value on its way between a control and
// its settings cell: ranges, the tool-bar alignment and sort mappings, the
// image-extension list, numbers typed as text, the log size text. Plain
// functions, so every rule is checked without a window.
#include <string>
#include <string_view>

namespace settingsconv {

// Keeps v inside [lo, hi].
int clampTo(int v, int lo, int hi);

// Tool-bar alignment cell (1 top, 2 bottom, 3 left, 4 right) and the items
// "上", "左", "右", "下" of the alignment boxes. Any other cell shows item 0.
int alignToItem(int align);
int itemToAlign(int item);

// The sort cell: item index, negated for reverse order.
struct SortChoice {
    int item = 0;
    bool reverse = false;
    bool reverseEnabled = false;
};
SortChoice sortToChoice(int sort);
int choiceToSort(int item, bool reverse);

// Image extensions: trimmed, lower case, ";" at the end; empty becomes the
// default list.
std::string normaliseImageExt(std::string_view text);

// A whole decimal number (optional sign, nothing else); false for anything else.
bool parseWholeNumber(std::string_view text, int& out);
// The proxy port as typed: the number, or 0 for a text that is none.
// A number outside 0..65535 is refused too (0).
int proxyPortOf(std::string_view text, bool& wasNumber);
// The mail port: the trimmed text as a number in 1..65535, else 25.
int mobilePortOf(std::string_view text);

// "1.27MB" for a byte total: total div 1024, times 0.001, two decimals.
std::string logSizeText(long long bytes);

}  // namespace settingsconv
