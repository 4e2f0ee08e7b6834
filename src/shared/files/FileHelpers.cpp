/*
 * Moves files and folders, lists a folder tree as text and reads text built into the program.
 * MoveFileShell checks the paths and creates the target's parent, then moveEntry does the work,
 * calling itself to merge folders and handing everything that is not a folder to
 * MoveFileReplacing. The moving functions return 0 or an errno value, and a move that fails midway
 * is not rolled back. A plain rename is tried first; copying is the fallback between file systems.
 */
#include "shared/files/FileHelpers.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "platform/files/StringList.h"

namespace fs = std::filesystem;

namespace {

// The root "/" becomes empty here, which MoveFileShell then refuses with EINVAL.
std::string withoutTrailingSlashes(std::string path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

// Callers read 0 as success, so a failure without a code is turned into EIO.
int errorOf(const std::error_code& ec)
{
    return ec.value() != 0 ? ec.value() : EIO;
}

// Moves a directory whose target does not exist across file systems.
int copyThenRemove(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec)
        return errorOf(ec);
    // Reached only after the whole copy succeeded, so a failed copy leaves the source complete.
    fs::remove_all(from, ec);
    return ec ? errorOf(ec) : 0;
}

int moveEntry(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    // The link itself is examined, not its target: a link to a folder is moved as a link and never
    // merged.
    const fs::file_status src = fs::symlink_status(from, ec);
    if (ec || !fs::exists(src))
        return ENOENT;
    const fs::file_status dst = fs::symlink_status(to, ec);

    if (fs::is_directory(src) && fs::is_directory(dst)) {
        // Merge into the existing folder, entry by entry.
        std::vector<fs::path> entries;
        // The names are gathered first because moving entries while iterating would change the
        // folder being read.
        for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path().filename());
        if (ec)
            return errorOf(ec);
        for (const fs::path& name : entries) {
            if (const int rc = moveEntry(from / name, to / name))
                return rc;
        }
        // Removes only an empty folder, so an entry that appeared during the merge makes this fail
        // instead of being deleted.
        fs::remove(from, ec);
        return ec ? errorOf(ec) : 0;
    }
    if (fs::exists(dst) && (fs::is_directory(src) || fs::is_directory(dst)))
        return fs::is_directory(dst) ? EISDIR : ENOTDIR;

    if (!fs::is_directory(src))
        return MoveFileReplacing(from, to);
    fs::rename(from, to, ec);
    if (!ec)
        return 0;
    if (ec.value() != EXDEV)
        return errorOf(ec);
    return copyThenRemove(from, to);
}

std::string formatLocalTime(time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace

int MoveFileReplacing(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec)
        return 0;
    if (ec.value() != EXDEV)
        return errorOf(ec);
    if (fs::is_symlink(fs::symlink_status(from, ec))) {
        ec.clear();
        // copy_symlink does not overwrite, so whatever stands at the target has to go first; a
        // missing target is no error here.
        fs::remove(to, ec);
        if (!ec)
            fs::copy_symlink(from, to, ec);
    } else if (!copyFileOver(from.string(), to.string())) {
        // Replaced as a rename replaces: a link at to is never written
        // through (out of the folder it stands in).
        return errno != 0 ? errno : EIO;
    }
    if (ec)
        return errorOf(ec);
    fs::remove(from, ec);
    return ec ? errorOf(ec) : 0;
}

int MoveFileShell(const std::string& from, const std::string& to)
{
    const std::string src = withoutTrailingSlashes(from);
    const std::string dst = withoutTrailingSlashes(to);
    if (src.empty() || dst.empty())
        return EINVAL;

    std::error_code ec;
    if (!fs::exists(fs::symlink_status(src, ec)))
        return ENOENT;
    // Moving a folder onto itself or into itself is refused.
    const fs::path srcAbs = fs::weakly_canonical(src, ec);
    const fs::path dstAbs = fs::weakly_canonical(dst, ec);
    if (ec)
        return errorOf(ec);
    const std::string srcText = srcAbs.string();
    const std::string dstText = dstAbs.string();
    // The added slash keeps siblings apart: moving "/a/b" to "/a/b/c" is refused, while "/a/bc" is
    // allowed.
    if (dstText == srcText || dstText.compare(0, srcText.size() + 1, srcText + "/") == 0)
        return EINVAL;

    const fs::path parent = fs::path(dst).parent_path();
    if (!parent.empty() && !ensureFolder(parent.string()))
        return EACCES;
    // The paths as given are used, not the resolved ones, so a link named as the source is moved
    // itself.
    return moveEntry(src, dst);
}

void ListFilesRecursive(const std::string& folder, std::string& out, int64_t& total)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    // Closed before the recursion below, so a deep tree does not hold one open handle per level.
    closedir(dir);
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        // Joined without a slash: folder must be empty or end in "/", as the recursive call
        // ensures.
        const std::string path = folder + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            ListFilesRecursive(path + "/", out, total);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat target {};
            if (stat(path.c_str(), &target) == 0) {
                // Links to folders are skipped, which keeps a link cycle from recursing forever. A
                // link to a file is listed with its target's size and time, a dangling one with
                // its own.
                if (S_ISDIR(target.st_mode))
                    continue;
                st = target;
            }
        }
        const int64_t size = static_cast<int64_t>(st.st_size);
        // One line per file: a 120-byte "d/a.txt" gives its time, a tab, 120, a tab and the path,
        // and adds 120 to total.
        out += formatLocalTime(st.st_mtime);
        out += '\t';
        out += std::to_string(size);
        out += '\t';
        out += path;
        out += '\n';
        total += size;
    }
}

std::string LoadTextResource(std::string_view name)
{
    // A name without a resource gives an empty string, not an error.
    QFile file(QStringLiteral(":/text/") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    StringList lines;
    lines.setText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return lines.text();
}
