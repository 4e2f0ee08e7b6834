#pragma once
// The board information window: the board's sign, its local rules
// (head.txt) and its SETTING.TXT on three pages, in the program's own
// browser views with page scripts, plug-ins and access to local files off.
// The two text pages are fetched again each time they are chosen (off the
// main thread, within the client's size cap). Links leave for the system's
// browser only when they are http, https or ftp. Not modal; it frees itself
// when closed and keeps copies of the board's name and address, so the
// board may go while it is open.
#include <QUrl>
#include <QWidget>

#include <functional>
#include <string>

class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class QWebEngineView;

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
    // The board's log folder, where the cached head.txt lies.
    std::string CacheFolder;
    // The sign page, built by the opening command (Shift_JIS HTML).
    std::string SignPage;

    // GET of url: true with the body, else false with why. Set by the
    // opening command (the window's own client, the window kept painting).
    std::function<bool(const std::string& url, std::string& body, std::string& why)> fetch;
    // Run by the reget after this window has closed: the opening command.
    std::function<void()> reopen;

    void ShowBoardSignPage();
    void ShowLocalRules();
    void ShowSettingTxt();
    void ButRegetClick();
    void PgcChange();

    // The HTML the local-rules page was last given (Shift_JIS).
    const std::string& localRulesHtml() const { return localHtml_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::string boardName_;
    std::string boardUrl_;
    std::string localHtml_;
    bool placed_ = false;
};

// The information window opened last, while it is open.
extern TDlgBoardInfo* DlgBoardInfo;

// Whether a link of a page built from server text may leave for the system's
// browser: http, https and ftp only.
bool BoardInfoLinkMayLeave(const QUrl& url);
