/*
 * Converts between the settings' stored values and what the dialog's controls show or take in. The
 * functions share no state, and the alignment and sort mappings come in pairs that must be changed
 * together. Text that cannot be used gives a fallback value or a false result.
 */
#include "dialogs/SettingsConversions.h"

#include <cctype>
#include <cstdio>
#include <limits>

#include "shared/text/TextHelpers.h"

namespace settingsconv {

namespace {
constexpr const char* kDefaultImageExt = ".jpg;.jpeg;.gif;.png;";

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}
}  // namespace

int clampTo(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

int alignToItem(int align) {
    switch (align) {
    case 1: return 0;
    case 3: return 1;
    case 4: return 2;
    case 2: return 3;
    default: return 0;
    }
}

// The inverse of alignToItem: cell 4 shows as item 2, and item 2 gives 4 again. An index outside
// the list gives 1.
int itemToAlign(int item) {
    static const int aligns[] = {1, 3, 4, 2};
    return item >= 0 && item < 4 ? aligns[item] : 1;
}

SortChoice sortToChoice(int sort) {
    SortChoice c;
    // Zero has no sign, so item 0 cannot be stored as reversed and the reverse choice stays
    // disabled. A cell of -3 gives item 3 reversed.
    if (sort == 0) return c;
    c.reverseEnabled = true;
    c.reverse = sort < 0;
    c.item = clampTo(sort < 0 ? -sort : sort, 0, 11);
    return c;
}

int choiceToSort(int item, bool reverse) {
    item = clampTo(item, 0, 11);
    return reverse ? -item : item;
}

std::string normaliseImageExt(std::string_view text) {
    std::string s(trimBlanks(text));
    // Lower case byte by byte on ASCII letters only: a Shift_JIS trail byte
    // keeps its value.
    bool lead = false;
    for (char& ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        if (lead) {
            lead = false;
            continue;
        }
        // Lead bytes of two-byte characters: in 0x83 0x41 the second byte equals "A" but must not
        // become "a".
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            lead = true;
            continue;
        }
        if (b >= 'A' && b <= 'Z') ch = static_cast<char>(b + 32);
    }
    if (s.empty()) return kDefaultImageExt;
    if (s.back() != ';') s += ';';
    return s;
}

// out is written only on success.
bool parseWholeNumber(std::string_view text, int& out) {
    if (text.empty()) return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // Checked at each digit so that a long text cannot overflow v. The one extra above the
        // maximum lets "-2147483648" through; the range check below then refuses the same digits
        // without the minus.
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return false;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(v);
    return true;
}

int proxyPortOf(std::string_view text, bool& wasNumber) {
    int v = 0;
    // Blanks are not trimmed here, unlike in mobilePortOf, so "8080 " counts as no number.
    wasNumber = parseWholeNumber(text, v) && v >= 0 && v <= 65535;
    return wasNumber ? v : 0;
}

int mobilePortOf(std::string_view text) {
    int v = 0;
    if (parseWholeNumber(trimBlanks(text), v) && v >= 1 && v <= 65535) return v;
    return 25;
}

std::string logSizeText(long long bytes) {
    // Whole KiB first, the rest dropped: 1300000 bytes give 1269, shown as "1.27MB".
    const long long kib = bytes / 1024;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2fMB", static_cast<double>(kib) * 0.001);
    return buf;
}

}  // namespace settingsconv
