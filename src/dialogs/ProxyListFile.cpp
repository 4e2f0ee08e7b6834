/*
 * Reads and writes the proxy list, with the passwords held in the SecretStore and not in the text
 * file. Loading parses each line, then either moves its clear-text password to the store or
 * fetches the stored one; saving erases the secrets of vanished entries, stores the others and
 * writes the lines. Both directions find a password through proxySecretName, so a changed server,
 * port or user means a different secret.
 */
#include "dialogs/ProxyListFile.h"

#include <filesystem>

#include "platform/files/SecretStore.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"

std::string proxyNoneLine() { return utf8ToSjis("<使用しない>"); }

ProxyEntry parseProxyLine(std::string_view line) {
    std::string* fields[4];
    ProxyEntry e;
    fields[0] = &e.server;
    fields[1] = &e.port;
    fields[2] = &e.user;
    fields[3] = &e.password;
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // Stops before substr could throw on a start past the end: for "a,b" start is 4 after the
        // second field and the length is 3, so user and password stay empty.
        if (start > line.size()) break;
        size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) comma = line.size();
        *fields[i] = std::string(line.substr(start, comma - start));
        start = comma + 1;
    }
    return e;
}

std::string storedProxyLine(const ProxyEntry& e) { return e.server + "," + e.port + "," + e.user + ","; }

std::string proxySecretName(const ProxyEntry& e) { return "Proxy.txt/" + e.server + "," + e.port + "," + e.user; }

bool loadProxyList(const std::string& path, ProxyList& out) {
    out = ProxyList();
    StringList lines;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) || !lines.loadFromFile(path) || lines.empty()) {
        out.firstLine = proxyNoneLine();
        return true;
    }
    out.firstLine = lines[0];
    bool moved = false, ok = true;
    for (int i = 1; i < lines.count(); ++i) {
        ProxyEntry e = parseProxyLine(lines[i]);
        if (!e.password.empty()) {
            if (SecretStore::store(proxySecretName(e), e.password)) moved = true;
            else ok = false;
        } else {
            // An entry without a stored password is still listed and does not make the load fail.
            SecretStore::load(proxySecretName(e), e.password);
        }
        out.entries.push_back(std::move(e));
    }
    // Only once every found password is safe in the store is the clear text
    // taken out of the file.
    if (moved && ok) ok = saveProxyList(path, out);
    return ok;
}

bool saveProxyList(const std::string& path, const ProxyList& list) {
    // Passwords of lines the user deleted leave the store with them.
    StringList before;
    // The old file has to be read before it is overwritten, as it tells which secret names were in
    // use.
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && before.loadFromFile(path)) {
        for (int i = 1; i < before.count(); ++i) {
            const std::string name = proxySecretName(parseProxyLine(before[i]));
            bool kept = false;
            // Compared by name and not by position, so reordering erases nothing, and a secret
            // shared by duplicate lines stays while one of them remains.
            for (const ProxyEntry& e : list.entries) kept = kept || proxySecretName(e) == name;
            if (!kept) SecretStore::erase(name);
        }
    }
    StringList lines;
    lines.add(list.firstLine.empty() ? proxyNoneLine() : list.firstLine);
    bool ok = true;
    for (const ProxyEntry& e : list.entries) {
        lines.add(storedProxyLine(e));
        if (!e.password.empty() && !SecretStore::store(proxySecretName(e), e.password)) ok = false;
    }
    return lines.saveToFile(path) && ok;
}
