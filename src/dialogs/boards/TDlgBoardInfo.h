#pragma once
// The board information window: the board's sign, its local rules
// (head.txt) and its SETTING.TXT on three pages, in the program's own
// browser views with page scripts, plug-ins and access to local files off.
// The two text pages are fetched again each time they are chosen, off the
// main thread by jobs the window owns (closing it cancels and joins them);
// where the server gives nothing to show, the page shows the copy kept in
// the board's folder (of SETTING.TXT, the one this run fetched first), says
// it is that and why, or says why nothing is there, and so does the status
// bar.
// Nothing the server's text names is loaded: the views fetch no picture,
// frame, style sheet or object, and navigate nowhere; a link leaves for the
// system's browser only when clicked, and only when it is http, https or
// ftp. Not modal; it frees itself when closed and keeps copies of the
// board's name and address, so the board may go while it is open.
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "dialogs/boards/BoardInfoFetch.h"
#include "platform/BackgroundJobs.h"

class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class QWebEngineView;
class TCh2Board;

class TDlgBoardInfo : public QWidget {
public:
    TDlgBoardInfo(QWidget* owner, const std::string& boardName, const std::string& boardUrl);

    QToolButton* ButClose = nullptr;
    QToolButton* ButReget = nullptr;
    QTabWidget* Pgc = nullptr;
    QWebEngineView* CwbPic = nullptr;
    QWebEngineView* CwbLocal = nullptr;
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

// Whether a link of a page built from server text may leave for the system's
// browser: http, https and ftp only.
bool BoardInfoLinkMayLeave(const QUrl& url);

// What the views do with a navigation: the page written by the window itself
// (a data address, or about:blank) loads in the main frame; a clicked link
// goes to openOutside when it may leave; everything else (a frame, a meta
// refresh, a form) goes nowhere. True when the view may load it.
bool BoardInfoNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame,
                         const std::function<void(const QUrl&)>& openOutside);

// Whether a view may fetch url for a page: data addresses only, so no
// picture, style sheet, frame or object named by server text is fetched.
bool BoardInfoMayFetch(const QUrl& url);

// Where clicked links go; the system's browser unless a test sets it.
extern std::function<void(const QUrl&)> BoardInfoOpenLink;
