// What the local BBS server answers, beyond what the HTTP client tests show.
#include "platform/HttpClient.h"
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

std::string gunzip(const std::string& in)
{
    z_stream zs {};
    if (inflateInit2(&zs, 15 + 16) != Z_OK)
        return "<not gzip>";
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    std::string out;
    char buf[4096];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, sizeof buf - zs.avail_out);
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : "<not gzip>";
}

std::string eucJpToSjis(const std::string& in)
{
    iconv_t cd = iconv_open("CP932", "EUC-JP-MS");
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

BoardSettings boardWith(SubjectMode mode)
{
    BoardSettings s;
    s.subject = mode;
    return s;
}

class TestBbsServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    HttpResponse get(const std::string& path, int64_t rangeStart = 0) const
    {
        HttpRequest r;
        r.url = server.url(path);
        r.rangeStart = rangeStart;
        return client.get(r);
    }
    static std::string fixture(const std::string& rel) { return readFile(fixturePath("bbs/" + rel)); }

    TestBbsServer server {fixturePath("bbs")};
    HttpClient client;
};

}  // namespace

TEST_F(TestBbsServerTest, MenuLinksTheBoardsOnThisServer)
{
    const HttpResponse r = get("/bbsmenu.html");
    ASSERT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("<A HREF=" + server.baseUrl() + "/news/ TARGET=_blank>"), std::string::npos);
    EXPECT_EQ(r.body.find("{{BASE}}"), std::string::npos);
}

TEST_F(TestBbsServerTest, SubjectTextInEachMode)
{
    const std::string plain = fixture("news/subject.txt");
    struct Case {
        SubjectMode mode;
        const char* encoding;
        std::string (*unpack)(const std::string&);
    } cases[] = {
        {SubjectMode::Plain, "", [](const std::string& s) { return s; }},
        {SubjectMode::Gzip, "gzip", gunzip},
        {SubjectMode::GzipWithoutEncodingHeader, "", gunzip},
        {SubjectMode::EucJp, "", eucJpToSjis},
    };
    for (const auto& c : cases) {
        server.setBoard("news", boardWith(c.mode));
        const HttpResponse r = get("/news/subject.txt");
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.header("Content-Encoding"), c.encoding) << static_cast<int>(c.mode);
        EXPECT_EQ(c.unpack(r.body), plain) << static_cast<int>(c.mode);
        if (c.mode != SubjectMode::Plain) {
            EXPECT_NE(r.body, plain);
        }
    }
}

TEST_F(TestBbsServerTest, BoardThatIgnoresRangeSendsEverything)
{
    BoardSettings s;
    s.ignoreRange = true;
    server.setBoard("talk", s);
    const HttpResponse r = get("/talk/dat/1200000001.dat", 20);
    EXPECT_EQ(server.lastRequest().header("Range"), "bytes=20-");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, fixture("talk/dat/1200000001.dat"));
    EXPECT_FALSE(r.hasHeader("Content-Range"));

    // The other board still honours it.
    const HttpResponse other = get("/news/dat/1100000001.dat", 20);
    EXPECT_EQ(other.status, 206);
    EXPECT_EQ(other.header("Content-Range"),
              "bytes 20-" + std::to_string(fixture("news/dat/1100000001.dat").size() - 1) + "/"
                  + std::to_string(fixture("news/dat/1100000001.dat").size()));
}

TEST_F(TestBbsServerTest, LeftThreadsPointAtBothPastLogForms)
{
    struct Case {
        std::string board, key, pastLog;
    } cases[] = {
        {"news", "1000000009", "news/kako/1000/10000/1000000009.dat"},
        {"talk", "990000001", "talk/kako/990/990000001.dat"},
    };
    for (const auto& c : cases) {
        const HttpResponse moved = get("/" + c.board + "/dat/" + c.key + ".dat");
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
        EXPECT_EQ(r.status, 200) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
    }
    EXPECT_EQ(server.lastRequest().query, "raw=.0&sid=" + sid);
}

TEST_F(TestBbsServerTest, MovedBoardRedirectsAndNamesItsNewPlace)
{
    BoardSettings s;
    s.movedTo = server.url("/newnews/");
    server.setBoard("news", s);
    const HttpResponse list = get("/news/subject.txt");
    EXPECT_EQ(list.status, 302);
    EXPECT_EQ(list.header("Location"), server.url("/newnews/subject.txt"));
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
    server.setDate(1104550496);  // 2005-01-01 03:34:56 UTC
    server.setLastModified("/news/dat/1100000001.dat", 1104500000);
    const std::string date = "Sat, 01 Jan 2005 03:34:56 GMT";

    HttpRequest notModified;
    notModified.url = server.url("/news/dat/1100000001.dat");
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
    client.get(req);
    HttpRequest headReq;
    headReq.url = server.url("/news/subject.txt");
    client.head(headReq);

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/news/dat/1100000001.dat");
    EXPECT_EQ(seen[0].query, "x=1");
    EXPECT_EQ(seen[0].header("pragma"), "no-cache");
    EXPECT_EQ(seen[0].status, 206);
    EXPECT_EQ(seen[0].sentBody, fixture("news/dat/1100000001.dat").substr(30));
    EXPECT_EQ(seen[1].method, "HEAD");
    EXPECT_TRUE(seen[1].sentBody.empty());

    server.clearRequests();
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(server.lastRequest().method.empty());
}

TEST_F(TestBbsServerTest, PathsNeverLeaveTheFixtureFolder)
{
    // A plain client that sends the path exactly as written (ours would tidy "..").
    httplib::Client raw("127.0.0.1", server.port());
    for (const char* path : {"/../../CMakeLists.txt", "/news/../../../CMakeLists.txt", "/news/./subject.txt",
                             "/news//subject.txt", "/news\\..\\subject.txt"}) {
        auto r = raw.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
    }
    EXPECT_EQ(raw.Get("/news/subject.txt")->status, 200);
}

TEST_F(TestBbsServerTest, StopWakesAStalledAnswer)
{
    server.stallBody("/news/subject.txt", 5, 60000);
    HttpResponse r;
    std::thread fetch([&] { r = get("/news/subject.txt"); });
    while (server.lastRequest().sentBody.size() < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    server.stop();
    fetch.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(r.error, HttpError::None);  // the body was cut short
    EXPECT_EQ(r.body, fixture("news/subject.txt").substr(0, 5));
}
