#include "model/lists/BoardMove.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "model/objects/ModelHelpers.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/files/SafePath.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kJournal = "BoardMove.journal";
constexpr const char* kBeside = ".boardmove";
constexpr const char* kStagePrefix = ".boardmove-";
// A journal names a batch of boards, their folders and the lists; one past
// this is none of ours.
constexpr size_t kJournalMaxBytes = size_t(16) << 20;

void (*g_probe)(const char*) = nullptr;

void probe(const char* step)
{
    if (g_probe)
        g_probe(step);
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The size field of a state line; -1 when it is no number.
int stateLineSize(const std::string& line)
{
    int size = -1;
    if (!parseDecimal(ExtractField(lineValue(line), "\t", 1), size))
        return -1;
    return size;
}

const std::pair<FolderMove, const char*> kStateNames[] = {
    {FolderMove::Pending, "pending"}, {FolderMove::Nothing, "nothing"}, {FolderMove::Link, "link"},
    {FolderMove::Refused, "refused"}, {FolderMove::Staged, "staged"},   {FolderMove::Moved, "moved"},
    {FolderMove::Back, "back"},       {FolderMove::Split, "split"},
};

const char* nameOf(FolderMove state)
{
    for (const auto& [s, name] : kStateNames) {
        if (s == state)
            return name;
    }
    return "pending";
}

bool stateNamed(std::string_view name, FolderMove& out)
{
    for (const auto& [s, n] : kStateNames) {
        if (name == n) {
            out = s;
            return true;
        }
    }
    return false;
}

// A journal field holds no field or line separator.
bool plainField(std::string_view s)
{
    return s.find_first_of("\t\r\n") == std::string_view::npos;
}

std::vector<std::string> fieldsOf(std::string_view line)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        out.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return out;
        start = tab + 1;
    }
}

// A list the journal may name: a file below the conf folder.
bool listPathInside(const std::string& path, const std::string& conf)
{
    return path.size() > conf.size() && path.compare(0, conf.size(), conf) == 0 &&
           isSafeRelativePath(path.substr(conf.size()), false);
}

// Writes lines beside path, with path's permission bits.
bool writeBeside(const std::string& path, const StringList& lines)
{
    const std::string beside = path + kBeside;
    if (!lines.saveToFile(beside))
        return false;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0)
        ::chmod(beside.c_str(), old.st_mode & 07777);
    return true;
}

}  // namespace

void setBoardMoveProbe(void (*p)(const char* step))
{
    g_probe = p;
    setLogFolderMoveProbe(p);
}

std::vector<UrlMove> movesUnderBothSchemes(const std::vector<UrlMove>& moves)
{
    std::vector<UrlMove> out;
    for (const auto& [from, to] : moves) {
        out.emplace_back(from, to);
        if (!IsHttpUrl(from))
            continue;
        const std::string rest(UrlWithoutHttpScheme(from));
        const std::string other = (HttpSchemeOf(from) == "https://" ? "http://" : "https://") + rest;
        if (other != to)
            out.emplace_back(other, to);
    }
    return out;
}

bool followListLines(StringList& lines, const std::vector<UrlMove>& pairs)
{
    bool changed = false;
    for (std::string& line : lines.lines()) {
        std::string moved = replaceUrlsOnce(line, pairs);
        if (moved != line) {
            line = std::move(moved);
            changed = true;
        }
    }
    return changed;
}

bool followStateLines(StringList& lines, const std::vector<UrlMove>& pairs)
{
    std::vector<bool> rewritten(static_cast<size_t>(lines.count()), false);
    bool changed = false;
    for (int i = 0; i < lines.count(); ++i) {
        std::string moved = replaceUrlsOnce(lines[i], pairs);
        if (moved != lines[i]) {
            lines[i] = std::move(moved);
            rewritten[static_cast<size_t>(i)] = true;
            changed = true;
        }
    }
    if (!changed)
        return false;
    std::map<std::string, int> firstOfName;
    std::vector<bool> dropped(rewritten.size(), false);
    for (int i = 0; i < lines.count(); ++i) {
        const std::string name = lineName(lines[i]);
        const auto [it, isNew] = firstOfName.emplace(name, i);
        if (isNew)
            continue;
        const int j = it->second;
        if (!rewritten[static_cast<size_t>(i)] && !rewritten[static_cast<size_t>(j)])
            continue;
        if (stateLineSize(lines[i]) > stateLineSize(lines[j])) {
            dropped[static_cast<size_t>(j)] = true;
            it->second = i;
        } else {
            dropped[static_cast<size_t>(i)] = true;
        }
    }
    StringList kept;
    for (int i = 0; i < lines.count(); ++i) {
        if (!dropped[static_cast<size_t>(i)])
            kept.addObject(lines[i], lines.object(i));
    }
    lines = kept;
    return true;
}

namespace {

// The order of the state list: by the line with the ASCII letters of its
// one-byte characters in lower case (as sjisToLowerAscii makes it), then by
// the line itself. Compared in place: the list is written at every save of
// a log, and a list of tens of thousands of lines copied into lower case
// each time would cost more than the comparing.
class LowerSjisBytes {
public:
    explicit LowerSjisBytes(const std::string& s) : s_(s) {}
    // The byte at i as the lowered line holds it; called for i = k, k + 1,
    // ..., where the byte before k (if any) is a one-byte character.
    unsigned char at(size_t i)
    {
        const auto c = static_cast<unsigned char>(s_[i]);
        if (trail_) {
            trail_ = false;
            return c;
        }
        if (isSjisLead(c) && i + 1 < s_.size() && isSjisTrail(static_cast<unsigned char>(s_[i + 1]))) {
            trail_ = true;
            return c;
        }
        return static_cast<unsigned char>(lowerAsciiByte(static_cast<char>(c)));
    }

private:
    const std::string& s_;
    bool trail_ = false;
};

bool stateLineBefore(const std::string& a, const std::string& b)
{
    LowerSjisBytes x(a), y(b);
    const size_t n = std::min(a.size(), b.size());
    // The lines of a board share a long address: their common run of
    // one-byte characters is passed over eight bytes at a time. Equal ASCII
    // bytes stay equal once made small, and no second byte follows them.
    size_t i = 0;
    while (i + 8 <= n) {
        uint64_t u, v;
        std::memcpy(&u, a.data() + i, 8);
        std::memcpy(&v, b.data() + i, 8);
        if (u != v || (u & 0x8080808080808080ULL) != 0)
            break;
        i += 8;
    }
    for (; i < n; ++i) {
        const unsigned char p = x.at(i), q = y.at(i);
        if (p != q)
            return p < q;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

}  // namespace

void sortStateLines(StringList& lines)
{
    const auto before = [&lines](int a, int b) { return stateLineBefore(lines[a], lines[b]); };
    const int n = lines.count();
    // A save mostly changes a line in place, or adds a new thread's line at
    // the end: the lines up to there are in order, and only the rest is
    // sorted and placed among them, each by a binary search. The result is
    // the stable sort of the whole list: on a tie a line of the ordered head
    // stays before one of the rest, as it stood before it.
    int head = 1;
    while (head < n && !before(head, head - 1))
        ++head;
    if (head >= n)
        return;
    std::vector<int> rest(static_cast<size_t>(n - head));
    std::iota(rest.begin(), rest.end(), head);
    std::stable_sort(rest.begin(), rest.end(), before);
    std::vector<int> order;
    order.reserve(static_cast<size_t>(n));
    int from = 0;
    for (int r : rest) {
        // The first line of the head that r comes before.
        int lo = from, hi = head;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (before(r, mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        for (; from < lo; ++from)
            order.push_back(from);
        order.push_back(r);
    }
    for (; from < head; ++from)
        order.push_back(from);
    StringList sorted;
    for (int i : order)
        sorted.addObject(std::move(lines[i]), lines.object(i));
    lines = std::move(sorted);
}

BoardMove::BoardMove(std::string dataRoot, std::string confPath, std::string logPath)
    : root_(std::move(dataRoot)), conf_(std::move(confPath)), log_(std::move(logPath))
{
}

namespace {

// path is root + a safe relative folder ("log/").
bool folderInside(const std::string& path, const std::string& root)
{
    return !root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           isSafeRelativePath(path.substr(root.size()), true);
}

}  // namespace

std::string BoardMove::journalPath(const std::string& confPath)
{
    return confPath + kJournal;
}

void BoardMove::addBoard(const UrlMove& move, const std::vector<std::string>& folders, const std::string& to)
{
    const size_t board = boards_.size();
    boards_.push_back({move, to});
    writable_ = writable_ && plainField(move.first) && plainField(move.second) && plainField(to);
    std::vector<FolderMoveStep> mine;
    bool linked = false;
    for (const std::string& from : folders) {
        const FolderMove state = planFolderMove(log_, from, to);
        // The journal names sound folders only, and a start that finds
        // another name there follows none of it. A folder that is no safe
        // relative folder has nothing to move and needs no step; a new
        // folder that is none keeps the step from moving anything (Refused,
        // or Link, or Nothing), and the step is named by its old folder
        // alone.
        if (!isSafeRelativePath(from, true))
            continue;
        writable_ = writable_ && plainField(from);
        mine.push_back({from, isSafeRelativePath(to, true) ? to : from, state});
        linked = linked || state == FolderMove::Link;
    }
    // A board reached through a link in one of its folders moves no folder:
    // its lists stay where its logs are.
    for (FolderMoveStep& s : mine) {
        if (linked && s.state == FolderMove::Pending)
            s.state = FolderMove::Link;
        steps_.push_back(std::move(s));
        stepBoard_.push_back(board);
    }
}

void BoardMove::addList(const std::string& path, bool stateLines)
{
    writable_ = writable_ && listPathInside(path, conf_) && plainField(path.substr(conf_.size()));
    lists_.push_back({path, stateLines});
}

bool BoardMove::saveJournal(const char* step)
{
    step_ = step;
    // The log folder by its place in the data root, never by its whole path.
    std::string text =
        std::string("step\t") + step + "\nlog\t" + log_.substr(root_.size()) + "\nstage\t" + stage_ + "\n";
    for (const Board& b : boards_)
        text += "board\t" + b.move.first + "\t" + b.move.second + "\t" + b.to + "\n";
    for (size_t i = 0; i < steps_.size(); ++i) {
        const FolderMoveStep& s = steps_[i];
        text += "folder\t" + std::to_string(stepBoard_[i]) + "\t" + nameOf(s.state) + "\t" + s.from + "\t" + s.to +
                "\n";
    }
    // Lists by their paths in the conf folder.
    for (const List& l : lists_)
        text += std::string("list\t") + (l.stateLines ? "state" : "lines") + "\t" + l.path.substr(conf_.size()) +
                "\n";
    return writeFileAtomic(journalPath(conf_), text);
}

bool BoardMove::load()
{
    // Never waited on, nor read without end.
    std::string text;
    if (!readFileUpTo(journalPath(conf_), kJournalMaxBytes, text))
        return false;
    const std::string current = log_;
    std::string named;
    bool ok = true;
    forEachLine(text, [&](std::string_view line) {
        if (line.empty())
            return;
        const std::vector<std::string> f = fieldsOf(line);
        if (f[0] == "step" && f.size() == 2) {
            step_ = f[1];
        } else if (f[0] == "log" && f.size() == 2) {
            named = f[1];
        } else if (f[0] == "stage" && f.size() == 2) {
            stage_ = f[1];
        } else if (f[0] == "board" && f.size() == 4) {
            boards_.push_back({{f[1], f[2]}, f[3]});
        } else if (f[0] == "folder" && f.size() == 5) {
            FolderMove state;
            int board = -1;
            if (!parseDecimal(f[1], board) || board < 0 || static_cast<size_t>(board) >= boards_.size() ||
                !stateNamed(f[2], state)) {
                ok = false;
                return;
            }
            steps_.push_back({f[3], f[4], state});
            stepBoard_.push_back(static_cast<size_t>(board));
        } else if (f[0] == "list" && f.size() == 3 && (f[1] == "state" || f[1] == "lines")) {
            lists_.push_back({conf_ + f[2], f[1] == "state"});
        } else {
            ok = false;
        }
    });
    // Only what a move of ours in this data root writes: its log folder,
    // named from the data root (an older journal names it by its whole
    // path, which must then lie in this data root), folders below it and
    // lists below the conf folder. A journal a copied or moved data root
    // brought along names the old root's folder: it is not followed there.
    const std::string namedLog = !named.empty() && named.front() == '/' ? named : root_ + named;
    ok = ok && !named.empty() && namedLog == current && folderInside(current, root_);
    // The logs it names must be there: a log folder that is gone is no
    // move done.
    struct stat logFolder {};
    ok = ok && ::stat(current.c_str(), &logFolder) == 0 && S_ISDIR(logFolder.st_mode);
    ok = ok && (step_ == "logs" || step_ == "lists" || step_ == "leftover") &&
         stage_.rfind(kStagePrefix, 0) == 0 && isSafePathSegment(stage_);
    if (!ok)
        return false;
    // Every folder it names passes one check, whatever its step's state:
    // the moves, the putting back and the settling at the end reach them
    // all. The stage folder and each step's folder in it are the move's
    // own: where they are, they are real folders, none a link. A board's
    // folders are names below the log folder; a link put on their way
    // since is met the moment they are acted on, and nothing goes through
    // it.
    const auto ownFolder = [&current](const std::string& rel) {
        struct stat st {};
        return pathBelow(current, rel, true) == PathBelow::Sound &&
               (::lstat((current + rel).c_str(), &st) != 0 || S_ISDIR(st.st_mode));
    };
    ok = ownFolder(stage_ + "/");
    for (size_t i = 0; ok && i < steps_.size(); ++i) {
        const FolderMoveStep& s = steps_[i];
        ok = pathBelow(current, s.from, true) != PathBelow::Unsafe &&
             pathBelow(current, s.to, true) != PathBelow::Unsafe &&
             ownFolder(stage_ + "/" + std::to_string(i) + "/");
    }
    // The lists are rewritten in their folders: no link on the way there.
    for (const List& l : lists_)
        ok = ok && listPathInside(l.path, conf_) &&
             pathBelow(conf_, l.path.substr(conf_.size()), false) == PathBelow::Sound;
    return ok;
}

BoardMove::Result BoardMove::moveLogs()
{
    // An earlier move is finished at start; one still there now could not be
    // finished, and a second one must not mix its files with it.
    if (!writable_ || !plainField(log_) || !folderInside(log_, root_) || exists(journalPath(conf_)))
        return Result::NotBegun;
    const bool anyFolder = std::any_of(steps_.begin(), steps_.end(),
                                       [](const FolderMoveStep& s) { return s.state == FolderMove::Pending; });
    // A stage folder of its own, named before it is made: one a stop left
    // empty is named by the journal and goes with it.
    const long long now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int n = 0; stage_.empty() || exists(log_ + stage_); ++n)
        stage_ = kStagePrefix + std::to_string(::getpid()) + "-" + std::to_string(now) + "-" + std::to_string(n);
    if (!anyFolder) {
        step_ = "logs";
        return Result::Done;  // nothing moves: no journal needed before the lists
    }
    if (!saveJournal("logs"))
        return Result::NotBegun;
    probe("journal-written");
    return runFolderMoves(log_, stage_, steps_, [this] { return saveJournal("logs"); }) ? Result::Done
                                                                                        : Result::Unfinished;
}

BoardMove::Outcome BoardMove::outcome(size_t board) const
{
    bool linked = false, moved = false, failed = false, split = false;
    for (size_t i = 0; i < steps_.size(); ++i) {
        if (stepBoard_[i] != board)
            continue;
        switch (steps_[i].state) {
        case FolderMove::Link:
            linked = true;
            break;
        case FolderMove::Moved:
            moved = true;
            break;
        case FolderMove::Split:
            split = true;
            break;
        case FolderMove::Back:
        case FolderMove::Refused:
        case FolderMove::Pending:
        case FolderMove::Staged:
            failed = true;
            break;
        case FolderMove::Nothing:
            break;
        }
    }
    if (linked)
        return Outcome::Linked;
    if (failed && !moved && !split)
        return Outcome::Stayed;
    return failed || split ? Outcome::Partly : Outcome::Followed;
}

bool BoardMove::follows(size_t board) const
{
    const Outcome o = outcome(board);
    return o == Outcome::Followed || o == Outcome::Partly;
}

std::vector<UrlMove> BoardMove::followedMoves() const
{
    std::vector<UrlMove> out;
    for (size_t b = 0; b < boards_.size(); ++b) {
        if (follows(b))
            out.push_back(boards_[b].move);
    }
    return out;
}

bool BoardMove::leftAside(size_t board) const
{
    for (size_t i = 0; i < steps_.size(); ++i) {
        if (stepBoard_[i] == board && !stage_.empty() && exists(log_ + stage_ + "/" + std::to_string(i)))
            return true;
    }
    return false;
}

std::string BoardMove::targetOf(size_t step) const
{
    return follows(stepBoard_[step]) ? steps_[step].to : steps_[step].from;
}

BoardMove::Result BoardMove::writeLists(const std::map<std::string, StringList*>& held)
{
    const std::vector<UrlMove> pairs = movesUnderBothSchemes(followedMoves());
    auto dropBeside = [this] {
        for (const List& l : lists_)
            ::unlink((l.path + kBeside).c_str());
    };
    // New contents of an earlier try that never got their journal never counted.
    dropBeside();
    std::map<std::string, StringList> written;
    if (!pairs.empty()) {
        for (const List& l : lists_) {
            StringList lines;
            const auto h = held.find(l.path);
            if (h != held.end())
                lines = *h->second;
            else if (!lines.loadFromFile(l.path))
                continue;
            const bool changed = l.stateLines ? followStateLines(lines, pairs) : followListLines(lines, pairs);
            if (l.stateLines && changed)
                sortStateLines(lines);
            if (!changed && h == held.end())
                continue;
            if (!writeBeside(l.path, lines)) {
                dropBeside();
                return Result::Unfinished;
            }
            written.emplace(l.path, std::move(lines));
        }
    }
    probe("lists-written");
    const bool journaled = exists(journalPath(conf_));
    if (!written.empty() || journaled) {
        // With this, the new contents are whole: the next start renames them.
        if (!saveJournal("lists")) {
            dropBeside();
            return Result::Unfinished;
        }
        probe("lists-journal-written");
    }
    for (auto& [path, lines] : written) {
        const auto h = held.find(path);
        if (h != held.end())
            *h->second = std::move(lines);
    }
    return journaled || !written.empty() ? finishLists() : Result::Done;
}

BoardMove::Result BoardMove::finishLists()
{
    bool ok = true;
    for (const List& l : lists_) {
        const std::string beside = l.path + kBeside;
        if (exists(beside)) {
            if (std::rename(beside.c_str(), l.path.c_str()) != 0)
                ok = false;
            probe("list-renamed");
        }
    }
    if (!ok)
        return Result::Unfinished;
    return settle();
}

BoardMove::Result BoardMove::settle()
{
    bool left = false;
    for (size_t i = 0; i < steps_.size(); ++i) {
        if (!stage_.empty() && !settleLeftover(log_, stage_, i, targetOf(i)))
            left = true;
    }
    if (left) {
        // The lists are written; what is still set aside is merged where
        // they name its board at the next start.
        saveJournal("leftover");
        return Result::Done;
    }
    if (!stage_.empty()) {
        std::error_code ec;
        fs::remove(fs::u8path(log_ + stage_), ec);  // only when empty
    }
    ::unlink(journalPath(conf_).c_str());
    return Result::Done;
}

BoardMove::Result BoardMove::resume()
{
    if (step_ == "logs") {
        // What changed on disk since the journal was written is looked at
        // again, folder by folder: a symbolic link put on the way moves none
        // of its board's folders, so its lists stay where its logs are.
        std::vector<bool> linked(boards_.size(), false);
        for (size_t i = 0; i < steps_.size(); ++i) {
            if (steps_[i].state != FolderMove::Pending)
                continue;
            // (A folder gone meanwhile may be one set aside before the stop:
            // setting aside takes that up.)
            if (planFolderMove(log_, steps_[i].from, steps_[i].to) == FolderMove::Link)
                linked[stepBoard_[i]] = true;
        }
        for (size_t i = 0; i < steps_.size(); ++i) {
            if (linked[stepBoard_[i]] && steps_[i].state == FolderMove::Pending)
                steps_[i].state = FolderMove::Link;
        }
        if (!runFolderMoves(log_, stage_, steps_, [this] { return saveJournal("logs"); }))
            return Result::Unfinished;
        return writeLists({});
    }
    if (step_ == "lists")
        return finishLists();
    return settle();
}

bool recoverBoardMove(const std::string& dataRoot, const std::string& confPath, const std::string& logPath)
{
    const std::string journal = BoardMove::journalPath(confPath);
    if (!exists(journal))
        return false;
    BoardMove move(dataRoot, confPath, logPath);
    if (!move.load()) {
        // Not one of ours to follow: kept for a look, out of the way of the
        // next move.
        std::rename(journal.c_str(), (journal + ".broken").c_str());
        return false;
    }
    move.resume();
    return true;
}
