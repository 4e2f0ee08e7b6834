// The thread address of a row, for every kind of page of the thread-list
// pane, against one small set of lists.
#include "mainwin/panes/ThreadListItemUrl.h"

#include "model/ModelFixture.h"

using namespace modeltest;

namespace {

// A thread-list row with the given dat name (sub-item 8) and board text
// (sub-item 9).
ThreadListRow threadRow(const std::string& dat, const std::string& board)
{
    ThreadListRow r;
    r.cells = {"", "0001", "title", "10", "", "", "", "", dat, board};
    return r;
}

// For pages whose rows are laid out differently from a thread list, such as RSS items, drafts and
// search results.
ThreadListRow cellsRow(std::vector<std::string> cells)
{
    ThreadListRow r;
    r.cells = std::move(cells);
    return r;
}

// One set of lists shared by the tests: favourites, a store, a board list, state lines, two
// boards, a draft and a search result. Several entries nearly match one another on purpose, so a
// change to one line can alter the outcome of cases that seem unrelated.
class ListItemUrlTest : public ModelFixture {
protected:
    TCh2Board* news = nullptr;  // a dat board with a subject list
    TCh2Board* mega = nullptr;  // a Mega BBS board

    void SetUp() override
    {
        ModelFixture::SetUp();
        // Both folders lie under the fixture's own root and must exist before the files are
        // written at the end.
        Cfg.StockPath = root.path() + "stock/";
        Cfg.TempPath = root.path() + "temp/";
        ensureFolder(Cfg.StockPath);
        ensureFolder(Cfg.TempPath);
        makeModel();

        // Two favourites whose titles hold the dat name of a third thread:
        // the first line with both the dat name and the board text wins.
        model->BookMarkLines.lines() = {
            "0\t" + sj("お気に入り") + "\t\t\t0\t0\t0",
            "\t1\tabout 1000000003.dat\tTalk\thttp://a.2ch.net/talk/dat/1000000001.dat\t0\t0\t0",
            "\t1\tabout 1000000003.dat too\tNews\thttp://a.2ch.net/news/dat/1000000002.dat\t0\t0\t0",
            "\t1\tThird\tNews\thttp://a.2ch.net/news/dat/1000000003.dat\t0\t0\t0",
            "\t1\tBroken\tNews\thttp://a.2ch.net/news/dat/1000000009.dat\t0\t0\tx",
        };
        // The last field is the BBS type: 1 on the Mega line, empty on the broken one. The empty
        // one matters for a read address only, as a dat address is taken from the line as it is.
        model->StoreLines.lines() = {
            "0\tStore\t\t\t0\t0\t0",
            "\t1\tMega\tOther\thttp://m.example/bbs/mboard/txt/mboard_1100000000b.txt\t0\t99\t1",
            "\t1\tBroken\tNews\thttp://a.2ch.net/news/dat/1000000009.dat\t0\t0\t",
        };
        // NewsB begins with News, so looking up either board has to tell the two names apart.
        mainNet().BoardLines.lines() = {
            sj("【News】\t0"),
            "News\thttp://a.2ch.net/news/",
            "NewsB\thttp://a.2ch.net/newsb/",
        };
        // State lines: two logged threads of a board the list lacks, and an
        // older thread of the news board, on its own host and on a moved one.
        mainNet().ResLines.lines() = {
            "http://gone.2ch.net/lost/dat/1200000001.dat=5\t1\tLost one",
            "http://gone.2ch.net/lost/dat/1200000002.dat=5\t1\tLost two",
            "http://old.2ch.net/news/dat/1300000001.dat=5\t1\tMoved away",
            "http://a.2ch.net/news/dat/1300000002.dat=5\t1\tStill here",
        };

        news = TCh2Board::Create("http://a.2ch.net/news/", "News", "", &mainNet());
        news->SubjectLines.lines() = {"1000000001.dat<>First (3)", "1000000002.dat<>Second (5)"};
        mega = TCh2Board::Create("http://m.example/bbs/mboard/", "Mega", "", &otherNet());
        // Type 1 makes the board's addresses take the Mega form: the row 1100000000.txt becomes
        // mboard_1100000000b.txt in the txt folder.
        mega->ScriptType = 1;
        mega->SubjectLines.lines() = {"1100000000.txt<>Mega thread (3)"};

        testsupport::writeFile(Cfg.StockPath + "draft1.txt", "http://a.2ch.net/news/dat/1000000001.dat\r\nname\r\n");
        // One address per line. Search captions count from 1, so caption 3 means the last of these
        // lines and caption 4 none.
        testsupport::writeFile(Cfg.TempPath + "Find.txt",
                               "http://a.2ch.net/test/read.cgi/news/1/\r\n"
                               "http://a.2ch.net/test/read.cgi/news/2/\r\n"
                               "http://a.2ch.net/test/read.cgi/news/3/\r\n");
    }

    const TCh2Board* boardOf(const char* which) const
    {
        // Compared as a std::string, because == on two char pointers would compare addresses. Any
        // other name gives null, which stands for a page without a board.
        if (std::string(which) == "news")
            return news;
        if (std::string(which) == "mega")
            return mega;
        return nullptr;
    }
};

struct UrlCase {
    const char* name;
    ThreadListPageKind page;
    const char* board;  // "news", "mega" or "" for none
    ThreadListRow row;
    // The page's caption; the search cases use it as the number of the result.
    const char* caption;
    // 0 asks for the dat address and 1 for the address to read the thread at.
    int kind;
    const char* expected;
    const char* message;  // the message box shown, "" for none
};

}  // namespace

TEST_F(ListItemUrlTest, EveryPageKind)
{
    using K = ThreadListPageKind;
    // Favourites match by text anywhere in the line. For 1000000003.dat with News, the Talk line
    // has the dat name in its title but no News, so the next line wins and gives 1000000002.dat.
    // With "about" as the board text, the Talk line has both and wins itself. For a search row,
    // caption 3 picks the address ending in news/3/ and the trimmed cell " 12 " is added as the
    // post number.
    const std::vector<UrlCase> cases = {
        {"favourite: first line with dat name and board text", K::Bookmark, "", threadRow("1000000003.dat", "News"), "",
         0, "http://a.2ch.net/news/dat/1000000002.dat", ""},
        {"favourite: read address", K::Bookmark, "", threadRow("1000000001.dat", "Talk"), "", 1,
         "http://a.2ch.net/test/read.cgi/talk/1000000001/l50", ""},
        {"favourite: the first line with both texts, whichever it is", K::Bookmark, "",
         threadRow("1000000003.dat", "about"), "", 0, "http://a.2ch.net/talk/dat/1000000001.dat", ""},
        {"favourite: BBS type not a number", K::Bookmark, "", threadRow("1000000009.dat", "News"), "", 1, "",
         "GetUrl::B"},
        {"favourite: dat address needs no BBS type", K::Bookmark, "", threadRow("1000000009.dat", "News"), "", 0,
         "http://a.2ch.net/news/dat/1000000009.dat", ""},
        {"favourite: no such line", K::Bookmark, "", threadRow("1999999999.dat", "News"), "", 0, "", ""},
        {"store: Mega BBS read address", K::Store, "", threadRow("1100000000b.txt", "Other"), "", 1,
         "http://m.example/bbs/readres.cgi?bo=mboard&vi=1100000000&rm=50", ""},
        {"store: empty BBS type", K::Store, "", threadRow("1000000009.dat", "News"), "", 1, "", "GetUrl::C"},
        {"fetched: listed board", K::GetThre, "", threadRow("1000000005.dat", "News"), "", 0,
         "http://a.2ch.net/news/dat/1000000005.dat", ""},
        {"fetched: listed board, read address", K::GetThre, "", threadRow("1000000005.dat", "NewsB"), "", 1,
         "http://a.2ch.net/test/read.cgi/newsb/1000000005/l50", ""},
        {"fetched: board missing from the list", K::GetThre, "", threadRow("1200000002.dat", "/lost/"), "", 0,
         "http://gone.2ch.net/lost/dat/1200000002.dat", ""},
        {"fetched: board text only inside another name", K::GetThre, "", threadRow("1300000002.dat", "ews"), "", 0,
         "http://a.2ch.net/news/dat/1300000002.dat", ""},
        {"rss: the item's link, trimmed", K::Rss, "",
         cellsRow({"1", "t", "body", "cat", "date", " http://feed.example/item1 "}), "", 1,
         "http://feed.example/item1", ""},
        {"draft: first line of its file", K::Stock, "", cellsRow({"1", "t", "b", "body", "draft1.txt"}), "", 1,
         "http://a.2ch.net/news/dat/1000000001.dat", ""},
        {"draft: missing file", K::Stock, "", cellsRow({"1", "t", "b", "body", "none.txt"}), "", 0, "", ""},
        {"draft: a name that leaves the folder", K::Stock, "", cellsRow({"1", "t", "b", "body", "../Find.txt"}), "",
         0, "", ""},
        {"search: result 3 uses line 2", K::Find, "", cellsRow({"News", "t", " 12 ", "body"}), "3", 1,
         "http://a.2ch.net/test/read.cgi/news/3/12", ""},
        {"search: caption not a number", K::Find, "", cellsRow({"News", "t", "12", "body"}), "x", 0, "",
         "GetUrl::D"},
        {"search: no such line", K::Find, "", cellsRow({"News", "t", "12", "body"}), "4", 0, "", "GetUrl::D"},
        {"scrapbook: never an address", K::Scrapbook, "", cellsRow({"News", "t", "1", "b", "http://x/"}), "", 0, "",
         ""},
        {"board: a row of the subject list", K::Board, "news", threadRow("1000000002.dat", "News"), "", 0,
         "http://a.2ch.net/news/dat/1000000002.dat", ""},
        {"board: read address", K::Board, "news", threadRow("1000000002.dat", "News"), "", 1,
         "http://a.2ch.net/test/read.cgi/news/1000000002/l50", ""},
        {"board: Mega BBS row", K::Board, "mega", threadRow("1100000000.txt", "Mega"), "", 0,
         "http://m.example/bbs/mboard/txt/mboard_1100000000b.txt", ""},
        {"board: older thread on the board's own host", K::Board, "news", threadRow("1300000002.dat", "News"), "", 0,
         "http://a.2ch.net/news/dat/1300000002.dat", ""},
        {"board: older thread on another host", K::Board, "news", threadRow("1300000001.dat", "News"), "", 0,
         "http://old.2ch.net/news/dat/1300000001.dat", ""},
        {"board: thread no line names", K::Board, "news", threadRow("1400000000.dat", "News"), "", 0, "", ""},
        {"plain page: no board", K::Plain, "", threadRow("1000000002.dat", "News"), "", 0, "", ""},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case counts its own message boxes.
        messages.boxes.clear();
        EXPECT_EQ(GetListItemUrl(c.page, boardOf(c.board), c.row, c.caption, c.kind), c.expected);
        // Tests the first character, so an empty text means that no box may appear, even where the
        // address is empty too.
        if (*c.message) {
            ASSERT_EQ(messages.boxes.size(), 1u);
            EXPECT_EQ(messages.boxes[0].caption, "Zavel2");
            EXPECT_EQ(messages.boxes[0].text, c.message);
        } else {
            EXPECT_TRUE(messages.boxes.empty());
        }
    }
}

// An older thread's address comes from a state line of this board's only,
// the board's folders whole and off the main network its server whole, that
// names the row's file whole; a line of a board whose name or folders hold
// this one's, of another server, or whose title names the file, gives none.
TEST_F(ListItemUrlTest, AnOlderThreadIsFoundOnlyByItsBoardsOwnStateLine)
{
    // On the other network, so a state line has to match this board's server as well as its
    // folder.
    TCh2Board* other = TCh2Board::Create("http://o.example/b/", "B", "", &otherNet());
    mainNet().ResLines.add("http://a.2ch.net/newsb/dat/1300000003.dat=5\t1\tA board whose name holds news");
    // Holds /news/ in its path, but the dat folder belongs to the deeper board.
    mainNet().ResLines.add("http://a.2ch.net/news/c/dat/1300000004.dat=5\t1\tA board inside news");
    // Both the file name and /news/ appear in the title, while the address is that of another
    // board.
    mainNet().ResLines.add("http://a.2ch.net/other/dat/1.dat=5\t1\tsee 1300000006.dat on /news/");
    // 21300000007.dat ends with the wanted 1300000007.dat, so the name has to match from its first
    // character.
    mainNet().ResLines.add("http://a.2ch.net/news/dat/21300000007.dat=5\t1\tA longer key");
    // ao.example ends with o.example, so the server has to match from its start too.
    otherNet().ResLines.add("http://ao.example/b/dat/1300000005.dat=5\t1\tA server whose name holds o.example");
    otherNet().ResLines.add("http://o.example/b/dat/1300000008.dat=5\t1\tThis board's");
    // The last case expects an address, which shows that the empty results before it come from
    // rejected lines and not from a lookup that finds nothing at all.
    const struct {
        TCh2Board* board;
        const char* dat;
        const char* url;
    } cases[] = {
        {news, "1300000003.dat", ""},
        {news, "1300000004.dat", ""},
        {news, "1300000006.dat", ""},
        {news, "1300000007.dat", ""},
        {other, "1300000005.dat", ""},
        {other, "1300000008.dat", "http://o.example/b/dat/1300000008.dat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetListItemUrl(ThreadListPageKind::Board, c.board, threadRow(c.dat, "News"), "", 0), c.url) << c.dat;
}

// A board listed under https: an older thread whose state line was written
// under http is still found, and the address built takes the board's scheme.
TEST_F(ListItemUrlTest, AnHttpsBoardFindsItsOlderThreadsUnderEitherScheme)
{
    TCh2Board* secure = TCh2Board::Create("https://s.2ch.net/sec/", "Sec", "", &mainNet());
    mainNet().ResLines.add("http://s.2ch.net/sec/dat/1500000001.dat=5\t1\tSame host");
    // On the main network a thread may sit on a host other than its board's.
    mainNet().ResLines.add("http://old.2ch.net/sec/dat/1500000002.dat=5\t1\tOther host");
    using K = ThreadListPageKind;
    EXPECT_EQ(GetListItemUrl(K::Board, secure, threadRow("1500000001.dat", "Sec"), "", 0),
              "https://s.2ch.net/sec/dat/1500000001.dat");
    // The host is that of the state line; the scheme alone is taken from the board.
    EXPECT_EQ(GetListItemUrl(K::Board, secure, threadRow("1500000002.dat", "Sec"), "", 0),
              "https://old.2ch.net/sec/dat/1500000002.dat");
    // The read address is built with the board's scheme in the same way.
    EXPECT_EQ(GetListItemUrl(K::Board, secure, threadRow("1500000001.dat", "Sec"), "", 1),
              "https://s.2ch.net/test/read.cgi/sec/1500000001/l50");
}

TEST_F(ListItemUrlTest, RssDraftAndSearchGiveTheSameTextForBothKinds)
{
    const ThreadListRow rss = cellsRow({"1", "t", "body", "cat", "date", "http://feed.example/i"});
    const ThreadListRow draft = cellsRow({"1", "t", "b", "body", "draft1.txt"});
    const ThreadListRow found = cellsRow({"News", "t", "7", "body"});
    // The caption matters for the search row, where 1 picks the first line of the file; the other
    // two pass an empty one.
    for (auto [page, row, caption] : {std::tuple{ThreadListPageKind::Rss, rss, ""},
                                      std::tuple{ThreadListPageKind::Stock, draft, ""},
                                      std::tuple{ThreadListPageKind::Find, found, "1"}}) {
        // Checked first, because two empty texts would also pass the comparison below.
        EXPECT_FALSE(GetListItemUrl(page, nullptr, row, caption, 0).empty());
        EXPECT_EQ(GetListItemUrl(page, nullptr, row, caption, 0), GetListItemUrl(page, nullptr, row, caption, 1));
    }
}

// A missing file gives an empty address silently, unlike a file that lacks the wanted line, which
// brings up the GetUrl::D box.
TEST_F(ListItemUrlTest, WithoutTheSearchFileASearchRowNamesNothing)
{
    std::remove((Cfg.TempPath + "Find.txt").c_str());
    EXPECT_EQ(GetListItemUrl(ThreadListPageKind::Find, nullptr, cellsRow({"News", "t", "7", "b"}), "1", 0), "");
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ListItemUrlTest, OtherBbsBoardsGiveTheirTextLogs)
{
    // These calls pass no board, so the network to search is chosen through the model.
    model->SelectNet(otherNet().Name);
    // The board's address ends in a page name. That part is dropped, and txt/ with the row's file
    // name takes its place: .../mboard/INDEX.HTML gives .../mboard/txt/1100000000.txt.
    otherNet().BoardLines.lines() = {sj("【Other】\t0"), "Mega\thttp://m.example/bbs/mboard/INDEX.HTML"};
    EXPECT_EQ(GetListItemUrl(ThreadListPageKind::GetThre, nullptr, threadRow("1100000000.txt", "Mega"), "", 0),
              "http://m.example/bbs/mboard/txt/1100000000.txt");
    // No board line has this name and no state line helps, so the address stays empty.
    EXPECT_EQ(GetListItemUrl(ThreadListPageKind::GetThre, nullptr, threadRow("1100000000.txt", "Unknown"), "", 0),
              "");
}
