#include "posting/PostingCookies.h"

#include "model/fetch/LoginService.h"
#include "model/objects/TCh2Object.h"
#include "platform/AtomicFile.h"
#include "platform/Sjis.h"
#include "platform/StringList.h"
#include "shared/UrlHelpers.h"

namespace {

// The main network's folder in the conf folder (network folders are named in
// UTF-8 on disk), as the start-up reads the cookies from it.
constexpr const char* kMainNetCookieFile = "2ちゃんねる/cookie.txt";

bool isHostByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' ||
           c == ']' || c == '_';
}

// The host part of a line: text before a TAB made only of host bytes.
bool splitHost(const std::string& line, size_t& tab)
{
    tab = line.find('\t');
    if (tab == std::string::npos || tab == 0)
        return false;
    for (size_t i = 0; i < tab; ++i)
        if (!isHostByte(line[i]))
            return false;
    return true;
}

std::string hostWithoutPort(const std::string& url)
{
    std::string host = sjisToLowerAscii(GetUrlHost(url));
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        return close == std::string::npos ? host : host.substr(0, close + 1);
    }
    const size_t colon = host.find(':');
    if (colon != std::string::npos)
        host.erase(colon);
    return host;
}

void putEntry(StringList& list, const std::string& host, std::string_view entry)
{
    const std::string_view name = entry.substr(0, entry.find('='));
    // An empty name matches nothing: neither "=x" nor an empty entry may
    // wipe out another entry.
    for (int i = 0; !name.empty() && i < list.count(); ++i) {
        const CookieLine line = ParseCookieLine(list[i]);
        if (line.host == host && line.entry.compare(0, name.size(), name) == 0) {
            list[i] = FormatCookieLine(host, entry);
            return;
        }
    }
    if (!entry.empty())
        list.add(FormatCookieLine(host, entry));
}

}  // namespace

std::string CookieHostFor(const std::string& url)
{
    return mayReceiveSessionId(url) ? std::string(kMainNetDomain) : hostWithoutPort(url);
}

CookieLine ParseCookieLine(const std::string& line)
{
    size_t tab = 0;
    if (splitHost(line, tab))
        return {line.substr(0, tab), line.substr(tab + 1)};
    return {kMainNetDomain, line};
}

std::string FormatCookieLine(const std::string& host, std::string_view entry)
{
    return host + "\t" + std::string(entry);
}

std::vector<std::string> CookieEntriesFor(const StringList& list, const std::string& url)
{
    const std::string host = CookieHostFor(url);
    std::vector<std::string> entries;
    for (const std::string& l : list.lines()) {
        CookieLine line = ParseCookieLine(l);
        if (line.host == host)
            entries.push_back(std::move(line.entry));
    }
    return entries;
}

void PutCookie(StringList& list, const std::string& host, std::string_view entry)
{
    putEntry(list, host, entry);
}

void TakeSetCookies(StringList& list, const std::vector<std::string>& rawHeaderLines, const std::string& url)
{
    static constexpr std::string_view kMarker = "set-cookie: ";
    const std::string host = CookieHostFor(url);
    for (const std::string& raw : rawHeaderLines) {
        const size_t at = sjisFind(raw, kMarker, 0, true);
        if (at == std::string::npos)
            continue;
        const size_t from = at + kMarker.size();
        const size_t semi = raw.find(';', from);
        if (semi == std::string::npos)
            continue;
        putEntry(list, host, std::string_view(raw).substr(from, semi - from));
    }
}

void ReadHiddenInputs(StringList& list, std::string_view page, const std::string& url)
{
    const std::string host = CookieHostFor(url);
    std::string copy(page);
    const size_t form = sjisFind(copy, "<form", 0, true);
    if (form != std::string::npos)
        copy.erase(0, form + 1);

    // The inputs of the post's own fields lose their names, so they are not
    // taken over below (only the first of each is touched).
    for (const char* own : {"name=subject", "name=FROM", "name=mail", "name=MESSAGE", "name=bbs", "name=time",
                            "name=key"}) {
        const size_t at = sjisFind(copy, own, 0, true);
        if (at != std::string::npos)
            copy.erase(at, std::string_view(own).size());
    }

    static constexpr std::string_view kMarker = "<input type=hidden name=";
    for (;;) {
        const size_t at = sjisFind(copy, kMarker, 0, true);
        if (at == std::string::npos)
            break;
        copy.erase(0, at + kMarker.size());
        std::string item = copy.substr(0, copy.find('>'));
        std::string unquoted;
        for (char c : item)
            if (c != '"')
                unquoted += c;
        const size_t value = sjisFind(unquoted, " value=", 0, true);
        if (value != std::string::npos)
            unquoted = unquoted.substr(0, value) + "=" + unquoted.substr(value + 7);
        putEntry(list, host, unquoted);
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
        const CookieLine line = ParseCookieLine(l);
        bytes += FormatCookieLine(line.host, line.entry);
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
