/*
 * Takes thread list lines apart and turns log addresses into read page addresses, by string work
 * alone. One helper decides a trimmed line's layout and where its dat file name ends; the full
 * parser and the name lookup both go through it, so they agree on the name. The parser then cuts
 * title and count from the rest, while the index search compares names through the lookup. The
 * address conversion stands apart from the line parsing, and nothing is kept between calls.
 */
#include "model/fetch/SubjectLine.h"

#include <algorithm>
#include <charconv>

#include "platform/text/Sjis.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

constexpr size_t npos = std::string_view::npos;
// "（" and "）": the full-width parentheses of the older layout.
constexpr std::string_view kWideOpen = "\x81\x69";
constexpr std::string_view kWideClose = "\x81\x6a";

// A decimal integer, blanks around it allowed; false for anything else,
// an empty text or a value out of range.
bool readDecimal(std::string_view s, int& value) {
    s = trimView(s);
    // from_chars accepts a minus sign but no plus, so a leading plus is dropped first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Text left over fails only after value was written: "12a" stores 12 and returns false, so
    // callers read into a local.
    return ec == std::errc() && end == s.data() + s.size();
}

enum class Layout { Angle, Comma, None };

// With Comma, split is npos when the line has no comma at all; test for that before using it as a
// length.
struct Shape {
    Layout layout;
    size_t split;  // where the dat file name ends: the "<>" or the ","
};

// The layout of a trimmed line: A when its first "<>" begins at byte 6 to 16,
// else B when its first "," begins before byte 16 or it has none.
Shape shapeOf(std::string_view s) {
    size_t angle = s.find("<>");
    // "1234567890.dat<>T" has its mark at offset 14 and is Angle. A "<>" outside 5 to 15 is
    // ignored and the comma decides.
    if (angle != npos && angle >= 5 && angle <= 15) return {Layout::Angle, angle};
    size_t comma = s.find(',');
    if (comma == npos || comma < 15) return {Layout::Comma, comma};
    return {Layout::None, npos};
}

// TAB, CR and LF become blanks: titles end up in TAB-separated list files.
void assignCleanTitle(std::string& title, std::string_view text) {
    title.assign(text);
    // Going byte by byte is sound in Shift_JIS: the second byte of a character is 0x40 or higher,
    // so it is never one of these controls.
    for (char& c : title)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
}

// Every occurrence of what removed, left to right, without searching the
// joined text again.
std::string removeAll(std::string_view s, std::string_view what) {
    // find would match an empty text at the same place forever.
    if (what.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    size_t from = 0, p;
    while ((p = s.find(what, from)) != npos) {
        out.append(s.substr(from, p - from));
        // The search goes on behind the match: "ab" taken out of "aabb" leaves "ab".
        from = p + what.size();
    }
    out.append(s.substr(from));
    return out;
}

}  // namespace

bool ParseSubjectLine(std::string_view line, std::string& dat, std::string& title, int& count) {
    const std::string_view s = trimView(line);
    if (s.empty()) return true;
    char openMark = 0, closeMark = 0;
    if (s.back() == ')') {
        openMark = '(';
        closeMark = ')';
    } else if (s.back() == '>') {
        openMark = '<';
        closeMark = '>';
    }

    const Shape shape = shapeOf(s);
    bool ok = true;
    bool titleSet = false;

    if (shape.layout == Layout::Angle && !openMark) {
        // No count at the end: all of the rest is the title.
        dat.assign(s.substr(0, shape.split));
        assignCleanTitle(title, s.substr(s.find('>') + 1));
        titleSet = true;
        count = 0;
    } else if (shape.layout == Layout::Angle) {
        dat.assign(s.substr(0, shape.split));
        std::string_view rest = s.substr(s.find('>') + 1);
        // Walk back to the opening mark; what lies after it, closing marks
        // left out, is the count.
        size_t i = rest.size();
        bool met = false;
        // The last opening mark wins, so brackets inside a title survive: "Part (2) (15)" gives
        // "Part (2) " and 15.
        while (i > 0) {
            --i;
            if (openMark && rest[i] == openMark) {
                assignCleanTitle(title, rest.substr(0, i));
                titleSet = true;
                met = true;
                break;
            }
        }
        // With no opening mark the title stays as passed in and the whole rest is tried as the
        // count.
        std::string_view countText = met ? rest.substr(i + 1) : rest;
        std::string digits;
        digits.reserve(countText.size());
        for (char c : countText)
            if (c != closeMark || !closeMark) digits.push_back(c);
        int n;
        count = readDecimal(digits, n) ? n : 1;
    } else if (shape.layout == Layout::Comma && shape.split != npos && s.back() != ')' &&
               !s.ends_with(kWideClose)) {
        // A line ending in ">" comes here too, as <N> is a count in layout A only: "1.dat,T<5>"
        // gets the title "T<5>" and the count 0.
        dat.assign(s.substr(0, shape.split));
        assignCleanTitle(title, trimView(s.substr(shape.split + 1)));
        titleSet = true;
        count = 0;
    } else if (shape.layout == Layout::Comma) {
        std::string_view rest = s;
        // Without a comma dat stays as passed in, and the whole line is searched for title and
        // count.
        if (shape.split != npos) {
            dat.assign(s.substr(0, shape.split));
            rest = s.substr(shape.split + 1);
        }
        if (!rest.empty() && rest.back() == ')')
            rest.remove_suffix(1);
        else if (rest.size() >= 2 && rest.substr(rest.size() - 2) == kWideClose)
            rest.remove_suffix(2);
        std::string_view countText = rest;
        size_t i = rest.size();
        while (i > 0) {
            --i;
            if (openMark && rest[i] == openMark) {
                assignCleanTitle(title, trimView(rest.substr(0, i)));
                titleSet = true;
                countText = rest.substr(i + 1);
                break;
            }
            // i is on the mark's second byte, so the title ends at i - 1. This is tested whichever
            // closing mark was removed, so a wide opening mark also pairs with ")".
            if (i > 0 && rest.substr(i - 1, 2) == kWideOpen) {
                assignCleanTitle(title, trimView(rest.substr(0, i - 1)));
                titleSet = true;
                countText = rest.substr(i + 1);
                break;
            }
        }
        int n;
        if (readDecimal(countText, n))
            count = n;
        else
            ok = false;
    } else {
        return true;
    }

    // Drops the one blank that layout A has before "(N)"; titleSet keeps a title passed in from
    // being shortened.
    if (titleSet && !title.empty() && title.back() == ' ') title.pop_back();
    return ok;
}

std::string_view SubjectLineDatName(std::string_view line) {
    const std::string_view s = trimView(line);
    const Shape shape = shapeOf(s);
    // A blank line ends here as well: it counts as Comma without a split.
    if (shape.layout == Layout::None || shape.split == npos) return {};
    return s.substr(0, shape.split);
}

int IndexOfSubjectLine(const std::vector<std::string>& lines, std::string_view datName) {
    // An empty name would equal the empty result of a line that has none.
    if (datName.empty()) return -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        // Cheap test first; the whole-name check decides.
        if (l.find(datName) == std::string::npos) continue;
        if (SubjectLineDatName(l) == datName) return static_cast<int>(i);
    }
    return -1;
}

std::string DatUrlToReadUrl(std::string_view datUrl, int scriptType) {
    if (scriptType == 1) {
        std::string key = GetLastPathSegment(datUrl);
        // Cutting behind each "_" in turn leaves what follows the last one: "my_b_123b.txt"
        // becomes "123b.txt", then "123".
        size_t u;
        while ((u = key.find('_')) != std::string::npos) key.erase(0, u + 1);
        key = sjisReplaceAll(key, "b.txt", "", true);
        const std::string head = ExtractField(datUrl, "/txt/", 0);
        const std::string board = GetLastPathSegment(head);
        const std::string dir = GetUrlDir(head, false);
        return dir + "readres.cgi?bo=" + board + "&vi=" + key + "&rm=50";
    }

    if (datUrl.find("/dat/") != npos) {
        std::string u = sjisReplaceAll(datUrl, "/dat/", "/", true);
        const std::string file = GetLastPathSegment(u);
        u = removeAll(u, file);
        if (!u.empty()) u.pop_back();
        const std::string board = GetLastPathSegment(u);
        const std::string key = sjisReplaceAll(file, ".dat", "", true);
        std::string prefix;
        // Cut from the address passed in, so scheme, host and folders above the board are kept.
        const size_t at = datUrl.find("/" + board + "/");
        if (at != npos) prefix.assign(datUrl.substr(0, at + 1));
        return prefix + "test/read.cgi/" + board + "/" + key + "/l50";
    }

    if (const size_t kako = datUrl.find("/kako/"); kako != npos) {
        const std::string host = GetUrlHost(datUrl);
        const std::string file = GetLastPathSegment(datUrl);
        // The board stands right before "/kako/"; folders between that and the file play no part.
        const std::string board = GetLastPathSegment(datUrl.substr(0, kako));
        const std::string key = sjisReplaceAll(file, ".dat", "", true);
        return HttpSchemeOf(datUrl) + host + "/test/read.cgi/" + board + "/" + key + "/l50";
    }

    return std::string(datUrl);
}
