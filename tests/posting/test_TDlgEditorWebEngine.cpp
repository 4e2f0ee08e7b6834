// The compose window on the real browser: what the user typed shows as text
// in the preview, and nothing typed runs as a script; the board's rules show
// as every board text does, loading nothing they name and leaving the
// window only by the reader's click.
#include "support/HostilePages.h"
#include "support/PageScript.h"
#include "model/ModelFixture.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include "posting/TDlgEditor.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/desktop/OutsideLaunch.h"
#include "view/browser/ServerTextView.h"
#include "view/browser/WebEngineBrowser.h"

using namespace modeltest;
using testsupport::spinUntil;

namespace {

using testsupport::evaluate;

class EditorWebEngineTest : public ModelFixture {};

TEST_F(EditorWebEngineTest, ThePreviewShowsMarkupAsTextAndRunsNoScript)
{
    registerBrowserScheme();
    makeModel();
    TCh2Board* board = TCh2Board::Create("http://h.2ch.net/news/", "News", "", &mainNet());
    TCh2Thread::Create("http://h.2ch.net/news/dat/1000000009.dat", board);  // keeps the board
    TCh2Thread* t = TCh2Thread::Create("http://h.2ch.net/news/dat/1000000001.dat", board);
    QPointer<TDlgEditor> w = new TDlgEditor(t);
    w->resize(500, 500);
    w->show();
    auto* preview = dynamic_cast<WebEngineBrowser*>(w->PreBrowser);
    ASSERT_NE(preview, nullptr);
    w->MemEditer->setPlainText(QStringLiteral("<img src=x onerror=\"document.title='ran'\">a<b>b"));
    ASSERT_TRUE(spinUntil(
        [&] { return evaluate(*preview, QStringLiteral("document.body ? document.body.innerText : ''"))
                         .toString()
                         .contains(QStringLiteral("a<b>b")); }));
    // Any picture has failed (it turns complete as its error event is
    // queued); a script after that runs once the event has gone out.
    ASSERT_TRUE(spinUntil([&] {
        return evaluate(*preview, QStringLiteral("Array.prototype.every.call(document.images, function (i) {"
                                                 " return i.complete; })"))
            .toBool();
    }));
    EXPECT_NE(evaluate(*preview, QStringLiteral("document.title")).toString(), QStringLiteral("ran"));
    EXPECT_EQ(evaluate(*preview, QStringLiteral("document.getElementsByTagName('img').length")).toInt(), 0);
    EXPECT_FALSE(preview->pageScriptsEnabled());
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every road out of the program, noted: the desktop's opener and the
// outside browser (the built-in one goes there too while no pane hosts it).
struct RoadsOut {
    std::vector<std::string> opened;
    RoadsOut()
    {
        setDesktopOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        setOutsideBrowserLauncher([this](const OutsideBrowserLaunch& plan) { opened.push_back(plan.url); });
    }
    ~RoadsOut()
    {
        setDesktopOpener({});
        setOutsideBrowserLauncher({});
    }
};

// Whether the view's page has been parsed whole.
bool parsed(QWebEngineView* view)
{
    bool done = false;
    bool whole = false;
    view->page()->runJavaScript(QStringLiteral("document.readyState !== 'loading'"), QWebEngineScript::ApplicationWorld,
                                [&](const QVariant& v) {
                                    whole = v.toBool();
                                    done = true;
                                });
    return spinUntil([&] { return done; }) && whole;
}

// Rules that try to run scripts and name everything there is to load, at a
// server of their own, with a refresh to it: the rules tab shows them as
// the board wrote them, each time it is chosen, with nothing run, nothing
// asked of that server and nothing opened; a link the reader clicks opens
// in the user's browser, and only then.
TEST_F(EditorWebEngineTest, TheRulesLoadNothingTheyNameAndLeaveOnlyByTheReadersClick)
{
    makeModel();
    makeComposeFolders();
    testsupport::TempDir elsewhereRoot;
    TestBbsServer elsewhere(elsewhereRoot.path());
    ASSERT_TRUE(elsewhere.start());
    startServer(testsupport::fixturePath("bbs"));
    CannedAnswer head;
    head.headers.emplace_back("Content-Type", "text/plain");
    head.body = std::string(testsupport::kHostileRules) + testsupport::hostileLoads(elsewhere.baseUrl());
    server->setCanned("/news/head.txt", head);
    TCh2Board* board = TCh2Board::Create(server->url("/news/"), "News", "", &mainNet());
    TCh2Thread::Create(server->url("/news/dat/1000000009.dat"), board);  // keeps the board
    TCh2Thread* t = TCh2Thread::Create(server->url("/news/dat/1000000001.dat"), board);
    RoadsOut out;
    testsupport::AskedFor asked;
    QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(&asked);

    QPointer<TDlgEditor> w = new TDlgEditor(t);
    w->resize(600, 600);
    w->show();
    for (int visit = 1; visit <= 8; ++visit) {
        SCOPED_TRACE(visit);
        asked.paths.clear();
        w->Pgc->setCurrentWidget(w->TabEdit);
        w->Pgc->setCurrentWidget(w->TabLocal);
        // The engine has asked for what it asks for of such a page (the
        // frame, object, form and refresh never come as far as a request),
        // the media maybe only once the page is there; or something got
        // through.
        ASSERT_TRUE(spinUntil([&] {
            return (asked.has("/p.gif") && asked.has("/s.css") && asked.has("/bg.png") && asked.has("/v.mp4")) ||
                   !elsewhere.requests().empty() || !out.opened.empty();
        })) << testing::PrintToString(asked.paths);
        ASSERT_NE(w->CwbLocal, nullptr);
        EXPECT_NE(w->localRulesHtml().find(testsupport::kHostileRules), std::string::npos) << "as the board wrote them";
        // The rules of this visit have come, and the view shows the page it
        // was given for them.
        ASSERT_TRUE(spinUntil([&] { return w->runningFetches() == 0 && w->CwbLocal->showsPageGiven(); }));
        ASSERT_TRUE(spinUntil([&] { return parsed(w->CwbLocal); }));
        EXPECT_EQ(testsupport::pageState(w->CwbLocal), "||about:|true");
    }
    const auto requests = server->requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const RecordedRequest& r) { return r.path == "/news/head.txt"; }),
              8)
        << "fetched at each visit";
    for (const RecordedRequest& r : elsewhere.requests())
        ADD_FAILURE() << "fetched " << r.path;
    EXPECT_TRUE(out.opened.empty()) << out.opened.front();

    // The reader clicks the rules' link.
    ASSERT_TRUE(testsupport::clickElement(w->CwbLocal, "out"));
    ASSERT_TRUE(spinUntil([&] { return !out.opened.empty(); }));
    EXPECT_EQ(out.opened, std::vector<std::string>{elsewhere.url("/link.html")});
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_TRUE(w->CwbLocal->showsPageGiven());
    EXPECT_EQ(testsupport::pageState(w->CwbLocal), "||about:|true") << "the view stays on its page";

    QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(nullptr);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
