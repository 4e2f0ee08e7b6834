#pragma once
// The past-log store browser: the archived threads of one board, read from
// its kako/subject.txt; a double click opens one in a new thread tab. Not
// modal; it frees itself when closed and keeps copies of the board's name
// and address, so the board may go while it is open.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QTreeWidget;

// One archived thread of kako/subject.txt: its key and its title (cut
// before its first "(" and trimmed).
struct KakoEntry {
    std::string key;
    std::string title;
};
std::vector<KakoEntry> ParseKakoSubject(const std::string& text);

class TDlgKakoStore : public QWidget {
public:
    TDlgKakoStore(QWidget* owner, const std::string& boardName, const std::string& boardUrl);

    QTreeWidget* TreStore = nullptr;

    // GET of url: true with the body, else false with why (the window is
    // kept painting meanwhile by whoever sets it).
    std::function<bool(const std::string& url, std::string& body, std::string& why)> fetch;
    // Opens a thread address in a new tab; by default the model's router.
    std::function<void(const std::string& url)> openUrl;

    void LoadKakoSubject();
    void TreStoreDblClick();
    const std::vector<KakoEntry>& entries() const { return entries_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::string boardName_;
    std::string boardUrl_;
    std::vector<KakoEntry> entries_;
    bool shown_ = false;
};
