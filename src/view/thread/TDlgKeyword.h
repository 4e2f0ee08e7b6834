#pragma once
// The related-keyword window: for a thread, the keywords that an outside
// keyword service offers for its address (top), and the outside
// thread-search pages a keyword leads to (below). Threads and boards found
// there open in the program; other pages in the browser.
//
// Nothing goes out unless the user asked: the window fetches the keywords
// only when shown for a thread or refreshed, through the program's HTTP
// client, off the main thread, with a time-out and a cap on the answer, and
// writes the answer into its upper browser (page scripts off there). The
// services' addresses are settings (DlgKeyword.KeywordURL, SearchURL); with
// none named the window says so and fetches nothing.
//
// Not modal; it stays above the main window, not above the dialogs opened
// after it, and deletes itself when closed.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class Browser;
class QAction;
class QSplitter;
class QToolButton;
struct BeforeNavigateEvent;
struct NewWindowEvent;

class TDlgKeyword : public QWidget {
public:
    using BrowserFactory = std::function<std::unique_ptr<Browser>()>;
    explicit TDlgKeyword(BrowserFactory factory, QWidget* parent = nullptr);
    ~TDlgKeyword() override;

    // The answer of the keyword service may hold this many bytes at most.
    static constexpr int64_t kMaxAnswerBytes = 512 * 1024;

    Browser* WebKeyword() const { return keyword_.get(); }
    Browser* WebMain() const { return main_.get(); }
    QAction* ActClose = nullptr;
    QAction* ActRefresh = nullptr;
    QSplitter* Splitter1 = nullptr;

    // The caption becomes "関連キーワード - " + caption (Shift_JIS) and the
    // keywords of the thread at url are fetched and shown.
    void ShowKeywords(const std::string& caption, const std::string& url);
    // What ActRefresh does: ShowKeywords for the active thread; given by
    // the main window.
    std::function<void()> onRefresh;
    // Runs when the window closes (the main window unchecks its command).
    std::function<void()> onClosed;
    // An address found in the window opens in the program (OpenUrl: a new
    // tab, fetched); tests may replace it.
    std::function<void(const std::string& url)> openInProgram;
    // Runs after an answer (or a failure) has been written; tests wait on it.
    std::function<void()> onAnswer;

    void WebKeywordNewWindow2(Browser& browser, NewWindowEvent& ev);
    void WebKeywordBeforeNavigate2(Browser& browser, BeforeNavigateEvent& ev);
    void WebMainBeforeNavigate2(Browser& browser, BeforeNavigateEvent& ev);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc closes the window, from wherever in it the key was typed.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void writeKeywordPage(const std::string& sjisHtml);
    void followKeyword(const std::string& link);

    std::unique_ptr<Browser> keyword_;
    std::unique_ptr<Browser> main_;
    std::shared_ptr<int> generation_;
    bool placed_ = false;
};
