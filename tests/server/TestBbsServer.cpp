#include "server/TestBbsServer.h"

#include <httplib.h>
#include <iconv.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y)
            return false;
    }
    return true;
}

bool endsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::vector<std::string> split(std::string_view s, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        out.emplace_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos)
            return out;
        start = p + 1;
    }
}

std::string join(const std::vector<std::string>& parts, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += parts[i];
    }
    return out;
}

bool readFileBytes(const std::string& path, std::string& out)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Read whole into a string of the file's size: a stream buffer grown
    // and copied out again costs more than the answer for a long log.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.resize(static_cast<size_t>(st.st_size));
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<size_t>(in.gcount()));
    // A file that grew meanwhile: the rest too.
    char more[4096];
    while (in.read(more, sizeof more) || in.gcount() > 0)
        out.append(more, static_cast<size_t>(in.gcount()));
    return true;
}

int64_t fileTime(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_mtime);
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string httpDate(int64_t secs)
{
    int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rest = secs - days * 86400;
    // civil from days
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    const int weekday = static_cast<int>(((days % 7) + 7) % 7);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02u %s %04lld %02d:%02d:%02d GMT", kDays[weekday], d,
                  kMonths[m - 1], static_cast<long long>(y), static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return buf;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"; false when the text is not of that form.
bool parseHttpDate(const std::string& text, int64_t& secs)
{
    char wd[8] = {}, mon[8] = {}, zone[8] = {};
    int d = 0, y = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(text.c_str(), "%3s, %d %3s %d %d:%d:%d %3s", wd, &d, mon, &y, &h, &mi, &s, zone) != 8)
        return false;
    int m = 0;
    for (int i = 0; i < 12; ++i)
        if (std::string_view(mon) == kMonths[i])
            m = i + 1;
    if (m == 0 || d < 1 || d > 31)
        return false;
    secs = daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
    return true;
}

// Text from one charset to another; a character that does not map is dropped.
std::string convertCharset(const std::string& in, const char* to, const char* from, const char* toFallback = nullptr)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1) && toFallback)
        cd = iconv_open(toFallback, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return in;
    std::string out;
    out.resize(in.size() * 3 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                break;
            ++src;  // skip a byte that does not convert
            --srcLeft;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

// Shift_JIS (CP932) to EUC-JP.
std::string sjisToEucJp(const std::string& in)
{
    return convertCharset(in, "EUC-JP-MS", "CP932", "EUC-JP");
}

// The server's own texts are written here in UTF-8 and sent in Shift_JIS.
std::string sj(const std::string& utf8)
{
    return convertCharset(utf8, "CP932", "UTF-8");
}

bool folderExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string formDecode(std::string_view s)
{
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// name -> decoded value of "a=1&b=2"; the first of a repeated name wins.
std::map<std::string, std::string> formFields(std::string_view s)
{
    std::map<std::string, std::string> out;
    for (const auto& part : split(s, '&')) {
        if (part.empty())
            continue;
        size_t eq = part.find('=');
        std::string name = formDecode(part.substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : formDecode(part.substr(eq + 1));
        out.emplace(std::move(name), std::move(value));
    }
    return out;
}

// Where a thread of this key lies once it has left the live server.
std::string pastLogPath(const std::string& key)
{
    if (key.size() == 10)
        return "kako/" + key.substr(0, 4) + "/" + key.substr(0, 5) + "/" + key + ".dat";
    return "kako/" + key.substr(0, 3) + "/" + key + ".dat";
}

std::string contentTypeOf(const std::string& path)
{
    if (endsWith(path, ".html") || endsWith(path, ".htm"))
        return "text/html";
    if (endsWith(path, ".txt") || endsWith(path, ".dat") || endsWith(path, ".cgi"))
        return "text/plain";
    if (endsWith(path, ".gz"))
        return "application/x-gzip";
    if (endsWith(path, ".xml") || endsWith(path, ".rdf") || endsWith(path, ".rss"))
        return "application/xml";
    if (endsWith(path, ".png"))
        return "image/png";
    if (endsWith(path, ".jpg") || endsWith(path, ".jpeg"))
        return "image/jpeg";
    if (endsWith(path, ".gif"))
        return "image/gif";
    return "application/octet-stream";
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to)
{
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

std::string htmlPage(const std::string& title)
{
    return "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>\n";
}

}  // namespace

// ---------------------------------------------------------------------------

std::string gzipBytes(const std::string& in)
{
    z_stream zs {};
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out;
    out.resize(deflateBound(&zs, in.size()) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::string RecordedRequest::header(std::string_view name) const
{
    for (const auto& [k, v] : headers)
        if (equalsNoCase(k, name))
            return v;
    return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return equalsNoCase(h.first, name); });
}

struct TestBbsServer::Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType = "text/plain";
    int64_t lastModified = -1;  // -1: the answer's own date
    // Above 0: the body's first stallAfter bytes, then nothing for stallMs.
    int stallMs = 0;
    size_t stallAfter = 0;
    bool chunked = false;  // sent chunked: no Content-Length
};

namespace {

// The library's pool of threads, one task per connection taken, counting
// the connections as they are taken and as their task ends with them.
class CountingTaskQueue : public httplib::TaskQueue {
public:
    CountingTaskQueue(std::atomic<size_t>& taken, std::atomic<size_t>& closed)
        : pool_(CPPHTTPLIB_THREAD_POOL_COUNT), taken_(taken), closed_(closed)
    {
    }
    void enqueue(std::function<void()> fn) override
    {
        ++taken_;
        pool_.enqueue([this, fn = std::move(fn)] {
            fn();
            ++closed_;
        });
    }
    void shutdown() override { pool_.shutdown(); }
    void on_idle() override { pool_.on_idle(); }

private:
    httplib::ThreadPool pool_;
    std::atomic<size_t>& taken_;
    std::atomic<size_t>& closed_;
};

}  // namespace

TestBbsServer::TestBbsServer(std::string fixtureRoot) : root_(std::move(fixtureRoot))
{
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
}

TestBbsServer::~TestBbsServer() { stop(); }

bool TestBbsServer::start(int port)
{
    if (server_)
        return false;
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    server_ = std::make_unique<httplib::Server>();
    server_->new_task_queue = [this] { return new CountingTaskQueue(connectionsTaken_, connectionsClosed_); };
    server_->set_keep_alive_timeout(1);
    // A client on a loaded machine may not read for seconds on end (a long
    // body under a sanitizer): the library's five seconds would cut its
    // answer short, a failure no test is about. Stalls are the tests' own.
    server_->set_write_timeout(120);
    // The range and compression logic of the library would answer on its own
    // (a 206 where a board must ignore ranges, a second gzip over a body that
    // is gzip already). Ranges are ours: forget the parsed ones. Bodies go
    // out through length-known providers, which the library never packs.
    server_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        // The request object is the server's own, non-const one.
        const_cast<httplib::Request&>(req).ranges.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server_->Get(".*", handler);
    server_->Post(".*", handler);

    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            server_.reset();
            port_ = 0;
            return false;
        }
    } else {
        if (!server_->bind_to_port("127.0.0.1", port)) {
            server_.reset();
            return false;
        }
        port_ = port;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // The library's stop() does nothing until its loop runs: wait for it, so
    // that an early stop() cannot leave the thread listening for ever.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void TestBbsServer::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (server_)
        server_->stop();
    if (thread_.joinable())
        thread_.join();
    server_.reset();
}

bool TestBbsServer::running() const { return server_ && server_->is_running(); }

std::string TestBbsServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string TestBbsServer::url(std::string_view path) const { return baseUrl() + std::string(path); }

void TestBbsServer::setBoard(const std::string& board, const BoardSettings& settings)
{
    std::lock_guard lock(mutex_);
    boards_[board] = settings;
}

BoardSettings TestBbsServer::boardSettings(const std::string& board) const
{
    std::lock_guard lock(mutex_);
    auto it = boards_.find(board);
    return it == boards_.end() ? BoardSettings() : it->second;
}

void TestBbsServer::refuseHead(const std::string& path)
{
    std::lock_guard lock(mutex_);
    headRefused_.insert(path);
}

void TestBbsServer::setCanned(const std::string& path, const CannedAnswer& answer)
{
    std::lock_guard lock(mutex_);
    canned_[path] = answer;
}

void TestBbsServer::shiftRanges(const std::string& path, int64_t delta)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (delta == 0)
        rangeShifts_.erase(path);
    else
        rangeShifts_[path] = delta;
}

void TestBbsServer::setCannedFor(const std::string& method, const std::string& path, const CannedAnswer& answer)
{
    std::lock_guard lock(mutex_);
    cannedByMethod_[{method, path}] = answer;
}

void TestBbsServer::clearCanned(const std::string& path)
{
    std::lock_guard lock(mutex_);
    canned_.erase(path);
    std::erase_if(cannedByMethod_, [&path](const auto& entry) { return entry.first.second == path; });
}

void TestBbsServer::setEchoCookies(bool on)
{
    std::lock_guard lock(mutex_);
    echoCookies_ = on;
}

void TestBbsServer::stallBody(const std::string& path, size_t sendBytes, int stallMs)
{
    std::lock_guard lock(mutex_);
    stallsReleased_ = false;
    deliveries_[path] = Delivery {Delivery::Stall, sendBytes, stallMs};
}

void TestBbsServer::releaseStalls()
{
    {
        std::lock_guard lock(mutex_);
        stallsReleased_ = true;
    }
    wake_.notify_all();
}

void TestBbsServer::trickleBody(const std::string& path, size_t chunkBytes, int intervalMs)
{
    std::lock_guard lock(mutex_);
    stallsReleased_ = false;
    deliveries_[path] = Delivery {Delivery::Trickle, std::max<size_t>(chunkBytes, 1), intervalMs};
}

void TestBbsServer::cutBody(const std::string& path, size_t sendBytes)
{
    std::lock_guard lock(mutex_);
    deliveries_[path] = Delivery {Delivery::Cut, sendBytes, 0};
}

void TestBbsServer::wholeBody(const std::string& path)
{
    std::lock_guard lock(mutex_);
    deliveries_.erase(path);
}

void TestBbsServer::endlessBody(const std::string& path, const std::string& piece)
{
    std::lock_guard lock(mutex_);
    Delivery d;
    d.kind = Delivery::Endless;
    d.piece = piece.empty() ? std::string("x") : piece;
    deliveries_[path] = d;
}

void TestBbsServer::setLastModified(const std::string& path, int64_t unixSecs)
{
    std::lock_guard lock(mutex_);
    lastModified_[path] = unixSecs;
}

void TestBbsServer::setDate(int64_t unixSecs)
{
    std::lock_guard lock(mutex_);
    date_ = unixSecs;
}

void TestBbsServer::setAccount(const std::string& id, const std::string& password,
                               const std::string& sessionId)
{
    std::lock_guard lock(mutex_);
    accountId_ = id;
    accountPassword_ = password;
    sessionId_ = sessionId;
}

std::string TestBbsServer::sessionId() const
{
    std::lock_guard lock(mutex_);
    return sessionId_;
}

std::vector<RecordedRequest> TestBbsServer::requests() const
{
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    out.reserve(records_.size());
    for (const auto& r : records_)
        out.push_back(*r);
    return out;
}

std::vector<RecordedRequest> TestBbsServer::requests(std::string_view method) const
{
    std::vector<RecordedRequest> out;
    for (RecordedRequest& r : requests())
        if (r.method == method)
            out.push_back(std::move(r));
    return out;
}

size_t TestBbsServer::requestCount() const
{
    std::lock_guard lock(mutex_);
    return records_.size();
}

bool TestBbsServer::waitForRequests(size_t count, int ms) const
{
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this, count] { return records_.size() >= count; });
}

size_t TestBbsServer::connectionsTaken() const { return connectionsTaken_; }

size_t TestBbsServer::connectionsClosed() const { return connectionsClosed_; }

RecordedRequest TestBbsServer::lastRequest() const
{
    std::lock_guard lock(mutex_);
    return records_.empty() ? RecordedRequest() : *records_.back();
}

void TestBbsServer::clearRequests()
{
    std::lock_guard lock(mutex_);
    records_.clear();
}

bool TestBbsServer::waitOrStop(int ms, bool stall)
{
    std::unique_lock lock(mutex_);
    if (stall)
        ++stalled_;
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_ || stallsReleased_; });
    if (stall)
        --stalled_;
    return !stopping_;
}

size_t TestBbsServer::stalledAnswers() const
{
    std::lock_guard lock(mutex_);
    return stalled_;
}

int64_t TestBbsServer::now() const
{
    std::lock_guard lock(mutex_);
    if (date_ != 0)
        return date_;
    return static_cast<int64_t>(std::time(nullptr));
}

// ---- one request ----------------------------------------------------------

void TestBbsServer::handle(const httplib::Request& req, httplib::Response& res)
{
    auto rec = std::make_shared<RecordedRequest>();
    rec->method = req.method;
    const size_t q = req.target.find('?');
    rec->path = req.target.substr(0, q);
    rec->query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) {
        // The library adds the peer's addresses as pseudo headers.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        rec->headers.emplace_back(name, value);
    }
    rec->body = req.body;

    // A client that takes this server for its HTTP proxy names the whole URL
    // ("http://host/path"); it is recorded so and served by its path.
    RecordedRequest routed = *rec;
    if (routed.path.rfind("http://", 0) == 0) {
        const size_t slash = routed.path.find('/', 7);
        routed.path = slash == std::string::npos ? "/" : routed.path.substr(slash);
    }
    Answer a = route(routed);
    const int64_t date = now();
    res.status = a.status;
    res.set_header("Date", httpDate(date));
    res.set_header("Last-Modified", httpDate(a.lastModified >= 0 ? a.lastModified : date));
    for (const auto& [name, value] : a.headers)
        res.set_header(name, value);
    rec->status = a.status;

    Delivery delivery;
    {
        std::lock_guard lock(mutex_);
        auto it = deliveries_.find(routed.path);
        if (it != deliveries_.end())
            delivery = it->second;
        else if (a.stallMs > 0)
            delivery = Delivery{Delivery::Stall, a.stallAfter, a.stallMs, {}};
        records_.push_back(rec);
    }
    wake_.notify_all();

    if (delivery.kind == Delivery::Endless) {
        res.status = 200;
        rec->status = 200;
        // Whole blocks of the piece, sent chunked for as long as anyone reads.
        auto block = std::make_shared<std::string>();
        while (block->size() < 65536)
            *block += delivery.piece;
        // Not a text type: the server library would pack it for a client
        // that takes gzip, and a cap on the wire would then take for ever.
        res.set_chunked_content_provider("application/octet-stream", [this, block](size_t, httplib::DataSink& sink) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    return false;
            }
            return sink.write(block->data(), block->size());
        });
        return;
    }
    if (a.chunked) {
        auto body = std::make_shared<const std::string>(std::move(a.body));
        res.set_chunked_content_provider(a.contentType, [body](size_t, httplib::DataSink& sink) {
            if (!body->empty() && !sink.write(body->data(), body->size()))
                return false;
            sink.done();
            return true;
        });
        return;
    }
    if (a.body.empty()) {
        res.set_content("", a.contentType);
        return;
    }
    auto body = std::make_shared<const std::string>(std::move(a.body));
    auto stalled = std::make_shared<bool>(false);
    res.set_content_provider(
        body->size(), a.contentType,
        [this, body, rec, delivery, stalled](size_t offset, size_t length, httplib::DataSink& sink) {
            size_t piece = std::min<size_t>(length, 65536);
            bool pause = false;
            if (delivery.kind == Delivery::Stall) {
                if (!*stalled && offset >= delivery.bytes) {
                    *stalled = true;
                    if (!waitOrStop(delivery.ms, true))
                        return false;
                }
                if (offset < delivery.bytes)
                    piece = std::min(length, delivery.bytes - offset);
            } else if (delivery.kind == Delivery::Cut) {
                // Returning false closes the connection short of the length.
                if (offset >= delivery.bytes)
                    return false;
                piece = std::min(length, delivery.bytes - offset);
            } else if (delivery.kind == Delivery::Trickle) {
                piece = std::min(length, delivery.bytes);
                pause = offset + piece < body->size();
            }
            // Logged before it goes: a client may have it all, and its test
            // read the log, before this thread would run again.
            {
                std::lock_guard lock(mutex_);
                rec->sentBody.append(body->data() + offset, piece);
            }
            if (!sink.write(body->data() + offset, piece)) {
                std::lock_guard lock(mutex_);
                rec->sentBody.resize(rec->sentBody.size() - piece);
                return false;
            }
            if (pause && !waitOrStop(delivery.ms))
                return false;
            return true;
        });
}

TestBbsServer::Answer TestBbsServer::route(const RecordedRequest& rec)
{
    {
        std::lock_guard lock(mutex_);
        if (rec.method == "HEAD" && headRefused_.count(rec.path)) {
            Answer a;
            a.status = 405;
            a.headers.emplace_back("Allow", "GET");
            return a;
        }
        const CannedAnswer* fixed = nullptr;
        if (auto byMethod = cannedByMethod_.find({rec.method, rec.path}); byMethod != cannedByMethod_.end())
            fixed = &byMethod->second;
        else if (auto any = canned_.find(rec.path); any != canned_.end())
            fixed = &any->second;
        if (fixed) {
            Answer a;
            a.status = fixed->status;
            a.body = fixed->body;
            a.chunked = fixed->lengthUnsaid;
            a.contentType = "text/html";
            if (auto lm = lastModified_.find(rec.path); lm != lastModified_.end())
                a.lastModified = lm->second;
            for (const auto& [name, value] : fixed->headers) {
                if (equalsNoCase(name, "Content-Type"))
                    a.contentType = value;
                else
                    a.headers.emplace_back(name, value);
            }
            return a;
        }
    }

    if (rec.method != "POST" && rec.path.rfind("/rss/", 0) == 0)
        return answerFeed(rec);

    if (rec.method == "POST") {
        if (rec.path == "/futen.cgi")
            return answerLogin(rec);
        if (endsWith(rec.path, "/test/bbs.cgi") || endsWith(rec.path, "/test/subbbs.cgi"))
            return answerWriteCgi(rec);
        if (endsWith(rec.path, "/megabbs.cgi"))
            return answerMegaBbs(rec);
        return answerNotFound();
    }

    // Segment by segment: nothing may climb out of the fixture folder.
    if (rec.path.empty() || rec.path[0] != '/')
        return answerNotFound();
    std::vector<std::string> seg = split(std::string_view(rec.path).substr(1), '/');
    const bool folderPath = seg.back().empty();
    if (folderPath)
        seg.pop_back();
    for (const auto& s : seg)
        if (s.empty() || s == "." || s == ".." || s.find('\\') != std::string::npos
            || s.find('\0') != std::string::npos)
            return answerNotFound();

    const size_t n = seg.size();
    if (n >= 4 && seg[0] == "test" && seg[1] == "offlaw.cgi")
        return answerOffLaw(seg, rec);

    const std::string relPath = folderPath ? join(seg, n) + (n ? "/" : "") : join(seg, n);
    if (!folderPath && n >= 3 && seg[n - 2] == "dat" && endsWith(seg[n - 1], ".dat")) {
        const std::string board = join(seg, n - 2);
        // Whether the log is there; answerFile reads it.
        bool there = fileExists(root_ + "/" + relPath);
        if (!there) {
            std::lock_guard lock(mutex_);
            there = overlay_.count(relPath) > 0;
        }
        if (there)
            return answerFile(relPath, board, rec);
        return answerGone(board, seg[n - 1].substr(0, seg[n - 1].size() - 4));
    }
    auto kako = std::find(seg.begin(), seg.end(), "kako");
    if (!folderPath && kako != seg.end() && kako != seg.begin())
        return answerPastLog(relPath, join(seg, kako - seg.begin()), rec);

    const std::string folder = folderPath ? join(seg, n) : join(seg, n - 1);
    const std::string movedTo = boardSettings(folder).movedTo;
    if (!folderPath && seg[n - 1] == "subject.txt" && !movedTo.empty()) {
        Answer a;
        a.status = 302;
        a.headers.emplace_back("Location", movedTo + "subject.txt");
        a.contentType = "text/html";
        a.body = htmlPage("302 Found");
        return a;
    }
    const bool topPage = folderPath || seg[n - 1] == "index.html";
    if (topPage && !movedTo.empty()) {
        Answer a;
        a.contentType = "text/html";
        a.body = "<html><head><script language=\"javascript\">\nwindow.location.href=\"" + movedTo
                 + "\"</script></head>\n<body>Moved.</body></html>\n";
        return a;
    }
    if (folderPath)
        return answerFile(relPath + "index.html", folder, rec);
    return answerFile(relPath, folder, rec);
}

namespace {

// The value of name in a query "a=1&b=2"; fallback when absent or not a number.
int queryNumber(const std::string& query, const std::string& name, int fallback)
{
    for (const std::string& pair : split(query, '&')) {
        if (pair.rfind(name + "=", 0) == 0) {
            char* end = nullptr;
            const long v = std::strtol(pair.c_str() + name.size() + 1, &end, 10);
            if (end && *end == '\0' && v >= 0 && v < 100000)
                return static_cast<int>(v);
        }
    }
    return fallback;
}

// An RSS 2.0 feed of at least megabytes MiB, item after item.
std::string hugeFeed(const std::string& base, int megabytes)
{
    const size_t target = static_cast<size_t>(megabytes) << 20;
    std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>"
                       "<title>Huge feed</title><link>" + base + "/rss/huge.xml</link>\n";
    feed.reserve(target + 4096);
    for (int n = 1; feed.size() < target; ++n) {
        const std::string num = std::to_string(n);
        feed += "<item><title>Item " + num + "</title><link>" + base + "/rss/article.html?n=h" + num +
                "</link><description>" + std::string(400, 'x') +
                "</description><pubDate>Fri, 01 Mar 2024 12:00:00 +0900</pubDate></item>\n";
    }
    feed += "</channel></rss>\n";
    return feed;
}

}  // namespace

TestBbsServer::Answer TestBbsServer::answerFeed(const RecordedRequest& rec)
{
    std::vector<std::string> seg = split(std::string_view(rec.path).substr(1), '/');
    // seg[0] is "rss"; a mode may come next, then the feed's name.
    std::string mode;
    if (seg.size() == 3 && (seg[1] == "gzip" || seg[1] == "redirect" || seg[1] == "slow")) {
        mode = seg[1];
        seg.erase(seg.begin() + 1);
    }
    if (seg.size() != 2 || seg[1].empty() || seg[1] == "." || seg[1] == ".." ||
        seg[1].find('\\') != std::string::npos)
        return answerNotFound();
    const std::string name = seg[1];

    if (mode == "redirect") {
        Answer a;
        a.status = 302;
        a.headers.emplace_back("Location", "/rss/" + name + (rec.query.empty() ? "" : "?" + rec.query));
        a.contentType = "text/html";
        a.body = htmlPage("302 Found");
        return a;
    }

    Answer a;
    if (name == "huge.xml") {
        a.body = hugeFeed(baseUrl(), queryNumber(rec.query, "mb", 20));
        a.contentType = "application/xml";
    } else {
        RecordedRequest plain = rec;
        plain.path = "/rss/" + name;
        a = answerFile("rss/" + name, "rss", plain);
        if (a.status != 200)
            return a;
    }
    if (mode == "gzip") {
        a.body = gzipBytes(a.body);
        a.headers.emplace_back("Content-Encoding", "gzip");
    } else if (mode == "slow") {
        a.stallAfter = a.body.size() / 2;
        a.stallMs = queryNumber(rec.query, "ms", 1500);
    }
    return a;
}

TestBbsServer::Answer TestBbsServer::answerFile(const std::string& relPath, const std::string& board,
                                                const RecordedRequest& rec)
{
    std::string bytes;
    int64_t lastModified = -1;
    if (!currentBytes(relPath, bytes, lastModified))
        return answerNotFound();
    {
        std::lock_guard lock(mutex_);
        auto it = lastModified_.find(rec.path);
        if (it != lastModified_.end())
            lastModified = it->second;
    }
    const BoardSettings settings = boardSettings(board);
    std::vector<std::pair<std::string, std::string>> extra;
    // A log may link to the server's own pictures, wherever it runs.
    if (endsWith(relPath, ".dat"))
        bytes = replaceAll(std::move(bytes), "{{BASE}}", baseUrl());
    bool packLog = false;
    {
        std::lock_guard lock(mutex_);
        packLog = packedLogs_;
    }
    if (packLog && endsWith(relPath, ".dat") && rec.header("Range").empty() &&
        rec.header("Accept-Encoding").find("gzip") != std::string::npos) {
        std::unique_lock lock(mutex_);
        PackedLog& cached = packedLogCache_[relPath];
        if (cached.lastModified != lastModified || cached.size != bytes.size() || cached.packed.empty()) {
            lock.unlock();
            std::string packed = gzipBytes(bytes);
            lock.lock();
            cached = PackedLog{lastModified, bytes.size(), std::move(packed)};
        }
        bytes = cached.packed;
        lock.unlock();
        Answer a = answerBytes(std::move(bytes), lastModified, contentTypeOf(relPath), false, rec);
        if (a.status == 200)
            a.headers.emplace_back("Content-Encoding", "gzip");
        return a;
    }
    if (endsWith(relPath, ".html") || endsWith(relPath, ".htm") || relPath.rfind("rss/", 0) == 0)
    {
        bytes = replaceAll(std::move(bytes), "{{BASE}}", baseUrl());
        bytes = replaceAll(std::move(bytes), "{{CRYPT}}", megaCrypt());
    }
    if (endsWith(relPath, "/subject.txt") || relPath == "subject.txt") {
        switch (settings.subject) {
        case SubjectMode::Plain:
            break;
        case SubjectMode::Gzip:
            bytes = gzipBytes(bytes);
            extra.emplace_back("Content-Encoding", "gzip");
            break;
        case SubjectMode::GzipWithoutEncodingHeader:
            bytes = gzipBytes(bytes);
            break;
        case SubjectMode::EucJp:
            bytes = sjisToEucJp(bytes);
            break;
        }
    }
    Answer a = answerBytes(std::move(bytes), lastModified, contentTypeOf(relPath),
                           !settings.ignoreRange, rec);
    a.headers.insert(a.headers.end(), extra.begin(), extra.end());
    return a;
}

TestBbsServer::Answer TestBbsServer::answerBytes(std::string bytes, int64_t lastModified,
                                                 const std::string& contentType, bool honourRange,
                                                 const RecordedRequest& rec)
{
    Answer a;
    a.lastModified = lastModified;
    a.contentType = contentType;
    {
        std::lock_guard lock(mutex_);
        if (!namedCharset_.empty() && contentType.rfind("text/", 0) == 0)
            a.contentType += "; charset=" + namedCharset_;
    }

    int64_t since = 0;
    const std::string ims = rec.header("If-Modified-Since");
    if (!ims.empty() && parseHttpDate(ims, since) && lastModified >= 0 && lastModified <= since) {
        a.status = 304;
        return a;
    }

    const std::string range = rec.header("Range");
    if (honourRange && range.rfind("bytes=", 0) == 0) {
        const std::string byteSpan = range.substr(6);
        const size_t dash = byteSpan.find('-');
        char* end = nullptr;
        unsigned long long first = std::strtoull(byteSpan.c_str(), &end, 10);
        if (dash != std::string::npos && dash > 0 && end == byteSpan.c_str() + dash) {
            int64_t shift = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                const auto it = rangeShifts_.find(rec.path);
                if (it != rangeShifts_.end())
                    shift = it->second;
            }
            first = static_cast<unsigned long long>(std::max<int64_t>(static_cast<int64_t>(first) + shift, 0));
            const size_t size = bytes.size();
            if (first >= size) {
                a.status = 416;
                a.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
                return a;
            }
            size_t last = size - 1;
            if (dash + 1 < byteSpan.size())
                last = std::min<size_t>(last, std::strtoull(byteSpan.c_str() + dash + 1, nullptr, 10));
            if (last >= first) {
                a.status = 206;
                a.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-"
                                                            + std::to_string(last) + "/"
                                                            + std::to_string(size));
                a.body = bytes.substr(first, last - first + 1);
                return a;
            }
        }
    }
    a.body = std::move(bytes);
    return a;
}

TestBbsServer::Answer TestBbsServer::answerGone(const std::string& board, const std::string& key)
{
    Answer a;
    a.contentType = "text/html";
    a.status = boardSettings(board).goneStatus;
    if (a.status >= 300 && a.status < 400) {
        a.headers.emplace_back("Location", baseUrl() + "/" + board + "/" + pastLogPath(key));
        a.body = htmlPage(std::to_string(a.status) + " Found");
    } else {
        a.body = htmlPage(std::to_string(a.status) + " Gone");
    }
    return a;
}

TestBbsServer::Answer TestBbsServer::answerPastLog(const std::string& relPath, const std::string& board,
                                                   const RecordedRequest& rec)
{
    const std::string file = relPath.substr(relPath.rfind('/') + 1);
    if (endsWith(file, ".dat.gz")) {
        const std::string key = file.substr(0, file.size() - 7);
        const std::string plain = relPath.substr(0, relPath.size() - 3);
        std::string bytes;
        int64_t lastModified = -1;
        if (readFileBytes(root_ + "/" + plain, bytes)) {
            bytes = gzipBytes(bytes);
            lastModified = fileTime(root_ + "/" + plain);
        } else if (readFileBytes(root_ + "/" + relPath, bytes)) {
            lastModified = fileTime(root_ + "/" + relPath);
        } else {
            return answerGone(board, key);
        }
        Answer a = answerBytes(std::move(bytes), lastModified, "text/plain",
                               !boardSettings(board).ignoreRange, rec);
        if (a.status == 200 || a.status == 206)
            a.headers.emplace_back("Content-Encoding", "gzip");
        return a;
    }
    if (endsWith(file, ".dat")) {
        const std::string key = file.substr(0, file.size() - 4);
        if (boardSettings(board).pastLogGzipOnly || !fileExists(root_ + "/" + relPath))
            return answerGone(board, key);
    }
    return answerFile(relPath, board, rec);
}

TestBbsServer::Answer TestBbsServer::answerOffLaw(const std::vector<std::string>& seg,
                                                  const RecordedRequest& rec)
{
    Answer a;
    a.contentType = "text/plain";
    const std::string& board = seg[2];
    const std::string& key = seg[3];
    const auto fields = formFields(rec.query);
    auto sid = fields.find("sid");
    if (sid == fields.end() || sid->second != sessionId()) {
        a.body = "-ERR invalid session id\n";
        return a;
    }
    std::string log;
    if (!readFileBytes(root_ + "/" + board + "/dat/" + key + ".dat", log)
        && !readFileBytes(root_ + "/" + board + "/" + pastLogPath(key), log)) {
        a.body = "-ERR thread not found\n";
        return a;
    }
    size_t from = 0;
    auto raw = fields.find("raw");
    if (raw != fields.end()) {
        std::string v = raw->second;
        if (!v.empty() && v[0] == '.')
            v.erase(0, 1);
        from = std::min<size_t>(std::strtoull(v.c_str(), nullptr, 10), log.size());
    }
    const std::string rest = log.substr(from);
    {
        std::lock_guard lock(mutex_);
        if (!namedCharset_.empty())
            a.contentType += "; charset=" + namedCharset_;
    }
    a.body = "+OK " + std::to_string(rest.size()) + "/" + std::to_string(log.size()) + "\n" + rest;
    return a;
}

TestBbsServer::Answer TestBbsServer::answerLogin(const RecordedRequest& rec)
{
    Answer a;
    a.contentType = "text/plain";
    const auto fields = formFields(rec.body);
    auto id = fields.find("ID");
    auto pw = fields.find("PW");
    std::lock_guard lock(mutex_);
    if (id == fields.end() || pw == fields.end() || id->second.empty() || pw->second.empty())
        a.body = "SESSION-ID=ERROR:ID or password missing";
    else if (id->second != accountId_ || pw->second != accountPassword_)
        a.body = "SESSION-ID=ERROR:ID or password is wrong";
    else
        a.body = "SESSION-ID=" + sessionId_;
    return a;
}

// ---- the write scripts ------------------------------------------------------

namespace {

// Every byte but letters and digits as "%" and two lower-case hex digits.
std::string percentLower(const std::string& text)
{
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string escapeHtml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A post's body as a .dat line holds it: escaped, line breaks as " <br> ".
std::string datBody(const std::string& message)
{
    std::string text = escapeHtml(message);
    text = replaceAll(std::move(text), "\r\n", "\n");
    text = replaceAll(std::move(text), "\r", "\n");
    return replaceAll(std::move(text), "\n", " <br> ");
}

// "yyyy/mm/dd(曜) hh:nn:ss" in Japan's time.
std::string datDate(int64_t secs)
{
    secs += 9 * 3600;
    const int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    const int64_t rest = secs - days * 86400;
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    static const char* const kWeekdays[] = {"木", "金", "土", "日", "月", "火", "水"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld/%02u/%02u(", static_cast<long long>(y), m, d);
    char time[32];
    std::snprintf(time, sizeof time, ") %02d:%02d:%02d", static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return buf + sj(kWeekdays[((days % 7) + 7) % 7]) + time;
}

std::string fieldOf(const std::map<std::string, std::string>& fields, const std::string& name)
{
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

bool isDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool safeSegment(const std::string& s)
{
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos
           && s.find('\\') == std::string::npos && s.find('\0') == std::string::npos;
}

const std::string kPageHead =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">";

std::string writtenPage()
{
    return kPageHead + sj("<title>書きこみました。</title></head>\n<body>書きこみが終わりました。<br><br>\n"
                          "画面を切り替えるまでしばらくお待ち下さい。</body></html>\n");
}

std::string errorPage(const std::string& message)
{
    return kPageHead + sj("<title>ＥＲＲＯＲ！</title></head>\n<body><!-- 2ch_X:error -->\n<b>") + message
           + "</b><br>\n</body></html>\n";
}

std::string checkQuestionPage(const std::string& title, const std::string& message, const std::string& code,
                              const std::string& action)
{
    return kPageHead + "<title>" + title + "</title></head>\n<body>\n<font size=+1>\n" + message
           + "<br></font>\n<form method=POST action=\"" + action + "\">\n<input type=hidden name=code value="
           + code + ">\n" + sj("<input type=submit value=\"書き込む\" name=submit>\n</form></body></html>\n");
}

}  // namespace

void TestBbsServer::queueWriteAnswers(std::vector<WriteAnswer> answers)
{
    std::lock_guard lock(mutex_);
    for (auto& a : answers)
        writeQueue_.push_back(std::move(a));
}

std::vector<ReceivedPost> TestBbsServer::receivedPosts() const
{
    std::lock_guard lock(mutex_);
    return posts_;
}

void TestBbsServer::setMegaCrypt(const std::string& value)
{
    std::lock_guard lock(mutex_);
    megaCrypt_ = value;
}

void TestBbsServer::setNamedCharset(const std::string& label)
{
    std::lock_guard lock(mutex_);
    namedCharset_ = label;
}

void TestBbsServer::setPackedLogs(bool on)
{
    std::lock_guard lock(mutex_);
    packedLogs_ = on;
}

std::string TestBbsServer::megaCrypt() const
{
    std::lock_guard lock(mutex_);
    return megaCrypt_;
}

std::string TestBbsServer::servedFile(const std::string& relPath) const
{
    std::string bytes;
    int64_t modified = 0;
    return currentBytes(relPath, bytes, modified) ? bytes : std::string();
}

bool TestBbsServer::currentBytes(const std::string& relPath, std::string& bytes, int64_t& lastModified) const
{
    {
        std::lock_guard lock(mutex_);
        auto it = overlay_.find(relPath);
        if (it != overlay_.end()) {
            bytes = it->second.bytes;
            lastModified = it->second.modified;
            return true;
        }
    }
    const std::string path = root_ + "/" + relPath;
    if (!readFileBytes(path, bytes))
        return false;
    lastModified = fileTime(path);
    return true;
}

std::string TestBbsServer::storePost(const std::string& boardPath, const std::map<std::string, std::string>& fields,
                                     bool newThread)
{
    const int64_t date = now();
    std::string name = fieldOf(fields, "FROM");
    if (name.find('#') != std::string::npos)
        name = name.substr(0, name.find('#')) + sj(" ◆TestTrip0");
    name = name.empty() ? sj("名無しさん") : escapeHtml(name);
    const std::string line = name + "<>" + escapeHtml(fieldOf(fields, "mail")) + "<>" + datDate(date)
                             + " ID:TestPost<> " + datBody(fieldOf(fields, "MESSAGE")) + " <>";
    const std::string subjectPath = boardPath + "/subject.txt";

    std::string subject;
    int64_t modified = 0;
    if (!currentBytes(subjectPath, subject, modified) && !newThread)
        return sj("ＥＲＲＯＲ：そんな板orスレッドないです。");

    std::lock_guard lock(mutex_);
    auto current = [&](const std::string& rel, std::string& out) {
        auto it = overlay_.find(rel);
        if (it != overlay_.end()) {
            out = it->second.bytes;
            return true;
        }
        return readFileBytes(root_ + "/" + rel, out);
    };
    if (newThread) {
        const std::string title = escapeHtml(fieldOf(fields, "subject"));
        int64_t key = date;
        std::string existing;
        while (current(boardPath + "/dat/" + std::to_string(key) + ".dat", existing))
            ++key;
        const std::string keyText = std::to_string(key);
        overlay_[boardPath + "/dat/" + keyText + ".dat"] = {line + title + "\n", date};
        std::string list;
        current(subjectPath, list);
        overlay_[subjectPath] = {keyText + ".dat<>" + title + " (1)\n" + list, date};
        return {};
    }
    const std::string datPath = boardPath + "/dat/" + fieldOf(fields, "key") + ".dat";
    std::string dat;
    if (!current(datPath, dat))
        return sj("ＥＲＲＯＲ：そんな板orスレッドないです。");
    if (!dat.empty() && dat.back() != '\n')
        dat += '\n';
    dat += line + "\n";
    const int count = static_cast<int>(std::count(dat.begin(), dat.end(), '\n'));
    // A second post within the same second still reads as newer, so a client
    // that renews with If-Modified-Since gets it.
    int64_t datModified = date;
    if (auto it = overlay_.find(datPath); it != overlay_.end() && it->second.modified >= datModified)
        datModified = it->second.modified + 1;
    overlay_[datPath] = {dat, datModified};
    // The thread's count in the list follows.
    const std::string head = fieldOf(fields, "key") + ".dat<>";
    std::string list;
    if (current(subjectPath, list)) {
        size_t at = list.rfind(head, 0) == 0 ? 0 : list.find("\n" + head);
        if (at != std::string::npos) {
            if (list[at] == '\n')
                ++at;
            size_t end = list.find('\n', at);
            if (end == std::string::npos)
                end = list.size();
            const size_t open = list.rfind(" (", end);
            if (open != std::string::npos && open > at) {
                list.replace(open, end - open, " (" + std::to_string(count) + ")");
                overlay_[subjectPath] = {list, date};
            }
        }
    }
    return {};
}

// What a write script was sent, as the tests read it back.
ReceivedPost TestBbsServer::receivedPostOf(const RecordedRequest& rec)
{
    ReceivedPost post;
    post.path = rec.path;
    post.host = rec.header("Host");
    post.fields = formFields(rec.body);
    for (const auto& [name, value] : rec.headers) {
        if (equalsNoCase(name, "Cookie")) {
            post.cookieLines.push_back(value);
            post.cookie += (post.cookie.empty() ? "" : "; ") + value;
        }
        if (equalsNoCase(name, "Expect"))
            post.hadExpect = true;
    }
    post.referer = rec.header("Referer");
    post.contentType = rec.header("Content-Type");
    return post;
}

// The answer a test queued for the next post; a plain "written" when none.
WriteAnswer TestBbsServer::takeQueuedWriteAnswer()
{
    std::lock_guard lock(mutex_);
    if (writeQueue_.empty())
        return {};
    WriteAnswer queued = std::move(writeQueue_.front());
    writeQueue_.erase(writeQueue_.begin());
    return queued;
}

TestBbsServer::Answer TestBbsServer::answerWriteCgi(const RecordedRequest& rec)
{
    ReceivedPost post = receivedPostOf(rec);
    const WriteAnswer queued = takeQueuedWriteAnswer();

    // The script's folder ("/" or "/other/") and the board below it.
    const std::string scriptDir = rec.path.substr(0, rec.path.rfind("test/"));
    const std::string bbs = fieldOf(post.fields, "bbs");
    const std::string boardPath = scriptDir.substr(1) + bbs;
    const bool newThread = post.fields.count("subject") && !post.fields.count("key");
    const bool confirm = endsWith(rec.path, "/subbbs.cgi");

    Answer a;
    a.contentType = "text/html";
    post.answered = queued.kind;
    switch (queued.kind) {
    case WriteAnswerKind::Written: {
        std::string reason;
        std::string expectedCode;
        {
            std::lock_guard lock(mutex_);
            expectedCode = pendingCode_;
        }
        const bool dirSound = scriptDir.find("/../") == std::string::npos
                              && scriptDir.find("/./") == std::string::npos
                              && scriptDir.find("//") == std::string::npos
                              && scriptDir.find('\\') == std::string::npos;
        if (!dirSound || !safeSegment(bbs) || !folderExists(root_ + "/" + boardPath))
            reason = sj("ＥＲＲＯＲ：板が存在しません。");
        else if (post.referer.find("/" + bbs + "/") == std::string::npos)
            reason = sj("ＥＲＲＯＲ：ブラウザ変ですよん。");
        else if (fieldOf(post.fields, "MESSAGE").empty())
            reason = sj("ＥＲＲＯＲ：本文がありません！");
        else if (newThread && fieldOf(post.fields, "subject").empty())
            reason = sj("ＥＲＲＯＲ：サブジェクトが存在しません！");
        else if (!newThread && !isDigits(fieldOf(post.fields, "key")))
            reason = sj("ＥＲＲＯＲ：そんな板orスレッドないです。");
        else if (confirm && !expectedCode.empty() && fieldOf(post.fields, "code") != expectedCode)
            reason = sj("ＥＲＲＯＲ：確認コードが違います。");
        if (reason.empty())
            reason = storePost(boardPath, post.fields, newThread);
        if (reason.empty()) {
            post.written = true;
            a.body = writtenPage();
            std::lock_guard lock(mutex_);
            pendingCode_.clear();
        } else {
            post.answered = WriteAnswerKind::Error;
            a.body = errorPage(reason);
        }
        break;
    }
    case WriteAnswerKind::Error:
        a.body = errorPage(queued.message);
        break;
    case WriteAnswerKind::ErrorSamba:
        a.body = kPageHead + sj("<title>ＥＲＲＯＲ！</title></head>\n<body><b>ＥＲＲＯＲ：連続投稿ですか？</b><br>\n")
                 + "<!-- 2ch_X:error -->" + queued.message + "<br>(Samba24-2.13)\n</body></html>\n";
        break;
    case WriteAnswerKind::OtherError:
        a.body = kPageHead + sj("<title>ＥＲＲＯＲ</title></head>\n<body><b>ＥＲＲＯＲ：") + queued.message
                 + "</b><br>\n</body></html>\n";
        break;
    case WriteAnswerKind::CookieCheck:
        a.body = kPageHead
                 + sj("<title>クッキー確認！</title></head>\n<body>クッキーを有効にしてください。<br>\n"
                      "<form method=POST action=\"../test/bbs.cgi\">\n"
                      "<input type=submit value=\"書き込む\" name=submit>\n</form></body></html>\n");
        break;
    case WriteAnswerKind::WriteCheck:
    case WriteAnswerKind::WriteConfirm: {
        const bool check = queued.kind == WriteAnswerKind::WriteCheck;
        a.body = checkQuestionPage(sj(check ? "書き込みチェック！" : "■ 書き込み確認 ■"), queued.message, queued.code,
                                   "../test/subbbs.cgi");
        std::lock_guard lock(mutex_);
        pendingCode_ = queued.code;
        break;
    }
    case WriteAnswerKind::CookieForm: {
        std::string form = "<html><!-- 2ch_X:cookie -->\n<head>" + sj("<title>■ 書き込み確認 ■</title>")
                           + "</head>\n<body>\n<form method=POST action=\"../test/bbs.cgi?guid=ON\">\n";
        // The post's own fields come back as hidden inputs, written the ways
        // real scripts write them: double quotes, single quotes, none, in
        // either letter case.
        const char* const ownInputs[][2] = {
            {"subject", "<input type=\"hidden\" name=\"subject\" value=\"%\">"},
            {"FROM", "<input type=\"hidden\" name=\"FROM\" value=\"%\">"},
            {"mail", "<INPUT TYPE=HIDDEN NAME='mail' VALUE='%'>"},
            {"MESSAGE", "<input type=hidden name=MESSAGE value=\"%\">"},
            {"bbs", "<input type=hidden name=\"bbs\" value=%>"},
            {"time", "<Input Type='hidden' Name='time' Value='%'>"},
            {"key", "<input type=\"hidden\" name=\"key\" value=\"%\">"},
        };
        for (const auto& own : ownInputs) {
            if (!post.fields.count(own[0]))
                continue;
            const std::string tag = own[1];
            const size_t at = tag.find('%');
            form += tag.substr(0, at) + escapeHtml(fieldOf(post.fields, own[0])) + tag.substr(at + 1) + "\n";
        }
        for (const auto& [name, value] : queued.hiddenInputs)
            form += "<input type=hidden name=\"" + name + "\" value=\"" + value + "\">\n";
        a.body = form + sj("<input type=submit value=\"上記全てを承諾して書き込む\" name=submit>\n</form></body></html>\n");
        break;
    }
    case WriteAnswerKind::TeaBreak:
        a.body = kPageHead + sj("<title>お茶でも飲みましょう。</title></head>\n<body>") + queued.message
                 + sj("<br><hr>もうちょっと落ち着いて書きこみしてください。</body></html>\n");
        break;
    case WriteAnswerKind::Status302:
        a.status = 302;
        a.headers.emplace_back("Location", "../" + bbs + "/");
        a.body = htmlPage("302 Found");
        break;
    case WriteAnswerKind::Status500:
        a.status = 500;
        a.body = htmlPage("500 Internal Server Error");
        break;
    case WriteAnswerKind::MegaError:
        a.body = kPageHead + sj("<title>ERROR</title></head>\n<body><font color=red>■") + queued.message
                 + sj("<br>\n<center><font size=+2>エラー</font></center></body></html>\n");
        break;    case WriteAnswerKind::HttpStatus:
        a.status = queued.status;
        a.body = htmlPage(std::to_string(queued.status) + " Error");
        break;
    }
    for (const auto& cookie : queued.setCookies)
        a.headers.emplace_back("Set-Cookie", cookie);
    bool echo = false;
    {
        std::lock_guard lock(mutex_);
        echo = echoCookies_;
    }
    if (echo) {
        // As a Perl script does: the name and mail of the post as quoted,
        // percent-encoded cookies, and every cookie it was sent set again.
        const std::string expires = "; expires=Fri, 01-Jan-2038 00:00:00 GMT; path=/";
        a.headers.emplace_back("Set-Cookie", "NAME=\"" + percentLower(fieldOf(post.fields, "FROM")) + "\"" + expires);
        a.headers.emplace_back("Set-Cookie", "MAIL=\"" + percentLower(fieldOf(post.fields, "mail")) + "\"" + expires);
        for (const std::string& line : post.cookieLines) {
            size_t from = 0;
            while (from < line.size()) {
                size_t semi = line.find(';', from);
                if (semi == std::string::npos)
                    semi = line.size();
                std::string cookie = line.substr(from, semi - from);
                from = semi + 1;
                while (!cookie.empty() && cookie.front() == ' ')
                    cookie.erase(0, 1);
                const std::string name = cookie.substr(0, cookie.find('='));
                if (cookie.empty() || name == "NAME" || name == "MAIL")
                    continue;
                a.headers.emplace_back("Set-Cookie", cookie + expires);
            }
        }
    }
    if (!queued.charset.empty()) {
        // The page's own meta line names the charset it is sent in.
        a.body = replaceAll(std::move(a.body), "charset=Shift_JIS", "charset=" + queued.charset);
        a.body = convertCharset(a.body, queued.charset.c_str(), "CP932");
    }
    if (queued.declareCharset)
        a.contentType = "text/html; charset=" + (queued.charset.empty() ? std::string("Shift_JIS") : queued.charset);

    std::lock_guard lock(mutex_);
    posts_.push_back(std::move(post));
    return a;
}

TestBbsServer::Answer TestBbsServer::answerMegaBbs(const RecordedRequest& rec)
{
    ReceivedPost post = receivedPostOf(rec);
    const WriteAnswer queued = takeQueuedWriteAnswer();
    const std::string board = fieldOf(post.fields, "board");
    std::string reason;
    if (queued.kind == WriteAnswerKind::Written) {
        if (fieldOf(post.fields, "crypt") != megaCrypt())
            reason = sj("不正な投稿です（crypt）。");
        else if (post.referer.find("/" + board + "/") == std::string::npos)
            reason = sj("不正な投稿です（referer）。");
        else if (fieldOf(post.fields, "com").empty())
            reason = sj("本文がありません。");
        else if (!isDigits(fieldOf(post.fields, "res")))
            reason = sj("スレッドがありません。");
    } else if (queued.kind == WriteAnswerKind::MegaError) {
        reason = queued.message;
    }

    Answer a;
    a.contentType = "text/html; charset=Shift_JIS";
    if (queued.kind == WriteAnswerKind::Written && reason.empty()) {
        // Taken: the board's script sends the browser back to the thread. The
        // Mega BBS thread files are not written here.
        post.written = true;
        a.status = 302;
        a.headers.emplace_back("Location", "readres.cgi?bo=" + board + "&vi=" + fieldOf(post.fields, "res"));
        a.body = htmlPage("302 Found");
    } else if (!reason.empty()) {
        post.answered = WriteAnswerKind::MegaError;
        a.body = kPageHead + sj("<title>ERROR</title></head>\n<body><font color=red>■") + reason
                 + sj("<br>\n<center><font size=+2>エラー</font></center></body></html>\n");
    } else {
        post.answered = queued.kind;
        a.status = queued.kind == WriteAnswerKind::Status500 ? 500 : 200;
        a.body = htmlPage(queued.kind == WriteAnswerKind::Status500 ? "500 Internal Server Error" : "Mega BBS");
    }
    for (const auto& cookie : queued.setCookies)
        a.headers.emplace_back("Set-Cookie", cookie);
    std::lock_guard lock(mutex_);
    posts_.push_back(std::move(post));
    return a;
}

TestBbsServer::Answer TestBbsServer::answerNotFound()
{
    Answer a;
    a.status = 404;
    a.contentType = "text/html";
    a.body = htmlPage("404 Not Found");
    return a;
}
