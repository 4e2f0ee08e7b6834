/*
 * Keeps the registered status bar and message box host in atomic pointers and forwards each ui
 * call to them. A call reads its pointer once, then tests and uses that same copy.
 */
#include "platform/desktop/UiHooks.h"

#include <atomic>

namespace {
std::atomic<StatusBarSink*> g_statusBar{nullptr};
std::atomic<MessageBoxHost*> g_messageBox{nullptr};
std::atomic<unsigned> g_statusBarGeneration{0};
}  // namespace

StatusBarSink::~StatusBarSink() = default;
MessageBoxHost::~MessageBoxHost() = default;

void setStatusBarSink(StatusBarSink* sink) {
    g_statusBar = sink;
    // Unregistering with nullptr counts too, so swapping bars by way of nullptr adds two.
    ++g_statusBarGeneration;
}
unsigned statusBarGeneration() { return g_statusBarGeneration; }
StatusBarSink* statusBarSink() { return g_statusBar; }
void setMessageBoxHost(MessageBoxHost* host) { g_messageBox = host; }
MessageBoxHost* messageBoxHost() { return g_messageBox; }

void uiSetPanelText(int pane, const std::string& sjisText) {
    if (auto* s = statusBarSink()) s->setPanelText(pane, sjisText);
}

void uiSetProgress(int percent) {
    if (auto* s = statusBarSink()) s->setProgress(percent);
}

void uiSetGaugeColor(uint32_t windowsColor) {
    if (auto* s = statusBarSink()) s->setGaugeColor(windowsColor);
}

void uiRefreshStatusBar() {
    if (auto* s = statusBarSink()) s->refresh();
}

int uiMessageBox(const std::string& caption, const std::string& text, int buttons) {
    if (auto* h = messageBoxHost()) return h->messageBox(caption, text, buttons);
    return uiNoAnswer(buttons);
}

int uiNoAnswer(int buttons) {
    // Only the low four bits choose the button set: 0x24 is read as 4, mbYesNo, and gives idNo. A
    // set not listed here gives idOk.
    switch (buttons & 0xF) {
    case mbYesNo: return idNo;
    case mbOkCancel:
    case mbYesNoCancel: return idCancel;
    default: return idOk;
    }
}

void uiMessageWindow(const std::string& text) {
    if (auto* h = messageBoxHost()) h->messageWindow(text);
}
