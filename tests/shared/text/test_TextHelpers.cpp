#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "platform/text/DateTime.h"
#include "platform/files/StringList.h"
#include "shared/text/TextHelpers.h"
#include "support/TestSupport.h"

namespace {

struct FieldCase {
    const char* line;
    const char* sep;
    int n;
    const char* expected;
};

TEST(TextHelpers, TrimBlanksAndControlBytes)
{
    using namespace std::string_literals;
    const struct {
        std::string in, both, left;
    } cases[] = {
        {" \t a b \r\n", "a b", "a b \r\n"},
        {"\0\x1F x\0"s, "x", "x\0"s},
        {"   ", "", ""},
        {"", "", ""},
        {" \x82\xa0 ", "\x82\xa0", "\x82\xa0 "},
        {"\x81\x40", "\x81\x40", "\x81\x40"},  // a wide blank is a character, not a blank byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimView(c.in), c.both) << c.in;
        EXPECT_EQ(trimLeftView(c.in), c.left) << c.in;
    }
}

TEST(TextHelpers, ExtractField)
{
    const FieldCase cases[] = {
        {"a\tb", "\t", 1, "b"},
        {"a\tb", "\t", 2, ""},
        {"whole", "\t", 0, "whole"},
        {"a\tb\tc", "\t", 0, "a"},
        {"a\tb\tc", "\t", 2, "c"},           // last field runs to the end
        {"a\tb", "\t", -3, "a"},             // negative counts as 0
        {"name<>mail<>date<>body<>title", "<>", 3, "body"},
        {"x<y>z<>w", "<>", 1, "w"},          // multi-byte separators match whole
        {"a\t\tc", "\t", 1, ""},             // empty field in the middle
        {"line", "", 0, "line"},
        {"line", "", 1, ""},
        {"", "\t", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractField(c.line, c.sep, c.n), c.expected)
            << c.line << " sep=" << c.sep << " n=" << c.n;
}

TEST(TextHelpers, IntRepeatAndCount)
{
    EXPECT_EQ(IntToText(0), "0");
    EXPECT_EQ(IntToText(-42), "-42");
    EXPECT_EQ(IntToText(2147483647), "2147483647");

    EXPECT_EQ(RepeatText(3, "\t"), "\t\t\t");
    EXPECT_EQ(RepeatText(2, "ab"), "abab");
    EXPECT_EQ(RepeatText(0, "ab"), "");
    EXPECT_EQ(RepeatText(-1, "ab"), "");

    struct {
        const char* pattern;
        const char* text;
        int expected;
    } counts[] = {
        {"aa", "aaa", 1},
        {"aa", "aaaa", 2},
        {"", "aaaa", 0},
        {"<>", "a<>b<>c", 2},
        {"x", "", 0},
    };
    for (const auto& c : counts)
        EXPECT_EQ(CountOccurrences(c.pattern, c.text), c.expected) << c.pattern << " in " << c.text;
}

TEST(TextHelpers, IndexOfKeyLine)
{
    StringList lines;
    lines.setText("abc\tfirst\nab\tsecond\nab\tthird\nab\n");
    EXPECT_EQ(IndexOfKeyLine(lines, "ab"), 1);   // "abc" only begins with the key
    EXPECT_EQ(IndexOfKeyLine(lines, "abc"), 0);
    EXPECT_EQ(IndexOfKeyLine(lines, "zz"), -1);
    EXPECT_EQ(IndexOfKeyLine(StringList(), "ab"), -1);
}

TEST(TextHelpers, StripAnchorTags)
{
    struct {
        const char* html;
        const char* expected;
    } cases[] = {
        {"<a href=\"../test/read.cgi/x/1/5\" target=\"_blank\">&gt;&gt;5</a> text", "&gt;&gt;5 text"},
        {"<A HREF=\"x\">link</A>", "link"},
        {"<a\nhref=\"x\">link</a>", "<a\nhref=\"x\">link"},  // a line break after the name is no tag
        {"before <a href=x", "before <a href=x"},          // unterminated tag stays
        {"<b>bold</b>", "<b>bold</b>"},                    // other tags stay
        {"", ""},
        {"<a href=1>x</a><A HREF=2>y</a>z<a href=3>", "xyz"},
        // "\x83\x41" is one character whose second byte reads as "A".
        {"\x83\x41<A href=x>\x83\x41</A>\x83\x41", "\x83\x41\x83\x41\x83\x41"},
        {"<a href=x>a</a> <a href=y", "a <a href=y"},      // the last tag is unterminated
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripAnchorTags(c.html), c.expected) << c.html;
}

TEST(TextHelpers, StripHtmlTags)
{
    struct {
        const char* html;
        const char* expected;
    } cases[] = {
        {"<b>bold</b> and <I>it</I>", "bold and it"},
        {"a <br> b <", "a  b <"},
        {"x < y and more", "x < y and more"},
        {"<p>x<unclosed and rest", "x<unclosed and rest"},
        {"no tags", "no tags"},
        {"<a><b><c>", ""},
        {">x<y>z>", ">xz>"},
        {"\x81<b>\x82\x9f</b>", "\x81\x82\x9f"},  // a broken first byte before a tag
        {"\x83\x41<x>\x83\x41", "\x83\x41\x83\x41"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripHtmlTags(c.html), c.expected) << c.html;
}

TEST(TextHelpers, StrippingALongPostEnds)
{
    // A 2 MB post of short lines, each with a link and line breaks: work that
    // grows with the square of the length would not end within the liveness
    // bound (its speed is measured in bench/, not here).
    const std::string line = "<a href=\"../test/read.cgi/x/1/5\" target=\"_blank\">&gt;&gt;5</a> \x82\xa0text<br>";
    const std::string anchorsGone = "&gt;&gt;5 \x82\xa0text<br>";
    const std::string tagsGone = "&gt;&gt;5 \x82\xa0text";
    std::string post, withoutAnchors, withoutTags;
    while (post.size() < 2 * 1024 * 1024) {
        post += line;
        withoutAnchors += anchorsGone;
        withoutTags += tagsGone;
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(StripAnchorTags(post), withoutAnchors);
    EXPECT_EQ(StripHtmlTags(post), withoutTags);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::milliseconds(testsupport::kLiveness));
}

TEST(TextHelpers, GetHrefUrl)
{
    struct {
        const char* html;
        const char* expected;
    } cases[] = {
        {"<a href=\"http://h/b/\" target=x>t</a>", "http://h/b/"},
        {"<A HREF=http://h/b/>t</A>", "http://h/b/"},
        {"<a href='http://h/'>t</a>", "'http://h/'"},       // single quotes are kept
        {"<a href=http://h/b/ x>", "http://h/b/"},
        {"<a target=x href=\"http://h/\">", ""},             // href not first
        {"<a  href=\"http://h/\">", ""},                     // two blanks
        {"no link", ""},
        // A target that runs to the end of the text gives no link.
        {"<a href=", ""},
        {"<a href=\"", ""},
        {"<a href=\"http://h/unclosed", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetHrefUrl(c.html), c.expected) << c.html;
}

TEST(TextHelpers, DecodeHtmlEntities)
{
    struct {
        const char* in;
        const char* expected;
    } cases[] = {
        {"&gt;&GT;&lt;&quot;&nbsp;&amp;", ">><\" &"},
        {"&yen;&brvbar;", "\\|"},
        {"&laquo;x&RAQUO;", "\x81\xE1x\x81\xE2"},
        {"&amp;lt;", "&lt;"},          // decoded once: &lt; comes before &amp;
        {"&amp;yen;", "\\"},           // decoded twice: &yen; comes after &amp;
        {"&#65;&copy;", "&#65;&copy;"}, // nothing else is decoded
        {"&gt", "&gt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHtmlEntities(c.in), c.expected) << c.in;
}

TEST(TextHelpers, DateTimeToUnixText)
{
    const TDateTime d = encodeDateTime(2004, 5, 6, 7, 8, 9, 600);
    std::tm tm{};
    tm.tm_year = 104;
    tm.tm_mon = 4;
    tm.tm_mday = 6;
    tm.tm_hour = 7;
    tm.tm_min = 8;
    tm.tm_sec = 9;
    tm.tm_isdst = 0;
    // Fractions of a second are dropped, not rounded.
    EXPECT_EQ(DateTimeToUnixText(d), std::to_string(static_cast<long long>(std::mktime(&tm))));
}

TEST(TextHelpers, DateTimeToUnixTextUnderUtc)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(DateTimeToUnixText(encodeDateTime(1970, 1, 2)), "86400");
    EXPECT_EQ(DateTimeToUnixText(encodeDateTime(2001, 9, 9, 1, 46, 40)), "1000000000");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
