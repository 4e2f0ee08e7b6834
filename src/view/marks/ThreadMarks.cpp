#include "view/marks/ThreadMarks.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "model/objects/ModelHelpers.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/StringList.h"
#include "shared/text/TextHelpers.h"

// Each command reads the .idx once and walks its lines once, without a copy
// of each line: an index of a million lines costs one read and one pass (and
// one write for a command that changes it), not a list of a million strings.

namespace {

constexpr std::string_view kMark = "Mark=";
constexpr std::string_view kNoMark = "Mark=0";
constexpr std::string_view kLineEnd = "\r\n";

bool isMarkLine(std::string_view line) { return line.substr(0, kMark.size()) == kMark; }

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
}

// The number a mark line names; 0 for "Mark=0" and for a value that is no
// post number (hand-edited).
int markNumber(std::string_view line)
{
    int n = 0;
    if (!isMarkLine(line) || !parseDecimal(trimView(line.substr(kMark.size())), n) || n < 1)
        return 0;
    return n;
}

std::string markText(std::string_view line) { return std::string(line.substr(kMark.size())); }

// The whole .idx; false without one (or when it cannot be read).
bool readIndex(const std::string& indexPath, std::string& text)
{
    return !indexPath.empty() && readFileUpTo(indexPath, kOwnFileMaxBytes, text);
}

// Keeps the lines drop() leaves, each ended by CR LF as every list file is
// written; newest gets the text after "Mark=" of the last mark line kept.
template <class Drop>
std::string keepLines(std::string_view text, Drop&& drop, std::string& newest)
{
    std::string out;
    out.reserve(text.size() + 16);
    std::string_view last;
    bool anyMark = false;
    forEachLine(text, [&](std::string_view line) {
        if (drop(line))
            return;
        out += line;
        out += kLineEnd;
        if (isMarkLine(line)) {
            last = line;
            anyMark = true;
        }
    });
    newest = anyMark ? markText(last) : std::string();
    return out;
}

}  // namespace

MarkJumpState ToggleMark(const std::string& indexPath, int n)
{
    MarkJumpState state;
    if (indexPath.empty() || n < 1) {
        state.ok = false;
        return state;
    }
    std::string text;
    const bool existed = readIndex(indexPath, text);
    if (!existed && fileExists(indexPath)) {
        // There, but unreadable: writing now would lose its hide lines.
        state.ok = false;
        return state;
    }
    const std::string own = std::string(kMark) + std::to_string(n);
    bool found = false;
    std::string out = keepLines(
        text,
        [&](std::string_view line) {
            const std::string_view trimmed = trimView(line);
            if (trimmed == own)
                found = true;
            return trimmed == kNoMark || trimmed == own;
        },
        state.newest);
    if (found) {
        state.enabled = !state.newest.empty();
    } else {
        out += own;
        out += kLineEnd;
        state.newest = std::to_string(n);
        state.enabled = true;
    }
    if (!out.empty()) {
        state.ok = writeFileAtomic(indexPath, out);
    } else if (existed) {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::u8path(indexPath), ec);
        state.ok = !ec;
    }
    return state;
}

std::string NewestMarkLine(const std::string& indexPath)
{
    std::string text;
    if (!readIndex(indexPath, text))
        return {};
    std::string_view last;
    bool any = false;
    forEachLine(text, [&](std::string_view line) {
        if (isMarkLine(line)) {
            last = line;
            any = true;
        }
    });
    return any ? markText(last) : std::string();
}

std::vector<int> MarkNumbers(const std::string& indexPath)
{
    std::vector<int> numbers;
    std::string text;
    if (!readIndex(indexPath, text))
        return numbers;
    // Post numbers below kSeenLimit are ticked off in a table, so a number
    // named by many lines costs a look-up, not a place in a sort; a larger
    // one (hand-edited) is sorted with the rest.
    constexpr int kSeenLimit = 1 << 20;
    std::vector<bool> seen;
    std::vector<int> large;
    forEachLine(text, [&](std::string_view line) {
        const int n = markNumber(line);
        if (n <= 0)
            return;
        if (n < kSeenLimit) {
            if (seen.size() <= static_cast<size_t>(n))
                seen.resize(std::max(static_cast<size_t>(n) + 1, seen.size() * 2));
            seen[static_cast<size_t>(n)] = true;
        } else {
            large.push_back(n);
        }
    });
    for (size_t n = 1; n < seen.size(); ++n)
        if (seen[n])
            numbers.push_back(static_cast<int>(n));
    std::sort(large.begin(), large.end());
    large.erase(std::unique(large.begin(), large.end()), large.end());
    numbers.insert(numbers.end(), large.begin(), large.end());
    return numbers;
}

MarkJumpState ClearMark(const std::string& indexPath, int m)
{
    MarkJumpState state;
    std::string text;
    if (!readIndex(indexPath, text)) {
        state.ok = false;
        return state;
    }
    const std::string own = std::string(kMark) + std::to_string(m);
    const std::string out =
        keepLines(text, [&](std::string_view line) { return line == own || line == kNoMark; }, state.newest);
    state.enabled = !state.newest.empty();
    state.ok = writeFileAtomic(indexPath, out);
    return state;
}

bool ClearAllMarks(const std::string& indexPath)
{
    std::string text;
    if (!readIndex(indexPath, text))
        return false;
    std::string newest;
    return writeFileAtomic(indexPath, keepLines(text, isMarkLine, newest));
}

std::string MarkedPostList(const std::string& indexPath)
{
    // Each marked post once, sorted as text as the list always was; the
    // extraction does not care about the order.
    std::unordered_set<std::string_view> unique;
    std::string text;
    if (readIndex(indexPath, text))
        forEachLine(text, [&](std::string_view line) {
            if (isMarkLine(line) && line != kNoMark) {
                const std::string_view n = trimView(line.substr(kMark.size()));
                if (!n.empty())
                    unique.insert(n);
            }
        });
    std::vector<std::string_view> texts(unique.begin(), unique.end());
    std::sort(texts.begin(), texts.end());
    std::string list = ",";
    for (const std::string_view n : texts) {
        list += n;
        list += ",";
    }
    return list;
}
