#pragma once
// What the board information window needs from the board's server: its
// head.txt, and the title and background pictures its SETTING.TXT names,
// kept in the board's log folder. Blocking; run off the main thread with a
// client that has the network time-out.
#include <functional>
#include <string>

struct HttpSettings;

// HEAD, then GET of url; a server that refuses HEAD (405, 501) is asked with
// the GET alone. True with the body when the GET answered well, else false
// with why (Shift_JIS). cancelled, when given, stops the transfer.
bool FetchBoardInfoFile(const HttpSettings& settings, const std::string& url, std::string& body, std::string& why,
                        const std::function<bool()>& cancelled = {});

struct BoardInfoFiles {
    bool ok = false;
    std::string why;        // Shift_JIS, when !ok, or when ok and a fetch again failed in part
    bool stale = false;     // fetched again, and something kept was shown in place of what did not come
    std::string head;       // the board's head.txt
    std::string titlePath;  // the cached title picture, "" when none
    std::string backPath;   // the cached background picture, "" when none
};

// head.txt from folder (the board's log folder, ending in "/") or, missing
// there, from boardUrl (then kept in folder); the title and background
// pictures likewise, named by SETTING.TXT and only of an allowed kind.
// fetchAgain asks the server for every part, kept or not: a part replaces
// the kept one only once it has come whole, so a fetch that fails keeps
// what was kept, and shows it (stale, with why). A SETTING.TXT that came and
// names no picture any more takes the kept one away.
BoardInfoFiles GatherBoardInfoFiles(const HttpSettings& settings, const std::string& boardUrl,
                                    const std::string& folder, const std::function<bool()>& cancelled = {},
                                    bool fetchAgain = false);
