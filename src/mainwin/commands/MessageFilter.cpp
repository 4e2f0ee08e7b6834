/*
 * Acts on input events before their widgets get them, and consumes an event by returning true.
 * eventFilter drops other event types and repeats for parent widgets, does the work for the active
 * browser, then passes the event to gestureEvent while gestures are on. A right press starts a
 * gesture record, moves add arrows to GestureTrail, and the release either runs the trail's
 * command or shows the menu that holdMenu kept back. Menu requests of the web view come through a
 * gate set in the constructor and meet the same holdMenu. While a held menu is replayed,
 * replaying_ lets all events pass.
 */
#include "mainwin/commands/MessageFilter.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QWheelEvent>

#include <mutex>

#include "mainwin/commands/Commands.h"
#include "mainwin/window/MainUiHost.h"
#include "mainwin/commands/SelectedNumbers.h"
#include "mainwin/window/TFrmMain.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/desktop/StatusText.h"
#include "shared/settings/GestureFile.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"
#include "view/browser/Browser.h"
#include "view/browser/BrowserHelpers.h"
#include "view/popup/TFrmHint.h"
#include "view/browser/WebEngineBrowser.h"

namespace {

// Ctrl and an arrow key move the pointer this far.
constexpr int kPointerStep = 3;
// How long after a gesture a late context-menu request is still its own.
constexpr qint64 kGestureMenuGraceMs = 500;

// The browser a widget belongs to (the widget itself or one of its parents).
Browser* browserOfWidget(QWidget* w)
{
    // Starts at the widget itself, so a browser finds itself; a null widget gives null.
    for (; w; w = w->parentWidget())
        if (auto* b = dynamic_cast<Browser*>(w))
            return b;
    return nullptr;
}

// The way back from the Browser interface to its widget; null stays null.
QWidget* widgetOfBrowser(Browser* b) { return dynamic_cast<QWidget*>(b); }

}  // namespace

bool RunGestureCommand(CommandRegistry& commands, const StringList& table, const std::string& trail)
{
    const std::string name = gesture::commandForTrail(table, trail);
    if (name.empty())
        return false;
    // The main list wins where both lists have the name, and the command module's is then not
    // tried even if the command is disabled. A separator of that name does not count as a match.
    if (QAction* a = commands.action(name); a && !a->isSeparator())
        return commands.execute(name);
    if (commands.subAction(name))
        return commands.executeSub(name);
    return false;
}

MessageFilter::MessageFilter(TFrmMain& main) : QObject(&main), main_(main)
{
    // The web view asks for its menu without an event passing the filters.
    WebEngineBrowser::setContextMenuGate([this](WebEngineBrowser& browser, const QContextMenuEvent& e) {
        // The gate answers whether the menu may open, the reverse of holdMenu. A menu asked for by
        // key has another reason and always opens.
        return !(e.reason() == QContextMenuEvent::Mouse && holdMenu(&browser, e.pos(), e.globalPos()));
    });
}

// The gate's function holds a pointer to this object, so it is replaced by an empty one before the
// object goes.
MessageFilter::~MessageFilter() { WebEngineBrowser::setContextMenuGate({}); }

bool MessageFilter::gesturesOn() const
{
    // Gestures work only while the main window itself is the active one; with a dialog or another
    // top-level window active they are off.
    return Cfg.Main.MouseGestureMode && QApplication::activeWindow() == &main_ && !main_.MainClosing;
}

bool MessageFilter::holdMenu(QWidget* widget, QPoint pos, QPoint globalPos)
{
    // The replayed request must get through here, or it would be held back again.
    if (replaying_ || !gesturesOn())
        return false;
    // The request is kept for the release; a later one during the same gesture replaces it.
    if (MouseGesture.active) {
        heldMenuWidget_ = widget;
        heldMenuPos_ = pos;
        heldMenuGlobal_ = globalPos;
        menuHeld_ = true;
        return true;
    }
    // With a gesture ended at 10000 ms, a request at 10499 is dropped and one at 10500 shows. A
    // request dropped here is not stored, so it does not come back. The value -1 means no gesture
    // has ended yet.
    return gestureEndedAt_ >= 0 && QDateTime::currentMSecsSinceEpoch() - gestureEndedAt_ < kGestureMenuGraceMs;
}

void MessageFilter::showHeldMenu()
{
    // The guarded pointer turns null if the widget was destroyed between press and release; the
    // menu is then given up.
    if (!menuHeld_ || !heldMenuWidget_) {
        menuHeld_ = false;
        return;
    }
    menuHeld_ = false;
    // Uses the positions stored with the request, so the menu opens where it was asked for and not
    // where the button was released.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, heldMenuPos_, heldMenuGlobal_);
    replaying_ = true;
    // The web view shows its menu through its own call; other widgets get an ordinary context-menu
    // event.
    if (auto* web = qobject_cast<WebEngineBrowser*>(heldMenuWidget_.data()))
        web->showContextMenu(menu);
    else
        QCoreApplication::sendEvent(heldMenuWidget_, &menu);
    replaying_ = false;
}

// --- gestures ---

void MessageFilter::GestureRightDown(int x, int y)
{
    MouseGesture = MouseGestureRecord{};
    // The threshold goes in after the record is reset and before the gesture starts; a changed
    // setting takes effect with the next press.
    MouseGesture.threshold = Cfg.Main.MouseScale;
    GestureStart(MouseGesture, x, y);
    GestureTrail.clear();
}

void MessageFilter::GestureMouseMove(int x, int y, bool leftDown, bool rightDown)
{
    // Pressing the left button as well wipes the arrows drawn so far but does not stop the record:
    // later moves with the right button alone begin a new trail.
    if (leftDown || !rightDown) {
        GestureTrail.clear();
        return;
    }
    const int d = GestureMove(MouseGesture, x, y);
    // No new direction came of this move, so the trail and the status text stay as they are.
    if (d == GestureNone)
        return;
    GestureTrail += GestureArrow(d);
    std::string status = GestureTrail;
    // Looked up again after each new arrow, so the status names the command that a release at this
    // point would run.
    const std::string name = gesture::commandForTrail(Cfg.GestureList, GestureTrail);
    if (QAction* a = name.empty() ? nullptr : main_.Commands->findCommand(name)) {
        // Takes the part before the bar: "Open|Open the list" gives "Open". A command without a
        // hint shows its text.
        QString hint = CommandRegistry::hintOf(a).section(QLatin1Char('|'), 0, 0);
        if (hint.isEmpty())
            hint = a->text();
        status += "(" + qstringToSjis(hint) + ")";
    }
    // The trail is a hint over the last message, as a menu item's is.
    ShowPointerHint(this, status);
    // Paints at once instead of waiting for the event loop, so the arrows keep up with the drag.
    if (main_.PnlStMain)
        main_.PnlStMain->repaint();
}

bool MessageFilter::GestureRightUp(bool overControl, bool escHeld, bool leftHeld)
{
    GestureStop(MouseGesture);
    bool handled = false;
    // The trail is copied and cleared before the command runs, so input that arrives during the
    // command does not add to the old arrows.
    const std::string trail = GestureTrail;
    GestureTrail.clear();
    // Escape, the left button, or a release over none of the application's widgets cancels the
    // gesture. Otherwise the release counts as handled even when the trail names no command or the
    // command is disabled, so no menu follows a drawn gesture.
    if (!trail.empty() && !escHeld && !leftHeld && overControl) {
        handled = true;
        RunGestureCommand(*main_.Commands, Cfg.GestureList, trail);
    }
    // What the command said stays; else the message the trail stood over
    // shows again.
    ClearPointerHint(this);
    return handled;
}

bool MessageFilter::gestureEvent(QWidget* widget, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            const QPoint p = me->globalPosition().toPoint();
            GestureRightDown(p.x(), p.y());
            // A menu still held from an earlier press must not show at the end of this one.
            menuHeld_ = false;
        }
        // The press is not consumed; the widget still gets it.
        return false;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint p = me->globalPosition().toPoint();
        GestureMouseMove(p.x(), p.y(), me->buttons() & Qt::LeftButton, me->buttons() & Qt::RightButton);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        // A right release without a running gesture, as when gestures were off at the press, goes
        // to the widget untouched.
        if (me->button() != Qt::RightButton || !MouseGesture.active)
            return false;
        const QPoint p = me->globalPosition().toPoint();
        const bool over = QApplication::widgetAt(p) != nullptr;
        // In a release event buttons() holds what is still down, so this bit tells whether the
        // left button is held too.
        const bool handled = GestureRightUp(over, escHeld_, me->buttons() & Qt::LeftButton);
        if (handled) {
            menuHeld_ = false;
            // Starts the time in which holdMenu drops a late menu request.
            gestureEndedAt_ = QDateTime::currentMSecsSinceEpoch();
            return true;
        }
        // No gesture: the context menu held back at the press shows now.
        showHeldMenu();
        return false;
    }
    case QEvent::ContextMenu: {
        auto* ce = static_cast<QContextMenuEvent*>(event);
        return ce->reason() == QContextMenuEvent::Mouse && holdMenu(widget, ce->pos(), ce->globalPos());
    }
    default:
        return false;
    }
}

// --- the document ---

void MessageFilter::showMessagePopup(const std::string& utf8Message)
{
    TFrmC* pane = main_.PaneC;
    const std::string message = utf8ToSjis(utf8Message);
    // The old popup is closed before its pointer is overwritten, as the pane keeps just this one.
    ClosePopup(pane->HintPopup);
    pane->HintPopup = ShowPopup(pane, pane, "-1<<" + message + ">>", message + "\n");
}

void MessageFilter::SelectionPopup(bool shift, bool insideClient)
{
    TFrmC* pane = main_.PaneC;
    Browser* browser = pane ? pane->GetActiveBrowser() : nullptr;
    TCh2Thread* thread = pane ? pane->GetActiveThread() : nullptr;
    // Without a thread, as on a web tab, or with a click on the edge, the click only moves the
    // focus to the thread pane.
    if (!browser || !thread || !insideClient) {
        if (pane)
            pane->focusThreadPane();
        return;
    }
    main_.showUrl(thread->GetUrl(0, true));
    // Has to come before the selection is cleared, since it reads the selected text.
    showSelection(*pane, *browser, *thread, shift);
    // The click then goes on to the document with nothing selected.
    browser->clearSelection();
}

void MessageFilter::showSelection(TFrmC& pane, Browser& browser, TCh2Thread& thread, bool shift)
{
    const std::string selection(trimView(browser.selectedText()));
    if (selection.empty()) {
        pane.focusThreadPane();
        return;
    }
    const SelectedNumbers n = ParseSelectedNumbers(selection);
    int posts = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(thread.ListLock);
        posts = thread.DatLines.count();
    }
    // With 100 posts a range from 90 to 120 is refused whole, while one ending at 100 passes. This
    // check also bounds the loop further down.
    if (posts < n.to || posts < n.from) {
        showMessagePopup("すみません。予知機能はありません。\n　　　　　　　　　　　Zavel2.");
        return;
    }
    if (n.from < 1 || shift) {
        // Plain text, or Shift held: no menu. A left click never opens one
        // (a word left selected by the find bar would take the next click
        // anywhere, on blank space or the scroll bar, and the keys after
        // it); the selection menu is the right click's, on the selection.
        if (!n.firstEmpty && !shift)
            showMessagePopup("すみません。無理な相談です。\n　　　　　　　　　　　Zavel2.");
        return;
    }
    // From 3 to 5 the list becomes "3,4,5,", with the comma after the last number too.
    std::string numbers;
    for (int i = n.from; i <= n.to; ++i)
        numbers += std::to_string(i) + ",";
    pane.ShowPostsPopup(thread, numbers);
}

bool MessageFilter::MiddleClickInDocument()
{
    // The status bar text serves as the test for a link: without "://" in it the click is left to
    // the document.
    const std::string status(trimView(qstringToSjis(main_.PnlStMain->text())));
    if (status.find("://") == std::string::npos)
        return false;
    TFrmC* pane = main_.PaneC;
    std::string url = pane->GetLinkAtCursor();
    // The browser's own answer comes first; the status text stands in when it has none.
    if (url.empty())
        url = status;
    ThreadBrowserTab* tab = pane->AddThreadTab(pane->activePageIndex() + 1);
    if (tab && tab->browser())
        tab->browser()->navigate(url);
    // The click is spent even when no tab was made, so the document does not act on it as well.
    return true;
}

bool MessageFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::ContextMenu:
        break;
    default:
        return false;  // paints, timers and the like pass untouched
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // The application also delivers events to objects that are not widgets, such as native
    // windows; those pass.
    if (!widget || replaying_ || main_.MainClosing)
        return false;
    // The same event again, now for a parent of the widget it was last
    // seen on: a propagation, already handled.
    if (event == lastEvent_ && type == lastType_ && lastWidget_ && widget != lastWidget_
        && widget->isAncestorOf(lastWidget_)) {
        // Moves up with the event, so the next parent is compared with this widget.
        lastWidget_ = widget;
        return false;
    }
    // Only the event's address is kept, to be compared and not read, because the event itself is
    // soon gone. A later event may have the same address, which is why the type and the widget are
    // compared as well.
    lastEvent_ = event;
    lastType_ = type;
    lastWidget_ = widget;
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Tracked from presses and releases, with repeats left out. The state cancels gestures and
        // keeps a left click from opening the post popup.
        if (ke->key() == Qt::Key_Escape && !ke->isAutoRepeat())
            escHeld_ = type == QEvent::KeyPress;
    }

    TFrmC* pane = main_.PaneC;
    Browser* browser = pane ? pane->GetActiveBrowser() : nullptr;
    QWidget* browserWidget = widgetOfBrowser(browser);

    if (type == QEvent::Wheel) {
        const QPoint at = static_cast<QWheelEvent*>(event)->globalPosition().toPoint();
        // Goes by the pointer's position, not by the widget that got the event. The wheel event
        // itself goes on.
        if (Browser* under = browserOfWidget(QApplication::widgetAt(at)))
            FocusBrowser(under);
    } else if (browserWidget && (widget == browserWidget || browserWidget->isAncestorOf(widget))) {
        // The pane cannot be null here, because the browser was taken from it.
        TCh2Thread* thread = pane->GetActiveThread();
        if (type == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(event);
            const int key = ke->key();
            if ((ke->modifiers() & Qt::ControlModifier) && key != Qt::Key_Return && key != Qt::Key_Enter) {
                QPoint step;
                switch (key) {
                case Qt::Key_Left: step = {-kPointerStep, 0}; break;
                case Qt::Key_Up: step = {0, -kPointerStep}; break;
                case Qt::Key_Right: step = {kPointerStep, 0}; break;
                case Qt::Key_Down: step = {0, kPointerStep}; break;
                default: break;
                }
                // Other keys with Ctrl leave the step at zero and go on to the document; an arrow
                // is consumed, so the page does not scroll or move its caret.
                if (!step.isNull()) {
                    QCursor::setPos(QCursor::pos() + step);
                    return true;
                }
            } else if (key == Qt::Key_Delete) {
                // The key is not consumed, so the document gets Delete as well.
                if (pane->HintPopup && pane->HintPopup->isVisible()) {
                    ClosePopup(pane->HintPopup);
                    pane->HintPopup = nullptr;
                }
            }
        } else if (type == QEvent::ShortcutOverride && thread
                   && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F5) {
            // The page may not take F5 for itself: it goes to the window's
            // command keys.
            event->ignore();
            // Qt asks with this event whether the widget wants the key as plain input. Ending it
            // here unaccepted answers no, and the key is matched as a shortcut. On a web tab there
            // is no thread, and the page is asked as usual.
            return true;
        } else if (type == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton && !escHeld_) {
                // The event may be for a child of the browser, so its position is converted from
                // global coordinates.
                const QPoint local = browserWidget->mapFromGlobal(me->globalPosition().toPoint());
                const QRect r = browserWidget->rect();
                // In a browser 800 pixels wide, x from 1 to 799 is inside and 0 is not.
                const bool inside = local.x() > r.left() && local.y() > r.top() && local.x() < r.left() + r.width()
                                    && local.y() < r.top() + r.height();
                // Not consumed: the document gets the same click afterwards.
                SelectionPopup(me->modifiers() & Qt::ShiftModifier, inside);
            } else if (me->button() == Qt::MiddleButton && MiddleClickInDocument()) {
                return true;
            }
        }
    } else if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
        // Reached only for clicks outside the active browser, as the branch above takes those
        // inside it.
        QWidget* under = QApplication::widgetAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        // The step is the negated count: at a count of 3 it passes -3.
        if (under && under == main_.AnmAvi && main_.UiHost)
            main_.UiHost->busyAnimationStep(-main_.UiHost->busyCount());
    }

    // Gestures come last, so an event consumed above does not reach them.
    if (gesturesOn())
        return gestureEvent(widget, event);
    return false;
}
