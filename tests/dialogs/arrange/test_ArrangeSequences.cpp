// The organiser in long random sequences of its commands, applies,
// discards, ordinary saves of one list and changes the model makes to the
// lists meanwhile: at every step the lists in memory and the files are the
// same lists, every thread stands in exactly one of them and where the last
// apply (or the model) put it, and what an apply writes reads back as the
// trees the window showed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "ToolsFixture.h"
#include "dialogs/arrange/TDlgArrange.h"
#include "model/lists/BookmarkTree.h"
#include "platform/files/StringList.h"

using namespace toolstest;
namespace fs = std::filesystem;

namespace {

std::string threadLine(int depth, const std::string& name, const std::string& host)
{
    return std::string(static_cast<size_t>(depth), '\t') + "1\t" + name + "\tbd\thttp://" + host + "/bd/dat/" + name +
           ".dat\t0\t0\t0";
}

std::string folderLine(int depth, const std::string& name) { return bookmarkFolderLine(depth, name); }

std::string hostOf(const std::string& url)
{
    const size_t from = url.find("://") + 3;
    return url.substr(from, url.find('/', from) - from);
}

// "title@level" for every node of a tree, in tree order.
std::vector<std::string> treeShape(const QTreeWidget* tree)
{
    std::vector<std::string> out;
    for (const std::string& l : TDlgArrange::treeLines(tree))
        out.push_back(parseBookmarkLine(l).title + "@" + std::to_string(bookmarkDepth(l)));
    return out;
}

// The same for list lines, levels as a build reads them.
std::vector<std::string> listShape(const std::vector<std::string>& lines)
{
    const BookmarkShape shape = bookmarkShape(lines);
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size(); ++i)
        out.push_back(parseBookmarkLine(lines[i]).title + "@" + std::to_string(shape.level[i]));
    return out;
}

std::vector<QTreeWidgetItem*> allNodes(const QTreeWidget* tree)
{
    std::vector<QTreeWidgetItem*> out;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        out.push_back(*it);
    return out;
}

class ArrangeSequenceTest : public ToolsTest {
protected:
    std::mt19937 random;
    // Where each thread is meant to be (0 favourites, 1 store) and its host.
    std::map<std::string, int> where;
    std::map<std::string, std::string> hostOfThread;
    std::set<std::string> addedSinceOpen;
    bool changedSinceOpen = false;
    int nextThread = 0, nextHost = 0, nextFolder = 0;
    std::unique_ptr<TDlgArrange> dlg;

    void TearDown() override {
        dlg.reset();
        ToolsTest::TearDown();
    }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    bool chance(int percent) { return pick(100) < percent; }
    StringList& list(int k) { return k == 0 ? model->BookMarkLines : model->StoreLines; }

    std::string newThread(int k) {
        const std::string name = "T" + std::to_string(nextThread++);
        where[name] = k;
        hostOfThread[name] = "h.2ch.net";
        return name;
    }
    // A few folders, some nested, and threads at every depth, in both lists.
    void start(unsigned seed) {
        random.seed(seed);
        dlg.reset();
        model.reset();
        Ch2Obj = nullptr;
        where.clear();
        hostOfThread.clear();
        fs::remove_all(Cfg.ConfPath);
        ensureFolder(Cfg.ConfPath);
        TCh2Object& m = makeModel();
        for (int k = 0; k < 2; ++k) {
            StringList& l = list(k);
            l.clear();
            l.add(folderLine(0, k == 0 ? "root" : "store"));
            int depth = 1;
            bool afterFolder = false;
            const int lines = 6 + pick(6);
            for (int i = 0; i < lines; ++i) {
                if (chance(25)) {
                    l.add(folderLine(depth, "D" + std::to_string(nextFolder++)));
                    depth = std::min(depth + 1, 3);
                    afterFolder = true;
                    continue;
                }
                // A folder's first child may stand deeper than one TAB more:
                // it still reads as one level down.
                const int extra = afterFolder && chance(40) ? 1 + pick(2) : 0;
                l.add(threadLine(depth + extra, newThread(k), "h.2ch.net"));
                afterFolder = false;
                if (depth > 1 && chance(25))
                    --depth;
            }
        }
        ASSERT_TRUE(m.SaveLists(0));
        ASSERT_TRUE(m.SaveLists(1));
    }

    // --- steps ---
    void ordinarySave() {
        const int k = pick(2);
        ASSERT_TRUE(model->SaveLists(k));
    }
    // What the model does to the lists by itself: a log deleted takes its
    // line out, a thread is added, a board moves to another host. Each
    // change is saved at once, one list, as the model saves it.
    void changeMeanwhile() {
        const int k = pick(2);
        StringList& l = list(k);
        std::vector<int> threads;
        for (int i = 0; i < l.count(); ++i)
            if (!parseBookmarkLine(l[i]).isFolder())
                threads.push_back(i);
        // 0 a line out, 1 a line in, 2 one out and another in (the count
        // stays), 3 a board moved.
        const int what = threads.empty() ? 1 : pick(4);
        if (what == 0 || what == 2) {
            const int i = threads[static_cast<size_t>(pick(static_cast<int>(threads.size())))];
            const std::string name = parseBookmarkLine(l[i]).title;
            l.remove(i);
            where.erase(name);
            addedSinceOpen.erase(name);
        }
        if (what == 1 || what == 2) {
            const std::string name = newThread(k);
            l.insert(pick(l.count()) + 1, threadLine(1, name, "h.2ch.net"));
            addedSinceOpen.insert(name);
        } else if (what == 3) {
            const int i = threads[static_cast<size_t>(pick(static_cast<int>(threads.size())))];
            const BookmarkFields f = parseBookmarkLine(l[i]);
            const std::string host = "moved" + std::to_string(nextHost++) + ".2ch.net";
            l[i] = threadLine(bookmarkDepth(l[i]), f.title, host);
            hostOfThread[f.title] = host;
        }
        changedSinceOpen = true;
        ASSERT_TRUE(model->SaveLists(k));
    }
    void open() {
        dlg = std::make_unique<TDlgArrange>(nullptr);
        dlg->BuildTrees();
        addedSinceOpen.clear();
        changedSinceOpen = false;
    }
    QTreeWidget* tree(int k) { return k == 0 ? dlg->TreBookmark : dlg->TreStore; }
    QTreeWidgetItem* anyNode(QTreeWidget* t, bool rootToo) {
        std::vector<QTreeWidgetItem*> nodes = allNodes(t);
        if (!rootToo && !nodes.empty())
            nodes.erase(nodes.begin());
        return nodes.empty() ? nullptr : nodes[static_cast<size_t>(pick(static_cast<int>(nodes.size())))];
    }
    void drag() {
        QTreeWidget* from = tree(pick(2));
        QTreeWidget* to = chance(50) ? from : tree(from == dlg->TreBookmark ? 1 : 0);
        QTreeWidgetItem* first = anyNode(from, false);
        QTreeWidgetItem* target = anyNode(to, true);
        if (!first || !target)
            return;
        from->clearSelection();
        from->setCurrentItem(first, 0, QItemSelectionModel::Select);
        // Sometimes a sibling or two more.
        QTreeWidgetItem* parent = first->parent();
        for (int extra = pick(3); parent && extra > 0; --extra)
            parent->child(pick(parent->childCount()))->setSelected(true);
        dlg->dropNodes(from, to, target, false);
    }
    void newFolder() {
        QTreeWidget* t = tree(pick(2));
        QTreeWidgetItem* at = anyNode(t, true);
        if (!at)
            return;
        t->setCurrentItem(at);
        dlg->setFocusedTree(t);
        // The proposed name often: folders of one name must not be mixed up.
        const bool ownName = chance(30);
        const std::string name = "N" + std::to_string(nextFolder++);
        dlg->askFolderName = [ownName, name](std::string& n) {
            if (ownName)
                n = name;
            return true;
        };
        dlg->ActFolderExecute();
    }
    void removeNode() {
        QTreeWidget* t = tree(pick(2));
        QTreeWidgetItem* at = anyNode(t, false);
        if (!at)
            return;
        t->setCurrentItem(at);
        dlg->setFocusedTree(t);
        boxes.answer = idOk;
        dlg->ActRemoveExecute();
    }
    void close(bool apply) {
        std::vector<std::string> shown[2];
        if (apply) {
            // The threads go where the trees show them; what the model
            // took out meanwhile stays out, what it added stays in.
            std::map<std::string, int> now;
            for (int k = 0; k < 2; ++k) {
                shown[k] = treeShape(tree(k));
                for (const std::string& l : TDlgArrange::treeLines(tree(k))) {
                    const BookmarkFields f = parseBookmarkLine(l);
                    if (!f.isFolder() && where.count(f.title))
                        now[f.title] = k;
                }
            }
            for (const std::string& name : addedSinceOpen)
                now[name] = where[name];
            where = now;
        }
        dlg->DiscardEdits = !apply;
        ASSERT_TRUE(dlg->close());
        dlg.reset();
        // With nothing changed meanwhile, the files read back as the trees.
        if (apply && !changedSinceOpen) {
            EXPECT_EQ(listShape(model->BookMarkLines.lines()), shown[0]);
            EXPECT_EQ(listShape(model->StoreLines.lines()), shown[1]);
        }
    }
    void restart() {
        const std::vector<std::string> before[2] = {model->BookMarkLines.lines(), model->StoreLines.lines()};
        model.reset();
        Ch2Obj = nullptr;
        makeModel();
        EXPECT_EQ(model->BookMarkLines.lines(), before[0]);
        EXPECT_EQ(model->StoreLines.lines(), before[1]);
    }

    // --- what holds after every step ---
    void expectSound() {
        std::vector<std::string> files[2];
        for (int k = 0; k < 2; ++k) {
            StringList file;
            ASSERT_TRUE(file.loadFromFile(Cfg.ConfPath + (k == 0 ? "BookMark.txt" : "Store.txt")));
            files[k] = file.lines();
        }
        expectPlaced(files, "on disk");
        const std::vector<std::string> memory[2] = {model->BookMarkLines.lines(), model->StoreLines.lines()};
        expectPlaced(memory, "in memory");
        EXPECT_EQ(files[0], memory[0]) << "favourites: memory and file differ";
        EXPECT_EQ(files[1], memory[1]) << "store: memory and file differ";
        EXPECT_FALSE(testsupport::fileExists(Cfg.ConfPath + "TreeLists.journal"));
    }
    // Each thread once, in the list it is meant to be in, with its host.
    void expectPlaced(const std::vector<std::string> (&lists)[2], const char* what) {
        SCOPED_TRACE(what);
        std::map<std::string, int> seen;
        for (int k = 0; k < 2; ++k)
            for (const std::string& l : lists[k]) {
                const BookmarkFields f = parseBookmarkLine(l);
                if (f.isFolder())
                    continue;
                SCOPED_TRACE(f.title);
                EXPECT_EQ(seen.count(f.title), 0u) << "in two places";
                seen[f.title] = k;
                EXPECT_EQ(hostOf(f.url), hostOfThread[f.title]);
            }
        EXPECT_EQ(seen, where);
    }
};

TEST_F(ArrangeSequenceTest, EveryThreadStaysInExactlyOneListOnDiskAndInMemory)
{
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        start(seed);
        std::string steps;
        for (int step = 0; step < 30 && !HasFailure(); ++step) {
            if (!dlg) {
                switch (pick(5)) {
                case 0: ordinarySave(); steps += "save "; break;
                case 1: changeMeanwhile(); steps += "change "; break;
                case 2: restart(); steps += "restart "; break;
                default: open(); steps += "open "; break;
                }
            } else {
                switch (pick(10)) {
                case 0: case 1: case 2: drag(); steps += "drag "; break;
                case 3: newFolder(); steps += "folder "; break;
                case 4: removeNode(); steps += "remove "; break;
                case 5: ordinarySave(); steps += "save "; break;
                case 6: case 7: changeMeanwhile(); steps += "change "; break;
                case 8: close(true); steps += "apply "; break;
                default: close(false); steps += "discard "; break;
                }
            }
            SCOPED_TRACE(steps);
            expectSound();
        }
        SCOPED_TRACE(steps + "end");
        if (dlg)
            close(chance(50));
        restart();
        expectSound();
        if (HasFailure())
            break;
    }
}

}  // namespace
