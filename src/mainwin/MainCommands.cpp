#include "mainwin/MainCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "mainwin/BoardButtonBar.h"
#include "mainwin/BoardTreePane.h"
#include "mainwin/Commands.h"
#include "mainwin/MainUiHost.h"
#include "mainwin/ShortCutCode.h"
#include "mainwin/TFrmB.h"
#include "mainwin/TFrmMain.h"
#include "mainwin/TreeWidgetUi.h"
#include "model/BoardMenuTexts.h"
#include "model/BookmarkTree.h"
#include "model/LoginService.h"
#include "model/ModelHelpers.h"
#include "model/TCh2Board.h"
#include "model/TCh2Net.h"
#include "model/TCh2Object.h"
#include "model/TCh2Thread.h"
#include "model/TThBookRound.h"
#include "model/ThreadDisplay.h"
#include "platform/AtomicFile.h"
#include "platform/Sjis.h"
#include "shared/MessageBox.h"
#include "shared/OpenInBrowser.h"
#include "shared/Scrambler.h"
#include "shared/TextHelpers.h"
#include "shared/Settings.h"
#include "shared/UrlHelpers.h"
#include "view/Browser.h"
#include "view/BrowserHelpers.h"
#include "view/TFrmC.h"
#include "view/TThBrows.h"

namespace {

// Thread-list state icons of threads with new posts.
constexpr int kFirstNewImage = 7;
constexpr int kLastNewImage = 10;

std::string sj(const char* utf8) { return utf8ToSjis(utf8); }

constexpr int kInformationIcon = 0x40;

// An OK/Cancel question under the standard caption; true for OK.
bool confirm(const std::string& sjisText) {
    return uiMessageBox(kDefaultMessageCaption, sjisText, mbOkCancel | kInformationIcon) == idOk;
}

// Questions run a modal loop in which a tree may be rebuilt: a node is used
// afterwards only when it is still in its tree.
bool stillInTree(const QTreeWidget* tree, const QTreeWidgetItem* node) {
    if (!tree || !node) return false;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        if (*it == node) return true;
    return false;
}

int levelOf(const QTreeWidgetItem* node) {
    int level = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent()) ++level;
    return level;
}

void copyToClipboard(const std::string& sjisText) {
    if (sjisText.empty()) return;
    if (QClipboard* clip = QGuiApplication::clipboard()) clip->setText(sjisToQString(sjisText));
}

bool shiftHeld() { return (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0; }
bool ctrlHeld() { return (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0; }

bool hasNewPosts(const ThreadListRow& row) { return row.image >= kFirstNewImage && row.image <= kLastNewImage; }

}  // namespace

MainCommands::MainCommands(TFrmMain& window, CommandRegistry& registry)
    : QObject(&window), w_(window), reg_(registry) {
    setObjectName(QStringLiteral("MainCommands"));
    chooseSaveFile = [this](const std::string& caption, const std::string& folder, const std::string& name,
                            const std::string& filter) {
        const QString start = QDir(QString::fromStdString(folder)).filePath(sjisToQString(name));
        return QFileDialog::getSaveFileName(&w_, QString::fromStdString(caption), start,
                                            QString::fromStdString(filter))
            .toStdString();
    };
    chooseOpenFile = [this](const std::string& caption, const std::string& filter) {
        return QFileDialog::getOpenFileName(&w_, QString::fromStdString(caption), QString(),
                                            QString::fromStdString(filter))
            .toStdString();
    };
    openFile = [](const std::string& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))); };
    askText = [this](const std::string& caption, const std::string& prompt, std::string& text) {
        bool ok = false;
        const QString answer = QInputDialog::getText(&w_, sjisToQString(caption), sjisToQString(prompt),
                                                     QLineEdit::Normal, sjisToQString(text), &ok);
        if (ok) text = qstringToSjis(answer);
        return ok;
    };
}

void MainCommands::bindHandlers() {
    setEditorHost(this);
#define BIND(name) reg_.setHandler(#name, [this] { name##Execute(); })
    BIND(ActFileSaveToHTML);
    BIND(ActFileOpenDat);
    BIND(ActFileOutputDat);
    BIND(ActFileInputDat);
    BIND(ActFileExit);
    BIND(ActFileImport);

    BIND(ActCtrlOnline);
    BIND(ActCtrlLogsave);
    BIND(ActCtrlLogin);
    BIND(ActCtrlMouseGestureMode);
    BIND(ActCtrlZavelBrowser);
    BIND(ActCtrlNetworkStop);
    BIND(ActCtrlRound);
    BIND(ActCtrlRoundAll);
    BIND(ActGearSkinview);
    BIND(ActCtrlConf);
    // The clock check belongs to the command module's list.
    reg_.setSubHandler("ActGearNtp", [this] { ActGearNtpExecute(); });

    BIND(ActShowApain);
    BIND(ActShowBpain);
    BIND(ActShowCpain);
    BIND(ActShowDpain);
    BIND(ActShowActiveA);
    BIND(ActShowActiveB);
    BIND(ActShowActiveC);
    BIND(ActShowDockFixed);
    BIND(ActShowBarM);
    BIND(ActShowBarURL);
    BIND(ActShowBarBut);
    BIND(ActShowBarA);
    BIND(ActShowBarBBS);
    BIND(ActShowBarB);
    BIND(ActShowBarBFind);
    BIND(ActShowBarC);
    BIND(ActShowBarThTitle);
    BIND(ActShowBarFind);
    BIND(ActShowCustomize);
    BIND(ActShowReset);
    BIND(ActShowTabStockList);
    BIND(ActShowTabFindList);
    BIND(ActShowIEHint);
    BIND(ActShowKeylist);

    BIND(ActBoardlistOpen);
    BIND(ActBoardlistOpenEX);
    BIND(ActBoardlistBrowser);
    BIND(ActBoardlistThreadOpen);
    BIND(ActBoardlistThreadOpenEX);
    BIND(ActBoardlistAllFolderOpen);
    BIND(ActBoardlistAllFolderClose);
    BIND(ActBoardlistAddBBM);
    BIND(ActBoardlistFolder);
    BIND(ActBoardlistRefresh);
    BIND(ActBoardlistAdd);
    BIND(ActBoardlistDelete);
    BIND(ActBoardlistDeleteAll);

    BIND(ActBbmOpenBoard);
    BIND(ActBbmRound);
    BIND(ActBbmUp);
    BIND(ActBbmDown);
    BIND(ActBbmDelete);
    BIND(ActBbmMulti);
    BIND(ActBbmAuto);
    BIND(ActBbmNoSmall);

    BIND(ActThreadListOpen);
    BIND(ActThreadListOpenEX);
    BIND(ActThreadListALittle);
    BIND(ActThreadListOpenNext);
    BIND(ActThreadListOpenAll);
    BIND(ActThreadListBrowserEX);
    BIND(ActThreadListBrowser);
    BIND(ActThreadListReShow);
    BIND(ActThreadListRefresh);
    BIND(ActThreadListMakeThread);
    BIND(ActThreadListDelete);
    BIND(ActThreadListPageClose);
    BIND(ActThreadListPageCloseAll);
    BIND(ActThreadListUrlCopy);
    BIND(ActThreadListTitleCopy);
    BIND(ActThreadListUrlCopyEX);

    BIND(ActThreadBrowser);
    BIND(ActThreadUp);
    BIND(ActThreadReShow);
    BIND(ActThreadRenew);
    BIND(ActThreadEdit);
    BIND(ActThreadReget);
    BIND(ActThreadUrlCopy);
    BIND(ActThreadTitleCopy);
    BIND(ActThreadUrlCopyEX);
    BIND(ActThreadSave);
    BIND(ActThreadFrontpage);
    BIND(ActThreadNextpage);
    BIND(ActThreadPageClose);
    BIND(ActThreadPageDeleteClose);
    BIND(ActThreadPageCloseOther);
    BIND(ActThreadPageCloseAll);
    BIND(ActThreadLogDalete);
    BIND(ActThreadScroll);
    BIND(ActThreadGoNo);
    BIND(ActThreadSetBookmark);
    BIND(ActThreadSetStore);
    BIND(ActThreadAutoRenewMode);
    BIND(ActThreadRock);
    BIND(ActThreadReZavel);
    BIND(ActThreadZavelAuto);
    BIND(ActThreadZavelQuery);
    BIND(ActThreadZavelConfig);
    BIND(ActThreadListReZavel);
    BIND(ActThreadListZavelAuto);
    BIND(ActThreadImageThumbnail);

    BIND(ActRssOpen);
    BIND(ActRssPageOpen);
    BIND(ActRSSEntry);
    BIND(ActRSSEdit);
    BIND(ActRSSRefreshAll);
    BIND(ActRSSRefresh);
#undef BIND

    reg_.setSubHandler("ActThreadListUrlCopy", [this] { dtmMenu.ActThreadListUrlCopyExecute(); });
    reg_.setSubHandler("ActThreadListTitleCopy", [this] { dtmMenu.ActThreadListTitleCopyExecute(); });
    reg_.setSubHandler("ActThreadListUrlCopyEX", [this] { dtmMenu.ActThreadListUrlCopyEXExecute(); });
    reg_.setSubHandler("ActBoardlistAddBoardButton", [this] { dtmMenu.ActBoardlistAddBoardButtonExecute(); });
    reg_.setSubHandler("ActBoardlistRelease", [this] { dtmMenu.ActBoardlistReleaseExecute(); });
    reg_.setSubHandler("ActFileKakikomi", [this] { dtmMenu.ActFileKakikomiExecute(); });
    reg_.setSubHandler("ActHelpTest", [this] { dtmMenu.ActHelpTestExecute(); });
}

void MainCommands::showSettingMarks() {
    auto mark = [this](const char* name, bool on) {
        if (QAction* a = act(name)) a->setChecked(on);
    };
    mark("ActCtrlOnline", Cfg.Main.OnLine.get());
    mark("ActCtrlLogsave", Cfg.Main.LogSave.get());
    mark("ActShowDockFixed", Cfg.Main.DockFixed);
    mark("ActCtrlZavelBrowser", Cfg.Main.ZavelBrowser);
    mark("ActCtrlMouseGestureMode", Cfg.Main.MouseGestureMode);
    mark("ActThreadImageThumbnail", Cfg.Frm_C.ImageThumbnail);
    mark("ActShowIEHint", Cfg.Frm_C.IEHint);
    mark("ActShowTabStockList", Cfg.Frm_B.ShowStockList);
    mark("ActShowTabFindList", Cfg.Frm_B.ShowFindList);
    mark("ActShowApain", !w_.FrmA->isHidden());
    mark("ActShowBpain", !w_.FrmB->isHidden());
    mark("ActShowCpain", !w_.FrmC->isHidden());
    mark("ActShowDpain", !w_.FrmD->isHidden());
    if (w_.TlbBoard) mark("ActShowBarBut", !w_.TlbBoard->isHidden());
}

void MainCommands::UpdateActionHints() {
    for (QAction* a : reg_.mainActions()) {
        if (a->isSeparator()) continue;
        QString hint = CommandRegistry::hintOf(a);
        const qsizetype keyed = hint.indexOf(QLatin1String(" ("));
        if (keyed >= 0) hint.truncate(keyed);
        const uint16_t key = CommandRegistry::shortCutOf(a);
        if (key != 0) {
            const QString text = QLatin1String(" (") + QString::fromStdString(shortCutToText(key)) + QLatin1Char(')');
            if (hint.contains(QLatin1Char('|')))
                hint.replace(QLatin1String("|"), text + QLatin1Char('|'));
            else
                hint += text;
        }
        CommandRegistry::setHintOf(a, hint);
    }
}

QAction* MainCommands::act(const char* name) const { return reg_.action(name); }

bool MainCommands::checked(const char* name) const {
    const QAction* a = act(name);
    return a && a->isChecked();
}

bool MainCommands::run(const char* name) { return reg_.execute(name); }

TCh2Thread* MainCommands::activeThread() const { return w_.PaneC ? w_.PaneC->GetActiveThread() : nullptr; }

// --- thread list ---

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

ThreadListPage* MainCommands::copyPage() const {
    ThreadListPage* page = threadPage();
    return page && page->listKind() != ThreadListPageKind::GetThre ? page : nullptr;
}

std::string MainCommands::rowUrl(ThreadListPage* page, int kind) const {
    return page ? w_.PaneB->rowUrl(page, page->selectedRow(), kind) : std::string();
}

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
    const bool newTab = Cfg.Frm_C.NewTabOpen != shiftHeld();
    Ch2Obj->OpenUrl(url, newTab ? 1 : 0, Cfg.Main.OnLine.get(), true, false);
}

void MainCommands::ActThreadListOpenNextExecute() {
    ThreadListPage* page = w_.PaneB->activePage();
    if (!page) return;
    const ThreadListPageKind kind = page->listKind();
    if (kind != ThreadListPageKind::Board && kind != ThreadListPageKind::Bookmark &&
        kind != ThreadListPageKind::Store)
        return;
    const int rows = page->rowCount();
    if (rows == 0) return;
    const int from = std::max(page->selectedRow(), 0);
    int match = -1;
    for (int r = from; r < rows && match < 0; ++r)
        if (hasNewPosts(page->row(r))) match = r;
    for (int r = 0; r <= from && match < 0; ++r)
        if (hasNewPosts(page->row(r))) match = r;
    if (match < 0) return;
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
    // The feed's own page belongs to the feed reader.
    if (TCh2Board* board = w_.PaneB->GetActiveBoard()) OpenUrlInBrowser(board->Url);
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
    if (relative.empty()) return;
    if (Ch2Obj->DeleteLog(Cfg.LogPath + relative, url, 0) != 0) return;
    // The tree and list of the board-tree pane's page follow the deletion.
    w_.PaneA->PgcChange(w_.PaneA->Pgc->currentIndex());
}

void MainCommands::ActThreadListPageCloseExecute() { w_.PaneB->CloseActivePage(); }

void MainCommands::closeThreadListPages() {
    ThreadListPages* pages = w_.PaneB->Pgc;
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
    if (!page || page->selectedRow() < 0) return;
    copyToClipboard(rowTitle(page) + "\r\n" + rowUrl(page, 1));
}

void MainCommands::DtmMenu::ActThreadListUrlCopyExecute() {
    if (TCh2Board* board = owner.w_.PaneB->GetActiveBoard()) copyToClipboard(board->Url);
}

void MainCommands::DtmMenu::ActThreadListTitleCopyExecute() {
    if (TCh2Board* board = owner.w_.PaneB->GetActiveBoard()) copyToClipboard(board->Name);
}

void MainCommands::DtmMenu::ActThreadListUrlCopyEXExecute() {
    if (TCh2Board* board = owner.w_.PaneB->GetActiveBoard()) copyToClipboard(board->Name + "\r\n" + board->Url);
}

void MainCommands::DtmMenu::ActBoardlistAddBoardButtonExecute() {
    TFrmMain& w = owner.w_;
    QTreeWidgetItem* node = owner.nodeOf(w.PaneA->TreBoard);
    TCh2Net* net = Ch2Obj ? Ch2Obj->CurrentNet : nullptr;
    if (!node || !net) return;
    const int level = levelOf(node);
    const std::string category = TreeWidgetUi::sjisText(level == 0 ? node : node->parent());
    const std::string line = category + "\t" + TreeWidgetUi::sjisText(node) + "\t" + std::to_string(level);
    StringList buttons;
    const std::string path = net->Folder() + "mybutton.txt";
    buttons.loadFromFile(path);
    if (buttons.indexOf(line) < 0) {
        buttons.add(line);
        if (!buttons.saveToFile(path)) ShowMessageBox("", sj("ファイルを保存出来ませんでした。\n") + path);
    }
    net->ShowBoardButtons();
}

void MainCommands::DtmMenu::ActBoardlistReleaseExecute() {
    TFrmMain& w = owner.w_;
    BoardTreePane* a = w.PaneA;
    if (!Ch2Obj) return;
    const bool favourites = a->Pgc->currentWidget() == a->TabBookmark;
    if (!favourites && a->Pgc->currentWidget() != a->TabStore) return;
    QTreeWidget* tree = favourites ? a->TreBookmark : a->TreStore;
    ThreadListPage* list = favourites ? w.PaneB->TabBookmark : w.PaneB->TabStore;
    StringList& lines = favourites ? Ch2Obj->BookMarkLines : Ch2Obj->StoreLines;
    TreeWidgetUi* ui = favourites ? a->bookmarkTreeUi() : a->storeTreeUi();
    QTreeWidgetItem* node = tree->currentItem();
    if (!node || !node->parent()) return;
    if (!a->SelectThreadListItemOfNode(tree, list) || list->selectedRow() < 0) return;
    const std::string ending = favourites ? sj("」をお気に入りから解除します。") : sj("」をスレッド倉庫から解除します。");
    if (!confirm(sj("「") + TreeWidgetUi::sjisText(node) + ending)) return;
    const int row = list->selectedRow();
    const std::string url = w.PaneB->rowUrl(list, row, 0);
    if (url.empty()) return;
    for (int i = lines.count() - 1; i >= 0; --i) {
        if (ExtractField(trimText(lines[i]), "\t", 3).find(url) == std::string::npos) continue;
        auto* lineNode = static_cast<QTreeWidgetItem*>(lines.object(i));
        lines.remove(i);
        if (lineNode && stillInTree(tree, lineNode))
            ui->deleteNode(lineNode);
        else if (stillInTree(tree, node))
            ui->deleteNode(node);
        if (row < list->rowCount()) list->model()->removeRowAt(row);
        Ch2Obj->SaveLists(favourites ? 0 : 1);
        return;
    }
}

void MainCommands::DtmMenu::ActFileKakikomiExecute() {
    const std::string plain = Cfg.ConfPath + "kakikomi.txt";
    switch (Cfg.Main.KakikomiSave) {
    case 0:
    case 2:
        owner.openFile(plain);
        return;
    case 1: {
        std::string password;
        if (!owner.askText(kDefaultMessageCaption, sj("パスワード"), password) || password.empty()) return;
        if (password != Cfg.Main.KakikomiPass) {
            ShowMessageBox("", sj("パスワードが違います"));
            return;
        }
        // The plain text is shown, never written.
        StringList lines;
        ReadScrambledLines(Cfg.ConfPath + "kakikomiCrypt.txt", lines, password);
        std::string text;
        for (int i = 0; i < lines.count(); ++i) text += (i ? "\r\n" : "") + lines[i];
        ShowMessageWindow("Zavel2", text);
        return;
    }
    default:
        return;
    }
}

// --- thread ---

void MainCommands::ActThreadBrowserExecute() {
    if (TCh2Thread* t = activeThread()) {
        OpenUrlInBrowser(t->GetUrl(0, true));
    } else if (Browser* browser = w_.PaneC->GetActiveBrowser()) {
        OpenUrlInBrowser(browser->locationUrl());
    }
}

void MainCommands::ActThreadUpExecute() {
    Browser* browser = w_.PaneC->GetActiveBrowser();
    if (!browser || activeThread()) return;
    std::string url = browser->locationUrl();
    if (url.find("file://") != std::string::npos && url.find("/info2.html") != std::string::npos) return;
    if (!url.empty() && url.back() == '/') url.pop_back();
    const size_t slash = url.rfind('/');
    if (slash == std::string::npos) return;
    browser->navigate(url.substr(0, slash + 1));
}

void MainCommands::ActThreadReShowExecute() {
    if (TCh2Thread* t = activeThread()) t->ReShow(0);
}

void MainCommands::ActThreadRenewExecute() {
    if (TCh2Thread* t = activeThread()) {
        t->Renew(0, 0);
        return;
    }
    Browser* browser = w_.PaneC->GetActiveBrowser();
    if (!browser) return;
    const std::string url = sjisToLowerAscii(browser->locationUrl());
    if (url.find("file:///") != std::string::npos && url.find("info2.html") != std::string::npos)
        run("ActHelpInfo");
    else
        browser->navigate(browser->locationUrl());
}

void MainCommands::ActThreadRegetExecute() {
    if (TCh2Thread* t = activeThread()) t->Reget();
}

void MainCommands::ActThreadUrlCopyExecute() {
    if (TCh2Thread* t = activeThread()) copyToClipboard(t->GetUrl(0, true));
}

void MainCommands::ActThreadTitleCopyExecute() {
    if (TCh2Thread* t = activeThread()) copyToClipboard(t->Title);
}

void MainCommands::ActThreadUrlCopyEXExecute() {
    if (TCh2Thread* t = activeThread()) copyToClipboard(t->Title + "\r\n" + t->GetUrl(0, true));
}

void MainCommands::ActThreadSaveExecute() {
    TCh2Thread* t = activeThread();
    if (t && !t->SaveLog()) ShowMessageBox("", sj("ログを保存出来ませんでした。\n") + t->LogFilePath());
}

void MainCommands::ActThreadFrontpageExecute() {
    const int n = w_.PaneC->pageCount();
    if (n < 2) return;
    w_.PaneC->page((w_.PaneC->activePageIndex() + n - 1) % n)->activate();
    // The caption, the title bar and the commands follow the tab shown.
    w_.PaneC->PgcChange();
}

void MainCommands::ActThreadNextpageExecute() {
    const int n = w_.PaneC->pageCount();
    if (n < 2) return;
    w_.PaneC->page((w_.PaneC->activePageIndex() + 1) % n)->activate();
    w_.PaneC->PgcChange();
}

void MainCommands::ActThreadPageCloseExecute() {
    if (w_.PaneC->pageCount() > 0) w_.PaneC->CloseThreadTab(-1);
}

void MainCommands::ActThreadPageDeleteCloseExecute() {
    run("ActThreadLogDalete");
    run("ActThreadPageClose");
}

void MainCommands::ActThreadPageCloseOtherExecute() {
    TFrmC* c = w_.PaneC;
    const int active = c->activePageIndex();
    if (active < 0) return;
    ThreadBrowserTab* keep = c->page(active);
    for (int i = c->pageCount() - 1; i >= 0; --i)
        if (c->page(i) != keep) c->CloseThreadTab(i);
}

void MainCommands::closeAllThreadTabs(bool keepInfoTab) {
    TFrmC* c = w_.PaneC;
    const bool infoTab = Cfg.Frm_C.LastTabInfo;
    if (!keepInfoTab) Cfg.Frm_C.LastTabInfo = false;
    for (int i = c->pageCount() - 1; i >= 0; --i) c->CloseThreadTab(i);
    Cfg.Frm_C.LastTabInfo = infoTab;
}

void MainCommands::ActThreadPageCloseAllExecute() { closeAllThreadTabs(true); }

void MainCommands::ActThreadLogDaleteExecute() {
    TCh2Thread* t = activeThread();
    if (!t || ThreadBusy(*t) || !Ch2Obj) return;
    const std::string path = t->LogFilePath();
    if (path.empty()) return;
    if (Ch2Obj->DeleteLog(path, t->DatUrl, 0) == 2) ShowMessageBox("", sj("既得スレッド情報から見つかりませんでした。"));
}

void MainCommands::ActThreadScrollExecute() {
    TCh2Thread* t = activeThread();
    Browser* browser = w_.PaneC->GetActiveBrowser();
    if (!t || !browser) return;
    if (ctrlHeld())
        t->ScrollTop = GetBrowserScrollTop(browser);
    else
        SetBrowserScrollTop(browser, t->ScrollTop);
}

void MainCommands::ActThreadGoNoExecute() {
    Browser* browser = w_.PaneC->GetActiveBrowser();
    if (!browser || !activeThread()) return;
    std::string number;
    if (!askText(kDefaultMessageCaption, sj("移動先のレス番号"), number) || number.empty()) return;
    ScrollToAnchor(browser, number);
    FocusBrowser(browser);
}

void MainCommands::ActThreadSetBookmarkExecute() {
    if (TCh2Thread* t = activeThread(); t && Ch2Obj) Ch2Obj->ToggleBookmark(t, 0);
}

void MainCommands::ActThreadSetStoreExecute() {
    if (TCh2Thread* t = activeThread(); t && Ch2Obj) Ch2Obj->ToggleBookmark(t, 1);
}

void MainCommands::ActThreadAutoRenewModeExecute() {
    // The mark tells whether the timer runs now (the state update keeps it).
    if (TCh2Thread* t = activeThread()) t->SetAutoRenew(checked("ActThreadAutoRenewMode"));
}

void MainCommands::ActThreadRockExecute() {
    const int active = w_.PaneC->activePageIndex();
    ThreadBrowserTab* tab = active >= 0 ? w_.PaneC->page(active) : nullptr;
    if (!tab) return;
    tab->setTabImage(tab->tabImage() == ThreadTabImage::Locked ? ThreadTabImage::Normal : ThreadTabImage::Locked);
}

void MainCommands::ActThreadImageThumbnailExecute() { Cfg.Frm_C.ImageThumbnail = checked("ActThreadImageThumbnail"); }


