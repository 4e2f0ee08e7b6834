#include "mainwin/window/WindowPlacement.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// The strip at the top of a window that the title bar takes, and how much of
// it must show for the user to grab the window.
constexpr int kTitleStrip = 30;
constexpr int kGrip = 100;
// Of the screen's available area, the first window takes this share.
constexpr int kFirstStartPercent = 85;
constexpr int kSmallestWidth = 750;
constexpr int kSmallestHeight = 550;

long long area(const QRect& r) { return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height(); }

// Distance from a point to a rectangle (0 inside), squared.
long long distance2(const QPoint& p, const QRect& r)
{
    const long long dx = p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const long long dy = p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

}  // namespace

QRect firstStartGeometry(const QRect& available)
{
    if (available.isEmpty())
        return QRect(0, 0, kSmallestWidth, kSmallestHeight);
    const int w = std::min(available.width(), std::max(kSmallestWidth, available.width() * kFirstStartPercent / 100));
    const int h = std::min(available.height(), std::max(kSmallestHeight, available.height() * kFirstStartPercent / 100));
    QRect r(0, 0, w, h);
    r.moveCenter(available.center());
    return r;
}

QRect placeOnScreens(const QRect& saved, const QList<QRect>& screens)
{
    if (screens.isEmpty() || saved.isEmpty())
        return saved;
    const QRect title(saved.left(), saved.top(), saved.width(), kTitleStrip);
    bool reachable = false;
    for (const QRect& s : screens) {
        const QRect seen = title.intersected(s);
        reachable = reachable || (seen.width() >= std::min(kGrip, saved.width()) && seen.height() >= kTitleStrip / 2);
    }
    // The screen it is on: the one showing most of it, else the nearest.
    int best = 0;
    long long bestArea = -1;
    long long bestDistance = std::numeric_limits<long long>::max();
    for (int i = 0; i < screens.size(); ++i) {
        const long long shown = area(saved.intersected(screens[i]));
        const long long d = distance2(saved.center(), screens[i]);
        if (shown > bestArea || (shown == bestArea && d < bestDistance)) {
            best = i;
            bestArea = shown;
            bestDistance = d;
        }
    }
    const QRect& screen = screens[best];
    if (reachable)
        return saved;
    const QSize size = saved.size().boundedTo(screen.size());
    QRect out(saved.topLeft(), size);
    if (out.right() > screen.right())
        out.moveRight(screen.right());
    if (out.bottom() > screen.bottom())
        out.moveBottom(screen.bottom());
    if (out.left() < screen.left())
        out.moveLeft(screen.left());
    if (out.top() < screen.top())
        out.moveTop(screen.top());
    return out;
}
