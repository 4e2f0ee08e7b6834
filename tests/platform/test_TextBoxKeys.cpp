// A text box kept from Alt's typing takes no text from a key held with Alt,
// and everything else as before: plain and shifted letters, the layout's
// third level, keys that edit, and an input method's text.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "platform/TextBoxKeys.h"

namespace {

QString textOf(QWidget* box)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(box))
        return memo->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(box))
        return combo->currentText();
    return static_cast<QLineEdit*>(box)->text();
}

// The key as the window system hands it over: its text and modifiers.
void press(QWidget* box, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text)
{
    QWidget* target = box->focusProxy() ? box->focusProxy() : box;
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &up);
}

std::unique_ptr<QWidget> makeBox(const std::string& kind)
{
    if (kind == "memo")
        return std::make_unique<QPlainTextEdit>();
    if (kind == "line")
        return std::make_unique<QLineEdit>();
    auto combo = std::make_unique<QComboBox>();
    combo->setEditable(true);
    return combo;
}

QString afterAb(QWidget* box, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text)
{
    press(box, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    press(box, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    press(box, key, mods, text);
    return textOf(box);
}

// Each key after "ab": held with Alt it adds nothing; any other does to the
// guarded box what it does to a box without the guard.
TEST(TextBoxKeys, AltTypesNothingAndTheRestTypesAsBefore)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
        bool kept;  // the key adds nothing
    } cases[] = {
        {"Alt and a letter", Qt::Key_L, Qt::AltModifier, QStringLiteral("l"), true},
        {"Alt, Shift and a letter", Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier, QStringLiteral("X"), true},
        {"Alt and a digit", Qt::Key_2, Qt::AltModifier, QStringLiteral("2"), true},
        {"Alt and a kana", Qt::Key_unknown, Qt::AltModifier, QStringLiteral("ち"), true},
        {"a letter", Qt::Key_L, Qt::NoModifier, QStringLiteral("l"), false},
        {"a capital", Qt::Key_L, Qt::ShiftModifier, QStringLiteral("L"), false},
        // AltGr is the layout's third level, not Alt.
        {"AltGr's third level", Qt::Key_At, Qt::GroupSwitchModifier, QStringLiteral("@"), false},
        {"Alt and Backspace", Qt::Key_Backspace, Qt::AltModifier, QStringLiteral("\b"), false},
        {"Alt and Enter", Qt::Key_Return, Qt::AltModifier, QStringLiteral("\r"), false},
        {"Ctrl and Alt with a letter", Qt::Key_F, Qt::AltModifier | Qt::ControlModifier, QStringLiteral("\x06"), false},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"), false},
    };
    for (const char* kind : {"memo", "line", "combo"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind) + ": " + c.name);
            const std::unique_ptr<QWidget> guarded = makeBox(kind);
            keepAltFromTyping({guarded.get()});
            const QString typed = afterAb(guarded.get(), c.key, c.mods, c.text);
            if (c.kept) {
                EXPECT_EQ(typed, QStringLiteral("ab"));
                // Without the guard it would have typed.
                EXPECT_NE(afterAb(makeBox(kind).get(), c.key, c.mods, c.text), QStringLiteral("ab"));
            } else {
                EXPECT_EQ(typed, afterAb(makeBox(kind).get(), c.key, c.mods, c.text));
            }
        }
    }
}

// An input method commits its text in an event of its own, whatever keys
// composed it.
TEST(TextBoxKeys, AnInputMethodsTextStillGoesIn)
{
    QPlainTextEdit memo;
    QLineEdit line;
    for (QWidget* box : {static_cast<QWidget*>(&memo), static_cast<QWidget*>(&line)}) {
        keepAltFromTyping({box});
        QInputMethodEvent preedit(QStringLiteral("にほんご"), {});
        QApplication::sendEvent(box, &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("日本語"));
        QApplication::sendEvent(box, &commit);
        EXPECT_EQ(textOf(box), QStringLiteral("日本語"));
    }
}

}  // namespace
