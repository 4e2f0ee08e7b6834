// The status bar's main pane under the pointer's hints: a menu item's, a
// tool button's, a link's address and a gesture's trail stand over the last
// result only while they last, and the result (a renew's 「新着レスはありません」)
// is there again afterwards. A pane's whole text shows at the pointer while
// another window is active too.
#include "MainWindowFixture.h"

#include <QAction>
#include <filesystem>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include "mainwin/commands/Commands.h"
#include "mainwin/commands/MessageFilter.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TFrmD.h"
#include "mainwin/panes/ThreadListPage.h"
#include "model/objects/TCh2Board.h"
#include "mainwin/window/MainUiHost.h"
#include "mainwin/window/WindowPlacement.h"
#include "model/fetch/TThDownLoad.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "server/TestBbsServer.h"
#include "shared/desktop/StatusText.h"
#include "shared/settings/GestureFile.h"
#include "view/popup/TFrmHint.h"
#include "view/thread/TFrmC.h"

using namespace mainwintest;
using testsupport::writeFile;

namespace {

const char* const kFirstPost = "名無し<><>2005/01/01(土) 12:00:00 ID:aaaa<> 一番目 <>テスト用スレッド\n";
const char* const kSecondPost = "名無し<>sage<>2005/01/01(土) 12:01:00 ID:bbbb<> 二番目 <>\n";
const char* const kThirdPost = "名無し<>sage<>2005/01/01(土) 12:02:00 ID:cccc<> 三番目 <>\n";

class StatusBarHints : public MainWindowFixture {
protected:
    testsupport::TempDir site;
    std::unique_ptr<TestBbsServer> server;
    TCh2Thread* thread = nullptr;
    PopupInput savedInput = popupInput();

    void TearDown() override
    {
        popupInput() = savedInput;
        MainWindowFixture::TearDown();
    }

    QString statusText() const { return window->PnlStMain->text(); }

    // A board with a thread of two posts, the thread open in the viewer.
    void startWithThread()
    {
        writeFile(site.file("news/subject.txt"), sj("1100000001.dat<>テスト用スレッド (2)\n"));
        writeFile(site.file("news/dat/1100000001.dat"), sj(kFirstPost) + sj(kSecondPost));
        server = std::make_unique<TestBbsServer>(site.path());
        ASSERT_TRUE(server->start());
        std::string boards = sj("【MyBoard】") + "\t0\r\n" + sj("ニュース速報") + "\t" + server->baseUrl() + "/news/\r\n";
        for (int i = 0; i < 19; ++i)
            boards += "other" + std::to_string(i) + "\thttp://127.0.0.1:9/o" + std::to_string(i) + "/\r\n";
        writeFile(mainNetFile("board.txt"), boards);
        writeConfig("MouseGestureMode=1\r\nMouseScale=30\r\n", "[Frm_C]\r\nLastTabInfo=0\r\n");
        start();
        Ch2Obj->OpenUrl(server->url("/test/read.cgi/news/1100000001/"), 1, true, false, false);
        ASSERT_TRUE(pumpUntil([&] {
            thread = window->PaneC->GetActiveThread();
            if (!thread || ThreadBusy(*thread))
                return false;
            std::lock_guard<std::recursive_mutex> hold(thread->ListLock);
            return thread->DatLines.count() == 2;
        }));
    }

    // Renews the thread by its command and waits for the result said.
    QString renew(const QString& expected)
    {
        EXPECT_TRUE(window->Commands->execute("ActThreadRenew"));
        EXPECT_TRUE(pumpUntil([&] { return !ThreadBusy(*thread) && statusText().contains(expected); }))
            << statusText().toStdString();
        return statusText();
    }

    QToolButton* toolButtonOf(const char* command) const
    {
        QAction* item = window->Commands->action(command);
        for (QToolBar* bar : window->findChildren<QToolBar*>())
            if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(item)); b && !b->statusTip().isEmpty())
                return b;
        return nullptr;
    }
};

struct Road {
    const char* what;
    std::function<void()> begin;  // the pointer comes to rest on the item
    std::function<void()> end;    // and leaves it
};

TEST_F(StatusBarHints, TheLastResultComesBackWhenAHintEnds)
{
    startWithThread();
    const QString result = renew(QStringLiteral("新着レスはありません"));

    QAction* menuItem = window->Commands->action("ActThreadRenew");
    ASSERT_NE(menuItem, nullptr);
    QToolButton* button = toolButtonOf("ActThreadRenew");
    ASSERT_NE(button, nullptr) << "a tool bar shows the renew command";
    auto* browser = dynamic_cast<MemoryBrowser*>(window->PaneC->GetActiveBrowser());
    ASSERT_NE(browser, nullptr);
    popupInput().applicationActive = [] { return true; };
    BrowserLink link;
    link.href = link.url = "http://127.0.0.1:9/page.html";
    link.text = link.href;
    MessageFilter& gestures = *window->AppMessage;
    Cfg.GestureList = DefaultGestureLines();

    const std::vector<Road> roads = {
        {"a menu item",
         [&] { menuItem->showStatusText(window.get()); },
         [&] {
             QStatusTipEvent none{QString()};
             QApplication::sendEvent(window.get(), &none);
         }},
        {"a tool button",
         [&] {
             QEnterEvent in(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
             QApplication::sendEvent(button, &in);
         },
         [&] {
             QEvent out(QEvent::Leave);
             QApplication::sendEvent(button, &out);
         }},
        {"a link in the thread", [&] { browser->simulateHover(link); },
         [&] { browser->simulateHover(BrowserLink{}); }},
        {"a gesture's trail",
         [&] {
             gestures.GestureRightDown(100, 100);
             gestures.GestureMouseMove(100, 140, false, true);
         },
         // Released off every control: no command runs.
         [&] { gestures.GestureRightUp(false, false, false); }},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.what);
        r.begin();
        EXPECT_NE(statusText(), result) << "the hint shows";
        EXPECT_FALSE(statusText().isEmpty());
        r.end();
        EXPECT_EQ(statusText(), result);
        // The pointer's source may say again that it rests on nothing.
        r.end();
        EXPECT_EQ(statusText(), result);
    }
}

// A result that comes while a hint stands (a renew run from its tool
// button, the pointer still on it) shows at once, and stays as the pointer
// leaves: the reader waits for it, where the hint is only the button's name.
TEST_F(StatusBarHints, AResultThatComesDuringAHintShowsAtOnceAndStays)
{
    startWithThread();
    const QString first = renew(QStringLiteral("新着レスはありません"));
    QToolButton* button = toolButtonOf("ActThreadRenew");
    ASSERT_NE(button, nullptr);
    QEnterEvent in(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(button, &in);
    const QString hint = statusText();
    ASSERT_NE(hint, first);
    writeFile(site.file("news/dat/1100000001.dat"), sj(kFirstPost) + sj(kSecondPost) + sj(kThirdPost));
    ASSERT_TRUE(window->Commands->execute("ActThreadRenew"));
    ASSERT_TRUE(pumpUntil([&] { return !ThreadBusy(*thread) && statusText() != hint && statusText() != first; }))
        << statusText().toStdString();
    const QString second = statusText();
    EXPECT_TRUE(second.contains(QStringLiteral("新着レス"))) << second.toStdString();
    QEvent out(QEvent::Leave);
    QApplication::sendEvent(button, &out);
    EXPECT_EQ(statusText(), second);
}

// The pointer resting on a pane whose text is cut shows the whole text,
// while another window is the active one too.
TEST_F(StatusBarHints, TheWholeTextShowsOverAnInactiveWindow)
{
    writeConfig();
    writeBoardList(25);
    start();
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return other.isActiveWindow() && !window->isActiveWindow(); }));
    const QString path = QStringLiteral("/つづく/とても/長い/フォルダの/名前/が/ここに/あります/") + QString(40, u'x');
    SetStatusText(qstringToSjis(QStringLiteral("次のファイルを保存できませんでした: ") + path), StatusPaneMain, 0, false);
    window->resize(400, window->height());
    QLabel* pane = window->PnlStMain;
    ASSERT_TRUE(pumpUntil([&] { return pane->fontMetrics().horizontalAdvance(pane->text()) > pane->contentsRect().width(); }));
    QToolTip::hideText();
    ASSERT_TRUE(pumpUntil([] { return !QToolTip::isVisible(); }));

    const QPointF at(4, 4);
    const int rest = pane->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, pane);
    // Passing over it without resting shows nothing.
    {
        QEnterEvent in(at, at, pane->mapToGlobal(at));
        QApplication::sendEvent(pane, &in);
        QEvent out(QEvent::Leave);
        QApplication::sendEvent(pane, &out);
        pumpFor(rest + 100);
        EXPECT_FALSE(QToolTip::isVisible());
    }
    QEnterEvent in(at, at, pane->mapToGlobal(at));
    QApplication::sendEvent(pane, &in);
    QMouseEvent move(QEvent::MouseMove, at, pane->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pane, &move);
    EXPECT_TRUE(pumpUntil([&] { return QToolTip::isVisible() && QToolTip::text().contains(path); }))
        << QToolTip::text().toStdString();
    QToolTip::hideText();
}

// The words of a server's log shorter than the one held are read where they
// stand: in the window of a first start (its default size, on the smallest
// screen it is made for), the status pane shows what the reader can do
// whole (the command that takes the server's log), however long the rest.
TEST_F(StatusBarHints, TheShorterLogsWordsShowWhatToDoInTheDefaultWindow)
{
    writeConfig();
    writeBoardList(25);
    start();
    const QRect smallest = firstStartGeometry(QRect(0, 0, 800, 600));
    window->resize(smallest.size());
    ASSERT_TRUE(pumpUntil([&] { return window->width() == smallest.width(); }));
    SetStatusText(TThDownLoad::ServerLogShorterText(15, 20, sj("とても長いスレッドの題が続く") + std::string(200, 'x')),
                  StatusPaneMain, 0, false);
    QLabel* pane = window->PnlStMain;
    const QString action = QStringLiteral("「スレッドを再取得」");
    const qsizetype end = pane->text().indexOf(action);
    ASSERT_GE(end, 0) << statusText().toStdString();
    const QString head = pane->text().left(end + action.size());
    EXPECT_LE(pane->fontMetrics().horizontalAdvance(head), pane->contentsRect().width())
        << "the pane is " << pane->contentsRect().width() << " pixels wide";
}

// A renew and a list refresh that cannot reach their server say so where
// the reader reads it: in the window of a first start (its default size on
// a laptop's screen), the status pane shows why in Japanese and which
// thread or board whole; the transfer library's English comes after, and
// the pane's tooltip holds it all.
TEST_F(StatusBarHints, AFailedFetchSaysWhatFailedAndWhyInTheDefaultWindow)
{
    startWithThread();
    Ch2Obj->OpenUrl(server->url("/news/"), 1, true, false, false);
    ASSERT_TRUE(pumpUntil([&] {
        ThreadListPage* list = window->PaneB->activePage();
        return list && list->board() && list->rowCount() > 0 && !list->board()->Worker.load();
    }));
    const QRect first = firstStartGeometry(QRect(0, 0, 1366, 768));
    window->resize(first.size());
    ASSERT_TRUE(pumpUntil([&] { return window->width() == first.width(); }));
    server->stop();
    QLabel* pane = window->PnlStMain;
    const struct {
        const char* command;
        QString what;  // as the reader knows it
    } roads[] = {
        {"ActThreadRenew", QStringLiteral("「テスト用スレッド」")},
        {"ActThreadListRefresh", QStringLiteral("「ニュース速報」")},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.command);
        SetStatusText("", StatusPaneMain, 0, false);
        ASSERT_TRUE(window->Commands->execute(road.command));
        ASSERT_TRUE(pumpUntil([&] {
            return !ThreadBusy(*thread) && !window->PaneB->activePage()->board()->Worker.load() &&
                   statusText().contains(QStringLiteral("サーバーに接続できません"));
        })) << statusText().toStdString();
        // (Past anything the fetch queued before its end.)
        pumpFor(0);
        const QString text = statusText();
        EXPECT_TRUE(text.startsWith(QStringLiteral("サーバーに接続できません: ") + road.what)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QLatin1Char(')'))) << "the English detail last: " << text.toStdString();
        const QString head = text.left(text.indexOf(road.what) + road.what.size());
        EXPECT_LE(pane->fontMetrics().horizontalAdvance(head), pane->contentsRect().width())
            << "the pane is " << pane->contentsRect().width() << " pixels wide";
    }
}

// What a list's current row names (a board's address in the board tree) is
// no result, nor is a tree made again: a row made current in either tree
// leaves the last result there once the row names nothing. お気に入りに登録
// and 解除, which rebuild the favourites tree, say what they did, and that
// is the last result from then on (never the one said before them).
TEST_F(StatusBarHints, NoCurrentRowTakesThePlaceOfTheLastResult)
{
    startWithThread();
    renew(QStringLiteral("新着レスはありません"));
    QTreeWidget* boards = window->PaneA->TreBoard;
    QTreeWidgetItem* category = boards->topLevelItem(0);
    ASSERT_NE(category, nullptr);
    ASSERT_GT(category->childCount(), 0);
    const QString added = QStringLiteral("お気に入りに登録しました: テスト用スレッド");
    const QString released = QStringLiteral("お気に入りから解除しました: テスト用スレッド");
    const struct {
        const char* what;
        std::function<void()> act;
        QString shown;  // while it stands
    } roads[] = {
        {"お気に入りに登録", [&] { ASSERT_TRUE(window->Commands->execute("ActThreadSetBookmark")); }, added},
        {"a row of the favourites made current",
         [&] {
             QTreeWidget* tree = window->PaneA->TreBookmark;
             window->PaneA->Pgc->setCurrentWidget(window->PaneA->TabBookmark);
             ASSERT_GT(tree->topLevelItemCount(), 0);
             QTreeWidgetItem* root = tree->topLevelItem(0);
             tree->setCurrentItem(root->childCount() > 0 ? root->child(0) : root);
         },
         added},
        {"お気に入りから解除", [&] { ASSERT_TRUE(window->Commands->execute("ActThreadSetBookmark")); }, released},
        {"a board made current in the board tree", [&] { boards->setCurrentItem(category->child(0)); },
         sjisToQString(server->baseUrl() + "/news/")},
        {"then a category", [&] { boards->setCurrentItem(category); }, released},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.what);
        ASSERT_NO_FATAL_FAILURE(r.act());
        pumpFor(0);
        EXPECT_EQ(statusText(), r.shown);
    }
    EXPECT_EQ(Ch2Obj->BookMarkLines.count(), 1) << "the thread was registered and released again";
}

// Into the favourites or the store and out again, each says what was done,
// and a hint that ends brings that back, never an older result; a list that
// cannot be written is told.
TEST_F(StatusBarHints, PuttingAThreadInOrOutSaysWhatWasDone)
{
    startWithThread();
    SetStatusText(sj("巡回するお気に入りがありません。"), StatusPaneMain, 0, false);
    const struct {
        const char* what;
        const char* command;
        const char* said;
        int favourites, store;  // lines after it
    } roads[] = {
        {"お気に入りに登録", "ActThreadSetBookmark", "お気に入りに登録しました: テスト用スレッド", 1, 0},
        {"お気に入りを解除", "ActThreadSetBookmark", "お気に入りから解除しました: テスト用スレッド", 0, 0},
        {"スレッド倉庫に登録", "ActThreadSetStore", "スレッド倉庫に登録しました: テスト用スレッド", 0, 1},
        {"スレッド倉庫から解除", "ActThreadSetStore", "スレッド倉庫から解除しました: テスト用スレッド", 0, 0},
    };
    auto threads = [](const StringList& lines) {
        int n = 0;
        for (const std::string& line : lines.lines())
            n += line.find(".dat") != std::string::npos;
        return n;
    };
    QAction* menuItem = window->Commands->action("ActThreadRenew");
    for (const auto& r : roads) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(window->Commands->execute(r.command));
        EXPECT_EQ(statusText(), QString::fromUtf8(r.said));
        EXPECT_EQ(threads(Ch2Obj->BookMarkLines), r.favourites);
        EXPECT_EQ(threads(Ch2Obj->StoreLines), r.store);
        // A hint that comes and goes gives the same words back.
        menuItem->showStatusText(window.get());
        EXPECT_NE(statusText(), QString::fromUtf8(r.said)) << "the hint shows";
        QStatusTipEvent none{QString()};
        QApplication::sendEvent(window.get(), &none);
        pumpFor(0);
        EXPECT_EQ(statusText(), QString::fromUtf8(r.said));
    }

    // A list that cannot be written is said to be so, after what was done.
    const std::string file = conf("BookMark.txt");
    std::remove(file.c_str());
    std::filesystem::create_directory(file);
    ASSERT_TRUE(window->Commands->execute("ActThreadSetBookmark"));
    EXPECT_EQ(statusText(), QStringLiteral("お気に入りに登録しましたが、BookMark.txt を保存できませんでした: テスト用スレッド"));
    std::filesystem::remove(file);
}

// F12 (the patrol of every favourite) with no favourite to look at says so
// and changes nothing: both panes stay on the pages the reader had (and a
// title filter typed next finds the list it was typed for). With no
// favourites file, the root folder alone, a folder alone. So for the patrol
// of the folder selected in the favourites tree with no favourite below it
// (an empty folder, a folder of folders), whatever the other folders hold;
// the tree keeps its selection. With no folder selected it is off.
TEST_F(StatusBarHints, APatrolWithNothingToPatrolSaysSoAndChangesNothing)
{
    writeBoardList(25);
    const std::string root = sj("0\tお気に入り\t\t\t1\t0\t0\r\n");
    const std::string folders = root + sj("\t0\t空のフォルダ\t\t\t1\t0\t0\r\n") +
                                sj("\t0\tフォルダだけのフォルダ\t\t\t1\t0\t0\r\n") +
                                sj("\t\t0\t中のフォルダ\t\t\t1\t0\t0\r\n") +
                                sj("\t0\tスレのあるフォルダ\t\t\t1\t0\t0\r\n") +
                                sj("\t\t1\tスレ\tboard1\thttp://127.0.0.1:9/b1/dat/1100000001.dat\t0\t0\t0\r\n");
    struct Row {
        std::string favourites;
        const char* command;
        const char* selected;  // the favourites tree's selected folder by its name; "" none, nullptr no look
    };
    const Row rows[] = {
        {std::string(), "ActCtrlRoundAll", nullptr},
        {root, "ActCtrlRoundAll", nullptr},
        {root + sj("\t0\tフォルダ\t\t\t0\t0\t0\r\n"), "ActCtrlRoundAll", nullptr},
        {folders, "ActCtrlRound", "空のフォルダ"},
        {folders, "ActCtrlRound", "フォルダだけのフォルダ"},
        {folders, "ActCtrlRound", "中のフォルダ"},
        {folders, "ActCtrlRound", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " " + (row.selected ? row.selected : "") + " " +
                     sjisToQString(row.favourites).toStdString());
        writeConfig();
        std::remove(conf("BookMark.txt").c_str());
        if (!row.favourites.empty())
            writeFile(conf("BookMark.txt"), row.favourites);
        window ? restart() : start();
        QTreeWidget* tree = window->PaneA->TreBookmark;
        if (row.selected) {
            // The reader has the favourites in front in the tree pane, and a
            // folder (or nothing) selected there.
            window->PaneA->Pgc->setCurrentWidget(window->PaneA->TabBookmark);
            tree->expandAll();
            const QList<QTreeWidgetItem*> named =
                tree->findItems(QString::fromUtf8(row.selected), Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_EQ(named.size(), *row.selected ? 1 : 0);
            tree->setCurrentItem(named.isEmpty() ? nullptr : named[0]);
        }
        SetStatusText(sj("前の結果"), StatusPaneMain, 0, false);
        QWidget* paneA = window->PaneA->Pgc->currentWidget();
        QTreeWidgetItem* selected = tree->currentItem();
        ThreadListPage* paneB = window->PaneB->activePage();
        ASSERT_NE(paneB, window->PaneB->TabBookmark);
        // With no folder selected the folder's patrol is off: it does not
        // run at all.
        const bool runs = !row.selected || *row.selected;
        ASSERT_EQ(window->Commands->execute(row.command), runs);
        EXPECT_EQ(statusText(), runs ? QStringLiteral("巡回するお気に入りがありません。") : QStringLiteral("前の結果"));
        EXPECT_EQ(window->PaneA->Pgc->currentWidget(), paneA);
        EXPECT_EQ(tree->currentItem(), selected);
        EXPECT_EQ(window->PaneB->activePage(), paneB);
    }

    // The folder with a thread below it is patrolled, on the favourites'
    // page of the thread-list pane.
    QTreeWidget* tree = window->PaneA->TreBookmark;
    const QList<QTreeWidgetItem*> named =
        tree->findItems(QStringLiteral("スレのあるフォルダ"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(named.size(), 1);
    tree->setCurrentItem(named[0]);
    ASSERT_TRUE(window->Commands->execute("ActCtrlRound"));
    EXPECT_EQ(window->PaneB->activePage(), window->PaneB->TabBookmark);
    EXPECT_TRUE(pumpUntil([&] {
        return statusText() == QStringLiteral("更新を完了しました。") && window->UiHost->busyCount() == 0;
    })) << "the patrol did not end";
}

// The board favourites' patrol with no favourite board says so, as the
// thread favourites' does, instead of doing nothing without a word.
TEST_F(StatusBarHints, ABoardPatrolWithNoFavouriteBoardSaysSo)
{
    writeBoardList(25);
    writeConfig();
    start();
    ASSERT_EQ(window->PaneD->rowCount(), 0);
    SetStatusText(sj("前の結果"), StatusPaneMain, 0, false);
    ThreadListPage* paneB = window->PaneB->activePage();
    ASSERT_TRUE(window->Commands->execute("ActBbmRound"));
    EXPECT_EQ(statusText(), QStringLiteral("巡回するお気に入り板がありません。"));
    EXPECT_EQ(window->PaneB->activePage(), paneB);
    EXPECT_EQ(window->UiHost->busyCount(), 0);
}

}  // namespace
