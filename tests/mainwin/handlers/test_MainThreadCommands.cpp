// The thread and thread-list commands against a live window and the local
// test server: each command's effect through the command list, the looks the
// state update gives the favourites, store and memo commands, the thread-list
// pane's own menu items, the mail to a phone (refusals and one send to a
// small SMTP responder on 127.0.0.1) and a log deletion that leaves the other
// files of the board alone.
#include "MainWindowFixture.h"

#include <QTabWidget>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "dialogs/boards/TDlgBoardInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTreeWidget>

#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/net/SmtpMail.h"
#include "posting/TDlgEditor.h"
#include "server/TestBbsServer.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/desktop/OutsideLaunch.h"
#include "shared/files/Skin.h"
#include "shared/text/Jconvert.h"
#include "view/hiding/HidingRules.h"
#include "view/thread/TDlgExtract.h"
#include "view/thread/TFrmC.h"
#include "view/thread/ThreadMemoPanel.h"
#include "view/popup/TFrmHint.h"
#include "view/thread/ThumbnailList.h"

using namespace mainwintest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const char* const kFirstPost = "名無し<><>2005/01/01(土) 12:00:00 ID:aaaa<> 一番目 <>テスト用スレッド\n";
const char* const kSecondPost = "名無し<>sage<>2005/01/01(土) 12:01:00 ID:bbbb<> 二番目 <br>ttp://127.0.0.1:9/p/a.jpg <>\n";
const char* const kOtherThread = "名無し<><>2005/01/02(日) 09:00:00 ID:dddd<> 別の一番目 <>二番目のスレッド\n";

// An SMTP server of a few lines: it greets, takes any envelope and message,
// offers neither STARTTLS nor AUTH, and keeps every line it was sent.
class SmtpResponder {
public:
    SmtpResponder()
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->write("220 localhost ESMTP\r\n");
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { read(s); });
            }
        });
    }
    bool listen() { return server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0); }
    int port() const { return server_.serverPort(); }
    std::string transcript;  // every line received, CR LF kept
    bool gotMessage = false;

private:
    void read(QTcpSocket* s)
    {
        while (s->canReadLine()) {
            const std::string line = s->readLine().toStdString();
            transcript += line;
            if (inData_) {
                if (line == ".\r\n") {
                    inData_ = false;
                    gotMessage = true;
                    s->write("250 queued\r\n");
                }
                continue;
            }
            const std::string verb = line.substr(0, 4);
            if (verb == "EHLO")
                s->write("250-localhost\r\n250 SIZE 100000\r\n");
            else if (verb == "HELO" || verb == "MAIL" || verb == "RCPT" || verb == "RSET" || verb == "NOOP")
                s->write("250 ok\r\n");
            else if (verb == "DATA") {
                inData_ = true;
                s->write("354 go on\r\n");
            } else if (verb == "QUIT") {
                s->write("221 bye\r\n");
                s->disconnectFromHost();
            } else
                s->write("502 no\r\n");
        }
    }
    QTcpServer server_;
    bool inData_ = false;
};

class MainThreadCommandsTest : public MainWindowFixture {
protected:
    testsupport::TempDir site;
    std::unique_ptr<TestBbsServer> server;

    CommandRegistry& commands() { return *window->Commands; }
    QAction* action(const char* name) { return commands().action(name); }
    std::string datUrl(const std::string& key) const { return server->baseUrl() + "/news/dat/" + key + ".dat"; }
    std::string status() const { return window->PnlStMain->text().toStdString(); }

    void startWithBoard()
    {
        writeFile(site.file("news/subject.txt"),
                  sj("1100000001.dat<>テスト用スレッド (2)\n1100000002.dat<>二番目のスレッド (1)\n"));
        writeFile(site.file("news/dat/1100000001.dat"), sj(kFirstPost) + sj(kSecondPost));
        writeFile(site.file("news/dat/1100000002.dat"), sj(kOtherThread));
        writeFile(site.file("page/a/one.html"), "<html><body>one</body></html>");
        writeFile(site.file("page/a/two.html"), "<html><body>two</body></html>");
        server = std::make_unique<TestBbsServer>(site.path());
        ASSERT_TRUE(server->start());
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

    TCh2Thread* openThread(ThreadListPage* page, const std::string& key, int posts)
    {
        window->PaneB->Pgc->setCurrentWidget(page);
        page->selectRow(rowOf(page, key));
        if (!commands().execute("ActThreadListOpen"))
            return nullptr;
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

// --- each command's effect, through the command list ---

TEST_F(MainThreadCommandsTest, ThreadCommandsActOnTheActiveThread)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    TCh2Thread* t = openThread(page, "1100000001", 2);
    ASSERT_NE(t, nullptr);
    ThreadBrowserTab* tab = window->PaneC->page(window->PaneC->activePageIndex());
    QClipboard* clip = QGuiApplication::clipboard();
    const bool thumbnails = Cfg.Frm_C.ImageThumbnail;

    struct Row {
        const char* command;
        std::function<bool()> effect;
    };
    const Row rows[] = {
        {"ActThreadUrlCopy", [&] { return clip->text().toStdString() == sjisToUtf8(t->GetUrl(0, true)); }},
        {"ActThreadTitleCopy", [&] { return clip->text().toStdString() == "テスト用スレッド"; }},
        {"ActThreadRock", [&] { return tab->tabImage() == ThreadTabImage::Locked; }},
        {"ActThreadRock", [&] { return tab->tabImage() == ThreadTabImage::Normal; }},
        {"ActThreadSetBookmark", [&] { return (Ch2Obj->BookmarkState(t->DatUrl) & 1) != 0; }},
        {"ActThreadSetStore", [&] { return (Ch2Obj->BookmarkState(t->DatUrl) & 2) != 0; }},
        {"ActThreadSetBookmark", [&] { return (Ch2Obj->BookmarkState(t->DatUrl) & 1) == 0; }},
        {"ActThreadImageThumbnail", [&] { return Cfg.Frm_C.ImageThumbnail != thumbnails; }},
        {"ActThreadMemo", [&] { return window->PaneC->memoPanelShowing(); }},
        {"ActThreadMemo", [&] { return !window->PaneC->memoPanelShowing(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        window->PnlStMain->setText(QString());
        EXPECT_TRUE(commands().execute(r.command));
        EXPECT_TRUE(r.effect());
    }
}

// Choosing a skin shows the active thread again through the re-show
// command, so the command's enabling decides: with the viewer hidden the
// command is off and nothing is drawn behind the user's back.
TEST_F(MainThreadCommandsTest, ChoosingASkinReShowsTheActiveThreadThroughItsCommand)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    TCh2Thread* thread = openThread(page, "1100000001", 2);
    ASSERT_NE(thread, nullptr);
    MemoryBrowser* browser = browserOf(window->PaneC->activePageIndex());
    ASSERT_NE(browser, nullptr);
    auto opens = [browser] { return std::count(browser->Calls.begin(), browser->Calls.end(), "open"); };

    const auto before = opens();
    ASSERT_TRUE(window->SelectSkin(""));
    EXPECT_TRUE(pumpUntil([&] { return opens() > before; })) << "the thread was drawn again";

    window->FrmC->hide();
    ASSERT_TRUE(testsupport::runPastTimers(0));
    const auto hidden = opens();
    ASSERT_TRUE(window->SelectSkin(""));
    // A re-show would have started at once, or in a step queued then, and
    // kept the thread busy until it had drawn.
    ASSERT_TRUE(testsupport::runPastTimers(0));
    ASSERT_TRUE(pumpUntil([&] { return !ThreadBusy(*thread); }));
    EXPECT_EQ(opens(), hidden) << "the disabled command does not run";
}

TEST_F(MainThreadCommandsTest, ExtractionShowsOnlyTheChosenPostsOnce)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    TCh2Thread* t = openThread(page, "1100000001", 2);
    ASSERT_NE(t, nullptr);
    MemoryBrowser* b = browserOf(window->PaneC->activePageIndex());
    ASSERT_NE(b, nullptr);
    int offered = 0;
    setExtractDialogRunner([&](TDlgExtract& dlg) {
        dlg.FormShow();
        offered = dlg.CmbID->count();
        dlg.CmbID->setEditText(QStringLiteral("ID:bbbb"));
        dlg.ButExecClick();
        return dlg.result();
    });
    ASSERT_TRUE(commands().execute("ActThreadExtract"));
    setExtractDialogRunner(nullptr);
    EXPECT_EQ(offered, 2) << "each ID of the thread once";
    ASSERT_TRUE(pumpUntil([&] { return !ThreadBusy(*t) && b->documentText().find(sj("二番目")) != std::string::npos; }));
    EXPECT_EQ(b->documentText().find(sj("一番目")), std::string::npos) << b->documentText();
    resetExtraction();
}

TEST_F(MainThreadCommandsTest, TheThumbnailListShowsThePostsWithPicturesAndJumpsToThem)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(openThread(page, "1100000001", 2), nullptr);
    MemoryBrowser* thread = browserOf(window->PaneC->activePageIndex());
    ASSERT_NE(thread, nullptr);

    ASSERT_TRUE(commands().execute("ActThreadImageThumbnailList"));
    ThumbnailListPanel* list = window->PaneC->PnlThumbnailList;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(window->PaneC->thumbnailListShowing());
    commands().updateStates();
    EXPECT_TRUE(action("ActThreadImageThumbnailList")->isChecked());
    auto* b = dynamic_cast<MemoryBrowser*>(list->browser());
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->documentText().find("<a href=\"jump:2\">2</a><br>\n <a href=\"http://127.0.0.1:9/p/a.jpg\""),
              std::string::npos)
        << b->documentText();
    EXPECT_EQ(list->ThumbnailUrls, std::vector<std::string>({"http://127.0.0.1:9/p/a.jpg"}));

    // Pointing at a post number shows the post.
    BrowserLink number;
    number.href = number.url = "jump:2";
    b->simulateHover(number);
    EXPECT_FALSE(window->PaneC->HintPopup.isNull());
    b->simulateHover(BrowserLink{});

    // A post number scrolls the thread; the list stays where it is.
    EXPECT_FALSE(b->simulateNavigation("jump:2"));
    EXPECT_EQ(thread->Calls.back(), "scrollToAnchor 2");
    // Save-all: the picture into the folder chosen, numbered beside a file of its name.
    // Into a folder with a Japanese name: offered as a name on disk, kept in
    // the settings as Shift_JIS text.
    testsupport::TempDir savesRoot;
    const std::string folder = savesRoot.file("画像/保存先/");
    writeFile(folder + "a.jpg", "older");
    writeFile(site.file("p/a.jpg"), "JPEGDATA");
    Cfg.Frm_C.ImageSavePath = utf8ToSjis(folder);
    list->ThumbnailUrls = {server->baseUrl() + "/p/a.jpg", server->baseUrl() + "/p/missing.jpg"};
    std::string offered;
    list->chooseSaveFile = [&](const std::string& start, const std::string& name) {
        EXPECT_EQ(name, "a.jpg");
        offered = start;
        return folder + "anything.jpg";
    };
    int saved = -1;
    list->onSaved = [&](int n) { saved = n; };
    Cfg.Frm_C.ImageSameNameSave = 1;
    list->ButThumSaveClick();
    ASSERT_TRUE(pumpUntil([&] { return saved >= 0; }));
    EXPECT_EQ(saved, 1) << "the missing picture is skipped";
    EXPECT_EQ(offered, folder);
    EXPECT_EQ(readFile(folder + "a(2).jpg"), "JPEGDATA");
    EXPECT_EQ(readFile(folder + "a.jpg"), "older");
    EXPECT_EQ(Cfg.Frm_C.ImageSavePath, utf8ToSjis(folder));

    // The progress panel counts them beside the list and stays until closed.
    QFrame* progress = list->PnlDownload;
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return list->CGauge1->value() == 2; }));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->parentWidget(), list->parentWidget());
    EXPECT_EQ(progress->y(), list->y() + 30);
    EXPECT_EQ(progress->x(), list->geometry().right() + 1 - 255);
    EXPECT_EQ(list->Label1->text(), QStringLiteral("完了")) << "it says it has finished";
    EXPECT_EQ(list->Label2->text(), QStringLiteral("ファイル名：missing.jpg (2/2)"));
    EXPECT_EQ(list->Label3->text(), QStringLiteral("保存数：1個"));
    EXPECT_EQ(list->CGauge1->maximum(), 2);
    // "フォルダ" opens the folder saved into.
    std::string opened;
    setDesktopOpener([&](const std::string& url) {
        opened = url;
        return true;
    });
    list->Button2->click();
    setDesktopOpener(nullptr);
    EXPECT_EQ(opened, QUrl::fromLocalFile(QString::fromStdString(folder)).toString().toStdString());
    list->Button1->click();
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(list->CGauge1->value(), 0);

    // Another tab hides it and takes the mark off.
    window->PaneC->NavigateInTab(server->baseUrl() + "/page/a/one.html", nullptr);
    EXPECT_FALSE(window->PaneC->thumbnailListShowing());
    commands().updateStates();
    EXPECT_FALSE(action("ActThreadImageThumbnailList")->isChecked());
}

// A save-all is never left running out of sight: it says when it is done,
// a second one waits its turn with a word, it can be stopped, and closing
// its tab stops it (the transfer under way included).
TEST_F(MainThreadCommandsTest, ASaveAllIsSeenAndStoppedAndOnlyOneRunsAtATime)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(openThread(page, "1100000001", 2), nullptr);
    ASSERT_TRUE(commands().execute("ActThreadImageThumbnailList"));
    ThumbnailListPanel* list = window->PaneC->PnlThumbnailList;
    ASSERT_NE(list, nullptr);
    testsupport::TempDir saves;
    writeFile(site.file("p/a.jpg"), "JPEGDATA");
    writeFile(site.file("p/slow.jpg"), std::string(4096, 's'));
    Cfg.Frm_C.ImageSameNameSave = 1;
    int asked = 0;
    list->chooseSaveFile = [&](const std::string&, const std::string&) {
        ++asked;
        return saves.file("x.jpg");
    };
    int saved = -1;
    list->onSaved = [&](int n) { saved = n; };

    // One that runs to its end says so.
    list->ThumbnailUrls = {server->baseUrl() + "/p/a.jpg"};
    list->ButThumSaveClick();
    ASSERT_TRUE(pumpUntil([&] { return saved >= 0; }));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(list->Label1->text(), QStringLiteral("完了"));
    EXPECT_FALSE(list->ButStop->isVisible());
    list->Button1->click();

    // A picture that never comes holds the next save on its first address.
    server->stallBody("/p/slow.jpg", 100, testsupport::kBeyondLiveness);
    auto startStalledSave = [&] {
        saved = -1;
        list->ThumbnailUrls = {server->baseUrl() + "/p/slow.jpg", server->baseUrl() + "/p/a.jpg"};
        list->ButThumSaveClick();
        return pumpUntil([&] {
            for (const RecordedRequest& r : server->requests())
                if (r.path == "/p/slow.jpg" && !r.sentBody.empty())
                    return true;
            return false;
        });
    };
    std::remove(saves.file("a.jpg").c_str());
    ASSERT_TRUE(startStalledSave());
    EXPECT_TRUE(list->saving());
    EXPECT_EQ(list->Label1->text(), QStringLiteral("ダウンロード中"));
    EXPECT_TRUE(list->ButStop->isVisible());
    // A second save is refused with a word, before any folder is asked.
    asked = 0;
    list->ButThumSaveClick();
    EXPECT_EQ(asked, 0);
    EXPECT_NE(status().find("画像の保存中です"), std::string::npos) << status();
    // The list closes; the save stays in sight.
    list->ButThumCloseClick();
    EXPECT_FALSE(window->PaneC->thumbnailListShowing());
    EXPECT_TRUE(list->PnlDownload->isVisible());
    // "中止" ends the transfer under way and the rest.
    list->ButStop->click();
    ASSERT_TRUE(pumpUntil([&] { return saved >= 0; }));
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(list->Label1->text(), QStringLiteral("中止しました"));
    EXPECT_FALSE(std::filesystem::exists(saves.file("slow.jpg")));
    EXPECT_FALSE(std::filesystem::exists(saves.file("a.jpg"))) << "the rest is not fetched";
    EXPECT_TRUE(list->PnlDownload->isVisible()) << "stays until closed";
    list->Button1->click();

    // Closing the tab the save was started on stops it.
    ASSERT_TRUE(commands().execute("ActThreadImageThumbnailList"));
    ASSERT_TRUE(startStalledSave());
    window->PaneC->CloseThreadTab(-1);
    ASSERT_TRUE(pumpUntil([&] { return saved >= 0; }));
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(list->saving());
    EXPECT_FALSE(std::filesystem::exists(saves.file("a.jpg")));
    server->releaseStalls();
}

// With the last tab turned into the information tab, no thread is in sight:
// the list goes, as its command's mark says.
TEST_F(MainThreadCommandsTest, TheThumbnailListGoesWhenNoThreadTabIsLeft)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(openThread(page, "1100000001", 2), nullptr);
    for (bool lastTabInfo : {true, false}) {
        SCOPED_TRACE(lastTabInfo);
        if (!window->PaneC->GetActiveThread()) {
            ASSERT_NE(openThread(page, "1100000001", 2), nullptr);
        }
        Cfg.Frm_C.LastTabInfo = lastTabInfo;
        ASSERT_TRUE(commands().execute("ActThreadImageThumbnailList"));
        ASSERT_TRUE(window->PaneC->thumbnailListShowing());
        ASSERT_TRUE(commands().execute("ActThreadPageCloseAll"));
        EXPECT_EQ(window->PaneC->pageCount(), lastTabInfo ? 1 : 0);
        EXPECT_FALSE(window->PaneC->thumbnailListShowing());
        EXPECT_TRUE(window->PaneC->PnlThumbnailList->isHidden());
        commands().updateStates();
        EXPECT_FALSE(action("ActThreadImageThumbnailList")->isChecked());
    }
}

TEST_F(MainThreadCommandsTest, TheThumbnailListBarShowsItsWidthBoxWholeAtTheNarrowestWidth)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(openThread(page, "1100000001", 2), nullptr);
    Cfg.Frm_C.ThumbnailListWidth = 170;
    ASSERT_TRUE(commands().execute("ActThreadImageThumbnailList"));
    ThumbnailListPanel* list = window->PaneC->PnlThumbnailList;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Cfg.Frm_C.ThumbnailListWidth, 180) << "raised to the least width when shown";
    EXPECT_EQ(list->width(), 180);
    list->layout()->activate();
    QSpinBox* box = list->UpdThumbnailList;
    EXPECT_EQ(box->value(), 180);
    EXPECT_GE(box->width(), box->sizeHint().width()) << "the box is not squeezed";
    EXPECT_LE(box->geometry().right(), list->contentsRect().right());
    // Its text fits whole, the widest value included.
    EXPECT_GE(box->findChild<QLineEdit*>()->width(), box->fontMetrics().horizontalAdvance(QStringLiteral("700")));
    for (QToolButton* b : {list->ButThumClose, list->ButThumSave, list->ButThumReload, list->ButThumConf}) {
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
        EXPECT_LE(b->geometry().right(), list->contentsRect().right()) << b->objectName().toStdString();
    }
    EXPECT_EQ(list->ButThumSave->toolTip(), QStringLiteral("全ての画像を保存"));

    // The arrows set the width.
    box->stepBy(20);
    EXPECT_EQ(Cfg.Frm_C.ThumbnailListWidth, 200);
    EXPECT_EQ(list->width(), 200);
}

TEST_F(MainThreadCommandsTest, TheThumbnailListFollowsAnotherThreadOpenedInTheSameTab)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(openThread(page, "1100000001", 2), nullptr);
    ASSERT_TRUE(commands().execute("ActThreadImageThumbnailList"));
    ThumbnailListPanel* list = window->PaneC->PnlThumbnailList;
    ASSERT_NE(list, nullptr);
    auto* b = dynamic_cast<MemoryBrowser*>(list->browser());
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(list->ThumbnailUrls, std::vector<std::string>({"http://127.0.0.1:9/p/a.jpg"}));

    // The other thread takes the same tab: the tab stays active, the list
    // stays open, and it now lists the new thread, which has no pictures.
    const int tabs = window->PaneC->pageCount();
    ASSERT_NE(openThread(page, "1100000002", 1), nullptr);
    EXPECT_EQ(window->PaneC->pageCount(), tabs);
    ASSERT_TRUE(window->PaneC->thumbnailListShowing());
    EXPECT_TRUE(list->ThumbnailUrls.empty()) << list->ThumbnailUrls.front();
    EXPECT_NE(b->documentText().find("<p>No Image</p>"), std::string::npos) << b->documentText();

    // And back: the pictures of the first thread, listed once.
    ASSERT_NE(openThread(page, "1100000001", 2), nullptr);
    EXPECT_EQ(list->ThumbnailUrls, std::vector<std::string>({"http://127.0.0.1:9/p/a.jpg"}));
    EXPECT_NE(b->documentText().find("jump:2"), std::string::npos);

    // A renew of the thread shown keeps the list as it is (no second build
    // that would add the pictures twice).
    list->ThumbnailUrls.push_back("kept");
    TCh2Thread* t = window->PaneC->GetActiveThread();
    ASSERT_TRUE(commands().execute("ActThreadRenew"));
    ASSERT_TRUE(pumpUntil([&] { return !ThreadBusy(*t); }));
    EXPECT_EQ(list->ThumbnailUrls.back(), "kept");
}

// Closing the list, by its own close button or by the command again, hides
// it, takes the command's mark off and forgets the pictures it listed; the
// command shows it again, built anew.
TEST_F(MainThreadCommandsTest, TheThumbnailListClosesByItsButtonOrTheCommand)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(openThread(page, "1100000001", 2), nullptr);
    TFrmC* c = window->PaneC;
    const std::vector<std::string> listed{"http://127.0.0.1:9/p/a.jpg"};

    auto showList = [&] {
        ASSERT_TRUE(commands().execute("ActThreadImageThumbnailList"));
        ASSERT_TRUE(c->thumbnailListShowing());
        commands().updateStates();
        EXPECT_TRUE(action("ActThreadImageThumbnailList")->isChecked());
        ASSERT_NE(c->PnlThumbnailList, nullptr);
        EXPECT_EQ(c->PnlThumbnailList->ThumbnailUrls, listed) << "each picture once";
    };
    auto expectClosed = [&] {
        EXPECT_FALSE(c->thumbnailListShowing());
        commands().updateStates();
        EXPECT_FALSE(action("ActThreadImageThumbnailList")->isChecked());
        if (c->PnlThumbnailList) {
            EXPECT_TRUE(c->PnlThumbnailList->ThumbnailUrls.empty());
        }
    };

    // The command a second time closes it.
    showList();
    ASSERT_TRUE(commands().execute("ActThreadImageThumbnailList"));
    expectClosed();

    // Its close button closes it.
    showList();
    auto* close = c->findChild<QAbstractButton*>(QStringLiteral("ButThumClose"));
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isVisible());
    close->click();
    expectClosed();
    EXPECT_FALSE(close->isVisible());

    // Shown again, it lists the thread's pictures afresh, not on top of
    // the old ones.
    showList();
    close->click();
    expectClosed();
}

TEST_F(MainThreadCommandsTest, WebTabsGoBackForwardUpAndReload)
{
    startWithBoard();
    const std::string one = server->baseUrl() + "/page/a/one.html";
    const std::string two = server->baseUrl() + "/page/a/two.html";
    window->PaneC->NavigateInTab(one, nullptr);
    window->PaneC->NavigateInTab(two, nullptr);
    MemoryBrowser* b = browserOf(window->PaneC->activePageIndex());
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->locationUrl(), two);
    commands().updateStates();
    EXPECT_TRUE(action("ActThreadBack")->isVisible()) << "a web tab shows its history commands";

    struct Row {
        const char* command;
        std::string location;
        const char* call;
    };
    const Row rows[] = {
        {"ActThreadBack", one, "back"},
        {"ActThreadBack", one, "back"},  // nothing before the first page
        {"ActThreadForward", two, "forward"},
        {"ActThreadRenew", two, "reload"},
        {"ActThreadUp", server->baseUrl() + "/page/a/", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        ASSERT_TRUE(commands().execute(r.command));
        EXPECT_EQ(b->locationUrl(), r.location);
        if (r.call) {
            EXPECT_EQ(b->Calls.back(), r.call);
        }
    }

    // The last tab closed: no tab command runs from anywhere.
    ASSERT_TRUE(commands().execute("ActThreadPageCloseAll"));
    EXPECT_FALSE(commands().execute("ActThreadRenew"));
    EXPECT_FALSE(commands().execute("ActThreadPageClose"));
}

TEST_F(MainThreadCommandsTest, FavouritesStoreAndMemoCommandsTakeTheLookOfTheActiveTab)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    TCh2Thread* t = openThread(page, "1100000001", 2);
    ASSERT_NE(t, nullptr);

    struct Look {
        const char* command;
        const char* caption;
        int image;
        bool checked;
    };
    auto expectLooks = [&](std::initializer_list<Look> looks) {
        commands().updateStates();
        for (const Look& l : looks) {
            SCOPED_TRACE(l.command);
            QAction* a = action(l.command);
            EXPECT_EQ(a->text().toStdString(), l.caption);
            EXPECT_EQ(CommandRegistry::imageIndexOf(a), l.image);
            EXPECT_EQ(a->isChecked(), l.checked);
        }
    };
    ASSERT_TRUE(commands().execute("ActThreadSetBookmark"));
    ASSERT_TRUE(commands().execute("ActThreadSetStore"));
    expectLooks({{"ActThreadSetBookmark", "お気に入りを解除(&A)", 53, true},
                 {"ActThreadSetStore", "スレッド倉庫から出す(&S)", 55, true},
                 {"ActThreadMemo", "スレッドメモ(&M)", 72, false}});
    EXPECT_EQ(CommandRegistry::hintOf(action("ActThreadSetStore")).toStdString(), "スレッド倉庫から出す");

    writeFile(t->MemoFilePath(), sj("覚え書き"));
    ASSERT_TRUE(commands().execute("ActThreadSetStore"));
    expectLooks({{"ActThreadSetBookmark", "お気に入りを解除(&A)", 53, true},
                 {"ActThreadSetStore", "スレッド倉庫に入れる(&S)", 54, false},
                 {"ActThreadMemo", "スレッドメモ(&M)", 73, false}});

    // A web tab offers to add and shows the shared memo's picture.
    window->PaneC->NavigateInTab(server->baseUrl() + "/page/a/one.html", nullptr);
    ASSERT_EQ(window->PaneC->GetActiveThread(), nullptr);
    expectLooks({{"ActThreadSetBookmark", "お気に入りに登録(&A)", 52, false},
                 {"ActThreadSetStore", "スレッド倉庫に入れる(&S)", 54, false},
                 {"ActThreadMemo", "スレッドメモ(&M)", 72, false}});
    writeFile(Cfg.LogPath + "Information.mem", "x");
    expectLooks({{"ActThreadMemo", "スレッドメモ(&M)", 73, false}});
}

TEST_F(MainThreadCommandsTest, TheMemoPanelKeepsAMemoPerThreadAndOneForWebTabs)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    TCh2Thread* t = openThread(page, "1100000001", 2);
    ASSERT_NE(t, nullptr);
    ThreadMemoPanel* memo = window->PaneC->PnlThMemo;
    auto memoChecked = [&] {
        commands().updateStates();
        return action("ActThreadMemo")->isChecked();
    };

    ASSERT_TRUE(commands().execute("ActThreadMemo"));
    ASSERT_TRUE(window->PaneC->memoPanelShowing());
    EXPECT_TRUE(memoChecked());
    EXPECT_EQ(memo->path(), t->MemoFilePath());
    memo->MemThMemo->setPlainText(QStringLiteral("一行目\n二行目"));
    memo->ButSaveClick();
    EXPECT_EQ(readFile(t->MemoFilePath()), sj("一行目\r\n二行目\r\n"));
    memo->ButCloseClick();
    EXPECT_FALSE(memoChecked()) << "closing the panel takes the mark off";

    // Opened again, the memo comes back; saved empty, the file goes.
    ASSERT_TRUE(commands().execute("ActThreadMemo"));
    EXPECT_EQ(memo->MemThMemo->toPlainText().toStdString(), "一行目\n二行目");
    memo->MemThMemo->clear();
    memo->ButSaveClick();
    EXPECT_FALSE(testsupport::fileExists(t->MemoFilePath()));

    // A web tab: the shared memo; changing tabs hides the panel.
    window->PaneC->NavigateInTab(server->baseUrl() + "/page/a/one.html", nullptr);
    EXPECT_FALSE(window->PaneC->memoPanelShowing());
    EXPECT_FALSE(memoChecked());
    ASSERT_TRUE(commands().execute("ActThreadMemo"));
    EXPECT_EQ(memo->path(), Cfg.LogPath + "Information.mem");
    memo->MemThMemo->setPlainText(QStringLiteral("共有"));
    memo->ButSaveClick();
    {
        BoxAnswerer cancel(QMessageBox::Cancel);
        memo->ButDeleteClick();
        ASSERT_EQ(cancel.texts.size(), 1u);
        EXPECT_EQ(cancel.texts[0], "スレッドメモを削除します。");
    }
    EXPECT_TRUE(testsupport::fileExists(Cfg.LogPath + "Information.mem"));
    BoxAnswerer ok(QMessageBox::Ok);
    memo->ButDeleteClick();
    EXPECT_FALSE(testsupport::fileExists(Cfg.LogPath + "Information.mem"));
    EXPECT_TRUE(memo->MemThMemo->toPlainText().isEmpty());
}

TEST_F(MainThreadCommandsTest, LogDeletionTakesOnlyTheThreadsOwnFiles)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    TCh2Thread* other = openThread(page, "1100000002", 1);
    ASSERT_NE(other, nullptr);
    const std::string otherLog = other->LogFilePath();
    TCh2Thread* t = openThread(page, "1100000001", 2);
    ASSERT_NE(t, nullptr);
    const std::string log = t->LogFilePath();
    const std::string idx = t->IndexFilePath();
    const std::string memo = t->MemoFilePath();
    writeFile(memo, "m");
    const std::string folder = log.substr(0, log.rfind('/') + 1);
    writeFile(folder + "Board.ini", "1100000002.dat=zavel\r\n");
    writeFile(folder + "notes.txt", "mine");
    ASSERT_TRUE(testsupport::fileExists(log));

    ASSERT_TRUE(commands().execute("ActThreadLogDalete"));
    EXPECT_FALSE(testsupport::fileExists(log));
    EXPECT_FALSE(testsupport::fileExists(idx));
    EXPECT_FALSE(testsupport::fileExists(memo));
    EXPECT_TRUE(testsupport::fileExists(otherLog));
    EXPECT_EQ(readFile(folder + "Board.ini"), "1100000002.dat=zavel\r\n");
    EXPECT_EQ(readFile(folder + "notes.txt"), "mine");
    EXPECT_EQ(Ch2Obj->CurrentNet->IndexOfResEntry(datUrl("1100000001")), -1);
    EXPECT_GE(Ch2Obj->CurrentNet->IndexOfResEntry(datUrl("1100000002")), 0);
}

TEST_F(MainThreadCommandsTest, ThreadListCommandsActOnTheSelectedRow)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    TCh2Thread* fetched = openThread(page, "1100000001", 2);
    ASSERT_NE(fetched, nullptr);
    const std::string log = fetched->LogFilePath();
    TFrmB* b = window->PaneB;
    QClipboard* clip = QGuiApplication::clipboard();
    const std::string readUrl = sjisToUtf8(b->rowUrl(page, rowOf(page, "1100000002"), 1));
    ASSERT_FALSE(readUrl.empty());

    struct Row {
        const char* command;
        const char* key;  // the row selected first; nullptr keeps the selection
        std::function<bool()> effect;
    };
    const Row rows[] = {
        {"ActThreadListUrlCopy", "1100000002", [&] { return clip->text().toStdString() == readUrl; }},
        {"ActThreadListTitleCopy", "1100000002", [&] { return clip->text().toStdString() == "二番目のスレッド"; }},
        {"ActThreadListUrlCopyEX", "1100000002",
         [&] { return clip->text().toStdString() == "二番目のスレッド\r\n" + readUrl; }},
        {"ActThreadListOpenEX", "1100000002",
         [&] {
             return pumpUntil([&] {
                 TCh2Thread* t = window->PaneC->GetActiveThread();
                 return window->PaneC->pageCount() == 2 && t && t->DatUrl == datUrl("1100000002");
             });
         }},
        {"ActThreadListReShow", nullptr, [&] { return b->ThreadSortAscending && page->rowCount() == 2; }},
        {"ActThreadListDelete", "1100000001", [&] { return !testsupport::fileExists(log); }},
        {"ActThreadListPageClose", nullptr, [&] { return b->GetActiveBoard() == nullptr; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        b->Pgc->setCurrentWidget(page);
        if (r.key)
            page->selectRow(rowOf(page, r.key));
        b->ThreadSortAscending = false;
        BoxAnswerer ok(QMessageBox::Ok);  // the log deletion of a thread shown asks nothing, others may
        ASSERT_TRUE(commands().execute(r.command));
        EXPECT_TRUE(r.effect());
    }
    // The page is gone: its board commands run neither from code nor from
    // their menu items.
    std::vector<std::string> opened;
    window->CommandHandlers->openFile = [&](const std::string& path) { opened.push_back(path); };
    EXPECT_FALSE(commands().execute("ActThreadListRefresh"));
    EXPECT_FALSE(commands().execute("ActThreadListInfo"));
    action("ActThreadListInfo")->trigger();
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(testsupport::fileExists(Cfg.ExePath + "tmpTitle.html"));
}

// --- the thread-list pane's own items ---

TEST_F(MainThreadCommandsTest, ThreadListMenuItemsReachTheirHandlers)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(openThread(page, "1100000001", 2), nullptr);
    TFrmB* b = window->PaneB;
    TCh2Board* board = b->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    QMenu* rows = b->MnuThreadList;
    QMenu* tabs = b->MnuThreadListTab;

    // "1:低": degree 5 in the state line, picture 45, the open thread's degree.
    b->Pgc->setCurrentWidget(page);
    page->selectRow(rowOf(page, "1100000001"));
    paneItem(rows, "MnuThreadListDegree1")->trigger();
    TCh2Net* net = board->Net;
    const int line = net->IndexOfResEntry(datUrl("1100000001"));
    ASSERT_GE(line, 0);
    EXPECT_EQ(net->ParseResEntry(line).degree, 5);
    EXPECT_EQ(page->row(rowOf(page, "1100000001")).markImage, 45);
    EXPECT_EQ(window->PaneC->GetActiveThread()->Degree, 5);
    EXPECT_NE(readFile(mainNetFile("GetResList.txt")).find("\t5\t"), std::string::npos);

    struct Refusal {
        const char* what;
        std::function<void()> arrange;
        const char* item;
        const char* message;
    };
    const Refusal refusals[] = {
        {"a thread never fetched has no degree", [&] { page->selectRow(rowOf(page, "1100000002")); },
         "MnuThreadListDegree3", "取得していないスレッドは重要度を設定出来ません。"},
        {"an unfetched thread has no properties", [&] { page->selectRow(rowOf(page, "1100000002")); },
         "MnuThreadListProperty", "未取得スレッドはプロパティを表示出来ません。"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        r.arrange();
        BoxAnswerer ok(QMessageBox::Ok);
        paneItem(rows, r.item)->trigger();
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0], r.message);
    }

    // Hiding a title: normal, then transparent on the same row, leaves one
    // line with the transparent token and no row.
    page->selectRow(rowOf(page, "1100000002"));
    paneItem(rows, "MnuThreadListZavelZavel")->trigger();
    const int hidden = rowOf(page, "1100000002");
    ASSERT_GE(hidden, 0);
    EXPECT_EQ(page->row(hidden).cells[2], std::string(kAboneText));
    paneItem(rows, "MnuThreadListZavelZavelEX")->trigger();
    EXPECT_EQ(rowOf(page, "1100000002"), -1);
    EXPECT_EQ(readFile(BoardIniPath(*board)), "1100000002.dat=zavelEX\r\n");

    // The board as a button and as a favourite board (the pane is shown on Yes).
    paneItem(tabs, "MnuThreadListAddBoardButton")->trigger();
    paneItem(tabs, "MnuThreadListAddBoardButton")->trigger();
    EXPECT_EQ(readFile(mainNetFile("mybutton.txt")), sj("【MyBoard】\tニュース速報\t1\r\n"));
    window->FrmD->hide();
    {
        BoxAnswerer yes(QMessageBox::Yes);
        paneItem(tabs, "MnuThreadListAddBBM")->trigger();
        ASSERT_EQ(yes.texts.size(), 1u);
        EXPECT_EQ(yes.texts[0], "「お気に入り板」を表示しますか？");
    }
    EXPECT_TRUE(window->FrmD->isVisible());

    // On the favourites page the degree cannot be caught.
    Ch2Obj->ToggleBookmark(window->PaneC->GetActiveThread(), 0);
    b->Pgc->setCurrentWidget(b->TabBookmark);
    ASSERT_TRUE(pumpUntil([&] { return b->TabBookmark->rowCount() > 0; }));
    b->TabBookmark->selectRow(0);
    BoxAnswerer ok(QMessageBox::Ok);
    paneItem(rows, "MnuThreadListDegree1")->trigger();
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(ok.texts[0], "掲示板捕捉に失敗しました。");
}

TEST_F(MainThreadCommandsTest, BoardInformationFetchesItsPartsOnceAndShowsThemInItsOwnWindow)
{
    startWithBoard();
    const std::string hostile = sj("<b>ローカルルール</b><script src=\"") + server->baseUrl() + "/evil.js\"></script>";
    writeFile(site.file("news/head.txt"), hostile);
    const std::string titleGif = testsupport::pictureBytes("gif");
    writeFile(site.file("pics/ti.gif"), titleGif);
    writeFile(site.file("news/SETTING.TXT"),
              "BBS_TITLE=news\r\nBBS_TITLE_PICTURE=" + server->baseUrl() + "/pics/ti.gif\r\nBBS_BG_PICTURE=x.exe\r\n");
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    TCh2Board* board = window->PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    std::vector<std::string> opened;
    window->CommandHandlers->openFile = [&](const std::string& path) { opened.push_back(path); };

    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    const std::string dir = Cfg.LogPath + board->LogFolder;
    ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr; }));
    EXPECT_TRUE(opened.empty()) << "nothing goes to the system's browser";
    EXPECT_FALSE(testsupport::fileExists(Cfg.ExePath + "tmpTitle.html"));
    const std::string shown = DlgBoardInfo->SignPage;
    // The rules as they came: the view runs no script, and fetches nothing.
    EXPECT_NE(shown.find(hostile), std::string::npos) << shown;
    EXPECT_NE(shown.find("<img src=\"data:image/gif;base64,"), std::string::npos) << shown;
    EXPECT_EQ(readFile(dir + "title.gif"), titleGif);
    EXPECT_FALSE(testsupport::fileExists(dir + "back.exe")) << "no picture of another kind is kept";
    EXPECT_EQ(readFile(dir + "head.txt"), hostile);

    // The local rules come again when their page is chosen; the script
    // never asks the server for anything.
    DlgBoardInfo->Pgc->setCurrentWidget(DlgBoardInfo->CwbLocal);
    ASSERT_TRUE(pumpUntil([] { return !DlgBoardInfo->localRulesHtml().empty(); }));
    EXPECT_NE(DlgBoardInfo->localRulesHtml().find(sj("ローカルルール")), std::string::npos);
    // The page shows the rules and has loaded whole: what it would fetch has
    // been asked for by then (a script holds up the load until it came).
    auto loadedWhole = [] {
        bool done = false;
        QString state;
        DlgBoardInfo->CwbLocal->page()->runJavaScript(
            QStringLiteral("document.readyState + '|' + (document.body ? document.body.innerText : '')"),
            QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                state = v.toString();
                done = true;
            });
        return pumpUntil([&] { return done; }) && state.startsWith(QLatin1String("complete|")) &&
               state.contains(QStringLiteral("ローカルルール"));
    };
    ASSERT_TRUE(pumpUntil(loadedWhole));
    for (const auto& r : server->requests()) EXPECT_EQ(r.path.find("evil"), std::string::npos) << r.path;
    DlgBoardInfo->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(DlgBoardInfo, nullptr);

    // Fetched once: the board's copies serve the next time.
    writeFile(site.file("news/head.txt"), "changed");
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr; }));
    EXPECT_NE(DlgBoardInfo->SignPage.find(sj("ローカルルール")), std::string::npos);
    DlgBoardInfo->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // With nothing to show (no head text anywhere, no SETTING.TXT, no
    // picture kept) the command reports the failure.
    QFile::remove(QString::fromStdString(dir + "head.txt"));
    QFile::remove(QString::fromStdString(dir + "title.gif"));
    QFile::remove(QString::fromStdString(dir + "SETTING.TXT"));
    QFile::remove(QString::fromStdString(site.file("news/head.txt")));
    QFile::remove(QString::fromStdString(site.file("news/SETTING.TXT")));
    BoxAnswerer ok(QMessageBox::Ok);
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([&] { return !ok.texts.empty(); }));
    EXPECT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(DlgBoardInfo, nullptr);
}

// 再取得 asks the server for every part again, and what is kept (head.txt,
// the pictures) stays until its replacement has come: a part that fails
// leaves the kept one, shown in the new window and said on the status bar;
// a part that comes replaces it.
TEST_F(MainThreadCommandsTest, BoardInformationFetchedAgainKeepsWhatWasKeptUntilItsReplacementHasCome)
{
    startWithBoard();
    const std::string settingTxt = "BBS_TITLE=news\r\nBBS_TITLE_PICTURE=" + server->baseUrl() + "/pics/ti.gif\r\n";
    const std::string gifOne = testsupport::pictureBytes("gif", 0x111111);
    const std::string gifTwo = testsupport::pictureBytes("gif", 0x222222);
    writeFile(site.file("news/head.txt"), sj("<b>規則その一</b>"));
    writeFile(site.file("pics/ti.gif"), gifOne);
    writeFile(site.file("news/SETTING.TXT"), settingTxt);
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    TCh2Board* board = window->PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    const std::string dir = Cfg.LogPath + board->LogFolder;
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr; }));
    ASSERT_EQ(readFile(dir + "head.txt"), sj("<b>規則その一</b>"));
    ASSERT_EQ(readFile(dir + "title.gif"), gifOne);

    // The server's copies change; some parts then fail to come.
    writeFile(site.file("news/head.txt"), sj("<b>規則その二</b>"));
    writeFile(site.file("pics/ti.gif"), gifTwo);
    const CannedAnswer down{503, {{"Content-Type", "text/html"}}, "<html>busy</html>"};
    const struct {
        const char* what;
        std::vector<std::string> failing;
        const char* head;          // kept afterwards (and shown)
        const std::string& title;  // the title picture kept afterwards
        bool stale;                // the status bar says what was kept is shown
    } cases[] = {
        {"head.txt fails", {"/news/head.txt"}, "<b>規則その一</b>", gifTwo, true},
        {"the server is down", {"/news/head.txt", "/news/SETTING.TXT"}, "<b>規則その一</b>", gifOne, true},
        {"SETTING.TXT fails", {"/news/SETTING.TXT"}, "<b>規則その二</b>", gifOne, true},
        {"the picture fails", {"/pics/ti.gif"}, "<b>規則その二</b>", gifOne, true},
        {"everything comes", {}, "<b>規則その二</b>", gifTwo, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir + "head.txt", sj("<b>規則その一</b>"));
        writeFile(dir + "title.gif", gifOne);
        for (const std::string& path : c.failing)
            server->setCanned(path, down);
        window->PnlStMain->clear();
        QPointer<TDlgBoardInfo> before = DlgBoardInfo;
        ASSERT_NE(before, nullptr);
        BoxAnswerer ok(QMessageBox::Ok);
        before->ButReget->click();
        // The new window, or a box saying nothing could be shown.
        ASSERT_TRUE(pumpUntil([&] { return !before && (DlgBoardInfo != nullptr || !ok.texts.empty()); }));
        ASSERT_TRUE(ok.texts.empty()) << ok.texts[0];
        EXPECT_EQ(readFile(dir + "head.txt"), sj(c.head));
        EXPECT_TRUE(testsupport::sameBytes(readFile(dir + "title.gif"), c.title));
        EXPECT_NE(DlgBoardInfo->SignPage.find(sj(c.head)), std::string::npos);
        const std::string said = window->PnlStMain->text().toStdString();
        EXPECT_EQ(said.rfind("看板を再取得できなかったため、保存してある内容を表示します: ", 0) == 0, c.stale) << said;
        if (!c.stale) {
            EXPECT_EQ(said, "看板を取得しました: head.txt、SETTING.TXT、タイトル画像");
        }
        for (const std::string& path : c.failing)
            server->clearCanned(path);
    }
    DlgBoardInfo->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What the board information shows, keeps and says each time, through the
// command and the window: a page in place of a picture is neither kept nor
// shown, the status bar names the board information's parts (never the
// thread list it said before), the window's own pages show why a page came
// in place of head.txt or SETTING.TXT, and a fetch again whose SETTING.TXT
// is a page keeps and shows the pictures kept.
TEST_F(MainThreadCommandsTest, BoardInformationShowsOnlyWhatIsWhatItStandsForAndSaysWhatCame)
{
    startWithBoard();
    const std::string page =
        sj("<!DOCTYPE html>\n<html><head><title>メンテナンス中</title></head><body>x</body></html>\n");
    const CannedAnswer maintenance{200, {{"Content-Type", "text/html"}}, page};
    writeFile(site.file("news/head.txt"), sj("<b>ローカルルール</b>"));
    writeFile(site.file("news/SETTING.TXT"),
              "news@127.0.0.1\r\nBBS_TITLE=news\r\nBBS_TITLE_PICTURE=/news/kanban.gif\r\nBBS_BG_PICTURE=back.png\r\n");
    const std::string gif = testsupport::pictureBytes("gif");
    const std::string png = testsupport::pictureBytes("png");
    writeFile(site.file("news/kanban.gif"), gif);
    writeFile(site.file("news/back.png"), png);
    server->setCanned("/news/kanban.gif", maintenance);
    ThreadListPage* listPage = openBoard();
    ASSERT_NE(listPage, nullptr);
    TCh2Board* board = window->PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    const std::string dir = Cfg.LogPath + board->LogFolder;
    auto show = [&] {
        if (DlgBoardInfo) {
            DlgBoardInfo->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return commands().execute("ActThreadListInfo") && pumpUntil([] { return DlgBoardInfo != nullptr; });
    };

    // The title picture is a page: nothing of it is kept or shown.
    ASSERT_TRUE(show());
    EXPECT_FALSE(testsupport::fileExists(dir + "title.gif"));
    EXPECT_EQ(DlgBoardInfo->SignPage.find("data:image/gif"), std::string::npos);
    EXPECT_NE(DlgBoardInfo->SignPage.find("data:image/png"), std::string::npos);
    EXPECT_EQ(status().rfind("看板の一部を取得できませんでした: タイトル画像: 画像ではないページが返りました 「メンテナンス中」", 0), 0u)
        << status();

    // It comes: kept and shown, and said.
    server->clearCanned("/news/kanban.gif");
    ASSERT_TRUE(show());
    EXPECT_EQ(readFile(dir + "title.gif"), gif);
    EXPECT_NE(DlgBoardInfo->SignPage.find("data:image/gif"), std::string::npos);
    // What is shown as kept beside it is named too, in the status bar and
    // on the sign.
    EXPECT_EQ(status(), "看板を取得しました: SETTING.TXT、タイトル画像 (保存してある内容: head.txt、背景画像)");
    EXPECT_NE(DlgBoardInfo->SignPage.find(sj("保存してある内容を表示しています")), std::string::npos);
    ASSERT_TRUE(show());
    EXPECT_EQ(status(), "保存してある看板を表示します。");

    // The window's own pages: a page in place of head.txt or SETTING.TXT is
    // not shown as them; why is.
    server->setCanned("/news/head.txt", maintenance);
    server->setCanned("/news/SETTING.TXT", maintenance);
    DlgBoardInfo->Pgc->setCurrentWidget(DlgBoardInfo->CwbLocal);
    ASSERT_TRUE(pumpUntil([] { return !DlgBoardInfo->localRulesHtml().empty(); }));
    const std::string rules = DlgBoardInfo->localRulesHtml();
    EXPECT_NE(rules.find(sj("取得出来ませんでした。 (head.txtではないページが返りました 「メンテナンス中」")),
              std::string::npos)
        << rules;
    EXPECT_EQ(rules.find("<title>"), std::string::npos) << rules;
    DlgBoardInfo->Pgc->setCurrentWidget(DlgBoardInfo->MemSetting);
    ASSERT_TRUE(pumpUntil([] { return !DlgBoardInfo->MemSetting->toPlainText().isEmpty(); }));
    EXPECT_TRUE(DlgBoardInfo->MemSetting->toPlainText().startsWith(
        QString::fromUtf8("取得出来ませんでした。\nSETTING.TXTではないページが返りました 「メンテナンス中」")))
        << DlgBoardInfo->MemSetting->toPlainText().toStdString();

    // Fetched again while the server sends pages: everything kept stays,
    // and is shown.
    QPointer<TDlgBoardInfo> before = DlgBoardInfo;
    before->ButReget->click();
    ASSERT_TRUE(pumpUntil([&] { return !before && DlgBoardInfo != nullptr; }));
    EXPECT_EQ(readFile(dir + "head.txt"), sj("<b>ローカルルール</b>"));
    EXPECT_EQ(readFile(dir + "title.gif"), gif);
    EXPECT_EQ(readFile(dir + "back.png"), png);
    EXPECT_NE(DlgBoardInfo->SignPage.find(sj("<b>ローカルルール</b>")), std::string::npos);
    EXPECT_NE(DlgBoardInfo->SignPage.find("data:image/gif"), std::string::npos);
    EXPECT_NE(DlgBoardInfo->SignPage.find("data:image/png"), std::string::npos);
    EXPECT_EQ(status().rfind("看板を再取得できなかったため、保存してある内容を表示します: head.txt: head.txtではないページが返りました", 0), 0u)
        << status();
    EXPECT_NE(status().find(" / SETTING.TXT: SETTING.TXTではないページが返りました"), std::string::npos) << status();
    DlgBoardInfo->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each part of the board information and each page of its window shows what
// came; else what an earlier opening kept, saying it is that and why the
// fetch failed; else why nothing is there; the window opens whenever
// anything came or is kept, and the status bar says what is shown. The
// roads: the server stopped, and for head.txt, SETTING.TXT and the title
// picture each a 503, a redirect to a sign-in page, a maintenance page and
// an empty answer; each with nothing kept, and with head.txt, SETTING.TXT
// and the title picture kept from an earlier opening (then opened, and
// fetched again with 再取得). The board names no background picture, so
// SETTING.TXT is asked for at every opening. What is kept is never
// replaced by an answer that was not taken.
TEST_F(MainThreadCommandsTest, BoardInformationShowsWhatCameElseWhatIsKeptElseWhy)
{
    startWithBoard();
    const std::string newRules = sj("<b>規則その二</b>");
    const std::string oldRules = sj("<b>規則その一</b>");
    const std::string newSettings = "news@127.0.0.1\r\nBBS_TITLE=news2\r\nBBS_TITLE_PICTURE=/news/kanban.gif\r\n";
    const std::string oldSettings = "news@127.0.0.1\r\nBBS_TITLE=news1\r\nBBS_TITLE_PICTURE=/news/kanban.gif\r\n";
    const std::string newGif = testsupport::pictureBytes("gif", 0x222222);
    const std::string oldGif = testsupport::pictureBytes("gif", 0x111111);
    auto base64 = [](const std::string& bytes) { return QByteArray::fromStdString(bytes).toBase64().toStdString(); };
    writeFile(site.file("news/head.txt"), newRules);
    writeFile(site.file("news/SETTING.TXT"), newSettings);
    writeFile(site.file("news/kanban.gif"), newGif);
    writeFile(site.file("login.html"), "<html><head><title>Sign in</title></head><body>id</body></html>");
    ThreadListPage* listPage = openBoard();
    ASSERT_NE(listPage, nullptr);
    TCh2Board* board = window->PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    const std::string dir = Cfg.LogPath + board->LogFolder;
    const int port = std::stoi(server->baseUrl().substr(server->baseUrl().rfind(':') + 1));

    const char* const head = "/news/head.txt";
    const char* const setting = "/news/SETTING.TXT";
    const char* const picture = "/news/kanban.gif";
    enum Fault { Stopped, Busy, ToSignIn, Maintenance, Empty };
    auto answerFor = [](Fault fault) -> CannedAnswer {
        switch (fault) {
        case Busy:
            return {503, {{"Content-Type", "text/html"}}, "<html>busy</html>"};
        case ToSignIn:
            return {302, {{"Location", "/login.html"}}, ""};
        case Maintenance:
            return {200, {{"Content-Type", "text/html"}},
                    sj("<!DOCTYPE html>\n<html><head><title>メンテナンス中</title></head><body>x</body></html>\n")};
        default:
            return {200, {{"Content-Type", "text/plain"}}, ""};
        }
    };
    const std::string connect = "サーバーに接続できません";
    const std::string signIn = "ではないページが返りました 「Sign in」";
    const std::string maintenance = "ではないページが返りました 「メンテナンス中」";
    // What each place shows: 'N' what the server has now, 'O' the kept copy
    // (said to be that, with why), 'X' why nothing is there, 'E' empty
    // rules (said to be so), '-' no picture.
    const struct {
        Fault fault;
        const char* path;  // where the fault is; every path when the server is stopped
        bool kept;
        bool opens;
        char sign, title;        // the sign's rules and its picture
        char rules, settingTab;  // the window's two text pages
        const char* status;      // the status bar once opened (UTF-8)
        std::string why;         // why the fault's part did not come (UTF-8)
    } rows[] = {
        {Stopped, "", false, false, 0, 0, 0, 0, "看板を取得できませんでした: head.txt: ", connect},
        {Stopped, "", true, true, 'O', 'O', 'O', 'O', "看板の一部を取得できませんでした: SETTING.TXT: ", connect},
        {Busy, head, false, true, 'X', 'N', 'X', 'N', "看板の一部を取得できませんでした: head.txt: ", "HTTP 503"},
        {Busy, head, true, true, 'O', 'O', 'O', 'N', "看板を取得しました: SETTING.TXT", "HTTP 503"},
        {ToSignIn, head, false, true, 'X', 'N', 'X', 'N', "看板の一部を取得できませんでした: head.txt: ",
         "head.txtの代わりに別のアドレスへ転送されました HTTP 302"},
        {ToSignIn, head, true, true, 'O', 'O', 'O', 'N', "看板を取得しました: SETTING.TXT",
         "head.txtの代わりに別のアドレスへ転送されました HTTP 302"},
        {Maintenance, head, false, true, 'X', 'N', 'X', 'N', "看板の一部を取得できませんでした: head.txt: ",
         "head.txt" + maintenance},
        {Maintenance, head, true, true, 'O', 'O', 'O', 'N', "看板を取得しました: SETTING.TXT", "head.txt" + maintenance},
        {Empty, head, false, true, 'E', 'N', 'E', 'N', "看板を取得しました: head.txt (空)、SETTING.TXT、タイトル画像", ""},
        {Empty, head, true, true, 'O', 'O', 'O', 'N', "看板を取得しました: SETTING.TXT",
         "空の応答が返りました"},
        {Busy, setting, false, true, 'N', '-', 'N', 'X', "看板の一部を取得できませんでした: SETTING.TXT: ", "HTTP 503"},
        {Busy, setting, true, true, 'O', 'O', 'N', 'O', "看板の一部を取得できませんでした: SETTING.TXT: ", "HTTP 503"},
        {ToSignIn, setting, false, true, 'N', '-', 'N', 'X', "看板の一部を取得できませんでした: SETTING.TXT: ",
         "SETTING.TXT" + signIn},
        {ToSignIn, setting, true, true, 'O', 'O', 'N', 'O', "看板の一部を取得できませんでした: SETTING.TXT: ",
         "SETTING.TXT" + signIn},
        {Maintenance, setting, false, true, 'N', '-', 'N', 'X', "看板の一部を取得できませんでした: SETTING.TXT: ",
         "SETTING.TXT" + maintenance},
        {Maintenance, setting, true, true, 'O', 'O', 'N', 'O', "看板の一部を取得できませんでした: SETTING.TXT: ",
         "SETTING.TXT" + maintenance},
        {Empty, setting, false, true, 'N', '-', 'N', 'X', "看板の一部を取得できませんでした: SETTING.TXT: ",
         "空の応答が返りました"},
        {Empty, setting, true, true, 'O', 'O', 'N', 'O', "看板の一部を取得できませんでした: SETTING.TXT: ",
         "空の応答が返りました"},
        // A kept picture is not asked for again until 再取得.
        {Busy, picture, false, true, 'N', '-', 'N', 'N', "看板の一部を取得できませんでした: タイトル画像: ", "HTTP 503"},
        {Busy, picture, true, true, 'O', 'O', 'N', 'N', "看板を取得しました: SETTING.TXT", "HTTP 503"},
        {ToSignIn, picture, false, true, 'N', '-', 'N', 'N', "看板の一部を取得できませんでした: タイトル画像: ", "画像" + signIn},
        {ToSignIn, picture, true, true, 'O', 'O', 'N', 'N', "看板を取得しました: SETTING.TXT", "画像" + signIn},
        {Maintenance, picture, false, true, 'N', '-', 'N', 'N', "看板の一部を取得できませんでした: タイトル画像: ",
         "画像" + maintenance},
        {Maintenance, picture, true, true, 'O', 'O', 'N', 'N', "看板を取得しました: SETTING.TXT", "画像" + maintenance},
        {Empty, picture, false, true, 'N', '-', 'N', 'N', "看板の一部を取得できませんでした: タイトル画像: ",
         "空の応答が返りました"},
        {Empty, picture, true, true, 'O', 'O', 'N', 'N', "看板を取得しました: SETTING.TXT",
         "空の応答が返りました"},
    };
    auto closeInfo = [] {
        if (DlgBoardInfo) {
            DlgBoardInfo->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    auto utf8 = [](const std::string& sjis) { return sjisToQString(sjis).toStdString(); };
    // The sign as the window was given it.
    auto checkSign = [&](char rules, char title, const std::string& why) {
        const std::string sign = utf8(DlgBoardInfo->SignPage);
        EXPECT_EQ(sign.find(utf8(newRules)) != std::string::npos, rules == 'N') << sign;
        EXPECT_EQ(sign.find(utf8(oldRules)) != std::string::npos, rules == 'O') << sign;
        EXPECT_EQ(sign.find("サーバーの head.txt は空でした。") != std::string::npos, rules == 'E') << sign;
        EXPECT_EQ(sign.find(base64(newGif)) != std::string::npos, title == 'N');
        EXPECT_EQ(sign.find(base64(oldGif)) != std::string::npos, title == 'O');
        // Why a part did not come is said on the sign as on the status bar.
        const bool problemsSaid = !status().starts_with("看板を取得しました");
        EXPECT_EQ(sign.find(why) != std::string::npos && sign.find("取得できなかったもの") != std::string::npos,
                  problemsSaid)
            << sign;
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.path) + (r.fault == Stopped ? " stopped" : "") + " " + std::to_string(r.fault) +
                     (r.kept ? " kept" : " nothing kept"));
        closeInfo();
        ForgetSettingTxtOfRun();
        std::filesystem::remove_all(dir);
        if (r.kept) {
            writeFile(dir + "head.txt", oldRules);
            writeFile(dir + "SETTING.TXT", oldSettings);
            writeFile(dir + "title.gif", oldGif);
        }
        if (r.fault == Stopped)
            server->stop();
        else
            server->setCanned(r.path, answerFor(r.fault));
        window->PnlStMain->clear();
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActThreadListInfo"));
        ASSERT_TRUE(pumpUntil([&] { return DlgBoardInfo != nullptr || !ok.texts.empty(); }));
        EXPECT_TRUE(status().starts_with(r.status)) << status();
        if (!status().starts_with("看板を取得しました")) {
            EXPECT_NE(status().find(r.why), std::string::npos) << status();
        }
        EXPECT_EQ(DlgBoardInfo != nullptr, r.opens) << (ok.texts.empty() ? "" : ok.texts[0]);
        if (!r.opens) {
            ASSERT_EQ(ok.texts.size(), 1u);
            EXPECT_NE(ok.texts[0].find(r.why), std::string::npos) << ok.texts[0];
        }
        if (DlgBoardInfo) {
            EXPECT_TRUE(ok.texts.empty()) << ok.texts[0];
            checkSign(r.sign, r.title, r.why);

            // The local rules, fetched again as their page is chosen.
            DlgBoardInfo->Pgc->setCurrentWidget(DlgBoardInfo->CwbLocal);
            ASSERT_TRUE(pumpUntil([] { return !DlgBoardInfo->localRulesHtml().empty(); }));
            const std::string rules = utf8(DlgBoardInfo->localRulesHtml());
            EXPECT_EQ(rules.find(utf8(newRules)) != std::string::npos, r.rules == 'N') << rules;
            EXPECT_EQ(rules.find(utf8(oldRules)) != std::string::npos, r.rules == 'O') << rules;
            EXPECT_EQ(rules.find("保存してある内容を表示します。") != std::string::npos, r.rules == 'O') << rules;
            EXPECT_EQ(rules.find("取得出来ませんでした。") != std::string::npos, r.rules == 'O' || r.rules == 'X')
                << rules;
            EXPECT_EQ(rules.find("サーバーの head.txt は空でした。") != std::string::npos, r.rules == 'E') << rules;
            if (r.rules == 'O' || r.rules == 'X') {
                EXPECT_NE(rules.find(r.why), std::string::npos) << rules;
            }
            const std::string rulesSaid = r.rules == 'N'   ? "head.txt を取得しました。"
                                          : r.rules == 'E' ? "head.txt を取得しました (空でした)。"
                                          : r.rules == 'O' ? "head.txt を取得できなかったため、保存してある内容を表示します: "
                                                           : "head.txt を取得できませんでした: ";
            EXPECT_TRUE(status().starts_with(rulesSaid)) << status();

            // SETTING.TXT, the same way.
            DlgBoardInfo->Pgc->setCurrentWidget(DlgBoardInfo->MemSetting);
            ASSERT_TRUE(pumpUntil([] { return !DlgBoardInfo->MemSetting->toPlainText().isEmpty(); }));
            const std::string shown = DlgBoardInfo->MemSetting->toPlainText().toStdString();
            EXPECT_EQ(shown.find("BBS_TITLE=news2") != std::string::npos, r.settingTab == 'N') << shown;
            EXPECT_EQ(shown.find("BBS_TITLE=news1") != std::string::npos, r.settingTab == 'O') << shown;
            EXPECT_EQ(shown.starts_with("取得出来ませんでした。\n"), r.settingTab != 'N') << shown;
            EXPECT_EQ(shown.find("\n保存してある内容を表示します。\n\nnews@127.0.0.1\nBBS_TITLE=news1") !=
                          std::string::npos,
                      r.settingTab == 'O')
                << shown;
            if (r.settingTab != 'N') {
                EXPECT_NE(shown.find(r.why), std::string::npos) << shown;
            }
            const std::string settingSaid = r.settingTab == 'N'
                                                ? "SETTING.TXT を取得しました。"
                                            : r.settingTab == 'O'
                                                ? "SETTING.TXT を取得できなかったため、保存してある内容を表示します: "
                                                : "SETTING.TXT を取得できませんでした: ";
            EXPECT_TRUE(status().starts_with(settingSaid)) << status();
        }

        // 再取得 asks for every part again: the kept ones stay, shown, and
        // the status bar says why.
        if (r.kept) {
            QPointer<TDlgBoardInfo> before = DlgBoardInfo;
            ASSERT_NE(before, nullptr);
            window->PnlStMain->clear();
            before->ButReget->click();
            ASSERT_TRUE(pumpUntil([&] { return !before && (DlgBoardInfo != nullptr || !ok.texts.empty()); }));
            ASSERT_NE(DlgBoardInfo, nullptr) << ok.texts[0];
            const bool headFails = r.fault == Stopped || r.path == head;
            checkSign(headFails ? 'O' : 'N', r.path == picture || r.path == setting || r.fault == Stopped ? 'O' : 'N',
                      r.why);
            EXPECT_TRUE(status().starts_with("看板を再取得できなかったため、保存してある内容を表示します: ")) << status();
            EXPECT_NE(status().find(r.why), std::string::npos) << status();
        }
        // What is kept is the kept copy still, or what came whole.
        if (r.kept) {
            EXPECT_EQ(readFile(dir + "head.txt"), r.fault == Stopped || r.path == head ? oldRules : newRules);
            EXPECT_EQ(readFile(dir + "SETTING.TXT"), r.fault == Stopped || r.path == setting ? oldSettings : newSettings);
            EXPECT_TRUE(testsupport::sameBytes(readFile(dir + "title.gif"),
                                               r.fault == Stopped || r.path != head ? oldGif : newGif));
        } else {
            EXPECT_FALSE(testsupport::fileExists(dir + "head.txt") && r.path == head);
            EXPECT_FALSE(testsupport::fileExists(dir + "SETTING.TXT") && r.path == setting);
            EXPECT_FALSE(testsupport::fileExists(dir + "title.gif") && (r.path == picture || r.path == setting));
        }
        if (r.fault == Stopped)
            ASSERT_TRUE(server->start(port));
        else
            server->clearCanned(r.path);
    }
    closeInfo();
}

// A server that takes each request and never answers: the command returns at
// once, the window takes clicks and keys meanwhile, and the fetch ends with
// the network time-out and says so.
// The board information reads the board's head.txt and SETTING.TXT in the
// charset the board writes in: on an EUC-JP board (its list told it) rules
// and settings that name no charset show right on the sign and on both
// pages, and are kept so; after a restart, with only the board's Charset.txt
// to tell it, the kept copies and a new fetch show right; and what a text's
// bytes tell teaches the board.
TEST_F(MainThreadCommandsTest, BoardInformationReadsTheBoardsTextsInItsCharset)
{
    startWithBoard();
    const std::string rules = sj("<b>賛成</b>");
    const std::string settings = sj("news@127.0.0.1\nBBS_TITLE=賛成\n");
    server->setCanned("/news/head.txt", {200, {{"Content-Type", "text/plain"}}, sjis2euc(rules)});
    server->setCanned("/news/SETTING.TXT", {200, {{"Content-Type", "text/plain"}}, sjis2euc(settings)});
    BoardSettings euc;
    euc.subject = SubjectMode::EucJp;
    server->setBoard("news", euc);
    auto utf8 = [](const std::string& sjis) { return sjisToQString(sjis).toStdString(); };
    auto closeInfo = [] {
        if (DlgBoardInfo) {
            DlgBoardInfo->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    // The window opened, its two text pages chosen in turn: what each shows.
    auto openInfo = [&](std::string& sign, std::string& local, std::string& setting) {
        ASSERT_TRUE(commands().execute("ActThreadListInfo"));
        ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr; }));
        sign = utf8(DlgBoardInfo->SignPage);
        DlgBoardInfo->Pgc->setCurrentWidget(DlgBoardInfo->CwbLocal);
        ASSERT_TRUE(pumpUntil([] { return !DlgBoardInfo->localRulesHtml().empty(); }));
        local = utf8(DlgBoardInfo->localRulesHtml());
        DlgBoardInfo->Pgc->setCurrentWidget(DlgBoardInfo->MemSetting);
        ASSERT_TRUE(pumpUntil([] { return !DlgBoardInfo->MemSetting->toPlainText().isEmpty(); }));
        setting = DlgBoardInfo->MemSetting->toPlainText().toStdString();
        ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo->pendingFetches() == 0; }));
    };
    ASSERT_NE(openBoard(), nullptr);
    TCh2Board* board = window->PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->KnownTextCharset(), IncomingCharset::EucJp);
    const std::string dir = Cfg.LogPath + board->LogFolder;
    std::string sign, local, setting;
    openInfo(sign, local, setting);
    EXPECT_NE(sign.find("<b>賛成</b>"), std::string::npos) << sign;
    EXPECT_NE(local.find("<b>ニュース速報</b><b>賛成</b>"), std::string::npos) << local;
    EXPECT_EQ(setting, "news@127.0.0.1\nBBS_TITLE=賛成");
    EXPECT_EQ(readFile(dir + "head.txt"), rules);
    EXPECT_EQ(readFile(dir + "SETTING.TXT"), settings);
    closeInfo();

    // After a restart, a list that tells nothing: the board knows its
    // charset from its Charset.txt alone.
    server->setBoard("news", BoardSettings());
    writeFile(site.file("news/subject.txt"), "1100000001.dat<>one (2)\n1100000002.dat<>two (1)\n");
    restart();
    ASSERT_NE(openBoard(), nullptr);
    board = window->PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->KnownTextCharset(), IncomingCharset::EucJp);
    // The server fails: the kept copies, read back right.
    const CannedAnswer busy{503, {{"Content-Type", "text/html"}}, "<html>busy</html>"};
    server->setCanned("/news/head.txt", busy);
    server->setCanned("/news/SETTING.TXT", busy);
    openInfo(sign, local, setting);
    EXPECT_NE(sign.find("<b>賛成</b>"), std::string::npos) << sign;
    EXPECT_NE(local.find("保存してある内容を表示します。<hr><b>賛成</b>"), std::string::npos) << local;
    EXPECT_NE(setting.find("\n\nnews@127.0.0.1\nBBS_TITLE=賛成"), std::string::npos) << setting;
    closeInfo();
    // The server answers again, naming no charset: read as the board writes.
    server->setCanned("/news/head.txt", {200, {{"Content-Type", "text/plain"}}, sjis2euc(rules)});
    server->setCanned("/news/SETTING.TXT", {200, {{"Content-Type", "text/plain"}}, sjis2euc(settings)});
    openInfo(sign, local, setting);
    EXPECT_NE(local.find("<b>ニュース速報</b><b>賛成</b>"), std::string::npos) << local;
    EXPECT_EQ(setting, "news@127.0.0.1\nBBS_TITLE=賛成");
    closeInfo();

    // Rules in UTF-8, named so: the board learns it, and keeps it, from the
    // opening's fetch and from the page's.
    server->setCanned("/news/head.txt", {200, {{"Content-Type", "text/plain; charset=UTF-8"}}, sjisToUtf8(rules)});
    QFile::remove(QString::fromStdString(dir + "head.txt"));
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr; }));
    EXPECT_NE(utf8(DlgBoardInfo->SignPage).find("<b>賛成</b>"), std::string::npos);
    EXPECT_EQ(board->KnownTextCharset(), IncomingCharset::Utf8);
    EXPECT_EQ(readFile(dir + kBoardCharsetFile), "TextCharset=UTF-8\r\n");
    closeInfo();
    board->LearnTextCharset(IncomingCharset::EucJp);
    openInfo(sign, local, setting);
    EXPECT_NE(local.find("<b>ニュース速報</b><b>賛成</b>"), std::string::npos) << local;
    EXPECT_EQ(board->KnownTextCharset(), IncomingCharset::Utf8);
    EXPECT_EQ(readFile(dir + kBoardCharsetFile), "TextCharset=UTF-8\r\n");
    closeInfo();
}

TEST_F(MainThreadCommandsTest, BoardInformationFromAServerThatNeverAnswersKeepsTheWindowUsable)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    server->stallBody("/news/head.txt", 0, testsupport::kBeyondLiveness);
    writeFile(site.file("news/head.txt"), "rules");
    BoxAnswerer ok(QMessageBox::Ok);
    // The time-out ends the wait and says so; no window opens.
    Cfg.Main.TimeOut = 1;
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([&] { return !ok.texts.empty(); }));
    EXPECT_NE(ok.texts[0].find("時間切れ"), std::string::npos) << ok.texts[0];
    EXPECT_EQ(DlgBoardInfo, nullptr);
    server->releaseStalls();

    // While the server holds its answer the window is live: a timer runs,
    // no box holds the input, and nothing has ended the wait.
    ok.texts.clear();
    Cfg.Main.TimeOut = testsupport::kTimeOutBeyondLivenessSecs;
    server->stallBody("/news/head.txt", 0, testsupport::kBeyondLiveness);
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([&] { return server->stalledAnswers() == 1; })) << "the board's sign was not asked for";
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    ASSERT_TRUE(pumpUntil([&] { return timerRan; }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(ok.texts.empty());
    EXPECT_EQ(DlgBoardInfo, nullptr);
    // Let go, the answer opens the window.
    server->releaseStalls();
    ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr && DlgBoardInfo->pendingFetches() == 0; }));
    EXPECT_TRUE(ok.texts.empty());
    DlgBoardInfo->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A server that refuses HEAD but serves GET still shows the board's sign.
TEST_F(MainThreadCommandsTest, BoardInformationFallsBackToGetWhenHeadIsRefused)
{
    startWithBoard();
    writeFile(site.file("news/head.txt"), sj("<b>ローカルルール</b>"));
    writeFile(site.file("news/SETTING.TXT"), "BBS_TITLE=news\r\n");
    for (const char* path : {"/news/head.txt", "/news/SETTING.TXT"})
        server->refuseHead(path);
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    BoxAnswerer ok(QMessageBox::Ok);
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr; }));
    EXPECT_TRUE(ok.texts.empty());
    EXPECT_NE(DlgBoardInfo->SignPage.find(sj("ローカルルール")), std::string::npos);
    DlgBoardInfo->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The sign's template that the TitleSkin setting names is read as the
// thread skins' templates are: within their bound, and a pipe or a device
// is never waited on nor read without end. One that cannot be read gives
// the built-in template: the window opens with the board's rules, the
// status bar names the file and says why, and the program can still end.
// One that can be read is used as it is, and nothing is said.
TEST_F(MainThreadCommandsTest, ASignTemplateThatCannotBeReadGivesTheBuiltInOneAndSaysWhy)
{
    startWithBoard();
    writeFile(site.file("news/head.txt"), sj("<b>ローカルルール</b>"));
    writeFile(site.file("news/SETTING.TXT"), "BBS_TITLE=news\r\n");
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);

    const std::string skin = Cfg.SkinPath;
    writeFile(skin + "mine.html", "<p>own sign</p>&LOCAL");
    const std::string pipe = skin + "pipe.html";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (skin + "zero.html").c_str()), 0);
    // Files of holes: cheap to make however long.
    const struct {
        const char* name;
        off_t bytes;
    } sparse[] = {{"past.html", off_t(kSkinFileMaxBytes) + 1}, {"huge.html", off_t(2) << 30}};
    for (const auto& f : sparse) {
        writeFile(skin + f.name, "");
        ASSERT_EQ(::truncate((skin + f.name).c_str(), f.bytes), 0);
    }
    const struct {
        const char* setting;
        const char* why;  // what the status bar says before the path; "" nothing
    } cases[] = {
        {"mine.html", ""},
        {"pipe.html", "看板のスキンファイルが通常のファイルではないため読み込まず、"},
        {"zero.html", "看板のスキンファイルが通常のファイルではないため読み込まず、"},
        {"past.html", "看板のスキンファイルが大きすぎるため (1 MB まで) 読み込まず、"},
        {"huge.html", "看板のスキンファイルが大きすぎるため (1 MB まで) 読み込まず、"},
        {"gone.html", "看板のスキンファイルが見つからないため、"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        Cfg.Skin.TitleSkin = c.setting;
        window->PnlStMain->clear();
        ASSERT_TRUE(commands().execute("ActThreadListInfo"));
        const bool opened = pumpUntil([] { return DlgBoardInfo != nullptr; });
        // A reader held on the pipe's opening is let go, so that a failure
        // here does not hold the program's end too.
        if (const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
            ::close(writer);
        ASSERT_TRUE(opened) << "the window opens";
        const std::string shown = DlgBoardInfo->SignPage;
        EXPECT_NE(shown.find(sj("<b>ローカルルール</b>")), std::string::npos) << shown.substr(0, 300);
        // What was fetched is said first, the template's trouble after it.
        const std::string said = window->PnlStMain->text().toStdString();
        EXPECT_TRUE(said.starts_with("看板を取得しました: ")) << said;
        if (*c.why) {
            EXPECT_TRUE(shown.starts_with("<HTML>\r\n<BODY")) << "the built-in template: " << shown.substr(0, 300);
            EXPECT_TRUE(said.ends_with(" / " + std::string(c.why) + "デフォルトのテンプレートで表示します: " + skin +
                                       c.setting))
                << said;
        } else {
            EXPECT_EQ(shown, sj("<p>own sign</p><b>ローカルルール</b>"));
            EXPECT_EQ(said.find(" / "), std::string::npos) << said;
        }
        DlgBoardInfo->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(DlgBoardInfo, nullptr);
    }
}

// --- mail to a phone ---

TEST(SmtpRefusal, AddressesAndSubjectCannotCarryAHeaderLine)
{
    SmtpMail good;
    good.host = "127.0.0.1";
    good.from = "me@example.jp";
    good.to = {"phone@example.jp"};
    good.subject = "Zavel2 Message";
    EXPECT_EQ(SmtpRefusal(good), "");

    struct Case {
        const char* what;
        std::function<void(SmtpMail&)> spoil;
    };
    const Case cases[] = {
        {"CR LF in the recipient", [](SmtpMail& m) { m.to = {"phone@example.jp\r\nBcc: x@example.jp"}; }},
        {"LF in the sender", [](SmtpMail& m) { m.from = "me@example.jp\nX: y"; }},
        {"CR in the subject", [](SmtpMail& m) { m.subject = "a\rb"; }},
        {"no recipient", [](SmtpMail& m) { m.to.clear(); }},
        {"a host with a path", [](SmtpMail& m) { m.host = "example.jp/x"; }},
        {"an empty host", [](SmtpMail& m) { m.host.clear(); }},
        {"a port out of range", [](SmtpMail& m) { m.port = 70000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpMail m = good;
        c.spoil(m);
        EXPECT_NE(SmtpRefusal(m), "");
        EXPECT_EQ(SendSmtpMail(m).kind, SmtpResult::Refused);
    }
}

TEST_F(MainThreadCommandsTest, MailToAPhoneChecksItsSettingsAndSendsOffTheMainThread)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    TCh2Thread* t = openThread(page, "1100000001", 2);
    ASSERT_NE(t, nullptr);
    SmtpResponder smtp;
    ASSERT_TRUE(smtp.listen());

    struct Missing {
        std::function<void()> arrange;
        const char* message;
    };
    const Missing missing[] = {
        {[] { Cfg.Main.MobileMail = " "; }, "携帯メールアドレスが設定されていません。\n設定 - 機能 で設定して下さい。"},
        {[] { Cfg.Main.MobileSMTP = ""; }, "SMTPサーバーが設定されていません。\n設定 - 機能 で設定して下さい。"},
        {[] { Cfg.Main.MobileFrom = ""; }, "送信元アドレスが設定されていません。\n設定 - 機能 で設定して下さい。"},
        {[] { Cfg.Main.MobileMail = "phone@example.jp\r\nBcc: x@example.jp"; }, nullptr},
    };
    for (const Missing& m : missing) {
        Cfg.Main.MobileMail = "phone@example.jp";
        Cfg.Main.MobileSMTP = "127.0.0.1";
        Cfg.Main.MobilePort = smtp.port();
        Cfg.Main.MobileFrom = "me@example.jp";
        m.arrange();
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActThreadMobile"));
        ASSERT_EQ(ok.texts.size(), 1u);
        if (m.message)
            EXPECT_EQ(ok.texts[0], m.message);
        else
            EXPECT_EQ(ok.texts[0].rfind("携帯への送信を中止しました。", 0), 0u) << ok.texts[0];
    }
    EXPECT_TRUE(smtp.transcript.empty()) << "nothing reached the server";

    // A plain session without a login sends the title and the address.
    Cfg.Main.MobileMail = "phone@example.jp";
    window->PnlStMain->setText(QString());
    ASSERT_TRUE(commands().execute("ActThreadMobile"));
    EXPECT_EQ(status(), "携帯にURLを送信中...") << "the main thread goes on while the mail goes";
    ASSERT_TRUE(pumpUntil([&] { return status() == "携帯にURLを送信しました。"; })) << status();
    EXPECT_TRUE(smtp.gotMessage);
    EXPECT_NE(smtp.transcript.find("MAIL FROM:<me@example.jp>"), std::string::npos);
    EXPECT_NE(smtp.transcript.find("RCPT TO:<phone@example.jp>"), std::string::npos);
    EXPECT_NE(smtp.transcript.find("[Title]\r\n"), std::string::npos);
    EXPECT_NE(smtp.transcript.find("[URL]\r\n" + t->GetUrl(2, true)), std::string::npos);
    EXPECT_NE(smtp.transcript.find("charset=ISO-2022-JP"), std::string::npos);

    // With a login the password never crosses a plain session.
    smtp.transcript.clear();
    Cfg.Main.MobileLogin = true;
    Cfg.Main.MobileName = "me";
    Cfg.Main.MobilePass = "secret-word";
    {
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActThreadMobile"));
        ASSERT_TRUE(pumpUntil([&] { return status() == "携帯への送信に失敗しました。"; })) << status();
        ASSERT_TRUE(pumpUntil([&] { return !ok.texts.empty(); }));
    }
    EXPECT_EQ(smtp.transcript.find("AUTH"), std::string::npos);
    EXPECT_EQ(smtp.transcript.find("secret"), std::string::npos);
    EXPECT_EQ(smtp.transcript.find("MAIL FROM"), std::string::npos);

    // A thread of another network is refused before anything is sent.
    Cfg.Main.MobileLogin = false;
    t->Board->Net->Kind = TCh2Net::KindOtherBbs;
    BoxAnswerer ok(QMessageBox::Ok);
    ASSERT_TRUE(commands().execute("ActThreadMobile"));
    t->Board->Net->Kind = TCh2Net::KindMain;
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(ok.texts[0], "2ちゃんねるのスレッド以外は出来ません。");
}

}  // namespace

// A board opened by an address no list names is called by that address
// (its server and folders): on its tab, and as the 看板 window's title.
TEST_F(MainThreadCommandsTest, ABoardNoListNamesIsCalledByItsAddress)
{
    startWithBoard();
    writeFile(site.file("game/subject.txt"), sj("1200000001.dat<>遊びのスレッド (1)\n"));
    writeFile(site.file("game/head.txt"), sj("<b>規則</b>"));
    Ch2Obj->OpenUrl(server->url("/game/"), 1, true, false, false);
    ThreadListPage* page = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        page = window->PaneB->activePage();
        return page && page->board() && page->rowCount() == 1;
    }));
    const QString name = QString::fromStdString(server->baseUrl().substr(std::string("http://").size()) + "/game");
    EXPECT_EQ(window->PaneB->Pgc->tabText(window->PaneB->Pgc->indexOf(page)), name);
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr; }));
    EXPECT_EQ(DlgBoardInfo->windowTitle(), name);
    DlgBoardInfo->close();
}
