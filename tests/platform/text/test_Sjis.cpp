#include "platform/text/Sjis.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

// "表" is 0x95 0x5C: its trail byte is the backslash. "ア" is 0x83 0x41: its
// trail byte is "A". "ゃ" is 0x82 0xE1 and "チ" 0x83 0x60.
#define HYO "\x95\x5C"
#define KATA_A "\x83\x41"
#define KATA_CHI "\x83\x60"

TEST(Sjis, CaseFoldingLeavesTrailBytes) {
    EXPECT_EQ(sjisToLowerAscii("AbC" KATA_A "Z"), "abc" KATA_A "z");
    EXPECT_EQ(sjisToUpperAscii("ab" KATA_CHI "z"), "AB" KATA_CHI "Z");  // 0x60 untouched too
    EXPECT_EQ(sjisToUpperAscii("\x83\x61"), "\x83\x61");                   // trail "a" stays small
    EXPECT_EQ(sjisToLowerAscii("A\x83"), "a\x83");                         // lone lead at the end
}

// The search's case folding agrees with Unicode's lower-casing on every
// character of the rows that hold the Latin, Greek and Cyrillic letters
// (and on every single byte); a trail byte is never changed.
TEST(Sjis, FoldCaseFollowsUnicodeForLatinGreekAndCyrillic) {
    for (int b = 0; b < 0x80; ++b) {
        const std::string c(1, static_cast<char>(b));
        const std::string lower = QString::fromLatin1(c.data(), 1).toLower().toStdString();
        EXPECT_EQ(sjisFoldCase(c), lower) << b;
    }
    int folded = 0;
    for (int lead = 0x81; lead <= 0x84; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const std::string c{static_cast<char>(lead), static_cast<char>(trail)};
            const QString u = sjisToQString(c);
            if (u.size() != 1 || u == QStringLiteral("?") || u.at(0).unicode() == 0xFFFD) continue;
            std::string expected = qstringToSjis(u.toLower());
            if (expected.size() != 2) expected = c;
            EXPECT_EQ(sjisFoldCase(c), expected) << std::hex << lead << " " << trail;
            if (expected != c) ++folded;
        }
    }
    EXPECT_EQ(folded, 26 + 24 + 33);
    // ア (83 41) and ヂ (83 61) stay apart; a lone lead byte stays.
    EXPECT_EQ(sjisFoldCase(sj("アヂAa")), sj("アヂaa"));
    EXPECT_EQ(sjisFoldCase(std::string("\x83") + "A"), std::string("\x83") + "A");
    const struct {
        const char* text;
        bool hasCase;
    } cases[] = {{"abc", true}, {"ア", false}, {"ヂ", false}, {"表示", false}, {"ａ", true}, {"Ω", true},
                 {"я", true}, {"123 !", false}};
    for (const auto& c : cases) EXPECT_EQ(sjisHasCase(sj(c.text)), c.hasCase) << c.text;
}

TEST(Sjis, CutToBytesNeverLeavesHalfACharacter) {
    const std::string a = utf8ToSjis("あい");  // two two-byte characters
    // Characters whose second byte could also begin one: whether the last
    // byte kept is a whole character is told only by reading from the start.
    const std::string memo = utf8ToSjis("メモ");   // 83 81, 83 82
    const std::string nihon = utf8ToSjis("日本");  // 93 FA, 96 7B
    struct Case {
        std::string text;
        size_t max;
        std::string expected;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {a, 4, a},
        {a, 3, a.substr(0, 2)},             // not into the second character
        {a, 1, ""},                         // not half of the first
        {"x" + a, 2, "x"},
        {std::string("ab\x82"), 3, std::string("ab\x82")},  // a lead byte at the end stays
        {memo, 2, memo.substr(0, 2)},       // ends on 0x81, a second byte
        {memo, 3, memo.substr(0, 2)},
        {"x" + memo, 3, "x" + memo.substr(0, 2)},
        {nihon, 2, nihon.substr(0, 2)},     // ends on 0xFA, a second byte
        {nihon, 3, nihon.substr(0, 2)},
        {nihon + nihon, 4, nihon},
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sjisCutToBytes(c.text, c.max), c.expected) << c.max;
}

TEST(Sjis, StartsWithNoCaseAt) {
    const struct {
        const char* s;
        size_t at;
        const char* word;
        bool expected;
    } cases[] = {
        {"HTTP://a/", 0, "http://", true},
        {"x<FoNt color>", 2, "font", true},
        {"&AMP;", 1, "amp", true},
        {"&am", 1, "amp", false},    // runs out
        {"abc", 3, "", true},        // an empty word at the end
        {"abc", 4, "a", false},      // past the end
        {"fonx", 0, "font", false},
    };
    for (const auto& c : cases) EXPECT_EQ(startsWithNoCaseAt(c.s, c.at, c.word), c.expected) << c.s << " @" << c.at;
}

TEST(Sjis, FindNeverStartsOnATrailByte) {
    struct Case {
        const char* name;
        std::string hay, needle;
        size_t from;
        bool ignoreCase;
        size_t want;
    };
    const size_t npos = std::string::npos;
    const Case cases[] = {
        {"backslash inside kanji", HYO "x", "\\", 0, false, npos},
        {"real backslash after kanji", HYO "\\", "\\", 0, false, 2},
        {"letter inside katakana", KATA_A, "A", 0, false, npos},
        {"letter after katakana", KATA_A "A", "A", 0, false, 2},
        {"ignore case skips trail", KATA_A "a", "A", 0, true, 2},
        {"ignore case hits trail only", KATA_A, "a", 0, true, npos},
        {"needle spanning trail and next lead", "\x83\x41\x83\x41", "\x41\x83", 0, false, npos},
        {"two-byte needle", "ab" HYO "c", HYO, 0, false, 2},
        {"from past first match", "aXbX", "X", 2, false, 3},
        {"from on a trail byte", HYO "\\", "\\", 1, false, 2},
        {"from past the end", "abc", "c", 4, false, npos},
        {"ascii ignore case", "Hello World", "WORLD", 0, true, 6},
        {"empty needle", "abc", "", 1, false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sjisFind(c.hay, c.needle, c.from, c.ignoreCase), c.want) << c.name;
}

TEST(Sjis, ReplaceAllRespectsCharacters) {
    struct Case {
        const char* name;
        std::string s, from, to;
        bool ignoreCase;
        std::string want;
    };
    const Case cases[] = {
        {"trail 0x5C kept", HYO "\\" HYO, "\\", "/", false, HYO "/" HYO},
        {"trail letter kept", KATA_A "A" KATA_A, "A", "b", false, KATA_A "b" KATA_A},
        {"ignore case", KATA_A "aA", "a", "x", true, KATA_A "xx"},
        {"no overlap", "aaaa", "aa", "b", false, "bb"},
        {"replacement not searched again", "ab", "a", "aa", false, "aab"},
        {"kanji to ascii", "x" HYO "y" HYO, HYO, "-", false, "x-y-"},
        {"empty from changes nothing", "abc", "", "x", false, "abc"},
        {"to empty deletes", "a<br>b<BR>", "<br>", "", true, "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sjisReplaceAll(c.s, c.from, c.to, c.ignoreCase), c.want) << c.name;
}

TEST(Sjis, ConvertsThroughUnicode) {
    // "日本語表示ア\~" in Shift_JIS; 0x5C and 0x7E stay backslash and tilde.
    const std::string sjis = "\x93\xFA\x96\x7B\x8C\xEA" HYO "\x8E\xA6" KATA_A "\\~";
    const QString text = sjisToQString(sjis);
    EXPECT_EQ(text, QString::fromUtf8("日本語表示ア\\~"));
    EXPECT_EQ(qstringToSjis(text), sjis);
    EXPECT_EQ(sjisToUtf8(sjis), "日本語表示ア\\~");
    EXPECT_EQ(utf8ToSjis("日本語表示ア\\~"), sjis);
    // CP932's own characters: circled one, NEC row 13, IBM extension.
    EXPECT_EQ(sjisToUtf8("\x87\x40"), "①");
    EXPECT_EQ(utf8ToSjis("①～"), "\x87\x40\x81\x60");
}

TEST(Sjis, UnmappableBecomesQuestionMark) {
    EXPECT_EQ(utf8ToSjis("a\xF0\x9F\x98\x80" "b"), "a?b");          // emoji
    EXPECT_EQ(utf8ToSjis("a\xED\x95\x9C" "b"), "a?b");              // hangul
    EXPECT_EQ(utf8ToSjis("a\xFF" "b"), "a?b");                      // broken UTF-8
    EXPECT_EQ(qstringToSjis(QString::fromUtf8("x\xF0\x9F\x98\x80")), "x?");
    EXPECT_EQ(sjisToUtf8("a\x80" "b"), "a?b");                      // byte not in CP932
    EXPECT_EQ(sjisToUtf8("a\x85\x40" "b"), "a?b");                  // unassigned pair: one "?"
    EXPECT_EQ(sjisToUtf8("a\x93"), "a?");                           // cut after a lead byte
    EXPECT_EQ(sjisToUtf8(""), "");
}

TEST(Sjis, ConversionsKeepNoStateBetweenCallsNorThreads) {
    const std::string sjis = "\x93\xFA\x96\x7B" HYO KATA_A;
    const std::string utf8 = "日本表ア";
    // a call that ended inside a character leaves nothing for the next one
    EXPECT_EQ(sjisToUtf8("a\x93"), "a?");
    EXPECT_EQ(sjisToUtf8(sjis), utf8);
    EXPECT_EQ(utf8ToSjis("a\xE6\x97"), "a?");
    EXPECT_EQ(utf8ToSjis(utf8), sjis);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (sjisToUtf8(sjis) != utf8 || utf8ToSjis(utf8) != sjis || utf8ToSjis("a\xFF") != "a?")
                    ++wrong;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Sjis, RealAsciiArtLogRoundTripsThroughUnicode) {
    const std::string path = testsupport::samplePath("dat-2chapiproxy-aa-cp932.dat");
    if (path.empty()) GTEST_SKIP() << "no samples";
    const std::string bytes = testsupport::readFile(path);
    const QString text = sjisToQString(bytes);
    EXPECT_EQ(qstringToSjis(text), bytes);  // nothing turned into "?" on the way
}

namespace {

// Converts in its destructor, as a model object saving its files at exit does.
struct ConvertsWhenDestroyed {
    std::string* result;
    ~ConvertsWhenDestroyed() { *result = sjisToUtf8(utf8ToSjis("板一覧")); }
};

}  // namespace

// Destructors run in the reverse order of construction: an object made before
// a thread's first conversion is destroyed after the thread's kept handles.
// Its conversions must still work, never reach the freed handles.
TEST(SjisConversion, ConversionAfterTheThreadsHandlesAreGone)
{
    std::string result;
    std::thread([&] {
        thread_local ConvertsWhenDestroyed late{nullptr};
        late.result = &result;
        EXPECT_EQ(sjisToUtf8(utf8ToSjis("スレッド")), "スレッド");
    }).join();
    EXPECT_EQ(result, "板一覧");
}

namespace {

// UTF-8 of a code point (no check: surrogates are made as well).
std::string utf8Of(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

}  // namespace

// A long text is converted by a table made of iconv's answers, a short one
// by iconv itself: the two give the same bytes for every code point of the
// Basic Multilingual Plane and beyond, and for every kind of broken UTF-8
// (stray and cut sequences, overlong forms, surrogates, bytes no UTF-8
// holds), with "?" or a character reference in place of what CP932 lacks,
// and nothing for the language tags, which iconv passes over.
TEST(Sjis, LongTextsConvertAsShortOnesDo) {
    std::vector<std::string> pieces;  // each converted alone by iconv
    std::string piece;
    auto add = [&](const std::string& s) {
        piece += s;
        piece += '|';
        if (piece.size() > 4000) {
            pieces.push_back(piece);
            piece.clear();
        }
    };
    for (uint32_t cp = 0x80; cp < 0x10000; ++cp) add(utf8Of(cp));  // surrogates included
    for (uint32_t cp : {0x10000u, 0x1F600u, 0x20B9Fu, 0xDFFFFu, 0xE0000u, 0xE0041u, 0xE007Fu, 0xE0080u, 0x10FFFFu,
                        0x110000u, 0x13FFFFu})
        add(utf8Of(cp));
    for (unsigned a = 0x80; a <= 0xFF; ++a) {
        add(std::string(1, static_cast<char>(a)));  // alone
        for (unsigned b : {0x00u, 0x41u, 0x7Fu, 0x80u, 0x8Fu, 0x90u, 0x9Fu, 0xA0u, 0xBFu, 0xC0u, 0xE3u, 0xFFu}) {
            add(std::string{static_cast<char>(a), static_cast<char>(b)});
            add(std::string{static_cast<char>(a), static_cast<char>(b), '\x80'});
            add(std::string{static_cast<char>(a), static_cast<char>(b), '\x80', '\x80'});
        }
    }
    uint32_t seed = 73;
    for (int i = 0; i < 4000; ++i) {
        std::string soup;
        for (int k = 0; k < 6; ++k) {
            seed = seed * 1103515245u + 12345u;
            soup += static_cast<char>(0x80 + ((seed >> 16) & 0x7F));
        }
        add(soup);
    }
    pieces.push_back(piece);
    // Three-byte characters back to back, as a post's text has them, with
    // what CP932 lacks, surrogates and broken sequences among them.
    std::string run;
    for (uint32_t cp = 0x800; cp < 0x10000; ++cp) {
        run += utf8Of(cp);
        if (cp % 997 == 0) run += "\xE3\x81";
        if (cp % 1999 == 0) run += '\x80';
        if (run.size() > 4000) {
            pieces.push_back(run);
            run.clear();
        }
    }
    pieces.push_back(run);
    // A piece cut at its end, inside a character: the text ends there.
    pieces.push_back("\xE3\x81\x82\xE3\x81");

    const std::string padding(20000, 'a');
    for (const std::string& p : pieces) {
        ASSERT_LT(p.size(), 8000u);
        EXPECT_EQ(utf8ToSjis(padding + p), padding + utf8ToSjis(p));
        EXPECT_EQ(utf8ToSjisWithReferences(padding + p), padding + utf8ToSjisWithReferences(p));
    }
    // The pieces of one long text (its lines), each converted as it is taken.
    for (const bool references : {false, true})
        for (const std::string& p : pieces)
            EXPECT_EQ(utf8PieceToSjis(p, references), references ? utf8ToSjisWithReferences(p) : utf8ToSjis(p));
}
