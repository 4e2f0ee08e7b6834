// What the local BBS server answers, beyond what the HTTP client tests show.
#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"
#include "server/RawAnswerServer.h"
#include "server/TestBbsServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <iconv.h>
#include <zlib.h>

#include <chrono>
#include <thread>

using namespace testsupport;

namespace {

// Inflates one gzip stream held whole in memory. Failure comes back as the text "<not gzip>"
// rather than as an exception, so a caller can put the result straight into EXPECT_EQ and the
// marker shows up in the failure message.
std::string gunzip(const std::string& in)
{
    z_stream zs {};
    // 15 is zlib's largest window and the added 16 makes it expect a gzip header and trailer, so a
    // bare deflate or zlib stream is turned down instead of being unpacked.
    if (inflateInit2(&zs, 15 + 16) != Z_OK)
        return "<not gzip>";
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    std::string out;
    char buf[4096];
    int rc = Z_OK;
    // inflate gives Z_OK while it makes progress, Z_STREAM_END once the trailer has been checked,
    // and an error when the input runs out too soon, so a truncated or empty input ends the loop
    // instead of spinning. A pass that leaves 96 of the 4096 bytes unused appends 4000.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, sizeof buf - zs.avail_out);
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : "<not gzip>";
}

// Brings an EUC-JP answer back to the Shift_JIS form of the fixtures so that the two can be
// compared byte for byte.
std::string eucJpToSjis(const std::string& in)
{
    iconv_t cd = iconv_open("CP932", "EUC-JP-MS");
    // Room to spare, as iconv writes into a fixed buffer and counts dstLeft down. For 10 bytes in,
    // the buffer has 36; if 10 are written, dstLeft ends at 26 and the resize below cuts the
    // string to 10.
    std::string out(in.size() * 2 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

// Settings that differ from the defaults in the subject mode alone, so a test of the list format
// is not affected by another option.
BoardSettings boardWith(SubjectMode mode)
{
    BoardSettings s;
    s.subject = mode;
    return s;
}

// GoogleTest builds a new fixture object for each test, so board settings, fixed answers, stalls
// and recorded requests set on the server in one test do not reach the next.
class TestBbsServerTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs its requests
    // against a server that did not start.
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // A rangeStart of 0 asks for the whole file; a start of 20 reaches the server as "bytes=20-".
    // No Accept-Encoding is set here, which the packed log test relies on for its unpacked answer.
    HttpResponse get(const std::string& path, int64_t rangeStart = 0) const
    {
        HttpRequest r;
        r.url = server.url(path);
        r.rangeStart = rangeStart;
        return client.get(r);
    }
    // Reads the file from disk without going through the server, so it gives the expected bytes
    // independently. Posts change what servedFile() returns, not what this returns.
    static std::string fixture(const std::string& rel) { return readFile(fixturePath("bbs/" + rel)); }
    // Whether an answer came to wait in its stall within the liveness bound.
    bool stallReached() const { return spinUntil([this] { return server.stalledAnswers() > 0; }); }

    // Members are destroyed in reverse order, so the client goes before the server it talks to.
    TestBbsServer server {fixturePath("bbs")};
    HttpClient client;
};

}  // namespace

TEST_F(TestBbsServerTest, MenuLinksTheBoardsOnThisServer)
{
    const HttpResponse r = get("/bbsmenu.html");
    ASSERT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("<A HREF=" + server.baseUrl() + "/news/ TARGET=_blank>"), std::string::npos);
    // The check above is content with one filled link; this one catches a placeholder left
    // anywhere else in the menu.
    EXPECT_EQ(r.body.find("{{BASE}}"), std::string::npos);
}

TEST_F(TestBbsServerTest, SubjectTextInEachMode)
{
    const std::string plain = fixture("news/subject.txt");
    struct Case {
        SubjectMode mode;
        const char* encoding;
        // A plain function pointer: the lambda for the plain mode captures nothing and so converts
        // to the same type as gunzip and eucJpToSjis.
        std::string (*unpack)(const std::string&);
    } cases[] = {
        {SubjectMode::Plain, "", [](const std::string& s) { return s; }},
        {SubjectMode::Gzip, "gzip", gunzip},
        {SubjectMode::GzipWithoutEncodingHeader, "", gunzip},
        {SubjectMode::EucJp, "", eucJpToSjis},
    };
    for (const auto& c : cases) {
        // The mode is changed while the server runs and has to hold for the very next request.
        server.setBoard("news", boardWith(c.mode));
        const HttpResponse r = get("/news/subject.txt");
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.header("Content-Encoding"), c.encoding) << static_cast<int>(c.mode);
        EXPECT_EQ(c.unpack(r.body), plain) << static_cast<int>(c.mode);
        // Unpacking to the right text is not proof enough: a list of pure ASCII would pass through
        // the EUC-JP conversion unchanged. The bytes sent must differ from the fixture as well.
        if (c.mode != SubjectMode::Plain) {
            EXPECT_NE(r.body, plain);
        }
    }
}

TEST_F(TestBbsServerTest, AFixedAnswerForOneMethodLeavesTheOthersAsTheyWere)
{
    const std::string path = "/mbbs/mega/txt/mega_1300000001b.txt";
    const std::string file = fixture("mbbs/mega/txt/mega_1300000001b.txt");
    // From here HEAD and GET of the same path part ways: HEAD gets the 503, GET still reads the
    // file.
    server.setCannedFor("HEAD", path, {503, {{"Retry-After", "60"}}, ""});
    HttpRequest head;
    head.url = server.url(path);
    HttpResponse r = client.head(head);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.header("Retry-After"), "60");
    r = get(path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, file);

    // Before a fixed answer of every method; cleared with it.
    server.setCanned(path, {404, {}, "gone"});
    // The answer for one method wins over the one for the whole path: HEAD stays at 503 although
    // the 404 was set later, and GET, which has none of its own, takes the 404.
    EXPECT_EQ(client.head(head).status, 503);
    EXPECT_EQ(get(path).status, 404);
    server.clearCanned(path);
    r = client.head(head);
    EXPECT_EQ(r.status, 200);
    // A HEAD answer has no body, so the announced length is what shows that the real file is
    // behind it again.
    EXPECT_EQ(r.contentLength(), static_cast<int64_t>(file.size()));
}

TEST_F(TestBbsServerTest, AFixedAnswerWhoseLengthIsUnsaidNamesNone)
{
    const std::string path = "/mbbs/mega/txt/mega_1300000001b.txt";
    CannedAnswer head{200, {}, ""};
    head.lengthUnsaid = true;
    server.setCannedFor("HEAD", path, head);
    HttpRequest request;
    request.url = server.url(path);
    HttpResponse r = client.head(request);
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.hasHeader("Content-Length"));
    // -1 stands for a length that was not given, which keeps it apart from 0, the length of an
    // empty body.
    EXPECT_EQ(r.contentLength(), -1);

    // The same with a body: lacking a Content-Length, the client must find the end of the text
    // from the transfer itself, and the full line arriving shows that nothing is lost or left
    // waiting.
    CannedAnswer get{200, {{"Content-Type", "text/plain"}}, "a<>b<>c<>d<>\n"};
    get.lengthUnsaid = true;
    server.setCannedFor("GET", path, get);
    r = client.get(request);
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.hasHeader("Content-Length"));
    EXPECT_EQ(r.body, "a<>b<>c<>d<>\n");
}

// What the HTTP library of the test server will not send, the raw server
// sends as given: each connection takes the next answer queued, then 503.
TEST(RawAnswerServerTest, AnswersEachConnectionWithTheBytesQueued)
{
    RawAnswerServer raw;
    ASSERT_TRUE(raw.start());
    // Two answers for the three requests below. Text placed after the blank line of the 101 has to
    // reach the caller as its body, while the 102 is an interim status with no final answer behind
    // it.
    raw.queueAnswers({"HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nafter", "HTTP/1.1 102 Processing\r\n\r\n"});
    HttpClient client;
    HttpRequest request;
    request.url = raw.url("/news/dat/1.dat");
    HttpResponse r = client.get(request);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.body, "after");
    r = client.get(request);
    // The request counts as failed because no final answer followed, yet the status that did
    // arrive can still be read.
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status, 102);
    r = client.get(request);
    EXPECT_EQ(r.status, 503);
    const std::vector<std::string> heads = raw.requests();
    ASSERT_EQ(heads.size(), 3u);
    // rfind with position 0 looks at the start of the string alone, so this means "begins with".
    // The third head is there too, although its answer was not a queued one.
    for (const std::string& head : heads)
        EXPECT_EQ(head.rfind("GET /news/dat/1.dat HTTP/1.1\r\n", 0), 0u) << head;
    raw.stop();
}

TEST_F(TestBbsServerTest, BoardThatIgnoresRangeSendsEverything)
{
    BoardSettings s;
    s.ignoreRange = true;
    server.setBoard("talk", s);
    const HttpResponse r = get("/talk/dat/1200000001.dat", 20);
    // Shows that the client did ask for a range, so the 200 with the whole file below is the
    // server's doing and not a request that lacked the header.
    EXPECT_EQ(server.lastRequest().header("Range"), "bytes=20-");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, fixture("talk/dat/1200000001.dat"));
    EXPECT_FALSE(r.hasHeader("Content-Range"));

    // The other board still honours it.
    const HttpResponse other = get("/news/dat/1100000001.dat", 20);
    EXPECT_EQ(other.status, 206);
    // The last position in Content-Range is inclusive, hence size - 1: a file of 100 bytes asked
    // from 20 gives "bytes 20-99/100".
    EXPECT_EQ(other.header("Content-Range"),
              "bytes 20-" + std::to_string(fixture("news/dat/1100000001.dat").size() - 1) + "/"
                  + std::to_string(fixture("news/dat/1100000001.dat").size()));
}

TEST_F(TestBbsServerTest, LeftThreadsPointAtBothPastLogForms)
{
    struct Case {
        // The past log folder follows from the key. A ten-digit key such as 1000000009 lies under
        // its first four digits and then its first five, 1000/10000; the nine-digit 990000001 lies
        // under its first three, 990.
        std::string board, key, pastLog;
    } cases[] = {
        {"news", "1000000009", "news/kako/1000/10000/1000000009.dat"},
        {"talk", "990000001", "talk/kako/990/990000001.dat"},
    };
    for (const auto& c : cases) {
        const HttpResponse moved = get("/" + c.board + "/dat/" + c.key + ".dat");
        // The client hands back the redirect itself instead of following it, so the test can look
        // at Location and then ask for that address on its own.
        EXPECT_EQ(moved.status, 302);
        EXPECT_EQ(moved.header("Location"), server.url("/" + c.pastLog));
        const HttpResponse past = get("/" + c.pastLog);
        EXPECT_EQ(past.status, 200);
        EXPECT_EQ(past.body, fixture(c.pastLog));
    }
}

TEST_F(TestBbsServerTest, MissingLogAnswersTheGoneStatusAllAlongTheChain)
{
    const char* chain[] = {"/news/dat/1100000099.dat", "/news/kako/1100/11000/1100000099.dat",
                           "/news/kako/1100/11000/1100000099.dat.gz"};
    // With 302 a client is sent on from each of the three addresses; with 410 the search ends at
    // once, so no Location may be present. The board is set anew for each status.
    for (int status : {302, 410}) {
        BoardSettings s;
        s.goneStatus = status;
        server.setBoard("news", s);
        for (const char* path : chain) {
            const HttpResponse r = get(path);
            EXPECT_EQ(r.status, status) << path;
            EXPECT_EQ(r.hasHeader("Location"), status == 302) << path;
        }
    }
}

TEST_F(TestBbsServerTest, PastLogPackedWithGzip)
{
    const std::string log = fixture("news/kako/1000/10000/1000000009.dat");
    BoardSettings s;
    s.pastLogGzipOnly = true;
    server.setBoard("news", s);
    // The unpacked address answers 302 although the fixture folder holds that very file; the
    // setting moves the log to the .gz address, whose unpacked body equals the same file.
    EXPECT_EQ(get("/news/kako/1000/10000/1000000009.dat").status, 302);
    const HttpResponse r = get("/news/kako/1000/10000/1000000009.dat.gz");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Encoding"), "gzip");
    EXPECT_EQ(gunzip(r.body), log);
}

TEST_F(TestBbsServerTest, OffLawChecksTheSessionId)
{
    const std::string log = fixture("news/dat/1100000001.dat");
    const std::string past = fixture("news/kako/1000/10000/1000000009.dat");
    const std::string sid = HttpClient::formEncode(server.sessionId());
    ASSERT_NE(sid, server.sessionId());  // the id holds characters that are encoded
    // A good answer is "+OK sent/total", a newline and the log from the byte named after "raw=.".
    // For a log of 1000 bytes, raw=.100 gives "+OK 900/1000" and the last 900 bytes. The third
    // case finds its thread among the past logs rather than in the dat folder.
    struct Case {
        std::string path, body;
    } cases[] = {
        {"/test/offlaw.cgi/news/1100000001/?raw=.0&sid=" + sid,
         "+OK " + std::to_string(log.size()) + "/" + std::to_string(log.size()) + "\n" + log},
        {"/test/offlaw.cgi/news/1100000001/?raw=.100&sid=" + sid,
         "+OK " + std::to_string(log.size() - 100) + "/" + std::to_string(log.size()) + "\n" + log.substr(100)},
        {"/test/offlaw.cgi/news/1000000009/?raw=.0&sid=" + sid,
         "+OK " + std::to_string(past.size()) + "/" + std::to_string(past.size()) + "\n" + past},
        {"/test/offlaw.cgi/news/1100000001/?raw=.0&sid=wrong", "-ERR invalid session id\n"},
        {"/test/offlaw.cgi/news/1100000001/?raw=.0", "-ERR invalid session id\n"},
        {"/test/offlaw.cgi/news/1100000077/?raw=.0&sid=" + sid, "-ERR thread not found\n"},
    };
    for (const auto& c : cases) {
        const HttpResponse r = get(c.path);
        // Refusals are 200 as well, so a client has to read "+OK" or "-ERR" from the first line of
        // the body and cannot go by the status.
        EXPECT_EQ(r.status, 200) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
    }
    // The recorded query is the text as it was sent, still percent-encoded, here that of the last
    // case in the table.
    EXPECT_EQ(server.lastRequest().query, "raw=.0&sid=" + sid);
}

TEST_F(TestBbsServerTest, MovedBoardRedirectsAndNamesItsNewPlace)
{
    BoardSettings s;
    s.movedTo = server.url("/newnews/");
    server.setBoard("news", s);
    const HttpResponse list = get("/news/subject.txt");
    EXPECT_EQ(list.status, 302);
    // The file name asked for is put behind the new board address: /newnews/ and subject.txt make
    // /newnews/subject.txt.
    EXPECT_EQ(list.header("Location"), server.url("/newnews/subject.txt"));
    // The top page, under both of its names, does not redirect over HTTP. It is a normal 200 page
    // whose script names the new place, so a client must read the body to learn of the move.
    for (const char* top : {"/news/", "/news/index.html"}) {
        const HttpResponse page = get(top);
        EXPECT_EQ(page.status, 200);
        EXPECT_NE(page.body.find("window.location.href=\"" + server.url("/newnews/") + "\""),
                  std::string::npos)
            << top;
    }
    // Threads of the board are still served where they were.
    EXPECT_EQ(get("/news/dat/1100000001.dat").status, 200);
}

TEST_F(TestBbsServerTest, AccountServiceAnswersASessionIdOrAnError)
{
    // The space in the password means that the form encoding has to be undone before the
    // comparison. The session id is handed out exactly as given here, slash and colon included.
    server.setAccount("me", "pw word", "Monazilla/2.00:SESSION");
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string answer;
    } cases[] = {
        {{{"ID", "me"}, {"PW", "pw word"}}, "SESSION-ID=Monazilla/2.00:SESSION"},
        {{{"ID", "me"}, {"PW", "wrong"}}, "SESSION-ID=ERROR:ID or password is wrong"},
        {{{"ID", "me"}}, "SESSION-ID=ERROR:ID or password missing"},
    };
    for (const auto& c : cases) {
        HttpRequest req;
        req.url = server.url("/futen.cgi");
        const HttpResponse r = client.postForm(req, c.fields);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, c.answer);
    }
}

TEST_F(TestBbsServerTest, EveryAnswerCarriesDateAndLastModified)
{
    // Fixes the server's clock; without that the Date headers could not be compared with a
    // constant.
    server.setDate(1104550496);  // 2005-01-01 03:34:56 UTC
    server.setLastModified("/news/dat/1100000001.dat", 1104500000);
    const std::string date = "Sat, 01 Jan 2005 03:34:56 GMT";

    HttpRequest notModified;
    notModified.url = server.url("/news/dat/1100000001.dat");
    // This time is about 14 hours after the log's last change set above (31 Dec 13:33:20 against 1
    // Jan 03:34:56), so the log counts as unchanged and the answer is 304.
    notModified.ifModifiedSince = date;
    HttpRequest headReq;
    headReq.url = server.url("/news/subject.txt");
    HttpRequest login;
    login.url = server.url("/futen.cgi");

    const HttpResponse answers[] = {
        get("/news/dat/1100000001.dat"),      get("/news/dat/1100000001.dat", 5), client.get(notModified),
        get("/news/dat/1199999999.dat"),      get("/nothing"),                   client.head(headReq),
        client.postForm(login, {{"ID", "x"}}),
    };
    // Paired with the answers by index, so an entry added to one array needs its partner at the
    // same place in the other. In order: whole log, log from byte 5, unchanged log, missing
    // thread, unknown path, HEAD, and a login without a password.
    const int statuses[] = {200, 206, 304, 302, 404, 200, 200};
    for (size_t i = 0; i < std::size(answers); ++i) {
        EXPECT_EQ(answers[i].status, statuses[i]) << i;
        EXPECT_EQ(answers[i].header("Date"), date) << i;
        EXPECT_TRUE(answers[i].hasHeader("Last-Modified")) << i;
    }
    EXPECT_EQ(answers[0].header("Last-Modified"), "Fri, 31 Dec 2004 13:33:20 GMT");
    EXPECT_EQ(answers[4].header("Last-Modified"), date);  // nothing behind it: the answer's own date
}

TEST_F(TestBbsServerTest, RecordsWhatItWasSentAndWhatItSentBack)
{
    HttpRequest req;
    req.url = server.url("/news/dat/1100000001.dat?x=1");
    req.rangeStart = 30;
    req.headers.push_back({"Pragma", "no-cache"});
    // The answer is dropped on purpose; what counts is the server's record of it.
    client.get(req);
    HttpRequest headReq;
    headReq.url = server.url("/news/subject.txt");
    client.head(headReq);

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    // Path and query are recorded apart, without the question mark.
    EXPECT_EQ(seen[0].path, "/news/dat/1100000001.dat");
    EXPECT_EQ(seen[0].query, "x=1");
    EXPECT_EQ(seen[0].header("pragma"), "no-cache");
    EXPECT_EQ(seen[0].status, 206);
    // sentBody is what went out and not the whole file: from byte 30 on for this range, and
    // nothing for the HEAD below.
    EXPECT_EQ(seen[0].sentBody, fixture("news/dat/1100000001.dat").substr(30));
    EXPECT_EQ(seen[1].method, "HEAD");
    EXPECT_TRUE(seen[1].sentBody.empty());

    server.clearRequests();
    EXPECT_EQ(server.requestCount(), 0u);
    // With nothing recorded, lastRequest() gives an empty record, so a test may call it before a
    // request was made.
    EXPECT_TRUE(server.lastRequest().method.empty());
}

TEST_F(TestBbsServerTest, PathsNeverLeaveTheFixtureFolder)
{
    // A plain client that sends the path exactly as written (ours would tidy "..").
    httplib::Client raw("127.0.0.1", server.port());
    // Climbing out from the root and from below a board, then a single dot, a doubled slash and
    // backslashes. The dot and the doubled slash would lead to an existing list if they were
    // tidied; they get 404 because such paths are refused as written.
    for (const char* path : {"/../../CMakeLists.txt", "/news/../../../CMakeLists.txt", "/news/./subject.txt",
                             "/news//subject.txt", "/news\\..\\subject.txt"}) {
        auto r = raw.Get(path);
        // The result is empty when no answer came at all, and reading the status through it then
        // would be undefined, so this check is fatal.
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
    }
    // The same file by its proper path, to show that the 404s came from the form of the paths and
    // not from a server that had stopped serving.
    EXPECT_EQ(raw.Get("/news/subject.txt")->status, 200);
}

TEST_F(TestBbsServerTest, StopWakesAStalledAnswer)
{
    server.stallBody("/news/subject.txt", 5, testsupport::kBeyondLiveness);
    HttpResponse r;
    // The request blocks for as long as the stall lasts, so it needs its own thread. That thread
    // writes r, which must therefore not be read before the join.
    std::thread fetch([&] { r = get("/news/subject.txt"); });
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that is not joined, and
    // that ends the whole program.
    EXPECT_TRUE(stallReached());
    EXPECT_EQ(server.lastRequest().sentBody, fixture("news/subject.txt").substr(0, 5)) << "sent before the stall";
    // Taken before the stop and compared after the join, so the time covers the server's stop as
    // well as the client's return.
    const auto start = std::chrono::steady_clock::now();
    server.stop();
    fetch.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(testsupport::kLiveness))
        << "the stop, not the end of the stall, ended it";
    EXPECT_NE(r.error, HttpError::None);  // the body was cut short
    // The bytes that came before the cut stay in the response next to the error.
    EXPECT_EQ(r.body, fixture("news/subject.txt").substr(0, 5));
    EXPECT_EQ(server.stalledAnswers(), 0u);
}

TEST_F(TestBbsServerTest, ReleasedStallSendsTheRest)
{
    server.stallBody("/news/subject.txt", 5, testsupport::kBeyondLiveness);
    EXPECT_EQ(server.stalledAnswers(), 0u) << "nothing asked yet";
    HttpResponse r;
    std::thread fetch([&] { r = get("/news/subject.txt"); });
    EXPECT_TRUE(stallReached());
    EXPECT_EQ(server.lastRequest().sentBody.size(), 5u);
    // Has to come before the join, which would otherwise wait until the stall ran out by itself.
    server.releaseStalls();
    fetch.join();
    EXPECT_EQ(server.stalledAnswers(), 0u) << "no longer once let go";
    EXPECT_EQ(r.error, HttpError::None) << r.errorText;
    // The first 5 bytes are neither repeated nor lost: what follows the stall continues where it
    // began.
    EXPECT_EQ(r.body, fixture("news/subject.txt"));
}

// ---- the write scripts ------------------------------------------------------

namespace {

// Adds the posting side to the server and client of the base fixture, whose helpers for reading
// and stalling serve these tests too.
class WriteScriptTest : public TestBbsServerTest {
protected:
    HttpResponse post(const std::string& path, const std::string& body, const std::string& referer,
                      const std::vector<HttpHeader>& extra = {}) const
    {
        HttpRequest r;
        r.url = server.url(path);
        r.headers = extra;
        // An empty referer leaves the header out altogether, which is how a post without one is
        // made for the refusal test.
        if (!referer.empty())
            r.headers.push_back({"Referer", referer});
        return client.post(r, body);
    }
    // Builds the form a browser would send for a reply. The name is converted to Shift_JIS here,
    // but the message is encoded as given, so a caller with Japanese text converts it first. Board
    // and key go in unencoded, which lets a test pass "..".
    std::string reply(const std::string& board, const std::string& key, const std::string& message) const
    {
        return "FROM=" + HttpClient::formEncode(utf8ToSjis("名前#key")) + "&mail=sage&MESSAGE=" +
               HttpClient::formEncode(message) + "&bbs=" + board + "&key=" + key + "&time=1&submit=x&";
    }
};

}  // namespace

TEST_F(WriteScriptTest, WrittenReplyGoesIntoTheServedLogAndList)
{
    const std::string before = fixture("news/dat/1100000001.dat");
    // The message holds a "<" and a CRLF, the two things that the script must rewrite before they
    // go into a log of one line per post.
    const HttpResponse r = post("/test/bbs.cgi", reply("news", "1100000001", "a<b\r\n" + utf8ToSjis("二行目")),
                                server.url("/news//"), {{"Cookie", "NAME=x; MAIL=y; PON=1"}});
    ASSERT_EQ(r.status, 200);
    EXPECT_NE(r.body.find(utf8ToSjis("<title>書きこみました。</title>")), std::string::npos);
    EXPECT_NE(r.header("Content-Type").find("Shift_JIS"), std::string::npos);

    // The log grows by one line, read the way a client renews: from its old end.
    const HttpResponse tail = get("/news/dat/1100000001.dat", static_cast<int64_t>(before.size()));
    ASSERT_EQ(tail.status, 206);
    // The range began at the old size, so the first byte received is the first of the new line.
    // The "#key" part of the name has become the mark with TestTrip0, and the mail field follows.
    EXPECT_EQ(tail.body.rfind(utf8ToSjis("名前 ◆TestTrip0<>sage<>"), 0), 0u) << tail.body;
    // "<" is stored as "&lt;" and the CRLF as " <br> ", with a space on both sides of the message.
    // The last field, the thread title, is empty because this is a reply.
    EXPECT_NE(tail.body.find(" a&lt;b <br> " + utf8ToSjis("二行目") + " <>\n"), std::string::npos);
    EXPECT_NE(server.servedFile("news/subject.txt").find(utf8ToSjis("テスト用スレッド (4)")), std::string::npos);
    EXPECT_EQ(fixture("news/dat/1100000001.dat"), before);  // the fixture itself stays

    const std::vector<ReceivedPost> posts = server.receivedPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].written);
    // The record keeps the fields decoded but otherwise as sent: "#key" and the raw CRLF are still
    // there, unlike in the log.
    EXPECT_EQ(posts[0].fields.at("FROM"), utf8ToSjis("名前#key"));
    EXPECT_EQ(posts[0].fields.at("MESSAGE"), "a<b\r\n" + utf8ToSjis("二行目"));
    EXPECT_EQ(posts[0].cookie, "NAME=x; MAIL=y; PON=1");
    EXPECT_EQ(posts[0].referer, server.url("/news//"));
    EXPECT_FALSE(posts[0].hadExpect);
}

// A write script's answer held in its stall: the post is taken already, as
// a test that stops a send waits for it.
TEST_F(WriteScriptTest, AStalledAnswerHoldsThePostAlready)
{
    server.stallBody("/test/bbs.cgi", 5, testsupport::kBeyondLiveness);
    HttpResponse r;
    std::thread send([&] { r = post("/test/bbs.cgi", reply("news", "1100000001", "x"), server.url("/news//")); });
    EXPECT_TRUE(stallReached());
    const std::vector<ReceivedPost> posts = server.receivedPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].written);
    EXPECT_EQ(server.lastRequest().sentBody.size(), 5u);
    server.releaseStalls();
    send.join();
    EXPECT_EQ(server.stalledAnswers(), 0u);
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find(utf8ToSjis("<title>書きこみました。</title>")), std::string::npos);
}

TEST_F(WriteScriptTest, NewThreadOnAnOtherBoardTopsItsList)
{
    // A subject and no key is what makes this a new thread instead of a reply.
    const std::string body = "subject=" + HttpClient::formEncode(utf8ToSjis("新しいスレ")) +
                             "&FROM=&mail=&MESSAGE=hello&bbs=obbs&time=1&submit=x&";
    const HttpResponse r = post("/other/test/bbs.cgi", body, server.url("/other/obbs//"));
    ASSERT_EQ(r.status, 200);
    const std::string list = server.servedFile("other/obbs/subject.txt");
    // The server picks the key, so the test reads it from the start of the list, where the new
    // thread must stand: the text before the first ".dat<>".
    const std::string key = list.substr(0, list.find(".dat<>"));
    // The rest must be the new title with a count of 1 and then the old list unchanged, which
    // proves both the place at the top and that no other line was touched.
    EXPECT_EQ(list.substr(key.size()), ".dat<>" + utf8ToSjis("新しいスレ (1)\n") + fixture("other/obbs/subject.txt"));
    const HttpResponse dat = get("/other/obbs/dat/" + key + ".dat");
    ASSERT_EQ(dat.status, 200);
    // The first line of a log carries the thread title in its last field.
    EXPECT_NE(dat.body.find(" hello <>" + utf8ToSjis("新しいスレ") + "\n"), std::string::npos);
    // The empty name was replaced by the board's default name, and the empty mail leaves the two
    // separators side by side.
    EXPECT_EQ(dat.body.rfind(utf8ToSjis("名無しさん<><>"), 0), 0u);
}

TEST_F(WriteScriptTest, UnsoundPostsAreRefusedAndNotStored)
{
    struct Case {
        std::string path, body, referer, reason;
    };
    // One fault at a time: no message, no Referer, an unknown board, an unknown thread, and a
    // board name that would climb out of the folder. The reasons are UTF-8 here and converted for
    // the comparison, as the answers are Shift_JIS.
    const std::vector<Case> cases = {
        {"/test/bbs.cgi", reply("news", "1100000001", ""), server.url("/news//"), "本文がありません"},
        {"/test/bbs.cgi", reply("news", "1100000001", "x"), "", "ブラウザ変ですよん"},
        {"/test/bbs.cgi", reply("nosuch", "1100000001", "x"), server.url("/nosuch//"), "板が存在しません"},
        {"/test/bbs.cgi", reply("news", "9999999999", "x"), server.url("/news//"), "そんな板orスレッドないです"},
        {"/test/bbs.cgi", reply("..", "1", "x"), server.url("/..//"), "板が存在しません"},
    };
    for (const Case& c : cases) {
        const HttpResponse r = post(c.path, c.body, c.referer);
        // A refusal has the same status as a success, so the title and the reason in the body tell
        // them apart.
        EXPECT_EQ(r.status, 200);
        EXPECT_NE(r.body.find(utf8ToSjis("<title>ＥＲＲＯＲ！</title>")), std::string::npos) << c.reason;
        EXPECT_NE(r.body.find(utf8ToSjis(c.reason)), std::string::npos) << c.reason;
    }
    EXPECT_EQ(server.servedFile("news/dat/1100000001.dat"), fixture("news/dat/1100000001.dat"));
    for (const ReceivedPost& p : server.receivedPosts())
        EXPECT_FALSE(p.written);
}

TEST_F(WriteScriptTest, QueuedAnswersComeInOrderThenWritten)
{
    struct Case {
        WriteAnswerKind kind;
        int status;
        std::string marker;
    };
    const std::vector<Case> cases = {
        {WriteAnswerKind::Error, 200, "<title>ＥＲＲＯＲ！</title>"},
        {WriteAnswerKind::ErrorSamba, 200, "<!-- 2ch_X:error -->why<br>(Samba24"},
        {WriteAnswerKind::OtherError, 200, "ＥＲＲＯＲ：why<"},
        {WriteAnswerKind::CookieCheck, 200, "<title>クッキー確認！</title>"},
        {WriteAnswerKind::WriteCheck, 200, "<title>書き込みチェック！</title>"},
        {WriteAnswerKind::WriteConfirm, 200, "書き込み確認"},
        {WriteAnswerKind::CookieForm, 200, "<input type=hidden name=\"pid\" value=\"7\">"},
        {WriteAnswerKind::TeaBreak, 200, "<title>お茶でも飲みましょう。</title>"},
        {WriteAnswerKind::Status302, 302, "302 Found"},
        {WriteAnswerKind::Status500, 500, "500 Internal"},
        {WriteAnswerKind::MegaError, 200, "エラー</font>"},
    };
    // Each answer gets the same message, code, hidden input and cookie, whatever its kind; the
    // markers then show which of them a kind puts on its page, such as "why" for the Samba error
    // and pid for the cookie form.
    std::vector<WriteAnswer> queue;
    for (const Case& c : cases) {
        WriteAnswer a;
        a.kind = c.kind;
        a.message = "why";
        a.code = "c0de";
        a.hiddenInputs = {{"pid", "7"}};
        a.setCookies = {"PON=p1; path=/"};
        queue.push_back(a);
    }
    server.queueWriteAnswers(queue);
    // The posts walk the same table as the queue, so an answer skipped or given twice would shift
    // the later markers and fail.
    for (const Case& c : cases) {
        const HttpResponse r = post("/test/bbs.cgi", reply("news", "1100000001", "x"), server.url("/news//"));
        EXPECT_EQ(r.status, c.status) << c.marker;
        EXPECT_NE(r.body.find(utf8ToSjis(c.marker)), std::string::npos) << c.marker;
        EXPECT_EQ(r.headerValues("Set-Cookie"), std::vector<std::string>{"PON=p1; path=/"}) << c.marker;
    }
    // These posts were sound, as the last one below shows by being written, so a queued answer
    // takes the place of storing the post.
    EXPECT_EQ(server.servedFile("news/dat/1100000001.dat"), fixture("news/dat/1100000001.dat"));
    // The queue is empty again: the next post is written.
    EXPECT_NE(post("/test/bbs.cgi", reply("news", "1100000001", "x"), server.url("/news//")).body.find(
                  utf8ToSjis("書きこみました。")),
              std::string::npos);
}

TEST_F(WriteScriptTest, WriteCheckCodeIsCheckedOnTheConfirmation)
{
    WriteAnswer check;
    check.kind = WriteAnswerKind::WriteCheck;
    check.code = "c0de";
    // The first post takes this answer and with it the code that the confirmation has to repeat.
    server.queueWriteAnswer(check);
    const std::string body = reply("news", "1100000002", "x");
    EXPECT_NE(post("/test/bbs.cgi", body, server.url("/news//")).body.find("name=code value=c0de>\n"),
              std::string::npos);
    // A wrong code is refused but does not use up the check: the right code, sent next with the
    // same body, still goes through.
    EXPECT_NE(post("/test/subbbs.cgi", body + "&code=bad&check=", server.url("/news//"))
                  .body.find(utf8ToSjis("確認コードが違います")),
              std::string::npos);
    EXPECT_NE(post("/test/subbbs.cgi", body + "&code=c0de&check=", server.url("/news//"))
                  .body.find(utf8ToSjis("書きこみました。")),
              std::string::npos);
}

TEST_F(WriteScriptTest, AnswersInOtherCharsets)
{
    for (const std::string charset : {"EUC-JP", "UTF-8"}) {
        // The kind stays at its default, whose page reports a written post; the charset is the one
        // thing that changes.
        WriteAnswer a;
        a.charset = charset;
        server.queueWriteAnswer(a);
        const HttpResponse r = post("/test/bbs.cgi", reply("news", "1100000001", "x"), server.url("/news//"));
        EXPECT_NE(r.header("Content-Type").find(charset), std::string::npos);
        // The header alone could name a charset that the body does not use, so the Shift_JIS bytes
        // must be gone as well.
        EXPECT_EQ(r.body.find(utf8ToSjis("書きこみました")), std::string::npos) << charset;
        // String literals here are UTF-8, so in this case the text can be looked for directly.
        if (charset == "UTF-8") {
            EXPECT_NE(r.body.find("書きこみました。"), std::string::npos);
        }
    }
}

TEST_F(WriteScriptTest, MegaBbsBoardPageAndPost)
{
    // The board page hands this value out in a hidden field, and a post has to send it back to be
    // accepted.
    server.setMegaCrypt("Cr7pt");
    const HttpResponse page = get("/mbbs/mpost/");
    EXPECT_NE(page.body.find("<input type=hidden name=crypt value=Cr7pt>"), std::string::npos);

    const std::string body = "crypt=Cr7pt&mode=res&sage=&pre=&touhaba=&name=&email=&com=hi&board=mpost&res=1300000005"
                             "&file=index.html&vires=on&submit=x";
    const HttpResponse written = post("/mbbs/megabbs.cgi", body, server.url("/mbbs/mpost//"));
    // Here success is the redirect and an error page comes with 200, the reverse of what the
    // status might suggest.
    EXPECT_EQ(written.status, 302);
    // Swaps the first field and keeps the rest: substr from the first "&" turns
    // "crypt=Cr7pt&mode=res..." into "crypt=old&mode=res...".
    const HttpResponse refused =
        post("/mbbs/megabbs.cgi", "crypt=old" + body.substr(body.find('&')), server.url("/mbbs/mpost//"));
    EXPECT_EQ(refused.status, 200);
    EXPECT_NE(refused.body.find(utf8ToSjis("エラー</font>")), std::string::npos);
    EXPECT_NE(refused.body.find(utf8ToSjis("<font color=red>■不正な投稿です（crypt）。<br>\n<center>")),
              std::string::npos);
    const std::vector<ReceivedPost> posts = server.receivedPosts();
    ASSERT_EQ(posts.size(), 2u);
    // Refused posts are recorded too, in the order they came; the written flag is what separates
    // them.
    EXPECT_TRUE(posts[0].written);
    EXPECT_FALSE(posts[1].written);
}

TEST_F(TestBbsServerTest, FeedsInEachMode)
{
    // Fills in the address as the server does, to get the expected feed. The placeholder is 8
    // characters long, and the next search starts at the text just put in, which holds no
    // placeholder, so the loop ends.
    auto withBase = [&](std::string feed) {
        for (size_t p = feed.find("{{BASE}}"); p != std::string::npos; p = feed.find("{{BASE}}", p))
            feed.replace(p, 8, server.baseUrl());
        return feed;
    };
    const std::string rss20 = withBase(fixture("rss/rss20-utf8.xml"));
    // Makes sure that the fixture had a placeholder to fill; otherwise the comparisons below would
    // say nothing about the replacement.
    ASSERT_NE(rss20.find(server.baseUrl() + "/rss/article.html?n=201"), std::string::npos);

    HttpResponse r = get("/rss/rss20-utf8.xml");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, rss20);
    EXPECT_EQ(r.header("Content-Type"), "application/xml");

    r = get("/rss/gzip/rss20-utf8.xml");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Encoding"), "gzip");
    EXPECT_EQ(gunzip(r.body), rss20);

    r = get("/rss/redirect/rss10-eucjp.rdf?x=1");
    EXPECT_EQ(r.status, 302);
    // The redirect is a path without host, drops the mode folder and keeps the query.
    EXPECT_EQ(r.header("Location"), "/rss/rss10-eucjp.rdf?x=1");

    const auto start = std::chrono::steady_clock::now();
    r = get("/rss/slow/rss20-utf8.xml?ms=300");
    // The delay asked for is 300 ms; the 20 ms of slack allow for coarse timers.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(280));
    EXPECT_EQ(r.body, rss20);

    r = get("/rss/huge.xml?mb=1");
    EXPECT_EQ(r.status, 200);
    EXPECT_GE(r.body.size(), size_t(1) << 20);
    // For mb=1 the feed has at least 1048576 bytes and goes past that by less than 4096, so a
    // client's size limit can be tested with a body of known size.
    EXPECT_LT(r.body.size(), (size_t(1) << 20) + 4096);
    // 17 is the length of the closing tags with their newline, 10 + 6 + 1, so the large feed is
    // complete and not cut off at the size.
    EXPECT_EQ(r.body.substr(r.body.size() - 17), "</channel></rss>\n");

    // Missing files, with and without a mode, a path with "..", an unknown mode, and two modes in
    // a row: one mode folder at most is understood.
    for (const char* path : {"/rss/missing.xml", "/rss/gzip/missing.xml", "/rss/gzip/../news/subject.txt",
                             "/rss/other/rss20-utf8.xml", "/rss/gzip/redirect/rss20-utf8.xml"})
        EXPECT_EQ(get(path).status, 404) << path;
}

// Packed logs: a log asked whole by a client that takes gzip comes packed;
// asked without gzip, or from a byte on, it comes as it is.
TEST_F(TestBbsServerTest, PackedLogsGoOnlyToWholeAsksThatTakeGzip)
{
    server.setPackedLogs(true);
    const std::string path = "/news/dat/1100000001.dat";
    // Serves as the reference for the cases below, so that packed and unpacked answers are held
    // against the same text.
    const HttpResponse plain = get(path);  // no gzip asked
    const std::string log = plain.body;
    ASSERT_FALSE(log.empty());
    EXPECT_FALSE(plain.hasHeader("Content-Encoding"));
    struct Case {
        const char* name;
        std::vector<HttpHeader> headers;
        int64_t range;
        int status;
        bool packed;
    } cases[] = {
        {"whole, gzip taken", {{"Accept-Encoding", "gzip"}}, 0, 200, true},
        {"again: the same packed bytes", {{"Accept-Encoding", "gzip, deflate"}}, 0, 200, true},
        {"whole, nothing taken", {}, 0, 200, false},
        {"from a byte on, gzip taken", {{"Accept-Encoding", "gzip"}}, 20, 206, false},
    };
    for (const Case& c : cases) {
        // Adds the case name to a failure inside the loop, as the checks themselves do not say
        // which case they belong to.
        SCOPED_TRACE(c.name);
        HttpRequest r;
        r.url = server.url(path);
        r.rangeStart = c.range;
        r.headers = c.headers;
        const HttpResponse answer = client.get(r);
        EXPECT_EQ(answer.status, c.status);
        // A header that is absent reads as an empty string, so one comparison serves both
        // outcomes.
        EXPECT_EQ(answer.header("Content-Encoding"), c.packed ? "gzip" : "");
        // The range counts bytes of the unpacked log: from 20 on the answer is log.substr(20) as
        // it stands, while a start of 0 gives the whole log.
        EXPECT_EQ(c.packed ? gunzip(answer.body) : answer.body, log.substr(static_cast<size_t>(c.range)));
    }
}
