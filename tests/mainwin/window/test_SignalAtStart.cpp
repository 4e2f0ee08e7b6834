// A termination signal at any step of a start ends the run, by the same
// ordered end as at any other moment: one that comes before the window can
// close (before it is made, while it is made and shown) is held until it
// can, and the settings are then written back as at any exit. The program
// is this test program run again as a child, running the program's own
// start (runTheProgram, as its entry does) on a data root of the test's; at
// each step it sends itself the signal once the step's own event has come.
#include "MainWindowFixture.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <signal.h>

#include <cstdio>

#include "mainwin/app/ProgramRun.h"
#include "mainwin/commands/ShortCutCode.h"
#include "server/TestBbsServer.h"

using namespace mainwintest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const char* const kChildRoot = "ZAVEL2_SIGNAL_START_ROOT";
const char* const kChildStep = "ZAVEL2_SIGNAL_START_STEP";

// The steps of a start, in their order.
const char* const kBeforeTheWindow = "before the window is made";
const char* const kBeforeItShows = "the window made, before it shows";
const char* const kWhileItShows = "while the window shows for the first time";
const char* const kShown = "the window shown, the start's work not begun";
const char* const kDroppedKeys = "the start tells of keys that cannot run";
const char* const kBoardListQuestion = "the start asks whether to fetch the board list";
const char* const kBoardListHeld = "the start fetches the board list, which its server holds";
const char* const kListHeld = "a board of the last run comes back, its list held by its server";
const char* const kStartOver = "the start's work over";

// The signal now, to this thread (delivered before raise returns), and one
// turn of the loop, as the program's own loops take one at that step.
void signalNow()
{
    // Told, so that a run that does not end shows whether its step came.
    std::printf("SIGNAL\n");
    std::fflush(stdout);
    ::raise(SIGTERM);
    QCoreApplication::processEvents();
}

// Lays out the data root for step against server, as a user's earlier run
// left it.
void layOut(const std::string& root, const std::string& step, const TestBbsServer& server)
{
    const std::string conf = root + "conf/";
    const std::string net = conf + "2ちゃんねる/";
    // Where the server holds an answer, only the end stops its wait within
    // the tests' liveness bound; no other fetch of the start ends by the clock.
    std::string mainKeys = "TimeOut=" + std::to_string(testsupport::kTimeOutBeyondLivenessSecs) +
                           "\r\nAutoUpdate=0\r\nInfomation=0\r\n";
    if (step == kBoardListQuestion || step == kBoardListHeld) {
        // Too short a board list: the start offers to fetch it.
        writeFile(net + "Net.ini", "[Main]\r\nBoardListURL=" + server.url("/bbsmenu.html") + "\r\n");
        writeFile(net + "board.txt", sj("【MyBoard】") + "\t0\r\n" + sj("ニュース速報") + "\t" + server.baseUrl() +
                                         "/news/\r\n");
    } else {
        std::string boards = sj("【MyBoard】") + "\t0\r\n" + sj("ニュース速報") + "\t" + server.baseUrl() + "/news/\r\n";
        for (int i = 0; i < 19; ++i)
            boards += "other" + std::to_string(i) + "\thttp://127.0.0.1:9/o" + std::to_string(i) + "/\r\n";
        writeFile(net + "board.txt", boards);
    }
    if (step == kListHeld) {
        mainKeys += "StartTabRestore=1\r\n";
        writeFile(conf + "HistoryBoard.txt", server.baseUrl() + "/news/\r\n");
    }
    if (step == kDroppedKeys)
        // A key the menu bar holds itself (Alt+L opens its thread-list menu).
        writeFile(conf + "ShortCut.ini", "ActCtrlConf=" + std::to_string(kShortCutAlt | 'L') + "\r\n");
    writeFile(conf + "Config.ini", "[Main]\r\n" + mainKeys + "[Frm_C]\r\nLastTabInfo=0\r\n");
}

// --- the child ---

TEST(SignalAtStartChild, RunsUntilTheEnd)
{
    const std::string root = qEnvironmentVariable(kChildRoot).toStdString();
    if (root.empty())
        GTEST_SKIP() << "only run as the child of the tests of a signal at the start";
    const std::string step = qEnvironmentVariable(kChildStep).toStdString();
    qputenv("ZAVEL2_SECRETS", "file");
    TestBbsServer server(testsupport::fixturePath("bbs"));
    ASSERT_TRUE(server.start());
    layOut(root, step, server);
    if (step == kBoardListHeld)
        server.stallBody("/bbsmenu.html", 10, testsupport::kBeyondLiveness);
    if (step == kListHeld)
        server.stallBody("/news/subject.txt", 10, testsupport::kBeyondLiveness);

    // Inside the window's first show, where its settings are read and its
    // panes made.
    struct ShowWatch : QObject {
        bool armed = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (armed && e->type() == QEvent::Show) {
                armed = false;
                signalNow();
            }
            return false;
        }
    } showWatch;
    // The events of the later steps, looked for in whatever loop runs.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        bool now = false;
        if (step == kDroppedKeys || step == kBoardListQuestion) {
            now = box != nullptr;
        } else if (step == kBoardListHeld) {
            if (box)
                box->button(QMessageBox::Ok)->click();
            now = server.stalledAnswers() == 1;
        } else if (step == kListHeld) {
            now = server.stalledAnswers() == 1;
        }
        if (now) {
            watch.stop();
            signalNow();
        }
    });

    StartSteps steps;
    steps.browsers = [] { return std::make_unique<MemoryBrowser>(); };
    steps.beforeTheWindow = [&] {
        if (step == kBeforeTheWindow)
            signalNow();
    };
    steps.windowMade = [&](TFrmMain& window) {
        QObject::connect(&window, &TFrmMain::startupFinished, [&] {
            if (step == kStartOver)
                signalNow();
        });
        showWatch.armed = step == kWhileItShows;
        window.installEventFilter(&showWatch);
        watch.start(20);
        if (step == kBeforeItShows)
            signalNow();
    };
    steps.windowShown = [&](TFrmMain& window) {
        window.removeEventFilter(&showWatch);
        if (step == kShown)
            signalNow();
    };
    // The program's start and its loop, until its window has closed.
    const int rc = runTheProgram({QStringLiteral("zavel2"), QStringLiteral("--root"), QString::fromStdString(root)}, steps);
    watch.stop();
    EXPECT_EQ(rc, 0);
}

// --- the tests ---

class SignalAtStart : public MainWindowFixture {};

TEST_F(SignalAtStart, ASignalAtEachStepOfTheStartEndsTheRunWithTheSettingsWritten)
{
    for (const char* step : {kBeforeTheWindow, kBeforeItShows, kWhileItShows, kShown, kDroppedKeys,
                             kBoardListQuestion, kBoardListHeld, kListHeld, kStartOver}) {
        SCOPED_TRACE(step);
        testsupport::TempDir data;
        const std::string root = data.path();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildRoot), QString::fromStdString(root));
        env.insert(QString::fromLatin1(kChildStep), QString::fromUtf8(step));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // As a program started from a terminal, whatever this run was
        // started from.
        child.setChildProcessModifier([] {
            for (const int s : {SIGTERM, SIGINT, SIGHUP})
                ::signal(s, SIG_DFL);
        });
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SignalAtStartChild.RunsUntilTheEnd")});
        ASSERT_TRUE(child.waitForStarted(testsupport::kLiveness));
        const bool ended = child.waitForFinished(testsupport::kLiveness);
        if (!ended) {
            child.kill();
            child.waitForFinished(testsupport::kLiveness);
        }
        const std::string said = child.readAll().toStdString();
        ASSERT_TRUE(ended) << "the run did not end; it said:\n" << said;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << said;
        EXPECT_EQ(child.exitCode(), 0) << said;
        EXPECT_NE(said.find("[  PASSED  ] 1 test."), std::string::npos) << "its window closed: " << said;
        // The settings as any exit writes them: the window's bounds, which
        // the start's file did not hold, and the start's own keys kept.
        const std::string config = readFile(root + "conf/Config.ini");
        EXPECT_NE(config.find("Form_Width="), std::string::npos) << config;
        EXPECT_NE(config.find("Infomation=0\r\n"), std::string::npos) << config;
    }
}

}  // namespace
