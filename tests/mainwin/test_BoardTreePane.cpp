// The board-tree pane and the board bar, filled by the model through their
// tree, menu and bar interfaces, and opening boards from them.
#include <QCoreApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "mainwin/BoardButtonBar.h"
#include "mainwin/BoardTreePane.h"
#include "mainwin/TFrmMain.h"
#include "model/ModelFixture.h"

using namespace modeltest;
using testsupport::writeFile;

namespace {

// These tests put the real pane and bar widgets under the model and check what it builds by
// reading the widgets directly. PaneHost is how the model reaches them: it is registered once the
// widgets exist, and makeModel() then fills them. A fixture test therefore writes its board files
// first, calls makeModel(), and only then looks at the tree, menu or bar. Boards opened from these
// places are collected in a list instead of being shown. The last test does without the fixture
// and builds the whole main window.
class PaneHost : public ModelUiHost {
public:
    // Both pointers are borrowed and must be set before the model asks for an interface, because
    // the getters use pane without a null check.
    BoardTreePane* pane = nullptr;
    BoardButtonBar* bar = nullptr;
    TreeUi* boardTree() override { return pane->boardTreeUi(); }
    MenuUi* networkMenu() override { return pane->networkMenuUi(); }
    BoardBarUi* boardBar() override { return bar; }
};

// window owns dock as its Qt parent, so the raw pointers here are only for access and nothing in
// the fixture deletes them.
class BoardTreePaneTest : public ModelFixture {
protected:
    QMainWindow window;
    QDockWidget* dock = nullptr;
    BoardTreePane* pane = nullptr;
    BoardButtonBar* bar = nullptr;
    PaneHost host;
    std::vector<std::string> opened;

    void SetUp() override
    {
        ModelFixture::SetUp();
        dock = new QDockWidget(&window);
        window.addDockWidget(Qt::LeftDockWidgetArea, dock);
        pane = installBoardTreePane(&window, dock);
        // The bar is looked up by its object name, so renaming it breaks this lookup. The
        // assertion then ends SetUp, and the test body is not run.
        bar = window.findChild<BoardButtonBar*>(QStringLiteral("TlbBoard"));
        ASSERT_NE(bar, nullptr);
        // Every route to a board under test ends in this callback, so the order and number of
        // entries show which clicks opened something.
        pane->openUrl = [this](const std::string& url) { opened.push_back(url); };
        host.pane = pane;
        host.bar = bar;
        // Registered last, when the host's two pointers are already valid.
        setModelUiHost(&host);
    }

    static QString q(const char* utf8) { return QString::fromUtf8(utf8); }
};

}  // namespace

TEST_F(BoardTreePaneTest, TheCurrentNetworksBoardsFillTreeMenuAndBar)
{
    // The number after a category's tab is 1 for closed and 0 for open, so 【News】 must come up
    // collapsed and 【雑談】 expanded.
    writeAt(mainFolder() + "board.txt", sj("【News】\t1\r\nニュース\thttp://a.2ch.net/news/\r\n"
                                           "Other\thttp://a.2ch.net/other/\r\n"
                                           "【雑談】\t0\r\n雑談\thttp://b.2ch.net/talk/\r\n"));
    // A line that repeats the category name gives a drop-down button for the category; one that
    // names a board gives a button opening that board.
    writeAt(mainFolder() + "mybutton.txt", sj("【News】\t【News】\t0\r\n【雑談】\t雑談\t1\r\n"));
    makeModel();  // selecting the network builds its tree, menu and bar

    QTreeWidget* tree = pane->TreBoard;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* news = tree->topLevelItem(0);
    QTreeWidgetItem* talk = tree->topLevelItem(1);
    EXPECT_EQ(news->text(0), q("【News】"));
    EXPECT_FALSE(news->isExpanded());
    EXPECT_TRUE(talk->isExpanded());
    EXPECT_EQ(tree->currentItem(), talk);
    EXPECT_EQ(TreeWidgetUi::image(talk), 2);
    ASSERT_EQ(news->childCount(), 2);
    EXPECT_EQ(news->child(0)->text(0), q("ニュース"));

    // The network menu: one submenu per category, one item per board.
    EXPECT_EQ(pane->MnuNowNet->title(), q("2ちゃんねる"));
    const QList<QAction*> categories = pane->MnuNowNet->actions();
    ASSERT_EQ(categories.size(), 2);
    ASSERT_NE(categories[1]->menu(), nullptr);
    ASSERT_EQ(categories[1]->menu()->actions().size(), 1);
    categories[1]->menu()->actions()[0]->trigger();
    EXPECT_EQ(opened, std::vector<std::string>({"http://b.2ch.net/talk/"}));

    // Double-clicking a board node opens the board; a category opens nothing.
    opened.clear();
    // Emitting the signal by hand does not move the current item as a real double click would, so
    // it is set first to agree with the signal's argument.
    tree->setCurrentItem(news->child(1));
    emit tree->itemDoubleClicked(news->child(1), 0);
    tree->setCurrentItem(news);
    emit tree->itemDoubleClicked(news, 0);
    EXPECT_EQ(opened, std::vector<std::string>({"http://a.2ch.net/other/"}));

    // The bar: network button, separator, a category button dropping down its boards, a board button.
    const QList<QAction*> actions = bar->buttonActions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(bar->buttonOf(actions[0])->text(), q("2ちゃんねる"));
    EXPECT_EQ(bar->buttonOf(actions[0])->menu(), pane->MnuNowNet);
    EXPECT_TRUE(actions[1]->isSeparator());
    QToolButton* category = bar->buttonOf(actions[2]);
    EXPECT_EQ(category->text(), q("【News】"));
    ASSERT_NE(category->menu(), nullptr);
    ASSERT_EQ(category->menu()->actions().size(), 2);
    opened.clear();
    category->menu()->actions()[0]->trigger();
    bar->buttonOf(actions[3])->click();
    EXPECT_EQ(opened, std::vector<std::string>({"http://a.2ch.net/news/", "http://b.2ch.net/talk/"}));

    // Rebuilding the bar replaces its buttons.
    mainNet().ShowBoardButtons();
    // Events the rebuild has posted run before the count. Four again means the old buttons are
    // gone; adding to them would give eight.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->buttonActions().size(), 4);
}

// Follows the flag in the category's line: it starts at 1, becomes 0 on expanding and returns to 1
// on collapsing, with image 2 for open and 4 for closed.
TEST_F(BoardTreePaneTest, OpeningAndClosingACategoryIsKeptInItsLine)
{
    writeAt(mainFolder() + "board.txt", sj("【News】\t1\r\nニュース\thttp://a.2ch.net/news/\r\n"));
    makeModel();
    QTreeWidgetItem* news = pane->TreBoard->topLevelItem(0);
    ASSERT_NE(news, nullptr);

    news->setExpanded(true);
    EXPECT_EQ(mainNet().BoardLines[0], sj("【News】\t0"));
    EXPECT_EQ(TreeWidgetUi::image(news), 2);
    news->setExpanded(false);
    EXPECT_EQ(mainNet().BoardLines[0], sj("【News】\t1"));
    EXPECT_EQ(TreeWidgetUi::image(news), 4);

    // While the model rebuilds the tree, the handlers leave the lines alone.
    pane->boardTreeUi()->setHandlersEnabled(false);
    // The node really opens here, yet the line stays at 1; with the handlers on it would have
    // become 0.
    news->setExpanded(true);
    EXPECT_EQ(mainNet().BoardLines[0], sj("【News】\t1"));
    pane->boardTreeUi()->setHandlersEnabled(true);
}

TEST_F(BoardTreePaneTest, TheFetchedThreadsPageShowsTheLogsWhenChosen)
{
    writeAt(mainFolder() + "board.txt", sj("【News】\t0\r\nニュース\thttp://a.2ch.net/news/\r\n"));
    writeAt(mainFolder() + "GetResList.txt", sj("http://a.2ch.net/news/dat/1.dat=1\t10\tスレ\t\t\t\t0\t6\t10\r\n"));
    // The log's path follows the address in the list entry: host, board folder, then the dat
    // file's name.
    writeAt(Cfg.LogPath + "a.2ch.net/news/1.dat", "a<>b<>c<>d<>e\n");
    makeModel();

    // The tree is filled by the change of page, not by makeModel(), so it must still be empty
    // here.
    EXPECT_EQ(pane->TreGetThre->topLevelItemCount(), 0);
    pane->Pgc->setCurrentWidget(pane->TabGetThre);
    ASSERT_EQ(pane->TreGetThre->topLevelItemCount(), 1);
    EXPECT_EQ(pane->TreGetThre->topLevelItem(0)->text(0), q("ニュース"));
    ASSERT_EQ(pane->TreGetThre->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(pane->TreGetThre->topLevelItem(0)->child(0)->text(0), q("スレ"));
}

TEST(BoardTreePaneInMainWindow, TheBoardTreeDockHoldsThePaneAndTheWindowTheBar)
{
    qputenv("ZAVEL2_SECRETS", "file");
    resetSettings();
    testsupport::TempDir root;
    {
        TFrmMain w(root.path());
        ASSERT_NE(w.FrmA->findChild<BoardTreePane*>(), nullptr);
        EXPECT_NE(w.findChild<BoardButtonBar*>(QStringLiteral("TlbBoard")), nullptr);
    }
    resetSettings();
}
