// The lists of favourite boards (the default list and the named "BBM_"
// lists): the names a list may take, the fallback of a setting that names
// no list, the files read and written back as they were, the list order's
// comparison; and the deletion of a board's log folder, which never follows
// a link out of the log folder.
#include "ModelFixture.h"

#include <filesystem>

#include "model/lists/BoardBookmarkLists.h"
#include "model/lists/BoardLogMove.h"

using namespace modeltest;
using testsupport::fileExists;
using testsupport::folderExists;
using testsupport::readFile;

namespace fs = std::filesystem;

TEST(BoardBookmarkLists, ATypedListNameIsOnePlainFileNameSegment)
{
    const struct {
        std::string typed;
        std::string file;  // empty: refused
    } cases[] = {
        {"mine", "BBM_mine.txt"},
        {"  spaced  ", "BBM_spaced.txt"},
        {sj("表"), "BBM_" + sj("表") + ".txt"},  // a trail byte 0x5C is no "\"
        {"", ""},
        {"   ", ""},
        {"a/b", ""},
        {"a\\b", ""},
        {"..", ""},
        {"a..b", ""},
        {"../Config", ""},
        {std::string("x\x01y"), ""},
        {std::string("x\ty"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoardBookmarkListFileOf(c.typed), c.file) << sjisToUtf8(c.typed);
}

TEST(BoardBookmarkLists, ASettingThatNamesNoListFallsBackToTheDefaultList)
{
    const struct {
        const char* setting;
        const char* list;
    } cases[] = {
        {"BoardBookMark.txt", "BoardBookMark.txt"},
        {"BBM_work.txt", "BBM_work.txt"},
        {"", "BoardBookMark.txt"},
        {"Config.ini", "BoardBookMark.txt"},
        {"BBM_.txt", "BoardBookMark.txt"},
        {"BBM_work.ini", "BoardBookMark.txt"},
        {"../BoardBookMark.txt", "BoardBookMark.txt"},
        {"BBM_../../x.txt", "BoardBookMark.txt"},
        {"BBM_a/b.txt", "BoardBookMark.txt"},
        {"/etc/BBM_x.txt", "BoardBookMark.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoardBookmarkListOrDefault(c.setting), c.list) << c.setting;
}

TEST(BoardBookmarkLists, TheNoColumnSortsByFourDigitsAndTheOthersByTextWithoutCase)
{
    EXPECT_LT(CompareBoardBookmarkCells("2", "10", 1), 0);
    EXPECT_LT(CompareBoardBookmarkCells("10000", "9999", 1), 0) << "from 10000 on the text decides";
    EXPECT_EQ(CompareBoardBookmarkCells(" ", "0", 1), 0) << "empty counts as 0";
    EXPECT_LT(CompareBoardBookmarkCells("abc", "ABD", 2), 0);
    EXPECT_EQ(CompareBoardBookmarkCells("News", "news", 3), 0);
}

class BoardBookmarkFiles : public ModelFixture {};

// Every line comes back as it was read, whatever it holds; the entry of a
// line is read as well as it can be.
TEST_F(BoardBookmarkFiles, ListLinesRoundTripUnchangedBadLinesIncluded)
{
    const std::string text = "0\t" + sj("ニュース") + "\thttp://a.example/news/\t" + sj("【ニュース】") + "\r\n" +
                             "99\tother\thttps://b.example/x/\tcat\r\n"
                             "no number\tname only\r\n"
                             "\r\n"
                             "50\tfeed\thttp://c.example/rss\t" + sj("【RSS】") + "\textra\r\n";
    writeAt(Cfg.ConfPath + "BoardBookMark.txt", text);
    writeAt(Cfg.ConfPath + "BBM_work.txt", "0\tw\thttp://w.example/w/\tc\r\n");
    makeModel();
    ASSERT_EQ(model->BoardBookMarkLines.count(), 5);
    ASSERT_TRUE(model->SaveLists(2));
    EXPECT_EQ(readFile(Cfg.ConfPath + "BoardBookMark.txt"), text);

    const BoardBookmarkEntry first = ParseBoardBookmarkLine(model->BoardBookMarkLines[0]);
    EXPECT_EQ(first.kind, "0");
    EXPECT_EQ(first.url, "http://a.example/news/");
    EXPECT_EQ(first.category, sj("ニュース"));
    const BoardBookmarkEntry bad = ParseBoardBookmarkLine(model->BoardBookMarkLines[2]);
    EXPECT_EQ(bad.name, "name only");
    EXPECT_EQ(bad.url, "");

    // A named list is read and written under its own name.
    model.reset();
    Ch2Obj = nullptr;
    Cfg.Frm_D.List = "BBM_work.txt";
    makeModel();
    ASSERT_EQ(model->BoardBookMarkLines.count(), 1);
    model->BoardBookMarkLines.add("0\tv\thttp://v.example/v/\tc");
    ASSERT_TRUE(model->SaveLists(2));
    EXPECT_EQ(readFile(Cfg.ConfPath + "BBM_work.txt"), "0\tw\thttp://w.example/w/\tc\r\n0\tv\thttp://v.example/v/\tc\r\n");
    EXPECT_EQ(readFile(Cfg.ConfPath + "BoardBookMark.txt"), text);
    EXPECT_EQ(NamedBoardBookmarkLists(Cfg.ConfPath), std::vector<std::string>{"BBM_work.txt"});
}

// A setting naming a path out of the conf folder, or a file that is no list,
// reads and writes the default list, never that file.
TEST_F(BoardBookmarkFiles, AListSettingThatNamesNoListUsesTheDefaultList)
{
    writeAt(root.path() + "outside.txt", "0\tx\thttp://x.example/x/\tc\r\n");
    writeAt(Cfg.ConfPath + "Config2.ini", "[Main]\r\n");
    writeAt(Cfg.ConfPath + "BoardBookMark.txt", "0\td\thttp://d.example/d/\tc\r\n");
    for (const char* setting : {"../outside.txt", "Config2.ini"}) {
        SCOPED_TRACE(setting);
        model.reset();
        Ch2Obj = nullptr;
        Cfg.Frm_D.List = setting;
        makeModel();
        EXPECT_EQ(Cfg.Frm_D.List, "BoardBookMark.txt");
        ASSERT_EQ(model->BoardBookMarkLines.count(), 1);
        EXPECT_EQ(model->BoardBookMarkLines[0], "0\td\thttp://d.example/d/\tc");
        model->AddBoardBookmark(0, "n", "http://n.example/n/", "c");
        EXPECT_EQ(readFile(root.path() + "outside.txt"), "0\tx\thttp://x.example/x/\tc\r\n");
        EXPECT_EQ(readFile(Cfg.ConfPath + "Config2.ini"), "[Main]\r\n");
        model->BoardBookMarkLines.remove(model->BoardBookMarkLines.count() - 1);
        model->SaveLists(2);
    }
}

// The log folder of a board is deleted only when it is the real folder the
// relative path names below the log folder.
TEST_F(BoardBookmarkFiles, ABoardLogFolderIsDeletedOnlyWhenItIsTheRealFolderItsPathNames)
{
    const std::string outside = root.path() + "outside/";
    writeAt(outside + "keep.dat", "precious");
    writeAt(outside + "board/keep.dat", "precious too");

    // host/board: a real folder holding a link to the outside, which goes
    // as a link without its target being touched.
    writeAt(Cfg.LogPath + "host/board/1.dat", "log");
    fs::create_directory_symlink(outside, Cfg.LogPath + "host/board/link");
    // host/linked: the board folder itself is a link.
    fs::create_directory_symlink(outside, Cfg.LogPath + "host/linked");
    // linkhost/board: the host folder is a link.
    fs::create_directory_symlink(outside, Cfg.LogPath + "linkhost");

    const struct {
        const char* folder;
        LogFolderDeletion result;
    } refused[] = {
        {"host/linked/", LogFolderDeletion::Refused},
        {"linkhost/board/", LogFolderDeletion::Refused},
        {"host/../../outside/", LogFolderDeletion::Refused},
        {"../outside/", LogFolderDeletion::Refused},
        {"host/", LogFolderDeletion::Refused},
        {"/tmp/x/", LogFolderDeletion::Refused},
        {"", LogFolderDeletion::Refused},
        {"host/none/", LogFolderDeletion::Missing},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(deleteBoardLogFolder(Cfg.LogPath, c.folder), c.result) << c.folder;
        EXPECT_EQ(readFile(outside + "keep.dat"), "precious") << c.folder;
        EXPECT_EQ(readFile(outside + "board/keep.dat"), "precious too") << c.folder;
    }
    EXPECT_TRUE(fileExists(Cfg.LogPath + "host/board/1.dat"));

    EXPECT_EQ(deleteBoardLogFolder(Cfg.LogPath, "host/board/"), LogFolderDeletion::Deleted);
    EXPECT_FALSE(folderExists(Cfg.LogPath + "host/board"));
    EXPECT_TRUE(folderExists(Cfg.LogPath + "host"));
    EXPECT_EQ(readFile(outside + "keep.dat"), "precious");
    EXPECT_EQ(readFile(outside + "board/keep.dat"), "precious too");
}
