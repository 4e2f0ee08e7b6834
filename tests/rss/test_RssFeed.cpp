/*
 * Sends whole feed texts through ParseRssBody and compares the records that come back, so tag
 * reading, charset choice and size limits are checked from the outside. The walk table compares
 * lists as text made by show, which relies on RssItemLine::ToLine, and ToLine has a small test of
 * its own. AnalyzeEncoding is tested alone first, then the charset table checks what its answer
 * and the feed's declaration give together. In the RSS feeds record 0 belongs to the channel and
 * the items start at index 1, so many tests look at items[1]. The last table reads sample feeds
 * from disk and is skipped when they are absent; the other tests build their input in memory.
 */
#include "rss/RssFeed.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// One two-kanji word in each charset.
const std::string kNihonSjis = "\x93\xFA\x96\x7B";
const std::string kNihonEuc = "\xC6\xFC\xCB\xDC";
const std::string kNihonUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC";

// Takes its arguments in the field order of RssItemLine. Anything left out stays empty, which is
// how an expected record says that a tag was absent or must not be read.
RssItemLine rec(std::string title, std::string link, std::string subject = "", std::string description = "",
                std::string date = "")
{
    return RssItemLine{std::move(title), std::move(link), std::move(subject), std::move(description),
                       std::move(date)};
}

// Puts each record on a bracketed line of its own, so a failed comparison prints both lists whole
// and a missing or extra record shows as well. Two records with only the titles a and b give
// "[a\t\t\t\t]\n[b\t\t\t\t]\n".
std::string show(const std::vector<RssItemLine>& items)
{
    std::string out;
    for (const RssItemLine& r : items)
        out += "[" + r.ToLine() + "]\n";
    return out;
}

// The expected list begins with the record that is open before the first item tag, even when the
// channel puts nothing in it; that is why several rows start with rec("", ""). Each item tag then
// opens the next record.
struct WalkCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::string feed;  // ASCII or Shift_JIS, read as it is
    std::vector<RssItemLine> expected;
};

class RssWalkTable : public ::testing::TestWithParam<WalkCase> {};

// The lists are compared as text and not as vectors, so a failure shows the records themselves.
TEST_P(RssWalkTable, GivesTheRecords)
{
    const WalkCase& c = GetParam();
    // The result has a record even for an empty body or for text that is no XML; the last two rows
    // hold the parser to that.
    const std::vector<RssItemLine> items = ParseRssBody(c.feed);
    EXPECT_EQ(show(items), show(c.expected));
}

// Inside one record a later tag replaces an earlier value, wherever it stands: in the RSS 1.0 row
// the image turns Chan into Logo, while the description CD stays because the image has none. Atom
// entries open no record, so F, E1 and E2 all land in the first one and E2 remains; its link is
// empty because the address is an attribute, not text. Only the date carries over from item to
// item: Z shows Y's date but not a link or subject. In "?a=1&b=2" the "&b" is taken as an unknown
// entity and dropped, which leaves "?a=1=2".
const WalkCase kWalkCases[] = {
    {"Rss091",
     "<?xml version=\"1.0\"?><rss version=\"0.91\"><channel><title>Site</title><link>http://s.example/</link>"
     "<description>About</description><language>ja</language>"
     "<item><title>One</title><link>http://s.example/1</link><description>D1</description></item>"
     "<item><title>Two</title><link>http://s.example/2</link></item></channel></rss>",
     {rec("Site", "http://s.example/", "", "About"), rec("One", "http://s.example/1", "", "D1"),
      rec("Two", "http://s.example/2")}},
    {"Rss10ImageAndTextinputOverwrite",
     "<?xml version=\"1.0\"?><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
     "xmlns=\"http://purl.org/rss/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
     "<channel rdf:about=\"http://s.example/\"><title>Chan</title><link>http://s.example/</link>"
     "<description>CD</description><dc:date>2024-01-01T00:00:00+09:00</dc:date>"
     "<items><rdf:Seq><rdf:li rdf:resource=\"http://s.example/1\"/></rdf:Seq></items></channel>"
     "<image><title>Logo</title><link>http://s.example/logo</link><url>http://s.example/l.png</url></image>"
     "<item rdf:about=\"http://s.example/1\"><title>A</title><link>http://s.example/1</link>"
     "<dc:subject>News</dc:subject><dc:date>2024-01-02T00:00:00+09:00</dc:date></item>"
     "<item rdf:about=\"http://s.example/2\"><title>B</title><link>http://s.example/2</link></item>"
     "<textinput><title>Search</title><description>Find</description><link>http://s.example/q</link>"
     "<name>q</name></textinput></rdf:RDF>",
     {rec("Logo", "http://s.example/logo", "", "CD", "2024-01-01T00:00:00+09:00"),
      rec("A", "http://s.example/1", "News", "", "2024-01-02T00:00:00+09:00"),
      // the second item has no date: it carries the first item's; the text input overwrites
      rec("Search", "http://s.example/q", "", "Find", "2024-01-02T00:00:00+09:00")}},
    {"Rss20WithCategoryAndPubDateInAnyCase",
     "<rss version=\"2.0\"><channel><title>C</title><link>http://c.example/</link>"
     "<lastBuildDate>ignored</lastBuildDate>"
     "<item><title>X</title><link>http://c.example/x</link><category>Cat</category>"
     "<PUBDATE>Mon, 01 Jan 2024 00:00:00 GMT</PUBDATE></item>"
     "<item><title>Y</title><pubdate>Tue, 02 Jan 2024 00:00:00 GMT</pubdate></item>"
     "<item><title>Z</title></item></channel></rss>",
     {rec("C", "http://c.example/"), rec("X", "http://c.example/x", "Cat", "", "Mon, 01 Jan 2024 00:00:00 GMT"),
      rec("Y", "", "", "", "Tue, 02 Jan 2024 00:00:00 GMT"), rec("Z", "", "", "", "Tue, 02 Jan 2024 00:00:00 GMT")}},
    {"AtomIsOneRecord",
     "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>F</title><link href=\"http://f.example/\"/>"
     "<entry><title>E1</title><link href=\"http://f.example/1\"/></entry>"
     "<entry><title>E2</title><link href=\"http://f.example/2\"/></entry></feed>",
     {rec("E2", "")}},
    {"OtherDublinCorePrefixIsNotRead",
     "<rss xmlns:d=\"http://purl.org/dc/elements/1.1/\"><channel><d:date>2024</d:date><d:subject>S</d:subject>"
     "</channel></rss>",
     {rec("", "")}},
    {"LinkCutAfterFirstStar",
     "<rss><channel><item><link>http://r.example/jump*http://t.example/a*b</link></item></channel></rss>",
     {rec("", ""), rec("", "http://t.example/a*b")}},
    {"ValuesCutAtTab",
     "<rss><channel><item><title>T1\tT2</title><link>http://l.example/\tx</link>"
     "<description>D1\tD2</description><category>C1\tC2</category><pubDate>P1\tP2</pubDate></item>"
     "</channel></rss>",
     {rec("", ""), rec("T1", "http://l.example/", "C1", "D1", "P1")}},
    {"LineBreaksNeverSplitTitleOrLink",
     "<rss><channel><item><title>\n  First\r\nSecond&#13;Third\n</title><link>\n\t\thttp://l.example/a\n\t</link>"
     "<description>Line1\nLine2</description></item></channel></rss>",
     {rec("", ""), rec("First Second Third", "http://l.example/a", "", "Line1\nLine2")}},
    {"TitleEntitiesDecodedOthersKept",
     "<rss><channel><item><title>a &amp;lt;b&amp;gt; &amp;amp; c</title>"
     "<description>&amp;lt;p&amp;gt;</description></item></channel></rss>",
     {rec("", ""), rec("a <b> & c", "", "", "&lt;p&gt;")}},
    {"CdataDescription",
     "<rss><channel><item><description><![CDATA[<b>bold</b>]]></description></item></channel></rss>",
     {rec("", ""), rec("", "", "", "<b>bold</b>")}},
    {"BrokenXmlKeepsWhatWasRead",
     "<rss><channel><title>Ok</title><item><title>Half</title><link>http://h.example/</link></item><item><ti",
     {rec("Ok", ""), rec("Half", "http://h.example/"), rec("", "")}},
    {"UndefinedEntitiesAndBareAmpersandsDoNotStopTheReading",
     "<rss><channel><title>a&nbsp;b &copy;</title><item><title>x</title><link>http://h.example/?a=1&b=2</link>"
     "</item><item><title>y &amp; z</title><description>c&hellip;d</description></item></channel></rss>",
     {rec("ab", ""), rec("x", "http://h.example/?a=1=2"), rec("y  z", "", "", "cd")}},
    {"MismatchedTagsRecover",
     "<rss><channel><title>T</title><item><title>one</b></title><link>http://h.example/1</link></item>"
     "<item><title>two</title><link>http://h.example/2</link></channel></rss>",
     {rec("T", ""), rec("one", "http://h.example/1"), rec("two", "http://h.example/2")}},
    {"EmptyBodyIsOneEmptyRecord", "", {rec("", "")}},
    {"NotXmlIsOneEmptyRecord", "hello, world", {rec("", "")}},
};

// The generator returns the row's name, so a failing feed is reported by what it covers and not by
// its index.
INSTANTIATE_TEST_SUITE_P(Feeds, RssWalkTable, ::testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The line is title, link, subject, description and date with a tab between each. It has five
// columns only if no value holds a tab, which is why the walk table expects "T1\tT2" to be cut to
// T1.
TEST(RssItemLineTest, LineHoldsFourTabs)
{
    EXPECT_EQ(rec("t", "l", "s", "d", "x").ToLine(), "t\tl\ts\td\tx");
    // Empty values keep their separators, so the columns never move.
    EXPECT_EQ(rec("", "").ToLine(), "\t\t\t\t");
}

// --- Charset -------------------------------------------------------------

TEST(RssCharsetTest, AnalyzeEncodingCodes)
{
    // Local to this test: it needs a code to compare with, where the later tables need a title and
    // a record count.
    struct Case {
        const char* name;
        // A std::string and not a plain pointer, because the UTF-16 and UTF-32 rows contain NUL
        // bytes. Those rows also pass their length of 4; without it "\0\0\xFE\xFF" would be an
        // empty text.
        std::string text;
        int code;
    };
    // The UTF-32LE mark begins with the two bytes of the UTF-16LE mark, so the longer one has to
    // win. In the cut row, 10 of the 12 UTF-8 bytes fit into the probe: three whole characters and
    // the first byte of the fourth. The last row puts its high bytes just behind the probe, so
    // they must not change the answer from ASCII.
    const Case cases[] = {
        {"empty", "", RSS_ENC_NONE},
        {"ascii", "<rss/>", RSS_ENC_ASCII},
        {"jis", "a\x1B$B" "F|K\\" "\x1B(Bb", RSS_ENC_JIS},
        {"sjis", "<t>" + kNihonSjis + "</t>", RSS_ENC_SJIS},
        {"euc", "<t>" + kNihonEuc + kNihonEuc + "</t>", RSS_ENC_EUC},
        {"utf8", "<t>" + kNihonUtf8 + "</t>", RSS_ENC_UTF8},
        {"utf16le", std::string("\xFF\xFE<\0", 4), RSS_ENC_UTF16LE},
        {"utf16be", std::string("\xFE\xFF\0<", 4), RSS_ENC_UTF16BE},
        {"utf32le", std::string("\xFF\xFE\0\0", 4), RSS_ENC_UTF32LE},
        {"utf32be", std::string("\0\0\xFE\xFF", 4), RSS_ENC_UTF32BE},
        // UTF-8 cut inside a character by the probe's end still counts as UTF-8
        {"utf8 cut by probe", std::string(kRssEncodingProbeBytes - 10, 'a') + kNihonUtf8 + kNihonUtf8, RSS_ENC_UTF8},
        // only the probe is looked at
        {"high byte past probe", std::string(kRssEncodingProbeBytes, 'a') + kNihonSjis, RSS_ENC_ASCII},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnalyzeEncoding(c.text), c.code) << c.name;
}

// One feed body in some charset and what must be readable from it. Titles come out as Shift_JIS
// whatever charset went in.
struct CharsetCase {
    const char* name;
    std::string body;
    // Compared only when records is above 1; the rows where nothing can be read leave it empty.
    std::string expectedTitle;  // of the one item
    // 2 means the channel and its item were read. 1 means the reading gave nothing, and the one
    // record must then be empty.
    size_t records;
};

class RssCharsetTable : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(RssCharsetTable, ReadsTheTitle)
{
    const CharsetCase& c = GetParam();
    const std::vector<RssItemLine> items = ParseRssBody(c.body);
    // Must be an ASSERT: items[1] and items[0] below would be out of range if the count were
    // wrong.
    ASSERT_EQ(items.size(), c.records) << show(items);
    // With a single record there is no item title to look at, so the whole record is checked for
    // being empty instead.
    if (c.records > 1)
        EXPECT_EQ(items[1].title, c.expectedTitle);
    else
        EXPECT_EQ(items[0], rec("", ""));
}

// The channel gets no title of its own, so the title under test is found in record 1 and nowhere
// else. The bytes go in unchanged, and an empty decl gives a feed that declares no charset.
std::string feedWith(const std::string& decl, const std::string& title)
{
    return decl + "<rss><channel><item><title>" + title + "</title></item></channel></rss>";
}

// The outcome depends on both the bytes and the declaration. The same Shift_JIS title is read when
// the feed declares it and gives nothing when it doesn't, or when blanks around the "=" hide the
// declaration. The search for "encoding=" is not limited to the XML declaration: a description
// that contains it counts too. The UTF-16 row passes 12 as its length, two bytes of mark and five
// characters of two bytes. In the last row the text ends at the NUL, so the item tag behind it
// adds no third record.
const CharsetCase kCharsetCases[] = {
    {"Utf8", feedWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", kNihonUtf8), kNihonSjis, 2},
    {"Utf8WithBom", "\xEF\xBB\xBF" + feedWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", kNihonUtf8),
     kNihonSjis, 2},
    {"Utf8Undeclared", feedWith("", kNihonUtf8), kNihonSjis, 2},
    {"EucJp", feedWith("<?xml version=\"1.0\" encoding=\"EUC-JP\"?>", kNihonEuc + kNihonEuc),
     kNihonSjis + kNihonSjis, 2},
    {"SjisDeclared", feedWith("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", kNihonSjis), kNihonSjis, 2},
    // Bytes that read as either (EUC-JP of one kanji, twice) are taken as Shift_JIS,
    // then converted from EUC-JP because the feed says so.
    {"UndecidedDeclaredEuc", feedWith("<?xml version=\"1.0\" encoding=\"EUC-JP\"?>", "\xB0\xA1\xB0\xA1"),
     "\x88\x9F\x88\x9F", 2},
    {"SjisUndeclaredReadsNothing", feedWith("<?xml version=\"1.0\"?>", kNihonSjis), "", 1},
    {"DeclarationWithBlanksIsNotFound", feedWith("<?xml version=\"1.0\" encoding = \"Shift_JIS\"?>", kNihonSjis),
     "", 1},
    {"FirstEncodingAnywhereCounts",
     "<rss><channel><description>encoding=Shift_JIS</description><item><title>" + kNihonSjis +
         "</title></item></channel></rss>",
     kNihonSjis, 2},
    {"AsciiUnchanged", feedWith("", "plain"), "plain", 2},
    {"AsciiDeclaredShiftJisUnchanged", feedWith("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", "plain"),
     "plain", 2},
    // Nothing but ASCII in the first 8 KB: the declared charset still holds
    // for what comes after.
    {"Utf8AfterLongAsciiStart",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><description>" +
         std::string(kRssEncodingProbeBytes, 'a') + "</description><item><title>" + kNihonUtf8 +
         "</title></item></channel></rss>",
     kNihonSjis, 2},
    {"EucAfterLongAsciiStart",
     "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><rss><channel><description>" +
         std::string(kRssEncodingProbeBytes, 'a') + "</description><item><title>" + kNihonEuc +
         "</title></item></channel></rss>",
     kNihonSjis, 2},
    {"Utf16IsEmpty", std::string("\xFF\xFE<\0r\0s\0s\0>\0", 12), "", 1},
    {"TextAfterNulIsDropped",
     std::string("<rss><channel><item><title>a</title></item></channel></rss>") + std::string(1, '\0') +
         "<item/>",
     "a", 2},
};

// As with the walk table, the row's name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Charsets, RssCharsetTable, ::testing::ValuesIn(kCharsetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Hostile feeds --------------------------------------------------------

TEST(RssHostileTest, ExternalEntityStaysInert)
{
    // The document type declares x as an entity whose text is a local file. The reference has to
    // vanish while the text around it stays, so "a&x;b" must give "ab" and a description made of
    // nothing but the reference must be empty.
    const std::string feed =
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<rss><channel><item><title>a&x;b</title><description>&x;</description></item></channel></rss>";
    const std::vector<RssItemLine> items = ParseRssBody(feed);
    // Stops here on a wrong count, since items[1] is read next.
    ASSERT_EQ(items.size(), 2u) << show(items);
    EXPECT_EQ(items[1].title, "ab");
    EXPECT_EQ(items[1].description, "");
    // Searches all fields of all records for text typical of that file, in case it turned up
    // somewhere other than the two values checked above.
    EXPECT_EQ(show(items).find("root:"), std::string::npos);
}

// Each entity names the one before it ten times, so l1 stands for 10 copies of l0, l2 for 100 and
// l9 for a thousand million. The feed refers to l9 three times. The test holds the reader to
// dropping these references without ever building their text.
TEST(RssHostileTest, EntityExpansionStaysInert)
{
    std::string dtd = "<!DOCTYPE rss [<!ENTITY l0 \"lollollollollollollollollollol\">";
    // Level i refers only to level i - 1, and l0 is defined before the loop, so every name exists
    // by the time it is used.
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            dtd += "&l" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    dtd += "]>";
    const std::string feed = "<?xml version=\"1.0\"?>" + dtd +
                             "<rss><channel><item><title>t&l9;</title><description>&l9;&l9;</description>"
                             "</item></channel></rss>";
    // The steady clock cannot jump when the system time is set, so the measured span is real.
    const auto start = std::chrono::steady_clock::now();
    const std::vector<RssItemLine> items = ParseRssBody(feed);
    const auto took = std::chrono::steady_clock::now() - start;
    // An expansion could be thrown away later and leave no trace in the records, but it would
    // still cost time; so the time is checked along with the text.
    EXPECT_LT(took, std::chrono::milliseconds(testsupport::kLiveness));
    // No record count is required here, only that whatever comes back is short and holds no piece
    // of l0.
    for (const RssItemLine& r : items) {
        EXPECT_LT(r.ToLine().size(), 1000u);
        EXPECT_EQ(r.ToLine().find("lollol"), std::string::npos) << "an entity was expanded";
    }
}

// A value over the limit is cut, not refused, and the reading goes on behind it: the title that
// follows the long description must still arrive in the same record.
TEST(RssHostileTest, HugeValueIsCapped)
{
    const std::string feed = "<rss><channel><item><description>" + std::string(3 * kRssMaxValueBytes, 'x') +
                             "</description><title>after</title></item></channel></rss>";
    const std::vector<RssItemLine> items = ParseRssBody(feed);
    ASSERT_EQ(items.size(), 2u);
    // Exactly the cap and not merely less: the first kRssMaxValueBytes bytes are kept and the
    // other two thirds dropped.
    EXPECT_EQ(items[1].description.size(), kRssMaxValueBytes);
    EXPECT_EQ(items[1].title, "after");
}

// The channel's record counts towards the limit, so one item fewer than the limit fits.
TEST(RssHostileTest, RecordsStopAtTheirCap)
{
    std::string feed = "<rss><channel><title>c</title>";
    // Each title is the item's own number, which lets the last check tell where the reading
    // stopped. Five items more than the cap are enough to go past it.
    for (size_t i = 1; i <= kRssMaxRecords + 5; ++i)
        feed += "<item><title>" + std::to_string(i) + "</title></item>";
    feed += "</channel></rss>";
    const std::vector<RssItemLine> items = ParseRssBody(feed);
    ASSERT_EQ(items.size(), kRssMaxRecords);
    EXPECT_EQ(items[0].title, "c");
    // Record 0 is the channel, so the record at index n holds item n. With a cap of 3 the list
    // would be c, 1, 2 and the last title 2, one less than the cap.
    EXPECT_EQ(items.back().title, std::to_string(kRssMaxRecords - 1));
}

// --- Real feeds -----------------------------------------------------------

size_t countOf(const std::string& text, const std::string& word)
{
    size_t n = 0;
    // The search goes on one character after each hit. The words counted here cannot overlap
    // themselves, so every tag counts once.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// The parameter is the file name of a sample, resolved through testsupport::samplePath.
class RssSampleTable : public ::testing::TestWithParam<const char*> {};

// These feeds have no expected list to compare with, so the records are checked against counts and
// simple rules taken from the file itself.
TEST_P(RssSampleTable, ParsesIntoSensibleRecords)
{
    const std::string path = testsupport::samplePath(GetParam());
    // A checkout without the samples reports these tests as skipped instead of failed.
    if (path.empty() || !testsupport::fileExists(path))
        GTEST_SKIP() << "samples absent";
    const std::string body = testsupport::readFile(path);
    const std::vector<RssItemLine> items = ParseRssBody(body);
    // Counts the tag both without and with attributes, as RSS 1.0 items carry rdf:about. The list
    // element "<items>" matches neither word.
    const size_t itemCount = countOf(body, "<item>") + countOf(body, "<item ");
    // Without an item the loop below would have nothing to check and the test would prove nothing.
    ASSERT_GT(itemCount, 0u);
    // One more than the items, for the channel's own record.
    ASSERT_EQ(items.size(), itemCount + 1) << GetParam();
    EXPECT_FALSE(items[0].title.empty());
    // Searching backwards from position 0 can match only at the very start, so 0 means the link
    // begins with "http".
    EXPECT_EQ(items[0].link.rfind("http", 0), 0u) << items[0].link;
    // Starts at 1 because record 0 was checked above.
    for (size_t i = 1; i < items.size(); ++i) {
        EXPECT_FALSE(items[i].title.empty()) << i;
        EXPECT_EQ(items[i].link.rfind("http", 0), 0u) << i << ": " << items[i].link;
        // Line breaks and indentation around a link in the file must be gone by now.
        EXPECT_EQ(items[i].link.find_first_of("\r\n\t "), std::string::npos) << items[i].link;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, RssSampleTable,
                         ::testing::Values("rss091-twob-jbbs.xml", "rss10-tvinfobot-tvkingdom.rdf",
                                           "rss20-articleshs-blog.xml"),
                         [](const auto& info) {
                             std::string n = info.param;
                             // Takes the part before the first "-", as test names allow neither
                             // "-" nor ".": "rss091-twob-jbbs.xml" becomes rss091. A new sample
                             // therefore needs a first part that no other sample has.
                             return n.substr(0, n.find('-'));
                         });

}  // namespace
