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

}  // namespace
