// Which stored posts a thread tab writes.
#include <gtest/gtest.h>

#include <numeric>

#include "view/popup/StoredPostWindow.h"

namespace {

// Checks which zero-based post indexes StoredPostsToWrite picks for given counts, window and file
// flag; each row of the table pairs one input with the exact list expected, built from inclusive
// runs.
std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}
// Puts index 0 ahead of a run that leaves it out. With a window of 100, range(901, 999) holds 99
// indexes and the added 0 makes it 100.
std::vector<int> withFirst(std::vector<int> rest)
{
    rest.insert(rest.begin(), 0);
    return rest;
}

TEST(StoredPostWindow, Cases)
{
    struct Case {
        const char* name;
        int entries, posts, window;
        bool toFile;
        std::vector<int> out;
    } cases[] = {
        {"NoWindow", 5, 5, 0, false, range(0, 4)},
        {"FileGetsAll", 1000, 1000, 100, true, range(0, 999)},
        {"PostOneAndTheLast", 1000, 1000, 100, false, withFirst(range(901, 999))},
        {"ExactlyTheWindow", 100, 100, 100, false, range(0, 99)},
        {"OneShorterThanTheWindow", 99, 99, 100, false, range(0, 98)},
        {"MuchShorter", 3, 3, 100, false, range(0, 2)},
        {"Empty", 0, 0, 100, false, {}},
        {"SinglePost", 1, 1, 1, false, {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(StoredPostsToWrite(c.entries, c.posts, c.window, c.toFile), c.out) << c.name;
}

}  // namespace
