// The board information window: pages built from hostile server text carry
// no script, pictures only of the allowed kinds and only as data, links
// leave only for http, https and ftp, and the views run no page script.
#include <gtest/gtest.h>

#include <QImage>
#include <QCoreApplication>
#include <QMouseEvent>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include "dialogs/boards/BoardInfoPages.h"
#include "dialogs/boards/TDlgBoardInfo.h"
#include "server/TestBbsServer.h"
#include "support/HostilePages.h"
#include "support/TestSupport.h"

namespace {

using testsupport::kHostileRules;
using testsupport::pageState;

// Waits until the page a view shows is whole: its document holds the rules
// and the text after them, and has loaded (its load event has fired, so
// whatever a script in it would do has been done). A load of the view that
// ends is no sign of it: the blank page the view showed first may end after
// the rules were given, or the engine takes both for one load and tells its
// end before the rules' document is in.
bool rulesPageIsWhole(QWebEngineView* view)
{
    return testsupport::spinUntil([view] {
        bool done = false;
        bool whole = false;
        view->page()->runJavaScript(
            QStringLiteral("document.readyState === 'complete' && !!document.body &&"
                           "document.body.innerText.includes('rules') && document.body.innerText.includes('end')"),
            QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                whole = v.toBool();
                done = true;
            });
        return testsupport::spinUntil([&] { return done; }) && whole;
    });
}

TEST(BoardInfoPagesTest, PicturesOfAllowedKindsOnlyAndAsData)
{
    const struct {
        const char* url;
        const char* ext;
    } cases[] = {
        {"http://h/b/title.GIF", ".gif"}, {"http://h/b/t.jpeg?x=1", ".jpeg"}, {"http://h/b/t.png", ".png"},
        {"http://h/b/title.js", ""},      {"http://h/b/t.exe", ""},           {"http://h/b.d/title", ""},
        {"http://h/b/t.html", ""},        {"t.svg", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(AllowedPictureExtension(c.url), c.ext);
    }

    testsupport::TempDir dir;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(dir.file("title.png")), "PNG"));
    const std::string uri = PictureDataUri(dir.file("title.png"));
    EXPECT_EQ(uri.rfind("data:image/png;base64,", 0), 0u);
    EXPECT_EQ(PictureDataUri(dir.file("title.png"), 10), "");  // over the cap
    testsupport::writeFile(dir.file("title.js"), "alert(1)");
    EXPECT_EQ(PictureDataUri(dir.file("title.js")), "");
    const std::string sign = BoardSignHtml("&TitlePic", uri, "", "");
    EXPECT_EQ(sign, "<img src=\"" + uri + "\" border=0>");
}

TEST(BoardInfoWindowTest, ViewsRunNoScriptAndLinksLeaveOnlyForTheWeb)
{
    auto* info = new TDlgBoardInfo(nullptr, "news", "http://127.0.0.1:9/news/");
    for (QWebEngineView* view : {info->CwbPic, info->CwbLocal}) {
        const QWebEngineSettings* s = view->page()->settings();
        EXPECT_FALSE(s->testAttribute(QWebEngineSettings::JavascriptEnabled));
        EXPECT_FALSE(s->testAttribute(QWebEngineSettings::PluginsEnabled));
        EXPECT_FALSE(s->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
        EXPECT_EQ(view->contextMenuPolicy(), Qt::NoContextMenu);
    }
    const struct {
        const char* url;
        bool leaves;
    } links[] = {{"http://a/", true},  {"https://a/", true},          {"ftp://a/f", true},
                 {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"mailto:a@b", false}};
    for (const auto& l : links)
        EXPECT_EQ(ServerTextLinkMayLeave(QUrl(QString::fromLatin1(l.url))), l.leaves) << l.url;

    // The SETTING.TXT page asks through the given fetch, off the main
    // thread; a failure says so.
    std::atomic<int> asked{0};
    info->fetch = [&](BoardInfoPart part, const std::string& url, IncomingCharset, const std::function<bool()>&) {
        ++asked;
        EXPECT_EQ(part, BoardInfoPart::Settings);
        EXPECT_EQ(url, "http://127.0.0.1:9/news/SETTING.TXT");
        BoardInfoAnswer answer;
        answer.ok = true;
        answer.body = "  BBS_TITLE=news\r\n";
        return answer;
    };
    info->ShowSettingTxt();
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return info->MemSetting->toPlainText() == QStringLiteral("BBS_TITLE=news"); }));
    info->fetch = [&](BoardInfoPart, const std::string&, IncomingCharset, const std::function<bool()>&) {
        BoardInfoAnswer answer;
        answer.why = "HTTP 404";
        return answer;
    };
    info->ShowSettingTxt();
    // The failure says why.
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return info->MemSetting->toPlainText() == QString::fromUtf8("取得出来ませんでした。\nHTTP 404"); }));
    EXPECT_EQ(asked, 1);
    delete info;
}

// Where each navigation goes: only the window's own page loads, every link
// clicked goes out (when it may), and nothing else navigates anywhere.
TEST(BoardInfoWindowTest, NavigationsLoadOnlyTheWindowsOwnPage)
{
    using Page = QWebEnginePage;
    const struct {
        const char* url;
        Page::NavigationType type;
        bool mainFrame;
        bool loads;
        bool opensOutside;
    } cases[] = {
        {"data:text/html;charset=UTF-8,x", Page::NavigationTypeTyped, true, true, false},
        {"about:blank", Page::NavigationTypeOther, true, true, false},
        {"http://a/", Page::NavigationTypeLinkClicked, true, false, true},
        {"http://a/", Page::NavigationTypeLinkClicked, false, false, true},
        {"file:///etc/passwd", Page::NavigationTypeLinkClicked, true, false, false},
        {"http://a/", Page::NavigationTypeTyped, true, false, false},
        {"http://a/", Page::NavigationTypeRedirect, true, false, false},
        {"http://a/frame.html", Page::NavigationTypeOther, false, false, false},
        {"data:text/html,frame", Page::NavigationTypeOther, false, false, false},
        {"http://a/form", Page::NavigationTypeFormSubmitted, true, false, false},
        {"file:///tmp/x.html", Page::NavigationTypeTyped, true, false, false},
    };
    for (const auto& c : cases) {
        std::vector<QUrl> opened;
        const bool loads = ServerTextNavigation(QUrl(QString::fromLatin1(c.url)), c.type, c.mainFrame,
                                               [&](const QUrl& u) { opened.push_back(u); });
        EXPECT_EQ(loads, c.loads) << c.url << " " << c.type;
        EXPECT_EQ(opened.size(), c.opensOutside ? 1u : 0u) << c.url << " " << c.type;
    }
    for (const char* url : {"http://a/p.gif", "https://a/s.css", "file:///etc/passwd", "ftp://a/f"})
        EXPECT_FALSE(ServerTextMayFetch(QUrl(QString::fromLatin1(url)))) << url;
    EXPECT_TRUE(ServerTextMayFetch(QUrl(QStringLiteral("data:image/gif;base64,R0lGOD"))));
}

// The stand-in for a new window opens the reader's click on a link with a
// target, and nothing else that comes to it.
TEST(BoardInfoWindowTest, TheNewWindowStandInOpensOnlyALinkTheReaderClicked)
{
    using Page = QWebEnginePage;
    const struct {
        const char* url;
        Page::NavigationType type;
        bool opens;
    } cases[] = {
        {"http://a/", Page::NavigationTypeLinkClicked, true},
        {"https://a/", Page::NavigationTypeLinkClicked, true},
        {"ftp://a/f", Page::NavigationTypeLinkClicked, true},
        {"file:///etc/passwd", Page::NavigationTypeLinkClicked, false},
        {"javascript:x", Page::NavigationTypeLinkClicked, false},
        {"http://a/", Page::NavigationTypeTyped, false},
        {"http://a/form", Page::NavigationTypeFormSubmitted, false},
        {"http://a/", Page::NavigationTypeBackForward, false},
        {"http://a/", Page::NavigationTypeReload, false},
        {"http://a/", Page::NavigationTypeRedirect, false},
        {"http://a/", Page::NavigationTypeOther, false},
    };
    for (const auto& c : cases) {
        std::vector<QUrl> opened;
        ServerTextNewWindow(QUrl(QString::fromLatin1(c.url)), c.type, [&](const QUrl& u) { opened.push_back(u); });
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url << " " << c.type;
    }
}

using testsupport::AskedFor;

// On the real engine: a header text naming pictures, style sheets, frames,
// video, a style background and an object makes no request at all.
TEST(BoardInfoWindowTest, NothingTheHeaderNamesIsFetched)
{
    testsupport::TempDir site;
    TestBbsServer server(site.path());
    ASSERT_TRUE(server.start());
    const std::string b = server.baseUrl();
    const std::string head =
        "<img src=\"" + b + "/p.gif\"><link rel=stylesheet href=\"" + b + "/s.css\">"
        "<iframe src=\"" + b + "/frame.html\"></iframe><frameset><frame src=\"" + b + "/f2.html\"></frameset>"
        "<video src=\"" + b + "/v.mp4\" autoplay></video><div style=\"background:url(" + b + "/bg.png)\">x</div>"
        "<object data=\"" + b + "/o.swf\"></object><embed src=\"" + b + "/e.swf\">"
        "<meta http-equiv=refresh content=\"0;url=" + b + "/refresh.html\">"
        "<a href=\"" + b + "/link.html\" target=_blank>link</a>";
    std::vector<QUrl> opened;
    const auto systemBrowser = ServerTextOpenLink;
    ServerTextOpenLink = [&](const QUrl& u) { opened.push_back(u); };
    auto* info = new TDlgBoardInfo(nullptr, "news", b + "/news/");
    info->SignPage = BoardSignHtml("&LOCAL", "", "", head);
    QWebEngineProfile* profile = info->CwbPic->page()->profile();
    AskedFor asked;
    profile->setUrlRequestInterceptor(&asked);
    info->show();
    bool loaded = false;
    QObject::connect(info->CwbPic, &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
    ASSERT_TRUE(testsupport::spinUntil([&] { return loaded; }));
    // The engine has asked for everything it asks for of such a page (the
    // frames, objects and the refresh never get as far as a request), the
    // video maybe only after the page has loaded. The page loads only once
    // its pictures and style sheet are answered, so one let through is at
    // the server by now.
    const bool allAsked = testsupport::spinUntil(
        [&] { return asked.has("/p.gif") && asked.has("/s.css") && asked.has("/bg.png") && asked.has("/v.mp4"); });
    profile->setUrlRequestInterceptor(nullptr);
    EXPECT_TRUE(allAsked) << "asked for: " << testing::PrintToString(asked.paths);
    for (const RecordedRequest& r : server.requests())
        ADD_FAILURE() << "fetched " << r.path;
    EXPECT_TRUE(opened.empty()) << "nothing leaves without a click";
    delete info;
    ServerTextOpenLink = systemBrowser;
}
// On the real engine: rules that try every way to run a script run
// nothing, on the sign page and on the rules page alike, with the text
// around them shown as the board wrote it. The views' scripts are off, so
// no filter of the markup stands between: what the rules hold goes in as
// it came. The same page in a view whose scripts are on marks itself, so
// the marks would tell.
TEST(BoardInfoWindowTest, ScriptsInTheRulesRunNowhere)
{
    std::vector<QUrl> opened;
    const auto systemBrowser = ServerTextOpenLink;
    ServerTextOpenLink = [&](const QUrl& u) { opened.push_back(u); };
    auto* info = new TDlgBoardInfo(nullptr, "news", "http://127.0.0.1:9/news/");
    info->SignPage = BoardSignHtml("<html><body>&LOCAL</body></html>", "", "", kHostileRules);
    EXPECT_NE(info->SignPage.find(kHostileRules), std::string::npos) << "the rules go in as they came";
    info->fetch = [](BoardInfoPart, const std::string&, IncomingCharset, const std::function<bool()>&) {
        BoardInfoAnswer answer;
        answer.ok = true;
        answer.body = kHostileRules;
        return answer;
    };
    info->resize(500, 400);
    info->show();
    ASSERT_TRUE(testsupport::spinUntil([&] { return info->CwbPic->showsPageGiven(); }));
    ASSERT_TRUE(rulesPageIsWhole(info->CwbPic));
    info->Pgc->setCurrentWidget(info->CwbLocal);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !info->localRulesHtml().empty() && info->CwbLocal->showsPageGiven(); }));
    ASSERT_TRUE(rulesPageIsWhole(info->CwbLocal));
    EXPECT_NE(info->localRulesHtml().find(kHostileRules), std::string::npos);
    for (QWebEngineView* view : {info->CwbPic, info->CwbLocal}) {
        SCOPED_TRACE(view->objectName().toStdString());
        EXPECT_EQ(pageState(view), "||about:|true");
    }
    // A javascript: link, clicked, goes nowhere either. (The relative link
    // under the refused base takes the view to an empty page of the
    // engine's, or not, as the engine has it; the view's own test follows
    // that road with a real click.) The page runs the click before it is
    // read, in the order they were asked.
    info->CwbLocal->page()->runJavaScript(QStringLiteral("document.getElementById('js').click();"),
                                          QWebEngineScript::ApplicationWorld);
    EXPECT_EQ(pageState(info->CwbLocal), "||about:|true");
    EXPECT_TRUE(opened.empty()) << opened.front().toString().toStdString();
    delete info;

    // The same page where scripts run marks itself.
    QWebEngineView control;
    control.page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    bool controlLoaded = false;
    QObject::connect(&control, &QWebEngineView::loadFinished, [&](bool) { controlLoaded = true; });
    control.setHtml(QString::fromLatin1(kHostileRules), QUrl(QStringLiteral("about:blank")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return controlLoaded; }));
    EXPECT_NE(pageState(&control).find("data-ran-script"), std::string::npos);
    ServerTextOpenLink = systemBrowser;
}

void click(QWidget* input, QPoint pos)
{
    for (const QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton;
        QMouseEvent event(type, QPointF(pos), input->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(input, &event);
        EXPECT_TRUE(testsupport::runPastTimers(50));
    }
}

// On the real engine: a clicked link leaves for the system's browser, one
// with a target window too, and the view stays on its own page.
TEST(BoardInfoWindowTest, ClickedLinksLeaveTargetWindowsIncluded)
{
    std::vector<std::string> opened;
    const auto systemBrowser = ServerTextOpenLink;
    ServerTextOpenLink = [&](const QUrl& u) { opened.push_back(u.toString().toStdString()); };
    auto* info = new TDlgBoardInfo(nullptr, "news", "http://127.0.0.1:9/news/");
    info->SignPage = BoardSignHtml(
        "&LOCAL", "", "",
        "<body style=\"margin:0\"><a href=\"http://127.0.0.1:9/plain\" style=\"display:block;height:100px\">a</a>"
        "<a href=\"http://127.0.0.1:9/blank\" target=\"_blank\" style=\"display:block;height:100px\">b</a></body>");
    info->resize(400, 400);
    bool loaded = false;
    QObject::connect(info->CwbPic, &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
    info->show();
    ASSERT_TRUE(testsupport::spinUntil([&] { return loaded; }));
    QWidget* input = info->CwbPic->focusProxy();
    ASSERT_NE(input, nullptr);
    click(input, QPoint(30, 50));
    ASSERT_TRUE(testsupport::spinUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], "http://127.0.0.1:9/plain");
    click(input, QPoint(30, 150));
    ASSERT_TRUE(testsupport::spinUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened[1], "http://127.0.0.1:9/blank");
    EXPECT_NE(info->CwbPic->url().scheme(), QStringLiteral("http"));
    delete info;
    ServerTextOpenLink = systemBrowser;
}

// On the real engine: a form with a target window that the reader sends
// opens nothing, where a link with a target clicked after it leaves.
TEST(BoardInfoWindowTest, AFormWithATargetWindowOpensNothing)
{
    std::vector<std::string> opened;
    const auto systemBrowser = ServerTextOpenLink;
    ServerTextOpenLink = [&](const QUrl& u) { opened.push_back(u.toString().toStdString()); };
    auto* info = new TDlgBoardInfo(nullptr, "news", "http://127.0.0.1:9/news/");
    info->SignPage = BoardSignHtml(
        "&LOCAL", "", "",
        "<body style=\"margin:0\"><form action=\"http://127.0.0.1:9/form\" target=\"_blank\">"
        "<input type=submit value=s style=\"display:block;margin:0;width:200px;height:100px\"></form>"
        "<a href=\"http://127.0.0.1:9/blank\" target=\"_blank\" style=\"display:block;height:100px\">b</a></body>");
    info->resize(400, 400);
    bool loaded = false;
    QObject::connect(info->CwbPic, &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
    info->show();
    ASSERT_TRUE(testsupport::spinUntil([&] { return loaded; }));
    QWidget* input = info->CwbPic->focusProxy();
    ASSERT_NE(input, nullptr);
    click(input, QPoint(30, 50));
    // The link clicked after the form comes to the stand-in after it.
    click(input, QPoint(30, 150));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1:9/blank"});
    EXPECT_NE(info->CwbPic->url().scheme(), QStringLiteral("http"));
    delete info;
    ServerTextOpenLink = systemBrowser;
}

}  // namespace

