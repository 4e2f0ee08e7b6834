#pragma once
// The core of the feed worker: a feed fetched, its body turned into Shift_JIS
// text and that text walked into records. No threads and no windows here, so
// the feed check and the workers share one piece of code.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/HttpRedirect.h"

// One parsed feed record. Entry 0 of a parsed feed is the channel's record
// (what came before the first "item"), then one record per item.
struct RssItemLine {
    std::string title;        // last "title", HTML entities decoded
    std::string link;         // last "link", cut after the first "*"
    std::string subject;      // last "dc:subject" or "category"
    std::string description;  // last "description"
    std::string date;         // last "dc:date" or "pubdate", as written; carries over

    // The five fields joined by TAB: always exactly four TABs, since no field
    // holds one.
    std::string ToLine() const;
    bool operator==(const RssItemLine&) const = default;
};

// Result codes of AnalyzeEncoding.
enum RssEncoding : int {
    RSS_ENC_NONE = 0,      // empty text
    RSS_ENC_ASCII = 2,     // plain 7-bit
    RSS_ENC_SJIS = 3,      // Shift_JIS (also what cannot be told from it)
    RSS_ENC_JIS = 4,       // 7-bit with escape sequences
    RSS_ENC_EUC = 5,       // EUC-JP
    RSS_ENC_UTF8 = 7,      // UTF-8 with at least one multi-byte character
    RSS_ENC_UTF16LE = 8,   // byte order mark FF FE
    RSS_ENC_UTF16BE = 9,   // byte order mark FE FF
    RSS_ENC_UTF32LE = 10,  // byte order mark FF FE 00 00
    RSS_ENC_UTF32BE = 11,  // byte order mark 00 00 FE FF
};

// How many leading bytes AnalyzeEncoding looks at.
constexpr size_t kRssEncodingProbeBytes = 8192;

// The charset of a feed body, judged on its first kRssEncodingProbeBytes bytes.
int AnalyzeEncoding(std::string_view text);

// A feed body as the XML reader takes it: the bytes before the first NUL,
// converted to Shift_JIS by AnalyzeEncoding and, for Shift_JIS-looking or
// plain 7-bit text, by the "encoding=" it declares. Shift_JIS text that declares nothing gives
// an empty text (nothing can be trusted about it); so do the UTF-16 and
// UTF-32 forms, whose first NUL byte ends them at once.
std::string RssBodyToSjis(std::string_view body);

// The same for the feed check of the entry dialog, whose table differs:
// JIS-looking text goes by its declaration (nothing without one), EUC-JP and
// UTF-8 are converted, Shift_JIS and plain 7-bit text go by what they
// declare (kept when they declare neither UTF-8 nor EUC-JP), anything else
// is read as UTF-8.
std::string RssCheckBodyToSjis(std::string_view body);

// Longest text kept for one element's value; the rest is dropped, so a
// hostile feed cannot make one value (and every copy of it) unbounded.
constexpr size_t kRssMaxValueBytes = 512 * 1024;

// Most records a feed gives (the channel's included): items past them are
// not read, so a feed of endless tiny items cannot fill memory.
constexpr size_t kRssMaxRecords = 100000;

// Reads Shift_JIS feed text as XML (errors stop the reading silently; what
// was read is walked) and walks every element in document order into
// records. Never expands entities nor loads anything from outside. Always
// gives at least the channel's record.
std::vector<RssItemLine> ParseRssFeed(std::string_view sjisText);

// Visits every element of Shift_JIS feed text in document order, read whole
// into a tree and recovering from errors as ParseRssFeed's tree reading
// does: its name as written, prefix included, lower-cased,
// and a maker of its text (Shift_JIS, at most kRssMaxValueBytes), built only
// when asked for. Returning false ends the walk.
using RssElementVisitor =
    std::function<bool(const std::string& lowerName, const std::function<std::string()>& valueOf)>;
void WalkRssElements(std::string_view sjisText, const RssElementVisitor& visit);

// A title or link value on one line: blanks and line ends around it go, it
// is cut at its first TAB and a line end left inside becomes a blank.
std::string RssOneLineValue(std::string_view value);

// RssBodyToSjis then ParseRssFeed.
std::vector<RssItemLine> ParseRssBody(std::string_view body);

// ---------------------------------------------------------------------------
// Fetching a feed.

class HttpClient;
struct HttpRequest;

// Caps on a feed: what the wire may bring, and what gzip may unpack to.
constexpr int64_t kRssWireBodyCap = int64_t(16) << 20;  // 16 MiB
constexpr size_t kRssUnpackedBodyCap = size_t(64) << 20;  // 64 MiB
// Redirects followed, to http and https addresses only.
constexpr int kRssMaxRedirects = kMaxRedirectHops;

struct RssFetchResult {
    bool ok = false;
    // Why the fetch failed (Shift_JIS): Japanese words, then the English
    // detail in brackets ("HTTP 404 見つかりません (Not Found)"); empty when ok.
    std::string error;
    // The body text: unpacked when the answer said gzip (empty when it would
    // not unpack whole), cut at its first NUL by RssBodyToSjis later.
    std::string body;
    std::string finalUrl;  // after redirects
};

// The English detail of a gzip body that unpacks past kRssUnpackedBodyCap;
// a body over the wire cap fails with the client's kHttpTooLargeText.
constexpr const char* kRssUnpackedTooLargeText = "Body too large once unpacked";

// GETs a feed through client, asking for gzip and unpacking it, following
// a few redirects to http/https. An answer outside 200-299 (other than a
// redirect) fails with its status as httpStatusMessage says it; a transfer
// error as httpErrorMessage says it; a body over the caps or a redirect
// elsewhere with words of its own, in the same form. prepare, when given, may add callbacks to each request (progress,
// cancelling) before it goes out.
RssFetchResult FetchRssBody(const HttpClient& client, const std::string& url,
                            int64_t wireCap = kRssWireBodyCap,
                            const std::function<void(HttpRequest&)>& prepare = {});
