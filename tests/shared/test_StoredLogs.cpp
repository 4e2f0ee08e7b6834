/*
 * Builds small log trees on disk and checks which stored logs and board folders are found for a
 * thread or board address when the server's name is spelled another way. The fixture points the
 * global Cfg.LogPath at a folder of the test's own, so a test puts its files there first and then
 * asks. Answers are paths relative to that folder, and an empty string or list means that nothing
 * was found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "shared/Settings.h"
#include "shared/StoredLogs.h"
#include "support/TestSupport.h"

namespace {

// The thread's own log path drops the scheme and the "dat/" part: bbs.example.jp/b/1000000001.dat.
const char* const kThread = "https://bbs.example.jp/b/dat/1000000001.dat";

class StoredLogs : public ::testing::Test {
protected:
    testsupport::TempDir root;
    std::string savedLogPath;

    // Cfg outlives the test, so the old path is kept here and put back in TearDown; otherwise
    // later tests would look for logs in this test's folder.
    void SetUp() override
    {
        savedLogPath = Cfg.LogPath;
        Cfg.LogPath = root.path() + "log/";
        ensureFolder(Cfg.LogPath);
    }
    void TearDown() override { Cfg.LogPath = savedLogPath; }

    // relPath is joined to Cfg.LogPath as it is, so that path must end in a slash. Folders are
    // made up to the last slash: "bbs.example.jp/b/Board.ini" creates bbs.example.jp/b/ too.
    void put(const std::string& relPath, const std::string& bytes = "a<>b<>c<>d<>T\r\n")
    {
        const std::string path = Cfg.LogPath + relPath;
        ensureFolder(path.substr(0, path.rfind('/') + 1));
        testsupport::writeFile(path, bytes);
    }
};

// A log that an earlier version kept under the address as it was written is
// the thread's log, read where it is.
TEST_F(StoredLogs, ALogUnderAnotherSpellingIsTheThreadsLog)
{
    // Ports 443 and 80 both match although kThread is https, while 8443 is another server. Letter
    // case is ignored in the board and file name too, not just in the host.
    const struct {
        const char* stored;
        bool isThreadsLog;
    } cases[] = {
        {"bbs.example.jp/b/1000000001.dat", true},
        {"bbs.example.jp:443/b/1000000001.dat", true},
        {"BBS.example.jp/b/1000000001.dat", true},
        {"bbs.example.jp:80/b/1000000001.dat", true},
        {"user@bbs.example.jp/b/1000000001.dat", true},
        {"bbs%2Eexample.jp/b/1000000001.dat", true},
        {"BBS.EXAMPLE.JP/B/1000000001.DAT", true},
        // Another server, board or thread.
        {"bbs.example.jp:8443/b/1000000001.dat", false},
        {"bbs.example.jp./b/1000000001.dat", false},
        {"abbs.example.jp/b/1000000001.dat", false},
        {"bbs.example.jp/x/b/1000000001.dat", false},
        {"bbs.example.jp/b/11000000001.dat", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // A new folder for each case: a log left by a matching case would otherwise be found in
        // the later ones that expect nothing.
        testsupport::TempDir fresh;
        Cfg.LogPath = fresh.path();
        put(c.stored);
        EXPECT_EQ(StoredThreadLog(kThread), c.isThreadsLog ? c.stored : "");
        EXPECT_EQ(LogPathNamesThread(c.stored, kThread), c.isThreadsLog);
    }
}

TEST_F(StoredLogs, TheThreadsOwnPathComesFirstThenTheLongestLog)
{
    EXPECT_TRUE(StoredThreadLogs(kThread).empty());
    put("BBS.example.jp/b/1000000001.dat", "1\r\n");
    put("bbs.example.jp:443/b/1000000001.dat", "1\r\n2\r\n3\r\n");
    const std::vector<std::string> old = {"bbs.example.jp:443/b/1000000001.dat", "BBS.example.jp/b/1000000001.dat"};
    EXPECT_EQ(StoredThreadLogs(kThread), old);

    // The own path comes first although its log has 3 bytes and the one under :443 has 9. This
    // needs a file system that tells BBS from bbs, or this log would overwrite the first.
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
    // Each port here is the other scheme's default, so it belongs to the server's own folder name.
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
    // A file of the board's name is no folder.
    put("bbs.example.jp/c", "x");
    EXPECT_EQ(StoredLogFolder("https://bbs.example.jp/c/"), "");

    // Even empty, the folder under the board's own spelling wins over BBS.example.jp:443/b/, which
    // holds Board.ini.
    ensureFolder(Cfg.LogPath + "bbs.example.jp/b/");
    EXPECT_EQ(StoredLogFolder("https://BBS.example.jp/b/"), "bbs.example.jp/b/");
}

}  // namespace
