#pragma once
// The main window with real browser tabs under the window manager, its
// threads served by the local test server, and the reader's hand through
// the X server (xdotool): keys, clicks and pointer moves.
#include "mainwin/MainWindowFixture.h"

#include <QDockWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "WmSupport.h"
#include "support/PageScript.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "server/TestBbsServer.h"
#include "view/browser/WebEngineBrowser.h"
#include "view/find/FindBar.h"
#include "view/thread/TFrmC.h"

namespace wmtest {

// One xdotool call while the program handles what it makes, as it does
// while a hand moves: a chain of moves and pauses is seen step by step.
inline bool xdoLive(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForStarted(kWait))
        return false;
    waitFor([&] { return p.state() == QProcess::NotRunning; });
    return p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class ThreadWindowFixture : public mainwintest::MainWindowFixture {
protected:
    testsupport::TempDir site;
    std::unique_ptr<TestBbsServer> server;
    // Set before startWith: the threads (their keys) whose read addresses
    // the start's command line gives, and, where not empty, the key the
    // reader answers the board-list question with (the start then finds the
    // board list too short and asks to refresh it from the server's menu).
    std::vector<std::string> startThreadKeys;
    QString boardListAnswer;
    bool boardListAsked = false;
    // More [Main] keys of Config.ini (CR LF after each), set before startWith.
    std::string mainConfigKeys;
    // Runs on the data root made by startWith, just before the window is:
    // what an earlier run left there.
    std::function<void()> beforeStart;

    // Serves the board "news" with the threads given (key, .dat text), and
    // shows the main window at a fixed place with the pointer off it: no
    // link under it opens a popup once a thread is there.
    void startWith(const std::vector<std::pair<std::string, std::string>>& threads)
    {
        if (!wmtest::haveXdotool())
            GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
        MainWindowFixture::SetUp();
        std::string subject;
        for (const auto& [key, dat] : threads) {
            testsupport::writeFile(site.file("news/dat/" + key + ".dat"), dat);
            subject += key + ".dat<>" + key + "\n";
        }
        testsupport::writeFile(site.file("news/subject.txt"), subject);
        server = std::make_unique<TestBbsServer>(site.path());
        ASSERT_TRUE(server->start());
        if (boardListAnswer.isEmpty()) {
            writeNewsBoardList(server->baseUrl());
        } else {
            testsupport::writeFile(site.file("bbsmenu.html"),
                                   testsupport::readFile(testsupport::fixturePath("bbs/bbsmenu.html")));
            testsupport::writeFile(mainNetFile("Net.ini"),
                                   "[Main]\r\nBoardListURL=" + server->url("/bbsmenu.html") + "\r\n");
            testsupport::writeFile(mainNetFile("board.txt"), sj("【MyBoard】") + "\t0\r\n" + sj("ニュース速報") +
                                                                 "\t" + server->baseUrl() + "/news/\r\n");
        }
        writeConfig(mainConfigKeys, "[Frm_C]\r\nLastTabInfo=0\r\n");
        if (beforeStart)
            beforeStart();
        ASSERT_NO_FATAL_FAILURE(showWindow());
    }
    // Makes the window with real browser tabs on the data root as it is,
    // shows it at its fixed place and waits for its start-up work.
    void showWindow()
    {
        started = false;
        window = std::make_unique<TFrmMain>(root.path());
        ASSERT_TRUE(window->EnvReady);
        for (const std::string& key : startThreadKeys)
            window->StartupArguments.push_back(server->baseUrl() + "/test/read.cgi/news/" + key + "/");
        QObject::connect(window.get(), &TFrmMain::startupFinished, [this] { started = true; });
        // The question is answered by its key once it is on the screen
        // with the keys, as the reader answers it.
        if (!boardListAnswer.isEmpty()) {
            auto* poll = new QTimer(window.get());
            QObject::connect(poll, &QTimer::timeout, [this, poll] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !framed(*box) || !box->isActiveWindow() || activeWindow() != idOf(*box))
                    return;
                poll->stop();
                boardListAsked = true;
                xdo({QStringLiteral("key"), boardListAnswer});
            });
            poll->start(20);
        }
        ASSERT_TRUE(xdo({QStringLiteral("mousemove"), QString::number(offWindow().x()),
                         QString::number(offWindow().y())}));
        window->setGeometry(60, 60, 1300, 880);
        window->show();
        ASSERT_TRUE(waitFor([this] { return started; }));
        ASSERT_TRUE(waitFramed(*window));
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        if (server)
            server->stop();
    }

    // A point of the screen outside the main window.
    static QPoint offWindow() { return QPoint(5, 995); }

    std::string datUrl(const std::string& key) const { return server->baseUrl() + "/news/dat/" + key + ".dat"; }

    // The active tab's browser once it shows all posts (posts of them) of
    // its thread.
    WebEngineBrowser* shown(int posts)
    {
        WebEngineBrowser* b = nullptr;
        const bool ok = waitFor([&] {
            TCh2Thread* t = window->PaneC->GetActiveThread();
            if (!t || ThreadBusy(*t))
                return false;
            std::lock_guard<std::recursive_mutex> hold(t->ListLock);
            if (t->DatLines.count() != posts)
                return false;
            b = dynamic_cast<WebEngineBrowser*>(window->PaneC->GetActiveBrowser());
            return b != nullptr;
        });
        if (!ok || !b->processPending(kWait))
            return nullptr;
        return b;
    }
    WebEngineBrowser* open(const std::string& key, int posts)
    {
        Ch2Obj->OpenUrl(datUrl(key), 1, true, false, false);
        return shown(posts);
    }

    // The favourite boards docked in the window and the find bar shown:
    // every pane and bar that takes keys is on the screen.
    void showEveryPane()
    {
        window->FrmD->setFloating(false);
        window->FrmD->show();
        window->PaneC->TlbFind->show();
    }

    // The widget of a browser that takes the pointer and the keys.
    static QWidget* inputOf(WebEngineBrowser* b) { return b->focusProxy() ? b->focusProxy() : b; }

    // The box on the screen of the first link whose text is text, in the
    // page of b; empty when the page has none.
    static QRect linkOnScreen(WebEngineBrowser* b, const QString& text)
    {
        const QVariantList r = testsupport::evaluate(*b, QStringLiteral(R"JS((function (text) {
  for (var i = 0; i < document.links.length; ++i) {
    var a = document.links[i];
    if (a.textContent === text) { var r = a.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; }
  }
  return null; })(%1[0]))JS").arg(QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)))).toList();
        if (r.size() != 4)
            return {};
        return QRect(inputOf(b)->mapToGlobal(QPoint(qRound(r[0].toDouble()), qRound(r[1].toDouble()))),
                     QSize(qRound(r[2].toDouble()), qRound(r[3].toDouble())));
    }

    // The pointer to p on the screen, through the X server.
    static bool pointerTo(QPoint p) { return xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}); }

    bool active()
    {
        window->raise();
        window->activateWindow();
        return waitFor([&] { return activeWindow() == idOf(*window); });
    }
};

}  // namespace wmtest
