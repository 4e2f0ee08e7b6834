/*
 * Pins down byte for byte how text is converted between line-end kinds, Base64, UUencode, BinHex
 * and encoded header words. Tables of input and expected output cover the rules, while the layout
 * tests use sampleBytes at sizes around each encoder's line limit. Each encoder is compared with
 * literal output as well as with its own decoder, so a mistake made alike in both still shows.
 * Header words go through ISO-2022-JP, for which the constants hold the same characters in both
 * encodings.
 */
#include "shared/text/TransferEncoding.h"

#include "shared/text/Jconvert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string CRLF = "\r\n";
// ESCB switches ISO-2022-JP text to two-byte characters and ESCJ switches it back to single bytes.
const std::string ESCB = "\x1B$B";
const std::string ESCJ = "\x1B(J";

// 漢字 in Shift_JIS and in JIS; 日本 likewise.
const std::string KANJI_SJIS = "\x8A\xBF\x8E\x9A";
const std::string KANJI_JIS = "\x34\x41\x3B\x7A";
const std::string NIHON_SJIS = "\x93\xFA\x96\x7B";
const std::string NIHON_JIS = "\x46\x7C\x4B\x5C";

// Bytes 0..255 repeated, so every value and bit pattern is met.
std::string sampleBytes(size_t n) {
    std::string s(n, '\0');
    // Because 7 is odd, the steps meet all 256 values before repeating: 3, 10, 17 and on to 255 at
    // i = 36, then 6. The sequence does not depend on n, so a shorter sample is a prefix of a
    // longer one.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

// The codes are 0 for none, 1 for CR LF, 2 for a lone CR and 3 for LF; later line ends of another
// kind do not change the answer.
TEST(ReturnCode, CheckFindsTheFirstLineEnd) {
    struct Case {
        std::string text;
        int code;
    } cases[] = {
        {"", 0},
        {"no line end", 0},
        {"a\r\nb\nc\n", 1},
        {"a\nb\r\n", 3},
        {"a\rb\r\n", 2},
        {"ends in a lone CR\r", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(ReturnCodeCheck(c.text), c.code) << c.text;
}

// A conversion replaces one source kind only, and an unknown source returns the text as it is.
// With source 1 the byte after a CR is dropped unread, so "b\rcd" loses its c.
TEST(ReturnCode, ConvertTable) {
    struct Case {
        const char* name;
        std::string text;
        int source;  // -1: detect with ConvertReturnCode
        int target;
        std::string expect;
    } cases[] = {
        {"CR LF to LF", "a\r\nb\r\n", -1, 3, "a\nb\n"},
        {"LF to CR LF", "a\nb", -1, 1, "a\r\nb"},
        {"CR to LF", "a\rb\r", -1, 3, "a\nb\n"},
        {"no line end stays", "abc", -1, 1, "abc"},
        {"target 0 removes line ends", "a\r\nb\r\nc", -1, 0, "abc"},
        {"only the kind found is converted", "a\nb\r\nc", -1, 2, "a\rb\r\rc"},
        {"CR LF source takes every CR with the byte after it", "a\r\nb\rcd", 1, 3, "a\nb\nd"},
        {"CR LF source with a CR at the end", "x\r", 1, 3, "x\n"},
        {"same source and target", "a\r\nb", 1, 1, "a\r\nb"},
        {"source 0", "a\r\nb", 0, 3, "a\r\nb"},
        {"unknown source", "a\r\nb", 7, 3, "a\r\nb"},
    };
    for (const auto& c : cases) {
        const std::string got = c.source < 0 ? ConvertReturnCode(c.text, c.target)
                                             : StrictConvertReturnCode(c.text, c.source, c.target);
        EXPECT_EQ(got, c.expect) << c.name;
    }
}

TEST(Base64, KnownVectors) {
    // The last plain text needs an explicit length, as a C string would end before its zero byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
        {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {std::string("\xFF\xFE\x00", 3), "//4A"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(EncodeBase64(plain), encoded) << plain;
        EXPECT_EQ(DecodeBase64(encoded), plain) << encoded;
    }
}

// 57 bytes make 19 groups of 4 characters, exactly one line. A full line gets its break even when
// nothing follows, but empty input gets none.
TEST(Base64, LineBreaksAfterEvery76Characters) {
    const std::string lb = "<br>";
    const std::string e57 = EncodeBase64R(sampleBytes(57), lb);
    EXPECT_EQ(e57.size(), 76u + lb.size());
    EXPECT_EQ(e57.substr(76), lb);

    const std::string e58 = EncodeBase64R(sampleBytes(58), lb);
    EXPECT_EQ(e58.size(), 76u + lb.size() + 4);
    EXPECT_EQ(e58.substr(76, lb.size()), lb);
    EXPECT_EQ(e58.substr(e58.size() - 2), "==");

    const std::string e114 = EncodeBase64R(sampleBytes(114), lb);
    EXPECT_EQ(e114, e57.substr(0, 76) + lb + EncodeBase64(sampleBytes(114)).substr(76) + lb);
    EXPECT_EQ(EncodeBase64R("", lb), "");
}

// Leftover characters carry 6 bits each: three give two whole bytes, two give one, and a single
// one is too short for a byte.
TEST(Base64, DecoderRules) {
    struct Case {
        const char* name;
        std::string encoded, plain;
    } cases[] = {
        {"line ends at group starts are skipped", "Zm9v\r\nYmFy\r\n", "foobar"},
        {"decoding goes on after a padded group", "Zg==Zm8=", "ffo"},
        {"three characters left over", "Zm9vYmE", "fooba"},
        {"two characters left over", "Zm9vYg", "foob"},
        {"one character left over gives nothing", "Zm9vY", "foo"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeBase64(c.encoded), c.plain) << c.name;
}

// The first character is the byte count plus 32, so 45 gives "M" (77). "Cat" splits into 16, 54, 5
// and 52, which plus 32 read "0V%T". A line of count zero ends the data.
TEST(UUencode, LineLayout) {
    const std::string lb = CRLF;
    const std::string e45 = EncodeUU(sampleBytes(45), lb);
    EXPECT_EQ(e45.size(), 1 + 60 + 2 + 1 + 2u);
    EXPECT_EQ(e45[0], 'M');
    EXPECT_EQ(e45.substr(61), CRLF + "`" + CRLF);

    const std::string e1 = EncodeUU("A", lb);  // 0x41: values 16 and 16
    EXPECT_EQ(e1, "!00``" + CRLF + "`" + CRLF);

    EXPECT_EQ(EncodeUU("", lb), "`" + CRLF);
    EXPECT_EQ(EncodeUU("Cat", lb), "#0V%T" + CRLF + "`" + CRLF);
    // A zero value is written as a grave accent, not a blank.
    EXPECT_EQ(EncodeUU(std::string(3, '\0'), lb), "#````" + CRLF + "`" + CRLF);
}

// A count below 45 marks the last line, so the second "Cat" is never read.
TEST(UUencode, DecodingStopsAtTheFirstShortLine) {
    EXPECT_EQ(DecodeUU("#0V%T\r\n#0V%T\r\n`\r\n"), "Cat");
    const std::string full = sampleBytes(45);
    EXPECT_EQ(DecodeUU(EncodeUU(full + full + "xy", CRLF)), full + full + "xy");
}

TEST(BinHex, LineLayout) {
    const std::string lb = CRLF;
    const std::string e47 = EncodeBinHex(sampleBytes(47), lb);
    EXPECT_EQ(e47.size(), 65u);
    EXPECT_EQ(e47.front(), ':');
    EXPECT_EQ(e47.back(), ':');
    EXPECT_EQ(e47.find(lb), std::string::npos);

    // The opening colon takes a column, so the first line holds 63 encoded characters and the
    // break falls inside a group, between its third and fourth. The decoder must therefore skip
    // line ends there. At 47 bytes the closing colon follows without a break.
    const std::string e48 = EncodeBinHex(sampleBytes(48), lb);
    ASSERT_EQ(e48.size(), 64u + 2 + 2);
    EXPECT_EQ(e48.substr(64, 2), lb);
    EXPECT_EQ(e48.back(), ':');

    EXPECT_EQ(EncodeBinHex(std::string(3, '\0'), lb), ":!!!!:");
    EXPECT_EQ(EncodeBinHex("", lb), "::");
}

// Characters read before the stop still count: two give one byte and three give two.
TEST(BinHex, DecoderStopsAtACharacterOutsideTheAlphabet) {
    struct Case {
        const char* name;
        std::string encoded, plain;
    } cases[] = {
        {"complete group", ":!!!!:", std::string(3, '\0')},
        {"terminator as third character", ":!!:", std::string(1, '\0')},
        {"terminator as fourth character", ":!!!:", std::string(2, '\0')},
        {"terminator as first character", "::", ""},
        {"a letter left out of the alphabet ends it too", ":!!!!!!g!:", std::string(3, '\0') + '\0'},
        {"line break between third and fourth", ":!!!\r\n!:", std::string(3, '\0')},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeBinHex(c.encoded), c.plain) << c.name;
}

TEST(TransferEncodings, EveryEncoderRoundTripsWithCrLf) {
    // The sizes surround the line limits: 45 and 90 for UUencode, 48 for BinHex, 57 for Base64.
    for (size_t n : {0, 1, 2, 3, 44, 45, 46, 47, 48, 56, 57, 58, 89, 90, 91, 300, 1000}) {
        const std::string data = sampleBytes(n);
        EXPECT_EQ(DecodeBase64(EncodeBase64R(data, CRLF)), data) << n;
        EXPECT_EQ(DecodeBase64(EncodeBase64(data)), data) << n;
        EXPECT_EQ(DecodeUU(EncodeUU(data, CRLF)), data) << n;
        EXPECT_EQ(DecodeBinHex(EncodeBinHex(data, CRLF)), data) << n;
    }
}

// Single-byte katakana such as B1 B2 stays as it is. A word holds ESCB but no closing escape; the
// decoder adds ESCJ itself.
TEST(HeaderWords, CreateEncodesEachDoubleByteRun) {
    EXPECT_EQ(CreateHeaderString("plain ascii \xB1\xB2"), "plain ascii \xB1\xB2");
    const std::string expect = "Re: =?ISO-2022-JP?B?" + EncodeBase64(ESCB + KANJI_JIS) +
                               "?= and =?ISO-2022-JP?B?" + EncodeBase64(ESCB + NIHON_JIS) + "?=!";
    EXPECT_EQ(CreateHeaderString("Re: " + KANJI_SJIS + " and " + NIHON_SJIS + "!"), expect);
    EXPECT_EQ(CreateHeaderString(KANJI_SJIS), "=?ISO-2022-JP?B?GyRCNEE7eg==?=");
}

TEST(HeaderWords, DecodeTable) {
    struct Case {
        const char* name;
        std::string header, expect;
    } cases[] = {
        {"one word", "Subject: =?ISO-2022-JP?B?GyRCNEE7eg==?= end",
         "Subject: " + ESCB + KANJI_JIS + ESCJ + " end"},
        {"prefix in small letters", "=?iso-2022-jp?b?GyRCNEE7eg==?=", ESCB + KANJI_JIS + ESCJ},
        {"blank between two words stays",
         "=?ISO-2022-JP?B?GyRCNEE7eg==?= =?ISO-2022-JP?B?GyRCRnxLXA==?=",
         ESCB + KANJI_JIS + ESCJ + " " + ESCB + NIHON_JIS + ESCJ},
        {"a ?= before the word leaves its text undecoded", "a?= =?ISO-2022-JP?B?GyRC?=",
         "a?= " + ESCJ + "GyRC?="},
        {"other encoded words stay", "=?UTF-8?B?5ryi?=", "=?UTF-8?B?5ryi?="},
        {"no closing mark: only the prefix goes", "x =?ISO-2022-JP?B?GyRC", "x GyRC"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeHeaderString(c.header), c.expect) << c.name;
}

TEST(HeaderWords, CreateThenDecodeGivesTheTextBack) {
    for (const std::string& s :
         {std::string("ascii only"), "Re: " + KANJI_SJIS + " & " + NIHON_SJIS, KANJI_SJIS + NIHON_SJIS}) {
        // Decoding leaves JIS bytes, so jis2sjis must run last to restore the input.
        EXPECT_EQ(jis2sjis(DecodeHeaderString(CreateHeaderString(s))), s);
    }
}

}  // namespace
