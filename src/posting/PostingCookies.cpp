#include "posting/PostingCookies.h"

#include "model/fetch/LoginService.h"
#include "model/objects/TCh2Object.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/DateTime.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "platform/net/UrlAddress.h"

#include <cstdlib>

namespace {

// The main network's folder in the conf folder (network folders are named in
// UTF-8 on disk), as the start-up reads the cookies from it.
constexpr const char* kMainNetCookieFile = "2ちゃんねる/cookie.txt";

// A host that can be written before the TAB of a line and read back as the
// same host: a name of lower-case letters, digits, ".", "-" and "_", or an
// IPv6 address in brackets. Anything else (a "~", "|", "%" or a byte beyond
// ASCII that the transfer library lets through to the connection) would be
// read back as no host, and so as another site's: such a host gets no
// cookie at all.
bool isStorableHost(std::string_view host)
{
    if (host.empty())
        return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            return false;
        for (char c : host.substr(1, host.size() - 2))
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.'))
                return false;
        return true;
    }
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

// The name of an entry: its text before the first "=", or all of it.
std::string_view entryName(std::string_view entry)
{
    return entry.substr(0, entry.find('='));
}

// CR, LF and NUL would split a stored line (and so plant a line of another
// host) or end a header line early: they never reach an entry.
std::string withoutBreaks(std::string_view entry)
{
    std::string out;
    out.reserve(entry.size());
    for (char c : entry)
        if (c != '\r' && c != '\n' && c != '\0')
            out += c;
    return out;
}

void putEntry(StringList& list, const std::string& host, std::string_view raw)
{
    const std::string entry = withoutBreaks(raw);
    const std::string_view name = entryName(entry);
    // An empty name matches nothing: neither "=x" nor an empty entry may
    // wipe out another entry. A name matches only the same whole name, so
    // "a" never replaces "ab".
    for (int i = 0; !name.empty() && i < list.count(); ++i) {
        const CookieLine line = ParseCookieLine(list[i]);
        if (line.host == host && entryName(line.entry) == name) {
            list[i] = FormatCookieLine(host, entry);
            return;
        }
    }
    if (!entry.empty())
        list.add(FormatCookieLine(host, entry));
}

void removeEntry(StringList& list, const std::string& host, std::string_view name)
{
    for (int i = list.count() - 1; i >= 0; --i) {
        const CookieLine line = ParseCookieLine(list[i]);
        if (line.host == host && entryName(line.entry) == name)
            list.remove(i);
    }
}

std::string trimmed(std::string_view s)
{
    size_t from = 0;
    size_t to = s.size();
    while (from < to && (s[from] == ' ' || s[from] == '\t'))
        ++from;
    while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t'))
        --to;
    return std::string(s.substr(from, to - from));
}

// True when the attributes of a Set-Cookie (the text after its first ";")
// say the cookie is gone already: a Max-Age of 0 or less, or an Expires in
// the past. An attribute that does not read changes nothing.
bool expiredBy(std::string_view attributes, TDateTime nowUtcTime)
{
    bool expired = false;
    bool maxAgeSeen = false;
    size_t from = 0;
    while (from <= attributes.size()) {
        size_t semi = attributes.find(';', from);
        if (semi == std::string_view::npos)
            semi = attributes.size();
        const std::string attr = trimmed(attributes.substr(from, semi - from));
        from = semi + 1;
        const size_t eq = attr.find('=');
        const std::string key = sjisToLowerAscii(trimmed(std::string_view(attr).substr(0, eq)));
        const std::string value = eq == std::string::npos ? std::string() : trimmed(std::string_view(attr).substr(eq + 1));
        if (key == "max-age" && !value.empty()) {
            // Max-Age wins over Expires, whichever comes first.
            char* end = nullptr;
            const long long seconds = std::strtoll(value.c_str(), &end, 10);
            if (end && *end == '\0') {
                maxAgeSeen = true;
                expired = seconds <= 0;
            }
        } else if (key == "expires" && !maxAgeSeen) {
            TDateTime when = 0;
            if (parseHttpDate(value, when))
                expired = when < nowUtcTime;
        }
    }
    return expired;
}

}  // namespace

std::string CookieHostFor(const std::string& url)
{
    // The host the request really goes to, read as the transfer library
    // reads it: user information, a query, a fragment or percent-encoding
    // never pose as another host.
    UrlAddress address;
    if (!ParseUrlAddress(url, address) || (address.scheme != "http" && address.scheme != "https"))
        return {};
    // The zone of an IPv6 address picks the network it goes out on: no
    // cookie is kept for such a host.
    if (!address.zone.empty())
        return {};
    if (mayReceiveSessionId(url))
        return kMainNetDomain;
    return isStorableHost(address.host) ? address.host : std::string();
}

CookieLine ParseCookieLine(const std::string& line)
{
    const size_t tab = line.find('\t');
    // No TAB, or "=" before it: an entry written before hosts were kept,
    // which was the main network's.
    if (tab == std::string::npos || line.find('=') < tab)
        return {kMainNetDomain, line};
    const std::string host = line.substr(0, tab);
    if (isStorableHost(host))
        return {host, line.substr(tab + 1)};
    // A host that does not read back as one belongs to no request at all.
    return {std::string(), line};
}

std::string FormatCookieLine(const std::string& host, std::string_view entry)
{
    return host + "\t" + std::string(entry);
}

std::vector<std::string> CookieEntriesFor(const StringList& list, const std::string& url)
{
    const std::string host = CookieHostFor(url);
    std::vector<std::string> entries;
    if (host.empty())
        return entries;
    for (const std::string& l : list.lines()) {
        CookieLine line = ParseCookieLine(l);
        if (line.host == host)
            entries.push_back(std::move(line.entry));
    }
    return entries;
}

void PutCookie(StringList& list, const std::string& host, std::string_view entry)
{
    if (isStorableHost(host))
        putEntry(list, host, entry);
}

void TakeSetCookies(StringList& list, const std::vector<std::string>& rawHeaderLines, const std::string& url)
{
    static constexpr std::string_view kMarker = "set-cookie: ";
    const std::string host = CookieHostFor(url);
    if (host.empty())
        return;
    const TDateTime now = nowUtc();
    for (const std::string& raw : rawHeaderLines) {
        const size_t at = sjisFind(raw, kMarker, 0, true);
        if (at == std::string::npos)
            continue;
        const size_t from = at + kMarker.size();
        const size_t semi = raw.find(';', from);
        // The cookie is kept as the server wrote it, quotes and all; one
        // without attributes is a cookie too.
        const std::string cookie =
            trimmed(std::string_view(raw).substr(from, semi == std::string::npos ? std::string::npos : semi - from));
        if (cookie.empty())
            continue;
        if (semi != std::string::npos && expiredBy(std::string_view(raw).substr(semi + 1), now))
            removeEntry(list, host, entryName(cookie));
        else
            putEntry(list, host, cookie);
    }
}

namespace {

// The value of attribute `name` (lower case) in the text of one tag, in
// double quotes, single quotes or none; found tells whether it was there.
std::string tagAttribute(std::string_view tag, std::string_view name, bool& found)
{
    found = false;
    size_t i = 0;
    while (i < tag.size()) {
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\r' || tag[i] == '\n' || tag[i] == '/'))
            ++i;
        const size_t nameFrom = i;
        while (i < tag.size() && tag[i] != '=' && tag[i] != ' ' && tag[i] != '\t' && tag[i] != '\r' &&
               tag[i] != '\n' && tag[i] != '/')
            ++i;
        const std::string attr = sjisToLowerAscii(tag.substr(nameFrom, i - nameFrom));
        size_t j = i;
        while (j < tag.size() && (tag[j] == ' ' || tag[j] == '\t' || tag[j] == '\r' || tag[j] == '\n'))
            ++j;
        std::string value;
        if (j < tag.size() && tag[j] == '=') {
            ++j;
            while (j < tag.size() && (tag[j] == ' ' || tag[j] == '\t' || tag[j] == '\r' || tag[j] == '\n'))
                ++j;
            if (j < tag.size() && (tag[j] == '"' || tag[j] == '\'')) {
                const char quote = tag[j];
                const size_t close = tag.find(quote, j + 1);
                const size_t end = close == std::string_view::npos ? tag.size() : close;
                value = std::string(tag.substr(j + 1, end - j - 1));
                j = close == std::string_view::npos ? tag.size() : close + 1;
            } else {
                const size_t valueFrom = j;
                while (j < tag.size() && tag[j] != ' ' && tag[j] != '\t' && tag[j] != '\r' && tag[j] != '\n')
                    ++j;
                value = std::string(tag.substr(valueFrom, j - valueFrom));
            }
            i = j;
        }
        if (attr.empty() && i == nameFrom)
            ++i;  // a stray byte
        if (attr == name) {
            found = true;
            return value;
        }
    }
    return {};
}

// The fields the post itself sends: a confirmation form repeats them as
// hidden inputs, and they are never cookies (compared in any case).
bool isOwnPostField(std::string_view name)
{
    const std::string lower = sjisToLowerAscii(name);
    for (const char* own : {"sid", "subject", "from", "mail", "message", "bbs", "time", "key", "submit"})
        if (lower == own)
            return true;
    return false;
}

}  // namespace

void ReadHiddenInputs(StringList& list, std::string_view page, const std::string& url)
{
    const std::string host = CookieHostFor(url);
    if (host.empty())
        return;
    const size_t form = sjisFind(page, "<form", 0, true);
    size_t at = form == std::string::npos ? 0 : form + 1;
    for (;;) {
        const size_t input = sjisFind(page, "<input", at, true);
        if (input == std::string::npos)
            break;
        const size_t close = page.find('>', input);
        const size_t end = close == std::string_view::npos ? page.size() : close;
        const std::string_view tag = page.substr(input + 6, end - input - 6);
        at = end;
        // "<inputs" or the like is no input tag.
        if (!tag.empty() && tag[0] != ' ' && tag[0] != '\t' && tag[0] != '\r' && tag[0] != '\n')
            continue;
        bool found = false;
        if (sjisToLowerAscii(tagAttribute(tag, "type", found)) != "hidden")
            continue;
        const std::string name = tagAttribute(tag, "name", found);
        if (!found || name.empty() || isOwnPostField(name))
            continue;
        putEntry(list, host, name + "=" + tagAttribute(tag, "value", found));
    }
}

std::string CookieFilePath(const std::string& confPath)
{
    return confPath + kMainNetCookieFile;
}

bool SaveCookieFile(const StringList& list, const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && !ensureFolder(path.substr(0, slash)))
        return false;
    std::string bytes;
    for (const std::string& l : list.lines()) {
        // A line of no host is kept as it stands; it is never sent.
        const CookieLine line = ParseCookieLine(l);
        bytes += line.host.empty() ? l : FormatCookieLine(line.host, line.entry);
        bytes += "\r\n";
    }
    return writeFileAtomicWithMode(path, bytes, 0600);
}

bool StoreCookies(StringList& list, const std::vector<std::string>& rawHeaderLines, const std::string& url,
                  const std::string& path)
{
    TakeSetCookies(list, rawHeaderLines, url);
    return SaveCookieFile(list, path);
}
