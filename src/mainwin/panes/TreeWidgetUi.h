#pragma once
// The model's tree and menu interfaces over Qt widgets: TreeWidgetUi fills a
// QTreeWidget (board tree, favourites, store, fetched threads), MenuWidgetUi
// a QMenu (the network menu of the board bar).
//
// A node or item keeps its Shift_JIS text beside the displayed QString, so
// the model reads back exactly the bytes it gave. Image indexes (of the
// tree image list) are kept in data roles and drawn through an optional
// icon provider.
#include <QIcon>

#include <functional>
#include <string>

#include "model/objects/ModelUi.h"

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

using TreeIconProvider = std::function<QIcon(int image)>;

class TreeWidgetUi : public TreeUi {
public:
    static constexpr int SjisTextRole = Qt::UserRole + 1;
    static constexpr int ImageRole = Qt::UserRole + 2;
    static constexpr int SelectedImageRole = Qt::UserRole + 3;
    // The mark laid over the picture (overlay index; none when absent).
    static constexpr int OverlayRole = Qt::UserRole + 4;

    explicit TreeWidgetUi(QTreeWidget* tree) : tree_(tree) {}

    QTreeWidget* widget() const { return tree_; }
    void setIconProvider(TreeIconProvider icons) { icons_ = std::move(icons); }
    // False while the model rebuilds the tree: the widget's own expand,
    // collapse and change handlers then do nothing.
    bool handlersEnabled() const { return handlersEnabled_; }
    // Nodes added from now on may have their labels edited (the view still
    // decides which edits to start).
    void setNodesEditable(bool editable) { editable_ = editable; }
    // Run before nodes go, so holders of them let go: with the node about to
    // be deleted (its subtree goes with it), or with none when the whole tree
    // is emptied.
    std::function<void(QTreeWidgetItem* node)> onRemoving;

    static QTreeWidgetItem* item(UiHandle node) { return static_cast<QTreeWidgetItem*>(node); }
    static std::string sjisText(const QTreeWidgetItem* item);
    static int image(const QTreeWidgetItem* item);

    void beginUpdate() override;
    void endUpdate() override;
    void setHandlersEnabled(bool enabled) override { handlersEnabled_ = enabled; }
    void clear() override;
    UiHandle addNode(UiHandle parent, const std::string& text, int image, int selectedImage) override;
    void deleteNode(UiHandle node) override;
    UiHandle parentNode(UiHandle node) const override;
    int childCount(UiHandle node) const override;
    UiHandle lastNode() const override;
    UiHandle firstNode() const override;
    UiHandle selectedNode() const override;
    int absoluteIndex(UiHandle node) const override;
    UiHandle nodeAt(int absoluteIndex) const override;
    int nodeCount() const override;
    int level(UiHandle node) const override;
    std::string text(UiHandle node) const override;
    void setExpanded(UiHandle node, bool expanded) override;
    void selectNode(UiHandle node) override;
    void setNodeImage(UiHandle node, int image, int selectedImage) override;
    void setFocus() override;
    // The mark laid over a node's picture (the feed reader's: 0 news,
    // 2 waiting for the patrol; -1 none).
    void setNodeOverlay(UiHandle node, int overlay);
    static int overlay(const QTreeWidgetItem* item);

private:
    void showIcon(QTreeWidgetItem* item);

    QTreeWidget* tree_;
    TreeIconProvider icons_;
    bool handlersEnabled_ = true;
    bool editable_ = false;
    int updateDepth_ = 0;
};

class MenuWidgetUi : public MenuUi {
public:
    static constexpr int SjisTextRole = Qt::UserRole + 1;

    explicit MenuWidgetUi(QMenu* menu) : menu_(menu) {}
    QMenu* widget() const { return menu_; }
    void setIconProvider(TreeIconProvider icons) { icons_ = std::move(icons); }
    // Run when a board item (tag 1) or a category item is chosen, with its
    // Shift_JIS caption and its tag.
    std::function<void(const std::string& caption, int tag)> onTriggered;
    // The item that starts the second column; Qt's menus make their own
    // columns when they outgrow the screen, so this is only kept.
    int columnBreak() const { return columnBreak_; }

    void clear() override;
    // A top-level item is a submenu (a category holds its boards); a child
    // is a plain item of its category's submenu.
    UiHandle addItem(UiHandle parent, const std::string& caption, int image, int tag) override;
    void removeLastItem() override;
    int itemCount() const override;
    void setCaption(const std::string& caption) override;
    void setColumnBreak(int index) override { columnBreak_ = index; }

private:
    void prepare(QAction* action, const std::string& caption, int image, int tag);

    QMenu* menu_;
    TreeIconProvider icons_;
    int columnBreak_ = -1;
};

// A menu caption shows "&" as it stands, never as a mnemonic mark.
QString menuCaption(const std::string& sjis);

// How deep a node lies: 0 for a top-level node.
int levelOf(const QTreeWidgetItem* node);
// Questions run a modal loop in which a tree may be rebuilt: a node is used
// afterwards only when it is still in its tree.
bool stillInTree(const QTreeWidget* tree, const QTreeWidgetItem* node);
