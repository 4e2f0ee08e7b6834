/*
 * Lets the model build its board tree, network menu and board bar with no real window behind them.
 * The host owns one of each and hands out plain pointers, so it has to outlive the model's use of
 * them. The model writes through the interfaces, and a test then reads the public fields or the
 * menu's dump. Item handles are raw addresses into the menu's own storage.
 */
#pragma once
// Recording stand-ins for the menus and board bar that the networks fill
// (the tree and list are those of FakeViews.h), and a window host that hands
// them out. Each one keeps what the model built in a form the tests can print
// and compare.
#include <memory>
#include <string>
#include <vector>

#include "FakeViews.h"
#include "model/objects/ModelUi.h"

namespace boardtreetest {

using modeltest::FakeList;
using modeltest::FakeTree;

class FakeMenu : public MenuUi {
public:
    // Held by unique_ptr, so an item keeps its address, and its handle stays good, when the vector
    // around it grows.
    struct Item {
        std::string caption;
        int image = -1, tag = -1;
        std::vector<std::unique_ptr<Item>> children;
    };
    std::vector<std::unique_ptr<Item>> items;
    std::string caption;
    int columnBreak = -1;

    // Frees the items, so handles from addItem are dead afterwards. The caption stays.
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
        // Taken before the move below, which leaves the unique_ptr null.
        Item* raw = item.get();
        (parent ? static_cast<Item*>(parent)->children : items).push_back(std::move(item));
        return raw;
    }
    void removeLastItem() override
    {
        if (!items.empty())
            items.pop_back();
    }
    // Counts the top level; children are left out.
    int itemCount() const override { return static_cast<int>(items.size()); }
    void setCaption(const std::string& text) override { caption = text; }
    void setColumnBreak(int index) override { columnBreak = index; }

    // An item A with children x and y, followed by a childless B, prints as "A:x,y | B:". Deeper
    // levels are not printed.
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
        // Goes in at the front, as do separators and network buttons, so buttons reads in reverse
        // order of the calls: A, B, C is held as C, B, A.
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
