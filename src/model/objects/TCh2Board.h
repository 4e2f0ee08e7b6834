#pragma once
// One board: its URLs, log folder, local thread list, open threads, its page
// in the thread-list pane and its thread-list worker.
// Ownership and worker rules: see TCh2Object.h.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "model/objects/ModelUi.h"
#include "platform/text/DateTime.h"
#include "platform/files/StringList.h"
#include "shared/text/Jconvert.h"

class TCh2Net;
class TCh2Thread;
class TThBoard;
struct ThreadListFilterCache;

class TCh2Board : public std::enable_shared_from_this<TCh2Board> {
    struct Token {};

public:
    // Makes a board and registers it with net (which owns it). url must be a
    // board URL ending in "/".
    static TCh2Board* Create(const std::string& url, const std::string& name, const std::string& category,
                             TCh2Net* net);
    TCh2Board(Token, const std::string& url, const std::string& name, const std::string& category, TCh2Net* net);
    ~TCh2Board();
    TCh2Board(const TCh2Board&) = delete;
    TCh2Board& operator=(const TCh2Board&) = delete;

    // What destruction stands for: tells the worker to terminate, frees the
    // open threads (last first), leaves the network. Main thread only.
    void Free();

    std::atomic<int> CharCode{5};  // 5 Shift_JIS, 4 once a thread list or a log came in EUC-JP
    // The charset the board's server writes in, as the bytes of its list or
    // its logs told it (never a guess, nor a header alone): Unknown until
    // one has told, and what the latest told since.
    // It decides only text that reads whole in more than one charset. Any
    // thread may read it; it is taught on the main thread only.
    // It is kept across a restart in the board's log folder
    // (kBoardCharsetFile), written when what was told differs from what the
    // file holds, and read when the board is made.
    IncomingCharset KnownTextCharset() const;
    void LearnTextCharset(IncomingCharset charset);
    // Writes what the board was told of its charset to its file where the
    // board keeps files (its log folder is there) and the file says other.
    void KeepTextCharset();
    std::string Name;
    std::string Folder;            // the board's folder name
    std::string Category;
    std::string Url;               // ends in "/"
    std::string SubjectUrl;
    std::string ServerRoot;
    std::string PostUrl;
    std::string LogFolder;         // HOST/BOARD/, relative to LogPath; checked to stay inside it
    int ScriptType = 0;            // 0 dat boards, 1 Mega BBS
    std::string ExtraValue;
    TCh2Net* Net = nullptr;
    std::vector<std::shared_ptr<TCh2Thread>> Threads;  // open threads, owned
    StringList SubjectLines;
    StringList ShownLines;         // the list shown before the last load
    StringList WorkLines;          // working copy of ShownLines, made where a state icon consumes it
    BoardListPage* ListView = nullptr;
    std::atomic<bool> Moved{false};
    std::atomic<TThBoard*> Worker{nullptr};
    std::atomic<TDateTime> ServerTime{0};
    std::atomic<bool> Freed{false};
    std::atomic<int> TextCharset{static_cast<int>(IncomingCharset::Unknown)};

    // Url and what follows from it: folder, subject and post URLs, server
    // root, log folder, and the other-BBS entry's settings. Made with the
    // board; again when the board has moved.
    void SetAddress(const std::string& url);
    // The board was asked for over https (or is known by it): its own
    // addresses (board, list, post, server root, and those of its open
    // threads) on its own host take https. The log folder stays, as it names
    // no scheme; nothing already on https ever goes back to http.
    void TakeHttps();

    void SetCurrent();
    // activate brings its page to the front of its pane, with the keys
    // unless background: the start's own pages (the tabs of the last run)
    // leave the keys where the start puts them, also when their list comes
    // later. A page not brought to the front takes no keys either.
    void Open(bool newTab, bool fetch, bool activate, bool background = false);
    void AttachTab(bool newTab);
    int ImportDat(const std::string& path);
    // Thread-list display. With a filter (lower-case Shift_JIS), only the
    // threads whose lower-cased title holds it are shown. The list takes the
    // keys when its page is in front, unless takeKeys is false.
    void ShowSubject(int newTab, const std::string& filter = std::string(), bool takeKeys = true);
    // The rows of the last display and what they were built from: while
    // none of that changed, the next filter of the same list takes its rows
    // from here instead of building them again. A display without a filter
    // builds anew and keeps its own rows here (about 7 MB for 10,000 rows).
    std::shared_ptr<ThreadListFilterCache> FilterCache;
    // The thread count of the last display ("スレッド数：N" in the status
    // bar); -1 before the first. ShowThreadCount says it again: a load that
    // brings no list leaves the shown one, and its count, as they were.
    int ShownThreadCount = -1;
    void ShowThreadCount() const;

    bool HasThread(const TCh2Thread* thread) const;

    // The thread-list worker's side, written with the worker: StartWorker
    // makes a TThBoard for this board (new tab, online, whether the list it
    // brings takes the keys) and starts it; TerminateWorker tells a running
    // one to terminate and does not wait.
    void StartWorker(bool newTab, bool online, bool listTakesKeys = true);
    void TerminateWorker();
};

// The file in a board's log folder that keeps what the board's answers told
// of its charset: one line, "TextCharset=" and the charset's name
// (IncomingCharsetLabel: "Shift_JIS", "EUC-JP", "UTF-8"), CR LF. A missing
// file, or a name not read, is nothing known.
inline constexpr const char* kBoardCharsetFile = "Charset.txt";
// The charset the file at path keeps; Unknown when none.
IncomingCharset ReadBoardCharsetFile(const std::string& path);

// The state icon of one thread of a board's list.
int ThreadStateIcon(TCh2Board* board, const std::string& dat, int subjectCount, int logCount);
