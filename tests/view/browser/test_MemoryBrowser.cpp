// The recording browser: the written document, the anchor lookup, and the
// events that hovers, clicks and navigation requests raise.
#include "view/browser/MemoryBrowser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives MemoryBrowser without an engine. Opening, writing and closing build up a text that can be
// compared as a whole, while Calls and Writes keep a record of what was asked. The simulate
// methods stand for the user or the page and raise the browser's events; EventLog answers these
// and turns them into lines, so a test checks their order and content together. Its answers also
// decide whether a navigation goes on.
TEST(MemoryBrowserTest, DocumentIsWrittenInPiecesAndRestartedByOpen) {
    MemoryBrowser b;
    b.navigate("http://example.invalid/page.html");
    b.openDocument();
    EXPECT_EQ(b.locationUrl(), kBlankPageUrl);
    EXPECT_TRUE(b.documentOpen());
    b.write("<html><body>");
    b.write("<dl>1</dl>");
    b.write("");
    b.closeDocument();
    EXPECT_FALSE(b.documentOpen());
    EXPECT_EQ(b.documentText(), "<html><body><dl>1</dl>");

    b.openDocument();
    EXPECT_EQ(b.documentText(), "");
    // The empty write is recorded although it adds no text, and the return to the blank page on
    // opening leaves no navigate line of its own.
    const std::vector<std::string> calls = {"navigate http://example.invalid/page.html",
                                            "open", "write", "write", "write", "close", "open"};
    EXPECT_EQ(b.Calls, calls);
    // Opening again empties the document but not the record of earlier writes.
    EXPECT_EQ(b.Writes.size(), 3u);
}

// Late text goes in just before the body's end tag, which is found whatever its case. Post 3 lands
// after post 2 because each write looks for that end again.
TEST(MemoryBrowserTest, WriteAfterCloseAddsToTheEndOfTheBody) {
    MemoryBrowser b;
    b.openDocument();
    b.write("<html><body><dl>1</dl>");
    b.write("</BODY></html>");
    b.closeDocument();
    b.write("<dl>2</dl>");
    b.write("<dl>3</dl>");
    EXPECT_EQ(b.documentText(), "<html><body><dl>1</dl><dl>2</dl><dl>3</dl></BODY></html>");

    // Without a body end the text goes last.
    MemoryBrowser plain;
    plain.openDocument();
    plain.write("<p>a</p>");
    plain.closeDocument();
    plain.write("<p>b</p>");
    EXPECT_EQ(plain.documentText(), "<p>a</p><p>b</p>");
}

TEST(MemoryBrowserTest, AnchorLookupMatchesTheNameExactly) {
    // "\x82\xa0" is a two-byte character; its trail byte must not end a value.
    const std::string html =
        "<abbr name=\"7\">x</abbr><a data-name=\"7\" href=\"#\">x</a>"
        "<A HREF=\"menu:5\" NAME=\"5\">5</A><a name='Ab'></a><a name=12></a>"
        "<a title=\"\x82\xa0>\" name=\"x\"></a><a name=\"5\"></a>";
    // followedBy is the text expected at the returned position, which is the start of the tag and
    // not of its name attribute. The upper-case "<A HREF" tells the first anchor 5 from the later
    // one. For "x" the lookup must also pass a ">" inside the quoted title.
    struct Case {
        const char* name;
        bool found;
        const char* followedBy;
    };
    const Case cases[] = {
        {"5", true, "<A HREF=\"menu:5\""},  // the first of two
        {"05", false, ""},
        {"50", false, ""},
        {"Ab", true, "<a name='Ab'>"},
        {"ab", false, ""},
        {"12", true, "<a name=12>"},
        {"7", false, ""},  // neither another tag's name nor another attribute
        {"x", true, "<a title="},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        const size_t pos = findAnchorByName(html, c.name);
        EXPECT_EQ(pos != std::string::npos, c.found) << c.name;
        // A miss has already failed above; the second check keeps npos out of compare, which would
        // throw.
        if (c.found && pos != std::string::npos) { EXPECT_EQ(html.compare(pos, strlen(c.followedBy), c.followedBy), 0) << c.name; }
    }
}

TEST(MemoryBrowserTest, ScrollToAnchorMovesOnlyToAnExistingAnchor) {
    MemoryBrowser b;
    b.openDocument();
    std::string html;
    // A block with a one-digit number takes 29 bytes, so anchor 5 begins at 4 * 29 + 4 = 120 and
    // later posts lie further down.
    for (int i = 1; i <= 10; ++i) html += "<dl><a name=\"" + std::to_string(i) + "\"></a>post</dl>";
    b.write(html);
    b.closeDocument();

    b.scrollToAnchor("5");
    EXPECT_EQ(b.scrolledAnchor(), "5");
    const int at5 = b.scrollTop();
    EXPECT_GT(at5, 0);
    // A miss clears the remembered anchor name but leaves the offset alone; "50" must not pass for
    // "5".
    b.scrollToAnchor("50");
    EXPECT_EQ(b.scrolledAnchor(), "");
    EXPECT_EQ(b.scrollTop(), at5);
    b.scrollToAnchor("10");
    EXPECT_GT(b.scrollTop(), at5);
}

// The handlers capture this, so the log must stay in place while the browser raises events.
// Attaching a second log replaces the handlers of the first.
struct EventLog {
    std::vector<std::string> lines;
    void attach(Browser& b, bool cancelNavigation = false, Browser* window = nullptr) {
        b.OnLinkClick = [this](Browser&, const LinkClickEvent& e) {
            lines.push_back("click " + e.link.href + (e.newWindow ? " new" : ""));
        };
        b.OnNewWindow2 = [this, window](Browser&, NewWindowEvent& e) {
            lines.push_back("newWindow " + e.url + " href=" + e.href);
            // The event is answered in one of two ways: a window is handed back to take the
            // address, or, with none, the request is cancelled.
            e.window = window;
            e.cancel = window == nullptr;
        };
        b.OnBeforeNavigate2 = [this, cancelNavigation](Browser&, BeforeNavigateEvent& e) {
            lines.push_back("before " + e.url + " href=" + e.href);
            e.cancel = cancelNavigation;
        };
        b.OnStatusTextChange = [this](Browser&, const std::string& text) { lines.push_back("status " + text); };
        b.OnDocumentComplete = [this](Browser&, const std::string& url) { lines.push_back("complete " + url); };
        b.OnTitleChange = [this](Browser&, const std::string& title) { lines.push_back("title " + title); };
    }
};

// Keeps the link as written (href) apart from its resolved address (url), since the events carry
// both and the two may differ in case.
LinkClickEvent clickOn(const std::string& href, const std::string& url, bool newWindow) {
    LinkClickEvent e;
    e.link.href = href;
    e.link.url = url;
    e.newWindow = newWindow;
    return e;
}

TEST(MemoryBrowserTest, ClickOnATargetLinkAsksForANewWindowWithTheRawHref) {
    MemoryBrowser b, other;
    EventLog log;
    log.attach(b);
    b.openDocument();
    // True means a handler stopped the click. No "before" line follows, because a link with a
    // target never asks to navigate this browser.
    EXPECT_TRUE(b.simulateClick(clickOn("ID:AbC/", "id:AbC/", true)));
    const std::vector<std::string> expected = {"click ID:AbC/ new", "newWindow id:AbC/ href=ID:AbC/"};
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(b.activeLinkHref(), "ID:AbC/");
    EXPECT_EQ(b.locationUrl(), kBlankPageUrl);

    // A window handed back gets the address.
    EventLog opening;
    opening.attach(b, false, &other);
    EXPECT_FALSE(b.simulateClick(clickOn("http://example.invalid/a", "http://example.invalid/a", true)));
    EXPECT_EQ(other.locationUrl(), "http://example.invalid/a");
    EXPECT_EQ(b.locationUrl(), kBlankPageUrl);
}

TEST(MemoryBrowserTest, ClickOnAPlainLinkGoesThroughBeforeNavigate) {
    MemoryBrowser b;
    EventLog log;
    log.attach(b, /*cancelNavigation=*/true);
    b.openDocument();
    b.write("<a href=\"menu:5\">5</a>");
    // The cancelled navigation must leave both the address and the written text as they were.
    EXPECT_TRUE(b.simulateClick(clickOn("menu:5", "menu:5", false)));
    EXPECT_EQ(b.locationUrl(), kBlankPageUrl);
    EXPECT_EQ(b.documentText(), "<a href=\"menu:5\">5</a>");

    // A link whose address did not resolve goes on with its text as written.
    EventLog allowing;
    allowing.attach(b);
    // With an empty url the href takes its place, both in the event and as the address navigated
    // to, and the navigation empties the document.
    EXPECT_FALSE(b.simulateClick(clickOn("../test/read.cgi/x/1/2", "", false)));
    EXPECT_EQ(allowing.lines.back(), "before ../test/read.cgi/x/1/2 href=../test/read.cgi/x/1/2");
    EXPECT_EQ(b.locationUrl(), "../test/read.cgi/x/1/2");
    EXPECT_EQ(b.Calls.back(), "navigate ../test/read.cgi/x/1/2");
    EXPECT_EQ(b.documentText(), "");
}

TEST(MemoryBrowserTest, StatusTextFollowsTheHoveredLinkAsWritten) {
    MemoryBrowser b;
    EventLog log;
    log.attach(b);
    BrowserLink link;
    link.href = "ID:AbC/";
    link.url = "id:AbC/";
    link.text = "ID:";
    b.simulateHover(link);
    b.simulateHover(link);  // the same link again says nothing
    // Leaving the link is reported as an empty status text, hence the bare "status " in the
    // expected lines.
    b.simulateHover(BrowserLink{});
    const std::vector<std::string> expected = {"status ID:AbC/", "status "};
    EXPECT_EQ(log.lines, expected);
    EXPECT_TRUE(b.hoveredLink().empty());
}

TEST(MemoryBrowserTest, NavigationsAskFirstExceptForTheBlankPage) {
    MemoryBrowser b;
    EventLog log;
    log.attach(b, /*cancelNavigation=*/true);
    // Goes through without a "before" line even though the handler cancels whatever it is asked
    // about.
    b.navigate(kBlankPageUrl);
    b.navigate("http://example.invalid/");
    EXPECT_EQ(b.locationUrl(), kBlankPageUrl);
    // False here goes with a refused navigation, the opposite sense to simulateClick.
    EXPECT_FALSE(b.simulateNavigation("http://example.invalid/next"));
    EXPECT_EQ(b.locationUrl(), kBlankPageUrl);
    // The completed address is still the blank page, as both other navigations were refused.
    b.simulateLoadEnd();
    b.simulateTitle("t");
    // An unchanged title raises no second event.
    b.simulateTitle("t");
    const std::vector<std::string> expected = {"before http://example.invalid/ href=",
                                               "before http://example.invalid/next href=",
                                               "complete about:blank", "title t"};
    EXPECT_EQ(log.lines, expected);
}

}  // namespace
