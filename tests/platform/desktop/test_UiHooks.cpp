/*
 * Checks that the free ui functions pass their arguments to whichever status bar sink and message
 * box host are registered, and that they do nothing or give a fixed answer when none is. Two fakes
 * write each call down as a string, in order of arrival, for comparison at the end. The
 * registration outlives a single test, so each test sets both pointers itself.
 */
#include "platform/desktop/UiHooks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RecordingStatusBar : StatusBarSink {
    // One list for all four methods, so a comparison also checks the order between different
    // calls.
    std::vector<std::string> calls;
    void setPanelText(int pane, const std::string& text) override { calls.push_back(std::to_string(pane) + ":" + text); }
    void setProgress(int percent) override { calls.push_back("progress " + std::to_string(percent)); }
    void setGaugeColor(uint32_t color) override { calls.push_back("color " + std::to_string(color)); }
    void refresh() override { calls.push_back("refresh"); }
};

struct RecordingMessages : MessageBoxHost {
    std::vector<std::string> calls;
    // Differs from idNo, the answer to mbYesNo without a host, so a result of idYes must have come
    // from here.
    int answer = idYes;
    int messageBox(const std::string& caption, const std::string& text, int buttons) override {
        calls.push_back(caption + "|" + text + "|" + std::to_string(buttons));
        return answer;
    }
    void messageWindow(const std::string& text) override { calls.push_back("window " + text); }
};

}  // namespace

TEST(UiHooks, WithoutWindowsCallsDoNothingAndAnswerSafely) {
    setStatusBarSink(nullptr);
    setMessageBoxHost(nullptr);
    uiSetPanelText(0, "x");
    uiSetProgress(50);
    uiSetGaugeColor(6974207);
    uiRefreshStatusBar();
    uiMessageWindow("x");
    // With no one to ask, the answer is the declining button among those offered; a box with only
    // OK can give nothing else.
    EXPECT_EQ(uiMessageBox("", "x"), idOk);
    EXPECT_EQ(uiMessageBox("", "x", mbYesNo), idNo);
    EXPECT_EQ(uiMessageBox("", "x", mbOkCancel), idCancel);
    EXPECT_EQ(uiMessageBox("", "x", mbYesNoCancel), idCancel);
}

TEST(UiHooks, CallsReachTheRegisteredWindows) {
    RecordingStatusBar bar;
    RecordingMessages messages;
    setStatusBarSink(&bar);
    setMessageBoxHost(&messages);
    EXPECT_EQ(statusBarSink(), &bar);
    EXPECT_EQ(messageBoxHost(), &messages);

    uiSetGaugeColor(16761177);
    uiSetPanelText(2, "50%");
    uiSetProgress(50);
    uiRefreshStatusBar();
    EXPECT_EQ(uiMessageBox("cap", "text", mbYesNo), idYes);
    uiMessageWindow("log");

    // Both fakes are locals, so they are unregistered before they go out of scope.
    setStatusBarSink(nullptr);
    setMessageBoxHost(nullptr);
    uiSetProgress(1);  // no longer recorded

    EXPECT_EQ(bar.calls, (std::vector<std::string>{"color 16761177", "2:50%", "progress 50", "refresh"}));
    EXPECT_EQ(messages.calls, (std::vector<std::string>{"cap|text|4", "window log"}));
}
