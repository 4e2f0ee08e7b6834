#include "platform/net/HttpRedirect.h"

#include <QStringDecoder>

#include <algorithm>

#include "platform/net/HttpClient.h"

namespace {

// What a browser's URL parser takes away before it reads anything: C0
// controls and spaces at either end, tabs and line breaks wherever they
// are.
std::string strippedReference(std::string_view bytes)
{
    const auto edge = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!bytes.empty() && edge(bytes.front()))
        bytes.remove_prefix(1);
    while (!bytes.empty() && edge(bytes.back()))
        bytes.remove_suffix(1);
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes)
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    return out;
}

// The address's text (see AddressFromBytes); null for none.
QString addressText(std::string_view raw)
{
    const std::string bytes = strippedReference(raw);
    if (bytes.empty() || std::any_of(bytes.begin(), bytes.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u < 0x20 || u == 0x7F;
        }))
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError())
        return text;
    // Not UTF-8: the bytes themselves, as they were sent.
    static const char hex[] = "0123456789ABCDEF";
    std::string ascii;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            ascii += c;
        } else {
            ascii += '%';
            ascii += hex[u >> 4];
            ascii += hex[u & 0x0F];
        }
    }
    return QString::fromLatin1(ascii.data(), static_cast<qsizetype>(ascii.size()));
}

bool isAsciiAlpha(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The schemes a browser reads with a server part and slashes of its own
// ("file" aside, which never leads anywhere here).
bool isSpecialScheme(const QString& scheme)
{
    return scheme == u"http" || scheme == u"https" || scheme == u"ws" || scheme == u"wss" || scheme == u"ftp";
}

QString withoutLeadingSlashes(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == u'/')
        ++i;
    return s.mid(i);
}

// ref as a browser reads it against an address of baseScheme (http or
// https), written the way QUrl reads the same: a backslash before the
// query or fragment is a slash; a reference in the base's own scheme that
// names no server ("http:x", "http:/x") is relative to the base; one in
// another such scheme names its server whatever slashes stand before it
// ("https:host/x"); and slashes before a server are one "//".
QString asBrowserReads(QString ref, const QString& baseScheme)
{
    qsizetype colon = -1;
    if (!ref.isEmpty() && isAsciiAlpha(ref.at(0))) {
        for (qsizetype i = 1; i < ref.size(); ++i) {
            const QChar c = ref.at(i);
            if (c == u':') {
                colon = i;
                break;
            }
            if (!isAsciiAlpha(c) && !c.isDigit() && c != u'+' && c != u'-' && c != u'.')
                break;
        }
    }
    const QString scheme = colon > 0 ? ref.left(colon).toLower() : QString();
    if (colon > 0 && !isSpecialScheme(scheme))
        return ref;  // mailto:, javascript: and the like: QUrl reads them alike
    QString rest = colon > 0 ? ref.mid(colon + 1) : ref;
    for (qsizetype i = 0; i < rest.size() && rest.at(i) != u'?' && rest.at(i) != u'#'; ++i)
        if (rest.at(i) == u'\\')
            rest[i] = u'/';
    const bool server = rest.startsWith(QLatin1String("//"));
    if (colon < 0)
        return server ? QLatin1String("//") + withoutLeadingSlashes(rest) : rest;
    if (scheme == baseScheme && !server)
        return rest;
    return scheme + QLatin1String("://") + withoutLeadingSlashes(rest);
}

}  // namespace

bool IsRedirectAnswer(const HttpResponse& answer)
{
    return answer.ok() && answer.status >= 300 && answer.status < 400 && answer.hasHeader("Location");
}

QUrl AddressFromBytes(std::string_view bytes)
{
    const QString text = addressText(bytes);
    if (text.isNull())
        return {};
    const QUrl url(text, QUrl::TolerantMode);
    return url.isValid() ? url : QUrl();
}

RedirectStep NextRedirect(std::string_view asked, std::string_view location, int hopsDone, int maxHops)
{
    RedirectStep step;
    if (hopsDone >= maxHops) {
        step.kind = RedirectStep::TooMany;
        return step;
    }
    const QUrl base = AddressFromBytes(asked);
    const QString baseScheme = base.scheme().toLower();
    QString text = addressText(location);
    if (!base.isValid() || text.isNull() || (baseScheme != u"http" && baseScheme != u"https")) {
        step.kind = RedirectStep::Unreadable;
        return step;
    }
    const QString reference = asBrowserReads(text, baseScheme);
    const QUrl named(reference, QUrl::TolerantMode);
    if (!reference.isEmpty() && !named.isValid()) {
        step.kind = RedirectStep::Unreadable;
        return step;
    }
    // Nothing left of it ("http:" under http) is the address asked itself.
    QUrl next = base;
    if (reference.isEmpty())
        next.setFragment(QString());
    else
        next = base.resolved(named);
    if (!next.isValid()) {
        step.kind = RedirectStep::Unreadable;
        return step;
    }
    step.url = next.toString(QUrl::FullyEncoded).toStdString();
    const QString scheme = next.scheme().toLower();
    const bool web = scheme == u"http" || scheme == u"https";
    if (web && next.host().isEmpty()) {
        // An http address with no server is none at all to a browser.
        step.kind = RedirectStep::Unreadable;
        step.url.clear();
        return step;
    }
    step.kind = web ? RedirectStep::Go : RedirectStep::NotWeb;
    return step;
}
