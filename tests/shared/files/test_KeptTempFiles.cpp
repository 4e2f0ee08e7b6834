// The names of the temporary folder's files that outlive the exit, kept in
// a list file so that later runs keep them too.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "shared/files/KeptTempFiles.h"
#include "support/TestSupport.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class KeptTempFilesTest : public ::testing::Test {
protected:
    testsupport::TempDir root;
    const std::string list = root.file("conf/KeptTempFiles.txt");
    const std::string temp = root.file("temp/");

    void SetUp() override
    {
        writeFile(temp + "Edit-1.txt", "one");
        writeFile(temp + "Edit-2.txt", "two");
        ASSERT_EQ(::mkdir(root.file("conf").c_str(), 0755), 0);
    }
    // The names in memory only again, as before any list was opened.
    void TearDown() override { openKeptTempFiles("", ""); }
};

// Each change is in the list at once; the next run starts from it.
TEST_F(KeptTempFilesTest, WhatIsKeptIsKeptByTheNextRunUntilItIsTakenBack)
{
    ASSERT_TRUE(openKeptTempFiles(list, temp));
    EXPECT_TRUE(keptTempFiles().empty()) << "no list yet";
    EXPECT_TRUE(keptTempFilesKnown());
    EXPECT_TRUE(keepTempFile("Edit-1.txt"));
    EXPECT_TRUE(keepTempFile("Edit-2.txt"));
    EXPECT_TRUE(keepTempFile("Edit-2.txt"));
    EXPECT_EQ(readFile(list), "Edit-1.txt\r\nEdit-2.txt\r\n");
    releaseTempFile("Edit-2.txt");
    EXPECT_EQ(readFile(list), "Edit-1.txt\r\n");

    // The next run, as after a crash: nothing was written at an exit.
    ASSERT_TRUE(openKeptTempFiles(list, temp));
    EXPECT_EQ(keptTempFiles(), (std::set<std::string>{"Edit-1.txt"}));
    EXPECT_TRUE(isTempFileKept("Edit-1.txt"));
    EXPECT_FALSE(isTempFileKept("Edit-2.txt"));
    EXPECT_TRUE(saveKeptTempFiles());
}

// A name whose file is gone (the reader removed it), and a line that names
// no file of the folder, are forgotten at the start, in the list too.
TEST_F(KeptTempFilesTest, NamesOfFilesNoLongerThereAreForgottenAtTheStart)
{
    writeFile(list, "Edit-1.txt\r\nEdit-9.txt\r\n../Edit-2.txt\r\n\r\n.\r\nsub/Edit-1.txt\r\n");
    ASSERT_TRUE(openKeptTempFiles(list, temp));
    EXPECT_EQ(keptTempFiles(), (std::set<std::string>{"Edit-1.txt"}));
    EXPECT_EQ(readFile(list), "Edit-1.txt\r\n");
    // A list of names that are all there stays as it is.
    ASSERT_TRUE(openKeptTempFiles(list, temp));
    EXPECT_EQ(readFile(list), "Edit-1.txt\r\n");
}

// A list that cannot be read leaves what earlier runs kept unknown: it is
// never rewritten (that would lose their names), and the exit is told not
// to empty the folder; the names of this run are kept in memory. The exit's
// save has nothing to report: no write failed.
TEST_F(KeptTempFilesTest, AListThatCannotBeReadIsNeverRewritten)
{
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }},
        {"a folder", [&] { ASSERT_EQ(::mkdir(list.c_str(), 0755), 0); }},
        {"a file past the bound", [&] { writeFile(list, std::string((size_t(1) << 20) + 1, 'x')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::rmdir(list.c_str());
        ::unlink(list.c_str());
        c.make();
        struct stat before {};
        ASSERT_EQ(::stat(list.c_str(), &before), 0);
        EXPECT_FALSE(openKeptTempFiles(list, temp));
        EXPECT_FALSE(keptTempFilesKnown());
        EXPECT_FALSE(keepTempFile("Edit-1.txt")) << "a later run may not know it";
        EXPECT_TRUE(isTempFileKept("Edit-1.txt"));
        EXPECT_TRUE(saveKeptTempFiles()) << "nothing failed to be saved";
        releaseTempFile("Edit-1.txt");
        struct stat after {};
        ASSERT_EQ(::stat(list.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
    }
    // Once it can be read again, it is known again.
    ::unlink(list.c_str());
    EXPECT_TRUE(openKeptTempFiles(list, temp));
    EXPECT_TRUE(keptTempFilesKnown());
}

// A list that cannot be written: the name is kept in this run, the keeping
// says that a later run may not know it, and the exit's save tries again.
TEST_F(KeptTempFilesTest, AListThatCannotBeWrittenIsTriedAgainAtTheExit)
{
    const std::string elsewhere = root.file("gone/KeptTempFiles.txt");
    ASSERT_TRUE(openKeptTempFiles(elsewhere, temp));
    EXPECT_FALSE(keepTempFile("Edit-1.txt"));
    EXPECT_TRUE(isTempFileKept("Edit-1.txt"));
    EXPECT_FALSE(saveKeptTempFiles());
    ASSERT_EQ(::mkdir(root.file("gone").c_str(), 0755), 0);
    EXPECT_TRUE(saveKeptTempFiles());
    EXPECT_EQ(readFile(elsewhere), "Edit-1.txt\r\n");
}

}  // namespace
