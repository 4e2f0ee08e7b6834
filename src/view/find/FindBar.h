#pragma once
// The thread viewer's find bar: the find box with its history, the button
// that finds the text in the active tab's page (backward with Shift), the
// web-search button with its choice of outside services, the button that
// restarts the in-page search, and the marks button (its action and menu
// belong to the pane).
//
// The history is the box's list, the most recent first, at most
// kFindHistoryMax after each search; FindList.txt keeps it between runs.
#include <QToolBar>

#include <functional>
#include <string>

class Browser;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;

class FindBar : public QToolBar {
public:
    explicit FindBar(QWidget* parent = nullptr);

    QLabel* LblFind = nullptr;
    QComboBox* CmbFind = nullptr;
    QToolButton* ButFindEnter = nullptr;
    QToolButton* ButFindGoogle = nullptr;
    QToolButton* ButFindReset = nullptr;
    QToolButton* ButResGoMark = nullptr;
    QMenu* MnuGoogle = nullptr;

    // The browser that Find searches: the active tab's.
    std::function<Browser*()> activeBrowser;
    // Whether Shift is held; tests may replace it.
    std::function<bool()> shiftHeld;
    // Opens a web-search address; by default OpenUrlInBrowser.
    std::function<void(const std::string& url)> openUrl;

    // FindList.txt: read into the box (missing file: empty history), and
    // written whole (atomically).
    void loadHistory(const std::string& path);
    bool saveHistory(const std::string& path) const;
    // The box's items, the most recent first (Shift_JIS).
    std::vector<std::string> history() const;
    // The text in the box (Shift_JIS).
    std::string findText() const;
    void setFindText(const std::string& sjis);

    void ButFindEnterClick();
    void ButFindGoogleClick();
    void ButFindResetClick();
    // A service of MnuGoogle chosen (0..6).
    void MnuGoogleClick(int index);
    // Checks the service of Main.Google and names it in the button's hint.
    void showGoogleChoice();

private:
    void pushHistory(const std::string& text);
};
