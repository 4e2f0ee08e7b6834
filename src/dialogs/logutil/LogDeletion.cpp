#include "dialogs/logutil/LogDeletion.h"

#include <sys/stat.h>

#include <algorithm>

#include "dialogs/logutil/LogScan.h"
#include "model/lists/BookmarkTree.h"
#include "model/objects/ModelHelpers.h"
#include "platform/files/StringList.h"
#include "shared/text/UrlHelpers.h"

namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// What a deletion changes, for putting it back.
struct Snapshot {
    StringList favourites, store;
    std::vector<StringList> nets;
};

Snapshot take(const LogDeletionLists& lists)
{
    Snapshot s;
    if (lists.favourites)
        s.favourites = *lists.favourites;
    if (lists.store)
        s.store = *lists.store;
    for (const auto& n : lists.nets)
        s.nets.push_back(n.resLines ? *n.resLines : StringList());
    return s;
}

void restore(const Snapshot& s, LogDeletionLists& lists)
{
    if (lists.favourites)
        *lists.favourites = s.favourites;
    if (lists.store)
        *lists.store = s.store;
    for (size_t i = 0; i < lists.nets.size(); ++i)
        if (lists.nets[i].resLines)
            *lists.nets[i].resLines = s.nets[i];
}

// The lists of changed (bits as removeLogLines gives them, nets by kind).
struct Changed {
    bool favourites = false, store = false;
    std::vector<int> netKinds;
    void add(int bits, int kind)
    {
        favourites = favourites || (bits & 1);
        store = store || (bits & 2);
        if ((bits & 4) && std::find(netKinds.begin(), netKinds.end(), kind) == netKinds.end())
            netKinds.push_back(kind);
    }
    bool any() const { return favourites || store || !netKinds.empty(); }
};

// Writes every changed list; the names of those that failed go to unsaved.
bool save(const Changed& c, LogDeletionLists& lists, std::vector<std::string>* unsaved)
{
    bool ok = true;
    auto fail = [&](std::string name) {
        ok = false;
        if (unsaved && std::find(unsaved->begin(), unsaved->end(), name) == unsaved->end())
            unsaved->push_back(std::move(name));
    };
    if (c.favourites && lists.saveTree && !lists.saveTree(0))
        fail(lists.treeFileName ? lists.treeFileName(0) : "BookMark.txt");
    if (c.store && lists.saveTree && !lists.saveTree(1))
        fail(lists.treeFileName ? lists.treeFileName(1) : "Store.txt");
    for (int kind : c.netKinds)
        if (lists.saveNet && !lists.saveNet(kind))
            fail(lists.netFileName ? lists.netFileName(kind) : "GetResList.txt");
    return ok;
}

}  // namespace

int removeLogLines(const std::string& key, int kind, LogDeletionLists& lists)
{
    if (key.empty())
        return 0;
    int changed = 0;
    if (kind >= 0) {
        for (const auto& n : lists.nets) {
            if (n.kind != kind || !n.resLines)
                continue;
            StringList& res = *n.resLines;
            for (int i = 0; i < res.count(); ++i) {
                if (res[i].starts_with(key)) {
                    res.remove(i);
                    changed |= 4;
                    break;
                }
            }
            break;
        }
    }
    // A favourite or stored thread is the key's when its address is one of
    // the key's thread (SameThreadUrl): the server as the connection reads
    // it, by any spelling, and every folder whole; a past-log address names
    // the thread's one log.
    auto removeFrom = [&](StringList* lines, int bit) {
        if (!lines)
            return;
        for (int i = 0; i < lines->count(); ++i) {
            const BookmarkFields f = parseBookmarkLine((*lines)[i]);
            if (f.isFolder())
                continue;
            const bool sameThread = SameThreadUrl(f.url, key);
            if (sameThread || f.url == key) {
                lines->remove(i);
                changed |= bit;
                return;
            }
        }
    };
    removeFrom(lists.favourites, 1);
    removeFrom(lists.store, 2);
    return changed;
}

LogDeletionOutcome deleteLogs(const std::string& logRoot, const std::string& tempFolder,
                              const std::vector<LogToDelete>& logs, LogDeletionLists& lists)
{
    LogDeletionOutcome out;
    out.results.assign(logs.size(), 1);
    const Snapshot before = take(lists);

    // 1. The lines go, in memory, for every log that is there.
    std::vector<size_t> present;
    Changed changed;
    for (size_t i = 0; i < logs.size(); ++i) {
        if (!exists(logRoot + logs[i].relPath))
            continue;  // nothing to delete, nothing to take out
        present.push_back(i);
        changed.add(removeLogLines(logs[i].key, logs[i].kind, lists), logs[i].kind);
    }
    if (present.empty())
        return out;

    // 2. The lists are written before any file moves: stopped from here on,
    // no list names a log that has gone.
    if (changed.any() && !save(changed, lists, &out.unsaved)) {
        restore(before, lists);
        save(changed, lists, nullptr);  // the lists that were written get their lines back
        for (size_t i : present)
            out.results[i] = 0;
        return out;
    }

    // 3. The files move.
    std::vector<size_t> moved, failed;
    for (size_t i : present) {
        if (moveLogToTemp(logRoot, logs[i].relPath, tempFolder))
            moved.push_back(i);
        else
            failed.push_back(i);
    }
    if (failed.empty())
        return out;

    // 4. A log that stays keeps its lines: the lists are made again from
    // before, less the logs that did move, and written once more.
    restore(before, lists);
    for (size_t i : moved)
        removeLogLines(logs[i].key, logs[i].kind, lists);
    save(changed, lists, &out.unsaved);
    for (size_t i : failed) {
        out.results[i] = 0;
        out.unmoved.push_back(logs[i].relPath);
    }
    return out;
}
