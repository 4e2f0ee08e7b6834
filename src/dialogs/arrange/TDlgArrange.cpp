/*
 * Shows the favourites and the thread store as two trees in a modal window and turns the
 * rearranged trees back into lists. Showing the window queues BuildTrees, which copies both lists
 * and fills the trees; each node keeps its line's bytes and its index in the copy. Drops and
 * removals change only the trees, with ArrangeTree handling the mouse and TDlgArrange deciding
 * what may move, while a new folder also enters its list at once. Closing merges trees, copies and
 * current lists and saves the result, unless the edits are discarded. Origin indexes and copies
 * must therefore change together.
 */
#include "dialogs/arrange/TDlgArrange.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <functional>

#include "dialogs/SavedPlacement.h"
#include "model/lists/BookmarkTree.h"
#include "model/lists/TreeListPair.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/TitleFit.h"
#include "platform/desktop/WindowPlace.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/MessageBox.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "view/look/TreeImages.h"

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }
QString q(const std::string& sjis) { return sjisToQString(sjis); }

// The line's bytes in Shift_JIS, without indent. They are kept as a QByteArray so that the line is
// written back unchanged, with no trip through QString; the visible text is only a converted
// title.
constexpr int kFieldsRole = Qt::UserRole + 1;
// Which list's copy a node's line came from, and its index there; a node
// made in the window has none.
constexpr int kOriginListRole = Qt::UserRole + 2;
constexpr int kOriginIndexRole = Qt::UserRole + 3;
// Marks a drag as the organiser's own. The data under it is empty: the drop reads the nodes from
// the source tree's selection.
constexpr const char* kMime = "application/x-zavel2-arrange-nodes";

// Only the first top-level item counts as the root. Any further top-level item can be dragged and
// removed like other nodes.
bool isRoot(const QTreeWidget* tree, const QTreeWidgetItem* n)
{
    return tree->topLevelItemCount() > 0 && n == tree->topLevelItem(0);
}

bool inSubtreeOf(const QTreeWidgetItem* n, const QTreeWidgetItem* top)
{
    // The walk starts at n itself, so a node lies in its own subtree. dropNodes relies on this to
    // refuse a drop onto the dragged node as well as onto its descendants.
    for (const QTreeWidgetItem* p = n; p; p = p->parent())
        if (p == top)
            return true;
    return false;
}

QIcon iconFor(const BookmarkFields& f, bool store)
{
    if (f.isFolder())
        return treeImage(BookmarkImage::FolderOpen);
    // A thread as the trees show one their board's list does not hold.
    return treeImage(bookmarkStatePicture(0, 0, !store, store));
}

// A deep copy of node (text, icons, fields, children in order).
QTreeWidgetItem* cloneSubtree(const QTreeWidgetItem* node) { return node->clone(); }

// Takes n out together with its children but does not delete it. Until it is inserted again no
// tree owns it, so the caller must put it back, as each branch after the call in dropNodes does.
void detach(QTreeWidgetItem* n)
{
    if (QTreeWidgetItem* p = n->parent())
        p->removeChild(n);
    else if (QTreeWidget* t = n->treeWidget())
        t->takeTopLevelItem(t->indexOfTopLevelItem(n));
}

}  // namespace

// --- the tree ---

ArrangeTree::ArrangeTree(TDlgArrange* owner, QWidget* parent) : QTreeWidget(parent), owner_(owner)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    setAutoScroll(false);  // the organiser's own scroll below
    scrollTimer_ = new QTimer(this);
    scrollTimer_->setInterval(100);
    connect(scrollTimer_, &QTimer::timeout, this, [this] {
        QScrollBar* bar = verticalScrollBar();
        const int before = bar->value();
        // The slider clamps the value to its range, so a value that did not change means the end
        // was reached, in either direction.
        bar->setValue(before + (ScrollDirection == 1 ? -1 : 1) * bar->singleStep());
        if (bar->value() == before)
            scrollTimer_->stop();  // the end is reached
    });
    // Selections only among siblings.
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        QTreeWidgetItem* cur = currentItem();
        if (!cur)
            return;
        // This is a copy of the selection, so the loop stays valid while it deselects. Each
        // setSelected(false) raises the signal again and runs this handler nested; that ends once
        // only siblings of the current item are left, and the outer loop then finds nothing more
        // to change.
        const QList<QTreeWidgetItem*> sel = selectedItems();
        for (QTreeWidgetItem* n : sel)
            if (n->parent() != cur->parent())
                n->setSelected(false);
    });
}

void ArrangeTree::startDrag(Qt::DropActions)
{
    // With nothing to drag, or with the root among the nodes, no drag begins at all.
    if (!owner_->canDrag(this))
        return;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMime), QByteArray());
    drag->setMimeData(mime);
    // The drop does all the work; nothing is removed here afterwards.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // exec returns only when the drag is over, however it ended, so a scroll still running in this
    // tree is stopped here even if no drop or leave event did it.
    scrollTimer_->stop();
    horizontalScrollBar()->setValue(0);
}

bool ArrangeTree::acceptsDrag(QDropEvent* e, ArrangeTree** source) const
{
    // The source is null for a drag from another program, and the cast gives null for any other
    // kind of widget, so only nodes of an ArrangeTree get through.
    auto* src = qobject_cast<ArrangeTree*>(e->source());
    if (!src || !e->mimeData()->hasFormat(QString::fromLatin1(kMime)))
        return false;
    if (source)
        *source = src;
    // Asked about the source tree, not this one, because the source holds the nodes that would
    // move.
    return owner_->canDrag(src);
}

void ArrangeTree::dragEnterEvent(QDragEnterEvent* e)
{
    if (!acceptsDrag(e, nullptr)) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
}

void ArrangeTree::dragMoveEvent(QDragMoveEvent* e)
{
    const QPoint pos = e->position().toPoint();
    QTreeWidgetItem* target = itemAt(pos);
    // Empty space below the last row has no item and so takes no drop; the cursor shows that, and
    // the scroll stops with it.
    if (!acceptsDrag(e, nullptr) || !target) {
        e->ignore();
        scrollTimer_->stop();
        return;
    }
    // This sets the cursor the user sees. The drop itself reads the Ctrl key again, and within one
    // tree dropNodes moves the nodes whatever the key says.
    e->setDropAction((e->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    e->accept();
    const QRect r = visualItemRect(target);
    // At least 1, so that the scroll bands below never shrink to nothing. With rows 20 high in a
    // view 400 high, a row whose bottom lies past 340 scrolls down and one whose top lies above 60
    // scrolls up. The lower band is tested first and wins in a view so short that both apply.
    const int h = std::max(1, r.height());
    ScrollDirection = 0;
    if (r.bottom() > viewport()->height() - 3 * h)
        ScrollDirection = 2;
    else if (r.top() < 3 * h)
        ScrollDirection = 1;
    if (ScrollDirection != 0)
        scrollTimer_->start();
    else
        scrollTimer_->stop();
}

void ArrangeTree::dragLeaveEvent(QDragLeaveEvent* e)
{
    scrollTimer_->stop();
    QTreeWidget::dragLeaveEvent(e);
}

void ArrangeTree::dropEvent(QDropEvent* e)
{
    scrollTimer_->stop();
    ArrangeTree* source = nullptr;
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    if (!acceptsDrag(e, &source) || !target) {
        e->ignore();
        return;
    }
    owner_->dropNodes(source, this, target, e->modifiers() & Qt::ControlModifier);
    e->setDropAction(Qt::CopyAction);  // the source keeps what the drop left it
    e->accept();
}

void ArrangeTree::focusInEvent(QFocusEvent* e)
{
    QTreeWidget::focusInEvent(e);
    // Moves the organiser's notion of the active tree here; the folder and remove commands work on
    // that tree.
    owner_->TreeEnter(this);
}

// --- the window ---

TDlgArrange::TDlgArrange(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(u("お気に入り/スレッド倉庫の整理"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    auto action = [this](const char* name, const char* caption, const char* hint) {
        QAction* a = ToolBar1->addAction(u(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(u(hint));
        a->setStatusTip(u(hint));
        return a;
    };
    ActCloseEx = action("ActCloseEx", "閉じる(&X)", "閉じる");
    ActClose = action("ActClose", "編集を反映せずに閉じる(&C)", "編集を反映せずに閉じる");
    ToolBar1->addSeparator();
    ActFolder = action("ActFolder", "フォルダ作成(&N)", "フォルダ作成");
    ActRemove = action("ActRemove", "解除(&D)", "解除");
    ToolBar1->addSeparator();
    ActModify = action("ActModify", "再構築(&M)...", "再構築");
    layout->addWidget(ToolBar1);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    // Builds one half of the splitter and hands the label and the tree back through the two
    // reference parameters, so the members are set before the connections below use them.
    auto side = [this](const char* caption, QLabel*& label, ArrangeTree*& tree, const char* name) {
        auto* panel = new QWidget(Splitter1);
        auto* v = new QVBoxLayout(panel);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        label = new QLabel(u(caption), panel);
        label->setAutoFillBackground(true);
        label->setStyleSheet(QStringLiteral("background: black; color: rgb(0,255,0); padding: 2px;"));
        v->addWidget(label);
        tree = new ArrangeTree(this, panel);
        tree->setObjectName(QString::fromLatin1(name));
        v->addWidget(tree, 1);
        return panel;
    };
    QWidget* left = side("お気に入り", PnlBookmark, TreBookmark, "TreBookmark");
    side("スレッド倉庫", PnlStore, TreStore, "TreStore");
    layout->addWidget(Splitter1, 1);
    StatusBar = new QStatusBar(this);
    layout->addWidget(StatusBar);

    // Held in a function object so that the prompt can be replaced. On cancel, name is left as the
    // caller passed it.
    askFolderName = [this](std::string& name) {
        QString text = q(name);
        const bool ok = askLineFittingTitle(this, QString::fromLatin1(kDefaultMessageCaption), u("フォルダ名"), text);
        if (ok)
            name = qstringToSjis(text);
        return ok;
    };

    connect(ActCloseEx, &QAction::triggered, this, [this] { close(); });
    // The flag must be set before close(), which runs closeEvent at once, and closeEvent decides
    // by it whether to save.
    connect(ActClose, &QAction::triggered, this, [this] {
        DiscardEdits = true;
        close();
    });
    connect(ActFolder, &QAction::triggered, this, [this] { ActFolderExecute(); });
    connect(ActRemove, &QAction::triggered, this, [this] { ActRemoveExecute(); });
    connect(ActModify, &QAction::triggered, this, [] {
        SayNotBuiltYet("再構築");
        uiMessageBox("Zavel2", sj("未実装"));
    });
    connect(TreBookmark, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* n) { TreBookmarkChange(n); });

    // Place and size, and the width of the favourites side.
    const SplitWindowBounds& b = Cfg.Arrange;
    // Without a saved width there is no saved place either, so the window starts a little down and
    // to the right of its owner.
    if (owner && b.Form_Width <= 0)
        move(owner->x() + 100, owner->y() + 100);
    applySavedPlacement(this, b, QSize(450, 400));
    // At least as wide as the tool bar at the user's font: narrower, the
    // last commands would hide behind the overflow button.
    if (const int bar = ToolBar1->sizeHint().width(); width() < bar)
        resize(bar, height());
    // The right side gets what is left, but at least 50: with a width of 450 the default gives 215
    // and 235, while a saved split of 430 asks for 430 and 50 and leaves the splitter to fit them
    // in.
    const int split = b.Form_Split > 0 ? b.Form_Split : 215;
    Splitter1->setSizes({split, std::max(50, width() - split)});
    (void)left;

    // BuildTrees takes both copies afresh, and the origin indexes in the nodes refer to those
    // later ones.
    if (Ch2Obj) {
        BookmarkBackup.lines() = Ch2Obj->BookMarkLines.lines();
        StoreBackup.lines() = Ch2Obj->StoreLines.lines();
    }
}

TDlgArrange::~TDlgArrange() = default;

bool TDlgArrange::isFolder(const QTreeWidgetItem* node)
{
    return node && parseBookmarkLine(fieldsOf(node)).isFolder();
}

std::string TDlgArrange::fieldsOf(const QTreeWidgetItem* node)
{
    const QByteArray b = node->data(0, kFieldsRole).toByteArray();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

void TDlgArrange::buildTree(QTreeWidget* tree, const StringList& lines, bool store)
{
    tree->clear();
    const BookmarkShape shape = bookmarkShape(lines);
    std::vector<QTreeWidgetItem*> nodes(static_cast<size_t>(lines.count()), nullptr);
    for (int i = 0; i < lines.count(); ++i) {
        const std::string& line = lines[i];
        size_t cut = 0;
        while (cut < line.size() && (line[cut] == '\t' || line[cut] == ' '))
            ++cut;
        const std::string fields = line.substr(cut);
        const BookmarkFields f = parseBookmarkLine(fields);
        // A parent stands before its children in the list, so its node is already in nodes when a
        // child asks for it. A line without a parent becomes a top-level item.
        const int parent = shape.parent[static_cast<size_t>(i)];
        QTreeWidgetItem* node = parent >= 0 && nodes[static_cast<size_t>(parent)]
                                    ? new QTreeWidgetItem(nodes[static_cast<size_t>(parent)])
                                    : new QTreeWidgetItem(tree);
        node->setText(0, q(f.title));
        node->setIcon(0, iconFor(f, store));
        node->setData(0, kFieldsRole, QByteArray(fields.data(), static_cast<qsizetype>(fields.size())));
        node->setData(0, kOriginListRole, store ? 1 : 0);
        // The index counts lines of the copy, so the tree must be built from the same StringList
        // that arrangedLists later passes as that copy.
        node->setData(0, kOriginIndexRole, i);
        nodes[static_cast<size_t>(i)] = node;
    }
}

std::vector<std::string> TDlgArrange::treeLines(const QTreeWidget* tree)
{
    std::vector<std::string> out;
    std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* n, int level) {
        out.push_back(std::string(static_cast<size_t>(level), '\t') + fieldsOf(n));
        for (int i = 0; i < n->childCount(); ++i)
            walk(n->child(i), level + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return out;
}

std::vector<ArrangedNode> TDlgArrange::treeNodes(const QTreeWidget* tree)
{
    std::vector<ArrangedNode> out;
    std::function<void(const QTreeWidgetItem*, int, int)> walk = [&](const QTreeWidgetItem* n, int level, int parent) {
        ArrangedNode a;
        a.level = level;
        a.parent = parent;
        // A node made in the window has no value under this role until writeNewFolder sets one.
        // The validity test keeps it apart from list 0, since toInt on an invalid value also gives
        // 0.
        const QVariant list = n->data(0, kOriginListRole);
        a.originList = list.isValid() ? list.toInt() : -1;
        a.originIndex = list.isValid() ? n->data(0, kOriginIndexRole).toInt() : -1;
        a.fields = fieldsOf(n);
        // Taken before push_back, so it is the index this node is about to get: the root gets 0,
        // its first child 1, and that child's own children name 1 as their parent. An index is
        // kept rather than a reference because the vector may reallocate as the walk goes on.
        const int self = static_cast<int>(out.size());
        out.push_back(std::move(a));
        for (int i = 0; i < n->childCount(); ++i)
            walk(n->child(i), level + 1, self);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0, -1);
    return out;
}

ArrangedLists TDlgArrange::arrangedLists() const
{
    // Empty lists here mean that there is no model. saveArranged tests for that first, so they are
    // never written out.
    if (!Ch2Obj)
        return {};
    const std::vector<ArrangedNode> trees[2] = {treeNodes(TreBookmark), treeNodes(TreStore)};
    const StringList* const copies[2] = {&BookmarkBackup, &StoreBackup};
    const StringList* const live[2] = {&Ch2Obj->BookMarkLines, &Ch2Obj->StoreLines};
    return mergeArrangedTrees(trees, copies, live);
}

QList<QTreeWidgetItem*> TDlgArrange::selectedInOrder(const QTreeWidget* tree)
{
    QList<QTreeWidgetItem*> out;
    QTreeWidgetItem* cur = tree->currentItem();
    // Falls back to the current item when nothing is selected. With neither, the result is empty,
    // and canDrag then says no.
    QList<QTreeWidgetItem*> sel = tree->selectedItems();
    if (sel.isEmpty() && cur)
        sel.push_back(cur);
    // Tree order: by index among the shared parent.
    std::sort(sel.begin(), sel.end(), [tree](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const QModelIndex ia = tree->indexFromItem(a), ib = tree->indexFromItem(b);
        // Siblings compare by row, which holds even when they are scrolled out of sight. Nodes
        // with different parents compare by their place on the screen; the filter below normally
        // drops those that are not siblings of the current item.
        if (a->parent() == b->parent())
            return ia.row() < ib.row();
        return tree->visualItemRect(a).top() < tree->visualItemRect(b).top();
    });
    // A single selected node is kept even when the current item has another parent, as there is
    // nothing for it to conflict with.
    for (QTreeWidgetItem* n : sel)
        if (!cur || n->parent() == cur->parent() || sel.size() == 1)
            out.push_back(n);
    return out;
}

bool TDlgArrange::canDrag(const QTreeWidget* source) const
{
    const QList<QTreeWidgetItem*> nodes = selectedInOrder(source);
    if (nodes.isEmpty())
        return false;
    for (const QTreeWidgetItem* n : nodes)
        if (isRoot(source, n))
            return false;  // the root folder stays where it is
    return true;
}

void TDlgArrange::dropNodes(QTreeWidget* source, QTreeWidget* dropTree, QTreeWidgetItem* target, bool copy)
{
    if (!source || !dropTree || !target || !canDrag(source))
        return;
    const bool folderTarget = isFolder(target);
    // Fetched once before the loop, because moving or deleting a node changes the selection it is
    // read from.
    const QList<QTreeWidgetItem*> nodes = selectedInOrder(source);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        QTreeWidgetItem* node = *it;
        if (source == dropTree) {
            // Within one tree a drop always moves; never into itself.
            if (inSubtreeOf(target, node))
                continue;
            detach(node);
            if (folderTarget) {
                target->addChild(node);
            } else if (QTreeWidgetItem* p = target->parent()) {
                // The index is looked up after the detach, since taking out an earlier sibling
                // shifts target. With node at 1 and target at 3, target stands at 2 by now, and
                // node goes in at 2, directly before it.
                p->insertChild(p->indexOfChild(target), node);
            } else {
                dropTree->insertTopLevelItem(dropTree->indexOfTopLevelItem(target), node);
            }
            node->setSelected(true);
        } else {
            // The clone carries the origin list and index too. A thread dragged from the store
            // into the favourites still names its store line, so the list a node came from and the
            // tree it stands in can differ.
            QTreeWidgetItem* made = cloneSubtree(node);
            if (folderTarget) {
                // The nodes come last to first and each goes in at 0, so A, B, C end up in that
                // order ahead of the folder's earlier children.
                target->insertChild(0, made);
                target->setExpanded(true);
            } else if (QTreeWidgetItem* p = target->parent()) {
                p->addChild(made);
            } else {
                dropTree->addTopLevelItem(made);
            }
            // Expansion is kept by the view, not by the item, so it can only be set after the
            // clone is in the tree, and it has to be set again for each level.
            made->setExpanded(true);
            std::function<void(QTreeWidgetItem*)> expandAll = [&](QTreeWidgetItem* n) {
                n->setExpanded(true);
                for (int i = 0; i < n->childCount(); ++i)
                    expandAll(n->child(i));
            };
            expandAll(made);
            // Deleting here cannot free a node still waiting in the loop: the nodes are siblings,
            // so none lies inside another's subtree.
            if (!copy)
                delete node;  // a move: the dragged node goes with its subtree
        }
    }
    if (source == dropTree)
        if (QTreeWidgetItem* cur = dropTree->currentItem(); cur && cur->childCount() > 0)
            cur->setExpanded(true);
    source->viewport()->update();
    dropTree->viewport()->update();
}

void TDlgArrange::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Show events can come more than once. buildQueued_ covers the time until the queued call
    // runs, built_ the time after it; a second build would throw away the user's edits.
    if (built_ || buildQueued_)
        return;
    buildQueued_ = true;
    // The trees are filled once the window is on the screen.
    QMetaObject::invokeMethod(this, [this] { BuildTrees(); }, Qt::QueuedConnection);
}

void TDlgArrange::BuildTrees()
{
    if (built_)
        return;
    // Set before the trees are filled. From here on closing may save, whereas a window closed
    // before this point has empty trees that must not replace the lists.
    built_ = true;
    StatusBar->showMessage(u("しばらくお待ち下さい"));
    if (Ch2Obj) {
        // The trees stand for these copies; applying later brings the edits
        // into the lists as they are by then.
        BookmarkBackup = Ch2Obj->BookMarkLines;
        StoreBackup = Ch2Obj->StoreLines;
        buildTree(TreBookmark, BookmarkBackup, false);
        buildTree(TreStore, StoreBackup, true);
    }
    for (QTreeWidget* t : {static_cast<QTreeWidget*>(TreBookmark), static_cast<QTreeWidget*>(TreStore)}) {
        t->expandAll();
        if (t->topLevelItemCount() > 0)
            t->setCurrentItem(t->topLevelItem(0));
    }
    // Also clears the line that TreBookmarkChange put up when the root became the current item
    // just above.
    StatusBar->clearMessage();
}

void TDlgArrange::TreBookmarkChange(QTreeWidgetItem* node)
{
    if (!node)
        return;
    const BookmarkFields f = parseBookmarkLine(fieldsOf(node));
    if (f.isFolder())
        StatusBar->showMessage(u("[フォルダ] ") + q(f.title));
    else
        StatusBar->showMessage("[" + q(f.boardName) + "] " + q(f.url));
}

void TDlgArrange::TreeEnter(QTreeWidget* tree)
{
    // Remembers the tree that last had the focus, so the commands still know their tree after the
    // focus has gone elsewhere. The brighter caption shows the user which one it is.
    focused_ = tree;
    const QString lime = QStringLiteral("background: black; color: rgb(0,255,0); padding: 2px;");
    const QString green = QStringLiteral("background: black; color: rgb(0,128,0); padding: 2px;");
    PnlBookmark->setStyleSheet(tree == TreBookmark ? lime : green);
    PnlStore->setStyleSheet(tree == TreStore ? lime : green);
}

bool TDlgArrange::saveArranged()
{
    if (!Ch2Obj)
        return true;
    ArrangedLists merged = arrangedLists();
    StringList favourites, store;
    favourites.lines() = std::move(merged.favourites);
    store.lines() = std::move(merged.store);
    // Memory follows the files only when they were written: lists in memory
    // that the files do not hold would reach one file alone at its next save.
    if (!saveTreeListPair(Cfg.ConfPath, favourites, store)) {
        ShowMessageBox("", sj("次のファイルを保存できませんでした。") + "\n" + diskNameToSjis(Cfg.ConfPath) +
                               "BookMark.txt\n" + diskNameToSjis(Cfg.ConfPath) + "Store.txt");
        return false;
    }
    // The merged lists replace the old ones only after both have been saved, so a failed save
    // leaves the lists in memory as they were.
    Ch2Obj->BookMarkLines = std::move(favourites);
    Ch2Obj->StoreLines = std::move(store);
    return true;
}

void TDlgArrange::ActFolderExecute()
{
    QTreeWidget* tree = focused_;
    // No tree is active until one has had the focus, and then the command does nothing.
    if (!tree || !tree->currentItem())
        return;
    QTreeWidgetItem* sel = tree->currentItem();
    // With a folder current the new one goes inside it, with a thread current beside it under the
    // same parent. In both cases it is added as the last child.
    QTreeWidgetItem* parent = isFolder(sel) ? sel : sel->parent();
    std::string name = sj("新規フォルダ");
    if (!askFolderName || !askFolderName(name))
        return;
    // Taken as typed: an empty name is a name too.
    const std::string fields = bookmarkFolderLine(0, name);
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    node->setText(0, q(name));
    node->setIcon(0, treeImage(BookmarkImage::FolderOpen));
    node->setData(0, kFieldsRole, QByteArray(fields.data(), static_cast<qsizetype>(fields.size())));
    tree->clearSelection();
    tree->setCurrentItem(node);
    tree->scrollToItem(node);
    // Before the trees are built there is no copy for them to match. The node then keeps no
    // origin, and treeNodes reports it as made in the window.
    if (Ch2Obj && built_)
        writeNewFolder(tree == TreStore ? 1 : 0, node);
}

bool TDlgArrange::writeNewFolder(int list, QTreeWidgetItem* node)
{
    // The folder alone goes into its list, in memory and in the file, at
    // once. The other edits wait for the apply: a file written with them
    // beside lists in memory without them would, at the list's next save,
    // stand beside a file of the other list that has not got them, and a
    // thread moved across would be in both files or in neither.
    StringList& copy = list == 1 ? StoreBackup : BookmarkBackup;
    StringList& live = list == 1 ? Ch2Obj->StoreLines : Ch2Obj->BookMarkLines;
    // Under the nearest folder above it that stands in that list, else
    // under the list's root.
    const std::vector<int> toLive = matchCopyToLive(copy, live);
    int inCopy = -1, inLive = -1;
    for (QTreeWidgetItem* p = node->parent(); p && inCopy < 0; p = p->parent()) {
        const QVariant from = p->data(0, kOriginListRole);
        // A folder dragged over from the other list stands in this tree but not in this list, so
        // the search goes on to the folder above it.
        if (!from.isValid() || from.toInt() != list)
            continue;
        const int i = p->data(0, kOriginIndexRole).toInt();
        if (i >= 0 && i < copy.count() && toLive[static_cast<size_t>(i)] >= 0) {
            inCopy = i;
            inLive = toLive[static_cast<size_t>(i)];
        }
    }
    const std::string fields = fieldsOf(node);
    // Copy and current list may differ by now, so each gets its own place and depth. Both are
    // worked out before either insert, while the indexes found above still hold.
    const BookmarkPlace atCopy = placeNewBookmark(copy, inCopy, true);
    const BookmarkPlace atLive = placeNewBookmark(live, inLive, true);
    // The copy the trees stand for gets the line too, so that the apply
    // finds it in the list as the same line; the nodes after it in that
    // copy move down one.
    for (QTreeWidget* t : {static_cast<QTreeWidget*>(TreBookmark), static_cast<QTreeWidget*>(TreStore)})
        for (QTreeWidgetItemIterator it(t); *it; ++it) {
            // Both trees are searched, since a node from this list may have been dragged into the
            // other tree. With the new line at 5, origin 5 becomes 6 and origin 4 stays. The new
            // node has no origin yet and is passed over.
            const QVariant from = (*it)->data(0, kOriginListRole);
            const int i = (*it)->data(0, kOriginIndexRole).toInt();
            if (from.isValid() && from.toInt() == list && i >= atCopy.index)
                (*it)->setData(0, kOriginIndexRole, i + 1);
        }
    copy.insert(atCopy.index, std::string(static_cast<size_t>(atCopy.depth), '\t') + fields);
    // Set only after the loop above, which would otherwise have moved this index along with the
    // rest.
    node->setData(0, kOriginListRole, list);
    node->setData(0, kOriginIndexRole, atCopy.index);
    live.insert(atLive.index, std::string(static_cast<size_t>(atLive.depth), '\t') + fields);
    if (Ch2Obj->SaveLists(list))
        return true;
    ShowMessageBox("", sj("次のファイルを保存できませんでした。") + "\n" + diskNameToSjis(Cfg.ConfPath) +
                           (list == 1 ? "Store.txt" : "BookMark.txt"));
    return false;
}

void TDlgArrange::ActRemoveExecute()
{
    QTreeWidget* tree = focused_;
    if (!tree || !tree->currentItem())
        return;
    QTreeWidgetItem* node = tree->currentItem();
    const std::string text = qstringToSjis(node->text(0));
    // The root holds the whole list and is refused here just as it is for dragging.
    if (isRoot(tree, node)) {
        uiMessageBox(kDefaultMessageCaption, sj("「") + text + sj("」は削除出来ません。"), mbOk);
        return;
    }
    const std::string question =
        isFolder(node) || node->childCount() > 0
            ? sj("「") + text + sj("」フォルダを削除します。\nフォルダ内のスレッドは全て解除されます。\n(ログは削除されません)")
            : sj("「") + text + sj("」を解除します。\n(ログは削除されません)");
    if (uiMessageBox(kDefaultMessageCaption, question, mbOkCancel) != idOk)
        return;
    // Deleting the item also takes it out of its tree. Its lines stay in the list until the edits
    // are applied, so closing without applying keeps them.
    delete node;  // with its whole subtree; no log is touched
}

void TDlgArrange::reject()
{
    // QDialog::closeEvent itself calls reject(). The flag sends that call to the base class;
    // without it, close and reject would call each other without end.
    if (inClose_)
        QDialog::reject();
    else
        close();
}

void TDlgArrange::closeEvent(QCloseEvent* e)
{
    inClose_ = true;
    // Only a normal window's place is recorded, so the size of a maximised or minimised one does
    // not become the saved size.
    if (windowState() == Qt::WindowNoState) {
        Cfg.Arrange.Form_Top = windowPlace(*this).y();
        Cfg.Arrange.Form_Left = windowPlace(*this).x();
        Cfg.Arrange.Form_Width = width();
        Cfg.Arrange.Form_Height = height();
        if (!Splitter1->sizes().isEmpty())
            Cfg.Arrange.Form_Split = Splitter1->sizes().first();
    }
    // A discard leaves the lists as they are: the window changed only its
    // trees (and added its new folders), and what changed the lists
    // meanwhile stays.
    if (Ch2Obj && built_ && !DiscardEdits && !saveArranged()) {
        // Nothing was applied: the window stays, to try again or to close
        // without applying.
        inClose_ = false;
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
