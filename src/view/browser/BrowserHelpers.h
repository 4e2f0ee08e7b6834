#pragma once
// The four helpers every window uses on a browser: focus, read and set the
// scroll offset, and scroll to a named anchor (post anchors are named by the
// post number, so scrolling to post n is ScrollToAnchor with n in decimal).
// Main thread only.
#include <string>

class Browser;
class TCh2Thread;

// What the thread-viewer pane tells FocusBrowser. The pane registers itself;
// without one, FocusBrowser does nothing.
class BrowserFocusHost {
public:
    virtual ~BrowserFocusHost() = default;
    // The pane exists and is showing.
    virtual bool threadPaneShowing() const = 0;
    // The main window has begun closing.
    virtual bool mainWindowClosing() const = 0;
    // Gives the keyboard focus to the pane: to the page of its active tab
    // (the keys scroll it), else to the pane itself.
    virtual void focusThreadPane() = 0;
};
void setBrowserFocusHost(BrowserFocusHost* host);  // not owned; nullptr unregisters
BrowserFocusHost* browserFocusHost();

// Gives the keyboard focus to the window holding the browser (its
// OwnerFocus, else the thread-viewer pane) and then to its document. Does
// nothing while the pane is hidden or the main window closes, and nothing for
// a thread whose auto-renew runs and is set to activate never, or only on new
// posts while it has none, so a background renew does not steal the focus.
void FocusBrowser(Browser* browser);

// 0 without a browser.
int GetBrowserScrollTop(const Browser* browser);
// Nothing without a browser.
void SetBrowserScrollTop(Browser* browser, int top);
// The browser's reading place becomes the thread's (ScrollTop and
// TopAnchor); nothing without a browser.
void KeepBrowserReadingPlace(const Browser* browser, TCh2Thread& thread);
// The browser goes back to the thread's reading place: by its anchor where
// that names a post the log holds, else by ScrollTop. Nothing without a
// browser.
void SetBrowserReadingPlace(Browser* browser, const TCh2Thread& thread);
// Scrolls to the first anchor named exactly name and lets the application
// handle its pending events, so the view is painted before the caller goes
// on. Nothing without a browser or such an anchor.
void ScrollToAnchor(Browser* browser, const std::string& name);

// Threads of at least this many posts are written as large documents
// (Browser::openLargeDocument): their renderer's memory comes back when the
// tab closes. Smaller ones share a renderer, which costs less per tab and
// is warm: a new renderer grows its heap anew, which made a 3,000-post
// thread about 0.4 s slower to show, a 20,000-post one about 1.3 s.
inline constexpr int kLargeDocumentPosts = 5000;
// A new document for a thread of posts posts, large or not.
void OpenThreadDocument(Browser& browser, int posts);
