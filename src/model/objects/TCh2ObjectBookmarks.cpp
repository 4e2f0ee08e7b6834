// The favourites and the thread store: putting a thread in or taking it out,
// board bookmarks, membership, and building a tree and its list from the
// lines.
#include <chrono>

#include "model/lists/BookmarkRows.h"
#include "model/lists/BookmarkTree.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "shared/desktop/MessageBox.h"
#include "shared/desktop/StatusText.h"
#include "shared/settings/Settings.h"

namespace {

// Keeps the favourites and the thread store as lists of text lines, and the trees and thread lists
// on screen as views built from them. A toggle tests the lines for the thread, removes or inserts,
// saves the list and then rebuilds its tree. The rebuild stores each new node's handle beside its
// line, and the next toggle uses that link to turn the selected node back into a line index. Line
// order and tree order must therefore stay in step. Membership tests and removal share one
// matching rule, so what counts as registered is also what gets removed.
const std::string& textNotFetched()
{
    static const std::string t = utf8ToSjis("未取得スレッドは登録出来ません。");
    return t;
}

// A line names the thread at url when it holds the address under http or
// https alike (a favourite kept from before its board changed scheme is
// still that thread's), or when it is a thread line whose address is one of
// the thread's under another spelling of its server (SameThreadUrl). The key
// text first passes over other lines unread.
bool namesThread(const std::string& line, const std::string& url, const std::string& key)
{
    // A cheap text test first, so that only lines holding the key pay for the URL comparison and
    // the parsing below.
    if (!containsText(line, key))
        return false;
    if (ContainsUrlAnyScheme(line, url))
        return true;
    // The key may also sit in a folder's caption or in another board's address, so the parsed line
    // must be a thread line and its whole address must match.
    const BookmarkFields f = parseBookmarkLine(line);
    return !f.isFolder() && SameThreadUrl(f.url, url);
}

bool containsUrl(const StringList& lines, const std::string& url)
{
    const std::string key = keyOfUrl(url);
    // A URL that yields no key names no thread, so it counts as absent from the list.
    if (url.empty() || key.empty())
        return false;
    for (const std::string& line : lines.lines()) {
        if (namesThread(line, url, key))
            return true;
    }
    return false;
}

}  // namespace

void TCh2Object::ToggleBookmark(TCh2Thread* thread, int list)
{
    // A thread stays in memory after Free() while a worker holds it, so the flag is tested as well
    // as the pointer.
    if (!thread || thread->Freed)
        return;
    int lineCount = 0;
    {
        // ListLock guards DatLines and is held just for the count, so it is already released when
        // the message box opens.
        std::lock_guard<std::recursive_mutex> lock(thread->ListLock);
        lineCount = thread->DatLines.count();
    }
    if (lineCount == 0) {
        ShowMessageBox("", textNotFetched());
        return;
    }
    if (list != 0 && list != 1)
        return;
    StringList& lines = list == 0 ? BookMarkLines : StoreLines;
    StringList& other = list == 0 ? StoreLines : BookMarkLines;
    const std::string& url = thread->DatUrl;
    if (url.empty())
        return;
    ModelUiHost* host = modelUiHost();
    TreeUi* tree = host ? host->bookmarkTree(list) : nullptr;

    // The list's own lines decide the direction: a thread found there is taken out, otherwise it
    // is put in.
    const bool added = !containsUrl(lines, url);
    if (!added) {
        const std::string key = keyOfUrl(url);
        // Going from the last line to the first keeps the remaining indexes valid after a removal,
        // and duplicates of the thread go in the same pass.
        for (int i = lines.count() - 1; i >= 0; --i) {
            if (namesThread(lines[i], url, key))
                lines.remove(i);
        }
    } else {
        BookmarkFields f;
        f.kind = "1";
        f.title = thread->Title;
        f.url = url;
        f.expand = "0";
        // A thread without a board is still registered, with an empty board name and 0 for both
        // the network kind and the board type.
        const TCh2Board* board = thread->Board;
        f.boardName = board ? board->Name : std::string();
        f.netKind = std::to_string(board && board->Net ? board->Net->Kind : 0);
        f.bbsType = std::to_string(board ? board->ScriptType : 0);

        // Stays -1 when there is no tree, its pane is not showing or the selected node belongs to
        // no line; the place is then chosen without a selection.
        int selected = -1;
        bool selectedIsFolder = false;
        if (tree && host->boardTreePaneShowing()) {
            const UiHandle node = tree->selectedNode();
            // Works through the handles ShowBookmarks stored beside the lines.
            selected = lines.indexOfObject(node);
            if (selected >= 0) {
                const int image = tree->nodeImage(node);
                selectedIsFolder = image == BookmarkImage::FolderOpen || image == BookmarkImage::FolderClosed ||
                                   parseBookmarkLine(lines[selected]).isFolder();
            }
        }
        const BookmarkPlace place = placeNewBookmark(lines, selected, selectedIsFolder);
        lines.insert(place.index, formatBookmarkLine(place.depth, f));
    }

    // The toggle's list numbers match those of SaveLists: 0 writes BookMark.txt, 1 writes
    // Store.txt. A failed write does not undo the change in memory; it only alters the status
    // text.
    const bool saved = SaveLists(list);
    if (host) {
        if (tree)
            ShowBookmarks(lines, other, true, host->fixedThreadList(list), tree);
        host->threadViewerPageChanged();
    }
    // Nothing else shows it while the trees are not in front, and a result
    // said before would otherwise come back as the last word.
    SetStatusText(BookmarkChangeText(list, added, thread->Title.empty() ? url : thread->Title, saved), StatusPaneMain,
                  0, false);
}

std::string TCh2Object::BookmarkChangeText(int list, bool added, const std::string& title, bool saved)
{
    const char* done = list == 0 ? (added ? "お気に入りに登録しました" : "お気に入りから解除しました")
                                 : (added ? "スレッド倉庫に登録しました" : "スレッド倉庫から解除しました");
    std::string text = utf8ToSjis(done);
    // The failure text continues the sentence begun above, so it must come before the colon and
    // title. The title is appended unconverted and must already be Shift_JIS.
    if (!saved)
        text += utf8ToSjis(list == 0 ? "が、BookMark.txt を保存できませんでした" : "が、Store.txt を保存できませんでした");
    return text + ": " + title;
}

void TCh2Object::AddBoardBookmark(int networkKind, const std::string& boardName, const std::string& boardUrl,
                                  const std::string& category)
{
    BoardBookMarkLines.add(formatBoardBookmarkLine(networkKind, boardName, boardUrl, category));
    SaveLists(2);
    if (ModelUiHost* host = modelUiHost())
        host->loadBoardBookmarks();
}

// Adds 1 for the favourites and 2 for the store, so a thread in both gives 3 and one in neither
// gives 0.
int TCh2Object::BookmarkState(const std::string& url) const
{
    const bool inFavourites = containsUrl(BookMarkLines, url);
    const bool inStore = containsUrl(StoreLines, url);
    if (inFavourites && inStore)
        return 3;
    if (inFavourites)
        return 1;
    if (inStore)
        return 2;
    return 0;
}

void TCh2Object::ShowBookmarks(StringList& lines, StringList& /*otherLines*/, bool rebuild, ThreadListUi* list,
                               TreeUi* tree)
{
    if (!tree)
        return;
    // Without rebuild, a tree that already has nodes is left as it is; an empty one is still
    // filled.
    if (!rebuild && tree->nodeCount() > 0)
        return;
    if (ModelUiHost* host = modelUiHost())
        host->resetThreadListSortColumn();

    std::vector<const StringList*> stateLists;
    // The lines may name threads of any network, so the state lines of all of them are gathered.
    for (const auto& net : NetList)
        stateLists.push_back(&net->ResLines);
    const StateLineLookup states(stateLists);
    SubjectListCache subjects(Cfg.LogPath);
    // The input holds pointers to the locals above and to the lists, so these must outlive the
    // build call.
    BookmarkBuildInput input;
    input.lines = &lines.lines();
    input.states = &states;
    input.bookMarkLines = &BookMarkLines;
    input.storeLines = &StoreLines;
    input.subjects = &subjects;
    input.networkCount = static_cast<int>(NetList.size());
    const std::vector<BookmarkEntry> entries = buildBookmarkEntries(input);

    // Handlers stay off until the first node is selected, so clearing, filling and that selection
    // do not run them.
    tree->setHandlersEnabled(false);
    tree->beginUpdate();
    tree->clear();
    if (list) {
        list->beginUpdate();
        list->clear();
        list->reserveRows(static_cast<int>(entries.size()));
    }

    // A long build lets both repaint now and then.
    using Clock = std::chrono::steady_clock;
    auto lastRelease = Clock::now();
    std::vector<UiHandle> nodes(entries.size(), nullptr);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Closing and reopening the update every 500 ms keeps the begin and end calls paired for
        // the final endUpdate.
        if (Clock::now() - lastRelease > std::chrono::milliseconds(500)) {
            tree->endUpdate();
            tree->beginUpdate();
            if (list) {
                list->endUpdate();
                list->beginUpdate();
            }
            lastRelease = Clock::now();
        }
        const BookmarkEntry& e = entries[i];
        // A parent has to come before its children in entries, since its handle is read from the
        // nodes made so far; a parent of -1 gives a top-level node.
        const UiHandle parent = e.parent >= 0 ? nodes[static_cast<size_t>(e.parent)] : nullptr;
        const UiHandle node = tree->addNode(parent, e.caption, e.picture, e.selectedPicture);
        if (e.expandParent && parent)
            tree->setExpanded(parent, true);
        nodes[i] = node;
        // Entry i must describe line i, because this link is what later finds a line from its
        // node.
        lines.setObject(static_cast<int>(i), node);
        if (list && e.hasRow)
            list->addRow(e.row);
    }

    const UiHandle first = tree->firstNode();
    if (first)
        tree->setExpanded(first, true);
    tree->endUpdate();
    if (first)
        tree->selectNode(first);
    tree->setHandlersEnabled(true);
    if (list) {
        list->endUpdate();
        list->repaint();
    }
}
