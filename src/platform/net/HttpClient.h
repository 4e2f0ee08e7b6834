#pragma once
// HTTP for the workers and dialogs: GET into memory, HEAD and form POST over
// libcurl. One HttpClient per network holds the settings (User-Agent, proxy,
// time-outs); every call makes its own transfer, so several workers may use
// one client at the same time.
//
// The client never follows redirects and never unpacks a body: a 302 comes
// back as status 302 with its Location, and a gzip body comes back as the
// bytes that were sent. Callers that want gzip send their own
// "Accept-Encoding" header and unpack themselves.
#include "platform/text/DateTime.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class HttpError {
    None,           // an answer came, whatever its status
    ConnectFailed,  // refused, unreachable, or the connect time-out ran out
    ResolveFailed,  // the host (or the proxy) name did not resolve
    ReadTimeout,    // connected, but nothing arrived for the read time-out
    Cancelled,      // a progress callback or the cancel check asked to stop
    TooLarge,       // the body grew past the request's cap; the transfer was stopped
    Other,
};

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpResponse {
    HttpError error = HttpError::None;
    // Empty when error is None; "Read Timeout" for a read time-out. Never
    // holds the proxy password.
    std::string errorText;
    // The transfer library's own code of the failure (a CURLcode); 0 when
    // error is None.
    int transferCode = 0;
    int status = 0;      // 0 when no answer came
    std::string reason;  // "Partial Content"; empty when the server sent none
    std::vector<HttpHeader> headers;  // in the order received; names may repeat
    std::string body;                 // bytes as received (also for error statuses)

    bool ok() const { return error == HttpError::None; }
    // First value of the header (name compared case-blind); "" when absent.
    std::string header(std::string_view name) const;
    // Every value of the header, in order (Set-Cookie may come many times).
    std::vector<std::string> headerValues(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    // Content-Length, or -1 when absent or not a number.
    int64_t contentLength() const;
    // The byte positions of a partial answer's Content-Range ("bytes
    // FIRST-LAST/TOTAL"); false when absent or not readable as one range.
    // total: the whole resource's length, -1 when the answer says "*".
    bool contentRange(int64_t& first, int64_t& last, int64_t& total) const;
    // The Date header as a UTC day-count date; 0 when absent or unreadable.
    TDateTime dateUtc() const;
};

// A whole answer with a status of 200 to 299.
inline bool isGoodHttpAnswer(const HttpResponse& answer)
{
    return answer.ok() && answer.status >= 200 && answer.status < 300;
}

// The server takes no HEAD (405, 501) while it may serve GET: what HEAD was
// to tell is asked by GET.
inline bool isHeadRefused(const HttpResponse& answer)
{
    return answer.ok() && (answer.status == 405 || answer.status == 501);
}

// Caps on an answer's body, so that an endless answer cannot fill memory:
// thread logs and thread lists may be long, menus and pages are small.
constexpr int64_t kHttpLogBodyCap = int64_t(64) << 20;   // 64 MiB
constexpr int64_t kHttpPageBodyCap = int64_t(8) << 20;   // 8 MiB
// errorText of an answer stopped at its cap.
constexpr const char* kHttpTooLargeText = "Body too large";

// What went wrong with a transfer, for the user (Shift_JIS, one line): a
// Japanese sentence first, then the transfer library's English text in
// brackets ("サーバーの証明書を確認できません (SSL peer certificate ...)").
// The same text wherever a failed fetch or post is reported.
std::string httpErrorMessage(const HttpResponse& response);
// Why a fetch did not bring a whole good answer, for the status bar
// (Shift_JIS, one line): the transfer's failure as httpErrorMessage says it
// (a time-out, a stop, the size cap, a refused connection, a name that does
// not resolve, a connection cut in the middle of the body), else the
// answer's status as httpStatusMessage says it; "" for a status of 200 to
// 299. An interim answer (1xx) that no final one followed is told by its
// status first, then how the transfer ended. Every fetch of a thread, a
// thread list or a board menu that ends without what it asked for says so
// with this text.
std::string httpAnswerMessage(const HttpResponse& response);
// The English detail that closes a failure text (the transfer library's
// words, a status's standard reason, an error code: " (...)" holding ASCII
// alone), split from the Japanese words before it; none when the text ends
// otherwise.
std::pair<std::string_view, std::string_view> splitEnglishDetail(std::string_view why);
// A failure text naming what it concerns: the Japanese words of why, then
// name in 「」 where given (the thread's title, the board's name, as the
// reader knows them), a blank and url without its query or fragment (a
// read CGI's query holds the session id, which the status bar must not
// show) and without user information (which may hold a password); the
// English detail that closed why (" (...)": the transfer library's words,
// a status's reason) comes last, where a narrow status pane may cut it
// off. Every fetch that says why it failed names what it fetched so.
std::string httpFailureText(std::string_view why, std::string_view url, std::string_view name = {});
// True when the transfer failed before any of the request could reach the
// server: the name did not resolve, the connection or the secure handshake
// (a certificate refused) failed, or the address was unusable. A post that
// failed so was certainly not sent.
bool httpRequestNeverSent(const HttpResponse& response);
// The same text for a failure met outside a transfer of this client (the
// clock's time query): its kind, and the English detail in brackets.
std::string networkErrorMessage(HttpError kind, std::string_view detail);
// An HTTP status in words (Shift_JIS, one line): "HTTP 431" with its meaning
// in Japanese where it is a common one, then the server's own reason, or the
// standard English one, in brackets.
std::string httpStatusMessage(int status, std::string_view reason = {});

struct HttpRequest {
    std::string url;
    // The body may hold this many bytes at most; one byte more stops the
    // transfer with HttpError::TooLarge and an empty body.
    int64_t maxBodyBytes = kHttpPageBodyCap;
    // Sent after the client's own lines and replacing any of the same name.
    // A header with an empty value is not sent at all (and suppresses the
    // transfer library's default of that name, such as "Accept").
    std::vector<HttpHeader> headers;
    // Above 0: "Range: bytes=N-". 0 asks for the whole body.
    int64_t rangeStart = 0;
    // Sent as "If-Modified-Since" when not empty.
    std::string ifModifiedSince;
    void setIfModifiedSince(TDateTime utc) { ifModifiedSince = formatHttpDate(utc); }

    // The callbacks run on the calling thread, inside the call.
    // Once the connection stands, before the request goes out. It must not
    // wait (on the main thread or anything slow): a server closes a
    // connection that sits idle.
    std::function<void()> onConnected;
    // Once the final answer's status line and headers have arrived, before
    // its body; response holds status, reason and headers.
    std::function<void(const HttpResponse& response)> onResponseBegin;
    // After each piece of the body: bytes so far, total (Content-Length, or
    // -1 when unknown), and the answer so far (body holds every byte so far).
    // Returning false stops the transfer with HttpError::Cancelled.
    std::function<bool(int64_t received, int64_t total, const HttpResponse& soFar)> onProgress;
    // Polled while the transfer runs, also while nothing arrives; true stops
    // it with HttpError::Cancelled.
    std::function<bool()> cancelRequested;
};

struct HttpSettings {
    std::string userAgent;       // empty: no User-Agent line
    std::string proxyHost;       // empty: no proxy (environment proxies are ignored too)
    int proxyPort = 0;           // 0: the scheme's default
    std::string proxyUser;       // empty: no proxy authentication
    std::string proxyPassword;
    int connectTimeoutMs = 0;    // 0: the transfer library's default
    // 0: wait for ever. Otherwise, once connected, a transfer ends as a read
    // time-out when it moves fewer than kHttpLowSpeedBytesPerSecond on
    // average for this long (httpLowSpeedSeconds): silence and a server that
    // trickles a few bytes now and then alike.
    int readTimeoutMs = 0;
};

constexpr int64_t kHttpLowSpeedBytesPerSecond = 1024;
// The read time-out in the whole seconds the transfer library counts in:
// rounded up, at least 1.
constexpr int httpLowSpeedSeconds(int readTimeoutMs)
{
    return readTimeoutMs <= 1000 ? 1 : (readTimeoutMs + 999) / 1000;
}

class HttpClient {
public:
    HttpClient() = default;
    explicit HttpClient(HttpSettings settings) : settings_(std::move(settings)) {}

    HttpSettings settings() const;
    void setSettings(const HttpSettings& settings);
    void setUserAgent(const std::string& userAgent);
    // An empty host switches the proxy off.
    void setProxy(const std::string& host, int port, const std::string& user,
                  const std::string& password);
    void setTimeouts(int connectTimeoutMs, int readTimeoutMs);

    HttpResponse get(const HttpRequest& request) const;
    HttpResponse head(const HttpRequest& request) const;
    // body goes as it stands; contentType is sent unless the request names its own.
    HttpResponse post(const HttpRequest& request, std::string_view body,
                      std::string_view contentType = "application/x-www-form-urlencoded") const;
    // name=value pairs joined by "&"; values (Shift_JIS bytes) are form-encoded
    // with formEncode, names go as they stand.
    HttpResponse postForm(const HttpRequest& request,
                          const std::vector<std::pair<std::string, std::string>>& fields) const;

    // HTML form encoding of bytes: letters, digits and ! $ ' ( ) * - . @ _
    // stay, a blank becomes "+", every other byte "%" and two lower-case hex digits.
    static std::string formEncode(std::string_view bytes);

private:
    enum class Method { Get, Head, Post };
    HttpResponse perform(Method method, const HttpRequest& request, std::string_view body,
                         std::string_view contentType) const;

    mutable std::mutex mutex_;
    HttpSettings settings_;
};
