#pragma once
// Proxy.txt in the conf folder: the proxy list of the settings dialog. Line 0
// is the no-proxy entry whatever its text; every further line is
// "server,port,user,password". The password field is always written empty:
// passwords live in the SecretStore under a name made from the other three
// fields. A password still found in an old file is moved there when the
// file is read, and the file is written again without it.
#include <string>
#include <string_view>
#include <vector>

struct ProxyEntry {
    std::string server, port, user, password;
};

// "<使用しない>" in Shift_JIS.
std::string proxyNoneLine();

// Fields 0..3 of a line split at ","; a missing field is empty; the password
// runs up to a fourth "," or the end.
ProxyEntry parseProxyLine(std::string_view line);
// The line as stored: server,port,user, (no password).
std::string storedProxyLine(const ProxyEntry& e);
// The name of the entry's password in the SecretStore.
std::string proxySecretName(const ProxyEntry& e);

struct ProxyList {
    std::string firstLine;             // the no-proxy entry
    std::vector<ProxyEntry> entries;   // lines 1..
};

// Reads the file (a missing file gives the single no-proxy line), takes the
// passwords from the SecretStore and moves any password found in the file
// there. False only when a found password could not be moved (the file then
// stays as it was).
bool loadProxyList(const std::string& path, ProxyList& out);
// Writes the file atomically and every entry's password to the SecretStore;
// the passwords of lines no longer in the list are erased from it.
bool saveProxyList(const std::string& path, const ProxyList& list);
