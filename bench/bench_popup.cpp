// A hover popup in the real browser: the thread-viewer pane over Qt WebEngine
// shows a 1000-post thread; the pointer rests on ">>N" links of it one after
// another, and each time is taken from the hover to the moment the popup's
// browser has taken its document (the post is in it). The first popup pays
// for the engine's start in the popup; the goal is a median under 50 ms and
// a first popup under 300 ms.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchDataRoot.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/SecretStore.h"
#include "shared/settings/Settings.h"
#include "view/render/PostRenderer.h"
#include "view/thread/TFrmC.h"
#include "view/popup/TFrmHint.h"
#include "view/browser/WebEngineBrowser.h"

#include "BenchSupport.h"

namespace {

constexpr int kPosts = 1000;
constexpr int kHovers = 40;
constexpr int kSmokeHovers = 6;  // with --smoke
constexpr int kGapMs = 300;  // between leaving one link and resting on the next

std::string line(int n)
{
    std::string s = "\x96\xbc\x96\xb3\x82\xb5\x82\xb3\x82\xf1<>sage<>2008/04/12 01:36:13 ID:Ab" +
                    std::to_string(n % 97) + "Cd<>";
    if (n > 1)
        s += "&gt;&gt;" + std::to_string(n - 1) + " ";
    s += "\x82\xb1\x82\xea\x82\xcd\x96\x7b\x95\xb6\x82\xc5\x82\xb7 marker" + std::to_string(n) +
         "x <br> http://www.example.com/page" + std::to_string(n) + ".html<>";
    if (n == 1)
        s += "title";
    return s;
}

bool spin(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Whether the popup's document holds text (read in the application world).
bool documentHolds(WebEngineBrowser& b, const QString& text)
{
    bool done = false;
    bool found = false;
    b.page()->runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                            QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                                found = v.toString().contains(text);
                                done = true;
                            });
    spin([&] { return done; }, 5000);
    return found;
}

}  // namespace

int main(int argc, char** argv)
{
    int hovers = kHovers;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).find("min_time=0.01") != std::string::npos)
            hovers = kSmokeHovers;
    benchsupport::prepareOffscreenBrowser();
    registerBrowserScheme();
    QApplication app(argc, argv);
    QTemporaryDir root;
    resetSettings();
    const std::string base = QDir(root.path()).absolutePath().toStdString() + "/";
    benchsupport::useDataRoot(base);
    Cfg.StartupDone = true;
    Cfg.Frm_C.IEHint = true;
    Cfg.HintFontHtmlColor = "#000000";
    Cfg.HintBackHtmlColor = "#FFFFE1";
    popupInput().applicationActive = [] { return true; };
    popupInput().modifiers = [] { return Qt::KeyboardModifiers(); };
    popupInput().cursorPos = [] { return QPoint(400, 500); };

    auto model = std::make_unique<TCh2Object>();
    model->SelectNet(model->NetList[0]->Name);
    installThreadRenderer();
    TFrmC pane;
    pane.resize(900, 700);
    pane.show();
    setModelUiHost(&pane);
    TCh2Board* board = TCh2Board::Create("http://hayabusa.2ch.net/news/", "News", "Cat", model->NetList[0].get());
    TCh2Thread* thread = TCh2Thread::Create("http://hayabusa.2ch.net/news/dat/1687230000.dat", board);
    for (int n = 1; n <= kPosts; ++n)
        thread->DatLines.add(line(n));
    thread->DatFormat = 0;
    thread->FieldCount = 4;
    thread->PostCount = kPosts;
    ThreadBrowserTab* tab = pane.AddThreadTab(0);
    tab->setThread(thread);
    thread->Browser = tab;
    Browser* tabBrowser = tab->browser();
    tabBrowser->processPending(10000);
    // The reader looks at the thread a moment before the first hover.
    QElapsedTimer settle;
    settle.start();
    spin([&] { return settle.elapsed() >= 1000; }, 1100);

    std::vector<double> times;
    for (int i = 0; i < hovers; ++i) {
        const int n = 1 + (i * 37) % kPosts;
        const std::string href = "http://hayabusa.2ch.net/test/read.cgi/news/1687230000/" + std::to_string(n);
        QElapsedTimer t;
        t.start();
        pane.damyChildStatusTextChange(*tabBrowser, href);
        TFrmHint* popup = pane.HintPopup;
        auto* b = popup ? dynamic_cast<WebEngineBrowser*>(popup->browser()) : nullptr;
        if (!b || !b->processPending(10000)) {
            std::fprintf(stderr, "popup %d did not open\n", i);
            return 1;
        }
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (!documentHolds(*b, QStringLiteral("marker%1x").arg(n))) {
            std::fprintf(stderr, "popup %d does not show post %d\n", i, n);
            return 1;
        }
        times.push_back(ms);
        pane.damyChildStatusTextChange(*tabBrowser, "");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The pointer takes a moment to reach the next link.
        QElapsedTimer gap;
        gap.start();
        spin([&] { return gap.elapsed() >= kGapMs; }, kGapMs + 100);
    }
    std::vector<double> rest(times.begin() + 1, times.end());
    std::sort(rest.begin(), rest.end());
    std::printf("hover to popup document written (real WebEngine, %d-post thread, %d hovers):\n", kPosts, hovers);
    std::printf("  first  %.1f ms (goal < 300)\n", times.front());
    std::printf("  median %.1f ms (goal < 50)\n", rest[rest.size() / 2]);
    std::printf("  p90    %.1f ms\n", rest[rest.size() * 9 / 10]);
    std::printf("  max    %.1f ms\n", rest.back());
    setThreadRenderer(nullptr);
    tab->setThread(nullptr);
    return 0;
}
