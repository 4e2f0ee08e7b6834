#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "SampleText.h"
#include "model/fetch/DatLine.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"

namespace {

// Expected in both date and message when a line has too few separators for its layout.
const std::string kBroken(kBrokenDatLineMarker);
// "・"
const std::string kNakaguro = "\x81\x45";

// Parts left out of a row are zero, so {2005, 1, 1, 12, 34} means 12:34:00.000.
struct When {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    // Year 0 gives 0, the value dateTime has when no date was read. A row written as {} therefore
    // expects "no date" and never reaches encodeDateTime.
    TDateTime value() const { return y ? encodeDateTime(y, mo, d, h, mi, s, ms) : 0; }
};

// Rows fill this by position. Nearly all the expected members are strings, so swapping two of them
// still compiles and only shows as failures in the wrong fields.
struct LayoutCase {
    const char* what;
    std::string line;
    int format;
    int seps;
    std::string dateFormat;
    // expected
    std::string name, mail, date, rawDate, idText, hostText, message, title, extra;
    When when;
};

// Uses EXPECT rather than ASSERT, so one run reports each field that differs, under the row's
// name. Only the date value has a tolerance; the texts must match byte for byte.
void expectFields(const LayoutCase& c, const DatFields& f) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.mail, c.mail);
    EXPECT_EQ(f.date, c.date);
    EXPECT_EQ(f.rawDate, c.rawDate);
    EXPECT_EQ(f.idText, c.idText);
    EXPECT_EQ(f.hostText, c.hostText);
    EXPECT_EQ(f.message, c.message);
    EXPECT_EQ(f.title, c.title);
    EXPECT_EQ(f.extra, c.extra);
    EXPECT_NEAR(f.dateTime, c.when.value(), 1e-9);
}

// Holds a weekday in parentheses, which must not stop the date from being read, and an ID, which
// must also come out in idText.
const std::string kUsualDate = "2005/01/01(\x93\x79) 12:34:56 ID:abcdefgh";  // (土)

// Format 0 splits at "<>", format 1 at commas, and the separator count picks the field order. With
// 4 to 6 it is name, mail, date, message, title, extra. With 7 it is date, name, message, one
// field skipped, mail; with 8 a title comes before the message. With 10 it starts as with 4, and
// the two fields after the title are joined: "E1" and "E2" give "E1E2". In the comma layout the
// title follows the last comma, so "mes,sage,T" keeps "mes,sage" as its message.
std::vector<LayoutCase> layoutCases() {
    // An empty date format keeps the server's text, while a format replaces it and leaves the ID
    // in idText alone. With 7 or 8 separators or commas, rawDate stays empty, and dateTime is set
    // only when a format is given, and then to the minute: 12:34:56 gives 12:34. A BE part loses
    // its number up to the hyphen: "BE:123456789-2BP(1000)" becomes "?2BP(1000)". In broken lines
    // each missing separator costs the title one character: one missing turns "msg" into "sg",
    // four turn "just text" into " text".
    return {
        {"usual line, server date kept", "Name<>sage<>" + kUsualDate + "<> body <br> x <>Title", 0, 4, "",
         "Name", "sage", kUsualDate, kUsualDate, "ID:abcdefgh", "", " body <br> x ", "Title", "",
         {2005, 1, 1, 12, 34, 56}},
        {"usual line, date reformatted", "Name<>sage<>" + kUsualDate + "<> body <>Title", 0, 4, "yy/mm/dd hh:nn",
         "Name", "sage", "05/01/01 12:34", kUsualDate, "ID:abcdefgh", "", " body ", "Title", "",
         {2005, 1, 1, 12, 34, 56}},
        {"blanks around the line are trimmed", "  Name<>sage<>" + kUsualDate + "<> body <>Title \r", 0, 4, "",
         "Name", "sage", kUsualDate, kUsualDate, "ID:abcdefgh", "", " body ", "Title", "",
         {2005, 1, 1, 12, 34, 56}},
        {"empty fifth field", "a<>b<>2005/01/01 12:34<>m<>", 0, 4, "",
         "a", "b", "2005/01/01 12:34", "2005/01/01 12:34", "", "", "m", "", "", {2005, 1, 1, 12, 34}},
        {"sixth field is extra", "a<>b<>05/01/01 12:34<>m<>T<>X", 0, 5, "",
         "a", "b", "05/01/01 12:34", "05/01/01 12:34", "", "", "m", "T", "X", {2005, 1, 1, 12, 34}},
        {"extra keeps later separators", "a<>b<>05/01/01 12:34<>m<>T<>X<>Y", 0, 6, "",
         "a", "b", "05/01/01 12:34", "05/01/01 12:34", "", "", "m", "T", "X<>Y", {2005, 1, 1, 12, 34}},
        {"three separators: broken", "a<>b<>2005/01/01 12:34<>msg", 0, 4, "",
         "", "", kBroken, "2005/01/01 12:34", "", "", kBroken, "sg", "", {}},
        {"no separator at all: broken", "just text", 0, 4, "",
         "", "", kBroken, "", "", "", kBroken, " text", "", {}},
        {"ID and HOST parts", "a<>b<>2005/01/01 12:34 ID:abc HOST:x.example.jp<>m<>", 0, 4, "yyyy/mm/dd",
         "a", "b", "2005/01/01", "2005/01/01 12:34 ID:abc HOST:x.example.jp", "ID:abc HOST:x.example.jp",
         "HOST:x.example.jp", "m", "", "", {2005, 1, 1, 12, 34}},
        {"one-character mark after the time", "a<>b<>2005/01/01 12:34:56 O<>m<>", 0, 4, "",
         "a", "b", "2005/01/01 12:34:56 O", "2005/01/01 12:34:56 O", "", "", "m", "", "",
         {2005, 1, 1, 12, 34, 56}},
        {"fraction of a second", "a<>b<>2023/06/20(\x89\xce) 12:11:42.96 ID:Gk1nTvzs9<>m<>", 0, 4, "hh:nn:ss.zzz",
         "a", "b", "12:11:42.960", "2023/06/20(\x89\xce) 12:11:42.96 ID:Gk1nTvzs9", "ID:Gk1nTvzs9", "", "m", "", "",
         {2023, 6, 20, 12, 11, 42, 960}},
        {"date that does not read", "a<>b<>NG NG<>m<>", 0, 4, "yyyy",
         "a", "b", "NG NG", "NG NG", "", "", "m", "", "", {}},
        {"date that does not read, format empty", "a<>b<>\x82\xa0\x82\xda\x81\x5b\x82\xf1<>m<>", 0, 4, "",
         "a", "b", "\x82\xa0\x82\xda\x81\x5b\x82\xf1", "\x82\xa0\x82\xda\x81\x5b\x82\xf1", "", "", "m", "", "", {}},
        {"BE part, server date kept", "a<>b<>2005/01/01 12:34:56 ID:abcdefgh BE:123456789-2BP(1000)<>m<>", 0, 4, "",
         "a", "b", "2005/01/01 12:34:56 ID:abcdefgh ?2BP(1000)",
         "2005/01/01 12:34:56 ID:abcdefgh BE:123456789-2BP(1000)", "ID:abcdefgh ?2BP(1000)", "", "m", "", "",
         {2005, 1, 1, 12, 34, 56}},
        {"BE part, date reformatted", "a<>b<>2005/01/01 12:34:56 ID:abcdefgh BE:123456789-2BP(1000)<>m<>", 0, 4,
         "yy/mm/dd hh:nn", "a", "b", "05/01/01 12:34", "2005/01/01 12:34:56 ID:abcdefgh BE:123456789-2BP(1000)",
         "ID:abcdefgh ?2BP(1000)", "", "m", "", "", {2005, 1, 1, 12, 34, 56}},
        {"BE part without a rank", "a<>b<>2005/01/01 12:34 ID:abc BE:123<>m<>", 0, 4, "",
         "a", "b", "2005/01/01 12:34 ID:abc ?BE:123", "2005/01/01 12:34 ID:abc BE:123", "ID:abc ?BE:123", "", "m",
         "", "", {2005, 1, 1, 12, 34}},
        {"cut double-byte character at the end of the name", "ab\x82<>b<>2005/01/01 12:34<>m<>", 0, 4, "",
         "ab" + kNakaguro, "b", "2005/01/01 12:34", "2005/01/01 12:34", "", "", "m", "", "", {2005, 1, 1, 12, 34}},
        {"trail byte in the lead range is no cut character", "\x81\x81<>b<>x<>m<>", 0, 4, "",
         "\x81\x81", "b", "x", "x", "", "", "m", "", "", {}},
        {"seven separators", "05/01/01 12:34<>Name\x82<>a &amplt; b<>skip<>sage<>1<>2<>3", 0, 7, "",
         "Name" + kNakaguro, "sage", "05/01/01 12:34", "", "", "", "a &lt; b", "", "", {}},
        {"seven separators, date reformatted", "2005/01/01(\x93\x79) 12:34:56<>N<>m<>s<>M<><><>", 0, 7,
         "yyyy-mm-dd hh:nn", "N", "M", "2005-01-01 12:34", "", "", "", "m", "", "", {2005, 1, 1, 12, 34}},
        {"seven separators, short date field stays", "12:34<>N<>m<>s<>M<><><>", 0, 7, "yyyy",
         "N", "M", "12:34", "", "", "", "m", "", "", {}},
        {"eight separators", "05/01/01 12:34<>N<>Title<>m &amp;&amp; n<>s<>M<><><>", 0, 8, "yy/mm/dd",
         "N", "M", "05/01/01", "", "", "", "m &amp;&amp; n", "Title", "", {2005, 1, 1, 12, 34}},
        {"ten separators", "N<>M<>2005/01/01 12:34 ID:x<>m<>T<>E1<>E2<>e3<>e4<>e5<>e6", 0, 10, "",
         "N", "M", "2005/01/01 12:34 ID:x", "2005/01/01 12:34 ID:x", "ID:x", "", "m", "T", "E1E2",
         {2005, 1, 1, 12, 34}},
        {"ten separators trim after each cut", "N<>M<>2005/01/01 12:34 a ID:x<>m<>T<><><><><><>", 0, 10,
         "yy/mm/dd", "N", "M", "05/01/01", "2005/01/01 12:34 a ID:x", "ID:x", "", "m", "T", "",
         {2005, 1, 1, 12, 34}},
        {"comma layout", "Na\x81\x97\x81\x4dme,sage,2005/01/01 12:34 ID: abc ,mes,sage,Ti\x81\x97\x81\x4dtle\tz", 1, 5,
         "", "Na,me", "sage", "2005/01/01 12:34 ID: abc ", "", "ID:abc", "", "mes,sage", "Ti,tle z", "", {}},
        {"comma layout, date reformatted", "N,M,2005/01/01 12:34:56,m,T", 1, 4, "dd.mm.yyyy hh:nn",
         "N", "M", "01.01.2005 12:34", "", "", "", "m", "T", "", {2005, 1, 1, 12, 34}},
        {"comma layout, date that does not read", "N,M,yesterday,m,T", 1, 4, "yyyy",
         "N", "M", "yesterday", "", "", "", "m", "T", "", {}},
        {"comma layout, rest without a comma", "N,M,D,only title", 1, 3, "",
         "N", "M", "D", "", "", "", "", "only title", "", {}},
        {"comma layout, two commas: broken", "a,b,c", 1, 2, "",
         "", "", kBroken, "", "", "", kBroken, "", "", {}},
        {"comma layout, BE part", "N,M,2005/01/01 12:34 ID:ab BE:1-2BP(3),m,T", 1, 4, "",
         "N", "M", "2005/01/01 12:34 ID:ab ?2BP(3)", "", "ID:ab ?2BP(3)", "", "m", "T", "", {}},
        {"unknown format parses nothing", "a<>b<>c<>d<>e", 2, 4, "",
         "", "", "", "", "", "", "", "", "", {}},
        {"empty line", "", 0, 4, "yyyy", "", "", "", "", "", "", "", "", "", {}},
    };
}

TEST(DatLine, EveryLayout) {
    // Shared by all rows on purpose: the row with an unknown format expects every field blank
    // right after a row that filled several.
    DatFields f;
    for (const LayoutCase& c : layoutCases()) {
        ParseDatLine(c.line, c.format, c.seps, c.dateFormat, f);
        expectFields(c, f);
    }
}

TEST(DatLine, ReusedFieldsStartEmpty) {
    DatFields f;
    ParseDatLine("Name<>sage<>2005/01/01 12:34 ID:x<>m<>Title<>extra", 0, 5, "", f);
    // An empty line has nothing to write into the fields, so blanks here can only come from the
    // parse clearing them first.
    ParseDatLine("", 0, 4, "", f);
    EXPECT_EQ(f.name, "");
    EXPECT_EQ(f.title, "");
    EXPECT_EQ(f.extra, "");
    // Compared exactly, since 0 is a fixed mark for "no date" and not a computed time.
    EXPECT_EQ(f.dateTime, 0);
}

TEST(DatLine, EntityRepairKeepsWellFormedEntitiesAndStopsAfterHundredPasses) {
    std::string many;
    // 150 entities are more than the hundred passes in the test's name, so a repair that counted
    // well-formed entities as work would show here. They must come back unchanged.
    for (int i = 0; i < 150; ++i) many += "x&amp;";
    DatFields f;
    // Seven separators make the third field the message.
    ParseDatLine("d<>n<>" + many + "<>s<>m<><><>", 0, 7, "", f);
    EXPECT_EQ(f.message, many);

    // A bare "&amp" turns every "&amp" after it into "&", in any letter case
    // and also where one begins an "&amp;".
    ParseDatLine("d<>n<>&ampgt; &AMPlt; &amp;<>s<>m<><><>", 0, 7, "", f);
    // Traced: "&ampgt;" becomes "&gt;", "&AMPlt;" becomes "&lt;", and the closing "&amp;" loses
    // its "amp" and leaves "&;".
    EXPECT_EQ(f.message, "&gt; &lt; &;");
    // Capitals alone do not start the repair.
    ParseDatLine("d<>n<>&AMPgt; &amp;<>s<>m<><><>", 0, 7, "", f);
    EXPECT_EQ(f.message, "&AMPgt; &amp;");
}

// The overload without a format argument must look at Cfg.DateFormat on each call, so the setting
// is changed between two parses of the same line. Cfg is shared with other code; the test ends
// with the format empty.
TEST(DatLine, SettingsOverloadReadsTheDateFormatCell) {
    DatFields f;
    Cfg.DateFormat = std::string("yyyy");
    ParseDatLine("a<>b<>2005/01/01 12:34<>m<>", 0, 4, f);
    EXPECT_EQ(f.date, "2005");
    Cfg.DateFormat = std::string();
    ParseDatLine("a<>b<>2005/01/01 12:34<>m<>", 0, 4, f);
    EXPECT_EQ(f.date, "2005/01/01 12:34");
}

// Two-digit years fall in either century: 05 is 2005 and 99 is 1999. The time and its seconds may
// be missing, and a fraction counts as decimals, so ".5" is 500 ms. Blanks may follow, but other
// trailing text such as "ID" makes the read fail, as do a missing blank before the time, hour 24
// and a day the month does not have.
TEST(DatLine, ReadsDateTexts) {
    struct Case {
        const char* text;
        bool ok;
        When when;
    } cases[] = {
        {"2005/01/01 12:34:56", true, {2005, 1, 1, 12, 34, 56}},
        {"2005/1/2 3:04", true, {2005, 1, 2, 3, 4}},
        {"05/01/01 12:34", true, {2005, 1, 1, 12, 34}},
        {"99/12/31 23:59", true, {1999, 12, 31, 23, 59}},
        {"2005/01/01", true, {2005, 1, 1}},
        {"2005/01/01  12:34:56.5 ", true, {2005, 1, 1, 12, 34, 56, 500}},
        {"2005/02/30 12:34", false, {}},
        {"2005/13/01 12:34", false, {}},
        {"2005/01/01 24:00", false, {}},
        {"2005/01/01 12:34 ID", false, {}},
        {"2005/01/0112:34", false, {}},
        {"12:34", false, {}},
        {"", false, {}},
        {"20050/01/01", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 42 is a value no row expects from a good read. Finding it again after a failed read
        // proves that the output was left alone.
        TDateTime dt = 42;
        EXPECT_EQ(readDatDateTime(c.text, dt), c.ok);
        EXPECT_NEAR(dt, c.ok ? c.when.value() : 42, 1e-9);
    }
}

TEST(DatLine, LayoutFromTheFirstLineThatReads) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool found;
        int format, count;
    } cases[] = {
        {"line 1 decides", {"a<>b<>c<>d<>e", "a<>b<>c<>d<>e<>f<>g<>h"}, true, 0, 4},
        {"seven separators", {"d<>n<>m<><>s<>m<><>"}, true, 0, 7},
        {"a broken line 1 does not", {"no fields", "a<>b<>c<>d<>e<>f<>g<>h"}, true, 0, 7},
        {"nor an empty one", {"", "a<>b<>c<>d<>e"}, true, 0, 4},
        {"comma layout", {"n,m,2001/01/01 12:00,b,t"}, true, 1, 4},
        {"commas without a date do not read", {"a,b,c,d"}, false, -1, -1},
        {"nothing reads", {"x", "", "a<>b<>c"}, false, -1, -1},
        {"no lines", {}, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows without a layout expect -1 in both after the call.
        int format = -1, count = -1;
        EXPECT_EQ(DetectDatFormat(c.lines, format, count), c.found);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(count, c.count);
    }
}

// No format or count is passed, so the layout has to come from the line itself. The text is
// number, name, mail in brackets, date, message and a blank line; the title is left out. Tags go
// in any letter case, "<BR>" becomes a line break, a tab becomes a space and "&gt;&gt;2" reads
// ">>2". Words such as "&PMSG" in a post must survive, so values put into the text may not be
// searched for placeholders again.
TEST(DatLine, PlainTextOfAPost) {
    // "12 名前：" and "] 投稿日："
    const std::string head = "12 \x96\xbc\x91\x4f\x81\x46";
    const std::string posted = "] \x93\x8a\x8d\x65\x93\xfa\x81\x46";
    struct Case {
        const char* what;
        std::string line;
        std::string expected;
    } cases[] = {
        {"usual line",
         "<B>Na</b><font color=red>me</FONT>&rlo;<>sage<>2005/01/01(\x93\x79) ID:x<> a<BR>b "
         "<a href=\"../test/read.cgi/x/1/2\">&gt;&gt;2</a>\tc <>title",
         head + "Name [sage" + posted + "2005/01/01(\x93\x79) ID:x\n a\nb >>2 c \n\n"},
        {"seven separators", "D<>N<>m<>s<>M<><><>", head + "N [M" + posted + "D\nm\n\n"},
        {"eight separators", "D<>N<>T<>m<>s<>M<><><>", head + "N [M" + posted + "D\nm\n\n"},
        {"comma layout", "N,M,D,a,b,T", head + "N [M" + posted + "D\na,b\n\n"},
        {"placeholder words in a post stay", "&PMSG<>&NMB<>&PDATE<>&MANA<>",
         head + "&PMSG [&NMB" + posted + "&PDATE\n&MANA\n\n"},
        {"unterminated font tag", "a<font color=<>b<>c<>d<>", head + "a<font color= [b" + posted + "c\nd\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DatLineToText(12, c.line), c.expected);
    }
}

// The separator search works on blocks of bytes; messages of every length,
// full of "<" and ">" that do not form "<>", must split exactly.
TEST(DatLine, SeparatorsFoundAtEveryOffset) {
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failure
    // comes back on the next run.
    std::mt19937 rng(3);
    DatFields f;
    for (size_t n = 0; n < 80; ++n) {
        for (int round = 0; round < 20; ++round) {
            std::string msg;
            while (msg.size() < n) {
                char c = "<>m"[rng() % 3];
                // A ">" after "<" would form a real separator and shift the later fields, so
                // another character is drawn. A message may still end in "<": in "<<>" the
                // separator starts at the second character.
                if (c == '>' && !msg.empty() && msg.back() == '<') continue;
                msg.push_back(c);
            }
            // A name of 0 to 39 characters moves the start of the message, so its separators fall
            // at varying offsets within a block.
            const std::string name(rng() % 40, 'n');
            // Five separators put "X" in extra, so one cut in the wrong place spoils the fields
            // after it as well.
            ParseDatLine(name + "<>sage<>2005/01/01 12:34<>" + msg + "<>T<>X", 0, 5, "", f);
            ASSERT_EQ(f.message, msg);
            ASSERT_EQ(f.name, name);
            ASSERT_EQ(f.title, "T");
            ASSERT_EQ(f.extra, "X");
        }
    }
}

// Hostile lines: random bytes with separators, commas, date pieces and
// markup mixed in. Every layout must give outputs without failing.
TEST(DatLine, RandomLinesNeverFail) {
    // Among the pieces are a lone lead byte, an entity without its semicolon, and the four bytes
    // that the comma layout turns into a comma inside a field.
    const char* pieces[] = {"<>", ",", "ID:", " BE:", "HOST:", "-", "(", ")", "&amp", "&amp;", "<br>",
                            "2005/01/01", " 12:34:56", "\x82", "\x81\x97\x81\x4d", " ", "<", ">", "\t", ":"};
    std::mt19937 rng(7);
    DatFields f;
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        // 0 to 23 pieces; 0 gives an empty line.
        int n = rng() % 24;
        for (int k = 0; k < n; ++k) {
            // About one piece in three is a single byte of any value, zero and line breaks
            // included.
            if (rng() % 3 == 0)
                line.push_back(static_cast<char>(rng() % 256));
            else
                line += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
        }
        static const int seps[] = {0, 3, 4, 5, 7, 8, 10};
        for (int format : {0, 1}) {
            int s = seps[rng() % 7];
            // Odd rounds pass a date format and even ones none, so both ways of handling the date
            // are run. Only exceptions are looked for here, not field values.
            ASSERT_NO_THROW(ParseDatLine(line, format, s, (i & 1) ? "yyyy/mm/dd hh:nn" : "", f));
            ASSERT_NO_THROW(DatLineToText(i, line));
        }
    }
}

// ---- real logs ----------------------------------------------------------

std::vector<std::string_view> splitLines(std::string_view text) {
    // The views point into text's buffer, so the caller must keep it alive and unchanged while the
    // lines are in use.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t p = text.find('\n');
        std::string_view l = text.substr(0, p);
        // Logs may end their lines with CR LF; "a\r\nb\n" gives "a" and "b".
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.push_back(l);
        // A last line without a line break has been added by now. When text does end in a line
        // break, the loop condition stops instead, and no extra empty line is added.
        if (p == std::string_view::npos) break;
        text.remove_prefix(p + 1);
    }
    return lines;
}

// Matches do not overlap, so "<><>" counts 2. The separator must not be empty: the position would
// never move on and the loop would not end.
size_t countSep(std::string_view s, std::string_view sep) {
    size_t n = 0, p = 0;
    while ((p = s.find(sep, p)) != std::string_view::npos) {
        ++n;
        p += sep.size();
    }
    return n;
}

struct SampleCase {
    const char* file;
    bool eucJp;
    size_t minDated;  // lines whose date must read (the rest: deleted posts, notices)
};

// Holds no state; it only ties the test to its parameter type.
class DatSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(DatSamples, ParseWithoutFailure) {
    const SampleCase& c = GetParam();
    std::string text;
    // Missing samples skip the test, while a sample that is there but empty fails it.
    if (!modeltest::readSampleText(c.file, c.eucJp, text)) GTEST_SKIP() << "samples folder absent";
    ASSERT_FALSE(text.empty());

    const std::vector<std::string_view> lines = splitLines(text);
    ASSERT_FALSE(lines.empty());
    // The thread object's rule: "<>" on line 1 decides the format.
    const bool angle = lines[0].find("<>") != std::string_view::npos;
    const int format = angle ? 0 : 1;
    const int seps = static_cast<int>(countSep(lines[0], angle ? "<>" : ","));

    DatFields f;
    size_t dated = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i + 1);
        ParseDatLine(lines[i], format, seps, "", f);
        if (countSep(lines[i], "<>") >= 4) {
            EXPECT_NE(f.message, kBroken);
        }
        // Counted from the first pass, the one with an empty format, so minDated depends on the
        // layouts that set dateTime without one.
        if (f.dateTime != 0) ++dated;
        ParseDatLine(lines[i], format, seps, "yyyy/mm/dd hh:nn:ss", f);
        // A date that did not read keeps its own text, of any length. One that did is rewritten as
        // "2005/01/01 12:34:56", which is 19 characters.
        if (f.dateTime != 0) {
            EXPECT_EQ(f.date.size(), 19u) << f.date;
        }
        EXPECT_FALSE(DatLineToText(static_cast<int>(i + 1), lines[i]).empty());
    }
    // A lower bound, so reading more dates than before passes and losing some fails.
    EXPECT_GE(dated, c.minDated) << dated << " of " << lines.size();
}

// The lambda names each test after its file. GoogleTest accepts only letters, digits and
// underscores there, so the dashes and dots of the file names cannot stay, and two samples must
// not end up with the same name.
INSTANTIATE_TEST_SUITE_P(
    RealLogs, DatSamples,
    ::testing::Values(SampleCase{"dat-2chapiproxy-aa-cp932.dat", false, 1000},
                      SampleCase{"dat-2chapiproxy-be-abone.dat", false, 997},
                      SampleCase{"dat-2chapiproxy-emoji-ncr.dat", false, 256},
                      SampleCase{"dat-2chapiproxy-news-1000over.dat", false, 1000},
                      SampleCase{"dat-2chapiproxy-noid-slip.dat", false, 1000},
                      SampleCase{"dat-genkai-deleted.dat", false, 11},
                      SampleCase{"dat-twob-be-2008.dat", false, 612},
                      SampleCase{"dat-twob-crlf-partial.dat", false, 20},
                      SampleCase{"dat-twob-jbbs-aa-badbytes.dat", true, 0},
                      SampleCase{"dat-twob-jbbs-eucjp.dat", true, 0},
                      SampleCase{"dat-twob-jbbs-gaps.dat", true, 0},
                      SampleCase{"dat-twob-kakolog.dat", false, 2},
                      SampleCase{"dat-twopy-mixeddate.dat", false, 10}),
    [](const ::testing::TestParamInfo<SampleCase>& info) { return modeltest::sampleTestName(info.param.file); });

}  // namespace
