// Handing files and addresses to the desktop's opener and starting outside
// programs, on a PATH that the test chooses: no opener at all, or an
// "xdg-open" that fails as the desktop's does when nothing takes the
// address. Whatever does not reach a program is said in the status bar.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/text/Sjis.h"
#include "platform/jobs/WatchedProcess.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/desktop/OutsideLaunch.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::spinUntil;

// Every opener this program started has ended (its end handled).
bool openersEnded()
{
    return watchedProcessCount() == 0;
}

class OutsideLaunchTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::MainStatusPane status;

    // An "xdg-open" in dir/bin that keeps its argument in dir/asked.txt and
    // ends with code (a negative one: killed by that signal).
    std::string stubOpener(int code)
    {
        testsupport::writeScript(dir.file("bin/xdg-open"),
                                 "printf '%s' \"$1\" > '" + dir.file("asked.txt") + "'\n" +
                                     (code < 0 ? "kill " + std::to_string(code) + " $$" : "exit " + std::to_string(code)));
        return dir.file("bin");
    }
    // A file in folders named with the characters whose second Shift_JIS
    // byte is a backslash.
    std::string document()
    {
        const std::string folder = dir.file("表ソ/");
        fs::create_directories(folder);
        testsupport::writeFile(folder + "kakikomi.txt", "x");
        return folder + "kakikomi.txt";
    }
};

TEST_F(OutsideLaunchTest, AFileNothingOpensIsSaid)
{
    const std::string file = document();
    const struct {
        const char* what;
        int code;  // of the stub opener; -1: none on PATH
        const char* said;
    } cases[] = {
        {"no opener installed", -1, "を開くプログラムが見つからないため、開けませんでした。"},
        {"the opener finds no program", 3, "を開くプログラムが見つからないため、開けませんでした。"},
        {"the opener fails otherwise", 4, "を開けませんでした。 (xdg-open: exit status 4)"},
        {"the opener is killed", -9, "を開けませんでした。 (xdg-open: signal 9)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.file("bin"));
        status.text.clear();
        const ScopedEnv path("PATH", c.code == -1 ? dir.file("empty") : stubOpener(c.code));
        const bool taken = OpenFileWithDesktop(file);
        EXPECT_EQ(taken, c.code != -1) << "known at once only without an opener";
        ASSERT_TRUE(spinUntil([&] { return !status.text.empty(); }));
        EXPECT_EQ(sjisToUtf8(status.text), "「" + file + "」" + c.said);
    }
}

TEST_F(OutsideLaunchTest, AFileTheOpenerTakesIsHandedOverByItsName)
{
    const std::string file = document();
    const ScopedEnv path("PATH", stubOpener(0));
    EXPECT_TRUE(OpenFileWithDesktop(file));
    ASSERT_TRUE(spinUntil([&] { return testsupport::fileExists(dir.file("asked.txt")) && openersEnded(); }));
    const QUrl asked(QString::fromStdString(testsupport::readFile(dir.file("asked.txt"))));
    EXPECT_EQ(asked.toLocalFile().toStdString(), file) << "the opener finds the file on disk";
    EXPECT_TRUE(status.text.empty()) << sjisToUtf8(status.text);
}

// Run by the next test in a process of its own: hands a file to an opener
// that is still running when the program ends.
TEST(OutsideLaunchChild, OpenAndEnd)
{
    const std::string dir = qEnvironmentVariable("ZAVEL2_OPENER_CHILD").toStdString();  // ends in "/"
    if (dir.empty())
        GTEST_SKIP() << "only run as the child of AnOpenerStillRunningOutlivesTheProgram";
    const ScopedEnv path("PATH", dir + "bin");
    testsupport::writeFile(dir + "doc.txt", "x");
    ASSERT_TRUE(OpenFileWithDesktop(dir + "doc.txt"));
    ASSERT_TRUE(spinUntil([&] { return testsupport::fileExists(dir + "started"); }));
}

// The opener may wait on the program it started; the program's end does
// not end it, and it finishes its work on its own.
TEST_F(OutsideLaunchTest, AnOpenerStillRunningOutlivesTheProgram)
{
    const std::string started = dir.file("started");
    const std::string go = dir.file("go");
    const std::string finished = dir.file("finished");
    // Within the liveness bound, should the test fail to let it go.
    testsupport::writeScript(dir.file("bin/xdg-open"), "PATH=/usr/bin:/bin\n"
                                                       "touch '" + started + "'\n"
                                                       "i=0\n"
                                                       "while [ ! -e '" + go + "' ] && [ $i -lt " +
                                                           std::to_string(testsupport::kLiveness / 100) + " ]; do\n"
                                                       "  sleep 0.1; i=$((i + 1))\n"
                                                       "done\n"
                                                       "[ -e '" + go + "' ] && touch '" + finished + "'\n");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZAVEL2_OPENER_CHILD"), QString::fromStdString(dir.path()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OutsideLaunchChild.OpenAndEnd")});
    ASSERT_TRUE(child.waitForFinished(testsupport::kLiveness));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0);
    ASSERT_TRUE(testsupport::fileExists(started));
    EXPECT_FALSE(testsupport::fileExists(finished));
    testsupport::writeFile(go, "");
    EXPECT_TRUE(spinUntil([&] { return testsupport::fileExists(finished); }))
        << "the opener was ended with the program";
}

// Run by the next test in a process group of its own, as a program started
// from a terminal is: hands a file to the desktop's opener (or starts an
// outside program) and waits for the terminal's signal that ends it.
TEST(OutsideLaunchChild, OpenAndWaitForTheSignal)
{
    const std::string dir = qEnvironmentVariable("ZAVEL2_SIGNAL_CHILD").toStdString();  // ends in "/"
    if (dir.empty())
        GTEST_SKIP() << "only run as the child of ASignalToTheProgramsGroupDoesNotReachWhatItStarted";
    const ScopedEnv path("PATH", dir + "bin");
    testsupport::writeFile(dir + "doc.txt", "x");
    if (qEnvironmentVariable("ZAVEL2_SIGNAL_CHILD_STARTS") == QLatin1String("program"))
        ASSERT_TRUE(StartOutsideProgram(sj("エディタ"), QString::fromStdString(dir + "bin/xdg-open"), {}));
    else
        ASSERT_TRUE(OpenFileWithDesktop(dir + "doc.txt"));
    ASSERT_TRUE(spinUntil([&] { return testsupport::fileExists(dir + "started"); }));
    testsupport::writeFile(dir + "waiting", "");
    // Ended by the signal long before this; an end here fails the test.
    spinUntil([] { return false; }, testsupport::kBeyondLiveness);
}

// A terminal's signal to the program (Ctrl+C, or the terminal closing) goes
// to the program's process group; what the program started for the reader
// runs in a session of its own and is not ended with it.
TEST_F(OutsideLaunchTest, ASignalToTheProgramsGroupDoesNotReachWhatItStarted)
{
    const struct {
        const char* what;
        const char* starts;  // "opener": the desktop's opener; "program": an outside program
        int signal;
    } cases[] = {
        {"the opener, Ctrl+C", "opener", SIGINT},
        {"the opener, the terminal closed", "opener", SIGHUP},
        {"an outside program, Ctrl+C", "program", SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string run = dir.file(std::string(c.starts) + "-" + std::to_string(c.signal) + "/");
        const std::string started = run + "started", go = run + "go", finished = run + "finished";
        // Within the liveness bound, should the test fail to let it go.
        testsupport::writeScript(run + "bin/xdg-open", "PATH=/usr/bin:/bin\n"
                                                       "touch '" + started + "'\n"
                                                       "i=0\n"
                                                       "while [ ! -e '" + go + "' ] && [ $i -lt " +
                                                           std::to_string(testsupport::kLiveness / 100) + " ]; do\n"
                                                       "  sleep 0.1; i=$((i + 1))\n"
                                                       "done\n"
                                                       "[ -e '" + go + "' ] && touch '" + finished + "'\n");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZAVEL2_SIGNAL_CHILD"), QString::fromStdString(run));
        env.insert(QStringLiteral("ZAVEL2_SIGNAL_CHILD_STARTS"), QString::fromLatin1(c.starts));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // Started as a terminal starts a program: leading the group that the
        // terminal's signals go to, with those signals at their defaults and
        // none blocked. Whatever runs this test may have them otherwise, and
        // a child keeps that: a script that starts the tests in the
        // background has SIGINT ignored, nohup SIGHUP.
        child.setChildProcessModifier([] {
            ::setpgid(0, 0);
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            sigemptyset(&byDefault.sa_mask);
            sigset_t terminalSignals;
            sigemptyset(&terminalSignals);
            for (const int s : {SIGINT, SIGHUP}) {
                ::sigaction(s, &byDefault, nullptr);
                sigaddset(&terminalSignals, s);
            }
            ::sigprocmask(SIG_UNBLOCK, &terminalSignals, nullptr);
        });
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=OutsideLaunchChild.OpenAndWaitForTheSignal")});
        ASSERT_TRUE(child.waitForStarted(testsupport::kLiveness));
        const bool waiting = spinUntil(
            [&] { return testsupport::fileExists(run + "waiting") || child.state() == QProcess::NotRunning; });
        ASSERT_TRUE(waiting && child.state() == QProcess::Running) << "the program did not start it";
        ASSERT_EQ(::killpg(pid_t(child.processId()), c.signal), 0) << std::strerror(errno);
        ASSERT_TRUE(child.waitForFinished(testsupport::kLiveness));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the program was ended by the signal";
        testsupport::writeFile(go, "");
        EXPECT_TRUE(spinUntil([&] { return testsupport::fileExists(finished); }))
            << "what the program started was ended with it";
    }
}

// A link for the outside browser, with none configured and the desktop's
// opener failing: the click says so instead of seeming to do nothing.
TEST_F(OutsideLaunchTest, ABrowserLinkNothingOpensIsSaid)
{
    resetSettings();
    Cfg.Main.ZavelBrowser = false;
    const ScopedEnv path("PATH", stubOpener(3));
    OpenUrlInBrowser("http://127.0.0.1:9/page.html");
    ASSERT_TRUE(spinUntil([&] { return !status.text.empty(); }));
    EXPECT_EQ(sjisToUtf8(status.text), "「http://127.0.0.1:9/page.html」を開くプログラムが見つからないため、開けませんでした。");
    resetSettings();
}

// A program that cannot run is named with the system's reason after it.
TEST_F(OutsideLaunchTest, AProgramThatDoesNotStartIsNamedWithTheReason)
{
    const std::string text = dir.file("not-a-program.txt");
    testsupport::writeFile(text, "text");
    EXPECT_FALSE(StartOutsideProgram(sj("エディタ"), QString::fromStdString(text), {}));
    const std::string said = sjisToUtf8(status.text);
    EXPECT_EQ(said.rfind("エディタ「" + text + "」を起動できませんでした。 (", 0), 0u) << said;
    EXPECT_NE(said.find("execv"), std::string::npos) << "the system's own words follow: " << said;

    status.text.clear();
    EXPECT_TRUE(StartOutsideProgram(sj("エディタ"), QStringLiteral("/bin/true"), {}));
    EXPECT_TRUE(status.text.empty());
}

}  // namespace
