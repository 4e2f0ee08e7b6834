// Pieces of answer pages built to cost a parser time or memory out of
// proportion to their length; the tests and the benchmark of answer reading
// share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hostile {

inline std::string repeated(const std::string& unit, size_t count)
{
    std::string s;
    s.reserve(unit.size() * count);
    for (size_t i = 0; i < count; ++i)
        s += unit;
    return s;
}

// One element with count attributes, each of a name of its own ("<b a0 a1
// ...>", "=1" after each with values), or as many as keep it within
// maxBytes.
inline std::string attributes(size_t count, bool values, size_t maxBytes = SIZE_MAX)
{
    std::string s = "<b";
    for (size_t i = 0; i < count; ++i) {
        const std::string one = " a" + std::to_string(i) + (values ? "=1" : "");
        if (s.size() + one.size() + 1 > maxBytes)
            break;
        s += one;
    }
    return s + ">";
}

// formatting bold elements of attributes of their own opened in a paragraph,
// then paragraphs: at each one a browser's parser clones them all again.
inline std::string clonedFormatting(size_t formatting, size_t paragraphs)
{
    std::string s = "<p>";
    for (size_t i = 0; i < formatting; ++i)
        s += "<b c=" + std::to_string(i) + ">";
    return s + "</p>" + repeated("<p>x</p>", paragraphs);
}

}  // namespace hostile
