#pragma once
// The settings' shortcut box: it records the one key the reader presses, as
// a command holds it (Shift with a digit is the digit's key). A key that no
// command can hold (with AltGr or the Windows key, an accent key, a keypad
// key, a key the command keys cannot name) is not recorded: the box keeps
// what it showed and tells why. Backspace alone empties it, which is no key.
//
// While it has the keys, every key comes to it, Tab and Esc included:
// neither the window's shortcuts nor the dialog's buttons take one. Its text
// is only ever the key it holds: no input method or accent composition
// writes into it.
#include <QKeySequence>
#include <QLineEdit>

#include <functional>

class ShortcutBox : public QLineEdit {
    Q_OBJECT
public:
    explicit ShortcutBox(QWidget* parent = nullptr);

    QKeySequence keySequence() const { return key_; }
    // Shows key; keySequenceChanged follows when it is another key.
    void setKeySequence(const QKeySequence& key);
    void clear();

    // The key a command would hold for a pressed key, or an empty sequence
    // when none can. A press is recorded only when that key is the one
    // pressed. Without a namer, every key is taken as pressed.
    void setNamer(std::function<QKeySequence(QKeyCombination)> namer) { namer_ = std::move(namer); }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void keySequenceChanged(const QKeySequence& key);
    // A key pressed and not recorded, and why (Japanese); an empty text
    // once a key is recorded again.
    void refused(const QString& why);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void showKey(const QKeySequence& key);

    QKeySequence key_;
    std::function<QKeySequence(QKeyCombination)> namer_;
};
