#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "shared/settings/Settings.h"
#include "shared/files/StoredLogs.h"
#include "support/TestSupport.h"

namespace {

const char* const kThread = "https://bbs.example.jp/b/dat/1000000001.dat";

class StoredLogs : public ::testing::Test {
protected:
    testsupport::TempDir root;
    std::string savedLogPath;

    void SetUp() override
    {
        savedLogPath = Cfg.LogPath;
        Cfg.LogPath = root.path() + "log/";
        ensureFolder(Cfg.LogPath);
    }
    void TearDown() override { Cfg.LogPath = savedLogPath; }

    void put(const std::string& relPath, const std::string& bytes = "a<>b<>c<>d<>T\r\n")
    {
        const std::string path = Cfg.LogPath + relPath;
        ensureFolder(path.substr(0, path.rfind('/') + 1));
        testsupport::writeFile(path, bytes);
    }
};

// A log that an earlier version kept under the server as it was written is
// the thread's log, read where it is. Only the server's spelling may differ:
// the path below it is the server's to read, letter case and all, and a
// folder counts as the server only when its name is a host and port and
// nothing else.
TEST_F(StoredLogs, ALogUnderAnotherSpellingIsTheThreadsLog)
{
    const struct {
        const char* stored;
        bool isThreadsLog;
    } cases[] = {
        {"bbs.example.jp/b/1000000001.dat", true},
        {"bbs.example.jp:443/b/1000000001.dat", true},
        {"BBS.example.jp/b/1000000001.dat", true},
        {"bbs.example.jp:80/b/1000000001.dat", true},
        {"bbs%2Eexample.jp/b/1000000001.dat", true},
        {"BBS.EXAMPLE.JP:443/b/1000000001.dat", true},
        // Another server, board or thread.
        {"bbs.example.jp:8443/b/1000000001.dat", false},
        {"bbs.example.jp./b/1000000001.dat", false},
        {"abbs.example.jp/b/1000000001.dat", false},
        {"bbs.example.jp/x/b/1000000001.dat", false},
        {"bbs.example.jp/b/11000000001.dat", false},
        {"bbs.example.jp/B/1000000001.dat", false},
        {"BBS.EXAMPLE.JP/B/1000000001.DAT", false},
        {"bbs.example.jp/b/1000000001.DAT", false},
        // Names that hold more than a host and port.
        {"user@bbs.example.jp/b/1000000001.dat", false},
        {"bbs.example.jp#x/b/1000000001.dat", false},
        {"bbs.example.jp?y/b/1000000001.dat", false},
        {"bbs.example.jp:443#x/b/1000000001.dat", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        testsupport::TempDir fresh;
        Cfg.LogPath = fresh.path();
        put(c.stored);
        EXPECT_EQ(StoredThreadLog(kThread), c.isThreadsLog ? c.stored : "");
        EXPECT_EQ(StoredThreadLogs(kThread).size(), c.isThreadsLog ? 1u : 0u);
        EXPECT_EQ(LogPathNamesThread(c.stored, kThread), c.isThreadsLog);
    }
}

// Two boards whose folders differ in letter case only are two boards to the
// server: neither reads, nor is given, the other's log.
TEST_F(StoredLogs, APathInOtherLetterCaseIsAnotherThread)
{
    put("localhost/REALTEST/1000000001.dat", "upper\r\n");
    EXPECT_EQ(StoredThreadLog("http://localhost/realtest/dat/1000000001.dat"), "");
    EXPECT_TRUE(StoredThreadLogs("http://localhost/realtest/dat/1000000001.dat").empty());
    EXPECT_EQ(StoredThreadLog("http://LOCALHOST/REALTEST/dat/1000000001.dat"), "localhost/REALTEST/1000000001.dat");
    put("localhost/realtest/1000000001.dat", "lower\r\n");
    EXPECT_EQ(StoredThreadLog("http://localhost/realtest/dat/1000000001.dat"), "localhost/realtest/1000000001.dat");
    EXPECT_EQ(StoredThreadLogs("http://localhost/realtest/dat/1000000001.dat"),
              std::vector<std::string>({"localhost/realtest/1000000001.dat"}));
    EXPECT_EQ(StoredLogFolders("http://localhost/realtest/"), std::vector<std::string>({"localhost/realtest/"}));
    EXPECT_FALSE(LogPathNamesThread("localhost/REALTEST/1000000001.dat", "http://localhost/realtest/dat/1000000001.dat"));
}

TEST_F(StoredLogs, TheThreadsOwnPathComesFirstThenTheLongestLog)
{
    EXPECT_TRUE(StoredThreadLogs(kThread).empty());
    put("BBS.example.jp/b/1000000001.dat", "1\r\n");
    put("bbs.example.jp:443/b/1000000001.dat", "1\r\n2\r\n3\r\n");
    const std::vector<std::string> old = {"bbs.example.jp:443/b/1000000001.dat", "BBS.example.jp/b/1000000001.dat"};
    EXPECT_EQ(StoredThreadLogs(kThread), old);

    put("bbs.example.jp/b/1000000001.dat", "1\r\n");
    const std::vector<std::string> all = {"bbs.example.jp/b/1000000001.dat", "bbs.example.jp:443/b/1000000001.dat",
                                          "BBS.example.jp/b/1000000001.dat"};
    EXPECT_EQ(StoredThreadLogs(kThread), all);
    EXPECT_EQ(StoredThreadLog("http://BBS.example.jp:80/b/dat/1000000001.dat"), all[0]);
}

// A server's own folder is found by its name, whatever that name reads as
// without a scheme.
TEST_F(StoredLogs, AServersOwnFolderIsAlwaysItsOwn)
{
    put("bbs.example.jp:443/b/1000000001.dat");
    EXPECT_EQ(StoredThreadLog("http://bbs.example.jp:443/b/dat/1000000001.dat"), "bbs.example.jp:443/b/1000000001.dat");
    put("bbs.example.jp:80/b/1000000002.dat");
    EXPECT_EQ(StoredThreadLog("https://bbs.example.jp:80/b/dat/1000000002.dat"), "bbs.example.jp:80/b/1000000002.dat");
}

TEST_F(StoredLogs, ABoardsFolderUnderAnotherSpelling)
{
    EXPECT_EQ(StoredLogFolder("https://bbs.example.jp/b/"), "");
    put("BBS.example.jp:443/b/Board.ini", "1.dat=zavel\r\n");
    EXPECT_EQ(StoredLogFolder("https://bbs.example.jp/b/"), "BBS.example.jp:443/b/");
    EXPECT_EQ(StoredLogFolder("https://bbs.example.jp:8443/b/"), "");
    EXPECT_EQ(StoredLogFolder("https://bbs.example.jp/c/"), "");
    EXPECT_EQ(StoredLogFolder("https://bbs.example.jp/B/"), "");
    // A file of the board's name is no folder.
    put("bbs.example.jp/c", "x");
    EXPECT_EQ(StoredLogFolder("https://bbs.example.jp/c/"), "");

    ensureFolder(Cfg.LogPath + "bbs.example.jp/b/");
    EXPECT_EQ(StoredLogFolder("https://BBS.example.jp/b/"), "bbs.example.jp/b/");
}

}  // namespace
