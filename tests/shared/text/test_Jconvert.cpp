/*
 * Checks the converters between JIS, EUC-JP and Shift_JIS, the detection of a text's charset, and
 * the intake of outside text that may also be UTF-8. Tables of byte strings pin down the edge
 * cases, and one generated JIS text covering the whole code space is sent through each converter
 * and compared byte for byte. Where glibc's iconv can do the same conversion, its result is the
 * reference, so the converters are not only compared with one another. Detection results feed
 * conversion: the numeric codes from InCodeCheck are the ones StrictConvertJCode takes as source
 * and target, and DetectIncomingCharset's answer is passed on to IncomingToSjis.
 */
#include "shared/text/Jconvert.h"

#include "platform/text/Sjis.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

namespace {

// Opens two-byte text; the expected JIS strings below are built from it, so they fix the exact
// escape the JIS writers emit.
const std::string ESCB = "\x1B$B";
// Returns to one-byte text. The JIS writers put it before ASCII and line ends, but not at the end
// of a text.
const std::string ESCJ = "\x1B(J";

// glibc's own conversion, used as an independent reference.
bool iconvBytes(const char* from, const char* to, const std::string& in, std::string& out) {
    // iconv_open takes the target charset first, the reverse of this helper's parameter order.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Four output bytes for each input byte plus 16 is more than the conversions here need, so a
    // failure means bad or unmappable input, not a full buffer.
    out.assign(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    // iconv moves dst and lowers dstLeft as it writes. One invalid, cut-off or unmappable
    // character makes the whole call fail, and out then still holds its padding, so callers must
    // test the result before using out.
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return false;
    // Trims the unused tail: two input bytes give a 24-byte buffer, and a two-byte result leaves
    // dstLeft at 22, so 24 - 22 = 2 bytes remain.
    out.resize(out.size() - dstLeft);
    return true;
}

// The expected codes are 0 for nothing decided, 1 binary, 2 JIS opened by ESC $ B, 3 JIS opened by
// ESC $ @, 4 EUC-JP, 5 Shift_JIS and 6 for bytes that could be either of the last two.
struct DetectCase {
    const char* name;
    std::string text;
    int code;
};

TEST(JconvertInCodeCheck, DetectionTable) {
    // Puts the zero byte at offset 2048, so that the later scan is the one to meet it.
    const std::string ascii2048(2048, 'a');
    // Puts a zero byte at offset 3002, behind a pair that has already settled on Shift_JIS; the
    // answer must stay 5 and not become 1.
    const std::string ascii3000(3000, 'a');
    // Texts holding a zero byte need an explicit length, since building from a plain literal stops
    // at the zero. A literal is split, as in "\xB1" "a", where the next letter is a hex digit and
    // would be read as part of the escape.
    const std::vector<DetectCase> cases = {
        {"empty", "", 0},
        {"one byte 0xFF is never examined alone", "\xFF", 0},
        {"plain ascii", "Hello, world\r\n", 0},
        {"binary byte in the pre-scan", std::string("ab\0cd", 5), 1},
        {"0xFF as the last byte is not looked at", "abc\xFF", 0},
        {"0x07 binary", "a\x07z", 1},
        {"zero past the pre-scan found by the main scan", ascii2048 + std::string("\0x", 2), 1},
        {"decision stops the scan before a later zero",
         "\x82\xA0" + ascii3000 + std::string("\0x", 2), 5},
        {"EUC-JP hiragana alone is undecided", "\xA4\xA2", 6},
        {"EUC-JP second byte F0..FE decides", "\xB0\xF0", 4},
        {"Shift_JIS lead 81..9F decides", "\x82\xA0", 5},
        {"Shift_JIS lead 8F", "\x8F\x40", 5},
        {"8E then kana byte is undecided", "\x8E\xB1", 6},
        {"8E then 40..7E is Shift_JIS", "\x8E\x40", 5},
        {"8E then ascii control decides nothing", "\x8E\x20", 0},
        {"E0 then 40 is Shift_JIS", "\xE0\x40", 5},
        {"E0 then FD is EUC-JP", "\xE0\xFD", 4},
        {"E0 then A1 is undecided", "\xE0\xA1", 6},
        {"E0 then FF decides nothing", "\xE0\xFF", 0},
        {"F0 is EUC-JP", "\xF0x", 4},
        {"half-width kana then ascii is Shift_JIS", "\xB1" "a", 5},
        {"kana then A0 decides nothing", "\xB1\xA0z", 0},
        {"80 and A0 decide nothing", "\x80\xA0z", 0},
        {"ESC $ B", "\x1B$B\x30\x21", 2},
        {"ESC $ @", "\x1B$@\x30\x21", 3},
        {"ESC ( J decides nothing", "\x1B(Jab", 0},
        {"ESC $ B after undecided bytes", "\xA4\xA2\x1B$B\x30\x21\x1B(J", 2},
        {"run scan finds Shift_JIS byte", "\xA4\xE0\xA1\x81zz", 5},
        {"run scan finds EUC-JP byte", "\xA4\xE0\xA1\xFEzz", 4},
        {"run scan takes 9D as undecided", "\xA4\xE0\x9D", 6},
        {"main scan resumes after the run's end byte", "\xA4\xE0 \x81z", 5},
        {"the run's end byte is consumed with it", "\xA4\xE0\x1B$Bab", 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InCodeCheck(c.text), c.code) << c.name;
}

struct PairCase {
    unsigned char j1, j2, s1, s2;
};

// Each row is checked in both directions. Two JIS rows share one Shift_JIS lead byte: for 24 22
// the lead is 81 + (24 - 21) / 2 = 82, and as 24 is an even row its second byte is 22 + 7E = A0.
// From row 5F on, the lead skips a further 40, giving E0 instead of A0.
TEST(JconvertPairs, ToSjisAndToJis) {
    const std::vector<PairCase> cases = {
        {0x21, 0x21, 0x81, 0x40},  // the ideographic space
        {0x24, 0x22, 0x82, 0xA0},  // あ
        {0x30, 0x21, 0x88, 0x9F},  // 亜
        {0x5E, 0x7E, 0x9F, 0xFC},  // last row below the lead-byte gap
        {0x5F, 0x21, 0xE0, 0x40},  // first row above it
        {0x74, 0x26, 0xEA, 0xA4},  // the last kanji of level 2
        {0x7E, 0x7E, 0xEF, 0xFC},
    };
    for (const auto& c : cases) {
        // The bytes are cast to int for the message, because a char would print as a character
        // even after std::hex.
        EXPECT_EQ(ToSjis(c.j1, c.j2), std::string({char(c.s1), char(c.s2)}))
            << std::hex << int(c.j1) << " " << int(c.j2);
        EXPECT_EQ(ToJis(c.s1, c.s2), std::string({char(c.j1), char(c.j2)}))
            << std::hex << int(c.s1) << " " << int(c.s2);
    }
}

// All of JIS X 0208's code space, one row per line, written the way this
// module writes JIS.
std::string allJisRows() {
    std::string jis;
    for (int r = 0x21; r <= 0x7E; ++r) {
        jis += ESCB;
        for (int c = 0x21; c <= 0x7E; ++c) {
            jis += char(r);
            jis += char(c);
        }
        // The return escape goes before the line end, the order the JIS writers use. The round
        // trip compares whole strings, so another order here would make sjis2jis83 and euc2jis83
        // fail.
        jis += ESCJ + "\r\n";
    }
    return jis;
}

TEST(JconvertRoundTrip, EveryRowAndCellThroughAllThreeEncodings) {
    const std::string jis = allJisRows();
    const std::string sjis = jis2sjis(jis);
    const std::string euc = jis2euc(jis);
    // The escapes vanish, leaving 94 lines of 94 two-byte characters plus CR LF: 94 * 190 = 17860
    // bytes.
    ASSERT_EQ(sjis.size(), 94u * (94 * 2 + 2));
    ASSERT_EQ(euc.size(), sjis.size());

    // ConvertJCode is given no source charset, so its results further down depend on these three
    // detections.
    EXPECT_EQ(InCodeCheck(jis), 2);
    EXPECT_EQ(InCodeCheck(euc), 4);
    EXPECT_EQ(InCodeCheck(sjis), 5);

    // Both inputs and expected strings derive from the one JIS text, which shows that the six
    // converters agree with each other; the comparison with iconv comes in the next test.
    EXPECT_EQ(sjis2euc(sjis), euc);
    EXPECT_EQ(euc2sjis(euc), sjis);
    EXPECT_EQ(sjis2jis83(sjis), jis);
    EXPECT_EQ(euc2jis83(euc), jis);

    EXPECT_EQ(ConvertJCode(jis, 5), sjis);
    EXPECT_EQ(ConvertJCode(jis, 4), euc);
    EXPECT_EQ(ConvertJCode(euc, 5), sjis);
    EXPECT_EQ(ConvertJCode(sjis, 4), euc);
    EXPECT_EQ(ConvertJCode(sjis, 2), jis);
    EXPECT_EQ(ConvertJCode(euc, 2), jis);
}

TEST(JconvertRoundTrip, AgreesWithIconvOnStandardRows) {
    // Rows 1-8 and 16-84 hold the standard characters; the vendor rows map to
    // Unicode characters that also have other Shift_JIS codes.
    int compared = 0;
    for (int r = 0x21; r <= 0x74; ++r) {
        // Row number is r - 0x20, so this leaves out rows 9 to 15.
        if (r > 0x28 && r < 0x30) continue;
        for (int c = 0x21; c <= 0x7E; ++c) {
            // EUC-JP is the JIS pair with the high bit set on both bytes: 30 21 becomes B0 A1.
            std::string euc{char(r | 0x80), char(c | 0x80)};
            std::string ref;
            // Cells without a character, or without a two-byte CP932 form, have no reference and
            // are passed over.
            if (!iconvBytes("EUC-JP", "CP932", euc, ref) || ref.size() != 2) continue;
            ++compared;
            ASSERT_EQ(euc2sjis(euc), ref) << std::hex << r << " " << c;
            ASSERT_EQ(sjis2euc(ref), euc) << std::hex << r << " " << c;
        }
    }
    // Guards against a hollow pass: if iconv lacked the charset, every cell would be skipped and
    // no assertion would run. The loops visit 77 rows of 94 cells, 7238 in all, so most must have
    // been compared.
    EXPECT_GT(compared, 6800);
}

TEST(JconvertKana, WideningTableMatchesFullWidthCharacters) {
    // The full-width forms of 0xA1..0xDF, with the spacing sound marks for
    // the two stand-alone ones.
    const std::string wide =
        "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
        "ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
    std::string wideEuc;
    ASSERT_TRUE(iconvBytes("UTF-8", "EUC-JP", wide, wideEuc));
    // One two-byte character for each of the 63 codes A1..DF. The loop indexes by position, so one
    // character too many or too few would shift all that follow.
    ASSERT_EQ(wideEuc.size(), 63u * 2);
    for (int k = 0xA1; k <= 0xDF; ++k) {
        // Clearing the high bits turns EUC-JP into JIS. For k = B1 the index is 16 * 2 = 32, where
        // A5 A2 stands, so the expected body is 25 22.
        const std::string expect =
            ESCB + char(wideEuc[(k - 0xA1) * 2] & 0x7F) + char(wideEuc[(k - 0xA1) * 2 + 1] & 0x7F);
        EXPECT_EQ(sjis2jis83(std::string(1, char(k))), expect) << std::hex << k;
        // In EUC-JP a half-width katakana is the byte 8E followed by the same code that Shift_JIS
        // uses alone.
        EXPECT_EQ(euc2jis83(std::string{'\x8E', char(k)}), expect) << std::hex << k;
    }
}

TEST(JconvertKana, SoundMarksCombine) {
    struct Case {
        const char* name;
        std::string sjis;     // half-width input
        std::string jisBody;  // two-byte text after ESC $ B
    };
    // A voiced form usually sits one cell after its base and the handakuten form two after: ha is
    // 25 4F, ba 25 50, pa 25 51. Vu breaks the pattern, with u at 25 26 and vu at 25 74. A mark
    // that cannot combine is written as a character of its own.
    const std::vector<Case> cases = {
        {"ka + dakuten gives ga", "\xB6\xDE", "\x25\x2C"},
        {"to + dakuten gives do", "\xC4\xDE", "\x25\x49"},
        {"u + dakuten gives vu", "\xB3\xDE", "\x25\x74"},
        {"ha + dakuten gives ba", "\xCA\xDE", "\x25\x50"},
        {"ha + handakuten gives pa", "\xCA\xDF", "\x25\x51"},
        {"ho + handakuten gives po", "\xCE\xDF", "\x25\x5D"},
        {"ka + handakuten stays two characters", "\xB6\xDF", "\x25\x2B\x21\x2C"},
        {"a + dakuten stays two characters", "\xB1\xDE", "\x25\x22\x21\x2B"},
        {"dakuten alone", "\xDE", "\x21\x2B"},
        {"na + dakuten stays two characters", "\xC5\xDE", "\x25\x4A\x21\x2B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sjis2jis83(c.sjis), ESCB + c.jisBody) << c.name;
        std::string euc;
        // Gives each kana its own 8E, so B6 DE becomes 8E B6 8E DE and euc2jis83 has to see the
        // sound mark past the second prefix.
        for (char k : c.sjis) {
            euc += '\x8E';
            euc += k;
        }
        EXPECT_EQ(euc2jis83(euc), ESCB + c.jisBody) << c.name;
    }
}

TEST(JconvertWriteJis, EscapesAroundLineEndsAndNoneAtTheEnd) {
    // 漢 is 8A BF in Shift_JIS, B4 C1 in EUC-JP, 34 41 in JIS.
    const std::string sjis = "a\x8A\xBF\r\n\x8A\xBF";
    const std::string euc = "a\xB4\xC1\r\n\xB4\xC1";
    // The two-byte state is opened only when a kanji arrives, closed before CR LF, opened anew on
    // the next line and left open when the text ends.
    const std::string jis = "a" + ESCB + "\x34\x41" + ESCJ + "\r\n" + ESCB + "\x34\x41";
    EXPECT_EQ(sjis2jis83(sjis), jis);
    EXPECT_EQ(euc2jis83(euc), jis);
    // ASCII after a kanji on the same line also needs the return escape, or a reader would pair up
    // its letters.
    EXPECT_EQ(sjis2jis83("\x8A\xBF" "abc"), ESCB + "\x34\x41" + ESCJ + "abc");
}

TEST(JconvertReadJis, EscapeSequenceRules) {
    struct Case {
        const char* name;
        std::string jis, euc, sjis;
    };
    // Only the first of two adjacent escapes acts; the second comes out as ordinary bytes. An
    // unknown three-byte escape is dropped without leaving two-byte text, so the 34 41 after it
    // still reads as a kanji.
    const std::vector<Case> cases = {
        {"plain two-byte run", ESCB + "\x34\x41" + ESCJ + "x", "\xB4\xC1x", "\x8A\xBFx"},
        {"ESC ( B also returns", ESCB + "\x34\x41\x1B(Bx", "\xB4\xC1x", "\x8A\xBFx"},
        {"second escape right after the first is text", ESCJ + ESCB + "xy",
         "\x1B$Bxy", "\x1B$Bxy"},
        {"escape at the end is dropped", "ab" + ESCB, "ab", "ab"},
        {"cut-off escape at the end is dropped", "ab\x1B$", "ab", "ab"},
        {"unknown escape keeps the state", ESCB + "\x34\x41\x1B*Z\x34\x41", "\xB4\xC1\xB4\xC1",
         "\x8A\xBF\x8A\xBF"},
        {"ESC $ @ enters two-byte text too", "\x1B$@\x34\x41" + ESCJ + "!", "\xB4\xC1!", "\x8A\xBF!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jis2euc(c.jis), c.euc) << c.name;
        EXPECT_EQ(jis2sjis(c.jis), c.sjis) << c.name;
    }
    // Line ends inside two-byte text: jis2euc copies them, jis2sjis pairs them.
    EXPECT_EQ(jis2euc(ESCB + "\r\n\x34\x41"), "\r\n\xB4\xC1");
}

TEST(JconvertConvert, SourceAndTargetTable) {
    const std::string euc = "\xB4\xC1\xB0\xF0";  // 漢 + a byte pair that decides EUC-JP
    struct Case {
        const char* name;
        int source, target;
        std::string expect;
    };
    // The source is taken as given, not detected. A source below 2, an undecided one, or a target
    // other than 2, 4 and 5 returns the input. With source 7 the target matters: 5 and 2 give an
    // empty string, 3 gives the input back. In the last row B0 F0 is JIS 30 70, hence 88 EE.
    const std::vector<Case> cases = {
        {"source below 2", 1, 5, euc},
        {"undecided source", 6, 5, euc},
        {"source equals target", 4, 4, euc},
        {"target 3 converts nothing", 4, 3, euc},
        {"unknown target", 4, 9, euc},
        {"source above 6 to a known target", 7, 5, ""},
        {"source above 6 to JIS", 7, 2, ""},
        {"source above 6 to another target", 7, 3, euc},
        {"EUC-JP to Shift_JIS", 4, 5, "\x8A\xBF\x88\xEE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrictConvertJCode(euc, c.source, c.target), c.expect) << c.name;

    // JIS announced by ESC $ @ stays as it is when JIS is asked for.
    const std::string jisAt = "\x1B$@\x34\x41";
    // Codes 3 and 2 are both JIS and differ only in the opening escape, which is not rewritten to
    // ESC $ B.
    EXPECT_EQ(StrictConvertJCode(jisAt, 3, 2), jisAt);
}

TEST(JconvertConvert, UndecidedAndAsciiTextsPassUnchanged) {
    // Plain text is detected as 0, which is below 2, so it comes back whatever target is asked
    // for, even one that names no charset.
    for (int target : {0, 2, 3, 4, 5, 6}) {
        EXPECT_EQ(ConvertJCode("plain text\r\n", target), "plain text\r\n") << target;
    }
    // Hiragana alone is detected as 6, so asking for Shift_JIS still returns the EUC-JP bytes. A
    // caller that needs a conversion here must know the source itself.
    EXPECT_EQ(ConvertJCode("\xA4\xA2", 5), "\xA4\xA2");
}

TEST(JconvertConvert, HalfWidthKanaBetweenEucAndSjis) {
    // Between these two charsets the kana and its sound mark remain two characters; only the JIS
    // writers merge them, since JIS text here has no half-width form.
    const std::string sjis = "x\xB6\xDE" "y";
    const std::string euc = "x\x8E\xB6\x8E\xDE" "y";
    EXPECT_EQ(sjis2euc(sjis), euc);
    EXPECT_EQ(euc2sjis(euc), sjis);
}

// A line of a log is read in place: the same bytes as a copy gives.
TEST(JconvertConvert, EucReadInPlaceAsACopyIsRead) {
    const std::vector<std::string> cases = {
        "",
        "plain ASCII, longer than one word of eight bytes<>",
        jis2euc(allJisRows()),
        "x\x8E\xB6\x8E\xDE" "y\x8E\xB6\x8E\xB6\x8E\xB6\x8E\xB6\x8E\xB6\x8E\xB6\xA4\xA2" "ascii run after",
        "\x80\xFF\xA4\xA2\x80\xA4",  // stray bytes, a lone first byte at the end
        "ab\xB4",
        "\x8F\xB0\xA1\xA4\xA2" " <br> \xB4\xC1\xBB\xFA",  // a JIS X 0212 sequence among others
    };
    // The expected value is euc2sjis's own answer, so for stray bytes this demands equal output
    // from both functions without fixing what that output is.
    for (const std::string& euc : cases) {
        // The function overwrites its argument, so it works on a copy and the original stays
        // available for the comparison.
        std::string inPlace = euc;
        euc2sjisInPlace(inPlace);
        EXPECT_EQ(inPlace, euc2sjis(euc)) << euc;
    }
}

// Long runs of ASCII and of two-byte characters are read many bytes at a
// time; a run that begins after half-width katakana (read in place, the
// text shrinks) or ends at any byte reads as each character alone.
TEST(JconvertConvert, LongRunsReadAsEachCharacterAlone) {
    const std::string ascii40 = "0123456789abcdefghijklmnopqrstuvwxyz<>!?";
    // Each step moves the start of the two-byte run by one byte, from offset 47 down to 23 in the
    // EUC-JP text, so the run begins at every position within an eight-byte word.
    for (size_t cut = 0; cut <= 24; ++cut) {
        // The three leading kana shrink from six bytes to three, so the in-place conversion writes
        // three bytes behind where it reads during the long runs.
        const std::string euc = "x\x8E\xB6\x8E\xB6\x8E\xB6" + ascii40.substr(cut) + "\xA4\xA2\xA4\xA4\xA4\xA6\xA4\xA8\xA4\xAA" +
                                "\xA5\xA2\xA5\xA4\xA5\xA6\xA5\xA8\xB0\xA1" + ascii40.substr(0, 40 - cut) + "\x8E\xB6";
        const std::string sjis = "x\xB6\xB6\xB6" + ascii40.substr(cut) + "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8" +
                                 "\x83\x41\x83\x43\x83\x45\x83\x47\x88\x9F" + ascii40.substr(0, 40 - cut) + "\xB6";
        SCOPED_TRACE(cut);
        EXPECT_EQ(euc2sjis(euc), sjis);
        std::string inPlace = euc;
        euc2sjisInPlace(inPlace);
        EXPECT_EQ(inPlace, sjis);
        EXPECT_EQ(sjis2euc(sjis), euc);
    }
}

// With no second byte to complete it, the first byte is discarded and nothing replaces it. Text
// converted in pieces must therefore not be split inside a character.
TEST(JconvertConvert, LoneFirstByteAtTheEndIsDropped) {
    EXPECT_EQ(euc2sjis("ab\xB4"), "ab");
    EXPECT_EQ(sjis2euc("ab\x8A"), "ab");
    EXPECT_EQ(sjis2jis83("ab\x8A"), "ab");
    EXPECT_EQ(euc2jis83("ab\xB4"), "ab");
    EXPECT_EQ(jis2sjis(ESCB + "\x34\x41\x34"), "\x8A\xBF");
}

class JconvertSample : public ::testing::TestWithParam<const char*> {};

TEST_P(JconvertSample, EucJpSampleIsDetectedAndConverted) {
    const std::string path = testsupport::samplePath(GetParam());
    // A checkout without the sample files skips the test, while a sample that is present but empty
    // fails at the assertion below.
    if (path.empty() || !testsupport::fileExists(path)) GTEST_SKIP() << "sample absent";
    const std::string euc = testsupport::readFile(path);
    ASSERT_FALSE(euc.empty());
    EXPECT_EQ(InCodeCheck(euc), 4);

    const std::string sjis = ConvertJCode(euc, 5);
    std::string ref;
    // The whole file is converted in one call, where a single unknown character would fail it, so
    // the variant of EUC-JP that includes vendor characters is used.
    ASSERT_TRUE(iconvBytes("EUC-JP-MS", "CP932", euc, ref));
    // Whole-file comparisons: EXPECT_TRUE keeps a failure message short.
    EXPECT_TRUE(sjis == ref);
    EXPECT_EQ(InCodeCheck(sjis), 5);
    // Going back must restore each byte, which shows that nothing in the sample was dropped or
    // merged on the way to Shift_JIS.
    EXPECT_TRUE(ConvertJCode(sjis, 4) == euc);
    // JIS has no half-width katakana, so both sources widen them alike.
    const std::string jis = ConvertJCode(sjis, 2);
    EXPECT_EQ(InCodeCheck(jis), 2);
    EXPECT_TRUE(ConvertJCode(euc, 2) == jis);
}

INSTANTIATE_TEST_SUITE_P(Samples, JconvertSample,
                         ::testing::Values("dat-twob-jbbs-eucjp.dat", "subject-twob-jbbs-eucjp.txt"));

// ---------------------------------------------------------------------------
// Text from outside

// "日本語" in each charset, and a few more texts.
const std::string kUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
// Must spell the same characters as kUtf8 and kEuc, since tests feed in one of them and expect
// another.
const std::string kSjis = "\x93\xFA\x96\x7B\x8C\xEA";
const std::string kEuc = "\xC6\xFC\xCB\xDC\xB8\xEC";

TEST(JconvertIncoming, Utf8NeedsMultiByteSequencesAndFullValidity) {
    // One bad sequence rejects the whole text, however much valid UTF-8 surrounds it. C0 AF and E0
    // 80 AF both decode to 2F, which needs one byte; ED A0 80 gives U+D800 and F4 90 80 80 gives
    // U+110000, one past the limit.
    const struct {
        const char* name;
        std::string text;
        // Tolerates an incomplete character at the very end, such as E6 97, the first two bytes of
        // a three-byte one. It does not count as evidence: at least one complete multi-byte
        // sequence is still required.
        bool cutEndAllowed;
        bool utf8;
    } cases[] = {
        {"plain ASCII", "1.dat<>abc (1)\n", false, false},
        {"UTF-8 kanji", "1.dat<>" + kUtf8 + " (1)\n", false, true},
        {"UTF-8 with a four-byte emoji", "\xF0\x9F\x98\x80", false, true},
        {"Shift_JIS kanji", "1.dat<>" + kSjis + " (1)\n", false, false},
        {"EUC-JP kanji", "1.dat<>" + kEuc + " (1)\n", false, false},
        {"overlong slash", "a\xC0\xAF" + kUtf8, false, false},
        {"overlong three-byte form", "\xE0\x80\xAF", false, false},
        {"surrogate half", "\xED\xA0\x80", false, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, false},
        {"stray continuation byte", kUtf8 + "\x80", false, false},
        {"cut at the end of a whole text", kUtf8 + "\xE6\x97", false, false},
        {"cut at the end of a body still arriving", kUtf8 + "\xE6\x97", true, true},
        {"cut first character alone", "\xE6\x97", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMultiByteUtf8(c.text, c.cutEndAllowed), c.utf8) << c.name;
}

TEST(JconvertIncoming, OneDecisionForListsAndLogs) {
    // An EUC-JP line of hiragana alone reads as undecided (6).
    const std::string eucHiragana = "\xA4\xA2\xA4\xA4\xA4\xA6";
    // One line is not enough to settle the charset. An undecided line leaves an EUC-JP verdict
    // standing, but a later Shift_JIS line overrules a first line that looked like EUC-JP.
    const struct {
        const char* name;
        std::string text;
        IncomingCharset charset;
    } cases[] = {
        {"plain ASCII", "1.dat<>abc (1)\n2.dat<>def (2)\n", IncomingCharset::Unknown},
        {"UTF-8", "1.dat<>abc (1)\n2.dat<>" + kUtf8 + " (2)\n", IncomingCharset::Utf8},
        {"Shift_JIS", "1.dat<>" + kSjis + " (1)\n", IncomingCharset::ShiftJis},
        {"EUC-JP throughout", "1.dat<>" + kEuc + " (1)\n2.dat<>" + kEuc + " (2)\n", IncomingCharset::EucJp},
        {"EUC-JP, undecided second line", "1.dat<>" + kEuc + " (1)\n2.dat<>" + eucHiragana + " (2)\n",
         IncomingCharset::EucJp},
        {"EUC-JP one line", "1.dat<>" + kEuc + " (1)\n", IncomingCharset::EucJp},
        {"EUC-looking first line, Shift_JIS rest", "1.dat<>" + kEuc + " (1)\n2.dat<>" + kSjis + " (2)\n",
         IncomingCharset::ShiftJis},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectIncomingCharset(c.text), c.charset) << c.name;
}

TEST(JconvertIncoming, Utf8BecomesShiftJisWithReferencesOrQuestionMarks) {
    // U+00E9 and the emoji U+1F600 have no Shift_JIS form.
    const std::string text = "\xEF\xBB\xBF" + kUtf8 + " caf\xC3\xA9 \xF0\x9F\x98\x80\n";
    // Detection is a separate step, and its result is handed to the conversion. The text opens
    // with the UTF-8 byte order mark, which neither expected result contains.
    const IncomingCharset found = DetectIncomingCharset(text);
    EXPECT_EQ(found, IncomingCharset::Utf8);
    // References are decimal: C3 A9 is U+00E9, written 233, and U+1F600 is written 128512.
    EXPECT_EQ(IncomingToSjis(text, found, UnmappedChar::Reference), kSjis + " caf&#233; &#128512;\n");
    // One question mark stands for a character, not a byte: two bytes for the accented letter and
    // four for the emoji each give a single mark.
    EXPECT_EQ(IncomingToSjis(text, found, UnmappedChar::Question), kSjis + " caf? ?\n");
    EXPECT_EQ(IncomingToSjis(kEuc, DetectIncomingCharset(kEuc), UnmappedChar::Question), kSjis);
    EXPECT_EQ(IncomingToSjis(kSjis, DetectIncomingCharset(kSjis), UnmappedChar::Question), kSjis);
}

struct SampleCharset {
    const char* file;
    IncomingCharset charset;
    const char* words;  // words the converted text holds, spelt in UTF-8
};

class IncomingSample : public ::testing::TestWithParam<SampleCharset> {};

TEST_P(IncomingSample, IsJudgedAndConverted) {
    const std::string path = testsupport::samplePath(GetParam().file);
    if (path.empty() || !testsupport::fileExists(path)) GTEST_SKIP() << "sample absent";
    const std::string raw = testsupport::readFile(path);
    EXPECT_EQ(DetectIncomingCharset(raw), GetParam().charset);
    const std::string sjis = IncomingToSjis(raw, DetectIncomingCharset(raw), UnmappedChar::Question);
    // The output is Shift_JIS, so the UTF-8 words are converted too before the search. For UTF-8
    // samples this is the only check on the converted content.
    EXPECT_NE(sjis.find(utf8ToSjis(GetParam().words)), std::string::npos);
    if (GetParam().charset == IncomingCharset::ShiftJis) {
        // Text already in Shift_JIS must come through byte for byte, including any sequence a
        // conversion might have altered.
        EXPECT_TRUE(sjis == raw);
    } else if (GetParam().charset == IncomingCharset::EucJp) {
        std::string ref;
        ASSERT_TRUE(iconvBytes("EUC-JP-MS", "CP932", raw, ref));
        EXPECT_TRUE(sjis == ref);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, IncomingSample,
    ::testing::Values(
        SampleCharset{"bbsmenu-redpeacock78-multi-utf8.html", IncomingCharset::Utf8, "<b>画像板(ふたば)</b>"},
        SampleCharset{"setting-p2p2ch-utf8.txt", IncomingCharset::Utf8, "BBS_TITLE=P2Pちゃんねる（仮）"},
        SampleCharset{"subject-twob-jbbs-eucjp.txt", IncomingCharset::EucJp, "東方系同人 書店委託情報(424)"},
        SampleCharset{"dat-twob-jbbs-eucjp.dat", IncomingCharset::EucJp, "いわゆる管理スレ。"},
        SampleCharset{"subject-shiwano-2ch.txt", IncomingCharset::ShiftJis, ".dat<>"},
        SampleCharset{"bbsmenu-2chapiproxy-5ch.html", IncomingCharset::ShiftJis, "<B>"},
        SampleCharset{"dat-2chapiproxy-aa-cp932.dat", IncomingCharset::ShiftJis, "名無しさん"}),
    [](const ::testing::TestParamInfo<SampleCharset>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so
        // setting-p2p2ch-utf8.txt becomes setting_p2p2ch_utf8_txt. Names must also be unique, so
        // two sample files may not differ in punctuation alone.
        std::string name = info.param.file;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
