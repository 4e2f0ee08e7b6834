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

}  // namespace testsupport
