#pragma once
// A live window beside the local test server, with a board of two threads
// in the main network's list, for the main window's commands.
#include <memory>
#include <mutex>
#include <string>

#include <QAction>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "MainWindowFixture.h"
#include "dialogs/DialogRunner.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "server/TestBbsServer.h"
#include "view/thread/TFrmC.h"

namespace maincommandstest {

using namespace mainwintest;
using testsupport::writeFile;

const char* const kFirstPost = "名無し<><>2005/01/01(土) 12:00:00 ID:aaaa<> 一番目 <>テスト用スレッド\n";
const char* const kSecondPost = "名無し<>sage<>2005/01/01(土) 12:01:00 ID:bbbb<> 二番目 <>\n";
const char* const kOtherThread = "名無し<><>2005/01/02(日) 09:00:00 ID:dddd<> 別の一番目 <>二番目のスレッド\n";
const char* const kThirdPost = "名無し<><>2005/01/01(土) 12:02:00 ID:cccc<> 三番目 <>\n";

class MainCommandsTest : public MainWindowFixture {
protected:
    testsupport::TempDir site;  // what the test server serves
    std::unique_ptr<TestBbsServer> server;

    void TearDown() override
    {
        setDialogRunner(nullptr);
        MainWindowFixture::TearDown();
    }

    CommandRegistry& commands() { return *window->Commands; }
    QAction* action(const char* name) { return commands().action(name); }
    bool enabled(const char* name) { return action(name)->isEnabled(); }
    bool visible(const char* name) { return action(name)->isVisible(); }
    // The states as the next input would find them.
    void refreshStates() { commands().updateStates(); }

    std::string datUrl(const std::string& key) const { return server->baseUrl() + "/news/dat/" + key + ".dat"; }

    // A board "news" of two threads on the test server, the board in the
    // main network's list (under the user's own category, the only boards
    // of another host the tree shows) and the window started on it.
    void startWithBoard(const std::string& moreConfig = "", const std::string& moreBoards = "",
                        const std::string& mainKeys = "")
    {
        writeFile(site.file("news/subject.txt"),
                  sj("1100000001.dat<>テスト用スレッド (2)\n1100000002.dat<>二番目のスレッド (1)\n"));
        writeFile(site.file("news/dat/1100000001.dat"), sj(kFirstPost) + sj(kSecondPost));
        writeFile(site.file("news/dat/1100000002.dat"), sj(kOtherThread));
        if (!server) {
            server = std::make_unique<TestBbsServer>(site.path());
            ASSERT_TRUE(server->start());
        }
        const std::string base = server->baseUrl();
        std::string boards = sj("【MyBoard】") + "\t0\r\n" + sj("ニュース速報") + "\t" + base + "/news/\r\n";
        for (int i = 0; i < 19; ++i)
            boards += "other" + std::to_string(i) + "\thttp://127.0.0.1:9/o" + std::to_string(i) + "/\r\n";
        writeFile(mainNetFile("board.txt"), boards + moreBoards);
        writeConfig(mainKeys, "[Frm_C]\r\nLastTabInfo=0\r\n" + moreConfig);
        start();
    }

    QTreeWidgetItem* boardNode()
    {
        QTreeWidget* tree = window->PaneA->TreBoard;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (TreeWidgetUi::sjisText(*it) == sj("ニュース速報"))
                return *it;
        return nullptr;
    }

    // The board opened by its command from the selected tree node, its two
    // threads listed.
    ThreadListPage* openBoardByCommand()
    {
        QTreeWidgetItem* node = boardNode();
        if (!node)
            return nullptr;
        window->PaneA->Pgc->setCurrentWidget(window->PaneA->TabBoard);
        window->PaneA->TreBoard->setCurrentItem(node);
        if (!commands().execute("ActBoardlistOpen"))
            return nullptr;
        ThreadListPage* page = window->PaneB->activePage();
        if (!page || !pumpUntil([&] { return page->rowCount() == 2; }))
            return nullptr;
        return page;
    }

    // Opens the thread of key from page by the list's open command and waits
    // until it is the active thread with posts posts; nullptr when it is not.
    TCh2Thread* openThreadByCommand(ThreadListPage* page, const std::string& key, int posts)
    {
        page->selectRow(rowOf(page, key));
        if (!commands().execute("ActThreadListOpen"))
            return nullptr;
        return waitForActiveThread(key, posts);
    }

    // The row of the thread whose key is key.
    int rowOf(ThreadListPage* page, const std::string& key)
    {
        for (int r = 0; r < page->rowCount(); ++r)
            if (window->PaneB->rowUrl(page, r, 0) == datUrl(key))
                return r;
        return -1;
    }

    // The active tab's thread once its display has ended with posts stored
    // lines (a preview keeps its counts, so its lines are counted).
    TCh2Thread* waitForActiveThread(const std::string& key, int posts)
    {
        TCh2Thread* thread = nullptr;
        const bool ok = pumpUntil([&] {
            thread = window->PaneC->GetActiveThread();
            if (!thread || thread->DatUrl != datUrl(key) || ThreadBusy(*thread))
                return false;
            std::lock_guard<std::recursive_mutex> hold(thread->ListLock);
            return thread->DatLines.count() == posts;
        });
        return ok ? thread : nullptr;
    }

    // Closes every thread tab through the command.
    void closeAllTabs() { ASSERT_TRUE(commands().execute("ActThreadPageCloseAll")); }
};

}  // namespace maincommandstest
