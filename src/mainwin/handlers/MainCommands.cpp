/*
 * Connects the main window's named commands to the methods that run them, and carries out the
 * board, button, list and posting-log commands kept on the nested DtmMenu. The constructor fills
 * replaceable callbacks for dialogs and file opening, then bindHandlers registers the handlers by
 * name, so that a chosen command comes back through the registry into an Execute method. DtmMenu
 * methods reach the window and those callbacks through their owner. The handlers share the globals
 * Ch2Obj and Cfg, and those shown here return quietly when the board, network or tree node they
 * need is absent. Text is Shift-JIS in the model and is converted where it meets Qt.
 */
#include "mainwin/handlers/MainCommands.h"
#include "platform/desktop/DesktopInput.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "mainwin/bars/BoardButtonBar.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/window/MainUiHost.h"
#include "mainwin/commands/ShortCutCode.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/window/TFrmMain.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "model/lists/BoardMenuTexts.h"
#include "model/lists/BookmarkTree.h"
#include "model/fetch/LoginService.h"
#include "model/objects/ModelHelpers.h"
#include "model/fetch/SubjectFetch.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "shared/desktop/StatusText.h"
#include "platform/desktop/TitleFit.h"
#include "model/objects/TCh2Thread.h"
#include "model/fetch/TThBookRound.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "shared/desktop/MessageBox.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/files/Scrambler.h"
#include "shared/text/TextHelpers.h"
#include "shared/settings/Settings.h"
#include "shared/text/UrlHelpers.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/files/SafePath.h"
#include "view/browser/Browser.h"
#include "view/browser/BrowserHelpers.h"
#include "view/thread/TFrmC.h"
#include "view/thread/TThBrows.h"

namespace {


constexpr int kInformationIcon = 0x40;

// An OK/Cancel question under the standard caption; true for OK.
bool confirm(const std::string& sjisText) {
    // Any result other than idOk counts as a refusal, so callers can simply return on false.
    return uiMessageBox(kDefaultMessageCaption, sjisText, mbOkCancel | kInformationIcon) == idOk;
}



}  // namespace

// The window is the QObject parent and deletes this object with its other children. The registry
// is held by reference only and must stay alive as long as commands can run.
MainCommands::MainCommands(TFrmMain& window, CommandRegistry& registry)
    : QObject(&window), w_(window), reg_(registry) {
    setObjectName(QStringLiteral("MainCommands"));
    // Handlers ask through these callable members instead of opening Qt dialogs themselves, so the
    // way of asking can be swapped without touching a handler.
    chooseSaveFile = [this](const std::string& caption, const std::string& folder, const std::string& name,
                            const std::string& filter) {
        // Only the proposed file name is Shift-JIS; the caption, folder and filter are read as
        // UTF-8, and so is the path handed back. A cancelled dialog gives an empty string.
        const QString start = QDir(QString::fromStdString(folder)).filePath(sjisToQString(name));
        return QFileDialog::getSaveFileName(&w_, QString::fromStdString(caption), start,
                                            QString::fromStdString(filter))
            .toStdString();
    };
    // With no start folder given, Qt opens the dialog in the working directory. Cancelling gives
    // an empty string, as above.
    chooseOpenFile = [this](const std::string& caption, const std::string& filter) {
        return QFileDialog::getOpenFileName(&w_, QString::fromStdString(caption), QString(),
                                            QString::fromStdString(filter))
            .toStdString();
    };
    openFile = [](const std::string& path) { OpenFileWithDesktop(path); };
    // The text parameter is both the proposed answer and the result, in Shift-JIS. It is written
    // only on OK, so after a cancel the caller still has what it passed in.
    askText = [this](const std::string& caption, const std::string& prompt, std::string& text) {
        QString answer = sjisToQString(text);
        const bool ok = askLineFittingTitle(&w_, sjisToQString(caption), sjisToQString(prompt), answer);
        if (ok) text = qstringToSjis(answer);
        return ok;
    };
}

void MainCommands::requireBound(bool bound, const char* name) {
    // A handler that lands on no command leaves its menu item saying that it
    // is not built yet: a fault of this table, never of the user's data.
    if (bound) return;
    // Logged before the assertion, because Q_ASSERT_X vanishes from builds without assertions and
    // this line is then the only trace.
    qCritical("MainCommands: %s is no command of the list it was bound on", name);
    Q_ASSERT_X(bound, "MainCommands::requireBound", name);
}

void MainCommands::bindHandlers() {
    setEditorHost(this);
// BIND(ActFileExit) registers "ActFileExit" with a lambda that calls ActFileExitExecute(). The
// command name and the method name must therefore stay in step: a missing method fails to compile,
// and a name the registry does not take ends in requireBound.
#define BIND(name) requireBound(reg_.setHandler(#name, [this] { name##Execute(); }), #name)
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
    bindFindHandlers();
    // The clock check belongs to the command module's list.
    requireBound(reg_.setSubHandler("ActGearNtp", [this] { ActGearNtpExecute(); }), "ActGearNtp");

    BIND(ActShowApain);
    BIND(ActShowBpain);
    BIND(ActShowCpain);
    BIND(ActShowDpain);
    BIND(ActShowActiveA);
    BIND(ActShowActiveB);
    BIND(ActShowActiveC);
    BIND(ActShowActiveD);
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
    BIND(ActRssPageOpen);
    BIND(ActRSSEntry);
    BIND(ActRSSEdit);
    BIND(ActRSSRefreshAll);
    BIND(ActRSSRefresh);
    BIND(ActHelpAbout);

    BIND(ActHelpHelp);
    BIND(ActHelpZavel);
    BIND(ActHelpMonazilla);
    BIND(ActHelpInfo);
    BIND(ActHelpAutoUpdate);
#undef BIND
    // This callback and the pane callbacks below capture this object, so they must not be called
    // once it is gone.
    setHelpTopicShower([this](const std::string& topic) { showHelpTopic(topic); });
    // These entries are plain callbacks of the pane and not registry commands, so no name is
    // checked. Without a pane B they are left unset.
    if (TFrmB* b = w_.PaneB) {
        b->stockHandlers.open = [this] { ActStockListOpenExecute(); };
        b->stockHandlers.openEX = [this] { ActStockListOpenEXExecute(); };
        b->stockHandlers.edit = [this] { ActStockListEditExecute(); };
        b->stockHandlers.remove = [this] { ActStockListDeleteExecute(); };
        b->stockHandlers.reload = [this] { LoadDraftList(); };
    }

    // This name and the next two were also bound above through setHandler. setSubHandler addresses
    // the second list, so the same name runs a different method there: the DtmMenu one, which
    // copies the active board's data.
    requireBound(reg_.setSubHandler("ActThreadListUrlCopy", [this] { dtmMenu.ActThreadListUrlCopyExecute(); }),
                 "ActThreadListUrlCopy");
    requireBound(reg_.setSubHandler("ActThreadListTitleCopy", [this] { dtmMenu.ActThreadListTitleCopyExecute(); }),
                 "ActThreadListTitleCopy");
    requireBound(reg_.setSubHandler("ActThreadListUrlCopyEX", [this] { dtmMenu.ActThreadListUrlCopyEXExecute(); }),
                 "ActThreadListUrlCopyEX");
    requireBound(reg_.setSubHandler("ActBoardlistAddBoardButton",
                                    [this] { dtmMenu.ActBoardlistAddBoardButtonExecute(); }),
                 "ActBoardlistAddBoardButton");
    requireBound(reg_.setSubHandler("ActBoardlistRelease", [this] { dtmMenu.ActBoardlistReleaseExecute(); }),
                 "ActBoardlistRelease");
    requireBound(reg_.setSubHandler("ActBoardListUrlChange", [this] { dtmMenu.ActBoardListUrlChangeExecute(); }),
                 "ActBoardListUrlChange");
    requireBound(reg_.setSubHandler("ActFileKakikomi", [this] { dtmMenu.ActFileKakikomiExecute(); }),
                 "ActFileKakikomi");
    requireBound(reg_.setSubHandler("ActHelpTest", [this] { dtmMenu.ActHelpTestExecute(); }), "ActHelpTest");
    requireBound(reg_.setSubHandler("ActThreadAddBrocra", [this] { ActThreadAddBrocraExecute(); }),
                 "ActThreadAddBrocra");
    requireBound(reg_.setSubHandler("ActGearConf", [this] { dtmMenu.ActGearConfExecute(); }), "ActGearConf");
}

// Brings the check marks in line with the settings and with what is on screen. A name without an
// action is skipped. QAction::setChecked emits toggled but not triggered, so code connected to
// triggered does not run from here.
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
    // isHidden() tells whether the pane itself was hidden. isVisible() would also be false while
    // the main window is not yet shown, and would clear all of these marks at start-up.
    mark("ActShowApain", !w_.FrmA->isHidden());
    mark("ActShowBpain", !w_.FrmB->isHidden());
    mark("ActShowCpain", !w_.FrmC->isHidden());
    mark("ActShowDpain", !w_.FrmD->isHidden());
    if (w_.TlbBoard) mark("ActShowBarBut", !w_.TlbBoard->isHidden());
}

// Rewrites the key text in the hints of the main actions, and has to run again after shortcuts
// change for the hints to follow.
void MainCommands::UpdateActionHints() {
    for (QAction* a : reg_.mainActions()) {
        if (a->isSeparator()) continue;
        QString hint = CommandRegistry::hintOf(a);
        // The old key text goes first, so repeated calls do not pile up: "Open (F5)" is cut to
        // "Open" before " (F6)" is added. Everything from the first " (" onward is dropped, so
        // that sequence is reserved for the key.
        const qsizetype keyed = hint.indexOf(QLatin1String(" ("));
        if (keyed >= 0) hint.truncate(keyed);
        const uint16_t key = CommandRegistry::shortCutOf(a);
        // Key 0 means that the command has no shortcut, and its hint is stored without a key part.
        if (key != 0) {
            const QString text = QLatin1String(" (") + QString::fromStdString(shortCutToText(key)) + QLatin1Char(')');
            // With a bar in the hint the key goes in front of it: "Open|Opens the file" and F5
            // give "Open (F5)|Opens the file".
            if (hint.contains(QLatin1Char('|')))
                hint.replace(QLatin1String("|"), text + QLatin1Char('|'));
            else
                hint += text;
        }
        CommandRegistry::setHintOf(a, hint);
    }
}

// The result can be null, and callers in this class test it before use.
QAction* MainCommands::act(const char* name) const { return reg_.action(name); }

// A command that is not found counts as unchecked.
bool MainCommands::checked(const char* name) const {
    const QAction* a = act(name);
    return a && a->isChecked();
}

// Lets code start a command by name through the registry, so it takes the same route as a handler
// bound in bindHandlers.
bool MainCommands::run(const char* name) { return reg_.execute(name); }

// Null when there is no pane C or when it has no active thread, so the result needs a test before
// use.
TCh2Thread* MainCommands::activeThread() const { return w_.PaneC ? w_.PaneC->GetActiveThread() : nullptr; }

// Takes the board active in pane B, not a thread. Without one the clipboard keeps its content; the
// two methods below follow the same rule.
void MainCommands::DtmMenu::ActThreadListUrlCopyExecute() {
    if (TCh2Board* board = owner.w_.PaneB->GetActiveBoard()) copyToClipboard(board->Url);
}

void MainCommands::DtmMenu::ActThreadListTitleCopyExecute() {
    if (TCh2Board* board = owner.w_.PaneB->GetActiveBoard()) copyToClipboard(board->Name);
}

// Name and address are put on two lines, separated by CR LF.
void MainCommands::DtmMenu::ActThreadListUrlCopyEXExecute() {
    if (TCh2Board* board = owner.w_.PaneB->GetActiveBoard()) copyToClipboard(board->Name + "\r\n" + board->Url);
}

void MainCommands::DtmMenu::ActBoardlistAddBoardButtonExecute() {
    TFrmMain& w = owner.w_;
    QTreeWidgetItem* node = owner.nodeOf(w.PaneA->TreBoard);
    TCh2Net* net = Ch2Obj ? Ch2Obj->CurrentNet : nullptr;
    if (!node || !net) return;
    const int level = levelOf(node);
    // A category node stands for itself, a board node takes its category from its parent. Category
    // "News" gives "News", "News", 0; a board "Politics" below it gives "News", "Politics", 1. The
    // level is what tells the two kinds of button apart.
    const std::string category = TreeWidgetUi::sjisText(level == 0 ? node : node->parent());
    owner.addBoardButton(*net, category, TreeWidgetUi::sjisText(node), level);
}

// Adds one tab-separated line to the network's own button file and then has the network show its
// buttons. A failed save is reported, but the buttons are still shown afterwards.
void MainCommands::addBoardButton(TCh2Net& net, const std::string& category, const std::string& caption, int level) {
    const std::string line = category + "\t" + caption + "\t" + std::to_string(level);
    StringList buttons;
    const std::string path = net.Folder() + "mybutton.txt";
    buttons.loadFromFile(path);
    // The whole line is compared, so a button already listed is not added twice, while the same
    // caption under another category is a different entry. The file is rewritten only when a line
    // was added.
    if (buttons.indexOf(line) < 0) {
        buttons.add(line);
        if (!buttons.saveToFile(path)) ShowMessageBox("", sj("ファイルを保存出来ませんでした。\n") + diskNameToSjis(path));
    }
    net.ShowBoardButtons();
}

// Works in a fixed order: ask for the address, check it locally, fetch the board list from there,
// move the board and its logs, and record the correction last. Each failure ends the method before
// the next stage, so a refused address is never recorded.
void MainCommands::DtmMenu::ActBoardListUrlChangeExecute() {
    TFrmMain& w = owner.w_;
    TCh2Net* net = Ch2Obj ? Ch2Obj->CurrentNet : nullptr;
    QTreeWidgetItem* node = owner.nodeOf(w.PaneA->TreBoard);
    // A node without a parent is a category and has no address to change.
    if (!net || !node || !node->parent()) return;
    // Each board line carries its tree item as its object, which leads from the selected node to
    // its line. Field 1 of that line is the present address.
    const int line = net->BoardLines.indexOfObject(node);
    if (line < 0) return;
    const std::string name = TreeWidgetUi::sjisText(node);
    const std::string address = ExtractField(net->BoardLines[line], "\t", 1);

    // The question opens with the present address, so the user edits it instead of typing it anew.
    std::string entered = address;
    if (!owner.askText(kDefaultMessageCaption, sj("[") + name + sj("]のURLを修正して下さい。"), entered)) return;
    entered = trimText(entered);
    const std::string wrong = entered + sj(" は正しくないようです。");
    // Both log folders must be folders of their own below the log folder
    // before anything is asked of the server or changed.
    const std::string oldFolder = UrlToLogFolder(address);
    const std::string newFolder = UrlToLogFolder(entered);
    const std::string scheme = sjisToLowerAscii(entered.substr(0, 8));
    const bool web = scheme.rfind("http://", 0) == 0 || scheme.rfind("https://", 0) == 0;
    if (!web || oldFolder.empty() || newFolder.empty() || !isSafeRelativePath(oldFolder, true) ||
        !isSafeRelativePath(newFolder, true)) {
        ShowMessageBox("", wrong);
        return;
    }
    // The board's list is asked for where it goes with the board, and the
    // board moves only when the answer is that list, judged as a move a
    // refresh finds is judged: a page, a notice, an empty body or a
    // redirect there is no board, and nothing moves.
    std::string listUrl = entered + "subject.txt";
    int scriptType = 0;
    if (TCh2Board* known = Ch2Obj->FindOrCreateBoard(address)) {
        // The known board's own list address is carried over to the new place and replaces the
        // plain "subject.txt" guess, which stays in use only when no board object is available.
        listUrl = ListUrlAtNewPlace(known->SubjectUrl, known->Url, entered);
        scriptType = known->ScriptType;
        // An object without a list view or threads is let go at once. What the download needs has
        // already been copied into listUrl and scriptType, so the pointer is not used after this
        // line.
        if (!known->ListView && known->Threads.empty()) known->Free();
    }
    net->EnsureLogin();
    const SubjectBody list = net->DownloadBoardList(listUrl, scriptType);
    // The window stayed live meanwhile: the network must still be the one asked about.
    if (!Ch2Obj || Ch2Obj->CurrentNet != net) return;
    if (!list.ok) {
        ShowMessageBox("", wrong + "\n" + list.error);
        return;
    }
    // An unchanged address is still tried against the server, so the user hears when it does not
    // answer as a board. Beyond that there is nothing to move or record.
    if (entered == address) return;

    // The board object is looked up only now: one shown in a tab may have
    // gone while the server was asked.
    TCh2Board* board = Ch2Obj->FindOrCreateBoard(address);
    if (!board) return;
    // A board object made for the change goes again unless a tab or an open
    // thread holds it.
    auto release = [board] {
        if (!board->ListView && board->Threads.empty()) board->Free();
    };
    std::string errors;
    // The result and the error text are separate answers. False means the board stays where it
    // was, with or without a reason in errors; true with errors means that the board moved but
    // some of its logs did not.
    const bool moved = net->FollowMovedBoard(*board, entered, &errors);
    // The board pointer may be dangling from here on, so nothing below may use it.
    release();  // before any message box lets the window run again
    if (!moved) {
        // Logs that could not move keep the board at its old address.
        ShowMessageBox("", errors.empty() ? wrong : sj("ログを移動できなかったため、板のURLは変更しませんでした。\n") + errors);
        return;
    }
    // The user's own correction is kept, so that a later board-menu refresh
    // does not take the board back to its old address.
    StringList changes;
    const std::string changeFile = net->Folder() + "boardchange.txt";
    changes.loadFromFile(changeFile);
    const std::string changeLine = name + "\t" + entered;
    // Only an identical line is held back. An earlier correction of the same board to another
    // address stays in the list, ahead of the new one.
    if (changes.indexOf(changeLine) < 0) {
        changes.add(changeLine);
        if (!changes.saveToFile(changeFile)) ShowMessageBox("", sj("ファイルを保存出来ませんでした。\n") + diskNameToSjis(changeFile));
    }
    if (errors.empty())
        ShowMessageBox("", sj("板移動の設定を変更し、ログを移動しました。"));
    else
        ShowMessageBox("", sj("ログの移動に失敗しました。スマソ。\n手動でやってくれ。\n") + errors);
}

// Removes the selected thread from the favourites or the thread store, whichever tab is in front.
// The saved lines, the tree and the thread list show the same entries, so all three are changed
// together and the lines are then saved.
void MainCommands::DtmMenu::ActBoardlistReleaseExecute() {
    TFrmMain& w = owner.w_;
    BoardTreePane* a = w.PaneA;
    if (!Ch2Obj) return;
    // This one choice picks the tree, list, lines and tree helper below. They must all come from
    // the same side, or an entry would vanish from one list and remain in the other.
    const bool favourites = a->Pgc->currentWidget() == a->TabBookmark;
    if (!favourites && a->Pgc->currentWidget() != a->TabStore) return;
    QTreeWidget* tree = favourites ? a->TreBookmark : a->TreStore;
    ThreadListPage* list = favourites ? w.PaneB->TabBookmark : w.PaneB->TabStore;
    StringList& lines = favourites ? Ch2Obj->BookMarkLines : Ch2Obj->StoreLines;
    TreeWidgetUi* ui = favourites ? a->bookmarkTreeUi() : a->storeTreeUi();
    QTreeWidgetItem* node = tree->currentItem();
    if (!node || !node->parent()) return;
    // The tree node does not give the thread's address here; the matching row of the thread list
    // does. That row is therefore selected first, and without one the command stops.
    if (!a->SelectThreadListItemOfNode(tree, list) || list->selectedRow() < 0) return;
    const std::string ending = favourites ? sj("」をお気に入りから解除します。") : sj("」をスレッド倉庫から解除します。");
    // Copied now because the node may be deleted below, while the title is still needed for the
    // status text.
    const std::string title = TreeWidgetUi::sjisText(node);
    if (!confirm(sj("「") + title + ending)) return;
    // Read after the question, since the message box lets the window run and the selection may
    // have changed by then.
    const int row = list->selectedRow();
    const std::string url = w.PaneB->rowUrl(list, row, 0);
    // An empty address would be found in any line, and the last entry of the list would be
    // removed.
    if (url.empty()) return;
    // The search runs from the end and stops at the first line whose field 3 contains the address,
    // so one call removes one entry even if the thread is listed twice.
    for (int i = lines.count() - 1; i >= 0; --i) {
        if (ExtractField(trimText(lines[i]), "\t", 3).find(url) == std::string::npos) continue;
        // The line's tree item has to be fetched before the line is removed, as index i then no
        // longer refers to it.
        auto* lineNode = static_cast<QTreeWidgetItem*>(lines.object(i));
        lines.remove(i);
        // Either node may have gone while the question was open, so each is looked up in the tree
        // before deletion. The line's own item comes first; the node selected at the start is the
        // fallback.
        if (lineNode && stillInTree(tree, lineNode))
            ui->deleteNode(lineNode);
        else if (stillInTree(tree, node))
            ui->deleteNode(node);
        // The row is checked against the present count, because the list may have become shorter
        // since it was read.
        if (row < list->rowCount()) list->model()->removeRowAt(row);
        // Here and in the status text, 0 stands for the favourites and 1 for the store. The
        // outcome of the save is passed on, so the status text can depend on it.
        const bool saved = Ch2Obj->SaveLists(favourites ? 0 : 1);
        SetStatusText(TCh2Object::BookmarkChangeText(favourites ? 0 : 1, false, title, saved),
                      StatusPaneMain, 0, false);
        return;
    }
}

// Shows the posting log according to the save mode: modes 0 and 2 open the plain file on the
// desktop, mode 1 asks for the password and shows the unscrambled text, and other values do
// nothing.
void MainCommands::DtmMenu::ActFileKakikomiExecute() {
    const std::string plain = Cfg.ConfPath + "kakikomi.txt";
    switch (Cfg.Main.KakikomiSave) {
    case 0:
    case 2:
        owner.openFile(plain);
        return;
    case 1: {
        std::string password;
        // Cancelling or leaving the answer empty ends without a message; only a wrong password is
        // reported.
        if (!owner.askText(kDefaultMessageCaption, sj("パスワード"), password) || password.empty()) return;
        if (password != Cfg.Main.KakikomiPass) {
            ShowMessageBox("", sj("パスワードが違います"));
            return;
        }
        // The plain text is shown, never written.
        StringList lines;
        // The entered password also serves to unscramble the lines, which is why it is compared
        // with the stored one before the file is read.
        ReadScrambledLines(Cfg.ConfPath + "kakikomiCrypt.txt", lines, password);
        std::string text;
        // CR LF goes between lines only: "a" and "b" become "a", CR LF, "b", with none at the end.
        // An empty list gives an empty window text.
        for (int i = 0; i < lines.count(); ++i) text += (i ? "\r\n" : "") + lines[i];
        ShowMessageWindow("Zavel2", text);
        return;
    }
    default:
        return;
    }
}


