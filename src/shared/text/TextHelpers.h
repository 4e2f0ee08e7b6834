#pragma once
// Stateless helpers on Shift_JIS text: fields of separated lines, counting
// and repeating, key lookups in string lists, tag stripping and entity
// decoding of text taken from HTML pages, and the Unix time stamp of a date.
//
// Positions and lengths count bytes. "Finding" a text is a byte-for-byte
// match (a trail byte that equals an ASCII character counts as that
// character); replacing every occurrence never starts a match on a trail
// byte. All functions are safe to call from worker threads.
#include <string>
#include <string_view>

#include "platform/text/DateTime.h"

class StringList;

// A blank or control byte (0x00 to 0x20). No byte of a two-byte character
// is one.
inline bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// s without the blanks and control bytes at both ends.
inline std::string_view trimView(std::string_view s)
{
    while (!s.empty() && isBlankOrControl(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlankOrControl(s.back()))
        s.remove_suffix(1);
    return s;
}

// s without the blanks and control bytes at its start.
inline std::string_view trimLeftView(std::string_view s)
{
    while (!s.empty() && isBlankOrControl(s.front()))
        s.remove_prefix(1);
    return s;
}

// Decimal digits of n, led by "-" when negative.
std::string IntToText(int n);

// Field n (from 0) of line split at sep. The last field runs to the end of
// the line; a missing field is empty; n < 0 counts as 0; an empty sep gives
// the whole line for n <= 0 and an empty text otherwise.
std::string ExtractField(std::string_view line, std::string_view sep, int n);

// t written count times; empty for count <= 0.
std::string RepeatText(int count, std::string_view t);

// Non-overlapping occurrences of pattern in t, scanning from the left;
// 0 for an empty pattern.
int CountOccurrences(std::string_view pattern, std::string_view t);

// Index of the first line that begins with key followed at once by a TAB;
// -1 when none.
int IndexOfKeyLine(const StringList& lines, std::string_view key);

// Removes link end tags ("</a>", any case) and link start tags ("<a " up to
// the next ">"). An unterminated start tag stays in the text.
std::string StripAnchorTags(std::string_view html);

// Removes everything from a "<" up to the next ">". A "<" without a ">"
// after it stays, with all that follows it.
std::string StripHtmlTags(std::string_view html);

// Target of the first "<a href=" (any case): an optional opening double
// quote is dropped, then characters are taken up to the first blank, double
// quote or ">". Empty when there is no such tag or the target is not closed
// before the text ends.
std::string GetHrefUrl(std::string_view html);

// Replaces, ignoring case and in this order, &gt; &lt; &quot; &nbsp; &amp;
// &yen; &brvbar; &laquo; &raquo;. Nothing else is decoded.
std::string DecodeHtmlEntities(std::string_view s);

// Seconds since 1970 of d read as local standard time (daylight saving
// flag 0), fractions of a second dropped; "-1" when it cannot be
// represented.
std::string DateTimeToUnixText(TDateTime d);
