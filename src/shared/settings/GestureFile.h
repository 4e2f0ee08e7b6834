#pragma once
// MouseGesture.ini in the conf folder, the one reader and writer of it: the
// settings dialog records and deletes gestures with it and the main window's
// gesture recogniser looks its trails up with it.
//
// One line per gesture: the arrows ("↑", "↓", "←", "→" in Shift_JIS) in the
// order the mouse moved, "=", and the command's name, for example
// "↓→=ActBbmOpenBoard". A gesture is the text before the first "="; when two
// lines carry the same gesture the first one counts. A line that is not of
// that form (no "=", foreign text before it, no name) names nothing, but it
// stays in the list as it was read and is written back unchanged.
#include <string>
#include <string_view>

#include "platform/files/StringList.h"

// The six gesture lines used when there is no MouseGesture.ini (Shift_JIS).
StringList DefaultGestureLines();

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
// The command of the first line whose gesture is trail; "" when there is
// none, when that line has no name, or for an empty trail.
std::string commandForTrail(const StringList& lines, std::string_view trail);
// The recorder: the arrow appended unless the gesture already ends with it.
std::string appendArrow(const std::string& gesture, const std::string& arrow);

// ConfPath + "MouseGesture.ini" read whole; the default lines when the file
// is missing (the file is not written then).
StringList loadGestures(const std::string& confPath);
// Writes the list to ConfPath + "MouseGesture.ini" (atomically).
bool saveGestures(const StringList& lines, const std::string& confPath);

}  // namespace gesture
