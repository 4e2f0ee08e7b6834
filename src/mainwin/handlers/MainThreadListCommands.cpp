// The main window's thread-list commands and the thread-list pane's own
// menu items: they act on the active page of the pane and its selected row.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QTabWidget>

#include <algorithm>
#include <cctype>
#include <vector>

#include "dialogs/boards/BoardInfoFetch.h"
#include "dialogs/boards/BoardInfoPages.h"
#include "dialogs/boards/TDlgBoardInfo.h"
#include "mainwin/panes/BoardTreePane.h"
#include "platform/desktop/DesktopInput.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/window/TFrmMain.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ModelUi.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/lists/ThreadListRows.h"
#include "platform/files/AtomicFile.h"
#include "platform/net/HttpClient.h"
#include "platform/jobs/Worker.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/MessageBox.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/desktop/StatusText.h"
#include "shared/files/Skin.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"
#include "view/hiding/HidingRules.h"
#include "view/thread/TFrmC.h"

namespace {

// Thread-list state icons of threads with new posts.
constexpr int kFirstNewImage = 7;
// Both ends of the range count as new: images 7, 8, 9 and 10 match in hasNewPosts, 6 and 11 do
// not.
constexpr int kLastNewImage = 10;




bool hasNewPosts(const ThreadListRow& row) { return row.image >= kFirstNewImage && row.image <= kLastNewImage; }

}  // namespace

// Gives the active page only if its kind is one of the four thread lists, otherwise null. An RSS
// or plain page therefore makes the commands built on it do nothing; the row helpers below accept
// that null.
ThreadListPage* MainCommands::threadPage() const {
    ThreadListPage* page = w_.PaneB->activePage();
    if (!page) return nullptr;
    switch (page->listKind()) {
    case ThreadListPageKind::Board:
    case ThreadListPageKind::Bookmark:
    case ThreadListPageKind::Store:
    case ThreadListPageKind::GetThre:
        return page;
    default:
        return nullptr;
    }
}

// Narrows threadPage() further: the GetThre list is left out, so the copy commands get null there.
ThreadListPage* MainCommands::copyPage() const {
    ThreadListPage* page = threadPage();
    return page && page->listKind() != ThreadListPageKind::GetThre ? page : nullptr;
}

// Kind 0 gives the form that serves as a key, compared with DatUrl and turned into a log path
// elsewhere here; kind 1 is what the copy commands and the browser command use. A null page gives
// an empty string.
std::string MainCommands::rowUrl(ThreadListPage* page, int kind) const {
    return page ? w_.PaneB->rowUrl(page, page->selectedRow(), kind) : std::string();
}

// The title is the third cell. No page, no selected row or a row with fewer than three cells all
// give an empty string.
std::string MainCommands::rowTitle(ThreadListPage* page) const {
    const int row = page ? page->selectedRow() : -1;
    if (row < 0) return {};
    const ThreadListRow r = page->row(row);
    return r.cells.size() > 2 ? r.cells[2] : std::string();
}

void MainCommands::ActThreadListOpenExecute() { w_.PaneB->ThreadListOpen(QApplication::keyboardModifiers()); }

void MainCommands::ActThreadListOpenEXExecute() {
    const std::string url = rowUrl(threadPage(), 0);
    if (!url.empty() && Ch2Obj) Ch2Obj->OpenUrl(url, 1, Cfg.Main.OnLine.get(), false, false);
}

void MainCommands::ActThreadListALittleExecute() {
    const std::string url = rowUrl(threadPage(), 0);
    if (url.empty() || !Ch2Obj) return;
    // Shift reverses the setting for this one opening: with NewTabOpen on, a plain call opens a
    // new tab and Shift reuses the current one; with it off, the other way round.
    const bool newTab = Cfg.Frm_C.NewTabOpen != shiftHeld();
    Ch2Obj->OpenUrl(url, newTab ? 1 : 0, Cfg.Main.OnLine.get(), true, false);
}

// Selects and opens the next row with new posts, searching from the selected row and wrapping
// round at the end. Nothing happens when no row matches.
void MainCommands::ActThreadListOpenNextExecute() {
    ThreadListPage* page = w_.PaneB->activePage();
    if (!page) return;
    const ThreadListPageKind kind = page->listKind();
    if (kind != ThreadListPageKind::Board && kind != ThreadListPageKind::Bookmark &&
        kind != ThreadListPageKind::Store)
        return;
    const int rows = page->rowCount();
    if (rows == 0) return;
    // With nothing selected, selectedRow() is negative and the search starts at row 0.
    const int from = std::max(page->selectedRow(), 0);
    int match = -1;
    // The selected row itself is tested first, so it is opened again for as long as its image
    // still shows new posts.
    for (int r = from; r < rows && match < 0; ++r)
        if (hasNewPosts(page->row(r))) match = r;
    // The wrapped part of the search. With 5 rows and row 3 selected, the first loop tests 3 and
    // 4, this one 0 to 3; a match in the first loop keeps it from running at all.
    for (int r = 0; r <= from && match < 0; ++r)
        if (hasNewPosts(page->row(r))) match = r;
    if (match < 0) return;
    // The command run next takes its thread from the selection, so the row must be selected before
    // it.
    page->selectRow(match);
    run(Cfg.Frm_C.NewTabOpen ? "ActThreadListOpenEX" : "ActThreadListOpen");
}

void MainCommands::ActThreadListOpenAllExecute() {
    ThreadListPage* page = w_.PaneB->activePage();
    if (!page || !Ch2Obj) return;
    const ThreadListPageKind kind = page->listKind();
    if (kind != ThreadListPageKind::Board && kind != ThreadListPageKind::Bookmark &&
        kind != ThreadListPageKind::Store)
        return;
    // The addresses are gathered before the first one is opened, so the set stays the same
    // whatever opening a thread does to the rows.
    std::vector<std::string> urls;
    for (int r = 0; r < page->rowCount(); ++r)
        if (hasNewPosts(page->row(r))) urls.push_back(w_.PaneB->rowUrl(page, r, 0));
    for (const std::string& url : urls)
        if (!url.empty()) Ch2Obj->OpenUrl(url, 1, Cfg.Main.OnLine.get(), false, false);
}

void MainCommands::ActThreadListBrowserEXExecute() {
    const std::string url = rowUrl(threadPage(), 1);
    if (url.empty()) return;
    if (Cfg.Main.ZavelBrowser)
        w_.PaneC->NavigateInTab(url, w_.PaneC->GetActiveBrowser());
    else
        OpenUrlInBrowser(url);
}

void MainCommands::ActThreadListBrowserExecute() {
    ThreadListPage* page = w_.PaneB->activePage();
    // An RSS page has its own way to the browser; the other kinds open the address of the active
    // board.
    if (page && page->listKind() == ThreadListPageKind::Rss) {
        openFeedPage(page);
        return;
    }
    if (TCh2Board* board = w_.PaneB->GetActiveBoard()) OpenUrlInBrowser(board->Url);
}

void MainCommands::openFeedPage(ThreadListPage* page) {
    // The first row is the feed's own record, whatever is selected.
    if (page->rowCount() == 0) return;
    // This is a copy of the row: the change to markImage below reaches the page only through
    // setRow().
    ThreadListRow row = page->row(0);
    auto cell = [&row](size_t i) { return i < row.cells.size() ? trimText(row.cells[i]) : std::string(); };
    const std::string link = cell(5);
    const std::string date = cell(4);
    // Only a link that begins with "http" and is longer than 10 characters is opened; a missing
    // cell reads as empty and ends here too.
    if (link.size() <= 10 || link.compare(0, 4, "http") != 0) return;
    OpenRssUrlInBrowser(link);
    row.markImage = -1;
    page->setRow(0, row);
    TCh2Net* net = Ch2Obj ? Ch2Obj->CurrentNet : nullptr;
    if (!net) return;
    // A visited feed is recorded as link, tab, date, tab. Each link has one line, which is
    // replaced when the feed is opened again with a newer date.
    const std::string mark = link + "\t" + date + "\t";
    int found = -1;
    // The tab is part of the comparison, so a link that is merely the beginning of a longer one
    // does not match that one's line.
    for (int i = 0; i < net->RssLines.count() && found < 0; ++i)
        if (net->RssLines[i].compare(0, link.size() + 1, link + "\t") == 0) found = i;
    if (found >= 0)
        net->RssLines[found] = mark;
    else
        net->RssLines.add(mark);
    net->SaveList(2);
}

void MainCommands::ActThreadListReShowExecute() {
    TCh2Board* board = w_.PaneB->GetActiveBoard();
    if (!board) return;
    board->ShowSubject(0);
    w_.PaneB->ThreadSortAscending = true;
}

void MainCommands::ActThreadListRefreshExecute() {
    TCh2Board* board = w_.PaneB->GetActiveBoard();
    if (!board || !Ch2Obj) return;
    // The fixed lists' names are no boards to fetch.
    for (const char* fixed : {"お気に入り", "スレッド倉庫", "既得スレッド"})
        if (board->Name == sj(fixed)) return;
    Ch2Obj->OpenUrl(board->Url, 0, Cfg.Main.OnLine.get(), false, false);
    w_.PaneB->ThreadSortColumn = -1;
    w_.PaneB->ThreadSortAscending = true;
}

void MainCommands::ActThreadListDeleteExecute() {
    ThreadListPage* page = w_.PaneB->activePage();
    if (!page || page->selectedRow() < 0 || !Ch2Obj) return;
    const ThreadListPageKind kind = page->listKind();
    if (kind != ThreadListPageKind::Board && kind != ThreadListPageKind::Plain &&
        kind != ThreadListPageKind::Bookmark && kind != ThreadListPageKind::Store &&
        kind != ThreadListPageKind::GetThre)
        return;
    const std::string url = rowUrl(page, 0);
    const std::string relative = DatUrlToLogPath(url);
    // Without this test an empty relative path would leave LogPath alone, the log folder itself,
    // as the path to delete.
    if (relative.empty()) return;
    // Any result but 0 ends the command here, and the board-tree pane is not refreshed.
    if (Ch2Obj->DeleteLog(Cfg.LogPath + relative, url, 0) != 0) return;
    // The tree and list of the board-tree pane's page follow the deletion.
    w_.PaneA->PgcChange(w_.PaneA->Pgc->currentIndex());
}

void MainCommands::ActThreadListPageCloseExecute() { w_.PaneB->CloseActivePage(); }

// Closes the pages whose pageKind() is 0 or more and leaves the others open, then shows the first
// one left. It does not call PgcChange(); a caller that needs the pane brought up to date does so,
// as ActThreadListPageCloseAllExecute does.
void MainCommands::closeThreadListPages() {
    ThreadListPages* pages = w_.PaneB->Pgc;
    // Runs from the last page down, because closing a page moves those after it one index lower.
    for (int i = pages->count() - 1; i >= 0; --i) {
        const ThreadListPage* page = pages->page(i);
        if (page && page->pageKind() >= 0) w_.PaneB->ClosePage(i);
    }
    if (pages->count() > 0) pages->setCurrentIndex(0);
}

void MainCommands::ActThreadListPageCloseAllExecute() {
    closeThreadListPages();
    w_.PaneB->PgcChange();
}

void MainCommands::ActThreadListUrlCopyExecute() { copyToClipboard(rowUrl(copyPage(), 1)); }
void MainCommands::ActThreadListTitleCopyExecute() { copyToClipboard(rowTitle(copyPage())); }

void MainCommands::ActThreadListUrlCopyEXExecute() {
    ThreadListPage* page = copyPage();
    // Without a selected row both parts would be empty and the clipboard would get nothing but a
    // line break.
    if (!page || page->selectedRow() < 0) return;
    copyToClipboard(rowTitle(page) + "\r\n" + rowUrl(page, 1));
}

void MainCommands::ActThreadListInfoExecute() { showBoardInfo(false); }

// Gathers the board's pictures and head text in a background job and then opens the information
// dialog. The main thread copies what the job needs, the job fetches and reads the template, and
// the posted part does everything that touches windows. fetchAgain is handed on to the fetch; the
// dialog's reopen callback sets it.
void MainCommands::showBoardInfo(bool fetchAgain) {
    TCh2Board* board = w_.PaneB->GetActiveBoard();
    if (!board || board->LogFolder.empty()) return;
    ModelUiHost* host = modelUiHost();
    // Each step of +1 here needs the -1 in the posted part, or the busy animation would go on; a
    // new early return between the two must keep them paired.
    if (host) host->busyAnimationStep(1);

    // Copies, because the board may be gone by the time the job runs; for the same reason the job
    // holds only a weak reference to it.
    const std::string dir = Cfg.LogPath + board->LogFolder;
    const std::string boardUrl = board->Url;
    const std::string boardName = board->Name;
    // The setting names the file in Shift_JIS; the folder is a name on disk.
    const std::string skinPath = Cfg.SkinPath + sjisToDiskName(Cfg.Skin.TitleSkin);
    // The program's own client settings: its proxy, and the network
    // time-out, so a server that never answers cannot hold the window.
    const NetSettings net = netSettingsSnapshot();
    const HttpSettings settings = httpSettingsOf(net, net.ProxyRead);
    // Its texts read as its logs are, and what they tell teaches it.
    const std::weak_ptr<TCh2Board> boardRef = board->weak_from_this();
    const IncomingCharset known = board->KnownTextCharset();
    // The fetches run off the main thread; the window stays usable and the
    // board information opens when they are done.
    boardInfoJobs_.run([this, host, dir, boardUrl, boardName, skinPath, settings, fetchAgain, boardRef,
                        known](const BackgroundJobs::Job& job) {
        // The job's own part uses captured values only; members and widgets of the window are left
        // to the posted part.
        BoardInfoFiles files = GatherBoardInfoFiles(settings, boardUrl, dir, job.cancelCheck(), fetchAgain, known);
        // Bounded, and never waiting on a pipe or a device the setting may
        // name: a template that cannot be read gives the built-in one.
        std::string skin, skinNotice;
        if (files.ok) skin = readBoardSignTemplate(skinPath, skinNotice);
        job.post([this, host, files = std::move(files), skin, skinNotice, boardName, boardUrl, dir, settings,
                  boardRef] {
            // Comes first in the posted part, so that a failed fetch, which returns early below,
            // ends the animation as well.
            if (host) host->busyAnimationStep(-1);
            LearnBoardCharset(boardRef, files.charsetTold);
            // What was fetched, what was kept and shown, and what did not
            // come, said of the board information itself; a sign template
            // that could not be read after it.
            std::string said = BoardInfoStatusText(files);
            if (!skinNotice.empty()) said += " / " + skinNotice;
            SetStatusText(said, StatusPaneMain, 0, false);
            if (!files.ok) {
                ShowMessageBox("", utf8ToSjis("看板を取得できませんでした。\n") + files.why);
                return;
            }
            // Shown in the program's own window: pictures go into the page as
            // data, nothing is written for the system's browser to open.
            auto* info = new TDlgBoardInfo(&w_, boardName, boardUrl);
            DlgBoardInfo = info;
            QObject::connect(info, &QObject::destroyed, [info] {
                // A newer information dialog may have taken over DlgBoardInfo; the one being
                // destroyed clears the pointer only if it is still its own.
                if (DlgBoardInfo == info) DlgBoardInfo = nullptr;
            });
            info->TitlePicturePath = files.titlePath;
            info->BackPicturePath = files.backPath;
            info->CacheFolder = dir;
            info->SignPage = BoardSignHtml(skin, PictureDataUri(files.titlePath), PictureDataUri(files.backPath),
                                           files.head, BoardInfoSignNote(files));
            info->InfoBoard = boardRef;
            // The callback outlives this function, so it holds its own copy of the settings and
            // takes nothing by reference.
            info->fetch = [settings](BoardInfoPart part, const std::string& url, IncomingCharset known,
                                     const std::function<bool()>& cancelled) {
                return FetchBoardInfoFile(settings, part, url, cancelled, known);
            };
            info->reopen = [this] { showBoardInfo(true); };
            info->show();
        });
    });
}

// --- the pane's own menu items ---

void MainCommands::bindThreadListPaneItems() {
    // Connects the pane's menu items to the methods below. The handlers capture this object by
    // pointer, so it must exist for as long as the pane can call them.
    if (!w_.PaneB) return;
    TFrmB::OwnItemHandlers& items = w_.PaneB->ownItems;
    items.degree = [this](int tag) { MnuThreadListDegreeClick(tag); };
    items.zavel = [this](const std::string& token) { ThreadListZavelExecute(token); };
    items.property = [this] { MnuThreadListPropertyClick(); };
    items.addBoardButton = [this] { MnuThreadListAddBoardButtonClick(); };
    items.addBoardBookmark = [this] { MnuThreadListAddBBMClick(); };
}

ThreadListPage* MainCommands::rowPage() const {
    // Board pages and the favourites and store lists carry the rows these
    // items act on.
    ThreadListPage* page = w_.PaneB->activePage();
    // Stricter than threadPage(): a selected row is required and the GetThre list is refused, so
    // callers may use selectedRow() without checking it.
    if (!page || page->selectedRow() < 0) return nullptr;
    switch (page->listKind()) {
    case ThreadListPageKind::Board:
    case ThreadListPageKind::Bookmark:
    case ThreadListPageKind::Store:
        return page;
    default:
        return nullptr;
    }
}

// Sets the degree of the selected thread in three places: the net's saved entry, the icon of the
// row and any open tab showing the thread. A thread with no entry is refused with a message.
void MainCommands::MnuThreadListDegreeClick(int tag) {
    ThreadListPage* page = rowPage();
    if (!page) return;
    TCh2Board* board = w_.PaneB->GetActiveBoard();
    if (!board || !board->Net) {
        ShowMessageBox("", sj("掲示板捕捉に失敗しました。"));
        return;
    }
    // Tag 0 stands for degree 6; every other tag is the degree itself.
    const int degree = tag == 0 ? 6 : tag;
    const int row = page->selectedRow();
    const std::string key = w_.PaneB->rowUrl(page, row, 0);
    TCh2Net* net = board->Net;
    // An empty key is not looked up at all; it gives -1 and the same message as a thread without
    // an entry.
    const int line = key.empty() ? -1 : net->IndexOfResEntry(key);
    if (line < 0) {
        ShowMessageBox("", sj("取得していないスレッドは重要度を設定出来ません。"));
        return;
    }
    // The whole entry is parsed, changed in one field and put back, so its other fields survive.
    // SaveList() comes after PutResEntry(), or the old line would be saved.
    ResEntry entry = net->ParseResEntry(line);
    entry.degree = degree;
    net->PutResEntry(line, entry);
    net->SaveList(0);
    ThreadListRow shown = page->row(row);
    // Icons of the degrees follow MarkBase in order: tag 0 gives degree 6 and so icon MarkBase +
    // 6.
    shown.markImage = ThreadIcon::MarkBase + degree;
    page->setRow(row, shown);
    // An open thread holds its own copy of the degree, which would otherwise still show the old
    // value. Tabs without a thread are passed over.
    for (int i = 0; i < w_.PaneC->pageCount(); ++i) {
        ThreadBrowserTab* tab = w_.PaneC->page(i);
        TCh2Thread* t = tab ? tab->thread() : nullptr;
        if (t && t->DatUrl == key) t->Degree = degree;
    }
}

// Hides the selected thread by writing a line to the board's ini file, then changes the row to
// match: transparent hiding removes it, normal hiding overwrites its texts.
void MainCommands::ThreadListZavelExecute(const std::string& hint) {
    ThreadListPage* page = w_.PaneB->activePage();
    TCh2Board* board = w_.PaneB->GetActiveBoard();
    if (!page || !board || page->selectedRow() < 0) return;
    const int row = page->selectedRow();
    ThreadListRow shown = page->row(row);
    // The name that identifies the thread in the ini file is the ninth cell; a shorter row gives
    // an empty name and nothing is written.
    const std::string name = shown.cells.size() > 8 ? trimText(shown.cells[8]) : std::string();
    const std::string token = trimText(hint);
    // An unknown token becomes ZavelShown, which the test below turns away, so only the two hiding
    // kinds get through.
    const int kind = token == ZavelToken(ZavelTransparent) ? ZavelTransparent
                     : token == ZavelToken(ZavelNormal)    ? ZavelNormal
                                                           : ZavelShown;
    const std::string ini = BoardIniPath(*board);
    if (name.empty() || kind == ZavelShown || ini.empty()) return;
    // The file is written before the row is touched, so a failed save leaves the list as it was.
    if (!SetHideLine(ini, name, kind, false)) {
        ShowMessageBox("", sj("ファイルを保存出来ませんでした。\n") + ini);
        return;
    }
    if (kind == ZavelTransparent) {
        // Returning here matters: after the removal the same index belongs to the next row, which
        // setRow() below would overwrite.
        page->model()->removeRowAt(row);
        return;
    }
    // Cell 2 is the title; each index is checked against the row's size, since a row may have
    // fewer cells.
    for (size_t cell : {size_t(2), size_t(6), size_t(7)})
        if (cell < shown.cells.size()) shown.cells[cell] = std::string(kAboneText);
    page->setRow(row, shown);
}

// Shows the properties of a thread that has lines in its log. The thread object may be created
// just for this look, so it is released again if the log turns out empty.
void MainCommands::MnuThreadListPropertyClick() {
    ThreadListPage* page = rowPage();
    if (!page || !Ch2Obj) return;
    const std::string url = w_.PaneB->rowUrl(page, page->selectedRow(), 0);
    std::string host, board, dat, dir, option;
    if (url.empty() || Ch2Obj->ParseUrl(url, host, board, dat, dir, option) != 2) return;
    TCh2Thread* t = Ch2Obj->FindOrCreateThread(url, host, board);
    if (!t) return;
    bool logged = false;
    {
        // The lock covers only the count and is released before ShowProperty(), so it is not held
        // while the properties are shown.
        std::lock_guard<std::recursive_mutex> hold(t->ListLock);
        logged = t->DatLines.count() > 0;
    }
    if (logged) {
        t->ShowProperty();
        return;
    }
    // An object made only to look is not kept.
    if (!t->Browser) t->Free();
    ShowMessageBox("", sj("未取得スレッドはプロパティを表示出来ません。"));
}

void MainCommands::MnuThreadListAddBoardButtonClick() {
    TCh2Board* board = w_.PaneB->GetActiveBoard();
    if (!board) {
        ShowMessageBox("", sj("板を開いて下さい。"));
        return;
    }
    TCh2Net* net = Ch2Obj ? Ch2Obj->CurrentNet : nullptr;
    if (!net) return;
    // The active page may show a board of another net than the current one. Boards are compared by
    // pointer, so an equal name in the current net does not count.
    const bool ours = std::any_of(net->Boards.begin(), net->Boards.end(),
                                  [board](const std::shared_ptr<TCh2Board>& b) { return b.get() == board; });
    if (!ours) {
        ShowMessageBox("", sj("現在選択中の「") + net->Name + sj("」では登録出来ません。"));
        return;
    }
    addBoardButton(*net, board->Category, board->Name, 1);
}

// Adds the active board to the board bookmarks, then offers to show pane D if it is hidden.
void MainCommands::MnuThreadListAddBBMClick() {
    TCh2Board* board = w_.PaneB->GetActiveBoard();
    if (!board) {
        ShowMessageBox("", sj("掲示板を開いて下さい。"));
        return;
    }
    if (!Ch2Obj || !board->Net) return;
    Ch2Obj->AddBoardBookmark(board->Net->Kind, board->Name, board->Url, board->Category);
    // With the pane already visible there is nothing to offer, and running the command could
    // switch it off.
    if (w_.FrmD->isVisible()) return;
    constexpr int kInformationIcon = 0x40;
    if (uiMessageBox(kDefaultMessageCaption, sj("「お気に入り板」を表示しますか？"), mbYesNo | kInformationIcon) == idYes)
        run("ActShowDpain");
}
