// Deleting a thread's log, a board and a feed: result codes, questions,
// which files and lines go, and the guards that keep a deletion to its own
// board.
#include "FakeUi.h"
#include "ModelFixture.h"

#include "model/lists/BookmarkTree.h"
#include "model/objects/ModelHelpers.h"
#include "shared/text/UrlHelpers.h"

#include <filesystem>

using namespace modeltest;
using testsupport::fileExists;
using testsupport::readFile;

namespace {

constexpr const char* kBoardUrl = "http://h.2ch.net/news/";
// The log folder mirrors the address without its dat folder: this thread's log is
// h.2ch.net/news/1000000001.dat below Cfg.LogPath. That makes logDir + "1000000001.dat" and
// logPathOf(kDatUrl) the same file, and the tests use the two interchangeably.
constexpr const char* kDatUrl = "http://h.2ch.net/news/dat/1000000001.dat";

// The title and the board name are the same whatever the address, even for addresses of other
// boards. Where a test tells two boards or threads apart, the difference therefore lies in the
// address alone.
std::string threadLine(int depth, const std::string& url)
{
    BookmarkFields f;
    f.kind = "1";
    f.title = "t";
    f.boardName = "News";
    f.url = url;
    return formatBookmarkLine(depth, f);
}

// Questions go to boxes instead of a real window. A test sets boxes.answers before the call that
// may ask, and afterwards reads boxes.boxes for what was asked. Answers left over from an earlier
// call are replaced by assigning the list again.
class DeleteTest : public ModelFixture {
protected:
    ScriptedMessages boxes;
    // This fixture does not install the host; DeleteBoardTest does so in its own SetUp. One thread
    // test here uses nothing but its address.
    FakeHost host;
    std::string logDir;

    void SetUp() override
    {
        ModelFixture::SetUp();
        setMessageBoxHost(&boxes);
        makeModel();
        logDir = Cfg.LogPath + "h.2ch.net/news/";
    }
    // The three files and the state line of a thread with a log.
    void logThread(const std::string& key)
    {
        for (const char* ext : {".dat", ".idx", ".mem"})
            writeAt(logDir + key + ext, "x\n");
        mainNet().PutResEntry(-1, std::string(kBoardUrl) + "dat/" + key + ".dat", 1, 1, "t", "", "", "", 0, 6, 1);
    }
    // DeleteLog takes the path and the address separately, so a caller has to pass a pair that
    // belongs together. This derives the path from the address.
    std::string logPathOf(const std::string& datUrl) { return Cfg.LogPath + DatUrlToLogPath(datUrl); }
    // Compares the name of the state line with the address letter for letter. A line under another
    // spelling of the same server is not found, so a test has to pass the exact spelling it stored
    // or ask IndexOfStateLine instead.
    bool hasState(const std::string& url)
    {
        for (const std::string& l : mainNet().ResLines.lines())
            if (lineName(l) == url)
                return true;
        return false;
    }
};

}  // namespace

// The results covered here are 0 for deleted, 3 for a declined favourites question and 4 for a
// declined store question. Mode 0 asks about both lists, with favourites first. Modes 3 and 4
// carry the numbers of those two refusals and leave out the matching question.
TEST_F(DeleteTest, LogResultCodes)
{
    struct Case {
        const char* name;
        bool favourite, store;
        int mode;
        std::vector<int> answers;
        int result;
        size_t questions;
        bool deleted;
    };
    // Both questions come before anything is removed. In "store declined" the favourites question
    // is answered OK and the store question Cancel: the result is 4 after two questions, and the
    // three files, the state line and both list entries are still there.
    const Case cases[] = {
        {"plain log", false, false, 0, {}, 0, 0, true},
        {"both lists, both OK", true, true, 0, {idOk, idOk}, 0, 2, true},
        {"favourites declined", true, true, 0, {idCancel}, 3, 1, false},
        {"store declined", true, true, 0, {idOk, idCancel}, 4, 2, false},
        {"mode 3 skips the favourites question", true, false, 3, {}, 0, 0, true},
        {"mode 4 skips the store question", false, true, 4, {}, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A declined case leaves its state line and list entries behind, so the lists are emptied
        // before the next case. The files need no such step because logThread writes them again.
        mainNet().ResLines.clear();
        model->BookMarkLines.clear();
        model->StoreLines.clear();
        model->BookMarkLines.add(bookmarkFolderLine(0, "root"));
        model->StoreLines.add(bookmarkFolderLine(0, "store"));
        boxes.boxes.clear();
        logThread("1000000001");
        if (c.favourite)
            model->BookMarkLines.add(threadLine(1, kDatUrl));
        if (c.store)
            model->StoreLines.add(threadLine(1, kDatUrl));
        boxes.answers = c.answers;

        EXPECT_EQ(model->DeleteLog(logPathOf(kDatUrl), kDatUrl, c.mode), c.result);
        EXPECT_EQ(boxes.boxes.size(), c.questions);
        EXPECT_EQ(fileExists(logDir + "1000000001.dat"), !c.deleted);
        EXPECT_EQ(fileExists(logDir + "1000000001.idx"), !c.deleted);
        EXPECT_EQ(fileExists(logDir + "1000000001.mem"), !c.deleted);
        EXPECT_EQ(hasState(kDatUrl), !c.deleted);
        // BookmarkState adds 1 for favourites and 2 for the store. For "store declined" that gives
        // 1 + 2 = 3, which shows that the OK given for favourites did not remove that entry by
        // itself.
        EXPECT_EQ(model->BookmarkState(kDatUrl), c.deleted ? 0 : (c.favourite ? 1 : 0) + (c.store ? 2 : 0));
    }
    // The questions and their texts.
    boxes.boxes.clear();
    logThread("1000000001");
    model->BookMarkLines.add(threadLine(1, kDatUrl));
    model->StoreLines.add(threadLine(1, kDatUrl));
    // OK to the first question is needed to reach the second one. Cancel then ends the call, with
    // both texts recorded.
    boxes.answers = {idOk, idCancel};
    model->DeleteLog(logPathOf(kDatUrl), kDatUrl, 0);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, sj("お気に入り登録されたスレッドです。削除してもいいですか？"));
    EXPECT_EQ(boxes.boxes[0].caption, "Zavel2 Message");
    EXPECT_EQ(boxes.boxes[0].buttons, mbOkCancel);
    EXPECT_EQ(boxes.boxes[1].text, sj("スレッド倉庫のスレッドです。削除してもいいですか？"));
}

// An address that names no thread gives -1. A proper thread address without a state line gives 2,
// and the log file stays even though it exists at the given path.
TEST_F(DeleteTest, LogOfNoThreadOrNoStateLine)
{
    EXPECT_EQ(model->DeleteLog(Cfg.LogPath + "x", kBoardUrl, 0), -1);
    EXPECT_EQ(model->DeleteLog(Cfg.LogPath + "x", "http://elsewhere.example/a/b", 0), -1);
    writeAt(logDir + "1000000001.dat", "x\n");
    EXPECT_EQ(model->DeleteLog(logPathOf(kDatUrl), kDatUrl, 0), 2);
    EXPECT_TRUE(fileExists(logDir + "1000000001.dat"));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DeleteTest, LogOfOneKeyLeavesTheLinesOfALongerKey)
{
    // "1.dat" is part of "11.dat": only whole names count.
    const std::string one = std::string(kBoardUrl) + "dat/1.dat";
    const std::string eleven = std::string(kBoardUrl) + "dat/11.dat";
    logThread("11");
    model->BookMarkLines.add(threadLine(1, eleven));
    // Only key 11 has a state line at this point. If "1.dat" were looked up as a piece of text, it
    // would be found inside "11.dat" and the result would not be 2.
    EXPECT_EQ(model->DeleteLog(logPathOf(one), one, 0), 2);
    logThread("1");
    EXPECT_EQ(model->DeleteLog(logPathOf(one), one, 0), 0);
    EXPECT_TRUE(boxes.boxes.empty());  // 11.dat's favourites line asked nothing
    EXPECT_TRUE(hasState(eleven));
    EXPECT_FALSE(hasState(one));
    EXPECT_EQ(model->BookmarkState(eleven), 1);
    EXPECT_TRUE(fileExists(logDir + "11.dat"));
}

// Each case stores one favourites line and deletes the log of datUrl. If the line belongs to the
// thread, it raises one question and goes; otherwise it raises none and stays. The near misses
// vary one part at a time: the host, the port, the folder before the board, or the board name.
TEST_F(DeleteTest, LogTakesTheFavouritesLineOfItsOwnHostAndBoardOnly)
{
    // A board below a folder of its server: the host ParseUrl gives is
    // "jbbs.example/game".
    const std::string jbbs = "http://jbbs.example/game/123/dat/1000000001.dat";
    mainNet().BoardLines.add("jbbs\thttp://jbbs.example/game/123/");
    struct Case {
        const char* name;
        std::string datUrl;
        std::string line;  // the favourites line's URL
        bool own;
    } cases[] = {
        {"its own line", kDatUrl, kDatUrl, true},
        {"its own line over https", kDatUrl, "https://h.2ch.net/news/dat/1000000001.dat", true},
        {"a host whose name ends in its name", kDatUrl, "http://xh.2ch.net/news/dat/1000000001.dat", false},
        {"a host whose name begins with its name", kDatUrl, "http://h.2ch.net.evil/news/dat/1000000001.dat", false},
        {"the same name on a port", kDatUrl, "http://h.2ch.net:8080/news/dat/1000000001.dat", false},
        {"its host as a folder of another's path", kDatUrl, "http://other.example/h.2ch.net/news/dat/1000000001.dat",
         false},
        {"the same host and key on a board whose name begins with its name", kDatUrl,
         "http://h.2ch.net/newsplus/dat/1000000001.dat", false},
        {"the same host and key on a board of that name in another folder", kDatUrl,
         "http://h.2ch.net/x/news/dat/1000000001.dat", false},
        {"the same host and key on a board in a folder of it", kDatUrl,
         "http://h.2ch.net/news/c/dat/1000000001.dat", false},
        {"its past-log address", kDatUrl, "http://h.2ch.net/news/kako/1000/10000/1000000001.dat", true},
        {"a board below a folder", jbbs, jbbs, true},
        {"the board without the folder before it", jbbs, "http://jbbs.example/123/dat/1000000001.dat", false},
        {"the folder and board on a host whose name ends in its name", jbbs,
         "http://xjbbs.example/game/123/dat/1000000001.dat", false},
        {"a folder whose name begins with the board's folder", jbbs,
         "http://jbbs.example/games/123/dat/1000000001.dat", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainNet().ResLines.clear();
        model->BookMarkLines.clear();
        model->BookMarkLines.add(bookmarkFolderLine(0, "root"));
        model->BookMarkLines.add(threadLine(1, c.line));
        mainNet().PutResEntry(-1, c.datUrl, 1, 1, "t", "", "", "", 0, 6, 1);
        boxes.boxes.clear();
        // A case whose line is not the thread's own leaves this answer unused. Assigning the list
        // afresh in each round keeps it from reaching a later case.
        boxes.answers = {idOk};

        // The result is 0 in both kinds of case, because the thread's own state line and not the
        // favourites line decides whether there is a log to delete. The question count and the
        // line count below tell the kinds apart.
        EXPECT_EQ(model->DeleteLog(logPathOf(c.datUrl), c.datUrl, 0), 0);
        EXPECT_EQ(boxes.boxes.size(), c.own ? 1u : 0u);
        // The folder line "root" stays in the list, so 1 means that the thread line went and 2
        // that it was kept.
        EXPECT_EQ(model->BookMarkLines.count(), c.own ? 1 : 2);
        EXPECT_FALSE(hasState(c.datUrl));
    }
}

TEST_F(DeleteTest, LogOfAnOpenThreadResetsItUnlessItIsBeingShown)
{
    logThread("1000000001");
    TCh2Board* board = TCh2Board::Create(kBoardUrl, "News", "", &mainNet());
    TCh2Thread* t = TCh2Thread::Create(kDatUrl, board);
    // Starting from one post gives the zeros further down their meaning: they show a reset, not a
    // thread that never held anything.
    ASSERT_EQ(t->PostCount, 1);

    // A running display worker: refused with a message, nothing changes.
    t->DisplayWorker = reinterpret_cast<TThBrows*>(&host);
    EXPECT_EQ(model->DeleteLog(logPathOf(kDatUrl), kDatUrl, 0), -1);
    t->DisplayWorker = nullptr;
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, sj("表示処理中のスレッドは削除出来ません。"));
    EXPECT_TRUE(fileExists(logDir + "1000000001.dat"));
    EXPECT_TRUE(hasState(kDatUrl));

    // The thread object outlives its log. Its post count, size and lines are emptied in place
    // while the files are removed, so code that still holds the pointer sees an empty thread.
    EXPECT_EQ(model->DeleteLog(logPathOf(kDatUrl), kDatUrl, 0), 0);
    EXPECT_EQ(t->PostCount, 0);
    EXPECT_EQ(t->LogSize, 0);
    EXPECT_EQ(t->DatLines.count(), 0);
    EXPECT_FALSE(fileExists(logDir + "1000000001.dat"));
}

// A log kept under an earlier spelling of the thread's address goes with the
// thread's own log: left behind, it would be found again when the thread is
// next opened. A favourite under another spelling is the thread's too.
TEST_F(DeleteTest, LogUnderAnEarlierSpellingGoesWithTheThread)
{
    logThread("1000000001");
    // Host names ignore letter case and 80 is the default port of http, so this folder belongs to
    // the same server as h.2ch.net. Port 8080 is a different server, and the file stored under it
    // below has to survive.
    const std::string old = Cfg.LogPath + "H.2ch.net:80/news/";
    for (const char* ext : {".dat", ".idx", ".mem"})
        writeAt(old + "1000000001" + ext, "x\n");
    writeAt(Cfg.LogPath + "h.2ch.net:8080/news/1000000001.dat", "another server\n");
    // The user name, the letter case and the port all differ from kDatUrl, yet this favourite has
    // to raise the question and go with the thread.
    model->BookMarkLines.add(threadLine(1, "http://u@H.2ch.net:80/news/dat/1000000001.dat"));
    mainNet().PutResEntry(-1, "http://H.2ch.net:80/news/dat/1000000001.dat", 1, 1, "t", "", "", "", 0, 6, 1);
    boxes.answers = {idOk};

    EXPECT_EQ(model->DeleteLog(logPathOf(kDatUrl), kDatUrl, 0), 0);
    EXPECT_EQ(IndexOfStateLine(mainNet().ResLines, kDatUrl), -1);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    for (const char* ext : {".dat", ".idx", ".mem"}) {
        EXPECT_FALSE(fileExists(logDir + "1000000001" + ext)) << ext;
        EXPECT_FALSE(fileExists(old + "1000000001" + ext)) << ext;
    }
    EXPECT_TRUE(fileExists(Cfg.LogPath + "h.2ch.net:8080/news/1000000001.dat"));
    EXPECT_EQ(model->BookmarkState(kDatUrl), 0);
}

// The server reads a path in its own letter case: /REALTEST/ is another
// address than /realtest/, so its log, state line and favourite are another
// thread's and stay.
TEST_F(DeleteTest, LogOfOnePathLeavesTheThreadOfThePathInOtherLetterCase)
{
    const std::string lower = "http://h.2ch.net/realtest/dat/1000000001.dat";
    const std::string upper = "http://h.2ch.net/REALTEST/dat/1000000001.dat";
    for (const std::string* url : {&lower, &upper}) {
        writeAt(logPathOf(*url), "x\n");
        writeAt(replaceExtension(logPathOf(*url), ".idx"), "x\n");
        mainNet().PutResEntry(-1, *url, 1, 1, "t", "", "", "", 0, 6, 1);
        model->BookMarkLines.add(threadLine(1, *url));
    }
    // The test means nothing unless the two addresses lead to different log files, so it stops
    // here if they share one.
    ASSERT_NE(logPathOf(lower), logPathOf(upper));
    boxes.answers = {idOk};

    EXPECT_EQ(model->DeleteLog(logPathOf(lower), lower, 0), 0);
    EXPECT_FALSE(fileExists(logPathOf(lower)));
    EXPECT_FALSE(hasState(lower));
    EXPECT_EQ(model->BookmarkState(lower), 0);
    EXPECT_TRUE(fileExists(logPathOf(upper)));
    EXPECT_TRUE(fileExists(replaceExtension(logPathOf(upper), ".idx")));
    EXPECT_TRUE(hasState(upper));
    EXPECT_EQ(model->BookmarkState(upper), 1);
}

// A log path outside Cfg.LogPath does not make the call fail. The result is 0 and the state line
// goes, but the file at that path stays.
TEST_F(DeleteTest, LogPathOutsideTheLogFolderIsNotTouched)
{
    logThread("1000000001");
    const std::string outside = root.path() + "keep.dat";
    writeAt(outside, "keep");
    // Deleting a log also takes the .idx file of the same name beside it. This second file shows
    // that the neighbours of an outside path are spared too.
    writeAt(root.path() + "keep.idx", "keep");
    EXPECT_EQ(model->DeleteLog(outside, kDatUrl, 0), 0);
    EXPECT_TRUE(fileExists(outside));
    EXPECT_TRUE(fileExists(root.path() + "keep.idx"));
    EXPECT_FALSE(hasState(kDatUrl));
}

// ---- boards ----

namespace {

// Adds the board tree to the fixture. DeleteBoard is given a tree node and finds the board through
// the line that holds that node, so the lines and the nodes have to be set up as pairs, which
// boards() does.
class DeleteBoardTest : public DeleteTest {
protected:
    UiHandle newsNode = nullptr;
    UiHandle news2Node = nullptr;
    UiHandle category = nullptr;

    void SetUp() override
    {
        DeleteTest::SetUp();
        // Installed after the base SetUp, so the model reaches host.boardTreeUi for the nodes it
        // removes.
        setModelUiHost(&host);
    }
    // board.txt: one category with the given boards, each paired with its node.
    void boards(const std::vector<std::pair<std::string, std::string>>& nameUrl)
    {
        TCh2Net& net = mainNet();
        // The lines and the tree are emptied together. A line kept from an earlier call would
        // still hold a node of the old tree.
        net.BoardLines.clear();
        host.boardTreeUi.clear();
        category = host.boardTreeUi.addNode(nullptr, "cat", 4, 4);
        net.BoardLines.addObject(sj("【cat】") + "\t0", category);
        for (const auto& [name, url] : nameUrl)
            net.BoardLines.addObject(name + "\t" + url, host.boardTreeUi.addNode(category, name, 6, 6));
        // Puts board.txt on disk in step with the lines, so that a test can compare the file
        // before and after a deletion.
        net.SaveList(-1);
    }
    UiHandle nodeOf(int line) { return mainNet().BoardLines.object(line); }
    // Lines of both boards in every list, and their log folders.
    void fillLists()
    {
        logThread("1000000001");
        mainNet().PutResEntry(-1, "http://h.2ch.net/news2/dat/2.dat", 1, 1, "t", "", "", "", 0, 6, 1);
        mainNet().SaveList(0);
        model->BookMarkLines.add(threadLine(1, kDatUrl));
        model->BookMarkLines.add(threadLine(1, "http://h.2ch.net/news2/dat/2.dat"));
        model->StoreLines.add(threadLine(1, kDatUrl));
        model->BoardBookMarkLines.add(formatBoardBookmarkLine(0, "News", kBoardUrl, "cat"));
        model->BoardBookMarkLines.add(formatBoardBookmarkLine(0, "News2", "http://h.2ch.net/news2/", "cat"));
        model->SaveLists(-1);
        writeAt(Cfg.LogPath + "h.2ch.net/news2/2.dat", "x\n");
        // This file lies in the folder of the server, beside the board folders. It would disappear
        // if a deletion worked one level too high.
        writeAt(Cfg.LogPath + "h.2ch.net/hostfile.txt", "x\n");
    }
};

}  // namespace

// None of these addresses yields a server together with a board folder: one is empty, two stop at
// the host, one lacks the scheme and one climbs upwards with "..". Turned into a path regardless,
// such an address could mean the folder of a whole server or the log folder itself, so DeleteBoard
// has to stop before it asks or changes anything.
TEST_F(DeleteBoardTest, EmptyOrHostOnlyUrlDeletesNothing)
{
    for (const char* url : {"", "http://h.2ch.net/", "http://h.2ch.net", "h.2ch.net/news/", "http://h.2ch.net/../"}) {
        SCOPED_TRACE(url);
        boards({{"Bad", url}, {"News", kBoardUrl}});
        fillLists();
        const std::string boardTxt = readFile(mainFolder() + "board.txt");
        const std::string favourites = readFile(Cfg.ConfPath + "BookMark.txt");
        const std::string states = readFile(mainFolder() + "GetResList.txt");
        // Any question would be answered Yes, so a missing guard shows up as lost files and not
        // just as an extra box.
        boxes.fallback = idYes;
        boxes.boxes.clear();

        model->DeleteBoard(nodeOf(1));
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(readFile(mainFolder() + "board.txt"), boardTxt);
        EXPECT_EQ(readFile(Cfg.ConfPath + "BookMark.txt"), favourites);
        EXPECT_EQ(readFile(mainFolder() + "GetResList.txt"), states);
        EXPECT_TRUE(fileExists(logDir + "1000000001.dat"));
        EXPECT_TRUE(fileExists(Cfg.LogPath + "h.2ch.net/hostfile.txt"));
        // The category, Bad and News are all still listed.
        EXPECT_EQ(mainNet().BoardLines.count(), 3);
        // fillLists appends to the lists, so without this the next address would start with the
        // entries of this one.
        model->BookMarkLines.clear();
        model->StoreLines.clear();
        model->BoardBookMarkLines.clear();
        mainNet().ResLines.clear();
    }
}

TEST_F(DeleteBoardTest, YesDeletesOnlyTheBoardFolderAndTheBoardsOwnLines)
{
    boards({{"News", kBoardUrl}, {"News2", "http://h.2ch.net/news2/"}});
    fillLists();
    // The capitals are deliberate test data: this line is expected to go with the board although
    // its host and path are both in another letter case. State lines and favourites are stricter,
    // since there a path in other letter case belongs to another board.
    writeAt(mainFolder() + "OtherBBS.ini", std::string("HTTP://H.2CH.NET/NEWS/=0\tnews\t\t\t\n") +
                                             "http://h.2ch.net/news2/=0\tnews2\t\t\t\n");
    // The line is still there while the question is open.
    int linesWhileAsked = -1;
    boxes.whileOpen = [&] { linesWhileAsked = mainNet().BoardLines.count(); };
    boxes.answers = {idYes};

    model->DeleteBoard(nodeOf(1));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, sj("「News」のスレッドログも全て削除しますか？"));
    EXPECT_EQ(boxes.boxes[0].buttons, mbYesNo);
    // Three lines are the category, News and News2, so the board is still listed while the box is
    // open.
    EXPECT_EQ(linesWhileAsked, 3);

    EXPECT_FALSE(fileExists(logDir + "1000000001.dat"));
    EXPECT_FALSE(std::filesystem::exists(logDir));
    EXPECT_TRUE(fileExists(Cfg.LogPath + "h.2ch.net/news2/2.dat"));
    EXPECT_TRUE(fileExists(Cfg.LogPath + "h.2ch.net/hostfile.txt"));

    // Saved lists end their lines with CR LF. That holds for OtherBBS.ini below too, although this
    // test wrote it with plain LF.
    EXPECT_EQ(readFile(mainFolder() + "board.txt"),
              sj("【cat】") + "\t0\r\nNews2\thttp://h.2ch.net/news2/\r\n");
    EXPECT_EQ(readFile(mainFolder() + "OtherBBS.ini"), "http://h.2ch.net/news2/=0\tnews2\t\t\t\r\n");
    EXPECT_EQ(model->BookmarkState(kDatUrl), 0);
    EXPECT_EQ(model->BookmarkState("http://h.2ch.net/news2/dat/2.dat"), 1);
    // The bookmark of News2 is the one left; its address merely begins with the same letters as
    // that of News.
    EXPECT_EQ(model->BoardBookMarkLines.count(), 1);
    EXPECT_FALSE(hasState(kDatUrl));
    EXPECT_TRUE(hasState("http://h.2ch.net/news2/dat/2.dat"));
    EXPECT_EQ(readFile(Cfg.ConfPath + "BookMark.txt"), model->BookMarkLines.text());
    // The board bookmarks shown by the host are loaded again once, after the bookmark of the
    // deleted board has gone.
    EXPECT_EQ(host.boardBookmarkLoads, 1);
    // The category keeps its other board: only the node goes.
    EXPECT_EQ(host.boardTreeUi.nodeCount(), 2);
}

// The board's folders under earlier spellings of its server, and its lines
// under any spelling of it, go with it; a board nested in its folder, and a
// board whose folder differs in letter case, keep their own.
TEST_F(DeleteBoardTest, YesDeletesTheBoardUnderEverySpellingOfItsAddress)
{
    boards({{"News", kBoardUrl}});
    fillLists();
    writeAt(Cfg.LogPath + "H.2CH.net:80/news/1000000003.dat", "x\n");
    // The nested board is not in board.txt here, so its log cannot be spared on the strength of a
    // listed line.
    writeAt(Cfg.LogPath + "h.2ch.net/news/c/1000000004.dat", "nested\n");
    writeAt(Cfg.LogPath + "h.2ch.net/NEWS/1000000005.dat", "another board\n");
    // Combines both rules in one path: the server is another spelling of h.2ch.net, but NEWS is
    // not news. The folder is therefore kept, while H.2CH.net:80/news goes.
    writeAt(Cfg.LogPath + "H.2CH.net:80/NEWS/1000000006.dat", "another board\n");
    model->BookMarkLines.add(threadLine(1, "http://u@H.2CH.net:80/news/dat/1000000003.dat"));
    model->BookMarkLines.add(threadLine(1, "http://h.2ch.net/news/c/dat/1000000004.dat"));
    model->BookMarkLines.add(threadLine(1, "http://h.2ch.net/NEWS/dat/1000000005.dat"));
    mainNet().PutResEntry(-1, "http://H.2CH.net:80/news/dat/1000000003.dat", 1, 1, "t", "", "", "", 0, 6, 1);
    mainNet().PutResEntry(-1, "http://h.2ch.net/news/c/dat/1000000004.dat", 1, 1, "t", "", "", "", 0, 6, 1);
    mainNet().PutResEntry(-1, "http://h.2ch.net/NEWS/dat/1000000005.dat", 1, 1, "t", "", "", "", 0, 6, 1);
    boxes.answers = {idYes};

    model->DeleteBoard(nodeOf(1));
    EXPECT_FALSE(std::filesystem::exists(logDir + "1000000001.dat"));
    EXPECT_FALSE(std::filesystem::exists(Cfg.LogPath + "H.2CH.net:80/news/"));
    EXPECT_EQ(model->BookmarkState("http://h.2ch.net/news/dat/1000000003.dat"), 0);
    EXPECT_FALSE(hasState("http://H.2CH.net:80/news/dat/1000000003.dat"));
    EXPECT_EQ(readFile(Cfg.LogPath + "h.2ch.net/news/c/1000000004.dat"), "nested\n");
    EXPECT_EQ(model->BookmarkState("http://h.2ch.net/news/c/dat/1000000004.dat"), 1);
    EXPECT_TRUE(hasState("http://h.2ch.net/news/c/dat/1000000004.dat"));
    EXPECT_TRUE(fileExists(Cfg.LogPath + "h.2ch.net/NEWS/1000000005.dat"));
    EXPECT_TRUE(fileExists(Cfg.LogPath + "H.2CH.net:80/NEWS/1000000006.dat"));
    EXPECT_EQ(model->BookmarkState("http://h.2ch.net/NEWS/dat/1000000005.dat"), 1);
    EXPECT_TRUE(hasState("http://h.2ch.net/NEWS/dat/1000000005.dat"));
}

// Deleting a board's logs takes the files the board keeps (its lists, its
// settings, each thread's log, settings and marks, a Mega BBS board's logs
// and past logs kept in the board's own folders), and leaves the folder of a
// board nested in it whole.
TEST_F(DeleteBoardTest, YesDeletesTheBoardsOwnFilesAndKeepsABoardNestedInIt)
{
    boards({{"News", kBoardUrl}, {"C", "http://h.2ch.net/news/c/"}});
    // The last two entries lie in subfolders. A file directly in txt and a past log below kako
    // belong to the board itself, although other subfolders are taken for nested boards.
    const std::vector<std::string> own = {"subject.txt", "Board.ini", "head.txt", "1000000001.dat",
                                          "1000000001.idx", "1000000001.mem", "txt/news_1000000002b.txt",
                                          "kako/1000/1000000003.dat"};
    for (const std::string& f : own)
        writeAt(logDir + f, "own\n");
    // The names in c repeat those of the board's own files, so the folder decides and not the
    // name. A folder inside txt is kept as well: txt/news_1000000002b.txt goes, but
    // txt/x/1000000006.dat stays.
    const std::vector<std::string> nested = {"c/subject.txt", "c/Board.ini", "c/1000000004.dat", "c/1000000004.idx",
                                             "c/d/1000000005.dat", "txt/x/1000000006.dat"};
    for (const std::string& f : nested)
        writeAt(logDir + f, "nested\n");
    boxes.answers = {idYes};

    model->DeleteBoard(nodeOf(1));
    for (const std::string& f : own)
        EXPECT_FALSE(std::filesystem::exists(logDir + f)) << f;
    // The emptied kako folder goes with its logs. The txt folder cannot go, because x is still in
    // it.
    EXPECT_FALSE(std::filesystem::exists(logDir + "kako"));
    for (const std::string& f : nested)
        EXPECT_EQ(readFile(logDir + f), "nested\n") << f;
    EXPECT_TRUE(boxes.boxes.size() == 1u);
    EXPECT_EQ(mainNet().BoardLines.count(), 2);  // the nested board stays listed
}

TEST_F(DeleteBoardTest, NoKeepsTheLogsAndTheLastBoardTakesItsCategoryNode)
{
    boards({{"News", kBoardUrl}});
    fillLists();
    // No spares nothing but the log files. The favourite, the state line and the board's line are
    // removed just as they are after Yes.
    boxes.answers = {idNo};
    model->DeleteBoard(nodeOf(1));
    EXPECT_TRUE(fileExists(logDir + "1000000001.dat"));
    EXPECT_EQ(model->BookmarkState(kDatUrl), 0);
    EXPECT_FALSE(hasState(kDatUrl));
    EXPECT_EQ(mainNet().BoardLines.count(), 1);  // the category line stays
    EXPECT_EQ(host.boardTreeUi.nodeCount(), 0);  // its node goes with its only board
}

TEST_F(DeleteBoardTest, ANodeThatNoLineHoldsDoesNothing)
{
    boards({{"News", kBoardUrl}});
    int stray = 0;
    // The node is matched by its pointer value. The address of a local variable is held by no
    // line, so the call ends before the question and both lines stay.
    model->DeleteBoard(&stray);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(mainNet().BoardLines.count(), 2);
}

TEST_F(DeleteBoardTest, FeedDeletionPurgesItsReadMarks)
{
    // The feed reader's network is made the current one before its entry is deleted.
    model->SelectNet(rssNet().Name);
    TCh2Net& net = rssNet();
    const UiHandle node = host.boardTreeUi.addNode(nullptr, "feed", 51, 51);
    net.BoardLines.add(sj("【f】") + "\t0");
    net.BoardLines.addObject("Feed\thttp://feeds.example/rss.xml", node);
    net.BoardLines.add("Other\thttp://other.example/rss.xml");
    writeAt(net.Folder() + "OtherBBS.ini", "http://feeds.example/rss.xml\ta\tb\thttp://site.example/blog/index.html\n"
                                           "http://other.example/rss.xml\ta\tb\thttp://other.example/\n");
    net.RssLines.add("http://site.example/blog/1.html");
    // The leading blanks must not keep a mark from being recognised; this one has to go as well.
    net.RssLines.add("  http://site.example/blog/2.html");
    net.RssLines.add("http://other.example/1.html");

    model->DeleteRssEntry(node);
    // The category line and Other remain.
    EXPECT_EQ(net.BoardLines.count(), 2);
    EXPECT_EQ(readFile(net.Folder() + "OtherBBS.ini"), "http://other.example/rss.xml\ta\tb\thttp://other.example/\r\n");
    ASSERT_EQ(net.RssLines.count(), 1);
    EXPECT_EQ(net.RssLines[0], "http://other.example/1.html");
    EXPECT_EQ(readFile(net.Folder() + "GetRssList.txt"), "http://other.example/1.html\r\n");
    EXPECT_EQ(host.boardTreeUi.nodeCount(), 0);
}
