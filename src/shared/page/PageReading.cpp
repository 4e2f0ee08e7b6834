#include "shared/page/PageReading.h"

#include <climits>
#include <vector>

#include "platform/text/Sjis.h"
#include "shared/page/HtmlTree.h"

namespace {

enum class Walk { Into, Over, Stop };

// Visits the nodes below top in tree order: enter(node) says whether to read
// the node's children, pass over them or stop; leave(node) follows the
// children of a node read into. No recursion: a page may nest as deep as it
// has tags.
template <typename Enter, typename Leave>
void walkBelow(const GumboNode* top, Enter&& enter, Leave&& leave)
{
    struct Level {
        const GumboNode* node;
        const GumboVector* children;
        unsigned next;
    };
    std::vector<Level> levels;
    if (const GumboVector* children = htmlChildren(top))
        levels.push_back({top, children, 0});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next >= level.children->length) {
            const GumboNode* done = level.node;
            levels.pop_back();
            if (!levels.empty())
                leave(done);
            continue;
        }
        const auto* node = static_cast<const GumboNode*>(level.children->data[level.next++]);
        const Walk w = enter(node);
        if (w == Walk::Stop)
            return;
        if (w != Walk::Into)
            continue;
        const GumboVector* children = htmlChildren(node);
        if (children && children->length > 0)
            levels.push_back({node, children, 0});
        else
            leave(node);
    }
}

template <typename Enter>
void walkBelow(const GumboNode* top, Enter&& enter)
{
    walkBelow(top, enter, [](const GumboNode*) {});
}

bool isTextNode(const GumboNode* node)
{
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

std::string_view textOf(const GumboNode* node)
{
    return node->v.text.text ? std::string_view(node->v.text.text) : std::string_view();
}

bool isElementOf(const GumboNode* node, GumboNamespaceEnum space)
{
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag_namespace == space;
}

// An element the parser has no tag of its own for, named name (lower case).
bool isUnknownNamed(const GumboNode* node, std::string_view name)
{
    if (node->v.element.tag != GUMBO_TAG_UNKNOWN)
        return false;
    GumboStringPiece piece = node->v.element.original_tag;
    gumbo_tag_from_original_text(&piece);
    if (!piece.data || piece.length != name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = piece.data[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i])
            return false;
    }
    return true;
}

// What a browser never shows: a template's contents, the head, scripts,
// styles, what scripts-on browsers hide (noscript) or never render (the raw
// text of noembed, noframes and iframe), data lists, elements marked hidden,
// and the non-graphic parts of an SVG block.
bool isUnseen(const GumboNode* node)
{
    if (node->type == GUMBO_NODE_TEMPLATE)
        return true;
    if (isElementOf(node, GUMBO_NAMESPACE_HTML)) {
        switch (node->v.element.tag) {
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_DATALIST:
            return true;
        default:
            return gumbo_get_attribute(&node->v.element.attributes, "hidden") != nullptr;
        }
    }
    if (isElementOf(node, GUMBO_NAMESPACE_SVG)) {
        switch (node->v.element.tag) {
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_DESC:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
            return true;
        default:
            return isUnknownNamed(node, "metadata");
        }
    }
    return false;
}

// A form field whose text is its value, as an input's value attribute is:
// what the page echoes there is the reader's own text, never the page's.
bool isFormField(const GumboNode* node)
{
    return isHtmlElement(node, GUMBO_TAG_TEXTAREA) || isHtmlElement(node, GUMBO_TAG_SELECT) ||
           isHtmlElement(node, GUMBO_TAG_OPTION);
}

bool isBlock(const GumboNode* node)
{
    if (!isElementOf(node, GUMBO_NAMESPACE_HTML))
        return false;
    switch (node->v.element.tag) {
    case GUMBO_TAG_BR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_P:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_BLOCKQUOTE:
        return true;
    default:
        return false;
    }
}

// The code point of the UTF-8 sequence at s[i] and its length (the
// parser's text is well-formed UTF-8).
char32_t codePointAt(std::string_view s, size_t i, size_t& len)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + len > s.size())
        len = 1;
    if (len == 1)
        return c;
    char32_t cp = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// The Unicode blanks, zero-width ones included, and the control
// characters: a text of nothing else says nothing.
bool isBlankCodePoint(char32_t cp)
{
    return cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0x1680 || cp == 0x180E ||
           (cp >= 0x2000 && cp <= 0x200B) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x2060 || cp == 0x3000 || cp == 0xFEFF;
}

// Text collected as a reader sees it, in UTF-8: blanks run together, line
// breaks at blocks. It takes enough UTF-8 for limit Shift_JIS bytes (a
// character never takes more bytes in Shift_JIS than in UTF-8, and at least
// a quarter as many) and is cut to the limit in Shift_JIS.
class SeenText {
public:
    explicit SeenText(size_t limit) : limit_(limit), cap_(limit > SIZE_MAX / 4 - 8 ? SIZE_MAX : limit * 4 + 8) {}

    bool full() const { return text_.size() >= cap_; }

    void blank()
    {
        if (!text_.empty() && text_.back() != '\n')
            pendingSpace_ = true;
    }

    // Ends the line (lines 2: and leaves one empty line after it).
    void lineBreak(int lines)
    {
        if (text_.empty())
            return;
        pendingSpace_ = false;
        int have = 0;
        for (size_t i = text_.size(); i > 0 && text_[i - 1] == '\n'; --i)
            ++have;
        for (; have < lines; ++have)
            text_ += '\n';
    }

    void run(std::string_view utf8)
    {
        for (size_t i = 0; i < utf8.size() && !full();) {
            size_t len = 1;
            const char32_t cp = codePointAt(utf8, i, len);
            if (isBlankCodePoint(cp)) {
                blank();
            } else {
                if (pendingSpace_)
                    text_ += ' ';
                pendingSpace_ = false;
                text_.append(utf8.substr(i, len));
            }
            i += len;
        }
    }

    // The text in Shift_JIS, at most limit bytes, no blank at its end.
    std::string take()
    {
        std::string sjis = sjisCutToBytes(utf8ToSjis(text_), limit_);
        while (!sjis.empty() && (sjis.back() == '\n' || sjis.back() == ' '))
            sjis.pop_back();
        return sjis;
    }

private:
    std::string text_;
    size_t limit_;
    size_t cap_;
    bool pendingSpace_ = false;
};

// What the text of a page is read for: all a reader sees, or only what the
// page itself says (form fields left out).
enum class Fields { Read, Skip };

bool isPassedOver(const GumboNode* node, Fields fields)
{
    return node->type == GUMBO_NODE_COMMENT || isUnseen(node) || (fields == Fields::Skip && isFormField(node));
}

bool isRule(const GumboNode* node)
{
    return isElementOf(node, GUMBO_NAMESPACE_HTML) && node->v.element.tag == GUMBO_TAG_HR;
}

// Reads what a reader sees below top into out; with from, only from that
// node on, and with until, only up to the first element with that tag after
// from.
void readBelow(const GumboNode* top, SeenText& out, Fields fields = Fields::Read, const GumboNode* from = nullptr,
               GumboTag until = GUMBO_TAG_UNKNOWN)
{
    bool on = from == nullptr;
    walkBelow(
        top,
        [&](const GumboNode* node) {
            if (out.full())
                return Walk::Stop;
            if (node == from)
                on = true;
            else if (on && from && until != GUMBO_TAG_UNKNOWN && isHtmlElement(node, until))
                return Walk::Stop;
            if (isTextNode(node)) {
                if (on)
                    out.run(textOf(node));
                return Walk::Over;
            }
            if (isPassedOver(node, fields))
                return Walk::Over;
            if (on && isRule(node))
                out.lineBreak(2);
            else if (on && isBlock(node))
                out.lineBreak(1);
            return Walk::Into;
        },
        [&](const GumboNode* node) {
            if (on && isBlock(node))
                out.lineBreak(1);
        });
}

bool isAsciiWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// document.title of a title element: its child text, with ASCII blanks run
// together and none at either end.
std::string titleText(const GumboNode* title)
{
    std::string text;
    bool blank = false;
    for (unsigned i = 0; i < title->v.element.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(title->v.element.children.data[i]);
        if (!isTextNode(child))
            continue;
        for (const char c : textOf(child)) {
            if (isAsciiWhitespace(c)) {
                blank = !text.empty();
                continue;
            }
            if (blank)
                text += ' ';
            blank = false;
            text += c;
        }
    }
    return utf8ToSjis(text);
}

// Where the first "<title" start tag (any case, followed by a blank, "/" or
// ">") stands in text, wherever it is.
size_t firstTitleTag(std::string_view text)
{
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        const size_t after = at + 6;
        if (after >= text.size())
            break;
        if (!startsWithNoCaseAt(text, at, "<title"))
            continue;
        if (isAsciiWhitespace(text[after]) || text[after] == '/' || text[after] == '>')
            return at;
    }
    return std::string_view::npos;
}

bool sameComment(const GumboNode* node, std::string_view content, bool anyCase)
{
    if (node->type != GUMBO_NODE_COMMENT)
        return false;
    const std::string_view text = textOf(node);
    return anyCase ? text.size() == content.size() && startsWithNoCaseAt(text, 0, sjisToLowerAscii(content))
                   : text == content;
}

}  // namespace

PageReading::PageReading(std::string_view sjisHtml, size_t maxBytes)
{
    if (sjisHtml.size() > maxBytes)
        return;
    // In UTF-8 a character takes at most three times its Shift_JIS bytes (a
    // half-width kana).
    tree_ = std::make_unique<HtmlTree>(sjisToUtf8(sjisHtml), maxBytes * 3 + 4);
    if (!tree_->document())
        return;
    const GumboNode* titleElement = nullptr;
    walkBelow(tree_->document(), [&](const GumboNode* node) {
        if (node->type == GUMBO_NODE_TEMPLATE)
            return Walk::Over;
        if (isHtmlElement(node, GUMBO_TAG_TITLE)) {
            titleElement = node;
            return Walk::Stop;
        }
        return Walk::Into;
    });
    if (!titleElement)
        return;
    title_ = titleText(titleElement);
    const std::string& text = tree_->text();
    const GumboStringPiece& tag = titleElement->v.element.original_tag;
    titleLeads_ = tag.data && tag.data >= text.data() && tag.data < text.data() + text.size() &&
                  firstTitleTag(text) == static_cast<size_t>(tag.data - text.data());
}

PageReading::~PageReading() = default;

const std::string& PageReading::shownText() const
{
    if (!shownRead_) {
        shownRead_ = true;
        if (whole()) {
            SeenText out(kAnswerPageLimit * 2);
            readBelow(tree_->document(), out, Fields::Skip);
            shown_ = title_ + "\n" + out.take();
        }
    }
    return shown_;
}

bool PageReading::shows(std::string_view sjisText) const
{
    return sjisFind(shownText(), sjisText) != std::string::npos;
}

std::string PageReading::lineFrom(std::string_view sjisText, size_t limit) const
{
    const std::string& shown = shownText();
    const size_t at = sjisFind(shown, sjisText);
    if (at == std::string::npos)
        return {};
    const size_t end = shown.find('\n', at);
    return sjisCutToBytes(std::string_view(shown).substr(at, end == std::string::npos ? end : end - at), limit);
}

namespace {

// The first font element below document, of what a reader sees outside
// form fields, whose text ends with sjisEnding; null without one.
const GumboNode* fontEndingWith(const GumboNode* document, std::string_view sjisEnding)
{
    const GumboNode* font = nullptr;
    walkBelow(document, [&](const GumboNode* node) {
        if (isPassedOver(node, Fields::Skip))
            return Walk::Over;
        if (isHtmlElement(node, GUMBO_TAG_FONT)) {
            SeenText out(kAnswerPageLimit * 2);
            readBelow(node, out, Fields::Skip);
            const std::string text = out.take();
            if (text.size() >= sjisEnding.size() &&
                sjisFind(text, sjisEnding, text.size() - sjisEnding.size()) != std::string::npos) {
                font = node;
                return Walk::Stop;
            }
        }
        return Walk::Into;
    });
    return font;
}

}  // namespace

bool PageReading::showsFontEndingWith(std::string_view sjisEnding) const
{
    return whole() && fontEndingWith(tree_->document(), sjisEnding);
}

std::string PageReading::textFromFontEndingWith(std::string_view sjisEnding, size_t limit) const
{
    const GumboNode* font = whole() ? fontEndingWith(tree_->document(), sjisEnding) : nullptr;
    if (!font)
        return {};
    SeenText out(limit);
    readBelow(tree_->document(), out, Fields::Skip, font, GUMBO_TAG_CENTER);
    return out.take();
}

bool PageReading::whole() const
{
    return tree_ && tree_->document();
}

bool PageReading::hasComment(std::string_view content, bool anyCase) const
{
    if (!whole())
        return false;
    bool found = false;
    walkBelow(tree_->document(), [&](const GumboNode* node) {
        if (node->type == GUMBO_NODE_TEMPLATE)
            return Walk::Over;
        found = sameComment(node, content, anyCase);
        return found ? Walk::Stop : Walk::Into;
    });
    return found;
}

std::string PageReading::text(size_t limit) const
{
    SeenText out(limit);
    if (whole())
        readBelow(tree_->document(), out);
    return out.take();
}

std::string PageReading::firstBoldText(size_t limit) const
{
    if (!whole())
        return {};
    const GumboNode* bold = nullptr;
    walkBelow(tree_->document(), [&](const GumboNode* node) {
        if (isHtmlElement(node, GUMBO_TAG_B)) {
            bold = node;
            return Walk::Stop;
        }
        return isUnseen(node) ? Walk::Over : Walk::Into;
    });
    SeenText out(limit);
    if (bold)
        readBelow(bold, out);
    return out.take();
}

std::string PageReading::firstTextAfterComment(std::string_view content, size_t limit) const
{
    if (!whole())
        return {};
    bool after = false;
    std::string found;
    walkBelow(tree_->document(), [&](const GumboNode* node) {
        if (node->type == GUMBO_NODE_TEMPLATE)
            return Walk::Over;
        if (!after) {
            after = sameComment(node, content, true);
            return Walk::Into;
        }
        if (isTextNode(node)) {
            SeenText out(limit);
            out.run(textOf(node));
            found = out.take();
            return found.empty() ? Walk::Over : Walk::Stop;
        }
        return isUnseen(node) ? Walk::Over : Walk::Into;
    });
    return found;
}
