/*
 * Turns pointer positions into direction codes, writes a code as a two-byte arrow, and looks up a
 * trail of arrows in the gesture table. GestureStart has to come first, since GestureMove ignores
 * positions until the record is active. Each move is measured from the previous position, which
 * the record keeps beside the four distances.
 */
#include "mainwin/MouseGesture.h"

#include <cstdlib>

#include "platform/StringList.h"

namespace {

// "↑", "→", "↓", "←" in Shift_JIS, by direction code.
constexpr const char* kArrows[4] = {"\x81\xaa", "\x81\xa8", "\x81\xab", "\x81\xa9"};

bool isArrowText(std::string_view s)
{
    if (s.empty() || s.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < s.size(); i += 2) {
        bool known = false;
        for (const char* a : kArrows)
            known = known || s.substr(i, 2) == a;
        if (!known)
            return false;
    }
    return true;
}

// Adds step to direction d and clears its opposite; the direction fired.
int gather(MouseGestureRecord& r, int d, int opposite, int step)
{
    // The two directions across the stroke keep what they have gathered; only the opposite one
    // starts over.
    r.dirs[d].distance += step;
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
    const int dx = std::abs(r.lastX - x);
    const int dy = std::abs(r.lastY - y);
    const int lastX = r.lastX, lastY = r.lastY;
    r.lastX = x;
    r.lastY = y;
    int d = GestureNone;
    // A tie counts as vertical: from (10,10) to (15,15) adds 5 to down and nothing to right.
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
    // With threshold 30, moves of 20 and 10 to the right reach 30 and stay silent; one more pixel
    // makes 31 and fires.
    if (d == GestureNone || !r.dirs[d].enabled || r.dirs[d].distance <= r.threshold)
        return GestureNone;
    // The reset enables all four directions, so it must come before the fired one is switched off.
    GestureReset(r);
    r.dirs[d].enabled = 0;
    return d;
}

std::string GestureArrow(int direction)
{
    return direction >= 0 && direction < 4 ? kArrows[direction] : "";
}

bool ParseGestureLine(std::string_view line, std::string& arrows, std::string& command)
{
    // The first "=" splits the line, so a command may itself contain "=".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    const std::string_view a = line.substr(0, eq);
    const std::string_view c = line.substr(eq + 1);
    if (!isArrowText(a) || c.empty())
        return false;
    arrows.assign(a);
    command.assign(c);
    return true;
}

std::string GestureCommandFor(const StringList& table, std::string_view trail)
{
    if (trail.empty())
        return {};
    std::string arrows, command;
    // A rejected line leaves arrows and command as the previous line set them, so the parse result
    // is tested first.
    for (int i = 0; i < table.count(); ++i)
        if (ParseGestureLine(table[i], arrows, command) && arrows == trail)
            return command;
    return {};
}
