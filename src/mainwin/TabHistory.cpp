/*
 * Turns the open tabs into lines of URLs, writes such lines to a file, and on restore feeds the
 * board file's URLs, then the thread file's, to a callback.
 */
#include "mainwin/TabHistory.h"

#include "model/ModelHelpers.h"
#include "platform/StringList.h"

std::vector<std::string> threadHistoryLines(const std::vector<ThreadTabEntry>& tabs, bool webPages,
                                            const std::string& infoUrl)
{
    std::vector<std::string> lines;
    for (const ThreadTabEntry& t : tabs) {
        if (t.isThread) {
            lines.push_back(t.threadUrl);
        } else if (webPages && !t.location.empty() &&
                   (infoUrl.empty() || infoUrl.find(t.location) == std::string::npos)) {
            // The test looks for the location inside infoUrl, so a page whose address is just a
            // part of infoUrl is left out too.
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

bool restoreTabHistory(const std::string& confPath, const std::function<void(const std::string& url)>& open)
{
    for (const char* name : {kBoardHistoryFile, kThreadHistoryFile}) {
        StringList lines;
        // confPath is joined as it stands, so it must end in a separator. When the second file
        // fails, the first one's URLs are already open.
        if (!lines.loadFromFile(confPath + name))
            return false;
        for (const std::string& line : lines.lines()) {
            const std::string url = trimText(line);
            if (!url.empty())
                open(url);
        }
    }
    return true;
}
