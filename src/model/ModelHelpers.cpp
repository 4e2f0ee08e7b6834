/*
 * Stateless helpers on byte strings: reading decimals, splitting name=value lines, finding and
 * cutting out file keys, and sizing a list of lines.
 */
#include "model/ModelHelpers.h"

#include <climits>

#include "platform/Sjis.h"
#include "platform/StringList.h"
#include "shared/TextHelpers.h"

// Takes an optional sign and then digits alone, so blanks or a lone sign fail. out is written only
// on success.
bool parseDecimal(std::string_view text, int& out)
{
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    if (i >= text.size())
        return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        // Lets 2147483648 through, since with a minus it is INT_MIN; without one the range check
        // below refuses it. Testing at each digit keeps value from overflowing on long input.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return false;
    out = static_cast<int>(value);
    return true;
}

std::string lineName(std::string_view line)
{
    return std::string(line.substr(0, line.find('=')));
}

std::string lineValue(std::string_view line)
{
    const size_t p = line.find('=');
    // Only the first '=' splits, so "a=b=c" gives "b=c".
    return p == std::string_view::npos ? std::string() : std::string(line.substr(p + 1));
}

bool nameHasKey(std::string_view name, std::string_view key)
{
    if (key.empty())
        return false;
    size_t from = 0;
    while (true) {
        const size_t p = name.find(key, from);
        if (p == std::string_view::npos)
            return false;
        // The key must fill a whole path part up to a dot: "123" is found in "dat/123.dat" but not
        // in "dat/1234.dat". A key with its own leading '/' or trailing '.' brings that border
        // along.
        const bool startOk = p == 0 || name[p - 1] == '/' || key.front() == '/';
        const size_t end = p + key.size();
        const bool endOk = end == name.size() || name[end] == '.' || key.back() == '.';
        if (startOk && endOk)
            return true;
        // Moves one byte, not a key's length, as matches can overlap: "a/a" in "a/a/a.dat" fits
        // only at 2.
        from = p + 1;
    }
}

std::string keyOfUrl(std::string_view url)
{
    const size_t slash = url.rfind('/');
    std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
    const size_t dot = last.rfind('.');
    if (dot != std::string_view::npos)
        last = last.substr(0, dot);
    return std::string(last);
}

std::string replaceExtension(std::string_view path, std::string_view ext)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot in a folder name is no extension, so "a.b/c" just gets ext appended.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(path) + std::string(ext);
    return std::string(path.substr(0, dot)) + std::string(ext);
}

std::string lowerAscii(std::string_view s)
{
    return sjisToLowerAscii(s);
}

std::string trimText(std::string_view s)
{
    return std::string(trimView(s));
}

bool containsText(std::string_view hay, std::string_view needle)
{
    return !needle.empty() && hay.find(needle) != std::string_view::npos;
}

int logSizeOf(const StringList& lines)
{
    long long size = 0;
    // One byte more per line for its line end: "ab" and "c" make 5.
    for (const std::string& l : lines.lines())
        size += static_cast<long long>(l.size()) + 1;
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

std::string netFolderName(const std::string& sjisName)
{
    return sjisToUtf8(sjisName);
}
