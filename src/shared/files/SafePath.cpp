#include "shared/files/SafePath.h"

#include "platform/Sjis.h"

bool isSafePathSegment(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char ch : name) {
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

std::string sjisToDiskName(std::string_view sjis) { return sjisToUtf8(sjis); }

std::string diskNameToSjis(std::string_view onDisk) { return utf8ToSjis(onDisk); }
