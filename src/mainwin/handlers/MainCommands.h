#pragma once
// The handlers of the main window's commands.
//
// Each handler is named after its command with "Execute" appended and is
// bound to it in the window's CommandRegistry, so it runs only through the
// command (menu item, key, tool bar, gesture or code calling execute) and
// only while the state update leaves the command enabled. Handlers still
// check for what they act on (the active thread, the selected row, the
// node) and do nothing without it.
//
// Commands whose feature the program does not have yet get no handler:
// they keep their place in the menus and their enabling, and do nothing.
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/jobs/BackgroundJobs.h"
#include "posting/EditorHost.h"

class QDockWidget;

class CommandRegistry;
class QAction;
class QTreeWidget;
class QTreeWidgetItem;
class TCh2Board;
class TCh2Net;
class TCh2Thread;
class TFrmMain;
class TDlgFind;
class TDlgUpdate;
class ThreadListPage;
class UpdateCheckWorker;

class MainCommands : public QObject, public EditorHost {
    Q_OBJECT
public:
    MainCommands(TFrmMain& window, CommandRegistry& registry);
    ~MainCommands() override;

    // Attaches every handler below to its command.
    void bindHandlers();
    // Complains (and stops a debug build) when a binding found no command.
    static void requireBound(bool bound, const char* name);

    // Marks that mirror settings and panes, as start-up sets them once the
    // settings are read.
    void showSettingMarks();
    // The main list's hints get their key texts: "オンライン (Ctrl+Shift+O)";
    // in a hint with a long part the key goes before the "|". A key text
    // added before is replaced, never repeated.
    void UpdateActionHints();

    // --- file (MainFileCommands.cpp) ---
    void ActFileImportExecute();
    void ActFileSaveToHTMLExecute();
    void ActFileOpenDatExecute();
    void ActFileOutputDatExecute();
    void ActFileInputDatExecute();
    void ActFileExitExecute();
    // Files dropped on the window: ".dat" files go into the board of the
    // active thread-list page (each after its question), Internet shortcuts
    // open their http, https or ftp address. Anything else is ignored.
    // Returns the number of logs imported.
    int dropFiles(const std::vector<std::string>& paths);
    // Takes a dat file into board once it reads as a thread log; a file that
    // does not is refused with a message and nothing is written. True when
    // the board took it.
    bool importDatFile(TCh2Board& board, const std::string& path);
    // Opens an address as if typed into the URL bar; false (and nothing
    // opens) for an address whose scheme is not http, https or ftp.
    bool openTypedAddress(const std::string& sjisUrl);
    // Starts an outside program with an argument list (no shell) in folder
    // (empty: the current one); paths in the file system's own text. False
    // when it could not start. Empty: QProcess starts it; tests watch the
    // starts here.
    std::function<bool(const std::string& program, const std::vector<std::string>& args,
                       const std::string& folder)>
        startProgram;

    // --- control and tools (MainControlCommands.cpp) ---
    // The program of that name (without or with ".exe") in the program
    // folder when it is there and can run; empty when it is not.
    static std::string siblingProgram(const std::string& baseName);
    void ActGearSkinviewExecute();
    void ActCtrlOnlineExecute();
    void ActCtrlLogsaveExecute();
    void ActCtrlLoginExecute();
    void ActCtrlMouseGestureModeExecute();
    void ActCtrlZavelBrowserExecute();
    void ActCtrlNetworkStopExecute();
    void ActCtrlRoundExecute();
    void ActCtrlRoundAllExecute();
    // The settings dialog and the command module's clock check
    // (MainSettingsHost.cpp).
    void ActCtrlConfExecute();
    void ActGearNtpExecute();
    // The search dialog, the log utility and the favourites organiser
    // (MainFindCommands.cpp); bindFindHandlers attaches them, the search
    // list's double click and the tidy of old logs at exit.
    void bindFindHandlers();
    void ActCtrlFindExecute();
    void ActFileLogUtilExecute();
    void ActCtrlRoundStoreExecute();
    void tidyLogsAtExit();
    // The favourites and store trees and lists rebuilt from their lines.
    void rebuildBookmarkViews();

    // --- show ---
    void ActShowApainExecute();
    void ActShowBpainExecute();
    void ActShowCpainExecute();
    void ActShowDpainExecute();
    void ActShowActiveAExecute();
    void ActShowActiveBExecute();
    void ActShowActiveCExecute();
    void ActShowActiveDExecute();
    void ActShowDockFixedExecute();
    void ActShowBarMExecute();
    void ActShowBarURLExecute();
    void ActShowBarButExecute();
    void ActShowBarAExecute();
    void ActShowBarBBSExecute();
    void ActShowBarBExecute();
    void ActShowBarBFindExecute();
    void ActShowBarCExecute();
    void ActShowBarThTitleExecute();
    void ActShowBarFindExecute();
    void ActShowCustomizeExecute();
    // The customise dialog has closed: the buttons are kept in Button.ini.
    void CustomizeClose();
    void ActShowResetExecute();
    // A bar's visibility command: the bar shows as its mark says; a bar the
    // window does not have is reported, its mark left as it was.
    void showBar(const char* command);
    void ActShowTabStockListExecute();
    void ActShowTabFindListExecute();
    void ActShowIEHintExecute();
    void ActShowKeylistExecute();

    // --- board list ---
    void ActBoardlistOpenExecute();
    void ActBoardlistOpenEXExecute();
    void ActBoardlistBrowserExecute();
    void ActBoardlistThreadOpenExecute();
    void ActBoardlistThreadOpenEXExecute();
    void ActBoardlistAllFolderOpenExecute();
    void ActBoardlistAllFolderCloseExecute();
    void ActBoardlistAddBBMExecute();
    void ActBoardlistFolderExecute();
    void ActBoardlistRefreshExecute();
    void ActBoardlistAddExecute();
    void ActBoardlistDeleteExecute();
    void ActBoardlistDeleteAllExecute();

    // --- favourite boards (MainBoardBookmarkCommands.cpp) ---
    void ActBbmOpenBoardExecute();
    void ActBbmRoundExecute();
    void ActBbmUpExecute();
    void ActBbmDownExecute();
    void ActBbmDeleteExecute();
    void ActBbmMultiExecute();
    void ActBbmAutoExecute();
    void ActBbmNoSmallExecute();

    // --- thread list ---
    void ActThreadListOpenExecute();
    void ActThreadListOpenEXExecute();
    void ActThreadListALittleExecute();
    void ActThreadListOpenNextExecute();
    void ActThreadListOpenAllExecute();
    void ActThreadListBrowserEXExecute();
    void ActThreadListBrowserExecute();
    void ActThreadListReShowExecute();
    void ActThreadListRefreshExecute();
    void ActThreadListDeleteExecute();
    void ActThreadListPageCloseExecute();
    void ActThreadListPageCloseAllExecute();
    void ActThreadListUrlCopyExecute();
    void ActThreadListTitleCopyExecute();
    void ActThreadListUrlCopyEXExecute();
    // The board's head text, title and background pictures (fetched once
    // into its log folder) in the title skin, as tmpTitle.html, opened.
    void ActThreadListInfoExecute();
    // The board information of the active board; fetchAgain asks the server
    // for every part, replacing what is kept only with what came.
    void showBoardInfo(bool fetchAgain);
    // The pane's own menu items: the importance degree (the item's tag, 0
    // as 6), the title hiding (the hide token of the pane's hiding action),
    // the thread's properties, the board as a board button and as a
    // favourite board.
    void MnuThreadListDegreeClick(int tag);
    void ThreadListZavelExecute(const std::string& hint);
    void MnuThreadListPropertyClick();
    void MnuThreadListAddBoardButtonClick();
    void MnuThreadListAddBBMClick();
    // Gives the thread-list pane's own items these handlers.
    void bindThreadListPaneItems();

    // --- thread ---
    void ActThreadBrowserExecute();
    void ActThreadUpExecute();
    void ActThreadReShowExecute();
    void ActThreadRenewExecute();
    void ActThreadRegetExecute();
    void ActThreadUrlCopyExecute();
    void ActThreadTitleCopyExecute();
    void ActThreadUrlCopyEXExecute();
    void ActThreadSaveExecute();
    void ActThreadFrontpageExecute();
    void ActThreadNextpageExecute();
    void ActThreadPageCloseExecute();
    void ActThreadPageDeleteCloseExecute();
    void ActThreadPageCloseOtherExecute();
    void ActThreadPageCloseAllExecute();
    void ActThreadLogDaleteExecute();
    void ActThreadScrollExecute();
    void ActThreadGoNoExecute();
    void ActThreadSetBookmarkExecute();
    void ActThreadSetStoreExecute();
    void ActThreadAutoRenewModeExecute();
    void ActThreadRockExecute();
    void ActThreadImageThumbnailExecute();
    void ActThreadBackExecute();
    void ActThreadForwardExecute();
    void ActThreadExtractExecute();
    void ActThreadAutoRenewConfExecute();
    void ActThreadMemoExecute();
    void ActThreadKeywordExecute();
    void ActThreadAddBrocraExecute();
    void ActThreadImageThumbnailListExecute();
    // Mails the thread's address to the phone (off the main thread; the
    // status bar tells how it went).
    void ActThreadMobileExecute();

    // --- posting ---
    // The compose window for the active thread (an open one comes forward).
    void ActThreadEditExecute();
    // The compose window for a new thread on the active list's board.
    void ActThreadListMakeThreadExecute();
    // The drafts list's edit command: the selected draft back into a
    // compose window; the draft file goes once it is there.
    void ActStockListEditExecute();
    // Refills the drafts list from the drafts folder and shows its tab.
    void LoadDraftList();
    // The selected draft's thread opened (online, in a new tab as
    // Frm_C.NewTabOpen says, or always in a new one) after the draft went
    // into a compose window; a draft that names no thread stays.
    void ActStockListOpenExecute();
    void ActStockListOpenEXExecute();
    // The selected draft's file deleted and its row removed, unasked.
    void ActStockListDeleteExecute();

    // The post menu's reply to post n of the active thread: the compose
    // window (opened by ActThreadEdit when the thread has none) gets the
    // reply mark, n and a line break at the end of its body, and the post's
    // quote in its reply pane.
    void replyToPost(int n);

    // --- hiding manager (MainZavelCommands.cpp) ---
    void ActThreadReZavelExecute();
    void ActThreadZavelAutoExecute();
    void ActThreadZavelQueryExecute();
    void ActThreadZavelConfigExecute();
    void ActThreadListReZavelExecute();
    void ActThreadListZavelAutoExecute();

    // EditorHost
    void runMainCommand(const std::string& name) override;
    bool activateThreadTab(TCh2Thread* thread) override;
    void draftsChanged() override { LoadDraftList(); }

    // --- help (MainHelpCommands.cpp) ---
    // The help's contents page, the page about the program, the developers'
    // community site (outside browser only), the information page.
    void ActHelpHelpExecute();
    void ActHelpZavelExecute();
    void ActHelpMonazillaExecute();
    void ActHelpInfoExecute();
    // The update check: the information file at Main.UpdateInfoUrl, fetched
    // off the main thread, compared with Update.ini; the new lines go to
    // Update.txt and a notice tells what is new. Silent at start (the
    // window's AutoUpdateTag -1): no message and no notice unless something
    // is new. Nothing is installed.
    void ActHelpAutoUpdateExecute();
    // A help topic in a tab (ShowHelpTopic): an unknown topic shows the
    // contents page.
    void showHelpTopic(const std::string& topic);
    // The notice of the last check while it is open.
    QPointer<TDlgUpdate> DlgUpdate;
    // The search dialog while it is open.
    QPointer<TDlgFind> DlgFind;
    // True while a check runs.
    bool updateCheckRunning() const { return updateCheck_ != nullptr; }

    // --- RSS reader (MainRssCommands.cpp) ---
    // The feed of the board tree's node (the context menu's, else the
    // selected one) in the feed list; its mark goes, its folder's follows.
    void ActRssOpenExecute();
    // The selected item's page (http and https links only), its mark gone
    // and its read mark kept in GetRssList.txt.
    void ActRssPageOpenExecute();
    // The entry dialog for a new feed (in the selected node's folder) or for
    // the selected feed; the board tree is rebuilt after it.
    void ActRSSEntryExecute();
    void ActRSSEditExecute();
    // The feed patrol over every feed, or over the selected folder or feed.
    void ActRSSRefreshAllExecute();
    void ActRSSRefreshExecute();

    // The board list of net rebuilt from its menu page, then its tree (when
    // current) and board buttons; the report goes to the refresh log.
    bool refreshBoardListOf(TCh2Net& net);
    // Every thread tab and thread-list tab closed, the board tree in front.
    void closeTabsForBoardListRefresh();
    // The start-up's refresh of the main network (the user has said yes):
    // straight away, the report in a message window.
    void refreshMainBoardListAtStart();

    // The about box: the program's picture, version and the maker's links.
    void ActHelpAboutExecute();

    // --- the command module's list ---
    struct DtmMenu {
        MainCommands& owner;
        // The board of the thread-list pane's active page: its address, its
        // name, or both.
        void ActThreadListUrlCopyExecute();
        void ActThreadListTitleCopyExecute();
        void ActThreadListUrlCopyEXExecute();
        // The board (or category) of the board tree's node as a button of
        // the board bar, through the network's mybutton.txt.
        void ActBoardlistAddBoardButtonExecute();
        // The board of the board tree's node takes the address the user
        // gives, once the server answers for it there: the lists, the log
        // folder and the open objects follow, as for a board that moved.
        void ActBoardListUrlChangeExecute();
        // Takes a thread out of the favourites or the store, keeping its log.
        void ActBoardlistReleaseExecute();
        // The posting log: opened as a file, or, kept scrambled, shown after
        // its password is given.
        void ActFileKakikomiExecute();
        // The developer's test command does nothing.
        void ActHelpTestExecute() {}
        // The external-tools registration window; its 閉じる rebuilds the
        // tools menu.
        void ActGearConfExecute();
    };
    DtmMenu dtmMenu{*this};

    // Closes every thread tab. With keepInfoTab and Frm_C.LastTabInfo on,
    // the last tab stays as the information tab.
    void closeAllThreadTabs(bool keepInfoTab);
    // Tests choose the files of the save and open dialogs here; by default
    // the file dialogs ask. An empty answer cancels.
    std::function<std::string(const std::string& caption, const std::string& folder, const std::string& name,
                              const std::string& filter)>
        chooseSaveFile;
    std::function<std::string(const std::string& caption, const std::string& filter)> chooseOpenFile;
    // Asks for a text (caption, prompt, proposal); false when cancelled.
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& text)> askText;
    // Opens a file with the system's program for it.
    std::function<void(const std::string& path)> openFile;

private:
    QAction* act(const char* name) const;
    bool checked(const char* name) const;
    bool run(const char* name);
    TCh2Thread* activeThread() const;
    // The tree of the board-tree pane's active page, and the node its
    // commands act on there (the context menu's node, else the selection).
    QTreeWidget* activeTree() const;
    QTreeWidgetItem* nodeOf(QTreeWidget* tree) const;
    void openBoard(bool alwaysNewTab);
    void openThreadOfNode(const char* command);
    void setAllFolders(bool open);
    void deleteFromBoardTree(QTreeWidgetItem* node);
    void deleteFromListTree(QTreeWidget* tree, QTreeWidgetItem* node);
    void deleteFromFetchedTree(QTreeWidgetItem* node);
    // Shows or hides a pane by its command's mark; shown again, a docked
    // pane takes back the size it had when it was hidden.
    void togglePane(const char* command, QDockWidget* dock);
    using PaneSizes = std::vector<std::pair<QDockWidget*, QSize>>;
    std::map<const QDockWidget*, PaneSizes> hiddenPaneSizes_;
    void toggleTab(const char* command, bool& setting, ThreadListPage* page);
    // The active page when it lists threads (a board, the favourites, the
    // store, the fetched threads), else none.
    ThreadListPage* threadPage() const;
    // The active page when it is a board page or the favourites or store list.
    ThreadListPage* copyPage() const;
    std::string rowUrl(ThreadListPage* page, int kind) const;
    std::string rowTitle(ThreadListPage* page) const;
    void closeThreadListPages();
    // The active page when it is a board page or the favourites or store
    // list and has a selected row.
    ThreadListPage* rowPage() const;
    void openFeedPage(ThreadListPage* page);
    // A board-button line in the network's mybutton.txt (kept once), then
    // the bar rebuilt.
    void addBoardButton(TCh2Net& net, const std::string& category, const std::string& caption, int level);
    void startFavouritesPatrol();
    // Shows a page of the program's own in a tab: the first tab that shows
    // nothing or already shows url (any help page, for help), else a new one.
    void showOwnPage(const std::string& url, bool help);
    void finishUpdateCheck();
    std::shared_ptr<UpdateCheckWorker> updateCheck_;

    TFrmMain& w_;
    CommandRegistry& reg_;
    std::string datFolder_;  // where the dat export offered to save last
    // The board information's fetches: off the main thread, cancelled and
    // joined when the main window goes.
    BackgroundJobs boardInfoJobs_;
};
