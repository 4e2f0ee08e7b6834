/*
 * Serves scripted byte strings over loopback from a single background thread. start() binds and
 * listens, then launches run(), which accepts a connection, hands it to serve() and closes it
 * before taking the next. Tests fill the answer queue and read the recorded heads from their own
 * thread, so both containers are touched under mutex_. Waits for a client's bytes go through
 * readable(), which lets stop() end a connection that hangs.
 */
#include "server/RawAnswerServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A client that neither sends nor closes is given up after this long: a
// bound far past any test's own wait, so that it never decides a test.
constexpr int kPatienceMs = 60000;

// Waits until fd can be read; false on the patience's end or a stop.
bool readable(int fd, const std::atomic<bool>& stopping)
{
    // Polling in steps of 200 ms lets a stop be noticed within about one step; 60000 / 200 gives
    // at most 300 steps.
    for (int waited = 0; waited < kPatienceMs && !stopping; waited += 200) {
        pollfd p{fd, POLLIN, 0};
        const int n = poll(&p, 1, 200);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
    return false;
}

}  // namespace

RawAnswerServer::~RawAnswerServer() { stop(); }

bool RawAnswerServer::start()
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return false;
    // The port stays 0 from the zeroed struct, so the kernel picks a free one, which getsockname
    // reads back below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(listener_);
        listener_ = -1;
        return false;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
    return true;
}

void RawAnswerServer::stop()
{
    if (listener_ < 0)
        return;
    stopping_ = true;
    // Wakes the accept.
    shutdown(listener_, SHUT_RDWR);
    // The thread has to be gone before the descriptor is closed, or accept4 could run on a number
    // already reused.
    if (thread_.joinable())
        thread_.join();
    close(listener_);
    listener_ = -1;
}

std::string RawAnswerServer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void RawAnswerServer::queueAnswers(std::vector<std::string> answers)
{
    std::lock_guard lock(mutex_);
    for (std::string& a : answers)
        answers_.push_back(std::move(a));
}

std::vector<std::string> RawAnswerServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawAnswerServer::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void RawAnswerServer::run()
{
    while (!stopping_) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        serve(fd);
        close(fd);
    }
}

void RawAnswerServer::serve(int fd)
{
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (!readable(fd, stopping_))
            return;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        head.append(buf, static_cast<size_t>(n));
    }
    std::string answer;
    {
        // The head is recorded and the answer taken under one lock, before a byte goes out, so a
        // client holding its answer finds its request in requests().
        std::lock_guard lock(mutex_);
        requests_.push_back(head.substr(0, head.find("\r\n\r\n")));
        if (!answers_.empty()) {
            answer = std::move(answers_.front());
            answers_.pop_front();
        } else {
            answer = "HTTP/1.1 503 No Answer Queued\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
    }
    for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
    // Our side ends here; the client reads what was sent, then closes.
    shutdown(fd, SHUT_WR);
    // Reading on until the client closes matters: closing a socket with unread input makes TCP
    // reset the connection, which can destroy an answer still on its way.
    while (readable(fd, stopping_) && recv(fd, buf, sizeof buf, 0) > 0) {
    }
}
