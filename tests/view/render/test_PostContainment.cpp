// Which skins may have their posts written in groups that the browser lays
// out only in view, and how the groups are written.
#include "view/render/PostContainment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks two halves of one feature: whether a skin's templates may be split into groups, and the
// exact text the groups produce. SkinAllowsPostGroups judges the header, both post templates and
// the std2ch flag together. PostGroups is fed one post at a time through add, which appends to the
// caller's string, and finish closes whatever group is still open, so it has to follow the last
// add. The header and templates here form an accepted skin, and many rows swap one of them for
// something that rules groups out.
const char kHeader[] =
    "<html lang=ja><head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n"
    "<style type=\"text/css\">body {word-break : break-all;}</style>\r\n"
    "</head><body><basefont face=\"x\">\r\n<dl>\r\n";
const char kRes[] = "<dt>&LABELNUMBER name <font color=\"forestgreen\">&MAILNAME</font> &DATE<dd>&MESSAGE<br><br>";
const char kNewRes[] = "<dt><b>&LABELNUMBER</b> <font color=\"forestgreen\">&MAILNAME</font> &DATE<dd>&MESSAGE<br><br>";

struct SkinCase {
    const char* what;
    std::string header, res, newRes;
    bool std2ch;
    bool allowed;
};

TEST(PostContainment, SkinsThatAllowGroups)
{
    const std::string divRes = "<div class=\"res\"><b><NUMBER/></b> <NAME/><br><MESSAGE/></div>";
    // A group puts an extra element around posts, and the refused rows are layouts which that
    // could alter. A rule like dd:nth-child(4n) would start counting afresh in every group, and dl
    // > dd would no longer match with a group between the two. Templates must also be balanced,
    // since an open block would run on past the group's end.
    const SkinCase cases[] = {
        {"the built-in skin", kHeader, kRes, kNewRes, false, true},
        {"a post anchor put in front", kHeader, "<a name=\"<PLAINNUMBER/>\"></a>" + std::string(kRes), kNewRes, false,
         true},
        {"one block per post", "<html><body><h1><THREADNAME/></h1>", divRes, divRes, false, true},
        {"one list per post", "<html><body>", "<dl><dt><NUMBER/><dd><MESSAGE/></dl>", "", false, true},
        {"floats in the header's style", "<html><head><style>dd { float : left }</style></head><body><dl>", kRes,
         kNewRes, false, false},
        {"a positioned post", "<html><body>", "<div style=\"position: relative\"><MESSAGE/></div>", "", false,
         false},
        {"posts as table rows", "<html><body><table>", "<tr><td><NUMBER/></td><td><MESSAGE/></td></tr>", "",
         false, false},
        {"a picture floated by its attribute", "<html><body>", "<div class=r><img align=left src=x><MESSAGE/></div>",
         "", false, false},
        {"a rule that counts siblings", "<html><head><style>dd:nth-child(4n) {color: red}</style></head><body><dl>",
         kRes, kNewRes, false, false},
        {"a rule naming the list as parent", "<html><head><style>dl > dd {margin: 0}</style></head><body><dl>",
         kRes, kNewRes, false, false},
        {"a style sheet from elsewhere", "<html><head><link rel=stylesheet href=x.css></head><body><dl>", kRes,
         kNewRes, false, false},
        {"two posts in one template", kHeader, "<dt>a<dd>b<dt>c<dd>d", kNewRes, false, false},
        {"a block left open", "<html><body>", "<div class=res><MESSAGE/>", "", false, false},
        {"a new-post template that is no box", kHeader, kRes, "<b><MESSAGE/></b>", false, false},
        {"a std2ch skin", kHeader, kRes, kNewRes, true, false},
    };
    for (const SkinCase& c : cases)
        EXPECT_EQ(SkinAllowsPostGroups(c.header, c.res, c.newRes, c.std2ch), c.allowed) << c.what;
}

TEST(PostContainment, GroupsCloseAfterEveryFullGroupAndAtTheEnd)
{
    PostGroups groups("<g>");
    std::string html;
    // One post more than a group holds is the smallest run that shows a full group closing and the
    // next one opening. Post numbers start at 1.
    for (int i = 0; i < kPostsPerGroup + 1; ++i)
        groups.add(html, "p", i + 1);
    groups.finish(html);
    std::string want = "<g>";
    for (int i = 0; i < kPostsPerGroup; ++i)
        want += "p\r\n";
    want += "</div><g>p\r\n</div>";
    EXPECT_EQ(html, want);
    // Each post takes 3 bytes with its line end, so the rest is group markup: two openings of 3
    // bytes and two closings of 6, 18 in all. The overhead for that many posts must not come out
    // smaller.
    EXPECT_LE(html.size() - (kPostsPerGroup + 1) * 3, groups.overhead(kPostsPerGroup + 1));

    // An empty opening tag turns grouping off, leaving just the posts and their line ends.
    PostGroups none("");
    std::string plain;
    none.add(plain, "p", 1);
    none.add(plain, "q", 2);
    none.finish(plain);
    EXPECT_EQ(plain, "p\r\nq\r\n");
    EXPECT_EQ(none.overhead(5), 0u);
}

TEST(PostContainment, GroupsAfterTheFirstArePackedSoThatNoPostEndsThem)
{
    PostGroups groups("<g style=\"content-visibility: auto\">", true);
    std::string html;
    // Fills all the groups that stay open and leaves two posts for a packed one, which finish has
    // to close before it is full.
    const int posts = kPostsPerGroup * kOpenPostGroups + 2;
    for (int i = 0; i < posts; ++i)
        groups.add(html, i < kPostsPerGroup * kOpenPostGroups ? "a-b" : "--><x>%2D-%", i + 1);
    groups.finish(html);
    std::string want;
    for (int g = 0; g < kOpenPostGroups; ++g) {
        want += "<g style=\"content-visibility: auto\">";
        for (int i = 0; i < kPostsPerGroup; ++i)
            want += "a-b\r\n";
        want += "</div>";
    }
    // A packed group is hidden, keeps its posts inside an HTML comment and carries the number of
    // its first post.
    want += "<g style=\"content-visibility: hidden\" data-zh=\"" + std::to_string(kPostsPerGroup * kOpenPostGroups + 1) + "\"><!--";
    // Dashes become %2D, so that no post can end the comment. The percent sign becomes %25, or a
    // %2D typed in a post would later read as a dash: here it turns into %252D.
    want += "%2D%2D><x>%252D%2D%25\r\n%2D%2D><x>%252D%2D%25\r\n--></div>";
    EXPECT_EQ(html, want);
    // The comment's end takes 3 bytes and the closing tag 6. The search finds the first match, so
    // nothing earlier ends the comment.
    EXPECT_EQ(html.find("-->"), html.size() - 9) << "the comment ends where the group does";
}

// A group is opened by the first add and not by the constructor, so a run without posts leaves no
// empty box behind.
TEST(PostContainment, NothingWrittenNothingClosed)
{
    PostGroups groups("<g>");
    std::string html;
    groups.finish(html);
    EXPECT_EQ(html, "");
}

}  // namespace
