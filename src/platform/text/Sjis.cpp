#include "platform/text/Sjis.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/AsciiRun.h"

namespace {

// Length of the character starting at i: 2 for a lead byte followed by a
// valid trail byte, else 1.
size_t charLen(std::string_view s, size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (isSjisLead(c) && i + 1 < s.size() && isSjisTrail(static_cast<unsigned char>(s[i + 1]))) return 2;
    return 1;
}

template <typename Fold>
std::string foldAscii(std::string_view s, Fold fold) {
    std::string out(s);
    for (size_t i = 0; i < out.size();) {
        size_t len = charLen(out, i);
        if (len == 1) out[i] = static_cast<char>(fold(static_cast<unsigned char>(out[i])));
        i += len;
    }
    return out;
}

unsigned char lowerAscii(unsigned char c) { return static_cast<unsigned char>(lowerAsciiByte(static_cast<char>(c))); }
unsigned char upperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

// Finds matches in one text from left to right, keeping track of character
// boundaries so that the whole text is walked only once.
class BoundaryFinder {
public:
    BoundaryFinder(std::string_view hay, std::string_view needle) : hay_(hay), needle_(needle) {}

    size_t find(size_t from) {
        if (needle_.empty()) {
            advanceTo(from);
            return boundary_ <= hay_.size() ? boundary_ : std::string::npos;
        }
        size_t pos = from;
        for (;;) {
            size_t p = hay_.find(needle_, pos);
            if (p == std::string::npos) return p;
            advanceTo(p);
            if (boundary_ == p) return p;
            pos = boundary_;  // p was a trail byte; look again from the next character
        }
    }

private:
    void advanceTo(size_t p) {
        while (boundary_ < p && boundary_ < hay_.size()) boundary_ += charLen(hay_, boundary_);
    }
    std::string_view hay_;
    std::string_view needle_;
    size_t boundary_ = 0;
};

// Opening a conversion costs far more than converting a short text, and
// texts are converted one field at a time: each thread keeps its handles
// open for the next call. A handle in use is never handed out twice.
class IconvLease {
public:
    IconvLease(const char* to, const char* from) {
        // Once this thread's cache is gone (destructors of statics run after
        // those of thread locals at exit), each conversion opens and closes
        // its own handle.
        Cache* c = cache();
        if (c) {
            for (const auto& e : c->entries) {
                if (!e->busy && e->to == to && e->from == from) {
                    entry_ = e.get();
                    break;
                }
            }
        }
        if (!entry_) {
            const iconv_t cd = iconv_open(to, from);
            if (cd == reinterpret_cast<iconv_t>(-1)) return;
            if (c) {
                c->entries.push_back(std::make_unique<Entry>(Entry{to, from, cd, false}));
                entry_ = c->entries.back().get();
            } else {
                own_ = cd;
                return;
            }
        }
        entry_->busy = true;
        iconv(entry_->cd, nullptr, nullptr, nullptr, nullptr);  // initial state
    }
    ~IconvLease() {
        if (entry_) entry_->busy = false;
        if (own_ != reinterpret_cast<iconv_t>(-1)) iconv_close(own_);
    }
    IconvLease(const IconvLease&) = delete;
    IconvLease& operator=(const IconvLease&) = delete;
    iconv_t handle() const { return entry_ ? entry_->cd : own_; }

private:
    struct Entry {
        std::string to;
        std::string from;
        iconv_t cd;
        bool busy;
    };
    struct Cache {
        std::vector<std::unique_ptr<Entry>> entries;
        ~Cache() {
            for (const auto& e : entries) iconv_close(e->cd);
            cacheGone() = true;
        }
    };
    // A plain flag has no destructor, so it can still be read after the
    // cache's own has run.
    static bool& cacheGone() {
        thread_local bool gone = false;
        return gone;
    }
    static Cache* cache() {
        if (cacheGone()) return nullptr;
        thread_local Cache c;
        return &c;
    }
    Entry* entry_ = nullptr;
    iconv_t own_ = reinterpret_cast<iconv_t>(-1);
};

// One iconv conversion with "?" in place of what does not convert.
// skipBad(s, i) gives how many input bytes a bad sequence at i covers.
// replace(in, i, len) gives the text written for it (by default "?").
inline std::string questionMark(std::string_view, size_t, size_t) { return "?"; }

template <typename SkipBad, typename Replace = decltype(&questionMark)>
std::string convert(const char* to, const char* from, std::string_view in, SkipBad skipBad,
                    Replace replace = &questionMark) {
    std::string out;
    if (in.empty()) return out;
    IconvLease lease(to, from);
    const iconv_t cd = lease.handle();
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t used = 0;
    while (srcLeft > 0) {
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: replace the bad character and go on.
        size_t pos = static_cast<size_t>(src - in.data());
        size_t skip = std::min(skipBad(in, pos), srcLeft);
        const std::string written = replace(in, pos, skip);
        while (used + written.size() > out.size()) out.resize(out.size() * 2);
        written.copy(out.data() + used, written.size());
        used += written.size();
        src += skip;
        srcLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
}

size_t badSjisLen(std::string_view s, size_t i) { return charLen(s, i); }

size_t badUtf8Len(std::string_view s, size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t want = c >= 0xF0 && c <= 0xF7 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (c >= 0xF8) want = 1;
    // Skip only the continuation bytes that are really there.
    size_t len = 1;
    while (len < want && i + len < s.size() && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80) ++len;
    return len;
}

// CP932 and UTF-8 agree on every 7-bit byte (CP932 keeps 0x5C and 0x7E).
bool allAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// A text at least this long is converted from UTF-8 by the table below
// rather than by iconv: the table costs a few milliseconds to make, once,
// and then converts several times faster, into a buffer of the text's own
// size (iconv's output is sized for the worst case, twice the text).
constexpr size_t kTableFromBytes = 16 * 1024;

// What iconv's CP932 makes of each code point of the Basic Multilingual
// Plane (CP932 holds nothing beyond it): 0 where it has no character, a
// byte below 0x100, kDroppedCode where it writes nothing, else the lead
// byte << 8 | the trail byte. iconv itself is asked, one code point at a
// time, so that a lookup gives the bytes iconv gives. Empty when iconv has
// no CP932 (the plain conversion then fails as well).
constexpr uint16_t kDroppedCode = 0xFFFF;  // no character of CP932 (0xFF is no trail byte)
const std::vector<uint16_t>& cp932OfBmp() {
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t;
        const iconv_t cd = iconv_open("CP932", "UTF-32LE");
        if (cd == reinterpret_cast<iconv_t>(-1)) return t;
        t.assign(0x10000, 0);
        for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8), 0, 0};
            char out[4];
            char* src = in;
            char* dst = out;
            size_t srcLeft = sizeof in, dstLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) continue;
            const auto* o = reinterpret_cast<const unsigned char*>(out);
            const size_t n = sizeof out - dstLeft;
            if (n == 0) t[cp] = kDroppedCode;
            else if (n == 1) t[cp] = o[0];
            else if (n == 2) t[cp] = static_cast<uint16_t>(o[0] << 8 | o[1]);
        }
        iconv_close(cd);
        return t;
    }();
    return table;
}

// convert("CP932", "UTF-8", in, badUtf8Len, replace) by the table: the same
// bytes, written once into a buffer that only a replacement longer than
// what it replaces makes grow.
template <typename Replace>
std::string utf8ToCp932ByTable(std::string_view in, const std::vector<uint16_t>& codes, Replace replace) {
    const uint16_t* const table = codes.data();
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    // A mapped character never takes more bytes than it came in.
    std::string out(n, '\0');
    auto* w = reinterpret_cast<unsigned char*>(out.data());
    size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            // CP932 and UTF-8 agree on every 7-bit byte: a log's text is
            // half ASCII (its separators, dates, IDs and links).
            *w++ = static_cast<unsigned char>(c);
            ++i;
            char* run = reinterpret_cast<char*>(w);
            i = copyAsciiRun(p, i, n, run);
            w = reinterpret_cast<unsigned char*>(run);
            continue;
        }
        int len = 0;
        uint32_t cp = 0;
        // Japanese text is three-byte characters: they are read here at
        // once; the rest as Utf8SequenceAt reads them.
        if (c - 0xE0u < 0x10u && i + 2 < n && (p[i + 1] & 0xC0u) == 0x80u && (p[i + 2] & 0xC0u) == 0x80u) {
            cp = (c & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
            len = cp >= 0x800 && cp - 0xD800u >= 0x800u ? 3 : 0;
        } else {
            len = Utf8SequenceAt(in, i);
            if (len >= 2) {
                cp = c & (0x7Fu >> len);
                for (int k = 1; k < len; ++k) cp = (cp << 6) | (p[i + static_cast<size_t>(k)] & 0x3Fu);
            }
        }
        if (len >= 2) {
            // Beyond the plane, iconv passes over the language tags
            // (U+E0000 to U+E007F) without a word, as Unicode asks.
            const uint16_t code = cp < 0x10000 ? table[cp] : (cp >> 7) == (0xE0000 >> 7) ? kDroppedCode : 0;
            if (code >= 0x100 && code != kDroppedCode) {
                w[0] = static_cast<unsigned char>(code >> 8);
                w[1] = static_cast<unsigned char>(code);
                w += 2;
                i += static_cast<size_t>(len);
                continue;
            }
            if (code != 0) {
                if (code != kDroppedCode) *w++ = static_cast<unsigned char>(code);
                i += static_cast<size_t>(len);
                continue;
            }
        }
        // What iconv stops at (no character, or one CP932 lacks) is
        // skipped and replaced as the iconv road replaces it.
        const size_t skip = std::min(badUtf8Len(in, i), n - i);
        const std::string written = replace(in, i, skip);
        i += skip;
        size_t used = static_cast<size_t>(w - reinterpret_cast<unsigned char*>(out.data()));
        const size_t needed = used + written.size() + (n - i);
        if (needed > out.size()) out.resize(std::max(needed, out.size() + out.size() / 2));
        written.copy(out.data() + used, written.size());
        used += written.size();
        w = reinterpret_cast<unsigned char*>(out.data()) + used;
    }
    out.resize(static_cast<size_t>(w - reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

// longText: in is long, or one of many pieces of a long text.
template <typename Replace>
std::string utf8ToCp932(std::string_view in, Replace replace, bool longText = false) {
    if (longText || in.size() >= kTableFromBytes) {
        const std::vector<uint16_t>& table = cp932OfBmp();
        if (!table.empty()) return utf8ToCp932ByTable(in, table, replace);
    }
    return convert("CP932", "UTF-8", in, badUtf8Len, replace);
}

// The code point of a whole sequence as a character reference; a broken
// one stays "?".
std::string characterReference(std::string_view s, size_t i, size_t len) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (want < 2 || len != want) return std::string("?");
    unsigned long cp = c & (0x7F >> want);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return "&#" + std::to_string(cp) + ";";
}

}  // namespace

int Utf8SequenceAt(std::string_view s, size_t i) {
    const auto byteAt = [&s](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; };
    const auto inRange = [](unsigned c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; };
    const unsigned c = byteAt(i);
    int len = 0;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (inRange(c, 0xC2, 0xDF)) {
        len = 2;
    } else if (c == 0xE0) {
        len = 3;
        lo = 0xA0;
    } else if (c == 0xED) {
        len = 3;
        hi = 0x9F;  // no surrogates
    } else if (inRange(c, 0xE1, 0xEF)) {
        len = 3;
    } else if (c == 0xF0) {
        len = 4;
        lo = 0x90;
    } else if (inRange(c, 0xF1, 0xF3)) {
        len = 4;
    } else if (c == 0xF4) {
        len = 4;
        hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (int k = 1; k < len; ++k) {
        if (i + static_cast<size_t>(k) >= s.size())
            return -1;
        const unsigned d = byteAt(i + static_cast<size_t>(k));
        if (k == 1 ? !inRange(d, lo, hi) : !inRange(d, 0x80, 0xBF))
            return 0;
    }
    return len;
}

std::string sjisCutToBytes(std::string_view s, size_t max)
{
    if (s.size() <= max)
        return std::string(s);
    size_t end = 0;
    while (end < max) {
        const size_t len = isSjisLead(static_cast<unsigned char>(s[end])) && end + 1 < s.size() ? 2 : 1;
        if (end + len > max)
            break;
        end += len;
    }
    return std::string(s.substr(0, end));
}

std::string sjisToLowerAscii(std::string_view s) { return foldAscii(s, lowerAscii); }
std::string sjisToUpperAscii(std::string_view s) { return foldAscii(s, upperAscii); }

namespace {

// The small letter of a two-byte capital (lead, trail), or 0 when the
// character has none. Full-width Latin Ａ-Ｚ 8260-8279 to 8281-829A; Greek
// Α-Ω 839F-83B6 to 83BF-83D6; Cyrillic А-Я 8440-8460 to 8470-8491, where
// the small row skips 847F (not a trail byte).
unsigned foldTwoByte(unsigned char lead, unsigned char trail) {
    switch (lead) {
    case 0x82:
        if (trail >= 0x60 && trail <= 0x79) return 0x8200u | (trail + 0x21u);
        return 0;
    case 0x83:
        if (trail >= 0x9F && trail <= 0xB6) return 0x8300u | (trail + 0x20u);
        return 0;
    case 0x84:
        if (trail >= 0x40 && trail <= 0x60) {
            unsigned t = trail - 0x40u + 0x70u;
            if (t >= 0x7F) ++t;
            return 0x8400u | t;
        }
        return 0;
    default:
        return 0;
    }
}

bool isSmallTwoByte(unsigned char lead, unsigned char trail) {
    return (lead == 0x82 && trail >= 0x81 && trail <= 0x9A) || (lead == 0x83 && trail >= 0xBF && trail <= 0xD6) ||
           (lead == 0x84 && trail >= 0x70 && trail <= 0x91 && trail != 0x7F);
}

}  // namespace

void sjisFoldCase(std::string_view s, std::string& out) {
    out.resize(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    auto* d = reinterpret_cast<unsigned char*>(out.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            d[i] = static_cast<unsigned>(c - 'A') < 26u ? static_cast<unsigned char>(c | 0x20) : c;
            ++i;
        } else if (isSjisLead(c) && i + 1 < n && isSjisTrail(p[i + 1])) {
            const unsigned f = (c >= 0x82 && c <= 0x84) ? foldTwoByte(c, p[i + 1]) : 0;
            d[i] = c;
            d[i + 1] = f ? static_cast<unsigned char>(f & 0xFF) : p[i + 1];
            i += 2;
        } else {
            d[i] = c;
            ++i;
        }
    }
}

std::string sjisFoldCase(std::string_view s) {
    std::string out;
    sjisFoldCase(s, out);
    return out;
}

bool sjisHasCase(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t len = charLen(s, i);
        if (len == 1) {
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
        } else {
            const auto t = static_cast<unsigned char>(s[i + 1]);
            if (foldTwoByte(c, t) || isSmallTwoByte(c, t)) return true;
        }
        i += len;
    }
    return false;
}

bool sjisEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size();) {
        size_t len = charLen(a, i);
        if (len == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else if (lowerAscii(static_cast<unsigned char>(a[i])) != lowerAscii(static_cast<unsigned char>(b[i]))) {
            return false;
        }
        i += len;
    }
    return true;
}

size_t sjisFind(std::string_view hay, std::string_view needle, size_t from, bool ignoreCase) {
    if (from > hay.size()) return std::string::npos;
    if (ignoreCase) {
        std::string h = sjisToLowerAscii(hay);
        std::string n = sjisToLowerAscii(needle);
        return BoundaryFinder(h, n).find(from);
    }
    return BoundaryFinder(hay, needle).find(from);
}

std::string sjisReplaceAll(std::string_view s, std::string_view from, std::string_view to, bool ignoreCase) {
    if (from.empty()) return std::string(s);
    std::string foldedHay, foldedNeedle;
    std::string_view hay = s, needle = from;
    if (ignoreCase) {
        foldedHay = sjisToLowerAscii(s);
        foldedNeedle = sjisToLowerAscii(from);
        hay = foldedHay;
        needle = foldedNeedle;
    }
    BoundaryFinder finder(hay, needle);
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    for (;;) {
        size_t p = finder.find(pos);
        if (p == std::string::npos) break;
        out.append(s.substr(pos, p - pos));
        out.append(to);
        pos = p + from.size();
    }
    out.append(s.substr(pos));
    return out;
}


std::string sjisToUtf8(std::string_view sjis) {
    if (allAscii(sjis)) return std::string(sjis);
    return convert("UTF-8", "CP932", sjis, badSjisLen);
}
std::string utf8ToSjis(std::string_view utf8) {
    if (allAscii(utf8)) return std::string(utf8);
    return utf8ToCp932(utf8, &questionMark);
}

std::string utf8ToSjisWithReferences(std::string_view utf8) { return utf8ToCp932(utf8, &characterReference); }

std::string utf8PieceToSjis(std::string_view piece, bool references) {
    return references ? utf8ToCp932(piece, &characterReference, true) : utf8ToCp932(piece, &questionMark, true);
}


QString sjisToQString(std::string_view sjis) {
    std::string u = sjisToUtf8(sjis);
    return QString::fromUtf8(u.data(), static_cast<qsizetype>(u.size()));
}

std::string qstringToSjis(const QString& text) {
    QByteArray u = text.toUtf8();
    return utf8ToSjis(std::string_view(u.constData(), static_cast<size_t>(u.size())));
}
