// The HTTP client against the local BBS server.
#include "platform/text/DateTime.h"
#include "platform/net/HttpClient.h"
#include "server/TestBbsServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using namespace testsupport;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    HttpRequest request(const std::string& path) const
    {
        HttpRequest r;
        r.url = server.url(path);
        return r;
    }
    static std::string fixture(const std::string& rel) { return readFile(fixturePath("bbs/" + rel)); }

    TestBbsServer server {fixturePath("bbs")};
    HttpClient client;
};

// A stall no test waits out: the time-outs and cancels under test end
// these transfers long before.
constexpr int kForever = kBeyondLiveness;

// Runs a GET on a thread of its own and waits for it within the liveness
// bound: a time-out or cancel that never fires fails the test there instead
// of hanging the run, and the transfer is then cancelled so that it ends.
HttpResponse getOrGiveUp(const HttpClient& client, HttpRequest req)
{
    auto giveUp = std::make_shared<std::atomic<bool>>(false);
    req.cancelRequested = [own = req.cancelRequested, giveUp] { return *giveUp || (own && own()); };
    std::future<HttpResponse> answer = std::async(std::launch::async, [&client, req] { return client.get(req); });
    if (answer.wait_for(std::chrono::milliseconds(kLiveness)) != std::future_status::ready) {
        ADD_FAILURE() << "the transfer was still running past the liveness bound";
        *giveUp = true;
    }
    return answer.get();
}

// Until pred holds or the liveness bound passes, without running the event
// loop (a transfer's callbacks wait with it).
bool waitUntil(const std::function<bool()>& pred)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLiveness);
    while (!pred() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return pred();
}

int64_t elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
        .count();
}

}  // namespace

TEST_F(HttpClientTest, GetReturnsStatusHeadersAndBody)
{
    const HttpResponse r = client.get(request("/news/subject.txt"));
    ASSERT_TRUE(r.ok()) << r.errorText;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.reason, "OK");
    EXPECT_EQ(r.body, fixture("news/subject.txt"));
    EXPECT_EQ(r.contentLength(), static_cast<int64_t>(r.body.size()));
    EXPECT_TRUE(r.hasHeader("last-modified"));
    EXPECT_GT(r.dateUtc(), 0.0);
    EXPECT_TRUE(r.errorText.empty());
}

TEST_F(HttpClientTest, RangeStartAsksForTheRest)
{
    HttpRequest req = request("/news/dat/1100000001.dat");
    req.rangeStart = 10;
    const HttpResponse r = client.get(req);
    ASSERT_TRUE(r.ok()) << r.errorText;
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.body, fixture("news/dat/1100000001.dat").substr(10));
    EXPECT_EQ(server.lastRequest().header("Range"), "bytes=10-");
}

TEST_F(HttpClientTest, RangeStartZeroSendsNoRange)
{
    const HttpResponse r = client.get(request("/news/dat/1100000001.dat"));
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(server.lastRequest().hasHeader("Range"));
}

TEST_F(HttpClientTest, RangePastTheEndGives416)
{
    HttpRequest req = request("/news/dat/1100000001.dat");
    req.rangeStart = static_cast<int64_t>(fixture("news/dat/1100000001.dat").size());
    const HttpResponse r = client.get(req);
    ASSERT_TRUE(r.ok()) << r.errorText;
    EXPECT_EQ(r.status, 416);
}

TEST_F(HttpClientTest, IfModifiedSinceAgainstLastModified)
{
    const int64_t modified = 1104582896;  // 2005-01-01 12:34:56 UTC
    server.setLastModified("/news/dat/1100000001.dat", modified);
    struct Case {
        int64_t since;
        int status;
    } cases[] = {{modified - 1, 200}, {modified, 304}, {modified + 3600, 304}};
    for (const auto& c : cases) {
        HttpRequest req = request("/news/dat/1100000001.dat");
        req.setIfModifiedSince(unixToDateTime(c.since, false));
        const HttpResponse r = client.get(req);
        ASSERT_TRUE(r.ok()) << r.errorText;
        EXPECT_EQ(r.status, c.status) << c.since;
        EXPECT_EQ(server.lastRequest().header("If-Modified-Since"),
                  formatHttpDate(unixToDateTime(c.since, false)));
        if (c.status == 304) {
            EXPECT_TRUE(r.body.empty());
        }
    }
}

TEST_F(HttpClientTest, IfModifiedSinceTextGoesAsItStands)
{
    HttpRequest req = request("/news/subject.txt");
    req.ifModifiedSince = "Sat, 01 Jan 2005 03:34:56 GMT";
    client.get(req);
    EXPECT_EQ(server.lastRequest().header("If-Modified-Since"), "Sat, 01 Jan 2005 03:34:56 GMT");
}

TEST_F(HttpClientTest, ErrorStatusKeepsItsBody)
{
    const HttpResponse r = client.get(request("/no/such/page.html"));
    ASSERT_TRUE(r.ok()) << r.errorText;  // an answer came: not a transfer error
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.reason, "Not Found");
    EXPECT_NE(r.body.find("404"), std::string::npos);
}

TEST_F(HttpClientTest, HeadGivesContentLengthWithoutBody)
{
    const HttpResponse r = client.head(request("/mbbs/mega/txt/mega_1300000001a.txt"));
    ASSERT_TRUE(r.ok()) << r.errorText;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentLength(), static_cast<int64_t>(fixture("mbbs/mega/txt/mega_1300000001a.txt").size()));
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(server.lastRequest().method, "HEAD");
}

TEST_F(HttpClientTest, PostFormEncodesValues)
{
    const HttpResponse r = client.postForm(request("/futen.cgi"), {{"ID", "testid"}, {"PW", "testpass"}});
    ASSERT_TRUE(r.ok()) << r.errorText;
    EXPECT_EQ(r.body, "SESSION-ID=" + server.sessionId());
    const RecordedRequest sent = server.lastRequest();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, "ID=testid&PW=testpass");
    EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(sent.hasHeader("Expect"));

    // Shift_JIS bytes ("あ"), a blank and the separators are encoded.
    client.postForm(request("/futen.cgi"), {{"FROM", "\x82\xa0 a&b=c"}, {"bbs", "news"}});
    EXPECT_EQ(server.lastRequest().body, "FROM=%82%a0+a%26b%3dc&bbs=news");
}

TEST_F(HttpClientTest, PostSendsBodyAsItStands)
{
    HttpRequest req = request("/futen.cgi");
    req.headers.push_back({"Content-Type", "text/plain"});
    client.post(req, "ID=testid&PW=testpass&");
    const RecordedRequest sent = server.lastRequest();
    EXPECT_EQ(sent.body, "ID=testid&PW=testpass&");
    EXPECT_EQ(sent.header("Content-Type"), "text/plain");
}

TEST(HttpClientFormEncode, KeepsTheFormSetAndEncodesTheRest)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"AZaz09!$'()*-.@_", "AZaz09!$'()*-.@_"},
        {"a b", "a+b"},
        {"~/&=+%", "%7e%2f%26%3d%2b%25"},
        {"\r\n", "%0d%0a"},
        {"\x82\xa0\x5c", "%82%a0%5c"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpClient::formEncode(c.in), c.out) << c.in;
}

TEST_F(HttpClientTest, RedirectIsNotFollowed)
{
    const HttpResponse r = client.get(request("/news/dat/1000000009.dat"));
    ASSERT_TRUE(r.ok()) << r.errorText;
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.header("Location"), server.url("/news/kako/1000/10000/1000000009.dat"));
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(HttpClientTest, StalledBodyIsAReadTimeout)
{
    server.stallBody("/news/dat/1100000001.dat", 50, kForever);
    client.setTimeouts(2000, 600);
    const HttpResponse r = getOrGiveUp(client, request("/news/dat/1100000001.dat"));
    EXPECT_EQ(r.error, HttpError::ReadTimeout);
    EXPECT_EQ(r.errorText, "Read Timeout");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, fixture("news/dat/1100000001.dat").substr(0, 50));  // what came before the stall
}

TEST_F(HttpClientTest, ABodyPastItsCapStopsTheTransfer)
{
    server.endlessBody("/endless.dat", "1<>endless<>line<>of a log<>\n");
    // The default cap is the small one for pages and menus; a log may ask
    // for more, and still gets an end.
    HttpRequest page = request("/endless.dat");
    HttpRequest log = request("/endless.dat");
    log.maxBodyBytes = kHttpLogBodyCap;
    for (const HttpRequest* r : {&page, &log}) {
        const HttpResponse answer = client.get(*r);
        EXPECT_EQ(answer.error, HttpError::TooLarge);
        EXPECT_EQ(answer.errorText, kHttpTooLargeText);
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(answer.body.empty());
        EXPECT_FALSE(isGoodHttpAnswer(answer));
    }
    // A body just at its cap is whole.
    HttpRequest exact = request("/news/subject.txt");
    exact.maxBodyBytes = static_cast<int64_t>(fixture("news/subject.txt").size());
    EXPECT_TRUE(client.get(exact).ok());
    exact.maxBodyBytes -= 1;
    EXPECT_EQ(client.get(exact).error, HttpError::TooLarge);
}

TEST_F(HttpClientTest, StallBeforeAnyBodyIsAReadTimeoutToo)
{
    server.stallBody("/news/subject.txt", 0, kForever);
    client.setTimeouts(2000, 600);
    const HttpResponse r = getOrGiveUp(client, request("/news/subject.txt"));
    EXPECT_EQ(r.error, HttpError::ReadTimeout);
    EXPECT_TRUE(r.body.empty());
}

// A body of this many kilobytes, one line after another, for the trickles.
std::string bodyOfKb(int kb)
{
    std::string body;
    while (body.size() < static_cast<size_t>(kb) * 1024)
        body += "1<>trickled<>line<>of a log " + std::to_string(body.size()) + "\n";
    return body;
}

TEST_F(HttpClientTest, TrickledBodyCompletesPastTheReadTimeout)
{
    // A body that comes in pieces, each well within the read time-out, ends
    // whole however long it takes in all. The pieces come at some 160 times
    // the least speed, and the time-out is ten seconds: only a machine that
    // holds both ends still for that long would see it fall under the floor
    // (the transfer library weighs the speed once a second, so a short
    // time-out leaves a busy machine's late wake-ups no room).
    constexpr int kReadTimeoutMs = 10000;
    constexpr size_t kPiece = 16 * 1024;
    constexpr int kEveryMs = 100;
    // The server's own pauses between the pieces outlast the read time-out.
    const int pieces = kReadTimeoutMs / kEveryMs + 10;
    const std::string whole = bodyOfKb(static_cast<int>(pieces * kPiece / 1024));
    server.setCanned("/slow.dat", {200, {{"Content-Type", "text/plain"}}, whole});
    server.trickleBody("/slow.dat", kPiece, kEveryMs);
    client.setTimeouts(2000, kReadTimeoutMs);
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse r = getOrGiveUp(client, request("/slow.dat"));
    ASSERT_TRUE(r.ok()) << r.errorText;
    EXPECT_EQ(r.body, whole);
    EXPECT_GT(elapsedMs(start), kReadTimeoutMs);  // longer than the read time-out in all
}

// A few bytes now and then keep the line from ever falling silent, but a
// read time-out that carries less than a kilobyte a second ends the transfer
// all the same: no fetch is held for as long as the server likes.
TEST_F(HttpClientTest, ATrickleBelowAKilobyteASecondIsAReadTimeout)
{
    const std::string whole = bodyOfKb(64);
    server.setCanned("/slow.dat", {200, {{"Content-Type", "text/plain"}}, whole});
    struct Case {
        size_t chunk;
        int everyMs;  // 40 bytes every 250 ms: 160 bytes a second; 200: 800
    };
    for (const Case c : {Case{40, 250}, Case{200, 250}}) {
        SCOPED_TRACE(c.chunk);
        server.trickleBody("/slow.dat", c.chunk, c.everyMs);  // the whole body would take minutes
        client.setTimeouts(2000, 1000);
        const HttpResponse r = getOrGiveUp(client, request("/slow.dat"));
        EXPECT_EQ(r.error, HttpError::ReadTimeout);
        EXPECT_EQ(r.errorText, "Read Timeout");
        EXPECT_EQ(r.status, 200);
        EXPECT_LT(r.body.size(), whole.size());
        EXPECT_EQ(whole.rfind(r.body, 0), 0u) << "what came is kept";
    }
}

TEST(HttpLowSpeedSeconds, TheReadTimeOutInWholeSecondsRoundedUp)
{
    EXPECT_EQ(httpLowSpeedSeconds(1), 1);
    EXPECT_EQ(httpLowSpeedSeconds(600), 1);
    EXPECT_EQ(httpLowSpeedSeconds(1000), 1);
    EXPECT_EQ(httpLowSpeedSeconds(1001), 2);
    EXPECT_EQ(httpLowSpeedSeconds(20000), 20);
}

TEST_F(HttpClientTest, ClosedPortIsAConnectFailure)
{
    TestBbsServer gone(fixturePath("bbs"));
    ASSERT_TRUE(gone.start());
    const std::string url = gone.url("/news/subject.txt");
    gone.stop();
    HttpRequest req;
    req.url = url;
    const HttpResponse r = client.get(req);
    EXPECT_EQ(r.error, HttpError::ConnectFailed);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.errorText.empty());
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreFetched)
{
    HttpRequest req;
    req.url = "file://" + fixturePath("bbs/news/subject.txt");
    const HttpResponse r = client.get(req);
    EXPECT_EQ(r.error, HttpError::Other);
    EXPECT_TRUE(r.body.empty());
}

// The events come in order and every progress report holds the body so
// far. How many reports there are is the network's chunking, not the
// client's behaviour: the body may come in one read on a loaded machine.
// That a report comes while the body is still on its way is shown by the
// cancel below, whose stall leaves only a part to report.
TEST_F(HttpClientTest, EventsAndProgressFollowTheBody)
{
    const std::string whole = fixture("news/dat/1100000001.dat");
    server.trickleBody("/news/dat/1100000001.dat", 64, 20);
    std::vector<std::string> events;
    std::vector<int64_t> received;
    HttpRequest req = request("/news/dat/1100000001.dat");
    req.onConnected = [&] { events.push_back("connected"); };
    req.onResponseBegin = [&](const HttpResponse& r) {
        events.push_back("begin " + std::to_string(r.status) + " " + r.header("Content-Length"));
    };
    req.onProgress = [&](int64_t got, int64_t total, const HttpResponse& soFar) {
        EXPECT_EQ(total, static_cast<int64_t>(whole.size()));
        EXPECT_EQ(soFar.body, whole.substr(0, static_cast<size_t>(got)));
        if (received.empty())
            events.push_back("progress");
        received.push_back(got);
        return true;
    };
    const HttpResponse r = client.get(req);
    ASSERT_TRUE(r.ok()) << r.errorText;
    EXPECT_EQ(r.body, whole);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "connected");
    EXPECT_EQ(events[1], "begin 200 " + std::to_string(whole.size()));
    EXPECT_EQ(events[2], "progress");
    ASSERT_FALSE(received.empty());
    EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
    EXPECT_EQ(received.back(), static_cast<int64_t>(whole.size()));
}

TEST_F(HttpClientTest, ProgressReturningFalseCancels)
{
    const std::string whole = fixture("news/dat/1100000001.dat");
    // The first 64 bytes, then nothing: however the pieces fall, the 64th
    // byte is the last to come before the cancel, and the report of it
    // comes while the rest of the body is still owed.
    server.stallBody("/news/dat/1100000001.dat", 64, kForever);
    HttpRequest req = request("/news/dat/1100000001.dat");
    req.onProgress = [](int64_t got, int64_t, const HttpResponse&) { return got < 64; };
    const HttpResponse r = getOrGiveUp(client, req);
    EXPECT_EQ(r.error, HttpError::Cancelled);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, whole.substr(0, 64));
}

TEST_F(HttpClientTest, CancelCheckStopsAStalledTransfer)
{
    server.stallBody("/news/subject.txt", 10, kForever);
    HttpRequest req = request("/news/subject.txt");
    // Asked once the answer has begun and waits in its stall: only the
    // cancel can end the transfer then.
    req.cancelRequested = [this] { return server.stalledAnswers() > 0; };
    const HttpResponse r = getOrGiveUp(client, req);
    EXPECT_EQ(r.error, HttpError::Cancelled);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(HttpClientTest, HeadersAreSentAsAsked)
{
    client.setUserAgent("Monazilla/1.00 (Zavel/2.000)");
    HttpRequest req = request("/news/subject.txt");
    req.headers = {{"Pragma", "no-cache"},
                   {"Accept-Encoding", "gzip"},
                   {"Cookie", "NAME=a; MAIL=b"},
                   {"Accept", ""},
                   {"X-Bad", "one\r\nX-Injected: two"}};
    client.get(req);
    const RecordedRequest sent = server.lastRequest();
    EXPECT_EQ(sent.header("User-Agent"), "Monazilla/1.00 (Zavel/2.000)");
    EXPECT_EQ(sent.header("Pragma"), "no-cache");
    EXPECT_EQ(sent.header("Accept-Encoding"), "gzip");
    EXPECT_EQ(sent.header("Cookie"), "NAME=a; MAIL=b");
    EXPECT_FALSE(sent.hasHeader("Accept"));
    EXPECT_EQ(sent.header("X-Bad"), "oneX-Injected: two");
    EXPECT_FALSE(sent.hasHeader("X-Injected"));

    // Nothing asks for an encoding unless the caller does.
    client.setUserAgent("");
    client.get(request("/news/subject.txt"));
    EXPECT_FALSE(server.lastRequest().hasHeader("Accept-Encoding"));
    EXPECT_FALSE(server.lastRequest().hasHeader("User-Agent"));
}

TEST_F(HttpClientTest, GzipBodyComesAsSent)
{
    server.setBoard("news", BoardSettings {SubjectMode::Gzip, false, 302, false, ""});
    HttpRequest req = request("/news/subject.txt");
    req.headers.push_back({"Accept-Encoding", "gzip"});
    const HttpResponse r = client.get(req);
    ASSERT_TRUE(r.ok()) << r.errorText;
    EXPECT_EQ(r.header("content-encoding"), "gzip");
    ASSERT_GE(r.body.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(r.body[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(r.body[1]), 0x8b);
}

TEST_F(HttpClientTest, RepeatedHeadersAreAllKept)
{
    server.setCanned("/cookie.cgi", CannedAnswer {200, {{"Set-Cookie", "PON=abc; path=/"},
                                                        {"Set-Cookie", "HAP=xyz; path=/"}}, "ok"});
    const HttpResponse r = client.get(request("/cookie.cgi"));
    ASSERT_TRUE(r.ok()) << r.errorText;
    const auto cookies = r.headerValues("set-cookie");
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_NE(std::find(cookies.begin(), cookies.end(), "PON=abc; path=/"), cookies.end());
    EXPECT_NE(std::find(cookies.begin(), cookies.end(), "HAP=xyz; path=/"), cookies.end());
    EXPECT_EQ(r.header("Set-Cookie"), cookies[0]);
}

TEST_F(HttpClientTest, ProxyTakesTheRequestWithItsCredentials)
{
    // Our own server stands in for the proxy: it sees the whole URL and the
    // proxy's authorisation.
    client.setProxy("127.0.0.1", server.port(), "user", "secret");
    HttpRequest req;
    req.url = "http://bbs.example.invalid/news/subject.txt";
    client.get(req);
    const RecordedRequest sent = server.lastRequest();
    EXPECT_EQ(sent.path, "http://bbs.example.invalid/news/subject.txt");
    EXPECT_EQ(sent.header("Proxy-Authorization"), "Basic dXNlcjpzZWNyZXQ=");  // user:secret

    // A failing proxy names no password in its error.
    TestBbsServer gone(fixturePath("bbs"));
    ASSERT_TRUE(gone.start());
    const int closedPort = gone.port();
    gone.stop();
    client.setProxy("127.0.0.1", closedPort, "user", "secret");
    const HttpResponse r = client.get(req);
    EXPECT_EQ(r.error, HttpError::ConnectFailed);
    EXPECT_EQ(r.errorText.find("secret"), std::string::npos);
}

TEST_F(HttpClientTest, OneClientServesSeveralThreadsAtOnce)
{
    server.trickleBody("/news/dat/1100000001.dat", 100, 30);
    server.trickleBody("/talk/dat/1200000001.dat", 100, 30);
    const char* paths[] = {"/news/dat/1100000001.dat", "/talk/dat/1200000001.dat", "/news/subject.txt",
                           "/talk/subject.txt"};
    std::vector<std::string> bodies(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { bodies[i] = client.get(request(paths[i])).body; });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bodies[i], fixture(std::string(paths[i]).substr(1))) << paths[i];
}

// A connection that sat idle past the server's patience between connecting
// and sending is closed without an answer: a GET or HEAD is sent once more
// on a new connection; a POST is not repeated.
TEST_F(HttpClientTest, AConnectionClosedWhileIdleIsRetriedOnceForGetAndHead)
{
    // Every connection the server has taken is closed: none is left for
    // the client to take up again.
    auto allClosed = [this] { return server.connectionsClosed() == server.connectionsTaken(); };
    // The first connection waits until the server, past its one-second
    // patience, has closed it.
    auto firstWaitsOutTheServer = [this, allClosed](int& connections) {
        const size_t before = server.connectionsTaken();
        return [this, &connections, allClosed, before] {
            if (++connections == 1) {
                EXPECT_TRUE(waitUntil([&] { return server.connectionsTaken() > before && allClosed(); }));
            }
        };
    };
    for (const bool head : {false, true}) {
        server.clearRequests();
        ASSERT_TRUE(waitUntil(allClosed));
        int connections = 0;
        HttpRequest r = request("/news/subject.txt");
        r.onConnected = firstWaitsOutTheServer(connections);
        const HttpResponse answer = head ? client.head(r) : client.get(r);
        ASSERT_TRUE(answer.ok()) << answer.errorText;
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(connections, 2);
        EXPECT_EQ(server.requestCount(), 1u);
    }
    ASSERT_TRUE(waitUntil(allClosed));
    int connections = 0;
    HttpRequest post = request("/news/test/nothing.cgi");
    post.onConnected = firstWaitsOutTheServer(connections);
    const HttpResponse refused = client.post(post, "a=1", "application/x-www-form-urlencoded");
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(connections, 1);
}
