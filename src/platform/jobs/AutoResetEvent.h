#pragma once
// An event that wakes one waiter and resets itself.
#include <condition_variable>
#include <mutex>

class AutoResetEvent {
public:
    explicit AutoResetEvent(bool initiallySet = false) : signalled_(initiallySet) {}
    void set();
    void reset();
    // True when signalled within timeoutMs (a negative time-out waits for
    // ever); the signal is taken.
    bool wait(int timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool signalled_;
};
