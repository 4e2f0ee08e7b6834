// The engine's profiles and the program's own scheme: the empty page, the
// information page and the help pages every browser's page may show, the
// one profile all browsers share and those a large document has to itself.
#include "view/browser/WebEngineProfiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include "platform/desktop/FontAliases.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/settings/AppEnvironment.h"
#include "shared/settings/Settings.h"
#include "view/browser/SkinFileFilter.h"
#include "view/browser/WebEngineBrowser.h"

namespace webengine {

const QByteArray kScheme = "zavel2";
const QString kBlankUrlText = QStringLiteral("zavel2:blank");
const QUrl& blankUrl() {
    static const QUrl url(kBlankUrlText);
    return url;
}
bool isBlankUrl(const QUrl& url) { return url == blankUrl(); }
const QUrl& infoUrl() {
    static const QUrl url(QString::fromLatin1(kInformationPageUrl));
    return url;
}

}  // namespace webengine

using namespace webengine;

namespace {

// The information page: the program's own, with nothing to load from elsewhere.
QByteArray informationPage() {
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>インフォメーション</title></head>"
                          "<body><h3>Zavel2</h3><p>インフォメーション</p></body></html>")
        .toUtf8();
}

// Serves the empty page, the information page and the help pages (topics of
// the fixed list only); any other address of the scheme does not exist.
class BlankPageHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const bool blank = isBlankUrl(job->requestUrl());
        QByteArray page;
        if (blank) {
            page = QByteArray("<html><head></head><body></body></html>");
        } else if (job->requestUrl() == infoUrl()) {
            page = informationPage();
        } else {
            const std::string topic = helpTopicOfUrl(job->requestUrl().toString().toStdString());
            const std::string html = topic.empty() ? std::string() : helpPageHtml(topic);
            if (html.empty()) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            page = QByteArray(html.data(), static_cast<qsizetype>(html.size()));
        }
        auto* body = new QBuffer(job);  // the job owns it
        body->setData(page);
        job->reply(blank ? QByteArray("text/html") : QByteArray("text/html;charset=utf-8"), body);
    }
};

// A file reaches a page only from the skin folder, where a skin's <SKINURL/>
// and <MODULEURL/> point: a post's picture or link never reads the disk.
class SkinFilesOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0) return;
        if (!skinFolderServes(Cfg.SkinPath, url)) info.block(true);
    }
};

QWebEngineProfile* newBrowserProfile() {
    registerBrowserScheme();
    auto* profile = new QWebEngineProfile(QCoreApplication::instance());  // no storage name: off the record
    profile->installUrlSchemeHandler(kScheme, new BlankPageHandler(profile));
    profile->setUrlRequestInterceptor(new SkinFilesOnly(profile));
    // Text that names no font (a skin's <basefont> is not honoured)
    // takes the skins' Gothic, as on the boards' home platform, so that
    // ASCII art lines up there too.
    QWebEngineSettings* settings = profile->settings();
    settings->setFontFamily(QWebEngineSettings::StandardFont, defaultGothicFamily());
    settings->setFontFamily(QWebEngineSettings::SansSerifFont, defaultGothicFamily());
    return profile;
}

// Profiles of their own for large documents. The engine never lets the
// pages of two profiles share a renderer process, whatever else the program
// asks for (every page of the own scheme sharing one process keeps small
// tabs cheap), so a large document's page on a profile of its own has a
// process of its own, which ends when that page goes: the heap the document
// grew goes back to the system with it. A process shared with other
// documents keeps its heap after a document is dropped.
//
// A few profiles, made when first needed and kept: a free one is taken, the
// one freed longest ago first, so that a new document does not meet a
// process still on its way out; with all in use, the least used is shared.
constexpr int kLargeDocumentProfiles = 4;
struct LargeProfile {
    QPointer<QWebEngineProfile> profile;
    int users = 0;
    quint64 freedAt = 0;
};
LargeProfile* largeProfiles() {
    static LargeProfile pool[kLargeDocumentProfiles];
    return pool;
}
quint64& largeProfileClock() {
    static quint64 clock = 0;
    return clock;
}

}  // namespace

QByteArray withEngineFlag(const QByteArray& flags, const QByteArray& name, const QByteArray& flag) {
    if (flags.contains(name)) return flags;
    QByteArray out = flags.trimmed();
    if (!out.isEmpty()) out += ' ';
    return out + flag;
}

QByteArray withoutScriptCache(const QByteArray& flags) {
    // The engine takes one --js-flags, the last: a second one of ours
    // would undo the user's.
    return withEngineFlag(flags, "--js-flags", "--js-flags=--no-compilation-cache");
}

void dropScriptCache() {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", withoutScriptCache(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}

void registerBrowserScheme() {
    static bool done = false;
    if (done) return;
    done = true;
    dropScriptCache();
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Not a local scheme: a local one could not show pictures from the web
    // in a post, and a secure one would have their http addresses upgraded.
    // The page itself is empty, so a web page that links to it learns
    // nothing. It may load local files, so that a skin's pictures, styles
    // and modules come from the skin folder; the profile lets no other file
    // through (SkinFilesOnly).
    scheme.setFlags(QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

namespace webengine {

QWebEngineProfile* largeProfile(int index) { return largeProfiles()[index].profile.data(); }

int takeLargeProfile() {
    LargeProfile* pool = largeProfiles();
    int best = 0;
    for (int i = 1; i < kLargeDocumentProfiles; ++i) {
        const LargeProfile& a = pool[i];
        const LargeProfile& b = pool[best];
        if (a.users < b.users || (a.users == b.users && a.freedAt < b.freedAt)) best = i;
    }
    if (!pool[best].profile) pool[best].profile = newBrowserProfile();
    ++pool[best].users;
    return best;
}

void freeLargeProfile(int index) {
    if (index < 0 || index >= kLargeDocumentProfiles) return;
    LargeProfile& p = largeProfiles()[index];
    if (p.users > 0) --p.users;
    p.freedAt = ++largeProfileClock();
}

}  // namespace webengine

QWebEngineProfile* browserProfile() {
    static QPointer<QWebEngineProfile> profile;
    if (!profile) profile = newBrowserProfile();
    return profile;
}
