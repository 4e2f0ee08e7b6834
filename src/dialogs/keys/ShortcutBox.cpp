#include "dialogs/keys/ShortcutBox.h"

#include <QKeyEvent>

#include "platform/desktop/KeyboardMap.h"

ShortcutBox::ShortcutBox(QWidget* parent) : QLineEdit(parent)
{
    // Nothing is typed here: the box shows the key, and an input method
    // never stands between the keys and the box (see inputMethodQuery).
    setReadOnly(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void ShortcutBox::showKey(const QKeySequence& key)
{
    const QString text = key.toString(QKeySequence::NativeText);
    if (QLineEdit::text() != text)
        setText(text);
}

void ShortcutBox::setKeySequence(const QKeySequence& key)
{
    // One chord is a key: a sequence of more is its first.
    const QKeySequence one = key.isEmpty() ? QKeySequence() : QKeySequence(key[0]);
    showKey(one);
    if (one == key_)
        return;
    key_ = one;
    emit keySequenceChanged(key_);
}

void ShortcutBox::clear() { setKeySequence(QKeySequence()); }

QVariant ShortcutBox::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The toolkit asks the box itself, not the attribute, whether it takes
    // composed text; a line edit says yes even read-only. Said no, the
    // display's composition (an accent key, then a letter) leaves the keys
    // alone and each comes here as the key it is.
    if (query == Qt::ImEnabled)
        return false;
    return QLineEdit::inputMethodQuery(query);
}

bool ShortcutBox::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ShortcutOverride:
        e->accept();
        return true;
    case QEvent::Shortcut:
        return true;
    case QEvent::KeyPress:
        // Tab and Backtab too: the box records them rather than moving on.
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    case QEvent::InputMethod:
        // Text an input method composed all the same is no key: a read-only
        // line edit would still insert it after the key shown.
        e->accept();
        return true;
    default:
        return QLineEdit::event(e);
    }
}

void ShortcutBox::keyPressEvent(QKeyEvent* e)
{
    e->accept();
    if (e->key() == Qt::Key_Backspace && e->modifiers() == Qt::NoModifier) {
        clear();
        emit refused(QString());
        return;
    }
    const PressedKey pressed = pressedKeyOf(*e);
    QString why;
    switch (pressed.kind) {
    case PressedKey::ModifierOnly:
        return;  // the key itself is still to come
    case PressedKey::WithAltGr:
        why = QStringLiteral("AltGr を使うキーはショートカットキーにできません。");
        break;
    case PressedKey::WithMeta:
        why = QStringLiteral("Windows キー（Super キー）を使うキーはショートカットキーにできません。");
        break;
    case PressedKey::DeadKey:
        why = QStringLiteral("次の文字に記号を付けるキー（デッドキー）はショートカットキーにできません。");
        break;
    case PressedKey::KeypadKey:
        why = QStringLiteral("テンキーのキーは、Num Lock の状態でほかのキーと区別できないため、ショートカットキーにできません。");
        break;
    case PressedKey::Unnamed:
        why = QStringLiteral("このキーはショートカットキーにできません。");
        break;
    case PressedKey::Key: {
        const QKeySequence held = namer_ ? namer_(pressed.combination) : QKeySequence(pressed.combination);
        if (held.isEmpty() || held[0] != pressed.combination) {
            why = QKeySequence(pressed.combination).toString(QKeySequence::NativeText) +
                  QStringLiteral(" はショートカットキーにできません。");
            break;
        }
        setKeySequence(held);
        emit refused(QString());
        return;
    }
    }
    emit refused(why);
}
