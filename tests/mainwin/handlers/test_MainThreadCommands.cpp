// The thread and thread-list commands against a live window and the local
// test server: each command's effect through the command list, the looks the
// state update gives the favourites, store and memo commands, the thread-list
// pane's own menu items, the mail to a phone (refusals and one send to a
// small SMTP responder on 127.0.0.1) and a log deletion that leaves the other
// files of the board alone.
#include "MainThreadCommandsFixture.h"
#include "MainWindowFixture.h"

#include <QTabWidget>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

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
using namespace mainthreadcommandstest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// An SMTP server of a few lines: it greets, takes any envelope and message,
// offers neither STARTTLS nor AUTH, and keeps every line it was sent.
class SmtpResponder {
public:
    // In SMTP the server speaks first, so the greeting is written as soon as a connection is
    // taken. The loop empties the queue, as one signal may stand for several waiting connections.
    SmtpResponder()
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->write("220 localhost ESMTP\r\n");
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { read(s); });
            }
        });
    }
    // Port 0 lets the system choose a free port, so port() has a meaning only after listen()
    // succeeded. The address keeps the server on this machine.
    bool listen() { return server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0); }
    int port() const { return server_.serverPort(); }
    std::string transcript;  // every line received, CR LF kept
    // Set when the lone dot that ends a message arrives, so it means a whole message was taken and
    // not just DATA announced.
    bool gotMessage = false;

private:
    void read(QTcpSocket* s)
    {
        // Works on whole lines. A line that has arrived in part stays in the socket's buffer until
        // the rest comes with a later readyRead.
        while (s->canReadLine()) {
            const std::string line = s->readLine().toStdString();
            transcript += line;
            // After DATA the lines are message text and get no answer until ".\r\n". Without this
            // state a text line starting with a verb would be taken as a command and the replies
            // would fall out of step with the client.
            if (inData_) {
                if (line == ".\r\n") {
                    inData_ = false;
                    gotMessage = true;
                    s->write("250 queued\r\n");
                }
                continue;
            }
            const std::string verb = line.substr(0, 4);
            // A reply of several lines has "250-" on all but its last. Neither STARTTLS nor AUTH
            // is listed, which the login case of the mail test depends on.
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
    // One flag for the whole responder and not one per socket, so sessions have to come one after
    // the other, as they do in the mail test.
    bool inData_ = false;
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
    // Kept because the thumbnail command is a toggle; its effect is a value different from this
    // one, whatever the setting was.
    const bool thumbnails = Cfg.Frm_C.ImageThumbnail;

    // The command to run and the check that it worked. The rows run in order on one thread, and
    // several are toggles: ActThreadRock locks and then unlocks the tab, ActThreadMemo opens and
    // then closes the panel. In BookmarkState() bit 1 is the favourite and bit 2 the store, so the
    // second ActThreadSetBookmark clears bit 1 while the store bit was set on its own.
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
    // Counts the "open" calls in the in-memory browser's log. A drawing of the thread adds to it,
    // so a higher count means it was shown again.
    auto opens = [browser] { return std::count(browser->Calls.begin(), browser->Calls.end(), "open"); };

    const auto before = opens();
    ASSERT_TRUE(window->SelectSkin(""));
    EXPECT_TRUE(pumpUntil([&] { return opens() > before; })) << "the thread was drawn again";

    window->FrmC->hide();
    // Whatever hiding the pane has queued runs before the count is taken; otherwise a drawing
    // caused by hiding could be blamed on the skin.
    ASSERT_TRUE(testsupport::runPastTimers(0));
    const auto hidden = opens();
    ASSERT_TRUE(window->SelectSkin(""));
    // A re-show would have started at once, or in a step queued then, and
    // kept the thread busy until it had drawn.
    ASSERT_TRUE(testsupport::runPastTimers(0));
    // Waiting for an idle thread closes the gap left by a re-show still at work, so an unchanged
    // count really means nothing was drawn.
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
    // Plays the user in the dialog: FormShow() fills the ID list, then one ID is chosen and the
    // extraction started. The count is taken between the two, before the edit text changes.
    setExtractDialogRunner([&](TDlgExtract& dlg) {
        dlg.FormShow();
        offered = dlg.CmbID->count();
        dlg.CmbID->setEditText(QStringLiteral("ID:bbbb"));
        dlg.ButExecClick();
        return dlg.result();
    });
    ASSERT_TRUE(commands().execute("ActThreadExtract"));
    // The runner refers to a local of this test, so it is removed as soon as the command has used
    // it.
    setExtractDialogRunner(nullptr);
    EXPECT_EQ(offered, 2) << "each ID of the thread once";
    // The drawing goes on after the command returns. The test waits for an idle thread and for the
    // second post's text, so that the absence of the first post is judged on a finished page.
    ASSERT_TRUE(pumpUntil([&] { return !ThreadBusy(*t) && b->documentText().find(sj("二番目")) != std::string::npos; }));
    EXPECT_EQ(b->documentText().find(sj("一番目")), std::string::npos) << b->documentText();
    // The extraction outlives the dialog, so it is reset before another test opens a thread.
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
    // The mark is worked out by the state update, not set by the command, so it is refreshed
    // before it is read.
    commands().updateStates();
    EXPECT_TRUE(action("ActThreadImageThumbnailList")->isChecked());
    // The list has a browser of its own, apart from the thread's. Hovering and clicking happen in
    // this one, while the scrolling is expected in the other.
    auto* b = dynamic_cast<MemoryBrowser*>(list->browser());
    ASSERT_NE(b, nullptr);
    // The entry starts with the number of the post that holds the picture, here 2, followed by the
    // link to the picture.
    EXPECT_NE(b->documentText().find("<a href=\"jump:2\">2</a><br>\n <a href=\"http://127.0.0.1:9/p/a.jpg\""),
              std::string::npos)
        << b->documentText();
    EXPECT_EQ(list->ThumbnailUrls, std::vector<std::string>({"http://127.0.0.1:9/p/a.jpg"}));

    // Pointing at a post number shows the post.
    BrowserLink number;
    number.href = number.url = "jump:2";
    b->simulateHover(number);
    EXPECT_FALSE(window->PaneC->HintPopup.isNull());
    // An empty link stands for the pointer leaving the number again.
    b->simulateHover(BrowserLink{});

    // A post number scrolls the thread; the list stays where it is.
    EXPECT_FALSE(b->simulateNavigation("jump:2"));
    // The navigation was refused with false, so the list's page stays; the jump became a scroll
    // call on the thread's browser instead.
    EXPECT_EQ(thread->Calls.back(), "scrollToAnchor 2");
    // Save-all: the picture into the folder chosen, numbered beside a file of its name.
    // Into a folder with a Japanese name: offered as a name on disk, kept in
    // the settings as Shift_JIS text.
    testsupport::TempDir savesRoot;
    const std::string folder = savesRoot.file("画像/保存先/");
    // An older file of the same name is put there on purpose. The new picture must become
    // "a(2).jpg" and leave this one as it was.
    writeFile(folder + "a.jpg", "older");
    writeFile(site.file("p/a.jpg"), "JPEGDATA");
    Cfg.Frm_C.ImageSavePath = utf8ToSjis(folder);
    // One address exists on the server and one does not, so the outcome is two handled and one
    // saved.
    list->ThumbnailUrls = {server->baseUrl() + "/p/a.jpg", server->baseUrl() + "/p/missing.jpg"};
    std::string offered;
    // Stands in for the file dialog. It is offered the start folder and the first picture's name.
    // The name it gives back differs on purpose: the folder part is used, and the files are named
    // after their addresses.
    list->chooseSaveFile = [&](const std::string& start, const std::string& name) {
        EXPECT_EQ(name, "a.jpg");
        offered = start;
        return folder + "anything.jpg";
    };
    // Starts at -1, because 0 is a valid outcome of a save and could not tell "not finished" from
    // "nothing saved".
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
    // The gauge counts the addresses dealt with and not the files written: it reaches 2 although
    // one picture failed and the label says one was saved.
    ASSERT_TRUE(pumpUntil([&] { return list->CGauge1->value() == 2; }));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->parentWidget(), list->parentWidget());
    EXPECT_EQ(progress->y(), list->y() + 30);
    // QRect::right() is the last pixel inside, so 1 is added to get the edge. With the list at x
    // 400 and 300 wide, right() is 699, the edge 700 and the panel starts at 445.
    EXPECT_EQ(progress->x(), list->geometry().right() + 1 - 255);
    EXPECT_EQ(list->Label1->text(), QStringLiteral("完了")) << "it says it has finished";
    EXPECT_EQ(list->Label2->text(), QStringLiteral("ファイル名：missing.jpg (2/2)"));
    EXPECT_EQ(list->Label3->text(), QStringLiteral("保存数：1個"));
    EXPECT_EQ(list->CGauge1->maximum(), 2);
    // "フォルダ" opens the folder saved into.
    std::string opened;
    // The opener is replaced, so no file manager starts and the address can be compared. It refers
    // to a local and is taken back right after the click.
    setDesktopOpener([&](const std::string& url) {
        opened = url;
        return true;
    });
    list->Button2->click();
    setDesktopOpener(nullptr);
    EXPECT_EQ(opened, QUrl::fromLocalFile(QString::fromStdString(folder)).toString().toStdString());
    list->Button1->click();
    EXPECT_FALSE(progress->isVisible());
    // Closing the panel also empties the gauge, so the next save starts counting from 0.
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
    // Large enough for the server to send some of it and hold back the rest.
    writeFile(site.file("p/slow.jpg"), std::string(4096, 's'));
    Cfg.Frm_C.ImageSameNameSave = 1;
    int asked = 0;
    // Counts how often a folder is asked for; the refused second save below must leave it at 0.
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
    // Starts a save whose first picture is held by the server, with a good one queued behind it.
    // It returns true once the server has a record of slow.jpg with some of its body sent, so the
    // caller acts on a running transfer. The outcome is set back to -1 first, since the earlier
    // save left its own count there.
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
    // The first save left an a.jpg here. It is removed so that its absence after the stop shows
    // the second address was not fetched.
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
    // The progress panel stands beside the list and not inside it, so closing the list cannot take
    // it along.
    EXPECT_TRUE(list->PnlDownload->isVisible());
    // "中止" ends the transfer under way and the rest.
    list->ButStop->click();
    ASSERT_TRUE(pumpUntil([&] { return saved >= 0; }));
    // A stopped save still reports, with 0 because no picture was completed; code waiting for
    // onSaved is not left hanging.
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(list->Label1->text(), QStringLiteral("中止しました"));
    // The half-received picture must leave no file under its final name.
    EXPECT_FALSE(std::filesystem::exists(saves.file("slow.jpg")));
    EXPECT_FALSE(std::filesystem::exists(saves.file("a.jpg"))) << "the rest is not fetched";
    EXPECT_TRUE(list->PnlDownload->isVisible()) << "stays until closed";
    list->Button1->click();

    // Closing the tab the save was started on stops it.
    ASSERT_TRUE(commands().execute("ActThreadImageThumbnailList"));
    ASSERT_TRUE(startStalledSave());
    // The list was opened again for this tab, so closing the tab has to end the transfer and drop
    // what is queued, without a click on the stop button.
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
    // Both settings for the last tab are tried: with true one information tab is left, with false
    // none. The list has to go either way.
    for (bool lastTabInfo : {true, false}) {
        SCOPED_TRACE(lastTabInfo);
        // The first round closed the thread, so the second one opens it again before the list is
        // asked for.
        if (!window->PaneC->GetActiveThread()) {
            ASSERT_NE(openThread(page, "1100000001", 2), nullptr);
        }
        Cfg.Frm_C.LastTabInfo = lastTabInfo;
        ASSERT_TRUE(commands().execute("ActThreadImageThumbnailList"));
        ASSERT_TRUE(window->PaneC->thumbnailListShowing());
        ASSERT_TRUE(commands().execute("ActThreadPageCloseAll"));
        EXPECT_EQ(window->PaneC->pageCount(), lastTabInfo ? 1 : 0);
        EXPECT_FALSE(window->PaneC->thumbnailListShowing());
        // PnlThumbnailList is hidden but still there, which is why it can be asked after the last
        // tab has gone.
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
    // Set below the least width, so that showing the list has to correct both the setting and the
    // panel: 170 becomes 180.
    Cfg.Frm_C.ThumbnailListWidth = 170;
    ASSERT_TRUE(commands().execute("ActThreadImageThumbnailList"));
    ThumbnailListPanel* list = window->PaneC->PnlThumbnailList;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Cfg.Frm_C.ThumbnailListWidth, 180) << "raised to the least width when shown";
    EXPECT_EQ(list->width(), 180);
    // The geometry is read without waiting for events, so the layout is applied by hand first.
    list->layout()->activate();
    QSpinBox* box = list->UpdThumbnailList;
    EXPECT_EQ(box->value(), 180);
    // The size hint is what the box needs to show itself whole; less would mean that the bar
    // squeezes it at 180 pixels.
    EXPECT_GE(box->width(), box->sizeHint().width()) << "the box is not squeezed";
    EXPECT_LE(box->geometry().right(), list->contentsRect().right());
    // Its text fits whole, the widest value included.
    EXPECT_GE(box->findChild<QLineEdit*>()->width(), box->fontMetrics().horizontalAdvance(QStringLiteral("700")));
    // The buttons must carry a picture and end inside the bar, so none is pushed out at the
    // narrowest width.
    for (QToolButton* b : {list->ButThumClose, list->ButThumSave, list->ButThumReload, list->ButThumConf}) {
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
        EXPECT_LE(b->geometry().right(), list->contentsRect().right()) << b->objectName().toStdString();
    }
    EXPECT_EQ(list->ButThumSave->toolTip(), QStringLiteral("全ての画像を保存"));

    // The arrows set the width.
    box->stepBy(20);
    // Twenty steps up from 180 give 200. The change must reach the setting and the panel alike, or
    // the next showing would bring the old width back.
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
    // The streamed front() is evaluated when the check fails, that is with a list that is not
    // empty, so the empty list expected here is not touched by it.
    EXPECT_TRUE(list->ThumbnailUrls.empty()) << list->ThumbnailUrls.front();
    EXPECT_NE(b->documentText().find("<p>No Image</p>"), std::string::npos) << b->documentText();

    // And back: the pictures of the first thread, listed once.
    ASSERT_NE(openThread(page, "1100000001", 2), nullptr);
    EXPECT_EQ(list->ThumbnailUrls, std::vector<std::string>({"http://127.0.0.1:9/p/a.jpg"}));
    EXPECT_NE(b->documentText().find("jump:2"), std::string::npos);

    // A renew of the thread shown keeps the list as it is (no second build
    // that would add the pictures twice).
    list->ThumbnailUrls.push_back("kept");
    // The entry "kept" is a marker. A rebuild would replace the addresses or add to them, so
    // finding it still at the end after the renew proves the list was left alone.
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

    // Opens the list and checks that its pictures are there once. A failed ASSERT in this lambda
    // leaves the lambda and not the test, so the checks after the call still run.
    auto showList = [&] {
        ASSERT_TRUE(commands().execute("ActThreadImageThumbnailList"));
        ASSERT_TRUE(c->thumbnailListShowing());
        commands().updateStates();
        EXPECT_TRUE(action("ActThreadImageThumbnailList")->isChecked());
        ASSERT_NE(c->PnlThumbnailList, nullptr);
        EXPECT_EQ(c->PnlThumbnailList->ThumbnailUrls, listed) << "each picture once";
    };
    // What has to hold after closing, whichever way it was done: hidden, unmarked and with no
    // addresses kept. A leftover address would show up twice at the next opening.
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
    // Found by its object name below the viewer, so the real button is clicked and the wiring from
    // button to list is tested too.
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
    // Both pages go into the same tab and make its history: one, then two. The rows below walk
    // through it.
    window->PaneC->NavigateInTab(one, nullptr);
    window->PaneC->NavigateInTab(two, nullptr);
    MemoryBrowser* b = browserOf(window->PaneC->activePageIndex());
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->locationUrl(), two);
    commands().updateStates();
    EXPECT_TRUE(action("ActThreadBack")->isVisible()) << "a web tab shows its history commands";

    // The command, the address expected after it, and the browser call expected last; nullptr
    // where no particular call is looked for.
    struct Row {
        const char* command;
        std::string location;
        const char* call;
    };
    // The rows depend on their order. Back leads from two to one, a second back stays at one
    // though the browser is still asked, forward returns to two, renew reloads it, and up cuts the
    // last part of the address: "/page/a/two.html" becomes "/page/a/".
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
    // With the tabs gone these commands are disabled, so execute() reports false instead of
    // working on a tab that no longer exists.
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

    // The look the state update gives a command: caption with its mnemonic, picture number and
    // mark.
    struct Look {
        const char* command;
        const char* caption;
        int image;
        bool checked;
    };
    // Refreshes the states once and compares the looks. The states are computed from the active
    // tab, so a check without the refresh would see the look from before the last change.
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
    // The hint follows the changing caption, without the mnemonic "(&S)".
    EXPECT_EQ(CommandRegistry::hintOf(action("ActThreadSetStore")).toStdString(), "スレッド倉庫から出す");

    // The memo's picture depends on whether the thread's memo file exists: 72 without it, 73 with
    // it. Writing the file directly shows that the update looks at the disk and does not need the
    // panel.
    writeFile(t->MemoFilePath(), sj("覚え書き"));
    ASSERT_TRUE(commands().execute("ActThreadSetStore"));
    expectLooks({{"ActThreadSetBookmark", "お気に入りを解除(&A)", 53, true},
                 {"ActThreadSetStore", "スレッド倉庫に入れる(&S)", 54, false},
                 {"ActThreadMemo", "スレッドメモ(&M)", 73, false}});

    // A web tab offers to add and shows the shared memo's picture.
    window->PaneC->NavigateInTab(server->baseUrl() + "/page/a/one.html", nullptr);
    // A web page is no thread. The captions must go back to "add", though the thread in question
    // is still a favourite.
    ASSERT_EQ(window->PaneC->GetActiveThread(), nullptr);
    expectLooks({{"ActThreadSetBookmark", "お気に入りに登録(&A)", 52, false},
                 {"ActThreadSetStore", "スレッド倉庫に入れる(&S)", 54, false},
                 {"ActThreadMemo", "スレッドメモ(&M)", 72, false}});
    // The shared memo of web tabs has its own file in the log folder, and the picture follows that
    // one here, not the thread's.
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
    // Refreshes the states and returns the command's mark, since the mark follows the panel only
    // at a refresh.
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
    // The editor holds "\n" between lines. On disk the text is Shift_JIS, with CR LF after each
    // line, the last included.
    EXPECT_EQ(readFile(t->MemoFilePath()), sj("一行目\r\n二行目\r\n"));
    memo->ButCloseClick();
    EXPECT_FALSE(memoChecked()) << "closing the panel takes the mark off";

    // Opened again, the memo comes back; saved empty, the file goes.
    ASSERT_TRUE(commands().execute("ActThreadMemo"));
    // Reading reverses this: the line ends become "\n" again and the closing one adds no empty
    // third line.
    EXPECT_EQ(memo->MemThMemo->toPlainText().toStdString(), "一行目\n二行目");
    memo->MemThMemo->clear();
    // Saving an empty memo removes the file instead of leaving an empty one, which would still
    // count as a memo for the command's picture.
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
        // The Cancel answer is limited to this block, so the OK answerer made after it is the one
        // that meets the second question.
        BoxAnswerer cancel(QMessageBox::Cancel);
        memo->ButDeleteClick();
        ASSERT_EQ(cancel.texts.size(), 1u);
        EXPECT_EQ(cancel.texts[0], "スレッドメモを削除します。");
    }
    // Cancel must leave the file on disk; the same button with OK then deletes it and empties the
    // editor.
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
    // A second thread of the same board is fetched first, so there is a neighbour whose log could
    // be deleted by mistake.
    TCh2Thread* other = openThread(page, "1100000002", 1);
    ASSERT_NE(other, nullptr);
    const std::string otherLog = other->LogFilePath();
    TCh2Thread* t = openThread(page, "1100000001", 2);
    ASSERT_NE(t, nullptr);
    // The three paths are copied before the deletion, so the checks afterwards need nothing from
    // the thread object.
    const std::string log = t->LogFilePath();
    const std::string idx = t->IndexFilePath();
    const std::string memo = t->MemoFilePath();
    writeFile(memo, "m");
    // Cuts after the last slash and keeps it: "log/news/1.dat" gives "log/news/", ready for a file
    // name.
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
    // The state list loses this thread's entry, for which -1 is the answer, and keeps the other
    // one's. A log gone with its entry left behind would still count as fetched.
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
    // Copied here because ActThreadListDelete below removes the log, and the check needs its path
    // afterwards.
    const std::string log = fetched->LogFilePath();
    TFrmB* b = window->PaneB;
    QClipboard* clip = QGuiApplication::clipboard();
    // The expected address is asked from the pane and turned into UTF-8, as the clipboard text is
    // compared in that form. An empty one would make the copy check worthless, hence the
    // assertion.
    const std::string readUrl = sjisToUtf8(b->rowUrl(page, rowOf(page, "1100000002"), 1));
    ASSERT_FALSE(readUrl.empty());

    struct Row {
        const char* command;
        const char* key;  // the row selected first; nullptr keeps the selection
        std::function<bool()> effect;
    };
    // The order matters: opening thread 1100000002 makes a second viewer tab, the deletion needs
    // the fetched thread still in the list, and closing the page comes last because the other rows
    // work on that page.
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
        // Set to false so that ActThreadListReShow has something to change; its check expects the
        // order to be ascending again.
        b->ThreadSortAscending = false;
        BoxAnswerer ok(QMessageBox::Ok);  // the log deletion of a thread shown asks nothing, others may
        ASSERT_TRUE(commands().execute(r.command));
        EXPECT_TRUE(r.effect());
    }
    // The page is gone: its board commands run neither from code nor from
    // their menu items.
    std::vector<std::string> opened;
    // Records what would be opened outside the program. With the page closed, nothing may arrive
    // here, neither through execute() nor through the menu item.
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
    // One choice has to reach four places: the network's state line, the picture of the row, the
    // thread object open in the viewer, and GetResList.txt on disk, where the degree stands
    // between tabs.
    paneItem(rows, "MnuThreadListDegree1")->trigger();
    TCh2Net* net = board->Net;
    const int line = net->IndexOfResEntry(datUrl("1100000001"));
    ASSERT_GE(line, 0);
    EXPECT_EQ(net->ParseResEntry(line).degree, 5);
    EXPECT_EQ(page->row(rowOf(page, "1100000001")).markImage, 45);
    EXPECT_EQ(window->PaneC->GetActiveThread()->Degree, 5);
    EXPECT_NE(readFile(mainNetFile("GetResList.txt")).find("\t5\t"), std::string::npos);

    // A choice that must end in a message. The arrangement selects a thread without a log, the
    // item is triggered, and exactly one box with this text is expected.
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
    // A normally hidden title keeps its row and has its text replaced, so the row is still found.
    // The transparent kind takes the row out, and the lookup then gives -1.
    const int hidden = rowOf(page, "1100000002");
    ASSERT_GE(hidden, 0);
    EXPECT_EQ(page->row(hidden).cells[2], std::string(kAboneText));
    paneItem(rows, "MnuThreadListZavelZavelEX")->trigger();
    EXPECT_EQ(rowOf(page, "1100000002"), -1);
    EXPECT_EQ(readFile(BoardIniPath(*board)), "1100000002.dat=zavelEX\r\n");

    // The board as a button and as a favourite board (the pane is shown on Yes).
    paneItem(tabs, "MnuThreadListAddBoardButton")->trigger();
    // Chosen twice, yet the file holds one line: a board that already has a button is not added
    // again.
    paneItem(tabs, "MnuThreadListAddBoardButton")->trigger();
    EXPECT_EQ(readFile(mainNetFile("mybutton.txt")), sj("【MyBoard】\tニュース速報\t1\r\n"));
    // Hidden first, so that seeing it below proves the Yes answer brought it up.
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

// --- mail to a phone ---

TEST(SmtpRefusal, AddressesAndSubjectCannotCarryAHeaderLine)
{
    // A mail that passes the check. Since it is accepted, the refusal of a case below is due to
    // the one field that case spoils.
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
        // Each case works on a fresh copy, so one spoiled field does not carry over to the next.
        SmtpMail m = good;
        c.spoil(m);
        EXPECT_NE(SmtpRefusal(m), "");
        // The sending function applies the same check and refuses before it connects, so this test
        // needs no server.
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

    // A setting to spoil and the message expected for it; nullptr where just the beginning of the
    // message is compared.
    struct Missing {
        std::function<void()> arrange;
        const char* message;
    };
    // A single space counts as no address. The last row has an address with a line break in it,
    // which passes the "is it set" question and is refused later, by the check of the mail itself.
    const Missing missing[] = {
        {[] { Cfg.Main.MobileMail = " "; }, "携帯メールアドレスが設定されていません。\n設定 - 機能 で設定して下さい。"},
        {[] { Cfg.Main.MobileSMTP = ""; }, "SMTPサーバーが設定されていません。\n設定 - 機能 で設定して下さい。"},
        {[] { Cfg.Main.MobileFrom = ""; }, "送信元アドレスが設定されていません。\n設定 - 機能 で設定して下さい。"},
        {[] { Cfg.Main.MobileMail = "phone@example.jp\r\nBcc: x@example.jp"; }, nullptr},
    };
    for (const Missing& m : missing) {
        // All four settings are restored in every round, so the arrangement leaves exactly one of
        // them wrong.
        Cfg.Main.MobileMail = "phone@example.jp";
        Cfg.Main.MobileSMTP = "127.0.0.1";
        Cfg.Main.MobilePort = smtp.port();
        Cfg.Main.MobileFrom = "me@example.jp";
        m.arrange();
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActThreadMobile"));
        ASSERT_EQ(ok.texts.size(), 1u);
        // rfind() with position 0 can match at the very start alone, so it tests for a beginning;
        // the reason that follows in the text is left open.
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
    // The responder runs in this thread's event loop. If the command sent the mail itself before
    // returning, the greeting could not be written and the two would wait for each other; so the
    // mail has to go from another thread while this one pumps events.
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
    // The responder offers neither STARTTLS nor AUTH, so a login has no encrypted way. The sender
    // has to give up before it names a sender, and the transcript must show no trace of the
    // password.
    Cfg.Main.MobileLogin = true;
    Cfg.Main.MobileName = "me";
    Cfg.Main.MobilePass = "secret-word";
    {
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActThreadMobile"));
        ASSERT_TRUE(pumpUntil([&] { return status() == "携帯への送信に失敗しました。"; })) << status();
        // The message box may come a little after the status text, so it is waited for while its
        // answerer is still in place.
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
    // The kind is put back before the checks, so a failing assertion cannot leave the network
    // changed for what runs afterwards.
    t->Board->Net->Kind = TCh2Net::KindMain;
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(ok.texts[0], "2ちゃんねるのスレッド以外は出来ません。");
}

}  // namespace
