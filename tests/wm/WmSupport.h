#pragma once
// What the window tests under a real window manager ask it: which windows
// it stacks over which, the active window, and waits for its answers. The
// window manager is asked through xprop (x11-utils), as a user's tool would.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMargins>
#include <QProcess>
#include <QPoint>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QAbstractScrollArea>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <vector>


namespace wmtest {

// Generous: the machine may be loaded; every wait ends as soon as it holds.
constexpr int kWait = 20000;

// Waits for pred, running the events, asking again every 20 ms (a question
// to the window manager starts a program).
inline bool waitFor(const std::function<bool()>& pred, int ms = kWait)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() >= ms)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

inline std::vector<unsigned long> rootWindows(const char* property)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(property)});
    if (!xprop.waitForFinished(kWait))
        return {};
    std::vector<unsigned long> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    auto it = hex.globalMatch(QString::fromLatin1(xprop.readAllStandardOutput()));
    while (it.hasNext())
        ids.push_back(it.next().captured(0).toULong(nullptr, 16));
    return ids;
}

// The managed windows, bottom first.
inline std::vector<unsigned long> stacking() { return rootWindows("_NET_CLIENT_LIST_STACKING"); }

inline unsigned long activeWindow()
{
    const auto ids = rootWindows("_NET_ACTIVE_WINDOW");
    return ids.empty() ? 0 : ids.front();
}

inline unsigned long idOf(const QWidget& w) { return static_cast<unsigned long>(w.winId()); }

// The place in the stacking order (-1: not managed, not mapped).
inline int levelOf(const QWidget& w)
{
    const auto ids = stacking();
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == idOf(w))
            return static_cast<int>(i);
    return -1;
}

// upper is stacked over lower.
inline bool stackedOver(const QWidget& upper, const QWidget& lower)
{
    const auto ids = stacking();
    int u = -1, l = -1;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == idOf(upper))
            u = static_cast<int>(i);
        if (ids[i] == idOf(lower))
            l = static_cast<int>(i);
    }
    return u >= 0 && l >= 0 && u > l;
}

// Shown, managed and framed by the window manager.
inline bool framed(const QWidget& w)
{
    return w.isVisible() && w.windowHandle() && w.windowHandle()->isExposed() &&
           !w.windowHandle()->frameMargins().isNull() && levelOf(w) >= 0;
}

inline bool waitFramed(const QWidget& w) { return waitFor([&] { return framed(w); }); }

// The frame the window manager says it put round w (_NET_FRAME_EXTENTS),
// asked of it rather than of the toolkit, whose reading can be taken while
// the frame is still being made. None while it has not said.
inline QMargins frameExtents(const QWidget& w)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(idOf(w)), QStringLiteral("_NET_FRAME_EXTENTS")});
    if (!xprop.waitForFinished(kWait))
        return {};
    static const QRegularExpression numbers(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
    const auto m = numbers.match(QString::fromLatin1(xprop.readAllStandardOutput()));
    if (!m.hasMatch())
        return {};
    // left, right, top, bottom
    return QMargins(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
}

// The inside of w where the X server has it now (xwininfo), whatever the
// toolkit last heard of it. Empty while the server does not know it.
inline QRect serverGeometry(const QWidget& w)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(idOf(w))});
    if (!xwininfo.waitForFinished(kWait) || xwininfo.exitCode() != 0)
        return {};
    const QString said = QString::fromUtf8(xwininfo.readAllStandardOutput());
    const auto number = [&](const char* name) {
        const QRegularExpression line(QStringLiteral("\\n\\s*%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        const auto m = line.match(said);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
}

// The whole window, frame included, by the X server's and the window
// manager's word.
inline QRect outerGeometry(const QWidget& w) { return serverGeometry(w).marginsAdded(frameExtents(w)); }

// Whether xdotool is there to press keys and move the pointer through the
// X server.
inline bool haveXdotool() { return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(); }

// One xdotool call (a real press, click or move through the X server); false
// when it fails.
inline bool xdo(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(kWait) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A real left click at a screen point.
inline bool clickAt(QPoint at)
{
    return xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}) &&
           xdo({QStringLiteral("click"), QStringLiteral("1")});
}

// The middle of a widget on the screen.
inline QPoint middleOf(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// A point of a list's or tree's blank space, near its lower right corner
// (below and beside the rows of a short list).
inline QPoint blankOf(const QAbstractScrollArea* view)
{
    const QWidget* area = view->viewport();
    return area->mapToGlobal(QPoint(area->width() - 20, area->height() - 20));
}

// The screen of the tests' display (Xvfb with no panels: all of it is free).
inline QRect screenArea() { return QRect(0, 0, 1600, 1000); }

}  // namespace wmtest
