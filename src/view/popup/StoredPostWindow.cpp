#include "view/popup/StoredPostWindow.h"

#include <algorithm>

std::vector<int> StoredPostsToWrite(int entryCount, int postCount, int maxResShow, bool toFile)
{
    std::vector<int> out;
    if (entryCount <= 0) return out;
    int from = 1;
    if (maxResShow > 0 && !toFile) {
        // Post 1 is written first; the window's other posts start at F. An F
        // below 1 (a thread shorter than the window) starts at post 2, so
        // post 1 is never written twice.
        from = std::max(1, postCount - maxResShow + 1);
    }
    out.reserve(static_cast<size_t>(entryCount - std::min(from, entryCount) + 1));
    out.push_back(0);
    for (int i = from; i < entryCount; ++i) out.push_back(i);
    return out;
}
