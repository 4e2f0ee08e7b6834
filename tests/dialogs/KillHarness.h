#pragma once
// Runs a piece of work in a forked child and kills it with SIGKILL at a
// chosen moment, as kill -9 would, so that a test can look at the files the
// work leaves behind. The child first prepares (opens a window, scans ...)
// and then calls ready() just before the part that is to be cut; the delay
// counts from there.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace killharness {

using Work = std::function<void(const std::function<void()>& ready)>;

// Runs work in a child; with delayUs >= 0 the child is killed that many
// microseconds after it called ready() (when still running). True when the
// child was killed, false when it finished first. cutPartUs, when given,
// gets the time from ready() to the child's end.
inline bool runChild(const Work& work, long delayUs, long* cutPartUs = nullptr)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe";
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        work([fd = fds[1]] {
            const char c = 'r';
            (void)!::write(fd, &c, 1);
        });
        ::_exit(0);
    }
    ::close(fds[1]);
    EXPECT_GT(pid, 0);
    if (pid <= 0) {
        ::close(fds[0]);
        return false;
    }
    char c = 0;
    (void)!::read(fds[0], &c, 1);  // ready, or the child ended without it
    ::close(fds[0]);
    const auto start = std::chrono::steady_clock::now();
    if (delayUs >= 0) {
        ::usleep(static_cast<useconds_t>(delayUs));
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (cutPartUs)
        *cutPartUs = static_cast<long>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    return WIFSIGNALED(status);
}

}  // namespace killharness
