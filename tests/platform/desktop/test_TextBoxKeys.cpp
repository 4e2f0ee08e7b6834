// The application's guard keeps a key held with Alt from typing into any
// text box that can be written in, made before or after it, and lets
// everything else type as before: plain and shifted letters, the layout's
// third level, keys that edit, and an input method's text. The test program
// puts the guard on its application as the program does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QInputMethodEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>

#include <memory>

#include "platform/desktop/TextBoxKeys.h"

namespace {

QString textOf(QWidget* box)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(box))
        return memo->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(box))
        return rich->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(box))
        return combo->currentText();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(box))
        return spin->text();
    return static_cast<QLineEdit*>(box)->text();
}

// The key as the window system hands it over (its text and modifiers), to
// the widget that has the keyboard focus when the box has it.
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
    if (kind == "rich text")
        return std::make_unique<QTextEdit>();
    if (kind == "line")
        return std::make_unique<QLineEdit>();
    if (kind == "spin box") {
        auto spin = std::make_unique<QSpinBox>();
        spin->setRange(0, 99999);
        spin->clear();
        return spin;
    }
    auto combo = std::make_unique<QComboBox>();
    combo->setEditable(true);
    return combo;
}

// The digits 1 and 2 and then the key: what the box shows.
QString after12(QWidget* box, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text)
{
    press(box, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    press(box, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
    press(box, key, mods, text);
    return textOf(box);
}

// The application's guard taken off for as long as this lives.
struct WithoutGuard {
    QObject* guard = keepAltFromTypingInTextBoxes(*qApp);
    WithoutGuard() { qApp->removeEventFilter(guard); }
    ~WithoutGuard() { qApp->installEventFilter(guard); }
};

QString unguarded(const std::string& kind, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text)
{
    WithoutGuard off;
    return after12(makeBox(kind).get(), key, mods, text);
}

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QString text;
    bool kept;  // the key adds nothing
};

// Each key after "12": held with Alt it adds nothing; any other does to the
// box what it does without the guard.
void check(const std::string& kind, const KeyCase& c)
{
    SCOPED_TRACE(kind + ": " + c.name);
    const std::unique_ptr<QWidget> box = makeBox(kind);
    const QString typed = after12(box.get(), c.key, c.mods, c.text);
    if (c.kept) {
        EXPECT_EQ(typed, QStringLiteral("12"));
        // Without the guard it would have typed.
        EXPECT_NE(unguarded(kind, c.key, c.mods, c.text), QStringLiteral("12"));
    } else {
        EXPECT_EQ(typed, unguarded(kind, c.key, c.mods, c.text));
    }
}

TEST(TextBoxKeys, AltTypesNothingAndTheRestTypesAsBefore)
{
    const KeyCase cases[] = {
        {"Alt and a letter", Qt::Key_L, Qt::AltModifier, QStringLiteral("l"), true},
        {"Alt, Shift and a letter", Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier, QStringLiteral("X"), true},
        {"Alt and a digit", Qt::Key_3, Qt::AltModifier, QStringLiteral("3"), true},
        {"Alt and a kana", Qt::Key_unknown, Qt::AltModifier, QStringLiteral("ち"), true},
        {"a letter", Qt::Key_L, Qt::NoModifier, QStringLiteral("l"), false},
        {"a capital", Qt::Key_L, Qt::ShiftModifier, QStringLiteral("L"), false},
        // AltGr is the layout's third level, not Alt.
        {"AltGr's third level", Qt::Key_At, Qt::GroupSwitchModifier, QStringLiteral("@"), false},
        {"Alt and Backspace", Qt::Key_Backspace, Qt::AltModifier, QStringLiteral("\b"), false},
        {"Alt and Enter", Qt::Key_Return, Qt::AltModifier, QStringLiteral("\r"), false},
        {"Ctrl and Alt with a letter", Qt::Key_F, Qt::AltModifier | Qt::ControlModifier, QStringLiteral("\x06"),
         false},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"), false},
    };
    for (const char* kind : {"memo", "rich text", "line", "combo"})
        for (const KeyCase& c : cases)
            check(kind, c);
    // A spin box takes digits only.
    const KeyCase spinCases[] = {
        {"Alt and a digit", Qt::Key_3, Qt::AltModifier, QStringLiteral("3"), true},
        {"a digit", Qt::Key_3, Qt::NoModifier, QStringLiteral("3"), false},
        {"Alt and Backspace", Qt::Key_Backspace, Qt::AltModifier, QStringLiteral("\b"), false},
    };
    for (const KeyCase& c : spinCases)
        check("spin box", c);
}

// A box that is only read takes no key it cannot use: Alt with a letter
// goes on to the window round it, as without the guard.
TEST(TextBoxKeys, AReadOnlyBoxPassesAltOnToItsWindow)
{
    struct Window : QWidget {
        int keys = 0;
        void keyPressEvent(QKeyEvent*) override { ++keys; }
    } window;
    auto* memo = new QPlainTextEdit(QStringLiteral("text"), &window);
    memo->setReadOnly(true);
    auto* line = new QLineEdit(QStringLiteral("text"), &window);
    line->setReadOnly(true);
    for (QWidget* box : {static_cast<QWidget*>(memo), static_cast<QWidget*>(line)}) {
        const int before = window.keys;
        press(box, Qt::Key_L, Qt::AltModifier, QStringLiteral("l"));
        EXPECT_EQ(window.keys, before + 1) << box->metaObject()->className();
        EXPECT_EQ(textOf(box), QStringLiteral("text"));
    }
}

// A shortcut editor records Alt with a letter like any other key.
TEST(TextBoxKeys, AShortcutEditorStillRecordsAlt)
{
    QKeySequenceEdit editor;
    press(&editor, Qt::Key_L, Qt::AltModifier, QStringLiteral("l"));
    EXPECT_EQ(editor.keySequence(), QKeySequence(Qt::ALT | Qt::Key_L));
}

// A box of a dialog the toolkit makes, long after the guard was put on the
// application, is kept as well.
TEST(TextBoxKeys, ABoxMadeLaterIsKeptToo)
{
    QInputDialog dialog;
    dialog.setTextValue(QString());
    dialog.show();
    auto* line = dialog.findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(after12(line, Qt::Key_L, Qt::AltModifier, QStringLiteral("l")), QStringLiteral("12"));
    EXPECT_EQ(dialog.textValue(), QStringLiteral("12"));
}

// An input method commits its text in an event of its own, whatever keys
// composed it.
TEST(TextBoxKeys, AnInputMethodsTextStillGoesIn)
{
    QPlainTextEdit memo;
    QLineEdit line;
    for (QWidget* box : {static_cast<QWidget*>(&memo), static_cast<QWidget*>(&line)}) {
        QInputMethodEvent preedit(QStringLiteral("にほんご"), {});
        QApplication::sendEvent(box, &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("日本語"));
        QApplication::sendEvent(box, &commit);
        EXPECT_EQ(textOf(box), QStringLiteral("日本語"));
    }
}

}  // namespace
