/*
 * Builds lookup tables from a word list once, then marks which of the words a text holds. The
 * constructor splits the words by length: one-byte words go to a plain byte search, longer ones
 * into a sorted key table, a bitmap of the keys and a shift table. markFound only reads these
 * tables; its results live in the caller's found array and count, which must agree with each other
 * from call to call. Both searches accept a hit only on a character boundary.
 */
#include "view/render/details/WordSet.h"

#include <algorithm>
#include <cstring>

#include "view/render/details/SjisScan.h"

namespace viewdetail {

namespace {
inline uint16_t pairKey(const char* p)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) << 8 | static_cast<unsigned char>(p[1]));
}
}  // namespace

WordSet::WordSet(const std::vector<std::string>& words) : words_(words)
{
    for (uint32_t i = 0; i < words_.size(); ++i) {
        const std::string& w = words_[i];
        if (w.empty()) continue;
        ++usable_;
        if (w.size() == 1) {
            singles_.push_back(i);
            continue;
        }
        const uint16_t key = pairKey(w.data());
        pairs_.push_back({key, i});
        pairBits_[key >> 6] |= uint64_t{1} << (key & 63);
        minLength_ = minLength_ == 0 ? w.size() : std::min(minLength_, w.size());
    }
    std::stable_sort(pairs_.begin(), pairs_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    if (pairs_.empty()) return;
    // Shifts: a block that ends the window at j bytes from the end of some
    // word's first minLength_ bytes allows a move of j; any other block a
    // move of the whole window less one byte.
    const size_t m = std::min<size_t>(minLength_, 255);
    // With "abcd" as the one word, m is 4: an unknown block moves the window by 3, "ab" by 2, "bc"
    // by 1 and "cd" by 0. The cap of 255 on m keeps every shift within one byte.
    shift_.assign(65536, static_cast<uint8_t>(m - 1));
    for (const Entry& e : pairs_) {
        const std::string& w = words_[e.word];
        for (size_t j = 0; j + 1 < m; ++j) {
            const uint16_t block = pairKey(w.data() + j);
            shift_[block] = std::min<uint8_t>(shift_[block], static_cast<uint8_t>(m - 2 - j));
        }
    }
    minLength_ = m;
}

size_t WordSet::markFound(std::string_view text, std::vector<char>& found, size_t alreadyFound) const
{
    size_t count = alreadyFound;
    if (count >= usable_ || text.empty()) return count;
    const char* data = text.data();
    const size_t n = text.size();

    for (const uint32_t w : singles_) {
        if (found[w]) continue;
        size_t boundary = 0;
        for (size_t i = 0; i < n; ++i) {
            const void* hit = std::memchr(data + i, words_[w][0], n - i);
            if (!hit) break;
            i = static_cast<size_t>(static_cast<const char*>(hit) - data);
            boundary = boundaryAtOrAfter(text, boundary, i);
            if (boundary != i) continue;
            found[w] = 1;
            if (++count >= usable_) return count;
            break;
        }
    }

    if (pairs_.empty() || n < minLength_) return count;
    const size_t m = minLength_;
    size_t boundary = 0;
    // pos is the start of the window's last two bytes, so the window itself starts m - 2 bytes
    // earlier.
    for (size_t pos = m - 2; pos + 1 < n;) {
        const uint8_t sh = shift_[pairKey(data + pos)];
        if (sh) {
            pos += sh;
            continue;
        }
        const size_t i = pos - (m - 2);
        const uint16_t key = pairKey(data + i);
        // Shift 0 only says that the window ends like the first m bytes of some word. The bitmap
        // drops most windows that begin like none before the binary search is paid for.
        if (pairBits_[key >> 6] >> (key & 63) & 1) {
            auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key,
                                       [](const Entry& e, uint16_t k) { return e.key < k; });
            for (; it != pairs_.end() && it->key == key; ++it) {
                if (found[it->word]) continue;
                const std::string& w = words_[it->word];
                if (w.size() > n - i || text.compare(i, w.size(), w) != 0) continue;
                // The walk goes on from the last boundary instead of the text's start, which works
                // because i never moves back.
                boundary = boundaryAtOrAfter(text, boundary, i);
                if (boundary != i) continue;
                found[it->word] = 1;
                if (++count >= usable_) return count;
            }
        }
        ++pos;
    }
    return count;
}

}  // namespace viewdetail
