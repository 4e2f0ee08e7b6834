// The favourites and store trees of the board-tree pane with the thread-list
// pane beside them: nodes dragged within a tree, folders renamed, rows
// dragged in from a board's list, and threads opened from the trees.
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/panes/TFrmB.h"
#include "model/lists/BookmarkTree.h"
#include "model/ModelFixture.h"

using namespace modeltest;
using testsupport::readFile;

namespace {

// A tab without a document that remembers only its thread, which is enough for the model to find a
// tab already showing one.
class FakeTab : public ThreadTab {
public:
    TCh2Thread* shown = nullptr;
    TCh2Thread* thread() const override { return shown; }
    void setThread(TCh2Thread* t) override { shown = t; }
    bool scrollTop(int&) const override { return false; }
    int tabImage() const override { return 37; }
    void setTabImage(int) override {}
    void setCaption(const std::string&) override {}
    std::string locationUrl() const override { return "about:blank"; }
    void activate() override {}
    void focusDocument() override {}
};

// What the main window forwards to the two panes.
struct PanesHost : ModelUiHost {
    BoardTreePane* a = nullptr;
    TFrmB* b = nullptr;
    // The model is given plain pointers to the tabs. Each tab is allocated on its own, so those
    // pointers stay good when the vector grows.
    std::vector<std::unique_ptr<FakeTab>> tabs;
    std::vector<std::string> opened;

    TreeUi* boardTree() override { return a->boardTreeUi(); }
    bool boardTreePaneShowing() override { return true; }
    TreeUi* bookmarkTree(int list) override { return a->bookmarkTree(list); }
    int activeBookmarkTreePage() override { return a->activeBookmarkTreePage(); }
    int boardPageCount() override { return b->Pgc->boardPageCount(); }
    BoardListPage* boardPage(int i) override { return b->Pgc->boardPage(i); }
    BoardListPage* addBoardPage() override { return b->Pgc->addBoardPage(); }
    ThreadListUi* fixedThreadList(int which) override { return b->fixedThreadList(which); }
    int activeFixedThreadListPage() override { return b->activeFixedThreadListPage(); }

    int threadTabCount() override { return static_cast<int>(tabs.size()); }
    ThreadTab* threadTab(int i) override { return tabs.at(static_cast<size_t>(i)).get(); }
    // The newest tab counts as the active one; with no tabs this gives -1.
    int activeThreadTabIndex() override { return static_cast<int>(tabs.size()) - 1; }
    ThreadTab* addThreadTab(int) override
    {
        tabs.push_back(std::make_unique<FakeTab>());
        return tabs.back().get();
    }
    // No worker is started: the thread's address is recorded and the start reported as done. The
    // thread is still put into the tab, if there is one, so that opening it again finds that tab
    // and does not come here a second time.
    bool startDisplayWorker(TCh2Thread& thread, ThreadTab* tab, const std::string&, int, bool, int, bool,
                            bool) override
    {
        if (tab)
            tab->setThread(&thread);
        opened.push_back(thread.DatUrl);
        return true;
    }
};

// Root
//   A
//   F1
//     B
//     F2
//       C
//   D
const char* const kFavourites =
    "0\tRoot\t\t\t1\t0\t0\r\n"
    "\t1\tA\tNews\thttp://a.2ch.net/news/dat/1000000001.dat\t0\t0\t0\r\n"
    "\t0\tF1\t\t\t1\t0\t0\r\n"
    "\t\t1\tB\tNews\thttp://a.2ch.net/news/dat/1000000002.dat\t0\t0\t0\r\n"
    "\t\t0\tF2\t\t\t1\t0\t0\r\n"
    "\t\t\t1\tC\tNews\thttp://a.2ch.net/news/dat/1000000003.dat\t0\t0\t0\r\n"
    "\t1\tD\tNews\thttp://a.2ch.net/news/dat/1000000004.dat\t0\t0\t0\r\n"
    "\t2\tOdd\tNews\thttp://a.2ch.net/news/dat/1000000005.dat\t0\t0\t0\r\n";

// Joins both panes in one window and loads a favourites file of folders, threads and one line of
// another kind. The order in SetUp counts: the panes are linked and given to the host before the
// model is made, the files are written before it reads them, and the favourites page is chosen
// last.
class BookmarkTreePaneTest : public ModelFixture {
protected:
    QMainWindow window;
    BoardTreePane* paneA = nullptr;
    TFrmB* paneB = nullptr;
    PanesHost host;

    void SetUp() override
    {
        ModelFixture::SetUp();
        auto* dockA = new QDockWidget(&window);
        auto* dockB = new QDockWidget(&window);
        window.addDockWidget(Qt::LeftDockWidgetArea, dockA);
        window.addDockWidget(Qt::RightDockWidgetArea, dockB);
        paneA = installBoardTreePane(&window, dockA);
        paneB = installThreadListPane(dockB);
        // The two panes are made apart; opening from a tree and dropping a row both need the tree
        // pane to reach the list pane.
        linkPanes(paneA, paneB);
        host.a = paneA;
        host.b = paneB;
        setModelUiHost(&host);
        writeAt(mainFolder() + "board.txt", sj("【News】\t0\r\nNews\thttp://a.2ch.net/news/\r\n"));
        writeAt(Cfg.ConfPath + "BookMark.txt", kFavourites);
        makeModel();
        paneA->Pgc->setCurrentWidget(paneA->TabBookmark);  // fills the tree and its list
    }

    QTreeWidget* tree() const { return paneA->TreBookmark; }

    // Gives the first node with this text in tree order, or null. That is enough while the titles
    // differ; the test with two equal titles goes by child number.
    QTreeWidgetItem* node(const char* text) const
    {
        for (QTreeWidgetItemIterator it(tree()); *it; ++it)
            if ((*it)->text(0) == QString::fromUtf8(text))
                return *it;
        return nullptr;
    }

    // The tree as "level:text" in its order.
    std::vector<std::string> treeShape() const
    {
        std::vector<std::string> out;
        for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
            // The depth is the number of parents, so a top node has 0, which matches the TAB count
            // of its line.
            int level = 0;
            for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
                ++level;
            out.push_back(std::to_string(level) + ":" + (*it)->text(0).toStdString());
        }
        return out;
    }

    // The favourites lines as "TABs:title", and whether each line still
    // carries the node at its place in the tree.
    std::vector<std::string> lineShape(bool& objectsFollow) const
    {
        std::vector<std::string> out;
        objectsFollow = true;
        // Lines and nodes are walked in step, line i against the i-th node from the top. A move
        // that reordered the text but left the node pointers behind would give the right titles
        // and still turn objectsFollow false.
        QTreeWidgetItemIterator it(tree());
        for (int i = 0; i < model->BookMarkLines.count(); ++i, ++it) {
            const std::string& line = model->BookMarkLines[i];
            out.push_back(std::to_string(bookmarkDepth(line)) + ":" + parseBookmarkLine(line).title);
            if (model->BookMarkLines.object(i) != *it)
                objectsFollow = false;
        }
        return out;
    }

    // The presence of this file is what makes a thread count as fetched: a dropped row whose
    // thread has none is refused.
    void writeLog(const std::string& key)
    {
        writeAt(Cfg.LogPath + "a.2ch.net/news/" + key + ".dat", "n<>m<>d<>body<>Title\n");
    }
};

}  // namespace

TEST_F(BookmarkTreePaneTest, DraggingANodeMovesItsLinesAndSavesThem)
{
    struct Case {
        const char* name;
        const char* dragged;
        const char* target;
        bool moves;
        std::vector<std::string> shape;
    };
    // No place is given for a drop; the pane takes it from the target. A folder receives the node
    // as its last child, a thread gets it just before itself. So F1 dropped on Root goes behind
    // Odd, and D dropped on A goes between Root and A.
    const Case cases[] = {
        {"a thread into a folder", "A", "F2", true,
         {"0:Root", "1:F1", "2:B", "2:F2", "3:C", "3:A", "1:D", "1:Odd"}},
        {"a thread before a thread", "D", "A", true,
         {"0:Root", "1:D", "1:A", "1:F1", "2:B", "2:F2", "3:C", "1:Odd"}},
        {"a folder with its children before a thread", "F2", "A", true,
         {"0:Root", "1:F2", "2:C", "1:A", "1:F1", "2:B", "1:D", "1:Odd"}},
        {"a folder into the root", "F1", "Root", true,
         {"0:Root", "1:A", "1:D", "1:Odd", "1:F1", "2:B", "2:F2", "3:C"}},
        {"a folder into its own subfolder", "F1", "F2", false, {}},
    };
    const std::vector<std::string> original = {"0:Root", "1:A", "1:F1", "2:B", "2:F2", "3:C", "1:D", "1:Odd"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful move is saved, so the file, the lines and the tree are all put back before
        // the next case; the order expected there would otherwise start from the last result.
        writeAt(Cfg.ConfPath + "BookMark.txt", kFavourites);
        model->BookMarkLines.loadFromFile(Cfg.ConfPath + "BookMark.txt");
        model->ShowBookmarks(model->BookMarkLines, model->StoreLines, true, paneB->TabBookmark,
                             paneA->bookmarkTreeUi());
        ASSERT_EQ(treeShape(), original);

        EXPECT_EQ(paneA->moveBookmarkNode(tree(), node(c.dragged), node(c.target)), c.moves);
        const std::vector<std::string>& expected = c.moves ? c.shape : original;
        EXPECT_EQ(treeShape(), expected);
        bool objectsFollow = false;
        // The lines must agree with the tree in order and depth, and each must still point to its
        // own node, or a later move or rename would act on the wrong line.
        EXPECT_EQ(lineShape(objectsFollow), expected);
        EXPECT_TRUE(objectsFollow);
        // The file holds what the lines hold.
        EXPECT_EQ(readFile(Cfg.ConfPath + "BookMark.txt"), model->BookMarkLines.text());
        if (!c.moves) {
            // After a refusal the file is compared with the original text too, since lines and
            // file could agree and both be changed.
            EXPECT_EQ(readFile(Cfg.ConfPath + "BookMark.txt"), kFavourites);
        }
    }

    // A target whose kind is neither folder nor thread is reported and nothing moves.
    messages.boxes.clear();
    // Odd has kind 2 in its line, where folders have 0 and threads 1, so no drop place can be
    // chosen for it.
    EXPECT_FALSE(paneA->moveBookmarkNode(tree(), node("A"), node("Odd")));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, "Error - 2");
}

TEST_F(BookmarkTreePaneTest, RenamingAFolderWritesItsLine)
{
    // These calls only ask whether editing is allowed; no editor is opened by them.
    EXPECT_FALSE(paneA->TreBookmarkEditing(tree(), node("Root")));  // the root keeps its name
    EXPECT_FALSE(paneA->TreBookmarkEditing(tree(), node("A")));     // threads are not renamed
    EXPECT_TRUE(paneA->TreBookmarkEditing(tree(), node("F2")));

    // Edited in the tree: the label editor commits with Enter.
    window.show();
    QCoreApplication::processEvents();
    QTreeWidgetItem* folder = node("F2");
    tree()->setCurrentItem(folder);
    tree()->editItem(folder);
    // The tree puts its editor into the viewport as a line edit, and that is the only handle on it
    // from outside.
    auto* editor = tree()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QString::fromUtf8("新しい\t名前"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &enter);
    // The tree's delegate answers Enter with a queued call, so the new text is committed only when
    // the events are processed.
    QCoreApplication::processEvents();

    EXPECT_EQ(folder->text(0), QString::fromUtf8("新しい 名前"));
    EXPECT_EQ(TreeWidgetUi::sjisText(folder), sj("新しい 名前"));
    EXPECT_EQ(model->BookMarkLines[4], "\t\t0\t" + sj("新しい 名前") + "\t\t\t1\t0\t0");
    EXPECT_EQ(readFile(Cfg.ConfPath + "BookMark.txt"), model->BookMarkLines.text());

    // No editor opens on the root.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed editor goes
    // An editor left over from F2 would be found by the next search as well, and the check on the
    // root could not tell the two apart.
    ASSERT_EQ(tree()->viewport()->findChild<QLineEdit*>(), nullptr);
    tree()->editItem(node("Root"));
    EXPECT_EQ(tree()->viewport()->findChild<QLineEdit*>(), nullptr);
}

TEST_F(BookmarkTreePaneTest, ARowDroppedFromABoardListGoesInOrOut)
{
    TCh2Board* board = model->FindOrCreateBoard("http://a.2ch.net/news/");
    // Two rows are set up straight in the board's subject lines. Only the first gets a log below,
    // so row 0 can be registered and row 1 cannot.
    board->SubjectLines.lines() = {"1000000009.dat<>New one (3)", "1000000010.dat<>Never fetched (2)"};
    board->ShowSubject(0);
    ThreadListPage* page = paneB->TabThreads;
    // The rows selected below are those of this page, so the board has to be shown in it and not
    // in another list.
    ASSERT_EQ(board->ListView, page);
    writeLog("1000000009");
    // The drop is told only the tree and the target; which thread is meant comes from the list
    // pane's active page and its selected row.
    paneB->activatePageQuietly(page);

    // Dropped below the last node: the root is chosen, the thread goes to its end.
    page->selectRow(0);
    paneA->dropThreadRow(tree(), nullptr);
    // The root's last child is also the last line of the file, so the new entry is looked for
    // there, one level below the root.
    const int last = model->BookMarkLines.count() - 1;
    EXPECT_EQ(parseBookmarkLine(model->BookMarkLines[last]).url, "http://a.2ch.net/news/dat/1000000009.dat");
    EXPECT_EQ(bookmarkDepth(model->BookMarkLines[last]), 1);
    EXPECT_NE(readFile(Cfg.ConfPath + "BookMark.txt").find("1000000009.dat"), std::string::npos);
    EXPECT_TRUE(board->Threads.empty());  // the thread object made for the drop is freed again

    // Dropped again: it was there, so it goes.
    paneA->dropThreadRow(tree(), node("D"));
    EXPECT_EQ(readFile(Cfg.ConfPath + "BookMark.txt").find("1000000009.dat"), std::string::npos);

    // A thread without a log is refused.
    messages.boxes.clear();
    page->selectRow(1);
    // The refusal comes with one message and leaves the lines alone, so the thread's file name is
    // nowhere in them.
    paneA->dropThreadRow(tree(), node("D"));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, sj("未取得スレッドは登録出来ません。"));
    EXPECT_EQ(model->BookMarkLines.text().find("1000000010.dat"), std::string::npos);
}

TEST_F(BookmarkTreePaneTest, AThreadNodeOpensThroughItsRowInTheThreadList)
{
    writeLog("1000000002");
    // Double-click mode, so that the signals emitted below count as a request to open.
    Cfg.Frm_A.MouseAct = 1;
    QTreeWidgetItem* b = node("B");
    ASSERT_NE(b, nullptr);

    // Without a command runner the pane has no way to open anything.
    tree()->setCurrentItem(b);
    emit tree()->itemDoubleClicked(b, 0);
    EXPECT_TRUE(host.opened.empty());

    // The open goes through the thread-list open command, as the window runs it.
    std::vector<std::string> ran;
    paneA->runCommand = [&](const std::string& name) {
        ran.push_back(name);
        // The pane hears whether the command did its work: true only for the open command and only
        // if the list opened something.
        return name == "ActThreadListOpen" && paneB->ThreadListOpen(Qt::NoModifier);
    };
    tree()->setCurrentItem(b);
    emit tree()->itemDoubleClicked(b, 0);
    EXPECT_EQ(ran, std::vector<std::string>({"ActThreadListOpen"}));

    // The double click first brings the favourites list forward and selects the row of the node,
    // then runs the command, which opens the selected row. The checks follow that path: page, row,
    // file name in the row, opened address.
    EXPECT_EQ(paneB->activePage(), paneB->TabBookmark);
    const int row = paneB->TabBookmark->selectedRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(paneB->TabBookmark->row(row).cells[8], "1000000002.dat");
    EXPECT_EQ(host.opened, std::vector<std::string>({"http://a.2ch.net/news/dat/1000000002.dat"}));

    // A folder has no row: nothing opens, but the list's page still comes forward.
    host.opened.clear();
    // Another page is put in front first, so that the favourites page being active afterwards is
    // the work of the call below.
    paneB->activatePageQuietly(paneB->TabThreads);
    tree()->setCurrentItem(node("F1"));
    EXPECT_FALSE(paneA->SelectThreadListItemOfNode(tree(), paneB->TabBookmark));
    EXPECT_EQ(paneB->activePage(), paneB->TabBookmark);
}

TEST_F(BookmarkTreePaneTest, TheNetworkBoxChoosesTheNetworkAndItsPages)
{
    // Each network is added with its place in NetList, and the number given to CmbBBSChange()
    // below is that same place.
    for (size_t i = 0; i < model->NetList.size(); ++i)
        paneA->addNetwork(model->NetList[i]->Name, static_cast<int>(i));
    ASSERT_EQ(paneA->CmbBBS->count(), 3);
    paneA->CmbBBSChange(2);
    EXPECT_EQ(model->CurrentNet, &rssNet());
    // Choosing a network and fitting the pages to its kind are two steps, and this test has to
    // make the second itself. It changes both panes: the favourites pages go, and the list pane
    // shows its RSS page.
    paneA->showNetworkKind(rssNet().Kind);
    EXPECT_FALSE(paneA->Pgc->isTabVisible(paneA->Pgc->indexOf(paneA->TabBookmark)));
    EXPECT_EQ(paneA->Pgc->tabText(0), QString::fromUtf8("RSSリーダー"));
    EXPECT_TRUE(paneB->Pgc->isTabVisible(paneB->Pgc->indexOf(paneB->TabRss)));
    EXPECT_FALSE(paneB->Pgc->isTabVisible(paneB->Pgc->indexOf(paneB->TabBookmark)));

    paneA->CmbBBSChange(-1);  // out of range: the first network
    EXPECT_EQ(model->CurrentNet, &mainNet());
    // Going back must undo the hiding and put the first page's caption back.
    paneA->showNetworkKind(mainNet().Kind);
    EXPECT_TRUE(paneA->Pgc->isTabVisible(paneA->Pgc->indexOf(paneA->TabStore)));
    EXPECT_EQ(paneA->Pgc->tabText(0), QString::fromUtf8("板一覧"));
}

// Two favourites with one title and one dat name on two boards: each node
// opens its own thread, whatever order the list shows its rows in, and
// whether or not the two boards share a name.
TEST_F(BookmarkTreePaneTest, AFavouriteOpensItsOwnThreadWhereAnotherSharesItsTitleAndNumber)
{
    const std::string first = "http://a.2ch.net/news/dat/1000000007.dat";
    const std::string second = "http://b.2ch.net/news/dat/1000000007.dat";
    // The model is already made, so the second board is added to the network's lines directly and
    // not through the file.
    mainNet().BoardLines.add("Other\thttp://b.2ch.net/news/");
    writeLog("1000000007");
    writeAt(Cfg.LogPath + "b.2ch.net/news/1000000007.dat", "n<>m<>d<>body<>Title\n");
    std::vector<std::string> ran;
    paneA->runCommand = [&](const std::string& name) {
        ran.push_back(name);
        return name == "ActThreadListOpen" && paneB->ThreadListOpen(Qt::NoModifier);
    };
    const struct {
        const char* what;
        const char* secondBoard;  // the second favourite's board name
        bool reversed;            // the list sorted by its "No" descending
    } cases[] = {
        {"boards of two names", "Other", false},
        {"boards of two names, rows reversed", "Other", true},
        {"boards of one name", "News", false},
        {"boards of one name, rows reversed", "News", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both entries have the same title and the same dat name. In the last two cases the board
        // name is the same as well, and only the address tells them apart.
        model->BookMarkLines.setText("0\tRoot\t\t\t1\t0\t0\r\n\t1\tSame\tNews\t" + first + "\t0\t0\t0\r\n\t1\tSame\t" +
                                     c.secondBoard + "\t" + second + "\t0\t0\t0\r\n");
        model->ShowBookmarks(model->BookMarkLines, model->StoreLines, true, paneB->fixedThreadList(0),
                             paneA->bookmarkTree(0));
        // With the rows reversed, a node's place in the tree is no longer the place of its row, so
        // counting rows would choose the other thread.
        if (c.reversed)
            paneB->TabBookmark->model()->sortRows(2, false);
        QTreeWidgetItem* root = tree()->topLevelItem(0);
        ASSERT_EQ(root->childCount(), 2);
        // Both children are opened, the second one first. A search that stops at the first row
        // with a fitting title would choose the same row for both, and so fail for one of them in
        // either row order.
        for (int i : {1, 0}) {
            host.opened.clear();
            ran.clear();
            tree()->setCurrentItem(root->child(i));
            emit tree()->itemDoubleClicked(root->child(i), 0);
            EXPECT_EQ(ran, std::vector<std::string>({"ActThreadListOpen"}));
            const std::string& own = i == 0 ? first : second;
            ThreadListPage* list = paneB->TabBookmark;
            // The address of the selected row is checked in each case, because in the later ones
            // the thread already has a tab and nothing new is recorded as opened.
            EXPECT_EQ(paneB->rowUrl(list, list->selectedRow(), 0), own) << i;
            // Opened the first time; a tab already showing it comes forward.
            if (&c == &cases[0]) {
                EXPECT_EQ(host.opened, std::vector<std::string>({own})) << i;
            }
        }
    }
}
