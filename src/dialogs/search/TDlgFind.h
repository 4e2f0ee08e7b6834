#pragma once
// The search dialog ("検索"): a text looked for in the titles of the thread
// list shown, in the board tree, or in the posts of the stored logs, plainly
// or as a regular expression.
//
// Non-modal, on top of the main window, freed when closed. A log search runs
// on worker threads: the dialog shows its progress and a stop button, the
// result list fills as logs are done, and the window keeps answering.
// Find.txt (in the temporary folder) holds one thread URL per result row:
// emptied as a log search begins, it grows with the list, so a row opened
// while the search runs finds its own line. Closing during a search hides
// the window at once and stops the search; the dialog goes when it has
// stopped. find.txt (in the conf folder) keeps the last ten search texts.
#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class FindHost;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;
class QWidget;
class SjisRegex;

class TDlgFind : public QDialog {
    Q_OBJECT
public:
    TDlgFind(QWidget* owner, FindHost* host);
    ~TDlgFind() override;

    QComboBox* CmbFindText = nullptr;
    QGroupBox* RdgTarget = nullptr;
    QRadioButton* RdgTargetItems[3] = {};
    QCheckBox* ChkUpperLower = nullptr;
    QCheckBox* ChkBregexp = nullptr;
    QPushButton* ButOK = nullptr;
    QPushButton* ButNext = nullptr;
    QPushButton* ButCancel = nullptr;
    QPushButton* ButOption = nullptr;
    QPushButton* ButHelp = nullptr;
    QWidget* PnlOption = nullptr;
    QTreeWidget* LsvBoard = nullptr;
    // The running log search: its progress and the button that stops it.
    QWidget* PnlProgress = nullptr;
    QProgressBar* PrgSearch = nullptr;
    QPushButton* ButStop = nullptr;

    int FindIndex = 0;

    int target() const;
    void setTarget(int t);
    // The search text as typed (Shift_JIS).
    std::string findText() const;
    void setFindText(const std::string& sjis);
    // The history list (Shift_JIS), newest first.
    std::vector<std::string> history() const;

    void FormShow();
    void ButOKClick();
    void ButNextClick();
    void ButOptionClick();
    void RdgTargetClick();
    void ChkBregexpClick();
    void FillBoardList();
    // Starts a log search; it ends by itself or through stopSearch.
    void SearchLogs(const std::string& text, bool regex);
    bool searchRunning() const;
    void stopSearch();

    // The history rule: text added at the top unless empty or already there.
    void addHistory(const std::string& sjis);

    // Escape closes as the close box does, so the close steps always run.
    void reject() override;

    // True once the dialog has closed for good (it is being freed). A
    // dialog closed during a search is hidden until the search has stopped.
    bool closedForGood() const { return closed_; }
    // Shows the dialog again and in front, a pending close called off.
    void bringBack();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool inClose_ = false;
    bool closed_ = false;
    struct Job;
    void buildForm();
    void finishSearch();
    void saveOnClose();
    // The compiled pattern of the text, or none with the message shown.
    std::unique_ptr<SjisRegex> compilePattern(const std::string& text);
    // 1 match, 0 none, -1 error (regex).
    // error gets the expression's message on -1.
    int matchTitle(const std::string& candidate, const std::string& text, bool caseSensitive, SjisRegex* re,
                   std::string* error);

    FindHost* host_;
    std::shared_ptr<Job> job_;
    QTimer* progressTimer_ = nullptr;
    bool closeAfterSearch_ = false;
    bool saved_ = false;
};
