#pragma once
// What the display's keyboard map says of a physical key, and what a press
// stands for as a command key.
#include <QKeyCombination>
#include <Qt>

class QKeyEvent;

// The character key that the pressed key gives without Shift or any other
// level chosen (the "7" of Shift+7, whose press Qt reads as "&" on many
// layouts), asked of the display server's keyboard map. Qt::Key_unknown
// where the display has no such map (offscreen, or not an X display), where
// the event came from no physical key, or where the key gives no plain
// character (a function, keypad or modifier key).
Qt::Key unshiftedKeyOf(const QKeyEvent& press);

// A key press read as a key a command could hold: the key with the Shift,
// Ctrl and Alt modifiers held, Shift with a character key named by the
// key's own character (Shift+7, not "&"). What no command key can be is
// told apart, so a box that records keys can say why it took none. A key of
// the numeric keypad is one of those: the toolkit matches a keypad press to
// the main keys' shortcuts here, to other ones with Num Lock on than off
// (Shift with the keypad's 7 runs Shift+7 or Home), and never to a
// keypad key's own, so no command key names it.
struct PressedKey {
    enum Kind {
        Key,           // combination holds the key
        ModifierOnly,  // Shift, Ctrl, Alt, AltGr, the Windows key or a lock key alone: no key yet
        WithAltGr,     // a character of the layout's third level
        WithMeta,      // held with the Windows (Super) key
        DeadKey,       // a key that only builds the next character (an accent)
        KeypadKey,     // a key of the numeric keypad
        Unnamed,       // a key the toolkit has no name for
    };
    Kind kind = Unnamed;
    QKeyCombination combination;
};
PressedKey pressedKeyOf(const QKeyEvent& press);
