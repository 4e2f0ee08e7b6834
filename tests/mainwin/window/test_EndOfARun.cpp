// The end of a run nobody waits at, and what the next start tells of it. A
// run ended by a termination signal (a logout, a shut-down) ends by itself,
// asking nothing, whatever window, box or outside program is open, with
// what an exit saves saved and the text of every compose window kept; the
// next start says where. The program is this test program run again as a
// child: the main window on a data root of the test's, its signals handled
// by the same calls as the program's entry makes.
#include "MainWindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>

#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "mainwin/app/TerminationSignals.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/ThreadListPage.h"
#include "mainwin/window/TFrmMessBox.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "posting/EditorFiles.h"
#include "posting/KeptComposeText.h"
#include "posting/TDlgEditor.h"
#include "server/TestBbsServer.h"
#include "shared/files/KeptTempFiles.h"

using namespace mainwintest;
using testsupport::fileExists;
using testsupport::fixturePath;
using testsupport::kLiveness;
using testsupport::readFile;
using testsupport::spinUntil;
using testsupport::writeFile;

namespace {

const char* const kChildRoot = "ZAVEL2_END_CHILD_ROOT";
const char* const kChildCase = "ZAVEL2_END_CHILD_CASE";
const char* const kChildThread = "ZAVEL2_END_CHILD_THREAD";

// What the child has open when the signal comes, beside a reply being
// written to the thread it was given.
const char* const kReplyAlone = "a reply being written";
const char* const kEmptyReply = "a reply with nothing typed";
const char* const kQuestion = "a question over the main window";
const char* const kComposeBox = "the compose window's own box";
const char* const kSettings = "the settings opened from the compose window";
const char* const kOutsideEditor = "an outside editor at work";
const char* const kNewThread = "a new thread being written too";
const char* const kMenu = "a menu open over the main window";
const char* const kSending = "a post being sent to a server that stalls";
const char* const kFailedSave = "a file the exit cannot write";
const char* const kLogTidy = "a log tidy that would ask which logs go";

const char* const kReplyBody = "終了の合図の前に\n書いていた本文";
const char* const kNewThreadTitle = "合図で閉じた新スレ";

std::vector<TDlgEditor*> openComposeWindows()
{
    std::vector<TDlgEditor*> out;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<TDlgEditor*>(top); e && e->isShowing())
            out.push_back(e);
    return out;
}

// The message windows open, their texts (UTF-8) once shown.
std::vector<std::string> messageWindowTexts()
{
    std::vector<std::string> out;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TFrmMessBox*>(top); m && m->isVisible())
            out.push_back(m->MemText->toPlainText().toStdString());
    return out;
}

std::string editorScript(const std::string& pidFile)
{
    return "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 600\n";
}

// Ends the outside editor a test started, by its id, however the test ends.
struct EditorEnder {
    std::string pidFile;
    ~EditorEnder()
    {
        const std::string pid = testsupport::readFile(pidFile);
        if (!pid.empty())
            ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
    }
};

// --- the child ---

TEST(EndOfARunChild, RunsUntilTheSignal)
{
    const std::string root = qEnvironmentVariable(kChildRoot).toStdString();
    if (root.empty())
        GTEST_SKIP() << "only run as the child of the EndOfARun tests";
    const std::string what = qEnvironmentVariable(kChildCase).toStdString();
    const std::string threadUrl = qEnvironmentVariable(kChildThread).toStdString();
    qputenv("ZAVEL2_SECRETS", "file");
    // As in the program: the window may hide in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    TFrmMain window(root, nullptr, [] { return std::make_unique<MemoryBrowser>(); });
    ASSERT_TRUE(window.EnvReady);
    bool started = false;
    bool closed = false;
    QObject::connect(&window, &TFrmMain::startupFinished, [&] { started = true; });
    QObject::connect(&window, &TFrmMain::windowClosed, [&] { closed = true; });
    closeOnTerminationSignals([&window] { window.endBySignal(); });
    window.show();
    ASSERT_TRUE(spinUntil([&] { return started; }));
    // (An earlier run of the test may have gone offline.)
    Cfg.Main.OnLine = true;

    Ch2Obj->OpenUrl(threadUrl, 1, true, false, false);
    TCh2Thread* thread = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        thread = window.PaneC->GetActiveThread();
        return thread && !ThreadBusy(*thread) && thread->DatLines.count() > 0;
    }));
    if (what == kOutsideEditor)
        Cfg.Editer.Editer = root + "editor.sh";
    ASSERT_TRUE(window.Commands->execute("ActThreadEdit"));
    ASSERT_EQ(openComposeWindows().size(), 1u);
    TDlgEditor* reply = openComposeWindows()[0];
    reply->CmbName->setEditText(QStringLiteral("sig"));
    if (what != kEmptyReply)
        reply->MemEditer->setPlainText(QString::fromUtf8(kReplyBody));
    // A setting changed in the run, which only the exit writes.
    Cfg.Editer.ChkSpace = true;

    std::function<bool()> ready = [] { return true; };
    if (what == kQuestion) {
        QTimer::singleShot(0, &window, [] { uiMessageBox("Zavel2", sj("どちらにしますか？"), mbYesNo); });
        ready = [] { return QApplication::activeModalWidget() != nullptr; };
    } else if (what == kComposeBox) {
        Cfg.Main.OnLine = false;  // sending is refused in a box of the window's own
        QTimer::singleShot(0, reply, [reply] { reply->action("ActSend")->trigger(); });
        ready = [] { return QApplication::activeModalWidget() != nullptr; };
    } else if (what == kSettings) {
        QTimer::singleShot(0, reply, [reply] { reply->action("ActConf")->trigger(); });
        ready = [] { return QApplication::activeModalWidget() != nullptr; };
    } else if (what == kOutsideEditor) {
        reply->action("ActExecEditer")->trigger();
        ready = [&] { return readFile(root + "editor.pid").ends_with("\n"); };
    } else if (what == kMenu) {
        QTimer::singleShot(0, &window, [&window] {
            QMenu menu(&window);
            menu.addAction(QStringLiteral("item"));
            menu.exec(window.mapToGlobal(QPoint(20, 20)));
        });
        ready = [] { return QApplication::activePopupWidget() != nullptr; };
    } else if (what == kSending) {
        // Only the signal ends the send within the liveness bound.
        Cfg.Main.TimeOut.set(testsupport::kBeyondLiveness / 1000);
        QTimer::singleShot(0, reply, [reply] { reply->action("ActSend")->trigger(); });
        ready = [reply] { return reply->sendBusyBox() && reply->sendBusyBox()->isVisible(); };
    } else if (what == kFailedSave) {
        Cfg.Main.StartTabRestore = true;  // HistoryBoard.txt, which a folder stands in for
    } else if (what == kLogTidy) {
        Cfg.Frm_C.MaxLogSize = 1;
        Cfg.Frm_C.LogDeleteCheck = true;
    } else if (what == kNewThread) {
        auto* fresh = new TDlgEditor(thread->Board, nullptr, window.EditorBrowsers);
        fresh->setOwnerWindow(&window);
        fresh->show();
        fresh->EdtThreadName->setText(QString::fromUtf8(kNewThreadTitle));
        // (Each window writes the name history it opened with, the last one
        // closed last.)
        fresh->CmbName->setEditText(QStringLiteral("sig"));
        fresh->MemEditer->setPlainText(QStringLiteral("new thread body"));
    }
    // Said from whatever loop runs then: a box waits in a loop of its own.
    QTimer said;
    QObject::connect(&said, &QTimer::timeout, [&] {
        if (!ready())
            return;
        said.stop();
        std::printf("READY\n");
        std::fflush(stdout);
    });
    said.start(20);
    // The program's loop, until its window has closed.
    ASSERT_TRUE(spinUntil([&] { return closed; }, testsupport::kBeyondLiveness));
    EXPECT_FALSE(said.isActive()) << "it was ready";
}

// --- the tests ---

class EndOfARun : public MainWindowFixture {
protected:
    std::unique_ptr<TestBbsServer> server;
    std::string threadUrl;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        server = std::make_unique<TestBbsServer>(fixturePath("bbs"));
        ASSERT_TRUE(server->start());
        writeNewsBoardList(server->baseUrl());
        writeConfig("TimeOut=10\r\n", "[Frm_C]\r\nLastTabInfo=0\r\n");
        threadUrl = server->url("/test/read.cgi/news/1100000001/");
    }

    // Runs the program as a child with what open, sends it the signal once
    // it is ready, and waits for its end. False when it did not end.
    void runToTheSignal(const std::string& what, int signal = SIGTERM)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildRoot), QString::fromStdString(dataRoot()));
        env.insert(QString::fromLatin1(kChildCase), QString::fromStdString(what));
        env.insert(QString::fromLatin1(kChildThread), QString::fromStdString(threadUrl));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=EndOfARunChild.RunsUntilTheSignal")});
        ASSERT_TRUE(child.waitForStarted(kLiveness));
        bool ready = false;
        QElapsedTimer clock;
        clock.start();
        while (!ready && clock.elapsed() < kLiveness &&
               (child.state() != QProcess::NotRunning || child.canReadLine())) {
            child.waitForReadyRead(200);
            while (child.canReadLine())
                if (child.readLine().trimmed() == "READY")
                    ready = true;
        }
        ASSERT_TRUE(ready) << "the child came up with " << what;
        ::kill(static_cast<pid_t>(child.processId()), signal);
        const bool ended = child.waitForFinished(kLiveness);
        if (!ended) {
            child.kill();
            child.waitForFinished(kLiveness);
        }
        ASSERT_TRUE(ended) << "the program ended by itself";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << "the child saw its window close; its output: "
                                       << child.readAllStandardOutput().toStdString();
    }

    // The files of a folder whose names match pattern.
    std::vector<std::string> filesIn(const std::string& folder, const QString& pattern) const
    {
        std::vector<std::string> out;
        for (const QString& f : QDir(QString::fromStdString(folder)).entryList({pattern}, QDir::Files, QDir::Name))
            out.push_back(folder + f.toStdString());
        return out;
    }
};

// Whatever is open, the signal ends the run: the settings, the compose
// window's histories and its last body are written as at any exit, the
// reply's text is a draft of the drafts list, a new thread's text a file
// in the conf folder, an outside editor's file stays; the next start shows
// the drafts list and says where each is, once.
TEST_F(EndOfARun, ASignalEndsTheRunAndKeepsWhatWasBeingWritten)
{
    const std::string pidFile = dataRoot() + "editor.pid";
    writeFile(dataRoot() + "editor.sh", editorScript(pidFile));
    ::chmod((dataRoot() + "editor.sh").c_str(), 0700);
    EditorEnder editor{pidFile};
    const std::string stock = dataRoot() + "stock/";
    const std::string temp = dataRoot() + "temp/";
    const char* const cases[] = {kReplyAlone, kQuestion,    kComposeBox, kSettings,  kMenu,       kSending,
                                 kFailedSave, kLogTidy,     kOutsideEditor, kNewThread, kEmptyReply};
    // Logs past the size the tidy keeps, for the tidy that would ask.
    const std::vector<std::string> oldLogs = {dataRoot() + "log/h.example/bd/1000000001.dat",
                                              dataRoot() + "log/h.example/bd/1000000002.dat"};
    for (const char* what : cases) {
        SCOPED_TRACE(what);
        for (const std::string& f : filesIn(stock, QStringLiteral("*.txt")))
            std::remove(f.c_str());
        for (const std::string& f : filesIn(conf(""), QStringLiteral("NewThread-*.txt")))
            std::remove(f.c_str());
        std::string config = readFile(conf("Config.ini"));
        if (const size_t at = config.find("ChkSpace=1"); at != std::string::npos)
            config.replace(at, 10, "ChkSpace=0");
        writeFile(conf("Config.ini"), config);
        std::remove(conf("Names.txt").c_str());

        if (what == std::string(kSending))
            server->stallBody("/test/bbs.cgi", 10, testsupport::kBeyondLiveness);
        if (what == std::string(kFailedSave)) {
            ASSERT_EQ(::mkdir(conf("HistoryBoard.txt").c_str(), 0755), 0);
        }
        if (what == std::string(kLogTidy)) {
            for (const std::string& log : oldLogs) {
                writeFile(log, sj("名無し<><>2024/01/01<>本文<>古いスレ\n") + std::string(1100000, 'x'));
                const struct utimbuf t {1000000000, 1000000000};
                ASSERT_EQ(::utime(log.c_str(), &t), 0);
            }
        }
        ASSERT_NO_FATAL_FAILURE(runToTheSignal(what));
        server->releaseStalls();
        if (what == std::string(kFailedSave)) {
            EXPECT_TRUE(testsupport::folderExists(conf("HistoryBoard.txt"))) << "told on the error output only";
            ::rmdir(conf("HistoryBoard.txt").c_str());
        }
        if (what == std::string(kLogTidy)) {
            for (const std::string& log : oldLogs)
                EXPECT_TRUE(fileExists(log)) << "no log goes without the reader's choice";
            std::filesystem::remove_all(dataRoot() + "log/h.example");
        }
        EXPECT_NE(readFile(conf("Config.ini")).find("ChkSpace=1"), std::string::npos) << "the settings are saved";
        EXPECT_NE(readFile(conf("Names.txt")).find("sig"), std::string::npos) << "the compose window closed";
        const std::vector<std::string> drafts = filesIn(stock, QStringLiteral("??????????????.txt"));
        const std::vector<std::string> newThreads = filesIn(conf(""), QStringLiteral("NewThread-*.txt"));
        if (what == std::string(kEmptyReply)) {
            EXPECT_TRUE(drafts.empty());
            EXPECT_FALSE(fileExists(conf(kKeptComposeNote))) << "nothing kept, nothing to tell";
            start();
            EXPECT_TRUE(messageWindowTexts().empty());
            closeWindow();
            continue;
        }
        ASSERT_EQ(drafts.size(), 1u) << "the reply's text is a draft";
        EditorDraft draft;
        ASSERT_TRUE(ReadDraft(drafts[0], draft));
        EXPECT_EQ(sjisToUtf8(draft.body), "終了の合図の前に\r\n書いていた本文");
        EXPECT_EQ(draft.name, "sig");
        EXPECT_EQ(draft.threadUrl, server->url("/news/dat/1100000001.dat"));
        EXPECT_EQ(readFile(conf("Lastedit.txt")).empty(), false);
        ASSERT_TRUE(fileExists(conf(kKeptComposeNote)));
        std::string editorFile;
        if (what == std::string(kNewThread)) {
            ASSERT_EQ(newThreads.size(), 1u);
            EditorDraft text;
            ASSERT_TRUE(ReadDraft(newThreads[0], text));
            EXPECT_EQ(sjisToUtf8(text.title), kNewThreadTitle);
            EXPECT_EQ(text.body, "new thread body");
        } else {
            EXPECT_TRUE(newThreads.empty());
        }
        if (what == std::string(kOutsideEditor)) {
            const std::vector<KeptComposeFile> noted = ReadKeptComposeNote(conf(kKeptComposeNote));
            for (const KeptComposeFile& f : noted)
                if (f.kind == KeptComposeKind::EditorFile)
                    editorFile = temp + f.name;
            ASSERT_FALSE(editorFile.empty()) << "the note names the editor's file";
            EXPECT_EQ(sjisToUtf8(readFile(editorFile)), "終了の合図の前に\r\n書いていた本文\r\n")
                << "the file the editor works on outlives the exit";
        }

        // The next start: the drafts list in front and a message that says
        // where each is; told once.
        start();
        ASSERT_TRUE(pumpUntil([] {
            const std::vector<std::string> texts = messageWindowTexts();
            return texts.size() == 1 && !texts[0].empty();
        })) << "the next start tells";
        const std::string told = messageWindowTexts()[0];
        EXPECT_TRUE(told.starts_with("前回の終了時に開いていた書き込みウィンドの内容を残してあります。")) << told;
        EXPECT_NE(told.find(drafts[0] + "　「テスト用スレッド」"), std::string::npos) << told;
        if (!newThreads.empty()) {
            EXPECT_NE(told.find(newThreads[0] + "　「ニュース速報」"), std::string::npos) << told;
        }
        if (!editorFile.empty()) {
            EXPECT_NE(told.find("外部エディタで編集中だったファイル:\n　" + editorFile), std::string::npos) << told;
        }
        EXPECT_EQ(window->PaneB->activePage(), window->PaneB->TabStock) << "the drafts list shows";
        EXPECT_EQ(window->PaneB->TabStock->rowCount(), 1);
        EXPECT_FALSE(fileExists(conf(kKeptComposeNote)));
        restart();
        EXPECT_TRUE(messageWindowTexts().empty()) << "told once";
        closeWindow();
        if (!editorFile.empty()) {
            ::kill(static_cast<pid_t>(std::stol(readFile(pidFile))), SIGKILL);
            std::remove(pidFile.c_str());
        }
    }
}

// An ordinary exit still asks while a compose window is open; an outside
// editor still at work then is told at the next start, with where its file
// is, and no draft is made of what the reader agreed to leave.
TEST_F(EndOfARun, AnOrdinaryExitAsksAndTheNextStartTellsOfAnEditorStillAtWork)
{
    const std::string pidFile = dataRoot() + "editor.pid";
    writeFile(dataRoot() + "editor.sh", editorScript(pidFile));
    ::chmod((dataRoot() + "editor.sh").c_str(), 0700);
    EditorEnder editor{pidFile};
    start();
    Ch2Obj->OpenUrl(threadUrl, 1, true, false, false);
    ASSERT_TRUE(pumpUntil([&] {
        TCh2Thread* t = window->PaneC->GetActiveThread();
        return t && !ThreadBusy(*t) && t->DatLines.count() > 0;
    }));
    Cfg.Editer.Editer = dataRoot() + "editor.sh";
    ASSERT_TRUE(window->Commands->execute("ActThreadEdit"));
    ASSERT_EQ(openComposeWindows().size(), 1u);
    TDlgEditor* reply = openComposeWindows()[0];
    reply->MemEditer->setPlainText(QStringLiteral("typed"));
    reply->action("ActExecEditer")->trigger();
    const std::string editorFile = reply->outsideEditFile();
    ASSERT_TRUE(pumpUntil([&] { return readFile(pidFile).ends_with("\n"); }));
    {
        BoxAnswerer ok(QMessageBox::Ok);
        closeWindow();
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0], "書き込みウィンドが開いています。\n終了しても良いですか？");
    }
    EXPECT_TRUE(filesIn(dataRoot() + "stock/", QStringLiteral("*.txt")).empty());
    EXPECT_EQ(readFile(conf("Lastedit.txt")), "typed\r\n");
    // A later run is a new process: it holds nothing kept in memory.
    openKeptTempFiles("", "");
    start();
    ASSERT_TRUE(pumpUntil([] { return messageWindowTexts().size() == 1 && !messageWindowTexts()[0].empty(); }));
    EXPECT_EQ(messageWindowTexts()[0], "前回の終了時に開いていた書き込みウィンドの内容を残してあります。\n\n"
                                       "外部エディタで編集中だったファイル:\n　" + editorFile);
    EXPECT_NE(window->PaneB->activePage(), window->PaneB->TabStock) << "no draft to show";
}

// A kept-file list that cannot be read (a folder, a pipe, a file past its
// bound) is no file that failed to be saved: the exit ends without a word.
TEST_F(EndOfARun, AnUnreadableKeptFileListNeitherClaimsAFailureNorHoldsTheExit)
{
    const std::string list = conf("KeptTempFiles.txt");
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a folder", [&] { ASSERT_EQ(::mkdir(list.c_str(), 0755), 0); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }},
        {"a file of 2 MB", [&] { writeFile(list, std::string(size_t(2) << 20, 'x')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::rmdir(list.c_str());
        ::unlink(list.c_str());
        c.make();
        std::remove(conf("UrlList.txt").c_str());
        start();
        BoxAnswerer ok(QMessageBox::Ok);
        closeWindow();
        EXPECT_TRUE(ok.texts.empty()) << ok.texts.front();
        EXPECT_TRUE(fileExists(conf("UrlList.txt"))) << "the exit ran whole";
        // A later run is a new process: it holds nothing kept in memory.
        openKeptTempFiles("", "");
    }
}

}  // namespace
