// The board-tree pane and the board bar, filled by the model through their
// tree, menu and bar interfaces, and opening boards from them.
#include <QCoreApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolTip>
#include <QToolButton>
#include <QTreeWidget>

#include "mainwin/bars/BoardButtonBar.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/window/TFrmMain.h"
#include "model/ModelFixture.h"

using namespace modeltest;
using testsupport::writeFile;

namespace {

// Leads the model's requests for a tree, a menu and a bar to the real widgets, and leaves the rest
// to ModelUiHost. The pointers are not owned, and pane is used without a check, so both are set
// before a model is made.
class PaneHost : public ModelUiHost {
public:
    BoardTreePane* pane = nullptr;
    BoardButtonBar* bar = nullptr;
    TreeUi* boardTree() override { return pane->boardTreeUi(); }
    MenuUi* networkMenu() override { return pane->networkMenuUi(); }
    BoardBarUi* boardBar() override { return bar; }
};

// Puts a real pane and bar into a bare main window. SetUp makes no model: a test first writes its
// board files and then calls makeModel(), which reads them and fills the widgets through the host.
// Files written after that call would not be in the tree.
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
        // The install call returns only the pane, so the bar is looked up by its object name.
        bar = window.findChild<BoardButtonBar*>(QStringLiteral("TlbBoard"));
        ASSERT_NE(bar, nullptr);
        // Addresses are recorded, not opened, so a test can compare what was asked for and in
        // which order.
        pane->openUrl = [this](const std::string& url) { opened.push_back(url); };
        host.pane = pane;
        host.bar = bar;
        setModelUiHost(&host);
    }

    static QString q(const char* utf8) { return QString::fromUtf8(utf8); }
};

}  // namespace

TEST_F(BoardTreePaneTest, TheCurrentNetworksBoardsFillTreeMenuAndBar)
{
    // The digit after a category's name is its closed state: 1 loads News closed, 0 loads the
    // second category open, as the expansion checks below show.
    writeAt(mainFolder() + "board.txt", sj("【News】\t1\r\nニュース\thttp://a.2ch.net/news/\r\n"
                                           "Other\thttp://a.2ch.net/other/\r\n"
                                           "【雑談】\t0\r\n雑談\thttp://b.2ch.net/talk/\r\n"));
    // The first line names the category itself and becomes a button with a menu; the second names
    // a board in its category and becomes a plain button. With the network button and the
    // separator that makes the four actions expected below.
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
    // trigger() acts as a choice from the menu without showing it, and the handler has run by the
    // time it returns.
    categories[1]->menu()->actions()[0]->trigger();
    EXPECT_EQ(opened, std::vector<std::string>({"http://b.2ch.net/talk/"}));

    // Double-clicking a board node opens the board; a category opens nothing.
    opened.clear();
    // Emitting the signal does not move the selection as a real double click would, so the node is
    // made current first. The test also relies on MouseAct standing at its double-click value:
    // with 0, a double click opens nothing.
    tree->setCurrentItem(news->child(1));
    emit tree->itemDoubleClicked(news->child(1), 0);
    tree->setCurrentItem(news);
    emit tree->itemDoubleClicked(news, 0);
    EXPECT_EQ(opened, std::vector<std::string>({"http://a.2ch.net/other/"}));

    // The bar: network button, separator, a category button dropping down its boards, a board button.
    const QList<QAction*> actions = bar->buttonActions();
    // The positions matter from here on: 0 is the network, 1 the separator, 2 the category and 3
    // the board.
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
    // This button has no menu to go through; its click opens the board at once, which gives the
    // second address in the list.
    bar->buttonOf(actions[3])->click();
    EXPECT_EQ(opened, std::vector<std::string>({"http://a.2ch.net/news/", "http://b.2ch.net/talk/"}));

    // Rebuilding the bar replaces its buttons.
    mainNet().ShowBoardButtons();
    QCoreApplication::processEvents();
    // Still four: eight would mean that the old buttons had stayed beside the new ones.
    EXPECT_EQ(bar->buttonActions().size(), 4);
}

TEST_F(BoardTreePaneTest, OpeningAndClosingACategoryIsKeptInItsLine)
{
    writeAt(mainFolder() + "board.txt", sj("【News】\t1\r\nニュース\thttp://a.2ch.net/news/\r\n"));
    makeModel();
    QTreeWidgetItem* news = pane->TreBoard->topLevelItem(0);
    ASSERT_NE(news, nullptr);

    // setExpanded() emits its signal before it returns, so the line can be read at once. The digit
    // runs against the tree: opening turns 1 into 0 and closing turns 0 back into 1, while the
    // image goes between 2 for open and 4 for closed.
    news->setExpanded(true);
    EXPECT_EQ(mainNet().BoardLines[0], sj("【News】\t0"));
    EXPECT_EQ(TreeWidgetUi::image(news), 2);
    news->setExpanded(false);
    EXPECT_EQ(mainNet().BoardLines[0], sj("【News】\t1"));
    EXPECT_EQ(TreeWidgetUi::image(news), 4);

    // While the model rebuilds the tree, the handlers leave the lines alone.
    pane->boardTreeUi()->setHandlersEnabled(false);
    // The node does open here, so tree and line now differ: the line keeps its 1 although the
    // category is open. With the handlers on it would have become 0, as above.
    news->setExpanded(true);
    EXPECT_EQ(mainNet().BoardLines[0], sj("【News】\t1"));
    pane->boardTreeUi()->setHandlersEnabled(true);
}

TEST_F(BoardTreePaneTest, TheFetchedThreadsPageShowsTheLogsWhenChosen)
{
    writeAt(mainFolder() + "board.txt", sj("【News】\t0\r\nニュース\thttp://a.2ch.net/news/\r\n"));
    // The thread gets both an entry in the network's list, keyed by its dat address, and a log
    // file under the same board and number.
    writeAt(mainFolder() + "GetResList.txt", sj("http://a.2ch.net/news/dat/1.dat=1\t10\tスレ\t\t\t\t0\t6\t10\r\n"));
    writeAt(Cfg.LogPath + "a.2ch.net/news/1.dat", "a<>b<>c<>d<>e\n");
    makeModel();

    // Loading the model leaves this tree empty; choosing the page is what fills it, so the same
    // tree is counted before and after the switch.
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
    // The settings are shared by the whole test program, so they are reset before the window reads
    // them and again after it is gone.
    resetSettings();
    testsupport::TempDir root;
    {
        // The inner block ends the window's life before the settings are reset, and root is
        // declared outside it so that the folder outlives the window.
        TFrmMain w(root.path());
        ASSERT_NE(w.FrmA->findChild<BoardTreePane*>(), nullptr);
        EXPECT_NE(w.findChild<BoardButtonBar*>(QStringLiteral("TlbBoard")), nullptr);
    }
    resetSettings();
}

TEST_F(BoardTreePaneTest, ClicksDoubleClicksAndEnterAsTheMouseSettingSays)
{
    writeAt(mainFolder() + "board.txt", sj("【News】\t0\r\nニュース\thttp://a.2ch.net/news/\r\n"));
    makeModel();
    QTreeWidget* tree = pane->TreBoard;
    QTreeWidgetItem* category = tree->topLevelItem(0);
    ASSERT_NE(category, nullptr);
    QTreeWidgetItem* board = category->child(0);

    enum Action { Click, DoubleClick, Enter };
    struct Case {
        const char* name;
        int mouseAct;
        Action action;
        bool onBoard;
        bool opens;
        bool togglesCategory;
    };
    // Mode 0 acts on a single click and mode 1 on a double click, while Enter opens a board in
    // either mode. Only a single click on a category, in mode 0, changes its expansion.
    const Case cases[] = {
        {"click opens in single-click mode", 0, Click, true, true, false},
        {"click on a category toggles it in single-click mode", 0, Click, false, false, true},
        {"click does nothing in double-click mode", 1, Click, true, false, false},
        {"double click opens in double-click mode", 1, DoubleClick, true, true, false},
        {"double click does not open in single-click mode", 0, DoubleClick, true, false, false},
        {"Enter opens a board even in double-click mode", 1, Enter, true, true, false},
        {"Enter on a category does nothing", 0, Enter, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cfg.Frm_A.MouseAct = c.mouseAct;
        opened.clear();
        // An earlier case may have closed the category, and a toggle can only be told from no
        // change when the starting state is known. Starting open, a toggle leaves it closed.
        category->setExpanded(true);
        QTreeWidgetItem* item = c.onBoard ? board : category;
        tree->setCurrentItem(item);
        switch (c.action) {
        case Click:
            // The signal is emitted in place of a mouse event, so only the pane's handler answers
            // and the tree's own reaction to clicks, such as expanding on a double click, cannot
            // blur the result.
            emit tree->itemClicked(item, 0);
            break;
        case DoubleClick:
            emit tree->itemDoubleClicked(item, 0);
            break;
        case Enter: {
            // Enter goes in as a key event to the tree, because the pane has to catch the key
            // itself; sendEvent() returns after it was handled.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(tree, &key);
            break;
        }
        }
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
        EXPECT_EQ(category->isExpanded(), !c.togglesCategory);
    }

    // With a command wired, the board-list open command runs instead.
    std::vector<std::string> ran;
    // Returning true says the command was run, and the pane then leaves openUrl alone: that is why
    // opened stays empty below. The cases above ran with no command wired and reached openUrl
    // directly.
    pane->runCommand = [&](const std::string& name) {
        ran.push_back(name);
        return true;
    };
    opened.clear();
    tree->setCurrentItem(board);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(tree, &key);
    EXPECT_EQ(ran, std::vector<std::string>({"ActBoardlistOpen"}));
    EXPECT_TRUE(opened.empty());
}

TEST_F(BoardTreePaneTest, HintsAndTheAddressOfTheSelectedBoard)
{
    writeAt(mainFolder() + "board.txt", sj("【News】\t0\r\nニュース\thttp://a.2ch.net/news/\r\n"));
    makeModel();
    std::vector<std::string> shown;
    // The hook is set after the model is made, so selections during loading are not in the list.
    pane->showUrl = [&](const std::string& url) { shown.push_back(url); };
    QTreeWidgetItem* category = pane->TreBoard->topLevelItem(0);
    QTreeWidgetItem* board = category->child(0);
    EXPECT_EQ(pane->boardHintOf(category), sj("【News】"));
    // A board's hint has its address on a second line, while a category has its name alone.
    EXPECT_EQ(pane->boardHintOf(board), sj("ニュース") + "\nURL=http://a.2ch.net/news/");

    // The tree reports only a change of the current node, so the board is chosen first and the
    // category after it. The second report is an empty string, which takes the board's address
    // away again.
    pane->TreBoard->setCurrentItem(board);
    pane->TreBoard->setCurrentItem(category);
    EXPECT_EQ(shown, std::vector<std::string>({"http://a.2ch.net/news/", ""}));
}

TEST_F(BoardTreePaneTest, AFeedShowsItsSiteAndMemo)
{
    writeAt(rssFolder() + "board.txt", sj("【Feeds】\t0\r\nFeed\thttp://feed.example/rss\r\n"));
    // The fields are parted by TABs: the first is the feed's address, the fourth its site and the
    // sixth its memo. The last two have blanks around them here, and the hint must show them
    // trimmed.
    writeAt(rssFolder() + "OtherBBS.ini",
            "http://feed.example/rss\tFeed\tx\t http://site.example/ \tx\t memo text \r\n");
    makeModel();
    // The tree holds one network at a time, so the feed network has to be chosen before its nodes
    // can be read.
    model->SelectNet(rssNet().Name);
    std::vector<std::string> shown;
    pane->showUrl = [&](const std::string& url) { shown.push_back(url); };
    QTreeWidgetItem* feed = pane->TreBoard->topLevelItem(0)->child(0);
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(pane->boardHintOf(feed), "Feed\nURL=http://site.example/\nmemo text");
    // Clearing the selection makes the next call a real change even if the feed was already
    // current. Clearing may report something too, so only the last address is checked.
    pane->TreBoard->setCurrentItem(nullptr);
    pane->TreBoard->setCurrentItem(feed);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "http://site.example/");
}

// A feed's name and memo come from the feed and its registration: the hint
// shown when the mouse rests on the feed shows them as the text they are,
// markup and all, never as formatted text.
TEST_F(BoardTreePaneTest, AFeedsHintShowsMarkupAsPlainText)
{
    writeAt(rssFolder() + "board.txt", sj("【Feeds】\t0\r\nFeed <i>x</i>\thttp://feed.example/rss\r\n"));
    writeAt(rssFolder() + "OtherBBS.ini",
            "http://feed.example/rss\tFeed\tx\thttp://site.example/?a=1&b=2\tx\t<b>bold</b> & <img src=x>\r\n");
    makeModel();
    model->SelectNet(rssNet().Name);
    // A node has a usable rectangle only when the tree is laid out and the node's parents are
    // open; otherwise the point below would miss the feed. Hence the size, the show and the
    // expansion.
    pane->resize(300, 400);
    pane->show();
    QTreeWidgetItem* folder = pane->TreBoard->topLevelItem(0);
    ASSERT_NE(folder, nullptr);
    folder->setExpanded(true);
    QTreeWidgetItem* feed = folder->child(0);
    ASSERT_NE(feed, nullptr);
    QWidget* viewport = pane->TreBoard->viewport();
    const QPoint at = pane->TreBoard->visualItemRect(feed).center();
    // The tree takes its mouse events on the viewport, so the move is sent there, in viewport
    // coordinates and with no real pointer involved.
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    const QString tip = QToolTip::text();
    ASSERT_FALSE(tip.isEmpty()) << "a hint is shown";
    // The tip may hold markup of its own, but the feed's tags must be in it as escaped characters,
    // such as &lt;b&gt;.
    EXPECT_FALSE(tip.contains(QStringLiteral("<b>"))) << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("<i>"))) << tip.toStdString();
    QTextDocument shown;
    // Rendering the tip gives the text a user reads. A tag that had not been escaped would be
    // taken as formatting and be absent from the plain text, so this also catches text that was
    // dropped and not escaped.
    shown.setHtml(tip);
    EXPECT_EQ(shown.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')).toStdString(),
              "Feed <i>x</i>\nURL=http://site.example/?a=1&b=2\n<b>bold</b> & <img src=x>");
    // The tip belongs to the whole application, so it is not left standing for the next test.
    QToolTip::hideText();
}

TEST_F(BoardTreePaneTest, WithOneOpenOnlyTheExpandedCategoryStaysOpen)
{
    writeAt(mainFolder() + "board.txt", sj("【A】\t0\r\nx\thttp://a.2ch.net/x/\r\n【B】\t0\r\ny\thttp://a.2ch.net/y/\r\n"
                                           "【C】\t1\r\nz\thttp://a.2ch.net/z/\r\n"));
    makeModel();
    // The option is set after loading, so A and B both start open and there is something to close.
    Cfg.Frm_A.OneOpen = true;
    QTreeWidget* tree = pane->TreBoard;
    tree->topLevelItem(2)->setExpanded(true);
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    EXPECT_FALSE(tree->topLevelItem(1)->isExpanded());
    EXPECT_TRUE(tree->topLevelItem(2)->isExpanded());
    // Lines count boards as well as categories: A is 0, B is 2 and C is 4. The closing of A is
    // written back just like one by hand, from 0 to 1, and C goes from 1 to 0.
    EXPECT_EQ(mainNet().BoardLines[0], sj("【A】\t1"));
    EXPECT_EQ(mainNet().BoardLines[4], sj("【C】\t0"));
}
