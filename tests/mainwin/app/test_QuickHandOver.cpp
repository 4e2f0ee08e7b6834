// The quick hand-over of a later start, before the window toolkit is loaded:
// the arguments it hands on, and what it finds at the running program's
// socket (a program that takes the arguments, one that refuses or does not
// answer, nobody listening, a socket file left behind).
#include <gtest/gtest.h>

#include <QFileInfo>

#include <QCoreApplication>

#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "mainwin/app/InstanceAddress.h"
#include "mainwin/app/QuickHandOver.h"
#include "mainwin/app/SingleInstance.h"
#include "platform/text/Sjis.h"
#include "support/TestSupport.h"

using handover::QuickResult;
using testsupport::TempDir;

namespace {

// A private runtime folder for the test's sockets while the object lives.
class RuntimeFolder {
public:
    RuntimeFolder() : old_(qgetenv("XDG_RUNTIME_DIR"))
    {
        ::chmod(dir_.path().c_str(), 0700);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir_.path().substr(0, dir_.path().size() - 1)));
    }
    ~RuntimeFolder()
    {
        if (old_.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", old_);
    }

private:
    QByteArray old_;
    TempDir dir_;
};

// Runs the blocking hand-over on its own thread while this one delivers the
// receiver's events.
QuickResult handOverWhileServing(const QString& socket, const handover::Payload& payload)
{
    auto result = std::async(std::launch::async, [&] {
        return handover::quickHandOver(socket, payload, 3000, testsupport::kLiveness);
    });
    testsupport::spinUntil(
        [&] { return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    return result.get();
}

// A unix socket at path: bound and listening (nobody accepts), or bound and
// closed at once (the file of a program that is gone).
int bindSocket(const QString& path, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    const QByteArray p = path.toLocal8Bit();
    std::memcpy(a.sun_path, p.constData(), static_cast<size_t>(p.size()));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || (listening && ::listen(fd, 4) != 0)) {
        ::close(fd);
        return -1;
    }
    if (!listening) {
        ::close(fd);
        return 0;
    }
    return fd;
}

TEST(QuickHandOverArguments, LeaveOutTheProgramsOwnOptions)
{
    struct Case {
        std::vector<QString> args;
        std::vector<std::string> handed;
        bool demo;
    };
    const Case cases[] = {
        {{"zavel2", "--root", "/r", "/n", "http://a.example/b/"}, {"/n", "http://a.example/b/"}, false},
        {{"zavel2", "--root=/r", "--verbose", "/c"}, {"/c"}, false},
        {{"zavel2", "--demo", "https://a.example/test/read.cgi/b/1/"}, {"https://a.example/test/read.cgi/b/1/"}, true},
        {{"zavel2", "/s", "スキン"}, {"/s", utf8ToSjis("スキン")}, false},
        {{"zavel2"}, {}, false},
    };
    for (const Case& c : cases) {
        QStringList all;
        for (const QString& a : c.args)
            all << a;
        bool demo = !c.demo;
        EXPECT_EQ(handover::programArguments(all, demo), c.handed) << all.join(' ').toStdString();
        EXPECT_EQ(demo, c.demo) << all.join(' ').toStdString();
    }
}

TEST(QuickHandOver, TheRunningProgramTakesTheArguments)
{
    RuntimeFolder runtime;
    TempDir root;
    SingleInstance receiver(root.path());
    ASSERT_TRUE(receiver.tryBecomePrimary());
    ASSERT_TRUE(receiver.listen());
    ASSERT_EQ(instance::socketPath(root.path()), receiver.socketPath()) << "both find the same socket";
    std::vector<handover::Payload> got;
    receiver.onHandOver = [&got](const handover::Payload& p) {
        got.push_back(p);
        return true;
    };

    const handover::Payload p = handover::makePayload({"/n", "http://a.example/test/read.cgi/b/1/"});
    EXPECT_EQ(handOverWhileServing(receiver.socketPath(), p), QuickResult::HandedOver);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, p.text);
    EXPECT_EQ(got[0].count, 2u);

    // A program that refuses (it has no handler yet, or is ending) is told
    // apart from nobody listening: the start then leaves it to the program's
    // own check, which waits for the lock.
    receiver.onHandOver = nullptr;
    EXPECT_EQ(handOverWhileServing(receiver.socketPath(), p), QuickResult::NoAnswer);

    // One that has stopped listening is not there any more.
    receiver.stopListening();
    EXPECT_FALSE(QFileInfo::exists(receiver.socketPath()));
    EXPECT_EQ(handover::quickHandOver(receiver.socketPath(), p), QuickResult::NotRunning);
}

TEST(QuickHandOver, NobodyListeningMeansTheProgramStarts)
{
    RuntimeFolder runtime;
    TempDir root;
    const QString socket = instance::socketPath(root.path());
    ASSERT_FALSE(socket.isEmpty());
    const handover::Payload p = handover::makePayload({"http://a.example/b/"});
    EXPECT_EQ(handover::quickHandOver(socket, p), QuickResult::NotRunning) << "no socket file";

    // The file of a killed program stays behind; nothing answers on it.
    ASSERT_EQ(bindSocket(socket, false), 0);
    EXPECT_EQ(handover::quickHandOver(socket, p), QuickResult::NotRunning) << "a socket file left behind";

    EXPECT_EQ(handover::quickHandOver(QStringLiteral("/") + QString(200, QLatin1Char('x')), p),
              QuickResult::NotRunning)
        << "a path longer than a socket can carry";
}

TEST(QuickHandOver, AProgramThatDoesNotAnswerIsGivenUpOn)
{
    RuntimeFolder runtime;
    TempDir root;
    const QString socket = instance::socketPath(root.path());
    const int fd = bindSocket(socket, true);
    ASSERT_GE(fd, 0);
    // It takes the connection (the queue does) but never answers.
    EXPECT_EQ(handover::quickHandOver(socket, handover::makePayload({"/n"}), 3000, 300), QuickResult::NoAnswer);
    ::close(fd);
}

}  // namespace
