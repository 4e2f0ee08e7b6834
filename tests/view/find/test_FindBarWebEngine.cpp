// The find bar over a thread that the real browser engine shows: the hit is
// selected in the page, the next one follows, and the end is told.
#include "support/PageScript.h"
#include "ViewerFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWindow>

#include <string>
#include <vector>

#include "platform/text/Sjis.h"
#include "view/render/PostContainment.h"
#include "view/browser/WebEngineBrowser.h"
#include "view/find/FindBar.h"
#include "view/find/PageFind.h"

using namespace viewertest;

namespace {

using testsupport::kLiveness;

using testsupport::evaluate;

class FindBarWebEngineTest : public ViewerFixture {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        showRealEnginePane(800, 300);
    }

    // Opens a stored thread of the posts given (one message each) in the
    // pane's real browser, the view at the top, the find box holding text.
    WebEngineBrowser* openThread(const std::string& key, const std::vector<std::string>& messages,
                                 const char* text)
    {
        std::string log;
        for (size_t i = 0; i < messages.size(); ++i)
            log += "name<>sage<>2005/01/01 12:00:00 ID:abcd<>" + messages[i] + "<>" + (i == 0 ? "title" : "") + "\n";
        store(key, log);
        TCh2Thread* t = makeThread(key);
        t->Open(0, false, false, false, false);
        EXPECT_TRUE(settle(t));
        auto* b = dynamic_cast<WebEngineBrowser*>(pane->page(0)->browser());
        EXPECT_NE(b, nullptr);
        if (!b)
            return nullptr;
        EXPECT_TRUE(b->processPending(kLiveness));
        b->setScrollTop(0);
        EXPECT_TRUE(b->processPending(kLiveness));
        ResetFindBookmark();
        pane->TlbFind->CmbFind->lineEdit()->setText(QString::fromUtf8(text));
        return b;
    }

    // One click of the find button; the selected text, or "(message)" when
    // the end was told.
    std::string find(WebEngineBrowser& b, bool shift = false)
    {
        FindBar* bar = pane->TlbFind;
        bar->shiftHeld = [shift] { return shift; };
        const size_t boxes = messages.boxes.size();
        const std::string before = FindBookmark;
        bar->ButFindEnterClick();
        EXPECT_TRUE(pumpUntil([&] { return messages.boxes.size() > boxes || FindBookmark != before; }));
        if (messages.boxes.size() > boxes)
            return "(message)";
        return evaluate(b, QStringLiteral("window.getSelection().toString()")).toString().simplified().toStdString();
    }

    // The text of the post element that holds the selection's start.
    static std::string selectedPost(WebEngineBrowser& b)
    {
        return evaluate(b, QStringLiteral("var n = window.getSelection().anchorNode;"
                                          " while (n && n.localName !== 'div') n = n.parentNode;"
                                          " n ? n.textContent : ''"))
            .toString()
            .toStdString();
    }

    // A script that makes every packed group of posts elements, as the view
    // coming to each would: a change to a post's text needs its elements,
    // in the same script (the view may pack them again once it has moved).
    static QString unpackAll()
    {
        return QStringLiteral("var z = window.__zavel2, g = z.cv.list;"
                              " for (var i = 0; i < g.length; ++i) z.unpacked(g[i]);\n");
    }

    // Changes the page's text as the reader sees it: the first text that
    // holds from (UTF-8) has it replaced by to.
    static void replaceText(WebEngineBrowser& b, const char* from, const char* to)
    {
        evaluate(b, unpackAll() + QStringLiteral("var w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT), n;"
                                   " while ((n = w.nextNode()))"
                                   "   if (n.data.indexOf(%1) >= 0) { n.data = n.data.replace(%1, %2); break; }"
                                   " 0")
                        .arg(jsQuoted(from), jsQuoted(to)));
    }
    static QString jsQuoted(const char* utf8)
    {
        return QLatin1Char('\'') + QString::fromUtf8(utf8) + QLatin1Char('\'');
    }

    // Whether the selection lies wholly in the view.
    static bool selectionInView(WebEngineBrowser& b)
    {
        return evaluate(b, QStringLiteral("var r = window.getSelection().getRangeAt(0).getBoundingClientRect();"
                                          " r.height > 0 && r.top >= 0 && r.bottom <= window.innerHeight"))
            .toBool();
    }
};

TEST_F(FindBarWebEngineTest, HitsAreSelectedInThePageInTurnThenTheEndIsTold)
{
    // A line a post, so that the second hit lies below the view.
    Cfg.SkinRes = std::string("<a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]<br>");
    std::vector<std::string> posts;
    for (int n = 1; n <= 200; ++n)
        posts.push_back("post " + std::to_string(n) +
                        (n == 3 ? sj(" 検索 word") : n == 180 ? sj(" 検索 \t  WORD") : std::string()));
    WebEngineBrowser* b = openThread("1200000005", posts, "検索 word");
    ASSERT_NE(b, nullptr);
    const auto find = [&] { return this->find(*b); };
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
    std::vector<std::string> posts;
    for (int n = 1; n <= 200; ++n)
        posts.push_back("post " + std::to_string(n) +
                        (n == 3 ? " find word" : n == 90 ? " find Word" : n == 180 ? " find WORD" : ""));
    WebEngineBrowser* b = openThread("1200000006", posts, "find word");
    ASSERT_NE(b, nullptr);
    const auto find = [&](bool backward) { return this->find(*b, backward); };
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

TEST_F(FindBarWebEngineTest, HitsInPostsLaidOutOnlyInViewAreSelectedAndShown)
{
    // One block per post: the thread is written in groups of posts that the
    // engine lays out only when they come into view.
    Cfg.SkinRes = std::string("<div><a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]</div>");
    Cfg.SkinNewRes = Cfg.SkinRes.get();
    std::vector<std::string> posts;
    for (int n = 1; n <= 400; ++n)
        posts.push_back("post " + std::to_string(n) + (n == 30 || n == 370 ? sj(" 目印") : std::string()));
    WebEngineBrowser* b = openThread("1200000006", posts, "目印");
    ASSERT_NE(b, nullptr);
    ASSERT_GT(evaluate(*b, QStringLiteral("var n = 0, d = document.querySelectorAll('div');"
                                          " for (var i = 0; i < d.length; ++i)"
                                          " if (/^(auto|hidden)$/.test(d[i].style.contentVisibility)) ++n; n"))
                  .toInt(),
              2)
        << "the posts stand in groups";

    EXPECT_EQ(find(*b), "目印");
    EXPECT_EQ(selectedPost(*b), "[R30:post 30 目印]");
    EXPECT_TRUE(selectionInView(*b));
    EXPECT_EQ(find(*b), "目印");
    EXPECT_EQ(selectedPost(*b), "[R370:post 370 目印]");
    EXPECT_TRUE(selectionInView(*b)) << "a hit far below, in a group not laid out before, is shown";
    EXPECT_EQ(find(*b), "(message)");
    // Backward from the end, then back past the groups between.
    EXPECT_EQ(find(*b, true), "目印");
    EXPECT_EQ(selectedPost(*b), "[R370:post 370 目印]");
    EXPECT_EQ(find(*b, true), "目印");
    EXPECT_EQ(selectedPost(*b), "[R30:post 30 目印]");
    EXPECT_TRUE(selectionInView(*b));
    EXPECT_EQ(find(*b, true), "(message)");
}

// Read down to the end of a long thread, the groups far above are let go
// (their posts out of the layout): a search still finds a hit there, lays
// its posts out again and shows it selected, and goes on to the next.
TEST_F(FindBarWebEngineTest, HitsInPostsLetGoFarAboveTheViewAreFoundAndShown)
{
    Cfg.SkinRes = std::string("<div><a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]</div>");
    Cfg.SkinNewRes = Cfg.SkinRes.get();
    std::vector<std::string> posts;
    for (int n = 1; n <= 1000; ++n)
        posts.push_back("post " + std::to_string(n) + (n == 30 || n == 480 ? sj(" 目印") : std::string()));
    WebEngineBrowser* b = openThread("1200000009", posts, "目印");
    ASSERT_NE(b, nullptr);
    for (const char* post : {"30", "480", "1000"}) {
        b->scrollToAnchor(post);
        ASSERT_TRUE(testsupport::waitForFrames(*b));
    }
    ASSERT_TRUE(evaluate(*b, QStringLiteral("var c = window.__zavel2.cv, g = c.list[Math.floor(479 / %1)];"
                                            " g.classList.contains(c.off) && !document.getElementsByName('480').length")
                                 .arg(kPostsPerGroup))
                    .toBool())
        << "the group far above the view is let go, its posts packed again";

    EXPECT_EQ(find(*b), "目印");
    EXPECT_EQ(selectedPost(*b), "[R30:post 30 目印]");
    EXPECT_TRUE(selectionInView(*b));
    EXPECT_EQ(find(*b), "目印");
    EXPECT_EQ(selectedPost(*b), "[R480:post 480 目印]");
    EXPECT_TRUE(selectionInView(*b));
    EXPECT_EQ(find(*b), "(message)");
}

// A find in a long thread lays out only what it shows: the group that holds
// the hit, kept laid out for the view to stand on, and those near where the
// view then stands. The groups it passed over on its way down stay as they
// were, packed, and the search made ahead for the next hit (there is none)
// lays out nothing more.
TEST_F(FindBarWebEngineTest, AFindLaysOutOnlyTheGroupsNearItsHit)
{
    Cfg.SkinRes = std::string("<div><a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]</div>");
    Cfg.SkinNewRes = Cfg.SkinRes.get();
    std::vector<std::string> posts;
    for (int n = 1; n <= 1000; ++n)
        posts.push_back("post " + std::to_string(n) + (n == 900 ? sj(" 目印") : std::string()));
    WebEngineBrowser* b = openThread("1200000011", posts, "目印");
    ASSERT_NE(b, nullptr);
    // The groups laid out, or laid out and let go since, by the number of
    // the first post of each.
    const QString laidOut = QStringLiteral(
        "var c = window.__zavel2.cv, out = [];"
        " for (var i = 0; i < c.list.length; ++i)"
        "   if (c.list[i].style.contentVisibility === 'visible' || c.list[i].classList.contains(c.off))"
        "     out.push(i * %1 + 1);"
        " out.join(',')")
                                .arg(kPostsPerGroup);
    const auto laidOutNow = [&] {
        std::vector<int> firsts;
        for (const QString& first : evaluate(*b, laidOut).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
            firsts.push_back(first.toInt());
        return firsts;
    };
    const std::vector<int> before = laidOutNow();
    ASSERT_FALSE(before.empty()) << "the groups in view are laid out";

    EXPECT_EQ(find(*b), "目印");
    EXPECT_EQ(selectedPost(*b), "[R900:post 900 目印]");
    // The search for the next hit, made ahead, has gone through to the end
    // of the thread and read what it reads; then the engine has drawn.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        return evaluate(*b, QStringLiteral("var f = window.__zavel2find;"
                                           " !!(f.pre && f.pre.done && !f.pre.hit && !f.filling && !f.later.length)"))
            .toBool();
    }));
    ASSERT_TRUE(testsupport::waitForFrames(*b));
    EXPECT_TRUE(selectionInView(*b));

    const int groups = evaluate(*b, QStringLiteral("window.__zavel2.cv.list.length")).toInt();
    ASSERT_EQ(groups, 1000 / kPostsPerGroup);
    const std::vector<int> firsts = laidOutNow();
    // Near the hit: a view of 300 pixels holds a group or two, and a view
    // more of them on each side is laid out at most.
    const int hitGroupFirst = (900 - 1) / kPostsPerGroup * kPostsPerGroup + 1;
    EXPECT_NE(std::find(firsts.begin(), firsts.end(), hitGroupFirst), firsts.end());
    for (const int first : firsts) {
        const bool nearTop = std::find(before.begin(), before.end(), first) != before.end();
        const bool nearHit = first + kPostsPerGroup > 900 - 4 * kPostsPerGroup && first < 900 + 4 * kPostsPerGroup;
        EXPECT_TRUE(nearTop || nearHit) << "the group of post " << first << " was laid out";
    }
    // The group passed over halfway down is as it came: packed, never laid
    // out.
    EXPECT_TRUE(evaluate(*b, QStringLiteral("var c = window.__zavel2.cv, g = c.list[Math.floor(499 / %1)];"
                                            " g.hasAttribute('data-zh') && !g.classList.contains(c.off)")
                                 .arg(kPostsPerGroup))
                    .toBool());
    // Kept laid out for the view: the hit's group alone.
    EXPECT_EQ(evaluate(*b, QStringLiteral("var c = window.__zavel2.cv;"
                                          " c.pin.map(function (g) { return Array.prototype.indexOf.call(c.list, g) * %1 + 1; }).join(',')")
                               .arg(kPostsPerGroup))
                  .toString()
                  .toStdString(),
              std::to_string(hitGroupFirst));
}

// The search's work ahead goes on a step at a time, each step a task of
// its own: one that fails stops neither the steps after it nor the search
// made ahead.
TEST_F(FindBarWebEngineTest, AFailingStepOfTheWorkAheadStopsNoOther)
{
    Cfg.SkinRes = std::string("<div><a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]</div>");
    Cfg.SkinNewRes = Cfg.SkinRes.get();
    std::vector<std::string> posts;
    for (int n = 1; n <= 300; ++n)
        posts.push_back("post " + std::to_string(n) + (n == 250 ? sj(" 目印") : std::string()));
    WebEngineBrowser* b = openThread("1200000012", posts, "目印");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return evaluate(*b, QStringLiteral("!!window.__zavel2find")).toBool(); }));
    evaluate(*b, QStringLiteral("var f = window.__zavel2find; window.__ran = 0;"
                                " f.soon(function () { throw new Error('a step that fails'); });"
                                " f.soon(function () { window.__ran = 1; }); 0"));
    EXPECT_TRUE(pumpUntil([&] { return evaluate(*b, QStringLiteral("window.__ran")).toInt() == 1; }));
    EXPECT_EQ(find(*b), "目印");
    EXPECT_EQ(selectedPost(*b), "[R250:post 250 目印]");
}

// The text read ahead while the reader types is what later searches go
// through: a change of the page after it (a post's text changed, a post
// added to a group, a post's text taken away) is what they find.
TEST_F(FindBarWebEngineTest, WhatWasReadAheadFollowsTheChangesOfThePage)
{
    Cfg.SkinRes = std::string("<div><a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]</div>");
    Cfg.SkinNewRes = Cfg.SkinRes.get();
    std::vector<std::string> posts;
    for (int n = 1; n <= 300; ++n)
        posts.push_back("post " + std::to_string(n) + (n == 30 || n == 120 ? sj(" 目印") : std::string()));
    WebEngineBrowser* b = openThread("1200000009", posts, "目印");
    ASSERT_NE(b, nullptr);
    // The box's text was typed: the page reads ahead every group but those
    // still packed.
    const QString readAhead = QStringLiteral(
        "var f = window.__zavel2find, g = window.__zavel2.cv.list;"
        " !!f && !!f.pre && f.pre.done && f.filling === false && f.body === document.body && g.length > 2 &&"
        " f.texts.has(g[0])");
    ASSERT_TRUE(pumpUntil([&] { return evaluate(*b, readAhead).toBool(); }));
    // Every group made into elements and the text typed again: now it reads
    // them all.
    evaluate(*b, unpackAll() + QStringLiteral("0"));
    pane->TlbFind->CmbFind->lineEdit()->clear();
    pane->TlbFind->CmbFind->lineEdit()->setText(QString::fromUtf8("目印"));
    ASSERT_TRUE(pumpUntil([&] { return evaluate(*b, readAhead + QStringLiteral(" && f.texts.has(g[g.length - 1])")).toBool(); }));

    // Post 60 gets the word in its text; post 301 comes into the last group;
    // post 120 loses it.
    evaluate(*b, unpackAll() + QString::fromUtf8(
                     "var w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT), n;"
                     " while ((n = w.nextNode())) {"
                     "   if (n.data.indexOf('post 60]') >= 0) n.data = n.data.replace('post 60]', 'post 60 目印]');"
                     "   if (n.data.indexOf('post 120 目印') >= 0) n.data = n.data.replace(' 目印', '');"
                     " }"
                     " g = window.__zavel2.cv.list;"
                     " g[g.length - 1].insertAdjacentHTML('beforeend', '<div>[R301:post 301 目印]</div>'); 0"));
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        const std::string got = find(*b);
        seen.push_back(got == "(message)" ? got : selectedPost(*b));
    }
    const std::vector<std::string> want{"[R30:post 30 目印]", "[R60:post 60 目印]", "[R301:post 301 目印]",
                                        "(message)"};
    EXPECT_EQ(seen, want);
}

// While the reader types, the page searches ahead for the first hit of the
// text: the view and the selection stay as they were, Enter shows that hit
// wherever the reader has scrolled meanwhile, and a change of the page
// after the search ahead (the word put into a post before that hit) is
// what Enter finds.
TEST_F(FindBarWebEngineTest, TheSearchMadeWhileTypingShowsNothingAndFollowsTheChangesOfThePage)
{
    Cfg.SkinRes = std::string("<div><a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]</div>");
    Cfg.SkinNewRes = Cfg.SkinRes.get();
    std::vector<std::string> posts;
    for (int n = 1; n <= 400; ++n)
        posts.push_back("post " + std::to_string(n) + (n == 300 ? sj(" 目印") : std::string()));
    WebEngineBrowser* b = openThread("1200000011", posts, "目印");
    ASSERT_NE(b, nullptr);
    const QString searchedAhead = QString::fromUtf8(
        "var f = window.__zavel2find; !!f && !!f.pre && f.pre.text === '目印' && f.pre.done && !!f.pre.hit");
    auto waitSearchedAhead = [&] { return pumpUntil([&] { return evaluate(*b, searchedAhead).toBool(); }); };
    ASSERT_TRUE(waitSearchedAhead());
    EXPECT_EQ(evaluate(*b, QStringLiteral("window.scrollY")).toInt(), 0);
    EXPECT_EQ(evaluate(*b, QStringLiteral("window.getSelection().rangeCount")).toInt(), 0);

    // The reader scrolls to the end before pressing Enter.
    b->setScrollTop(1000000);
    ASSERT_TRUE(b->processPending(kLiveness));
    EXPECT_EQ(find(*b), "目印");
    EXPECT_EQ(selectedPost(*b), "[R300:post 300 目印]");
    EXPECT_TRUE(selectionInView(*b));
    // Selecting leaves nothing in the page editable, nor the focus in a post.
    EXPECT_EQ(evaluate(*b, QStringLiteral("document.querySelectorAll('[contenteditable]').length + ':' +"
                                          " document.activeElement.localName"))
                  .toString(),
              QStringLiteral("0:body"));

    // Typed again, searched ahead again; then post 100 gets the word.
    pane->TlbFind->CmbFind->lineEdit()->setText(QString::fromUtf8("目"));
    pane->TlbFind->CmbFind->lineEdit()->setText(QString::fromUtf8("目印"));
    ASSERT_TRUE(waitSearchedAhead());
    replaceText(*b, "post 100]", "post 100 目印]");
    EXPECT_EQ(find(*b), "目印");
    EXPECT_EQ(selectedPost(*b), "[R100:post 100 目印]");
    EXPECT_TRUE(selectionInView(*b));
    EXPECT_EQ(find(*b), "目印");
    EXPECT_EQ(selectedPost(*b), "[R300:post 300 目印]");
}

// Once a hit is shown, the page searches ahead for the next one: the view
// and the selection stay on the hit shown; Enter shows the next hit
// wherever the reader has scrolled meanwhile; a change of the page after
// the search ahead (the word put into a post between the two hits, or taken
// from the hit found ahead) is what Enter finds; Shift+Enter still goes
// back from the hit shown.
TEST_F(FindBarWebEngineTest, TheNextHitSearchedAheadShowsNothingAndFollowsTheChangesOfThePage)
{
    Cfg.SkinRes = std::string("<div><a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]</div>");
    Cfg.SkinNewRes = Cfg.SkinRes.get();
    std::vector<std::string> posts;
    for (int n = 1; n <= 600; ++n)
        posts.push_back("post " + std::to_string(n) +
                        (n == 20 || n == 300 || n == 500 || n == 580 ? sj(" 目印") : std::string()));
    WebEngineBrowser* b = openThread("1200000012", posts, "目印");
    ASSERT_NE(b, nullptr);
    // The search ahead from the hit the page shows now (its bookmark).
    const QString nextSearchedAhead = QString::fromUtf8(
        "var f = window.__zavel2find; !!f && !!f.pre && f.pre.from === f.id && f.pre.done && !!f.pre.hit");
    auto waitNextSearchedAhead = [&] { return pumpUntil([&] { return evaluate(*b, nextSearchedAhead).toBool(); }); };
    auto scrollY = [&] { return evaluate(*b, QStringLiteral("window.scrollY")).toInt(); };

    EXPECT_EQ(find(*b), "目印");
    EXPECT_EQ(selectedPost(*b), "[R20:post 20 目印]");
    ASSERT_TRUE(waitNextSearchedAhead());
    const int at20 = scrollY();
    EXPECT_EQ(selectedPost(*b), "[R20:post 20 目印]");
    EXPECT_TRUE(selectionInView(*b));

    // The reader scrolls to the end before pressing Enter.
    b->setScrollTop(1000000);
    ASSERT_TRUE(b->processPending(kLiveness));
    EXPECT_EQ(find(*b), "目印");
    EXPECT_EQ(selectedPost(*b), "[R300:post 300 目印]");
    EXPECT_TRUE(selectionInView(*b));
    EXPECT_GT(scrollY(), at20);

    // Searched ahead again (post 500); then post 400 gets the word.
    ASSERT_TRUE(waitNextSearchedAhead());
    replaceText(*b, "post 400]", "post 400 目印]");
    EXPECT_EQ(find(*b), "目印");
    EXPECT_EQ(selectedPost(*b), "[R400:post 400 目印]");
    EXPECT_TRUE(selectionInView(*b));

    // Searched ahead again (post 500); then post 500 loses the word.
    ASSERT_TRUE(waitNextSearchedAhead());
    replaceText(*b, "post 500 目印", "post 500");
    EXPECT_EQ(find(*b), "目印");
    EXPECT_EQ(selectedPost(*b), "[R580:post 580 目印]");
    EXPECT_TRUE(selectionInView(*b));

    // Searched ahead to the end (nothing after post 580); Shift+Enter goes
    // back from the hit shown, then Enter forward again.
    ASSERT_TRUE(pumpUntil([&] {
        return evaluate(*b, QStringLiteral("var f = window.__zavel2find; !!f.pre && f.pre.from === f.id && f.pre.done"))
            .toBool();
    }));
    EXPECT_EQ(find(*b, true), "目印");
    EXPECT_EQ(selectedPost(*b), "[R400:post 400 目印]");
    EXPECT_EQ(find(*b), "目印");
    EXPECT_EQ(selectedPost(*b), "[R580:post 580 目印]");
    EXPECT_EQ(find(*b), "(message)");
}

// Posts written in groups inside an element of the skin (a list that holds
// every post) are searched group by group: forward, backward from the end
// and on from a hit, within a group and from one group to the next.
TEST_F(FindBarWebEngineTest, GroupsOfPostsInsideAListAreSearchedInTurn)
{
    Cfg.SkinHeader = std::string("<html><body>[H]<dl>");
    Cfg.SkinRes = std::string("<dt><a name=\"<PLAINNUMBER/>\"></a><PLAINNUMBER/><dd><MESSAGE/><br><br>");
    Cfg.SkinNewRes = Cfg.SkinRes.get();
    Cfg.SkinFooter = std::string("</dl>[F<ALLRESCOUNT/>]</body></html>");
    std::vector<std::string> posts;
    for (int n = 1; n <= 400; ++n)
        posts.push_back("post " + std::to_string(n) + (n == 20 || n == 21 || n == 390 ? sj(" 目印") : std::string()));
    WebEngineBrowser* b = openThread("1200000010", posts, "目印");
    ASSERT_NE(b, nullptr);
    ASSERT_GT(evaluate(*b, QStringLiteral("var g = window.__zavel2.cv.list;"
                                          " g.length && g[0].parentNode.localName === 'dl' ? g.length : 0"))
                  .toInt(),
              2)
        << "the groups stand in the list";
    // The text of the post element (the <dd>) that holds the selection.
    auto selectedDd = [&] {
        return evaluate(*b, QStringLiteral("var n = window.getSelection().anchorNode;"
                                           " while (n && n.localName !== 'dd') n = n.parentNode;"
                                           " n ? n.textContent.trim() : ''"))
            .toString()
            .toStdString();
    };
    struct Step {
        bool backward;
        const char* post;  // UTF-8; "" for the message
    };
    const Step steps[] = {
        {false, "post 20 目印"}, {false, "post 21 目印"}, {false, "post 390 目印"}, {false, ""},
        {true, "post 390 目印"}, {true, "post 21 目印"}, {true, "post 20 目印"}, {true, ""},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const std::string got = find(*b, steps[i].backward);
        if (*steps[i].post == '\0') {
            EXPECT_EQ(got, "(message)");
            continue;
        }
        EXPECT_EQ(got, "目印");
        EXPECT_EQ(selectedDd(), steps[i].post);
        EXPECT_TRUE(selectionInView(*b));
    }
}

TEST_F(FindBarWebEngineTest, AHitMayRunFromOnePostIntoTheNext)
{
    // Posts without a box of their own, many of them: the text of one post
    // runs on into the next, past an empty anchor and a line break.
    Cfg.SkinRes = std::string("<a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]<br>");
    std::vector<std::string> posts;
    for (int n = 1; n <= 300; ++n)
        posts.push_back("post " + std::to_string(n) + (n == 250 ? " tail" : ""));
    WebEngineBrowser* b = openThread("1200000007", posts, "tail] [R251:post");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(find(*b), "tail] [R251:post");
    EXPECT_TRUE(selectionInView(*b));
    EXPECT_EQ(find(*b), "(message)");
    EXPECT_EQ(find(*b, true), "tail] [R251:post") << "backward from the end too";
}

TEST_F(FindBarWebEngineTest, ABookmarkOfADocumentWrittenAnewNoLongerFits)
{
    std::vector<std::string> posts{"alpha word", "beta word"};
    WebEngineBrowser* b = openThread("1200000008", posts, "word");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(find(*b), "word");
    ASSERT_FALSE(FindBookmark.empty());
    const std::string bookmark = FindBookmark;
    // The tab shows the thread again: a new document of the same text.
    b->openDocument();
    b->write(sj("<html><body>alpha word beta word</body></html>"));
    b->closeDocument();
    ASSERT_TRUE(b->processPending(kLiveness));
    FindBookmark = bookmark;
    EXPECT_EQ(find(*b), "(message)");
    EXPECT_TRUE(FindBookmark.empty());
    EXPECT_EQ(find(*b), "word") << "the next search starts at the top";
}

}  // namespace

