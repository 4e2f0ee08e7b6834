/*
 * Adapts a QTreeWidget and a QMenu to the interfaces the model fills them through, with Qt's own
 * item pointers serving as untyped handles. Adding an entry converts its Shift_JIS text for
 * display and stores the original bytes with it, so reading a node's text converts nothing back.
 * Image, selected image and overlay numbers live in a node's data roles, from which its icon is
 * rebuilt. A handle does not keep its item alive: it must not be used as one after the item is
 * deleted or the tree or menu is cleared.
 */
#include "mainwin/panes/TreeWidgetUi.h"

#include "view/look/TreeImages.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "platform/text/Sjis.h"

namespace {

QByteArray toBytes(const std::string& s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

QString menuCaption(const std::string& sjis)
{
    // "A&B" becomes "A&&B", which Qt draws as one ampersand.
    QString text = sjisToQString(sjis);
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    return text;
}

std::string TreeWidgetUi::sjisText(const QTreeWidgetItem* item)
{
    if (!item)
        return {};
    // Reads the stored bytes, not the displayed column, so a change made through setText alone is
    // not seen here.
    const QByteArray bytes = item->data(0, SjisTextRole).toByteArray();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

int TreeWidgetUi::image(const QTreeWidgetItem* item)
{
    return item ? item->data(0, ImageRole).toInt() : -1;
}

void TreeWidgetUi::beginUpdate()
{
    // Calls nest: just the outermost pair switches painting off and on, and a surplus endUpdate is
    // ignored.
    if (updateDepth_++ == 0)
        tree_->setUpdatesEnabled(false);
}

void TreeWidgetUi::endUpdate()
{
    if (updateDepth_ > 0 && --updateDepth_ == 0)
        tree_->setUpdatesEnabled(true);
}

void TreeWidgetUi::clear()
{
    // The hook runs while the items still exist, so holders can compare or read them before
    // letting go.
    if (onRemoving)
        onRemoving(nullptr);
    tree_->clear();
}

UiHandle TreeWidgetUi::addNode(UiHandle parent, const std::string& text, int image, int selectedImage)
{
    // The tree or the parent item owns the new item.
    QTreeWidgetItem* node = parent ? new QTreeWidgetItem(item(parent)) : new QTreeWidgetItem(tree_);
    node->setText(0, sjisToQString(text));
    node->setData(0, SjisTextRole, toBytes(text));
    if (editable_)
        node->setFlags(node->flags() | Qt::ItemIsEditable);
    setNodeImage(node, image, selectedImage);
    return node;
}

void TreeWidgetUi::deleteNode(UiHandle node)
{
    // Null tells the hook that the whole tree goes, so node must be a real one here.
    if (onRemoving)
        onRemoving(item(node));
    delete item(node);  // takes itself out of the tree
}

UiHandle TreeWidgetUi::parentNode(UiHandle node) const
{
    return item(node)->parent();
}

int TreeWidgetUi::childCount(UiHandle node) const
{
    return item(node)->childCount();
}

UiHandle TreeWidgetUi::lastNode() const
{
    const int roots = tree_->topLevelItemCount();
    if (roots == 0)
        return nullptr;
    // Following the last child down from the last root gives the final node in absolute order, the
    // one at nodeCount() - 1.
    QTreeWidgetItem* node = tree_->topLevelItem(roots - 1);
    while (node->childCount() > 0)
        node = node->child(node->childCount() - 1);
    return node;
}

UiHandle TreeWidgetUi::firstNode() const
{
    return tree_->topLevelItemCount() > 0 ? tree_->topLevelItem(0) : nullptr;
}

UiHandle TreeWidgetUi::selectedNode() const
{
    return tree_->currentItem();
}

int TreeWidgetUi::absoluteIndex(UiHandle node) const
{
    // Counts depth first, parents before children, collapsed branches included: with root A
    // holding B and C, then root D, D has index 3. nodeAt counts the same way, so the two are
    // inverses.
    int i = 0;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it, ++i) {
        if (*it == node)
            return i;
    }
    return -1;
}

UiHandle TreeWidgetUi::nodeAt(int absoluteIndex) const
{
    if (absoluteIndex < 0)
        return nullptr;
    int i = 0;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it, ++i) {
        if (i == absoluteIndex)
            return *it;
    }
    return nullptr;
}

int TreeWidgetUi::nodeCount() const
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        ++n;
    return n;
}

int TreeWidgetUi::level(UiHandle node) const
{
    int n = 0;
    for (QTreeWidgetItem* p = item(node)->parent(); p; p = p->parent())
        ++n;
    return n;
}

std::string TreeWidgetUi::text(UiHandle node) const
{
    return sjisText(item(node));
}

void TreeWidgetUi::setExpanded(UiHandle node, bool expanded)
{
    item(node)->setExpanded(expanded);
}

void TreeWidgetUi::selectNode(UiHandle node)
{
    tree_->setCurrentItem(item(node));
}

void TreeWidgetUi::setNodeImage(UiHandle node, int image, int selectedImage)
{
    QTreeWidgetItem* it = item(node);
    it->setData(0, ImageRole, image);
    it->setData(0, SelectedImageRole, selectedImage);
    showIcon(it);
}

int TreeWidgetUi::overlay(const QTreeWidgetItem* item)
{
    if (!item)
        return -1;
    // An absent mark must be told from mark 0, since toInt() on an invalid QVariant also gives 0.
    const QVariant v = item->data(0, OverlayRole);
    return v.isValid() ? v.toInt() : -1;
}

void TreeWidgetUi::setNodeOverlay(UiHandle node, int overlay)
{
    QTreeWidgetItem* it = item(node);
    if (!it || TreeWidgetUi::overlay(it) == overlay)
        return;
    it->setData(0, OverlayRole, overlay < 0 ? QVariant() : QVariant(overlay));
    showIcon(it);
}

void TreeWidgetUi::showIcon(QTreeWidgetItem* it)
{
    // The roles are kept even without a provider, but a provider set later does not redraw
    // existing nodes; set it before filling the tree.
    if (!icons_)
        return;
    const int image = it->data(0, ImageRole).toInt();
    const int selectedImage = it->data(0, SelectedImageRole).toInt();
    const int mark = overlay(it);
    QIcon icon = mark >= 0 ? treeImageWithOverlay(image, mark) : icons_(image);
    // The second picture is added for selected rows when its index differs, with the same mark
    // laid over it.
    if (selectedImage != image)
        icon.addPixmap((mark >= 0 ? treeImageWithOverlay(selectedImage, mark) : icons_(selectedImage)).pixmap(16),
                       QIcon::Selected);
    it->setIcon(0, icon);
}

void TreeWidgetUi::setFocus()
{
    // Qt remembers focus given to a hidden widget and applies it on showing, so a hidden tree is
    // left alone.
    if (tree_->isVisible())
        tree_->setFocus();
}

void MenuWidgetUi::clear()
{
    // Submenus are children of the menu; clear() deletes the actions only.
    for (QAction* a : menu_->actions()) {
        // A submenu owns its menu action, so deleting the submenu takes the action along.
        if (QMenu* sub = a->menu())
            sub->deleteLater();
    }
    menu_->clear();
    columnBreak_ = -1;
}

void MenuWidgetUi::prepare(QAction* action, const std::string& caption, int image, int tag)
{
    action->setData(toBytes(caption));
    if (icons_)
        action->setIcon(icons_(image));
    // The lambda holds this, so the adapter must outlive the menu's use; menu_ as context ends the
    // connection when the menu is destroyed.
    QObject::connect(action, &QAction::triggered, menu_, [this, caption, tag] {
        if (onTriggered)
            onTriggered(caption, tag);
    });
}

UiHandle MenuWidgetUi::addItem(UiHandle parent, const std::string& caption, int image, int tag)
{
    // The handle returned here is a QMenu, the one below a QAction; just the former may come back
    // as parent.
    if (!parent) {
        QMenu* sub = menu_->addMenu(menuCaption(caption));
        prepare(sub->menuAction(), caption, image, tag);
        return sub;
    }
    QAction* action = static_cast<QMenu*>(parent)->addAction(menuCaption(caption));
    prepare(action, caption, image, tag);
    return action;
}

void MenuWidgetUi::removeLastItem()
{
    const QList<QAction*> actions = menu_->actions();
    if (actions.isEmpty())
        return;
    QAction* last = actions.back();
    menu_->removeAction(last);
    if (QMenu* sub = last->menu())
        sub->deleteLater();
}

int MenuWidgetUi::itemCount() const
{
    return static_cast<int>(menu_->actions().size());
}

void MenuWidgetUi::setCaption(const std::string& caption)
{
    menu_->setTitle(menuCaption(caption));
}

int levelOf(const QTreeWidgetItem* node)
{
    int level = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent()) ++level;
    return level;
}

bool stillInTree(const QTreeWidget* tree, const QTreeWidgetItem* node)
{
    // Compares addresses without dereferencing node, so a pointer to an already deleted item can
    // be asked about.
    if (!tree || !node) return false;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        if (*it == node) return true;
    return false;
}
