/*
 * Stands in for the program's window so that model code can run and be checked without one. A test
 * sets the fields that the host's queries answer from, lets the model act, then reads the counters
 * and lists that the calls left behind. The message boxes work the same way, with the answers
 * queued beforehand.
 */
#pragma once
// Window stand-ins for the favourites, store and patrol tests: a host that
// hands out the trees and report lists of FakeViews.h, and message boxes
// that answer from a script.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeViews.h"
#include "model/objects/ModelUi.h"
#include "platform/desktop/UiHooks.h"

namespace modeltest {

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
    // Running sum of the animation steps, with its highest value in busyPeak. Steps +1, +1, -1, -1
    // end at 0 with a peak of 2, so a test can tell balanced calls from none at all.
    int busy = 0;
    int busyPeak = 0;
    std::vector<int> trayIcons;
    std::vector<bool> trayAnimations;
    std::vector<std::string> sounds;

    bool boardTreePaneShowing() override { return paneShowing; }
    // A list number other than 0 or 1 gets null, as fixedThreadList does outside 0 to 2.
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

    // The box is recorded before whileOpen runs, so the callback can see it, and the answer is
    // picked afterwards, so the callback can still queue one. Answers are used up from the front:
    // with two queued, a third box gets the fallback.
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
    // Shares the list with the real boxes to keep their order; buttons is -1 here, and no answer
    // is used up.
    void messageWindow(const std::string& text) override { boxes.push_back({"(window)", text, -1}); }
};

}  // namespace modeltest
