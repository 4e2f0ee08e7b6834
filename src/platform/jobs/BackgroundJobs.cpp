#include "platform/jobs/BackgroundJobs.h"

#include <QCoreApplication>

#include "platform/jobs/Worker.h"

std::function<bool()> BackgroundJobs::Job::cancelCheck() const
{
    BackgroundJobs* owner = owner_;
    return [owner] { return owner->cancelled_.load(); };
}

void BackgroundJobs::Job::post(std::function<void()> step) const
{
    if (owner_->cancelled_)
        return;
    // The road every other thread's report takes, so the step keeps its
    // place among what this thread hands over otherwise. It runs only while
    // the owner has not ended: the owner joins this thread before it ends,
    // and the token is read on the main thread, where the owner ends. The
    // owner's end lets go of it too, and of what it holds.
    runOnMainThreadFor(owner_, [alive = owner_->alive_, step = std::move(step)] {
        if (*alive)
            step();
    });
}

BackgroundJobs::BackgroundJobs() : alive_(std::make_shared<bool>(true)) {}

BackgroundJobs::~BackgroundJobs()
{
    cancelAndJoin();
}

void BackgroundJobs::run(std::function<void(const Job&)> work)
{
    if (cancelled_)
        return;
    reapFinished();
    std::lock_guard lock(mutex_);
    Slot& slot = slots_.emplace_back();
    ++running_;
    slot.thread = std::thread([this, &slot, work = std::move(work)] {
        try {
            work(Job(this));
        } catch (...) {
            // An exception must not cross the thread's edge; the job has
            // reported nothing, which its owner treats as no answer.
        }
        --running_;
        slot.done = true;
    });
}

void BackgroundJobs::reapFinished()
{
    std::lock_guard lock(mutex_);
    for (auto it = slots_.begin(); it != slots_.end();) {
        if (it->done) {
            it->thread.join();
            it = slots_.erase(it);
        } else {
            ++it;
        }
    }
}

void BackgroundJobs::cancelAndJoin()
{
    cancelled_ = true;
    std::list<Slot> all;
    {
        std::lock_guard lock(mutex_);
        all.splice(all.end(), slots_);
    }
    for (Slot& slot : all)
        if (slot.thread.joinable())
            slot.thread.join();
    // Steps queued but not yet run are dropped, and let go of now: no event
    // loop may turn again to free them (the owner can end with the program).
    *alive_ = false;
    dropQueuedSteps(this);
}

BackgroundJobs& BackgroundJobs::program()
{
    static BackgroundJobs jobs;
    // Before the application object is gone: no step may be queued to an
    // event loop that no longer runs.
    static const bool registered = [] {
        qAddPostRoutine([] { jobs.cancelAndJoin(); });
        return true;
    }();
    (void)registered;
    return jobs;
}
