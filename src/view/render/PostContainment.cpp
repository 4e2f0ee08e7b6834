#include "view/render/PostContainment.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "shared/settings/Settings.h"

namespace {

std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// A start tag of that name (not a longer name, nor a placeholder such as
// <THREADNAME/> for "th").
bool hasTag(const std::string& lower, std::string_view name)
{
    const std::string open = "<" + std::string(name);
    for (size_t p = lower.find(open); p != std::string::npos; p = lower.find(open, p + 1)) {
        const size_t after = p + open.size();
        if (after >= lower.size() || !isNameChar(lower[after]))
            return true;
    }
    return false;
}

// A CSS property of that name (followed by a colon), or an attribute value
// that starts with one of the texts (align=left).
bool hasProperty(const std::string& lower, std::string_view name)
{
    for (size_t p = lower.find(name); p != std::string::npos; p = lower.find(name, p + 1)) {
        if (p > 0 && isNameChar(lower[p - 1]))
            continue;
        size_t q = p + name.size();
        while (q < lower.size() && isSpace(lower[q]))
            ++q;
        if (q < lower.size() && lower[q] == ':')
            return true;
    }
    return false;
}

bool floatsByAttribute(const std::string& lower)
{
    for (size_t p = lower.find("align="); p != std::string::npos; p = lower.find("align=", p + 1)) {
        size_t q = p + 6;
        if (q < lower.size() && (lower[q] == '"' || lower[q] == '\''))
            ++q;
        const std::string_view v = std::string_view(lower).substr(q, 5);
        if (v.substr(0, 4) == "left" || v == "right")
            return true;
    }
    return false;
}

// Anything in a skin that lays boxes out across posts, or that the
// containment would change: floats, positioned or re-displayed boxes,
// tables, columns, frames, and a skin that sets containment itself.
bool reachesAcross(const std::string& lower)
{
    static const char* const kProperties[] = {"float",   "position", "display",   "columns", "column-count",
                                              "column-width", "contain", "content-visibility", "zoom",
                                              "transform", "clear"};
    static const char* const kTags[] = {"table", "tr", "td", "th", "frame", "iframe", "frameset",
                                        "center", "marquee", "object", "embed", "link"};
    return std::any_of(std::begin(kProperties), std::end(kProperties),
                       [&](const char* w) { return hasProperty(lower, w); }) ||
           std::any_of(std::begin(kTags), std::end(kTags), [&](const char* t) { return hasTag(lower, t); }) ||
           floatsByAttribute(lower) || lower.find("@import") != std::string::npos;
}

// The template without the post anchor the program may put in front of it.
std::string_view withoutLeadingAnchor(std::string_view t)
{
    t = trim(t);
    if (t.substr(0, 3) == "<a ") {
        const size_t end = t.find("</a>");
        if (end != std::string_view::npos && t.substr(0, end).find("name=") != std::string_view::npos)
            t = trim(t.substr(end + 4));
    }
    return t;
}

// One element of a block kind, opened first and closed last, the same tag
// nowhere else in it.
bool isOneBlock(std::string_view t)
{
    static const char* const kBlocks[] = {"div", "dl", "article", "section", "blockquote"};
    if (t.empty() || t.front() != '<')
        return false;
    size_t n = 1;
    while (n < t.size() && isNameChar(t[n]))
        ++n;
    const std::string tag(t.substr(1, n - 1));
    if (std::none_of(std::begin(kBlocks), std::end(kBlocks), [&](const char* b) { return tag == b; }))
        return false;
    const std::string closing = "</" + tag + ">";
    if (t.size() < closing.size() || t.substr(t.size() - closing.size()) != closing)
        return false;
    const std::string opening = "<" + tag;
    size_t opens = 0;
    for (size_t p = t.find(opening); p != std::string_view::npos; p = t.find(opening, p + 1))
        if (p + opening.size() >= t.size() || !isNameChar(t[p + opening.size()]))
            ++opens;
    size_t closes = 0;
    for (size_t p = t.find(closing); p != std::string_view::npos; p = t.find(closing, p + 1))
        ++closes;
    return opens == 1 && closes == 1;
}

// Whether a post template is a post box of its own.
bool isPostBox(std::string_view lowerTemplate)
{
    const std::string_view t = withoutLeadingAnchor(lowerTemplate);
    if (t.substr(0, 3) == "<dt" && (t.size() == 3 || !isNameChar(t[3]))) {
        // A <dt> and a <dd>, each once, in the list the header opened.
        const size_t dd = t.find("<dd");
        return dd != std::string_view::npos && t.find("<dt", 3) == std::string_view::npos &&
               t.find("<dd", dd + 3) == std::string_view::npos && t.find("<dl") == std::string_view::npos &&
               t.find("</dl") == std::string_view::npos;
    }
    return isOneBlock(t);
}

// Style rules that count siblings or name a parent: a group box between
// the posts and their list would change what they match.
bool selectsAcross(const std::string& lower)
{
    for (size_t p = lower.find("<style"); p != std::string::npos; p = lower.find("<style", p + 1)) {
        const size_t open = lower.find('>', p);
        if (open == std::string::npos)
            return true;
        size_t end = lower.find("</style", open);
        if (end == std::string::npos)
            end = lower.size();
        const std::string_view css = std::string_view(lower).substr(open + 1, end - open - 1);
        for (const char* s : {">", "+", "~", ":nth", ":first", ":last", ":only"})
            if (css.find(s) != std::string_view::npos)
                return true;
    }
    return false;
}

}  // namespace

bool SkinAllowsPostGroups(std::string_view header, std::string_view res, std::string_view newRes, bool std2chSkin)
{
    if (std2chSkin)
        return false;
    const std::string lowerHeader = lowerAscii(header);
    const std::string lowerRes = lowerAscii(res);
    const std::string lowerNew = lowerAscii(newRes);
    for (const std::string* t : {&lowerHeader, &lowerRes, &lowerNew})
        if (reachesAcross(*t) || selectsAcross(*t))
            return false;
    return isPostBox(lowerRes) && (newRes.empty() || isPostBox(lowerNew));
}

bool CurrentSkinAllowsPostGroups()
{
    return SkinAllowsPostGroups(Cfg.SkinHeader.get(), Cfg.SkinRes.get(), Cfg.SkinNewRes.get(), Cfg.Std2chSkin);
}

PostGroups::PostGroups(std::string tag, bool packed) : tag_(std::move(tag)), packed_(packed && !tag_.empty())
{
    if (!packed_)
        return;
    packedTag_ = tag_.substr(0, tag_.size() - 1);
    const std::string_view shown = "content-visibility: auto";
    if (const size_t at = packedTag_.find(shown); at != std::string::npos)
        packedTag_.replace(at, shown.size(), "content-visibility: hidden");
    packedTag_ += " data-zh=\"";
}

void PostGroups::add(std::string& html, std::string_view post, int number)
{
    if (!tag_.empty() && inGroup_ == 0) {
        if (packing()) {
            html += packedTag_;
            html += std::to_string(number) + "\"><!--";
        } else {
            html += tag_;
        }
    }
    if (packing()) {
        // Neither byte is ever the second byte of a Shift_JIS character.
        size_t from = 0;
        for (size_t i = 0; i < post.size(); ++i) {
            if (post[i] != '-' && post[i] != '%')
                continue;
            html.append(post, from, i - from);
            html += post[i] == '-' ? "%2D" : "%25";
            from = i + 1;
        }
        html.append(post, from, std::string_view::npos);
    } else {
        html += post;
    }
    html += "\r\n";
    if (tag_.empty())
        return;
    if (++inGroup_ == kPostsPerGroup)
        finish(html);
}

void PostGroups::finish(std::string& html)
{
    if (inGroup_ > 0) {
        html += packing() ? "--></div>" : "</div>";
        ++groups_;
    }
    inGroup_ = 0;
}

size_t PostGroups::overhead(size_t posts) const
{
    return tag_.empty() ? 0 : (posts / kPostsPerGroup + 1) * (tag_.size() + 32);
}
