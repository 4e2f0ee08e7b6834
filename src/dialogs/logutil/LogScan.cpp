#include "dialogs/logutil/LogScan.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <unordered_map>

#include "dialogs/LogFolderWalk.h"
#include "model/fetch/DatLine.h"
#include "model/lists/BookmarkTree.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/StringList.h"
#include "shared/text/TextHelpers.h"
#include "shared/files/StoredLogs.h"
#include "shared/text/UrlHelpers.h"

namespace {

std::string lastSegment(std::string_view s)
{
    while (!s.empty() && s.back() == '/')
        s.remove_suffix(1);
    const size_t slash = s.rfind('/');
    return std::string(slash == std::string_view::npos ? s : s.substr(slash + 1));
}

bool isLogName(std::string_view name)
{
    return (name.size() >= 4 && name.substr(name.size() - 4) == ".dat") || name.find("b.txt") != std::string_view::npos;
}

// The first line of a log, at most 10,238 bytes.
std::string firstLine(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    std::string buf;
    if (fd < 0) {
        // A link inside the log folder (the walk has checked where it leads).
        const int fd2 = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd2 < 0)
            return buf;
        buf.resize(10238);
        const ssize_t n = ::read(fd2, buf.data(), buf.size());
        ::close(fd2);
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    } else {
        buf.resize(10238);
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        ::close(fd);
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    const size_t end = buf.find_first_of("\r\n");
    if (end != std::string::npos)
        buf.resize(end);
    return buf;
}

std::string titleOf(const std::string& line)
{
    if (line.empty())
        return {};
    DatFields f;
    if (line.find("<>") != std::string::npos)
        ParseDatLine(line, 0, CountOccurrences("<>", line), std::string_view(), f);
    else
        ParseDatLine(line, 1, CountOccurrences(",", line), std::string_view(), f);
    return f.title;
}

// The identity of a log: its dat file name, and the path below the log
// folder that a thread's address gives for it (DatUrlToLogPath), any
// past-log folders taken out ("host/board/kako/1000/KEY.dat" is the log of
// "host/board/KEY.dat"). The path is empty for a log without a host and a
// board folder, which no address names.
struct LogIdentity {
    std::string datFile, logPath;
};

LogIdentity identityOf(const std::string& relPath)
{
    LogIdentity id;
    const size_t slash = relPath.rfind('/');
    id.datFile = relPath.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string folder = slash == std::string::npos ? std::string() : relPath.substr(0, slash);
    for (size_t p = folder.find("/kako"); p != std::string::npos; p = folder.find("/kako", p + 1)) {
        if (p + 5 == folder.size() || folder[p + 5] == '/') {
            folder.resize(p);
            break;
        }
    }
    if (folder.find('/') != std::string::npos)
        id.logPath = folder + "/" + id.datFile;
    return id;
}

// True when a dat URL (or a list line's name) names the log: the thread at
// that address keeps its log in this file, under its own path or under an
// earlier spelling of its address (LogPathNamesThread). The log path holds
// the server and every folder whole, so a board in a folder of another
// server's path, or nested in this board, names another log.
bool names(std::string_view url, const LogIdentity& id)
{
    return !id.logPath.empty() && lastSegment(url) == id.datFile && LogPathNamesThread(id.logPath, url);
}

// Lines indexed by the dat file name their URL ends in.
using LineIndex = std::unordered_map<std::string, std::vector<int>>;

LineIndex indexTreeLines(const StringList* lines)
{
    LineIndex idx;
    if (!lines)
        return idx;
    for (int i = 0; i < lines->count(); ++i) {
        const BookmarkFields f = parseBookmarkLine((*lines)[i]);
        if (!f.isFolder() && !f.url.empty())
            idx[lastSegment(f.url)].push_back(i);
    }
    return idx;
}

}  // namespace

LogScanResult scanLogs(const LogScanInput& in, const std::function<void(int, int)>& progress)
{
    LogScanResult result;
    std::vector<LogFolderFile> files = walkLogFolder(in.logRoot);
    // Oldest first by time, then size and path, as the listing lines sort.
    std::sort(files.begin(), files.end(), [](const LogFolderFile& a, const LogFolderFile& b) {
        if (a.mtime != b.mtime)
            return a.mtime < b.mtime;
        if (a.size != b.size)
            return std::to_string(a.size) < std::to_string(b.size);
        return a.relPath < b.relPath;
    });

    const LineIndex favourites = indexTreeLines(in.favourites);
    const LineIndex store = indexTreeLines(in.store);
    struct PoolLine {
        int kind;
        std::string key;
        bool used = false;
    };
    std::vector<PoolLine> pool;
    LineIndex poolIndex;
    for (const LogScanInput::Net& net : in.nets) {
        if (!net.resLines)
            continue;
        for (const std::string& line : net.resLines->lines()) {
            const size_t eq = line.find('=');
            std::string key = line.substr(0, eq);
            poolIndex[lastSegment(key)].push_back(static_cast<int>(pool.size()));
            pool.push_back({net.kind, std::move(key)});
        }
    }
    auto findTree = [](const LineIndex& idx, const StringList* lines, const LogIdentity& id) {
        const auto it = idx.find(id.datFile);
        if (it == idx.end())
            return false;
        for (int i : it->second)
            if (names(parseBookmarkLine((*lines)[i]).url, id))
                return true;
        return false;
    };

    int64_t kept = 0;
    // The titles (one first line per log) are read on a few threads; the
    // marks and the clearing rule then walk the logs in order.
    std::vector<std::string> titles(files.size());
    {
        std::atomic<size_t> next{0};
        std::atomic<int> read{0};
        auto reader = [&] {
            for (size_t i; (i = next.fetch_add(1)) < files.size();) {
                if (isLogName(lastSegment(files[i].relPath)))
                    titles[i] = titleOf(firstLine(in.logRoot + files[i].relPath));
                read.fetch_add(1, std::memory_order_relaxed);
            }
        };
        const unsigned hw = std::thread::hardware_concurrency();
        const int count = static_cast<int>(std::clamp(hw == 0 ? 2u : hw, 1u, 4u));
        std::vector<std::thread> pool;
        for (int t = 1; t < count && files.size() > 64; ++t)
            pool.emplace_back(reader);
        reader();
        for (std::thread& t : pool)
            t.join();
    }
    const int total = static_cast<int>(files.size());
    int done = 0;
    for (auto f = files.rbegin(); f != files.rend(); ++f, ++done) {
        if (progress && done % 2000 == 0)
            progress(done, total);
        const std::string name = lastSegment(f->relPath);
        if (!isLogName(name))
            continue;
        LogEntry e;
        e.size = f->size;
        e.mtime = f->mtime;
        e.relPath = f->relPath;
        e.title = std::move(titles[static_cast<size_t>(files.rend() - f - 1)]);
        result.totalSize += e.size;

        const LogIdentity id = identityOf(f->relPath);
        bool protectedLog = false;
        if (findTree(favourites, in.favourites, id)) {
            e.status += "B";
            protectedLog = true;
        }
        if (findTree(store, in.store, id)) {
            e.status += "S";
            protectedLog = true;
        }
        if (const auto it = poolIndex.find(id.datFile); it != poolIndex.end()) {
            for (int i : it->second) {
                PoolLine& p = pool[static_cast<size_t>(i)];
                if (p.used || !names(p.key, id))
                    continue;
                // One registered line serves one log, the newest.
                p.used = true;
                e.kind = p.kind;
                e.key = p.key;
                e.status = "G" + e.status + "-" + std::to_string(p.kind);
                break;
            }
        }
        if (in.limitBytes > 0 && !protectedLog && kept > in.limitBytes) {
            e.candidate = true;
            e.status = "*" + e.status;
        } else {
            kept += e.size;
        }
        result.logs.push_back(std::move(e));
    }
    if (progress)
        progress(total, total);
    return result;
}

std::string formatLogTime(time_t t)
{
    struct tm tmv {};
    localtime_r(&t, &tmv);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
                  tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    return buf;
}

std::string formatMegabytes(int64_t bytes)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(bytes) * 0.0009765625 * 0.001);
    return buf;
}

std::string formatThousands(int64_t n)
{
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string formatSelectionSize(int64_t bytes)
{
    const double mb = static_cast<double>(bytes) * 0.0009765625 * 0.001;
    const double kb = static_cast<double>(bytes) * 0.0009765625;
    char buf[64];
    if (mb >= 1)
        std::snprintf(buf, sizeof buf, "%.2fMB", mb);
    else if (kb >= 1)
        std::snprintf(buf, sizeof buf, "%.2fKB", kb);
    else
        std::snprintf(buf, sizeof buf, "%lldBytes", static_cast<long long>(bytes));
    return buf;
}

namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void (*g_moveProbe)(const char*) = nullptr;

}  // namespace

void setLogMoveProbe(void (*probe)(const char*)) { g_moveProbe = probe; }

bool moveLogToTemp(const std::string& logRoot, const std::string& relPath, const std::string& tempFolder,
                   std::string* movedTo)
{
    if (movedTo)
        movedTo->clear();
    const std::string log = logRoot + relPath;
    struct stat st {};
    if (::lstat(log.c_str(), &st) != 0)
        return true;
    const std::string name = lastSegment(relPath);
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    const size_t logDot = log.rfind('.');
    const std::string idx = (dot == std::string::npos || logDot == std::string::npos) ? std::string()
                                                                                      : log.substr(0, logDot) + ".idx";
    const bool hasIdx = !idx.empty() && idx != log && exists(idx);
    for (int n = 1; n < 10000; ++n) {
        const std::string suffix = n == 1 ? std::string() : "~" + std::to_string(n);
        const std::string target = tempFolder + stem + suffix + ext;
        const std::string idxTarget = tempFolder + stem + suffix + ".idx";
        if (exists(target) || (hasIdx && exists(idxTarget)))
            continue;
        // The index goes first: stopped between the two moves, the log
        // stays whole without its index, never an index without its log.
        if (hasIdx && !renameNoReplace(idx, idxTarget)) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (hasIdx && g_moveProbe)
            g_moveProbe("index-moved");
        if (!renameNoReplace(log, target)) {
            const int e = errno;
            if (hasIdx)
                renameNoReplace(idxTarget, idx);
            if (e == EEXIST)
                continue;
            return false;
        }
        if (movedTo)
            *movedTo = target;
        return true;
    }
    return false;
}

bool folderLiesInside(const std::string& folder, const std::string& root)
{
    char a[PATH_MAX], b[PATH_MAX];
    if (!::realpath(folder.c_str(), a) || !::realpath(root.c_str(), b))
        return false;
    std::string f(a), r(b);
    if (r.back() != '/')
        r += '/';
    return f.size() > r.size() && f.compare(0, r.size(), r) == 0;
}
