#include "mainwin/app/TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Every argument on the command line of a running process of this user
// (what /proc shows of it: at most the first 256 KiB of each).
std::set<std::string> argumentsOfOwnProcesses()
{
    std::set<std::string> arguments;
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return arguments;
    DIR* proc = ::fdopendir(procFd);
    if (!proc) {
        ::close(procFd);
        return arguments;
    }
    const uid_t me = ::geteuid();
    const std::string self = std::to_string(::getpid());
    while (const dirent* e = ::readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0])) || self == e->d_name)
            continue;
        struct stat st {};
        if (::fstatat(procFd, e->d_name, &st, 0) != 0 || st.st_uid != me)
            continue;
        const int fd = ::openat(procFd, (std::string(e->d_name) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        std::string line;
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            line.append(buffer, size_t(got));
            if (line.size() >= (size_t(256) << 10))
                break;
        }
        ::close(fd);
        for (size_t from = 0; from < line.size();) {
            size_t end = line.find('\0', from);
            if (end == std::string::npos)
                end = line.size();
            if (end > from)
                arguments.insert(line.substr(from, end - from));
            from = end + 1;
        }
    }
    ::closedir(proc);  // closes procFd too
    return arguments;
}

}  // namespace

int emptyTempFolder(const std::string& folder, const std::set<std::string>& keep)
{
    if (folder.empty() || folder.back() != '/')
        return -1;
    // Every step goes through the folder's descriptor, so a name swapped for
    // a link meanwhile is still never followed. The final "/" goes: with it
    // the path would be resolved through a link.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const int dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return -1;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return -1;
    }
    const uid_t me = ::geteuid();
    // A file is named on a command line as the folder was given, or by the
    // folder's resolved path.
    std::string realFolder;
    if (char r[PATH_MAX]; ::realpath(path.c_str(), r))
        realFolder = std::string(r) + (std::strcmp(r, "/") == 0 ? "" : "/");
    const std::set<std::string> inUse = argumentsOfOwnProcesses();
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        if (keep.count(e->d_name) || inUse.count(folder + e->d_name) ||
            (!realFolder.empty() && inUse.count(realFolder + e->d_name)))
            continue;
        if (::unlinkat(dirFd, e->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);  // closes dirFd too
    return removed;
}

int emptyTempFolder(const std::string& folder, const std::string& root, const std::set<std::string>& keep)
{
    char f[PATH_MAX], r[PATH_MAX];
    if (folder.empty() || root.empty() || !::realpath(folder.c_str(), f) || !::realpath(root.c_str(), r))
        return -1;
    std::string realFolder(f), realRoot(r);
    if (realRoot.back() != '/')
        realRoot += '/';
    if (realFolder.size() <= realRoot.size() || realFolder.compare(0, realRoot.size(), realRoot) != 0)
        return -1;
    // The folder as named is emptied: a folder that is itself a link is
    // still left alone there.
    return emptyTempFolder(folder, keep);
}
