// The search, log utility and organiser commands of the main window: each
// opens its window; a log search fills the search-result list of pane B,
// whose row opens the thread at its post. Against the local test server.
#include "MainWindowFixture.h"

#include <chrono>
#include <filesystem>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QLabel>
#include <QTimer>

#include "dialogs/arrange/TDlgArrange.h"
#include "dialogs/logutil/TDlgLogUtil.h"
#include "dialogs/search/TDlgFind.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/SearchResultList.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/ThreadListPage.h"
#include "shared/settings/Settings.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "server/TestBbsServer.h"
#include "view/thread/TFrmC.h"

using namespace mainwintest;
using testsupport::writeFile;

namespace {

class FindCommandsTest : public MainWindowFixture {
protected:
    // A message box the test does not expect is answered and kept, never
    // left waiting for a click: the test then fails instead of hanging.
    BoxAnswerer boxes{QMessageBox::Ok};
    testsupport::TempDir site;
    std::unique_ptr<TestBbsServer> server;

    CommandRegistry& commands() { return *window->Commands; }
    std::string statusText() { return window->PnlStMain->text().toStdString(); }

    void startWithThread()
    {
        writeFile(site.file("news/subject.txt"), sj("1100000001.dat<>検索スレ (2)\n"));
        writeFile(site.file("news/dat/1100000001.dat"),
                  sj("名無し<><>2005/01/01 ID:a<> 一番目 <>検索スレ\n名無し<><>2005/01/01 ID:b<> 二番目の表示 <>\n"));
        server = std::make_unique<TestBbsServer>(site.path());
        ASSERT_TRUE(server->start());
        std::string boards = sj("【MyBoard】") + "\t0\r\n" + sj("ニュース速報") + "\t" + server->baseUrl() + "/news/\r\n";
        for (int i = 0; i < 19; ++i)
            boards += "other" + std::to_string(i) + "\thttp://127.0.0.1:9/o" + std::to_string(i) + "/\r\n";
        writeFile(mainNetFile("board.txt"), boards);
        writeConfig("OnLine=1\r\nLogSave=1\r\n", "[Frm_C]\r\nLastTabInfo=0\r\n");
        start();
        // Fetched once, so its log is stored.
        Ch2Obj->OpenUrl(server->url("/test/read.cgi/news/1100000001/"), 1, true, false, false);
        ASSERT_TRUE(pumpUntil([&] {
            TCh2Thread* t = window->PaneC->GetActiveThread();
            return t && !ThreadBusy(*t) && t->DatLines.count() == 2;
        }));
        commands().execute("ActThreadPageCloseAll");
    }

    // Closes the modal window that opens next, once it is on the screen,
    // after looking at it.
    template <class Dialog>
    void closeNextModal(const std::function<bool(Dialog&)>& ready, const std::function<void(Dialog&)>& look)
    {
        // Polled, never waited for inside: the command may run events
        // before its window opens.
        auto* poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, [poll, ready, look] {
            auto* dlg = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dlg || !ready(*dlg))
                return;
            poll->stop();
            poll->deleteLater();
            look(*dlg);
            dlg->close();
        });
        poll->start(10);
    }
};

std::vector<TDlgFind*> shownFindDialogs()
{
    std::vector<TDlgFind*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TDlgFind*>(w); d && d->isVisible())
            out.push_back(d);
    return out;
}

TEST_F(FindCommandsTest, LogSearchFillsPaneBAndARowOpensItsPost)
{
    startWithThread();
    EXPECT_TRUE(commands().execute("ActCtrlFind"));
    EXPECT_EQ(statusText().find("まだ使えません"), std::string::npos);
    ASSERT_EQ(shownFindDialogs().size(), 1u);
    // The dialog may delete itself once it has closed.
    QPointer<TDlgFind> dlg = shownFindDialogs()[0];
    // One search dialog at a time: the command again brings it forward.
    EXPECT_TRUE(commands().execute("ActCtrlFind"));
    ASSERT_EQ(shownFindDialogs().size(), 1u);
    EXPECT_EQ(shownFindDialogs()[0], dlg.data());
    // The stored log, made old: opening it from the list must not write it.
    std::filesystem::path log;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Cfg.LogPath))
        if (e.path().filename() == "1100000001.dat")
            log = e.path();
    ASSERT_FALSE(log.empty());
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    std::filesystem::last_write_time(log, old);
    dlg->setTarget(2);
    dlg->setFindText(sj("表示"));
    dlg->ButNextClick();
    ThreadListPage* list = window->PaneB->TabFind;
    ASSERT_TRUE(pumpUntil([&] { return list->rowCount() == 1 && (!dlg || !dlg->isVisible()); }));
    EXPECT_EQ(window->PaneB->activePage(), list);
    EXPECT_EQ(list->rowCaption(0), "1");
    EXPECT_EQ(list->row(0).cells[1], sj("検索スレ"));
    EXPECT_EQ(list->row(0).cells[2], "2");
    // Opened from the stored log, at the post.
    list->selectRow(0);
    ASSERT_TRUE(LsvFindListDblClick(*window->PaneB));
    ASSERT_TRUE(pumpUntil([&] {
        TCh2Thread* t = window->PaneC->GetActiveThread();
        return t && !ThreadBusy(*t);
    }));
    EXPECT_EQ(window->PaneC->GetActiveThread()->DatLines.count(), 2);
    EXPECT_TRUE(std::filesystem::last_write_time(log) == old);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

TEST_F(FindCommandsTest, LogUtilityAndOrganiserOpenTheirWindows)
{
    startWithThread();
    EXPECT_TRUE(window->TidyLogs);  // the exit step follows the size limit
    int listed = -1;
    closeNextModal<TDlgLogUtil>([](TDlgLogUtil& d) { return d.listModel()->rowCount() > 0; },
                                [&](TDlgLogUtil& d) { listed = d.listModel()->rowCount(); });
    EXPECT_TRUE(commands().executeSub("ActFileLogUtil"));
    EXPECT_EQ(listed, 1);
    bool organiserShown = false;
    closeNextModal<TDlgArrange>([](TDlgArrange& d) { return d.TreBookmark->topLevelItemCount() > 0; },
                                [&](TDlgArrange&) { organiserShown = true; });
    EXPECT_TRUE(commands().execute("ActCtrlRoundStore"));
    EXPECT_TRUE(organiserShown);
    EXPECT_EQ(statusText().find("まだ使えません"), std::string::npos);
}

}  // namespace
