/*
 * Carries out the commands of the main window's menus, keys and tool bars. bindHandlers ties
 * command names to the methods here; a running command looks at its action's check mark, the page
 * in front or the chosen tree node, and then changes Cfg, a pane or the model behind Ch2Obj. Tree
 * nodes also serve as keys into the model's line lists, where indexOfObject finds the line that
 * belongs to a node. Since a question to the user lets other events run, nodes are looked for in
 * their tree again before they are touched afterwards.
 */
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

// Literals here are UTF-8, while node texts, board names and list lines are Shift-JIS. A literal
// has to pass through here before it is joined to one of those, or the result would mix two
// encodings.
std::string sj(const char* utf8) { return utf8ToSjis(utf8); }

constexpr int kInformationIcon = 0x40;

// An OK/Cancel question under the standard caption; true for OK.
bool confirm(const std::string& sjisText) {
    // Anything other than OK, such as Cancel, counts as a refusal.
    return uiMessageBox(kDefaultMessageCaption, sjisText, mbOkCancel | kInformationIcon) == idOk;
}

void tell(const std::string& sjisText) { uiMessageBox(kDefaultMessageCaption, sjisText, mbOk); }

// Questions run a modal loop in which a tree may be rebuilt: a node is used
// afterwards only when it is still in its tree.
bool stillInTree(const QTreeWidget* tree, const QTreeWidgetItem* node) {
    // Only addresses are compared and node itself is never dereferenced, so a pointer whose item
    // has been deleted in the meantime may be passed. The walk covers the whole tree, including
    // collapsed branches.
    if (!tree || !node) return false;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        if (*it == node) return true;
    return false;
}

// Counts the ancestors: a top-level category gives 0 and a board directly below it gives 1. The
// node must not be null.
int levelOf(const QTreeWidgetItem* node) {
    int level = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent()) ++level;
    return level;
}

void copyToClipboard(const std::string& sjisText) {
    // Empty text leaves the clipboard as it was instead of clearing it.
    if (sjisText.empty()) return;
    if (QClipboard* clip = QGuiApplication::clipboard()) clip->setText(sjisToQString(sjisText));
}

bool shiftHeld() { return (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0; }

// Every "(&" of a caption becomes "(", for the key list.
std::string withoutAccelerator(std::string_view text) {
    std::string out(text);
    // "Open(&O)" becomes "Open(O)". The search goes on just behind the bracket, so one ampersand
    // is taken for each bracket, and an ampersand without a bracket before it stays.
    for (size_t at = out.find("(&"); at != std::string::npos; at = out.find("(&", at + 1)) out.erase(at + 1, 1);
    return out;
}

}  // namespace

// The window is the QObject parent and so deletes this object. The dialogs and the opening of
// files are kept in function members that the commands call, so they can be exchanged without
// touching the commands. No command works until bindHandlers has run.
MainCommands::MainCommands(TFrmMain& window, CommandRegistry& registry)
    : QObject(&window), w_(window), reg_(registry) {
    setObjectName(QStringLiteral("MainCommands"));
    chooseSaveFile = [this](const std::string& caption, const std::string& folder, const std::string& name,
                            const std::string& filter) {
        const QString start = QDir(QString::fromStdString(folder)).filePath(sjisToQString(name));
        // Cancelling the dialog gives an empty string, which the commands take as "no file
        // chosen".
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
        // The incoming text is the proposal shown in the input field. It is overwritten only on
        // OK; after Cancel the caller's string is unchanged and the result is false.
        const QString answer = QInputDialog::getText(&w_, sjisToQString(caption), sjisToQString(prompt),
                                                     QLineEdit::Normal, sjisToQString(text), &ok);
        if (ok) text = qstringToSjis(answer);
        return ok;
    };
}

void MainCommands::bindHandlers() {
    setEditorHost(this);
// The name serves twice, as the registry key and as the stem of the method: BIND(ActFileExit)
// registers "ActFileExit" and calls ActFileExitExecute(). Both spellings must therefore agree to
// the letter, including unusual ones like ActThreadLogDalete. The lambdas hold this, so the object
// has to live as long as the registry may call them.
#define BIND(name) reg_.setHandler(#name, [this] { name##Execute(); })
    BIND(ActFileSaveToHTML);
    BIND(ActFileOpenDat);
    BIND(ActFileOutputDat);
    BIND(ActFileInputDat);
    BIND(ActFileExit);

    BIND(ActCtrlOnline);
    BIND(ActCtrlLogsave);
    BIND(ActCtrlLogin);
    BIND(ActCtrlMouseGestureMode);
    BIND(ActCtrlZavelBrowser);
    BIND(ActCtrlNetworkStop);
    BIND(ActCtrlRound);
    BIND(ActCtrlRoundAll);

    BIND(ActShowApain);
    BIND(ActShowBpain);
    BIND(ActShowCpain);
    BIND(ActShowDpain);
    BIND(ActShowActiveA);
    BIND(ActShowActiveB);
    BIND(ActShowActiveC);
    BIND(ActShowDockFixed);
    BIND(ActShowBarBut);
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
    BIND(ActThreadListInfo);
    bindThreadListPaneItems();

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
    BIND(ActThreadBack);
    BIND(ActThreadForward);
    BIND(ActThreadExtract);
    BIND(ActThreadAutoRenewConf);
    BIND(ActThreadMemo);
    BIND(ActThreadKeyword);
    BIND(ActThreadImageThumbnailList);
    BIND(ActThreadMobile);

    BIND(ActRssOpen);
#undef BIND

    // Sub-handlers are registered apart from the handlers above, so one name can have both.
    // ActThreadListUrlCopy, for example, runs a method of this class as a main command, but as a
    // sub-command it copies the address of the active board.
    reg_.setSubHandler("ActThreadListUrlCopy", [this] { dtmMenu.ActThreadListUrlCopyExecute(); });
    reg_.setSubHandler("ActThreadListTitleCopy", [this] { dtmMenu.ActThreadListTitleCopyExecute(); });
    reg_.setSubHandler("ActThreadListUrlCopyEX", [this] { dtmMenu.ActThreadListUrlCopyEXExecute(); });
    reg_.setSubHandler("ActBoardlistAddBoardButton", [this] { dtmMenu.ActBoardlistAddBoardButtonExecute(); });
    reg_.setSubHandler("ActBoardlistRelease", [this] { dtmMenu.ActBoardlistReleaseExecute(); });
    reg_.setSubHandler("ActFileKakikomi", [this] { dtmMenu.ActFileKakikomiExecute(); });
    reg_.setSubHandler("ActHelpTest", [this] { dtmMenu.ActHelpTestExecute(); });
}

void MainCommands::showSettingMarks() {
    // Works in the opposite direction to the Execute methods: here the state sets the mark, there
    // the mark sets the state. A name without an action is passed over.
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
    // isHidden() tells whether the dock itself was hidden. isVisible() would also be false while
    // the main window is not on the screen yet, and would then clear the marks of panes that are
    // switched on.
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
        // A key text from an earlier call begins at the first " (" and is cut off before the
        // present key is added. "Open (F5)" with the key changed to F6 becomes "Open (F6)" and
        // does not collect a second bracket; without a key just "Open" remains.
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
    // A name that the registry does not know reads as unchecked.
    const QAction* a = act(name);
    return a && a->isChecked();
}

bool MainCommands::run(const char* name) { return reg_.execute(name); }

// Null without pane C or without a thread in front; the commands that use it have to test for
// that.
TCh2Thread* MainCommands::activeThread() const { return w_.PaneC ? w_.PaneC->GetActiveThread() : nullptr; }

// --- file ---

void MainCommands::ActFileSaveToHTMLExecute() {
    TCh2Thread* t = activeThread();
    if (!t) return;
    const std::string file = chooseSaveFile(sj("HTMLファイルとして保存"), Cfg.ExePath, t->Key + ".html",
                                            "HTML (*.html *.htm);;Text (*.txt)");
    if (file.empty()) return;
    // The display worker writes the whole page into the file and ends.
    TThBrows::Start(*t, nullptr, file, 0, false, false, false);
}

void MainCommands::ActFileOpenDatExecute() {
    TCh2Thread* t = activeThread();
    if (!t) return;
    const std::string editor = trimText(Cfg.Main.Editer);
    const QString program = sjisToQString(editor);
    // The setting must be the bare path of an existing file. A value with arguments behind the
    // path is not a file and leads to the message.
    if (editor.empty() || !QFileInfo(program).isFile()) {
        ShowMessageBox("", sj("エディタの設定が無効です。\n設定 - その他 で設定して下さい。"));
        return;
    }
    const std::string log = t->LogFilePath();
    if (log.empty() || !QFileInfo(QString::fromStdString(log)).isFile()) return;
    // The log's path goes over as one separate argument, so blanks in it need no quoting. The
    // editor runs detached and stays open when this program ends.
    QProcess::startDetached(program, {QString::fromStdString(log)});
}

void MainCommands::ActFileOutputDatExecute() {
    TCh2Thread* t = activeThread();
    if (!t) return;
    // The first export starts in the program's folder. Later ones start where the last file was
    // chosen: after "C:/a/1.dat" the folder kept is "C:/a/".
    if (datFolder_.empty()) datFolder_ = Cfg.ExePath;
    const std::string file = chooseSaveFile(sj("datファイルとして出力"), datFolder_, t->Key + ".dat", "dat (*.dat)");
    if (file.empty()) return;
    datFolder_ = QFileInfo(QString::fromStdString(file)).absolutePath().toStdString() + "/";
    std::string bytes;
    {
        // The lock covers only the copying of the lines into bytes. The file is written after it
        // is released, so a slow disk does not hold up other users of the thread's lines.
        std::lock_guard<std::recursive_mutex> hold(t->ListLock);
        for (const std::string& line : t->DatLines.lines()) {
            bytes += line;
            bytes += '\n';
        }
    }
    if (!writeFileAtomic(file, bytes)) ShowMessageBox("", sj("ファイルを保存出来ませんでした。\n") + file);
}

void MainCommands::ActFileInputDatExecute() {
    TCh2Board* board = w_.PaneB->GetActiveBoard();
    if (!board) return;
    const std::string file = chooseOpenFile(sj("datファイルを取り込む"), "dat (*.dat)");
    if (file.empty()) return;
    const std::string question = sj("「") + board->Name + sj("」へ指定のファイルを取り込みます。");
    if (!confirm(question)) return;
    TCh2Net* net = board->Net;  // the import refreshes the board's list
    if (board->ImportDat(file) == 1 && net) net->SaveList(0);
}

void MainCommands::ActFileExitExecute() { w_.close(); }

// --- control ---

void MainCommands::ActCtrlOnlineExecute() { Cfg.Main.OnLine = checked("ActCtrlOnline"); }
// The action has already flipped its mark when the handler runs, so the mark is copied into the
// setting. Toggling the setting here instead could let the two drift apart.
void MainCommands::ActCtrlLogsaveExecute() { Cfg.Main.LogSave = checked("ActCtrlLogsave"); }
void MainCommands::ActCtrlMouseGestureModeExecute() { Cfg.Main.MouseGestureMode = checked("ActCtrlMouseGestureMode"); }
void MainCommands::ActCtrlZavelBrowserExecute() { Cfg.Main.ZavelBrowser = checked("ActCtrlZavelBrowser"); }

void MainCommands::ActCtrlLoginExecute() {
    // Not an auto-check command: the mark flips here.
    QAction* a = act("ActCtrlLogin");
    a->setChecked(!a->isChecked());
    const bool on = a->isChecked();
    if (Ch2Obj && Ch2Obj->CurrentNet) Ch2Obj->CurrentNet->Login = on;
    // Switched on, the next download logs in; switched off, the User-Agent
    // that a login returned goes at once.
    if (!on) MakeUserAgent();
}

void MainCommands::ActCtrlNetworkStopExecute() {
    // Only what is in front is stopped: the active board's worker and the display worker of the
    // active thread. Work that belongs to other tabs goes on.
    if (TCh2Board* board = w_.PaneB->GetActiveBoard()) board->TerminateWorker();
    if (TCh2Thread* t = activeThread()) {
        // The worker stays until its end has run on this thread.
        if (TThBrows* worker = t->DisplayWorker.load()) worker->terminate();
    }
}

void MainCommands::startFavouritesPatrol() {
    if (!Ch2Obj) return;
    // The login is seen to before the patrol starts. If no network has this name, only the login
    // is left out and the patrol runs all the same.
    if (TCh2Net* net = Ch2Obj->FindNetByName(sj("2ちゃんねる"))) net->EnsureLogin();
    // The patrol frees itself when it is done.
    auto patrol = std::make_unique<TThBookRound>(true, 0);
    // release() gives up ownership first; otherwise the unique_ptr would delete the patrol at the
    // end of this function while it is still running.
    patrol.release()->start();
}

void MainCommands::ActCtrlRoundAllExecute() {
    TFrmB* b = w_.PaneB;
    // The page is activated quietly and PgcChange is then called by hand, so the page change has
    // been handled before the row count is read. With no rows there is nothing to patrol.
    b->activatePageQuietly(b->TabBookmark);
    b->PgcChange();
    if (b->TabBookmark->rowCount() == 0) return;
    QTreeWidget* tree = w_.PaneA->TreBookmark;
    // The first top-level node is made current and the waiting events are run before the patrol
    // begins, so work queued by the new selection is not left until after the start.
    if (tree->topLevelItemCount() > 0) tree->setCurrentItem(tree->topLevelItem(0));
    QCoreApplication::processEvents();
    startFavouritesPatrol();
}

// Unlike ActCtrlRoundAllExecute, this leaves the tree's current node alone and does not look at
// the number of rows.
void MainCommands::ActCtrlRoundExecute() {
    w_.PaneB->activatePageQuietly(w_.PaneB->TabBookmark);
    startFavouritesPatrol();
}

// --- show ---

void MainCommands::togglePane(const char* command, QWidget* dock) { dock->setVisible(checked(command)); }

void MainCommands::ActShowApainExecute() { togglePane("ActShowApain", w_.FrmA); }
void MainCommands::ActShowBpainExecute() { togglePane("ActShowBpain", w_.FrmB); }
void MainCommands::ActShowCpainExecute() { togglePane("ActShowCpain", w_.FrmC); }
void MainCommands::ActShowDpainExecute() { togglePane("ActShowDpain", w_.FrmD); }

void MainCommands::ActShowActiveAExecute() {
    // With the dock hidden the command does nothing; it does not bring the pane back.
    if (!w_.FrmA->isVisible()) return;
    if (QTreeWidget* tree = activeTree()) tree->setFocus();
}

// Pane B's key is kept free: pressing it does nothing.
void MainCommands::ActShowActiveBExecute() {}

void MainCommands::ActShowActiveCExecute() {
    if (!w_.FrmC->isVisible()) return;
    // The browser in front gets the focus. With no browser open the pane itself takes it, so the
    // keyboard still moves to pane C.
    if (Browser* browser = w_.PaneC->GetActiveBrowser())
        FocusBrowser(browser);
    else
        w_.PaneC->setFocus();
}

void MainCommands::ActShowDockFixedExecute() {
    Cfg.Main.DockFixed = checked("ActShowDockFixed");
    w_.applyDockFixed(Cfg.Main.DockFixed);
}

void MainCommands::ActShowBarButExecute() {
    if (w_.TlbBoard) w_.TlbBoard->setVisible(checked("ActShowBarBut"));
}

void MainCommands::toggleTab(const char* command, bool& setting, ThreadListPage* page) {
    // setting is a reference into Cfg and must be stored before applyPageVisibility runs, so that
    // the pages are arranged by the new value. Only then is a page that was just switched on
    // brought to the front; switching one off selects no page here.
    setting = checked(command);
    w_.PaneB->applyPageVisibility();
    if (setting && page) w_.PaneB->Pgc->setCurrentWidget(page);
}

void MainCommands::ActShowTabStockListExecute() {
    toggleTab("ActShowTabStockList", Cfg.Frm_B.ShowStockList, w_.PaneB->TabStock);
}

void MainCommands::ActShowTabFindListExecute() {
    toggleTab("ActShowTabFindList", Cfg.Frm_B.ShowFindList, w_.PaneB->TabFind);
}

void MainCommands::ActShowIEHintExecute() { Cfg.Frm_C.IEHint = checked("ActShowIEHint"); }

void MainCommands::ActShowKeylistExecute() {
    std::string text;
    const auto list = mainCommandCatalogue();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].isSeparator()) continue;
        // The key comes from the registry, not from the catalogue, so the list shows the
        // assignment now in force. Commands without a key are left out; the rest keep the
        // catalogue's order, one to a line, as category, caption and key parted by tabs.
        const uint16_t key = reg_.shortCut(list[i].name);
        if (key == 0) continue;
        text += utf8ToSjis(withoutAccelerator(list[i].category)) + "\t" +
                utf8ToSjis(withoutAccelerator(list[i].caption)) + "\t" + shortCutToText(key) + "\n";
    }
    ShowMessageWindow("", trimText(text));
}

// --- board list ---

QTreeWidget* MainCommands::activeTree() const {
    // Pages are told apart by their widgets, not by tab index, so the order of the tabs does not
    // matter. A page that is none of the four gives null, and callers must be ready for that.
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
    // The node a context menu was opened on goes before the current one, so a menu command acts on
    // the node under the menu. Without such a node the result is the current item, which may be
    // null.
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
        // For a node of this tree the address is looked up in the current network by the node's
        // text, that is, by the board's name.
        url = Ch2Obj->CurrentNet->GetBoardUrl(TreeWidgetUi::sjisText(node));
    } else {
        // Every other page ends up here, so the board tree's node is opened even while the
        // favourites or the store are in front.
        url = a->boardUrlOf(nodeOf(a->TreBoard));
    }
    if (url.empty()) return;
    // Shift reverses the setting: with NewTabOpen on, a plain call opens a new tab and Shift
    // reuses one; with it off, Shift is what opens the new tab. alwaysNewTab overrides both.
    const bool newTab = alwaysNewTab || (Cfg.Frm_B.NewTabOpen != shiftHeld());
    Ch2Obj->OpenUrl(url, newTab ? 1 : 0, Cfg.Main.OnLine.get(), false, false);
}

void MainCommands::ActBoardlistOpenExecute() { openBoard(false); }
void MainCommands::ActBoardlistOpenEXExecute() { openBoard(true); }

void MainCommands::ActBoardlistBrowserExecute() {
    QTreeWidgetItem* node = nodeOf(w_.PaneA->TreBoard);
    // A top-level node is a category and has no page to show.
    if (!node || !node->parent()) return;
    const std::string url = w_.PaneA->boardUrlOf(node);
    if (url.empty()) return;
    // A feed's page is opened through the feed reader's own command.
    if (Ch2Obj && Ch2Obj->CurrentNet && Ch2Obj->CurrentNet->Kind == TCh2Net::KindRss) return;
    OpenUrlInBrowser(url);
}

void MainCommands::openThreadOfNode(const char* command) {
    BoardTreePane* a = w_.PaneA;
    QTreeWidget* tree = activeTree();
    ThreadListPage* list = nullptr;
    // Each thread tree has its list page in pane B. The board tree matches none of them, so list
    // stays null and the command ends.
    if (tree == a->TreBookmark)
        list = w_.PaneB->TabBookmark;
    else if (tree == a->TreStore)
        list = w_.PaneB->TabStore;
    else if (tree == a->TreGetThre)
        list = w_.PaneB->TabGetThre;
    if (!list) return;
    QTreeWidgetItem* node = tree->currentItem();
    if (!node || !node->parent()) return;
    // The command that is run acts on the list's selection, so the row that belongs to the node
    // has to be selected first. When no row can be selected, the command is not run, as it would
    // otherwise hit whatever row was selected before.
    if (a->SelectThreadListItemOfNode(tree, list)) run(command);
}

void MainCommands::ActBoardlistThreadOpenExecute() { openThreadOfNode("ActThreadListOpen"); }
void MainCommands::ActBoardlistThreadOpenEXExecute() { openThreadOfNode("ActThreadListOpenEX"); }

void MainCommands::setAllFolders(bool open) {
    QTreeWidget* tree = activeTree();
    if (!tree) return;
    QTreeWidgetItem* node = nodeOf(tree);
    // The folders are gathered before the first one is changed, so the iterator is not in use
    // while the tree's handlers react. Only nodes with children whose state differs from the
    // wanted one are taken, which spares needless expand and collapse signals.
    std::vector<QTreeWidgetItem*> folders;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->childCount() > 0 && (*it)->isExpanded() != open) folders.push_back(*it);
    tree->setUpdatesEnabled(false);
    // One at a time, so the tree's own handlers (the board list's stored
    // category state, one open category) see each change.
    for (QTreeWidgetItem* folder : folders) folder->setExpanded(open);
    tree->setUpdatesEnabled(true);
    // After closing, the favourites and the store go back to their top. In the other cases the
    // view follows the node that was chosen at the start, so the user does not lose the place.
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
    // A parent but no grandparent means exactly the second level: a board directly below its
    // category. The category's text is taken from that parent further down, so deeper nodes are
    // refused as well.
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
    // Folders and threads are told apart by the node's image alone. A thread without a parent
    // leaves no folder to put the new one in, and the command ends.
    if (image != BookmarkImage::FolderOpen && image != BookmarkImage::FolderClosed) parent = parent->parent();
    if (!parent) return;
    std::string name = sj("新規フォルダ");
    if (!askText(kDefaultMessageCaption, sj("フォルダ名"), name)) return;
    if (!stillInTree(tree, parent)) return;
    TreeWidgetUi* ui = favourites ? a->bookmarkTreeUi() : a->storeTreeUi();
    StringList& lines = favourites ? Ch2Obj->BookMarkLines : Ch2Obj->StoreLines;
    const UiHandle node = ui->addNode(parent, name, BookmarkImage::FolderOpen, BookmarkImage::FolderOpen);
    // The lines stand in the order of the tree's nodes, so the new node's index over the whole
    // tree is also its line number; the node must therefore be added first. The minimum keeps the
    // insertion within the list: index 7 with 5 lines appends at 5.
    const int at = std::min(ui->absoluteIndex(node), lines.count());
    lines.insert(at, bookmarkFolderLine(ui->level(node), name));
    // Ties the line to its node. Deleting the folder later finds the line through this pointer.
    lines.setObject(at, node);
    ui->selectNode(node);
    tree->scrollToItem(TreeWidgetUi::item(node));
    Ch2Obj->SaveLists(favourites ? 0 : 1);
}

void MainCommands::ActBoardlistRefreshExecute() {
    TCh2Net* net = Ch2Obj ? Ch2Obj->FindNetByKind(TCh2Net::KindMain) : nullptr;
    if (!net) return;
    // Boards may move: nothing open keeps an old address.
    closeAllThreadTabs(false);
    closeThreadListPages();
    if (w_.PaneA->TabBoard) w_.PaneA->Pgc->setCurrentWidget(w_.PaneA->TabBoard);

    MainUiHost* host = w_.UiHost;
    // The log is emptied before the run and again once it has been copied, so one refresh does not
    // show the lines of another.
    host->clearRefreshLog();
    const std::string rule = "------------------------------";
    net->AddRefreshLog(sj("板一覧をダウンロードします。"));
    net->AddRefreshLog(sj("　(") + net->BoardListURL + ")");
    net->AddRefreshLog(rule);
    // When the refresh fails, tree and buttons keep their content, but the log gathered so far is
    // still shown below.
    if (net->RefreshBoardList()) {
        net->AddRefreshLog(rule);
        // The tree shows the current network. If that is another one, it is left as it is and only
        // the main network's data is new.
        if (Ch2Obj->CurrentNet == net) net->ShowBoardTree(host->boardTree(), host->networkMenu());
        net->AddRefreshLog(sj("板ボタンを更新。"));
        net->ShowBoardButtons();
        net->AddRefreshLog(sj("更新処理を全て完了しました。"));
    }
    std::string log;
    for (const std::string& line : host->refreshLog()) log += line + "\r\n";
    host->clearRefreshLog();
    ShowMessageWindow(sj("板一覧の更新"), log);
}

void MainCommands::ActBoardlistAddExecute() {
    TCh2Net* net = Ch2Obj ? Ch2Obj->CurrentNet : nullptr;
    // Other BBSes come in through their wizard, feeds through their own
    // command; only the main network takes a board by name and address.
    if (!net || net->Kind != TCh2Net::KindMain) return;
    std::string name;
    if (!askText(kDefaultMessageCaption, sj("板の名前を入力して下さい。"), name)) return;
    name = trimText(name);
    // A tab parts the name from the address in a board line, so one inside the name would shift
    // the address.
    std::replace(name.begin(), name.end(), '\t', ' ');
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
    if (url.empty()) {
        ShowMessageBox("", sj("URLが無効です。"));
        return;
    }
    // The dot in front and the slash behind require a host below the domain and a path after it.
    // An address that stops right after the host name is refused.
    const std::string mainDomain = std::string(".") + kMainNetDomain + "/";
    const std::string sisterDomain = std::string(".") + kSisterNetDomain + "/";
    if (url.find(mainDomain) == std::string::npos && url.find(sisterDomain) == std::string::npos) {
        ShowMessageBox("", url + sj("は2ちゃんねる内部の板ではありません。"));
        return;
    }
    for (const std::string& line : net->BoardLines.lines()) {
        if (ContainsUrlAnyScheme(line, url)) {
            ShowMessageBox("", url + sj("は既に登録されています。") + "\n" + line.substr(0, line.find('\t')));
            return;
        }
    }
    const std::string entry = name + "\t" + url;
    StringList mine;
    const std::string minePath = net->Folder() + "myboard.txt";
    // A missing file simply leaves the list empty, and saving then creates it. If saving fails,
    // the user is told, but the board is still added to the list in memory.
    mine.loadFromFile(minePath);
    mine.add(entry);
    if (!mine.saveToFile(minePath)) ShowMessageBox("", sj("ファイルを保存出来ませんでした。\n") + minePath);

    // The user's boards stand under their own category at the top.
    const std::string& myCategory = BoardMenuText::MyBoardCategory();
    StringList& lines = net->BoardLines;
    if (lines.count() > 0 && lines[0].starts_with(myCategory)) {
        // The new board goes to the end of the user's category, which is just before the next
        // category line. With the category at 0, its boards at 1 and 2 and another category at 3,
        // it is inserted at 3; if no other category follows, it goes to the end of the list.
        int at = lines.count();
        for (int i = 1; i < lines.count(); ++i) {
            if (lines[i].starts_with(BoardMenuText::OpenBracket()) && lines[i].find(myCategory) == std::string::npos) {
                at = i;
                break;
            }
        }
        lines.insert(at, entry);
    } else {
        // Both lines go in at the top, the board first and the category second, so the category
        // ends up above its board.
        lines.insert(0, entry);
        lines.insert(0, myCategory + "\t0");
    }
    // The new line has no node yet; building the tree anew gives it one.
    net->ShowBoardTree(w_.UiHost->boardTree(), w_.UiHost->networkMenu());
    net->SaveList(-1);
}

void MainCommands::ActBoardlistDeleteExecute() {
    BoardTreePane* a = w_.PaneA;
    QTreeWidget* tree = activeTree();
    // This works on the current item, not on a context menu's node. On a page without a tree there
    // is no node, so the command ends before a tree is compared.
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
        // A node without a line in the board list cannot be deleted through the model, so the user
        // is told before any question is asked.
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
    // The line is found through the node's pointer, so it is removed and the list saved while the
    // node still exists.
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
        // An address that yields no log path is passed on as an empty string. Cfg.LogPath alone
        // would otherwise stand for the folder that holds every log.
        const std::string relative = DatUrlToLogPath(url);
        const int result = Ch2Obj->DeleteLog(relative.empty() ? std::string() : Cfg.LogPath + relative, url, 0);
        // A result of 0 means the log was deleted, so the node may go, unless it has left the tree
        // already. A result of 2 means that no matching entry was found, and the node stays.
        if (result == 0 && stillInTree(tree, node))
            ui->deleteNode(node);
        else if (result == 2)
            ShowMessageBox("", sj("既得スレッド情報から見つかりませんでした。"));
        return;
    }
    // The very first node of the tree is the root folder that the others hang from, and it is
    // kept.
    if (ui->absoluteIndex(node) == 0) {
        tell(sj("「") + name + sj("」は削除出来ません。"));
        return;
    }
    if (node->childCount() > 0) {
        uiMessageBox(kDefaultMessageCaption, sj("空のフォルダでなければ削除出来ません。"), mbOk | kInformationIcon);
        return;
    }
    if (!confirm(sj("「") + name + sj("」フォルダを削除します。")) || !stillInTree(tree, node)) return;
    // The line is looked for again because the list may have changed while the question was open;
    // the index from before could now point to a different entry.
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
    // The key is copied out of the line before the question and the deletion, as the line may be
    // gone or moved afterwards.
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
    bool favouritesChanged = false, storeChanged = false;
    std::string lastKey;
    // Searches from the end and removes at most one line that contains the key. The result tells
    // whether the list changed, so only changed lists are written later.
    auto removeLastContaining = [](StringList& lines, const std::string& key) {
        for (int i = lines.count() - 1; i >= 0; --i) {
            if (lines[i].find(key) != std::string::npos) {
                lines.remove(i);
                return true;
            }
        }
        return false;
    };
    // Only lines are removed in this loop, not nodes, so the child index can simply count up. The
    // nodes go when the tree is filled again at the end.
    for (int i = 0; i < board->childCount(); ++i) {
        const int line = net->ResLines.indexOfObject(board->child(i));
        if (line < 0) continue;
        const std::string key = lineName(net->ResLines[line]);
        net->ResLines.remove(line);
        lastKey = key;
        // The removal has to stand to the left of the "||". The other way round, once the flag was
        // true the call would be skipped and later threads would stay in the list.
        favouritesChanged = removeLastContaining(Ch2Obj->BookMarkLines, key) || favouritesChanged;
        storeChanged = removeLastContaining(Ch2Obj->StoreLines, key) || storeChanged;
    }
    net->SaveList(0);
    net->SaveList(1);
    if (net->Kind == TCh2Net::KindRss) net->SaveList(2);
    if (favouritesChanged) Ch2Obj->SaveLists(0);
    if (storeChanged) Ch2Obj->SaveLists(1);

    // The board's log folder, as the last thread's log path names it; a
    // key that gives no safe path deletes nothing.
    const std::string relative = DatUrlToLogPath(lastKey);
    // Cuts off the file name: "x/y/123.dat" leaves "x/y", and that folder is removed with
    // everything in it. A path without a slash is passed over, since it names no folder below the
    // log path.
    const size_t cut = relative.rfind('/');
    if (!relative.empty() && cut != std::string::npos) {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::u8path(Cfg.LogPath + relative.substr(0, cut)), ec);
        if (ec) {
            tell(sj("削除に失敗しました。"));
            return;
        }
    }
    // Fills the fetched-threads tree and its list page from the lines that are left, which is what
    // takes the deleted board off the screen.
    net->ShowLogList(w_.PaneA->logTreeUi(), w_.PaneB->TabGetThre);
}

void MainCommands::DtmMenu::ActThreadListUrlCopyExecute() {
    // Without an active board the clipboard keeps its content.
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
    // A category stands in for its own category, so its node gives the same text twice: "News",
    // "News", 0. The board "World" below it gives "News", "World", 1.
    const std::string category = TreeWidgetUi::sjisText(level == 0 ? node : node->parent());
    owner.addBoardButton(*net, category, TreeWidgetUi::sjisText(node), level);
}

void MainCommands::addBoardButton(TCh2Net& net, const std::string& category, const std::string& caption, int level) {
    const std::string line = category + "\t" + caption + "\t" + std::to_string(level);
    StringList buttons;
    const std::string path = net.Folder() + "mybutton.txt";
    buttons.loadFromFile(path);
    // The whole line is compared, so the same caption may appear again under another category or
    // level. A button that is already there is not added twice, but the bar is shown anew in
    // either case.
    if (buttons.indexOf(line) < 0) {
        buttons.add(line);
        if (!buttons.saveToFile(path)) ShowMessageBox("", sj("ファイルを保存出来ませんでした。\n") + path);
    }
    net.ShowBoardButtons();
}

void MainCommands::DtmMenu::ActBoardlistReleaseExecute() {
    TFrmMain& w = owner.w_;
    BoardTreePane* a = w.PaneA;
    if (!Ch2Obj) return;
    // Takes a thread out of the favourites or the store and leaves its log alone, unlike
    // deleteFromListTree, which deletes the log as well. On other pages it does nothing.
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
    // The row is read again after the question, since the list may have changed while it was open.
    // With no address for that row there is nothing to look for.
    const int row = list->selectedRow();
    const std::string url = w.PaneB->rowUrl(list, row, 0);
    if (url.empty()) return;
    for (int i = lines.count() - 1; i >= 0; --i) {
        // Field 3 of the tab-separated line is searched for the address. The search runs from the
        // end and stops after the first hit, so a second line with the same address would stay.
        if (ExtractField(trimText(lines[i]), "\t", 3).find(url) == std::string::npos) continue;
        auto* lineNode = static_cast<QTreeWidgetItem*>(lines.object(i));
        lines.remove(i);
        // The node stored with the line is preferred. If the line has none that is still in the
        // tree, the node the user chose is removed instead.
        if (lineNode && stillInTree(tree, lineNode))
            ui->deleteNode(lineNode);
        else if (stillInTree(tree, node))
            ui->deleteNode(node);
        // The model may have fewer rows by now, so the row number is checked before it is used.
        if (row < list->rowCount()) list->model()->removeRowAt(row);
        Ch2Obj->SaveLists(favourites ? 0 : 1);
        return;
    }
}

void MainCommands::DtmMenu::ActFileKakikomiExecute() {
    const std::string plain = Cfg.ConfPath + "kakikomi.txt";
    // With 0 and 2 the plain file is opened in whatever program the system uses for it. With 1 the
    // scrambled file is read with the password and shown in a message window. Other values do
    // nothing.
    switch (Cfg.Main.KakikomiSave) {
    case 0:
    case 2:
        owner.openFile(plain);
        return;
    case 1: {
        std::string password;
        // Cancelling and entering nothing both end the command without a message; only a wrong
        // password is reported.
        if (!owner.askText(kDefaultMessageCaption, sj("パスワード"), password) || password.empty()) return;
        if (password != Cfg.Main.KakikomiPass) {
            ShowMessageBox("", sj("パスワードが違います"));
            return;
        }
        // The plain text is shown, never written.
        StringList lines;
        ReadScrambledLines(Cfg.ConfPath + "kakikomiCrypt.txt", lines, password);
        std::string text;
        // The break goes before each line but the first, so "a" and "b" give "a\r\nb" with nothing
        // after the last line.
        for (int i = 0; i < lines.count(); ++i) text += (i ? "\r\n" : "") + lines[i];
        ShowMessageWindow("Zavel2", text);
        return;
    }
    default:
        return;
    }
}

// --- RSS reader ---

void MainCommands::ActRssOpenExecute() {
    // This is the command that ActBoardlistBrowserExecute leaves feeds to. The address is empty
    // for a category or a node without a line, and then nothing is opened.
    const std::string url = w_.PaneA->boardUrlOf(nodeOf(w_.PaneA->TreBoard));
    if (!url.empty() && Ch2Obj) Ch2Obj->OpenRssFeed(url);
}
