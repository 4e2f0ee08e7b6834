#include "platform/files/AtomicFile.h"
#include "platform/files/IniFile.h"
#include "platform/files/StringList.h"

#include "support/TestSupport.h"

#include <QByteArrayView>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <dirent.h>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::TempDir;

namespace {

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Runs body in a child whose files may grow to limit bytes and no further
// (a full disk, as its writes see it), so that the limit and the ignored
// signal stay there: true when body returned true.
bool inChildWithFileLimit(rlim_t limit, const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit bound{};
        bound.rlim_cur = bound.rlim_max = limit;
        if (setrlimit(RLIMIT_FSIZE, &bound) != 0) _exit(3);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(AtomicFile, WritesReplacesAndLeavesNoTemporaryFile) {
    // Flushed or not (a cache), the file is replaced whole through a rename.
    for (const FileFlush flush : {FileFlush::Sync, FileFlush::NoSync}) {
        TempDir dir;
        const std::string path = dir.file("a.txt");
        testsupport::writeFile(path, "old");
        chmod(path.c_str(), 0640);
        ASSERT_TRUE(writeFileAtomic(path, std::string("one\0two", 7), flush));
        std::string got;
        ASSERT_TRUE(readWholeFile(path, got));
        EXPECT_EQ(got, std::string("one\0two", 7));
        EXPECT_EQ(modeOf(path), 0640u);
        ASSERT_TRUE(writeFileAtomic(path, "", flush));
        ASSERT_TRUE(readWholeFile(path, got));
        EXPECT_EQ(got, "");
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"a.txt"});
        EXPECT_FALSE(writeFileAtomic(dir.file("none/a.txt"), "x", flush));
    }
}

TEST(AtomicFile, KeepsPermissionBitsOfTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("p.txt");
    testsupport::writeFile(path, "old");
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(writeFileAtomic(path, "new"));
    EXPECT_EQ(modeOf(path), 0640u);
    ASSERT_TRUE(writeFileAtomicWithMode(dir.file("s.txt"), "secret", 0600));
    EXPECT_EQ(modeOf(dir.file("s.txt")), 0600u);
}

TEST(AtomicFile, FailureLeavesOldStateWhole) {
    TempDir dir;
    ASSERT_TRUE(ensureFolder(dir.file("sub")));
    testsupport::writeFile(dir.file("sub/keep.txt"), "keep");
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"missing folder", dir.file("none/a.txt")},
        {"target is a folder", dir.file("sub")},
        {"parent is a file", dir.file("sub/keep.txt/a.txt")},
        {"empty path", ""},
    };
    for (const auto& c : cases) EXPECT_FALSE(writeFileAtomic(c.path, "x")) << c.name;
    EXPECT_EQ(testsupport::readFile(dir.file("sub/keep.txt")), "keep");
    EXPECT_EQ(folderEntries(dir.file("sub")), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"sub"});
}

TEST(AtomicFile, FailureInReadOnlyFolderKeepsOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    ASSERT_TRUE(ensureFolder(dir.file("ro")));
    const std::string path = dir.file("ro/f.txt");
    testsupport::writeFile(path, "old");
    chmod(dir.file("ro").c_str(), 0555);
    EXPECT_FALSE(writeFileAtomic(path, "new"));
    chmod(dir.file("ro").c_str(), 0755);
    EXPECT_EQ(testsupport::readFile(path), "old");
}

TEST(AtomicFile, ReadFailsForMissingFileAndFolder) {
    TempDir dir;
    std::string out = "stale";
    EXPECT_FALSE(readWholeFile(dir.file("none"), out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(readWholeFile(dir.path(), out));
}

// A bounded read takes a regular file up to the bound and says when one is
// longer; a pipe or a folder is refused without a wait.
TEST(AtomicFile, ReadUpToABoundTakesOnlyRegularFilesWithinIt) {
    TempDir dir;
    testsupport::writeFile(dir.file("four"), "1234");
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        size_t bound;
        bool read;
        bool tooLarge;
    } cases[] = {
        {"four", 4, true, false}, {"four", 3, false, true}, {"none", 4, false, false},
        {"pipe", 4, false, false}, {"", 4, false, false},  // the folder itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " within " + std::to_string(c.bound));
        std::string out = "stale";
        bool tooLarge = !c.tooLarge;
        EXPECT_EQ(readFileUpTo(dir.file(c.name), c.bound, out, &tooLarge), c.read);
        EXPECT_EQ(out, c.read ? "1234" : "");
        EXPECT_EQ(tooLarge, c.tooLarge);
    }
}

namespace {

// Runs read in a thread of its own and says whether it ended by itself
// within the liveness bound. One that waits on the pipe at pipePath instead
// is let go by a writer opening the pipe and leaving it at once, so that a
// failing test still ends.
bool endsWithoutWaitingOn(const std::string& pipePath, const std::function<void()>& read) {
    auto done = std::async(std::launch::async, read);
    if (done.wait_for(std::chrono::milliseconds(testsupport::kLiveness)) == std::future_status::ready) return true;
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int fd = ::open(pipePath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
    return false;
}

}  // namespace

// The program's own files (lists, settings, a thread's index and memo, its
// log) are read only where a regular file holds the name: a pipe is never
// waited on and a device never read, whether it stands at the name or a
// link there leads to it; a file past the bound of the small ones reads as
// unreadable. Each such name stays as it was.
TEST(AtomicFile, OwnFilesAreReadOnlyFromPlainFilesWithinTheirBound) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.file("pipe"), dir.file("link to a pipe"));
    std::filesystem::create_symlink("/dev/null", dir.file("link to a device"));
    // Sparse: it takes no room on the disk.
    testsupport::writeFile(dir.file("huge"), "a=b\r\n");
    ASSERT_EQ(::truncate(dir.file("huge").c_str(), static_cast<off_t>(kOwnFileMaxBytes) + 1), 0);

    const struct {
        const char* reader;
        std::function<bool(const std::string&)> reads;
        bool bounded;
    } readers[] = {
        {"the whole of a log", [](const std::string& p) { std::string out; return readWholeFile(p, out) || !out.empty(); },
         false},
        {"a list", [](const std::string& p) { StringList l; return l.loadFromFile(p) || !l.empty(); }, true},
        {"the first lines of a history",
         [](const std::string& p) { StringList l; return l.loadFirstLinesFromFile(p, 20) || !l.empty(); }, false},
        {"a settings file", [](const std::string& p) { IniFile ini(p); return ini.loaded(); }, true},
    };
    for (const auto& r : readers) {
        for (const char* name : {"pipe", "link to a pipe", "link to a device", "huge"}) {
            if (std::string(name) == "huge" && !r.bounded) continue;
            SCOPED_TRACE(std::string(r.reader) + " at " + name);
            bool read = true;
            EXPECT_TRUE(endsWithoutWaitingOn(dir.file("pipe"), [&] { read = r.reads(dir.file(name)); }));
            EXPECT_FALSE(read);
        }
    }
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(dir.file("pipe"))));
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(dir.file("link to a device"))));
    EXPECT_EQ(std::filesystem::file_size(dir.file("huge")), kOwnFileMaxBytes + 1);
}

TEST(AtomicFile, EnsureFolderMakesTheWholePath) {
    TempDir dir;
    EXPECT_TRUE(ensureFolder(dir.file("a/b/c/")));
    EXPECT_TRUE(ensureFolder(dir.file("a/b/c")));  // already there
    testsupport::writeFile(dir.file("f"), "");
    EXPECT_FALSE(ensureFolder(dir.file("f/g")));
    EXPECT_FALSE(ensureFolder(""));
}

TEST(AtomicFile, TempNamesAreOnlyOurOwn) {
    struct Case {
        const char* name;
        bool temp;
    };
    const Case cases[] = {
        {".zavel2~1100000001.dat.tmpAb3XyZ", true},
        {".zavel2~GetResList.txt.tmp000000", true},
        {".zavel2~x.tmpabcdef", true},
        {".zavel2~1100000001.dat", false},
        {".zavel2~notes.tmp", false},
        {".zavel2~a.tmpabcde", false},
        {".zavel2~a.tmpabcdefg", false},
        {".zavel2~a.tmpabc-de", false},
        {".zavel2~.tmpabcdef", false},
        {".zavel2~a.TMPabcdef", false},
        // Another program's files that end the same way are never ours.
        {"holiday.tmp2024ab", false},
        {"1100000001.dat.tmpAb3XyZ", false},
        {"zavel2~x.tmpabcdef", false},
        {".zavel2x.tmpabcdef", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isAtomicTempName(c.name), c.temp) << c.name;
}

TEST(AtomicFile, LeftoverTempFilesAreRemovedInEveryFolderBelow) {
    TempDir dir;
    testsupport::writeFile(dir.file("log/h/b/1.dat"), "log");
    testsupport::writeFile(dir.file("log/h/b/.zavel2~1.dat.tmpAbC123"), "half");
    testsupport::writeFile(dir.file("log/h/b/.zavel2~2.idx.tmpzzzzzz"), "half");
    testsupport::writeFile(dir.file("log/notes.tmp"), "mine");
    testsupport::writeFile(dir.file("log/notes.tmpAbC123"), "someone else's");
    testsupport::writeFile(dir.file("elsewhere/.zavel2~3.dat.tmpQQQQQQ"), "outside");
    ASSERT_EQ(::mkdir(dir.file("log/.zavel2~folder.tmpabcdef").c_str(), 0755), 0);
    // A link to a folder outside is not followed.
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("log/link").c_str()), 0);

    EXPECT_EQ(removeAtomicTempFiles(dir.file("log")), 2);
    EXPECT_EQ(folderEntries(dir.file("log/h/b")), std::vector<std::string>{"1.dat"});
    EXPECT_TRUE(testsupport::fileExists(dir.file("log/notes.tmp")));
    EXPECT_TRUE(testsupport::fileExists(dir.file("log/notes.tmpAbC123")));
    EXPECT_TRUE(testsupport::fileExists(dir.file("elsewhere/.zavel2~3.dat.tmpQQQQQQ")));
    struct stat st {};
    EXPECT_EQ(::stat(dir.file("log/.zavel2~folder.tmpabcdef").c_str(), &st), 0);
    EXPECT_EQ(removeAtomicTempFiles(dir.file("missing")), 0);
}

namespace {

struct FileId {
    ino_t inode = 0;
    bool exists = false;
};

FileId idOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return {st.st_ino, true};
}

}  // namespace

// A file that already holds the bytes is not replaced (same inode, nothing
// written); any other content, or no file, is written atomically.
TEST(AtomicFile, UnlessSameLeavesAFileWithTheSameBytesAlone) {
    TempDir dir;
    const std::string path = dir.path() + "list.txt";
    struct Case {
        const char* name;
        std::string before;  // "" with exists false: no file
        bool exists;
        std::string bytes;
        bool written;
    };
    const Case cases[] = {
        {"no file yet", "", false, "a\r\nb\r\n", true},
        {"the same bytes", "a\r\nb\r\n", true, "a\r\nb\r\n", false},
        {"same size, one byte differs", "a\r\nb\r\n", true, "a\r\nc\r\n", true},
        {"longer", "a\r\n", true, "a\r\nb\r\n", true},
        {"shorter", "a\r\nb\r\n", true, "a\r\n", true},
        {"an empty file and no bytes", "", true, "", false},
        {"a long file differing only at its end", std::string(200000, 'x') + "1", true,
         std::string(200000, 'x') + "2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path.c_str());
        if (c.exists) {
            ASSERT_TRUE(writeFileAtomic(path, c.before));
        }
        const FileId before = idOf(path);
        bool written = !c.written;
        ASSERT_TRUE(writeFileAtomicUnlessSame(path, c.bytes, FileFlush::NoSync, &written));
        EXPECT_EQ(written, c.written);
        std::string now;
        ASSERT_TRUE(readWholeFile(path, now));
        EXPECT_EQ(now, c.bytes);
        if (!c.written) {
            EXPECT_EQ(idOf(path).inode, before.inode);
        }
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"list.txt"});
    }
}

// A pipe where the file is written (a list kept behind a patrol) is not
// waited on to compare: the file replaces it, as any write replaces what is
// at its name.
TEST(AtomicFile, UnlessSameReplacesAPipeWithoutWaitingOnIt) {
    TempDir dir;
    const std::string path = dir.file("subject.txt");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    bool ok = false, written = false;
    EXPECT_TRUE(endsWithoutWaitingOn(path, [&] { ok = writeFileAtomicUnlessSame(path, "x", FileFlush::NoSync, &written); }));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(written);
    EXPECT_EQ(testsupport::readFile(path), "x");
}

TEST(AtomicFile, UnlessSameFailsOnAFolderAndLeavesItAlone) {
    TempDir dir;
    const std::string path = dir.path() + "sub";
    ASSERT_TRUE(ensureFolder(path));
    bool written = true;
    EXPECT_FALSE(writeFileAtomicUnlessSame(path, "x", FileFlush::NoSync, &written));
    EXPECT_FALSE(written);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Written through a buffer, the file is the lines and their ends byte for
// byte, whatever their lengths against the buffer's.
TEST(AtomicFile, LinesAreWrittenAsOneText) {
    TempDir dir;
    const std::string path = dir.path() + "log.dat";
    std::vector<std::string> many;
    for (int i = 0; i < 40000; ++i) many.push_back("line " + std::to_string(i) + std::string(i % 97, 'x'));
    const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {"a", "", "b"},
        many,
        {"short", std::string((1u << 20) + 5, 'L'), "after"},
        {std::string((1u << 20) - 2, 'e'), "next"},
    };
    for (const auto& lines : cases) {
        SCOPED_TRACE(lines.size());
        std::string expected;
        for (const std::string& l : lines) expected += l + "\r\n";
        ASSERT_TRUE(writeFileAtomicLines(path, lines, "\r\n"));
        std::string now;
        ASSERT_TRUE(readWholeFile(path, now));
        EXPECT_EQ(now, expected);
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"log.dat"});
    }
    ASSERT_TRUE(ensureFolder(dir.path() + "sub"));
    EXPECT_FALSE(writeFileAtomicLines(dir.path() + "sub", {"x"}, "\n"));
}

TEST(AtomicFile, NamesUpToTheFileSystemLimitAreWritten) {
    // The temporary name adds ten bytes: a name of 246 to 255 bytes would pass
    // the limit if it were kept whole. Japanese names count three bytes a
    // character, and the shortening must not split one.
    TempDir dir;
    const std::string jp = "画像";  // 6 bytes
    const std::string names[] = {
        std::string(246, 'a'),
        std::string(251, 'b') + ".jpg",
        jp + std::string(245, 'c') + ".gif",
        std::string(1, 'd') + [&] {
            std::string s;
            while (s.size() + jp.size() <= 250) s += jp;
            return s;
        }() + ".png",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), 255u);
        ASSERT_TRUE(writeFileAtomic(dir.file(name), "pic"));
        std::string got;
        ASSERT_TRUE(readWholeFile(dir.file(name), got));
        EXPECT_EQ(got, "pic");
    }
    // Nothing but the files themselves is left.
    EXPECT_EQ(folderEntries(dir.path()).size(), std::size(names));
}

TEST(AtomicFile, OnlyOldLeftoversAreSweptFromAFolderOutsideTheRoot) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string folder = dir.file("保存した画像/");
    testsupport::writeFile(folder + "a.jpg", "pic");
    testsupport::writeFile(folder + ".zavel2~a.jpg.tmpAbC123", "half, from a killed save");
    testsupport::writeFile(folder + ".zavel2~b.jpg.tmpZZZ999", "being written now");
    testsupport::writeFile(folder + "sub/.zavel2~c.jpg.tmpQQQQQQ", "below: not this folder");
    // Another program's file that merely ends the same way.
    testsupport::writeFile(folder + "holiday.tmp2024ab", "someone else's");
    const auto now = fs::file_time_type::clock::now();
    for (const char* old : {".zavel2~a.jpg.tmpAbC123", "sub/.zavel2~c.jpg.tmpQQQQQQ", "holiday.tmp2024ab"})
        fs::last_write_time(fs::u8path(folder + old), now - std::chrono::hours(1));
    EXPECT_EQ(removeAtomicTempFilesOlderThan(folder, now - std::chrono::minutes(1)), 1);
    EXPECT_EQ(folderEntries(folder),
              (std::vector<std::string>{".zavel2~b.jpg.tmpZZZ999", "a.jpg", "holiday.tmp2024ab", "sub"}));
    EXPECT_TRUE(testsupport::fileExists(folder + "sub/.zavel2~c.jpg.tmpQQQQQQ"));
    EXPECT_EQ(removeAtomicTempFilesOlderThan(dir.file("missing/"), now), 0);
}

// The disk takes any bytes, so only the name itself shows a cut inside a
// character: what comes back is the longest whole-character beginning of
// the name within the limit.
TEST(AtomicFile, ANameIsCutAtTheEndOfACharacter) {
    const std::string jp = "画像";        // two characters of three bytes
    const std::string face = "\xF0\x9F\x98\x80";  // one character of four bytes
    struct Case {
        std::string name;
        size_t maxBytes;
        std::string cut;
    } cases[] = {
        {"abc", 3, "abc"},                  // fits: whole
        {"abcd", 3, "abc"},
        {jp, 6, jp},
        {jp, 5, "画"},                      // inside the second character
        {jp, 4, "画"},
        {jp, 3, "画"},                      // at its end
        {jp, 2, ""},                        // inside the first
        {"a" + jp, 3, "a"},
        {"a" + jp, 4, "a画"},
        {face + "x", 3, ""},
        {face + "x", 4, face},
        {"ab" + face, 5, "ab"},
        {"ab" + face, 6, "ab" + face},
        {"é" + jp, 4, "é"},                 // two bytes, then three
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " / " + std::to_string(c.maxBytes));
        const std::string got = cutDiskName(c.name, c.maxBytes);
        EXPECT_EQ(got, c.cut);
        EXPECT_LE(got.size(), c.maxBytes);
        EXPECT_TRUE(QByteArrayView(got.data(), static_cast<qsizetype>(got.size())).isValidUtf8());
    }
    // Every limit over a long Japanese name: always whole characters, never
    // one fewer than fits.
    std::string name;
    for (int i = 0; i < 30; ++i) name += (i % 3 == 0 ? face : jp);
    for (size_t limit = 0; limit <= name.size(); ++limit) {
        SCOPED_TRACE(limit);
        const std::string got = cutDiskName(name, limit);
        ASSERT_EQ(name.compare(0, got.size(), got), 0);
        ASSERT_TRUE(QByteArrayView(got.data(), static_cast<qsizetype>(got.size())).isValidUtf8());
        ASSERT_LE(got.size(), limit);
        ASSERT_GT(got.size() + 4, limit);  // no character of four bytes more would have fitted
    }
}

// A leftover of another user in a shared folder is theirs: the sweep takes
// only this user's own.
TEST(AtomicFile, TheSweepLeavesOtherUsersLeftoversAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string folder = dir.file("shared/");
    testsupport::writeFile(folder + ".zavel2~mine.jpg.tmpAbC123", "mine, from a killed save");
    testsupport::writeFile(folder + ".zavel2~theirs.jpg.tmpXyZ789", "another user's");
    ASSERT_EQ(::chown((folder + ".zavel2~theirs.jpg.tmpXyZ789").c_str(), 65534, 65534), 0);
    const auto now = fs::file_time_type::clock::now();
    for (const char* old : {".zavel2~mine.jpg.tmpAbC123", ".zavel2~theirs.jpg.tmpXyZ789"})
        fs::last_write_time(fs::u8path(folder + old), now - std::chrono::hours(1));
    EXPECT_EQ(removeAtomicTempFilesOlderThan(folder, now - std::chrono::minutes(1)), 1);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{".zavel2~theirs.jpg.tmpXyZ789"});
}

namespace {
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}
}  // namespace

// Lines after those a file holds go after them; a file that holds anything
// else is only read, and left for a whole rewrite.
TEST(AtomicFile, LinesAfterThoseTheFileHoldsAreAppended) {
    const std::vector<std::string> lines = {"one", "", "three", "four"};
    struct Case {
        const char* name;
        std::string held;  // the file's bytes before
        AppendOutcome outcome;
    };
    const Case cases[] = {
        {"the first lines", "one\r\n\r\n", AppendOutcome::Appended},
        {"the first line", "one\r\n", AppendOutcome::Appended},
        {"every line", "one\r\n\r\nthree\r\nfour\r\n", AppendOutcome::Same},
        {"a last line cut short", "one\r\n\r\nthr", AppendOutcome::NotAPrefix},
        {"a last line without its end", "one\r\n\r\nthree", AppendOutcome::NotAPrefix},
        {"a line changed", "one\r\n\r\nthrEe\r\n", AppendOutcome::NotAPrefix},
        {"line feeds only", "one\n\n", AppendOutcome::NotAPrefix},
        {"more lines than given", "one\r\n\r\nthree\r\nfour\r\nfive\r\n", AppendOutcome::NotAPrefix},
        {"nothing", "", AppendOutcome::NotAPrefix},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("k.dat");
        testsupport::writeFile(path, c.held);
        chmod(path.c_str(), 0640);
        const ino_t before = inodeOf(path);
        EXPECT_EQ(appendLinesAfterPrefix(path, lines, "\r\n"), c.outcome);
        // The same file, never replaced; only an append changes it.
        EXPECT_EQ(inodeOf(path), before);
        EXPECT_EQ(modeOf(path), 0640u);
        EXPECT_EQ(testsupport::readFile(path),
                  c.outcome == AppendOutcome::Appended ? "one\r\n\r\nthree\r\nfour\r\n" : c.held);
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"k.dat"});
    }
}

// A link, a second name, a pipe or a folder at the name is never written
// through nor waited on; nothing at all is no prefix.
TEST(AtomicFile, AnAppendGoesOnlyIntoAPlainFileOfItsOwn) {
    const std::vector<std::string> lines = {"a", "b"};
    TempDir dir;
    testsupport::writeFile(dir.file("target"), "a\r\n");
    ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    testsupport::writeFile(dir.file("twice"), "a\r\n");
    ASSERT_EQ(link(dir.file("twice").c_str(), dir.file("twice2").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_TRUE(ensureFolder(dir.file("folder")));
    for (const char* name : {"link", "twice", "fifo", "folder", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(appendLinesAfterPrefix(dir.file(name), lines, "\r\n"), AppendOutcome::NotAPrefix);
    }
    EXPECT_EQ(testsupport::readFile(dir.file("target")), "a\r\n");
    EXPECT_EQ(testsupport::readFile(dir.file("twice2")), "a\r\n");
}

// An append that cannot be written whole (here the file may grow no further)
// is cut back: the file holds what it held, and the failure is told.
TEST(AtomicFile, AnAppendThatFailsLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string path = dir.file("k.dat");
    testsupport::writeFile(path, "first\r\n");
    const std::vector<std::string> lines = {"first", std::string(64 * 1024, 'x'), "third"};
    EXPECT_TRUE(inChildWithFileLimit(16 * 1024, [&] {
        return appendLinesAfterPrefix(path, lines, "\r\n") == AppendOutcome::Failed;
    }));
    EXPECT_EQ(testsupport::readFile(path), "first\r\n");
    EXPECT_EQ(appendLinesAfterPrefix(path, lines, "\r\n"), AppendOutcome::Appended);
    EXPECT_EQ(testsupport::readFile(path), "first\r\n" + lines[1] + "\r\nthird\r\n");
}

// A long log is compared a piece at a time: lines that cross from one piece
// into the next, and a difference deep inside, count as in a short one.
TEST(AtomicFile, ALongFileIsComparedWholeAcrossItsPieces) {
    std::vector<std::string> lines;
    for (int i = 0; i < 400; ++i) lines.push_back(std::string(9000 + i, static_cast<char>('a' + i % 26)));
    std::string held;
    for (int i = 0; i < 300; ++i) held += lines[static_cast<size_t>(i)] + "\r\n";
    std::string all = held;
    for (int i = 300; i < 400; ++i) all += lines[static_cast<size_t>(i)] + "\r\n";
    TempDir dir;
    const std::string path = dir.file("long.dat");

    testsupport::writeFile(path, held);
    EXPECT_EQ(appendLinesAfterPrefix(path, lines, "\r\n"), AppendOutcome::Appended);
    EXPECT_TRUE(testsupport::readFile(path) == all);
    EXPECT_EQ(appendLinesAfterPrefix(path, lines, "\r\n"), AppendOutcome::Same);

    // One byte changed past the first piece, and a line end that lost its CR.
    std::string changed = held;
    changed[(size_t(1) << 20) + 7] ^= 1;
    std::string lf = held;
    lf.erase(lf.size() / 2 + lf.substr(lf.size() / 2).find("\r\n"), 1);
    for (const std::string& bytes : {changed, lf}) {
        testsupport::writeFile(path, bytes);
        EXPECT_EQ(appendLinesAfterPrefix(path, lines, "\r\n"), AppendOutcome::NotAPrefix);
        EXPECT_TRUE(testsupport::readFile(path) == bytes);
    }
}

namespace {

// Lines of every kind a log has: short ones kept inside their string, long
// ones, and one longer than a piece the draft hands its writer.
std::vector<std::string> draftLines(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        if (i % 97 == 3)
            lines.push_back(i % 2 ? "" : "short " + std::to_string(i));
        else if (i == count / 2)
            lines.push_back(std::string((size_t(1) << 20) + 5, 'L'));
        else
            lines.push_back(std::string(200 + i % 300, static_cast<char>('a' + i % 26)));
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\r\n";
    return all;
}

}  // namespace

// A log written while it comes ends as the same file a whole write gives,
// appears only when put in place, and leaves nothing beside it.
TEST(LineFileDraft, LinesAddedAsTheyComeArePutInPlaceAsAWholeWriteWouldBe) {
    TempDir dir;
    const std::string path = dir.file("1100000001.dat");
    std::vector<std::string> lines = draftLines(12000);
    const std::string expected = joined(lines);
    std::unique_ptr<LineFileDraft> draft = LineFileDraft::begin(path, "\r\n");
    ASSERT_TRUE(draft);
    std::vector<std::string> held;
    for (size_t from = 0; from < lines.size();) {
        const size_t to = std::min(lines.size(), from + 1 + from / 3);
        std::vector<std::string> batch(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(from)),
                                       std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(to)));
        draft->add(batch);
        held.insert(held.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
        from = to;
    }
    EXPECT_EQ(draft->lineCount(), held.size());
    // Only the temporary file so far, under a name the start-up sweep knows.
    const std::vector<std::string> during = folderEntries(dir.path());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(isAtomicTempName(during[0]));
    // The list the lines were moved into, as the thread takes them.
    const std::vector<std::string> taken = std::move(held);
    ASSERT_TRUE(draft->holds(taken));
    ASSERT_TRUE(draft->commit());
    EXPECT_TRUE(testsupport::readFile(path) == expected);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(modeOf(path), 0666u & ~mask);
    draft.reset();
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"1100000001.dat"});
}

// The draft stands for the lines only while they are the very ones added.
TEST(LineFileDraft, HoldsOnlyTheVeryLinesAdded) {
    TempDir dir;
    std::vector<std::string> lines = draftLines(400);
    auto draft = LineFileDraft::begin(dir.file("a.dat"), "\r\n");
    ASSERT_TRUE(draft);
    draft->add(lines);
    EXPECT_TRUE(draft->holds(lines));
    struct Case {
        const char* what;
        std::function<void(std::vector<std::string>&)> change;
    } cases[] = {
        {"the last line dropped", [](std::vector<std::string>& l) { l.pop_back(); }},
        {"a line more", [](std::vector<std::string>& l) { l.push_back("x"); }},
        {"a long line in another string", [](std::vector<std::string>& l) { l[10] = std::string(l[10]); }},
        {"a long line cut", [](std::vector<std::string>& l) { l[10].resize(l[10].size() - 1); }},
        {"a short line changed", [](std::vector<std::string>& l) { l[100][0] ^= 1; }},
        {"two lines swapped", [](std::vector<std::string>& l) { std::swap(l[20], l[21]); }},
    };
    for (const Case& c : cases) {
        std::vector<std::string> other = lines;
        // The copy's long lines are other strings: the copy is not held.
        EXPECT_FALSE(draft->holds(other)) << c.what;
        std::vector<std::string> moved = std::move(lines);
        c.change(moved);
        EXPECT_FALSE(draft->holds(moved)) << c.what;
        lines = std::move(other);
        draft = LineFileDraft::begin(dir.file("a.dat"), "\r\n");
        ASSERT_TRUE(draft);
        draft->add(lines);
        ASSERT_TRUE(draft->holds(lines)) << c.what;
    }
}

// A draft never put in place leaves nothing; one put over a file replaces
// it with its bits kept; one whose target is a folder fails and leaves it.
TEST(LineFileDraft, WhatIsAtTheTargetIsReplacedOnlyByACommit) {
    TempDir dir;
    const std::string path = dir.file("k.dat");
    testsupport::writeFile(path, "old\r\n");
    chmod(path.c_str(), 0640);
    std::vector<std::string> lines = draftLines(3000);
    {
        auto draft = LineFileDraft::begin(path, "\r\n");
        ASSERT_TRUE(draft);
        draft->add(lines);
    }
    EXPECT_EQ(testsupport::readFile(path), "old\r\n");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"k.dat"});

    auto draft = LineFileDraft::begin(path, "\r\n");
    ASSERT_TRUE(draft);
    draft->add(lines);
    ASSERT_TRUE(draft->commit());
    EXPECT_TRUE(testsupport::readFile(path) == joined(lines));
    EXPECT_EQ(modeOf(path), 0640u);

    const std::string folder = dir.file("f.dat");
    ASSERT_TRUE(ensureFolder(folder));
    draft = LineFileDraft::begin(folder, "\r\n");
    ASSERT_TRUE(draft);
    draft->add(lines);
    EXPECT_FALSE(draft->commit());
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"f.dat", "k.dat"}));
    EXPECT_FALSE(LineFileDraft::begin(dir.file("none/x.dat"), "\r\n"));
}

// A disk that takes no more fails the commit: the old file stays whole and
// the temporary file goes.
TEST(LineFileDraft, AWriteThatFailsCommitsNothing) {
    TempDir dir;
    const std::string path = dir.file("k.dat");
    testsupport::writeFile(path, "old\r\n");
    EXPECT_TRUE(inChildWithFileLimit(512 * 1024, [&] {
        auto draft = LineFileDraft::begin(path, "\r\n");
        if (!draft) return false;
        draft->add(draftLines(12000));
        return !draft->commit();
    }));
    EXPECT_EQ(testsupport::readFile(path), "old\r\n");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"k.dat"});
}
