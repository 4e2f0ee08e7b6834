// The thread-viewer pane's tabs: adding, closing and the order of use,
// which tab a thread takes, double clicks and the wheel on the tab row, and
// what a web page shows when it becomes active.
#include <algorithm>
#include "ViewerFixture.h"

#include <QImage>

#include "support/TestSupport.h"
#include "view/look/TreeImages.h"
#include "view/thread/ThreadMemoPanel.h"

#include <QSpinBox>

#include <QTabBar>
#include <QWheelEvent>

using namespace viewertest;

namespace {

class TFrmCTest : public ViewerFixture {
protected:
    TCh2Thread* openStored(const std::string& key, int count = 3)
    {
        store(key, posts(1, count));
        TCh2Thread* t = makeThread(key);
        t->Open(0, false, false, false, false);
        EXPECT_TRUE(settle(t));
        return t;
    }
};

TEST_F(TFrmCTest, NewTabsGoWhereAskedAndComeFirstInTheOrderOfUse)
{
    EXPECT_EQ(pane->GetActiveBrowser(), nullptr);
    ThreadBrowserTab* a = pane->AddThreadTab(0);
    ThreadBrowserTab* b = pane->AddThreadTab(1);
    ThreadBrowserTab* c = pane->AddThreadTab(1);
    ASSERT_EQ(pane->pageCount(), 3);
    EXPECT_EQ(pane->page(0), a);
    EXPECT_EQ(pane->page(1), c);
    EXPECT_EQ(pane->page(2), b);
    EXPECT_EQ(pane->activePageIndex(), 1);
    EXPECT_EQ(pane->recentPages(), (std::vector<ThreadBrowserTab*>{c, b, a}));
    EXPECT_EQ(c->tabImage(), ThreadTabImage::Normal);
    EXPECT_EQ(c->thread(), nullptr);
    EXPECT_EQ(pane->GetActiveBrowser(), c->browser());
    EXPECT_EQ(static_cast<MemoryBrowser*>(c->browser())->Calls, std::vector<std::string>{"navigate about:blank"});
}

// A new tab takes the browser made ready beforehand, whose empty page is
// loaded already, and shows a thread in it; the next one is made afterwards.
TEST_F(TFrmCTest, ANewTabTakesTheReadyBrowserAndShowsAThreadInIt)
{
    openStored("1100000001");
    ASSERT_TRUE(pumpUntil([&] { return pane->spareBrowser() != nullptr; }));
    auto* ready = static_cast<MemoryBrowser*>(pane->spareBrowser());

    store("1100000002", posts(1, 3));
    TCh2Thread* t = makeThread("1100000002");
    t->Open(0, false, true, false, false);
    ASSERT_TRUE(settle(t));
    ASSERT_EQ(pane->pageCount(), 2);
    ThreadBrowserTab* tab = pane->page(pane->activePageIndex());
    EXPECT_EQ(tab->browser(), ready);
    EXPECT_EQ(tab->thread(), t);
    ASSERT_FALSE(ready->Calls.empty());
    EXPECT_EQ(ready->Calls[0], "navigate about:blank");
    EXPECT_EQ(std::count(ready->Calls.begin(), ready->Calls.end(), "navigate about:blank"), 1)
        << "its empty page is not loaded again";
    EXPECT_NE(ready->documentText().find("post 3"), std::string::npos);
    EXPECT_TRUE(pumpUntil([&] { return pane->spareBrowser() != nullptr; })) << "the next ready browser";
}

TEST_F(TFrmCTest, ClosingTheActiveTabActivatesTheOneUsedLastNotItsNeighbour)
{
    Cfg.Frm_C.LastTabInfo = false;
    ThreadBrowserTab* a = pane->AddThreadTab(0);
    ThreadBrowserTab* b = pane->AddThreadTab(1);
    ThreadBrowserTab* c = pane->AddThreadTab(2);
    ThreadBrowserTab* d = pane->AddThreadTab(3);
    c->activate();
    a->activate();
    d->activate();

    // A middle click on a background tab leaves the active tab active.
    pane->TabMouseRelease(1, Qt::MiddleButton, false);
    ASSERT_EQ(pane->pageCount(), 3);
    EXPECT_EQ(pane->indexOfPage(b), -1);
    EXPECT_EQ(pane->page(pane->activePageIndex()), d);

    pane->CloseThreadTab(-1);
    EXPECT_EQ(pane->page(pane->activePageIndex()), a);
    EXPECT_EQ(pane->recentPages(), (std::vector<ThreadBrowserTab*>{a, c}));

    pane->CloseThreadTab(7);  // past the last tab
    EXPECT_EQ(pane->pageCount(), 2);

    pane->SetThreadTitle("x", "y");
    pane->CloseThreadTab(0);
    pane->CloseThreadTab(0);
    EXPECT_EQ(pane->pageCount(), 0);
    EXPECT_EQ(pane->threadTitleCaption(), "");
    EXPECT_TRUE(pane->recentPages().empty());
    EXPECT_EQ(pane->GetActiveThread(), nullptr);
}

// A long thread's posts, parsed and written, leave their pages in the
// allocator when freed: once the closed tab's thread has gone they go back
// to the system, whether the tab went or became the information tab.
TEST_F(TFrmCTest, AClosedTabsMemoryGoesBackOnceItsThreadHasGone)
{
    if (testsupport::kAddressSanitizer)
        GTEST_SKIP() << testsupport::kNoLibraryPools;
    for (const bool lastTabInfo : {false, true}) {
        SCOPED_TRACE(lastTabInfo ? "the last tab stays" : "the tab goes");
        Cfg.Frm_C.LastTabInfo = lastTabInfo;
        const std::string key = lastTabInfo ? "1100000002" : "1100000001";
        store(key, posts(1, 40000));
        const long before = testsupport::residentKb();
        TCh2Thread* t = openStored(key, 40000);
        ASSERT_EQ(t->PostCount, 40000);
        std::weak_ptr<TCh2Thread> weak = t->shared_from_this();
        const long open = testsupport::residentKb();
        int returns = 0;
        bool goneAtReturn = false;
        pane->freedMemoryReturn().onReturned = [&] {
            ++returns;
            goneAtReturn = weak.expired();
        };
        pane->CloseThreadTab(-1);
        ASSERT_TRUE(pumpUntil([&] { return returns > 0; }));
        pane->freedMemoryReturn().onReturned = nullptr;
        EXPECT_TRUE(goneAtReturn);
        const long after = testsupport::residentKb();
        EXPECT_LT(after, before + (open - before) / 4)
            << "before " << before << " kB, open " << open << " kB, closed " << after << " kB";
    }
}

TEST_F(TFrmCTest, ClosingATabFreesItsThread)
{
    TCh2Thread* t = openStored("1100000001");
    std::weak_ptr<TCh2Thread> weak = t->shared_from_this();
    ASSERT_EQ(pane->GetActiveThread(), t);
    EXPECT_EQ(t->Browser, pane->page(0));
    pane->CloseThreadTab(0);
    EXPECT_TRUE(board->Threads.empty());
    EXPECT_EQ(pane->page(0)->thread(), nullptr);  // the information tab now
    // The finished display worker lets go of it when it is deleted.
    EXPECT_TRUE(pumpUntil([&] { return weak.expired(); }));
}

TEST_F(TFrmCTest, TabsShowTheirStatePicture)
{
    pane->setIconProvider(toolImage);
    TCh2Thread* t = openStored("1100000001");
    ASSERT_EQ(pane->pageCount(), 1);
    QTabBar* bar = pane->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    auto pictureOf = [&] { return bar->tabIcon(0).pixmap(16, 16).toImage(); };
    const QImage plain = pictureOf();
    EXPECT_FALSE(plain.isNull()) << "a thread tab has its picture";
    pane->page(0)->setTabImage(ThreadTabImage::Locked);
    EXPECT_NE(pictureOf(), plain) << "a locked tab shows the lock";
    pane->page(0)->setTabImage(ThreadTabImage::Normal);
    EXPECT_EQ(pictureOf(), plain);
    (void)t;
}

TEST_F(TFrmCTest, ThreadsTakeUnlockedTabsAndLeaveLockedOnes)
{
    TCh2Thread* a = openStored("1100000001");
    ASSERT_EQ(pane->pageCount(), 1);
    pane->page(0)->setTabImage(ThreadTabImage::Locked);

    // A locked tab is never taken: the next thread gets a tab of its own.
    TCh2Thread* b = openStored("1100000002");
    ASSERT_EQ(pane->pageCount(), 2);
    EXPECT_EQ(pane->page(0)->thread(), a);
    EXPECT_EQ(pane->page(0)->tabImage(), ThreadTabImage::Locked);
    EXPECT_EQ(pane->page(1)->thread(), b);
    EXPECT_FALSE(a->Freed);

    // An unlocked active tab is taken, and the thread it showed goes.
    std::weak_ptr<TCh2Thread> weakB = b->shared_from_this();
    TCh2Thread* c = openStored("1100000003");
    EXPECT_EQ(pane->pageCount(), 2);
    EXPECT_EQ(pane->page(1)->thread(), c);
    EXPECT_TRUE(weakB.expired());

    // Showing a locked thread again keeps its lock.
    pane->page(0)->activate();
    a->ReShow(0);
    ASSERT_TRUE(settle(a));
    EXPECT_EQ(pane->page(0)->tabImage(), ThreadTabImage::Locked);
    EXPECT_EQ(pane->page(0)->thread(), a);
}

TEST_F(TFrmCTest, TwoClicksOnTheTabRowWithin600msRenew)
{
    int64_t now = 100000;
    pane->TickCount = [&] { return now; };
    ThreadBrowserTab* first = pane->AddThreadTab(0);
    pane->AddThreadTab(1);
    first->activate();  // a page change forgets the last click

    struct Step {
        int64_t at;
        int tab;
        int renews;  // renews so far
    };
    const Step steps[] = {
        {100010, 0, 0},  // first click
        {100609, 0, 1},  // 599 ms later
        {101000, 0, 1},  // the renew forgot the click before
        {101600, 0, 1},  // 600 ms later: no double click
        {101700, -1, 1}, // a release over no tab counts as a click
        {101800, 0, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        now = s.at;
        pane->TabMouseRelease(s.tab, Qt::LeftButton, false);
        EXPECT_EQ(window.renews, s.renews);
    }
    // A click right after a page change is a first click.
    now = 102000;
    pane->TabMouseRelease(0, Qt::LeftButton, false);
    now = 102100;
    pane->page(1)->activate();
    now = 102200;
    pane->TabMouseRelease(1, Qt::LeftButton, false);
    EXPECT_EQ(window.renews, 2);
    // Shift and a middle click hand over to closing every tab.
    pane->TabMouseRelease(0, Qt::MiddleButton, true);
    EXPECT_EQ(window.closeAlls, 1);
    EXPECT_EQ(pane->activePageIndex(), 0);
}

TEST_F(TFrmCTest, WheelOnTheTabRowWalksTheTabsRoundAndRound)
{
    pane->AddThreadTab(0);
    pane->WheelOnTabs(-120);
    EXPECT_EQ(pane->activePageIndex(), 0);  // one tab: nothing to change
    pane->AddThreadTab(1);
    pane->AddThreadTab(2);
    pane->page(0)->activate();
    const std::pair<int, int> steps[] = {{-120, 1}, {-120, 2}, {-120, 0}, {120, 2}, {120, 1}};
    for (const auto& [delta, expected] : steps) {
        pane->WheelOnTabs(delta);
        EXPECT_EQ(pane->activePageIndex(), expected);
        EXPECT_EQ(pane->recentPages().front(), pane->page(expected));
    }

    // The wheel over the tab row itself, with the setting on and off.
    QTabBar* bar = pane->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    auto wheelDown = [&] {
        QWheelEvent e(QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(bar, &e);
    };
    wheelDown();
    EXPECT_EQ(pane->activePageIndex(), 2);
    Cfg.Main.WheelTabChange = false;
    wheelDown();
    EXPECT_EQ(pane->activePageIndex(), 2);
}

TEST_F(TFrmCTest, WebPageBecomingActiveShowsNoThreadState)
{
    TCh2Thread* t = openStored("1100000001");
    ThreadBrowserTab* web = pane->AddThreadTab(1);
    static_cast<MemoryBrowser*>(web->browser())->simulateNavigation("http://example.com/");
    web->setCaption("Example");
    writeAt(Cfg.LogPath + "Information.mem", "memo");
    window.webStates.clear();

    pane->PgcChange();
    ASSERT_EQ(window.webStates.size(), 1u);
    const ThreadStateInfo& info = window.webStates.back();
    EXPECT_EQ(info.windowCaption, "Zavel2 - Example");
    EXPECT_EQ(info.url, "http://example.com/");
    EXPECT_EQ(info.memoImage, 73);
    EXPECT_FALSE(info.markEnabled);
    EXPECT_EQ(info.markHint, sj("しおり未設定"));
    EXPECT_EQ(info.bookmark.image, 52);
    EXPECT_FALSE(info.bookmark.checked);
    EXPECT_EQ(info.store.caption, sj("スレッド倉庫に入れる(&S)"));
    EXPECT_EQ(pane->threadTitleCaption(), "Example");
    EXPECT_EQ(pane->GetActiveThread(), nullptr);

    // Back on the thread: its own state, not the web page's.
    pane->page(0)->activate();
    pane->PgcChange();
    EXPECT_EQ(window.webStates.size(), 1u);
    EXPECT_EQ(pane->GetActiveThread(), t);
    EXPECT_EQ(pane->threadTitleCaption(), "[news] title (3)");
    EXPECT_NE(pane->threadTitleHint().find("post 1"), std::string::npos);
}

// The address box shows the thread on the screen: after it opens, in the
// same tab or another, after a renew, and whenever its tab comes to the front
// again, whatever the box held before (the board's address, a web page's).
TEST_F(TFrmCTest, AddressBoxFollowsTheThreadShownAtEveryOpenRenewAndTabSwitch)
{
    window.showUrl("board address");
    TCh2Thread* a = openStored("1100000001");
    ASSERT_FALSE(window.urls.empty());
    EXPECT_EQ(window.urls.back(), a->GetUrl(0, true));

    window.showUrl("board address");
    store("1100000002", posts(1, 3));
    TCh2Thread* b = makeThread("1100000002");
    b->Open(0, false, true, false, false);
    ASSERT_TRUE(settle(b));
    EXPECT_EQ(window.urls.back(), b->GetUrl(0, true)) << "opened in a new tab";

    window.showUrl("board address");
    QTabBar* bar = pane->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    bar->setCurrentIndex(0);
    EXPECT_EQ(window.urls.back(), a->GetUrl(0, true)) << "back on the first tab";
    bar->setCurrentIndex(1);
    EXPECT_EQ(window.urls.back(), b->GetUrl(0, true)) << "and on the second";

    window.showUrl("");
    serve("1100000002", posts(1, 5));
    b->Renew(0, 0);
    ASSERT_TRUE(settle(b));
    EXPECT_EQ(window.urls.back(), b->GetUrl(0, true)) << "after a renew with new posts";

    // The same tab taken over by another thread shows that one's address.
    window.showUrl("board address");
    store("1100000003", posts(1, 3));
    TCh2Thread* c = makeThread("1100000003");
    c->Open(0, false, false, false, false);
    ASSERT_TRUE(settle(c));
    EXPECT_EQ(window.urls.back(), c->GetUrl(0, true)) << "opened in the same tab";
}

TEST_F(TFrmCTest, WebTabTitleBecomesTheCaptionUnlessItIsNoPage)
{
    ThreadBrowserTab* web = pane->AddThreadTab(0);
    auto* b = static_cast<MemoryBrowser*>(web->browser());
    b->simulateTitle("blank title");  // still the blank page
    EXPECT_EQ(pane->pageCaption(0), "");
    b->simulateNavigation("http://example.com/a");
    EXPECT_EQ(web->tabImage(), 58);
    b->simulateLoadEnd();
    EXPECT_EQ(web->tabImage(), 14);
    b->simulateTitle("http:///broken");
    EXPECT_EQ(pane->pageCaption(0), "");
    b->simulateTitle("http://x/a%20b+c");
    EXPECT_EQ(pane->pageCaption(0), "http://x/a%20b+c");
    EXPECT_EQ(pane->threadTitleCaption(), "http://x/a b c");
    EXPECT_EQ(window.captions.back(), "Zavel2 - http://x/a b c");
    EXPECT_EQ(window.urls.back(), "http://example.com/a");
}

}  // namespace

// Tabs in the background beyond the most recently used few give their
// document back, and get it again, with the scroll offset, when shown.
class TFrmCReleaseTest : public TFrmCTest {
protected:
    // A thread of stored posts, shown in a tab of its own.
    TCh2Thread* openInNewTab(const std::string& key)
    {
        store(key, posts(1, 4));
        TCh2Thread* t = makeThread(key);
        t->Open(0, false, true, false, false);
        EXPECT_TRUE(settle(t));
        return t;
    }
    int indexOf(TCh2Thread* t) const
    {
        for (int i = 0; i < pane->pageCount(); ++i)
            if (pane->page(i)->thread() == t)
                return i;
        return -1;
    }
    // Enough tabs opened after t's that its page is given back, then t's
    // tab shown again.
    void releaseAndShowAgain(TCh2Thread* t)
    {
        for (int i = 0; i < TFrmC::kLiveThreadTabs; ++i)
            openInNewTab("11000001" + std::to_string(10 + i));
        ASSERT_TRUE(pane->pageReleased(indexOf(t)));
        pane->page(indexOf(t))->activate();
        pane->PgcChange();
        EXPECT_FALSE(pane->pageReleased(indexOf(t)));
    }
};

TEST_F(TFrmCReleaseTest, BackgroundTabIsReleasedAndShowsTheSamePostsAtTheSameOffsetWhenActivated)
{
    TCh2Thread* first = openInNewTab("1100000001");
    MemoryBrowser* firstBrowser = browserShowing(first);
    ASSERT_NE(firstBrowser, nullptr);
    const std::string shown = firstBrowser->documentText();
    ASSERT_NE(shown.find("[R4:"), std::string::npos);
    firstBrowser->simulateScroll(37);

    std::vector<TCh2Thread*> later;
    for (int i = 0; i < TFrmC::kLiveThreadTabs; ++i)
        later.push_back(openInNewTab("11000001" + std::to_string(10 + i)));
    const int index = indexOf(first);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(pane->pageReleased(index));
    EXPECT_EQ(firstBrowser->documentText(), "");
    EXPECT_FALSE(firstBrowser->documentOpen());
    // The tab still reports where the user left it.
    int top = -1;
    ReadingAnchor anchor;
    ASSERT_TRUE(pane->page(index)->readingPlace(top, anchor));
    EXPECT_EQ(top, 37);
    // The most recently used ones keep theirs.
    for (TCh2Thread* t : later)
        EXPECT_FALSE(pane->pageReleased(indexOf(t)));

    const size_t requests = server->requestCount();
    pane->page(index)->activate();
    pane->PgcChange();
    EXPECT_FALSE(pane->pageReleased(index));
    EXPECT_EQ(firstBrowser->documentText(), shown);
    EXPECT_FALSE(firstBrowser->documentOpen());
    EXPECT_EQ(firstBrowser->scrollTop(), 37);
    EXPECT_EQ(server->requestCount(), requests);  // written again, never fetched
    // The tab used longest ago goes in its place.
    EXPECT_TRUE(pane->pageReleased(indexOf(later.front())));

    // A renew goes on from what was written again, without writing it anew.
    serve("1100000001", posts(1, 5));
    firstBrowser->Calls.clear();
    first->Renew(0, 0);
    ASSERT_TRUE(settle(first));
    EXPECT_EQ(std::count(firstBrowser->Calls.begin(), firstBrowser->Calls.end(), "open"), 0);
    EXPECT_EQ(std::count(firstBrowser->Calls.begin(), firstBrowser->Calls.end(), "cut"), 1);
    EXPECT_NE(firstBrowser->documentText().find("[N5:post 5]"), std::string::npos) << firstBrowser->documentText();
}

TEST_F(TFrmCReleaseTest, TabWhoseDisplayWorkerRunsIsNeverReleased)
{
    const std::string key = "1100000001";
    store(key, posts(1, 4));
    serve(key, posts(1, 6));
    const std::string path = "/news/dat/" + key + ".dat";
    server->stallBody(path, 10, 1500);
    TCh2Thread* busy = makeThread(key);
    busy->Open(0, true, true, false, true);
    ASSERT_TRUE(ThreadBusy(*busy));

    for (int i = 0; i <= TFrmC::kLiveThreadTabs; ++i) {
        openInNewTab("11000001" + std::to_string(10 + i));
        if (ThreadBusy(*busy)) {
            EXPECT_FALSE(pane->pageReleased(indexOf(busy)));
        }
    }
    ASSERT_TRUE(settle(busy));
    const std::string shown = browserShowing(busy)->documentText();
    // Once the worker is done, the next change of tabs lets it go.
    pane->PgcChange();
    EXPECT_TRUE(pane->pageReleased(indexOf(busy)));
    pane->page(indexOf(busy))->activate();
    EXPECT_EQ(browserShowing(busy)->documentText(), shown);
}

// The posts the last fetch brought stay in the new-post skin when a tab
// given back is written again, and a renew after that goes on as usual.
TEST_F(TFrmCReleaseTest, ReleasedTabComesBackWithItsNewPostsMarkedNew)
{
    const std::string key = "1100000001";
    TCh2Thread* t = openInNewTab(key);
    serve(key, posts(1, 6));
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    MemoryBrowser* b = browserShowing(t);
    const std::string shown = b->documentText();
    ASSERT_NE(shown.find("[R4:post 4]"), std::string::npos) << shown;
    ASSERT_NE(shown.find("[N5:post 5]"), std::string::npos) << shown;
    ASSERT_NE(shown.find("[N6:post 6]"), std::string::npos) << shown;

    ASSERT_NO_FATAL_FAILURE(releaseAndShowAgain(t));
    EXPECT_EQ(b->documentText(), shown);

    // The next renew shows 5 and 6 as stored posts and 7 as the new one.
    serve(key, posts(1, 7));
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    const std::string renewed = b->documentText();
    EXPECT_NE(renewed.find("[R6:post 6]"), std::string::npos) << renewed;
    EXPECT_NE(renewed.find("[N7:post 7]"), std::string::npos) << renewed;
    EXPECT_EQ(renewed.find("[N6:"), std::string::npos) << renewed;
}

// A long thread whose posts' HTML was let go once shown comes back whole
// when its tab, given back, is shown again.
TEST_F(TFrmCReleaseTest, ALongThreadWhoseHtmlWasLetGoComesBackWhole)
{
    const std::string key = "1100000001";
    const std::string padding(400, 'p');
    std::string log;
    for (int n = 1; n <= 3000; ++n)
        log += "name<>sage<>2005/01/01 12:00:00 ID:abcd<>post " + std::to_string(n) + " " + padding + "<>\n";
    store(key, log);
    TCh2Thread* t = makeThread(key);
    t->Open(0, false, true, false, false);
    ASSERT_TRUE(settle(t));
    MemoryBrowser* b = browserShowing(t);
    ASSERT_NE(b, nullptr);
    const std::string shown = b->documentText();
    ASSERT_NE(shown.find("[R3000:post 3000 " + padding + "]"), std::string::npos);
    ASSERT_EQ(t->PostHtmlLetGo, 3000);

    ASSERT_NO_FATAL_FAILURE(releaseAndShowAgain(t));
    EXPECT_TRUE(b->documentText() == shown);
}

TEST_F(TFrmCReleaseTest, WebPageTabIsNeverReleased)
{
    pane->openInNewTab("http://example.invalid/page.html");
    const int web = pane->activePageIndex();
    for (int i = 0; i <= TFrmC::kLiveThreadTabs; ++i)
        openInNewTab("11000001" + std::to_string(10 + i));
    EXPECT_FALSE(pane->pageReleased(web));
    EXPECT_EQ(browserOf(web)->locationUrl(), "http://example.invalid/page.html");
}

// The memo's width box shows its whole number at every width the panel
// can have, its narrowest included.
TEST_F(TFrmCTest, TheMemoWidthBoxShowsItsWholeNumber)
{
    pane->resize(700, 450);
    pane->show();
    pane->AddThreadTab(0);
    for (int width : {ThreadMemoPanel::kMinWidth, 300, ThreadMemoPanel::kMaxWidth}) {
        SCOPED_TRACE(width);
        Cfg.Frm_C.MemoWidth = width;
        pane->ShowMemoPanel(true);
        QCoreApplication::processEvents();
        QSpinBox* box = pane->PnlThMemo->UpdThMemo;
        ASSERT_TRUE(box->isVisible());
        EXPECT_EQ(box->value(), width);
        EXPECT_GE(box->width(), box->sizeHint().width());
        EXPECT_LE(box->geometry().right(), pane->PnlThMemo->contentsRect().right());
        pane->ShowMemoPanel(false);
    }
}
