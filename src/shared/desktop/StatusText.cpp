#include "shared/desktop/StatusText.h"

#include "platform/Sjis.h"

#include <cstdint>

#include "platform/UiHooks.h"
#include "shared/text/AGzip.h"
#include "shared/settings/Settings.h"

namespace {

// Whose pointer hint the main pane shows; none once any other text took its
// place.
const void* g_pointerHintOwner = nullptr;

}  // namespace

void SetStatusText(const std::string& text, int pane, int progress, bool refresh) {
    // "-" is how a transfer moves only the gauge and keeps the message shown.
    if (text != "-" && pane >= StatusPaneMain && pane <= StatusPaneSub3) {
        uiSetPanelText(pane, text);
        if (pane == StatusPaneMain) g_pointerHintOwner = nullptr;
    }
    uiSetGaugeColor(static_cast<uint32_t>(Cfg.GaugeColor.get()));
    uiSetProgress(progress);
    if (refresh) uiRefreshStatusBar();
}

void SetStatusText(const StatusData& status) {
    SetStatusText(status.text, status.pane, status.progress, status.refresh);
}

void ShowPointerHint(const void* owner, const std::string& text) {
    SetStatusText(text, StatusPaneMain, 0, false);
    // The text "-" changed nothing: no hint of the owner's stands there.
    if (text != "-") g_pointerHintOwner = owner;
}

void ClearPointerHint(const void* owner) {
    if (!owner || owner != g_pointerHintOwner) return;
    SetStatusText("", StatusPaneMain, 0, false);
}

void setGaugeColorFor(std::string_view contentEncoding) {
    Cfg.GaugeColor = namesGzip(contentEncoding) ? GaugeColorGzip : GaugeColorPlain;
}

void SayNotBuiltYet(std::string_view utf8Name) {
    SetStatusText(utf8ToSjis("「" + std::string(utf8Name) + "」はまだ使えません。"), StatusPaneMain, 0, false);
}
