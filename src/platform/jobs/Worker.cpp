#include "platform/jobs/Worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QtDebug>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct SyncCall {
    const std::function<void()>* fn = nullptr;
    bool done = false;
    // A step nobody waits for owns its function and is deleted once run.
    std::function<void()> owned;
    bool detached = false;
    // Whom a step nobody waits for belongs to, when anyone: dropQueuedSteps.
    const void* owner = nullptr;
};

// Steps waiting for the main thread, and the one condition variable that
// both their completion and workers' ends are announced on.
std::mutex g_mutex;
std::condition_variable g_cond;
std::deque<SyncCall*> g_queue;
std::recursive_mutex g_noAppMutex;

void runGuarded(const std::function<void()>& fn, const char* what) {
    try {
        fn();
    } catch (const std::exception& e) {
        qWarning("%s: exception: %s", what, e.what());
    } catch (...) {
        qWarning("%s: unknown exception", what);
    }
}

}  // namespace

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void runPendingSynchronized() {
    for (;;) {
        SyncCall* call = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (g_queue.empty()) return;
            call = g_queue.front();
            g_queue.pop_front();
        }
        runGuarded(*call->fn, "synchronize");
        if (call->detached) {
            delete call;
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            call->done = true;
        }
        g_cond.notify_all();
    }
}

void synchronizeWithMainThread(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        std::lock_guard<std::recursive_mutex> lock(g_noAppMutex);
        runGuarded(fn, "synchronize");
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        runGuarded(fn, "synchronize");
        return;
    }
    SyncCall call;
    call.fn = &fn;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_queue.push_back(&call);
    }
    g_cond.notify_all();  // a main thread inside waitFor() runs it
    QMetaObject::invokeMethod(app, [] { runPendingSynchronized(); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(g_mutex);
    g_cond.wait(lock, [&call] { return call.done; });
}

namespace {

// Queues fn from a thread other than the main one, for nobody to wait on.
void queueDetached(QCoreApplication* app, std::function<void()> fn, const void* owner) {
    auto* call = new SyncCall;
    call->owned = std::move(fn);
    call->fn = &call->owned;
    call->detached = true;
    call->owner = owner;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_queue.push_back(call);
    }
    g_cond.notify_all();  // a main thread inside waitFor() runs it
    QMetaObject::invokeMethod(app, [] { runPendingSynchronized(); }, Qt::QueuedConnection);
}

}  // namespace

void postToMainThreadInOrder(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        synchronizeWithMainThread(fn);
        return;
    }
    queueDetached(app, std::move(fn), nullptr);
}

void runOnMainThreadFor(const void* owner, std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        queueDetached(app, std::move(fn), owner);
        return;
    }
    runOnMainThread(std::move(fn));
}

void dropQueuedSteps(const void* owner) {
    std::vector<SyncCall*> dropped;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto it = g_queue.begin(); it != g_queue.end();) {
            if ((*it)->detached && (*it)->owner == owner) {
                dropped.push_back(*it);
                it = g_queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Outside the lock: what a step holds may take it again as it goes (a
    // worker's end waits on it).
    for (SyncCall* call : dropped)
        delete call;
}

void runOnMainThread(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        runGuarded(fn, "runOnMainThread");
        return;
    }
    if (QThread::currentThread() != app->thread()) {
        // One queue for all that other threads hand over: a wait that runs
        // a synchronised step runs what the same thread queued before it
        // first, so a progress text never lands after the result it led to.
        postToMainThreadInOrder(std::move(fn));
        return;
    }
    QMetaObject::invokeMethod(app, [fn = std::move(fn)] { runGuarded(fn, "runOnMainThread"); }, Qt::QueuedConnection);
}

namespace {
std::atomic<int> g_liveWaits{0};
std::atomic<bool> g_runEnding{false};
}

void setRunEnding(bool ending) { g_runEnding = ending; }
bool runEnding() { return g_runEnding.load(); }

void runKeepingWindowLive(const std::function<void()>& work, bool userInput) {
    if (!QCoreApplication::instance() || !isMainThread()) {
        work();
        return;
    }
    QEventLoop loop;
    std::exception_ptr failure;
    const LiveWaitScope waiting;
    std::thread thread([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued: delivered once the loop runs, even when work ended first.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec(userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    thread.join();
    if (failure) std::rethrow_exception(failure);
}

bool keepingWindowLive() { return g_liveWaits.load() > 0; }
LiveWaitScope::LiveWaitScope() { ++g_liveWaits; }
LiveWaitScope::~LiveWaitScope() { --g_liveWaits; }

class Worker::Thread : public QThread {
public:
    explicit Thread(Worker* w) : w_(w) {}

protected:
    void run() override { w_->runThread(); }

private:
    Worker* w_;
};

namespace {
std::atomic<int> g_liveWorkers{0};
}  // namespace

int Worker::liveCount() { return g_liveWorkers.load(); }

Worker::Worker() : thread_(std::make_unique<Thread>(this)) { ++g_liveWorkers; }

Worker::~Worker() {
    --g_liveWorkers;
    if (started_) {
        terminate();
        waitFor(-1);
        thread_->wait();
    }
}

void Worker::start() {
    if (started_.exchange(true)) return;
    thread_->start();
}

void Worker::runThread() {
    try {
        execute();
    } catch (const std::exception& e) {
        fatalError_ = e.what();
        if (fatalError_.empty()) fatalError_ = "exception";
    } catch (...) {
        fatalError_ = "unknown exception";
    }
    if (!fatalError_.empty()) qWarning("worker ended by an exception: %s", fatalError_.c_str());
    if (onTerminate) synchronize(onTerminate);

    const bool freeSelf = freeOnTerminate_;
    QCoreApplication* app = QCoreApplication::instance();
    if (freeSelf && app) {
        // The QThread must have ended before it is destroyed, so the object
        // is deleted on the main thread once run() has returned.
        QMetaObject::invokeMethod(
            app,
            [this] {
                thread_->wait();
                delete this;
            },
            Qt::QueuedConnection);
    } else if (freeSelf) {
        qWarning("worker set to free itself, but there is no application to do it");
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        finished_ = true;
    }
    g_cond.notify_all();
    // Nothing may touch *this from here on when it frees itself.
}

bool Worker::waitFor(int ms) {
    if (!started_) return true;
    const bool onMain = isMainThread() && QCoreApplication::instance() &&
                        QThread::currentThread() != thread_.get();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    std::unique_lock<std::mutex> lock(g_mutex);
    while (!finished_) {
        if (onMain && !g_queue.empty()) {
            lock.unlock();
            runPendingSynchronized();
            lock.lock();
            continue;
        }
        if (ms < 0) {
            g_cond.wait(lock);
        } else if (g_cond.wait_until(lock, deadline) == std::cv_status::timeout) {
            if (!finished_) return false;
            break;
        }
    }
    // What the worker handed over before it ended has run when the wait
    // returns: the caller's next word comes after the worker's last.
    if (onMain && !g_queue.empty()) {
        lock.unlock();
        runPendingSynchronized();
    }
    return true;
}

void Worker::synchronize(const std::function<void()>& fn) { synchronizeWithMainThread(fn); }

std::string Worker::fatalError() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return fatalError_;
}
