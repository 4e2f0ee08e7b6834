// The find bar over a thread that the real browser engine shows: the hit is
// selected in the page, the next one follows, and the end is told.
#include "support/PageScript.h"
#include "ViewerFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWindow>

#include "platform/Sjis.h"
#include "view/browser/WebEngineBrowser.h"
#include "view/find/FindBar.h"
#include "view/find/PageFind.h"

using namespace viewertest;

namespace {

constexpr int kWaitMs = 20000;

using testsupport::evaluate;

class FindBarWebEngineTest : public ViewerFixture {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        showRealEnginePane(800, 300);
    }
};

TEST_F(FindBarWebEngineTest, HitsAreSelectedInThePageInTurnThenTheEndIsTold)
{
    // A line a post, so that the second hit lies below the view.
    Cfg.SkinRes = std::string("<a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]<br>");
    std::string log;
    for (int n = 1; n <= 200; ++n)
        log += "name<>sage<>2005/01/01 12:00:00 ID:abcd<>post " + std::to_string(n) +
               (n == 3 ? sj(" 検索 word") : n == 180 ? sj(" 検索 \t  WORD") : std::string()) + "<>" +
               (n == 1 ? "title" : "") + "\n";
    store("1200000005", log);
    TCh2Thread* t = makeThread("1200000005");
    t->Open(0, false, false, false, false);
    ASSERT_TRUE(settle(t, kWaitMs));
    auto* b = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->processPending(kWaitMs));
    b->setScrollTop(0);
    ResetFindBookmark();
    FindBar* bar = pane->TlbFind;
    bar->shiftHeld = [] { return false; };
    bar->CmbFind->lineEdit()->setText(QString::fromUtf8("検索 word"));

    auto find = [&] {
        const size_t boxes = messages.boxes.size();
        const std::string before = FindBookmark;
        bar->ButFindEnterClick();
        EXPECT_TRUE(pumpUntil([&] { return messages.boxes.size() > boxes || FindBookmark != before; }, kWaitMs));
        if (messages.boxes.size() > boxes)
            return std::string("(message)");
        return evaluate(*b, QStringLiteral("window.getSelection().toString()")).toString().simplified().toStdString();
    };
    EXPECT_EQ(find(), "検索 word");
    const int firstTop = evaluate(*b, QStringLiteral("window.scrollY")).toInt();
    // White space of any kind in the page counts as the blank typed.
    EXPECT_EQ(find(), "検索 WORD");
    const int secondTop = evaluate(*b, QStringLiteral("window.scrollY")).toInt();
    EXPECT_GT(secondTop, firstTop);
    EXPECT_EQ(b->scrollTop(), secondTop);
    EXPECT_EQ(find(), "(message)");
    EXPECT_EQ(messages.boxes.back().text, sj("ドキュメントの検索が完了しました。"));
    EXPECT_EQ(find(), "検索 word");
}

// Shift+Enter goes back through the hits: from the last hit found to the
// one before it (never the same one again), up the page, and with nothing
// found before it starts from the bottom.
TEST_F(FindBarWebEngineTest, ShiftFindsTheHitsBeforeInTurnUpThePage)
{
    Cfg.SkinRes = std::string("<a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]<br>");
    std::string log;
    for (int n = 1; n <= 200; ++n)
        log += "name<>sage<>2005/01/01 12:00:00 ID:abcd<>post " + std::to_string(n) +
               (n == 3 ? " find word" : n == 90 ? " find Word" : n == 180 ? " find WORD" : "") + "<>" +
               (n == 1 ? "title" : "") + "\n";
    store("1200000006", log);
    TCh2Thread* t = makeThread("1200000006");
    t->Open(0, false, false, false, false);
    ASSERT_TRUE(settle(t, kWaitMs));
    auto* b = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->processPending(kWaitMs));
    b->setScrollTop(0);
    ResetFindBookmark();
    FindBar* bar = pane->TlbFind;
    bool shift = false;
    bar->shiftHeld = [&shift] { return shift; };
    bar->CmbFind->lineEdit()->setText(QStringLiteral("find word"));

    auto find = [&](bool backward) {
        shift = backward;
        const size_t boxes = messages.boxes.size();
        const std::string before = FindBookmark;
        bar->ButFindEnterClick();
        EXPECT_TRUE(pumpUntil([&] { return messages.boxes.size() > boxes || FindBookmark != before; }, kWaitMs));
        if (messages.boxes.size() > boxes)
            return std::string("(message)");
        return evaluate(*b, QStringLiteral("window.getSelection().toString()")).toString().simplified().toStdString();
    };
    auto top = [&] { return evaluate(*b, QStringLiteral("window.scrollY")).toInt(); };

    // Nothing found yet: backward starts at the bottom.
    EXPECT_EQ(find(true), "find WORD");
    const int at180 = top();
    EXPECT_GT(at180, 0);
    EXPECT_EQ(find(true), "find Word");
    const int at90 = top();
    EXPECT_LT(at90, at180);
    EXPECT_EQ(find(true), "find word");
    EXPECT_LE(top(), at90);
    EXPECT_EQ(find(true), "(message)");
    EXPECT_EQ(messages.boxes.back().text, sj("ドキュメントの検索が完了しました。"));

    // Forward to the middle hit, then back: the one before it, not the same.
    EXPECT_EQ(find(false), "find word");
    EXPECT_EQ(find(false), "find Word");
    EXPECT_EQ(find(true), "find word");
    EXPECT_EQ(find(false), "find Word");
    EXPECT_EQ(find(false), "find WORD");
    EXPECT_EQ(find(true), "find Word");
}

}  // namespace
