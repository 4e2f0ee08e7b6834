/*
 * Tests whether a server accepts a TCP connection, without holding up the window. PingServer hands
 * the host to a background job, which calls probeServer; that parses the text, looks the name up
 * and tries the addresses one after another through connectOnce, all under one shared deadline.
 * The outcome travels back in a posted call that sets the status text on failure and then calls
 * done. Nothing is sent to the server: an accepted connection is the whole answer.
 */
#include "shared/desktop/PingServer.h"

#include <QPointer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <algorithm>
#include <unistd.h>

#include "platform/jobs/BackgroundJobs.h"
#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"

namespace {

// Used when the setting holds no usable time-out.
constexpr int kDefaultTimeoutMs = 5000;

// Splits "name", "name:port", "[v6]" and "[v6]:port". False when the text
// names no host or carries a port that is no number from 1 to 65535.
bool splitHostPort(const std::string& text, std::string& host, std::string& port)
{
    port = "80";
    std::string rest;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos)
            return false;
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return false;
    } else {
        // The first colon splits, so an IPv6 address without brackets is refused: "fe80::1" gives
        // host "fe80" and port ":1", which fails the digit test.
        const size_t colon = text.find(':');
        host = text.substr(0, colon);
        if (colon != std::string::npos)
            rest = text.substr(colon);
    }
    if (host.empty())
        return false;
    if (!rest.empty()) {
        port = rest.substr(1);
        // At most five digits keep std::stoi within int; the range check then turns down 0 and
        // 65536 to 99999. A colon with nothing after it is refused too.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int number = std::stoi(port);
        if (number < 1 || number > 65535)
            return false;
    }
    return true;
}

PingStatus statusOfErrno(int err)
{
    switch (err) {
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
        return PingStatus::Unreachable;
    case ETIMEDOUT:
        return PingStatus::TimedOut;
    default:
        return PingStatus::Error;
    }
}

// One non-blocking connect, waited for until deadline or until cancelled
// asks to stop (looked at every tenth of a second).
PingStatus connectOnce(const addrinfo& ai, std::chrono::steady_clock::time_point deadline,
                       const std::function<bool()>& cancelled)
{
    const int fd = socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
    if (fd < 0)
        return PingStatus::Error;
    PingStatus result = PingStatus::Error;
    if (connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) {
        result = PingStatus::Answered;
    } else if (errno != EINPROGRESS) {
        result = statusOfErrno(errno);
    } else {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The cast drops fractions, so less than a millisecond left already counts as expired.
            // A cancel gives the same result, which also ends the loop in probeServer.
            if (left.count() <= 0 || (cancelled && cancelled())) {
                result = PingStatus::TimedOut;
                break;
            }
            pollfd pfd{fd, POLLOUT, 0};
            // With 250 ms left the waits are 100, 100 and 50 ms; the cap is what lets a cancel be
            // noticed between them.
            const int rc = poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
            if (rc < 0 && errno == EINTR)
                continue;
            if (rc < 0) {
                result = PingStatus::Error;
                break;
            }
            if (rc == 0)
                continue;
            // A socket also becomes ready when its connect has failed, so SO_ERROR has to tell
            // success from failure.
            int err = 0;
            socklen_t len = sizeof err;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
            result = err == 0 ? PingStatus::Answered : statusOfErrno(err);
            break;
        }
    }
    close(fd);
    return result;
}

std::string statusText(PingStatus status)
{
    switch (status) {
    case PingStatus::Answered:
        return {};
    case PingStatus::Error:
        return utf8ToSjis("エラーが発生しました。");
    case PingStatus::TimedOut:
        return utf8ToSjis("応答を受け取る前にタイムアウトが発生しました。");
    case PingStatus::Unreachable:
        return utf8ToSjis("メッセージのアドレスが利用不可です。");
    case PingStatus::NoServer:
        return utf8ToSjis("サーバからの応答がありません。");
    }
    return {};
}

}  // namespace

PingStatus probeServer(const std::string& hostText, int timeoutMs, const std::function<bool()>& cancelled)
{
    std::string host;
    std::string port;
    if (!splitHostPort(hostText, host, port))
        return PingStatus::NoServer;
    if (timeoutMs <= 0)
        timeoutMs = kDefaultTimeoutMs;
    // Fixed before the name lookup, so a slow lookup leaves less time for the connects, though the
    // deadline does not cut the lookup itself short.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return PingStatus::NoServer;

    PingStatus result = PingStatus::Error;
    for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
        result = connectOnce(*ai, deadline, cancelled);
        // A refused address still lets the next one be tried. When none answers, the last outcome
        // tried is returned: Unreachable followed by Error gives Error.
        if (result == PingStatus::Answered || result == PingStatus::TimedOut)
            break;
    }
    freeaddrinfo(found);
    return result;
}

void PingServer(const std::string& host, QObject* context, std::function<void(bool goAhead)> done)
{
    if (!Cfg.Main.PingCheck) {
        if (done)
            done(true);
        return;
    }
    const int timeoutMs = Cfg.Main.PingTimeOut;
    // A null guard alone could mean that no context was given or that it was destroyed meanwhile;
    // only the second may silence the report.
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    // The program's own job: cancelled and joined as the program ends.
    BackgroundJobs::program().run(
        [host, timeoutMs, hasContext, guard, done = std::move(done)](const BackgroundJobs::Job& job) {
            const PingStatus status = probeServer(host, timeoutMs, job.cancelCheck());
            // A cancelled probe comes back as TimedOut, which must not be shown as a real
            // time-out.
            if (job.cancelled())
                return;
            job.post([status, hasContext, guard, done]() {
                // The caller went away while the probe ran: nobody to report to.
                if (hasContext && !guard)
                    return;
                if (status != PingStatus::Answered)
                    SetStatusText(statusText(status), 0, 0, true);
                if (done)
                    done(status == PingStatus::Answered);
            });
        });
}
