#pragma once
// A worker thread in the VCL manner over QThread: subclass, override
// execute(), start(). synchronize() runs a step on the main thread and waits.
//
// Waiting for a worker from the main thread: a worker that is inside
// synchronize() needs the main thread to run its step. waitFor() called on the
// main thread keeps running those steps while it waits, so it never deadlocks.
// Any other blocking wait on the main thread (a plain condition variable, an
// AutoResetEvent, QThread::wait) must either have a time-out and call
// runPendingSynchronized() between its slices, or run an event loop instead.
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

class Worker {
public:
    Worker();
    virtual ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs execute() on a new thread. Only once.
    void start();
    // The object deletes itself (on the main thread) after execute() has
    // returned and onTerminate has run. Do not touch it after start() then.
    void setFreeOnTerminate(bool on) { freeOnTerminate_ = on; }
    bool freeOnTerminate() const { return freeOnTerminate_; }
    // Asks execute() to stop; execute() reads terminated().
    void terminate() { terminated_ = true; }
    bool terminated() const { return terminated_; }
    // True once execute() has returned (or when never started). On the main
    // thread, pending synchronize() steps run while waiting. ms < 0: no limit.
    bool waitFor(int ms);
    bool running() const { return started_ && !finished_; }
    bool finished() const { return finished_; }

    // Runs fn on the main thread and returns when it has run; runs it at once
    // when called on the main thread. Exceptions from fn are caught and logged.
    void synchronize(const std::function<void()>& fn);

    // Runs on the main thread after execute() has returned, before a
    // free-on-terminate worker deletes itself.
    std::function<void()> onTerminate;

    // Text of an exception that escaped execute(), empty when none.
    std::string fatalError() const;

protected:
    virtual void execute() = 0;

private:
    class Thread;
    void runThread();
    void afterFinish();

    std::unique_ptr<Thread> thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> freeOnTerminate_{false};
    std::string fatalError_;
};

// True on the thread of the QCoreApplication (or when there is none).
bool isMainThread();
// Queues fn to run on the main thread and returns at once.
void runOnMainThread(std::function<void()> fn);
// Runs the synchronize() steps that are waiting for the main thread. Call it
// only on the main thread, from a wait loop that does not run events.
void runPendingSynchronized();
