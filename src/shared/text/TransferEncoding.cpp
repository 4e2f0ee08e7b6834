/*
 * Turns bytes into mail-friendly text and back (Base64, uuencode, BinHex), converts line ends, and
 * wraps Japanese header text in Base64 words. The encoders cut their input into 3-byte groups,
 * which splitGroup spreads over four 6-bit values, each written as one character; the decoders map
 * characters back to values and rebuild the bytes with joinGroup. The two header functions sit on
 * top of the Base64 pair. The only shared state is two lookup tables, built on first use and
 * constant afterwards. Malformed input raises no error: a decoder reads zero bits in its place or
 * stops there.
 */
#include "shared/text/TransferEncoding.h"

#include "platform/text/Sjis.h"
#include "shared/text/Jconvert.h"

#include <array>
#include <cstdint>

namespace {

using uchar = unsigned char;

const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// A character's position is its value, so the order must not change. The ":" that frames the text
// is not among the 64, which lets DecodeBinHex take it as the end.
const char kBinHexAlphabet[] =
    "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

// Value of each character in an alphabet, -1 for characters outside it.
std::array<int8_t, 256> reverseTable(const char* alphabet) {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    // The index goes through uchar because plain char may be signed, and a byte from 0x80 up would
    // then index before the array. Exactly 64 characters are read, so an alphabet must not be
    // shorter.
    for (int i = 0; i < 64; ++i) t[static_cast<uchar>(alphabet[i])] = static_cast<int8_t>(i);
    return t;
}

const std::array<int8_t, 256>& base64Values() {
    // A function-local static is initialised once even when several threads make the first call
    // together, so no lock is needed.
    static const auto t = reverseTable(kBase64Alphabet);
    return t;
}

const std::array<int8_t, 256>& binHexValues() {
    static const auto t = reverseTable(kBinHexAlphabet);
    return t;
}

inline bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// The four 6-bit values of a 3-byte group, high bits first; missing bytes
// count as zero bits.
inline void splitGroup(std::string_view d, size_t i, unsigned v[4]) {
    // i must lie inside d; only the second and third bytes are checked for. "Man" (4D 61 6E) gives
    // 19, 22, 5, 46.
    unsigned b0 = static_cast<uchar>(d[i]);
    unsigned b1 = i + 1 < d.size() ? static_cast<uchar>(d[i + 1]) : 0;
    unsigned b2 = i + 2 < d.size() ? static_cast<uchar>(d[i + 2]) : 0;
    v[0] = b0 >> 2;
    v[1] = ((b0 & 0x03) << 4) | (b1 >> 4);
    v[2] = ((b1 & 0x0F) << 2) | (b2 >> 6);
    v[3] = b2 & 0x3F;
}

// Appends the first `count` (1..3) bytes that four 6-bit values hold.
inline void joinGroup(const unsigned v[4], int count, std::string& out) {
    // The inverse of splitGroup. The casts cut off the bits that a left shift pushes above the
    // byte and that the byte before already holds: 19, 22 gives (19 << 2) | (22 >> 4) = 4D.
    const uchar b[3] = {
        static_cast<uchar>((v[0] << 2) | (v[1] >> 4)),
        static_cast<uchar>((v[1] << 4) | (v[2] >> 2)),
        static_cast<uchar>((v[2] << 6) | v[3]),
    };
    out.append(reinterpret_cast<const char*>(b), static_cast<size_t>(count));
}

// uuencode writes the value 0 as a grave accent rather than a blank.
inline char uuChar(unsigned v) { return v == 0 ? '`' : static_cast<char>(0x20 + v); }
// The mask makes a grave accent (60 - 20 = 40 hex) come out as 0, just as a blank does, so both
// ways of writing zero are read.
inline unsigned uuValue(char c) { return (static_cast<uchar>(c) - 0x20u) & 0x3F; }

constexpr std::string_view kWordPrefix = "=?ISO-2022-JP?B?";
constexpr std::string_view kWordSuffix = "?=";
constexpr std::string_view kLeaveTwoByte = "\x1B(J";

}  // namespace

// Only the first line end decides, so a text with mixed ends is classed by its first one. A CR
// that is the last byte counts as a bare CR.
int ReturnCodeCheck(std::string_view s) {
    const size_t p = s.find_first_of("\r\n");
    if (p == std::string_view::npos) return RETURN_NONE;
    if (s[p] == '\n') return RETURN_LF;
    return (p + 1 < s.size() && s[p + 1] == '\n') ? RETURN_CRLF : RETURN_CR;
}

std::string ConvertReturnCode(std::string_view s, int target) {
    return StrictConvertReturnCode(s, ReturnCodeCheck(s), target);
}

std::string StrictConvertReturnCode(std::string_view s, int source, int target) {
    static constexpr std::string_view ends[] = {"\r\n", "\r", "\n"};
    // The source code minus one indexes ends, so the range test must come before the lookup. A
    // text without line ends (RETURN_NONE) is returned unchanged here.
    if (source == target || source < RETURN_CRLF || source > RETURN_LF) return std::string(s);
    const std::string_view oldEnd = ends[source - 1];
    // A target outside the three codes leaves newEnd empty, which removes the line ends: "a\r\nb"
    // becomes "ab".
    const std::string_view newEnd =
        (target >= RETURN_CRLF && target <= RETURN_LF) ? ends[target - 1] : std::string_view();
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    size_t i = 0;
    while (i < s.size()) {
        // The whole width of the old line end is taken at its first byte,
        // whatever follows: with CR LF every CR takes the byte after it.
        if (s[i] == oldEnd[0]) {
            out.append(newEnd);
            // With CR LF and a CR as the last byte, this moves i one past the size; the loop test
            // is "less than", so it still ends.
            i += oldEnd.size();
        } else {
            out.push_back(s[i]);
            ++i;
        }
    }
    return out;
}

std::string EncodeBase64(std::string_view data) {
    return EncodeBase64R(data, {});
}

std::string EncodeBase64R(std::string_view data, std::string_view lineBreak) {
    const size_t groups = data.size() / 3;
    std::string out;
    out.reserve((groups + 1) * 4 + (groups / 19 + 1) * lineBreak.size());
    unsigned v[4];
    size_t i = 0;
    for (size_t g = 1; g <= groups; ++g, i += 3) {
        splitGroup(data, i, v);
        for (unsigned x : v) out.push_back(kBase64Alphabet[x]);
        // 19 groups are 57 bytes or 76 characters. The break follows the group at once, so data of
        // exactly 57 bytes ends with a break, while a shorter last line gets none.
        if (g % 19 == 0) out.append(lineBreak);
    }
    const size_t rest = data.size() - i;
    if (rest > 0) {
        splitGroup(data, i, v);
        out.push_back(kBase64Alphabet[v[0]]);
        out.push_back(kBase64Alphabet[v[1]]);
        // One byte left over fills two characters and two bytes fill three; "=" makes up the four.
        // "M" gives "TQ==" and "Ma" gives "TWE=".
        out.push_back(rest == 2 ? kBase64Alphabet[v[2]] : '=');
        out.push_back('=');
    }
    return out;
}

std::string EncodeUU(std::string_view data, std::string_view lineBreak) {
    std::string out;
    out.reserve(data.size() * 4 / 3 + (data.size() / 45 + 2) * (2 + lineBreak.size()) + 4);
    unsigned v[4];
    for (size_t start = 0; start < data.size(); start += 45) {
        const std::string_view line = data.substr(start, 45);
        // Each line starts with its byte count as a character: a full line of 45 starts with "M"
        // (20 + 2D = 4D hex) and has 60 characters after it. "Cat" becomes "#0V%T".
        out.push_back(uuChar(static_cast<unsigned>(line.size())));
        for (size_t i = 0; i < line.size(); i += 3) {
            splitGroup(line, i, v);
            const size_t have = line.size() - i;
            const size_t chars = have >= 3 ? 4 : have + 1;
            for (size_t k = 0; k < 4; ++k) out.push_back(k < chars ? uuChar(v[k]) : '`');
        }
        out.append(lineBreak);
    }
    // A line of count zero closes the body. DecodeUU needs it when the data is a multiple of 45
    // bytes, since no shorter line then marks the end. Empty data gives this line alone.
    out.push_back('`');
    out.append(lineBreak);
    return out;
}

std::string EncodeBinHex(std::string_view data, std::string_view lineBreak) {
    const size_t groups = data.size() / 3;
    std::string out;
    out.reserve(groups * 4 + 8 + (groups / 16 + 1) * lineBreak.size());
    out.push_back(':');
    unsigned v[4];
    size_t i = 0;
    for (size_t g = 1; g <= groups; ++g, i += 3) {
        splitGroup(data, i, v);
        out.push_back(kBinHexAlphabet[v[0]]);
        out.push_back(kBinHexAlphabet[v[1]]);
        out.push_back(kBinHexAlphabet[v[2]]);
        // Every 16th group breaks the line before its last character, so
        // that each full line, the first with its ":", is 64 characters.
        if (g % 16 == 0) out.append(lineBreak);
        out.push_back(kBinHexAlphabet[v[3]]);
    }
    const size_t rest = data.size() - i;
    if (rest > 0) {
        splitGroup(data, i, v);
        // n bytes left over are written as n + 1 characters with no fill, so the decoder gets the
        // byte count from the number of characters.
        for (size_t k = 0; k <= rest; ++k) out.push_back(kBinHexAlphabet[v[k]]);
    }
    out.push_back(':');
    return out;
}

std::string DecodeBase64(std::string_view s) {
    const auto& table = base64Values();
    std::string out;
    out.reserve(s.size() / 4 * 3 + 3);
    size_t i = 0;
    const size_t n = s.size();
    while (true) {
        while (i < n && isLineEnd(s[i])) ++i;
        if (i >= n) break;
        // Line ends are skipped only before a group, so breaks have to fall between groups of
        // four, as those of EncodeBase64R do.
        const size_t k = n - i < 4 ? n - i : 4;
        char c[4] = {'=', '=', '=', '='};
        unsigned v[4] = {0, 0, 0, 0};
        for (size_t j = 0; j < k; ++j) {
            c[j] = s[i + j];
            int x = table[static_cast<uchar>(c[j])];
            v[j] = x < 0 ? 0 : static_cast<unsigned>(x);  // outside the alphabet: zero bits
        }
        i += k;
        int bytes;
        if (k == 4) {
            // The fill sets the byte count of this group only. Decoding goes on after it, so
            // "TQ==TQ==" gives "MM".
            bytes = c[2] == '=' ? 1 : (c[3] == '=' ? 2 : 3);
        } else {
            // A group cut off by the end: as many bytes as its characters
            // before any "=" fill.
            size_t m = 0;
            while (m < k && c[m] != '=') ++m;
            // A lone character holds just six bits and yields nothing; "TWE" has three and yields
            // the two bytes "Ma".
            bytes = m >= 2 ? static_cast<int>(m) - 1 : 0;
        }
        if (bytes > 0) joinGroup(v, bytes, out);
    }
    return out;
}

std::string DecodeUU(std::string_view s) {
    std::string out;
    out.reserve(s.size() / 4 * 3 + 3);
    size_t i = 0;
    const size_t n = s.size();
    while (true) {
        while (i < n && isLineEnd(s[i])) ++i;
        if (i >= n) break;
        // The count rules how much of the line is used: fill in the last group is dropped, and
        // characters beyond the counted bytes are skipped up to the line end.
        const unsigned count = uuValue(s[i++]);
        unsigned produced = 0;
        while (produced < count) {
            // A group cut off by the line's end reads the missing
            // characters as zero.
            unsigned v[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4 && i < n && !isLineEnd(s[i]); ++k) v[k] = uuValue(s[i++]);
            const unsigned take = count - produced < 3 ? count - produced : 3;
            joinGroup(v, static_cast<int>(take), out);
            produced += take;
            if (i >= n || isLineEnd(s[i])) break;
        }
        while (i < n && !isLineEnd(s[i])) ++i;
        if (count < 45) break;  // the last line of the body
    }
    return out;
}

std::string DecodeBinHex(std::string_view s) {
    const auto& table = binHexValues();
    std::string out;
    out.reserve(s.size() / 4 * 3 + 3);
    const size_t n = s.size();
    // The first character is skipped without being looked at. For empty input i is already past n,
    // so the first pass ends the loop.
    size_t i = 1;  // past the opening ":"
    bool end = false;
    while (!end) {
        unsigned v[4] = {0, 0, 0, 0};
        int k = 0;
        while (k < 4) {
            if (i >= n) {
                end = true;
                break;
            }
            const char c = s[i];
            if (isLineEnd(c)) {  // line breaks are skipped wherever they stand
                ++i;
                continue;
            }
            const int x = table[static_cast<uchar>(c)];
            if (x < 0) {  // the closing ":" or any character outside the alphabet
                end = true;
                break;
            }
            v[k++] = static_cast<unsigned>(x);
            ++i;
        }
        // This also runs after end is set, so a last group of two or three characters still
        // delivers its one or two bytes.
        const int bytes = k == 4 ? 3 : (k >= 2 ? k - 1 : 0);
        if (bytes > 0) joinGroup(v, bytes, out);
    }
    return out;
}

std::string CreateHeaderString(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        // A lead byte needs a byte after it to form a pair; one at the very end of the text is
        // copied as it is.
        if (isSjisLead(static_cast<uchar>(s[i])) && i + 1 < n) {
            const size_t start = i;
            while (i + 1 < n && isSjisLead(static_cast<uchar>(s[i]))) i += 2;
            out.append(kWordPrefix);
            // A whole run of double-byte characters goes into one word, changed to JIS first
            // because the prefix names ISO-2022-JP. Other bytes stay outside the words, so ASCII
            // between two runs separates them.
            out.append(EncodeBase64(sjis2jis83(s.substr(start, i - start))));
            out.append(kWordSuffix);
        } else {
            out.push_back(s[i++]);
        }
    }
    return out;
}

std::string DecodeHeaderString(std::string_view s) {
    // Each round removes at least 13 bytes, so the loop ends.
    std::string t(s);
    while (true) {
        const size_t w = sjisFind(t, kWordPrefix, 0, true);
        if (w == std::string::npos) break;
        // After the erase the word's Base64 text begins at w itself, which the offsets below rely
        // on.
        t.erase(w, kWordPrefix.size());
        const size_t q = t.find(kWordSuffix);
        // With no "?=" anywhere only the prefix is lost; the text behind it stays undecoded.
        if (q == std::string::npos) continue;
        if (q >= w) {
            std::string decoded = DecodeBase64(std::string_view(t).substr(w, q - w));
            // The escape sequence returns to single-byte characters, so text after the word is not
            // read as two-byte JIS even if the word left that mode on. The decoded bytes stay in
            // the word's own encoding.
            decoded.append(kLeaveTwoByte);
            t.replace(w, q - w + kWordSuffix.size(), decoded);
        } else {
            // The first "?=" stands before the word: its text stays as it is.
            t.insert(w, kLeaveTwoByte);
        }
    }
    return t;
}
