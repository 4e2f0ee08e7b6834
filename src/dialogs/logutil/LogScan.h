#pragma once
// The log utility's scan and its moves into the temporary folder, free of
// any window.
//
// The scan lists the stored thread logs newest first, marks those that the
// favourites ("B"), the thread store ("S") and a network's fetched-threads
// list ("G...-kind") name, and picks the candidates for deletion under a
// size limit: walking from the newest log to the oldest, once the logs kept
// so far add up to more than the limit, every further log that is neither a
// favourite nor in the store is a candidate ("*").
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class StringList;

struct LogScanInput {
    std::string logRoot;       // ends in "/"
    int64_t limitBytes = 0;    // 0: no limit, no candidates
    const StringList* favourites = nullptr;
    const StringList* store = nullptr;
    struct Net {
        int kind = 0;
        const StringList* resLines = nullptr;  // GetResList.txt: "datUrl=..." lines
    };
    std::vector<Net> nets;
};

struct LogEntry {
    std::string title;    // Shift_JIS; empty when the log cannot be read
    std::string status;   // "", "B", "S", "BS", "G-0", "GB-99", "*", "*G-0" ...
    int64_t size = 0;
    time_t mtime = 0;
    std::string relPath;  // below the log folder: "host/board/123.dat"
    std::string key;      // the fetched-threads line's key (its dat URL), empty when none
    int kind = -1;        // that line's network kind; -1 when none
    bool candidate = false;
};

struct LogScanResult {
    std::vector<LogEntry> logs;  // newest first
    int64_t totalSize = 0;
};

// The log files are ".dat" files and names holding "b.txt". progress, when
// given, is called now and then with the logs done and the number of files.
LogScanResult scanLogs(const LogScanInput& in, const std::function<void(int done, int total)>& progress = {});

// "yyyy/mm/dd hh:nn:ss" in local time.
std::string formatLogTime(time_t t);
// bytes / 1024 / 1000 with two decimals: "1.17".
std::string formatMegabytes(int64_t bytes);
// "#,##0".
std::string formatThousands(int64_t n);
// The selection summary: "2.00MB", "1.00KB", "1023Bytes".
std::string formatSelectionSize(int64_t bytes);

// Moves the log at logRoot + relPath, and its ".idx" beside it when there is
// one, into tempFolder. A name already taken there is never replaced: the
// files get a free name ("123~2.dat" with "123~2.idx"), so the same key on
// two boards keeps both. Returns false, leaving the log where it was, when
// it cannot be moved; a missing log counts as done. movedTo gets the log's
// new path (empty when there was no log).
bool moveLogToTemp(const std::string& logRoot, const std::string& relPath, const std::string& tempFolder,
                   std::string* movedTo = nullptr);

// A test hook: called with "index-moved" between the move of a log's index
// and the move of the log itself.
void setLogMoveProbe(void (*probe)(const char* step));

// True when folder lies inside root once every link is resolved (both
// must exist); the folder is never root itself.
bool folderLiesInside(const std::string& folder, const std::string& root);
