// The compose window under the offscreen platform, with recording browsers:
// opening as reply and new thread, the refusals before a send, a failing send
// (the real sending call is not built yet) that keeps every field, closing,
// drafts, the preview and the board rule pages against the local server.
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
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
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
#include "support/Accelerators.h"

using namespace modeltest;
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

// Another window taking the focus rolls the window up to its title bar; it
// stays on the screen, and the window manager's steps while it rolls up and
// down never become the saved height.
TEST_F(EditorWindowTest, RollUpKeepsTheTitleBarAndTheSavedHeight)
{
    Cfg.Editer.Form_Left = 10;
    Cfg.Editer.Form_Top = 10;
    Cfg.Editer.Form_Width = 490;
    Cfg.Editer.Form_Height = 400;
    QPointer<TDlgEditor> w = open(makeThread());
    w->activateWindow();
    ASSERT_TRUE(testsupport::spinUntil([&] { return w->isActiveWindow(); }));
    ASSERT_EQ(w->height(), 400);

    QWidget other;
    other.setGeometry(600, 10, 200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(testsupport::spinUntil([&] { return w->rolledUp(); }));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->testAttribute(Qt::WA_OutsideWSRange)) << "a window of height 0 leaves the screen whole";
    EXPECT_GE(w->height(), 1);
    EXPECT_EQ(Cfg.Editer.Form_Height, 400);

    w->activateWindow();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !w->rolledUp(); }));
    w->resize(490, 251);  // the window manager's step on the way down
    EXPECT_EQ(Cfg.Editer.Form_Height, 400);
    w->close();
    deleteClosed();
    EXPECT_EQ(Cfg.Editer.Form_Height, 400) << "closing right after unrolling";

    // Once settled, the user's own size counts.
    QPointer<TDlgEditor> again = open(makeThread());
    again->activateWindow();
    ASSERT_TRUE(testsupport::spinUntil([&] { return again->isActiveWindow(); }));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !again->rollSettling(); }));
    again->resize(490, 450);
    EXPECT_EQ(Cfg.Editer.Form_Height, 450);
    again->close();
    deleteClosed();
}

// Saved taller than the screen, the window opens no taller than its free
// area, rolls back down to that height and saves it: a roll-up and back
// never brings the buttons at its foot below the screen.
TEST_F(EditorWindowTest, ATallSavedHeightStaysOnTheScreenThroughRollUps)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    Cfg.Editer.Form_Left = area.left() + 20;
    Cfg.Editer.Form_Top = area.top() + 40;
    Cfg.Editer.Form_Width = 500;
    Cfg.Editer.Form_Height = area.height() * 2;
    QPointer<TDlgEditor> w = open(makeThread());
    w->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return w->isActiveWindow(); }));
    ASSERT_TRUE(spinUntil([&] { return !w->rollSettling(); }));
    EXPECT_TRUE(spinUntil([&] { return area.contains(w->frameGeometry()); }));
    const int shown = w->height();
    EXPECT_EQ(Cfg.Editer.Form_Height, shown);

    QWidget other;
    other.setGeometry(area.left() + 600, area.top() + 10, 150, 100);
    for (int roll = 0; roll < 3; ++roll) {
        SCOPED_TRACE(roll);
        // Last, a height saved while the window stood on a larger screen.
        if (roll == 2)
            Cfg.Editer.Form_Height = area.height() * 2;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(spinUntil([&] { return w->rolledUp(); }));
        w->activateWindow();
        ASSERT_TRUE(spinUntil([&] { return !w->rolledUp() && w->isActiveWindow(); }));
        EXPECT_EQ(w->height(), shown);
        EXPECT_TRUE(area.contains(w->frameGeometry()))
            << w->frameGeometry().y() << " " << w->frameGeometry().height();
        EXPECT_TRUE(area.contains(w->ButSend->mapToGlobal(w->ButSend->rect().bottomRight())));
        EXPECT_EQ(Cfg.Editer.Form_Height, shown);
    }
    ASSERT_TRUE(spinUntil([&] { return !w->rollSettling(); }));
    w->close();
    deleteClosed();
    EXPECT_EQ(Cfg.Editer.Form_Height, shown);
}

// Maximised, the window keeps none of its bounds: not while it is, not on
// closing; back in its normal state, the user's sizes count again.
TEST_F(EditorWindowTest, BoundsAreNotSavedWhileMaximised)
{
    Cfg.Editer.Form_Left = 10;
    Cfg.Editer.Form_Top = 20;
    Cfg.Editer.Form_Width = 490;
    Cfg.Editer.Form_Height = 400;
    QPointer<TDlgEditor> w = open(makeThread());
    w->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return w->isActiveWindow(); }));
    w->showMaximized();
    ASSERT_TRUE(spinUntil([&] { return w->isMaximized() && w->width() > 490 && w->height() > 400; }));
    EXPECT_FALSE(w->saveBounds());
    EXPECT_EQ(Cfg.Editer.Form_Height, 400) << "the maximised height";
    w->close();
    deleteClosed();
    EXPECT_EQ(Cfg.Editer.Form_Left, 10);
    EXPECT_EQ(Cfg.Editer.Form_Top, 20);
    EXPECT_EQ(Cfg.Editer.Form_Width, 490);
    EXPECT_EQ(Cfg.Editer.Form_Height, 400);

    QPointer<TDlgEditor> again = open(makeThread());
    again->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return again->isActiveWindow(); }));
    ASSERT_TRUE(spinUntil([&] { return !again->rollSettling(); }));
    ASSERT_TRUE(again->saveBounds());
    again->setGeometry(30, 40, 500, 410);
    again->close();
    deleteClosed();
    EXPECT_EQ(Cfg.Editer.Form_Left, 30);
    EXPECT_EQ(Cfg.Editer.Form_Top, 40);
    EXPECT_EQ(Cfg.Editer.Form_Width, 500);
    EXPECT_EQ(Cfg.Editer.Form_Height, 410);
}

// The compose window stays above the main window (transient for it), also
// rolled up; its own message box takes the focus, and once answered the
// window is back unrolled and active.
TEST_F(EditorWindowTest, StaysAboveTheMainWindowAndComesBackAfterItsOwnBox)
{
    Cfg.Editer.Form_Left = 10;
    Cfg.Editer.Form_Top = 10;
    Cfg.Editer.Form_Width = 490;
    Cfg.Editer.Form_Height = 400;
    QWidget mainWindow;
    mainWindow.setGeometry(0, 0, 700, 500);
    mainWindow.show();
    QPointer<TDlgEditor> w = new TDlgEditor(makeThread(), nullptr, factory());
    w->setOwnerWindow(&mainWindow);
    w->show();
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->transientParent(), mainWindow.windowHandle());
    w->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return w->isActiveWindow(); }));

    // A click on the main window: rolled up, still above it.
    mainWindow.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return w->rolledUp(); }));
    EXPECT_EQ(w->windowHandle()->transientParent(), mainWindow.windowHandle());
    w->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return !w->rolledUp() && w->isActiveWindow(); }));

    // The box takes the focus while it is up, as a real one does.
    struct FocusTakingBox : MessageBoxHost {
        QWidget* box = nullptr;
        std::vector<std::string> texts;
        int messageBox(const std::string&, const std::string& text, int) override
        {
            texts.push_back(sjisToUtf8(text));
            box->show();
            box->activateWindow();
            spinUntil([&] { return box->isActiveWindow(); });
            box->hide();
            return idOk;
        }
        void messageWindow(const std::string&) override {}
    } boxes;
    QWidget boxWindow;
    boxWindow.setGeometry(100, 100, 200, 80);
    boxes.box = &boxWindow;
    setMessageBoxHost(&boxes);
    setBody(w, "");
    w->ButSend->click();
    setMessageBoxHost(&messages);
    ASSERT_EQ(boxes.texts, std::vector<std::string>{"本文が未入力です。"});
    EXPECT_FALSE(w->rolledUp()) << "not rolled up under its own box";
    EXPECT_TRUE(spinUntil([&] { return w->isActiveWindow(); })) << "active again once answered";
    EXPECT_EQ(w->height(), 400);
    w->close();
    deleteClosed();
}

// At 1024 pixels wide and a large font, every part of the tool bar shows:
// the commands, 監視モード, the caret and the byte counter.
TEST_F(EditorWindowTest, TheWholeToolBarFitsAt1024PixelsAtTheUsersFont)
{
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(14);
    QApplication::setFont(large);
    Cfg.Editer.Form_Left = 0;
    Cfg.Editer.Form_Top = 0;
    Cfg.Editer.Form_Width = 1024;
    Cfg.Editer.Form_Height = 500;
    QPointer<TDlgEditor> w = open(makeThread());
    w->resize(1024, 500);
    ASSERT_TRUE(testsupport::runPastTimers(100));
    EXPECT_LE(w->width(), 1024) << "it does not open wider than asked";
    QToolBar* bar = w->ToolBar1;
    for (QAction* a : bar->actions()) {
        QWidget* item = bar->widgetForAction(a);
        if (!item || a->isSeparator())
            continue;
        const std::string name = a->objectName().isEmpty() ? a->text().toStdString() : a->objectName().toStdString();
        EXPECT_TRUE(item->isVisible()) << name;
        EXPECT_TRUE(bar->rect().contains(item->geometry())) << name;
    }
    for (QWidget* part : {static_cast<QWidget*>(w->ChkSpace), static_cast<QWidget*>(w->Label6),
                          static_cast<QWidget*>(w->Label7)}) {
        EXPECT_TRUE(part->isVisible()) << part->metaObject()->className();
        EXPECT_TRUE(bar->rect().contains(part->geometry()));
    }
    w->close();
    deleteClosed();
    QApplication::setFont(before);
}

// At the width the window opens with, typing a long post keeps every part
// of the tool bar in view: the caret's line and column and the byte count
// grow without pushing the counter into the overflow.
TEST_F(EditorWindowTest, TheWholeToolBarShowsAtItsOpeningWidthWithALongLineTyped)
{
    const QFont before = QApplication::font();
    // The application font, then a larger one (the test screen is 800 pixels
    // wide: the window opens no wider than nine tenths of it).
    for (const int points : {0, 11}) {
        SCOPED_TRACE(points);
        if (points > 0) {
            QFont font = before;
            font.setPointSize(points);
            QApplication::setFont(font);
        }
        QPointer<TDlgEditor> w = open(makeThread());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data(), testsupport::kLiveness));
        // The layouts the opening asked for are done before its width is read.
        QCoreApplication::sendPostedEvents();
        const int opening = w->width();
        // 120 lines, the last of 3,000 characters: line 120, column 3001,
        // over six thousand bytes.
        std::string body;
        for (int i = 1; i < 120; ++i)
            body += "line\n";
        for (int i = 0; i < 3000; ++i)
            body += "あ";
        setBody(w, body.c_str());
        w->MemEditer->moveCursor(QTextCursor::End);
        EXPECT_TRUE(spinUntil([&] { return w->Label6->text() == QString::fromUtf8("120：3001"); }))
            << w->Label6->text().toStdString();
        // The tool bar's layout after the counters grew.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(w->width(), opening);
        QToolBar* bar = w->ToolBar1;
        for (QWidget* part : {static_cast<QWidget*>(w->ChkSpace), static_cast<QWidget*>(w->Label6),
                              static_cast<QWidget*>(w->Label7)}) {
            EXPECT_TRUE(part->isVisible()) << part->metaObject()->className();
            EXPECT_TRUE(bar->rect().contains(part->geometry())) << part->metaObject()->className();
        }
        for (QAction* a : bar->actions()) {
            if (QWidget* item = bar->widgetForAction(a); item && !a->isSeparator()) {
                EXPECT_TRUE(item->isVisible()) << a->objectName().toStdString();
            }
        }
        w->close();
        deleteClosed();
    }
    QApplication::setFont(before);
}

TEST_F(EditorWindowTest, NoMenuSharesALetterAndEveryLetterShownWorks)
{
    QPointer<TDlgEditor> w = open(makeThread());
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.data(), testsupport::kLiveness));
    // Its menus, tool bar, buttons, check boxes and labels alike.
    for (const std::string& fault : testsupport::acceleratorFaults(w.data()))
        ADD_FAILURE() << fault;
    w->close();
    deleteClosed();
}

TEST_F(EditorWindowTest, TheToolBarShowsWholeEvenInANarrowWindow)
{
    Cfg.Editer.Form_Width = 200;
    Cfg.Editer.Form_Height = 400;
    QPointer<TDlgEditor> w = open(makeThread());
    // As wide as the tool bar, within the screen.
    const int screen = w->screen()->availableGeometry().width() * 9 / 10;
    EXPECT_GE(w->width(), std::min(w->ToolBar1->sizeHint().width(), screen));
    EXPECT_GT(w->width(), 200);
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

TEST_F(EditorWindowTest, RulePagesComeFromTheBoardsServer)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    QPointer<TDlgEditor> w = open(makeThread());

    w->Pgc->setCurrentWidget(w->TabLocal);
    ASSERT_TRUE(spinUntil([&] { return w->localRulesHtml().find(sj("ローカルルール")) != std::string::npos; }));
    EXPECT_NE(w->localRulesHtml().find("<b>News</b>"), std::string::npos);

    w->Pgc->setCurrentWidget(w->TabSetting);
    ASSERT_TRUE(spinUntil([&] { return !w->MemSetting->toPlainText().isEmpty(); }));
    EXPECT_TRUE(w->MemSetting->toPlainText().startsWith(QStringLiteral("news@127.0.0.1\nBBS_TITLE=")));
    EXPECT_TRUE(w->MemSetting->toPlainText().endsWith(QString::fromUtf8("名無しさん")));
    w->close();
    deleteClosed();

    // A board without SETTING.TXT.
    board = nullptr;
    makeBoard(server->url("/talk/"));
    QPointer<TDlgEditor> t = open(makeThread());
    t->Pgc->setCurrentWidget(t->TabSetting);
    ASSERT_TRUE(spinUntil([&] { return !t->MemSetting->toPlainText().isEmpty(); }));
    EXPECT_TRUE(t->MemSetting->toPlainText().startsWith(QString::fromUtf8("取得出来ませんでした。\nHTTP 404")))
        << t->MemSetting->toPlainText().toStdString();
    t->close();
    deleteClosed();
}

CannedAnswer cannedAnswer(int status, const std::string& type, const std::string& body,
                          std::vector<std::pair<std::string, std::string>> more = {})
{
    CannedAnswer a;
    a.status = status;
    a.headers = std::move(more);
    if (!type.empty())
        a.headers.emplace_back("Content-Type", type);
    a.body = body;
    return a;
}

const char* const kMaintenancePage =
    "<!DOCTYPE html>\n<html><head><title>メンテナンス中</title></head><body>しばらくお待ちください</body></html>\n";

// The rule tabs and the preview's name for a post without one take the
// board's head.txt and SETTING.TXT only when they are what they stand for,
// judged as the board information judges them, and read in the charset the
// board writes in; otherwise the tab says that they did not come and why,
// and the preview keeps the program's own default name.
TEST_F(EditorWindowTest, RuleTabsAndTheDefaultNameTakeOnlyTheBoardsOwnFiles)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    const std::string page = sj(kMaintenancePage);
    const std::string rules = "<b>" + sj("ローカルルール：荒らしは放置") + "</b>";
    const std::string settings = sj("news@127.0.0.1\r\nBBS_TITLE=ニュース\r\nBBS_NONAME_NAME=風吹けば名無し\r\n");
    const std::string notice = sj("ただいまメンテナンス中です。\n");
    auto toUtf8 = [](const std::string& sjis) { return sjisToQString(sjis).toStdString(); };
    // Elsewhere on the server: the board's files moved, and a sign-in page.
    server->setCanned("/moved/head.txt", cannedAnswer(200, "text/plain", rules));
    server->setCanned("/moved/SETTING.TXT",
                      cannedAnswer(200, "text/plain", sj("moved@127.0.0.1\nBBS_NONAME_NAME=移転先の名無し\n")));
    server->setCanned("/login.html",
                      cannedAnswer(200, "text/html", "<html><head><title>Sign in</title></head><body>id</body></html>"));
    auto movedTo = [&](const char* path) {
        return cannedAnswer(302, "text/html", "", {{"Location", server->url(path)}});
    };
    const struct {
        const char* what;
        CannedAnswer head;     // at /news/head.txt
        CannedAnswer setting;  // at /news/SETTING.TXT
        const char* local;     // the rules tab holds this below the board's name (UTF-8)
        const char* shown;     // the SETTING.TXT tab begins so (UTF-8)
        const char* noName;    // the preview names a post without a name so (UTF-8)
    } cases[] = {
        {"the board's own files", cannedAnswer(200, "text/plain", rules), cannedAnswer(200, "text/plain", settings),
         "<b>ローカルルール：荒らしは放置</b>", "news@127.0.0.1\nBBS_TITLE=ニュース\nBBS_NONAME_NAME=風吹けば名無し",
         "風吹けば名無し"},
        {"settings without the board's name first", cannedAnswer(200, "text/plain", rules),
         cannedAnswer(200, "text/plain", sj("BBS_TITLE=集落板\r\nBBS_NONAME_NAME=柳生十兵衛\r\nBBS_FORCE_ID=checked\r\n")),
         "<b>ローカルルール：荒らしは放置</b>", "BBS_TITLE=集落板\nBBS_NONAME_NAME=柳生十兵衛", "柳生十兵衛"},
        {"the board's own files sent untyped", cannedAnswer(200, "", rules), cannedAnswer(200, "", settings),
         "<b>ローカルルール：荒らしは放置</b>", "news@127.0.0.1\nBBS_TITLE=ニュース", "風吹けば名無し"},
        {"a maintenance page", cannedAnswer(200, "text/html", page), cannedAnswer(200, "text/html", page),
         "<br>取得出来ませんでした。 (head.txtではないページが返りました 「メンテナンス中」 http://",
         "取得出来ませんでした。\nSETTING.TXTではないページが返りました 「メンテナンス中」 http://",
         "名無しさん"},
        {"a page sent as text", cannedAnswer(200, "text/plain", page), cannedAnswer(200, "text/plain", page),
         "<br>取得出来ませんでした。 (head.txtではないページが返りました 「メンテナンス中」",
         "取得出来ませんでした。\nSETTING.TXTではないページが返りました 「メンテナンス中」", "名無しさん"},
        // A notice reads like rules: nothing tells the two apart.
        {"a notice", cannedAnswer(200, "text/plain", notice), cannedAnswer(200, "text/plain", notice),
         "ただいまメンテナンス中です。",
         "取得出来ませんでした。\nSETTING.TXTとして読めませんでした 「ただいまメンテナンス中です。」", "名無しさん"},
        // Rules that say nothing are rules; settings that say nothing are none.
        {"nothing", cannedAnswer(200, "text/plain", ""), cannedAnswer(200, "text/plain", ""),
         "<br>サーバーの head.txt は空でした。      </TD>",
         "取得出来ませんでした。\n空の応答が返りました http://", "名無しさん"},
        {"not found", cannedAnswer(404, "text/html", "<html>gone</html>"),
         cannedAnswer(404, "text/html", "<html>gone</html>"), "<br>取得出来ませんでした。 (HTTP 404",
         "取得出来ませんでした。\nHTTP 404", "名無しさん"},
        {"busy", cannedAnswer(503, "text/html", page), cannedAnswer(503, "text/html", page),
         "<br>取得出来ませんでした。 (HTTP 503", "取得出来ませんでした。\nHTTP 503", "名無しさん"},
        // SETTING.TXT tells what it is wherever it came from; head.txt does
        // not, so its redirect is told.
        {"moved", movedTo("/moved/head.txt"), movedTo("/moved/SETTING.TXT"),
         "<br>取得出来ませんでした。 (head.txtの代わりに別のアドレスへ転送されました HTTP 302",
         "moved@127.0.0.1\nBBS_NONAME_NAME=移転先の名無し", "移転先の名無し"},
        {"sent to a sign-in page", movedTo("/login.html"), movedTo("/login.html"),
         "<br>取得出来ませんでした。 (head.txtの代わりに別のアドレスへ転送されました HTTP 302",
         "取得出来ませんでした。\nSETTING.TXTではないページが返りました 「Sign in」", "名無しさん"},
        {"EUC-JP", cannedAnswer(200, "text/plain", sjis2euc(rules)), cannedAnswer(200, "text/plain", sjis2euc(settings)),
         "<b>ローカルルール：荒らしは放置</b>", "news@127.0.0.1\nBBS_TITLE=ニュース\nBBS_NONAME_NAME=風吹けば名無し",
         "風吹けば名無し"},
        {"UTF-8", cannedAnswer(200, "text/plain", toUtf8(rules)), cannedAnswer(200, "text/plain", toUtf8(settings)),
         "<b>ローカルルール：荒らしは放置</b>", "news@127.0.0.1\nBBS_TITLE=ニュース\nBBS_NONAME_NAME=風吹けば名無し",
         "風吹けば名無し"},
        {"UTF-8 said to be Shift_JIS", cannedAnswer(200, "text/plain; charset=Shift_JIS", toUtf8(rules)),
         cannedAnswer(200, "text/plain; charset=Shift_JIS", toUtf8(settings)), "<b>ローカルルール：荒らしは放置</b>",
         "news@127.0.0.1\nBBS_TITLE=ニュース\nBBS_NONAME_NAME=風吹けば名無し", "風吹けば名無し"},
        {"UTF-8 with a byte order mark", cannedAnswer(200, "text/plain", "\xEF\xBB\xBF" + toUtf8(rules)),
         cannedAnswer(200, "text/plain", "\xEF\xBB\xBF" + toUtf8(settings)), "<b>ローカルルール：荒らしは放置</b>",
         "news@127.0.0.1\nBBS_TITLE=ニュース", "風吹けば名無し"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetSettingTxtOfRun();
        server->setCanned("/news/head.txt", c.head);
        server->setCanned("/news/SETTING.TXT", c.setting);
        QPointer<TDlgEditor> w = open(makeThread());
        MemoryBrowser* preview = browsers[0];
        // The preview's name comes as the window opens.
        ASSERT_TRUE(spinUntil([&] { return w->runningFetches() == 0; }));

        w->Pgc->setCurrentWidget(w->TabLocal);
        ASSERT_TRUE(spinUntil([&] { return w->localRulesHtml().find("<b>News</b>") != std::string::npos; }));
        const std::string shownRules = sjisToUtf8(w->localRulesHtml());
        EXPECT_NE(shownRules.find(std::string("<b>News</b>") + c.local), std::string::npos) << shownRules;
        EXPECT_EQ(shownRules.find("<title>"), std::string::npos) << "no page of the server's inside the rules";

        w->Pgc->setCurrentWidget(w->TabSetting);
        ASSERT_TRUE(spinUntil([&] { return !w->MemSetting->toPlainText().isEmpty(); }));
        const std::string shown = w->MemSetting->toPlainText().toStdString();
        EXPECT_TRUE(shown.starts_with(c.shown)) << shown;

        w->Pgc->setCurrentWidget(w->TabEdit);
        w->CmbName->setEditText(QString());
        setBody(w, "x");
        const std::string previewed = sjisToUtf8(preview->documentText());
        EXPECT_NE(previewed.find(std::string("<b>") + c.noName + "</b>"), std::string::npos) << previewed;
        w->close();
        deleteClosed();
    }
}

// Where the server gives no rules or settings to show, the tabs show the
// copies the board information kept in the board's folder, saying so and
// why; the settings this run fetched come before the older copy on disk. An
// empty head.txt never hides rules kept before.
TEST_F(EditorWindowTest, RuleTabsShowTheKeptCopiesWhenTheServerGivesNone)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    testsupport::MainStatusPane statusBar;
    auto status = [&] { return sjisToUtf8(statusBar.text); };
    const std::string folder = Cfg.LogPath + board->LogFolder;
    testsupport::writeFile(folder + "head.txt", sj("<b>保存した規則</b>"));
    testsupport::writeFile(folder + "SETTING.TXT", sj("news@127.0.0.1\r\nBBS_TITLE=保存した設定\r\n"));
    const CannedAnswer busy = cannedAnswer(503, "text/html", "<html>busy</html>");
    const struct {
        const char* what;
        CannedAnswer head, setting;
        bool runKnows;      // the run has the board's settings from an earlier window
        const char* local;  // the rules page holds this below the board's name (UTF-8)
        const char* shown;  // the SETTING.TXT page (UTF-8)
        const char* said;   // the status bar begins so (UTF-8)
    } cases[] = {
        {"busy", busy, busy, false,
         "<br>取得出来ませんでした。 (HTTP 503 サーバーが一時的に使えません http://",
         "取得出来ませんでした。\nHTTP 503", "SETTING.TXT を取得できなかったため、保存してある内容を表示します: HTTP 503"},
        {"an empty head.txt", cannedAnswer(200, "text/plain", ""), busy, true,
         "<br>取得出来ませんでした。 (空の応答が返りました http://", "取得出来ませんでした。\nHTTP 503",
         "SETTING.TXT を取得できなかったため、この起動中に取得した内容を表示します: HTTP 503"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetSettingTxtOfRun();
        if (c.runKnows) {
            server->setCanned("/news/SETTING.TXT",
                              cannedAnswer(200, "text/plain", sj("news@127.0.0.1\nBBS_TITLE=この起動の設定\n")));
            QPointer<TDlgEditor> first = open(makeThread());
            ASSERT_TRUE(spinUntil([&] { return first->runningFetches() == 0; }));
            first->close();
            deleteClosed();
        }
        server->setCanned("/news/head.txt", c.head);
        server->setCanned("/news/SETTING.TXT", c.setting);
        QPointer<TDlgEditor> w = open(makeThread());
        ASSERT_TRUE(spinUntil([&] { return w->runningFetches() == 0; }));
        w->Pgc->setCurrentWidget(w->TabLocal);
        ASSERT_TRUE(spinUntil([&] { return w->localRulesHtml().find("<b>News</b>") != std::string::npos; }));
        const std::string rules = sjisToUtf8(w->localRulesHtml());
        EXPECT_NE(rules.find(std::string("<b>News</b>") + c.local), std::string::npos) << rules;
        EXPECT_NE(rules.find("<br>保存してある内容を表示します。<hr><b>保存した規則</b>"), std::string::npos) << rules;
        EXPECT_TRUE(status().starts_with("head.txt を取得できなかったため、保存してある内容を表示します: ")) << status();

        w->Pgc->setCurrentWidget(w->TabSetting);
        ASSERT_TRUE(spinUntil([&] { return !w->MemSetting->toPlainText().isEmpty() && w->runningFetches() == 0; }));
        const std::string shown = w->MemSetting->toPlainText().toStdString();
        EXPECT_TRUE(shown.starts_with(c.shown)) << shown;
        EXPECT_NE(shown.find(c.runKnows ? "\nこの起動中に取得した内容を表示します。\n\nnews@127.0.0.1\nBBS_TITLE=この起動の設定"
                                        : "\n保存してある内容を表示します。\n\nnews@127.0.0.1\nBBS_TITLE=保存した設定"),
                  std::string::npos)
            << shown;
        EXPECT_TRUE(status().starts_with(c.said)) << status();
        w->close();
        deleteClosed();
    }
    // The kept copies are as they were.
    EXPECT_EQ(readFile(folder + "head.txt"), sj("<b>保存した規則</b>"));
    EXPECT_EQ(readFile(folder + "SETTING.TXT"), sj("news@127.0.0.1\r\nBBS_TITLE=保存した設定\r\n"));
}

// The rule tabs and the preview's default name read the board's texts as its
// logs are read: in the charset the answer names unless the bytes
// contradict it, else as the board is known to write (its Charset.txt, read
// when the board is made); and what the bytes tell teaches the board.
TEST_F(EditorWindowTest, RuleTabsReadTheBoardsTextsInItsCharset)
{
    startServer(testsupport::fixturePath("bbs"));
    const std::string rules = "<b>" + sj("賛成") + "</b>";
    const std::string settings = sj("news@127.0.0.1\nBBS_NONAME_NAME=賛成\n");
    const std::string telling = sj("news@127.0.0.1\nBBS_TITLE=実験スレ\nBBS_NONAME_NAME=賛成\n");
    const struct {
        const char* what;
        std::string head, setting;  // as the server sends them
        const char* type;
        const char* charsetFile;  // the board's Charset.txt; "" none
        IncomingCharset known;    // what the board knows afterwards
        const char* kept;         // its Charset.txt afterwards; "" none
    } cases[] = {
        {"EUC-JP named", sjis2euc(rules), sjis2euc(settings), "text/plain; charset=EUC-JP", "",
         IncomingCharset::Unknown, ""},
        {"EUC-JP named nowhere, Charset.txt EUC-JP", sjis2euc(rules), sjis2euc(settings), "text/plain",
         "TextCharset=EUC-JP\r\n", IncomingCharset::EucJp, "TextCharset=EUC-JP\r\n"},
        {"EUC-JP said to be UTF-8, Charset.txt EUC-JP", sjis2euc(rules), sjis2euc(settings),
         "text/plain; charset=UTF-8", "TextCharset=EUC-JP\r\n", IncomingCharset::EucJp, "TextCharset=EUC-JP\r\n"},
        {"UTF-8 named, Charset.txt EUC-JP", sjisToUtf8(rules), sjisToUtf8(settings), "text/plain; charset=UTF-8",
         "TextCharset=EUC-JP\r\n", IncomingCharset::Utf8, "TextCharset=UTF-8\r\n"},
        {"Shift_JIS, Charset.txt EUC-JP", rules, settings, "text/plain", "TextCharset=EUC-JP\r\n",
         IncomingCharset::ShiftJis, "TextCharset=Shift_JIS\r\n"},
        // Settings whose bytes tell EUC-JP, named nowhere, on a board that
        // knew nothing: learnt, and the rules read in it.
        {"EUC-JP that tells it", sjis2euc(rules), sjis2euc(telling), "text/plain", "", IncomingCharset::EucJp,
         "TextCharset=EUC-JP\r\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetSettingTxtOfRun();
        // A board of its own each time: what one learns stays with it.
        const std::string path = "/b" + std::to_string(n++) + "/";
        const std::string folder = Cfg.LogPath + BoardLogFolderOf(server->url(path));
        if (*c.charsetFile)
            testsupport::writeFile(folder + kBoardCharsetFile, c.charsetFile);
        server->setCanned(path + "head.txt", cannedAnswer(200, c.type, c.head));
        server->setCanned(path + "SETTING.TXT", cannedAnswer(200, c.type, c.setting));
        board = nullptr;
        makeBoard(server->url(path));
        QPointer<TDlgEditor> w = open(makeThread());
        MemoryBrowser* preview = browsers[0];
        ASSERT_TRUE(spinUntil([&] { return w->runningFetches() == 0; }));
        EXPECT_EQ(sjisToUtf8(w->noName()), "賛成");
        w->CmbName->setEditText(QString());
        setBody(w, "x");
        EXPECT_NE(sjisToUtf8(preview->documentText()).find("<b>賛成</b>"), std::string::npos);

        w->Pgc->setCurrentWidget(w->TabLocal);
        ASSERT_TRUE(spinUntil([&] { return w->localRulesHtml().find("<b>News</b>") != std::string::npos; }));
        EXPECT_NE(sjisToUtf8(w->localRulesHtml()).find("<b>News</b><b>賛成</b>"), std::string::npos)
            << sjisToUtf8(w->localRulesHtml());
        w->Pgc->setCurrentWidget(w->TabSetting);
        ASSERT_TRUE(spinUntil([&] { return !w->MemSetting->toPlainText().isEmpty() && w->runningFetches() == 0; }));
        EXPECT_TRUE(w->MemSetting->toPlainText().endsWith(QString::fromUtf8("BBS_NONAME_NAME=賛成")))
            << w->MemSetting->toPlainText().toStdString();

        EXPECT_EQ(board->KnownTextCharset(), c.known);
        EXPECT_EQ(testsupport::fileExists(folder + kBoardCharsetFile) ? readFile(folder + kBoardCharsetFile) : "",
                  c.kept);
        w->close();
        deleteClosed();
    }
}

// The preview's default name comes from the board's settings as they came
// (in this run, else now), else from the copy kept in the board's folder,
// offline too; a fetch that fails is no answer, and the next window asks
// again.
TEST_F(EditorWindowTest, TheDefaultNameComesFromWhatCameElseTheKeptCopy)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    const std::string kept = Cfg.LogPath + board->LogFolder + "SETTING.TXT";
    testsupport::writeFile(kept, sj("news@127.0.0.1\r\nBBS_NONAME_NAME=保存した名無し\r\n"));
    const CannedAnswer busy = cannedAnswer(503, "text/html", "<html>busy</html>");
    const CannedAnswer came =
        cannedAnswer(200, "text/plain", sj("news@127.0.0.1\r\nBBS_NONAME_NAME=風吹けば名無し\r\n"));
    const struct {
        const char* what;
        bool online;
        CannedAnswer answer;
        bool keptOnDisk;
        const char* noName;  // UTF-8; "" the program's own
        int asked;           // SETTING.TXT asked for so far
    } steps[] = {
        {"offline", false, busy, true, "保存した名無し", 0},
        {"the fetch fails", true, busy, true, "保存した名無し", 1},
        {"it fails with nothing kept", true, busy, false, "", 2},
        {"it comes", true, came, false, "風吹けば名無し", 3},
        {"what came serves the run", true, busy, false, "風吹けば名無し", 3},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.what);
        Cfg.Main.OnLine = c.online;
        server->setCanned("/news/SETTING.TXT", c.answer);
        if (!c.keptOnDisk)
            QFile::remove(QString::fromStdString(kept));
        QPointer<TDlgEditor> w = open(makeThread());
        MemoryBrowser* preview = browsers[0];
        ASSERT_TRUE(spinUntil([&] { return w->runningFetches() == 0; }));
        EXPECT_EQ(sjisToUtf8(w->noName()), c.noName);
        w->CmbName->setEditText(QString());
        setBody(w, "x");
        EXPECT_NE(sjisToUtf8(preview->documentText()).find(std::string("<b>") + (*c.noName ? c.noName : "名無しさん") +
                                                          "</b>"),
                  std::string::npos);
        int asked = 0;
        for (const RecordedRequest& r : server->requests())
            asked += r.path == "/news/SETTING.TXT";
        EXPECT_EQ(asked, c.asked);
        w->close();
        deleteClosed();
    }
}

// What the run remembers of a board's settings, for the preview of every
// window on the board, is replaced only by the board's settings: a page in
// their place on the SETTING.TXT tab is told there and changes nothing.
TEST_F(EditorWindowTest, APageNeverReplacesTheSettingsRememberedForTheRun)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    auto noNameOfANewWindow = [&] {
        QPointer<TDlgEditor> w = open(makeThread());
        EXPECT_TRUE(spinUntil([&] { return w->runningFetches() == 0; }));
        const std::string noName = sjisToUtf8(w->noName());
        w->close();
        deleteClosed();
        return noName;
    };
    server->setCanned("/news/SETTING.TXT",
                      cannedAnswer(200, "text/plain", sj("news@127.0.0.1\r\nBBS_NONAME_NAME=風吹けば名無し\r\n")));
    EXPECT_EQ(noNameOfANewWindow(), "風吹けば名無し");

    server->setCanned("/news/SETTING.TXT", cannedAnswer(200, "text/html", sj(kMaintenancePage)));
    QPointer<TDlgEditor> w = open(makeThread());
    w->Pgc->setCurrentWidget(w->TabSetting);
    ASSERT_TRUE(spinUntil([&] { return !w->MemSetting->toPlainText().isEmpty(); }));
    EXPECT_TRUE(w->MemSetting->toPlainText().startsWith(QString::fromUtf8("取得出来ませんでした。\n")));
    EXPECT_EQ(sjisToUtf8(w->noName()), "風吹けば名無し");
    w->close();
    deleteClosed();

    EXPECT_EQ(noNameOfANewWindow(), "風吹けば名無し");
    int asked = 0;
    for (const RecordedRequest& r : server->requests())
        asked += r.path == "/news/SETTING.TXT";
    EXPECT_EQ(asked, 2) << "once for the run, once for the tab";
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

// The preview's board name comes from SETTING.TXT, asked for once a run
// however often a compose window opens on the board.
TEST_F(EditorWindowTest, TheBoardsSettingTxtIsFetchedOncePerRun)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    CannedAnswer setting;
    setting.body = sj("news@127.0.0.1\r\nBBS_NONAME_NAME=風吹けば名無し\r\n");
    server->setCanned("/news/SETTING.TXT", setting);
    for (int i = 0; i < 3; ++i) {
        QPointer<TDlgEditor> w = open(makeThread());
        ASSERT_TRUE(spinUntil([&] { return w->noName() == sj("風吹けば名無し"); })) << i;
        w->close();
        deleteClosed();
    }
    int asked = 0;
    for (const RecordedRequest& r : server->requests())
        asked += r.path == "/news/SETTING.TXT";
    EXPECT_EQ(asked, 1);
}

// A window closed while the server holds its fetch back: the close stops the
// fetch and waits for its thread, so nothing outlives the window; the next
// window asks again.
TEST_F(EditorWindowTest, ClosingTheWindowEndsItsFetches)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    server->stallBody("/news/SETTING.TXT", 0, testsupport::kBeyondLiveness);
    auto asked = [&] {
        int n = 0;
        for (const RecordedRequest& r : server->requests())
            n += r.path == "/news/SETTING.TXT";
        return n;
    };
    QPointer<TDlgEditor> w = open(makeThread());
    ASSERT_TRUE(spinUntil([&] { return asked() == 1; }));
    EXPECT_EQ(w->runningFetches(), 1);
    w->Pgc->setCurrentWidget(w->TabLocal);
    w->close();
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->runningFetches(), 0);
    deleteClosed();

    server->releaseStalls();
    QPointer<TDlgEditor> again = open(makeThread());
    ASSERT_TRUE(spinUntil([&] { return asked() == 2; }));
    again->close();
    deleteClosed();
}

TEST_F(EditorWindowTest, NewThreadWindowFetchesNoRules)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    auto* w = new TDlgEditor(board, nullptr, factory());
    w->show();
    w->Pgc->setCurrentWidget(w->TabLocal);
    w->Pgc->setCurrentWidget(w->TabSetting);
    // What the tabs would fetch has started by now, at once or in a step
    // queued then, and has ended once the window runs no fetch.
    ASSERT_TRUE(testsupport::runPastTimers(0));
    ASSERT_TRUE(spinUntil([&] { return w->runningFetches() == 0; }));
    // Only SETTING.TXT is read, for the board's default name in the preview;
    // the rule tabs stay empty.
    for (const RecordedRequest& r : server->requests())
        EXPECT_EQ(r.path, "/news/SETTING.TXT");
    EXPECT_TRUE(w->MemSetting->toPlainText().isEmpty());
    w->close();
    deleteClosed();
}

}  // namespace

namespace {

// The file name of a path in the temporary folder.
std::string tempName(const std::string& path) { return path.substr(Cfg.TempPath.size()); }

class OutsideEditorTest : public EditorWindowTest {
protected:
    // An "editor" that runs script with the file as $1.
    void useEditor(const std::string& script)
    {
        const std::string path = root.path() + "my editor.sh";
        testsupport::writeFile(path, "#!/bin/sh\n" + script + "\n");
        chmod(path.c_str(), 0700);
        Cfg.Editer.Editer = path;
    }
};

TEST_F(OutsideEditorTest, TheBodyComesBackFromTheEditorsFile)
{
    useEditor("printf 'edited\\r\\nlines\\r\\n' > \"$1\"");
    QPointer<TDlgEditor> w = open(makeThread());
    QAction* exec = w->action("ActExecEditer");
    ASSERT_TRUE(exec->isEnabled());
    setBody(w, "before");
    exec->trigger();
    EXPECT_FALSE(exec->isEnabled());
    EXPECT_TRUE(isTempFileKept(tempName(w->outsideEditFile()))) << "while the editor runs";
    ASSERT_TRUE(spinUntil([&] { return w->bodyText() == "edited\r\nlines"; })) << w->bodyText();
    EXPECT_TRUE(exec->isEnabled());
    EXPECT_FALSE(fileExists(w->outsideEditFile()));
    EXPECT_FALSE(isTempFileKept(tempName(w->outsideEditFile()))) << "the exit may empty it again";

    // Each window has a file of its own.
    QPointer<TDlgEditor> other = open(makeThread());
    EXPECT_NE(other->outsideEditFile(), w->outsideEditFile());
    other->close();
    w->close();
    deleteClosed();
}

// An editor that cannot run is named in the status bar with the system's
// reason, the body stays, and the command can be tried again.
TEST_F(OutsideEditorTest, AnEditorThatDoesNotStartIsSaidAndCanBeTriedAgain)
{
    useEditor("exit 0");
    chmod(Cfg.Editer.Editer.c_str(), 0600);
    testsupport::MainStatusPane status;
    QPointer<TDlgEditor> w = open(makeThread());
    setBody(w, "kept");
    QAction* exec = w->action("ActExecEditer");
    exec->trigger();
    ASSERT_TRUE(spinUntil([&] { return !status.text.empty(); }));
    EXPECT_EQ(sjisToUtf8(status.text).rfind("外部エディタ「" + Cfg.Editer.Editer + "」を起動できませんでした。 (", 0), 0u)
        << sjisToUtf8(status.text);
    EXPECT_TRUE(exec->isEnabled());
    EXPECT_EQ(w->bodyText(), "kept");
    w->close();
    deleteClosed();
}

TEST_F(OutsideEditorTest, AFileTheEditorRemovedIsReportedAndTheBodyKept)
{
    useEditor("rm -f \"$1\"");
    QPointer<TDlgEditor> w = open(makeThread());
    setBody(w, "kept");
    w->action("ActExecEditer")->trigger();
    ASSERT_TRUE(spinUntil([&] { return !messages.boxes.empty(); }));
    EXPECT_EQ(sjisToUtf8(messages.boxes[0].text), "ERRORが発生しました。");
    EXPECT_EQ(w->bodyText(), "kept");
    w->close();
    deleteClosed();
}

// An editor that fails or crashes did not hand the text back as finished,
// whatever it wrote: the body stays as the window had it, the status bar
// says why and where the file is, kept past the exit, and the command can
// be used again, on a file of its own that leaves the kept one as it is.
TEST_F(OutsideEditorTest, AnEditorThatFailsLeavesTheBodyAndSaysSo)
{
    const struct {
        const char* what;
        const char* script;
        const char* said;
    } cases[] = {
        {"an exit status of 1", "printf 'half\\r\\n' > \"$1\"; exit 1", "外部エディタがエラーで終了した (終了コード 1)ため、"},
        {"a crash", "printf 'half\\r\\n' > \"$1\"; kill -SEGV $$", "外部エディタが異常終了した (シグナル 11)ため、"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useEditor(c.script);
        testsupport::MainStatusPane status;
        QPointer<TDlgEditor> w = open(makeThread());
        setBody(w, "kept");
        QAction* exec = w->action("ActExecEditer");
        exec->trigger();
        ASSERT_TRUE(spinUntil([&] { return !status.text.empty(); }));
        const std::string said = sjisToUtf8(status.text);
        const std::string failed = w->outsideEditFile();
        // The path first, whole, then why.
        EXPECT_EQ(said, "編集したファイルを残してあります: " + failed + "　" + c.said + "本文は取り込まず元のままです。");
        EXPECT_EQ(w->bodyText(), "kept");
        EXPECT_EQ(readFile(failed), "half\r\n") << "what the editor wrote is left for the reader";
        EXPECT_TRUE(isTempFileKept(tempName(failed))) << "past the exit";
        EXPECT_TRUE(exec->isEnabled());
        EXPECT_TRUE(messages.boxes.empty());

        useEditor("printf 'again\\r\\n' > \"$1\"");
        exec->trigger();
        ASSERT_TRUE(spinUntil([&] { return w->bodyText() == "again"; })) << w->bodyText();
        EXPECT_NE(w->outsideEditFile(), failed);
        EXPECT_EQ(readFile(failed), "half\r\n");
        EXPECT_TRUE(isTempFileKept(tempName(failed)));
        releaseTempFile(tempName(failed));
        w->close();
        deleteClosed();
    }
}

// The window closes while its editor runs: the window is not touched when
// the editor ends, and what the editor wrote reached no window, so its file
// stays, past the exit, and the status bar says where.
TEST_F(OutsideEditorTest, AWindowClosedWhileTheEditorRunsIsNotTouched)
{
    const std::string go = root.path() + "go";
    useEditor("while [ ! -e '" + go + "' ]; do sleep 0.05; done; printf 'late\\r\\n' > \"$1\"");
    testsupport::MainStatusPane status;
    QPointer<TDlgEditor> w = open(makeThread());
    setBody(w, "typed");
    w->action("ActExecEditer")->trigger();
    const std::string file = w->outsideEditFile();
    w->close();
    deleteClosed();
    EXPECT_FALSE(w);
    testsupport::writeFile(go, "");
    // (The close has said where the file stays already; this is the end's word.)
    ASSERT_TRUE(spinUntil([&] {
        return sjisToUtf8(status.text).starts_with("編集したファイルを残してあります: " + file + "　外部エディタが終了");
    })) << sjisToUtf8(status.text);
    EXPECT_EQ(sjisToUtf8(status.text), "編集したファイルを残してあります: " + file +
                                           "　外部エディタが終了したとき書き込みウィンドウは閉じていたため、"
                                           "本文には取り込んでいません。");
    EXPECT_EQ(readFile(file), "late\r\n");
    EXPECT_TRUE(isTempFileKept(tempName(file)));
    releaseTempFile(tempName(file));
    EXPECT_EQ(readFile(Cfg.ConfPath + "Lastedit.txt"), "typed\r\n");
}

// The window closes while its editor is still at work: the reader learns
// at once where the editor's file stays, and that what is saved there will
// not reach the post. Once the editor has ended in an open window, no
// editor of the window is at work any more.
TEST_F(OutsideEditorTest, ClosingWhileTheEditorWorksSaysAtOnceWhereItsFileStays)
{
    const std::string go = root.path() + "go";
    useEditor("while [ ! -e '" + go + "' ]; do sleep 0.05; done; printf 'late\\r\\n' > \"$1\"");
    testsupport::MainStatusPane status;
    QPointer<TDlgEditor> w = open(makeThread());
    setBody(w, "typed");
    EXPECT_EQ(w->runningEditorFile(), "");
    w->action("ActExecEditer")->trigger();
    const std::string file = w->outsideEditFile();
    EXPECT_EQ(w->runningEditorFile(), tempName(file));
    w->close();
    EXPECT_EQ(sjisToUtf8(status.text), "編集したファイルを残してあります: " + file +
                                           "　外部エディタの実行中に書き込みウィンドウを閉じたため、"
                                           "エディタで保存した内容は本文に取り込まれません。");
    deleteClosed();
    testsupport::writeFile(go, "");
    ASSERT_TRUE(spinUntil([&] { return sjisToUtf8(status.text).find("終了したとき") != std::string::npos; }))
        << sjisToUtf8(status.text);
    releaseTempFile(tempName(file));

    // An editor that ended: nothing at work, and a close says nothing of it.
    useEditor("printf 'edited\\r\\n' > \"$1\"");
    QPointer<TDlgEditor> other = open(makeThread());
    other->action("ActExecEditer")->trigger();
    ASSERT_TRUE(spinUntil([&] { return other->bodyText() == "edited"; })) << other->bodyText();
    EXPECT_EQ(other->runningEditorFile(), "");
    status.text.clear();
    other->close();
    deleteClosed();
    EXPECT_EQ(status.text, "");
}

}  // namespace
