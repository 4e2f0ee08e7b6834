#pragma once
// The board-list refresh dialog: the network and the board-menu address
// are chosen, 実行 closes every tab and rebuilds the network's board list
// from the menu page, and the report shows in the log as it comes. While
// the page comes the window keeps painting; its stop button ends the
// transfer (the network's time-out ends it too).
#include <QDialog>

#include <atomic>
#include <functional>
#include <string>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class TCh2Net;

class TDlgBoardlistRefresh : public QDialog {
public:
    explicit TDlgBoardlistRefresh(QWidget* owner);

    QComboBox* CmbBBS = nullptr;
    QComboBox* CmbURL = nullptr;
    QPlainTextEdit* MemLog = nullptr;
    QPushButton* ButExecute = nullptr;
    QPushButton* ButClose = nullptr;

    // Closes all thread tabs and thread-list tabs (the window's commands).
    std::function<void()> closeAllTabs;
    // The network's board list rebuilt; true when it was. The report lines
    // reach the log through AddLog meanwhile.
    std::function<bool(TCh2Net& net)> refresh;

    // One report line (Shift_JIS), shown at once.
    void AddLog(const std::string& sjisLine);

    void FormShow();
    void ButExecuteClick();
    bool running() const { return running_; }
    // The stop button's work: the running transfer ends.
    void cancel() { cancel_ = true; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void done(int result) override;

private:
    TCh2Net* selectedNet() const;
    void fillUrls(TCh2Net* net);

    bool running_ = false;
    std::atomic<bool> cancel_{false};
};

// The dialog the board-list refresh has open, while it is open.
extern TDlgBoardlistRefresh* DlgBoardlistRefresh;
