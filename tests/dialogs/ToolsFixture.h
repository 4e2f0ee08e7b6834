#pragma once
// A fresh data root with a model root, for the search, the log utility and
// the favourites organiser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utime.h>
#include <vector>

#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/SecretStore.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"

namespace toolstest {


// Message boxes answered without a window; texts kept in UTF-8.
struct Boxes : MessageBoxHost {
    std::vector<std::string> texts;
    int answer = idOk;
    int messageBox(const std::string&, const std::string& text, int buttons) override {
        texts.push_back(sjisToUtf8(text));
        return buttons == mbOk ? idOk : answer;
    }
    void messageWindow(const std::string& text) override { texts.push_back(sjisToUtf8(text)); }
};

class ToolsTest : public ::testing::Test {
protected:
    testsupport::TempDir root;
    std::unique_ptr<TCh2Object> model;
    Boxes boxes;

    void SetUp() override {
        setenv("ZAVEL2_SECRETS", "file", 1);
        resetSettings();
        useDataRoot(root.path());
        SecretStore::setFallbackFolder(root.path() + "secrets");
        ensureFolder(root.path() + "secrets");
        setMessageBoxHost(&boxes);
    }
    void TearDown() override {
        model.reset();
        Ch2Obj = nullptr;
        setMessageBoxHost(nullptr);
        SecretStore::setFallbackFolder("");
        resetSettings();
    }
    // The data folders under folder (a name on disk, ending in "/").
    void useDataRoot(const std::string& folder) {
        Cfg.ExePath = folder;
        Cfg.ConfPath = folder + "conf/";
        Cfg.LogPath = folder + "log/";
        Cfg.TempPath = folder + "temp/";
        Cfg.StockPath = folder + "stock/";
        for (const std::string& f : {Cfg.ConfPath, Cfg.LogPath, Cfg.TempPath, Cfg.StockPath}) ensureFolder(f);
    }
    TCh2Object& makeModel() {
        model = std::make_unique<TCh2Object>();
        model->SelectNet(model->NetList[0]->Name);
        return *model;
    }
    // A log of size bytes (its first line a post with the title), written
    // with the given modification time (seconds since the epoch).
    void writeLog(const std::string& rel, const std::string& titleUtf8, size_t size, time_t mtime) {
        const std::string path = Cfg.LogPath + rel;
        ensureFolder(path.substr(0, path.rfind('/')));
        std::string text = sj("名無し<><>2024/01/01<>本文<>") + sj(titleUtf8.c_str()) + "\n";
        if (text.size() < size) text += std::string(size - text.size(), 'x');
        ASSERT_TRUE(writeFileAtomic(path, text));
        struct utimbuf t{mtime, mtime};
        ASSERT_EQ(utime(path.c_str(), &t), 0);
    }
};

}  // namespace toolstest
