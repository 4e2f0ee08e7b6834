#pragma once
// Where a window is remembered and reopened: one rule for every window.
//
// A window is remembered by the top-left corner of its inside (below the
// title bar and inside the border), in screen coordinates, and put back by
// that same corner. The frame the window manager adds is never part of the
// remembered point: before a window is first shown its frame is not known,
// so a point that counted the frame would come back shifted by the frame's
// size at every opening.
#include <QPoint>
#include <QRect>

class QWidget;

// What to save for a window's place.
QPoint windowPlace(const QWidget& window);
// Puts a window, shown or not yet, at a saved place. Its size stays; a
// window not yet shown and never sized still takes its own size when shown.
void restoreWindowPlace(QWidget& window, QPoint place);
// Puts a window at a saved place and size (the inside's, as geometry()).
void restoreWindowGeometry(QWidget& window, const QRect& geometry);
