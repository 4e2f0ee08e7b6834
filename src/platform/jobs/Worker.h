#pragma once
// A worker thread in the VCL manner over QThread: subclass, override
// execute(), start(). synchronize() runs a step on the main thread and waits.
//
// Waiting on the main thread: a worker inside synchronize() needs the main
// thread to run its step. Worker::waitFor() called on the main thread runs
// those steps while it waits, so it cannot deadlock, and an event loop on the
// main thread (the application's, a modal dialog's, a local QEventLoop) runs
// them too. Any other blocking wait on the main thread for something a worker
// does (a condition variable, an AutoResetEvent, QThread::wait) must instead
// wait in short slices and call runPendingSynchronized() between them.
//
// Workers must be ended before the QCoreApplication goes: a step queued for a
// main thread that no longer runs events would never run.
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

class Worker {
public:
    Worker();
    // Asks a running worker to stop and waits for it. A subclass whose
    // execute() uses its own members must do the same in its own destructor
    // (terminate(); waitFor(-1);), since those members are gone by the time
    // this one runs.
    virtual ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs execute() on a new thread. Only the first call counts.
    void start();
    // The object deletes itself on the main thread once execute() has
    // returned and onTerminate has run. Do not touch it after start() then;
    // in particular do not waitFor() it.
    void setFreeOnTerminate(bool on) { freeOnTerminate_ = on; }
    bool freeOnTerminate() const { return freeOnTerminate_; }
    // Asks execute() to stop; execute() reads terminated().
    void terminate() { terminated_ = true; }
    bool terminated() const { return terminated_; }
    // True once execute() and onTerminate are done, or when never started;
    // false when ms ran out first. ms < 0 waits without limit. On the main
    // thread, what the worker handed over before it ended has run by the
    // time it returns true.
    bool waitFor(int ms);
    bool running() const { return started_ && !finished_; }
    bool finished() const { return finished_; }
    // Workers made and not yet deleted, those that free themselves
    // included: an end of work (a test's) waits for none to be left.
    static int liveCount();

    // Runs fn on the main thread and returns when it has run; runs it at once
    // when called on the main thread. An exception from fn is caught and
    // logged, and does not reach the caller.
    void synchronize(const std::function<void()>& fn);

    // Run on the main thread (through synchronize) after execute() returns.
    std::function<void()> onTerminate;

    // Text of an exception that escaped execute(), empty when none. Read it
    // after the worker has finished.
    std::string fatalError() const;

protected:
    virtual void execute() = 0;

private:
    class Thread;
    void runThread();

    std::unique_ptr<Thread> thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> freeOnTerminate_{false};
    std::string fatalError_;
};

// True on the thread of the QCoreApplication, and everywhere when there is
// none (there is then no main thread to hand work to).
bool isMainThread();
// Runs fn on the main thread and waits, as Worker::synchronize does, from
// any thread. Without a QCoreApplication fn runs at once, one call at a time.
void synchronizeWithMainThread(const std::function<void()>& fn);
// Queues fn to run on the main thread and returns at once. From another
// thread it is queued as postToMainThreadInOrder queues it: whatever a
// thread hands over (these steps, posted ones, synchronize() steps) runs in
// the order the thread made them. On the main thread fn runs later, from
// the event loop.
void runOnMainThread(std::function<void()> fn);
// Queues fn as a synchronize() step that nobody waits for, and returns at
// once: it runs on the main thread after every synchronize() or posted step
// queued before it, and before those queued after it. On the main thread
// (or without a QCoreApplication) fn runs at once.
void postToMainThreadInOrder(std::function<void()> fn);
// As runOnMainThread, for a step that belongs to owner (any address that
// stands for it): dropQueuedSteps(owner) lets go of it while it has not run.
void runOnMainThreadFor(const void* owner, std::function<void()> fn);
// Lets go of the steps queued for owner from other threads and not run yet,
// without running them: what they hold goes now, not when some event loop
// turns again (at the end of the program none does). Main thread only.
void dropQueuedSteps(const void* owner);
// Runs the synchronize() steps waiting for the main thread. Main thread only,
// from a wait loop that does not run events.
void runPendingSynchronized();

// Runs work on a thread of its own and returns when it has ended. Called on
// the main thread, that thread meanwhile keeps painting and runs its timers
// and queued calls, but takes no keyboard or mouse input: a long transfer
// the user waits for leaves the window alive, not frozen. work must not touch
// widgets; it hands reports to the main thread with runOnMainThread. From
// any other thread, or without a QCoreApplication, work simply runs.
// With userInput, keyboard and mouse input is taken too: for a modal dialog
// whose only live control stops the work.
void runKeepingWindowLive(const std::function<void()>& work, bool userInput = false);
// True while the main thread waits in a local event loop for work it
// started (runKeepingWindowLive, or any wait that holds a LiveWaitScope).
// What would pull the ground from under the waiting caller (closing the
// window, freeing the model) waits until it is false.
bool keepingWindowLive();
// The run is ending with nobody at the window (a signal, the session's
// end): a transfer the window waits for stops at once where its request
// polls this, so that the window can close within moments. Each main window
// starts its run with it false.
void setRunEnding(bool ending);
bool runEnding();
// Marks such a wait for as long as it lives.
class LiveWaitScope {
public:
    LiveWaitScope();
    ~LiveWaitScope();
    LiveWaitScope(const LiveWaitScope&) = delete;
    LiveWaitScope& operator=(const LiveWaitScope&) = delete;
};
