#include "platform/net/UrlAddress.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <memory>

#include "platform/text/Sjis.h"

namespace {

std::string urlPart(CURLU* url, CURLUPart part, unsigned int flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text)
        return {};
    std::string value(text);
    curl_free(text);
    return value;
}

// Reads url as ParseUrlAddress does; query, when given, takes the query
// without its "?".
bool readAddress(std::string_view url, UrlAddress& out, std::string* query)
{
    out = UrlAddress{};
    // A NUL would end the text the library reads early.
    if (url.find('\0') != std::string_view::npos)
        return false;
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed)
        return false;
    const std::string text(url);
    // The same flags the transfer library reads a request's address with,
    // less the guessing of a scheme: an address without one decides nothing.
    if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return false;
    out.scheme = sjisToLowerAscii(urlPart(parsed.get(), CURLUPART_SCHEME));
    out.host = sjisToLowerAscii(urlPart(parsed.get(), CURLUPART_HOST));
    // A name with an empty label (".2ch.net", "a..2ch.net") is no host a
    // right can be given to. A trailing dot stays: "2ch.net." is kept apart
    // from "2ch.net" rather than taken for it.
    if (out.host.starts_with('.') || out.host.find("..") != std::string::npos)
        return false;
    out.zone = urlPart(parsed.get(), CURLUPART_ZONEID);
    const std::string port = urlPart(parsed.get(), CURLUPART_PORT);
    if (!port.empty())
        out.port = std::stoi(port);  // the library has checked it is a number that fits
    const std::string ownPort = urlPart(parsed.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
    if (!ownPort.empty())
        out.ownPort = std::stoi(ownPort);
    out.path = urlPart(parsed.get(), CURLUPART_PATH);
    if (query)
        *query = urlPart(parsed.get(), CURLUPART_QUERY);
    return !out.scheme.empty() && !out.host.empty();
}

}  // namespace

bool ParseUrlAddress(std::string_view url, UrlAddress& out)
{
    return readAddress(url, out, nullptr);
}

std::string NormalUrl(std::string_view url)
{
    UrlAddress a;
    std::string query;
    if (!readAddress(url, a, &query))
        return {};
    std::string out = a.scheme + "://";
    if (!a.zone.empty() && a.host.size() > 2 && a.host.back() == ']')
        out += a.host.substr(0, a.host.size() - 1) + "%25" + a.zone + "]";
    else
        out += a.host;
    if (a.ownPort)
        out += ":" + std::to_string(a.ownPort);
    out += a.path.empty() ? std::string("/") : a.path;
    // An empty query ("x?") asks for the same resource as none.
    if (!query.empty())
        out += "?" + query;
    return out;
}

std::string UrlHostOf(std::string_view url)
{
    UrlAddress address;
    return ParseUrlAddress(url, address) ? address.host : std::string();
}

bool SameServerAnyScheme(const UrlAddress& a, const UrlAddress& b)
{
    return !a.host.empty() && a.host == b.host && a.zone == b.zone && a.ownPort == b.ownPort;
}

bool IsNumericHost(std::string_view host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return true;
    in_addr v4 {};
    return ::inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1;
}

bool IsLoopbackHost(std::string_view host)
{
    if (host == "localhost")
        return true;
    // Only a numeric address the library has already written out is one:
    // it turns "127.1", "0x7f.1" and "2130706433" into a dotted quad, and
    // hands anything else that looks numeric ("127.1.2.3.4",
    // "127.99999999999") to the resolver as a name, which may lead anywhere.
    std::string text(host);
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
        in6_addr v6 {};
        return ::inet_pton(AF_INET6, text.substr(1, text.size() - 2).c_str(), &v6) == 1 &&
               IN6_IS_ADDR_LOOPBACK(&v6);
    }
    in_addr v4 {};
    return ::inet_pton(AF_INET, text.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

bool HostIsOrIsBelow(std::string_view host, std::string_view name)
{
    if (name.empty() || host.empty())
        return false;
    if (host == name)
        return true;
    return host.size() > name.size() + 1 && host.ends_with(name) && host[host.size() - name.size() - 1] == '.';
}
