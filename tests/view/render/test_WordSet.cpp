// The one-pass search for many words that the renderer runs over a whole
// thread: the same answer as looking for each word on its own.
#include <gtest/gtest.h>

#include <random>

#include "platform/text/Sjis.h"
#include "support/TestSupport.h"
#include "view/render/details/WordSet.h"

namespace {

std::vector<char> expected(const std::vector<std::string>& words, const std::vector<std::string>& lines)
{
    std::vector<char> found(words.size(), 0);
    for (size_t w = 0; w < words.size(); ++w)
        for (const std::string& line : lines)
            if (!words[w].empty() && sjisFind(line, words[w]) != std::string::npos) found[w] = 1;
    return found;
}

std::vector<char> actual(const std::vector<std::string>& words, const std::vector<std::string>& lines)
{
    viewdetail::WordSet set(words);
    std::vector<char> found(words.size(), 0);
    size_t count = 0;
    for (const std::string& line : lines) count = set.markFound(line, found, count);
    return found;
}

TEST(WordSet, AgreesWithSearchingEachWord)
{
    const std::string a = utf8ToSjis("あ"), ya = utf8ToSjis("ヤ"), fu = utf8ToSjis("フ");
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::vector<std::string> lines;
    } cases[] = {
        {"MixedLengths", {"a", "bc", "xyz", "", "longerword", a}, {"zzbc", "xyzlongerword", a}},
        {"NoneThere", {"qq", "rr", "ss"}, {"abcdef", ""}},
        // "t" and "tp" appear only as the second byte of フ (0x83 0x74): never found.
        {"NotOnSecondBytes", {"t", "tp", "\x74\x70:"}, {fu + "p:", fu + fu}},
        {"SecondByteThenRealMatch", {"tp"}, {fu + "p tp"}},
        {"DoubleByteWords", {a + ya, ya, "\x84\x40"}, {a + a + ya, "\x83\x84\x40"}},
        {"WordAtEnd", {"end!", "d!"}, {"the end!"}},
        {"WordLongerThanText", {"abcdefgh"}, {"abc"}},
    };
    for (const Case& c : cases) EXPECT_EQ(actual(c.words, c.lines), expected(c.words, c.lines)) << c.name;
}

TEST(WordSet, SampleLogAgainstManyWords)
{
    const std::string path = testsupport::samplePath("dat-2chapiproxy-news-1000over.dat");
    if (path.empty()) GTEST_SKIP() << "no samples";
    const std::string text = testsupport::readFile(path);
    std::vector<std::string> lines;
    for (size_t s = 0, e; s < text.size(); s = e + 1) {
        e = text.find('\n', s);
        if (e == std::string::npos) e = text.size();
        lines.push_back(text.substr(s, e - s));
    }
    // Words cut from the log at random places and lengths, so that many
    // occur, some only across a character edge, and some not at all.
    std::mt19937 rng(3);
    std::vector<std::string> words;
    for (int i = 0; i < 300; ++i) {
        const std::string& line = lines[rng() % lines.size()];
        if (line.empty()) continue;
        const size_t at = rng() % line.size();
        words.push_back(line.substr(at, 1 + rng() % 8));
        if (i % 5 == 0) words.back() += "\x01";
    }
    EXPECT_EQ(actual(words, lines), expected(words, lines));
}

}  // namespace
