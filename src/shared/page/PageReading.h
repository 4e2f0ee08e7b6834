#pragma once
// An answer page read as a browser reads it: parsed by the HTML parsing
// algorithm browsers follow (HtmlTree), the title is what document.title
// gives (the first title element of the HTML namespace, never one in a
// template's contents, in an SVG or MathML block, or in the raw text of a
// textarea, a noscript or the like), a comment is a comment node (never text
// that looks like one), and the text is what the page shows (no head,
// script, style, template, noscript, iframe or hidden element; entities
// decoded). Pages go in and texts come out in Shift_JIS.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class HtmlTree;

// What is read of an answer at most. Answers of the write scripts are a few
// KB (a confirmation page that echoes a long post, some tens); anything near
// this is no answer page. The parser takes some ten milliseconds for a page
// this long, and not many more for a hostile one within the bound of its
// structure (see HtmlTree). A longer page is not read, and so never taken as
// written.
inline constexpr size_t kAnswerPageLimit = size_t(128) << 10;

class PageReading {
public:
    explicit PageReading(std::string_view sjisHtml, size_t maxBytes = kAnswerPageLimit);
    ~PageReading();
    PageReading(const PageReading&) = delete;
    PageReading& operator=(const PageReading&) = delete;

    // False when the page was not read: longer than maxBytes, or beyond what
    // the parser may spend on it. Such a page has no title, comment or text.
    bool whole() const;
    // document.title: the title element's text with ASCII blanks run
    // together and none at either end; empty without one.
    const std::string& title() const { return title_; }
    // True when the title element's start tag is the first title tag in the
    // page's text. Where one stands before it, in whatever a browser reads
    // as text, a template or an SVG block, or where an older or newer edition
    // of the parsing algorithm would read another one as the title, the
    // title is not beyond doubt.
    bool titleLeads() const { return titleLeads_; }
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

    // What the page itself says where a reader sees it, the place a script
    // writes its messages: the title, a line break, then the text of the
    // document as text() reads it but for form fields (a textarea's or a
    // select's text is the field's value, which the page only echoes, as it
    // echoes an input's value attribute). Empty when the page was not read.
    const std::string& shownText() const;
    // True when shownText() holds sjisText.
    bool shows(std::string_view sjisText) const;
    // shownText() from where it first holds sjisText to the end of that
    // line, at most limit bytes; empty when it holds none.
    std::string lineFrom(std::string_view sjisText, size_t limit) const;
    // True when shownText() holds a font element whose text ends with
    // sjisEnding (the element ends right after it).
    bool showsFontEndingWith(std::string_view sjisEnding) const;
    // The text shownText() reads from the first such font element, up to
    // the first center element after it; empty without one.
    std::string textFromFontEndingWith(std::string_view sjisEnding, size_t limit) const;

private:
    std::unique_ptr<HtmlTree> tree_;
    std::string title_;
    bool titleLeads_ = false;
    mutable bool shownRead_ = false;
    mutable std::string shown_;
};
