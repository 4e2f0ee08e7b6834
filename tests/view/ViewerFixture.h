#pragma once
// The thread-viewer pane over recording browsers, registered as the model's
// thread viewer, with the local test server for the threads it fetches and
// skins whose output is easy to read:
//   header  "<html><body>[H]"
//   post    "<a name=N></a>[R N:message]"     (stored posts)
//   new     "<a name=N></a>[N N:message]"     (posts of this fetch)
//   footer  "[F count]</body></html>"
#include <QCoreApplication>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/ModelFixture.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/jobs/Worker.h"
#include "server/TestBbsServer.h"
#include "shared/text/UrlHelpers.h"
#include "support/TestSupport.h"
#include "view/browser/MemoryBrowser.h"
#include "view/render/PostRenderer.h"
#include "view/render/RenderContext.h"
#include "view/thread/TFrmC.h"
#include "view/popup/TFrmHint.h"

namespace viewertest {


// Runs events (and the steps workers hand over) until pred holds or ms pass.
inline bool pumpUntil(const std::function<bool()>& pred, int ms = testsupport::kLiveness)
{
    return testsupport::spinUntil(pred, ms);
}

// Post n of a log: its message is "post n".
inline std::string post(int n)
{
    return "name<>sage<>2005/01/01 12:00:00 ID:abcd<>post " + std::to_string(n) + "<>" +
           (n == 1 ? "title" : "") + "\n";
}
inline std::string posts(int from, int to)
{
    std::string s;
    for (int n = from; n <= to; ++n)
        s += post(n);
    return s;
}

// What the pane asked of the main window.
struct RecordingWindow : ThreadViewerWindow {
    std::vector<std::string> urls;
    std::vector<std::string> captions;
    std::vector<int> postMenus;
    int idMenus = 0;
    int renews = 0;
    int closeAlls = 0;
    std::vector<std::string> images;
    std::vector<std::string> mails;
    std::vector<ThreadStateInfo> webStates;
    void showUrl(const std::string& url) override { urls.push_back(url); }
    void setMainCaption(const std::string& caption) override { captions.push_back(caption); }
    void showWebPageState(const ThreadStateInfo& info) override { webStates.push_back(info); }
    void renewActivePage() override { ++renews; }
    void closeAllPages() override { ++closeAlls; }
    void popupPostMenu(int n) override { postMenus.push_back(n); }
    void popupIdMenu() override { ++idMenus; }
    std::vector<int> replies;
    void replyToPost(int n) override { replies.push_back(n); }
    void showImageLink(const std::string& url) override { images.push_back(url); }
    void openMailer(const std::string& url) override { mails.push_back(url); }
};

class ViewerFixture : public modeltest::ModelFixture {
protected:
    testsupport::TempDir site;
    std::unique_ptr<TestBbsServer> server;
    std::unique_ptr<TFrmC> pane;
    RecordingWindow window;
    modeltest::RecordingStatusBar statusBar;
    PopupInput savedInput;
    // What the popups read of the keys and the pointer, as a test sets it.
    Qt::KeyboardModifiers keys = Qt::NoModifier;
    QPoint cursor{400, 500};
    bool escape = false;
    bool appActive = true;
    TCh2Board* board = nullptr;
    std::weak_ptr<TCh2Board> boardAlive;  // board may be gone once it has no thread and no page

    void SetUp() override
    {
        ModelFixture::SetUp();
        Cfg.Main.TimeOut = 5;
        Cfg.StartupDone = true;
        savedInput = popupInput();
        popupInput().modifiers = [this] { return keys; };
        popupInput().cursorPos = [this] { return cursor; };
        popupInput().escapeHeld = [this] { return escape; };
        popupInput().applicationActive = [this] { return appActive; };
        server = std::make_unique<TestBbsServer>(site.path());
        ASSERT_TRUE(server->start());
        makeModel();
        installThreadRenderer();
        Cfg.SkinHeader = std::string("<html><body>[H]");
        Cfg.SkinRes = std::string("<a name=\"<PLAINNUMBER/>\"></a>[R<PLAINNUMBER/>:<MESSAGE/>]");
        Cfg.SkinNewRes = std::string("<a name=\"<PLAINNUMBER/>\"></a>[N<PLAINNUMBER/>:<MESSAGE/>]");
        Cfg.SkinFooter = std::string("[F<ALLRESCOUNT/>]</body></html>");
        pane = std::make_unique<TFrmC>(nullptr, [] { return std::make_unique<MemoryBrowser>(); });
        pane->setViewerWindow(&window);
        setModelUiHost(pane.get());
        setStatusBarSink(&statusBar);
        // The server's board is listed, so its addresses route to the program.
        otherNet().BoardLines.add(sj("【Test】") + "\t0");
        otherNet().BoardLines.add("news\t" + server->url("/news/"));
        board = TCh2Board::Create(server->url("/news/"), "news", "", &otherNet());
        boardAlive = board->shared_from_this();
    }

    void TearDown() override
    {
        // Workers still running end before the model goes.
        for (const auto& b : model->AllBoards())
            for (const auto& t : b->Threads)
                pumpUntil([&] { return !ThreadBusy(*t); });
        pane.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A worker that frees itself does so from a step it posts once its
        // thread has ended: that step runs before the test ends.
        EXPECT_TRUE(pumpUntil([] { return Worker::liveCount() == 0; }));
        HidePlainHint();
        LastHoverLink.clear();
        popupInput() = savedInput;
        server->stop();
        publishRenderContext(nullptr);
        ModelFixture::TearDown();
    }

    // The pane again, with the real browser engine's views, shown at the
    // size given and exposed.
    void showRealEnginePane(int width, int height)
    {
        pane = std::make_unique<TFrmC>();
        pane->setViewerWindow(&window);
        setModelUiHost(pane.get());
        pane->resize(width, height);
        pane->show();
        ASSERT_TRUE(pumpUntil([this] { return pane->windowHandle() && pane->windowHandle()->isExposed(); }));
    }

    std::string datUrl(const std::string& key) const { return server->url("/news/dat/" + key + ".dat"); }
    TCh2Thread* makeThread(const std::string& key)
    {
        // A board left without threads and page goes; the next thread gets a new one.
        if (boardAlive.expired() || board->Freed) {
            board = TCh2Board::Create(server->url("/news/"), "news", "", &otherNet());
            boardAlive = board->shared_from_this();
        }
        return TCh2Thread::Create(datUrl(key), board);
    }
    // The log as the server has it.
    void serve(const std::string& key, const std::string& bytes)
    {
        writeAt(site.path() + "news/dat/" + key + ".dat", bytes);
        // Newer than any fetch made before, which may lie in the same second.
        server->setLastModified("/news/dat/" + key + ".dat", static_cast<int64_t>(std::time(nullptr)) + 60);
    }
    // The log as stored locally, before the thread object is made.
    void store(const std::string& key, const std::string& bytes)
    {
        writeAt(Cfg.LogPath + DatUrlToLogPath(datUrl(key)), bytes);
    }
    bool settle(TCh2Thread* t) { return pumpUntil([t] { return !ThreadBusy(*t); }); }

    MemoryBrowser* browserOf(int index) const
    {
        ThreadBrowserTab* tab = pane->page(index);
        return tab ? dynamic_cast<MemoryBrowser*>(tab->browser()) : nullptr;
    }
    MemoryBrowser* browserShowing(const TCh2Thread* t) const
    {
        for (int i = 0; i < pane->pageCount(); ++i)
            if (pane->page(i)->thread() == t)
                return browserOf(i);
        return nullptr;
    }
};

}  // namespace viewertest
