/*
 * Runs HTTP GET, HEAD and POST transfers through libcurl, each blocking its caller, and turns the
 * outcome into message text in Shift_JIS. The public request methods end in perform(), which
 * copies the settings under the mutex, builds the header lines, sets up a handle of its own and
 * lets curl call back into a Transfer on its stack. Those callbacks gather status, headers and
 * body and record why a transfer was stopped; classify() then reads these marks together with
 * curl's code. The message functions work on the finished HttpResponse, and their "words (detail)"
 * form is what httpFailureText later takes apart again.
 */
#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/memory/LargeBuffer.h"
#include "platform/text/Sjis.h"
#include "platform/net/UrlAddress.h"

namespace {

// A long, because curl_easy_setopt is variadic and reads this option as a long; an int there would
// be read with the wrong width.
constexpr long kReceiveBufferBytes = 256 * 1024;

// Sets curl up for the whole process before the first handle is made. Threads that make their
// first request together wait in call_once until the one that got there first is done.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returns a view into the same bytes, so the text behind s must outlive the result. CR and LF are
// taken off the end only.
std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A header line must stay one line: outside text with CR or LF in it would
// otherwise add header lines of its own.
std::string oneLine(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    // NUL goes too: the result is handed to curl as a C string, which would end there. "a\r\nB: c"
    // becomes "aB: c", one header value instead of two lines.
    for (char c : s)
        if (c != '\r' && c != '\n' && c != '\0')
            out += c;
    return out;
}

// Masks the proxy password in curl's error text before that text can reach a message.
void eraseAll(std::string& text, const std::string& secret)
{
    // An empty text is found at every position, so without this return the loop would never end.
    if (secret.empty())
        return;
    for (size_t p = text.find(secret); p != std::string::npos; p = text.find(secret, p))
        text.replace(p, secret.size(), "****");
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

// What the callbacks of one transfer share.
struct Transfer {
    // Borrowed from the caller of perform(), who keeps it alive until the blocking call returns.
    const HttpRequest* request = nullptr;
    HttpResponse response;
    // Set once the connection stands; classify() uses it to tell a connect time-out from a read
    // time-out.
    bool connected = false;
    // Keeps onResponseBegin to one call for each answer, even if another blank line follows, as
    // after the trailers of a chunked body.
    bool headersDone = false;
    // Set by the body or the tick callback when the request's own functions ask to stop. Curl's
    // code alone would show just an aborted transfer.
    bool cancelled = false;
    // Set when the next piece would have taken the body over maxBodyBytes.
    bool tooLarge = false;
    // Makes the one-time reservation in onBodyData happen at the first piece and not again.
    bool reserved = false;
};

// Takes one header line at a time, the status line and the closing blank line included. It returns
// the full byte count on each path, since curl treats another count as an error and ends the
// transfer. For "HTTP/1.1 206 Partial Content" the status becomes 206 and the reason "Partial
// Content".
size_t onHeaderLine(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    HttpResponse& r = t->response;
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
        // A new answer begins (after a "100 Continue", for one): forget the last.
        r.status = 0;
        r.reason.clear();
        r.headers.clear();
        t->headersDone = false;
        size_t sp = line.find(' ');
        if (sp != std::string_view::npos) {
            std::string_view rest = line.substr(sp + 1);
            // The three characters are copied because atoi needs a terminated string, which a view
            // is not. Text that is no number gives status 0.
            r.status = std::atoi(std::string(rest.substr(0, 3)).c_str());
            size_t sp2 = rest.find(' ');
            if (sp2 != std::string_view::npos)
                r.reason = std::string(trimBlanks(rest.substr(sp2 + 1)));
        }
        return n;
    }
    if (line.empty()) {
        // The blank line after an interim answer (status below 200) is passed over, so
        // onResponseBegin sees the final status and its complete headers, before any of the body.
        if (r.status >= 200 && !t->headersDone) {
            t->headersDone = true;
            if (t->request->onResponseBegin)
                t->request->onResponseBegin(r);
        }
        return n;
    }
    // Must be tested before the colon is looked for: a continuation such as " a:b" would otherwise
    // become a header named "a".
    if ((line.front() == ' ' || line.front() == '\t') && !r.headers.empty()) {
        // A folded continuation of the previous header.
        r.headers.back().value += ' ';
        r.headers.back().value += trimBlanks(line);
        return n;
    }
    // A line without a colon is dropped and the transfer goes on.
    size_t colon = line.find(':');
    if (colon != std::string_view::npos)
        r.headers.push_back({std::string(trimBlanks(line.substr(0, colon))),
                             std::string(trimBlanks(line.substr(colon + 1)))});
    return n;
}

// Appends one piece of the body. The limit is checked before the append, so the body never grows
// past it: with a limit of 1000, 900 bytes held and 200 arriving, the sum 1100 stops the transfer.
// A negative limit means none.
size_t onBodyData(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const int64_t cap = t->request->maxBodyBytes;
    if (cap >= 0 && static_cast<int64_t>(t->response.body.size() + n) > cap) {
        t->tooLarge = true;
        return 0;  // makes the transfer stop
    }
    std::string& body = t->response.body;
    if (body.empty() && !t->reserved) {
        // A body of known length is taken in one buffer: growing it step by
        // step would copy a long log over and over.
        t->reserved = true;
        const int64_t length = t->response.contentLength();
        // A length over the limit reserves nothing, so a server cannot make the client set aside
        // more than it would accept. An unknown length (-1) or 0 leaves the body to grow as it
        // comes.
        if (length > 0 && (cap < 0 || length <= cap))
            reserveLargeText(body, static_cast<size_t>(length));
    }
    body.append(data, n);
    // Called after the append, so the callback finds the new piece already in the response. The
    // expected length it gets is -1 when unknown.
    if (t->request->onProgress) {
        const auto received = static_cast<int64_t>(t->response.body.size());
        if (!t->request->onProgress(received, t->response.contentLength(), t->response)) {
            t->cancelled = true;
            return 0;  // makes the transfer stop
        }
    }
    return n;
}

// Curl calls this during the transfer also while no data comes, which lets a silent server be
// given up; onBodyData alone would not run then. A result other than 0 aborts the transfer.
int onTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->request->cancelRequested && t->request->cancelRequested()) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

// Curl calls this when the connection is ready, the TLS handshake included, and before the request
// goes out. A time-out while connected is still false therefore means that nothing was sent, which
// httpRequestNeverSent relies on.
int onConnectionReady(void* user, char*, char*, int, int)
{
    auto* t = static_cast<Transfer*>(user);
    t->connected = true;
    if (t->request->onConnected)
        t->request->onConnected();
    return CURL_PREREQFUNC_OK;
}

// Turns curl's code into the kind of failure. The marks of the callbacks come before the code,
// since a stop they asked for reaches here as a plain write error or abort. A transfer that curl
// finished counts as no error.
HttpError classify(CURLcode code, const Transfer& t)
{
    if (code == CURLE_OK)
        return HttpError::None;
    if (t.tooLarge)
        return HttpError::TooLarge;
    if (t.cancelled)
        return HttpError::Cancelled;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpError::ResolveFailed;
    case CURLE_COULDNT_CONNECT:
        return HttpError::ConnectFailed;
    case CURLE_OPERATION_TIMEDOUT:
        // No overall time limit is set: before the connection stands this is
        // the connect time-out, afterwards the low-speed limit.
        return t.connected ? HttpError::ReadTimeout : HttpError::ConnectFailed;
    default:
        return HttpError::Other;
    }
}

}  // namespace

// ---- HttpResponse ---------------------------------------------------------

std::string HttpResponse::header(std::string_view name) const
{
    // The first header of that name wins. A missing header and one with an empty value both give
    // an empty text; hasHeader tells them apart.
    for (const auto& h : headers)
        if (sjisEqualNoCase(h.name, name))
            return h.value;
    return {};
}

// Values come in the order received, for names a server may send several times.
std::vector<std::string> HttpResponse::headerValues(std::string_view name) const
{
    std::vector<std::string> out;
    for (const auto& h : headers)
        if (sjisEqualNoCase(h.name, name))
            out.push_back(h.value);
    return out;
}

bool HttpResponse::hasHeader(std::string_view name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const HttpHeader& h) { return sjisEqualNoCase(h.name, name); });
}

// Gives -1 for a length that is missing, malformed or too large for the type, so callers have one
// value for "unknown".
int64_t HttpResponse::contentLength() const
{
    const std::string v = header("Content-Length");
    if (v.empty())
        return -1;
    // strtoll alone would accept a sign and stop quietly at the first other character: "12, 12"
    // would pass as 12.
    for (char c : v)
        if (c < '0' || c > '9')
            return -1;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise make a good number look bad.
    errno = 0;
    const long long n = std::strtoll(v.c_str(), nullptr, 10);
    return errno == 0 ? n : -1;
}

namespace {

// A decimal number of at most 18 digits.
bool readByteNumber(std::string_view s, int64_t& n)
{
    // Eighteen digits stay below the largest int64_t, which has nineteen, so the sum below cannot
    // overflow.
    if (s.empty() || s.size() > 18)
        return false;
    n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    return true;
}

}  // namespace

bool HttpResponse::contentRange(int64_t& first, int64_t& last, int64_t& total) const
{
    // "bytes FIRST-LAST/TOTAL" (TOTAL may be "*"); the unit in any case.
    std::string v = header("Content-Range");
    // A view into v, which is a named variable so that the text outlives all the cutting below.
    std::string_view s = v;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    static constexpr std::string_view kUnit = "bytes ";
    if (s.size() <= kUnit.size() || !startsWithNoCaseAt(s, 0, kUnit))
        return false;
    s.remove_prefix(kUnit.size());
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    const size_t dash = s.find('-');
    const size_t slash = s.find('/');
    // With the slash before the dash, the length slash - dash - 1 below would wrap around. "5-/10"
    // passes here but fails on the empty last number.
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return false;
    if (!readByteNumber(s.substr(0, dash), first) || !readByteNumber(s.substr(dash + 1, slash - dash - 1), last))
        return false;
    const std::string_view whole = s.substr(slash + 1);
    total = -1;
    // Positions count from 0, so the last byte must lie below the total: 199 of 200 is the highest
    // allowed.
    if (whole != "*" && (!readByteNumber(whole, total) || last >= total))
        return false;
    return first <= last;
}

// Returns 0 both when the header is missing and when its date cannot be read.
TDateTime HttpResponse::dateUtc() const
{
    TDateTime d = 0;
    const std::string v = header("Date");
    if (v.empty() || !parseHttpDate(v, d))
        return 0;
    return d;
}

// ---- HttpClient -----------------------------------------------------------

HttpSettings HttpClient::settings() const
{
    // Returns a copy made under the lock, so the caller holds a consistent set while another
    // thread changes the settings.
    std::lock_guard lock(mutex_);
    return settings_;
}

void HttpClient::setSettings(const HttpSettings& settings)
{
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

void HttpClient::setUserAgent(const std::string& userAgent)
{
    std::lock_guard lock(mutex_);
    settings_.userAgent = userAgent;
}

void HttpClient::setProxy(const std::string& host, int port, const std::string& user,
                          const std::string& password)
{
    // All four values change under one lock, so no transfer can start with the new host and the
    // old password. Transfers already running keep the copy they took.
    std::lock_guard lock(mutex_);
    settings_.proxyHost = host;
    settings_.proxyPort = port;
    settings_.proxyUser = user;
    settings_.proxyPassword = password;
}

void HttpClient::setTimeouts(int connectTimeoutMs, int readTimeoutMs)
{
    std::lock_guard lock(mutex_);
    settings_.connectTimeoutMs = connectTimeoutMs;
    settings_.readTimeoutMs = readTimeoutMs;
}

namespace {

// The server closed the connection before a single byte of an answer came:
// what a server does to a connection that sat idle too long before the
// request went out.
bool closedBeforeAnswer(const HttpResponse& r)
{
    // A status other than 0 means that at least a status line came, even an interim one, and the
    // server may then have begun to act on the request. A stop by the caller or a time-out has
    // another error kind and is not repeated.
    if (r.error != HttpError::Other || r.status != 0 || !r.body.empty())
        return false;
    return r.transferCode == CURLE_GOT_NOTHING || r.transferCode == CURLE_SEND_ERROR ||
           r.transferCode == CURLE_RECV_ERROR;
}

}  // namespace

// A GET or HEAD changes nothing on the server: one closed before any answer
// is sent once more, on a new connection.
HttpResponse HttpClient::get(const HttpRequest& request) const
{
    HttpResponse r = perform(Method::Get, request, {}, {});
    // Cancellation is asked again here, since the user may have stopped the request just as the
    // server closed. On the second attempt onConnected can be called again; if that attempt fails
    // too, its result is returned as it is.
    if (closedBeforeAnswer(r) && !(request.cancelRequested && request.cancelRequested()))
        r = perform(Method::Get, request, {}, {});
    return r;
}

HttpResponse HttpClient::head(const HttpRequest& request) const
{
    HttpResponse r = perform(Method::Head, request, {}, {});
    if (closedBeforeAnswer(r) && !(request.cancelRequested && request.cancelRequested()))
        r = perform(Method::Head, request, {}, {});
    return r;
}

// Sent once and not repeated as get() does: a server that closed without an answer may still have
// carried out the post. httpRequestNeverSent tells the cases where it cannot have.
HttpResponse HttpClient::post(const HttpRequest& request, std::string_view body,
                              std::string_view contentType) const
{
    return perform(Method::Post, request, body, contentType);
}

HttpResponse HttpClient::postForm(const HttpRequest& request,
                                  const std::vector<std::pair<std::string, std::string>>& fields) const
{
    std::string body;
    // Fields keep their order and may repeat. Names go out as they are, so they must already be
    // plain form text; values are encoded.
    for (const auto& [name, value] : fields) {
        if (!body.empty())
            body += '&';
        body += name;
        body += '=';
        body += formEncode(value);
    }
    return perform(Method::Post, request, body, "application/x-www-form-urlencoded");
}

// Encodes bytes, not characters, so the text must already be in the charset the server expects.
// The Shift_JIS pair 83 41 becomes "%83A", since its second byte is a plain letter; "+" becomes
// "%2b", which keeps it apart from an encoded space.
std::string HttpClient::formEncode(std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Three output bytes for each input byte is the worst case, so the text does not grow again.
    out.reserve(bytes.size() * 3);
    // Must be unsigned: with a signed char, bytes from 0x80 up would be negative and c >> 4 would
    // index before the table.
    for (unsigned char c : bytes) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                          || c == '!' || c == '$' || c == '\'' || c == '(' || c == ')' || c == '*'
                          || c == '-' || c == '.' || c == '@' || c == '_';
        if (keep) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The one place that talks to curl. It works on local state and a copy of the settings, so several
// threads can have transfers running on one client. Failures come back in the response's error
// fields, with what had arrived still in it, except for a body that was too large.
HttpResponse HttpClient::perform(Method method, const HttpRequest& request, std::string_view body,
                                 std::string_view contentType) const
{
    initCurlOnce();
    const HttpSettings s = settings();

    Transfer t;
    t.request = &request;

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        t.response.error = HttpError::Other;
        t.response.errorText = "the transfer could not be set up";
        return t.response;
    }
    CURL* e = easy.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // Our own lines first; a request header of the same name replaces ours.
    std::vector<HttpHeader> lines;
    lines.push_back({"Expect", ""});  // no "100-continue" round trip before a POST body
    // A start of 500 asks for "bytes=500-", the rest from that byte on. A start of 0 sends no
    // Range line and gets the whole.
    if (request.rangeStart > 0)
        lines.push_back({"Range", "bytes=" + std::to_string(request.rangeStart) + "-"});
    if (!request.ifModifiedSince.empty())
        lines.push_back({"If-Modified-Since", request.ifModifiedSince});
    if (method == Method::Post)
        lines.push_back({"Content-Type", std::string(contentType)});
    for (const auto& h : request.headers) {
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const HttpHeader& own) { return sjisEqualNoCase(own.name, h.name); }),
                    lines.end());
    }
    // Added after the loop, so a request header displaces our lines but not another request
    // header: two of the same name are both sent.
    lines.insert(lines.end(), request.headers.begin(), request.headers.end());

    curl_slist* list = nullptr;
    for (const auto& h : lines) {
        const std::string name = oneLine(h.name);
        if (name.empty())
            continue;
        const std::string value = oneLine(h.value);
        // "Name:" sends nothing and drops the library's own line of that name.
        const std::string line = value.empty() ? name + ":" : name + ": " + value;
        // On failure the call returns null and leaves the old list as it was; assigning that null
        // would lose and leak the lines gathered so far.
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown)
            list = grown;
    }
    // Curl keeps just the pointer to this list, so it has to live until the transfer has ended.
    std::unique_ptr<curl_slist, SlistDeleter> headerList(list);

    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    // An address of another scheme, such as a local file, ends in CURLE_UNSUPPORTED_PROTOCOL
    // before anything is sent.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // A redirect is handed back as an answer with its 3xx status and headers; following it is left
    // to the caller.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its time-outs, which do not go together with transfers on
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList.get());
    if (!s.userAgent.empty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, oneLine(s.userAgent).c_str());

    // An empty proxy text also keeps the environment's proxy variables out.
    curl_easy_setopt(e, CURLOPT_PROXY, s.proxyHost.c_str());
    if (!s.proxyHost.empty()) {
        curl_easy_setopt(e, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        if (s.proxyPort > 0)
            curl_easy_setopt(e, CURLOPT_PROXYPORT, static_cast<long>(s.proxyPort));
        // User and password go in separately, so a colon in the user name is not taken for the
        // border between them.
        if (!s.proxyUser.empty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, s.proxyUser.c_str());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, s.proxyPassword.c_str());
        }
        // For an address reached through a tunnel, the proxy's own answer to CONNECT would
        // otherwise pass through onHeaderLine, and its 200 would set off onResponseBegin before
        // the server had answered.
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }
    // Zero or less leaves curl's own connect limit in place.
    if (s.connectTimeoutMs > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeoutMs));
    if (s.readTimeoutMs > 0) {
        // Silence and a trickle alike: a server that sends a few bytes now
        // and then must not hold a fetch for as long as it likes. The
        // library counts bytes either way, so a POST body going out is life.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(kHttpLowSpeedBytesPerSecond));
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(httpLowSpeedSeconds(s.readTimeoutMs)));
    }

    // Bigger pieces than the library's 16 KB: fewer calls into the body and
    // progress callbacks for a long log.
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBodyData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onTick);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    // Curl does not call the progress function at all unless this is switched off, and
    // cancelRequested would then go unasked while no data comes.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, onConnectionReady);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);

    switch (method) {
    case Method::Get:
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        break;
    case Method::Head:
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        break;
    case Method::Post:
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // The size is given because the body is a view: it need not end in a NUL and may contain
        // one, so curl must not measure it itself.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // Curl does not copy these bytes; they must stay in place until curl_easy_perform returns.
        // The body built in postForm does, as a local of the waiting caller.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
        break;
    }

    // Blocks until the transfer ends. The callbacks run inside this call on the same thread, so
    // Transfer needs no lock.
    const CURLcode code = curl_easy_perform(e);
    HttpResponse& r = t.response;
    r.error = classify(code, t);
    r.transferCode = code == CURLE_OK ? 0 : static_cast<int>(code);
    if (r.error == HttpError::ReadTimeout) {
        r.errorText = "Read Timeout";
    } else if (r.error == HttpError::Cancelled) {
        r.errorText = "Cancelled";
    } else if (r.error == HttpError::TooLarge) {
        // What came is only the start of something too big to hold.
        r.errorText = kHttpTooLargeText;
        r.body.clear();
        // clear() keeps the capacity; this asks for the large buffer itself to be given up before
        // the response travels on.
        r.body.shrink_to_fit();
    } else if (r.error != HttpError::None) {
        r.errorText = curl_easy_strerror(code);
        if (errorBuffer[0] != '\0') {
            r.errorText += ": ";
            r.errorText += errorBuffer;
        }
        // Done last, when the general text and the detailed one are joined, so that both are
        // covered.
        eraseAll(r.errorText, s.proxyPassword);
    }
    // r is a reference into t, so a plain return would copy the response and its whole body.
    return std::move(r);
}

namespace {

// The Japanese half of a transfer failure, by what went wrong.
const char* japaneseFailure(const HttpResponse& r)
{
    switch (r.error) {
    case HttpError::None:
        return "";
    case HttpError::ResolveFailed:
        return r.transferCode == CURLE_COULDNT_RESOLVE_PROXY ? "プロキシのサーバー名が見つかりません"
                                                               : "サーバー名が見つかりません";
    case HttpError::ConnectFailed:
        // Both mean that no connection came about; the kept curl code still tells a server that
        // did not react in time from one that refused.
        return r.transferCode == CURLE_OPERATION_TIMEDOUT ? "サーバーへの接続が時間切れになりました"
                                                            : "サーバーに接続できません";
    case HttpError::ReadTimeout:
        return "サーバーの応答が時間切れになりました";
    case HttpError::Cancelled:
        return "中止しました";
    case HttpError::TooLarge:
        return "応答が大きすぎるため受け取りを止めました";
    case HttpError::Other:
        break;
    }
    switch (r.transferCode) {
    case CURLE_PEER_FAILED_VERIFICATION:
        return "サーバーの証明書を確認できません";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_USE_SSL_FAILED:
        return "安全な接続 (SSL/TLS) を確立できません";
    case CURLE_GOT_NOTHING:
        return "サーバーから空の応答が返りました";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return "通信が途中で切れました";
    case CURLE_WEIRD_SERVER_REPLY:
        return "サーバーの応答を読めません";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return "アドレスが正しくありません";
    case CURLE_TOO_MANY_REDIRECTS:
        return "転送が多すぎます";
    case CURLE_BAD_CONTENT_ENCODING:
        return "応答の圧縮を解けません";
    default:
        return "通信に失敗しました";
    }
}

// An unknown status gives an empty text, which httpStatusMessage leaves out. Redirects have no
// Japanese words here and show the number and the English reason.
const char* japaneseStatus(int status)
{
    switch (status) {
    case 400: return "要求が正しくありません";
    case 401: return "認証が必要です";
    case 403: return "アクセスを拒否されました";
    case 404: return "見つかりません";
    case 405: return "この方法は受け付けられません";
    case 408: return "要求が時間切れになりました";
    case 410: return "もうありません";
    case 413: return "送信内容が大きすぎます";
    case 414: return "アドレスが長すぎます";
    case 416: return "範囲が正しくありません";
    case 429: return "要求が多すぎます";
    case 431: return "ヘッダーが大きすぎます";
    case 500: return "サーバー内部のエラー";
    case 501: return "実装されていません";
    case 502: return "ゲートウェイのエラー";
    case 503: return "サーバーが一時的に使えません";
    case 504: return "ゲートウェイが時間切れになりました";
    default: return status >= 100 && status < 200 ? "途中経過の応答だけで終わりました" : "";
    }
}

// Stands in when the server sent no reason of its own.
const char* englishStatus(int status)
{
    switch (status) {
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
    }
}

}  // namespace

// Gives an empty text for a response that is ok, otherwise the Japanese words with the English
// detail in brackets, as in "サーバーの応答が時間切れになりました (Read Timeout)". splitEnglishDetail depends on the
// blank before the bracket.
std::string httpErrorMessage(const HttpResponse& response)
{
    if (response.ok())
        return {};
    std::string text = utf8ToSjis(japaneseFailure(response));
    std::string detail = response.errorText;
    if (detail.empty() && response.transferCode != 0)
        detail = curl_easy_strerror(static_cast<CURLcode>(response.transferCode));
    if (!detail.empty())
        text += " (" + detail + ")";
    return text;
}

// Splits a message into its words and the bracketed detail at its end; without such a detail the
// whole is words. Both results are views into why. Brackets are counted from the end, so "X
// (Timeout (5 s))" gives "X" and "(Timeout (5 s))", not the inner pair.
std::pair<std::string_view, std::string_view> splitEnglishDetail(std::string_view why)
{
    if (why.empty() || why.back() != ')')
        return {why, {}};
    int depth = 0;
    // Going backwards by bytes is sound in Shift_JIS: the second byte of a character is never 0x28
    // or 0x29, so a bracket found here is a real one.
    for (size_t i = why.size(); i-- > 0;) {
        const unsigned char c = static_cast<unsigned char>(why[i]);
        // A Shift_JIS character inside: words of ours, not the detail.
        if (c >= 0x80)
            return {why, {}};
        if (c == ')') {
            ++depth;
        } else if (c == '(' && --depth == 0) {
            // A bracket without a blank before it belongs to the words. The blank itself goes into
            // neither part, which is why the words end at i - 1.
            if (i == 0 || why[i - 1] != ' ')
                return {why, {}};
            return {why.substr(0, i - 1), why.substr(i)};
        }
    }
    return {why, {}};
}

namespace {

// url as a failure shows it: without its query or fragment, and without
// user information.
void appendShownUrl(std::string& text, std::string_view url)
{
    // Without a "?" or "#" the search gives npos and substr keeps the whole address.
    std::string_view shown = url.substr(0, url.find_first_of("?#"));
    // Nor its user information, which may hold a password: the address as
    // the connection reads it has none. An address it cannot read loses
    // everything up to its last "@" within the server part.
    const std::string normal = NormalUrl(shown);
    // An address without "@" skips this and is shown as it was written, not in its normal form.
    if (!normal.empty() && shown.find('@') != std::string_view::npos) {
        text += normal;
        return;
    }
    const size_t scheme = shown.find("://");
    if (scheme != std::string_view::npos) {
        // Bounded by the first slash, so an "@" in the path is not taken for the end of user
        // information. With no slash the length is huge and substr cuts it to what is there.
        const std::string_view server = shown.substr(scheme + 3, shown.find('/', scheme + 3) - (scheme + 3));
        // The last "@" counts, since a password may itself contain one; stopping at the first
        // would leave the rest of it visible.
        const size_t at = server.rfind('@');
        if (at != std::string_view::npos) {
            text.append(shown.substr(0, scheme + 3));
            shown.remove_prefix(scheme + 3 + at + 1);
        }
    }
    text.append(shown);
}

}  // namespace

// With a name the result reads: words: 「name」 address (detail). why and name are joined in
// unchanged and so must already be Shift_JIS; just the literals here are converted.
std::string httpFailureText(std::string_view why, std::string_view url, std::string_view name)
{
    // What the reader reads first, before a narrow status pane cuts off the
    // rest: why in Japanese, then what failed; the English detail last.
    const auto [words, detail] = splitEnglishDetail(why);
    std::string text(words);
    if (!name.empty()) {
        text += utf8ToSjis(": 「");
        text += name;
        text += utf8ToSjis("」");
    }
    text += ' ';
    appendShownUrl(text, url);
    if (!detail.empty()) {
        text += ' ';
        text += detail;
    }
    return text;
}

// An empty result means a good answer. The order of the tests matters: an interim status is
// reported first, with the transfer failure added if there was one, and a failed transfer comes
// before the status, so a 200 that broke off midway is reported as broken off.
std::string httpAnswerMessage(const HttpResponse& response)
{
    if (response.status >= 100 && response.status < 200) {
        // Only an interim answer came: it is no answer to the request.
        std::string text = httpStatusMessage(response.status, response.reason);
        if (!response.ok())
            text += " " + httpErrorMessage(response);
        return text;
    }
    if (!response.ok())
        return httpErrorMessage(response);
    if (isGoodHttpAnswer(response))
        return {};
    return httpStatusMessage(response.status, response.reason);
}

// True when the failure shows that the request did not go out, so that a repeated post cannot
// arrive twice. Doubtful cases give false: after a send error, for one, a part may already have
// reached the server.
bool httpRequestNeverSent(const HttpResponse& response)
{
    switch (response.error) {
    case HttpError::ResolveFailed:
    // Includes a time-out before onConnectionReady ran, which classify() reports as a failed
    // connection.
    case HttpError::ConnectFailed:
        return true;
    case HttpError::Other:
        break;
    default:
        return false;
    }
    switch (response.transferCode) {
    // These fail while the secure connection is being made or the address is read, both before the
    // first byte of the request.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_USE_SSL_FAILED:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return true;
    default:
        return false;
    }
}

std::string networkErrorMessage(HttpError kind, std::string_view detail)
{
    HttpResponse r;
    // None would select the empty Japanese text; as Other the message gets at least the general
    // words.
    r.error = kind == HttpError::None ? HttpError::Other : kind;
    r.errorText = std::string(detail);
    return httpErrorMessage(r);
}

// A 404 without a reason gives "HTTP 404 見つかりません (Not Found)"; a status in neither table gives
// just "HTTP" and its number. The server's own reason, when there is one, is preferred to the
// table's and is added as it came.
std::string httpStatusMessage(int status, std::string_view reason)
{
    std::string text = "HTTP " + std::to_string(status);
    const std::string japanese = utf8ToSjis(japaneseStatus(status));
    if (!japanese.empty())
        text += " " + japanese;
    std::string english(reason);
    if (english.empty())
        english = englishStatus(status);
    if (!english.empty())
        text += " (" + english + ")";
    return text;
}
