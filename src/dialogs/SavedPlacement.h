#pragma once
// A tool window's saved place and size, brought onto the screen it opens on:
// a size larger than the screen's free area shrinks to it, and a window
// partly off the area moves back onto it. A saved size that once ran away
// (a window that widened itself) is thereby mended at the next opening.
#include <QRect>
#include <QSize>

class QWidget;
struct WindowBounds;

// wanted moved and shrunk to lie wholly inside available; available empty
// leaves wanted as it is.
QRect fitInside(const QRect& wanted, const QRect& available);

// Sizes w from the saved bounds (defaultSize where none is saved) and, when a
// place is saved, moves it there; both kept on the screen of w (else of
// owner, else the primary screen).
void applySavedPlacement(QWidget* w, const WindowBounds& saved, QSize defaultSize, const QWidget* owner = nullptr);

// Once a window is shown and its frame known: the window, frame included,
// shrunk and moved onto its screen's free area. Call from the show event
// (queued, so the frame is there).
void keepFrameOnScreen(QWidget* w);
