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
class QCoreApplication;
class QKeyEvent;
class QObject;

// Whether the key, pressed in a text box, is one Alt would have typed.
bool typedWithAlt(const QKeyEvent& key);

// Whether keys sent to this object would be typed into a text box that can
// be written in.
bool isWritableTextBox(const QObject* receiver);

// Puts the guard on the application, once however often it is called; the
// guard lives as long as the application. Returns the guard (the filter
// installed on the application).
QObject* keepAltFromTypingInTextBoxes(QCoreApplication& app);
