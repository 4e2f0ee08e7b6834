#pragma once
// Where a window is remembered and reopened: one rule for every window.
//
// A window is remembered by the top-left corner of its inside (below the
// title bar and inside the border), in screen coordinates, and put back by
// that same corner. The frame the window manager adds is never part of the
// remembered point: before a window is first shown its frame is not known,
// so a point that counted the frame would come back shifted by the frame's
// size at every opening.
//
// Wherever a window is put, it stays within the user's reach: a place saved
// on a screen that is gone, or a default place that would put the caption
// above the screen, is brought onto a screen (keepOnScreens), with the
// window manager's frame counted once it is known.
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>

#include <functional>

class QWidget;

// What to save for a window's place.
QPoint windowPlace(const QWidget& window);
// Puts a window, shown or not yet, at a saved place, kept within reach
// (OnScreen::Reachable). Its size stays; a window not yet shown and never
// sized still takes its own size when shown.
void restoreWindowPlace(QWidget& window, QPoint place);

// How much of a window must show for the user to grab it: its whole caption
// over at least this width (or the window's width, when narrower).
constexpr int kReachableWidth = 100;
// The caption's height taken while no window manager has told it.
constexpr int kGuessedCaption = 30;

enum class OnScreen {
    // Left where it is while a screen shows enough of its caption to grab.
    Reachable,
    // All of it on one screen (a window grown to show a text whole).
    Whole,
};

// Puts a window at a saved place and size (the inside's, as geometry()),
// kept on the screens by the rule given, in one step. Every window, pane
// and roll that takes a saved size goes through here: a window shown again
// at its saved height after a roll-up, or a floating pane at its saved
// rectangle, is no larger than the screen's free area either.
void restoreWindowGeometry(QWidget& window, const QRect& geometry, OnScreen rule = OnScreen::Reachable);

// The one rule that keeps windows on the screens. frame is the whole window
// (caption and border included), caption the caption's height, areas the
// screens' free areas in any order. A window that the rule leaves alone is
// returned as it is; any other goes onto the screen that shows most of it
// (else the nearest), shrunk to that screen where larger, and moved no
// further than it takes to show it whole there. A window larger than the
// free area of the screen it would stay on is never left alone, however
// well its caption can be grabbed.
QRect keepOnScreens(const QRect& frame, int caption, const QList<QRect>& areas,
                    OnScreen rule = OnScreen::Reachable);

// How a popup by the pointer that would pass the screen's top edge comes
// back onto it.
enum class PastTheTop {
    // Moved down, its size kept.
    Move,
    // Cut from the top, its bottom edge kept: a popup that stands above the
    // pointer keeps the pointer and the link under it in sight.
    Cut,
};

// The one rule for popups that open by the pointer. wanted is the whole
// popup (frame included) where its own rule puts it by the pointer, area the
// free area of the screen under the pointer (screenAreaAt). A popup passing
// the area's top edge comes to gap pixels below it, moved or cut; one
// passing another edge is moved back against it; one larger than the area
// is cut to it. No area (no screen): wanted as it is.
QRect keepPopupOnScreen(const QRect& wanted, const QRect& area, PastTheTop past = PastTheTop::Move, int gap = 0);
// The gap the popups with a tool bar or a page keep below the screen's top
// edge when they had to come down to it.
constexpr int kPopupTopGap = 5;

// The free areas of every screen, the primary's first.
QList<QRect> screenAreas();
// The free area of the screen at point, else of the primary screen.
QRect screenAreaAt(const QPoint& point);

// The frame the window manager puts round window: its own once framed, else
// the last frame seen round a window of this program (none before any);
// none for a window that draws its own caption.
QMargins expectedFrame(const QWidget& window);

// Keeps window (shown or about to be) on the screens by keepOnScreens: at
// once with the frame expectedFrame gives, and again once the window manager
// has framed it, if the frame turns out otherwise. A window neither shown nor
// moved yet (placed by the system when shown, as a dialog over its owner) is
// kept on them once framed.
void keepWindowOnScreens(QWidget& window, OnScreen rule = OnScreen::Reachable);

// Calls done once the window manager has put its frame round window, with
// the frame's margins (none where no window manager frames it): when the
// window is first exposed, or at once when that has happened already. Every
// window's frame seen this way becomes the guess for windows not yet framed.
void whenFramed(QWidget& window, std::function<void(const QMargins&)> done);
