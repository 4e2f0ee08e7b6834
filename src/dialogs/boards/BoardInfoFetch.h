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
    std::string why;        // Shift_JIS, when !ok
    std::string head;       // the board's head.txt
    std::string titlePath;  // the cached title picture, "" when none
    std::string backPath;   // the cached background picture, "" when none
};

// head.txt from folder (the board's log folder, ending in "/") or, missing
// there, from boardUrl (then kept in folder); the title and background
// pictures likewise, named by SETTING.TXT and only of an allowed kind.
BoardInfoFiles GatherBoardInfoFiles(const HttpSettings& settings, const std::string& boardUrl,
                                    const std::string& folder, const std::function<bool()>& cancelled = {});
