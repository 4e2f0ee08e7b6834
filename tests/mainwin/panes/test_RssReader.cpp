// The feed reader in the window: a feed opened from the board tree fills the
// RSS list with its new marks, an item opens (http and https only) and is
// marked read, the patrol marks the tree, the entry dialog checks and
// registers a feed, and the commands run only while they are enabled.
#include "MainWindowFixture.h"

#include <QLabel>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "dialogs/TDlgEntryRSS.h"
#include "mainwin/app/DemoMode.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/window/MainUiHost.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "rss/RssListView.h"
#include "rss/RssReadMarks.h"
#include "rss/TThRss.h"
#include "rss/TThRssRound.h"
#include "server/TestBbsServer.h"
#include "shared/desktop/OpenInBrowser.h"
#include "view/look/TreeImages.h"

using namespace mainwintest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

std::string feedXml(const std::string& title, const std::vector<std::pair<std::string, std::string>>& items)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>" + title +
                      "</title><link>http://site.example/</link>";
    for (const auto& [name, link] : items)
        xml += "<item><title>" + name + "</title><link>" + link +
               "</link><pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate></item>";
    return xml + "</channel></rss>";
}

class RssReaderTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(server.start());
        server.setCanned("/feeds/a.xml",
                         CannedAnswer{200,
                                      {},
                                      feedXml("Feed A", {{"One", "http://site.example/1"},
                                                         {"Two", "https://site.example/2"},
                                                         {"Script", "javascript:alert(1)"},
                                                         {"Ftp", "ftp://site.example/file"},
                                                         {"Short", "http://a/"}})});
        server.setCanned("/feeds/gone.xml", CannedAnswer{404, {}, "no"});
        setOutsideBrowserLauncher([this](const OutsideBrowserLaunch& plan) { launched.push_back(plan.url); });
    }
    void TearDown() override
    {
        if (tabs.opened)
            setBuiltinBrowserHost(savedHost);
        setOutsideBrowserLauncher(nullptr);
        RssPatrol::shared()->Clear();
        MainWindowFixture::TearDown();
    }

    std::string rssFile(const std::string& name) const { return conf("RSSリーダー/" + name); }

    // The RSS network's board.txt holds the folder "Demo" and feeds, lines of
    // name TAB path on the server (FeedA and Gone unless given).
    void startOnRss(const std::vector<std::pair<std::string, std::string>>& feeds =
                        {{"FeedA", "/feeds/a.xml"}, {"Gone", "/feeds/gone.xml"}},
                    int timeOutSecs = testsupport::kTimeOutBeyondLivenessSecs)
    {
        std::string board = sj("【Demo】\t0\r\n");
        for (const auto& [name, path] : feeds)
            board += name + "\t" + server.url(path) + "\r\n";
        writeFile(rssFile("board.txt"), board);
        writeBoardList(25);  // enough boards: the start-up asks for no refresh
        writeConfig("TimeOut=" + std::to_string(timeOutSecs) + "\r\n");
        start();
        const std::vector<std::string>& nets = window->UiHost->networkNames();
        for (size_t i = 0; i < nets.size(); ++i)
            if (Ch2Obj->FindNetByName(nets[i]) && Ch2Obj->FindNetByName(nets[i])->Kind == TCh2Net::KindRss)
                window->UiHost->selectNetwork(static_cast<int>(i));
        ASSERT_EQ(Ch2Obj->CurrentNet->Kind, TCh2Net::KindRss);
        commands().updateStates();
    }
    CommandRegistry& commands() { return *window->Commands; }
    QTreeWidgetItem* node(const std::string& text)
    {
        for (QTreeWidgetItemIterator it(window->PaneA->TreBoard); *it; ++it)
            if (TreeWidgetUi::sjisText(*it) == text)
                return *it;
        return nullptr;
    }
    // Every feed worker has ended (none may outlive the window).
    bool workersDone()
    {
        return pumpUntil([] {
            return RssActivity::instance().viewWorkers() == 0 && RssActivity::instance().patrolWorkers() == 0;
        });
    }
    std::vector<int> overlays(ThreadListPage* page)
    {
        std::vector<int> marks;
        for (int r = 0; r < page->rowCount(); ++r)
            marks.push_back(page->row(r).markImage);
        return marks;
    }

    // Items open in a tab or outside, by the settings and the keys held
    // (which earlier tests may leave pressed): both ways are recorded.
    struct TabRecorder : BuiltinBrowserHost {
        std::vector<std::string>* opened = nullptr;
        void openInNewTab(const std::string& url) override { opened->push_back(url); }
        void openInActiveTab(const std::string& url) override { opened->push_back(url); }
        bool activeTabShowsWebPage() const override { return false; }
    };
    void recordTabs()
    {
        savedHost = builtinBrowserHost();
        tabs.opened = &launched;
        setBuiltinBrowserHost(&tabs);
    }

    TestBbsServer server{testsupport::fixturePath("bbs")};
    std::vector<std::string> launched;
    TabRecorder tabs;
    BuiltinBrowserHost* savedHost = nullptr;
};

TEST_F(RssReaderTest, OpenedFeedShowsNewMarksAndAnOpenedItemIsReadNextTime)
{
    startOnRss();
    QTreeWidgetItem* feed = node("FeedA");
    ASSERT_NE(feed, nullptr);
    window->PaneA->TreBoard->setCurrentItem(feed);
    ASSERT_TRUE(commands().execute("ActRssOpen"));
    ThreadListPage* page = window->PaneB->TabRss;
    ASSERT_TRUE(pumpUntil([&] { return page->rowCount() == 6; }));
    EXPECT_EQ(window->PaneB->activePage(), page);
    EXPECT_EQ(overlays(page), (std::vector<int>{-1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(page->row(1).cells, (std::vector<std::string>{"2", "One", "", "", "2024/01/01 10:00:00",
                                                            "http://site.example/1"}));
    // the new mark is drawn over the item's picture
    const QModelIndex first = page->model()->index(0, 0), second = page->model()->index(1, 0);
    const QIcon plain = qvariant_cast<QIcon>(page->model()->data(first, Qt::DecorationRole));
    const QIcon marked = qvariant_cast<QIcon>(page->model()->data(second, Qt::DecorationRole));
    ASSERT_FALSE(plain.isNull());
    ASSERT_FALSE(marked.isNull());
    EXPECT_NE(plain.pixmap(16).toImage(), marked.pixmap(16).toImage());

    // only http and https links longer than ten characters open
    recordTabs();
    for (int row : {3, 4, 5}) {
        page->selectRow(row);
        ASSERT_TRUE(commands().execute("ActRssPageOpen"));
    }
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(overlays(page), (std::vector<int>{-1, 0, 0, 0, 0, 0}));
    page->selectRow(1);
    ASSERT_TRUE(commands().execute("ActRssPageOpen"));
    EXPECT_EQ(launched, (std::vector<std::string>{"http://site.example/1"}));
    EXPECT_EQ(overlays(page), (std::vector<int>{-1, -1, 0, 0, 0, 0}));
    EXPECT_EQ(readFile(rssFile("GetRssList.txt")), "http://site.example/1\t2024/01/01 10:00:00\t\r\n");

    // opened again, the read item has no mark
    ASSERT_TRUE(commands().execute("ActRssOpen"));
    ASSERT_TRUE(workersDone());
    EXPECT_EQ(overlays(page), (std::vector<int>{-1, -1, 0, 0, 0, 0}));
}

// Two feeds opened one after the other: the slow first answer, arriving
// last, does not replace the list of the feed opened last.
TEST_F(RssReaderTest, TheFeedOpenedLastFillsTheList)
{
    server.setCanned("/feeds/slow.xml", CannedAnswer{200, {}, feedXml("Slow", {{"Late", "http://site.example/late"}})});
    server.stallBody("/feeds/slow.xml", 20, testsupport::kBeyondLiveness);
    startOnRss({{"Slow", "/feeds/slow.xml"}, {"FeedA", "/feeds/a.xml"}});
    window->PaneA->TreBoard->setCurrentItem(node("Slow"));
    ASSERT_TRUE(commands().execute("ActRssOpen"));
    window->PaneA->TreBoard->setCurrentItem(node("FeedA"));
    ASSERT_TRUE(commands().execute("ActRssOpen"));
    ThreadListPage* page = window->PaneB->TabRss;
    ASSERT_TRUE(pumpUntil([&] { return page->rowCount() == 6; }));
    // Only now does the first feed's answer come, last.
    server.releaseStalls();
    ASSERT_TRUE(workersDone());
    ASSERT_EQ(page->rowCount(), 6);
    EXPECT_EQ(page->row(1).cells.at(1), "One");
}

TEST_F(RssReaderTest, PatrolMarksTheFeedWithNewsAndItsFolder)
{
    startOnRss();
    window->PnlStMain->setText(QString());
    ASSERT_TRUE(commands().execute("ActRSSRefreshAll"));
    EXPECT_EQ(window->PnlStMain->text().toStdString(), "全てのRSSの更新チェックを始めました。")
        << "the patrol says at once that it started";
    QTreeWidgetItem* feed = node("FeedA");
    QTreeWidgetItem* gone = node("Gone");
    ASSERT_TRUE(feed && gone);
    ASSERT_TRUE(pumpUntil([&] {
        return TreeWidgetUi::overlay(feed) == 0 && TreeWidgetUi::overlay(gone) == -1 &&
               RssActivity::instance().patrolWorkers() == 0;
    }));
    EXPECT_EQ(TreeWidgetUi::overlay(feed->parent()), 0);
    // opening the feed takes its mark and its folder's away
    window->PaneA->TreBoard->setCurrentItem(feed);
    ASSERT_TRUE(commands().execute("ActRssOpen"));
    EXPECT_EQ(TreeWidgetUi::overlay(feed), -1);
    EXPECT_EQ(TreeWidgetUi::overlay(feed->parent()), -1);
    ASSERT_TRUE(workersDone());
}

// The window closes right after a feed was asked for, before the view
// worker's thread has run a step: the shut-down waits for that worker (it is
// busy from its construction) and stops its slow fetch, so the worker has
// ended, counted down, by the time the window is gone and never reaches the
// freed list.
TEST_F(RssReaderTest, WindowClosedRightAfterOpeningASlowFeedWaitsForItsWorker)
{
    // The feed's second half comes, and the network time-out falls, only
    // past the liveness bound.
    startOnRss({{"Slow", "/rss/slow/rss20-utf8.xml?ms=" + std::to_string(testsupport::kBeyondLiveness)}},
               testsupport::kBeyondLiveness / 1000);
    QTreeWidgetItem* feed = node("Slow");
    ASSERT_NE(feed, nullptr);
    window->PaneA->TreBoard->setCurrentItem(feed);
    commands().updateStates();
    ASSERT_TRUE(commands().execute("ActRssOpen"));
    EXPECT_EQ(window->UiHost->busyCount(), 1) << "busy before the worker's thread ran";
    EXPECT_EQ(RssActivity::instance().viewWorkers(), 1);

    QElapsedTimer closing;
    closing.start();
    closeWindow();
    EXPECT_LT(closing.elapsed(), testsupport::kLiveness) << "the slow fetch was stopped, not waited out";
    EXPECT_EQ(RssActivity::instance().viewWorkers(), 0) << "the worker ended before the window went";
    pumpFor(200);
    EXPECT_EQ(RssActivity::instance().rssTabImage(), kRssTabImageIdle);
}

// The stop command ends what the user started on the feeds, however long the
// server holds the answer: the feed being opened and the patrol. Nothing of
// what was there goes: the list shown, its new marks, the read marks on disk,
// and the marks the tree showed before the patrol.
TEST_F(RssReaderTest, TheStopCommandEndsAFeedFetchAndAPatrolAndKeepsWhatWasThere)
{
    server.setCanned("/feeds/slow.xml", CannedAnswer{200, {}, feedXml("Slow", {{"Late", "http://site.example/late"}})});
    startOnRss({{"Slow", "/feeds/slow.xml"}, {"FeedA", "/feeds/a.xml"}}, 600);
    Cfg.Main.RssRoundCount = 1;
    const std::string slowUrl = server.url("/feeds/slow.xml");
    auto sent = [&](const std::string& path) {
        int n = 0;
        for (const RecordedRequest& r : server.requests())
            n += r.path == path && !r.sentBody.empty();
        return n;
    };
    const QString stopped = QString::fromStdString("RSSの取得を中止しました。 (" + slowUrl + ")");

    // feed A shown, one of its items read
    ThreadListPage* page = window->PaneB->TabRss;
    window->PaneA->TreBoard->setCurrentItem(node("FeedA"));
    ASSERT_TRUE(commands().execute("ActRssOpen"));
    ASSERT_TRUE(pumpUntil([&] { return page->rowCount() == 6; }));
    ASSERT_TRUE(workersDone());
    recordTabs();
    page->selectRow(1);
    ASSERT_TRUE(commands().execute("ActRssPageOpen"));
    const std::string readMarks = readFile(rssFile("GetRssList.txt"));
    ASSERT_FALSE(readMarks.empty());
    const std::vector<int> listMarks = overlays(page);

    // a feed whose answer the server holds for minutes
    server.stallBody("/feeds/slow.xml", 20, testsupport::kBeyondLiveness);
    window->PaneA->TreBoard->setCurrentItem(node("Slow"));
    ASSERT_TRUE(commands().execute("ActRssOpen"));
    ASSERT_TRUE(pumpUntil([&] { return sent("/feeds/slow.xml") == 1; }));
    ASSERT_TRUE(commands().execute("ActCtrlNetworkStop"));
    EXPECT_TRUE(pumpUntil([] { return RssActivity::instance().viewWorkers() == 0; })) << "stopped, not waited out";
    // Said before the worker counted itself out.
    EXPECT_EQ(window->PnlStMain->text(), stopped);
    EXPECT_EQ(page->rowCount(), 6);
    EXPECT_EQ(page->row(1).cells.at(1), "One") << "the list still shows feed A";
    EXPECT_EQ(overlays(page), listMarks);
    EXPECT_EQ(readFile(rssFile("GetRssList.txt")), readMarks);

    // a patrol finds news in both feeds; the next one is stopped on the first
    server.releaseStalls();
    ASSERT_TRUE(commands().execute("ActRSSRefreshAll"));
    QTreeWidgetItem* slow = node("Slow");
    QTreeWidgetItem* feedA = node("FeedA");
    ASSERT_TRUE(slow && feedA);
    ASSERT_TRUE(pumpUntil([&] {
        return RssActivity::instance().patrolWorkers() == 0 && TreeWidgetUi::overlay(slow) == 0 &&
               TreeWidgetUi::overlay(feedA) == 0;
    }));
    auto requestsOf = [&](const std::string& path) {
        const std::vector<RecordedRequest> requests = server.requests();
        return std::count_if(requests.begin(), requests.end(), [&](const RecordedRequest& r) { return r.path == path; });
    };
    const auto feedARequests = requestsOf("/feeds/a.xml");
    server.stallBody("/feeds/slow.xml", 20, testsupport::kBeyondLiveness);
    ASSERT_TRUE(commands().execute("ActRSSRefreshAll"));
    ASSERT_TRUE(pumpUntil([&] { return sent("/feeds/slow.xml") == 3; }));
    EXPECT_EQ(TreeWidgetUi::overlay(slow), 2) << "pending while it is fetched";
    ASSERT_TRUE(commands().execute("ActCtrlNetworkStop"));
    EXPECT_TRUE(pumpUntil([] { return RssActivity::instance().patrolWorkers() == 0; })) << "stopped, not waited out";
    pumpFor(100);
    EXPECT_EQ(TreeWidgetUi::overlay(slow), 0) << "the news found before stays";
    EXPECT_EQ(TreeWidgetUi::overlay(feedA), 0);
    EXPECT_EQ(TreeWidgetUi::overlay(slow->parent()), 0);
    EXPECT_EQ(requestsOf("/feeds/a.xml"), feedARequests) << "the feed still queued is not fetched";
    EXPECT_EQ(window->PnlStMain->text(), stopped);
    EXPECT_EQ(readFile(rssFile("GetRssList.txt")), readMarks);
    server.releaseStalls();
}

// Opened from the context menu of a feed that is not the selected one, the
// feed's own site gives the read marks it prunes: the marks of the selected
// feed's site stay.
TEST_F(RssReaderTest, ContextMenuOpenUsesTheSiteOfTheNodeItActsOn)
{
    server.setCanned("/feeds/b.xml",
                     CannedAnswer{200, {}, feedXml("Feed B", {{"Other", "http://other.example/1"}})});
    writeFile(rssFile("OtherBBS.ini"), server.url("/feeds/a.xml") + "\t-1\t\thttp://site.example/\tsite.example%2f\t\r\n" +
                                           server.url("/feeds/b.xml") +
                                           "\t-1\t\thttp://other.example/\tother.example%2f\t\r\n");
    const std::string staleA = "http://site.example/stale\t2024/01/01 10:00:00\t\r\n";
    const std::string staleB = "http://other.example/stale\t2024/01/01 10:00:00\t\r\n";
    writeFile(rssFile("GetRssList.txt"), staleA + staleB);
    startOnRss({{"FeedA", "/feeds/a.xml"}, {"FeedB", "/feeds/b.xml"}});
    QTreeWidgetItem* feedA = node("FeedA");
    QTreeWidgetItem* feedB = node("FeedB");
    ASSERT_TRUE(feedA && feedB);
    window->PaneA->TreBoard->setCurrentItem(feedB);
    window->PaneA->PopupNode = feedA;
    commands().updateStates();
    ASSERT_TRUE(commands().execute("ActRssOpen"));
    window->PaneA->PopupNode = nullptr;
    ThreadListPage* page = window->PaneB->TabRss;
    ASSERT_TRUE(pumpUntil([&] { return page->rowCount() == 6; })) << "feed A is shown";
    ASSERT_TRUE(workersDone());
    EXPECT_EQ(readFile(rssFile("GetRssList.txt")), staleB) << "feed A's site's stale mark goes, feed B's stays";
}

// However the workers' steps interleave, the gauge shows no transfer once a
// patrol has ended: a worker's last word on the gauge comes after its own
// progress reports.
TEST_F(RssReaderTest, GaugeIsClearedWhenAPatrolEnds)
{
    std::vector<std::pair<std::string, std::string>> feeds;
    for (int i = 0; i < 8; ++i)
        feeds.push_back({"F" + std::to_string(i), std::string(i % 2 ? "/rss/rss20-utf8.xml?n=" : "/rss/atom-utf8.xml?n=") +
                                                      std::to_string(i)});
    startOnRss(feeds);
    for (int round = 0; round < 5; ++round) {
        const size_t before = server.requestCount();
        ASSERT_TRUE(commands().execute("ActRSSRefreshAll"));
        ASSERT_TRUE(pumpUntil([&] { return server.requestCount() >= before + feeds.size(); })) << "round " << round;
        ASSERT_TRUE(workersDone());
        pumpFor(100);
        EXPECT_EQ(window->CGauge1->value(), 0) << "round " << round;
    }
}

// The feeds' tree shows when the RSS reader is chosen while the pane showed
// a page that the reader has no tab for (here the fetched threads, which the
// start-up's board-menu refresh may leave in front).
// The demo's start-up: the board menu is fetched (its refresh closes the
// board's list page), then the reader is chosen. Neither pane may be left
// on a page the reader has no tab for: the feeds' tree shows.
TEST_F(RssReaderTest, ChoosingTheReaderAfterTheStartupRefreshShowsTheFeeds)
{
    std::string base = server.url("/");
    base.pop_back();
    ASSERT_TRUE(writeDemoRoot(root.path(), base));
    {
        BoxAnswerer ok(QMessageBox::Ok);
        start();
        pumpFor(300);
        EXPECT_EQ(ok.texts.size(), 1u) << "the start-up offered to fetch the board menu";
    }
    BoardTreePane* pane = window->PaneA;
    const std::vector<std::string>& nets = window->UiHost->networkNames();
    for (size_t i = 0; i < nets.size(); ++i)
        if (Ch2Obj->FindNetByName(nets[i]) && Ch2Obj->FindNetByName(nets[i])->Kind == TCh2Net::KindRss)
            window->UiHost->selectNetwork(static_cast<int>(i));
    ASSERT_EQ(Ch2Obj->CurrentNet->Kind, TCh2Net::KindRss);
    EXPECT_EQ(pane->Pgc->currentWidget(), pane->TabBoard) << pane->Pgc->currentIndex();
    EXPECT_NE(node(sj("日記ブログ")), nullptr);
    EXPECT_EQ(window->PaneB->activePage(), window->PaneB->TabRss);
}

TEST_F(RssReaderTest, DisabledPatrolNeverRuns)
{
    writeBoardList(25);
    writeConfig();
    start();
    int runs = 0;
    ASSERT_TRUE(commands().setHandler("ActRSSRefreshAll", [&] { ++runs; }));
    commands().updateStates();
    ASSERT_NE(Ch2Obj->CurrentNet->Kind, TCh2Net::KindRss);
    EXPECT_FALSE(commands().execute("ActRSSRefreshAll"));
    commands().action("ActRSSRefreshAll")->trigger();
    EXPECT_EQ(runs, 0);
}

TEST_F(RssReaderTest, EntryDialogChecksTheFeedAndRegistersIt)
{
    startOnRss();
    window->PaneA->TreBoard->setCurrentItem(node("FeedA"));
    bool checked = false;
    std::string proposedName;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TDlgEntryRSS* dlg = DlgEntryRSS;
        if (!dlg || !dlg->isVisible())
            return;
        if (!checked) {
            EXPECT_EQ(dlg->CmbFolder->currentText(), QStringLiteral("Demo"));
            EXPECT_EQ(dlg->EdiUrl->text(), QStringLiteral("http://copied.example/rss")) << "from the clipboard";
            dlg->EdiUrl->setText(QString::fromStdString(server.url("/feeds/a.xml")));
            dlg->ButOK->click();
            checked = true;
            proposedName = qstringToSjis(dlg->EdtName->text());
            EXPECT_EQ(dlg->EdtRootUrl->text(), QStringLiteral("http://site.example/"));
            EXPECT_EQ(dlg->ButOK->text(), QStringLiteral("OK"));
            dlg->EdtName->setText(QStringLiteral("Checked"));
            dlg->ButOK->click();
        }
    });
    QGuiApplication::clipboard()->setText(QStringLiteral("http://copied.example/rss"));
    driver.start(20);
    ASSERT_TRUE(commands().execute("ActRSSEntry"));
    driver.stop();
    EXPECT_TRUE(checked);
    EXPECT_EQ(proposedName, "Feed A");
    EXPECT_NE(node("Checked"), nullptr) << "the tree is built again with the new feed";
    EXPECT_NE(readFile(rssFile("board.txt")).find("Checked\t" + server.url("/feeds/a.xml")), std::string::npos);
    EXPECT_NE(readFile(rssFile("OtherBBS.ini")).find("\thttp://site.example/\tsite.example%2f\t"), std::string::npos);
    EXPECT_TRUE(testsupport::folderExists(Cfg.LogPath + "RSS/site.example%2f/"));
}

TEST_F(RssReaderTest, EditDialogShowsTheRegisteredFeedAndCancelChangesNothing)
{
    writeFile(rssFile("OtherBBS.ini"), server.url("/feeds/a.xml") + "\t-1\t\thttp://site.example/ \tsite.example%2f\t memo \r\n");
    startOnRss();
    const std::string before = readFile(rssFile("board.txt"));
    window->PaneA->TreBoard->setCurrentItem(node("FeedA"));
    bool seen = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TDlgEntryRSS* dlg = DlgEntryRSS;
        if (!dlg || !dlg->isVisible() || seen)
            return;
        seen = true;
        EXPECT_TRUE(dlg->editMode());
        EXPECT_EQ(dlg->EdiUrl->text().toStdString(), server.url("/feeds/a.xml"));
        EXPECT_EQ(dlg->EdtName->text(), QStringLiteral("FeedA"));
        EXPECT_EQ(dlg->EdtRootUrl->text(), QStringLiteral("http://site.example/"));
        EXPECT_EQ(dlg->EdtMemo->text(), QStringLiteral("memo"));
        EXPECT_EQ(dlg->CmbFolder->currentText(), QStringLiteral("Demo"));
        EXPECT_TRUE(dlg->EdtName->isReadOnly()) << "the name is editable only after the check";
        dlg->ButCancel->click();
    });
    driver.start(20);
    ASSERT_TRUE(commands().execute("ActRSSEdit"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(readFile(rssFile("board.txt")), before);
    EXPECT_GT(window->PaneA->TreBoard->topLevelItemCount(), 0);
}

}  // namespace
