#include "shared/text/Jconvert.h"
#include "shared/text/IncomingCharsetJudge.h"

#include <cstdint>
#include <cstring>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/text/AsciiRun.h"
#include "platform/text/Sjis.h"

namespace {

constexpr unsigned char ESC = 0x1B;

using uchar = unsigned char;

// Byte i of s, or 0 past its end (texts read as if a 0 followed them).
inline uchar byteAt(std::string_view s, size_t i) {
    return i < s.size() ? static_cast<uchar>(s[i]) : 0;
}

inline bool inRange(unsigned c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

// The arithmetic of ToSjis, computed in int and cut to bytes at the end.
inline void jisToSjis(unsigned j1, unsigned j2, char* out) {
    unsigned first = (j1 + 1) / 2 + (j1 < 0x5F ? 0x70 : 0xB0);
    unsigned second;
    if (j1 & 1)
        second = j2 < 0x60 ? j2 + 0x1F : j2 + 0x20;
    else
        second = j2 + 0x7E;
    out[0] = static_cast<char>(first & 0xFF);
    out[1] = static_cast<char>(second & 0xFF);
}

inline void sjisToJis(unsigned s1, unsigned s2, char* out) {
    unsigned first = s1 < 0xA0 ? 2 * (s1 - 0x70) : 2 * (s1 - 0xB0);
    if (s2 < 0x9F) first -= 1;
    unsigned second;
    if (s2 >= 0x9F)
        second = s2 - 0x7E;
    else if (s2 >= 0x80)
        second = s2 - 0x20;
    else
        second = s2 - 0x1F;
    out[0] = static_cast<char>(first & 0xFF);
    out[1] = static_cast<char>(second & 0xFF);
}

// The JIS X 0208 cell of each half-width katakana 0xA1..0xDF, read as the
// full-width character of the same sound; the row is 0x21 for the
// punctuation, the long-vowel mark and the two sound marks, 0x25 otherwise.
constexpr uchar kKanaCell[0xDF - 0xA1 + 1] = {
    0x23, 0x56, 0x57, 0x22, 0x26, 0x72, 0x21, 0x23, 0x25, 0x27, 0x29, 0x63, 0x65, 0x67,
    0x43, 0x3C, 0x22, 0x24, 0x26, 0x28, 0x2A, 0x2B, 0x2D, 0x2F, 0x31, 0x33, 0x35, 0x37,
    0x39, 0x3B, 0x3D, 0x3F, 0x41, 0x44, 0x46, 0x48, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x52, 0x55, 0x58, 0x5B, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x64, 0x66, 0x68, 0x69, 0x6A,
    0x6B, 0x6C, 0x6D, 0x6F, 0x73, 0x2B, 0x2C,
};

inline bool isHalfKana(unsigned c) { return inRange(c, 0xA1, 0xDF); }

inline uchar kanaRow(unsigned k) {
    return (inRange(k, 0xA1, 0xA5) || k == 0xB0 || k == 0xDE || k == 0xDF) ? 0x21 : 0x25;
}

// Writes the full-width JIS form of the half-width kana k. mark is the sound
// mark that follows it (0xDE, 0xDF) or 0; returns true when the mark was
// combined into the character and so is used up.
bool widenKana(unsigned k, unsigned mark, std::string& out) {
    uchar row = kanaRow(k);
    uchar cell = kKanaCell[k - 0xA1];
    bool used = false;
    if (mark == 0xDE) {
        if (k == 0xB3) {  // ｳﾞ -> ヴ
            cell = 0x74;
            used = true;
        } else if (inRange(k, 0xB6, 0xC4) || inRange(k, 0xCA, 0xCE)) {
            cell += 1;
            used = true;
        }
    } else if (mark == 0xDF && inRange(k, 0xCA, 0xCE)) {
        cell += 2;
        used = true;
    }
    out.push_back(static_cast<char>(row));
    out.push_back(static_cast<char>(cell));
    return used;
}


// Reads JIS: ESC starts a three-byte escape sequence that is dropped; "$" as
// its second byte enters two-byte text, "(" leaves it. The byte right after an
// escape sequence is always text. An escape sequence at the very end of the
// text ends the conversion.
template <typename TwoByteWriter>
std::string readJis(std::string_view s, TwoByteWriter twoByte) {
    const size_t n = s.size();
    std::string out;
    out.resize(n);
    char* w = out.data();
    bool two = false;
    bool afterEscape = false;
    size_t i = 0;
    while (i < n) {
        uchar c = static_cast<uchar>(s[i]);
        if (c == ESC && !afterEscape) {
            if (n - i <= 3) break;
            uchar kind = static_cast<uchar>(s[i + 1]);
            if (kind == '$')
                two = true;
            else if (kind == '(')
                two = false;
            i += 3;
            afterEscape = true;
            continue;
        }
        afterEscape = false;
        if (!two) {
            *w++ = static_cast<char>(c);
            ++i;
        } else {
            i = twoByte(s, i, w);
        }
    }
    out.resize(static_cast<size_t>(w - out.data()));
    return out;
}

const char kEnterTwoByte[] = "\x1B$B";
const char kLeaveTwoByte[] = "\x1B(J";

// JIS as this module writes it: ESC $ B before two-byte text, ESC ( J before
// one-byte text that follows it, and nothing added at the end of the text.
class JisWriter {
public:
    explicit JisWriter(size_t inputSize) { out.reserve(inputSize + inputSize / 4 + 16); }
    void oneByte(char c) {
        if (two_) {
            out.append(kLeaveTwoByte, 3);
            two_ = false;
        }
        out.push_back(c);
    }
    // Announces two-byte text unless it is announced already.
    void twoByte() {
        if (!two_) {
            out.append(kEnterTwoByte, 3);
            two_ = true;
        }
    }
    std::string out;

private:
    bool two_ = false;
};

}  // namespace

std::string ToSjis(unsigned char j1, unsigned char j2) {
    char b[2];
    jisToSjis(j1, j2, b);
    return std::string(b, 2);
}

std::string ToJis(unsigned char s1, unsigned char s2) {
    char b[2];
    sjisToJis(s1, s2, b);
    return std::string(b, 2);
}

int InCodeCheck(std::string_view s) {
    const size_t n = s.size();
    if (n < 2) return JCODE_NONE;
    const size_t last = n - 1;  // the last byte is never examined on its own

    const size_t pre = last < static_cast<size_t>(STRICT_CHECK_LEN) ? last : STRICT_CHECK_LEN;
    for (size_t i = 0; i < pre; ++i) {
        uchar c = static_cast<uchar>(s[i]);
        if (c <= 0x07 || c == 0xFF) return JCODE_BINARY;
    }

    int code = JCODE_NONE;
    size_t p = 0;
    while ((code == JCODE_NONE || code == JCODE_EUC_OR_SJIS) && p < last) {
        const unsigned c = static_cast<uchar>(s[p]);
        const unsigned d = byteAt(s, p + 1);
        if (c == ESC) {
            if (d == '$') {
                unsigned e = byteAt(s, p + 2);
                if (e == 'B')
                    code = JCODE_JIS_B;
                else if (e == '@')
                    code = JCODE_JIS_AT;
                p += 3;
            } else {
                p += 2;
            }
        } else if (c <= 0x07 || c == 0xFF) {
            code = JCODE_BINARY;
            p += 1;
        } else if (c <= 0x7F || c == 0x80 || c == 0xA0) {
            p += 1;
        } else if (inRange(c, 0x81, 0x8D) || inRange(c, 0x8F, 0x9F)) {
            code = JCODE_SJIS;
            p += 1;
        } else if (c == 0x8E) {
            if (inRange(d, 0x40, 0x7E) || inRange(d, 0x80, 0xA0) || inRange(d, 0xE0, 0xFC))
                code = JCODE_SJIS;
            else if (inRange(d, 0xA1, 0xDF))
                code = JCODE_EUC_OR_SJIS;
            p += 2;
        } else if (inRange(c, 0xA1, 0xDF)) {
            if (inRange(d, 0xF0, 0xFE)) {
                code = JCODE_EUC;
                p += 2;
            } else if (inRange(d, 0xA1, 0xDF)) {
                code = JCODE_EUC_OR_SJIS;
                p += 2;
            } else if (inRange(d, 0xE0, 0xEF)) {
                // A run of high bytes: only a byte that one of the two
                // encodings cannot hold here decides it.
                code = JCODE_EUC_OR_SJIS;
                size_t q = p + 1;
                while (q < n && static_cast<uchar>(s[q]) >= 0x40 && code == JCODE_EUC_OR_SJIS) {
                    unsigned r = static_cast<uchar>(s[q]);
                    if (inRange(r, 0x81, 0x8D) || inRange(r, 0x8F, 0x9C))
                        code = JCODE_SJIS;
                    else if (r == 0xFD || r == 0xFE)
                        code = JCODE_EUC;
                    ++q;
                }
                p = q + 1;  // the byte that ended the run was looked at too
            } else if (d <= 0x9F) {
                code = JCODE_SJIS;
                p += 2;
            } else {  // 0xA0 or 0xFF
                p += 2;
            }
        } else if (inRange(c, 0xE0, 0xEF)) {
            if (inRange(d, 0x40, 0x7E) || inRange(d, 0x80, 0xA0))
                code = JCODE_SJIS;
            else if (d == 0xFD || d == 0xFE)
                code = JCODE_EUC;
            else if (inRange(d, 0xA1, 0xFC))
                code = JCODE_EUC_OR_SJIS;
            p += 2;
        } else {  // 0xF0..0xFE
            code = JCODE_EUC;
            p += 1;
        }
    }
    return code;
}

std::string ConvertJCode(std::string_view s, int target) {
    return StrictConvertJCode(s, InCodeCheck(s), target);
}

std::string StrictConvertJCode(std::string_view s, int source, int target) {
    if (source < JCODE_JIS_B || source == JCODE_EUC_OR_SJIS || source == target)
        return std::string(s);
    const bool known = target == JCODE_JIS_B || target == JCODE_EUC || target == JCODE_SJIS;
    if (source > JCODE_EUC_OR_SJIS) return known ? std::string() : std::string(s);
    const bool fromJis = source == JCODE_JIS_B || source == JCODE_JIS_AT;
    switch (target) {
    case JCODE_JIS_B:
        if (source == JCODE_EUC) return euc2jis83(s);
        if (source == JCODE_SJIS) return sjis2jis83(s);
        break;
    case JCODE_EUC:
        if (fromJis) return jis2euc(s);
        if (source == JCODE_SJIS) return sjis2euc(s);
        break;
    case JCODE_SJIS:
        if (fromJis) return jis2sjis(s);
        if (source == JCODE_EUC) return euc2sjis(s);
        break;
    default:
        break;
    }
    return std::string(s);
}

std::string jis2euc(std::string_view s) {
    return readJis(s, [](std::string_view t, size_t i, char*& w) {
        uchar c = static_cast<uchar>(t[i]);
        *w++ = static_cast<char>(inRange(c, 0x21, 0x7E) ? c + 0x80 : c);
        return i + 1;
    });
}

std::string jis2sjis(std::string_view s) {
    return readJis(s, [](std::string_view t, size_t i, char*& w) {
        // Two-byte text is read in pairs, whatever the bytes are; a lone
        // first byte at the very end of the text is dropped.
        if (i + 1 < t.size()) {
            jisToSjis(static_cast<uchar>(t[i]), static_cast<uchar>(t[i + 1]), w);
            w += 2;
        }
        return i + 2;
    });
}

namespace {

// Where p + i begins eight EUC-JP characters of two bytes each, none of them
// half-width katakana, writes them to w in Shift_JIS (as euc2sjisAt does
// one by one), and so on while there are; gives the offset it stopped at.
// The bytes are read before they are written: w may be p + i or before it.
inline size_t euc2sjisPairsAt(const uchar* p, size_t i, size_t n, char*& w) {
#ifdef __SSE2__
    const __m128i low = _mm_set1_epi16(0x00FF);
    const auto k = [](short v) { return _mm_set1_epi16(v); };
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i a = _mm_and_si128(v, low);
        const __m128i d = _mm_srli_epi16(v, 8);
        // Every first byte 0x81..0xFE, and none 0x8E.
        const __m128i lead = _mm_andnot_si128(_mm_cmpeq_epi16(a, k(0x8E)),
                                              _mm_and_si128(_mm_cmpgt_epi16(a, k(0x80)), _mm_cmplt_epi16(a, k(0xFF))));
        if (_mm_movemask_epi8(lead) != 0xFFFF) break;
        const __m128i j1 = _mm_sub_epi16(a, k(0x80));
        const __m128i j2 = _mm_and_si128(_mm_sub_epi16(d, k(0x80)), low);
        const __m128i odd = _mm_and_si128(j1, k(1));
        const __m128i s1 = _mm_add_epi16(_mm_add_epi16(_mm_srli_epi16(_mm_add_epi16(j1, k(1)), 1), k(0x70)),
                                         _mm_and_si128(_mm_cmpgt_epi16(j1, k(0x5E)), k(0x40)));
        // Odd rows take 0x5F off (0x5E from 0x60 on), even rows nothing.
        const __m128i off =
            _mm_and_si128(_mm_add_epi16(k(0x5F), _mm_cmpgt_epi16(j2, k(0x5F))), _mm_sub_epi16(_mm_setzero_si128(), odd));
        const __m128i s2 = _mm_and_si128(_mm_sub_epi16(_mm_add_epi16(j2, k(0x7E)), off), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_or_si128(s1, _mm_slli_epi16(s2, 8)));
        w += 16;
        i += 16;
    }
#endif
    return i;
}

// EUC-JP from p (n bytes) to Shift_JIS at w; gives the bytes written. The
// output never runs ahead of the input, and each step reads its bytes before
// it writes any: w may be p itself (the conversion in place).
size_t euc2sjisAt(const uchar* p, size_t n, char* const start) {
    char* w = start;
    size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            *w++ = static_cast<char>(c);
            ++i;
            i = copyAsciiRun(p, i, n, w);
            continue;
        }
        if (c == 0x80 || c == 0xFF) {
            *w++ = static_cast<char>(c);
            ++i;
            continue;
        }
        if (i + 1 >= n) break;  // a lone first byte at the very end is dropped
        // Eight characters at a time while the next eight are all two-byte
        // ones other than half-width katakana: the arithmetic below, the
        // same for each.
        i = euc2sjisPairsAt(p, i, n, w);
        if (i + 1 >= n || p[i] - 0x81u >= 0x7Eu) continue;
        // A run of two-byte characters (first bytes 0x81..0xFE), without
        // branches inside a character: 0x8E with the byte after it gives that
        // byte alone (half-width katakana are one byte in Shift_JIS), any
        // other pair goes through the ToSjis arithmetic. The write of the
        // second byte stays inside the buffer, since the output never runs
        // ahead of the input.
        do {
            const unsigned a = p[i];
            const unsigned d = p[i + 1];
            const unsigned j1 = a - 0x80;
            const unsigned j2 = (d - 0x80) & 0xFF;
            const unsigned odd = j1 & 1;
            const unsigned s1 = ((j1 + 1) >> 1) + 0x70 + (unsigned(j1 >= 0x5F) << 6);
            // odd rows: j2 + 0x1F (+1 from 0x60 on); even rows: j2 + 0x7E
            const unsigned s2 = j2 + 0x7E - odd * (0x5F - unsigned(j2 >= 0x60));
            const unsigned kana = unsigned(a == 0x8E);
            const unsigned mask = 0u - kana;
            w[0] = static_cast<char>((d & mask) | (s1 & ~mask));
            w[1] = static_cast<char>(s2);
            w += 2 - kana;
            i += 2;
        } while (i + 1 < n && p[i] - 0x81u < 0x7Eu);
    }
    return static_cast<size_t>(w - start);
}

}  // namespace

std::string euc2sjis(std::string_view s) {
    std::string out;
    out.resize(s.size());  // never grows: every character keeps or loses bytes
    out.resize(euc2sjisAt(reinterpret_cast<const uchar*>(s.data()), s.size(), out.data()));
    return out;
}

void euc2sjisInPlace(std::string& s) {
    s.resize(euc2sjisAt(reinterpret_cast<const uchar*>(s.data()), s.size(), s.data()));
}

std::string sjis2euc(std::string_view s) {
    const size_t n = s.size();
    const uchar* p = reinterpret_cast<const uchar*>(s.data());
    std::string out;
    out.resize(2 * n);  // half-width katakana double, nothing else grows
    char* const start = out.data();
    char* w = start;
    size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            *w++ = static_cast<char>(c);
            ++i;
            i = copyAsciiRun(p, i, n, w);
        } else if (isHalfKana(c)) {
            *w++ = static_cast<char>(0x8E);
            *w++ = static_cast<char>(c);
            ++i;
        } else {
            if (i + 1 >= n) break;  // a lone lead byte at the very end is dropped
            sjisToJis(c, p[i + 1], w);
            w[0] = static_cast<char>(static_cast<uchar>(w[0]) + 0x80);
            w[1] = static_cast<char>(static_cast<uchar>(w[1]) + 0x80);
            w += 2;
            i += 2;
        }
    }
    out.resize(static_cast<size_t>(w - start));
    return out;
}

std::string euc2jis83(std::string_view s) {
    const size_t n = s.size();
    JisWriter jis(n);
    std::string& out = jis.out;
    size_t i = 0;
    while (i < n) {
        const unsigned c = static_cast<uchar>(s[i]);
        if (c < 0x80) {
            jis.oneByte(static_cast<char>(c));
            ++i;
            continue;
        }
        if (i + 1 >= n) break;  // a lone first byte at the very end is dropped
        jis.twoByte();
        const unsigned d = static_cast<uchar>(s[i + 1]);
        if (c == 0x8E && isHalfKana(d)) {
            unsigned mark = 0;
            if (byteAt(s, i + 2) == 0x8E && i + 3 < n) {
                unsigned m = static_cast<uchar>(s[i + 3]);
                if (m == 0xDE || m == 0xDF) mark = m;
            }
            i += widenKana(d, mark, out) ? 4 : 2;
        } else {
            out.push_back(static_cast<char>(c & 0x7F));
            out.push_back(static_cast<char>(d & 0x7F));
            i += 2;
        }
    }
    return std::move(out);
}

std::string sjis2jis83(std::string_view s) {
    const size_t n = s.size();
    JisWriter jis(n);
    std::string& out = jis.out;
    size_t i = 0;
    while (i < n) {
        const unsigned c = static_cast<uchar>(s[i]);
        if (c < 0x80) {
            jis.oneByte(static_cast<char>(c));
            ++i;
            continue;
        }
        const bool kana = isHalfKana(c);
        if (!kana && i + 1 >= n) break;  // a lone lead byte at the very end is dropped
        jis.twoByte();
        if (kana) {
            unsigned next = byteAt(s, i + 1);
            unsigned mark = (i + 1 < n && (next == 0xDE || next == 0xDF)) ? next : 0;
            i += widenKana(c, mark, out) ? 2 : 1;
        } else {
            char b[2];
            sjisToJis(c, static_cast<uchar>(s[i + 1]), b);
            out.append(b, 2);
            i += 2;
        }
    }
    return std::move(out);
}

// ---------------------------------------------------------------------------
// Text from outside

bool IsMultiByteUtf8(std::string_view s, bool cutEndAllowed) {
    bool multiByte = false;
    size_t i = 0;
    while (i < s.size()) {
        if (byteAt(s, i) < 0x80) {
            ++i;
            continue;
        }
        const int len = Utf8SequenceAt(s, i);
        if (len == 0)
            return false;
        if (len < 0)
            return cutEndAllowed && multiByte;
        multiByte = true;
        i += static_cast<size_t>(len);
    }
    return multiByte;
}

IncomingCharset DetectIncomingCharset(std::string_view text)
{
    return JudgeIncomingCharset(text);
}

std::string IncomingToSjis(std::string_view text, IncomingCharset charset, UnmappedChar unmapped) {
    switch (charset) {
    case IncomingCharset::EucJp:
        return euc2sjis(text);
    case IncomingCharset::Utf8:
        if (text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);  // the byte-order mark is no character
        return unmapped == UnmappedChar::Reference ? utf8ToSjisWithReferences(text) : utf8ToSjis(text);
    default:
        return std::string(text);
    }
}

std::string IncomingLineToSjis(std::string_view line, IncomingCharset charset, UnmappedChar unmapped) {
    switch (charset) {
    case IncomingCharset::EucJp:
        return euc2sjis(line);
    case IncomingCharset::Utf8:
        return utf8PieceToSjis(line, unmapped == UnmappedChar::Reference);
    default:
        return std::string(line);
    }
}

