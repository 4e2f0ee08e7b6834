#include "view/browser/WebEngineBrowser.h"
#include "view/browser/WebEnginePageScripts.h"
#include "view/browser/WebEngineProfiles.h"

#include "view/render/PostContainment.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QMenu>
#include <QWebEngineHistory>

#include "platform/memory/FreedMemory.h"
#include "platform/text/Sjis.h"
#include "shared/settings/AppEnvironment.h"
#include "shared/settings/Settings.h"
#include "platform/jobs/Worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <algorithm>
#include <vector>

using namespace webengine;

namespace {

// How long a click's href is kept to be matched with the navigation the
// click starts on a web page.
constexpr qint64 kClickMatchMs = 3000;
// How often a load of the empty page that another load overtook is asked again.
constexpr int kBlankRetries = 3;

QString toQString(const std::string& sjis) { return sjisToQString(sjis); }
std::string toSjis(const QString& text) { return qstringToSjis(text); }

// A JavaScript string literal of text. U+2028 and U+2029 are escaped too:
// older engines take them for line ends inside a literal.
void appendJsString(QString& out, QStringView text) {
    static const char hex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + text.size() / 8 + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            if (u < 0x20 || u == 0x2028 || u == 0x2029) {
                out += QLatin1String("\\u");
                for (int shift = 12; shift >= 0; shift -= 4) out += QLatin1Char(hex[(u >> shift) & 0xF]);
            } else {
                out += c;
            }
        }
    }
    out += QLatin1Char('"');
}

// Where a piece of Shift_JIS text that begins at from (at a character) ends,
// at most most bytes on: after the last '>' or line feed there (neither is
// ever a character's second byte), else after the last whole character.
size_t sjisPieceEnd(std::string_view text, size_t from, size_t most) {
    const size_t limit = std::min(text.size(), from + most);
    if (limit == text.size()) return limit;
    size_t i = from, cut = from;
    while (i < limit) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isSjisLead(c) && i + 1 < text.size()) {
            i += 2;
            continue;
        }
        ++i;
        if (c == '>' || c == '\n') cut = i;
    }
    if (cut > from) return cut;
    // A character that the limit cuts goes whole into the next piece (or
    // into this one, when it is all there is).
    return i > limit && i - 2 > from ? i - 2 : i;
}

QString jsString(QStringView text) {
    QString out;
    appendJsString(out, text);
    return out;
}

}  // namespace

class WebEngineBrowser::Page : public QWebEnginePage {
public:
    Page(WebEngineBrowser* owner, std::shared_ptr<bool> alive, QWebEngineProfile* profile)
        : QWebEnginePage(profile, owner), owner_(owner), alive_(std::move(alive)) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (*alive_ && owner_->page_ == this) owner_->onConsoleMessage(message);
    }
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        return *alive_ && owner_->page_ == this ? owner_->onNavigationRequest(url, type, isMainFrame) : false;
    }
    // New windows are offered through newWindowRequested; none opens here.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

public:
    // Every page action passes here, whoever asks (a key the engine binds,
    // a menu): a reload of the own page would leave a thread tab white.
    void triggerAction(WebAction action, bool checked = false) override {
        if (*alive_ && !owner_->engineActionAllowed(action)) return;
        QWebEnginePage::triggerAction(action, checked);
    }

private:
    WebEngineBrowser* owner_;
    std::shared_ptr<bool> alive_;
};

WebEngineBrowser::WebEngineBrowser(QWidget* parent)
    : QWebEngineView(parent), alive_(std::make_shared<bool>(true)) {
    token_ = QString::number(QRandomGenerator::system()->generate64(), 36) +
             QString::number(QRandomGenerator::system()->generate64(), 36) + QLatin1Char(':');
    usePage(-1);
}

// A page of its own on the shared profile (profile -1) or on a large
// document's profile; the page shown before goes, and its process with it
// when no other page uses that.
void WebEngineBrowser::usePage(int profile) {
    if (page_ && profile == profile_) return;
    Page* old = page_;
    page_ = new Page(this, alive_, profile < 0 ? browserProfile() : largeProfile(profile));
    setPage(page_);
    if (old) {
        // Later: this may run inside a call from that page.
        disconnect(old, nullptr, this, nullptr);
        old->deleteLater();
    }
    freeLargeProfile(profile_);
    profile_ = profile;
    setPageScripts(false);

    // Web pages get the listeners as they are made; written documents again
    // after each document.open().
    QWebEngineScript listeners;
    listeners.setName(QStringLiteral("zavel2-links"));
    listeners.setWorldId(QWebEngineScript::ApplicationWorld);
    listeners.setInjectionPoint(QWebEngineScript::DocumentCreation);
    listeners.setRunsOnSubFrames(false);
    listeners.setSourceCode(QString::fromLatin1(kListenerScript).arg(token_) + QStringLiteral("(false);"));
    page_->scripts().insert(listeners);

    connect(page_, &QWebEnginePage::loadFinished, this, &WebEngineBrowser::onLoadFinished);
    connect(page_, &QWebEnginePage::titleChanged, this, [this](const QString&) {
        later([this] {
            if (OnTitleChange) OnTitleChange(*this, title());
        });
    });
    // The offset comes from the page's own scroll events, not from the
    // view's scrollPositionChanged: that one follows painted frames and may
    // arrive after a script that scrolled again, giving back an old offset.
    // The page's messages and our scripts' answers come in the order the page
    // ran them.
    connect(page_, &QWebEnginePage::newWindowRequested, this, &WebEngineBrowser::onNewWindowRequested);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] { onRenderProcessGone(); });
}

WebEngineBrowser::~WebEngineBrowser() {
    // The view deletes its page; until then the page must not reach us.
    *alive_ = false;
    disconnect(page_, nullptr, this, nullptr);
    freeLargeProfile(profile_);
    profile_ = -1;
}

// --- running scripts in order ---

void WebEngineBrowser::runScript(QString body, std::function<void(const QVariant&)> done) {
    Script script;
    script.body = std::move(body);
    script.done = std::move(done);
    queue_.push_back(std::move(script));
    pump();
}

// One batch at a time: what is asked for while the engine works on a batch
// goes together in the next. Every separate script is a task of its own in
// the page, and the page may lay out and paint the whole document between
// two tasks; written in a few tasks, a long thread is laid out a few times,
// not once per piece.
void WebEngineBrowser::pump() {
    if (navigating_ || wiping_ || inFlight_ || pumpScheduled_ || held_ || queue_.empty()) return;
    QString source = QStringLiteral("[");
    std::vector<std::function<void(const QVariant&)>> callbacks;
    qsizetype size = 0;
    while (!queue_.empty()) {
        if (queue_.front().sjis) takeWritePiece();
        if (!callbacks.empty() && size + queue_.front().body.size() > kBatchChars) break;
        Script script = std::move(queue_.front());
        queue_.pop_front();
        size += script.body.size();
        if (!callbacks.empty()) source += QStringLiteral(",\n");
        // A failing step gives null and does not stop the steps after it.
        source += QStringLiteral("(function () { try {\n");
        source += script.body;
        source += QStringLiteral("\n} catch (e) { return null; } })()");
        callbacks.push_back(std::move(script.done));
        if (script.endsBatch) break;
    }
    source += QLatin1Char(']');
    sentSinceTrim_ += source.size();
    inFlight_ = true;
    const unsigned batch = ++batchId_;
    std::weak_ptr<bool> alive = alive_;
    page_->runJavaScript(source, QWebEngineScript::ApplicationWorld,
                         [this, alive, batch, callbacks = std::move(callbacks)](const QVariant& result) {
                             auto flag = alive.lock();
                             if (!flag || !*flag || !inFlight_ || batch != batchId_) return;  // from a page that went
                             inFlight_ = false;
                             const QVariantList values = result.toList();
                             for (size_t i = 0; i < callbacks.size(); ++i)
                                 if (callbacks[i]) callbacks[i](i < size_t(values.size()) ? values[qsizetype(i)] : QVariant());
                             pump();
                             if (!inFlight_ && queue_.empty() && !documentOpen_ && sentSinceTrim_ >= kTrimAfterChars) {
                                 sentSinceTrim_ = 0;
                                 ProgramFreedMemoryReturn().afterGone({});
                             }
                         });
}

void WebEngineBrowser::takeWritePiece() {
    Script& text = queue_.front();
    const std::string& sjis = *text.sjis;
    const size_t from = text.from;
    const size_t end = sjisPieceEnd(sjis, from, kWriteChunk);
    Script piece;
    piece.body = QStringLiteral("document.write(");
    appendJsString(piece.body, sjisToQString(std::string_view(sjis).substr(from, end - from)));
    piece.body += QStringLiteral(");");
    if (end >= sjis.size()) {
        piece.done = std::move(text.done);
        piece.endsBatch = text.endsBatch;
        queue_.pop_front();
    } else {
        text.from = end;
    }
    queue_.push_front(std::move(piece));
}

// What is queued goes once the window's current step has ended, ahead of
// the window's other waiting work (its paint); scripts queued meanwhile go
// with it.
const QEvent::Type kPumpEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

void WebEngineBrowser::pumpSoon() {
    if (pumpScheduled_) return;
    pumpScheduled_ = true;
    QCoreApplication::postEvent(this, new QEvent(kPumpEvent), Qt::HighEventPriority);
}

bool WebEngineBrowser::event(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        // The pointer left the view: no link is under it any more, even when
        // the engine saw no move off the link (a quick move straight out of
        // the view leaves the last move it handled on the link). Our script
        // forgets the link too, so that entering the same link again is
        // reported again. After any report still on its way. Told even when
        // no link was told last: the pointer may have passed through the
        // view before what lay under it there was told, and the handlers
        // may still show what they kept for the last link.
        ++crossings_;
        pointerOut_ = true;
        forgetHoveredLinkInPage();
        later([this] { dispatchHover(BrowserLink{}, true); });
    } else if (event->type() == QEvent::Enter) {
        // The engine follows a pointer that comes in and rests (in one jump
        // from outside the window, or where a popup went from under it) only
        // once it moves again, and may first tell, late, of its leaving
        // before. The page is asked what lies under it. Told even when it is
        // the link told last: the handlers may have kept a popup at the
        // leaving for a pointer that went into it, and the status bar its
        // address.
        pointerOut_ = false;
        askLinkAt(static_cast<QEnterEvent*>(event)->position());
    }
    if (event->type() != kPumpEvent) return QWebEngineView::event(event);
    pumpScheduled_ = false;
    pump();
    return true;
}

void WebEngineBrowser::forgetHoveredLinkInPage() {
    page_->runJavaScript(QStringLiteral("(function () { var z = window.__zavel2; if (z) z.last = ''; return 0; })()"),
                         QWebEngineScript::ApplicationWorld);
}

void WebEngineBrowser::askLinkAt(QPointF at) {
    const qreal zoom = page_->zoomFactor() > 0 ? page_->zoomFactor() : 1.0;
    const unsigned crossing = crossings_;
    const Page* page = page_;
    std::weak_ptr<bool> alive = alive_;
    page_->runJavaScript(QStringLiteral("(function () { var z = window.__zavel2; return z && z.at ? z.at(%1, %2) : null; })()")
                             .arg(at.x() / zoom)
                             .arg(at.y() / zoom),
                         QWebEngineScript::ApplicationWorld, [this, alive, crossing, page](const QVariant& result) {
                             auto flag = alive.lock();
                             // Not once the pointer has left again: the answer
                             // may come after that leaving was told.
                             if (!flag || !*flag || page != page_ || crossing != crossings_ || result.isNull())
                                 return;
                             const QVariantMap o = result.toMap();
                             BrowserLink link;
                             link.href = toSjis(o.value(QStringLiteral("h")).toString());
                             link.url = toSjis(o.value(QStringLiteral("u")).toString());
                             link.text = toSjis(o.value(QStringLiteral("t")).toString());
                             dispatchHover(link, true);
                         });
}

bool WebEngineBrowser::idle() const { return !navigating_ && !wiping_ && queue_.empty() && !inFlight_; }

bool WebEngineBrowser::processPending(int timeoutMs) {
    if (idle()) return true;
    // Held steps go only at the release: nothing to wait for before it.
    if (held_) return false;
    std::weak_ptr<bool> alive = alive_;
    QElapsedTimer clock;
    clock.start();
    // The window must not close under the caller while this loop runs.
    const LiveWaitScope waiting;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        auto flag = alive.lock();
        if (!flag || !*flag || idle() || clock.elapsed() >= timeoutMs) {
            loop.quit();
            return;
        }
        // Called from the handler of a posted event (a worker's synchronize
        // step), this loop would not deliver the events posted before that
        // one: the event source only wakes for new posts. The engine's own
        // work waits among them, and it asks only once, so the load and the
        // scripts waited for would not move until the limit.
        QCoreApplication::sendPostedEvents();
    });
    poll.start(5);
    loop.exec();
    auto flag = alive.lock();
    return flag && *flag && idle();
}

void WebEngineBrowser::afterPending(std::function<void()> done) {
    if (!done) return;
    if (idle()) {
        done();
        return;
    }
    runScript(QStringLiteral("return 0;"), [done = std::move(done)](const QVariant&) { done(); });
}

void WebEngineBrowser::later(std::function<void()> step) {
    QTimer::singleShot(0, this, std::move(step));
}

// --- loads ---

void WebEngineBrowser::setPageScripts(bool on) {
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, on);
}

bool WebEngineBrowser::pageScriptsEnabled() const {
    return page_->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
}

void WebEngineBrowser::startLoad(const QUrl& target, bool approved) {
    const bool blank = isBlankUrl(target);
    if (!approved && !blank) {
        // Asked here rather than when the engine starts the load: a written
        // document is emptied before a web page loads, and a cancelled
        // navigation must leave it as it was.
        BeforeNavigateEvent ev;
        ev.url = toSjis(target.toString());
        if (OnBeforeNavigate2) OnBeforeNavigate2(*this, ev);
        if (ev.cancel) return;
    }
    queue_.clear();  // those scripts were meant for the document that goes
    inFlight_ = false;
    ++batchId_;
    // Only a large document is written on a page of its own.
    if (!(blank && wantLarge_)) usePage(-1);
    documentOpen_ = false;
    hasMark_ = false;
    atCursor_ = false;
    ++documentGeneration_;
    anchor_ = {};
    clearHover();
    target_ = target;
    approved_ = blank ? QUrl() : target;
    navigating_ = true;
    blankRetries_ = 0;
    const unsigned generation = ++loadGeneration_;
    if (blank || pageScriptsEnabled() || !isBlankUrl(page_->url())) {
        wiping_ = false;
        loadNow(target);
        return;
    }
    // A written document is shown and a page with its scripts on comes next:
    // empty the document first, so that nothing in it can run once page
    // scripts are switched on.
    wiping_ = true;
    std::weak_ptr<bool> alive = alive_;
    page_->runJavaScript(QStringLiteral("document.open(); document.close(); 0"), QWebEngineScript::ApplicationWorld,
                         [this, alive, generation](const QVariant&) {
                             auto flag = alive.lock();
                             if (!flag || !*flag || generation != loadGeneration_) return;
                             wiping_ = false;
                             loadNow(target_);
                         });
}

void WebEngineBrowser::loadNow(const QUrl& target) {
    setPageScripts(!isBlankUrl(target));
    page_->load(target);
}

void WebEngineBrowser::onLoadFinished(bool) {
    if (navigating_ && !wiping_) {
        bool done = true;
        if (isBlankUrl(target_) && !isBlankUrl(page_->url())) {
            // Another load ended, not that of the empty page. Wait for ours,
            // or ask again once nothing loads any more; after a few tries the
            // scripts run on what is there rather than wait for ever.
            if (page_->isLoading()) {
                done = false;
            } else if (blankRetries_ < kBlankRetries) {
                ++blankRetries_;
                page_->load(target_);
                done = false;
            }
        }
        if (done) {
            navigating_ = false;
            pump();
        }
    }
    later([this] {
        if (OnDocumentComplete) OnDocumentComplete(*this, locationUrl());
    });
}

void WebEngineBrowser::onRenderProcessGone() {
    // Nothing sent to the dead page comes back; do not wait for it.
    inFlight_ = false;
    ++batchId_;
    documentOpen_ = false;
    hasMark_ = false;
    atCursor_ = false;
    ++documentGeneration_;
    if (wiping_) {
        wiping_ = false;
        loadNow(target_);
    }
}

void WebEngineBrowser::navigate(const std::string& url) {
    const QString text = toQString(url);
    startLoad(text == QLatin1String(kBlankPageUrl) ? blankUrl() : QUrl(text), false);
}

void WebEngineBrowser::navigateAfterClick(const std::string& url) {
    const QString text = toQString(url);
    startLoad(text == QLatin1String(kBlankPageUrl) ? blankUrl() : QUrl(text), true);
}

std::string WebEngineBrowser::locationUrl() const {
    const QUrl url = page_->url();
    if (isBlankUrl(url)) return kBlankPageUrl;
    return toSjis(url.toString());
}

std::string WebEngineBrowser::title() const {
    const QString title = page_->title();
    if (title == kBlankUrlText) return kBlankPageUrl;
    return toSjis(title);
}

PageNavigation judgePageNavigation(ShownPage shown, bool mainFrame, bool readerAsked, bool webAddress) {
    switch (shown) {
    case ShownPage::Written:
        // The reader's clicks come through our listener, never this way:
        // whatever asks here (a refresh, a frame, a form) the page started.
        return PageNavigation::Refuse;
    case ShownPage::Own:
        return mainFrame && readerAsked ? PageNavigation::Ask : PageNavigation::Refuse;
    case ShownPage::Web:
        if (!mainFrame) return PageNavigation::Allow;  // the page's own frames, as any browser has them
        if (readerAsked) return PageNavigation::Ask;
        // Its own redirects, refreshes, scripts and forms: in the tab, on
        // the web, and nothing leaves the tab for them.
        return webAddress ? PageNavigation::Allow : PageNavigation::Refuse;
    }
    return PageNavigation::Refuse;
}

ShownPage WebEngineBrowser::shownPage() const {
    if (target_.isEmpty() || isBlankUrl(target_)) return ShownPage::Written;
    if (target_.scheme().toLatin1() == kScheme) return ShownPage::Own;
    return ShownPage::Web;
}

bool WebEngineBrowser::onNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type, bool mainFrame) {
    if (mainFrame && approved_.isValid() && url == approved_) {
        approved_ = QUrl();
        return true;
    }
    // The empty page when we load it, or when the history leads back to it.
    if (mainFrame && isBlankUrl(url) && (isBlankUrl(target_) || type == QWebEnginePage::NavigationTypeBackForward))
        return true;
    // The engine names a link click; only our listener can tell that the
    // reader made it (a page's script may click a link, or navigate as if).
    const std::string href = hrefOfLastClick(url);
    const bool readerAsked = (type == QWebEnginePage::NavigationTypeLinkClicked && !href.empty()) ||
                             type == QWebEnginePage::NavigationTypeBackForward ||
                             type == QWebEnginePage::NavigationTypeReload;
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    switch (judgePageNavigation(shownPage(), mainFrame, readerAsked, web)) {
    case PageNavigation::Allow: return true;
    case PageNavigation::Refuse: ++refusedUnasked_; return false;
    case PageNavigation::Ask: break;
    }
    BeforeNavigateEvent ev;
    ev.url = toSjis(url.toString());
    ev.href = href;
    if (OnBeforeNavigate2) OnBeforeNavigate2(*this, ev);
    return !ev.cancel;
}

void WebEngineBrowser::onNewWindowRequested(QWebEngineNewWindowRequest& request) {
    // Only a link the reader clicked on a loaded page opens a window. A
    // written document's clicks come through our listener, never this way;
    // a page's own window.open, form or scripted click opens nothing.
    NewWindowEvent ev;
    ev.url = toSjis(request.requestedUrl().toString());
    ev.href = hrefOfLastClick(request.requestedUrl());
    ev.userClick = request.isUserInitiated() && !ev.href.empty();
    if (shownPage() == ShownPage::Written || !ev.userClick) {
        ++refusedUnasked_;
        return;
    }
    if (OnNewWindow2) OnNewWindow2(*this, ev);
    // The request is never adopted as such: a window handed back may already
    // show a page, so it simply loads the address.
    if (!ev.cancel && ev.window && ev.window != this) {
        Browser* window = ev.window;
        const std::string url = ev.url;
        later([this, window, url] { openInWindow(*window, url); });
    }
}

std::string WebEngineBrowser::hrefOfLastClick(const QUrl& url) const {
    if (lastClickHref_.empty() || !lastClickTime_.isValid() || lastClickTime_.elapsed() > kClickMatchMs) return {};
    return url == lastClickUrl_ ? lastClickHref_ : std::string();
}

void WebEngineBrowser::onConsoleMessage(const QString& message) {
    if (!message.startsWith(QChar(1)) || !QStringView(message).mid(1).startsWith(token_)) return;
    const QJsonObject o =
        QJsonDocument::fromJson(QStringView(message).mid(1 + token_.size()).toUtf8()).object();
    const QString kind = o.value(QLatin1String("k")).toString();
    if (kind == QLatin1String("scroll")) {
        scrollTop_ = qRound(o.value(QLatin1String("y")).toDouble());
        anchor_ = ReadingAnchor{o.value(QLatin1String("p")).toInt(), o.value(QLatin1String("o")).toInt()};
        return;
    }
    BrowserLink link;
    link.href = toSjis(o.value(QLatin1String("h")).toString());
    link.url = toSjis(o.value(QLatin1String("u")).toString());
    link.text = toSjis(o.value(QLatin1String("t")).toString());
    if (kind == QLatin1String("hover")) {
        later([this, link] {
            // The page tells of moves late: a link it met before the
            // pointer left the view lies under the pointer no more.
            if (pointerOut_ && !link.empty()) return;
            dispatchHover(link);
        });
    } else if (kind == QLatin1String("focus")) {
        setActiveLinkHref(link.href);
    } else if (kind == QLatin1String("click")) {
        setActiveLinkHref(link.href);
        lastClickUrl_ = QUrl(o.value(QLatin1String("u")).toString());
        lastClickHref_ = link.href;
        lastClickTime_.start();
        LinkClickEvent click;
        click.link = link;
        click.button = o.value(QLatin1String("b")).toInt();
        click.newWindow = o.value(QLatin1String("n")).toBool();
        click.ctrl = o.value(QLatin1String("c")).toBool();
        click.shift = o.value(QLatin1String("s")).toBool();
        click.alt = o.value(QLatin1String("a")).toBool();
        if (o.value(QLatin1String("i")).toBool()) {
            // The page did not navigate; the handlers decide.
            later([this, click] { dispatchLinkClick(click); });
        } else {
            later([this, click] {
                if (OnLinkClick) OnLinkClick(*this, click);
            });
        }
    }
}

// --- the written document ---

void WebEngineBrowser::openDocument() { openDocumentAs(false); }

void WebEngineBrowser::openLargeDocument() { openDocumentAs(true); }

void WebEngineBrowser::openDocumentAs(bool large) {
    const bool samePage = large == (profile_ >= 0);
    if (!samePage && large) usePage(takeLargeProfile());
    wantLarge_ = large;
    if (!samePage || !(isBlankUrl(target_) && (navigating_ || isBlankUrl(page_->url()))))
        startLoad(blankUrl(), false);
    wantLarge_ = false;
    setPageScripts(false);
    documentOpen_ = true;
    hasMark_ = false;
    atCursor_ = false;
    ++documentGeneration_;
    scrollTop_ = 0;
    anchor_ = {};
    clearHover();
    // Sent with what the caller writes next in the same step, as one task of
    // the page: a new document costs one round trip to the engine, not two.
    Script opening;
    opening.body = QStringLiteral("document.open();\n") + QString::fromLatin1(kListenerScript).arg(token_) +
                   QStringLiteral("(true); window.__zavel2.cv = { list: document.getElementsByClassName(") +
                   jsString(postGroupClass()) + QStringLiteral("), cls: ") + jsString(postGroupClass()) +
                   QStringLiteral(", off: ") + jsString(postGroupClass() + QStringLiteral("-off")) +
                   QStringLiteral(", known: 0, fitted: 0, busy: false, live: new Set(), pin: [], gone: 0,"
                                  " width: 0, src: new WeakMap(), swaps: new WeakMap(), inert: null };");
    queue_.push_back(std::move(opening));
    pumpSoon();
}

void WebEngineBrowser::write(const std::string& sjisHtml) {
    if (sjisHtml.empty()) return;
    if (documentOpen_ && sjisHtml.size() > size_t(kWriteChunk)) {
        // Converted piece by piece as the engine takes them (takeWritePiece).
        Script text;
        text.sjis = std::make_shared<const std::string>(sjisHtml);
        queue_.push_back(std::move(text));
        pump();
        return;
    }
    const QString html = toQString(sjisHtml);
    if (!documentOpen_) {
        // document.write on a closed document would start a new, empty one.
        // A document cut at its mark takes the text where its own parser
        // would stand (kWriteAtMarkScript); otherwise the text goes at the
        // end of the body.
        QString source = QStringLiteral("var h = ");
        appendJsString(source, html);
        if (atCursor_) source += QString::fromLatin1(kWriteAtMarkScript);
        source += QStringLiteral(
            "; var t = document.body || document.documentElement;"
            " if (t) t.insertAdjacentHTML('beforeend', h);"
            " var zc = window.__zavel2; if (zc && zc.cv) zc.lay(); return 0;");
        runScript(std::move(source));
        return;
    }
    // No longer than kWriteChunk: one piece.
    QString source = QStringLiteral("document.write(");
    appendJsString(source, html);
    source += QStringLiteral(");");
    runScript(std::move(source));
}

void WebEngineBrowser::holdWrites(bool held) {
    if (held == held_) return;
    held_ = held;
    if (!held_) pump();
}

void WebEngineBrowser::endBatch() {
    if (!queue_.empty()) queue_.back().endsBatch = true;
}

// The mark is a comment node whose text only we know (a post cannot forge
// it), or, in a document cut at its mark, the node written last.
void WebEngineBrowser::markEnd() {
    hasMark_ = false;
    QString source;
    if (documentOpen_) {
        const QString tag = QStringLiteral("zavel2-mark-") + token_;
        source = QStringLiteral("document.write('<!--' + ") + jsString(tag) +
                 QStringLiteral(" + '-->'); var want = ") + jsString(tag) +
                 QStringLiteral("; var n = document; while (n.lastChild) n = n.lastChild;"
                                " var w = document.createTreeWalker(document, NodeFilter.SHOW_COMMENT);"
                                " w.currentNode = n; var m = null;"
                                " for (var k = n; k; k = w.previousNode()) {"
                                " if (k.nodeType === 8 && k.data === want) { m = k; break; } }");
    } else if (atCursor_) {
        // The end of the element the next text would go into.
        source = QStringLiteral("var z0 = window.__zavel2, p = z0 && z0.into, m = null;"
                                " if (p && p.isConnected && p.nodeType === 1) {"
                                " m = document.createComment('zavel2-mark'); p.appendChild(m); }");
    } else {
        return;
    }
    source += QStringLiteral(" var z = window.__zavel2; if (!z) return 0; z.mark = m; return m ? 1 : 0;");
    const unsigned generation = documentGeneration_;
    runScript(std::move(source), [this, generation](const QVariant& result) {
        // Only once the page has it: a mark the page could not set is none.
        if (generation == documentGeneration_ && result.toInt() == 1) hasMark_ = true;
    });
}

bool WebEngineBrowser::cutAtMark() {
    if (!hasMark_) return false;
    documentOpen_ = false;
    atCursor_ = true;
    runScript(QStringLiteral(
        "var z = window.__zavel2, m = z && z.mark;"
        " if (!m || !m.isConnected) { if (z) z.into = null; return 0; }"
        " var e = document.documentElement, r = document.createRange();"
        " r.setStartAfter(m); r.setEnd(e, e.childNodes.length); r.deleteContents();"
        " z.into = m.parentNode; return 1;"));
    return true;
}

void WebEngineBrowser::closeDocument() {
    documentOpen_ = false;
    runScript(QStringLiteral("document.close(); var z = window.__zavel2; if (z && z.cv) z.lay(); return 0;"));
}

QString WebEngineBrowser::postGroupClass() const {
    QString name = QStringLiteral("zavel2-posts-") + token_;
    name.chop(1);  // the token's closing ':'
    return name;
}

std::string WebEngineBrowser::postGroupTag() const {
    // The intrinsic height is a guess for a group never laid out (about five
    // lines a post); "auto" keeps the height a group had once it was shown.
    return "<div class=\"" + toSjis(postGroupClass()) +
           "\" style=\"content-visibility: auto; contain-intrinsic-size: auto " + std::to_string(kPostsPerGroup * 5) +
           "em\">";
}

// --- view ---

void WebEngineBrowser::takePlace(const QVariant& place) {
    const QVariantList p = place.toList();
    if (p.size() != 3) return;
    scrollTop_ = qRound(p[0].toDouble());
    anchor_ = ReadingAnchor{p[1].toInt(), p[2].toInt()};
}

void WebEngineBrowser::scrollToAnchor(const std::string& name) {
    // The elements of that name, in document order, are the engine's own
    // index: no walk over every anchor of a long thread. Only the posts
    // the view comes to are laid out, not those it passes over.
    runScript(QStringLiteral("var z = window.__zavel2; if (!z || !z.anchor) return null;"
                             " var a = z.anchor(") + jsString(toQString(name)) +
                  QStringLiteral("); if (!a) return null; z.hold(a, 0); return z.place();"),
              [this](const QVariant& result) { takePlace(result); });
}

void WebEngineBrowser::setScrollTop(int top) {
    // The offset asked for counts until the page tells the one it took, so
    // a caller reading it back before the script has run keeps the place.
    scrollTop_ = std::max(0, top);
    anchor_ = {};
    runScript(QStringLiteral("window.scrollTo(0, %1); var z = window.__zavel2;"
                             " if (!z || !z.place) return [window.scrollY, 0, 0]; z.lay(); return z.place();")
                  .arg(top),
              [this](const QVariant& result) { takePlace(result); });
}

void WebEngineBrowser::setReadingPlace(int top, const ReadingAnchor& anchor) {
    if (!anchor.known()) {
        setScrollTop(top);
        return;
    }
    // As for an offset: the place asked for counts until the page tells.
    scrollTop_ = std::max(0, top);
    anchor_ = anchor;
    runScript(QStringLiteral("var z = window.__zavel2; if (!z || !z.goTo) { window.scrollTo(0, %1); return null; }"
                             " return z.goTo(%1, %2, %3);")
                  .arg(std::max(0, top))
                  .arg(anchor.post)
                  .arg(anchor.offset),
              [this](const QVariant& result) { takePlace(result); });
}

std::string WebEngineBrowser::selectedText() const { return toSjis(page_->selectedText()); }

void WebEngineBrowser::clearSelection() { page_->triggerAction(QWebEnginePage::Unselect); }

namespace {
WebEngineBrowser::ContextMenuGate& contextMenuGate()
{
    static WebEngineBrowser::ContextMenuGate gate;
    return gate;
}
}  // namespace

void WebEngineBrowser::setContextMenuGate(ContextMenuGate gate) { contextMenuGate() = std::move(gate); }

void WebEngineBrowser::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (contextMenuGate() && !contextMenuGate()(*this, *event))
        return;
    showContextMenu(*event);
}

void WebEngineBrowser::showContextMenu(const QContextMenuEvent& event)
{
    const QPoint at = event.globalPos();
    if (OnContextMenu && OnContextMenu(*this, at.x(), at.y()))
        return;
    const bool web = showsWebPage();
    const bool selection = page_->hasSelection();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("BrowserMenu"));
    if (web) {
        QAction* back = menu->addAction(QStringLiteral("戻る(&B)"), this, [this] { goBack(); });
        back->setEnabled(history()->canGoBack());
        QAction* forward = menu->addAction(QStringLiteral("進む(&F)"), this, [this] { goForward(); });
        forward->setEnabled(history()->canGoForward());
        menu->addAction(QStringLiteral("再読み込み(&R)"), this, [this] { reloadPage(); });
        menu->addSeparator();
    }
    QAction* copy = menu->addAction(QStringLiteral("コピー(&C)"), this, [this] { copySelection(); });
    copy->setEnabled(selection);
    menu->addAction(QStringLiteral("すべて選択(&A)"), this, [this] { selectAll(); });
    menu->popup(at);
}

bool WebEngineBrowser::showsWebPage() const
{
    return !target_.isEmpty() && !isBlankUrl(target_) && target_ != infoUrl();
}

bool WebEngineBrowser::engineActionAllowed(QWebEnginePage::WebAction action) const
{
    switch (action) {
    case QWebEnginePage::Copy:
    case QWebEnginePage::SelectAll:
    case QWebEnginePage::Unselect:
        return true;
    case QWebEnginePage::Back:
    case QWebEnginePage::Forward:
    case QWebEnginePage::Reload:
    case QWebEnginePage::ReloadAndBypassCache:
    case QWebEnginePage::Stop:
        return showsWebPage();
    default:
        return false;
    }
}

void WebEngineBrowser::goBack()
{
    if (showsWebPage()) back();
}

void WebEngineBrowser::goForward()
{
    if (showsWebPage()) forward();
}

void WebEngineBrowser::reloadPage()
{
    if (showsWebPage()) reload();
}

void WebEngineBrowser::copySelection()
{
    if (page_->hasSelection()) page_->triggerAction(QWebEnginePage::Copy);
}

void WebEngineBrowser::selectAll() { page_->triggerAction(QWebEnginePage::SelectAll); }

void WebEngineBrowser::focusDocument() { setFocus(Qt::OtherFocusReason); }
