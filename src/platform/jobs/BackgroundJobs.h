#pragma once
// Background work that belongs to an owner: a window, or the program. Each
// job runs on a thread of its own and may hand steps to the main thread;
// when the owner ends (cancelAndJoin, or the destructor) every job is asked
// to stop, every thread is joined, and no step still queued runs: each is
// let go of there and then, with what it holds. So no thread outlives what
// it reports to, and nothing it queued outlives the owner.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class BackgroundJobs {
public:
    // A job's view of its owner: whether it should stop, and the way to
    // hand a step to the main thread (dropped once the owner has ended).
    class Job {
    public:
        bool cancelled() const { return owner_->cancelled_; }
        // A cancel check for HttpRequest::cancelRequested and the like.
        std::function<bool()> cancelCheck() const;
        void post(std::function<void()> step) const;

    private:
        friend class BackgroundJobs;
        explicit Job(BackgroundJobs* owner) : owner_(owner) {}
        BackgroundJobs* owner_;
    };

    BackgroundJobs();
    ~BackgroundJobs();
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    // Starts work on a new thread. Main thread only. After cancelAndJoin
    // nothing starts.
    void run(std::function<void(const Job&)> work);
    // Asks every job to stop, waits for each thread, and drops the steps
    // they queued. Main thread only; the jobs must not wait on it.
    void cancelAndJoin();
    bool cancelled() const { return cancelled_; }
    // Jobs whose work has not returned yet.
    int running() const { return running_; }

    // The program's own jobs (not tied to one window): cancelled and joined
    // as the application object goes.
    static BackgroundJobs& program();

private:
    struct Slot {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void reapFinished();

    std::atomic<bool> cancelled_{false};
    std::atomic<int> running_{0};
    std::mutex mutex_;
    std::list<Slot> slots_;
    // Read by each queued step on the main thread: false once the owner has
    // ended, and the step is dropped.
    std::shared_ptr<bool> alive_;
};
