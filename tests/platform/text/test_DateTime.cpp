/*
 * Checks conversions between calendar fields, day-count values, Unix seconds and text. A TDateTime
 * here counts days from 1899-12-30, with the time of day as its fraction. Most tests walk a table
 * of cases and turn the value back into a Stamp through decoded, so a wrong field shows up in a
 * single comparison. Tests of local time fix the time zone first, which makes their results
 * independent of the machine's setting.
 */
#include "platform/text/DateTime.h"

#include "platform/text/Sjis.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

struct Stamp {
    int y, mo, d, h, mi, s, ms;
    bool operator==(const Stamp&) const = default;
};

// The ASSERT macros need a function returning void, so a failed decode is recorded with EXPECT and
// the caller's comparison still runs.
Stamp decoded(TDateTime dt) {
    Stamp st{};
    EXPECT_TRUE(decodeDateTime(dt, st.y, st.mo, st.d, st.h, st.mi, st.s, st.ms)) << dt;
    return st;
}

// Runs a block with TZ set, putting the old one back afterwards.
struct ScopedTimeZone {
    std::string old;
    bool had;
    explicit ScopedTimeZone(const char* tz) {
        const char* o = std::getenv("TZ");
        had = o != nullptr;
        // Copied before setenv, which may invalidate the pointer getenv returned. The flag tells
        // an unset TZ from an empty one, so that the destructor can restore either.
        if (had) old = o;
        setenv("TZ", tz, 1);
        // Makes the C library read the new TZ; the destructor does the same after restoring the
        // old one.
        tzset();
    }
    ~ScopedTimeZone() {
        if (had)
            setenv("TZ", old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

}  // namespace

TEST(DateTime, DayCountFromTheOrigin) {
    struct Case {
        Stamp st;
        double value;
    };
    // Each pair is checked in both directions. For example, 2.5 is two and a half days after the
    // origin, noon on 1900-01-01. On days before the origin a later hour gives a smaller number:
    // on 1899-12-29, 06:00 is -1.25 and 18:00 is -1.75.
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1899, 12, 31, 0, 0, 0, 0}, 1.0},
        {{1900, 1, 1, 12, 0, 0, 0}, 2.5},
        {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
        {{2005, 1, 1, 6, 0, 0, 0}, 38353.25},
        {{2000, 2, 29, 18, 0, 0, 0}, 36585.75},
        // Before the origin the fraction is still the time of day.
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
        {{1899, 12, 29, 18, 0, 0, 0}, -1.75},
        {{1899, 12, 28, 0, 0, 0, 0}, -2.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(encodeDateTime(c.st.y, c.st.mo, c.st.d, c.st.h, c.st.mi, c.st.s, c.st.ms), c.value) << c.value;
        EXPECT_EQ(decoded(c.value), c.st) << c.value;
    }
    // -0.5 has the whole part 0: noon of the origin day.
    EXPECT_EQ(decoded(-0.5), (Stamp{1899, 12, 30, 12, 0, 0, 0}));
}

TEST(DateTime, RoundTripsToTheMillisecond) {
    // Near the year 9999 neighbouring doubles lie about 40 microseconds apart, so a decoded time
    // can fall slightly to either side of its millisecond and has to be rounded, not cut off.
    const Stamp stamps[] = {{2024, 2, 29, 23, 59, 59, 999}, {1, 1, 1, 0, 0, 0, 1}, {9999, 12, 31, 23, 59, 59, 999},
                            {1850, 7, 4, 13, 14, 15, 16}};
    for (const auto& st : stamps)
        EXPECT_EQ(decoded(encodeDateTime(st.y, st.mo, st.d, st.h, st.mi, st.s, st.ms)), st) << st.y;
    // Just below midnight rounds to the next day rather than to 24:00.
    EXPECT_EQ(decoded(1.0 - 1e-12), (Stamp{1899, 12, 31, 0, 0, 0, 0}));
}

TEST(DateTime, InvalidInputs) {
    // A date or time that does not exist encodes as 0.0, which is also the value of midnight on
    // the origin day.
    EXPECT_EQ(encodeDateTime(2023, 2, 29), 0.0);
    EXPECT_EQ(encodeDateTime(2024, 13, 1), 0.0);
    EXPECT_EQ(encodeDateTime(2024, 1, 1, 24, 0, 0), 0.0);
    EXPECT_EQ(encodeDateTime(0, 1, 1), 0.0);
    int y, mo, d, h, mi, s, ms;
    EXPECT_FALSE(decodeDateTime(1e9, y, mo, d, h, mi, s, ms));
    EXPECT_FALSE(decodeDateTime(std::nan(""), y, mo, d, h, mi, s, ms));
    // Starts non-empty to show that a failed format clears the output.
    std::string out = "x";
    EXPECT_FALSE(formatDateTime("yyyy", 1e9, out));
    EXPECT_EQ(out, "");
}

TEST(DateTime, UnixSecondsUtcAndLocal) {
    EXPECT_DOUBLE_EQ(unixToDateTime(0, false), 25569.0);
    EXPECT_EQ(decoded(unixToDateTime(784111777, false)), (Stamp{1994, 11, 6, 8, 49, 37, 0}));
    EXPECT_EQ(dateTimeToUnix(encodeDateTime(1994, 11, 6, 8, 49, 37), false), 784111777);
    EXPECT_EQ(decoded(unixToDateTime(-1, false)), (Stamp{1969, 12, 31, 23, 59, 59, 0}));
    // The value is -1.25, whose day is -1 and whose time is +6 hours, so the two parts are
    // converted separately. Scaling -1.25 as one number would land 12 hours too early.
    EXPECT_EQ(dateTimeToUnix(encodeDateTime(1899, 12, 29, 6, 0, 0), false), -25569LL * 86400 - 86400 + 6 * 3600);

    // In a POSIX TZ string the sign counts westward, so "JST-9" is nine hours ahead of UTC:
    // 08:49:37 UTC becomes 17:49:37.
    ScopedTimeZone tz("JST-9");
    EXPECT_EQ(decoded(unixToDateTime(784111777, true)), (Stamp{1994, 11, 6, 17, 49, 37, 0}));
    EXPECT_EQ(dateTimeToUnix(encodeDateTime(1994, 11, 6, 17, 49, 37), true), 784111777);
    // The two clocks are read one after the other, hence the tolerance of one second, 1/86400 of a
    // day.
    EXPECT_NEAR(nowLocal() - nowUtc(), 9.0 / 24, 1.0 / 86400);
}

TEST(DateTime, FormatsVclPatterns) {
    const TDateTime dt = encodeDateTime(2005, 1, 2, 3, 4, 5, 6);  // a Sunday
    const TDateTime pm = encodeDateTime(2005, 1, 2, 15, 4, 5, 60);
    struct Case {
        std::string fmt;
        TDateTime value;
        std::string want;
    };
    // The "c" format leaves the time out at exactly midnight, and an empty format acts like "c".
    // In 'o''clock' the doubled quote ends one literal and starts the next, so no apostrophe is
    // printed. The "z" form is unpadded and "zzz" has three digits: 60 ms gives "60 060".
    const Case cases[] = {
        {"yyyy/mm/dd hh:nn:ss", dt, "2005/01/02 03:04:05"},
        {"yy/m/d h:n:s", dt, "05/1/2 3:4:5"},
        {"hh:mm", dt, "03:04"},      // m after h is the minute
        {"mm/dd hh:nn", dt, "01/02 03:04"},
        {"z zzz", pm, "60 060"},
        {"h:nn am/pm", pm, "3:04 pm"},
        {"hh:nn AM/PM", dt, "03:04 AM"},
        {"h a/p", pm, "3 p"},
        {"\"at\" h 'o''clock'", dt, "at 3 oclock"},
        {"yyyy-mm-dd'T'hh", dt, "2005-01-02T03"},
        {"t", dt, "3:04"},  // t unquoted is the short time
        {"ddddd", dt, "2005/01/02"},
        {"c", dt, "2005/01/02 3:04:05"},
        {"c", encodeDateTime(2005, 1, 2), "2005/01/02"},
        {"", encodeDateTime(2005, 1, 2), "2005/01/02"},
        {"tt", dt, "3:04:05"},
        {"yy/mm/dd", encodeDateTime(1899, 12, 29, 6), "99/12/29"},
        {utf8ToSjis("yyyy年m月d日(aaa) dddd"), dt, utf8ToSjis("2005年1月2日(日) 日曜日")},
        // A two-byte character whose trail byte is a pattern letter is copied whole:
        // "ヤ" is 0x83 0x84, "ド" 0x83 0x68 ("h"), "ユ" 0x83 0x86.
        {"\x83\x68 h", dt, "\x83\x68 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDateTime(c.fmt, c.value), c.want) << c.fmt;
}

TEST(DateTime, ParsesLogDates) {
    struct Case {
        const char* text;
        bool ok;
        Stamp st;
    };
    // A two-digit year 05 reads as 2005, a missing time as midnight, and ".25" as a fraction of a
    // second, 250 ms. Text left over after the time makes the whole parse fail.
    const Case cases[] = {
        {"2005/01/01 12:34:56", true, {2005, 1, 1, 12, 34, 56, 0}},
        {"2005/1/1 1:02", true, {2005, 1, 1, 1, 2, 0, 0}},
        {" 2005-01-01 ", true, {2005, 1, 1, 0, 0, 0, 0}},
        {"05/01/01 12:34", true, {2005, 1, 1, 12, 34, 0, 0}},
        {"2010/05/06 07:08:09.25", true, {2010, 5, 6, 7, 8, 9, 250}},
        {"2005/02/30 12:00", false, {}},
        {"2005/01/01 25:00", false, {}},
        {"2005/01/01 12:34 ID:abc", false, {}},
        {"2005/01", false, {}},
        {"", false, {}},
        {"abc", false, {}},
    };
    for (const auto& c : cases) {
        TDateTime dt = -7;
        EXPECT_EQ(parseDateTime(c.text, dt), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(decoded(dt), c.st) << c.text;
        }
    }
}

TEST(DateTime, HttpDates) {
    const Stamp want{1994, 11, 6, 8, 49, 37, 0};
    // All of these name the same instant, because the offset is applied: 17:49:37 +0900 is
    // 08:49:37 UTC, and 23:49:37 -0900 on the 5th is 08:49:37 UTC on the 6th.
    const char* good[] = {
        "Sun, 06 Nov 1994 08:49:37 GMT",
        "Sunday, 06-Nov-94 08:49:37 GMT",
        "Sun Nov  6 08:49:37 1994",
        "sun, 6 nov 1994 08:49:37 utc",
        "Sun, 06 Nov 1994 17:49:37 +0900",
        "Sat, 05 Nov 1994 23:49:37 -0900",
    };
    for (const char* text : good) {
        TDateTime dt = 0;
        ASSERT_TRUE(parseHttpDate(text, dt)) << text;
        EXPECT_EQ(decoded(dt), want) << text;
    }
    // The last entry is well formed but for its zone: the name JST is refused here, while
    // parseHttpDateAsWritten accepts it.
    const char* bad[] = {"", "yesterday", "Sun, 06 Nov 1994", "Sun, 32 Nov 1994 08:49:37 GMT",
                         "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT extra",
                         "Sun, 06 Nov 1994 25:49:37 GMT", "06 Nov 1994 08:49:37 JST"};
    for (const char* text : bad) {
        TDateTime dt = 0;
        EXPECT_FALSE(parseHttpDate(text, dt)) << text;
    }
    EXPECT_EQ(formatHttpDate(encodeDateTime(1994, 11, 6, 8, 49, 37, 400)), "Sun, 06 Nov 1994 08:49:37 GMT");
    // Rounds to the nearest second, and the carry runs through to the date and weekday:
    // 23:59:59.600 on 29 February becomes midnight on Friday, 1 March.
    EXPECT_EQ(formatHttpDate(encodeDateTime(2024, 2, 29, 23, 59, 59, 600)), "Fri, 01 Mar 2024 00:00:00 GMT");
}

TEST(DateTime, HttpDatesAsWritten) {
    // The zone is read past, never applied; RFC 822 zone names read too.
    const Stamp want{1994, 11, 6, 8, 49, 37, 0};
    const char* good[] = {"Sun, 06 Nov 1994 08:49:37 +0900", "06 Nov 1994 08:49:37 -0500",
                          "Sun, 06 Nov 1994 08:49:37 JST", "Sun, 06 Nov 94 08:49:37 EDT",
                          "Sun, 06 Nov 1994 08:49:37"};
    for (const char* text : good) {
        TDateTime dt = 0;
        ASSERT_TRUE(parseHttpDateAsWritten(text, dt)) << text;
        EXPECT_EQ(decoded(dt), want) << text;
    }
    // A zone is accepted only after the time and only once, and an overlong word does not count as
    // one.
    const char* bad[] = {"", "yesterday", "JST 06 Nov 1994 08:49:37", "Sun, 06 Nov 1994 08:49:37 JST GMT",
                         "Sun, 06 Nov 1994 08:49:37 Longzone"};
    for (const char* text : bad) {
        TDateTime dt = 0;
        EXPECT_FALSE(parseHttpDateAsWritten(text, dt)) << text;
    }
}
