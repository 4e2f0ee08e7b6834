/*
 * Runs a subclass's execute() on a QThread: start() launches the nested Thread, whose run() calls
 * back into runThread() on the new thread.
 */
#include "platform/Worker.h"

#include <QCoreApplication>

class Worker::Thread : public QThread {
public:
    explicit Thread(Worker* w) : w_(w) {}
protected:
    void run() override { w_->runThread(); }
private:
    Worker* w_;
};

Worker::Worker() : thread_(std::make_unique<Thread>(this)) {}
Worker::~Worker() { if (thread_->isRunning()) thread_->wait(); }
// The flag is set before the thread starts, so running() cannot miss a worker that is already at
// work.
void Worker::start() { started_ = true; thread_->start(); }
bool Worker::waitFor(int ms) { return ms < 0 ? thread_->wait() : thread_->wait(static_cast<unsigned long>(ms)); }
void Worker::synchronize(const std::function<void()>& fn) { fn(); }
std::string Worker::fatalError() const { return fatalError_; }
// Set only after execute() has returned, so running() stays true until then.
void Worker::runThread() { execute(); finished_ = true; }
void Worker::afterFinish() {}
bool isMainThread() { return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(); }
void runOnMainThread(std::function<void()> fn) { fn(); }
void runPendingSynchronized() {}
