// MouseGesture.ini: the gesture lines, the lookup both the settings dialog
// and the main window's recogniser use, and the file read and written back.
#include <gtest/gtest.h>

#include <vector>

#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/settings/AppEnvironment.h"
#include "shared/settings/GestureFile.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"

namespace {

// Shift-JIS stores an arrow in two bytes, so a trail of two strokes is a four-byte string.
const std::string kUp = utf8ToSjis("↑"), kRight = utf8ToSjis("→"), kDown = utf8ToSjis("↓"),
                  kLeft = utf8ToSjis("←");

TEST(GestureFile, ArrowsAreTheShiftJisCharacters)
{
    EXPECT_EQ(gesture::up(), kUp);
    EXPECT_EQ(gesture::down(), kDown);
    EXPECT_EQ(gesture::left(), kLeft);
    EXPECT_EQ(gesture::right(), kRight);
    EXPECT_EQ(gesture::appendArrow(kDown, kDown), kDown) << "never the same arrow twice in a row";
    EXPECT_EQ(gesture::appendArrow(kDown, kLeft), kDown + kLeft);
    EXPECT_EQ(gesture::appendArrow("", kUp), kUp);
}

TEST(GestureFile, LinesAndTheirLookup)
{
    StringList table;
    // The order matters: the expected indexes below are positions in this list, counted from 0, so
    // a line inserted in the middle shifts them.
    for (const std::string& line : std::vector<std::string>{
             "no equals sign",
             "=ActThreadBack",                     // no arrows
             kRight + "=",                         // no name
             "RL=ActThreadBack",                   // not arrows
             kUp + "x=ActThreadBack",              // a foreign byte among arrows
             kDown + kRight + "=ActBbmOpenBoard",  // valid
             kDown + kRight + "=ActCtrlFind",      // the first line of a gesture counts
             kLeft + "=ActThreadBack",
             kRight + "=ActThreadForward",         // hidden by the nameless line above
         })
        table.add(line);

    struct Case {
        const char* what;
        // The strokes as the recogniser would collect them, without the equals sign or a command
        // name.
        std::string trail;
        std::string command;
        int index;
    };
    const Case cases[] = {
        {"a valid line", kDown + kRight, "ActBbmOpenBoard", 5},
        {"another", kLeft, "ActThreadBack", 7},
        {"a line without a name names nothing", kRight, "", 2},
        {"no line", kUp, "", -1},
        {"arrows match exactly, not as a prefix", kDown, "", -1},
        {"an empty trail", "", "", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gesture::commandForTrail(table, c.trail), c.command) << c.what;
        EXPECT_EQ(gesture::indexOfGesture(table, c.trail), c.index) << c.what;
    }
    EXPECT_EQ(gesture::indexOfGesture(table, "rl"), 3) << "the dialog compares letters ignoring case";
    EXPECT_EQ(gesture::gestureOf(table[6]), kDown + kRight);
    EXPECT_EQ(gesture::commandOf(table[6]), "ActCtrlFind");
    EXPECT_EQ(gesture::commandOf(table[0]), "");
    // Without an equals sign the whole line counts as the gesture and the command is empty.
    EXPECT_EQ(gesture::gestureOf(table[0]), "no equals sign");
}

TEST(GestureFile, FileIsReadWholeAndWrittenBackUnchanged)
{
    testsupport::TempDir root;
    // The broken line sits between two valid ones, so the byte comparison after saving shows that
    // it keeps both its text and its place.
    const std::string bytes = kUp + kDown + "=ActCtrlRoundAll\r\nbroken line\r\n" + kLeft + "=ActThreadBack\r\n";
    testsupport::writeFile(root.file("conf/MouseGesture.ini"), bytes);
    ASSERT_TRUE(InitAppEnvironment(root.path(), nullptr));
    EXPECT_EQ(Cfg.GestureList.count(), 3) << "the bad line is kept";
    EXPECT_EQ(gesture::commandForTrail(Cfg.GestureList, kUp + kDown), "ActCtrlRoundAll");
    EXPECT_EQ(gesture::commandForTrail(Cfg.GestureList, kLeft), "ActThreadBack");
    // The save takes a folder and picks the file name itself; the result is read back from
    // conf/MouseGesture.ini.
    ASSERT_TRUE(gesture::saveGestures(Cfg.GestureList, Cfg.ConfPath));
    EXPECT_EQ(testsupport::readFile(root.file("conf/MouseGesture.ini")), bytes);

    // Without the file the six built-in gestures hold and nothing is written.
    testsupport::TempDir bare;
    // Cfg still holds the three lines of the first root here, so this start must replace them with
    // the built-in list.
    ASSERT_TRUE(InitAppEnvironment(bare.path(), nullptr));
    EXPECT_EQ(Cfg.GestureList.lines(), DefaultGestureLines().lines());
    EXPECT_EQ(gesture::commandForTrail(Cfg.GestureList, kRight + kLeft + kRight), "ActThreadPageClose");
    EXPECT_EQ(gesture::commandForTrail(Cfg.GestureList, kDown + kRight), "ActBbmOpenBoard");
    EXPECT_FALSE(testsupport::fileExists(bare.file("conf/MouseGesture.ini")));
    // These tests have no fixture, so the global block is put back by hand for whichever test runs
    // next.
    resetSettings();
}

}  // namespace
