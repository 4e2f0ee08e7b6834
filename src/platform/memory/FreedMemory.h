#pragma once
// Memory that large objects leave behind once they are freed. The C library
// keeps the pages of freed blocks in its pools (one per thread that
// allocated), ready for the next allocation, so a process that held a large
// document keeps its size long after the document went. Once such objects
// are gone the pools can give those pages back.
#include <QObject>
#include <QTimer>

#include "platform/jobs/BackgroundJobs.h"

#include <functional>
#include <memory>
#include <vector>

// Gives the system back the free pages of every pool of the allocator.
// Costs a walk over the free blocks; call it after large frees, not often.
void ReturnFreedMemory();

// How many pools the allocator keeps (ShareHeapPools).
constexpr int kHeapPools = 2;

// Sets the allocator up to keep kHeapPools pools of memory, the main
// thread's and one that every other thread shares, in place of a new one
// for each thread that allocates while the others do (up to eight a core).
// The workers and the browser engine's threads that fetch and open a long
// thread each leave pages in their pool that a few blocks still in use keep
// after its tab has closed, which ReturnFreedMemory cannot give back: fewer
// pools, fewer such pages. Call it at the start of the program, before any
// thread is made: pools made before stay.
void ShareHeapPools();

// Waits for objects to go, then gives their memory back: the objects of a
// closed tab may outlive its closing for a while (a step still holding the
// thread, a page whose deletion the toolkit defers). Several requests close
// together are served by one return. The return runs on a thread of its
// own: after a long thread it walks a large heap for tens of milliseconds,
// which the window would otherwise spend frozen.
class FreedMemoryReturn : public QObject {
public:
    explicit FreedMemoryReturn(QObject* parent = nullptr);

    // Once every object in held has gone, and the events queued by now have
    // run, the free pages are given back.
    void afterGone(std::vector<std::weak_ptr<const void>> held);

    // The objects still held at the last look, and a call after each
    // return (the tests wait on them).
    size_t waitingFor() const { return held_.size(); }
    std::function<void()> onReturned;

private:
    void check();

    BackgroundJobs jobs_;
    bool returning_ = false;  // a return runs
    bool again_ = false;      // asked for while one ran
    QTimer timer_;
    std::vector<std::weak_ptr<const void>> held_;
    int waits_ = 0;
};

// The program's one return for memory that no object of its own waits on
// (the text a long document passed through on its way to a page): given
// back on its thread, as the tabs' returns are.
FreedMemoryReturn& ProgramFreedMemoryReturn();
