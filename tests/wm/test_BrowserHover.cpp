// The link a browser view tells for a real pointer (moved through the X
// server, under the window manager): the one the pointer rests on, however
// it came there, none once it has left the view, and the same one again
// when it comes back onto it.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "ThreadWindowFixture.h"
#include "support/PageScript.h"

using wmtest::waitFor;
using wmtest::xdo;

namespace {

const std::string kHref = "../test/read.cgi/x/1/1";

// Counts the times the pointer left a view, as the view heard it, and
// keeps how much the view had told (told) at each.
struct LeaveCounter : QObject {
    int leaves = 0;
    const std::vector<std::string>* told = nullptr;
    std::vector<size_t> toldAtLeaving;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Leave) {
            ++leaves;
            toldAtLeaving.push_back(told ? told->size() : 0);
        }
        return false;
    }
};

class BrowserHoverUnderWm : public ::testing::Test {
protected:
    std::unique_ptr<WebEngineBrowser> b;
    std::vector<std::string> told;  // what the view told, in order
    QPoint link;                    // the middle of the link, on the screen
    LeaveCounter left;

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
        ASSERT_TRUE(move(outside()));
        b = std::make_unique<WebEngineBrowser>();
        b->OnStatusTextChange = [this](Browser&, const std::string& text) { told.push_back(text); };
        b->setGeometry(300, 300, 500, 300);
        left.told = &told;
        b->installEventFilter(&left);
        b->show();
        ASSERT_TRUE(wmtest::waitFramed(*b));
        b->openDocument();
        b->write("<html><body style=\"font-size:40px\"><p>plain</p><a href=\"" + kHref +
                 "\" target=\"_blank\">&gt;&gt;1</a></body></html>");
        b->closeDocument();
        const QVariantList r = testsupport::evaluate(*b, QStringLiteral(
            "(function () { var r = document.links[0].getBoundingClientRect();"
            " return [r.left + r.width / 2, r.top + r.height / 2]; })()")).toList();
        ASSERT_EQ(r.size(), 2);
        QWidget* input = b->focusProxy() ? b->focusProxy() : b.get();
        link = input->mapToGlobal(QPoint(qRound(r[0].toDouble()), qRound(r[1].toDouble())));
    }
    void TearDown() override
    {
        b.reset();
        xdo({QStringLiteral("mousemove"), QString::number(outside().x()), QString::number(outside().y())});
    }

    static QPoint outside() { return QPoint(5, 995); }
    // Below the link, out of the view.
    QPoint below() const { return QPoint(link.x(), b->frameGeometry().bottom() + 30); }

    static bool move(QPoint to)
    {
        return xdo({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
    }
    // In steps of 8 pixels, 5 ms apart, the events handled as they come.
    static bool slide(QPoint from, QPoint to)
    {
        QStringList args;
        const int steps = std::max(1, (std::abs(to.y() - from.y()) + std::abs(to.x() - from.x())) / 8);
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = from + (to - from) * (double(i) / steps);
            args << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y())
                 << QStringLiteral("sleep") << QStringLiteral("0.005");
        }
        return wmtest::xdoLive(args);
    }
    int toldLink() const { return int(std::count(told.begin(), told.end(), kHref)); }
};

TEST_F(BrowserHoverUnderWm, TheLinkUnderThePointerIsToldAgainWhenThePointerComesBackOntoIt)
{
    struct Case {
        const char* name;
        bool slideIn;    // onto the link from below the view, else in one jump from far outside
        bool slideOut;   // off it downwards out of the view, else in one jump far outside
        bool slideBack;  // back onto it from below the view, else in one jump
    } cases[] = {
        {"in, out and back in jumps", false, false, false},
        {"in a jump, out in steps, back in a jump", false, true, false},
        {"in steps, out in a jump, back in steps", true, false, true},
        {"in, out and back in steps", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(move(c.slideIn ? below() : outside()));
        ASSERT_TRUE(waitFor([&] { return b->hoveredLink().empty(); }));
        const int before = toldLink();
        ASSERT_TRUE(c.slideIn ? slide(below(), link) : move(link));
        ASSERT_TRUE(waitFor([&] { return b->hoveredLink().href == kHref && toldLink() > before; }))
            << "the pointer came onto the link";

        ASSERT_TRUE(c.slideOut ? slide(link, below()) : move(outside()));
        ASSERT_TRUE(waitFor([&] { return b->hoveredLink().empty() && !told.empty() && told.back().empty(); }))
            << "the pointer left the view";

        const int left = toldLink();
        ASSERT_TRUE(c.slideBack ? slide(below(), link) : move(link));
        ASSERT_TRUE(waitFor([&] { return b->hoveredLink().href == kHref && toldLink() > left; }))
            << "the pointer came back onto the link";
    }
}

}  // namespace

// In and out again at once: whatever the page answers about where the
// pointer came in comes after it left, and says nothing.
TEST_F(BrowserHoverUnderWm, APointerThatOnlyPassedThroughLeavesNoLinkTold)
{
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(move(outside()));
        ASSERT_TRUE(waitFor([&] { return b->hoveredLink().empty(); }));
        const int leavesBefore = left.leaves;
        ASSERT_TRUE(xdo({QStringLiteral("mousemove"), QString::number(link.x()), QString::number(link.y()),
                         QStringLiteral("mousemove"), QString::number(outside().x()), QString::number(outside().y())}));
        // The view has heard the pointer pass (a busy X server may tell it
        // late) and has told its leaving.
        ASSERT_TRUE(waitFor([&] {
            return left.leaves > leavesBefore && !b->underMouse() && !told.empty() && told.back().empty();
        }));
        // Every answer the page owed has come.
        testsupport::evaluate(*b, QStringLiteral("0"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(b->hoveredLink().empty()) << b->hoveredLink().href;
        EXPECT_TRUE(told.back().empty()) << told.back();
    }
}

// The page tells of the pointer's moves after the view has heard them. The
// pointer moves from a blank spot of the view onto the link and straight
// out of the view, both before the view hears of either: the page meets the
// link once the view has heard the pointer leave, and what it then tells of
// the link the view passes on to no one: it tells of no link until the
// pointer comes back.
TEST_F(BrowserHoverUnderWm, ALinkThePageMeetsAfterThePointerLeftIsNotTold)
{
    // As the page meets the link, after our own listener has told of it, a
    // mark link numbered by the times it met the link takes the focus and
    // gives it back: the page tells of that focus after the link, and the
    // view keeps the mark's href, so the mark shows that what the page
    // told of the link has come.
    testsupport::evaluate(*b, QStringLiteral(R"JS(
var mark = document.createElement('a');
mark.id = 'mark';
mark.setAttribute('href', '#met0');
document.body.insertBefore(mark, document.body.firstChild);
document.addEventListener('mouseover', function (e) {
  if (!e.target.closest || !e.target.closest('a') || e.target.closest('a') === mark) return;
  window.__met = (window.__met || 0) + 1;
  mark.setAttribute('href', '#met' + window.__met);
  mark.focus();
  mark.blur();
}, true);
0)JS"));
    const auto met = [&] { return testsupport::evaluate(*b, QStringLiteral("window.__met || 0")).toInt(); };
    const auto onTheLink = [&] {
        return testsupport::evaluate(*b, QStringLiteral("document.links[1].matches(':hover')")).toBool();
    };
    QWidget* input = b->focusProxy() ? b->focusProxy() : b.get();
    const QPoint blank = input->mapToGlobal(QPoint(input->width() - 20, input->height() - 20));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // In the view off the link, as the view and the page see it (a
        // pointer that left the view in one jump may still stand on the
        // link for the page).
        ASSERT_TRUE(move(blank));
        ASSERT_TRUE(waitFor([&] { return b->underMouse() && b->hoveredLink().empty() && !onTheLink(); }, 60000));
        const int leavesBefore = left.leaves, metBefore = met();
        // Onto the link and out of the view, each move made by the X server
        // before the next: the view hears both at once, after both are made.
        ASSERT_TRUE(xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(link.x()),
                         QString::number(link.y()), QStringLiteral("mousemove"), QStringLiteral("--sync"),
                         QString::number(outside().x()), QString::number(outside().y())}));
        ASSERT_TRUE(waitFor([&] { return left.leaves > leavesBefore && !b->underMouse(); }, 60000));
        const auto marked = [&] {
            const std::string& href = b->activeLinkHref();
            return href.rfind("#met", 0) == 0 && std::atoi(href.c_str() + 4) > metBefore;
        };
        ASSERT_TRUE(waitFor(marked, 60000)) << "the page never met the link: " << b->activeLinkHref();
        // The view passes on what the page told in turn, each after the
        // step it is in: one step more, and the link's turn has come.
        bool stepped = false;
        QTimer::singleShot(0, [&] { stepped = true; });
        ASSERT_TRUE(waitFor([&] { return stepped; }, 60000));
        for (size_t n = left.toldAtLeaving[size_t(leavesBefore)]; n < told.size(); ++n)
            EXPECT_EQ(told[n], "") << "told after the pointer left the view";
        EXPECT_TRUE(b->hoveredLink().empty()) << b->hoveredLink().href;
    }
}
