#pragma once
// The parts of an address that decide where a request really goes, read by
// the transfer library's own parser: the same reading the connection makes,
// so that a check on the host (whether the session id, a cookie or clear
// text may go there) and the request itself can never disagree.
#include <string>
#include <string_view>

struct UrlAddress {
    std::string scheme;  // lower case ("http", "https", ...)
    std::string host;    // lower case, as written otherwise (a trailing dot stays); IPv6 in brackets
    std::string zone;    // the zone of an IPv6 address ("lo" of "[::1%25lo]"), else empty
    int port = 0;        // the port written in the address, 0 when none is
    int ownPort = 0;     // port, but 0 also when it is the scheme's default (80 for http), which the library leaves out
    std::string path;    // as the library gives it ("/" when none is written), without query or fragment
};

// False when the address has no scheme of its own or cannot be read as the
// transfer library reads it (blanks, a broken host or port, ...). User
// information, percent-encoding and numeric forms ("0x7f.1") are resolved
// as the library resolves them. A host with an empty label (".a", "a..b")
// is not read.
bool ParseUrlAddress(std::string_view url, UrlAddress& out);

// The address as the library reads it, written out in one form, so that
// two spellings of one address give one text: the scheme, the host in lower
// case (percent-decoded, a numeric form written out as the library writes
// it), ":" and the port only when it is not the scheme's default, then the
// path and the query as the library sends them (dot segments resolved). No
// user information and no fragment: neither names another resource.
// "https://u@BBS.example.jp:443/b/" gives "https://bbs.example.jp/b/".
// Empty when the address cannot be read (as ParseUrlAddress).
std::string NormalUrl(std::string_view url);

// The host of url as above; empty when the address cannot be read.
std::string UrlHostOf(std::string_view url);

// True for a host as ParseUrlAddress gives it that is this machine:
// localhost, the IPv6 loopback in brackets, or a dotted address in
// 127.0.0.0/8. A host the library left as a name ("127.1.2.3.4") is not,
// however numeric it looks: the resolver decides where that goes.
bool IsLoopbackHost(std::string_view host);

// a and b are on one server whichever of http and https reaches it: the
// same host and zone, and the same port once a port that is its own
// scheme's default is taken for none ("http://h:80/" is on the server of
// "https://h/", "http://h:8080/" is not on that of "http://h/").
bool SameServerAnyScheme(const UrlAddress& a, const UrlAddress& b);

// True for a host as ParseUrlAddress gives it that is a numeric address (a
// dotted quad or an IPv6 address in brackets), which has no domain above it.
bool IsNumericHost(std::string_view host);

// host is name (already lower case) or a host below it ("news.2ch.net"
// for "2ch.net"), never one that merely ends in the same letters.
bool HostIsOrIsBelow(std::string_view host, std::string_view name);
