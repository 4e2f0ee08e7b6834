#include "view/browser/BrowserHelpers.h"

#include "model/objects/TCh2Thread.h"
#include "view/browser/Browser.h"

#include <QTimer>

namespace {
BrowserFocusHost* g_focusHost = nullptr;

// How long ScrollToAnchor lets the document catch up with what was written
// before it: a long thread may still be parsing.
constexpr int kScrollSettleMs = 5000;

// The auto-renew's activation choices: 0 never, 1 on new posts, 2 always.
bool backgroundRenewKeepsFocus(const TCh2Thread& thread) {
    if (!thread.RenewTimer || !thread.RenewTimer->isActive()) return false;
    if (thread.RenewActiveChoice == 0) return true;
    return thread.RenewActiveChoice == 1 && thread.NewPostCount <= 0;
}
}  // namespace

void setBrowserFocusHost(BrowserFocusHost* host) { g_focusHost = host; }
BrowserFocusHost* browserFocusHost() { return g_focusHost; }

void FocusBrowser(Browser* browser) {
    if (!browser || !g_focusHost) return;
    // A page not on the screen (a background tab whose load ended late, the
    // browser kept ready for the next tab) would take the keys out of sight
    // and leave the page shown without them.
    if (!browser->showing()) return;
    if (!g_focusHost->threadPaneShowing() || g_focusHost->mainWindowClosing()) return;
    if (TCh2Thread* thread = browser->tag(); thread && backgroundRenewKeepsFocus(*thread)) return;
    if (browser->OwnerFocus)
        browser->OwnerFocus();
    else
        g_focusHost->focusThreadPane();
    browser->focusDocument();
}

int GetBrowserScrollTop(const Browser* browser) { return browser ? browser->scrollTop() : 0; }

void SetBrowserScrollTop(Browser* browser, int top) {
    if (browser) browser->setScrollTop(top);
}

void KeepBrowserReadingPlace(const Browser* browser, TCh2Thread& thread) {
    if (browser) thread.SetReadingPlace(browser->scrollTop(), browser->readingAnchor());
}

void SetBrowserReadingPlace(Browser* browser, const TCh2Thread& thread) {
    if (!browser) return;
    const ReadingAnchor anchor = thread.TopAnchor;
    browser->setReadingPlace(thread.ScrollTop, anchor.post <= thread.PostCount ? anchor : ReadingAnchor{});
}

void ScrollToAnchor(Browser* browser, const std::string& name) {
    if (!browser) return;
    browser->scrollToAnchor(name);
    browser->processPending(kScrollSettleMs);
}

void OpenThreadDocument(Browser& browser, int posts) {
    if (posts >= kLargeDocumentPosts)
        browser.openLargeDocument();
    else
        browser.openDocument();
}
