/*
 * Turns viewer tabs into lists of addresses, stores such lists as text files and replays them
 * through a callback. The functions share no state and pass plain string vectors, so the result of
 * threadHistoryLines or keepUnrestoredLines can go straight to saveHistoryLines. On the way back,
 * restoreTabHistory relies on readHistoryLines for trimming and for dropping empty lines.
 */
#include "mainwin/panes/TabHistory.h"

#include <algorithm>

#include "model/objects/ModelHelpers.h"
#include "platform/files/StringList.h"
#include "platform/net/UrlAddress.h"

std::vector<std::string> threadHistoryLines(const std::vector<ThreadTabEntry>& tabs, bool webPages,
                                            const std::string& infoUrl)
{
    std::vector<std::string> lines;
    for (const ThreadTabEntry& t : tabs) {
        // The search runs for the tab's location inside infoUrl, not the reverse: with infoUrl
        // "x/info", a tab at "x/" is left out too, while one at "x/info2" is kept.
        if (t.isThread) {
            lines.push_back(t.threadUrl);
        } else if (webPages && !t.location.empty() &&
                   (infoUrl.empty() || infoUrl.find(t.location) == std::string::npos)) {
            lines.push_back(t.location);
        }
    }
    return lines;
}

bool saveHistoryLines(const std::string& path, const std::vector<std::string>& lines)
{
    StringList list;
    for (const std::string& l : lines)
        list.add(l);
    return list.saveToFile(path);
}

bool readHistoryLines(const std::string& path, std::vector<std::string>& lines)
{
    // Cleared before loading, so a failed read leaves the caller an empty list, not old lines.
    lines.clear();
    StringList list;
    if (!list.loadFromFile(path))
        return false;
    for (const std::string& line : list.lines()) {
        std::string url = trimText(line);
        if (!url.empty())
            lines.push_back(std::move(url));
    }
    return true;
}

std::vector<std::string> keepUnrestoredLines(const std::vector<std::string>& unrestored,
                                             const std::vector<std::string>& current)
{
    // A line is among them when it names the same address, in the one
    // reading of it (an earlier version may have kept another spelling).
    auto readAs = [](const std::string& line) {
        // A line NormalUrl gives nothing for is compared as it stands.
        const std::string normal = NormalUrl(line);
        return normal.empty() ? line : normal;
    };
    std::vector<std::string> kept;
    for (const std::string& line : unrestored)
        kept.push_back(readAs(line));
    // Normal forms serve only the comparison; the lines returned keep their own spelling, and
    // repeats within current stay.
    std::vector<std::string> lines = unrestored;
    for (const std::string& line : current)
        if (std::find(kept.begin(), kept.end(), readAs(line)) == kept.end())
            lines.push_back(line);
    return lines;
}

bool restoreTabHistory(const std::string& confPath, const std::function<void(const std::string& url)>& open)
{
    for (const char* name : {kBoardHistoryFile, kThreadHistoryFile}) {
        std::vector<std::string> lines;
        if (!readHistoryLines(confPath + name, lines))
            return false;
        // The file is already fully in memory here, so open may change it without disturbing the
        // loop.
        for (const std::string& url : lines)
            open(url);
    }
    return true;
}
