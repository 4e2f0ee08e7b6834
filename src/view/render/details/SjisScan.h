#pragma once
// Small scanning helpers for the renderer's Shift_JIS text: a match never
// begins on the second byte of a double-byte character.
#include <cstddef>
#include <string_view>

#include "platform/text/Sjis.h"

namespace viewdetail {

inline bool isLeadByte(unsigned char c) { return isSjisLead(c); }
inline bool isTrailByte(unsigned char c) { return isSjisTrail(c); }

// Length of the character at i: 2 for a lead byte followed by a trail byte.
inline size_t charLenAt(std::string_view s, size_t i)
{
    if (isLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
        isTrailByte(static_cast<unsigned char>(s[i + 1])))
        return 2;
    return 1;
}

// The first character boundary at or after pos, walking from boundary b
// (b <= pos, itself a boundary).
inline size_t boundaryAtOrAfter(std::string_view s, size_t b, size_t pos)
{
    while (b < pos && b < s.size()) b += charLenAt(s, b);
    return b;
}

// First match of needle at or after from, where from is a character
// boundary. A byte below 0x40 is never a second byte, so needles that begin
// with one need no boundary walk.
inline size_t findAtBoundary(std::string_view s, std::string_view needle, size_t from = 0)
{
    if (from > s.size()) return std::string_view::npos;
    if (needle.empty()) return from;
    const bool anyPosition = static_cast<unsigned char>(needle[0]) < 0x40;
    size_t b = from;
    for (size_t pos = from;;) {
        const size_t p = s.find(needle, pos);
        if (p == std::string_view::npos || anyPosition) return p;
        b = boundaryAtOrAfter(s, b, p);
        if (b == p) return p;
        pos = b;
    }
}

inline bool containsAtBoundary(std::string_view s, std::string_view needle)
{
    return findAtBoundary(s, needle) != std::string_view::npos;
}

}  // namespace viewdetail
