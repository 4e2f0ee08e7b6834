#pragma once
// The scrapbook: references to single posts across threads, one a line in
// Scrapbook.txt of the conf folder (Shift_JIS, CR LF, the oldest first):
// the board's name and a blank, TAB, the thread's title, TAB, the post's
// read address. The post menu's scrapbook command is its only writer; the
// thread-list pane lists it. Toolkit-free; main thread.
#include <string>
#include <vector>

class TCh2Thread;

// Scrapbook.txt in the conf folder.
std::string ScrapbookPath();

// The line of post n: the board's name trimmed and one blank, TAB, the
// thread's sub-caption trimmed (its title when that is blank), TAB, the
// read address without the last-50 option followed by n. Tabs and line
// breaks inside the names are blanked, so the line keeps its three fields.
std::string ScrapbookLine(const TCh2Thread& thread, int n);

// Appends line to the file at path (made when missing; equal lines may
// stand twice) and writes it whole through a temporary file. False, the
// file untouched, when it exists but cannot be read, or cannot be written.
bool AppendScrapbookLine(const std::string& path, const std::string& line);

// One row of the scrapbook list.
struct ScrapbookEntry {
    std::string board;   // field 0
    std::string title;   // field 1
    std::string number;  // field 3, "" when the line has none
    std::string url;     // field 2
};
// The rows of the file at path in file order; none when it is missing. A
// line of more than 16 KiB is no reference to a post and gives no row.
std::vector<ScrapbookEntry> LoadScrapbook(const std::string& path);
