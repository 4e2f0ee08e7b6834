// Every window that reopens at a saved place opens wholly on a screen when
// that place is off it: past any edge, mostly off, or on a screen taken away
// since. A saved place on the screen is kept as it is. A saved size larger
// than the screen's free area shrinks to it, however well the caption can
// be grabbed.
#include "model/ModelFixture.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <memory>

#include "dialogs/arrange/TDlgArrange.h"
#include "dialogs/boards/TDlgBoardInfo.h"
#include "dialogs/boards/TDlgBoardlistRefresh.h"
#include "dialogs/boards/TDlgKakoStore.h"
#include "dialogs/logutil/TDlgLogUtil.h"
#include "dialogs/thread/TDlgAutoRenew.h"
#include "dialogs/thread/TDlgThreadProperty.h"
#include "dialogs/tools/TDlgGearConf.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Thread.h"
#include "platform/files/StringList.h"
#include "platform/desktop/WindowPlace.h"
#include "posting/TDlgEditor.h"
#include "view/browser/MemoryBrowser.h"
#include "view/thread/TDlgBrocraList.h"
#include "view/thread/TDlgExtract.h"
#include "view/hiding/ZavelCfg.h"
#include "view/thread/TDlgKeyword.h"

using testsupport::spinUntil;

namespace {

// The base fixture resets Cfg when a test ends, so the places and sizes written here do not reach
// another test.
class WindowsOpenOnTheScreen : public modeltest::WindowsFixture {
protected:
    StringList crashers;
};

// Where a window's place is saved, and how it is made.
struct Window {
    const char* name;
    // Writes a client-area position into the window's settings cell. It has to run before open, as
    // that is where the window finds its saved place.
    std::function<void(QPoint)> save;
    std::function<QWidget*()> open;
};

// Builds the save step for one settings cell. The size is fixed when the step is built and the
// position is given when it runs, so one step serves a whole row of places.
template <typename Cell>
std::function<void(QPoint)> savedIn(Cell& cell, QSize size = QSize(420, 300))
{
    // The cell is captured by reference so that the write lands in Cfg itself; the size is copied
    // because the parameter is gone by the time the step runs.
    return [&cell, size](QPoint at) {
        cell.Form_Left = at.x();
        cell.Form_Top = at.y();
        // Decided at compile time, so a cell type that has no Form_Width still compiles and just
        // gets the position.
        if constexpr (requires { cell.Form_Width; }) {
            cell.Form_Width = size.width();
            cell.Form_Height = size.height();
        }
    };
}

// Opens 12 windows at 9 places, a new window for each pair, and judges the frame once the window
// system has shown it.
TEST_F(WindowsOpenOnTheScreen, ASavedPlaceOffTheScreenOpensWholeOnIt)
{
    const QRect area = screenAreaAt(QPoint(0, 0));
    ASSERT_FALSE(area.isEmpty());
    const auto browsers = [] { return std::make_unique<MemoryBrowser>(); };
    const Window windows[] = {
        {"compose", savedIn(Cfg.Editer), [&] { return new TDlgEditor(thread, nullptr, browsers); }},
        {"related keywords", savedIn(Cfg.DlgKeyword), [&] { return new TDlgKeyword(browsers); }},
        {"crasher list", savedIn(Cfg.BrocraList),
         [&] { return new TDlgBrocraList(nullptr, crashers, [] { return true; }); }},
        {"thread property", savedIn(Cfg.ThProperty), [] { return new TDlgThreadProperty(nullptr); }},
        {"auto renew", savedIn(Cfg.AutoRenew), [&] { return new TDlgAutoRenew(nullptr, thread); }},
        {"past-log store", savedIn(Cfg.DlgKakoStore),
         [] { return new TDlgKakoStore(nullptr, "news", "http://127.0.0.1:9/news/"); }},
        {"board-list refresh", savedIn(Cfg.BoardlistRefresh), [] { return new TDlgBoardlistRefresh(nullptr); }},
        {"board information", savedIn(Cfg.BoardInfoTop),
         [] { return new TDlgBoardInfo(nullptr, "news", "http://127.0.0.1:9/news/"); }},
        {"external tools", savedIn(Cfg.GearConf), [] { return new TDlgGearConf(nullptr); }},
        {"extraction", savedIn(Cfg.Extract), [&] { return new TDlgExtract(nullptr, thread); }},
        {"log utility", savedIn(Cfg.LogUtil), [] { return new TDlgLogUtil(nullptr, 0); }},
        {"organiser", savedIn(Cfg.Arrange), [] { return new TDlgArrange(nullptr); }},
    };
    struct Place {
        const char* name;
        // Worked out from the screen's area. With 1920 x 1040 at (0, 0), right() is 1919, so past
        // the right edge means x = 2319, and the left case spans -1500 to -1081 at a width of 420:
        // no part of either shows.
        QPoint saved;
        bool kept;  // else: brought wholly onto the screen
        // The saved point is where the client area goes, so saving the area's own corner leaves
        // the caption above the screen. The window has to move by its frame's margins until the
        // frame's corner is at that point.
        bool cornered = false;  // its frame brought to the screen's corner
    } places[] = {
        {"on the screen", area.topLeft() + QPoint(60, 70), true},
        {"at the screen's corner, the caption above it", area.topLeft(), false, true},
        {"past the right edge", {area.right() + 400, area.top() + 100}, false},
        {"past the left edge", {area.left() - 1500, area.top() + 100}, false},
        {"above the screen", {area.left() + 100, area.top() - 1200}, false},
        {"below the screen", {area.left() + 100, area.bottom() + 600}, false},
        {"mostly off: 37 px show", {area.right() - 37, area.top() + 100}, false},
        {"caption half above the screen", {area.left() + 100, area.top() - 10}, false},
        {"on a second screen taken away", {area.right() + 1 + 300, area.top() + 200}, false},
    };
    for (const Window& w : windows) {
        for (const Place& p : places) {
            SCOPED_TRACE(std::string(w.name) + ", " + p.name);
            w.save(p.saved);
            // If the window deletes itself, this pointer turns null and the delete at the end of
            // the turn does nothing.
            QPointer<QWidget> window = w.open();
            window->show();
            // windowHandle() is null until the native window exists, so it is tested first. Before
            // exposure the frame's margins may not be known yet.
            ASSERT_TRUE(spinUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
            if (p.kept) {
                // geometry() leaves the frame out and frameGeometry() includes it: the saved point
                // is matched against the former, the screen's area against the latter.
                EXPECT_EQ(window->geometry().topLeft(), p.saved);
            }
            if (p.cornered) {
                // Lying inside the area is not enough here, as a window moved to the middle would
                // pass the next check too. It is polled because a move may arrive after exposure.
                EXPECT_TRUE(spinUntil([&] { return window->frameGeometry().topLeft() == area.topLeft(); }))
                    << window->frameGeometry().x() << "," << window->frameGeometry().y();
            }
            EXPECT_TRUE(spinUntil([&] { return area.contains(window->frameGeometry()); }))
                << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
                << window->frameGeometry().width() << "x" << window->frameGeometry().height();
            // Deleted without close(), as closing would let the compose window free the fixture's
            // thread, which later turns open again.
            delete window.data();
        }
    }
}

// The windows that keep a size: saved larger than the screen (on a larger
// screen, or grown by hand-edited settings), each opens no larger than the
// free area and wholly on it, and saves what it showed.
TEST_F(WindowsOpenOnTheScreen, ASavedSizeLargerThanTheScreenShrinksToIt)
{
    const QRect area = screenAreaAt(QPoint(0, 0));
    ASSERT_FALSE(area.isEmpty());
    const auto browsers = [] { return std::make_unique<MemoryBrowser>(); };
    // Puts each axis over the limit alone, then both together. An area of 1920 x 1040 gives 420 x
    // 2080, 2220 x 300 and 3840 x 1540.
    struct Size {
        const char* name;
        QSize saved;
    } sizes[] = {
        {"taller", {420, area.height() * 2}},
        {"wider", {area.width() + 300, 300}},
        {"both", {area.width() * 2, area.height() + 500}},
    };
    for (const Size& size : sizes) {
        const Window windows[] = {
            // A thread of its own: closed, the window frees a thread that no
            // tab shows.
            {"compose", savedIn(Cfg.Editer, size.saved),
             [&] {
                 return new TDlgEditor(TCh2Thread::Create("http://127.0.0.1:9/news/dat/1000000002.dat", thread->Board),
                                       nullptr, browsers);
             }},
            {"related keywords", savedIn(Cfg.DlgKeyword, size.saved), [&] { return new TDlgKeyword(browsers); }},
            {"hiding settings", savedIn(Cfg.ZavelCfg, size.saved),
             [&] { return new TDlgZavel(nullptr, thread, ZavelModeSettings); }},
            {"past-log store", savedIn(Cfg.DlgKakoStore, size.saved),
             [] { return new TDlgKakoStore(nullptr, "news", "http://127.0.0.1:9/news/"); }},
            {"board information", savedIn(Cfg.BoardInfoTop, size.saved),
             [] { return new TDlgBoardInfo(nullptr, "news", "http://127.0.0.1:9/news/"); }},
            {"log utility", savedIn(Cfg.LogUtil, size.saved), [] { return new TDlgLogUtil(nullptr, 0); }},
            {"organiser", savedIn(Cfg.Arrange, size.saved), [] { return new TDlgArrange(nullptr); }},
        };
        for (const Window& w : windows) {
            SCOPED_TRACE(std::string(w.name) + ", " + size.name);
            // The caption well inside the screen: only the size is wrong.
            w.save(area.topLeft() + QPoint(40, 50));
            QPointer<QWidget> window = w.open();
            window->show();
            ASSERT_TRUE(spinUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
            // The whole frame has to fit, caption included. A window shrunk to the full height
            // cannot stay 50 px down either, so it has to move as well.
            EXPECT_TRUE(spinUntil([&] { return area.contains(window->frameGeometry()); }))
                << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
                << window->frameGeometry().width() << "x" << window->frameGeometry().height();
            // A bare delete sends no close event. Closing first lets the window store its size,
            // which the checks after this loop read from Cfg.
            window->close();
            delete window.data();
        }
        // What they showed is what they saved.
        const struct {
            const char* name;
            // Points into Cfg, so it can be read after the windows are gone. A window added to the
            // table above needs a row here, or its stored size goes unchecked.
            int* width;
            int* height;
        } saved[] = {
            {"compose", &Cfg.Editer.Form_Width, &Cfg.Editer.Form_Height},
            {"related keywords", &Cfg.DlgKeyword.Form_Width, &Cfg.DlgKeyword.Form_Height},
            {"hiding settings", &Cfg.ZavelCfg.Form_Width, &Cfg.ZavelCfg.Form_Height},
            {"past-log store", &Cfg.DlgKakoStore.Form_Width, &Cfg.DlgKakoStore.Form_Height},
            {"board information", &Cfg.BoardInfoTop.Form_Width, &Cfg.BoardInfoTop.Form_Height},
            {"log utility", &Cfg.LogUtil.Form_Width, &Cfg.LogUtil.Form_Height},
            {"organiser", &Cfg.Arrange.Form_Width, &Cfg.Arrange.Form_Height},
        };
        for (const auto& [name, width, height] : saved) {
            // Had a window stored nothing, the cell would still hold the oversized value written
            // before it opened, and the check would fail: 2080 against 1040 in the taller case.
            EXPECT_LE(*width, area.width()) << name << ", " << size.name;
            EXPECT_LE(*height, area.height()) << name << ", " << size.name;
        }
    }
}

}  // namespace
