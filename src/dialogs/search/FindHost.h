#pragma once
// What the search dialog asks of the main window: the thread list shown in
// the thread-list pane, the board tree, and the search-result list.
#include <string>
#include <vector>

#include "dialogs/search/LogSearch.h"

class FindHost {
public:
    virtual ~FindHost() = default;

    // --- the list on the thread-list pane's active page ---
    // True when it shows a board's thread list.
    virtual bool threadListIsBoard() const = 0;
    virtual int threadListRowCount() const = 0;
    // The row's title (Shift_JIS).
    virtual std::string threadListTitle(int row) const = 0;
    // Removes the rows whose flag is false, in one step.
    virtual void threadListKeepRows(const std::vector<bool>& keep) = 0;
    // Selects the row alone, makes it current and scrolls it into view.
    virtual void threadListSelectRow(int row) = 0;

    // --- the board tree: every node, categories and boards, in order ---
    virtual int boardTreeNodeCount() const = 0;
    virtual std::string boardTreeNodeText(int index) const = 0;
    virtual void boardTreeSelectNode(int index) = 0;

    // --- the search-result list ---
    // Brings the result page forward, empties it and counts the busy
    // animation up.
    virtual void beginSearchResults() = 0;
    // Adds rows; the first row of a search is numbered 1.
    virtual void addSearchResults(const std::vector<FoundPost>& rows) = 0;
    // Counts the busy animation down.
    virtual void endSearchResults() = 0;
};
