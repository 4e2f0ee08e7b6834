// The thread viewer's find bar: in-page search over a rendered thread (the
// recording browser here, the real engine once), its wrap-around message,
// the history, and the addresses of the outside search services.
#include "ViewerFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"
#include "view/find/FindBar.h"
#include "view/find/PageFind.h"

using namespace viewertest;

namespace {

const std::string kKey = "1200000003";

class FindBarTest : public ViewerFixture {
protected:
    TCh2Thread* thread = nullptr;
    FindBar* bar = nullptr;
    bool shift = false;
    std::vector<std::string> opened;

    void SetUp() override
    {
        ViewerFixture::SetUp();
        // "apple" in posts 2 and 5 (once in capitals), "pear" nowhere.
        std::string log;
        for (int n = 1; n <= 6; ++n)
            log += "name<>sage<>2005/01/01 12:00:00 ID:abcd<>post " + std::to_string(n) +
                   (n == 2 ? " apple pie" : n == 5 ? " green APPLE" : "") + "<>" + (n == 1 ? "title" : "") + "\n";
        store(kKey, log);
        thread = makeThread(kKey);
        thread->Open(0, false, false, false, false);
        ASSERT_TRUE(settle(thread));
        bar = pane->TlbFind;
        ASSERT_NE(bar, nullptr);
        bar->shiftHeld = [this] { return shift; };
        bar->openUrl = [this](const std::string& url) { opened.push_back(url); };
        ResetFindBookmark();
    }
    MemoryBrowser* browser() const { return browserShowing(thread); }
    // Types text as the user would (each change resets the search).
    void type(const std::string& text) { bar->CmbFind->lineEdit()->setText(sjisToQString(text)); }
    // Finds, and tells what the tab selected ("" when the message came).
    std::string find()
    {
        const size_t before = messages.boxes.size();
        browser()->setSelectedText("");
        bar->ButFindEnterClick();
        return messages.boxes.size() > before ? std::string("(message)") : browser()->selectedText();
    }
};

TEST_F(FindBarTest, FindGoesThroughTheHitsThenSaysItIsDoneAndStartsOver)
{
    type("apple");
    struct Step {
        bool shift;
        const char* selected;
        int at;  // the hit's position: 2 for post 2's, 5 for post 5's
    };
    const Step steps[] = {
        {false, "apple", 2}, {false, "APPLE", 5}, {false, "(message)", 0}, {false, "apple", 2},
        // Shift right after a forward hit finds the one before, not the same.
        {false, "APPLE", 5}, {true, "apple", 2}, {true, "(message)", 0},
        // Backward with nothing found before starts at the bottom.
        {true, "APPLE", 5},
    };
    std::map<int, int> tops;  // where the view stood for each hit
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        shift = steps[i].shift;
        EXPECT_EQ(find(), steps[i].selected);
        if (steps[i].at != 0)
            tops[steps[i].at] = browser()->scrollTop();
    }
    EXPECT_GT(tops[5], tops[2]);
    EXPECT_EQ(messages.boxes.back().text, sj("ドキュメントの検索が完了しました。"));
    EXPECT_EQ(messages.boxes.back().caption, "Zavel2 Message");
}

TEST_F(FindBarTest, ChangingTheTextOrResettingStartsAtTheTop)
{
    type("apple");
    EXPECT_EQ(find(), "apple");
    type("apple ");
    EXPECT_EQ(find(), "apple");  // a new text: from the top again
    EXPECT_EQ(qstringToSjis(bar->CmbFind->currentText()), "apple");  // shown trimmed
    EXPECT_EQ(find(), "APPLE");  // showing it trimmed is no change
    bar->ButFindResetClick();
    EXPECT_EQ(find(), "apple");
    // A bookmark that no longer fits the page finds nothing.
    FindBookmark = "3,5";
    EXPECT_EQ(find(), "(message)");
    EXPECT_EQ(find(), "apple");
    // Blank text: nothing searched.
    type("   ");
    const size_t calls = browser()->Calls.size();
    bar->ButFindEnterClick();
    EXPECT_EQ(browser()->Calls.size(), calls);
    type("pear");
    EXPECT_EQ(find(), "(message)");
}

// What the reader types tells the tab's page to get ready for the search of
// that text, trimmed as the search will take it; a blank text does not.
TEST_F(FindBarTest, TypingATextGetsThePageReadyForTheSearch)
{
    auto prepared = [this] {
        std::vector<std::string> texts;
        for (const std::string& call : browser()->Calls)
            if (call.rfind("prepare find", 0) == 0)
                texts.push_back(call.substr(std::string("prepare find").size()));
        return texts;
    };
    struct Case {
        const char* text;
        const char* prepared;  // what the page is told, nullptr for nothing
    };
    const Case cases[] = {{"a", " a"}, {"ap", " ap"}, {"  ", nullptr}, {"", nullptr}, {" apple ", " apple"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = prepared().size();
        type(c.text);
        const std::vector<std::string> now = prepared();
        ASSERT_EQ(now.size() - before, c.prepared ? 1u : 0u);
        if (c.prepared) {
            EXPECT_EQ(now.back(), c.prepared);
        }
    }
    // Without a tab nothing is asked.
    bar->activeBrowser = [] { return static_cast<Browser*>(nullptr); };
    type("pear");
}

TEST_F(FindBarTest, HistoryKeepsTwentyMostRecentFirstAndIsSavedWhole)
{
    testsupport::TempDir dir;
    const std::string path = dir.path() + "FindList.txt";
    std::string file;
    for (int i = 1; i <= 20; ++i)
        file += "w" + std::to_string(i) + "\r\n";
    testsupport::writeFile(path, file);
    bar->loadHistory(path);
    ASSERT_EQ(bar->history().size(), 20u);
    type("new");
    bar->ButFindEnterClick();
    EXPECT_EQ(bar->history().size(), 20u);
    EXPECT_EQ(bar->history().front(), "new");
    EXPECT_EQ(bar->history().back(), "w19");
    type("w10");
    bar->ButFindEnterClick();
    EXPECT_EQ(bar->history()[0], "w10");
    EXPECT_EQ(bar->history()[1], "new");
    EXPECT_EQ(bar->history().size(), 20u);
    ASSERT_TRUE(bar->saveHistory(path));
    StringList saved;
    ASSERT_TRUE(saved.loadFromFile(path));
    EXPECT_EQ(saved.lines(), bar->history());
    // No file: an empty history.
    bar->loadHistory(dir.path() + "none.txt");
    EXPECT_TRUE(bar->history().empty());
}

TEST_F(FindBarTest, AGrownHistoryFileIsReadUpToTheCap)
{
    testsupport::TempDir dir;
    const std::string path = dir.path() + "FindList.txt";
    std::string file;
    for (int i = 1; i <= 100000; ++i)
        file += "w" + std::to_string(i) + "\r\n";
    testsupport::writeFile(path, file);
    bar->loadHistory(path);
    ASSERT_EQ(bar->history().size(), 20u);
    EXPECT_EQ(bar->history().front(), "w1");
    EXPECT_EQ(bar->history().back(), "w20");
}

TEST_F(FindBarTest, WebSearchSendsTheTextToTheChosenService)
{
    struct Case {
        int service;
        const char* utf8;
        std::string url;
    };
    const Case cases[] = {
        {0, "a b", "https://www.google.co.jp/search?ie=Shift_JIS&q=a+b&lr=lang_ja"},
        {1, "x!$'()*-.@_~", "https://www.google.co.jp/search?ie=Shift_JIS&q=x!$'()*-.@_%7e"},
        {1, "検索", "https://www.google.co.jp/search?ie=Shift_JIS&q=%8c%9f%8d%f5"},
        {3, "cat", "https://www.google.co.jp/search?ie=Shift_JIS&q=%89p%98a+cat&kind=ej"},
        {6, "two words", "https://ja.wikipedia.org/wiki/Special:Search?search=two_words"},
        {6, "猫", "https://ja.wikipedia.org/wiki/Special:Search?search=%e7%8c%ab"},
        {9, "a", "https://www.google.co.jp/search?ie=Shift_JIS&q=a&lr=lang_ja"},
        {1, "  ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(WebSearchUrl(c.service, sj(c.utf8)), c.url);
    }
    // Choosing a service checks it, names it in the hint and searches at once.
    type(" cat ");
    bar->MnuGoogleClick(6);
    EXPECT_EQ(Cfg.Main.Google, 6);
    EXPECT_TRUE(bar->MnuGoogle->actions().at(6)->isChecked());
    EXPECT_FALSE(bar->MnuGoogle->actions().at(0)->isChecked());
    EXPECT_TRUE(bar->ButFindGoogle->toolTip().endsWith(QStringLiteral("\nWikipedia")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://ja.wikipedia.org/wiki/Special:Search?search=cat");
    EXPECT_EQ(bar->history().front(), "cat");
    type("");
    bar->ButFindGoogleClick();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(FindBarTest, TheSelectionMenuHandsItsTextToTheBar)
{
    pane->SelectedText = "APPLE";
    pane->PmnExToFindThreadClick();
    EXPECT_EQ(browser()->selectedText(), "apple");
    EXPECT_EQ(bar->findText(), "APPLE");
    Cfg.Main.Google = 1;
    pane->PmnExToFindWebClick();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://www.google.co.jp/search?ie=Shift_JIS&q=APPLE");
}

}  // namespace
