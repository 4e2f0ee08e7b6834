// Hover popups of the thread view: the popup page, the popup window's size
// and place, the chain of popups and its closing, and what resting the
// pointer on each kind of link shows.
#include "ViewerFixture.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QScreen>

#include <filesystem>
#include <set>

#include "model/objects/ModelHelpers.h"
#include "platform/text/Sjis.h"
#include "view/popup/ImagePopup.h"
#include "view/popup/LinkedPopup.h"
#include "view/popup/LinkedThreadLog.h"
#include "view/popup/PopupHtml.h"

using namespace viewertest;

namespace {

const std::string kKey = "1100000001";
const std::string kOtherKey = "1100000099";
// Longer than the wait of a popup for a pointer that left its link towards it.
constexpr int kPastGapWaitMs = 400;

// The post numbers of a popup page, in order ("menu:N" links).
std::vector<int> postsIn(const std::string& html)
{
    std::vector<int> out;
    for (size_t at = html.find("href=\"menu:"); at != std::string::npos; at = html.find("href=\"menu:", at + 1))
        out.push_back(std::atoi(html.c_str() + at + 11));
    return out;
}
std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int n = from; n <= to; ++n)
        v.push_back(n);
    return v;
}

class PopupTest : public ViewerFixture {
protected:
    TCh2Thread* thread = nullptr;
    MemoryBrowser* tabBrowser = nullptr;

    void SetUp() override
    {
        ViewerFixture::SetUp();
        Cfg.Frm_C.IEHint = true;
        Cfg.HintFont.Name = "Sans";
        Cfg.HintFont.Size = 9;
        Cfg.HintFontHtmlColor = "#000000";
        Cfg.HintBackHtmlColor = "#FFFFE1";
        pane->resize(600, 400);
        store(kKey, posts(1, 100));
        thread = makeThread(kKey);
        thread->Open(0, false, false, false, false);
        ASSERT_TRUE(settle(thread));
        tabBrowser = browserOf(0);
        ASSERT_NE(tabBrowser, nullptr);
    }

    std::string link(const std::string& tail) const
    {
        return server->baseUrl() + "/test/read.cgi/news/" + tail;
    }
    void hover(const std::string& href, const std::string& text = "")
    {
        BrowserLink l;
        l.href = href;
        l.url = href;
        l.text = text;
        tabBrowser->simulateHover(l);
    }
    // The pointer leaves the link sideways, away from the popup above it.
    void leave()
    {
        const QPoint at = cursor;
        cursor = at + QPoint(0, 40);
        tabBrowser->simulateHover(BrowserLink{});
        cursor = at;
    }
    // The document of the pane's top popup; "" when none.
    std::string popupDocument() const
    {
        TFrmHint* p = pane->HintPopup;
        auto* b = p ? dynamic_cast<MemoryBrowser*>(p->browser()) : nullptr;
        return b ? b->documentText() : std::string();
    }
    std::string plainHintText() const
    {
        return plainHintShowing() ? qstringToSjis(ResHintWindow()->text()) : std::string();
    }
    void flushClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// --- the popup page ---

TEST_F(PopupTest, PageListsThePostsInTheOrderAsked)
{
    struct Case {
        std::string numbers;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {"", {}},
        {"x,5,", {}},            // a list that starts with no number is empty
        {"5,3,5,", {5, 3, 5}},   // order kept, repeats kept
        {"12,13,14,", {12, 13, 14}},
        {"99,100,101,0,-3,7,", {99, 100, 7}},  // nothing outside the stored posts
        {"4,x,6,", {4}},         // the list ends at the first piece that is no number
    };
    for (const Case& c : cases) {
        const std::string html = MakePopupHtml(*thread, c.numbers);
        EXPECT_EQ(html.rfind(PopupPageHeader(), 0), 0u) << c.numbers;
        EXPECT_EQ(html.substr(html.size() - std::strlen(kPopupPageFooter)), kPopupPageFooter) << c.numbers;
        EXPECT_EQ(postsIn(html), c.shown) << c.numbers;
    }
}

TEST_F(PopupTest, PageStyleComesFromThePopupFontAndIsSafe)
{
    Cfg.HintFont.Name = "Evil\"; } </style><script>x()</script>";
    Cfg.HintFont.Size = 12;
    Cfg.HintFontHtmlColor = "#112233";
    Cfg.HintBackHtmlColor = "red;}</style><script>";
    const std::string h = PopupPageHeader();
    EXPECT_NE(h.find("font-size: 12pt;"), std::string::npos);
    EXPECT_NE(h.find("color: #112233;"), std::string::npos);
    EXPECT_EQ(h.find("<script>"), std::string::npos) << h;
    EXPECT_EQ(h.find("</style><"), std::string::npos) << h;
    EXPECT_NE(h.find("background-color: #FFFFE1;"), std::string::npos);
}

TEST_F(PopupTest, PostEntryLinksNumberIdAndMail)
{
    store("1100000002",
          "a<>   <>2005/01/01 12:00:00 ID:Ab\"c<>plain<>title\n"
          "b<>sage<>2005/01/01 12:00:01<>see &gt;&gt;1 http://example.com/<>\n");
    TCh2Thread* t = makeThread("1100000002");
    const std::string one = MakePopupHtml(*t, "1,");
    EXPECT_NE(one.find("<a href=\"menu:1\">1</a>"), std::string::npos) << one;
    // The ID is a link to itself, escaped inside its address.
    EXPECT_NE(one.find("<a href=\"ID:Ab&quot;c\" target=_blank>ID:</a>Ab\"c"), std::string::npos) << one;
    // A mail of blanks: no mail link, the blanks stay between the brackets.
    EXPECT_NE(one.find("<b>a</b> [   ]"), std::string::npos) << one;
    const std::string two = MakePopupHtml(*t, "2,");
    EXPECT_NE(two.find("<a href=\"mailto:sage\"><b>b</b></a> [sage]"), std::string::npos) << two;
    EXPECT_NE(two.find("href=\"http://example.com/\""), std::string::npos) << two;
    EXPECT_NE(two.find("test/read.cgi/news/1100000002/1"), std::string::npos) << two;
    // A date without an ID stands as stored.
    EXPECT_NE(two.find("2005/01/01 12:00:01<br>"), std::string::npos) << two;
    // A mail holding a quote cannot end the link's address early.
    store("1100000003", "c<>x\"onmouseover=\"y<>2005/01/01 12:00:02<>body<>title\n");
    const std::string quoted = MakePopupHtml(*makeThread("1100000003"), "1,");
    EXPECT_NE(quoted.find("href=\"mailto:x&quot;onmouseover=&quot;y\""), std::string::npos) << quoted;
    EXPECT_EQ(quoted.find("\"onmouseover"), quoted.find("[x\"onmouseover") + 2) << "only in the text" << quoted;
    // A line with more fields than five is still one post.
    store("1100000004", "d<>sage<>2005/01/01 12:00:03<>the body<>title<>extra<>more\n");
    TCh2Thread* wideThread = makeThread("1100000004");
    const std::string wide = MakePopupHtml(*wideThread, "1,");
    EXPECT_NE(wide.find("the body"), std::string::npos) << wide;
    EXPECT_EQ(postsIn(wide), std::vector<int>{1});
}

TEST_F(PopupTest, MarkedFragmentsGetThePageStyle)
{
    const std::string sorry = WrapPopupFragment("-1<<" + PopupNotYetMessage() + ">>");
    EXPECT_EQ(sorry, PopupPageHeader() + sjisReplaceAll(PopupNotYetMessage(), "\n", "<br>") + kPopupPageFooter);
    const std::string notFetched = WrapPopupFragment(sj("x -1<<スレッド未取得>> y"));
    EXPECT_NE(notFetched.find(sj("&lt;&lt;スレッド未取得&gt;&gt;")), std::string::npos);
    const std::string boardLine = WrapPopupFragment(sj("-1[掲示板] - ニュース<br>\n"));
    EXPECT_NE(boardLine.find(sj("[掲示板] - ニュース<br><br>")), std::string::npos) << boardLine;
    EXPECT_EQ(WrapPopupFragment("<p>page</p>"), "<p>page</p>");
    EXPECT_EQ(RewrapPopupText("-1<<a>>"), PopupPageHeader() + "&lt;&lt;a>>" + kPopupPageFooter);
    EXPECT_EQ(RewrapPopupText("-1[x"), "-1[x");
}

// --- size and place ---

TEST_F(PopupTest, PostPopupSizeAndPlace)
{
    const QRect screen(0, 0, 1000, 800);
    struct Case {
        const char* what;
        QSize measured;
        int lineFeeds;
        int images;
        QPoint cursor;
        bool paneB;
        QRect expected;
        QPoint offsets = {};  // vertical, horizontal (Frm_C.HintVertical, HintHorizon)
    };
    // Pane width 600: text width 530, widest popup 535.
    const Case cases[] = {
        {"above the pointer", {200, 100}, 4, 0, {300, 500}, false, {290, 500 - 104 - 2, 250, 104}},
        {"an image adds 96", {200, 100}, 0, 1, {300, 500}, false, {290, 500 - 196 - 2, 250, 196}},
        {"too wide: clamped, one font size taller per ratio", {530, 100}, 0, 0, {300, 500}, false,
         {290, 500 - 109 - 2, 535, 109}},
        {"near the top: starts at 5, shorter", {200, 100}, 0, 0, {300, 50}, false, {290, 5, 250, 100 - (5 - (-52))}},
        {"near the right edge: ends there", {200, 100}, 0, 0, {900, 500}, false, {750, 398, 250, 100}},
        {"owned by pane B: top at the pointer", {200, 100}, 0, 0, {300, 500}, true, {290, 500, 250, 100}},
        // The offsets move the popup before it is kept on the screen.
        {"the offsets move it", {200, 100}, 4, 0, {300, 500}, false, {287, 401, 250, 104}, {7, -3}},
        {"offsets past the right edge: ends there", {200, 100}, 0, 0, {900, 500}, false, {750, 398, 250, 100},
         {0, 60}},
        {"offsets past the left edge: starts there", {200, 100}, 0, 0, {30, 500}, false, {0, 398, 250, 100},
         {0, -40}},
        {"offsets past the top: starts at 5, shorter", {200, 100}, 0, 0, {300, 200}, false,
         {290, 5, 250, 100 - (5 - (98 - 150))}, {-150, 0}},
        {"owned by pane B, offsets past the bottom: ends there", {200, 100}, 0, 0, {300, 750}, true,
         {290, 700, 250, 100}, {30, 0}},
    };
    for (const Case& c : cases) {
        PostPopupPlacement p;
        p.measured = c.measured;
        p.lineFeeds = c.lineFeeds;
        p.images = c.images;
        p.paneWidth = 600;
        p.fontPoints = 9;
        p.cursor = c.cursor;
        p.screen = screen;
        p.ownerIsPaneB = c.paneB;
        p.offsetTop = c.offsets.x();
        p.offsetLeft = c.offsets.y();
        EXPECT_EQ(postPopupRect(p), c.expected) << c.what;
    }
    EXPECT_EQ(plainHintRect({100, 40}, {10, 20}, screen), QRect(10, 0, 100, 40));
    EXPECT_EQ(plainHintRect({100, 40}, {10, 300}, screen), QRect(10, 260, 100, 40));
}

TEST_F(PopupTest, ShiftSwapsPopupAndPlainHint)
{
    const std::string html = MakePopupHtml(*thread, "5,");
    const std::string plain = "post five\n";
    for (const bool ieHint : {true, false}) {
        for (const bool shift : {false, true}) {
            Cfg.Frm_C.IEHint = ieHint;
            keys = shift ? Qt::ShiftModifier : Qt::NoModifier;
            HidePlainHint();
            TFrmHint* p = ShowPopup(pane.get(), pane.get(), html, plain);
            const bool wantPopup = ieHint != shift;
            EXPECT_EQ(p != nullptr, wantPopup) << ieHint << shift;
            EXPECT_EQ(plainHintShowing(), !wantPopup) << ieHint << shift;
            if (p) {
                EXPECT_EQ(postsIn(dynamic_cast<MemoryBrowser*>(p->browser())->documentText()), std::vector<int>{5});
                p->close();
            } else {
                EXPECT_EQ(plainHintText(), "post five");  // the trailing line feed is not shown
                // A plain hint is text, never markup.
                EXPECT_EQ(ResHintWindow()->textFormat(), Qt::PlainText);
            }
        }
    }
    keys = Qt::NoModifier;
    Cfg.Frm_C.IEHint = true;
    EXPECT_EQ(ShowPopup(pane.get(), pane.get(), "  \n", "x"), nullptr);  // blank html: nothing
}

// --- the chain ---

TEST_F(PopupTest, ClosingAPopupClosesEveryPopupFurtherOut)
{
    QPointer<TFrmHint> top = ShowPopup(pane.get(), pane.get(), "<p>1</p>", "1");
    ASSERT_TRUE(top);
    pane->HintPopup = top;
    QPointer<TFrmHint> child = new TFrmHint(pane.get(), top, 10, 10, "<p>2</p>", "2", 0);
    top->ChildPopup = child;
    child->showPopup();
    QPointer<TFrmHint> grandchild = new TFrmHint(pane.get(), child, 10, 10, "<p>3</p>", "3", 0);
    child->ChildPopup = grandchild;
    grandchild->showPopup();
    EXPECT_EQ(child->parentPopup(), top.data());

    top->close();
    flushClosed();
    EXPECT_FALSE(top);
    EXPECT_FALSE(child);
    EXPECT_FALSE(grandchild);
    EXPECT_FALSE(pane->HintPopup);
}

TEST_F(PopupTest, ComingBackFromAChildClosesItEvenPinned)
{
    QPointer<TFrmHint> top = ShowPopup(pane.get(), pane.get(), "<p>1</p>", "1");
    pane->HintPopup = top;
    QPointer<TFrmHint> child = new TFrmHint(pane.get(), top, 10, 10, "<p>2</p>", "2", 0);
    top->ChildPopup = child;
    child->showPopup();
    child->ActNoClose->setChecked(true);

    // Never entered: the child stays when the pointer comes into its parent.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(top, &enter);
    EXPECT_TRUE(top->Entered);
    ASSERT_TRUE(child);
    EXPECT_EQ(top->ChildPopup, child);

    child->Entered = true;
    QApplication::sendEvent(top, &enter);
    flushClosed();
    EXPECT_FALSE(child);
    EXPECT_FALSE(top->ChildPopup);
    EXPECT_TRUE(top);
}

TEST_F(PopupTest, PointerBackInThePaneClosesOnlyAnEnteredUnpinnedPopup)
{
    QPointer<TFrmHint> p = ShowPopup(pane.get(), pane.get(), "<p>1</p>", "1");
    pane->HintPopup = p;
    pane->CloseHintPopup();
    EXPECT_TRUE(pane->HintPopup);  // never entered

    p->Entered = true;
    p->ActNoClose->setChecked(true);
    pane->CloseHintPopup();
    EXPECT_TRUE(pane->HintPopup);  // pinned

    p->ActNoClose->setChecked(false);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(pane.get(), &enter);
    flushClosed();
    EXPECT_FALSE(pane->HintPopup);
    EXPECT_FALSE(p);
}

TEST_F(PopupTest, ClosePopupSparesImagePopupsAndClosingOnes)
{
    QPointer<TFrmHint> image = new TFrmHint(pane.get(), pane.get(), 10, 10, "http://example.com/a.jpg", "", 1);
    image->showPopup();
    ClosePopup(image);
    flushClosed();
    ASSERT_TRUE(image);
    image->close();
    ClosePopup(nullptr);
    QPointer<TFrmHint> post = ShowPopup(pane.get(), pane.get(), "<p>1</p>", "1");
    ClosePopup(post);
    flushClosed();
    EXPECT_FALSE(post);
}

TEST_F(PopupTest, PinnedPopupTakesNewContentAndKeepsItsPlace)
{
    hover(link(kKey + "/5"));
    QPointer<TFrmHint> p = pane->HintPopup;
    ASSERT_TRUE(p);
    p->ActNoClose->setChecked(true);
    const QRect place = p->geometry();
    leave();
    EXPECT_TRUE(p);  // pinned: the pointer leaving the link does not close it
    hover(link(kKey + "/9"));
    EXPECT_EQ(pane->HintPopup, p);
    EXPECT_EQ(postsIn(popupDocument()), std::vector<int>{9});
    EXPECT_EQ(p->geometry(), place);
}

// --- hovering links of a thread tab ---

TEST_F(PopupTest, HoveredLinkShowsWhatItNames)
{
    struct Case {
        std::string what;
        std::string href;
        std::string text = "";
        std::vector<int> posts = {};
        bool sorry = false;   // the apology for posts that do not exist yet
        std::string hint = "";  // the plain hint shown instead
    };
    const Case cases[] = {
        {">>5", link(kKey + "/5"), "", {5}},
        {">>5-7", link(kKey + "/5-7"), "", {5, 6, 7}},
        {">>7-5", link(kKey + "/7-5"), "", {7}},
        {">>5-", link(kKey + "/5-"), "", {5}},
        {">>-40", link(kKey + "/-40"), "", range(11, 40)},
        {">>1-100: the last 30", link(kKey + "/1-100"), "", range(71, 100)},
        {"5n", link(kKey + "/5n"), "", {5}},
        {"l50", link(kKey + "/l50"), "", {1}},
        {"the key itself", link(kKey), "", {1}},
        {"the log file", server->url("/news/dat/" + kKey + ".dat"), "", {1}},
        {"not yet written", link(kKey + "/150"), "", {}, true},
        {"https link", "https://" + GetUrlHost(server->baseUrl()) + "/test/read.cgi/news/" + kKey + "/8", "", {8}},
        {"mail with a full-width number", "mailto:sage", sj("１２"), {12}},
        {"mail without a number", "mailto:sage", "abc", {}, false, "[sage]"},
        {"ID", "ID:abcd", "", range(1, 100)},
        {"ID of unknown posters", "ID:???", "", {}},
        {"menu link", "menu:5", "", {}},
        // Another thread, whose key ends like this one's (no log of it here,
        // so no posts).
        {"a key that ends alike", link(kKey.substr(1) + "/5"), "", {}},
    };
    for (const Case& c : cases) {
        leave();
        hover(c.href, c.text);
        const std::string doc = popupDocument();
        EXPECT_EQ(postsIn(doc), c.posts) << c.what;
        if (c.sorry) {
            EXPECT_NE(doc.find(sjisReplaceAll(PopupNotYetMessage(), "\n", "<br>")), std::string::npos) << c.what;
        }
        EXPECT_EQ(plainHintText(), c.hint) << c.what;
        if (!c.posts.empty() || c.sorry) {
            EXPECT_EQ(LastHoverLink, lowerAscii(c.href)) << c.what;
        }
        if (c.what == "ID") {
            EXPECT_NE(doc.find(sj("書き込み回数：100回 (abcd)<br>")), std::string::npos) << c.what;
        }
    }
}

TEST_F(PopupTest, SameLinkTwiceKeepsThePopupAndLeavingClosesIt)
{
    hover(link(kKey + "/5"));
    QPointer<TFrmHint> first = pane->HintPopup;
    ASSERT_TRUE(first);
    hover(link(kKey + "/5"));
    EXPECT_EQ(pane->HintPopup, first);
    leave();
    flushClosed();
    EXPECT_FALSE(first);
    EXPECT_EQ(LastHoverLink, "");
    hover(link(kKey + "/5"));
    EXPECT_TRUE(pane->HintPopup);
    EXPECT_NE(pane->HintPopup, first);
    // Another link: the popup of the first goes, the new one comes.
    QPointer<TFrmHint> second = pane->HintPopup;
    hover(link(kKey + "/6"));
    flushClosed();
    EXPECT_FALSE(second);
    EXPECT_EQ(postsIn(popupDocument()), std::vector<int>{6});
}

// The pointer moves from the link into its popup, then out of the window:
// the popup goes by itself (or as the program loses the focus), and the
// page has told only that the link was left for the popup. Back on the same
// link, its popup shows anew.
TEST_F(PopupTest, APopupThatWentOnItsOwnComesBackOnTheSameLink)
{
    for (const char* how : {"closed", "deactivated"}) {
        SCOPED_TRACE(how);
        const QPoint start = cursor;
        hover(link(kKey + "/5"));
        QPointer<TFrmHint> first = pane->HintPopup;
        ASSERT_TRUE(first);
        tabBrowser->simulateHover(BrowserLink{});
        cursor = first->frameGeometry().center();
        // Past the popup's wait for a pointer crossing the gap.
        ASSERT_TRUE(testsupport::runPastTimers(kPastGapWaitMs));
        ASSERT_TRUE(first) << "the pointer is in the popup";
        if (std::string(how) == "closed")
            first->close();
        else
            ClosePopup(first);
        flushClosed();
        ASSERT_FALSE(pane->HintPopup);
        cursor = start;
        hover(link(kKey + "/5"));
        ASSERT_TRUE(pane->HintPopup);
        EXPECT_EQ(postsIn(popupDocument()), std::vector<int>{5});
        leave();
        ASSERT_TRUE(pumpUntil([&] { flushClosed(); return !pane->HintPopup; }));
    }
}

TEST_F(PopupTest, PointerMovingIntoThePopupKeepsIt)
{
    const QPoint start = cursor;
    hover(link(kKey + "/5"));
    QPointer<TFrmHint> p = pane->HintPopup;
    ASSERT_TRUE(p);
    // The pointer leaves the link upwards: the browser tells while it is
    // still in the gap under the popup, then it arrives in the popup.
    tabBrowser->simulateHover(BrowserLink{});
    cursor = p->frameGeometry().center();
    ASSERT_TRUE(testsupport::runPastTimers(kPastGapWaitMs));
    flushClosed();
    EXPECT_TRUE(p);
    EXPECT_EQ(pane->HintPopup, p);

    // The popup stood where the pointer went next (it opens just above the
    // pointer, which kept moving up): the popup heard of the pointer's
    // coming before the browser told that it left the link.
    cursor = start;
    leave();
    hover(link(kKey + "/7"));
    QPointer<TFrmHint> r = pane->HintPopup;
    ASSERT_TRUE(r);
    cursor = r->frameGeometry().center();
    QEnterEvent enter(QPointF(r->mapFromGlobal(cursor)), QPointF(r->mapFromGlobal(cursor)), QPointF(cursor));
    QCoreApplication::sendEvent(r, &enter);
    ASSERT_TRUE(r->Entered);
    tabBrowser->simulateHover(BrowserLink{});
    flushClosed();
    EXPECT_TRUE(r);
    EXPECT_EQ(pane->HintPopup, r);

    // Leaving the link sideways through the gap closes it a moment later.
    leave();
    hover(link(kKey + "/6"));
    QPointer<TFrmHint> q = pane->HintPopup;
    ASSERT_TRUE(q);
    tabBrowser->simulateHover(BrowserLink{});
    ASSERT_TRUE(q);
    cursor += QPoint(80, 0);  // still under the popup's bottom edge, beside the link
    cursor.setY(q->frameGeometry().bottom() + 3);
    pumpUntil([&] { flushClosed(); return !q; });
    EXPECT_FALSE(q);
    EXPECT_FALSE(pane->HintPopup);
}

TEST_F(PopupTest, LinkToAnotherThreadShowsItsLocalLogOrTitleAndMakesNothing)
{
    namespace fs = std::filesystem;
    const std::string loggedKey = "1100000050";
    const std::string listedKey = "1100000077";
    const std::string unknownKey = "1100000088";
    store(loggedKey, "a<>sage<>2005/01/01 12:00:00 ID:x<>first<>Other &amp; <b>title</b>\n" + posts(2, 20));
    const std::string subject = LinkedBoardSubjectPath(GetUrlHost(server->baseUrl()), "news");
    ASSERT_FALSE(subject.empty());
    writeAt(subject, listedKey + ".dat<>Listed title (12)\n");
    const size_t threadsBefore = board->Threads.size();

    struct Case {
        std::string what;
        std::string key;
        std::string tail;
        std::vector<int> posts;
        std::vector<std::string> holds;
    };
    const Case cases[] = {
        {"posts of a logged thread", loggedKey, "/5-6", {5, 6}, {sj("「Other &amp; &lt;b&gt;title&lt;/b&gt;」<br>")}},
        {"a range beyond its end: post 1", loggedKey, "/500", {1}, {}},
        {"a thread in the saved list", listedKey, "/5", {}, {sj("「Listed title」"), sj("&lt;&lt;スレッド未取得&gt;&gt;")}},
        {"a thread nowhere: the board's name", unknownKey, "/5", {},
         {sj("[掲示板] - news"), sj("&lt;&lt;スレッド未取得&gt;&gt;")}},
    };
    for (const Case& c : cases) {
        leave();
        hover(link(c.key + c.tail));
        const std::string doc = popupDocument();
        EXPECT_EQ(postsIn(doc), c.posts) << c.what;
        for (const std::string& piece : c.holds) {
            EXPECT_NE(doc.find(piece), std::string::npos) << c.what << "\n" << doc;
        }
        EXPECT_EQ(doc.find("<b>title"), std::string::npos) << c.what;
    }
    // Nothing was made or written for the hovers.
    EXPECT_EQ(board->Threads.size(), threadsBefore);
    EXPECT_FALSE(fs::exists(fs::u8path(Cfg.LogPath + DatUrlToLogPath(datUrl(unknownKey)))));
    EXPECT_FALSE(fs::exists(fs::u8path(Cfg.LogPath + DatUrlToLogPath(datUrl(listedKey)))));
    // A hostile host or board never leads outside the log folder either.
    hover("http://../../etc/test/read.cgi/../" + kKey + "/5");
    hover("http://host/test/read.cgi/..%2f../" + kKey + "/5");
    EXPECT_EQ(board->Threads.size(), threadsBefore);
}

TEST_F(PopupTest, BoardLinkShowsTheBoardsName)
{
    otherNet().BoardLines.add(sj("<b>悪</b>\thttp://evil.example/bad/"));
    hover(server->url("/news/"));
    EXPECT_NE(popupDocument().find(sj("[掲示板] - news<br>")), std::string::npos) << popupDocument();
    leave();
    hover("http://evil.example/bad/");
    EXPECT_NE(popupDocument().find(sj("&lt;b&gt;悪&lt;/b&gt;")), std::string::npos) << popupDocument();
    // A board listed twice: the last line names it.
    otherNet().BoardLines.add(sj("二度目\thttp://evil.example/bad/"));
    leave();
    hover("http://evil.example/bad/");
    EXPECT_NE(popupDocument().find(sj("二度目")), std::string::npos) << popupDocument();
    EXPECT_EQ(popupDocument().find(sj("悪")), std::string::npos) << popupDocument();
    // A board in a folder of it, listed later still, is another board.
    otherNet().BoardLines.add(sj("入れ子\thttp://evil.example/bad/inner/"));
    leave();
    hover("http://evil.example/bad/");
    EXPECT_NE(popupDocument().find(sj("二度目")), std::string::npos) << popupDocument();
    EXPECT_EQ(popupDocument().find(sj("入れ子")), std::string::npos) << popupDocument();
    // Board links are served on a web tab too.
    leave();
    pane->AddThreadTab(1);
    MemoryBrowser* web = browserOf(1);
    BrowserLink l;
    l.href = server->url("/news/");
    web->simulateHover(l);
    EXPECT_TRUE(pane->HintPopup);
}

TEST_F(PopupTest, LinksInsideAPopupOpenItsChild)
{
    hover(link(kKey + "/5"));
    QPointer<TFrmHint> top = pane->HintPopup;
    ASSERT_TRUE(top);
    auto* inner = dynamic_cast<MemoryBrowser*>(top->browser());
    ASSERT_NE(inner, nullptr);
    auto hoverInner = [&](const std::string& href, const std::string& text = "") {
        BrowserLink l;
        l.href = href;
        l.url = href;
        l.text = text;
        inner->simulateHover(l);
    };
    auto childDoc = [&]() -> std::string {
        TFrmHint* c = top->ChildPopup;
        auto* b = c ? dynamic_cast<MemoryBrowser*>(c->browser()) : nullptr;
        return b ? b->documentText() : std::string();
    };
    struct Case {
        std::string what;
        std::string href;
        std::string text;
        std::vector<int> posts;
        std::string holds;
    };
    const Case cases[] = {
        {"an anchor", link(kKey + "/7"), "", {7}, ""},
        {"5n reads as no number inside a popup", link(kKey + "/5n"), "", {1}, ""},
        {"a range", link(kKey + "/3-4"), "", {3, 4}, ""},
        {"beyond the posts: the bare apology", link(kKey + "/150"), "", {}, PopupNotYetMessage()},
        {"an ID", "ID:abcd", "", range(1, 100), sj("書き込み回数：100回")},
        {"a mail link's number", "mailto:sage", sj("１２"), {12}, ""},
    };
    for (const Case& c : cases) {
        inner->simulateHover(BrowserLink{});
        flushClosed();
        hoverInner(c.href, c.text);
        ASSERT_TRUE(top) << c.what;
        ASSERT_TRUE(top->ChildPopup) << c.what;
        EXPECT_EQ(top->ChildPopup->parentPopup(), top.data()) << c.what;
        EXPECT_EQ(postsIn(childDoc()), c.posts) << c.what;
        if (!c.holds.empty()) {
            EXPECT_NE(childDoc().find(c.holds), std::string::npos) << c.what;
        }
    }
    // The chain grows outwards and closes with its first popup.
    QPointer<TFrmHint> child = top->ChildPopup;
    auto* childBrowser = dynamic_cast<MemoryBrowser*>(child->browser());
    BrowserLink deeper;
    deeper.href = link(kKey + "/9");
    childBrowser->simulateHover(deeper);
    QPointer<TFrmHint> grandchild = child->ChildPopup;
    ASSERT_TRUE(grandchild);
    EXPECT_EQ(postsIn(dynamic_cast<MemoryBrowser*>(grandchild->browser())->documentText()), std::vector<int>{9});
    leave();
    flushClosed();
    EXPECT_FALSE(top);
    EXPECT_FALSE(child);
    EXPECT_FALSE(grandchild);
}

TEST_F(PopupTest, ClicksInsideAPopup)
{
    hover(link(kKey + "/5"));
    QPointer<TFrmHint> top = pane->HintPopup;
    ASSERT_TRUE(top);
    auto* inner = dynamic_cast<MemoryBrowser*>(top->browser());
    LinkClickEvent click;
    click.link.href = "menu:5";
    click.link.url = "menu:5";
    EXPECT_TRUE(inner->simulateClick(click));
    EXPECT_EQ(window.postMenus, std::vector<int>{5});
    // Schemes that must not run are refused.
    EXPECT_FALSE(inner->simulateNavigation("javascript:alert(1)"));
    EXPECT_FALSE(inner->simulateNavigation("file:///etc/passwd"));
    // A link to the same thread does nothing.
    const NewWindowEvent same = inner->simulateNewWindow(link(kKey + "/3"));
    EXPECT_TRUE(same.cancel);
    EXPECT_EQ(same.window, nullptr);
    EXPECT_EQ(pane->pageCount(), 1);
}

// A mail link inside a popup follows the mail program setting as in a tab.
TEST_F(PopupTest, MailLinksInsideAPopupFollowTheMailProgramSetting)
{
    hover(link(kKey + "/5"));
    QPointer<TFrmHint> top = pane->HintPopup;
    ASSERT_TRUE(top);
    auto* inner = dynamic_cast<MemoryBrowser*>(top->browser());
    ASSERT_NE(inner, nullptr);
    struct Case {
        int boot;
        std::string url;
        bool opens;
    };
    const Case cases[] = {
        {0, "mailto:sage", true},   {1, "mailto:sage", false}, {1, "mailto:a@b.example", true},
        {2, "mailto:age", false},   {2, "mailto:a@b.example", true}, {3, "mailto:a@b.example", false},
        {0, "mailto:\"q\"@b.example", true},
    };
    for (const Case& c : cases) {
        window.mails.clear();
        Cfg.Frm_C.MailerBoot = c.boot;
        EXPECT_FALSE(inner->simulateNavigation(c.url)) << c.url << ": the popup never loads it";
        EXPECT_EQ(window.mails.size(), c.opens ? 1u : 0u) << c.boot << " " << c.url;
        if (c.opens && !window.mails.empty()) {
            EXPECT_EQ(window.mails[0], c.url);
        }
    }
    Cfg.Frm_C.MailerBoot = 0;
}

// A picture link met inside a popup goes to the one image popup of the
// pane (its limits, tools and pinning), never to a page of its own.
TEST_F(PopupTest, PictureLinkInsideAPopupOpensTheImagePopup)
{
    hover(link(kKey + "/5"));
    QPointer<TFrmHint> top = pane->HintPopup;
    ASSERT_TRUE(top);
    auto* inner = dynamic_cast<MemoryBrowser*>(top->browser());
    ASSERT_NE(inner, nullptr);
    const std::string picture = server->url("/img/a.png");
    BrowserLink l;
    l.href = picture;
    l.url = picture;
    inner->simulateHover(l);
    ImagePopup* image = CurrentImagePopup();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->imageUrl(), picture);
    EXPECT_FALSE(top->ChildPopup) << "no popup of its own for the picture";
    image->close();

    // With image popups off, the hover over a picture shows nothing.
    Cfg.Frm_C.ImagePopup = false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    inner->simulateHover(BrowserLink{});
    l.href = l.url = server->url("/img/b.png");
    inner->simulateHover(l);
    EXPECT_TRUE(!CurrentImagePopup() || !CurrentImagePopup()->isVisible() ||
                CurrentImagePopup()->imageUrl() != l.href);
    Cfg.Frm_C.ImagePopup = true;
}

TEST_F(PopupTest, NothingWhileTheThreadIsBusyOrBeforeStartUp)
{
    Cfg.StartupDone = false;
    hover(link(kKey + "/5"));
    EXPECT_FALSE(pane->HintPopup);
    Cfg.StartupDone = true;
    appActive = false;
    hover(link(kKey + "/6"));
    EXPECT_FALSE(pane->HintPopup);
    appActive = true;
    // Escape held over a picture's address: no image popup. (A closed port
    // of this machine: the picture is never fetched from outside.)
    escape = true;
    hover("http://127.0.0.1:9/pic.jpg");
    EXPECT_FALSE(CurrentImagePopup());
    escape = false;
    leave();
    hover("http://127.0.0.1:9/pic.JPG");
    ASSERT_TRUE(CurrentImagePopup());
    EXPECT_FALSE(pane->HintPopup) << "the picture has a popup of its own";
    // Leaving the link onto the popup (it opens at the pointer) keeps it;
    // leaving it elsewhere closes it.
    cursor = CurrentImagePopup()->geometry().center();
    leave();
    flushClosed();
    ASSERT_TRUE(CurrentImagePopup());
    cursor = CurrentImagePopup()->geometry().bottomRight() + QPoint(50, 50);
    hover("http://127.0.0.1:9/pic.JPG");
    leave();
    flushClosed();
    EXPECT_FALSE(CurrentImagePopup());
    // A thumbnail link is no picture address for the hover.
    hover("ghttps://127.0.0.1:9/pic.jpg");
    EXPECT_FALSE(pane->HintPopup);
    EXPECT_FALSE(CurrentImagePopup());
}

TEST_F(PopupTest, BrowserMessageClosesAPostPopupButNotAnImagePopup)
{
    hover(link(kKey + "/5"));
    QPointer<TFrmHint> post = pane->HintPopup;
    ASSERT_TRUE(post);
    hover("page loaded now");
    flushClosed();
    EXPECT_FALSE(post);
    EXPECT_EQ(LastHoverLink, "");

    hover("http://127.0.0.1:9/pic.png");
    QPointer<ImagePopup> image = CurrentImagePopup();
    ASSERT_TRUE(image);
    hover("page loaded now");
    flushClosed();
    ASSERT_TRUE(image);
    image->close();
    flushClosed();
}

TEST_F(PopupTest, PostsPopupForThePostMenu)
{
    TFrmHint* p = pane->ShowPostsPopup(*thread, "3,4,");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pane->HintPopup, p);
    EXPECT_EQ(postsIn(popupDocument()), (std::vector<int>{3, 4}));
    TFrmHint* q = pane->ShowPostsPopup(*thread, "8,");
    flushClosed();
    EXPECT_EQ(pane->HintPopup, q);
    EXPECT_EQ(postsIn(popupDocument()), std::vector<int>{8});
}

}  // namespace
