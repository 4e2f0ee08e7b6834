// The favourites patrol against the local test server: new posts, no
// change, a thread gone from its board's list, error answers and broken
// bodies, what is walked and what is skipped, one request per board, and the
// board mode.
#include "FakeUi.h"
#include "ModelFixture.h"

#include "model/lists/BookmarkTree.h"
#include "model/fetch/TThBookRound.h"
#include "server/TestBbsServer.h"

#include <sys/stat.h>

using namespace modeltest;
using testsupport::fileExists;
using testsupport::readFile;

using testsupport::spinUntil;

namespace {

struct HistoryStatusBar : StatusBarSink {
    std::vector<std::pair<int, std::string>> texts;
    std::string pane(int p) const
    {
        for (auto it = texts.rbegin(); it != texts.rend(); ++it)
            if (it->first == p)
                return it->second;
        return {};
    }
    bool saw(const std::string& part) const
    {
        for (const auto& [p, t] : texts)
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }
    void setPanelText(int p, const std::string& text) override { texts.emplace_back(p, text); }
    void setProgress(int) override {}
    void setGaugeColor(uint32_t) override {}
};

class PatrolTest : public ModelFixture {
protected:
    testsupport::TempDir serverRoot;
    FakeHost host;
    HistoryStatusBar bar;

    void SetUp() override
    {
        ModelFixture::SetUp();
        startServer(serverRoot.path());
        setStatusBarSink(&bar);
        setModelUiHost(&host);
        makeModel();
        model->BookMarkLines.clear();
        model->BookMarkLines.add(bookmarkFolderLine(0, sj("お気に入り")));
    }

    std::string datUrl(const std::string& board, const std::string& key) const
    {
        return server->url("/" + board + "/dat/" + key + ".dat");
    }
    std::string logFolder(const std::string& board) const
    {
        return Cfg.LogPath + "127.0.0.1:" + std::to_string(server->port()) + "/" + board + "/";
    }
    // The server's list of a board, and the list stored at the last look.
    void serverList(const std::string& board, const std::string& text)
    {
        writeAt(serverRoot.path() + board + "/subject.txt", text);
    }
    void storedList(const std::string& board, const std::string& text) { writeAt(logFolder(board) + "subject.txt", text); }
    // A favourite thread with its state line.
    void favourite(const std::string& board, const std::string& key, int held, int depth = 1)
    {
        BookmarkFields f;
        f.title = "T" + key;
        f.boardName = board;
        f.url = datUrl(board, key);
        model->BookMarkLines.add(formatBookmarkLine(depth, f));
        if (held > 0)
            mainNet().PutResEntry(-1, f.url, held, 100, f.title, "", "", "", 0, 6, 100);
    }
    void build() { model->ShowBookmarks(model->BookMarkLines, model->StoreLines, true, &host.lists[0], &host.trees[0]); }
    void run(int selectedLine = 0)
    {
        host.trees[0].selectNode(host.trees[0].nodeAt(selectedLine));
        auto worker = std::make_unique<TThBookRound>(true, 0);
        worker->setFreeOnTerminate(false);
        worker->start();
        ASSERT_TRUE(worker->waitFor(testsupport::kLiveness));
        EXPECT_EQ(worker->fatalError(), "");
    }
    size_t requestsFor(const std::string& path) const
    {
        size_t n = 0;
        for (const RecordedRequest& r : server->requests())
            if (r.path == path)
                ++n;
        return n;
    }
    const ThreadListRow& row(int i) { return host.lists[0].rows.at(static_cast<size_t>(i)); }
    int picture(int line) { return host.trees[0].at(line)->image; }
};

}  // namespace

TEST_F(PatrolTest, NewPostsAreMarkedWithOneRequestPerBoard)
{
    storedList("news", "1000000001.dat<>a (50)\n1000000002.dat<>b (20)\n");
    serverList("news", "1000000002.dat<>b (20)\n1000000001.dat<>a (53)\n1000000003.dat<>c (1)\n");
    favourite("news", "1000000001", 50);
    favourite("news", "1000000002", 20);
    build();
    ASSERT_EQ(picture(1), 13);
    ASSERT_EQ(picture(2), 13);
    host.lists[0].rows[1].cells[5] = "stale";
    writeAt(Cfg.ExePath + "ding.wav", "RIFF");
    Cfg.Main.BRSoundFN = std::string("/nowhere/ding.wav");

    run();
    EXPECT_EQ(requestsFor("/news/subject.txt"), 1u);
    EXPECT_EQ(server->lastRequest().header("Accept-Encoding"), "gzip");
    EXPECT_EQ(server->lastRequest().header("Pragma"), "no-cache");

    EXPECT_EQ(row(0).cells[1], "0002/0003");
    EXPECT_EQ(row(0).cells[3], "53");
    EXPECT_EQ(row(0).cells[4], "50");
    EXPECT_EQ(row(0).cells[5], "3");
    EXPECT_EQ(row(0).image, 9);
    EXPECT_EQ(picture(1), 9);
    EXPECT_EQ(row(1).cells[5], "");  // emptied at the start, nothing new
    EXPECT_EQ(row(1).image, 13);
    EXPECT_EQ(picture(2), 13);

    EXPECT_EQ(readFile(logFolder("news") + "subject.txt"),
              "1000000002.dat<>b (20)\r\n1000000001.dat<>a (53)\r\n1000000003.dat<>c (1)\r\n");
    EXPECT_EQ(bar.pane(2), sj("更新スレッド数：1"));
    EXPECT_EQ(bar.pane(0), sj("更新を完了しました。"));
    EXPECT_EQ(host.sounds, std::vector<std::string>{Cfg.ExePath + "ding.wav"});
    EXPECT_EQ(host.trayAnimations, std::vector<bool>{true});
    EXPECT_EQ(host.trayIcons, (std::vector<int>{1, 0}));
    EXPECT_EQ(host.busy, 0);
    EXPECT_EQ(host.busyPeak, 1);
    EXPECT_EQ(host.lists[0].scrolledToTop, 1);
}

// The end of the patrol is what the status bar says last, also when the
// main thread runs what the patrol hands over from a wait that turns no
// event loop: no step of a list's transfer (connected, its progress, its
// end) lands after it, on the main pane or on the count's.
TEST_F(PatrolTest, TheEndOfThePatrolIsWhatTheStatusBarSaysLast)
{
    for (const std::string board : {"news", "talk"}) {
        storedList(board, "1000000001.dat<>a (50)\n");
        serverList(board, "1000000001.dat<>a (" + std::string(board == "news" ? "53" : "50") + ")\n");
        favourite(board, "1000000001", 50);
    }
    build();
    host.trees[0].selectNode(host.trees[0].nodeAt(0));
    auto worker = std::make_unique<TThBookRound>(true, 0);
    worker->setFreeOnTerminate(false);
    worker->start();
    ASSERT_TRUE(testsupport::runHandedOverStepsUntil([&] { return worker->finished(); }));
    ASSERT_TRUE(testsupport::runPastTimers(0));
    EXPECT_TRUE(bar.saw(sj("に接続しました。")));
    EXPECT_EQ(bar.pane(0), sj("更新を完了しました。"));
    EXPECT_EQ(bar.pane(2), sj("更新スレッド数：1"));
    EXPECT_EQ(row(0).cells[5], "3");
}

// The favourite names the thread under http, its state line under https (or
// the other way): the patrol still reads the thread's count from it.
TEST_F(PatrolTest, AStateLineOfTheOtherSchemeCountsForTheFavourite)
{
    storedList("news", "1000000001.dat<>a (50)\n");
    serverList("news", "1000000001.dat<>a (53)\n");
    favourite("news", "1000000001", 0);
    const std::string secure = "https://" + datUrl("news", "1000000001").substr(7);
    mainNet().PutResEntry(-1, secure, 50, 100, "T", "", "", "", 0, 6, 100);
    build();
    EXPECT_EQ(row(0).cells[4], "50");
    run();
    EXPECT_EQ(row(0).cells[3], "53");
    EXPECT_EQ(row(0).cells[4], "50");
    EXPECT_EQ(row(0).cells[5], "3");
}

TEST_F(PatrolTest, NothingNewMeansNoSoundAndNoBlinking)
{
    storedList("news", "1000000001.dat<>a (50)\n");
    serverList("news", "1000000001.dat<>a (50)\n");
    favourite("news", "1000000001", 50);
    build();
    writeAt(Cfg.ExePath + "ding.wav", "RIFF");
    Cfg.Main.BRSoundFN = Cfg.ExePath + "ding.wav";

    run();
    EXPECT_EQ(bar.pane(2), sj("更新スレッド数：0"));
    EXPECT_TRUE(host.sounds.empty());
    EXPECT_TRUE(host.trayAnimations.empty());
    EXPECT_EQ(picture(1), 13);
    EXPECT_EQ(row(0).cells[5], "");
    EXPECT_EQ(row(0).cells[1], "0001/0001");
}

TEST_F(PatrolTest, BlinksWithUpdatesEvenWithoutASoundFile)
{
    storedList("news", "1000000001.dat<>a (50)\n");
    serverList("news", "1000000001.dat<>a (51)\n");
    favourite("news", "1000000001", 50);
    build();
    run();
    EXPECT_TRUE(host.sounds.empty());
    EXPECT_EQ(host.trayAnimations, std::vector<bool>{true});
}

TEST_F(PatrolTest, AThreadGoneFromTheListKeepsItsPicture)
{
    storedList("news", "1000000001.dat<>a (50)\n");
    serverList("news", "1000000009.dat<>x (5)\n1000000008.dat<>y (5)\n");
    favourite("news", "1000000001", 50);
    build();
    run();
    EXPECT_EQ(picture(1), 13);
    EXPECT_EQ(row(0).image, 13);
    EXPECT_EQ(row(0).cells[1], "0000/0002");
    EXPECT_EQ(row(0).cells[3], "0");
    EXPECT_EQ(row(0).cells[4], "0");
    EXPECT_EQ(bar.pane(2), sj("更新スレッド数：0"));
}

namespace {

// A packed list whose second half never came.
std::string cutGzip()
{
    std::string list;
    for (int i = 0; i < 200; ++i)
        list += std::to_string(1000000000 + i) + ".dat<>thread " + std::to_string(i) + " (5)\n";
    const std::string packed = gzipBytes(list);
    return packed.substr(0, packed.size() / 2);
}

ino_t inodeOf(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

TEST_F(PatrolTest, BadAnswersAreReportedSkippedAndNeverStored)
{
    struct Case {
        const char* name;
        CannedAnswer answer;
        bool errorCode;
        const char* said;
    };
    const Case cases[] = {
        {"server error", {500, {}, "<html>oops</html>"}, true, "HTTP 500 "},
        {"not found", {404, {}, "<html>gone</html>"}, true, "HTTP 404 "},
        {"broken gzip", {200, {{"Content-Encoding", "gzip"}}, "\x1f\x8b\x08\x00garbage"}, false, "Error:gzip"},
        {"an html page", {200, {}, "<html><body>maintenance</body></html>\n"}, false, "Error:subject.txt"},
        {"gzip cut short", {200, {{"Content-Encoding", "gzip"}}, cutGzip()}, false, "Error:gzip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->BookMarkLines.clear();
        model->BookMarkLines.add(bookmarkFolderLine(0, "root"));
        mainNet().ResLines.clear();
        std::remove((Cfg.ExePath + "ErrorCode.txt").c_str());
        server->clearRequests();
        storedList("news", "1000000001.dat<>a (50)\n1000000002.dat<>b (20)\n");
        storedList("talk", "2000000001.dat<>c (5)\n");
        serverList("talk", "2000000001.dat<>c (7)\n");
        server->setCanned("/news/subject.txt", c.answer);
        favourite("news", "1000000001", 50);
        favourite("news", "1000000002", 20);
        favourite("talk", "2000000001", 5);
        build();

        run();
        // One request for the board however many threads, and the walk went on.
        EXPECT_EQ(requestsFor("/news/subject.txt"), 1u);
        EXPECT_EQ(requestsFor("/talk/subject.txt"), 1u);
        EXPECT_EQ(readFile(logFolder("news") + "subject.txt"), "1000000001.dat<>a (50)\n1000000002.dat<>b (20)\n");
        EXPECT_EQ(picture(1), 13);
        EXPECT_EQ(picture(2), 13);
        EXPECT_EQ(row(0).cells[1], "00001");  // no result was handed over
        EXPECT_EQ(picture(3), 9);
        EXPECT_EQ(bar.pane(2), sj("更新スレッド数：1"));
        EXPECT_TRUE(bar.saw(c.said));
        EXPECT_EQ(fileExists(Cfg.ExePath + "ErrorCode.txt"), c.errorCode);
        if (c.errorCode) {
            EXPECT_EQ(readFile(Cfg.ExePath + "ErrorCode.txt"),
                      "T1000000001\r\n" + std::to_string(c.answer.status) + "\r\n");
        }
    }
}

// An empty answer is no list: the stored one stays as it was, no result is
// handed over, and the status bar says what came.
TEST_F(PatrolTest, AnEmptyAnswerLeavesTheStoredList)
{
    storedList("news", "1000000001.dat<>a (50)\n");
    server->setCanned("/news/subject.txt", {200, {}, ""});
    favourite("news", "1000000001", 50);
    build();
    run();
    EXPECT_EQ(readFile(logFolder("news") + "subject.txt"), "1000000001.dat<>a (50)\n");
    EXPECT_EQ(row(0).cells[1], "00001");
    EXPECT_TRUE(bar.saw(sj("空の応答が返りました: 「T1000000001」 ") + server->url("/news/subject.txt") + " (Error:subject.txt)"));
    EXPECT_EQ(picture(1), 13);
    EXPECT_EQ(bar.pane(2), sj("更新スレッド数：0"));
}

// A list that came as it is stored is not written again; a changed one
// replaces the stored file whole, before the patrol says it is done.
TEST_F(PatrolTest, OnlyChangedListsAreWrittenAndAllBeforeTheEnd)
{
    storedList("news", "1000000001.dat<>a (50)\r\n");
    serverList("news", "1000000001.dat<>a (50)\n");
    storedList("talk", "2000000001.dat<>c (5)\r\n");
    serverList("talk", "2000000001.dat<>c (7)\n2000000002.dat<>d (1)\n");
    favourite("news", "1000000001", 50);
    favourite("talk", "2000000001", 5);
    build();
    const ino_t news = inodeOf(logFolder("news") + "subject.txt");
    const ino_t talk = inodeOf(logFolder("talk") + "subject.txt");
    ASSERT_NE(news, 0u);
    run();
    EXPECT_EQ(inodeOf(logFolder("news") + "subject.txt"), news);
    EXPECT_NE(inodeOf(logFolder("talk") + "subject.txt"), talk);
    EXPECT_EQ(readFile(logFolder("talk") + "subject.txt"), "2000000001.dat<>c (7)\r\n2000000002.dat<>d (1)\r\n");
    EXPECT_EQ(bar.pane(2), sj("更新スレッド数：1"));
}

// A list that cannot be stored is said so before the patrol's last words,
// naming the file as its folders are named on disk (here under folders
// whose Shift_JIS names end in a backslash byte), and the other boards are
// stored and marked all the same.
TEST_F(PatrolTest, AListThatCannotBeStoredIsReportedBeforeTheEnd)
{
    Cfg.LogPath = root.file("表/ソ/log/");
    storedList("news", "1000000001.dat<>a (50)\n");
    serverList("news", "1000000001.dat<>a (51)\n");
    storedList("talk", "2000000001.dat<>c (5)\n");
    serverList("talk", "2000000001.dat<>c (7)\n");
    favourite("news", "1000000001", 50);
    favourite("talk", "2000000001", 5);
    build();
    // Where the list goes, a folder now stands.
    std::remove((logFolder("news") + "subject.txt").c_str());
    ASSERT_TRUE(ensureFolder(logFolder("news") + "subject.txt"));
    run();
    EXPECT_EQ(readFile(logFolder("talk") + "subject.txt"), "2000000001.dat<>c (7)\r\n");
    EXPECT_EQ(row(0).cells[5], "1");
    EXPECT_EQ(row(1).cells[5], "2");
    size_t error = bar.texts.size(), done = bar.texts.size();
    // Japanese first, the file after.
    const std::string errorText = utf8ToSjis("スレッド一覧を保存できませんでした (Error:" + logFolder("news") + "subject.txt)");
    for (size_t i = 0; i < bar.texts.size(); ++i) {
        if (bar.texts[i].second == errorText)
            error = i;
        if (bar.texts[i].second == sj("更新を完了しました。"))
            done = i;
    }
    EXPECT_LT(error, bar.texts.size());
    EXPECT_LT(error, done);
    EXPECT_EQ(bar.pane(2), sj("更新スレッド数：2"));
}

TEST_F(PatrolTest, PackedListsAreUnpacked)
{
    for (SubjectMode mode : {SubjectMode::Gzip, SubjectMode::GzipWithoutEncodingHeader, SubjectMode::EucJp}) {
        model->BookMarkLines.clear();
        model->BookMarkLines.add(bookmarkFolderLine(0, "root"));
        mainNet().ResLines.clear();
        storedList("news", "1000000001.dat<>a (50)\n");
        serverList("news", "1000000001.dat<>" + sj("日本語") + " (52)\n");
        BoardSettings settings;
        settings.subject = mode;
        server->setBoard("news", settings);
        favourite("news", "1000000001", 50);
        build();
        run();
        EXPECT_EQ(row(0).cells[5], "2") << static_cast<int>(mode);
        EXPECT_EQ(readFile(logFolder("news") + "subject.txt"), "1000000001.dat<>" + sj("日本語") + " (52)\r\n");
    }
}

TEST_F(PatrolTest, OnlyTheNodesBelowTheSelectionAreWalked)
{
    storedList("news", "1000000001.dat<>a (50)\n");
    storedList("talk", "2000000001.dat<>b (5)\n");
    serverList("news", "1000000001.dat<>a (51)\n");
    serverList("talk", "2000000001.dat<>b (6)\n");
    model->BookMarkLines.add(bookmarkFolderLine(1, "A"));
    favourite("news", "1000000001", 50, 2);
    model->BookMarkLines.add(bookmarkFolderLine(1, "B"));
    favourite("talk", "2000000001", 5, 2);
    build();

    run(1);  // folder A
    EXPECT_EQ(requestsFor("/news/subject.txt"), 1u);
    EXPECT_EQ(requestsFor("/talk/subject.txt"), 0u);
    EXPECT_EQ(picture(2), 9);
    EXPECT_EQ(picture(4), 13);

    server->clearRequests();
    run(2);  // a thread: nothing below it
    EXPECT_EQ(server->requestCount(), 0u);

    run(0);  // the root: everything
    EXPECT_EQ(requestsFor("/news/subject.txt"), 1u);
    EXPECT_EQ(requestsFor("/talk/subject.txt"), 1u);
}

TEST_F(PatrolTest, PastLogsAndThreadsMissingAtTheLastLookAreNotChecked)
{
    storedList("talk", "2000000001.dat<>b (5)\n");
    serverList("news", "1000000001.dat<>a (51)\n");
    serverList("talk", "2000000001.dat<>b (6)\n");
    BookmarkFields past;
    past.title = "past";
    past.boardName = "old";
    past.url = server->url("/old/kako/1000/10000/1000000001.dat");
    model->BookMarkLines.add(formatBookmarkLine(1, past));
    favourite("news", "1000000001", 50);  // not in its stored list: 18
    favourite("talk", "2000000001", 5);
    build();
    ASSERT_EQ(picture(2), 18);

    run();
    EXPECT_EQ(requestsFor("/news/subject.txt"), 0u);
    EXPECT_EQ(server->requestCount(), 1u);
    EXPECT_EQ(picture(2), 18);
    EXPECT_EQ(row(1).cells[5], "");
    EXPECT_EQ(picture(3), 9);
}

TEST_F(PatrolTest, ATreeBuiltAgainMeanwhileIsLeftAlone)
{
    storedList("news", "1000000001.dat<>a (50)\n");
    serverList("news", "1000000001.dat<>a (51)\n");
    favourite("news", "1000000001", 50);
    build();
    host.trees[0].selectNode(host.trees[0].nodeAt(0));
    auto worker = std::make_unique<TThBookRound>(true, 0);
    worker->setFreeOnTerminate(false);
    // The favourites change between the snapshot and the walk.
    model->BookMarkLines.insert(1, bookmarkFolderLine(1, "new folder"));
    build();
    worker->start();
    ASSERT_TRUE(worker->waitFor(testsupport::kLiveness));
    EXPECT_EQ(picture(1), 2);   // the folder now at that place is not marked
    EXPECT_EQ(picture(2), 13);  // and the thread's new node was not the one walked
    EXPECT_EQ(row(0).cells[5], "1");  // its row, found by its dat name, is
}

TEST_F(PatrolTest, BoardModeOpensEachUpdatedBoardOnceAndWritesASummary)
{
    Cfg.Main.OnLine = false;  // the opened boards show their stored lists
    const std::string news = server->url("/news/");
    const std::string talk = server->url("/talk/");
    serverList("news", "1000000001.dat<>a (53)\n1000000002.dat<>b (9)\n1000000003.dat<>c (1)\n");
    serverList("talk", "2000000001.dat<>d (5)\n");
    mainNet().PutResEntry(-1, datUrl("news", "1000000001"), 50, 1, "a", "", "", "", 0, 6, 1);
    mainNet().PutResEntry(-1, datUrl("news", "1000000002"), 2, 1, "b", "", "", "", 0, 6, 1);
    mainNet().PutResEntry(-1, datUrl("talk", "2000000001"), 5, 1, "d", "", "", "", 0, 6, 1);
    // A thread of the same key on a board inside talk's folder, behind on
    // its posts, is not talk's: talk has nothing new.
    mainNet().ResLines.insert(0, server->url("/talk/sub/dat/2000000001.dat") + "=1\t1\td\t\t\t\t0\t6\t1");
    int items[2];
    model->BoardBookMarkLines.addObject(formatBoardBookmarkLine(0, "News", news, "c"), &items[0]);
    model->BoardBookMarkLines.addObject(formatBoardBookmarkLine(0, "Talk", talk, "c"), &items[1]);
    host.boardBookmarkItems = {&items[0], &items[1]};

    auto worker = std::make_unique<TThBookRound>(true, true);
    worker->setFreeOnTerminate(false);
    worker->start();
    ASSERT_TRUE(worker->waitFor(testsupport::kLiveness));
    EXPECT_EQ(worker->fatalError(), "");
    worker.reset();

    EXPECT_EQ(host.selectedBoardBookmarkRows, (std::vector<int>{0, 1}));
    EXPECT_EQ(server->requestCount(), 2u);
    std::vector<std::string> opened;
    for (TCh2Board* b : model->AllBoards())
        opened.push_back(b->Url);
    EXPECT_EQ(opened, std::vector<std::string>{news});
    EXPECT_EQ(readFile(Cfg.ExePath + "_R.txt"),
              sj("□□□□□") + news + "<3\r\n" + sj("□□□□□") + talk + "<1\r\n");
    for (TCh2Board* b : model->AllBoards())
        EXPECT_TRUE(spinUntil([b] { return b->Worker.load() == nullptr; }));
}

namespace {

// A board bookmark's logged thread whose state line spells the server
// otherwise is still the board's: the board, behind on it, is opened.
TEST_F(PatrolTest, BoardModeTakesAStateLineUnderAnotherSpellingOfTheServer)
{
    Cfg.Main.OnLine = false;
    const std::string talk = server->url("/talk/");
    serverList("talk", "2000000001.dat<>d (5)\n");
    const std::string spelt =
        "http://u@127%2E0.0.1:" + std::to_string(server->port()) + "/talk/dat/2000000001.dat";
    mainNet().PutResEntry(-1, spelt, 1, 1, "d", "", "", "", 0, 6, 1);
    int item = 0;
    model->BoardBookMarkLines.addObject(formatBoardBookmarkLine(0, "Talk", talk, "c"), &item);
    host.boardBookmarkItems = {&item};

    auto worker = std::make_unique<TThBookRound>(true, true);
    worker->setFreeOnTerminate(false);
    worker->start();
    ASSERT_TRUE(worker->waitFor(testsupport::kLiveness));
    worker.reset();

    std::vector<std::string> opened;
    for (TCh2Board* b : model->AllBoards())
        opened.push_back(b->Url);
    EXPECT_EQ(opened, std::vector<std::string>{talk});
    for (TCh2Board* b : model->AllBoards())
        EXPECT_TRUE(spinUntil([b] { return b->Worker.load() == nullptr; }));
}

}  // namespace
