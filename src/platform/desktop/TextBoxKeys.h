#pragma once
// Keys held with Alt type nothing into the program's text boxes, as in the
// desktop's own edit boxes: the reader reaching for a menu with Alt and a
// letter that is no shortcut of the window gets no stray letter in the text
// (and none in a post).
//
// One guard on the application holds for every box of every window, those
// made later and the toolkit's own dialogs' boxes included: a line edit, a
// memo, an editable combo box or a spin box that can be written in. A key
// that is a shortcut of the window never reaches the box, so it still runs.
// AltGr (the layout's third level) is no Alt, and an input method hands its
// text over in an event of its own: both keep typing. A box that records
// keys (a shortcut editor) takes Alt with the rest.
#include <QKeyCombination>

class QCoreApplication;
class QKeyEvent;
class QObject;

// Whether the key, pressed in a text box, is one Alt would have typed.
bool typedWithAlt(const QKeyEvent& key);

// Whether keys sent to this object would be typed into a text box that can
// be written in.
bool isWritableTextBox(const QObject* receiver);

// Whether the program's text boxes keep the key for themselves (to type or
// to edit with: Shift with a letter, Ctrl+Z, Home, Shift+Del), so that a
// command given it runs only while no text box has the keys. Asked of a
// line edit and a memo as a key is offered to them before any shortcut.
bool textBoxKeeps(QKeyCombination key);

// Puts the guard on the application, once however often it is called; the
// guard lives as long as the application. Returns the guard (the filter
// installed on the application).
QObject* keepAltFromTypingInTextBoxes(QCoreApplication& app);
