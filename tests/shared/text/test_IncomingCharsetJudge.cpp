// The one judge of the charset of what a server sends: the name its header
// gives, then the bytes judged on all of them that have come, then what the
// board is known to write in, then the likelier reading.
#include "shared/text/IncomingCharsetJudge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <string>

#include "support/TestSupport.h"
#include "platform/text/Sjis.h"
#include "shared/text/Jconvert.h"

namespace {

using Ground = IncomingCharsetJudge::Ground;
using testsupport::readFile;

std::string euc(const std::string& utf8) { return sjis2euc(utf8ToSjis(utf8)); }

// Posts whose EUC-JP bytes read whole as Shift_JIS too (half-width katakana
// and a few kanji): nothing in them tells the two apart.
const std::string kUndecidedPosts = "名無し<><>2024/01/02(火) 12:00:00<> テスト <>テスト\n"
                                    "名無し<><>2024/01/02(火) 12:00:01<> テスト <>\n";
// Posts of kanji alone in a body: undecided too, and likelier read as
// half-width katakana.
const std::string kUndecidedKanji = "名無し<><>2024/01/02(火) 12:00:02<> 賛成 <>\n";
// A post that tells EUC-JP: its title ends in a byte no Shift_JIS character
// begins with.
const std::string kTellingPost = "名無し<><>2024/01/02(火) 12:00:00<> テスト <>実験スレ\n";

TEST(IncomingCharsetJudge, TheUndecidedTextOfTheTestsIsUndecided)
{
    // What the other tests stand on: the program's own first test calls
    // these bytes undecided, and so does the judge until their end.
    for (const std::string& text : {kUndecidedPosts, kUndecidedKanji}) {
        EXPECT_EQ(InCodeCheck(euc(text)), JCODE_EUC_OR_SJIS);
        IncomingCharsetJudge judge;
        judge.feed(euc(text), false);
        EXPECT_FALSE(judge.decided()) << text;
    }
    EXPECT_EQ(InCodeCheck(euc(kTellingPost)), JCODE_EUC_OR_SJIS);
}

TEST(IncomingCharsetJudge, TheCharsetTheHeaderNamesIsTaken)
{
    struct Case {
        const char* contentType;
        IncomingCharset charset;
    };
    const Case cases[] = {
        {"text/plain; charset=Shift_JIS", IncomingCharset::ShiftJis},
        {"text/plain; charset=shift_jis", IncomingCharset::ShiftJis},
        {"text/plain;charset=\"Shift_JIS\"", IncomingCharset::ShiftJis},
        {"text/plain; charset=CP932", IncomingCharset::ShiftJis},
        {"text/plain; charset=Windows-31J", IncomingCharset::ShiftJis},
        {"text/plain; charset=x-sjis", IncomingCharset::ShiftJis},
        {"text/html; CHARSET=EUC-JP", IncomingCharset::EucJp},
        {"text/plain; charset='x-euc-jp'", IncomingCharset::EucJp},
        {"text/plain; charset=euc-jp; format=flowed", IncomingCharset::EucJp},
    };
    // Bytes that read whole in either: the name decides them, and decides
    // before a byte has come.
    for (const Case& c : cases) {
        IncomingCharsetJudge judge(c.contentType);
        judge.feed("", false);
        EXPECT_TRUE(judge.decided()) << c.contentType;
        judge.feed(euc(kUndecidedPosts), true);
        EXPECT_EQ(judge.charset(), c.charset) << c.contentType;
        EXPECT_EQ(judge.ground(), Ground::Named) << c.contentType;
        // A name over bytes that read whole in another too teaches nothing.
        EXPECT_FALSE(judge.telling()) << c.contentType;
    }
    for (const char* utf8 : {"text/plain; charset=UTF-8", "text/plain; charset=\"utf8\""}) {
        IncomingCharsetJudge judge(utf8);
        judge.feed("日本語のスレッド<>\n", true);
        EXPECT_EQ(judge.charset(), IncomingCharset::Utf8) << utf8;
        EXPECT_TRUE(judge.telling()) << utf8;
    }
}

TEST(IncomingCharsetJudge, ANameTheBytesContradictOrThatIsNoJapaneseCharsetIsPassedOver)
{
    const std::string text = "名無しさん<>sage<>2024/01/02(火) 12:00:00<> 本文です。ありがとう <>実験スレ\n";
    struct Case {
        const char* what;
        const char* contentType;
        std::string bytes;
        IncomingCharset charset;
    };
    const Case cases[] = {
        {"Shift_JIS named UTF-8 (a server's default)", "text/plain; charset=utf-8", utf8ToSjis(text),
         IncomingCharset::ShiftJis},
        {"EUC-JP named UTF-8", "text/plain; charset=utf-8", euc(text), IncomingCharset::EucJp},
        {"Shift_JIS named EUC-JP", "text/plain; charset=EUC-JP", utf8ToSjis(text), IncomingCharset::ShiftJis},
        {"UTF-8 named Shift_JIS", "text/plain; charset=Shift_JIS", text, IncomingCharset::Utf8},
        {"UTF-8 named EUC-JP", "text/plain; charset=EUC-JP", text, IncomingCharset::Utf8},
        {"EUC-JP named ISO-8859-1", "text/plain; charset=ISO-8859-1", euc(text), IncomingCharset::EucJp},
        {"Shift_JIS named a charset nobody knows", "text/plain; charset=x-nothing", utf8ToSjis(text),
         IncomingCharset::ShiftJis},
    };
    for (const Case& c : cases) {
        IncomingCharsetJudge::Ground ground = Ground::None;
        EXPECT_EQ(JudgeIncomingCharset(c.bytes, c.contentType, IncomingCharset::Unknown, &ground), c.charset)
            << c.what;
        EXPECT_EQ(ground, Ground::Bytes) << c.what;
    }
    // Broken bytes in a log the name fits otherwise: the name stands.
    const std::string broken = utf8ToSjis(text) + "\xFF\xFD" + utf8ToSjis(text);
    EXPECT_EQ(JudgeIncomingCharset(broken, "text/plain; charset=Shift_JIS"), IncomingCharset::ShiftJis);
}

TEST(IncomingCharsetJudge, AnUndecidedPieceFixesNothing)
{
    // The answer comes in pieces of any size: as long as its bytes read
    // whole both ways, nothing is decided and only its plain beginning may
    // be read; the byte that tells decides.
    const std::string plain = "1.dat<>ascii (1)\n";
    const std::string bytes = plain + euc(kUndecidedPosts + kTellingPost);
    const size_t tells = plain.size() + euc(kUndecidedPosts).size() + euc("名無し<><>2024/01/02(火) 12:00:00<> テスト <>実験ス").size();
    for (const size_t piece : {1u, 2u, 3u, 7u, 64u, 4096u}) {
        IncomingCharsetJudge judge;
        for (size_t end = piece;; end += piece) {
            const size_t n = std::min(end, bytes.size());
            judge.feed(std::string_view(bytes).substr(0, n), n == bytes.size());
            EXPECT_EQ(judge.plainBytes(), std::min(n, plain.size()));
            if (n <= tells) {
                ASSERT_FALSE(judge.decided()) << piece << " " << n;
            } else if (n >= tells + 2) {
                ASSERT_EQ(judge.charset(), IncomingCharset::EucJp) << piece << " " << n;
            }
            if (n == bytes.size())
                break;
        }
        EXPECT_EQ(judge.ground(), Ground::Bytes);
        EXPECT_TRUE(judge.telling());
    }
    // Japanese in UTF-8 tells itself by two three-byte characters in a row.
    IncomingCharsetJudge utf8;
    utf8.feed("abc\xE5\x90\x8D", false);
    EXPECT_FALSE(utf8.decided());
    utf8.feed("abc\xE5\x90\x8D\xE7\x84\xA1", false);
    EXPECT_EQ(utf8.charset(), IncomingCharset::Utf8);
}

TEST(IncomingCharsetJudge, TextUndecidedToItsEndGoesByWhatIsKnownThenByTheLikelierReading)
{
    struct Case {
        const char* what;
        std::string bytes;
        IncomingCharset known;
        IncomingCharset charset;
        Ground ground;
    };
    const Case cases[] = {
        {"EUC-JP posts, the board known EUC-JP", euc(kUndecidedPosts), IncomingCharset::EucJp,
         IncomingCharset::EucJp, Ground::Known},
        {"kanji alone, the board known EUC-JP", euc(kUndecidedKanji), IncomingCharset::EucJp, IncomingCharset::EucJp,
         Ground::Known},
        {"the same bytes, the board known Shift_JIS", euc(kUndecidedKanji), IncomingCharset::ShiftJis,
         IncomingCharset::ShiftJis, Ground::Known},
        {"a board known UTF-8 that the bytes are not", euc(kUndecidedPosts), IncomingCharset::Utf8,
         IncomingCharset::EucJp, Ground::Likely},
        {"EUC-JP posts, nothing known", euc(kUndecidedPosts), IncomingCharset::Unknown, IncomingCharset::EucJp,
         Ground::Likely},
        {"Shift_JIS half-width katakana, nothing known", utf8ToSjis("ﾒﾝﾃﾅﾝｽ<>ｱｸｾｽ\n"), IncomingCharset::Unknown,
         IncomingCharset::ShiftJis, Ground::Likely},
    };
    for (const Case& c : cases) {
        IncomingCharsetJudge judge({}, c.known);
        judge.feed(c.bytes, false);
        EXPECT_FALSE(judge.decided()) << c.what;
        judge.feed(c.bytes, true);
        EXPECT_EQ(judge.charset(), c.charset) << c.what;
        // The detector may name the likelier reading itself.
        if (c.ground == Ground::Likely)
            EXPECT_TRUE(judge.ground() == Ground::Likely || judge.ground() == Ground::Detector) << c.what;
        else
            EXPECT_EQ(judge.ground(), c.ground) << c.what;
        EXPECT_FALSE(judge.telling()) << c.what;
    }
    // Bytes no charset reads whole: the one with the fewest strays.
    const std::string sjisWithStrays = utf8ToSjis("名無しさん<><>本文です。ありがとう\n") + "\xFF\n";
    EXPECT_EQ(JudgeIncomingCharset(sjisWithStrays), IncomingCharset::ShiftJis);
    const std::string eucWithStray = euc("名無しさん<><>本文です。ありがとう\n") + "\x93\n";
    EXPECT_EQ(JudgeIncomingCharset(eucWithStray), IncomingCharset::EucJp);
    // Plain ASCII is no charset.
    EXPECT_EQ(JudgeIncomingCharset("1.dat<>abc (1)\n"), IncomingCharset::Unknown);
}

TEST(IncomingCharsetJudge, ANameWithdrawnByLaterBytesIsCounted)
{
    // "名無" in EUC-JP is well-formed UTF-8 (two two-byte characters): a
    // first line of it reads in the name, the next one contradicts it.
    const std::string first = euc("名無") + "<>\n";
    const std::string whole = first + euc("名無しさん<><>テスト<>\n");
    IncomingCharsetJudge judge("text/plain; charset=UTF-8");
    judge.feed(first, false);
    ASSERT_EQ(judge.charset(), IncomingCharset::Utf8);
    EXPECT_EQ(judge.revision(), 0);
    judge.feed(whole, true);
    EXPECT_EQ(judge.revision(), 1);
    EXPECT_EQ(judge.charset(), IncomingCharset::EucJp);
}

TEST(IncomingCharsetJudge, AByteOrderMarkCountsOnlyBeforeUtf8)
{
    const std::string mark(kUtf8ByteOrderMark);
    const std::string text = "名無しさん<><>2024/01/02(火) 12:00:00<> 本文です。ありがとう <>実験スレ\n";
    struct Case {
        const char* what;
        std::string bytes;  // after the mark
        const char* contentType;
        IncomingCharset known;
        IncomingCharset charset;
        Ground ground;
        bool telling;
    };
    const Case cases[] = {
        {"UTF-8", text, "", IncomingCharset::Unknown, IncomingCharset::Utf8, Ground::Bytes, true},
        {"plain ASCII", "1.dat<>abc (1)\n", "", IncomingCharset::Unknown, IncomingCharset::Utf8, Ground::Mark,
         false},
        // Bytes that read whole in every charset: the mark before the name.
        {"UTF-8 that reads whole in all three, named Shift_JIS", "caf\xC3\xA9<>\n", "text/plain; charset=Shift_JIS",
         IncomingCharset::Unknown, IncomingCharset::Utf8, Ground::Mark, false},
        {"Shift_JIS", utf8ToSjis(text), "", IncomingCharset::Unknown, IncomingCharset::ShiftJis, Ground::Bytes, true},
        {"EUC-JP", euc(text), "", IncomingCharset::Unknown, IncomingCharset::EucJp, Ground::Bytes, true},
        {"Shift_JIS named UTF-8", utf8ToSjis(text), "text/plain; charset=utf-8", IncomingCharset::Unknown,
         IncomingCharset::ShiftJis, Ground::Bytes, true},
        {"EUC-JP named EUC-JP", euc(text), "text/plain; charset=EUC-JP", IncomingCharset::Unknown,
         IncomingCharset::EucJp, Ground::Named, true},
        // Not UTF-8, but EUC-JP or Shift_JIS alike: as without a mark.
        {"undecided EUC-JP, the board known EUC-JP", euc(kUndecidedKanji), "", IncomingCharset::EucJp,
         IncomingCharset::EucJp, Ground::Known, false},
        {"undecided EUC-JP, the board known Shift_JIS", euc(kUndecidedKanji), "", IncomingCharset::ShiftJis,
         IncomingCharset::ShiftJis, Ground::Known, false},
    };
    for (const Case& c : cases) {
        const std::string bytes = mark + c.bytes;
        // Whole, and in pieces that cut the mark and the characters.
        for (const size_t piece : {bytes.size(), size_t{1}, size_t{2}, size_t{5}}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            IncomingCharsetJudge judge(c.contentType, c.known);
            for (size_t end = piece;; end += piece) {
                const size_t n = std::min(end, bytes.size());
                judge.feed(std::string_view(bytes).substr(0, n), n == bytes.size());
                if (n == bytes.size())
                    break;
            }
            EXPECT_EQ(judge.charset(), c.charset);
            EXPECT_EQ(judge.ground(), c.ground);
            EXPECT_EQ(judge.telling(), c.telling);
            EXPECT_EQ(judge.markBytes(), 3u);
        }
        // Read as Shift_JIS without the mark, whatever the charset.
        std::string read = bytes;
        bool told = false;
        EXPECT_EQ(IncomingTextToSjis(read, c.contentType, c.known, UnmappedChar::Question, &told), c.charset)
            << c.what;
        EXPECT_EQ(told, c.telling) << c.what;
        EXPECT_EQ(read, IncomingToSjis(c.bytes, c.charset, UnmappedChar::Question)) << c.what;
        EXPECT_FALSE(read.starts_with(mark)) << c.what;
    }
    EXPECT_EQ(JudgeIncomingCharset(mark), IncomingCharset::Utf8);
    // A mark's first bytes alone are not one.
    IncomingCharsetJudge cut;
    cut.feed("\xEF\xBB", true);
    EXPECT_EQ(cut.markBytes(), 0u);

    // Lines read in a name before the mark was known are read again.
    IncomingCharsetJudge named("text/plain; charset=Shift_JIS");
    named.feed("\xEF", false);
    ASSERT_EQ(named.charset(), IncomingCharset::ShiftJis);
    named.feed(mark + "caf\xC3\xA9<>\n", true);
    EXPECT_EQ(named.charset(), IncomingCharset::Utf8);
    EXPECT_EQ(named.revision(), 1);
    // A mark that later bytes contradict is withdrawn the same way.
    const std::string first = mark + euc("名無") + "<>\n";
    IncomingCharsetJudge withdrawn;
    withdrawn.feed(first, false);
    ASSERT_EQ(withdrawn.charset(), IncomingCharset::Utf8);
    withdrawn.feed(first + euc("名無しさん<><>テスト<>実験スレ\n"), true);
    EXPECT_EQ(withdrawn.revision(), 1);
    EXPECT_EQ(withdrawn.charset(), IncomingCharset::EucJp);
}

TEST(IncomingCharsetJudge, ACharsetsNameIsReadBack)
{
    for (const IncomingCharset c : {IncomingCharset::ShiftJis, IncomingCharset::EucJp, IncomingCharset::Utf8})
        EXPECT_EQ(IncomingCharsetOfLabel(IncomingCharsetLabel(c)), c) << IncomingCharsetLabel(c);
    EXPECT_STREQ(IncomingCharsetLabel(IncomingCharset::Unknown), "");
    EXPECT_EQ(IncomingCharsetOfLabel(""), IncomingCharset::Unknown);
    EXPECT_EQ(IncomingCharsetOfLabel("ISO-2022-JP"), IncomingCharset::Unknown);
    EXPECT_EQ(IncomingCharsetOfLabel("euc-jp "), IncomingCharset::EucJp);
}

struct Sample {
    const char* file;
    IncomingCharset charset;
};

class IncomingJudgeSample : public ::testing::TestWithParam<Sample> {};

// Real files, judged in pieces as they come over the network and whole,
// alike.
TEST_P(IncomingJudgeSample, IsJudgedTheSameInPiecesAndWhole)
{
    const std::string path = testsupport::samplePath(GetParam().file);
    if (path.empty() || !testsupport::fileExists(path))
        GTEST_SKIP() << "sample absent";
    const std::string raw = readFile(path);
    EXPECT_EQ(JudgeIncomingCharset(raw), GetParam().charset);
    for (const size_t piece : {512u, 4096u}) {
        IncomingCharsetJudge judge;
        for (size_t end = piece;; end += piece) {
            const size_t n = std::min(end, raw.size());
            judge.feed(std::string_view(raw).substr(0, n), n == raw.size());
            if (n == raw.size())
                break;
        }
        EXPECT_EQ(judge.charset(), GetParam().charset) << piece;
        EXPECT_TRUE(judge.telling()) << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, IncomingJudgeSample,
    ::testing::Values(Sample{"dat-twob-jbbs-eucjp.dat", IncomingCharset::EucJp},
                      Sample{"dat-twob-jbbs-gaps.dat", IncomingCharset::EucJp},
                      Sample{"dat-twob-jbbs-aa-badbytes.dat", IncomingCharset::EucJp},
                      Sample{"subject-twob-jbbs-eucjp.txt", IncomingCharset::EucJp},
                      Sample{"subject-twob-jbbs-duptail.txt", IncomingCharset::EucJp},
                      Sample{"dat-2chapiproxy-aa-cp932.dat", IncomingCharset::ShiftJis},
                      Sample{"dat-twob-be-2008.dat", IncomingCharset::ShiftJis},
                      Sample{"subject-twob-2ch-tech.txt", IncomingCharset::ShiftJis},
                      Sample{"setting-p2p2ch-utf8.txt", IncomingCharset::Utf8},
                      Sample{"rss10-tvinfobot-tvkingdom.rdf", IncomingCharset::Utf8}),
    [](const ::testing::TestParamInfo<Sample>& info) {
        std::string name = info.param.file;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

}  // namespace
