#pragma once
// A tree, a report list, a thread-list page and a thread tab that keep what
// the model puts into them, in a form the tests can walk, print and compare.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/objects/ModelUi.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"

namespace modeltest {

// A tree that keeps its nodes as the model builds them. A deleted node leaves
// the tree but stays valid memory until the tree is cleared, as a handle held
// by a list line may still be compared.
class FakeTree : public TreeUi {
public:
    struct Node {
        Node* parent = nullptr;
        std::vector<Node*> children;
        std::string text;
        int image = -1;
        int selectedImage = -1;
        bool expanded = false;
    };

    std::vector<Node*> roots;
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
        nodes_.clear();
        selected = nullptr;
    }
    UiHandle addNode(UiHandle parent, const std::string& text, int image, int selectedImage) override
    {
        if (handlersEnabled)
            handlersWereOffWhileBuilding = false;
        auto node = std::make_unique<Node>();
        node->parent = static_cast<Node*>(parent);
        node->text = text;
        node->image = image;
        node->selectedImage = selectedImage;
        Node* raw = node.get();
        nodes_.push_back(std::move(node));
        (raw->parent ? raw->parent->children : roots).push_back(raw);
        return raw;
    }
    void deleteNode(UiHandle handle) override
    {
        Node* node = static_cast<Node*>(handle);
        if (!node)
            return;
        auto& siblings = node->parent ? node->parent->children : roots;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
        if (selected == node)
            selected = nullptr;
    }
    UiHandle parentNode(UiHandle node) const override { return node ? static_cast<Node*>(node)->parent : nullptr; }
    int childCount(UiHandle node) const override
    {
        return node ? static_cast<int>(static_cast<Node*>(node)->children.size()) : 0;
    }
    UiHandle lastNode() const override
    {
        const auto all = walk();
        return all.empty() ? nullptr : all.back();
    }
    UiHandle firstNode() const override { return roots.empty() ? nullptr : roots.front(); }
    UiHandle selectedNode() const override { return selected; }
    int absoluteIndex(UiHandle node) const override
    {
        const auto all = walk();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == node)
                return static_cast<int>(i);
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
        int l = 0;
        for (Node* n = static_cast<Node*>(handle); n && n->parent; n = n->parent)
            ++l;
        return l;
    }
    std::string text(UiHandle node) const override { return node ? static_cast<Node*>(node)->text : std::string(); }
    void setExpanded(UiHandle node, bool expanded) override
    {
        if (node)
            static_cast<Node*>(node)->expanded = expanded;
    }
    void selectNode(UiHandle node) override { selected = static_cast<Node*>(node); }
    void setNodeImage(UiHandle node, int image, int selectedImage) override
    {
        if (!node)
            return;
        static_cast<Node*>(node)->image = image;
        static_cast<Node*>(node)->selectedImage = selectedImage;
    }
    void setFocus() override { ++focusCalls; }
    int nodeImage(UiHandle node) const override { return node ? static_cast<Node*>(node)->image : -1; }

    Node* at(int index) const { return static_cast<Node*>(nodeAt(index)); }

    // Every node, parents before their children.
    std::vector<Node*> walk() const
    {
        std::vector<Node*> out;
        std::function<void(Node*)> visit = [&](Node* n) {
            out.push_back(n);
            for (Node* c : n->children)
                visit(c);
        };
        for (Node* r : roots)
            visit(r);
        return out;
    }

    // "Root+:child,child | Root-:child": + expanded, - collapsed.
    std::string dump() const
    {
        std::string out;
        for (const Node* r : roots) {
            if (!out.empty())
                out += " | ";
            out += r->text + (r->expanded ? "+" : "-") + ":";
            for (size_t i = 0; i < r->children.size(); ++i)
                out += (i ? "," : "") + r->children[i]->text;
        }
        return out;
    }

private:
    std::vector<std::unique_ptr<Node>> nodes_;
};

class FakeList : public ThreadListUi {
public:
    std::vector<ThreadListRow> rows;
    int updateDepth = 0;
    int clears = 0;
    int scrolledToTop = 0;
    std::vector<int> drawn;  // the rows held at each forced drawing

    void beginUpdate() override { ++updateDepth; }
    void endUpdate() override { --updateDepth; }
    void clear() override
    {
        rows.clear();
        ++clears;
    }
    void reserveRows(int) override {}
    void addRow(ThreadListRow row) override { rows.push_back(std::move(row)); }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    ThreadListRow row(int index) const override { return rows.at(static_cast<size_t>(index)); }
    void setRow(int index, const ThreadListRow& row) override { rows.at(static_cast<size_t>(index)) = row; }
    void repaint() override { drawn.push_back(rowCount()); }
    void setFocus() override {}
    void scrollToTop() override { ++scrolledToTop; }

    // A row with the cells "" / No / title / posts / held / new / fetch /
    // post / dat / board.
    static ThreadListRow makeRow(int image, const std::string& posts, const std::string& dat,
                                 const std::string& board, const std::string& held = "")
    {
        ThreadListRow r;
        r.image = image;
        r.cells = {"", "00001", "title", posts, held, "", "", "", dat, board};
        return r;
    }
};

// A page of the thread-list pane: its rows, the board it shows, its caption
// and the tab images it was given.
class FakeBoardPage : public BoardListPage {
public:
    explicit FakeBoardPage(int kind = 0, bool active = false) : kind(kind), active(active) {}

    FakeList list;
    int kind = 0;  // -1 the favourites page, 0 an empty page, 1 a board's page
    TCh2Board* shown = nullptr;
    std::string caption;
    int shows = 0;  // captions set: a display ends with the caption
    std::vector<int> tabImages;
    bool active = false;

    void beginUpdate() override { list.beginUpdate(); }
    void endUpdate() override { list.endUpdate(); }
    void clear() override { list.clear(); }
    void reserveRows(int n) override { list.reserveRows(n); }
    void addRow(ThreadListRow row) override { list.addRow(std::move(row)); }
    int rowCount() const override { return list.rowCount(); }
    ThreadListRow row(int index) const override { return list.row(index); }
    void setRow(int index, const ThreadListRow& row) override { list.setRow(index, row); }
    void repaint() override { list.repaint(); }
    void setFocus() override {}
    int pageKind() const override { return kind; }
    TCh2Board* board() const override { return shown; }
    void setBoard(TCh2Board* board) override
    {
        shown = board;
        kind = board ? 1 : 0;
    }
    void setCaption(const std::string& text) override
    {
        caption = text;
        ++shows;
    }
    void setTabImage(int image) override { tabImages.push_back(image); }
    void activate() override { active = true; }
    bool isActive() const override { return active; }
};

// A tab of the thread viewer: the thread it shows, its image, caption and
// address, how often it was brought to the front, and the scroll offset it
// reports (canAsk false: the page cannot tell).
class FakeThreadTab : public ThreadTab {
public:
    explicit FakeThreadTab(std::string url = "about:blank") : url(std::move(url)) {}
    // A tab that goes is let go of by every thread that names it, as the
    // viewer does with its tabs.
    ~FakeThreadTab() override
    {
        if (!Ch2Obj)
            return;
        for (TCh2Board* board : Ch2Obj->AllBoards())
            for (const auto& thread : board->Threads)
                if (thread->Browser == this)
                    thread->Browser = nullptr;
    }

    TCh2Thread* shown = nullptr;
    int image = ThreadTabImage::Normal;
    std::string url;
    std::string caption;
    int activations = 0;
    int top = 0;
    ReadingAnchor anchor;
    bool canAsk = true;

    TCh2Thread* thread() const override { return shown; }
    void setThread(TCh2Thread* t) override { shown = t; }
    bool readingPlace(int& outTop, ReadingAnchor& outAnchor) const override
    {
        outTop = top;
        outAnchor = anchor;
        return canAsk;
    }
    int tabImage() const override { return image; }
    void setTabImage(int i) override { image = i; }
    void setCaption(const std::string& c) override { caption = c; }
    std::string locationUrl() const override { return url; }
    void activate() override { ++activations; }
    void focusDocument() override {}
};

}  // namespace modeltest
