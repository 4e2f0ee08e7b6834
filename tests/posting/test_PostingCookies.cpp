#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/files/StringList.h"
#include "posting/PostingCookies.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;

const std::string kMainUrl = "http://ex14.2ch.net/test/bbs.cgi";
const std::string kOtherUrl = "http://Jbbs.Example.org:8080/test/bbs.cgi";

StringList listOf(const std::vector<std::string>& lines)
{
    StringList l;
    for (const std::string& s : lines)
        l.add(s);
    return l;
}

TEST(PostingCookies, HostOfARequest)
{
    EXPECT_EQ(CookieHostFor(kMainUrl), "2ch.net");
    EXPECT_EQ(CookieHostFor("https://qb5.2ch.net/test/subbbs.cgi"), "2ch.net");
    EXPECT_EQ(CookieHostFor("http://pie.bbspink.com/test/bbs.cgi"), "2ch.net");
    EXPECT_EQ(CookieHostFor(kOtherUrl), "jbbs.example.org");
    EXPECT_EQ(CookieHostFor("http://2ch.net.example.org/x"), "2ch.net.example.org");
    // The host the request goes to, whatever stands before "@" or after "?".
    EXPECT_EQ(CookieHostFor("http://jbbs.example.org:x@other.example/x"), "other.example");
    EXPECT_EQ(CookieHostFor("http://jbbs.example.org@other.example:8080/x"), "other.example");
    EXPECT_EQ(CookieHostFor("http://other.example?@jbbs.example.org/x"), "other.example");
    EXPECT_EQ(CookieHostFor("http://other.example#.jbbs.example.org/x"), "other.example");
    // Read as the transfer library reads it, which is where it connects.
    EXPECT_EQ(CookieHostFor("http://%32ch.net/test/bbs.cgi"), "2ch.net");
    EXPECT_EQ(CookieHostFor("http://0x7f.1:8080/x"), "127.0.0.1");
    EXPECT_EQ(CookieHostFor("http:///jbbs.example.org/x"), "jbbs.example.org");
    // Nothing for an address that is not http or does not read.
    for (const char* url : {"ftp://jbbs.example.org/", "jbbs.example.org/test/bbs.cgi", "http://a b.example/",
                            "http://evil.example\\.2ch.net/", "http://.2ch.net/", "http://"})
        EXPECT_EQ(CookieHostFor(url), "") << url;
}

TEST(PostingCookies, LinesWithAndWithoutHost)
{
    const struct {
        const char* line;
        const char* host;
        const char* entry;
    } cases[] = {
        {"jbbs.example.org\tPON=1", "jbbs.example.org", "PON=1"},
        {"PON=1", "2ch.net", "PON=1"},         // an old line: the main network's
        {"", "2ch.net", ""},
        {"noequals", "2ch.net", "noequals"},
        {"A=1\tx", "2ch.net", "A=1\tx"},        // "=" before the TAB: no host
        {"127.0.0.1\tc=2", "127.0.0.1", "c=2"},
        {"[::1]\tc=2", "[::1]", "c=2"},
        // A host that does not read back as one belongs to no request, never
        // to the main network.
        {"evil~host.example\tc=3", "", "evil~host.example\tc=3"},
        {"evil|host.example\tc=3", "", "evil|host.example\tc=3"},
        {"Evil.Example\tc=3", "", "Evil.Example\tc=3"},
        {"[::1%25lo]\tc=3", "", "[::1%25lo]\tc=3"},
    };
    for (const auto& c : cases) {
        const CookieLine line = ParseCookieLine(c.line);
        EXPECT_EQ(line.host, c.host) << c.line;
        EXPECT_EQ(line.entry, c.entry) << c.line;
    }
}

TEST(PostingCookies, PutRule)
{
    using V = std::vector<std::string>;
    const struct {
        V before;
        std::string entry;
        V after;
    } cases[] = {
        {{}, "x=1", {"2ch.net\tx=1"}},
        {{"2ch.net\tx=1", "2ch.net\ty=1"}, "x=2", {"2ch.net\tx=2", "2ch.net\ty=1"}},  // in place
        {{"2ch.net\tab=1"}, "a=2", {"2ch.net\tab=1", "2ch.net\ta=2"}},  // the whole name is compared
        {{"2ch.net\tNAME=\"x\""}, "NAME=\"y\"", {"2ch.net\tNAME=\"y\""}},  // kept as set, quotes and all
        {{}, "h=a\r\nevil.org\tX=1", {"2ch.net\th=aevil.org\tX=1"}},  // no line break, ever
        {{}, std::string("n=a\0b", 5).c_str(), {"2ch.net\tn=a"}},
        {{"2ch.net\tab=1"}, "A=2", {"2ch.net\tab=1", "2ch.net\tA=2"}},  // exact case
        {{"2ch.net\tx=1"}, "", {"2ch.net\tx=1"}},  // never an empty entry
        {{"2ch.net\tx=1"}, "=v", {"2ch.net\tx=1", "2ch.net\t=v"}},
        {{"2ch.net\tflag"}, "flag", {"2ch.net\tflag"}},
        {{"x=1"}, "x=3", {"2ch.net\tx=3"}},  // an old line is the main network's
        {{"other.org\tx=1"}, "x=2", {"other.org\tx=1", "2ch.net\tx=2"}},  // another host's stays
    };
    for (const auto& c : cases) {
        StringList list = listOf(c.before);
        PutCookie(list, "2ch.net", c.entry);
        EXPECT_EQ(list.lines(), c.after) << c.entry;
    }
}

TEST(PostingCookies, SetCookieLines)
{
    StringList list;
    TakeSetCookies(list,
                   {"Content-Type: text/html", "Set-Cookie: x=1; path=/", "SET-COOKIE: y=2;",
                    "Set-Cookie:z=3; path=/", "Set-Cookie: w=4", "set-cookie: x=2; expires=never"},
                   kMainUrl);
    // A cookie without attributes is one too; an Expires that does not read
    // changes nothing.
    EXPECT_EQ(list.lines(), (std::vector<std::string>{"2ch.net\tx=2", "2ch.net\ty=2", "2ch.net\tw=4"}));

    TakeSetCookies(list, {"Set-Cookie: x=9; path=/"}, kOtherUrl);
    EXPECT_EQ(CookieEntriesFor(list, kMainUrl), (std::vector<std::string>{"x=2", "y=2", "w=4"}));
    EXPECT_EQ(CookieEntriesFor(list, "http://pie.bbspink.com/test/bbs.cgi"),
              (std::vector<std::string>{"x=2", "y=2", "w=4"}));
    EXPECT_EQ(CookieEntriesFor(list, kOtherUrl), (std::vector<std::string>{"x=9"}));
    EXPECT_TRUE(CookieEntriesFor(list, "http://third.example.com/").empty());
}

TEST(PostingCookies, SetCookieKeepsQuotesAndHonoursExpiry)
{
    using V = std::vector<std::string>;
    const struct {
        const char* name;
        V before;
        std::string header;
        V after;
    } cases[] = {
        {"quoted value kept as set", {}, "Set-Cookie: NAME=\"%e6%96%b0\"; expires=Fri, 01-Jan-2038 00:00:00 GMT; path=/",
         {"NAME=\"%e6%96%b0\""}},
        {"empty quoted value", {}, "Set-Cookie: MAIL=\"\"; path=/", {"MAIL=\"\""}},
        {"same name replaces in place", {"2ch.net\tA=1", "2ch.net\tB=2"}, "Set-Cookie: A=\"3\"; path=/",
         {"A=\"3\"", "B=2"}},
        {"expired in the past goes", {"2ch.net\tA=1", "2ch.net\tB=2"},
         "Set-Cookie: A=; expires=Thu, 01-Jan-1970 00:00:01 GMT; path=/", {"B=2"}},
        {"max-age 0 goes", {"2ch.net\tA=1"}, "Set-Cookie: A=x; Max-Age=0", {}},
        {"max-age wins over expires", {}, "Set-Cookie: A=x; expires=Thu, 01-Jan-1970 00:00:01 GMT; max-age=60",
         {"A=x"}},
        {"an expired unknown name changes nothing", {"2ch.net\tB=2"}, "Set-Cookie: C=; max-age=-1", {"B=2"}},
        {"future expiry stays", {}, "Set-Cookie: P=1; Expires=Fri, 01 Jan 2038 00:00:00 GMT", {"P=1"}},
    };
    for (const auto& c : cases) {
        StringList list = listOf(c.before);
        TakeSetCookies(list, {c.header}, kMainUrl);
        EXPECT_EQ(CookieEntriesFor(list, kMainUrl), c.after) << c.name;
    }
}

TEST(PostingCookies, HiddenInputs)
{
    // The post's own fields in every quoting form and letter case never
    // become cookies; the others do, whatever their quotes.
    const std::string page =
        "<html><input type=hidden name=before value=0><FORM method=POST action=\"../test/bbs.cgi\">"
        "<input type=\"hidden\" name=\"subject\" value=\"\">"
        "<input type=\"hidden\" name=\"FROM\" value=\"n\"><INPUT TYPE=HIDDEN NAME='mail' VALUE=''>"
        "<input type=hidden name=MESSAGE value=\"m\r\nx\"><input type=hidden name=\"bbs\" value=news>"
        "<Input Type='hidden' Name='time' Value='123'><input type=hidden name=keyword value=k>"
        "<input type=hidden name=\"key\" value=\"1\"><input type=hidden name=sid value=s>"
        "<input type=hidden name=Message value=m2>"
        "<INPUT TYPE=hidden NAME=\"hana\" VALUE=\"mogera\">"
        "<input type=hidden name=h value=v>"
        "<input type='hidden' name='yuki' value='akari'>"
        "<input type=hidden name=suka value=\"x\" size=3>"
        "<input type=hidden value=\"late\" name=\"order\">"
        "<input type=text name=visible value=no>"
        "<input type=submit value=\"ok\" name=submit></form>";
    StringList list;
    list.add("2ch.net\th=old");
    ReadHiddenInputs(list, page, kMainUrl);
    EXPECT_EQ(CookieEntriesFor(list, kMainUrl), (std::vector<std::string>{"h=v", "keyword=k", "hana=mogera",
                                                                          "yuki=akari", "suka=x", "order=late"}));

    StringList none;
    ReadHiddenInputs(none, "<form><input type=text name=a value=b></form>", kMainUrl);
    EXPECT_TRUE(none.empty());
}

// A hidden input holding a line break cannot plant a line of its own, for
// another host, in cookie.txt.
TEST(PostingCookies, LineBreaksNeverSplitAStoredLine)
{
    TempDir dir;
    const std::string path = CookieFilePath(dir.path());
    StringList list;
    ReadHiddenInputs(list, "<form><input type=hidden name=a value=\"1\r\nevil.example.org\tPON=planted\">",
                     kMainUrl);
    ASSERT_TRUE(SaveCookieFile(list, path));
    StringList again;
    ASSERT_TRUE(again.loadFromFile(path));
    EXPECT_EQ(again.count(), 1);
    EXPECT_TRUE(CookieEntriesFor(again, "http://evil.example.org/test/bbs.cgi").empty());
}

TEST(PostingCookies, FileRoundTripOwnerOnly)
{
    TempDir dir;
    const std::string path = CookieFilePath(dir.path());
    EXPECT_EQ(path, dir.path() + "2ちゃんねる/cookie.txt");

    // An old file: entries without hosts, an empty line and one without "=".
    testsupport::writeFile(path, "PON=abc\r\n\r\nflag\r\nj=\x82\xa0\r\n");
    StringList list;
    ASSERT_TRUE(list.loadFromFile(path));
    EXPECT_EQ(CookieEntriesFor(list, kMainUrl), (std::vector<std::string>{"PON=abc", "", "flag", "j=\x82\xa0"}));
    EXPECT_TRUE(CookieEntriesFor(list, kOtherUrl).empty());

    ASSERT_TRUE(StoreCookies(list, {"Set-Cookie: o=1; path=/"}, kOtherUrl, path));
    EXPECT_EQ(testsupport::readFile(path),
              "2ch.net\tPON=abc\r\n2ch.net\t\r\n2ch.net\tflag\r\n2ch.net\tj=\x82\xa0\r\njbbs.example.org\to=1\r\n");
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    StringList again;
    ASSERT_TRUE(again.loadFromFile(path));
    EXPECT_EQ(CookieEntriesFor(again, kMainUrl), CookieEntriesFor(list, kMainUrl));
    EXPECT_EQ(CookieEntriesFor(again, kOtherUrl), (std::vector<std::string>{"o=1"}));

    // An answer without cookies still rewrites the file.
    testsupport::writeFile(path, "stale");
    ASSERT_TRUE(StoreCookies(again, {"Content-Type: text/html"}, kMainUrl, path));
    EXPECT_NE(testsupport::readFile(path).find("jbbs.example.org\to=1\r\n"), std::string::npos);
}

TEST(PostingCookies, NewFileAndFolderAreMade)
{
    TempDir dir;
    const std::string path = CookieFilePath(dir.path() + "conf/");
    StringList list;
    ASSERT_TRUE(StoreCookies(list, {"Set-Cookie: a=1; path=/"}, kMainUrl, path));
    EXPECT_EQ(testsupport::readFile(path), "2ch.net\ta=1\r\n");
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PostingCookies, UnwritableFileLeavesTheOldOneAndReportsIt)
{
    TempDir dir;
    // The target is a folder: the write fails and nothing is lost.
    const std::string path = dir.path() + "cookie.txt";
    ASSERT_TRUE(testsupport::folderExists(dir.path()));
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    StringList list;
    EXPECT_FALSE(StoreCookies(list, {"Set-Cookie: a=1; path=/"}, kMainUrl, path));
    EXPECT_TRUE(testsupport::folderExists(path));
    EXPECT_EQ(list.count(), 1);
}

// A cookie set by any host goes back to that same host only, through
// cookie.txt and back; none goes to the main network, and none of the main
// network's goes to it. A host that cannot be written in a line and read
// back as itself gets no cookie kept at all.
TEST(PostingCookies, HostileHostsGetTheirOwnCookiesOnly)
{
    const struct {
        const char* url;
        const char* kept;       // the host its cookie is kept under; "" for none
        const char* sameHost;   // another spelling of the same host
    } cases[] = {
        {"http://evil~host.example/test/bbs.cgi", "", "http://evil~host.example/"},
        {"http://evil%7ehost.example/test/bbs.cgi", "", "http://evil~host.example/"},
        {"http://evil%7Ehost.example/test/bbs.cgi", "", "http://evil~host.example/"},
        {"http://evil|host.example/test/bbs.cgi", "", "http://evil|host.example/"},
        {"http://[::1%25lo]:8080/test/bbs.cgi", "", "http://[::1%25lo]/"},
        {"http://\xe4\xbe\x8b\xe3\x81\x88.jp/test/bbs.cgi", "", "http://\xe4\xbe\x8b\xe3\x81\x88.jp/"},
        {"http://evil\"host.example/test/bbs.cgi", "", "http://evil\"host.example/"},
        {"http://EVIL.Example/test/bbs.cgi", "evil.example", "http://evil.example:8080/x"},
        {"http://evil.example./test/bbs.cgi", "evil.example.", "https://EVIL.example./"},
        {"http://2ch.net@evil.example/test/bbs.cgi", "evil.example", "https://evil.example/"},
        {"http://news.2ch.net:pw@evil.example:8080/test/bbs.cgi", "evil.example", "http://evil.example/"},
        {"http://evil.example?.2ch.net/test/bbs.cgi", "evil.example", "http://evil.example/"},
        {"http://evil.example#@news.2ch.net/", "evil.example", "http://evil.example/"},
        {"http://2ch.net.evil.example/test/bbs.cgi", "2ch.net.evil.example", "http://2CH.NET.evil.example/"},
        {"http://[::1]:8080/test/bbs.cgi", "[::1]", "http://[0:0:0:0:0:0:0:1]/"},
        {"http://[FE80::1]/test/bbs.cgi", "[fe80::1]", "http://[fe80::1]:81/"},
        {"http://127.0.0.1:8080/test/bbs.cgi", "127.0.0.1", "http://127.0.0.1/"},
    };
    TempDir dir;
    const std::string path = dir.file("cookie.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        StringList list = listOf({"2ch.net\tMAIN=1"});
        ASSERT_TRUE(StoreCookies(list, {"Set-Cookie: HOST=1; path=/"}, c.url, path));
        StringList again;
        ASSERT_TRUE(again.loadFromFile(path));
        EXPECT_EQ(CookieEntriesFor(again, kMainUrl), (std::vector<std::string>{"MAIN=1"}));
        const std::vector<std::string> own = *c.kept ? std::vector<std::string>{"HOST=1"} : std::vector<std::string>{};
        EXPECT_EQ(CookieEntriesFor(again, c.url), own);
        EXPECT_EQ(CookieEntriesFor(again, c.sameHost), own);
        EXPECT_EQ(again.count(), *c.kept ? 2 : 1);
        if (*c.kept) {
            EXPECT_EQ(again[1], std::string(c.kept) + "\tHOST=1");
        }
        // Its hidden inputs go the same way.
        StringList hidden;
        ReadHiddenInputs(hidden, "<form><input type=hidden name=h value=v>", c.url);
        EXPECT_EQ(hidden.count(), *c.kept ? 1 : 0);
    }
}

}  // namespace
