#include "platform/TextBoxKeys.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QWidget>

namespace {

class AltTypingGuard : public QObject {
public:
    explicit AltTypingGuard(QWidget* box) : QObject(box) { box->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        return event->type() == QEvent::KeyPress && typedWithAlt(*static_cast<QKeyEvent*>(event));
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

void keepAltFromTyping(std::initializer_list<QWidget*> boxes)
{
    for (QWidget* box : boxes) {
        if (!box)
            continue;
        new AltTypingGuard(box);
        // A combo box takes the keys itself and hands them to its line edit
        // unfiltered, or its line edit takes them: both are guarded.
        if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit())
            new AltTypingGuard(combo->lineEdit());
    }
}
