#include "posting/PageReading.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>

#include "platform/QuietXml.h"
#include "platform/Sjis.h"

namespace {

// A title longer than this says nothing more to the rules that read it.
constexpr size_t kTitleLimit = 2000;

std::string_view nameOf(const xmlNode* node)
{
    return node->name ? reinterpret_cast<const char*>(node->name) : "";
}

std::string_view contentOf(const xmlNode* node)
{
    return node->content ? reinterpret_cast<const char*>(node->content) : "";
}

bool isElement(const xmlNode* node, std::string_view lowerName)
{
    // The HTML parser gives element names in lower case.
    return node->type == XML_ELEMENT_NODE && nameOf(node) == lowerName;
}

// Elements whose content no reader sees as text of the page.
bool isUnseen(const xmlNode* node)
{
    return node->type == XML_ELEMENT_NODE &&
           (nameOf(node) == "script" || nameOf(node) == "style" || nameOf(node) == "title");
}

bool isBlock(std::string_view name)
{
    for (const std::string_view block : {"br", "div", "p", "li", "ul", "ol", "tr", "h1", "h2", "h3", "h4", "h5", "h6",
                                         "center", "dl", "dt", "dd", "pre", "table", "form", "blockquote"})
        if (name == block)
            return true;
    return false;
}

enum class Walk { Into, Over, Stop };

// Visits the nodes below top in document order: enter(node) says whether to
// read the node's children, pass over them or stop; leave(node) follows the
// children of a node read into.
template <typename Enter, typename Leave>
void walkBelow(const xmlNode* top, Enter&& enter, Leave&& leave)
{
    const xmlNode* node = top->children;
    while (node) {
        const Walk w = enter(node);
        if (w == Walk::Stop)
            return;
        if (w == Walk::Into && node->children) {
            node = node->children;
            continue;
        }
        if (w == Walk::Into)
            leave(node);
        while (!node->next) {
            node = node->parent;
            if (!node || node == top)
                return;
            leave(node);
        }
        node = node->next;
    }
}

template <typename Enter>
void walkBelow(const xmlNode* top, Enter&& enter)
{
    walkBelow(top, enter, [](const xmlNode*) {});
}

// The code point of the UTF-8 sequence at s[i] and its length (libxml2's
// text is well-formed UTF-8).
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

// Reads what a reader sees below top into out.
void readBelow(const xmlNode* top, SeenText& out)
{
    walkBelow(
        top,
        [&](const xmlNode* node) {
            if (out.full())
                return Walk::Stop;
            if (node->type == XML_TEXT_NODE) {
                out.run(contentOf(node));
                return Walk::Over;
            }
            if (node->type != XML_ELEMENT_NODE || isUnseen(node))
                return Walk::Over;
            if (nameOf(node) == "hr")
                out.lineBreak(2);
            else if (isBlock(nameOf(node)))
                out.lineBreak(1);
            return Walk::Into;
        },
        [&](const xmlNode* node) {
            if (node->type == XML_ELEMENT_NODE && isBlock(nameOf(node)))
                out.lineBreak(1);
        });
}

// All the text below an element, whatever it holds (a title's text).
std::string allTextBelow(const xmlNode* element)
{
    std::string text;
    walkBelow(element, [&](const xmlNode* node) {
        if (node->type == XML_TEXT_NODE)
            text += contentOf(node);
        return text.size() > 65536 ? Walk::Stop : Walk::Into;
    });
    return text;
}

bool sameComment(const xmlNode* node, std::string_view content, bool anyCase)
{
    if (node->type != XML_COMMENT_NODE)
        return false;
    const std::string_view text = contentOf(node);
    return anyCase ? text.size() == content.size() && startsWithNoCaseAt(text, 0, sjisToLowerAscii(content))
                   : text == content;
}

}  // namespace

PageReading::PageReading(std::string_view sjisHtml)
{
    if (sjisHtml.empty())
        return;
    // The options keep the parser quiet as well, away from the network, and
    // on the UTF-8 given (a page's meta charset was read before the page
    // came here).
    prepareQuietXml();
    const std::string utf8 = sjisToUtf8(sjisHtml);
    const int size = static_cast<int>(std::min<size_t>(utf8.size(), INT_MAX));
    doc_ = htmlReadMemory(utf8.data(), size, nullptr, "UTF-8",
                          HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                              HTML_PARSE_IGNORE_ENC);
    if (!doc_)
        return;
    const xmlNode* titleElement = nullptr;
    walkBelow(reinterpret_cast<const xmlNode*>(doc_), [&](const xmlNode* node) {
        if (isElement(node, "title")) {
            titleElement = node;
            return Walk::Stop;
        }
        return Walk::Into;
    });
    if (titleElement) {
        SeenText line(kTitleLimit);
        line.run(allTextBelow(titleElement));
        title_ = line.take();
    }
}

PageReading::~PageReading()
{
    if (doc_)
        xmlFreeDoc(doc_);
}

bool PageReading::hasComment(std::string_view content, bool anyCase) const
{
    if (!doc_)
        return false;
    bool found = false;
    walkBelow(reinterpret_cast<const xmlNode*>(doc_), [&](const xmlNode* node) {
        found = sameComment(node, content, anyCase);
        return found ? Walk::Stop : Walk::Into;
    });
    return found;
}

std::string PageReading::text(size_t limit) const
{
    SeenText out(limit);
    if (doc_)
        readBelow(reinterpret_cast<const xmlNode*>(doc_), out);
    return out.take();
}

std::string PageReading::firstBoldText(size_t limit) const
{
    if (!doc_)
        return {};
    const xmlNode* bold = nullptr;
    walkBelow(reinterpret_cast<const xmlNode*>(doc_), [&](const xmlNode* node) {
        if (isElement(node, "b")) {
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
    if (!doc_)
        return {};
    bool after = false;
    std::string found;
    walkBelow(reinterpret_cast<const xmlNode*>(doc_), [&](const xmlNode* node) {
        if (!after) {
            after = sameComment(node, content, true);
            return Walk::Into;
        }
        if (node->type == XML_TEXT_NODE) {
            SeenText out(limit);
            out.run(contentOf(node));
            found = out.take();
            return found.empty() ? Walk::Over : Walk::Stop;
        }
        return isUnseen(node) ? Walk::Over : Walk::Into;
    });
    return found;
}
