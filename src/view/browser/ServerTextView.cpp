#include "view/browser/ServerTextView.h"

#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include "platform/text/Sjis.h"
#include "shared/desktop/OutsideLaunch.h"
#include "view/browser/WebEngineBrowser.h"

namespace {

// Stops every request of the view but the page it was given.
class NothingLeaves : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!ServerTextMayFetch(info.requestUrl()))
            info.block(true);
    }
};

// Stands in for the window a link with a target would open: the link goes
// to the system's browser instead, and the stand-in goes.
class LinkCatcher : public QWebEnginePage {
public:
    explicit LinkCatcher(QObject* parent) : QWebEnginePage(parent) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override
    {
        ServerTextNewWindow(url, type, ServerTextOpenLink);
        deleteLater();
        return false;
    }
};

class ServerTextPage : public QWebEnginePage {
public:
    explicit ServerTextPage(QObject* parent) : QWebEnginePage(parent)
    {
        QWebEngineSettings* s = settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        setUrlRequestInterceptor(new NothingLeaves(this));
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        return ServerTextNavigation(url, type, isMainFrame, ServerTextOpenLink);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return new LinkCatcher(this); }
};

}  // namespace

std::function<void(const QUrl&)> ServerTextOpenLink = [](const QUrl& url) {
    OpenWithDesktop(url, qstringToSjis(url.toString()));
};

namespace {
// How often the page given is given again where the engine ended its load
// without showing it or left it; after that the view stays where the engine
// left it (a page that took the view away each time it was shown would
// otherwise be shown for ever).
constexpr int kShowAgain = 3;
}  // namespace

ServerTextView::ServerTextView(QWidget* parent) : QWebEngineView(parent)
{
    // The engine may start here: the program's own scheme is known to it
    // first, whatever view comes next.
    registerBrowserScheme();
    setPage(new ServerTextPage(this));
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QWebEngineView::loadFinished, this, [this](bool) { askWhatIsShown(); });
}

// The engine answers what it was asked as the view goes, before the view
// is gone: those answers find nobody.
ServerTextView::~ServerTextView()
{
    *alive_ = false;
}

void ServerTextView::showHtml(const std::string& sjisHtml)
{
    html_ = sjisToQString(sjisHtml);
    // Each page given goes by an address of its own, so that the page shown
    // tells which one it is.
    pageUrl_ = QUrl(QStringLiteral("about:blank#%1").arg(++given_));
    shown_ = false;
    retries_ = 0;
    setHtml(html_, pageUrl_);
}

// What the view shows is asked of its document, each time the engine has
// ended its loads: neither the view's address nor the engine's word on a
// load tells it. After a load of a page given again the view names the data
// address the page came in; a page given while another was loading may end
// with one word, for the first. A navigation the view refused replaced
// nothing. The page given is given again where the engine ended its load
// without showing it, or took the view elsewhere by itself: a link to an
// address the engine blocks (a relative one under a base it refuses) goes
// to an empty page of the engine's, and the view is never asked.
void ServerTextView::askWhatIsShown()
{
    if (pageUrl_.isEmpty() || page()->isLoading())
        return;
    const unsigned asked = given_;
    page()->runJavaScript(QStringLiteral("document.URL"),
                          QWebEngineScript::ApplicationWorld,
                          [view = this, alive = alive_, asked](const QVariant& address) {
                              if (*alive && view->given_ == asked)
                                  view->takeWhatIsShown(address.toString());
                          });
}

void ServerTextView::takeWhatIsShown(const QString& address)
{
    if (address == pageUrl_.toString()) {
        shown_ = true;
        return;
    }
    // No answer: there was no document to ask; nothing is known.
    if (address.isEmpty() || page()->isLoading() || retries_ >= kShowAgain)
        return;
    shown_ = false;
    ++retries_;
    setHtml(html_, pageUrl_);
}

bool ServerTextLinkMayLeave(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
}

void ServerTextNewWindow(const QUrl& url, QWebEnginePage::NavigationType type,
                         const std::function<void(const QUrl&)>& openOutside)
{
    if (type == QWebEnginePage::NavigationTypeLinkClicked && ServerTextLinkMayLeave(url) && openOutside)
        openOutside(url);
}

bool ServerTextMayFetch(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("data") || url.toString() == QLatin1String("about:blank");
}

bool ServerTextNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame,
                          const std::function<void(const QUrl&)>& openOutside)
{
    if (type == QWebEnginePage::NavigationTypeLinkClicked) {
        if (ServerTextLinkMayLeave(url) && openOutside)
            openOutside(url);
        return false;
    }
    // The page is the one the view was given; no frame, refresh or form
    // loads anything else.
    return isMainFrame && ServerTextMayFetch(url) &&
           (type == QWebEnginePage::NavigationTypeTyped || type == QWebEnginePage::NavigationTypeOther ||
            type == QWebEnginePage::NavigationTypeReload);
}
