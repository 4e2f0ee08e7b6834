#include "platform/WindowPlace.h"

#include <QWidget>

QPoint windowPlace(const QWidget& window) { return window.geometry().topLeft(); }

void restoreWindowPlace(QWidget& window, QPoint place)
{
    // setGeometry (unlike move) names the inside's corner, the same point
    // windowPlace gives. It marks the window as sized as well; a window that
    // was not sized before keeps taking its own size when shown.
    const bool sized = window.testAttribute(Qt::WA_Resized);
    window.setGeometry(QRect(place, window.size()));
    if (!sized)
        window.setAttribute(Qt::WA_Resized, false);
}

void restoreWindowGeometry(QWidget& window, const QRect& geometry) { window.setGeometry(geometry); }
