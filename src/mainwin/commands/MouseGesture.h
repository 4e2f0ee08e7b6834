#pragma once
// Mouse gestures drawn with the right button: the stroke recogniser. Plain
// C++, so the strokes can be played in tests without a window. The gesture
// table (MouseGesture.ini, Cfg.GestureList) is read, written and looked up
// by shared/settings/GestureFile.h.
//
// A direction fires when the movement gathered in it goes strictly past the
// threshold; it then may not fire again until another direction has fired,
// so holding a stroke longer never repeats its arrow.
#include <string>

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

