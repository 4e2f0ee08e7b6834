/*
 * Opens a tool window at its saved inner rectangle, or at the default size when the saved width or
 * height is not positive, and brings it onto the screens either way.
 */
#include "dialogs/SavedPlacement.h"

#include "platform/desktop/WindowPlace.h"

#include <QWidget>

#include "shared/settings/Settings.h"

void applySavedPlacement(QWidget* w, const WindowBounds& saved, QSize defaultSize)
{
    if (saved.Form_Width > 0 && saved.Form_Height > 0) {
        // A saved place is the inside's corner, as windowPlace keeps it.
        restoreWindowGeometry(*w, QRect(QPoint(saved.Form_Left, saved.Form_Top), QSize(saved.Form_Width, saved.Form_Height)),
                              OnScreen::Whole);
        return;
    }
    w->resize(defaultSize);
    keepWindowOnScreens(*w, OnScreen::Whole);
}
