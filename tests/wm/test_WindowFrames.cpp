// The frame the program learns from the window manager, and what it does
// with it: the first window of a run, placed before any frame is known, is
// made whole on the screen once framed where it had to be brought back; a
// frame read with a side below zero is not taken as the frame to expect.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QVBoxLayout>
#include <QWindow>

#include "FreshRun.h"
#include "WmSupport.h"
#include "platform/desktop/WindowPlace.h"

using wmtest::waitFor;

// Margins in failure messages: left, top, right, bottom.
void PrintTo(const QMargins& m, std::ostream* os)
{
    *os << m.left() << "," << m.top() << "," << m.right() << "," << m.bottom();
}

namespace {

// A window of its own, as the message window and the board windows are.
struct Sample : QWidget {
    explicit Sample(Qt::WindowFlags flags = Qt::Window) : QWidget(nullptr, flags)
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("検索する文字列を入力してください"), this));
        resize(420, 260);
    }
};

std::string describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

TEST(FirstWindowOfARun, APlaceBroughtBackIsWholeOnceFramedAndAReachableOneIsKept)
{
    const QRect screen = wmtest::screenArea();
    struct Case {
        const char* name;
        QPoint saved;
        bool kept;  // else: brought back, wholly on the screen
    } cases[] = {
        // Only its inside is known to fit before the frame comes: the frame's
        // border and handle would stand past the edge, its caption in reach.
        {"far right (a screen taken away)", {5000, 300}, false},
        {"far below", {300, 5000}, false},
        {"far left", {-5000, 300}, false},
        {"above the screen", {300, -1000}, false},
        {"on the screen", {300, 200}, true},
        // 150 px of its caption show: in reach, left where the reader put it.
        {"partly past the right edge", {screen.right() + 1 - 150, 300}, true},
    };
    const QString fresh = wmtest::freshRunCase();
    if (fresh.isEmpty()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(wmtest::runFresh(QString::fromUtf8(c.name)));
        }
        return;
    }
    const Case* c = std::find_if(std::begin(cases), std::end(cases),
                                 [&](const Case& k) { return fresh == QString::fromUtf8(k.name); });
    ASSERT_NE(c, std::end(cases)) << fresh.toStdString();
    SCOPED_TRACE(c->name);
    {
        Sample notShown;
        ASSERT_TRUE(expectedFrame(notShown).isNull()) << "no frame is known before the first window";
    }
    Sample window;
    restoreWindowPlace(window, c->saved);
    window.show();
    ASSERT_TRUE(wmtest::waitFramed(window));
    if (c->kept) {
        EXPECT_TRUE(waitFor([&] { return wmtest::serverGeometry(window).topLeft() == c->saved; }))
            << describe(wmtest::serverGeometry(window));
    } else {
        EXPECT_TRUE(waitFor([&] { return screen.contains(wmtest::outerGeometry(window)); }))
            << describe(wmtest::outerGeometry(window));
    }
    EXPECT_EQ(wmtest::serverGeometry(window).size(), QSize(420, 260));
}

// Sets a window's _NET_FRAME_EXTENTS (left, right, top, bottom) as the
// window manager does; a side below zero is written as the X server keeps
// it, a 32-bit cardinal.
bool setFrameExtents(const QWidget& w, const QList<int>& sides)
{
    QStringList values;
    for (int side : sides)
        values << QString::number(static_cast<quint32>(side));
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(wmtest::idOf(w)), QStringLiteral("-f"),
                 QStringLiteral("_NET_FRAME_EXTENTS"), QStringLiteral("32c"), QStringLiteral("-set"),
                 QStringLiteral("_NET_FRAME_EXTENTS"), values.join(QLatin1Char(','))});
    return xprop.waitForFinished(wmtest::kWait) && xprop.exitStatus() == QProcess::NormalExit &&
           xprop.exitCode() == 0;
}

// A frame comes out with a side below zero when it is read while the window
// manager is still making it. Here the window is one the window manager
// leaves alone, its frame written by the test: the toolkit reads it as it
// would a frame being made.
TEST(KnownFrame, AFrameReadWithASideBelowZeroIsNotTheOneToExpect)
{
    // A window the window manager framed: its frame is the one to expect.
    Sample framed;
    framed.setGeometry(200, 200, 420, 260);
    framed.show();
    ASSERT_TRUE(wmtest::waitFramed(framed));
    QMargins known;
    ASSERT_TRUE(waitFor([&] {
        known = wmtest::frameExtents(framed);
        return !known.isNull() && framed.windowHandle()->frameMargins() == known;
    }));
    bool seen = false;
    whenFramed(framed, [&](const QMargins&) { seen = true; });
    ASSERT_TRUE(seen);
    {
        Sample notShown;
        ASSERT_EQ(expectedFrame(notShown), known);
    }

    const struct {
        const char* name;
        QList<int> sides;  // left, right, top, bottom
    } cases[] = {
        {"left", {-3, 1, 20, 4}},
        {"right", {1, -300, 20, 4}},
        {"top", {1, 1, -20, 4}},
        {"bottom", {1, 1, 20, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sample unmanaged(Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
        unmanaged.setGeometry(600, 300, 420, 260);
        unmanaged.winId();
        ASSERT_TRUE(setFrameExtents(unmanaged, c.sides));
        const QMargins read(c.sides[0], c.sides[2], c.sides[1], c.sides[3]);
        ASSERT_TRUE(waitFor([&] { return unmanaged.windowHandle()->frameMargins() == read; }))
            << "the toolkit reads the frame written";
        bool done = false;
        QMargins given;
        whenFramed(unmanaged, [&](const QMargins& frame) {
            given = frame;
            done = true;
        });
        unmanaged.show();
        ASSERT_TRUE(waitFor([&] { return done; }));
        EXPECT_TRUE(given.isNull()) << "no frame is known from it";
        Sample notShown;
        EXPECT_EQ(expectedFrame(notShown), known) << "the frame to expect stays the last real one";
    }
}

}  // namespace
