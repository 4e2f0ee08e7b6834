/*
 * Fetches one feed and turns it into the records the entry dialog reads. FetchRssFeed passes the
 * body through RssCheckBodyToSjis and ParseRssCheck and appends each record to the caller's list
 * as a line. A failed fetch takes the same path with an empty body, so the caller gets empty
 * fields and no error. RssCheckHttpSettings only works out settings and fetches nothing.
 */
#include "rss/RssCheck.h"

#include <exception>
#include <vector>

#include "platform/net/HttpClient.h"
#include "platform/files/StringList.h"
#include "platform/jobs/Worker.h"
#include "rss/TThRss.h"
#include "shared/text/UrlHelpers.h"

namespace {

std::string cutAtTab(std::string_view value) { return std::string(value.substr(0, value.find('\t'))); }

}  // namespace

std::vector<RssItemLine> ParseRssCheck(std::string_view sjisText, int mode)
{
    std::vector<RssItemLine> records;
    // One record is refilled throughout: each item pushes what came before it, so in mode 0 a
    // channel with two items gives three records, the last pushed after the walk.
    RssItemLine pending;
    bool beforeItems = true;
    bool fieldSeen = false;
    // The date is not cleared, so an item without one carries the date of the record before it.
    auto clearItemFields = [&pending] {
        pending.title.clear();
        pending.link.clear();
        pending.description.clear();
        pending.subject.clear();
    };
    WalkRssElements(sjisText, [&](const std::string& name, const std::function<std::string()>& valueOf) {
        std::string* field = nullptr;
        bool oneLine = false;
        if (name == "title") {
            field = &pending.title;
            oneLine = true;
        } else if (name == "link") {
            field = &pending.link;
            oneLine = true;
        } else if (name == "description") {
            field = &pending.description;
        } else if (name == "dc:subject") {
            field = &pending.subject;
        } else if (name == "dc:date") {
            field = &pending.date;
        }
        if (field) {
            const std::string value = valueOf();
            *field = oneLine ? RssOneLineValue(value) : cutAtTab(value);
            fieldSeen = beforeItems;
            return true;
        }
        if (name == "item") {
            if (mode == kRssCheckChannelOnly && fieldSeen) {
                beforeItems = false;
                records.push_back(pending);
                return false;
            }
            records.push_back(pending);
            clearItemFields();
            return true;
        }
        if (name == "items") {
            beforeItems = false;
            if (mode == kRssCheckChannelOnly) {
                records.push_back(pending);
                return false;
            }
        }
        return true;
    });
    // When mode 2 stops at an item, the record is already in the list and must not go in twice; a
    // feed that ends without any item gets its record here.
    if (mode != kRssCheckChannelOnly || !fieldSeen || beforeItems)
        records.push_back(pending);
    return records;
}

void FetchRssFeed(const HttpClient& client, const std::string& url, StringList& out, int mode)
{
    std::string body;
    if (IsHttpUrl(url)) {
        // The same fetch as the feed worker's: a moved feed is followed
        // (up to kRssMaxRedirects, to http and https only).
        RssFetchResult answer;
        runKeepingWindowLive([&] {
            try {
                answer = FetchRssBody(client, url, kRssWireBodyCap, [](HttpRequest& request) {
                    // The check asks for the plain feed.
                    std::erase_if(request.headers, [](const HttpHeader& h) { return h.name == "Accept-Encoding"; });
                    // FetchRssBody calls this for every hop, so a redirected request names the
                    // folder of its own address.
                    request.headers.push_back({"Referer", GetUrlDir(request.url, false)});
                });
            } catch (const std::exception&) {
                // Caught inside the job, so a failed fetch throws nothing through
                // runKeepingWindowLive and body stays empty.
                answer = RssFetchResult();
            }
        });
        if (answer.ok)
            body = std::move(answer.body);
    }
    // An empty body still yields one record, added as a line of four TABs.
    for (const RssItemLine& record : ParseRssCheck(RssCheckBodyToSjis(body), mode))
        out.add(record.ToLine());
}

HttpSettings RssCheckHttpSettings(const HttpSettings& mainClient)
{
    HttpSettings settings = mainClient;
    const HttpSettings feed = RssHttpSettings();
    if (settings.userAgent.empty())
        settings.userAgent = feed.userAgent;
    // Zero or a negative time-out counts as unset.
    if (settings.connectTimeoutMs <= 0)
        settings.connectTimeoutMs = feed.connectTimeoutMs;
    if (settings.readTimeoutMs <= 0)
        settings.readTimeoutMs = feed.readTimeoutMs;
    return settings;
}
