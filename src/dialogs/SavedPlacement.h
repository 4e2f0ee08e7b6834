#pragma once
// A tool window's saved place and size, brought onto the screen it opens on:
// a size larger than the screen's free area shrinks to it, and a window
// partly off the area moves back onto it (OnScreen::Whole), frame included
// once the window manager has framed it. A saved size that once ran away (a
// window that widened itself) is thereby mended at the next opening.
#include <QSize>

class QWidget;
struct WindowBounds;

// Sizes w from the saved bounds (defaultSize where none is saved) and, when a
// place is saved, moves it there; both kept wholly on a screen.
void applySavedPlacement(QWidget* w, const WindowBounds& saved, QSize defaultSize);
