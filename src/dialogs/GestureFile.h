#pragma once
// MouseGesture.ini in the conf folder: one line per gesture, the arrows
// ("↑", "↓", "←", "→" in Shift_JIS) in the order the mouse moved, "=", and the
// command's name. The first line of a gesture counts. Kept in
// Cfg.GestureList and written whole after every change on the mouse page.
#include <string>
#include <string_view>

#include "platform/StringList.h"

namespace gesture {

// The four arrows in Shift_JIS.
std::string up();
std::string down();
std::string left();
std::string right();

// The gesture of a line (before the first "=") and its command (after it).
std::string gestureOf(std::string_view line);
std::string commandOf(std::string_view line);
// Index of the first line with this gesture, letters compared ignoring case; -1.
int indexOfGesture(const StringList& lines, std::string_view gesture);
// The recorder: the arrow appended unless the gesture already ends with it.
std::string appendArrow(const std::string& gesture, const std::string& arrow);

// Writes the list to ConfPath + "MouseGesture.ini" (atomically).
bool saveGestures(const StringList& lines, const std::string& confPath);

}  // namespace gesture
