#pragma once
// The auto-renew dialog of one thread: the renew interval in seconds, the
// sound played when a renew brings new posts, and whether such a renew may
// take the keyboard focus. OK writes the values into the thread (base
// interval, timer interval, sound, activation choice, the auto-renew flag);
// starting the timer is the caller's business.
#include <QDialog>

#include <functional>
#include <string>

#include <QSpinBox>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCh2Thread;

// A number box that takes any whole number typed and, when it is left,
// brings one outside its range to the nearer end; a text that is no number
// gives back the value it had.
class ClampingSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

class TDlgAutoRenew : public QDialog {
public:
    TDlgAutoRenew(QWidget* owner, TCh2Thread* thread);
    explicit TDlgAutoRenew(QWidget* owner);

    TCh2Thread* thread = nullptr;  // not owned

    QSpinBox* UpdInterval = nullptr;
    QLineEdit* EdtInterval = nullptr;  // the text of UpdInterval
    QLabel* Label2 = nullptr;
    QLabel* LblRenewCount = nullptr;
    QLineEdit* EdtRenewSound = nullptr;
    QPushButton* ButRenewSound = nullptr;
    QPushButton* ButRenewTestPlay = nullptr;
    QComboBox* CmbRenewActive = nullptr;
    QPushButton* ButOK = nullptr;
    QPushButton* ButCancel = nullptr;

    // "秒 (M分S秒)" for the interval box's value.
    QString FormatInterval() const;

    void FormShow();
    void ButOKClick();
    void ButRenewTestPlayClick();
    void ButRenewSoundClick();

    // Plays a sound file; by default the window host's player.
    std::function<void(const std::string& sjisPath)> playSound;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
};
