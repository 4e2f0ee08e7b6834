// The compose window under the offscreen platform, with recording browsers:
// opening as reply and new thread, the refusals before a send, a failing or
// stalled send that keeps every field, a written reply, closing, drafts and
// kept texts, and the preview. Its placement and tool bar are in
// test_TDlgEditorWindow.cpp, the board's rule pages and default name in
// test_TDlgEditorRules.cpp, the outside editor in test_OutsideEditor.cpp.
#include "EditorWindowFixture.h"
#include "model/FakeViews.h"
#include "model/ModelFixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QDir>
#include <QFile>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QWindow>

#include <sys/stat.h>

#include <utility>

#include "model/objects/ThreadDisplay.h"
#include "posting/TDlgEditor.h"
#include "shared/files/KeptTempFiles.h"
#include "shared/files/StoredLogs.h"
#include "shared/text/Jconvert.h"
#include "view/browser/MemoryBrowser.h"

using namespace editorwindowtest;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::spinUntil;

namespace {

unsigned modeOf(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

// Counts the times a window is blocked by a modal one.
struct BlockWatch : QObject {
    int blocks = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked)
            ++blocks;
        return false;
    }
};

}  // namespace

TEST_F(EditorWindowTest, ReplyOpensWithTheThreadsOwnNameAndDefaultMail)
{
    TCh2Thread* t = makeThread();
    Cfg.Editer.NameSave = true;
    Cfg.Editer.Name = "default";
    Cfg.Editer.Mail = "dmail";
    writeAt(t->IndexFilePath(), "Name=foo\r\n");
    testsupport::writeFile(Cfg.ConfPath + "Names.txt", "a\r\nb\r\n");

    QPointer<TDlgEditor> w = open(t);
    EXPECT_EQ(t->Editor, static_cast<ThreadEditor*>(w.data()));
    EXPECT_EQ(w->nameText(), "foo");
    EXPECT_EQ(w->mailText(), "dmail");
    EXPECT_EQ(w->titleText(), sj("テスト"));
    EXPECT_TRUE(w->EdtThreadName->isReadOnly());
    EXPECT_TRUE(w->ButStock->isEnabled());
    EXPECT_EQ(w->CmbName->count(), 2);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("テスト に書き込む"));
    w->close();
    deleteClosed();
}

TEST_F(EditorWindowTest, NewThreadWindowHasNoDraftAndNoOwnName)
{
    makeBoard(boardUrl);
    Cfg.Editer.Name = "default";
    auto* w = new TDlgEditor(board, nullptr, factory());
    w->show();
    EXPECT_TRUE(w->isNewThread());
    EXPECT_FALSE(w->ButStock->isEnabled());
    EXPECT_FALSE(w->EdtThreadName->isReadOnly());
    EXPECT_EQ(w->nameText(), "default");
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("News に新規スレッドを作成"));

    setBody(w, "body");
    w->action("ActSend")->trigger();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"スレッドタイトルが未入力です。"});
    w->close();
    deleteClosed();
}

TEST_F(EditorWindowTest, RefusalsKeepTheWindowAndWriteLastEdit)
{
    struct Case {
        const char* what;
        bool online;
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"offline", false, "hello", "オンラインモードがOFFです。"},
        {"blanks only", true, "  \n ", "本文が未入力です。"},
    };
    for (const Case& c : cases) {
        messages.boxes.clear();
        Cfg.Main.OnLine = c.online;
        QPointer<TDlgEditor> w = open(makeThread());
        setBody(w, c.body);
        w->action("ActSend")->trigger();
        EXPECT_EQ(boxTexts(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_TRUE(w->isVisible()) << c.what;
        EXPECT_EQ(readFile(Cfg.ConfPath + "Lastedit.txt"), w->bodyText() + "\r\n") << c.what;
        w->close();
        deleteClosed();
    }
}

TEST_F(EditorWindowTest, AFailedSendBringsTheWindowBackWithEverythingTyped)
{
    TCh2Thread* t = makeThread();
    QPointer<TDlgEditor> w = open(t);
    w->CmbName->setEditText(QString::fromUtf8("名前#秘密"));
    w->CmbMail->setEditText(QStringLiteral("sage"));
    setBody(w, "line1\nline2");
    w->ButSend->click();

    ASSERT_FALSE(messages.boxes.empty());  // the sending call said why
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->bodyText(), "line1\r\nline2");
    EXPECT_EQ(w->nameText(), sj("名前#秘密"));
    EXPECT_EQ(w->mailText(), "sage");
    EXPECT_EQ(t->Editor, static_cast<ThreadEditor*>(w.data()));
    const std::string lastEdit = Cfg.ConfPath + "Lastedit.txt";
    EXPECT_EQ(readFile(lastEdit), "line1\r\nline2\r\n");
    EXPECT_EQ(modeOf(lastEdit), 0600u);
    // No per-thread name was stored: the post was not written.
    EXPECT_FALSE(fileExists(t->IndexFilePath()));

    // A new-thread window comes back with its title too.
    auto* n = new TDlgEditor(board, nullptr, factory());
    n->show();
    n->EdtThreadName->setText(QStringLiteral("title"));
    setBody(n, "b");
    n->action("ActSend")->trigger();
    EXPECT_TRUE(n->isVisible());
    EXPECT_EQ(n->titleText(), "title");
    n->close();
    w->close();
    deleteClosed();
}

TEST_F(EditorWindowTest, TheThreadGoingWhileASendRunsClosesTheWindowAfterwards)
{
    // The sending call's message box is where other handlers can run; the
    // thread goes there, while the window is hidden.
    struct FreeingBox : MessageBoxHost {
        TCh2Thread* thread = nullptr;
        int messageBox(const std::string&, const std::string&, int) override
        {
            if (thread)
                std::exchange(thread, nullptr)->Free();
            return idOk;
        }
        void messageWindow(const std::string&) override {}
    } box;
    TCh2Thread* t = makeThread();
    QPointer<TDlgEditor> w = open(t);
    setBody(w, "written");
    box.thread = t;
    setMessageBoxHost(&box);
    w->ButSend->click();
    setMessageBoxHost(&messages);
    EXPECT_EQ(box.thread, nullptr) << "the box was shown during the send";
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isShowing());
    EXPECT_EQ(w->thread(), nullptr);
    deleteClosed();
    EXPECT_FALSE(w);
    EXPECT_EQ(readFile(Cfg.ConfPath + "Lastedit.txt"), "written\r\n");
}

TEST_F(EditorWindowTest, ClosingSavesHistoriesOwnerOnlyAndLetsGoOfTheThread)
{
    testsupport::writeFile(Cfg.ConfPath + "Names.txt", "x\r\ny\r\nABC\r\n");
    TCh2Thread* t = makeThread();
    QPointer<TDlgEditor> w = open(t);
    w->CmbName->setEditText(QStringLiteral("abc"));
    w->CmbMail->setEditText(QStringLiteral("sage"));
    setBody(w, "kept");
    w->close();
    deleteClosed();
    EXPECT_FALSE(w);
    EXPECT_EQ(readFile(Cfg.ConfPath + "Names.txt"), "ABC\r\nx\r\ny\r\n");
    EXPECT_EQ(readFile(Cfg.ConfPath + "Mails.txt"), "sage\r\n");
    EXPECT_EQ(modeOf(Cfg.ConfPath + "Names.txt"), 0600u);
    EXPECT_EQ(readFile(Cfg.ConfPath + "Lastedit.txt"), "kept\r\n");
    // A thread without a tab was made for this window only and went with it.
    ASSERT_EQ(board->Threads.size(), 1u);
    EXPECT_EQ(board->Threads[0]->Key, "1000000009");
}

TEST_F(EditorWindowTest, DeleteOnAListedEntryRewritesTheHistoryAtOnce)
{
    testsupport::writeFile(Cfg.ConfPath + "Names.txt", "a\r\nb\r\nc\r\nd\r\n");
    QPointer<TDlgEditor> w = open(makeThread());
    w->CmbName->setEditText(QStringLiteral("typed"));
    QAbstractItemView* list = w->CmbName->view();
    list->setCurrentIndex(list->model()->index(2, 0));
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(list, &del);
    EXPECT_EQ(readFile(Cfg.ConfPath + "Names.txt"), "a\r\nb\r\nd\r\n");
    EXPECT_EQ(w->nameText(), "typed");
    EXPECT_EQ(modeOf(Cfg.ConfPath + "Names.txt"), 0600u);
    w->close();
    deleteClosed();
}

TEST_F(EditorWindowTest, TheThreadGoingFirstClosesTheWindow)
{
    TCh2Thread* t = makeThread();
    QPointer<TDlgEditor> w = open(t);
    setBody(w, "text");
    t->Free();
    EXPECT_FALSE(w->isShowing());
    EXPECT_EQ(w->thread(), nullptr);
    deleteClosed();
    EXPECT_FALSE(w);
    EXPECT_EQ(readFile(Cfg.ConfPath + "Lastedit.txt"), "text\r\n");
}

TEST_F(EditorWindowTest, DraftIsWrittenOwnerOnlyAndReadBack)
{
    TCh2Thread* t = makeThread();
    QPointer<TDlgEditor> w = open(t);
    w->CmbName->setEditText(QStringLiteral("n#key"));
    setBody(w, "abc");
    w->ButStock->click();
    deleteClosed();
    EXPECT_FALSE(w);
    const QStringList drafts = QDir(QString::fromStdString(Cfg.StockPath)).entryList({"*.txt"}, QDir::Files);
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].size(), 18);  // 14 digits + ".txt"
    const std::string path = Cfg.StockPath + drafts[0].toStdString();
    EXPECT_EQ(modeOf(path), 0600u);
    const std::string text = readFile(path);
    EXPECT_TRUE(text.starts_with(boardUrl + "dat/1000000001.dat\r\nNews\r\n")) << text;
    EXPECT_TRUE(text.ends_with("\r\nabc\r\n\r\n")) << text;

    EditorDraft d;
    ASSERT_TRUE(ReadDraft(path, d));
    TCh2Thread* again = makeThread();
    QPointer<TDlgEditor> w2 = open(again);
    w2->loadDraft(d);
    EXPECT_EQ(w2->bodyText(), "abc");
    EXPECT_EQ(w2->nameText(), "n#key");
    EXPECT_FALSE(w2->ButSend->isEnabled());
    w2->close();
    deleteClosed();
}

// An exit that cannot wait keeps what a window holds in a file of its own
// and leaves the window as it is: a reply as a draft of the drafts list
// (which reopens it on its thread), a new thread's text, which the drafts
// list does not take, in the conf folder in the same layout; a window with
// nothing typed keeps nothing.
// A text kept for an end that did not come (a logout cancelled by another
// program) is taken back when the reader closes the window, with its line
// in the note; the end of the run leaves it for the next start, with its
// mark of a send under way.
TEST_F(EditorWindowTest, AKeptTextIsTakenBackOnlyWhenTheRunGoesOn)
{
    const std::string note = Cfg.ConfPath + kKeptComposeNote;
    for (const bool atTheEnd : {false, true}) {
        SCOPED_TRACE(atTheEnd ? "closed as the run ends" : "closed by the reader");
        QPointer<TDlgEditor> w = open(makeThread());
        setBody(w, "本文");
        w->carrySendUnderWay();
        const TDlgEditor::KeptText kept = w->keepTextForLater();
        ASSERT_FALSE(kept.name.empty());
        EXPECT_TRUE(kept.sendUnderWay);
        ASSERT_TRUE(AddToKeptComposeNote(note, {{kept.kind, kept.name, kept.sendUnderWay}}));
        EXPECT_TRUE(DraftSendWasUnderWay(Cfg.StockPath, kept.name));
        if (atTheEnd)
            w->closeAtEndOfRun();
        else
            w->close();
        deleteClosed();
        EXPECT_EQ(fileExists(Cfg.StockPath + kept.name), atTheEnd);
        EXPECT_EQ(DraftSendWasUnderWay(Cfg.StockPath, kept.name), atTheEnd);
        EXPECT_EQ(ReadKeptComposeNote(note).size(), atTheEnd ? 1u : 0u);
    }
}

TEST_F(EditorWindowTest, WhatAWindowHoldsIsKeptForTheNextStart)
{
    makeBoard(boardUrl);
    const struct {
        const char* what;
        bool newThread;
        const char* title;
        const char* body;
        bool kept;
    } cases[] = {
        {"a reply", false, "", "返信\n二行目", true},
        {"a reply of blanks", false, "", " \n\t", false},
        {"a new thread", true, "新スレ", "本文", true},
        {"a new thread with its title alone", true, "新スレ", "", true},
        {"an empty new thread", true, " ", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<TDlgEditor> w = c.newThread ? new TDlgEditor(board, nullptr, factory()) : open(makeThread());
        w->show();
        w->CmbName->setEditText(QStringLiteral("nm"));
        if (c.newThread)
            w->EdtThreadName->setText(QString::fromUtf8(c.title));
        setBody(w, c.body);
        const TDlgEditor::KeptText kept = w->keepTextForLater();
        EXPECT_FALSE(kept.failed);
        EXPECT_TRUE(w->isShowing() && w->isVisible()) << "the window stays as it is";
        if (!c.kept) {
            EXPECT_EQ(kept.name, "");
        } else {
            EXPECT_EQ(kept.kind, c.newThread ? KeptComposeKind::NewThread : KeptComposeKind::Draft);
            const std::string path = (c.newThread ? Cfg.ConfPath : Cfg.StockPath) + kept.name;
            EXPECT_EQ(modeOf(path), 0600u);
            EditorDraft d;
            ASSERT_TRUE(ReadDraft(path, d));
            EXPECT_EQ(d.body, w->bodyText());
            EXPECT_EQ(d.name, "nm");
            EXPECT_EQ(d.boardName, "News");
            if (c.newThread) {
                EXPECT_TRUE(kept.name.starts_with("NewThread-")) << kept.name;
                EXPECT_EQ(d.threadUrl, boardUrl);
                EXPECT_EQ(d.title, sj(c.title));
            } else {
                EXPECT_EQ(kept.name.size(), 18u) << "a draft's name, which the drafts list takes";
                EXPECT_EQ(d.threadUrl, boardUrl + "dat/1000000001.dat");
                EXPECT_EQ(d.title, sj("テスト"));
                // The same window kept again (a session's save, then its
                // end): the same file, with the text as it is now.
                setBody(w, "更に書いた");
                const TDlgEditor::KeptText again = w->keepTextForLater();
                EXPECT_EQ(again.name, kept.name);
                ASSERT_TRUE(ReadDraft(path, d));
                EXPECT_EQ(d.body, sj("更に書いた"));
                // Another window kept in the same second: a file of its own.
                QPointer<TDlgEditor> other = open(makeThread());
                other->show();
                setBody(other, "別の窓");
                const TDlgEditor::KeptText second = other->keepTextForLater();
                EXPECT_NE(second.name, kept.name);
                EXPECT_TRUE(fileExists(path));
                other->closeAtEndOfRun();
            }
        }
        w->close();
        deleteClosed();
    }
    // A folder that cannot be written says so.
    Cfg.StockPath = root.path() + "stock-file/";
    testsupport::writeFile(root.path() + "stock-file", "");
    QPointer<TDlgEditor> w = open(makeThread());
    setBody(w, "text");
    const TDlgEditor::KeptText kept = w->keepTextForLater();
    EXPECT_TRUE(kept.failed);
    EXPECT_EQ(kept.name, "");
    w->close();
    deleteClosed();
}

TEST_F(EditorWindowTest, PreviewEscapesWhatWasTypedAndCountsBytes)
{
    QPointer<TDlgEditor> w = open(makeThread());
    ASSERT_EQ(browsers.size(), 1u);
    MemoryBrowser* preview = browsers[0];
    ASSERT_FALSE(preview->Writes.empty());  // the placeholder page
    w->CmbName->setEditText(QStringLiteral("<i>n"));
    setBody(w, "a<b>c\nd");
    ASSERT_FALSE(w->rolledUp());
    EXPECT_NE(preview->documentText().find("<dd>a&lt;b&gt;c<br>d<br>"), std::string::npos)
        << preview->documentText();
    EXPECT_NE(preview->documentText().find("<b>&lt;i&gt;n</b>"), std::string::npos);
    EXPECT_EQ(w->Label7->text(), QStringLiteral("7 Bytes"));
    w->close();
    deleteClosed();
}

// The preview names a post without a name as the board does.
TEST_F(EditorWindowTest, PreviewTakesTheBoardsDefaultName)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    CannedAnswer setting;
    setting.body = sj("news@127.0.0.1\r\nBBS_NONAME_NAME=風吹けば名無し\r\n");
    server->setCanned("/news/SETTING.TXT", setting);
    QPointer<TDlgEditor> w = open(makeThread());
    MemoryBrowser* preview = browsers[0];
    ASSERT_TRUE(spinUntil([&] { return w->noName() == sj("風吹けば名無し"); }));
    w->CmbName->setEditText(QString());
    setBody(w, "x");
    EXPECT_NE(preview->documentText().find("<b>" + sj("風吹けば名無し") + "</b>"), std::string::npos)
        << preview->documentText();
    w->CmbName->setEditText(QString::fromUtf8("名前＃abcdefghijkl"));
    setBody(w, "y");
    EXPECT_NE(preview->documentText().find("<b>" + sj("名前") + "</b>" + sj(" ◆") + "60YIzr/P1N.B"), std::string::npos)
        << preview->documentText();
    w->close();
    deleteClosed();
}

// A send to a server that stalls: the busy box shows while the program keeps
// running its timers, its button stops the send, and the window comes back
// with everything typed.
TEST_F(EditorWindowTest, AStalledSendShowsBusyAndCanBeStopped)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    // Only the stop ends the send within the liveness bound.
    Cfg.Main.TimeOut.set(testsupport::kBeyondLiveness / 1000);
    server->stallBody("/test/bbs.cgi", 10, testsupport::kBeyondLiveness);
    // The main window goes on taking input while the send waits; the busy
    // box is modal to nothing and belongs to the main window, which the
    // window manager keeps it above.
    QWidget mainWindow;
    mainWindow.setGeometry(0, 0, 300, 200);
    mainWindow.show();
    BlockWatch blocked;
    mainWindow.windowHandle()->installEventFilter(&blocked);
    mainWindow.installEventFilter(&blocked);
    TCh2Thread* t = makeThread();
    QPointer<TDlgEditor> w = new TDlgEditor(t, nullptr, factory());
    w->setOwnerWindow(&mainWindow);
    w->show();
    setBody(w, "stalled");
    bool busySeen = false;
    bool busyModeless = false;
    bool busyAboveTheMainWindow = false;
    bool broughtForward = false;
    bool shownWhileSending = false;
    bool stopped = false;
    bool heldWhenStopped = false;
    QElapsedTimer waited;
    waited.start();
    // Looks at the send while it waits: once the busy box is up, the reply
    // command on the same thread; at a later look that finds the post at the
    // server and its answer in the stall, the stop. A busy box or a stall
    // that never comes stops the send at the liveness bound.
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!w || stopped)
            return;
        if (broughtForward) {
            shownWhileSending = shownWhileSending || w->isVisible();
            heldWhenStopped = server->receivedPosts().size() == 1 && server->stalledAnswers() == 1;
            if (!heldWhenStopped && waited.elapsed() <= testsupport::kLiveness)
                return;
            stopped = true;
            w->cancelSend();
            return;
        }
        if (w->sendBusyBox() && w->sendBusyBox()->isVisible()) {
            busySeen = true;
            busyModeless = w->sendBusyBox()->windowModality() == Qt::NonModal;
            busyAboveTheMainWindow = w->sendBusyBox()->windowHandle() &&
                                     w->sendBusyBox()->windowHandle()->transientParent() == mainWindow.windowHandle();
            w->bringForward();
            broughtForward = true;
            shownWhileSending = w->isVisible();
        } else if (waited.elapsed() > testsupport::kLiveness) {
            stopped = true;
            w->cancelSend();
        }
    });
    timer.start();
    w->ButSend->click();
    timer.stop();
    EXPECT_TRUE(stopped) << "the send returned before it was stopped";
    EXPECT_TRUE(heldWhenStopped) << "the server never held the post in its stall";
    EXPECT_TRUE(busySeen);
    EXPECT_TRUE(busyModeless);
    EXPECT_TRUE(busyAboveTheMainWindow);
    EXPECT_EQ(blocked.blocks, 0) << "the main window was never blocked";
    EXPECT_FALSE(shownWhileSending) << "the window stays hidden until its send returns";
    ASSERT_TRUE(w);
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->transientParent(), mainWindow.windowHandle())
        << "back above the main window after the failed send";
    EXPECT_EQ(w->sendBusyBox(), nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->bodyText(), "stalled");
    EXPECT_EQ(boxTexts().back(), "送信を中止しました。書き込まれたかどうかは確認できていません。");
    EXPECT_FALSE(fileExists(Cfg.ConfPath + "kakikomi.txt"));
    w->close();
    deleteClosed();
}

TEST_F(EditorWindowTest, SageAndLastBodySwap)
{
    QPointer<TDlgEditor> w = open(makeThread());
    w->CmbMail->setEditText(QStringLiteral("age"));
    w->ButSage->click();
    EXPECT_EQ(w->mailText(), "sageage");
    w->ButSage->click();
    EXPECT_EQ(w->mailText(), "age");

    testsupport::writeFile(Cfg.ConfPath + "Lastedit.txt", "old\r\n");
    setBody(w, "new");
    w->action("ActLastEdit")->trigger();
    EXPECT_EQ(w->bodyText(), "old");
    w->action("ActLastEdit")->trigger();
    EXPECT_EQ(w->bodyText(), "new");
    w->close();
    deleteClosed();
}

TEST_F(EditorWindowTest, AWrittenReplyClosesTheWindowAndShowsInTheThread)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    TCh2Thread* t = TCh2Thread::Create(boardUrl + "dat/1100000001.dat", board);
    t->Title = sj("テスト");
    // Shown in a tab, as a thread replied to is: closing the window keeps it.
    FakeThreadTab tab;
    t->Browser = &tab;
    t->Renew(0, 0);
    ASSERT_TRUE(spinUntil([&] { return t->DatLines.count() == 3 && !ThreadBusy(*t); }));

    QPointer<TDlgEditor> w = open(t);
    setBody(w, "自分の書き込み");
    w->ButSend->click();
    deleteClosed();
    EXPECT_TRUE(w.isNull() || !w->isVisible()) << "a written post closes the window";
    EXPECT_TRUE(messages.boxes.empty());
    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard<std::recursive_mutex> lock(t->ListLock);
        return t->DatLines.count() == 4 && !ThreadBusy(*t);
    }));
    std::lock_guard<std::recursive_mutex> lock(t->ListLock);
    EXPECT_NE(t->DatLines[3].find(sj("自分の書き込み")), std::string::npos);
}

// A written reply refreshes the thread's row in its board's list at once,
// before the renew that follows it has anything (here it waits for a
// stalled server).
TEST_F(EditorWindowTest, AWrittenReplyRefreshesTheThreadsRowAtOnce)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    FakeBoardPage page(1);
    board->ListView = &page;
    page.setBoard(board);
    page.list.rows = {FakeList::makeRow(9, "3", "1100000001.dat", board->Name)};
    TCh2Thread* t = TCh2Thread::Create(boardUrl + "dat/1100000001.dat", board);
    t->Title = sj("テスト");
    FakeThreadTab tab;
    t->Browser = &tab;
    t->Renew(0, 0);
    ASSERT_TRUE(spinUntil([&] { return t->DatLines.count() == 3 && !ThreadBusy(*t); }));
    server->stallBody("/news/dat/1100000001.dat", 0, testsupport::kBeyondLiveness);

    QPointer<TDlgEditor> w = open(t);
    setBody(w, "自分の書き込み");
    w->ButSend->click();
    EXPECT_TRUE(w.isNull() || !w->isVisible()) << "a written post closes the window";
    EXPECT_TRUE(ThreadBusy(*t));  // the renew still waits for the server
    ASSERT_EQ(page.list.rows.size(), 1u);
    EXPECT_EQ(t->LastPost.size(), 19u);
    EXPECT_EQ(page.list.rows[0].cells.at(7), t->LastPost);
    server->releaseStalls();
    deleteClosed();
    ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }));
    board->ListView = nullptr;
    t->Browser = nullptr;
}

