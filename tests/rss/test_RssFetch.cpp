/*
 * Runs FetchRssBody against a local test server and checks what the caller gets: ok, the unpacked
 * body, the final address or an error text. Each test first stores canned answers under paths,
 * then fetches one by its address, and in some cases passes the body on to ParseRssBody. The
 * server also records requests, which lets tests prove how many were sent, or that none were. A
 * failed fetch is expected to carry an error and an empty body. One test skips the fetch and only
 * parses, with the server there to notice any request the parser might make.
 */
#include "rss/RssFeed.h"

#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"
#include "server/TestBbsServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The title is UTF-8. Fetch tests compare the body with this text byte for byte, so the fetch
// itself must not convert the charset; that happens in ParseRssBody.
const std::string kFeed =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Site</title>"
    "<link>http://s.example/</link><item><title>\xE6\x97\xA5\xE6\x9C\xAC</title>"
    "<link>http://s.example/1</link></item></channel></rss>";

// Each test gets a fixture of its own, so canned answers and request counts never carry over from
// one test to the next.
class RssFetchTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running against a server that did not
    // start.
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // Takes the headers by value so that it can add the content type behind whatever the test
    // asked for, such as a Content-Encoding.
    void feedAt(const std::string& path, int status, std::string body,
                std::vector<std::pair<std::string, std::string>> headers = {})
    {
        headers.push_back({"Content-Type", "application/rss+xml"});
        server.setCanned(path, CannedAnswer{status, std::move(headers), std::move(body)});
    }
    // The location is stored exactly as given, so tests can pass a relative path, a full address
    // or something that is no address at all.
    void redirect(const std::string& path, const std::string& location)
    {
        server.setCanned(path, CannedAnswer{302, {{"Location", location}}, ""});
    }

    // Declared before the client, so it is built first and destroyed last.
    TestBbsServer server{testsupport::fixturePath("bbs")};
    HttpClient client{HttpSettings{"test-agent", "", 0, "", "", 5000, 5000}};
};

// Covers the whole way from request to records: the headers sent, the raw body, then the parsed
// items.
TEST_F(RssFetchTest, PlainFeedAsksForGzipAndGivesItsItems)
{
    feedAt("/feed.xml", 200, kFeed);
    const RssFetchResult r = FetchRssBody(client, server.url("/feed.xml"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, kFeed);
    EXPECT_EQ(server.lastRequest().header("Accept-Encoding"), "gzip");
    EXPECT_EQ(server.lastRequest().header("Pragma"), "no-cache");
    const auto items = ParseRssBody(r.body);
    ASSERT_EQ(items.size(), 2u);
    // The body was still UTF-8 above; the title is Shift_JIS only after parsing.
    EXPECT_EQ(items[1].title, "\x93\xFA\x96\x7B");
    EXPECT_EQ(items[1].link, "http://s.example/1");
}

// The caller never sees the packed bytes: the body equals the feed as it was before packing.
TEST_F(RssFetchTest, GzipBodyIsUnpacked)
{
    feedAt("/feed.gz", 200, gzipBytes(kFeed), {{"Content-Encoding", "gzip"}});
    const RssFetchResult r = FetchRssBody(client, server.url("/feed.gz"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, kFeed);
}

// A body that claims gzip but cannot be unpacked is no failed fetch: ok stays true and the body is
// empty. The parser then gives its single empty record.
TEST_F(RssFetchTest, BrokenGzipReadsAsNothing)
{
    feedAt("/broken.gz", 200, "not gzip at all", {{"Content-Encoding", "gzip"}});
    const RssFetchResult r = FetchRssBody(client, server.url("/broken.gz"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(ParseRssBody(r.body).size(), 1u);
}

// The first hop uses a path alone and the second a full address, so both forms of Location are
// resolved.
TEST_F(RssFetchTest, RedirectsAreFollowedAFewHops)
{
    feedAt("/real.xml", 200, kFeed);
    redirect("/hop1", "/hop2");
    redirect("/hop2", server.url("/real.xml"));
    const RssFetchResult r = FetchRssBody(client, server.url("/hop1"));
    ASSERT_TRUE(r.ok) << r.error;
    // The address that gave the feed, not the one first asked for.
    EXPECT_EQ(r.finalUrl, server.url("/real.xml"));
    EXPECT_EQ(r.body, kFeed);
}

TEST_F(RssFetchTest, Failures)
{
    feedAt("/gone.xml", 404, "<html>not here</html>");
    // The body here is a good feed, which shows that the status alone decides: the fetch must fail
    // and the feed must not be handed on.
    feedAt("/err.xml", 500, kFeed);
    redirect("/loop", "/loop");
    redirect("/elsewhere", "file:///etc/passwd");
    redirect("/ftp", "ftp://127.0.0.1/feed.xml");
    struct Case {
        std::string url;
        std::string error;
    };
    // The last row never gets as far as a request: its own address has the wrong scheme. It has a
    // different message from the two rows where a redirect leads to such an address.
    const Case cases[] = {
        {server.url("/gone.xml"), sj("HTTP 404 見つかりません (Not Found)")},
        {server.url("/err.xml"), sj("HTTP 500 サーバー内部のエラー (Internal Server Error)")},
        {server.url("/loop"), sj("転送が多すぎます (Too many redirects)")},
        {server.url("/elsewhere"), sj("http と https 以外へ転送されました (Redirected to an address that is not http or https)")},
        {server.url("/ftp"), sj("http と https 以外へ転送されました (Redirected to an address that is not http or https)")},
        {"file:///etc/passwd", sj("http と https 以外のアドレスです (Not an http or https address)")},
    };
    for (const Case& c : cases) {
        const RssFetchResult r = FetchRssBody(client, c.url);
        EXPECT_FALSE(r.ok) << c.url;
        EXPECT_EQ(r.error, c.error) << c.url;
        EXPECT_EQ(r.body, "") << c.url;
    }
    // a redirect loop stops after the allowed hops
    server.clearRequests();
    FetchRssBody(client, server.url("/loop"));
    // The first request is not a redirect, so it comes on top of the allowed hops; with a limit of
    // 5 there would be 6 requests. The last answer still redirects but is not followed.
    EXPECT_EQ(server.requestCount(), size_t(kRssMaxRedirects + 1));
}

// A Location's bytes are read as a browser reads them: UTF-8 as UTF-8, any
// other bytes sent back as they came (never read as Latin-1); one that is
// no address ends the fetch.
TEST_F(RssFetchTest, ARedirectGoesWhereItsLocationsBytesSay)
{
    // The targets are stored in percent-encoded form, the form in which the path is expected to
    // arrive. The raw bytes E7 9C 8B in a Location have to be asked for as %E7%9C%8B.
    feedAt("/feeds/%E7%9C%8B%E6%9D%BF.xml", 200, kFeed);
    feedAt("/feeds/%8A%C5%94%C2.xml", 200, kFeed);
    redirect("/utf8", "/feeds/\xE7\x9C\x8B\xE6\x9D\xBF.xml");
    redirect("/sjis", "/feeds/\x8A\xC5\x94\xC2.xml");
    // The bracket of the IPv6 host is never closed, so no host can be read from it.
    redirect("/broken", "http://[::1/feed.xml");
    redirect("/empty", "");
    const struct {
        const char* path;
        const char* finalPath;  // "" fails
        const char* error;
    } cases[] = {
        {"/utf8", "/feeds/%E7%9C%8B%E6%9D%BF.xml", ""},
        {"/sjis", "/feeds/%8A%C5%94%C2.xml", ""},
        {"/broken", "", "転送先のアドレスが読めませんでした (Redirected to an address that cannot be read)"},
        {"/empty", "", "転送先のアドレスが読めませんでした (Redirected to an address that cannot be read)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Sets the count back for each row, so the check for a single request below doesn't
        // include earlier rows.
        server.clearRequests();
        const RssFetchResult r = FetchRssBody(client, server.url(c.path));
        // A row that names a final path must succeed and a row with an empty one must fail.
        EXPECT_EQ(r.ok, *c.finalPath != 0) << r.error;
        EXPECT_EQ(r.error, sj(c.error));
        if (*c.finalPath) {
            EXPECT_EQ(r.finalUrl, server.url(c.finalPath));
            EXPECT_EQ(r.body, kFeed);
        } else {
            // The one request is the one that was answered with the redirect.
            EXPECT_EQ(server.requestCount(), 1u) << "nothing asked after a Location that is no address";
        }
    }
}

// The blanks pack into a small answer, so it is the size after unpacking that must stop the fetch.
// One byte over the cap is enough, and the part already unpacked is not handed out.
TEST_F(RssFetchTest, GzipThatUnpacksPastTheCapFailsClearly)
{
    feedAt("/bomb.gz", 200, gzipBytes(std::string(kRssUnpackedBodyCap + 1, ' ')), {{"Content-Encoding", "gzip"}});
    const RssFetchResult r = FetchRssBody(client, server.url("/bomb.gz"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, sj("展開すると大きすぎるため受け取りを止めました (Body too large once unpacked)"));
    EXPECT_EQ(r.body, "");
}

TEST_F(RssFetchTest, EndlessBodyStopsAtTheWireCap)
{
    // This body has no end, so the fetch can return only by stopping on its own.
    server.endlessBody("/endless.xml", std::string(64 * 1024, 'x'));
    // A small cap keeps the test quick; the feed's own cap works the same way.
    const RssFetchResult r = FetchRssBody(client, server.url("/endless.xml"), 256 * 1024);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, sj("応答が大きすぎるため受け取りを止めました (Body too large)"));
    EXPECT_EQ(r.body, "");
}

// Parses feeds that point to the server in five ways: a document type given as SYSTEM and as
// PUBLIC, an external entity, a parameter entity and an XInclude. The addresses are live, so a
// reader that followed one would both leave a request and bring in the word LEAK.
TEST_F(RssFetchTest, ExternalDtdsAndEntitiesNeverReachTheNetwork)
{
    // What the server would hand out, were the reader ever to ask.
    feedAt("/leak.dtd", 200, "<!ENTITY x \"LEAK\">");
    feedAt("/leak.txt", 200, "LEAK");
    feedAt("/leak.xml", 200, "<title>LEAK</title>");
    const std::string dtd = server.url("/leak.dtd");
    const std::string txt = server.url("/leak.txt");
    const std::string xml = server.url("/leak.xml");
    const std::string feeds[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE rss SYSTEM \"" + dtd +
            "\"><rss><channel><item><title>a&x;b</title></item></channel></rss>",
        "<?xml version=\"1.0\"?><!DOCTYPE rss PUBLIC \"-//X//Y\" \"" + dtd +
            "\"><rss><channel><item><title>a&x;b</title></item></channel></rss>",
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"" + txt +
            "\">]><rss><channel><item><title>a&x;b</title></item></channel></rss>",
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY % p SYSTEM \"" + dtd +
            "\"> %p;]><rss><channel><item><title>a&x;b</title></item></channel></rss>",
        "<?xml version=\"1.0\"?><rss xmlns:xi=\"http://www.w3.org/2001/XInclude\"><channel><item>"
        "<title>ab</title><xi:include href=\"" + xml + "\"/></item></channel></rss>",
    };
    for (const std::string& feed : feeds) {
        const std::vector<RssItemLine> items = ParseRssBody(feed);
        // Holds for every feed, however far the reading got.
        for (const RssItemLine& item : items)
            EXPECT_EQ(item.ToLine().find("LEAK"), std::string::npos) << feed;
        // An entity the reader cannot know may end the reading, never more.
        if (feed.find("%p;") == std::string::npos) {
            // The feed with the parameter entity is left out here, because its reading may stop
            // early and then has no item to compare.
            ASSERT_EQ(items.size(), 2u) << feed;
            EXPECT_EQ(items[1].title, "ab") << feed;
        }
    }
    // The test never fetches anything itself, so any request counted here would have come from the
    // parser.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(RssFetchTest, UnreachableServerFails)
{
    // The address is taken while the server still runs, so it names a port that was really in use
    // before stop.
    const std::string url = server.url("/feed.xml");
    server.stop();
    const RssFetchResult r = FetchRssBody(client, url);
    EXPECT_FALSE(r.ok);
    // Only asks for some text, since the wording for a failed connection isn't fixed by this test.
    EXPECT_FALSE(r.error.empty());
}

}  // namespace
