// The search dialog against a recording host: the three targets, the
// history, the log search on its threads with Find.txt, and the messages.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

#include "ToolsFixture.h"
#include "dialogs/search/FindHost.h"
#include "dialogs/search/TDlgFind.h"
#include "platform/files/StringList.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/desktop/StatusText.h"

using namespace toolstest;

namespace {

struct FakeFindHost : FindHost {
    bool board = true;
    std::vector<std::string> titles;  // Shift_JIS
    int selectedRow = -1;
    std::vector<std::string> nodes;
    int selectedNode = -1;
    std::vector<FoundPost> results;
    int begun = 0, ended = 0;
    // Checked as rows come: Find.txt already holds a line for each of them.
    std::string findTxt;
    bool findTxtBehind = false;

    bool threadListIsBoard() const override { return board; }
    int threadListRowCount() const override { return static_cast<int>(titles.size()); }
    std::string threadListTitle(int row) const override { return titles[static_cast<size_t>(row)]; }
    void threadListKeepRows(const std::vector<bool>& keep) override {
        std::vector<std::string> kept;
        for (size_t i = 0; i < titles.size(); ++i)
            if (i >= keep.size() || keep[i]) kept.push_back(titles[i]);
        titles = kept;
    }
    void threadListSelectRow(int row) override { selectedRow = row; }
    int boardTreeNodeCount() const override { return static_cast<int>(nodes.size()); }
    std::string boardTreeNodeText(int index) const override { return nodes[static_cast<size_t>(index)]; }
    void boardTreeSelectNode(int index) override { selectedNode = index; }
    void beginSearchResults() override {
        ++begun;
        results.clear();
    }
    void addSearchResults(const std::vector<FoundPost>& rows) override {
        results.insert(results.end(), rows.begin(), rows.end());
        StringList lines;
        if (!findTxt.empty() && (!lines.loadFromFile(findTxt) || lines.count() != static_cast<int>(results.size()) ||
                                 lines[lines.count() - 1] != results.back().url))
            findTxtBehind = true;
    }
    void endSearchResults() override { ++ended; }
};

class FindDialogTest : public ToolsTest {
protected:
    FakeFindHost host;
    QPointer<TDlgFind> open() {
        auto* dlg = new TDlgFind(nullptr, &host);
        dlg->show();
        dlg->FormShow();
        return dlg;
    }
    std::vector<std::string> titlesUtf8() const {
        std::vector<std::string> v;
        for (const std::string& t : host.titles) v.push_back(sjisToUtf8(t));
        return v;
    }
};

TEST_F(FindDialogTest, TitlesOfTheThreadList)
{
    host.titles = {sj("ABCスレ"), sj("abcスレ"), sj("表示テスト"), sj("その他"), sj("ＡＢＣの板"), sj("ａｂｃの板")};
    struct Case {
        const char* text;
        bool caseSensitive;
        bool regex;
        std::vector<std::string> kept;
    } cases[] = {
        {"abc", false, false, {"ABCスレ", "abcスレ"}},
        {"abc", true, false, {"abcスレ"}},
        {"表示", false, false, {"表示テスト"}},
        {"ａｂｃ", false, false, {"ＡＢＣの板", "ａｂｃの板"}},
        {"ａｂｃ", true, false, {"ａｂｃの板"}},
        {"^(ABC|その)", false, true, {"ABCスレ", "その他"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<std::string> all = host.titles;
        QPointer<TDlgFind> dlg = open();
        dlg->setTarget(0);
        dlg->setFindText(sj(c.text));
        dlg->ChkUpperLower->setChecked(c.caseSensitive);
        dlg->ChkBregexp->setChecked(c.regex);
        dlg->ButOKClick();
        EXPECT_EQ(titlesUtf8(), c.kept);
        EXPECT_TRUE(dlg.isNull() || !dlg->isVisible());  // OK closes it
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        host.titles = all;
    }
    // Not a board's list: the message, nothing filtered, the dialog stays.
    host.board = false;
    QPointer<TDlgFind> dlg = open();
    dlg->setTarget(0);
    dlg->setFindText(sj("abc"));
    dlg->ButOKClick();
    EXPECT_EQ(host.titles.size(), 6u);
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(boxes.texts.back(), "スレッド一覧でしか使えません。\n[次へ]ボタンで検索して下さい。");
    EXPECT_TRUE(dlg->isVisible());
    dlg->close();
}

TEST_F(FindDialogTest, NextWalksTheBoardTreeAndSaysWhenDone)
{
    host.titles = {sj("x")};
    host.nodes = {sj("ニュース"), sj("【ニュース】"), sj("ニュース速報"), sj("芸能")};
    QPointer<TDlgFind> dlg = open();
    dlg->setTarget(1);
    dlg->setFindText(sj("ニュース"));
    dlg->ButNextClick();
    EXPECT_EQ(host.selectedNode, 1);  // node 0 is never tested
    dlg->ButNextClick();
    EXPECT_EQ(host.selectedNode, 2);
    dlg->ButNextClick();
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(boxes.texts.back(), "完了しました。");
    dlg->close();
}

// A title on which the expression stops at its limit counts as no match:
// Next goes on past it, and the message is shown once.
TEST_F(FindDialogTest, NextPassesATitleThatHitsTheExpressionLimit)
{
    const std::string runaway = std::string(5000, 'a') + "!";
    struct Case {
        int target;
        int expected;
    } cases[] = {{0, 3}, {1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        boxes.texts.clear();
        host.selectedRow = host.selectedNode = -1;
        host.titles = {sj("その他"), runaway, runaway, sj("ヒット")};
        host.nodes = host.titles;
        QPointer<TDlgFind> dlg = open();
        dlg->setTarget(c.target);
        dlg->ChkBregexp->setChecked(true);
        dlg->setFindText(sj("(a+)+$|ヒット"));
        dlg->ButNextClick();
        EXPECT_EQ(c.target == 0 ? host.selectedRow : host.selectedNode, c.expected);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0].rfind("正規表現の照合が制限を超えたので止めました。", 0), 0u) << boxes.texts[0];
        if (dlg)
            dlg->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(FindDialogTest, InvalidPatternIsReportedAndNothingRuns)
{
    host.titles = {sj("abc")};
    QPointer<TDlgFind> dlg = open();
    dlg->setTarget(2);
    dlg->ChkBregexp->setChecked(true);
    dlg->setFindText(sj("(abc"));
    dlg->ButOKClick();
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(boxes.texts.back().rfind("正規表現が正しくありません。\n", 0), 0u) << boxes.texts.back();
    EXPECT_EQ(host.begun, 0);
    dlg->close();
}

TEST_F(FindDialogTest, LogSearchFillsTheListAndFindTxtThenCloses)
{
    const std::string path = Cfg.LogPath + "h.2ch.net/bd/";
    ensureFolder(path);
    for (int i = 0; i < 30; ++i) {
        std::string text = sj("名無し<><>2024<>最初の本文<>スレ") + std::to_string(i) + "\n";
        text += sj("名無し<><>2024<>ここに表示がある<>\n");
        testsupport::writeFile(path + std::to_string(1000000000 + i) + ".dat", text);
    }
    model = nullptr;
    makeModel();
    model->NetList[0]->BoardLines.add(sj("板\thttps://h.2ch.net/bd/"));
    host.titles = {sj("x")};
    // Lines of an earlier search never stand for the rows of this one.
    testsupport::writeFile(Cfg.TempPath + "Find.txt", "http://old.example/test/read.cgi/a/1/\r\n"
                                                      "http://old.example/test/read.cgi/a/2/\r\n");
    host.findTxt = Cfg.TempPath + "Find.txt";
    QPointer<TDlgFind> dlg = open();
    dlg->setTarget(2);
    dlg->setFindText(sj("表示"));
    dlg->ButNextClick();
    ASSERT_TRUE(testsupport::spinUntil([&] { return host.ended == 1; }));
    ASSERT_EQ(host.results.size(), 30u);
    EXPECT_FALSE(host.findTxtBehind);
    EXPECT_EQ(host.results[0].number, 2);
    EXPECT_EQ(sjisToUtf8(host.results[0].board), "板");
    StringList lines;
    ASSERT_TRUE(lines.loadFromFile(Cfg.TempPath + "Find.txt"));
    ASSERT_EQ(lines.count(), 30);
    EXPECT_EQ(lines[0], "https://h.2ch.net/test/read.cgi/bd/1000000000/");
    EXPECT_EQ(lines[29], "https://h.2ch.net/test/read.cgi/bd/1000000029/");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dlg.isNull());  // closed and freed at the end

    // The history keeps ten texts, newest first.
    for (int i = 0; i < 12; ++i) {
        QPointer<TDlgFind> d = open();
        d->setTarget(1);
        host.nodes = {"a"};
        d->setFindText("t" + std::to_string(i));
        d->ButNextClick();
        d->close();
    }
    StringList history;
    ASSERT_TRUE(history.loadFromFile(Cfg.ConfPath + "find.txt"));
    ASSERT_EQ(history.count(), 10);
    EXPECT_EQ(history[0], "t11");
}

namespace {
struct StatusLines : StatusBarSink {
    std::vector<std::string> texts;  // pane 0, UTF-8
    void setPanelText(int pane, const std::string& text) override {
        if (pane == StatusPaneMain) texts.push_back(sjisToUtf8(text));
    }
    void setProgress(int) override {}
    void setGaugeColor(uint32_t) override {}
};
}  // namespace

TEST_F(FindDialogTest, ClosingDuringASearchStopsItKeepingItsRows)
{
    StatusLines status;
    setStatusBarSink(&status);
    const std::string path = Cfg.LogPath + "h.2ch.net/bd/";
    ensureFolder(path);
    for (int i = 0; i < 200; ++i)
        testsupport::writeFile(path + std::to_string(1000000000 + i) + ".dat",
                               sj("名無し<><>2024<>表示<>スレ\n") + std::string(20000, 'x') + "\n");
    host.titles = {sj("x")};
    QPointer<TDlgFind> dlg = open();
    dlg->setTarget(2);
    dlg->setFindText(sj("表示"));
    dlg->ButNextClick();
    // The window goes at once; the search ends afterwards, on its own.
    dlg->close();
    EXPECT_EQ(host.ended, 0);
    EXPECT_FALSE(dlg->isVisible());
    ASSERT_TRUE(testsupport::spinUntil([&] { return host.ended == 1; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dlg.isNull());
    StringList lines;
    ASSERT_TRUE(lines.loadFromFile(Cfg.TempPath + "Find.txt"));
    EXPECT_EQ(static_cast<size_t>(lines.count()), host.results.size());
    // The close told the search to stop: it ended early, and says so.
    setStatusBarSink(nullptr);
    ASSERT_FALSE(status.texts.empty());
    EXPECT_EQ(status.texts.back(), "検索結果：" + std::to_string(host.results.size()) + "件（中止しました）");
    // The rows it kept are the first ones in log order, none skipped.
    for (size_t i = 0; i < host.results.size(); ++i)
        EXPECT_EQ(lines[static_cast<int>(i)],
                  "http://h.2ch.net/test/read.cgi/bd/" + std::to_string(1000000000 + i) + "/");
}

// Once the board list of the option panel has rows, only the checked rows'
// folders are searched, in row order; none checked finds nothing and leaves
// an empty Find.txt.
TEST_F(FindDialogTest, TheOptionPanelsCheckedBoardsAloneAreSearched)
{
    for (const char* board : {"aa", "bb", "cc"}) {
        const std::string path = Cfg.LogPath + "h.2ch.net/" + board + "/";
        ensureFolder(path);
        testsupport::writeFile(path + "1000000000.dat", sj("名無し<><>2024<>表示<>スレ") + board + "\n");
    }
    model = nullptr;
    makeModel();
    for (const char* board : {"cc", "aa", "bb"})
        model->NetList[0]->BoardLines.add(sj("板") + board + "\thttps://h.2ch.net/" + board + "/");
    host.titles = {sj("x")};
    struct Case {
        const char* what;
        std::vector<std::string> checked;  // board folders
        std::vector<std::string> titles;   // the rows found, in order
    } cases[] = {
        {"none checked", {}, {}},
        {"one", {"bb"}, {"スレbb"}},
        {"two, in the list's order", {"aa", "cc"}, {"スレcc", "スレaa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(Cfg.TempPath + "Find.txt", "http://old.example/test/read.cgi/a/1/\r\n");
        const int ended = host.ended;
        QPointer<TDlgFind> dlg = open();
        dlg->setTarget(2);
        dlg->ButOptionClick();
        ASSERT_EQ(dlg->LsvBoard->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i) {
            QTreeWidgetItem* item = dlg->LsvBoard->topLevelItem(i);
            for (const std::string& board : c.checked)
                if (item->text(3) == QString::fromStdString("h.2ch.net/" + board + "/"))
                    item->setCheckState(0, Qt::Checked);
        }
        dlg->setFindText(sj("表示"));
        dlg->ButNextClick();
        ASSERT_TRUE(testsupport::spinUntil([&] { return host.ended == ended + 1; }));
        std::vector<std::string> titles;
        for (const FoundPost& r : host.results)
            titles.push_back(sjisToUtf8(r.title));
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(testsupport::readFile(Cfg.TempPath + "Find.txt").size() == 0, c.titles.empty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A text already in the history is not added again, by Next or by OK (which
// adds it trimmed of blanks).
TEST_F(FindDialogTest, ATextAlreadyInTheHistoryIsNotAddedAgain)
{
    host.titles = {sj("abc"), sj("xyz")};
    host.nodes = {"a"};
    QPointer<TDlgFind> dlg = open();
    dlg->setTarget(1);
    for (const char* text : {"abc", "xyz", "abc", "xyz"}) {
        dlg->setFindText(text);
        dlg->ButNextClick();
    }
    EXPECT_EQ(dlg->history(), (std::vector<std::string>{"xyz", "abc"}));
    dlg->setTarget(0);
    dlg->setFindText(" abc ");
    dlg->ButOKClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    StringList history;
    ASSERT_TRUE(history.loadFromFile(Cfg.ConfPath + "find.txt"));
    EXPECT_EQ(history.lines(), (std::vector<std::string>{"xyz", "abc"}));
}

// Delete in the box, while its text is a history entry chosen from the list,
// removes that entry, and the key still deletes in the box as usual. Once
// the text is changed, Delete is only a key in the box.
TEST_F(FindDialogTest, DeleteInTheBoxRemovesTheChosenHistoryEntry)
{
    testsupport::writeFile(Cfg.ConfPath + "find.txt", "first\r\nsecond\r\nthird\r\n");
    QPointer<TDlgFind> dlg = open();
    auto del = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(dlg->CmbFindText->lineEdit(), &press);
    };
    dlg->CmbFindText->setCurrentIndex(1);
    ASSERT_EQ(dlg->findText(), "second");
    dlg->CmbFindText->lineEdit()->setCursorPosition(0);
    del();
    EXPECT_EQ(dlg->history(), (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(dlg->findText(), "econd") << "the key went on to the box";
    // The text is no entry now: Delete edits the box and the list stays.
    del();
    EXPECT_EQ(dlg->history(), (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(dlg->findText(), "cond");
    // A chosen entry, then edited: no entry is removed.
    dlg->CmbFindText->setCurrentIndex(0);
    dlg->CmbFindText->lineEdit()->setCursorPosition(5);
    dlg->CmbFindText->lineEdit()->insert("x");
    dlg->CmbFindText->lineEdit()->setCursorPosition(0);
    del();
    EXPECT_EQ(dlg->history(), (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(dlg->findText(), "irstx");
    dlg->close();
    StringList saved;
    ASSERT_TRUE(saved.loadFromFile(Cfg.ConfPath + "find.txt"));
    EXPECT_EQ(saved.lines(), (std::vector<std::string>{"first", "third"}));
}

}  // namespace

// The inside of the dialog opens at the saved corner and closing saves that
// same corner, so it never creeps by its frame from one opening to the next.
TEST_F(FindDialogTest, ReopensAtTheSameCornerEveryTime)
{
    Cfg.Find.Form_Left = 300;
    Cfg.Find.Form_Top = 200;
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        QPointer<TDlgFind> dlg = open();
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg->geometry().topLeft(), QPoint(300, 200));
        dlg->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Cfg.Find.Form_Left, 300);
        EXPECT_EQ(Cfg.Find.Form_Top, 200);
    }
}

// F1 asks for the window's own help topic, as its ヘルプ button does,
// wherever the focus is in it (the text box, a target, a button).
TEST_F(FindDialogTest, F1ShowsTheSameHelpAsTheHelpButton)
{
    std::vector<std::string> shown;
    setHelpTopicShower([&](const std::string& topic) { shown.push_back(topic); });
    QPointer<TDlgFind> dlg = open();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.data(), testsupport::kLiveness));
    dlg->ButHelp->click();
    ASSERT_EQ(shown, std::vector<std::string>{"use_find.html"});
    const std::vector<QWidget*> places = {dlg->CmbFindText->lineEdit(), dlg->RdgTargetItems[2], dlg->ButOption};
    for (QWidget* focus : places) {
        SCOPED_TRACE(focus->objectName().toStdString());
        shown.clear();
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F1);
        EXPECT_EQ(shown, std::vector<std::string>{"use_find.html"});
    }
    setHelpTopicShower({});
    dlg->close();
}
