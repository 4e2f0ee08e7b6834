#pragma once
// The files of the log folder, as the search and the log utility walk them.
//
// The walk stays inside the folder it is given: a symbolic link to a file is
// taken only when the file it names lies inside that folder too (it is then
// listed under the link's own path), and a link to a folder is never
// descended, so a link can neither lead the walk out of the log folder nor
// round in a loop.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct LogFolderFile {
    std::string relPath;  // below the walked folder, "/"-separated: "host/board/123.dat"
    int64_t size = 0;
    time_t mtime = 0;
};

// Every file below root (which ends in "/"), depth first, names in byte
// order within a folder; subfolder is a relative folder ("host/board/", may
// be empty) to walk instead of the whole root, its files still given
// relative to root. withStat fills size and mtime (else they are 0 unless a
// link had to be looked at). A folder that cannot be read adds nothing.
std::vector<LogFolderFile> walkLogFolder(const std::string& root, const std::string& subfolder = std::string(),
                                         bool withStat = true);
