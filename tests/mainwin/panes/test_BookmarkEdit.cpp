// Moving favourites lines by dragging and renaming a folder, on the lines alone.
#include "mainwin/panes/BookmarkEdit.h"

#include <gtest/gtest.h>

namespace {

// Root
//   A
//   F1
//     B
//     F2
//       C
//   D
const std::vector<std::string> kLines = {
    "0\tRoot\t\t\t0\t0\t0",
    "\t1\tA\tNews\thttp://a.example/news/dat/1.dat\t0\t0\t0",
    "\t0\tF1\t\t\t1\t0\t0",
    "\t\t1\tB\tNews\thttp://a.example/news/dat/2.dat\t0\t0\t0",
    "\t\t0\tF2\t\t\t0\t0\t0",
    "\t\t\t1\tC\tNews\thttp://a.example/news/dat/3.dat\t0\t0\t0",
    "\t1\tD\tNews\thttp://a.example/news/dat/4.dat\t0\t0\t0",
};
// Names for the places in kLines, so they have to keep its order. They are plain ints because the
// planner takes and gives line numbers.
enum : int { Root, A, F1, B, F2, C, D };

// order holds the old line numbers in their new sequence, and level[i] is the depth of the line
// order[i]. Both are empty for a move that is refused.
struct MoveCase {
    const char* name;
    int from;
    int target;
    BookmarkDropPlace place;
    bool moves;
    std::vector<int> order;
    std::vector<int> level;
};

}  // namespace

TEST(BookmarkEdit, MovesOfANodeWithItsSubtree)
{
    using P = BookmarkDropPlace;
    const std::vector<MoveCase> cases = {
        {"thread into a folder: its last entry", A, F2, P::LastChild, true, {Root, F1, B, F2, C, A, D}, {0, 1, 2, 2, 3, 3, 1}},
        {"thread onto a thread: just before it", D, A, P::Before, true, {Root, D, A, F1, B, F2, C}, {0, 1, 1, 1, 2, 2, 3}},
        {"thread before a thread inside a folder", A, B, P::Before, true, {Root, F1, A, B, F2, C, D}, {0, 1, 2, 2, 2, 3, 1}},
        {"folder with its children before a thread", F2, A, P::Before, true, {Root, F2, C, A, F1, B, D}, {0, 1, 2, 1, 1, 2, 1}},
        {"folder into the root folder", F1, Root, P::LastChild, true, {Root, A, D, F1, B, F2, C}, {0, 1, 1, 1, 2, 2, 3}},
        {"folder into its own descendant", F1, F2, P::LastChild, false, {}, {}},
        {"folder before its own child", F1, B, P::Before, false, {}, {}},
        {"folder onto itself", F1, F1, P::LastChild, false, {}, {}},
        {"a move that changes nothing", F1, D, P::Before, false, {}, {}},
        {"no such line", A, 7, P::Before, false, {}, {}},
    };
    const BookmarkShape shape = bookmarkShape(kLines);
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        BookmarkMovePlan plan;
        ASSERT_EQ(planBookmarkMove(shape, c.from, c.target, c.place, plan), c.moves);
        // After a refusal the contents of plan mean nothing here, so they are not compared.
        if (!c.moves)
            continue;
        EXPECT_EQ(plan.order, c.order);
        EXPECT_EQ(plan.level, c.level);
    }
}

TEST(BookmarkEdit, MovedLinesGetOneTabPerLevel)
{
    BookmarkMovePlan plan;
    // F2 rises from level 2 to 1 and takes C along from 3 to 2, so each loses one TAB; the fields
    // behind the TABs stay as they were.
    ASSERT_TRUE(planBookmarkMove(bookmarkShape(kLines), F2, A, BookmarkDropPlace::Before, plan));
    const std::vector<std::string> moved = applyBookmarkMove(kLines, plan);
    const std::vector<std::string> expected = {
        "0\tRoot\t\t\t0\t0\t0",
        "\t0\tF2\t\t\t0\t0\t0",
        "\t\t1\tC\tNews\thttp://a.example/news/dat/3.dat\t0\t0\t0",
        "\t1\tA\tNews\thttp://a.example/news/dat/1.dat\t0\t0\t0",
        "\t0\tF1\t\t\t1\t0\t0",
        "\t\t1\tB\tNews\thttp://a.example/news/dat/2.dat\t0\t0\t0",
        "\t1\tD\tNews\thttp://a.example/news/dat/4.dat\t0\t0\t0",
    };
    EXPECT_EQ(moved, expected);
}

TEST(BookmarkEdit, ALineWithTooManyTabsIsWrittenAtItsLevel)
{
    // X has three TABs but hangs one level below F; written back, it has two.
    const std::vector<std::string> lines = {"0\tRoot\t\t\t0\t0\t0", "\t0\tF\t\t\t0\t0\t0",
                                            "\t\t\t1\tX\tN\thttp://h/b/dat/1.dat\t0\t0\t0",
                                            "\t1\tY\tN\thttp://h/b/dat/2.dat\t0\t0\t0"};
    BookmarkMovePlan plan;
    // Only Y is moved, into F behind X, but every line is written from its level. X therefore
    // changes from three TABs to two although its place is the same.
    ASSERT_TRUE(planBookmarkMove(bookmarkShape(lines), 3, 1, BookmarkDropPlace::LastChild, plan));
    const std::vector<std::string> moved = applyBookmarkMove(lines, plan);
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_EQ(moved[2], "\t\t1\tX\tN\thttp://h/b/dat/1.dat\t0\t0\t0");
    EXPECT_EQ(moved[3], "\t\t1\tY\tN\thttp://h/b/dat/2.dat\t0\t0\t0");
}

TEST(BookmarkEdit, ARenamedFolderKeepsItsOtherFields)
{
    // A TAB in the new name would start another field and shift the ones behind it, so it becomes
    // a blank.
    EXPECT_EQ(renamedBookmarkLine("\t\t0\tOld\t\t\t1\t0\t0", 2, "New\tname"), "\t\t0\tNew name\t\t\t1\t0\t0");
    // The level of the node counts, not the TABs the line had.
    EXPECT_EQ(renamedBookmarkLine("\t\t\t0\tOld\t\t\t0\t0\t0", 1, "X"), "\t0\tX\t\t\t0\t0\t0");
}
