// The favourites organiser: drops within a tree and across, folders,
// removals, and the lists written back (or not) when it closes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QToolBar>

#include "ToolsFixture.h"
#include "dialogs/arrange/TDlgArrange.h"
#include "platform/files/StringList.h"

using namespace toolstest;

namespace {

// Seven TAB-separated fields with the title second; the first is 0 for a folder and 1 for an
// entry. No leading TAB stands here, so callers put one in front for each level: "\t" + kFolderF
// is F directly under the root.
const char* kFolderF = "0\tF\t\t\t0\t0\t0";
// The title also goes into the address, so entries differ in two fields and a comparison of whole
// lines shows whether both travelled together.
std::string entry(const char* title) {
    return std::string("1\t") + title + "\tbd\thttp://h.2ch.net/bd/dat/" + title + ".dat\t0\t0\t0";
}

// Every test starts with a dialog built over two small lists: the favourites root holding F (with
// X in it), A, B and C, and the store holding an empty folder G and an entry S. The expected
// shapes below all start from these, except where a test replaces the lists.
class ArrangeTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        TCh2Object& m = makeModel();
        m.BookMarkLines.clear();
        for (const std::string& l : {std::string("0\troot\t\t\t0\t0\t0"), "\t" + std::string(kFolderF), "\t\t" + entry("X"),
                                     "\t" + entry("A"), "\t" + entry("B"), "\t" + entry("C")})
            m.BookMarkLines.add(l);
        m.StoreLines.clear();
        for (const std::string& l : {std::string("0\tstore\t\t\t0\t0\t0"), "\t" + std::string("0\tG\t\t\t0\t0\t0"),
                                     "\t" + entry("S")})
            m.StoreLines.add(l);
        // The lists must be full before this point: the trees show what the lists hold when they
        // are built, and a later change of the model needs a new dialog.
        dlg = std::make_unique<TDlgArrange>(nullptr);
        dlg->BuildTrees();
    }
    void TearDown() override {
        // As a member, dlg would otherwise live until the fixture's destructor, after
        // ToolsTest::TearDown has run.
        dlg.reset();
        ToolsTest::TearDown();
    }
    // The node whose title is text (UTF-8) in a tree.
    QTreeWidgetItem* node(QTreeWidget* tree, const char* text) {
        // The search has to be recursive, or X inside F would not be found. With a title that
        // occurs twice the first match wins, so titles are kept unique within a tree; a missing
        // one gives nullptr.
        const auto found = tree->findItems(QString::fromUtf8(text), Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void select(QTreeWidget* tree, std::initializer_list<const char*> titles) {
        tree->clearSelection();
        for (const char* t : titles) {
            // The plain Select flag adds to the selection, so several titles stay selected
            // together; the last one named ends up as the current item.
            tree->setCurrentItem(node(tree, t), 0, QItemSelectionModel::Select);
        }
    }
    // "title@level" of each line of a tree.
    std::vector<std::string> shape(QTreeWidget* tree) { return linesShape(TDlgArrange::treeLines(tree)); }
    // "title@TABs" of each line of a list.
    static std::vector<std::string> linesShape(const StringList& lines) { return linesShape(lines.lines()); }
    // The depth is the number of leading TABs: "\t\t1\tX\t..." has its first other character at
    // index 2 and gives "X@2". A line must hold something besides TABs, since substr throws when
    // no such character is found.
    static std::vector<std::string> linesShape(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& l : lines) {
            const int depth = static_cast<int>(l.find_first_not_of('\t'));
            out.push_back(ExtractTitle(l) + "@" + std::to_string(depth));
        }
        return out;
    }
    // With the leading TABs cut off, the title lies between the first two TABs left. For
    // "\t0\tF\t\t\t0\t0\t0" the rest is "0\tF\t...", a is 2, the next TAB is at 3, and one
    // character, "F", is returned.
    static std::string ExtractTitle(const std::string& line) {
        const std::string rest = line.substr(line.find_first_not_of('\t'));
        const size_t a = rest.find('\t') + 1;
        return rest.substr(a, rest.find('\t', a) - a);
    }
    std::unique_ptr<TDlgArrange> dlg;
};

TEST_F(ArrangeTest, DropsWithinOneTree)
{
    QTreeWidget* t = dlg->TreBookmark;
    struct Step {
        const char* name;
        std::initializer_list<const char*> drag;
        const char* target;
        std::vector<std::string> after;
    } steps[] = {
        {"an entry onto a folder becomes its last child", {"A"}, "F",
         {"root@0", "F@1", "X@2", "A@2", "B@1", "C@1"}},
        {"and back: onto an entry it stands just before it", {"A"}, "B",
         {"root@0", "F@1", "X@2", "A@1", "B@1", "C@1"}},
        {"three siblings onto a folder: last children C, B, A", {"A", "B", "C"}, "F",
         {"root@0", "F@1", "X@2", "C@2", "B@2", "A@2"}},
        {"a folder onto its own child stays", {"F"}, "X",
         {"root@0", "F@1", "X@2", "C@2", "B@2", "A@2"}},
        {"the root folder cannot be dragged", {"root"}, "F",
         {"root@0", "F@1", "X@2", "C@2", "B@2", "A@2"}},
    };
    // The steps share one tree and are not independent: the shape each leaves is where the next
    // begins. The second puts A back so that the third can drag three siblings, and the last two
    // must leave the third's result untouched.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        select(t, s.drag);
        // The last argument asks for a copy; false moves the nodes.
        dlg->dropNodes(t, t, node(t, s.target), false);
        EXPECT_EQ(shape(t), s.after);
    }
    EXPECT_FALSE(dlg->canDrag(t));  // the root is still selected
}

TEST_F(ArrangeTest, DropsAcrossTreesMoveOrCopyWholeSubtrees)
{
    QTreeWidget* b = dlg->TreBookmark;
    QTreeWidget* s = dlg->TreStore;
    // A folder with its entry onto the store's folder: its first child; a move.
    select(b, {"F"});
    dlg->dropNodes(b, s, node(s, "G"), false);
    // Levels follow the new place, not the old line: F goes from 1 to 2 and X, carried along
    // inside it, from 2 to 3.
    EXPECT_EQ(shape(s), (std::vector<std::string>{"store@0", "G@1", "F@2", "X@3", "S@1"}));
    EXPECT_EQ(shape(b), (std::vector<std::string>{"root@0", "A@1", "B@1", "C@1"}));
    // An entry onto a store entry, copied: it ends that entry's level and
    // stays in the favourites.
    select(b, {"A"});
    dlg->dropNodes(b, s, node(s, "S"), true);
    // S is the last of its level here, so this result alone cannot tell "right after the target"
    // from "at the end of its level". The next test drops onto P, which has Q after it, to
    // separate the two.
    EXPECT_EQ(shape(s), (std::vector<std::string>{"store@0", "G@1", "F@2", "X@3", "S@1", "A@1"}));
    EXPECT_EQ(shape(b), (std::vector<std::string>{"root@0", "A@1", "B@1", "C@1"}));
    // The copied line keeps its fields.
    EXPECT_EQ(TDlgArrange::treeLines(s).back(), "\t" + entry("A"));
}

TEST_F(ArrangeTest, ADropFromTheOtherTreeTakesTheFolderFirstOrTheLevelLast)
{
    // The store gets a folder H with two entries to drop onto.
    model->StoreLines.lines() = {"0\tstore\t\t\t0\t0\t0", "\t0\tH\t\t\t0\t0\t0", "\t\t" + entry("P"),
                                 "\t\t" + entry("Q"), "\t" + entry("S")};
    // A folder takes a drop from the other tree as its first child (A before P and Q), whereas a
    // drop within one tree makes it the last (A after X in the first test).
    struct Case {
        const char* name;
        bool toStore;
        const char* drag;
        const char* target;
        std::vector<std::string> favourites, store;
    } cases[] = {
        {"onto a folder with children: its first child", true, "A", "H",
         {"root@0", "F@1", "X@2", "B@1", "C@1"}, {"store@0", "H@1", "A@2", "P@2", "Q@2", "S@1"}},
        {"onto the favourites' folder with a child: its first child", false, "S", "F",
         {"root@0", "F@1", "S@2", "X@2", "A@1", "B@1", "C@1"}, {"store@0", "H@1", "P@2", "Q@2"}},
        {"onto an entry with siblings after it: the end of its level", true, "B", "P",
         {"root@0", "F@1", "X@2", "A@1", "C@1"}, {"store@0", "H@1", "P@2", "Q@2", "B@2", "S@1"}},
        {"a folder onto a middle entry: the end of the level, with its subtree", true, "F", "P",
         {"root@0", "A@1", "B@1", "C@1"}, {"store@0", "H@1", "P@2", "Q@2", "F@2", "X@3", "S@1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog from SetUp was built over the store with G, so each case makes its own from
        // the lists as they stand now.
        dlg = std::make_unique<TDlgArrange>(nullptr);
        dlg->BuildTrees();
        QTreeWidget* from = c.toStore ? dlg->TreBookmark : dlg->TreStore;
        QTreeWidget* to = c.toStore ? dlg->TreStore : dlg->TreBookmark;
        select(from, {c.drag});
        dlg->dropNodes(from, to, node(to, c.target), false);
        EXPECT_EQ(shape(dlg->TreBookmark), c.favourites);
        EXPECT_EQ(shape(dlg->TreStore), c.store);
        // Applied, the files read back in that order and at those depths.
        dlg->close();
        // Fresh lists read from disk check the files themselves, apart from what the model holds
        // in memory.
        StringList favourites, store;
        ASSERT_TRUE(favourites.loadFromFile(Cfg.ConfPath + "BookMark.txt"));
        ASSERT_TRUE(store.loadFromFile(Cfg.ConfPath + "Store.txt"));
        EXPECT_EQ(linesShape(favourites), c.favourites);
        EXPECT_EQ(linesShape(store), c.store);
        // Closing has put the edits into the model as well. Without this reset the second case
        // would start with A already in the store, while its expected favourites still have A.
        model->BookMarkLines.lines() = {"0\troot\t\t\t0\t0\t0", "\t" + std::string(kFolderF), "\t\t" + entry("X"),
                                        "\t" + entry("A"), "\t" + entry("B"), "\t" + entry("C")};
        model->StoreLines.lines() = {"0\tstore\t\t\t0\t0\t0", "\t0\tH\t\t\t0\t0\t0", "\t\t" + entry("P"),
                                     "\t\t" + entry("Q"), "\t" + entry("S")};
    }
}

TEST_F(ArrangeTest, ClosingAppliesAndWritesBothFilesOrDiscards)
{
    QTreeWidget* b = dlg->TreBookmark;
    select(b, {"A"});
    dlg->dropNodes(b, b, node(b, "F"), false);
    select(b, {"B"});
    dlg->dropNodes(b, dlg->TreStore, node(dlg->TreStore, "G"), false);
    dlg->close();
    StringList bookmarks, store;
    ASSERT_TRUE(bookmarks.loadFromFile(Cfg.ConfPath + "BookMark.txt"));
    ASSERT_TRUE(store.loadFromFile(Cfg.ConfPath + "Store.txt"));
    // Whole lines are compared here, not just shapes, so the other fields are checked too. A now
    // has two TABs where it began with one, because it moved into F.
    EXPECT_EQ(bookmarks.lines(), (std::vector<std::string>{"0\troot\t\t\t0\t0\t0", "\t" + std::string(kFolderF),
                                                           "\t\t" + entry("X"), "\t\t" + entry("A"), "\t" + entry("C")}));
    EXPECT_EQ(store.lines(), (std::vector<std::string>{"0\tstore\t\t\t0\t0\t0", "\t0\tG\t\t\t0\t0\t0",
                                                       "\t\t" + entry("B"), "\t" + entry("S")}));
    EXPECT_EQ(model->BookMarkLines.lines(), bookmarks.lines());

    // Reloaded, the organiser shows what was saved; a discarded edit leaves it.
    auto again = std::make_unique<TDlgArrange>(nullptr);
    again->BuildTrees();
    EXPECT_EQ(TDlgArrange::treeLines(again->TreBookmark), bookmarks.lines());
    again->TreBookmark->setCurrentItem(node(again->TreBookmark, "C"));
    // The remove command takes no tree as an argument, so the tree it is to work on is set
    // beforehand.
    again->setFocusedTree(again->TreBookmark);
    boxes.answer = idOk;
    again->ActRemoveExecute();
    // This has to be set before close(), which otherwise applies the edits as it did above. C is
    // gone from the tree by then, yet the model must keep it.
    again->DiscardEdits = true;
    again->close();
    EXPECT_EQ(model->BookMarkLines.lines(), bookmarks.lines());
}

TEST_F(ArrangeTest, FoldersAndRemovals)
{
    QTreeWidget* b = dlg->TreBookmark;
    dlg->setFocusedTree(b);
    // A new folder under an entry goes into the entry's folder and is written at once.
    b->setCurrentItem(node(b, "X"));
    // Answers the question for a name: the proposed name arrives in Shift_JIS, is replaced in
    // place, and true accepts it.
    dlg->askFolderName = [](std::string& name) {
        EXPECT_EQ(sjisToUtf8(name), "新規フォルダ");
        name = sj("新しい");
        return true;
    };
    dlg->ActFolderExecute();
    // Index 3 comes after root, F and X, so the new folder stands behind X inside F, at X's own
    // level.
    EXPECT_EQ(shape(b)[3], sj("新しい") + "@2");
    StringList saved;
    // The dialog is still open, so the file can only hold the folder if the command itself wrote
    // it.
    ASSERT_TRUE(saved.loadFromFile(Cfg.ConfPath + "BookMark.txt"));
    EXPECT_EQ(saved[3], "\t\t" + sj("0\t新しい\t\t\t0\t0\t0"));
    // The root folder cannot be removed.
    b->setCurrentItem(b->topLevelItem(0));
    dlg->ActRemoveExecute();
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(boxes.texts.back(), "「root」は削除出来ません。");
    EXPECT_EQ(b->topLevelItemCount(), 1);
    // A folder goes with everything in it once the question is answered OK;
    // Cancel keeps it.
    b->setCurrentItem(node(b, "F"));
    // Cancel is tried first because F must still be there for the OK that follows.
    boxes.answer = idCancel;
    dlg->ActRemoveExecute();
    EXPECT_NE(boxes.texts.back().find("」フォルダを削除します。"), std::string::npos);
    EXPECT_TRUE(node(b, "F"));
    boxes.answer = idOk;
    dlg->ActRemoveExecute();
    // The folder made above lay in F beside X, so both vanish with it.
    EXPECT_EQ(shape(b), (std::vector<std::string>{"root@0", "A@1", "B@1", "C@1"}));
}

// 再構築 is not built: the message says so, and so does the status bar.
TEST_F(ArrangeTest, RebuildSaysItIsNotBuilt)
{
    testsupport::MainStatusPane status;
    // Triggering the action, rather than calling a handler directly, also checks that the two are
    // connected.
    dlg->ActModify->trigger();
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(boxes.texts.back(), "未実装");
    EXPECT_EQ(sjisToUtf8(status.text), "「再構築」はまだ使えません。");
}

// At the default width and a large font every command of the tool bar shows,
// 再構築 included, none behind the overflow button.
TEST_F(ArrangeTest, EveryToolBarCommandShowsAtTheDefaultWidth)
{
    // The application font is shared by the whole process, so it is kept here and put back at the
    // end for the tests that follow.
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(14);
    QApplication::setFont(large);
    Cfg.Arrange.Form_Width = 0;
    Cfg.Arrange.Form_Height = 0;
    // A new dialog is needed: the one from SetUp was made before the large font and the zero
    // sizes, which stand for no saved size, were set.
    TDlgArrange fresh(nullptr);
    fresh.show();
    // Lets the pending show and layout events run, so that the buttons have their final places
    // before they are measured.
    QCoreApplication::processEvents();
    for (QAction* a : fresh.ToolBar1->actions()) {
        if (a->isSeparator())
            continue;
        QWidget* button = fresh.ToolBar1->widgetForAction(a);
        ASSERT_NE(button, nullptr) << a->objectName().toStdString();
        EXPECT_TRUE(button->isVisible()) << a->objectName().toStdString();
        // A button's geometry is in the tool bar's coordinates, as is rect(), so this also catches
        // a button that is visible but cut off at the edge.
        EXPECT_TRUE(fresh.ToolBar1->rect().contains(button->geometry())) << a->objectName().toStdString();
    }
    fresh.hide();
    QApplication::setFont(before);
}

}  // namespace
