/*
 * Passes status messages, the gauge's colour and its progress to the UI hooks. The colour is kept
 * in Cfg between calls: setGaugeColorFor only stores it, and the next SetStatusText shows it.
 */
#include "shared/StatusText.h"

#include "platform/Sjis.h"

#include <cstdint>

#include "platform/UiHooks.h"
#include "shared/AGzip.h"
#include "shared/Settings.h"

void SetStatusText(const std::string& text, int pane, int progress, bool refresh) {
    // "-" is how a transfer moves only the gauge and keeps the message shown.
    if (text != "-" && pane >= StatusPaneMain && pane <= StatusPaneSub3) uiSetPanelText(pane, text);
    // The gauge is updated even when the text was held back by "-" or by a pane outside the range.
    uiSetGaugeColor(static_cast<uint32_t>(Cfg.GaugeColor.get()));
    uiSetProgress(progress);
    if (refresh) uiRefreshStatusBar();
}

void SetStatusText(const StatusData& status) {
    SetStatusText(status.text, status.pane, status.progress, status.refresh);
}

void setGaugeColorFor(std::string_view contentEncoding) {
    Cfg.GaugeColor = namesGzip(contentEncoding) ? GaugeColorGzip : GaugeColorPlain;
}

void SayNotBuiltYet(std::string_view utf8Name) {
    SetStatusText(utf8ToSjis("「" + std::string(utf8Name) + "」はまだ使えません。"), StatusPaneMain, 0, false);
}
