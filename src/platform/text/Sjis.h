#pragma once
// Shift_JIS (CP932) byte text: case folding and search that never split a
// two-byte character, conversion to and from Unicode, and the small byte
// helpers (ASCII letters, hexadecimal digits, blanks) that text readers share.
#include <QString>
#include <string>
#include <string_view>
#include <vector>

// First byte of a two-byte character (0x81-0x9F, 0xE0-0xFC).
inline bool isSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
inline bool isSjisTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// A byte with an ASCII capital made small; any other byte as it is.
inline char lowerAsciiByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// s without the spaces and TABs at both ends (as ini files trim names and
// values).
inline std::string_view trimSpacesAndTabs(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The value of a hexadecimal digit (either case); -1 for any other byte.
inline int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// True when s, from byte at, begins with lowerWord (lower-case ASCII), the
// ASCII letters of s compared without case.
inline bool startsWithNoCaseAt(std::string_view s, size_t at, std::string_view lowerWord)
{
    if (at > s.size() || s.size() - at < lowerWord.size())
        return false;
    for (size_t i = 0; i < lowerWord.size(); ++i)
        if (lowerAsciiByte(s[at + i]) != lowerWord[i])
            return false;
    return true;
}

// At most max bytes of s, backing off rather than leaving half of a
// two-byte character at the end (a lead byte that ends s counts as one).
std::string sjisCutToBytes(std::string_view s, size_t max);

// ASCII letters only; trail bytes are left as they are.
std::string sjisToLowerAscii(std::string_view s);
std::string sjisToUpperAscii(std::string_view s);

// Case folding for searches with case ignored: ASCII letters and the
// full-width Latin, Greek and Cyrillic letters become small ones, each
// character keeping its length, so a position in the folded text is the
// same position in the original. A trail byte is never changed. Writes
// s.size() bytes to out.
void sjisFoldCase(std::string_view s, std::string& out);
std::string sjisFoldCase(std::string_view s);
// True when s holds a letter that sjisFoldCase changes or could be the
// folded form of (a text without one reads the same in either case).
bool sjisHasCase(std::string_view s);

// Equal when ASCII letters are folded, trail bytes compared as they are.
bool sjisEqualNoCase(std::string_view a, std::string_view b);

// Position of needle in hay at or after from, never starting at a trail byte;
// std::string::npos when none. An empty needle is found at the first
// character boundary at or after from.
size_t sjisFind(std::string_view hay, std::string_view needle, size_t from = 0, bool ignoreCase = false);

// Replaces every match left to right, without overlap; replaced text is not
// searched again. An empty from changes nothing.
std::string sjisReplaceAll(std::string_view s, std::string_view from, std::string_view to,
                           bool ignoreCase = false);

// Length of the well-formed UTF-8 sequence that begins at s[i] (2 to 4; no
// overlong forms, no surrogates, nothing above U+10FFFF), 0 when none begins
// there, -1 when a well-formed start is cut off by the end of s.
int Utf8SequenceAt(std::string_view s, size_t i);

// Conversions through iconv's CP932; a character that does not map becomes "?".
// (A long UTF-8 text is converted by a table made of iconv's own answers,
// which gives the same bytes.)
QString sjisToQString(std::string_view sjis);
std::string qstringToSjis(const QString& text);
std::string utf8ToSjis(std::string_view utf8);
// Shift_JIS bytes of a UTF-8 literal: the program's own texts as they are
// stored, sent and shown.
inline std::string sj(const char* utf8) { return utf8ToSjis(utf8); }
// utf8ToSjis, but a character CP932 lacks becomes a numeric character
// reference "&#N;" (for text that is shown as HTML).
std::string utf8ToSjisWithReferences(std::string_view utf8);
// One piece of a long UTF-8 text (a line of a log, as it is taken):
// utf8ToSjisWithReferences of it (utf8ToSjis unless references), the
// same bytes, converted as a long text is however short the piece.
std::string utf8PieceToSjis(std::string_view piece, bool references);
std::string sjisToUtf8(std::string_view sjis);
