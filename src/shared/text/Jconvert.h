#pragma once
// Japanese charset detection and conversion between JIS (the 7-bit form with
// escape sequences used by mail), EUC-JP and Shift_JIS.
//
// Everything is plain byte arithmetic on byte strings: no state, no locale,
// no tables beyond the half-width katakana one, so the functions may be
// called from any thread. Invalid input is converted by the same arithmetic
// as valid input and never reported as an error.
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Sjis.h"  // Utf8SequenceAt

// Encoding codes returned by InCodeCheck and taken (2, 4, 5) as targets.
enum JCode : int {
    JCODE_NONE = 0,       // nothing Japanese recognised
    JCODE_BINARY = 1,     // a byte 0x00..0x07 or 0xFF
    JCODE_JIS_B = 2,      // JIS, two-byte parts announced by ESC $ B
    JCODE_JIS_AT = 3,     // JIS, two-byte parts announced by ESC $ @
    JCODE_EUC = 4,        // EUC-JP
    JCODE_SJIS = 5,       // Shift_JIS
    JCODE_EUC_OR_SJIS = 6 // EUC-JP or Shift_JIS, undecided
};

// How many leading bytes InCodeCheck searches for binary bytes first.
constexpr int STRICT_CHECK_LEN = 2048;

// The encoding code of s (see JCode).
int InCodeCheck(std::string_view s);

// StrictConvertJCode(s, InCodeCheck(s), target).
std::string ConvertJCode(std::string_view s, int target);

// Converts s from the given source code to target (2 JIS, 4 EUC-JP,
// 5 Shift_JIS). A source below 2, equal to 6 or equal to target, and any
// pair the module does not convert, gives s unchanged; a source above 6
// gives an empty text for the targets 2, 4 and 5.
std::string StrictConvertJCode(std::string_view s, int source, int target);

std::string jis2euc(std::string_view s);
std::string jis2sjis(std::string_view s);
std::string euc2jis83(std::string_view s);
std::string euc2sjis(std::string_view s);
// The same, written over s itself (Shift_JIS never takes more bytes).
void euc2sjisInPlace(std::string& s);
std::string sjis2jis83(std::string_view s);
std::string sjis2euc(std::string_view s);

// One JIS X 0208 character (row byte, cell byte) as its two Shift_JIS bytes.
std::string ToSjis(unsigned char j1, unsigned char j2);
// One Shift_JIS double-byte character as its two JIS X 0208 bytes.
std::string ToJis(unsigned char s1, unsigned char s2);

// ---------------------------------------------------------------------------
// Text that comes from outside (a board menu, a thread list, a thread log;
// fetched or stored) is judged by one rule and kept as Shift_JIS.

enum class IncomingCharset {
    Unknown,   // nothing but ASCII so far: reads the same in every charset
    ShiftJis,  // kept as it is (also JIS, binary and undecided text)
    EucJp,
    Utf8
};


// True when s is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF) holding at least one multi-byte sequence. Shift_JIS text
// passes this only by rare accident, and never once it is of some length.
// With cutEndAllowed a sequence cut off by the end of s counts as well-formed
// (for a body still arriving).
bool IsMultiByteUtf8(std::string_view s, bool cutEndAllowed = false);

// The charset of a whole text from outside, judged by the one judge of
// what servers send (IncomingCharsetJudge.h) with nothing named or known:
// Unknown for plain ASCII.
IncomingCharset DetectIncomingCharset(std::string_view text);

// What a UTF-8 character that Shift_JIS lacks becomes: "?" in plain names
// (board and thread names), a numeric character reference in post text,
// which is HTML.
enum class UnmappedChar { Question, Reference };

// text, read in charset, as Shift_JIS. Unknown and ShiftJis give text as it is.
std::string IncomingToSjis(std::string_view text, IncomingCharset charset, UnmappedChar unmapped);
// One line of a text (without its line feed), read in charset, in
// Shift_JIS: as IncomingToSjis gives it, save that a byte-order mark is
// the text's, never a line's (the text's own was taken off before).
std::string IncomingLineToSjis(std::string_view line, IncomingCharset charset, UnmappedChar unmapped);

