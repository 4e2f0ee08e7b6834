// Deleting a thread's log, a board and a feed, and purging the lines that
// name them.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "model/lists/BoardLogMove.h"
#include "model/lists/BookmarkTree.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/MessageBox.h"
#include "shared/files/SafePath.h"
#include "shared/desktop/StatusText.h"
#include "shared/settings/Settings.h"
#include "shared/files/StoredLogs.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace fs = std::filesystem;

namespace {

const std::string& textAskFavourite()
{
    static const std::string t = utf8ToSjis("お気に入り登録されたスレッドです。削除してもいいですか？");
    return t;
}
const std::string& textAskStore()
{
    static const std::string t = utf8ToSjis("スレッド倉庫のスレッドです。削除してもいいですか？");
    return t;
}
const std::string& textThreadBusy()
{
    static const std::string t = utf8ToSjis("表示処理中のスレッドは削除出来ません。");
    return t;
}
std::string textAskBoardLogs(const std::string& name)
{
    static const std::string head = utf8ToSjis("「");
    static const std::string tail = utf8ToSjis("」のスレッドログも全て削除しますか？");
    return head + name + tail;
}
const std::string& textDeleteFailed()
{
    static const std::string t = utf8ToSjis("削除に失敗しますた。");
    return t;
}

// The first thread line of lines whose address is one of the thread at
// datUrl (SameThreadUrl): its server as the connection reads it and every
// folder whole, in its own letter case, so the same key on a server whose
// name holds this one's, on a board nested in this one or on a board whose
// folder differs in letter case, is another thread, and another spelling of
// the server is this one.
int firstTreeLineOf(const StringList& lines, const std::string& datUrl)
{
    const std::string key = keyOfUrl(datUrl);
    if (key.empty())
        return -1;
    for (int i = 0; i < lines.count(); ++i) {
        if (!containsText(lines[i], key))
            continue;
        const BookmarkFields f = parseBookmarkLine(lines[i]);
        if (!f.isFolder() && SameThreadUrl(f.url, datUrl))
            return i;
    }
    return -1;
}

void removeRegularFile(const std::string& path)
{
    std::error_code ec;
    const fs::path p = fs::u8path(path);
    if (fs::is_regular_file(fs::symlink_status(p, ec)))
        fs::remove(p, ec);
}

// A log path the deletion may touch: a file below the log folder, reached by
// safe segments.
bool isLogFileInLogFolder(const std::string& path)
{
    const std::string& root = Cfg.LogPath;
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0)
        return false;
    return isSafeRelativePath(std::string_view(path).substr(root.size()), false);
}

// The log folder of a board URL when it names a board: a safe "HOST/.../BOARD/"
// of at least two segments. Empty for an empty or host-only URL.
std::string boardLogFolder(const std::string& url)
{
    if (!IsHttpUrl(url))
        return {};
    const std::string folder = UrlToLogFolder(url);
    if (folder.empty() || CountOccurrences("/", folder) < 2)
        return {};
    return folder;
}

// An empty prefix matches nothing: it would name every line.
bool beginsWith(std::string_view s, std::string_view prefix)
{
    return !prefix.empty() && s.starts_with(prefix);
}

// Removes, from the last line to the first, the lines that keep returns true
// for; true when any went.
template <class Pred>
bool removeLinesIf(StringList& lines, Pred pred)
{
    bool removed = false;
    for (int i = lines.count() - 1; i >= 0; --i) {
        if (pred(lines[i])) {
            lines.remove(i);
            removed = true;
        }
    }
    return removed;
}

}  // namespace

int TCh2Object::DeleteLog(const std::string& logPath, const std::string& datUrl, int mode)
{
    std::string host, board, datFile, dir, option;
    if (ParseUrl(datUrl, host, board, datFile, dir, option) != 2)
        return -1;

    TCh2Net* net = nullptr;
    int stateLine = -1;
    for (const auto& n : NetList) {
        stateLine = IndexOfStateLine(n->ResLines, datUrl);
        if (stateLine >= 0) {
            net = n.get();
            break;
        }
    }
    if (!net)
        return 2;
    const std::string stateText = net->ResLines[stateLine];
    const int favouriteLine = firstTreeLineOf(BookMarkLines, datUrl);
    const int storeLine = firstTreeLineOf(StoreLines, datUrl);
    const std::string favouriteText = favouriteLine >= 0 ? BookMarkLines[favouriteLine] : std::string();
    const std::string storeText = storeLine >= 0 ? StoreLines[storeLine] : std::string();

    if (favouriteLine >= 0 && mode != 3 &&
        uiMessageBox(kDefaultMessageCaption, textAskFavourite(), mbOkCancel) != idOk)
        return 3;
    if (storeLine >= 0 && mode != 4 && uiMessageBox(kDefaultMessageCaption, textAskStore(), mbOkCancel) != idOk)
        return 4;

    TCh2Thread* open = nullptr;
    for (const auto& b : net->Boards) {
        for (const auto& t : b->Threads) {
            if (SameThreadUrl(t->DatUrl, datUrl)) {
                open = t.get();
                break;
            }
        }
        if (open)
            break;
    }
    if (open && open->DisplayWorker.load()) {
        ShowMessageBox("", textThreadBusy());
        return -1;
    }

    // Only files below the log folder; a path that leaves it is not touched.
    // The thread's logs kept under earlier spellings of its address go too:
    // one left behind would bring the deleted log back.
    std::vector<std::string> logs = {logPath};
    for (const std::string& stored : StoredThreadLogs(datUrl))
        logs.push_back(Cfg.LogPath + stored);
    for (const std::string& log : logs) {
        if (!isLogFileInLogFolder(log))
            continue;
        removeRegularFile(log);
        removeRegularFile(replaceExtension(log, ".idx"));
        removeRegularFile(replaceExtension(log, ".mem"));
    }

    // The questions ran a modal loop: the lines are found again by their text.
    auto removeText = [](StringList& lines, int hint, const std::string& text) {
        if (hint >= 0 && hint < lines.count() && lines[hint] == text) {
            lines.remove(hint);
            return true;
        }
        const int i = lines.indexOf(text);
        if (i >= 0)
            lines.remove(i);
        return i >= 0;
    };
    bool stateRemoved = removeText(net->ResLines, stateLine, stateText);
    // Lines kept for the thread under other spellings of its address go too:
    // one left would still give the deleted log's counts.
    for (int i = IndexOfStateLine(net->ResLines, datUrl); i >= 0; i = IndexOfStateLine(net->ResLines, datUrl)) {
        net->ResLines.remove(i);
        stateRemoved = true;
    }
    if (stateRemoved)
        net->SaveList(0);
    if (favouriteLine >= 0 && removeText(BookMarkLines, favouriteLine, favouriteText))
        SaveLists(0);
    if (storeLine >= 0 && removeText(StoreLines, storeLine, storeText))
        SaveLists(1);

    if (open) {
        std::lock_guard<std::recursive_mutex> lock(open->ListLock);
        open->LogSize = 0;
        open->PostCount = 0;
        open->NewPostCount = 0;
        open->SetReadingPlace(0, {});
        open->LastBodySize = 0;
        open->FetchedBytes = 0;
        open->LastFetch.clear();
        open->ServerModified.clear();
        open->LastPost.clear();
        open->DatLines.clear();
        open->PostHtml.clear();
    }
    return 0;
}

void TCh2Object::DeleteBoard(UiHandle node)
{
    TCh2Net* net = CurrentNet;
    if (!net || !node)
        return;
    const int index = net->BoardLines.indexOfObject(node);
    if (index < 0)
        return;
    const std::string name = ExtractField(net->BoardLines[index], "\t", 0);
    const std::string url = trimText(ExtractField(net->BoardLines[index], "\t", 1));
    // Everything below is found by the board's folder; a URL that names no
    // board would reach every board of a host, or every line.
    const std::string folder = boardLogFolder(url);
    if (folder.empty())
        return;

    const bool deleteLogs = uiMessageBox(kDefaultMessageCaption, textAskBoardLogs(name), mbYesNo) == idYes;

    // The answer ran a modal loop: the line is found again.
    const int line = net->BoardLines.indexOfObject(node);
    if (line >= 0) {
        net->BoardLines.remove(line);
        net->SaveList(-1);
    }
    const std::string otherPath = net->Folder() + "OtherBBS.ini";
    StringList other;
    if (other.loadFromFile(otherPath)) {
        for (int i = 0; i < other.count(); ++i) {
            if (sjisEqualNoCase(lineName(other[i]), url)) {
                other.remove(i);
                other.saveToFile(otherPath);
                break;
            }
        }
    }

    ModelUiHost* host = modelUiHost();
    TreeUi* boardTree = host ? host->boardTree() : nullptr;
    auto removeNode = [&] {
        if (!boardTree)
            return;
        const UiHandle parent = boardTree->parentNode(node);
        boardTree->deleteNode(parent && boardTree->childCount(parent) == 1 ? parent : node);
    };

    if (deleteLogs) {
        // A big board takes a while; the status bar says what goes on.
        ShowStatusWork(utf8ToSjis("削除中..."), true);
        // Only the board's own files go, in its own folder and in those kept
        // under earlier spellings of its server, never through a link; a
        // board whose folder lies in its folder keeps its logs.
        std::vector<std::string> folders = StoredLogFolders(url);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.insert(folders.begin(), folder);
        LogFolderDeletion done = LogFolderDeletion::Missing;
        for (const std::string& f : folders) {
            if (CountOccurrences("/", f) < 2)
                continue;
            done = deleteBoardLogFolder(Cfg.LogPath, f);
            if (done == LogFolderDeletion::Failed || done == LogFolderDeletion::Refused)
                break;
        }
        EndStatusWork();
        if (done == LogFolderDeletion::Failed || done == LogFolderDeletion::Refused) {
            uiMessageBox(kDefaultMessageCaption, textDeleteFailed(), mbOk);
            removeNode();
            return;
        }
    }

    // The board's own lines: those whose address lies in the board, its
    // server read as the connection reads it (any spelling of it) and its
    // folders whole, in their own letter case; a board nested in it, or one
    // whose folders differ in letter case only, keeps its lines. The folder mark
    // first passes over other boards' lines unread.
    const std::string mark = BoardFolderMark(url);
    auto inBoard = [&](std::string_view address) {
        const std::string a = trimText(address);
        return HoldsBoardFolderMark(a, mark) && UrlIsInBoard(a, url);
    };
    const bool favourites = removeLinesIf(BookMarkLines, [&](const std::string& l) {
        return inBoard(ExtractField(trimText(l), "\t", 3));
    });
    if (favourites)
        SaveLists(0);
    const bool store = removeLinesIf(StoreLines, [&](const std::string& l) {
        return inBoard(ExtractField(trimText(l), "\t", 3));
    });
    if (store)
        SaveLists(1);
    const bool boardBookmarks = removeLinesIf(BoardBookMarkLines, [&](const std::string& l) {
        const std::string a = trimText(ExtractField(trimText(l), "\t", 2));
        return HoldsBoardFolderMark(a, mark) && SameBoardUrl(a, url);
    });
    if (boardBookmarks)
        SaveLists(2);
    if (removeLinesIf(net->ResLines, [&](const std::string& l) { return inBoard(lineName(l)); }))
        net->SaveList(0);

    removeNode();

    // Trees and lists built from purged lines would map nodes to the wrong lines.
    if (host) {
        if (favourites) {
            if (TreeUi* tree = host->bookmarkTree(0); tree && tree->nodeCount() > 0)
                ShowBookmarks(BookMarkLines, StoreLines, true, host->fixedThreadList(0), tree);
        }
        if (store) {
            if (TreeUi* tree = host->bookmarkTree(1); tree && tree->nodeCount() > 0)
                ShowBookmarks(StoreLines, BookMarkLines, true, host->fixedThreadList(1), tree);
        }
        if (boardBookmarks)
            host->loadBoardBookmarks();
    }
}

void TCh2Object::DeleteRssEntry(UiHandle node)
{
    TCh2Net* net = CurrentNet;
    if (!net || !node)
        return;
    const int index = net->BoardLines.indexOfObject(node);
    if (index < 0)
        return;
    const std::string url = ExtractField(net->BoardLines[index], "\t", 1);
    net->BoardLines.remove(index);

    const std::string otherPath = net->Folder() + "OtherBBS.ini";
    StringList other;
    other.loadFromFile(otherPath);
    std::string prefix;
    if (!url.empty()) {
        const int feed = IndexOfKeyLine(other, url);
        if (feed >= 0) {
            prefix = GetUrlDir(ExtractField(other[feed], "\t", 3), false);
            other.remove(feed);
        }
    }
    if (!prefix.empty())
        removeLinesIf(net->RssLines, [&](const std::string& l) { return beginsWith(trimText(l), prefix); });

    net->SaveList(-1);
    other.saveToFile(otherPath);
    net->SaveList(2);
    if (ModelUiHost* host = modelUiHost()) {
        if (TreeUi* tree = host->boardTree())
            tree->deleteNode(node);
    }
}
