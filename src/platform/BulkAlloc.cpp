#include "platform/BulkAlloc.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include <sys/mman.h>

// The address and thread checks keep their own books of every block new
// gives out: under them new stays theirs, and no scope takes from blocks.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZAVEL2_BULK_ALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZAVEL2_BULK_ALLOC 0
#endif
#endif
#ifndef ZAVEL2_BULK_ALLOC
#define ZAVEL2_BULK_ALLOC 1
#endif

namespace {

constexpr size_t kBlock = size_t(2) << 20;  // a large page
// The address room reserved for the blocks, once, at the first scope: no
// memory until a block is used. With it all taken, new takes from the heap.
constexpr size_t kRoom = size_t(4) << 30;
constexpr size_t kBlocks = kRoom / kBlock;
// Larger objects (a list of lines, a whole text) come from the heap: they
// are few, and one of them must not hold a block for long.
constexpr size_t kMostBulk = size_t(64) << 10;
// The block's count of what was cut from it and is not yet freed, at its
// start; the objects after it.
constexpr size_t kHeader = 64;
// Added to the count while the block is a thread's current one, so that it
// cannot reach zero before the thread has moved on (then the thread takes
// it back less the objects it cut).
constexpr int64_t kBias = int64_t(1) << 40;

struct BlockHeader {
    std::atomic<int64_t> refs;
};

std::atomic<char*> g_base{nullptr};
std::atomic<size_t> g_inUse{0};

// Free blocks, by index; blocks never used are those from g_highWater on.
// A fixed stack: taking a block must not itself ask new for memory.
std::mutex g_freeLock;
uint32_t g_freeStack[kBlocks];
size_t g_freeCount = 0;
size_t g_highWater = 0;

thread_local int t_depth = 0;
thread_local char* t_next = nullptr;
thread_local char* t_limit = nullptr;
thread_local BlockHeader* t_block = nullptr;
thread_local int64_t t_taken = 0;
thread_local bool t_ending = false;

bool reserveRoom()
{
#if ZAVEL2_BULK_ALLOC
    // Writable but not reserved in the system's commit count: a page
    // costs memory only once it is touched. One block more than the room,
    // so that the room can start on a block's bound.
    void* p = ::mmap(nullptr, kRoom + kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
    if (p == MAP_FAILED)
        return false;
    const auto at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = (at + kBlock - 1) & ~uintptr_t(kBlock - 1);
    if (start > at)
        ::munmap(p, start - at);
    const uintptr_t tail = start + kRoom;
    const uintptr_t mappedEnd = at + kRoom + kBlock;
    if (mappedEnd > tail)
        ::munmap(reinterpret_cast<void*>(tail), mappedEnd - tail);
    // A system that offers no large pages says no: the blocks then fault
    // in small pages, as the heap would.
    ::madvise(reinterpret_cast<void*>(start), kRoom, MADV_HUGEPAGE);
    g_base.store(reinterpret_cast<char*>(start), std::memory_order_release);
    return true;
#else
    return false;
#endif
}

bool inRoom(const void* p)
{
    const char* base = g_base.load(std::memory_order_relaxed);
    const auto* c = static_cast<const char*>(p);
    return base != nullptr && c >= base && c < base + kRoom;
}

void releaseBlock(BlockHeader* h)
{
    char* block = reinterpret_cast<char*>(h);
    // Its memory goes back to the system at once; the address stays ours.
    ::madvise(block, kBlock, MADV_DONTNEED);
    const size_t index = static_cast<size_t>(block - g_base.load(std::memory_order_relaxed)) / kBlock;
    {
        std::lock_guard<std::mutex> lock(g_freeLock);
        g_freeStack[g_freeCount++] = static_cast<uint32_t>(index);
    }
    g_inUse.fetch_sub(1, std::memory_order_relaxed);
}

void retireCurrent()
{
    BlockHeader* h = t_block;
    if (h == nullptr)
        return;
    t_block = nullptr;
    t_next = t_limit = nullptr;
    const int64_t drop = kBias - t_taken;
    t_taken = 0;
    if (h->refs.fetch_sub(drop, std::memory_order_acq_rel) == drop)
        releaseBlock(h);
}

struct ThreadEnd {
    ~ThreadEnd()
    {
        t_ending = true;
        retireCurrent();
    }
};

bool startBlock()
{
    retireCurrent();
    char* base = g_base.load(std::memory_order_acquire);
    if (base == nullptr || t_ending)
        return false;
    size_t index = 0;
    {
        std::lock_guard<std::mutex> lock(g_freeLock);
        if (g_freeCount > 0)
            index = g_freeStack[--g_freeCount];
        else if (g_highWater < kBlocks)
            index = g_highWater++;
        else
            return false;
    }
    char* block = base + index * kBlock;
    auto* h = new (block) BlockHeader;
    h->refs.store(kBias, std::memory_order_relaxed);
    g_inUse.fetch_add(1, std::memory_order_relaxed);
    // The thread gives its block back when it ends.
    static thread_local ThreadEnd end;
    (void)end;
    t_block = h;
    t_next = block + kHeader;
    t_limit = block + kBlock;
    return true;
}

void* bulkTake(size_t n)
{
    if (n > kMostBulk)
        return nullptr;
    n = n == 0 ? 16 : (n + 15) & ~size_t(15);
    if (static_cast<size_t>(t_limit - t_next) < n && !startBlock())
        return nullptr;
    void* p = t_next;
    t_next += n;
    ++t_taken;
    return p;
}

void bulkFree(void* p)
{
    auto* h = reinterpret_cast<BlockHeader*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kBlock - 1));
    if (h->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        releaseBlock(h);
}

[[maybe_unused]] void* heapNew(size_t n)
{
    if (n == 0)
        n = 1;
    for (;;) {
        if (void* p = std::malloc(n))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

[[maybe_unused]] void* newAny(size_t n)
{
    if (t_depth > 0)
        if (void* p = bulkTake(n))
            return p;
    return heapNew(n);
}

[[maybe_unused]] void deleteAny(void* p) noexcept
{
    if (p == nullptr)
        return;
    if (inRoom(p))
        bulkFree(p);
    else
        std::free(p);
}

}  // namespace

BulkAllocScope::BulkAllocScope(bool on) : on_(on && bulkAllocAvailable())
{
    if (on_)
        ++t_depth;
}

BulkAllocScope::~BulkAllocScope()
{
    if (on_)
        --t_depth;
}

void endBulkBlock()
{
    retireCurrent();
}

bool bulkAllocAvailable()
{
    static const bool available = reserveRoom();
    return available;
}

size_t bulkBlocksInUse()
{
    return g_inUse.load(std::memory_order_relaxed);
}

#if ZAVEL2_BULK_ALLOC
// The program's new and delete: the heap's, but for what a scope takes from
// the blocks. Aligned forms are left to the library (never from the blocks).
void* operator new(size_t n)
{
    return newAny(n);
}

void* operator new[](size_t n)
{
    return newAny(n);
}

void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    try {
        return newAny(n);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    try {
        return newAny(n);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept
{
    deleteAny(p);
}

void operator delete[](void* p) noexcept
{
    deleteAny(p);
}

void operator delete(void* p, size_t) noexcept
{
    deleteAny(p);
}

void operator delete[](void* p, size_t) noexcept
{
    deleteAny(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    deleteAny(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    deleteAny(p);
}
#endif
