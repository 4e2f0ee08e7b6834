/*
 * Turns a run of pointer positions into stroke directions. GestureStart opens a stroke and sets
 * its first point, GestureMove adds the step since the last point to one direction and reports
 * when it fires, and after GestureStop moves return GestureNone. All state is in the caller's
 * record.
 */
#include "mainwin/commands/MouseGesture.h"

#include <cstdlib>

#include "shared/settings/GestureFile.h"

namespace {

// Adds step to direction d and clears its opposite; the direction fired.
int gather(MouseGestureRecord& r, int d, int opposite, int step)
{
    r.dirs[d].distance += step;
    // The directions across keep their distance: 20 left, 5 down, 11 left fires left at 31.
    r.dirs[opposite].distance = 0;
    return d;
}

}  // namespace

void GestureReset(MouseGestureRecord& record)
{
    for (auto& d : record.dirs)
        d = {1, 0};
}

void GestureStart(MouseGestureRecord& record, int x, int y)
{
    record.active = 1;
    GestureReset(record);
    record.lastX = x;
    record.lastY = y;
}

void GestureStop(MouseGestureRecord& record) { record.active = 0; }

int GestureMove(MouseGestureRecord& r, int x, int y)
{
    if (!r.active)
        return GestureNone;
    // The larger axis takes the whole step, a tie goes to the vertical.
    const int dx = std::abs(r.lastX - x);
    const int dy = std::abs(r.lastY - y);
    const int lastX = r.lastX, lastY = r.lastY;
    r.lastX = x;
    r.lastY = y;
    int d = GestureNone;
    if (dx > dy) {
        if (x < lastX)
            d = gather(r, GestureLeft, GestureRight, dx);
        else if (x > lastX)
            d = gather(r, GestureRight, GestureLeft, dx);
    } else {
        if (y < lastY)
            d = gather(r, GestureUp, GestureDown, dy);
        else if (y > lastY)
            d = gather(r, GestureDown, GestureUp, dy);
    }
    if (d == GestureNone || !r.dirs[d].enabled || r.dirs[d].distance <= r.threshold)
        return GestureNone;
    // The reset enables all four, so the fired direction must be disabled after it.
    GestureReset(r);
    r.dirs[d].enabled = 0;
    return d;
}

std::string GestureArrow(int direction)
{
    switch (direction) {
    case GestureUp: return gesture::up();
    case GestureRight: return gesture::right();
    case GestureDown: return gesture::down();
    case GestureLeft: return gesture::left();
    default: return {};
    }
}
