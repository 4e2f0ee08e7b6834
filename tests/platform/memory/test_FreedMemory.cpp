// Memory that freed objects leave in the allocator goes back to the system,
// and not before the objects waited for have gone; threads share few pools.
#include "platform/memory/FreedMemory.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

using testsupport::residentKb;

#if defined(__GLIBC__)
// Small blocks, as a thread's posts are, freed below one still in use: the
// allocator cannot shrink its pool from the top, and keeps the pages.
TEST(FreedMemory, FreePagesBelowABlockStillInUseGoBack)
{
    if (testsupport::kAddressSanitizer)
        GTEST_SKIP() << testsupport::kNoLibraryPools;
    constexpr size_t kBlock = 300;
    constexpr size_t kBlocks = 64 * 1024 * 1024 / kBlock;
    std::vector<char*> blocks;
    blocks.reserve(kBlocks);
    for (size_t i = 0; i < kBlocks; ++i) {
        char* b = static_cast<char*>(std::malloc(kBlock));
        std::memset(b, 'x', kBlock);
        blocks.push_back(b);
    }
    char* pin = static_cast<char*>(std::malloc(kBlock));
    std::memset(pin, 'y', kBlock);
    for (char* b : blocks)
        std::free(b);
    std::vector<char*>().swap(blocks);
    const long held = residentKb();

    ReturnFreedMemory();
    const long after = residentKb();
    std::free(pin);
    EXPECT_LT(after, held - 32 * 1024) << "held " << held << " kB, after " << after << " kB";
}
#endif

#if defined(__GLIBC__)
// The pools the allocator has, as it reports them.
int heapPools()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    const std::string info(text, size);
    std::free(text);
    int pools = 0;
    for (size_t at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1))
        ++pools;
    return pools;
}

// Many threads that allocate at once share the pools: no new one is made
// past the few the program keeps.
TEST(FreedMemory, ThreadsShareTheHeapPools)
{
    if (testsupport::kAddressSanitizer)
        GTEST_SKIP() << testsupport::kNoLibraryPools;
    ShareHeapPools();
    const int before = heapPools();
    ASSERT_GT(before, 0);
    constexpr int kThreads = 32;
    std::mutex lock;
    std::condition_variable changed;
    int allocated = 0;
    bool release = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            // Each holds its block until every thread has one.
            volatile char* block = static_cast<char*>(std::malloc(4096));
            block[0] = 'x';
            std::unique_lock<std::mutex> held(lock);
            ++allocated;
            changed.notify_all();
            changed.wait(held, [&] { return release; });
            std::free(const_cast<char*>(block));
        });
    }
    {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return allocated == kThreads; });
    }
    const int during = heapPools();
    {
        std::lock_guard<std::mutex> held(lock);
        release = true;
    }
    changed.notify_all();
    for (std::thread& t : threads)
        t.join();
    EXPECT_LE(during, std::max(before, kHeapPools));
}
#endif

// Nothing is given back while an object waited for is held; once it goes,
// one return serves every request made meanwhile.
TEST(FreedMemory, TheReturnWaitsForEveryObjectAndServesRequestsTogether)
{
    FreedMemoryReturn giver;
    int returns = 0;
    bool heldAtReturn = false;
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    std::weak_ptr<int> watched = b;
    giver.onReturned = [&] {
        ++returns;
        heldAtReturn = !watched.expired();
    };

    giver.afterGone({a, b});
    giver.afterGone({a});
    a.reset();
    // A step still holds b: the giver looks and waits for it.
    ASSERT_TRUE(testsupport::spinUntil([&] { return giver.waitingFor() == 1 || returns > 0; }));
    EXPECT_EQ(returns, 0);
    b.reset();
    ASSERT_TRUE(testsupport::spinUntil([&] { return returns > 0; }));
    EXPECT_FALSE(heldAtReturn);
    EXPECT_EQ(returns, 1);

    // A close that leaves nothing to wait for returns too.
    giver.afterGone({});
    ASSERT_TRUE(testsupport::spinUntil([&] { return returns > 1; }));
    EXPECT_EQ(returns, 2);
}
