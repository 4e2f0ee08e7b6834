#include "model/lists/TreeListPair.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/AtomicFile.h"
#include "platform/files/StringList.h"

namespace {

constexpr const char* kJournal = "TreeLists.journal";
constexpr const char* kPairSuffix = ".pair";
constexpr const char* kFiles[2] = {"BookMark.txt", "Store.txt"};

void (*g_probe)(const char*) = nullptr;

void probe(const char* step)
{
    if (g_probe)
        g_probe(step);
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The pair renamed over the files; a pair file already renamed is skipped.
bool finish(const std::string& conf)
{
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        const std::string from = conf + kFiles[i] + kPairSuffix;
        if (exists(from) && std::rename(from.c_str(), (conf + kFiles[i]).c_str()) != 0)
            ok = false;
        if (i == 0)
            probe("first-renamed");
    }
    return ok;
}

}  // namespace

void setTreeListPairProbe(void (*p)(const char*)) { g_probe = p; }

bool saveTreeListPair(const std::string& conf, const StringList& favourites, const StringList& store)
{
    // A journal left by a write cut off earlier is finished first, so that
    // it cannot later rename an older content over this one.
    recoverTreeListPair(conf);
    const StringList* lists[2] = {&favourites, &store};
    for (int i = 0; i < 2; ++i) {
        const std::string pair = conf + kFiles[i] + kPairSuffix;
        if (!lists[i]->saveToFile(pair)) {
            for (const char* f : kFiles)
                ::unlink((conf + f + kPairSuffix).c_str());
            return false;
        }
        // The file keeps the permission bits it had.
        struct stat old {};
        if (::stat((conf + kFiles[i]).c_str(), &old) == 0)
            ::chmod(pair.c_str(), old.st_mode & 07777);
    }
    probe("pair-written");
    // The journal is the point of no return: with it, both contents are there.
    if (!writeFileAtomic(conf + kJournal, std::string(kFiles[0]) + "\r\n" + kFiles[1] + "\r\n")) {
        for (const char* f : kFiles)
            ::unlink((conf + f + kPairSuffix).c_str());
        return false;
    }
    probe("journal-written");
    const bool ok = finish(conf);
    if (ok)
        ::unlink((conf + kJournal).c_str());
    return ok;
}

bool recoverTreeListPair(const std::string& conf)
{
    if (exists(conf + kJournal)) {
        if (finish(conf))
            ::unlink((conf + kJournal).c_str());
        return true;
    }
    // New contents without their journal never counted: the files stand.
    for (const char* f : kFiles)
        ::unlink((conf + f + kPairSuffix).c_str());
    return false;
}
