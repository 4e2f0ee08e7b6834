// The board's state list is kept in one order: by each line with the ASCII
// letters of its one-byte characters made small, then by the line itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/lists/BoardMove.h"
#include "model/objects/ModelHelpers.h"
#include "platform/StringList.h"

namespace {

// The order as the list has always been sorted: each line copied into lower
// case, a stable sort by those copies, then by the lines themselves.
std::vector<std::string> referenceOrder(std::vector<std::string> lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        const int c = lowerAscii(a).compare(lowerAscii(b));
        return c != 0 ? c < 0 : a < b;
    });
    return lines;
}

std::vector<std::string> sorted(const std::vector<std::string>& lines)
{
    StringList list;
    for (size_t i = 0; i < lines.size(); ++i)
        list.addObject(lines[i], reinterpret_cast<void*>(i + 1));
    sortStateLines(list);
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) {
        // Each line's object goes with it.
        EXPECT_EQ(lines[reinterpret_cast<size_t>(list.object(i)) - 1], list[i]);
        out.push_back(list[i]);
    }
    return out;
}

TEST(StateLineOrder, LinesAreOrderedAsTheirLowerCaseCopiesWouldOrderThem)
{
    // "\x83\x41" (a katakana) has 'A' as its second byte, which is no
    // letter and is never made small.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"http://a/b/dat/1.dat=1"},
        // Case alone tells them apart: the small-letter copies tie, the lines decide.
        {"http://A/b/dat/1.dat=1", "http://a/b/dat/1.dat=1", "http://a/B/dat/1.dat=1"},
        // A capital after a two-byte character's first byte is its second byte.
        {"x=\x83\x41", "x=\x83\x61", "x=\x83" "a", "x=\x83" "B", "x=a", "x=A"},
        // A lone first byte at the end, and one before a byte that cannot follow it.
        {"x=\x83", "x=\x83\x7f" "A", "x=\x83\x7f" "a", "x=\x83\x7f"},
        // A prefix of another line comes first, and high bytes after ASCII.
        {"http://a/b=1\tz", "http://a/b=1", "http://a/b=1\t\x82\xa0", "http://a/b=1\tZ"},
    };
    for (const auto& lines : cases) {
        SCOPED_TRACE(::testing::PrintToString(lines));
        EXPECT_EQ(referenceOrder(lines), sorted(lines));
        std::vector<std::string> reversed(lines.rbegin(), lines.rend());
        EXPECT_EQ(referenceOrder(reversed), sorted(reversed));
    }

    // Many lines of a real list's shape, shuffled.
    std::vector<std::string> many;
    std::mt19937 random(7);
    const char* hosts[] = {"http://Hayabusa.example", "http://hayabusa.example", "https://X.example"};
    for (int i = 0; i < 2000; ++i) {
        std::string line = std::string(hosts[random() % 3]) + "/news/dat/" + std::to_string(1700000000 + random() % 500) +
                           ".dat=" + std::to_string(i) + "\t";
        line += i % 2 ? "\x83\x41\x83\x5a" : "Title";
        many.push_back(line);
    }
    std::shuffle(many.begin(), many.end(), random);
    EXPECT_EQ(referenceOrder(many), sorted(many));
    // In order already, it stays as it is.
    const std::vector<std::string> ordered = referenceOrder(many);
    EXPECT_EQ(ordered, sorted(ordered));
}

}  // namespace
