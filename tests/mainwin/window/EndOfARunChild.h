#pragma once
// The program run as a child for the tests of how a run ends: this test
// program started again on a data root of the test's, the main window with
// its signals and its session wired by the same call as the program's entry
// makes, a reply being written to a thread of the test server, and what the
// case names open beside it. The child says "READY" on its output once it
// is, and runs until its window has closed. It takes commands on its input
// meanwhile ("send": the reply is sent; "empty": its text is emptied, said
// with "EMPTIED";
// "quit": the reader's exit; "exit": the same, the reply given up first), and answers the boxes that ask
// with the button a session test gives, saying "ASKED " and their text.
//
// A test binary runs the child through a test of its own that calls
// runEndOfARunChild(); ChildRun starts it and waits for its end.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSocketNotifier>

#include <signal.h>
#include <unistd.h>

#include "mainwin/MainWindowFixture.h"
#include "mainwin/app/RunEnds.h"
#include "mainwin/commands/Commands.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "posting/TDlgEditor.h"
#include "server/TestBbsServer.h"

namespace endofarun {

inline const char* const kChildRoot = "ZAVEL2_END_CHILD_ROOT";
inline const char* const kChildCase = "ZAVEL2_END_CHILD_CASE";
inline const char* const kChildThread = "ZAVEL2_END_CHILD_THREAD";
// "ok" or "cancel": the button the child's asking boxes are answered with;
// "none": they are told of and left open.
inline const char* const kChildAnswer = "ZAVEL2_END_CHILD_ANSWER";

// What the child has open when the end comes, beside a reply being written
// to the thread it was given.
inline const char* const kReplyAlone = "a reply being written";
inline const char* const kEmptyReply = "a reply with nothing typed";
inline const char* const kQuestion = "a question over the main window";
inline const char* const kComposeBox = "the compose window's own box";
inline const char* const kSettings = "the settings opened from the compose window";
inline const char* const kOutsideEditor = "an outside editor at work";
inline const char* const kNewThread = "a new thread being written too";
inline const char* const kMenu = "a menu open over the main window";
inline const char* const kSending = "a post being sent to a server that stalls";
inline const char* const kNewThreadSending = "a new thread being sent to a server that stalls";
inline const char* const kFailedSave = "a file the exit cannot write";
inline const char* const kLogTidy = "a log tidy that would ask which logs go";

inline const char* const kReplyBody = "終了の合図の前に\n書いていた本文";
inline const char* const kNewThreadTitle = "合図で閉じた新スレ";

inline std::vector<TDlgEditor*> openComposeWindows()
{
    std::vector<TDlgEditor*> out;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<TDlgEditor*>(top); e && e->isShowing())
            out.push_back(e);
    return out;
}

// The child's whole run; called by a test of the binary's own, which skips
// outside a child.
inline void runEndOfARunChild()
{
    using testsupport::readFile;
    using testsupport::spinUntil;
    const std::string root = qEnvironmentVariable(kChildRoot).toStdString();
    if (root.empty())
        GTEST_SKIP() << "only run as the child of the tests of how a run ends";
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
    endTheRunWithSignalsAndSession(window);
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
    QPointer<TDlgEditor> reply = openComposeWindows()[0];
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
    } else if (what == kSending || what == kNewThreadSending) {
        TDlgEditor* sent = reply;
        if (what == kNewThreadSending) {
            // A new thread alone: the reply goes first, as a reader's would.
            reply->MemEditer->clear();
            reply->close();
            sent = new TDlgEditor(thread->Board, nullptr, window.EditorBrowsers);
            sent->setOwnerWindow(&window);
            sent->show();
            sent->EdtThreadName->setText(QString::fromUtf8(kNewThreadTitle));
            sent->CmbName->setEditText(QStringLiteral("sig"));
            sent->MemEditer->setPlainText(QStringLiteral("new thread body"));
        }
        // Only the end ends the send within the liveness bound.
        Cfg.Main.TimeOut.set(testsupport::kBeyondLiveness / 1000);
        QTimer::singleShot(0, sent, [sent] { sent->action("ActSend")->trigger(); });
        ready = [sent] { return sent->sendBusyBox() && sent->sendBusyBox()->isVisible(); };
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
    // A session test answers the boxes that ask, and hears what they said.
    const QString answer = qEnvironmentVariable(kChildAnswer);
    QTimer answerer;
    if (!answer.isEmpty()) {
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->property("told").toBool())
                return;
            std::printf("ASKED %s\n", box->text().toUtf8().replace('\n', "\\n").constData());
            std::fflush(stdout);
            box->setProperty("told", true);
            if (answer != QLatin1String("none"))
                box->button(answer == QLatin1String("ok") ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        answerer.start(20);
    }
    // Commands on the input.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string commands;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        commands.append(buf, size_t(n));
        for (size_t end; (end = commands.find('\n')) != std::string::npos; commands.erase(0, end + 1))
            if (commands.compare(0, end, "send") == 0 && reply)
                QTimer::singleShot(0, reply, [reply] { reply->action("ActSend")->trigger(); });
            else if (commands.compare(0, end, "empty") == 0 && reply)
                QTimer::singleShot(0, reply, [reply] {
                    reply->MemEditer->clear();
                    std::printf("EMPTIED\n");
                    std::fflush(stdout);
                });
            else if (commands.compare(0, end, "quit") == 0)
                // The reader's exit with the reply still open.
                QTimer::singleShot(0, &window, [&window] { window.close(); });
            else if (commands.compare(0, end, "exit") == 0)
                // The reader's own exit, the reply given up first.
                QTimer::singleShot(0, &window, [&window, reply] {
                    if (reply) {
                        reply->MemEditer->clear();
                        reply->close();
                    }
                    window.close();
                });
    });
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

// A child run from the test's side.
class ChildRun {
public:
    // Starts the child for what on dataRoot against threadUrl, with more
    // variables in its environment, and waits until it is ready. With
    // ignoring, the child starts with that signal ignored, as "nohup" (or
    // a shell's background job) starts a program.
    void start(const std::string& dataRoot, const std::string& threadUrl, const std::string& what,
               const std::vector<std::pair<QString, QString>>& more = {}, int ignoring = 0)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildRoot), QString::fromStdString(dataRoot));
        env.insert(QString::fromLatin1(kChildCase), QString::fromStdString(what));
        env.insert(QString::fromLatin1(kChildThread), QString::fromStdString(threadUrl));
        for (const auto& [name, value] : more)
            env.insert(name, value);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // As a program started from a terminal, whatever this test run was
        // started from (a script's background job has SIGINT ignored).
        child.setChildProcessModifier([ignoring] {
            for (const int s : {SIGTERM, SIGINT, SIGHUP})
                ::signal(s, s == ignoring ? SIG_IGN : SIG_DFL);
        });
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.RunsUntilTheEnd").arg(QString::fromLatin1(childSuite(test)))});
        ASSERT_TRUE(child.waitForStarted(testsupport::kLiveness));
        ASSERT_TRUE(waitForLine("READY")) << "the child came up with " << what;
    }

    // Waits for a line of the child's output that starts with start; true
    // once one came (every line read is kept in said).
    bool waitForLine(const std::string& start)
    {
        for (const std::string& line : said)
            if (line.starts_with(start))
                return true;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < testsupport::kLiveness) {
            while (child.canReadLine()) {
                const std::string line = child.readLine().trimmed().toStdString();
                said.push_back(line);
                if (line.starts_with(start))
                    return true;
            }
            if (child.state() == QProcess::NotRunning)
                return false;
            child.waitForReadyRead(200);
        }
        return false;
    }

    void signal(int s) { ::kill(static_cast<pid_t>(child.processId()), s); }
    void command(const char* line) { child.write(QByteArray(line) + '\n'); child.waitForBytesWritten(); }
    bool running() const { return child.state() != QProcess::NotRunning; }

    // Waits for the child's end; a child that does not end is ended.
    void waitForTheEnd()
    {
        const bool ended = child.waitForFinished(testsupport::kLiveness);
        if (!ended) {
            child.kill();
            child.waitForFinished(testsupport::kLiveness);
        }
        while (child.canReadLine())
            said.push_back(child.readLine().trimmed().toStdString());
        ASSERT_TRUE(ended) << "the program ended by itself";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << "the child saw its window close; its output: "
                                       << child.readAllStandardOutput().toStdString();
    }

    QProcess child;
    std::vector<std::string> said;  // its output's lines, trimmed

private:
    // The child test's suite: the test's own suite name with "Child" added.
    static std::string childSuite(const ::testing::TestInfo* test)
    {
        std::string suite = test ? test->test_suite_name() : "";
        if (const size_t slash = suite.find('/'); slash != std::string::npos)
            suite = suite.substr(slash + 1);
        return suite + "Child";
    }
};

// The tests' side: the board's server and the data root the child runs on,
// a thread of that board to reply to, and no information tab.
class EndOfARunFixture : public mainwintest::MainWindowFixture {
protected:
    std::unique_ptr<TestBbsServer> server;
    std::string threadUrl;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        server = std::make_unique<TestBbsServer>(testsupport::fixturePath("bbs"));
        ASSERT_TRUE(server->start());
        writeNewsBoardList(server->baseUrl());
        writeConfig("", "[Frm_C]\r\nLastTabInfo=0\r\n");
        threadUrl = server->url("/test/read.cgi/news/1100000001/");
    }
};

}  // namespace endofarun
