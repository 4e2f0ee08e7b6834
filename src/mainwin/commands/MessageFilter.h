#pragma once
// The application's input filter (AppMessage): it sees every input event of
// every window before the event is delivered, and makes the thread viewer's
// browsers behave like the rest of the window:
//   - the wheel gives the focus to the browser under the pointer;
//   - Ctrl and an arrow key inside a document move the pointer 3 pixels;
//     Delete closes the hover popup; F5 goes to the window's commands
//     rather than to the page;
//   - a left click on a selected post number (or range) inside a thread
//     shows those posts in a popup; it never opens a menu (the selection
//     menu is the right click's);
//   - a middle click on a link opens it in a new tab right of the active
//     one; a middle click on the busy indicator stops it;
//   - right-button drags are mouse gestures (Main.MouseGestureMode): the
//     arrows drawn show in the status bar with the hint of their command,
//     and releasing the button runs that command through its list, so a
//     disabled command never runs from a gesture.
// On this platform a context menu is asked for at the right button's
// press: while a gesture may follow it is held back, and shown at the
// release only when no gesture was drawn.
#include <QObject>
#include <QPointer>
#include <QPoint>

#include <string>

#include "mainwin/commands/MouseGesture.h"

class Browser;
class CommandRegistry;
class StringList;
class TCh2Thread;
class TFrmC;
class TFrmMain;
class QWidget;

// Runs the command that table names for trail: the main list's command of
// that name, else the command module's, through its Execute. False when
// the trail names no command or the command did not run (disabled, no
// handler).
bool RunGestureCommand(CommandRegistry& commands, const StringList& table, const std::string& trail);

class MessageFilter : public QObject {
public:
    explicit MessageFilter(TFrmMain& main);
    ~MessageFilter() override;

    MouseGestureRecord MouseGesture;
    // The arrows of the gesture in progress (Shift_JIS).
    std::string GestureTrail;

    // The gesture steps, with positions in any one coordinate system.
    void GestureRightDown(int x, int y);
    // leftDown / rightDown: the buttons held during the move.
    void GestureMouseMove(int x, int y, bool leftDown, bool rightDown);
    // True when a gesture was made and the release is spent on it (its
    // command looked up and run); the status bar is cleared either way.
    bool GestureRightUp(bool overControl, bool escHeld, bool leftHeld);

    // A left click inside the active thread's document; insideClient: the
    // click lies strictly inside the browser's rectangle.
    void SelectionPopup(bool shift, bool insideClient);
    // A middle click inside the document: true when it was taken for the
    // link under the pointer (a new tab opens on it).
    bool MiddleClickInDocument();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMessagePopup(const std::string& utf8Message);
    void showSelection(TFrmC& pane, Browser& browser, TCh2Thread& thread, bool shift);
    bool gestureEvent(QWidget* widget, QEvent* event);
    bool gesturesOn() const;
    // A context menu asked for while a gesture may be drawn (held back, to
    // show at the release if no gesture comes of it) or just after one (its
    // own): true when it must not show now.
    bool holdMenu(QWidget* widget, QPoint pos, QPoint globalPos);
    void showHeldMenu();

    TFrmMain& main_;
    // An event that a child left unhandled comes again for each parent:
    // the first pass is the one acted on.
    const QEvent* lastEvent_ = nullptr;
    int lastType_ = 0;
    QPointer<QWidget> lastWidget_;
    bool escHeld_ = false;
    bool replaying_ = false;
    // The context menu held back at the right button's press.
    QPointer<QWidget> heldMenuWidget_;
    QPoint heldMenuPos_;
    QPoint heldMenuGlobal_;
    bool menuHeld_ = false;
    // A context menu asked for right after a gesture belongs to it.
    qint64 gestureEndedAt_ = -1;
};
