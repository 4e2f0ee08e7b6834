#pragma once
// When a browser's page has nothing left to do after a step: the first idle
// period the engine gives it whole (an idle callback with the longest time
// the engine grants, 50 ms, which it grants only when no frame and no task
// is due). Whatever the step left the page to lay out has been done then.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <memory>
#include <optional>

#include "view/browser/WebEngineBrowser.h"

namespace benchsupport {

// A script whose value is whether post n has reached the document: its
// anchor is an element, or stands in the text of a packed group (the page
// makes such a group elements only when the view comes to it).
inline QString postWrittenScript(int n)
{
    return QStringLiteral("(function (n) { if (document.getElementsByName(n).length) return true;"
                          " var z = window.__zavel2, l = z && z.cv ? z.cv.list : [];"
                          " for (var i = l.length - 1; i >= 0; --i) {"
                          "   if (!l[i].hasAttribute('data-zh')) continue;"
                          "   for (var k = l[i].firstChild; k; k = k.nextSibling)"
                          "     if (k.nodeType === 8 && k.data.indexOf('name=\"' + n + '\"') >= 0) return true; }"
                          " return false; })('%1')")
        .arg(n);
}

// The value of a script in the page, once it answers (at most ms).
inline QVariant pageValue(WebEngineBrowser& b, const QString& script, int ms)
{
    auto result = std::make_shared<std::optional<QVariant>>();  // outlives a late answer
    b.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [result](const QVariant& v) { *result = v; });
    QElapsedTimer clock;
    clock.start();
    while (!result->has_value() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result->value_or(QVariant());
}

// Milliseconds of the page's own clock from now until the page's first
// whole idle period began; -1 when none came within ms.
inline double pageIdleAfter(WebEngineBrowser& b, int ms)
{
    pageValue(b,
              QStringLiteral("window.__idleAt = -1; (function () { var t0 = performance.now();"
                             " var probe = function (d) { if (d.timeRemaining() >= 45) {"
                             " window.__idleAt = performance.now() - t0; return; } requestIdleCallback(probe); };"
                             " requestIdleCallback(probe); })(); 0"),
              ms);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const double at = pageValue(b, QStringLiteral("window.__idleAt"), ms).toDouble();
        if (at >= 0 || clock.elapsed() > ms)
            return at;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

}  // namespace benchsupport
