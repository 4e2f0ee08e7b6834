/*
 * Picks out the arguments worth handing on and carries them to a running program over a Unix
 * socket with plain system calls. The hand-over connects, sends one encoded frame and reads a
 * one-byte answer. The socket does not block, so waiting is done by sleeping or polling against a
 * deadline. Failures before a connection mostly mean that the program has to start; after it,
 * whatever is not an acknowledgement counts as no answer.
 */
#include "mainwin/app/QuickHandOver.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/text/Sjis.h"

namespace handover {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting without end.
int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Closes the descriptor on each of the many returns after the connection is made. Not copyable,
// since two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::vector<std::string> programArguments(const QStringList& all, bool& demo)
{
    std::vector<std::string> out;
    demo = false;
    for (int i = 1; i < all.size(); ++i) {
        const QString& a = all[i];
        if (a == QLatin1String("--demo")) {
            demo = true;
        } else if (a == QLatin1String("--verbose")) {
            // only for the browser engine's own reports (main)
        } else if (a == QLatin1String("--root")) {
            // The folder is the next argument and is skipped as well: "--root /data /n" hands on
            // only "/n". A final "--root" just ends the loop.
            ++i;
        } else if (!a.startsWith(QLatin1String("--root="))) {
            out.push_back(qstringToSjis(a));
        }
    }
    return out;
}

QuickResult quickHandOver(const QString& socketPath, const Payload& payload, int connectWaitMs, int answerWaitMs)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A path the socket cannot carry: the program's own check deals with it.
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return QuickResult::NotRunning;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));

    const Clock::time_point connectDeadline = Clock::now() + std::chrono::milliseconds(connectWaitMs);
    int fd = -1;
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return QuickResult::NotRunning;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            break;
        // Saved at once, since close may change errno.
        const int error = errno;
        ::close(fd);
        fd = -1;
        // A full queue of connections: the program runs but is busy.
        if (error != EAGAIN)
            return QuickResult::NotRunning;
        if (msLeft(connectDeadline) == 0)
            return QuickResult::NoAnswer;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const Fd socket(fd);

    // One deadline covers both sending and waiting for the answer; a partial send does not start
    // it afresh.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answerWaitMs);
    const std::string frame = encodeFrame(payload);
    size_t sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL turns a connection closed by the other side into an error return; otherwise
        // SIGPIPE could end this process.
        const ssize_t n = ::send(socket.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p {socket.get(), POLLOUT, 0};
            const int ready = ::poll(&p, 1, msLeft(deadline));
            if (ready == 0 || (ready < 0 && errno != EINTR))
                return QuickResult::NoAnswer;
            // Room to write, or an interrupted poll: either way send is tried again from the first
            // unsent byte.
            continue;
        }
        return QuickResult::NoAnswer;
    }
    for (;;) {
        char answer = 0;
        const ssize_t n = ::recv(socket.get(), &answer, 1, 0);
        if (n == 1)
            return answer == kAck ? QuickResult::HandedOver : QuickResult::NoAnswer;
        // Zero bytes means the other side closed without answering.
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return QuickResult::NoAnswer;
        const int wait = msLeft(deadline);
        if (wait == 0)
            return QuickResult::NoAnswer;
        pollfd p {socket.get(), POLLIN, 0};
        // A timeout is not handled here: the loop reads once more, so an answer arriving at the
        // last moment still counts, and then finds no time left.
        if (::poll(&p, 1, wait) < 0 && errno != EINTR)
            return QuickResult::NoAnswer;
    }
}

}  // namespace handover
