/*
 * Reads one or two post numbers out of selected Shift_JIS text. ParseSelectedNumbers drops "ID:",
 * folds the text to half width, cuts it to the limit and trims it, then collects digits in a
 * single pass. Folding before the cut makes the limit count half-width bytes, and lets the pass
 * test for ASCII digits and letters alone.
 */
#include "mainwin/commands/SelectedNumbers.h"

#include "model/objects/ModelHelpers.h"
#include "platform/text/Sjis.h"
#include "shared/text/TextHelpers.h"

namespace {

// The conversion buffer of the selection: 255 bytes and the terminator.
constexpr size_t kMaxSelectionBytes = 255;

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The half-width character of a full-width one (lead, trail), 0 when none.
char halfOf(unsigned char lead, unsigned char trail)
{
    if (lead == 0x82) {
        // The digits stand in order: trail 0x51 gives '0' + 2, which is '2'.
        if (trail >= 0x4F && trail <= 0x58)
            return static_cast<char>('0' + (trail - 0x4F));
        if (trail >= 0x60 && trail <= 0x79)
            return static_cast<char>('A' + (trail - 0x60));
        if (trail >= 0x81 && trail <= 0x9A)
            return static_cast<char>('a' + (trail - 0x81));
        return 0;
    }
    if (lead != 0x81)
        return 0;
    switch (trail) {
    case 0x40: return ' ';
    case 0x7C: return '-';  // －
    case 0x7B: return '+';
    case 0x43: return ',';
    case 0x44: return '.';
    case 0x46: return ':';
    case 0x47: return ';';
    case 0x48: return '?';
    case 0x49: return '!';
    case 0x5E: return '/';
    case 0x60: return '~';
    case 0x83: return '<';
    case 0x84: return '>';
    case 0x81: return '=';
    case 0x69: return '(';
    case 0x6A: return ')';
    case 0x6D: return '[';
    case 0x6E: return ']';
    case 0x93: return '%';
    case 0x94: return '#';
    case 0x95: return '&';
    case 0x96: return '*';
    case 0x97: return '@';
    default: return 0;
    }
}

int numberOrZero(const std::string& digits)
{
    // Digits that parseDecimal turns down count as 0, the value that names no post.
    int n = 0;
    return parseDecimal(digits, n) ? n : 0;
}

}  // namespace

std::string sjisFullWidthAsciiToHalf(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte at the very end has no trail to read and is copied as it is.
        if (isSjisLead(c) && i + 1 < text.size()) {
            const char half = halfOf(c, static_cast<unsigned char>(text[i + 1]));
            if (half)
                out += half;
            else
                out.append(text.substr(i, 2));
            // Both bytes are passed at once, since a trail byte can have the value of an ASCII
            // letter.
            i += 2;
        } else {
            out += text[i++];
        }
    }
    return out;
}

SelectedNumbers ParseSelectedNumbers(std::string_view selection)
{
    std::string s(selection);
    // Searched before the folding, so only a half-width "ID:" is dropped; a full-width one turns
    // into letters and makes the selection plain text.
    const size_t id = s.find("ID:");
    if (id != std::string::npos)
        s.erase(id, 3);
    s = sjisFullWidthAsciiToHalf(s);
    if (s.size() > kMaxSelectionBytes) {
        // Cut before a character that would not fit whole.
        size_t keep = 0;
        while (keep < s.size()) {
            const size_t len = isSjisLead(static_cast<unsigned char>(s[keep])) ? 2 : 1;
            // After 254 single bytes a two-byte character would end at 256, so keep stays 254.
            if (keep + len > kMaxSelectionBytes)
                break;
            keep += len;
        }
        s.resize(keep);
    }
    const std::string_view t = trimView(s);

    std::string first, second;
    bool separated = false;
    for (const char c : t) {
        if (c >= '0' && c <= '9') {
            (separated ? second : first) += c;
        } else if (isAsciiLetter(c)) {
            first.clear();
            second.clear();
            break;
        } else {
            separated = true;
            // Each separator starts the second number over: "12-15-20" gives 12 to 20.
            second.clear();
        }
    }
    SelectedNumbers r;
    r.firstEmpty = first.empty();
    r.from = numberOrZero(first);
    // With no digits after the last separator the first number stands for both: "12-" gives 12 to
    // 12.
    r.to = separated && !second.empty() ? numberOrZero(second) : numberOrZero(first);
    // A range written backwards shrinks to its first number: "20-5" gives 20 to 20.
    if (r.to < r.from)
        r.to = r.from;
    return r;
}
