#pragma once
// Keys held with Alt type nothing into the text boxes the reader writes
// posts and searches in, as in the desktop's own edit boxes: the reader
// reaching for a menu with Alt and a letter that is no shortcut of the
// window gets no stray letter in the text (and none in a post).
//
// A key that is a shortcut of the window never reaches the box, so it still
// runs. AltGr (the layout's third level) is no Alt, and an input method
// hands its text over in an event of its own: both keep typing.
#include <initializer_list>

class QKeyEvent;
class QWidget;

// Whether the key, pressed in a text box, is one Alt would have typed.
bool typedWithAlt(const QKeyEvent& key);

// Keeps Alt from typing into each box: a line edit, a memo, or an editable
// combo box (its line edit). The guard lives as long as the box.
void keepAltFromTyping(std::initializer_list<QWidget*> boxes);
