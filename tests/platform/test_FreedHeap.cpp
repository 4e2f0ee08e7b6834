// Memory the process has freed goes back to the system when asked.
#include "platform/FreedHeap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// This process's resident memory in kB, from /proc/self/statm.
long residentKb()
{
    long pages = 0, resident = -1;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = -1;
        std::fclose(f);
    }
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

TEST(FreedHeap, FreedBlocksBelowOneStillHeldGoBack)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the C library's own allocator keeps freed memory for the process";
#else
    // 64 MB in blocks the allocator takes from its heap, then one small
    // block above them that stays: the heap cannot shrink from its end, so
    // what the blocks took stays with the process once they are freed.
    constexpr size_t kBlock = 16 * 1024;
    constexpr int kBlocks = 4096;
    std::vector<char*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        char* p = static_cast<char*>(std::malloc(kBlock));
        ASSERT_NE(p, nullptr);
        std::memset(p, 1, kBlock);
        blocks.push_back(p);
    }
    char* held = static_cast<char*>(std::malloc(64));
    ASSERT_NE(held, nullptr);
    for (char* p : blocks)
        std::free(p);
    const long before = residentKb();
    ASSERT_GT(before, 0);
    giveBackFreedHeap();
    const long after = residentKb();
    std::free(held);
    EXPECT_LT(after, before - 32 * 1024) << "resident " << before << " kB, then " << after << " kB";
#endif
}
