#pragma once
// A page parsed into a tree as a browser parses it: by the WHATWG HTML
// parsing algorithm (gumbo), with scripts on, as a browser shows an answer
// page (a "<noscript>" holds raw text then, not markup), and as today's
// edition of the algorithm has it where the parser's older one differs (an
// end tag "</p>" or "</br>" closes an SVG or MathML block). The parser is old
// enough to spend time and memory out of all proportion on a hostile page:
// its work on each tag and character grows with how many elements are open
// and how many attributes a tag has, and it clones formatting elements again
// at every paragraph. So a page is read within a budget of its structure,
// counted as the parser builds the tree: a page beyond it has no tree,
// whatever the machine and however busy it is. Within the budget the work
// grows with the page's length alone: an end tag that closes nothing, or a
// run of end tags that close a deep nesting again, costs no more than a
// look through the open elements.
#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <string>

// What one page may take. Answer pages nest some ten elements deep and give
// an element a few attributes; the pages of big sites nest some tens deep
// and give an element some tens of attributes. A plain page of 128 KiB takes
// about 3 MB.
struct HtmlParseBudget {
    // Memory from the allocator, each pass.
    size_t memoryBytes = size_t(16) << 20;
    // Elements nested in one another, the root element counted: open at
    // once while the page is read, and in the finished tree (today's
    // browsers stop nesting at 512).
    int maxDepth = 256;
    // Attributes of one element (of one tag while it is read, however long
    // each is).
    int maxAttributes = 64;
    // Parses: one more for each "<noscript>" that holds anything, and for
    // each "</p>" or "</br>" inside an SVG or MathML block.
    int passes = 16;
};
class HtmlTree {
public:
    using Budget = HtmlParseBudget;

    // Parses utf8 whole, or not at all: without a tree when it holds more
    // than maxBytes bytes, or its parse or its tree would go beyond the
    // budget.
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
