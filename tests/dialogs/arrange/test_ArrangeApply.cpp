// The organiser's apply: edits brought into the lists as they are by then,
// unmoved lines kept as they stood, and both files written as one change
// that a kill at any moment leaves whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "KillHarness.h"
#include "ToolsFixture.h"
#include "dialogs/arrange/TDlgArrange.h"
#include "model/lists/BookmarkTree.h"
#include "model/lists/TreeListPair.h"
#include "platform/files/StringList.h"

using namespace toolstest;
using testsupport::fileExists;
namespace fs = std::filesystem;

namespace {

std::string entry(const char* title, const char* host = "h.2ch.net")
{
    return std::string("1\t") + title + "\tbd\thttp://" + host + "/bd/dat/" + title + ".dat\t0\t0\t0";
}

class ArrangeApplyTest : public ToolsTest {
protected:
    void TearDown() override {
        dlg.reset();
        setTreeListPairProbe(nullptr);
        ToolsTest::TearDown();
    }
    // Both lists in memory and on disk, and an organiser showing them.
    void open(const std::vector<std::string>& favourites, const std::vector<std::string>& store) {
        dlg.reset();
        model.reset();
        Ch2Obj = nullptr;
        fs::remove_all(Cfg.ConfPath);
        ensureFolder(Cfg.ConfPath);
        TCh2Object& m = makeModel();
        m.BookMarkLines.lines() = favourites;
        m.StoreLines.lines() = store;
        ASSERT_TRUE(m.SaveLists(0));
        ASSERT_TRUE(m.SaveLists(1));
        dlg = std::make_unique<TDlgArrange>(nullptr);
        dlg->BuildTrees();
    }
    QTreeWidgetItem* node(QTreeWidget* tree, const char* text) {
        const auto found = tree->findItems(QString::fromUtf8(text), Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void drop(QTreeWidget* from, std::initializer_list<const char*> titles, QTreeWidget* to, const char* target) {
        from->clearSelection();
        for (const char* t : titles)
            from->setCurrentItem(node(from, t), 0, QItemSelectionModel::Select);
        dlg->dropNodes(from, to, node(to, target), false);
    }
    static std::vector<std::string> fileLines(const char* name) {
        StringList l;
        l.loadFromFile(Cfg.ConfPath + name);
        return l.lines();
    }
    std::unique_ptr<TDlgArrange> dlg;
};

const std::vector<std::string> kFavourites = {"0\troot\t\t\t0\t0\t0", "\t0\tF\t\t\t0\t0\t0", "\t\t" + entry("X"),
                                              "\t" + entry("A"), "\t" + entry("B"), "\t" + entry("C")};
const std::vector<std::string> kStore = {"0\tstore\t\t\t0\t0\t0", "\t0\tG\t\t\t0\t0\t0", "\t" + entry("S")};

TEST_F(ArrangeApplyTest, ALineChangedWhileTheWindowIsOpenKeepsTheChange)
{
    struct Case {
        const char* name;
        bool discard;
        std::vector<std::string> favourites;
    } cases[] = {
        // B moved before A; A's board moved meanwhile.
        {"apply", false,
         {"0\troot\t\t\t0\t0\t0", "\t0\tF\t\t\t0\t0\t0", "\t\t" + entry("X"), "\t" + entry("B"),
          "\t" + entry("A", "new.2ch.net"), "\t" + entry("C")}},
        {"discard", true,
         {"0\troot\t\t\t0\t0\t0", "\t0\tF\t\t\t0\t0\t0", "\t\t" + entry("X"), "\t" + entry("A", "new.2ch.net"),
          "\t" + entry("B"), "\t" + entry("C")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(kFavourites, kStore);
        drop(dlg->TreBookmark, {"B"}, dlg->TreBookmark, "A");
        // A board move rewrites the line and saves, as the model does.
        model->BookMarkLines[3] = "\t" + entry("A", "new.2ch.net");
        ASSERT_TRUE(model->SaveLists(0));
        dlg->DiscardEdits = c.discard;
        dlg->close();
        EXPECT_EQ(model->BookMarkLines.lines(), c.favourites);
        EXPECT_EQ(fileLines("BookMark.txt"), c.favourites);
        EXPECT_EQ(fileLines("Store.txt"), kStore);
    }
}

TEST_F(ArrangeApplyTest, AThreadMovedAcrossTakesItsLineAsItIsNow)
{
    open(kFavourites, kStore);
    drop(dlg->TreBookmark, {"C"}, dlg->TreStore, "G");
    model->BookMarkLines[5] = "\t" + entry("C", "new.2ch.net");
    dlg->close();
    EXPECT_EQ(fileLines("Store.txt"), (std::vector<std::string>{"0\tstore\t\t\t0\t0\t0", "\t0\tG\t\t\t0\t0\t0",
                                                                "\t\t" + entry("C", "new.2ch.net"), "\t" + entry("S")}));
    EXPECT_EQ(fileLines("BookMark.txt"), std::vector<std::string>(kFavourites.begin(), kFavourites.end() - 1));
}

TEST_F(ArrangeApplyTest, LinesNotMovedKeepTheirIndentAsTheyStood)
{
    // X two levels below F (shown one level below); E with blanks before
    // its indent.
    const std::vector<std::string> favourites = {"0\troot\t\t\t0\t0\t0", "\t0\tF\t\t\t0\t0\t0", "\t\t\t" + entry("X"),
                                                 "\t" + entry("A"), "\t" + entry("B"), "  " + entry("E")};
    open(favourites, kStore);
    drop(dlg->TreBookmark, {"B"}, dlg->TreBookmark, "A");
    dlg->close();
    EXPECT_EQ(fileLines("BookMark.txt"),
              (std::vector<std::string>{"0\troot\t\t\t0\t0\t0", "\t0\tF\t\t\t0\t0\t0", "\t\t\t" + entry("X"),
                                        "\t" + entry("B"), "\t" + entry("A"), "  " + entry("E")}));
    // A moved line gets its level's indent, and a kept one that would read
    // back under another parent is given its level's indent too.
    open(favourites, kStore);
    drop(dlg->TreBookmark, {"F"}, dlg->TreStore, "G");
    dlg->close();
    EXPECT_EQ(fileLines("Store.txt"),
              (std::vector<std::string>{"0\tstore\t\t\t0\t0\t0", "\t0\tG\t\t\t0\t0\t0", "\t\t0\tF\t\t\t0\t0\t0",
                                        "\t\t\t" + entry("X"), "\t" + entry("S")}));
    EXPECT_EQ(fileLines("BookMark.txt"), (std::vector<std::string>{"0\troot\t\t\t0\t0\t0", "\t" + entry("A"),
                                                                   "\t" + entry("B"), "  " + entry("E")}));
}

TEST_F(ArrangeApplyTest, EveryWrittenLineHasTheIndentOfItsLevelWhereItsOwnWouldNotDo)
{
    const std::string root = "0\troot\t\t\t0\t0\t0", folderF = "\t0\tF\t\t\t0\t0\t0",
                      folderD = "\t0\tD\t\t\t0\t0\t0";
    struct Case {
        const char* name;
        std::vector<std::string> favourites;
        std::function<void()> edit;
        std::vector<std::string> expectFavourites, expectStore;
    } cases[] = {
        // X stood three TABs deep under F; S, dropped in as F's first child,
        // would take it as its child: X is written at its own level.
        {"a kept line below a new first child", {root, folderF, "\t\t\t" + entry("X"), "\t" + entry("A")},
         [this] { drop(dlg->TreStore, {"S"}, dlg->TreBookmark, "F"); },
         {root, folderF, "\t\t" + entry("S"), "\t\t" + entry("X"), "\t" + entry("A")},
         {kStore[0], kStore[1]}},
        // X four TABs deep under F, moved into D: its old TABs would read
        // under D as well, yet a moved line is written at its level.
        {"a moved line whose old indent would read the same", {root, folderF, "\t\t\t\t" + entry("X"), folderD},
         [this] { drop(dlg->TreBookmark, {"X"}, dlg->TreBookmark, "D"); },
         {root, folderF, folderD, "\t\t" + entry("X")}, kStore},
        // Blanks before a moved line's TABs go.
        {"a moved line indented with blanks", {root, folderF, "  \t" + entry("A")},
         [this] { drop(dlg->TreBookmark, {"A"}, dlg->TreBookmark, "F"); }, {root, folderF, "\t\t" + entry("A")},
         kStore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.favourites, kStore);
        c.edit();
        dlg->close();
        EXPECT_EQ(fileLines("BookMark.txt"), c.expectFavourites);
        EXPECT_EQ(fileLines("Store.txt"), c.expectStore);
    }
}

TEST_F(ArrangeApplyTest, LinesAddedOrRemovedMeanwhileStayAddedOrRemoved)
{
    struct Case {
        const char* name;
        std::function<void(StringList&)> meanwhile;
        std::vector<std::string> favourites;
    } cases[] = {
        {"added", [](StringList& l) { l.insert(2, "\t" + entry("N")); },
         {"0\troot\t\t\t0\t0\t0", "\t0\tF\t\t\t0\t0\t0", "\t\t" + entry("X"), "\t" + entry("B"),
          "\t" + entry("A"), "\t" + entry("C"), "\t" + entry("N")}},
        {"removed", [](StringList& l) { l.remove(5); },
         {"0\troot\t\t\t0\t0\t0", "\t0\tF\t\t\t0\t0\t0", "\t\t" + entry("X"), "\t" + entry("B"),
          "\t" + entry("A")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(kFavourites, kStore);
        drop(dlg->TreBookmark, {"B"}, dlg->TreBookmark, "A");
        c.meanwhile(model->BookMarkLines);
        dlg->close();
        EXPECT_EQ(fileLines("BookMark.txt"), c.favourites);
        EXPECT_EQ(fileLines("Store.txt"), kStore);
    }
}

TEST_F(ArrangeApplyTest, LinesPairWithTheListByIdentityNotByPosition)
{
    const std::string root = "0\troot\t\t\t0\t0\t0", folderF = "\t0\tF\t\t\t0\t0\t0";
    // P and Q: one board and key on two hosts.
    const std::string p = "\t1\tP\tbd\thttp://one.2ch.net/bd/dat/K.dat\t0\t0\t0";
    const std::string q = "\t1\tQ\tbd\thttp://two.2ch.net/bd/dat/K.dat\t0\t0\t0";
    struct Case {
        const char* name;
        std::vector<std::string> favourites;
        std::function<void(TDlgArrange&)> edit;
        std::function<void(StringList&)> meanwhile;
        std::vector<std::string> expectFavourites, expectStore;
    } cases[] = {
        // The count stays the same: A went and N came.
        {"C removed; A out and N in meanwhile", kFavourites,
         [this](TDlgArrange& d) {
             d.TreBookmark->setCurrentItem(node(d.TreBookmark, "C"));
             d.setFocusedTree(d.TreBookmark);
             d.ActRemoveExecute();
         },
         [](StringList& l) {
             l.remove(3);
             l.add("\t" + entry("N"));
         },
         {root, folderF, "\t\t" + entry("X"), "\t" + entry("B"), "\t" + entry("N")}, kStore},
        {"C to the store; A out and N in meanwhile", kFavourites,
         [this](TDlgArrange&) { drop(dlg->TreBookmark, {"C"}, dlg->TreStore, "G"); },
         [](StringList& l) {
             l.remove(3);
             l.add("\t" + entry("N"));
         },
         {root, folderF, "\t\t" + entry("X"), "\t" + entry("B"), "\t" + entry("N")},
         {kStore[0], kStore[1], "\t\t" + entry("C"), kStore[2]}},
        // A's title changed and a line came: A is still A, moved.
        {"title changed, a line added", kFavourites,
         [this](TDlgArrange&) { drop(dlg->TreBookmark, {"B"}, dlg->TreBookmark, "A"); },
         [](StringList& l) {
             l[3] = "\t1\tA2\tbd\thttp://h.2ch.net/bd/dat/A.dat\t0\t0\t0";
             l.add("\t" + entry("N"));
         },
         {root, folderF, "\t\t" + entry("X"), "\t" + entry("B"), "\t1\tA2\tbd\thttp://h.2ch.net/bd/dat/A.dat\t0\t0\t0",
          "\t" + entry("C"), "\t" + entry("N")},
         kStore},
        // A's board moved to another host and a line went.
        {"host moved, a line removed", kFavourites,
         [this](TDlgArrange&) { drop(dlg->TreBookmark, {"A"}, dlg->TreBookmark, "F"); },
         [](StringList& l) {
             l[3] = "\t" + entry("A", "new.2ch.net");
             l.remove(5);
         },
         {root, folderF, "\t\t" + entry("X"), "\t\t" + entry("A", "new.2ch.net"), "\t" + entry("B")}, kStore},
        // Of two lines of one identity the one whose URL went is the one that goes.
        {"same board and key on two hosts", {root, folderF, p, q},
         [this](TDlgArrange&) { drop(dlg->TreBookmark, {"Q"}, dlg->TreBookmark, "F"); },
         [](StringList& l) { l.remove(2); }, {root, folderF, "\t" + q}, kStore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.favourites, kStore);
        boxes.answer = idOk;
        c.edit(*dlg);
        c.meanwhile(model->BookMarkLines);
        ASSERT_TRUE(model->SaveLists(0));
        dlg->close();
        EXPECT_EQ(model->BookMarkLines.lines(), c.expectFavourites);
        EXPECT_EQ(model->StoreLines.lines(), c.expectStore);
        EXPECT_EQ(fileLines("BookMark.txt"), c.expectFavourites);
        EXPECT_EQ(fileLines("Store.txt"), c.expectStore);
    }
}

TEST_F(ArrangeApplyTest, AThreadThatWentMeanwhileStaysGoneAndWhatStoodUnderItStays)
{
    // U stands under the thread T (as a file may have it); T's log is
    // deleted while the window is open.
    const std::string root = "0\troot\t\t\t0\t0\t0";
    open({root, "\t" + entry("T"), "\t\t" + entry("U"), "\t" + entry("A")}, kStore);
    drop(dlg->TreBookmark, {"A"}, dlg->TreBookmark, "T");
    model->BookMarkLines.remove(1);
    ASSERT_TRUE(model->SaveLists(0));
    dlg->close();
    const std::vector<std::string> expected = {root, "\t" + entry("A"), "\t" + entry("U")};
    EXPECT_EQ(model->BookMarkLines.lines(), expected);
    EXPECT_EQ(fileLines("BookMark.txt"), expected);
}

TEST_F(ArrangeApplyTest, AnApplyThatCannotBeWrittenChangesNothing)
{
    open(kFavourites, kStore);
    drop(dlg->TreBookmark, {"A"}, dlg->TreStore, "G");
    // The new favourites cannot be written (a folder stands in the way, as a
    // full disk would stop it).
    ASSERT_TRUE(ensureFolder(Cfg.ConfPath + "BookMark.txt.pair"));
    dlg->show();
    EXPECT_FALSE(dlg->close());
    EXPECT_TRUE(dlg->isVisible());  // the edits are still there to try again
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_NE(boxes.texts.back().find("保存できませんでした"), std::string::npos);
    EXPECT_EQ(model->BookMarkLines.lines(), kFavourites);
    EXPECT_EQ(model->StoreLines.lines(), kStore);
    EXPECT_EQ(fileLines("BookMark.txt"), kFavourites);
    EXPECT_EQ(fileLines("Store.txt"), kStore);
    // Closing without applying still works.
    dlg->DiscardEdits = true;
    EXPECT_TRUE(dlg->close());
    fs::remove(Cfg.ConfPath + "BookMark.txt.pair");
}

// Every thread of two lists, each counted: "A:F" for A in the favourites.
std::multiset<std::string> threadsOf(const std::vector<std::string>& favourites, const std::vector<std::string>& store)
{
    std::multiset<std::string> out;
    for (int k = 0; k < 2; ++k)
        for (const std::string& line : k == 0 ? favourites : store) {
            const BookmarkFields f = parseBookmarkLine(line);
            if (!f.isFolder())
                out.insert(f.title + (k == 0 ? ":F" : ":S"));
        }
    return out;
}

TEST_F(ArrangeApplyTest, ANewFolderThenADiscardThenASaveOfOneListKeepsEachThreadInOneList)
{
    struct Case {
        const char* name;
        const char* from;  // "F" a favourite dragged into the store, "S" the reverse
        int folderIn;      // the tree the new folder is made in
        int saved;         // the list saved afterwards as the program does
    } cases[] = {
        {"favourite to store, folder in favourites, favourites saved", "F", 0, 0},
        {"favourite to store, folder in store, favourites saved", "F", 1, 0},
        {"favourite to store, folder in favourites, store saved", "F", 0, 1},
        {"store to favourites, folder in favourites, favourites saved", "S", 0, 0},
        {"store to favourites, folder in store, store saved", "S", 1, 1},
        {"store to favourites, folder in store, favourites saved", "S", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(kFavourites, kStore);
        if (c.from[0] == 'F')
            drop(dlg->TreBookmark, {"A"}, dlg->TreStore, "S");
        else
            drop(dlg->TreStore, {"S"}, dlg->TreBookmark, "A");
        QTreeWidget* t = c.folderIn == 0 ? dlg->TreBookmark : dlg->TreStore;
        t->setCurrentItem(t->topLevelItem(0));
        dlg->setFocusedTree(t);
        dlg->askFolderName = [](std::string&) { return true; };
        dlg->ActFolderExecute();
        // The folder is there at once, in memory and in its file alike.
        const StringList& folderList = c.folderIn == 0 ? model->BookMarkLines : model->StoreLines;
        EXPECT_EQ(folderList.lines().back(), "\t" + sj("0\t新規フォルダ\t\t\t0\t0\t0"));
        EXPECT_EQ(fileLines(c.folderIn == 0 ? "BookMark.txt" : "Store.txt"), folderList.lines());
        dlg->DiscardEdits = true;
        dlg->close();
        ASSERT_TRUE(model->SaveLists(c.saved));
        // The drag was discarded: every thread where it was, once, in memory,
        // on disk and after the next start.
        const std::multiset<std::string> before = threadsOf(kFavourites, kStore);
        EXPECT_EQ(threadsOf(model->BookMarkLines.lines(), model->StoreLines.lines()), before);
        EXPECT_EQ(threadsOf(fileLines("BookMark.txt"), fileLines("Store.txt")), before);
        model.reset();
        Ch2Obj = nullptr;
        makeModel();
        EXPECT_EQ(threadsOf(model->BookMarkLines.lines(), model->StoreLines.lines()), before);
    }
}

TEST_F(ArrangeApplyTest, ANewFolderKeepsItsPlaceWhenTheEditsAreAppliedOrDiscarded)
{
    const std::string root = "0\troot\t\t\t0\t0\t0", storeRoot = "0\tstore\t\t\t0\t0\t0";
    const std::string folderF = "\t0\tF\t\t\t0\t0\t0", folderG = "\t0\tG\t\t\t0\t0\t0";
    auto folderN = [](int depth) { return std::string(static_cast<size_t>(depth), '\t') + "0\tN\t\t\t0\t0\t0"; };
    struct Case {
        const char* name;
        bool discard;
        const char* tree;      // "F" the folder is made in the favourites, "S" in the store
        const char* selected;  // the node selected when it is made
        std::function<void()> before, after;
        std::vector<std::string> favourites, store;
    } cases[] = {
        // The folder made under F (selected X), then A dragged into it.
        {"applied", false, "F", "X", [] {}, [&] { drop(dlg->TreBookmark, {"A"}, dlg->TreBookmark, "N"); },
         {root, folderF, "\t\t" + entry("X"), folderN(2), "\t\t\t" + entry("A"), "\t" + entry("B"), "\t" + entry("C")},
         kStore},
        // Discarded: the folder stays where it was made, A where it was.
        {"discarded", true, "F", "X", [] {}, [&] { drop(dlg->TreBookmark, {"A"}, dlg->TreBookmark, "N"); },
         {root, folderF, "\t\t" + entry("X"), folderN(2), "\t" + entry("A"), "\t" + entry("B"), "\t" + entry("C")},
         kStore},
        // Made inside a folder dragged in from the other list: applied, it
        // stays inside it; discarded, the drag goes and the folder stands
        // under the nearest folder of its own list, never under the line at
        // the dragged folder's place in the other list.
        {"in a store folder dragged into the favourites, applied", false, "F", "G",
         [&] { drop(dlg->TreStore, {"G"}, dlg->TreBookmark, "F"); }, [] {},
         {root, folderF, "\t\t0\tG\t\t\t0\t0\t0", folderN(3), "\t\t" + entry("X"), "\t" + entry("A"), "\t" + entry("B"),
          "\t" + entry("C")},
         {storeRoot, "\t" + entry("S")}},
        {"in a store folder dragged into the favourites, discarded", true, "F", "G",
         [&] { drop(dlg->TreStore, {"G"}, dlg->TreBookmark, "F"); }, [] {},
         {root, folderF, "\t\t" + entry("X"), folderN(2), "\t" + entry("A"), "\t" + entry("B"), "\t" + entry("C")}, kStore},
        {"beside a favourite dragged into the store, applied", false, "S", "X",
         [&] { drop(dlg->TreBookmark, {"F"}, dlg->TreStore, "store"); }, [] {},
         {root, "\t" + entry("A"), "\t" + entry("B"), "\t" + entry("C")},
         {storeRoot, "\t0\tF\t\t\t0\t0\t0", "\t\t" + entry("X"), folderN(2), folderG, "\t" + entry("S")}},
        {"beside a favourite dragged into the store, discarded", true, "S", "X",
         [&] { drop(dlg->TreBookmark, {"F"}, dlg->TreStore, "store"); }, [] {}, kFavourites,
         {storeRoot, folderG, "\t" + entry("S"), folderN(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(kFavourites, kStore);
        c.before();
        QTreeWidget* tree = c.tree[0] == 'F' ? dlg->TreBookmark : dlg->TreStore;
        ASSERT_NE(node(tree, c.selected), nullptr);
        tree->setCurrentItem(node(tree, c.selected));
        dlg->setFocusedTree(tree);
        dlg->askFolderName = [](std::string& name) {
            name = "N";
            return true;
        };
        dlg->ActFolderExecute();
        c.after();
        dlg->DiscardEdits = c.discard;
        dlg->close();
        EXPECT_EQ(model->BookMarkLines.lines(), c.favourites);
        EXPECT_EQ(fileLines("BookMark.txt"), c.favourites);
        EXPECT_EQ(model->StoreLines.lines(), c.store);
        EXPECT_EQ(fileLines("Store.txt"), c.store);
    }
}

TEST_F(ArrangeApplyTest, ANewFolderThatCannotBeWrittenIsSaidSoAndKeptForTheNextSave)
{
    open(kFavourites, kStore);
    // A folder stands where the favourites file would be renamed to.
    fs::remove(Cfg.ConfPath + "BookMark.txt");
    ASSERT_TRUE(ensureFolder(Cfg.ConfPath + "BookMark.txt"));
    dlg->TreBookmark->setCurrentItem(dlg->TreBookmark->topLevelItem(0));
    dlg->setFocusedTree(dlg->TreBookmark);
    dlg->askFolderName = [](std::string& name) {
        name = "N";
        return true;
    };
    dlg->ActFolderExecute();
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_NE(boxes.texts.back().find("保存できませんでした"), std::string::npos);
    EXPECT_NE(boxes.texts.back().find("BookMark.txt"), std::string::npos);
    EXPECT_EQ(model->BookMarkLines.lines().back(), "\t0\tN\t\t\t0\t0\t0");
    EXPECT_EQ(fileLines("Store.txt"), kStore);
    // Once the way is free the next save writes it.
    fs::remove_all(Cfg.ConfPath + "BookMark.txt");
    dlg->DiscardEdits = true;
    dlg->close();
    ASSERT_TRUE(model->SaveLists(0));
    EXPECT_EQ(fileLines("BookMark.txt").back(), "\t0\tN\t\t\t0\t0\t0");
}

// A list that cannot be written is named in the box with its folders as
// they read, under a data root with a Japanese name: for a new folder and
// for the apply alike.
TEST_F(ArrangeApplyTest, AFileThatCannotBeWrittenIsNamedWithItsFoldersReadable)
{
    useDataRoot(root.path() + "2ちゃんねる/");
    struct Case {
        const char* name;
        const char* blocked;  // the file a folder stands in place of
        bool newFolder;       // else the apply
    } cases[] = {
        {"a new folder", "BookMark.txt", true},
        {"the apply", "Store.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(kFavourites, kStore);
        boxes.texts.clear();
        fs::remove(Cfg.ConfPath + c.blocked);
        ASSERT_TRUE(ensureFolder(Cfg.ConfPath + c.blocked));
        if (c.newFolder) {
            dlg->TreBookmark->setCurrentItem(dlg->TreBookmark->topLevelItem(0));
            dlg->setFocusedTree(dlg->TreBookmark);
            dlg->askFolderName = [](std::string&) { return true; };
            dlg->ActFolderExecute();
        } else {
            drop(dlg->TreBookmark, {"A"}, dlg->TreStore, "G");
            EXPECT_FALSE(dlg->close());
        }
        ASSERT_FALSE(boxes.texts.empty());
        const QString text = QString::fromStdString(boxes.texts.back());
        EXPECT_TRUE(text.startsWith(QString::fromUtf8("次のファイルを保存できませんでした。"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromStdString(Cfg.ConfPath + c.blocked))) << text.toStdString();
        fs::remove_all(Cfg.ConfPath + c.blocked);
        dlg->DiscardEdits = true;
        dlg->close();
    }
}

// Every thread of the two files, each counted: "A:F" for A in the favourites.
std::multiset<std::string> threadsOnDisk()
{
    std::multiset<std::string> out;
    for (const char* f : {"BookMark.txt", "Store.txt"}) {
        StringList l;
        l.loadFromFile(Cfg.ConfPath + f);
        for (const std::string& line : l.lines()) {
            const size_t at = line.find("1\t");
            if (line.find("/dat/") != std::string::npos && at != std::string::npos)
                out.insert(line.substr(at + 2, 1) + (f[0] == 'B' ? ":F" : ":S"));
        }
    }
    return out;
}

const std::multiset<std::string> kBefore = {"X:F", "A:F", "B:F", "C:F", "S:S"};
const std::multiset<std::string> kAfter = {"X:F", "A:S", "B:S", "C:S", "S:S"};

TEST_F(ArrangeApplyTest, KilledAtAnyMomentOfAnApplyEveryThreadIsInOneListOnly)
{
    // The child applies a move of three threads into the store and is killed;
    // the next start's repair leaves the lists as before or as after.
    auto apply = [this](const std::function<void()>& ready) {
        ready();
        dlg->close();
    };
    auto prepare = [this] {
        open(kFavourites, kStore);
        drop(dlg->TreBookmark, {"A", "B", "C"}, dlg->TreStore, "G");
    };
    prepare();
    long whole = 0;
    killharness::runChild(apply, -1, &whole);
    recoverTreeListPair(Cfg.ConfPath);
    ASSERT_EQ(threadsOnDisk(), kAfter);
    std::mt19937 random(11);
    int before = 0, after = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        prepare();
        killharness::runChild(apply, std::uniform_int_distribution<long>(0, whole)(random));
        // The next start.
        model.reset();
        Ch2Obj = nullptr;
        makeModel();
        const std::multiset<std::string> now = threadsOnDisk();
        EXPECT_TRUE(now == kBefore || now == kAfter) << testing::PrintToString(now);
        before += now == kBefore;
        after += now == kAfter;
        EXPECT_FALSE(fileExists(Cfg.ConfPath + "TreeLists.journal"));
        if (HasFailure())
            break;
    }
    EXPECT_GT(before + after, 0);
}

TEST_F(ArrangeApplyTest, AWriteStoppedAtEachStepIsUndoneOrFinished)
{
    struct Case {
        const char* step;
        std::multiset<std::string> expected;
    } cases[] = {
        {"pair-written", kBefore},     // no journal yet: the old files stand
        {"journal-written", kAfter},   // journal there: the next start finishes
        {"first-renamed", kAfter},     // one file renamed: the other follows
    };
    static const char* stopAt = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        open(kFavourites, kStore);
        drop(dlg->TreBookmark, {"A", "B", "C"}, dlg->TreStore, "G");
        stopAt = c.step;
        killharness::runChild(
            [this](const std::function<void()>&) {
                setTreeListPairProbe([](const char* step) {
                    if (std::string(step) == stopAt)
                        ::_exit(9);
                });
                dlg->close();
            },
            -1);
        model.reset();
        Ch2Obj = nullptr;
        makeModel();
        EXPECT_EQ(threadsOnDisk(), c.expected);
        EXPECT_FALSE(fileExists(Cfg.ConfPath + "BookMark.txt.pair"));
        EXPECT_FALSE(fileExists(Cfg.ConfPath + "Store.txt.pair"));
    }
}

}  // namespace
