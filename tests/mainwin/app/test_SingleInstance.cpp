// One running program per data root: the lock, the receiver's checks of a
// hand-over, and the real program started twice (a later start hands over
// and ends; a lock left by a killed program is taken over).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>

#include <QLockFile>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "mainwin/app/InstanceAddress.h"
#include "mainwin/app/SingleInstance.h"
#include "server/TestBbsServer.h"
#include "platform/text/Sjis.h"
#include "support/TestSupport.h"

using testsupport::kLiveness;
using testsupport::readFile;
using testsupport::spinUntil;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {


// A private runtime folder for the test's locks and sockets, set for this
// process while the object lives (and handed to the programs it starts).
class RuntimeFolder {
public:
    RuntimeFolder() : old_(qgetenv("XDG_RUNTIME_DIR"))
    {
        ::chmod(dir_.path().c_str(), 0700);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(path()));
    }
    ~RuntimeFolder()
    {
        if (old_.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", old_);
    }
    std::string path() const { return dir_.path().substr(0, dir_.path().size() - 1); }

private:
    QByteArray old_;
    TempDir dir_;
};

// Sends bytes as a client and returns the one-byte answer ("" when the
// receiver closed without one).
std::string exchange(const QString& socketPath, const std::string& bytes)
{
    QLocalSocket client;
    client.connectToServer(socketPath);
    if (!spinUntil([&] { return client.state() == QLocalSocket::ConnectedState; }))
        return "no connection";
    client.write(bytes.data(), static_cast<qint64>(bytes.size()));
    client.flush();
    spinUntil([&] { return client.bytesAvailable() > 0 || client.state() == QLocalSocket::UnconnectedState; });
    return client.readAll().toStdString();
}

TEST(SingleInstanceLock, SecondHolderOfTheSameRootIsRefused)
{
    RuntimeFolder runtime;
    TempDir rootA, rootB;
    SingleInstance first(rootA.path());
    ASSERT_TRUE(first.tryBecomePrimary());
    EXPECT_TRUE(first.isPrimary());
    struct stat st {};
    const QString folder = SingleInstance::runtimeFolder();
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "only the user may enter the folder of the lock and the socket";

    SingleInstance again(rootA.path());
    EXPECT_FALSE(again.tryBecomePrimary());
    SingleInstance other(rootB.path());
    EXPECT_TRUE(other.tryBecomePrimary()) << "another data root runs side by side";
}

TEST(SingleInstanceReceiver, AcceptsOneFrameWithinItsLimits)
{
    RuntimeFolder runtime;
    TempDir root;
    SingleInstance receiver(root.path());
    ASSERT_TRUE(receiver.tryBecomePrimary());
    ASSERT_TRUE(receiver.listen());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(receiver.socketPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is the user's only";

    std::vector<handover::Payload> got;
    receiver.onHandOver = [&got](const handover::Payload& p) {
        got.push_back(p);
        return true;
    };

    const handover::Payload p = handover::makePayload({"/n", "http://a.example/b/"});
    EXPECT_EQ(exchange(receiver.socketPath(), handover::encodeFrame(p)), std::string(1, handover::kAck));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, p.text);
    EXPECT_EQ(got[0].count, 2u);

    // Beyond the limits, or no frame at all: refused, and nothing handled.
    std::string tooLong = handover::encodeFrame(handover::makePayload({"x"}));
    tooLong[10] = 0x01;  // length 65536 + 1
    EXPECT_EQ(exchange(receiver.socketPath(), tooLong), std::string(1, handover::kRefused));
    EXPECT_EQ(exchange(receiver.socketPath(), "GET / HTTP/1.0\r\n\r\n"), std::string(1, handover::kRefused));
    EXPECT_EQ(got.size(), 1u);

    // A handler that does not take it (the program is ending) refuses it.
    receiver.onHandOver = [](const handover::Payload&) { return false; };
    EXPECT_EQ(exchange(receiver.socketPath(), handover::encodeFrame(p)), std::string(1, handover::kRefused));

    // Without a handler every hand-over is refused.
    receiver.onHandOver = nullptr;
    EXPECT_EQ(exchange(receiver.socketPath(), handover::encodeFrame(p)), std::string(1, handover::kRefused));
}

// A later start whose hand-over is refused (the running program has begun
// to end) keeps trying; it gives up on a holder that neither takes it nor
// ends in time, and becomes the program itself once the holder lets its
// lock go.
TEST(SingleInstanceLater, ARefusedHandOverWaitsForTheLockAndTakesIt)
{
    RuntimeFolder runtime;
    TempDir root;
    auto ending = std::make_unique<SingleInstance>(root.path());
    ASSERT_TRUE(ending->tryBecomePrimary());
    ASSERT_TRUE(ending->listen());
    std::atomic<int> refused{0};
    ending->onHandOver = [&refused](const handover::Payload&) {
        ++refused;
        return false;
    };
    constexpr int kWaiting = -1;
    std::atomic<int> shortWait{kWaiting}, longWait{kWaiting};
    std::atomic<bool> stillPrimary{false};
    std::thread later([&] {
        SingleInstance second(root.path());
        const handover::Payload p = handover::makePayload({"/n"});
        shortWait = static_cast<int>(second.handOverOrTakeOver(p, 1500, 1000));
        longWait = static_cast<int>(second.handOverOrTakeOver(p, kLiveness, 5000));
        stillPrimary = second.isPrimary();
    });
    ASSERT_TRUE(spinUntil([&] { return shortWait != kWaiting; }));
    EXPECT_EQ(shortWait, static_cast<int>(SingleInstance::StartRole::Blocked));
    const int refusedBefore = refused;
    EXPECT_GE(refusedBefore, 1);
    ASSERT_TRUE(spinUntil([&] { return refused > refusedBefore; })) << "it keeps trying";
    EXPECT_EQ(longWait, kWaiting) << "still waiting while the holder lives";
    ending.reset();  // the program ends: its socket and its lock go
    ASSERT_TRUE(spinUntil([&] { return longWait != kWaiting; }));
    later.join();
    EXPECT_EQ(longWait, static_cast<int>(SingleInstance::StartRole::Primary));
    EXPECT_TRUE(stillPrimary);
}

// A process id that no longer runs: a child that has ended and been reaped.
qint64 deadProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// The lock file of dataRoot as a program with the process id pid left it.
void writeLockOf(const std::string& dataRoot, qint64 pid)
{
    const QString path = instance::lockFilePath(dataRoot);
    QByteArray contents;
    {
        QLockFile own(path);
        ASSERT_TRUE(own.tryLock(0));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        contents = f.readAll();
        own.unlock();
    }
    contents = QByteArray::number(pid) + contents.mid(contents.indexOf('\n'));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contents);
}

TEST(SingleInstanceLock, AKilledHoldersLockIsToldGone)
{
    RuntimeFolder runtime;
    TempDir root;
    EXPECT_FALSE(instance::lockHolderGone(root.path())) << "no lock file";
    {
        SingleInstance running(root.path());
        ASSERT_TRUE(running.tryBecomePrimary());
        EXPECT_FALSE(instance::lockHolderGone(root.path())) << "its holder runs";
    }
    writeLockOf(root.path(), deadProcessId());
    EXPECT_TRUE(instance::lockHolderGone(root.path()));
    SingleInstance next(root.path());
    EXPECT_TRUE(next.tryBecomePrimary()) << "the lock is taken over";
}

TEST(SingleInstanceReceiver, PeerCredentialsNameTheUser)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_TRUE(localPeerIsSameUser(fds[0]));
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_FALSE(localPeerIsSameUser(-1));
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_FALSE(localPeerIsSameUser(pipeFds[0])) << "not a socket";
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// --- the real program, twice ---

QString programPath()
{
    const QFileInfo program(QCoreApplication::applicationDirPath() + QStringLiteral("/../zavel2"));
    return program.isExecutable() ? program.absoluteFilePath() : QString();
}

// A data root the program starts on without questions: a whole board list,
// no update check, no information page.
void prepareRoot(const TempDir& root)
{
    std::string boards = utf8ToSjis("【カテゴリ】") + "\t0\r\n";
    for (int i = 0; i < 20; ++i)
        boards += "board" + std::to_string(i) + "\thttp://127.0.0.1:9/b" + std::to_string(i) + "/\r\n";
    writeFile(root.file("conf/" + std::string("2ちゃんねる") + "/board.txt"), boards);
    writeFile(root.file("conf/Config.ini"), "[Main]\r\nAutoUpdate=0\r\nInfomation=0\r\n");
}

class RunningProgram {
public:
    // sandboxSetting false: the program is left to deal with the browser
    // engine's sandbox on its own, as when a user starts it.
    RunningProgram(const QString& program, const std::string& root, const QStringList& extra,
                   bool sandboxSetting = true)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ZAVEL2_SECRETS"), QStringLiteral("file"));
        env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        // Its thread viewer's browser engine refuses its sandbox as root (CI).
        if (::geteuid() == 0 && sandboxSetting)
            env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, QStringList{QStringLiteral("--root"), QString::fromStdString(root)} + extra);
    }
    ~RunningProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kLiveness);
        }
    }
    void signal(int sig) { ::kill(static_cast<pid_t>(process.processId()), sig); }
    QProcess process;
};

TEST(SingleInstanceProgram, LaterStartHandsOverAndStaleLockIsTakenOver)
{
    const QString program = programPath();
    if (program.isEmpty())
        GTEST_SKIP() << "the program zavel2 is not built beside the tests";
    RuntimeFolder runtime;
    TempDir root;
    prepareRoot(root);
    SingleInstance probe(root.path());
    const QString socket = probe.socketPath();

    RunningProgram first(program, root.path(), {});
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(socket); })) << "the first start listens";
    // Its window is up once it answers an empty hand-over: the later start
    // then meets a program that takes what it hands over, however long the
    // first took to start.
    ASSERT_TRUE(probe.handOver(handover::makePayload({}), kLiveness, kLiveness));

    RunningProgram second(program, root.path(), {QStringLiteral("/n")});
    ASSERT_TRUE(second.process.waitForFinished(kLiveness));
    EXPECT_EQ(second.process.exitCode(), 0) << "a later start hands over and ends";
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // The hand-over's "/n" reaches the settings the first one writes at exit.
    first.signal(SIGTERM);
    ASSERT_TRUE(first.process.waitForFinished(kLiveness));
    EXPECT_EQ(first.process.exitCode(), 0);
    EXPECT_NE(readFile(root.file("conf/Config.ini")).find("LogSave=0"), std::string::npos);

    // A program killed outright leaves its lock behind; the next start takes it.
    {
        RunningProgram killed(program, root.path(), {});
        ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(socket); }));
        killed.signal(SIGKILL);
        ASSERT_TRUE(killed.process.waitForFinished(kLiveness));
    }
    ASSERT_TRUE(QFileInfo::exists(probe.lockFilePath())) << "the killed program's lock stays";
    RunningProgram next(program, root.path(), {});
    // The killed program's socket file stays too, so only an answer tells
    // that the new one listens; a loaded machine may take a while to start it.
    EXPECT_TRUE(spinUntil([&] {
        return next.process.state() == QProcess::NotRunning || probe.handOver(handover::makePayload({}));
    })) << "it ends or answers hand-overs";
    // (The process object learns that its program started from the event
    // loop, which the hand-over above did not run.)
    ASSERT_TRUE(next.process.state() == QProcess::Running || next.process.waitForStarted(kLiveness));
    ASSERT_EQ(next.process.state(), QProcess::Running) << "the stale lock does not turn it away";
    EXPECT_TRUE(probe.handOver(handover::makePayload({}))) << "it answers hand-overs";
    next.signal(SIGTERM);
    ASSERT_TRUE(next.process.waitForFinished(kLiveness));
    EXPECT_EQ(next.process.exitCode(), 0);
}

// A program killed a moment ago: its lock names a process that is gone, and
// its socket is still held open by something that takes connections but
// never answers (the browser engine's helpers of the killed program, still
// ending). The next start does not wait on it and does not give up: it
// becomes the program and answers hand-overs itself.
TEST(SingleInstanceProgram, AStartBesideAKilledProgramsSocketBecomesTheProgram)
{
    const QString program = programPath();
    if (program.isEmpty())
        GTEST_SKIP() << "the program zavel2 is not built beside the tests";
    RuntimeFolder runtime;
    TempDir root;
    prepareRoot(root);
    SingleInstance probe(root.path());
    const QString socket = probe.socketPath();
    writeLockOf(root.path(), deadProcessId());
    const int leftover = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socket);
    std::memcpy(a.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(leftover, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(leftover, 4), 0);

    RunningProgram next(program, root.path(), {});
    // Until the new program listens in the leftover's place, the leftover
    // takes the connection and says nothing.
    // Each try waits for an answer twice as long as the one before: the
    // leftover never gives one, and a program on a busy machine may be slow to.
    int answerWaitMs = 1000;
    EXPECT_TRUE(spinUntil([&] {
        const bool answered = probe.handOver(handover::makePayload({}), 0, answerWaitMs);
        answerWaitMs = std::min(2 * answerWaitMs, kLiveness / 4);
        return answered;
    })) << "the new program listens in the leftover's place and answers";
    EXPECT_EQ(next.process.state(), QProcess::Running);
    ::close(leftover);
    next.signal(SIGTERM);
    ASSERT_TRUE(next.process.waitForFinished(kLiveness));
    EXPECT_EQ(next.process.exitCode(), 0);
}

// The server's news board in the board list, under the user's own category.
void addServerBoard(const TempDir& root, const std::string& base)
{
    const std::string list = root.file("conf/" + std::string("2ちゃんねる") + "/board.txt");
    writeFile(list, utf8ToSjis("【MyBoard】\t0\r\nニュース速報\t") + base + "/news/\r\n" + readFile(list));
}

// A thread address given at start is fetched and shown in a browser tab. As
// root the browser engine's sandbox would end the program at its first view;
// the program has to get past that itself.
TEST(SingleInstanceProgram, AThreadGivenAtStartIsFetchedAndShown)
{
    const QString program = programPath();
    if (program.isEmpty())
        GTEST_SKIP() << "the program zavel2 is not built beside the tests";
    RuntimeFolder runtime;
    TempDir root;
    prepareRoot(root);
    TestBbsServer server(ZAVEL2_FIXTURES_DIR "/bbs");
    ASSERT_TRUE(server.start());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    addServerBoard(root, base);
    const QString url = QString::fromStdString(base + "/test/read.cgi/news/1100000001/");

    RunningProgram running(program, root.path(), {url}, false);
    auto logWritten = [&] {
        QDirIterator it(QString::fromStdString(root.path()), {QStringLiteral("1100000001.dat")}, QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext();
    };
    ASSERT_TRUE(spinUntil([&] { return logWritten() || running.process.state() == QProcess::NotRunning; }));
    ASSERT_EQ(running.process.state(), QProcess::Running) << "the program ended on its own";
    EXPECT_TRUE(logWritten());
    running.signal(SIGTERM);
    ASSERT_TRUE(running.process.waitForFinished(kLiveness));
    EXPECT_EQ(running.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.process.exitCode(), 0);
}

// A thread address given to a later start opens in the program that runs:
// the later start hands it over and ends, and the running program fetches
// the thread.
TEST(SingleInstanceProgram, AThreadGivenToALaterStartOpensInTheRunningProgram)
{
    const QString program = programPath();
    if (program.isEmpty())
        GTEST_SKIP() << "the program zavel2 is not built beside the tests";
    RuntimeFolder runtime;
    TempDir root;
    prepareRoot(root);
    TestBbsServer server(ZAVEL2_FIXTURES_DIR "/bbs");
    ASSERT_TRUE(server.start());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    addServerBoard(root, base);
    SingleInstance probe(root.path());
    const QString socket = probe.socketPath();

    RunningProgram first(program, root.path(), {});
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(socket); })) << "the first start listens";
    // Its window is up once it answers an empty hand-over.
    ASSERT_TRUE(probe.handOver(handover::makePayload({}), kLiveness, kLiveness));

    const QString url = QString::fromStdString(base + "/test/read.cgi/news/1100000001/");
    RunningProgram second(program, root.path(), {url});
    ASSERT_TRUE(second.process.waitForFinished(kLiveness));
    EXPECT_EQ(second.process.exitCode(), 0) << "the later start hands over and ends";
    auto logWritten = [&] {
        QDirIterator it(QString::fromStdString(root.path()), {QStringLiteral("1100000001.dat")}, QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext();
    };
    EXPECT_TRUE(spinUntil([&] { return logWritten() || first.process.state() == QProcess::NotRunning; }));
    EXPECT_TRUE(logWritten()) << "the running program fetched the thread";
    ASSERT_EQ(first.process.state(), QProcess::Running);
    first.signal(SIGTERM);
    ASSERT_TRUE(first.process.waitForFinished(kLiveness));
    EXPECT_EQ(first.process.exitCode(), 0);
}

}  // namespace
