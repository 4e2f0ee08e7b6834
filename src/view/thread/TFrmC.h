#pragma once
// The thread-viewer pane: one tab per open thread or web page, each tab
// holding one browser. A tab keeps the thread it shows beside its browser
// (a shared_ptr, so a thread that a tab shows never goes while the tab may
// still reach it); a tab without a thread shows a web page, a blank page or
// the information page.
//
// The pane keeps its tabs in most-recently-used order (closing the active
// tab activates the tab used last before it), draws each tab's picture
// (37 idle, 38 display worker running, 39/40 locked, 51 auto-renew, 58 web
// page loading, 14 web page loaded), renews on a double click on a tab,
// closes a tab on a middle click and switches tabs with the wheel.
//
// It is the model's thread viewer: it implements the thread-tab group of
// ModelUiHost (tabs, the active tab, new tabs, the information page, the
// display worker TThBrows and the page-change handling), the built-in
// browser of OpenUrlInBrowser and the focus host of FocusBrowser. The main
// window plugs it in with installThreadViewer.
//
// What the pane needs of the main window (the URL box, the caption, the
// command states, the post and ID menus, the image popups) it asks through
// a ThreadViewerWindow.
//
// Links clicked in a tab (TFrmCNavigation.cpp): post-number links open the
// post menu, in-page and same-thread links scroll, ID links open the ID
// menu, thumbnail links the image popup, mail links the mail program by
// Frm_C.MailerBoot, links to boards and threads open in the program and web
// addresses in a browser. Only http, https and ftp addresses ever leave for
// a browser or a tab; "file:", "javascript:" and every other scheme are
// refused.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/objects/ModelUi.h"
#include "platform/memory/FreedMemory.h"
#include "model/objects/ThreadDisplay.h"
#include "shared/desktop/OpenInBrowser.h"
#include "view/browser/BrowserHelpers.h"
#include "view/browser/ThreadBrowserTab.h"

class Browser;
class QDockWidget;
class QIcon;
class QMenu;
class QAction;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class TFrmHint;
class ThreadMemoPanel;
class ThumbnailListPanel;
class FindBar;
class QVBoxLayout;
struct BeforeNavigateEvent;
struct LinkClickEvent;
struct NewWindowEvent;

// The settings dialog's image page, which the thumbnail list's and the image
// popup's settings commands open.
inline constexpr int kImageSettingsPage = 5;

// What the pane asks of the main window. Every method has a body that does
// nothing, except openMailer, which hands the address to the system.
class ThreadViewerWindow {
public:
    virtual ~ThreadViewerWindow() = default;
    // The URL box shows url.
    virtual void showUrl(const std::string& url) {}
    // The main window's caption.
    virtual void setMainCaption(const std::string& caption) {}
    // A web page, a blank page or the information tab became active: the
    // main window's caption, URL box, memo picture and the thread commands'
    // looks as info gives them (no thread: nothing checked, no mark).
    virtual void showWebPageState(const ThreadStateInfo& info) {}
    // A double click on a tab: renew the active thread or reload the page.
    virtual void renewActivePage() {}
    // Shift and a middle click on a tab: close every tab.
    virtual void closeAllPages() {}
    // A post-number link: the post menu of that post at the pointer.
    virtual void popupPostMenu(int postNumber) {}
    // An ID link: the ID menu at the pointer (the ID is TFrmC::MenuId).
    virtual void popupIdMenu() {}
    // A thumbnail link to a picture (without Ctrl): its image popup.
    virtual void showImageLink(const std::string& imageUrl) {}
    // A mail link the setting lets through: the system's mail program.
    virtual void openMailer(const std::string& url);
    // The post menu's reply: the compose window of the active thread with
    // mark, n and the post's quote (see PostQuote).
    virtual void replyToPost(int postNumber) {}
    // Runs a main-window command by its name.
    virtual void runCommand(const std::string& name) {}
    // The text of the main window's URL box (Shift_JIS).
    virtual std::string urlBoxText() const { return {}; }
    // The settings dialog on page (0..13): the main window's settings
    // command, which opens on the page last asked for and saves on OK.
    void openSettingsPage(int page);
    // The main window has begun closing.
    virtual bool mainWindowClosing() const { return false; }
};

class TFrmC : public QWidget, public ModelUiHost, public BuiltinBrowserHost, public BrowserFocusHost {
public:
    // Makes the browser of a new tab. The program's default makes a
    // WebEngineBrowser; the tests give MemoryBrowsers.
    using BrowserFactory = std::function<std::unique_ptr<Browser>()>;

    explicit TFrmC(QWidget* parent = nullptr, BrowserFactory factory = {});
    ~TFrmC() override;

    // Not owned; nullptr goes back to a window that does nothing but open
    // the mail program.
    void setViewerWindow(ThreadViewerWindow* window);
    ThreadViewerWindow& viewerWindow() const { return *window_; }
    // The tab pictures, by the image numbers above.
    void setIconProvider(std::function<QIcon(int image)> provider);

    // --- pages ---
    int pageCount() const;
    // nullptr for an index out of range.
    ThreadBrowserTab* page(int index) const;
    // -1 when none.
    int activePageIndex() const;
    int indexOfPage(const ThreadTab* tab) const;
    std::string pageCaption(int index) const;
    // Every page once, the most recently used first.
    std::vector<ThreadBrowserTab*> recentPages() const;
    // The pane's own handle of a tab, for a worker that must outlive it
    // safely; null for a tab that is not the pane's.
    std::shared_ptr<ThreadBrowserTab> tabHandle(const ThreadTab* tab) const;

    // The browser of the active page; null only when there is no page.
    Browser* GetActiveBrowser() const;
    // The thread the active page shows; null for none or no page.
    TCh2Thread* GetActiveThread() const;
    // A new tab at index (clamped), active, picture 37, showing the blank page.
    ThreadBrowserTab* AddThreadTab(int index);
    // While the program's start opens its pages (its first page, the tabs
    // of the last run): their pages coming later, once the start has put
    // the keys where they belong, take them from no other pane.
    void setStartOpening(bool on) { startOpening_ = on; }
    // Closes the tab at index, or the active one for -1; an index past the
    // last tab does nothing. The thread it shows is freed. With
    // Frm_C.LastTabInfo on, the last tab becomes the information tab instead.
    // Once the tab's objects have gone, their memory goes back to the system.
    void CloseThreadTab(int index);
    // What gives the closed tabs' memory back (the tests watch it).
    FreedMemoryReturn& freedMemoryReturn() { return *memoryReturn_; }
    // Tab position, style, width and rows from the settings.
    void ApplyTabSettings();
    // The active page changed.
    void PgcChange();
    // Navigates browser (the active page's when null), never replacing a
    // thread: a browser that shows one gets a new tab after the active one.
    void NavigateInTab(const std::string& url, Browser* browser);
    // The address of the link under the pointer in the active browser, "".
    std::string GetLinkAtCursor() const;
    // The href of the link that has the focus in browser's document, "".
    std::string GetActiveLink(Browser* browser) const;
    // The title bar: caption and hint (the first post, for a thread).
    void SetThreadTitle(const std::string& caption, const std::string& hint);
    std::string threadTitleCaption() const;
    std::string threadTitleHint() const;

    // --- the thread memo panel (ThreadMemoPanel) ---
    // Opens it over the right edge for the active tab's memo, or hides it.
    // Without a tab it stays hidden.
    void ShowMemoPanel(bool on);
    bool memoPanelShowing() const;
    ThreadMemoPanel* PnlThMemo = nullptr;
    // --- the image thumbnail list (ThumbnailListPanel) ---
    // Opens it for the active thread (the list built anew), or hides it.
    void ShowThumbnailList(bool on);
    bool thumbnailListShowing() const;
    // The list of the active thread written into the panel's browser.
    void BuildThumbnailList();
    ThumbnailListPanel* PnlThumbnailList = nullptr;
    // The panel, made (hidden) on first use: the post menu's picture save
    // shows its progress there too.
    ThumbnailListPanel* thumbnailPanel();

    // --- the find bar, the reading marks and the post menu's scrapbook and
    // picture saving (TFrmCMarks.cpp) ---
    FindBar* TlbFind = nullptr;
    QAction* ActResMark = nullptr;       // sets or removes the post menu's post's mark
    QAction* ActResGoMark = nullptr;     // scrolls to the newest mark
    QAction* ActResScrapbook = nullptr;  // hidden, as is the scrapbook's list
    QMenu* PmnShior = nullptr;           // the jump button's menu, built at each opening
    QMenu* PmnShiorClear = nullptr;
    void ActResMarkExecute();
    void ActResGoMarkExecute();
    void PmnShiorPopup();
    void MarkItemClick(int m);
    void ClearMarkItemClick(int m);
    void PmnShiorClearAllClick();
    void PmnShiorExtractClick();
    // The jump command's look: enabled with the mark's number in its hint and
    // in the status bar, or "しおり未設定".
    void setMarkJumpState(bool enabled, const std::string& number);
    void ActResScrapbookExecute();
    // The post menu's post's pictures, saved into a folder the user picks.
    void MnuResSaveImageClick();
    // Asks where to save (the folder of the answer counts; "" cancels);
    // tests answer here, by default a file dialog asks.
    std::function<std::string(const std::string& folder, const std::string& name)> chooseImageSaveFile;
    // Runs once a post's pictures are saved, with the count saved.
    std::function<void(int saved)> onImagesSaved;
    void PmnExToFindThreadClick();
    void PmnExToFindWebClick();

    // --- mouse on the tab row and the title bar ---
    // A button released over the tab row; index -1 when over no tab.
    void TabMouseRelease(int index, Qt::MouseButton button, bool shift);
    // The wheel over the tab row (negative delta: wheel down, next tab).
    void WheelOnTabs(int delta);
    // A click on the title bar: the active thread's board opens.
    void ButThreadTitleClick(bool shift);

    // --- browser events of every tab ---
    void damyChildBeforeNavigate2(Browser& browser, BeforeNavigateEvent& ev);
    void damyChildNewWindow2(Browser& browser, NewWindowEvent& ev);
    void damyChildDocumentComplete(Browser& browser, const std::string& url);
    void damyChildTitleChange(Browser& browser, const std::string& title);
    void damyChildLinkClick(Browser& browser, const LinkClickEvent& click);
    // OnContextMenu of the pane's tabs and popups: the program's own menu
    // for what lies under the pointer; false for a web tab.
    bool browserContextMenu(Browser& browser, int x, int y);
    // The status text of a tab's browser: the address of the link under the
    // pointer, "" when it leaves the link. Addresses go to the status bar.
    void damyChildStatusTextChange(Browser& browser, const std::string& text);

    // --- hover popups (TFrmCHover.cpp) ---
    // The pane's top popup; null when none. A popup clears it when it closes.
    QPointer<TFrmHint> HintPopup;
    // The pointer came into the pane: a popup the pointer had been in closes,
    // unless it is pinned or already closing.
    void CloseHintPopup();
    // A browser for a popup, from the same factory as the tabs' browsers.
    // The pane keeps one made in advance that has its empty page loaded
    // already, so that a popup shows its document at once.
    std::unique_ptr<Browser> newBrowser();
    // A popup of the listed posts of thread ("12,13,14,", as MakePopupHtml
    // takes them) at the pointer, as the pane's top popup in place of the one
    // open (a pinned one gets the posts instead). Null when the plain hint
    // was shown or there was nothing to show. For the post menu's commands.
    TFrmHint* ShowPostsPopup(TCh2Thread& thread, const std::string& numbers);
    // The browser the next popup takes, once it has been made; nullptr before.
    Browser* spareBrowser() const { return spareBrowser_.get(); }
    // The status text of a popup's browser: links inside a popup open the
    // popup's child (same kinds as the tabs' hover).
    void popupStatusTextChange(TFrmHint& popup, Browser& browser, const std::string& text);
    // Clicks in a popup: post numbers and mail links; links that open a new
    // window (pictures, threads, boards, web pages).
    void popupBeforeNavigate(TFrmHint& popup, Browser& browser, BeforeNavigateEvent& ev);
    void popupNewWindow(TFrmHint& popup, Browser& browser, NewWindowEvent& ev);

    // Milliseconds of the tick count; tests may replace it.
    std::function<int64_t()> TickCount;
    // The last left-button release on the tab row (TickCount's time).
    int64_t LastTabClick = 0;
    // Thread tabs beyond this many of the most recently used, idle and in the
    // background, give their document back; it is written again from the
    // thread's stored posts when the tab is shown or written to.
    static constexpr int kLiveThreadTabs = 3;
    // Whether the tab at index has given its document back.
    bool pageReleased(int index) const;

    // --- the post menu, the ID menu and the selection menu ---
    // (TFrmCPostMenu.cpp) Each acts on the active thread.
    // Prepares MnuRes for post n: enabling, back references.
    void MnuResPopup(int n);
    // Prepares MnuId (the ID is MenuId).
    void MnuIdPopup();
    // Every open thread shows again, its posts rendered anew: after a
    // change of the rules that hold for all threads.
    void ReShowOpenThreads();
    // The posts of one ID in the pane's top popup, headed by their count.
    void ShowIdPopup(TCh2Thread& thread, const std::string& id);
    void MnuResReplyClick();
    void MnuResCopyClick();
    void MnuResCopyExClick();
    void BackReferenceItemClick(int m);
    void MnuResZavelZavelClick(int kind);
    void MnuIdZavelZavelClick(int kind);
    void MnuIdZavelAutoZavelClick(int kind);
    void ActIdExtractExecute();
    void PmnExToZavelAutoClick();
    // field: 0 name, 1 mail, 2 ID, 3 body.
    void PmnExToZavelQueryClick(int field);
    void PmnExToExtractClick();
    void PmnExIdPopupClick();
    QMenu* MnuRes = nullptr;
    QMenu* MnuId = nullptr;
    QMenu* PmnEx = nullptr;
    // The post the post menu acts on.
    int MenuResNumber = 0;
    // The ID the ID menu acts on.
    std::string MenuId;
    // The selection the selection menu acts on.
    std::string SelectedText;
    // The tab menu; the main window puts its commands in front of
    // MnuTabShowThreadProperty.
    QMenu* MnuTab = nullptr;
    QAction* MnuTabShowThreadProperty = nullptr;

    // --- ModelUiHost: the thread-viewer group ---
    int threadTabCount() override { return pageCount(); }
    ThreadTab* threadTab(int index) override { return page(index); }
    int activeThreadTabIndex() override { return activePageIndex(); }
    ThreadTab* addThreadTab(int index) override { return AddThreadTab(index); }
    std::string infoPageUrl() override;
    bool startDisplayWorker(TCh2Thread& thread, ThreadTab* tab, const std::string& fileName, int jumpTo, bool fetch,
                            int extra, bool preview, bool background) override;
    void threadViewerPageChanged() override { PgcChange(); }
    // The title bar shows the thread: its caption, and its first post as hint.
    void showThreadState(TCh2Thread& thread) override;
    // The Alt-held open: test.dat written into the tab, its time measured.
    bool startTimingTest(TCh2Thread& thread, ThreadTab* tab) override;

    // --- BuiltinBrowserHost ---
    void openInNewTab(const std::string& url) override;
    void openInActiveTab(const std::string& url) override;
    bool activeTabShowsWebPage() const override;

    // --- BrowserFocusHost ---
    bool threadPaneShowing() const override;
    bool mainWindowClosing() const override;
    void focusThreadPane() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Page;
    void createFindBar(QVBoxLayout* layout);

    Page* activePage() const;
    Page* pageAt(int index) const;
    Page* pageOfBrowser(const Browser& browser) const;
    ThreadBrowserTab* tabOfBrowser(const Browser& browser) const;
    ThreadBrowserTab* activeTab() const;
    std::shared_ptr<Page> sharedPage(const Page* page) const;
    void activatePage(Page* page);
    void refreshTab(Page* page);
    void touchRecent(Page* page);
    std::vector<std::shared_ptr<TCh2Thread>> freeThreadsOf(Page* page);
    void releaseIdlePages();
    void restorePage(Page* page);
    void setCurrentQuietly(int index);
    void showPages(bool on);
    void placeMemoPanel();
    void placeThumbnailList();
    void pageShowsAnotherThread(Page* page);
    void showListPostPopup(const std::string& number);
    void placeAtRightEdge(QWidget* panel, int width);
    void openLink(std::string link, bool ctrl);
    void buildPostMenus();
    QMenu* MnuResReRes = nullptr;
    // Hover popups (TFrmCHover.cpp).
    void closeTopPopupIfStale(const std::string& link);
    void showTopPopup(const std::string& h, std::string& html, const std::string& plain);
    void hoverImageLink(const std::string& text, const std::string& h);
    bool keepPopupForPointer(TFrmHint* popup, TFrmHint* parent);
    void closeChildUnlessPinned(TFrmHint& popup);

    BrowserFactory factory_;
    FreedMemoryReturn* memoryReturn_ = new FreedMemoryReturn(this);
    std::function<QIcon(int)> iconProvider_;
    ThreadViewerWindow defaultWindow_;
    ThreadViewerWindow* window_ = &defaultWindow_;

    QStackedWidget* stack_ = nullptr;
    QWidget* damyChild = nullptr;  // what the pane shows while it has no tab
    QTabWidget* Pgc = nullptr;
    QToolButton* ButThreadTitle = nullptr;
    std::string titleCaption_;
    std::string titleHint_;

    std::vector<std::shared_ptr<Page>> pages_;  // in no particular order; Pgc gives the order
    std::vector<Page*> RecentPages;
    int quiet_ = 0;  // page changes made by the pane itself run no PgcChange
    bool startOpening_ = false;
    // Whether the browser's tab was opened by the start and is not yet the
    // reader's; forgetting makes it the reader's.
    bool openedByStart(const Browser& browser) const;
    void forgetOpenedByStart(const Browser& browser);
    // The tab the running picture save was started on (compared, never used).
    const void* imageSaveTab_ = nullptr;
    std::unique_ptr<Browser> spareBrowser_;  // the next popup's or thread tab's browser, on its empty page
    bool spareScheduled_ = false;
    void scheduleSpareBrowser();
    bool lastClickCtrl_ = false;
};

// The program's tab browser.
std::unique_ptr<Browser> makeWebEngineBrowser();

// Makes the pane, puts it into dock (which owns it) and registers it as the
// built-in browser and as the focus host of the browsers. The main window
// then makes it its thread viewer (the thread-tab group of its ModelUiHost).
TFrmC* installThreadViewer(QDockWidget* dock, ThreadViewerWindow* window = nullptr);
