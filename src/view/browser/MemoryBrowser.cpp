/*
 * Plays a browser over one string of Shift_JIS bytes, so that anchors, the mark and reading places
 * are all byte positions in that string. Each change of page passes through showLocation, which
 * empties the document; text for the new page has to be written afterwards. Whether the document
 * is open decides if a write appends or lands before the closing body tag. Anchor scrolling and
 * reading places share one scan over the named anchors. The simulate methods raise the handlers a
 * user or an engine would, and a handler can refuse a navigation before any state changes.
 */
#include "view/browser/MemoryBrowser.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "platform/text/Sjis.h"
#include "shared/text/TextHelpers.h"

namespace {

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The sizes are compared first because this form of std::equal reads as many bytes of b as a has.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAsciiByte(x) == lowerAsciiByte(y); });
}

// Position of the last "</body>" (any case), npos when none. The marks of a
// tag are ASCII below 0x40 and never a Shift_JIS trail byte.
size_t lastBodyEnd(const std::string& html) {
    size_t pos = html.size();
    while (pos > 0) {
        pos = html.rfind('<', pos - 1);
        if (pos == std::string::npos) break;
        // substr shortens itself near the end of the text, so a '<' in the last few bytes gives a
        // short view that fails the size test.
        if (equalsNoCase(std::string_view(html).substr(pos, 7), "</body>")) return pos;
    }
    return std::string::npos;
}

}  // namespace

namespace {

// Calls visit with the byte position and the name of each <a> tag that has
// a name attribute, in document order, until visit returns true.
void eachNamedAnchor(const std::string& html, const std::function<bool(size_t, std::string_view)>& visit) {
    const size_t n = html.size();
    for (size_t pos = html.find('<'); pos != std::string::npos; pos = html.find('<', pos + 1)) {
        // The byte after the 'a' must end the tag's name: "<a " and "<a>" pass, while "<abbr>" and
        // "</a>" do not.
        if (pos + 2 >= n || lowerAsciiByte(html[pos + 1]) != 'a' || !(isHtmlSpace(html[pos + 2]) || html[pos + 2] == '>'))
            continue;
        // Attributes up to the end of the tag.
        size_t i = pos + 2;
        while (i < n && html[i] != '>') {
            while (i < n && (isHtmlSpace(html[i]) || html[i] == '/')) ++i;
            const size_t nameStart = i;
            while (i < n && !isHtmlSpace(html[i]) && html[i] != '=' && html[i] != '>') ++i;
            const std::string_view attr(html.data() + nameStart, i - nameStart);
            while (i < n && isHtmlSpace(html[i])) ++i;
            std::string_view value;
            if (i < n && html[i] == '=') {
                ++i;
                while (i < n && isHtmlSpace(html[i])) ++i;
                if (i < n && (html[i] == '"' || html[i] == '\'')) {
                    const char quote = html[i++];
                    const size_t end = html.find(quote, i);
                    // A quote never closed takes the rest of the text as its value, and i then
                    // ends both the attribute loop and the tag.
                    const size_t stop = end == std::string::npos ? n : end;
                    value = std::string_view(html.data() + i, stop - i);
                    i = end == std::string::npos ? n : end + 1;
                } else {
                    const size_t start = i;
                    while (i < n && !isHtmlSpace(html[i]) && html[i] != '>') ++i;
                    value = std::string_view(html.data() + start, i - start);
                }
            }
            if (equalsNoCase(attr, "name")) {
                if (visit(pos, value)) return;
                // Later attributes of the tag are skipped, so one tag is visited at most once even
                // if it repeats name.
                break;
            }
            if (attr.empty() && i < n && html[i] != '>') ++i;  // a stray mark
        }
    }
}

// The number a post's anchor is named by; 0 for any other name.
int postOfAnchorName(std::string_view name) {
    // Nine digits at most keep the result within an int (999999999 fits). The first digit must be
    // 1 to 9, so "0" and "007" are not post names and each number has one spelling.
    if (name.empty() || name.size() > 9 || name[0] < '1' || name[0] > '9') return 0;
    int post = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return 0;
        post = post * 10 + (c - '0');
    }
    return post;
}

}  // namespace

size_t findAnchorByName(const std::string& html, const std::string& name) {
    size_t found = std::string::npos;
    eachNamedAnchor(html, [&](size_t pos, std::string_view value) {
        // The comparison is exact, case included. Returning true ends the scan, so the first of
        // several equal names wins.
        if (value != name) return false;
        found = pos;
        return true;
    });
    return found;
}

MemoryBrowser::MemoryBrowser() = default;
MemoryBrowser::~MemoryBrowser() = default;

// Leaves the history alone: callers either call remember afterwards or have already moved
// historyAt_. The mark has to go with the text it points into.
void MemoryBrowser::showLocation(const std::string& url) {
    location_ = url;
    document_.clear();
    open_ = false;
    mark_ = std::string::npos;
    scrollTop_ = 0;
    clearHover();
}

void MemoryBrowser::navigate(const std::string& url) {
    Calls.push_back("navigate " + url);
    // The blank page loads without asking the handler. For other addresses a cancel leaves
    // document, location and history as they were, though the request is already in Calls.
    if (url != kBlankPageUrl) {
        BeforeNavigateEvent ev;
        ev.url = url;
        if (OnBeforeNavigate2) OnBeforeNavigate2(*this, ev);
        if (ev.cancel) return;
    }
    showLocation(url);
    remember(url);
}

// Asks no OnBeforeNavigate2, yet is recorded with the same words as navigate.
void MemoryBrowser::navigateAfterClick(const std::string& url) {
    Calls.push_back("navigate " + url);
    showLocation(url);
    remember(url);
}

void MemoryBrowser::remember(const std::string& url) {
    // The browser's own empty page is where a tab starts, not a page to go
    // back to. A new page drops the pages ahead of the one shown.
    if (url == kBlankPageUrl) return;
    // With pages A, B, C and A shown, going to D resizes to 1 and gives A, D with historyAt_ 1.
    // The empty check keeps the first page from getting an empty entry before it.
    if (!history_.empty()) history_.resize(historyAt_ + 1);
    history_.push_back(url);
    historyAt_ = history_.size() - 1;
}

void MemoryBrowser::goBack() {
    Calls.push_back("back");
    if (history_.empty() || historyAt_ == 0) return;
    showLocation(history_[--historyAt_]);
}

void MemoryBrowser::goForward() {
    Calls.push_back("forward");
    // Adding to the index rather than subtracting from the size also covers an empty history: 1 >=
    // 0 returns.
    if (historyAt_ + 1 >= history_.size()) return;
    showLocation(history_[++historyAt_]);
}

void MemoryBrowser::reloadPage() {
    Calls.push_back("reload");
    // The location stays but the document is emptied, so its text must be written again.
    showLocation(location_);
}

void MemoryBrowser::copySelection() { Calls.push_back("copy"); }

bool MemoryBrowser::simulateContextMenu(const BrowserLink& link, int x, int y) {
    // The hover comes first, so the menu handler runs with the link already told.
    simulateHover(link);
    return OnContextMenu && OnContextMenu(*this, x, y);
}

void MemoryBrowser::openDocument() {
    Calls.push_back("open");
    showLocation(kBlankPageUrl);
    // Must follow showLocation, which closes the document.
    open_ = true;
}

void MemoryBrowser::openLargeDocument() {
    openDocument();
    ++LargeDocuments;
}

void MemoryBrowser::write(const std::string& sjisHtml) {
    Calls.push_back("write");
    Writes.push_back(sjisHtml);
    if (open_) {
        document_ += sjisHtml;
        return;
    }
    // The page is closed, so the text goes inside the body: "b" written to "<body>a</body>" gives
    // "<body>ab</body>".
    const size_t end = lastBodyEnd(document_);
    if (end == std::string::npos)
        document_ += sjisHtml;
    else
        document_.insert(end, sjisHtml);
}

void MemoryBrowser::closeDocument() {
    Calls.push_back("close");
    open_ = false;
}

void MemoryBrowser::markEnd() {
    Calls.push_back("mark");
    mark_ = document_.size();
}

bool MemoryBrowser::cutAtMark() {
    // A refused cut is not recorded. After a successful one the mark stays, so the same place can
    // be cut again.
    if (mark_ == std::string::npos || mark_ > document_.size()) return false;
    Calls.push_back("cut");
    document_.resize(mark_);
    // What follows is written at the mark, as into an open document.
    open_ = true;
    return true;
}

void MemoryBrowser::scrollToAnchor(const std::string& name) {
    Calls.push_back("scrollToAnchor " + name);
    const size_t pos = findAnchorByName(document_, name);
    if (pos == std::string::npos) {
        // A miss forgets the previous anchor but keeps the scroll offset.
        scrolledAnchor_.clear();
        return;
    }
    scrolledAnchor_ = name;
    scrollTop_ = static_cast<int>(std::min<size_t>(pos, 0x7fffffff));
}

void MemoryBrowser::setScrollTop(int top) {
    // The record keeps the value asked for: -5 is logged as -5 and stored as 0.
    Calls.push_back("setScrollTop " + std::to_string(top));
    scrollTop_ = std::max(0, top);
}

// As the page does: the last post anchor at or above the offset, else the
// first below it.
ReadingAnchor MemoryBrowser::readingAnchor() const {
    ReadingAnchor anchor;
    const size_t top = static_cast<size_t>(std::max(0, scrollTop_));
    eachNamedAnchor(document_, [&](size_t pos, std::string_view name) {
        const int post = postOfAnchorName(name);
        if (post == 0) return false;
        // Anchors at 10 (post 1) and 200 (post 2) with offset 150: post 1 is held with distance
        // 140, and post 2 ends the scan here. With offset 5, post 1 is taken with distance -5 and
        // the scan ends below.
        if (pos > top && anchor.known()) return true;
        anchor = ReadingAnchor{post, static_cast<int>(std::min<size_t>(top, 0x7fffffff)) - static_cast<int>(pos)};
        return pos > top;
    });
    return anchor;
}

// Reverses readingAnchor: the anchor's present position plus the kept distance. If post 1 moved
// from 10 to 60, a distance of 140 gives 200, so the place survives text added above it.
void MemoryBrowser::setReadingPlace(int top, const ReadingAnchor& anchor) {
    const size_t pos = anchor.known() ? findAnchorByName(document_, std::to_string(anchor.post)) : std::string::npos;
    if (pos == std::string::npos) {
        setScrollTop(top);
        return;
    }
    Calls.push_back("setReadingPlace " + std::to_string(anchor.post) + ":" + std::to_string(anchor.offset));
    scrollTop_ = std::max(0, static_cast<int>(std::min<size_t>(pos, 0x7fffffff)) + anchor.offset);
}

void MemoryBrowser::focusDocument() { Calls.push_back("focus"); }

void MemoryBrowser::simulateTitle(const std::string& title) {
    if (title == title_) return;
    title_ = title;
    if (OnTitleChange) OnTitleChange(*this, title_);
}

void MemoryBrowser::simulateHover(const BrowserLink& link, bool always) { dispatchHover(link, always); }

bool MemoryBrowser::simulateClick(const LinkClickEvent& click) { return dispatchLinkClick(click); }

// Unlike navigate, it asks the handler for the blank page too, and adds nothing to Calls or the
// history.
bool MemoryBrowser::simulateNavigation(const std::string& url) {
    BeforeNavigateEvent ev;
    ev.url = url;
    if (OnBeforeNavigate2) OnBeforeNavigate2(*this, ev);
    if (ev.cancel) return false;
    showLocation(url);
    return true;
}

NewWindowEvent MemoryBrowser::simulateNewWindow(const std::string& url) {
    NewWindowEvent ev;
    ev.url = url;
    if (OnNewWindow2) OnNewWindow2(*this, ev);
    // The address is loaded only where the handler supplied a window other than this one and did
    // not cancel.
    if (!ev.cancel && ev.window && ev.window != this) openInWindow(*ev.window, url);
    return ev;
}

// Navigating and writing do not raise this by themselves; the test calls it when a load should
// end.
void MemoryBrowser::simulateLoadEnd() {
    if (OnDocumentComplete) OnDocumentComplete(*this, location_);
}

// The page's text: the body's text with the tags taken out and the entities
// decoded. Positions in it are the bookmark's units (bytes).
void MemoryBrowser::findInPage(const FindRequest& request, std::function<void(const FindResult&)> done) {
    Calls.push_back("find " + request.text + (request.backward ? " backward" : ""));
    FindResult result;
    std::string_view html = document_;
    // Starting at the body keeps the head's text, such as the title, out of the search. Without a
    // body tag the whole document is searched.
    if (const size_t body = sjisFind(html, "<body", 0, true); body != std::string::npos) html.remove_prefix(body);
    const std::string text = DecodeHtmlEntities(StripHtmlTags(html));
    // Hits found in the folded text are used as positions in text, so folding must keep every byte
    // in place.
    const std::string folded = sjisToLowerAscii(text);
    const std::string needle = sjisToLowerAscii(request.text);
    size_t hit = std::string::npos;
    auto matchesAt = [&](size_t at) { return sjisFind(folded, needle, at) == at; };
    size_t from = 0;
    size_t limit = text.size();
    bool valid = !needle.empty();
    if (valid && !request.bookmark.empty()) {
        const size_t comma = request.bookmark.find(',');
        const size_t start = std::strtoul(request.bookmark.c_str(), nullptr, 10);
        // A bookmark that no longer lies on a match makes the search fail rather than start over.
        // Only its start is read; the length after the comma is not.
        valid = comma != std::string::npos && start < text.size() && matchesAt(start);
        if (valid) {
            // One character on: a lead byte and its trail byte are one.
            from = start + (isSjisLead(static_cast<unsigned char>(text[start])) ? 2 : 1);
            // A backward hit must begin before start but may overlap it: with start 10 and 3 bytes
            // the limit is 12, so a hit at 9 passes and the one at 10 does not.
            limit = start + needle.size() - 1;
        }
    }
    if (valid) {
        if (!request.backward) {
            hit = sjisFind(folded, needle, from);
        } else {
            // Walks forward and keeps the last hit within the limit; without a bookmark that is
            // the last in the page.
            for (size_t at = sjisFind(folded, needle, 0); at != std::string::npos && at + needle.size() <= limit;
                 at = sjisFind(folded, needle, at + 1))
                hit = at;
        }
    }
    // A failed search leaves the selection and scroll offset unchanged.
    if (hit != std::string::npos) {
        result.found = true;
        result.bookmark = std::to_string(hit) + "," + std::to_string(needle.size());
        selection_ = text.substr(hit, needle.size());
        scrollTop_ = static_cast<int>(hit);
    }
    // Called before findInPage returns, for a failed search as well.
    if (done) done(result);
}
