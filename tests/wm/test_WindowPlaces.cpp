// Windows put back at saved places under a real window manager: a place off
// the screen comes back onto it, a place on it is kept to the pixel, a size
// larger than the screen shrinks to it (also when the compose window rolls
// up and back down), and a message window grown to its text shows whole.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QDockWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

#include "FreshRun.h"
#include "WmSupport.h"
#include "mainwin/MainWindowFixture.h"
#include "dialogs/thread/TDlgThreadProperty.h"
#include "mainwin/panes/TFrmD.h"
#include "mainwin/window/TFrmMessBox.h"
#include "model/ModelFixture.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "platform/desktop/WindowPlace.h"
#include "posting/TDlgEditor.h"
#include "shared/settings/Settings.h"
#include "view/browser/MemoryBrowser.h"
#include "view/thread/TDlgBrocraList.h"
#include "view/hiding/ZavelCfg.h"
#include "view/thread/TDlgKeyword.h"

using wmtest::waitFor;

// Rectangles in failure messages: left,top width x height.
void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

// A window of its own (not a dialog, which the window manager puts on the
// screen itself), as the message window and the board windows are.
struct Sample : QWidget {
    explicit Sample(QWidget* owner = nullptr) : QWidget(owner, Qt::Window)
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("検索する文字列を入力してください"), this));
        resize(420, 260);
    }
};

TEST(WindowPlacesUnderWm, ASavedPlaceOnTheScreenIsKeptAndOneOffItComesBack)
{
    const QRect screen = wmtest::screenArea();
    struct Case {
        const char* name;
        QPoint saved;
        bool kept;  // else: brought wholly onto the screen
    } cases[] = {
        {"on the screen", {300, 200}, true},
        {"by the top left corner", {30, 40}, true},
        {"far off (a screen taken away)", {5000, 3000}, false},
        {"saved on a wider screen, 37 px left", {screen.right() - 37, 300}, false},
        {"caption above the screen", {200, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sample dlg;
        restoreWindowPlace(dlg, c.saved);
        dlg.show();
        ASSERT_TRUE(wmtest::waitFramed(dlg));
        // Where the X server and the window manager have it: the toolkit's
        // own reading of the frame and the place can be one taken while the
        // window manager was still framing the window.
        if (c.kept) {
            EXPECT_EQ(wmtest::serverGeometry(dlg).topLeft(), c.saved);
        } else {
            EXPECT_TRUE(waitFor([&] { return screen.contains(wmtest::outerGeometry(dlg)); }))
                << ::testing::PrintToString(wmtest::outerGeometry(dlg));
        }
        EXPECT_EQ(dlg.size(), QSize(420, 260));
        dlg.close();
    }
}

// A two-line message after the list of keys closed at 600 x 800, saved
// low on the screen: it takes the size of its two lines, there.
TEST(WindowPlacesUnderWm, ATwoLineMessageWindowFitsItsTextWhereTheLastOneClosed)
{
    const QRect screen = wmtest::screenArea();
    const WindowBounds saved = Cfg.MessBox;
    Cfg.MessBox.Form_Left = 300;
    Cfg.MessBox.Form_Top = screen.bottom() - 300;
    Cfg.MessBox.Form_Width = 600;
    Cfg.MessBox.Form_Height = 800;
    QPointer<TFrmMessBox> box = new TFrmMessBox(nullptr, utf8ToSjis("板一覧を更新しました。\r\n新しい板: 3"));
    box->show();
    ASSERT_TRUE(wmtest::waitFramed(*box));
    EXPECT_TRUE(waitFor([&] { return screen.contains(wmtest::outerGeometry(*box)); }))
        << ::testing::PrintToString(wmtest::outerGeometry(*box));
    EXPECT_LT(box->height(), 300);
    EXPECT_LT(box->width(), 600);
    EXPECT_EQ(wmtest::serverGeometry(*box).top(), Cfg.MessBox.Form_Top) << "not where the last one closed";
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Cfg.MessBox = saved;
}

TEST(WindowPlacesUnderWm, AMessageWindowGrownToALongTextShowsWhole)
{
    const QRect screen = wmtest::screenArea();
    const WindowBounds saved = Cfg.MessBox;
    // The list of keys: category, command and key, cut by tabs.
    std::string keys;
    for (int i = 0; i < 90; ++i)
        keys += utf8ToSjis("スレッド(T)\tスレッドのタイトルとアドレスをコピー(C)\tShift+Ctrl+F" + std::to_string(i % 12 + 1)) +
                "\r\n";
    struct Case {
        const char* name;
        QPoint saved;
        bool busyWindowManager = false;  // it answers the showing only later
    } cases[] = {
        {"the default place", {200, 200}},
        {"low on the screen", {screen.right() - 50, screen.bottom() - 50}},
        {"low on the screen, the window manager busy", {screen.right() - 50, screen.bottom() - 50}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cfg.MessBox.Form_Left = c.saved.x();
        Cfg.MessBox.Form_Top = c.saved.y();
        Cfg.MessBox.Form_Width = 320;
        Cfg.MessBox.Form_Height = 180;
        QPointer<TFrmMessBox> box = new TFrmMessBox(nullptr, keys);
        {
            std::optional<wmtest::WindowManagerHeld> busy;
            if (c.busyWindowManager) {
                busy.emplace();
                ASSERT_TRUE(busy->held());
            }
            box->show();
            // What the program queued on its way to the screen runs meanwhile.
            ASSERT_TRUE(testsupport::runPastTimers(0));
        }
        ASSERT_TRUE(wmtest::waitFramed(*box));
        // The whole window by the X server's and the window manager's word:
        // the toolkit's own frame of it can be one read while the window
        // manager was still framing it, and is not read again.
        EXPECT_TRUE(waitFor([&] { return screen.contains(wmtest::outerGeometry(*box)); }))
            << ::testing::PrintToString(wmtest::outerGeometry(*box));
        // Longer than the screen: it scrolls inside.
        EXPECT_GT(box->height(), 400);
        box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Cfg.MessBox = saved;
}

class SavedWindowsUnderWm : public modeltest::WindowsFixture {
protected:
    // The compose window's saved bounds.
    static void saveCompose(const QRect& r)
    {
        Cfg.Editer.Form_Left = r.left();
        Cfg.Editer.Form_Top = r.top();
        Cfg.Editer.Form_Width = r.width();
        Cfg.Editer.Form_Height = r.height();
    }
    // Another window of the program, placed as it places its windows and
    // framed: a click on it takes the focus from the compose window, and
    // the frame round it is the one the compose window is expected to get.
    static ::testing::AssertionResult showOther(Sample& other)
    {
        restoreWindowGeometry(other, QRect(1100, 100, 300, 200));
        other.show();
        if (!wmtest::waitFramed(other) || expectedFrame(other).isNull())
            return ::testing::AssertionFailure() << "the other window was not framed";
        return ::testing::AssertionSuccess();
    }
    // A compose window on a thread of its own, which it frees when closed
    // (the fixture's thread keeps the board).
    TDlgEditor* compose(const char* key)
    {
        return new TDlgEditor(TCh2Thread::Create(std::string("http://127.0.0.1:9/news/dat/") + key + ".dat", thread->Board),
                              nullptr, [] { return std::make_unique<MemoryBrowser>(); });
    }
};

// The windows that place themselves when made or shown, frame and all: a
// saved place off the screen comes back whole, one on it is kept.
TEST_F(SavedWindowsUnderWm, ASavedPlaceOffTheScreenOpensWholeOnIt)
{
    const QRect screen = wmtest::screenArea();
    StringList crashers;
    const auto browsers = [] { return std::make_unique<MemoryBrowser>(); };
    struct Window {
        const char* name;
        std::function<void(QPoint)> save;
        std::function<QWidget*()> open;
    } windows[] = {
        {"compose",
         [](QPoint at) {
             Cfg.Editer.Form_Left = at.x();
             Cfg.Editer.Form_Top = at.y();
             Cfg.Editer.Form_Width = 600;
             Cfg.Editer.Form_Height = 450;
         },
         [&] { return new TDlgEditor(thread, nullptr, browsers); }},
        {"related keywords",
         [](QPoint at) {
             Cfg.DlgKeyword.Form_Left = at.x();
             Cfg.DlgKeyword.Form_Top = at.y();
         },
         [&] { return new TDlgKeyword(browsers); }},
        {"thread property",
         [](QPoint at) {
             Cfg.ThProperty.Form_Left = at.x();
             Cfg.ThProperty.Form_Top = at.y();
         },
         [] { return new TDlgThreadProperty(nullptr); }},
        {"crasher list",
         [](QPoint at) {
             Cfg.BrocraList.Form_Left = at.x();
             Cfg.BrocraList.Form_Top = at.y();
         },
         [&] { return new TDlgBrocraList(nullptr, crashers, [] { return true; }); }},
    };
    struct Place {
        const char* name;
        QPoint saved;
        bool kept;  // else: brought wholly onto the screen
    } places[] = {
        {"on the screen", {300, 200}, true},
        {"saved at 2500,300 on a wider screen", {2500, 300}, false},
        {"past the left edge", {-1500, 200}, false},
        {"above the screen", {200, -1000}, false},
        {"below the screen", {200, screen.bottom() + 400}, false},
        {"mostly off: 37 px show", {screen.right() - 37, 300}, false},
        {"at the top edge, the caption above it", {200, 0}, false},
        {"on a second screen taken away", {-1200, -800}, false},
    };
    for (const Window& w : windows) {
        for (const Place& p : places) {
            SCOPED_TRACE(std::string(w.name) + ", " + p.name);
            w.save(p.saved);
            QPointer<QWidget> window = w.open();
            window->show();
            ASSERT_TRUE(wmtest::waitFramed(*window));
            if (p.kept) {
                EXPECT_EQ(window->geometry().topLeft(), p.saved);
            }
            // The frame as the window manager tells it.
            EXPECT_TRUE(waitFor([&] { return screen.contains(wmtest::outerGeometry(*window)); }))
                << wmtest::outerGeometry(*window).x() << "," << wmtest::outerGeometry(*window).y() << " "
                << wmtest::outerGeometry(*window).width() << "x" << wmtest::outerGeometry(*window).height();
            delete window.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Saved larger than the screen (on a larger one), with the caption well on
// it: each window opens no larger than the screen, frame and all.
TEST_F(SavedWindowsUnderWm, ASavedSizeLargerThanTheScreenShrinksToIt)
{
    const QRect screen = wmtest::screenArea();
    const auto browsers = [] { return std::make_unique<MemoryBrowser>(); };
    const QSize sizes[] = {{700, 2000}, {2400, 500}};
    for (const QSize size : sizes) {
        struct Window {
            const char* name;
            std::function<QWidget*()> open;
        } windows[] = {
            {"related keywords", [&] { return new TDlgKeyword(browsers); }},
            {"hiding settings", [&] { return new TDlgZavel(nullptr, thread, ZavelModeSettings); }},
            {"compose", [&] { return new TDlgEditor(thread, nullptr, browsers); }},
        };
        Cfg.DlgKeyword.Form_Left = Cfg.ZavelCfg.Form_Left = Cfg.Editer.Form_Left = 100;
        Cfg.DlgKeyword.Form_Top = Cfg.ZavelCfg.Form_Top = Cfg.Editer.Form_Top = 80;
        Cfg.DlgKeyword.Form_Width = Cfg.ZavelCfg.Form_Width = Cfg.Editer.Form_Width = size.width();
        Cfg.DlgKeyword.Form_Height = Cfg.ZavelCfg.Form_Height = Cfg.Editer.Form_Height = size.height();
        for (const Window& w : windows) {
            SCOPED_TRACE(std::string(w.name) + " " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            QPointer<QWidget> window = w.open();
            window->show();
            ASSERT_TRUE(wmtest::waitFramed(*window));
            EXPECT_TRUE(waitFor([&] { return screen.contains(wmtest::outerGeometry(*window)); }))
                << wmtest::outerGeometry(*window).x() << "," << wmtest::outerGeometry(*window).y() << " "
                << wmtest::outerGeometry(*window).width() << "x" << wmtest::outerGeometry(*window).height();
            delete window.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// The compose window saved taller than the screen: it opens whole, and
// rolled up by a click on another window and down again by a click on its
// title bar, it stays whole, with its send and draft buttons on the screen;
// what it showed is the height it saves.
TEST_F(SavedWindowsUnderWm, TheComposeWindowStaysOnTheScreenThroughARollUp)
{
    if (!wmtest::haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
    const QRect screen = wmtest::screenArea();
    saveCompose({300, 100, 700, 2000});
    Sample other;
    ASSERT_TRUE(showOther(other));
    QPointer<TDlgEditor> w = compose("1000000002");
    w->show();
    ASSERT_TRUE(wmtest::waitFramed(*w));
    const auto whole = [&] {
        const QRect outer = wmtest::outerGeometry(*w);
        return screen.contains(outer) &&
               screen.contains(w->ButSend->mapToGlobal(w->ButSend->rect().bottomRight())) &&
               screen.contains(w->ButStock->mapToGlobal(w->ButStock->rect().bottomLeft()));
    };
    const auto describe = [&] {
        const QRect outer = wmtest::outerGeometry(*w);
        return std::to_string(outer.x()) + "," + std::to_string(outer.y()) + " " + std::to_string(outer.width()) +
               "x" + std::to_string(outer.height()) + ", saved " + std::to_string(Cfg.Editer.Form_Height);
    };
    EXPECT_TRUE(waitFor(whole)) << describe();
    for (int roll = 1; roll <= 3; ++roll) {
        SCOPED_TRACE("roll " + std::to_string(roll));
        ASSERT_TRUE(wmtest::clickAt(other.mapToGlobal(other.rect().center())));
        ASSERT_TRUE(waitFor([&] { return w->rolledUp(); })) << describe();
        // Its title bar, as the reader clicks it.
        const QRect outer = wmtest::outerGeometry(*w);
        ASSERT_TRUE(wmtest::clickAt(QPoint(outer.center().x(), outer.top() + wmtest::frameExtents(*w).top() / 2)));
        ASSERT_TRUE(waitFor([&] { return !w->rolledUp() && w->isActiveWindow(); })) << describe();
        EXPECT_TRUE(waitFor([&] { return whole() && !w->rollSettling(); })) << describe();
        EXPECT_EQ(Cfg.Editer.Form_Height, w->height());
    }
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_LE(Cfg.Editer.Form_Height, screen.height());

    // Closed while rolled up, before it ever rolled down: what it showed is
    // still what it saves.
    Cfg.Editer.Form_Height = 2000;
    w = compose("1000000003");
    w->show();
    ASSERT_TRUE(wmtest::waitFramed(*w));
    ASSERT_TRUE(waitFor(whole)) << describe();
    const int shown = w->height();
    ASSERT_TRUE(wmtest::clickAt(other.mapToGlobal(other.rect().center())));
    ASSERT_TRUE(waitFor([&] { return w->rolledUp(); })) << describe();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Cfg.Editer.Form_Height, shown);
}

// The compose window rolled up and moved low on the screen by the window
// manager, then rolled down by a click on its title bar: it rolls down at
// its height, whole on the screen, moved up no further than that takes.
TEST_F(SavedWindowsUnderWm, TheComposeWindowMovedWhileRolledUpRollsDownWholeOnTheScreen)
{
    if (!wmtest::haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
    const QRect screen = wmtest::screenArea();
    saveCompose({300, 100, 700, 600});
    Sample other;
    ASSERT_TRUE(showOther(other));
    QPointer<TDlgEditor> w = compose("1000000004");
    w->show();
    ASSERT_TRUE(wmtest::waitFramed(*w));
    const auto describe = [&] {
        const QRect outer = wmtest::outerGeometry(*w);
        return std::to_string(outer.x()) + "," + std::to_string(outer.y()) + " " + std::to_string(outer.width()) +
               "x" + std::to_string(outer.height()) + (w->rolledUp() ? ", rolled up" : "");
    };
    ASSERT_TRUE(waitFor([&] { return wmtest::serverGeometry(*w).height() == 600; })) << describe();
    ASSERT_TRUE(wmtest::clickAt(other.mapToGlobal(other.rect().center())));
    ASSERT_TRUE(waitFor([&] { return w->rolledUp() && wmtest::serverGeometry(*w).height() < 40; })) << describe();
    // Moved by the window manager, not by the window: 200 pixels above the
    // screen's foot, far too low for its height.
    const int low = screen.bottom() + 1 - 200;
    ASSERT_TRUE(wmtest::xdo({QStringLiteral("windowmove"), QString::number(wmtest::idOf(*w)), QStringLiteral("300"),
                             QString::number(low)}));
    ASSERT_TRUE(waitFor([&] { return wmtest::outerGeometry(*w).top() >= low - 40; })) << describe();
    ASSERT_TRUE(w->rolledUp());
    // Every place and size the window takes on its way down, as its own
    // handlers see them: the window manager would bring back a window that
    // asked for a place past the screen's foot, but the window and its
    // handlers would have taken that place first.
    const QMargins frame = wmtest::frameExtents(*w);
    struct Seen : QObject {
        TDlgEditor& window;
        std::vector<QRect> places;
        explicit Seen(TDlgEditor& w) : window(w) { w.installEventFilter(this); }
        bool eventFilter(QObject*, QEvent* e) override
        {
            if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && !window.rolledUp())
                places.push_back(window.geometry());
            return false;
        }
    } seen(*w);
    const QRect outer = wmtest::outerGeometry(*w);
    ASSERT_TRUE(wmtest::clickAt(QPoint(outer.center().x(), outer.top() + frame.top() / 2)));
    ASSERT_TRUE(waitFor([&] { return !w->rolledUp() && w->isActiveWindow(); })) << describe();
    EXPECT_TRUE(waitFor([&] {
        const QRect now = wmtest::outerGeometry(*w);
        return wmtest::serverGeometry(*w).height() == 600 && screen.contains(now) &&
               now.bottom() == screen.bottom() && now.left() == outer.left();
    })) << describe();
    EXPECT_TRUE(waitFor([&] { return screen.contains(w->ButSend->mapToGlobal(w->ButSend->rect().bottomRight())); }))
        << describe();
    ASSERT_FALSE(seen.places.empty());
    for (const QRect& r : seen.places)
        EXPECT_TRUE(screen.contains(r.marginsAdded(frame)))
            << "taken on the way down: " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class MainWindowPlacesUnderWm : public mainwintest::MainWindowFixture {};

// Saved larger than the screen, the main window opens no larger than it,
// frame and all, with its caption on it or not; the favourite-boards pane
// saved floating off the screen comes wholly back onto it.
TEST_F(MainWindowPlacesUnderWm, ALargeWindowAndAPaneOffTheScreenComeBackOnIt)
{
    const QRect screen = wmtest::screenArea();
    struct Case {
        const char* name;
        QRect window;
        QRect pane;
    } cases[] = {
        {"taller, the pane saved at 2500,300", {100, 60, 900, 2000}, {2500, 300, 300, 280}},
        {"wider and taller, the pane left of the screen", {60, 60, 2400, 1400}, {-900, 200, 300, 280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartPlaced(c.window, c.pane);
        ASSERT_TRUE(wmtest::waitFramed(*window));
        EXPECT_TRUE(waitFor([&] { return screen.contains(wmtest::outerGeometry(*window)); }))
            << wmtest::outerGeometry(*window).x() << "," << wmtest::outerGeometry(*window).y() << " "
            << wmtest::outerGeometry(*window).width() << "x" << wmtest::outerGeometry(*window).height();
        ASSERT_TRUE(window->FrmD->isFloating());
        const QDockWidget& pane = *window->FrmD;
        EXPECT_TRUE(waitFor([&] { return pane.isVisible() && screen.contains(wmtest::outerGeometry(pane)); }))
            << pane.x() << "," << pane.y() << " " << pane.width() << "x" << pane.height();
        closeWindow();
    }
}

// The favourite-boards pane floating beside the main window, with the
// pointer moved and the clicks made through the X server: the pointer
// leaving it rolls it up to its caption, a click on the main window keeps it
// so, and the pointer coming onto the caption rolls it back down to the
// height it had, every time. Closed rolled up, it is saved at that height.
TEST_F(MainWindowPlacesUnderWm, TheFavouriteBoardsPaneRollsUpAndBackDownUnderThePointer)
{
    if (!wmtest::haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
    restartPlaced({60, 60, 1000, 700}, {1150, 100, 300, 400}, /*paneRollsUp=*/true);
    ASSERT_TRUE(wmtest::waitFramed(*window));
    QDockWidget& pane = *window->FrmD;
    ASSERT_TRUE(pane.isFloating());
    ASSERT_TRUE(waitFor([&] { return pane.isVisible() && pane.windowHandle() && pane.windowHandle()->isExposed(); }));
    const auto height = [&] { return wmtest::serverGeometry(pane).height(); };
    const auto describe = [&] {
        const QRect r = wmtest::serverGeometry(pane);
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height()) + (window->PaneD->rolledUp() ? ", rolled up" : "");
    };
    const auto moveTo = [](QPoint at) {
        return wmtest::xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    };
    // Somewhere on the main window away from the pane.
    const QPoint onMain = window->mapToGlobal(window->rect().center());
    ASSERT_TRUE(wmtest::clickAt(onMain));
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
    // The pointer on the pane: down at its saved height.
    ASSERT_TRUE(moveTo(pane.geometry().center()));
    ASSERT_TRUE(waitFor([&] { return !window->PaneD->rolledUp() && height() == 400; })) << describe();
    const int full = height();
    for (int roll = 1; roll <= 10; ++roll) {
        SCOPED_TRACE("roll " + std::to_string(roll));
        // A click in its list makes it the active window; the pointer
        // leaves it, then the reader clicks the main window.
        ASSERT_TRUE(wmtest::clickAt(window->PaneD->LsvBoardBM->mapToGlobal(
            window->PaneD->LsvBoardBM->rect().center())));
        ASSERT_TRUE(waitFor([&] { return pane.isActiveWindow(); })) << describe();
        ASSERT_TRUE(moveTo(onMain));
        EXPECT_TRUE(waitFor([&] { return window->PaneD->rolledUp() && height() < 40; })) << describe();
        ASSERT_TRUE(wmtest::clickAt(onMain));
        ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
        EXPECT_TRUE(window->PaneD->rolledUp()) << describe();
        EXPECT_LT(height(), 40) << describe();
        // The pointer onto its caption.
        const QRect strip = wmtest::serverGeometry(pane);
        ASSERT_TRUE(moveTo(QPoint(strip.center().x(), strip.top() + strip.height() / 2)));
        EXPECT_TRUE(waitFor([&] { return !window->PaneD->rolledUp() && height() == full; })) << describe();
        EXPECT_EQ(wmtest::serverGeometry(pane).topLeft(), QPoint(1150, 100)) << describe();
    }
    // Rolled up again and closed so.
    ASSERT_TRUE(moveTo(onMain));
    ASSERT_TRUE(waitFor([&] { return window->PaneD->rolledUp() && height() < 40; })) << describe();
    const int top = pane.geometry().top();
    closeWindow();
    EXPECT_EQ(Cfg.Frm_D.Top, top);
    EXPECT_EQ(Cfg.Frm_D.Bottom - Cfg.Frm_D.Top, full) << "saved at the height it rolls down to";
}

// The pane's place and size as the X server has them and as the program
// has them.
std::string placeOf(const QDockWidget& pane)
{
    const QRect r = wmtest::serverGeometry(pane), q = pane.geometry();
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height()) + " (the program: " + std::to_string(q.x()) + "," + std::to_string(q.y()) + " " +
           std::to_string(q.width()) + "x" + std::to_string(q.height()) + ")";
}

// The saved rectangle of the favourite-boards pane.
QRect savedPane()
{
    return QRect(QPoint(Cfg.Frm_D.Left, Cfg.Frm_D.Top), QPoint(Cfg.Frm_D.Right - 1, Cfg.Frm_D.Bottom - 1));
}

// The favourite-boards pane saved floating partly below the screen's foot
// comes back whole on it, at its saved size, moved no further than that
// takes; it rolls up and back down there at that size, is saved where it
// was, and the next start brings it there again.
TEST_F(MainWindowPlacesUnderWm, AFloatingPaneSavedPartlyOffTheScreenComesBackWholeAtItsSize)
{
    if (!wmtest::haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
    const QRect screen = wmtest::screenArea();
    // Saved at 1500,900, 240 by 304: back against the screen's right and
    // bottom edges.
    const QRect whole(screen.right() + 1 - 240, screen.bottom() + 1 - 304, 240, 304);
    restartPlaced({60, 60, 1000, 700}, {1500, 900, 240, 304}, /*paneRollsUp=*/true);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_TRUE(wmtest::waitFramed(*window));
        QDockWidget& pane = *window->FrmD;
        ASSERT_TRUE(pane.isFloating());
        ASSERT_TRUE(waitFor([&] { return pane.isVisible() && pane.windowHandle()->isExposed(); }));
        const auto moveTo = [](QPoint at) {
            return wmtest::xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        };
        const QPoint onMain = window->mapToGlobal(window->rect().center());
        ASSERT_TRUE(wmtest::clickAt(onMain));
        ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
        // The pointer onto it and away: down at its size, then up where it is.
        ASSERT_TRUE(moveTo(whole.center()));
        EXPECT_TRUE(waitFor([&] {
            return !window->PaneD->rolledUp() && wmtest::serverGeometry(pane) == whole && pane.geometry() == whole;
        })) << placeOf(pane);
        ASSERT_TRUE(moveTo(onMain));
        EXPECT_TRUE(waitFor([&] {
            return window->PaneD->rolledUp() && wmtest::serverGeometry(pane).topLeft() == whole.topLeft();
        })) << placeOf(pane);
        ASSERT_TRUE(moveTo(whole.topLeft() + QPoint(100, 8)));
        EXPECT_TRUE(waitFor([&] {
            return !window->PaneD->rolledUp() && wmtest::serverGeometry(pane) == whole && pane.geometry() == whole;
        })) << placeOf(pane);
        closeWindow();
        EXPECT_EQ(savedPane(), whole);
        restart();
    }
}

// The favourite-boards pane hidden and shown again, again and again: each
// time the window manager takes the window away and maps it again, telling
// places on the way; the pane stays where it was, rolls up and down there,
// and is saved there.
TEST_F(MainWindowPlacesUnderWm, APaneHiddenAndShownAgainStaysWhereItWas)
{
    if (!wmtest::haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
    const QRect place(1150, 100, 300, 400);
    restartPlaced({60, 60, 1000, 700}, place, /*paneRollsUp=*/true);
    ASSERT_TRUE(wmtest::waitFramed(*window));
    QDockWidget& pane = *window->FrmD;
    ASSERT_TRUE(waitFor([&] { return pane.isVisible() && pane.windowHandle()->isExposed(); }));
    const QPoint onMain = window->mapToGlobal(window->rect().center());
    const auto moveTo = [](QPoint at) {
        return wmtest::xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    };
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pane.hide();
        ASSERT_TRUE(waitFor([&] { return !pane.windowHandle()->isExposed() && wmtest::levelOf(pane) < 0; }));
        pane.show();
        ASSERT_TRUE(waitFor([&] { return pane.windowHandle()->isExposed() && wmtest::levelOf(pane) >= 0; }));
        ASSERT_TRUE(wmtest::clickAt(onMain));
        ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
        // Onto its caption, where it shows rolled up or not.
        ASSERT_TRUE(moveTo(place.topLeft() + QPoint(100, 8)));
        EXPECT_TRUE(waitFor([&] { return !window->PaneD->rolledUp() && wmtest::serverGeometry(pane) == place; }))
            << placeOf(pane);
        ASSERT_TRUE(moveTo(onMain));
        EXPECT_TRUE(waitFor([&] {
            return window->PaneD->rolledUp() && wmtest::serverGeometry(pane).topLeft() == place.topLeft();
        })) << placeOf(pane);
    }
    closeWindow();
    EXPECT_EQ(savedPane(), place);
}

// Saved at 1150,250 on this screen of 1600 by 1000, the favourite-boards
// pane starts on a screen of 1024 by 768 whole on it, at 624,68, and stays
// there, rolled up or down; closed, it is saved there, and every start
// after brings it there again.
TEST_F(MainWindowPlacesUnderWm, APaneSavedOnALargerScreenIsSavedWhereItWasShown)
{
    constexpr char kSavedConf[] = "ZAVEL2_WM_SAVED_CONF";
    const QRect saved(1150, 250, 400, 700);
    if (wmtest::freshRunCase().isEmpty()) {
        // Closed here, it leaves its settings and layout as the reader's
        // last run on the larger screen left them.
        restartPlaced({60, 60, 900, 600}, saved, /*paneRollsUp=*/true);
        ASSERT_TRUE(wmtest::waitFramed(*window));
        ASSERT_TRUE(waitFor([&] { return wmtest::serverGeometry(*window->FrmD).topLeft() == saved.topLeft(); }))
            << placeOf(*window->FrmD);
        closeWindow();
        ASSERT_EQ(savedPane(), saved);
        testsupport::ScopedEnv from(kSavedConf, conf(""));
        EXPECT_TRUE(wmtest::runFresh(QStringLiteral("a screen of 1024 by 768"), QStringLiteral("1024x768x24")));
        return;
    }
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1024, 768));
    const std::string from = qEnvironmentVariable(kSavedConf).toStdString();
    for (const char* file : {"Config.ini", "Dock.ini"})
        testsupport::writeFile(conf(file), testsupport::readFile(from + file));
    writeBoardList(20);
    const QRect shown(624, 68, 400, 700);
    for (int start = 1; start <= 10; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        restart();
        ASSERT_TRUE(wmtest::waitFramed(*window));
        QDockWidget& pane = *window->FrmD;
        ASSERT_TRUE(pane.isFloating());
        ASSERT_TRUE(waitFor([&] { return pane.isVisible() && pane.windowHandle()->isExposed(); }));
        // Rolled up or not, at its place; rolled down, at its size.
        EXPECT_TRUE(waitFor([&] {
            const QRect now = wmtest::serverGeometry(pane);
            return now.topLeft() == shown.topLeft() && (window->PaneD->rolledUp() || now == shown);
        })) << placeOf(pane);
        closeWindow();
        EXPECT_EQ(savedPane(), shown);
    }
}

// The favourite-boards pane saved floating over the main window stays over
// it after a start and a click on the window: the pointer on the pane is
// on the pane, not on the window beneath.
TEST_F(MainWindowPlacesUnderWm, AFloatingPaneSavedOverTheWindowStaysOverIt)
{
    if (!wmtest::haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
    restartPlaced({60, 60, 1000, 700}, {700, 100, 300, 400});
    ASSERT_TRUE(wmtest::waitFramed(*window));
    QDockWidget& pane = *window->FrmD;
    ASSERT_TRUE(pane.isFloating());
    ASSERT_TRUE(waitFor([&] {
        return pane.isVisible() && pane.windowHandle() && pane.windowHandle()->isExposed() && wmtest::levelOf(pane) >= 0;
    }));
    // A click on the window away from the pane.
    ASSERT_TRUE(wmtest::clickAt(window->mapToGlobal(QPoint(200, 400))));
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
    EXPECT_TRUE(waitFor([&] { return wmtest::stackedOver(pane, *window); })) << "the window went over the pane";
    const QPoint middle = pane.mapToGlobal(pane.rect().center());
    ASSERT_TRUE(wmtest::xdo({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y())}));
    EXPECT_TRUE(waitFor([&] { return pane.underMouse(); })) << "the pointer on the pane did not reach it";
}

// The favourite-boards pane saved floating but hidden, shown by its key,
// comes at its saved place and size, or, with no place saved, at its own
// beside the main window; and it rolls up and down there.
TEST_F(MainWindowPlacesUnderWm, TheFavouriteBoardsPaneShownByItsKeyComesAtItsPlace)
{
    if (!wmtest::haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
    struct Case {
        const char* name;
        std::string mainKeys;
        std::string paneKeys;
        bool saved;  // else: beside the main window
    } cases[] = {
        {"saved at 1150,100 300x400", windowBoundsKeys({60, 60, 1000, 700}),
         "[Frm_D]\r\nShow=0\r\nOut=1\r\nLeft=1150\r\nTop=100\r\nRight=1450\r\nBottom=500\r\nNoSmall=0\r\n", true},
        {"nothing saved", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBoardList(20);
        writeConfig(c.mainKeys, c.paneKeys);
        std::remove(conf("Dock.ini").c_str());
        restart();
        ASSERT_TRUE(wmtest::waitFramed(*window));
        QDockWidget& pane = *window->FrmD;
        ASSERT_FALSE(pane.isVisible());
        // 100 pixels right of and below the main window's inside, 240 by 304.
        const QRect place = c.saved ? QRect(1150, 100, 300, 400)
                                    : QRect(window->geometry().topLeft() + QPoint(100, 100), QSize(240, 304));
        const QPoint onMain = window->mapToGlobal(window->rect().center());
        ASSERT_TRUE(wmtest::clickAt(onMain));
        ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
        ASSERT_TRUE(wmtest::xdo({QStringLiteral("key"), QStringLiteral("F8")}));
        ASSERT_TRUE(waitFor([&] { return pane.isVisible() && pane.windowHandle()->isExposed(); }));
        const auto describe = [&] {
            const QRect r = wmtest::serverGeometry(pane), q = pane.geometry();
            return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                   std::to_string(r.height()) + " (the toolkit: " + std::to_string(q.x()) + "," +
                   std::to_string(q.y()) + " " + std::to_string(q.width()) + "x" + std::to_string(q.height()) + ")";
        };
        EXPECT_TRUE(waitFor([&] { return wmtest::serverGeometry(pane) == place && pane.geometry() == place; }))
            << describe();
        if (!c.saved) {
            closeWindow();
            continue;
        }
        // The pointer over it and away: it rolls up where it is, and back down.
        const auto moveTo = [](QPoint at) {
            return wmtest::xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        };
        ASSERT_TRUE(moveTo(place.center()));
        ASSERT_TRUE(moveTo(onMain));
        EXPECT_TRUE(waitFor([&] { return window->PaneD->rolledUp(); }));
        EXPECT_TRUE(waitFor([&] { return wmtest::serverGeometry(pane).topLeft() == place.topLeft(); })) << describe();
        ASSERT_TRUE(moveTo(place.topLeft() + QPoint(100, 8)));
        EXPECT_TRUE(waitFor([&] { return wmtest::serverGeometry(pane) == place; })) << describe();
        closeWindow();
    }
}

}  // namespace
