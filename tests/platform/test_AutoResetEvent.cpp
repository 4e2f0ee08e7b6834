/*
 * Checks an event that holds at most one signal: a successful wait takes it, so the next wait
 * fails until set is called again.
 */
#include "platform/AutoResetEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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
    // A wait may end up to 5 ms early and still pass; the upper bound catches one that overruns
    // badly.
    EXPECT_GE(waited, 95);
    EXPECT_LT(waited, 2000);
}

TEST(AutoResetEvent, SetFromAnotherThreadWakesOneWaiter) {
    AutoResetEvent ev;
    std::atomic<int> woken{0};
    std::thread a([&] { woken += ev.wait(3000); });
    std::thread b([&] { woken += ev.wait(3000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ev.set();
    // Leaves time for a wrongly woken second waiter to be counted. Both waits last 3000 ms, so the
    // one left is still waiting at the second set.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(woken.load(), 1);
    ev.set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
}
