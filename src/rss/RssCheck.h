#pragma once
// The feed check of the entry dialog: one feed fetched at once and walked
// into records, so the dialog can propose the feed's own title and site.
// It shares the worker's XML reading but keeps its own charset table and
// element rules: no "category" or "pubdate", the title not entity-decoded,
// the link not cut at "*" (the dialog does that).
#include <string>
#include <string_view>
#include <vector>

#include "rss/RssFeed.h"

#include "platform/net/HttpClient.h"

class StringList;

// Record modes of the check.
constexpr int kRssCheckAllRecords = 0;
constexpr int kRssCheckChannelOnly = 2;

// Walks Shift_JIS feed text into records by the check's rules. Mode 0 gives
// the channel's record then one per item; mode 2 stops after the channel's
// record (at the first item that follows a recognised element, or at an
// "items" element).
std::vector<RssItemLine> ParseRssCheck(std::string_view sjisText, int mode);

// GETs url through client (its time-outs, proxy and User-Agent as they
// stand; Referer the URL's folder; no gzip asked for) and appends the
// records of ParseRssCheck to out as RssItemLine lines. Anything that goes
// wrong (no answer, time-out, an error status, an address that is not
// http or https) reads as an empty body, which gives one empty record in
// mode 2. On the main thread the transfer runs on a thread of its own while
// the window keeps painting. Raises nothing.
void FetchRssFeed(const HttpClient& client, const std::string& url, StringList& out, int mode);

// The settings the check fetches with: those of the main window's client
// (its proxy, User-Agent and time-outs), with what it leaves unset taken
// from the feed workers' settings, so a feed that never answers ends at the
// time-out of the settings rather than never.
HttpSettings RssCheckHttpSettings(const HttpSettings& mainClient);
