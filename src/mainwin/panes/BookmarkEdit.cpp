/*
 * Moves a node with its subtree by rebuilding the lists of children and walking them depth first,
 * so descendants follow without being handled singly. Planning deals in line indices and levels
 * and never touches text; applyBookmarkMove then builds the lines from the plan. It indexes the
 * given lines by the plan's order without a check, so they must be the ones the shape describes.
 */
#include "mainwin/panes/BookmarkEdit.h"

#include <algorithm>
#include <functional>

bool planBookmarkMove(const BookmarkShape& shape, int from, int target, BookmarkDropPlace place,
                      BookmarkMovePlan& plan)
{
    const int n = static_cast<int>(shape.level.size());
    if (from < 0 || from >= n || target < 0 || target >= n || from == target)
        return false;
    // Never into its own subtree.
    if (target > from && target < bookmarkSubtreeEnd(shape, from))
        return false;

    // The children of every node (index n stands for the top), in line order.
    std::vector<std::vector<int>> children(static_cast<size_t>(n) + 1);
    for (int i = 0; i < n; ++i) {
        const int p = shape.parent[static_cast<size_t>(i)];
        children[static_cast<size_t>(p < 0 ? n : p)].push_back(i);
    }
    auto slotOf = [&](int node) -> std::vector<int>& {
        const int p = shape.parent[static_cast<size_t>(node)];
        return children[static_cast<size_t>(p < 0 ? n : p)];
    };
    std::vector<int>& oldSiblings = slotOf(from);
    // Removed before the target's place is looked up, because both may share one list and erasing
    // later would shift that place.
    oldSiblings.erase(std::find(oldSiblings.begin(), oldSiblings.end(), from));
    if (place == BookmarkDropPlace::LastChild) {
        children[static_cast<size_t>(target)].push_back(from);
    } else {
        std::vector<int>& siblings = slotOf(target);
        // Siblings 1, 4, 6 with 6 dropped on 4 become 1, 4 and then 1, 6, 4.
        siblings.insert(std::find(siblings.begin(), siblings.end(), target), from);
    }

    BookmarkMovePlan out;
    out.order.reserve(static_cast<size_t>(n));
    out.level.reserve(static_cast<size_t>(n));
    std::function<void(int, int)> walk = [&](int node, int level) {
        out.order.push_back(node);
        out.level.push_back(level);
        for (int child : children[static_cast<size_t>(node)])
            walk(child, level + 1);
    };
    for (int top : children[static_cast<size_t>(n)])
        walk(top, 0);
    // Lines whose parents form a cycle are not reached from the top, which leaves the order short.
    if (out.order.size() != static_cast<size_t>(n))
        return false;  // the shape was not a tree of these lines
    std::vector<int> unchanged(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        unchanged[static_cast<size_t>(i)] = i;
    if (out.order == unchanged && out.level == shape.level)
        return false;
    plan = std::move(out);
    return true;
}

std::vector<std::string> applyBookmarkMove(const std::vector<std::string>& lines, const BookmarkMovePlan& plan)
{
    std::vector<std::string> out;
    out.reserve(plan.order.size());
    for (size_t i = 0; i < plan.order.size(); ++i) {
        const std::string& line = lines[static_cast<size_t>(plan.order[i])];
        const size_t start = line.find_first_not_of("\t ");
        out.push_back(std::string(static_cast<size_t>(plan.level[i]), '\t') +
                      (start == std::string::npos ? std::string() : line.substr(start)));
    }
    return out;
}

std::string renamedBookmarkLine(const std::string& line, int level, const std::string& name)
{
    BookmarkFields f = parseBookmarkLine(line);
    f.title = name;
    return formatBookmarkLine(level, f);
}
