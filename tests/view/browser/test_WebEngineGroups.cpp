// The browser over the real Qt WebEngine (offscreen): long threads written
// with their posts in groups, laid out only near the view, let go far from
// it, packed as text until the view comes, and searched through.
#include "support/PageScript.h"
#include "WebEngineBrowserFixture.h"
#include "view/browser/WebEngineBrowser.h"
#include "view/render/PostContainment.h"
#include "view/render/SkinTemplate.h"

#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QApplication>
#include <QCoreApplication>
#include <QWindow>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <algorithm>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

using namespace webenginetest;

// A thread written with its posts in groups that the engine lays out only
// near the view: a jump lays out what the view shows, never the posts it
// passes over; the groups not laid out stand with a guessed height.
namespace {

std::string groupedThreadHeader() { return "<html><head><title>t</title></head><body><dl>\r\n"; }

std::string groupedThreadPost(int n) {
    std::string s = "<dt><a name=\"" + std::to_string(n) + "\"></a>" + std::to_string(n) + " name<dd>";
    for (int line = 0; line <= n % 5; ++line) s += "line " + std::to_string(line) + " of post " + std::to_string(n) + "<br>";
    return s;
}

constexpr int kGroupedPosts = 2500;

// Where the anchor of post n stands in the view.
double anchorInView(WebEngineBrowser& b, int n) {
    return evaluate(b, QStringLiteral("document.getElementsByName('%1')[0].getBoundingClientRect().top").arg(n))
        .toDouble();
}

void waitForFrames(WebEngineBrowser& b) { ASSERT_TRUE(testsupport::waitForFrames(b)); }

// Whether group i (from 0) is laid out, has never been, or was let go.
QString groupState(WebEngineBrowser& b, int i) {
    return evaluate(b, QStringLiteral("(function () { var c = window.__zavel2.cv, g = c.list[%1];"
                                      " return g.classList.contains(c.off) ? 'gone' :"
                                      " g.style.contentVisibility === 'visible' ? 'laid' : 'guessed'; })()")
                           .arg(i))
        .toString();
}

// The reading place as the page tells it: [post, offset].
QVariantList placeInPage(WebEngineBrowser& b) { return evaluate(b, "window.__zavel2.where()").toList(); }

// Writes the posts in groups, as the thread view does.
void writeGrouped(WebEngineBrowser& b, const std::string& header, const std::function<std::string(int)>& post,
                  const std::string& footer, int posts = kGroupedPosts) {
    PostGroups groups(b.postGroupTag(), b.packsPostGroups());
    std::string grouped;
    for (int i = 1; i <= posts; ++i) groups.add(grouped, post(i), i);
    groups.finish(grouped);
    b.openDocument();
    b.write(header);
    b.write(grouped);
    b.write(footer);
    b.closeDocument();
    ASSERT_TRUE(b.processPending(kLiveness));
}

}  // namespace

TEST_F(WebEngineBrowserTest, AJumpLaysOutOnlyWhatTheViewShows) {
    std::string posts;
    for (int n = 1; n <= kGroupedPosts; ++n) posts += groupedThreadPost(n) + "\r\n";
    browser.navigate(kBlankPageUrl);
    browser.openDocument();
    browser.write(groupedThreadHeader() + posts + "</dl></body></html>");
    browser.closeDocument();
    const double wholeHeight = evaluate(browser, "document.documentElement.scrollHeight").toDouble();

    ASSERT_FALSE(browser.postGroupTag().empty());
    browser.navigate(kBlankPageUrl);
    ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, groupedThreadHeader(), groupedThreadPost, "</dl></body></html>"));
    EXPECT_EQ(evaluate(browser, "document.querySelectorAll('dl > div').length").toInt(),
              (kGroupedPosts + kPostsPerGroup - 1) / kPostsPerGroup);
    // The groups not laid out take their height from those that are, so
    // the scroll bar is about right from the start.
    EXPECT_NEAR(evaluate(browser, "document.documentElement.scrollHeight").toDouble(), wholeHeight,
                wholeHeight * 0.05);
    EXPECT_TRUE(evaluate(browser, "var g = document.querySelectorAll('dl > div'); g[g.length - 1].style.containIntrinsicSize")
                    .toString()
                    .endsWith(QLatin1String("px")))
        << "the last group takes the measured guess in place of the written one";

    // A jump far down shows the post at the top of the view at once; the
    // groups it passed over stay as they were.
    browser.scrollToAnchor("2400");
    EXPECT_NEAR(anchorInView(browser, 2400), 0, 1.0);
    EXPECT_EQ(browser.readingAnchor(), (ReadingAnchor{2400, 0}));
    EXPECT_EQ(browser.scrollTop(), qRound(evaluate(browser, "window.scrollY").toDouble()));
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    EXPECT_NEAR(anchorInView(browser, 2400), 0, 1.0) << "the view stays on the post once the page has drawn it";
    for (int i = 5; i < 45; ++i) EXPECT_EQ(groupState(browser, i), QStringLiteral("guessed")) << "group " << i;
    EXPECT_EQ(groupState(browser, (2400 - 1) / kPostsPerGroup), QStringLiteral("laid"));
    EXPECT_NEAR(evaluate(browser, "document.documentElement.scrollHeight").toDouble(), wholeHeight,
                wholeHeight * 0.05)
        << "the scroll bar stays near the true one";

    // The end of the page, as Ctrl+End takes the view there: the view
    // stays at the end while what it shows takes its true height.
    evaluate(browser, "window.scrollTo(0, document.documentElement.scrollHeight); 0");
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    EXPECT_TRUE(evaluate(browser, "window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 1")
                    .toBool());
    const double last = anchorInView(browser, kGroupedPosts);
    EXPECT_GT(last, 0);
    EXPECT_LT(last, evaluate(browser, "window.innerHeight").toDouble());
    EXPECT_EQ(groupState(browser, 20), QStringLiteral("guessed"));
}

// Scrolling up from a jump far down: each group the view comes to is laid
// out as it comes, above the view, and the engine's scroll anchoring keeps
// what the reader sees where it is, however far the guess was from the
// true height.
TEST_F(WebEngineBrowserTest, GroupsLaidOutAboveTheViewDoNotMoveIt) {
    // Groups of short posts and groups of tall ones in turn: the guess, the
    // mean of the groups laid out, is far from each one's true height.
    const auto tall = [](int n) {
        std::string s = groupedThreadPost(n);
        if ((n - 1) / kPostsPerGroup % 2 == 1)
            for (int line = 0; line < 10; ++line) s += "more of post " + std::to_string(n) + "<br>";
        return s;
    };
    browser.navigate(kBlankPageUrl);
    ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, groupedThreadHeader(), tall, "</dl></body></html>"));
    browser.scrollToAnchor("2000");
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    const int h = evaluate(browser, "window.innerHeight").toInt();
    for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(step);
        evaluate(browser, QStringLiteral("window.scrollBy(0, %1); 0").arg(-h));
        // The post the view shows as the scroll left it, before the page
        // draws (the one at its top, or the first below where the top
        // stands in a group not laid out yet), and where it stands; once
        // the page has drawn, with the groups above laid out, it stands
        // there still.
        const QVariantList before = placeInPage(browser);
        ASSERT_EQ(before.size(), 2);
        const int post = before.value(0).toInt();
        const double inView = anchorInView(browser, post);
        EXPECT_NEAR(inView, -before.value(1).toDouble(), 1.0);
        ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
        ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
        EXPECT_NEAR(anchorInView(browser, post), inView, 1.0) << "post " << post;
    }
    EXPECT_LT(placeInPage(browser).value(0).toInt(), 1900) << "the view went up past a few groups";
    int laid = 0;
    for (int i = 0; i < 30; ++i) laid += groupState(browser, i) == QStringLiteral("guessed") ? 0 : 1;
    EXPECT_EQ(laid, 1) << "only the groups near the view are laid out (the first, at the start)";
}

// The reading place by its post: the post at the top of the view and the
// offset into it come back exactly, in a document written anew, whatever
// its offsets in the page; without that post, the offset counts.
TEST_F(WebEngineBrowserTest, AReadingPlaceComesBackByItsPost) {
    browser.navigate(kBlankPageUrl);
    ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, groupedThreadHeader(), groupedThreadPost, "</dl></body></html>"));
    browser.scrollToAnchor("1800");
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    evaluate(browser, "window.scrollBy(0, 10); 0");
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    const ReadingAnchor place = browser.readingAnchor();
    const int top = browser.scrollTop();
    EXPECT_EQ(place, (ReadingAnchor{1800, 10}));
    EXPECT_EQ(placeInPage(browser), (QVariantList{place.post, place.offset}));
    EXPECT_NEAR(anchorInView(browser, place.post), -place.offset, 1.0);

    // Written anew, opened at the top: the place comes back by its post,
    // while the offset given is far from where that post now stands.
    for (const char* how : {"the first time", "again"}) {
        SCOPED_TRACE(how);
        ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, groupedThreadHeader(), groupedThreadPost, "</dl></body></html>"));
        browser.setReadingPlace(100, place);
        EXPECT_EQ(browser.readingAnchor(), place) << "the place asked for counts until the page tells";
        ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
        EXPECT_NEAR(anchorInView(browser, place.post), -place.offset, 1.0);
        EXPECT_EQ(browser.readingAnchor(), place);
        EXPECT_NEAR(browser.scrollTop(), top, top * 0.1) << "the offset in the page is about the same";
    }

    // A shorter document, without that post: the offset.
    ASSERT_NO_FATAL_FAILURE(
        writeGrouped(browser, groupedThreadHeader(), groupedThreadPost, "</dl></body></html>", 1000));
    browser.setReadingPlace(3000, place);
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    EXPECT_NEAR(evaluate(browser, "window.scrollY").toDouble(), 3000, 1.0);
    EXPECT_NEAR(browser.scrollTop(), 3000, 1.0);
    EXPECT_GT(browser.readingAnchor().post, 1);

    // A document without post anchors tells no place.
    browser.openDocument();
    browser.write("<html><body>" + std::string(3000, 'x') + "</body></html>");
    browser.closeDocument();
    browser.setScrollTop(0);
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    EXPECT_FALSE(browser.readingAnchor().known());
}

TEST_F(WebEngineBrowserTest, NewPostsAfterGroupsAreLaidOutInView) {
    PostGroups groups(browser.postGroupTag(), browser.packsPostGroups());
    std::string grouped;
    for (int n = 1; n <= 300; ++n) groups.add(grouped, groupedThreadPost(n), n);
    groups.finish(grouped);
    browser.navigate(kBlankPageUrl);
    browser.openDocument();
    browser.write(groupedThreadHeader() + grouped);
    browser.markEnd();
    browser.write("</dl></body></html>");
    browser.closeDocument();
    browser.scrollToAnchor("300");
    ASSERT_TRUE(browser.processPending(kLiveness));
    ASSERT_TRUE(browser.cutAtMark());
    for (int n = 301; n <= 340; ++n) browser.write(groupedThreadPost(n) + "\r\n");
    browser.closeDocument();
    EXPECT_EQ(evaluate(browser, "document.getElementsByName('301')[0].closest('dl') === document.querySelector('dl')")
                  .toBool(),
              true)
        << "the new post stands in the skin's list, after the groups";
    EXPECT_EQ(evaluate(browser, "var g = document.querySelectorAll('dl > div'); g[g.length - 1].style.contentVisibility")
                  .toString(),
              QStringLiteral("visible"));
    // A post outside every group names the reading place too.
    evaluate(browser, "document.getElementsByName('305')[0].scrollIntoView(true); 0");
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    EXPECT_EQ(browser.readingAnchor(), (ReadingAnchor{305, 0}));
}

// A long thread read far down keeps laid out only the groups near the view:
// those the view has left far behind are let go, their posts out of the
// layout, while each keeps the room it took, whatever margins the skin gives
// its posts; a jump back, a search or a selection brings them back.
namespace {

struct PostMarkup {
    const char* name;
    std::string header;
    std::string (*post)(int n);
    std::string footer;
};

std::string plainDlPost(int n) { return groupedThreadPost(n); }

// One block per post, with margins that meet those of the next post.
std::string marginDivPost(int n) {
    std::string s = "<div class=\"r\"><a name=\"" + std::to_string(n) + "\"></a>" + std::to_string(n) + " name<br>";
    for (int line = 0; line <= n % 4; ++line) s += "line " + std::to_string(line) + " of post " + std::to_string(n) + "<br>";
    return s + "</div>";
}

// One list per post, its answer with a bottom margin of its own.
std::string marginDlPost(int n) {
    std::string s = "<dl><dt><a name=\"" + std::to_string(n) + "\"></a>" + std::to_string(n) + " name</dt><dd>";
    for (int line = 0; line <= n % 3; ++line) s += "line " + std::to_string(line) + " of post " + std::to_string(n) + "<br>";
    return s + "</dd></dl>";
}

const PostMarkup kPostMarkups[] = {
    {"dt and dd in one list", groupedThreadHeader(), plainDlPost, "</dl></body></html>"},
    {"a block a post, with margins",
     "<html><head><style>.r { margin: 12px 0 20px 0; padding: 2px }</style></head><body>\r\n", marginDivPost,
     "</body></html>"},
    {"a list a post, dd with a bottom margin",
     "<html><head><style>dd { margin-bottom: 1.5em }</style></head><body>\r\n", marginDlPost, "</body></html>"},
};

// Jumps to post n and waits until the page has drawn it.
void jumpTo(WebEngineBrowser& b, const char* n) {
    b.scrollToAnchor(n);
    ASSERT_TRUE(b.processPending(kLiveness));
    ASSERT_NO_FATAL_FAILURE(waitForFrames(b));
}

// How many groups are laid out as usual, and how many are let go (their
// posts out of the layout, or packed again).
int laidOutGroups(WebEngineBrowser& b) {
    return evaluate(b, "var n = 0, g = document.querySelectorAll('body > div:not(.r), dl > div');"
                       " for (var i = 0; i < g.length; ++i) if (g[i].style.contentVisibility === 'visible') ++n; n")
        .toInt();
}
int letGoGroups(WebEngineBrowser& b) {
    return evaluate(b, "var n = 0, c = window.__zavel2.cv;"
                       " for (var i = 0; i < c.list.length; ++i) { var g = c.list[i], f = g.firstElementChild;"
                       " if (g.classList.contains(c.off) && (f ? getComputedStyle(f).display === 'none' :"
                       " g.hasAttribute('data-zh'))) ++n; } n")
        .toInt();
}

// The room group i takes: its height, and the distance from its top to the
// top of the next group; and where post n stands below its top.
QVariantList groupRoom(WebEngineBrowser& b, int i, int n) {
    return evaluate(b, QStringLiteral("(function () { var l = window.__zavel2.cv.list, g = l[%1].getBoundingClientRect();"
                                      " var a = document.getElementsByName('%2')[0], f = l[%1].classList.contains("
                                      "window.__zavel2.cv.off);"
                                      " return [g.height, l[%1 + 1].getBoundingClientRect().top - g.top,"
                                      " f ? -1 : a.getBoundingClientRect().top - g.top]; })()")
                           .arg(i)
                           .arg(n))
        .toList();
}

}  // namespace

TEST_F(WebEngineBrowserTest, GroupsFarFromTheViewAreLetGoAndKeepTheirRoom) {
    for (const PostMarkup& markup : kPostMarkups) {
        SCOPED_TRACE(markup.name);
        browser.navigate(kBlankPageUrl);
        ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, markup.header, markup.post, markup.footer));
        const int g1000 = (1000 - 1) / kPostsPerGroup;
        ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "1000"));
        ASSERT_EQ(groupState(browser, g1000), QStringLiteral("laid"));
        ASSERT_EQ(groupState(browser, g1000 + 1), QStringLiteral("laid"));
        const QVariantList laid = groupRoom(browser, g1000, 1000);

        ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "2400"));
        EXPECT_NEAR(anchorInView(browser, 2400), 0, 1.0) << "the view stayed on the post";
        EXPECT_EQ(groupState(browser, g1000), QStringLiteral("gone"));
        EXPECT_GE(letGoGroups(browser), 2) << "the groups far above are let go";
        EXPECT_LE(laidOutGroups(browser), 4) << "only the groups near the view stay laid out";
        const QVariantList let = groupRoom(browser, g1000, 1000);
        EXPECT_NEAR(let.value(0).toDouble(), laid.value(0).toDouble(), 0.5) << "its height";
        EXPECT_NEAR(let.value(1).toDouble(), laid.value(1).toDouble(), 0.5) << "the room to the next group";

        // Back to the posts let go: laid out again, where they were.
        ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "1000"));
        EXPECT_NEAR(anchorInView(browser, 1000), 0, 1.0);
        EXPECT_EQ(groupState(browser, g1000), QStringLiteral("laid"));
        const QVariantList again = groupRoom(browser, g1000, 1000);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(again.value(k).toDouble(), laid.value(k).toDouble(), 0.5) << k;
        EXPECT_TRUE(evaluate(browser, "var e = document.elementFromPoint(30, 3);"
                                      " e !== null && e.textContent.indexOf('1000 name') >= 0")
                        .toBool())
            << "the post is drawn where the view stands";
    }
}

// A narrower view wraps the posts anew: the groups let go take the height
// they had as their guess, and are laid out again when the view comes.
TEST_F(WebEngineBrowserTest, GroupsLetGoAreLaidOutAgainAfterTheViewsWidthChanges) {
    const PostMarkup& markup = kPostMarkups[1];
    // Posts of several lengths, so that a narrower view wraps some of them.
    const auto postAt = [&](int n) {
        std::string p = markup.post(n);
        std::string words;
        for (int i = 0; i < n % 7 * 6; ++i) words += "word ";
        return p.insert(p.size() - 6, words);  // before its "</div>"
    };
    browser.navigate(kBlankPageUrl);
    ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, markup.header, postAt, markup.footer));
    const int g2000 = (2000 - 1) / kPostsPerGroup;
    ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "2000"));
    const double wide = groupRoom(browser, g2000, 2000).value(0).toDouble();
    ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "100"));
    ASSERT_EQ(groupState(browser, g2000), QStringLiteral("gone"));

    browser.resize(300, 600);
    ASSERT_TRUE(waitUntil([&] { return evaluate(browser, "window.__zavel2.cv.width").toInt() == 300; }));
    EXPECT_EQ(letGoGroups(browser), 0) << "no height kept from the wider view holds";
    ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "2000"));
    EXPECT_NEAR(anchorInView(browser, 2000), 0, 1.0);
    EXPECT_GT(groupRoom(browser, g2000, 2000).value(0).toDouble(), wide + 100) << "laid out at the new width";
    EXPECT_TRUE(evaluate(browser, "var e = document.elementFromPoint(10, 3);"
                                  " e !== null && e.textContent.indexOf('2000 name') >= 0")
                    .toBool());
}

// A selection that reaches into groups let go or never laid out takes their
// posts in whole: what is copied is what the thread says.
TEST_F(WebEngineBrowserTest, ASelectionReachingGroupsNotLaidOutHoldsTheirText) {
    browser.navigate(kBlankPageUrl);
    ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, groupedThreadHeader(), groupedThreadPost, "</dl></body></html>"));
    ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "1500"));
    ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "2400"));
    ASSERT_GE(letGoGroups(browser), 1);
    browser.selectAll();
    EXPECT_TRUE(waitUntil([&] {
        const QString text = evaluate(browser, "window.getSelection().toString()").toString();
        return text.contains(QLatin1String("line 0 of post 5")) && text.contains(QLatin1String("line 0 of post 1500")) &&
               text.contains(QLatin1String("line 0 of post 700"));
    }));
    EXPECT_EQ(letGoGroups(browser), 0) << "while the selection holds them";

    // A selection from one post into another far below (as a drag or
    // Shift+click makes it) takes every group between them.
    evaluate(browser, "window.getSelection().removeAllRanges(); 0");
    ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "1500"));
    ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "2400"));
    ASSERT_GE(letGoGroups(browser), 1);
    evaluate(browser, "var a = document.getElementsByName('5')[0], b = document.getElementsByName('2400')[0];"
                      " window.getSelection().setBaseAndExtent(a, 0, b, 0); 0");
    EXPECT_TRUE(waitUntil([&] {
        const QString text = evaluate(browser, "window.getSelection().toString()").toString();
        return text.contains(QLatin1String("line 0 of post 5")) && text.contains(QLatin1String("line 0 of post 1500")) &&
               text.contains(QLatin1String("line 0 of post 700"));
    }));
    // (Groups below the selection's end may go as usual.)
    EXPECT_EQ(evaluate(browser, QStringLiteral("var n = 0, c = window.__zavel2.cv;"
                                               " for (var i = 0; i < %1; ++i) if (c.list[i].classList.contains(c.off) ||"
                                               " c.list[i].hasAttribute('data-zh')) ++n; n")
                                    .arg((2400 - 1) / kPostsPerGroup))
                  .toInt(),
              0)
        << "while the selection holds them";
}

// Past the first groups, a long thread's posts stand packed, as text, until
// the view comes to them: the page holds few elements however long the
// thread, and a packed post comes back as written, whatever bytes it holds
// (dashes and percents that could end or fake the packing, a comment of its
// own, Japanese text), by its number or by another anchor name.
namespace {

std::string awkwardPost(int n) {
    std::string s = "<dt><a name=\"" + std::to_string(n) + "\"></a>" + std::to_string(n) + " name<dd>";
    if (n % 10 == 0) s += "<a name=\"x-" + std::to_string(n) + "\"></a>";
    s += "a -- b --> c --!> d %2D e %25 f % g - h <!-- hidden " + std::to_string(n) + " --> ";
    s += utf8ToSjis("日本語の書き込み ") + std::to_string(n) + "<br>";
    return s;
}

// The text of posts from..to of the page (each from its anchor), as
// written; "" where an anchor is not there.
QString postsText(WebEngineBrowser& b, int from, int to) {
    return evaluate(b, QStringLiteral("(function () { var a = document.getElementsByName('%1')[0],"
                                      " e = document.getElementsByName('%2')[0]; if (!a || !e) return '';"
                                      " var r = document.createRange(); r.setStartBefore(a); r.setEndBefore(e);"
                                      " return r.toString(); })()")
                           .arg(from)
                           .arg(to + 1))
        .toString();
}

}  // namespace

TEST_F(WebEngineBrowserTest, PackedPostsComeBackAsWrittenWhenTheViewComes) {
    std::string plain;
    for (int n = 1; n <= kGroupedPosts; ++n) plain += awkwardPost(n) + "\r\n";
    browser.navigate(kBlankPageUrl);
    browser.openDocument();
    browser.write(groupedThreadHeader() + plain + "</dl></body></html>");
    browser.closeDocument();
    ASSERT_TRUE(browser.processPending(kLiveness));
    const QString written = postsText(browser, 1201, 1219);
    ASSERT_TRUE(written.contains(QStringLiteral("a -- b --> c --!> d %2D e %25 f % g - h")));
    ASSERT_FALSE(written.contains(QLatin1String("hidden")));

    ASSERT_TRUE(browser.packsPostGroups());
    browser.navigate(kBlankPageUrl);
    ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, groupedThreadHeader(), awkwardPost, "</dl></body></html>"));
    EXPECT_LT(evaluate(browser, "document.getElementsByTagName('*').length").toInt(), 1000)
        << "the packed posts are no elements";
    EXPECT_EQ(evaluate(browser, "document.getElementsByName('1201').length").toInt(), 0);

    // By number: the posts come back whole, each byte as written.
    browser.scrollToAnchor("1201");
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_NEAR(anchorInView(browser, 1201), 0, 1.0);
    EXPECT_EQ(browser.readingAnchor(), (ReadingAnchor{1201, 0}));
    EXPECT_EQ(postsText(browser, 1201, 1219), written);
    EXPECT_EQ(evaluate(browser, "var w = document.createTreeWalker(document.getElementsByName('1210')[0].closest('div'),"
                                " NodeFilter.SHOW_COMMENT), n = 0, c;"
                                " while ((c = w.nextNode())) if (c.data === ' hidden 1210 ') ++n; n")
                  .toInt(),
              1)
        << "a post's own comment stays one";

    // By another name, in a group far below: found, and only that group is
    // made elements.
    browser.scrollToAnchor("x-2210");
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_NEAR(evaluate(browser, "document.getElementsByName('x-2210')[0].getBoundingClientRect().top").toDouble(), 0,
                1.0);
    EXPECT_EQ(evaluate(browser, "document.getElementsByName('1900').length").toInt(), 0);
    // No such post: the view stays where it is.
    browser.scrollToAnchor("99999");
    browser.scrollToAnchor("x-99999");
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_NEAR(evaluate(browser, "document.getElementsByName('x-2210')[0].getBoundingClientRect().top").toDouble(), 0,
                1.0);

    // Left far behind, a group is packed again, unless its posts were
    // changed while they were elements: then they stay as changed.
    browser.scrollToAnchor("1001");
    ASSERT_TRUE(browser.processPending(kLiveness));
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    evaluate(browser, "var t = document.getElementsByName('1001')[0].nextSibling; t.data = t.data + ' changed'; 0");
    browser.scrollToAnchor("2400");
    ASSERT_TRUE(browser.processPending(kLiveness));
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    const int g1201 = (1201 - 1) / kPostsPerGroup, g1001 = (1001 - 1) / kPostsPerGroup;
    EXPECT_EQ(groupState(browser, g1201), QStringLiteral("gone"));
    EXPECT_EQ(evaluate(browser, "document.getElementsByName('1201').length").toInt(), 0) << "packed again";
    EXPECT_EQ(groupState(browser, g1001), QStringLiteral("gone"));
    EXPECT_TRUE(evaluate(browser, "document.getElementsByName('1001')[0].nextSibling.data.indexOf(' changed') > 0")
                    .toBool());
    browser.scrollToAnchor("1201");
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_EQ(postsText(browser, 1201, 1219), written) << "made again from its text";
}

// A search goes through packed posts without making elements of those that
// cannot hold a hit, and still finds each hit: one written with a
// character reference, one that runs from one packed group into the next,
// one in either case of its letters, one across tags and a comment, one of
// characters HTML writes otherwise; and the next hit from there.
namespace {

std::string searchedPost(int n) {
    std::string s = "<dt><a name=\"" + std::to_string(n) + "\"></a>" + std::to_string(n) + " name<dd>post " +
                    std::to_string(n) + " and some words more, as a post has them";
    if (n == 900) s += utf8ToSjis(" &#12354;いう");
    if (n == 1200) s += utf8ToSjis(" 境目");
    if (n == 1700) s += " MiXeD case";
    if (n == 1600) s += utf8ToSjis(" 分<b title=\"a>b\">断</b><!-- x -->語");
    if (n == 1650) s += " a &lt;b&gt; &amp; c";
    if (n == 1660) s += " x-y%z";
    if (n == 2100) s += utf8ToSjis(" 目印");
    if (n == 2300) s += utf8ToSjis(" 目印");
    return s + "<br>";
}

}  // namespace

TEST_F(WebEngineBrowserTest, ASearchThroughPackedPostsFindsEachHit) {
    browser.navigate(kBlankPageUrl);
    ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, groupedThreadHeader(), searchedPost, "</dl></body></html>"));
    std::string bookmark;
    const auto find = [&](const char* utf8, bool fromLast = false) {
        bool done = false, found = false;
        browser.findInPage(Browser::FindRequest{utf8ToSjis(utf8), false, fromLast ? bookmark : std::string()},
                           [&](const Browser::FindResult& r) {
                               found = r.found;
                               if (found) bookmark = r.bookmark;
                               done = true;
                           });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return found ? evaluate(browser, "window.getSelection().toString()").toString().simplified() : QString();
    };
    const auto groupsMade = [&] {
        return evaluate(browser, "var c = window.__zavel2.cv, n = 0;"
                                 " for (var i = 0; i < c.list.length; ++i) if (!c.list[i].hasAttribute('data-zh')) ++n; n")
            .toInt();
    };
    const int before = groupsMade();
    EXPECT_EQ(find("目印"), QString::fromUtf8("目印"));
    EXPECT_NEAR(anchorInView(browser, 2100), 0, evaluate(browser, "window.innerHeight").toDouble());
    EXPECT_LE(groupsMade(), before + 4) << "the groups passed over stay packed";
    const auto groupsRead = [&] {
        return evaluate(browser, "var f = window.__zavel2find, c = window.__zavel2.cv, n = 0;"
                                 " for (var i = 5; i < 100; ++i) if (f.texts.has(c.list[i])) ++n; n")
            .toInt();
    };
    EXPECT_EQ(groupsRead(), 3)
        << "nor were they read, but for the group of post 900 (its reference) and the two beside it";
    // Once the next hit is searched ahead and the rest of the page read, the
    // groups passed over are still unread: their texts would stay with the
    // page.
    EXPECT_TRUE(waitUntil([&] {
        return evaluate(browser, "var f = window.__zavel2find; !!(f.pre && f.pre.done && !f.filling)").toBool();
    }));
    EXPECT_EQ(groupsRead(), 3) << "packed groups are not read ahead";
    EXPECT_EQ(find("目印", true), QString::fromUtf8("目印"));
    EXPECT_NEAR(anchorInView(browser, 2300), 0, evaluate(browser, "window.innerHeight").toDouble());

    EXPECT_EQ(find("あいう"), QString::fromUtf8("あいう")) << "written as a reference";
    EXPECT_EQ(find("境目 1201 name"), QString::fromUtf8("境目 1201 name")) << "from one packed group into the next";
    EXPECT_EQ(find("mixed CASE"), QStringLiteral("MiXeD case"));
    EXPECT_EQ(find("分断語"), QString::fromUtf8("分断語")) << "across tags and a comment";
    EXPECT_EQ(find("a <b> & c"), QStringLiteral("a <b> & c"));
    EXPECT_EQ(find("x-y%z"), QStringLiteral("x-y%z"));
    EXPECT_EQ(find("目印なし"), QString());
}

