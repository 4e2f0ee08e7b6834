// The thread-viewer pane with its real browser: a thread fetched from the
// local test server is written into a WebEngine tab, last post included.
#include "support/PageScript.h"
#include "ViewerFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QPointer>
#include <QWindow>

#include <signal.h>

#include "shared/desktop/OpenInBrowser.h"
#include "shared/settings/AppEnvironment.h"
#include "view/popup/TFrmHint.h"
#include "view/browser/BrowserHelpers.h"
#include "view/browser/WebEngineBrowser.h"
#include "view/render/PostContainment.h"

using namespace viewertest;

namespace {

using testsupport::kLiveness;

using testsupport::evaluate;

class TFrmCWebEngineTest : public ViewerFixture {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        showRealEnginePane(800, 600);
    }

    // The thread key, posts 1 to count, fetched for the first time into the
    // first tab; its browser once it has taken every call, or null.
    WebEngineBrowser* fetchFirstTime(const std::string& key, int count, TCh2Thread*& t)
    {
        serve(key, posts(1, count));
        t = makeThread(key);
        t->Open(0, true, false, false, false);
        if (!settle(t))
            return nullptr;
        auto* b = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
        return b && b->processPending(kLiveness) ? b : nullptr;
    }
};

TEST_F(TFrmCWebEngineTest, ThreadFromTheServerIsShownWithItsLastPost)
{
    serve("1100000001", posts(1, 30));
    TCh2Thread* t = makeThread("1100000001");
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    ASSERT_EQ(pane->pageCount(), 1);
    EXPECT_EQ(pane->page(0)->thread(), t);
    auto* b = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
    ASSERT_NE(b, nullptr);
    const QString html = evaluate(*b, QStringLiteral("document.body ? document.body.innerHTML : ''")).toString();
    EXPECT_TRUE(html.contains(QStringLiteral("[N30:post 30]"))) << html.right(300).toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("[F30]"))) << html.right(300).toStdString();
    EXPECT_EQ(evaluate(*b, QStringLiteral("document.getElementsByName('30').length")).toInt(), 1);
}

// A new tab takes the browser made ready beforehand (its empty page loaded
// while hidden); the thread written into it is all there.
TEST_F(TFrmCWebEngineTest, ThreadInATabThatTookTheReadyBrowserIsShownWhole)
{
    store("1100000001", posts(1, 3));
    TCh2Thread* first = makeThread("1100000001");
    first->Open(0, false, false, false, false);
    ASSERT_TRUE(settle(first));
    ASSERT_TRUE(pumpUntil([&] { return pane->spareBrowser() != nullptr; }));
    ASSERT_TRUE(pane->spareBrowser()->processPending(kLiveness));
    Browser* ready = pane->spareBrowser();
    store("1100000002", posts(1, 30));
    TCh2Thread* t = makeThread("1100000002");
    t->Open(0, false, true, false, false);
    ASSERT_TRUE(settle(t));
    ASSERT_EQ(pane->pageCount(), 2);
    ThreadBrowserTab* tab = pane->page(pane->activePageIndex());
    ASSERT_EQ(tab->browser(), ready);
    EXPECT_EQ(tab->thread(), t);
    auto* b = dynamic_cast<WebEngineBrowser*>(ready);
    ASSERT_NE(b, nullptr);
    const QString html = evaluate(*b, QStringLiteral("document.body ? document.body.innerHTML : ''")).toString();
    EXPECT_TRUE(html.contains(QStringLiteral("[R1:post 1]"))) << html.left(300).toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("[R30:post 30]"))) << html.right(300).toStdString();
}

TEST_F(TFrmCWebEngineTest, ReleasedBackgroundTabIsWrittenAgainAtItsOffsetWhenShown)
{
    // A line a post, so that the document is taller than the view.
    Cfg.SkinRes = std::string("<a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]<br>");
    store("1100000001", posts(1, 200));
    TCh2Thread* t = makeThread("1100000001");
    // Opened from its stored log into a new tab: the scroll to the last read
    // post waits for the new page, which must not stall until the wait's limit.
    t->Open(0, false, true, false, false);
    ASSERT_TRUE(settle(t));
    auto* b = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
    ASSERT_NE(b, nullptr);
    b->setScrollTop(900);
    ASSERT_EQ(evaluate(*b, QStringLiteral("window.scrollY")).toInt(), 900);

    for (int i = 0; i < TFrmC::kLiveThreadTabs; ++i) {
        const std::string key = "11000001" + std::to_string(10 + i);
        store(key, posts(1, 3));
        TCh2Thread* other = makeThread(key);
        other->Open(0, false, true, false, false);
        ASSERT_TRUE(settle(other));
    }
    ASSERT_TRUE(pane->pageReleased(0));
    EXPECT_FALSE(evaluate(*b, QStringLiteral("document.body ? document.body.innerHTML : ''"))
                     .toString()
                     .contains(QStringLiteral("post 200")));

    pane->page(0)->activate();
    pane->PgcChange();
    const QString html = evaluate(*b, QStringLiteral("document.body ? document.body.innerHTML : ''")).toString();
    EXPECT_TRUE(html.contains(QStringLiteral("[R200:post 200]"))) << html.right(300).toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("[F200]"))) << html.right(300).toStdString();
    EXPECT_EQ(evaluate(*b, QStringLiteral("window.scrollY")).toInt(), 900);
}

TEST_F(TFrmCWebEngineTest, ClosedAndReopenedThreadComesBackAtTheReadersPlace)
{
    Cfg.SkinRes = std::string("<a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]<br>");
    Cfg.SkinNewRes = std::string("<a name=\"<PLAINNUMBER/>\"></a>[N<PLAINNUMBER/>:<MESSAGE/>]<br>");
    Cfg.Frm_C.LastTabInfo = false;
    serve("1100000001", posts(1, 400));
    TCh2Thread* t = makeThread("1100000001");
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    auto* b = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
    ASSERT_NE(b, nullptr);
    // The reader scrolls down to a post in the middle.
    ASSERT_TRUE(evaluate(*b, QStringLiteral("window.scrollTo(0, 3000); window.scrollY")).toInt() == 3000);
    ASSERT_TRUE(pumpUntil([&] { return b->scrollTop() == 3000; })) << "the offset is known";
    pane->CloseThreadTab(0);

    TCh2Thread* again = makeThread("1100000001");
    EXPECT_EQ(again->ScrollTop, 3000);
    again->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(again));
    auto* shown = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(evaluate(*shown, QStringLiteral("window.scrollY")).toInt(), 3000) << "not at the last posts";
}

// A long thread, its posts in groups laid out only near the view, read far
// down and closed: opened again after a restart, the same post stands as
// far into the view as it stood, though the page knows the heights of the
// posts above only as far as it laid them out, and lays out no more of them
// than before.
TEST_F(TFrmCWebEngineTest, ALongThreadClosedFarDownComesBackExactlyThereAfterARestart)
{
    // One box a post, so that the posts go in groups; the posts of a few
    // groups are much taller than the rest, so a guess of their height is
    // far from the truth.
    Cfg.SkinRes = std::string("<div><a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]</div>");
    Cfg.SkinNewRes = std::string("<div><a name=\"<PLAINNUMBER/>\"></a>[N<PLAINNUMBER/>:<MESSAGE/>]</div>");
    Cfg.Frm_C.LastTabInfo = false;
    std::string log;
    for (int n = 1; n <= 2000; ++n) {
        std::string message = "post " + std::to_string(n);
        if ((n - 1) / kPostsPerGroup % 3 == 1)
            message += " <br> more <br> more <br> more";
        log += "name<>sage<>2005/01/01 12:00:00 ID:abcd<>" + message + "<>" + (n == 1 ? "title" : "") + "\n";
    }
    serve("1100000001", log);
    TCh2Thread* t = makeThread("1100000001");
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    auto* b = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(evaluate(*b, QStringLiteral("window.__zavel2.cv.list.length")).toInt() >= 40) << "written in groups";
    // The reader reads a little in the middle, then goes on far down and
    // stops a few pixels into a post.
    ScrollToAnchor(b, "700");
    ASSERT_TRUE(testsupport::waitForFrames(*b));
    ScrollToAnchor(b, "1700");
    evaluate(*b, QStringLiteral("window.scrollBy(0, 9); 0"));
    ASSERT_TRUE(testsupport::waitForFrames(*b));
    const ReadingAnchor place = b->readingAnchor();
    ASSERT_EQ(place, (ReadingAnchor{1700, 9}));
    const int laid = evaluate(*b, QStringLiteral("(function () { var l = window.__zavel2.cv.list, n = 0;"
                                                 " for (var i = 0; i < 30; ++i) if (l[i].style.contentVisibility"
                                                 " === 'visible' || l[i].classList.contains(window.__zavel2.cv.off)) ++n;"
                                                 " return n; })()"))
                         .toInt();
    pane->CloseThreadTab(0);

    restart([] {});
    TCh2Thread* again = makeThread("1100000001");
    EXPECT_EQ(again->TopAnchor, place) << "kept in the state line";
    again->Open(0, false, false, false, false);
    ASSERT_TRUE(settle(again));
    auto* shown = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(testsupport::waitForFrames(*shown));
    EXPECT_NEAR(evaluate(*shown, QStringLiteral("document.getElementsByName('1700')[0].getBoundingClientRect().top"))
                    .toDouble(),
                -9, 1.0);
    EXPECT_EQ(shown->readingAnchor(), place);
    EXPECT_LT(evaluate(*shown, QStringLiteral("(function () { var l = window.__zavel2.cv.list, n = 0;"
                                              " for (var i = 0; i < 30; ++i) if (l[i].style.contentVisibility"
                                              " === 'visible') ++n; return n; })()"))
                  .toInt(),
              laid)
        << "the posts above it are not laid out to find the place";
}

// A thread's first fetch writes every post as a new one, after the mark;
// the renew that follows writes them again as stored posts, in groups the
// page lays out only near the view, as a thread opened from its log.
TEST_F(TFrmCWebEngineTest, TheRenewAfterAFirstFetchWritesThePostsInGroups)
{
    Cfg.SkinRes = std::string("<div><a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]</div>");
    Cfg.SkinNewRes = std::string("<div><a name=\"<PLAINNUMBER/>\"></a>[N<PLAINNUMBER/>:<MESSAGE/>]</div>");
    TCh2Thread* t = nullptr;
    WebEngineBrowser* b = fetchFirstTime("1100000001", 600, t);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->hasMark()) << "the mark stands before the posts the fetch wrote";
    serve("1100000001", posts(1, 610));
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    ASSERT_TRUE(testsupport::waitForFrames(*b));
    const QString html = evaluate(*b, QStringLiteral("document.body.innerHTML")).toString();
    EXPECT_TRUE(html.contains(QStringLiteral("[R600:post 600]")));
    EXPECT_TRUE(html.contains(QStringLiteral("[N610:post 610]")));
    EXPECT_EQ(evaluate(*b, QStringLiteral("window.__zavel2.cv.list.length")).toInt(), 600 / kPostsPerGroup)
        << "the stored posts in groups";
    EXPECT_LE(evaluate(*b, QStringLiteral("(function () { var l = window.__zavel2.cv.list, n = 0;"
                                          " for (var i = 0; i < l.length; ++i)"
                                          " if (l[i].style.contentVisibility === 'visible') ++n; return n; })()"))
                  .toInt(),
              3)
        << "only those near the view laid out";
}

// A long thread's first fetch is written on a renderer of its own, once its
// posts have come and their number is known: whole, with the mark a renew
// goes on from, and that renderer ends when the tab closes.
TEST_F(TFrmCWebEngineTest, ALongThreadsFirstFetchHasItsOwnRendererWhichEndsWithItsTab)
{
    Cfg.Frm_C.LastTabInfo = false;
    TCh2Thread* t = nullptr;
    WebEngineBrowser* b = fetchFirstTime("1100000001", kLargeDocumentPosts, t);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(t->PostCount, kLargeDocumentPosts);
    EXPECT_TRUE(b->onOwnRenderer());
    EXPECT_TRUE(b->hasMark());
    const QString html = evaluate(*b, QStringLiteral("document.body ? document.body.innerHTML : ''")).toString();
    EXPECT_EQ(html.count(QStringLiteral("[H]")), 1);
    EXPECT_TRUE(html.contains(QStringLiteral("[N1:post 1]")));
    EXPECT_TRUE(html.contains(QStringLiteral("[N%1:post %1]").arg(kLargeDocumentPosts)));
    ASSERT_TRUE(pumpUntil([&] { return b->page()->renderProcessPid() > 0; }));
    const qint64 own = b->page()->renderProcessPid();

    pane->CloseThreadTab(0);
    EXPECT_TRUE(pumpUntil([&] { return ::kill(pid_t(own), 0) != 0; })) << "the thread's renderer lives on";
}

TEST_F(TFrmCWebEngineTest, LastTabBecomesTheProgramsOwnInformationPage)
{
    Cfg.InfoPageUrl = kInformationPageUrl;
    Cfg.Main.Infomation = true;
    Cfg.Frm_C.LastTabInfo = true;
    pane->AddThreadTab(0);
    pane->CloseThreadTab(0);
    ASSERT_EQ(pane->pageCount(), 1);
    auto* b = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
    ASSERT_NE(b, nullptr);
    // Served by the program itself: it loads with its own title.
    ASSERT_TRUE(pumpUntil([&] { return b->title() == sj("インフォメーション"); })) << b->title();
    EXPECT_EQ(b->locationUrl(), kInformationPageUrl);
    EXPECT_TRUE(evaluate(*b, QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("Zavel2")));

    // Turned off, the last tab is blank.
    Cfg.Main.Infomation = false;
    pane->CloseThreadTab(0);
    ASSERT_TRUE(pumpUntil([&] { return b->locationUrl() == kBlankPageUrl; })) << b->locationUrl();
}

TEST_F(TFrmCWebEngineTest, RenewOfAReleasedTabKeepsTheReadersPlace)
{
    Cfg.SkinRes = std::string("<a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]<br>");
    store("1100000001", posts(1, 200));
    TCh2Thread* t = makeThread("1100000001");
    t->Open(0, false, true, false, false);
    ASSERT_TRUE(settle(t));
    auto* b = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
    ASSERT_NE(b, nullptr);
    b->setScrollTop(900);
    ASSERT_EQ(evaluate(*b, QStringLiteral("window.scrollY")).toInt(), 900);
    for (int i = 0; i < TFrmC::kLiveThreadTabs; ++i) {
        const std::string key = "11000001" + std::to_string(10 + i);
        store(key, posts(1, 3));
        TCh2Thread* other = makeThread(key);
        other->Open(0, false, true, false, false);
        ASSERT_TRUE(settle(other));
    }
    ASSERT_TRUE(pane->pageReleased(0));

    // Renewed in the background: the document is written again at once.
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(t->ScrollTop, 900) << "the place kept for the next showing";
    EXPECT_EQ(evaluate(*b, QStringLiteral("window.scrollY")).toInt(), 900);
}

// A renew of the thread on the screen changes the page in one task: the
// posts after the mark, the new ones, the footer and the move to the last
// post read, so that the page is drawn once, with the reader's place in it.
TEST_F(TFrmCWebEngineTest, ARenewChangesThePageOnceWithTheReadersPlaceInIt)
{
    Cfg.SkinRes = std::string("<a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]<br>");
    Cfg.SkinNewRes = std::string("<a name=\"<PLAINNUMBER/>\"></a>[N<PLAINNUMBER/>:<MESSAGE/>]<br>");
    serve("1100000001", posts(1, 200));
    TCh2Thread* t = makeThread("1100000001");
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    auto* b = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
    ASSERT_NE(b, nullptr);
    // Each task that changes the document's nodes gives one call of the
    // observer, with the view's offset at its end.
    evaluate(*b, QStringLiteral("window.__changes = []; new MutationObserver(function () {"
                                " window.__changes.push(window.scrollY); }).observe(document.documentElement,"
                                " { childList: true, subtree: true, characterData: true }); 0"));
    // Three renews in a row: the later ones write the last one's new posts
    // again as stored ones.
    for (int last = 200; last < 230; last += 10) {
        SCOPED_TRACE(last);
        // The reader at the end of the thread.
        const int before = evaluate(*b, QStringLiteral("window.scrollTo(0, document.documentElement.scrollHeight);"
                                                       " window.__changes = []; window.scrollY"))
                               .toInt();
        ASSERT_GT(before, 0);
        serve("1100000001", posts(1, last + 10));
        t->Renew(0, 0);
        ASSERT_TRUE(settle(t));
        const QVariantList changes = evaluate(*b, QStringLiteral("window.__changes")).toList();
        const int top = evaluate(*b, QStringLiteral("window.scrollY")).toInt();
        const int anchor = evaluate(*b, QStringLiteral("Math.round(document.getElementsByName('%1')[0]"
                                                       ".getBoundingClientRect().top + window.scrollY)")
                                            .arg(last))
                               .toInt();
        ASSERT_EQ(changes.size(), 1) << "the page changed in more than one task";
        EXPECT_EQ(changes[0].toInt(), top) << "the reader's place came with the posts";
        // The last post read at the top, as far as the page goes: in view,
        // the new posts below it.
        const int height = evaluate(*b, QStringLiteral("window.innerHeight")).toInt();
        EXPECT_GT(top, before) << "moved on to the new posts";
        EXPECT_GE(anchor, top - 1);
        EXPECT_LT(anchor, top + height);
        const QString html = evaluate(*b, QStringLiteral("document.body.innerHTML")).toString();
        EXPECT_NE(html.indexOf(QStringLiteral("[F%1]").arg(last + 10)), -1);
        EXPECT_EQ(html.count(QStringLiteral("[N")), 10) << "only this renew's posts show as new";
    }
}

}  // namespace

// A web page whose script opens a window by itself gets no tab for it.
TEST_F(TFrmCWebEngineTest, AWebPagesScriptOpensNoTabs)
{
    CannedAnswer page;
    page.headers.emplace_back("Content-Type", "text/html");
    page.body = "<html><head><title>popper</title></head><body>page"
                "<script>window.open('/other.html');document.title='opened';</script></body></html>";
    server->setCanned("/popper.html", page);
    CannedAnswer other;
    other.headers.emplace_back("Content-Type", "text/html");
    other.body = "<html><body>other</body></html>";
    server->setCanned("/other.html", other);

    pane->openInNewTab(server->url("/popper.html"));
    ASSERT_EQ(pane->pageCount(), 1);
    auto* b = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return b->title() == "opened"; })) << b->title();
    // The script asked for the window before it set the title. What the page
    // still brings comes before the answer to a script sent to it now, and
    // what it queued here runs before a step queued behind it.
    evaluate(*b, QStringLiteral("document.readyState"));
    bool queuedRan = false;
    QTimer::singleShot(0, [&] { queuedRan = true; });
    ASSERT_TRUE(pumpUntil([&] { return queuedRan; }));
    EXPECT_EQ(pane->pageCount(), 1);
    for (const RecordedRequest& r : server->requests())
        EXPECT_NE(r.path, "/other.html");
}

// A page out of sight (a background tab, the browser kept ready for the
// next tab) whose load ends late takes no keys: they stay with the page on
// the screen, and a box the reader types in keeps them.
TEST_F(TFrmCWebEngineTest, ALoadEndingOutOfSightLeavesTheKeysWhereTheyAre)
{
    CannedAnswer page;
    page.headers.emplace_back("Content-Type", "text/html");
    page.body = "<html><head><title>late</title></head><body>late</body></html>";
    server->setCanned("/late.html", page);
    // The pane is the thread viewer of the program here: it is what the
    // focus routine gives the keys to.
    setBrowserFocusHost(pane.get());
    QLineEdit box(pane.get());
    box.move(0, 0);
    box.show();

    pane->AddThreadTab(0);
    auto* back = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
    ASSERT_TRUE(back && back->processPending(kLiveness));
    pane->AddThreadTab(1);
    auto* front = dynamic_cast<WebEngineBrowser*>(pane->page(1)->browser());
    ASSERT_TRUE(front && front->processPending(kLiveness));
    ASSERT_EQ(pane->activePageIndex(), 1);
    ASSERT_FALSE(back->isVisible());
    pane->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == pane.get(); }));

    const auto inside = [](QWidget* w) {
        QWidget* f = QApplication::focusWidget();
        return f && (f == w || w->isAncestorOf(f));
    };
    struct Case {
        const char* where;
        QWidget* keys;
    } cases[] = {{"the page shown", front}, {"a box the reader types in", &box}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        c.keys->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(pumpUntil([&] { return inside(c.keys); }));
        const std::string url = server->url("/late.html?") + c.where;
        back->navigate(url);
        // The tab shows the load ended: the step that handles a load's end
        // (the focus routine included) has run.
        ASSERT_TRUE(pumpUntil([&] { return pane->page(0)->tabImage() == 14; })) << "the load ended";
        // Whatever that load still brings from the page comes before the
        // answer to a script sent to it now, and what it queued here runs
        // before a step queued behind it.
        evaluate(*back, QStringLiteral("document.readyState"));
        bool queuedRan = false;
        QTimer::singleShot(0, [&] { queuedRan = true; });
        ASSERT_TRUE(pumpUntil([&] { return queuedRan; }));
        EXPECT_TRUE(inside(c.keys)) << "the keys went to "
                                    << (QApplication::focusWidget()
                                            ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
        EXPECT_FALSE(inside(back));
        pane->page(0)->setTabImage(0);
    }
}

// --- hover popups in the real browser ---

class PopupWebEngineTest : public TFrmCWebEngineTest {
protected:
    WebEngineBrowser* openStored(const std::string& key, const std::string& log)
    {
        store(key, log);
        TCh2Thread* t = makeThread(key);
        t->Open(0, false, false, false, false);
        EXPECT_TRUE(settle(t));
        auto* b = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
        EXPECT_TRUE(b && b->processPending(kLiveness));
        return b;
    }
    WebEngineBrowser* popupBrowser() const
    {
        TFrmHint* p = pane->HintPopup;
        return p ? dynamic_cast<WebEngineBrowser*>(p->browser()) : nullptr;
    }
};

TEST_F(PopupWebEngineTest, HoveredAnchorShowsItsPostInAPopupAtOnce)
{
    WebEngineBrowser* tab = openStored("1100000001", posts(1, 30));
    ASSERT_NE(tab, nullptr);
    const std::string href = server->baseUrl() + "/test/read.cgi/news/1100000001/12";
    // A reader hovers after reading a moment, when the next popup's browser
    // stands ready; a busy machine may take a while to make it.
    ASSERT_TRUE(pumpUntil([&] { return pane->spareBrowser() != nullptr; }));
    ASSERT_TRUE(pane->spareBrowser()->processPending(kLiveness));
    pane->damyChildStatusTextChange(*tab, href);
    WebEngineBrowser* popup = popupBrowser();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->processPending(kLiveness));
    const QString text = evaluate(*popup, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("post 12"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("post 11"))) << text.toStdString();
    // A popup is its own frameless window above the pane.
    EXPECT_TRUE(pane->HintPopup->isWindow());
    EXPECT_TRUE(pane->HintPopup->windowFlags() & Qt::FramelessWindowHint);
}

// A popup shows once its post is in it, not as an empty frame before.
TEST_F(PopupWebEngineTest, APopupShowsOnlyOnceItsPostIsWritten)
{
    WebEngineBrowser* tab = openStored("1100000001", posts(1, 30));
    ASSERT_NE(tab, nullptr);
    pane->damyChildStatusTextChange(*tab, server->baseUrl() + "/test/read.cgi/news/1100000001/7");
    QPointer<TFrmHint> popup = pane->HintPopup;
    ASSERT_TRUE(popup);
    WebEngineBrowser* b = popupBrowser();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(popup->windowOpacity(), 0.0) << "shown before its document was there";
    ASSERT_TRUE(pumpUntil([&] { return popup && popup->windowOpacity() == 1.0; }));
    const QString text = evaluate(*b, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("post 7"))) << text.toStdString();
}

TEST_F(PopupWebEngineTest, HostilePostInAPopupRunsNothing)
{
    const std::string hostile =
        "x<>sage<>2005/01/01 12:00:00 ID:<script>document.body.setAttribute('data-id','1')</script><>"
        "<img src=\"nothing.png\" onerror=\"document.body.setAttribute('data-pwned','1')\">"
        "<script>document.body.setAttribute('data-script','1')</script>hostile text<>title\n";
    WebEngineBrowser* tab = openStored("1100000002", hostile + posts(2, 3));
    ASSERT_NE(tab, nullptr);
    pane->damyChildStatusTextChange(*tab, server->baseUrl() + "/test/read.cgi/news/1100000002/1");
    WebEngineBrowser* popup = popupBrowser();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->processPending(kLiveness));
    // The image has failed (it turns complete as its error event is queued);
    // a script after that runs once the event has gone out, had it a
    // handler that may run.
    ASSERT_TRUE(pumpUntil([&] {
        return evaluate(*popup, QStringLiteral("Array.prototype.every.call(document.images, function (i) {"
                                               " return i.complete; })"))
            .toBool();
    }));
    const QString text = evaluate(*popup, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("hostile text"))) << text.toStdString();
    const QString attrs = evaluate(*popup, QStringLiteral("['data-pwned','data-script','data-id']"
                                                          ".map(function(a){return document.body.getAttribute(a)})"
                                                          ".join(',')")).toString();
    EXPECT_EQ(attrs, QStringLiteral(",,"));
    EXPECT_FALSE(popup->pageScriptsEnabled());
}

TEST_F(PopupWebEngineTest, AnchorInsideAPopupOpensItsChild)
{
    std::string log = posts(1, 11);
    log += "name<>sage<>2005/01/01 12:00:00 ID:abcd<>see &gt;&gt;3<>\n";
    WebEngineBrowser* tab = openStored("1100000003", log);
    ASSERT_NE(tab, nullptr);
    pane->damyChildStatusTextChange(*tab, server->baseUrl() + "/test/read.cgi/news/1100000003/12");
    QPointer<TFrmHint> top = pane->HintPopup;
    ASSERT_TRUE(top);
    auto* inner = dynamic_cast<WebEngineBrowser*>(top->browser());
    ASSERT_TRUE(inner && inner->processPending(kLiveness));
    // The pointer comes onto the anchor in the popup.
    evaluate(*inner, QStringLiteral("var a = document.querySelector('a[href*=\"read.cgi\"]');"
                                    "a.dispatchEvent(new MouseEvent('mouseover', {bubbles: true})); 0"));
    ASSERT_TRUE(pumpUntil([&] { return top && top->ChildPopup; }));
    auto* child = dynamic_cast<WebEngineBrowser*>(top->ChildPopup->browser());
    ASSERT_TRUE(child && child->processPending(kLiveness));
    const QString text = evaluate(*child, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("post 3"))) << text.toStdString();
}

// A post whose markup would move the page by itself or load a page into
// it: a refresh, a frame, an object. Shown in its thread's tab or in a
// popup, it moves neither, opens nothing outside (browser, mail program,
// tab) and nothing asks the address it names.
TEST_F(PopupWebEngineTest, APostsRefreshOrFrameMovesNothingAndOpensNothing)
{
    testsupport::TempDir elsewhereRoot;
    TestBbsServer elsewhere(elsewhereRoot.path());
    ASSERT_TRUE(elsewhere.start());
    std::vector<std::string> launched;
    setOutsideBrowserLauncher([&](const OutsideBrowserLaunch& plan) { launched.push_back(plan.url); });
    // Written so that the address stays out of the renderer's links (which
    // would break the markup) and is whole for the page.
    const std::string b = "http&#58;" + elsewhere.baseUrl().substr(5);
    const struct {
        const char* what;
        std::string markup;
    } marks[] = {
        {"a refresh to the web", "<meta http-equiv=refresh content=\"0;url=" + b + "/refresh.html\">"},
        {"a frame", "<iframe src=\"" + b + "/frame.html\"></iframe>"},
        {"an object", "<object type=\"text/html\" data=\"" + b + "/object.html\"></object>"},
    };
    int row = 0;
    for (const auto& p : marks) {
        for (const bool inPopup : {false, true}) {
            SCOPED_TRACE(std::string(p.what) + (inPopup ? " in a popup" : " in a tab"));
            const std::string key = "11000003" + std::to_string(10 + row++);
            const std::string log = "name<>sage<>2005/01/01 12:00:00 ID:abcd<>" + p.markup + "hostile<>title\n" +
                                    post(2);
            WebEngineBrowser* tab = openStored(key, log);
            ASSERT_NE(tab, nullptr);
            WebEngineBrowser* watched = tab;
            if (inPopup) {
                pane->damyChildStatusTextChange(*tab, server->baseUrl() + "/test/read.cgi/news/" + key + "/1");
                watched = popupBrowser();
                ASSERT_NE(watched, nullptr);
            }
            const int pages = pane->pageCount();
            // The page has tried: its try was refused, or went somewhere.
            ASSERT_TRUE(pumpUntil([&] {
                return watched->refusedUnasked() > 0 || !launched.empty() || !window.mails.empty() ||
                       watched->locationUrl() != kBlankPageUrl || pane->pageCount() != pages;
            }));
            ASSERT_TRUE(watched->processPending(kLiveness));
            EXPECT_EQ(watched->locationUrl(), kBlankPageUrl);
            EXPECT_TRUE(evaluate(*watched, QStringLiteral("document.body ? document.body.innerText : ''"))
                            .toString()
                            .contains(QStringLiteral("hostile")));
            EXPECT_TRUE(launched.empty()) << launched.front();
            EXPECT_TRUE(window.mails.empty()) << window.mails.front();
            EXPECT_EQ(pane->pageCount(), pages);
            for (const RecordedRequest& r : elsewhere.requests())
                ADD_FAILURE() << "fetched " << r.path;
            pane->CloseThreadTab(0);
        }
    }
    setOutsideBrowserLauncher({});
}
