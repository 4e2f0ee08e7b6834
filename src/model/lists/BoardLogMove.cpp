#include "model/lists/BoardLogMove.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <unordered_set>

#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Board.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/StringList.h"
#include "platform/text/Sjis.h"
#include "shared/files/FileHelpers.h"
#include "shared/files/SafePath.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace fs = std::filesystem;

namespace {

void (*g_probe)(const char*) = nullptr;

void probe(const char* step)
{
    if (g_probe)
        g_probe(step);
}

// "HOST/" of "HOST/BOARD/"; empty for a folder of one segment.
std::string parentFolder(const std::string& folder)
{
    const std::string f = folder.empty() ? folder : folder.substr(0, folder.size() - 1);
    const size_t slash = f.rfind('/');
    return slash == std::string::npos ? std::string() : f.substr(0, slash + 1);
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool hasExtension(const fs::path& name, const char* ext)
{
    return lowerAscii(name.extension().string()) == ext;
}

bool existsNoFollow(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

bool removeFile(const fs::path& p)
{
    std::error_code ec;
    fs::remove(p, ec);
    return !ec;
}

// What a folder below a board's folder is, by its name, as UrlIsInBoard
// reads an address in the board: "dat" and "txt" (a Mega BBS board keeps its
// logs there) hold the board's threads, "kako" is its past-log area with
// all below it; any other folder is a board of its own ("h/b/c/" of
// "http://h/b/c/"), which a move or a deletion of the board never takes.
enum class BelowBoard { OtherBoard, ThreadFolder, PastLogs };

BelowBoard kindOfFolderBelow(const fs::path& name)
{
    const std::string n = lowerAscii(name.string());
    if (n == "kako")
        return BelowBoard::PastLogs;
    if (n == "dat" || n == "txt")
        return BelowBoard::ThreadFolder;
    return BelowBoard::OtherBoard;
}

// The board's own entries in its folder, relative to it: its files (its
// lists, settings and every thread's log, settings and marks; a link is an
// entry of its own, never followed), the files of its thread folders, and
// its past-log folder whole. False when a folder could not be read.
bool boardOwnEntries(const fs::path& folder, std::vector<fs::path>& out)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        std::error_code statError;
        const fs::file_status st = it->symlink_status(statError);
        if (statError)
            return false;
        if (!fs::is_directory(st)) {
            out.push_back(name);
            continue;
        }
        const BelowBoard kind = kindOfFolderBelow(name);
        if (kind == BelowBoard::PastLogs) {
            out.push_back(name);
        } else if (kind == BelowBoard::ThreadFolder) {
            std::error_code inner;
            for (fs::directory_iterator in(it->path(), inner), innerEnd; !inner && in != innerEnd; in.increment(inner)) {
                std::error_code innerStat;
                const fs::file_status s = in->symlink_status(innerStat);
                if (innerStat)
                    return false;
                if (!fs::is_directory(s))
                    out.push_back(name / in->path().filename());
            }
            if (inner)
                return false;
        }
    }
    return !ec;
}

// After the board's own entries left folder: its thread folders and then
// folder itself go when nothing is left in them (a board nested in it
// keeps them).
void removeEmptiedBoardFolder(const fs::path& folder)
{
    std::error_code ec;
    std::vector<fs::path> below;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statError;
        if (fs::is_directory(it->symlink_status(statError)) &&
            kindOfFolderBelow(it->path().filename()) != BelowBoard::OtherBoard)
            below.push_back(it->path());
    }
    for (const fs::path& p : below)
        fs::remove(p, ec);  // only when empty
    fs::remove(folder, ec);  // only when empty
}

// Removes folder and the folders below it that hold nothing; a file left in
// one keeps it, and the folders above it.
void removeEmptyFolders(const fs::path& folder)
{
    std::error_code ec;
    std::vector<fs::path> below;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statError;
        if (fs::is_directory(it->symlink_status(statError)))
            below.push_back(it->path());
    }
    for (const fs::path& p : below)
        removeEmptyFolders(p);
    fs::remove(folder, ec);  // only when empty
}

// What holds a name in the folder merged into. Anything but a plain file
// (a folder, a link, a pipe, a device, or a name that cannot be looked at)
// is never weighed against a file, replaced, nor a reason to remove one.
enum class NameHolder { Nothing, PlainFile, Other };

NameHolder nameHolder(const fs::path& p)
{
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    if (st.type() == fs::file_type::not_found)
        return NameHolder::Nothing;
    return fs::is_regular_file(st) ? NameHolder::PlainFile : NameHolder::Other;
}

// The moves and removals of one merge, each counted and told to the probe.
struct FileMerge {
    size_t& landed;

    bool land(const fs::path& src, const fs::path& dst)
    {
        if (MoveFileReplacing(src, dst) != 0)
            return false;
        ++landed;
        probe("file-merged");
        return true;
    }
    bool drop(const fs::path& p)
    {
        const bool ok = removeFile(p);
        probe("file-merged");
        return ok;
    }
};

// The line between two memos of one thread joined by a merge.
const std::string& memoJoinLine()
{
    static const std::string line = sj("----- 同じスレッドのもう一つのメモ -----") + "\r\n";
    return line;
}

std::string memoEndedByLine(const std::string& memo)
{
    return memo.empty() || memo.back() == '\n' ? memo : memo + "\r\n";
}

// first's text, then under the joining line second's.
std::string joinMemos(const std::string& first, const std::string& second)
{
    if (second.empty() || first == second)
        return first;
    if (first.empty())
        return second;
    return memoEndedByLine(first) + memoJoinLine() + second;
}

// Whether whole already holds part: the same text, or a join that part
// took part in (a merge cut after writing the join, run again).
bool memoHolds(const std::string& whole, const std::string& part)
{
    return part.empty() || whole == part || whole.starts_with(memoEndedByLine(part) + memoJoinLine()) ||
           whole.ends_with(memoJoinLine() + part);
}

// Merges the memo src into its place dst. A memo is what the reader wrote,
// and no merge deletes one: onto nothing it lands; onto a memo in place
// the two are joined there, src's text first when srcFirst (its log won),
// else the one in place first, and src goes only once dst holds its text.
// Nothing happens (false) where dst is anything but a plain file or either
// memo cannot be read.
bool mergeMemo(FileMerge& m, const fs::path& src, const fs::path& dst, bool srcFirst)
{
    switch (nameHolder(dst)) {
    case NameHolder::Nothing:
        return m.land(src, dst);
    case NameHolder::Other:
        return false;
    case NameHolder::PlainFile:
        break;
    }
    std::string mine, there;
    if (!readFileUpTo(src.string(), kOwnFileMaxBytes, mine) || !readFileUpTo(dst.string(), kOwnFileMaxBytes, there))
        return false;
    if (!memoHolds(there, mine)) {
        if (!writeFileAtomic(dst.string(), srcFirst ? joinMemos(mine, there) : joinMemos(there, mine)))
            return false;
        probe("file-merged");
    }
    return m.drop(src);
}

// What makes two lines of a thread's index one: a reading mark by its post
// number (the line begins with "Mark=", as the mark commands read it), a
// setting or a hidden post by its name (the text before its "=", letter
// case ignored as the index is read), any other line by its text.
std::string indexLineKey(std::string_view line)
{
    if (line.substr(0, 5) == "Mark=")
        return "M" + std::string(trimView(line.substr(5)));
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos)
        return "N" + sjisToLowerAscii(line.substr(0, eq));
    return "L" + std::string(trimView(line));
}

// The index kept (that of the log that stays) as it is, then each line of
// the other that it lacks: a mark it does not hold, a setting or hidden
// post whose name it does not set (where both set one, the kept one's
// holds), any other line it does not hold; "Mark=0" marks nothing and is
// never added. Joining the join again adds nothing, so a merge cut after
// writing it and run again joins nothing twice.
std::string joinIndexes(const std::string& kept, const std::string& other)
{
    std::unordered_set<std::string> held;
    forEachLine(kept, [&](std::string_view line) { held.insert(indexLineKey(line)); });
    std::string added;
    forEachLine(other, [&](std::string_view line) {
        const std::string_view t = trimView(line);
        if (t.empty() || t == "Mark=0" || !held.insert(indexLineKey(line)).second)
            return;
        added.append(line);
        added += "\r\n";
    });
    if (added.empty())
        return kept;
    const bool ended = kept.empty() || kept.back() == '\n' || kept.back() == '\r';
    return (ended ? kept : kept + "\r\n") + added;
}

// How the index src merges into its place dst, found before anything of
// its thread moves: onto nothing it lands; onto an index in place the two
// are joined there (src kept first when srcKept, its log having won) and
// src goes once dst holds the join. Nothing may happen (false) where dst is
// anything but a plain file or either index cannot be read.
struct IndexMerge {
    bool join = false;     // dst holds an index
    bool write = false;    // ... that does not yet hold the join
    std::string joined;
    unsigned mode = 0;     // the join's permission bits: the stricter of the two
};

bool planIndexMerge(const fs::path& src, const fs::path& dst, bool srcKept, IndexMerge& plan)
{
    switch (nameHolder(dst)) {
    case NameHolder::Nothing:
        return true;
    case NameHolder::Other:
        return false;
    case NameHolder::PlainFile:
        break;
    }
    std::string mine, there;
    if (!readFileUpTo(src.string(), kOwnFileMaxBytes, mine) || !readFileUpTo(dst.string(), kOwnFileMaxBytes, there))
        return false;
    std::error_code srcError, dstError;
    const fs::perms srcPerms = fs::symlink_status(src, srcError).permissions();
    const fs::perms dstPerms = fs::symlink_status(dst, dstError).permissions();
    if (srcError || dstError)
        return false;
    plan.join = true;
    plan.joined = srcKept ? joinIndexes(mine, there) : joinIndexes(there, mine);
    plan.write = plan.joined != there;
    // Either may hold what its reader keeps to himself (the name and mail
    // he posts under): the join is never readable by more than either was.
    plan.mode = static_cast<unsigned>(srcPerms & dstPerms & fs::perms::all);
    return true;
}

bool mergeIndex(FileMerge& m, const fs::path& src, const fs::path& dst, const IndexMerge& plan)
{
    if (!plan.join)
        return m.land(src, dst);
    if (plan.write) {
        if (!writeFileAtomicWithMode(dst.string(), plan.joined, plan.mode))
            return false;
        probe("file-merged");
    }
    return m.drop(src);
}

// Merges one thread's log in from into to, with its ".idx" and ".mem" where
// from holds them (index and memo, else empty). Of two logs the larger
// stays (the one in place on a tie); the index and the memo go with the
// one that stays, each joined to the one there (joinIndexes, mergeMemo).
// Everything that could hold the thread back is looked at before anything
// moves: a log in place that is no plain file or cannot be weighed, an
// index that cannot land or be joined, a memo that cannot land. The memo
// and the index are settled before the log, so that a merge cut between
// them and run again still pairs them: the log, still here, is weighed
// again and goes the same way.
bool mergeThread(FileMerge& m, const fs::path& log, const fs::path& index, const fs::path& memo, const fs::path& to)
{
    const fs::path dst = to / log.filename();
    bool movingWins = true;
    switch (nameHolder(dst)) {
    case NameHolder::Nothing:
        break;
    case NameHolder::Other:
        return false;
    case NameHolder::PlainFile: {
        std::error_code srcError, dstError;
        const auto srcSize = fs::file_size(log, srcError);
        const auto dstSize = fs::file_size(dst, dstError);
        if (srcError || dstError)
            return false;
        movingWins = srcSize > dstSize;
        break;
    }
    }
    const fs::path indexThere = index.empty() ? fs::path() : to / index.filename();
    // The index lands or is joined onto nothing or a plain file only, never
    // onto a link (a copy across file systems would write through it, out
    // of the log folder) nor a folder, and is never removed for one.
    IndexMerge indexPlan;
    if (!index.empty() && !planIndexMerge(index, indexThere, movingWins, indexPlan))
        return false;
    if (!memo.empty() && !mergeMemo(m, memo, to / memo.filename(), movingWins))
        return false;
    if (!index.empty() && !mergeIndex(m, index, indexThere, indexPlan))
        return false;
    return movingWins ? m.land(log, dst) : m.drop(log);
}

// Merges from into to (see mergeLogFolder); landed counts the entries that
// went into to.
bool mergeInto(const fs::path& from, const fs::path& to, size_t& landed)
{
    std::error_code ec;
    // Nothing is merged from a link, nor through one: the folder it leads
    // to (anywhere on the disk) would be emptied into to, or to would become
    // that link.
    if (!fs::is_directory(fs::symlink_status(from, ec)))
        return false;
    // A link in the new place is never merged through.
    const fs::file_status target = fs::symlink_status(to, ec);
    if (!fs::exists(target)) {
        if (MoveFileShell(from.string(), to.string()) != 0)
            return false;
        ++landed;
        return true;
    }
    if (!fs::is_directory(target))
        return false;

    std::vector<fs::path> folders, logs, others, links;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statError;
        const fs::file_status st = it->symlink_status(statError);
        if (statError)
            return false;
        const fs::path name = it->path().filename();
        if (fs::is_symlink(st))
            links.push_back(name);
        else if (fs::is_directory(st))
            folders.push_back(name);
        else if (hasExtension(name, ".dat"))
            logs.push_back(name);
        else
            others.push_back(name);
    }
    if (ec)
        return false;

    bool ok = true;
    for (const fs::path& name : folders)
        ok = mergeInto(from / name, to / name, landed) && ok;

    FileMerge m{landed};
    // Logs first, each with its thread's files: the ".idx" (its settings
    // and reading marks) and the ".mem" (what the reader wrote) go with the
    // log that stays, each joined to the one already there where both
    // folders hold one (see joinIndexes, mergeMemo). A thread's files move
    // together or stay together: where one of them cannot land, none moves
    // and none is removed.
    std::map<std::string, fs::path> indexes, memos;  // by the stem of their log
    for (const fs::path& name : others) {
        if (hasExtension(name, ".idx"))
            indexes.emplace(name.stem().string(), name);
        else if (hasExtension(name, ".mem"))
            memos.emplace(name.stem().string(), name);
    }
    std::set<std::string> settled;  // stems whose ".idx" and ".mem" went with their log
    for (const fs::path& name : logs) {
        const std::string stem = name.stem().string();
        const auto index = indexes.find(stem);
        const auto memo = memos.find(stem);
        ok = mergeThread(m, from / name, index == indexes.end() ? fs::path() : from / index->second,
                         memo == memos.end() ? fs::path() : from / memo->second, to) &&
             ok;
        settled.insert(stem);
    }
    // A log held back (here or in a folder below) is still read by what its
    // board told of its charset: the board's note of it stays with it, and
    // the new place gets a copy where it has none.
    const bool logsHeldBack = !ok;
    for (const fs::path& name : others) {
        const bool besideLog = hasExtension(name, ".idx") || hasExtension(name, ".mem");
        if (besideLog && settled.count(name.stem().string()) != 0)
            continue;  // went, or stayed, with its log
        const fs::path src = from / name;
        const fs::path dst = to / name;
        if (hasExtension(name, ".mem")) {
            // A memo whose log is not here: the memo in place comes first.
            ok = mergeMemo(m, src, dst, false) && ok;
            continue;
        }
        if (hasExtension(name, ".idx")) {
            // So does an index whose log is not here.
            IndexMerge plan;
            ok = planIndexMerge(src, dst, false, plan) && mergeIndex(m, src, dst, plan) && ok;
            continue;
        }
        if (logsHeldBack && name == kBoardCharsetFile) {
            if (landed > 0 && nameHolder(dst) == NameHolder::Nothing)
                copyFileOver(src.string(), dst.string());
            continue;
        }
        switch (nameHolder(dst)) {
        case NameHolder::Nothing:
            ok = m.land(src, dst) && ok;
            break;
        case NameHolder::PlainFile:
            // A file both folders hold: the one already in place stays.
            ok = m.drop(src) && ok;
            break;
        case NameHolder::Other:
            // A folder, a link, a pipe or a device at the name: nothing is
            // weighed against it, and nothing is removed for it.
            ok = false;
            break;
        }
    }
    // A link goes as the link it is, never weighed nor read through (its
    // target's size would decide over a real log), and only where nothing
    // of its name is: a file or folder in place stays, and the link gives
    // way to it; a link, pipe or device in place deletes nothing.
    for (const fs::path& name : links) {
        const fs::path src = from / name;
        const fs::path dst = to / name;
        std::error_code sec;
        const NameHolder there = nameHolder(dst);
        if (there == NameHolder::Nothing)
            ok = m.land(src, dst) && ok;
        else if (there == NameHolder::PlainFile || fs::is_directory(fs::symlink_status(dst, sec)))
            ok = m.drop(src) && ok;
        else
            ok = false;
    }

    fs::remove(from, ec);
    return ok && !ec;
}

// Step index's stage, relative to the log folder: "STAGE/INDEX/".
std::string stageFolderOf(const std::string& stageName, size_t index)
{
    return stageName + "/" + std::to_string(index) + "/";
}

fs::path placeOf(const std::string& logPath, const std::string& rel)
{
    return fs::u8path(withoutTrailingSlash(logPath + rel));
}

// Every folder a move acts on (a board's old and new folder, a stage) is
// named relative to the log folder and looked at the moment it is acted
// on, with the check a journal's folders pass: a safe relative folder,
// and no symbolic link on its way from the log folder down.
bool soundFolder(const std::string& logPath, const std::string& rel)
{
    return pathBelow(logPath, rel, true) == PathBelow::Sound;
}

// Sets the board's own files in from aside into stage, taking up what a
// cut-off earlier call left: the files already in stage stay there. Staged
// when stage holds the board's files, Nothing when there were none, Back
// when they could not all be set aside (those set aside went back).
FolderMove setAside(const fs::path& from, const fs::path& stage)
{
    const bool begun = existsNoFollow(stage);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(from, ec);
    if (!fs::is_directory(st))
        return begun ? FolderMove::Staged : FolderMove::Nothing;
    // Only the board's own files: a board nested in its folder did not
    // move, and keeps its folder where it is.
    std::vector<fs::path> own;
    bool ok = boardOwnEntries(from, own);
    if (ok && !own.empty())
        ok = fs::create_directories(stage, ec) || fs::is_directory(stage, ec);
    for (size_t k = 0; ok && k < own.size(); ++k) {
        ok = MoveFileShell((from / own[k]).string(), (stage / own[k]).string()) == 0;
        probe("entry-set-aside");
    }
    if (!ok) {
        size_t landed = 0;
        if (existsNoFollow(stage))
            mergeInto(stage, from, landed);
        if (existsNoFollow(stage))
            removeEmptyFolders(stage);
        return FolderMove::Back;
    }
    removeEmptiedBoardFolder(from);
    return begun || !own.empty() ? FolderMove::Staged : FolderMove::Nothing;
}

}  // namespace

void setLogFolderMoveProbe(void (*p)(const char* step)) { g_probe = p; }

bool mergeLogFolder(const std::string& from, const std::string& to, size_t* landed)
{
    size_t count = 0;
    const bool ok = mergeInto(fs::u8path(withoutTrailingSlash(from)), fs::u8path(withoutTrailingSlash(to)), count);
    if (landed)
        *landed = count;
    return ok;
}

FolderMove planFolderMove(const std::string& logPath, const std::string& from, const std::string& to)
{
    if (from == to)
        return FolderMove::Nothing;
    switch (pathBelow(logPath, from, true)) {
    case PathBelow::Unsafe:
        return FolderMove::Nothing;
    case PathBelow::Link:
        return FolderMove::Link;
    case PathBelow::Sound:
        break;
    }
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(placeOf(logPath, from), ec)))
        return FolderMove::Nothing;
    return isSafeRelativePath(to, true) ? FolderMove::Pending : FolderMove::Refused;
}

bool runFolderMoves(const std::string& logPath, const std::string& stageName, std::vector<FolderMoveStep>& steps,
                    const std::function<bool()>& save)
{
    auto place = [&logPath](const std::string& rel) { return placeOf(logPath, rel); };

    // Every folder is set aside first, so that no move lands in a folder
    // that another move of the same batch is about to take away.
    const bool pending = std::any_of(steps.begin(), steps.end(),
                                     [](const FolderMoveStep& s) { return s.state == FolderMove::Pending; });
    if (pending) {
        std::error_code ec;
        if (soundFolder(logPath, stageName + "/"))
            fs::create_directories(place(stageName + "/"), ec);
        for (size_t i = 0; i < steps.size(); ++i) {
            FolderMoveStep& s = steps[i];
            if (s.state != FolderMove::Pending)
                continue;
            // Looked at again as it is set aside: every folder on the way,
            // the stage's too.
            const PathBelow way = pathBelow(logPath, s.from, true);
            if (way == PathBelow::Link)
                s.state = FolderMove::Link;
            else if (way == PathBelow::Unsafe || !isSafeRelativePath(s.to, true))
                s.state = FolderMove::Refused;
            else if (!soundFolder(logPath, stageFolderOf(stageName, i)))
                s.state = FolderMove::Back;  // nothing was set aside
            else
                s.state = setAside(place(s.from), place(stageFolderOf(stageName, i)));
        }
        if (!save())
            return false;
        probe("set-aside");
    }

    for (size_t i = 0; i < steps.size(); ++i) {
        FolderMoveStep& s = steps[i];
        const std::string stageFolder = stageFolderOf(stageName, i);
        const fs::path stage = place(stageFolder);
        const bool stageSound = soundFolder(logPath, stageFolder);
        if (s.state == FolderMove::Staged) {
            // A stage that is gone was merged before a cut.
            size_t landed = 0;
            if (!existsNoFollow(stage) ||
                (stageSound && soundFolder(logPath, s.to) && mergeInto(stage, place(s.to), landed))) {
                s.state = FolderMove::Moved;
                probe("merged");
                continue;
            }
            s.state = landed > 0 ? FolderMove::Split : FolderMove::Back;
            if (!save())
                return false;
        }
        // What could not be merged goes back where it was; whatever cannot
        // stays set aside for settleLeftovers.
        if ((s.state == FolderMove::Back || s.state == FolderMove::Split) && existsNoFollow(stage) && stageSound &&
            soundFolder(logPath, s.from)) {
            size_t landed = 0;
            mergeInto(stage, place(s.from), landed);
        }
    }

    // The folders above the moved ones (the old servers' folders) go when
    // they are left empty; the log folder itself never does.
    for (const FolderMoveStep& s : steps) {
        if (s.state != FolderMove::Moved && s.state != FolderMove::Split)
            continue;
        const std::string parent = parentFolder(s.from);
        if (parent.empty() || !soundFolder(logPath, parent))
            continue;
        const fs::path p = place(parent);
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(p, ec)) && fs::is_empty(p, ec) && !ec)
            fs::remove(p, ec);
    }
    std::error_code ec;
    if (isSafePathSegment(stageName))
        fs::remove(place(stageName + "/"), ec);  // only when empty
    return true;
}

bool settleLeftover(const std::string& logPath, const std::string& stageName, size_t index, const std::string& to)
{
    const std::string stageFolder = stageFolderOf(stageName, index);
    const fs::path stage = placeOf(logPath, stageFolder);
    if (existsNoFollow(stage) && soundFolder(logPath, stageFolder) && soundFolder(logPath, to)) {
        size_t landed = 0;
        mergeInto(stage, placeOf(logPath, to), landed);
    }
    if (existsNoFollow(stage))
        return false;
    std::error_code ec;
    if (isSafePathSegment(stageName))
        fs::remove(placeOf(logPath, stageName + "/"), ec);  // only when empty
    return true;
}

std::string replaceUrlsOnce(std::string_view text, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    // Per pair: how much of it is its scheme and server, read in any letter
    // case; the path after it counts as written. A board's address (ending
    // in "/") matches only where what follows it still lies in the board.
    struct Pattern {
        const std::pair<std::string, std::string>* pair;
        size_t server;
        bool board;
    };
    std::vector<Pattern> patterns;
    for (const auto& pair : pairs) {
        const std::string& from = pair.first;
        if (from.empty())
            continue;
        const size_t scheme = from.find("://");
        const size_t path = scheme == std::string::npos ? 0 : from.find('/', scheme + 3);
        patterns.push_back({&pair, path == std::string::npos ? from.size() : path,
                            from.back() == '/' && UrlIsInBoard(from, from)});
    }
    // True when text, from at on, goes on inside the board of from: it ends
    // there, or names a file, or one of the folders the board keeps its
    // threads in; a folder of any other name is a board nested in it.
    auto staysInBoard = [&text](const std::string& from, size_t at) {
        const size_t end = text.find_first_of("/\t\r\n= ", at);
        if (end == std::string_view::npos || text[end] != '/' || end == at)
            return true;
        return UrlIsInBoard(from + std::string(text.substr(at, end + 1 - at)), from);
    };

    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const Pattern* best = nullptr;
        for (const Pattern& p : patterns) {
            const std::string& from = p.pair->first;
            if (from.size() > text.size() - i || (best && best->pair->first.size() >= from.size()))
                continue;
            if (sjisEqualNoCase(text.substr(i, p.server), std::string_view(from).substr(0, p.server)) &&
                text.substr(i + p.server, from.size() - p.server) == std::string_view(from).substr(p.server) &&
                (!p.board || staysInBoard(from, i + from.size())))
                best = &p;
        }
        if (best) {
            out += best->pair->second;
            i += best->pair->first.size();
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t step = isSjisLead(c) && i + 1 < text.size() ? 2 : 1;
        out.append(text.substr(i, step));
        i += step;
    }
    return out;
}

LogFolderDeletion checkBoardLogFolder(const std::string& logPath, const std::string& relativeFolder)
{
    const std::string rel = withoutTrailingSlash(relativeFolder);
    if (!isSafeRelativePath(rel, false) || rel.find('/') == std::string::npos)
        return LogFolderDeletion::Refused;
    std::error_code ec;
    const fs::path root = fs::u8path(withoutTrailingSlash(logPath));
    const fs::path realRoot = fs::canonical(root, ec);
    if (ec)
        return LogFolderDeletion::Missing;
    // Folder by folder, without following a link: a link anywhere on the way
    // could lead the deletion outside the log folder.
    fs::path folder = root;
    for (const fs::path& segment : fs::u8path(rel)) {
        folder /= segment;
        const fs::file_status st = fs::symlink_status(folder, ec);
        if (ec || st.type() == fs::file_type::not_found)
            return LogFolderDeletion::Missing;
        if (fs::is_symlink(st) || !fs::is_directory(st))
            return LogFolderDeletion::Refused;
    }
    const fs::path real = fs::canonical(folder, ec);
    if (ec || real != realRoot / fs::u8path(rel))
        return LogFolderDeletion::Refused;
    return LogFolderDeletion::Ready;
}

LogFolderDeletion deleteBoardLogFolder(const std::string& logPath, const std::string& relativeFolder)
{
    const LogFolderDeletion check = checkBoardLogFolder(logPath, relativeFolder);
    if (check != LogFolderDeletion::Ready)
        return check;
    // The board's own files only: the folder of a board nested in it, with
    // all it holds, stays.
    const fs::path folder =
        fs::u8path(withoutTrailingSlash(logPath)) / fs::u8path(withoutTrailingSlash(relativeFolder));
    std::vector<fs::path> own;
    if (!boardOwnEntries(folder, own))
        return LogFolderDeletion::Failed;
    bool ok = true;
    for (const fs::path& entry : own) {
        std::error_code ec;
        fs::remove_all(folder / entry, ec);
        ok = ok && !ec;
    }
    removeEmptiedBoardFolder(folder);
    return ok ? LogFolderDeletion::Deleted : LogFolderDeletion::Failed;
}
