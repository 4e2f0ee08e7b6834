#include "model/fetch/DatLine.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"

namespace {

constexpr std::string_view kSep = "<>";
// "・": stands in for a double-byte character cut off at the end of a name.
constexpr std::string_view kNakaguro = "\x81\x45";
// "＠｀": how the "," layout writes a comma inside a field.
constexpr std::string_view kEscapedComma = "\x81\x97\x81\x4d";

constexpr size_t npos = std::string_view::npos;

bool isBlankText(std::string_view s) { return trimView(s).empty(); }

// Position of the next "<>" at or after from. Messages are full of "<br>",
// so the pair is looked for sixteen bytes at a time rather than '<' by '<':
// both bytes of the pair are compared at once, each against its own load
// shifted by one.
size_t findSep(std::string_view s, size_t from = 0) {
    const char* base = s.data();
    const size_t n = s.size();
    size_t i = from;
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    while (i + 17 <= n) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + 1));
        const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, lt), _mm_cmpeq_epi8(b, gt)));
        if (mask) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
#endif
    for (; i + 1 < n; ++i)
        if (base[i] == '<' && base[i + 1] == '>') return i;
    return npos;
}

// find() for the short texts of a date field: a plain loop beats a library
// call per search there.
size_t findShort(std::string_view s, std::string_view pat) {
    const size_t m = pat.size();
    if (m == 0 || s.size() < m) return npos;
    const char first = pat[0];
    for (size_t i = 0, last = s.size() - m; i <= last; ++i)
        if (s[i] == first && s.compare(i, m, pat) == 0) return i;
    return npos;
}

size_t findShort(std::string_view s, char c) {
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == c) return i;
    return npos;
}

size_t countChar(std::string_view s, char c) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), c));
}

// Takes the field before the next "<>" off the front of rest. Without a
// separator the field is empty and one character of rest goes instead.
std::string_view takeField(std::string_view& rest, bool& found) {
    size_t p = findSep(rest);
    if (p == npos) {
        found = false;
        if (!rest.empty()) rest.remove_prefix(1);
        return {};
    }
    found = true;
    std::string_view f = rest.substr(0, p);
    rest.remove_prefix(p + 2);
    return f;
}

std::string_view takeField(std::string_view& rest) {
    bool found;
    return takeField(rest, found);
}

// A name whose last byte is the lead byte of a cut double-byte character ends
// in "・" instead. Walks from the start: a trail byte can look like a lead byte.
void repairName(std::string& name) {
    const size_t n = name.size();
    if (n == 0 || !isSjisLead(static_cast<unsigned char>(name[n - 1]))) return;
    size_t i = 0;
    while (i < n) {
        if (isSjisLead(static_cast<unsigned char>(name[i]))) {
            if (i + 1 == n) {
                name.pop_back();
                name.append(kNakaguro);
                return;
            }
            i += 2;
        } else {
            ++i;
        }
    }
}

// Every occurrence of from replaced by to, byte for byte, left to right.
void replaceAllInPlace(std::string& s, std::string_view from, std::string_view to) {
    size_t p = s.find(from);
    if (p == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    size_t done = 0;
    while (p != std::string::npos) {
        out.append(s, done, p - done);
        out.append(to);
        done = p + from.size();
        p = s.find(from, done);
    }
    out.append(s, done, std::string::npos);
    s.swap(out);
}


// ---- date reading -------------------------------------------------------

struct Cursor {
    std::string_view s;
    size_t i = 0;
    bool atEnd() const { return i >= s.size(); }
    bool peek(char c) const { return i < s.size() && s[i] == c; }
    bool take(char c) {
        if (!peek(c)) return false;
        ++i;
        return true;
    }
    bool skipBlanks() {
        size_t b = i;
        while (i < s.size() && s[i] == ' ') ++i;
        return i > b;
    }
    // 1..maxDigits decimal digits.
    bool number(int maxDigits, int& value, int& digits) {
        value = 0;
        digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (digits == maxDigits) return false;
            value = value * 10 + (s[i] - '0');
            ++digits;
            ++i;
        }
        return digits > 0;
    }
};

int currentYear() {
    static const int year = [] {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        return tm.tm_year + 1900;
    }();
    return year;
}

// Copies up to two views into buf (NUL not added); false when they do not fit.
template <size_t N>
bool joinInto(char (&buf)[N], size_t& len, std::string_view a, std::string_view b) {
    if (a.size() + b.size() > N) return false;
    // An empty view may have no storage at all.
    if (!a.empty()) std::memcpy(buf, a.data(), a.size());
    if (!b.empty()) std::memcpy(buf + a.size(), b.data(), b.size());
    len = a.size() + b.size();
    return true;
}

// ---- the date rules -----------------------------------------------------

// The day and time of a date of the short shape ("05/01/01 12:34" or
// "2005/01/01 12:34..."), read and formatted. False leaves date and dateTime
// alone: the field does not have that shape or does not read.
bool applyShortDateRule(std::string_view field, std::string_view dateFormat, std::string& date,
                        TDateTime& dateTime) {
    std::string_view day;
    if (field.size() > 2 && field[2] == '/')
        day = field.substr(0, 8);
    else if (field.size() > 4 && field[4] == '/')
        day = field.substr(2, 8);
    else
        return false;
    size_t colon = field.find(':');
    size_t start = (colon == npos || colon < 2) ? 0 : colon - 2;
    std::string_view time = field.substr(std::min(start, field.size()), 5);
    char buf[16];
    size_t len = 0;
    joinInto(buf, len, day, " ");
    std::memcpy(buf + len, time.data(), time.size());
    len += time.size();
    TDateTime dt = 0;
    if (!readDatDateTime(std::string_view(buf, len), dt)) return false;
    dateTime = dt;
    date = formatDateTime(dateFormat, dt);
    return true;
}

// First places of the marks the full date rule looks for, in one pass over
// the (short) date field.
struct DateFieldMarks {
    size_t id = npos;    // "ID:"
    size_t host = npos;  // "HOST:"
    size_t open = npos;  // "("
    size_t close = npos; // ")"
};

inline void noteDateMark(const char* s, size_t n, size_t i, DateFieldMarks& m) {
    switch (s[i]) {
    case 'I':
        if (m.id == npos && i + 2 < n && s[i + 1] == 'D' && s[i + 2] == ':') m.id = i;
        break;
    case 'H':
        if (m.host == npos && i + 4 < n && s[i + 1] == 'O' && s[i + 2] == 'S' && s[i + 3] == 'T' &&
            s[i + 4] == ':')
            m.host = i;
        break;
    case '(':
        if (m.open == npos) m.open = i;
        break;
    case ')':
        if (m.close == npos) m.close = i;
        break;
    default:
        break;
    }
}

DateFieldMarks scanDateField(std::string_view f) {
    DateFieldMarks m;
    const char* s = f.data();
    const size_t n = f.size();
#if defined(__SSE2__)
    // Sixteen bytes at a time: only the bytes that can start a mark are looked at.
    const __m128i cI = _mm_set1_epi8('I'), cH = _mm_set1_epi8('H');
    const __m128i cO = _mm_set1_epi8('('), cC = _mm_set1_epi8(')');
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cI), _mm_cmpeq_epi8(v, cH)),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, cO), _mm_cmpeq_epi8(v, cC)));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        while (mask) {
            noteDateMark(s, n, i + static_cast<size_t>(__builtin_ctz(mask)), m);
            mask &= mask - 1;
        }
    }
#else
    size_t i = 0;
#endif
    for (; i < n; ++i) noteDateMark(s, n, i, m);
    return m;
}

// A full date field ("2005/01/01(土) 12:34:56 ID:..."): raw date, ID and HOST
// texts, and the date and date-time of the field with its ID and HOST parts
// cut off, a trailing one-character mark dropped and the day of the week
// removed. trimEachCut is the 10-separator arrangement's order.
void applyFullDateRule(std::string_view field, std::string_view dateFormat, bool trimEachCut,
                       DatFields& out) {
    const DateFieldMarks m = scanDateField(field);
    out.rawDate.assign(field);
    if (m.id != npos) out.idText.assign(field.substr(m.id));
    if (m.host != npos) out.hostText.assign(field.substr(m.host));

    // The cleaned text is field[b, e).
    size_t b = 0, e = field.size();
    auto trim = [&] {
        while (b < e && isBlankOrControl(field[b])) ++b;
        while (e > b && isBlankOrControl(field[e - 1])) --e;
    };
    if (m.id != npos) {
        e = m.id;
        if (trimEachCut) trim();
    }
    if (m.host != npos && m.host >= b && m.host + 5 <= e) {
        e = m.host;
        if (trimEachCut) trim();
    }
    if (e - b >= 2 && field[e - 2] == ' ') {
        e -= 2;
        if (trimEachCut) trim();
    }
    trim();

    // Day of the week: from the first "(" through the first ")".
    std::string_view head = field.substr(b, e - b), tail;
    if (m.open != npos && m.close != npos && m.open >= b && m.close < e && m.close > m.open) {
        head = field.substr(b, m.open - b);
        tail = field.substr(m.close + 1, e - m.close - 1);
    }

    TDateTime dt = 0;
    char buf[96];
    size_t len = 0;
    if (joinInto(buf, len, head, tail)) readDatDateTime(std::string_view(buf, len), dt);
    out.dateTime = dt;

    if (isBlankText(dateFormat)) {
        out.date.assign(field);
        return;
    }
    out.date.assign(head);
    out.date.append(tail);
    if (dt != 0 && findShort(out.date, '/') != npos) out.date = formatDateTime(dateFormat, dt);
}

// "&amp" that does not begin "&amp;" is a doubly escaped ampersand; those
// turn into "&" while well-formed "&amp;" entities stay. Bounded to 100 passes.
void repairEntities(std::string_view message, std::string& out) {
    if (message.find("&amp") == npos) {
        out.assign(message);
        return;
    }
    out.clear();
    std::string rest(message);
    size_t from = 0;  // rest before this point has moved to out
    for (int pass = 0; pass < 100; ++pass) {
        size_t p = rest.find("&amp", from);
        if (p == npos) {
            out.append(rest, from, npos);
            return;
        }
        if (rest.compare(p, 5, "&amp;") == 0) {
            out.append(rest, from, p + 5 - from);
            from = p + 5;
            continue;
        }
        // Every "&amp" of the rest becomes "&", in any letter case.
        std::string next;
        next.reserve(rest.size() - from);
        size_t i = from;
        while (i < rest.size()) {
            if (rest[i] == '&' && startsWithNoCaseAt(rest, i + 1, "amp")) {
                next.push_back('&');
                i += 4;
            } else {
                next.push_back(rest[i++]);
            }
        }
        rest.swap(next);
        from = 0;
    }
    out.append(rest, from, npos);
}

// s from start on is "BE:number-rank": it becomes "?rank" ("?" and all of it
// when it has no "-" at dash).
void questionMarkRank(std::string& s, size_t start, size_t dash) {
    if (dash != npos) {
        s.erase(start, dash);
        s[start] = '?';
    } else {
        s.insert(start, 1, '?');
    }
}

// " BE:number-rank" at the end of the ID text becomes " ?rank"; the display
// date changes the same way when it still ends with that part.
void shortenBe(DatFields& out) {
    size_t p = findShort(out.idText, " BE:");
    if (p == npos) return;
    const size_t tStart = p + 1;
    const size_t tLen = out.idText.size() - tStart;
    std::string_view t(out.idText.data() + tStart, tLen);
    size_t dash = findShort(t, '-');
    if (out.date.size() >= tLen && std::string_view(out.date).substr(out.date.size() - tLen) == t) {
        size_t dStart = out.date.size() - tLen;
        questionMarkRank(out.date, dStart, dash);
    }
    questionMarkRank(out.idText, tStart, dash);
}

void markBroken(DatFields& out) {
    out.name.clear();
    out.mail.clear();
    out.idText.clear();
    out.hostText.clear();
    out.extra.clear();
    out.date.assign(kBrokenDatLineMarker);
    out.message.assign(kBrokenDatLineMarker);
    out.dateTime = 0;
}

}  // namespace

void DatFields::clear() {
    name.clear();
    mail.clear();
    date.clear();
    rawDate.clear();
    idText.clear();
    hostText.clear();
    message.clear();
    title.clear();
    extra.clear();
    dateTime = 0;
}

namespace {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline int twoDigits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// The common "yyyy/mm/dd hh:nn:ss" with an optional ".cc" read directly;
// false hands the text to the general reader.
bool readCommonDateTime(std::string_view t, TDateTime& out) {
    if (t.size() != 19 && t.size() != 22) return false;
    const char* p = t.data();
    static constexpr int digitAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    for (int i : digitAt)
        if (!isDigit(p[i])) return false;
    if (p[4] != '/' || p[7] != '/' || p[10] != ' ' || p[13] != ':' || p[16] != ':') return false;
    int ms = 0;
    if (t.size() == 22) {
        if (p[19] != '.' || !isDigit(p[20]) || !isDigit(p[21])) return false;
        ms = twoDigits(p + 20) * 10;
    }
    const int y = twoDigits(p) * 100 + twoDigits(p + 2), mo = twoDigits(p + 5), d = twoDigits(p + 8);
    const int h = twoDigits(p + 11), mi = twoDigits(p + 14), s = twoDigits(p + 17);
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
    const TDateTime dt = encodeDateTime(y, mo, d, h, mi, s, ms);
    if (dt == 0) return false;
    out = dt;
    return true;
}

}  // namespace

bool readDatDateTime(std::string_view text, TDateTime& out) {
    if (readCommonDateTime(text, out)) return true;
    Cursor c{text};
    c.skipBlanks();
    int y, mo, d, yDigits, digits;
    if (!c.number(4, y, yDigits) || !c.take('/')) return false;
    if (!c.number(2, mo, digits) || !c.take('/')) return false;
    if (!c.number(2, d, digits)) return false;
    int h = 0, mi = 0, s = 0, ms = 0;
    bool blank = c.skipBlanks();
    if (!c.atEnd()) {
        if (!blank) return false;
        if (!c.number(2, h, digits) || !c.take(':') || !c.number(2, mi, digits)) return false;
        if (c.take(':')) {
            if (!c.number(2, s, digits)) return false;
            if (c.take('.')) {
                // A decimal fraction of the second; digits past the millisecond are ignored.
                int scale = 100, fd = 0;
                while (!c.atEnd() && text[c.i] >= '0' && text[c.i] <= '9') {
                    ms += (text[c.i] - '0') * scale;
                    scale /= 10;
                    ++c.i;
                    ++fd;
                }
                if (fd == 0) return false;
            }
        }
        c.skipBlanks();
        if (!c.atEnd()) return false;
    }
    if (yDigits <= 2) {
        const int pivot = currentYear() - 50;
        y += pivot / 100 * 100;
        if (y < pivot) y += 100;
    }
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
    TDateTime dt = encodeDateTime(y, mo, d, h, mi, s, ms);
    if (dt == 0) return false;
    out = dt;
    return true;
}

void ParseDatLineAngle(std::string_view line, int separatorCount, std::string_view dateFormat,
                       DatFields& out) {
    std::string_view rest = trimView(line);
    const bool formatDates = !isBlankText(dateFormat);

    if (separatorCount == 7 || separatorCount == 8) {
        std::string_view dateField = takeField(rest);
        out.name.assign(takeField(rest));
        if (separatorCount == 8) out.title.assign(takeField(rest));
        std::string_view message = takeField(rest);
        takeField(rest);
        out.mail.assign(takeField(rest));
        out.date.assign(dateField);
        if (formatDates && dateField.size() > 5)
            applyShortDateRule(dateField, dateFormat, out.date, out.dateTime);
        repairEntities(message, out.message);
        repairName(out.name);
        return;
    }

    if (separatorCount == 10) {
        out.name.assign(takeField(rest));
        out.mail.assign(takeField(rest));
        std::string_view dateField = takeField(rest);
        out.message.assign(takeField(rest));
        out.title.assign(takeField(rest));
        out.extra.assign(takeField(rest));
        out.extra.append(takeField(rest));
        applyFullDateRule(dateField, dateFormat, true, out);
        repairName(out.name);
        return;
    }

    bool f1, f2, f3, f4;
    std::string_view name = takeField(rest, f1);
    std::string_view mail = takeField(rest, f2);
    std::string_view dateField = takeField(rest, f3);
    std::string_view message = takeField(rest, f4);
    size_t p = findSep(rest);
    if (p != npos) {
        out.title.assign(rest.substr(0, p));
        out.extra.assign(rest.substr(p + 2));
    } else {
        out.title.assign(rest);
    }
    if (!(f1 && f2 && f3 && f4)) {
        out.rawDate.assign(dateField);
        markBroken(out);
        return;
    }
    out.name.assign(name);
    out.mail.assign(mail);
    out.message.assign(message);
    applyFullDateRule(dateField, dateFormat, false, out);
    repairName(out.name);
}

void ParseDatLineComma(std::string_view line, std::string_view dateFormat, DatFields& out) {
    std::string_view rest = trimView(line);
    if (countChar(rest, ',') < 3) {
        markBroken(out);
        return;
    }
    auto take = [&rest]() {
        size_t p = rest.find(',');
        std::string_view f = rest.substr(0, p);
        rest.remove_prefix(p + 1);
        return f;
    };
    out.name.assign(take());
    out.mail.assign(take());
    std::string_view dateField = take();

    size_t p = findShort(dateField, "ID:");
    if (p != npos) {
        std::string_view v = trimView(dateField.substr(p + 3));
        if (!v.empty()) {
            out.idText.assign("ID:");
            out.idText.append(v);
        }
    }
    p = findShort(dateField, "HOST:");
    if (p != npos) {
        std::string_view v = trimView(dateField.substr(p + 5));
        if (!v.empty()) {
            out.hostText.assign("HOST:");
            out.hostText.append(v);
        }
    }

    out.date.assign(dateField);
    if (!isBlankText(dateFormat)) applyShortDateRule(dateField, dateFormat, out.date, out.dateTime);

    p = rest.rfind(',');
    if (p == npos) {
        out.title.assign(rest);
    } else {
        out.message.assign(rest.substr(0, p));
        out.title.assign(rest.substr(p + 1));
    }

    replaceAllInPlace(out.name, kEscapedComma, ",");
    replaceAllInPlace(out.mail, kEscapedComma, ",");
    replaceAllInPlace(out.title, kEscapedComma, ",");
    std::replace(out.title.begin(), out.title.end(), '\t', ' ');
    repairName(out.name);
}

void ParseDatLine(std::string_view line, int format, int separatorCount,
                  std::string_view dateFormat, DatFields& out) {
    out.clear();
    if (line.empty()) return;
    if (format == 0)
        ParseDatLineAngle(line, separatorCount, dateFormat, out);
    else if (format == 1)
        ParseDatLineComma(line, dateFormat, out);
    else
        return;
    shortenBe(out);
}

namespace {

// The name as plain text: font start tags, "&rlo;", "</font>", "<b>" and
// "</b>" removed in any letter case.
std::string plainName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    size_t from = 0;
    while (from < name.size()) {
        size_t p = from;
        while (p < name.size() && !(name[p] == '<' && startsWithNoCaseAt(name, p + 1, "font"))) ++p;
        out.append(name.substr(from, p - from));
        if (p >= name.size()) break;
        size_t close = name.find('>', p);
        if (close == npos) {
            // An unterminated tag stays as it is.
            out.append(name.substr(p));
            break;
        }
        from = close + 1;
    }
    for (std::string_view tag : {"&rlo;", "</font>", "<b>", "</b>"})
        out = sjisReplaceAll(out, tag, "", true);
    return out;
}

std::string plainMessage(std::string_view message) {
    std::string out = DecodeHtmlEntities(StripAnchorTags(sjisReplaceAll(message, "<br>", "\n", true)));
    std::replace(out.begin(), out.end(), '\t', ' ');
    return out;
}

}  // namespace

std::string DatLineToText(int number, std::string_view line) {
    std::string name, mail, dateField, message;
    const int seps = CountOccurrences(kSep, line);
    if (seps == 7 || seps == 8) {
        dateField = ExtractField(line, kSep, 0);
        name = ExtractField(line, kSep, 1);
        message = ExtractField(line, kSep, seps == 7 ? 2 : 3);
        mail = ExtractField(line, kSep, seps == 7 ? 4 : 5);
    } else if ((!line.empty() && line.back() == '>') || seps == 4) {
        name = ExtractField(line, kSep, 0);
        mail = ExtractField(line, kSep, 1);
        dateField = ExtractField(line, kSep, 2);
        std::string_view rest;
        size_t p = 0;
        bool enough = true;
        for (int i = 0; i < 3 && enough; ++i) {
            p = findSep(line, p);
            if (p == npos)
                enough = false;
            else
                p += 2;
        }
        if (enough) rest = line.substr(p);
        message = ExtractField(rest, kSep, 0);
    } else {
        name = ExtractField(line, ",", 0);
        mail = ExtractField(line, ",", 1);
        dateField = ExtractField(line, ",", 2);
        size_t p = 0;
        bool enough = true;
        for (int i = 0; i < 3 && enough; ++i) {
            p = line.find(',', p);
            if (p == npos)
                enough = false;
            else
                ++p;
        }
        if (enough) {
            size_t last = line.rfind(',');
            if (last + 1 > p) message = line.substr(p, last + 1 - p - 1);
        }
    }

    // "N 名前：NAME [MAIL] 投稿日：DATE\nMESSAGE\n\n". Each piece goes in once,
    // so a name or message that holds a placeholder word stays as written.
    std::string out = IntToText(number);
    out.append(" \x96\xbc\x91\x4f\x81\x46");  // " 名前："
    out.append(plainName(name));
    out.append(" [");
    out.append(mail);
    out.append("] \x93\x8a\x8d\x65\x93\xfa\x81\x46");  // "] 投稿日："
    out.append(dateField);
    out.push_back('\n');
    out.append(plainMessage(message));
    out.append("\n\n");
    return out;
}

bool DetectDatFormat(const std::vector<std::string>& lines, int& format, int& separatorCount) {
    for (const std::string& line : lines) {
        const int pairs = CountOccurrences("<>", line);
        if (pairs >= 4) {
            format = 0;
            separatorCount = pairs;
            return true;
        }
        const int commas = CountOccurrences(",", line);
        if (commas >= 3 && line.find('/') != std::string::npos && line.find(':') != std::string::npos) {
            format = 1;
            separatorCount = commas;
            return true;
        }
    }
    return false;
}

void ParseDatLine(std::string_view line, int format, int separatorCount, DatFields& out) {
    const std::string dateFormat = Cfg.DateFormat.get();
    ParseDatLine(line, format, separatorCount, dateFormat, out);
}
