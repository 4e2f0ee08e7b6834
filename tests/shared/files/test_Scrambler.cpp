/*
 * Checks password scrambling of bytes, files and line lists, and the posting log that is scrambled
 * at the exit and restored at the start. scrambleBytes undoes itself: run again with the same
 * password it gives the plain bytes back, so the tests use it both to prepare scrambled files and
 * to read them. The posting log tests share a folder fixture holding the plain log and its
 * scrambled copy, and check above all that the only copy of a log is not lost.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

#include "platform/files/StringList.h"
#include "shared/files/Scrambler.h"
#include "support/TestSupport.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// A round trip passes with any stream that undoes itself, so fixed bytes pin the generator: with
// another one, files already written could not be read back.
TEST(Scrambler, KnownStreamKeepsTheFileFormat) {
    // Bytes scrambled by the generator this format was written with.
    EXPECT_EQ(scrambleBytes("kakikomi", "pass"), std::string("\xc8\x7e\x08\xb9\xfe\xe4\xfa\xa9", 8));
}

// 0x83 counts as -125, so -125 + 112 - 125 + 88 = -50, which as an unsigned 32-bit seed is
// 4294967296 - 50; unsigned bytes would give 462. Passwords with the same letters, such as "pass"
// and "spas", share a seed and so a stream.
TEST(Scrambler, SeedIsTheSignedByteSum) {
    EXPECT_EQ(ScrambleSeed(""), 0u);
    EXPECT_EQ(ScrambleSeed("pass"), ScrambleSeed("ssap")) << "order does not matter";
    // "パス" in Shift_JIS: 0x83 0x70 0x83 0x58 sum to -50.
    EXPECT_EQ(ScrambleSeed("\x83\x70\x83\x58"), 4294967246u);
    EXPECT_EQ(scrambleBytes("abc", "pass"), scrambleBytes("abc", "spas"));
}

TEST(Scrambler, RandomBetweenStaysInRange) {
    SeedRandom(12345);
    for (int i = 0; i < 2000; ++i) {
        int v = RandomBetween(3, 9);
        ASSERT_GE(v, 3);
        ASSERT_LE(v, 9);
    }
    SeedRandom(7);
    int first = RandomBetween(0, 255);
    SeedRandom(7);
    EXPECT_EQ(RandomBetween(0, 255), first) << "same seed, same stream";
}

TEST(Scrambler, FileRoundTripAndEmptySource) {
    TempDir d;
    std::string plain = "\x82\xa0\r\nline\r\n";
    // The zero byte is added as a counted string, since a literal would end at it; the 12 bytes
    // must all survive.
    plain += std::string(1, '\0') + "\xff";
    writeFile(d.file("p"), plain);
    ASSERT_TRUE(ScrambleFile(d.file("p"), d.file("c"), "\x83\x70\x83\x58"));
    EXPECT_EQ(readFile(d.file("c")).size(), plain.size());
    EXPECT_NE(readFile(d.file("c")), plain);
    ASSERT_TRUE(ScrambleFile(d.file("c"), d.file("back"), "\x83\x70\x83\x58"));
    EXPECT_EQ(readFile(d.file("back")), plain);

    writeFile(d.file("empty"), "");
    ASSERT_TRUE(ScrambleFile(d.file("empty"), d.file("c2"), "x"));
    EXPECT_TRUE(fileExists(d.file("c2")));
    EXPECT_EQ(readFile(d.file("c2")), "");
}

TEST(Scrambler, MissingSourceWritesNoTarget) {
    TempDir d;
    EXPECT_FALSE(ScrambleFile(d.file("none"), d.file("c"), "x"));
    EXPECT_FALSE(fileExists(d.file("c")));
}

// A line counts only once its LF is there, so "two" is dropped, and it is cut at the first CR or
// zero byte. The lines are added after those already in the list.
TEST(Scrambler, ReadScrambledLinesRules) {
    struct Case {
        std::string plain;
        std::vector<std::string> lines;
    } cases[] = {
        {"abc\rdef\n", {"abc"}},
        {"a\n\n", {"a", ""}},
        {"one\ntwo", {"one"}},
        {std::string("ab\0cd\nx\r\n", 9), {"ab", "x"}},
        {"", {}},
    };
    TempDir d;
    for (const auto& c : cases) {
        writeFile(d.file("s"), scrambleBytes(c.plain, "pw"));
        StringList lines;
        lines.add("kept");
        ASSERT_TRUE(ReadScrambledLines(d.file("s"), lines, "pw"));
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(lines.lines(), expected);
    }
    StringList none;
    EXPECT_FALSE(ReadScrambledLines(d.file("missing"), none, "pw"));
    EXPECT_EQ(none.count(), 0);
}

class PostingLogTest : public ::testing::Test {
protected:
    std::string plain() const { return conf.file("kakikomi.txt"); }
    std::string scrambled() const { return conf.file("kakikomiCrypt.txt"); }
    TempDir conf;
};

TEST_F(PostingLogTest, ExitByModeKeepsOrRemovesTheFiles) {
    struct Case {
        int mode;
        bool plainStays, scrambledStays;
    } cases[] = {{0, true, false}, {1, false, true}, {2, false, false}};
    for (const auto& c : cases) {
        writeFile(plain(), "post\r\n");
        EXPECT_TRUE(FinishPostingLog(conf.path(), "pw", c.mode)) << c.mode;
        EXPECT_EQ(fileExists(plain()), c.plainStays) << c.mode;
        EXPECT_EQ(fileExists(scrambled()), c.scrambledStays) << c.mode;
        if (c.scrambledStays) { EXPECT_EQ(scrambleBytes(readFile(scrambled()), "pw"), "post\r\n"); }
        // Clears both files so that the next mode is not judged by leftovers; for a file already
        // gone the call just fails, which does not matter here.
        std::remove(plain().c_str());
        std::remove(scrambled().c_str());
    }
}

TEST_F(PostingLogTest, PlainLogStaysWhenItsCopyCannotBeWritten) {
    writeFile(plain(), "only copy\r\n");
    // A folder where the scrambled copy should go: the copy cannot be written.
    ASSERT_EQ(::mkdir(scrambled().c_str(), 0755), 0);
    EXPECT_FALSE(FinishPostingLog(conf.path(), "pw", 1));
    EXPECT_EQ(readFile(plain()), "only copy\r\n");
}

TEST_F(PostingLogTest, PlainLogStaysWithoutAPassword) {
    writeFile(plain(), "only copy\r\n");
    // Mode 1 would remove the plain log, but without a password no copy is made, so the log has to
    // stay.
    EXPECT_FALSE(FinishPostingLog(conf.path(), "", 1));
    EXPECT_EQ(readFile(plain()), "only copy\r\n");
    EXPECT_FALSE(fileExists(scrambled()));
}

TEST_F(PostingLogTest, StartRestoresThePlainLogButNeverOverwritesOne) {
    writeFile(scrambled(), scrambleBytes("old\r\n", "pw"));
    EXPECT_FALSE(RestorePostingLog(conf.path(), ""));
    EXPECT_FALSE(fileExists(plain()));

    ASSERT_TRUE(RestorePostingLog(conf.path(), "pw"));
    EXPECT_EQ(readFile(plain()), "old\r\n");

    // A plain log left beside the copy is the newer one.
    writeFile(plain(), "old\r\nnewer\r\n");
    EXPECT_FALSE(RestorePostingLog(conf.path(), "pw"));
    EXPECT_EQ(readFile(plain()), "old\r\nnewer\r\n");
}

}  // namespace
