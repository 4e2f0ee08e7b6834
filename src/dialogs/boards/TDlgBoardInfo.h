#pragma once
// The board information window: the board's sign, its local rules
// (head.txt) and its SETTING.TXT on three pages, the first two in views of
// server text (ServerTextView: nothing it names is loaded, nothing
// navigates, a link leaves only when clicked).
// The two text pages are fetched again each time they are chosen, off the
// main thread by jobs the window owns (closing it cancels and joins them);
// where the server gives nothing to show, the page shows the copy kept in
// the board's folder (of SETTING.TXT, the one this run fetched first), says
// it is that and why, or says why nothing is there, and so does the status
// bar.
// Not modal; it frees itself when closed and keeps copies of the board's
// name and address, so the board may go while it is open.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "dialogs/boards/BoardInfoFetch.h"
#include "platform/jobs/BackgroundJobs.h"
#include "view/browser/ServerTextView.h"

class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TCh2Board;

class TDlgBoardInfo : public QWidget {
public:
    TDlgBoardInfo(QWidget* owner, const std::string& boardName, const std::string& boardUrl);

    QToolButton* ButClose = nullptr;
    QToolButton* ButReget = nullptr;
    QTabWidget* Pgc = nullptr;
    ServerTextView* CwbPic = nullptr;
    ServerTextView* CwbLocal = nullptr;
    QPlainTextEdit* MemSetting = nullptr;

    std::string TitlePicturePath;
    std::string BackPicturePath;
    // The board's log folder, where the kept head.txt and SETTING.TXT lie.
    std::string CacheFolder;
    // The sign page, built by the opening command (Shift_JIS HTML).
    std::string SignPage;

    // The board shown, while it is there: its known charset reads the texts
    // that come, and what their bytes tell teaches it.
    std::weak_ptr<TCh2Board> InfoBoard;

    // The part of the board information at url, judged as that part and
    // read with known, the charset the board is known to write in
    // (FetchBoardInfoFile). Set by the opening command; runs off the main
    // thread and stops when cancelled says so.
    std::function<BoardInfoAnswer(BoardInfoPart part, const std::string& url, IncomingCharset known,
                                  const std::function<bool()>& cancelled)>
        fetch;
    // Run by the reget after this window has closed: the opening command,
    // fetching every part again (what is kept stays until its replacement
    // has come).
    std::function<void()> reopen;

    void ShowBoardSignPage();
    void ShowLocalRules();
    void ShowSettingTxt();
    void ButRegetClick();
    void PgcChange();

    // The HTML the local-rules page was last given (Shift_JIS).
    const std::string& localRulesHtml() const { return localHtml_; }
    // Fetches of the text pages not yet answered.
    int pendingFetches() const { return jobs_.running(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::string boardName_;
    std::string boardUrl_;
    std::string localHtml_;
    bool placed_ = false;
    int localRequest_ = 0;    // the latest local-rules fetch; older answers are dropped
    int settingRequest_ = 0;  // the same for SETTING.TXT
    BackgroundJobs jobs_;
};

// The information window opened last, while it is open.
extern TDlgBoardInfo* DlgBoardInfo;
