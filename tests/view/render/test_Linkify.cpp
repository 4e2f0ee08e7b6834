// Links in post bodies: web addresses, thumbnails, crasher warnings,
// anchors and the numbers anchors name.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "view/render/Linkify.h"

namespace {


// Pins the exact HTML that the linkers write into post bodies, and what is read back from such
// links. The helpers link, thumb and anchor spell the expected markup, so a changed attribute in
// the linkers has to be followed there rather than in every row. Three parameterised tables drive
// LinkifyUrls, LinkifyAnchors and CollectAnchorNumbers, one input per test. The plain tests cover
// thumbnails, crasher warnings, escaping, link schemes and the half-width conversion. Japanese
// text comes through sj or as raw Shift_JIS bytes, because several rows depend on where a
// double-byte character begins.
std::string link(const std::string& href, const std::string& text)
{
    return "<a href=\"" + href + "\" target=\"_blank\">" + text + "</a>";
}
// The link target is the picture's address with a g in front, while the image source keeps the
// bare address. ThumbnailLinkTarget takes that g off again, so the two have to change together.
std::string thumb(const std::string& url)
{
    return "<a href=\"g" + url + "\" target=\"_blank\"><img src=\"" + url + "\" height=\"96\" border=\"0\"></a>";
}

// The name becomes part of the test's name, so it must be unique within the table and hold only
// letters, digits or underscores.
struct UrlCase {
    const char* name;
    std::string in;
    std::string out;
};

class LinkifyUrlsTable : public ::testing::TestWithParam<UrlCase> {};

// No crashers, no thumbnails and default options, so the output shows plain linking alone.
TEST_P(LinkifyUrlsTable, Links)
{
    const StringList none;
    EXPECT_EQ(LinkifyUrls(GetParam().in, false, none, LinkifyOptions{}), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkifyUrlsTable,
    ::testing::Values(
        UrlCase{"Http", "see http://a.jp/x.html ok", "see " + link("http://a.jp/x.html", "http://a.jp/x.html") + " ok"},
        UrlCase{"Https", "https://a.jp/", link("https://a.jp/", "https://a.jp/")},
        UrlCase{"WithoutH", "ttp://a.jp/", link("http://a.jp/", "ttp://a.jp/")},
        UrlCase{"WithoutHt", "tp://a.jp/", link("http://a.jp/", "tp://a.jp/")},
        UrlCase{"HttpsWithoutH", "ttps://a.jp/", link("https://a.jp/", "ttps://a.jp/")},
        UrlCase{"Ftp", "ftp://f.jp/a.zip", link("ftp://f.jp/a.zip", "ftp://f.jp/a.zip")},
        // "htp://" never becomes a link of its own scheme.
        UrlCase{"MisspeltScheme", "htp://a.jp/", "h" + link("http://a.jp/", "tp://a.jp/")},
        UrlCase{"FileRefused", "file:///etc/passwd", "file:///etc/passwd"},
        UrlCase{"JavascriptRefused", "javascript:alert(1)", "javascript:alert(1)"},
        UrlCase{"EndsAtDoubleByte", "http://a.jp/x" + sj("です"),
                link("http://a.jp/x", "http://a.jp/x") + sj("です")},
        UrlCase{"GtInsideAddress", "http://a.jp/?q=1&gt;2 x", link("http://a.jp/?q=1&gt;2", "http://a.jp/?q=1&gt;2") + " x"},
        UrlCase{"EndsAtBreak", "http://a.jp/<br>next", link("http://a.jp/", "http://a.jp/") + "<br>next"},
        UrlCase{"TwoAddresses", "tp://a.jp ttp://b.jp",
                link("http://a.jp", "tp://a.jp") + " " + link("http://b.jp", "ttp://b.jp")},
        // A link of the server's own is passed over; the address after it is linked.
        UrlCase{"AfterServerLink", "<a href=\"http://x.jp/\">x</a> and http://y.jp/",
                "<a href=\"http://x.jp/\">x</a> and " + link("http://y.jp/", "http://y.jp/")},
        UrlCase{"LinkFirstNoAddressAfter", "<a href=\"../5\">x</a> file://z", "<a href=\"../5\">x</a> file://z"},
        // A "t" that ends a double-byte character is no part of the scheme.
        UrlCase{"TrailByteT", "\x83\x74tp://a.jp/", "\x83\x74" + link("http://a.jp/", "tp://a.jp/")},
        UrlCase{"NoAddress", "plain &gt;&gt;1 text", "plain &gt;&gt;1 text"}),
    [](const auto& info) { return std::string(info.param.name); });

// The picture link follows the text link only when the caller's flag and the option are both on
// and the address ends in a picture extension. With a query after it, as in a.jpg?x=1, the address
// gets the text link alone. For a shortened scheme the picture link uses the completed address
// too.
TEST(LinkifyUrlsThumbnails, ImageAddressesGetAPictureLink)
{
    const StringList none;
    LinkifyOptions on;
    on.imageThumbnail = true;
    struct Case {
        const char* in;
        bool thumbnails;
        bool imageSetting;
        std::string out;
    } cases[] = {
        {"http://i.jp/a.jpg", true, true, link("http://i.jp/a.jpg", "http://i.jp/a.jpg") + thumb("http://i.jp/a.jpg")},
        {"https://i.jp/a.PNG", true, true, link("https://i.jp/a.PNG", "https://i.jp/a.PNG") + thumb("https://i.jp/a.PNG")},
        {"ttp://i.jp/a.gif", true, true, link("http://i.jp/a.gif", "ttp://i.jp/a.gif") + thumb("http://i.jp/a.gif")},
        {"http://i.jp/a.jpg?x=1", true, true, link("http://i.jp/a.jpg?x=1", "http://i.jp/a.jpg?x=1")},
        {"http://i.jp/a.txt", true, true, link("http://i.jp/a.txt", "http://i.jp/a.txt")},
        {"http://i.jp/a.jpg", false, true, link("http://i.jp/a.jpg", "http://i.jp/a.jpg")},
        {"http://i.jp/a.jpg", true, false, link("http://i.jp/a.jpg", "http://i.jp/a.jpg")},
    };
    for (const Case& c : cases) {
        LinkifyOptions o = on;
        o.imageThumbnail = c.imageSetting;
        EXPECT_EQ(LinkifyUrls(c.in, c.thumbnails, none, o), c.out) << c.in;
    }
}

TEST(LinkifyUrlsCrashers, WarningReplacesTheLink)
{
    StringList crashers;
    crashers.add("\tnever");                 // empty URL part: never matches
    // An entry is a part of an address, a TAB and the warning word. The first address below
    // contains both this part and the shorter bad.jp, and gets the word from this entry.
    crashers.add("bad.jp/x\t" + sj("グロ"));
    crashers.add("bad.jp");                  // no type: the default word
    LinkifyOptions o;
    o.imageThumbnail = true;
    // The address stays as typed, without the missing h, and gets neither a link nor a picture
    // although thumbnails are on.
    EXPECT_EQ(LinkifyUrls("ttp://bad.jp/x.jpg", true, crashers, o), "ttp://bad.jp/x.jpg [" + sj("グロ") + "]");
    EXPECT_EQ(LinkifyUrls("http://bad.jp/y", true, crashers, o), "http://bad.jp/y [" + sj("ブラクラ") + "]");
    EXPECT_EQ(LinkifyUrls("http://ok.jp/", true, crashers, o), link("http://ok.jp/", "http://ok.jp/"));
    crashers.clear();
    // The word is written into the page, so its angle brackets have to come out escaped or they
    // would act as markup there.
    crashers.add("evil.jp\t<b>x</b>");
    EXPECT_EQ(LinkifyUrls("http://evil.jp/", false, crashers, o), "http://evil.jp/ [&lt;b&gt;x&lt;/b&gt;]");
}

const std::string kBase = "http://h.jp/test/read.cgi/b/123/";
// The range goes into the address in half-width form, while the text is what the post shows. A
// full-width 12 therefore needs "12" as range and the original characters as text.
std::string anchor(const std::string& range, const std::string& text) { return link(kBase + range, text); }

struct AnchorCase {
    const char* name;
    std::string in;
    std::string out;
};

class LinkifyAnchorsTable : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(LinkifyAnchorsTable, Links)
{
    EXPECT_EQ(LinkifyAnchors(GetParam().in, "http://h.jp/", "b", "123"), GetParam().out);
}

// The link covers the marks and the number, and one mark is enough. Where the server has already
// linked an anchor, its opening tag is replaced but its closing tag stays, so that row expects two
// closing tags. An open range keeps its dash in the address, as in 5-.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkifyAnchorsTable,
    ::testing::Values(
        AnchorCase{"Plain", "&gt;&gt;5 yes", anchor("5", "&gt;&gt;5") + " yes"},
        AnchorCase{"ServerLink", "<a href=\"../test/read.cgi/b/123/5\" target=\"_blank\">&gt;&gt;5</a>",
                   anchor("5", "&gt;&gt;5") + "</a>"},
        AnchorCase{"FullWidthDigit", "&gt;&gt;" + sj("５"), anchor("5", "&gt;&gt;" + sj("５"))},
        AnchorCase{"FullWidthMarks", sj("＞＞１２"), anchor("12", sj("＞＞１２"))},
        AnchorCase{"Range", "&gt;&gt;3-5", anchor("3-5", "&gt;&gt;3-5")},
        AnchorCase{"FullWidthRange", "&gt;" + sj("３－５"), anchor("3-5", "&gt;" + sj("３－５"))},
        AnchorCase{"OpenRange", "&gt;&gt;5-", anchor("5-", "&gt;&gt;5-")},
        AnchorCase{"NoDigit", "&gt;&gt; hello", "&gt;&gt; hello"},
        AnchorCase{"TwoAnchors", "&gt;1 &gt;2", anchor("1", "&gt;1") + " " + anchor("2", "&gt;2")},
        AnchorCase{"OtherLinkPassed", "<a href=\"http://x\">x</a>&gt;&gt;2",
                   "<a href=\"http://x\">x</a>" + anchor("2", "&gt;&gt;2")},
        // 0x81 0x84 across a character edge is not "＞".
        AnchorCase{"NotAcrossCharacters", "\x82\x81\x84\x40" "5", "\x82\x81\x84\x40" "5"},
        AnchorCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// These parts end up inside a quoted attribute, where a bare quote would end the address early.
// The anchor text is already escaped in the post and must not be escaped a second time.
TEST(LinkifyAnchorsEscaping, ThreadPartsAreEscaped)
{
    EXPECT_EQ(LinkifyAnchors("&gt;1", "http://h.jp/\"x/", "b<", "1&2"),
              "<a href=\"http://h.jp/&quot;x/test/read.cgi/b&lt;/1&amp;2/1\" target=\"_blank\">&gt;1</a>");
}

// The count is the highest post number that may be listed, and ranges tells whether a range is
// expanded. In the result each number is followed by a semicolon, the last one too.
struct NumbersCase {
    const char* name;
    std::string text;
    int count;
    bool ranges;
    std::string out;
};

class CollectAnchorNumbersTable : public ::testing::TestWithParam<NumbersCase> {};

TEST_P(CollectAnchorNumbersTable, Numbers)
{
    const NumbersCase& c = GetParam();
    EXPECT_EQ(CollectAnchorNumbers(c.text, "99", c.count, c.ranges), c.out);
}

// With ranges off, a range gives nothing, not even its first number. With them on it is cut at the
// count: 3-5 with a count of 4 gives 3 and 4. The end of the huge range does not fit an int, yet
// with a count of 3 the list still stops at 3. An open range such as 5- gives its first number
// only.
INSTANTIATE_TEST_SUITE_P(
    Cases, CollectAnchorNumbersTable,
    ::testing::Values(
        NumbersCase{"Single", "&gt;&gt;3", 10, false, "3;"},
        NumbersCase{"RangeWithoutRanges", "&gt;&gt;3-5", 10, false, ""},
        NumbersCase{"RangeBoundedByCount", "&gt;&gt;3-5", 4, true, "3;4;"},
        NumbersCase{"AboveCount", "&gt;&gt;30", 10, true, ""},
        NumbersCase{"LoneDashIgnored", "&gt;&gt;2 and &gt;-", 10, true, "2;"},
        NumbersCase{"OpenRangeWithRanges", "&gt;&gt;5-", 10, true, "5;"},
        NumbersCase{"OpenRangeWithoutRanges", "&gt;&gt;5-", 10, false, ""},
        NumbersCase{"FullWidth", sj("＞＞１２"), 20, false, "12;"},
        NumbersCase{"ServerLink", "<a href=\"../x/7\">&gt;&gt;7</a>", 10, false, "7;"},
        NumbersCase{"HugeRangeStaysBounded", "&gt;1-99999999999999", 3, true, "1;2;3;"},
        NumbersCase{"Several", "&gt;1 &gt;&gt;4", 10, false, "1;4;"}),
    [](const auto& info) { return std::string(info.param.name); });

// The scheme has to stand at the very start, in either case. A thumbnail link with its leading g
// is therefore no web link, and only the target taken out of it passes.
TEST(LinkSchemes, OnlyWebSchemesLeaveTheView)
{
    struct Case {
        const char* url;
        bool web;
    } cases[] = {
        {"http://a.jp/", true},      {"HTTPS://a.jp/", true},        {"ftp://a.jp/", true},
        {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"mailto:a@b", false},
        {"about:blank#5", false},    {"ghttp://a.jp/x.jpg", false},  {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWebLink(c.url), c.web) << c.url;
}

// The target comes back in the case it was written in, though the scheme is matched without regard
// to case. An empty target means that the link is no thumbnail link, which includes a g before a
// scheme other than a web one.
TEST(LinkSchemes, ThumbnailLinksOfEveryWebScheme)
{
    struct Case {
        const char* href;
        const char* target;
    } cases[] = {
        {"ghttp://i.jp/a.jpg", "http://i.jp/a.jpg"},
        {"ghttps://i.jp/a.jpg", "https://i.jp/a.jpg"},
        {"GHTTPS://i.jp/a.jpg", "HTTPS://i.jp/a.jpg"},
        {"http://i.jp/a.jpg", ""},
        {"gfile:///a.jpg", ""},
        {"g", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThumbnailLinkTarget(c.href), c.target) << c.href;
        // Both functions must agree: the link counts as a thumbnail exactly when the expected
        // target is not empty.
        EXPECT_EQ(IsThumbnailLink(c.href), *c.target != 0) << c.href;
    }
    // What the linker writes is what the handlers recognise.
    LinkifyOptions o;
    o.imageThumbnail = true;
    const std::string html = LinkifyUrls("https://i.jp/a.jpg", true, StringList(), o);
    EXPECT_NE(html.find("href=\"ghttps://i.jp/a.jpg\""), std::string::npos);
    EXPECT_EQ(ThumbnailLinkTarget("ghttps://i.jp/a.jpg"), "https://i.jp/a.jpg");
}

// Full-width digits and dash shrink from two bytes to one, so offsets into the input do not hold
// for the result. Other double-byte characters pass through unchanged.
TEST(AnchorHalfWidth, DigitsAndDash)
{
    EXPECT_EQ(anchorToHalfWidth(sj("１２－３")), "12-3");
    EXPECT_EQ(anchorToHalfWidth(sj("あ１")), sj("あ") + "1");
}

}  // namespace
