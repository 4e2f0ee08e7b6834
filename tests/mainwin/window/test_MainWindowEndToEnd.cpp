// The whole program against the local test server: the main window opens a
// board from its board tree, its threads show in the thread-list pane, one
// opens from the list and is fetched into a tab, and closing the window
// leaves the log, its state line and the histories behind.
#include "MainWindowFixture.h"

#include <QComboBox>
#include <QTreeView>

#include "mainwin/bars/UrlBar.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/panes/TFrmB.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "server/TestBbsServer.h"
#include "platform/files/StringList.h"
#include "shared/text/UrlHelpers.h"
#include "view/popup/ImagePopup.h"

using namespace mainwintest;
using testsupport::fileExists;
using testsupport::fixturePath;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class MainWindowEndToEnd : public MainWindowFixture {};

TEST_F(MainWindowEndToEnd, OpensABoardAndAThreadAndKeepsThemAtExit)
{
    TestBbsServer server(fixturePath("bbs"));
    ASSERT_TRUE(server.start());
    const std::string base = server.baseUrl();
    // A whole board list whose news board is the server's: one of the
    // user's own boards, the only ones of another host the tree shows.
    std::string boards = sj("【MyBoard】") + "\t0\r\n" + sj("ニュース速報") + "\t" + base + "/news/\r\n" +
                         sj("雑談スレ") + "\t" + base + "/talk/\r\n";
    for (int i = 0; i < 18; ++i)
        boards += "other" + std::to_string(i) + "\thttp://127.0.0.1:9/o" + std::to_string(i) + "/\r\n";
    writeFile(mainNetFile("board.txt"), boards);
    writeFile(mainNetFile("Net.ini"), "[Main]\r\nBoardListURL=" + base + "/bbsmenu.html\r\n");
    writeConfig("StartTabRestore=1\r\n");
    start();
    TFrmMain& w = *window;

    // The board, from the board tree.
    ASSERT_TRUE(w.PaneA->openBoardByName(sj("【MyBoard】"), sj("ニュース速報")));
    TCh2Board* board = w.PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->Url, base + "/news/");
    ThreadListPage* page = w.PaneB->activePage();
    ASSERT_TRUE(pumpUntil([&] { return page->rowCount() == 2; })) << "the board's two threads are listed";
    EXPECT_EQ(sjisToUtf8(page->row(0).cells.at(2)).rfind("テスト用スレッド", 0), 0u);

    // The first thread, from its row.
    page->selectRow(0);
    ASSERT_TRUE(w.PaneB->ThreadListOpen(Qt::NoModifier));
    const std::string datUrl = base + "/news/dat/1100000001.dat";
    TCh2Thread* thread = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        thread = w.PaneC->GetActiveThread();
        return thread && thread->PostCount == 3 && !ThreadBusy(*thread);
    })) << "the thread is fetched whole";
    EXPECT_EQ(thread->DatUrl, datUrl);
    MemoryBrowser* browser = browserOf(w.PaneC->activePageIndex());
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(browser->documentText().empty()) << "and written into its tab";

    closeWindow();
    StringList stored;
    ASSERT_TRUE(stored.loadFromFile(root.file("log/" + DatUrlToLogPath(datUrl))));
    EXPECT_EQ(stored.count(), 3);
    const std::string res = readFile(mainNetFile("GetResList.txt"));
    EXPECT_NE(res.find(datUrl + "=3\t"), std::string::npos) << res;
    EXPECT_EQ(readFile(conf("HistoryBoard.txt")), base + "/news/\r\n");
    EXPECT_EQ(readFile(conf("HistoryThread.txt")), base + "/test/read.cgi/news/1100000001/\r\n");
    EXPECT_TRUE(fileExists(conf("Config.ini")));
}

// A thumbnail clicked in a thread tab reaches the main window, which shows
// the picture in the image popup.
TEST_F(MainWindowEndToEnd, AThumbnailOpensTheImagePopup)
{
    TestBbsServer server(fixturePath("bbs"));
    ASSERT_TRUE(server.start());
    CannedAnswer picture;
    picture.headers.emplace_back("Content-Type", "image/png");
    picture.body = "not really a picture";
    server.setCanned("/img/a.png", picture);
    writeBoardList(30);
    writeConfig();
    start();
    window->PaneC->viewerWindow().showImageLink(server.url("/img/a.png"));
    ImagePopup* popup = CurrentImagePopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->imageUrl(), server.url("/img/a.png"));
    ASSERT_TRUE(pumpUntil([popup] { return !popup->loading(); }));
    EXPECT_TRUE(popup->messageText().startsWith(QStringLiteral("画像を表示できません")));
}

TEST_F(MainWindowEndToEnd, AMovedBoardIsReachedAtItsNewAddress)
{
    TestBbsServer server(fixturePath("bbs"));
    ASSERT_TRUE(server.start());
    const std::string base = server.baseUrl();
    const std::string oldUrl = base + "/news/";
    const std::string newUrl = base + "/talk/";
    BoardSettings moved;
    moved.movedTo = newUrl;
    server.setBoard("news", moved);
    std::string boards = sj("【MyBoard】") + "\t0\r\n" + sj("ニュース速報") + "\t" + oldUrl + "\r\n";
    for (int i = 0; i < 18; ++i)
        boards += "other" + std::to_string(i) + "\thttp://127.0.0.1:9/o" + std::to_string(i) + "/\r\n";
    writeFile(mainNetFile("board.txt"), boards);
    writeFile(mainNetFile("myboard.txt"), sj("ニュース速報") + "\t" + oldUrl + "\r\n");
    writeFile(mainNetFile("Net.ini"), "[Main]\r\nBoardListURL=" + base + "/bbsmenu.html\r\n");
    writeConfig("StartTabRestore=1\r\n");
    start();
    TFrmMain& w = *window;

    // The board answers that it has moved: its list comes from the new address.
    ASSERT_TRUE(w.PaneA->openBoardByName(sj("【MyBoard】"), sj("ニュース速報")));
    TCh2Board* board = w.PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    ThreadListPage* page = w.PaneB->activePage();
    ASSERT_TRUE(pumpUntil([&] { return page->rowCount() == 2; })) << "the list of the new address is shown";
    EXPECT_EQ(sjisToUtf8(page->row(0).cells.at(2)).rfind("雑談スレッド", 0), 0u);
    EXPECT_EQ(board->Url, newUrl);

    // The board tree leads to the new address from now on.
    ASSERT_TRUE(w.PaneA->openBoardByName(sj("【MyBoard】"), sj("ニュース速報")));
    EXPECT_EQ(w.PaneB->GetActiveBoard(), board);
    for (const auto& req : server.requests())
        if (req.path == "/news/subject.txt") {
            EXPECT_EQ(req.status, 302);
        }

    closeWindow();
    for (const char* file : {"board.txt", "myboard.txt"}) {
        const std::string text = readFile(mainNetFile(file));
        EXPECT_EQ(text.find(oldUrl), std::string::npos) << file << ": " << text;
        EXPECT_NE(text.find(newUrl), std::string::npos) << file << ": " << text;
    }
    EXPECT_EQ(readFile(conf("HistoryBoard.txt")), newUrl + "\r\n");
}

// After a restart with the tabs of the last run, the address box shows the
// thread in front, though its log brought nothing new and its board's list
// came after it.
TEST_F(MainWindowEndToEnd, RestoredTabsLeaveTheThreadInFrontInTheAddressBox)
{
    TestBbsServer server(fixturePath("bbs"));
    ASSERT_TRUE(server.start());
    const std::string base = server.baseUrl();
    writeNewsBoardList(base);
    // The board's list held below must not run into the network time-out
    // first, however long the thread takes to show.
    writeConfig("StartTabRestore=1\r\nTimeOut=" + std::to_string(testsupport::kTimeOutBeyondLivenessSecs) + "\r\n");
    const std::string threadUrl = base + "/test/read.cgi/news/1100000001/";

    // The last run: the board and its thread come back from the tab
    // history and are fetched whole; the window's caption follows the
    // thread in front once its posts are in.
    writeFile(conf("HistoryBoard.txt"), base + "/news/\r\n");
    writeFile(conf("HistoryThread.txt"), threadUrl + "\r\n");
    start();
    ASSERT_TRUE(pumpUntil([&] {
        TCh2Thread* t = window->PaneC->GetActiveThread();
        return t && t->PostCount == 3 && !ThreadBusy(*t);
    }));
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("テスト用スレッド (3)")))
        << window->windowTitle().toStdString();
    // The reader is in the thread when the program ends: the next start
    // gives the keys to it again.
    window->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == window.get(); }));
    ASSERT_TRUE(window->Commands->execute("ActShowActiveC"));
    ASSERT_TRUE(pumpUntil([&] { return window->PaneC->isAncestorOf(QApplication::focusWidget()); }));
    closeWindow();
    ASSERT_EQ(readFile(conf("HistoryThread.txt")), threadUrl + "\r\n");

    // This run: the board's list comes last.
    // Held until the thread shows.
    server.stallBody("/news/subject.txt", 0, testsupport::kBeyondLiveness);
    started = false;
    start();
    TFrmMain& w = *window;
    TCh2Thread* thread = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        thread = w.PaneC->GetActiveThread();
        return thread && thread->PostCount == 3 && !ThreadBusy(*thread);
    })) << "the thread is shown again";
    ThreadListPage* page = w.PaneB->activePage();
    ASSERT_NE(page, nullptr);
    server.releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return page->rowCount() == 2; })) << "then its board's list comes";
    EXPECT_EQ(w.urlBoxText(), thread->GetUrl(0, true));
    EXPECT_TRUE(w.PaneC->isAncestorOf(QApplication::focusWidget())) << "and the keys stay with the thread";
}

// An address typed under http of a board its list gives under https: the
// board opens and is fetched over https, and the box says so.
TEST_F(MainWindowEndToEnd, TheAddressBoxShowsTheSchemeABoardIsFetchedBy)
{
    std::string boards = sj("【MyBoard】") + "\t0\r\n" + sj("安全") + "\thttps://127.0.0.1:9/sec/\r\n";
    for (int i = 0; i < 19; ++i)
        boards += "other" + std::to_string(i) + "\thttp://127.0.0.1:9/o" + std::to_string(i) + "/\r\n";
    writeFile(mainNetFile("board.txt"), boards);
    writeConfig("OnLine=0\r\n");
    start();
    TFrmMain& w = *window;

    w.UrlBox->CmbURL->setEditText(QStringLiteral("127.0.0.1:9/sec/"));
    w.UrlBox->ButURLEnterClick();
    TCh2Board* board = w.PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->Url, "https://127.0.0.1:9/sec/");
    EXPECT_EQ(w.urlBoxText(), "https://127.0.0.1:9/sec/");
    EXPECT_EQ(w.UrlHistory[0], "https://127.0.0.1:9/sec/");

    // What a pane shows under http (a favourite kept so) shows as the board
    // is fetched.
    w.showUrl("http://127.0.0.1:9/test/read.cgi/sec/1100000001/");
    EXPECT_EQ(w.urlBoxText(), "https://127.0.0.1:9/test/read.cgi/sec/1100000001/");
}

}  // namespace
