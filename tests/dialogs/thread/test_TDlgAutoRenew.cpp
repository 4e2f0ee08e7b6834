// The auto-renew dialog: what it shows for a thread, and what OK writes into
// the thread (and from there into its .idx).
#include "ThreadDialogFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include "dialogs/thread/TDlgAutoRenew.h"

using namespace dialogstest;

namespace {

class AutoRenewDialogTest : public ThreadDialogFixture {};

// FormShow() takes the seconds from the thread's timer and the renewals left from its count of
// empty ones: 121000 ms is 121 s, shown as 2 minutes 1 second, and 2 empty renewals leave 8 of 10.
// A timer interval of 0 means nothing was chosen yet and shows 300 s.
TEST_F(AutoRenewDialogTest, ShowsTheCurrentIntervalAndWhatIsLeft)
{
    struct Case {
        // The timer counts in milliseconds, while the dialog shows seconds.
        int timerMs, emptyRenews;
        int seconds;
        const char* label;
        const char* left;
    };
    const Case cases[] = {
        {0, 0, 300, "秒 (5分0秒)", "残り更新回数：10/10回"},
        {45000, 0, 45, "秒 (0分45秒)", "残り更新回数：10/10回"},
        // Two empty renews at a base of 100 s: the current spacing shows.
        {121000, 2, 121, "秒 (2分1秒)", "残り更新回数：8/10回"},
        {60000, 3, 60, "秒 (1分0秒)", "残り更新回数：7/10回"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timerMs);
        thread->RenewTimer->setInterval(c.timerMs);
        thread->EmptyRenewCount = c.emptyRenews;
        TDlgAutoRenew dlg(nullptr, thread);
        dlg.FormShow();
        EXPECT_EQ(dlg.UpdInterval->value(), c.seconds);
        EXPECT_EQ(dlg.Label2->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(dlg.LblRenewCount->text(), QString::fromUtf8(c.left));
    }
}

TEST_F(AutoRenewDialogTest, ActivationOpensAtTheProgramDefaultAndOkWritesTheThread)
{
    const std::string wav = root.file("new.wav");
    testsupport::writeFile(wav, "RIFF");
    Cfg.Main.RenewActive = 2;
    Cfg.Main.RenewSoundFN = "";
    // With 0 in the thread, the combo opens at the program's setting, here 2.
    thread->RenewActiveChoice = 0;
    TDlgAutoRenew dlg(nullptr, thread);
    dlg.FormShow();
    EXPECT_EQ(dlg.CmbRenewActive->currentIndex(), 2);

    dlg.UpdInterval->setValue(60);
    // The blanks around the path are there to be trimmed; the thread must receive the bare path.
    dlg.EdtRenewSound->setText("  " + QString::fromStdString(wav) + " ");
    dlg.CmbRenewActive->setCurrentIndex(1);
    dlg.ButOKClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The 60 seconds chosen are kept as 60000 ms, both in the thread and in its timer.
    EXPECT_EQ(thread->RenewInterval, 60000);
    EXPECT_EQ(thread->RenewTimer->interval(), 60000);
    EXPECT_FALSE(thread->RenewTimer->isActive());  // the caller starts it
    EXPECT_EQ(thread->RenewSound, wav);
    EXPECT_EQ(thread->RenewActiveChoice, 1);
    EXPECT_TRUE(thread->AutoRenew);

    // A sound of its own reaches the thread's .idx.
    ASSERT_TRUE(thread->SaveIndex());
    EXPECT_NE(testsupport::readFile(thread->IndexFilePath()).find("RenewSoundFN=" + wav), std::string::npos);
}

TEST_F(AutoRenewDialogTest, LettersInTheIntervalKeepTheLastNumber)
{
    thread->RenewTimer->setInterval(90000);
    TDlgAutoRenew dlg(nullptr, thread);
    dlg.FormShow();
    ASSERT_NE(dlg.EdtInterval, nullptr);
    // setText() is not checked by a line edit's validator, so letters get in even if typing them
    // would be refused. OK then has to fall back to the 90 s that were shown.
    dlg.EdtInterval->setText(QStringLiteral("abc"));
    dlg.ButOKClick();
    EXPECT_EQ(thread->RenewInterval, 90000);
}

// The limits of 5 and 32767 seconds are applied on OK, not while typing: 3, 0 and -5 become 5, and
// 40000 becomes 32767. An empty text or a lone minus sign is no number, so the 90 s from the timer
// stay.
TEST_F(AutoRenewDialogTest, NumbersOutsideTheRangeAreBroughtIntoIt)
{
    const std::pair<const char*, int> cases[] = {
        {"3", 5}, {"0", 5}, {"-5", 5}, {"40000", 32767}, {"99999999", 32767}, {"5", 5}, {"32767", 32767},
        {"120", 120}, {"", 90}, {"-", 90},
    };
    for (const auto& [typed, seconds] : cases) {
        SCOPED_TRACE(typed);
        thread->RenewTimer->setInterval(90000);
        TDlgAutoRenew dlg(nullptr, thread);
        dlg.FormShow();
        ASSERT_NE(dlg.EdtInterval, nullptr);
        // Typed character by character, so the box's own check applies.
        dlg.EdtInterval->selectAll();
        // With everything selected, del() removes the whole old number, so the typed text starts
        // from an empty box.
        dlg.EdtInterval->del();
        for (const char* c = typed; *c; ++c)
            dlg.EdtInterval->insert(QString(QChar::fromLatin1(*c)));
        EXPECT_EQ(dlg.EdtInterval->text(), QString::fromLatin1(typed)) << "the box takes any whole number";
        // The text still reads as typed up to this point; OK brings the number into the range.
        dlg.ButOKClick();
        EXPECT_EQ(thread->RenewInterval, seconds * 1000);
    }
}

TEST_F(AutoRenewDialogTest, CancelChangesNothingAndAMissingSoundIsNotPlayed)
{
    thread->RenewTimer->setInterval(45000);
    thread->RenewSound = root.file("gone.wav");
    Cfg.Main.RenewSoundFN = "default.wav";
    TDlgAutoRenew dlg(nullptr, thread);
    std::vector<std::string> played;
    // Records the path instead of playing it, so the test can tell that nothing was played.
    dlg.playSound = [&](const std::string& p) { played.push_back(p); };
    dlg.FormShow();
    // The thread's own sound is gone: the program's default shows.
    EXPECT_EQ(dlg.EdtRenewSound->text(), QStringLiteral("default.wav"));
    dlg.ButRenewTestPlayClick();
    EXPECT_TRUE(played.empty());
    dlg.UpdInterval->setValue(10);
    // The 10 seconds entered above must not reach the thread: its timer keeps 45000 ms and
    // auto-renew stays off.
    dlg.reject();
    EXPECT_EQ(thread->RenewTimer->interval(), 45000);
    EXPECT_FALSE(thread->AutoRenew);
}

// The first switch-on goes through the dialog: OK starts the timer at the
// chosen interval, Cancel leaves auto-renew off.
class DialogHost : public ModelUiHost {
public:
    // Called when a thread's auto-renew is switched on for the first time. ExecDialog() hands the
    // dialog to the runner the test has set, and only an accepted dialog lets the switch-on go
    // ahead.
    bool showAutoRenewDialog(TCh2Thread& t) override
    {
        TDlgAutoRenew dlg(nullptr, &t);
        return ExecDialog(dlg) == QDialog::Accepted;
    }
};

TEST_F(AutoRenewDialogTest, FirstSwitchOnRunsTheTimerAtTheChosenInterval)
{
    DialogHost host;
    setModelUiHost(&host);
    // This runner plays a user who cancels. It calls FormShow() itself, as the dialog fills its
    // controls there.
    setDialogRunner([](QDialog& d) {
        auto& dlg = static_cast<TDlgAutoRenew&>(d);
        dlg.FormShow();
        dlg.reject();
        return dlg.result();
    });
    // The argument acts as the state to leave, not the one to reach: false asks for switching on,
    // and true, further down, switches off.
    thread->SetAutoRenew(false);
    EXPECT_FALSE(thread->AutoRenew);
    EXPECT_FALSE(thread->RenewTimer->isActive());

    // The second runner accepts with 30 seconds. OK leaves the timer stopped, so the running timer
    // checked below was started by SetAutoRenew().
    setDialogRunner([](QDialog& d) {
        auto& dlg = static_cast<TDlgAutoRenew&>(d);
        dlg.FormShow();
        dlg.UpdInterval->setValue(30);
        dlg.ButOKClick();
        return dlg.result();
    });
    thread->SetAutoRenew(false);
    EXPECT_TRUE(thread->AutoRenew);
    EXPECT_TRUE(thread->RenewTimer->isActive());
    EXPECT_EQ(thread->RenewTimer->interval(), 30000);
    thread->SetAutoRenew(true);
    EXPECT_FALSE(thread->RenewTimer->isActive());
}

}  // namespace
