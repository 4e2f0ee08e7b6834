/*
 * Shows messages as a modal box or a separate window, filling in the default title for an empty
 * caption. The box goes straight to the UI hooks, the window to the registered host if there is
 * one.
 */
#include "shared/desktop/MessageBox.h"

#include "platform/desktop/UiHooks.h"

namespace {
MessageWindowHost* g_windowHost = nullptr;

std::string captionOrDefault(const std::string& caption) {
    return caption.empty() ? std::string(kDefaultMessageCaption) : caption;
}
}  // namespace

void setMessageWindowHost(MessageWindowHost* host) { g_windowHost = host; }
MessageWindowHost* messageWindowHost() { return g_windowHost; }

void ShowMessageBox(const std::string& caption, const std::string& text) {
    uiMessageBox(captionOrDefault(caption), text, mbOk);
}

void ShowMessageWindow(const std::string& caption, const std::string& text) {
    if (g_windowHost)
        g_windowHost->showMessageWindow(captionOrDefault(caption), text);
    else
        uiMessageWindow(text);
}
