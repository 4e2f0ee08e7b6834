#pragma once
// The message window: a non-modal, resizable window that stays on top and
// shows a text in a read-only memo, with buttons to save the text to a file
// and to close. It keeps its place in the [MessBox] cells and frees itself
// when closed. A text of tab-cut lines shows in aligned columns; the window
// takes the size of its text within most of the screen and shows whole on
// it.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;

class TFrmMessBox : public QWidget {
    Q_OBJECT
public:
    // text is Shift_JIS; it goes into the memo once the window is shown.
    TFrmMessBox(QWidget* owner, std::string text);

    QPlainTextEdit* MemText = nullptr;
    QPushButton* ButSaveFile = nullptr;
    QPushButton* ButClose = nullptr;
    // Asks where the text goes, starting in the given folder; "" cancels. A
    // save dialog unless a test puts another answer in.
    std::function<QString(const QString& folder)> chooseSaveFile;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormShow();
    // The size that shows the text whole, within most of the screen.
    QSize sizeForText();
    void FormClose();
    void ButSaveFileClick();
    void ButCloseClick();

    std::string Text;
    bool shownOnce = false;
};

// A file name typed without an extension gets ".txt", the viewer's own kind
// of file; one with an extension keeps it.
QString withTextExtension(const QString& file);

// The message window opened last (null once it is gone).
extern QPointer<TFrmMessBox> FrmMessBox;
