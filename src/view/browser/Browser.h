#pragma once
// The browser control of a thread tab, a popup or a web tab, as the thread
// view sees it: navigate, write a document in pieces, scroll, read the
// selection and the link under the pointer, and the events that decide what a
// click or a navigation does. Toolkit-free: WebEngineBrowser implements it
// over Qt WebEngine, MemoryBrowser records everything for the tests.
//
// All text is Shift_JIS (CP932) bytes; conversion happens inside the
// implementations. Link texts are kept exactly as the document has them: an
// href such as "ID:AbC/" must keep its case, which a parsed URL would not.
//
// Main thread only, except tag()/setTag(), which a display worker may set.
#include <atomic>
#include <functional>
#include <string>

#include "model/objects/ReadingAnchor.h"

class TCh2Thread;

// The address under which every browser reports its own empty page, and the
// address that navigates to it.
inline constexpr char kBlankPageUrl[] = "about:blank";

// A link of the document.
struct BrowserLink {
    std::string href;  // the href attribute as written, "" when there is no link
    std::string url;   // the address the engine resolved it to
    std::string text;  // the text of the element under the pointer (hover) or of the link (click)
    bool empty() const { return href.empty(); }
};

// A navigation of the top-level document that the handler may cancel.
struct BeforeNavigateEvent {
    std::string url;   // the address to load
    std::string href;  // the clicked link's href as written; "" when not from a click
    bool cancel = false;
};

class Browser;

// A page that asks for a new window: a link with a target, a middle click.
// Nothing opens unless the handler hands back a browser to open it in.
struct NewWindowEvent {
    std::string url;
    std::string href;  // the clicked link's href as written; "" when not from a click
    bool userClick = false;  // the user's click asked for it, not the page's script
    bool cancel = false;
    Browser* window = nullptr;
};

// A click on a link, reported before the navigation or new window it leads to.
struct LinkClickEvent {
    BrowserLink link;
    int button = 0;          // 0 left, 1 middle
    bool newWindow = false;  // the link opens a new window (a target, or a middle click)
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

class Browser {
public:
    Browser();
    virtual ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // --- what the browser shows ---
    // kBlankPageUrl shows the browser's own empty page.
    virtual void navigate(const std::string& url) = 0;
    // The address shown; kBlankPageUrl for the own empty page, also while a
    // written document is shown on it.
    virtual std::string locationUrl() const = 0;
    virtual std::string title() const = 0;
    // The page before or after the one shown in the browser's own history;
    // nothing where there is none. Loads the shown page again.
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reloadPage() = 0;

    // --- the written document ---
    // Starts a new, empty document on the own empty page (page scripts off).
    virtual void openDocument() = 0;
    // The same for a document of many posts. Where the engine allows it, the
    // document gets a renderer process of its own, which ends, and so gives
    // all of its memory back, once the browser shows anything else or goes:
    // a renderer shared with other documents keeps the heap it grew.
    virtual void openLargeDocument() { openDocument(); }
    // Adds HTML to the document. Into an open document the text goes where
    // the parser stands; into a closed one it is added at the end of the
    // body, so an append after closeDocument never wipes what was shown.
    virtual void write(const std::string& sjisHtml) = 0;
    // What was written so far goes to the engine as one task, and what comes
    // after in later ones, so that the page may be drawn in between.
    virtual void endBatch() {}
    // While held (true), what is written, cut, marked and scrolled waits,
    // and goes to the engine together when released (false): the page is
    // drawn once with all of it, not step by step. Whoever holds releases.
    virtual void holdWrites(bool held) {}
    virtual void closeDocument() = 0;
    // Between openDocument and closeDocument.
    virtual bool documentOpen() const = 0;
    // Remembers the present end of the written document: the point after
    // everything written so far. openDocument and every load forget it.
    virtual void markEnd() = 0;
    // Removes everything written after the mark, and has the writes that
    // follow go where the mark stands, as into a document open at that
    // point (closeDocument ends them as usual). False, changing nothing,
    // when the document holds no mark.
    virtual bool cutAtMark() = 0;
    virtual bool hasMark() const = 0;
    // What the display worker wrote before the mark: the header and the
    // number of stored posts (its own record, for its next run).
    std::string markedHeader;
    int markedPosts = 0;
    // The first post (0-based) that the document shows with the new-post
    // template, up to its end; -1 when it shows none that way. The display
    // worker keeps it, so that a document given back and written again
    // looks as it did.
    int newPostsFrom = -1;
    // The start tag of a group of posts (closed by "</div>") whose layout
    // the engine leaves until the view comes near it: a group never laid
    // out stands with a guessed height, so scroll offsets are only near
    // those of the document written without groups, while a reading place
    // (readingAnchor) stays exact. "" where the browser has no such thing.
    virtual std::string postGroupTag() const { return {}; }
    // Whether groups after the first few may be written packed (PostGroups):
    // their posts as text that the page makes elements of only when shown.
    virtual bool packsPostGroups() const { return false; }

    // --- view ---
    // Scrolls the first anchor whose name equals name exactly (case and
    // length) to the top of the view; nothing when there is none.
    virtual void scrollToAnchor(const std::string& name) = 0;
    // The document's vertical scroll offset in pixels (0 while none is known).
    virtual int scrollTop() const = 0;
    virtual void setScrollTop(int top) = 0;
    // The reading place by the posts: the post whose anchor (named by its
    // number) is the last at or above the top of the view, else the first
    // below it, and how far the view's top is below that anchor. None where
    // the document shows no post anchor, or has not told its place yet.
    virtual ReadingAnchor readingAnchor() const { return {}; }
    // Back to a reading place: the anchor's post offset pixels above the
    // view's top where the document holds that post, else offset top.
    virtual void setReadingPlace(int top, const ReadingAnchor& anchor) { (void)anchor; setScrollTop(top); }
    virtual std::string selectedText() const = 0;
    // Empties the document's selection.
    virtual void clearSelection() {}
    // Puts the selection on the clipboard; nothing without one.
    virtual void copySelection() {}
    // Selects the whole document.
    virtual void selectAll() {}
    // Keys and the wheel go to the page.
    virtual void focusDocument() = 0;
    // Whether the page is on the screen: a background tab or a browser kept
    // ready for the next tab is not, and cannot take the keys.
    virtual bool showing() const { return true; }
    // Calls done once the document has taken every call made so far (at
    // once where nothing waits). A load that replaces the document may drop
    // it: a caller that must go on sets a limit of its own.
    virtual void afterPending(std::function<void()> done) { if (done) done(); }
    // Lets the application handle its pending events until the document has
    // taken every call made so far, or timeoutMs ran out (false then).
    // Other event handlers may run meanwhile.
    virtual bool processPending(int timeoutMs) = 0;

    // --- in-page search ---
    // Finds request.text in the text of the page's body, letter case
    // ignored: forward from one character after the start of the hit that
    // request.bookmark names, backward up to one character before its end;
    // without a bookmark from the top (forward) or the bottom (backward). A
    // bookmark that no longer fits the page finds nothing. A hit is selected
    // and scrolled into view (half a view further when the view had to move,
    // so it does not stand at the edge). done runs once on the main thread,
    // now or later; the default finds nothing.
    struct FindRequest {
        std::string text;  // Shift_JIS
        bool backward = false;
        std::string bookmark;
    };
    struct FindResult {
        bool found = false;
        std::string bookmark;  // names the hit, for the next search
    };
    virtual void findInPage(const FindRequest& request, std::function<void(const FindResult&)> done);
    // A search of text (Shift_JIS) is about to come (the reader types what
    // to find): the page may get ready for it. Nothing changes that the
    // reader sees.
    virtual void prepareFind(const std::string& text) { (void)text; }

    // The link under the pointer (empty when none).
    const BrowserLink& hoveredLink() const { return hovered_; }
    // The href as written of the link that last had the focus or was clicked.
    const std::string& activeLinkHref() const { return activeHref_; }

    // The thread shown, or nullptr for a web page, a blank page or an info page.
    TCh2Thread* tag() const { return tag_.load(); }
    void setTag(TCh2Thread* thread) { tag_.store(thread); }

    // --- events (all optional) ---
    // A handler must not destroy the browser that raised the event; it may
    // schedule that for later.
    // A top-level navigation; set cancel to stop it.
    std::function<void(Browser&, BeforeNavigateEvent&)> OnBeforeNavigate2;
    // A request for a new window; set cancel, or hand back a window.
    std::function<void(Browser&, NewWindowEvent&)> OnNewWindow2;
    // The status text: the href of the link under the pointer as written, ""
    // when the pointer leaves it.
    std::function<void(Browser&, const std::string&)> OnStatusTextChange;
    std::function<void(Browser&, const std::string&)> OnTitleChange;
    // A top-level load ended (with the address). Writing a document is not a load.
    std::function<void(Browser&, const std::string&)> OnDocumentComplete;
    // A click on a link. In a written document it comes before the
    // OnNewWindow2 or OnBeforeNavigate2 that the click leads to.
    std::function<void(Browser&, const LinkClickEvent&)> OnLinkClick;
    // The user asks for a menu at the pointer (right button or menu key),
    // at globalX, globalY on the screen. The handler shows the program's
    // own menu and returns true; false leaves it to the browser's small
    // default menu (copy, and for web pages back, forward and reload). The
    // engine's own menu never shows.
    std::function<bool(Browser&, int globalX, int globalY)> OnContextMenu;
    // The window holding the browser takes the focus (a popup sets this;
    // unset, the thread-viewer pane is meant).
    std::function<void()> OwnerFocus;

protected:
    // What follows a click on a link of a written document: OnLinkClick,
    // then OnNewWindow2 for a link that opens a new window (opened in the
    // window the handler gives, if any), else OnBeforeNavigate2 and, unless
    // cancelled, navigateAfterClick. Returns the event's cancel flag.
    bool dispatchLinkClick(const LinkClickEvent& click);
    // A navigation the handler approved after a click; must not ask again.
    virtual void navigateAfterClick(const std::string& url) = 0;
    // Opens url in window, a browser a handler gave for a new window.
    virtual void openInWindow(Browser& window, const std::string& url);
    // The pointer moved onto another link or off one: OnStatusTextChange
    // when the href changed (always: also when it did not).
    void dispatchHover(const BrowserLink& link, bool always = false);
    void setActiveLinkHref(const std::string& href) { activeHref_ = href; }
    void clearHover() { hovered_ = BrowserLink{}; }

private:
    std::atomic<TCh2Thread*> tag_{nullptr};
    BrowserLink hovered_;
    std::string activeHref_;
};
