#include "platform/jobs/Worker.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TestSupport.h"

using testsupport::spinUntil;

namespace {

// A worker whose execute() is given as a function.
class FnWorker : public Worker {
public:
    explicit FnWorker(std::function<void(FnWorker&)> body, std::atomic<bool>* destroyed = nullptr)
        : body_(std::move(body)), destroyed_(destroyed) {}
    ~FnWorker() override {
        terminate();
        waitFor(-1);
        if (destroyed_) *destroyed_ = true;
    }

protected:
    void execute() override { body_(*this); }

private:
    std::function<void(FnWorker&)> body_;
    std::atomic<bool>* destroyed_;
};

}  // namespace

TEST(Worker, SynchronizeRunsOnTheMainThreadWhileItRunsAnEventLoop) {
    QThread* mainThread = QThread::currentThread();
    std::atomic<int> onMain{0}, steps{0};
    QEventLoop loop;
    FnWorker w([&](FnWorker& self) {
        for (int i = 0; i < 20; ++i) {
            self.synchronize([&] {
                if (QThread::currentThread() == mainThread) ++onMain;
                ++steps;  // the worker goes on only after this has run
            });
            EXPECT_EQ(steps.load(), i + 1);
        }
    });
    w.onTerminate = [&] {
        EXPECT_EQ(QThread::currentThread(), mainThread);
        loop.quit();
    };
    QTimer::singleShot(testsupport::kLiveness, &loop, &QEventLoop::quit);  // safety net
    w.start();
    loop.exec();
    EXPECT_TRUE(w.waitFor(testsupport::kLiveness));
    EXPECT_EQ(onMain.load(), 20);
}

TEST(Worker, WaitForOnTheMainThreadRunsPendingStepsInsteadOfDeadlocking) {
    std::atomic<bool> ran{false};
    FnWorker w([&](FnWorker& self) { self.synchronize([&] { ran = true; }); });
    w.start();
    EXPECT_TRUE(w.waitFor(testsupport::kLiveness));  // no event loop runs here
    EXPECT_TRUE(ran);
    EXPECT_TRUE(w.finished());
}

TEST(Worker, SynchronizeOnTheMainThreadRunsAtOnce) {
    FnWorker w([](FnWorker&) {});
    bool ran = false;
    w.synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(w.waitFor(0));  // never started
}

TEST(Worker, TerminateFlagAndWaitTimeOut) {
    FnWorker w([](FnWorker& self) {
        while (!self.terminated()) QThread::msleep(5);
    });
    w.start();
    EXPECT_FALSE(w.waitFor(50));
    EXPECT_TRUE(w.running());
    w.terminate();
    EXPECT_TRUE(w.waitFor(testsupport::kLiveness));
    EXPECT_FALSE(w.running());
}

TEST(Worker, ExceptionsAreCaughtAndReported) {
    FnWorker w([](FnWorker& self) {
        self.synchronize([] { throw std::runtime_error("in step"); });  // does not reach the worker
        throw std::runtime_error("boom");
    });
    w.start();
    ASSERT_TRUE(w.waitFor(testsupport::kLiveness));
    EXPECT_EQ(w.fatalError(), "boom");
}

TEST(Worker, FreeOnTerminateDeletesItselfOnTheMainThread) {
    std::atomic<bool> destroyed{false};
    std::atomic<bool> terminateRan{false};
    auto* w = new FnWorker([](FnWorker&) {}, &destroyed);  // owns itself once started
    w->onTerminate = [&] { terminateRan = true; };
    w->setFreeOnTerminate(true);
    w->start();
    EXPECT_TRUE(spinUntil([&] { return destroyed.load(); }));
    EXPECT_TRUE(terminateRan);
}

TEST(Worker, RunOnMainThreadIsQueued) {
    std::atomic<bool> ran{false};
    QThread* mainThread = QThread::currentThread();
    QThread* ranOn = nullptr;
    FnWorker w([&](FnWorker&) {
        runOnMainThread([&] {
            ranOn = QThread::currentThread();
            ran = true;
        });
    });
    w.start();
    ASSERT_TRUE(w.waitFor(testsupport::kLiveness));
    EXPECT_TRUE(spinUntil([&] { return ran.load(); }));
    EXPECT_EQ(ranOn, mainThread);

    bool queued = false;
    runOnMainThread([&] { queued = true; });
    EXPECT_FALSE(queued);  // not even on the main thread does it run at once
    EXPECT_TRUE(spinUntil([&] { return queued; }));
}

TEST(Worker, LongWorkLeavesTheMainThreadRunningItsTimers) {
    std::atomic<int> ticksWhileWaiting{0};
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (keepingWindowLive()) ++ticksWhileWaiting;
    });
    ticker.start(10);
    std::atomic<bool> onWorkerThread{false};
    std::atomic<bool> reported{false};
    EXPECT_FALSE(keepingWindowLive());
    runKeepingWindowLive([&] {
        onWorkerThread = !isMainThread();
        runOnMainThread([&] { reported = isMainThread(); });
        // The work lasts until the main thread has run its timer a few
        // times, however slowly a loaded machine runs them; a main thread
        // that never does leaves it to end at the liveness bound.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kLiveness);
        while (ticksWhileWaiting.load() <= 5 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    EXPECT_TRUE(onWorkerThread);
    EXPECT_TRUE(reported) << "a report handed to the main thread arrived before the wait ended";
    EXPECT_GT(ticksWhileWaiting.load(), 5) << "the main thread ran its timers meanwhile";
    EXPECT_FALSE(keepingWindowLive());

    // Work that ends at once, and work that fails: the failure comes back.
    runKeepingWindowLive([] {});
    EXPECT_THROW(runKeepingWindowLive([] { throw std::runtime_error("broken"); }), std::runtime_error);
    EXPECT_FALSE(keepingWindowLive());
}

// Posted steps run on the main thread in queue order with synchronize()
// steps, the worker does not wait for them, and a wait on the main thread
// (waitFor) runs them.
TEST(Worker, PostedStepsRunInOrderWithSynchronizedOnes) {
    std::vector<int> order;
    std::vector<bool> onMain;
    std::atomic<int> postedBeforeAnyRan{0};
    FnWorker w([&](FnWorker& self) {
        for (int i = 0; i < 20; ++i) {
            postToMainThreadInOrder([&, i] {
                order.push_back(i);
                onMain.push_back(isMainThread());
            });
            if (i == 9)
                self.synchronize([&] { order.push_back(100); });
        }
        postedBeforeAnyRan = 1;
        self.synchronize([&] { order.push_back(200); });
    });
    w.start();
    ASSERT_TRUE(w.waitFor(testsupport::kLiveness));
    std::vector<int> expected;
    for (int i = 0; i < 10; ++i) expected.push_back(i);
    expected.push_back(100);
    for (int i = 10; i < 20; ++i) expected.push_back(i);
    expected.push_back(200);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(onMain, std::vector<bool>(20, true));
    EXPECT_EQ(postedBeforeAnyRan.load(), 1);
}

TEST(Worker, PostedStepOnTheMainThreadRunsAtOnce) {
    bool ran = false;
    postToMainThreadInOrder([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// What a thread says reaches the main thread in the order it said it, by
// whichever road it hands it over (queued, posted in order, synchronised),
// also when the main thread runs the synchronised step from a wait that
// turns no event loop: the last thing said is what stays. A wait that
// returns once the thread has ended has run what it said before it ended.
TEST(Worker, WhatAThreadSaysArrivesInTheOrderItSaidIt) {
    std::vector<std::string> said;
    FnWorker w([&](FnWorker& self) {
        runOnMainThread([&] { said.push_back("connected"); });
        postToMainThreadInOrder([&] { said.push_back("receiving"); });
        runOnMainThread([&] { said.push_back("received"); });
        self.synchronize([&] { said.push_back("result"); });
        runOnMainThread([&] { said.push_back("after the result"); });
    });
    w.start();
    ASSERT_TRUE(w.waitFor(testsupport::kLiveness));  // no event loop runs here
    EXPECT_EQ(said, (std::vector<std::string>{"connected", "receiving", "received", "result", "after the result"}));
    ASSERT_TRUE(testsupport::runPastTimers(0));
    EXPECT_EQ(said.size(), 5u) << "each step ran once";
}

// A worker that has ended before the wait on it begins: the wait runs what
// it handed over first.
TEST(Worker, AWaitForAnEndedWorkerRunsWhatItHandedOver) {
    bool said = false;
    FnWorker w([&](FnWorker&) { runOnMainThread([&] { said = true; }); });
    w.start();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kLiveness);
    while (!w.finished() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // runs nothing meanwhile
    ASSERT_TRUE(w.finished());
    ASSERT_FALSE(said);
    EXPECT_TRUE(w.waitFor(testsupport::kLiveness));
    EXPECT_TRUE(said);
}
