#pragma once
// The hiding manager "あぼ～ん管理": a modal dialog that edits one kind of
// hiding record plus the hiding settings. Each opener passes a mode; the
// dialog shows that mode's page and the settings page, and on OK writes
// back the page's record (atomically, whole) and the settings. Nothing is
// written before OK.
//
//   0 settings only
//   1 un-hide posts of a thread (its .idx hide lines)
//   2 post rules (zavel.lst)
//   3 hide posts of a thread by query (its .idx hide lines)
//   4 un-hide threads of a board (its Board.ini)
//   5 title rules (zavel_th.lst)
//
// A row's hide kind stands in its first column (caption and the kind as
// item data, -1 for none).
#include <QDialog>

#include <functional>
#include <string>

#include "platform/files/StringList.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TCh2Board;
class TCh2Thread;

enum ZavelMode {
    ZavelModeSettings = 0,
    ZavelModeReZavel = 1,
    ZavelModeAuto = 2,
    ZavelModeQuery = 3,
    ZavelModeThreadReZavel = 4,
    ZavelModeTitleAuto = 5,
};

class TDlgZavel : public QDialog {
public:
    TDlgZavel(QWidget* owner, TCh2Thread* thread, int mode);
    TDlgZavel(QWidget* owner, TCh2Board* board, int mode);
    ~TDlgZavel() override;

    int mode() const { return mode_; }
    // The selection menu's presets: the keyword of the post-rule page, one
    // field of the query page (0 name, 1 mail, 2 ID, 3 body).
    void presetKeyword(const std::string& text);
    void presetQuery(int field, const std::string& text);

    // Handlers.
    void ButEntClick(int field);       // post-rule page, add to list field
    void ButDelClick(int field);       // post-rule page, delete the selected row
    void LsvResToggle(QTreeWidgetItem* row);
    void ButSetClick();
    void ButClearClick();
    void ButEntKeywordClick();
    void ButDelKeywordClick();
    // Writes what the page edits and the settings; the dialog then closes
    // with OK. False when a record could not be saved (the dialog stays).
    bool ButOKClick();

    // Controls.
    QTabWidget* Pgc = nullptr;
    QLabel* PnlMessage = nullptr;
    QTreeWidget* LsvReZavel = nullptr;
    QComboBox* CmbZavelTypeAuto = nullptr;
    QLineEdit* EdtKeyWord = nullptr;
    QTreeWidget* LsvRule[4] = {};  // LsvName, LsvMail, LsvID, LsvText
    QPushButton* ButDel[4] = {};
    QComboBox* CmbZavelTypeQuery = nullptr;
    QComboBox* CmbName = nullptr;
    QComboBox* CmbNameType = nullptr;
    QComboBox* CmbMail = nullptr;
    QComboBox* CmbMailType = nullptr;
    QComboBox* CmbID = nullptr;
    QComboBox* CmbIDType = nullptr;
    QLineEdit* EdtWord = nullptr;
    QSpinBox* UpdStart = nullptr;
    QSpinBox* UpdEnd = nullptr;
    QTreeWidget* LsvRes = nullptr;
    QTreeWidget* LsvThreReZavel = nullptr;
    QComboBox* CmbZavelTypeThAuto = nullptr;
    QLineEdit* EdtThKeyword = nullptr;
    QTreeWidget* LsvThAuto = nullptr;
    QPushButton* ButDelKeyword = nullptr;
    QCheckBox* ChkNoZavel = nullptr;
    QCheckBox* ChkZavelChain = nullptr;
    QComboBox* CmbZavelTypeChain = nullptr;
    QSpinBox* UpdChainLevel = nullptr;
    QCheckBox* ChkRangeAnchor = nullptr;

    // The hide kind of a row, -1 for none; setting -1 clears it.
    static int rowKind(const QTreeWidgetItem* row);
    static void setRowKind(QTreeWidgetItem* row, int kind);

protected:
    void done(int result) override;

private:
    void build();
    void fill();
    void fillReZavel();
    void fillAuto();
    void fillQuery();
    void fillThreReZavel();
    void fillThreAuto();
    void pageChanged();

    int mode_ = 0;
    TCh2Thread* thread_ = nullptr;
    TCh2Board* board_ = nullptr;
    std::string path_;
    StringList fileLines_;
    enum { FileRead, FileMissing, FileUnreadable } fileState_ = FileRead;
};

// Shows dlg modally and returns its result. Tests replace the runner to
// fill in and close the dialog without a modal loop; null restores exec.
int ExecZavelDialog(TDlgZavel& dlg);
void setZavelDialogRunner(std::function<int(TDlgZavel&)> runner);
