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
};

// False when the address has no scheme of its own or cannot be read as the
// transfer library reads it (blanks, a broken host or port, ...). User
// information, percent-encoding and numeric forms ("0x7f.1") are resolved
// as the library resolves them. A host with an empty label (".a", "a..b")
// is not read.
bool ParseUrlAddress(std::string_view url, UrlAddress& out);

// The host of url as above; empty when the address cannot be read.
std::string UrlHostOf(std::string_view url);

// True for a host as ParseUrlAddress gives it that is this machine:
// localhost, the IPv6 loopback in brackets, or a dotted address in
// 127.0.0.0/8. A host the library left as a name ("127.1.2.3.4") is not,
// however numeric it looks: the resolver decides where that goes.
bool IsLoopbackHost(std::string_view host);

// host is name (already lower case) or a host below it ("news.2ch.net"
// for "2ch.net"), never one that merely ends in the same letters.
bool HostIsOrIsBelow(std::string_view host, std::string_view name);
