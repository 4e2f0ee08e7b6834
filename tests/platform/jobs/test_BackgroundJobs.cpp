// Background jobs that belong to an owner: their steps run on the main
// thread, and the owner's end stops them, waits for every thread and drops
// the steps not yet run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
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
// still lives and the event loop turns; nothing starts afterwards.
TEST(BackgroundJobsTest, CancelAndJoinStopsJoinsAndDropsQueuedSteps)
{
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    bool stepRan = false;
    BackgroundJobs jobs;
    jobs.run([&](const BackgroundJobs::Job& job) {
        job.post([&] { stepRan = true; });  // queued, not yet run
        markStarted(started);
        waitForCancel(job);
        sawCancel = job.cancelled() && job.cancelCheck()();
    });
    started.wait(false);
    EXPECT_EQ(jobs.running(), 1);
    jobs.cancelAndJoin();
    EXPECT_TRUE(sawCancel) << "the job had ended when the join returned";
    EXPECT_EQ(jobs.running(), 0);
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
    {
        BackgroundJobs jobs;
        jobs.run([&](const BackgroundJobs::Job& job) {
            job.post([&] { stepRan = true; });
            markStarted(started);
            waitForCancel(job);
            sawCancel = job.cancelled();
        });
        started.wait(false);
    }
    EXPECT_TRUE(sawCancel);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(stepRan);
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
