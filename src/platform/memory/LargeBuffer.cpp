#include "platform/memory/LargeBuffer.h"

#include <cstdint>
#include <sys/mman.h>

namespace {

// Below this the small pages cost little, and a large page could hold
// more than the text needs.
constexpr size_t kLargePagesFrom = size_t(4) << 20;
constexpr uintptr_t kLargePage = uintptr_t(2) << 20;

}  // namespace

void reserveLargeText(std::string& s, size_t bytes)
{
    if (bytes <= s.capacity())
        return;
    s.reserve(bytes);
    if (bytes < kLargePagesFrom)
        return;
    // Only the whole large pages inside the room: nothing around it is
    // touched. A system that offers none says no, and the room stays as
    // it is.
    const auto start = reinterpret_cast<uintptr_t>(s.data());
    const uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (start + s.capacity()) & ~(kLargePage - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}
