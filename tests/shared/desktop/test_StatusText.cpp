#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/desktop/UiHooks.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"

namespace {

// A status bar that keeps what it was told.
struct RecordingStatusBar : StatusBarSink {
    std::array<std::string, 5> panes{"a", "b", "c", "d", "-"};
    int progress = -1;
    int colorCalls = 0;
    uint32_t color = 0xFFFFFFFF;
    int refreshes = 0;
    std::vector<std::string> order;

    void setPanelText(int pane, const std::string& text) override {
        panes.at(static_cast<size_t>(pane)) = text;
        order.push_back("text");
    }
    void setProgress(int p) override {
        progress = p;
        order.push_back("progress");
    }
    void setGaugeColor(uint32_t c) override {
        ++colorCalls;
        color = c;
        order.push_back("color");
    }
    void refresh() override {
        ++refreshes;
        order.push_back("refresh");
    }
};

class StatusTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        setStatusBarSink(&bar);
    }
    void TearDown() override { setStatusBarSink(nullptr); }
    RecordingStatusBar bar;
};

TEST_F(StatusTextTest, WritesPaneThenColourThenProgressThenRepaints) {
    Cfg.GaugeColor = 16761177;
    SetStatusText("http://a/b/ \x82\xf0\x8e\xe6\x93\xbe", 0, 40, true);
    EXPECT_EQ(bar.panes[0], "http://a/b/ \x82\xf0\x8e\xe6\x93\xbe");
    EXPECT_EQ(bar.progress, 40);
    EXPECT_EQ(bar.color, 16761177u);
    EXPECT_EQ(bar.order, (std::vector<std::string>{"text", "color", "progress", "refresh"}));
}

TEST_F(StatusTextTest, GaugeColourFollowsTheContentEncoding) {
    const struct {
        const char* encoding;
        int color;
    } cases[] = {{"gzip", 6974207}, {"GZip", 6974207}, {"x-gzip", 6974207}, {"", 16761177}, {"identity", 16761177}};
    for (const auto& c : cases) {
        setGaugeColorFor(c.encoding);
        EXPECT_EQ(Cfg.GaugeColor.get(), c.color) << c.encoding;
    }
}

TEST_F(StatusTextTest, HyphenMovesOnlyTheGauge) {
    SetStatusText("-", 4, 0, false);
    EXPECT_EQ(bar.panes, (std::array<std::string, 5>{"a", "b", "c", "d", "-"}));
    EXPECT_EQ(bar.progress, 0);
    EXPECT_EQ(bar.colorCalls, 1);
    EXPECT_EQ(bar.color, 0u) << "before any transfer the gauge colour is 0";
    EXPECT_EQ(bar.refreshes, 0);
}

TEST_F(StatusTextTest, OnlyTheExactHyphenIsSpecial) {
    struct Case {
        std::string text;
        int pane;
    } cases[] = {{"--", 1}, {" -", 2}, {"- ", 3}, {"", 0}};
    for (const auto& c : cases) {
        SetStatusText(c.text, c.pane, 5, false);
        EXPECT_EQ(bar.panes[static_cast<size_t>(c.pane)], c.text) << "pane " << c.pane;
    }
}

TEST_F(StatusTextTest, PaneOutsideRangeStillSetsTheGauge) {
    for (int pane : {-1, 5, 7}) {
        bar.order.clear();
        SetStatusText("x", pane, 50, false);
        EXPECT_EQ(bar.order, (std::vector<std::string>{"color", "progress"})) << pane;
        EXPECT_EQ(bar.progress, 50);
    }
    EXPECT_EQ(bar.panes, (std::array<std::string, 5>{"a", "b", "c", "d", "-"}));
}

TEST_F(StatusTextTest, StatusRecordPassesItsFields) {
    StatusData s;
    s.pane = 2;
    s.progress = 75;
    s.text = "75%";
    s.refresh = true;
    SetStatusText(s);
    EXPECT_EQ(bar.panes[2], "75%");
    EXPECT_EQ(bar.progress, 75);
    EXPECT_EQ(bar.refreshes, 1);
}

// A hint stands over the last message said in the main pane and gives it
// back when it ends, whoever's hint it was; a message said while a hint
// stands shows at once and stays.
TEST_F(StatusTextTest, AHintStandsOverTheLastMessageOnlyWhileItLasts) {
    const int menus = 0, thread = 0;  // two tellers of where the pointer is
    SetStatusText("result", StatusPaneMain, 0, false);
    ShowPointerHint(&menus, "hint");
    EXPECT_EQ(bar.panes[0], "hint");
    ClearPointerHint(&thread);
    EXPECT_EQ(bar.panes[0], "hint") << "another's end is not this hint's";
    ShowPointerHint(&menus, "");
    EXPECT_EQ(bar.panes[0], "result") << "the empty hint ends it";

    // From one teller's hint to another's, then off both.
    ShowPointerHint(&menus, "hint");
    ShowPointerHint(&thread, "http://a/");
    ClearPointerHint(&menus);
    EXPECT_EQ(bar.panes[0], "http://a/");
    ClearPointerHint(&thread);
    EXPECT_EQ(bar.panes[0], "result");

    // A message said meanwhile shows at once and is what comes back.
    ShowPointerHint(&menus, "hint");
    SetStatusText("next", StatusPaneMain, 0, false);
    EXPECT_EQ(bar.panes[0], "next");
    ClearPointerHint(&menus);
    EXPECT_EQ(bar.panes[0], "next");
    ShowPointerHint(&menus, "hint");
    ClearPointerHint(&menus);
    EXPECT_EQ(bar.panes[0], "next");

    // Only the main pane's messages count; "-" is no message, nor a hint.
    SetStatusText("50%", StatusPaneSub1, 50, false);
    SetStatusText("-", StatusPaneMain, 60, false);
    ShowPointerHint(&menus, "-");
    EXPECT_EQ(bar.panes[0], "next");
    ShowPointerHint(&menus, "hint");
    ClearPointerHint(&menus);
    EXPECT_EQ(bar.panes[0], "next");
    // A hint leaves a transfer's gauge as it is.
    bar.order.clear();
    ShowPointerHint(&menus, "hint");
    ClearPointerHint(&menus);
    EXPECT_EQ(bar.order, (std::vector<std::string>{"text", "text"}));
}

// Work under way (「削除中...」) is told while it runs and is no result: its
// end gives the last result back, or leaves the result it said itself.
TEST_F(StatusTextTest, WorkUnderWayStandsOverTheLastResultUntilItEnds) {
    SetStatusText("result", StatusPaneMain, 0, false);
    bar.refreshes = 0;
    ShowStatusWork("working", true);
    EXPECT_EQ(bar.panes[0], "working");
    EXPECT_EQ(bar.refreshes, 1) << "work that holds the main thread shows at once";
    EndStatusWork();
    EXPECT_EQ(bar.panes[0], "result");

    ShowStatusWork("working", false);
    SetStatusText("its own result", StatusPaneMain, 0, false);
    EndStatusWork();
    EXPECT_EQ(bar.panes[0], "its own result");

    // A pointer's hint over the work ends back at the last result.
    const int menus = 0;
    ShowStatusWork("working", false);
    ShowPointerHint(&menus, "hint");
    EndStatusWork();
    EXPECT_EQ(bar.panes[0], "hint");
    ClearPointerHint(&menus);
    EXPECT_EQ(bar.panes[0], "its own result");
}

// A status bar registered anew (a new main window) never shows what was
// said to the one before it.
TEST_F(StatusTextTest, ANewStatusBarNeverShowsTheOldOnesMessage) {
    const int menus = 0;
    SetStatusText("old window's result", StatusPaneMain, 0, false);
    RecordingStatusBar fresh;
    setStatusBarSink(&fresh);
    ShowPointerHint(&menus, "hint");
    ClearPointerHint(&menus);
    EXPECT_EQ(fresh.panes[0], "");
}

TEST(StatusTextNoWindow, WithoutAStatusBarNothingHappens) {
    setStatusBarSink(nullptr);
    SetStatusText("x", 0, 10, true);  // must simply return
    SUCCEED();
}

}  // namespace
