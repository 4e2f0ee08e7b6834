#pragma once
// The main window on a fresh data root, with recording browsers in its
// thread viewer, and helpers to wait for its start-up and to answer its
// message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QRect>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mainwin/window/TFrmMain.h"
#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"
#include "view/browser/MemoryBrowser.h"

namespace mainwintest {

inline bool pumpUntil(const std::function<bool()>& pred, int ms = testsupport::kLiveness)
{
    return testsupport::spinUntil(pred, ms);
}

// Runs events past every step queued so far and every timer of ms or less
// started so far: what ms of events do on an idle machine, however busy
// this one is.
inline void pumpFor(int ms)
{
    EXPECT_TRUE(testsupport::runPastTimers(ms)) << "the event loop did not come round";
}

// Answers the message boxes that open while it lives, with the given button,
// and keeps their texts.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts.push_back(box->text().toStdString());
            if (QAbstractButton* b = box->button(answer_))
                b->click();
            else
                box->reject();
        });
        timer_.start(10);
    }
    std::vector<std::string> texts;  // UTF-8

private:
    QMessageBox::StandardButton answer_;
    QTimer timer_;
};

class MainWindowFixture : public ::testing::Test {
protected:
    testsupport::TempDir root;
    std::unique_ptr<TFrmMain> window;
    bool started = false;

    void SetUp() override
    {
        qputenv("ZAVEL2_SECRETS", "file");
        resetSettings();
    }
    void TearDown() override
    {
        closeWindow();
        resetSettings();
    }

    // The data root: root itself, or a folder under it that a test names.
    std::string dataSubfolder;
    std::string dataRoot() const { return root.file(dataSubfolder); }
    std::string conf(const std::string& name) const { return dataRoot() + "conf/" + name; }
    std::string mainNetFile(const std::string& name) const { return conf("2ちゃんねる/" + name); }

    // A main board list of lines lines: categories and boards of host.
    void writeBoardList(int lines, const std::string& host = "http://127.0.0.1:9")
    {
        std::string text;
        for (int i = 0; i < lines; ++i)
            text += i % 5 == 0 ? sj("【カテゴリ") + std::to_string(i) + sj("】") + "\t0\r\n"
                               : "board" + std::to_string(i) + "\t" + host + "/b" + std::to_string(i) + "/\r\n";
        testsupport::writeFile(mainNetFile("board.txt"), text);
    }
    // A main board list with the board "news" of the server at baseUrl
    // under one category, long enough (with boards that lead nowhere) that
    // the start offers no refresh of it.
    void writeNewsBoardList(const std::string& baseUrl)
    {
        std::string boards = sj("【MyBoard】") + "\t0\r\n" + sj("ニュース速報") + "\t" + baseUrl + "/news/\r\n";
        for (int i = 0; i < 19; ++i)
            boards += "other" + std::to_string(i) + "\thttp://127.0.0.1:9/o" + std::to_string(i) + "/\r\n";
        testsupport::writeFile(mainNetFile("board.txt"), boards);
    }
    // Config.ini: [Main] keys given (no update check, no information page
    // unless they say otherwise) and any further sections.
    void writeConfig(const std::string& mainKeys = "", const std::string& more = "")
    {
        std::string main = mainKeys;
        for (const char* key : {"AutoUpdate", "Infomation"})
            if (mainKeys.find(std::string(key) + "=") == std::string::npos)
                main += std::string(key) + "=0\r\n";
        // A fetch the test waits for ends by its answer, never by the clock
        // first, unless the test names its own time-out.
        if (mainKeys.find("TimeOut=") == std::string::npos)
            main += "TimeOut=" + std::to_string(testsupport::kTimeOutBeyondLivenessSecs) + "\r\n";
        testsupport::writeFile(conf("Config.ini"), "[Main]\r\n" + main + more);
    }

    // [Main] keys of the window's saved place and size.
    static std::string windowBoundsKeys(const QRect& r)
    {
        return "Form_Left=" + std::to_string(r.x()) + "\r\nForm_Top=" + std::to_string(r.y()) + "\r\nForm_Width=" +
               std::to_string(r.width()) + "\r\nForm_Height=" + std::to_string(r.height()) + "\r\n";
    }
    // The favourite-boards pane saved shown and floating at r; unless it
    // rolls up, it keeps its size while another window is active.
    static std::string floatingFavouritesPane(const QRect& r, bool rollsUp = false)
    {
        return "[Frm_D]\r\nShow=1\r\nOut=1\r\nLeft=" + std::to_string(r.left()) + "\r\nTop=" +
               std::to_string(r.top()) + "\r\nRight=" + std::to_string(r.left() + r.width()) + "\r\nBottom=" +
               std::to_string(r.top() + r.height()) + "\r\nNoSmall=" + (rollsUp ? "0" : "1") + "\r\n";
    }
    // Starts again from the settings files as they are now.
    void restart()
    {
        closeWindow();
        resetSettings();
        started = false;
        start();
    }
    // Starts again with the window saved at window and the favourite-boards
    // pane floating at pane, in no saved layout of the panes.
    void restartPlaced(const QRect& window, const QRect& pane, bool paneRollsUp = false)
    {
        writeBoardList(20);
        writeConfig(windowBoundsKeys(window), floatingFavouritesPane(pane, paneRollsUp));
        std::remove(conf("Dock.ini").c_str());
        restart();
    }

    // Makes and shows the window and waits for its start-up work.
    void start()
    {
        window = std::make_unique<TFrmMain>(dataRoot(), nullptr,
                                            [] { return std::make_unique<MemoryBrowser>(); });
        ASSERT_TRUE(window->EnvReady);
        QObject::connect(window.get(), &TFrmMain::startupFinished, [this] { started = true; });
        window->show();
        ASSERT_TRUE(pumpUntil([this] { return started; })) << "the start-up work ran";
    }
    void closeWindow()
    {
        if (!window)
            return;
        window->close();
        window.reset();
    }
    MemoryBrowser* browserOf(int index) const
    {
        ThreadBrowserTab* tab = window->PaneC->page(index);
        return tab ? dynamic_cast<MemoryBrowser*>(tab->browser()) : nullptr;
    }
};

}  // namespace mainwintest
