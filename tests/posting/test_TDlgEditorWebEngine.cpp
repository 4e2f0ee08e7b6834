// The compose window's preview on the real browser: what the user typed
// shows as text, and nothing typed runs as a script.
#include "support/PageScript.h"
#include "model/ModelFixture.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QWebEngineScript>

#include "posting/TDlgEditor.h"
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

}  // namespace
