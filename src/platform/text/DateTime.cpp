/*
 * Converts between a day-count date value, calendar fields, Unix seconds and text. Everything
 * meets in two helpers: fromDayAndMs builds a value from a whole day and its milliseconds, and
 * splitValue takes one apart, rounding and checking the range. Formatting splits the value into
 * Parts and walks a pattern whose bytes are Shift_JIS, calling itself once for the composite
 * tokens. Parsing runs a Scanner over the text, checks the fields and encodes them. HTTP dates
 * additionally pass through Unix seconds, to apply a zone offset or to round to whole seconds.
 */
#include "platform/text/DateTime.h"

#include "platform/text/Sjis.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Day 0 of the value is therefore 1899-12-30, and earlier days are negative. The limits below are
// counted from the same origin.
constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01
constexpr int64_t kMinDay = -693593;      // 0001-01-01
constexpr int64_t kMaxDay = 2958465;      // 9999-12-31

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
int64_t daysFromCivil(int64_t y, int m, int d) {
    // The year is made to begin in March, so the leap day falls at its very end and the month
    // lengths before it follow one formula. January and February count to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down. An era is
    // 400 years, or 146097 days.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year becomes 1969, era 4 and yoe 369; doy is 306 and doe 135080. 4 *
    // 146097 + 135080 is 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, with the same March-based year. For z = 0 it finds era 4, doe
// 135080, yoe 369, doy 306 and mp 10, which gives day 1, month 1 and, with the year moved on for
// January, 1970.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The value from a day number and the milliseconds of the day, with the
// rule that before the origin the fraction still counts forward in the day.
TDateTime fromDayAndMs(int64_t day, int64_t ms) {
    double frac = static_cast<double>(ms) / kMsPerDay;
    // Six in the morning of day 1 is 1.25, and of day -1 it is -1.25, not -0.75. Plain subtraction
    // of two values is thus no time span once one of them lies before day 0.
    return day >= 0 ? static_cast<double>(day) + frac : static_cast<double>(day) - frac;
}

// Takes a value apart the way fromDayAndMs put it together. False for NaN, infinity and days
// outside years 1 to 9999; the range is tested while still a double, since casting a huge one to
// an integer is undefined.
bool splitValue(TDateTime dt, int64_t& day, int64_t& ms) {
    if (!std::isfinite(dt)) return false;
    double whole = std::trunc(dt);
    if (whole < kMinDay || whole > kMaxDay) return false;
    day = static_cast<int64_t>(whole);
    // Rounded, not cut, because most times have no exact double: a value meant as 12:00:00.000
    // could otherwise come out a millisecond early.
    ms = std::llround(std::fabs(dt - whole) * kMsPerDay);
    // Rounding can reach a full 24 hours, which is midnight of the next day. That may step past
    // the last allowed day, hence the second range check below.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        day += 1;
    }
    return day >= kMinDay && day <= kMaxDay;
}

TDateTime fromTm(const std::tm& t, int ms) {
    // tm_sec may be 60 in a leap second. encodeDateTime would turn that into 0, so it is held at
    // 59.
    return encodeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                          t.tm_sec > 59 ? 59 : t.tm_sec, ms);
}

const char* const kEnglishDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kEnglishMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct JapaneseNames {
    std::string shortDay[7];  // 日 月 火 水 木 金 土
    std::string longDay[7];   // 日曜日 ...
    std::string year, month, day, am, pm;
};

const JapaneseNames& japaneseNames() {
    // Converted once, on first use; the initialisation of a local static is thread-safe. The names
    // are in Shift_JIS like the patterns, so they can be appended to the output as they are.
    static const JapaneseNames names = [] {
        JapaneseNames n;
        const char* days[] = {"日", "月", "火", "水", "木", "金", "土"};
        for (int i = 0; i < 7; ++i) {
            n.shortDay[i] = utf8ToSjis(days[i]);
            n.longDay[i] = utf8ToSjis(std::string(days[i]) + "曜日");
        }
        n.year = utf8ToSjis("年");
        n.month = utf8ToSjis("月");
        n.day = utf8ToSjis("日");
        n.am = utf8ToSjis("午前");
        n.pm = utf8ToSjis("午後");
        return n;
    }();
    return names;
}


// Fields of one moment, ready for the pattern. h runs from 0 to 23 even when a 12-hour clock is
// written, and dow is 0 for Sunday, as it indexes the day names.
struct Parts {
    int y, mo, d, h, mi, s, ms, dow;
};

void appendNumber(std::string& out, int v, int width) {
    std::string n = std::to_string(v);
    if (static_cast<int>(n.size()) < width) out.append(static_cast<size_t>(width) - n.size(), '0');
    out += n;
}

// Whether an am/pm marker follows somewhere in the pattern (12-hour clock).
bool hasAmPm(std::string_view fmt) {
    char quote = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        // The second byte of a double-byte character can have the value of an ASCII letter, so it
        // is stepped over and never taken for a token.
        if (isSjisLead(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (startsWithNoCaseAt(fmt, i, "am/pm") || startsWithNoCaseAt(fmt, i, "a/p") || startsWithNoCaseAt(fmt, i, "ampm"))
            return true;
    }
    return false;
}

void formatInto(std::string& out, std::string_view fmt, const Parts& p, int depth);

void formatInto(std::string& out, std::string_view fmt, const Parts& p, int depth) {
    const auto& jp = japaneseNames();
    const bool twelve = hasAmPm(fmt);
    int hour = p.h;
    // Hour 0 is written as 12 and 13 as 1. The marker itself is chosen from p.h, which still knows
    // the half of the day.
    if (twelve) {
        hour = p.h % 12;
        if (hour == 0) hour = 12;
    }
    // Last date or time token written. Separators and quoted text leave it alone, so in "h:mm" the
    // "mm" still sees the "h" before it and means minutes.
    char lastToken = 0;
    size_t i = 0;
    while (i < fmt.size()) {
        const char c = fmt[i];
        const char lc = lowerAsciiByte(c);
        if (isSjisLead(static_cast<unsigned char>(c)) && i + 1 < fmt.size()) {
            out.append(fmt.substr(i, 2));
            i += 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            size_t end = fmt.find(c, i + 1);
            // An unclosed quote takes the rest of the pattern as literal text.
            if (end == std::string_view::npos) end = fmt.size();
            out.append(fmt.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // The length of a run of one letter, in either case, selects the form: "d" gives 5, "dd"
        // gives 05.
        size_t count = 1;
        while (i + count < fmt.size() && lowerAsciiByte(fmt[i + count]) == lc) ++count;
        switch (lc) {
        case 'y':
            if (count <= 2)
                appendNumber(out, p.y % 100, 2);
            else
                appendNumber(out, p.y, 4);
            break;
        case 'm':
            // After the hour a short run is minutes. Once written, lastToken becomes 'm', so a
            // further "m" is the month again.
            if (lastToken == 'h' && count <= 2) {
                appendNumber(out, p.mi, static_cast<int>(count));
            } else if (count <= 2) {
                appendNumber(out, p.mo, static_cast<int>(count));
            } else {
                appendNumber(out, p.mo, 1);
                if (count >= 4) out += jp.month;
            }
            break;
        case 'd':
            if (count <= 2) {
                appendNumber(out, p.d, static_cast<int>(count));
            } else if (count == 3) {
                out += jp.shortDay[p.dow];
            } else if (count == 4) {
                out += jp.longDay[p.dow];
            } else if (depth == 0) {
                // Composite tokens are expanded at depth 0 only, which bounds the recursion to one
                // level. The kanji are quoted in the inner pattern so that they are copied, not
                // read as tokens.
                formatInto(out, count == 5 ? "yyyy/mm/dd" : "yyyy\"" + jp.year + "\"m\"" + jp.month + "\"d\"" + jp.day + "\"", p, 1);
            }
            break;
        case 'h':
            appendNumber(out, hour, count == 1 ? 1 : 2);
            break;
        case 'n':
            appendNumber(out, p.mi, count == 1 ? 1 : 2);
            break;
        case 's':
            appendNumber(out, p.s, count == 1 ? 1 : 2);
            break;
        case 'z':
            appendNumber(out, p.ms, count >= 3 ? 3 : 1);
            break;
        case 't':
            // The inner pattern holds no am/pm marker, so "t" writes a 24-hour time even where the
            // outer pattern has one.
            if (depth == 0) formatInto(out, count == 1 ? "h:nn" : "h:nn:ss", p, 1);
            break;
        case 'c':
            if (depth == 0) {
                formatInto(out, "yyyy/mm/dd", p, 1);
                // The time is left out at exactly midnight, so a bare date prints without
                // "0:00:00".
                if (p.h || p.mi || p.s || p.ms) formatInto(out, " h:nn:ss", p, 1);
            }
            // Each "c" is a token by itself, so the run is not swallowed whole.
            count = 1;
            break;
        case 'a':
            // The run counted above covers just the "a", so each marker sets count to its own
            // length. The case of the first letter decides that of the output.
            if (startsWithNoCaseAt(fmt, i, "am/pm")) {
                bool upper = c == 'A';
                out += p.h < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
                count = 5;
            } else if (startsWithNoCaseAt(fmt, i, "a/p")) {
                bool upper = c == 'A';
                out += p.h < 12 ? (upper ? "A" : "a") : (upper ? "P" : "p");
                count = 3;
            } else if (startsWithNoCaseAt(fmt, i, "ampm")) {
                out += p.h < 12 ? jp.am : jp.pm;
                count = 4;
            } else if (count >= 4) {
                out += jp.longDay[p.dow];
            } else if (count == 3) {
                out += jp.shortDay[p.dow];
            } else {
                out.append(fmt.substr(i, count));
            }
            break;
        default:
            out.append(fmt.substr(i, count));
            break;
        }
        if (lc == 'h' || lc == 'm' || lc == 'n' || lc == 's' || lc == 'y' || lc == 'd' || lc == 'z') lastToken = lc;
        i += count;
    }
}

// Small scanner over a text for the parsers below.
struct Scanner {
    std::string_view s;
    size_t pos = 0;
    bool atEnd() const { return pos >= s.size(); }
    char peek() const { return atEnd() ? '\0' : s[pos]; }
    void skipBlanks() {
        while (!atEnd() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    }
    // Reads at most maxDigits digits and leaves any others unread, for the caller to refuse or to
    // use. The default of 9 keeps the value within an int.
    bool number(int& v, int& digits, int maxDigits = 9) {
        v = 0;
        digits = 0;
        while (!atEnd() && s[pos] >= '0' && s[pos] <= '9' && digits < maxDigits) {
            v = v * 10 + (s[pos] - '0');
            ++pos;
            ++digits;
        }
        return digits > 0;
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos;
        return true;
    }
};

int currentYear() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t.tm_year + 1900;
}

// hh:mm[:ss[.fraction]] at the scanner.
bool scanTime(Scanner& sc, int& h, int& mi, int& s, int& ms) {
    int digits = 0;
    s = ms = 0;
    if (!sc.number(h, digits, 2) || !sc.take(':') || !sc.number(mi, digits, 2)) return false;
    if (sc.take(':')) {
        if (!sc.number(s, digits, 2)) return false;
        if (sc.take('.')) {
            int frac = 0;
            // digits now holds the length of the fraction, which gives its scale: "5" is 500 ms
            // and "05" is 50 ms.
            if (!sc.number(frac, digits, 9)) return false;
            double scaled = frac;
            for (int k = 0; k < digits; ++k) scaled /= 10;
            ms = static_cast<int>(std::lround(scaled * 1000));
            // ".9996" rounds to 1000, which is held at 999 rather than carried into the seconds.
            if (ms > 999) ms = 999;
        }
    }
    return h < 24 && mi < 60 && s < 60;
}

int monthFromName(std::string_view word) {
    if (word.size() != 3) return 0;
    std::string w = sjisToLowerAscii(word);
    for (int m = 0; m < 12; ++m)
        if (w == sjisToLowerAscii(kEnglishMonths[m])) return m + 1;
    return 0;
}

bool isDayName(std::string_view word) {
    static const char* const longNames[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
    std::string w = sjisToLowerAscii(word);
    for (int i = 0; i < 7; ++i)
        if (w == sjisToLowerAscii(kEnglishDays[i]) || w == longNames[i]) return true;
    return false;
}

bool isUtcName(std::string_view word) {
    std::string w = sjisToLowerAscii(word);
    return w == "gmt" || w == "utc" || w == "ut" || w == "z";
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

TDateTime encodeDateTime(int y, int mo, int d, int h, int mi, int s, int ms) {
    // The month is checked before daysInMonth uses it as an index. The 0 returned for bad fields
    // is also the value of 1899-12-30 00:00, so callers that must tell them apart check the fields
    // first.
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo)) return 0;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return 0;
    int64_t day = daysFromCivil(y, mo, d) + kUnixEpochDay;
    int64_t msOfDay = ((static_cast<int64_t>(h) * 60 + mi) * 60 + s) * 1000 + ms;
    return fromDayAndMs(day, msOfDay);
}

bool decodeDateTime(TDateTime dt, int& y, int& mo, int& d, int& h, int& mi, int& s, int& ms) {
    int64_t day = 0, msOfDay = 0;
    if (!splitValue(dt, day, msOfDay)) {
        y = mo = d = h = mi = s = ms = 0;
        return false;
    }
    civilFromDays(day - kUnixEpochDay, y, mo, d);
    h = static_cast<int>(msOfDay / 3600000);
    mi = static_cast<int>(msOfDay / 60000 % 60);
    s = static_cast<int>(msOfDay / 1000 % 60);
    ms = static_cast<int>(msOfDay % 1000);
    return true;
}

TDateTime nowLocal() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm t{};
    std::time_t secs = tv.tv_sec;
    localtime_r(&secs, &t);
    return fromTm(t, static_cast<int>(tv.tv_usec / 1000));
}

TDateTime nowUtc() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return fromDayAndMs(tv.tv_sec / 86400 + kUnixEpochDay, (tv.tv_sec % 86400) * 1000 + tv.tv_usec / 1000);
}

TDateTime unixToDateTime(int64_t secs, bool toLocal) {
    if (toLocal) {
        std::time_t t = static_cast<std::time_t>(secs);
        std::tm tm{};
        if (!localtime_r(&t, &tm)) return 0;
        return fromTm(tm, 0);
    }
    // Rounds down for times before 1970, so that the rest is never negative: -1 gives day -1 and
    // 86399 seconds, which is 23:59:59 on 1969-12-31.
    int64_t day = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rest = secs - day * 86400;
    return fromDayAndMs(day + kUnixEpochDay, rest * 1000);
}

int64_t dateTimeToUnix(TDateTime dt, bool fromLocal) {
    int64_t day = 0, msOfDay = 0;
    if (!splitValue(dt, day, msOfDay)) return 0;
    // Rounds to the nearest second and may give 86400. In UTC that simply adds up to the next day,
    // and mktime normalises an hour of 24 in the local case.
    int64_t secOfDay = (msOfDay + 500) / 1000;
    if (!fromLocal) return (day - kUnixEpochDay) * 86400 + secOfDay;
    int y, mo, d;
    civilFromDays(day - kUnixEpochDay, y, mo, d);
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = static_cast<int>(secOfDay / 3600);
    tm.tm_min = static_cast<int>(secOfDay / 60 % 60);
    tm.tm_sec = static_cast<int>(secOfDay % 60);
    // Lets the C library work out whether summer time applied on that date.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

bool formatDateTime(std::string_view fmt, TDateTime dt, std::string& out) {
    // Cleared before the pattern is read, so fmt must not view the text of out.
    out.clear();
    int64_t day = 0, msOfDay = 0;
    if (!splitValue(dt, day, msOfDay)) return false;
    Parts p{};
    decodeDateTime(dt, p.y, p.mo, p.d, p.h, p.mi, p.s, p.ms);
    int64_t fromEpoch = day - kUnixEpochDay;  // 1970-01-01 was a Thursday
    // The remainder is negative for days before 1970, so 7 is added before the 4 for Thursday. Day
    // 0 gives 4 (Thursday) and day -1 gives 3 (Wednesday).
    p.dow = static_cast<int>(((fromEpoch % 7) + 7 + 4) % 7);
    formatInto(out, fmt.empty() ? std::string_view("c") : fmt, p, 0);
    return true;
}

std::string formatDateTime(std::string_view fmt, TDateTime dt) {
    std::string out;
    formatDateTime(fmt, dt, out);
    return out;
}

// Reads "y/m/d" or "y-m-d" with an optional time after it. The same separator must stand in both
// places and nothing but blanks may follow; out is untouched when the text is refused.
bool parseDateTime(std::string_view text, TDateTime& out) {
    Scanner sc{text};
    sc.skipBlanks();
    int y = 0, mo = 0, d = 0, yDigits = 0, digits = 0;
    if (!sc.number(y, yDigits, 4)) return false;
    char sep = sc.peek();
    if (sep != '/' && sep != '-') return false;
    sc.take(sep);
    if (!sc.number(mo, digits, 2) || !sc.take(sep) || !sc.number(d, digits, 2)) return false;
    if (yDigits <= 2) {
        int now = currentYear();
        // Places a year of one or two digits between 49 years back and 50 ahead. If the current
        // year is 2024, 75 becomes 2075, then 1975, and stays; 74 becomes 1974, which is 50 years
        // back, and so returns to 2074.
        y += now / 100 * 100;
        if (y > now) y -= 100;
        if (y <= now - 50) y += 100;
    }
    int h = 0, mi = 0, s = 0, ms = 0;
    sc.skipBlanks();
    if (!sc.atEnd()) {
        if (!scanTime(sc, h, mi, s, ms)) return false;
        sc.skipBlanks();
        if (!sc.atEnd()) return false;
    }
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo)) return false;
    out = encodeDateTime(y, mo, d, h, mi, s, ms);
    return true;
}

namespace {

// asWritten keeps the date and time as the text writes them and takes any
// zone word after the time (RFC 822 names such as "JST" or "EST") without
// reading it; otherwise only UTC names are known and the offset is applied.
bool parseHttpDateImpl(std::string_view text, TDateTime& out, bool asWritten) {
    // Tokens: words, numbers, times, zone offsets; ", " and "-" between date
    // parts (RFC 850) separate them.
    int day = -1, month = 0, year = -1, h = -1, mi = 0, s = 0, ms = 0;
    int offsetMinutes = 0;
    bool zone = false;
    Scanner sc{text};
    for (;;) {
        while (!sc.atEnd() && (sc.peek() == ' ' || sc.peek() == '\t' || sc.peek() == ',')) ++sc.pos;
        if (sc.atEnd()) break;
        char c = sc.peek();
        if (isAlpha(c)) {
            size_t start = sc.pos;
            while (!sc.atEnd() && isAlpha(sc.peek())) ++sc.pos;
            std::string_view word = text.substr(start, sc.pos - start);
            // Only the first month name is taken; a second one falls through to the tests below.
            if (int m = monthFromName(word); m && !month) {
                month = m;
            } else if (isDayName(word)) {
                // the day name is not checked against the date
            } else if (!zone && (isUtcName(word) || (asWritten && h >= 0 && word.size() <= 5))) {
                zone = true;
            } else {
                return false;
            }
            if (sc.peek() == '-') ++sc.pos;  // "06-Nov-94"
            continue;
        }
        // A sign counts as a zone offset only after the time, so the hyphens of "06-Nov-94" cannot
        // be mistaken for one.
        if ((c == '+' || c == '-') && !zone && h >= 0) {
            int sign = c == '-' ? -1 : 1;
            ++sc.pos;
            int v = 0, digits = 0;
            if (!sc.number(v, digits, 4) || digits != 4) return false;
            // The four digits are hours and minutes, not a plain number: "+0930" gives 9 * 60 + 30
            // = 570 minutes.
            offsetMinutes = sign * (v / 100 * 60 + v % 100);
            zone = true;
            continue;
        }
        if (isDigit(c)) {
            size_t start = sc.pos;
            int v = 0, digits = 0;
            sc.number(v, digits, 4);
            if (sc.peek() == ':') {
                if (h >= 0) return false;
                // The digits were the hour of a time, so the scanner goes back and scanTime reads
                // it from its start.
                sc.pos = start;
                if (!scanTime(sc, h, mi, s, ms)) return false;
                continue;
            }
            if (!sc.atEnd() && isDigit(sc.peek())) return false;
            // The first number of one or two digits is the day and the next of two or four is the
            // year, which also fits "Nov 6 08:49:37 1994", where the year comes last.
            if (day < 0 && digits <= 2) {
                day = v;
            } else if (year < 0 && (digits == 4 || digits == 2)) {
                year = digits == 2 ? (v < 70 ? 2000 + v : 1900 + v) : v;
            } else {
                return false;
            }
            if (sc.peek() == '-') ++sc.pos;
            continue;
        }
        return false;
    }
    if (day < 1 || month < 1 || year < 1 || h < 0 || day > daysInMonth(year, month)) return false;
    TDateTime local = encodeDateTime(year, month, day, h, mi, s, 0);
    if (asWritten) {
        out = local;
        return local != 0;
    }
    // The offset is how far the written time is ahead of UTC, so it is subtracted: 09:00 +0900
    // becomes 00:00. Without a zone the time counts as UTC.
    int64_t secs = dateTimeToUnix(local, false) - static_cast<int64_t>(offsetMinutes) * 60;
    out = unixToDateTime(secs, false);
    return true;
}

}  // namespace

bool parseHttpDate(std::string_view text, TDateTime& utc) {
    return parseHttpDateImpl(text, utc, false);
}

bool parseHttpDateAsWritten(std::string_view text, TDateTime& wall) {
    return parseHttpDateImpl(text, wall, true);
}

std::string formatHttpDate(TDateTime utc) {
    int64_t day = 0, msOfDay = 0;
    if (!splitValue(utc, day, msOfDay)) return {};
    // Whole seconds, as the header carries them.
    TDateTime rounded = unixToDateTime(dateTimeToUnix(utc, false), false);
    // Rounding can carry the value past the last allowed day, so it is checked again. Date and
    // weekday both come from the rounded value: 23:59:59.7 is written as midnight of the next day,
    // with that day's name.
    if (!splitValue(rounded, day, msOfDay)) return {};
    int y, mo, d, h, mi, s, ms;
    decodeDateTime(rounded, y, mo, d, h, mi, s, ms);
    int dow = static_cast<int>((((day - kUnixEpochDay) % 7) + 7 + 4) % 7);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kEnglishDays[dow], d, kEnglishMonths[mo - 1], y,
                  h, mi, s);
    return buf;
}
