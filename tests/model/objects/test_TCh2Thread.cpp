// The thread object: construction from its log, index and state line, the
// writing of log, state line and index, MoveUrl and the URL forms.
#include "FakeViews.h"
#include "ModelFixture.h"

#include <chrono>
#include <filesystem>

#include "model/objects/ModelHelpers.h"
#include "shared/text/Jconvert.h"

using namespace modeltest;
using testsupport::fileExists;
using testsupport::readFile;

namespace {

constexpr const char* kBoardUrl = "http://h.2ch.net/news/";
constexpr const char* kDatUrl = "http://h.2ch.net/news/dat/1000000001.dat";

class ThreadTest : public ModelFixture {
protected:
    TCh2Board* board = nullptr;
    std::string logDir;

    void SetUp() override
    {
        ModelFixture::SetUp();
        makeModel();
        board = TCh2Board::Create(kBoardUrl, "News", "", &mainNet());
        logDir = Cfg.LogPath + "h.2ch.net/news/";
    }
    TCh2Thread* open(const std::string& url = kDatUrl) { return TCh2Thread::Create(url, board); }
    std::string stateLine(const std::string& url = kDatUrl)
    {
        for (const std::string& line : mainNet().ResLines.lines())
            if (lineName(line) == url)
                return line;
        return {};
    }
};

}  // namespace

TEST_F(ThreadTest, WithoutALogTheThreadIsEmpty)
{
    TCh2Thread* t = open();
    EXPECT_EQ(t->DatLines.count(), 0);
    EXPECT_EQ(t->DatFormat, -1);
    EXPECT_EQ(t->FieldCount, -1);
    EXPECT_EQ(t->Title, "");
    EXPECT_EQ(t->PostCount, 0);
    EXPECT_EQ(t->LogSize, 0);
    EXPECT_EQ(t->Degree, 6);
    EXPECT_EQ(t->Key, "1000000001");
    EXPECT_EQ(t->LogFile, "h.2ch.net/news/1000000001.dat");
    EXPECT_EQ(board->Threads.size(), 1u);
}

TEST_F(ThreadTest, TheLogIsReadLineByLine)
{
    const std::string longLine = "n<>m<>d<>" + std::string(12000, 'x') + "<>";
    writeAt(logDir + "1000000001.dat", sj("名無し<>sage<>d<>本文<>T &amp; T\r\n") + longLine + "\n" +
                                           std::string("a<>b\0c<>d<>e<>\n", 15) + "no line end<><><><>");
    TCh2Thread* t = open();
    ASSERT_EQ(t->DatLines.count(), 3);
    EXPECT_EQ(t->DatLines[1], longLine);
    EXPECT_EQ(t->DatLines[2], "a<>b*c<>d<>e<>");
    EXPECT_EQ(t->DatFormat, 0);
    EXPECT_EQ(t->FieldCount, 4);
    EXPECT_EQ(t->Title, "T & T");
    EXPECT_EQ(t->PostCount, 3);
    const int size = static_cast<int>(t->DatLines[0].size() + longLine.size() + t->DatLines[2].size() + 3);
    EXPECT_EQ(t->LogSize, size);
    // No state line tells where the server's log held ends.
    EXPECT_EQ(t->FetchedBytes, 0);
}

TEST_F(ThreadTest, AnEucJpLogIsConvertedAndSavedAsShiftJis)
{
    const std::string sjis = sj("名無し<>sage<>日付<>本文です<>タイトル\n二番<><>日付<>続き<>\n");
    writeAt(logDir + "1000000001.dat", ConvertJCode(sjis, JCODE_EUC));
    TCh2Thread* t = open();
    ASSERT_EQ(t->DatLines.count(), 2);
    EXPECT_EQ(t->Title, sj("タイトル"));
    ASSERT_TRUE(t->SaveLog());
    EXPECT_EQ(readFile(logDir + "1000000001.dat"), sj("名無し<>sage<>日付<>本文です<>タイトル\r\n二番<><>日付<>続き<>\r\n"));
}

TEST_F(ThreadTest, TheOldCommaLayoutIsRecognised)
{
    writeAt(logDir + "1000000001.dat", "name,mail,2001/01/01,body,Title\nn,m,d,b\n");
    TCh2Thread* t = open();
    EXPECT_EQ(t->DatFormat, 1);
    EXPECT_EQ(t->FieldCount, 4);
}

TEST_F(ThreadTest, ABrokenFirstLineDoesNotDecideTheLayout)
{
    writeAt(logDir + "1000000001.dat", "no fields at all\nd<>n<>m<><>s<>m<><>\n");
    TCh2Thread* t = open();
    ASSERT_EQ(t->DatLines.count(), 2);
    EXPECT_EQ(t->DatFormat, 0);
    EXPECT_EQ(t->FieldCount, 7);
}

TEST_F(ThreadTest, TheStateLineWinsOverTheLog)
{
    // The line describes the log held (1 post, 22 bytes); its fetched bytes
    // may differ (an EUC-JP board counts the server's bytes).
    writeAt(logDir + "1000000001.dat", "n<>m<>d<>b<>Log title\n");
    StringList& res = mainNet().ResLines;
    res.add("http://h.2ch.net/news/dat/11000000001.dat=9\t9\tWrong key\t\t\t\t0\t6\t9");
    res.add(std::string(kDatUrl) + "=x\t1\tBad count\t\t\t\t0\t6\t1");
    res.add(std::string(kDatUrl) + "=1\t22\tState &amp; title \t2005/01/01 12:34:56\t2005/01/02 00:00:00\tSub\t120\t2\t30");
    TCh2Thread* t = open();
    EXPECT_EQ(t->PostCount, 1);
    EXPECT_EQ(t->LogSize, 22);
    EXPECT_EQ(t->Title, "State & title");
    EXPECT_EQ(t->LastFetch, "2005/01/01 12:34:56");
    EXPECT_EQ(t->LastPost, "2005/01/02 00:00:00");
    EXPECT_EQ(t->SubCaption, "Sub");
    EXPECT_EQ(t->ScrollTop, 120);
    EXPECT_EQ(t->Degree, 2);
    EXPECT_EQ(t->FetchedBytes, 30);
    EXPECT_EQ(t->DatLines.count(), 1);
}

TEST_F(ThreadTest, ALogThatItsStateLineDoesNotDescribeDecidesTheCounts)
{
    // Left by a run killed between writing the log and writing the line.
    writeAt(logDir + "1000000001.dat", "n<>m<>d<>b<>Log title\n");
    mainNet().ResLines.add(std::string(kDatUrl) + "=50\t9999\tState title\t2005/01/01 12:34:56\t\t\t120\t2\t8000\tSat, 01 Jan 2005 00:00:00 GMT");
    TCh2Thread* t = open();
    EXPECT_EQ(t->PostCount, 1);
    EXPECT_EQ(t->LogSize, 22);
    EXPECT_EQ(t->FetchedBytes, 0);     // nor where the server's log ends
    EXPECT_EQ(t->ServerModified, "");  // it named a log we do not hold
    EXPECT_EQ(t->Title, "State title");
    EXPECT_EQ(t->ScrollTop, 120);
}

TEST_F(ThreadTest, ABadNumberInTheIndexFallsBackAndTheThreadStillOpens)
{
    writeAt(logDir + "1000000001.idx", "RenewSoundFN=/snd/ding.wav\r\nThumbnail=abc\r\nMark=3\r\n");
    TCh2Thread* t = open();
    EXPECT_EQ(t->Thumbnail, 0);
    EXPECT_EQ(t->ThumbnailAtLoad, 0);
    EXPECT_EQ(t->RenewSound, "/snd/ding.wav");

    writeAt(Cfg.LogPath + "h.2ch.net/news/1000000002.idx", "Thumbnail=2\r\n");
    Cfg.Main.RenewSoundFN = "/snd/default.wav";
    TCh2Thread* u = open("http://h.2ch.net/news/dat/1000000002.dat");
    EXPECT_EQ(u->Thumbnail, 2);
    EXPECT_EQ(u->RenewSound, "/snd/default.wav");
}

TEST_F(ThreadTest, SaveLogWritesTheLogAndOneStateLine)
{
    TCh2Thread* t = open();
    t->DatLines.add(sj("名無し<>sage<>d<>b<>Tab\tTitle &amp; more "));
    t->DatLines.add("n<>m<>d<>b<>");
    t->DatFormat = 0;
    t->FieldCount = 4;
    t->PostCount = 2;
    t->FetchedBytes = 77;
    t->Degree = 0;
    ASSERT_TRUE(t->SaveLog());
    EXPECT_EQ(readFile(logDir + "1000000001.dat"), t->DatLines.text());
    EXPECT_EQ(t->Title, "Tab Title & more");
    EXPECT_EQ(t->LogSize, logSizeOf(t->DatLines));
    const ResEntry e = mainNet().ParseResEntry(mainNet().IndexOfResEntry(kDatUrl));
    EXPECT_EQ(e.count, 2);
    EXPECT_EQ(e.title, "Tab Title & more");
    EXPECT_EQ(e.degree, 6);
    EXPECT_EQ(e.fetchedBytes, 77);
    EXPECT_EQ(readFile(mainFolder() + "GetResList.txt"), mainNet().ResLines.text());

    t->PostCount = 3;
    ASSERT_TRUE(t->SaveLog());
    EXPECT_EQ(mainNet().ResLines.count(), 1);
    EXPECT_EQ(mainNet().ParseResEntry(0).count, 3);
}

// A log shown again unchanged is not written: its modification time is
// what the log utility sorts and deletes by. A changed one is.
TEST_F(ThreadTest, SaveLogLeavesAnUnchangedLogAlone)
{
    const struct {
        const char* name;
        std::string bytes;
        bool written;
    } cases[] = {
        {"as the program writes it", "n<>m<>d<>b<>T\r\nn<>m<>d<>c<>\r\n", false},
        {"line feeds only", "n<>m<>d<>b<>T\nn<>m<>d<>c<>\n", false},
        {"a last line without its line feed", "n<>m<>d<>b<>T\nn<>m<>d<>c<>\npart", true},
        {"a NUL read as *", std::string("n<>m<>d<>b<>T\nn<>m<>d<>\0<>\n", 27), true},
    };
    int key = 1000000010;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++key;
        const std::string path = logDir + std::to_string(key) + ".dat";
        writeAt(path, c.bytes);
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30);
        std::filesystem::last_write_time(path, old);
        TCh2Thread* t = open("http://h.2ch.net/news/dat/" + std::to_string(key) + ".dat");
        ASSERT_EQ(t->DatLines.count(), 2);
        ASSERT_TRUE(t->SaveLog());
        EXPECT_EQ(std::filesystem::last_write_time(path) != old, c.written);
        EXPECT_EQ(readFile(path) == c.bytes, !c.written);
        // A new post is written whatever the file held.
        t->DatLines.add("n<>m<>d<>new<>");
        ASSERT_TRUE(t->SaveLog());
        EXPECT_EQ(readFile(path), t->DatLines.text());
    }
}

TEST_F(ThreadTest, SaveIndexUpdatesTheScrollAndWritesTheIndexOnlyForChangedSettings)
{
    writeAt(logDir + "1000000001.dat", "n<>m<>d<>b<>T\n");
    mainNet().ResLines.add(std::string(kDatUrl) + "=1\t14\tT\t\t\t\t0\t0\t14");
    TCh2Thread* t = open();
    t->ScrollTop = 345;
    ASSERT_TRUE(t->SaveIndex());
    EXPECT_EQ(mainNet().ResLines[0], std::string(kDatUrl) + "=1\t14\tT\t\t\t\t345\t6\t14");
    EXPECT_FALSE(fileExists(logDir + "1000000001.idx"));

    writeAt(logDir + "1000000001.idx", "Mark=3\r\n5=zavel\r\nThumbnail=0\r\n");
    t->Thumbnail = 1;
    ASSERT_TRUE(t->SaveIndex());
    EXPECT_EQ(readFile(logDir + "1000000001.idx"), "Mark=3\r\n5=zavel\r\nThumbnail=1\r\nRenewSoundFN=\r\n");

    t->Thumbnail = 0;
    t->RenewSound = " /snd/mine.wav ";
    ASSERT_TRUE(t->SaveIndex());
    EXPECT_EQ(readFile(logDir + "1000000001.idx"), "Mark=3\r\n5=zavel\r\nThumbnail=0\r\nRenewSoundFN=/snd/mine.wav\r\n");
}

TEST_F(ThreadTest, ABrowseOnlyThreadWritesNothing)
{
    TCh2Thread* t = open();
    t->DatLines.add("n<>m<>d<>b<>T");
    t->BrowseOnly = true;
    t->Thumbnail = 3;
    EXPECT_TRUE(t->SaveLog());
    EXPECT_TRUE(t->SaveIndex());
    EXPECT_FALSE(fileExists(logDir + "1000000001.dat"));
    EXPECT_FALSE(fileExists(logDir + "1000000001.idx"));
    EXPECT_EQ(mainNet().ResLines.count(), 0);
}

TEST_F(ThreadTest, MoveUrlKeepsTheLargerLogUnderTheNewNameAndFollowsTheLists)
{
    TCh2Board* moved = TCh2Board::Create("http://new.2ch.net/news/", "News", "", &mainNet());
    writeAt(logDir + "1000000001.dat", "old<>m<>d<>b<>T\nsecond<><><><>\n");
    writeAt(Cfg.LogPath + "new.2ch.net/news/1000000001.dat", "new<>m<>d<>b<>T\n");
    mainNet().ResLines.add(std::string(kDatUrl) + "=2\t30\tT\t\t\t\t0\t6\t30");
    model->BookMarkLines.add("\t1\tT\tNews\t" + std::string(kDatUrl) + "\t0\t0\t0");
    model->StoreLines.add("\t1\tT\tNews\thttp://h.2ch.net/news/dat/1000000009.dat\t0\t0\t0");
    TCh2Thread* t = TCh2Thread::Create(kDatUrl, moved);

    t->MoveUrl("http://new.2ch.net/news/dat/1000000001.dat");
    EXPECT_EQ(t->DatUrl, "http://new.2ch.net/news/dat/1000000001.dat");
    EXPECT_EQ(t->LogFile, "new.2ch.net/news/1000000001.dat");
    EXPECT_FALSE(fileExists(logDir + "1000000001.dat"));
    EXPECT_EQ(readFile(Cfg.LogPath + "new.2ch.net/news/1000000001.dat"), "old<>m<>d<>b<>T\nsecond<><><><>\n");
    EXPECT_EQ(mainNet().ResLines.count(), 0);
    EXPECT_EQ(model->BookMarkLines[1], "\t1\tT\tNews\thttp://new.2ch.net/news/dat/1000000001.dat\t0\t0\t0");
    EXPECT_EQ(readFile(Cfg.ConfPath + "BookMark.txt"), model->BookMarkLines.text());
    EXPECT_EQ(model->StoreLines[1], "\t1\tT\tNews\thttp://h.2ch.net/news/dat/1000000009.dat\t0\t0\t0");
}

// The lines followed are this thread's own: a thread of the same key and
// board on a server whose name holds the old one's keeps its lines.
TEST_F(ThreadTest, MoveUrlFollowsOnlyTheThreadsOwnLines)
{
    TCh2Board* moved = TCh2Board::Create("http://new.2ch.net/news/", "News", "", &mainNet());
    writeAt(logDir + "1000000001.dat", "old<>m<>d<>b<>T\n");
    writeAt(Cfg.LogPath + "new.2ch.net/news/1000000001.dat", "new<>m<>d<>b<>T\n");
    const std::string others[] = {"http://xh.2ch.net/news/dat/1000000001.dat",
                                  "http://h.2ch.net/x/news/dat/1000000001.dat",
                                  "http://h.2ch.net:8080/news/dat/1000000001.dat"};
    for (const std::string& url : others)
        model->BookMarkLines.add("\t1\tT\tNews\t" + url + "\t0\t0\t0");
    model->BookMarkLines.add("\t1\tT\tNews\t" + std::string(kDatUrl) + "\t0\t0\t0");
    TCh2Thread* t = TCh2Thread::Create(kDatUrl, moved);

    t->MoveUrl("http://new.2ch.net/news/dat/1000000001.dat");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(model->BookMarkLines[i + 1], "\t1\tT\tNews\t" + others[i] + "\t0\t0\t0");
    EXPECT_EQ(model->BookMarkLines[4], "\t1\tT\tNews\thttp://new.2ch.net/news/dat/1000000001.dat\t0\t0\t0");
}

// A line that spells the old server otherwise is still this thread's, and
// follows it.
TEST_F(ThreadTest, MoveUrlFollowsALineUnderAnotherSpellingOfTheOldServer)
{
    TCh2Board* moved = TCh2Board::Create("http://new.2ch.net/news/", "News", "", &mainNet());
    writeAt(logDir + "1000000001.dat", "old<>m<>d<>b<>T\n");
    writeAt(Cfg.LogPath + "new.2ch.net/news/1000000001.dat", "new<>m<>d<>b<>T\n");
    model->BookMarkLines.add("\t1\tT\tNews\thttp://u@H.2ch.NET:80/news/dat/1000000001.dat\t0\t0\t0");
    TCh2Thread* t = TCh2Thread::Create(kDatUrl, moved);

    t->MoveUrl("http://new.2ch.net/news/dat/1000000001.dat");
    EXPECT_EQ(model->BookMarkLines[1], "\t1\tT\tNews\thttp://new.2ch.net/news/dat/1000000001.dat\t0\t0\t0");
}

TEST_F(ThreadTest, MoveUrlWithoutANewLogLeavesItForTheNextSave)
{
    writeAt(logDir + "1000000001.dat", "old<>m<>d<>b<>T\n");
    TCh2Thread* t = open();
    t->MoveUrl("http://h.2ch.net/news/dat/1000000001.dat");  // already contained: nothing
    EXPECT_EQ(t->DatUrl, kDatUrl);
    t->MoveUrl("http://new.2ch.net/news/dat/1000000001.dat");
    EXPECT_EQ(t->LogFile, "new.2ch.net/news/1000000001.dat");
    EXPECT_TRUE(fileExists(logDir + "1000000001.dat"));
    // The next SaveLog writes the whole log under the new name.
    ASSERT_TRUE(t->SaveLog());
    EXPECT_TRUE(fileExists(Cfg.LogPath + "new.2ch.net/news/1000000001.dat"));
}

// The thread's index (hidden posts, marks, name and mail, thumbnails, renew
// sound) and its memo go with it to the new name, whichever log stays and
// also when only the old address has a log (which stays there until the
// next SaveLog writes it anew). Where the new name already holds its own,
// that one stays and the old one is left under the old name: nothing is
// lost and nothing of the new name is written over. An empty file there
// holds nothing, and gives way.
TEST_F(ThreadTest, MoveUrlTakesTheIndexAndTheMemoWithTheThread)
{
    const std::string newDir = Cfg.LogPath + "new.2ch.net/news/";
    const std::string oldIdx = "HideRes=3\r\nThumbnail=2\r\n";
    const std::string oldMem = sj("読みかけ") + "\r\n";
    struct Case {
        const char* what;
        const char* newLog;  // nullptr: no log under the new name
        const char* newIdx;  // nullptr: none
        const char* newMem;
        bool oldLogStays;
        bool idxMoves, memMoves;
    };
    const Case cases[] = {
        {"the old log is larger", "new<>m<>d<>b<>T\n", nullptr, nullptr, false, true, true},
        {"the new log is larger", "new<>m<>d<>b<>T\nsecond<><><><>\nthird<><><><>\n", nullptr, nullptr, false, true,
         true},
        {"only the old address has a log", nullptr, nullptr, nullptr, true, true, true},
        {"the new name holds its own", "new<>m<>d<>b<>T\n", "Thumbnail=1\r\n", "memo there\r\n", false, false,
         false},
        {"the new name holds empty ones", nullptr, "", "", true, true, true},
        {"only a memo of its own there", nullptr, nullptr, "memo there\r\n", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Cfg.LogPath);
        const std::string oldLog = "old<>m<>d<>b<>T\nsecond<><><><>\n";
        writeAt(logDir + "1000000001.dat", oldLog);
        writeAt(logDir + "1000000001.idx", oldIdx);
        writeAt(logDir + "1000000001.mem", oldMem);
        if (c.newLog)
            writeAt(newDir + "1000000001.dat", c.newLog);
        if (c.newIdx)
            writeAt(newDir + "1000000001.idx", c.newIdx);
        if (c.newMem)
            writeAt(newDir + "1000000001.mem", c.newMem);
        TCh2Thread* t = open();
        t->MoveUrl("http://new.2ch.net/news/dat/1000000001.dat");
        ASSERT_EQ(t->LogFile, "new.2ch.net/news/1000000001.dat");
        EXPECT_EQ(fileExists(logDir + "1000000001.dat"), c.oldLogStays);

        EXPECT_EQ(t->IndexFilePath(), newDir + "1000000001.idx");
        EXPECT_EQ(readFile(newDir + "1000000001.idx"), c.idxMoves ? oldIdx : std::string(c.newIdx ? c.newIdx : ""));
        EXPECT_EQ(fileExists(logDir + "1000000001.idx"), !c.idxMoves);
        if (!c.idxMoves) {
            EXPECT_EQ(readFile(logDir + "1000000001.idx"), oldIdx);
        }
        EXPECT_EQ(t->MemoFilePath(), newDir + "1000000001.mem");
        EXPECT_EQ(readFile(newDir + "1000000001.mem"), c.memMoves ? oldMem : std::string(c.newMem));
        EXPECT_EQ(fileExists(logDir + "1000000001.mem"), !c.memMoves);
        if (!c.memMoves) {
            EXPECT_EQ(readFile(logDir + "1000000001.mem"), oldMem);
        }
    }
}

// The index and the memo never go through a link: not onto a link standing
// at the new name (its file, outside the log folder, stays as it was), not
// into a folder of the new address that is a link, and a link under the old
// name is no file of the thread's to take along.
TEST_F(ThreadTest, MoveUrlTakesNothingThroughALink)
{
    namespace fs = std::filesystem;
    testsupport::TempDir outside;
    const std::string target = outside.file("kept.txt");
    writeAt(target, "outside\r\n");
    const std::string newDir = Cfg.LogPath + "new.2ch.net/news/";

    // A link in the place of the new index: the index stays, the memo goes.
    writeAt(logDir + "1000000001.dat", "old<>m<>d<>b<>T\n");
    writeAt(logDir + "1000000001.idx", "Thumbnail=2\r\n");
    writeAt(logDir + "1000000001.mem", "memo\r\n");
    fs::create_directories(newDir);
    fs::create_symlink(target, newDir + "1000000001.idx");
    TCh2Thread* t = open();
    t->MoveUrl("http://new.2ch.net/news/dat/1000000001.dat");
    EXPECT_EQ(readFile(target), "outside\r\n");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(newDir + "1000000001.idx")));
    EXPECT_EQ(readFile(logDir + "1000000001.idx"), "Thumbnail=2\r\n");
    EXPECT_EQ(readFile(newDir + "1000000001.mem"), "memo\r\n");

    // The new address's server folder is a link out of the log folder:
    // nothing goes there.
    fs::remove_all(Cfg.LogPath);
    writeAt(logDir + "1000000001.dat", "old<>m<>d<>b<>T\n");
    writeAt(logDir + "1000000001.idx", "Thumbnail=2\r\n");
    writeAt(logDir + "1000000001.mem", "memo\r\n");
    fs::create_directories(outside.file("server/news"));
    fs::create_symlink(outside.file("server"), Cfg.LogPath + "new.2ch.net");
    t = open();
    t->MoveUrl("http://new.2ch.net/news/dat/1000000001.dat");
    EXPECT_TRUE(fs::is_empty(outside.file("server/news")));
    EXPECT_EQ(readFile(logDir + "1000000001.idx"), "Thumbnail=2\r\n");
    EXPECT_EQ(readFile(logDir + "1000000001.mem"), "memo\r\n");

    // Links under the old name stay where they are, and what they lead to
    // as it was.
    fs::remove_all(Cfg.LogPath);
    writeAt(logDir + "1000000001.dat", "old<>m<>d<>b<>T\n");
    fs::create_symlink(target, logDir + "1000000001.idx");
    fs::create_symlink(target, logDir + "1000000001.mem");
    t = open();
    t->MoveUrl("http://new.2ch.net/news/dat/1000000001.dat");
    EXPECT_FALSE(fs::exists(fs::symlink_status(newDir + "1000000001.idx")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(newDir + "1000000001.mem")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(logDir + "1000000001.idx")));
    EXPECT_EQ(readFile(target), "outside\r\n");
}

TEST_F(ThreadTest, AddressesThatWouldLeaveTheLogFolderAreNeverWritten)
{
    writeAt(logDir + "1000000001.dat", "n<>m<>d<>b<>T\n");
    TCh2Thread* t = open();
    const char* hostile[] = {"http://h.2ch.net/../../../escape/dat/1.dat", "http://../dat/1.dat",
                             "http://h.2ch.net/news/dat/..", "http://h.2ch.net/a\\..\\..\\b/dat/1.dat"};
    for (const char* url : hostile) {
        t->MoveUrl(url);
        EXPECT_EQ(t->DatUrl, kDatUrl) << url;
        EXPECT_EQ(t->LogFile, "h.2ch.net/news/1000000001.dat") << url;

        TCh2Thread* u = open(url);
        EXPECT_EQ(u->LogFile, "") << url;
        u->DatLines.add("n<>m<>d<>b<>T");
        EXPECT_FALSE(u->SaveLog()) << url;
        u->Free();
    }
    EXPECT_FALSE(std::filesystem::exists(root.path() + "escape"));
    EXPECT_FALSE(std::filesystem::exists(Cfg.LogPath + "escape"));
}

TEST_F(ThreadTest, GetUrlBuildsTheReadingAddresses)
{
    TCh2Thread* t = open();
    EXPECT_EQ(t->GetUrl(0, false), "http://h.2ch.net/test/read.cgi/news/1000000001/");
    EXPECT_EQ(t->GetUrl(0, true), "http://h.2ch.net/test/read.cgi/news/1000000001/l50");
    EXPECT_EQ(t->GetUrl(1, false), kDatUrl);
    EXPECT_EQ(t->GetUrl(2, true).substr(t->GetUrl(2, true).find("/test/-/")), "/test/-/news/1000000001/1-");

    TCh2Board* other = TCh2Board::Create("http://x.example/cgi/bbs/", "", "", &otherNet());
    TCh2Thread* o = TCh2Thread::Create("http://x.example/cgi/bbs/dat/123.dat", other);
    EXPECT_EQ(o->GetUrl(0, true), "http://x.example/cgi/test/read.cgi/bbs/123/l50");
    EXPECT_EQ(o->GetUrl(1, false), "http://x.example/cgi/bbs/dat/123.dat");

    TCh2Board* mega = TCh2Board::Create("http://x.example/cgi/mega/", "", "", &otherNet());
    mega->ScriptType = 1;
    mega->PostUrl = "http://x.example/cgi/MegaBBS.cgi?";
    TCh2Thread* m = TCh2Thread::Create("http://x.example/cgi/mega/txt/mega_1000b.txt", mega);
    EXPECT_EQ(m->GetUrl(0, false), "http://x.example/cgi/readres.cgi?bo=mega&vi=1000");
    EXPECT_EQ(m->GetUrl(0, true), "http://x.example/cgi/readres.cgi?bo=mega&vi=1000&rm=50");
}

TEST_F(ThreadTest, FreeKeepsTheScrollPositionAndSavesTheIndex)
{
    writeAt(logDir + "1000000001.dat", "n<>m<>d<>b<>T\n");
    mainNet().ResLines.add(std::string(kDatUrl) + "=1\t14\tT\t\t\t\t0\t6\t14");
    TCh2Thread* t = open();
    FakeThreadTab tab("");
    tab.top = 640;
    tab.shown = t;
    t->Browser = &tab;
    std::shared_ptr<TCh2Thread> held = t->shared_from_this();
    t->Free();
    EXPECT_EQ(tab.shown, nullptr);
    EXPECT_EQ(held->ScrollTop, 640);
    EXPECT_EQ(mainNet().ParseResEntry(0).scroll, 640);
    EXPECT_TRUE(held->Freed);
    EXPECT_EQ(held->RenewTimer, nullptr);
    // The board had no page and no other thread: it went too.
    EXPECT_TRUE(mainNet().Boards.empty());
}

// The reading place by its post goes into the state line with the offset,
// after the charset, and comes back with the model made anew from the files.
TEST_F(ThreadTest, TheReadingPlaceByItsPostIsKeptAcrossARestart)
{
    writeAt(logDir + "1000000001.dat", "n<>m<>d<>b<>T\nn<>m<>d<>c<>\nn<>m<>d<>e<>\n");
    mainNet().ResLines.add(std::string(kDatUrl) + "=3\t40\tT\t\t\t\t0\t6\t40");
    TCh2Thread* t = open();
    FakeThreadTab tab("");
    tab.top = 640;
    tab.anchor = ReadingAnchor{2, 14};
    tab.shown = t;
    t->Browser = &tab;
    t->Free();
    EXPECT_EQ(stateLine(), std::string(kDatUrl) + "=3\t40\tT\t\t\t\t640\t6\t40\t\t\t2:14:640")
        << "the charset's field stays empty before it";

    restart([] {});
    board = TCh2Board::Create(kBoardUrl, "News", "", &mainNet());
    TCh2Thread* again = open();
    EXPECT_EQ(again->ScrollTop, 640);
    EXPECT_EQ(again->TopAnchor, (ReadingAnchor{2, 14}));

    // Written by the log's save too, beside the charset; a place without a
    // post leaves the field out.
    again->LogCharset = static_cast<int>(IncomingCharset::EucJp);
    ASSERT_TRUE(again->SaveLog());
    EXPECT_TRUE(stateLine().ends_with("\t640\t6\t40\t\tEUC-JP\t2:14:640")) << stateLine();
    again->SetReadingPlace(0, {});
    ASSERT_TRUE(again->SaveIndex());
    EXPECT_TRUE(stateLine().ends_with("\t0\t6\t40\t\tEUC-JP")) << stateLine();
}

// The field is believed only where it goes with the line's offset: an older
// line has none, and a writer that knows nothing of it (an earlier version)
// keeps it as it was while it writes another offset.
TEST_F(ThreadTest, AReadingPlaceIsReadByItsPostOnlyWhereItGoesWithTheLine)
{
    const struct {
        const char* what;
        std::string later;  // what follows the ninth field
        ReadingAnchor anchor;
    } cases[] = {
        {"an older line", "", {}},
        {"with a charset", "\t\tShift_JIS\t5:30:120", {5, 30}},
        {"without a charset", "\t\t\t5:30:120", {5, 30}},
        {"the view's top above the post", "\t\t\t1:-8:120", {1, -8}},
        {"written with another offset", "\t\t\t5:30:99", {}},
        {"no offset with it", "\t\t\t5:30", {}},
        {"no post", "\t\t\t0:30:120", {}},
        {"not numbers", "\t\t\tfive:30:120", {}},
        {"empty", "\t\t\t", {}},
    };
    writeAt(logDir + "1000000001.dat", "n<>m<>d<>b<>T\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mainNet().ResLines.clear();
        mainNet().ResLines.add(std::string(kDatUrl) + "=1\t14\tT\t\t\t\t120\t6\t14" + c.later);
        TCh2Thread* t = open();
        EXPECT_EQ(t->ScrollTop, 120);
        EXPECT_EQ(t->TopAnchor, c.anchor);
        t->Free();
        board = TCh2Board::Create(kBoardUrl, "News", "", &mainNet());
    }
}

// Real logs written by others: every line ended by LF becomes one post, the
// layout is recognised, EUC-JP comes back as Shift_JIS, and a log saved and
// read again gives the same lines.
class ThreadSamples : public ThreadTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ThreadSamples, ReadSaveAndReadAgain)
{
    const std::string sample = testsupport::samplePath(GetParam());
    if (sample.empty() || !fileExists(sample))
        GTEST_SKIP() << "no samples here";
    const std::string bytes = readFile(sample);
    size_t lineEnds = 0;
    for (char c : bytes)
        lineEnds += c == '\n';
    writeAt(logDir + "1000000001.dat", bytes);

    TCh2Thread* t = open();
    ASSERT_EQ(t->DatLines.count(), static_cast<int>(lineEnds));
    EXPECT_EQ(t->PostCount, static_cast<int>(lineEnds));
    EXPECT_EQ(t->DatFormat, 0);
    EXPECT_GE(t->FieldCount, 4);
    EXPECT_NE(InCodeCheck(t->DatLines.text()), JCODE_EUC);
    const StringList lines = t->DatLines;
    ASSERT_TRUE(t->SaveLog());
    EXPECT_EQ(t->LogSize, logSizeOf(lines));
    t->Free();

    board = TCh2Board::Create(kBoardUrl, "News", "", &mainNet());
    TCh2Thread* again = open();
    EXPECT_EQ(again->DatLines.lines(), lines.lines());
    EXPECT_EQ(again->PostCount, static_cast<int>(lineEnds));
}

INSTANTIATE_TEST_SUITE_P(RealLogs, ThreadSamples,
                         ::testing::Values("dat-2chapiproxy-aa-cp932.dat", "dat-2chapiproxy-news-1000over.dat",
                                           "dat-twob-crlf-partial.dat", "dat-twob-jbbs-eucjp.dat",
                                           "dat-twob-kakolog.dat", "dat-genkai-deleted.dat",
                                           "dat-twob-jbbs-aa-badbytes.dat"));

// A board listed under https: its threads have a log path, their logs are
// written and read back, and the state line written while the board was
// reached by http is still the thread's.
TEST_F(ThreadTest, AnHttpsThreadKeepsItsLogAndItsStateLine)
{
    TCh2Board* secure = TCh2Board::Create("https://h.2ch.net/news/", "News", "", &mainNet());
    const std::string httpsDat = "https://h.2ch.net/news/dat/1000000001.dat";
    mainNet().ResLines.add(std::string(kDatUrl) + "=1\t20\tOld title\t\t\t\t7\t3\t20");

    TCh2Thread* t = TCh2Thread::Create(httpsDat, secure);
    EXPECT_EQ(t->LogFile, "h.2ch.net/news/1000000001.dat");
    EXPECT_EQ(t->Title, "Old title");
    EXPECT_EQ(t->ScrollTop, 7);
    EXPECT_EQ(t->Degree, 3);

    t->DatLines.add("n<>m<>d<>b<>Title");
    t->PostCount = 1;
    ASSERT_TRUE(t->SaveLog());
    EXPECT_EQ(readFile(logDir + "1000000001.dat"), "n<>m<>d<>b<>Title\r\n");
    // The one state line now names the thread as it is fetched.
    ASSERT_EQ(mainNet().ResLines.count(), 1);
    EXPECT_EQ(lineName(mainNet().ResLines[0]), httpsDat);
    EXPECT_EQ(t->GetUrl(0, true), "https://h.2ch.net/test/read.cgi/news/1000000001/l50");

    // Read again, under either scheme, it finds its log and its state line.
    TCh2Thread* viaHttps = TCh2Thread::Create(httpsDat, secure);
    EXPECT_EQ(viaHttps->DatLines.count(), 1);
    TCh2Thread* viaHttp = open();
    EXPECT_EQ(viaHttp->DatLines.count(), 1);
    EXPECT_EQ(viaHttp->PostCount, 1);
    EXPECT_EQ(viaHttp->ScrollTop, 7);
}
