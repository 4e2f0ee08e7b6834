#pragma once
// Window stand-ins for the favourites, store and patrol tests: a tree and a
// report list that keep what the model puts into them, a host that hands
// them out, and message boxes that answer from a script.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/ModelUi.h"
#include "platform/UiHooks.h"

namespace modeltest {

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

    int updateDepth = 0;
    bool handlersEnabled = true;
    Node* selected = nullptr;

    void beginUpdate() override { ++updateDepth; }
    void endUpdate() override { --updateDepth; }
    void setHandlersEnabled(bool enabled) override { handlersEnabled = enabled; }
    void clear() override
    {
        roots_.clear();
        nodes_.clear();
        selected = nullptr;
    }
    UiHandle addNode(UiHandle parent, const std::string& text, int image, int selectedImage) override
    {
        auto node = std::make_unique<Node>();
        node->parent = static_cast<Node*>(parent);
        node->text = text;
        node->image = image;
        node->selectedImage = selectedImage;
        Node* raw = node.get();
        nodes_.push_back(std::move(node));
        (raw->parent ? raw->parent->children : roots_).push_back(raw);
        return raw;
    }
    void deleteNode(UiHandle handle) override
    {
        Node* node = static_cast<Node*>(handle);
        if (!node)
            return;
        auto& siblings = node->parent ? node->parent->children : roots_;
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
    UiHandle firstNode() const override { return roots_.empty() ? nullptr : roots_.front(); }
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
    void setFocus() override {}
    int nodeImage(UiHandle node) const override { return node ? static_cast<Node*>(node)->image : -1; }

    Node* at(int index) const { return static_cast<Node*>(nodeAt(index)); }

private:
    std::vector<Node*> walk() const
    {
        std::vector<Node*> out;
        std::function<void(Node*)> visit = [&](Node* n) {
            out.push_back(n);
            for (Node* c : n->children)
                visit(c);
        };
        for (Node* r : roots_)
            visit(r);
        return out;
    }
    std::vector<Node*> roots_;
    std::vector<std::unique_ptr<Node>> nodes_;
};

class FakeList : public ThreadListUi {
public:
    std::vector<ThreadListRow> rows;
    int updateDepth = 0;
    int scrolledToTop = 0;

    void beginUpdate() override { ++updateDepth; }
    void endUpdate() override { --updateDepth; }
    void clear() override { rows.clear(); }
    void reserveRows(int) override {}
    void addRow(const ThreadListRow& row) override { rows.push_back(row); }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    ThreadListRow row(int index) const override { return rows.at(static_cast<size_t>(index)); }
    void setRow(int index, const ThreadListRow& row) override { rows.at(static_cast<size_t>(index)) = row; }
    void repaint() override {}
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

// A board page for a board's own thread list.
class FakeBoardPage : public BoardListPage {
public:
    FakeList list;
    TCh2Board* board_ = nullptr;
    void beginUpdate() override { list.beginUpdate(); }
    void endUpdate() override { list.endUpdate(); }
    void clear() override { list.clear(); }
    void reserveRows(int n) override { list.reserveRows(n); }
    void addRow(const ThreadListRow& row) override { list.addRow(row); }
    int rowCount() const override { return list.rowCount(); }
    ThreadListRow row(int index) const override { return list.row(index); }
    void setRow(int index, const ThreadListRow& row) override { list.setRow(index, row); }
    void repaint() override {}
    void setFocus() override {}
    int pageKind() const override { return board_ ? 1 : 0; }
    TCh2Board* board() const override { return board_; }
    void setBoard(TCh2Board* board) override { board_ = board; }
    void setCaption(const std::string&) override {}
    void setTabImage(int) override {}
    void activate() override {}
    bool isActive() const override { return false; }
};

class FakeHost : public ModelUiHost {
public:
    FakeTree trees[2];
    FakeList lists[3];
    FakeTree boardTreeUi;
    bool paneShowing = true;
    int activeTreePage = -1;
    int activeListPage = -1;
    int sortResets = 0;
    int pageChanges = 0;
    int boardBookmarkLoads = 0;
    std::vector<UiHandle> boardBookmarkItems;
    std::vector<int> selectedBoardBookmarkRows;
    int busy = 0;
    int busyPeak = 0;
    std::vector<int> trayIcons;
    std::vector<bool> trayAnimations;
    std::vector<std::string> sounds;

    bool boardTreePaneShowing() override { return paneShowing; }
    TreeUi* bookmarkTree(int list) override { return list == 0 || list == 1 ? &trees[list] : nullptr; }
    int activeBookmarkTreePage() override { return activeTreePage; }
    ThreadListUi* fixedThreadList(int which) override { return which >= 0 && which < 3 ? &lists[which] : nullptr; }
    int activeFixedThreadListPage() override { return activeListPage; }
    void resetThreadListSortColumn() override { ++sortResets; }
    void threadViewerPageChanged() override { ++pageChanges; }
    TreeUi* boardTree() override { return &boardTreeUi; }
    void loadBoardBookmarks() override { ++boardBookmarkLoads; }
    int boardBookmarkRowCount() override { return static_cast<int>(boardBookmarkItems.size()); }
    UiHandle boardBookmarkItem(int row) override
    {
        return row >= 0 && static_cast<size_t>(row) < boardBookmarkItems.size()
                   ? boardBookmarkItems[static_cast<size_t>(row)]
                   : nullptr;
    }
    void selectBoardBookmarkRow(int row) override { selectedBoardBookmarkRows.push_back(row); }
    void busyAnimationStep(int delta) override
    {
        busy += delta;
        busyPeak = std::max(busyPeak, busy);
    }
    void setTrayIconIndex(int index) override { trayIcons.push_back(index); }
    void setTrayAnimate(bool on) override { trayAnimations.push_back(on); }
    void playSound(const std::string& path) override { sounds.push_back(path); }
};

// Message boxes that answer from a list (then with the fallback), and that
// may look at the model while a box is open.
struct ScriptedMessages : MessageBoxHost {
    struct Box {
        std::string caption, text;
        int buttons = 0;
    };
    std::vector<Box> boxes;
    std::vector<int> answers;
    int fallback = idOk;
    std::function<void()> whileOpen;

    int messageBox(const std::string& caption, const std::string& text, int buttons) override
    {
        boxes.push_back({caption, text, buttons});
        if (whileOpen)
            whileOpen();
        if (answers.empty())
            return fallback;
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    void messageWindow(const std::string& text) override { boxes.push_back({"(window)", text, -1}); }
};

}  // namespace modeltest
