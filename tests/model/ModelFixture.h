#pragma once
// A fresh data root for every model test: the folders of the settings block
// point into a temporary folder, secrets go to a file there, and the model
// root and the local test BBS server are made on demand.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <array>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/objects/ModelUi.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/SecretStore.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "server/TestBbsServer.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"

namespace modeltest {


struct RecordingMessages : MessageBoxHost {
    struct Box {
        std::string caption, text;
    };
    std::vector<Box> boxes;
    int messageBox(const std::string& caption, const std::string& text, int) override
    {
        boxes.push_back({caption, text});
        return idOk;
    }
    void messageWindow(const std::string& text) override { boxes.push_back({"(window)", text}); }
};

struct RecordingStatusBar : StatusBarSink {
    std::array<std::string, 5> panes;
    int progress = -1;
    void setPanelText(int pane, const std::string& text) override { panes.at(static_cast<size_t>(pane)) = text; }
    void setProgress(int p) override { progress = p; }
    void setGaugeColor(uint32_t) override {}
};

class ModelFixture : public ::testing::Test {
protected:
    testsupport::TempDir root;
    std::unique_ptr<TCh2Object> model;
    RecordingMessages messages;
    std::unique_ptr<TestBbsServer> server;  // made by startServer, stopped at the end

    void SetUp() override
    {
        setenv("ZAVEL2_SECRETS", "file", 1);
        resetSettings();
        Cfg.ExePath = root.path();
        Cfg.ConfPath = root.path() + "conf/";
        Cfg.LogPath = root.path() + "log/";
        ensureFolder(Cfg.ConfPath);
        ensureFolder(Cfg.LogPath);
        SecretStore::setFallbackFolder(root.path() + "secrets");
        ensureFolder(root.path() + "secrets");
        setMessageBoxHost(&messages);
    }

    void TearDown() override
    {
        if (server)
            server->stop();
        freeIdleThreads();
        model.reset();
        Ch2Obj = nullptr;
        setModelUiHost(nullptr);
        setThreadRenderer(nullptr);
        setMessageBoxHost(nullptr);
        setStatusBarSink(nullptr);
        SecretStore::setFallbackFolder("");
        resetSettings();
    }

    // A board and its threads hold each other: threads a test left without
    // Free() would outlive the test (a leak under the sanitizers). Threads
    // still shown or worked on belong to what the test tears down itself.
    void freeIdleThreads()
    {
        if (!model)
            return;
        std::vector<std::shared_ptr<TCh2Thread>> idle;
        for (TCh2Board* board : model->AllBoards())
            for (const auto& thread : board->Threads)
                if (!thread->Freed && !thread->Browser && !thread->Editor && !thread->DisplayWorker.load())
                    idle.push_back(thread);
        for (const auto& thread : idle)
            thread->Free();
    }

    // The folder of a network (its UTF-8 name) below the conf folder.
    std::string netFolder(const char* utf8Name) const { return Cfg.ConfPath + utf8Name + "/"; }
    std::string mainFolder() const { return netFolder("2ちゃんねる"); }
    std::string otherFolder() const { return netFolder("その他BBS"); }
    std::string rssFolder() const { return netFolder("RSSリーダー"); }

    void writeAt(const std::string& path, const std::string& bytes)
    {
        ensureFolder(path.substr(0, path.rfind('/')));
        testsupport::writeFile(path, bytes);
    }

    // Starts the local test server on folder (a fixture folder, or a
    // temporary one that the test fills).
    void startServer(const std::string& folder)
    {
        server = std::make_unique<TestBbsServer>(folder);
        ASSERT_TRUE(server->start());
    }

    // Makes the model root and selects the main network.
    TCh2Object& makeModel()
    {
        model = std::make_unique<TCh2Object>();
        model->SelectNet(model->NetList[0]->Name);
        return *model;
    }
    // The program ended and started again: the model is made anew from the
    // files; whileDown runs between, when only the files are left.
    void restart(const std::function<void()>& whileDown)
    {
        freeIdleThreads();
        model.reset();
        Ch2Obj = nullptr;
        whileDown();
        makeModel();
    }
    // The folders the compose window keeps its drafts and temporary files in.
    void makeComposeFolders()
    {
        Cfg.StockPath = root.path() + "stock/";
        Cfg.TempPath = root.path() + "temp/";
        ensureFolder(Cfg.TempPath);
    }

    // A thread of a board on a closed port of this machine (after makeModel):
    // nothing sent or fetched for it leaves the machine.
    TCh2Thread* offlineThread()
    {
        TCh2Board* board = TCh2Board::Create("http://127.0.0.1:9/news/", "News", "", &mainNet());
        return TCh2Thread::Create("http://127.0.0.1:9/news/dat/1000000001.dat", board);
    }

    TCh2Net& mainNet() { return *model->NetList[0]; }
    TCh2Net& otherNet() { return *model->NetList[1]; }
    TCh2Net& rssNet() { return *model->NetList[2]; }
};

// For tests of fetches from a site the test writes: the test server on a
// fresh folder, a status bar that keeps what it was told, the model, and
// the times the files it serves were last changed.
class ServedSiteFixture : public ModelFixture {
protected:
    testsupport::TempDir site;
    RecordingStatusBar statusBar;
    const int64_t start = static_cast<int64_t>(std::time(nullptr));
    int64_t changes = 0;  // files changed so far: each a later time

    void SetUp() override
    {
        ModelFixture::SetUp();
        Cfg.Main.TimeOut = testsupport::kTimeOutBeyondLivenessSecs;
        Cfg.Main.LogSave = true;
        startServer(site.path());
        setStatusBarSink(&statusBar);
        makeModel();
    }
};

// For tests that open the program's windows over a model: the compose
// window's folders, the model and a thread on a closed port; the windows
// deleted later are gone at the end of each test.
class WindowsFixture : public ModelFixture {
protected:
    TCh2Thread* thread = nullptr;
    void SetUp() override
    {
        ModelFixture::SetUp();
        makeComposeFolders();
        makeModel();
        thread = offlineThread();
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ModelFixture::TearDown();
    }
};

}  // namespace modeltest
