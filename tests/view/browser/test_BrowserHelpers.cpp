// Focus, scroll offset and anchor scrolling on any browser.
#include "model/ModelFixture.h"
#include "view/browser/BrowserHelpers.h"
#include "view/browser/MemoryBrowser.h"

#include <QTimer>

namespace {

// Runs the free browser helpers against a MemoryBrowser, which records calls instead of showing a
// page. The fixture registers a fake focus host, whose flags decide whether focus may move and
// whose counter tells when the pane was asked for it. The tests then read the browser's call list,
// its scroll offset and the thread's stored reading place. Null browsers and a cleared host are
// tried too.
struct FakeFocusHost : BrowserFocusHost {
    bool showing = true;
    bool closing = false;
    int paneFocused = 0;
    bool threadPaneShowing() const override { return showing; }
    bool mainWindowClosing() const override { return closing; }
    void focusThreadPane() override { ++paneFocused; }
};

class BrowserHelpersTest : public modeltest::ModelFixture {
protected:
    FakeFocusHost host;
    MemoryBrowser browser;
    void SetUp() override {
        ModelFixture::SetUp();
        setBrowserFocusHost(&host);
    }
    void TearDown() override {
        // The registered pointer is global while the host is a member of this fixture, so it is
        // cleared before the member goes away.
        setBrowserFocusHost(nullptr);
        ModelFixture::TearDown();
    }
    // Counts over the whole call list, which keeps growing between steps; a test that needs the
    // effect of one step compares the count before and after it.
    int documentFocused() const {
        int n = 0;
        for (const std::string& call : browser.Calls) n += call == "focus";
        return n;
    }
};

TEST_F(BrowserHelpersTest, NullBrowserIsHarmless) {
    EXPECT_EQ(GetBrowserScrollTop(nullptr), 0);
    SetBrowserScrollTop(nullptr, 10);
    ScrollToAnchor(nullptr, "5");
    FocusBrowser(nullptr);
    EXPECT_EQ(host.paneFocused, 0);
}

TEST_F(BrowserHelpersTest, ScrollHelpersReachTheBrowser) {
    browser.openDocument();
    browser.write("<a name=\"1\"></a>one<a name=\"5\"></a>five");
    ScrollToAnchor(&browser, "5");
    EXPECT_EQ(browser.scrolledAnchor(), "5");
    EXPECT_GT(GetBrowserScrollTop(&browser), 0);
    SetBrowserScrollTop(&browser, 3);
    EXPECT_EQ(GetBrowserScrollTop(&browser), 3);
}

// The reading place goes to the thread and comes back by its post where the
// log and the document hold that post; else by the offset.
TEST_F(BrowserHelpersTest, TheReadingPlaceComesBackByItsPostWhereTheLogHoldsIt) {
    makeModel();
    TCh2Thread* thread = offlineThread();
    thread->PostCount = 10;
    browser.openDocument();
    std::string html = "<html><body>";
    for (int i = 1; i <= 8; ++i) html += "<dl><a name=\"" + std::to_string(i) + "\"></a>post</dl>";
    browser.write(html + "</body></html>");
    browser.closeDocument();
    // Offsets in the memory browser are byte positions in the text. Anchor 5 begins at 132: 12
    // bytes of header, four posts of 29 and "<dl>". Scrolling to 135 must therefore be kept as
    // post 5, offset 3.
    const int at5 = static_cast<int>(findAnchorByName(browser.documentText(), "5"));

    browser.simulateScroll(at5 + 3);
    KeepBrowserReadingPlace(&browser, *thread);
    EXPECT_EQ(thread->ScrollTop, at5 + 3);
    EXPECT_EQ(thread->TopAnchor, (ReadingAnchor{5, 3}));
    // The first anchor's tag begins at byte 16, so offset 2 lies above it and no post has been
    // reached yet.
    browser.simulateScroll(2);
    KeepBrowserReadingPlace(&browser, *thread);
    EXPECT_EQ(thread->TopAnchor.post, 1) << "above the first post: the first one, below the view's top";
    EXPECT_LT(thread->TopAnchor.offset, 0);

    // The thread holds both an offset (7) and an anchor, and just one of them may be used. Post 50
    // is beyond the PostCount of 10; post 9 is within it, but the document ends at post 8.
    const struct {
        const char* what;
        ReadingAnchor anchor;
        std::string call;
    } cases[] = {
        {"a post the log and the document hold", {5, 3}, "setReadingPlace 5:3"},
        {"a post past the end of a shorter log", {50, 3}, "setScrollTop 7"},
        {"a post the document does not show", {9, 0}, "setScrollTop 7"},
        {"no post", {}, "setScrollTop 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        thread->SetReadingPlace(7, c.anchor);
        browser.Calls.clear();
        SetBrowserReadingPlace(&browser, *thread);
        EXPECT_EQ(browser.Calls, std::vector<std::string>{c.call});
    }
    SetBrowserReadingPlace(nullptr, *thread);
    KeepBrowserReadingPlace(nullptr, *thread);
}

TEST_F(BrowserHelpersTest, FocusGoesToThePaneOrThePopupThenTheDocument) {
    FocusBrowser(&browser);
    EXPECT_EQ(host.paneFocused, 1);
    EXPECT_EQ(documentFocused(), 1);

    int popupFocused = 0;
    // A browser with an OwnerFocus calls it in place of the host's pane; the document still gets
    // the focus afterwards.
    browser.OwnerFocus = [&] { ++popupFocused; };
    FocusBrowser(&browser);
    EXPECT_EQ(popupFocused, 1);
    EXPECT_EQ(host.paneFocused, 1);
    EXPECT_EQ(documentFocused(), 2);

    host.showing = false;
    FocusBrowser(&browser);
    host.showing = true;
    host.closing = true;
    FocusBrowser(&browser);
    EXPECT_EQ(documentFocused(), 2);
    // With the pane showing and the window no longer closing, the absent host alone keeps the
    // focus from moving.
    setBrowserFocusHost(nullptr);
    host.closing = false;
    FocusBrowser(&browser);
    EXPECT_EQ(documentFocused(), 2);
}

TEST_F(BrowserHelpersTest, BackgroundRenewKeepsTheFocusUnlessSetToTakeIt) {
    makeModel();
    TCh2Board* board = TCh2Board::Create("http://h.2ch.net/news/", "News", "", &mainNet());
    TCh2Thread* thread = TCh2Thread::Create("http://h.2ch.net/news/dat/1000000001.dat", board);
    browser.setTag(thread);
    // The interval is long enough not to fire during the test; what counts is that the timer is
    // running.
    thread->RenewTimer->setInterval(60000);
    thread->RenewTimer->start();

    struct Case {
        int choice;
        int newPosts;
        bool focused;
    };
    const Case cases[] = {
        {0, 0, false}, {0, 3, false},  // never
        {1, 0, false}, {1, 3, true},   // on new posts
        {2, 0, true},                  // always
    };
    for (const Case& c : cases) {
        thread->RenewActiveChoice = c.choice;
        thread->NewPostCount = c.newPosts;
        const int before = documentFocused();
        FocusBrowser(&browser);
        EXPECT_EQ(documentFocused() - before, c.focused ? 1 : 0) << c.choice << " " << c.newPosts;
    }

    // Without a running timer the choice does not matter.
    thread->RenewTimer->stop();
    // The same choice refused the focus above while the timer ran.
    thread->RenewActiveChoice = 0;
    const int before = documentFocused();
    FocusBrowser(&browser);
    EXPECT_EQ(documentFocused() - before, 1);
    browser.setTag(nullptr);
}

}  // namespace
