// The board tree and network menu built from board.txt, and the
// fetched-threads tree and list built from GetResList.txt.
#include "BoardTreeFakes.h"
#include "ModelFixture.h"

#include "shared/text/UrlHelpers.h"

using namespace modeltest;
using namespace boardtreetest;

namespace {

class BoardTreeTest : public ModelFixture {
protected:
    FakeTree tree;
    FakeMenu menu;
    FakeList list;

    TCh2Net& net(int kind)
    {
        TCh2Net* n = model->FindNetByKind(kind);
        model->CurrentNet = n;
        return *n;
    }
    void writeLog(const std::string& relPath)
    {
        testsupport::writeFile(Cfg.LogPath + relPath, "a<>b<>c<>d<>e\n");
    }
};

struct TreeCase {
    const char* what;
    int kind;
    const char* boardTxt;  // UTF-8, lines split by "\n"
    const char* tree;
    const char* selected;
    const char* menu;
    int messages;
};

}  // namespace

TEST_F(BoardTreeTest, BoardTreeAndMenuFollowTheCategoryAndFilterRules)
{
    const TreeCase cases[] = {
        {"main network: boards off its servers, portal and info addresses are hidden; an emptied category goes",
         0,
         "【A】\t1\na1\thttp://x.2ch.net/a1/\na2\thttp://www.2ch.net/a2/\n"
         "【B】\t0\nb1\thttp://y.bbspink.com/b1/\nb2\thttp://info.2ch.net/b2/\n"
         "【C】\t0\nc1\thttp://example.com/c1/\n"
         "【MyBoard】\t0\nm1\thttp://example.com/m1/\n",
         "【A】-:a1 | 【B】+:b1 | 【MyBoard】+:m1", "【MyBoard】", "【A】:a1 | 【B】:b1 | 【MyBoard】:m1", 0},
        {"https boards show as http ones; https portal and info addresses are hidden too", 0,
         "【A】\t0\na1\thttps://x.5ch.net/a1/\na2\thttps://www.5ch.net/a2/\na3\tHTTPS://info.2ch.net/a3/\n"
         "a4\thttps://irc.bbspink.com/a4/\n",
         "【A】+:a1", "【A】", "【A】:a1", 0},
        {"every category stored collapsed: the first node is selected", 0,
         "【A】\t1\na1\thttp://x.2ch.net/a1/\n【B】\t1\nb1\thttp://y.2ch.net/b1/\n",
         "【A】-:a1 | 【B】-:b1", "【A】", "【A】:a1 | 【B】:b1", 0},
        {"an old -1 flag is a board line that still names the category, so MyBoard's boards after it hide", 0,
         "【MyBoard】\t0\n【X】\t-1\nm\thttp://example.com/m/\n", "", "", "", 0},
        {"other BBSes: every board shows, the -1 line too; a board before any category raises \"!\"", 99,
         "x\thttp://e.example/x/\n【X】\t0\nb\thttp://e.example/b/\n【Y】\t-1\n【Z】\t1\n",
         "【X】+:b,【Y】", "【X】", "【X】:b,【Y】", 1},
        {"many boards before any category raise \"!\" once", 99,
         "x\thttp://e.example/x/\ny\thttp://e.example/y/\nz\thttp://e.example/z/\n【X】\t0\nb\thttp://e.example/b/\n",
         "【X】+:b", "【X】", "【X】:b", 1},
        {"RSS reader: feeds under their folders", 50, "【F】\t1\nfeed\thttp://e.example/rss.xml\n", "【F】-:feed",
         "【F】", "【F】:feed", 0},
        {"a line without a TAB is a board line with no name", 99, "【X】\t0\nnotab\n", "【X】+:", "【X】", "【X】:",
         0},
    };
    makeModel();
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        messages.boxes.clear();
        TCh2Net& n = net(c.kind);
        n.BoardLines.setText(sj(c.boardTxt));
        n.ShowBoardTree(&tree, &menu);
        EXPECT_EQ(tree.dump(), sj(c.tree));
        EXPECT_EQ(tree.selected ? tree.selected->text : std::string(), sj(c.selected));
        EXPECT_EQ(menu.dump(), sj(c.menu));
        ASSERT_EQ(static_cast<int>(messages.boxes.size()), c.messages);
        if (c.messages > 0) {
            EXPECT_EQ(messages.boxes[0].text, "!");
        }
        EXPECT_TRUE(tree.handlersEnabled);
        EXPECT_TRUE(tree.handlersWereOffWhileBuilding);
        EXPECT_EQ(tree.updateDepth, 0);
    }
}

// A network whose menu comes from a server of its own (the demo's local
// server, a private board server) shows the boards of that server, whatever
// its domain; other hosts, and other ports of the same host, stay hidden.
TEST_F(BoardTreeTest, BoardsOnTheMenusOwnServerShow)
{
    makeModel();
    TCh2Net& main = net(0);
    main.BoardLines.setText(sj("【L】\t0\nnews\thttp://127.0.0.1:8080/news/\nsecure\thttps://127.0.0.1:8080/talk/\n"
                               "port\thttp://127.0.0.1:9/o/\nfar\thttp://example.com/f/\nmain\thttp://x.2ch.net/a/\n"));
    main.BoardListURL = "http://127.0.0.1:8080/bbsmenu.html";
    main.ShowBoardTree(&tree, &menu);
    EXPECT_EQ(tree.dump(), sj("【L】+:news,secure,main"));

    main.BoardListURL.clear();
    main.ShowBoardTree(&tree, &menu);
    EXPECT_EQ(tree.dump(), sj("【L】+:main")) << "without a menu address only the network's own domains show";
}

// A board line shows on the main network when its server is one of the
// network's: the host its requests go to, below one of the domains, its
// trailing labels whole; a path, user information or a longer name that
// holds the domain's text is none of the network's.
TEST_F(BoardTreeTest, MainNetworkBoardServersAreReadWhole)
{
    const struct {
        const char* url;
        bool shown;
    } cases[] = {
        {"http://x.2ch.net/a/", true},
        {"https://X.5CH.NET:443/a/", true},
        {"http://y.bbspink.com/a/", true},
        {"http://x.2ch.net.example/a/", false},
        {"http://x.bbspink.com.evil/a/", false},
        {"http://evil2ch.net/a/", false},
        {"http://example.com/x.2ch.net/a/", false},
        {"http://example.com/?.2ch.net/a/", false},
        {"http://x.2ch.net@example.com/a/", false},
        {"http://2ch.net/a/", false},
        {"http://www.2ch.net/a/", false},
        {"http://wwwx.2ch.net/a/", true},
    };
    makeModel();
    for (const auto& c : cases) {
        TCh2Net& main = net(0);
        main.BoardLines.setText(sj("【A】\t0\nb\t") + c.url + "\n");
        main.ShowBoardTree(&tree, &menu);
        EXPECT_EQ(tree.dump(), c.shown ? sj("【A】+:b") : std::string()) << c.url;
    }
}

TEST_F(BoardTreeTest, LinesCarryTheirNodesAndTheNodesTheirPictures)
{
    makeModel();
    TCh2Net& main = net(0);
    main.BoardLines.setText(sj("【A】\t0\na1\thttp://x.2ch.net/a1/\n【Gone】\t0\ng\thttp://www.2ch.net/g/\n"
                               "【B】\t1\nb1\thttp://x.2ch.net/b1/\n"));
    main.ShowBoardTree(&tree, &menu);

    ASSERT_EQ(tree.roots.size(), 2u);
    FakeTree::Node* a = tree.roots[0];
    FakeTree::Node* b = tree.roots[1];
    EXPECT_EQ(main.BoardLines.object(0), a);
    EXPECT_EQ(main.BoardLines.object(1), a->children[0]);
    EXPECT_EQ(main.BoardLines.object(2), nullptr);  // the category that was removed again
    EXPECT_EQ(main.BoardLines.object(3), nullptr);  // a hidden board
    EXPECT_EQ(main.BoardLines.object(4), b);
    EXPECT_EQ(main.BoardLines.object(5), b->children[0]);

    // The selected category shows the open picture, the others the closed one.
    EXPECT_EQ(tree.selected, a);
    EXPECT_EQ(a->image, 2);
    EXPECT_EQ(b->image, 4);
    EXPECT_EQ(a->children[0]->image, 6);
    EXPECT_EQ(a->children[0]->selectedImage, 0);
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[0]->image, 4);
    EXPECT_EQ(menu.items[0]->tag, 0);
    EXPECT_EQ(menu.items[0]->children[0]->image, 6);
    EXPECT_EQ(menu.items[0]->children[0]->tag, 1);

    // The RSS reader's feeds show the feed picture.
    TCh2Net& rss = net(50);
    rss.BoardLines.setText(sj("【F】\t0\nfeed\thttp://e.example/rss.xml\n"));
    rss.ShowBoardTree(&tree, &menu);
    EXPECT_EQ(tree.roots[0]->children[0]->image, 51);
    EXPECT_EQ(menu.items[0]->children[0]->image, 51);
}

TEST_F(BoardTreeTest, TheNetworkMenuSplitsIntoTwoColumnsFromTwentyCategories)
{
    makeModel();
    TCh2Net& other = net(99);
    const struct {
        int categories;
        int columnBreak;
    } cases[] = {{19, -1}, {20, 10}, {21, 11}};
    for (const auto& c : cases) {
        std::string text;
        for (int i = 0; i < c.categories; ++i)
            text += sj("【C") + std::to_string(i) + sj("】\t1\nb\thttp://e.example/b/\n");
        other.BoardLines.setText(text);
        other.ShowBoardTree(&tree, &menu);
        EXPECT_EQ(menu.itemCount(), c.categories);
        EXPECT_EQ(menu.columnBreak, c.columnBreak) << c.categories;
    }
}

TEST_F(BoardTreeTest, OnlyTheCurrentNetworkBuildsItsTree)
{
    makeModel();
    tree.addNode(nullptr, "untouched", 4, 4);
    TCh2Net& other = otherNet();  // the main network is current
    other.BoardLines.setText(sj("【X】\t0\nb\thttp://e.example/b/\n"));
    other.ShowBoardTree(&tree, &menu);
    EXPECT_EQ(tree.dump(), "untouched-:");
    EXPECT_EQ(other.BoardLines.object(0), nullptr);
}

TEST_F(BoardTreeTest, LogListGroupsByBoardAndPutsUnlistedBoardsLast)
{
    makeModel();
    TCh2Net& main = net(0);
    main.BoardLines.setText(sj("【News】\t0\nX\thttp://h.2ch.net/x/\n"));
    // A of X, B of a board board.txt lacks, C of X, D of X without a log file.
    main.ResLines.setText(sj("http://h.2ch.net/x/dat/1.dat=5\t100\tA\t2005/01/01 00:00:00\t2005/01/02 00:00:00\t\t0\t3\t100\n"
                             "http://h.2ch.net/y/dat/2.dat=6\t200\tB\t\t\t\t0\tx\t200\n"
                             "http://h.2ch.net/x/dat/3.dat=7\t300\tC\t\t\tMine\t0\t6\t300\n"
                             "http://h.2ch.net/x/dat/4.dat=8\t400\tD\t\t\t\t0\t6\t400\n"));
    writeLog("h.2ch.net/x/1.dat");
    writeLog("h.2ch.net/y/2.dat");
    writeLog("h.2ch.net/x/3.dat");

    main.ShowLogList(&tree, &list);
    EXPECT_EQ(tree.dump(), sj("X+:A,Mine | 不明-:B"));
    EXPECT_EQ(tree.selected, tree.roots[0]);
    EXPECT_EQ(main.ResLines.object(0), tree.roots[0]->children[0]);
    EXPECT_EQ(main.ResLines.object(1), tree.roots[1]->children[0]);
    EXPECT_EQ(main.ResLines.object(3), nullptr);

    ASSERT_EQ(list.rows.size(), 3u);
    const std::vector<std::string> a = {"", "0001", "A", "5", "5", "0", "2005/01/01 00:00:00", "2005/01/02 00:00:00",
                                        "1.dat", "X"};
    EXPECT_EQ(list.rows[0].cells, a);
    EXPECT_EQ(list.rows[0].image, 14);
    EXPECT_EQ(list.rows[0].markImage, 43);
    EXPECT_EQ(list.rows[1].cells[1], "0002");
    EXPECT_EQ(list.rows[1].cells[2], "Mine");  // the user's caption stands for the title
    EXPECT_EQ(list.rows[2].cells[1], "0003");
    EXPECT_EQ(list.rows[2].cells[2], "B");
    EXPECT_EQ(list.rows[2].cells[9], "/y/");
    EXPECT_EQ(list.rows[2].markImage, 46);  // a degree that is no number
    EXPECT_EQ(list.clears, 1);
}

// A thread's group is the board whose listed address is its board's, whole:
// a board in a folder of it, or one whose folder holds it, is another.
TEST_F(BoardTreeTest, LogListGroupsAThreadUnderItsOwnBoardWhole)
{
    makeModel();
    TCh2Net& main = net(0);
    main.BoardLines.setText(sj("【News】\t0\nSub\thttp://h.2ch.net/x/sub/\nOuter\thttp://h.2ch.net/w/x/\n"
                               "X\thttps://h.2ch.net/x/index.html\n"));
    main.ResLines.setText(sj("http://h.2ch.net/x/dat/1.dat=5\t100\tA\t\t\t\t0\t6\t100\n"
                             "http://h.2ch.net/w/x/kako/1000/1.dat=5\t100\tB\t\t\t\t0\t6\t100\n"));
    writeLog("h.2ch.net/x/1.dat");
    writeLog("h.2ch.net/w/x/1.dat");
    main.ShowLogList(&tree, &list);
    EXPECT_EQ(tree.dump(), sj("X+:A | Outer-:B"));
}

TEST_F(BoardTreeTest, LogListGroupsFollowTheOrderOfTheLines)
{
    makeModel();
    TCh2Net& main = net(0);
    // Two boards of one name, and a board reached again after another one.
    main.BoardLines.setText(sj("【C】\t0\nSame\thttp://h.2ch.net/p/\nSame\thttp://h.2ch.net/q/\nOther\thttp://h.2ch.net/r/\n"));
    main.ResLines.setText(sj("http://h.2ch.net/z/dat/9.dat=1\t1\tLost\t\t\t\t0\t6\t1\n"
                             "http://h.2ch.net/p/dat/1.dat=1\t1\tP1\t\t\t\t0\t6\t1\n"
                             "http://h.2ch.net/q/dat/2.dat=1\t1\tQ1\t\t\t\t0\t6\t1\n"
                             "http://h.2ch.net/r/dat/3.dat=1\t1\tR1\t\t\t\t0\t6\t1\n"
                             "http://h.2ch.net/p/dat/4.dat=1\t1\tP2\t\t\t\t0\t6\t1\n"));
    for (const char* f : {"z/9.dat", "p/1.dat", "q/2.dat", "r/3.dat", "p/4.dat"})
        writeLog(std::string("h.2ch.net/") + f);

    main.ShowLogList(&tree, &list);
    // The first line's board is unlisted: an empty group comes first and is
    // the one expanded and selected.
    EXPECT_EQ(tree.dump(), sj("不明+: | Same-:P1,Q1 | Other-:R1 | Same-:P2 | 不明-:Lost"));
    EXPECT_EQ(tree.selected, tree.roots[0]);
    ASSERT_EQ(list.rows.size(), 5u);
    EXPECT_EQ(list.rows[4].cells[2], "Lost");
    EXPECT_EQ(list.rows[4].cells[1], "0005");
}

TEST_F(BoardTreeTest, LogListStateIconsShowFavouritesStoreAndPastLogs)
{
    makeModel();
    TCh2Net& main = net(0);
    main.BoardLines.setText(sj("【C】\t0\nX\thttp://h.2ch.net/x/\n"));
    const struct {
        const char* datUrl;
        bool favourite, stored;
        int icon;
    } cases[] = {
        {"http://h.2ch.net/x/dat/1.dat", false, false, 14},
        {"http://h.2ch.net/x/dat/2.dat", true, false, 13},
        {"http://h.2ch.net/x/dat/3.dat", false, true, 12},
        {"http://h.2ch.net/x/dat/4.dat", true, true, 11},
        {"http://h.2ch.net/x/kako/1000/10000/1000000005.dat", false, false, 19},
        {"http://h.2ch.net/x/kako/1000/10000/1000000006.dat", true, false, 18},
        {"http://h.2ch.net/x/kako/1000/10000/1000000007.dat", false, true, 17},
        {"http://h.2ch.net/x/kako/1000/10000/1000000008.dat", true, true, 16},
    };
    std::string res;
    for (const auto& c : cases) {
        res += std::string(c.datUrl) + "=1\t1\tt\t\t\t\t0\t6\t1\n";
        if (c.favourite)
            model->BookMarkLines.add("\t1\tt\t" + std::string(c.datUrl) + "\t0\t0\t0");
        if (c.stored)
            model->StoreLines.add("\t1\tt\t" + std::string(c.datUrl) + "\t0\t0\t0");
        writeLog(DatUrlToLogPath(c.datUrl));
    }
    main.ResLines.setText(res);
    main.ShowLogList(&tree, &list);
    ASSERT_EQ(list.rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(list.rows[i].image, cases[i].icon) << cases[i].datUrl;
        EXPECT_EQ(tree.roots[0]->children[i]->image, cases[i].icon) << cases[i].datUrl;
    }

    // A thread of an unlisted board always shows the plain icon.
    main.BoardLines.clear();
    main.ShowLogList(&tree, &list);
    for (const ThreadListRow& row : list.rows)
        EXPECT_EQ(row.image, 14);
}

// A thread whose log an earlier version kept under another spelling of its
// server is listed: its log is there. A log in a folder of another letter
// case, or in a folder whose name holds more than a server, is another
// address's, and the thread without a log of its own is not listed.
TEST_F(BoardTreeTest, LogListTakesALogUnderAnEarlierSpelling)
{
    makeModel();
    TCh2Net& main = net(0);
    main.BoardLines.setText(sj("【C】\t0\nX\thttps://h.2ch.net/x/\n"));
    main.ResLines.setText("https://h.2ch.net/x/dat/1.dat=1\t1\tOld\t\t\t\t0\t6\t1\n"
                          "https://h.2ch.net/x/dat/2.dat=1\t1\tNone\t\t\t\t0\t6\t1\n"
                          "https://h.2ch.net/x/dat/3.dat=1\t1\tUpper\t\t\t\t0\t6\t1\n"
                          "https://h.2ch.net/x/dat/4.dat=1\t1\tHash\t\t\t\t0\t6\t1\n");
    writeLog("H.2ch.net:443/x/1.dat");
    writeLog("h.2ch.net/X/3.dat");
    writeLog("h.2ch.net#x/x/4.dat");
    main.ShowLogList(&tree, &list);
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.rows[0].cells[2], "Old");
}
