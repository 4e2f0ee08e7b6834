/*
 * Checks that message boxes and message windows reach the registered host with caption and text in
 * their own places, and that an empty caption becomes the default title. The fixture registers one
 * recorder in both host roles before each test and removes it afterwards; the tests call the free
 * functions and then read what was recorded.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/desktop/UiHooks.h"
#include "shared/desktop/MessageBox.h"

namespace {

struct RecordingHost : MessageBoxHost, MessageWindowHost {
    struct Call {
        std::string caption, text;
        int buttons;
    };
    std::vector<Call> boxes, windows;
    int messageBox(const std::string& caption, const std::string& text, int buttons) override {
        boxes.push_back({caption, text, buttons});
        return idOk;
    }
    // This route carries no caption, so an empty one is stored; -1 marks an entry that had no
    // buttons.
    void messageWindow(const std::string& text) override { windows.push_back({"", text, -1}); }
    void showMessageWindow(const std::string& caption, const std::string& text) override {
        windows.push_back({caption, text, -1});
    }
};

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        setMessageBoxHost(&host);
        setMessageWindowHost(&host);
    }
    void TearDown() override {
        setMessageBoxHost(nullptr);
        setMessageWindowHost(nullptr);
    }
    RecordingHost host;
};

TEST_F(MessageBoxTest, BoxTakesCaptionFirstAndDefaultsTheTitle) {
    ShowMessageBox("", "text");
    ShowMessageBox("Title", "");
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[0].caption, "Zavel2 Message");
    EXPECT_EQ(host.boxes[0].text, "text");
    EXPECT_EQ(host.boxes[0].buttons, mbOk);
    EXPECT_EQ(host.boxes[1].caption, "Title");
    EXPECT_EQ(host.boxes[1].text, "");
}

TEST_F(MessageBoxTest, WindowGetsCaptionOrDefault) {
    ShowMessageWindow("", "one");
    ShowMessageWindow("Log", "two");
    ASSERT_EQ(host.windows.size(), 2u);
    EXPECT_EQ(host.windows[0].caption, "Zavel2 Message");
    EXPECT_EQ(host.windows[0].text, "one");
    EXPECT_EQ(host.windows[1].caption, "Log");
}

TEST_F(MessageBoxTest, WindowFallsBackToTheHookHost) {
    // Only the window role is emptied. The recorder is still the message box host, and the text
    // has to arrive through that.
    setMessageWindowHost(nullptr);
    ShowMessageWindow("Log", "text");
    ASSERT_EQ(host.windows.size(), 1u);
    EXPECT_EQ(host.windows[0].text, "text");
}

}  // namespace
