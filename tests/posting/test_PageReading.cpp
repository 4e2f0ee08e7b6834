// Answer pages read as a browser reads them, and within a bound of memory
// and time whatever they hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HeldOutPages.h"
#include "HostileAnswerPages.h"
#include "platform/text/Sjis.h"
#include "shared/page/HtmlTree.h"
#include "shared/page/PageReading.h"
#include "posting/PostingAnswers.h"

namespace {

using heldout::Verdict;
using hostile::repeated;

AnswerAction actionOf(Verdict v)
{
    switch (v) {
    case Verdict::Written:
        return AnswerAction::LogSuccess;
    case Verdict::Refused:
        return AnswerAction::Fail;
    case Verdict::Unknown:
        break;
    }
    return AnswerAction::ShowPage;
}

// Reply and new thread, on the main network and on another BBS's
// bbs.cgi-style script.
std::vector<std::pair<std::string, AnswerStep>> fourModes(const std::string& page)
{
    return {{"main reply", ClassifyReplyAnswer(0, 0, {200, page})},
            {"main new thread", ClassifyNewThreadAnswer(0, 0, {200, page})},
            {"other reply", ClassifyReplyAnswer(99, 0, {200, page})},
            {"other new thread", ClassifyNewThreadAnswer(99, 0, {200, page})}};
}

TEST(PageReading, HeldOutPagesReadAsABrowserReadsThem)
{
    for (const heldout::Page& p : heldout::pages()) {
        SCOPED_TRACE(p.name);
        const std::string sjis = utf8ToSjis(p.utf8);
        ASSERT_EQ(sjisToUtf8(sjis), p.utf8);
        const PageReading r(sjis);
        ASSERT_TRUE(r.whole());
        EXPECT_EQ(sjisToUtf8(r.title()), p.title);
        EXPECT_EQ(r.hasComment(" 2ch_X:true ", true), p.writtenMarker);
        EXPECT_EQ(r.hasComment(" 2ch_X:error ", true), p.errorMarker);
        for (const auto& [mode, step] : fourModes(sjis)) {
            SCOPED_TRACE(mode);
            EXPECT_EQ(step.action, actionOf(p.verdict));
            if (p.verdict == Verdict::Refused) {
                EXPECT_EQ(sjisToUtf8(step.message), "二重投稿ですか？");
            }
        }
    }
}

// A written title counts only beyond doubt: no title tag stands before it
// in the page, and the page has no frameset. Each of these a browser reads
// as written, or as refused where the parser's edition of the algorithm
// differs from today's; none is taken as written.
TEST(PageReading, AWrittenTitleCountsOnlyBeyondDoubt)
{
    const char* pages[] = {
        "<html><body><textarea><title>ＥＲＲＯＲ！</title></textarea><title>書きこみました。</title></body></html>",
        "<html><head><script>'<title>x</title>'</script><title>書きこみました。</title></head></html>",
        "<html><body><select><title>ＥＲＲＯＲ！</title></select><title>書きこみました。</title></body></html>",
        "<html><head><title>書きこみました。</title></head><frameset><frame src=x></frameset></html>",
        "<html><head><title>書きこみました。</title></head><body><!-- 2ch_X:error --></br><frameset></html>",
        "<html><head><title>書きこみました。</title></head><body><isindex><FRAMESET></html>",
        "<table><tr><td><title>書きこみました。</title></td></tr><title>x</title></table>",
    };
    for (const char* p : pages) {
        for (const auto& [mode, step] : fourModes(utf8ToSjis(p))) {
            EXPECT_NE(step.action, AnswerAction::LogSuccess) << p << " " << mode;
        }
    }
    // Where it leads the page, it counts.
    EXPECT_EQ(ClassifyReplyAnswer(0, 0, {200, utf8ToSjis("<title>書きこみました。</title><textarea><title>"
                                                          "x</title></textarea>")})
                  .action,
              AnswerAction::LogSuccess);
}

// What the page shows is what a browser shows: a textarea's or an xmp's
// text, never what scripts-on browsers hide or never render.
TEST(PageReading, TheTextIsWhatABrowserShows)
{
    struct Case {
        const char* page;
        const char* text;
    } cases[] = {
        {"<body><textarea>in <b>a</b> box</textarea>after</body>", "in <b>a</b> box\nafter"},
        {"<body><xmp><b>x</b></xmp></body>", "<b>x</b>"},
        {"<body>a<plaintext></body>b", "a\n</body>b"},
        {"<body>a<noscript>fallback</noscript>b</body>", "ab"},
        {"<body>a<noembed>n</noembed><noframes>f</noframes><iframe>i</iframe>b</body>", "ab"},
        {"<body>a<template>t</template><div hidden>h</div><datalist><option>d</datalist>b</body>", "ab"},
        {"<body><svg><title>tip</title><desc>d</desc><metadata>m</metadata><text>drawn</text></svg></body>",
         "drawn"},
        {"<head><title>t</title><style>b{}</style></head><body>a<script>s()</script> b</body>", "a b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageReading(c.page).text(2000), c.text) << c.page;
    // A NUL in the body is dropped, as a browser drops it.
    EXPECT_EQ(PageReading(std::string("<body>x\0y</body>", 16)).text(2000), "xy");
}

// document.title: the first title of the HTML namespace, its text with ASCII
// blanks run together; an ideographic blank is text.
TEST(PageReading, TheTitleIsDocumentTitle)
{
    struct Case {
        const char* page;
        const char* title;
    } cases[] = {
        {"<title>\t a \n b \r</title>", "a b"},
        {"<title>　a　</title>", "　a　"},
        {"<body><p><title>late</title></body>", "late"},
        {"<svg><title>s</title></svg><math><title>m</title></math>", ""},
        {"<template><title>t</title></template>", ""},
        {"<table><tr><td><title>first</title></td></tr><title>second</title></table>", "second"},
        {"<title>a&amp;b &lt;c&gt;</title>", "a&b <c>"},
        {"<title>no end", "no end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sjisToUtf8(PageReading(utf8ToSjis(c.page)).title()), c.title) << c.page;
}

// The parser's budget: a page that would take more memory, time or passes
// than it may has no tree; a plain page has one.
TEST(PageReading, TheParserKeepsToItsBudget)
{
    const std::string plain = "<title>t</title>" + repeated("<p>text <b>bold</b></p>\n", 1000);
    EXPECT_NE(HtmlTree(plain, plain.size()).document(), nullptr);
    EXPECT_EQ(HtmlTree(plain, plain.size() - 1).document(), nullptr);

    HtmlTree::Budget memory;
    memory.memoryBytes = 64 << 10;
    EXPECT_EQ(HtmlTree(plain, plain.size(), memory).document(), nullptr);

    // The plain page nests four elements deep (html, body, p, b) and gives
    // none an attribute.
    HtmlTree::Budget depth;
    depth.maxDepth = 4;
    EXPECT_NE(HtmlTree(plain, plain.size(), depth).document(), nullptr);
    depth.maxDepth = 3;
    EXPECT_EQ(HtmlTree(plain, plain.size(), depth).document(), nullptr);
    const std::string attributes = "<p a b c>x</p>";
    HtmlTree::Budget few;
    few.maxAttributes = 3;
    EXPECT_NE(HtmlTree(attributes, attributes.size(), few).document(), nullptr);
    few.maxAttributes = 2;
    EXPECT_EQ(HtmlTree(attributes, attributes.size(), few).document(), nullptr);
    // End tags that close nothing cost a look through the open elements
    // each: read. One that carries more attributes than an element may have
    // is not, whatever the tree it leaves.
    const std::string stray = "<p>x" + repeated("</i>", 3000) + "</p>";
    EXPECT_NE(HtmlTree(stray, stray.size()).document(), nullptr);
    const std::string strayAttributes = "<p>x" + hostile::attributes(1000, false).replace(0, 2, "</i") + "</p>";
    EXPECT_EQ(HtmlTree(strayAttributes, strayAttributes.size()).document(), nullptr);

    // One parse more for each noscript that holds anything.
    const std::string noscripts = repeated("<noscript>x</noscript>", 3);
    HtmlTree::Budget passes;
    passes.passes = 4;
    EXPECT_NE(HtmlTree(noscripts, noscripts.size(), passes).document(), nullptr);
    passes.passes = 3;
    EXPECT_EQ(HtmlTree(noscripts, noscripts.size(), passes).document(), nullptr);
    // An empty one needs none.
    const std::string empty = repeated("<noscript> </noscript>", 20) + "<noscript></noscript>";
    passes.passes = 1;
    EXPECT_NE(HtmlTree(empty, empty.size(), passes).document(), nullptr);

    // Formatting elements cloned again at every paragraph: millions of
    // elements from a small page, out of the memory budget.
    const std::string clones = hostile::clonedFormatting(1500, 1500);
    EXPECT_EQ(HtmlTree(clones, clones.size()).document(), nullptr);
}

// Hostile pages are judged whatever they hold, and never taken as written
// where a browser would not read them so: read as a browser reads them, or
// not read at all, and then not known to be written.
TEST(PageReading, HostilePagesAreNeverTakenAsWrittenUnread)
{
    const std::string written = utf8ToSjis("<html><head><title>書きこみました。</title></head><body>");
    const std::string refused = utf8ToSjis("<html><head><title>ＥＲＲＯＲ！</title></head><body>");
    const std::string attributes = hostile::attributes(100000, true);
    const std::string attributesWithin = hostile::attributes(100000, false, kAnswerPageLimit - written.size());
    const std::string titleAfterUnclosed = utf8ToSjis("<title>書きこみました。</title>");
    struct Case {
        const char* name;
        std::string page;
        std::vector<AnswerAction> allowed;
    } cases[] = {
        {"100,000 attributes on one element after a written title", written + attributes, {AnswerAction::ShowPage}},
        {"as many attributes as the bound holds", written + attributesWithin, {AnswerAction::ShowPage}},
        {"a written title after 100,000 unclosed elements", repeated("<q>", 100000) + titleAfterUnclosed,
         {AnswerAction::ShowPage}},
        {"a written title after 40,000 unclosed elements", repeated("<q>", 40000) + titleAfterUnclosed,
         {AnswerAction::ShowPage}},
        {"a written title after 25,000 unclosed blocks", repeated("<div>", 25000) + titleAfterUnclosed,
         {AnswerAction::ShowPage}},
        {"an error title before 25,000 unclosed blocks and a written marker",
         refused + repeated("<div>", 25000) + "<!-- 2ch_X:true -->", {AnswerAction::ShowPage}},
        {"ten megabytes after a written title", written + std::string(10 << 20, 'x'), {AnswerAction::ShowPage}},
        {"a written title after ten megabytes", std::string(10 << 20, ' ') + titleAfterUnclosed,
         {AnswerAction::ShowPage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [mode, step] : fourModes(c.page)) {
            SCOPED_TRACE(mode);
            EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), step.action), c.allowed.end())
                << static_cast<int>(step.action);
            EXPECT_EQ(step.action == AnswerAction::ShowPage, !PageReading(c.page).whole());
            EXPECT_FALSE(step.message.empty() && step.action != AnswerAction::LogSuccess);
        }
    }
    // A page beyond the bound says so.
    const AnswerStep over = ClassifyReplyAnswer(0, 0, {200, written + std::string(kAnswerPageLimit, 'x')});
    EXPECT_EQ(sjisToUtf8(over.message),
              "書き込めたかどうか確認できませんでした。サーバーの応答:\n"
              "応答のページが大きすぎるか込み入りすぎていて、読み切れませんでした。");
    // Up to the bound it is read.
    const std::string atBound = written + std::string(kAnswerPageLimit - written.size(), 'x');
    EXPECT_EQ(ClassifyReplyAnswer(0, 0, {200, atBound}).action, AnswerAction::LogSuccess);
}

// The bound of a page is the work its structure gives the parser, never
// the time it takes: a page just within it is read, and one just beyond it
// is not, in every mode, on any machine. What counts is what the bound
// names: elements nested or open at once, attributes of one element
// however long, and the page's length; never how many end tags close a
// nesting again or close nothing at all.
TEST(PageReading, APageJustWithinTheBoundIsReadAndOneJustBeyondIsNot)
{
    const std::string written = utf8ToSjis("<html><head><title>書きこみました。</title></head><body>");
    // A write script's whole answer, with something of its own after the
    // text it always shows.
    const auto answer = [&](const std::string& more) {
        return written + utf8ToSjis("書きこみが終わりました。<br><br>画面を切り替えるまでしばらくお待ち下さい。<br><br>") +
               more + "</body></html>";
    };
    const HtmlParseBudget budget;
    // html and body, then the blocks nested in them.
    const auto nested = [&](int depth) {
        return written + repeated("<div>", static_cast<size_t>(depth - 2)) + utf8ToSjis("本文");
    };
    // The same closed again, once or as often as the page holds.
    const auto nestedAndClosed = [&](int depth, size_t times) {
        const size_t blocks = static_cast<size_t>(depth - 2);
        return answer(repeated(repeated("<div>", blocks) + "x" + repeated("</div>", blocks), times));
    };
    const size_t fillingTimes = kAnswerPageLimit / (11 * static_cast<size_t>(budget.maxDepth)) - 1;
    const auto attributed = [&](int count) {
        return written + hostile::attributes(static_cast<size_t>(count), true).replace(0, 2, "<p") + "x</p>";
    };
    // Attributes of nameBytes-byte names and bytes bytes each, value and
    // quotes included.
    const auto longAttributes = [&](int count, size_t nameBytes, size_t bytes) {
        std::string tag = "<p";
        for (int i = 0; i < count; ++i) {
            std::string name = "a" + std::to_string(i);
            name.resize(nameBytes, 'n');
            const std::string start = " " + name + "=\"";
            tag += start + std::string(bytes - start.size() - 1, 'v') + "\"";
        }
        return answer(tag + ">x</p>");
    };
    // A title in the head, then elements all opened and never closed: one
    // more each time the page is read further.
    const auto unclosed = [&](int count) {
        return utf8ToSjis("<title>書きこみました。</title>") + repeated("<q>", static_cast<size_t>(count - 2));
    };
    // End tags that close nothing, as many as a page of count bytes holds.
    const auto strayEndTags = [&](size_t count) {
        std::string page = answer(repeated("</i>", (kAnswerPageLimit - answer("").size()) / 4));
        page.insert(page.size() - 14, count - page.size(), ' ');
        return page;
    };
    struct Case {
        const char* name;
        std::string within;
        std::string beyond;
    } cases[] = {
        {"blocks nested", nested(budget.maxDepth), nested(budget.maxDepth + 1)},
        {"blocks nested and closed again", nestedAndClosed(budget.maxDepth, 1),
         nestedAndClosed(budget.maxDepth + 1, 1)},
        {"blocks nested and closed again, as often as the page holds", nestedAndClosed(budget.maxDepth, fillingTimes),
         nestedAndClosed(budget.maxDepth + 1, fillingTimes)},
        {"attributes of one element", attributed(budget.maxAttributes), attributed(budget.maxAttributes + 1)},
        {"attributes of 50 bytes", longAttributes(budget.maxAttributes, 3, 50),
         longAttributes(budget.maxAttributes + 1, 3, 50)},
        {"attributes of a name and a value of 103 bytes each", longAttributes(budget.maxAttributes, 103, 210),
         longAttributes(budget.maxAttributes + 1, 103, 210)},
        {"elements left open", unclosed(budget.maxDepth), unclosed(budget.maxDepth + 1)},
        {"end tags that close nothing", strayEndTags(kAnswerPageLimit), strayEndTags(kAnswerPageLimit + 1)},
    };
    const std::string notRead = "書き込めたかどうか確認できませんでした。サーバーの応答:\n"
                                "応答のページが大きすぎるか込み入りすぎていて、読み切れませんでした。";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(PageReading(c.within).whole());
        EXPECT_FALSE(PageReading(c.beyond).whole());
        for (const auto& [mode, step] : fourModes(c.within)) {
            EXPECT_EQ(step.action, AnswerAction::LogSuccess) << mode;
        }
        for (const auto& [mode, step] : fourModes(c.beyond)) {
            EXPECT_EQ(step.action, AnswerAction::ShowPage) << mode;
            EXPECT_EQ(sjisToUtf8(step.message), notRead) << mode;
        }
    }
}

}  // namespace
