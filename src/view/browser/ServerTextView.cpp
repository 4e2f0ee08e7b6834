#include "view/browser/ServerTextView.h"

#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include "platform/Sjis.h"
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

ServerTextView::ServerTextView(QWidget* parent) : QWebEngineView(parent)
{
    // The engine may start here: the program's own scheme is known to it
    // first, whatever view comes next.
    registerBrowserScheme();
    setPage(new ServerTextPage(this));
    setContextMenuPolicy(Qt::NoContextMenu);
}

void ServerTextView::showHtml(const std::string& sjisHtml)
{
    setHtml(sjisToQString(sjisHtml), QUrl(QStringLiteral("about:blank")));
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
