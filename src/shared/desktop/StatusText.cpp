#include "shared/desktop/StatusText.h"

#include "platform/text/Sjis.h"

#include <cstdint>

#include "platform/desktop/UiHooks.h"
#include "shared/text/AGzip.h"
#include "shared/settings/Settings.h"

namespace {

// Whose pointer hint the main pane shows; none while it shows the last
// message.
const void* g_pointerHintOwner = nullptr;
// The last message said in the main pane, and the status bar it was said
// to: a hint stands over it and gives it back when it ends. A status bar
// registered since never heard it.
std::string g_lastMessage;
unsigned g_lastMessageBar = 0;

const std::string& lastMessage() {
    static const std::string none;
    return g_lastMessageBar == statusBarGeneration() ? g_lastMessage : none;
}

}  // namespace

void SetStatusText(const std::string& text, int pane, int progress, bool refresh) {
    // "-" is how a transfer moves only the gauge and keeps the message shown.
    if (text != "-" && pane >= StatusPaneMain && pane <= StatusPaneSub3) {
        uiSetPanelText(pane, text);
        if (pane == StatusPaneMain) {
            // A message shows at once, over a hint too: a result the reader
            // waits for (a renew run from a tool button, the pointer still
            // on it) is not held back until the pointer moves.
            g_pointerHintOwner = nullptr;
            g_lastMessage = text;
            g_lastMessageBar = statusBarGeneration();
        }
    }
    uiSetGaugeColor(static_cast<uint32_t>(Cfg.GaugeColor.get()));
    uiSetProgress(progress);
    if (refresh) uiRefreshStatusBar();
}

void SetStatusText(const StatusData& status) {
    SetStatusText(status.text, status.pane, status.progress, status.refresh);
}

void ShowPointerHint(const void* owner, const std::string& text) {
    // "-" is no text to show, as for any message; the empty hint is the
    // pointer resting on nothing.
    if (text == "-") return;
    if (text.empty()) {
        ClearPointerHint(owner);
        return;
    }
    // A hint is no message: it leaves the gauge of a transfer as it is.
    uiSetPanelText(StatusPaneMain, text);
    g_pointerHintOwner = owner;
}

void ClearPointerHint(const void* owner) {
    if (!owner || owner != g_pointerHintOwner) return;
    g_pointerHintOwner = nullptr;
    uiSetPanelText(StatusPaneMain, lastMessage());
}

namespace {
// The owner of the work text: work is told as a hint of its own.
const char g_workOwner = 0;
}  // namespace

void ShowStatusWork(const std::string& text, bool refresh) {
    ShowPointerHint(&g_workOwner, text);
    if (refresh) uiRefreshStatusBar();
}

void EndStatusWork() { ClearPointerHint(&g_workOwner); }

void setGaugeColorFor(std::string_view contentEncoding) {
    Cfg.GaugeColor = namesGzip(contentEncoding) ? GaugeColorGzip : GaugeColorPlain;
}

void SayNotBuiltYet(std::string_view utf8Name) {
    SetStatusText(utf8ToSjis("「" + std::string(utf8Name) + "」はまだ使えません。"), StatusPaneMain, 0, false);
}
