/*
 * Turns typed names, settings and directory entries into favourite-board list files, and reads and
 * orders the lines those lists hold. One name check serves typing, settings and the folder scan,
 * so a name built from typed text is accepted again when it comes back from a setting. Names stay
 * in Shift_JIS until a path is built or the check needs the disk form. The functions share no
 * state.
 */
#include "model/lists/BoardBookmarkLists.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "model/objects/ModelHelpers.h"
#include "platform/text/Sjis.h"
#include "shared/files/SafePath.h"
#include "shared/text/TextHelpers.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "BBM_";
constexpr std::string_view kSuffix = ".txt";

// One plain file-name segment once in its UTF-8 form (a Shift_JIS trail
// byte may look like "\" but is none).
bool isPlainListName(std::string_view sjisName)
{
    if (sjisName.empty())
        return false;
    const std::string onDisk = sjisToDiskName(sjisName);
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
    return isSafePathSegment(onDisk) && onDisk.find("..") == std::string::npos;
}

std::string withoutBrackets(std::string text)
{
    for (const char* bracket : {"【", "】"}) {
        const std::string b = utf8ToSjis(bracket);
        // The search resumes where the erased bracket stood, so a bracket right behind it is found
        // too.
        for (size_t at = text.find(b); at != std::string::npos; at = text.find(b, at))
            text.erase(at, b.size());
    }
    return text;
}

std::string cellKey(std::string_view cell, int column)
{
    std::string text = trimText(cell);
    if (text.empty())
        text = "0";
    if (column != 1)
        return text;
    char buf[32];
    // Padding makes text order follow number order up to four digits: "7" becomes "0007" and sorts
    // before "0012". A cell that starts with no number reads as 0, giving "0000".
    std::snprintf(buf, sizeof buf, "%04ld", std::strtol(text.c_str(), nullptr, 10));
    return buf;
}

}  // namespace

std::string BoardBookmarkListFileOf(std::string_view typedName)
{
    const std::string name = trimText(typedName);
    if (!isPlainListName(name))
        return {};
    return std::string(kPrefix) + name + std::string(kSuffix);
}

bool IsBoardBookmarkListFile(std::string_view fileName)
{
    if (fileName == kDefaultBoardBookmarkList)
        return true;
    // "BBM_.txt" is exactly eight bytes and has no name between its ends, so it is refused here.
    if (fileName.size() <= kPrefix.size() + kSuffix.size() || !fileName.starts_with(kPrefix) ||
        !fileName.ends_with(kSuffix))
        return false;
    return isPlainListName(fileName.substr(kPrefix.size(), fileName.size() - kPrefix.size() - kSuffix.size()));
}

std::string BoardBookmarkListOrDefault(std::string_view setting)
{
    return IsBoardBookmarkListFile(setting) ? std::string(setting) : std::string(kDefaultBoardBookmarkList);
}

std::string BoardBookmarkListPath(const std::string& confPath, std::string_view fileName)
{
    // Nothing is put between the two parts, so confPath must already end in its separator.
    return confPath + sjisToDiskName(fileName);
}

std::vector<std::string> NamedBoardBookmarkLists(const std::string& confPath)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With ec passed, a folder that cannot be opened gives an empty result instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(fs::u8path(confPath), ec)) {
        std::error_code fileEc;
        if (!entry.is_regular_file(fileEc))
            continue;
        const std::string name = diskNameToSjis(entry.path().filename().string());
        if (name != kDefaultBoardBookmarkList && IsBoardBookmarkListFile(name))
            names.push_back(name);
    }
    return names;
}

BoardBookmarkEntry ParseBoardBookmarkLine(std::string_view line)
{
    BoardBookmarkEntry e;
    e.kind = ExtractField(line, "\t", 0);
    e.name = ExtractField(line, "\t", 1);
    e.url = trimText(ExtractField(line, "\t", 2));
    e.category = withoutBrackets(trimText(ExtractField(line, "\t", 3)));
    return e;
}

int CompareBoardBookmarkCells(std::string_view a, std::string_view b, int column)
{
    const std::string ka = cellKey(a, column);
    const std::string kb = cellKey(b, column);
    const size_t n = std::min(ka.size(), kb.size());
    for (size_t i = 0; i < n; ++i) {
        auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        const int d = fold(static_cast<unsigned char>(ka[i])) - fold(static_cast<unsigned char>(kb[i]));
        if (d != 0)
            return d;
    }
    // When one key begins the other, the shorter sorts first: "ab" before "abc".
    return ka.size() < kb.size() ? -1 : ka.size() > kb.size() ? 1 : 0;
}
