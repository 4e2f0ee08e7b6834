// Background jobs that belong to an owner: their steps run on the main
// thread, and the owner's end stops them, waits for every thread and drops
// the steps not yet run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/jobs/BackgroundJobs.h"
#include "platform/jobs/Worker.h"
#include "support/TestSupport.h"

namespace {

// On a job's thread: waits until the owner tells it to stop (within the
// liveness bound, so a fault ends the test instead of hanging it).
void waitForCancel(const BackgroundJobs::Job& job)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kLiveness);
    while (!job.cancelled() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A job tells the test it has begun.
void markStarted(std::atomic<bool>& started)
{
    started = true;
    started.notify_all();
}

TEST(BackgroundJobsTest, StepsRunOnTheMainThread)
{
    BackgroundJobs jobs;
    std::atomic<bool> workOffMain{false};
    int results = 0;
    bool stepsOnMain = true;
    for (int i = 0; i < 3; ++i)
        jobs.run([&](const BackgroundJobs::Job& job) {
            workOffMain = !isMainThread();
            job.post([&] {
                stepsOnMain = stepsOnMain && isMainThread();
                ++results;
            });
        });
    ASSERT_TRUE(testsupport::spinUntil([&] { return results == 3; }));
    EXPECT_TRUE(workOffMain);
    EXPECT_TRUE(stepsOnMain);
    EXPECT_TRUE(testsupport::spinUntil([&] { return jobs.running() == 0; }));
}

// A job that waits until it is told to stop: cancelAndJoin tells it, waits
// for it, and a step it queued meanwhile never runs, even while the owner
// still lives and the event loop turns; nothing starts afterwards. The step
// is let go of at once, with what it holds: at the end of the program no
// event loop turns again to free it.
TEST(BackgroundJobsTest, CancelAndJoinStopsJoinsAndDropsQueuedSteps)
{
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    bool stepRan = false;
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> heldByStep = held;
    BackgroundJobs jobs;
    jobs.run([&, held = std::move(held)](const BackgroundJobs::Job& job) mutable {
        job.post([&stepRan, held = std::move(held)] { stepRan = true; });  // queued, not yet run
        markStarted(started);
        waitForCancel(job);
        sawCancel = job.cancelled() && job.cancelCheck()();
    });
    started.wait(false);
    EXPECT_EQ(jobs.running(), 1);
    jobs.cancelAndJoin();
    EXPECT_TRUE(sawCancel) << "the job had ended when the join returned";
    EXPECT_EQ(jobs.running(), 0);
    EXPECT_TRUE(heldByStep.expired()) << "the queued step still holds what it took";
    // The owner is still there: the step it queued must be gone already.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(stepRan);
    std::atomic<bool> ranAfter{false};
    jobs.run([&](const BackgroundJobs::Job&) { ranAfter = true; });
    EXPECT_EQ(jobs.running(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ranAfter);
}

// The destructor does the same for an owner that goes without being told.
TEST(BackgroundJobsTest, TheEndCancelsJoinsAndDropsQueuedSteps)
{
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    bool stepRan = false;
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> heldByStep = held;
    {
        BackgroundJobs jobs;
        jobs.run([&, held = std::move(held)](const BackgroundJobs::Job& job) mutable {
            job.post([&stepRan, held = std::move(held)] { stepRan = true; });
            markStarted(started);
            waitForCancel(job);
            sawCancel = job.cancelled();
        });
        started.wait(false);
    }
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(heldByStep.expired()) << "the queued step still holds what it took";
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(stepRan);
}

// An owner's end lets go of its own queued steps alone: another owner's,
// and what other threads hand over, still run, in their order.
TEST(BackgroundJobsTest, AnOwnersEndLeavesTheStepsOfOthers)
{
    std::vector<std::string> said;
    // Before the owners: their threads may still be letting the lock go as
    // the owners end.
    std::mutex lock;
    std::condition_variable queuedMore;
    int queued = 0;
    BackgroundJobs kept;
    {
        BackgroundJobs ending;
        for (BackgroundJobs* owner : {&kept, &ending})
            owner->run([&, owner](const BackgroundJobs::Job& job) {
                const std::string name = owner == &kept ? "kept" : "ending";
                job.post([&said, name] { said.push_back(name + " step"); });
                runOnMainThread([&said, name] { said.push_back(name + "'s thread"); });
                std::lock_guard<std::mutex> hold(lock);
                ++queued;
                queuedMore.notify_all();
            });
        // Waited for without turning the event loop: nothing queued runs yet.
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(queuedMore.wait_for(hold, std::chrono::milliseconds(testsupport::kLiveness),
                                        [&] { return queued == 2; }));
        hold.unlock();
    }
    // A last step, queued after all the others: once it has run, so have they.
    kept.run([&](const BackgroundJobs::Job& job) { job.post([&said] { said.push_back("kept last"); }); });
    ASSERT_TRUE(testsupport::spinUntil([&] { return !said.empty() && said.back() == "kept last"; }));
    std::vector<std::string> keptSaid;
    for (const std::string& s : said)
        if (s.rfind("kept", 0) == 0)
            keptSaid.push_back(s);
    EXPECT_EQ(keptSaid, (std::vector<std::string>{"kept step", "kept's thread", "kept last"}));
    EXPECT_EQ(std::count(said.begin(), said.end(), "ending's thread"), 1);
    EXPECT_EQ(said.size(), 4u);
}

// A job's steps and what its thread hands over by the other roads reach
// the main thread in the order the job made them, also while the main
// thread waits in slices and runs only the synchronised steps between them.
TEST(BackgroundJobsTest, StepsKeepTheirOrderWithTheThreadsOtherHandOvers)
{
    BackgroundJobs jobs;
    std::vector<std::string> said;
    std::atomic<bool> done{false};
    jobs.run([&](const BackgroundJobs::Job& job) {
        job.post([&] { said.push_back("step"); });
        runOnMainThread([&] { said.push_back("queued"); });
        synchronizeWithMainThread([&] { said.push_back("synchronised"); });
        job.post([&] { said.push_back("last step"); });
        done = true;
    });
    ASSERT_TRUE(testsupport::runHandedOverStepsUntil([&] { return done.load(); }));
    ASSERT_TRUE(testsupport::runPastTimers(0));
    EXPECT_EQ(said, (std::vector<std::string>{"step", "queued", "synchronised", "last step"}));
}

}  // namespace
