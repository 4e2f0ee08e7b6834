#include "platform/desktop/WindowPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The last frame a window manager put round a window of this program.
QMargins& lastFrame()
{
    static QMargins frame;
    return frame;
}

// A frame as the window system reports it. Read while the window manager
// is still putting its frame round a window, it may come out as none or
// with a side below zero: no frame is known then.
QMargins frameOf(const QWindow& native)
{
    const QMargins m = native.frameMargins();
    return m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0 ? QMargins() : m;
}

// The frame of a window the window manager has framed, kept as the one the
// next windows are expected to get.
QMargins learnFrame(const QWindow& native)
{
    const QMargins frame = frameOf(native);
    if (!frame.isNull())
        lastFrame() = frame;
    return frame;
}

long long area(const QRect& r) { return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height(); }

// Distance from a point to a rectangle (0 inside), squared.
long long distance2(const QPoint& p, const QRect& r)
{
    const long long dx = p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const long long dy = p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

bool reachable(const QRect& frame, int caption, const QRect& screen)
{
    const QRect strip(frame.left(), frame.top(), frame.width(), std::min(caption, frame.height()));
    const QRect seen = strip.intersected(screen);
    return seen.height() >= strip.height() && seen.width() >= std::min(kReachableWidth, frame.width());
}

// Waits on a window's native window for its first exposure.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget& window, std::function<void(const QMargins&)> done)
        : QObject(&window), window_(window), done_(std::move(done))
    {
        window.installEventFilter(this);
        watchNative();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_) {
            // The native window comes with the first show.
            if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
                watchNative();
        } else if (event->type() == QEvent::Expose && native_ && watched == native_ && native_->isExposed()) {
            finish();
        }
        return false;
    }

private:
    void watchNative()
    {
        QWindow* native = window_.windowHandle();
        if (!native || native == native_)
            return;
        if (native_)
            native_->removeEventFilter(this);
        native_ = native;
        native_->installEventFilter(this);
    }

    void finish()
    {
        const QMargins frame = learnFrame(*native_);
        window_.removeEventFilter(this);
        native_->removeEventFilter(this);
        auto done = std::move(done_);
        deleteLater();
        done(frame);
    }

    QWidget& window_;
    QPointer<QWindow> native_;
    std::function<void(const QMargins&)> done_;
};

// Sets a window's place and size. A hidden window that has its native
// window already (a pane made floating while hidden) gives that one the
// geometry too: the toolkit would otherwise keep it to itself until the
// window is shown, and a late word of the window system about the native
// window's old geometry would take the new one back.
void setWindowGeometry(QWidget& window, const QRect& geometry)
{
    window.setGeometry(geometry);
    if (QWindow* native = window.windowHandle(); native && window.isWindow() && !window.isVisible())
        native->setGeometry(window.geometry());
}

bool freeToPlace(const QWidget& window)
{
    return window.isWindow() &&
           !(window.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

// Where the rule puts a window's inside, with the frame given.
QRect ruled(const QRect& inside, OnScreen rule, const QMargins& frame)
{
    const QRect outer = inside.marginsAdded(frame);
    const int caption = frame.top() > 0 ? frame.top() : kGuessedCaption;
    const QRect kept = keepOnScreens(outer, caption, screenAreas(), rule);
    return kept == outer ? inside : kept.marginsRemoved(frame);
}

// Moves (and shrinks) a window by the rule with the frame given.
// True when it had to be moved.
bool applyRule(QWidget& window, OnScreen rule, const QMargins& frame)
{
    if (!freeToPlace(window))
        return false;
    const QRect inside = window.geometry();
    const QRect moved = ruled(inside, rule, frame);
    if (moved == inside)
        return false;
    const bool sized = window.testAttribute(Qt::WA_Resized);
    setWindowGeometry(window, moved);
    if (!sized && moved.size() == inside.size())
        window.setAttribute(Qt::WA_Resized, false);
    return true;
}

// Applies the rule again once the window manager has framed window, with
// the frame it put round it. A window the rule brought back comes back
// whole, not just far enough to be reached.
void followFrame(QWidget& window, OnScreen rule, bool broughtBack)
{
    QPointer<QWidget> guard(&window);
    whenFramed(window, [guard, rule, broughtBack](const QMargins& frame) {
        if (guard)
            applyRule(*guard, broughtBack ? OnScreen::Whole : rule, frame);
    });
}

}  // namespace

QPoint windowPlace(const QWidget& window) { return window.geometry().topLeft(); }

void restoreWindowPlace(QWidget& window, QPoint place)
{
    // setGeometry (unlike move) names the inside's corner, the same point
    // windowPlace gives. It marks the window as sized as well; a window that
    // was not sized before keeps taking its own size when shown.
    const bool sized = window.testAttribute(Qt::WA_Resized);
    setWindowGeometry(window, QRect(place, window.size()));
    if (!sized)
        window.setAttribute(Qt::WA_Resized, false);
    keepWindowOnScreens(window);
}

void restoreWindowGeometry(QWidget& window, const QRect& geometry, OnScreen rule)
{
    // Put where the rule keeps it in one step: a window given a place or a
    // size past the screen's edges first would tell that size to the window
    // manager, and to its own handlers, on its way.
    const QRect kept = freeToPlace(window) ? ruled(geometry, rule, expectedFrame(window)) : geometry;
    setWindowGeometry(window, kept);
    followFrame(window, rule, kept != geometry);
}

QRect keepOnScreens(const QRect& frame, int caption, const QList<QRect>& areas, OnScreen rule)
{
    if (areas.isEmpty() || frame.isEmpty())
        return frame;
    for (const QRect& s : areas) {
        // Never larger than the free area: a window taller than it would
        // keep its lower edge, and whatever sits there, below the screen.
        const bool fits = frame.width() <= s.width() && frame.height() <= s.height();
        if (fits && (rule == OnScreen::Reachable ? reachable(frame, caption, s) : s.contains(frame)))
            return frame;
    }
    // The screen it is on: the one showing most of it, else the nearest.
    const QRect* best = nullptr;
    long long bestArea = -1;
    long long bestDistance = std::numeric_limits<long long>::max();
    for (const QRect& s : areas) {
        if (s.isEmpty())
            continue;
        const long long shown = area(frame.intersected(s));
        const long long d = distance2(frame.center(), s);
        if (shown > bestArea || (shown == bestArea && d < bestDistance)) {
            best = &s;
            bestArea = shown;
            bestDistance = d;
        }
    }
    if (!best)
        return frame;
    const QRect& screen = *best;
    QRect out(frame.topLeft(), frame.size().boundedTo(screen.size()));
    out.moveLeft(std::clamp(out.left(), screen.left(), screen.right() + 1 - out.width()));
    out.moveTop(std::clamp(out.top(), screen.top(), screen.bottom() + 1 - out.height()));
    return out;
}

QRect keepPopupOnScreen(const QRect& wanted, const QRect& area, PastTheTop past, int gap)
{
    if (area.isEmpty())
        return wanted;
    QRect r = wanted;
    if (r.top() < area.top()) {
        const int top = area.top() + gap;
        if (past == PastTheTop::Cut)
            r = QRect(r.left(), top, r.width(), std::max(0, r.bottom() + 1 - top));
        else
            r.moveTop(top);
    }
    r.setSize(r.size().boundedTo(area.size()));
    r.moveLeft(std::clamp(r.left(), area.left(), area.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), area.top(), area.bottom() + 1 - r.height()));
    return r;
}

QList<QRect> screenAreas()
{
    QList<QRect> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        areas << primary->availableGeometry();
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary)
            areas << s->availableGeometry();
    return areas;
}

QRect screenAreaAt(const QPoint& point)
{
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins expectedFrame(const QWidget& window)
{
    // A window that draws its own caption (a floating pane on X) gets none.
    if (window.windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (const QWindow* native = window.windowHandle())
        if (const QMargins frame = frameOf(*native); !frame.isNull())
            return frame;
    return lastFrame();
}

void keepWindowOnScreens(QWidget& window, OnScreen rule)
{
    // One not placed yet is placed when shown (a dialog over its owner), and
    // kept on the screens from there.
    const bool placed = window.isVisible() || window.testAttribute(Qt::WA_Moved);
    followFrame(window, rule, placed && applyRule(window, rule, expectedFrame(window)));
}

void whenFramed(QWidget& window, std::function<void(const QMargins&)> done)
{
    if (QWindow* native = window.windowHandle(); native && window.isVisible() && native->isExposed()) {
        done(learnFrame(*native));
        return;
    }
    new FrameWatch(window, std::move(done));
}
