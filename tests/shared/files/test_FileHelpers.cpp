/*
 * Exercises moving, listing and resource loading on real files in temporary folders. Moves are
 * judged by a return code, zero for success, and by what is on disk afterwards. Listings are
 * compared as exact text, so file times and the time zone are pinned first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/time.h>

#include "shared/files/FileHelpers.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Sets access and modification time alike. The ASSERT leaves only this helper, so a test goes on
// after a failure here, though it is marked as failed.
void setMtime(const std::string& path, time_t t)
{
    const timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

// Runs the body with TZ=UTC, restoring the old zone after.
class UtcZone {
public:
    UtcZone()
    {
        if (const char* old = std::getenv("TZ")) {
            // An unset TZ and an empty one are different states, so the flag records which to
            // restore.
            had_ = true;
            old_ = old;
        }
        setenv("TZ", "UTC", 1);
        // The C library takes up a changed TZ through tzset, so it is called after the change and
        // again after the restore.
        tzset();
    }
    ~UtcZone()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST(FileHelpers, MoveFolderToANewPlaceDropsTrailingSlashes)
{
    TempDir dir;
    fs::create_directories(dir.file("log/old.host/board"));
    writeFile(dir.file("log/old.host/board/1.dat"), "one");
    writeFile(dir.file("log/old.host/board/1.idx"), "idx");

    // The parent log/new.host does not exist yet, so the move has to create it as well.
    EXPECT_EQ(MoveFileShell(dir.file("log/old.host/board/"), dir.file("log/new.host/board//")), 0);
    EXPECT_FALSE(fileExists(dir.file("log/old.host/board")));
    EXPECT_EQ(readFile(dir.file("log/new.host/board/1.dat")), "one");
    EXPECT_EQ(readFile(dir.file("log/new.host/board/1.idx")), "idx");
}

TEST(FileHelpers, MoveFolderMergesIntoAnExistingOne)
{
    TempDir dir;
    fs::create_directories(dir.file("from/sub"));
    fs::create_directories(dir.file("to/sub"));
    // 1.dat is in both folders and the moved one wins; files that only the target has are kept,
    // also inside the shared subfolder.
    writeFile(dir.file("from/1.dat"), "new");
    writeFile(dir.file("from/sub/a.txt"), "a-new");
    writeFile(dir.file("to/1.dat"), "old");
    writeFile(dir.file("to/2.dat"), "kept");
    writeFile(dir.file("to/sub/b.txt"), "b");

    EXPECT_EQ(MoveFileShell(dir.file("from"), dir.file("to")), 0);
    EXPECT_FALSE(fileExists(dir.file("from")));
    EXPECT_EQ(readFile(dir.file("to/1.dat")), "new");
    EXPECT_EQ(readFile(dir.file("to/2.dat")), "kept");
    EXPECT_EQ(readFile(dir.file("to/sub/a.txt")), "a-new");
    EXPECT_EQ(readFile(dir.file("to/sub/b.txt")), "b");
}

TEST(FileHelpers, MoveFileShellFailures)
{
    TempDir dir;
    fs::create_directories(dir.file("src/inner"));
    writeFile(dir.file("src/x.dat"), "x");
    writeFile(dir.file("file.txt"), "f");

    // Any non-zero code will do for these. The cases run one after another on the same files, so
    // each relies on the earlier failures having changed nothing, which the reads after the loop
    // confirm.
    struct {
        std::string from;
        std::string to;
    } cases[] = {
        {dir.file("missing"), dir.file("elsewhere")},
        {dir.file("src"), dir.file("src/")},                 // onto itself
        {dir.file("src"), dir.file("src/inner/deeper")},     // into itself
        {dir.file("src"), dir.file("file.txt")},             // folder onto a file
        {dir.file("file.txt"), dir.file("src")},             // file onto a folder
        {"", dir.file("x")},
        {dir.file("src"), "/"},
    };
    for (const auto& c : cases)
        EXPECT_NE(MoveFileShell(c.from, c.to), 0) << c.from << " -> " << c.to;
    EXPECT_EQ(readFile(dir.file("src/x.dat")), "x");
    EXPECT_EQ(readFile(dir.file("file.txt")), "f");
}

TEST(FileHelpers, ListFilesRecursive)
{
    // The listing prints local time, so the zone is fixed for the whole test.
    UtcZone utc;
    TempDir dir;
    const std::string folder = dir.file("logs/");
    fs::create_directories(folder + "sub");
    writeFile(folder + "a.dat", std::string(120, 'x'));
    writeFile(folder + "sub/b.dat", std::string(30, 'y'));
    // In UTC, 1000000000 seconds is 2001/09/09 01:46:40, and 86400, exactly one day, is 1970/01/02
    // 00:00:00.
    setMtime(folder + "a.dat", 1000000000);
    setMtime(folder + "sub/b.dat", 86400);

    // Both outputs start with something in them, to show that the function appends to the text and
    // adds to the total: 5 + 120 + 30 = 155.
    std::string out = "kept\n";
    int64_t total = 5;
    ListFilesRecursive(folder, out, total);
    EXPECT_EQ(out,
              "kept\n"
              "2001/09/09 01:46:40\t120\t" + folder + "a.dat\n"
              "1970/01/02 00:00:00\t30\t" + folder + "sub/b.dat\n");
    EXPECT_EQ(total, 5 + 120 + 30);
}

TEST(FileHelpers, ListFilesRecursiveSkipsWhatItCannotList)
{
    TempDir dir;
    std::string out;
    int64_t total = 0;
    ListFilesRecursive(dir.file("missing/"), out, total);
    EXPECT_EQ(out, "");
    EXPECT_EQ(total, 0);

    // A link back to the folder itself is not followed (no endless walk);
    // hidden files are listed.
    const std::string folder = dir.file("loop/");
    fs::create_directories(folder);
    writeFile(folder + ".hidden", "h");
    fs::create_directory_symlink(folder, folder + "self");
    ListFilesRecursive(folder, out, total);
    EXPECT_EQ(out.find("self"), std::string::npos);
    EXPECT_NE(out.find(folder + ".hidden\n"), std::string::npos);
    // Only the single byte of .hidden is counted; the link adds neither a line nor a size.
    EXPECT_EQ(total, 1);
}

TEST(FileHelpers, LoadTextResourceMissingIsEmpty)
{
    EXPECT_EQ(LoadTextResource("NO_SUCH_RESOURCE"), "");
    // A name with path steps gives empty text, just as an unknown name does.
    EXPECT_EQ(LoadTextResource("../../etc/passwd"), "");
}

}  // namespace
