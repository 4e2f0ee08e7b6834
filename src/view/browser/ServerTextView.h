#pragma once
// A view of text a board's server wrote, shown as HTML: its sign, its local
// rules (head.txt). Wherever a board's text is shown, it is shown here and so
// by one rule: no script of it runs, nothing it names is fetched (no picture,
// style sheet, frame, object or media; the page itself and data addresses
// only), nothing navigates by itself (a refresh, a frame, a form), and a link
// it holds leaves for the system's browser only when the reader clicks it,
// and only when it is http, https or ftp. The engine's own menu never shows.
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <string>

class ServerTextView : public QWebEngineView {
public:
    explicit ServerTextView(QWidget* parent = nullptr);
    ~ServerTextView() override;

    // Shows sjisHtml (Shift_JIS) as the page, in place of what was shown.
    // Nothing the page does replaces it: every navigation it starts is
    // refused before it begins. Where the engine ends the load of the page
    // given without showing it, or takes the view elsewhere by itself (a
    // link to an address it blocks), the page is given again, a few times.
    void showHtml(const std::string& sjisHtml);

    // Whether the page given last has loaded and is the one shown.
    bool showsPageGiven() const { return shown_; }

private:
    void askWhatIsShown();
    void takeWhatIsShown(const QString& address);

    QString html_;
    QUrl pageUrl_;  // the address the page given last goes by
    unsigned given_ = 0;
    bool shown_ = false;
    int retries_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Whether a link of server text may leave for the system's browser: http,
// https and ftp only.
bool ServerTextLinkMayLeave(const QUrl& url);

// What the view does with a navigation: the page it was given (a data
// address, or about:blank) loads in the main frame; a clicked link goes to
// openOutside when it may leave; everything else (a frame, a meta refresh, a
// form) goes nowhere. True when the view may load it.
bool ServerTextNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame,
                          const std::function<void(const QUrl&)>& openOutside);

// What the stand-in for a new window does with its navigation: a link the
// reader clicked (one with a target) goes to openOutside when it may leave;
// nothing else (a form, a redirect, anything a page starts) opens. The
// stand-in never loads anything itself.
void ServerTextNewWindow(const QUrl& url, QWebEnginePage::NavigationType type,
                         const std::function<void(const QUrl&)>& openOutside);

// Whether the view may fetch url for a page: data addresses and about:blank
// only.
bool ServerTextMayFetch(const QUrl& url);

// Where clicked links go; the system's browser unless a test sets it.
extern std::function<void(const QUrl&)> ServerTextOpenLink;
