/*
 * Checks relative paths in two stages: first the text alone, segment by segment, then the folders
 * on disk that the path would pass through. pathBelow runs the text check before it touches the
 * disk, so its walk meets only plain names. The two converters at the end switch names between
 * Shift_JIS and the UTF-8 used on disk.
 */
#include "shared/files/SafePath.h"

#include <sys/stat.h>

#include "platform/text/Sjis.h"

bool isSafePathSegment(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char ch : name) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not count as negative and fall under the
        // 0x20 test.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

bool isSafeRelativePath(std::string_view path, bool folderForm)
{
    if (path.empty())
        return false;
    if (folderForm) {
        if (path.back() != '/')
            return false;
        // Just one "/" goes: "a//" becomes "a/", whose empty last segment is then refused.
        path.remove_suffix(1);
    }
    for (;;) {
        const size_t slash = path.find('/');
        if (!isSafePathSegment(path.substr(0, slash)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
    }
}

PathBelow pathBelow(const std::string& folder, std::string_view rel, bool folderForm)
{
    if (!isSafeRelativePath(rel, folderForm))
        return PathBelow::Unsafe;
    // The folders only: the trailing "/" of the folder form, or the file's
    // own name, is no folder on the way.
    const size_t end = rel.rfind('/');
    if (end == std::string_view::npos)
        return PathBelow::Sound;
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    size_t start = 0;
    // For "a/b/c.dat" end is 3: "a" and "b" are looked at, then start is 4 and the loop stops
    // before the file name. While start <= end a "/" is still ahead, so find always succeeds.
    while (start <= end) {
        const size_t slash = rel.find('/', start);
        path.append(rel.substr(start, slash - start));
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return PathBelow::Sound;  // not there: nothing to follow below it
        if (S_ISLNK(st.st_mode))
            return PathBelow::Link;
        if (!S_ISDIR(st.st_mode))
            return PathBelow::Sound;  // a file: no way goes on through it
        // Added only after the lstat: with a trailing "/" the call would follow a link instead of
        // reporting it.
        path += '/';
        start = slash + 1;
    }
    return PathBelow::Sound;
}

std::string sjisToDiskName(std::string_view sjis) { return sjisToUtf8(sjis); }

std::string diskNameToSjis(std::string_view onDisk) { return utf8ToSjis(onDisk); }
