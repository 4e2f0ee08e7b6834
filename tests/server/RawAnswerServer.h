#pragma once
// A server on 127.0.0.1 and a free port that answers each connection with
// bytes the test gives, as they stand, then closes it: for what the HTTP
// library of TestBbsServer will not send (an interim answer with nothing
// after it, a "101 Switching Protocols" followed by data). One connection at
// a time, one request each: the request's head is read (to its blank line),
// recorded, answered and the connection closed once the client has closed
// its side (or after a minute).
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class RawAnswerServer {
public:
    RawAnswerServer() = default;
    ~RawAnswerServer();
    RawAnswerServer(const RawAnswerServer&) = delete;
    RawAnswerServer& operator=(const RawAnswerServer&) = delete;

    // False when no port could be bound.
    bool start();
    // Wakes the server and waits for its thread.
    void stop();
    int port() const { return port_; }
    // "http://127.0.0.1:PORT" + path; path begins with "/".
    std::string url(std::string_view path) const;

    // The next connections take these answers, first to last. With none
    // left, a connection is answered 503.
    void queueAnswers(std::vector<std::string> answers);
    // The request heads received so far ("GET /path HTTP/1.1" and the
    // headers), oldest first.
    std::vector<std::string> requests() const;
    void clearRequests();

private:
    void run();
    void serve(int fd);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::deque<std::string> answers_;
    std::vector<std::string> requests_;
};
