#pragma once
// The browser-crasher list ("ブラクラリスト"): addresses that a click must
// not open, each with a type shown in the warning. The dialog edits the
// model's list in place, so every thread renders by the edited list at once;
// only OK writes Brocralist.txt (through a temporary file).
#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class StringList;

// The address that checks link with the link-checking service
// (Main.BroCraURL followed by link). "" when no service address is set: the
// status bar then says so, and nothing is opened.
std::string CrasherCheckUrl(const std::string& link);

class TDlgBrocraList : public QDialog {
public:
    // list: the model's crasher list; save writes it (the model's
    // SaveLists(3)) and says whether that worked.
    TDlgBrocraList(QWidget* parent, StringList& list, std::function<bool()> save);
    ~TDlgBrocraList() override;

    QComboBox* CmbType = nullptr;
    QListWidget* LsbUrl = nullptr;
    QLineEdit* EdtBrocraURL = nullptr;
    QToolButton* ButAddUrl = nullptr;
    QToolButton* ButDelUrl = nullptr;
    QPushButton* ButClose = nullptr;
    QPushButton* ButCancel = nullptr;

    // The text of the clipboard, read when the dialog is shown; tests may
    // replace it.
    std::function<QString()> clipboardText;

    void FormShow();
    void CmbTypeClick();
    void LsbUrlClick();
    void EdtBrocraURLChange();
    void ButAddUrlClick();
    void ButDelUrlClick();
    void ButCloseClick();
    void ButCancelClick();

    static const char* allTypes();  // "-すべて-" (UTF-8)

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    StringList& list_;
    std::function<bool()> save_;
    bool shown_ = false;
};
