// The favourites and store trees: the line format and the tree a build makes
// of it, where a new thread goes, membership, board bookmarks, and the
// pictures and rows a build shows.
#include "FakeUi.h"
#include "ModelFixture.h"

#include "model/lists/BookmarkRows.h"
#include "model/lists/BookmarkTree.h"

using namespace modeltest;
using testsupport::readFile;

namespace {

// Both addresses name the same board: kDatUrl is kBoardUrl plus "dat/" and a key. fetchedThread
// joins its address the same way, so a thread made with key 1000000001 is the one kDatUrl finds.
constexpr const char* kBoardUrl = "http://h.2ch.net/news/";
constexpr const char* kDatUrl = "http://h.2ch.net/news/dat/1000000001.dat";

// Sets kind, title, board and address and leaves the other fields at the defaults of
// BookmarkFields. The depth becomes leading TABs, so one helper can place a thread at any
// indentation.
std::string threadLine(int depth, const std::string& title, const std::string& url, const std::string& board = "News")
{
    BookmarkFields f;
    f.kind = "1";
    f.title = title;
    f.boardName = board;
    f.url = url;
    return formatBookmarkLine(depth, f);
}

StringList listOf(std::vector<std::string> lines)
{
    StringList l;
    for (auto& s : lines)
        l.add(std::move(s));
    return l;
}

}  // namespace

// ---- line format ----

TEST(BookmarkFormat, LinesRoundTripWithDepthAndSevenFields)
{
    // The seven fields are written in the order kind, title, board name, address, expand, netKind,
    // bbsType. expand is left unset here and comes out as the "0" between the address and "99".
    BookmarkFields f;
    f.kind = "1";
    f.title = "A\tB";  // a TAB in a title must not add a field
    f.boardName = "News";
    f.url = kDatUrl;
    f.netKind = "99";
    f.bbsType = "1";
    const std::string line = formatBookmarkLine(2, f);
    // The two leading TABs are the depth, and later TABs separate fields. As both use the same
    // character, the TAB in the title is written as a space, and the title read back is "A B", not
    // the original.
    EXPECT_EQ(line, std::string("\t\t1\tA B\tNews\t") + kDatUrl + "\t0\t99\t1");
    EXPECT_EQ(bookmarkDepth(line), 2);
    const BookmarkFields back = parseBookmarkLine(line);
    EXPECT_EQ(back.title, "A B");
    EXPECT_EQ(back.url, kDatUrl);
    EXPECT_EQ(back.netKind, "99");
    EXPECT_EQ(back.bbsType, "1");
    EXPECT_FALSE(back.isFolder());

    // A folder has no board name or address, but their places stay as empty fields, so expand,
    // netKind and bbsType keep their positions and the line still splits into seven.
    EXPECT_EQ(bookmarkFolderLine(1, "F"), "\t0\tF\t\t\t0\t0\t0");
    EXPECT_TRUE(parseBookmarkLine("\t0\tF\t\t\t0\t0\t0").isFolder());
}

TEST(BookmarkFormat, TreeLevelsFollowTheBuildRules)
{
    // depths are the TABs on each input line, levels the nesting the build gives them, and parents
    // the index of the line each hangs under, with -1 for a root.
    struct Case {
        const char* name;
        std::vector<int> depths;
        std::vector<int> levels;
        std::vector<int> parents;
    };
    const Case cases[] = {
        {"plain", {0, 1, 2, 1}, {0, 1, 2, 1}, {-1, 0, 1, 0}},
        // Two TABs deeper: one level deeper; the same indentation again is a
        // child of that node in turn.
        {"jump then same", {0, 1, 3, 3}, {0, 1, 2, 3}, {-1, 0, 1, 2}},
        {"jump back", {0, 1, 4, 1}, {0, 1, 2, 1}, {-1, 0, 1, 0}},
        {"first line indented", {2, 2}, {0, 1}, {-1, 0}},
        {"climb two", {0, 1, 2, 3, 1}, {0, 1, 2, 3, 1}, {-1, 0, 1, 2, 0}},
        {"second root", {0, 1, 0, 1}, {0, 1, 0, 1}, {-1, 0, -1, 2}},
    };
    // The expected values fit a comparison of a line's depth with the level given to the line
    // before, not with that line's depth. In "jump then same" the first 3 gets level 2; the next 3
    // is deeper than 2 and so becomes its child at level 3. A line that is not deeper climbs to
    // the nearest ancestor with a smaller level: in "climb two", depth 1 after level 3 returns to
    // parent 0.
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        for (int d : c.depths)
            lines.push_back(std::string(static_cast<size_t>(d), '\t') + "0\tx\t\t\t0\t0\t0");
        // The shape is worked out from the whole list at once, since a line's level depends on the
        // lines before it. Both results run parallel to the input, one entry per line.
        const BookmarkShape shape = bookmarkShape(lines);
        EXPECT_EQ(shape.level, c.levels) << c.name;
        EXPECT_EQ(shape.parent, c.parents) << c.name;
    }
}

TEST(BookmarkFormat, NewThreadPlaces)
{
    // 0 root, 1 folder A, 2 thread in A, 3 thread in A's subfolder, 4 empty
    // folder B, 5 thread at depth 1.
    const StringList lines = listOf({bookmarkFolderLine(0, "root"), bookmarkFolderLine(1, "A"),
                                     threadLine(2, "t1", "u1"), bookmarkFolderLine(2, "A2"),
                                     threadLine(3, "t2", "u2"), bookmarkFolderLine(1, "B"),
                                     threadLine(1, "t3", "u3")});
    // index is where the new line is to be inserted, and depth the number of TABs it gets. A
    // folder takes the thread one deeper, after its last descendant: A at 1 covers 2 to 4, which
    // gives index 5 and depth 2. A selected thread gives its own index and depth, so the new line
    // becomes its sibling just before it.
    struct Case {
        const char* name;
        int selected;
        bool folder;
        int index;
        int depth;
    };
    const Case cases[] = {
        {"nothing selected: root's last child", -1, false, 7, 1},
        {"root selected: root's last child", 0, true, 7, 1},
        {"folder: after its whole subtree", 1, true, 5, 2},
        {"empty folder: right after it", 5, true, 6, 2},
        {"thread at depth 2: before it", 2, false, 2, 2},
        {"thread at depth 3: before it", 4, false, 4, 3},
    };
    for (const Case& c : cases) {
        const BookmarkPlace p = placeNewBookmark(lines, c.selected, c.folder);
        EXPECT_EQ(p.index, c.index) << c.name;
        EXPECT_EQ(p.depth, c.depth) << c.name;
    }
}

// ---- pictures ----

TEST(BookmarkPictures, StatePictureTable)
{
    // subject is the number of posts the board list gives and local the number held. The pictures
    // follow a base less 1 for a favourite and less 2 for a stored thread: base 10 with new posts,
    // 14 without, 19 when the list has no count. Favourite and stored with 53 against 50 is thus
    // 10 - 1 - 2 = 7.
    struct Case {
        int subject, local;
        bool fav, store;
        int picture;
    };
    const Case cases[] = {
        {53, 50, false, false, 10}, {53, 50, true, false, 9}, {53, 50, false, true, 8}, {53, 50, true, true, 7},
        {50, 50, false, false, 14}, {50, 50, true, false, 13}, {50, 50, false, true, 12}, {50, 50, true, true, 11},
        {15, 20, false, false, 14},  // fewer listed than held: listed, nothing new
        {0, 12, false, false, 19},  {0, 12, true, false, 18},  {0, 12, false, true, 17},  {0, 12, true, true, 16},
        {5, 0, false, false, 10},   // no state line: every listed post is new
    };
    for (const Case& c : cases)
        EXPECT_EQ(bookmarkStatePicture(c.subject, c.local, c.fav, c.store), c.picture)
            << c.subject << "/" << c.local << " " << c.fav << c.store;
}

TEST(BookmarkPictures, NewPostAndNetworkPictures)
{
    // Maps a thread's picture to the one for new posts while its favourite and store marks stay.
    // Those tried from 11 to 14 drop by 4 and those from 15 to 19 by 9, so 11 and 16, both
    // favourite and stored, turn into 7. Pictures 7 and 10 already show new posts and stay, as do
    // the values tried outside the thread pictures.
    const std::pair<int, int> marks[] = {{7, 7},   {10, 10}, {11, 7},  {13, 9},  {14, 10}, {15, 6},
                                         {16, 7},  {19, 10}, {20, 20}, {25, 25}, {0, 0},   {2, 2}};
    for (const auto& [in, out] : marks)
        EXPECT_EQ(newPostPicture(in), out) << in;

    // A numeric kind is added to 30, so "50" gives 80, while "99" has its own picture 32. An empty
    // or non-numeric kind gives 33, which fits 30 plus the 3 passed as second argument.
    const std::pair<const char*, int> nets[] = {{"0", 30}, {"99", 32}, {"", 33}, {"50", 80}, {"x", 33}};
    for (const auto& [kind, picture] : nets)
        EXPECT_EQ(bookmarkNetworkPicture(kind, 3), picture) << kind;
}

TEST(BookmarkPictures, SubjectNameAndFolderOfAThreadUrl)
{
    // The subject name is the key under which subject.txt lists the thread. For an ordinary
    // address it is the last part of the path; for the mega form the "mega_" prefix and the letter
    // after the digits are dropped.
    EXPECT_EQ(bookmarkSubjectName("http://h/news/dat/1000000001.dat"), "1000000001.dat");
    EXPECT_EQ(bookmarkSubjectName("http://h/cgi/mega/txt/mega_123b.txt"), "123.txt");
    // The folder is the address without scheme and file part, the same relative path under which
    // the tests write logs below Cfg.LogPath. An address with no such board folder, like the kako
    // one or one with a ".." step, gives an empty string, which callers must expect.
    EXPECT_EQ(bookmarkBoardFolder("http://h.2ch.net/news/dat/1.dat"), "h.2ch.net/news/");
    EXPECT_EQ(bookmarkBoardFolder("http://h/cgi/mega/txt/mega_123b.txt"), "h/cgi/mega/");
    EXPECT_EQ(bookmarkBoardFolder("http://h.2ch.net/news/kako/1000/10000/1.dat"), "");
    EXPECT_EQ(bookmarkBoardFolder("http://h/../x/dat/1.dat"), "");
    // Unlike the folder name, the board address keeps its scheme, and only the trailing "dat/" and
    // file name are cut.
    EXPECT_EQ(boardUrlOfDatUrl("http://h.2ch.net/news/dat/1.dat"), "http://h.2ch.net/news/");
    // A board whose name ends in "dat" keeps its name.
    EXPECT_EQ(boardUrlOfDatUrl("http://h/update/dat/1.dat"), "http://h/update/");
}

// ---- operations of the model root ----

namespace {

// Shared set-up for the tests that work on a whole model. The host is not connected by default: a
// test that needs panes calls setModelUiHost itself, and the others show how the model behaves
// without any.
class BookmarkTest : public ModelFixture {
protected:
    FakeHost host;
    TCh2Board* board = nullptr;

    void SetUp() override
    {
        ModelFixture::SetUp();
        makeModel();
        board = TCh2Board::Create(kBoardUrl, "News", sj("【ニュース】"), &mainNet());
    }
    // A thread with a log of n posts.
    TCh2Thread* fetchedThread(const std::string& key, int posts, const std::string& title = "T")
    {
        // Writes one line per post, with the title in the fifth field of the first line and that
        // field empty in the rest. The file is written before the thread is created, so the log is
        // there whenever the thread first reads it.
        std::string log;
        for (int i = 0; i < posts; ++i)
            log += "n<>m<>d<>body<>" + (i == 0 ? title : std::string()) + "\n";
        writeAt(Cfg.LogPath + "h.2ch.net/news/" + key + ".dat", log);
        return TCh2Thread::Create(std::string(kBoardUrl) + "dat/" + key + ".dat", board);
    }
    // Returns the file as stored, line ends included, so the comparisons also cover the "\r\n"
    // after each line.
    std::string fileLines(const std::string& name) { return readFile(Cfg.ConfPath + name); }
};

}  // namespace

TEST_F(BookmarkTest, EmptyConfGivesOneExpandedSelectedRoot)
{
    // rebuild is false here, yet the tree gets built because it has no nodes. The root line is not
    // added by the test: a new model starts with it.
    setModelUiHost(&host);
    model->ShowBookmarks(model->BookMarkLines, model->StoreLines, false, &host.lists[0], &host.trees[0]);
    ASSERT_EQ(host.trees[0].nodeCount(), 1);
    EXPECT_EQ(host.trees[0].at(0)->text, sj("お気に入り"));
    EXPECT_EQ(host.trees[0].at(0)->image, 2);
    EXPECT_TRUE(host.trees[0].at(0)->expanded);
    EXPECT_EQ(host.trees[0].selected, host.trees[0].at(0));
    EXPECT_TRUE(host.lists[0].rows.empty());
    // The build switches the handlers off and opens an update while it fills the tree. Both must
    // be undone at the end, or the pane would stay deaf to the user or frozen.
    EXPECT_TRUE(host.trees[0].handlersEnabled);
    EXPECT_EQ(host.trees[0].updateDepth, 0);
    // Each line carries its node as its object, which ties a selected node back to a line index.
    EXPECT_EQ(model->BookMarkLines.object(0), host.trees[0].at(0));

    ASSERT_TRUE(model->SaveLists(0));
    EXPECT_EQ(fileLines("BookMark.txt"), sj("0\tお気に入り\t\t\t0\t0\t0\r\n"));
}

TEST_F(BookmarkTest, ToggleWithoutThePaneAppendsThenTakesOut)
{
    // The second argument of ToggleBookmark picks the list, 0 for favourites and 1 for the store.
    // BookmarkState answers with bits, 1 for a favourite and 2 for a stored thread, so a thread in
    // both gives 3 and taking out the favourite leaves 2.
    TCh2Thread* t = fetchedThread("1000000001", 3, "Title");
    model->ToggleBookmark(t, 0);
    ASSERT_EQ(model->BookMarkLines.count(), 2);
    EXPECT_EQ(model->BookMarkLines[1], std::string("\t1\tTitle\tNews\t") + kDatUrl + "\t0\t0\t0");
    // No SaveLists call comes before this: the toggle writes the file itself, both when it adds
    // and when it removes.
    EXPECT_EQ(fileLines("BookMark.txt"), model->BookMarkLines.text());
    EXPECT_EQ(model->BookmarkState(kDatUrl), 1);

    model->ToggleBookmark(t, 1);
    EXPECT_EQ(model->BookmarkState(kDatUrl), 3);

    model->ToggleBookmark(t, 0);
    EXPECT_EQ(model->BookMarkLines.count(), 1);
    EXPECT_EQ(model->BookmarkState(kDatUrl), 2);
    EXPECT_EQ(fileLines("BookMark.txt"), sj("0\tお気に入り\t\t\t0\t0\t0\r\n"));

    model->ToggleBookmark(t, 7);  // no such list
    EXPECT_EQ(model->BookMarkLines.count(), 1);
}

TEST_F(BookmarkTest, AThreadWithoutLinesCannotGoIn)
{
    // No log is written for this thread, so it holds no posts. The toggle must stop with the
    // message before it touches the list or saves, which is why BookMark.txt does not even exist
    // afterwards.
    TCh2Thread* t = TCh2Thread::Create(kDatUrl, board);
    model->ToggleBookmark(t, 0);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, sj("未取得スレッドは登録出来ません。"));
    EXPECT_EQ(model->BookMarkLines.count(), 1);
    EXPECT_FALSE(testsupport::fileExists(Cfg.ConfPath + "BookMark.txt"));
}

TEST_F(BookmarkTest, ToggleGoesWhereTheSelectionSays)
{
    setModelUiHost(&host);
    model->BookMarkLines.clear();
    for (const std::string& l : {bookmarkFolderLine(0, "root"), bookmarkFolderLine(1, "A"),
                                 threadLine(2, "a1", "http://h.2ch.net/news/dat/1000000101.dat"),
                                 bookmarkFolderLine(1, "B")})
        model->BookMarkLines.add(l);
    model->ShowBookmarks(model->BookMarkLines, model->StoreLines, true, &host.lists[0], &host.trees[0]);
    // Nodes are numbered in line order, so tree.at(n) belongs to line n. Each toggle rebuilds the
    // tree, so a node has to be fetched again by index after it; the reference to the tree itself
    // stays good.
    FakeTree& tree = host.trees[0];

    // Folder A selected: the new thread is A's last child, after a1.
    tree.selectNode(tree.at(1));
    model->ToggleBookmark(fetchedThread("1000000001", 2, "x1"), 0);
    ASSERT_EQ(model->BookMarkLines.count(), 5);
    EXPECT_EQ(parseBookmarkLine(model->BookMarkLines[3]).title, "x1");
    EXPECT_EQ(bookmarkDepth(model->BookMarkLines[3]), 2);
    // The tree was built again from the lines, and its list too.
    EXPECT_EQ(tree.nodeCount(), 5);
    // The rows hold threads but no folders: a1 and x1 make two, against five nodes.
    EXPECT_EQ(host.lists[0].rows.size(), 2u);
    EXPECT_EQ(host.pageChanges, 1);

    // Thread a1 (depth 2) selected: inserted before it, at depth 2.
    tree.selectNode(tree.at(2));
    // x2 takes index 2 and pushes a1 to 3, x1 to 4 and B to 5, which is why B is selected as node
    // 5 below.
    model->ToggleBookmark(fetchedThread("1000000002", 2, "x2"), 0);
    EXPECT_EQ(parseBookmarkLine(model->BookMarkLines[2]).title, "x2");
    EXPECT_EQ(bookmarkDepth(model->BookMarkLines[2]), 2);

    // Empty folder B selected: right after it, one deeper.
    tree.selectNode(tree.at(5));
    model->ToggleBookmark(fetchedThread("1000000003", 2, "x3"), 0);
    EXPECT_EQ(parseBookmarkLine(model->BookMarkLines[6]).title, "x3");
    EXPECT_EQ(bookmarkDepth(model->BookMarkLines[6]), 2);

    // The pane hidden: the root's last child, whatever is selected.
    host.paneShowing = false;
    // With the pane showing, this selection would put x4 at index 2 and depth 2. Hidden, it is
    // ignored and x4 goes after the seven existing lines, at index 7 and depth 1.
    tree.selectNode(tree.at(2));
    model->ToggleBookmark(fetchedThread("1000000004", 2, "x4"), 0);
    EXPECT_EQ(parseBookmarkLine(model->BookMarkLines[7]).title, "x4");
    EXPECT_EQ(bookmarkDepth(model->BookMarkLines[7]), 1);
}

TEST_F(BookmarkTest, StateCountsEveryLineThatHoldsTheUrl)
{
    // The kept address is one character longer than kDatUrl and still counts, because the match is
    // on containment. The empty address, which any string contains, must therefore be answered
    // with 0 separately.
    model->BookMarkLines.add(threadLine(1, "t", std::string(kDatUrl) + "x"));
    struct Case {
        std::string url;
        int state;
    } const cases[] = {{kDatUrl, 1}, {"http://h.2ch.net/news/dat/2.dat", 0}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(model->BookmarkState(c.url), c.state) << c.url;
}

// A favourite kept while the board was reached by http is the same thread
// once the board is listed under https: it shows as a favourite, and taking
// it out removes that line instead of adding a second one.
TEST_F(BookmarkTest, AFavouriteKeptUnderHttpIsTheHttpsThreadsToo)
{
    model->BookMarkLines.add(threadLine(1, "t", kDatUrl));
    const std::string secure = "https://" + std::string(kDatUrl).substr(7);
    EXPECT_EQ(model->BookmarkState(secure), 1);

    TCh2Board* secureBoard = TCh2Board::Create("https://h.2ch.net/news/", "News", "", &mainNet());
    writeAt(Cfg.LogPath + "h.2ch.net/news/1000000001.dat", "n<>m<>d<>body<>T\n");
    TCh2Thread* t = TCh2Thread::Create(secure, secureBoard);
    model->ToggleBookmark(t, 0);
    // The one line left is the root the model began with. A failed match would have added a second
    // thread line and given 3.
    EXPECT_EQ(model->BookMarkLines.count(), 1);
    EXPECT_EQ(model->BookmarkState(secure), 0);
}

// A favourite kept under another spelling of the thread's server (as an
// earlier version wrote the address it was opened by) is the thread's: it
// shows as a favourite, and taking it out removes that line.
TEST_F(BookmarkTest, AFavouriteUnderAnotherSpellingIsTheThreads)
{
    const std::string secure = "https://h.2ch.net/news/dat/1000000001.dat";
    // The spellings differ in scheme, user part, letter case of the host and an explicit port,
    // while the path is the same. The match must look past all four.
    for (const char* spelt : {"https://h.2ch.net:443/news/dat/1000000001.dat",
                              "http://u@H.2CH.net:80/news/dat/1000000001.dat"}) {
        SCOPED_TRACE(spelt);
        // This removes the root line too, so the count after the toggle is 0 here and not 1 as in
        // the test above.
        model->BookMarkLines.clear();
        model->BookMarkLines.add(threadLine(1, "t", spelt));
        EXPECT_EQ(model->BookmarkState(secure), 1);

        TCh2Board* board = TCh2Board::Create("https://h.2ch.net/news/", "News", "", &mainNet());
        writeAt(Cfg.LogPath + "h.2ch.net/news/1000000001.dat", "n<>m<>d<>body<>T\n");
        TCh2Thread* t = TCh2Thread::Create(secure, board);
        model->ToggleBookmark(t, 0);
        EXPECT_EQ(model->BookMarkLines.count(), 0);
        EXPECT_EQ(model->BookmarkState(secure), 0);
        board->Free();
    }
}

TEST_F(BookmarkTest, BoardBookmarksAreAppendedEvenTwice)
{
    setModelUiHost(&host);
    // Adding a board is not a toggle: a repeated call appends an equal line, saves the file again
    // and has the host reload its board bookmarks, hence two loads. The line has four fields and
    // no depth.
    model->AddBoardBookmark(0, "News", kBoardUrl, sj("【ニュース】"));
    model->AddBoardBookmark(0, "News", kBoardUrl, sj("【ニュース】"));
    const std::string line = std::string("0\tNews\t") + kBoardUrl + "\t" + sj("【ニュース】");
    ASSERT_EQ(model->BoardBookMarkLines.count(), 2);
    EXPECT_EQ(model->BoardBookMarkLines[0], line);
    EXPECT_EQ(model->BoardBookMarkLines[1], line);
    EXPECT_EQ(fileLines("BoardBookMark.txt"), line + "\r\n" + line + "\r\n");
    EXPECT_EQ(host.boardBookmarkLoads, 2);
}

TEST_F(BookmarkTest, BuildShowsCountsAndPicturesFromTheBoardListAndStateLines)
{
    setModelUiHost(&host);
    const std::string base = "http://h.2ch.net/news/dat/";
    // The number in brackets is the listed post count. Thread 4 is left out on purpose, so that it
    // has a state line but no listed count.
    writeAt(Cfg.LogPath + "h.2ch.net/news/subject.txt",
            "1000000001.dat<>more (53)\n1000000002.dat<>same (20)\n1000000003.dat<>fewer (15)\n");
    // The third argument is the number of posts held, set against the listed 53, 20, 15 and none.
    // The sixth shows up as the date in cell 6, and the eighth is the sub-caption.
    mainNet().PutResEntry(-1, base + "1000000001.dat", 50, 100, "more", "2024/01/02 03:04:05", "", "", 0, 6, 100);
    mainNet().PutResEntry(-1, base + "1000000002.dat", 20, 100, "same", "", "", sj("副題"), 0, 6, 100);
    mainNet().PutResEntry(-1, base + "1000000003.dat", 20, 100, "fewer", "", "", "", 0, 6, 100);
    mainNet().PutResEntry(-1, base + "1000000004.dat", 12, 100, "gone", "", "", "", 0, 6, 100);
    // A state line of another thread whose name holds the key as a part.
    mainNet().PutResEntry(-1, base + "11000000001.dat", 999, 100, "other", "", "", "", 0, 6, 100);

    model->BookMarkLines.clear();
    model->BookMarkLines.add(bookmarkFolderLine(0, sj("お気に入り")));
    for (int i = 1; i <= 4; ++i)
        model->BookMarkLines.add(threadLine(1, "t" + std::to_string(i), base + "100000000" + std::to_string(i) + ".dat"));
    // Thread 2 is in both lists, so its picture must reflect the store although the favourites are
    // being shown.
    model->StoreLines.add(threadLine(1, "t2", base + "1000000002.dat"));

    model->ShowBookmarks(model->BookMarkLines, model->StoreLines, true, &host.lists[0], &host.trees[0]);
    EXPECT_EQ(host.sortResets, 1);
    const FakeTree& tree = host.trees[0];
    ASSERT_EQ(tree.nodeCount(), 5);
    ASSERT_EQ(host.lists[0].rows.size(), 4u);

    // posts, held and fresh are cells 3, 4 and 5. Thread 1 has 53 - 50 = 3 new posts and picture
    // 9. Thread 4 is not listed, so its post count falls back to the 12 held and its picture is
    // 18.
    struct Expect {
        int picture;
        const char* posts;
        const char* held;
        const char* fresh;
    };
    // A server holding fewer posts than the log shows no count, never a
    // negative one.
    const Expect expect[] = {{9, "53", "50", "3"}, {11, "20", "20", ""}, {13, "15", "20", ""}, {18, "12", "12", ""}};
    for (int i = 0; i < 4; ++i) {
        const ThreadListRow& row = host.lists[0].rows[static_cast<size_t>(i)];
        EXPECT_EQ(tree.at(i + 1)->image, expect[i].picture) << i;
        EXPECT_EQ(tree.at(i + 1)->selectedImage, 0) << i;
        EXPECT_EQ(row.image, expect[i].picture) << i;
        EXPECT_EQ(row.cells[3], expect[i].posts) << i;
        EXPECT_EQ(row.cells[4], expect[i].held) << i;
        EXPECT_EQ(row.cells[5], expect[i].fresh) << i;
        EXPECT_EQ(row.cells[1], "0000" + std::to_string(i + 1));
        EXPECT_EQ(row.markImage, 30);
        EXPECT_EQ(row.cells[8], "100000000" + std::to_string(i + 1) + ".dat");
        EXPECT_EQ(row.cells[9], "News");
        EXPECT_EQ(model->BookMarkLines.object(i + 1), tree.at(i + 1));
    }
    EXPECT_EQ(host.lists[0].rows[0].cells[6], "2024/01/02 03:04:05");
    // A sub-caption stands for the title, in the row and in the node.
    EXPECT_EQ(host.lists[0].rows[1].cells[2], sj("副題"));
    EXPECT_EQ(tree.at(2)->text, sj("副題"));
    EXPECT_TRUE(tree.at(0)->expanded);

    // Built once: without rebuild a tree that has nodes stays.
    model->BookMarkLines.add(threadLine(1, "t5", base + "1000000005.dat"));
    // The list now has six lines while the tree keeps five nodes, so a caller that changes lines
    // must ask for a rebuild to see them.
    model->ShowBookmarks(model->BookMarkLines, model->StoreLines, false, &host.lists[0], &host.trees[0]);
    EXPECT_EQ(tree.nodeCount(), 5);
}

TEST_F(BookmarkTest, BuildNestsByDepthAndExpandsOpenFolders)
{
    setModelUiHost(&host);
    model->BookMarkLines.clear();
    // An expand value of "1" marks a folder that stays closed; the default "0" written by
    // bookmarkFolderLine means open.
    BookmarkFields closed;
    closed.kind = "0";
    closed.title = "closed";
    closed.expand = "1";
    for (const std::string& l :
         {bookmarkFolderLine(0, "root"), bookmarkFolderLine(1, "open"), threadLine(3, "deep", "http://h.2ch.net/news/dat/1.dat"),
          threadLine(3, "deeper", "http://h.2ch.net/news/dat/2.dat"), formatBookmarkLine(1, closed),
          threadLine(2, "hidden", "http://h.2ch.net/news/dat/3.dat")})
        model->BookMarkLines.add(l);
    // The list view may be null, in which case the tree is built alone.
    model->ShowBookmarks(model->BookMarkLines, model->StoreLines, true, nullptr, &host.trees[0]);
    const FakeTree& tree = host.trees[0];
    ASSERT_EQ(tree.nodeCount(), 6);
    EXPECT_EQ(tree.at(2)->parent, tree.at(1));
    EXPECT_EQ(tree.at(3)->parent, tree.at(2));  // same indentation again: a child in turn
    EXPECT_EQ(tree.at(5)->parent, tree.at(4));
    EXPECT_TRUE(tree.at(1)->expanded);
    // This node is a thread, but the indentation gave it a child, and it is opened like a folder
    // whose expand field is "0".
    EXPECT_TRUE(tree.at(2)->expanded);
    EXPECT_FALSE(tree.at(4)->expanded);
    EXPECT_EQ(tree.at(4)->image, 2);
}
