// The thread-list pane's find bar: narrowing a board's list by title in
// both modes, the title search with its wrap-around, the find box's
// history; and the lists' orders for dates and Japanese titles and their
// row colours.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>
#include <QTreeView>

#include <cstdio>
#include <functional>

#include "shared/settings/RecentEntries.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/ThreadTitleFilter.h"
#include "model/ModelFixture.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/lists/ThreadListRows.h"
#include "platform/desktop/UiHooks.h"
#include "view/look/WindowsLook.h"

using namespace modeltest;

namespace {

struct PaneHost : ModelUiHost {
    TFrmB* pane = nullptr;
    int boardPageCount() override { return pane->Pgc->boardPageCount(); }
    BoardListPage* boardPage(int i) override { return pane->Pgc->boardPage(i); }
    BoardListPage* addBoardPage() override { return pane->Pgc->addBoardPage(); }
    bool threadListPaneShowing() override { return pane->Pgc->paneShowing(); }
    ThreadListUi* fixedThreadList(int which) override { return pane->fixedThreadList(which); }
    void resetThreadListSortColumn() override { pane->resetThreadListSortColumn(); }
};

class ThreadTitleFindTest : public ModelFixture {
protected:
    QDockWidget dock;
    TFrmB* pane = nullptr;
    PaneHost host;
    TCh2Board* board = nullptr;

    void SetUp() override
    {
        ModelFixture::SetUp();
        pane = installThreadListPane(&dock);
        host.pane = pane;
        setModelUiHost(&host);
        writeAt(mainFolder() + "board.txt", sj("【News】\t0\r\nNews\thttp://a.2ch.net/news/\r\n"));
        makeModel();
        Cfg.Frm_B.Sort = 0;
        board = model->FindOrCreateBoard("http://a.2ch.net/news/");
        board->SubjectLines.lines() = {
            "1000000001.dat<>" + sj("ソフトの質問 Part1") + " (3)",
            "1000000002.dat<>" + sj("東京の天気") + " (5)",
            "1000000003.dat<>" + sj("質問スレ ソフト") + " (7)",
            "1000000004.dat<>" + sj("PART2 なんでも") + " (9)",
            "1000000005.dat<>" + sj("アニメ") + " (1)",
        };
        board->ShowSubject(0);
        pane->Pgc->setCurrentWidget(pane->TabThreads);
    }

    ThreadListPage* page() const { return pane->TabThreads; }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (int r = 0; r < page()->rowCount(); ++r)
            out.push_back(sjisToUtf8(page()->row(r).cells.at(2)));
        return out;
    }
};

using Titles = std::vector<std::string>;

TEST_F(ThreadTitleFindTest, NarrowingModeKeepsOnlyTitlesHoldingEveryWord)
{
    Cfg.Frm_B.FindMode = true;
    pane->FilterThreadTitles(sj(" ソフト "));
    EXPECT_EQ(titles(), (Titles{"ソフトの質問 Part1", "質問スレ ソフト"}));
    EXPECT_EQ(page()->selectedRow(), 0) << "row 0 matched, so it stays chosen";
    pane->FilterThreadTitles(sj("part"));  // ASCII case folded
    EXPECT_EQ(titles(), (Titles{"ソフトの質問 Part1"}));
    EXPECT_EQ(pane->FindTitleHistory.count(), 2);
    EXPECT_EQ(pane->FindTitleHistory[0], "part");
    EXPECT_EQ(pane->FindTitleHistory[1], sj(" ソフト ")) << "the history keeps the text as given";
}

TEST_F(ThreadTitleFindTest, ReloadModeStartsFromTheWholeListEachTime)
{
    Cfg.Frm_B.FindMode = false;
    pane->ThreadSortAscending = false;
    pane->FilterThreadTitles(sj("ソフト"));
    EXPECT_EQ(titles(), (Titles{"ソフトの質問 Part1", "質問スレ ソフト"}));
    EXPECT_TRUE(pane->ThreadSortAscending);
    pane->FilterThreadTitles("PART");
    EXPECT_EQ(titles(), (Titles{"ソフトの質問 Part1", "PART2 なんでも"}));
}

// The filter says in the status bar how many titles hold the text, and
// that none does when the list it leaves is empty; a search that finds no
// title says so too. In both modes.
TEST_F(ThreadTitleFindTest, AFilterOrSearchThatFindsNothingSaysSo)
{
    RecordingStatusBar bar;
    setStatusBarSink(&bar);
    const struct {
        bool narrowing;
        const char* text;
        const char* said;
    } cases[] = {
        {false, " ソフト ", "「ソフト」を含むタイトルのスレッド: 2 件"},
        {false, "無いもの", "「無いもの」を含むタイトルのスレッドはありません。"},
        {true, "ソフト", "「ソフト」を含むタイトルのスレッド: 2 件"},
        {true, "無いもの", "「無いもの」を含むタイトルのスレッドはありません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.narrowing ? "narrowing " : "reloading ") + c.text);
        board->ShowSubject(0);
        Cfg.Frm_B.FindMode = c.narrowing;
        bar.panes[0] = "before";
        pane->FilterThreadTitles(sj(c.text));
        EXPECT_EQ(sjisToUtf8(bar.panes[0]), c.said);
    }
    board->ShowSubject(0);
    bar.panes[0] = "before";
    pane->FindNextThreadTitle(sj("無いもの"), false);
    EXPECT_EQ(sjisToUtf8(bar.panes[0]), "「無いもの」を含むタイトルのスレッドはありません。");
    setStatusBarSink(nullptr);
}

// Reload mode keeps the rows it built between two filters of one list; any
// change to what the rows come from between two keystrokes shows at the
// next one, and Board.ini keeps the entries of threads the filter hides.
TEST_F(ThreadTitleFindTest, ReloadModeShowsChangesMadeBetweenKeystrokes)
{
    Cfg.Frm_B.FindMode = false;
    const std::string boardIni = Cfg.LogPath + board->LogFolder + "Board.ini";
    const std::string datUrl = board->Url + "dat/";
    struct Case {
        const char* what;
        std::function<void()> change;
        Titles expected;
        int heldRow;             // row whose held-posts cell is checked, or -1
        std::string held;
    };
    const Case cases[] = {
        {"subject.txt reloaded with a new thread and a new count",
         [&] {
             board->SubjectLines.lines()[0] = "1000000001.dat<>" + sj("ソフトの質問 Part1") + " (30)";
             board->SubjectLines.add("1000000006.dat<>" + sj("新ソフト") + " (2)");
         },
         {"ソフトの質問 Part1", "質問スレ ソフト", "新ソフト"}, -1, ""},
        {"a thread's log state changed",
         [&] {
             board->Net->ResLines.add(datUrl + "1000000003.dat=4\t100\t" + sj("質問スレ ソフト")
                                      + "\t2024/01/02 03:04:05\t\t\t0\t6\t100");
         },
         {"ソフトの質問 Part1", "質問スレ ソフト"}, 1, "4"},
        {"Board.ini hides a thread",
         [&] { writeAt(boardIni, "1000000003.dat=zavelEX\r\n1000000002.dat=zavel\r\n"); },
         {"ソフトの質問 Part1"}, -1, ""},
        {"a title rule added",
         [&] { model->TitleRuleLines.add(sj("質問スレ") + "\t0"); },
         {"ソフトの質問 Part1"}, -1, ""},  // "あぼ～ん" holds no "ソフト"
    };
    const std::vector<std::string> subject = board->SubjectLines.lines();
    const std::vector<std::string> res = board->Net->ResLines.lines();
    const std::vector<std::string> rules = model->TitleRuleLines.lines();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board->SubjectLines.lines() = subject;
        board->Net->ResLines.lines() = res;
        model->TitleRuleLines.lines() = rules;
        std::remove(boardIni.c_str());
        board->ShowSubject(0);
        pane->FilterThreadTitles(sj("ソフト"));
        pane->FilterThreadTitles(sj("ソフト"));
        ASSERT_NE(board->FilterCache, nullptr) << "the second keystroke had the rows at hand";
        EXPECT_EQ(titles(), (Titles{"ソフトの質問 Part1", "質問スレ ソフト"}));
        c.change();
        pane->FilterThreadTitles(sj("ソフト"));
        EXPECT_EQ(titles(), c.expected);
        if (c.heldRow >= 0) {
            EXPECT_EQ(page()->row(c.heldRow).cells.at(4), c.held);
        }
        pane->FilterThreadTitles(sj("ソフト"));
        EXPECT_EQ(titles(), c.expected) << "the same rows again from the kept ones";
        if (std::string(c.what).starts_with("Board.ini")) {
            EXPECT_EQ(testsupport::readFile(boardIni), "1000000003.dat=zavelEX\r\n1000000002.dat=zavel\r\n")
                << "a thread the filter leaves out keeps its entry";
        }
        if (std::string(c.what).starts_with("subject.txt")) {
            EXPECT_EQ(page()->row(0).cells.at(3), "30");
        }
    }
}

// A display without a filter keeps the rows it built, so the first
// keystroke of a filter finds them; a change made between that display and
// the keystroke still shows, and a display that tidied Board.ini keeps none.
TEST_F(ThreadTitleFindTest, FirstKeystrokeAfterAPlainDisplayUsesTheKeptRows)
{
    Cfg.Frm_B.FindMode = false;
    const std::string boardIni = Cfg.LogPath + board->LogFolder + "Board.ini";
    struct Case {
        const char* what;
        std::string iniBefore;    // Board.ini before the plain display ("" = none)
        std::function<void()> change;
        bool kept;                // the plain display kept its rows
        bool reused;              // the keystroke took them
        Titles expected;
        std::string iniAfter;     // Board.ini after the keystroke
    };
    const Case cases[] = {
        {"nothing changed", "", [] {}, true, true, {"ソフトの質問 Part1", "質問スレ ソフト"}, ""},
        {"subject.txt reloaded with a new thread", "",
         [&] { board->SubjectLines.add("1000000006.dat<>" + sj("新ソフト") + " (2)"); }, true, false,
         {"ソフトの質問 Part1", "質問スレ ソフト", "新ソフト"}, ""},
        {"Board.ini hides a thread", "",
         [&] { writeAt(boardIni, "1000000003.dat=zavelEX\r\n1000000002.dat=zavel\r\n"); }, true, false,
         {"ソフトの質問 Part1"}, "1000000003.dat=zavelEX\r\n1000000002.dat=zavel\r\n"},
        {"the display tidied Board.ini", "1000000003.dat=zavel\r\n1000000009.dat=zavel\r\n", [] {}, false, false,
         {"ソフトの質問 Part1"}, "1000000003.dat=zavel\r\n"},  // "あぼ～ん" holds no "ソフト"
    };
    const std::vector<std::string> subject = board->SubjectLines.lines();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board->SubjectLines.lines() = subject;
        std::remove(boardIni.c_str());
        if (!c.iniBefore.empty())
            writeAt(boardIni, c.iniBefore);
        board->ShowSubject(0);
        EXPECT_EQ(page()->rowCount(), 5);
        ASSERT_EQ(board->FilterCache != nullptr, c.kept);
        const auto kept = board->FilterCache;  // held, so a new one has another address
        c.change();
        pane->FilterThreadTitles(sj("ソフト"));
        EXPECT_EQ(titles(), c.expected);
        EXPECT_EQ(kept && board->FilterCache == kept, c.reused);
        EXPECT_EQ(testsupport::readFile(boardIni), c.iniAfter);
    }
}

// The rows a plain display keeps are the rows as built, whatever order the
// list was shown in and whatever open thread was marked fallen on it: the
// first keystroke then shows what a build at that keystroke shows.
TEST_F(ThreadTitleFindTest, KeptRowsGiveWhatABuildGivesInEveryOrder)
{
    Cfg.Frm_B.FindMode = false;
    TCh2Thread* fallen = TCh2Thread::Create(board->Url + "dat/1000000003.dat", board);
    fallen->Fallen = true;
    struct Case {
        int sortShown;          // Frm_B.Sort at the plain display
        int sortFound;          // ... and at the keystroke
        bool fallenAtKeystroke; // the thread, fallen at the display, still is
    };
    const Case cases[] = {{0, 0, true}, {5, 5, true}, {-4, -4, false}, {5, -4, true}, {-4, 0, false}, {1, 3, false}};
    auto rows = [this] {
        std::vector<std::pair<int, std::vector<std::string>>> out;
        for (int r = 0; r < page()->rowCount(); ++r)
            out.emplace_back(page()->row(r).image, page()->row(r).cells);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("sorted " + std::to_string(c.sortShown) + ", then " + std::to_string(c.sortFound)
                     + (c.fallenAtKeystroke ? ", still fallen" : ", fetched again"));
        fallen->Fallen = true;
        Cfg.Frm_B.Sort = c.sortShown;
        board->ShowSubject(0);
        ASSERT_EQ(page()->rowCount(), 5);
        const auto kept = board->FilterCache;
        ASSERT_NE(kept, nullptr);
        Cfg.Frm_B.Sort = c.sortFound;
        fallen->Fallen = c.fallenAtKeystroke;
        pane->FilterThreadTitles(sj("ソフト"));
        EXPECT_EQ(board->FilterCache, kept) << "the kept rows were taken";
        const auto fromKept = rows();
        board->FilterCache.reset();
        pane->FilterThreadTitles(sj("ソフト"));
        EXPECT_EQ(fromKept, rows());
        ASSERT_EQ(fromKept.size(), 2u);
        // The fallen thread is marked while it is fallen, as a build marks it.
        for (const auto& [image, cells] : fromKept) {
            if (cells.at(8) == "1000000003.dat") {
                EXPECT_EQ(image, c.fallenAtKeystroke ? FallenStateIcon(20) : 20);
            }
        }
    }
    Cfg.Frm_B.Sort = 0;
}

TEST_F(ThreadTitleFindTest, AKeyNeverMatchesAcrossTwoByteCharacters)
{
    // "ソ" is 0x83 0x5C and "フ" is 0x83 0x74: the bytes "\x5C\x83" appear
    // in "ソフト" but no character begins with 0x5C there.
    Cfg.Frm_B.FindMode = true;
    pane->FilterThreadTitles("\\\x83");
    EXPECT_EQ(page()->rowCount(), 0);
}

TEST_F(ThreadTitleFindTest, FilterAndSearchWorkOnBoardPagesOnly)
{
    pane->Pgc->setCurrentWidget(pane->TabBookmark);
    messages.boxes.clear();
    pane->FilterThreadTitles("x");
    pane->FindNextThreadTitle("x", false);
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(messages.boxes[0].text, sj("スレッド一覧でしか使えません。"));
    messages.boxes.clear();
    pane->FilterThreadTitles("   ");  // nothing to look for: nothing at all
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(pane->FindTitleHistory.count(), 0);
}

TEST_F(ThreadTitleFindTest, SearchMovesToTheNextMatchAndWraps)
{
    page()->view()->selectionModel()->clear();
    ASSERT_EQ(page()->selectedRow(), -1);
    pane->FindNextThreadTitle(sj("質問"), false);
    EXPECT_EQ(page()->selectedRow(), 2) << "with no selection, row 0 comes last";
    pane->FindNextThreadTitle(sj("質問"), false);
    EXPECT_EQ(page()->selectedRow(), 0) << "wraps to the start";
    pane->FindNextThreadTitle(sj("質問"), true);
    EXPECT_EQ(page()->selectedRow(), 2) << "backwards wraps to the end";
    pane->FindNextThreadTitle(sj("無いもの"), false);
    EXPECT_EQ(page()->selectedRow(), 2) << "no match leaves the selection";
    EXPECT_EQ(pane->FindTitleHistory[0], sj("無いもの"));
}

TEST_F(ThreadTitleFindTest, FindBarKeysAndModeButton)
{
    Cfg.Frm_B.FindMode = false;
    pane->PnlFindModeClick();
    EXPECT_TRUE(Cfg.Frm_B.FindMode);
    EXPECT_TRUE(pane->PnlFindMode->isChecked()) << "drawn lowered";
    pane->PnlFindModeClick();
    EXPECT_FALSE(Cfg.Frm_B.FindMode);

    auto press = [](QWidget* w, int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        return e.isAccepted();
    };
    QLineEdit* edit = pane->CmbFind->lineEdit();
    pane->CmbFind->setEditText(QStringLiteral("   "));
    press(edit, Qt::Key_Return);
    EXPECT_EQ(page()->rowCount(), 5) << "nothing to look for";
    EXPECT_EQ(pane->FindTitleHistory.count(), 0);
    pane->CmbFind->setEditText(QString::fromUtf8("東京"));
    press(edit, Qt::Key_Return);
    EXPECT_EQ(titles(), (Titles{"東京の天気"}));
    // The keyboard's keys reach the box itself, which holds the focus for
    // its line.
    pane->CmbFind->setEditText(QString::fromUtf8("質問"));
    EXPECT_TRUE(press(pane->CmbFind, Qt::Key_Return));
    EXPECT_EQ(titles(), (Titles{"ソフトの質問 Part1", "質問スレ ソフト"}));
    ASSERT_EQ(pane->FindTitleHistory.count(), 2);
    pane->FindTitleHistory.remove(0);
    pane->CmbFind->setEditText(QStringLiteral("part"));
    press(edit, Qt::Key_Return);
    ASSERT_EQ(pane->FindTitleHistory.count(), 2);

    // Delete on a drop-down item forgets it.
    QAbstractItemView* list = pane->CmbFind->view();
    list->setCurrentIndex(list->model()->index(1, 0));
    press(list, Qt::Key_Delete);
    ASSERT_EQ(pane->FindTitleHistory.count(), 1);
    EXPECT_EQ(pane->FindTitleHistory[0], "part");
    EXPECT_EQ(pane->CmbFind->count(), 1);
}

// Alt+Z, the key the mode panel's caption shows, takes the keyboard to the
// find box and leaves the narrowing mode as it was.
TEST_F(ThreadTitleFindTest, AltZGoesToTheFindBoxWithoutFlippingTheMode)
{
    const bool mode = Cfg.Frm_B.FindMode;
    const bool lowered = pane->PnlFindMode->isChecked();
    dock.show();
    EXPECT_TRUE(pane->PnlFindMode->shortcut().isEmpty());
    auto* key = pane->findChild<QShortcut*>(QStringLiteral("KeyToFindBox"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->key(), QKeySequence(Qt::ALT | Qt::Key_Z));
    pane->CmbFind->setEditText(QStringLiteral("part"));
    emit key->activated();
    QWidget* focus = pane->CmbFind->window()->focusWidget();
    EXPECT_TRUE(focus == pane->CmbFind || focus == pane->CmbFind->lineEdit());
    EXPECT_EQ(pane->CmbFind->lineEdit()->selectedText(), QStringLiteral("part"));
    EXPECT_EQ(Cfg.Frm_B.FindMode, mode);
    EXPECT_EQ(pane->PnlFindMode->isChecked(), lowered);
}

TEST(ThreadTitleFind, SearchOrderTable)
{
    // Rows 0..4; which match; the row found.
    struct Case {
        int selected;
        bool backward;
        std::vector<int> matching;
        int found;
    };
    const Case cases[] = {
        {-1, false, {0}, 0},     {-1, false, {0, 3}, 3}, {-1, true, {4, 1}, 1}, {-1, true, {4}, 4},
        {2, false, {2}, -1},     {2, false, {1, 2}, 1},  {2, true, {3, 2}, 3},  {4, false, {0}, 0},
        {0, true, {4}, 4},       {2, false, {}, -1},
    };
    for (const Case& c : cases) {
        const int found = FindTitleRow(5, c.selected, c.backward, [&](int i) {
            return std::find(c.matching.begin(), c.matching.end(), i) != c.matching.end();
        });
        EXPECT_EQ(found, c.found) << "selected " << c.selected << (c.backward ? " backward" : " forward");
    }
    EXPECT_EQ(FindTitleRow(0, -1, false, [](int) { return true; }), -1);
}

TEST(ThreadTitleFind, HistoryMovesRepeatsUpAndDropsThe21st)
{
    StringList h;
    for (int i = 0; i < 20; ++i)
        PushRecentEntry(h, "t" + std::to_string(i), 20);
    EXPECT_EQ(h.count(), 20);
    EXPECT_EQ(h[0], "t19");
    PushRecentEntry(h, "t5", 20);
    EXPECT_EQ(h.count(), 20);
    EXPECT_EQ(h[0], "t5");
    EXPECT_EQ(h[1], "t19");
    PushRecentEntry(h, "T5", 20);  // compared exactly
    EXPECT_EQ(h.count(), 20);
    EXPECT_EQ(h[0], "T5");
    EXPECT_EQ(h[19], "t1") << "the oldest (t0) went";
}

// --- orders and colours of the lists ---

TEST(ThreadListOrder, DatesAndJapaneseTitles)
{
    auto rowWith = [](int column, const std::string& text) {
        ThreadListRow r;
        r.cells = {"", "0001", "", "1", "", "", "", "", "1.dat", ""};
        r.cells.at(static_cast<size_t>(column - 1)) = text;
        return r;
    };
    struct Case {
        int column;
        std::string smaller, larger;
    };
    const Case cases[] = {
        {7, "2023/12/31 23:59", "2024/01/01 00:00"},  // last fetch, as text
        {8, "2024/01/02 03:04", "2024/01/02 03:05"},  // last post
        {8, "", "2024/01/01"},                          // an empty date is "0"
        {3, "Zebra", sj("あ")},                         // ASCII before Japanese
        {3, sj("あ"), sj("ア")},                        // hiragana 0x82.. before katakana 0x83..
        // ア 0x8341, ザ 0x8355, ヂ 0x8361: trail bytes that are ASCII
        // capitals must not be folded, or ア and ヂ would tie.
        {3, sj("ア"), sj("ザ")},
        {3, sj("ザ"), sj("ヂ")},
        {3, sj("ア"), sj("ヂ")},
        {3, "apple", "Banana"},                          // ASCII case ignored
        {3, sj("漢字"), sj("東京")},                    // by code: 0x8A 0xBF before 0x93 0x8C
        {4, "9", "10"},                                  // numbers as numbers
        {6, "-3", ""},
    };
    for (const Case& c : cases) {
        const ThreadListRow a = rowWith(c.column, c.smaller), b = rowWith(c.column, c.larger);
        EXPECT_LT(CompareThreadListRows(a, b, c.column), 0) << c.column << " " << sjisToUtf8(c.smaller);
        EXPECT_GT(CompareThreadListRows(b, a, c.column), 0) << c.column << " " << sjisToUtf8(c.larger);
    }
    EXPECT_EQ(CompareThreadListRows(rowWith(3, "abc"), rowWith(3, "ABC"), 3), 0);
}

TEST_F(ThreadTitleFindTest, RowColoursBandsAndRedNegativeCounts)
{
    Cfg.ThemeColors.FormB.LineOddColor = 0x0000FF;   // red in Windows order
    Cfg.ThemeColors.FormB.LineEvenColor = 0xFF0000;  // blue
    page()->applyLook();
    const QPalette palette = page()->view()->palette();
    EXPECT_EQ(palette.color(QPalette::Base), windowsColorToQColor(0x0000FF)) << "rows 0, 2, 4 ...";
    EXPECT_EQ(palette.color(QPalette::AlternateBase), windowsColorToQColor(0xFF0000)) << "rows 1, 3, 5 ...";
    EXPECT_TRUE(page()->view()->alternatingRowColors());

    ThreadListModel* model = page()->model();
    ThreadListRow r = page()->row(0);
    r.cells.at(5) = "-3";
    model->setRowAt(0, r);
    r.cells.at(5) = "3";
    model->setRowAt(1, r);
    EXPECT_EQ(model->data(model->index(0, 6), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(model->data(model->index(1, 6), Qt::ForegroundRole).isValid()) << "the list font's colour";
    EXPECT_FALSE(model->data(model->index(0, 5), Qt::ForegroundRole).isValid()) << "only the new-post column";
}

}  // namespace
