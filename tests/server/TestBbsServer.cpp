/*
 * Runs an HTTP server on loopback whose answers, timing and failures a test can set. The library
 * calls handle() on its pool threads; it copies the request into a record, lets route() choose the
 * answer, logs the record and then shapes how the body goes out. Settings and log are shared
 * between test and pool threads under mutex_, and wake_ signals new records, released stalls and
 * the stop. Since that mutex is not recursive, route() and now() have to be called without it.
 */
#include "server/TestBbsServer.h"
#include "server/TestBbsServerAnswer.h"
#include "server/ServerText.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>

using namespace servertext;

// ---------------------------------------------------------------------------

std::string gzipBytes(const std::string& in)
{
    z_stream zs {};
    // Window bits 15 plus 16 ask zlib for a gzip wrapper instead of its own.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out;
    // Sized for the worst case, so that one deflate call with Z_FINISH can take the whole input;
    // total_out then gives the true length.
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

// The first header of that name counts. An absent header and an empty one both give "", so
// hasHeader() is there to tell them apart.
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
        // Counted before a worker is free, so connections still waiting in the pool are included.
        // The second count follows when fn returns, which is after the last request of a
        // kept-alive connection, not after each request.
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
    // Paths are built as root_ + "/" + relative path, so trailing slashes go: "/srv/fix//" becomes
    // "/srv/fix". A lone "/" is kept.
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
}

TestBbsServer::~TestBbsServer() { stop(); }

// Binds on the calling thread, so that port_ is known and failure can be returned, and only then
// starts the listening thread. False as well when the server already runs; stop() has to come
// first.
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
    // An idle kept-alive connection gives its pool thread back after a second, which also bounds
    // how long it can hold up a stop.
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
    // The library sends HEAD requests to the Get handlers too, so handle() sees them with their
    // own method name.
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
        // The flag is set and the waiters woken before the library is stopped: a handler asleep in
        // waitOrStop() would otherwise keep its pool thread, and the join below, waiting for the
        // rest of its stall. Setting it under the lock keeps a waiter from missing the wake-up
        // between its check and its sleep.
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

// Returns a copy, with default settings for a board that was never set.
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
    // A shift of zero removes the entry instead of storing it.
    if (delta == 0)
        rangeShifts_.erase(path);
    else
        rangeShifts_[path] = delta;
}

// Wins over setCanned() for the same path, because route() looks here first.
void TestBbsServer::setCannedFor(const std::string& method, const std::string& path, const CannedAnswer& answer)
{
    std::lock_guard lock(mutex_);
    cannedByMethod_[{method, path}] = answer;
}

void TestBbsServer::clearCanned(const std::string& path)
{
    std::lock_guard lock(mutex_);
    canned_.erase(path);
    // One call removes the answers for all methods: a path canned for GET, for POST and in general
    // loses all three.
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
    // The release flag is shared by all paths and stays set once given. Without clearing it here,
    // the new stall would end at once.
    stallsReleased_ = false;
    deliveries_[path] = Delivery {Delivery::Stall, sendBytes, stallMs};
}

// Ends current waits and those to come, trickle pauses included, until stallBody() or
// trickleBody() arms them again. The answers then go on with the rest of their bodies.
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
    // At least one byte a time: a piece of zero would never move the offset on.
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
    // An empty piece is replaced because handle() repeats it until a block is full, which would
    // never happen.
    d.piece = piece.empty() ? std::string("x") : piece;
    deliveries_[path] = d;
}

void TestBbsServer::setLastModified(const std::string& path, int64_t unixSecs)
{
    std::lock_guard lock(mutex_);
    lastModified_[path] = unixSecs;
}

// 0 returns to the real clock, as now() takes it for "not set".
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

// Copies the records themselves, not the pointers: a pool thread may still be adding to sentBody
// of a logged record, which it does under this lock.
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
    // Works on the copy made by requests(), which takes the lock itself, so the elements can be
    // moved out without touching the log.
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

// Counts the records now in the log, so clearRequests() starts the count anew. A request is logged
// before its body is sent, so true does not mean that it has been fully answered. False when the
// time runs out first.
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

// An answer still being sent keeps its record alive through its own shared pointer; it is merely
// no longer in the log.
void TestBbsServer::clearRequests()
{
    std::lock_guard lock(mutex_);
    records_.clear();
}

// False only on a stop; a timeout and a release both return true, and the sender goes on. The wait
// gives up the mutex while asleep, so other requests proceed. Only real stalls are counted for
// stalledAnswers(), not the pauses of a trickle.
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
    // Shared, because the body provider set below runs after this function has returned and still
    // writes to the record.
    auto rec = std::make_shared<RecordedRequest>();
    rec->method = req.method;
    // The target is the text as sent, so path and query keep their percent escapes, and paths
    // given to the setters are compared in that form.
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
    // A negative time stands for none; the answer's own date is used then.
    res.set_header("Last-Modified", httpDate(a.lastModified >= 0 ? a.lastModified : date));
    for (const auto& [name, value] : a.headers)
        res.set_header(name, value);
    rec->status = a.status;

    Delivery delivery;
    {
        std::lock_guard lock(mutex_);
        // A delivery set for the path goes before a stall that the answer brings along. The lookup
        // uses the routed path, so it also holds for requests made as to a proxy.
        auto it = deliveries_.find(routed.path);
        if (it != deliveries_.end())
            delivery = it->second;
        else if (a.stallMs > 0)
            delivery = Delivery{Delivery::Stall, a.stallAfter, a.stallMs, {}};
        records_.push_back(rec);
    }
    wake_.notify_all();

    // Replaces whatever route() chose, status included. The provider never reports an end; it
    // stops when a write fails or the server is stopped.
    if (delivery.kind == Delivery::Endless) {
        res.status = 200;
        rec->status = 200;
        // Whole blocks of the piece, sent chunked for as long as anyone reads.
        auto block = std::make_shared<std::string>();
        // Whole pieces only, so the pattern runs on unbroken from block to block: a piece of 10
        // bytes is repeated 6554 times, giving 65540 bytes.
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
    // Sent without a length, in one write. Stall, Trickle and Cut do not apply on this way, and
    // sentBody is not filled.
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
    // The library calls the provider again for each further piece, so the mark that the stall has
    // been served has to live outside a single call.
    auto stalled = std::make_shared<bool>(false);
    res.set_content_provider(
        body->size(), a.contentType,
        [this, body, rec, delivery, stalled](size_t offset, size_t length, httplib::DataSink& sink) {
            size_t piece = std::min<size_t>(length, 65536);
            bool pause = false;
            if (delivery.kind == Delivery::Stall) {
                // With 100 bytes of a 250-byte body, the first call sends 100, the second waits
                // and then sends 150. A limit of 0 waits before the first body byte; one at or
                // past the body's end never waits.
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
                // No pause after the last piece: 25 bytes in tens go as 10, 10 and 5, with two
                // pauses.
                pause = offset + piece < body->size();
            }
            // Logged before it goes: a client may have it all, and its test
            // read the log, before this thread would run again.
            {
                std::lock_guard lock(mutex_);
                rec->sentBody.append(body->data() + offset, piece);
            }
            // A failed write takes its piece off the log again. It is still the tail of sentBody,
            // as one provider alone appends to this record, one call at a time.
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

// Chooses the answer by precedence: a refused HEAD, canned answers, feeds, the POST scripts, and
// at last the fixture paths. The lock covers just the first block, because boardSettings(), called
// further down, takes it again.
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
        // Points into the maps, so everything needed is copied before the lock is let go.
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
                // handle() passes the content type along with the body; left among the headers as
                // well, it would be sent twice.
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

    // A POST ends in this block, so it never reaches the fixture files; an unknown script gets a
    // 404.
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
    // "/a/b/" splits into "a", "b" and "", and the empty last segment marks a folder. For "/" no
    // segment is left and n is 0, so code below may use seg[n - 1] only when folderPath is false.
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

    // The top folder gives "" rather than "/", so that adding "index.html" still makes a relative
    // path.
    const std::string relPath = folderPath ? join(seg, n) + (n ? "/" : "") : join(seg, n);
    // "/news/dat/123.dat" has the board "news" and the key "123"; the 4 taken off below is the
    // length of ".dat". Boards may lie deeper, as everything before "dat" is joined.
    if (!folderPath && n >= 3 && seg[n - 2] == "dat" && endsWith(seg[n - 1], ".dat")) {
        const std::string board = join(seg, n - 2);
        // Whether the log is there; answerFile reads it.
        bool there = fileExists(root_ + "/" + relPath);
        if (!there) {
            // The disk is asked first, without the lock; overlay_ is shared and needs it.
            std::lock_guard lock(mutex_);
            there = overlay_.count(relPath) > 0;
        }
        if (there)
            return answerFile(relPath, board, rec);
        return answerGone(board, seg[n - 1].substr(0, seg[n - 1].size() - 4));
    }
    auto kako = std::find(seg.begin(), seg.end(), "kako");
    // "kako" must have a board in front: the segments before it are joined into the board's name,
    // which would be empty if it came first.
    if (!folderPath && kako != seg.end() && kako != seg.begin())
        return answerPastLog(relPath, join(seg, kako - seg.begin()), rec);

    const std::string folder = folderPath ? join(seg, n) : join(seg, n - 1);
    const std::string movedTo = boardSettings(folder).movedTo;
    if (!folderPath && seg[n - 1] == "subject.txt" && !movedTo.empty()) {
        Answer a;
        a.status = 302;
        // movedTo has to end in "/", as the file name is added directly.
        a.headers.emplace_back("Location", movedTo + "subject.txt");
        a.contentType = "text/html";
        a.body = htmlPage("302 Found");
        return a;
    }
    const bool topPage = folderPath || seg[n - 1] == "index.html";
    if (topPage && !movedTo.empty()) {
        // Unlike the list above, a moved board's top page carries no Location header; the new
        // address stands only in the page's script.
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

// Reads no shared state, so it needs no lock.
TestBbsServer::Answer TestBbsServer::answerNotFound()
{
    Answer a;
    a.status = 404;
    a.contentType = "text/html";
    a.body = htmlPage("404 Not Found");
    return a;
}
