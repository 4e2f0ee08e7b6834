// The link a browser view tells for a real pointer (moved through the X
// server, under the window manager): the one the pointer rests on, however
// it came there, none once it has left the view, and the same one again
// when it comes back onto it.
#include <gtest/gtest.h>

#include <QStandardPaths>

#include <algorithm>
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

// The page tells of the pointer's moves late: a link it met as the pointer
// went, told once the view has heard the pointer leave it for another
// window's side, lies under the pointer no more. The view tells of no link
// until the pointer comes back onto it, and then of that link.
TEST_F(BrowserHoverUnderWm, ALinkThePageToldAfterThePointerLeftIsNotTold)
{
    // A mark link clicked after the page has told of the link: the view
    // passes on what the page tells in turn, so the mark's click shows
    // that the word on the link has been passed on or dropped. The click
    // goes nowhere.
    std::vector<std::string> clicked;
    b->OnLinkClick = [&](Browser&, const LinkClickEvent& click) { clicked.push_back(click.link.href); };
    b->OnBeforeNavigate2 = [](Browser&, BeforeNavigateEvent& ev) { ev.cancel = true; };
    b->OnNewWindow2 = [](Browser&, NewWindowEvent& ev) { ev.cancel = true; };
    testsupport::evaluate(*b, QStringLiteral("var mark = document.createElement('a'); mark.id = 'mark';"
                                             " document.body.appendChild(mark); 0"));
    QWidget* input = b->focusProxy() ? b->focusProxy() : b.get();
    const QPoint blank = input->mapToGlobal(QPoint(input->width() - 20, input->height() - 20));
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(move(blank));
        ASSERT_TRUE(waitFor([&] { return b->underMouse() && b->hoveredLink().empty(); }));
        // Out of the view, as the view hears it.
        const int leavesBefore = left.leaves;
        ASSERT_TRUE(move(outside()));
        ASSERT_TRUE(waitFor([&] { return left.leaves > leavesBefore && !b->underMouse(); }));
        const size_t leftAt = left.toldAtLeaving[size_t(leavesBefore)];
        // The page's late word of the link, then the mark's click.
        const std::string mark = "#mark" + std::to_string(i);
        testsupport::evaluate(*b, QStringLiteral("document.getElementById('mark').setAttribute('href', '%1');"
                                                 " document.querySelector('a[target]').dispatchEvent("
                                                 "new MouseEvent('mouseover', {bubbles: true}));"
                                                 " document.getElementById('mark').dispatchEvent("
                                                 "new MouseEvent('click', {bubbles: true, cancelable: true, button: 0})); 0")
                                      .arg(QString::fromStdString(mark)));
        ASSERT_TRUE(waitFor([&] { return !clicked.empty() && clicked.back() == mark; }));
        for (size_t n = leftAt; n < told.size(); ++n)
            EXPECT_EQ(told[n], "") << "told after the pointer left the view";
        EXPECT_TRUE(b->hoveredLink().empty()) << b->hoveredLink().href;
        // Back onto the link: it is told.
        const int before = toldLink();
        ASSERT_TRUE(move(link));
        EXPECT_TRUE(waitFor([&] { return b->hoveredLink().href == kHref && toldLink() > before; }))
            << "the pointer came back onto the link";
    }
}
