/*
 * Text helpers for list lines, URLs and file names, which keep no state between calls. Thread
 * matching rests on stateLineThreadId, which reduces an address to a comparable id. SameThreadUrl
 * compares two such ids, while IndexOfStateLine builds the wanted id once and passes it to
 * stateLineNamesThread line by line.
 */
#include "model/objects/ModelHelpers.h"

#include <climits>

#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "platform/net/UrlAddress.h"
#include "shared/files/SafePath.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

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
        // Checked after each digit, so value stays far too small to overflow long long however
        // many digits follow. INT_MAX + 1 may pass here because "-2147483648" needs it; without
        // the minus sign the range test below rejects it.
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
        // A key that itself begins with "/" or ends with "." brings its own boundary on that side.
        // For key "1" in "b/11/1.dat", the hit at 2 fails at its end, the hit at 3 fails at its
        // start, and the hit at 5 matches.
        const bool startOk = p == 0 || name[p - 1] == '/' || key.front() == '/';
        const size_t end = p + key.size();
        const bool endOk = end == name.size() || name[end] == '.' || key.back() == '.';
        if (startOk && endOk)
            return true;
        // Moves on by one byte, not by the key's length, so overlapping hits are tested too.
        from = p + 1;
    }
}

// "h/b/12.dat" gives "12"; an address ending in "/" gives an empty key.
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
    // A dot before the last slash belongs to a folder: "a.b/c" with ".idx" becomes "a.b/c.idx".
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
    for (const std::string& l : lines.lines())
        size += static_cast<long long>(l.size()) + 1;
    // The sum is kept in long long and capped, so a huge list gives INT_MAX instead of a wrapped
    // number.
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

std::string netFolderName(const std::string& sjisName)
{
    return sjisToDiskName(sjisName);
}

std::string stateLineThreadId(std::string_view datUrl)
{
    std::string_view s = datUrl;
    // The cast keeps bytes above 0x7F from counting as negative, and so as blanks, where char is
    // signed.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    if (s.empty())
        return {};
    // The server as the transfer library reads the address: one id for every
    // spelling of it (letter case, a default port, user information, a
    // percent-encoded host). An address it cannot read is taken as written.
    const bool hasScheme = s.find("://") != std::string_view::npos;
    const std::string normal =
        NormalUrl(hasScheme ? std::string(s) : SchemeOfHostText(s.substr(0, s.find('/'))) + std::string(s));
    // From here s may view normal's buffer, so normal has to live as long as s is used.
    if (!normal.empty())
        s = normal;
    const size_t scheme = s.find("://");
    if (scheme != std::string_view::npos && s.find('/') > scheme)
        s.remove_prefix(scheme + 3);
    // The server in any letter case (an address the library could not read
    // is taken as written); the path as the server reads it, letter case
    // and all, as the thread's log path keeps it.
    const size_t slash = s.find('/');
    std::string id = lowerAscii(s.substr(0, slash));
    if (slash == std::string_view::npos)
        return id;
    std::string_view path = s.substr(slash);
    // The folders between the board and the file, as the log path leaves
    // them out: "/dat/" (any letter case), or a past log's "/kako/..." down
    // to its file.
    const size_t kako = path.find("/kako/");
    const size_t fileStart = path.rfind('/');
    // "/b/kako/1/12/123.dat" leaves "/b" and "/123.dat", the same id the live address
    // "/b/dat/123.dat" gets below.
    if (kako != std::string_view::npos) {
        id.append(path.substr(0, kako));
        id.append(path.substr(fileStart));
        return id;
    }
    // The length test guards the subtraction. In "/b/dat/1.dat" the last slash is at 6, and the
    // five bytes from 2 are "/dat/".
    if (fileStart >= 4 && sjisEqualNoCase(path.substr(fileStart - 4, 5), "/dat/")) {
        id.append(path.substr(0, fileStart - 4));
        id.append(path.substr(fileStart));
        return id;
    }
    id.append(path);
    return id;
}

bool stateLineNamesThread(std::string_view line, std::string_view threadId)
{
    if (threadId.empty())
        return false;
    const size_t eq = line.find('=');
    const std::string_view key = eq == std::string_view::npos ? line : line.substr(0, eq);
    // Cheap test first: the file name must stand at the key's end.
    const size_t slash = threadId.rfind('/');
    // The slash is kept in file, so "/1.dat" already fails against a key ending in "/11.dat".
    // Letter case is ignored here; the full id comparison below decides.
    const std::string_view file = slash == std::string_view::npos ? threadId : threadId.substr(slash);
    if (key.size() < file.size() || !sjisEqualNoCase(key.substr(key.size() - file.size()), file))
        return false;
    return stateLineThreadId(key) == threadId;
}

bool SameThreadUrl(std::string_view a, std::string_view b)
{
    // Two blank addresses both give an empty id and must not count as one thread.
    const std::string id = stateLineThreadId(a);
    return !id.empty() && id == stateLineThreadId(b);
}

int IndexOfStateLine(const StringList& lines, std::string_view datUrl)
{
    const std::string id = stateLineThreadId(datUrl);
    if (id.empty())
        return -1;
    for (int i = 0; i < lines.count(); ++i)
        if (stateLineNamesThread(lines[i], id))
            return i;
    return -1;
}
