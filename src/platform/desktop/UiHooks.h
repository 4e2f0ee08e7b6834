#pragma once
// What the windows register so that lower layers can reach the status bar
// and message boxes. Lower layers call the free functions below; they do
// nothing (or give the default answer) when no window is registered.
#include <cstdint>
#include <string>

struct StatusBarSink {
    virtual ~StatusBarSink();
    // pane 0-4; text is Shift_JIS.
    virtual void setPanelText(int pane, const std::string& sjisText) = 0;
    virtual void setProgress(int percent) = 0;
    // A Windows colour value (red in the low byte).
    virtual void setGaugeColor(uint32_t windowsColor) = 0;
    // Repaints the status bar at once.
    virtual void refresh() {}
};

// Buttons and answers of messageBox, with the Windows values.
enum MessageBoxButtons : int { mbOk = 0, mbOkCancel = 1, mbYesNoCancel = 3, mbYesNo = 4 };
enum MessageBoxAnswer : int { idOk = 1, idCancel = 2, idYes = 6, idNo = 7 };

struct MessageBoxHost {
    virtual ~MessageBoxHost();
    // Modal box; caption and text are Shift_JIS; returns a MessageBoxAnswer.
    virtual int messageBox(const std::string& caption, const std::string& text, int buttons) = 0;
    // Non-modal message window.
    virtual void messageWindow(const std::string& text) = 0;
};

// Not owned; pass nullptr to unregister. Main thread only.
void setStatusBarSink(StatusBarSink* sink);
StatusBarSink* statusBarSink();
// Counts the registrations of a status bar, so that what was said to one
// bar is known to be another's (a window made anew).
unsigned statusBarGeneration();
void setMessageBoxHost(MessageBoxHost* host);
MessageBoxHost* messageBoxHost();

// Null-safe calls for lower layers.
void uiSetPanelText(int pane, const std::string& sjisText);
void uiSetProgress(int percent);
void uiSetGaugeColor(uint32_t windowsColor);
void uiRefreshStatusBar();
// Without a host: uiNoAnswer(buttons).
int uiMessageBox(const std::string& caption, const std::string& text, int buttons = mbOk);
// The answer of a box nobody answers: idOk for mbOk, idCancel for OK/Cancel
// and Yes/No/Cancel, idNo for Yes/No (the answer that changes nothing).
int uiNoAnswer(int buttons);
void uiMessageWindow(const std::string& text);
