#include "view/browser/ServerTextView.h"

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
        // A new window from a view with scripts off comes only from a click.
        if ((type == NavigationTypeLinkClicked || type == NavigationTypeTyped || type == NavigationTypeOther) &&
            ServerTextLinkMayLeave(url) && ServerTextOpenLink)
            ServerTextOpenLink(url);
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
// How often in a row the page given is shown again before the view gives up.
constexpr int kShowAgain = 3;
}  // namespace

ServerTextView::ServerTextView(QWidget* parent) : QWebEngineView(parent)
{
    // The engine may start here: the program's own scheme is known to it
    // first, whatever view comes next.
    registerBrowserScheme();
    setPage(new ServerTextPage(this));
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QWebEngineView::loadFinished, this, [this](bool loaded) { keepGivenPage(loaded); });
}

void ServerTextView::showHtml(const std::string& sjisHtml)
{
    html_ = sjisToQString(sjisHtml);
    // Each page given goes by an address of its own, so that the view can
    // tell whether it is the one shown.
    pageUrl_ = QUrl(QStringLiteral("about:blank#%1").arg(++given_));
    retries_ = 0;
    setHtml(html_, pageUrl_);
}

void ServerTextView::keepGivenPage(bool loaded)
{
    if (pageUrl_.isEmpty() || page()->isLoading())
        return;
    const QUrl shown = url();
    if (shown == pageUrl_) {
        retries_ = 0;
        return;
    }
    // A page given before (or the empty one) that has ended loading while
    // the page given since is on its way: that one goes on by itself.
    bool digits = true;
    for (const QChar c : shown.fragment())
        digits = digits && c.isDigit();
    if (loaded && shown.scheme() == QLatin1String("about") && shown.path() == QLatin1String("blank") && digits)
        return;
    if (retries_ >= kShowAgain)
        return;
    ++retries_;
    setHtml(html_, pageUrl_);
}

bool ServerTextLinkMayLeave(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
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
