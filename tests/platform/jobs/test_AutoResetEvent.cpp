#include "platform/jobs/AutoResetEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

#include "support/TestSupport.h"

using Clock = std::chrono::steady_clock;

TEST(AutoResetEvent, SignalIsTakenByOneWait) {
    AutoResetEvent ev;
    EXPECT_FALSE(ev.wait(0));
    ev.set();
    ev.set();  // signals do not add up
    EXPECT_TRUE(ev.wait(0));
    EXPECT_FALSE(ev.wait(0));
    AutoResetEvent initially(true);
    EXPECT_TRUE(initially.wait(0));
}

TEST(AutoResetEvent, ResetClearsASignal) {
    AutoResetEvent ev;
    ev.set();
    ev.reset();
    EXPECT_FALSE(ev.wait(0));
}

TEST(AutoResetEvent, WaitTimesOut) {
    AutoResetEvent ev;
    auto start = Clock::now();
    EXPECT_FALSE(ev.wait(100));
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(waited, 95);
    // How much later than asked it comes back is the machine's business.
    EXPECT_LT(waited, testsupport::kLiveness);
}

namespace {

// Whether the thread tid is asleep, as a waiter on the event is.
bool asleep(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

// Until pred holds, or the liveness bound passes.
bool waitUntil(const std::function<bool()>& pred) {
    const auto limit = Clock::now() + std::chrono::milliseconds(testsupport::kLiveness);
    while (!pred() && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
}

}  // namespace

TEST(AutoResetEvent, SetFromAnotherThreadWakesOneWaiter) {
    AutoResetEvent ev;
    std::atomic<int> woken{0};
    std::atomic<pid_t> tidA{0}, tidB{0};
    std::thread a([&] {
        tidA = ::gettid();
        woken += ev.wait(testsupport::kLiveness);
    });
    std::thread b([&] {
        tidB = ::gettid();
        woken += ev.wait(testsupport::kLiveness);
    });
    // Both wait before the signal comes (were one still on its way, it
    // would take the signal when it came: one waiter woken all the same).
    EXPECT_TRUE(waitUntil([&] { return tidA && tidB && asleep(tidA) && asleep(tidB); }));
    ev.set();
    ASSERT_TRUE(waitUntil([&] { return woken.load() > 0; }));
    EXPECT_EQ(woken.load(), 1);
    ev.set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
    // Had the first signal woken both, the second would have found no
    // waiter and stayed.
    EXPECT_FALSE(ev.wait(0));
}
