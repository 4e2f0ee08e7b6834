#pragma once
// The update notice: a message, "閉じる" and "詳細 >>", and below them,
// while expanded, the lines of the information file that are new. It keeps
// its place, width and expanded height in the settings (Main.AutoUpdate_*).
// It installs nothing.
#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TDlgUpdate : public QDialog {
    Q_OBJECT
public:
    // message UTF-8; lines Shift_JIS, as the information file has them.
    TDlgUpdate(QWidget* owner, const QString& message, const std::vector<std::string>& lines);

    QLabel* Label1 = nullptr;
    QPushButton* ButClose = nullptr;
    QPushButton* ButDetail = nullptr;
    QPlainTextEdit* Details = nullptr;

    bool expanded() const { return expanded_; }
    void ButDetailClick();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    int collapsedHeight() const;
    void rememberPlace();

    bool expanded_ = false;
    bool placed_ = false;
};
