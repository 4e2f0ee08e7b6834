#pragma once
// The rows of a board's thread list, built without any window.
//
// From the board's subject.txt lines, the network's state lines
// (GetResList.txt), the title rules (zavel_th.lst), the board's own hiding
// entries (Board.ini) and the favourites and store, this makes one
// ThreadListRow per thread: the state icon, the importance mark (40 + the
// importance) and the cells "" / "No" / "タイトル" / "レス" / "既得" / "新着" /
// "最終取得" / "最終書込" / "Dat" / "ボード".
//
// The seen lines: ShownLines holds the list as it was before the last load;
// a thread that is in neither the seen lines nor the log is new (icon 15) and
// is added to the seen lines at once, so it is new only in the first display
// after it appeared. WorkLines, when given, is a working copy of ShownLines
// that the build consumes; without one the build reads ShownLines itself.
//
// Everything here is plain data and may be called from any thread; the
// board's display (TCh2Board::ShowSubject) calls it on the main thread.
#include <string>
#include <string_view>
#include <vector>

#include "model/objects/ModelUi.h"

class StringList;

// State icons of the thread lists.
namespace ThreadIcon {
constexpr int LogMorePosts = 10;    // has a log; the server has more posts (9, 8, 7 in favourites/store/both)
constexpr int LogComplete = 14;     // has a log; nothing more on the server (13, 12, 11)
constexpr int NoLogNew = 15;        // no log; new since the previous list
constexpr int LogNotListed = 19;    // has a log; not in the previous list (18, 17, 16)
constexpr int NoLog = 20;           // no log; seen before
constexpr int MarkBase = 40;        // importance mark: MarkBase + importance (1 high .. 5 low, 6 none)
}  // namespace ThreadIcon

// The "新着" cell of a thread the server lists with subjectCount posts and
// whose log holds logCount: how many more the server has, empty when it has
// none more. A server holding fewer posts than the log (a thread put back
// from an older copy, posts taken away) shows no count, never a negative.
std::string NewPostsCell(int subjectCount, int logCount);

// What a build reads of its board.
struct ThreadListBoard {
    std::string Url;      // ends in "/"
    std::string Name;
    std::string Folder;   // the board's folder name (last folder of Url)
    int ScriptType = 0;   // 0 dat boards, 1 Mega BBS
    int NetKind = 0;      // 0 main network; others also match state lines by host
    // On the main network: the addresses of the network's other boards with
    // this board's folders on another server (listed or open). A state line
    // of one of them is that board's, not one this board moved from.
    std::vector<std::string> BoardsElsewhere;
};

// The settings a build reads.
struct ThreadListOptions {
    bool NoZavel = false;             // Zavel.NoZavel: no hiding at all
    int MaxThreadShow = 0;            // Frm_B.MaxThreadShow: 0 for all lines
    bool ShowOldThread = true;        // Frm_B.ShowOldThread
    bool ShowOldThreadNoStore = false;  // Frm_B.ShowOldThreadNoStore
};

// The lists a build reads and changes; a list not given reads as empty.
struct ThreadListLists {
    StringList* SubjectLines = nullptr;      // lines split by a stray line break are joined in place
    StringList* ShownLines = nullptr;        // threads first met without a log are appended
    StringList* WorkLines = nullptr;         // lines matched by a row are removed; none: ShownLines is read
    const StringList* ResLines = nullptr;    // the network's GetResList.txt
    const StringList* TitleRules = nullptr;  // zavel_th.lst: WORD TAB KIND
    const StringList* BookMarkLines = nullptr;
    const StringList* StoreLines = nullptr;
    // Board.ini: DAT=TOKEN lines. The entries of threads that are no longer
    // anywhere in the subject lines are removed.
    StringList* BoardIni = nullptr;
};

struct ThreadListResult {
    std::vector<ThreadListRow> Rows;
    // Threads counted for the status text: every line that got a number
    // (hidden ones included) and every old-thread row.
    int RowNumber = 0;
    // How many subject lines were examined (Frm_B.MaxThreadShow applied).
    int Examined = 0;
};

// Tells the network's state lines (GetResList.txt) that concern a board:
// those whose thread address (the name before the "=") lies in the board's
// folders, whole, and, off the main network, on its server, whole, as the
// connection reads it (UrlIsInBoard): "/b/" is not "/x/b/" nor "/b/c/",
// "bbs.example" is not "abbs.example", and "h:8080" is not "h"; any spelling
// of the server counts ("BBS.example:80" is "bbs.example"). On the main
// network a board keeps its folder when it moves to another of the
// network's servers, so the server does not count there, unless the line's
// server is where another board of the network with these folders is
// (BoardsElsewhere).
class ThreadListLogLineFilter {
public:
    explicit ThreadListLogLineFilter(const ThreadListBoard& board);
    bool operator()(std::string_view line) const;

private:
    std::string boardUrl_;
    std::string folderMark_;  // "/" + folder + "/" in small letters, which any line of the board holds
    std::vector<std::string> elsewhere_;
    bool needHost_;
};

// Joins lines that a stray line break split: a line of at least 10 bytes
// that does not end as a subject line ends (")" or ">" in the "<>" layout,
// ")" or "）" in the comma layout) takes the next line. A joined line is not
// tested again.
void RepairSubjectLines(StringList& lines);

// The dat URL of a row: Url + "dat/" + dat, or for a Mega BBS board
// Url + "txt/" + Folder + "_" + dat with every ".txt" made "b.txt".
std::string ThreadListDatUrl(const ThreadListBoard& board, std::string_view dat);

// Field 7 of a state line's value: 1 (high) .. 5 (low); 6 when missing, not a
// number or 0.
int ThreadImportance(std::string_view field);

// A log's icon (LogNotListed, LogMorePosts or LogComplete) moved to its
// variant for a thread in the favourites, in the store, or in both.
int WithBookmarkMarks(int logIcon, bool bookmarked, bool stored);

// The state icon of a thread that has fallen from its server: the
// gone-from-the-list family (19, or 18, 17, 16 with the marks that icon
// carries); any other icon stays.
int FallenStateIcon(int icon);

// The state icon from its inputs: found = the thread was among the seen
// lines; logCount <= 0 = no log.
int ThreadStateIconFrom(bool found, int subjectCount, int logCount, bool bookmarked, bool stored);

// The state icon of one thread against a board's lists (the row refresh after
// a fetch uses this): consumes the first work line that begins with dat;
// a thread without a log that was not there is appended to shownLines as
// dat + "<>". Favourites and store are tested for dat and boardUrl.
int ThreadStateIconOf(StringList& workLines, StringList& shownLines, const StringList* bookMarkLines,
                      const StringList* storeLines, const std::string& boardUrl, const std::string& dat,
                      int subjectCount, int logCount);

// Builds the rows of a board's list.
ThreadListResult BuildThreadListRows(const ThreadListBoard& board, const ThreadListOptions& options,
                                     ThreadListLists& lists);

// Row order of the thread lists for column (0 the state icon, 1 the mark,
// 2 "No", 3 "タイトル", 4 "レス", 5 "既得", 6 "新着", 7 "最終取得",
// 8 "最終書込", 9 "Dat", 10 "ボード"): negative, zero or positive.
int CompareThreadListRows(const ThreadListRow& a, const ThreadListRow& b, int column);
// Stable sort by column, ascending or descending. Returns where each row
// now standing came from: row i was row order[i] before.
std::vector<size_t> SortThreadListRows(std::vector<ThreadListRow>& rows, int column, bool ascending);
// The row's title (cell 2), lower-cased (ASCII letters folded, two-byte
// characters kept whole), holds key, a lower-case text; a match never
// starts on the second byte of a two-byte character.
bool ThreadRowTitleHas(const ThreadListRow& row, std::string_view key);
