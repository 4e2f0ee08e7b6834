// The log utility's deletion kept true on disk at every moment, its edges of
// the clearing rule, its double click and its window size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QScreen>
#include <QTreeView>
#include <QtTest/QTest>

#include <filesystem>
#include <random>

#include "KillHarness.h"
#include "ToolsFixture.h"
#include "dialogs/logutil/LogDeletion.h"
#include "dialogs/logutil/LogScan.h"
#include "dialogs/logutil/TDlgLogUtil.h"
#include "support/Accelerators.h"

using namespace toolstest;
using testsupport::fileExists;
using testsupport::readFile;
namespace fs = std::filesystem;

namespace {

// Runs events past every step queued so far and every timer of ms or less
// started so far: what ms of events do on an idle machine, however busy
// this one is.
void runEvents(int ms)
{
    EXPECT_TRUE(testsupport::runPastTimers(ms));
}

std::string keyOf(int i) { return std::to_string(1500000000 + i); }
std::string datUrlOf(int i) { return "http://h.2ch.net/bd/dat/" + keyOf(i) + ".dat"; }
std::string relOf(int i) { return "h.2ch.net/bd/" + keyOf(i) + ".dat"; }

class LogDeletionTest : public ToolsTest {
protected:
    // n logs, each with its index and its fetched-threads line; the first
    // third in the favourites, the second third in the store. The files on
    // disk and the model in memory both hold them.
    void prepare(int n) {
        model.reset();
        Ch2Obj = nullptr;
        for (const std::string& f : {Cfg.LogPath, Cfg.TempPath, Cfg.ConfPath}) {
            fs::remove_all(f);
            ensureFolder(f);
        }
        ensureFolder(Cfg.LogPath + "h.2ch.net/bd");
        for (int i = 0; i < n; ++i) {
            testsupport::writeFile(Cfg.LogPath + relOf(i), sj("名無し<><>2024/01/01<>本文<>t") + std::to_string(i) + "\n");
            testsupport::writeFile(Cfg.LogPath + "h.2ch.net/bd/" + keyOf(i) + ".idx", "idx");
        }
        TCh2Object& m = makeModel();
        m.BookMarkLines.clear();
        m.StoreLines.clear();
        m.BookMarkLines.add("0\troot\t\t\t0\t0\t0");
        m.StoreLines.add("0\tstore\t\t\t0\t0\t0");
        for (int i = 0; i < n; ++i) {
            const std::string line = "\t1\tt" + std::to_string(i) + "\tbd\t" + datUrlOf(i) + "\t0\t0\t0";
            if (i < n / 3)
                m.BookMarkLines.add(line);
            else if (i < 2 * n / 3)
                m.StoreLines.add(line);
            m.NetList[0]->ResLines.add(datUrlOf(i) + "=1\t2000");
        }
        ASSERT_TRUE(m.SaveLists(0));
        ASSERT_TRUE(m.SaveLists(1));
        ASSERT_TRUE(m.NetList[0]->SaveList(0));
    }
    std::string listFiles() const {
        return readFile(Cfg.ConfPath + "BookMark.txt") + readFile(Cfg.ConfPath + "Store.txt") +
               readFile(model->NetList[0]->Folder() + "GetResList.txt");
    }
    // What a stop at any moment must leave: no list line names a log that
    // has gone, no index without its log, no log lost.
    void expectTrueOnDisk(int n) {
        const std::string lists = listFiles();
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(relOf(i));
            const bool there = fileExists(Cfg.LogPath + relOf(i));
            if (!there) {
                EXPECT_EQ(lists.find(keyOf(i)), std::string::npos) << "a list names a moved log";
            }
            EXPECT_TRUE(there || fileExists(Cfg.TempPath + keyOf(i) + ".dat")) << "log lost";
            if (fileExists(Cfg.LogPath + "h.2ch.net/bd/" + keyOf(i) + ".idx")) {
                EXPECT_TRUE(there) << "an index left without its log";
            }
        }
    }
    LogDeletionLists listsOf(TCh2Object& m) {
        LogDeletionLists l;
        l.favourites = &m.BookMarkLines;
        l.store = &m.StoreLines;
        l.nets.push_back({0, &m.NetList[0]->ResLines});
        l.saveTree = [&m](int t) { return m.SaveLists(t); };
        l.saveNet = [&m](int) { return m.NetList[0]->SaveList(0); };
        return l;
    }
};

TEST_F(LogDeletionTest, KilledAtAnyMomentLeavesNoListNamingAGoneLog)
{
    constexpr int kLogs = 30;
    // The dialog's delete of every row, run in a child that is killed.
    auto deleteAll = [](const std::function<void()>& ready) {
        TDlgLogUtil dlg(nullptr, 0);
        dlg.ScanLogs();
        dlg.LsvLogList->selectAll();
        ready();
        dlg.ActDeleteExecute();
    };
    prepare(kLogs);
    long whole = 0;
    killharness::runChild(deleteAll, -1, &whole);
    ASSERT_FALSE(fileExists(Cfg.LogPath + relOf(0)));  // the uncut run deletes
    expectTrueOnDisk(kLogs);
    std::mt19937 random(7);
    int cut = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        prepare(kLogs);
        const long delay = std::uniform_int_distribution<long>(0, whole)(random);
        cut += killharness::runChild(deleteAll, delay) ? 1 : 0;
        expectTrueOnDisk(kLogs);
        if (HasFailure())
            break;
    }
    EXPECT_GT(cut, 0);
}

TEST_F(LogDeletionTest, StoppedBetweenItsTwoMovesALogStaysWithoutItsIndexNeverTheReverse)
{
    prepare(1);
    killharness::runChild(
        [](const std::function<void()>&) {
            setLogMoveProbe([](const char* step) {
                if (std::string(step) == "index-moved")
                    ::_exit(9);
            });
            TCh2Object& m = *Ch2Obj;
            LogDeletionLists lists;
            lists.favourites = &m.BookMarkLines;
            lists.store = &m.StoreLines;
            lists.nets.push_back({0, &m.NetList[0]->ResLines});
            lists.saveTree = [&m](int t) { return m.SaveLists(t); };
            lists.saveNet = [&m](int) { return m.NetList[0]->SaveList(0); };
            deleteLogs(Cfg.LogPath, Cfg.TempPath, {{relOf(0), datUrlOf(0), 0}}, lists);
        },
        -1);
    // The index went first; the log is still whole where it was.
    EXPECT_TRUE(fileExists(Cfg.LogPath + relOf(0)));
    EXPECT_TRUE(fileExists(Cfg.TempPath + keyOf(0) + ".idx"));
    EXPECT_FALSE(fileExists(Cfg.TempPath + keyOf(0) + ".dat"));
    expectTrueOnDisk(1);
}

TEST_F(LogDeletionTest, ADeletedLogTakesOutTheLineOfItsOwnHostBoardAndKeyOnly)
{
    // Each list holds a line that must stay before the thread's own.
    const std::string key = "http://h.2ch.net/bd/dat/1500000000.dat";
    struct Case {
        const char* name;
        std::string other;
    } cases[] = {
        {"the same key on another board", "http://h.2ch.net/other/dat/1500000000.dat"},
        {"the same key and board on another host", "http://h2.2ch.net/bd/dat/1500000000.dat"},
        {"a board whose name ends like it", "http://h.2ch.net/xbd/dat/1500000000.dat"},
        {"a board whose name begins like it", "http://h.2ch.net/bdplus/dat/1500000000.dat"},
        {"a key that ends like it", "http://h.2ch.net/bd/dat/91500000000.dat"},
        {"a host whose name ends in its name", "http://xh.2ch.net/bd/dat/1500000000.dat"},
        {"a host whose name begins with its name", "http://h.2ch.net.evil/bd/dat/1500000000.dat"},
        {"the same name on another port", "http://h.2ch.net:8080/bd/dat/1500000000.dat"},
        {"its host as a folder of another's path", "http://other.example/h.2ch.net/bd/dat/1500000000.dat"},
        {"the same host, board name and key in another folder", "http://h.2ch.net/x/bd/dat/1500000000.dat"},
        {"the same host and key on a board in a folder of it", "http://h.2ch.net/bd/c/dat/1500000000.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringList favourites, store, fetched;
        for (StringList* l : {&favourites, &store}) {
            l->add("0\troot\t\t\t0\t0\t0");
            l->add("\t1\tother\tbd\t" + c.other + "\t0\t0\t0");
            l->add("\t1\tmine\tbd\t" + key + "\t0\t0\t0");
        }
        fetched.add(c.other + "=1\t100");
        fetched.add(key + "=1\t100");
        LogDeletionLists lists;
        lists.favourites = &favourites;
        lists.store = &store;
        lists.nets.push_back({0, &fetched});
        EXPECT_EQ(removeLogLines(key, 0, lists), 1 | 2 | 4);
        for (StringList* l : {&favourites, &store}) {
            ASSERT_EQ(l->count(), 2);
            EXPECT_NE((*l)[1].find(c.other), std::string::npos);
        }
        EXPECT_EQ(fetched.lines(), std::vector<std::string>{c.other + "=1\t100"});
    }
}

TEST_F(LogDeletionTest, TheThreadsLineIsFoundWhicheverSchemeItHas)
{
    const std::string key = "http://h.2ch.net/bd/dat/1500000000.dat";
    for (const char* mine : {"https://h.2ch.net/bd/dat/1500000000.dat", "http://h.2ch.net/bd/dat/1500000000.dat"}) {
        SCOPED_TRACE(mine);
        StringList favourites;
        favourites.add("0\troot\t\t\t0\t0\t0");
        favourites.add(std::string("\t1\tmine\tbd\t") + mine + "\t0\t0\t0");
        LogDeletionLists lists;
        lists.favourites = &favourites;
        EXPECT_EQ(removeLogLines(key, -1, lists), 1);
        EXPECT_EQ(favourites.count(), 1);
    }
}

TEST_F(LogDeletionTest, AListThatCannotBeWrittenStopsTheDeletionBeforeAnyMove)
{
    prepare(3);
    TCh2Object& m = *model;
    const std::string favouritesBefore = m.BookMarkLines.text();
    LogDeletionLists lists = listsOf(m);
    lists.saveNet = [](int) { return false; };  // a full disk
    const LogDeletionOutcome out = deleteLogs(Cfg.LogPath, Cfg.TempPath, {{relOf(0), datUrlOf(0), 0}}, lists);
    EXPECT_EQ(out.results, std::vector<int>{0});
    ASSERT_EQ(out.unsaved.size(), 1u);
    EXPECT_TRUE(fileExists(Cfg.LogPath + relOf(0)));
    EXPECT_TRUE(fileExists(Cfg.LogPath + "h.2ch.net/bd/" + keyOf(0) + ".idx"));
    // The lines are back in memory and in the file written before the failure.
    EXPECT_EQ(m.BookMarkLines.text(), favouritesBefore);
    EXPECT_EQ(m.NetList[0]->ResLines.count(), 3);
    EXPECT_NE(readFile(Cfg.ConfPath + "BookMark.txt").find(keyOf(0)), std::string::npos);
}

// A list that cannot be saved is named in the box with its folders as
// they read, under a data root with a Japanese name.
TEST_F(LogDeletionTest, AListThatCannotBeSavedIsNamedWithItsFoldersReadable)
{
    useDataRoot(root.path() + "2ちゃんねる/");
    prepare(3);
    // A folder stands where the fetched-threads list would be renamed to.
    const std::string list = model->NetList[0]->Folder() + "GetResList.txt";
    fs::remove(list);
    ASSERT_TRUE(ensureFolder(list));
    TDlgLogUtil dlg(nullptr, 0);
    dlg.DeleteLog(relOf(0), datUrlOf(0), 0);
    ASSERT_FALSE(boxes.texts.empty());
    const QString text = QString::fromStdString(boxes.texts.back());
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("次のファイルを保存できませんでした。"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(list))) << text.toStdString();
    EXPECT_TRUE(fileExists(Cfg.LogPath + relOf(0)));
}

TEST_F(LogDeletionTest, ALogThatCannotBeMovedKeepsItsLines)
{
    prepare(3);
    TCh2Object& m = *model;
    LogDeletionLists lists = listsOf(m);
    // Log 0 moves; for log 1 the temporary folder is not there.
    const std::vector<LogToDelete> logs = {{relOf(0), datUrlOf(0), 0}, {relOf(1), datUrlOf(1), 0}};
    const LogDeletionOutcome one = deleteLogs(Cfg.LogPath, Cfg.TempPath, {logs[0]}, lists);
    EXPECT_EQ(one.results, std::vector<int>{1});
    const LogDeletionOutcome two = deleteLogs(Cfg.LogPath, Cfg.TempPath + "missing/", {logs[1]}, lists);
    EXPECT_EQ(two.results, std::vector<int>{0});
    EXPECT_EQ(two.unmoved, std::vector<std::string>{relOf(1)});
    EXPECT_TRUE(fileExists(Cfg.LogPath + relOf(1)));
    EXPECT_TRUE(fileExists(Cfg.LogPath + "h.2ch.net/bd/" + keyOf(1) + ".idx"));
    // Log 1 (in the store) keeps its lines, in memory and on disk; log 0's went.
    EXPECT_NE(m.StoreLines.text().find(keyOf(1)), std::string::npos);
    EXPECT_NE(readFile(Cfg.ConfPath + "Store.txt").find(keyOf(1)), std::string::npos);
    EXPECT_NE(readFile(m.NetList[0]->Folder() + "GetResList.txt").find(keyOf(1)), std::string::npos);
    EXPECT_EQ(listFiles().find(keyOf(0)), std::string::npos);
    expectTrueOnDisk(3);
}

TEST_F(LogDeletionTest, LogsWithoutAKeyMoveAloneAndMissingLogsCountAsDone)
{
    prepare(2);
    TCh2Object& m = *model;
    LogDeletionLists lists = listsOf(m);
    const std::string before = listFiles();
    const LogDeletionOutcome out =
        deleteLogs(Cfg.LogPath, Cfg.TempPath, {{relOf(0), "", -1}, {"h.2ch.net/bd/9.dat", datUrlOf(1), 0}}, lists);
    EXPECT_EQ(out.results, (std::vector<int>{1, 1}));
    EXPECT_FALSE(fileExists(Cfg.LogPath + relOf(0)));
    EXPECT_TRUE(fileExists(Cfg.TempPath + keyOf(0) + ".idx"));
    // No line named by either went.
    EXPECT_EQ(listFiles(), before);
    EXPECT_EQ(m.BookMarkLines.count(), 1);
}

// Logs of the given sizes (bytes), newest first; "F" marks a favourite.
struct LimitCase {
    const char* name;
    std::vector<std::pair<int, bool>> logs;
    std::vector<bool> candidates;
};

TEST_F(LogDeletionTest, ClearingRuleEdges)
{
    const LimitCase cases[] = {
        // Running totals 0, 512,000, 1,024,000: equal to the limit is not above it.
        {"kept equal to the limit", {{512000, false}, {512000, false}, {512000, false}, {512000, false}},
         {false, false, false, true}},
        // The newest log, protected and alone over the limit, stays and counts.
        {"protected newest", {{2000000, true}, {100, false}, {100, false}}, {false, true, true}},
        // A favourite in the middle counts toward the limit.
        {"favourite counts", {{600000, false}, {600000, true}, {100, false}}, {false, false, true}},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Cfg.LogPath);
        ensureFolder(Cfg.LogPath);
        StringList favourites, store, fetched;
        favourites.add("0\troot\t\t\t0\t0\t0");
        for (size_t i = 0; i < c.logs.size(); ++i) {
            writeLog(relOf(static_cast<int>(i)), "t", static_cast<size_t>(c.logs[i].first),
                     2000000000 - static_cast<time_t>(i));
            if (c.logs[i].second)
                favourites.add("\t1\tt\tbd\t" + datUrlOf(static_cast<int>(i)) + "\t0\t0\t0");
        }
        LogScanInput in;
        in.logRoot = Cfg.LogPath;
        in.limitBytes = 1024000;
        in.favourites = &favourites;
        in.store = &store;
        in.nets.push_back({0, &fetched});
        const LogScanResult r = scanLogs(in);
        ASSERT_EQ(r.logs.size(), c.candidates.size());
        for (size_t i = 0; i < r.logs.size(); ++i) {
            EXPECT_EQ(r.logs[i].relPath, relOf(static_cast<int>(i)));
            EXPECT_EQ(r.logs[i].candidate, c.candidates[i]) << i;
            if (c.logs[i].second) {
                EXPECT_EQ(r.logs[i].status, "B");
            }
        }
    }
}

TEST_F(LogDeletionTest, DoubleClickShowsTheRawLineAndOpensNothing)
{
    prepare(1);
    TCh2Object& m = *model;
    writeLog("h.2ch.net/bd/1600000000.dat", "unregistered", 100, 1700000000);  // older
    TDlgLogUtil dlg(nullptr, 0);
    dlg.ScanLogs();
    ASSERT_EQ(dlg.listModel()->rowCount(), 2);
    struct Row {
        int row;
        std::string shown;
    } rows[] = {
        {0, datUrlOf(0) + "=1\t2000"},
        {1, "GetResListから見つからず、BBSモードが不明です。"},
    };
    for (const Row& r : rows) {
        boxes.texts.clear();
        dlg.LsvLogList->setCurrentIndex(dlg.listModel()->index(r.row, 1));
        dlg.LsvLogListDblClick();
        EXPECT_EQ(boxes.texts, std::vector<std::string>{r.shown});
    }
    // Nothing was opened: no board, no thread, no request.
    EXPECT_TRUE(m.NetList[0]->Boards.empty());
    // With nothing selected nothing happens.
    boxes.texts.clear();
    dlg.LsvLogList->setCurrentIndex({});
    dlg.LsvLogListDblClick();
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(LogDeletionTest, WindowKeepsItsSizeAndASavedSizeFitsTheScreen)
{
    makeModel();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        int left, width;
    } cases[] = {
        {"as saved", screen.left() + 50, 700},
        {"run away", -604, 22118},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cfg.LogUtil.Form_Left = c.left;
        Cfg.LogUtil.Form_Top = screen.top() + 40;
        Cfg.LogUtil.Form_Width = c.width;
        Cfg.LogUtil.Form_Height = 400;
        TDlgLogUtil dlg(nullptr, 0);
        dlg.show();
        runEvents(50);
        const QRect first = dlg.geometry();
        const QRect frame = dlg.frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                            << frame.height();
        if (c.width + 50 < screen.width()) {
            EXPECT_EQ(first.width(), c.width);
        }
        // Some rounds of layout and resizing later it is still that size.
        runEvents(300);
        EXPECT_EQ(dlg.geometry().size(), first.size());
        dlg.close();
        EXPECT_LE(Cfg.LogUtil.Form_Width, screen.width());
    }
}

}  // namespace

namespace {

// The letters the tool bar shows are keys: Alt and the letter press the
// button, wherever the focus is in the window.
TEST_F(LogDeletionTest, AltAndTheLetterShownOnAButtonPressIt)
{
    makeModel();
    TDlgLogUtil dlg(nullptr, 0);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg, testsupport::kLiveness));
    for (const std::string& fault : testsupport::acceleratorFaults(&dlg))
        ADD_FAILURE() << fault;
    dlg.LsvLogList->setFocus();
    QTest::keyClick(dlg.LsvLogList, Qt::Key_X, Qt::AltModifier);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !dlg.isVisible(); })) << "終了(X) closes the window";
}

}  // namespace
