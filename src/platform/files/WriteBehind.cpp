/*
 * Callers queue whole-file writes, and one thread takes them from the front, so the later of two
 * writes to a path lands last. mutex_ guards the queue, the counters and the failed tags; wake_
 * announces work or closing, and idle_ tells finish() that the queue has run dry.
 */
#include "platform/files/WriteBehind.h"

WriteBehind::~WriteBehind()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void WriteBehind::write(std::string path, std::string bytes, FileFlush flush, std::string tag)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back({std::move(path), std::move(bytes), flush, std::move(tag)});
        // The thread starts with the first write: a run that writes nothing
        // makes none.
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

std::vector<std::string> WriteBehind::finish()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The job being written has already left jobs_, so an empty queue alone would let this return
    // before its outcome is recorded.
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    std::vector<std::string> failed;
    failed.swap(failed_);
    return failed;
}

int WriteBehind::writtenCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

int WriteBehind::unchangedCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return unchanged_;
}

void WriteBehind::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
        // Closing still writes what was queued: nothing handed over is lost.
        if (jobs_.empty())
            return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        // The disk work runs without the lock, so write() and the counters do not wait for it.
        lock.unlock();
        bool written = false;
        const bool ok = writeFileAtomicUnlessSame(job.path, job.bytes, job.flush, &written);
        lock.lock();
        busy_ = false;
        if (!ok)
            failed_.push_back(std::move(job.tag));
        else if (written)
            ++written_;
        else
            ++unchanged_;
        if (jobs_.empty())
            idle_.notify_all();
    }
}
