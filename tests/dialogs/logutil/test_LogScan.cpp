// The log utility: sizes, marks and the clearing rule of the scan, the
// moves into the temporary folder, and the dialog's delete.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QItemSelectionModel>

#include <filesystem>
#include <unistd.h>

#include "ToolsFixture.h"
#include "dialogs/logutil/LogScan.h"
#include "dialogs/logutil/TDlgLogUtil.h"
#include "model/objects/TCh2Board.h"

using namespace toolstest;
using testsupport::fileExists;
using testsupport::readFile;

namespace {

// Holds the three lists a scan reads its marks from. A test writes logs to disk, fills the lists
// and calls scan, which hands both to scanLogs; the lists are passed by address, so a change to
// them counts from the next scan on.
class LogScanTest : public ToolsTest {
protected:
    // The limit is in bytes, and 0 means no limit, so no log becomes a candidate. The 0 stored
    // beside the fetched list is the kind that comes back in LogEntry::kind and ends a mark such
    // as "GB-0".
    LogScanResult scan(int64_t limit) {
        LogScanInput in;
        in.logRoot = Cfg.LogPath;
        in.limitBytes = limit;
        in.favourites = &favourites;
        in.store = &store;
        in.nets.push_back({0, &fetched});
        return scanLogs(in);
    }
    // The result points into r.logs, so r must be kept in a variable for as long as the entry is
    // used. A path that was not listed gives nullptr.
    const LogEntry* find(const LogScanResult& r, const std::string& rel) {
        for (const LogEntry& e : r.logs)
            if (e.relPath == rel) return &e;
        return nullptr;
    }
    StringList favourites, store, fetched;
};

// A log is a candidate when the sizes kept before it, newest first, add up to more than the limit.
// In the marks "*" is a candidate, "G" a log with a fetched line, and "B" a favourite.
TEST_F(LogScanTest, ClearingRuleKeepsTheNewestUpToTheLimit)
{
    // Logs of 600,000 bytes, newest first a to e; the limit is 1 (1,024,000 bytes).
    const char* names[] = {"a", "b", "c", "d", "e"};
    // Each log is 100 seconds older than the one before, so the scan order is fixed and does not
    // hang on equal times.
    for (int i = 0; i < 5; ++i)
        writeLog(std::string("h.2ch.net/bd/100000000") + std::to_string(i) + ".dat", names[i], 600000, 2000000000 - i * 100);
    favourites.add("0\troot\t\t\t0\t0\t0");
    // The favourite is the oldest log, which by its place alone would be a candidate.
    favourites.add("\t1\te\tbd\thttp://h.2ch.net/bd/dat/1000000004.dat\t0\t0\t0");
    fetched.add("http://h.2ch.net/bd/dat/1000000004.dat=5\t600000");
    fetched.add("http://h.2ch.net/bd/dat/1000000002.dat=5\t600000");
    const LogScanResult r = scan(1024000);
    struct Row {
        const char* rel;
        const char* status;
        bool candidate;
    } rows[] = {
        {"h.2ch.net/bd/1000000000.dat", "", false},     // total 0 before it
        {"h.2ch.net/bd/1000000001.dat", "", false},     // 600,000: not above the limit
        {"h.2ch.net/bd/1000000002.dat", "*G-0", true},  // 1,200,000 kept before it
        {"h.2ch.net/bd/1000000003.dat", "*", true},
        {"h.2ch.net/bd/1000000004.dat", "GB-0", false}, // a favourite always stays
    };
    // The loop below indexes r.logs up to 4, so a shorter list must end the test here.
    ASSERT_EQ(r.logs.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].rel);
        EXPECT_EQ(r.logs[i].relPath, rows[i].rel);  // newest first
        EXPECT_EQ(r.logs[i].status, rows[i].status);
        EXPECT_EQ(r.logs[i].candidate, rows[i].candidate);
        EXPECT_EQ(r.logs[i].size, 600000);
    }
    EXPECT_EQ(sjisToUtf8(r.logs[0].title), "a");
    // The total covers all five logs of 600,000 bytes, candidates included.
    EXPECT_EQ(r.totalSize, 3000000);
    EXPECT_EQ(r.logs[2].key, "http://h.2ch.net/bd/dat/1000000002.dat");
    EXPECT_EQ(r.logs[2].kind, 0);
    // No limit, no candidates.
    for (const LogEntry& e : scan(0).logs)
        EXPECT_FALSE(e.candidate) << e.relPath;
}

// Eight files are written and four are logs: the two .dat files of the board, sub.txt and the past
// log under kako. The index, subject.txt, Board.ini and the charset file are left out.
TEST_F(LogScanTest, OnlyLogsAreListedAndMarksNameWholeKeys)
{
    writeLog("h.2ch.net/bd/1000000001.dat", "one", 100, 2000000000);
    // This name contains the other log's whole file name as its ending, so a search for
    // "1000000001.dat" without a check of what stands before it would mark it too.
    writeLog("h.2ch.net/bd/11000000001.dat", "eleven", 100, 2000000001);
    writeLog("h.2ch.net/bd/1000000001.idx", "idx", 100, 2000000002);
    writeLog("h.2ch.net/bd/subject.txt", "s", 100, 2000000003);
    writeLog("h.2ch.net/bd/Board.ini", "i", 100, 2000000004);
    writeLog(std::string("h.2ch.net/bd/") + kBoardCharsetFile, "TextCharset=EUC-JP\r\n", 100, 2000000004);
    writeLog("h.2ch.net/bd/sub.txt", "b", 100, 2000000005);      // holds "b.txt": a log
    writeLog("h.2ch.net/bd/kako/1000/1000000001.dat", "old", 100, 1900000000);
    store.add("0\troot\t\t\t0\t0\t0");
    store.add("\t1\tone\tbd\thttp://h.2ch.net/bd/dat/1000000001.dat\t0\t0\t0");
    fetched.add("http://h.2ch.net/bd/dat/1000000001.dat=1\t100");
    const LogScanResult r = scan(0);
    EXPECT_EQ(r.logs.size(), 4u);
    EXPECT_FALSE(find(r, "h.2ch.net/bd/1000000001.idx"));
    EXPECT_FALSE(find(r, "h.2ch.net/bd/subject.txt"));
    EXPECT_FALSE(find(r, std::string("h.2ch.net/bd/") + kBoardCharsetFile));
    // Asserted because the lines after it are about entries that must exist.
    ASSERT_TRUE(find(r, "h.2ch.net/bd/sub.txt"));
    // "11000000001.dat" is not "1000000001.dat".
    EXPECT_EQ(find(r, "h.2ch.net/bd/11000000001.dat")->status, "");
    // One registered line serves the newer log only; both are in the store.
    EXPECT_EQ(find(r, "h.2ch.net/bd/1000000001.dat")->status, "GS-0");
    EXPECT_EQ(find(r, "h.2ch.net/bd/kako/1000/1000000001.dat")->status, "S");
}

// Each case has one log and one thread address, which is put into both the favourites and the
// fetched list. The mark is therefore either "GB-0", when both lines belong to the log, or empty,
// when neither does.
TEST_F(LogScanTest, MarksComeOnlyFromLinesOfTheLogsOwnHost)
{
    // Two addresses mean one server when they differ only in scheme, user name, case of the host
    // or a default port: https with :443 matches a folder without a port, while :8080 and :8443 do
    // not. Host and board path must match whole, so bdplus, x/bd and bd/c are all other boards
    // than bd.
    struct Case {
        const char* name;
        std::string log;   // below the log folder
        std::string line;  // the dat URL of the favourites and fetched lines
        const char* status;
    } cases[] = {
        {"its own thread", "h.2ch.net/bd/1000000001.dat", "http://h.2ch.net/bd/dat/1000000001.dat", "GB-0"},
        {"its own thread over https", "h.2ch.net/bd/1000000001.dat", "https://h.2ch.net/bd/dat/1000000001.dat",
         "GB-0"},
        {"a host whose name ends in its name", "h.2ch.net/bd/1000000001.dat",
         "http://xh.2ch.net/bd/dat/1000000001.dat", ""},
        {"a host whose name begins with its name", "h.2ch.net/bd/1000000001.dat",
         "http://h.2ch.net.evil/bd/dat/1000000001.dat", ""},
        {"the same name on a port", "127.0.0.1/bd/1000000001.dat", "http://127.0.0.1:8080/bd/dat/1000000001.dat",
         ""},
        {"its host as a folder of another's path", "h.2ch.net/bd/1000000001.dat",
         "http://other.example/h.2ch.net/bd/dat/1000000001.dat", ""},
        {"the same host and key on a board whose name begins with its name", "h.2ch.net/bd/1000000001.dat",
         "http://h.2ch.net/bdplus/dat/1000000001.dat", ""},
        {"a board below a folder", "jbbs.example/game/123/1000000001.dat",
         "http://jbbs.example/game/123/dat/1000000001.dat", "GB-0"},
        {"the board of that name nested in another folder", "h.2ch.net/x/bd/1000000001.dat",
         "http://h.2ch.net/bd/dat/1000000001.dat", ""},
        {"a line of the board of that name in another folder", "h.2ch.net/bd/1000000001.dat",
         "http://h.2ch.net/x/bd/dat/1000000001.dat", ""},
        {"a line of a board in a folder of it", "h.2ch.net/bd/1000000001.dat",
         "http://h.2ch.net/bd/c/dat/1000000001.dat", ""},
        {"its past-log address", "h.2ch.net/bd/1000000001.dat",
         "http://h.2ch.net/bd/kako/1000/10000/1000000001.dat", "GB-0"},
        // Every spelling of one server names one log, whichever spelling the
        // log was kept under.
        {"its address spelt otherwise", "h.2ch.net/bd/1000000001.dat",
         "https://u@H.2ch.net:443/bd/dat/1000000001.dat", "GB-0"},
        {"a log under an earlier spelling", "H.2ch.net:443/bd/1000000001.dat",
         "https://h.2ch.net/bd/dat/1000000001.dat", "GB-0"},
        {"a log under an earlier spelling of another port", "h.2ch.net:8443/bd/1000000001.dat",
         "https://h.2ch.net/bd/dat/1000000001.dat", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log of the case before must go from disk, or the scan would list two. The lists are
        // emptied for the same reason; store is never filled in this test.
        std::filesystem::remove_all(Cfg.LogPath);
        favourites.clear();
        fetched.clear();
        writeLog(c.log, "t", 100, 2000000000);
        favourites.add("0\troot\t\t\t0\t0\t0");
        favourites.add("\t1\tt\tbd\t" + c.line + "\t0\t0\t0");
        fetched.add(c.line + "=1\t100");
        const LogScanResult r = scan(0);
        ASSERT_EQ(r.logs.size(), 1u);
        EXPECT_EQ(r.logs[0].status, c.status);
    }
}

// Three links are laid in the log folder: to a folder outside, to a file outside, and to a log
// inside. Only the last may show up beside the real log.
TEST_F(LogScanTest, LinksOutOfTheLogFolderAreNotFollowed)
{
    writeLog("h.2ch.net/bd/1000000001.dat", "inside", 100, 2000000000);
    testsupport::TempDir outside;
    ensureFolder(outside.path() + "bd/");
    testsupport::writeFile(outside.path() + "bd/2000000000.dat", sj("名無し<><>d<>b<>secret\n"));
    testsupport::writeFile(outside.path() + "3000000000.dat", sj("名無し<><>d<>b<>secret\n"));
    // The return value is checked because a link that was never made would also be missing from
    // the list, and the test would pass without testing anything.
    ASSERT_EQ(symlink((outside.path() + "bd").c_str(), (Cfg.LogPath + "h.2ch.net/linked").c_str()), 0);
    ASSERT_EQ(symlink((outside.path() + "3000000000.dat").c_str(), (Cfg.LogPath + "h.2ch.net/bd/3000000000.dat").c_str()), 0);
    // A link to a log inside the folder is still a log.
    ASSERT_EQ(symlink((Cfg.LogPath + "h.2ch.net/bd/1000000001.dat").c_str(),
                      (Cfg.LogPath + "h.2ch.net/bd/4000000000.dat").c_str()), 0);
    const LogScanResult r = scan(0);
    std::vector<std::string> rels;
    for (const LogEntry& e : r.logs)
        rels.push_back(e.relPath);
    // Sorted so that the comparison rests on which logs are listed, not on their order.
    std::sort(rels.begin(), rels.end());
    EXPECT_EQ(rels, (std::vector<std::string>{"h.2ch.net/bd/1000000001.dat", "h.2ch.net/bd/4000000000.dat"}));
}

// The temporary folder is flat, so host and board are lost and logs with the same key meet there.
// The second one gets "~2" before its extension, and its index takes the same new name, so that
// the two still belong together.
TEST_F(LogScanTest, MovesIntoTheTemporaryFolderNeverReplace)
{
    // The same key on two boards, each with its index.
    writeLog("h.2ch.net/a/1000000001.dat", "on a", 10, 2000000000);
    writeLog("h.2ch.net/b/1000000001.dat", "on b", 20, 2000000000);
    testsupport::writeFile(Cfg.LogPath + "h.2ch.net/a/1000000001.idx", "idx a");
    testsupport::writeFile(Cfg.LogPath + "h.2ch.net/b/1000000001.idx", "idx b");
    std::string first, second;
    // The last argument receives the path the log ended up at, which the caller could not work out
    // alone once a name is taken. It may be left out, as in the last call of this test.
    ASSERT_TRUE(moveLogToTemp(Cfg.LogPath, "h.2ch.net/a/1000000001.dat", Cfg.TempPath, &first));
    ASSERT_TRUE(moveLogToTemp(Cfg.LogPath, "h.2ch.net/b/1000000001.dat", Cfg.TempPath, &second));
    EXPECT_EQ(first, Cfg.TempPath + "1000000001.dat");
    EXPECT_EQ(second, Cfg.TempPath + "1000000001~2.dat");
    // The contents are compared too, since the right names alone would not show that each index
    // went with its own log.
    EXPECT_NE(readFile(first).find(sj("on a")), std::string::npos);
    EXPECT_NE(readFile(second).find(sj("on b")), std::string::npos);
    EXPECT_EQ(readFile(Cfg.TempPath + "1000000001.idx"), "idx a");
    EXPECT_EQ(readFile(Cfg.TempPath + "1000000001~2.idx"), "idx b");
    EXPECT_FALSE(fileExists(Cfg.LogPath + "h.2ch.net/a/1000000001.dat"));
    // A log that is not there counts as done.
    EXPECT_TRUE(moveLogToTemp(Cfg.LogPath, "h.2ch.net/a/1000000001.dat", Cfg.TempPath));
}

// Onto another file system a move is a copy: a log or index that is a
// link goes as the link it is, and what it leads to (outside the log
// folder) is neither read into the temporary folder nor removed.
TEST_F(LogScanTest, ALinkMovedToATemporaryFolderOnAnotherFileSystemStaysALink)
{
    const testsupport::OtherFileSystemDir otherDisk;
    // The helper's path is empty when the machine has no second file system; a move within one
    // would be a plain rename and show nothing here.
    if (otherDisk.path().empty())
        GTEST_SKIP() << "no second file system to move across";
    testsupport::TempDir outside;
    const std::string victim = outside.path() + "settings.idx";
    testsupport::writeFile(victim, "not the log's");
    writeLog("h.2ch.net/a/1000000001.dat", "on a", 10, 2000000000);
    // The index is the link in this test; the log beside it is a real file, so both kinds are
    // moved in one call.
    ASSERT_EQ(symlink(victim.c_str(), (Cfg.LogPath + "h.2ch.net/a/1000000001.idx").c_str()), 0);
    std::string moved;
    ASSERT_TRUE(moveLogToTemp(Cfg.LogPath, "h.2ch.net/a/1000000001.dat", otherDisk.path(), &moved));
    EXPECT_EQ(moved, otherDisk.path() + "1000000001.dat");
    EXPECT_NE(readFile(moved).find(sj("on a")), std::string::npos);
    const std::string index = otherDisk.path() + "1000000001.idx";
    // symlink_status looks at the link itself. Plain status would follow it and report the file it
    // leads to.
    ASSERT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(index)));
    EXPECT_EQ(std::filesystem::read_symlink(index).string(), victim);
    // A copy that followed the link, or a removal through it, would show up at the target.
    EXPECT_EQ(readFile(victim), "not the log's");
    EXPECT_FALSE(fileExists(Cfg.LogPath + "h.2ch.net/a/1000000001.idx"));
}

// The selection text changes unit with the size: plain bytes below 1024, then KB of 1,024 bytes,
// then MB of 1,024,000 bytes. So 2,048,000 bytes are 2.00MB, and 3,000,000,000 / 1,024,000 =
// 2929.6875 is shown as 2929.69.
TEST(LogScanFormats, SizesAsTheDialogShowsThem)
{
    struct Case {
        int64_t bytes;
        const char* selection;
        const char* megabytes;
        const char* thousands;
    } cases[] = {
        {1023, "1023Bytes", "0.00", "1,023"},
        {1024, "1.00KB", "0.00", "1,024"},
        {2048000, "2.00MB", "2.00", "2,048,000"},
        {3000000000LL, "2929.69MB", "2929.69", "3,000,000,000"},  // past 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatSelectionSize(c.bytes), c.selection);
        EXPECT_EQ(formatMegabytes(c.bytes), c.megabytes);
        EXPECT_EQ(formatThousands(c.bytes), c.thousands);
    }
}

// The check goes by where a folder really lies, not by how its path begins. The root does not
// count as inside itself.
TEST(TempFolderCheck, FolderMustLieInsideTheRoot)
{
    testsupport::TempDir root, elsewhere;
    ensureFolder(root.path() + "temp/");
    EXPECT_TRUE(folderLiesInside(root.path() + "temp/", root.path()));
    EXPECT_FALSE(folderLiesInside(root.path(), root.path()));
    EXPECT_FALSE(folderLiesInside(elsewhere.path(), root.path()));
    ASSERT_EQ(symlink(elsewhere.path().c_str(), (root.path() + "link").c_str()), 0);
    // The path starts with the root, but the link leads to the other folder, so the answer is no.
    EXPECT_FALSE(folderLiesInside(root.path() + "link/", root.path()));
}

// Takes over the scan fixture for its folders and log writer. The dialog reads the model's lists,
// so these tests fill those and leave favourites, store and fetched empty.
class LogUtilDialogTest : public LogScanTest {};

// Runs the whole path from a selected row to the disk: the log moves to the temporary folder, its
// lines leave the model's lists, and the favourites file is saved without it.
TEST_F(LogUtilDialogTest, DeleteMovesTheLogAndTakesItsLinesOut)
{
    writeLog("h.2ch.net/bd/1000000001.dat", "fav", 100, 2000000000);
    writeLog("h.2ch.net/bd/1000000002.dat", "plain", 100, 1999999999);
    TCh2Object& m = makeModel();
    // Clears whatever the model started with, so that the count of 1 after the deletion can only
    // be the root line.
    m.BookMarkLines.clear();
    m.BookMarkLines.add("0\troot\t\t\t0\t0\t0");
    m.BookMarkLines.add("\t1\tfav\tbd\thttp://h.2ch.net/bd/dat/1000000001.dat\t0\t0\t0");
    m.NetList[0]->ResLines.add("http://h.2ch.net/bd/dat/1000000001.dat=1\t100");
    TDlgLogUtil dlg(nullptr, 0);
    dlg.ScanLogs();
    ASSERT_EQ(dlg.listModel()->rowCount(), 2);
    // Select the favourite (row 0, newest) and delete it.
    dlg.LsvLogList->selectionModel()->select(dlg.listModel()->index(0, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The selection alone has enabled the command and put the selected size into the first panel;
    // no further call was made.
    EXPECT_TRUE(dlg.ActDelete->isEnabled());
    EXPECT_NE(dlg.Panels[0]->text().toStdString().find("(100Bytes)"), std::string::npos);
    dlg.ActDeleteExecute();
    // The row is gone without another ScanLogs.
    EXPECT_EQ(dlg.listModel()->rowCount(), 1);
    EXPECT_TRUE(fileExists(Cfg.TempPath + "1000000001.dat"));
    EXPECT_EQ(m.BookMarkLines.count(), 1);
    EXPECT_EQ(m.NetList[0]->ResLines.count(), 0);
    // Saved at once.
    EXPECT_EQ(readFile(Cfg.ConfPath + "BookMark.txt").find("1000000001"), std::string::npos);
}

// With limit 1 (1,024,000 bytes) and logs of 600,000, the sums before the four logs are 0,
// 600,000, 1,200,000 and more, so the two newest stay and the two oldest go.
TEST_F(LogUtilDialogTest, ExitTidyDeletesOnlyTheCandidates)
{
    for (int i = 0; i < 4; ++i)
        writeLog("h.2ch.net/bd/100000000" + std::to_string(i) + ".dat", "t", 600000, 2000000000 - i);
    makeModel();
    // Set before the dialog is built, because with 1 as its second argument the dialog has its
    // delete list ready without a call to ScanLogs.
    Cfg.Frm_C.MaxLogSize = 1;
    TDlgLogUtil dlg(nullptr, 1);
    ASSERT_EQ(dlg.DeleteList().size(), 2u);
    dlg.DeleteCandidates();
    EXPECT_TRUE(fileExists(Cfg.LogPath + "h.2ch.net/bd/1000000000.dat"));
    EXPECT_TRUE(fileExists(Cfg.LogPath + "h.2ch.net/bd/1000000001.dat"));
    EXPECT_FALSE(fileExists(Cfg.LogPath + "h.2ch.net/bd/1000000002.dat"));
    EXPECT_TRUE(fileExists(Cfg.TempPath + "1000000003.dat"));
}

// The tool bar shows the pictures of its three commands beside their names.
TEST_F(LogUtilDialogTest, ToolBarShowsThePicturesOfItsCommands)
{
    makeModel();
    TDlgLogUtil dlg(nullptr, 0);
    for (QAction* a : {dlg.ActExit, dlg.ActDelete, dlg.ActHelp}) {
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        // widgetForAction returns a plain QWidget, or null for an action that is not on the bar.
        // The cast gives null in both that case and for any other kind of widget, so one check
        // covers them.
        auto* button = qobject_cast<QToolButton*>(dlg.ToolBar1->widgetForAction(a));
        ASSERT_NE(button, nullptr) << a->objectName().toStdString();
        // An icon on the action is not enough: a button set to text only would still not draw it.
        EXPECT_NE(button->toolButtonStyle(), Qt::ToolButtonTextOnly) << a->objectName().toStdString();
    }
}

}  // namespace
