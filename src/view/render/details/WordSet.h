#pragma once
// Which of many words occur in a text, in one pass over the text: the
// renderer asks this of every hiding rule and every browser-crasher entry
// for the whole thread before it renders the posts. A match never begins on
// the second byte of a double-byte character.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace viewdetail {

class WordSet {
public:
    WordSet() = default;
    // Empty words never match.
    explicit WordSet(const std::vector<std::string>& words);

    size_t size() const { return words_.size(); }
    // Marks in found (sized to size()) the words that occur in text; returns
    // how many are found in all. Words already marked are not looked for.
    size_t markFound(std::string_view text, std::vector<char>& found, size_t alreadyFound) const;

private:
    struct Entry {
        uint16_t key;  // the word's first two bytes
        uint32_t word;
    };
    // Words of two bytes or more are looked for with shifts on two-byte
    // blocks (the Wu-Manber scheme): a window of minLength_ bytes moves on
    // by shift_[block of its last two bytes]; at shift 0 the words that
    // begin like the window are compared.
    std::vector<std::string> words_;
    std::vector<Entry> pairs_;                 // words of two bytes or more, by key
    std::vector<uint32_t> singles_;            // one-byte words
    std::array<uint64_t, 1024> pairBits_{};    // keys present
    std::vector<uint8_t> shift_;               // 65536 entries when there are pairs
    size_t minLength_ = 0;                     // shortest of the pair words
    size_t usable_ = 0;                        // words that are not empty
};

}  // namespace viewdetail
