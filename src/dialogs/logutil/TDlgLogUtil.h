#pragma once
// The log utility ("ログユーティリティ"): the stored thread logs listed with
// their registration marks, sizes and times; selected logs deleted, that is
// moved into the temporary folder (emptied at exit) with their lines taken
// out of the favourites, the store and the fetched-threads lists.
//
// Mode 0 scans after the window has appeared and lists every log. Mode 1 is
// the clean-up at exit: the constructor scans at once; the caller either
// shows the dialog with only the candidates over the size limit, or calls
// DeleteCandidates.
#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/logutil/LogDeletion.h"
#include "dialogs/logutil/LogScan.h"

class QAbstractItemModel;
class QAction;
class QLabel;
class QStatusBar;
class QToolBar;
class QTreeView;
class LogListModel;

class TDlgLogUtil : public QDialog {
    Q_OBJECT
public:
    TDlgLogUtil(QWidget* owner, int mode);
    ~TDlgLogUtil() override;

    int Mode = 0;
    QTreeView* LsvLogList = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* Panels[4] = {};
    QToolBar* ToolBar1 = nullptr;
    QAction* ActExit = nullptr;
    QAction* ActDelete = nullptr;
    QAction* ActHelp = nullptr;
    int SortColumn = -1;
    bool SortAscending = true;
    int64_t SelectedSize = 0;

    // The scan's result: every log newest first; candidates are marked.
    const LogScanResult& scan() const { return scan_; }
    std::vector<LogEntry> DeleteList() const;
    QAbstractItemModel* listModel() const;

    // Scans (on a thread of its own when the window shows, so it stays
    // alive) and, in mode 0, lists every log.
    void ScanLogs();
    void ShowCandidates();
    // Deletes every candidate without asking; the lists are written before
    // any file moves (see deleteLogs).
    void DeleteCandidates();
    // 1 when done or when the log does not exist; 0 when it was kept, with
    // its lines (it could not be moved, or a list could not be written).
    int DeleteLog(const std::string& relPath, const std::string& key, int kind);

    void ActDeleteExecute();
    void LsvLogListSelectItem();
    void LsvLogListColumnClick(int column);
    void LsvLogListDblClick();
    // Escape closes as the close box does, so the close steps always run.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool inClose_ = false;
    LogScanInput scanInput() const;
    void showTotals(int count, int64_t size);

    LogListModel* model_ = nullptr;
    LogScanResult scan_;
    bool scanned_ = false;
    // Deletes the logs and tells of what failed; the result per log.
    std::vector<int> deleteAndReport(const std::vector<LogToDelete>& logs);
    // Copies of the lists the scan reads on its own thread.
    struct ListCopies;
    std::unique_ptr<ListCopies> copies_;
};
