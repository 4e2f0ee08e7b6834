/*
 * Builds a menu from a Tools.ini in a temporary folder and checks the items, their icons and the
 * programs they start. LoadToolsMenu fills in the actions after a given separator, their icons
 * follow when the menu emits aboutToShow, and RunTool starts the tool of a numbered section.
 * Cfg.ConfPath ties these together: it leads both functions to the file that writeTools wrote. A
 * changed file shows in the menu only after another LoadToolsMenu.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <filesystem>

#include "platform/files/StringList.h"
#include "shared/files/FileIcon.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/ToolsMenu.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

class ToolsMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedConf_ = Cfg.ConfPath;
        // Neither LoadToolsMenu nor RunTool takes a path, so the setting is turned to the
        // temporary folder and restored in TearDown.
        Cfg.ConfPath = dir_.path();
        menu_.addAction("fixed");
        // Marks where the tool items start; what stands up to and including it must survive each
        // rebuild.
        sep_ = menu_.addSeparator();
    }
    void TearDown() override { Cfg.ConfPath = savedConf_; }

    void writeTools(const std::string& ini) { writeFile(dir_.file("Tools.ini"), ini); }

    // What the menu is told as it opens.
    void openMenu() { emit menu_.aboutToShow(); }

    // The items after the separator.
    QList<QAction*> toolItems() const
    {
        const QList<QAction*> all = menu_.actions();
        // Should the separator be lost, indexOf gives -1 and the whole menu is returned, so the
        // size checks fail.
        return all.mid(all.indexOf(sep_) + 1);
    }

    // An executable that writes its working folder and arguments to out.txt.
    std::string makeRecorder()
    {
        const std::string path = dir_.file("recorder.sh");
        // The output goes to out.tmp and is then renamed, so a test that waits for out.txt never
        // reads it half written. The brackets show where each argument begins and ends.
        writeFile(path, "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"" +
                            dir_.file("out.tmp") + "\"\nmv \"" + dir_.file("out.tmp") + "\" \"" +
                            dir_.file("out.txt") + "\"\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    TempDir dir_;
    std::string savedConf_;
    QMenu menu_;
    QAction* sep_ = nullptr;
};

TEST_F(ToolsMenuTest, BuildsItemsUpToTheFirstEmptyTitle)
{
    // A title of "-" makes a separator. Tool3 is left out, which ends the list, so Tool4 must not
    // appear.
    writeTools(
        "[Tool0]\r\nTitle=First\r\nFileName=/bin/sh\r\n"
        "[Tool1]\r\nTitle=-\r\n"
        "[Tool2]\r\nTitle=Third\r\nFileName=" + dir_.file("missing-program") + "\r\n"
        "[Tool4]\r\nTitle=After a gap\r\n");
    LoadToolsMenu(&menu_, sep_);
    openMenu();
    const QList<QAction*> items = toolItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "First");
    EXPECT_FALSE(items[0]->icon().isNull());
    // The data is the section number plus one, with separators counted: Tool0 gives 1 and Tool2,
    // after the separator, gives 3.
    EXPECT_EQ(items[0]->data().toInt(), 1);
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), "Third");
    EXPECT_TRUE(items[2]->icon().isNull());   // no file, no icon
    EXPECT_EQ(items[2]->data().toInt(), 3);
    // Five is the fixed action, the separator before the tools and the three items built from the
    // file.
    EXPECT_EQ(menu_.actions().size(), 5);      // the fixed items are kept

    // Building again replaces the tool items rather than adding to them.
    writeTools("[Tool0]\r\nTitle=Only\r\n");
    LoadToolsMenu(&menu_, sep_);
    ASSERT_EQ(toolItems().size(), 1);
    EXPECT_EQ(toolItems()[0]->text(), "Only");
}

// The icons wait until the menu first opens, and files of one kind share
// one icon: the desktop is asked once per kind, not once per tool.
TEST_F(ToolsMenuTest, IconsComeWhenTheMenuFirstOpensOncePerKindOfFile)
{
    fs::create_directories(dir_.file("folderA"));
    fs::create_directories(dir_.file("folderB"));
    const std::string programA = makeRecorder();
    const std::string programB = dir_.file("other.sh");
    fs::copy_file(programA, programB);
    fs::permissions(programB, fs::perms::owner_all);
    writeFile(dir_.file("a.txt"), "text");
    writeFile(dir_.file("b.TXT"), "text");
    // Files of one kind stand next to each other, so items 0 and 1, 2 and 3, 4 and 5 can be
    // compared as pairs; the missing file comes last, at index 6. The extensions of the text files
    // differ in case, which must not split the kind.
    const std::string files[] = {programA,        programB,        dir_.file("folderA"), dir_.file("folderB"),
                                 dir_.file("a.txt"), dir_.file("b.TXT"), dir_.file("missing.txt")};
    std::string ini;
    int n = 0;
    for (const std::string& f : files) {
        ini += "[Tool" + std::to_string(n) + "]\r\nTitle=t" + std::to_string(n) + "\r\nFileName=" + f + "\r\n";
        ++n;
    }
    writeTools(ini);
    LoadToolsMenu(&menu_, sep_);
    const QList<QAction*> items = toolItems();
    ASSERT_EQ(items.size(), 7);
    for (QAction* item : items)
        EXPECT_TRUE(item->icon().isNull()) << "no icon is looked up while the window is made";

    // The signal is emitted by hand, so no window has to be shown. The icons are set on the same
    // actions that were collected before.
    openMenu();
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(items[i]->icon().isNull()) << i;
    EXPECT_TRUE(items[6]->icon().isNull());  // no file, no icon
    // Two programs, two folders, two text files: one icon each pair.
    for (int i = 0; i < 6; i += 2)
        EXPECT_EQ(items[i]->icon().cacheKey(), items[i + 1]->icon().cacheKey()) << i;

    // A rebuild waits for the next opening again; an opening without a
    // rebuild looks nothing up.
    LoadToolsMenu(&menu_, sep_);
    // The actions are fetched anew, since the rebuild replaced the ones held in items.
    EXPECT_TRUE(toolItems()[0]->icon().isNull());
    openMenu();
    EXPECT_FALSE(toolItems()[0]->icon().isNull());
    EXPECT_EQ(FileIconKind(programA), FileIconKind(programB));
    EXPECT_NE(FileIconKind(programA), FileIconKind(dir_.file("a.txt")));
    EXPECT_EQ(FileIconKind(dir_.file("a.txt")), FileIconKind(dir_.file("b.TXT")));
    EXPECT_EQ(FileIconKind(dir_.file("missing.txt")), "");
}

TEST_F(ToolsMenuTest, EmptyFirstTitleOrMissingFileGivesNoItems)
{
    // The empty first title ends the list at once, even though Tool1 has a title.
    writeTools("[Tool0]\r\nTitle=\r\n[Tool1]\r\nTitle=Second\r\n");
    LoadToolsMenu(&menu_, sep_);
    EXPECT_TRUE(toolItems().isEmpty());

    fs::remove(dir_.file("Tools.ini"));
    LoadToolsMenu(&menu_, sep_);
    EXPECT_TRUE(toolItems().isEmpty());
}

TEST_F(ToolsMenuTest, AGrownFileGivesEveryToolInOrder)
{
    std::string ini;
    // The size shows that no limit on the number of tools cuts the list short; the last section,
    // 99999, carries the data 100000.
    for (int i = 0; i < 100000; ++i)
        ini += "[Tool" + std::to_string(i) + "]\r\nTitle=t" + std::to_string(i) + "\r\nFileName=\r\n";
    writeTools(ini);
    LoadToolsMenu(&menu_, sep_);
    const QList<QAction*> items = toolItems();
    ASSERT_EQ(items.size(), 100000);
    EXPECT_EQ(items[0]->text(), "t0");
    EXPECT_EQ(items[99999]->text(), "t99999");
    EXPECT_EQ(items[99999]->data().toInt(), 100000);
}

TEST_F(ToolsMenuTest, TitlesAreShiftJis)
{
    // The second byte of the middle character is 0x5B, the same as an ASCII "[", and must pass
    // through as part of the title.
    writeTools("[Tool0]\r\nTitle=\x83\x63\x81\x5B\x83\x8B\r\n");  // ツール
    LoadToolsMenu(&menu_, sep_);
    ASSERT_EQ(toolItems().size(), 1);
    EXPECT_EQ(toolItems()[0]->text(), QString::fromUtf8("ツール"));
}

TEST_F(ToolsMenuTest, RunToolPassesOptionsAsArgumentsWithoutAShell)
{
    const std::string recorder = makeRecorder();
    fs::create_directories(dir_.file("work"));
    // Quotes keep "two words" together and the other spaces split, which gives six arguments. A
    // shell would have acted on the semicolon, the variable, the backquotes and the pipe; here
    // they must arrive as written.
    writeTools("[Tool0]\r\nTitle=Rec\r\nFileName=" + recorder + "\r\nExecDir=" + dir_.file("work") +
               "\r\nOption=\"two words\" semi;rm $HOME `x` |y $(x)\r\nStyle=5\r\n");
    // RunTool counts sections from 0, unlike the data of the menu items, which starts at 1.
    ASSERT_TRUE(RunTool(0));

    ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::fileExists(dir_.file("out.txt")); }));
    StringList out;
    ASSERT_TRUE(out.loadFromFile(dir_.file("out.txt")));
    // One line for the working folder and six for the arguments.
    ASSERT_EQ(out.count(), 7);
    // The expected folder has its links resolved, in case the temporary path runs through one.
    EXPECT_EQ(fs::path(out[0]), fs::canonical(dir_.file("work")));
    EXPECT_EQ(out[1], "[two words]");
    EXPECT_EQ(out[2], "[semi;rm]");
    EXPECT_EQ(out[3], "[$HOME]");
    EXPECT_EQ(out[4], "[`x`]");
    EXPECT_EQ(out[5], "[|y]");
    EXPECT_EQ(out[6], "[$(x)]");
}

TEST_F(ToolsMenuTest, RunToolFailures)
{
    writeTools(
        "[Tool0]\r\nTitle=Missing\r\nFileName=" + dir_.file("no-such-program") + "\r\n"
        "[Tool1]\r\nTitle=-\r\n"
        "[Tool2]\r\nTitle=NoFile\r\n");
    // In order: a program that does not exist, a separator, and a title without a file name.
    EXPECT_FALSE(RunTool(0));
    EXPECT_FALSE(RunTool(1));
    EXPECT_FALSE(RunTool(2));
    EXPECT_FALSE(RunTool(3));   // no section
}

}  // namespace
