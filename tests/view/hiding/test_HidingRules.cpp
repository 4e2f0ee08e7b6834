// Hiding records: kinds and tokens, rule lines, and the hide lines of .idx
// and Board.ini files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "support/TestSupport.h"
#include "view/hiding/HidingRules.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Pins down the text forms of hiding: the token of each kind, the tab-separated post and title
// rules, and the key=token lines of index and board files. Parsing is checked with tables of
// lines, good and bad. The file tests write into a temporary folder and compare the whole content
// byte for byte; their steps build on each other, since later calls work on what earlier ones
// wrote. Refused input has to leave the rule list and the file as they were.
TEST(HidingKinds, TokensAndCaptions)
{
    EXPECT_EQ(ZavelToken(0), "zavel");
    EXPECT_EQ(ZavelToken(1), "zavelSE");
    EXPECT_EQ(ZavelToken(2), "zavelEX");
    EXPECT_EQ(ZavelToken(3), "");
    // The captions are held as Shift_JIS bytes while the literals here are UTF-8, so the expected
    // text is converted first.
    EXPECT_EQ(std::string(ZavelCaption(1)), utf8ToSjis("弱あぼ～ん"));
    EXPECT_EQ(std::string(ZavelCaption(2)), utf8ToSjis("透明あぼ～ん"));
    EXPECT_EQ(std::string(kAboneText), utf8ToSjis("あぼ～ん"));
}

TEST(HidingKinds, HideLines)
{
    // Kind -1 means the line hides nothing, but its key is still returned. The whole token
    // decides: "zavelSE" begins with "zavel" and is kind 1 all the same.
    struct Case {
        const char* line;
        int kind;
        const char* key;
    } cases[] = {
        {"12=zavelSE", 1, "12"}, {"3=zavelEX", 2, "3"}, {"123.dat=zavel", 0, "123.dat"},
        {"Mark=0", -1, "Mark"},  {"Thumbnail=1", -1, "Thumbnail"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HideLineKind(c.line), c.kind) << c.line;
        EXPECT_EQ(HideLineKey(c.line), c.key) << c.line;
    }
}

TEST(HidingRuleLines, PostRules)
{
    // Spaces belong to the word and are kept, while spaces around the kind are dropped. The last
    // three columns count only for lines that parse.
    struct Case {
        std::string line;
        bool ok;
        std::string word;
        int field, kind;
    } cases[] = {
        {"abc123\t2\t2", true, "abc123", 2, 2},
        {" spaced \t3\t0", true, " spaced ", 3, 0},
        {"w\t0\t 1 ", true, "w", 0, 1},
        {"w\t4\t0", false, "", 0, 0},
        {"w\t0\tx", false, "", 0, 0},
        {"w\t0\t3", false, "", 0, 0},
        {"w\t0", false, "", 0, 0},
        {"\t0\t0", false, "", 0, 0},
        {"w", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        PostRule r;
        EXPECT_EQ(ParsePostRule(c.line, r), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(r.word, c.word);
        EXPECT_EQ(r.field, c.field);
        EXPECT_EQ(r.kind, c.kind);
        // Formatting gives the plain form, not the line as read: "w\t0\t 1 " comes back as
        // "w\t0\t1".
        EXPECT_EQ(FormatPostRule(r.word, r.field, r.kind), c.word + "\t" + std::to_string(c.field) + "\t" +
                                                                std::to_string(c.kind));
    }
}

TEST(HidingRuleLines, TitleRulesDecideOnlyWithKindZeroOrTwo)
{
    TitleRule r;
    EXPECT_TRUE(ParseTitleRule("x\t2", r));
    EXPECT_EQ(r.word, "x");
    EXPECT_EQ(r.kind, 2);
    EXPECT_TRUE(ParseTitleRule("y\t0", r));
    EXPECT_FALSE(ParseTitleRule("x\t1", r));
    // A space before the kind spoils a title rule, whereas a post rule accepts it.
    EXPECT_FALSE(ParseTitleRule("x\t 2", r));
    EXPECT_FALSE(ParseTitleRule("x", r));
}

TEST(HidingRuleFiles, AppendPostRuleSavesAndRefusesLineBreaks)
{
    TempDir dir;
    const std::string path = dir.file("zavel.lst");
    StringList rules;
    ASSERT_TRUE(AppendPostRule(rules, path, "AbCd1234", 2, 2));
    ASSERT_TRUE(AppendPostRule(rules, path, "AbCd1234", 2, 2));  // duplicates are kept
    EXPECT_EQ(readFile(path), "AbCd1234\t2\t2\r\nAbCd1234\t2\t2\r\n");
    // Written out, this word would end its line and leave "b\t0\t0" at the start of the next,
    // where it would read as a rule of its own.
    EXPECT_FALSE(AppendPostRule(rules, path, "a\r\nb\t0\t0", 2, 2));
    EXPECT_FALSE(AppendPostRule(rules, path, "", 2, 2));
    EXPECT_FALSE(AppendPostRule(rules, path, "w", 2, 5));
    EXPECT_EQ(rules.count(), 2);
}

TEST(HidingRuleFiles, SetHideLine)
{
    TempDir dir;
    const std::string idx = dir.file("1.idx");
    ASSERT_TRUE(SetHideLine(idx, "12", 1, true));  // a new .idx starts with the mark line
    EXPECT_EQ(readFile(idx), "Mark=0\r\n12=zavelSE\r\n");
    // Key "1" must not be taken for the start of "12", so it gets a new line at the end.
    ASSERT_TRUE(SetHideLine(idx, "1", 0, true));
    ASSERT_TRUE(SetHideLine(idx, "12", 2, true));  // replaced in place
    EXPECT_EQ(readFile(idx), "Mark=0\r\n12=zavelEX\r\n1=zavel\r\n");

    const std::string boardIni = dir.file("Board.ini");
    // With false as the last argument a new file gets no mark line.
    ASSERT_TRUE(SetHideLine(boardIni, "123.dat", 0, false));
    EXPECT_EQ(readFile(boardIni), "123.dat=zavel\r\n");

    // A line break or an equals sign in the key would change how the line reads back, so such keys
    // are refused, as are an empty key and kind 7.
    EXPECT_FALSE(SetHideLine(idx, "1\r\n2", 0, true));
    EXPECT_FALSE(SetHideLine(idx, "a=b", 0, true));
    EXPECT_FALSE(SetHideLine(idx, "", 0, true));
    EXPECT_FALSE(SetHideLine(idx, "3", 7, true));
    EXPECT_EQ(readFile(idx), "Mark=0\r\n12=zavelEX\r\n1=zavel\r\n");
}

TEST(HidingRuleFiles, UnreadableFileIsNeverReplaced)
{
    TempDir dir;
    const std::string idx = dir.file("1.idx");
    writeFile(idx, "Mark=5\r\n");
    chmod(idx.c_str(), 0);
    {
        // Mode 0 alone does not stop root from reading, so the refusal proves something only while
        // this scope is active. Taking the unreadable file for an empty one would replace "Mark=5"
        // with a fresh mark line.
        testsupport::ScopedFilePermissions permissions;  // root too
        ASSERT_TRUE(permissions.active());
        EXPECT_FALSE(SetHideLine(idx, "2", 0, true));
    }
    // Access must be given back before the content can be compared.
    chmod(idx.c_str(), 0600);
    EXPECT_EQ(readFile(idx), "Mark=5\r\n");
}

TEST(HidingRuleFiles, RemoveHideLineTakesOnlyThatKey)
{
    TempDir dir;
    const std::string idx = dir.file("1.idx");
    writeFile(idx, "Mark=0\r\n10=zavel\r\n1=zavelSE\r\n1=zavel\r\n");
    // Only the first line with key "1" goes; the second one and the line of post 10 stay.
    ASSERT_TRUE(RemoveHideLine(idx, "1"));
    EXPECT_EQ(readFile(idx), "Mark=0\r\n10=zavel\r\n1=zavel\r\n");
    // The key exists, but its line is no hide line and is therefore not removed.
    EXPECT_FALSE(RemoveHideLine(idx, "Mark"));
    EXPECT_FALSE(RemoveHideLine(dir.file("missing.idx"), "1"));
}

}  // namespace
