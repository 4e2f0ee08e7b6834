#pragma once
// The local files a link to another thread is looked up in, for the popup
// of that link. Host, board and dat file name come from the link itself, so
// each is checked as a single path segment, and the board address from the
// board lists as a relative folder: a candidate that would leave the log
// folder is never built.
#include <string>
#include <string_view>
#include <vector>

struct LinkedThreadLogCandidate {
    std::string path;  // full path below Cfg.LogPath
    std::string host;  // the host that goes with it
    std::string site;  // its scheme and host, ending in "/" ("https://h.example/")
};

// In the order they are tried, each the log of the thread at that address
// as it is stored (StoredThreadLog: its own path, or the log kept under an
// earlier spelling of the address), else its own path:
//   the link's host / board / dat file;
//   the current thread's host (of its dat URL) / board / dat file, when a
//   current thread is given;
//   the board's address as the board lists give it + the dat file, when an
//   address is given.
// Candidates whose parts are not safe are left out.
std::vector<LinkedThreadLogCandidate> LinkedThreadLogCandidates(std::string_view host, std::string_view board,
                                                                 std::string_view datFile,
                                                                 std::string_view currentThreadDatUrl,
                                                                 std::string_view boardListUrl);

// The board's saved thread list, "subject.txt" in the folder the board at
// host / board keeps its files in (StoredLogFolder, else its own folder);
// empty when host or board is not a safe segment.
std::string LinkedBoardSubjectPath(std::string_view host, std::string_view board);
