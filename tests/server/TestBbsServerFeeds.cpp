// The feeds below rss/: as they stand, packed, redirected, slow, or
// generated to many megabytes.
#include "server/TestBbsServerAnswer.h"
#include "server/ServerText.h"

#include <cstdlib>

using namespace servertext;

namespace {

// The value of name in a query "a=1&b=2"; fallback when absent or not a number.
int queryNumber(const std::string& query, const std::string& name, int fallback)
{
    for (const std::string& pair : split(query, '&')) {
        if (pair.rfind(name + "=", 0) == 0) {
            // The whole value must be digits up to its end and lie in 0 to 99999. A pair that
            // fails this is passed over, so "ms=5x&ms=7" gives 7.
            char* end = nullptr;
            const long v = std::strtol(pair.c_str() + name.size() + 1, &end, 10);
            if (end && *end == '\0' && v >= 0 && v < 100000)
                return static_cast<int>(v);
        }
    }
    return fallback;
}

// An RSS 2.0 feed of at least megabytes MiB, item after item.
std::string hugeFeed(const std::string& base, int megabytes)
{
    // Shifting by 20 turns MiB into bytes: 20 becomes 20971520. With 0 the loop below adds no item
    // and the channel stays empty.
    const size_t target = static_cast<size_t>(megabytes) << 20;
    std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>"
                       "<title>Huge feed</title><link>" + base + "/rss/huge.xml</link>\n";
    // The loop passes the target by less than one item, so the extra 4096 bytes leave room for
    // that item and the closing tags without another allocation.
    feed.reserve(target + 4096);
    for (int n = 1; feed.size() < target; ++n) {
        const std::string num = std::to_string(n);
        feed += "<item><title>Item " + num + "</title><link>" + base + "/rss/article.html?n=h" + num +
                "</link><description>" + std::string(400, 'x') +
                "</description><pubDate>Fri, 01 Mar 2024 12:00:00 +0900</pubDate></item>\n";
    }
    feed += "</channel></rss>\n";
    return feed;
}

}  // namespace

TestBbsServer::Answer TestBbsServer::answerFeed(const RecordedRequest& rec)
{
    std::vector<std::string> seg = split(std::string_view(rec.path).substr(1), '/');
    // seg[0] is "rss"; a mode may come next, then the feed's name.
    std::string mode;
    // A mode counts only with a name after it: "/rss/gzip/a.xml" becomes "rss", "a.xml", while
    // "/rss/gzip" asks for a feed called "gzip".
    if (seg.size() == 3 && (seg[1] == "gzip" || seg[1] == "redirect" || seg[1] == "slow")) {
        mode = seg[1];
        seg.erase(seg.begin() + 1);
    }
    // The name must be one plain file name, since it is joined to "rss/" below; deeper paths, "."
    // and ".." end in 404.
    if (seg.size() != 2 || seg[1].empty() || seg[1] == "." || seg[1] == ".." ||
        seg[1].find('\\') != std::string::npos)
        return answerNotFound();
    const std::string name = seg[1];

    // Answered before any feed is read, so a missing feed redirects too and gives its 404 at the
    // target. The query goes along, which keeps "?mb=1" working.
    if (mode == "redirect") {
        Answer a;
        a.status = 302;
        a.headers.emplace_back("Location", "/rss/" + name + (rec.query.empty() ? "" : "?" + rec.query));
        a.contentType = "text/html";
        a.body = htmlPage("302 Found");
        return a;
    }

    Answer a;
    if (name == "huge.xml") {
        a.body = hugeFeed(baseUrl(), queryNumber(rec.query, "mb", 20));
        a.contentType = "application/xml";
    } else {
        // answerFile and answerBytes look up set dates and range shifts by the request's path, so
        // the mode is taken out to let those set for /rss/NAME apply here too.
        RecordedRequest plain = rec;
        plain.path = "/rss/" + name;
        a = answerFile("rss/" + name, "rss", plain);
        // A 304, 206, 404 or 416 goes out as it is; just a whole feed is packed or slowed.
        if (a.status != 200)
            return a;
    }
    if (mode == "gzip") {
        a.body = gzipBytes(a.body);
        a.headers.emplace_back("Content-Encoding", "gzip");
    } else if (mode == "slow") {
        a.stallAfter = a.body.size() / 2;
        a.stallMs = queryNumber(rec.query, "ms", 1500);
    }
    return a;
}
