// The link rules that tabs, popups and the post menu share.
#include "view/render/LinkRules.h"

#include <gtest/gtest.h>

// Runs the shared link rules over tables of inputs and expected answers: the post number in a menu
// link, whether a mail link may start the mail program, and whether an address ends in a picture
// extension. The number rule has two kinds of refusal. It gives -1 for a link that is no menu
// link, and 0 for a menu link without a usable number, such as one too large for an int.
TEST(LinkRules, PostMenuLinks)
{
    struct Case {
        const char* url;
        int number;
    };
    const Case cases[] = {
        {"menu:12", 12}, {"about:blankmenu:7", 7}, {"menu:", 0}, {"menu:0", 0}, {"menu:x", 0},
        {"menu:99999999999999", 0}, {"ID:menu", -1}, {"http://a/b/5", -1}, {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PostMenuLinkNumber(c.url), c.number) << c.url;
}

TEST(LinkRules, MailProgramByTheSetting)
{
    struct Case {
        const char* url;
        int boot;
        bool opens;
    };
    // Setting 0 opens even sage, 1 refuses sage in either case, 2 refuses age and 3 refuses a full
    // address. A value outside these, here 7, still opens one.
    const Case cases[] = {
        {"mailto:sage", 0, true},        {"mailto:a@b.jp", 0, true},
        {"mailto:sage", 1, false},       {"mailto:SAGE", 1, false},    {"mailto:a@b.jp", 1, true},
        {"mailto:age", 2, false},        {"mailto:a@b.jp", 2, true},
        {"mailto:a@b.jp", 3, false},     {"mailto:a@b.jp", 7, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailerMayOpen(c.url, c.boot), c.opens) << c.url << " " << c.boot;
}

TEST(LinkRules, PictureExtensionsAreMatchedWhole)
{
    const std::string list = ".jpg;.jpeg;.gif;.png;";
    struct Case {
        const char* link;
        bool image;
    };
    // The extension is taken from the path, before any query or fragment, and compared whole
    // without regard to case. So .jp and .jpgx both fail against .jpg, and a .jpg in the host name
    // does not count.
    const Case cases[] = {
        {"http://a/b.jpg", true},   {"http://a/b.JPG", true},     {"https://a/b.png?x=1", true},
        {"http://a/b.jpeg#f", true}, {"http://example.jp", false}, {"http://a/b.jp", false},
        {"http://a/b.pg", false},   {"http://a/b.jpgx", false},   {"http://a/b", false},
        {"http://a.jpg/b", false},  {"http://a/b.", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinksToImage(list, c.link), c.image) << c.link;
    // No list is the default list, whatever the caller.
    EXPECT_TRUE(LinksToImage("", "http://a/b.gif"));
    EXPECT_TRUE(LinksToImage(" ; ", "http://a/b.gif"));
    // The user's own list, blanks and case as typed.
    EXPECT_TRUE(LinksToImage(" .BMP ;.webp", "http://a/b.bmp"));
    EXPECT_TRUE(LinksToImage(" .BMP ;.webp", "http://a/b.webp"));
    EXPECT_FALSE(LinksToImage(" .BMP ;.webp", "http://a/b.jpg"));
    EXPECT_EQ(ImageExtensions(""), (std::vector<std::string>{".jpg", ".jpeg", ".gif", ".png"}));
}
