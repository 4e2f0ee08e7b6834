// The thread-list pane: its pages, a board list of 10,000 threads filled
// and sorted, opening a row's thread through the model root, closing pages,
// the width history and the tab strip.
#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QTreeView>

#include "mainwin/panes/PaneWheel.h"
#include "mainwin/panes/TFrmB.h"
#include "model/ModelFixture.h"

using namespace modeltest;

namespace {

// A thread tab that shows what the model puts into it.
class FakeTab : public ThreadTab {
public:
    // The tab points at a thread without owning it; nothing here deletes it.
    TCh2Thread* shown = nullptr;
    TCh2Thread* thread() const override { return shown; }
    void setThread(TCh2Thread* t) override { shown = t; }
    // False means there is no reading place, and both out arguments are left untouched.
    bool readingPlace(int&, ReadingAnchor&) const override { return false; }
    int tabImage() const override { return 37; }
    void setTabImage(int) override {}
    void setCaption(const std::string&) override {}
    std::string locationUrl() const override { return shown ? "http://x/" : "about:blank"; }
    void activate() override {}
    void focusDocument() override {}
};

// What the main window forwards to the pane, and a thread viewer that
// records which thread was opened how.
struct PaneHost : ModelUiHost {
    // SetUp fills this before the host is registered with the model, because the forwarding calls
    // below use it without a null check.
    TFrmB* pane = nullptr;
    // Held by pointer, so a tab address already given to the model stays valid when the vector
    // grows.
    std::vector<std::unique_ptr<FakeTab>> tabs;
    struct Open {
        std::string datUrl;
        bool fetch, preview, background;
    };
    std::vector<Open> opens;

    // Page requests go on to the real pane, so the model works with real list pages, while the
    // thread tabs further down are fakes.
    int boardPageCount() override { return pane->Pgc->boardPageCount(); }
    BoardListPage* boardPage(int i) override { return pane->Pgc->boardPage(i); }
    BoardListPage* addBoardPage() override { return pane->Pgc->addBoardPage(); }
    bool threadListPaneShowing() override { return pane->Pgc->paneShowing(); }
    ThreadListUi* fixedThreadList(int which) override { return pane->fixedThreadList(which); }
    void resetThreadListSortColumn() override { pane->resetThreadListSortColumn(); }

    int threadTabCount() override { return static_cast<int>(tabs.size()); }
    ThreadTab* threadTab(int i) override { return tabs.at(static_cast<size_t>(i)).get(); }
    // The newest tab counts as the active one; with no tabs this gives -1.
    int activeThreadTabIndex() override { return static_cast<int>(tabs.size()) - 1; }
    // The argument is ignored: a new tab goes to the end, which also makes it the active one.
    ThreadTab* addThreadTab(int) override
    {
        tabs.push_back(std::make_unique<FakeTab>());
        return tabs.back().get();
    }
    // No worker starts. The thread goes into the tab at once and the call is recorded, so a test
    // can check the outcome as soon as the open call returns. A null tab is allowed and is still
    // recorded.
    bool startDisplayWorker(TCh2Thread& thread, ThreadTab* tab, const std::string&, int, bool fetch, int, bool preview,
                            bool background) override
    {
        if (tab)
            tab->setThread(&thread);
        opens.push_back({thread.DatUrl, fetch, preview, background});
        return true;
    }
};

class TFrmBTest : public ModelFixture {
protected:
    QDockWidget dock;
    TFrmB* pane = nullptr;
    PaneHost host;

    // The order counts: the pane exists before the host points at it, and the host and board.txt
    // are in place before the model is made.
    void SetUp() override
    {
        ModelFixture::SetUp();
        pane = installThreadListPane(&dock);
        host.pane = pane;
        setModelUiHost(&host);
        writeAt(mainFolder() + "board.txt", sj("【News】\t0\r\nNews\thttp://a.2ch.net/news/\r\n"));
        makeModel();
    }

    // Puts subject lines straight into the board, with no download, and lets ShowSubject place
    // them on a board page. The tests then find that page through board->ListView.
    TCh2Board* boardWith(const std::vector<std::string>& subjectLines)
    {
        TCh2Board* board = model->FindOrCreateBoard("http://a.2ch.net/news/");
        board->SubjectLines.lines() = subjectLines;
        board->ShowSubject(0);
        return board;
    }

    // One tab that shows another thread, so that opening without a new tab
    // reuses it and opening with one adds a second tab.
    void oneTabShowingAnotherThread()
    {
        host.tabs.clear();
        host.addThreadTab(0);
        // The key 1999999999 belongs to no row used in these tests, so the tab always shows some
        // other thread than the one being opened.
        host.tabs[0]->shown = model->FindOrCreateThread("http://a.2ch.net/news/dat/1999999999.dat", "a.2ch.net", "news");
        host.opens.clear();
    }

    // Columns are numbered like the header sections, whose section 0 has no cell: column 3 is
    // cells[2]. Column 0 would turn into a huge index and make at() throw.
    static std::string cell(const ThreadListPage* page, int row, int column)
    {
        return page->row(row).cells.at(static_cast<size_t>(column - 1));
    }
};

// Builds subject lines with rising keys and scattered post counts. For i = 1 the line is
// "1600000001.dat<>Thread 1 (940)", as 7919 % 997 is 940. The counts repeat every 997 threads, so
// 10,000 lines hold many ties.
std::vector<std::string> manyThreads(int n)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Post counts repeat, so the sort must keep equal rows in order.
        lines.push_back(std::to_string(1600000000 + i) + ".dat<>Thread " + std::to_string(i) + " (" +
                        std::to_string((i * 7919) % 997) + ")");
    }
    return lines;
}

}  // namespace

TEST_F(TFrmBTest, PagesStandInTheirFixedOrder)
{
    const char* captions[] = {"お気に入り", "スレッド倉庫", "既得スレッド", "スクラップブック", "RSSリーダー", "草稿", "検索"};
    ASSERT_EQ(pane->Pgc->count(), 8);
    EXPECT_EQ(pane->Pgc->page(0), pane->TabThreads);
    EXPECT_EQ(pane->TabThreads->pageKind(), 0);
    // Page 0 is the board page, so page i takes caption i - 1. Kind 0 marks a board page and -1 a
    // fixed one.
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(pane->Pgc->tabText(i), QString::fromUtf8(captions[i - 1]));
        EXPECT_EQ(pane->Pgc->page(i)->pageKind(), -1);
    }
    EXPECT_EQ(pane->TabRss->model()->columnCount(), 7);
    EXPECT_EQ(pane->TabFind->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("No"));

    // A new board page goes before the favourites.
    BoardListPage* added = pane->Pgc->addBoardPage();
    // addBoardPage returns the model's interface, while indexOf wants the widget, hence the cast.
    EXPECT_EQ(pane->Pgc->indexOf(static_cast<ThreadListPage*>(added)), 1);
    EXPECT_EQ(pane->Pgc->page(2), pane->TabBookmark);

    // A board tab dragged behind the fixed pages goes back in front of them.
    pane->Pgc->tabBar()->moveTab(1, 5);
    pane->Pgc->tabBar()->moveTab(2, 0);  // and a fixed tab dragged to the front
    // Taken by themselves, the two moves leave TabStore, TabThreads and TabBookmark in front and
    // the added page at 5. Board pages must come first again, in their own order, with the fixed
    // pages behind them in theirs.
    pane->Pgc->keepFixedPagesLast();
    EXPECT_EQ(pane->Pgc->page(0), pane->TabThreads);
    EXPECT_EQ(pane->Pgc->page(1), added);
    EXPECT_EQ(pane->Pgc->page(2), pane->TabBookmark);
    EXPECT_EQ(pane->Pgc->page(3), pane->TabStore);
}

TEST_F(TFrmBTest, TabStyleSettingTakesEffect)
{
    struct Case {
        int style;
        bool frameless;
    };
    // 0 buttons and 1 flat buttons have no tab frame; 3 keeps what was there.
    for (const Case c : {Case{0, true}, Case{2, false}, Case{1, true}, Case{3, true}, Case{2, false}}) {
        // Style 3 is tried right after style 1, so the frameless look has to survive it; the 2
        // that follows shows that the frame can still come back.
        Cfg.Frm_B.TabStyle = c.style;
        pane->ApplyTabSettings();
        EXPECT_EQ(pane->Pgc->documentMode(), c.frameless) << c.style;
    }
    Cfg.Frm_B.TabStyle = 2;
}

TEST_F(TFrmBTest, WhichFixedPagesShow)
{
    Cfg.Frm_B.ShowStockList = true;
    Cfg.Frm_B.ShowFindList = false;
    pane->applyPageVisibility();
    // Looks the page up by its widget, so the checks do not depend on tab positions.
    auto visible = [&](ThreadListPage* page) { return pane->Pgc->isTabVisible(pane->Pgc->indexOf(page)); };
    EXPECT_TRUE(visible(pane->TabStock));
    EXPECT_FALSE(visible(pane->TabFind));
    // Nothing in this test switches the scrapbook page on, nor the RSS page until the network kind
    // changes.
    EXPECT_FALSE(visible(pane->TabScrapbook));
    EXPECT_TRUE(visible(pane->TabBookmark));
    EXPECT_FALSE(visible(pane->TabRss));

    pane->showNetworkKind(50);  // the RSS reader
    EXPECT_FALSE(visible(pane->TabBookmark));
    EXPECT_FALSE(visible(pane->TabStore));
    EXPECT_FALSE(visible(pane->TabGetThre));
    EXPECT_TRUE(visible(pane->TabRss));
}

TEST_F(TFrmBTest, TenThousandThreadsFillAPageAndSortByHeaderClicks)
{
    // Set before the board is shown, since boardWith fills the list in the same call.
    Cfg.Frm_B.Sort = 0;  // the list's own order
    TCh2Board* board = boardWith(manyThreads(10000));
    ThreadListPage* page = pane->TabThreads;
    // The board took over the empty first page instead of adding another.
    ASSERT_EQ(board->ListView, page);
    ASSERT_EQ(page->model()->rowCount(), 10000);
    EXPECT_EQ(cell(page, 9999, 2), "10000");
    EXPECT_EQ(pane->Pgc->tabText(0), QStringLiteral("News"));

    // The selection stays with its thread through the sorts.
    page->selectRow(1234);
    // Column 9 holds the dat name, which is unique per thread, so it still identifies the row
    // after the sorts have moved it.
    const std::string selectedDat = cell(page, 1234, 9);

    // Ties keep the order the list had before the sort.
    auto checkOrder = [&](bool ascending, bool tiesInListOrder) {
        for (int r = 1; r < page->rowCount(); ++r) {
            // The counts are compared as numbers; as text, 10 would come before 9.
            const int a = std::stoi(cell(page, r - 1, 4)), b = std::stoi(cell(page, r, 4));
            ASSERT_TRUE(ascending ? a <= b : a >= b) << "row " << r;
            if (a == b && tiesInListOrder) {
                // Column 2 is the thread's number in the list, so it has to rise through a run of
                // equal counts.
                ASSERT_LT(std::stoi(cell(page, r - 1, 2)), std::stoi(cell(page, r, 2))) << "row " << r;
            }
        }
    };
    QHeaderView* header = page->view()->header();
    // Emitting the signal stands in for a click on the header.
    emit header->sectionClicked(4);  // "レス": ascending first
    EXPECT_EQ(pane->ThreadSortColumn, 4);
    checkOrder(true, true);
    emit header->sectionClicked(4);  // again: descending
    // Ties still rise in list order here, so descending is a stable sort of its own and not the
    // ascending result turned upside down.
    checkOrder(false, true);
    EXPECT_EQ(cell(page, page->selectedRow(), 9), selectedDat);

    emit header->sectionClicked(3);  // another column starts ascending
    // Titles sort as text, so Thread 10 comes right after Thread 1 and ahead of Thread 2.
    EXPECT_EQ(cell(page, 0, 3), "Thread 0");
    EXPECT_EQ(cell(page, 1, 3), "Thread 1");
    EXPECT_EQ(cell(page, 2, 3), "Thread 10");

    // Entering a page makes the next sort ascending again.
    emit header->sectionClicked(4);
    emit header->sectionClicked(4);
    pane->PgcChange();
    emit header->sectionClicked(4);
    // Ties are not checked against the list numbers, because the title sort came in between.
    // Thread 3 and Thread 1000 have the same count, for example, yet title order puts Thread 1000
    // first.
    checkOrder(true, false);
}

TEST_F(TFrmBTest, RssListKeepsTheFeedRecordFirst)
{
    ThreadListPage* rss = pane->TabRss;
    // The rows go in unsorted, so both clicks have something to move. Ascending must give 0, 1, 2,
    // 3 and descending 0, 3, 2, 1: record 0 stays on top whichever way the rest is turned.
    for (const char* no : {"0", "3", "1", "2"}) {
        ThreadListRow row;
        row.cells = {no, std::string("title ") + no, "", "", "", ""};
        rss->addRow(row);
    }
    emit rss->view()->header()->sectionClicked(1);
    EXPECT_EQ(cell(rss, 0, 1), "0");
    EXPECT_EQ(cell(rss, 1, 1), "1");
    EXPECT_EQ(cell(rss, 3, 1), "3");
    emit rss->view()->header()->sectionClicked(1);
    EXPECT_EQ(cell(rss, 0, 1), "0");
    EXPECT_EQ(cell(rss, 1, 1), "3");
}

TEST_F(TFrmBTest, OpeningARowReachesTheModelRootWithTheOpenCommandsArguments)
{
    boardWith({"1000000001.dat<>First (3)", "1000000002.dat<>Second (5)"});
    ThreadListPage* page = pane->TabThreads;
    QTreeView* view = page->view();
    const QModelIndex second = page->model()->index(1, 0);
    const std::string url = "http://a.2ch.net/news/dat/1000000002.dat";
    // The pane opens a row only through the window's open command.
    pane->runCommand = [this](const std::string& name) {
        // A command of any other name returns false and opens nothing, so a wrong name shows up as
        // a missing open.
        return name == "ActThreadListOpen" && pane->ThreadListOpen(QApplication::keyboardModifiers());
    };

    enum Trigger { Click, DoubleClick, Enter, Shift };
    struct Case {
        const char* name;
        Trigger trigger;
        // With 0 a single click opens a row and with 1 a double click does; Enter is tried under 1
        // and 2 and works under both.
        int mouseAct;
        bool newTabSetting;
        bool opens;
        // Looked at only when opens is true.
        bool newTab;
    };
    const Case cases[] = {
        {"double click in double-click mode", DoubleClick, 1, false, true, false},
        {"single click in double-click mode", Click, 1, false, false, false},
        {"single click in single-click mode", Click, 0, false, true, false},
        {"double click in single-click mode", DoubleClick, 0, false, false, false},
        {"Enter whatever the mode", Enter, 2, false, true, false},
        {"new tab as the setting says", Enter, 1, true, true, true},
        {"Shift turns the setting around", Shift, 1, true, true, false},
        {"Shift asks for a new tab", Shift, 1, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from one tab and an empty record; otherwise the thread opened by the
        // case before would still be in the tab.
        oneTabShowingAnotherThread();
        Cfg.Frm_B.MouseAct = c.mouseAct;
        Cfg.Frm_C.NewTabOpen = c.newTabSetting;
        // The open command works on the selected row, so the row is selected even where a click
        // signal names it too.
        page->selectRow(1);
        switch (c.trigger) {
        case Click:
            emit view->clicked(second);
            break;
        case DoubleClick:
            emit view->doubleClicked(second);
            break;
        case Enter: {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            // sendEvent delivers before it returns, so an event on the stack is enough.
            QCoreApplication::sendEvent(view, &key);
            break;
        }
        case Shift:
            // The modifier is handed over directly, because the lambda above asks for the real
            // keyboard state and no key is held down in a test.
            pane->ThreadListOpen(Qt::ShiftModifier);
            break;
        }
        if (!c.opens) {
            EXPECT_TRUE(host.opens.empty());
            continue;
        }
        ASSERT_EQ(host.opens.size(), 1u);
        EXPECT_EQ(host.opens[0].datUrl, url);
        EXPECT_TRUE(host.opens[0].fetch);  // on line
        EXPECT_FALSE(host.opens[0].preview);
        EXPECT_FALSE(host.opens[0].background);
        // Shift inverts the setting: on with Shift reuses the one tab, off with Shift adds a
        // second.
        EXPECT_EQ(host.tabs.size(), c.newTab ? 2u : 1u);
    }

    // Off line, the thread is shown from its log.
    oneTabShowingAnotherThread();
    Cfg.Main.OnLine = false;
    pane->ThreadListOpen(Qt::NoModifier);
    ASSERT_EQ(host.opens.size(), 1u);
    EXPECT_FALSE(host.opens[0].fetch);
}

TEST_F(TFrmBTest, AFavouritesRowOpensItsThreadAndNothingOpensWithoutARow)
{
    // The first line is a folder and the indented one a thread. The row below matches that thread
    // line by its dat name and its board text, and the address comes from the line.
    model->BookMarkLines.lines() = {"0\tFav\t\t\t0\t0\t0",
                                    "\t1\tT\tNews\thttp://a.2ch.net/news/dat/1000000007.dat\t0\t0\t0"};
    oneTabShowingAnotherThread();
    pane->activatePageQuietly(pane->TabBookmark);
    // The count of one open further down also shows that this call opened nothing.
    EXPECT_FALSE(pane->ThreadListOpen(Qt::NoModifier));  // no row selected
    ThreadListRow row;
    row.cells = {"", "0001", "T", "1", "1", "", "", "", "1000000007.dat", "News"};
    pane->TabBookmark->addRow(row);
    pane->TabBookmark->selectRow(0);
    EXPECT_TRUE(pane->ThreadListOpen(Qt::NoModifier));
    ASSERT_EQ(host.opens.size(), 1u);
    EXPECT_EQ(host.opens[0].datUrl, "http://a.2ch.net/news/dat/1000000007.dat");

    // The plain page holds no rows; the drafts page is not opened here.
    pane->activatePageQuietly(pane->TabStock);
    EXPECT_FALSE(pane->ThreadListOpen(Qt::NoModifier));
}

TEST_F(TFrmBTest, WithoutTheWindowsCommandsARowOpensNothing)
{
    // No side road: Enter and a double click run the open command or nothing.
    boardWith({"1000000001.dat<>First (3)"});
    ThreadListPage* page = pane->TabThreads;
    oneTabShowingAnotherThread();
    Cfg.Frm_B.MouseAct = 1;
    // A row is selected and the mode is double click, so the unset runCommand is the one thing
    // that keeps the thread closed.
    page->selectRow(0);
    emit page->view()->doubleClicked(page->model()->index(0, 0));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(page->view(), &key);
    EXPECT_TRUE(host.opens.empty());
}

TEST_F(TFrmBTest, CommandsRunByNameWhenTheWindowGivesThem)
{
    std::vector<std::string> ran;
    pane->runCommand = [&](const std::string& name) {
        // Reports success without opening a thread, so an empty host.opens at the end means the
        // pane left the work to the command.
        ran.push_back(name);
        return true;
    };
    boardWith({"1000000001.dat<>First (3)"});
    Cfg.Frm_B.MouseAct = 1;
    pane->TabThreads->selectRow(0);
    emit pane->TabThreads->view()->doubleClicked(pane->TabThreads->model()->index(0, 0));

    ThreadListRow item;
    item.cells = {"1", "t", "", "", "", "http://feed.example/1"};
    pane->TabRss->addRow(item);
    pane->TabRss->selectRow(0);
    emit pane->TabRss->view()->doubleClicked(pane->TabRss->model()->index(0, 0));
    // The same gesture runs a different command on each kind of page.
    EXPECT_EQ(ran, std::vector<std::string>({"ActThreadListOpen", "ActRssPageOpen"}));
    EXPECT_TRUE(host.opens.empty());
}

TEST_F(TFrmBTest, ClosingABoardPageFreesItsBoardOrOnlyUnlinksIt)
{
    TCh2Board* first = boardWith({"1000000001.dat<>First (3)"});
    ASSERT_EQ(first->ListView, pane->TabThreads);
    // A weak reference watches the board without keeping it alive; reading the raw pointer after
    // the close would touch freed memory.
    const std::weak_ptr<TCh2Board> firstRef = first->weak_from_this();
    pane->Pgc->setCurrentIndex(0);
    pane->CloseActivePage();
    EXPECT_TRUE(firstRef.expired());  // no open thread: freed
    EXPECT_EQ(pane->Pgc->page(0), pane->TabBookmark);

    // A board with an open thread stays, unlinked from its page.
    TCh2Board* second = boardWith({"1000000001.dat<>First (3)"});
    // The first board page is closed by now, so showing the board had to create one, and it stands
    // at 0 again.
    ASSERT_NE(second->ListView, nullptr);
    // This thread is what keeps the board alive when its page closes, so second can still be read
    // afterwards.
    model->FindOrCreateThread("http://a.2ch.net/news/dat/1000000001.dat", "a.2ch.net", "news");
    ASSERT_FALSE(second->Threads.empty());
    EXPECT_TRUE(pane->ClosePage(0));
    EXPECT_FALSE(second->Freed);
    EXPECT_EQ(second->ListView, nullptr);

    // Fixed pages are never closed; the drafts and search pages hide.
    EXPECT_FALSE(pane->ClosePage(pane->Pgc->indexOf(pane->TabBookmark)));
    Cfg.Frm_B.ShowStockList = true;
    pane->applyPageVisibility();
    pane->Pgc->setCurrentWidget(pane->TabStock);
    pane->CloseActivePage();
    // The page remains in the tab widget and is merely hidden. Its setting is switched off with
    // it, so the two agree.
    EXPECT_NE(pane->Pgc->indexOf(pane->TabStock), -1);
    EXPECT_FALSE(pane->Pgc->isTabVisible(pane->Pgc->indexOf(pane->TabStock)));
    EXPECT_FALSE(Cfg.Frm_B.ShowStockList);
}

TEST_F(TFrmBTest, BoardPageWidthsJoinTheHistoryOnce)
{
    Cfg.ColWidthList.lines() = {kDefaultColumnWidths};
    ThreadListPage* page = pane->TabThreads;
    // Section 3 is the fourth number of a width set. Leaving the page stores the set with 300 in
    // it; leaving a second time with the same widths must add nothing, which makes the count 2 and
    // not 3.
    page->view()->header()->resizeSection(3, 300);
    pane->Pgc->setCurrentWidget(pane->TabBookmark);
    pane->Pgc->setCurrentWidget(page);
    pane->Pgc->setCurrentWidget(pane->TabStore);
    ASSERT_EQ(Cfg.ColWidthList.count(), 2);
    EXPECT_EQ(Cfg.ColWidthList[1], "18,18,40,300,40,40,40,70,70,90,70,");

    // New board pages take the last set; the first two columns stay at least that wide.
    Cfg.ColWidthList.add("20,20,40,250,40,40,40,70,70,90,70,");
    auto* added = static_cast<ThreadListPage*>(pane->Pgc->addBoardPage());
    // 20 comes from the set added last, not from the 18 of the two older ones. It is also the
    // lower limit: a resize to 5 ends at 20, while 40 is accepted.
    EXPECT_EQ(added->view()->header()->sectionSize(0), 20);
    added->view()->header()->resizeSection(0, 5);
    EXPECT_EQ(added->view()->header()->sectionSize(0), 20);
    added->view()->header()->resizeSection(0, 40);
    EXPECT_EQ(added->view()->header()->sectionSize(0), 40);
    // The fixed lists keep their first two columns at 18.
    pane->TabBookmark->view()->header()->resizeSection(1, 60);
    EXPECT_EQ(pane->TabBookmark->view()->header()->sectionSize(1), 18);
}

TEST_F(TFrmBTest, TabStripClicks)
{
    std::vector<std::string> ran;
    pane->runCommand = [&](const std::string& name) {
        ran.push_back(name);
        return true;
    };
    dock.resize(600, 400);
    dock.show();
    // The tabs need a real layout before tabRect gives positions that a mouse event can hit.
    QCoreApplication::processEvents();
    QTabBar* bar = pane->Pgc->tabBar();
    // Sends a release without a press before it. The held-buttons argument is NoButton, since the
    // button has just gone up.
    auto release = [&](int tab, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPointF at = bar->tabRect(tab).center();
        QMouseEvent e(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), button, Qt::NoButton, mods);
        QCoreApplication::sendEvent(bar, &e);
    };

    // Two quick releases on a board tab refresh once; a third does not.
    release(0, Qt::LeftButton);
    release(0, Qt::LeftButton);
    release(0, Qt::LeftButton);
    // The second release completes a pair and the count starts over, so the third does not pair
    // with the second.
    EXPECT_EQ(ran, std::vector<std::string>({"ActThreadListRefresh"}));

    // The middle button closes the page; with Shift it only says what it would do.
    ran.clear();
    release(0, Qt::MiddleButton, Qt::ShiftModifier);
    EXPECT_TRUE(ran.empty());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, sj("Shift - 左を閉じる"));
    // The commands are only recorded, so the page is still there for the next release. Ctrl with
    // Shift asks to close all pages, and no modifier closes this one.
    release(0, Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier);
    release(0, Qt::MiddleButton);
    EXPECT_EQ(ran, std::vector<std::string>({"ActThreadListPageCloseAll", "ActThreadListPageClose"}));

    // A double click on the favourites tab patrols the favourites.
    ran.clear();
    const int favourites = pane->Pgc->indexOf(pane->TabBookmark);
    release(favourites, Qt::LeftButton);
    release(favourites, Qt::LeftButton);
    EXPECT_EQ(ran, std::vector<std::string>({"ActCtrlRoundAll"}));
}

TEST_F(TFrmBTest, TheWheelTurnsToTheNextVisiblePageAndWraps)
{
    QTabWidget* tabs = pane->Pgc;
    // Hides everything first, so the test decides which tabs can be reached, whatever the settings
    // show.
    for (int i = 0; i < tabs->count(); ++i)
        tabs->setTabVisible(i, false);
    const int plain = 0, favourites = tabs->indexOf(pane->TabBookmark), store = tabs->indexOf(pane->TabStore);
    tabs->setTabVisible(plain, true);
    EXPECT_FALSE(stepToVisibleTab(tabs, true));  // the only visible page stays
    EXPECT_EQ(tabs->currentIndex(), plain);

    tabs->setTabVisible(favourites, true);
    tabs->setTabVisible(store, true);
    struct Step {
        bool forward;
        int expected;
    };
    // From the plain page, forward goes to the favourites and the store and then wraps to the
    // plain page; backward wraps to the store and goes on to the favourites. Hidden tabs in
    // between are passed over.
    const Step steps[] = {{true, favourites}, {true, store}, {true, plain}, {false, store}, {false, favourites}};
    for (const Step& s : steps) {
        EXPECT_TRUE(stepToVisibleTab(tabs, s.forward));
        EXPECT_EQ(tabs->currentIndex(), s.expected);
    }
}

TEST_F(TFrmBTest, TheUrlBoxFollowsTheSelectedRow)
{
    std::vector<std::string> shown;
    pane->showUrl = [&](const std::string& url) { shown.push_back(url); };
    boardWith({"1000000001.dat<>First (3)", "1000000002.dat<>Second (5)"});
    ThreadListPage* page = pane->TabThreads;
    // Drops what was shown while the list was filled, so the last entry must come from the
    // selection.
    shown.clear();
    page->selectRow(1);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "http://a.2ch.net/test/read.cgi/news/1000000002/l50");

    // Entering a page without a selection: the board's address, or nothing on a fixed page.
    page->view()->selectionModel()->clear();
    pane->Pgc->setCurrentWidget(pane->TabStore);
    EXPECT_EQ(shown.back(), "");
    pane->Pgc->setCurrentWidget(page);
    EXPECT_EQ(shown.back(), "http://a.2ch.net/news/");
}
