// Which feed links may leave for a browser.
#include "rss/RssListView.h"

#include <gtest/gtest.h>

namespace {

TEST(RssLinks, OnlyHttpAndHttpsLinksOpen)
{
    struct Case {
        const char* link;
        bool opens;
    };
    const Case cases[] = {
        {"http://site.example/1", true},
        {"HTTPS://site.example/a?b=c", true},
        {"http://a/", false},                      // ten characters or fewer
        {"httpx://site.example/1", false},         // begins with "http" but is no http link
        {"http:javascript:alert(1)//", false},
        {"http:///etc/passwd", false},
        {"javascript:alert('http://x')", false},
        {"ftp://site.example/file", false},
        {"file:///home/user/.ssh/id_rsa", false},
        {"http://site.example/a b", false},        // a blank would split it for a program
        {"http://site.example/\x01", false},
        {"-http://site.example/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOpenableRssLink(c.link), c.opens) << c.link;
}

}  // namespace
