// The feed check of the entry dialog: its walk, its charset table and its
// fetch against the local test server.
#include "rss/RssCheck.h"

#include "platform/net/HttpClient.h"
#include "platform/files/StringList.h"
#include "server/TestBbsServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

const std::string kRss2 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Site &amp; co</title>"
    "<link>http://s.example/*http://real.example</link><description>About</description>"
    "<image><title>Logo</title></image><dc:date>2024-01-02</dc:date>"
    "<item><title>One</title><link>http://s.example/1</link><category>c</category><pubDate>Mon, 01 Jan 2024 00:00:00 GMT</pubDate></item>"
    "<item><title>Two</title><dc:subject>s</dc:subject></item></channel></rss>";

const std::string kRss1 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rdf:RDF xmlns:rdf=\"r\" xmlns=\"x\"><channel><title>Chan</title>"
    "<link>http://c.example/</link><items><rdf:Seq/></items></channel>"
    "<image><title>Img</title><link>http://img.example/</link></image>"
    "<item><title>I1</title><link>http://c.example/1</link></item></rdf:RDF>";

TEST(RssCheckWalk, RecordsByMode)
{
    struct Case {
        const char* name;
        const std::string* text;
        int mode;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // the channel's image title overwrites the pending title; entities
        // stay, the link keeps its "*"; no category or pubDate
        {"rss2 channel", &kRss2, kRssCheckChannelOnly,
         {"Logo\thttp://s.example/*http://real.example\t\tAbout\t2024-01-02"}},
        {"rss2 all", &kRss2, kRssCheckAllRecords,
         {"Logo\thttp://s.example/*http://real.example\t\tAbout\t2024-01-02", "One\thttp://s.example/1\t\t\t2024-01-02",
          "Two\t\ts\t\t2024-01-02"}},
        // RSS 1.0 stops at the channel's items, before the image and items
        {"rss1 channel", &kRss1, kRssCheckChannelOnly, {"Chan\thttp://c.example/\t\t\t"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const RssItemLine& r : ParseRssCheck(*c.text, c.mode))
            got.push_back(r.ToLine());
        EXPECT_EQ(got, c.lines) << c.name;
    }
    // an empty document gives one empty record
    ASSERT_EQ(ParseRssCheck("", kRssCheckChannelOnly).size(), 1u);
    EXPECT_EQ(ParseRssCheck("", kRssCheckChannelOnly)[0].ToLine(), "\t\t\t\t");
}

TEST(RssCheckCharset, ShiftJisFeedIsReadAsShiftJis)
{
    const std::string sjisFeed = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><rss><channel><title>\x93\xFA\x96\x7B"
                                 "</title></channel></rss>";
    EXPECT_EQ(ParseRssCheck(RssCheckBodyToSjis(sjisFeed), kRssCheckChannelOnly)[0].title, "\x93\xFA\x96\x7B");
    const std::string utf8Feed = "<?xml version=\"1.0\"?><rss><channel><title>\xE6\x97\xA5\xE6\x9C\xAC</title>"
                                 "</channel></rss>";
    EXPECT_EQ(ParseRssCheck(RssCheckBodyToSjis(utf8Feed), kRssCheckChannelOnly)[0].title, "\x93\xFA\x96\x7B");
}

class RssCheckFetch : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    TestBbsServer server{testsupport::fixturePath("bbs")};
    // Time-outs that only a hang runs into; the test of the time-out sets its own.
    HttpClient client{HttpSettings{"test-agent", "", 0, "", "", testsupport::kLiveness, testsupport::kLiveness}};
};

TEST_F(RssCheckFetch, OkNotFoundAndTimeOut)
{
    server.setCanned("/feed.xml", CannedAnswer{200, {{"Content-Type", "application/rss+xml"}}, kRss2});
    server.setCanned("/gone.xml", CannedAnswer{404, {}, kRss2});
    server.setCanned("/slow.xml", CannedAnswer{200, {}, kRss2});
    // Stalled past the liveness bound: only the read time-out ends it.
    server.stallBody("/slow.xml", 10, testsupport::kBeyondLiveness);
    struct Case {
        std::string path;
        std::string title;
        int readTimeoutMs;  // the answers that come whole are not raced against a busy machine
    };
    const Case cases[] = {{"/feed.xml", "Logo", testsupport::kLiveness},
                          {"/gone.xml", "", testsupport::kLiveness},
                          {"/slow.xml", "", 1000}};
    for (const Case& c : cases) {
        StringList out;
        client.setTimeouts(testsupport::kLiveness, c.readTimeoutMs);
        const auto start = std::chrono::steady_clock::now();
        FetchRssFeed(client, server.url(c.path), out, kRssCheckChannelOnly);
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(out.count(), 1) << c.path;
        EXPECT_EQ(out[0].substr(0, out[0].find('\t')), c.title) << c.path;
        EXPECT_LT(took, std::chrono::milliseconds(testsupport::kLiveness)) << c.path;
    }
    server.releaseStalls();
    client.setTimeouts(testsupport::kLiveness, testsupport::kLiveness);
    // the check sends the feed's folder as its Referer and asks for no gzip
    StringList out;
    FetchRssFeed(client, server.url("/feed.xml"), out, kRssCheckChannelOnly);
    EXPECT_EQ(server.lastRequest().header("Referer"), server.url("/"));
    EXPECT_EQ(server.lastRequest().header("Accept-Encoding"), "");
}

// A moved feed is followed, as the feed worker follows it: up to five
// redirects, to http and https only.
TEST_F(RssCheckFetch, RedirectsAreFollowed)
{
    server.setCanned("/feed.xml", CannedAnswer{200, {{"Content-Type", "application/rss+xml"}}, kRss2});
    server.setCanned("/moved.xml", CannedAnswer{301, {{"Location", "/sub/again.xml"}}, ""});
    server.setCanned("/sub/again.xml", CannedAnswer{302, {{"Location", "../feed.xml"}}, ""});
    server.setCanned("/elsewhere.xml", CannedAnswer{302, {{"Location", "file:///etc/passwd"}}, ""});
    for (int i = 0; i < 6; ++i)
        server.setCanned("/loop" + std::to_string(i) + ".xml",
                         CannedAnswer{302, {{"Location", "/loop" + std::to_string(i + 1) + ".xml"}}, ""});
    server.setCanned("/loop6.xml", CannedAnswer{200, {}, kRss2});
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/moved.xml", "Logo"},
        {"/elsewhere.xml", ""},
        {"/loop1.xml", "Logo"},  // five redirects
        {"/loop0.xml", ""},      // six
    };
    for (const auto& c : cases) {
        StringList out;
        FetchRssFeed(client, server.url(c.path), out, kRssCheckChannelOnly);
        ASSERT_EQ(out.count(), 1) << c.path;
        EXPECT_EQ(out[0].substr(0, out[0].find('\t')), c.title) << c.path;
    }
    // Each hop names its own folder as the Referer.
    StringList out;
    FetchRssFeed(client, server.url("/moved.xml"), out, kRssCheckChannelOnly);
    EXPECT_EQ(server.lastRequest().path, "/feed.xml");
    EXPECT_EQ(server.lastRequest().header("Referer"), server.url("/"));
    EXPECT_EQ(server.lastRequest().header("Accept-Encoding"), "");
}

TEST(RssCheckFetchRefused, OnlyHttpAndHttpsAreFetched)
{
    HttpClient client;
    StringList out;
    FetchRssFeed(client, "file:///etc/passwd", out, kRssCheckChannelOnly);
    ASSERT_EQ(out.count(), 1);
    EXPECT_EQ(out[0], "\t\t\t\t");
}

}  // namespace

namespace {

TEST(RssCheckSettings, UnsetTimeOutsAndAgentComeFromTheFeedSettings)
{
    const HttpSettings unset = RssCheckHttpSettings(HttpSettings{});
    EXPECT_GT(unset.connectTimeoutMs, 0);
    EXPECT_GT(unset.readTimeoutMs, 0);
    const HttpSettings own = RssCheckHttpSettings(HttpSettings{"agent", "proxy", 8080, "", "", 1000, 2000});
    EXPECT_EQ(own.userAgent, "agent");
    EXPECT_EQ(own.proxyHost, "proxy");
    EXPECT_EQ(own.connectTimeoutMs, 1000);
    EXPECT_EQ(own.readTimeoutMs, 2000);
}

}  // namespace
