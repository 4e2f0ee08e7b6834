/*
 * Builds a plain-text mail and hands it to an SMTP server through libcurl in one blocking call.
 * SendSmtpMail first asks SmtpRefusal, so a malformed mail ends as Refused before a transfer
 * handle is made. It then has SmtpMessageText write headers and body into one string, which
 * readChunk feeds to libcurl piece by piece while the transfer runs. The outcome separates a
 * server that was never reached from a transfer that failed later.
 */
#include "platform/net/SmtpMail.h"

#include <curl/curl.h>

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace {

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

bool plausibleAddress(const std::string& a) {
    if (a.empty() || hasLineBreak(a)) return false;
    // The envelope puts the address between angle brackets.
    return a.find_first_of("<>\t ") == std::string::npos && a.find('@') != std::string::npos;
}

// The host is pasted into a URL, so only characters of names and numeric addresses pass. A "/",
// "@" or "?" would shift where the host ends; ":" and the brackets are there for IPv6, as in
// "[::1]".
bool plausibleHost(const std::string& h) {
    if (h.empty()) return false;
    return std::all_of(h.begin(), h.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == ':' || c == '[' || c == ']';
    });
}

struct Reader {
    const std::string& text;
    size_t at = 0;
};

// libcurl calls this until it returns 0, which marks the end of the message. That happens by
// itself once at reaches the size of the text, since the smaller count is then 0.
size_t readChunk(char* buffer, size_t size, size_t count, void* user) {
    auto* r = static_cast<Reader*>(user);
    const size_t n = std::min(size * count, r->text.size() - r->at);
    std::memcpy(buffer, r->text.data() + r->at, n);
    r->at += n;
    return n;
}

}  // namespace

std::string SmtpRefusal(const SmtpMail& mail) {
    if (!plausibleHost(mail.host)) return "the SMTP server is not a host name";
    if (mail.port <= 0 || mail.port > 65535) return "the SMTP port is out of range";
    if (!plausibleAddress(mail.from)) return "the sender address is empty or malformed";
    if (mail.to.empty()) return "no recipient";
    for (const std::string& to : mail.to)
        if (!plausibleAddress(to)) return "a recipient address is empty or malformed";
    if (hasLineBreak(mail.subject)) return "the subject holds a line break";
    if (hasLineBreak(mail.charset) || hasLineBreak(mail.user)) return "a header value holds a line break";
    return {};
}

// Header values are joined in unchecked, so call this only with a mail that SmtpRefusal has
// passed.
std::string SmtpMessageText(const SmtpMail& mail) {
    std::string to;
    for (const std::string& a : mail.to) to += (to.empty() ? "" : ", ") + a;
    const QString date = QDateTime::currentDateTime().toString(Qt::RFC2822Date);
    std::string text = "Date: " + date.toStdString() + "\r\n";
    text += "From: " + mail.from + "\r\n";
    text += "To: " + to + "\r\n";
    text += "Subject: " + mail.subject + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=" + mail.charset + "\r\n";
    text += "Content-Transfer-Encoding: 7bit\r\n\r\n";
    // Bare line feeds become CR LF; the transfer escapes leading dots.
    std::string body;
    for (size_t i = 0; i < mail.body.size(); ++i) {
        const char c = mail.body[i];
        // Only a line feed without a CR before it gets one: "a\nb" becomes "a\r\nb", while
        // "a\r\nb" stays as it is.
        if (c == '\n' && (i == 0 || mail.body[i - 1] != '\r')) body += '\r';
        body += c;
    }
    if (body.size() < 2 || body.compare(body.size() - 2, 2, "\r\n") != 0) body += "\r\n";
    return text + body;
}

SmtpResult SendSmtpMail(const SmtpMail& mail) {
    SmtpResult result;
    if (std::string why = SmtpRefusal(mail); !why.empty()) {
        result.kind = SmtpResult::Refused;
        result.error = why;
        return result;
    }
    CURL* e = curl_easy_init();
    if (!e) {
        result.error = "no transfer handle";
        return result;
    }
    const bool implicitTls = mail.port == 465;
    const std::string url =
        std::string(implicitTls ? "smtps://" : "smtp://") + mail.host + ":" + std::to_string(mail.port);
    const std::string message = SmtpMessageText(mail);
    // The reader refers to message and libcurl keeps only a pointer to the reader, so both must
    // outlive curl_easy_perform. The same holds for rcpt and errorText. String options such as the
    // URL and the sender are copied, which is why temporaries will do there.
    Reader reader{message};
    curl_slist* rcpt = nullptr;
    for (const std::string& to : mail.to) rcpt = curl_slist_append(rcpt, ("<" + to + ">").c_str());
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps libcurl from using signals for its timeouts, which matters when the call runs off the
    // main thread.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(mail.connectTimeoutMs));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(mail.totalTimeoutMs));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_MAIL_FROM, ("<" + mail.from + ">").c_str());
    curl_easy_setopt(e, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, readChunk);
    curl_easy_setopt(e, CURLOPT_READDATA, &reader);
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    if (!mail.user.empty()) {
        // The password never crosses a plain connection: STARTTLS is
        // required, and the transfer fails when the server does not offer it.
        if (!implicitTls) curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(e, CURLOPT_USERNAME, mail.user.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, mail.password.c_str());
    } else if (!implicitTls) {
        // Without a login TLS is only tried: the mail still goes in clear text if the server
        // offers no STARTTLS.
        curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    }

    const CURLcode rc = curl_easy_perform(e);
    curl_off_t connectedAfter = 0;
    // Must be read before the cleanup, which destroys the handle. It stays 0 when no connection
    // was made, and this tells a timeout while connecting from one in the middle of the transfer.
    curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connectedAfter);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(e);
    if (rc == CURLE_OK) {
        result.kind = SmtpResult::Sent;
        return result;
    }
    const bool neverConnected = rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
                                (rc == CURLE_OPERATION_TIMEDOUT && connectedAfter == 0);
    result.kind = neverConnected ? SmtpResult::NoConnection : SmtpResult::Failed;
    // The buffer holds the more detailed text but may be left empty, so the general text for the
    // code stands in.
    result.error = errorText[0] ? errorText : curl_easy_strerror(rc);
    return result;
}
