// After a fetch or a post: the thread's row in the fixed list in front, its
// row in its board's list and its node in the favourites or store tree.
#include "FakeUi.h"
#include "ModelFixture.h"

#include "model/lists/BookmarkTree.h"

using namespace modeltest;

namespace {

constexpr const char* kBoardUrl = "http://h.2ch.net/news/";
constexpr const char* kDatUrl = "http://h.2ch.net/news/dat/1000000001.dat";

class RefreshRowsTest : public ModelFixture {
protected:
    FakeHost host;
    FakeBoardPage page;
    TCh2Board* board = nullptr;
    TCh2Thread* thread = nullptr;

    void SetUp() override
    {
        ModelFixture::SetUp();
        makeModel();
        setModelUiHost(&host);
        board = TCh2Board::Create(kBoardUrl, "News", "", &mainNet());
        board->ListView = &page;
        page.setBoard(board);
        board->SubjectLines.setText("1000000001.dat<>t (53)\n1000000002.dat<>u (9)\n");
        board->ShownLines = board->SubjectLines;
        std::string log;
        for (int i = 0; i < 53; ++i)
            log += "n<>m<>d<>b<>t\n";
        writeAt(Cfg.LogPath + "h.2ch.net/news/1000000001.dat", log);
        thread = TCh2Thread::Create(kDatUrl, board);
        thread->NewPostCount = 3;
        thread->LastFetch = "2024/05/06 07:08:09";
        thread->LastPost = "2024/05/06 07:00:00";

        // The thread in the favourites, with its tree built.
        BookmarkFields f;
        f.title = "t";
        f.boardName = "News";
        f.url = kDatUrl;
        model->BookMarkLines.add(formatBookmarkLine(1, f));
        model->ShowBookmarks(model->BookMarkLines, model->StoreLines, true, nullptr, &host.trees[0]);
    }
    void TearDown() override
    {
        board->ListView = nullptr;
        ModelFixture::TearDown();
    }
    FakeList& favourites() { return host.lists[0]; }
    FakeTree::Node* node() { return host.trees[0].at(1); }
};

}  // namespace

TEST_F(RefreshRowsTest, BothRowsAndTheNodeTakeTheNewCounts)
{
    host.activeListPage = 0;
    host.activeTreePage = 0;
    // Blanks around the cells do not hide the row.
    favourites().rows = {FakeList::makeRow(13, "50", " 1000000001.dat ", " News ", "50")};
    page.list.rows = {FakeList::makeRow(20, "9", "1000000002.dat", "News"),
                      FakeList::makeRow(9, "53", "1000000001.dat", "News", "50")};
    node()->image = 9;

    RefreshThreadListRows(thread);
    for (const ThreadListRow& row : {favourites().rows[0], page.list.rows[1]}) {
        // The icon comes from the board's row: 53 listed, 53 held, in the favourites.
        EXPECT_EQ(row.image, 13);
        EXPECT_EQ(row.cells[3], "53");
        EXPECT_EQ(row.cells[4], "53");
        EXPECT_EQ(row.cells[5], "3");
        EXPECT_EQ(row.cells[6], "2024/05/06 07:08:09");
        EXPECT_EQ(row.cells[7], "2024/05/06 07:00:00");
        EXPECT_EQ(row.cells[2], "title");
    }
    EXPECT_EQ(page.list.rows[0].cells[3], "9");  // another thread's row stays
    EXPECT_EQ(node()->image, 13);
    EXPECT_EQ(node()->selectedImage, 0);
}

TEST_F(RefreshRowsTest, ListsOnPagesBehindStayAsTheyWere)
{
    host.activeListPage = 1;  // the store page is in front
    host.activeTreePage = 1;
    favourites().rows = {FakeList::makeRow(13, "50", "1000000001.dat", "News", "50")};
    page.list.rows = {FakeList::makeRow(9, "53", "1000000001.dat", "News", "50")};
    node()->image = 9;

    RefreshThreadListRows(thread);
    EXPECT_EQ(favourites().rows[0].cells[4], "50");
    EXPECT_EQ(favourites().rows[0].image, 13);
    EXPECT_EQ(page.list.rows[0].cells[4], "53");  // the board's row, in front or not
    EXPECT_EQ(node()->image, 9);                  // the favourites tree is behind
}

TEST_F(RefreshRowsTest, RowsOfOtherThreadsOrBoardsDoNotMatch)
{
    host.activeTreePage = 0;
    struct Case {
        const char* name;
        const char* dat;
        const char* board;
    };
    const Case cases[] = {
        {"no extension", "1000000001", "News"},
        {"part of the key", "000001.dat", "News"},
        {"another board", "1000000001.dat", "News2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.list.rows = {FakeList::makeRow(9, "53", c.dat, c.board, "50")};
        node()->image = 9;
        RefreshThreadListRows(thread);
        EXPECT_EQ(page.list.rows[0].cells[4], "50");
        EXPECT_EQ(node()->image, 9);  // no row, no new icon for the node
    }
}

TEST_F(RefreshRowsTest, AnEmptyPostCountChangesNothingButTheWorkList)
{
    host.activeTreePage = 0;
    page.list.rows = {FakeList::makeRow(9, "", "1000000001.dat", "News", "50")};
    board->WorkLines.clear();
    node()->image = 9;
    RefreshThreadListRows(thread);
    EXPECT_EQ(page.list.rows[0].cells[4], "50");
    EXPECT_EQ(page.list.rows[0].image, 9);
    EXPECT_EQ(node()->image, 9);
    EXPECT_EQ(board->WorkLines.lines(), board->ShownLines.lines());

    // With no shown lines the work list is the whole board list.
    board->ShownLines.clear();
    page.list.rows.clear();
    RefreshThreadListRows(thread);
    EXPECT_EQ(board->WorkLines.lines(), board->SubjectLines.lines());
}

// The node is the thread's only when the line's address is in the thread's
// board, the server and the folders each whole: the same key on a board of
// another server, nested in this one or holding it, is another thread.
TEST_F(RefreshRowsTest, ABookmarkOfTheSameKeyOnAnotherBoardGivesNoNode)
{
    const struct {
        const char* url;
        bool node;
    } cases[] = {
        {"http://h.2ch.net/other/dat/1000000001.dat", false},
        {"http://ah.2ch.net/news/dat/1000000001.dat", false},
        {"http://h.2ch.net.example/news/dat/1000000001.dat", false},
        {"http://h.2ch.net/x/news/dat/1000000001.dat", false},
        {"http://h.2ch.net/news/c/dat/1000000001.dat", false},
        {"https://h.2ch.net/news/dat/1000000001.dat", true},
        {"http://H.2ch.net:80/news/kako/1000/10000/1000000001.dat", true},
    };
    host.activeTreePage = 0;
    for (const auto& c : cases) {
        model->BookMarkLines.clear();
        BookmarkFields f;
        f.boardName = "News";
        f.url = c.url;
        model->BookMarkLines.add(bookmarkFolderLine(0, "root"));
        model->BookMarkLines.add(formatBookmarkLine(1, f));
        model->ShowBookmarks(model->BookMarkLines, model->StoreLines, true, nullptr, &host.trees[0]);
        node()->image = 18;
        page.list.rows = {FakeList::makeRow(9, "53", "1000000001.dat", "News", "50")};
        RefreshThreadListRows(thread);
        EXPECT_EQ(page.list.rows[0].cells[4], "53") << c.url;
        EXPECT_EQ(node()->image != 18, c.node) << c.url;
    }
}

TEST_F(RefreshRowsTest, AMegaBbsRowMatchesByTheKeyInsideTheLogName)
{
    TCh2Board* mega = TCh2Board::Create("http://h.2ch.net/cgi/mega/", "Mega", "", &otherNet());
    FakeBoardPage megaPage;
    mega->ListView = &megaPage;
    TCh2Thread* t = TCh2Thread::Create("http://h.2ch.net/cgi/mega/txt/mega_123b.txt", mega);
    ASSERT_EQ(t->Key, "mega_123b");
    t->PostCount = 7;
    megaPage.list.rows = {FakeList::makeRow(20, "9", "23.txt", "Mega"), FakeList::makeRow(20, "9", "123.txt", "Mega")};
    RefreshThreadListRows(t);
    EXPECT_EQ(megaPage.list.rows[0].cells[4], "");
    EXPECT_EQ(megaPage.list.rows[1].cells[4], "7");
    mega->ListView = nullptr;
}
