#include "mainwin/app/TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

int emptyTempFolder(const std::string& folder)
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
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        if (::unlinkat(dirFd, e->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);  // closes dirFd too
    return removed;
}

int emptyTempFolder(const std::string& folder, const std::string& root)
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
    return emptyTempFolder(folder);
}
