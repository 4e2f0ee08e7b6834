// Reading marks of a thread: the .idx lines the commands write, the jump, the
// drop-down menu, and the marks still there when the thread is opened again.
#include "ViewerFixture.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <filesystem>

#include <sys/stat.h>

#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "support/TestSupport.h"
#include "view/find/FindBar.h"
#include "view/marks/ThreadMarks.h"

using namespace viewertest;

namespace {

const std::string kKey = "1200000002";

class ThreadMarksTest : public ViewerFixture {
protected:
    TCh2Thread* thread = nullptr;

    void SetUp() override
    {
        ViewerFixture::SetUp();
        store(kKey, posts(1, 120));
        thread = makeThread(kKey);
        thread->Open(0, false, false, false, false);
        ASSERT_TRUE(settle(thread));
    }
    std::string idx() const { return testsupport::readFile(thread->IndexFilePath()); }
    bool idxExists() const { return std::filesystem::exists(thread->IndexFilePath()); }
    void mark(int n)
    {
        pane->MnuResPopup(n);
        pane->ActResMarkExecute();
    }
    std::string hint() const { return qstringToSjis(pane->ActResGoMark->toolTip()); }
    std::string jumped() const { return browserShowing(thread)->scrolledAnchor(); }
    QStringList markItems() const
    {
        pane->PmnShiorPopup();
        QStringList captions;
        for (QAction* a : pane->PmnShior->actions())
            if (a->data().isValid())
                captions << a->text();
        return captions;
    }
};

TEST_F(ThreadMarksTest, SettingMovingAndRemovingMarksRewritesTheIdxAndTheJump)
{
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string idx;      // the file afterwards ("-" for no file)
        bool jumpEnabled;
        std::string jumpsTo;  // the anchor the jump goes to
    };
    const std::string jump = sj("しおりにジャンプ") + "\n" + sj("Res：");
    const Step steps[] = {
        {"mark 5", [&] { mark(5); }, "Mark=5\r\n", true, "5"},
        {"then 3", [&] { mark(3); }, "Mark=5\r\nMark=3\r\n", true, "3"},
        {"3 again removes it", [&] { mark(3); }, "Mark=5\r\n", true, "5"},
        {"the last one gone deletes the file", [&] { mark(5); }, "-", false, ""},
        {"a hide command's Mark=0 goes", [&] {
             testsupport::writeFile(thread->IndexFilePath(), "Mark=0\r\n7=zavel\r\n");
             mark(9);
         }, "7=zavel\r\nMark=9\r\n", true, "9"},
        {"clear one from the menu", [&] { pane->ClearMarkItemClick(9); }, "7=zavel\r\n", false, ""},
        {"clear all keeps the other lines", [&] {
             mark(2);
             mark(4);
             pane->PmnShiorClearAllClick();
         }, "7=zavel\r\n", false, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        if (s.idx == "-")
            EXPECT_FALSE(idxExists());
        else
            EXPECT_EQ(idx(), s.idx);
        EXPECT_EQ(pane->ActResGoMark->isEnabled(), s.jumpEnabled);
        EXPECT_EQ(hint(), s.jumpEnabled ? jump + s.jumpsTo : sj("しおり未設定"));
        if (s.jumpEnabled) {
            EXPECT_EQ(statusBar.panes[StatusPaneSub3], s.jumpsTo);
            pane->ActResGoMarkExecute();
            EXPECT_EQ(jumped(), s.jumpsTo);
        }
    }
}

TEST_F(ThreadMarksTest, TheMenuListsMarksByNumberAndJumpsToEach)
{
    for (int n : {100, 9, 10})
        mark(n);
    EXPECT_EQ(markItems(), (QStringList{QString::fromUtf8("Res：9"), QString::fromUtf8("Res：10"),
                                        QString::fromUtf8("Res：100")}));
    // Built again at each opening, never doubled.
    EXPECT_EQ(markItems().size(), 3);
    pane->MarkItemClick(100);
    EXPECT_EQ(jumped(), "100");
    // A hand-edited line that names no post is left out.
    testsupport::writeFile(thread->IndexFilePath(), "Mark=x\r\nMark=0\r\nMark=7\r\n");
    EXPECT_EQ(markItems(), QStringList{QString::fromUtf8("Res：7")});
}

// A post named by several lines (a hand edit, an old fault) is one item in
// each menu; a mark taken off from the clear menu takes every such line.
TEST_F(ThreadMarksTest, APostMarkedByManyLinesIsOneItem)
{
    testsupport::writeFile(thread->IndexFilePath(), "Mark=5\r\nMark=3\r\n7=zavel\r\nMark=5\r\n Mark=3\r\nMark=5\r\n");
    const QStringList expected{QString::fromUtf8("Res：3"), QString::fromUtf8("Res：5")};
    EXPECT_EQ(markItems(), expected);
    QStringList clearItems;
    for (QAction* a : pane->PmnShiorClear->actions())
        if (a->data().isValid())
            clearItems << a->text();
    EXPECT_EQ(clearItems, expected);
    EXPECT_EQ(MarkedPostList(thread->IndexFilePath()), ",3,5,");
    pane->ClearMarkItemClick(5);
    EXPECT_EQ(idx(), "Mark=3\r\n7=zavel\r\n Mark=3\r\n");
    EXPECT_EQ(markItems(), QStringList{QString::fromUtf8("Res：3")});
}

// More marked posts than a menu can hold: the first thousand by number, and
// a line that says how many more there are, in both menus.
TEST_F(ThreadMarksTest, TheMenusShowAThousandMarksAndTellTheRest)
{
    std::string text;
    for (int n = 1500; n >= 1; --n)
        text += "Mark=" + std::to_string(n) + "\r\n";
    testsupport::writeFile(thread->IndexFilePath(), text);
    const QStringList items = markItems();
    ASSERT_EQ(items.size(), 1000);
    EXPECT_EQ(items.front(), QString::fromUtf8("Res：1"));
    EXPECT_EQ(items.back(), QString::fromUtf8("Res：1000"));
    for (QMenu* menu : {pane->PmnShior, pane->PmnShiorClear}) {
        int told = 0;
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8("ほかに 500 件のしおりがあります（表示していません）")) {
                ++told;
                EXPECT_FALSE(a->isEnabled());
            }
        EXPECT_EQ(told, 1);
    }
}

// The menus as a user reads them: the marks, one separator, the fixed
// items; no separator without marks, never two after another opening.
TEST_F(ThreadMarksTest, MarksStandApartFromTheFixedItemsByOneSeparator)
{
    const auto layout = [](QMenu* menu) {
        QStringList items;
        for (QAction* a : menu->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return items;
    };
    pane->PmnShiorPopup();
    const QStringList fixedMain = layout(pane->PmnShior);
    const QStringList fixedClear = layout(pane->PmnShiorClear);
    EXPECT_FALSE(fixedMain.contains(QStringLiteral("-")));
    EXPECT_FALSE(fixedClear.contains(QStringLiteral("-")));
    mark(8);
    mark(2);
    for (int opening = 0; opening < 2; ++opening) {
        pane->PmnShiorPopup();
        EXPECT_EQ(layout(pane->PmnShior), QStringList({QString::fromUtf8("Res：2"), QString::fromUtf8("Res：8"),
                                                        QStringLiteral("-")}) + fixedMain);
        EXPECT_EQ(layout(pane->PmnShiorClear), QStringList({QString::fromUtf8("Res：2"), QString::fromUtf8("Res：8"),
                                                             QStringLiteral("-")}) + fixedClear);
    }
    pane->PmnShiorClearAllClick();
    pane->PmnShiorPopup();
    EXPECT_EQ(layout(pane->PmnShior), fixedMain);
    EXPECT_EQ(layout(pane->PmnShiorClear), fixedClear);
}

TEST_F(ThreadMarksTest, ShowingOnlyTheMarkedPosts)
{
    mark(3);
    mark(12);
    pane->PmnShiorExtractClick();
    ASSERT_TRUE(settle(thread));
    const std::string doc = browserShowing(thread)->documentText();
    EXPECT_NE(doc.find("post 12]"), std::string::npos);
    EXPECT_NE(doc.find("post 3]"), std::string::npos);
    EXPECT_EQ(doc.find("post 4]"), std::string::npos);

    // Hide lines but no mark: the list is a single comma and nothing shows.
    testsupport::writeFile(thread->IndexFilePath(), "5=zavel\r\n");
    EXPECT_EQ(MarkedPostList(thread->IndexFilePath()), ",");
    pane->PmnShiorExtractClick();
    ASSERT_TRUE(settle(thread));
    EXPECT_EQ(browserShowing(thread)->documentText().find("post 1]"), std::string::npos);
}

TEST_F(ThreadMarksTest, MarksAreThereWhenTheThreadIsOpenedAgain)
{
    mark(42);
    Cfg.Frm_C.LastTabInfo = false;
    pane->CloseThreadTab(-1);
    ASSERT_TRUE(pumpUntil([&] { return pane->pageCount() == 0; }));
    pane->ActResGoMark->setEnabled(false);
    thread = makeThread(kKey);
    thread->Open(0, false, false, false, false);
    ASSERT_TRUE(settle(thread));
    pane->PgcChange();
    EXPECT_TRUE(pane->ActResGoMark->isEnabled());
    pane->ActResGoMarkExecute();
    EXPECT_EQ(jumped(), "42");
}

TEST(ThreadMarksFile, ClearingOneMarkTakesItAndAHideCommandsMarkZero)
{
    struct Case {
        const char* before;
        int cleared;
        const char* after;
        const char* newest;  // the jump's mark afterwards, "" for none
    } cases[] = {
        {"Mark=0\r\nMark=4\r\n7=zavel\r\nMark=9\r\n", 9, "Mark=4\r\n7=zavel\r\n", "4"},
        {"Mark=4\r\nMark=0\r\nMark=9\r\n", 4, "Mark=9\r\n", "9"},
        {"Mark=0\r\n7=zavel\r\n", 3, "7=zavel\r\n", ""},
        {"Mark=9\r\nMark=9\r\nname=x\r\n", 9, "name=x\r\n", ""},
    };
    testsupport::TempDir dir;
    const std::string path = dir.path() + "k.idx";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        testsupport::writeFile(path, c.before);
        const MarkJumpState state = ClearMark(path, c.cleared);
        EXPECT_TRUE(state.ok);
        EXPECT_EQ(testsupport::readFile(path), c.after);
        EXPECT_EQ(state.newest, c.newest);
        EXPECT_EQ(state.enabled, *c.newest != '\0');
    }
}

TEST(ThreadMarksFile, CommandsWithoutAnIdxDoNothingButSetting)
{
    testsupport::TempDir dir;
    const std::string path = dir.path() + "k.idx";
    EXPECT_FALSE(ClearMark(path, 3).ok);
    EXPECT_FALSE(ClearAllMarks(path));
    EXPECT_EQ(NewestMarkLine(path), "");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(ToggleMark("", 3).ok);
    EXPECT_TRUE(ToggleMark(path, 3).enabled);
    EXPECT_EQ(testsupport::readFile(path), "Mark=3\r\n");
}

TEST(ThreadMarksFile, ATogglePassesOverAMillionMarkLinesOnce)
{
    // An .idx grown by hand or by a fault: a million mark lines among hide
    // lines. Taking one mark off keeps every other line in its order.
    testsupport::TempDir dir;
    const std::string path = dir.path() + "k.idx";
    std::string text = "Hide=1\r\n";
    for (int i = 0; i < 500000; ++i)
        text += "Mark=7\r\nMark=0\r\n";
    text += "Mark=9\r\nHide=2\r\nMark=7\r\n";
    testsupport::writeFile(path, text);
    MarkJumpState off = ToggleMark(path, 7);
    EXPECT_TRUE(off.ok);
    EXPECT_EQ(off.newest, "9");
    EXPECT_EQ(testsupport::readFile(path), "Hide=1\r\nMark=9\r\nHide=2\r\n");

    text.clear();
    for (int i = 0; i < 500000; ++i)
        text += "Mark=0\r\nMark=4\r\n";
    testsupport::writeFile(path, text);
    MarkJumpState cleared = ClearMark(path, 4);
    EXPECT_TRUE(cleared.ok);
    EXPECT_FALSE(cleared.enabled);
    EXPECT_EQ(testsupport::readFile(path), "");
}

// The commands read an .idx however its lines end (as every list file is
// read: CR LF, LF or a lone CR) and write it back with CR LF.
TEST(ThreadMarksFile, LinesEndedAnyWayAreReadAsLines)
{
    struct Case {
        const char* before;
        int toggled;
        const char* after;
        const char* newest;
    } cases[] = {
        {"7=zavel\nMark=3\n", 5, "7=zavel\r\nMark=3\r\nMark=5\r\n", "5"},
        {"Mark=3\r7=zavel\rMark=5", 5, "Mark=3\r\n7=zavel\r\n", "3"},
        {"Mark=0\r\n\r\nMark=4 \n", 4, "\r\n", ""},
        {"Mark=2\r\n\n\rMark=4\r", 9, "Mark=2\r\n\r\n\r\nMark=4\r\nMark=9\r\n", "9"},
    };
    testsupport::TempDir dir;
    const std::string path = dir.path() + "k.idx";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        testsupport::writeFile(path, c.before);
        const MarkJumpState state = ToggleMark(path, c.toggled);
        EXPECT_TRUE(state.ok);
        EXPECT_EQ(testsupport::readFile(path), c.after);
        EXPECT_EQ(state.newest, c.newest);
        EXPECT_EQ(NewestMarkLine(path), c.newest);
    }
}

// An .idx that is there but cannot be read (no permission, a folder in its
// place) holds hide lines and marks this run cannot see: the commands leave
// it as it is and say so, and the readers find no marks.
TEST(ThreadMarksFile, AnIdxThatCannotBeReadIsLeftAsItIs)
{
    testsupport::TempDir dir;
    const std::string content = "Mark=4\r\n7=zavel\r\n";
    struct Case {
        const char* what;
        bool folder;
    } cases[] = {{"no permission", false}, {"a folder in its place", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string(c.folder ? "folder" : "locked") + ".idx");
        if (c.folder) {
            testsupport::writeFile(path + "/inside.txt", content);
        } else {
            testsupport::writeFile(path, content);
            ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        }
        {
            testsupport::ScopedFilePermissions permissions;
            ASSERT_TRUE(permissions.active());
            EXPECT_FALSE(ToggleMark(path, 9).ok);
            EXPECT_FALSE(ToggleMark(path, 4).ok) << "an existing mark is not cleared either";
            EXPECT_FALSE(ClearMark(path, 4).ok);
            EXPECT_FALSE(ClearAllMarks(path));
            EXPECT_EQ(NewestMarkLine(path), "");
            EXPECT_TRUE(MarkNumbers(path).empty());
            EXPECT_EQ(MarkedPostList(path), ",");
        }
        if (c.folder) {
            EXPECT_TRUE(std::filesystem::is_directory(path));
            EXPECT_EQ(testsupport::readFile(path + "/inside.txt"), content);
        } else {
            ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
            EXPECT_EQ(testsupport::readFile(path), content);
        }
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            left.push_back(e.path().filename().string());
        EXPECT_LE(left.size(), 2u) << "no temporary file stays behind";
    }
}

}  // namespace
