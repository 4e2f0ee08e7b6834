// Tabs that wrap onto rows: where each tab goes for a given room, and the
// strip that shows them in the thread and list panes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

#include <map>
#include <vector>

#include "shared/settings/Settings.h"
#include "view/look/MultiRowTabBar.h"
#include "view/look/MultiRowTabLayout.h"
#include "view/look/ThemedTabs.h"

namespace {

std::vector<int> widthsOf(int tabs)
{
    std::vector<int> w;
    for (int i = 0; i < tabs; ++i)
        w.push_back(60 + (i % 3) * 20);
    return w;
}

struct Case {
    int tabs;
    int room;
    int rows;
};

class TabRowsLayout : public ::testing::TestWithParam<Case> {};

TEST_P(TabRowsLayout, FillsRowsInOrderWithinTheRoom)
{
    const Case c = GetParam();
    const std::vector<int> widths = widthsOf(c.tabs);
    const int active = c.tabs / 2;
    for (bool below : {true, false}) {
        const TabRows r = layoutTabRows(widths, c.room, active, below);
        ASSERT_EQ(r.rows, c.rows);
        ASSERT_EQ(r.cells.size(), widths.size());
        // The active tab's row stands next to the pages.
        EXPECT_EQ(r.cells[active].row, below ? c.rows - 1 : 0);
        std::map<int, std::vector<int>> byRow;
        for (size_t i = 0; i < r.cells.size(); ++i) {
            const TabCell& cell = r.cells[i];
            ASSERT_GE(cell.row, 0);
            EXPECT_GE(cell.x, 0);
            EXPECT_LE(cell.x + cell.width, c.room) << "tab " << i;
            EXPECT_GE(cell.width, std::min(widths[i], c.room)) << "no tab is shortened";
            byRow[cell.row].push_back(static_cast<int>(i));
        }
        ASSERT_EQ(static_cast<int>(byRow.size()), c.rows);
        for (const auto& [row, tabs] : byRow) {
            // Left to right in tab order, touching, from the left edge.
            int x = 0;
            for (size_t k = 0; k < tabs.size(); ++k) {
                if (k > 0) {
                    EXPECT_EQ(tabs[k], tabs[k - 1] + 1);
                }
                EXPECT_EQ(r.cells[tabs[k]].x, x);
                x += r.cells[tabs[k]].width;
            }
            // Rows of a block are as wide as the room, but the one that
            // holds the last tab.
            const bool lastRow = tabs.back() == c.tabs - 1;
            if (c.rows > 1 && !lastRow) {
                EXPECT_EQ(x, c.room) << "row " << row;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tabs, TabRowsLayout,
                         ::testing::Values(Case{1, 400, 1}, Case{1, 1000, 1}, Case{10, 400, 2}, Case{10, 1000, 1},
                                           Case{60, 400, 14}, Case{60, 1000, 5}));

TEST(TabRowsLayoutEdges, HiddenWideAndNoTabs)
{
    // A hidden tab has no place; a tab wider than the row has a row of its
    // own, cut to the row.
    const TabRows r = layoutTabRows({100, 0, 500, 100}, 300, -1, true);
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(r.cells[1].row, -1);
    EXPECT_EQ(r.cells[2].x, 0);
    EXPECT_EQ(r.cells[2].width, 300);
    EXPECT_EQ(layoutTabRows({}, 300, -1, true).rows, 0);
    EXPECT_EQ(layoutTabRows({0, 0}, 300, 0, true).rows, 0);
    // No room at all still gives every tab a place.
    EXPECT_EQ(layoutTabRows({10, 10}, 0, 0, true).rows, 2);
}

TEST(MultiRowTabBar, WrapsWhenAskedAndPicksTabsByTheirShownPlace)
{
    ThemeTabColors colours;
    ThemedTabWidget tabs(&colours);
    for (int i = 0; i < 12; ++i)
        tabs.addTab(new QWidget, QStringLiteral("スレッド %1 のタブ").arg(i));
    tabs.resize(300, 300);
    setTabsMultiLine(&tabs, true);
    tabs.show();
    QApplication::processEvents();
    auto* bar = dynamic_cast<MultiRowTabBar*>(tabs.tabBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->rowCount(), 2);
    EXPECT_GE(bar->height(), bar->rowCount() * bar->shownRect(0).height()) << "the tab widget made room for every row";
    // Yet the rows do not raise the smallest height: a pane narrowed until
    // its tabs wrap would otherwise hold the window taller than it was left.
    const int rowHeight = bar->shownRect(0).height();
    EXPECT_EQ(bar->minimumSizeHint().height(), rowHeight);
    EXPECT_LT(tabs.minimumSizeHint().height(), bar->rowCount() * rowHeight);
    for (int i = 0; i < tabs.count(); ++i) {
        const QRect r = shownTabRectOf(bar, i);
        EXPECT_LE(r.right(), bar->width()) << i;
        EXPECT_EQ(tabIndexAt(bar, r.center()), i);
    }
    // A click on a tab of another row makes it active, and its row moves
    // next to the pages.
    const int target = 0;
    const QPoint at = shownTabRectOf(bar, target).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, QPointF(at), bar->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &click);
    }
    EXPECT_EQ(tabs.currentIndex(), target);
    EXPECT_EQ(shownTabRectOf(bar, target).bottom(), bar->rowCount() * bar->shownRect(0).height() - 1);

    // A tab's own tip comes from the tab under the mouse in its row.
    tabs.setTabToolTip(7, QStringLiteral("tip of seven"));
    const QPoint seven = shownTabRectOf(bar, 7).center();
    QHelpEvent help(QEvent::ToolTip, seven, bar->mapToGlobal(seven));
    QApplication::sendEvent(bar, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("tip of seven"));
    QToolTip::hideText();

    // Back to one row: the strip scrolls, QTabBar's places again.
    setTabsMultiLine(&tabs, false);
    QApplication::processEvents();
    EXPECT_EQ(bar->rowCount(), 1);
    EXPECT_EQ(shownTabRectOf(bar, 3), bar->tabRect(3));
}

}  // namespace
