// The held-out answer pages on the real browser engine, with scripts on as
// a browser shows a page: its document.title and the marker comments of its
// document are what the table says, and so what the answer reader reads.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include "HeldOutPages.h"
#include "support/TestSupport.h"

namespace {

using testsupport::spinUntil;

QVariant evaluate(QWebEnginePage& page, const QString& expression)
{
    QVariant value;
    bool done = false;
    page.runJavaScript(expression, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        value = v;
        done = true;
    });
    EXPECT_TRUE(spinUntil([&] { return done; }, 20000)) << expression.toStdString();
    return value;
}

TEST(PageReadingWebEngine, TheBrowserReadsTheHeldOutPagesAsTheTableSays)
{
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    ASSERT_TRUE(page.settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    // Every comment node of the document (a template's contents are a
    // fragment of their own, outside it).
    const QString comments = QStringLiteral(
        "(function () { var w = document.createTreeWalker(document, NodeFilter.SHOW_COMMENT);"
        " var a = []; while (w.nextNode()) a.push(w.currentNode.data); return a; })()");
    for (const heldout::Page& p : heldout::pages()) {
        SCOPED_TRACE(p.name);
        bool loaded = false;
        const QMetaObject::Connection c =
            QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
        page.setHtml(QString::fromUtf8(p.utf8.data(), static_cast<qsizetype>(p.utf8.size())),
                     QUrl(QStringLiteral("http://answer.invalid/test/bbs.cgi")));
        ASSERT_TRUE(spinUntil([&] { return loaded; }, 30000));
        QObject::disconnect(c);
        EXPECT_EQ(evaluate(page, QStringLiteral("document.title")).toString().toStdString(), p.title);
        const QStringList found = evaluate(page, comments).toStringList();
        EXPECT_EQ(found.contains(QStringLiteral(" 2ch_X:true ")), p.writtenMarker) << found.join('|').toStdString();
        EXPECT_EQ(found.contains(QStringLiteral(" 2ch_X:error ")), p.errorMarker) << found.join('|').toStdString();
    }
}

}  // namespace
