/*
 * Runs the thread-list pane: it builds the pages, turns clicks on rows and tabs into named
 * commands, and keeps the address display, sort direction and board tree in step with the page in
 * front. User actions go out through callbacks that may be unset, so they are tested before each
 * call. Page switches arrive through pageChanged, which settles the page being left before
 * PgcChange prepares the new one. The time of the last tab click is shared by the tab handling and
 * is reset whenever a pending double click must not be completed.
 */
#include "mainwin/panes/TFrmB.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <chrono>
#include <tuple>

#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/panes/PaneWheel.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "view/look/MultiRowTabBar.h"

namespace {

// Two releases on a tab closer than this are a double click.
constexpr int64_t kDoubleClickMs = 600;
// Subtracted from the current time to cancel a pending double click: the next release then lies at
// least 6000 ms after the stored time, far beyond the 600 ms limit.
constexpr int64_t kNoDoubleClickMs = 6000;
constexpr int kFixedTabWidth = 130;

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TFrmB::TFrmB(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmB"));
    setWindowTitle(q("Bペイン"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The bars sit flush against the list, as in the other panes: gaps
    // between them would only raise the pane's smallest height.
    layout->setSpacing(0);
    createFindBar();
    layout->addWidget(TlbFrmBFind);
    Pgc = new ThreadListPages(this);
    layout->addWidget(Pgc);
    // Connected before the first page is made, so that the pages added below are wired as well as
    // those opened later.
    connect(Pgc, &ThreadListPages::pageAdded, this, [this](ThreadListPage* page) { wirePage(page); });

    TabThreads = Pgc->AddBoardTab(0);
    TabThreads->setObjectName(QStringLiteral("TabThreads"));
    TabThreads->view()->setObjectName(QStringLiteral("LsvThreList"));
    struct Fixed {
        ThreadListPage** page;
        ThreadListPageKind kind;
        const char* name;
        const char* list;
        const char* caption;
        int image;
    };
    // Each entry holds the address of the member it fills, so the loop below can both add the page
    // and store it. The order here is the order in which the pages are added.
    const Fixed fixed[] = {
        {&TabBookmark, ThreadListPageKind::Bookmark, "TabBookmark", "LsvBookmark", "お気に入り", 41},
        {&TabStore, ThreadListPageKind::Store, "TabStore", "LsvStore", "スレッド倉庫", 17},
        {&TabGetThre, ThreadListPageKind::GetThre, "TabGetThre", "LsvGetThre", "既得スレッド", 18},
        {&TabScrapbook, ThreadListPageKind::Scrapbook, "TabScrapbook", "LsvScrapbook", "スクラップブック", 90},
        {&TabRss, ThreadListPageKind::Rss, "TabRss", "LsvRss", "RSSリーダー", 94},
        {&TabStock, ThreadListPageKind::Stock, "TabStock", "LsvStock", "草稿", 50},
        {&TabFind, ThreadListPageKind::Find, "TabFind", "LsvFindList", "検索", 61},
    };
    for (const Fixed& f : fixed) {
        *f.page = Pgc->addFixedPage(f.kind, q(f.caption), f.image);
        (*f.page)->setObjectName(QLatin1String(f.name));
        (*f.page)->view()->setObjectName(QLatin1String(f.list));
    }

    // The action's tool tip doubles as its argument: the menu items write the wanted kind there
    // before triggering it, and the handler reads it back.
    ActThreadZavel = new QAction(this);
    ActThreadZavel->setObjectName(QStringLiteral("ActThreadZavel"));
    connect(ActThreadZavel, &QAction::triggered, this, [this] {
        if (ownItems.zavel)
            ownItems.zavel(ActThreadZavel->toolTip().toStdString());
    });

    MnuThreadListTab = new QMenu(this);
    MnuThreadListTab->setObjectName(QStringLiteral("MnuThreadListTab"));
    MnuThreadList = new QMenu(this);
    MnuThreadList->setObjectName(QStringLiteral("MnuThreadList"));
    createStockListMenu();

    // Board and plain tabs may be dragged along the strip; the fixed pages
    // are put back behind them when the button is let go.
    QTabBar* bar = Pgc->tabBar();
    bar->setMovable(true);
    // The same filter serves the tab bar and the viewports of the lists; eventFilter tells them
    // apart by the watched object.
    bar->installEventFilter(this);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint& pos) {
        if (!MnuThreadListTab->isEmpty())
            MnuThreadListTab->popup(bar->mapToGlobal(pos));
    });
    // Connected only after the pages exist, so that adding them does not run pageChanged. The page
    // in front must therefore be noted by hand below.
    connect(Pgc, &QTabWidget::currentChanged, this, [this](int index) { pageChanged(index); });

    lastPage_ = Pgc->activePage();
    LastTabClick = nowMs() - kNoDoubleClickMs;
    applyPageVisibility();
}

TFrmB::~TFrmB() = default;

// Uses the steady clock, so a change of the system time can neither fake nor break a double click.
// The value is good only for differences.
int64_t TFrmB::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TFrmB::wirePage(ThreadListPage* page)
{
    const ThreadListPageKind kind = page->listKind();
    QTreeView* view = page->view();
    view->viewport()->installEventFilter(this);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is looked up when it is asked for, not when the page is wired: the constructor adds
    // its pages before it creates the menus.
    connect(view, &QWidget::customContextMenuRequested, this, [this, view, page](const QPoint& pos) {
        QMenu* menu = page->listKind() == ThreadListPageKind::Stock ? PmuStockList : MnuThreadList;
        if (menu && !menu->isEmpty())
            menu->popup(view->viewport()->mapToGlobal(pos));
    });
    // A draft row opens through the draft menu's own action, not through the thread commands, so
    // the wiring ends here for this page.
    if (kind == ThreadListPageKind::Stock) {
        connect(page, &ThreadListPage::rowClicked, this, [this, page] { LsvStockClick(page, false); });
        connect(page, &ThreadListPage::rowDoubleClicked, this, [this, page] { LsvStockClick(page, true); });
        return;
    }
    // The scrapbook, drafts and search lists are handled by their own code.
    if (!isThreadRowPage(kind) && kind != ThreadListPageKind::Rss)
        return;
    connect(page, &ThreadListPage::rowClicked, this, [this, page] { rowClicked(page, false); });
    connect(page, &ThreadListPage::rowDoubleClicked, this, [this, page] { rowClicked(page, true); });
    connect(page, &ThreadListPage::enterPressed, this, [this, page] {
        if (page->rowCount() > 0 && page->selectedRow() >= 0)
            run("ActThreadListOpen");
    });
    connect(page, &ThreadListPage::headerClicked, this, [this, page](int column) {
        if (page->listKind() == ThreadListPageKind::Rss)
            LsvRssColumnClick(column);
        else
            LsvThreListColumnClick(page, column);
    });
    // Only the page in front may write the address; a selection that changes on a page behind it
    // would otherwise replace the address of what the user sees.
    connect(page, &ThreadListPage::selectedRowChanged, this, [this, page] {
        if (page->isActive())
            showRowUrl(page);
    });
}

// False both when no command runner is set and when the runner reports that the command did not
// run.
bool TFrmB::run(const char* name)
{
    // One way for every command: through the window's list, enabling and all.
    return runCommand && runCommand(name);
}

// --- what the model asks ---

ThreadListPage* TFrmB::fixedThreadList(int which) const
{
    // These numbers are also what activeFixedThreadListPage returns and what PgcChange hands to
    // the board tree, so they must be changed together.
    switch (which) {
    case 0:
        return TabBookmark;
    case 1:
        return TabStore;
    case 2:
        return TabGetThre;
    default:
        return nullptr;
    }
}

int TFrmB::activeFixedThreadListPage() const
{
    const ThreadListPage* page = activePage();
    for (int which = 0; which < 3; ++which) {
        if (page && page == fixedThreadList(which))
            return which;
    }
    return -1;
}

// --- rows and their addresses ---

TCh2Board* TFrmB::GetActiveBoard() const
{
    // Null for a page of any other kind, which callers use as the test for a board page in front.
    const ThreadListPage* page = activePage();
    return page && page->listKind() == ThreadListPageKind::Board ? page->board() : nullptr;
}

std::string TFrmB::rowUrl(const ThreadListPage* page, int row, int kind) const
{
    // A row of -1, meaning no selection, falls out here and gives an empty address, so callers can
    // pass selectedRow() unchecked.
    if (!page || row < 0 || row >= page->rowCount())
        return {};
    return GetListItemUrl(page->listKind(), page->board(), page->row(row), page->rowCaption(row), kind);
}

std::string TFrmB::selectedRowUrl(int kind) const
{
    const ThreadListPage* page = activePage();
    return page ? rowUrl(page, page->selectedRow(), kind) : std::string();
}

bool TFrmB::ThreadListOpen(Qt::KeyboardModifiers modifiers)
{
    ThreadListPage* page = activePage();
    if (!page)
        return false;
    switch (page->listKind()) {
    case ThreadListPageKind::Rss:
        // Feed items are opened by their own command, so the Shift key has no say here.
        return page->selectedRow() >= 0 && runCommand && runCommand("ActRssPageOpen");
    case ThreadListPageKind::Board:
    case ThreadListPageKind::Bookmark:
    case ThreadListPageKind::Store:
    case ThreadListPageKind::GetThre:
        break;
    default:
        return false;
    }
    const int row = page->selectedRow();
    if (row < 0 || !Ch2Obj)
        return false;
    const std::string url = rowUrl(page, row, 0);
    if (url.empty())
        return false;
    bool newTab = Cfg.Frm_C.NewTabOpen;
    // Shift alone turns the setting round: with NewTabOpen on, it opens in the current tab. Shift
    // with Ctrl leaves the setting as it is.
    if ((modifiers & Qt::ShiftModifier) && !(modifiers & Qt::ControlModifier))
        newTab = !newTab;
    Ch2Obj->OpenUrl(url, newTab ? 1 : 0, Cfg.Main.OnLine.get(), false, false);
    return true;
}

void TFrmB::createStockListMenu()
{
    PmuStockList = new QMenu(this);
    PmuStockList->setObjectName(QStringLiteral("PmuStockList"));
    // Takes a pointer to the handler's member, not the handler itself, so the function is looked
    // up at each trigger. Handlers may thus be set or replaced after the menu is built.
    auto item = [this](const char* name, const char* caption, std::function<void()> StockListHandlers::*handler) {
        QAction* a = PmuStockList->addAction(q(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, handler] {
            if (stockHandlers.*handler)
                (stockHandlers.*handler)();
        });
        return a;
    };
    ActStockListOpen = item("ActStockListOpen", "スレッドを開き編集(&O)", &StockListHandlers::open);
    ActStockListOpenEX = item("ActStockListOpenEX", "スレッドを新しいタブで開き編集(&N)", &StockListHandlers::openEX);
    ActStockListEdit = item("ActStockListEdit", "編集(&E)...", &StockListHandlers::edit);
    ActStockListDelete = item("ActStockListDelete", "削除(&D)", &StockListHandlers::remove);
    // PmuStockListPopup: the commands need a selected draft.
    connect(PmuStockList, &QMenu::aboutToShow, this, [this] {
        const bool selected = TabStock && TabStock->selectedRow() >= 0;
        for (QAction* a : {ActStockListOpen, ActStockListOpenEX, ActStockListEdit, ActStockListDelete})
            a->setEnabled(selected);
    });
}

void TFrmB::LsvStockClick(ThreadListPage* page, bool doubleClick)
{
    // MouseAct is 0 for opening on a single click and 1 for a double click. Both signals come
    // here, and the one that does not match is dropped: with MouseAct 1 a single click compares 1
    // with 0 and returns.
    const int wanted = doubleClick ? 1 : 0;
    if (Cfg.Frm_B.MouseAct != wanted || page->rowCount() == 0 || page->selectedRow() < 0)
        return;
    ActStockListOpen->trigger();
}

void TFrmB::rowClicked(ThreadListPage* page, bool doubleClick)
{
    if (page == TabScrapbook) {
        if (!doubleClick)
            LsvScrapbookClick();
        return;
    }
    const int wanted = doubleClick ? 1 : 0;
    if (Cfg.Frm_B.MouseAct != wanted || page->rowCount() == 0 || page->selectedRow() < 0)
        return;
    run(page->listKind() == ThreadListPageKind::Rss ? "ActRssPageOpen" : "ActThreadListOpen");
}

// --- closing pages ---

bool TFrmB::ClosePage(int index)
{
    ThreadListPage* page = Pgc->page(index);
    // A negative page kind marks a page that cannot be closed; a null page means the index is out
    // of range.
    if (!page || page->pageKind() < 0)
        return false;
    // A board without threads is freed along with its page. One that has threads stays, and must
    // let go of the page before the page is deleted.
    if (TCh2Board* board = page->board()) {
        if (board->Threads.empty())
            board->Free();
        else if (board->ListView == page) {
            // Its kept rows go with its page.
            board->ListView = nullptr;
            board->FilterCache.reset();
        }
    }
    // Cleared before removeTab, which can change the current page and so run pageChanged; that
    // would otherwise treat the closing page as the one being left.
    if (lastPage_ == page)
        lastPage_ = nullptr;
    const bool wasActive = Pgc->currentIndex() == index;
    Pgc->removeTab(index);
    // The page may be in the middle of handling the event that closes it.
    page->hide();
    // Taking the tab out of the strip does not delete the page widget, so it is deleted here, once
    // control is back in the event loop.
    page->deleteLater();
    // The left neighbour comes forward: closing the active page 3 shows page 2. For index 0 the
    // choice made by the tab widget stands.
    if (wasActive && index > 0)
        Pgc->setCurrentIndex(index - 1);
    return true;
}

void TFrmB::CloseActivePage()
{
    ThreadListPage* page = activePage();
    if (!page)
        return;
    // The draft and search pages are never removed, only hidden, so their members stay valid. If
    // the command does not run, the setting and the tab are changed here directly.
    if (page == TabStock || page == TabFind) {
        const char* command = page == TabStock ? "ActShowTabStockList" : "ActShowTabFindList";
        if (!(runCommand && runCommand(command))) {
            (page == TabStock ? Cfg.Frm_B.ShowStockList : Cfg.Frm_B.ShowFindList) = false;
            Pgc->setTabVisible(Pgc->indexOf(page), false);
        }
    } else {
        ClosePage(Pgc->currentIndex());
    }
    // Called even when the current page did not change, so that the address and the sort state are
    // brought up to date in every case.
    PgcChange();
}

// --- sorting ---

void TFrmB::SortList(ThreadListPage* page, int column)
{
    if (!page)
        return;
    const bool rss = page->listKind() == ThreadListPageKind::Rss;
    page->model()->sortRows(column, rss ? RssSortAscending : ThreadSortAscending);
}

void TFrmB::LsvThreListColumnClick(ThreadListPage* page, int column)
{
    // The flag holds the direction for the next click, not the one on show. A first click on
    // column 2 sorts ascending and leaves the flag false, a second sorts descending, and a click
    // on column 3 sets it back to ascending.
    if (column != ThreadSortColumn)
        ThreadSortAscending = true;
    ThreadSortColumn = column;
    SortList(page, column);
    ThreadSortAscending = !ThreadSortAscending;
}

void TFrmB::LsvRssColumnClick(int column)
{
    // Works as for the thread lists but with its own column and flag, so sorting feeds does not
    // disturb their direction.
    if (column != RssSortColumn)
        RssSortAscending = true;
    RssSortColumn = column;
    SortList(TabRss, column);
    RssSortAscending = !RssSortAscending;
}

// --- settings and visibility ---

void TFrmB::ApplyTabSettings()
{
    LastTabClick = nowMs() - kNoDoubleClickMs;
    for (int i = 0; i < Pgc->count(); ++i)
        if (ThreadListPage* page = Pgc->page(i))
            page->applyLook();
    Pgc->setTabPosition(Cfg.Frm_B.TabPos ? QTabWidget::South : QTabWidget::North);
    // As pane C: 0 buttons and 1 flat buttons draw without a frame, 2 as
    // tabs; any other value keeps the style.
    if (Cfg.Frm_B.TabStyle == 0 || Cfg.Frm_B.TabStyle == 1)
        Pgc->setDocumentMode(true);
    else if (Cfg.Frm_B.TabStyle == 2)
        Pgc->setDocumentMode(false);
    // An empty style sheet takes the fixed width away again when the setting is switched back to
    // automatic.
    Pgc->tabBar()->setStyleSheet(Cfg.Frm_B.TabAutoSize
                                     ? QString()
                                     : QStringLiteral("QTabBar::tab { width: %1px; }").arg(kFixedTabWidth));
}

void TFrmB::applyPageVisibility()
{
    Pgc->setTabVisible(Pgc->indexOf(TabStock), Cfg.Frm_B.ShowStockList);
    Pgc->setTabVisible(Pgc->indexOf(TabFind), Cfg.Frm_B.ShowFindList);
    // The scrapbook tab is hidden whatever the settings say.
    Pgc->setTabVisible(Pgc->indexOf(TabScrapbook), false);
    // The network decides on the RSS tab and the three fixed thread lists together; with no
    // network only the RSS tab is hidden and the others are left as they are.
    if (Ch2Obj && Ch2Obj->CurrentNet)
        showNetworkKind(Ch2Obj->CurrentNet->Kind);
    else
        Pgc->setTabVisible(Pgc->indexOf(TabRss), false);
}

void TFrmB::showNetworkKind(int kind)
{
    const bool rss = kind == TCh2Net::KindRss;
    Pgc->setTabVisible(Pgc->indexOf(TabRss), rss);
    // The feed list comes to the front before the pages the reader has no
    // tab for are hidden, so that none of them stays the current page.
    ThreadListPage* current = activePage();
    if (rss && (current == TabBookmark || current == TabStore || current == TabGetThre))
        Pgc->setCurrentWidget(TabRss);
    for (ThreadListPage* page : {TabBookmark, TabStore, TabGetThre})
        Pgc->setTabVisible(Pgc->indexOf(page), !rss);
}

void TFrmB::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Applied again at each show, because the network or the settings may have changed since the
    // constructor's call.
    applyPageVisibility();
}

// --- page changes ---

void TFrmB::pageChanged(int)
{
    ThreadListPage* entering = activePage();
    // The tab widget reports a change only after it has happened, so the page being left is known
    // solely from lastPage_. This step and the update below it also run during a quiet switch;
    // only PgcChange is held back.
    if (lastPage_ && lastPage_ != entering)
        PgcChanging(lastPage_);
    lastPage_ = entering;
    if (!quiet_)
        PgcChange();
}

void TFrmB::activatePageQuietly(ThreadListPage* page)
{
    // The flag works because currentChanged is delivered inside setCurrentWidget, before it is
    // cleared again.
    quiet_ = true;
    Pgc->setCurrentWidget(page);
    quiet_ = false;
}

void TFrmB::PgcChanging(ThreadListPage* leaving)
{
    // The widths of a board page join the width history unless an equal
    // set is there already.
    if (!leaving || leaving->pageKind() < 0)
        return;
    const std::string widths = leaving->columnWidthSet();
    if (Cfg.ColWidthList.indexOf(widths) < 0)
        Cfg.ColWidthList.add(widths);
}

void TFrmB::PgcChange()
{
    ThreadSortAscending = true;
    RssSortAscending = true;
    // Pressing another tab switches pages before the release arrives, so this reset keeps two
    // quick clicks on different tabs from counting as a double click: the second release finds the
    // stored time 6000 ms back.
    LastTabClick = nowMs() - kNoDoubleClickMs;
    ThreadListPage* page = activePage();
    if (page) {
        if (page->listKind() == ThreadListPageKind::Board) {
            if (TCh2Board* board = page->board())
                board->SetCurrent();
        }
        if (page == TabScrapbook)
            LoadScrapbookList();
        // Bringing one of the three fixed lists forward also turns the board tree pane to the
        // matching list.
        const int which = activeFixedThreadListPage();
        if (which >= 0 && boardTreePane_)
            boardTreePane_->showListPage(which);
        if (page == TabStock && stockHandlers.reload)
            stockHandlers.reload();
    }
    showActiveUrl();
}

void TFrmB::showRowUrl(ThreadListPage* page)
{
    if (!showUrl)
        return;
    // The selected row's address wins; without a selection a board page shows its board's address,
    // and other pages clear the display with an empty string.
    if (page->selectedRow() >= 0) {
        showUrl(rowUrl(page, page->selectedRow(), 1));
        return;
    }
    const TCh2Board* board = page->listKind() == ThreadListPageKind::Board ? page->board() : nullptr;
    showUrl(board ? board->Url : std::string());
}

void TFrmB::showActiveUrl()
{
    if (!showUrl)
        return;
    if (ThreadListPage* page = activePage())
        showRowUrl(page);
    else
        showUrl(std::string());
}

// --- the tab strip and the wheel ---

bool TFrmB::eventFilter(QObject* watched, QEvent* event)
{
    QTabBar* bar = Pgc->tabBar();
    if (watched == bar) {
        if (event->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                QTimer::singleShot(0, Pgc, [pages = QPointer<ThreadListPages>(Pgc)] {
                    if (pages)
                        pages->keepFixedPagesLast();
                });
            // A true result swallows the release. Left clicks must come back false, or the bar
            // would never learn that the button was let go.
            return PgcMouseUp(static_cast<QMouseEvent*>(event));
        }
        if (event->type() == QEvent::Wheel) {
            if (!Cfg.Main.WheelTabChange)
                return false;
            const QWheelEvent* wheel = static_cast<QWheelEvent*>(event);
            // A negative vertical delta is a turn towards the user and goes to the next tab. The
            // event is consumed even if no other tab is visible, so the bar does not act on it as
            // well.
            stepToVisibleTab(Pgc, wheel->angleDelta().y() < 0);
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::Wheel) {
        // The watched object is the viewport, while the focus belongs to the view, which is its
        // parent. A turn spent on giving the focus does not scroll.
        auto* viewport = qobject_cast<QWidget*>(watched);
        if (viewport && focusOnWheel(viewport->parentWidget()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TFrmB::PgcMouseUp(QMouseEvent* event)
{
    const int index = tabIndexAt(Pgc->tabBar(), event->position().toPoint());
    ThreadListPage* page = Pgc->page(index);
    // A release beside the tabs yields no page and is left to the bar.
    if (!page)
        return false;
    const int64_t now = nowMs();
    const Qt::MouseButton button = event->button();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const ThreadListPageKind kind = page->listKind();

    if (kind == ThreadListPageKind::Board || kind == ThreadListPageKind::Plain) {
        if (button == Qt::LeftButton) {
            // Releases at 1000 and 1400 ms are 400 apart and refresh the list. The stored time
            // then becomes -4600, so a third at 1700 starts a new pair instead of refreshing
            // again.
            if (now - LastTabClick < kDoubleClickMs) {
                LastTabClick = now - kNoDoubleClickMs;
                run("ActThreadListRefresh");
            } else {
                LastTabClick = now;
                if (showUrl) {
                    // Reads the page in front, not the one under the mouse; a plain page has no
                    // board and clears the address.
                    const TCh2Board* board = GetActiveBoard();
                    showUrl(board ? board->Url : std::string());
                }
            }
        } else if (button == Qt::MiddleButton) {
            LastTabClick = now - kNoDoubleClickMs;
            const bool shift = mods & Qt::ShiftModifier;
            const bool ctrl = mods & Qt::ControlModifier;
            if (shift && ctrl) {
                run("ActThreadListPageCloseAll");
            } else if (shift) {
                ShowMessageBox("", utf8ToSjis("Shift - 左を閉じる"));
            } else if (ctrl) {
                ShowMessageBox("", utf8ToSjis("Ctrl - 右を閉じる"));
            } else {
                // The close command is given no page, so the clicked tab is made the active one
                // first.
                Pgc->setCurrentIndex(index);
                run("ActThreadListPageClose");
            }
            return true;
        }
        return false;
    }
    if (kind == ThreadListPageKind::Stock || kind == ThreadListPageKind::Find) {
        LastTabClick = now - kNoDoubleClickMs;
        if (button == Qt::MiddleButton) {
            // Closing goes through the active page, so the page in front is remembered and brought
            // back afterwards. If it was the clicked page itself, its tab is hidden by then and
            // the test below leaves the new choice alone.
            QPointer<ThreadListPage> remembered = activePage();
            Pgc->setCurrentIndex(index);
            run("ActThreadListPageClose");
            if (remembered && Pgc->isTabVisible(Pgc->indexOf(remembered)))
                Pgc->setCurrentWidget(remembered);
            return true;
        }
        return false;
    }
    // The favourites tab uses the same click timing, but a double click here starts the round
    // command.
    if (kind == ThreadListPageKind::Bookmark && button == Qt::LeftButton) {
        if (now - LastTabClick < kDoubleClickMs) {
            LastTabClick = now - kNoDoubleClickMs;
            run("ActCtrlRoundAll");
        } else {
            LastTabClick = now;
        }
        return false;
    }
    // Any other click cancels a pending double click, so it cannot pair with a later one on a
    // board tab.
    LastTabClick = now - kNoDoubleClickMs;
    return false;
}

// --- menus ---

void TFrmB::fillMenus(const std::function<QAction*(const char* name)>& actionByName)
{
    // A name without an action is skipped, so the menu simply lacks that item.
    auto add = [&](QMenu* menu, const char* name) {
        if (QAction* a = actionByName(name))
            menu->addAction(a);
    };
    auto own = [&](QMenu* menu, const char* objectName, const char* caption, int tag = 0) {
        // These items belong to the menu, so its clear() deletes them on a refill; the actions
        // from actionByName are owned elsewhere and survive it.
        QAction* a = menu->addAction(q(caption));
        a->setObjectName(QLatin1String(objectName));
        a->setData(tag);
        return a;
    };

    QMenu* tabs = MnuThreadListTab;
    tabs->clear();
    add(tabs, "ActThreadListOpenNext");
    add(tabs, "ActThreadListOpenAll");
    tabs->addSeparator();
    for (const char* n : {"ActThreadListPageClose", "ActThreadListPageCloseAll", "ActThreadListBrowser",
                          "ActThreadListReShow", "ActThreadListRefresh"})
        add(tabs, n);
    auto ownHandler = [this](QAction* item, std::function<void()> OwnItemHandlers::*handler) {
        connect(item, &QAction::triggered, this, [this, handler] {
            if (ownItems.*handler)
                (ownItems.*handler)();
        });
    };
    QAction* addButton = own(tabs, "MnuThreadListAddBoardButton", "板ボタン登録(&T)");
    QAction* addBbm = own(tabs, "MnuThreadListAddBBM", "お気に入り板に登録(&M)");
    ownHandler(addButton, &OwnItemHandlers::addBoardButton);
    ownHandler(addBbm, &OwnItemHandlers::addBoardBookmark);
    tabs->addSeparator();
    for (const char* n : {"ActThreadListUrlCopy", "ActThreadListTitleCopy", "ActThreadListUrlCopyEX"})
        add(tabs, n);
    tabs->addSeparator();
    for (const char* n : {"ActThreadListReZavel", "ActThreadListZavelAuto", "ActThreadZavelConfig"})
        add(tabs, n);
    // The earlier connection captured items that clear() has just deleted, so it must go before
    // the new one is made. It takes with it every other link from this signal to the pane.
    disconnect(tabs, &QMenu::aboutToShow, this, nullptr);
    connect(tabs, &QMenu::aboutToShow, this, [this, addButton, addBbm] {
        const bool boardPage = GetActiveBoard() != nullptr;
        addButton->setEnabled(boardPage);
        addBbm->setEnabled(boardPage);
    });

    QMenu* rows = MnuThreadList;
    rows->clear();
    for (const char* n : {"ActThreadListOpen", "ActThreadListOpenEX", "ActThreadListALittle", "ActThreadListOpenNext",
                          "ActThreadListBrowserEX"})
        add(rows, n);
    rows->addSeparator();
    QMenu* degree = rows->addMenu(q("重要度(&J)"));
    degree->menuAction()->setObjectName(QStringLiteral("MnuThreadListDegree"));
    auto degreeItem = [&](const char* objectName, const char* caption, int tag) {
        QAction* item = own(degree, objectName, caption, tag);
        connect(item, &QAction::triggered, this, [this, tag] {
            if (ownItems.degree)
                ownItems.degree(tag);
        });
    };
    // Tags run against the numbers shown: captions 1 to 5 carry tags 5 to 1, and 0 carries 6. The
    // handler receives the tag, not the number.
    degreeItem("MnuThreadListDegree0", "0:なし", 6);
    degree->addSeparator();
    const char* degrees[] = {"1:低", "2:やや低", "3:中", "4:やや高", "5:高"};
    for (int i = 0; i < 5; ++i)
        degreeItem(("MnuThreadListDegree" + std::to_string(i + 1)).c_str(), degrees[i], 5 - i);
    QMenu* zavel = rows->addMenu(q("あぼ～ん(&A)"));
    zavel->menuAction()->setObjectName(QStringLiteral("MnuThreadListZavel"));
    // The weak kind is not offered for titles.
    for (auto [objectName, caption, token] : {std::tuple{"MnuThreadListZavelZavel", "あぼ～ん(&Y)", "zavel"},
                                             std::tuple{"MnuThreadListZavelZavelEX", "透明あぼ～ん(&Z)", "zavelEX"}}) {
        QAction* item = own(zavel, objectName, caption);
        // The token is copied into the lambda as a pointer; it points to a string literal and so
        // outlives the menu.
        connect(item, &QAction::triggered, this, [this, token = token] {
            // Must come before the trigger, whose handler reads the tool tip at once.
            ActThreadZavel->setToolTip(QString::fromLatin1(token));
            ActThreadZavel->trigger();
        });
    }
    add(rows, "ActThreadListReZavel");
    rows->addSeparator();
    for (const char* n : {"ActThreadListUrlCopy", "ActThreadListTitleCopy", "ActThreadListUrlCopyEX",
                          "ActThreadListDelete"})
        add(rows, n);
    rows->addSeparator();
    ownHandler(own(rows, "MnuThreadListProperty", "プロパティ(&P)"), &OwnItemHandlers::property);
    disconnect(rows, &QMenu::aboutToShow, this, nullptr);
    connect(rows, &QMenu::aboutToShow, this, [this, zavel] {
        // The submenu is usable only with a board page in front; the favourites and other fixed
        // lists grey it out.
        zavel->menuAction()->setEnabled(GetActiveBoard() != nullptr);
    });
}

TFrmB* installThreadListPane(QDockWidget* dock)
{
    auto* pane = new TFrmB(dock);
    // The dock becomes the pane's parent and deletes it, so the returned pointer is not the
    // caller's to free.
    dock->setWidget(pane);
    return pane;
}
