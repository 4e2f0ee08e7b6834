#pragma once
// The desktop's clipboard and the keys held at the moment, for the commands
// and panes that act on them.
#include <string>

// Puts Shift_JIS text on the clipboard; an empty text leaves it as it was.
void copyToClipboard(const std::string& sjisText);

// Whether the key is held now, read from the toolkit's keyboard state.
bool ctrlHeld();
bool shiftHeld();
