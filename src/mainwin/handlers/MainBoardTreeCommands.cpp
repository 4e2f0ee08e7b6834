// The board-tree commands: opening boards and threads from the trees of the
// board-tree pane, folding its folders, favourite boards, folders of the
// favourites and store, adding and refreshing boards, and deleting nodes
// and a board's logs.
#include "mainwin/handlers/MainCommands.h"
#include "platform/desktop/DesktopInput.h"

#include <QApplication>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "dialogs/DialogRunner.h"
#include "dialogs/boards/TDlgBoardlistRefresh.h"
#include "dialogs/boards/TDlgMakeBBS.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/window/MainUiHost.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/window/TFrmMain.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "model/lists/BoardLogMove.h"
#include "model/lists/BoardMenuTexts.h"
#include "model/lists/BookmarkTree.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "platform/net/UrlAddress.h"
#include "shared/desktop/MessageBox.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/files/StoredLogs.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {


constexpr int kInformationIcon = 0x40;

// An OK/Cancel question under the standard caption; true for OK.
bool confirm(const std::string& sjisText) {
    return uiMessageBox(kDefaultMessageCaption, sjisText, mbOkCancel | kInformationIcon) == idOk;
}

void tell(const std::string& sjisText) { uiMessageBox(kDefaultMessageCaption, sjisText, mbOk); }


// A board address as typed: a web address (http or https) of one line with
// no blank in it, so that it stands as the second field of its list line.
bool isBoardAddress(const std::string& url) {
    if (!IsHttpUrl(url)) return false;
    return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
}

}  // namespace

QTreeWidget* MainCommands::activeTree() const {
    const BoardTreePane* a = w_.PaneA;
    const QWidget* page = a->Pgc->currentWidget();
    if (page == a->TabBoard) return a->TreBoard;
    if (page == a->TabBookmark) return a->TreBookmark;
    if (page == a->TabStore) return a->TreStore;
    if (page == a->TabGetThre) return a->TreGetThre;
    return nullptr;
}

QTreeWidgetItem* MainCommands::nodeOf(QTreeWidget* tree) const {
    if (!tree) return nullptr;
    QTreeWidgetItem* popup = w_.PaneA->PopupNode;
    // A context menu's node counts only for the tree it was opened on.
    if (popup && popup->treeWidget() == tree) return popup;
    return tree->currentItem();
}

void MainCommands::openBoard(bool alwaysNewTab) {
    BoardTreePane* a = w_.PaneA;
    if (!Ch2Obj || !Ch2Obj->CurrentNet) return;
    std::string url;
    if (a->Pgc->currentWidget() == a->TabGetThre) {
        // Board nodes of the fetched threads are those with threads below.
        QTreeWidgetItem* node = nodeOf(a->TreGetThre);
        if (!node || node->childCount() == 0) return;
        url = Ch2Obj->CurrentNet->GetBoardUrl(TreeWidgetUi::sjisText(node));
    } else {
        url = a->boardUrlOf(nodeOf(a->TreBoard));
    }
    if (url.empty()) return;
    const bool newTab = alwaysNewTab || (Cfg.Frm_B.NewTabOpen != shiftHeld());
    Ch2Obj->OpenUrl(url, newTab ? 1 : 0, Cfg.Main.OnLine.get(), false, false);
}

void MainCommands::ActBoardlistOpenExecute() { openBoard(false); }
void MainCommands::ActBoardlistOpenEXExecute() { openBoard(true); }

void MainCommands::ActBoardlistBrowserExecute() {
    QTreeWidgetItem* node = nodeOf(w_.PaneA->TreBoard);
    if (!node || !node->parent()) return;
    std::string url = w_.PaneA->boardUrlOf(node);
    if (url.empty()) return;
    if (Ch2Obj && Ch2Obj->CurrentNet && Ch2Obj->CurrentNet->Kind == TCh2Net::KindRss) {
        // A feed opens its site, as its OtherBBS.ini line names it.
        const std::string line = w_.PaneA->feedLine(url);
        if (!line.empty()) url = trimText(ExtractField(line, "\t", 3));
        if (!url.empty()) OpenRssUrlInBrowser(url);
        return;
    }
    OpenUrlInBrowser(url);
}

void MainCommands::openThreadOfNode(const char* command) {
    BoardTreePane* a = w_.PaneA;
    QTreeWidget* tree = activeTree();
    ThreadListPage* list = nullptr;
    if (tree == a->TreBookmark)
        list = w_.PaneB->TabBookmark;
    else if (tree == a->TreStore)
        list = w_.PaneB->TabStore;
    else if (tree == a->TreGetThre)
        list = w_.PaneB->TabGetThre;
    if (!list) return;
    QTreeWidgetItem* node = tree->currentItem();
    if (!node || !node->parent()) return;
    if (a->SelectThreadListItemOfNode(tree, list)) run(command);
}

void MainCommands::ActBoardlistThreadOpenExecute() { openThreadOfNode("ActThreadListOpen"); }
void MainCommands::ActBoardlistThreadOpenEXExecute() { openThreadOfNode("ActThreadListOpenEX"); }

void MainCommands::setAllFolders(bool open) {
    QTreeWidget* tree = activeTree();
    if (!tree) return;
    QTreeWidgetItem* node = nodeOf(tree);
    std::vector<QTreeWidgetItem*> folders;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->childCount() > 0 && (*it)->isExpanded() != open) folders.push_back(*it);
    tree->setUpdatesEnabled(false);
    // One at a time, so the tree's own handlers (the board list's stored
    // category state, one open category) see each change.
    for (QTreeWidgetItem* folder : folders) folder->setExpanded(open);
    tree->setUpdatesEnabled(true);
    const bool listTree = tree == w_.PaneA->TreBookmark || tree == w_.PaneA->TreStore;
    if (!open && listTree && tree->topLevelItemCount() > 0)
        tree->scrollToItem(tree->topLevelItem(0));
    else if (node)
        tree->scrollToItem(node);
}

void MainCommands::ActBoardlistAllFolderOpenExecute() { setAllFolders(true); }
void MainCommands::ActBoardlistAllFolderCloseExecute() { setAllFolders(false); }

void MainCommands::ActBoardlistAddBBMExecute() {
    QTreeWidgetItem* node = nodeOf(w_.PaneA->TreBoard);
    if (!node || !node->parent() || node->parent()->parent() || !Ch2Obj || !Ch2Obj->CurrentNet) return;
    Ch2Obj->AddBoardBookmark(Ch2Obj->CurrentNet->Kind, TreeWidgetUi::sjisText(node), w_.PaneA->boardUrlOf(node),
                             TreeWidgetUi::sjisText(node->parent()));
}

void MainCommands::ActBoardlistFolderExecute() {
    BoardTreePane* a = w_.PaneA;
    QTreeWidget* tree = activeTree();
    const bool favourites = tree == a->TreBookmark;
    if ((!favourites && tree != a->TreStore) || !Ch2Obj) return;
    QTreeWidgetItem* parent = tree->currentItem();
    if (!parent) return;
    // A thread gives way to the folder it is in.
    const int image = TreeWidgetUi::image(parent);
    if (image != BookmarkImage::FolderOpen && image != BookmarkImage::FolderClosed) parent = parent->parent();
    if (!parent) return;
    std::string name = sj("新規フォルダ");
    if (!askText(kDefaultMessageCaption, sj("フォルダ名"), name)) return;
    if (!stillInTree(tree, parent)) return;
    TreeWidgetUi* ui = favourites ? a->bookmarkTreeUi() : a->storeTreeUi();
    StringList& lines = favourites ? Ch2Obj->BookMarkLines : Ch2Obj->StoreLines;
    const UiHandle node = ui->addNode(parent, name, BookmarkImage::FolderOpen, BookmarkImage::FolderOpen);
    const int at = std::min(ui->absoluteIndex(node), lines.count());
    lines.insert(at, bookmarkFolderLine(ui->level(node), name));
    lines.setObject(at, node);
    ui->selectNode(node);
    tree->scrollToItem(TreeWidgetUi::item(node));
    Ch2Obj->SaveLists(favourites ? 0 : 1);
}

bool MainCommands::refreshBoardListOf(TCh2Net& net) {
    MainUiHost* host = w_.UiHost;
    if (!net.RefreshBoardList()) return false;
    const std::string rule = "------------------------------";
    net.AddRefreshLog(rule);
    if (Ch2Obj && Ch2Obj->CurrentNet == &net) net.ShowBoardTree(host->boardTree(), host->networkMenu());
    net.AddRefreshLog(sj("板ボタンを更新。"));
    net.ShowBoardButtons();
    net.AddRefreshLog(sj("更新処理を全て完了しました。"));
    return true;
}

void MainCommands::closeTabsForBoardListRefresh() {
    // Boards may move: nothing open keeps an old address.
    closeAllThreadTabs(false);
    closeThreadListPages();
    if (w_.PaneA->TabBoard) w_.PaneA->Pgc->setCurrentWidget(w_.PaneA->TabBoard);
}

void MainCommands::refreshMainBoardListAtStart() {
    TCh2Net* net = Ch2Obj ? Ch2Obj->FindNetByKind(TCh2Net::KindMain) : nullptr;
    if (!net) return;
    closeTabsForBoardListRefresh();
    MainUiHost* host = w_.UiHost;
    host->clearRefreshLog();
    const std::string rule = "------------------------------";
    net->AddRefreshLog(sj("板一覧をダウンロードします。"));
    net->AddRefreshLog(sj("　(") + net->BoardListURL + ")");
    net->AddRefreshLog(rule);
    refreshBoardListOf(*net);
    std::string log;
    for (const std::string& line : host->refreshLog()) log += line + "\r\n";
    host->clearRefreshLog();
    ShowMessageWindow(sj("板一覧の更新"), log);
}

void MainCommands::ActBoardlistRefreshExecute() {
    if (!Ch2Obj) return;
    MainUiHost* host = w_.UiHost;
    TDlgBoardlistRefresh dlg(&w_);
    DlgBoardlistRefresh = &dlg;
    dlg.closeAllTabs = [this] { closeTabsForBoardListRefresh(); };
    dlg.refresh = [this](TCh2Net& net) { return refreshBoardListOf(net); };
    host->refreshLogSink = [&dlg](const std::string& line) { dlg.AddLog(line); };
    ExecDialog(dlg);
    host->refreshLogSink = nullptr;
    host->clearRefreshLog();
    DlgBoardlistRefresh = nullptr;
}

void MainCommands::ActBoardlistAddExecute() {
    TCh2Net* net = Ch2Obj ? Ch2Obj->CurrentNet : nullptr;
    if (!net) return;
    // Feeds are registered through their own command.
    if (net->Kind == TCh2Net::KindRss) return;
    if (net->Kind != TCh2Net::KindMain) {
        // Other BBSes come in through the wizard; the tree is rebuilt
        // whether or not a board was registered.
        TDlgMakeBBS dlg(&w_, net);
        ExecDialog(dlg);
        MainUiHost* host = w_.UiHost;
        net->ShowBoardTree(host->boardTree(), host->networkMenu());
        return;
    }
    std::string name;
    if (!askText(kDefaultMessageCaption, sj("板の名前を入力して下さい。"), name)) return;
    name = trimText(name);
    // A TAB or a line break would split the board's list line.
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    if (name.empty()) return;
    for (const std::string& line : net->BoardLines.lines()) {
        if (line.starts_with(name)) {
            ShowMessageBox("", name + sj(" は既に使用されています。"));
            return;
        }
    }
    std::string url;
    if (!askText(kDefaultMessageCaption, sj("【") + name + sj("】のURLを入力して下さい。"), url)) return;
    url = trimText(url);
    // Only a web address is a board; ftp, file or a text with blanks is not.
    if (url.empty() || !isBoardAddress(url)) {
        ShowMessageBox("", sj("URLが無効です。"));
        return;
    }
    // A board of the main network's own servers, its host read whole.
    if (!IsMainNetHost(UrlHostOf(url))) {
        ShowMessageBox("", url + sj("は2ちゃんねる内部の板ではありません。"));
        return;
    }
    // Registered already: a listed board that is this one, whole (a board in
    // a folder of it, or on a server whose name holds its, is another).
    const std::string asked = GetUrlDir(url, true);
    for (const std::string& line : net->BoardLines.lines()) {
        if (SameBoardUrl(trimText(ExtractField(line, "\t", 1)), asked)) {
            ShowMessageBox("", url + sj("は既に登録されています。") + "\n" + line.substr(0, line.find('\t')));
            return;
        }
    }
    const std::string entry = name + "\t" + url;
    StringList mine;
    const std::string minePath = net->Folder() + "myboard.txt";
    // A file that is there but cannot be read is left as it is, never
    // replaced by the new line alone.
    const bool readable = mine.loadFromFile(minePath) || !std::filesystem::exists(std::filesystem::u8path(minePath));
    mine.add(entry);
    if (!readable || !mine.saveToFile(minePath))
        ShowMessageBox("", sj("ファイルを保存出来ませんでした。\n") + diskNameToSjis(minePath));

    // The user's boards stand under their own category at the top.
    const std::string& myCategory = BoardMenuText::MyBoardCategory();
    StringList& lines = net->BoardLines;
    if (lines.count() > 0 && lines[0].starts_with(myCategory)) {
        int at = lines.count();
        for (int i = 1; i < lines.count(); ++i) {
            if (lines[i].starts_with(BoardMenuText::OpenBracket()) && lines[i].find(myCategory) == std::string::npos) {
                at = i;
                break;
            }
        }
        lines.insert(at, entry);
    } else {
        lines.insert(0, entry);
        lines.insert(0, myCategory + "\t0");
    }
    net->ShowBoardTree(w_.UiHost->boardTree(), w_.UiHost->networkMenu());
    net->SaveList(-1);
}

void MainCommands::ActBoardlistDeleteExecute() {
    BoardTreePane* a = w_.PaneA;
    QTreeWidget* tree = activeTree();
    QTreeWidgetItem* node = tree ? tree->currentItem() : nullptr;
    if (!node || !Ch2Obj || !Ch2Obj->CurrentNet) return;
    if (tree == a->TreBoard)
        deleteFromBoardTree(node);
    else if (tree == a->TreGetThre)
        deleteFromFetchedTree(node);
    else
        deleteFromListTree(tree, node);
}

void MainCommands::deleteFromBoardTree(QTreeWidgetItem* node) {
    QTreeWidget* tree = w_.PaneA->TreBoard;
    TCh2Net* net = Ch2Obj->CurrentNet;
    const bool rss = net->Kind == TCh2Net::KindRss;
    const std::string name = TreeWidgetUi::sjisText(node);
    const bool board = levelOf(node) >= 1;
    auto deleteOne = [&](QTreeWidgetItem* item) {
        if (rss)
            Ch2Obj->DeleteRssEntry(item);
        else
            Ch2Obj->DeleteBoard(item);
    };

    if (board) {
        if (net->BoardLines.indexOfObject(node) < 0) {
            tell(sj("板一覧に登録されていません。"));
            return;
        }
        if (!confirm(sj("「") + name + sj("」を削除します。")) || !stillInTree(tree, node)) return;
        deleteOne(node);
        return;
    }
    const std::string question =
        rss ? name + sj("を削除します。") : name + sj("フォルダの中の掲示板も全て削除されます。");
    if (!confirm(question) || !stillInTree(tree, node)) return;
    // Each board asks its own question about its logs: the category is
    // looked for again after each one.
    for (int i = node->childCount() - 1; i >= 0; --i) {
        if (!stillInTree(tree, node) || i >= node->childCount()) break;
        QTreeWidgetItem* child = node->child(i);
        if (net->BoardLines.indexOfObject(child) >= 0) deleteOne(child);
    }
    if (!stillInTree(tree, node)) return;  // its last board took it along
    const int line = net->BoardLines.indexOfObject(node);
    if (line >= 0) {
        net->BoardLines.remove(line);
        net->SaveList(-1);
    }
    w_.PaneA->boardTreeUi()->deleteNode(node);
}

void MainCommands::deleteFromListTree(QTreeWidget* tree, QTreeWidgetItem* node) {
    const bool favourites = tree == w_.PaneA->TreBookmark;
    StringList& lines = favourites ? Ch2Obj->BookMarkLines : Ch2Obj->StoreLines;
    TreeWidgetUi* ui = favourites ? w_.PaneA->bookmarkTreeUi() : w_.PaneA->storeTreeUi();
    const int line = lines.indexOfObject(node);
    if (line < 0) {
        tell(favourites ? sj("お気に入りに登録されていません。") : sj("スレッド倉庫に登録されていません。"));
        return;
    }
    const BookmarkFields fields = parseBookmarkLine(lines[line]);
    const std::string name = TreeWidgetUi::sjisText(node);
    if (!fields.isFolder()) {
        if (!confirm(sj("「") + fields.title + sj("」を削除します。"))) return;
        const std::string url = trimText(fields.url);
        const std::string relative = DatUrlToLogPath(url);
        const int result = Ch2Obj->DeleteLog(relative.empty() ? std::string() : Cfg.LogPath + relative, url, 0);
        if (result == 0 && stillInTree(tree, node))
            ui->deleteNode(node);
        else if (result == 2)
            ShowMessageBox("", sj("既得スレッド情報から見つかりませんでした。"));
        return;
    }
    if (ui->absoluteIndex(node) == 0) {
        tell(sj("「") + name + sj("」は削除出来ません。"));
        return;
    }
    if (node->childCount() > 0) {
        uiMessageBox(kDefaultMessageCaption, sj("空のフォルダでなければ削除出来ません。"), mbOk | kInformationIcon);
        return;
    }
    if (!confirm(sj("「") + name + sj("」フォルダを削除します。")) || !stillInTree(tree, node)) return;
    const int at = lines.indexOfObject(node);
    if (at >= 0) lines.remove(at);
    ui->deleteNode(node);
    Ch2Obj->SaveLists(favourites ? 0 : 1);
}

void MainCommands::deleteFromFetchedTree(QTreeWidgetItem* node) {
    QTreeWidget* tree = w_.PaneA->TreGetThre;
    TCh2Net* net = Ch2Obj->CurrentNet;
    const int line = net->ResLines.indexOfObject(node);
    if (line < 0) {
        tell(sj("GetResList.txtに登録されていません。"));
        return;
    }
    const std::string key = lineName(net->ResLines[line]);
    if (!confirm(sj("「") + TreeWidgetUi::sjisText(node) + sj("」を削除します。"))) return;
    const std::string relative = DatUrlToLogPath(key);
    const int result = Ch2Obj->DeleteLog(relative.empty() ? std::string() : Cfg.LogPath + relative, key, 0);
    if (result == 2) {
        ShowMessageBox("", sj("既得スレッド情報から見つかりませんでした。"));
        return;
    }
    if (result != 0 || !stillInTree(tree, node)) return;
    // A board whose only thread this was goes with it.
    QTreeWidgetItem* board = node->parent();
    w_.PaneA->logTreeUi()->deleteNode(board && board->childCount() == 1 ? board : node);
}

void MainCommands::ActBoardlistDeleteAllExecute() {
    QTreeWidget* tree = w_.PaneA->TreGetThre;
    QTreeWidgetItem* board = nodeOf(tree);
    if (!board || !Ch2Obj || !Ch2Obj->CurrentNet) return;
    std::string question(1, '[');
    question += TreeWidgetUi::sjisText(board);
    question += sj("]板のログを全て削除します。\nお気に入りやスレッド倉庫に登録されているスレッドが存在する場合\n"
                   "それらの登録も外されます。\nよろしいですか？");
    if (uiMessageBox(kDefaultMessageCaption, question, mbOkCancel) != idOk || !stillInTree(tree, board)) return;

    TCh2Net* net = Ch2Obj->CurrentNet;
    // The board's log folder, as the last thread's log path names it. It is
    // checked before anything changes: a key that names no folder of the log
    // folder, or a folder reached through a link, deletes nothing at all.
    std::string lastKey;
    for (int i = 0; i < board->childCount(); ++i) {
        const int line = net->ResLines.indexOfObject(board->child(i));
        if (line >= 0) lastKey = lineName(net->ResLines[line]);
    }
    std::string folder;
    // The folders the board kept its logs in under earlier spellings of its
    // address go with it: a log left there would come back.
    std::vector<std::string> folders;
    if (!lastKey.empty()) {
        const std::string relative = DatUrlToLogPath(lastKey);
        const size_t cut = relative.rfind('/');
        if (cut != std::string::npos) folder = relative.substr(0, cut + 1);
        folders = {folder};
        for (const std::string& f : StoredLogFolders(boardUrlOfDatUrl(lastKey)))
            if (f != folder) folders.push_back(f);
        for (const std::string& f : folders) {
            if (f.empty() || checkBoardLogFolder(Cfg.LogPath, f) == LogFolderDeletion::Refused) {
                tell(sj("ログフォルダではないため削除しません。\n") + diskNameToSjis(Cfg.LogPath + f));
                return;
            }
        }
    }

    bool favouritesChanged = false, storeChanged = false;
    // The last thread line whose address is one of the thread's, by any
    // spelling of its server.
    auto removeLastContaining = [](StringList& lines, const std::string& key) {
        const std::string file = keyOfUrl(key);
        for (int i = lines.count() - 1; i >= 0; --i) {
            if (!containsText(lines[i], file)) continue;
            const BookmarkFields f = parseBookmarkLine(lines[i]);
            if (!f.isFolder() && SameThreadUrl(f.url, key)) {
                lines.remove(i);
                return true;
            }
        }
        return false;
    };
    for (int i = 0; i < board->childCount(); ++i) {
        const int line = net->ResLines.indexOfObject(board->child(i));
        if (line < 0) continue;
        const std::string key = lineName(net->ResLines[line]);
        net->ResLines.remove(line);
        favouritesChanged = removeLastContaining(Ch2Obj->BookMarkLines, key) || favouritesChanged;
        storeChanged = removeLastContaining(Ch2Obj->StoreLines, key) || storeChanged;
    }
    net->SaveList(0);
    net->SaveList(1);
    if (net->Kind == TCh2Net::KindRss) net->SaveList(2);
    if (favouritesChanged) Ch2Obj->SaveLists(0);
    if (storeChanged) Ch2Obj->SaveLists(1);

    if (!folder.empty()) {
        ShowStatusWork(sj("削除中..."), true);
        LogFolderDeletion done = LogFolderDeletion::Missing;
        for (const std::string& f : folders) {
            done = deleteBoardLogFolder(Cfg.LogPath, f);
            if (done == LogFolderDeletion::Failed || done == LogFolderDeletion::Refused) break;
        }
        EndStatusWork();
        if (done == LogFolderDeletion::Failed || done == LogFolderDeletion::Refused) {
            tell(sj("削除に失敗しました。"));
            return;
        }
    }
    net->ShowLogList(w_.PaneA->logTreeUi(), w_.PaneB->TabGetThre);
}
