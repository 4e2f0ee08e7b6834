// A board's move (its logs, then every list that names it) stopped at any
// moment, as kill -9 would stop it: the next start finishes it, and the
// lists name every thread where its log is, none left in a folder nothing
// reads.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "BoardTreeFakes.h"
#include "ModelFixture.h"
#include "dialogs/KillHarness.h"
#include "model/lists/BoardMenuTexts.h"
#include "model/lists/BoardMove.h"
#include "model/objects/ModelHelpers.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

using namespace modeltest;
using testsupport::fileExists;
using testsupport::folderExists;
using testsupport::readFile;
using testsupport::writeFile;

namespace fs = std::filesystem;

namespace {

const std::string kOld = "http://old.example/news/";
const std::string kNew = "http://new.example/news/";
// A board nested in the moving board's folder: it does not move.
const std::string kNested = "http://old.example/news/c/";
const std::string kNestedKey = "1400000000";

// The step a child stops at (exits there), for the probe.
const char* g_stopAt = nullptr;

void stopAtStep(const char* step)
{
    if (g_stopAt && std::string(step) == g_stopAt)
        ::_exit(9);
}

class BoardMoveTest : public ModelFixture {
protected:
    int n = 0;

    std::string key(int i) const { return std::to_string(1500000000 + i); }
    std::string datUrl(const std::string& board, int i) const { return board + "dat/" + key(i) + ".dat"; }
    std::string folderOf(const std::string& board) const { return Cfg.LogPath + UrlToLogFolder(board); }
    std::string boardName() const { return sj("ニュース"); }
    std::string journal() const { return BoardMove::journalPath(Cfg.ConfPath); }

    // The new folder already holds every fifth thread: every tenth longer
    // than the moving log (it stays), the others shorter (they give way).
    bool inNew(int i) const { return i % 5 == 0; }
    bool newWins(int i) const { return i % 10 == 0; }
    bool oldHasIndex(int i) const { return i % 4 == 0; }
    std::string oldLog(int i) const { return "old " + std::to_string(i) + std::string(20 + i % 7, '.') + "\n"; }
    std::string newLog(int i) const
    {
        return "new " + std::to_string(i) + std::string(newWins(i) ? 40 : 2, '.') + "\n";
    }
    std::string winner(int i) const { return inNew(i) && newWins(i) ? newLog(i) : oldLog(i); }
    std::string oldMark(int i) const { return "Mark=" + std::to_string(i + 1) + "\r\n"; }
    std::string newMark(int i) const { return "Mark=" + std::to_string(i + 1000) + "\r\n"; }
    std::string oldIndex(int i) const { return oldMark(i) + "Thumbnail=1\r\n"; }
    std::string newIndex(int i) const { return newMark(i) + "Thumbnail=2\r\n"; }
    // The index that ends beside the thread's log: that of the log that
    // stayed, with the other's mark added once; else the one there is.
    std::string winnerIndex(int i) const
    {
        if (inNew(i) && oldHasIndex(i))
            return newWins(i) ? newIndex(i) + oldMark(i) : oldIndex(i) + newMark(i);
        if (inNew(i))
            return newIndex(i);
        return oldHasIndex(i) ? oldIndex(i) : "";
    }
    std::string stateLine(const std::string& url, const std::string& log, int i) const
    {
        const std::string size = std::to_string(log.size());
        return url + "=1\t" + size + "\tt" + std::to_string(i) + "\t\t\t\t0\t6\t" + size;
    }

    // The files of a board of count threads about to move from kOld to kNew,
    // written with no model in memory (whose exit would write its lists).
    void prepare(int count)
    {
        n = count;
        model.reset();
        Ch2Obj = nullptr;
        fs::remove_all(Cfg.LogPath);
        fs::remove_all(Cfg.ConfPath);
        ensureFolder(Cfg.LogPath);
        ensureFolder(mainFolder());
        writeFile(mainFolder() + "board.txt",
                  sj("【ニュース】\t0\r\nニュース\t") + kOld + sj("\r\n子板\t") + kNested + "\r\n");
        StringList res, favourites, store;
        favourites.add("0\troot\t\t\t0\t0\t0");
        store.add("0\tstore\t\t\t0\t0\t0");
        const std::string from = folderOf(kOld);
        const std::string to = folderOf(kNew);
        for (int i = 0; i < n; ++i) {
            writeFile(from + key(i) + ".dat", oldLog(i));
            res.add(stateLine(datUrl(kOld, i), oldLog(i), i));
            if (oldHasIndex(i))
                writeFile(from + key(i) + ".idx", oldIndex(i));
            if (inNew(i)) {
                writeFile(to + key(i) + ".dat", newLog(i));
                writeFile(to + key(i) + ".idx", newIndex(i));
                res.add(stateLine(datUrl(kNew, i), newLog(i), i));
            }
            if (i % 7 == 0)
                favourites.add("\t1\tt\tnews\t" + datUrl(kOld, i) + "\t0\t0\t0");
            if (i % 11 == 0)
                store.add("\t1\tt\tnews\t" + datUrl(kOld, i) + "\t0\t0\t0");
        }
        writeFile(from + "subject.txt", "old list\n");
        writeFile(from + "kako/1499/1499999999.dat", "past log\n");
        writeFile(from + "c/" + kNestedKey + ".dat", "nested\n");
        res.add(stateLine(kNested + "dat/" + kNestedKey + ".dat", "nested\n", -1));
        ASSERT_TRUE(res.saveToFile(mainFolder() + "GetResList.txt"));
        ASSERT_TRUE(favourites.saveToFile(Cfg.ConfPath + "BookMark.txt"));
        ASSERT_TRUE(store.saveToFile(Cfg.ConfPath + "Store.txt"));
        writeFile(Cfg.ConfPath + "BoardBookMark.txt", sj("0\tニュース\t") + kOld + sj("\t【ニュース】\r\n"));
        initialLines = res.text();
    }
    std::string initialLines;

    // The next start, after the child is gone.
    void nextStart()
    {
        model.reset();
        Ch2Obj = nullptr;
        makeModel();
    }

    // What a stopped move must leave after the next start: the move whole or
    // not at all, and the lists naming every log where it is.
    void expectAgreement()
    {
        EXPECT_FALSE(fileExists(journal()));
        for (const auto& e : fs::directory_iterator(Cfg.LogPath))
            EXPECT_NE(e.path().filename().string().rfind(".boardmove", 0), 0u) << "a stage folder was left";
        // (A write's temporary file cut off is the start-up's to clear.)
        for (const auto& e : fs::recursive_directory_iterator(Cfg.ConfPath)) {
            if (!isAtomicTempName(e.path().filename().string())) {
                EXPECT_EQ(e.path().string().find(".boardmove"), std::string::npos) << e.path();
            }
        }

        const std::string at = mainNet().GetBoardUrl(boardName());
        ASSERT_TRUE(at == kOld || at == kNew) << at;
        const bool finished = at == kNew;
        SCOPED_TRACE(finished ? "finished" : "not begun");
        const std::string from = folderOf(kOld);
        const std::string to = folderOf(kNew);

        // The nested board stays where it was, in the lists and on disk.
        EXPECT_EQ(mainNet().GetBoardUrl(sj("子板")), kNested);
        EXPECT_EQ(readFile(from + "c/" + kNestedKey + ".dat"), "nested\n");
        EXPECT_GE(IndexOfStateLine(mainNet().ResLines, kNested + "dat/" + kNestedKey + ".dat"), 0);

        if (!finished) {
            EXPECT_TRUE(readFile(mainFolder() + "GetResList.txt") == initialLines) << "the state lines changed";
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(readFile(from + key(i) + ".dat"), oldLog(i)) << i;
                if (inNew(i)) {
                    ASSERT_EQ(readFile(to + key(i) + ".dat"), newLog(i)) << i;
                }
            }
            EXPECT_EQ(readFile(from + "kako/1499/1499999999.dat"), "past log\n");
            EXPECT_EQ(readFile(Cfg.ConfPath + "BookMark.txt").find(kNew), std::string::npos);
            return;
        }

        // One state line a thread, under the new address, of the log that
        // stayed; the log and its settings there.
        std::map<std::string, std::string> lines;
        for (const std::string& line : mainNet().ResLines.lines())
            EXPECT_TRUE(lines.emplace(lineName(line), ExtractField(lineValue(line), "\t", 1)).second) << line;
        EXPECT_EQ(lines.size(), static_cast<size_t>(n + 1));
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const auto it = lines.find(datUrl(kNew, i));
            ASSERT_NE(it, lines.end());
            EXPECT_EQ(it->second, std::to_string(winner(i).size()));
            ASSERT_EQ(readFile(to + key(i) + ".dat"), winner(i));
            EXPECT_EQ(fileExists(to + key(i) + ".idx") ? readFile(to + key(i) + ".idx") : "", winnerIndex(i));
        }
        EXPECT_EQ(readFile(to + "kako/1499/1499999999.dat"), "past log\n");
        EXPECT_EQ(readFile(to + "subject.txt"), "old list\n");
        // Nothing of the board is left in its old folder.
        for (const auto& e : fs::directory_iterator(from))
            EXPECT_EQ(e.path().filename().string(), "c");
        for (const char* list : {"BookMark.txt", "Store.txt", "BoardBookMark.txt"}) {
            const std::string text = readFile(Cfg.ConfPath + list);
            EXPECT_EQ(text.find(kOld), std::string::npos) << list;
            EXPECT_NE(text.find(kNew), std::string::npos) << list;
        }
    }

    // The board's own move, as a board's answer that it moved sets it off.
    static void followInChild(BoardMoveTest* self, const std::function<void()>& ready)
    {
        self->makeModel();
        TCh2Board* board = TCh2Board::Create(kOld, self->boardName(), "", &self->mainNet());
        ready();
        self->mainNet().FollowMovedBoard(*board, kNew);
    }
};

}  // namespace

TEST_F(BoardMoveTest, KilledAtAnyMomentTheNextStartLeavesTheListsWhereTheLogsAre)
{
    constexpr int kThreads = 1000;
    auto follow = [this](const std::function<void()>& ready) { followInChild(this, ready); };
    prepare(kThreads);
    long whole = 0;
    ASSERT_FALSE(killharness::runChild(follow, -1, &whole));
    nextStart();
    ASSERT_EQ(mainNet().GetBoardUrl(boardName()), kNew) << "the uncut move follows the board";
    expectAgreement();

    std::mt19937 random(57);
    int cut = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        prepare(kThreads);
        cut += killharness::runChild(follow, std::uniform_int_distribution<long>(0, whole)(random)) ? 1 : 0;
        nextStart();
        expectAgreement();
        if (HasFailure())
            break;
    }
    EXPECT_GT(cut, 0);
}

// The journal is the point of no return: a move stopped after it, at each
// of its steps, is finished by the next start.
TEST_F(BoardMoveTest, StoppedAtEachStepTheNextStartFinishesTheMove)
{
    const char* steps[] = {
        "journal-written",        // nothing moved yet
        "entry-set-aside",        // one file set aside
        "set-aside",              // every file set aside
        "merged",                 // the folder merged into its new place
        "lists-written",          // the new lists beside the old ones, not yet whole
        "lists-journal-written",  // the new lists whole, none in place
        "list-renamed",           // one list in place
    };
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        prepare(12);
        g_stopAt = step;
        killharness::runChild(
            [this](const std::function<void()>& ready) {
                setBoardMoveProbe(stopAtStep);
                followInChild(this, ready);
            },
            -1);
        g_stopAt = nullptr;
        ASSERT_TRUE(fileExists(journal())) << "the child stopped in the middle of the move";
        nextStart();
        EXPECT_EQ(mainNet().GetBoardUrl(boardName()), kNew);
        expectAgreement();
    }
}

// A menu that trades two boards' addresses, stopped after a list took its
// new lines: the next start must not rewrite that list a second time (which
// would trade them back) nor leave the other one behind.
TEST_F(BoardMoveTest, ARefreshTradingTwoBoardsStoppedAtEachStepEndsTradedOnce)
{
    startServer(testsupport::fixturePath("boardmenu"));
    const std::string base = server->baseUrl();
    const std::string folder = base.substr(std::string("http://").size());
    server->setCanned("/bbsmenu.html", {200, {}, sj("<B>板</B><A HREF=") + base + sj("/b/>板A</A><A HREF=") + base +
                                                      sj("/a/>板B</A>")});
    boardtreetest::FakeHost host;
    setModelUiHost(&host);
    const char* steps[] = {"journal-written", "set-aside", "merged", "lists-written", "lists-journal-written",
                           "list-renamed"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        prepare(0);
        writeFile(mainFolder() + "board.txt", sj("【板】\t0\r\n板A\t") + base + sj("/a/\r\n板B\t") + base + "/b/\r\n");
        writeFile(mainFolder() + "GetResList.txt", base + "/a/dat/1.dat=1\t6\tof A\t\t\t\t0\t6\t6\r\n" + base +
                                                       "/b/dat/1.dat=1\t6\tof B\t\t\t\t0\t6\t6\r\n");
        writeFile(Cfg.ConfPath + "BookMark.txt", "0\troot\t\t\t0\t0\t0\r\n\t1\tof A\tx\t" + base + "/a/dat/1.dat\t0\t0\t0\r\n");
        writeFile(Cfg.LogPath + folder + "/a/1.dat", "A log\n");
        writeFile(Cfg.LogPath + folder + "/b/1.dat", "B log\n");
        g_stopAt = step;
        killharness::runChild(
            [&](const std::function<void()>&) {
                setBoardMoveProbe(stopAtStep);
                makeModel();
                mainNet().BoardListURL = server->url("/bbsmenu.html");
                mainNet().RefreshBoardList();
            },
            -1);
        g_stopAt = nullptr;
        ASSERT_TRUE(fileExists(journal())) << "the child stopped in the middle of the move";
        nextStart();
        EXPECT_FALSE(fileExists(journal()));
        EXPECT_EQ(mainNet().GetBoardUrl(sj("板A")), base + "/b/");
        EXPECT_EQ(mainNet().GetBoardUrl(sj("板B")), base + "/a/");
        EXPECT_EQ(readFile(Cfg.LogPath + folder + "/b/1.dat"), "A log\n");
        EXPECT_EQ(readFile(Cfg.LogPath + folder + "/a/1.dat"), "B log\n");
        StringList res;
        ASSERT_TRUE(res.loadFromFile(mainFolder() + "GetResList.txt"));
        EXPECT_EQ(res.text(), base + "/a/dat/1.dat=1\t6\tof B\t\t\t\t0\t6\t6\r\n" + base +
                                  "/b/dat/1.dat=1\t6\tof A\t\t\t\t0\t6\t6\r\n");
        EXPECT_NE(readFile(Cfg.ConfPath + "BookMark.txt").find("\tof A\tx\t" + base + "/b/dat/1.dat"),
                  std::string::npos);
    }
    setModelUiHost(nullptr);
}

TEST_F(BoardMoveTest, AJournalThatIsNoneOfOursIsSetAsideAndTheListsLoad)
{
    prepare(3);
    const std::string cases[] = {
        "garbage\n",
        // A folder outside the log folder, a list outside the conf folder.
        "step\tlogs\nlog\t" + Cfg.LogPath + "\nstage\t.boardmove-1\nboard\ta\tb\tx/y/\n"
        "folder\t0\tstaged\t../../etc/\tx/y/\n",
        "step\tlists\nlog\t" + Cfg.LogPath + "\nstage\t.boardmove-1\nlist\tlines\t../../etc/passwd\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        writeFile(journal(), text);
        nextStart();
        EXPECT_FALSE(fileExists(journal()));
        EXPECT_EQ(readFile(journal() + ".broken"), text);
        EXPECT_EQ(mainNet().GetBoardUrl(boardName()), kOld);
        EXPECT_EQ(mainNet().ResLines.text(), initialLines);
        fs::remove(journal() + ".broken");
    }
}

namespace {
std::string g_blockAt;  // a file the probe puts where a folder must go back

void blockWhenSetAside(const char* step)
{
    if (std::string(step) == "set-aside")
        writeFile(g_blockAt, "in the way");
}
}  // namespace

// Files that can go neither to the new folder nor back to the old one stay
// set aside, and the report says so; the board keeps its address, no other
// move may begin meanwhile, and the next start puts them where the lists
// name the board once the way is clear.
TEST_F(BoardMoveTest, FilesThatCanGoNeitherWayAreMovedAtTheNextStart)
{
    prepare(3);
    const std::string from = folderOf(kOld);
    const std::string to = folderOf(kNew);
    fs::remove_all(to);
    writeFile(to.substr(0, to.size() - 1), "a file where the new folder should go");
    makeModel();
    TCh2Board* board = TCh2Board::Create(kOld, boardName(), "", &mainNet());
    g_blockAt = from + "kako";
    setBoardMoveProbe(blockWhenSetAside);
    std::string errors;
    EXPECT_FALSE(mainNet().FollowMovedBoard(*board, kNew, &errors));
    setBoardMoveProbe(nullptr);
    const std::string shownFrom = Cfg.LogPath + "old.example/news/";
    const std::string shownTo = Cfg.LogPath + "new.example/news/";
    EXPECT_EQ(errors, BoardMenuText::LogsStayed(shownFrom, shownTo) + BoardMenuText::LogsLeftAside());
    EXPECT_EQ(board->Url, kOld);
    EXPECT_EQ(mainNet().GetBoardUrl(boardName()), kOld);
    EXPECT_EQ(readFile(from + key(1) + ".dat"), oldLog(1));
    ASSERT_TRUE(fileExists(journal()));
    std::string stage;
    for (const auto& e : fs::directory_iterator(Cfg.LogPath)) {
        if (e.path().filename().string().rfind(".boardmove-", 0) == 0)
            stage = e.path().string();
    }
    ASSERT_FALSE(stage.empty());

    // While the journal stays, another move does not begin.
    errors.clear();
    EXPECT_FALSE(mainNet().FollowMovedBoard(*board, "http://third.example/news/", &errors));
    EXPECT_EQ(errors, BoardMenuText::LogMoveNotBegun(shownFrom, Cfg.LogPath + "third.example/news/"));
    board->Free();

    // The way cleared, the next start brings the past logs back.
    fs::remove(from + "kako");
    nextStart();
    EXPECT_FALSE(fileExists(journal()));
    EXPECT_FALSE(folderExists(stage));
    EXPECT_EQ(readFile(from + "kako/1499/1499999999.dat"), "past log\n");
    EXPECT_EQ(mainNet().GetBoardUrl(boardName()), kOld);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(readFile(from + key(i) + ".dat"), oldLog(i)) << i;
}

namespace {

// Every entry below dir, by its path from dir: a file's bytes, a link's
// target, "<folder>" for a folder.
std::map<std::string, std::string> treeOf(const std::string& dir)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(dir, ec)))
        return out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), dir).string();
        const fs::file_status st = it->symlink_status();
        if (fs::is_symlink(st))
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (fs::is_directory(st))
            out[rel] = "<folder>";
        else
            out[rel] = readFile(it->path().string());
    }
    return out;
}

class BoardMoveRootTest : public BoardMoveTest {
protected:
    testsupport::TempDir elsewhere;

    void TearDown() override
    {
        model.reset();
        Ch2Obj = nullptr;
        useRoot(root.path());
        BoardMoveTest::TearDown();
    }

    // The data root the program starts on.
    void useRoot(const std::string& dir)
    {
        Cfg.ExePath = dir;
        Cfg.ConfPath = dir + "conf/";
        Cfg.LogPath = dir + "log/";
    }

    // The board's move, stopped at step in a child as kill -9 would stop it.
    void stopMoveAt(const char* step)
    {
        g_stopAt = step;
        killharness::runChild(
            [this](const std::function<void()>& ready) {
                setBoardMoveProbe(stopAtStep);
                followInChild(this, ready);
            },
            -1);
        g_stopAt = nullptr;
        ASSERT_TRUE(fileExists(journal())) << "the child stopped in the middle of the move";
    }

    void rewriteJournalLogFolder(const std::string& named)
    {
        std::string text = readFile(journal());
        const size_t at = text.find("\nlog\t");
        ASSERT_NE(at, std::string::npos) << text;
        const size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end - at - 1, "log\t" + named);
        writeFile(journal(), text);
    }
};

}  // namespace

// A data root copied (cp -a) or moved while a move is pending: the journal
// names its folders from the data root, so the start on the new root
// finishes the move on its own logs and lists, and the old root (for a
// copy) is left exactly as it was.
TEST_F(BoardMoveRootTest, ACopiedOrMovedDataRootFinishesThePendingMoveOnItsOwnLogs)
{
    const std::string a = root.path();
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "copied");
        useRoot(a);
        prepare(12);
        stopMoveAt("set-aside");
        const std::string b = elsewhere.path() + (moved ? "moved/" : "copied/");
        fs::copy(a, b, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        if (moved)
            fs::remove_all(a);
        const auto before = treeOf(a);
        useRoot(b);
        nextStart();
        EXPECT_EQ(mainNet().GetBoardUrl(boardName()), kNew);
        expectAgreement();
        EXPECT_EQ(treeOf(a), before) << "the old root was touched";
        if (moved) {
            EXPECT_FALSE(fs::exists(a)) << "the old root came back";
        }
        model.reset();
        Ch2Obj = nullptr;
        ensureFolder(a);
    }
}

// A journal of an earlier version names the log folder by its whole path:
// it is followed where that is this data root's log folder, and set aside
// untouched where it is another's (a root copied from elsewhere).
TEST_F(BoardMoveRootTest, AnOlderJournalIsFollowedOnlyWhereItNamesThisDataRootsLogFolder)
{
    const std::string a = root.path();
    prepare(12);
    stopMoveAt("journal-written");
    rewriteJournalLogFolder(Cfg.LogPath);
    nextStart();
    EXPECT_EQ(mainNet().GetBoardUrl(boardName()), kNew);
    expectAgreement();

    prepare(12);
    stopMoveAt("journal-written");
    rewriteJournalLogFolder(Cfg.LogPath);
    const std::string b = elsewhere.path() + "copy/";
    fs::copy(a, b, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    model.reset();
    Ch2Obj = nullptr;
    const auto before = treeOf(a);
    useRoot(b);
    const std::string journalText = readFile(journal());
    nextStart();
    EXPECT_EQ(readFile(journal() + ".broken"), journalText);
    fs::remove(journal() + ".broken");
    EXPECT_EQ(mainNet().GetBoardUrl(boardName()), kOld);
    expectAgreement();
    EXPECT_EQ(treeOf(a), before) << "the other root was touched";
}

// A journal that is no file of ours to read (a pipe, a device, a folder, a
// file far past any journal's size) is never waited on nor read without
// end: the program starts, the journal is set aside and nothing moves.
TEST_F(BoardMoveRootTest, AJournalThatCannotBeReadIsNeverWaitedOnAndSetAside)
{
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link to the zero device", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }},
        {"a folder", [](const std::string& p) { ASSERT_TRUE(ensureFolder(p)); }},
        {"a file of 2 GB", [](const std::string& p) {
             writeFile(p, "");
             ASSERT_EQ(::truncate(p.c_str(), off_t(2) << 30), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(3);
        c.make(journal());
        // Should the start wait on the pipe, it is let go after the liveness
        // bound, and the wait is told.
        std::mutex m;
        std::condition_variable startDone;
        bool started = false;
        std::atomic<bool> letGo{false};
        std::thread guard([&] {
            std::unique_lock<std::mutex> lock(m);
            if (startDone.wait_for(lock, std::chrono::milliseconds(testsupport::kLiveness), [&] { return started; }))
                return;
            letGo = true;
            if (const int fd = ::open(journal().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
                ::close(fd);
        });
        nextStart();
        {
            std::lock_guard<std::mutex> lock(m);
            started = true;
        }
        startDone.notify_one();
        guard.join();
        EXPECT_FALSE(letGo) << "the start waited on the journal";
        EXPECT_FALSE(fs::exists(fs::symlink_status(journal())));
        EXPECT_TRUE(fs::exists(fs::symlink_status(journal() + ".broken")));
        EXPECT_EQ(mainNet().GetBoardUrl(boardName()), kOld);
        EXPECT_EQ(mainNet().ResLines.text(), initialLines);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(readFile(folderOf(kOld) + key(i) + ".dat"), oldLog(i)) << i;
        fs::remove_all(journal() + ".broken");
    }
}

// A symbolic link put on the way of a pending move (the old or the new
// server's folder made a link to a folder outside the log folder) is never
// followed by the start that finishes it: nothing outside is touched, and
// the board keeps its address in the lists where its logs stay.
TEST_F(BoardMoveRootTest, APendingMoveNeverGoesThroughALinkPutOnItsWay)
{
    for (const std::string host : {"old.example", "new.example"}) {
        SCOPED_TRACE(host);
        prepare(6);
        stopMoveAt("journal-written");
        const std::string outside = elsewhere.path() + host;
        fs::remove_all(outside);
        fs::rename(Cfg.LogPath + host, outside);
        fs::create_directory_symlink(outside, Cfg.LogPath + host);
        const auto before = treeOf(outside);
        nextStart();
        EXPECT_FALSE(fileExists(journal()));
        EXPECT_EQ(treeOf(outside), before) << "the folder the link leads to was touched";
        EXPECT_EQ(mainNet().GetBoardUrl(boardName()), kOld);
        EXPECT_EQ(mainNet().ResLines.text(), initialLines);
        model.reset();
        Ch2Obj = nullptr;
        fs::remove(Cfg.LogPath + host);
    }
}

namespace {

std::string withoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A journal written by someone else, whose every folder the start must
// check before it acts: a folder outside the data root (the victim) whose
// files must stay exactly as they are, and a stage of set-aside files that
// would land there.
class HostileJournalTest : public BoardMoveRootTest {
protected:
    static constexpr const char* kStage = ".boardmove-1";
    std::string victim;

    void SetUp() override
    {
        BoardMoveRootTest::SetUp();
        victim = elsewhere.path() + "victim/";
    }

    // The data root with the board about to move, the victim beside it, and
    // a stage whose step 0 holds a log longer than the victim's and a file
    // the victim lacks.
    void arrange()
    {
        prepare(3);
        fs::remove_all(victim);
        writeFile(victim + "a.dat", "the victim's own log, longer than the logs of the board that moves" +
                                        std::string(40, '.') + "\n");
        writeFile(victim + "keep.txt", "kept\n");
        writeFile(victim + "0/z.dat", "in a folder named as a step\n");
        writeFile(victim + "x.txt", "0\troot\t\t\t0\t0\t0\r\n\t1\tt\tnews\t" + datUrl(kOld, 1) + "\t0\t0\t0\r\n");
        writeFile(stage() + "0/a.dat", "set aside, longer than the victim's log" + std::string(200, '.') + "\n");
        writeFile(stage() + "0/new.dat", "set aside, a file the victim lacks\n");
    }
    std::string stage() const { return Cfg.LogPath + kStage + "/"; }
    // The victim named from the log folder: "../../.../victim/".
    std::string victimFromLog() const
    {
        return fs::path(withoutSlash(victim)).lexically_relative(fs::path(withoutSlash(Cfg.LogPath))).string() + "/";
    }
    std::string journalText(const std::string& step, const std::string& state, const std::string& from,
                            const std::string& to, const std::string& logField = "log/",
                            const std::string& lists = "") const
    {
        return "step\t" + step + "\nlog\t" + logField + "\nstage\t" + kStage + "\nboard\t" + kOld + "\t" + kNew +
               "\tnew.example/news/\n" + (state.empty() ? "" : "folder\t0\t" + state + "\t" + from + "\t" + to + "\n") +
               lists;
    }

    // Starts on the journal; true when it was set aside (".broken") with
    // nothing moved. The victim stays as it was whatever the journal.
    bool startOn(const std::string& text)
    {
        writeFile(journal(), text);
        const auto victimBefore = treeOf(victim);
        const auto logsBefore = treeOf(Cfg.LogPath);
        nextStart();
        EXPECT_EQ(treeOf(victim), victimBefore) << "the folder outside the data root was touched";
        const bool broken = fileExists(journal() + ".broken");
        if (broken) {
            EXPECT_EQ(readFile(journal() + ".broken"), text);
            EXPECT_FALSE(fileExists(journal()));
            EXPECT_EQ(treeOf(Cfg.LogPath), logsBefore) << "a journal set aside moved logs";
            EXPECT_EQ(mainNet().GetBoardUrl(boardName()), kOld);
            EXPECT_EQ(mainNet().ResLines.text(), initialLines);
        }
        model.reset();
        Ch2Obj = nullptr;
        return broken;
    }
};

const char* const kEveryState[] = {"pending", "nothing", "link", "refused", "staged", "moved", "back", "split"};
const char* const kEveryStep[] = {"logs", "lists", "leftover"};

}  // namespace

// A folder of a step that is no safe relative folder below the log folder
// (climbing out, whole, empty, or with an empty or dot segment), in any
// step's state and in either place, and at any point of the move: the
// journal is set aside and nothing moves, neither in the data root nor in
// the folder the path leads to.
TEST_F(HostileJournalTest, AFolderThatCouldLeaveTheLogFolderSetsTheJournalAsideInEveryState)
{
    arrange();
    const std::string board = "old.example/news/";
    const std::string climbing = victimFromLog();
    ASSERT_EQ(climbing.rfind("../", 0), 0u) << climbing;
    ASSERT_EQ(climbing.find("//"), std::string::npos) << climbing;
    std::vector<std::string> cases;
    size_t k = 0;
    for (const char* state : kEveryState) {
        const std::string step = kEveryStep[k++ % 3];
        cases.push_back(journalText(step, state, board, climbing));
        cases.push_back(journalText(step, state, climbing, board));
    }
    for (const std::string& bad : {victim, std::string("new.example//news/"), std::string("./new.example/news/"),
                                   std::string("new.example/./news/"), std::string("new.example/news"),
                                   std::string()}) {
        cases.push_back(journalText("leftover", "nothing", board, bad));
        cases.push_back(journalText("leftover", "link", bad, board));
    }
    // An older journal naming the log folder by its whole path.
    cases.push_back(journalText("leftover", "nothing", board, climbing, Cfg.LogPath));
    cases.push_back(journalText("logs", "refused", climbing, board, Cfg.LogPath));
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        arrange();
        EXPECT_TRUE(startOn(text));
        if (HasFailure())
            break;
    }
}

// Symbolic links where the journal's folders lie: the stage, a step's
// stage, the files and folders set aside in it, a board's old or new
// folder, a list's folder or the list itself. Nothing is followed: the
// folder a link leads to is neither emptied nor written, a link set aside
// moves only as the link it is and never outweighs a real log, and a
// journal whose own folders are links is set aside with nothing moved.
TEST_F(HostileJournalTest, ALinkWhereTheJournalsFoldersLieIsNeverFollowed)
{
    const std::string from = "old.example/news/";
    const std::string to = "new.example/news/";
    const auto link = [](const std::string& target, const std::string& at) {
        fs::remove_all(withoutSlash(at));
        fs::create_directories(fs::path(withoutSlash(at)).parent_path());
        fs::create_symlink(withoutSlash(target), withoutSlash(at));
    };
    const struct {
        const char* what;
        std::string text;
        std::function<void()> make;
        bool setAside;
        std::function<void()> check;
    } cases[] = {
        {"the stage is a link", journalText("logs", "staged", from, to), [&] { link(victim, stage()); }, true, [] {}},
        {"a step's stage is a link", journalText("logs", "staged", from, to),
         [&] { link(victim, stage() + "0/"); }, true, [] {}},
        {"a step's stage is a link, settled", journalText("leftover", "nothing", from, to),
         [&] { link(victim, stage() + "0/"); }, true, [] {}},
        {"a file set aside is a link", journalText("logs", "staged", from, to),
         [&] {
             link(victim + "a.dat", stage() + "0/" + key(0) + ".dat");  // the new folder holds that log
             link(victim + "a.dat", stage() + "0/" + key(7) + ".dat");  // it holds none of that name
         },
         false,
         [&] {
             EXPECT_FALSE(fileExists(journal()));
             EXPECT_EQ(readFile(folderOf(kNew) + key(0) + ".dat"), newLog(0)) << "a link outweighed a log";
             EXPECT_FALSE(fs::is_symlink(fs::symlink_status(folderOf(kNew) + key(0) + ".dat")));
             EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folderOf(kNew) + key(7) + ".dat")));
         }},
        {"a folder set aside is a link", journalText("logs", "staged", from, to),
         [&] {
             writeFile(folderOf(kNew) + "kako/1000/3.dat", "a past log in place\n");
             link(victim, stage() + "0/kako");  // the new folder holds one
             link(victim, stage() + "0/dat");   // it holds none
         },
         false,
         [&] {
             EXPECT_FALSE(fileExists(journal()));
             EXPECT_EQ(readFile(folderOf(kNew) + "kako/1000/3.dat"), "a past log in place\n");
             EXPECT_FALSE(fs::is_symlink(fs::symlink_status(folderOf(kNew) + "kako")));
             EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folderOf(kNew) + "dat")));
         }},
        {"the new board folder is a link", journalText("logs", "staged", from, to),
         [&] { link(victim, folderOf(kNew)); }, false,
         [&] {
             // What was set aside goes back to the old folder.
             EXPECT_FALSE(fileExists(journal()));
             EXPECT_EQ(readFile(folderOf(kOld) + "new.dat"), "set aside, a file the victim lacks\n");
             for (int i = 0; i < n; ++i)
                 EXPECT_EQ(readFile(folderOf(kOld) + key(i) + ".dat"), oldLog(i)) << i;
         }},
        {"the old board folder is a link", journalText("leftover", "back", from, to),
         [&] { link(victim, folderOf(kOld)); }, false,
         [&] {
             // Nowhere to go: it stays set aside for a start that finds the
             // way clear.
             EXPECT_TRUE(fileExists(journal()));
             EXPECT_EQ(readFile(stage() + "0/new.dat"), "set aside, a file the victim lacks\n");
             EXPECT_EQ(readFile(folderOf(kNew) + key(0) + ".dat"), newLog(0));
         }},
        {"a list's folder is a link", journalText("logs", "", "", "", "log/", "list\tlines\tsub/x.txt\n"),
         [&] { link(victim, Cfg.ConfPath + "sub/"); }, true, [] {}},
        {"a list is a link", journalText("logs", "", "", "", "log/", "list\tlines\tlinked.txt\n"),
         [&] { link(victim + "x.txt", Cfg.ConfPath + "linked.txt"); }, false,
         [&] {
             // Read through, and replaced by the list rewritten.
             EXPECT_FALSE(fileExists(journal()));
             EXPECT_FALSE(fs::is_symlink(fs::symlink_status(Cfg.ConfPath + "linked.txt")));
             EXPECT_NE(readFile(Cfg.ConfPath + "linked.txt").find(datUrl(kNew, 1)), std::string::npos);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        arrange();
        c.make();
        EXPECT_EQ(startOn(c.text), c.setAside);
        c.check();
        if (HasFailure())
            break;
    }
}

// The move itself never writes a folder the start would refuse: a board
// whose old address gives no folder, or whose new one gives no safe folder,
// is carried by the journal without it, and a move cut off with such boards
// in it is finished at the next start, not set aside.
TEST_F(BoardMoveRootTest, AMoveWithBoardsOfUnsafeFoldersIsFinishedAfterACut)
{
    const std::string otherOld = "http://o2.example/b/";
    for (const char* step : {"journal-written", "set-aside"}) {
        SCOPED_TRACE(step);
        prepare(6);
        writeFile(folderOf(otherOld) + "1.dat", "a log of the board whose new address is refused\n");
        g_stopAt = step;
        killharness::runChild(
            [&](const std::function<void()>&) {
                setBoardMoveProbe(stopAtStep);
                BoardMove move(Cfg.ExePath, Cfg.ConfPath, Cfg.LogPath);
                move.addBoard({kOld, kNew}, {UrlToLogFolder(kOld)}, UrlToLogFolder(kNew));
                move.addBoard({"http://x.example/../", "http://y.example/b/"}, {"", "x.example/../"}, "y.example/b/");
                move.addBoard({otherOld, "http://n2.example/../"}, {UrlToLogFolder(otherOld)}, "n2.example/../");
                move.addList(mainFolder() + "GetResList.txt", true);
                move.addList(mainFolder() + "board.txt", false);
                move.moveLogs();
            },
            -1);
        g_stopAt = nullptr;
        ASSERT_TRUE(fileExists(journal())) << "the child stopped in the middle of the move";
        nextStart();
        EXPECT_FALSE(fileExists(journal()));
        EXPECT_FALSE(fileExists(journal() + ".broken"));
        EXPECT_EQ(mainNet().GetBoardUrl(boardName()), kNew);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(readFile(folderOf(kNew) + key(i) + ".dat"), winner(i)) << i;
        EXPECT_EQ(readFile(folderOf(otherOld) + "1.dat"), "a log of the board whose new address is refused\n");
        model.reset();
        Ch2Obj = nullptr;
    }
}
