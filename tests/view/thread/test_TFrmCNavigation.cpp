// Clicks and navigations in the tabs of the thread-viewer pane: post menus,
// in-page and same-thread anchors, ID links, thumbnails, mail links by the
// setting, web tabs, links to other threads, and the schemes that never
// leave a post.
#include "ViewerFixture.h"

#include <filesystem>

#include "shared/desktop/OpenInBrowser.h"
#include "shared/desktop/StatusText.h"
#include "support/TestSupport.h"

using namespace viewertest;

namespace {

const std::string kKey = "1100000001";

std::string anchorsDocument()
{
    std::string doc = "<html><body>";
    for (int n = 1; n <= 12; ++n)
        doc += "<a name=\"" + std::to_string(n) + "\"></a>post " + std::to_string(n) + "<br>";
    return doc + "</body></html>";
}

class TFrmCNavigationTest : public ViewerFixture {
protected:
    TCh2Thread* thread = nullptr;
    MemoryBrowser* threadBrowser = nullptr;
    MemoryBrowser* webBrowser = nullptr;
    std::vector<std::string> launched;

    void SetUp() override
    {
        ViewerFixture::SetUp();
        Cfg.Main.ZavelBrowser = false;
        setOutsideBrowserLauncher([this](const OutsideBrowserLaunch& plan) {
            if (plan.kind != OutsideBrowserLaunch::Refused)
                launched.push_back(plan.url);
        });
        store(kKey, posts(1, 12));
        thread = makeThread(kKey);
        thread->Open(0, false, false, false, false);
        ASSERT_TRUE(settle(thread));
        threadBrowser = browserOf(0);
        ASSERT_NE(threadBrowser, nullptr);
        pane->AddThreadTab(1);
        webBrowser = browserOf(1);
        ASSERT_TRUE(webBrowser->simulateNavigation("http://example.com/page"));
    }
    void TearDown() override
    {
        setOutsideBrowserLauncher({});
        ViewerFixture::TearDown();
    }

    std::string base() const { return server->baseUrl(); }
    std::vector<std::string> scrolls(const MemoryBrowser& b) const
    {
        std::vector<std::string> out;
        for (const std::string& call : b.Calls)
            if (call.rfind("scrollToAnchor ", 0) == 0)
                out.push_back(call.substr(15));
        return out;
    }
};

TEST_F(TFrmCNavigationTest, LinksDoWhatTheirFormSays)
{
    enum Kind { Navigate, NewWindow };
    struct Case {
        const char* what;
        bool threadTab;
        Kind kind;
        std::string href;  // "{BASE}" stands for the server's address
        bool ctrl = false;
        int mailerBoot = 0;
        // What happens.
        bool cancelled = true;
        std::string scrolled;
        int postMenu = 0;
        std::string menuId;
        std::string mail;
        std::string launchedUrl;
        std::string image;
        int tabImage = -1;
        int newTabs = 0;
    };
    const std::string thisThread = "{BASE}/test/read.cgi/news/" + kKey + "/";
    Cfg.Main.BroCraURL = "https://check.example.net/?u=";
    const std::string broCra = Cfg.Main.BroCraURL;
    const Case cases[] = {
        {"post number", true, Navigate, "menu:5", false, 0, true, "", 5},
        {"post number that is none", true, Navigate, "menu:x", false, 0, true},
        {"in-page link", true, Navigate, "about:blank#7", false, 0, true, "7"},
        {"in-page link, last #", true, Navigate, "about:blank#a#12", false, 0, true, "12"},
        {"anchor to a post", true, NewWindow, thisThread + "5", false, 0, true, "5"},
        {"anchor to a range", true, NewWindow, thisThread + "5-9", false, 0, true, "5"},
        {"anchor with a leading zero", true, NewWindow, thisThread + "05", false, 0, true, "5"},
        {"last fifty", true, NewWindow, thisThread + "l50", false, 0, true},
        {"dat file", true, NewWindow, "{BASE}/news/dat/" + kKey + ".dat", false, 0, true},
        {"ID", true, NewWindow, "ID:AbC/", false, 0, true, "", 0, "AbC/"},
        {"thumbnail", true, NewWindow, "ghttp://img.example.com/a.JPG", false, 0, true, "", 0, "", "", "", "http://img.example.com/a.JPG"},
        {"thumbnail of no picture", true, NewWindow, "ghttp://img.example.com/a.txt", false, 0, true},
        {"https thumbnail", true, NewWindow, "ghttps://img.example.com/a.png", false, 0, true, "", 0, "", "", "", "https://img.example.com/a.png"},
        {"https web address to a browser", true, NewWindow, "https://example.com/x", false, 0, true, "", 0, "", "", "https://example.com/x"},
        {"https web tab follows its page", false, Navigate, "https://example.com/next", false, 0, false, "", 0, "", "", "", "", 58},
        {"mail, allowed", true, Navigate, "mailto:sage", false, 0, true, "", 0, "", "mailto:sage"},
        {"mail sage, setting 1", true, Navigate, "mailto:sage", false, 1, true},
        {"mail with @, setting 1", true, Navigate, "mailto:a@b", false, 1, true, "", 0, "", "mailto:a@b"},
        {"mail without @, setting 2", true, Navigate, "mailto:sage", false, 2, true},
        {"mail with @, setting 2", true, Navigate, "mailto:a@b", false, 2, true, "", 0, "", "mailto:a@b"},
        {"any mail, setting 3", true, Navigate, "mailto:a@b", false, 3, true},
        {"mail from a web tab, setting 3", false, Navigate, "mailto:a@b", false, 3, true, "", 0, "", "mailto:a@b"},
        {"file in the tab", true, Navigate, "file:///etc/passwd", false, 0, true},
        {"script in the tab", true, Navigate, "javascript:alert(1)", false, 0, true},
        {"file to a browser", true, NewWindow, "file:///etc/passwd", false, 0, true},
        {"script to a browser", true, NewWindow, "javascript:alert(1)", false, 0, true},
        {"web address to a browser", true, NewWindow, "http://example.com/x", false, 0, true, "", 0, "", "", "http://example.com/x"},
        {"web address to the checker", true, NewWindow, "http://example.com/x", true, 0, true, "", 0, "", "", broCra + "http://example.com/x"},
        {"web address in a thread tab", true, Navigate, "http://example.com/y", false, 0, false},
        {"ftp address to a browser", true, NewWindow, "ftp://ftp.example.com/pub/a b.zip", false, 0, true, "", 0, "", "", "ftp://ftp.example.com/pub/a b.zip"},
        {"FTP address in a thread tab", true, Navigate, "FTP://ftp.example.com/pub/", false, 0, true, "", 0, "", "", "FTP://ftp.example.com/pub/"},
        {"ftp address in a web tab", false, Navigate, "ftp://ftp.example.com/pub/", false, 0, true, "", 0, "", "", "ftp://ftp.example.com/pub/"},
        {"web tab follows its page", false, Navigate, "http://example.com/next", false, 0, false, "", 0, "", "", "", "", 58},
        {"web tab refuses a file", false, Navigate, "file:///etc/passwd", false, 0, true},
        {"web tab shows a help page", false, Navigate, "zavel2:help/use_thread.html#Extract", false, 0, false},
        {"web tab refuses a help name off the list", false, Navigate, "zavel2:help/../text/SKIN_RES", false, 0, true},
        {"web tab opens a new tab", false, NewWindow, "http://example.com/popup", false, 0, false, "", 0, "", "", "", "", -1, 1},
        {"web tab refuses a script window", false, NewWindow, "javascript:void(0)", false, 0, true},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cfg.Frm_C.MailerBoot = c.mailerBoot;
        MemoryBrowser* b = c.threadTab ? threadBrowser : webBrowser;
        pane->page(c.threadTab ? 0 : 1)->activate();
        if (c.threadTab) {
            b->openDocument();
            b->write(anchorsDocument());
            b->closeDocument();
        }
        b->Calls.clear();
        window.postMenus.clear();
        window.mails.clear();
        window.images.clear();
        window.idMenus = 0;
        pane->MenuId.clear();
        launched.clear();
        const int pagesBefore = pane->pageCount();

        LinkClickEvent click;
        click.link.href = sjisReplaceAll(c.href, "{BASE}", base());
        click.link.url = click.link.href;
        click.newWindow = c.kind == NewWindow;
        click.ctrl = c.ctrl;
        EXPECT_EQ(b->simulateClick(click), c.cancelled);

        const std::vector<std::string> scrolled = scrolls(*b);
        EXPECT_EQ(scrolled, c.scrolled.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.scrolled});
        EXPECT_EQ(window.postMenus, c.postMenu ? std::vector<int>{c.postMenu} : std::vector<int>{});
        EXPECT_EQ(pane->MenuId, c.menuId);
        EXPECT_EQ(window.idMenus, c.menuId.empty() ? 0 : 1);
        EXPECT_EQ(window.mails, c.mail.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.mail});
        EXPECT_EQ(launched, c.launchedUrl.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.launchedUrl});
        EXPECT_EQ(window.images, c.image.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.image});
        if (c.tabImage >= 0) {
            EXPECT_EQ(pane->page(1)->tabImage(), c.tabImage);
        }
        EXPECT_EQ(pane->pageCount(), pagesBefore + c.newTabs);
        if (c.newTabs) {
            // The new tab comes right after the active one and loads the page.
            EXPECT_EQ(pane->activePageIndex(), 2);
            EXPECT_EQ(browserOf(2)->locationUrl(), click.link.url);
        }
        while (pane->pageCount() > 2)
            pane->CloseThreadTab(2);
        EXPECT_EQ(pane->page(0)->thread(), thread);
    }
}

// A link holding this thread's key and board name is an anchor into it only
// when it is this thread: on its board's server and in its folders, each
// whole. Any other opens, and nothing scrolls.
TEST_F(TFrmCNavigationTest, TheSameKeyOnAnotherServerOrBoardIsAnotherThread)
{
    const std::string path = "/test/read.cgi/news/" + kKey + "/5";
    const std::string otherAddress = sjisReplaceAll(base(), "127.0.0.1", "127.0.0.2");
    const struct {
        std::string href;
        bool scrolls;
    } cases[] = {
        {base() + path, true},
        {sjisReplaceAll(base(), "http://", "https://") + path, true},
        {otherAddress + path, false},
        {"http://evil.example" + path, false},
        {base() + "/x" + path, false},
    };
    pane->page(0)->activate();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        threadBrowser->openDocument();
        threadBrowser->write(anchorsDocument());
        threadBrowser->closeDocument();
        threadBrowser->Calls.clear();
        launched.clear();
        LinkClickEvent click;
        click.link.href = c.href;
        click.link.url = c.href;
        click.newWindow = true;
        EXPECT_TRUE(threadBrowser->simulateClick(click));
        EXPECT_EQ(scrolls(*threadBrowser), c.scrolls ? std::vector<std::string>{"5"} : std::vector<std::string>{});
        // Another thread opens: in the program on a server it knows, else
        // in a browser.
        const int opened = static_cast<int>(launched.size()) + pane->pageCount() - 2;
        EXPECT_EQ(opened, c.scrolls ? 0 : 1);
        while (pane->pageCount() > 2)
            pane->CloseThreadTab(2);
        pane->page(0)->activate();
    }
}

TEST_F(TFrmCNavigationTest, LinkToAnotherThreadOpensItInANewTab)
{
    serve("1100000002", posts(1, 3));
    pane->page(0)->activate();
    LinkClickEvent click;
    click.link.href = base() + "/test/read.cgi/news/1100000002/";
    click.newWindow = true;
    EXPECT_TRUE(threadBrowser->simulateClick(click));
    ASSERT_EQ(pane->pageCount(), 3);
    TCh2Thread* other = pane->page(1)->thread();
    ASSERT_TRUE(pumpUntil([&] {
        other = pane->page(1)->thread();
        return other && !ThreadBusy(*other);
    }));
    EXPECT_EQ(other->DatUrl, server->url("/news/dat/1100000002.dat"));
    MemoryBrowser* b = browserOf(1);
    EXPECT_NE(b->documentText().find("[N3:post 3]"), std::string::npos);
    EXPECT_EQ(pane->page(0)->thread(), thread);
}

// Posts link threads as https today. Such a link to a thread of a board the
// list names under http opens on that board, in its log folder, and is asked
// for over https: never in clear text (the local server speaks no TLS, so
// the fetch itself fails there).
TEST_F(TFrmCNavigationTest, AnHttpsLinkToAThreadOpensItOnItsBoard)
{
    serve("1100000002", posts(1, 3));
    pane->page(0)->activate();
    LinkClickEvent click;
    click.link.href = "https://" + base().substr(7) + "/test/read.cgi/news/1100000002/";
    click.newWindow = true;
    EXPECT_TRUE(threadBrowser->simulateClick(click));
    ASSERT_EQ(pane->pageCount(), 3);
    TCh2Thread* other = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        other = pane->page(1)->thread();
        return other && !ThreadBusy(*other);
    }));
    EXPECT_EQ(other->Board, thread->Board);
    EXPECT_EQ(other->DatUrl, "https://" + server->url("/news/dat/1100000002.dat").substr(7));
    EXPECT_EQ(other->LogFilePath(), Cfg.LogPath + server->url("/news/1100000002.dat").substr(7));
    for (const RecordedRequest& r : server->requests())
        EXPECT_EQ(r.path.find("1100000002"), std::string::npos) << "asked for in clear text: " << r.path;
    EXPECT_EQ(launched, std::vector<std::string>{});
}

TEST_F(TFrmCNavigationTest, LinkToAnotherThreadNeverLeadsOutOfTheLogFolder)
{
    namespace fs = std::filesystem;
    const std::string hostile[] = {
        "/test/read.cgi/../../../../outside/1100000003/",
        "/test/read.cgi/news/../../../outside/1100000003/",
        "/test/read.cgi/%2e%2e/%2e%2e/1100000003/",
        "/test/read.cgi/news/..%2F..%2F..%2Foutside/",
    };
    pane->page(0)->activate();
    int made = 0;
    for (const std::string& path : hostile) {
        SCOPED_TRACE(path);
        LinkClickEvent click;
        click.link.href = base() + path;
        click.newWindow = true;
        threadBrowser->simulateClick(click);
        // Every thread the click made: its log stays inside the log folder.
        for (TCh2Board* b : model->AllBoards()) {
            for (const auto& t : b->Threads) {
                ASSERT_TRUE(pumpUntil([&] { return !ThreadBusy(*t); }));
                if (t.get() != thread)
                    ++made;
                const std::string log = t->LogFilePath();
                if (!log.empty()) {
                    const std::string real = fs::weakly_canonical(fs::u8path(log)).string();
                    const std::string folder = fs::weakly_canonical(fs::u8path(Cfg.LogPath)).string() + "/";
                    EXPECT_EQ(real.compare(0, folder.size(), folder), 0) << log;
                }
            }
        }
        while (pane->pageCount() > 2)
            pane->CloseThreadTab(2);
    }
    EXPECT_GT(made, 0);  // the links did open threads
    // Nothing was written beside the data root's own folders.
    for (const auto& entry : fs::directory_iterator(fs::u8path(root.path()))) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "conf" || name == "log" || name == "secrets" || name == "ErrorCode.txt") << name;
    }
    EXPECT_FALSE(fs::exists(fs::u8path(root.path()) / ".." / "outside"));
}

// --- hover ---

// A web page's script that opens windows on its own gets no tabs; the same
// address clicked by the user opens one.
TEST_F(TFrmCNavigationTest, AWebPageOpensANewTabOnlyOnTheUsersClick)
{
    pane->page(1)->activate();
    const int pagesBefore = pane->pageCount();
    const NewWindowEvent scripted = webBrowser->simulateNewWindow("http://example.com/ad");
    EXPECT_TRUE(scripted.cancel);
    EXPECT_EQ(pane->pageCount(), pagesBefore);
    EXPECT_TRUE(launched.empty());

    LinkClickEvent click;
    click.link.href = "http://example.com/ad";
    click.link.url = click.link.href;
    click.newWindow = true;
    EXPECT_FALSE(webBrowser->simulateClick(click));
    EXPECT_EQ(pane->pageCount(), pagesBefore + 1);
}

TEST_F(TFrmCNavigationTest, HoveredAddressGoesToTheStatusBarAndLeavesWithThePointer)
{
    struct Case {
        const char* href;
        bool shown;
    };
    const Case cases[] = {
        {"http://example.com/a?b=1&c=2", true},  // a web address, as it stands
        {"https://example.com/x.jpg", true},
        {"mailto:sage", true},
        {"menu:5", false},   // post numbers and IDs are no addresses
        {"ID:AbC/", false},
        {"file:///etc/passwd", false},
    };
    const std::string thread5 = base() + "/test/read.cgi/news/" + kKey + "/5";
    for (MemoryBrowser* b : {threadBrowser, webBrowser}) {
        for (const Case& c : cases) {
            SetStatusText("before", StatusPaneMain, 0, false);
            BrowserLink link;
            link.href = c.href;
            link.url = c.href;
            b->simulateHover(link);
            EXPECT_EQ(statusBar.panes[0], c.shown ? std::string(c.href) : std::string("before")) << c.href;
            // Leaving takes away the address the hover put there: the
            // message that was there before it shows again.
            b->simulateHover(BrowserLink{});
            EXPECT_EQ(statusBar.panes[0], "before") << "left " << c.href;
        }
    }
    // An anchor into the thread shows its address as well.
    BrowserLink anchor;
    anchor.href = thread5;
    threadBrowser->simulateHover(anchor);
    EXPECT_EQ(statusBar.panes[0], thread5);
}

// The status bar follows the link under the pointer, but a message said
// while the pointer rests (a command that failed) stays until another
// message takes its place: the view telling again and again that no link is
// under the pointer takes away only an address it put there itself.
TEST_F(TFrmCNavigationTest, AMessageSaidSinceAHoverOutlivesTheHover)
{
    const std::string failed = sj("「http://example.com/」を開くプログラムが見つからないため、開けませんでした。");
    BrowserLink a;
    a.href = a.url = "http://example.com/a";
    BrowserLink b;
    b.href = b.url = "http://example.com/b";
    BrowserLink id;
    id.href = id.url = "ID:AbC/";

    // Said while on a link, then the pointer leaves it; said off the links,
    // then the view tells of nothing under the pointer again.
    threadBrowser->simulateHover(a);
    ASSERT_EQ(statusBar.panes[0], a.href);
    SetStatusText(failed, StatusPaneMain, 0, false);
    threadBrowser->simulateHover(BrowserLink{});
    EXPECT_EQ(statusBar.panes[0], failed);
    for (int i = 0; i < 3; ++i)
        threadBrowser->simulateHover(BrowserLink{}, true);
    EXPECT_EQ(statusBar.panes[0], failed);
    // A link that shows no address does not take it away either.
    threadBrowser->simulateHover(id);
    threadBrowser->simulateHover(BrowserLink{});
    EXPECT_EQ(statusBar.panes[0], failed);

    // The next address takes its place, and goes with the pointer.
    threadBrowser->simulateHover(a);
    EXPECT_EQ(statusBar.panes[0], a.href);
    threadBrowser->simulateHover(b);
    EXPECT_EQ(statusBar.panes[0], b.href);
    // From an address straight onto a link that has none to show: the
    // address goes, as the pointer is on it no more, and the last message
    // shows again.
    threadBrowser->simulateHover(id);
    EXPECT_EQ(statusBar.panes[0], failed);
    threadBrowser->simulateHover(a);
    threadBrowser->simulateHover(BrowserLink{});
    EXPECT_EQ(statusBar.panes[0], failed);
}

TEST_F(TFrmCNavigationTest, HoverDoesNothingBeforeTheStartUpIsDone)
{
    Cfg.StartupDone = false;
    statusBar.panes[0] = "before";
    BrowserLink link;
    link.href = "http://example.com/";
    threadBrowser->simulateHover(link);
    EXPECT_EQ(statusBar.panes[0], "before");
}

}  // namespace
