#pragma once
// What the display's keyboard map says of a physical key.
#include <Qt>

class QKeyEvent;

// The character key that the pressed key gives without Shift or any other
// level chosen (the "7" of Shift+7, whose press Qt reads as "&" on many
// layouts), asked of the display server's keyboard map. Qt::Key_unknown
// where the display has no such map (offscreen, or not an X display), where
// the event came from no physical key, or where the key gives no plain
// character (a function, keypad or modifier key).
Qt::Key unshiftedKeyOf(const QKeyEvent& press);
