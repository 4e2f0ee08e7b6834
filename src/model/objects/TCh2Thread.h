#pragma once
// One open thread: its .dat lines, the new lines of a running fetch, its
// rendered posts, its state line and .idx settings, and its links to a
// browser tab, a compose window, a display worker and an auto-renew timer.
// Ownership and worker rules: see TCh2Object.h.
//
// ListLock guards DatLines, NewLines and PostHtml between a worker's own
// thread and the main thread: a worker that changes or reads them off the
// main thread holds it; main-thread code that runs while a worker may be
// active (DisplayWorker set) holds it too.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "model/objects/ModelUi.h"
#include "model/objects/ReadingAnchor.h"
#include "platform/text/DateTime.h"
#include "platform/files/StringList.h"

class QTimer;
class TCh2Board;
class TThBrows;

class TCh2Thread : public std::enable_shared_from_this<TCh2Thread> {
    struct Token {};

public:
    // Makes the thread object of datUrl, reads its log, index and state line,
    // renders the stored posts and registers it with board (which owns it).
    static TCh2Thread* Create(const std::string& datUrl, TCh2Board* board);
    TCh2Thread(Token, const std::string& datUrl, TCh2Board* board);
    ~TCh2Thread();
    TCh2Thread(const TCh2Thread&) = delete;
    TCh2Thread& operator=(const TCh2Thread&) = delete;

    // What destruction stands for: closes the compose window, stops the
    // timer, tells the display worker to terminate, keeps the scroll
    // position, SaveIndex, leaves the board and frees a board left with
    // neither page nor threads. Main thread only.
    void Free();

    int ThumbnailAtLoad = 0;
    int DatFormat = -1;        // -1 empty log, 0 "<>" fields, 1 "," fields
    int FieldCount = -1;
    std::string Title;
    std::string SubCaption;
    std::string DatUrl;
    std::string Key;
    std::string LogFile;       // HOST/BOARD/KEY.dat relative to LogPath; "" when the URL gives no safe path
    int LogSize = 0;
    int LastBodySize = 0;
    int PostCount = 0;
    int NewPostCount = 0;
    // The reading place: the view's offset in the page, and the post at the
    // top of the view with the offset into it, which the page is brought
    // back to where it still holds that post (ScrollTop is then only near).
    // Both are kept in the state line; SetReadingPlace sets both.
    int ScrollTop = 0;
    ReadingAnchor TopAnchor;
    void SetReadingPlace(int scrollTop, const ReadingAnchor& anchor);
    // A state line of this thread with TopAnchor in its field, written to go
    // with ScrollTop (which the line must hold).
    std::string WithReadingAnchor(const std::string& line) const;
    int Degree = 6;
    int Thumbnail = 0;
    int FetchedBytes = 0;
    std::string LastFetch;
    std::string LastPost;
    // The server's Last-Modified of the last whole or partial answer, as it
    // came; sent back as If-Modified-Since. "" when none came: then none is
    // sent. Kept in the state line (kStateLineServerModifiedField), which
    // older lines lack.
    std::string ServerModified;
    // The last fetch found the log neither on the live server nor in the
    // past-log archive ("dat落ち"): its rows and tab show the fallen picture.
    // Main thread only; cleared by a fetch that finds the log.
    bool Fallen = false;
    // The reader asked for the whole log again (スレッドを再取得): the next
    // fetch asks for it whole, and the log, posts and state held give way
    // only to a whole log that has come. Main thread only.
    bool WholeRefetchAsked = false;
    TCh2Board* Board = nullptr;
    std::shared_ptr<TCh2Board> BoardRef;  // keeps Board alive while the thread is
    StringList DatLines;
    StringList NewLines;
    StringList PostHtml;
    // The posts before this one (an index into PostHtml) were let go once
    // the page held them: their entries are empty until the next whole
    // render (EnsurePostHtml). Under ListLock.
    int PostHtmlLetGo = 0;
    StringList BrocraHits;
    ThreadTab* Browser = nullptr;
    ThreadEditor* Editor = nullptr;
    std::atomic<TThBrows*> DisplayWorker{nullptr};
    bool AutoRenew = false;
    std::unique_ptr<QTimer> RenewTimer;
    std::string RenewSound;
    int EmptyRenewCount = 0;
    int RenewActiveChoice = 0;
    int RenewInterval = 0;
    std::atomic<TDateTime> ServerTime{0};
    bool BrowseOnly = false;
    StringList ChainList;
    std::array<std::string, 3> HiddenPostList;
    StringList MatchedRules;
    bool AnyRuleMatched = false;
    std::atomic<bool> Freed{false};
    // The charset (an IncomingCharset) the thread's log came in at its last
    // whole fetch: a renew of a few posts that could be read in more than
    // one is read in it. A whole fetch judges afresh. Kept in the state
    // line (kStateLineCharsetField) across a restart.
    std::atomic<int> LogCharset{0};
    mutable std::recursive_mutex ListLock;

    // Files. SaveLog and SaveIndex report whether what they meant to write
    // was written (true when there was nothing to write).
    // draft: the log as a first fetch wrote it while it came; put in place
    // when it holds exactly the lines, written anew otherwise.
    bool SaveLog(LineFileDraft* draft = nullptr);
    bool SaveIndex();
    // Follows the thread to newUrl (its board moved). When both addresses
    // hold a log, the larger stays under the new name and the lists follow;
    // with only the old one, that log stays where it is and the next
    // SaveLog writes it under the new name. The thread's index and memo go
    // to the new name either way, unless the new name holds its own (then
    // each stays where it is). Files move only inside the log folder,
    // never through a link, onto a link or onto a folder.
    void MoveUrl(const std::string& newUrl);
    std::string GetUrl(int kind, bool last50) const;

    // Display and renewal.
    ThreadTab* ShowInTab(bool newTab);
    void Open(int postNumber, bool fetch, bool newTab, bool preview, bool background);
    void ReShow(int jumpTo);
    void Renew(int extra, int jumpTo);
    void Reget();
    // Caption, title, status panes, commands and address box for this
    // thread; the keyboard goes to its document unless focus is false.
    void RefreshState(bool focus = true);
    void ShowProperty();
    void SetAutoRenew(bool wasOn);
    void OnRenewTimer();

    // Rendering, provided by the thread view (see ThreadRenderer).
    void RenderLines(int kind, StringList& lines, int appendFrom = 0);
    // Posts from + 1 to from + count of DatLines (fewer where it holds
    // fewer now) appended to the post HTML as RenderLines appends; returns
    // how many were.
    int RenderLogLines(int kind, int from, int count);
    void LoadFilters(StringList& lines);

    // Full paths of the thread's files; "" when LogFile is "".
    std::string LogFilePath() const;
    std::string IndexFilePath() const;
    std::string MemoFilePath() const;

private:
    void loadIndex();
    void loadLog();
    void loadStateLine();
};

// Brings the lists on screen up to date for a thread after a fetch or a post.
void RefreshThreadListRows(TCh2Thread* thread);

// True when host, board and datFile, as TCh2Object::ParseUrl gives them for
// a link, name thread: the same file name, on its board's server and in its
// folders, each whole. A link to the same key on another server's board of
// that name, or on a board nested in this one, names another thread.
bool LinkNamesThread(const TCh2Thread* thread, const std::string& host, const std::string& board,
                     const std::string& datFile);
