#pragma once
// In-page search of the thread viewer's find bar, and what the bar sends to
// the outside search services.
//
// FindInBrowserPage finds a text in a browser's page, forward from just
// after the start of the last hit or backward from just before its end,
// selects the hit and scrolls it into view. The last hit is kept in
// FindBookmark; a search that finds nothing clears it and says so in a
// message box, so the next one starts over from the top (or the bottom).
// The browser answers when it has searched (at once for MemoryBrowser,
// later for the engine); the answer lands only when nothing reset the
// search meanwhile.
//
// Toolkit-free; main thread.
#include <functional>
#include <string>

class Browser;
class StringList;

// The last hit as the browser described it; "" means none.
extern std::string FindBookmark;
// Forgets the last hit: the next search starts at the beginning (forward) or
// at the end (backward). A search still under way when this runs lands
// without touching the bookmark or showing a message.
void ResetFindBookmark();

// Finds text (Shift_JIS) in browser's page: backward when count is
// negative. flags are kept for the callers' sake; the search ignores letter
// case and never matches whole words only. done, when given, runs with
// whether a hit was found once the browser has answered.
void FindInBrowserPage(const std::string& text, Browser* browser, int flags, int count,
                       std::function<void(bool found)> done = {});

// The message shown when a search finds nothing more.
std::string FindEndMessage();

// The find box's history: at most this many texts, the most recent first.
inline constexpr int kFindHistoryMax = 20;

// --- the outside services of the web-search button ---
inline constexpr int kWebSearchServices = 7;
// The name shown for service i (UTF-8); "" outside 0..6.
std::string WebSearchServiceName(int service);
// The address that searches text (Shift_JIS, trimmed) with service (outside
// 1..6 counts as 0), the text form-encoded (HttpClient::formEncode): Shift_JIS
// bytes, or UTF-8 with blanks as "_" for the encyclopedia. "" for an empty
// text.
std::string WebSearchUrl(int service, const std::string& text);
