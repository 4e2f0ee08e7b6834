/*
 * Builds a network box above four trees (boards or feeds, favourites, store, fetched threads) and
 * turns clicks, keys, menus and drags on them into model calls. Each tree mirrors a StringList
 * whose lines carry their tree node as object: an action finds the node's line with indexOfObject
 * and works on that line, so moving a node means rebuilding the pairing as well. Boards open
 * through the openUrl hook. A thread opens in two steps: its row is selected in the thread-list
 * pane, then a command is run by name on that row. PopupNode and HintNode are bare pointers into
 * the trees and have to be dropped through forgetNodes before their nodes go.
 */
#include "mainwin/panes/BoardTreePane.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QWheelEvent>


#include <algorithm>
#include <unordered_map>
#include "mainwin/bars/BoardButtonBar.h"
#include "mainwin/panes/BookmarkEdit.h"
#include "mainwin/panes/PaneWheel.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/ThreadListItemUrl.h"
#include "view/look/WindowsLook.h"
#include "view/look/ThemedTabs.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/desktop/MessageBox.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"

namespace {

// These two pictures do more than decorate: TreBookmarkEditing takes a node for a folder when its
// image is one of them, so a folder drawn with another number could no longer be renamed.
constexpr int kImageOpen = 2;
constexpr int kImageClosed = 4;
constexpr int kBoardTabImage = 15;
constexpr int kRssTabImage = 94;
constexpr int kScrollIntervalMs = 100;
// A drag this many rows from the top or bottom edge scrolls the tree.
constexpr int kScrollRows = 3;

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// The tree becomes a direct child of its tab page, which showListPage relies on when it goes from
// a tree to its page by parentWidget(). The custom context menu policy makes Qt send the signal
// that contextPopup answers. Label editing starts switched off, and the constructor turns it on
// for the favourites and store.
QTreeWidget* makeTree(QWidget* page, const char* name)
{
    auto* tree = new QTreeWidget(page);
    tree->setObjectName(QLatin1String(name));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setIndentation(19);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree);
    return tree;
}

QWidget* makePage(QTabWidget* pages, const char* name, const QString& caption)
{
    auto* page = new QWidget(pages);
    page->setObjectName(QLatin1String(name));
    pages->addTab(page, caption);
    return page;
}

// An item counts as within itself, and a null item is within nothing. forgetNodes and
// moveBookmarkNode both need the first rule, so that the node itself is treated like its
// descendants.
bool isWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor)
{
    for (const QTreeWidgetItem* p = item; p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

// Label editing of the favourites and store: the pane decides which edits
// start, and takes the new name itself.
class BookmarkLabelDelegate : public QStyledItemDelegate {
public:
    // The tree is made the delegate's parent because setItemDelegate takes no ownership.
    BookmarkLabelDelegate(BoardTreePane* pane, QTreeWidget* tree)
        : QStyledItemDelegate(tree), pane_(pane), tree_(tree)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        // Returning no editor keeps the view from starting the edit at all, so a thread's label
        // never opens for typing, whichever trigger asked for it.
        if (!pane_->TreBookmarkEditing(tree_, tree_->itemFromIndex(index)))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // Nothing is written to the item model here, and the base class is not called.
        // TreBookmarkEdited checks the edit again, then sets the caption, its Shift-JIS copy and
        // the line together.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            pane_->TreBookmarkEdited(tree_, tree_->itemFromIndex(index), line->text());
    }

private:
    BoardTreePane* pane_;
    QTreeWidget* tree_;
};

// A drag of rows from a board page (or the plain page) of the thread-list pane.
bool isThreadRowDrag(const QObject* source)
{
    // The source of a drag may be a widget inside the page, so the search climbs the parents, and
    // the first page met decides by its kind. A drag from another program has no source object:
    // the loop does not run and the answer is false.
    for (const QObject* o = source; o; o = o->parent()) {
        if (auto* page = qobject_cast<const ThreadListPage*>(o))
            return page->pageKind() >= 0;
    }
    return false;
}

}  // namespace

// The order matters: the widgets come first, then the TreeWidgetUi wrappers around them, then the
// connections and hooks that use both.
BoardTreePane::BoardTreePane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmA"));
    setWindowTitle(q("Aペイン"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    CmbBBS = new QComboBox(this);
    CmbBBS->setObjectName(QStringLiteral("CmbBBS"));
    CmbBBS->setToolTip(q("BBSボックス"));
    layout->addWidget(CmbBBS);
    Pgc = new ThemedTabWidget(&Cfg.ThemeColors.FormA, this);
    Pgc->setObjectName(QStringLiteral("Pgc"));
    layout->addWidget(Pgc);

    TabBoard = makePage(Pgc, "TabBoard", q("板一覧"));
    TabBookmark = makePage(Pgc, "TabBookmark", q("お気に入り"));
    TabStore = makePage(Pgc, "TabStore", q("スレッド倉庫"));
    TabGetThre = makePage(Pgc, "TabGetThre", q("既得スレッド"));
    // The four captions with their pictures need about twice the pane's
    // default width; short of room the tabs say it shorter, not cut to "…".
    setTabShortText(Pgc, Pgc->indexOf(TabBookmark), q("お気に"));
    setTabShortText(Pgc, Pgc->indexOf(TabStore), q("倉庫"));
    setTabShortText(Pgc, Pgc->indexOf(TabGetThre), q("既得"));
    TreBoard = makeTree(TabBoard, "TreBoard");
    TreBookmark = makeTree(TabBookmark, "TreBookmark");
    TreStore = makeTree(TabStore, "TreStore");
    TreGetThre = makeTree(TabGetThre, "TreGetThre");
    MnuNowNet = new QMenu(this);
    MnuNowNet->setObjectName(QStringLiteral("MnuNowNet"));
    // The pairs hold the addresses of the menu members, so each pass assigns a member and not a
    // copy. The menus stay empty until fillMenus, and contextPopup does not show an empty one.
    for (auto [menu, name] : {std::pair{&MnuBoardList, "MnuBoardList"}, std::pair{&MnuBookmark, "MnuBookmark"},
                              std::pair{&MnuGetThre, "MnuGetThre"}, std::pair{&MnuRSS, "MnuRSS"}}) {
        *menu = new QMenu(this);
        (*menu)->setObjectName(QLatin1String(name));
    }
    Timer1 = new QTimer(this);
    Timer1->setInterval(kScrollIntervalMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    boardTree_ = std::make_unique<TreeWidgetUi>(TreBoard);
    bookmarkTree_ = std::make_unique<TreeWidgetUi>(TreBookmark);
    storeTree_ = std::make_unique<TreeWidgetUi>(TreStore);
    logTree_ = std::make_unique<TreeWidgetUi>(TreGetThre);
    networkMenu_ = std::make_unique<MenuWidgetUi>(MnuNowNet);
    // The context menu's node can come from any of the four trees, so all of them report what they
    // are about to remove.
    for (TreeWidgetUi* ui : {boardTree_.get(), bookmarkTree_.get(), storeTree_.get(), logTree_.get()})
        ui->onRemoving = [this](QTreeWidgetItem* node) { forgetNodes(node); };

    openUrl = [](const std::string& url) {
        if (!Ch2Obj)
            return;
        // Shift turns the new-tab setting around.
        bool newTab = Cfg.Frm_B.NewTabOpen;
        // The modifier is read when the hook runs. With NewTabOpen set and Shift held, newTab
        // becomes false and OpenUrl gets 0; with it unset, Shift gives 1.
        if (QApplication::keyboardModifiers() & Qt::ShiftModifier)
            newTab = !newTab;
        Ch2Obj->OpenUrl(url, newTab ? 1 : 0, Cfg.Main.OnLine.get(), false, false);
    };
    networkMenu_->onTriggered = [this](const std::string& caption, int tag) {
        if (tag == 1)
            openBoardByCaption(caption);
    };

    // The board tree: opened by click or double click as the settings say,
    // and by Enter; hints name a board's address.
    TreBoard->setMouseTracking(true);
    // The filter sits on both objects because Qt delivers mouse, wheel and drag events to the
    // viewport but key presses to the tree itself.
    TreBoard->viewport()->installEventFilter(this);
    TreBoard->installEventFilter(this);
    connect(TreBoard, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { TreBoardClick(item); });
    connect(TreBoard, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { TreBoardDblClick(item); });
    connect(TreBoard, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { TreBoardChange(item); });
    connect(TreBoard, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { TreBoardExpanded(item); });
    connect(TreBoard, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { TreBoardCollapsed(item); });

    // Favourites and store: editable folder labels, dragging within the
    // tree and rows dropped in from the thread lists.
    for (TreeWidgetUi* ui : {bookmarkTree_.get(), storeTree_.get()}) {
        QTreeWidget* tree = ui->widget();
        ui->setNodesEditable(true);
        tree->setItemDelegate(new BookmarkLabelDelegate(this, tree));
        // These triggers replace the setting made in makeTree. They only offer an edit: the
        // delegate still asks TreBookmarkEditing whether the node may have one.
        tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        tree->setDragEnabled(true);
        tree->setAcceptDrops(true);
        tree->setDragDropMode(QAbstractItemView::DragDrop);
        // A copy leaves the dragged items where they are: the drop moves
        // them itself.
        tree->setDefaultDropAction(Qt::CopyAction);
        // Qt's own scrolling during a drag is off because Timer1Timer scrolls the tree, one row a
        // tick, and the two would add up.
        tree->setAutoScroll(false);
        tree->viewport()->installEventFilter(this);
        // Folders show whether they are open.
        connect(tree, &QTreeWidget::itemExpanded, this, [ui](QTreeWidgetItem* item) {
            // moveBookmarkNode turns the handlers off while it takes a node out and opens its
            // folders again, so that this work leaves the pictures alone.
            if (ui->handlersEnabled())
                ui->setNodeImage(item, kImageOpen, kImageOpen);
        });
        connect(tree, &QTreeWidget::itemCollapsed, this, [ui](QTreeWidgetItem* item) {
            if (ui->handlersEnabled())
                ui->setNodeImage(item, kImageClosed, kImageClosed);
        });
        connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem*, QTreeWidgetItem*) {
            // TreBookmarkChange: a thread node names no address here. The
            // address a board row showed goes; the last result (of the
            // command that rebuilt the tree, or before it) shows again.
            ClearPointerHint(this);
            if (showUrl)
                showUrl(std::string());
        });
    }
    // Opening a thread from the favourites, store and fetched-threads trees.
    for (QTreeWidget* tree : {TreBookmark, TreStore, TreGetThre}) {
        // MouseAct 0 opens a thread by a click and 1 by a double click; Enter works in either case
        // through the filter installed here. Both handlers go by the tree's current item, not by
        // the item the signal names.
        tree->installEventFilter(this);
        connect(tree, &QTreeWidget::itemClicked, this, [this, tree](QTreeWidgetItem*, int) {
            if (Cfg.Frm_A.MouseAct == 0 && tree->currentItem())
                openThreadOfNode(tree);
        });
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, tree](QTreeWidgetItem*, int) {
            QTreeWidgetItem* node = tree->currentItem();
            if (Cfg.Frm_A.MouseAct == 1 && node && node->parent())
                openThreadOfNode(tree);
        });
    }
    for (QTreeWidget* tree : {TreBoard, TreBookmark, TreStore, TreGetThre}) {
        // TreBoard's viewport already has this filter. Installing the same one again only moves it
        // to the front, so its events do not arrive twice.
        tree->viewport()->installEventFilter(this);
        connect(tree, &QWidget::customContextMenuRequested, this,
                [this, tree](const QPoint& pos) { contextPopup(tree, pos); });
    }
    Pgc->tabBar()->installEventFilter(this);
    connect(Pgc, &QTabWidget::currentChanged, this, [this](int index) { PgcChange(index); });
    connect(CmbBBS, &QComboBox::activated, this, [this](int index) { CmbBBSChange(index); });
    // The pane becomes active when the keys come into it from outside it:
    // from another pane, or with its window coming back to the front. Moving
    // them between its own boxes and trees is no activation.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // When the window comes back to the front there is no old widget, and a null one counts as
        // outside. A move from CmbBBS to a tree has its old widget inside the pane and is passed
        // over.
        if (now && isAncestorOf(now) && !(old && isAncestorOf(old)))
            FormActivate();
    });
}

// Cut before the trees go: deleting the one with the keys moves them.
BoardTreePane::~BoardTreePane() { disconnect(focusWatch_); }

void BoardTreePane::setIconProvider(const TreeIconProvider& icons)
{
    for (TreeWidgetUi* ui : {boardTree_.get(), bookmarkTree_.get(), storeTree_.get(), logTree_.get()})
        ui->setIconProvider(icons);
    networkMenu_->setIconProvider(icons);
}

void BoardTreePane::setTabIconProvider(TreeIconProvider icons)
{
    // The provider is kept because showNetworkKind needs it later to change the first tab's
    // picture. An empty provider is stored too, but leaves the present pictures standing.
    tabIcons_ = std::move(icons);
    if (!tabIcons_)
        return;
    Pgc->setTabIcon(Pgc->indexOf(TabBoard), tabIcons_(isRssNet() ? kRssTabImage : kBoardTabImage));
    Pgc->setTabIcon(Pgc->indexOf(TabBookmark), tabIcons_(41));
    Pgc->setTabIcon(Pgc->indexOf(TabStore), tabIcons_(17));
    Pgc->setTabIcon(Pgc->indexOf(TabGetThre), tabIcons_(18));
}

TCh2Net* BoardTreePane::currentNet() const
{
    // Null before the model exists and while no network is chosen, so callers have to test the
    // result.
    return Ch2Obj ? Ch2Obj->CurrentNet : nullptr;
}

bool BoardTreePane::isRssNet() const
{
    const TCh2Net* net = currentNet();
    return net && net->Kind == TCh2Net::KindRss;
}

bool BoardTreePane::run(const char* name)
{
    // False means either that no hook is set or that the hook itself answered false.
    // openSelectedBoard then opens the board on its own, while openThreadOfNode does nothing more.
    return runCommand && runCommand(name);
}

void BoardTreePane::forgetNodes(QTreeWidgetItem* node)
{
    // This has to run while the nodes still exist, since isWithin climbs the held node's parents.
    // With a null node both pointers are dropped, even one into another tree, because nothing here
    // tells which tree is going.
    auto gone = [node](QTreeWidgetItem* held) { return held && (!node || isWithin(held, node)); };
    // A node being removed may be the context menu's or the hint's; the
    // whole tree going takes every node of that tree.
    if (gone(PopupNode))
        PopupNode = nullptr;
    if (gone(HintNode))
        HintNode = nullptr;
}

// --- network box ---

void BoardTreePane::addNetwork(const std::string& name, int image)
{
    // The item shows the converted name but carries the original Shift-JIS bytes as its data.
    // CmbBBSChange gives those bytes to SelectNet, so the name is not altered by converting it
    // back.
    CmbBBS->addItem(sjisToQString(name), QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    CmbBBS->setItemData(CmbBBS->count() - 1, image, Qt::UserRole + 1);
    if (networkIcons_)
        CmbBBS->setItemIcon(CmbBBS->count() - 1, networkIcons_(image));
}

void BoardTreePane::selectFirstNetworkItem()
{
    // Setting the index from code does not emit activated, the signal CmbBBSChange is connected
    // to, so this changes what the box shows without selecting a network in the model.
    if (CmbBBS->count() > 0)
        CmbBBS->setCurrentIndex(0);
}

void BoardTreePane::CmbBBSChange(int index)
{
    // An index out of range falls back to the first entry. The test for an empty box has to
    // follow, because 0 is no valid index there either.
    if (index < 0 || index >= CmbBBS->count())
        index = 0;
    if (CmbBBS->count() == 0 || !Ch2Obj)
        return;
    const QByteArray bytes = CmbBBS->itemData(index).toByteArray();
    Ch2Obj->SelectNet(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void BoardTreePane::showNetworkKind(int kind)
{
    // The kind comes from the caller and is not read from currentNet(), so the tabs come out right
    // whether or not the model has already switched networks.
    const bool rss = kind == TCh2Net::KindRss;
    for (QWidget* page : {TabBookmark, TabStore, TabGetThre})
        Pgc->setTabVisible(Pgc->indexOf(page), !rss);
    const int board = Pgc->indexOf(TabBoard);
    // With captions turned off the tab's text is left as it is. The short text is set in both
    // cases and is empty for boards, whose caption has no shorter form here.
    if (Cfg.Frm_A.ShowTabCaption)
        Pgc->setTabText(board, rss ? q("RSSリーダー") : q("板一覧"));
    setTabShortText(Pgc, board, rss ? q("RSS") : QString());
    if (tabIcons_)
        Pgc->setTabIcon(board, tabIcons_(rss ? kRssTabImage : kBoardTabImage));
    if (threadListPane_)
        threadListPane_->showNetworkKind(kind);
    // A hidden tab's page may still be the current one (the thread-list
    // pane's page change brings its tree's page to the front): the feeds'
    // tree must not sit behind an empty favourites or fetched-threads page.
    if (rss && Pgc->currentWidget() != TabBoard)
        Pgc->setCurrentWidget(TabBoard);
}

TreeWidgetUi* BoardTreePane::bookmarkTree(int list)
{
    // The list numbers, 0 for the favourites and 1 for the store, are the ones SaveLists and
    // listTreeOf take. Any other number, such as the -1 of activeBookmarkTreePage, gives null.
    return list == 0 ? bookmarkTree_.get() : list == 1 ? storeTree_.get() : nullptr;
}

int BoardTreePane::activeBookmarkTreePage() const
{
    if (Pgc->currentWidget() == TabBookmark)
        return 0;
    if (Pgc->currentWidget() == TabStore)
        return 1;
    return -1;
}

// --- the board tree ---

std::string BoardTreePane::boardUrlOf(QTreeWidgetItem* node) const
{
    TCh2Net* net = currentNet();
    // Categories are turned away before the lookup. Field 1 of a category's line is the open flag
    // that storeCategoryFlag writes, and it would otherwise pass for an address.
    if (!net || !node || !node->parent())
        return {};
    const int i = net->BoardLines.indexOfObject(node);
    return i < 0 ? std::string() : ExtractField(net->BoardLines[i], "\t", 1);
}

bool BoardTreePane::openBoardNode(QTreeWidgetItem* node)
{
    // False tells the caller that nothing was opened: the node is a category, has no line in the
    // current network, or no hook is set.
    const std::string url = boardUrlOf(node);
    if (url.empty() || !openUrl)
        return false;
    openUrl(url);
    return true;
}

bool BoardTreePane::openBoardByName(const std::string& category, const std::string& board)
{
    // Only the first category with the given caption is searched. A board not found in it ends the
    // search with false, even if another category holds a board of that name.
    for (int i = 0; i < TreBoard->topLevelItemCount(); ++i) {
        QTreeWidgetItem* cat = TreBoard->topLevelItem(i);
        if (TreeWidgetUi::sjisText(cat) != category)
            continue;
        for (int k = 0; k < cat->childCount(); ++k) {
            if (TreeWidgetUi::sjisText(cat->child(k)) == board)
                return openBoardNode(cat->child(k));
        }
        return false;
    }
    return false;
}

bool BoardTreePane::openBoardByCaption(const std::string& caption)
{
    // The walk covers categories as well as boards, parents before children. The first node with
    // the caption decides: if that is a category, boardUrlOf finds no address and the result is
    // false.
    for (QTreeWidgetItemIterator it(TreBoard); *it; ++it) {
        if (TreeWidgetUi::sjisText(*it) == caption)
            return openBoardNode(*it);
    }
    return false;
}

// --- the board bar's buttons ---

namespace {

// The file name is appended directly, so Folder() has to end in a separator.
std::string boardButtonFile(const TCh2Net& net) { return net.Folder() + "mybutton.txt"; }

bool saveBoardButtons(StringList& lines, const std::string& path)
{
    // A failed save is reported to the user here, so callers only need the result to decide
    // whether to show the buttons again.
    if (lines.saveToFile(path))
        return true;
    ShowMessageBox("", utf8ToSjis("ファイルを保存出来ませんでした。\n") + diskNameToSjis(path));
    return false;
}

}  // namespace

// A button knows its board by a hint of the form category-board. The first walk looks for a node
// that matches both parts; only when there is none does the second walk go by the board's name.
void BoardTreePane::BoardButtonClick(const std::string& hint, QObject* sender)
{
    TCh2Net* net = currentNet();
    if (hint.empty() || !net)
        return;
    // A node can be opened only if it has a line in BoardLines, since its address comes from
    // there. Following the button in the tree does not depend on that.
    auto hasLine = [net](QTreeWidgetItem* node) { return net->BoardLines.indexOfObject(node) >= 0; };
    auto follow = [this](QTreeWidgetItem* node) {
        if (Cfg.Frm_A.TreeLink)
            TreBoard->setCurrentItem(node);
    };
    for (QTreeWidgetItemIterator it(TreBoard); *it; ++it) {
        QTreeWidgetItem* node = *it;
        if (!node->parent() || TreeWidgetUi::sjisText(node->parent()) + "-" + TreeWidgetUi::sjisText(node) != hint)
            continue;
        follow(node);
        if (hasLine(node)) {
            if (Pgc->currentWidget() != TabBoard)
                Pgc->setCurrentWidget(TabBoard);
            openBoardNode(node);
        }
        // A full match ends the search even when its node has no line, so the walk by name alone
        // is not tried after it.
        return;
    }

    // The board has changed category: found by its name alone, and its
    // button follows it.
    const std::string name = ExtractField(hint, "-", 1);
    for (QTreeWidgetItemIterator it(TreBoard); *it; ++it) {
        QTreeWidgetItem* node = *it;
        if (!node->parent() || TreeWidgetUi::sjisText(node) != name)
            continue;
        follow(node);
        if (!hasLine(node))
            return;
        const std::string category = TreeWidgetUi::sjisText(node->parent());
        StringList buttons;
        const std::string path = boardButtonFile(*net);
        if (buttons.loadFromFile(path)) {
            for (int i = 0; i < buttons.count(); ++i) {
                if (ExtractField(buttons[i], "\t", 0) + "-" + ExtractField(buttons[i], "\t", 1) != hint)
                    continue;
                // Say the board Tech moved from News to PC: the button line for News and Tech
                // becomes PC, Tech, 1, and the button's hint changes from News-Tech to PC-Tech.
                // The next click then succeeds in the first walk. The hint changes before the
                // save, so it holds for this session even if the file cannot be written.
                buttons[i] = category + "\t" + name + "\t1";
                BoardButtonBar::setHintOf(sender, category + "-" + name);
                saveBoardButtons(buttons, path);
                break;
            }
        }
        openBoardNode(node);
        return;
    }
}

void BoardTreePane::MnuBoardButControlDeleteClick(const std::string& caption)
{
    TCh2Net* net = currentNet();
    // A blank caption is refused first, because it could match a line whose second field is empty.
    if (!net || trimText(caption).empty())
        return;
    const std::string path = boardButtonFile(*net);
    StringList buttons;
    if (!buttons.loadFromFile(path))
        return;
    for (int i = 0; i < buttons.count(); ++i) {
        if (ExtractField(buttons[i], "\t", 1) != caption)
            continue;
        // Only the first line with the caption goes. The loop ends right after the removal, so the
        // shifted indexes do not matter, and the bar is shown again only once the file is saved.
        buttons.remove(i);
        if (saveBoardButtons(buttons, path))
            net->ShowBoardButtons();
        return;
    }
}

void BoardTreePane::boardButtonsReordered(const std::vector<std::string>& captions)
{
    TCh2Net* net = currentNet();
    if (!net)
        return;
    const std::string path = boardButtonFile(*net);
    StringList buttons;
    if (!buttons.loadFromFile(path))
        return;
    // Each button takes the first line of its caption; lines no button
    // takes are not kept, but those past what the bar shows stay behind.
    const int shown = std::min(buttons.count(), TCh2Net::kMaxBoardButtons);
    // emplace does not overwrite, so of several lines with the same caption the first keeps its
    // place in the map. Only the lines the bar can show are entered.
    std::unordered_map<std::string, int> firstLineOf;
    for (int i = 0; i < shown; ++i)
        firstLineOf.emplace(ExtractField(buttons[i], "\t", 1), i);
    StringList ordered;
    // With lines A, B, C all shown and captions C, A coming from the bar, the new list is C, A and
    // B is gone. A caption without a line adds nothing. The lines from index shown onwards then
    // follow in their old order.
    for (const std::string& caption : captions) {
        if (const auto it = firstLineOf.find(caption); it != firstLineOf.end())
            ordered.add(buttons[it->second]);
    }
    for (int i = shown; i < buttons.count(); ++i)
        ordered.add(buttons[i]);
    if (saveBoardButtons(ordered, path))
        net->ShowBoardButtons();
}

void BoardTreePane::openSelectedBoard()
{
    // The command opens the selected board (a feed on the RSS reader); the
    // pane opens it itself when no command is wired.
    if (run(isRssNet() ? "ActRssOpen" : "ActBoardlistOpen"))
        return;
    QTreeWidgetItem* node = TreBoard->currentItem();
    if (isRssNet()) {
        const std::string url = boardUrlOf(node);
        if (!url.empty() && Ch2Obj)
            Ch2Obj->OpenRssFeed(url, node);
        return;
    }
    openBoardNode(node);
}

void BoardTreePane::TreBoardClick(QTreeWidgetItem*)
{
    QTreeWidgetItem* node = TreBoard->currentItem();
    // In click mode a category folds or unfolds and a node directly below one opens. With any
    // other MouseAct a single click does nothing more than Qt's own selecting.
    if (Cfg.Frm_A.MouseAct != 0 || !node)
        return;
    if (!node->parent()) {
        node->setExpanded(!node->isExpanded());
        return;
    }
    if (levelOf(node) == 1)
        openSelectedBoard();
}

void BoardTreePane::TreBoardDblClick(QTreeWidgetItem*)
{
    QTreeWidgetItem* node = TreBoard->currentItem();
    if (Cfg.Frm_A.MouseAct == 1 && node && levelOf(node) == 1)
        openSelectedBoard();
}

std::string BoardTreePane::feedLine(const std::string& feedUrl) const
{
    TCh2Net* net = currentNet();
    // An empty address has to stop here: the comparison below tests only the beginning of each
    // line, and an empty beginning fits the first line of the file.
    if (!net || feedUrl.empty())
        return {};
    StringList ini;
    // The file is read anew at each call, so a changed entry shows at once, but every call costs a
    // disk read.
    if (!ini.loadFromFile(net->Folder() + "OtherBBS.ini"))
        return {};
    for (const std::string& line : ini.lines()) {
        if (line.compare(0, feedUrl.size(), feedUrl) == 0)
            return line;
    }
    return {};
}

void BoardTreePane::TreBoardChange(QTreeWidgetItem* item)
{
    // The address stays empty for a category and for no item at all, which clears the address
    // shown for the row before. For a feed the site named in its line replaces the feed's own
    // address; without such a line the feed's address stays.
    std::string url;
    if (item && levelOf(item) == 1) {
        url = boardUrlOf(item);
        if (!url.empty() && isRssNet()) {
            const std::string line = feedLine(url);
            if (!line.empty())
                url = trimText(ExtractField(line, "\t", 3));
        }
    }
    // The address is what the current row names, no result: it stands while
    // the row does, and the last result shows again after it.
    ShowPointerHint(this, url);
    if (showUrl)
        showUrl(url);
}

void BoardTreePane::FormActivate()
{
    // Focus still moves while the window is closing, and the handler in the constructor would call
    // this then; nothing is shown any more at that point.
    if (windowClosing && windowClosing())
        return;
    QTreeWidgetItem* item = TreBoard->currentItem();
    const std::string url = item && levelOf(item) == 1 ? boardUrlOf(item) : std::string();
    ShowPointerHint(this, url);
    if (showUrl)
        showUrl(url);
}

std::string BoardTreePane::boardHintOf(QTreeWidgetItem* node) const
{
    if (!node)
        return {};
    // The hint grows line by line: the caption, then URL= with the address, then a feed's memo if
    // it has one. A category or a node without an address keeps the caption alone. The text is
    // plain Shift-JIS, and the caller converts it for display.
    std::string hint = TreeWidgetUi::sjisText(node);
    if (levelOf(node) != 1)
        return hint;
    const std::string url = boardUrlOf(node);
    if (url.empty())
        return hint;
    std::string shown = url;
    std::string memo;
    if (isRssNet()) {
        // A feed names its site and, when it has one, its memo.
        const std::string line = feedLine(url);
        if (!line.empty()) {
            shown = trimText(ExtractField(line, "\t", 3));
            memo = trimText(ExtractField(line, "\t", 5));
        }
    }
    hint += "\nURL=" + shown;
    if (!memo.empty())
        hint += "\n" + memo;
    return hint;
}

void BoardTreePane::TreBoardMouseMove(const QPoint& pos)
{
    QTreeWidgetItem* node = TreBoard->itemAt(pos);
    if (!node) {
        QToolTip::hideText();
        TreBoard->setToolTip(QString());
        // Forgetting the node lets the hint appear again when the pointer returns to the same row
        // from empty space.
        HintNode = nullptr;
        return;
    }
    // Mouse moves arrive in quick succession. Without this test each one would show the tip anew
    // and, for a feed, read its file again.
    if (node == HintNode)
        return;
    HintNode = node;
    // Names, sites and memos come from board menus and feeds: shown as the
    // text they are, never read as markup.
    QToolTip::showText(TreBoard->viewport()->mapToGlobal(pos),
                       Qt::convertFromPlainText(sjisToQString(boardHintOf(node)), Qt::WhiteSpaceNormal), TreBoard);
}

void BoardTreePane::TreBoardExpanding(QTreeWidgetItem* item)
{
    // With one category open at a time, the others close first.
    if (!Cfg.Frm_A.OneOpen || item->parent())
        return;
    // The handlers are on when this runs, so each setExpanded(false) goes through
    // TreBoardCollapsed, which stores that category's closed picture and flag. Nothing more has to
    // be recorded here.
    for (int i = 0; i < TreBoard->topLevelItemCount(); ++i) {
        QTreeWidgetItem* other = TreBoard->topLevelItem(i);
        if (other != item && other->isExpanded())
            other->setExpanded(false);
    }
}

void BoardTreePane::TreBoardExpanded(QTreeWidgetItem* item)
{
    // With the handlers off, neither the other categories nor the stored flags change, so code can
    // open nodes without it counting as the user's choice.
    if (!boardTree_->handlersEnabled())
        return;
    TreBoardExpanding(item);
    storeCategoryFlag(item, true, "Aペインエラー(TFrmA::TreBoardExpanded)");
}

void BoardTreePane::TreBoardCollapsed(QTreeWidgetItem* item)
{
    if (!boardTree_->handlersEnabled())
        return;
    storeCategoryFlag(item, false, "Aペインエラー(TreBoardCollapsed)");
}

void BoardTreePane::storeCategoryFlag(QTreeWidgetItem* item, bool expanded, const char* errorText)
{
    if (item->parent())
        return;
    // The picture is set before the network and the line are looked up, so it matches the node
    // even when there is no line to store the flag in.
    boardTree_->setNodeImage(item, expanded ? kImageOpen : kImageClosed, expanded ? kImageOpen : kImageClosed);
    TCh2Net* net = currentNet();
    if (!net)
        return;
    static const std::string closeBracket = utf8ToSjis("】");
    const int i = net->BoardLines.indexOfObject(item);
    if (i < 0)
        return;
    // This is a reference into BoardLines, so the assignment at the end changes the model's own
    // line. The list is not saved here.
    std::string& line = net->BoardLines[i];
    const std::string name = line.substr(0, line.find('\t'));
    // The closing bracket marks a category's line. A line without it gets the error message and
    // stays as it was, because the rewrite below would replace everything after its first tab.
    if (name.find(closeBracket) == std::string::npos) {
        ShowMessageBox("", utf8ToSjis(errorText));
        return;
    }
    // Open is stored as 0 and closed as 1: opening a category whose line is 【PC】, tab, 1 leaves
    // 【PC】, tab, 0.
    line = name + (expanded ? "\t0" : "\t1");
}

// --- pages ---

QTreeWidget* BoardTreePane::listTreeOf(int which) const
{
    switch (which) {
    case 0:
        return TreBookmark;
    case 1:
        return TreStore;
    case 2:
        return TreGetThre;
    default:
        return nullptr;
    }
}

ThreadListPage* BoardTreePane::paneListOf(QTreeWidget* tree) const
{
    if (!threadListPane_)
        return nullptr;
    // This turns listTreeOf around, so the tree numbers and those of fixedThreadList have to stay
    // the same. The board tree has no fixed list and gives null.
    for (int which = 0; which < 3; ++which)
        if (tree == listTreeOf(which))
            return threadListPane_->fixedThreadList(which);
    return nullptr;
}

StringList* BoardTreePane::linesOf(QTreeWidget* tree) const
{
    // The result points at the model's own list, so changes made through it take effect at once.
    // The fetched threads belong to the current network: ask again after a network change and do
    // not keep the pointer.
    if (!Ch2Obj)
        return nullptr;
    if (tree == TreBookmark)
        return &Ch2Obj->BookMarkLines;
    if (tree == TreStore)
        return &Ch2Obj->StoreLines;
    if (tree == TreGetThre && Ch2Obj->CurrentNet)
        return &Ch2Obj->CurrentNet->ResLines;
    return nullptr;
}

void BoardTreePane::PgcChange(int index)
{
    QWidget* page = Pgc->widget(index);
    if (!Ch2Obj || !page)
        return;
    // The two lists change places between the favourites and the store: the page's own lines come
    // first, the other's second. The board page needs no filling here.
    if (page == TabBookmark) {
        Ch2Obj->ShowBookmarks(Ch2Obj->BookMarkLines, Ch2Obj->StoreLines, false, paneListOf(TreBookmark),
                              bookmarkTree_.get());
    } else if (page == TabStore) {
        Ch2Obj->ShowBookmarks(Ch2Obj->StoreLines, Ch2Obj->BookMarkLines, false, paneListOf(TreStore),
                              storeTree_.get());
    } else if (page == TabGetThre) {
        if (TCh2Net* net = currentNet())
            net->ShowLogList(logTree_.get(), paneListOf(TreGetThre));
    }
}

void BoardTreePane::showListPage(int which)
{
    QTreeWidget* tree = listTreeOf(which);
    if (!tree)
        return;
    QWidget* page = tree->parentWidget();
    // Setting the page that is already current emits no signal, so the list would not be filled
    // again. That case calls the page change directly.
    if (Pgc->currentWidget() != page)
        Pgc->setCurrentWidget(page);  // runs the page change
    else
        PgcChange(Pgc->currentIndex());
}

// --- threads of the favourites, store and fetched-threads trees ---

bool BoardTreePane::SelectThreadListItemOfNode(QTreeWidget* tree, ThreadListPage* list)
{
    // While a context menu's command runs, the node it was opened on counts; otherwise it is the
    // tree's current one.
    QTreeWidgetItem* node = PopupNode ? PopupNode : tree->currentItem();
    if (!node || !list)
        return false;
    // The list's page is brought up before any row is looked for, because the command that opens a
    // thread works on the thread-list pane after this.
    if (threadListPane_)
        threadListPane_->activatePageQuietly(list);
    const StringList* lines = linesOf(tree);
    const int i = lines ? lines->indexOfObject(node) : -1;
    if (i < 0)
        return false;
    std::string key;
    // A fetched thread's line is indented by its depth, so leading blanks are cut before its name
    // is taken as the key. Favourites and store lines have the address as a field of their own.
    if (tree == TreGetThre) {
        const std::string& line = (*lines)[i];
        const size_t start = line.find_first_not_of(" \t");
        key = lineName(start == std::string::npos ? std::string() : line.substr(start));
    } else {
        key = parseBookmarkLine((*lines)[i]).url;
    }
    // The row whose address is the node's; only where none is, the first
    // whose title and dat name are the node's (two favourites may share
    // both, on two boards).
    const std::string text = TreeWidgetUi::sjisText(node);
    // Remembers the first row that matches by title only, while the loop goes on looking for the
    // exact address. If rows 0 and 3 share title and dat name and row 3 has the node's address,
    // titled is 0 but row 3 is selected.
    int titled = -1;
    for (int row = 0; row < list->rowCount(); ++row) {
        const ThreadListRow r = list->row(row);
        // Cell 8 is read here, so a row needs at least nine cells. The dat name is a quick first
        // test that spares building the address of rows that cannot match.
        if (r.cells.size() < 9 || !containsText(key, r.cells[8]))
            continue;
        if (threadListPane_ && threadListPane_->rowUrl(list, row, 0) == key) {
            list->selectRow(row);
            return true;
        }
        if (titled < 0 && trimText(r.cells[2]) == text)
            titled = row;
    }
    if (titled < 0)
        return false;
    list->selectRow(titled);
    return true;
}

void BoardTreePane::openThreadOfNode(QTreeWidget* tree)
{
    // Without a matching row the command must not run, or it would act on whatever row was
    // selected before.
    if (!SelectThreadListItemOfNode(tree, paneListOf(tree)))
        return;
    // Opening goes through the command, so its enabling decides.
    run("ActThreadListOpen");
}

void BoardTreePane::contextPopup(QTreeWidget* tree, const QPoint& pos)
{
    // A right click makes the node under it current first, because the commands and PopupNode go
    // by the current item. On empty space the former current node stays and the menu applies to
    // it.
    if (QTreeWidgetItem* under = tree->itemAt(pos))
        tree->setCurrentItem(under);
    QMenu* menu = tree == TreBoard ? (isRssNet() ? MnuRSS : MnuBoardList)
                  : tree == TreGetThre ? MnuGetThre
                                       : MnuBookmark;
    PopupNode = tree->currentItem();
    // exec returns only when the menu has closed, so the reset below is queued no earlier than
    // that.
    if (!menu->isEmpty())
        menu->exec(tree->viewport()->mapToGlobal(pos));
    // The chosen command has run by now; the node is let go afterwards, as
    // a posted message would.
    QTimer::singleShot(0, this, [this] { PopupNode = nullptr; });
}

// --- renaming ---

bool BoardTreePane::TreBookmarkEditing(QTreeWidget* tree, QTreeWidgetItem* node) const
{
    if (!node || (tree != TreBookmark && tree != TreStore))
        return false;
    // Only folders can be renamed, and the node's picture is what tells them from threads. The
    // first top-level node is a folder too but keeps its name.
    const int image = TreeWidgetUi::image(node);
    if (image != kImageOpen && image != kImageClosed)
        return false;
    return !(node->parent() == nullptr && tree->indexOfTopLevelItem(node) == 0);
}

void BoardTreePane::TreBookmarkEdited(QTreeWidget* tree, QTreeWidgetItem* node, const QString& name)
{
    // The test is repeated on commit, since the delegate asked it when the editor opened and the
    // tree may have changed in between.
    if (!TreBookmarkEditing(tree, node) || !Ch2Obj)
        return;
    QString shown = name;
    // Tabs separate the fields of a stored line, so one inside the name would shift every field
    // after it.
    shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
    const std::string sjis = qstringToSjis(shown);
    node->setText(0, shown);
    // The caption and its Shift-JIS bytes are set together, so that code going by either form
    // finds the same name.
    node->setData(0, TreeWidgetUi::SjisTextRole, QByteArray(sjis.data(), static_cast<qsizetype>(sjis.size())));
    StringList* lines = linesOf(tree);
    const int i = lines ? lines->indexOfObject(node) : -1;
    if (i < 0)
        return;
    (*lines)[i] = renamedBookmarkLine((*lines)[i], levelOf(node), sjis);
    Ch2Obj->SaveLists(tree == TreBookmark ? 0 : 1);
}

// --- dragging ---

bool BoardTreePane::moveBookmarkNode(QTreeWidget* tree, QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    // Everything that can refuse the move is checked before the first change. After that the tree,
    // the lines and the file follow in this order, and a refused move leaves all three as they
    // were.
    StringList* lines = (tree == TreBookmark || tree == TreStore) ? linesOf(tree) : nullptr;
    if (!lines || !dragged || !target)
        return false;
    const int from = lines->indexOfObject(dragged);
    const int to = lines->indexOfObject(target);
    if (from < 0 || to < 0)
        return false;
    // The first field after the line's indentation says what the target is. A 1 is an entry, and
    // the dragged node goes in front of it; a 0 is a folder, and the node becomes its last child.
    // Anything else stops the move with a message.
    const std::string kind = trimText(ExtractField(std::string_view((*lines)[to]).substr(bookmarkDepth((*lines)[to])), "\t", 0));
    BookmarkDropPlace place;
    if (kind == "1") {
        place = BookmarkDropPlace::Before;
    } else if (kind == "0") {
        place = BookmarkDropPlace::LastChild;
    } else {
        ShowMessageBox("", "Error - " + kind);
        return false;
    }
    BookmarkMovePlan plan;
    if (!planBookmarkMove(bookmarkShape(*lines), from, to, place, plan))
        return false;

    // The tree: the node moves with its subtree, keeping what was open.
    std::vector<QTreeWidgetItem*> open;
    // Taking an item out of the tree loses which nodes were open, so they are collected first. The
    // iterator would run on into the rest of the tree; since a subtree comes in one stretch, the
    // first item outside it ends the loop.
    for (QTreeWidgetItemIterator it(dragged); *it && isWithin(*it, dragged); ++it)
        if ((*it)->isExpanded())
            open.push_back(*it);
    TreeWidgetUi* ui = tree == TreBookmark ? bookmarkTree_.get() : storeTree_.get();
    // Off from the removal until the folders are open again, so that the handlers for opening and
    // closing do not take this for the user's doing.
    ui->setHandlersEnabled(false);
    // Both calls only detach the node and do not delete it. Its address stays the same, and the
    // lines go on using it as their object.
    if (QTreeWidgetItem* parent = dragged->parent())
        parent->removeChild(dragged);
    else
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(dragged));
    if (place == BookmarkDropPlace::LastChild) {
        target->addChild(dragged);
    } else if (QTreeWidgetItem* parent = target->parent()) {
        // The target's index is read after the dragged node is out, which makes it right for moves
        // in both directions. With siblings X, Y, Z and X dropped on Z, Z then has index 1 and the
        // result is Y, X, Z.
        parent->insertChild(parent->indexOfChild(target), dragged);
    } else {
        tree->insertTopLevelItem(tree->indexOfTopLevelItem(target), dragged);
    }
    for (QTreeWidgetItem* item : open)
        item->setExpanded(true);
    ui->setHandlersEnabled(true);
    tree->setCurrentItem(dragged);

    // The lines, in tree order, keep their nodes.
    const std::vector<std::string> moved = applyBookmarkMove(lines->lines(), plan);
    // plan.order[i] is the old index of the line that now stands at i, so each line gets back the
    // node it had. The objects are read from the old list, which is why it is replaced only after
    // the loop.
    StringList rebuilt;
    for (size_t i = 0; i < moved.size(); ++i)
        rebuilt.addObject(moved[i], lines->object(plan.order[i]));
    *lines = std::move(rebuilt);
    Ch2Obj->SaveLists(tree == TreBookmark ? 0 : 1);
    return true;
}

void BoardTreePane::dropThreadRow(QTreeWidget* tree, QTreeWidgetItem* at)
{
    if (!Ch2Obj || (tree != TreBookmark && tree != TreStore))
        return;
    // A drop on empty space goes to the first top-level node. An empty tree has none, and then no
    // node is made current.
    QTreeWidgetItem* node = at ? at : tree->topLevelItem(0);
    if (node) {
        tree->setCurrentItem(node);
        tree->viewport()->update();
    }
    // The drag's data is not read: the row meant is the one selected on the thread-list pane's
    // active page. Without a selected row nothing happens.
    ThreadListPage* page = threadListPane_ ? threadListPane_->activePage() : nullptr;
    const int row = page ? page->selectedRow() : -1;
    if (row < 0)
        return;
    const std::string url = threadListPane_->rowUrl(page, row, 0);
    std::string host, board, datFile, dir, option;
    if (Ch2Obj->ParseUrl(url, host, board, datFile, dir, option) != 2)
        return;
    // The address is put together again from its parsed parts, so the thread is looked up by one
    // uniform form however the row spelled it.
    TCh2Thread* thread = Ch2Obj->FindOrCreateThread(TCh2Object::MakeUrl(host, board, dir, datFile), host, board);
    if (!thread)
        return;
    Ch2Obj->ToggleBookmark(thread, tree == TreBookmark ? 0 : 1);
    // A thread object that no tab shows was made for this alone.
    if (!thread->Freed && !thread->Browser)
        thread->Free();
}

bool BoardTreePane::TreBookmarkDragOver(QTreeWidget* tree, QDragMoveEvent* event)
{
    const bool own = event->source() == tree;
    if (!own && !isThreadRowDrag(event->source())) {
        event->ignore();
        return false;
    }
    // Ctrl only changes the cursor; the drop does the same either way.
    event->setDropAction((event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
    // The source is kept only for the tree's own nodes. For rows from a thread list it is null,
    // and Timer1Timer then stops without scrolling.
    dragSource_ = own ? tree : nullptr;
    dragTree_ = tree;

    DragScroll = 0;
    if (QTreeWidgetItem* target = tree->itemAt(event->position().toPoint())) {
        const QRect r = tree->visualItemRect(target);
        const int h = r.height();
        // With rows 20 high and a viewport of 200, a row ending below 140 scrolls down (2) and one
        // starting above 60 scrolls up (1). The lower edge is tested first, so it wins in a tree
        // so short that both hold.
        if (r.bottom() > tree->viewport()->height() - kScrollRows * h)
            DragScroll = 2;
        else if (r.top() < kScrollRows * h)
            DragScroll = 1;
    }
    if (DragScroll != 0) {
        // A running timer is not started again: that would begin its interval anew at each move of
        // the pointer, and a drag in steady motion would put off the next tick.
        if (!Timer1->isActive())
            Timer1->start();
    } else {
        Timer1->stop();
    }
    return true;
}

void BoardTreePane::TreBookmarkDragDrop(QTreeWidget* tree, QDropEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->source() == tree) {
        // The item view reads a move as "remove the source": the drop is
        // taken as a copy and the move made here.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // The press that began the drag made the dragged node current, so it is taken from there.
        // Over empty space the target is null and moveBookmarkNode changes nothing.
        moveBookmarkNode(tree, tree->currentItem(), tree->itemAt(pos));
    } else if (isThreadRowDrag(event->source())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        dropThreadRow(tree, tree->itemAt(pos));
    } else {
        event->ignore();
    }
    // Runs after a refused drop too, so neither the timer nor the drag pointers outlast the drag.
    TreBookmarkEndDrag(tree);
}

void BoardTreePane::TreBookmarkEndDrag(QTreeWidget* tree)
{
    Timer1->stop();
    DragScroll = 0;
    dragSource_ = nullptr;
    dragTree_ = nullptr;
    tree->viewport()->update();
    // Back to the left edge, in case the view moved sideways during the drag.
    tree->horizontalScrollBar()->setValue(0);
}

void BoardTreePane::Timer1Timer()
{
    QTreeWidget* tree = nullptr;
    if (isVisible()) {
        QWidget* page = Pgc->currentWidget();
        // Only the tree on the page in front can scroll. The fetched threads take no drops and
        // give null, which stops the timer below.
        tree = page == TabBoard ? TreBoard : page == TabBookmark ? TreBookmark : page == TabStore ? TreStore : nullptr;
    }
    // Only a tree's own node dragged over it scrolls it, one row a tick.
    if (!tree || dragSource_ != tree || dragTree_ != tree || DragScroll == 0) {
        Timer1->stop();
        return;
    }
    // The topmost visible row is the reference: scrolling up puts the row above it at the top,
    // scrolling down the one below it.
    QTreeWidgetItem* top = tree->itemAt(0, 0);
    QTreeWidgetItem* next = top ? (DragScroll == 1 ? tree->itemAbove(top) : tree->itemBelow(top)) : nullptr;
    if (!next) {
        Timer1->stop();
        return;
    }
    const int before = tree->verticalScrollBar()->value();
    tree->scrollToItem(next, QAbstractItemView::PositionAtTop);
    // Near the end there is still a next row, but the bar cannot go further. An unchanged value
    // shows this, and the timer stops until the next drag move.
    if (tree->verticalScrollBar()->value() == before) {
        Timer1->stop();
        return;
    }
    tree->viewport()->update();
}

// --- events ---

bool BoardTreePane::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == Pgc->tabBar()) {
        // With the setting on, the wheel event is swallowed so that the tab bar does not also step
        // by itself. With it off, the tab bar handles the wheel in its own way.
        if (type == QEvent::Wheel && Cfg.Main.WheelTabChange) {
            stepToVisibleTab(Pgc, static_cast<QWheelEvent*>(event)->angleDelta().y() < 0);
            return true;
        }
        return false;
    }
    // Enter on a tree.
    if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* tree = qobject_cast<QTreeWidget*>(watched);
        if (tree && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            QTreeWidgetItem* node = tree->currentItem();
            if (tree == TreBoard) {
                if (node && levelOf(node) == 1) {
                    openSelectedBoard();
                    return true;
                }
                // Enter on a category is passed on to the tree. The other three trees swallow the
                // key even where it opens nothing.
                return false;
            }
            if (node && node->parent()) {
                openThreadOfNode(tree);
            }
            return true;
        }
        return false;
    }
    // The trees' viewports.
    QTreeWidget* tree = nullptr;
    // One filter serves the tab bar, the trees and their viewports, so the watched object has to
    // be matched to its tree before the event means anything.
    for (QTreeWidget* t : {TreBoard, TreBookmark, TreStore, TreGetThre})
        if (watched == t->viewport())
            tree = t;
    if (!tree)
        return QWidget::eventFilter(watched, event);
    switch (type) {
    case QEvent::Wheel:
        return focusOnWheel(tree);
    case QEvent::MouseMove:
        if (tree == TreBoard)
            TreBoardMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
    // The hint's node is forgotten when the pointer leaves, so coming back to the same row shows
    // the hint again.
    case QEvent::Leave:
        if (tree == TreBoard)
            HintNode = nullptr;
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // A drag enter event is a kind of drag move event in Qt, so one cast serves both. The
        // event is swallowed even when the drag was refused, or the view's own handling would have
        // its say after ours.
        if (tree == TreBookmark || tree == TreStore) {
            TreBookmarkDragOver(tree, static_cast<QDragMoveEvent*>(event));
            return true;
        }
        return false;
    case QEvent::DragLeave:
        if (tree == TreBookmark || tree == TreStore) {
            // The source and tree of the drag are kept, as the pointer may come back; the next
            // move over the tree sets the scroll direction again.
            DragScroll = 0;
            Timer1->stop();
            tree->viewport()->update();
        }
        return false;
    case QEvent::Drop:
        // The drop must not reach the item view, which would insert its own copy of the dragged
        // items beside the move made here.
        if (tree == TreBookmark || tree == TreStore) {
            TreBookmarkDragDrop(tree, static_cast<QDropEvent*>(event));
            return true;
        }
        return false;
    default:
        return false;
    }
}

void BoardTreePane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The settings are read each time the pane appears, so a colour changed while it was hidden
    // shows then.
    applySettings();
}

void BoardTreePane::applySettings()
{
    const QColor background = windowsColorToQColor(Cfg.Frm_A.BkColor_A);
    for (QTreeWidget* tree : {TreBoard, TreBookmark, TreStore, TreGetThre}) {
        QPalette palette = tree->palette();
        // Base is the colour item views paint behind their rows. The palette is a changed copy of
        // the tree's own, so its other colours stay.
        palette.setColor(QPalette::Base, background);
        tree->setPalette(palette);
    }
}

void BoardTreePane::fillMenus(const std::function<QAction*(const char* name)>& actionByName)
{
    auto fill = [&](QMenu* menu, std::initializer_list<const char*> names) {
        // Clearing first lets the menus be filled again without doubled entries. The named actions
        // are only added, not owned by the menu, so clearing does not delete them.
        menu->clear();
        for (const char* name : names) {
            // An empty name stands for a separator, and a name without an action leaves no entry.
            if (!*name) {
                menu->addSeparator();
            } else if (QAction* a = actionByName(name)) {
                menu->addAction(a);
            }
        }
    };
    fill(MnuBoardList, {"ActBoardlistOpen", "ActBoardlistOpenEX", "ActBoardlistBrowser", "ActBoardlistAddBoardButton",
                        "ActBoardlistAddBBM", "ActBoardListUrlChange", "ActBoardlistAdd", "ActBoardlistAllFolderOpen",
                        "ActBoardlistAllFolderClose", "ActBoardlistDelete"});
    fill(MnuBookmark, {"ActCtrlRound", "ActBoardlistOpen", "ActBoardlistThreadOpen", "ActBoardlistThreadOpenEX",
                       "ActBoardlistFolder", "ActBoardlistRelease", "ActCtrlRoundStore", "",
                       "ActBoardlistAllFolderOpen", "ActBoardlistAllFolderClose", "ActBoardlistDelete"});
    fill(MnuGetThre, {"ActBoardlistOpen", "ActBoardlistOpenEX", "ActBoardlistThreadOpen", "ActBoardlistThreadOpenEX", "",
                      "ActBoardlistAllFolderOpen", "ActBoardlistAllFolderClose", "ActBoardlistDelete",
                      "ActBoardlistDeleteAll"});
    fill(MnuRSS, {"ActRSSEntry", "ActBoardlistDelete", "ActRSSEdit", "ActBoardlistAllFolderOpen",
                  "ActBoardlistAllFolderClose"});
}

BoardTreePane* installBoardTreePane(QMainWindow* window, QDockWidget* dock)
{
    QWidget* holder = dock->widget();
    // A widget or box layout the dock already has is used again, and only what is missing is made,
    // so the pane joins whatever the holder contains.
    if (!holder) {
        holder = new QWidget(dock);
        dock->setWidget(holder);
    }
    auto* layout = qobject_cast<QVBoxLayout*>(holder->layout());
    if (!layout) {
        layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    auto* pane = new BoardTreePane(holder);
    layout->addWidget(pane);

    auto* bar = new BoardButtonBar(window);
    bar->setNetworkMenu(pane->MnuNowNet);
    // The three hooks keep the plain pane pointer, so the pane has to live as long as the bar can
    // call them.
    bar->onButtonClick = [pane](const std::string& hint, QObject* sender) { pane->BoardButtonClick(hint, sender); };
    bar->onDeleteButton = [pane](const std::string& caption) { pane->MnuBoardButControlDeleteClick(caption); };
    bar->onOrderChanged = [pane](const std::vector<std::string>& captions) { pane->boardButtonsReordered(captions); };
    window->addToolBar(Qt::TopToolBarArea, bar);
    return pane;
}

void linkPanes(BoardTreePane* boardTree, TFrmB* threadList)
{
    // Each pane holds a pointer to the other, and both are set here. Until then the tree pane has
    // no thread lists to select rows in, and a click on a thread opens nothing.
    boardTree->setThreadListPane(threadList);
    threadList->setBoardTreePane(boardTree);
}
