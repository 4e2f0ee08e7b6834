#include "shared/text/TextHelpers.h"

#include <ctime>

#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"

namespace {

// The tag-removal loop shared by the two strippers: every occurrence of
// opener (found in a lower-cased copy) up to the next ">" is removed; an
// opener with no ">" after it stays with everything that follows it.
// The text is lower-cased once: lower-casing keeps every byte in its place,
// and a search resumes only after a ">", which is never the second byte of a
// character, so the copy's character boundaries hold there too.
std::string stripTagsStartingWith(std::string_view text, std::string_view opener)
{
    const std::string lower = sjisToLowerAscii(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (;;) {
        const size_t start = lower.find(opener, pos);
        if (start == std::string::npos)
            break;
        const size_t close = text.find('>', start);
        if (close == std::string_view::npos)
            break;
        out.append(text.substr(pos, start - pos));
        pos = close + 1;
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace

std::string IntToText(int n)
{
    return std::to_string(n);
}

std::string ExtractField(std::string_view line, std::string_view sep, int n)
{
    if (sep.empty())
        return n <= 0 ? std::string(line) : std::string();
    std::string_view rest = line;
    for (int i = 0; i < n; ++i) {
        const size_t p = rest.find(sep);
        if (p == std::string_view::npos)
            return {};
        rest.remove_prefix(p + sep.size());
    }
    const size_t end = rest.find(sep);
    if (end != std::string_view::npos)
        rest = rest.substr(0, end);
    return std::string(rest);
}

std::string RepeatText(int count, std::string_view t)
{
    std::string out;
    if (count <= 0)
        return out;
    out.reserve(t.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out.append(t);
    return out;
}

int CountOccurrences(std::string_view pattern, std::string_view t)
{
    if (pattern.empty())
        return 0;
    int count = 0;
    size_t p = t.find(pattern);
    while (p != std::string_view::npos) {
        ++count;
        p = t.find(pattern, p + pattern.size());
    }
    return count;
}

int IndexOfKeyLine(const StringList& lines, std::string_view key)
{
    std::string prefix(key);
    prefix += '\t';
    for (int i = 0; i < lines.count(); ++i) {
        if (lines[i].compare(0, prefix.size(), prefix) == 0)
            return i;
    }
    return -1;
}

std::string StripAnchorTags(std::string_view html)
{
    const std::string noEnds = sjisReplaceAll(html, "</a>", "", true);
    return stripTagsStartingWith(noEnds, "<a ");
}

std::string StripHtmlTags(std::string_view html)
{
    return stripTagsStartingWith(html, "<");
}

std::string GetHrefUrl(std::string_view html)
{
    static constexpr std::string_view kTag = "<a href=";
    const size_t p = sjisToLowerAscii(html).find(kTag);
    if (p == std::string::npos)
        return {};
    std::string_view rest = html.substr(p + kTag.size());
    if (!rest.empty() && rest.front() == '"')
        rest.remove_prefix(1);
    const size_t end = rest.find_first_of(" \">");
    // A target that runs to the end of the text is not a link.
    if (end == std::string_view::npos)
        return {};
    return std::string(rest.substr(0, end));
}

std::string DecodeHtmlEntities(std::string_view s)
{
    struct Entity {
        std::string_view name;
        std::string_view text;
    };
    // The order matters: "&amp;" is decoded before the entities after it.
    static constexpr Entity kEntities[] = {
        {"&gt;", ">"},
        {"&lt;", "<"},
        {"&quot;", "\""},
        {"&nbsp;", " "},
        {"&amp;", "&"},
        {"&yen;", "\\"},
        {"&brvbar;", "|"},
        {"&laquo;", "\x81\xE1"},  // ≪
        {"&raquo;", "\x81\xE2"},  // ≫
    };
    std::string out(s);
    for (const Entity& e : kEntities)
        out = sjisReplaceAll(out, e.name, e.text, true);
    return out;
}

std::string DateTimeToUnixText(TDateTime d)
{
    int y = 0, mo = 0, day = 0, h = 0, mi = 0, sec = 0, ms = 0;
    if (!decodeDateTime(d, y, mo, day, h, mi, sec, ms))
        return "-1";
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    tm.tm_isdst = 0;
    const std::time_t t = std::mktime(&tm);
    return std::to_string(static_cast<long long>(t));
}
