// The many short strings of a long log, cut from bulk blocks: they read and
// free as any other, from any thread, and a block goes back to the system
// once all that was cut from it is freed and its thread has moved on.
#include "platform/BulkAlloc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

using testsupport::residentKb;

namespace {

// Lines as a log's are: some hundred bytes each, each a string of its own.
std::vector<std::string> makeLines(size_t count, size_t length, bool bulk)
{
    std::vector<std::string> lines;
    lines.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string line;
        {
            BulkAllocScope scope(bulk);
            line = std::string(length, static_cast<char>('a' + i % 26)) + std::to_string(i);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool linesIntact(const std::vector<std::string>& lines, size_t length)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] != std::string(length, static_cast<char>('a' + i % 26)) + std::to_string(i))
            return false;
    return true;
}

class BulkAllocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bulkAllocAvailable())
            GTEST_SKIP() << "no bulk blocks in this build (address or thread checks)";
        endBulkBlock();
        before_ = bulkBlocksInUse();
    }
    size_t before_ = 0;
};

}  // namespace

TEST_F(BulkAllocTest, LinesMadeInAScopeHoldBlocksUntilTheyAndTheirThreadLetGo)
{
    // About 9 MB: several blocks.
    std::vector<std::string> lines = makeLines(30000, 300, true);
    EXPECT_GE(bulkBlocksInUse(), before_ + 4);
    EXPECT_TRUE(linesIntact(lines, 300));
    // Every second line freed, the rest made anew outside the scope (from
    // the heap) from what they held: the text stays right.
    for (size_t i = 0; i < lines.size(); i += 2)
        std::string().swap(lines[i]);
    for (size_t i = 1; i < lines.size(); i += 2)
        lines[i] = lines[i] + "!";
    for (size_t i = 1; i < lines.size(); i += 2)
        ASSERT_EQ(lines[i], std::string(300, static_cast<char>('a' + i % 26)) + std::to_string(i) + "!") << i;
    // Each line has left its block now: all but the thread's current one
    // are back; that one goes when the thread moves on.
    EXPECT_EQ(bulkBlocksInUse(), before_ + 1);
    endBulkBlock();
    EXPECT_EQ(bulkBlocksInUse(), before_);
}

TEST_F(BulkAllocTest, TheMemoryGoesBackToTheSystemWhenTheLinesGo)
{
    long base = residentKb();
    std::vector<std::string> lines = makeLines(100000, 300, true);
    endBulkBlock();
    const long held = residentKb();
    EXPECT_GT(held - base, 20 * 1024) << "30 MB of lines";
    lines = {};
    EXPECT_EQ(bulkBlocksInUse(), before_);
    EXPECT_LT(residentKb() - base, (held - base) / 4) << "the blocks' memory went back";
}

TEST_F(BulkAllocTest, LinesFreedOnAnotherThreadGiveTheirBlocksBack)
{
    auto lines = std::make_unique<std::vector<std::string>>(makeLines(20000, 250, true));
    endBulkBlock();
    EXPECT_GT(bulkBlocksInUse(), before_);
    std::thread([&lines] { lines.reset(); }).join();
    EXPECT_EQ(bulkBlocksInUse(), before_);
}

TEST_F(BulkAllocTest, AThreadThatEndsGivesItsCurrentBlockBack)
{
    std::vector<std::string> lines;
    std::thread([&lines] { lines = makeLines(5000, 200, true); }).join();
    EXPECT_GT(bulkBlocksInUse(), before_);
    EXPECT_TRUE(linesIntact(lines, 200));
    lines = {};
    EXPECT_EQ(bulkBlocksInUse(), before_);
}

TEST_F(BulkAllocTest, OnlyWhatAScopeMakesComesFromTheBlocks)
{
    struct Case {
        const char* name;
        bool scope;
        size_t count;
        size_t length;
    };
    const Case cases[] = {
        {"a scope that is off", false, 200, 300},
        // A large object (a whole text, a list) comes from the heap even in
        // a scope: one of them must not hold a block.
        {"scope, large object", true, 20, 100 << 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = makeLines(c.count, c.length, c.scope);
        EXPECT_EQ(bulkBlocksInUse(), before_);
        EXPECT_TRUE(linesIntact(lines, c.length));
    }
    {
        BulkAllocScope on(true);
        std::string inOn(500, 'x');
        EXPECT_EQ(bulkBlocksInUse(), before_ + 1);
    }
    endBulkBlock();
    EXPECT_EQ(bulkBlocksInUse(), before_);
}
