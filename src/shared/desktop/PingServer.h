#pragma once
// The check that a server answers before a board or thread is fetched: a TCP
// connection to the host's port (80 unless the host text carries one) within
// Main.PingTimeOut milliseconds. It runs on a thread of its own; the window
// never waits for it.
#include <functional>
#include <string>

class QObject;

// The probe's outcome, and the status text it shows.
enum class PingStatus {
    Answered,     // connected: go ahead
    Error,        // "エラーが発生しました。"
    TimedOut,     // "応答を受け取る前にタイムアウトが発生しました。"
    Unreachable,  // refused or no route: "メッセージのアドレスが利用不可です。"
    NoServer,     // the host does not resolve or is no host: "サーバからの応答がありません。"
};

// Connects to host ("name", "name:port", "[v6]" or "[v6]:port") and reports
// how it went. Blocks for up to timeoutMs (plus the name lookup): call it
// only off the main thread. cancelled, when given, ends the wait early (as a
// time-out).
PingStatus probeServer(const std::string& host, int timeoutMs, const std::function<bool()>& cancelled = {});

// With Main.PingCheck off, done(true) runs before PingServer returns.
// Otherwise the probe runs on its own thread, one of the program's jobs that
// its end cancels and joins, and done runs later on the main
// thread with true when the server answered; on any other outcome the status
// text goes to pane 0 first and done gets false. When context is given and
// is destroyed before the probe ends, nothing is reported.
void PingServer(const std::string& host, QObject* context, std::function<void(bool goAhead)> done);
