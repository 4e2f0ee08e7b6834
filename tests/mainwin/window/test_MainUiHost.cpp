// The main window's side of the model's window hooks: a hook whose window is
// not built says so in the status bar instead of doing nothing.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

#include "mainwin/window/MainUiHost.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "shared/settings/Settings.h"

namespace {

struct StatusPanes : StatusBarSink {
    std::array<std::string, 5> panes;
    void setPanelText(int pane, const std::string& text) override { panes.at(static_cast<size_t>(pane)) = text; }
    void setProgress(int) override {}
    void setGaugeColor(uint32_t) override {}
};

class MainUiHostTest : public ::testing::Test {
protected:
    StatusPanes bar;
    void SetUp() override
    {
        resetSettings();
        setStatusBarSink(&bar);
    }
    void TearDown() override { setStatusBarSink(nullptr); }
};

TEST_F(MainUiHostTest, AHookWithoutItsWindowSaysSo)
{
    MainUiHost host(MainPanes{});
    // The hooks below never look at the thread: untouched storage stands in.
    alignas(TCh2Thread) static unsigned char storage[sizeof(TCh2Thread)];
    TCh2Thread* thread = reinterpret_cast<TCh2Thread*>(storage);
    struct Case {
        const char* hook;
        std::function<void()> call;
        const char* says;
    };
    const Case cases[] = {
        {"timing test", [&] { EXPECT_FALSE(host.startTimingTest(*thread, nullptr)); },
         "タイミングテストを書き込むタブがありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hook);
        bar.panes[0].clear();
        c.call();
        EXPECT_EQ(bar.panes[0], utf8ToSjis(c.says));
    }
    // With no favourite-boards pane there is nothing to fill or patrol.
    host.loadBoardBookmarks();
    host.selectBoardBookmarkRow(0);
    EXPECT_EQ(host.boardBookmarkRowCount(), 0);
    EXPECT_EQ(host.boardBookmarkItem(0), nullptr);
}

}  // namespace
