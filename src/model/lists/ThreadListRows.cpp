#include "model/lists/ThreadListRows.h"

#include <algorithm>
#include <numeric>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "model/lists/BookmarkTree.h"
#include "model/objects/ModelHelpers.h"
#include "model/fetch/SubjectLine.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

using sv = std::string_view;
constexpr size_t npos = sv::npos;

// "あぼ～ん": the title shown for a hidden thread.
constexpr sv kAbone = "\x82\xa0\x82\xda\x81\x60\x82\xf1";
// "）": the full-width closing parenthesis of the comma layout.
constexpr sv kWideClose = "\x81\x6a";

// Keys compared without letter case hash their bytes with ASCII letters
// folded. A folded trail byte only makes two keys share a hash, never equal.
struct NoCaseHash {
    size_t operator()(sv s) const noexcept
    {
        uint64_t h = 1469598103934665603ull;
        for (char c : s) {
            h ^= static_cast<unsigned char>(lowerAsciiByte(c));
            h *= 1099511628211ull;
        }
        return static_cast<size_t>(h);
    }
};
struct NoCaseEqual {
    bool operator()(sv a, sv b) const noexcept { return a.size() == b.size() && sjisEqualNoCase(a, b); }
};
struct ExactHash {
    size_t operator()(sv s) const noexcept { return std::hash<sv>()(s); }
};

// Keys that each stand for a queue of positions, taken first to last. Keys
// are views: whatever they point into must outlive the index.
template <class Hash = ExactHash, class Equal = std::equal_to<sv>>
class KeyQueues {
public:
    // One table of slots, at most half full, in place of a node per key: a
    // list of 10,000 threads is indexed without 10,000 allocations.
    explicit KeyQueues(size_t expected = 0)
    {
        size_t capacity = 16;
        while (capacity < expected * 2)
            capacity *= 2;
        slots_.resize(capacity);
        next_.reserve(expected);
        positions_.reserve(expected);
    }
    void add(sv key, int position)
    {
        if ((keys_ + 1) * 2 > slots_.size())
            grow();
        const int entry = static_cast<int>(next_.size());
        positions_.push_back(position);
        next_.push_back(-1);
        const size_t hash = Hash()(key);
        Slot& slot = slots_[find(key, hash)];
        if (!slot.used) {
            slot = Slot{key, hash, entry, entry, true};
            ++keys_;
        } else {
            if (slot.head < 0)
                slot.head = entry;
            else
                next_[static_cast<size_t>(slot.tail)] = entry;
            slot.tail = entry;
        }
    }
    // The first position not yet taken under key, or -1.
    int take(sv key)
    {
        if (keys_ == 0)
            return -1;
        Slot& slot = slots_[find(key, Hash()(key))];
        if (!slot.used || slot.head < 0)
            return -1;
        const int entry = slot.head;
        slot.head = next_[static_cast<size_t>(entry)];
        if (slot.head < 0)
            slot.tail = -1;
        return positions_[static_cast<size_t>(entry)];
    }

private:
    struct Slot {
        sv key;
        size_t hash = 0;
        int head = -1;
        int tail = -1;
        bool used = false;
    };
    // The slot holding key, or the free slot where it would go.
    size_t find(sv key, size_t hash) const
    {
        const size_t mask = slots_.size() - 1;
        // The hash's bits spread over the table's size, whatever the hash.
        size_t i = static_cast<size_t>((static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (slots_[i].used && !(slots_[i].hash == hash && Equal()(slots_[i].key, key)))
            i = (i + 1) & mask;
        return i;
    }
    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.used)
                slots_[find(slot.key, slot.hash)] = slot;
    }
    std::vector<Slot> slots_;
    size_t keys_ = 0;
    std::vector<int> next_;
    std::vector<int> positions_;
};
using NoCaseQueues = KeyQueues<NoCaseHash, NoCaseEqual>;

// One state line of this board, split: the name before "=", and fields 0..8
// of the TAB-separated value.
struct LogEntry {
    sv name;
    std::array<sv, 9> field{};
    bool used = false;
};

LogEntry splitLogEntry(sv line)
{
    LogEntry e;
    const size_t eq = line.find('=');
    e.name = line.substr(0, eq);
    if (eq == npos)
        return e;
    sv rest = line.substr(eq + 1);
    for (size_t i = 0; i < e.field.size(); ++i) {
        const size_t tab = rest.find('\t');
        e.field[i] = rest.substr(0, tab);
        if (tab == npos)
            break;
        rest.remove_prefix(tab + 1);
    }
    return e;
}

// At least four digits, zero-padded.
std::string rowNumberText(int n)
{
    std::string digits = std::to_string(n);
    if (digits.size() < 4)
        digits.insert(digits.begin(), 4 - digits.size(), '0');
    return digits;
}

// "&lt;" and "&gt;" (any case) become "<" and ">". "&" is never a trail
// byte, so a plain byte scan cannot split a character.
void decodeAngleEntities(std::string& title)
{
    size_t amp = title.find('&');
    if (amp == std::string::npos)
        return;
    std::string out;
    out.reserve(title.size());
    size_t from = 0;
    for (; amp != std::string::npos; amp = title.find('&', amp + 1)) {
        if (amp + 4 > title.size() || title[amp + 3] != ';' || lowerAsciiByte(title[amp + 2]) != 't')
            continue;
        const char c = lowerAsciiByte(title[amp + 1]);
        if (c != 'l' && c != 'g')
            continue;
        out.append(title, from, amp - from);
        out.push_back(c == 'l' ? '<' : '>');
        from = amp + 4;
        amp += 3;
    }
    if (from == 0)
        return;
    out.append(title, from, std::string::npos);
    title = std::move(out);
}

// "new" cell: subject count minus log count; empty without a log, for a log
// count that is no number, and for no more posts on the server.
std::string newPostsText(int subjectCount, sv logCount)
{
    if (logCount.empty())
        return {};
    int logged = 0;
    if (!parseDecimal(logCount, logged))
        return {};
    return NewPostsCell(subjectCount, logged);
}

// The log count as the state icon reads it: empty or no number is 0.
int logCountValue(sv text)
{
    int n = 0;
    return parseDecimal(text, n) ? n : 0;
}

struct TitleRule {
    std::string word;
    bool hide;  // kind "2": no row; kind "0": the title becomes "あぼ～ん"
};

std::vector<TitleRule> titleRulesOf(const StringList* rules)
{
    std::vector<TitleRule> out;
    if (!rules)
        return out;
    for (const std::string& line : rules->lines()) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            continue;  // no kind, or an empty word (which would match every title)
        sv kind = sv(line).substr(tab + 1);
        kind = kind.substr(0, kind.find('\t'));
        if (kind == "0" || kind == "2")
            out.push_back({line.substr(0, tab), kind == "2"});
    }
    return out;
}

// The names of Board.ini entries of one hide kind, in file order.
struct HideList {
    std::vector<std::string> names;
    std::vector<bool> taken;
    NoCaseQueues index;

    void add(sv name)
    {
        names.emplace_back(name);
    }
    // After the last add: the index holds views into names.
    void buildIndex()
    {
        taken.assign(names.size(), false);
        index = NoCaseQueues(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            index.add(names[i], static_cast<int>(i));
    }
    bool take(sv dat)
    {
        const int i = index.take(dat);
        if (i < 0)
            return false;
        taken[static_cast<size_t>(i)] = true;
        return true;
    }
};

// The file names of the threads that a favourites or store list holds in a
// board: each thread line's address is read whole, and inBoard tells whether
// it lies in the board. A title or another board's address that merely holds
// the same texts names none.
template <class InBoard>
std::unordered_set<std::string> listedThreadFiles(const StringList* lines, InBoard inBoard)
{
    std::unordered_set<std::string> files;
    if (!lines)
        return files;
    for (const std::string& line : lines->lines()) {
        const BookmarkFields f = parseBookmarkLine(line);
        if (!f.isFolder() && !f.url.empty() && inBoard(f.url))
            files.insert(GetLastPathSegment(f.url));
    }
    return files;
}

// A thread of the favourites or store is in the board whose URL is boardUrl:
// on its server and in its folders, each whole, as the connection reads
// them. The folder mark first passes over the lines of other boards unread;
// the server may be spelt any way.
auto inBoardAt(const std::string& boardUrl)
{
    return [&boardUrl, mark = BoardFolderMark(boardUrl)](const std::string& url) {
        return HoldsBoardFolderMark(url, mark) && UrlIsInBoard(url, boardUrl);
    };
}

}  // namespace

std::string NewPostsCell(int subjectCount, int logCount)
{
    const long long diff = static_cast<long long>(subjectCount) - logCount;
    return diff > 0 ? std::to_string(diff) : std::string();
}

ThreadListLogLineFilter::ThreadListLogLineFilter(const ThreadListBoard& board)
    : boardUrl_(board.Url), folderMark_(BoardFolderMark(board.Url)), needHost_(board.NetKind != 0)
{
    if (!needHost_)
        elsewhere_ = board.BoardsElsewhere;
}

bool ThreadListLogLineFilter::operator()(std::string_view line) const
{
    // The folder mark first, which passes over most lines of other boards
    // unread.
    const sv name = line.substr(0, line.find('='));
    if (!HoldsBoardFolderMark(name, folderMark_))
        return false;
    if (UrlIsInBoard(name, boardUrl_))
        return true;
    if (needHost_ || !UrlIsInBoardFolders(name, boardUrl_))
        return false;
    for (const std::string& other : elsewhere_)
        if (UrlIsInBoard(name, other))
            return false;
    return true;
}

void RepairSubjectLines(StringList& lines)
{
    std::vector<std::string>& v = lines.lines();
    for (size_t i = 0; i < v.size(); ++i) {
        const sv t = trimView(v[i]);
        if (t.size() < 10)
            continue;
        const size_t angle = t.find("<>");
        const size_t comma = t.find(',');
        bool broken = false;
        if (angle != npos && angle >= 5 && angle <= 15) {
            broken = t.back() != '>' && t.back() != ')';
        } else if (comma == npos || comma < 15) {
            broken = t.back() != ')' && !t.ends_with(kWideClose);
        }
        // A stray line break splits one entry; a next line that begins an
        // entry of its own is never taken in: the line stays a row alone.
        if (broken && i + 1 < v.size() && SubjectLineDatName(v[i + 1]).empty()) {
            std::string joined(t);
            joined += v[i + 1];
            v[i] = std::move(joined);
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(i + 1));
        }
    }
}

std::string ThreadListDatUrl(const ThreadListBoard& board, std::string_view dat)
{
    if (board.ScriptType == 1) {
        std::string url = board.Url + "txt/" + board.Folder + "_";
        url.append(dat);
        return sjisReplaceAll(url, ".txt", "b.txt", true);
    }
    std::string url = board.Url + "dat/";
    url.append(dat);
    return url;
}

int ThreadImportance(std::string_view field)
{
    int n = 0;
    if (!parseDecimal(field, n) || n == 0)
        return 6;
    return n;
}

int WithBookmarkMarks(int logIcon, bool bookmarked, bool stored)
{
    if (bookmarked && stored)
        return logIcon - 3;
    if (stored)
        return logIcon - 2;
    if (bookmarked)
        return logIcon - 1;
    return logIcon;
}

int FallenStateIcon(int icon)
{
    for (const int base : {ThreadIcon::LogMorePosts, ThreadIcon::LogComplete, ThreadIcon::LogNotListed}) {
        if (icon <= base && icon > base - 4)
            return ThreadIcon::LogNotListed - (base - icon);
    }
    if (icon == ThreadIcon::NoLog || icon == ThreadIcon::NoLogNew)
        return ThreadIcon::LogNotListed;
    return icon;
}

int ThreadStateIconFrom(bool found, int subjectCount, int logCount, bool bookmarked, bool stored)
{
    if (logCount <= 0)
        return found ? ThreadIcon::NoLog : ThreadIcon::NoLogNew;
    int base = ThreadIcon::LogNotListed;
    if (found)
        base = subjectCount > logCount ? ThreadIcon::LogMorePosts : ThreadIcon::LogComplete;
    return WithBookmarkMarks(base, bookmarked, stored);
}

int ThreadStateIconOf(StringList& workLines, StringList& shownLines, const StringList* bookMarkLines,
                      const StringList* storeLines, const std::string& boardUrl, const std::string& dat,
                      int subjectCount, int logCount)
{
    bool found = false;
    std::vector<std::string>& work = workLines.lines();
    if (!dat.empty()) {
        for (size_t i = 0; i < work.size(); ++i) {
            if (work[i].compare(0, dat.size(), dat) == 0) {
                work.erase(work.begin() + static_cast<std::ptrdiff_t>(i));
                found = true;
                break;
            }
        }
    }
    if (logCount <= 0) {
        if (!found)
            shownLines.add(dat + "<>");
        return ThreadStateIconFrom(found, subjectCount, logCount, false, false);
    }
    auto holds = [&](const StringList* lines) {
        if (!lines || dat.empty() || boardUrl.empty())
            return false;
        return listedThreadFiles(lines, inBoardAt(boardUrl)).contains(dat);
    };
    return ThreadStateIconFrom(found, subjectCount, logCount, holds(bookMarkLines), holds(storeLines));
}

ThreadListResult BuildThreadListRows(const ThreadListBoard& board, const ThreadListOptions& options,
                                     ThreadListLists& lists)
{
    ThreadListResult result;
    StringList emptySubject, emptyShown;
    StringList& subject = lists.SubjectLines ? *lists.SubjectLines : emptySubject;
    StringList& shown = lists.ShownLines ? *lists.ShownLines : emptyShown;
    // Without a work list the seen lines are read where they are kept; the
    // threads first met then join them only after the last row, so that
    // nothing read moves while the rows are made.
    const StringList& work = lists.WorkLines ? *lists.WorkLines : shown;
    std::vector<std::string> firstMet;

    // Hiding entries of Board.ini: "=zavelEX" hides the thread, any other
    // "=zavel" token (the weak one too) shows its title as "あぼ～ん".
    HideList transparent, hidden;
    if (!options.NoZavel && lists.BoardIni) {
        for (const std::string& line : lists.BoardIni->lines()) {
            if (line.find("=zavelEX") != std::string::npos)
                transparent.add(lineName(line));
            else if (line.find("=zavel") != std::string::npos)
                hidden.add(lineName(line));
        }
    }
    transparent.buildIndex();
    hidden.buildIndex();
    const std::vector<TitleRule> rules = options.NoZavel ? std::vector<TitleRule>() : titleRulesOf(lists.TitleRules);

    // The state lines of this board, indexed by their dat URL (any case).
    std::vector<LogEntry> entries;
    const ThreadListLogLineFilter ofBoard(board);
    if (lists.ResLines) {
        for (const std::string& line : lists.ResLines->lines()) {
            if (ofBoard(line))
                entries.push_back(splitLogEntry(line));
        }
    }
    // They are found by the thread they name (stateLineThreadId), so that
    // every spelling of one thread's address, under either scheme, is that
    // one thread; the first such line in the list speaks for it.
    std::vector<std::string> entryIds;
    entryIds.reserve(entries.size());
    for (const LogEntry& entry : entries)
        entryIds.push_back(stateLineThreadId(entry.name));
    KeyQueues<> entryIndex(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        entryIndex.add(entryIds[i], static_cast<int>(i));
    // An id ends in the file name of its address's path, as the address is
    // read; a file name of unreserved characters (and no dot segment) reads
    // as written. A row whose file name is such a one and ends no state
    // line's id has no state line, and its address need not be read.
    auto fileOf = [](sv url) { return url.substr(std::min(url.rfind('/'), url.size())); };
    auto readsAsWritten = [](sv file) {
        if (file.size() < 2 || file.find_first_not_of('.', 1) == npos)
            return false;
        return std::all_of(file.begin() + 1, file.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.'
                   || c == '_' || c == '~';
        });
    };
    std::unordered_set<sv> entryFiles;
    for (const std::string& id : entryIds)
        entryFiles.insert(fileOf(id));
    // The first state line of the thread at url, and every other line of it
    // marked used; -1 when it has none.
    auto takeEntry = [&](const std::string& url) {
        if (entries.empty())
            return -1;
        if (const sv file = fileOf(url); readsAsWritten(file) && !entryFiles.contains(file))
            return -1;
        const std::string id = stateLineThreadId(url);
        const int first = entryIndex.take(id);
        for (int more = first; more >= 0; more = entryIndex.take(id))
            entries[static_cast<size_t>(more)].used = true;
        return first;
    };

    // The seen lines by their dat file name.
    const std::vector<std::string>& workLines = work.lines();
    std::vector<bool> workTaken(workLines.size(), false);
    KeyQueues<> workIndex(workLines.size());
    for (size_t i = 0; i < workLines.size(); ++i) {
        const sv name = SubjectLineDatName(workLines[i]);
        if (!name.empty())
            workIndex.add(name, static_cast<int>(i));
    }

    // Favourites and store: a thread counts when the list holds it in this
    // board, its address whole.
    const std::unordered_set<std::string> bookmarkedFiles =
        listedThreadFiles(lists.BookMarkLines, inBoardAt(board.Url));
    const std::unordered_set<std::string> storedFiles = listedThreadFiles(lists.StoreLines, inBoardAt(board.Url));

    auto stateIcon = [&](const std::string& dat, int subjectCount, int logCount) {
        const int w = workIndex.take(dat);
        const bool found = w >= 0;
        if (found)
            workTaken[static_cast<size_t>(w)] = true;
        if (logCount <= 0) {
            if (!found)
                firstMet.push_back(dat + "<>");
            return ThreadStateIconFrom(found, subjectCount, logCount, false, false);
        }
        const bool bookmarked = bookmarkedFiles.contains(dat);
        const bool stored = storedFiles.contains(dat);
        return ThreadStateIconFrom(found, subjectCount, logCount, bookmarked, stored);
    };

    RepairSubjectLines(subject);

    int limit = options.MaxThreadShow;
    if (limit <= 0 || limit > subject.count())
        limit = subject.count();
    result.Examined = limit;
    result.Rows.reserve(static_cast<size_t>(limit));
    int rowNumber = 0;

    std::string dat, title;
    // A list that names one thread twice (a server's quirk) shows it once,
    // by its first line.
    std::unordered_set<std::string> listed;
    listed.reserve(static_cast<size_t>(limit));
    for (int i = 0; i < limit; ++i) {
        const std::string& line = subject[i];
        if (line.size() < 15)
            continue;
        dat.clear();
        title.clear();
        int count = 0;
        if (!ParseSubjectLine(line, dat, title, count) || dat.size() < 13)
            continue;
        if (!listed.insert(dat).second)
            continue;
        decodeAngleEntities(title);
        ++rowNumber;

        if (!options.NoZavel) {
            bool ruled = false, drop = false;
            for (const TitleRule& rule : rules) {
                if (title.find(rule.word) == std::string::npos)
                    continue;
                ruled = true;
                if (rule.hide)
                    drop = true;
                else
                    title.assign(kAbone);
                break;
            }
            if (!ruled) {
                if (transparent.take(dat))
                    drop = true;
                else if (hidden.take(dat))
                    title.assign(kAbone);
            }
            if (drop)
                continue;
        }

        sv logCount, lastFetch, lastModified, subCaption;
        int importance = 6;
        const int e = entries.empty() ? -1 : takeEntry(ThreadListDatUrl(board, dat));
        if (e >= 0) {
            const LogEntry& entry = entries[static_cast<size_t>(e)];
            logCount = entry.field[0];
            lastFetch = entry.field[3];
            lastModified = entry.field[4];
            subCaption = entry.field[5];
            importance = ThreadImportance(entry.field[7]);
        }

        ThreadListRow row;
        row.image = stateIcon(dat, count, logCountValue(logCount));
        row.markImage = ThreadIcon::MarkBase + importance;
        row.cells.reserve(10);
        row.cells.emplace_back();
        row.cells.push_back(rowNumberText(rowNumber));
        row.cells.push_back(subCaption.empty() ? title : std::string(subCaption));
        row.cells.push_back(std::to_string(count));
        row.cells.emplace_back(logCount);
        row.cells.push_back(newPostsText(count, logCount));
        row.cells.emplace_back(lastFetch);
        row.cells.emplace_back(lastModified);
        row.cells.push_back(dat);
        row.cells.push_back(board.Name);
        result.Rows.push_back(std::move(row));
    }

    // Threads with a log that are gone from the board's list.
    if (options.ShowOldThread) {
        // The store's threads of this board, by the rule that took the
        // state lines: another board's thread of the same key is not one.
        std::unordered_set<std::string> storedOld;
        if (options.ShowOldThreadNoStore)
            storedOld = listedThreadFiles(lists.StoreLines, ofBoard);
        for (size_t i = 0; i < entries.size(); ++i) {
            LogEntry& entry = entries[i];
            if (entry.used)
                continue;
            // One row for one thread, however many spellings of its address
            // the list holds.
            takeEntry(std::string(entry.name));
            const std::string oldDat = GetLastPathSegment(entry.name);
            if (storedOld.contains(oldDat))
                continue;
            const sv logCount = entry.field[0];
            const int logged = logCountValue(logCount);
            ++rowNumber;
            ThreadListRow row;
            row.image = stateIcon(oldDat, logged, logged);
            row.markImage = ThreadIcon::MarkBase + ThreadImportance(entry.field[7]);
            row.cells.reserve(10);
            row.cells.emplace_back();
            row.cells.push_back(rowNumberText(rowNumber));
            row.cells.emplace_back(entry.field[5].empty() ? entry.field[2] : entry.field[5]);
            row.cells.emplace_back(logCount);
            row.cells.emplace_back(logCount);
            row.cells.emplace_back();
            row.cells.emplace_back(entry.field[3]);
            row.cells.emplace_back(entry.field[4]);
            row.cells.push_back(oldDat);
            row.cells.push_back(board.Name);
            result.Rows.push_back(std::move(row));
        }
    }
    result.RowNumber = rowNumber;

    // The seen lines that rows matched leave the work list.
    if (lists.WorkLines && !workLines.empty()) {
        std::vector<std::string>& own = lists.WorkLines->lines();
        std::vector<std::string> kept;
        kept.reserve(own.size());
        for (size_t i = 0; i < own.size(); ++i)
            if (!workTaken[i])
                kept.push_back(std::move(own[i]));
        own = std::move(kept);
    }
    std::vector<std::string>& seen = shown.lines();
    seen.insert(seen.end(), std::make_move_iterator(firstMet.begin()), std::make_move_iterator(firstMet.end()));

    // Board.ini forgets the threads that are no longer in the list at all.
    if (!options.NoZavel && lists.BoardIni) {
        // The whole list as one text, made only for an entry to look for.
        std::string subjectText;
        bool joined = false;
        std::vector<std::string>& ini = lists.BoardIni->lines();
        auto prune = [&](const HideList& list) {
            for (size_t i = 0; i < list.names.size(); ++i) {
                if (list.taken[i] || list.names[i].empty())
                    continue;
                if (!joined) {
                    subjectText = subject.text();
                    joined = true;
                }
                if (subjectText.find(list.names[i]) != std::string::npos)
                    continue;
                for (size_t k = 0; k < ini.size(); ++k) {
                    if (sjisEqualNoCase(lineName(ini[k]), list.names[i])) {
                        ini.erase(ini.begin() + static_cast<std::ptrdiff_t>(k));
                        break;
                    }
                }
            }
        };
        prune(transparent);
        prune(hidden);
    }
    return result;
}

int CompareThreadListRows(const ThreadListRow& a, const ThreadListRow& b, int column)
{
    if (column == 0)
        return a.image < b.image ? -1 : (a.image > b.image ? 1 : 0);
    if (column == 1)
        return a.markImage < b.markImage ? -1 : (a.markImage > b.markImage ? 1 : 0);
    const size_t cell = static_cast<size_t>(column - 1);
    auto textOf = [cell](const ThreadListRow& r) {
        std::string t = cell < r.cells.size() ? r.cells[cell] : std::string();
        return trimText(t).empty() ? std::string("0") : t;
    };
    std::string x = textOf(a), y = textOf(b);
    if (column >= 4 && column <= 6) {
        int m = 0, n = 0;
        if (!parseDecimal(trimText(x), m))
            m = 0;
        if (!parseDecimal(trimText(y), n))
            n = 0;
        return m < n ? -1 : (m > n ? 1 : 0);
    }
    if (column == 9) {
        // A nine-digit key orders among ten-digit ones.
        if (x.size() == 13)
            x = "0" + x;
        if (y.size() == 13)
            y = "0" + y;
    }
    const std::string lx = lowerAscii(x), ly = lowerAscii(y);
    const int c = lx.compare(ly);  // char_traits<char> compares as unsigned bytes
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<size_t> SortThreadListRows(std::vector<ThreadListRow>& rows, int column, bool ascending)
{
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&rows, column, ascending](size_t a, size_t b) {
        const int c = CompareThreadListRows(rows[a], rows[b], column);
        return ascending ? c < 0 : c > 0;
    });
    std::vector<ThreadListRow> sorted;
    sorted.reserve(rows.size());
    for (const size_t from : order)
        sorted.push_back(std::move(rows[from]));
    rows.swap(sorted);
    return order;
}

bool ThreadRowTitleHas(const ThreadListRow& row, std::string_view key)
{
    constexpr size_t kTitleCell = 2;
    if (row.cells.size() <= kTitleCell)
        return false;
    return sjisFind(sjisToLowerAscii(row.cells[kTitleCell]), key) != std::string::npos;
}
