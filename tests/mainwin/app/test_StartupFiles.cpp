// Files the main window's start-up and shut-down read and write on their
// own: the tab history, the temporary folder, the main board-list check.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <functional>

#include "mainwin/window/TDownLoad.h"
#include "mainwin/panes/TabHistory.h"
#include "mainwin/app/TempFolder.h"
#include "model/ModelFixture.h"
#include "support/TestSupport.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

TEST(TabHistory, ThreadLinesKeepThreadsAndOnlyChosenWebPages)
{
    const std::string info = "http://info.example/soft/info.html";
    const std::vector<ThreadTabEntry> tabs = {
        {true, "http://h.example/test/read.cgi/b/1/", ""},
        {false, "", "http://web.example/page.html"},
        {false, "", "http://info.example/soft/"},  // within the information page's address
        {false, "", ""},
        {true, "http://h.example/test/read.cgi/b/2/", ""},
    };
    EXPECT_EQ(threadHistoryLines(tabs, false, info),
              (std::vector<std::string>{"http://h.example/test/read.cgi/b/1/", "http://h.example/test/read.cgi/b/2/"}));
    EXPECT_EQ(threadHistoryLines(tabs, true, info),
              (std::vector<std::string>{"http://h.example/test/read.cgi/b/1/", "http://web.example/page.html",
                                        "http://h.example/test/read.cgi/b/2/"}));
}

// Tabs of the last run that were never opened are kept first; a current tab
// is added unless one of them is the same address, however it is spelt.
TEST(TabHistory, UnrestoredLinesComeFirstAndAnAddressOnce)
{
    const std::vector<std::string> unrestored = {"https://BBS.example.jp:443/test/read.cgi/b/1/", "about:blank"};
    const std::vector<std::string> current = {"https://bbs.example.jp/test/read.cgi/b/1/",
                                              "https://bbs.example.jp/test/read.cgi/b/2/", "about:blank"};
    const std::vector<std::string> expected = {"https://BBS.example.jp:443/test/read.cgi/b/1/", "about:blank",
                                               "https://bbs.example.jp/test/read.cgi/b/2/"};
    EXPECT_EQ(keepUnrestoredLines(unrestored, current), expected);
}

TEST(TabHistory, RestoreOpensBoardsThenThreadsAndStopsAtAMissingFile)
{
    TempDir conf;
    ASSERT_TRUE(saveHistoryLines(conf.file(kBoardHistoryFile), {" http://h.example/a/ ", "", "http://h.example/b/"}));
    EXPECT_EQ(readFile(conf.file(kBoardHistoryFile)), " http://h.example/a/ \r\n\r\nhttp://h.example/b/\r\n");

    std::vector<std::string> opened;
    auto open = [&opened](const std::string& url) { opened.push_back(url); };

    // Without the thread file the boards open and the call reports the gap.
    EXPECT_FALSE(restoreTabHistory(conf.path(), open));
    EXPECT_EQ(opened, (std::vector<std::string>{"http://h.example/a/", "http://h.example/b/"}));

    writeFile(conf.file(kThreadHistoryFile), "http://h.example/test/read.cgi/a/1/\r\n");
    opened.clear();
    EXPECT_TRUE(restoreTabHistory(conf.path(), open));
    EXPECT_EQ(opened, (std::vector<std::string>{"http://h.example/a/", "http://h.example/b/",
                                                "http://h.example/test/read.cgi/a/1/"}));

    // Without the board file nothing opens at all.
    ::unlink(conf.file(kBoardHistoryFile).c_str());
    opened.clear();
    EXPECT_FALSE(restoreTabHistory(conf.path(), open));
    EXPECT_TRUE(opened.empty());
}

TEST(TempFolder, RemovesOnlyOwnFilesAndNeverFollowsLinks)
{
    TempDir root;
    const std::string temp = root.file("temp/");
    writeFile(temp + "a.jpg", "a");
    writeFile(temp + "b.txt", "b");
    writeFile(temp + "sub/kept.txt", "in a folder");
    writeFile(root.file("outside.txt"), "outside");
    writeFile(root.file("outdir/inner.txt"), "inner");
    ASSERT_EQ(::symlink(root.file("outside.txt").c_str(), (temp + "link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(root.file("outdir").c_str(), (temp + "linkdir").c_str()), 0);

    EXPECT_EQ(emptyTempFolder(temp), 2);
    EXPECT_FALSE(fileExists(temp + "a.jpg"));
    EXPECT_FALSE(fileExists(temp + "b.txt"));
    EXPECT_EQ(readFile(temp + "sub/kept.txt"), "in a folder");
    EXPECT_EQ(readFile(root.file("outside.txt")), "outside");
    EXPECT_EQ(readFile(root.file("outdir/inner.txt")), "inner");
    struct stat st {};
    EXPECT_EQ(::lstat((temp + "link.txt").c_str(), &st), 0) << "a link is not the program's file";

    // A temporary folder that is itself a link is left alone.
    writeFile(root.file("real/x.dat"), "x");
    ASSERT_EQ(::symlink(root.file("real").c_str(), root.file("temp2").c_str()), 0);
    EXPECT_EQ(emptyTempFolder(root.file("temp2/")), -1);
    EXPECT_TRUE(fileExists(root.file("real/x.dat")));
    EXPECT_EQ(emptyTempFolder(root.file("missing/")), -1);
    EXPECT_EQ(emptyTempFolder(""), -1);

    // Emptied at exit only when it lies inside the data root.
    testsupport::TempDir elsewhere;
    writeFile(elsewhere.file("keep.txt"), "keep");
    writeFile(temp + "c.txt", "c");
    EXPECT_EQ(emptyTempFolder(elsewhere.path(), root.path()), -1);
    EXPECT_TRUE(fileExists(elsewhere.file("keep.txt")));
    EXPECT_EQ(emptyTempFolder(root.path(), root.path()), -1);
    EXPECT_EQ(emptyTempFolder(temp, root.path()), 1);
    EXPECT_EQ(emptyTempFolder(root.file("temp2/"), root.path()), -1);  // a link, even one inside
}

// The arguments /proc shows of process pid.
std::string commandLineOf(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
    return fileExists(path) ? readFile(path) : std::string();
}

// What the exit leaves in the temporary folder besides folders and links:
// the files kept by name (one an outside editor of this run works on, or
// one the user was told is kept), and those a running program names on its
// command line (an editor an earlier run started); the rest goes.
TEST(TempFolder, KeepsFilesKeptByNameAndFilesARunningProgramNames)
{
    using testsupport::kLiveness;
    TempDir root;
    const std::string temp = root.file("temp/");
    for (const char* name : {"Edit-1.txt", "Edit-2.txt", "Edit-3.txt", "Find.txt"})
        writeFile(temp + name, name);

    // An editor of an earlier run, still at work on Edit-3.txt.
    const std::string edited = temp + "Edit-3.txt";
    pid_t editor = 0;
    char* argv[] = {const_cast<char*>("tail"), const_cast<char*>("-f"), const_cast<char*>(edited.c_str()), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawnp(&editor, "tail", &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    // Ended by its id however the test ends.
    struct Ender {
        pid_t& pid;
        ~Ender()
        {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } ender{editor};
    QElapsedTimer waited;
    waited.start();
    while (commandLineOf(editor).find(edited) == std::string::npos && waited.elapsed() < kLiveness)
        ::usleep(10000);
    ASSERT_NE(commandLineOf(editor).find(edited), std::string::npos) << "the editor runs";

    EXPECT_EQ(emptyTempFolder(temp, root.path(), {"Edit-1.txt"}), 2);
    EXPECT_EQ(readFile(temp + "Edit-1.txt"), "Edit-1.txt") << "kept by name";
    EXPECT_FALSE(fileExists(temp + "Edit-2.txt"));
    EXPECT_EQ(readFile(edited), "Edit-3.txt") << "a running editor names it";
    EXPECT_FALSE(fileExists(temp + "Find.txt"));

    // Once no editor uses them and they are kept by name no longer, an exit
    // empties them too.
    ::kill(editor, SIGKILL);
    ASSERT_EQ(::waitpid(editor, nullptr, 0), editor);
    editor = 0;
    EXPECT_EQ(emptyTempFolder(temp, root.path()), 2);
    EXPECT_FALSE(fileExists(temp + "Edit-1.txt"));
    EXPECT_FALSE(fileExists(edited));
}

class BoardListCheck : public modeltest::ModelFixture {};

TEST_F(BoardListCheck, MissingOrShortMainListCounts)
{
    const std::string file = mainFolder() + "board.txt";
    auto listOf = [](int lines) {
        std::string text;
        for (int i = 0; i < lines; ++i)
            text += i % 5 == 0 ? sj("【カテゴリ】\t0\r\n") : "board\thttp://h.example/b" + std::to_string(i) + "/\r\n";
        return text;
    };
    struct Case {
        const char* name;
        int lines;  // -1: no file
        bool missing;
    };
    const Case cases[] = {{"no board.txt", -1, true}, {"19 lines", 19, true}, {"20 lines", 20, false},
                          {"empty file", 0, true}};
    for (const Case& c : cases) {
        model.reset();
        ::unlink(file.c_str());
        if (c.lines >= 0)
            writeAt(file, listOf(c.lines));
        makeModel();
        EXPECT_EQ(mainBoardListMissing(*model), c.missing) << c.name;
    }
}

}  // namespace

namespace {

// Counts the paint events a window gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};


}  // namespace

// The start-up work (browser views, restored tabs) must not hold up the first
// picture of the window: it runs only once the window has been painted.
TEST(StartupWork, RunsAfterTheShownWindowsFirstPaint)
{
    QWidget window;
    PaintCounter counter;
    window.installEventFilter(&counter);
    window.resize(200, 100);
    window.show();
    int paintsWhenRun = -1;
    TDownLoad::Start(&window, [&] { paintsWhenRun = counter.paints; });
    ASSERT_TRUE(testsupport::spinUntil([&] { return paintsWhenRun >= 0; }));
    EXPECT_GE(paintsWhenRun, 1);
}

TEST(StartupWork, RunsForAHiddenWindowAndIsDroppedWithItsWindow)
{
    bool ran = false;
    {
        QWidget hidden;
        TDownLoad::Start(&hidden, [&] { ran = true; });
        ASSERT_TRUE(testsupport::spinUntil([&] { return ran; }));
    }
    bool late = false;
    {
        auto* shown = new QWidget;
        shown->show();
        TDownLoad::Start(shown, [&] { late = true; });
        delete shown;  // gone before its first paint was handled
    }
    // Past the fallback for a window never painted (a coarse timer of two
    // seconds may fall due a twentieth late): nothing of it is left to run.
    ASSERT_TRUE(testsupport::runPastTimers(TDownLoad::kNoPaintFallbackMs + TDownLoad::kNoPaintFallbackMs / 20));
    EXPECT_FALSE(late);
}
