#pragma once
// Deleting stored thread logs, free of any window: each log (with its
// ".idx") is moved into the temporary folder and the lines that name it
// leave the favourites, the thread store and the network's fetched-threads
// list.
//
// The order keeps the files true at every moment, so that a process killed
// half-way or a full disk never leaves a list naming a log that is gone:
// first the lines are taken out in memory and the changed lists written
// (each atomically); only then are the files moved, the ".idx" before its
// log. A list that cannot be written stops the deletion before any file
// moves; a log that cannot be moved gets its lines back, and the lists are
// written again.
#include <functional>
#include <string>
#include <vector>

class StringList;

struct LogDeletionLists {
    StringList* favourites = nullptr;
    StringList* store = nullptr;
    struct Net {
        int kind = 0;
        StringList* resLines = nullptr;  // GetResList.txt lines, "datUrl=..."
    };
    std::vector<Net> nets;
    // Write a list to its file; false when that failed. tree: 0 favourites,
    // 1 store. net: by network kind.
    std::function<bool(int tree)> saveTree;
    std::function<bool(int kind)> saveNet;
    // Names the list for a message ("BookMark.txt" with its folder ...).
    std::function<std::string(int tree)> treeFileName;
    std::function<std::string(int kind)> netFileName;
};

struct LogToDelete {
    std::string relPath;  // below the log folder
    std::string key;      // the fetched-threads line's key (the dat URL); may be empty
    int kind = -1;        // that line's network kind; -1 when none
};

struct LogDeletionOutcome {
    // Per log, in the order given: 1 moved (or there was no log), 0 kept with
    // its lines.
    std::vector<int> results;
    // Lists that could not be written.
    std::vector<std::string> unsaved;
    // Logs that could not be moved (relative paths).
    std::vector<std::string> unmoved;
};

LogDeletionOutcome deleteLogs(const std::string& logRoot, const std::string& tempFolder,
                              const std::vector<LogToDelete>& logs, LogDeletionLists& lists);

// Takes out of the lists, in memory, the lines that name the thread of key:
// the first fetched-threads line of the network of that kind that begins
// with key, and in each tree the first thread line whose URL names the same
// dat file on the same host and board, or is key. Returns which lists
// changed: bit 0 favourites, bit 1 store, bit 2 the network's list.
int removeLogLines(const std::string& key, int kind, LogDeletionLists& lists);
