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

#include <csignal>
#include <cstdlib>
#include <functional>
#include <vector>

#include <sys/types.h>
#include <xcb/xcb.h>

#include "support/TestSupport.h"


namespace wmtest {

// The shared liveness bound: every wait ends as soon as what it waits for
// holds, and only a hang runs into it.
constexpr int kWait = testsupport::kLiveness;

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

// Tells the program, as a window manager tells a client where its window
// stands (a ConfigureNotify it sends itself), that the inside of w is at
// inside on the screen, whatever the X server has. Sent from a connection
// of its own, to w's owner only; true once the X server has passed it on.
// The program hears it after all the server sent it before. (The toolkit
// drops a word on a window's geometry that a later one follows before it
// is read: a word told while the window manager answers is heard for sure
// while the window manager is held.)
inline bool tellGeometry(const QWidget& w, const QRect& inside)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_configure_notify_event_t e{};
    e.response_type = XCB_CONFIGURE_NOTIFY;
    e.event = e.window = xcb_window_t(idOf(w));
    e.above_sibling = XCB_NONE;
    e.x = int16_t(inside.x());
    e.y = int16_t(inside.y());
    e.width = uint16_t(inside.width());
    e.height = uint16_t(inside.height());
    // No event mask: only the client that made the window hears it.
    xcb_send_event(c, 0, e.window, 0, reinterpret_cast<const char*>(&e));
    // A round trip: the server has handled the sending.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

// The window manager stopped while this lives: what the program asks of it
// meanwhile (a window's new size, its mapping) is answered only once it is
// let go, as a busy window manager answers. The runner names its process
// (WM_PID); without that name nothing is held.
class WindowManagerHeld {
public:
    WindowManagerHeld()
    {
        const pid_t pid = pid_t(qEnvironmentVariableIntValue("WM_PID"));
        if (pid > 0 && ::kill(pid, SIGSTOP) == 0)
            pid_ = pid;
    }
    ~WindowManagerHeld() { release(); }
    WindowManagerHeld(const WindowManagerHeld&) = delete;
    WindowManagerHeld& operator=(const WindowManagerHeld&) = delete;
    bool held() const { return pid_ > 0; }
    void release()
    {
        if (pid_ > 0)
            ::kill(pid_, SIGCONT);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

inline bool canHoldTheWindowManager() { return qEnvironmentVariableIntValue("WM_PID") > 0; }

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

// The first window that xdotool finds for a search; 0 when none.
inline unsigned long findWindow(const QStringList& search)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + search);
    if (!p.waitForFinished(kWait) || p.exitCode() != 0)
        return 0;
    return QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n')).value(0).trimmed().toULong();
}

// A real left click at a screen point.
inline bool clickAt(QPoint at)
{
    return xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}) &&
           xdo({QStringLiteral("click"), QStringLiteral("1")});
}

// The middle of a widget on the screen.
inline QPoint middleOf(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// A real click at a point of a widget, placed by the X server from the
// widget's own window: the toolkit's idea of where that window stands on
// the screen can be one read while the window manager was still framing it.
inline bool clickOn(const QWidget* w, QPoint local)
{
    const QWidget* top = w->window();
    const QPoint in = w->mapTo(top, local);
    return xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(top->winId()),
                QString::number(in.x()), QString::number(in.y())}) &&
           xdo({QStringLiteral("click"), QStringLiteral("1")});
}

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
