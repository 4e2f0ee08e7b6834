/*
 * Checks how board and thread addresses are split, compared and turned into relative log paths,
 * and how log paths turn back into addresses. An address goes through server normalisation, then a
 * segment-by-segment check, and an empty result means that no log may be named. The comparison
 * tests require whole servers and whole folders, so that neighbouring names never share a board.
 * Tests that need a log folder overwrite the global Cfg.LogPath and put it back at the end. The
 * last tests run the functions together over a sample menu and check the path rules directly.
 */
#include <gtest/gtest.h>

#include "platform/files/StringList.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"
#include "support/TestSupport.h"
#include "shared/text/UrlHelpers.h"

namespace {

// One row for the functions that turn a text into a text; tests with flags or two inputs declare
// their own row type.
struct Case {
    const char* in;
    const char* expected;
};

// The flag decides what a last segment without a slash is. With false, BOARD is cut off like a
// file; with true it is kept as a folder and gains a slash, though read.cgi is still cut. A bare
// host is never cut, it only gains the slash.
TEST(UrlHelpers, GetUrlDir)
{
    struct {
        const char* url;
        bool folder;
        const char* expected;
    } cases[] = {
        {"http://HOST/BOARD/index.html", false, "http://HOST/BOARD/"},
        {"http://HOST/BOARD", false, "http://HOST/"},
        {"http://HOST/BOARD", true, "http://HOST/BOARD/"},
        {"http://HOST/BOARD/read.cgi", true, "http://HOST/BOARD/"},
        {"http://HOST", false, "http://HOST/"},
        {"http://HOST", true, "http://HOST/"},
        {"http://HOST/BOARD/", false, "http://HOST/BOARD/"},
        {"", true, ""},
        {"BOARD/index.html", false, "BOARD/"},
        {"HOST", false, "HOST/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetUrlDir(c.url, c.folder), c.expected) << c.url << " folder=" << c.folder;
}

TEST(UrlHelpers, SegmentsHostAndBoard)
{
    // The last segment is what follows the final slash, so an address ending in a slash gives an
    // empty name, and so does a text without one.
    const Case last[] = {
        {"http://HOST/BOARD/", ""},
        {"no slash", ""},
        {"http://HOST/BOARD/dat/123.dat", "123.dat"},
    };
    for (const auto& c : last)
        EXPECT_EQ(GetLastPathSegment(c.in), c.expected) << c.in;

    const Case boards[] = {
        {"http://HOST/BOARD/", "BOARD"},
        {"http://HOST/BOARD/index.html", "BOARD"},
        {"http://HOST/BOARD", "HOST"},
        {"", ""},
    };
    for (const auto& c : boards)
        EXPECT_EQ(GetBoardNameFromUrl(c.in), c.expected) << c.in;

    // The host comes back as written, with its port and letter case; lower case is applied only
    // when a log folder is formed.
    const Case hosts[] = {
        {"http://HOST:8080/x", "HOST:8080"},
        {"HOST/BOARD/", "HOST"},
        {"http://HOST", "HOST"},
        {"", ""},
    };
    for (const auto& c : hosts)
        EXPECT_EQ(GetUrlHost(c.in), c.expected) << c.in;
}

// Only the server part is put in lower case, since folder names may differ by case alone. Whatever
// follows the last slash is dropped as a file name, and folders above the board are kept.
TEST(UrlHelpers, UrlToLogFolder)
{
    const Case cases[] = {
        {"http://HOST/BOARD/", "host/BOARD/"},
        {"http://HOST/BOARD/subject.txt", "host/BOARD/"},
        {"HOST/BOARD/", "host/BOARD/"},
        {"http://HOST:8080/BOARD/", "host:8080/BOARD/"},
        {"http://HOST/a/BOARD/", "host/a/BOARD/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlToLogFolder(c.in), c.expected) << c.in;
}

// The result is joined to the log folder, so anything that could climb out of it, start at the
// root or put a control byte in a name must give an empty text rather than a repaired path.
TEST(UrlHelpers, UrlToLogFolderRefusesEscapes)
{
    const char* escapes[] = {
        "http://HOST/../",
        "http://HOST/BOARD/../../",
        "http://../BOARD/",
        "http://./BOARD/",
        "http:///etc/",               // empty host: absolute path
        "/etc/",
        "http://HOST//BOARD/",        // empty segment
        "http://HOST/BO\\..\\/",      // backslash left in a name
        "http://HOST/BO\x01RD/",
        "http://HOST/BO\x7FRD/",
        "",
        "http://",
    };
    for (const char* url : escapes)
        EXPECT_EQ(UrlToLogFolder(url), "") << url;
    // The explicit length carries the zero byte into the function; as a C string the address would
    // end at "BO" and the case would not be tested.
    EXPECT_EQ(UrlToLogFolder(std::string("http://HOST/BO\0RD/", 19)), "");
}

// The dat folder, or kako with its number folders, is left out, so a thread keeps one log path
// when it moves to the archive. The keyword and the scheme match in either letter case, and
// surrounding blanks are trimmed. User information is dropped only behind a scheme; without one
// the row is refused.
TEST(UrlHelpers, DatUrlToLogPath)
{
    const Case cases[] = {
        {"http://HOST/BOARD/dat/1234567890.dat", "host/BOARD/1234567890.dat"},
        {"http://HOST/BOARD/kako/1234/1234567890.dat", "host/BOARD/1234567890.dat"},
        {"http://HOST/BOARD/kako/1234/12345/1234567890.dat", "host/BOARD/1234567890.dat"},
        {"  HTTP://HOST/BOARD/DAT/1.dat\r\n", "host/BOARD/1.dat"},
        {"HOST/BOARD/dat/1.dat", "host/BOARD/1.dat"},
        {"http://u@HOST/BOARD/dat/1.dat", "host/BOARD/1.dat"},
        // The library reads another path than the one written: none.
        {"http://HOST#x/BOARD/dat/1.dat", ""},
        {"http://HOST?y/BOARD/dat/1.dat", ""},
        // A log path whose first folder is more than a host and port.
        {"u@HOST/BOARD/1.dat", ""},
        {"HOST#x/BOARD/1.dat", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DatUrlToLogPath(c.in), c.expected) << c.in;
}

// A folder of the log folder names a server only when it is a host and port
// as written, nothing else.
TEST(UrlHelpers, ServerOfLogFolderName)
{
    // A folder name carries no scheme, so both 80 and 443 count as a default port and are removed,
    // while 8080 stays part of the server. User information, a query, a fragment or a port that is
    // not a number gives an empty text.
    const Case cases[] = {
        {"bbs.example.jp", "bbs.example.jp"},
        {"BBS.Example.JP", "bbs.example.jp"},
        {"bbs.example.jp:443", "bbs.example.jp"},
        {"bbs.example.jp:80", "bbs.example.jp"},
        {"bbs.example.jp:8080", "bbs.example.jp:8080"},
        {"127.0.0.1:9", "127.0.0.1:9"},
        {"u@bbs.example.jp", ""},
        {"bbs.example.jp#x", ""},
        {"bbs.example.jp?y", ""},
        {"bbs.example.jp:x", ""},
        {"a b", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerOfLogFolderName(c.in), c.expected) << c.in;
}

// Today's board menus list boards as https: their threads have the same log
// path as under http, so a board that changes scheme keeps its logs.
TEST(UrlHelpers, HttpsAddressesGiveTheSameLogPathsAsHttp)
{
    const Case logPaths[] = {
        {"https://HOST/BOARD/dat/1234567890.dat", "host/BOARD/1234567890.dat"},
        {"https://HOST/BOARD/kako/1234/1234567890.dat", "host/BOARD/1234567890.dat"},
        {"https://HOST/BOARD/kako/1234/12345/1234567890.dat", "host/BOARD/1234567890.dat"},
        {" HTTPS://HOST/BOARD/DAT/1.dat\r\n", "host/BOARD/1.dat"},
        {"https://HOST:8443/a/BOARD/dat/1.dat", "host:8443/a/BOARD/1.dat"},
        {"https://HOST/BOARD/dat/../../x.dat", ""},  // still checked segment by segment
        {"https:///BOARD/dat/1.dat", ""},
    };
    for (const auto& c : logPaths)
        EXPECT_EQ(DatUrlToLogPath(c.in), c.expected) << c.in;
    // Compares the two results directly, so the schemes cannot drift apart even if the expected
    // layout above is changed.
    EXPECT_EQ(DatUrlToLogPath("https://HOST/BOARD/dat/1.dat"), DatUrlToLogPath("http://HOST/BOARD/dat/1.dat"));

    const Case folders[] = {
        {"https://HOST/BOARD/", "host/BOARD/"},
        {"https://HOST/BOARD/subject.txt", "host/BOARD/"},
        {"HTTPS://HOST:8443/BOARD/", "host:8443/BOARD/"},
        {"https://HOST/../", ""},
    };
    for (const auto& c : folders)
        EXPECT_EQ(UrlToLogFolder(c.in), c.expected) << c.in;

    const Case hosts[] = {
        {"https://HOST:8443/x", "HOST:8443"},
        {"https://HOST", "HOST"},
    };
    for (const auto& c : hosts)
        EXPECT_EQ(GetUrlHost(c.in), c.expected) << c.in;
    EXPECT_EQ(GetBoardNameFromUrl("https://HOST/BOARD/index.html"), "BOARD");
    EXPECT_EQ(GetUrlDir("https://HOST", false), "https://HOST/");
    EXPECT_EQ(GetUrlDir("https://HOST/BOARD/dat/1.dat", false), "https://HOST/BOARD/dat/");

    // A log path gives the board back; the scheme is the model's to find.
    const std::string saved = Cfg.LogPath;
    // Cfg is shared by the whole test program. The checks up to the restore use EXPECT, which
    // carries on after a failure, so the old value is put back either way.
    Cfg.LogPath = "/home/u/zavel2/log/";
    // The scheme is not stored in a log path: https goes in and http comes out, with the host in
    // lower case. A caller that needs https must apply it again, for instance with
    // WithHttpSchemeOf.
    EXPECT_EQ(LogPathToDatUrl(Cfg.LogPath + DatUrlToLogPath("https://HOST/BOARD/dat/1.dat")),
              "http://host/BOARD/dat/1.dat");
    Cfg.LogPath = saved;
}

TEST(UrlHelpers, SchemeHelpers)
{
    const struct {
        const char* url;
        bool http;
        const char* scheme;
        const char* rest;
    } cases[] = {
        {"http://h/b/", true, "http://", "h/b/"},
        {"https://h/b/", true, "https://", "h/b/"},
        {"HTTPS://h/b/", true, "https://", "h/b/"},
        {"Http://h/b/", true, "http://", "h/b/"},
        {"ftp://h/b/", false, "http://", "ftp://h/b/"},
        {"h/b/", false, "http://", "h/b/"},
        {"https:/h/b/", false, "http://", "https:/h/b/"},
        {"", false, "http://", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsHttpUrl(c.url), c.http) << c.url;
        EXPECT_EQ(HttpSchemeOf(c.url), c.scheme) << c.url;
        EXPECT_EQ(UrlWithoutHttpScheme(c.url), c.rest) << c.url;
    }

    // The first address takes the scheme of the second, written in lower case. A model without a
    // scheme counts as http, and an ftp address is returned unchanged.
    EXPECT_EQ(WithHttpSchemeOf("http://h/b/dat/1.dat", "https://x/b/"), "https://h/b/dat/1.dat");
    EXPECT_EQ(WithHttpSchemeOf("https://h/b/", "http://x/"), "http://h/b/");
    EXPECT_EQ(WithHttpSchemeOf("HTTP://h/b/", "HTTPS://x/"), "https://h/b/");
    EXPECT_EQ(WithHttpSchemeOf("http://h/b/", "x/b/"), "http://h/b/");   // the model has no scheme
    EXPECT_EQ(WithHttpSchemeOf("ftp://h/b/", "https://x/"), "ftp://h/b/");

    // A match must begin right at a scheme in the searched text, which is why "xh/b/" does not
    // count as "h/b/". An empty address, or a bare scheme, finds nothing instead of matching
    // everywhere.
    const struct {
        const char* hay;
        const char* url;
        bool found;
    } contains[] = {
        {"x\thttps://h/b/dat/1.dat=1", "http://h/b/", true},
        {"x\thttp://h/b/dat/1.dat=1", "https://h/b/", true},
        {"x\tHTTPS://h/b/dat/1.dat=1", "http://h/b/", true},
        {"x\thttp://h/b/", "http://h/b/", true},
        {"x\thttp://xh/b/", "http://h/b/", false},    // another host that ends the same
        {"x\tftp://h/b/", "http://h/b/", false},
        {"h/b/", "http://h/b/", false},
        {"x\thttp://H/B/", "http://h/b/", false},     // letter case counts past the scheme
        {"x\th/b/", "h/b/", true},                    // no scheme: looked for as it stands
        {"anything", "", false},
        {"anything", "http://", false},
    };
    for (const auto& c : contains)
        EXPECT_EQ(ContainsUrlAnyScheme(c.hay, c.url), c.found) << c.hay << " / " << c.url;

    // The last argument tells whether letter case is ignored behind the scheme. Both addresses
    // need a scheme or both must lack one; a missing scheme does not equal http.
    EXPECT_TRUE(SameUrlAnyScheme("http://h/b/dat/1.dat", "https://h/b/dat/1.dat", false));
    EXPECT_FALSE(SameUrlAnyScheme("http://h/b/dat/1.dat", "https://H/b/dat/1.dat", false));
    EXPECT_TRUE(SameUrlAnyScheme("http://h/b/dat/1.dat", "HTTPS://H/b/dat/1.dat", true));
    EXPECT_FALSE(SameUrlAnyScheme("http://h/b/dat/1.dat", "h/b/dat/1.dat", false));
    EXPECT_TRUE(SameUrlAnyScheme("h/b/", "h/b/", false));
}

// One board is one server and one folder path, each as a whole: a host
// whose name holds the other's, a port, or a board folder nested in
// another never make two boards one.
TEST(UrlHelpers, SameBoardUrlComparesServerAndFoldersWhole)
{
    // A port is dropped only when it is the default of the address's own scheme: https with :443
    // equals http without a port, but http with :443 is another server.
    const struct {
        const char* a;
        const char* b;
        bool sameBoard;
        const char* why;
    } cases[] = {
        {"http://bbs.example/b/", "http://bbs.example/b/", true, "equal"},
        {"https://bbs.example/b/", "http://bbs.example/b/", true, "either scheme"},
        {"HTTP://BBS.Example/b/", "http://bbs.example/b/", true, "the server's letter case aside"},
        {"http://bbs.example/B/", "http://bbs.example/b/", false, "the folders' letter case, the server's to read"},
        {"http://bbs.example/b/index.html", "http://bbs.example/b/", true, "an index page is no folder"},
        {"http://bbs.example:80/b/", "http://bbs.example/b/", true, "the scheme's own port"},
        {"https://bbs.example:443/b/", "http://bbs.example/b/", true, "the scheme's own port, https"},
        {"http://a.b.example/b/", "http://b.example/b/", false, "a host below the other"},
        {"http://b.example/b/", "http://a.b.example/b/", false, "a host above the other"},
        {"http://ab.example/b/", "http://b.example/b/", false, "a name that ends the same"},
        {"http://127.0.0.21:9/b/", "https://27.0.0.21:9/b/", false, "an address that ends the same"},
        {"http://27.0.0.21:9/b/", "http://127.0.0.21:9/b/", false, "an address that begins the same"},
        {"http://127.0.0.21:9/b/", "http://127.0.0.21:90/b/", false, "another port"},
        {"http://127.0.0.21:9/b/", "http://127.0.0.21/b/", false, "a port against none"},
        {"http://bbs.example:443/b/", "https://bbs.example/b/", false, "https's port over http"},
        {"http://bbs.example/x/b/", "http://bbs.example/b/", false, "a board folder below another"},
        {"http://bbs.example/b/", "http://bbs.example/x/b/", false, "a board folder above another"},
        {"http://bbs.example/b/c/", "http://bbs.example/b/", false, "a folder inside the board"},
        {"http://bbs.example/bb/", "http://bbs.example/b/", false, "a folder that begins the same"},
        {"http://bbs.example/cgi/b/", "http://bbs.example/cgi/b/", true, "folders before the board"},
        {"http://x@bbs.example/b/", "http://bbs.example/b/", true, "user information is no host"},
        {"http://bbs.example@x.example/b/", "http://bbs.example/b/", false, "the host after user information"},
        {"ftp://bbs.example/b/", "http://bbs.example/b/", false, "no http scheme"},
        {"bbs.example/b/", "http://bbs.example/b/", false, "no scheme"},
        {"", "http://bbs.example/b/", false, "empty"},
    };
    for (const auto& c : cases) {
        // The trace names the row in a failure of either check below.
        SCOPED_TRACE(std::string(c.why) + ": " + c.a + " / " + c.b);
        EXPECT_EQ(SameBoardUrl(c.a, c.b), c.sameBoard);
        // The swapped call catches a comparison that only tests whether one address begins or ends
        // with the other, which could pass in one order and fail in the other.
        EXPECT_EQ(SameBoardUrl(c.b, c.a), c.sameBoard);
    }
}

TEST(UrlHelpers, UrlIsInBoardTakesTheBoardFoldersWhole)
{
    // The rest of the address after the board folder must be empty or start with a thread folder:
    // dat, kako or txt in these rows. So /b/dat/ is in /b/ and /b/DAT/ too, but /b/datx/ and /b/c/
    // are not. The board's own name keeps its letter case.
    const struct {
        const char* url;
        const char* board;
        bool inBoard;
    } cases[] = {
        {"http://bbs.example/b/dat/1000000001.dat", "http://bbs.example/b/", true},
        {"https://BBS.example:443/b/kako/1000/10000/1000000001.dat", "http://bbs.example/b/", true},
        {"http://bbs.example/b/", "http://bbs.example/b/", true},
        {"http://bbs.example/x/b/dat/1000000001.dat", "http://bbs.example/b/", false},
        {"http://bbs.example/bb/dat/1000000001.dat", "http://bbs.example/b/", false},
        {"http://bbs.example/b/dat/1000000001.dat", "http://bbs.example/b/dat/x/", false},
        {"http://a.bbs.example/b/dat/1000000001.dat", "http://bbs.example/b/", false},
        {"http://127.0.0.21:9/b/dat/1000000001.dat", "http://27.0.0.21:9/b/", false},
        {"http://bbs.example:8080/b/dat/1000000001.dat", "http://bbs.example/b/", false},
        // A folder inside the board is a board of its own; only the
        // folders a board keeps its threads in are the board's.
        {"http://bbs.example/b/c/dat/1000000001.dat", "http://bbs.example/b/", false},
        {"http://bbs.example/b/c/", "http://bbs.example/b/", false},
        {"http://bbs.example/b/datx/1000000001.dat", "http://bbs.example/b/", false},
        {"http://bbs.example/b/DAT/1000000001.dat", "http://bbs.example/b/", true},
        {"http://bbs.example/B/dat/1000000001.dat", "http://bbs.example/b/", false},
        {"http://BBS.example/b/dat/1000000001.dat", "http://bbs.example/b/", true},
        {"http://bbs.example/cgi/b/txt/b_1000000001b.txt", "http://bbs.example/cgi/b/", true},
        {"http://bbs.example/b/kako/1000/1000000001.dat", "http://bbs.example/b/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlIsInBoard(c.url, c.board), c.inBoard) << c.url << " in " << c.board;
}

// A host and board as the link parser gives them (no scheme, the port as
// written) name the same board whichever scheme the board and the thread
// are on.
TEST(UrlHelpers, BoardUrlOnHostNamesTheBoardOnEitherScheme)
{
    const struct {
        const char* host;
        const char* thread;
        bool inBoard;
    } cases[] = {
        {"bbs.example", "https://bbs.example/b/dat/1000000001.dat", true},
        {"bbs.example", "http://bbs.example/b/dat/1000000001.dat", true},
        {"bbs.example:443", "https://bbs.example/b/dat/1000000001.dat", true},
        {"bbs.example:443", "https://bbs.example:443/b/dat/1000000001.dat", true},
        {"bbs.example:80", "http://bbs.example/b/dat/1000000001.dat", true},
        {"bbs.example:8443", "https://bbs.example:8443/b/dat/1000000001.dat", true},
        {"bbs.example:8443", "https://bbs.example/b/dat/1000000001.dat", false},
        {"bbs.example", "https://bbs.example:8443/b/dat/1000000001.dat", false},
        {"bbs.example", "https://abbs.example/b/dat/1000000001.dat", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlIsInBoard(c.thread, BoardUrlOnHost(c.host, "b")), c.inBoard) << c.host << " / " << c.thread;
}

// On a network whose boards move between its servers only the folders
// count, and they count whole.
TEST(UrlHelpers, UrlIsInBoardFoldersLeavesTheServerAside)
{
    const struct {
        const char* url;
        bool inBoard;
    } cases[] = {
        {"http://bbs.example/b/dat/1000000001.dat", true},
        {"https://other.example:8080/b/dat/1000000001.dat", true},
        {"http://other.example/x/b/dat/1000000001.dat", false},
        {"http://other.example/b/c/dat/1000000001.dat", false},
        {"http://other.example/bb/dat/1000000001.dat", false},
        {"ftp://other.example/b/dat/1000000001.dat", false},
        {"other.example/b/dat/1000000001.dat", false},
    };
    // The board stays fixed while the server, port and scheme of the thread vary. An http or https
    // scheme is still required, so the ftp row and the row without a scheme fail although their
    // folders match.
    for (const auto& c : cases)
        EXPECT_EQ(UrlIsInBoardFolders(c.url, "http://bbs.example/b/"), c.inBoard) << c.url;
}

// Every spelling of one server's address names one log; what the
// connection reads as another server names another.
TEST(UrlHelpers, EverySpellingOfAThreadNamesOneLog)
{
    // The host is decoded before it is checked: %2E becomes a dot and gives the usual log, while
    // %2F becomes a slash and is refused. Port 99999 is above the highest port, 65535. A dot at
    // the end of the host is kept, so that spelling names a separate log.
    const struct {
        const char* url;
        const char* log;
    } cases[] = {
        {"https://bbs.example.jp/b/dat/1000000001.dat", "bbs.example.jp/b/1000000001.dat"},
        {"https://bbs.example.jp:443/b/dat/1000000001.dat", "bbs.example.jp/b/1000000001.dat"},
        {"https://BBS.Example.JP/b/dat/1000000001.dat", "bbs.example.jp/b/1000000001.dat"},
        {"http://bbs.example.jp:80/b/dat/1000000001.dat", "bbs.example.jp/b/1000000001.dat"},
        {"https://user:pw@bbs.example.jp/b/dat/1000000001.dat", "bbs.example.jp/b/1000000001.dat"},
        {"https://bbs%2Eexample.jp/b/dat/1000000001.dat", "bbs.example.jp/b/1000000001.dat"},
        {"https://bbs.example.jp/b/kako/1000/10000/1000000001.html", "bbs.example.jp/b/1000000001.html"},
        // A host without a scheme reads :443 as https's own port.
        {"bbs.example.jp:443/b/dat/1000000001.dat", "bbs.example.jp/b/1000000001.dat"},
        {"BBS.example.jp:80/b/1000000001.dat", "bbs.example.jp/b/1000000001.dat"},
        // Other servers.
        {"http://bbs.example.jp:443/b/dat/1000000001.dat", "bbs.example.jp:443/b/1000000001.dat"},
        {"https://bbs.example.jp:18443/b/dat/1000000001.dat", "bbs.example.jp:18443/b/1000000001.dat"},
        {"https://bbs.example.jp./b/dat/1000000001.dat", "bbs.example.jp./b/1000000001.dat"},
        // A host the library refuses, or one that decodes to a path, names no log.
        {"http://bbs.example.jp:99999/b/dat/1000000001.dat", ""},
        {"http://bbs%2F..%2Fx/b/dat/1000000001.dat", ""},
        {"ftp://bbs.example.jp/b/dat/1000000001.dat", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DatUrlToLogPath(c.url), c.log) << c.url;
    // Board folders follow the same server rules as threads; otherwise a board and its threads
    // would be stored in different folders.
    EXPECT_EQ(UrlToLogFolder("https://u@BBS.example.jp:443/b/"), "bbs.example.jp/b/");
    EXPECT_EQ(UrlToLogFolder("http://127.0.0.1:18080/b/"), "127.0.0.1:18080/b/");
    EXPECT_EQ(UrlToLogFolder("https://127.0.0.1:18443/b/"), "127.0.0.1:18443/b/");
    // The port is compared as a number, so 0443 still means https. Any other port falls back to
    // http, as 8443 does.
    EXPECT_EQ(SchemeOfHostText("bbs.example.jp:0443"), "https://");
    EXPECT_EQ(SchemeOfHostText("bbs.example.jp:8443"), "http://");
}

TEST(UrlHelpers, DatUrlToLogPathRefusesEscapes)
{
    // Here the checks apply after dat/ is recognised, so a missing file name or an empty board
    // segment is refused too. The control byte row is written as two literals because a hex escape
    // takes every hex digit that follows, and the A of ARD would be read as part of it.
    const char* escapes[] = {
        "http://HOST/BOARD/dat/../../../etc/passwd",
        "http://HOST/BOARD/dat/..",
        "http://HOST/../dat/1.dat",
        "http://../../dat/1.dat",
        "http:///BOARD/dat/1.dat",     // absolute path
        "/etc/passwd",
        "http://HOST//dat/1.dat",      // empty board segment
        "http://HOST/BOARD/dat/",      // no file name
        "http://HOST/BOARD/",
        "http://HOST/BOARD/dat/..\\..\\x.dat",
        "http://HOST/BO\x1b" "ARD/dat/1.dat",
        "",
    };
    for (const char* url : escapes)
        EXPECT_EQ(DatUrlToLogPath(url), "") << url;
}

TEST(UrlHelpers, LogPathToDatUrl)
{
    // Kept so that later tests see the log folder they started with.
    const std::string saved = Cfg.LogPath;
    Cfg.LogPath = "/home/u/zavel2/log/";
    const std::string dat = "http://HOST/BOARD/dat/1234567890.dat";
    // The round trip restores the dat folder but not the host's capitals, which the log path no
    // longer has.
    EXPECT_EQ(LogPathToDatUrl(Cfg.LogPath + DatUrlToLogPath(dat)), "http://host/BOARD/dat/1234567890.dat");
    // A path that does not start with the log folder is read as relative to it, and its host keeps
    // the letter case given.
    EXPECT_EQ(LogPathToDatUrl("HOST/BOARD/1234567890.dat"), dat);
    // The log folder is matched without regard to letter case and after trimming, so /HOME/U/ and
    // LOG still count as the configured prefix.
    EXPECT_EQ(LogPathToDatUrl(" /HOME/U/zavel2/LOG/HOST/BOARD/1.dat\r\n"), "http://HOST/BOARD/dat/1.dat");
    EXPECT_EQ(LogPathToDatUrl("HOST\\BOARD\\1.dat"), "http://HOST/BOARD/dat/1.dat");
    // With an empty log folder there is no prefix to remove, and the relative path must still be
    // converted.
    Cfg.LogPath = "";
    EXPECT_EQ(LogPathToDatUrl("HOST/BOARD/1.dat"), "http://HOST/BOARD/dat/1.dat");
    Cfg.LogPath = saved;
}

// The name is what follows the last separator of any kind, be it a slash, backslash, colon,
// semicolon, question mark or another character barred from file names. An equals sign is not one,
// so "x.cgi?img=a.png" gives "img=a.png".
TEST(UrlHelpers, StripToFileName)
{
    const Case cases[] = {
        {"picture.jpg", "picture.jpg"},
        {"a/b.jpg", "b.jpg"},
        {"x.cgi?img=a.png", "img=a.png"},
        {"x?y?z.png", "z.png"},                // the last "?" counts
        {"x;y;z.jpg", "z.jpg"},
        {"a\\b\\c.gif", "c.gif"},
        {"c:\\dir\\f.gif", "f.gif"},
        {"a?b/../c", "c"},
        {"a/b:c/d", "d"},
        {"p|q<r>s\"t*u.png", "u.png"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripToFileName(c.in), c.expected) << c.in;
}


// The check applies to what is left after cutting: "x;.." shrinks to ".." and is refused. Control
// bytes, the tab among them, refuse the whole name instead of being removed from it.
TEST(UrlHelpers, StripToFileNameRefusesUnsafeNames)
{
    const char* unsafe[] = {
        "..",
        ".",
        "x/..",
        "dir/",            // nothing after the separator
        "x;..",
        "bad\x01name",
        "tab\tname",
    };
    for (const char* s : unsafe)
        EXPECT_EQ(StripToFileName(s), "") << s;
}

TEST(UrlHelpers, BoardMenuLinksGiveLogFolders)
{
    const std::string path = testsupport::samplePath("bbsmenu-shiwano-2ch-2013.html");
    // The sample folder is optional, so its absence skips the test rather than failing it.
    if (path.empty())
        GTEST_SKIP() << "samples folder absent";
    StringList menu;
    // ASSERT ends the test here, as a menu that failed to load would only cause a misleading count
    // below.
    ASSERT_TRUE(menu.loadFromFile(path));
    int boards = 0;
    for (const std::string& line : menu.lines()) {
        const std::string url = GetHrefUrl(line);
        // Board links: http://HOST/BOARD/ with exactly one folder.
        if (url.rfind("http://", 0) != 0 || url.back() != '/' || CountOccurrences("/", url) != 4)
            continue;
        ++boards;
        const std::string host = GetUrlHost(url);
        // The host is used as written although UrlToLogFolder puts it in lower case, so this holds
        // only while the sample lists its hosts in lower case and without a default port.
        EXPECT_EQ(UrlToLogFolder(url), host + "/" + GetBoardNameFromUrl(url) + "/") << url;
        EXPECT_EQ(DatUrlToLogPath(url + "dat/1.dat"), UrlToLogFolder(url) + "1.dat") << url;
    }
    // Without a minimum count the loop could match no line at all and the test would pass with
    // nothing checked.
    EXPECT_GT(boards, 500);
}

// The flag and the ending must agree: a folder needs the closing slash and a file must not have
// one. Only the exact names "." and ".." are special, so "..." is allowed, as are blanks inside a
// name.
TEST(SafePath, Checks)
{
    struct {
        const char* path;
        bool folder;
        bool safe;
    } cases[] = {
        {"HOST/BOARD/", true, true},
        {"HOST/BOARD/1.dat", false, true},
        {"HOST/BOARD", true, false},
        {"HOST/BOARD/", false, false},
        {"/HOST/", true, false},
        {"HOST/./", true, false},
        {"...", false, true},
        {"a b/c", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSafeRelativePath(c.path, c.folder), c.safe) << c.path << " folder=" << c.folder;
}

}  // namespace
