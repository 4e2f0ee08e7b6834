/*
 * Shows the board buttons and reports what the user does with them. The bar is filled from the
 * front, so the caller inserts the rightmost item first; between beginUpdate and endUpdate the
 * items wait in pendingFront_ until placePending puts them on the bar. A click hands on the hint
 * stored on the button or menu item. Right-button events come through eventFilter and end in
 * either the delete menu or a new order. A drag does not rearrange the bar itself: the new order
 * goes out through onOrderChanged, and rebuilding is the owner's part.
 */
#include "mainwin/bars/BoardButtonBar.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

#include "mainwin/panes/TreeWidgetUi.h"
#include "platform/text/Sjis.h"

namespace {

// These properties hold the Shift_JIS bytes as they were given, so callbacks get them back
// unchanged; only the shown text is converted.
constexpr const char* kHintProperty = "zavelHint";
constexpr const char* kCaptionProperty = "zavelCaption";

}  // namespace

BoardButtonBar::BoardButtonBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("TlbBoard"));
    setWindowTitle(QStringLiteral("板ボタン"));

    PmnBoardButControl = new QMenu(this);
    PmnBoardButControl->setObjectName(QStringLiteral("PmnBoardButControl"));
    MnuBoardButControlDelete = PmnBoardButControl->addAction(QStringLiteral("削除(&D)"));
    MnuBoardButControlDelete->setObjectName(QStringLiteral("MnuBoardButControlDelete"));
    connect(MnuBoardButControlDelete, &QAction::triggered, this, [this] { MnuBoardButControlDeleteClick(); });

    dragFrame_ = new QFrame(this);
    dragFrame_->setObjectName(QStringLiteral("DragFrame"));
    dragFrame_->setStyleSheet(QStringLiteral("QFrame#DragFrame { border: 1px solid red; background: transparent; }"));
    // The frame lies over the buttons during a drag and must not take their mouse events.
    dragFrame_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dragFrame_->hide();
}

QToolButton* BoardButtonBar::buttonOf(QAction* action) const
{
    return qobject_cast<QToolButton*>(widgetForAction(action));
}

std::vector<QToolButton*> BoardButtonBar::boardButtons() const
{
    std::vector<QToolButton*> buttons;
    for (QAction* a : actions()) {
        QToolButton* b = buttonOf(a);
        // The caption property marks a board button. Separators have no tool button, and the
        // network button carries no caption.
        if (b && b != networkButton_ && b->property(kCaptionProperty).isValid())
            buttons.push_back(b);
    }
    return buttons;
}

std::string BoardButtonBar::hintOf(const QObject* item)
{
    const QByteArray bytes = item ? item->property(kHintProperty).toByteArray() : QByteArray();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Clicks read the hint from the item at that moment, so a hint changed here counts from the next
// click on. The tool tip follows it.
void BoardButtonBar::setHintOf(QObject* item, const std::string& hint)
{
    if (!item)
        return;
    item->setProperty(kHintProperty, QByteArray(hint.data(), static_cast<qsizetype>(hint.size())));
    if (auto* button = qobject_cast<QToolButton*>(item))
        button->setToolTip(sjisToQString(hint));
    else if (auto* action = qobject_cast<QAction*>(item))
        action->setToolTip(sjisToQString(hint));
}

std::string BoardButtonBar::captionOf(const QObject* button)
{
    const QByteArray bytes = button ? button->property(kCaptionProperty).toByteArray() : QByteArray();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void BoardButtonBar::beginUpdate()
{
    // A count, so that updates can nest: only the endUpdate that brings it back to 0 places the
    // waiting items.
    ++updating_;
    setUpdatesEnabled(false);
}

void BoardButtonBar::endUpdate()
{
    if (updating_ > 0 && --updating_ == 0)
        placePending();
    setUpdatesEnabled(true);
}

void BoardButtonBar::placePending()
{
    std::vector<QWidget*> pending;
    pending.swap(pendingFront_);
    const QList<QAction*> current = actions();
    // This stays the first old item throughout, and each waiting item goes directly before it.
    // With X on the bar and A, a separator and B waiting in that order, the result is B,
    // separator, A, X, the same as inserting each in front at once.
    QAction* before = current.isEmpty() ? nullptr : current.front();
    // The latest went in front of all the others: it comes first.
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (!*it)
            before ? QToolBar::insertSeparator(before) : addSeparator();
        else
            before ? insertWidget(before, *it) : addWidget(*it);
    }
}

void BoardButtonBar::clearButtons()
{
    // The drag state goes first, so a mouse release that comes after the rebuild finds no drag to
    // finish.
    ButtonDragging = false;
    DragButton = nullptr;
    ButtonMenuOwner = nullptr;
    networkButton_ = nullptr;
    dragFrame_->hide();
    // The buttons own their drop-down menus; the network menu is not theirs.
    for (QAction* a : actions()) {
        if (QToolButton* b = buttonOf(a))
            b->removeEventFilter(this);
        removeAction(a);
        // Deleted later because onOrderChanged is called from within a button's mouse event, and
        // the owner may rebuild the bar from there.
        a->deleteLater();
    }
    // These were never put on the bar, so no action owns them. The nulls that stand for separators
    // are harmless to delete.
    for (QWidget* w : pendingFront_)
        delete w;
    pendingFront_.clear();
}

void BoardButtonBar::insertInFront(QWidget* widget)
{
    if (updating_ > 0) {
        pendingFront_.push_back(widget);
        return;
    }
    const QList<QAction*> current = actions();
    if (current.isEmpty())
        addWidget(widget);
    else
        insertWidget(current.front(), widget);
}

void BoardButtonBar::insertBoardButton(const std::string& category, const std::string& caption,
                                       const std::string& hint, int level,
                                       const std::vector<BoardButtonItem>& items)
{
    auto* button = new QToolButton(this);
    button->setText(menuCaption(caption));
    button->setProperty(kCaptionProperty, QByteArray(caption.data(), static_cast<qsizetype>(caption.size())));
    setHintOf(button, hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The right button moves the button; its menu opens on a click that did
    // not move it.
    button->setContextMenuPolicy(Qt::PreventContextMenu);
    button->installEventFilter(this);
    // Level 0 is a category, whose button only opens its menu; at any other level the button
    // itself is clicked and items is not used.
    if (level == 0) {
        auto* menu = new QMenu(button);
        for (const BoardButtonItem& item : items) {
            QAction* a = menu->addAction(menuCaption(item.caption));
            setHintOf(a, item.hint);
            connect(a, &QAction::triggered, this, [this, a] {
                if (onButtonClick)
                    onButtonClick(hintOf(a), a);
            });
        }
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
    } else {
        QPointer<QToolButton> guarded(button);
        connect(button, &QToolButton::clicked, this, [this, guarded] {
            if (guarded && onButtonClick)
                onButtonClick(hintOf(guarded), guarded);
        });
    }
    (void)category;
    insertInFront(button);
}

void BoardButtonBar::insertSeparator()
{
    if (updating_ > 0) {
        pendingFront_.push_back(nullptr);
        return;
    }
    const QList<QAction*> current = actions();
    if (current.isEmpty())
        addSeparator();
    else
        QToolBar::insertSeparator(current.front());
}

void BoardButtonBar::insertNetworkButton(const std::string& name)
{
    auto* button = new QToolButton(this);
    button->setText(menuCaption(name));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The menu is taken at this moment, so setNetworkMenu must come before; a menu set later
    // reaches only the next network button. The button gets no event filter and so can be neither
    // dragged nor deleted by the user.
    if (networkMenu_) {
        button->setMenu(networkMenu_);
        button->setPopupMode(QToolButton::InstantPopup);
    }
    networkButton_ = button;
    insertInFront(button);
}

bool BoardButtonBar::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!button || button == networkButton_)
        return QToolBar::eventFilter(watched, event);
    // Returning true keeps the right-button events from the button itself, while left clicks pass
    // through to it. After a press Qt sends the moves to the pressed button even when the pointer
    // is outside it, so a drag can be followed here across the whole bar.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::RightButton)
            break;
        BoardButtonMouseDown(button, e->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!ButtonDragging)
            break;
        BoardButtonMouseMove(e->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::RightButton || !ButtonDragging)
            break;
        BoardButtonMouseUp(e->globalPosition().toPoint());
        return true;
    }
    default:
        break;
    }
    return QToolBar::eventFilter(watched, event);
}

void BoardButtonBar::BoardButtonMouseDown(QToolButton* button, const QPoint& globalPos)
{
    ButtonDragging = true;
    DragButton = button;
    DragStartX = globalPos.x();
    DragStartY = globalPos.y();
    // Button and frame are both children of the bar, so the geometry needs no conversion. The
    // pointer is kept in global coordinates, and only its shift is applied to the frame.
    DragFrame = button->geometry();
    dragMoved_ = false;
    dragFrame_->setGeometry(DragFrame);
    dragFrame_->raise();
    dragFrame_->show();
}

void BoardButtonBar::BoardButtonMouseMove(const QPoint& globalPos)
{
    if (!DragButton)
        return;
    const QPoint shift(globalPos.x() - DragStartX, globalPos.y() - DragStartY);
    // Once set, this stays set until the next press, so a drag that returns to its start does not
    // open the menu. With a start distance of 10, a shift of (6, -5) has length 11 and counts as a
    // move.
    if (shift.manhattanLength() >= QApplication::startDragDistance())
        dragMoved_ = true;
    dragFrame_->setGeometry(DragFrame.translated(shift));
    dragFrame_->raise();
}

void BoardButtonBar::BoardButtonMouseUp(const QPoint& globalPos)
{
    ButtonDragging = false;
    dragFrame_->hide();
    // The pointer is null when the button was deleted during the drag; nothing is reported then.
    QPointer<QToolButton> dragged = DragButton;
    DragButton = nullptr;
    if (!dragged)
        return;
    const QPoint shift(globalPos.x() - DragStartX, globalPos.y() - DragStartY);
    if (!dragMoved_ && shift.manhattanLength() < QApplication::startDragDistance()) {
        // A right click: the button's own menu.
        ButtonMenuOwner = dragged;
        PmnBoardButControl->popup(globalPos);
        return;
    }
    // The drop point is the moved top left corner of the button, not the pointer, held at 0 or
    // above.
    const int x = std::max(0, dragged->x() + shift.x());
    const int y = std::max(0, dragged->y() + shift.y());

    // The button lands just after the last button that starts at or before
    // the drop point, row by row; dropped before every button it goes first.
    const std::vector<QToolButton*> buttons = boardButtons();
    // The buttons run row by row downwards, so the last match is the lowest row that starts at or
    // above the drop point; -1 means there is none.
    int newTop = -1;
    for (QToolButton* b : buttons)
        if (b->y() <= y)
            newTop = b->y();
    // With buttons at x 50, 120 and 200 in one row, a drop at 130 picks the one at 120, and a drop
    // at 30 picks none. The dragged button takes part at its old place and can be picked itself.
    QToolButton* target = nullptr;
    for (QToolButton* b : buttons)
        if (b->y() == newTop && b->x() <= x)
            target = b;
    std::vector<QToolButton*> order;
    if (!target) {
        order.push_back(dragged);
        for (QToolButton* b : buttons)
            if (b != dragged)
                order.push_back(b);
    } else {
        // With A, B, C and A dropped on target B, the order becomes B, A, C. When the target is
        // the dragged button, this loop leaves it out, so the old order is put back below.
        for (QToolButton* b : buttons) {
            if (b == dragged)
                continue;
            order.push_back(b);
            if (b == target)
                order.push_back(dragged);
        }
        if (target == dragged)
            order = buttons;
    }
    if (order == buttons)
        return;
    // The captions are copied before the callback, which may lead to the buttons being cleared.
    std::vector<std::string> captions;
    for (QToolButton* b : order)
        captions.push_back(captionOf(b));
    if (onOrderChanged)
        onOrderChanged(captions);
}

void BoardButtonBar::MnuBoardButControlDeleteClick()
{
    // clearButtons resets the owner, so an item chosen after a rebuild deletes nothing.
    QPointer<QToolButton> owner = ButtonMenuOwner;
    ButtonMenuOwner = nullptr;
    if (owner && onDeleteButton)
        onDeleteButton(captionOf(owner));
}
