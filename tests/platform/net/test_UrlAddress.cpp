#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/net/UrlAddress.h"

namespace {

// The host of an address is the one the transfer library connects to.
TEST(UrlAddress, TheHostIsWhereTheRequestGoes)
{
    const struct {
        const char* url;
        bool readable;
        const char* scheme;
        const char* host;
        const char* zone;
        int port;
    } cases[] = {
        {"http://News.2CH.net/test/bbs.cgi", true, "http", "news.2ch.net", "", 0},
        {"HTTPS://a.example:8443/x", true, "https", "a.example", "", 8443},
        {"http://user:pw@b.example/x", true, "http", "b.example", "", 0},
        {"http://a.example@b.example:81/", true, "http", "b.example", "", 81},
        {"http://b.example?@a.example/", true, "http", "b.example", "", 0},
        {"http://b.example#@a.example/", true, "http", "b.example", "", 0},
        {"http://evil%7ehost.example/", true, "http", "evil~host.example", "", 0},
        {"http://%32ch.net/", true, "http", "2ch.net", "", 0},
        {"http://0x7f.1/", true, "http", "127.0.0.1", "", 0},
        {"http://[::1%25lo]:8080/", true, "http", "[::1]", "lo", 8080},
        {"http://[0:0:0:0:0:0:0:1]/", true, "http", "[::1]", "", 0},
        {"http://a.example./", true, "http", "a.example.", "", 0},  // kept apart from "a.example"
        {"ftp://a.example/", true, "ftp", "a.example", "", 0},
        {"http://.2ch.net/", false, "", "", "", 0},
        {"http://a..2ch.net/", false, "", "", "", 0},
        {"http://a b.example/", false, "", "", "", 0},
        {"http://a.example\\.2ch.net/", false, "", "", "", 0},
        {"http://a.example:port/", false, "", "", "", 0},
        {"a.example/x", false, "", "", "", 0},
        {"", false, "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        UrlAddress a;
        ASSERT_EQ(ParseUrlAddress(c.url, a), c.readable);
        if (!c.readable)
            continue;
        EXPECT_EQ(a.scheme, c.scheme);
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.zone, c.zone);
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(UrlHostOf(c.url), c.host);
    }
    // A NUL would end the text the library reads early.
    using namespace std::string_view_literals;
    UrlAddress a;
    EXPECT_FALSE(ParseUrlAddress("http://a.example\0.evil/"sv, a));
}

// This machine is what the library connects to, not what the text looks
// like: numeric forms it writes out as a dotted quad in 127.0.0.0/8 are,
// numeric-looking names it hands to the resolver are not.
TEST(UrlAddress, LoopbackIsTheAddressTheLibraryConnectsTo)
{
    const struct {
        const char* url;
        bool loopback;
    } cases[] = {
        {"http://localhost/", true},
        {"http://LOCALHOST:8080/", true},
        {"http://127.0.0.1/", true},
        {"http://127.1.2.3/", true},
        {"http://127.255.255.255/", true},
        {"http://127.1/", true},          // 127.0.0.1
        {"http://0x7f.1/", true},         // 127.0.0.1
        {"http://2130706433/", true},     // 127.0.0.1
        {"http://0177.0.0.1/", true},     // octal: 127.0.0.1
        {"http://127.16777215/", true},   // 127.255.255.255
        {"http://[::1]/", true},
        {"http://[0:0:0:0:0:0:0:1]/", true},
        {"http://[::1%25lo]:8080/", true},
        {"http://127.1.2.3.4/", false},             // five parts: a name
        {"http://127.99999999999/", false},         // past 32 bits: a name
        {"http://127.16777216/", false},            // one past 127.255.255.255: a name
        {"http://127.0.0.1.evil.example/", false},
        {"http://127.0.0.1./", false},              // a name with a trailing dot
        {"http://localhost.example/", false},
        {"http://128.0.0.1/", false},
        {"http://2130706431/", false},              // 126.255.255.255
        {"http://[::2]/", false},
        {"http://[::ffff:127.0.0.1]/", false},     // mapped: left to https like any other
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        UrlAddress a;
        ASSERT_TRUE(ParseUrlAddress(c.url, a));
        EXPECT_EQ(IsLoopbackHost(a.host), c.loopback) << a.host;
    }
    EXPECT_FALSE(IsLoopbackHost(""));
}

// One server whichever of http and https reaches it: a port is the scheme's
// own when the library leaves it out.
TEST(UrlAddress, SameServerAnyScheme)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"http://a.example/", "https://A.EXAMPLE/x", true},
        {"http://a.example:80/", "https://a.example:443/", true},
        {"http://a.example:80/", "http://a.example/", true},
        {"http://a.example:443/", "https://a.example/", false},
        {"http://a.example:8080/", "http://a.example/", false},
        {"http://a.example:8080/", "https://a.example:8080/", true},
        {"http://b.a.example/", "http://a.example/", false},
        {"http://127.0.0.21:9/", "http://27.0.0.21:9/", false},
        {"http://0x7f.0.0.1/", "http://127.0.0.1/", true},  // one address, as the library connects
        {"http://[::1%25lo]/", "http://[::1]/", false},
    };
    for (const auto& c : cases) {
        UrlAddress a, b;
        ASSERT_TRUE(ParseUrlAddress(c.a, a)) << c.a;
        ASSERT_TRUE(ParseUrlAddress(c.b, b)) << c.b;
        EXPECT_EQ(SameServerAnyScheme(a, b), c.same) << c.a << " / " << c.b;
    }
    UrlAddress a;
    ASSERT_TRUE(ParseUrlAddress("http://a.example/b/index.html?x=1#f", a));
    EXPECT_EQ(a.path, "/b/index.html");
    ASSERT_TRUE(ParseUrlAddress("http://a.example", a));
    EXPECT_EQ(a.path, "/");
    EXPECT_FALSE(SameServerAnyScheme(UrlAddress{}, UrlAddress{}));
}

// Every spelling of one address gives one text; what the connection reads
// apart stays apart.
TEST(UrlAddress, NormalUrlIsTheOneReadingWrittenOut)
{
    const struct {
        const char* url;
        const char* normal;
    } cases[] = {
        {"https://bbs.example.jp/b/dat/1.dat", "https://bbs.example.jp/b/dat/1.dat"},
        {"https://bbs.example.jp:443/b/dat/1.dat", "https://bbs.example.jp/b/dat/1.dat"},
        {"HTTPS://BBS.Example.JP/b/dat/1.dat", "https://bbs.example.jp/b/dat/1.dat"},
        {"http://bbs.example.jp:80/b/dat/1.dat", "http://bbs.example.jp/b/dat/1.dat"},
        {"https://user:pw@bbs.example.jp/b/dat/1.dat", "https://bbs.example.jp/b/dat/1.dat"},
        {"https://bbs%2Eexample.jp/b/dat/1.dat", "https://bbs.example.jp/b/dat/1.dat"},
        {"https://bbs.example.jp/b/./x/../dat/1.dat#5", "https://bbs.example.jp/b/dat/1.dat"},
        {"http://bbs.example.jp/b/dat/1.dat?", "http://bbs.example.jp/b/dat/1.dat"},
        {"http://bbs.example.jp", "http://bbs.example.jp/"},
        {"http://0x7f.1:8080/b/", "http://127.0.0.1:8080/b/"},
        {"http://[::1%25lo]:80/b/", "http://[::1%25lo]/b/"},
        // Apart: another port, the other scheme's port, a trailing dot, the
        // path's letter case (the server decides that), the query.
        {"http://bbs.example.jp:443/b/", "http://bbs.example.jp:443/b/"},
        {"https://bbs.example.jp:80/b/", "https://bbs.example.jp:80/b/"},
        {"http://bbs.example.jp./b/", "http://bbs.example.jp./b/"},
        {"http://bbs.example.jp/B/Dat/1.DAT", "http://bbs.example.jp/B/Dat/1.DAT"},
        {"http://h.example/test/read.cgi?bbs=b&key=1", "http://h.example/test/read.cgi?bbs=b&key=1"},
        // Unread: no normal form.
        {"bbs.example.jp/b/", ""},
        {"http://a b.example/", ""},
        {"http://h.example:99999/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalUrl(c.url), c.normal) << c.url;
}

TEST(UrlAddress, NumericHosts)
{
    for (const char* host : {"127.0.0.1", "10.1.2.3", "[::1]", "[2001:db8::1]"})
        EXPECT_TRUE(IsNumericHost(host)) << host;
    for (const char* host : {"a.example", "localhost", "127.0.0.1.example", "1.2.3", ""})
        EXPECT_FALSE(IsNumericHost(host)) << host;
}

TEST(UrlAddress, Domains)
{
    EXPECT_TRUE(HostIsOrIsBelow("2ch.net", "2ch.net"));
    EXPECT_TRUE(HostIsOrIsBelow("news.2ch.net", "2ch.net"));
    EXPECT_FALSE(HostIsOrIsBelow("evil2ch.net", "2ch.net"));
    EXPECT_FALSE(HostIsOrIsBelow("2ch.net.example", "2ch.net"));
    EXPECT_FALSE(HostIsOrIsBelow("", "2ch.net"));
}

}  // namespace
