// Where a redirect goes: the Location's bytes read as a browser reads them,
// made whole against the address asked, only to http and https, a few hops
// at most, and nothing guessed for a Location that is no address.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/HttpClient.h"
#include "platform/net/HttpRedirect.h"

namespace {

TEST(HttpRedirect, ALocationIsMadeWholeAgainstTheAddressAsked)
{
    // A directory, a file name and a query give each relative form something to keep or drop:
    // moved.txt replaces SETTING.TXT and loses ?x=1, ../other/SETTING.TXT also leaves board, and
    // ?y=2 keeps the path and replaces the query alone.
    const std::string asked = "http://h.example/board/SETTING.TXT?x=1";
    using K = RedirectStep;
    const struct {
        const char* what;
        // Raw header bytes, not all of them valid UTF-8. A \x escape in C++ takes in every hex
        // digit after it, so a new row needs another character behind the escape, as the dot in
        // \xBF.gif.
        std::string location;
        K::Kind kind;
        // Compared for the refused kinds too: NotWeb still carries the address it refused,
        // Unreadable an empty string.
        const char* url;  // Go
    } cases[] = {
        {"absolute", "http://other.example/b/SETTING.TXT", K::Go, "http://other.example/b/SETTING.TXT"},
        {"to https", "https://h.example/board/SETTING.TXT", K::Go, "https://h.example/board/SETTING.TXT"},
        {"scheme in capitals", "HTTPS://H.Example/x", K::Go, "https://h.example/x"},
        {"relative", "moved.txt", K::Go, "http://h.example/board/moved.txt"},
        {"relative up", "../other/SETTING.TXT", K::Go, "http://h.example/other/SETTING.TXT"},
        {"from the root", "/login.html", K::Go, "http://h.example/login.html"},
        {"without a scheme", "//cdn.example/k.gif", K::Go, "http://cdn.example/k.gif"},
        {"a query alone", "?y=2", K::Go, "http://h.example/board/SETTING.TXT?y=2"},
        {"blanks around it", "  /a.txt\t", K::Go, "http://h.example/a.txt"},
        {"a blank inside", "/a b.txt", K::Go, "http://h.example/a%20b.txt"},
        {"a stray percent", "/100%.txt", K::Go, "http://h.example/100%25.txt"},
        {"already encoded", "/%E7%9C%8B.gif", K::Go, "http://h.example/%E7%9C%8B.gif"},
        // UTF-8 as UTF-8, whatever the header's bytes: 看板 is E7 9C 8B E6 9D BF.
        {"UTF-8 in the path", "/\xE7\x9C\x8B\xE6\x9D\xBF.gif", K::Go, "http://h.example/%E7%9C%8B%E6%9D%BF.gif"},
        {"a UTF-8 host", "http://\xE4\xBE\x8B.example/", K::Go, "http://xn--fsq.example/"},
        // Shift_JIS is no UTF-8: its bytes go as they are (never as Latin-1,
        // which would make C3 8A C3 B4 of 8A C5).
        {"Shift_JIS in the path", "/\x8A\xC5\x94\xC2.gif", K::Go, "http://h.example/%8A%C5%94%C2.gif"},
        {"Latin-1 in the path", "/caf\xE9", K::Go, "http://h.example/caf%E9"},
        {"a Shift_JIS host", "http://\x8A\xC5.example/", K::Unreadable, ""},
        {"a fragment", "/a.txt#top", K::Go, "http://h.example/a.txt#top"},
        {"ftp", "ftp://h.example/f", K::NotWeb, "ftp://h.example/f"},
        {"file", "file:///etc/passwd", K::NotWeb, "file:///etc/passwd"},
        {"javascript", "javascript:alert(1)", K::NotWeb, "javascript:alert(1)"},
        {"data", "data:text/html,x", K::NotWeb, "data:text/html,x"},
        {"http with no server", "http://", K::Unreadable, ""},
        {"https with no server", "https:", K::Unreadable, ""},
        {"empty", "", K::Unreadable, ""},
        {"blanks only", "   ", K::Unreadable, ""},
        {"a control byte", "/a\x01.txt", K::Unreadable, ""},
        {"a broken port", "http://h.example:99999/", K::Unreadable, ""},
        {"a broken host", "http://h ost/", K::Unreadable, ""},
        {"a broken IPv6 host", "http://[::1/", K::Unreadable, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With no hops done the limit cannot decide the kind, so the location alone does.
        const RedirectStep step = NextRedirect(asked, c.location, 0);
        EXPECT_EQ(step.kind, c.kind) << step.url;
        EXPECT_EQ(step.url, c.url);
    }
}

// The rules a browser's URL parser keeps for http and https that the
// generic URI rules lack: backslashes, a scheme without slashes, runs of
// slashes, tabs and line breaks anywhere, controls at the ends. Against
// an http address, and against an https one where the scheme decides.
TEST(HttpRedirect, ALocationIsReadByTheRulesBrowsersKeepForHttp)
{
    using K = RedirectStep;
    const std::string http = "http://h.example/board/SETTING.TXT?x=1";
    const std::string https = "https://h.example/board/SETTING.TXT";
    const struct {
        const char* what;
        std::string asked;
        std::string location;
        K::Kind kind;
        // A backslash counts as a slash up to the end of the path; in the query or fragment it is
        // data and becomes %5C. That holds for http and https alone: c:\x.txt has the scheme c, so
        // its backslash is encoded too.
        const char* url;
    } cases[] = {
        {"backslashes in the path", http, "/a\\b\\c.txt", K::Go, "http://h.example/a/b/c.txt"},
        {"a backslash in a relative path", http, "sub\\k.gif", K::Go, "http://h.example/board/sub/k.gif"},
        {"backslashes before a server", http, "\\\\cdn.example\\k.gif", K::Go, "http://cdn.example/k.gif"},
        {"a slash and a backslash before a server", http, "/\\cdn.example/k.gif", K::Go, "http://cdn.example/k.gif"},
        {"a backslash ends the server", http, "http://cdn.example\\k.gif", K::Go, "http://cdn.example/k.gif"},
        {"backslashes after the scheme", http, "https:\\\\cdn.example\\k.gif", K::Go, "https://cdn.example/k.gif"},
        {"a backslash in the query stays", http, "/a.txt?b\\c", K::Go, "http://h.example/a.txt?b%5Cc"},
        {"a backslash in the fragment stays", http, "/a.txt#b\\c", K::Go, "http://h.example/a.txt#b%5Cc"},
        {"the same scheme without slashes", http, "http:x.txt", K::Go, "http://h.example/board/x.txt"},
        {"the same scheme from the root", http, "http:/x.txt", K::Go, "http://h.example/x.txt"},
        {"the same scheme in capitals", http, "HTTP:x.txt", K::Go, "http://h.example/board/x.txt"},
        {"the same scheme alone", http, "http:", K::Go, "http://h.example/board/SETTING.TXT?x=1"},
        {"another scheme without slashes", http, "https:cdn.example/x", K::Go, "https://cdn.example/x"},
        {"another scheme with one slash", http, "https:/cdn.example/x", K::Go, "https://cdn.example/x"},
        {"http without slashes under https", https, "http:cdn.example/x", K::Go, "http://cdn.example/x"},
        {"https without slashes under https", https, "https:x.txt", K::Go, "https://h.example/board/x.txt"},
        {"three slashes after the scheme", http, "http:///cdn.example/x", K::Go, "http://cdn.example/x"},
        {"three slashes without a scheme", http, "///cdn.example/x", K::Go, "http://cdn.example/x"},
        {"three slashes under https", https, "///cdn.example/x", K::Go, "https://cdn.example/x"},
        {"a tab inside", http, "/a\t.txt", K::Go, "http://h.example/a.txt"},
        {"a line break inside", http, "/a\r\n.txt", K::Go, "http://h.example/a.txt"},
        {"a tab inside the scheme", http, "ht\ttps://cdn.example/x", K::Go, "https://cdn.example/x"},
        {"a tab inside the server", http, "//cdn.ex\tample/x", K::Go, "http://cdn.example/x"},
        {"controls at the ends", http, "\x01 /a.txt \x1F", K::Go, "http://h.example/a.txt"},
        {"ftp without slashes", http, "ftp:h.example/f", K::NotWeb, "ftp://h.example/f"},
        {"a drive letter", http, "c:\\x.txt", K::NotWeb, "c:%5Cx.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RedirectStep step = NextRedirect(c.asked, c.location, 0);
        EXPECT_EQ(step.kind, c.kind) << step.url;
        EXPECT_EQ(step.url, c.url);
    }
}

// The third argument counts the hops already followed, and a step is allowed while that count is
// below the limit. With a limit of 3, counts 0, 1 and 2 would go on and 3 would be refused.
TEST(HttpRedirect, HopsAreBounded)
{
    // Runs to one past the limit, so that both the first refused count and a count beyond it are
    // checked.
    for (int done = 0; done <= kMaxRedirectHops + 1; ++done) {
        const RedirectStep step = NextRedirect("http://h.example/a", "/b", done);
        EXPECT_EQ(step.kind, done < kMaxRedirectHops ? RedirectStep::Go : RedirectStep::TooMany) << done;
    }
    // A fourth argument replaces the default limit: one hop done against a limit of one is already
    // too many.
    EXPECT_EQ(NextRedirect("http://h.example/a", "/b", 1, 1).kind, RedirectStep::TooMany);
}

// Three things must hold together: a status in the 300s, a Location header and no transfer error.
// The rows break them one at a time: 302 without a Location, 200 and 404 with one, and 302 with a
// Location but an error.
TEST(HttpRedirect, OnlyAThreeHundredWithALocationIsARedirect)
{
    const struct {
        int status;
        bool location;
        // A transfer can fail after its status and headers have come, so an answer that looks like
        // a redirect may still carry an error.
        bool failed;
        bool redirect;
    } cases[] = {
        {301, true, false, true},  {302, true, false, true},   {303, true, false, true},
        {307, true, false, true},  {308, true, false, true},   {300, true, false, true},
        {302, false, false, false}, {304, false, false, false}, {200, true, false, false},
        {404, true, false, false}, {302, true, true, false},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so no header or error carries over from the row before.
        HttpResponse r;
        r.status = c.status;
        if (c.location)
            r.headers.push_back({"location", "/x"});
        if (c.failed)
            r.error = HttpError::ReadTimeout;
        // No trace names the row here, so the message prints its inputs, flags as 1 or 0: the last
        // row would show as 302 1 1.
        EXPECT_EQ(IsRedirectAnswer(r), c.redirect) << c.status << " " << c.location << " " << c.failed;
    }
}

}  // namespace
