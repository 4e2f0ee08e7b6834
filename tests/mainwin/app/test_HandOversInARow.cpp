// Hand-overs to the running program, many in a row and several at once, on
// a machine kept busy: every one arrives once, and every later start is
// told that it was taken, also when taking it keeps the program longer than
// the time a connection has to deliver its frame.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "mainwin/app/QuickHandOver.h"
#include "mainwin/app/SingleInstance.h"
#include "support/TestSupport.h"

using handover::QuickResult;
using testsupport::kLiveness;
using testsupport::spinUntil;
using testsupport::TempDir;

namespace {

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

// Every core kept busy while the object lives.
class Load {
public:
    Load()
    {
        const unsigned n = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long x = 0;
                while (!stop_)
                    x = x + 1;
            });
    }
    ~Load()
    {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// A running program: takes each hand-over as the window does, in a nested
// event loop of workMs (opening a thread's tab runs the events meanwhile),
// and counts what it was given.
struct Receiver {
    RuntimeFolder runtime;
    TempDir root;
    SingleInstance instance{root.path()};
    std::map<std::string, int> got;
    int workMs = 20;

    bool start()
    {
        if (!instance.tryBecomePrimary() || !instance.listen())
            return false;
        instance.onHandOver = [this](const handover::Payload& p) {
            ++got[p.text];
            QEventLoop loop;
            QTimer::singleShot(workMs, &loop, &QEventLoop::quit);
            loop.exec();
            return true;
        };
        return true;
    }
};

std::string addressOf(int sender, int n)
{
    return "http://127.0.0.1:9/test/read.cgi/news/" + std::to_string(1100000000 + 1000 * sender + n) + "/";
}

// senders later starts at once, each handing over count addresses one after
// another, while this thread runs the receiver's events: every address
// arrives once and every start is told it was taken.
void handOverInARow(Receiver& r, int senders, int count)
{
    std::vector<std::future<std::vector<QuickResult>>> running;
    for (int s = 0; s < senders; ++s)
        running.push_back(std::async(std::launch::async, [&r, s, count] {
            std::vector<QuickResult> results;
            for (int n = 0; n < count; ++n)
                results.push_back(handover::quickHandOver(r.instance.socketPath(),
                                                          handover::makePayload({addressOf(s, n)}), kLiveness,
                                                          kLiveness));
            return results;
        }));
    ASSERT_TRUE(spinUntil([&] {
        return std::all_of(running.begin(), running.end(), [](auto& f) {
            return f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        });
    }));
    for (int s = 0; s < senders; ++s) {
        const std::vector<QuickResult> results = running[static_cast<size_t>(s)].get();
        for (int n = 0; n < count; ++n) {
            EXPECT_EQ(results[static_cast<size_t>(n)], QuickResult::HandedOver) << addressOf(s, n);
            EXPECT_EQ(r.got[addressOf(s, n)], 1) << addressOf(s, n);
        }
    }
    EXPECT_EQ(r.got.size(), static_cast<size_t>(senders * count));
}

TEST(HandOversInARow, EveryOneArrivesOnABusyMachine)
{
    Receiver r;
    ASSERT_TRUE(r.start());
    const Load load;
    handOverInARow(r, 1, 40);
}

TEST(HandOversInARow, SeveralStartsAtOnceAllArrive)
{
    Receiver r;
    ASSERT_TRUE(r.start());
    const Load load;
    handOverInARow(r, 6, 6);
}

// Taking a hand-over keeps the program past the time a connection has to
// deliver its frame: the frame came whole, so the later start still gets
// its answer, and does not hand the same arguments over again.
TEST(HandOversInARow, ATakingLongerThanTheFramesTimeIsStillAnswered)
{
    Receiver r;
    r.workMs = SingleInstance::kReceiveTimeoutMs + 1000;
    ASSERT_TRUE(r.start());
    handOverInARow(r, 2, 1);
}

// A sender that never finishes its frame is dropped once the frame's time
// is up, without an answer, and the hand-overs after it arrive.
TEST(HandOversInARow, ASenderThatStopsHalfWayIsDropped)
{
    Receiver r;
    ASSERT_TRUE(r.start());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(r.instance.socketPath());
    std::memcpy(a.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    const std::string frame = handover::encodeFrame(handover::makePayload({addressOf(9, 9)}));
    ASSERT_EQ(::send(fd, frame.data(), frame.size() / 2, MSG_NOSIGNAL), static_cast<ssize_t>(frame.size() / 2));
    // Closed by the receiver: the end of the stream, no answer byte.
    ssize_t got = -1;
    EXPECT_TRUE(spinUntil([&] {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        char c = 0;
        got = ::recv(fd, &c, 1, 0);
        return true;
    }));
    EXPECT_EQ(got, 0);
    ::close(fd);
    EXPECT_TRUE(r.got.empty());
    handOverInARow(r, 1, 3);
}

}  // namespace
