#pragma once
// The outside-BBS wizard: six pages walked with Next and Back (about, script
// type, category and name, addresses, BBS key, done) that register one board
// of an outside server with the current (other-BBS) network. Nothing is
// written before the last Next.
#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TCh2Net;

class TDlgMakeBBS : public QDialog {
public:
    // net: the network the board joins (the model's current one).
    TDlgMakeBBS(QWidget* owner, TCh2Net* net);

    QStackedWidget* Pages = nullptr;  // Tab_1 .. Tab_6
    QLabel* LblCaption = nullptr;
    QComboBox* CmbScriptType = nullptr;
    QComboBox* CmbCategory = nullptr;
    QLineEdit* EdtCaption = nullptr;
    QLineEdit* EdtBbsUrl = nullptr;
    QLineEdit* EdtBbsSubject = nullptr;
    QLineEdit* EdtBbsWrite = nullptr;
    QLineEdit* EdtBName = nullptr;
    QPushButton* ButHelp = nullptr;
    QPushButton* ButFront = nullptr;
    QPushButton* ButNext = nullptr;
    QPushButton* ButCancel = nullptr;

    // The page counter: 0 on the first page, 6 once registered.
    int page() const { return page_; }

    void ButNextClick();
    void ButFrontClick();
    void EdtBbsUrlChange();
    void BbsEntry();

private:
    void FormCreate();
    void showPage(int index);

    TCh2Net* net_;
    int page_ = 0;
};
