#pragma once
// The browser over the real Qt WebEngine, shown offscreen, with what it
// reports recorded, and the pointer's moves and clicks over its view; shared
// by the tests of the real engine.
#include "support/PageScript.h"
#include "view/browser/WebEngineBrowser.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace webenginetest {

using testsupport::kLiveness;

// Lets the application run until cond holds or the time runs out.
inline void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool waitUntil(const std::function<bool()>& cond, int ms = kLiveness) {
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > ms) return false;
        pause(10);
    }
    return true;
}

// What a mouse does over the view's input widget.
inline void sendMouse(QWidget* input, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent ev(type, QPointF(pos), input->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(input, &ev);
}
inline void mouseMove(QWidget* input, QPoint pos) { sendMouse(input, QEvent::MouseMove, pos); }
inline void mouseClick(QWidget* input, QPoint pos) {
    sendMouse(input, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    sendMouse(input, QEvent::MouseButtonRelease, pos, Qt::LeftButton);
}

using testsupport::evaluate;

inline std::string post(int n, const std::string& body) {
    return "<dl><dt><a name=\"" + std::to_string(n) + "\"></a>" + std::to_string(n) +
           " \x96\xbc\x96\xb3\x82\xb5</dt><dd>" + body + "</dd></dl>\r\n";  // 名無し
}

class WebEngineBrowserTest : public ::testing::Test {
protected:
    // Chromium's sandbox cannot run as root, as tests may. These must be in
    // place before the engine starts, which happens with the first browser.
    static void SetUpTestSuite() {
        if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }

    WebEngineBrowser browser;
    std::vector<std::string> events;

    void SetUp() override {
        browser.resize(800, 600);
        browser.show();
        ASSERT_TRUE(waitUntil([this] { return browser.windowHandle() && browser.windowHandle()->isExposed(); }));
        browser.OnStatusTextChange = [this](Browser&, const std::string& t) { events.push_back("status " + t); };
        browser.OnLinkClick = [this](Browser&, const LinkClickEvent& e) {
            events.push_back("click " + e.link.href + (e.newWindow ? " new" : ""));
        };
        browser.OnNewWindow2 = [this](Browser&, NewWindowEvent& e) {
            events.push_back("newWindow " + e.href);
            e.cancel = true;
        };
        browser.OnBeforeNavigate2 = [this](Browser&, BeforeNavigateEvent& e) {
            events.push_back("before " + e.url + " href=" + e.href);
            e.cancel = true;
        };
    }

    bool sawEvent(const std::string& line) {
        return waitUntil([&] { return std::find(events.begin(), events.end(), line) != events.end(); });
    }

    // The centre of the n-th link (from 0) in view coordinates, after
    // scrolling it into view.
    QPoint linkCentre(int n) {
        const QVariantList r = evaluate(browser, QStringLiteral("(function () { var a = document.links[%1];"
                                                                " a.scrollIntoView(true); var b = a.getBoundingClientRect();"
                                                                " return [b.left + b.width / 2, b.top + b.height / 2]; })()")
                                                     .arg(n))
                                   .toList();
        EXPECT_EQ(r.size(), 2);
        return r.size() == 2 ? QPoint(qRound(r[0].toDouble()), qRound(r[1].toDouble())) : QPoint();
    }
};

}  // namespace webenginetest
