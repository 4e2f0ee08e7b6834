// The popup of an anchor (">>1" in post 2) for a pointer moved as a hand
// moves it, through the X server under the window manager: onto the link
// from every side and from the status bar, in small and large steps, slowly
// and quickly, in one jump from outside the window or from elsewhere in the
// view, and off it and back. Wherever the pointer comes from, once it rests
// on the link its popup shows post 1 and the status bar the link's address.
#include "ThreadWindowFixture.h"

#include <QLabel>
#include <QPointer>

#include <cmath>

#include "model/objects/ModelHelpers.h"
#include "platform/text/Sjis.h"
#include "shared/desktop/StatusText.h"
#include "support/PageScript.h"
#include "view/popup/TFrmHint.h"

using wmtest::waitFor;
using wmtest::xdo;

namespace {

const char kKey[] = "1100000001";

// Where a path starts, or what it passes on its way.
enum class Place { Left, Right, Above, Below, StatusBar, BlankInView, OffWindow, InPopup, Link };

const char* nameOf(Place p)
{
    switch (p) {
    case Place::Left: return "left of the link";
    case Place::Right: return "right of the link (its post's text)";
    case Place::Above: return "above (post 1's text)";
    case Place::Below: return "below (post 3's header)";
    case Place::StatusBar: return "the status bar";
    case Place::BlankInView: return "blank space in the view";
    case Place::OffWindow: return "outside the window";
    case Place::InPopup: return "inside the popup";
    case Place::Link: return "the link";
    }
    return "";
}

// Counts the post popups shown that hold a text.
struct PopupCounter : QObject {
    std::string text;
    int shown = 0;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* p = dynamic_cast<TFrmHint*>(o); p && p->Content.find(text) != std::string::npos)
                ++shown;
        return false;
    }
};

class PopupHoverUnderWm : public wmtest::ThreadWindowFixture {
protected:
    WebEngineBrowser* b = nullptr;
    QRect link;  // the link ">>1", on the screen
    PopupCounter popupsOfPost1;

    void SetUp() override
    {
        startWith({{kKey, sj("名無しさん<><>2005/01/01(土) 12:34:56 ID:abcdEF12<> 一番目の書き込みです。 <>スレッド\n"
                             "名無しさん<>sage<>2005/01/01(土) 12:35:10 ID:xyzw9876<> &gt;&gt;1 二番目です。<br> "
                             "改行もあります。 <>\n"
                             "表示テスト<><>2005/01/01(土) 12:40:00 ID:abcdEF12<> 三番目 <>\n")}});
        if (HasFatalFailure() || IsSkipped())
            return;
        b = open(kKey, 3);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(active());
        // The fetch says what it brought in the main pane; what is watched
        // here is the link's address coming and going there.
        SetStatusText("", StatusPaneMain, 0, false);
        link = linkOnScreen(b, QStringLiteral(">>1"));
        ASSERT_GT(link.height(), 4);
        popupsOfPost1.text = sj("一番目の書き込みです。");
        qApp->installEventFilter(&popupsOfPost1);
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&popupsOfPost1);
        ThreadWindowFixture::TearDown();
    }

    QWidget* input() const { return inputOf(b); }

    // The link's address, as the status bar is to show it.
    std::string address() const { return server->baseUrl() + "/test/read.cgi/news/" + kKey + "/1"; }

    // The middle of the first box of the post's part (the page's own
    // reading), on the screen.
    QPoint middleOf(const QString& selector, int index)
    {
        const QVariantList r = testsupport::evaluate(
                                   *b, QStringLiteral("(function () { var r = document.querySelectorAll('%1')[%2]"
                                                      ".getClientRects()[0]; return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                                           .arg(selector)
                                           .arg(index))
                                   .toList();
        if (r.size() != 2)
            return {};
        return input()->mapToGlobal(QPoint(qRound(r[0].toDouble()), qRound(r[1].toDouble())));
    }

    QPoint at(Place p)
    {
        const QPoint centre = link.center();
        switch (p) {
        case Place::Left: return QPoint(link.left() - 30, centre.y());
        case Place::Right: return QPoint(link.right() + 60, centre.y());
        case Place::Above: return QPoint(centre.x(), middleOf(QStringLiteral("dd"), 0).y());
        case Place::Below: return QPoint(centre.x(), middleOf(QStringLiteral("dt"), 2).y());
        case Place::StatusBar:
            return QPoint(centre.x(), window->PnlStMain->mapToGlobal(window->PnlStMain->rect().center()).y());
        case Place::BlankInView: return input()->mapToGlobal(QPoint(input()->width() - 80, input()->height() / 2));
        case Place::OffWindow: return offWindow();
        case Place::InPopup: {
            TFrmHint* popup = window->PaneC->HintPopup;
            return popup ? QPoint(centre.x(), popup->frameGeometry().center().y()) : QPoint();
        }
        case Place::Link: return centre;
        }
        return {};
    }

    // Whether a link of the page lies under a point of the screen.
    bool linkUnder(QPoint global)
    {
        const QPoint p = input()->mapFromGlobal(global);
        return testsupport::evaluate(*b, QStringLiteral("(function () { var e = document.elementFromPoint(%1, %2);"
                                                        " return !!(e && e.closest('a[href]')); })()")
                                             .arg(p.x())
                                             .arg(p.y()))
            .toBool();
    }

    // The pointer moved from where it is to `to`: in steps of at most step
    // pixels with delay ms after each (step 0: in one jump), the events
    // handled as they come.
    bool slide(QPoint from, QPoint to, int step, int delayMs)
    {
        QStringList args;
        const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
        const int steps = step <= 0 ? 1 : std::max(1, int(std::ceil(length / step)));
        for (int i = 1; i <= steps; ++i) {
            const double f = std::min(1.0, double(i) * (step <= 0 ? length : step) / std::max(1.0, length));
            const QPoint p = i == steps ? to : from + (to - from) * f;
            args << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y());
            if (delayMs > 0 && i < steps)
                args << QStringLiteral("sleep") << QString::number(delayMs / 1000.0);
        }
        return wmtest::xdoLive(args);
    }

    std::string statusText() const { return qstringToSjis(window->PnlStMain->text()); }
    TFrmHint* popup() const { return window->PaneC->HintPopup; }

    // The page has handled what the program asked of it so far.
    void roundTrip() { testsupport::evaluate(*b, QStringLiteral("0")); }

    // The pointer put at a place with no link under it, no popup open and
    // nothing in the status bar's address pane.
    void putAt(Place p)
    {
        SCOPED_TRACE(std::string("putting the pointer at ") + nameOf(p));
        // By the view first: a popup the pointer is in goes once the pointer
        // is back in the pane; one the pointer is below goes with the link.
        ASSERT_TRUE(xdo({QStringLiteral("mousemove"), QString::number(at(Place::BlankInView).x()),
                         QString::number(at(Place::BlankInView).y())}));
        ASSERT_TRUE(waitFor([&] { return !popup() && b->hoveredLink().empty(); })) << state();
        const QPoint there = at(p);
        if (p != Place::OffWindow && p != Place::StatusBar) {
            ASSERT_FALSE(linkUnder(there)) << "a link lies " << nameOf(p);
        }
        ASSERT_TRUE(xdo({QStringLiteral("mousemove"), QString::number(there.x()), QString::number(there.y())}));
        roundTrip();
        ASSERT_TRUE(waitFor([&] { return !popup() && b->hoveredLink().empty() && statusText().empty(); }))
            << state();
    }

    std::string state() const
    {
        TFrmHint* p = popup();
        return "hovered '" + b->hoveredLink().href + "', status '" + statusText() + "', last hover link '" +
               LastHoverLink + "', popup " +
               (p ? std::string(p->isVisible() ? "shown" : "hidden") + (p->Entered ? " entered" : "") : "none");
    }

    // The popup shows post 1 and the status bar the address, and both stay
    // once the page and the program have handled all the moves. A popup of
    // an earlier visit that is to go (earlier) must have gone first: until
    // then the program may not yet have heard of the pointer's leaving.
    void expectPopupOfTheLink(const QPointer<TFrmHint>& earlier = {})
    {
        const std::string post1 = sj("一番目の書き込みです。");
        auto shows = [&] {
            TFrmHint* p = popup();
            return p && p->isVisible() && !p->Closing && p->Content.find(post1) != std::string::npos &&
                   statusText() == address() && LastHoverLink == lowerAscii(address()) &&
                   (!earlier || !earlier->isVisible());
        };
        ASSERT_TRUE(waitFor(shows)) << state();
        QPointer<TFrmHint> first = popup();
        roundTrip();
        QCoreApplication::processEvents();
        EXPECT_TRUE(shows()) << state();
        EXPECT_EQ(popup(), first.data()) << "the popup was replaced";
    }
};

// From a place, in steps of a size, at a pace: once the pointer rests on
// the link, its popup shows.
TEST_F(PopupHoverUnderWm, TheLinkShowsItsPopupWhereverThePointerComesFrom)
{
    struct Case {
        Place from;
        int step;  // pixels; 0: one jump
        int delayMs;
    } cases[] = {
        {Place::Left, 4, 20},     {Place::Left, 12, 5},     {Place::Right, 4, 5},
        {Place::Right, 1, 50},    {Place::Above, 4, 20},    {Place::Above, 8, 50},
        {Place::Below, 4, 5},     {Place::Below, 4, 20},    {Place::Below, 4, 50},
        {Place::Below, 1, 20},    {Place::Below, 16, 5},    {Place::StatusBar, 4, 5},
        {Place::StatusBar, 4, 50}, {Place::StatusBar, 16, 20}, {Place::OffWindow, 0, 0},
        {Place::BlankInView, 0, 0}, {Place::OffWindow, 0, 0}, {Place::Below, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("from ") + nameOf(c.from) + ", steps of " + std::to_string(c.step) + " px, " +
                     std::to_string(c.delayMs) + " ms apart");
        putAt(c.from);
        if (HasFatalFailure())
            return;
        popupsOfPost1.shown = 0;
        ASSERT_TRUE(slide(at(c.from), link.center(), c.step, c.delayMs));
        expectPopupOfTheLink();
        if (HasFatalFailure())
            return;
        EXPECT_EQ(popupsOfPost1.shown, 1) << "the popup closed and opened again";
    }
}

// Off the link and back onto it: the popup of the first visit goes (but
// where the pointer only passes over the link), and the link shows its
// popup again.
TEST_F(PopupHoverUnderWm, BackOnTheLinkItsPopupShowsAgain)
{
    struct Case {
        Place start;  // where the pointer starts: on the link, its popup open
        Place via;    // where it goes, off the link
        int step;
        int delayMs;
        bool firstGoes;  // the first visit's popup closes on the way
    } cases[] = {
        {Place::Link, Place::StatusBar, 40, 5, true},
        {Place::Link, Place::StatusBar, 4, 20, true},
        {Place::Link, Place::OffWindow, 0, 0, true},
        {Place::Link, Place::InPopup, 4, 20, true},
        {Place::Link, Place::Below, 8, 5, true},
        {Place::Above, Place::Below, 4, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("from ") + nameOf(c.start) + " to " + nameOf(c.via) + " and back, steps of " +
                     std::to_string(c.step) + " px, " + std::to_string(c.delayMs) + " ms apart");
        QPointer<TFrmHint> first;
        if (c.start == Place::Link) {
            putAt(Place::BlankInView);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(slide(at(Place::BlankInView), link.center(), 0, 0));
            expectPopupOfTheLink();
            if (HasFatalFailure())
                return;
            first = popup();
        } else {
            putAt(c.start);
            if (HasFatalFailure())
                return;
        }
        const QPoint via = at(c.via);
        ASSERT_FALSE(via.isNull());
        ASSERT_TRUE(slide(at(c.start), via, c.step, c.delayMs));
        // Off the link as the view sees it: a pointer that is gone and back
        // before the engine handled a move off the link never left it.
        ASSERT_TRUE(waitFor([&] { return b->hoveredLink().empty(); })) << state();
        ASSERT_TRUE(slide(via, link.center(), c.step, c.delayMs));
        expectPopupOfTheLink(c.firstGoes ? first : QPointer<TFrmHint>());
        if (HasFatalFailure())
            return;
        if (c.firstGoes) {
            EXPECT_TRUE(!first || !first->isVisible()) << "the first popup stayed";
        }
    }
}

}  // namespace

// Across the link, or from a rest on it, and on out of the view: whatever
// the page still tells or does not tell of the link once the pointer is
// out, no popup stays and the status bar's address goes.
TEST_F(PopupHoverUnderWm, APointerGoneOutOfTheViewOffTheLinkLeavesNoPopup)
{
    struct Case {
        Place from;
        Place to;
        int step;
        int delayMs;
        bool restOnTheLink;  // its popup shown before the pointer goes on
        bool outInOneJump;   // from the link on
    } cases[] = {
        {Place::Above, Place::StatusBar, 8, 5, false, false}, {Place::Above, Place::StatusBar, 4, 20, false, false},
        {Place::Above, Place::StatusBar, 24, 5, false, false}, {Place::Above, Place::OffWindow, 16, 5, false, false},
        {Place::Above, Place::StatusBar, 4, 5, false, true},  {Place::Left, Place::OffWindow, 4, 5, false, true},
        {Place::Left, Place::StatusBar, 4, 5, true, true},    {Place::Right, Place::OffWindow, 4, 5, true, true},
        {Place::Above, Place::StatusBar, 8, 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("from ") + nameOf(c.from) + (c.restOnTheLink ? " to a rest on the link, then to " : " across the link to ") +
                     nameOf(c.to) + ", steps of " + std::to_string(c.step) + " px, " + std::to_string(c.delayMs) +
                     " ms apart" + (c.outInOneJump ? ", out in one jump" : ""));
        putAt(c.from);
        if (HasFatalFailure())
            return;
        const QPoint from = at(c.from);
        const QPoint to = at(c.to);
        ASSERT_TRUE(slide(from, link.center(), c.step, c.delayMs));
        if (c.restOnTheLink) {
            expectPopupOfTheLink();
            if (HasFatalFailure())
                return;
        }
        if (c.outInOneJump) {
            ASSERT_TRUE(slide(link.center(), to, 0, 0));
        } else {
            ASSERT_TRUE(slide(link.center(), QPoint(link.center().x(), to.y()), c.step, c.delayMs));
            if (c.to == Place::OffWindow) {
                ASSERT_TRUE(slide(QPoint(link.center().x(), to.y()), to, 0, 0));
            }
        }
        roundTrip();
        EXPECT_TRUE(waitFor([&] { return !popup() && b->hoveredLink().empty() && statusText().empty(); }))
            << state();
        roundTrip();
        QCoreApplication::processEvents();
        EXPECT_TRUE(!popup() && b->hoveredLink().empty() && statusText().empty()) << state();
    }
}
