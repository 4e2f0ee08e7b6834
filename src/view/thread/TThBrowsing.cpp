#include "view/thread/TThBrowsing.h"

#include <chrono>

#include "platform/files/AtomicFile.h"
#include "platform/files/StringList.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "view/browser/Browser.h"
#include "view/browser/ThreadBrowserTab.h"

namespace {

// How long the main thread waits for the browser to take the text: a
// liveness bound, never a measure.
constexpr int kWriteWaitMs = 120000;

}  // namespace

std::string TThBrowsing::testFilePath() { return Cfg.ExePath + "test.dat"; }

TThBrowsing::TThBrowsing(std::shared_ptr<ThreadBrowserTab> tab, const std::string& path, bool clear)
    : tab_(std::move(tab))
{
    StringList lines;
    loaded_ = lines.loadFromFile(path);
    // The lines joined again, each ended by CR LF, as the list gives them.
    if (loaded_)
        text_ = lines.text();
    if (tab_ && !tab_->closed() && clear)
        if (Browser* browser = tab_->browser()) {
            browser->openDocument();
            browser->closeDocument();
        }
}

TThBrowsing::~TThBrowsing()
{
    terminate();
    waitFor(-1);
}

void TThBrowsing::execute()
{
    const auto t0 = std::chrono::steady_clock::now();
    if (!text_.empty())
        synchronize([this] { WriteTestDocument(); });
    elapsed_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    SetStatus(std::to_string(elapsed_), StatusPaneMouse, false, 0);
}

void TThBrowsing::WriteTestDocument()
{
    if (!tab_ || tab_->closed())
        return;
    if (Browser* browser = tab_->browser()) {
        browser->write(text_);
        browser->processPending(kWriteWaitMs);
    }
}

void TThBrowsing::SetStatus(const std::string& text, int pane, bool refresh, int progress)
{
    synchronize([=] { SetStatusText(text, pane, progress, refresh); });
}
