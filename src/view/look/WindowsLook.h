#pragma once
// Colours and fonts as the settings keep them, made into Qt's: a colour is
// an int 0x00BBGGRR (red in the low byte) or, with the high bit set, one of
// the system colours (SysColor in Settings.h); a font is a FontSpec.
#include <QColor>
#include <QFont>

struct FontSpec;

// A system colour becomes the application palette's colour of the same use
// (window, window text, button face, menu text, tool-tip base).
QColor windowsColorToQColor(int color);

// The font of a FontSpec: family from its Shift_JIS name, pixel height from
// a negative Height (else point size from Size), bold and italic.
QFont fontFromCell(const FontSpec& cell);
