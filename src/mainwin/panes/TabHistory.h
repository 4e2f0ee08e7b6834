#pragma once
// The tabs of the last run: HistoryBoard.txt (one board URL per board page
// of the thread-list pane, in page order) and HistoryThread.txt (one line per
// tab of the thread viewer, in tab order), both in the conf folder. Written
// at exit when tab restore is on, reopened at the next start. Toolkit-free.
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kBoardHistoryFile = "HistoryBoard.txt";
inline constexpr const char* kThreadHistoryFile = "HistoryThread.txt";

// One tab of the thread viewer as the history sees it.
struct ThreadTabEntry {
    bool isThread = false;
    std::string threadUrl;  // the thread's read.cgi URL, for a thread tab
    std::string location;   // the address the tab shows, for any other tab
};

// The lines of HistoryThread.txt: a thread tab gives its thread's URL; any
// other tab gives its address only with webPages, and never when it is
// empty or stands within the information page's address infoUrl.
std::vector<std::string> threadHistoryLines(const std::vector<ThreadTabEntry>& tabs, bool webPages,
                                            const std::string& infoUrl);

// Writes the lines (CR LF) to path, atomically. False when not written.
bool saveHistoryLines(const std::string& path, const std::vector<std::string>& lines);

// The lines of a history file, blanks trimmed at both ends, empty lines left
// out. False when the file is missing or cannot be read.
bool readHistoryLines(const std::string& path, std::vector<std::string>& lines);

// What a history file gets at exit when the tabs it held were never opened
// in this run (the restore was skipped or stopped): those lines, in their
// order, then the current lines that are not among them, an address under
// another spelling of it (NormalUrl) counting as among them. The tabs of the
// last run are never lost through a restore that did not happen.
std::vector<std::string> keepUnrestoredLines(const std::vector<std::string>& unrestored,
                                             const std::vector<std::string>& current);

// Opens each line of HistoryBoard.txt, then each line of HistoryThread.txt,
// blanks trimmed, empty lines skipped. False when either file is missing or
// cannot be read: the tabs opened before stay, nothing after is opened.
bool restoreTabHistory(const std::string& confPath, const std::function<void(const std::string& url)>& open);
