#pragma once
// Recording stand-ins for the trees, menus, lists and board bar that the
// networks fill, and a window host that hands them out. Each one keeps what
// the model built in a form the tests can print and compare.
#include <memory>
#include <string>
#include <vector>

#include "model/ModelUi.h"

namespace boardtreetest {

class FakeTree : public TreeUi {
public:
    struct Node {
        std::string text;
        int image = -1, selectedImage = -1;
        bool expanded = false;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };

    std::vector<std::unique_ptr<Node>> roots;
    Node* selected = nullptr;
    bool handlersEnabled = true;
    int updateDepth = 0;
    int focusCalls = 0;
    bool handlersWereOffWhileBuilding = true;

    void beginUpdate() override { ++updateDepth; }
    void endUpdate() override { --updateDepth; }
    void setHandlersEnabled(bool enabled) override { handlersEnabled = enabled; }
    void clear() override
    {
        roots.clear();
        selected = nullptr;
    }
    UiHandle addNode(UiHandle parent, const std::string& text, int image, int selectedImage) override
    {
        if (handlersEnabled)
            handlersWereOffWhileBuilding = false;
        auto node = std::make_unique<Node>();
        node->text = text;
        node->image = image;
        node->selectedImage = selectedImage;
        Node* raw = node.get();
        if (parent) {
            node->parent = static_cast<Node*>(parent);
            node->parent->children.push_back(std::move(node));
        } else {
            roots.push_back(std::move(node));
        }
        return raw;
    }
    void deleteNode(UiHandle handle) override
    {
        Node* node = static_cast<Node*>(handle);
        auto& list = node->parent ? node->parent->children : roots;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->get() == node) {
                if (selected == node)
                    selected = nullptr;
                list.erase(it);
                return;
            }
        }
    }
    UiHandle parentNode(UiHandle node) const override { return static_cast<Node*>(node)->parent; }
    int childCount(UiHandle node) const override { return static_cast<int>(static_cast<Node*>(node)->children.size()); }
    UiHandle lastNode() const override
    {
        const auto all = walk();
        return all.empty() ? nullptr : all.back();
    }
    UiHandle firstNode() const override { return roots.empty() ? nullptr : roots.front().get(); }
    UiHandle selectedNode() const override { return selected; }
    int absoluteIndex(UiHandle node) const override
    {
        const auto all = walk();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i] == node)
                return static_cast<int>(i);
        }
        return -1;
    }
    UiHandle nodeAt(int index) const override
    {
        const auto all = walk();
        return index >= 0 && static_cast<size_t>(index) < all.size() ? all[static_cast<size_t>(index)] : nullptr;
    }
    int nodeCount() const override { return static_cast<int>(walk().size()); }
    int level(UiHandle handle) const override
    {
        int n = 0;
        for (Node* p = static_cast<Node*>(handle)->parent; p; p = p->parent)
            ++n;
        return n;
    }
    std::string text(UiHandle node) const override { return static_cast<Node*>(node)->text; }
    void setExpanded(UiHandle node, bool expanded) override { static_cast<Node*>(node)->expanded = expanded; }
    void selectNode(UiHandle node) override { selected = static_cast<Node*>(node); }
    void setNodeImage(UiHandle handle, int image, int selectedImage) override
    {
        Node* node = static_cast<Node*>(handle);
        node->image = image;
        node->selectedImage = selectedImage;
    }
    void setFocus() override { ++focusCalls; }

    // Every node, parents before their children.
    std::vector<Node*> walk() const
    {
        std::vector<Node*> out;
        for (const auto& r : roots)
            walkInto(r.get(), out);
        return out;
    }

    // "Root+:child,child | Root-:child": + expanded, - collapsed.
    std::string dump() const
    {
        std::string out;
        for (const auto& r : roots) {
            if (!out.empty())
                out += " | ";
            out += r->text + (r->expanded ? "+" : "-") + ":";
            for (size_t i = 0; i < r->children.size(); ++i)
                out += (i ? "," : "") + r->children[i]->text;
        }
        return out;
    }

private:
    static void walkInto(Node* n, std::vector<Node*>& out)
    {
        out.push_back(n);
        for (const auto& c : n->children)
            walkInto(c.get(), out);
    }
};

class FakeMenu : public MenuUi {
public:
    struct Item {
        std::string caption;
        int image = -1, tag = -1;
        std::vector<std::unique_ptr<Item>> children;
    };
    std::vector<std::unique_ptr<Item>> items;
    std::string caption;
    int columnBreak = -1;

    void clear() override
    {
        items.clear();
        columnBreak = -1;
    }
    UiHandle addItem(UiHandle parent, const std::string& text, int image, int tag) override
    {
        auto item = std::make_unique<Item>();
        item->caption = text;
        item->image = image;
        item->tag = tag;
        Item* raw = item.get();
        (parent ? static_cast<Item*>(parent)->children : items).push_back(std::move(item));
        return raw;
    }
    void removeLastItem() override
    {
        if (!items.empty())
            items.pop_back();
    }
    int itemCount() const override { return static_cast<int>(items.size()); }
    void setCaption(const std::string& text) override { caption = text; }
    void setColumnBreak(int index) override { columnBreak = index; }

    std::string dump() const
    {
        std::string out;
        for (const auto& i : items) {
            if (!out.empty())
                out += " | ";
            out += i->caption + ":";
            for (size_t k = 0; k < i->children.size(); ++k)
                out += (k ? "," : "") + i->children[k]->caption;
        }
        return out;
    }
};

class FakeList : public ThreadListUi {
public:
    std::vector<ThreadListRow> rows;
    int clears = 0;
    void beginUpdate() override {}
    void endUpdate() override {}
    void clear() override
    {
        rows.clear();
        ++clears;
    }
    void reserveRows(int) override {}
    void addRow(const ThreadListRow& row) override { rows.push_back(row); }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    ThreadListRow row(int index) const override { return rows.at(static_cast<size_t>(index)); }
    void setRow(int index, const ThreadListRow& row) override { rows.at(static_cast<size_t>(index)) = row; }
    void repaint() override {}
    void setFocus() override {}
};

class FakeBar : public BoardBarUi {
public:
    struct Button {
        std::string kind;  // "net", "sep" or "button"
        std::string category, caption, hint;
        int level = -1;
        std::vector<BoardButtonItem> items;
    };
    std::vector<Button> buttons;
    bool updating = false;

    void beginUpdate() override { updating = true; }
    void endUpdate() override { updating = false; }
    void clearButtons() override { buttons.clear(); }
    void insertBoardButton(const std::string& category, const std::string& caption, const std::string& hint,
                           int level, const std::vector<BoardButtonItem>& items) override
    {
        buttons.insert(buttons.begin(), Button{"button", category, caption, hint, level, items});
    }
    void insertSeparator() override { buttons.insert(buttons.begin(), Button{"sep", "", "-", "", -1, {}}); }
    void insertNetworkButton(const std::string& name) override
    {
        buttons.insert(buttons.begin(), Button{"net", "", name, "", -1, {}});
    }
};

class FakeHost : public ModelUiHost {
public:
    FakeTree tree;
    FakeMenu menu;
    FakeBar bar;
    std::vector<std::string> refreshLog;

    TreeUi* boardTree() override { return &tree; }
    MenuUi* networkMenu() override { return &menu; }
    BoardBarUi* boardBar() override { return &bar; }
    void addRefreshLog(const std::string& text) override { refreshLog.push_back(text); }
};

}  // namespace boardtreetest
