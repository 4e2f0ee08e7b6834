// The board's state list is kept in one order: by each line with the ASCII
// letters of its one-byte characters made small, then by the line itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/lists/BoardMove.h"
#include "model/objects/ModelHelpers.h"
#include "platform/files/StringList.h"

namespace {

// The order as the list has always been sorted: each line copied into lower
// case, a stable sort by those copies, then by the lines themselves. Gives
// the lines' first places, so that equal lines are told apart.
std::vector<size_t> referenceOrder(const std::vector<std::string>& lines)
{
    std::vector<size_t> order(lines.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&lines](size_t x, size_t y) {
        const std::string &a = lines[x], &b = lines[y];
        const int c = lowerAscii(a).compare(lowerAscii(b));
        return c != 0 ? c < 0 : a < b;
    });
    return order;
}

std::vector<std::string> linesIn(const std::vector<std::string>& lines, const std::vector<size_t>& order)
{
    std::vector<std::string> out;
    for (size_t i : order)
        out.push_back(lines[i]);
    return out;
}

// Sorts the lines as a list, each with its first place as its object, and
// checks that each object went with its line, equal lines keeping their
// order.
std::vector<std::string> sorted(const std::vector<std::string>& lines)
{
    StringList list;
    for (size_t i = 0; i < lines.size(); ++i)
        list.addObject(lines[i], reinterpret_cast<void*>(i + 1));
    sortStateLines(list);
    std::vector<size_t> places;
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) {
        places.push_back(reinterpret_cast<size_t>(list.object(i)) - 1);
        out.push_back(list[i]);
    }
    EXPECT_EQ(referenceOrder(lines), places);
    return out;
}

std::vector<std::string> referenceLines(const std::vector<std::string>& lines)
{
    return linesIn(lines, referenceOrder(lines));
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
        // ... also when the first byte ends a long run the lines share.
        {"0123456\x83" "Az", "0123456\x83" "ab", "01234567\x83" "Az", "01234567\x83" "ab"},
        // A lone first byte at the end, and one before a byte that cannot follow it.
        {"x=\x83", "x=\x83\x7f" "A", "x=\x83\x7f" "a", "x=\x83\x7f"},
        // A prefix of another line comes first, and high bytes after ASCII.
        {"http://a/b=1\tz", "http://a/b=1", "http://a/b=1\t\x82\xa0", "http://a/b=1\tZ"},
    };
    for (const auto& lines : cases) {
        SCOPED_TRACE(::testing::PrintToString(lines));
        EXPECT_EQ(referenceLines(lines), sorted(lines));
        std::vector<std::string> reversed(lines.rbegin(), lines.rend());
        EXPECT_EQ(referenceLines(reversed), sorted(reversed));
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
    EXPECT_EQ(referenceLines(many), sorted(many));
    // In order already, it stays as it is.
    const std::vector<std::string> ordered = referenceLines(many);
    EXPECT_EQ(ordered, sorted(ordered));
}

// A save mostly finds the list in order but for a line or a few: a new
// thread's line added at the end, or a line changed in place.
TEST(StateLineOrder, ANearlyOrderedListEndsAsAWholeSortWouldOrderIt)
{
    std::vector<std::string> ordered;
    std::mt19937 random(11);
    for (int i = 0; i < 500; ++i)
        ordered.push_back("http://a.example/news/dat/" + std::to_string(1700000000 + random() % 300) + ".dat=" +
                          std::to_string(i % 7));
    ordered = referenceLines(ordered);  // with equal lines side by side

    const auto plus = [&ordered](std::vector<std::string> added) {
        std::vector<std::string> lines = ordered;
        lines.insert(lines.end(), added.begin(), added.end());
        return lines;
    };
    std::vector<std::vector<std::string>> cases = {
        // One line at the end: before all, among them, after all, equal to
        // lines of the head (it goes after them), in another case.
        plus({"http://a.example/news/dat/1.dat=1"}),
        plus({"http://A.EXAMPLE/news/dat/1700000150.dat=3"}),
        plus({"http://b.example/news/dat/1.dat=1"}),
        plus({ordered[250]}),
        plus({ordered.front(), ordered.back()}),
        // A few at the end, out of order among themselves and equal to each other.
        plus({"http://b.example/x=1", "http://a.example/news/dat/1700000100.dat=9", "http://b.example/x=1",
              "http://a.example/news/dat/1.dat=1", ordered[10]}),
    };
    // A line in the middle changed so that it belongs elsewhere.
    std::vector<std::string> changed = ordered;
    changed[200] = "http://a.example/news/dat/1700000299.dat=0";
    cases.push_back(changed);
    changed = ordered;
    changed[0] = "http://z.example/1.dat=0";
    cases.push_back(changed);
    for (const auto& lines : cases) {
        SCOPED_TRACE(lines.size());
        EXPECT_EQ(referenceLines(lines), sorted(lines));
    }
}

}  // namespace
