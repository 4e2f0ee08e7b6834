#pragma once
// Mouse gestures drawn with the right button: the stroke recogniser and the
// gesture table of MouseGesture.ini. Plain C++, so the strokes can be played
// in tests without a window.
//
// A direction fires when the movement gathered in it goes strictly past the
// threshold; it then may not fire again until another direction has fired,
// so holding a stroke longer never repeats its arrow.
//
// The table is one line per gesture: the arrows ("↑", "→", "↓", "←" in
// Shift_JIS), "=" and a command's name, for example "↓→=ActBbmOpenBoard".
// A trail finds the first line whose arrows equal it exactly. A line that
// is not of that form (no "=", an empty or foreign arrow part, no name)
// names no gesture, but it stays in the list as it was read (the start-up
// environment reads the file whole into Cfg.GestureList).
#include <string>
#include <string_view>

class StringList;

enum GestureDirection { GestureNone = -1, GestureUp = 0, GestureRight = 1, GestureDown = 2, GestureLeft = 3 };

struct MouseGestureRecord {
    struct Direction {
        int enabled = 0;
        int distance = 0;
    };
    int active = 0;
    int threshold = 30;
    Direction dirs[4];  // up, right, down, left
    int lastX = 0;
    int lastY = 0;
};

// Active, every direction enabled with distance 0, the start point kept.
// (The caller takes the mouse capture.)
void GestureStart(MouseGestureRecord& record, int x, int y);
// Inactive. (The caller releases the capture.)
void GestureStop(MouseGestureRecord& record);
// Every direction enabled with distance 0.
void GestureReset(MouseGestureRecord& record);
// The direction that fires at this pointer position, or GestureNone.
int GestureMove(MouseGestureRecord& record, int x, int y);

// The Shift_JIS arrow of a direction; "" for GestureNone.
std::string GestureArrow(int direction);

// The parts of a gesture line; false for a line that names no gesture.
bool ParseGestureLine(std::string_view line, std::string& arrows, std::string& command);
// The command name of the first valid line whose arrows are trail; "" when none.
std::string GestureCommandFor(const StringList& table, std::string_view trail);
