/*
 * Turns what was entered for a feed into lines of two lists and a log folder on disk. SaveRssEntry
 * strips the input, derives the log folder name, edits a copy of the board list, writes
 * OtherBBS.ini, then puts the copy into net and saves it; the folder is made last. The checks that
 * refuse an entry come before the first write. Stored fields must hold no TAB or line end, as one
 * would shift the columns or split the line.
 */
#include "rss/RssEntry.h"

#include <QCryptographicHash>

#include <filesystem>
#include <system_error>

#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Net.h"
#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/files/SafePath.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

// "【" and "】" in Shift_JIS.
constexpr std::string_view kOpenBracket = "\x81\x79";
constexpr std::string_view kCloseBracket = "\x81\x7a";

// A text bound for one field of a TAB-separated line: a TAB becomes four
// blanks, line ends go.
std::string fieldText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Going byte by byte cannot split a character: Shift_JIS trail bytes start at 0x40, above TAB,
    // CR and LF.
    for (char c : text) {
        if (c == '\t')
            out += "    ";
        else if (c != '\r' && c != '\n')
            out += c;
    }
    return out;
}

std::string withoutLineBreaksAndTabs(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != '\t' && c != '\r' && c != '\n')
            out += c;
    return out;
}

bool pathExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(path), ec);
}

}  // namespace

std::string RssFolderWithoutBrackets(std::string_view folder)
{
    return sjisReplaceAll(sjisReplaceAll(folder, kOpenBracket, ""), kCloseBracket, "");
}

std::vector<std::string> RssFolderNames(const StringList& boardLines)
{
    std::vector<std::string> names;
    for (const std::string& line : boardLines.lines()) {
        const std::string flag = ExtractField(line, "\t", 1);
        if (flag == "0" || flag == "1")
            names.push_back(RssFolderWithoutBrackets(ExtractField(line, "\t", 0)));
    }
    return names;
}

std::string RssSiteUrlFromLink(std::string_view link)
{
    std::string site(link);
    const size_t star = site.find('*');
    if (star != std::string::npos)
        site.erase(0, star + 1);
    // "http://" or "https://" and a host alone: the site is the host's root.
    // A link of any other scheme is taken as it stands.
    if (IsHttpUrl(site) && UrlWithoutHttpScheme(site).find('/') == std::string_view::npos)
        site += '/';
    return site;
}

std::string RssLogFolderName(std::string_view siteUrl, std::string_view feedUrl)
{
    const std::string_view source = siteUrl.empty() ? feedUrl : siteUrl;
    std::string folder = GetUrlDir(source, false);
    const size_t scheme = folder.find("://");
    if (scheme != std::string::npos)
        folder.erase(0, scheme + 3);
    else
        folder.erase(0, std::min<size_t>(2, folder.size()));
    // Encoding turns each "/" into "%2f", so a path of several levels becomes one folder name.
    std::string name = HttpClient::formEncode(folder);
    if (name.size() > kRssLogFolderNameMax) {
        const QByteArray hash =
            QCryptographicHash::hash(QByteArray(name.data(), static_cast<qsizetype>(name.size())),
                                     QCryptographicHash::Sha1)
                .toHex();
        // The SHA-1 is 40 hex digits, so keep starts at 200 - 1 - 40 = 159 and the result is at
        // most 200 bytes. If the "%" of a "%2f" stands at index 157, keep drops to 157 and the
        // name comes to 198.
        size_t keep = kRssLogFolderNameMax - 1 - static_cast<size_t>(hash.size());
        // Never end inside a "%xx".
        for (size_t back = 1; back <= 2 && back <= keep; ++back)
            if (name[keep - back] == '%')
                keep -= back;
        name = name.substr(0, keep) + "~" + hash.toStdString();
    }
    return isSafePathSegment(name) ? name : std::string();
}

RssEntrySaveResult SaveRssEntry(TCh2Net& net, const RssEntryInput& input, const std::string& logPath)
{
    RssEntrySaveResult result;
    const std::string folder = withoutLineBreaksAndTabs(RssFolderWithoutBrackets(input.folder));
    const std::string url = withoutLineBreaksAndTabs(trimText(input.url));
    const std::string name = fieldText(input.name);
    const std::string memo = fieldText(input.memo);
    const std::string siteUrl = withoutLineBreaksAndTabs(trimText(input.siteUrl));
    if (url.empty()) {
        result.status = RssEntrySave::NoUrl;
        return result;
    }
    // Trimmed for the test alone; the name is stored with its outer blanks.
    if (trimText(name).empty()) {
        result.status = RssEntrySave::NoName;
        return result;
    }
    const std::string logName = RssLogFolderName(siteUrl, url);
    if (logName.empty()) {
        result.status = RssEntrySave::BadLogFolder;
        return result;
    }
    result.urlWithoutHttp = url.find("http") == std::string::npos;

    // The board list is changed on a copy, taken over once both files are written.
    StringList board = net.BoardLines;
    // Stays -1 for a new feed, and also when no line holds oldUrl; the feed then goes under its
    // folder line.
    int oldPlace = -1;
    if (!input.oldUrl.empty()) {
        for (int i = 0; i < board.count(); ++i) {
            if (trimText(ExtractField(board[i], "\t", 1)) == input.oldUrl) {
                oldPlace = i;
                board.remove(i);
                break;
            }
        }
    } else {
        // A feed of the same name gives way; a folder line never does.
        const int same = IndexOfKeyLine(board, name);
        const std::string flag = same >= 0 ? ExtractField(board[same], "\t", 1) : std::string();
        if (same >= 0 && flag != "0" && flag != "1")
            board.remove(same);
    }
    const std::string folderKey = std::string(kOpenBracket) + folder + std::string(kCloseBracket);
    // Looked up after the removal above, which may have moved the folder line up by one.
    int folderLine = IndexOfKeyLine(board, folderKey);
    if (folderLine < 0) {
        board.add(folderKey + "\t0");
        folderLine = board.count() - 1;
    }
    const std::string feedLine = name + "\t" + url;
    // A folder line just added is at the end, so oldPlace still fits: a feed removed from index 2
    // returns to index 2. A new feed whose folder line is at 3 goes in at 4, ahead of the feeds
    // already there.
    if (oldPlace >= 0 && oldPlace <= board.count())
        board.insert(oldPlace, feedLine);
    else
        board.insert(folderLine + 1, feedLine);

    const std::string otherPath = net.Folder() + "OtherBBS.ini";
    StringList other;
    // A missing file starts as an empty list. One that exists but fails to load stops the save,
    // because writing now would replace the other feeds' lines with this one alone.
    if (!other.loadFromFile(otherPath) && pathExists(otherPath)) {
        result.status = RssEntrySave::ListUnreadable;
        return result;
    }
    // In edit mode the stored line still begins with the old URL, even when the entry brings a new
    // one.
    const std::string key = input.oldUrl.empty() ? url : input.oldUrl;
    const std::string entry = url + "\t-1\t\t" + siteUrl + "\t" + logName + "\t" + memo;
    int entryLine = -1;
    for (int i = 0; i < other.count(); ++i) {
        if (other[i].compare(0, key.size(), key) == 0) {
            entryLine = i;
            break;
        }
    }
    if (entryLine >= 0)
        other[entryLine] = entry;
    else
        other.add(entry);
    if (!other.saveToFile(otherPath)) {
        result.status = RssEntrySave::WriteFailed;
        return result;
    }
    const StringList before = net.BoardLines;
    // SaveList is passed no list, so the new lines must be in net before the call; on failure the
    // earlier ones go back.
    net.BoardLines = board;
    if (!net.SaveList(-1)) {
        net.BoardLines = before;
        result.status = RssEntrySave::WriteFailed;
        return result;
    }
    result.logFolder = logPath + "RSS/" + logName + "/";
    std::error_code ec;
    // A folder that exists already is no error, and a failure to make it leaves the status Saved,
    // both lists being written by now.
    std::filesystem::create_directories(std::filesystem::path(result.logFolder), ec);
    return result;
}
