/*
 * Checks how a line of a thread list is split into dat name, title and count, how a line is found
 * again by its dat name, and how a log's address is turned into that of its read page. The
 * functions are called directly on strings, with no server or model, and the tests share nothing
 * but constants. Tables of hand-made input fix the exact results, odd and broken forms included.
 * Random lines then check that nothing throws, and real lists that whole files can be read line by
 * line.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "SampleText.h"
#include "model/fetch/SubjectLine.h"
#include "support/TestSupport.h"

namespace {

// A count that no row expects from parsing, so a count left alone can be told from a parsed 0 or
// 1.
constexpr int kUnset = -99;
const std::string kKey = "1234567890.dat";

// A row with ok false can still expect a dat name and a title, because parsing fills those in
// before it fails on the count.
struct SubjectCase {
    const char* what;
    std::string line;
    bool ok;
    std::string dat, title;  // expected; "" also means "left as passed"
    int count;               // kUnset: left as passed
};

TEST(SubjectLine, BothLayouts) {
    // Layout A parts the dat name from the title with "<>", layout B with a comma. "1.dat<>" is
    // the shortest start taken as layout A; "1.da<>T (2)" falls to layout B and, having no comma,
    // gives an empty dat name and the title "1.da<>T". A count that is no number reads as 1 in
    // layout A but makes layout B fail. True does not promise a dat name: the empty line returns
    // true with nothing filled in.
    const SubjectCase cases[] = {
        {"layout A", kKey + "<>Some title (123)", true, kKey, "Some title", 123},
        {"blanks around the line", "  " + kKey + "<>Some title (123) \r\n", true, kKey, "Some title", 123},
        {"parentheses inside the title", kKey + "<>A (b) (3)", true, kKey, "A (b)", 3},
        {"count that is no number reads as 1", kKey + "<>Some title (x)", true, kKey, "Some title", 1},
        {"no count: the rest is the title, count 0", kKey + "<>Some title", true, kKey, "Some title", 0},
        {"layout B, no count", kKey + ",Some title", true, kKey, "Some title", 0},
        {"count in angle brackets", kKey + "<>Some title<5>", true, kKey, "Some title", 5},
        {"double blank before the count", "924090402.dat<>T-banana  (1)", true, "924090402.dat", "T-banana ", 1},
        {"shortest dat name", "1.dat<>T (2)", true, "1.dat", "T", 2},
        {"layout B", kKey + ",Some title(12)", true, kKey, "Some title", 12},
        {"layout B, full-width parentheses", kKey + ",Some title\x81\x69" "12\x81\x6a", true, kKey, "Some title", 12},
        {"layout B, count that is no number", kKey + ",Some title(x)", false, kKey, "Some title", kUnset},
        {"layout B, comma in the title", "1.cgi,a,b(4)", true, "1.cgi", "a,b", 4},
        {"far \"<>\" and no comma is layout B", "abcdefghijklmnopq<>Title (7)", true, "", "abcdefghijklmnopq<>Title", 7},
        {"far \"<>\" and far comma: nothing", "abcdefghijklmnopq<>Title, more (7)", true, "", "", kUnset},
        {"dat name too short for layout A", "1.da<>T (2)", true, "", "1.da<>T", 2},
        {"empty line", "", true, "", "", kUnset},
        {"TAB, CR and LF in a title become blanks", kKey + "<>a\tb\rc\nd\te (9)", true, kKey, "a b c d e", 9},
        {"TAB in a layout B title", "1.cgi,a\tb(4)", true, "1.cgi", "a b", 4},
        {"trail byte that looks like a letter", kKey + "<>\x83\x5c\x83\x74\x83\x67 (2)", true, kKey,
         "\x83\x5c\x83\x74\x83\x67", 2},
    };
    for (const SubjectCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dat, title;
        // Set afresh for each row, or a count from the row before could pass for one left alone.
        int count = kUnset;
        EXPECT_EQ(ParseSubjectLine(c.line, dat, title, count), c.ok);
        EXPECT_EQ(dat, c.dat);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(count, c.count);
    }
}

TEST(SubjectLine, OutputsNotFoundKeepWhatWasPassed) {
    std::string dat = "keep.dat", title = "keep";
    int count = 5;
    // The outputs are not put back on failure: dat and title already hold the new values while
    // count is still the caller's 5. A caller must look at the result before using them together.
    EXPECT_FALSE(ParseSubjectLine(kKey + ",Some title(x)", dat, title, count));
    EXPECT_EQ(dat, kKey);
    EXPECT_EQ(title, "Some title");
    EXPECT_EQ(count, 5);
}

TEST(SubjectLine, LookupMatchesWholeDatNames) {
    const std::vector<std::string> lines = {
        "11.dat<>eleven (11)",
        "1.datx<>not it (1)",
        "  1.dat<>one (1)",
        "1.dat<>one again (1)",
        "2.cgi,two(2)",
    };
    // Index 2 and not 3: blanks before the name are skipped and the first of two equal names wins.
    // "1.datx" at index 1 does not match, although it begins with the name.
    EXPECT_EQ(IndexOfSubjectLine(lines, "1.dat"), 2);
    EXPECT_EQ(IndexOfSubjectLine(lines, "11.dat"), 0);
    EXPECT_EQ(IndexOfSubjectLine(lines, "2.cgi"), 4);
    EXPECT_EQ(IndexOfSubjectLine(lines, "1"), -1);
    EXPECT_EQ(IndexOfSubjectLine(lines, ".dat"), -1);
    // An empty name finds nothing, so a line whose own dat name comes out empty cannot be hit by
    // accident.
    EXPECT_EQ(IndexOfSubjectLine(lines, ""), -1);
    // The "<>" stands after 17 characters, too far along to end a dat name, so the name is empty
    // instead of a wrong one.
    EXPECT_EQ(SubjectLineDatName("abcdefghijklmnopq<>far, away (1)"), "");
}

// Folder names are matched in their exact case, so /DAT/ comes back unchanged, while the scheme is
// matched in either case and written in lower case. For kako logs the number folders are dropped.
// An address that fits no form is returned as it was, but "/dat/" fits with empty parts and gives
// "test/read.cgi///l50".
TEST(SubjectLine, ReadUrls) {
    struct Case {
        const char* datUrl;
        // In these rows 0 gives a read.cgi address and 1 a readres.cgi one, with board and key as
        // query values.
        int scriptType;
        const char* expected;
    } cases[] = {
        {"http://host.example/board/dat/1234567890.dat", 0, "http://host.example/test/read.cgi/board/1234567890/l50"},
        {"http://host.example/dir/board/dat/1234567890.dat", 0,
         "http://host.example/dir/test/read.cgi/board/1234567890/l50"},
        {"http://host.example/board/DAT/1234567890.DAT", 0, "http://host.example/board/DAT/1234567890.DAT"},
        {"http://host.example/board/kako/1234/12345/1234567890.dat", 0,
         "http://host.example/test/read.cgi/board/1234567890/l50"},
        {"http://host.example/dir/board/txt/board_1234567890b.txt", 1,
         "http://host.example/dir/readres.cgi?bo=board&vi=1234567890&rm=50"},
        {"http://host.example/board/1234567890.html", 0, "http://host.example/board/1234567890.html"},
        // An https log gives an https read page, in every form.
        {"https://host.example/board/dat/1234567890.dat", 0, "https://host.example/test/read.cgi/board/1234567890/l50"},
        {"https://host.example/board/kako/1234/12345/1234567890.dat", 0,
         "https://host.example/test/read.cgi/board/1234567890/l50"},
        {"HTTPS://host.example/board/kako/123/123456789.dat", 0,
         "https://host.example/test/read.cgi/board/123456789/l50"},
        {"https://host.example/dir/board/txt/board_1234567890b.txt", 1,
         "https://host.example/dir/readres.cgi?bo=board&vi=1234567890&rm=50"},
        {"", 0, ""},
        {"/dat/", 0, "test/read.cgi///l50"},
        {"", 1, "readres.cgi?bo=&vi=&rm=50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.datUrl);
        EXPECT_EQ(DatUrlToReadUrl(c.datUrl, c.scriptType), c.expected);
    }
}

TEST(SubjectLine, RandomLinesNeverFail) {
    // Separators, brackets, full-width parentheses and blanks, so random joins hit the places
    // where parsing decides. The last piece is a lone lead byte, which leaves half a character at
    // the end of a line or before a separator.
    const char* pieces[] = {"<>", ",", "(", ")", "<", ">", "\x81\x69", "\x81\x6a", "1234567890.dat", "12",
                            " ", "\t", "x", "\x82"};
    // A fixed seed gives the same 20000 lines on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        // From 0 to 11 pieces, so the empty line is tried too.
        int n = rng() % 12;
        for (int k = 0; k < n; ++k) line += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
        std::string dat, title;
        int count = 0;
        ASSERT_NO_THROW(ParseSubjectLine(line, dat, title, count));
        EXPECT_EQ(title.find_first_of("\t\r\n"), std::string::npos);
        // The same text serves as an address, with the two script types taking turns.
        ASSERT_NO_THROW(DatUrlToReadUrl(line, static_cast<int>(i % 2)));
    }
}

// ---- real thread lists --------------------------------------------------

struct SampleCase {
    // The name of a sample file; eucJp is handed to the reader along with it.
    const char* file;
    bool eucJp;
};

class SubjectSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SubjectSamples, EveryLineGivesAThread) {
    const SampleCase& c = GetParam();
    std::string text;
    // Samples that cannot be read skip the test instead of failing it, so the suite also runs
    // without the folder.
    if (!modeltest::readSampleText(c.file, c.eucJp, text)) GTEST_SKIP() << "samples folder absent";
    ASSERT_FALSE(text.empty());
    std::string_view rest = text;
    int lineNo = 0;
    while (!rest.empty()) {
        size_t p = rest.find('\n');
        std::string_view line = rest.substr(0, p);
        // A last line without a line feed has p at npos, where p + 1 would wrap to 0, remove
        // nothing and loop for ever; the whole rest is taken off instead.
        rest.remove_prefix(p == std::string_view::npos ? rest.size() : p + 1);
        ++lineNo;
        SCOPED_TRACE(lineNo);
        std::string dat, title;
        // Starts below the least count accepted, so a line that leaves it alone fails the check
        // for at least 1.
        int count = -1;
        EXPECT_TRUE(ParseSubjectLine(line, dat, title, count));
        // Thirteen characters are a key of nine digits and an extension such as ".dat".
        EXPECT_GE(dat.size(), 13u) << dat;
        // The lookup reads the dat name by its own function, which must agree with the full parse
        // or a listed thread could not be found again.
        EXPECT_EQ(SubjectLineDatName(line), dat);
        EXPECT_FALSE(title.empty());
        EXPECT_GE(count, 1);
    }
    // Guards against a file that was not split into lines, where the loop would pass after a round
    // or two.
    EXPECT_GT(lineNo, 100);
}

INSTANTIATE_TEST_SUITE_P(RealLists, SubjectSamples,
                         ::testing::Values(SampleCase{"subject-shiwano-2ch.txt", false},
                                           SampleCase{"subject-twob-2ch-tech.txt", false},
                                           SampleCase{"subject-twob-jbbs-duptail.txt", true},
                                           SampleCase{"subject-twob-jbbs-eucjp.txt", true}),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                             // Test names may hold just letters, digits and underscores, so a file
                             // name with dashes and a dot cannot be used as it stands.
                             return modeltest::sampleTestName(info.param.file);
                         });

}  // namespace
