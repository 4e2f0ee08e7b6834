/*
 * Finds a proxy already set up on the machine and reduces it to a plain server string. The first
 * usable environment variable wins, and Qt is asked only when none of them gives a host.
 */
#include "dialogs/SystemProxy.h"

#include <QNetworkProxyFactory>
#include <QUrl>
#include <cstdlib>

#include "platform/text/Sjis.h"

std::string proxyServerOfUrl(const std::string& value) {
    std::string v = value;
    const size_t scheme = v.find("://");
    if (scheme != std::string::npos) v = v.substr(scheme + 3);
    const size_t at = v.rfind('@');
    if (at != std::string::npos) v = v.substr(at + 1);  // the credentials are not ours to copy
    const size_t slash = v.find('/');
    if (slash != std::string::npos) v = v.substr(0, slash);
    return v;
}

bool ReadSystemProxySettings(bool& enabled, std::string& server) {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        const std::string s = proxyServerOfUrl(v);
        if (s.empty()) continue;
        enabled = true;
        server = s;
        return true;
    }
    // Boards are reached over https first, as the variables above are read.
    for (const char* probe : {"https://example.com/", "http://example.com/"}) {
        const auto proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(QLatin1String(probe))));
        for (const QNetworkProxy& p : proxies) {
            if (p.type() == QNetworkProxy::NoProxy || p.type() == QNetworkProxy::DefaultProxy || p.hostName().isEmpty())
                continue;
            enabled = true;
            // Port 0 means that none was given; the host then stands alone, without a colon.
            server = qstringToSjis(p.hostName()) + (p.port() ? ":" + std::to_string(p.port()) : std::string());
            return true;
        }
    }
    return false;
}
