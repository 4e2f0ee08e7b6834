/*
 * Turns plain text into HTML by copying runs of bytes unchanged and putting an entity in place of
 * each special byte between them. One appending routine does this for whole texts and for texts
 * split into lines; the quote-only escaping runs its own loop.
 */
#include "view/render/HtmlText.h"

void appendHtmlEscaped(std::string& out, std::string_view text)
{
    // start is the first byte not yet copied. For "a<b" the "<" flushes "a" and adds its entity,
    // and "b" goes out with the append after the loop.
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        case '\'': entity = "&#39;"; break;
        default: continue;
        }
        out.append(text.substr(start, i - start));
        out.append(entity);
        start = i + 1;
    }
    out.append(text.substr(start));
}

std::string htmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    appendHtmlEscaped(out, text);
    return out;
}

std::string htmlEscapedLines(std::string_view text)
{
    std::string out;
    for (size_t from = 0;;) {
        const size_t end = text.find('\n', from);
        appendHtmlEscaped(out, text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos)
            return out;
        out += "<br>";
        from = end + 1;
    }
}

std::string attributeQuoteEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}
