#pragma once
// Blocks of memory for the many small strings a long log is cut into.
//
// A 16 MB log is some seventy thousand lines, each a string of its own. Taken
// one by one from the heap, their bytes land on four thousand fresh small
// pages, and on some machines (a virtual machine whose page tables are kept
// by the host) each first touch of a page costs more than the copy of the
// line itself. While a BulkAllocScope lives on a thread, the small blocks that
// thread asks of new are cut one after another from blocks of 2 MB, offered to
// the system in large pages: a whole block faults in at once. Such memory is
// freed by delete as any other (from any thread); a block is given back to the
// system once everything cut from it is freed and its thread has moved on to
// another block (or ended, or called endBulkBlock).
//
// Freed room inside a block is not used again before the whole block is
// free, so this is only for many objects made together that mostly go
// together: the lines of one answer.
#include <cstddef>

class BulkAllocScope {
public:
    // on: whether this scope takes from the blocks (false: a scope that does
    // nothing, for a caller that decides at run time).
    explicit BulkAllocScope(bool on = true);
    ~BulkAllocScope();
    BulkAllocScope(const BulkAllocScope&) = delete;
    BulkAllocScope& operator=(const BulkAllocScope&) = delete;

private:
    bool on_;
};

// Ends this thread's current block: the next bulk allocation starts a new
// one, and this one is given back as soon as what was cut from it is freed.
// A thread that has made a long log's lines calls it when it is done, so
// that the last block does not wait for the thread's end.
void endBulkBlock();

// Whether bulk blocks are used at all here (not in a build with the address
// or thread checks, whose own allocator must see every block, nor where the
// address room for them could not be had): without them a scope does nothing.
bool bulkAllocAvailable();

// Blocks now in use (given out and not yet given back), for tests and
// benchmarks.
size_t bulkBlocksInUse();
