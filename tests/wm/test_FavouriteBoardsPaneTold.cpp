// The floating favourite-boards pane and what the window manager tells it
// of its own: a size on the way while it answers a roll, or a place told
// for a window not yet on the screen (a window being mapped may read as
// standing at 0,0). Such a word is told here as a window manager tells it,
// by a ConfigureNotify sent to the program, while the window manager is
// held with the program's request unanswered. The pane keeps the place it
// was put at and the height it rolls down to, and is saved with them.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QPointer>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "WmSupport.h"
#include "mainwin/MainWindowFixture.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/panes/TFrmD.h"
#include "shared/settings/Settings.h"

using wmtest::waitFor;

namespace {

using testsupport::kLiveness;

std::string describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// What the window system told the pane: every size and place it told its
// native window, and those the pane's handlers heard (a word told together
// with a later one is heard only as the later one), each with whether the
// pane was on the screen then.
struct PaneHears : QObject {
    struct Word {
        QRect geometry;
        bool onScreen;
    };
    QPointer<QWidget> dock;  // gone with the main window
    std::vector<QRect> told;  // to the native window
    std::vector<Word> heard;  // by the pane

    void watch(QWidget* d)
    {
        dock = d;
        told.push_back(d->windowHandle()->geometry());
        d->windowHandle()->installEventFilter(this);
        d->installEventFilter(this);
    }
    void unwatch()
    {
        if (!dock)
            return;
        if (dock->windowHandle())
            dock->windowHandle()->removeEventFilter(this);
        dock->removeEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!e->spontaneous() || (e->type() != QEvent::Resize && e->type() != QEvent::Move))
            return false;
        if (watched != dock) {
            QRect r = told.back();
            if (e->type() == QEvent::Resize)
                r.setSize(static_cast<QResizeEvent*>(e)->size());
            else
                r.moveTopLeft(static_cast<QMoveEvent*>(e)->pos());
            told.push_back(r);
            return false;
        }
        const QWindow* native = dock->windowHandle();
        heard.push_back({dock->geometry(), dock->isVisible() && native && native->isExposed()});
        return false;
    }
    // The window system has told r since word from.
    bool toldSince(size_t from, const QRect& r) const
    {
        return std::find(told.begin() + long(std::min(from, told.size())), told.end(), r) != told.end();
    }
    bool heardSince(size_t from, const std::function<bool(const Word&)>& match) const
    {
        for (size_t i = from; i < heard.size(); ++i)
            if (match(heard[i]))
                return true;
        return false;
    }
};

class FavouriteBoardsPaneTold : public mainwintest::MainWindowFixture {
protected:
    const QRect place{1150, 100, 300, 400};
    QDockWidget* dock = nullptr;
    TFrmD* pane = nullptr;
    PaneHears hears;
    QPoint onMain;

    // The pane floating beside the main window, rolled down at its place,
    // the main window active and the pointer on it.
    void SetUp() override
    {
        if (!wmtest::haveXdotool())
            GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
        if (!wmtest::canHoldTheWindowManager())
            GTEST_SKIP() << "the window manager's process is not named (WM_PID): run under tests/wm/run-under-wm.sh";
        MainWindowFixture::SetUp();
        restartPlaced({60, 60, 1000, 700}, place, /*paneRollsUp=*/true);
        ASSERT_TRUE(wmtest::waitFramed(*window));
        dock = window->FrmD;
        pane = window->PaneD;
        ASSERT_TRUE(dock->isFloating());
        ASSERT_TRUE(waitFor([&] { return dock->isVisible() && dock->windowHandle()->isExposed(); }, kLiveness));
        hears.watch(dock);
        onMain = window->mapToGlobal(QPoint(300, 350));
        ASSERT_TRUE(wmtest::clickAt(onMain));
        ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }, kLiveness));
        ASSERT_TRUE(rolledDown());
    }
    void TearDown() override
    {
        hears.unwatch();
        MainWindowFixture::TearDown();
    }

    QRect onServer() const { return wmtest::serverGeometry(*dock); }
    std::string state() const
    {
        std::string told, heard;
        for (const QRect& r : hears.told)
            told += " " + describe(r);
        for (const PaneHears::Word& w : hears.heard)
            heard += " " + describe(w.geometry) + (w.onScreen ? "" : " (off the screen)");
        return "the pane at " + describe(onServer()) + " (the program: " + describe(dock->geometry()) + ")" +
               (pane->rolledUp() ? ", rolled up" : "") + ", rolls down to " + std::to_string(pane->unrolledHeight()) +
               "; the window system told" + told + "; the pane heard" + heard;
    }
    // Rolled down at its place and full height, by the X server's word and
    // as the program has heard it.
    ::testing::AssertionResult rolledDown()
    {
        pane->ExpandPanel();
        if (!waitFor([&] { return !pane->rolledUp() && hears.told.back() == place && onServer() == place; }, kLiveness))
            return ::testing::AssertionFailure() << "not rolled down: " << state();
        return ::testing::AssertionSuccess();
    }
    // Down to its caption by the X server's word and as the program has
    // heard it.
    bool atItsCaption()
    {
        return waitFor([&] { return hears.told.back().height() < 40 && onServer().height() < 40; }, kLiveness);
    }
    // Closed now, it is saved at its place and full height.
    void expectSavedAtItsPlace()
    {
        closeWindow();
        const QRect saved(QPoint(Cfg.Frm_D.Left, Cfg.Frm_D.Top), QPoint(Cfg.Frm_D.Right - 1, Cfg.Frm_D.Bottom - 1));
        EXPECT_EQ(describe(saved), describe(place));
    }
    // The real pointer onto a point of the pane, where it still is on the
    // screen, and away again to the main window.
    ::testing::AssertionResult pointerOverAndAway(QPoint at)
    {
        if (!wmtest::xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}) ||
            !waitFor([&] { return dock->underMouse(); }, kLiveness))
            return ::testing::AssertionFailure() << "the pointer did not reach the pane: " << state();
        if (!wmtest::xdo({QStringLiteral("mousemove"), QString::number(onMain.x()), QString::number(onMain.y())}) ||
            !waitFor([&] { return !dock->underMouse(); }, kLiveness))
            return ::testing::AssertionFailure() << "the pointer did not leave the pane: " << state();
        return ::testing::AssertionSuccess();
    }
    // The step of the window manager's own, on the way to the caption or
    // back: the pane at its place, 250 high.
    QRect step() const { return QRect(place.topLeft(), QSize(place.width(), 250)); }
    bool heardTheStep(size_t from) const
    {
        return hears.heardSince(from, [&](const PaneHears::Word& w) { return w.geometry == step(); });
    }
};

// The window manager, answering the roll up, tells a size of its own on
// the way to the caption: that size is not one the reader gave. The pane
// ends rolled up at its place, rolls back down to its own height, and is
// saved at it.
TEST_F(FavouriteBoardsPaneTold, ASizeToldWhileARollUpIsAnsweredIsNotTheReaders)
{
    const size_t told = hears.told.size(), from = hears.heard.size();
    {
        wmtest::WindowManagerHeld answering;
        ASSERT_TRUE(answering.held());
        pane->ShrinkPanel(false);
        ASSERT_TRUE(wmtest::tellGeometry(*dock, step()));
        ASSERT_TRUE(waitFor([&] { return hears.toldSince(told, step()); }, kLiveness)) << state();
    }
    ASSERT_TRUE(heardTheStep(from)) << state();
    ASSERT_TRUE(atItsCaption()) << state();
    EXPECT_TRUE(pane->rolledUp()) << state();
    EXPECT_EQ(onServer().topLeft(), place.topLeft()) << state();
    EXPECT_EQ(pane->unrolledHeight(), place.height()) << state();
    ASSERT_TRUE(rolledDown());
    expectSavedAtItsPlace();
}

// The pointer comes onto the rolled-up pane and leaves it again while the
// window manager answers the roll down and has told only a size of its
// own on the way: the pane rolls up again, and the height it rolls down
// to is still its own.
TEST_F(FavouriteBoardsPaneTold, ThePointerLeavingWhileARollDownIsAnsweredKeepsTheHeight)
{
    pane->ShrinkPanel(false);
    ASSERT_TRUE(atItsCaption()) << state();
    ASSERT_TRUE(pane->rolledUp()) << state();
    const QPoint onCaption = onServer().topLeft() + QPoint(place.width() / 2, onServer().height() / 2);
    const size_t told = hears.told.size(), from = hears.heard.size();
    {
        wmtest::WindowManagerHeld answering;
        ASSERT_TRUE(answering.held());
        pane->ExpandPanel();
        ASSERT_TRUE(wmtest::tellGeometry(*dock, step()));
        ASSERT_TRUE(waitFor([&] { return hears.toldSince(told, step()); }, kLiveness)) << state();
        ASSERT_TRUE(heardTheStep(from)) << state();
        // The pointer onto the caption and away again.
        ASSERT_TRUE(pointerOverAndAway(onCaption));
    }
    ASSERT_TRUE(atItsCaption()) << state();
    EXPECT_TRUE(pane->rolledUp()) << state();
    EXPECT_EQ(onServer().topLeft(), place.topLeft()) << state();
    EXPECT_EQ(pane->unrolledHeight(), place.height()) << state();
    ASSERT_TRUE(rolledDown());
    expectSavedAtItsPlace();
}

// The window manager, held with a roll down and then a roll up to answer,
// tells a step of its own, then the size it still has for the pane (as it
// answers a request to raise it that came before both rolls), then its
// answer to the roll down: the old size only looks like the answer to the
// roll up, and the roll down's answer is not the reader's height. Let go,
// the window manager gets the roll up with the pane's smallest height
// still its caption's (it reads the size hints as it answers), and the
// pane ends rolled up at its place with its own height to roll down to.
TEST_F(FavouriteBoardsPaneTold, AnOldSizeToldBeforeTheAnswersToTwoRollsIsNoAnswer)
{
    pane->ShrinkPanel(false);
    ASSERT_TRUE(atItsCaption()) << state();
    ASSERT_TRUE(pane->rolledUp()) << state();
    const QRect caption = onServer();
    const size_t told = hears.told.size();
    {
        wmtest::WindowManagerHeld answering;
        ASSERT_TRUE(answering.held());
        pane->ExpandPanel();
        ASSERT_FALSE(pane->rolledUp());
        pane->ShrinkPanel(false);
        ASSERT_TRUE(pane->rolledUp());
        ASSERT_TRUE(wmtest::tellGeometry(*dock, step()));
        ASSERT_TRUE(waitFor([&] { return hears.toldSince(told, step()); }, kLiveness)) << state();
        const size_t stepTold = hears.told.size();
        ASSERT_TRUE(wmtest::tellGeometry(*dock, caption));
        ASSERT_TRUE(waitFor([&] { return hears.toldSince(stepTold, caption); }, kLiveness)) << state();
        const size_t captionTold = hears.told.size();
        ASSERT_TRUE(wmtest::tellGeometry(*dock, place));
        ASSERT_TRUE(waitFor([&] { return hears.toldSince(captionTold, place); }, kLiveness)) << state();
        EXPECT_TRUE(pane->rolledUp()) << state();
    }
    ASSERT_TRUE(atItsCaption()) << state();
    EXPECT_TRUE(pane->rolledUp()) << state();
    EXPECT_EQ(onServer().topLeft(), place.topLeft()) << state();
    EXPECT_EQ(pane->unrolledHeight(), place.height()) << state();
    ASSERT_TRUE(rolledDown());
    expectSavedAtItsPlace();
}

// The pointer leaves the pane and comes back before the window manager has
// answered the roll up: the pane is rolled down again at once, and the
// window manager's answers to both are still to come. A size of its own
// told meanwhile is not the reader's, and the pointer leaving once more
// leaves the pane with its own height to roll down to.
TEST_F(FavouriteBoardsPaneTold, ThePointerBackBeforeARollUpIsAnsweredKeepsTheHeight)
{
    const QPoint onPane = place.topLeft() + QPoint(place.width() / 2, 10);
    const size_t told = hears.told.size(), from = hears.heard.size();
    {
        wmtest::WindowManagerHeld answering;
        ASSERT_TRUE(answering.held());
        pane->ShrinkPanel(false);
        ASSERT_TRUE(pane->rolledUp());
        pane->ExpandPanel();
        ASSERT_FALSE(pane->rolledUp());
        ASSERT_TRUE(wmtest::tellGeometry(*dock, step()));
        ASSERT_TRUE(waitFor([&] { return hears.toldSince(told, step()); }, kLiveness)) << state();
        ASSERT_TRUE(heardTheStep(from)) << state();
        EXPECT_EQ(pane->unrolledHeight(), place.height()) << state();
        ASSERT_TRUE(pointerOverAndAway(onPane));
    }
    ASSERT_TRUE(atItsCaption()) << state();
    EXPECT_TRUE(pane->rolledUp()) << state();
    EXPECT_EQ(onServer().topLeft(), place.topLeft()) << state();
    EXPECT_EQ(pane->unrolledHeight(), place.height()) << state();
    ASSERT_TRUE(rolledDown());
    expectSavedAtItsPlace();
}

// Hidden and shown again by its command, the pane is told a place at the
// screen's corner before the window manager has put it on the screen, as
// a window being mapped may read; the reader goes back to the main window
// at once. The pane rolls up where it was put, and is saved there.
TEST_F(FavouriteBoardsPaneTold, APlaceToldBeforeThePaneIsOnTheScreenIsNotItsPlace)
{
    const QRect corner(QPoint(0, 0), place.size());
    ASSERT_TRUE(window->Commands->execute("ActShowDpain"));
    ASSERT_TRUE(waitFor([&] { return dock->isHidden() && !dock->windowHandle()->isExposed(); }, kLiveness));
    const size_t told = hears.told.size(), from = hears.heard.size();
    {
        wmtest::WindowManagerHeld mapping;
        ASSERT_TRUE(mapping.held());
        ASSERT_TRUE(window->Commands->execute("ActShowDpain"));
        ASSERT_TRUE(wmtest::tellGeometry(*dock, corner));
        ASSERT_TRUE(waitFor([&] { return hears.toldSince(told, corner); }, kLiveness)) << state();
        ASSERT_TRUE(hears.heardSince(from, [&](const PaneHears::Word& w) { return w.geometry == corner && !w.onScreen; }))
            << state();
        pane->ShrinkPanel(false);
    }
    ASSERT_TRUE(waitFor([&] { return dock->windowHandle()->isExposed(); }, kLiveness)) << state();
    ASSERT_TRUE(atItsCaption()) << state();
    EXPECT_TRUE(pane->rolledUp()) << state();
    EXPECT_TRUE(waitFor([&] { return onServer().topLeft() == place.topLeft(); }, kLiveness)) << state();
    expectSavedAtItsPlace();
}

}  // namespace
