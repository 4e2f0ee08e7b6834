/*
 * set() leaves a flag that one wait() takes and clears under the mutex, so a set() before anyone
 * waits is kept, and several in a row count as one.
 */
#include "platform/jobs/AutoResetEvent.h"

#include <chrono>

void AutoResetEvent::set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    cond_.notify_one();
}

void AutoResetEvent::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

bool AutoResetEvent::wait(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (timeoutMs < 0) {
        cond_.wait(lock, [this] { return signalled_; });
    } else if (!cond_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; })) {
        return false;
    }
    signalled_ = false;
    return true;
}
