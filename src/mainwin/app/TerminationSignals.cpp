/*
 * Turns termination signals into a callback on the main loop: the signal handler writes one byte
 * to a pipe, and a notifier on the read end empties the pipe and runs the callback.
 */
#include "mainwin/app/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

// Only an async-signal-safe write here; the main loop does the rest.
void onSignalRaw(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &c, 1);
}

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

void closeOnTerminationSignals(std::function<void()> onSignal) {
    if (g_pipe[0] >= 0) return;
    // Non-blocking, so that the handler cannot stall on a full pipe and the reading loop below
    // stops once the pipe is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fn = std::move(onSignal)] {
        char buf[16];
        // Bytes that piled up are taken together and lead to one call.
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        fn();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignalRaw;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int signal : kTerminationSignals) {
        struct sigaction was {};
        if (::sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &sa, nullptr);
    }
}
