#include "view/thread/Scrapbook.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Thread.h"
#include "platform/files/StringList.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"

namespace {

constexpr size_t kScrapbookLineMax = 16 * 1024;

// A name from a board list or a subject line could hold a TAB or a line
// break; in the file it would split the entry.
std::string oneField(std::string_view text)
{
    std::string out = trimText(text);
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return out;
}

}  // namespace

std::string ScrapbookPath() { return Cfg.ConfPath + "Scrapbook.txt"; }

std::string ScrapbookLine(const TCh2Thread& thread, int n)
{
    const std::string board = thread.Board ? oneField(thread.Board->Name) : std::string();
    std::string title = oneField(thread.SubCaption);
    if (title.empty())
        title = oneField(thread.Title);
    return board + " \t" + title + "\t" + oneField(thread.GetUrl(0, false)) + std::to_string(n);
}

bool AppendScrapbookLine(const std::string& path, const std::string& line)
{
    StringList lines;
    if (!lines.loadFromFile(path)) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::u8path(path), ec))
            return false;  // there but unreadable: writing now would lose it
    }
    lines.add(line);
    return lines.saveToFile(path);
}

std::vector<ScrapbookEntry> LoadScrapbook(const std::string& path)
{
    std::vector<ScrapbookEntry> rows;
    StringList lines;
    if (!lines.loadFromFile(path))
        return rows;
    for (const std::string& line : lines.lines()) {
        // No reference to a post is this long; such a line (a file spoilt by
        // hand or by a fault) would only freeze the list that shows it. It
        // stays in the file.
        if (line.size() > kScrapbookLineMax)
            continue;
        std::vector<std::string> f;
        size_t start = 0;
        for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
            f.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        f.push_back(line.substr(start));
        f.resize(std::max<size_t>(f.size(), 4));
        rows.push_back(ScrapbookEntry{f[0], f[1], f[3], f[2]});
    }
    return rows;
}
