#include "dialogs/SavedPlacement.h"

#include "platform/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "shared/Settings.h"

QRect fitInside(const QRect& wanted, const QRect& available)
{
    if (available.isEmpty())
        return wanted;
    QRect r(wanted.topLeft(), wanted.size().boundedTo(available.size()));
    r.moveLeft(std::clamp(r.left(), available.left(), available.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), available.top(), available.bottom() + 1 - r.height()));
    return r;
}

void applySavedPlacement(QWidget* w, const WindowBounds& saved, QSize defaultSize, const QWidget* owner)
{
    const bool placed = saved.Form_Width > 0 && saved.Form_Height > 0;
    QRect wanted(placed ? QPoint(saved.Form_Left, saved.Form_Top) : w->pos(),
                 placed ? QSize(saved.Form_Width, saved.Form_Height) : defaultSize);
    const QScreen* screen = placed ? QGuiApplication::screenAt(wanted.center()) : nullptr;
    if (!screen && owner)
        screen = owner->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The frame the window manager adds is not known before the window is
    // shown; the owner's, already framed, is the best guess.
    QSize frame(0, 0);
    QPoint inset(0, 0);  // the inside's corner from the frame's
    if (owner && owner->isWindow() && owner->isVisible()) {
        frame = (owner->frameGeometry().size() - owner->size()).expandedTo(QSize(0, 0));
        inset = owner->geometry().topLeft() - owner->frameGeometry().topLeft();
    }
    if (screen) {
        // A saved place is the inside's corner, as windowPlace keeps it.
        QRect framed(wanted.topLeft() - inset, wanted.size() + frame);
        framed = fitInside(framed, screen->availableGeometry());
        wanted = QRect(framed.topLeft() + inset, (framed.size() - frame).expandedTo(QSize(1, 1)));
    }
    w->resize(wanted.size());
    if (placed)
        restoreWindowPlace(*w, wanted.topLeft());
}

void keepFrameOnScreen(QWidget* w)
{
    const QScreen* screen = w->screen();
    if (!screen || w->windowState() != Qt::WindowNoState)
        return;
    const QRect frame = w->frameGeometry();
    const QRect fitted = fitInside(frame, screen->availableGeometry());
    if (fitted == frame)
        return;
    if (fitted.size() != frame.size())
        w->resize(w->size() - (frame.size() - fitted.size()));
    w->move(fitted.topLeft());
}
