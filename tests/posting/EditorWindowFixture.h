#pragma once
// The compose window's tests share this: the model on a data root of the
// test's own, a board and a thread to open the window on, and the window
// opened with recording browsers for its preview.
#include <QCoreApplication>
#include <QPlainTextEdit>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/FakeViews.h"
#include "model/ModelFixture.h"
#include "model/objects/ThreadDisplay.h"
#include "posting/TDlgEditor.h"
#include "view/browser/MemoryBrowser.h"

namespace editorwindowtest {

using namespace modeltest;

class EditorWindowTest : public ModelFixture {
protected:
    TCh2Board* board = nullptr;
    // A closed port of this machine: a send that gets through the checks
    // fails at once and never leaves the machine.
    std::string boardUrl = "http://127.0.0.1:9/news/";
    std::vector<MemoryBrowser*> browsers;  // the preview of each window

    void SetUp() override
    {
        ModelFixture::SetUp();
        Cfg.StockPath = root.path() + "stock/";
        Cfg.TempPath = root.path() + "temp/";
        ensureFolder(Cfg.TempPath);
        makeModel();
        ForgetSettingTxtOfRun();
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ModelFixture::TearDown();
    }

    void makeBoard(const std::string& url)
    {
        boardUrl = url;
        board = TCh2Board::Create(url, "News", "", &mainNet());
        // A thread of its own keeps the board alive while the windows' threads go.
        TCh2Thread::Create(url + "dat/1000000009.dat", board);
    }
    TCh2Thread* makeThread()
    {
        if (!board)
            makeBoard(boardUrl);
        TCh2Thread* t = TCh2Thread::Create(boardUrl + "dat/1000000001.dat", board);
        t->Title = sj("テスト");
        return t;
    }
    TDlgEditor::BrowserFactory factory()
    {
        browsers.clear();
        return [this] {
            auto b = std::make_unique<MemoryBrowser>();
            browsers.push_back(b.get());
            return std::unique_ptr<Browser>(std::move(b));
        };
    }
    TDlgEditor* open(TCh2Thread* t)
    {
        auto* w = new TDlgEditor(t, nullptr, factory());
        w->show();
        return w;
    }
    static void setBody(TDlgEditor* w, const char* utf8) { w->MemEditer->setPlainText(QString::fromUtf8(utf8)); }
    static void deleteClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    std::vector<std::string> boxTexts() const
    {
        std::vector<std::string> out;
        for (const auto& b : messages.boxes)
            out.push_back(sjisToUtf8(b.text));
        return out;
    }
};

}  // namespace editorwindowtest
