#pragma once
// Where the main window opens the first time (later openings keep it on the
// screens by restoreWindowGeometry).
#include <QRect>

// The first start (no size saved yet): most of the screen's available area,
// centred on it, so that the menus and bars fit at once.
QRect firstStartGeometry(const QRect& available);

