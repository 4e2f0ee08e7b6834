#pragma once
// An answer page read by libxml2's HTML parser into a tree, the way a
// browser reads it: the title is the document's title element, a comment
// is a comment node (never text inside a script, a style or another
// comment), and the text is what the tree shows (no script, style, title or
// comment; entities decoded). Pages go in and texts come out in Shift_JIS.
#include <memory>
#include <string>
#include <string_view>

struct _xmlDoc;
struct _xmlNode;

class PageReading {
public:
    explicit PageReading(std::string_view sjisHtml);
    ~PageReading();
    PageReading(const PageReading&) = delete;
    PageReading& operator=(const PageReading&) = delete;

    // The text of the document's first title element on one line (blanks run
    // together, none at either end); empty without one.
    const std::string& title() const { return title_; }
    // True when the document holds a comment whose text is exactly content
    // (ASCII letters compared in either case when anyCase).
    bool hasComment(std::string_view content, bool anyCase) const;
    // What a reader sees of the whole document: blanks (the Unicode ones,
    // zero-width ones included) run together, block elements and "<br>" as
    // line breaks, a rule as an empty line; at most limit bytes, never
    // splitting a character.
    std::string text(size_t limit) const;
    // The text of the first bold element a reader sees, read as text() is.
    std::string firstBoldText(size_t limit) const;
    // The first text a reader sees after the first comment whose text is
    // content (either case of ASCII letters) that is not blank.
    std::string firstTextAfterComment(std::string_view content, size_t limit) const;

private:
    _xmlDoc* doc_ = nullptr;
    std::string title_;
};
