#include "shared/text/ColorHelpers.h"

#include <cstdint>
#include <cstdio>

#include "platform/text/Sjis.h"

namespace {

// Up to two characters of s from the 1-based position pos; empty beyond the end.
std::string_view piece(std::string_view s, size_t pos)
{
    if (pos - 1 >= s.size())
        return {};
    return s.substr(pos - 1, 2);
}

}  // namespace

std::string ColorToHtml(int color)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06X", static_cast<uint32_t>(color));
    const std::string_view d(digits);
    std::string out = "#";
    out.append(piece(d, 5));
    out.append(piece(d, 3));
    out.append(piece(d, 1));
    return out;
}

int HtmlToColor(std::string_view text, int def)
{
    std::string rest;
    for (const char c : text) {
        if (c != '#')
            rest += c;
    }
    std::string hex;
    hex.append(piece(rest, 5));
    hex.append(piece(rest, 3));
    hex.append(piece(rest, 1));
    // At most six digits, so the value always fits.
    uint32_t value = 0;
    for (const char c : hex) {
        const int d = hexDigitValue(c);
        if (d < 0)
            return def;
        value = value * 16 + static_cast<uint32_t>(d);
    }
    return static_cast<int>(value);
}
