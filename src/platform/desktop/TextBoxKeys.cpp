#include "platform/desktop/TextBoxKeys.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

constexpr const char* kGuardName = "AltTypingGuard";

class AltTypingGuard : public QObject {
public:
    explicit AltTypingGuard(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(kGuardName)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every event of the application passes here: the cheap test first.
        return event->type() == QEvent::KeyPress && typedWithAlt(*static_cast<QKeyEvent*>(event)) &&
               isWritableTextBox(watched);
    }
};

}  // namespace

bool typedWithAlt(const QKeyEvent& key)
{
    if (!(key.modifiers() & Qt::AltModifier))
        return false;
    // The box would insert the key's text unless it is all control
    // characters (Alt with Backspace, Enter or an arrow types nothing).
    for (const QChar c : key.text())
        if (c.category() != QChar::Other_Control)
            return true;
    return false;
}

bool isWritableTextBox(const QObject* receiver)
{
    if (!receiver || !receiver->isWidgetType())
        return false;
    if (auto* line = qobject_cast<const QLineEdit*>(receiver))
        return !line->isReadOnly();
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(receiver))
        return !memo->isReadOnly();
    if (auto* rich = qobject_cast<const QTextEdit*>(receiver))
        return !rich->isReadOnly();
    // A combo box and a spin box take the keys themselves and hand them to
    // their line edit directly, past any filter of the line edit's own.
    if (auto* combo = qobject_cast<const QComboBox*>(receiver))
        return combo->isEditable() && combo->lineEdit() && !combo->lineEdit()->isReadOnly();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(receiver))
        return !spin->isReadOnly();
    return false;
}

bool textBoxKeeps(QKeyCombination key)
{
    const Qt::KeyboardModifiers mods = key.keyboardModifiers();
    // The text the key types, as the press would carry it.
    QString text;
    const int code = key.key();
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && code >= 0x20 && code < 0x7f) {
        const QChar c(static_cast<char16_t>(code));
        text = (mods & Qt::ShiftModifier) ? c.toUpper() : c.toLower();
    }
    QLineEdit line;
    QPlainTextEdit memo;
    for (QObject* box : {static_cast<QObject*>(&line), static_cast<QObject*>(&memo)}) {
        // Straight to the box: the offer itself, past the application's filters.
        QKeyEvent offer(QEvent::ShortcutOverride, code, mods, text);
        offer.ignore();
        box->event(&offer);
        if (offer.isAccepted())
            return true;
    }
    return false;
}

QObject* keepAltFromTypingInTextBoxes(QCoreApplication& app)
{
    if (auto* guard = app.findChild<QObject*>(QLatin1String(kGuardName), Qt::FindDirectChildrenOnly))
        return guard;
    auto* guard = new AltTypingGuard(&app);
    app.installEventFilter(guard);
    return guard;
}
