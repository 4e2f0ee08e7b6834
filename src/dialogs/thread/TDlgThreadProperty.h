#pragma once
// The properties of one thread: its facts (title, address, board, log file,
// post count, log size, fetch and post times) and four things the user sets:
// the sub-caption, the importance, membership of the favourites and of the
// thread store, and the thumbnail mode. A click on the log's name opens the
// log in the user's text editor.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCh2Thread;

class TDlgThreadProperty : public QDialog {
public:
    explicit TDlgThreadProperty(QWidget* owner);

    bool wasBookmarked = false;
    bool wasStored = false;
    TCh2Thread* thread = nullptr;  // not owned; set before showing

    QLineEdit* EdtThreadSubCaption = nullptr;
    QLineEdit* EdtThreadCaption = nullptr;
    QLineEdit* EdtThreadUrl = nullptr;
    QLabel* LblBoardCaption = nullptr;
    QLabel* LblDataFN = nullptr;
    QLabel* LblResCount = nullptr;
    QLabel* LblDataSize = nullptr;
    QLabel* LblLastGet = nullptr;
    QLabel* LblLastEdit = nullptr;
    QCheckBox* ChkBookmark = nullptr;
    QCheckBox* ChkStore = nullptr;
    QComboBox* CmbDegree = nullptr;
    QComboBox* CmbThumbnail = nullptr;
    QPushButton* ButOK = nullptr;
    QPushButton* ButCancel = nullptr;

    void FormShow();
    void ButOKClick();
    void LblDataFNClick();

    // Starts the editor with the log's path as its one argument; by default
    // a detached process. Tests look at what would be started.
    std::function<bool(const QString& program, const QStringList& arguments)> startEditor;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setLinkHot(bool hot);
    QString startFailure_;  // the system's reason when the editor did not start
};
