/*
 * Works out a centred starting rectangle from the screen's available area alone.
 */
#include "mainwin/window/WindowPlacement.h"

#include <algorithm>

namespace {

// Of the screen's available area, the first window takes this share.
constexpr int kFirstStartPercent = 85;
constexpr int kSmallestWidth = 750;
constexpr int kSmallestHeight = 550;

}  // namespace

QRect firstStartGeometry(const QRect& available)
{
    if (available.isEmpty())
        return QRect(0, 0, kSmallestWidth, kSmallestHeight);
    // 1920 gives 1632; 800 gives 680, raised to 750; 700 stays 700, as the screen caps the
    // minimum.
    const int w = std::min(available.width(), std::max(kSmallestWidth, available.width() * kFirstStartPercent / 100));
    const int h = std::min(available.height(), std::max(kSmallestHeight, available.height() * kFirstStartPercent / 100));
    QRect r(0, 0, w, h);
    r.moveCenter(available.center());
    return r;
}
