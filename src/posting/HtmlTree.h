#pragma once
// A page parsed into a tree as a browser parses it: by the WHATWG HTML
// parsing algorithm (gumbo), with scripts on, as a browser shows an answer
// page (a "<noscript>" holds raw text then, not markup), and as today's
// edition of the algorithm has it where the parser's older one differs (an
// end tag "</p>" or "</br>" closes an SVG or MathML block). The parser is old
// enough to spend time and memory out of all proportion on a hostile page
// (many attributes on one element, a deep stack of open elements, formatting
// elements cloned again at every paragraph), so it runs within a budget of
// memory and processor time; a page parsed beyond its budget has no tree.
#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <string>

// What one page may take (all its passes together): this much memory
// from the allocator (a plain page of 128 KiB takes about 1.5 MB), this
// much of the calling thread's processor time (such a page takes some
// tens of milliseconds), and this many parses (one more for each
// "<noscript>" that holds anything, and for each "</p>" or "</br>" inside
// an SVG or MathML block).
struct HtmlParseBudget {
    size_t memoryBytes = size_t(16) << 20;
    long timeMicroseconds = 250000;
    int passes = 16;
};

class HtmlTree {
public:
    using Budget = HtmlParseBudget;

    // Parses utf8 whole, or not at all: without a tree when it holds more
    // than maxBytes bytes or its parse would go beyond the budget.
    HtmlTree(std::string utf8, size_t maxBytes, Budget budget = {});
    ~HtmlTree();
    HtmlTree(const HtmlTree&) = delete;
    HtmlTree& operator=(const HtmlTree&) = delete;

    // The document node; null when the page was not parsed whole.
    const GumboNode* document() const { return document_; }
    // The text the tree was parsed from (UTF-8, mended where the parser and
    // a browser part ways), which its nodes point into.
    const std::string& text() const { return text_; }

private:
    class Arena;

    std::string text_;  // the tree points into it
    std::unique_ptr<Arena> arena_;
    const GumboNode* document_ = nullptr;
};

// The children of a document, an element or a template (its contents); null
// for the other nodes.
const GumboVector* htmlChildren(const GumboNode* node);
// An element (or template) of the HTML namespace with that tag.
bool isHtmlElement(const GumboNode* node, GumboTag tag);
