#pragma once
// The browser of a tab or popup over Qt WebEngine.
//
// Threads and popups are written, not loaded: openDocument shows the own
// empty page (scheme "zavel2", served by our own handler) with page
// JavaScript switched off, then openDocument, write and closeDocument run
// document.open(), document.write() and document.close() as scripts in the
// application script world, which Qt WebEngine runs even while page
// JavaScript is off. So nothing a post or a skin carries (a <script>, an
// onerror attribute) ever runs, while our own scripts do. setHtml is not used:
// it refuses pages over 2 MB and cannot add to an open document.
//
// Scripts run in the order they were asked for; those asked for while a page
// loads wait until it has loaded, and those asked for while the page works
// on earlier ones go to it together. A long text is written in pieces.
//
// One small script of ours in the application world reports, through console
// messages marked with a token that page scripts cannot know, the link under
// the pointer and every link click with the href as written. In a written
// document it also stops the click's own navigation and leaves the decision
// to OnNewWindow2 / OnBeforeNavigate2: the engine would not ask about
// "about:", "menu:", "ID:" or "mailto:" addresses at all, and could not
// resolve a relative href against the empty page. On web pages (loaded with
// navigate, page JavaScript on) the engine follows a click itself; the
// navigation or new window the click starts is matched with the reader's
// click the script saw, and only then reported through OnBeforeNavigate2 or
// OnNewWindow2. What a page starts by itself is judged here, never handed
// on (judgePageNavigation): so no handler opens anything outside the
// browser for a refresh, a frame, a form or a script.
//
// Every browser shares one off-the-record profile (browserProfile()), but for
// the page of a large document, which has a profile, and so a renderer
// process, of its own (openLargeDocument).
//
// It is a widget: whoever holds it by std::unique_ptr must not also leave it
// to a Qt parent's deletion (take it out of the parent, or let the parent own
// it and keep a plain pointer).
#include "view/browser/Browser.h"

#include <QElapsedTimer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <deque>
#include <functional>
#include <memory>

class QWebEngineNewWindowRequest;
class QWebEngineProfile;

// Registers the own scheme with Qt WebEngine, and sets the script engine's
// flags (dropScriptCache). It has to happen before Qt WebEngine starts
// (before the first profile, page or view is made); best at the top of
// main(). Later calls do nothing. browserProfile() calls it too.
void registerBrowserScheme();

// flags (the engine's command line) with flag added, unless they name
// name already: a user's own choice stays as it is.
QByteArray withEngineFlag(const QByteArray& flags, const QByteArray& name, const QByteArray& flag);

// The engine's script compiler keeps the text of every script it has run,
// to compile it faster should it come again. The documents of thread tabs
// are written through scripts whose text is the posts themselves, each run
// once: kept, a 20,000-post thread would hold its text twice over in the
// engine, as the scripts' sources and as their strings, for as long as the
// tab shows it. flags (the engine's command line, QTWEBENGINE_CHROMIUM_FLAGS)
// with that cache turned off, unless they set the script engine's flags
// themselves: a user's own choice stays as it is.
QByteArray withoutScriptCache(const QByteArray& flags);

// withoutScriptCache on QTWEBENGINE_CHROMIUM_FLAGS, before the engine starts
// (registerBrowserScheme does it).
void dropScriptCache();

// The profile all browsers share: off the record, with the handler of the
// own empty page. Made on first use, owned by the application object.
QWebEngineProfile* browserProfile();

// What a browser shows, as far as the navigations its page asks for go.
enum class ShownPage {
    Written,  // the own empty page, with a written document or none yet
    Own,      // another page of the own scheme (information, help)
    Web,      // a page loaded from elsewhere
};
// What becomes of a navigation that the program did not ask for (a load it
// asked for, a click in a written document it handled itself).
enum class PageNavigation {
    Ask,     // OnBeforeNavigate2 decides
    Allow,   // it goes on in place, nobody asked
    Refuse,  // nothing loads, nobody asked
};
// Only the reader moves a page on: a written document, or a page of our own,
// never navigates by itself, and its frames load nothing; a web page goes
// on by itself in place, and only to web addresses (http, https), never
// out of the browser. readerAsked: the reader clicked a link to the
// address, or moved in the history.
PageNavigation judgePageNavigation(ShownPage shown, bool mainFrame, bool readerAsked, bool webAddress);

class WebEngineBrowser : public QWebEngineView, public Browser {
    Q_OBJECT
public:
    explicit WebEngineBrowser(QWidget* parent = nullptr);
    ~WebEngineBrowser() override;

    void navigate(const std::string& url) override;
    std::string locationUrl() const override;
    // The page's title; the own empty page's address reads as kBlankPageUrl.
    // Only a web page goes back, forward or loads again: the own page holds
    // a written document that a reload would wipe.
    void goBack() override;
    void goForward() override;
    void reloadPage() override;
    std::string title() const override;
    void openDocument() override;
    void openLargeDocument() override;
    // Whether the page shown is a large document's, on a profile of its own.
    bool onOwnRenderer() const { return profile_ >= 0; }
    void write(const std::string& sjisHtml) override;
    void endBatch() override;
    void holdWrites(bool held) override;
    void closeDocument() override;
    std::string postGroupTag() const override;
    bool packsPostGroups() const override { return true; }
    bool documentOpen() const override { return documentOpen_; }
    void markEnd() override;
    bool cutAtMark() override;
    bool hasMark() const override { return hasMark_; }
    void scrollToAnchor(const std::string& name) override;
    int scrollTop() const override { return scrollTop_; }
    void setScrollTop(int top) override;
    ReadingAnchor readingAnchor() const override { return anchor_; }
    void setReadingPlace(int top, const ReadingAnchor& anchor) override;
    std::string selectedText() const override;
    void clearSelection() override;
    void copySelection() override;
    void selectAll() override;
    void focusDocument() override;
    bool showing() const override { return isVisible(); }
    bool processPending(int timeoutMs) override;
    void afterPending(std::function<void()> done) override;
    // The search runs as one script in the application world (find/WebEngineFind.cpp).
    void findInPage(const FindRequest& request, std::function<void(const FindResult&)> done) override;
    void prepareFind(const std::string& text) override;

    // Decides whether a context menu shows when the engine asks for one;
    // false holds it back (the main window's input filter does so while a
    // mouse gesture is drawn). Without a gate the menu shows.
    using ContextMenuGate = std::function<bool(WebEngineBrowser& browser, const QContextMenuEvent& event)>;
    static void setContextMenuGate(ContextMenuGate gate);
    // Shows the program's menu for a request now (also a menu held back):
    // OnContextMenu's, else the small default one. Never the engine's.
    void showContextMenu(const QContextMenuEvent& event);
    // Whether the engine may carry out one of its own page actions here.
    // Copying and selecting always; going back, forward, reloading and
    // stopping only on a web page; nothing else (saving, source, inspecting,
    // links into new windows, downloads) ever.
    bool engineActionAllowed(QWebEnginePage::WebAction action) const;
    // A web page of its own is shown, not the own page with a written document.
    bool showsWebPage() const;

    // How many navigations and new windows that the pages shown here
    // started by themselves were refused so far.
    int refusedUnasked() const { return refusedUnasked_; }

    // Whether page JavaScript may run in the page now shown.
    bool pageScriptsEnabled() const;
    // Texts for the open document longer than this many bytes go to
    // document.write in pieces of at most this many, each converted only as
    // it goes.
    static constexpr int kWriteChunk = 256 * 1024;
    // Steps are handed to the engine together up to about this many UTF-16
    // units. Each batch is one script source that the page keeps until its
    // garbage collection: for a thread of 20,000 posts, batches of 8 M units
    // left the renderer about 150 MB larger than batches of 1 M, which load
    // the thread no slower (the page's layout, not the number of scripts,
    // is what takes the time).
    static constexpr int kBatchChars = 1024 * 1024;
    // Once a document is closed (a write has ended), the engine has taken
    // every step and at least this many UTF-16 units went to it since, the
    // heap freed on their way goes back to the system (FreedMemory.h).
    static constexpr qsizetype kTrimAfterChars = 4 * 1024 * 1024;

protected:
    void navigateAfterClick(const std::string& url) override;
    // The engine asks for its menu by a direct call (the view swallows
    // context-menu events): the gate decides first, then the program's own
    // menu shows in its place.
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Page;
    friend class Page;

    // A step for the page: the body of a function, which may return a value.
    struct Script {
        QString body;
        std::function<void(const QVariant&)> done;
        bool endsBatch = false;
        // A long text for the open document, kept as it was given: it is
        // converted and handed over a piece at a time, as the engine takes
        // the pieces before it (takeWritePiece), so that the window is not
        // held while a whole long thread is converted at once. Its done and
        // endsBatch go with its last piece.
        std::shared_ptr<const std::string> sjis;
        size_t from = 0;
    };

    void usePage(int profile);
    void openDocumentAs(bool large);
    void runScript(QString body, std::function<void(const QVariant&)> done = {});
    QString postGroupClass() const;
    // Takes the place a script gave back (window.__zavel2.place()): the
    // offset, and the post at the top of the view with the offset into it.
    void takePlace(const QVariant& place);
    void pump();
    void pumpSoon();
    // The next piece of the long text at the front of the queue, put before
    // it as a step of its own (the text goes once its last piece is out).
    void takeWritePiece();
    bool idle() const;
    void startLoad(const QUrl& target, bool approved);
    void loadNow(const QUrl& target);
    void setPageScripts(bool on);
    void onLoadFinished(bool ok);
    void onConsoleMessage(const QString& message);
    ShownPage shownPage() const;
    bool onNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type, bool mainFrame);
    void onNewWindowRequested(QWebEngineNewWindowRequest& request);
    void onRenderProcessGone();
    std::string hrefOfLastClick(const QUrl& url) const;
    void forgetHoveredLinkInPage();
    // Asks the page for the link at a point of the view, reported as a new
    // hover even when it is the one reported last.
    void askLinkAt(QPointF at);
    void later(std::function<void()> step);

    Page* page_ = nullptr;
    std::shared_ptr<bool> alive_;
    QString token_;               // marks our own console messages
    std::deque<Script> queue_;    // steps not yet handed to the engine
    bool inFlight_ = false;       // a batch of steps is with the engine
    bool pumpScheduled_ = false;  // a pump waits for the current step of the window to end
    bool held_ = false;           // holdWrites: queued steps wait for the release
    unsigned batchId_ = 0;        // the batch whose result is awaited
    qsizetype sentSinceTrim_ = 0; // UTF-16 units handed to the engine since the heap was last given back
    bool navigating_ = false;     // a load is under way; scripts wait for it
    bool wiping_ = false;         // emptying a written document before a web page loads
    unsigned loadGeneration_ = 0;
    int blankRetries_ = 0;
    QUrl target_;                 // the address of the last load asked for
    QUrl approved_;               // an address the handler already allowed: not asked again
    bool documentOpen_ = false;
    bool hasMark_ = false;        // the document holds our mark
    bool atCursor_ = false;       // a document cut at its mark: writes go where its parser would stand
    unsigned documentGeneration_ = 0;  // a new document or page: marks asked for before are void
    int scrollTop_ = 0;
    ReadingAnchor anchor_;        // as the page told it last, or as asked for since
    int profile_ = -1;            // the large-document profile of the page, -1 for the shared one
    bool wantLarge_ = false;      // the load asked for is that of a large document
    QUrl lastClickUrl_;           // the last click's resolved address, to find its href again
    std::string lastClickHref_;
    QElapsedTimer lastClickTime_;
    unsigned crossings_ = 0;      // the pointer's leavings of the view so far
    bool pointerOut_ = false;     // the pointer left the view and has not come back
    int refusedUnasked_ = 0;
};
