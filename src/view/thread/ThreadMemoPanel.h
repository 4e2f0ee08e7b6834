#pragma once
// The thread memo panel: a free text kept with a thread in the .mem file
// beside its log, or, for tabs that show no thread, in Information.mem of
// the log folder. It stands over the right edge of the thread-viewer pane;
// the pane places it and hides it when the tab changes (unsaved text goes).
//
// Save writes the text whole (lines ending in CR LF, Shift_JIS) or, when the
// memo is empty, deletes the file: an empty memo is never stored. Delete asks
// first, then empties the memo and deletes the file.
#include <QFrame>

#include <functional>
#include <string>

class QPlainTextEdit;
class QSpinBox;
class QToolButton;

class ThreadMemoPanel : public QFrame {
public:
    explicit ThreadMemoPanel(QWidget* parent);
    ~ThreadMemoPanel() override;

    // Shows the memo of the file at path: its text, or nothing when there
    // is no file.
    void openFor(const std::string& path);
    const std::string& path() const { return path_; }

    void ButSaveClick();
    void ButDeleteClick();
    void ButCloseClick();
    // The width control's value became Frm_C.MemoWidth.
    void UpdThMemoClick();

    // The panel's width changed or it was closed: the pane places or hides it.
    std::function<void()> onWidthChanged;

    QToolButton* ButClose = nullptr;
    QToolButton* ButSave = nullptr;
    QToolButton* ButDelete = nullptr;
    QSpinBox* UpdThMemo = nullptr;
    QPlainTextEdit* MemThMemo = nullptr;

    static constexpr int kMinWidth = 150;
    static constexpr int kMaxWidth = 500;

private:
    std::string path_;
};

// The memo file of a tab: the thread's .mem, or Information.mem in the log
// folder for a tab that shows no thread (threadMemoPath empty).
std::string MemoFileOfTab(const std::string& threadMemoPath);
