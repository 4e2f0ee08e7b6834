#include "shared/files/KeptTempFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "platform/files/StringList.h"

namespace {

// A list of file names is small; a file past this is none of ours.
constexpr size_t kListMaxBytes = size_t(1) << 20;

struct Kept {
    std::set<std::string> names;
    std::string listFile;  // empty: the names live in memory only
    bool known = true;     // no list that could not be read
    bool unsaved = false;  // a change the list does not hold yet
};

Kept& kept()
{
    static Kept k;
    return k;
}

// A name of a file directly in the folder.
bool isFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool writeList()
{
    Kept& k = kept();
    if (k.listFile.empty())
        return k.known;
    const std::vector<std::string> lines(k.names.begin(), k.names.end());
    k.unsaved = !writeFileAtomicLines(k.listFile, lines, "\r\n");
    return !k.unsaved;
}

}  // namespace

bool openKeptTempFiles(const std::string& listFile, const std::string& folder)
{
    Kept& k = kept();
    k = Kept();
    if (listFile.empty())
        return true;
    struct stat st {};
    if (::stat(listFile.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        k.listFile = listFile;
        return true;
    }
    // Never waited on, nor read without end: a pipe or a device in its
    // place is a list that cannot be read.
    std::string bytes;
    if (!readFileUpTo(listFile, kListMaxBytes, bytes)) {
        k.known = false;
        return false;
    }
    StringList lines;
    lines.setText(bytes);
    bool dropped = false;
    for (const std::string& name : lines.lines()) {
        struct stat file {};
        if (!isFileName(name) ||
            (::lstat((folder + name).c_str(), &file) != 0 && (errno == ENOENT || errno == ENOTDIR))) {
            dropped = true;
            continue;
        }
        k.names.insert(name);
    }
    k.listFile = listFile;
    if (dropped)
        writeList();
    return true;
}

bool keptTempFilesKnown() { return kept().known; }

bool keepTempFile(const std::string& name)
{
    Kept& k = kept();
    if (k.names.insert(name).second || k.unsaved)
        return writeList();
    return k.known;
}

void releaseTempFile(const std::string& name)
{
    Kept& k = kept();
    if (k.names.erase(name) != 0 || k.unsaved)
        writeList();
}

bool isTempFileKept(const std::string& name) { return kept().names.count(name) != 0; }

const std::set<std::string>& keptTempFiles() { return kept().names; }

bool saveKeptTempFiles()
{
    // A list that could not be read is no list that failed to be saved:
    // it is left as it was, and the exit empties nothing.
    return !kept().unsaved || writeList();
}
