#pragma once
// Whole-file writes handed to a thread of their own, so that a worker that
// fetches one list after another does not wait for the disk between them.
// Each write is atomic (writeFileAtomicUnlessSame: a file that already holds
// the bytes is left alone), and the writes run in the order given.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/AtomicFile.h"

class WriteBehind {
public:
    WriteBehind() = default;
    // Finishes the writes still queued.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Queues bytes for path; tag is what finish() gives back when the write
    // fails. The folder of path must exist.
    void write(std::string path, std::string bytes, FileFlush flush, std::string tag);

    // Waits until every queued write has run; the tags of those that failed,
    // in the order they were queued. Writes may be queued again afterwards.
    std::vector<std::string> finish();

    // Writes that changed a file, and writes left out because the file held
    // the bytes already, since the start.
    int writtenCount() const;
    int unchangedCount() const;

private:
    struct Job {
        std::string path;
        std::string bytes;
        FileFlush flush;
        std::string tag;
    };
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool closing_ = false;
    std::vector<std::string> failed_;
    int written_ = 0;
    int unchanged_ = 0;
    std::thread thread_;
};
