#pragma once
// The extraction dialog: the posts of the current thread to show, by name,
// mail, ID, a word of the message and a list of post numbers, with all or any
// of the criteria. It only stores the criteria in the extraction cells of the
// settings block; the caller shows the thread again, and the renderer shows
// only the matching posts for that one showing.
#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class TCh2Thread;

// A post-number list ("1,3,5-9", full-width digits, commas and dashes too)
// as ",1,3,5,6,7,8,9,"; empty for a list of no numbers; an error text that
// holds "不正" for a bad list (Shift_JIS in and out).
std::string ParseResNumberList(const std::string& numbers);

class TDlgExtract : public QDialog {
public:
    TDlgExtract(QWidget* owner, TCh2Thread* thread);

    // The lists from the thread's posts and the dialog's place.
    void FormShow();
    // Stores the criteria and closes with OK, or, with none, clears them
    // and closes with Cancel; a bad post-number list is reported and the
    // dialog stays.
    void ButExecClick();

    QComboBox* CmbName = nullptr;
    QComboBox* CmbMail = nullptr;
    QComboBox* CmbID = nullptr;
    QLineEdit* EdtText = nullptr;
    QLineEdit* EdtResNo = nullptr;
    QComboBox* CmbType = nullptr;
    QCheckBox* ChkUpperLower = nullptr;
    // The regular-expression switch: never offered (hidden, cleared at each
    // showing), but a stored Extract.RegMode still keeps the case box off for
    // that one showing, and the close writes the cleared state back.
    QCheckBox* ChkBregexp = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void ChkBregexpClick();

    TCh2Thread* Thread;
    bool shown_ = false;  // FormShow ran: the close stores the switch
};

// Shows dlg modally and returns its result. Tests replace the runner to
// fill in and close the dialog without a modal loop; null restores exec.
int ExecExtractDialog(TDlgExtract& dlg);
void setExtractDialogRunner(std::function<int(TDlgExtract&)> runner);
