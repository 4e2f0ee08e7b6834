#include "view/marks/ThreadMarks.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "model/objects/ModelHelpers.h"
#include "platform/StringList.h"

namespace {

constexpr std::string_view kMark = "Mark=";

bool isMarkLine(const std::string& line) { return line.compare(0, kMark.size(), kMark) == 0; }

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
}

// The number a mark line names; 0 for "Mark=0" and for a value that is no
// post number (hand-edited).
int markNumber(const std::string& line)
{
    int n = 0;
    if (!isMarkLine(line) || !parseDecimal(trimText(std::string_view(line).substr(kMark.size())), n) || n < 1)
        return 0;
    return n;
}

std::string markText(const std::string& line) { return line.substr(kMark.size()); }

}  // namespace

MarkJumpState ToggleMark(const std::string& indexPath, int n)
{
    MarkJumpState state;
    if (indexPath.empty() || n < 1) {
        state.ok = false;
        return state;
    }
    StringList lines;
    const bool existed = lines.loadFromFile(indexPath);
    if (!existed && fileExists(indexPath)) {
        // There, but unreadable: writing now would lose its hide lines.
        state.ok = false;
        return state;
    }
    const std::string own = std::string(kMark) + std::to_string(n);
    const std::string none = std::string(kMark) + "0";
    // One pass that keeps the order: an index of many mark lines is
    // rewritten in time linear in its size.
    bool found = false;
    auto& v = lines.lines();
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const std::string& line) {
                               const std::string trimmed = trimText(line);
                               if (trimmed == own)
                                   found = true;
                               return trimmed == none || trimmed == own;
                           }),
            v.end());
    for (auto it = v.rbegin(); it != v.rend(); ++it) {
        if (isMarkLine(*it)) {
            state.newest = markText(*it);
            break;
        }
    }
    if (found) {
        state.enabled = !state.newest.empty();
    } else {
        lines.add(own);
        state.newest = std::to_string(n);
        state.enabled = true;
    }
    if (lines.count() > 0) {
        state.ok = lines.saveToFile(indexPath);
    } else if (existed) {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::u8path(indexPath), ec);
        state.ok = !ec;
    }
    return state;
}

std::string NewestMarkLine(const std::string& indexPath)
{
    StringList lines;
    if (indexPath.empty() || !lines.loadFromFile(indexPath))
        return {};
    for (int i = lines.count() - 1; i >= 0; --i)
        if (isMarkLine(lines[i]))
            return markText(lines[i]);
    return {};
}

std::vector<int> MarkNumbers(const std::string& indexPath)
{
    std::vector<int> numbers;
    StringList lines;
    if (indexPath.empty() || !lines.loadFromFile(indexPath))
        return numbers;
    for (const std::string& line : lines.lines())
        if (const int n = markNumber(line); n > 0)
            numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

MarkJumpState ClearMark(const std::string& indexPath, int m)
{
    MarkJumpState state;
    StringList lines;
    if (indexPath.empty() || !lines.loadFromFile(indexPath)) {
        state.ok = false;
        return state;
    }
    const std::string own = std::string(kMark) + std::to_string(m);
    const std::string none = std::string(kMark) + "0";
    auto& v = lines.lines();
    v.erase(std::remove_if(v.begin(), v.end(), [&](const std::string& line) { return line == own || line == none; }),
            v.end());
    for (auto it = v.rbegin(); it != v.rend(); ++it) {
        if (isMarkLine(*it)) {
            state.newest = markText(*it);
            break;
        }
    }
    state.enabled = !state.newest.empty();
    state.ok = lines.saveToFile(indexPath);
    return state;
}

bool ClearAllMarks(const std::string& indexPath)
{
    StringList lines;
    if (indexPath.empty() || !lines.loadFromFile(indexPath))
        return false;
    auto& v = lines.lines();
    v.erase(std::remove_if(v.begin(), v.end(), isMarkLine), v.end());
    return lines.saveToFile(indexPath);
}

std::string MarkedPostList(const std::string& indexPath)
{
    // Sorted as text, as the list always was; the extraction does not care
    // about the order.
    std::vector<std::string> texts;
    StringList lines;
    if (!indexPath.empty() && lines.loadFromFile(indexPath))
        for (const std::string& line : lines.lines())
            if (isMarkLine(line) && line != "Mark=0")
                texts.push_back(markText(line));
    std::sort(texts.begin(), texts.end());
    std::string list = ",";
    for (const std::string& t : texts) {
        const std::string n = trimText(t);
        if (!n.empty())
            list += n + ",";
    }
    return list;
}
