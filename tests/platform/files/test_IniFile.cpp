/*
 * Checks how an INI file is read, edited in memory and saved. The fixture writes a deliberately
 * uneven sample into a temporary folder of its own, so tests cannot disturb each other. A test
 * opens an IniFile on that path, reads or edits through it, and where it saves, compares the bytes
 * on disk with an exact text. The plain tests build their own small files for length limits,
 * failed saves, repeated names and a very large number of sections.
 */
#include "platform/files/IniFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

// A settings file as a person might have edited it: comments, blank lines,
// odd spacing, keys of other versions, mixed line ends.
const char* const kSample =
    "; settings\r\n"
    "[Main]\r\n"
    "TimeOut = 30 \r\n"
    "Color=0x00FF8000\r\n"
    "Hex=0XfF\n"
    "Dollar=$10\r\n"
    "Bad=12abc\r\n"
    "Empty=\r\n"
    "Neg=-5\r\n"
    "Plus=+7\r\n"
    "Big=99999999999\r\n"
    "Float=1.5\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Unknown=kept\r\n"
    "\r\n"
    "[ Other ]\r\n"
    "# note\r\n"
    "name=\x95\x5C\x8E\xA6\r\n";

struct IniFixture : ::testing::Test {
    // dir must stay declared before path: members are initialised in this order, and path is built
    // from dir.
    TempDir dir;
    std::string path = dir.file("Config.ini");
    void SetUp() override { testsupport::writeFile(path, kSample); }
};

}  // namespace

TEST_F(IniFixture, ReadsWithDefaults) {
    IniFile ini(path);
    ASSERT_TRUE(ini.loaded());
    struct Case {
        const char* section;
        const char* key;
        int want;
    };
    // The default passed is -1, so a row wanting -1 means the value was missing or refused as an
    // integer. Both 0x and $ mark hex ($10 is 16), 12abc is refused whole, and 99999999999 does
    // not fit an int and is refused rather than cut. Section and key match in any case.
    const Case ints[] = {
        {"Main", "TimeOut", 30},   {"main", "TIMEOUT", 30},     {"Main", "Color", 0x00FF8000},
        {"Main", "Hex", 255},      {"Main", "Dollar", 16},      {"Main", "Bad", -1},
        {"Main", "Empty", -1},     {"Main", "Neg", -5},         {"Main", "Plus", 7},
        {"Main", "Big", -1},       {"Main", "Float", -1},       {"Main", "Missing", -1},
        {"Nowhere", "TimeOut", -1}, {"other", "NAME", -1},
    };
    for (const auto& c : ints) EXPECT_EQ(ini.readInteger(c.section, c.key, -1), c.want) << c.section << "." << c.key;

    EXPECT_EQ(ini.readString("Main", "TimeOut", "d"), "30");
    EXPECT_EQ(ini.readString("Main", "Empty", "d"), "");  // present but empty is not missing
    EXPECT_EQ(ini.readString("Main", "Missing", "d"), "d");
    EXPECT_EQ(ini.readString("Main", "Quoted", "d"), "  spaced  ");
    EXPECT_EQ(ini.readString("OTHER", "Name", "d"), "\x95\x5C\x8E\xA6");
    EXPECT_EQ(ini.readString("Other", "# note", "d"), "d");

    // Neg holds -5, so true is not limited to 1. Bad holds 12abc, which is refused as an integer
    // above, and true is the default passed for it.
    EXPECT_TRUE(ini.readBool("Main", "Neg", false));
    EXPECT_FALSE(ini.readBool("Main", "Empty", false));
    EXPECT_TRUE(ini.readBool("Main", "Bad", true));
    EXPECT_DOUBLE_EQ(ini.readFloat("Main", "Float", 0), 1.5);
    EXPECT_DOUBLE_EQ(ini.readFloat("Main", "TimeOut", 0), 30);
    EXPECT_DOUBLE_EQ(ini.readFloat("Main", "Bad", 2.5), 2.5);
}

TEST_F(IniFixture, ListsSectionsAndKeys) {
    IniFile ini(path);
    // The header is written [ Other ] in the file; the spaces inside the brackets are not part of
    // the name.
    EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"Main", "Other"}));
    EXPECT_EQ(ini.readSection("other"), std::vector<std::string>{"name"});
    EXPECT_EQ(ini.readSection("Main").size(), 12u);
    EXPECT_TRUE(ini.sectionExists("MAIN"));
    EXPECT_FALSE(ini.sectionExists("Proxy"));
    EXPECT_TRUE(ini.valueExists("main", "unknown"));
    EXPECT_FALSE(ini.valueExists("main", "nothing"));
}

TEST_F(IniFixture, SaveKeepsCommentsOrderAndUnknownKeys) {
    IniFile ini(path);
    ini.writeInteger("MAIN", "timeout", 60);  // existing key keeps its place and spelling
    ini.writeString("Main", "Added", "new");   // goes after the last key, before the blank line
    ini.writeBool("Proxy", "ProxyRead", true);  // new section at the end
    ini.deleteKey("Main", "Bad");
    ASSERT_TRUE(ini.updateFile());
    // A changed line is rebuilt: TimeOut loses the spaces round its equals sign, while the
    // untouched [ Other ] keeps its own. Line ends are made uniform, so Hex, which ended in a bare
    // LF, now ends in CR LF. No blank line is put before [Proxy].
    EXPECT_EQ(testsupport::readFile(path),
              "; settings\r\n"
              "[Main]\r\n"
              "TimeOut=60\r\n"
              "Color=0x00FF8000\r\n"
              "Hex=0XfF\r\n"
              "Dollar=$10\r\n"
              "Empty=\r\n"
              "Neg=-5\r\n"
              "Plus=+7\r\n"
              "Big=99999999999\r\n"
              "Float=1.5\r\n"
              "Quoted=\"  spaced  \"\r\n"
              "Unknown=kept\r\n"
              "Added=new\r\n"
              "\r\n"
              "[ Other ]\r\n"
              "# note\r\n"
              "name=\x95\x5C\x8E\xA6\r\n"
              "[Proxy]\r\n"
              "ProxyRead=1\r\n");
    IniFile again(path);
    EXPECT_EQ(again.readInteger("Main", "TimeOut", 0), 60);
    EXPECT_TRUE(again.readBool("proxy", "proxyread", false));
}

// The inner block destroys ini before the file is compared, so a destructor that saved by itself
// would fail here.
TEST_F(IniFixture, NothingIsWrittenWithoutUpdateFile) {
    {
        IniFile ini(path);
        ini.writeString("Main", "TimeOut", "1");
        ini.eraseSection("Other");
        EXPECT_FALSE(ini.sectionExists("Other"));
        EXPECT_EQ(ini.readString("Main", "TimeOut", ""), "1");  // visible in memory at once
    }
    EXPECT_EQ(testsupport::readFile(path), kSample);
}

TEST(IniFile, ValuesAreCutAt2047Bytes) {
    TempDir dir;
    const std::string path = dir.file("long.ini");
    // 2046 bytes then a two-byte character: cutting at 2047 would split it.
    testsupport::writeFile(path, "[S]\r\nascii=" + std::string(3000, 'a') + "\r\nkanji=" + std::string(2046, 'b') +
                                     "\x95\x5C" + "tail\r\n");
    // In kanji, 0x95 is byte 2047 of the value and 0x5C byte 2048. Keeping 2047 bytes would leave
    // half a character, so the cut moves back to 2046; plain ASCII uses the full 2047.
    IniFile ini(path);
    EXPECT_EQ(ini.readString("S", "ascii", ""), std::string(2047, 'a'));
    EXPECT_EQ(ini.readString("S", "kanji", ""), std::string(2046, 'b'));
}

TEST(IniFile, MissingFileReadsDefaultsAndCanBeCreated) {
    TempDir dir;
    const std::string path = dir.file("new.ini");
    IniFile ini(path);
    EXPECT_FALSE(ini.loaded());
    EXPECT_EQ(ini.readInteger("A", "b", 7), 7);
    EXPECT_TRUE(ini.readSections().empty());
    ini.writeFloat("A", "f", 0.1);
    ini.writeString("A", "s", "line1\r\nline2");  // a line break must not start a new line
    ASSERT_TRUE(ini.updateFile());
    // CR and LF each become one space, which is why two stand between line1 and line2.
    EXPECT_EQ(testsupport::readFile(path), "[A]\r\nf=0.1\r\ns=line1  line2\r\n");
}

TEST(IniFile, FailedSaveReportsAndKeepsOldFile) {
    TempDir dir;
    // The target path is a folder: the save must fail and leave it alone.
    testsupport::writeFile(dir.file("x.ini"), "[A]\r\nk=1\r\n");
    // path() ends in a separator; dropping it makes the target name the folder itself.
    IniFile folderIni(dir.path().substr(0, dir.path().size() - 1));
    folderIni.writeString("A", "k", "2");
    EXPECT_FALSE(folderIni.updateFile());
    IniFile missingFolder(dir.file("none/x.ini"));
    missingFolder.writeString("A", "k", "2");
    EXPECT_FALSE(missingFolder.updateFile());
    EXPECT_EQ(testsupport::readFile(dir.file("x.ini")), "[A]\r\nk=1\r\n");
}

TEST(IniFile, RepeatedSectionsAndKeysReadTheFirst) {
    TempDir dir;
    const std::string path = dir.file("dup.ini");
    // The second header differs only in case, so it repeats A: its keys are hidden, not merged in,
    // and j reads as the default 0. The key above the first header belongs to no section, and an
    // empty section name does not find it either.
    testsupport::writeFile(path, "top=ignored\r\n[A]\r\nk=1\r\nK=2\r\n[a]\r\nk=3\r\nj=4\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger("A", "k", 0), 1);
    EXPECT_EQ(ini.readInteger("A", "j", 0), 0);
    EXPECT_EQ(ini.readSections(), std::vector<std::string>{"A"});
    EXPECT_EQ(ini.readSection("A"), std::vector<std::string>{"k"});
    EXPECT_EQ(ini.readString("", "top", "d"), "d");
    // Erasing by name removes both blocks. Were only the first removed, the second would come into
    // view and k would read 3.
    ini.eraseSection("A");
    EXPECT_FALSE(ini.sectionExists("a"));
    ASSERT_TRUE(ini.updateFile());
    EXPECT_EQ(testsupport::readFile(path), "top=ignored\r\n");
}

TEST(IniFile, ManySectionsAreFoundByAnyCase) {
    // A file of a hundred thousand sections reads each one, the first of a
    // repeated name, as a file of three does.
    TempDir dir;
    const std::string path = dir.file("many.ini");
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "[Tool" + std::to_string(i) + "]\r\nTitle=t" + std::to_string(i) + "\r\n";
    text += "[tool5]\r\nTitle=repeated\r\n";
    testsupport::writeFile(path, text);
    IniFile ini(path);
    for (const int i : {0, 5, 99999}) {
        EXPECT_EQ(ini.readString("Tool" + std::to_string(i), "Title", ""), "t" + std::to_string(i));
        EXPECT_EQ(ini.readString("TOOL" + std::to_string(i), "title", ""), "t" + std::to_string(i));
    }
    // Names run from Tool0 to Tool99999, so this is the first one not there.
    EXPECT_FALSE(ini.sectionExists("Tool100000"));
    ini.writeString("Tool100000", "Title", "new");
    ini.eraseSection("Tool5");
    EXPECT_EQ(ini.readString("Tool100000", "Title", ""), "new");
    EXPECT_FALSE(ini.sectionExists("tool5"));
    // Tool6 stood right behind the erased section, so a position remembered from before the erase
    // could now lead to the wrong place.
    EXPECT_EQ(ini.readString("Tool6", "Title", ""), "t6");
}
