/*
 * Works out where a redirect answer leads. IsRedirectAnswer tells whether an answer names a
 * target; NextRedirect reads the address asked and the Location value through AddressFromBytes,
 * joins them and returns a step whose url is filled in only when kind is Go. Nothing is kept
 * between calls, so the caller supplies the hop count.
 */
#include "platform/HttpRedirect.h"

#include <QStringDecoder>

#include <algorithm>

#include "platform/HttpClient.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool IsRedirectAnswer(const HttpResponse& answer)
{
    return answer.ok() && answer.status >= 300 && answer.status < 400 && answer.hasHeader("Location");
}

QUrl AddressFromBytes(std::string_view bytes)
{
    while (!bytes.empty() && isBlank(bytes.front()))
        bytes.remove_prefix(1);
    while (!bytes.empty() && isBlank(bytes.back()))
        bytes.remove_suffix(1);
    // A control character left after trimming rejects the whole address. The empty QUrl returned
    // is invalid, which NextRedirect turns into Unreadable.
    if (bytes.empty() || std::any_of(bytes.begin(), bytes.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u < 0x20 || u == 0x7F;
        }))
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) {
        // Not UTF-8: the bytes themselves, as they were sent.
        static const char hex[] = "0123456789ABCDEF";
        std::string ascii;
        for (const char c : bytes) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x80) {
                ascii += c;
            } else {
                // The high four bits pick the first digit and the low four the second: byte 0xE9
                // gives 14 and 9, so "%E9".
                ascii += '%';
                ascii += hex[u >> 4];
                ascii += hex[u & 0x0F];
            }
        }
        text = QString::fromLatin1(ascii.data(), static_cast<qsizetype>(ascii.size()));
    }
    const QUrl url(text, QUrl::TolerantMode);
    return url.isValid() ? url : QUrl();
}

RedirectStep NextRedirect(std::string_view asked, std::string_view location, int hopsDone, int maxHops)
{
    RedirectStep step;
    // Checked before either address is read: with maxHops 5, hopsDone 4 may still go on and 5
    // gives TooMany.
    if (hopsDone >= maxHops) {
        step.kind = RedirectStep::TooMany;
        return step;
    }
    const QUrl base = AddressFromBytes(asked);
    const QUrl named = AddressFromBytes(location);
    if (!base.isValid() || !named.isValid()) {
        step.kind = RedirectStep::Unreadable;
        return step;
    }
    // A relative Location takes what it lacks from the address asked: "../b" against the path
    // /a/c/d gives /a/b.
    const QUrl next = base.resolved(named);
    const QString scheme = next.scheme().toLower();
    if (!next.isValid()) {
        step.kind = RedirectStep::Unreadable;
        return step;
    }
    // Tested on the joined address, since a relative Location has no scheme or host of its own.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || next.host().isEmpty()) {
        step.kind = RedirectStep::NotWeb;
        return step;
    }
    step.kind = RedirectStep::Go;
    step.url = next.toString(QUrl::FullyEncoded).toStdString();
    return step;
}
