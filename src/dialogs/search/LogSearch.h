#pragma once
// The search in the posts of the stored thread logs, free of any window.
//
// A log is read in pieces and searched a run of whole lines at a time:
// each run is first tested whole (one substring search or one regular
// expression run), and only the lines that test hits are parsed. A post
// matches when its body holds the text; a post is never cut between runs.
// Plain text is found on character boundaries only, in one walk over each
// line however many places the bytes stand at; with case ignored, the
// letters that have case are folded (never the second byte of a two-byte
// character) as the pieces are read. A stop is seen between pieces and
// inside a run.
//
// runLogSearch searches many logs on several threads and hands the results
// over in the order of the file list, as soon as every log before them is
// done, so the rows are numbered the same however the threads ran.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/search/SjisRegex.h"

// One result row (Shift_JIS texts).
struct FoundPost {
    std::string board;   // the board's name, or its folder "host/board" when no list names it
    std::string title;
    int number = 0;      // the post's line in the log, from 1
    std::string body;    // prepared for display; of a post of more than 64 KiB, its start only
    std::string url;     // the thread's read URL, ending in "/"
};

// Board names by log folder, from the networks' board lists.
class BoardDirectory {
public:
    // Networks in order; each its board.txt lines.
    void addNetwork(const std::vector<std::string>& boardLines);
    struct Board {
        std::string name;   // empty when no line names the folder
        std::string url;    // read URL up to and including the board: "https://host/test/read.cgi/board" (the scheme as the board is listed)
    };
    // folder is "host/board" (or "host/dir/board"). The first board line
    // whose URL holds "/" + folder + "/" names it; its scheme is kept.
    Board lookup(const std::string& folder) const;

private:
    std::vector<std::vector<std::string>> nets_;
};

// A plain text looked for on character boundaries. With case ignored the
// text and every text searched are folded by sjisFoldCase (ASCII, full-width
// Latin, Greek and Cyrillic letters; never a trail byte), which keeps every
// position where it was.
class PlainFinder {
public:
    PlainFinder(std::string_view needle, bool ignoreCase);
    // hay must be folded already when case is ignored (foldCase). One walk
    // over hay from its start, however many places the bytes stand at: the
    // last character boundary passed is kept. When stop is given and becomes
    // true, the search ends early with npos.
    size_t find(std::string_view hay, size_t from = 0, const std::atomic<bool>* stop = nullptr) const;
    bool contains(std::string_view hay) const { return find(hay) != std::string_view::npos; }
    bool ignoreCase() const { return ignoreCase_; }
    std::string foldCase(std::string_view s) const;
    void foldCase(std::string_view s, std::string& out) const;
    const std::string& needle() const { return needle_; }

    // A fast search of a whole log with case ignored, when only ASCII
    // letters have case in the text looked for (byteProbe()): the log is
    // folded byte by byte (foldBytes: every byte A-Z made small, second
    // bytes too), the probe found there, and each hit on a character start
    // checked against raw. probeHay is foldBytes(raw) then, else what find
    // takes; positions are the same in both.
    size_t findInRaw(std::string_view raw, std::string_view probeHay, const std::atomic<bool>* stop = nullptr) const;
    bool byteProbe() const { return byteProbe_; }
    const std::string& probe() const { return probe_; }
    static void foldBytes(std::string_view s, std::string& out);

private:
    size_t findWith(std::string_view hay, std::string_view raw, const std::string& needleBytes,
                    const std::atomic<bool>* stop, size_t from = 0) const;

    std::string needle_;  // folded when case is ignored
    std::string probe_;   // needle_ with every byte A-Z made small
    bool ignoreCase_;
    bool byteProbe_ = false;
};

struct LogSearchQuery {
    std::string text;                // plain text, Shift_JIS
    bool ignoreCase = false;         // plain text only
    const SjisRegex* regex = nullptr;  // when set, the text is not used
};

// The body of a post as the result list shows it: "&gt;" and "&lt;"
// decoded, TABs as blanks, "<br>" and link tags removed.
std::string prepareFoundBody(std::string_view message);

// Searches one log. path is logRoot + relPath. Appends its results. Returns
// 0, 1 when stop became true before the log was done (the rows found so far
// are kept), or -1 when the regular expression stopped (message in error).
int searchLogFile(const std::string& logRoot, const std::string& relPath, const PlainFinder* plain,
                  SjisRegex::Matcher* regex, const BoardDirectory& boards, std::vector<FoundPost>& out,
                  std::string& error, const std::atomic<bool>* stop = nullptr);

// For tests: the size of the pieces a log is read in (0: the usual size),
// and a call after each piece read with the bytes of the log read so far,
// on the searching thread. Set while no search runs.
void setLogSearchPieces(size_t bytes, std::function<void(size_t readSoFar)> afterEach = {});

struct LogSearchControl {
    std::atomic<bool> stop{false};   // set by the caller to end the search early
    std::atomic<int> filesDone{0};   // logs finished so far
};

// Searches the files (relative to logRoot; only ".dat" files are read) on
// up to threads threads. deliver gets each log's results in file order, on
// whichever thread finished them, one call at a time. Returns an empty
// text, or the message of the regular-expression error that ended it (the
// results of the logs before the failing one are delivered).
std::string runLogSearch(const std::string& logRoot, const std::vector<std::string>& files,
                         const LogSearchQuery& query, const BoardDirectory& boards, int threads,
                         LogSearchControl& control,
                         const std::function<void(std::vector<FoundPost>&& rows)>& deliver);
