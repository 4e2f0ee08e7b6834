#pragma once
// Runs a piece of work in a forked child and kills it with SIGKILL after a
// chosen delay, as a power cut or kill -9 would, so a test can look at the
// files the work leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace killharness {

// Runs work in a child; with delayUs >= 0 the child is killed after that
// many microseconds (when still running). True when the child was killed,
// false when it finished (exit 0) first.
inline bool runChild(const std::function<void()>& work, long delayUs)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    EXPECT_GT(pid, 0);
    if (pid <= 0)
        return false;
    if (delayUs >= 0) {
        ::usleep(static_cast<useconds_t>(delayUs));
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

// How long the work takes in a child left to finish, in microseconds.
inline long childRunTime(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    runChild(work, -1);
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace killharness
