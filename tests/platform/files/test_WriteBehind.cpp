#include "platform/files/WriteBehind.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::TempDir;

namespace {

std::string contentOf(const std::string& path) {
    std::string s;
    readWholeFile(path, s);
    return s;
}

}  // namespace

// Writes run in the order given (the last to a path wins), finish() waits
// for all of them, and a file already holding its bytes is not written.
TEST(WriteBehind, WritesInOrderAndFinishWaitsForAll) {
    TempDir dir;
    writeFileAtomic(dir.path() + "same.txt", "kept\r\n");
    WriteBehind writes;
    for (int i = 0; i < 50; ++i)
        writes.write(dir.path() + "a.txt", "round " + std::to_string(i), FileFlush::NoSync, "a");
    writes.write(dir.path() + "b.txt", std::string(300000, 'b'), FileFlush::NoSync, "b");
    writes.write(dir.path() + "same.txt", "kept\r\n", FileFlush::NoSync, "same");
    EXPECT_TRUE(writes.finish().empty());
    EXPECT_EQ(contentOf(dir.path() + "a.txt"), "round 49");
    EXPECT_EQ(contentOf(dir.path() + "b.txt"), std::string(300000, 'b'));
    EXPECT_EQ(contentOf(dir.path() + "same.txt"), "kept\r\n");
    EXPECT_EQ(writes.unchangedCount(), 1);
    EXPECT_EQ(writes.writtenCount() + writes.unchangedCount(), 52);

    // Usable again after finish().
    writes.write(dir.path() + "a.txt", "again", FileFlush::Sync, "a");
    EXPECT_TRUE(writes.finish().empty());
    EXPECT_EQ(contentOf(dir.path() + "a.txt"), "again");
}

// A write that cannot be done is told by its tag, in queue order, and the
// writes after it still run.
TEST(WriteBehind, FailuresAreToldByTagAndTheRestIsWritten) {
    TempDir dir;
    ASSERT_TRUE(ensureFolder(dir.path() + "folder.txt"));
    WriteBehind writes;
    writes.write(dir.path() + "missing/x.txt", "x", FileFlush::NoSync, "first");
    writes.write(dir.path() + "ok.txt", "ok", FileFlush::NoSync, "ok");
    writes.write(dir.path() + "folder.txt", "y", FileFlush::NoSync, "second");
    EXPECT_EQ(writes.finish(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(contentOf(dir.path() + "ok.txt"), "ok");
    EXPECT_TRUE(writes.finish().empty());
}

// What was queued is written even when finish() is never called.
TEST(WriteBehind, DestructionWritesWhatWasQueued) {
    TempDir dir;
    {
        WriteBehind writes;
        for (int i = 0; i < 20; ++i)
            writes.write(dir.path() + std::to_string(i) + ".txt", std::to_string(i), FileFlush::NoSync, "");
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(contentOf(dir.path() + std::to_string(i) + ".txt"), std::to_string(i));
}

TEST(WriteBehind, FinishWithNothingQueuedReturnsAtOnce) {
    WriteBehind writes;
    EXPECT_TRUE(writes.finish().empty());
    EXPECT_EQ(writes.writtenCount(), 0);
}
