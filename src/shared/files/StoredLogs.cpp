#include "shared/files/StoredLogs.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/text/UrlHelpers.h"

namespace fs = std::filesystem;

namespace {

// The folders of the log folder by the server they name
// (ServerOfLogFolderName), each list in byte order. Read once per state of the log
// folder: a list of many threads asks for the same servers again and again,
// and the folders change only when one is made, renamed or removed, which
// changes the log folder's time.
class ServerFolderIndex {
public:
    std::vector<std::string> foldersOf(const std::string& server)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::error_code ec;
        const fs::path root = fs::u8path(Cfg.LogPath);
        const auto stamp = fs::last_write_time(root, ec);
        if (ec)
            return {};
        if (root_ != Cfg.LogPath || stamp != stamp_)
            rebuild(root, stamp);
        const auto it = byServer_.find(server);
        return it == byServer_.end() ? std::vector<std::string>() : it->second;
    }

private:
    void rebuild(const fs::path& root, fs::file_time_type stamp)
    {
        root_ = Cfg.LogPath;
        stamp_ = stamp;
        byServer_.clear();
        std::error_code ec;
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code dirError;
            if (!it->is_directory(dirError))
                continue;
            const std::string name = it->path().filename().string();
            if (!isSafePathSegment(name))
                continue;
            const std::string server = ServerOfLogFolderName(name);
            if (!server.empty())
                byServer_[server].push_back(name);
        }
        for (auto& [server, names] : byServer_)
            std::sort(names.begin(), names.end());
    }

    std::mutex mutex_;
    std::string root_;
    fs::file_time_type stamp_{};
    std::map<std::string, std::vector<std::string>> byServer_;
};

// The folders of the log folder that hold the files of server (a server
// folder as UrlToLogFolder names it): server itself first when it is there,
// then the other spellings of it in byte order.
std::vector<std::string> serverFolders(const std::string& server)
{
    static ServerFolderIndex index;
    std::vector<std::string> folders;
    // Its own folder, whatever its name reads as without a scheme ("h:443"
    // of an http server on port 443).
    std::error_code ec;
    if (fs::is_directory(fs::u8path(Cfg.LogPath + server), ec))
        folders.push_back(server);
    for (std::string& name : index.foldersOf(server))
        if (name != server)
            folders.push_back(std::move(name));
    return folders;
}

// True when own (a file, or a folder when wantFolder) is there under its
// own path. Asked first, so that the usual case looks no further.
bool storedAsIs(const std::string& own, bool wantFolder)
{
    if (own.empty() || Cfg.LogPath.empty())
        return false;
    std::error_code ec;
    const fs::file_status st = fs::status(fs::u8path(Cfg.LogPath + own), ec);
    return wantFolder ? fs::is_directory(st) : fs::is_regular_file(st);
}

// Every stored spelling of the relative path own (a file, or a folder when
// wantFolder), own itself first when it is there: own's path below its
// server in each folder of that server. Only the server's spelling differs;
// the path below it is the server's to read, letter case and all, so each
// spelling costs one look at one path, never a listing of a folder.
std::vector<std::string> storedSpellings(const std::string& own, bool wantFolder)
{
    std::vector<std::string> out;
    if (own.empty() || Cfg.LogPath.empty())
        return out;
    const size_t slash = own.find('/');
    if (slash == std::string::npos || slash + 1 >= own.size())
        return out;
    const std::string below = own.substr(slash);
    for (const std::string& folder : serverFolders(own.substr(0, slash))) {
        std::string path = folder + below;
        if (storedAsIs(path, wantFolder))
            out.push_back(std::move(path));
    }
    return out;
}

long long sizeOf(const std::string& relPath)
{
    std::error_code ec;
    const auto size = fs::file_size(fs::u8path(Cfg.LogPath + relPath), ec);
    return ec ? -1 : static_cast<long long>(size);
}

// The stored logs of the thread whose own log path is own: own first, then
// the others by size, the longest log holding the most posts.
std::vector<std::string> storedThreadLogsAt(const std::string& own)
{
    std::vector<std::string> logs = storedSpellings(own, false);
    const auto others = std::find_if(logs.begin(), logs.end(), [&own](const std::string& p) { return p != own; });
    std::stable_sort(others, logs.end(),
                     [](const std::string& a, const std::string& b) { return sizeOf(a) > sizeOf(b); });
    return logs;
}

}  // namespace

std::vector<std::string> StoredThreadLogs(std::string_view datUrl)
{
    return storedThreadLogsAt(DatUrlToLogPath(datUrl));
}

std::string StoredThreadLog(std::string_view datUrl)
{
    const std::string own = DatUrlToLogPath(datUrl);
    if (storedAsIs(own, false))
        return own;
    const std::vector<std::string> logs = storedThreadLogsAt(own);
    return logs.empty() ? std::string() : logs.front();
}

std::vector<std::string> StoredLogFolders(std::string_view boardUrl)
{
    return storedSpellings(UrlToLogFolder(boardUrl), true);
}

std::string StoredLogFolder(std::string_view boardUrl)
{
    const std::string own = UrlToLogFolder(boardUrl);
    if (storedAsIs(own, true))
        return own;
    const std::vector<std::string> folders = storedSpellings(own, true);
    return folders.empty() ? std::string() : folders.front();
}

std::string BoardLogFolderOf(std::string_view boardUrl)
{
    const std::string stored = StoredLogFolder(boardUrl);
    return stored.empty() ? UrlToLogFolder(boardUrl) : stored;
}

bool LogPathNamesThread(std::string_view relPath, std::string_view datUrl)
{
    const std::string own = DatUrlToLogPath(datUrl);
    if (own.empty() || relPath.empty())
        return false;
    if (relPath == own)
        return true;
    // Another spelling of the server in the first folder, the same path
    // below it, as storedSpellings looks.
    const size_t slash = relPath.find('/');
    const size_t ownSlash = own.find('/');
    if (slash == std::string_view::npos || ownSlash == std::string::npos)
        return false;
    return relPath.substr(slash) == std::string_view(own).substr(ownSlash) &&
           ServerOfLogFolderName(relPath.substr(0, slash)) == std::string_view(own).substr(0, ownSlash);
}
