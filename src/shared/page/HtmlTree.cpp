#include "shared/page/HtmlTree.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

bool isElementNode(const GumboNode* node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// The last element among the first count children of node, and where it
// stands; null when there is none.
const GumboNode* lastElementChild(const GumboVector& children, unsigned count, unsigned& at)
{
    for (unsigned i = count; i > 0; --i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i - 1]);
        if (isElementNode(child)) {
            at = i - 1;
            return child;
        }
    }
    return nullptr;
}

}  // namespace

// Everything one parse takes, in chunks freed together. The parser has no
// way to stop half-way: when the budget runs out, the allocator jumps back to
// where the parse began (the parser's frames are plain C and hold nothing
// that needs undoing), and the chunks go with the arena.
//
// The parser's costly work comes between its allocations: each tag and
// character looks through the open elements (their number grows with each
// element nested), each attribute through the tag's other attributes. So
// every few allocations the arena looks at the tree being built: how many
// elements are open, how deep the elements nest and how many attributes
// they have; and it counts the attributes the parser reads while the tree
// stays as it is (those of the tag being read, or of tags that add nothing
// to the tree). The open elements are on the path that goes down from the
// document through the last element child of each node, and, where that
// path passes a table, on the path from the element just before it (where
// the parser puts what it fosters out of a table); of the elements there,
// those whose end the parser has met are closed. What the arena counts
// depends on the page alone, never on the machine.
class HtmlTree::Arena {
public:
    explicit Arena(const HtmlParseBudget& budget) : budget_(budget) {}
    ~Arena()
    {
        while (chunks_) {
            Chunk* next = chunks_->next;
            std::free(chunks_);
            chunks_ = next;
        }
    }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // The parse, or null when it went beyond the budget.
    const GumboNode* parse(const std::string& text)
    {
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &Arena::allocateFor;
        options.deallocator = &Arena::releaseFor;
        options.userdata = this;
        // The parser copies its whole stack of open elements into every
        // error it records: on a deep page that alone takes gigabytes.
        options.max_errors = 0;
        if (setjmp(escape_) != 0)
            return nullptr;
        return gumbo_parse_with_options(&options, text.data(), text.size())->document;
    }

private:
    struct Chunk {
        Chunk* next;
        alignas(std::max_align_t) char data[1];
    };
    static constexpr size_t kAlign = alignof(std::max_align_t);
    static constexpr size_t kChunkBytes = size_t(64) << 10;
    // Allocations between two looks at the tree: as many elements as this
    // may open (each takes two allocations or more) beyond the depth the
    // last look allowed.
    static constexpr unsigned kCallsPerLook = 32;
    // The parser reads each attribute of a tag into an allocation of its
    // own of this size; its name and its value are strings of their own,
    // which have that size only when they are one byte shorter. So an
    // attribute counts once, or up to three times.
    static constexpr size_t kAttributeSize = sizeof(GumboAttribute);
    static constexpr size_t kCountsPerAttribute = 3;

    static void* allocateFor(void* arena, size_t size) { return static_cast<Arena*>(arena)->allocate(size); }
    // Freed with the arena.
    static void releaseFor(void*, void*) {}

    void* allocate(size_t requested)
    {
        const bool first = calls_++ == 0;
        if (!first && calls_ % kCallsPerLook == 0)
            look();
        size_t size = (requested + kAlign - 1) / kAlign * kAlign;
        if (size == 0)
            size = kAlign;
        taken_ += size;
        if (taken_ > budget_.memoryBytes)
            std::longjmp(escape_, 1);
        if (requested == kAttributeSize)
            ++attributes_;
        if (static_cast<size_t>(end_ - cursor_) < size) {
            const size_t bytes = std::max(kChunkBytes, size) + offsetof(Chunk, data);
            auto* chunk = static_cast<Chunk*>(std::malloc(bytes));
            if (!chunk)
                std::longjmp(escape_, 1);
            chunk->next = chunks_;
            chunks_ = chunk;
            cursor_ = chunk->data;
            end_ = reinterpret_cast<char*>(chunk) + bytes;
        }
        void* p = cursor_;
        cursor_ += size;
        if (first) {
            // The parser's first allocation is its output, whose document
            // it sets once the document node is made; until then it reads
            // as none. A parser that starts otherwise cannot be watched,
            // and reads nothing.
            if (requested != sizeof(GumboOutput))
                std::longjmp(escape_, 1);
            std::memset(p, 0, sizeof(GumboOutput));
            output_ = static_cast<const GumboOutput*>(p);
        }
        return p;
    }

    // An element the parser has not closed yet: it has met no end of it. A
    // clone of a formatting element carries the end of the element it was
    // cloned from, so it counts as open, whatever that says.
    static bool isOpen(const GumboNode* element)
    {
        return element->v.element.end_pos.line == 0 ||
               (element->parse_flags &
                (GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED));
    }

    // Goes beyond the budget where the tree does: more elements are open
    // than it allows, elements nest deeper than a finished tree may, an
    // element has too many attributes, or the parser has read more
    // attributes than one tag may have while the tree stayed as it was. A
    // run of end tags leaves the tree as it was too, and costs nothing here.
    void look()
    {
        const GumboNode* document = output_ ? output_->document : nullptr;
        if (!document)
            return;
        uint64_t fingerprint = 1469598103934665603ULL;
        const auto mix = [&](uint64_t v) { fingerprint = (fingerprint ^ v) * 1099511628211ULL; };
        size_t open = 0;
        pending_.clear();
        pending_.push_back({document, 0});
        while (!pending_.empty()) {
            const auto [node, depth] = pending_.back();
            pending_.pop_back();
            const GumboVector& children =
                node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
            mix(reinterpret_cast<uintptr_t>(node));
            mix(children.length);
            if (node->type != GUMBO_NODE_DOCUMENT) {
                mix(node->v.element.attributes.length);
                if (node->v.element.attributes.length > static_cast<unsigned>(budget_.maxAttributes))
                    std::longjmp(escape_, 1);
                if (isOpen(node) && ++open > static_cast<size_t>(budget_.maxDepth))
                    std::longjmp(escape_, 1);
            }
            unsigned at = 0;
            const GumboNode* last = lastElementChild(children, children.length, at);
            if (!last)
                continue;
            if (depth >= budget_.maxDepth)
                std::longjmp(escape_, 1);
            pending_.push_back({last, depth + 1});
            unsigned before = 0;
            const GumboNode* fostered = isHtmlElement(last, GUMBO_TAG_TABLE) ? lastElementChild(children, at, before)
                                                                             : nullptr;
            if (fostered)
                pending_.push_back({fostered, depth + 1});
        }
        if (fingerprint != fingerprint_) {
            fingerprint_ = fingerprint;
            attributesAtChange_ = attributes_;
        } else if (attributes_ - attributesAtChange_ >
                   kCountsPerAttribute * static_cast<size_t>(budget_.maxAttributes) + kCallsPerLook) {
            // (The allocations up to kCallsPerLook before this look may be
            // those of a tag read before the tree last changed.)
            std::longjmp(escape_, 1);
        }
    }

    std::jmp_buf escape_;
    HtmlParseBudget budget_;
    size_t taken_ = 0;
    size_t calls_ = 0;
    const GumboOutput* output_ = nullptr;
    // Nodes to look at, with how deep they stand (the root element at 1).
    std::vector<std::pair<const GumboNode*, int>> pending_;
    uint64_t fingerprint_ = 0;
    size_t attributes_ = 0;
    size_t attributesAtChange_ = 0;
    Chunk* chunks_ = nullptr;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
};

const GumboVector* htmlChildren(const GumboNode* node)
{
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
        return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return &node->v.element.children;
    default:
        return nullptr;
    }
}

bool isHtmlElement(const GumboNode* node, GumboTag tag)
{
    return (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) &&
           node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML && node->v.element.tag == tag;
}

namespace {

constexpr size_t kNone = std::string::npos;

// The first place, at or after from, where the parser's tree and a
// browser's part ways, as the parser shows it:
// - a "<noscript>" start tag (the parser reads its content as markup, a
//   browser with scripts on as raw text), wherever it stands, template
//   contents included;
// - an end tag "</p>" or "</br>" met inside an SVG or MathML block, which
//   the parser turns into an element of that block, and a browser lets close
//   the block first (as it does for the start tags "<p>" and "<br>").
struct Divergence {
    enum Kind { None, Noscript, ForeignEndTag } kind = None;
    size_t at = std::string::npos;  // where its tag begins
    size_t tagLength = 0;           // Noscript: the start tag's length
};

Divergence firstDivergence(const GumboNode* document, const std::string& text, size_t from)
{
    Divergence first;
    const auto consider = [&](Divergence::Kind kind, size_t at, size_t length) {
        if (at >= from && at < first.at)
            first = {kind, at, length};
    };
    std::vector<const GumboNode*> pending{document};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (isHtmlElement(node, GUMBO_TAG_NOSCRIPT)) {
            const GumboStringPiece& tag = node->v.element.original_tag;
            if (tag.data && tag.length > 0 && tag.data >= text.data() && tag.data < text.data() + text.size())
                consider(Divergence::Noscript, static_cast<size_t>(tag.data - text.data()), tag.length);
        } else if ((isHtmlElement(node, GUMBO_TAG_P) || isHtmlElement(node, GUMBO_TAG_BR)) &&
                   (node->parse_flags & GUMBO_INSERTION_CONVERTED_FROM_END_TAG) && node->parent &&
                   node->parent->type == GUMBO_NODE_ELEMENT &&
                   node->parent->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
            consider(Divergence::ForeignEndTag, node->v.element.start_pos.offset, 0);
        }
        if (const GumboVector* children = htmlChildren(node))
            for (unsigned i = 0; i < children->length; ++i)
                pending.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    return first;
}

bool isAsciiWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Where raw text that began at from ends: at the first end tag of name
// (any case, followed by a blank, "/" or ">"), else at the end of the text.
size_t rawTextEnd(const std::string& text, size_t from, std::string_view name)
{
    for (size_t at = text.find("</", from); at != std::string::npos; at = text.find("</", at + 2)) {
        const size_t after = at + 2 + name.size();
        if (after >= text.size())
            break;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            char c = text[at + 2 + i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            same = c == name[i];
        }
        if (same && (isAsciiWhitespace(text[after]) || text[after] == '/' || text[after] == '>'))
            return at;
    }
    return text.size();
}

// Makes the end tag "</p>" or "</br>" at text[at] the start tag "<p/" or
// "<br/", which a browser's parser treats as it treats the end tag inside an
// SVG or MathML block (for the title, the comments and the text: the p it
// leaves open holds nothing of them); false when no such end tag stands
// there. The page keeps its length.
bool endTagToStartTag(std::string& text, size_t at, size_t& after)
{
    if (text.compare(at, 2, "</") != 0)
        return false;
    for (const std::string_view name : {std::string_view("br"), std::string_view("p")}) {
        const size_t end = at + 2 + name.size();
        if (end >= text.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = (text[at + 2 + i] | 0x20) == name[i];
        if (!same || !(isAsciiWhitespace(text[end]) || text[end] == '/' || text[end] == '>'))
            continue;
        for (size_t i = 0; i < name.size(); ++i)
            text[at + 1 + i] = text[at + 2 + i];
        text[at + 1 + name.size()] = '/';
        after = end;
        return true;
    }
    return false;
}

// True when no element of the tree below document nests deeper than the
// budget allows or has more attributes than it allows.
bool withinBudget(const GumboNode* document, const HtmlParseBudget& budget)
{
    std::vector<std::pair<const GumboNode*, int>> pending{{document, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_DOCUMENT &&
            (depth > budget.maxDepth ||
             node->v.element.attributes.length > static_cast<unsigned>(budget.maxAttributes)))
            return false;
        const GumboVector* children = htmlChildren(node);
        for (unsigned i = 0; i < children->length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children->data[i]);
            if (htmlChildren(child))
                pending.push_back({child, depth + 1});
        }
    }
    return true;
}

}  // namespace

HtmlTree::HtmlTree(std::string utf8, size_t maxBytes, Budget budget) : text_(std::move(utf8))
{
    if (text_.size() > maxBytes)
        return;
    // Where the parser (written to an older edition of the algorithm, and
    // for scripts off) and a browser part ways, the page is mended at the
    // first such place and parsed again: up to the next one the tree is then
    // the one a browser builds, and after the last one the whole tree is.
    size_t settled = 0;
    for (int pass = 0; pass < budget.passes; ++pass) {
        arena_ = std::make_unique<Arena>(budget);
        const GumboNode* document = arena_->parse(text_);
        if (!document || !withinBudget(document, budget))
            break;
        bool changed = false;
        while (!changed) {
            const Divergence d = firstDivergence(document, text_, settled);
            if (d.kind == Divergence::None) {
                document_ = document;
                return;
            }
            if (d.kind == Divergence::ForeignEndTag) {
                if (!endTagToStartTag(text_, d.at, settled))
                    break;
                changed = true;
                continue;
            }
            // A noscript's content blanked out: a browser with scripts on
            // never shows it, and reads no markup in it.
            const size_t end = rawTextEnd(text_, d.at + d.tagLength, "noscript");
            for (size_t i = d.at + d.tagLength; i < end; ++i) {
                if (!isAsciiWhitespace(text_[i])) {
                    text_[i] = ' ';
                    changed = true;
                }
            }
            settled = end;
        }
        if (!changed)
            break;
    }
    arena_.reset();
}

HtmlTree::~HtmlTree() = default;
