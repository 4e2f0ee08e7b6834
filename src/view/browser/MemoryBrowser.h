#pragma once
// A browser without an engine: it keeps the written document as Shift_JIS
// text, records every call made to it, and lets a test play the part of the
// user and the engine (hover, click, navigation requests, load ends, title,
// selection, scrolling). Scrolling to an anchor looks the anchor up in the
// written text; the scroll offset it then reports is the anchor's byte
// position in the document, which is enough to tell where it went.
#include "view/browser/Browser.h"

#include <string>
#include <vector>

class MemoryBrowser : public Browser {
public:
    MemoryBrowser();
    ~MemoryBrowser() override;

    void navigate(const std::string& url) override;
    std::string locationUrl() const override { return location_; }
    std::string title() const override { return title_; }
    void goBack() override;
    void goForward() override;
    void reloadPage() override;
    void openDocument() override;
    // Recorded as "open" too; counted in LargeDocuments.
    void openLargeDocument() override;
    void write(const std::string& sjisHtml) override;
    void closeDocument() override;
    bool documentOpen() const override { return open_; }
    void markEnd() override;
    bool cutAtMark() override;
    bool hasMark() const override { return mark_ != std::string::npos; }
    void scrollToAnchor(const std::string& name) override;
    int scrollTop() const override { return scrollTop_; }
    void setScrollTop(int top) override;
    // The post anchor last at or before the offset (a byte position), else
    // the first after it, with the offset's distance from it.
    ReadingAnchor readingAnchor() const override;
    // Recorded as "setReadingPlace POST:OFFSET" where the document holds
    // the post's anchor; else as setScrollTop.
    void setReadingPlace(int top, const ReadingAnchor& anchor) override;
    std::string selectedText() const override { return selection_; }
    void clearSelection() override { selection_.clear(); }
    void copySelection() override;
    void selectAll() override { Calls.push_back("selectAll"); }
    void focusDocument() override;
    bool processPending(int timeoutMs) override { return true; }
    // Recorded as "hold" and "release" (only when the state changes).
    void holdWrites(bool held) override
    {
        if (held != held_)
            Calls.push_back(held ? "hold" : "release");
        held_ = held;
    }
    bool writesHeld() const { return held_; }
    // Searches the body's text with the tags taken out and the entities
    // decoded; positions are bytes of that text. A hit becomes the selection
    // and the scroll offset is set to its position. Recorded as "find TEXT"
    // (" backward" added for a backward search).
    void findInPage(const FindRequest& request, std::function<void(const FindResult&)> done) override;
    // Nothing to get ready here: recorded as "prepare find TEXT".
    void prepareFind(const std::string& text) override { Calls.push_back("prepare find " + text); }

    // Every call, in order: "navigate URL", "open", "write", "close",
    // "mark", "cut", "scrollToAnchor NAME", "setScrollTop N",
    // "setReadingPlace POST:OFFSET", "focus",
    // "back", "forward", "reload", "copy", "selectAll", "hold", "release",
    // "prepare find".
    std::vector<std::string> Calls;
    // How many documents were opened as large ones.
    int LargeDocuments = 0;
    // The text of every write, in order.
    std::vector<std::string> Writes;
    // The document as written so far.
    const std::string& documentText() const { return document_; }
    // The anchor the last scrollToAnchor found; "" when it found none.
    const std::string& scrolledAnchor() const { return scrolledAnchor_; }

    // --- the test's side ---
    void setSelectedText(const std::string& text) { selection_ = text; }
    // The page's title changes: OnTitleChange when it differs.
    void simulateTitle(const std::string& title);
    // The pointer rests on link; an empty link means it left every link.
    // always: told even when it is the link told last (as the view tells
    // where the pointer is when it comes in).
    void simulateHover(const BrowserLink& link, bool always = false);
    // A click on a link of the document; returns whether a handler cancelled it.
    bool simulateClick(const LinkClickEvent& click);
    // The page asks to load url (not from a click): OnBeforeNavigate2; when
    // allowed, url becomes the location. Returns whether it was allowed.
    bool simulateNavigation(const std::string& url);
    // The page's script asks for a new window (no click); returns the event as
    // the handler left it.
    NewWindowEvent simulateNewWindow(const std::string& url);
    // The top-level load ended: OnDocumentComplete with the location.
    void simulateLoadEnd();
    // The user scrolled.
    void simulateScroll(int top) { scrollTop_ = top; }
    // The user asks for a menu at (x, y) on the screen with the pointer on
    // link (empty: on no link): OnContextMenu; returns whether its handler
    // showed a menu of its own.
    bool simulateContextMenu(const BrowserLink& link, int x = 0, int y = 0);
    // A link took the focus (keyboard).
    void simulateFocusLink(const std::string& href) { setActiveLinkHref(href); }

protected:
    void navigateAfterClick(const std::string& url) override;

private:
    bool held_ = false;
    void showLocation(const std::string& url);

    void remember(const std::string& url);

    std::string location_;
    // The pages navigated to, and the place of the one shown among them.
    std::vector<std::string> history_;
    size_t historyAt_ = 0;
    std::string title_;
    std::string document_;
    std::string selection_;
    std::string scrolledAnchor_;
    bool open_ = false;
    size_t mark_ = std::string::npos;  // byte position of the mark
    int scrollTop_ = 0;
};

// Byte position of the first <a> tag whose name attribute equals name
// exactly, in Shift_JIS HTML; std::string::npos when there is none.
size_t findAnchorByName(const std::string& html, const std::string& name);
