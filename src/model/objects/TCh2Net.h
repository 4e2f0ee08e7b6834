#pragma once
// One network of the model: its folder under the conf folder with Net.ini and
// its list files, its HTTP client, its open boards and its menu items.
// Ownership: see TCh2Object.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "model/fetch/SubjectFetch.h"
#include "model/objects/ModelUi.h"
#include "platform/net/HttpClient.h"
#include "platform/files/StringList.h"

class TCh2Board;

// The main network's board-menu page.
extern const char* const kMainBoardMenuUrl;

// The fields of a state line after the nine that every reader knows.
// Earlier versions read a line with them as before, and drop them when they
// write the line anew; a line without them is nothing known of them.
// The server's Last-Modified of the log held, as it came.
constexpr int kStateLineServerModifiedField = 9;
// The charset the thread's log came in from its server, by its name
// (IncomingCharsetLabel: "Shift_JIS", "EUC-JP", "UTF-8").
constexpr int kStateLineCharsetField = 10;
// The reading place by its post (ReadingAnchorField).
constexpr int kStateLineReadingAnchorField = 11;
// A "name=value" line of the state list with field n of its value set to
// value (the fields missing before it made empty); empty fields after the
// ninth are left off its end.
std::string WithStateLineField(const std::string& line, int n, const std::string& value);

// One state line of GetResList.txt, split.
struct ResEntry {
    std::string datUrl;
    int count = 0;
    int size = 0;
    std::string title;
    std::string lastFetch;
    std::string lastModified;
    std::string subCaption;
    int scroll = 0;
    int degree = 6;
    int fetchedBytes = 0;
};

class TCh2Net {
public:
    TCh2Net(const std::string& name, int kind);
    ~TCh2Net();
    TCh2Net(const TCh2Net&) = delete;
    TCh2Net& operator=(const TCh2Net&) = delete;

    std::unique_ptr<::HttpClient> HttpClient;  // board menu and a board's list fetched by hand
    std::string Name;
    // The network kinds.
    static constexpr int KindMain = 0;
    static constexpr int KindOtherBbs = 99;
    static constexpr int KindRss = 50;
    int Kind = KindMain;         // 0 main network, 99 other BBSes, 50 RSS reader
    std::string BoardListURL;
    StringList BoardLines;       // board.txt
    StringList ResLines;         // GetResList.txt
    StringList RssLines;         // GetRssList.txt
    StringList BoardUrlLines;    // boardUrlList.txt
    std::vector<std::shared_ptr<TCh2Board>> Boards;  // open boards, owned
    TCh2Board* CurrentBoard = nullptr;
    bool Login = false;
    std::string UserID;
    // The account password. Kept in the SecretStore under SecretKey(), never
    // in Net.ini; an old Net.ini that holds one is moved there once.
    std::string Password;

    // The network's folder: ConfPath + Name + "/".
    std::string Folder() const;
    std::string SecretKey() const;

    void LoadNetIni();
    bool SaveNetIni();
    // -1 board.txt, 0 GetResList.txt (sorted first), 1 boardUrlList.txt,
    // 2 GetRssList.txt (RSS reader only). Atomic; false on failure.
    bool SaveList(int which);
    void Activate();

    // The state line of the thread at the dat URL key (IndexOfStateLine):
    // whole keys only, "1.dat" never finds "11.dat".
    int IndexOfResEntry(const std::string& key) const;
    void ParseResEntry(int index, std::string& datUrl, int& count, int& size, std::string& title,
                       std::string& lastFetch, std::string& lastModified, std::string& subCaption,
                       int& scroll, int& degree, int& fetchedBytes) const;
    ResEntry ParseResEntry(int index) const;
    // index < 0 appends. TAB, CR and LF in the texts become blanks so the
    // line keeps its fields. A line replaced keeps its fields after the
    // ninth (kStateLineServerModifiedField and on), which other writers
    // keep there, unless keepLaterFields is false (a line made anew for
    // another log).
    void PutResEntry(int index, const std::string& datUrl, int count, int size, const std::string& title,
                     const std::string& lastFetch, const std::string& lastModified,
                     const std::string& subCaption, int scroll, int degree, int fetchedBytes,
                     bool keepLaterFields = true);
    void PutResEntry(int index, const ResEntry& e);

    // A request for HttpClient with "Accept-Encoding: gzip" and the event
    // handlers below attached; they run on the main thread wherever the
    // transfer runs. The caller reports OnHttpWorkEnd and
    // OnHttpDisconnected after the transfer.
    HttpRequest NewHttpRequest(const std::string& url);
    // GET of url with that request, the transfer on a thread of its own
    // while the window stays alive (painting, timers; no input). Main thread.
    HttpResponse fetchKeepingWindowLive(const std::string& url, int64_t maxBodyBytes = kHttpPageBodyCap);
    // Set by a window that waits for a fetch of this network with a stop
    // button of its own: polled during the transfer (true stops it), and
    // the wait then takes that window's input.
    std::function<bool()> CancelRequested;

    // HTTP client events; all report through SetStatusText.
    void OnHttpConnected();
    void OnHttpStatus(const std::string& text);
    void OnHttpWorkBegin(const std::string& contentEncoding);
    void OnHttpWork(int64_t received, int64_t contentLength);
    void OnHttpWorkEnd();
    void OnHttpDisconnected();

    // Board tree and log list.
    void ShowBoardTree(TreeUi* tree, MenuUi* menu);
    void ShowLogList(TreeUi* tree, ThreadListUi* list);

    // Board-menu refresh and board buttons.
    // False, with nothing changed, when the download failed or the page gave
    // no boards or far fewer than the list holds (each said in the report).
    bool RefreshBoardList();
    // Follows boards that moved (pairs of old and new board URL, each ending
    // in "/"): first the log folders, then the state lines, board.txt,
    // favourites, store, every board-bookmark list and the files named in
    // ownListFiles, as one change that a stop cannot leave half done
    // (BoardMove.h). A board whose logs did not move (a folder of it is a
    // symbolic link, or it could not be moved) keeps its old address in
    // every list. followed, when given, gets per move whether the lists
    // (in memory too) follow it. Returns what went wrong, as lines for the
    // refresh log ("" when every board moved).
    std::string FollowBoardMoves(const std::vector<std::pair<std::string, std::string>>& moves,
                                 std::vector<bool>* followed = nullptr,
                                 const std::vector<std::string>& ownListFiles = {});
    // One board of this network answered that it has moved to newUrl: on top
    // of FollowBoardMoves, the network's own board lists (myboard.txt,
    // boardchange.txt, OtherBBS.ini), the board object, its open threads and
    // the board tree take the new address. False, changing nothing, when
    // newUrl is no board URL of its own log folder or is the board's URL
    // already, and when the board's logs did not move (errors then says
    // why). Main thread only. errors, when given, gets what went wrong with
    // the log folders (else it goes to the status bar).
    bool FollowMovedBoard(TCh2Board& board, const std::string& newUrl, std::string* errors = nullptr);
    // The board objects of this network still in memory, and their threads,
    // take the new addresses of the moves (pairs as for FollowBoardMoves).
    // One left behind would show its threads beside the board at the new
    // address and write their settings into the old folder when freed, even
    // after a later move brought the board back. A board object that meets
    // another one already at its new address gives way to it and is freed.
    // Main thread only.
    void FollowOpenBoards(const std::vector<std::pair<std::string, std::string>>& moves);
    // Board-menu HTML to board.txt lines. Tags and attribute names are read
    // in any letter case, attribute values quoted or bare; a link becomes a
    // board line only when IsMenuBoardAddress takes its address.
    void ParseBbsMenu(const std::string& html, std::string& lines);
    // The thread list of a board of scriptType (1 a Mega BBS board, whose
    // list is its index page) at url, fetched with the network's client
    // (its user agent and proxy) and judged as every list is
    // (unpackBoardList): a page, a notice, an empty body, a redirect or an
    // error status is no list. The status bar names the list and says what
    // came; error says it with url.
    SubjectBody DownloadBoardList(const std::string& url, int scriptType);
    void AddRefreshLog(const std::string& text);
    // The board-button bar from mybutton.txt: at most kMaxBoardButtons of
    // its lines, the first ones, as each button is a widget of its own; the
    // status bar says when the file holds more.
    void ShowBoardButtons();
    static constexpr int kMaxBoardButtons = 5000;
    void AddBoardButton(const std::string& category, const std::string& caption, int level);
    int IndexOfBoard(const std::string& name) const;
    std::string GetBoardUrl(const std::string& name) const;
    void ApplyProxy();

    // Account login: the User-Agent, and a login when one is needed.
    bool EnsureLogin();

private:
    void setUpHttpClient();
    // The address the progress texts name while a fetch other than the
    // board menu runs ("" for the board menu).
    std::string fetching_;
};

// Strips TAB, CR and LF from a text bound for a TAB-separated list line.
std::string cleanListField(const std::string& text);

// True for an address a board menu may name as a board: an http or https
// URL without "." or ".." path segments, also when the dots are written
// percent-encoded ("%2e", any case).
bool IsMenuBoardAddress(std::string_view url);
