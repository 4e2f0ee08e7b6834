/*
 * Turns the lines of a favourites or store tree into display entries, one for each line and in the
 * same order. Levels and parents come from bookmarkShape; a thread's counts and times come from
 * two optional lookups, one over the state lines and one over the boards' stored lists. Both
 * lookups keep what they first took in, so a list or file changed afterwards is not seen through
 * them.
 */
#include "model/lists/BookmarkRows.h"

#include <algorithm>
#include <cstdio>

#include "model/lists/BookmarkTree.h"
#include "model/lists/ThreadListRows.h"
#include "model/objects/ModelHelpers.h"
#include "model/fetch/SubjectLine.h"
#include "platform/text/Sjis.h"
#include "shared/files/SafePath.h"
#include "shared/text/TextHelpers.h"
#include "shared/files/StoredLogs.h"

StateLineLookup::StateLineLookup(const std::vector<const StringList*>& lists)
{
    size_t total = 0;
    // Null lists are allowed: they add nothing here and are skipped in the copying loop.
    for (const StringList* list : lists)
        total += list ? static_cast<size_t>(list->count()) : 0;
    lines_.reserve(total);
    for (const StringList* list : lists) {
        if (!list)
            continue;
        for (const std::string& line : list->lines())
            lines_.push_back(line);
    }
    // Views into lines_, which no longer grows; the first line of a thread wins.
    for (const std::string& line : lines_) {
        const std::string_view whole = line;
        const size_t eq = whole.find('=');
        // A line without "=" still gets an entry: its whole text serves as the address and its
        // value is empty.
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : whole.substr(eq + 1);
        byThread_.emplace(stateLineThreadId(whole.substr(0, eq)), value);
    }
}

bool StateLineLookup::find(std::string_view datUrl, std::string& value) const
{
    // One rule for every lookup of a state line (IndexOfStateLine).
    const auto it = byThread_.find(stateLineThreadId(datUrl));
    // An empty id names no thread, so it must not match a stored line whose id is empty too. On
    // false, value keeps what it held.
    if (it == byThread_.end() || it->first.empty())
        return false;
    value.assign(it->second);
    return true;
}

const std::vector<std::string>& SubjectListCache::linesOf(const std::string& folder)
{
    auto it = cache_.find(folder);
    if (it != cache_.end())
        return it->second;
    StringList list;
    // The folder is derived from a bookmark's address, so it is checked before it becomes part of
    // a path. A refused folder is cached as an empty list like any other. References handed out
    // stay valid while the cache grows, since std::map does not move its entries.
    if (!folder.empty() && isSafeRelativePath(folder, true))
        list.loadFromFile(logPath_ + folder + "subject.txt");
    return cache_.emplace(folder, std::move(list.lines())).first->second;
}

std::string bookmarkBoardFolder(std::string_view datUrl)
{
    // An empty folder makes linesOf give no lines, so a past log counts as not listed.
    if (datUrl.find("/kako/") != std::string_view::npos)
        return {};
    return BoardLogFolderOf(boardUrlOfDatUrl(datUrl));
}

std::string bookmarkSubjectName(std::string_view datUrl)
{
    std::string n = GetLastPathSegment(datUrl);
    const size_t underscore = n.find('_');
    // BOARD_123b.txt loses everything through the first "_" and becomes 123b.txt, then 123.txt;
    // 123.dat passes through unchanged.
    if (underscore != std::string::npos)
        n.erase(0, underscore + 1);
    n = sjisReplaceAll(n, "b.", ".", true);
    n = sjisReplaceAll(n, "a.", ".", true);
    return n;
}

namespace {

std::string fiveDigits(int n)
{
    char buf[16];
    // Pads with zeros, 7 giving "00007", so the text order of the cells is the number order up to
    // 99999.
    std::snprintf(buf, sizeof buf, "%05d", n);
    return buf;
}

}  // namespace

std::vector<BookmarkEntry> buildBookmarkEntries(const BookmarkBuildInput& input)
{
    std::vector<BookmarkEntry> entries;
    if (!input.lines)
        return entries;
    const std::vector<std::string>& lines = *input.lines;
    const BookmarkShape shape = bookmarkShape(lines);
    const std::string favouritesText = input.bookMarkLines ? input.bookMarkLines->text() : std::string();
    const std::string storeText = input.storeLines ? input.storeLines->text() : std::string();

    entries.resize(lines.size());
    // Carries the expand field of the last folder line down to the thread lines after it. It is
    // empty until a folder has been met, and then expandParent stays false.
    std::string expandFlag;
    int rowNumber = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        BookmarkEntry& e = entries[i];
        e.level = shape.level[i];
        e.parent = shape.parent[i];
        const BookmarkFields f = parseBookmarkLine(lines[i]);

        if (f.isFolder()) {
            expandFlag = f.expand;
            e.folder = true;
            e.caption = trimLeftView(f.title);
            e.picture = BookmarkImage::FolderOpen;
            e.selectedPicture = BookmarkImage::FolderOpen;
            continue;
        }

        int localCount = 0;
        std::string lastFetch, lastModified, subCaption;
        std::string value;
        if (input.states && input.states->find(f.url, value)) {
            // A count that does not parse is set back to 0, as if nothing were held.
            if (!parseDecimal(trimText(ExtractField(value, "\t", 0)), localCount))
                localCount = 0;
            lastFetch = ExtractField(value, "\t", 3);
            lastModified = ExtractField(value, "\t", 4);
            subCaption = ExtractField(value, "\t", 5);
        }
        e.caption = trimLeftView(subCaption.empty() ? f.title : subCaption);
        e.expandParent = f.kind == "1" && expandFlag == "0";

        const std::string n = bookmarkSubjectName(f.url);
        int subjectCount = 0;
        if (input.subjects && !n.empty()) {
            for (const std::string& line : input.subjects->linesOf(bookmarkBoardFolder(f.url))) {
                // The name includes its extension, so 123.dat does not match the line of 1234.dat.
                // The first matching line decides.
                if (line.compare(0, n.size(), n) == 0) {
                    std::string dat, title;
                    ParseSubjectLine(line, dat, title, subjectCount);
                    break;
                }
            }
        }
        // Searching for an empty name would succeed at position 0 and mark the thread as a member
        // of both lists, hence the tests of n.
        const bool inFavourites = !n.empty() && favouritesText.find(n) != std::string::npos;
        const bool inStore = !n.empty() && storeText.find(n) != std::string::npos;
        // Must come before the count is replaced below. With 0 listed and 120 held the picture is
        // the one for a thread not listed; taken afterwards, 120 against 120 would give the one
        // for a complete log.
        e.picture = bookmarkStatePicture(subjectCount, localCount, inFavourites, inStore);
        e.selectedPicture = BookmarkImage::Selected;
        // Not in its board's list: the log's own count stands for the list's.
        if (subjectCount <= localCount && subjectCount == 0)
            subjectCount = localCount;

        ++rowNumber;
        e.hasRow = true;
        // Cell 0 stays empty. RefreshThreadListRows uses the same positions for cells 3 to 9, so a
        // change of order has to be made there too.
        e.row.cells.assign(10, std::string());
        e.row.markImage = bookmarkNetworkPicture(f.netKind, input.networkCount);
        e.row.cells[1] = fiveDigits(rowNumber);
        e.row.cells[2] = subCaption.empty() ? f.title : subCaption;
        e.row.cells[3] = std::to_string(subjectCount);
        e.row.cells[4] = std::to_string(localCount);
        e.row.cells[5] = NewPostsCell(subjectCount, localCount);
        e.row.cells[6] = lastFetch;
        e.row.cells[7] = lastModified;
        e.row.cells[8] = GetLastPathSegment(f.url);
        e.row.image = e.picture;
        e.row.cells[9] = f.boardName;
    }
    return entries;
}

int bookmarkRowCount(const std::vector<std::string>& lines)
{
    // Uses the same isFolder test as the build, so both agree on odd input: a blank line has an
    // empty kind, is no folder and counts as a row.
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [](const std::string& line) { return !parseBookmarkLine(line).isFolder(); }));
}
