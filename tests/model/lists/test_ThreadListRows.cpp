#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "SampleText.h"
#include "model/fetch/SubjectLine.h"
#include "model/lists/ThreadListRows.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "support/TestSupport.h"

namespace {

const std::string kBoardUrl = "http://host.example/news/";

// Shift_JIS of a UTF-8 literal.
std::string S(const char* utf8) { return utf8ToSjis(utf8); }

// A thread line of the favourites or store file for the thread at url.
std::string threadLine(const std::string& url, const std::string& title = "Title")
{
    return "\t1\t" + title + "\tNews\t" + url + "\t0\t0\t0";
}

// A board and its lists for one build.
struct World {
    ThreadListBoard board{kBoardUrl, "News", "news", 0, 0, {}};
    ThreadListOptions options;
    StringList subject, shown, work, res, rules, bookmarks, store, boardIni;
    // The build reads the seen lines in place, as the board's display has
    // it do, in place of a working copy.
    bool seenInPlace = false;

    ThreadListResult build()
    {
        ThreadListLists lists;
        lists.SubjectLines = &subject;
        lists.ShownLines = &shown;
        if (!seenInPlace) {
            work = shown;
            lists.WorkLines = &work;
        }
        lists.ResLines = &res;
        lists.TitleRules = &rules;
        lists.BookMarkLines = &bookmarks;
        lists.StoreLines = &store;
        lists.BoardIni = &boardIni;
        return BuildThreadListRows(board, options, lists);
    }
    // A state line of GetResList.txt for a thread of this board.
    void addLog(const std::string& dat, const std::string& count, const std::string& title = "Stored",
                const std::string& subCaption = "", const std::string& importance = "6")
    {
        res.add(kBoardUrl + "dat/" + dat + "=" + count + "\t1000\t" + title + "\t2024/01/02 03:04\t"
                + "Mon, 01 Jan 2024 00:00:00 GMT\t" + subCaption + "\t0\t" + importance + "\t1000");
    }
};

const ThreadListRow* rowOf(const ThreadListResult& r, const std::string& dat)
{
    for (const ThreadListRow& row : r.Rows)
        if (row.cells.size() == 10 && row.cells[8] == dat)
            return &row;
    return nullptr;
}

TEST(ThreadListRows, CellsOfAThreadWithALog)
{
    World w;
    w.subject.add("1000000001.dat<>First &lt;b&GT; thread (120)");
    w.subject.add("1000000002.dat<>Second thread (5)");
    w.addLog("1000000001.dat", "100", "Stored title", "", "2");
    const ThreadListResult r = w.build();

    ASSERT_EQ(r.Rows.size(), 2u);
    const ThreadListRow& a = r.Rows[0];
    const std::vector<std::string> cells = {"", "0001", "First <b> thread", "120", "100", "20",
                                            "2024/01/02 03:04", "Mon, 01 Jan 2024 00:00:00 GMT",
                                            "1000000001.dat", "News"};
    EXPECT_EQ(a.cells, cells);
    EXPECT_EQ(a.markImage, 42);
    const ThreadListRow& b = r.Rows[1];
    EXPECT_EQ(b.cells[1], "0002");
    EXPECT_EQ(b.cells[4], "");  // no log: 既得, 新着, times empty
    EXPECT_EQ(b.cells[5], "");
    EXPECT_EQ(b.cells[6], "");
    EXPECT_EQ(b.markImage, 46);
    EXPECT_EQ(r.RowNumber, 2);
}

TEST(ThreadListRows, NewPostsImportanceAndTitleCells)
{
    struct Case {
        const char* what;
        std::string logCount, subCaption, importance;
        std::string newCell, titleCell;
        int mark;
    };
    const Case cases[] = {
        {"more on the server", "7", "", "6", "3", "Title", 46},
        {"nothing new", "10", "", "1", "", "Title", 41},
        {"log longer than the list: no negative count", "13", "", "5", "", "Title", 45},
        {"log one longer than the list", "11", "", "5", "", "Title", 45},
        {"log count not a number", "x", "", "6", "", "Title", 46},
        {"sub-caption shown", "10", "My name", "0", "", "My name", 46},
        {"importance not a number", "10", "", "high", "", "Title", 46},
    };
    for (const Case& c : cases) {
        World w;
        w.subject.add("1000000001.dat<>Title (10)");
        w.addLog("1000000001.dat", c.logCount, "Stored", c.subCaption, c.importance);
        const ThreadListResult r = w.build();
        ASSERT_EQ(r.Rows.size(), 1u) << c.what;
        EXPECT_EQ(r.Rows[0].cells[5], c.newCell) << c.what;
        EXPECT_EQ(r.Rows[0].cells[2], c.titleCell) << c.what;
        EXPECT_EQ(r.Rows[0].markImage, c.mark) << c.what;
    }
}

TEST(ThreadListRows, StateIcons)
{
    struct Case {
        const char* what;
        bool seen;             // in the list shown before
        const char* logCount;  // nullptr: no log
        bool bookmarked, stored;
        int icon;
    };
    const Case cases[] = {
        {"no log, seen before", true, nullptr, false, false, 20},
        {"no log, new", false, nullptr, false, false, 15},
        {"log, more posts", true, "5", false, false, 10},
        {"log, more posts, favourite", true, "5", true, false, 9},
        {"log, more posts, stored", true, "5", false, true, 8},
        {"log, more posts, both", true, "5", true, true, 7},
        {"log, complete", true, "10", false, false, 14},
        {"log, complete, favourite", true, "10", true, false, 13},
        {"log, not in the previous list", false, "10", false, false, 19},
        {"log, not in the previous list, both", false, "10", true, true, 16},
        {"log count zero counts as no log", true, "0", true, false, 20},
    };
    for (const Case& c : cases)
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "seen lines read in place" : "a working copy");
        World w;
        w.seenInPlace = inPlace;
        const std::string line = "1000000001.dat<>Title (10)";
        w.subject.add(line);
        w.subject.add("1000000002.dat<>Other (1)");
        w.shown.add("1000000002.dat<>Other (1)");
        if (c.seen)
            w.shown.add(line);
        if (c.logCount)
            w.addLog("1000000001.dat", c.logCount);
        if (c.bookmarked)
            w.bookmarks.add(threadLine(kBoardUrl + "dat/1000000001.dat"));
        if (c.stored)
            w.store.add(threadLine(kBoardUrl + "dat/1000000001.dat"));
        const ThreadListResult r = w.build();
        const ThreadListRow* row = rowOf(r, "1000000001.dat");
        ASSERT_NE(row, nullptr) << c.what;
        EXPECT_EQ(row->image, c.icon) << c.what;
    }
}

TEST(ThreadListRows, FallenThreadsTakeTheGoneFamilyWithTheirMarks)
{
    const std::pair<int, int> cases[] = {
        {10, 19}, {9, 18}, {8, 17}, {7, 16},  // more posts on the server
        {14, 19}, {13, 18}, {12, 17}, {11, 16},  // complete
        {19, 19}, {16, 16},                      // already gone from the list
        {20, 19}, {15, 19},                      // no log
        {0, 0},   {42, 42},                      // not thread states
    };
    for (const auto& [icon, fallen] : cases)
        EXPECT_EQ(FallenStateIcon(icon), fallen) << icon;
}

TEST(ThreadListRows, ANewThreadIsMarkedOnlyOnce)
{
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "seen lines read in place" : "a working copy");
        World w;
        w.seenInPlace = inPlace;
        w.subject.add("1000000001.dat<>Old (10)");
        w.shown = w.subject;  // the list as it was
        w.subject.add("1000000002.dat<>Fresh (1)");
        w.subject.add("1000000003.dat<>Fresher (1)");
        // A thread seen twice before and listed twice now: both lines are
        // its own, and it is no new thread.
        w.shown.add("1000000004.dat<>Twice (1)");
        w.shown.add("1000000004.dat<>Twice (1)");
        w.subject.add("1000000004.dat<>Twice (2)");

        ThreadListResult r = w.build();
        EXPECT_EQ(rowOf(r, "1000000001.dat")->image, 20);
        EXPECT_EQ(rowOf(r, "1000000002.dat")->image, 15);
        EXPECT_EQ(rowOf(r, "1000000003.dat")->image, 15);
        EXPECT_EQ(rowOf(r, "1000000004.dat")->image, 20);
        // The threads first met join the seen lines, in the list's order.
        const std::vector<std::string> seen = {"1000000001.dat<>Old (10)", "1000000004.dat<>Twice (1)",
                                               "1000000004.dat<>Twice (1)", "1000000002.dat<>",
                                               "1000000003.dat<>"};
        EXPECT_EQ(w.shown.lines(), seen);
        if (!inPlace) {
            // The seen lines matched were used up; the second line of the
            // thread seen twice was not.
            EXPECT_EQ(w.work.lines(), std::vector<std::string>{"1000000004.dat<>Twice (1)"});
        }

        r = w.build();  // shown again, nothing fetched in between
        EXPECT_EQ(rowOf(r, "1000000002.dat")->image, 20);
        EXPECT_EQ(rowOf(r, "1000000003.dat")->image, 20);
        EXPECT_EQ(w.shown.count(), 5);
    }
}

TEST(ThreadListRows, TitleRulesAndBoardIniHideTitles)
{
    World w;
    w.subject.add("1000000001.dat<>" + S("荒らしのスレ") + " (10)");  // rule kind 0
    w.subject.add("1000000002.dat<>Spam here (10)");                  // rule kind 2: no row
    w.subject.add("1000000003.dat<>Plain (10)");                      // zavelEX: no row
    w.subject.add("1000000004.dat<>Weak (10)");                       // zavelSE
    w.subject.add("1000000005.DAT<>Normal token (10)");               // zavel, name in other case
    w.subject.add("1000000006.dat<>Kind 1 rule only (10)");           // other kinds pass over
    w.rules.add(S("荒らし") + "\t0");
    w.rules.add("Spam\t2");
    w.rules.add("rule\t1");
    w.rules.add("\t2");  // an empty word matches nothing
    w.boardIni.add("1000000003.dat=zavelEX");
    w.boardIni.add("1000000004.dat=zavelSE");
    w.boardIni.add("1000000005.dat=zavel");
    w.addLog("1000000004.dat", "10", "Weak", "Own caption");

    const ThreadListResult r = w.build();
    const std::string abone = S("あぼ～ん");
    EXPECT_EQ(rowOf(r, "1000000001.dat")->cells[2], abone);
    EXPECT_EQ(rowOf(r, "1000000002.dat"), nullptr);
    EXPECT_EQ(rowOf(r, "1000000003.dat"), nullptr);
    EXPECT_EQ(rowOf(r, "1000000004.dat")->cells[2], "Own caption");  // the sub-caption wins
    EXPECT_EQ(rowOf(r, "1000000005.DAT")->cells[2], abone);
    EXPECT_EQ(rowOf(r, "1000000006.dat")->cells[2], "Kind 1 rule only");
    // Hidden threads keep their numbers: the rows skip them, the count has them.
    EXPECT_EQ(rowOf(r, "1000000004.dat")->cells[1], "0004");
    EXPECT_EQ(r.RowNumber, 6);
    EXPECT_EQ(r.Rows.size(), 4u);
}

TEST(ThreadListRows, NoZavelShowsEverything)
{
    World w;
    w.options.NoZavel = true;
    w.subject.add("1000000002.dat<>Spam here (10)");
    w.subject.add("1000000003.dat<>Plain (10)");
    w.rules.add("Spam\t2");
    w.boardIni.add("1000000003.dat=zavelEX");
    w.boardIni.add("1999999999.dat=zavel");
    const ThreadListResult r = w.build();
    EXPECT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(w.boardIni.count(), 2);  // untouched
}

TEST(ThreadListRows, TransparentThreadWithALogComesBackAsOldThread)
{
    World w;
    w.subject.add("1000000003.dat<>Plain (10)");
    w.boardIni.add("1000000003.dat=zavelEX");
    w.addLog("1000000003.dat", "8", "Stored title");
    w.shown = w.subject;
    const ThreadListResult r = w.build();
    ASSERT_EQ(r.Rows.size(), 1u);
    const ThreadListRow& row = r.Rows[0];
    EXPECT_EQ(row.cells[2], "Stored title");
    EXPECT_EQ(row.cells[1], "0002");
    EXPECT_EQ(row.cells[3], "8");
    EXPECT_EQ(row.cells[4], "8");
    EXPECT_EQ(row.cells[5], "");
    EXPECT_EQ(row.image, 14);  // it was shown before (first display: seen lines = list)
}

TEST(ThreadListRows, OldThreads)
{
    World w;
    w.subject.add("1000000001.dat<>Current (10)");
    w.addLog("1000000009.dat", "50", "Gone thread");
    w.addLog("1000000008.dat", "20", "Stored away");
    w.store.add(threadLine("http://host.example/news/dat/1000000008.dat", "Stored away"));

    ThreadListResult r = w.build();
    ASSERT_EQ(r.Rows.size(), 3u);
    const ThreadListRow* gone = rowOf(r, "1000000009.dat");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->cells[2], "Gone thread");
    EXPECT_EQ(gone->image, 19);  // never 10: its counts are equal
    EXPECT_EQ(r.RowNumber, 3);

    w.options.ShowOldThreadNoStore = true;
    r = w.build();
    EXPECT_EQ(rowOf(r, "1000000008.dat"), nullptr);
    EXPECT_NE(rowOf(r, "1000000009.dat"), nullptr);

    w.options.ShowOldThread = false;
    r = w.build();
    EXPECT_EQ(r.Rows.size(), 1u);
}

TEST(ThreadListRows, MaxThreadShowLimitsTheLinesExamined)
{
    World w;
    for (int i = 0; i < 300; ++i)
        w.subject.add(std::to_string(1000000000 + i) + ".dat<>Thread (1)");
    w.addLog("1000000250.dat", "1");
    w.options.MaxThreadShow = 100;
    const ThreadListResult r = w.build();
    EXPECT_EQ(r.Examined, 100);
    ASSERT_EQ(r.Rows.size(), 101u);
    EXPECT_EQ(r.Rows.back().cells[8], "1000000250.dat");  // listed as an old thread
}

TEST(ThreadListRows, BrokenLinesAreJoined)
{
    World w;
    w.subject.add("1000000001.dat<>Split ti");
    w.subject.add("tle (12)");
    w.subject.add("1000000002.dat<>In thr");
    w.subject.add("ee pie");
    w.subject.add("ces (5)");
    w.subject.add("1000000003.dat,Comma ti");
    w.subject.add("tle(7)");
    w.subject.add("short");
    const ThreadListResult r = w.build();
    ASSERT_EQ(r.Rows.size(), 3u);
    EXPECT_EQ(r.Rows[0].cells[2], "Split title");
    EXPECT_EQ(r.Rows[0].cells[3], "12");
    EXPECT_EQ(r.Rows[1].cells[2], "In three pie");  // of three pieces only two are joined
    EXPECT_EQ(r.Rows[1].cells[3], "0");
    EXPECT_EQ(r.Rows[2].cells[2], "Comma title");
    EXPECT_EQ(r.Rows[2].cells[3], "7");
}

TEST(ThreadListRows, ALineWithoutCountStaysOneRowAndAKeyListedTwiceGivesOne)
{
    World w;
    w.subject.add("1000000001.dat<>No count here");
    w.subject.add("1000000002.dat<>Next entry (4)");
    w.subject.add("1000000003.dat,Comma without count");
    w.subject.add("1000000004.dat,Comma next(6)");
    w.subject.add("1000000002.dat<>Next entry again (9)");
    const ThreadListResult r = w.build();
    ASSERT_EQ(r.Rows.size(), 4u);
    const struct {
        const char* dat;
        const char* title;
        const char* count;
    } rows[] = {
        {"1000000001.dat", "No count here", "0"},
        {"1000000002.dat", "Next entry", "4"},
        {"1000000003.dat", "Comma without count", "0"},
        {"1000000004.dat", "Comma next", "6"},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.Rows[i].cells[8], rows[i].dat);
        EXPECT_EQ(r.Rows[i].cells[2], rows[i].title);
        EXPECT_EQ(r.Rows[i].cells[3], rows[i].count);
        EXPECT_EQ(r.Rows[i].cells[1], "000" + std::to_string(i + 1));
    }
}

TEST(ThreadListRows, SampleListWithARepeatedLastLineGivesOneRowPerThread)
{
    std::string text;
    if (!modeltest::readSampleText("subject-twob-jbbs-duptail.txt", true, text))
        GTEST_SKIP() << "samples not present";
    World w;
    w.subject.setText(text);
    std::set<std::string> keys;
    for (const std::string& line : w.subject.lines())
        keys.insert(std::string(SubjectLineDatName(line)));
    ASSERT_LT(keys.size(), static_cast<size_t>(w.subject.count()));  // the sample repeats a key
    const ThreadListResult r = w.build();
    EXPECT_EQ(r.Rows.size(), keys.size());
}

TEST(ThreadListRows, LinesThatGiveNoRow)
{
    World w;
    w.subject.add("1.dat<>Sh (1)");                   // under 15 bytes
    w.subject.add("123456.dat<>Key too short (3)");    // dat under 13 bytes
    w.subject.add("1000000001.dat,Bad count(x)");      // comma layout, count no number
    w.subject.add("this line has no separators at all and no count whatsoever)");
    w.subject.add("1000000002.dat<>Good (2)");
    const ThreadListResult r = w.build();
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0].cells[1], "0001");
}

TEST(ThreadListRows, BoardIniForgetsThreadsGoneFromTheList)
{
    World w;
    w.subject.add("1000000001.dat<>Shown (10)");
    w.subject.add("1000000002.dat<>Beyond the limit (10)");
    w.options.MaxThreadShow = 1;
    w.boardIni.add("1000000001.dat=zavel");
    w.boardIni.add("1000000002.dat=zavelEX");  // not examined, but still listed
    w.boardIni.add("1000000099.dat=zavel");    // gone
    w.boardIni.add("1000000098.DAT=zavelEX");  // gone
    w.boardIni.add("comment line");
    w.build();
    const std::vector<std::string> expected = {"1000000001.dat=zavel", "1000000002.dat=zavelEX", "comment line"};
    EXPECT_EQ(w.boardIni.lines(), expected);
}

TEST(ThreadListRows, OtherNetworksMatchStateLinesByHost)
{
    World w;
    w.board.NetKind = 99;
    w.subject.add("1000000001.dat<>Title (10)");
    w.res.add("http://elsewhere.example/news/dat/1000000001.dat=10\t1\tX\t\t\t\t0\t6\t1");
    ThreadListResult r = w.build();
    EXPECT_EQ(r.Rows.size(), 1u);  // another host's board of the same name is not this one

    // The main network takes every board of that name, so the other host's
    // log is listed among the old threads.
    w.board.NetKind = 0;
    r = w.build();
    EXPECT_EQ(r.Rows.size(), 2u);
}

// A state line is this board's only when its thread's address is: the
// board's folders whole, and off the main network its server whole. Texts
// that merely hold the host or the folder, anywhere in the line, are not.
TEST(ThreadListRows, StateLinesOfAnotherBoardAreNotThisBoards)
{
    const struct {
        const char* name;
        bool otherBbs;  // listed as an old thread of this board on another network
        bool mainNet;   // ... and on the main network
    } cases[] = {
        {"http://host.example/news/dat/1000000009.dat", true, true},
        {"https://host.example/news/kako/1000/10000/1000000009.dat", true, true},
        {"http://ahost.example/news/dat/1000000009.dat", false, true},
        {"http://host.example.evil/news/dat/1000000009.dat", false, true},
        {"http://evil.example/host.example/news/dat/1000000009.dat", false, false},
        {"http://host.example/x/news/dat/1000000009.dat", false, false},
        {"http://host.example/news/c/dat/1000000009.dat", false, false},
        {"http://host.example/newsplus/dat/1000000009.dat", false, false},
    };
    for (const auto& c : cases) {
        for (const int kind : {99, 0}) {
            World w;
            w.board.NetKind = kind;
            w.subject.add("1000000001.dat<>Title (10)");
            w.res.add(std::string(c.name) + "=10\t1\tOld\t\t\t\t0\t6\t1");
            const bool expected = kind == 0 ? c.mainNet : c.otherBbs;
            const ThreadListResult r = w.build();
            EXPECT_EQ(rowOf(r, "1000000009.dat") != nullptr, expected) << c.name << " kind " << kind;
        }
    }
    // The fields after the address are no address, whatever they hold.
    World w;
    w.board.NetKind = 99;
    w.res.add("http://elsewhere.example/other/dat/1000000009.dat=10\t1\thttp://host.example/news/\t\t\t\t0\t6\t1");
    EXPECT_TRUE(w.build().Rows.empty());
}

// The favourites and store mark a thread of this board only: a line of the
// list names it by its address, whole; another line of the board, a title
// or a board nested in this one does not.
TEST(ThreadListRows, FavouritesMarkOnlyThisBoardsThread)
{
    const struct {
        const char* what;
        std::vector<std::string> lines;
        int icon;
    } cases[] = {
        {"this thread", {threadLine(kBoardUrl + "dat/1000000001.dat")}, 13},
        {"over https", {threadLine("https://host.example/news/dat/1000000001.dat")}, 13},
        {"its past log", {threadLine(kBoardUrl + "kako/1000/10000/1000000001.dat")}, 13},
        {"a board inside this one", {threadLine(kBoardUrl + "c/dat/1000000001.dat")}, 14},
        {"another server's thread beside one of this board",
         {threadLine(kBoardUrl + "dat/1000000002.dat"), threadLine("http://other.example/x/dat/1000000001.dat")},
         14},
        {"a title naming the file", {threadLine(kBoardUrl + "dat/1000000002.dat", "see 1000000001.dat")}, 14},
        {"a longer key", {threadLine(kBoardUrl + "dat/21000000001.dat")}, 14},
    };
    for (const auto& c : cases) {
        World w;
        w.subject.add("1000000001.dat<>Title (10)");
        w.shown = w.subject;
        w.addLog("1000000001.dat", "10");
        for (const std::string& line : c.lines)
            w.bookmarks.add(line);
        const ThreadListResult r = w.build();
        const ThreadListRow* row = rowOf(r, "1000000001.dat");
        ASSERT_NE(row, nullptr) << c.what;
        EXPECT_EQ(row->image, c.icon) << c.what;

        StringList work = w.shown, shown;
        EXPECT_EQ(ThreadStateIconOf(work, shown, &w.bookmarks, nullptr, kBoardUrl, "1000000001.dat", 10, 10), c.icon)
            << c.what;
    }
}

// An old thread leaves the list for the store only when the store holds that
// thread, by the rule that took its state line.
TEST(ThreadListRows, OldThreadInTheStoreIsTheStoredThreadWhole)
{
    const struct {
        const char* stored;
        int kind;
        bool listed;
    } cases[] = {
        {"http://host.example/news/dat/1000000008.dat", 99, false},
        {"http://host.example/x/news/dat/1000000008.dat", 99, true},
        {"http://host.example/news/c/dat/1000000008.dat", 0, true},
        {"http://elsewhere.example/news/dat/1000000008.dat", 99, true},
        {"http://elsewhere.example/news/dat/1000000008.dat", 0, false},  // a board moves on the main network
        {"http://host.example/news/dat/21000000008.dat", 99, true},
    };
    for (const auto& c : cases) {
        World w;
        w.board.NetKind = c.kind;
        w.options.ShowOldThreadNoStore = true;
        w.subject.add("1000000001.dat<>Current (10)");
        w.addLog("1000000008.dat", "20", "Old");
        w.store.add(threadLine(c.stored));
        const ThreadListResult r = w.build();
        EXPECT_EQ(rowOf(r, "1000000008.dat") != nullptr, c.listed) << c.stored << " kind " << c.kind;
    }
}

TEST(ThreadListRows, MegaBbsBoardsFindTheirLogsUnderTxt)
{
    World w;
    w.board = {"http://host.example/mbbs/mega/", "Mega", "mega", 1, 99, {}};
    w.subject.add("1300000001.txt<>" + S("メガのスレッド") + " (2)");
    w.res.add("http://host.example/mbbs/mega/txt/mega_1300000001b.txt=2\t10\tT\t\t\t\t0\t6\t10");
    EXPECT_EQ(ThreadListDatUrl(w.board, "1300000001.TXT"), "http://host.example/mbbs/mega/txt/mega_1300000001b.txt");
    const ThreadListResult r = w.build();
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0].cells[4], "2");
    EXPECT_EQ(r.Rows[0].cells[2], S("メガのスレッド"));
}

TEST(ThreadListRows, StateIconOfOneRowConsumesTheSeenLine)
{
    StringList work, shown, bookmarks;
    work.add("1000000001.dat<>Title (3)");
    bookmarks.add(threadLine(kBoardUrl + "dat/1000000001.dat"));
    EXPECT_EQ(ThreadStateIconOf(work, shown, &bookmarks, nullptr, kBoardUrl, "1000000001.dat", 5, 3), 9);
    EXPECT_EQ(work.count(), 0);
    EXPECT_EQ(ThreadStateIconOf(work, shown, nullptr, nullptr, kBoardUrl, "1000000001.dat", 5, 0), 15);
    EXPECT_EQ(shown.lines(), std::vector<std::string>{"1000000001.dat<>"});
}

TEST(ThreadListRows, SortByColumn)
{
    auto row = [](int image, int mark, const std::string& no, const std::string& title, const std::string& res,
                  const std::string& fresh, const std::string& dat) {
        ThreadListRow r;
        r.image = image;
        r.markImage = mark;
        r.cells = {"", no, title, res, "", fresh, "", "", dat, "B"};
        return r;
    };
    const std::vector<ThreadListRow> base = {
        row(15, 46, "0001", "beta", "100", "", "1000000001.dat"),
        row(10, 41, "0002", "Alpha", "9", "-3", "999999999.dat"),
        row(20, 43, "0003", "gamma", "20", "5", "1000000003.dat"),
    };
    auto order = [&](int column, bool ascending) {
        std::vector<ThreadListRow> rows = base;
        const std::vector<size_t> from = SortThreadListRows(rows, column, ascending);
        std::string out;
        // Each row says where it stood before.
        EXPECT_EQ(from.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            out += rows[i].cells[1].substr(3);
            EXPECT_EQ(rows[i].cells, base[from[i]].cells);
        }
        return out;
    };
    EXPECT_EQ(order(0, true), "213");   // state icon
    EXPECT_EQ(order(1, true), "231");   // importance mark: highest first
    EXPECT_EQ(order(2, true), "123");   // "No"
    EXPECT_EQ(order(3, false), "312");  // title, letter case ignored, descending
    EXPECT_EQ(order(4, true), "231");   // "レス" as numbers
    EXPECT_EQ(order(6, true), "213");   // "新着": negative, empty (0), 5
    EXPECT_EQ(order(9, true), "213");   // nine-digit key among ten-digit ones
}

TEST(ThreadListRows, SampleListsGiveARowPerThread)
{
    for (const char* name : {"subject-shiwano-2ch.txt", "subject-twob-2ch-tech.txt", "subject-twob-jbbs-duptail.txt"}) {
        const std::string path = testsupport::samplePath(name);
        if (path.empty())
            GTEST_SKIP() << "samples not present";
        World w;
        ASSERT_TRUE(w.subject.loadFromFile(path)) << name;
        const int lines = w.subject.count();
        w.shown = w.subject;  // a first display
        const ThreadListResult r = w.build();
        EXPECT_GT(r.Rows.size(), static_cast<size_t>(lines) * 9 / 10) << name;
        for (const ThreadListRow& row : r.Rows) {
            ASSERT_EQ(row.cells.size(), 10u);
            EXPECT_EQ(row.image, 20) << name;  // first display: nothing new
            EXPECT_EQ(row.cells[2].find('\t'), std::string::npos);
        }
    }
}

}  // namespace

namespace {

// State lines of this board's threads under other spellings of its address:
// each is the thread's, and a thread is listed once, by its first line.
TEST(ThreadListRows, EverySpellingOfAThreadsStateLineIsThatThread)
{
    for (const int kind : {99, 0}) {
        SCOPED_TRACE(kind);
        World w;
        w.board.Url = "https://bbs.example.jp/news/";
        w.board.NetKind = kind;
        w.subject.add("1000000001.dat<>Listed (30)");
        const char* const spellings[] = {
            "http://bbs.example.jp/news/dat/1000000001.dat",        // the other scheme
            "https://bbs.example.jp:443/news/dat/1000000001.dat",
            "https://BBS.example.jp/news/dat/1000000001.dat",
            "https://u@bbs%2Eexample.jp/NEWS/dat/1000000001.dat",
        };
        int count = 20;
        for (const char* url : spellings)
            w.res.add(std::string(url) + "=" + std::to_string(count++) + "\t1\tT\t\t\t\t0\t6\t1");
        // A thread gone from the list, under two spellings: one old row.
        w.res.add("https://bbs.example.jp:443/news/dat/1000000009.dat=5\t1\tGone\t\t\t\t0\t6\t1");
        w.res.add("http://BBS.example.jp:80/news/dat/1000000009.dat=5\t1\tGone\t\t\t\t0\t6\t1");
        const ThreadListResult r = w.build();
        ASSERT_EQ(r.Rows.size(), 2u);
        EXPECT_EQ(r.Rows[0].cells[8], "1000000001.dat");
        EXPECT_EQ(r.Rows[0].cells[4], "20");
        EXPECT_EQ(r.Rows[1].cells[8], "1000000009.dat");
        EXPECT_EQ(r.RowNumber, 2);
    }
}

// A row finds its state line however the line spells the thread's folder,
// and also where the thread's file name holds a character an address may
// read otherwise than written (looked up the long way).
TEST(ThreadListRows, StateLinesAreFoundWhateverTheFileNameHolds)
{
    struct Case {
        const char* dat;    // as the subject line names it
        const char* key;    // the state line's address
        bool found;
    };
    const Case cases[] = {
        {"1000000001.dat", "https://bbs.example.jp/news/dat/1000000001.dat", true},
        {"1000000001.dat", "https://bbs.example.jp/news/DAT/1000000001.dat", true},
        {"1000000001.dat", "https://bbs.example.jp/news/kako/1000/10000/1000000001.dat", true},
        {"1000000001.dat", "https://bbs.example.jp/news/dat/1000000001.DAT", false},
        {"1000000001.dat", "https://bbs.example.jp/news/dat/1000000011.dat", false},
        {"10000000%41.dat", "https://bbs.example.jp/news/dat/10000000%41.dat", true},
        {"10000000%41.dat", "https://bbs.example.jp/news/dat/10000000A.dat", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dat) + " / " + c.key);
        World w;
        w.board.Url = "https://bbs.example.jp/news/";
        w.subject.add(std::string(c.dat) + "<>Listed (30)");
        w.res.add(std::string(c.key) + "=20\t1\tT\t\t\t\t0\t6\t1");
        const ThreadListResult r = w.build();
        const ThreadListRow* row = rowOf(r, c.dat);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->cells[2], "Listed");  // the list's row, not one of a thread gone
        EXPECT_EQ(row->cells[4], c.found ? "20" : "");
        // A line no row took shows as a thread gone from the list.
        EXPECT_EQ(r.Rows.size(), c.found ? 1u : 2u);
    }
}

// On the main network a line on another server with the board's folders is
// one this board moved from, unless another board of the network is there.
TEST(ThreadListRows, ATwinBoardElsewhereKeepsItsThreads)
{
    World w;
    w.board.Url = "http://127.0.0.1:18080/news/";
    w.board.NetKind = 0;
    w.board.BoardsElsewhere = {"https://127.0.0.1:18443/news/"};
    w.subject.add("1000000001.dat<>Listed (3)");
    w.res.add("https://127.0.0.1:18443/news/dat/1000000001.dat=3\t1\tTwin\t\t\t\t0\t6\t1");
    w.res.add("https://127.0.0.1:18443/news/dat/1000000002.dat=3\t1\tTwin\t\t\t\t0\t6\t1");
    w.res.add("http://old.example/news/dat/1000000003.dat=3\t1\tMoved\t\t\t\t0\t6\t1");
    const ThreadListResult r = w.build();
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Rows[0].cells[8], "1000000001.dat");
    EXPECT_EQ(r.Rows[0].cells[4], "");
    EXPECT_EQ(r.Rows[1].cells[8], "1000000003.dat");
}

}  // namespace
