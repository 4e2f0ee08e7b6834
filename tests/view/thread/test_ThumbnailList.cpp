// The thumbnail list's document: which posts get an entry and which
// addresses count as pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/Sjis.h"
#include "view/thread/ThumbnailList.h"

namespace {

// Feeds thread lines built by line() to the two functions that find picture addresses.
// ExtractImageTags is run over a table of messages and then in its HTML form, BuildThumbnailHtml
// over short threads. Both hand the addresses back through a vector, which is cleared before it is
// used again.
const char* const kExt = ".jpg;.jpeg;.gif;.png;";

// The message is the fourth field between the "<>" marks, after the name, an empty field and the
// date with the ID.
std::string line(const std::string& message) { return "name<><>2005/01/01 ID:a<> " + message + " <>"; }

TEST(ExtractImageTags, AddressesOfPicturesOnly)
{
    struct Case {
        const char* what;
        std::string message;
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        {"a full address", "http://a.jp/x.jpg", {"http://a.jp/x.jpg"}},
        {"the short forms completed", "ttp://a.jp/x.gif<br>tp://a.jp/y.PNG", {"http://a.jp/x.gif", "http://a.jp/y.PNG"}},
        {"https kept", "https://a.jp/z.jpeg", {"https://a.jp/z.jpeg"}},
        {"not a picture", "http://a.jp/page.html", {}},
        {"a name without an address", "x.jpg", {}},
        {"ends before a Japanese character", "http://a.jp/x.jpg" + utf8ToSjis("です"), {"http://a.jp/x.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> urls;
        // With true the result is plain text, one address and CR LF per picture; with false it is
        // linked img tags, where the 80 passed below comes out as width="80px".
        const std::string text = ExtractImageTags(line(c.message), true, kExt, 100, urls);
        EXPECT_EQ(urls, c.urls);
        std::string expected;
        for (const std::string& u : c.urls) expected += u + "\r\n";
        EXPECT_EQ(text, expected);
    }
    std::vector<std::string> urls;
    EXPECT_EQ(ExtractImageTags(line("http://a.jp/x.jpg"), false, kExt, 80, urls),
              " <a href=\"http://a.jp/x.jpg\" target=\"_blank\"><img src=\"http://a.jp/x.jpg\" width=\"80px\" "
              "border=\"0\"></a>\n");
    urls.clear();
    // Case is forgiven on one side only: y.PNG matched ".png;" in the table, yet x.jpg does not
    // match ".JPG;".
    EXPECT_EQ(ExtractImageTags(line("http://a.jp/x.jpg"), true, ".JPG;", 80, urls), "")
        << "extensions of the setting in capitals list nothing";
}

TEST(BuildThumbnailHtml, OneEntryPerPostWithPicturesOrNoImage)
{
    std::vector<std::string> urls;
    const std::string html =
        BuildThumbnailHtml({line("none"), line("http://a.jp/x.jpg http://a.jp/y.gif")}, kExt, 100, urls);
    // Entries keep the post's number in the thread: the second line is jump:2 although the first
    // one, without pictures, has no entry.
    EXPECT_NE(html.find("<body>\n<p><a href=\"jump:2\">2</a><br>\n <a href=\"http://a.jp/x.jpg\""), std::string::npos)
        << html;
    EXPECT_EQ(html.find("jump:1"), std::string::npos);
    EXPECT_EQ(urls.size(), 2u);
    urls.clear();
    EXPECT_NE(BuildThumbnailHtml({line("none")}, kExt, 100, urls).find("<p>No Image</p>"), std::string::npos);
}

}  // namespace
