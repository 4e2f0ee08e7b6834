#pragma once
// Where the main window opens: on a screen, whatever the settings say.
#include <QList>
#include <QRect>

// The first start (no size saved yet): most of the screen's available area,
// centred on it, so that the menus and bars fit at once.
QRect firstStartGeometry(const QRect& available);

// A saved place and size brought onto the screens (their available areas,
// any order): a window whose title strip no screen shows enough of to grab
// moves onto the screen that shows most of it (else the nearest), shrunk to
// that screen when larger. A window that can be reached is left as it is.
QRect placeOnScreens(const QRect& saved, const QList<QRect>& screens);
