#pragma once

#include <mutex>
#include <unordered_set>

// The objects of one kind alive right now, so that a command can reach them
// all (a stop that ends every running fetch of that kind). Objects add
// themselves when made and remove themselves when freed, on any thread.
template <class T>
class LiveSet {
public:
    void add(T* item)
    {
        std::lock_guard lock(mutex_);
        items_.insert(item);
    }
    void remove(T* item)
    {
        std::lock_guard lock(mutex_);
        items_.erase(item);
    }
    // Calls fn on each, under the lock: an object cannot be freed meanwhile,
    // so fn must not wait on one of them ending.
    template <class Fn>
    void forEach(Fn&& fn)
    {
        std::lock_guard lock(mutex_);
        for (T* item : items_)
            fn(item);
    }

private:
    std::mutex mutex_;
    std::unordered_set<T*> items_;
};
