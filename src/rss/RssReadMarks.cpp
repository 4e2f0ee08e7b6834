/*
 * Turns feed records into display rows and keeps the read marks in step with them. Dates are
 * brought to one fixed-width text form, and links to one stored form, so both can be compared as
 * plain bytes. Building the rows indexes the marks once, lets each item after the channel's record
 * look up its link and take a mark, then removes the marks under the feed's key that were left
 * over. Setting a mark uses the same link form, which is what makes the later lookups match.
 */
#include "rss/RssReadMarks.h"

#include <unordered_map>

#include "platform/text/DateTime.h"
#include "platform/files/StringList.h"
#include "shared/text/TextHelpers.h"

namespace {

// Reads exactly n digits at pos. On false, v may hold a partial number, so it must not be used
// then.
bool digitsAt(std::string_view s, size_t pos, size_t n, int& v) {
    if (pos + n > s.size()) return false;
    v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    return true;
}

// W3C / ISO 8601 date with optional time and zone; the zone is read past.
bool parseW3cDate(std::string_view s, TDateTime& out) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    // The length test has to come before s[4] and s[7] are read; the first call alone vouches for
    // four characters.
    if (!digitsAt(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digitsAt(s, 5, 2, mo) || s[7] != '-' ||
        !digitsAt(s, 8, 2, d))
        return false;
    size_t p = 10;
    if (p < s.size() && (s[p] == 'T' || s[p] == 't')) {
        // For "2024-01-02T03:04" the hour is at 11, the colon at 13 and the minute at 14, which
        // leaves p at 16.
        if (!digitsAt(s, p + 1, 2, h) || p + 3 >= s.size() || s[p + 3] != ':' || !digitsAt(s, p + 4, 2, mi))
            return false;
        p += 6;
        if (p < s.size() && s[p] == ':') {
            if (!digitsAt(s, p + 1, 2, sec)) return false;
            p += 3;
            if (p < s.size() && s[p] == '.') {
                size_t q = p + 1;
                while (q < s.size() && s[q] >= '0' && s[q] <= '9') ++q;
                // A point must be followed by at least one digit.
                if (q == p + 1) return false;
                p = q;
            }
        }
    }
    if (p < s.size()) {
        if (s[p] == 'Z' || s[p] == 'z') {
            ++p;
        } else if (s[p] == '+' || s[p] == '-') {
            int zh = 0, zm = 0;
            if (!digitsAt(s, p + 1, 2, zh)) return false;
            p += 3;
            // The colon is optional, so "+09:00" and "+0900" both read.
            if (p < s.size() && s[p] == ':') ++p;
            if (!digitsAt(s, p, 2, zm) || zh > 23 || zm > 59) return false;
            p += 2;
        } else {
            return false;
        }
    }
    // Anything left after the zone refuses the whole text. Month and day have no range test here;
    // a zero from encodeDateTime counts as unreadable.
    if (p != s.size() || h > 23 || mi > 59 || sec > 59) return false;
    out = encodeDateTime(y, mo, d, h, mi, sec, 0);
    return out != 0;
}

constexpr std::string_view kShownFormat = "yyyy/mm/dd hh:nn:ss";

}  // namespace

std::string RssShownDate(std::string_view date) {
    std::string_view text = trimView(date);
    if (text.empty()) return {};
    TDateTime dt = 0;
    if (text.find('-') != std::string_view::npos) {
        if (!parseW3cDate(text, dt) && !parseHttpDateAsWritten(text, dt)) return {};
    } else if (!parseHttpDateAsWritten(text, dt)) {
        return std::string(kRssUnreadableDate);
    }
    std::string out;
    if (!formatDateTime(kShownFormat, dt, out)) return {};
    return out;
}

std::string RssReadMarkLink(std::string_view link) {
    std::string out;
    out.reserve(link.size());
    // TAB separates the fields of a mark line, so one left in a link would end the key early.
    for (char c : link)
        if (c != '\r' && c != '\n' && c != '\t') out += c;
    std::string_view t = trimView(out);
    return std::string(t);
}

int FindRssReadMark(const StringList& marks, std::string_view link) {
    return IndexOfKeyLine(marks, RssReadMarkLink(link));
}

void SetRssReadMark(StringList& marks, std::string_view link, std::string_view shownDate) {
    std::string key = RssReadMarkLink(link);
    std::string line = key + "\t" + RssReadMarkLink(shownDate) + "\t";
    // An existing mark is replaced in place, so the order of the lines stays.
    int i = IndexOfKeyLine(marks, key);
    if (i >= 0)
        marks[i] = std::move(line);
    else
        marks.add(std::move(line));
}

RssListFill BuildRssListRows(const std::vector<RssItemLine>& items, StringList& marks,
                             std::string_view readMarkKey) {
    RssListFill fill;
    const std::string key = RssReadMarkLink(readMarkKey);
    const int n = marks.count();

    // One pass over the marks instead of a linear lookup per row: the first
    // line of each link, and the candidates under the key grouped by link
    // in file order (a row takes the first one left).
    std::unordered_map<std::string_view, int> firstLine;
    struct Queue {
        std::vector<int> lines;
        size_t next = 0;
    };
    // Both maps are keyed by views into the lines of marks, so marks must not change until the
    // last row is built.
    std::unordered_map<std::string_view, Queue> candidates;
    std::vector<char> candidate(static_cast<size_t>(n), 0);
    firstLine.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::string_view line = marks[i];
        // Each text starts with an empty key, so without the first test an empty key would make
        // all marks candidates for pruning.
        const bool underKey = !key.empty() && line.starts_with(key);
        if (underKey) candidate[static_cast<size_t>(i)] = 1;
        size_t tab = line.find('\t');
        // A line without a TAB can match no item; if it is under the key it stays a candidate and
        // is pruned.
        if (tab == std::string_view::npos) continue;
        std::string_view link = line.substr(0, tab);
        // With duplicate links the first line stays, and its date is the one compared below.
        firstLine.try_emplace(link, i);
        if (underKey) candidates[link].lines.push_back(i);
    }

    static const RssItemLine kEmpty;
    const size_t count = items.empty() ? 1 : items.size();
    fill.rows.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const RssItemLine& it = items.empty() ? kEmpty : items[i];
        RssListRow row;
        row.number = IntToText(static_cast<int>(i) + 1);
        row.title = it.title;
        // Tags go before entities are decoded, so an escaped "&lt;b&gt;" survives as the visible
        // text "<b>".
        std::string body = StripHtmlTags(it.description);
        std::erase_if(body, [](char c) { return c == '\n' || c == '\r'; });
        row.body = DecodeHtmlEntities(body);
        row.subject = it.subject;
        row.date = RssShownDate(it.date);
        row.url = it.link;
        if (i > 0) {
            std::string link = RssReadMarkLink(it.link);
            auto found = firstLine.find(link);
            if (found == firstLine.end()) {
                row.overlay = kRssOverlayNew;
            } else {
                if (auto c = candidates.find(link); c != candidates.end() && c->second.next < c->second.lines.size())
                    candidate[static_cast<size_t>(c->second.lines[c->second.next++])] = 0;
                std::string stored = ExtractField(marks[found->second], "\t", 1);
                // Byte order is time order in this fixed-width form: "2024/01/02 03:04:05" is
                // below "2024/01/03 00:00:00". An empty shown date never counts as updated.
                row.overlay = stored < row.date ? kRssOverlayUpdated : kRssOverlayNone;
            }
        }
        fill.rows.push_back(std::move(row));
    }

    // Marks under the key that no item took belong to items gone from the
    // feed. Equal lines are interchangeable, so the candidates themselves go.
    for (char c : candidate) fill.pruned += c;
    if (fill.pruned > 0) {
        StringList kept;
        // The object attached to each kept line moves along with it, and the order is preserved.
        for (int i = 0; i < n; ++i)
            if (!candidate[static_cast<size_t>(i)]) kept.addObject(marks[i], marks.object(i));
        marks = std::move(kept);
    }
    return fill;
}
