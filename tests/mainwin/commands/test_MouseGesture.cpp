// Mouse gestures: the strokes a right-button drag fires, the gesture table
// of MouseGesture.ini and how a trail finds and runs its command; and what
// a selection in a thread document names (post numbers or plain text).
#include <QAction>

#include <vector>

#include <gtest/gtest.h>

#include "mainwin/commands/CommandState.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/commands/MessageFilter.h"
#include "mainwin/commands/MouseGesture.h"
#include "mainwin/commands/SelectedNumbers.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/settings/AppEnvironment.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"

namespace {

const std::string kUp = utf8ToSjis("↑"), kRight = utf8ToSjis("→"), kDown = utf8ToSjis("↓"),
                  kLeft = utf8ToSjis("←");

// Plays moves (dx, dy) from (100, 100) with threshold 30; the arrows fired.
std::string play(std::initializer_list<std::pair<int, int>> moves)
{
    MouseGestureRecord r;
    r.threshold = 30;
    int x = 100, y = 100;
    GestureStart(r, x, y);
    std::string trail;
    for (const auto& [dx, dy] : moves) {
        x += dx;
        y += dy;
        trail += GestureArrow(GestureMove(r, x, y));
    }
    return trail;
}

TEST(MouseGesture, StrokesFireOnlyPastTheThresholdAndNeverTwiceInARow)
{
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int, int>> moves;
        std::string trail;
    };
    const Case cases[] = {
        {"right 31 fires", {{31, 0}}, kRight},
        {"right 30 does not", {{30, 0}}, ""},
        {"right 31 twice fires once", {{31, 0}, {31, 0}}, kRight},
        {"small steps gather", {{10, 0}, {10, 0}, {11, 0}}, kRight},
        {"a diagonal with dx = dy is vertical", {{31, 31}}, kDown},
        {"right, down, right", {{31, 0}, {0, 31}, {31, 0}}, kRight + kDown + kRight},
        {"up then down", {{0, -40}, {0, 40}}, kUp + kDown},
        {"left, right, left", {{-31, 0}, {31, 0}, {-31, 0}}, kLeft + kRight + kLeft},
        // Going back clears the distance gathered the other way.
        {"back and forth below the threshold", {{20, 0}, {-5, 0}, {20, 0}}, ""},
        {"no movement", {{0, 0}}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(play(c.moves), c.trail) << c.what;

    MouseGestureRecord idle;
    EXPECT_EQ(GestureMove(idle, 500, 500), GestureNone) << "an inactive record fires nothing";
}

TEST(MouseGesture, TrailRunsItsCommandOnlyWhenEnabled)
{
    CommandRegistry commands;
    CommandContext context;
    commands.setContextProvider([&context] { return context; });
    commands.attachUpdate();
    int roundAll = 0, logUtil = 0;
    ASSERT_TRUE(commands.setHandler("ActCtrlRoundAll", [&] { ++roundAll; }));
    ASSERT_TRUE(commands.setSubHandler("ActFileLogUtil", [&] { ++logUtil; }));
    StringList table;
    table.add(kUp + kDown + "=ActCtrlRoundAll");
    table.add(kLeft + kLeft + "=ActFileLogUtil");  // only in the command module
    table.add(kRight + "=NoSuchCommand");
    table.add(kDown + "=Action1");                // a separator entry

    // The patrol of all favourites is disabled while there are none.
    context.favouriteCount = 0;
    EXPECT_FALSE(RunGestureCommand(commands, table, kUp + kDown));
    EXPECT_EQ(roundAll, 0);
    context.favouriteCount = 1;
    EXPECT_TRUE(RunGestureCommand(commands, table, kUp + kDown));
    EXPECT_EQ(roundAll, 1);

    EXPECT_TRUE(RunGestureCommand(commands, table, kLeft + kLeft));
    EXPECT_EQ(logUtil, 1);
    EXPECT_FALSE(RunGestureCommand(commands, table, kRight));
    EXPECT_FALSE(RunGestureCommand(commands, table, kDown));
    EXPECT_FALSE(RunGestureCommand(commands, table, kUp));
}

TEST(SelectedNumbers, WhatASelectionNames)
{
    struct Case {
        std::string text;
        bool firstEmpty;
        int from, to;
    };
    const std::string longDigits(300, '7');
    const Case cases[] = {
        {"123", false, 123, 123},
        {utf8ToSjis("１２３"), false, 123, 123},  // full-width digits
        {"50-40", false, 50, 50},                 // to is raised to from
        {"10-12", false, 10, 12},
        {utf8ToSjis("＞＞５－７"), true, 0, 7},
        {">>5 - 7", true, 0, 7},                 // the marks come first: first stays empty
        {"5 7", false, 5, 7},
        {"12abc", true, 0, 0},                    // a letter: plain text
        {utf8ToSjis("１２ａ"), true, 0, 0},       // a full-width letter too
        {"ID:123", false, 123, 123},              // the first "ID:" goes
        {utf8ToSjis("あいう"), true, 0, 0},
        {"0", false, 0, 0},
        {"99999999999", false, 0, 0},             // no int: 0
        {"3-", false, 3, 3},
        {longDigits, false, 0, 0},                // 255 digits still are no int
    };
    for (const Case& c : cases) {
        const SelectedNumbers n = ParseSelectedNumbers(c.text);
        EXPECT_EQ(n.firstEmpty, c.firstEmpty) << sjisToUtf8(c.text);
        EXPECT_EQ(n.from, c.from) << sjisToUtf8(c.text);
        EXPECT_EQ(n.to, c.to) << sjisToUtf8(c.text);
    }
}

}  // namespace
