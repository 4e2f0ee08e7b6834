/*
 * Lists the files below a log folder. walkLogFolder opens the root, steps down to the subfolder
 * one segment at a time and hands the open descriptor to Walk::folder, which calls itself for each
 * folder inside and appends to one shared vector. Folders are opened relative to their parent's
 * descriptor; only the check on a link's target goes back to a path. There is no error result:
 * whatever cannot be opened or looked at is left out.
 */
#include "dialogs/LogFolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

struct Walk {
    std::string realRoot;  // the root with every link resolved, ending in "/"
    bool withStat = true;
    // Points at walkLogFolder's own vector and must be set before folder() runs, which uses it
    // unchecked.
    std::vector<LogFolderFile>* out = nullptr;

    // The "/" at the end of realRoot keeps out neighbours with a longer name: with the root
    // "/a/log/", the path "/a/log2/x" does not match. A link whose target is missing fails in
    // realpath and counts as outside.
    bool insideRoot(const std::string& absolute) const
    {
        char buf[PATH_MAX];
        if (!::realpath(absolute.c_str(), buf))
            return false;
        const std::string real(buf);
        return real.size() > realRoot.size() && real.compare(0, realRoot.size(), realRoot) == 0;
    }

    // Takes over dirFd: closedir closes it, or the close below when fdopendir fails. absolute ends
    // in "/", and so does rel unless it is empty.
    void folder(int dirFd, const std::string& absolute, const std::string& rel)
    {
        DIR* dir = ::fdopendir(dirFd);
        if (!dir) {
            ::close(dirFd);
            return;
        }
        struct Entry {
            std::string name;
            unsigned char type;
        };
        // readdir gives no fixed order, so the names are copied and sorted before any is handled.
        std::vector<Entry> names;
        while (const dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            names.push_back({e->d_name, e->d_type});
        }
        std::sort(names.begin(), names.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        // Still owned by dir, so it is not closed on its own and dir has to stay open until the
        // loop ends.
        const int fd = ::dirfd(dir);
        for (const Entry& e : names) {
            unsigned char type = e.type;
            struct stat st {};
            bool haveStat = false;
            // Some file systems report no type, and then only a stat can tell. Otherwise the call
            // is spent just on plain files whose size and time are wanted.
            if (type == DT_UNKNOWN || (withStat && type == DT_REG)) {
                if (::fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                haveStat = true;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                // O_NOFOLLOW makes the open fail if the folder has been replaced by a link since
                // it was listed.
                const int sub = ::openat(fd, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0)
                    folder(sub, absolute + e.name + "/", rel + e.name + "/");
                continue;
            }
            if (type == DT_LNK) {
                // Followed only to a plain file inside the root.
                struct stat target {};
                if (::fstatat(fd, e.name.c_str(), &target, 0) != 0 || !S_ISREG(target.st_mode))
                    continue;
                if (!insideRoot(absolute + e.name))
                    continue;
                // Size and time are the target's, not those of the link itself.
                st = target;
                haveStat = true;
            } else if (type != DT_REG) {
                continue;
            }
            LogFolderFile f;
            f.relPath = rel + e.name;
            if (haveStat) {
                f.size = static_cast<int64_t>(st.st_size);
                f.mtime = st.st_mtime;
            }
            out->push_back(std::move(f));
        }
        ::closedir(dir);
    }
};

}  // namespace

std::vector<LogFolderFile> walkLogFolder(const std::string& root, const std::string& subfolder, bool withStat)
{
    std::vector<LogFolderFile> files;
    if (root.empty())
        return files;
    char buf[PATH_MAX];
    if (!::realpath(root.c_str(), buf))
        return files;
    Walk w;
    w.realRoot = std::string(buf);
    if (w.realRoot.back() != '/')
        w.realRoot += '/';
    w.withStat = withStat;
    w.out = &files;
    std::string rootPath = root;
    if (rootPath.back() != '/')
        rootPath += '/';
    // The root itself may be a link (a log folder kept on another disk);
    // below it nothing is followed.
    int fd = ::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return files;
    std::string rel;
    if (!subfolder.empty()) {
        // Walked segment by segment, never through a link.
        size_t pos = 0;
        // Empty segments are skipped: "host//board/" opens "host", then "board", and leaves rel as
        // "host/board/". A "." or ".." segment gives an empty list.
        while (pos < subfolder.size()) {
            size_t slash = subfolder.find('/', pos);
            if (slash == std::string::npos)
                slash = subfolder.size();
            const std::string seg = subfolder.substr(pos, slash - pos);
            pos = slash + 1;
            if (seg.empty())
                continue;
            if (seg == "." || seg == "..") {
                ::close(fd);
                return files;
            }
            const int sub = ::openat(fd, seg.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(fd);
            if (sub < 0)
                return files;
            fd = sub;
            rel += seg + "/";
        }
    }
    // folder() closes fd.
    w.folder(fd, rootPath + rel, rel);
    return files;
}
