/*
 * Builds a small bulletin-board site on disk, serves it from a local test server and drives the
 * main window against it through its registered commands. A test calls startWithBoard first, since
 * the other helpers need the server and the window it makes. openBoard then yields the list page,
 * whose rows openThread turns into a loaded thread. Failures come back as nullptr or -1 for the
 * test to assert on.
 */
#pragma once
// A live window beside the local test server, with one board of two
// threads, for the thread, thread-list and board information commands.
#include <memory>
#include <mutex>
#include <string>

#include <QAction>
#include <QLabel>
#include <QLatin1String>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "MainWindowFixture.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "server/TestBbsServer.h"
#include "shared/text/Jconvert.h"
#include "view/thread/TFrmC.h"

namespace mainthreadcommandstest {

using namespace mainwintest;
using testsupport::writeFile;

const char* const kFirstPost = "名無し<><>2005/01/01(土) 12:00:00 ID:aaaa<> 一番目 <>テスト用スレッド\n";
const char* const kSecondPost = "名無し<>sage<>2005/01/01(土) 12:01:00 ID:bbbb<> 二番目 <br>ttp://127.0.0.1:9/p/a.jpg <>\n";
const char* const kOtherThread = "名無し<><>2005/01/02(日) 09:00:00 ID:dddd<> 別の一番目 <>二番目のスレッド\n";

class MainThreadCommandsTest : public MainWindowFixture {
protected:
    testsupport::TempDir site;
    std::unique_ptr<TestBbsServer> server;

    CommandRegistry& commands() { return *window->Commands; }
    QAction* action(const char* name) { return commands().action(name); }
    // The address a thread is known by in both the list and the viewer, so rowOf and openThread
    // compare against it. It needs the server to exist.
    std::string datUrl(const std::string& key) const { return server->baseUrl() + "/news/dat/" + key + ".dat"; }
    std::string status() const { return window->PnlStMain->text().toStdString(); }

    // A failed server start returns from here before the window is made, and the calling test
    // still runs on.
    void startWithBoard()
    {
        // The counts in parentheses match the dat files below: two lines for 1100000001, one for
        // 1100000002.
        writeFile(site.file("news/subject.txt"),
                  sj("1100000001.dat<>テスト用スレッド (2)\n1100000002.dat<>二番目のスレッド (1)\n"));
        writeFile(site.file("news/dat/1100000001.dat"), sj(kFirstPost) + sj(kSecondPost));
        writeFile(site.file("news/dat/1100000002.dat"), sj(kOtherThread));
        writeFile(site.file("page/a/one.html"), "<html><body>one</body></html>");
        writeFile(site.file("page/a/two.html"), "<html><body>two</body></html>");
        server = std::make_unique<TestBbsServer>(site.path());
        ASSERT_TRUE(server->start());
        // The base URL holds the server's port, so the list is written only after the server has
        // started, and before start() brings up the window.
        std::string boards = sj("【MyBoard】") + "\t0\r\n" + sj("ニュース速報") + "\t" + server->baseUrl() + "/news/\r\n";
        for (int i = 0; i < 19; ++i)
            boards += "other" + std::to_string(i) + "\thttp://127.0.0.1:9/o" + std::to_string(i) + "/\r\n";
        writeFile(mainNetFile("board.txt"), boards);
        writeConfig("", "[Frm_C]\r\nLastTabInfo=0\r\n");
        start();
    }

    ThreadListPage* openBoard()
    {
        QTreeWidget* tree = window->PaneA->TreBoard;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if (TreeWidgetUi::sjisText(*it) != sj("ニュース速報"))
                continue;
            window->PaneA->Pgc->setCurrentWidget(window->PaneA->TabBoard);
            tree->setCurrentItem(*it);
            if (!commands().execute("ActBoardlistOpen"))
                return nullptr;
            ThreadListPage* page = window->PaneB->activePage();
            // Both lines of subject.txt must have become rows; a timeout gives nullptr.
            return page && pumpUntil([&] { return page->rowCount() == 2; }) ? page : nullptr;
        }
        return nullptr;
    }

    int rowOf(ThreadListPage* page, const std::string& key)
    {
        for (int r = 0; r < page->rowCount(); ++r)
            if (window->PaneB->rowUrl(page, r, 0) == datUrl(key))
                return r;
        return -1;
    }

    // posts is the number of stored lines to wait for, for example 2 for key 1100000001.
    TCh2Thread* openThread(ThreadListPage* page, const std::string& key, int posts)
    {
        window->PaneB->Pgc->setCurrentWidget(page);
        page->selectRow(rowOf(page, key));
        if (!commands().execute("ActThreadListOpen"))
            return nullptr;
        TCh2Thread* thread = nullptr;
        const bool ok = pumpUntil([&] {
            // Fetched anew at each poll, because the active thread may still be another one or
            // none until the command has taken effect.
            thread = window->PaneC->GetActiveThread();
            if (!thread || thread->DatUrl != datUrl(key) || ThreadBusy(*thread))
                return false;
            // The line list is counted under its own lock.
            std::lock_guard<std::recursive_mutex> hold(thread->ListLock);
            return thread->DatLines.count() == posts;
        });
        return ok ? thread : nullptr;
    }

    // Finds an item by object name in the menu, else in its direct submenus, which need not be the
    // menu's children. Gives nullptr when neither has it.
    QAction* paneItem(QMenu* menu, const char* name)
    {
        QAction* item = menu->findChild<QAction*>(QLatin1String(name));
        if (!item)
            for (QAction* a : menu->actions())
                if (a->menu())
                    if ((item = a->menu()->findChild<QAction*>(QLatin1String(name))))
                        break;
        return item;
    }
};

}  // namespace mainthreadcommandstest
