/*
 * Rewrites a post's HTML so that bare addresses and post-number anchors become links, and reads
 * the numbers those anchors name. Address linking eats the message from the front: text before an
 * address goes out unchanged, then the address follows as a link, with a thumbnail where wanted,
 * or as labelled plain text when a crasher line matches. Anchor linking and number collecting
 * share one scanner that hands text and anchors to callbacks, so both see the same anchors.
 * Searches that could hit the second byte of a Shift_JIS character are checked against character
 * boundaries.
 */
#include "view/render/Linkify.h"
#include "view/render/LinkRules.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/settings/Settings.h"
#include "shared/text/UrlHelpers.h"
#include "view/render/HtmlText.h"
#include "view/render/details/SjisScan.h"

namespace {

using viewdetail::boundaryAtOrAfter;
using viewdetail::charLenAt;
using viewdetail::findAtBoundary;

constexpr size_t npos = std::string_view::npos;

// "ブラクラ": the crasher type shown when a line gives none.
constexpr std::string_view kDefaultCrasherType = "\x83\x75\x83\x89\x83\x4e\x83\x89";
constexpr std::string_view kFullWidthGt = "\x81\x84";      // "＞"
constexpr std::string_view kFullWidthDash = "\x81\x7c";    // "－"

// The 85 characters an address is made of.
constexpr std::array<bool, 256> makeUrlChars()
{
    // The double quote, "<" and ">" are left out, so an address stops before a tag and cannot end
    // the href it is put into. "&" and ";" are in, so an entity within an address stays part of
    // it. Bytes from 0x80 up are out, so Japanese text ends an address.
    std::array<bool, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[static_cast<size_t>(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<size_t>(c)] = true;
    for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = true;
    for (const char c : std::string_view("_:!#$%=&-@~;+*,.?/`^\\|'")) t[static_cast<unsigned char>(c)] = true;
    return t;
}
constexpr std::array<bool, 256> kUrlChars = makeUrlChars();

bool isBoundary(std::string_view s, size_t i) { return boundaryAtOrAfter(s, 0, i) == i; }

// Extension of an address: from its last "." to the end, lower-cased; empty
// when a "\" or ":" follows that ".".
std::string extensionOf(std::string_view address)
{
    // Unlike LinkExtension this keeps a query: "b.jpg?w=1" gives ".jpg?w=1", which does not equal
    // ".jpg" in the extension list.
    const size_t dot = address.rfind('.');
    if (dot == npos) return {};
    const std::string_view ext = address.substr(dot);
    if (ext.find_first_of("\\:") != npos) return {};
    std::string out(ext);
    for (char& c : out) c = lowerAsciiByte(c);
    return out;
}

// One anchor digit or dash at i: its length (1 or 2), 0 when none.
size_t anchorCharAt(std::string_view s, size_t i)
{
    const char c = s[i];
    if ((c >= '0' && c <= '9') || c == '-') return 1;
    if (charLenAt(s, i) == 2) {
        const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
        // 82 4F to 82 58 are the full-width digits 0 to 9, and 81 7C is the full-width dash.
        // anchorToHalfWidth converts the same ranges, so the two must change together.
        if ((a == 0x82 && b >= 0x4F && b <= 0x58) || (a == 0x81 && b == 0x7C)) return 2;
    }
    return 0;
}

// What findAnchorStart stopped at: no mark at all, a link tag standing before the first mark, or
// the mark itself.
enum class AnchorStart { None, Link, Mark };

// The first "<a href", "＞" or "&gt;" of s. The first two begin with bytes
// that are never the second byte of a character, so any match counts; a
// "＞" counts only on a character boundary. A link after the last mark is
// not looked for: from there on the text passes unchanged anyway.
AnchorStart findAnchorStart(std::string_view s, size_t& at)
{
    const char* const data = s.data();
    const size_t n = s.size();
    auto nextByte = [&](char c, size_t from, size_t end) -> size_t {
        if (from >= end) return npos;
        const void* p = std::memchr(data + from, c, end - from);
        return p ? static_cast<size_t>(static_cast<const char*>(p) - data) : npos;
    };
    size_t mark = npos;
    for (size_t p = nextByte('&', 0, n); p != npos; p = nextByte('&', p + 1, n)) {
        if (p + 1 < n && data[p + 1] == 'g' && s.compare(p, 4, "&gt;") == 0) {
            mark = p;
            break;
        }
    }
    // "＞" is 0x81 0x84; 0x84 is the rarer byte to look for.
    size_t boundary = 0;
    // Only a full-width mark ahead of the "&gt;" found above could come first, so the search need
    // not run to the end of s.
    const size_t fullEnd = mark == npos ? n : mark + 1;
    for (size_t p = nextByte('\x84', 1, fullEnd); p != npos; p = nextByte('\x84', p + 1, fullEnd)) {
        if (static_cast<unsigned char>(data[p - 1]) != 0x81) continue;
        // The pair 81 84 can also straddle two characters, as in 83 81 84 9F, where the boundary
        // found is behind p - 1 and the hit is dropped. boundary is kept between hits, so each
        // check goes on from the last one instead of from the start of s.
        boundary = boundaryAtOrAfter(s, boundary, p - 1);
        if (boundary == p - 1) {
            mark = p - 1;
            break;
        }
    }
    if (mark == npos) return AnchorStart::None;
    for (size_t p = nextByte('<', 0, mark); p != npos; p = nextByte('<', p + 1, mark)) {
        if (p + 1 < n && data[p + 1] == 'a' && s.compare(p, 7, "<a href") == 0) {
            at = p;
            return AnchorStart::Link;
        }
    }
    at = mark;
    return AnchorStart::Mark;
}

// Walks message as the anchor linker does: onText for text that passes
// unchanged, onAnchor(prefix, numberText) for each anchor mark run. A run
// whose number text is empty comes as onText of its marks.
template <class OnText, class OnAnchor>
void scanAnchors(std::string_view rest, OnText onText, OnAnchor onAnchor)
{
    while (!rest.empty()) {
        size_t first = 0;
        const AnchorStart start = findAnchorStart(rest, first);
        size_t prefixStart;
        if (start == AnchorStart::Link) {
            const size_t a = first;
            // The first mark lies behind the link's tag, so q cannot be before a, and q < e means
            // the mark opens the text of this very link. The tag is then dropped and reading goes
            // on at the mark; the closing tag stays in rest and passes as text.
            const size_t q = rest.find(">&gt;");
            const size_t e = rest.find("</a>");
            if (q != npos && e != npos && q < e) {
                // The server's own anchor link: its opening tag goes, its
                // text is read as an anchor of ours.
                onText(rest.substr(0, a));
                prefixStart = q + 1;
            } else {
                // Any other link passes up to its "</a>", so a mark further inside its text does
                // not become a link within a link. If a stray "</a>" stands before the link, only
                // the text up to that goes out and the next round meets the link again. Without a
                // closing tag all the rest passes.
                const size_t end = e == npos ? rest.size() : e + 4;
                onText(rest.substr(0, end));
                rest.remove_prefix(end);
                continue;
            }
        } else if (start == AnchorStart::Mark) {
            prefixStart = first;
            onText(rest.substr(0, prefixStart));
        } else {
            break;
        }
        // Both ways in leave prefixStart on a mark, so pos moves on and each round shortens rest.
        // Half-width and full-width marks may be mixed: "&gt;&gt;12-15" gives the prefix
        // "&gt;&gt;" and the number "12-15".
        size_t pos = prefixStart;
        for (;;) {
            if (rest.substr(pos, 2) == kFullWidthGt)
                pos += 2;
            else if (rest.substr(pos, 4) == "&gt;")
                pos += 4;
            else
                break;
        }
        const size_t numberStart = pos;
        while (pos < rest.size()) {
            const size_t len = anchorCharAt(rest, pos);
            if (len == 0) break;
            pos += len;
        }
        const std::string_view prefix = rest.substr(prefixStart, numberStart - prefixStart);
        const std::string_view number = rest.substr(numberStart, pos - numberStart);
        if (number.empty())
            onText(prefix);
        else
            onAnchor(prefix, number);
        rest.remove_prefix(pos);
    }
    onText(rest);
}

// From and to of an anchor's number text, in half-width form.
void splitAnchorRange(std::string_view number, std::string& from, std::string& to)
{
    // The split is at the first half-width dash, or at the first full-width one if there is none.
    // "5" gives 5 twice, "5-" gives "5" and an empty end, "-5" an empty start and "5". Callers
    // tell a single number from a range by comparing the two.
    size_t dash = number.find('-');
    size_t dashLen = 1;
    if (dash == npos) {
        dash = findAtBoundary(number, kFullWidthDash);
        dashLen = 2;
    }
    if (dash == npos) {
        from = to = anchorToHalfWidth(number);
    } else {
        from = anchorToHalfWidth(number.substr(0, dash));
        to = anchorToHalfWidth(number.substr(dash + dashLen));
    }
}

// Leading digits as a number (0 for none), held at INT_MAX.
long long leadingNumber(std::string_view s)
{
    long long n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') break;
        // Capped after every digit, so the next multiplication stays within long long however many
        // digits follow.
        n = std::min<long long>(n * 10 + (c - '0'), INT_MAX);
    }
    return n;
}

}  // namespace

LinkifyOptions currentLinkifyOptions()
{
    LinkifyOptions o;
    o.imageThumbnail = Cfg.Frm_C.ImageThumbnail;
    o.imageExt = Cfg.HtmlHint.ImageExt;
    return o;
}

std::string LinkifyUrls(std::string_view message, bool thumbnails, const StringList& crasherLines,
                        const LinkifyOptions& options)
{
    std::string out;
    out.reserve(message.size() + 160);
    std::string_view rest = message;
    for (;;) {
        // All positions are relative to rest and are found anew each round. "t" and "f" can be the
        // second byte of a Shift_JIS character while "<" and ":" cannot, so only the last three
        // searches need the boundary check.
        const size_t a = rest.find("<a href=");
        const size_t u = rest.find("://");
        const size_t p = findAtBoundary(rest, "tp://");
        const size_t f = findAtBoundary(rest, "ftp://");
        const size_t t = findAtBoundary(rest, "tps://");
        if (a != npos && u != npos && a <= u) {
            // A link comes first: pass over its beginning, unless no address
            // follows it at all.
            if ((p != npos && p > a) || (t != npos && t > a)) {
                const size_t end = boundaryAtOrAfter(rest, a, std::min(a + 20, rest.size()));
                out.append(rest.substr(0, end));
                rest.remove_prefix(end);
                continue;
            }
            break;
        }
        // npos is the largest size_t, so a missing scheme loses to one that is there, and s is
        // npos only when both are missing.
        const size_t s = std::min(p, t);
        if (s == npos) break;
        size_t start = s;
        std::string_view prefix;
        if (f != npos && f + 1 == s) {
            start = f;
        } else {
            // "ttp://" and "tp://" are completed to "http://"; an "h" is
            // only taken together with a "t" before the "tp://", so nothing
            // but http, https and ftp ever becomes a link.
            prefix = "ht";
            if (start > 0 && rest[start - 1] == 't' && isBoundary(rest, start - 1)) {
                --start;
                prefix = "h";
                if (start > 0 && rest[start - 1] == 'h' && isBoundary(rest, start - 1)) {
                    --start;
                    prefix = "";
                }
            }
        }
        out.append(rest.substr(0, start));
        // The scheme's own characters are all in the table, so written holds at least the scheme
        // and rest gets shorter each round.
        size_t end = start;
        while (end < rest.size() && kUrlChars[static_cast<unsigned char>(rest[end])]) ++end;
        const std::string_view written = rest.substr(start, end - start);
        rest.remove_prefix(end);

        bool crasher = false;
        // A line is an address part, then optionally a tab and a type; anything after a second tab
        // is ignored. The part may match anywhere in the address, and the first matching line
        // wins.
        for (const std::string& line : crasherLines.lines()) {
            const std::string_view entry(line);
            const std::string_view urlPart = entry.substr(0, entry.find('\t'));
            // An empty part would be found in every address, so blank lines and lines starting
            // with a tab are passed over.
            if (urlPart.empty() || written.find(urlPart) == npos) continue;
            std::string_view type;
            const size_t tab = entry.find('\t');
            if (tab != npos) {
                type = entry.substr(tab + 1);
                type = type.substr(0, type.find('\t'));
            }
            out.append(written);
            out += " [";
            // The type is plain text from the list and needs escaping, while written comes from
            // the message, which is HTML already; escaping it too would double its entities.
            appendHtmlEscaped(out, type.empty() ? kDefaultCrasherType : type);
            out += "]";
            crasher = true;
            break;
        }
        if (crasher) continue;

        out += "<a href=\"";
        out += prefix;
        out += written;
        out += "\" target=\"_blank\">";
        out += written;
        out += "</a>";
        if (thumbnails && options.imageThumbnail) {
            const std::string ext = extensionOf(written);
            if (IsImageExtension(options.imageExt, ext)) {
                // The "g" before the scheme marks the link as a thumbnail's: IsThumbnailLink tests
                // for it and ThumbnailLinkTarget takes it off again. The picture's own src goes
                // without it.
                out += "<a href=\"g";
                out += prefix;
                out += written;
                out += "\" target=\"_blank\"><img src=\"";
                out += prefix;
                out += written;
                out += "\" height=\"96\" border=\"0\"></a>";
            }
        }
    }
    out.append(rest);
    return out;
}

std::string LinkifyUrls(std::string_view message, bool thumbnails, const StringList& crasherLines)
{
    return LinkifyUrls(message, thumbnails, crasherLines, currentLinkifyOptions());
}

std::string anchorLinkBase(std::string_view rootUrl, std::string_view bbsName, std::string_view key)
{
    // No slash is added after rootUrl, so it has to end in one. The result is escaped already, and
    // appendLinkifiedAnchors puts it into its links as it is.
    std::string base;
    appendHtmlEscaped(base, rootUrl);
    base += "test/read.cgi/";
    appendHtmlEscaped(base, bbsName);
    base += '/';
    appendHtmlEscaped(base, key);
    base += '/';
    return base;
}

void appendLinkifiedAnchors(std::string& out, std::string_view message, std::string_view escapedBase)
{
    std::string from, to;
    scanAnchors(
        message, [&](std::string_view text) { out.append(text); },
        [&](std::string_view prefix, std::string_view number) {
            // Numbers hold only digits and dashes, so they need no escaping. "5-5" links to "5",
            // "3-7" to "3-7" and "5-" to "5-", while the link's text keeps the marks and digits as
            // written, full-width ones included.
            splitAnchorRange(number, from, to);
            out += "<a href=\"";
            out += escapedBase;
            out += from;
            if (from != to) {
                out += '-';
                out += to;
            }
            out += "\" target=\"_blank\">";
            out += prefix;
            out += number;
            out += "</a>";
        });
}

std::string LinkifyAnchors(std::string_view message, std::string_view rootUrl, std::string_view bbsName,
                           std::string_view key)
{
    std::string out;
    out.reserve(message.size() + 160);
    appendLinkifiedAnchors(out, message, anchorLinkBase(rootUrl, bbsName, key));
    return out;
}

// Adds to out without clearing it, in the order of the text, and keeps duplicates.
void collectAnchorNumberList(std::string_view text, int count, bool ranges, std::vector<int>& out)
{
    std::string from, to;
    scanAnchors(
        text, [](std::string_view) {},
        [&](std::string_view, std::string_view number) {
            splitAnchorRange(number, from, to);
            // This also drops the open form "5-", whose empty end differs from its start. With
            // ranges on, it counts as the single number 5.
            if (from != to && !ranges) return;
            if (from.empty() && to.empty()) return;
            if (to.empty()) to = from;
            const long long first = leadingNumber(from);
            // Capping the end at count bounds the loop however large the written number is. With
            // count 5, "3-7" adds 3, 4 and 5, while "9" and "7-3" add nothing.
            const long long last = std::min<long long>(leadingNumber(to), count);
            for (long long k = first; k <= last; ++k) out.push_back(static_cast<int>(k));
        });
}

std::string CollectAnchorNumbers(std::string_view text, std::string_view /*ownNumber*/, int count, bool ranges)
{
    std::vector<int> numbers;
    collectAnchorNumberList(text, count, ranges, numbers);
    std::string out;
    for (const int n : numbers) {
        // Each number gets its semicolon, the last one too: "3-5" gives "3;4;5;".
        out += std::to_string(n);
        out += ';';
    }
    return out;
}

std::string anchorToHalfWidth(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t len = charLenAt(text, i);
        if (len == 2) {
            const auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
            if (a == 0x82 && b >= 0x4F && b <= 0x58) {
                // For 82 54 this is 0x54 - 0x4F = 5, so "5" is written.
                out += static_cast<char>('0' + (b - 0x4F));
                i += 2;
                continue;
            }
            if (a == 0x81 && b == 0x7C) {
                out += '-';
                i += 2;
                continue;
            }
        }
        // Other characters are copied whole, so a second byte is not mistaken for the start of a
        // digit or dash.
        out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

bool containsAnchorMark(std::string_view message)
{
    size_t at = 0;
    // A link with no mark after it gives None, so this is true exactly when a mark is present,
    // even one without a number behind it.
    return findAnchorStart(message, at) != AnchorStart::None;
}

bool IsWebLink(std::string_view url)
{
    return IsWebSchemeUrl(url);
}

bool IsThumbnailLink(std::string_view href)
{
    // The rest must be a web link by itself, so an address that merely begins with "g" does not
    // count. The "g" may be upper case.
    return href.size() > 1 && lowerAsciiByte(href[0]) == 'g' && IsWebLink(href.substr(1));
}

std::string ThumbnailLinkTarget(std::string_view href)
{
    return IsThumbnailLink(href) ? std::string(href.substr(1)) : std::string();
}
