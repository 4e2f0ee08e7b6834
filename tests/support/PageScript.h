// Reading a value from a page shown by the real browser engine.
#pragma once

#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "view/browser/WebEngineBrowser.h"

namespace testsupport {

// The value of an expression, read in our own script world once every call
// made so far has reached the document.
inline QVariant evaluate(WebEngineBrowser& b, const QString& expression, int ms = kLiveness)
{
    EXPECT_TRUE(b.processPending(ms));
    QVariant value;
    bool done = false;
    b.page()->runJavaScript(expression, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        value = v;
        done = true;
    });
    EXPECT_TRUE(spinUntil([&] { return done; }, ms)) << expression.toStdString();
    return value;
}

// Until the page has drawn two frames after every call made so far: what the
// engine does once the view has moved (the scroll event and what it lays
// out, its scroll anchoring) is done, and the messages the page sent
// meanwhile have come in.
inline bool waitForFrames(WebEngineBrowser& b, int ms = kLiveness)
{
    evaluate(b, QStringLiteral("window.__frames = 0; requestAnimationFrame(function () {"
                               " requestAnimationFrame(function () { window.__frames = 1; }); }); 0"),
             ms);
    const bool drawn = spinUntil([&] { return evaluate(b, QStringLiteral("window.__frames"), ms).toInt() == 1; }, ms);
    evaluate(b, QStringLiteral("0"), ms);
    return drawn;
}

}  // namespace testsupport
