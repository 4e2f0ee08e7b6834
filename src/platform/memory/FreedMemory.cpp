#include "platform/memory/FreedMemory.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// How often the objects are looked at while one is still held, and how long
// at most: an object held for good (a step that never ends) must not keep
// the memory of everything else closed meanwhile.
constexpr int kLookMs = 200;
constexpr int kMostLooks = 50;

}  // namespace

void ReturnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void ShareHeapPools()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kHeapPools);
#endif
}

FreedMemoryReturn::FreedMemoryReturn(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { check(); });
}

void FreedMemoryReturn::afterGone(std::vector<std::weak_ptr<const void>> held)
{
    for (std::weak_ptr<const void>& object : held)
        held_.push_back(std::move(object));
    waits_ = 0;
    // A zero wait first: deferred deletions queued by the close run before it.
    if (!timer_.isActive())
        timer_.start(0);
}

void FreedMemoryReturn::check()
{
    if (returning_) {
        again_ = true;
        return;
    }
    held_.erase(std::remove_if(held_.begin(), held_.end(),
                               [](const std::weak_ptr<const void>& object) { return object.expired(); }),
                held_.end());
    if (!held_.empty() && ++waits_ < kMostLooks) {
        timer_.start(kLookMs);
        return;
    }
    held_.clear();
    waits_ = 0;
    returning_ = true;
    jobs_.run([this](const BackgroundJobs::Job& job) {
        ReturnFreedMemory();
        job.post([this] {
            returning_ = false;
            if (onReturned)
                onReturned();
            if (again_) {
                again_ = false;
                if (!timer_.isActive())
                    timer_.start(0);
            }
        });
    });
}

FreedMemoryReturn& ProgramFreedMemoryReturn()
{
    static QPointer<FreedMemoryReturn> program;
    if (!program)
        program = new FreedMemoryReturn(QCoreApplication::instance());
    return *program;
}
