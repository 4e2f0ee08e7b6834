#pragma once
// The posting cookies: the entries (a name, "=", a value) that the write
// scripts set and that their confirmation forms carry as hidden inputs, kept
// per host in one list (Cfg.CookieList) and stored in cookie.txt of the main
// network's folder.
//
// Each list line, and each line of cookie.txt, is the host the entry belongs
// to, a TAB and the entry as it was received. All of the main network's own
// servers share one host, its main domain, as their cookies are set for the
// whole domain. A line without a host (a file written before hosts were kept)
// belongs to the main network; a line whose text before the TAB is no host
// that reads back belongs to no request, and is kept in the file untouched.
#include <string>
#include <string_view>
#include <vector>

class StringList;

// The host whose entries a request to url sends and receives, as the
// transfer library reads the URL (the host it connects to): the main domain
// for every server of the main network, else the host in lower case without
// its port. Empty, so that nothing is sent or kept, for an address that is
// not http or https, or whose host cannot be written in a line and read back
// as the same host (a "~", "|", "%" or a byte beyond ASCII, an IPv6 zone).
std::string CookieHostFor(const std::string& url);

// One list line taken apart.
struct CookieLine {
    std::string host;
    std::string entry;
};
CookieLine ParseCookieLine(const std::string& line);
std::string FormatCookieLine(const std::string& host, std::string_view entry);

// The entries that go with a request to url, in list order.
std::vector<std::string> CookieEntriesFor(const StringList& list, const std::string& url);

// Puts entry into the host's entries (nothing for a host CookieHostFor
// would never give): the first entry of that host with the
// same name (the text before its first "=", or all of it; compared whole, in
// exact case) is replaced in place; else the entry is appended. An empty
// entry is never appended. CR, LF and NUL are dropped from the entry first.
void PutCookie(StringList& list, const std::string& host, std::string_view entry);

// Takes over every "Set-Cookie: " header line (found in any case) of the
// answer to a request to url: the cookie (the text up to the first ";", or
// the whole value) is kept as the server wrote it, quotes included; one whose
// Max-Age is 0 or less, or whose Expires has passed, removes the entry of
// that name instead.
void TakeSetCookies(StringList& list, const std::vector<std::string>& rawHeaderLines, const std::string& url);

// Takes over the hidden inputs of a confirmation form page answered by url
// (the inputs after its first "<form"; attributes in double, single or no
// quotes, in any letter case) as name=value, except those carrying the
// post's own fields (sid, subject, FROM, mail, MESSAGE, bbs, time, key,
// submit, in any case), which the post sends itself.
void ReadHiddenInputs(StringList& list, std::string_view page, const std::string& url);

// cookie.txt of the main network's folder under confPath.
std::string CookieFilePath(const std::string& confPath);

// Writes the whole list to path, atomically, readable by its owner only (the
// cookies identify the user to the servers). Makes the folder when missing.
bool SaveCookieFile(const StringList& list, const std::string& path);

// What a reply send does with its answer: takes over its Set-Cookie lines and
// then always saves the list. False when the file could not be written.
bool StoreCookies(StringList& list, const std::vector<std::string>& rawHeaderLines, const std::string& url,
                  const std::string& path);
