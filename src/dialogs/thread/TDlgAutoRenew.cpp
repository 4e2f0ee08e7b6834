/*
 * Lets the user edit the auto-renew settings of one thread. The constructor only builds the
 * widgets; each show event then runs FormShow, which restores the window position and fills the
 * fields from the thread and the global settings. Nothing typed reaches the thread until
 * ButOKClick writes it there and accepts. OK and Cancel both end in done, which keeps the window
 * position in Cfg for the next showing. The thread may be null: the fields then show defaults and
 * OK merely closes.
 */
#include "dialogs/thread/TDlgAutoRenew.h"
#include "dialogs/thread/OkCancelButtons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "model/objects/ModelUi.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/WindowPlace.h"
#include "shared/settings/Settings.h"
#include "model/objects/ModelHelpers.h"

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Renews without new posts before auto-renew gives up.
constexpr int kRenewLimit = 10;

// An empty path is turned down at once; a directory or a missing file gives false as well.
bool isFile(const std::string& sjisPath)
{
    return !sjisPath.empty() && QFileInfo(sjisToQString(sjisPath)).isFile();
}

}  // namespace

TDlgAutoRenew::TDlgAutoRenew(QWidget* owner) : TDlgAutoRenew(owner, nullptr) {}

TDlgAutoRenew::TDlgAutoRenew(QWidget* owner, TCh2Thread* t)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      thread(t)
{
    setObjectName(QStringLiteral("DlgAutoRenew"));
    setWindowTitle(q("自動更新設定"));
    // The host is looked up at each play, not captured, so the dialog may be built before there is
    // one; without a host nothing is played.
    playSound = [](const std::string& path) {
        if (ModelUiHost* host = modelUiHost())
            host->playSound(path);
    };

    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    column->addLayout(grid);

    grid->addWidget(new QLabel(q("更新間隔"), this), 0, 0);
    UpdInterval = new ClampingSpinBox(this);
    UpdInterval->setObjectName(QStringLiteral("UpdInterval"));
    UpdInterval->setRange(5, 32767);
    UpdInterval->setWrapping(false);
    // A text that is no number goes back to the last value when the box is
    // left; a number outside the range is brought into it (ClampingSpinBox).
    UpdInterval->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // QSpinBox keeps its editor as a child QLineEdit, which is fetched here and stays owned by the
    // box.
    EdtInterval = UpdInterval->findChild<QLineEdit*>();
    Label2 = new QLabel(q("秒"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(UpdInterval);
    intervalRow->addWidget(Label2, 1);
    grid->addLayout(intervalRow, 0, 1, 1, 3);
    connect(UpdInterval, &QSpinBox::valueChanged, this, [this] { Label2->setText(FormatInterval()); });

    LblRenewCount = new QLabel(q("残り更新回数：10/10回"), this);
    LblRenewCount->setObjectName(QStringLiteral("LblRenewCount"));
    grid->addWidget(LblRenewCount, 1, 1, 1, 3);

    grid->addWidget(new QLabel(q("新着サウンド"), this), 2, 0);
    EdtRenewSound = new QLineEdit(this);
    EdtRenewSound->setObjectName(QStringLiteral("EdtRenewSound"));
    EdtRenewSound->setMinimumWidth(EdtRenewSound->fontMetrics().averageCharWidth() * 36);
    ButRenewSound = new QPushButton(q("参照"), this);
    ButRenewSound->setObjectName(QStringLiteral("ButRenewSound"));
    ButRenewTestPlay = new QPushButton(QStringLiteral("Test"), this);
    ButRenewTestPlay->setObjectName(QStringLiteral("ButRenewTestPlay"));
    grid->addWidget(EdtRenewSound, 2, 1);
    grid->addWidget(ButRenewSound, 2, 2);
    grid->addWidget(ButRenewTestPlay, 2, 3);
    connect(ButRenewSound, &QPushButton::clicked, this, [this] { ButRenewSoundClick(); });
    connect(ButRenewTestPlay, &QPushButton::clicked, this, [this] { ButRenewTestPlayClick(); });

    grid->addWidget(new QLabel(q("アクティブ化"), this), 3, 0);
    CmbRenewActive = new QComboBox(this);
    CmbRenewActive->setObjectName(QStringLiteral("CmbRenewActive"));
    CmbRenewActive->addItems({q("しない"), q("新着レス"), q("常に")});
    CmbRenewActive->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->addWidget(CmbRenewActive, 3, 1, Qt::AlignLeft);

    const OkCancelButtons buttons = addOkCancelButtons(this, column, [this] { ButOKClick(); });
    ButOK = buttons.ok;
    ButCancel = buttons.cancel;
    column->setSizeConstraint(QLayout::SetFixedSize);
}

QValidator::State ClampingSpinBox::validate(QString& input, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    // Any whole number may be typed; one outside the range is brought into
    // it when the box is left (fixup).
    static const QRegularExpression number(QStringLiteral("^\\s*-?\\d{0,9}\\s*$"));
    // The base class calls 40000 Invalid because it lies above 32767, and the keystroke would be
    // refused. Here it matches and becomes Intermediate, so it may stand until fixup. Letters stay
    // Invalid, and so does a tenth digit.
    return number.match(input).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

// With the range 5 to 32767, 40000 becomes 32767 and 3 becomes 5. An empty box or a lone minus
// sign does not convert and is left alone, so the correction mode set in the constructor brings
// back the previous value.
void ClampingSpinBox::fixup(QString& input) const
{
    bool ok = false;
    const qlonglong typed = input.trimmed().toLongLong(&ok);
    if (ok)
        input = QString::number(std::clamp<qlonglong>(typed, minimum(), maximum()));
}

// The number itself stands in the box, so the text starts with its unit: 95 gives "秒 (1分35秒)" and
// 300 gives "秒 (5分0秒)".
QString TDlgAutoRenew::FormatInterval() const
{
    const int seconds = UpdInterval->value();
    return q("秒 (") + QString::number(seconds / 60) + q("分") + QString::number(seconds % 60) + q("秒)");
}

// Filling at the show event and not in the constructor means that a dialog shown again drops
// abandoned edits and reads the current values.
void TDlgAutoRenew::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TDlgAutoRenew::FormShow()
{
    restoreWindowPlace(*this, QPoint(Cfg.AutoRenew.Form_Left, Cfg.AutoRenew.Form_Top));
    const int timerMs = thread && thread->RenewTimer ? thread->RenewTimer->interval() : 0;
    // No timer, or an interval of 0, gives 300 seconds. Otherwise the milliseconds are cut to
    // whole seconds, 90500 giving 90, and setValue holds the result within the box's range.
    UpdInterval->setValue(timerMs == 0 ? 300 : timerMs / 1000);
    // setValue emits valueChanged only on a real change. A box that already holds 5 and is set to
    // 5 would leave the label at its bare "秒", so it is set here too.
    Label2->setText(FormatInterval());
    // The thread's own sound is shown only while its file exists; otherwise the global setting is
    // shown, without a check of its file.
    const std::string sound = thread && isFile(thread->RenewSound) ? thread->RenewSound : Cfg.Main.RenewSoundFN;
    EdtRenewSound->setText(sjisToQString(sound));
    const int active = Cfg.Main.RenewActive;
    // A stored choice outside the list falls back to the first entry, as an index out of range
    // would leave the combo box blank.
    CmbRenewActive->setCurrentIndex(active >= 0 && active < CmbRenewActive->count() ? active : 0);
    const int empty = thread ? thread->EmptyRenewCount : 0;
    // Shows what is left of the limit: after 3 empty renews the label reads 7/10.
    LblRenewCount->setText(q("残り更新回数：") + QString::number(kRenewLimit - empty) + q("/") +
                           QString::number(kRenewLimit) + q("回"));
}

void TDlgAutoRenew::ButRenewSoundClick()
{
    const QString file =
        QFileDialog::getOpenFileName(this, QString(), EdtRenewSound->text(), q("Waveファイル(*.wav)"));
    if (!file.isEmpty())
        EdtRenewSound->setText(QFileInfo(file).absoluteFilePath());
}

void TDlgAutoRenew::ButRenewTestPlayClick()
{
    const std::string path = trimText(qstringToSjis(EdtRenewSound->text()));
    if (!isFile(path) || !playSound)
        return;
    // The button is off for the length of the call, so a click handled meanwhile cannot start a
    // second play inside the first.
    ButRenewTestPlay->setEnabled(false);
    playSound(path);
    ButRenewTestPlay->setEnabled(true);
}

void TDlgAutoRenew::ButOKClick()
{
    // A number still being typed counts as the box's value.
    UpdInterval->interpretText();
    if (thread) {
        const int ms = UpdInterval->value() * 1000;
        thread->RenewInterval = ms;
        // Setting the interval of a running QTimer starts its countdown afresh; a stopped one
        // stays stopped.
        if (thread->RenewTimer)
            thread->RenewTimer->setInterval(ms);
        thread->RenewSound = trimText(qstringToSjis(EdtRenewSound->text()));
        thread->RenewActiveChoice = CmbRenewActive->currentIndex();
        thread->AutoRenew = true;
    }
    accept();
}

// accept, reject and the title bar's close box all lead here, so the position is kept however the
// dialog ends. It is read before the base call hides the window.
void TDlgAutoRenew::done(int result)
{
    Cfg.AutoRenew.Form_Top = windowPlace(*this).y();
    Cfg.AutoRenew.Form_Left = windowPlace(*this).x();
    QDialog::done(result);
}
