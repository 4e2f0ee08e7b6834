// The browser over the real Qt WebEngine (offscreen): links reported with
// their href as written, navigation asked about, selections, and only the
// program's own menus.
#include "support/PageScript.h"
#include "WebEngineBrowserFixture.h"
#include "view/browser/WebEngineBrowser.h"

#include "platform/jobs/Worker.h"
#include "shared/settings/Settings.h"
#include "server/TestBbsServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QApplication>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <algorithm>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

using namespace webenginetest;

TEST_F(WebEngineBrowserTest, HoverAndClickReportTheHrefAsWritten) {
    browser.openDocument();
    browser.write("<html><body style=\"font-size:40px\">"
                  "<a href=\"ID:AbC/\" target=_blank>ID:</a><br>"
                  "<a href=\"../test/read.cgi/x/1/2\" target=\"_blank\">&gt;&gt;2</a><br>"
                  "<a href=\"menu:5\">5</a><br><p>plain</p></body></html>");
    browser.closeDocument();
    ASSERT_TRUE(browser.processPending(kLiveness));
    QWidget* input = browser.focusProxy();
    ASSERT_NE(input, nullptr);

    const QPoint id = linkCentre(0);
    mouseMove(input, id);
    ASSERT_TRUE(sawEvent("status ID:AbC/"));
    EXPECT_EQ(browser.hoveredLink().href, "ID:AbC/");
    EXPECT_EQ(browser.hoveredLink().text, "ID:");
    mouseClick(input, id);
    ASSERT_TRUE(sawEvent("newWindow ID:AbC/"));
    EXPECT_TRUE(sawEvent("click ID:AbC/ new"));
    EXPECT_EQ(browser.activeLinkHref(), "ID:AbC/");

    const QPoint relative = linkCentre(1);
    mouseMove(input, relative);
    ASSERT_TRUE(sawEvent("status ../test/read.cgi/x/1/2"));
    mouseClick(input, relative);
    ASSERT_TRUE(sawEvent("newWindow ../test/read.cgi/x/1/2"));

    // A plain link asks before it navigates; cancelled, the document stays.
    const QPoint menu = linkCentre(2);
    mouseMove(input, menu);
    mouseClick(input, menu);
    ASSERT_TRUE(sawEvent("before menu:5 href=menu:5"));
    EXPECT_EQ(browser.locationUrl(), kBlankPageUrl);
    EXPECT_EQ(evaluate(browser, "document.links.length").toInt(), 3);

    // Off the links the status text empties.
    const QVariantList p = evaluate(browser, "(function () { var b = document.getElementsByTagName('p')[0]"
                                             ".getBoundingClientRect(); return [b.left + 5, b.top + b.height / 2]; })()")
                               .toList();
    ASSERT_EQ(p.size(), 2);
    mouseMove(input, QPoint(qRound(p[0].toDouble()), qRound(p[1].toDouble())));
    ASSERT_TRUE(sawEvent("status "));
    EXPECT_TRUE(browser.hoveredLink().empty());
}

// The page tells of the pointer's moves late. A link it tells of after the
// view heard the pointer leave lies under the pointer no more: the view
// tells of no link until the pointer comes back, and then of the link
// under it.
TEST_F(WebEngineBrowserTest, ALinkToldAfterThePointerLeftIsNotUnderIt) {
    browser.openDocument();
    browser.write("<html><body style=\"font-size:40px\"><a href=\"http://example.com/a\">a</a><p>plain</p></body></html>");
    browser.closeDocument();
    ASSERT_TRUE(browser.processPending(kLiveness));
    QWidget* input = browser.focusProxy();
    ASSERT_NE(input, nullptr);
    const QPoint a = linkCentre(0);
    mouseMove(input, a);
    ASSERT_TRUE(sawEvent("status http://example.com/a"));

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&browser, &leave);
    ASSERT_TRUE(sawEvent("status "));
    events.clear();
    // The page's word of the link comes after the leaving; a click the
    // page tells of after it shows that the word has been heard.
    evaluate(browser, "var a = document.links[0]; a.dispatchEvent(new MouseEvent('mouseover', {bubbles: true}));"
                      " a.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, button: 0})); 0");
    ASSERT_TRUE(sawEvent("click http://example.com/a"));
    EXPECT_EQ(std::count(events.begin(), events.end(), "status http://example.com/a"), 0);
    EXPECT_TRUE(browser.hoveredLink().empty());

    // Back onto the link.
    QEnterEvent enter{QPointF(a), QPointF(a), browser.mapToGlobal(QPointF(a))};
    QCoreApplication::sendEvent(&browser, &enter);
    ASSERT_TRUE(sawEvent("status http://example.com/a"));
    EXPECT_EQ(browser.hoveredLink().href, "http://example.com/a");
}

TEST_F(WebEngineBrowserTest, AllowedClickNavigatesWithoutAskingTwice) {
    browser.openDocument();
    browser.write("<a href=\"http://127.0.0.1:9/x\">x</a>");
    browser.closeDocument();
    int asked = 0;
    browser.OnBeforeNavigate2 = [&](Browser&, BeforeNavigateEvent& e) {
        ++asked;
        events.push_back("before " + e.url + " href=" + e.href);
    };
    evaluate(browser, "document.links[0].click(); 0");
    ASSERT_TRUE(sawEvent("before http://127.0.0.1:9/x href=http://127.0.0.1:9/x"));
    ASSERT_TRUE(waitUntil([&] { return browser.locationUrl() == "http://127.0.0.1:9/x"; }));
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_EQ(asked, 1);
}

TEST_F(WebEngineBrowserTest, SelectionIsReadAsShiftJis) {
    browser.openDocument();
    browser.write("<p id=\"s\">\x83\x58\x83\x8c\x83\x62\x83\x68</p>");  // スレッド
    browser.closeDocument();
    evaluate(browser, "window.getSelection().selectAllChildren(document.getElementById('s')); 0");
    ASSERT_TRUE(waitUntil([&] { return !browser.selectedText().empty(); }));
    EXPECT_EQ(browser.selectedText(), "\x83\x58\x83\x8c\x83\x62\x83\x68");
}

TEST_F(WebEngineBrowserTest, WebPageNavigationAsksAndMaySwitchPageScriptsOn) {
    browser.openDocument();
    browser.write(post(1, "kept"));
    browser.closeDocument();
    ASSERT_TRUE(browser.processPending(kLiveness));

    // Cancelled: the written document stays as it was.
    browser.navigate("http://127.0.0.1:9/");
    ASSERT_TRUE(sawEvent("before http://127.0.0.1:9/ href="));
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_EQ(browser.locationUrl(), kBlankPageUrl);
    EXPECT_EQ(evaluate(browser, "document.getElementsByTagName('dl').length").toInt(), 1);

    // Allowed: a web page loads with its scripts on; a new written document
    // turns them off again.
    browser.OnBeforeNavigate2 = nullptr;
    std::string completed;
    browser.OnDocumentComplete = [&](Browser&, const std::string& url) { completed = url; };
    browser.navigate("data:text/html,<title>web</title><script>document.title='ran'</script>");
    ASSERT_TRUE(waitUntil([&] { return browser.title() == "ran"; }));
    EXPECT_TRUE(browser.pageScriptsEnabled());
    ASSERT_TRUE(waitUntil([&] { return completed.rfind("data:", 0) == 0; }));

    browser.openDocument();
    browser.write("<title>thread</title><script>document.title='ran again'</script>");
    browser.closeDocument();
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_FALSE(browser.pageScriptsEnabled());
    EXPECT_EQ(browser.locationUrl(), kBlankPageUrl);
    // A script in the written text would have run as it was written.
    EXPECT_EQ(evaluate(browser, "document.title").toString(), QStringLiteral("thread"));
    EXPECT_TRUE(waitUntil([&] { return browser.title() == "thread"; })) << browser.title();
}

TEST_F(WebEngineBrowserTest, WebPageLinkIsAskedAboutWithItsHref) {
    browser.OnBeforeNavigate2 = nullptr;
    browser.navigate("data:text/html,<body style='font-size:40px'><a href='HTTP://127.0.0.1:9/AbC'>go</a></body>");
    ASSERT_TRUE(browser.processPending(kLiveness));
    ASSERT_TRUE(browser.pageScriptsEnabled());
    browser.OnBeforeNavigate2 = [this](Browser&, BeforeNavigateEvent& e) {
        events.push_back("before " + e.url + " href=" + e.href);
        e.cancel = true;
    };
    const QPoint link = linkCentre(0);
    mouseMove(browser.focusProxy(), link);
    ASSERT_TRUE(sawEvent("status HTTP://127.0.0.1:9/AbC"));
    mouseClick(browser.focusProxy(), link);
    ASSERT_TRUE(sawEvent("before http://127.0.0.1:9/AbC href=HTTP://127.0.0.1:9/AbC"));
    EXPECT_TRUE(sawEvent("click HTTP://127.0.0.1:9/AbC"));
    EXPECT_EQ(browser.locationUrl().rfind("data:", 0), 0u);
}

// What a page starts by itself, with nobody clicking: a refresh, a frame, an
// object, a script's move, window or click, a form sent by a script. A
// written document moves nowhere and loads no frame; a web page goes on by
// itself only in place and only on the web. Nobody is asked to open
// anything (the handlers that would open a browser, a mail program or a
// tab), and the address named sees no request but the one a web page went
// on to. (A mail or ftp address that a page moves to by itself the engine
// drops before it asks.)
TEST_F(WebEngineBrowserTest, APageMovesNowhereByItselfAndOpensNothing) {
    testsupport::TempDir elsewhereRoot;
    TestBbsServer elsewhere(elsewhereRoot.path());
    ASSERT_TRUE(elsewhere.start());
    TestBbsServer site(testsupport::fixturePath("bbs"));  // serves the web pages
    ASSERT_TRUE(site.start());
    const std::string b = elsewhere.baseUrl();
    elsewhere.setCanned("/next.html", CannedAnswer{200, {{"Content-Type", "text/html"}}, "next"});
    bool programLoad = false;
    std::vector<std::string> asked;
    browser.OnBeforeNavigate2 = [&](Browser&, BeforeNavigateEvent& e) {
        if (!programLoad) asked.push_back("before " + e.url);
    };
    browser.OnNewWindow2 = [&](Browser&, NewWindowEvent& e) {
        asked.push_back("window " + e.url);
        e.cancel = true;
    };
    const struct {
        const char* what;
        bool web;           // in a web page (scripts on), else in a written document
        std::string html;
        std::string lands;  // where the page goes on to by itself; "" nowhere
    } cases[] = {
        {"a written refresh", false, "<meta http-equiv=refresh content=\"0;url=" + b + "/refresh.html\">x", ""},
        {"a written frame", false, "<iframe src=\"" + b + "/frame.html\"></iframe>", ""},
        {"a written object", false, "<object type=\"text/html\" data=\"" + b + "/object.html\"></object>", ""},
        {"a written embed", false, "<embed type=\"text/html\" src=\"" + b + "/embed.html\">", ""},
        {"a web page's window", true, "<script>window.open('" + b + "/window.html');</script>", ""},
        {"a web page's click on a link with a target", true,
         "<a id=a target=_blank href=\"" + b + "/target.html\">a</a><script>document.getElementById('a').click();</script>",
         ""},
        {"a web page's refresh on the web", true, "<meta http-equiv=refresh content=\"0;url=" + b + "/next.html\">x",
         b + "/next.html"},
        {"a web page's script to the web", true, "<script>location.href = '" + b + "/next.html?2';</script>",
         b + "/next.html?2"},
        {"a web page's script to the web once loaded", true,
         "<script>window.onload = function () { setTimeout(function () { location.href = '" + b +
             "/next.html?4'; }, 0); };</script>",
         b + "/next.html?4"},
        {"a web page's script clicking a link", true,
         "<a id=a href=\"" + b + "/next.html?5\">a</a><script>document.getElementById('a').click();</script>",
         b + "/next.html?5"},
        {"a web page's form sent by its script", true,
         "<form action=\"" + b + "/next.html\"><input name=q value=3></form><script>document.forms[0].submit();</script>",
         b + "/next.html?q=3"},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        const int refused = browser.refusedUnasked();
        const size_t before = elsewhere.requests().size();
        if (c.web) {
            const std::string path = "/page" + std::to_string(row++) + ".html";
            site.setCanned(path, CannedAnswer{200, {{"Content-Type", "text/html"}}, "<html><body>" + c.html + "</body></html>"});
            programLoad = true;
            browser.navigate(site.url(path));
            programLoad = false;
        } else {
            browser.openDocument();
            browser.write(c.html);
            browser.closeDocument();
        }
        // The page has tried: the try was refused, somebody was asked, or
        // the page went somewhere.
        ASSERT_TRUE(waitUntil([&] {
            return browser.refusedUnasked() > refused || !asked.empty() ||
                   (c.lands.empty() ? elsewhere.requests().size() > before : browser.locationUrl() == c.lands);
        }));
        ASSERT_TRUE(browser.processPending(kLiveness));
        EXPECT_TRUE(asked.empty()) << testing::PrintToString(asked);
        const std::vector<RecordedRequest> requests = elsewhere.requests();
        if (c.lands.empty()) {
            EXPECT_GT(browser.refusedUnasked(), refused);
            EXPECT_EQ(requests.size(), before) << requests.back().path;
            if (!c.web) {
                EXPECT_EQ(browser.locationUrl(), kBlankPageUrl);
            }
        } else {
            EXPECT_EQ(browser.locationUrl(), c.lands);
            for (size_t i = before; i < requests.size(); ++i)
                EXPECT_TRUE(requests[i].path == "/next.html" || requests[i].path == "/favicon.ico") << requests[i].path;
        }
    }
}

// The reader's own click on a web page's link with a target asks for a
// window, with the link's href.
TEST_F(WebEngineBrowserTest, AWebPagesLinkWithATargetClickedByTheReaderAsksForAWindow) {
    browser.OnBeforeNavigate2 = nullptr;
    browser.navigate("data:text/html,<body style='font-size:40px'><a href='http://127.0.0.1:9/W' target=_blank>go</a></body>");
    ASSERT_TRUE(browser.processPending(kLiveness));
    ASSERT_TRUE(browser.pageScriptsEnabled());
    const QPoint link = linkCentre(0);
    mouseMove(browser.focusProxy(), link);
    ASSERT_TRUE(sawEvent("status http://127.0.0.1:9/W"));
    mouseClick(browser.focusProxy(), link);
    ASSERT_TRUE(sawEvent("newWindow http://127.0.0.1:9/W"));
    EXPECT_EQ(browser.refusedUnasked(), 0);
}

TEST_F(WebEngineBrowserTest, SelectionCanBeEmptied) {
    browser.openDocument();
    browser.write("<p id=\"s\">abc</p>");
    browser.closeDocument();
    evaluate(browser, "window.getSelection().selectAllChildren(document.getElementById('s')); 0");
    ASSERT_TRUE(waitUntil([&] { return !browser.selectedText().empty(); }));
    browser.clearSelection();
    EXPECT_TRUE(waitUntil([&] { return browser.selectedText().empty(); }));
}

// The engine's direct request for its context menu, as the engine makes it.
struct MenuProbe : WebEngineBrowser {
    using WebEngineBrowser::contextMenuEvent;
};

TEST_F(WebEngineBrowserTest, TheEnginesMenuAsksTheGateFirst) {
    MenuProbe probe;
    std::vector<QPoint> asked;
    WebEngineBrowser::setContextMenuGate([&](WebEngineBrowser& b, const QContextMenuEvent& e) {
        EXPECT_EQ(&b, &probe);
        asked.push_back(e.pos());
        return false;  // held back
    });
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 6), probe.mapToGlobal(QPoint(5, 6)));
    probe.contextMenuEvent(&request);
    WebEngineBrowser::setContextMenuGate({});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], QPoint(5, 6));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no menu showed";
}

namespace {
QMenu* shownMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
void closeMenus() {
    while (QWidget* w = QApplication::activePopupWidget()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
QStringList menuTexts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) out << a->text();
    return out;
}
}  // namespace

TEST_F(WebEngineBrowserTest, OnlyTheProgramsOwnMenusEverShow) {
    MenuProbe probe;
    probe.resize(400, 300);
    probe.show();
    probe.openDocument();
    probe.write("<html><body>" + post(1, "some text") + "</body></html>");
    probe.closeDocument();
    ASSERT_TRUE(probe.processPending(kLiveness));
    const QPoint at(10, 10);
    auto ask = [&] {
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, probe.mapToGlobal(at));
        probe.contextMenuEvent(&request);
    };

    // Nothing selected in a written document: the small menu of our own, in
    // Japanese, copy greyed; select all selects the document.
    const QStringList items{QStringLiteral("コピー(&C)"), QStringLiteral("すべて選択(&A)")};
    ask();
    QMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("BrowserMenu"));
    EXPECT_EQ(menuTexts(menu), items);
    EXPECT_FALSE(menu->actions().front()->isEnabled());
    menu->actions().back()->trigger();
    closeMenus();
    ASSERT_TRUE(waitUntil([&] { return !probe.selectedText().empty(); }));

    // Selected text: copy can be chosen.
    ask();
    menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(menu), items);
    EXPECT_TRUE(menu->actions().front()->isEnabled());
    closeMenus();

    // A handler's menu stands in for it.
    int asked = 0;
    probe.OnContextMenu = [&](Browser&, int, int) {
        ++asked;
        return true;
    };
    ask();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

