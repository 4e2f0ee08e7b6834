/*
 * Finds which of a fixed list of words occur in a text, in one pass over it. The constructor files
 * the words by their first two bytes, one-byte words apart, and markFound looks up each position
 * there, comparing in full only words that share its pair.
 */
#include "view/details/WordSet.h"

#include <algorithm>

#include "view/details/SjisScan.h"

namespace viewdetail {

namespace {
inline uint16_t pairKey(const char* p)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) << 8 | static_cast<unsigned char>(p[1]));
}
}  // namespace

// Empty words get no entry and are not counted in usable_, so they can never be marked and do not
// hold up the early return.
WordSet::WordSet(const std::vector<std::string>& words) : words_(words)
{
    for (uint32_t i = 0; i < words_.size(); ++i) {
        const std::string& w = words_[i];
        if (w.empty()) continue;
        ++usable_;
        if (w.size() == 1) {
            singles_.push_back(i);
            singleBytes_[static_cast<unsigned char>(w[0])] = true;
            continue;
        }
        const uint16_t key = pairKey(w.data());
        pairs_.push_back({key, i});
        // One bit per possible pair: "ab" gives key 0x6162, so bit 34 of element 389.
        pairBits_[key >> 6] |= uint64_t{1} << (key & 63);
    }
    std::stable_sort(pairs_.begin(), pairs_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
}

// found needs a slot for each word, empty ones included, and alreadyFound must be the number
// already marked in it. Equal words are marked and counted separately.
size_t WordSet::markFound(std::string_view text, std::vector<char>& found, size_t alreadyFound) const
{
    size_t count = alreadyFound;
    if (count >= usable_ || text.empty()) return count;
    const char* data = text.data();
    const size_t n = text.size();
    size_t boundary = 0;
    auto atBoundary = [&](size_t i) {
        // The second byte of a Shift-JIS character can equal an ASCII one, so a match must start
        // on a character. Positions only grow, so the walk resumes from the last boundary.
        boundary = boundaryAtOrAfter(text, boundary, i);
        return boundary == i;
    };
    const bool anySingles = !singles_.empty();
    for (size_t i = 0; i < n; ++i) {
        if (anySingles && singleBytes_[static_cast<unsigned char>(data[i])]) {
            for (const uint32_t w : singles_) {
                if (found[w] || words_[w][0] != data[i] || !atBoundary(i)) continue;
                found[w] = 1;
                if (++count >= usable_) return count;
            }
        }
        if (i + 1 >= n) break;
        const uint16_t key = pairKey(data + i);
        if (!(pairBits_[key >> 6] >> (key & 63) & 1)) continue;
        auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key,
                                   [](const Entry& e, uint16_t k) { return e.key < k; });
        for (; it != pairs_.end() && it->key == key; ++it) {
            if (found[it->word]) continue;
            const std::string& w = words_[it->word];
            if (w.size() > n - i || text.compare(i, w.size(), w) != 0 || !atBoundary(i)) continue;
            found[it->word] = 1;
            if (++count >= usable_) return count;
        }
    }
    return count;
}

}  // namespace viewdetail
