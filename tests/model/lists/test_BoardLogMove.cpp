// Moving the log folders of boards that changed address, and rewriting
// their URLs in list lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sys/stat.h>

#include "dialogs/KillHarness.h"
#include "platform/files/AtomicFile.h"
#include "model/lists/BoardLogMove.h"
#include "platform/text/Sjis.h"
#include "shared/files/FileHelpers.h"
#include "support/TestSupport.h"

using testsupport::fileExists;
using testsupport::folderExists;
using testsupport::OtherFileSystemDir;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// One board's log folder to move, both relative to the log folder
// ("HOST/BOARD/").
struct LogFolderMove {
    std::string from;
    std::string to;
};

// Moves the board folders below logPath (which ends in "/") and returns the
// indexes of the moves that failed. A move takes the board's own files, as
// deleteBoardLogFolder names them; a board nested in the folder did not
// move and stays, and the old folder goes only when nothing is left in it.
// A move is passed over without failing when from equals to, or when from
// is no safe relative folder or no existing folder (nothing to move). A
// move whose to is no safe relative folder, or whose from is reached
// through a symbolic link, fails and touches nothing. What could not be
// merged goes back where it was. After the moves, the folder above each
// moved folder is removed when it is left empty. These are the steps of a
// board's move without its journal and lists: the folders move alone.
std::vector<size_t> moveLogFolders(const std::string& logPath, const std::vector<LogFolderMove>& moves)
{
    std::vector<FolderMoveStep> steps;
    bool pending = false;
    for (const LogFolderMove& m : moves) {
        steps.push_back({m.from, m.to, planFolderMove(logPath, m.from, m.to)});
        pending = pending || steps.back().state == FolderMove::Pending;
    }
    std::string stageName;
    if (pending) {
        std::string pattern = logPath + ".boardmove-XXXXXX";
        if (mkdtemp(pattern.data()))
            stageName = pattern.substr(logPath.size());
    }
    if (!stageName.empty()) {
        runFolderMoves(logPath, stageName, steps, [] { return true; });
        for (size_t i = 0; i < steps.size(); ++i)
            settleLeftover(logPath, stageName, i, steps[i].from);
    }

    std::vector<size_t> failed;
    for (size_t i = 0; i < steps.size(); ++i) {
        const FolderMove s = steps[i].state;
        if (s != FolderMove::Nothing && s != FolderMove::Moved)
            failed.push_back(i);
    }
    return failed;
}

// The line a merge puts between two memos of one thread.
std::string memoJoin()
{
    return sj("----- 同じスレッドのもう一つのメモ -----") + "\r\n";
}

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(BoardLogMove, MergeKeepsTheLargerLogWithItsSettingsAndNeverLosesOne)
{
    TempDir dir;
    const std::string from = dir.file("old/b/");
    const std::string to = dir.file("new/b/");
    // Key 1: the moving log is larger and wins, its settings with it.
    writeFile(from + "1.dat", "moving and larger");
    writeFile(from + "1.idx", "Thumbnail=1\r\n");
    writeFile(to + "1.dat", "small");
    writeFile(to + "1.idx", "Thumbnail=2\r\n");
    // Key 2: the log in place is larger and stays; the other's settings go
    // beside it, as it has none.
    writeFile(from + "2.dat", "short");
    writeFile(from + "2.idx", "losing idx\r\n");
    writeFile(to + "2.dat", "in place and larger");
    // Key 3: equal sizes keep the one in place.
    writeFile(from + "3.dat", "same");
    writeFile(to + "3.dat", "SAME");
    // Key 4 only moves; other files already in place stay; subfolders merge.
    writeFile(from + "4.dat", "only here");
    writeFile(from + "subject.txt", "old list");
    writeFile(to + "subject.txt", "new list");
    writeFile(from + "sub/5.dat", "five, longer");
    writeFile(to + "sub/5.dat", "five");
    // What the board told of its charset: the note already in place stays.
    writeFile(from + "Charset.txt", "TextCharset=UTF-8\r\n");
    writeFile(to + "Charset.txt", "TextCharset=EUC-JP\r\n");

    ASSERT_TRUE(mergeLogFolder(from, to));
    EXPECT_EQ(readFile(to + "1.dat"), "moving and larger");
    EXPECT_EQ(readFile(to + "1.idx"), "Thumbnail=1\r\n");
    EXPECT_EQ(readFile(to + "2.dat"), "in place and larger");
    EXPECT_EQ(readFile(to + "2.idx"), "losing idx\r\n") << "what the other copy marked is kept";
    EXPECT_EQ(readFile(to + "3.dat"), "SAME");
    EXPECT_EQ(readFile(to + "4.dat"), "only here");
    EXPECT_EQ(readFile(to + "subject.txt"), "new list");
    EXPECT_EQ(readFile(to + "sub/5.dat"), "five, longer");
    EXPECT_EQ(readFile(to + "Charset.txt"), "TextCharset=EUC-JP\r\n");
    EXPECT_FALSE(folderExists(from));
}

TEST(BoardLogMove, MergeIntoAMissingFolderMovesItWhole)
{
    TempDir dir;
    writeFile(dir.file("old/b/1.dat"), "x");
    ASSERT_TRUE(mergeLogFolder(dir.file("old/b/"), dir.file("deep/new/b/")));
    EXPECT_EQ(readFile(dir.file("deep/new/b/1.dat")), "x");
    EXPECT_FALSE(folderExists(dir.file("old/b")));
}

TEST(BoardLogMove, MergeFailsOntoAFileAndKeepsTheFolder)
{
    TempDir dir;
    writeFile(dir.file("old/b/1.dat"), "x");
    writeFile(dir.file("new/b"), "a file where the folder should go");
    EXPECT_FALSE(mergeLogFolder(dir.file("old/b/"), dir.file("new/b/")));
    EXPECT_EQ(readFile(dir.file("old/b/1.dat")), "x");
}

TEST(BoardLogMove, MovesStayInsideTheLogFolder)
{
    TempDir dir;
    const std::string log = dir.file("log/");
    writeFile(log + "h/b/1.dat", "board b");
    writeFile(dir.file("outside/keep.dat"), "not a log of ours");

    const std::vector<LogFolderMove> moves = {
        {"h/b/", "../stolen/"},        // new place climbs out: fails, nothing moves
        {"../outside/", "h/in/"},      // old place outside: nothing to move
        {"h/../../outside/", "h/in/"}, // the same, spelled deeper
        {"h/missing/", "h/other/"},    // no old folder: passed over
        {"h/b/", "h/b/"},              // same place: passed over
        {"", "h/x/"},                  // no old folder at all
    };
    const std::vector<size_t> failed = moveLogFolders(log, moves);
    EXPECT_EQ(failed, std::vector<size_t>({0}));
    EXPECT_EQ(readFile(log + "h/b/1.dat"), "board b");
    EXPECT_EQ(readFile(dir.file("outside/keep.dat")), "not a log of ours");
    EXPECT_FALSE(folderExists(dir.file("stolen")));
    EXPECT_FALSE(folderExists(log + "h/in"));
    EXPECT_EQ(entriesOf(log), std::vector<std::string>({"h"}));  // no stage folder left behind
}

TEST(BoardLogMove, ChainsSwapsAndNestedMovesLandWhereEachBoardGoes)
{
    TempDir dir;
    const std::string log = dir.file("log/");
    writeFile(log + "h/a/1.dat", "A");
    writeFile(log + "h/b/1.dat", "B");
    writeFile(log + "h/c/1.dat", "C");
    writeFile(log + "old/n/1.dat", "N");
    writeFile(log + "one/x/1.dat", "X");

    const std::vector<LogFolderMove> moves = {
        {"h/a/", "h/b/"},      // a and b trade places...
        {"h/b/", "h/a/"},
        {"h/c/", "h/c/sub/"},  // a board moved below its own old folder
        {"old/n/", "new/n/"},  // a plain move; the emptied host folder goes
        {"one/x/", "one/"},    // a board folder moved onto its host's folder
    };
    EXPECT_TRUE(moveLogFolders(log, moves).empty());
    EXPECT_EQ(readFile(log + "h/b/1.dat"), "A");
    EXPECT_EQ(readFile(log + "h/a/1.dat"), "B");
    EXPECT_EQ(readFile(log + "h/c/sub/1.dat"), "C");
    EXPECT_EQ(readFile(log + "new/n/1.dat"), "N");
    EXPECT_FALSE(folderExists(log + "old"));
    EXPECT_EQ(readFile(log + "one/1.dat"), "X");
    EXPECT_TRUE(folderExists(log));  // the log folder itself is never removed
    EXPECT_EQ(entriesOf(log), std::vector<std::string>({"h", "new", "one"}));
}

// The server part of an address is read without regard to letter case, the
// path below it as the server reads it; an address in a board nested in the
// moved one is that board's and stays.
TEST(BoardLogMove, UrlsAreReplacedOnceInTheBoardAndOnItsServerCaseBlind)
{
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"http://a.example/b/", "http://c.example/b/"},
        {"http://c.example/b/", "http://d.example/b/"},  // a chain is not followed
        {"http://a.example/b/sub/", "http://e.example/s/"},
    };
    const struct {
        std::string in, out;
    } cases[] = {
        {"http://a.example/b/dat/1.dat=1", "http://c.example/b/dat/1.dat=1"},
        {"HTTP://A.EXAMPLE/b/dat/1.dat", "http://c.example/b/dat/1.dat"},
        {"http://c.example/b/dat/2.dat", "http://d.example/b/dat/2.dat"},
        {"http://a.example/b/sub/3.dat", "http://e.example/s/3.dat"},  // the longest match wins
        {"x\thttp://a.example/b/\thttp://a.example/b/", "x\thttp://c.example/b/\thttp://c.example/b/"},
        {"http://a.example/b/kako/1000/1.dat", "http://c.example/b/kako/1000/1.dat"},
        {"http://a.example/b/txt/b_1b.txt", "http://c.example/b/txt/b_1b.txt"},
        {"http://a.example/b/index.html", "http://c.example/b/index.html"},
        {"nothing here", "nothing here"},
        // Another board: the path in other letter case, or a board nested in
        // the moved one's folder.
        {"http://a.example/B/dat/1.dat", "http://a.example/B/dat/1.dat"},
        {"http://a.example/b/c/dat/1.dat=1", "http://a.example/b/c/dat/1.dat=1"},
        {"http://a.example/b/c/", "http://a.example/b/c/"},
        // A trail byte that reads as "h" never starts a match.
        {std::string("\x83") + "http://a.example/b/", std::string("\x83") + "http://a.example/b/"},
        {std::string("\x83\x41") + "http://a.example/b/", std::string("\x83\x41") + "http://c.example/b/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replaceUrlsOnce(c.in, pairs), c.out) << c.in;
}

// A board's move takes the files the board keeps and leaves the folder of a
// board nested in its folder, which did not move; deleting a board's folder
// does the same.
TEST(BoardLogMove, MoveAndDeletionTakeOnlyTheBoardsOwnFiles)
{
    const std::vector<std::string> own = {"subject.txt",    "Board.ini",           "1.dat",
                                          "1.idx",          "1.mem",               "txt/news_2b.txt",
                                          "kako/1000/3.dat", "kako/1000/10000/4.dat"};
    const std::vector<std::string> nested = {"c/subject.txt", "c/5.dat", "c/d/6.dat", "txt/x/7.dat"};
    for (const bool moving : {true, false}) {
        SCOPED_TRACE(moving ? "move" : "deletion");
        TempDir dir;
        const std::string log = dir.file("log/");
        for (const std::string& f : own)
            writeFile(log + "old/news/" + f, "own " + f);
        for (const std::string& f : nested)
            writeFile(log + "old/news/" + f, "nested " + f);
        writeFile(log + "old/NEWS/8.dat", "another board");

        if (moving)
            EXPECT_TRUE(moveLogFolders(log, {{"old/news/", "new/news/"}}).empty());
        else
            EXPECT_EQ(deleteBoardLogFolder(log, "old/news/"), LogFolderDeletion::Deleted);
        for (const std::string& f : own) {
            EXPECT_FALSE(std::filesystem::exists(log + "old/news/" + f)) << f;
            if (moving) {
                EXPECT_EQ(readFile(log + "new/news/" + f), "own " + f);
            }
        }
        EXPECT_FALSE(folderExists(log + "old/news/kako"));
        for (const std::string& f : nested)
            EXPECT_EQ(readFile(log + "old/news/" + f), "nested " + f);
        EXPECT_FALSE(folderExists(log + "new/news/c"));
        EXPECT_EQ(readFile(log + "old/NEWS/8.dat"), "another board");
        EXPECT_EQ(entriesOf(log + "old/news/"), std::vector<std::string>({"c", "txt"}));
        EXPECT_EQ(entriesOf(log), std::vector<std::string>(moving ? std::vector<std::string>{"new", "old"}
                                                                  : std::vector<std::string>{"old"}));
    }
}

// A board folder that holds only the board's own files goes whole, and the
// emptied host folder after a move with it.
TEST(BoardLogMove, AFolderLeftEmptyGoes)
{
    TempDir dir;
    const std::string log = dir.file("log/");
    writeFile(log + "a/b/1.dat", "one");
    writeFile(log + "a/b/txt/b_2b.txt", "two");
    writeFile(log + "x/b/1.dat", "one");
    EXPECT_TRUE(moveLogFolders(log, {{"a/b/", "n/b/"}}).empty());
    EXPECT_EQ(deleteBoardLogFolder(log, "x/b/"), LogFolderDeletion::Deleted);
    EXPECT_EQ(readFile(log + "n/b/txt/b_2b.txt"), "two");
    EXPECT_EQ(entriesOf(log), std::vector<std::string>({"n", "x"}));
    EXPECT_TRUE(entriesOf(log + "x/").empty());
}

TEST(BoardLogMove, AFolderThatCannotBeMergedGoesBackWhereItWas)
{
    TempDir dir;
    const std::string log = dir.file("log/");
    writeFile(log + "h/a/1.dat", "A");
    writeFile(log + "h/taken", "a file where the folder should go");

    EXPECT_EQ(moveLogFolders(log, {{"h/a/", "h/taken/"}}), std::vector<size_t>({0}));
    EXPECT_EQ(readFile(log + "h/a/1.dat"), "A");
    EXPECT_EQ(readFile(log + "h/taken"), "a file where the folder should go");
    EXPECT_EQ(entriesOf(log), std::vector<std::string>({"h"}));
}

namespace {

// Every file below folder by its path there, with its bytes.
std::map<std::string, std::string> contentsOf(const std::string& folder)
{
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        if (e.is_regular_file())
            out[std::filesystem::relative(e.path(), folder).string()] = readFile(e.path().string());
    }
    return out;
}

void fillMergeFolders(const std::string& from, const std::string& to)
{
    // Indexes: both folders hold one of threads 1, 2 and 4 (4's without its
    // log here), only the moving one of thread 3.
    writeFile(from + "1.dat", "moving and larger");
    writeFile(from + "1.idx", "Mark=3\r\nThumbnail=1\r\n");
    writeFile(to + "1.dat", "small");
    writeFile(to + "1.idx", "Mark=0\r\n5=zavel\r\nMark=7\r\nThumbnail=2\r\nRenewSoundFN=a.wav\r\n");
    writeFile(from + "2.dat", "short");
    writeFile(from + "2.idx", "Mark=4\r\nMark=9\r\nRenewSoundFN=lost.wav\r\n");
    writeFile(to + "2.dat", "in place and larger");
    writeFile(to + "2.idx", "Mark=9\r\nRenewSoundFN=kept.wav\r\n");
    writeFile(from + "3.dat", "only here");
    writeFile(from + "3.idx", "Mark=1\r\n");
    writeFile(from + "4.idx", "Mark=2\r\n");
    writeFile(to + "4.dat", "four");
    writeFile(to + "4.idx", "Mark=1\r\n");
    writeFile(from + "subject.txt", "old list");
    writeFile(to + "subject.txt", "new list");
    writeFile(from + "kako/9.dat", "past, longer");
    writeFile(to + "kako/9.dat", "past");
    // Memos: both folders hold one of threads 1 and 2, only the moving one
    // of thread 3.
    writeFile(from + "1.mem", "moving memo\r\n");
    writeFile(to + "1.mem", "staying memo\r\n");
    writeFile(from + "2.mem", "losing memo\r\n");
    writeFile(to + "2.mem", "in place memo\r\n");
    writeFile(from + "3.mem", "only here memo\r\n");
}

int g_filesMerged = 0;
int g_stopAfter = 0;

}  // namespace

// A merge stopped (as a kill would stop it) after any one file it moved or
// removed, and run again, ends as the whole merge does: each log keeps the
// settings of its own, and no index or memo is joined twice.
// A merge cut after any file, or at any moment (kill -9), and run again
// ends as one that ran whole: on one file system, where each file is
// renamed, and across two, where each is copied and its original removed.
// What a cut copy leaves is the program's own temporary file, which a start
// tidies, never a file of the board.
TEST(BoardLogMove, AMergeStoppedAfterAnyFileAndRunAgainEndsAsAWholeOne)
{
    TempDir whole;
    fillMergeFolders(whole.file("from/"), whole.file("to/"));
    g_filesMerged = 0;
    setLogFolderMoveProbe([](const char* step) {
        if (std::string(step) == "file-merged")
            ++g_filesMerged;
    });
    ASSERT_TRUE(mergeLogFolder(whole.file("from/"), whole.file("to/")));
    setLogFolderMoveProbe(nullptr);
    const std::map<std::string, std::string> expected = contentsOf(whole.file("to/"));
    // Each index joined once: the staying log's, then what the other adds.
    EXPECT_EQ(expected.at("1.idx"), "Mark=3\r\nThumbnail=1\r\n5=zavel\r\nMark=7\r\nRenewSoundFN=a.wav\r\n");
    EXPECT_EQ(expected.at("2.idx"), "Mark=9\r\nRenewSoundFN=kept.wav\r\nMark=4\r\n");
    EXPECT_EQ(expected.at("3.idx"), "Mark=1\r\n");
    EXPECT_EQ(expected.at("4.idx"), "Mark=1\r\nMark=2\r\n");
    EXPECT_EQ(expected.at("1.mem"), "moving memo\r\n" + memoJoin() + "staying memo\r\n");
    EXPECT_EQ(expected.at("2.mem"), "in place memo\r\n" + memoJoin() + "losing memo\r\n");
    EXPECT_EQ(expected.at("3.mem"), "only here memo\r\n");
    ASSERT_GT(g_filesMerged, 5);

    const OtherFileSystemDir otherDisk;
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "across file systems" : "on one file system");
        if (across && otherDisk.path().empty()) {
            std::cout << "no second file system here: the merge across two is not cut\n";
            continue;
        }
        int run = 0;
        // A merge into a fresh pair of folders, cut by cut: after a file
        // (betweenFiles), or by a kill that may come after its end; then run
        // again whole.
        auto cutAndRunAgain = [&](bool betweenFiles,
                                  const std::function<void(const std::string&, const std::string&)>& cut) {
            TempDir dir;
            const std::string from = dir.file("from/");
            const std::string to = (across ? otherDisk.path() : dir.path() + "/") + "to" + std::to_string(++run) + "/";
            fillMergeFolders(from, to);
            cut(from, to);
            if (betweenFiles) {
                ASSERT_TRUE(folderExists(from)) << "the child stopped in the middle of the merge";
            }
            if (folderExists(from)) {
                ASSERT_TRUE(mergeLogFolder(from, to));
            }
            // What the start tidies; a merge cut between files leaves none.
            const int leftovers = removeAtomicTempFiles(to);
            if (betweenFiles) {
                EXPECT_EQ(leftovers, 0);
            }
            EXPECT_EQ(contentsOf(to), expected);
            EXPECT_FALSE(folderExists(from));
            std::error_code ec;
            std::filesystem::remove_all(to, ec);
        };
        for (g_stopAfter = 1; g_stopAfter < g_filesMerged; ++g_stopAfter) {
            SCOPED_TRACE(g_stopAfter);
            cutAndRunAgain(true, [](const std::string& from, const std::string& to) {
                killharness::runChild(
                    [&](const std::function<void()>&) {
                        static int seen = 0;
                        setLogFolderMoveProbe([](const char* step) {
                            if (std::string(step) == "file-merged" && ++seen == g_stopAfter)
                                ::_exit(9);
                        });
                        mergeLogFolder(from, to);
                    },
                    -1);
            });
        }
        // At moments spread over the time the whole merge takes.
        long wholeUs = 0;
        cutAndRunAgain(false, [&wholeUs](const std::string& from, const std::string& to) {
            killharness::runChild(
                [&](const std::function<void()>& ready) {
                    ready();
                    mergeLogFolder(from, to);
                },
                -1, &wholeUs);
        });
        for (int i = 0; i < 40; ++i) {
            const long delayUs = wholeUs > 0 ? std::rand() % (wholeUs + 1) : 0;
            SCOPED_TRACE(delayUs);
            cutAndRunAgain(false, [delayUs](const std::string& from, const std::string& to) {
                killharness::runChild(
                    [&](const std::function<void()>& ready) {
                        ready();
                        mergeLogFolder(from, to);
                    },
                    delayUs);
            });
        }
    }
}

namespace {

// A folder outside the log folder that a link leads to, with what it holds.
void fillVictim(const std::string& victim)
{
    writeFile(victim + "a.dat", "the victim's own file, longer than any log of the test\n");
    writeFile(victim + "sub/b.txt", "another of its files\n");
}

// The folders of one case of a merge test: from below a log folder, to
// beside it or (across) on another file system, as the n-th case of its
// test, and a victim folder outside that a link may lead to.
struct MergeCase {
    TempDir dir, outside;
    std::string victim = outside.file("victim/");
    std::string from = dir.file("log/stage/b/");
    std::string to;
    MergeCase(bool across, const OtherFileSystemDir& otherDisk, int n)
        : to((across ? otherDisk.path() : dir.file("log/")) + std::to_string(n) + "/b/")
    {
        fillVictim(victim);
    }
};

// True (said so) where a case across file systems cannot run.
bool noSecondFileSystem(bool across, const OtherFileSystemDir& otherDisk, const char* what)
{
    if (!across || !otherDisk.path().empty())
        return false;
    std::cout << "[ SKIPPED  ] " << what << ": no second file system\n";
    return true;
}

bool isLink(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
}

}  // namespace

// A merge whose folder to take from, or to put into, is a symbolic link
// moves nothing: the folder it leads to is neither emptied nor written.
TEST(BoardLogMove, AMergeNeverGoesFromOrIntoALink)
{
    const struct {
        const char* what;
        bool fromIsLink;
        bool toExists;
    } cases[] = {
        {"from a link into a folder", true, true},
        {"from a link where no folder is", true, false},
        {"from a folder into a link", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, outside;
        const std::string victim = outside.file("victim/");
        fillVictim(victim);
        const std::string from = dir.file("log/old/b");
        const std::string to = dir.file("log/new/b");
        if (c.fromIsLink) {
            std::filesystem::create_directories(dir.file("log/old"));
            std::filesystem::create_directory_symlink(victim, from);
            if (c.toExists)
                writeFile(to + "/1.dat", "a log in place");
        } else {
            writeFile(from + "/1.dat", "a moving log, the longest of all the logs in this test by far");
            std::filesystem::create_directories(dir.file("log/new"));
            std::filesystem::create_directory_symlink(victim, to);
        }
        const auto before = contentsOf(victim);
        const auto logsBefore = contentsOf(dir.file("log/"));
        EXPECT_FALSE(mergeLogFolder(from + "/", to + "/"));
        EXPECT_EQ(contentsOf(victim), before);
        EXPECT_EQ(contentsOf(dir.file("log/")), logsBefore);
        EXPECT_TRUE(isLink(c.fromIsLink ? from : to));
        EXPECT_EQ(c.fromIsLink && !c.toExists, !std::filesystem::exists(std::filesystem::symlink_status(to)));
    }
}

// A link among the files merged goes as the link it is, never weighed by
// what it leads to: a real log in place stays, and nothing outside is read
// into the folder or written.
TEST(BoardLogMove, ALinkAmongTheFilesMergedGoesAsALinkAndNeverOutweighsALog)
{
    TempDir dir, outside;
    const std::string victim = outside.file("victim/");
    fillVictim(victim);
    const std::string from = dir.file("log/stage/");
    const std::string to = dir.file("log/new/b/");
    std::filesystem::create_directories(from);
    writeFile(to + "1.dat", "a real log");
    writeFile(to + "kako/1000/3.dat", "a past log");
    std::filesystem::create_symlink(victim + "a.dat", from + "1.dat");  // a log in place of that name
    std::filesystem::create_symlink(victim + "a.dat", from + "2.dat");  // none of that name
    std::filesystem::create_directory_symlink(victim, from + "kako");   // a folder in place
    std::filesystem::create_directory_symlink(victim, from + "txt");    // none
    writeFile(from + "4.dat", "a real log that moves");
    const auto before = contentsOf(victim);

    mergeLogFolder(from, to);
    EXPECT_EQ(contentsOf(victim), before);
    EXPECT_EQ(readFile(to + "1.dat"), "a real log");
    EXPECT_FALSE(isLink(to + "1.dat"));
    EXPECT_EQ(readFile(to + "4.dat"), "a real log that moves");
    EXPECT_EQ(readFile(to + "kako/1000/3.dat"), "a past log");
    EXPECT_FALSE(isLink(to + "kako"));
    EXPECT_TRUE(isLink(to + "2.dat"));
    EXPECT_TRUE(isLink(to + "txt"));
    EXPECT_FALSE(folderExists(from));
}

// Across two file systems a move cannot rename: a link is then made again
// as a link, never replaced by a copy of what it leads to.
TEST(BoardLogMove, ALinkMovedToAnotherFileSystemStaysALink)
{
    TempDir dir, outside;
    const OtherFileSystemDir otherDisk;
    if (otherDisk.path().empty())
        GTEST_SKIP() << "no second file system to move across";
    const std::string& other = otherDisk.path();
    const std::string victim = outside.file("victim/");
    fillVictim(victim);
    const auto before = contentsOf(victim);

    // A single link moved, and a link among the files of a merge into a
    // folder that is there.
    const std::string from = dir.file("log/b/");
    std::filesystem::create_directories(from);
    std::filesystem::create_symlink(victim + "a.dat", from + "1.dat");
    std::filesystem::create_symlink(victim + "a.dat", from + "2.dat");
    EXPECT_EQ(MoveFileShell(from + "1.dat", other + "moved.dat"), 0);
    std::filesystem::create_directories(other + "b");
    EXPECT_TRUE(mergeLogFolder(from, other + "b/"));
    for (const std::string& p : {other + "moved.dat", other + "b/2.dat"}) {
        ASSERT_TRUE(isLink(p)) << p;
        EXPECT_EQ(std::filesystem::read_symlink(p).string(), victim + "a.dat") << p;
    }
    EXPECT_EQ(contentsOf(victim), before);
}

// A log's index lands or is joined onto nothing or onto a plain file only,
// never through a link in its place, on one file system or across two
// (where the move is a copy, which would write what the link leads to,
// outside the log folder). Where the index can neither land nor be joined,
// the thread stays whole where it was, whichever log is the larger: its
// index is never removed for the link.
TEST(BoardLogMove, AnIndexNeverLandsThroughALinkInItsPlace)
{
    const OtherFileSystemDir otherDisk;
    const struct {
        const char* what;
        bool acrossFileSystems;
        const char* logInPlace;  // null: none
    } cases[] = {
        {"no log in place", false, nullptr},
        {"no log in place, across file systems", true, nullptr},
        {"a shorter log in place", false, "short"},
        {"a shorter log in place, across file systems", true, "short"},
        {"a longer log in place", false, "the log in place, the longer one"},
        {"a longer log in place, across file systems", true, "the log in place, the longer one"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (noSecondFileSystem(c.acrossFileSystems, otherDisk, c.what))
            continue;
        const MergeCase folders(c.acrossFileSystems, otherDisk, n++);
        const std::string& victim = folders.victim;
        const std::string& from = folders.from;
        const std::string& to = folders.to;
        writeFile(from + "1.dat", "the moving log");
        writeFile(from + "1.idx", "its settings");
        std::filesystem::create_directories(to);
        if (c.logInPlace)
            writeFile(to + "1.dat", c.logInPlace);
        std::filesystem::create_symlink(victim + "a.dat", to + "1.idx");
        const auto before = contentsOf(victim);

        EXPECT_FALSE(mergeLogFolder(from, to));
        EXPECT_EQ(contentsOf(victim), before);
        EXPECT_TRUE(isLink(to + "1.idx"));
        EXPECT_EQ(readFile(from + "1.dat"), "the moving log");
        EXPECT_EQ(readFile(from + "1.idx"), "its settings");
        EXPECT_EQ(fileExists(to + "1.dat"), c.logInPlace != nullptr);
        if (c.logInPlace) {
            EXPECT_EQ(readFile(to + "1.dat"), c.logInPlace);
        }
    }
}

// A file moved onto another file system replaces a link in its place as a
// rename on one file system does: the link goes, and what it leads to is
// never written.
TEST(BoardLogMove, AFileMovedAcrossFileSystemsReplacesALinkInItsPlace)
{
    TempDir dir, outside;
    const OtherFileSystemDir otherDisk;
    if (otherDisk.path().empty())
        GTEST_SKIP() << "no second file system to move across";
    const std::string victim = outside.file("victim/");
    fillVictim(victim);
    const auto before = contentsOf(victim);
    writeFile(dir.file("1.idx"), "settings");
    writeFile(dir.file("b/2.dat"), "a log");
    std::filesystem::create_symlink(victim + "a.dat", otherDisk.path() + "1.idx");
    std::filesystem::create_directories(otherDisk.path() + "b");
    std::filesystem::create_symlink(victim + "a.dat", otherDisk.path() + "b/2.dat");
    ::chmod(dir.file("1.idx").c_str(), 0640);

    EXPECT_EQ(MoveFileReplacing(dir.file("1.idx"), otherDisk.path() + "1.idx"), 0);
    EXPECT_EQ(MoveFileShell(dir.file("b"), otherDisk.path() + "b"), 0);
    EXPECT_EQ(contentsOf(victim), before);
    for (const std::string& p : {otherDisk.path() + "1.idx", otherDisk.path() + "b/2.dat"})
        EXPECT_FALSE(isLink(p)) << p;
    EXPECT_EQ(readFile(otherDisk.path() + "1.idx"), "settings");
    EXPECT_EQ(readFile(otherDisk.path() + "b/2.dat"), "a log");
    EXPECT_EQ(std::filesystem::status(otherDisk.path() + "1.idx").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
    EXPECT_FALSE(fileExists(dir.file("1.idx")));
}

// A thread's memo is what the reader wrote: it goes with the log that
// stays, and where both folders hold one for the thread, the memo that
// stays holds both texts, its own first and the other's below a line of
// its own.
TEST(BoardLogMove, AMemoGoesWithTheLogThatStaysAndTwoMemosAreJoined)
{
    const std::string longer = "the longer of the two logs";
    const std::string shorter = "short log";
    const struct {
        const char* what;
        const char* movingLog;  // null: the memo moves without its log
        const char* placedLog;  // null: none in place
        const char* movingMemo;
        const char* placedMemo;  // null: none in place
        std::string memo;       // the memo in place after the merge
    } cases[] = {
        {"the winning log's memo, none in place", longer.c_str(), shorter.c_str(), "mine\r\n", nullptr, "mine\r\n"},
        {"the winning log's memo onto a folder without the thread", shorter.c_str(), nullptr, "mine\r\n", nullptr,
         "mine\r\n"},
        {"the losing log's memo, none in place", shorter.c_str(), longer.c_str(), "mine\r\n", nullptr, "mine\r\n"},
        {"both memos, the moving log wins", longer.c_str(), shorter.c_str(), "mine\r\n", "theirs\r\n",
         "mine\r\n" + memoJoin() + "theirs\r\n"},
        {"both memos, the log in place stays", shorter.c_str(), longer.c_str(), "mine\r\n", "theirs\r\n",
         "theirs\r\n" + memoJoin() + "mine\r\n"},
        {"both memos, logs of one size: the one in place stays", shorter.c_str(), shorter.c_str(), "mine\r\n",
         "theirs\r\n", "theirs\r\n" + memoJoin() + "mine\r\n"},
        {"both memos of one text", longer.c_str(), shorter.c_str(), "same\r\n", "same\r\n", "same\r\n"},
        {"a memo without a last line end", longer.c_str(), shorter.c_str(), "mine", "theirs",
         "mine\r\n" + memoJoin() + "theirs"},
        {"a memo without its log", nullptr, longer.c_str(), "mine\r\n", "theirs\r\n",
         "theirs\r\n" + memoJoin() + "mine\r\n"},
        {"an empty memo onto one in place", longer.c_str(), shorter.c_str(), "", "theirs\r\n", "theirs\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string from = dir.file("from/");
        const std::string to = dir.file("to/");
        std::filesystem::create_directories(to);
        if (c.movingLog)
            writeFile(from + "1.dat", c.movingLog);
        writeFile(from + "1.mem", c.movingMemo);
        if (c.placedLog)
            writeFile(to + "1.dat", c.placedLog);
        if (c.placedMemo)
            writeFile(to + "1.mem", c.placedMemo);
        const std::string expectedLog =
            !c.placedLog || (c.movingLog && std::string(c.movingLog).size() > std::string(c.placedLog).size())
                ? c.movingLog
                : c.placedLog;

        EXPECT_TRUE(mergeLogFolder(from, to));
        EXPECT_EQ(readFile(to + "1.mem"), c.memo);
        EXPECT_EQ(readFile(to + "1.dat"), expectedLog);
        EXPECT_FALSE(folderExists(from));
    }
}

// A thread's index holds its settings and the reader's marks: it goes with
// the log that stays, and where both folders hold one for the thread, the
// index that stays is the staying log's with every mark of the other added
// and each line of a name it does not set (a setting, a hidden post, the
// name and mail posted under); where both set one, its own holds.
TEST(BoardLogMove, TwoIndexesOfAThreadAreJoinedAndNoMarkIsLost)
{
    const std::string longer = "the longer of the two logs";
    const std::string shorter = "short log";
    const struct {
        const char* what;
        const char* movingLog;  // null: the index moves without its log
        const char* placedLog;  // null: none in place
        const char* movingIndex;  // null: none
        const char* placedIndex;  // null: none in place
        std::string index;        // the index in place after the merge
    } cases[] = {
        {"the moving log wins: its marks first, then the other's", longer.c_str(), shorter.c_str(),
         "Mark=3\r\nMark=5\r\n", "Mark=5\r\nMark=8\r\n", "Mark=3\r\nMark=5\r\nMark=8\r\n"},
        {"the log in place stays: its marks first", shorter.c_str(), longer.c_str(), "Mark=3\r\nMark=5\r\n",
         "Mark=5\r\nMark=8\r\n", "Mark=5\r\nMark=8\r\nMark=3\r\n"},
        {"logs of one size: the one in place stays", shorter.c_str(), shorter.c_str(), "Mark=3\r\n", "Mark=8\r\n",
         "Mark=8\r\nMark=3\r\n"},
        {"the staying log's own settings hold where both set one", longer.c_str(), shorter.c_str(),
         "Thumbnail=1\r\nRenewSoundFN=mine.wav\r\n", "Thumbnail=2\r\nRenewSoundFN=theirs.wav\r\nMark=4\r\n",
         "Thumbnail=1\r\nRenewSoundFN=mine.wav\r\nMark=4\r\n"},
        {"the other's settings where the staying one sets none", shorter.c_str(), longer.c_str(),
         "Thumbnail=2\r\nRenewSoundFN=lost.wav\r\n", "Mark=1\r\nRenewSoundFN=kept.wav\r\n",
         "Mark=1\r\nRenewSoundFN=kept.wav\r\nThumbnail=2\r\n"},
        {"a setting's name in another letter case is the same setting", longer.c_str(), shorter.c_str(),
         "Thumbnail=1\r\n", "thumbnail=2\r\n", "Thumbnail=1\r\n"},
        {"hidden posts, name and mail: the staying one's hold", longer.c_str(), shorter.c_str(),
         "12=zavelSE\r\nName=mine\r\n", "12=zavelEX\r\n13=zavel\r\nName=theirs\r\nMail=sage\r\n",
         "12=zavelSE\r\nName=mine\r\n13=zavel\r\nMail=sage\r\n"},
        {"Mark=0 marks nothing and is not added", longer.c_str(), shorter.c_str(), "12=zavel\r\n",
         "Mark=0\r\n13=zavel\r\n", "12=zavel\r\n13=zavel\r\n"},
        {"the staying one's Mark=0 stays before the marks added", shorter.c_str(), longer.c_str(), "Mark=6\r\n",
         "Mark=0\r\n12=zavel\r\n", "Mark=0\r\n12=zavel\r\nMark=6\r\n"},
        {"a mark both hold, written with a blank, is one", longer.c_str(), shorter.c_str(), "Mark=5\r\n",
         "Mark= 5\r\n", "Mark=5\r\n"},
        {"an index of one text", longer.c_str(), shorter.c_str(), "Mark=5\r\n", "Mark=5\r\n", "Mark=5\r\n"},
        {"an index without a last line end", longer.c_str(), shorter.c_str(), "Mark=5", "Mark=6",
         "Mark=5\r\nMark=6\r\n"},
        {"the losing log's index, none in place", shorter.c_str(), longer.c_str(), "Mark=2\r\n", nullptr,
         "Mark=2\r\n"},
        {"the winning log without an index: the one in place stays", longer.c_str(), shorter.c_str(), nullptr,
         "Mark=2\r\n", "Mark=2\r\n"},
        {"an index without its log", nullptr, longer.c_str(), "Mark=3\r\nThumbnail=1\r\n",
         "Mark=2\r\nThumbnail=2\r\n", "Mark=2\r\nThumbnail=2\r\nMark=3\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string from = dir.file("from/");
        const std::string to = dir.file("to/");
        std::filesystem::create_directories(from);
        std::filesystem::create_directories(to);
        if (c.movingLog)
            writeFile(from + "1.dat", c.movingLog);
        if (c.movingIndex)
            writeFile(from + "1.idx", c.movingIndex);
        if (c.placedLog)
            writeFile(to + "1.dat", c.placedLog);
        if (c.placedIndex)
            writeFile(to + "1.idx", c.placedIndex);
        const std::string expectedLog =
            !c.placedLog || (c.movingLog && std::string(c.movingLog).size() > std::string(c.placedLog).size())
                ? c.movingLog
                : c.placedLog;

        EXPECT_TRUE(mergeLogFolder(from, to));
        EXPECT_EQ(readFile(to + "1.idx"), c.index);
        EXPECT_EQ(readFile(to + "1.dat"), expectedLog);
        EXPECT_FALSE(folderExists(from));
    }

    // The name and mail one posts under are kept to oneself: a join is
    // never readable by more than either index was.
    TempDir dir;
    writeFile(dir.file("from/1.dat"), longer);
    writeFile(dir.file("from/1.idx"), "Mark=3\r\n");
    writeFile(dir.file("to/1.dat"), shorter);
    writeFile(dir.file("to/1.idx"), "Name=mine\r\n");
    ::chmod(dir.file("from/1.idx").c_str(), 0644);
    ::chmod(dir.file("to/1.idx").c_str(), 0600);
    ASSERT_TRUE(mergeLogFolder(dir.file("from/"), dir.file("to/")));
    EXPECT_EQ(readFile(dir.file("to/1.idx")), "Mark=3\r\nName=mine\r\n");
    EXPECT_EQ(std::filesystem::status(dir.file("to/1.idx")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0600));
}

namespace {

// What can hold a name in the folder merged into besides a plain file.
enum class Holder { LinkToAFile, Pipe, Folder };

void makeHolder(Holder h, const std::string& path, const std::string& victimFile)
{
    if (h == Holder::LinkToAFile)
        std::filesystem::create_symlink(victimFile, path);
    else if (h == Holder::Pipe)
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
        ASSERT_TRUE(std::filesystem::create_directory(path));
}

bool stillHeldBy(Holder h, const std::string& path)
{
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(path, ec);
    switch (h) {
    case Holder::LinkToAFile:
        return std::filesystem::is_symlink(st);
    case Holder::Pipe:
        return std::filesystem::is_fifo(st);
    case Holder::Folder:
        return std::filesystem::is_directory(st);
    }
    return false;
}

const char* holderName(Holder h)
{
    return h == Holder::LinkToAFile ? "a link at " : h == Holder::Pipe ? "a pipe at " : "a folder at ";
}

}  // namespace

// A name held in the new place by anything but a plain file (a link, a
// pipe) is weighed against nothing and deletes nothing: the file of that
// name stays where it was, with the whole of its thread; the rest merges.
TEST(BoardLogMove, ANameHeldByAnythingButAPlainFileDeletesNothing)
{
    const struct {
        const char* what;
        const char* held;  // the name held in the new place
        bool movingLogWins;
    } names[] = {
        {"a memo's name, the moving log wins", "1.mem", true},
        {"a memo's name, the log in place stays", "1.mem", false},
        {"an index's name, the moving log wins", "1.idx", true},
        {"an index's name, the log in place stays", "1.idx", false},
        {"a log's name", "1.dat", true},
        {"a list's name", "subject.txt", true},
    };
    for (const Holder holder : {Holder::LinkToAFile, Holder::Pipe, Holder::Folder}) {
        for (const auto& n : names) {
            SCOPED_TRACE(std::string(holderName(holder)) + n.what);
            TempDir dir, outside;
            const std::string victim = outside.file("victim/");
            fillVictim(victim);
            const auto victimBefore = contentsOf(victim);
            const std::string from = dir.file("log/stage/");
            const std::string to = dir.file("log/new/b/");
            const std::string movingLog = n.movingLogWins ? "the moving log, the longer one" : "moving";
            writeFile(from + "1.dat", movingLog);
            writeFile(from + "1.idx", "its settings");
            writeFile(from + "1.mem", "what the reader wrote\r\n");
            writeFile(from + "subject.txt", "the moving list");
            writeFile(from + "2.dat", "another thread, free to go");
            std::filesystem::create_directories(to);
            const std::string held = to + n.held;
            if (std::string(n.held) != "1.dat")
                writeFile(to + "1.dat", n.movingLogWins ? "short" : "the log in place, the longer one");
            ASSERT_NO_FATAL_FAILURE(makeHolder(holder, held, victim + "a.dat"));

            EXPECT_FALSE(mergeLogFolder(from, to));
            EXPECT_TRUE(stillHeldBy(holder, held));
            EXPECT_EQ(contentsOf(victim), victimBefore);
            EXPECT_EQ(readFile(to + "2.dat"), "another thread, free to go");
            if (std::string(n.held) == "subject.txt") {
                // Only the list stays; the thread merged.
                EXPECT_EQ(entriesOf(from), std::vector<std::string>({"subject.txt"}));
                EXPECT_EQ(readFile(from + "subject.txt"), "the moving list");
                continue;
            }
            // The thread stayed whole where it was.
            EXPECT_EQ(readFile(from + "1.dat"), movingLog);
            EXPECT_EQ(readFile(from + "1.idx"), "its settings");
            EXPECT_EQ(readFile(from + "1.mem"), "what the reader wrote\r\n");
            if (std::string(n.held) != "1.idx") {
                EXPECT_FALSE(fileExists(to + "1.idx"));
            }
        }
    }
}

// A thread held back (a link where its index would land, a pipe at its
// memo's name) keeps its log, index and memo together where they were, on
// one file system and across two; the board's charset note stays with the
// logs held back, and the new place, where the rest of the board went,
// gets a copy of it. Through a board's move, what was held back goes back
// to the board's old folder.
TEST(BoardLogMove, AThreadHeldBackKeepsItsFilesTogetherAndTheBoardsCharsetNote)
{
    const OtherFileSystemDir otherDisk;
    const std::string note = "TextCharset=EUC-JP\r\n";
    const struct {
        const char* what;
        bool across;
        const char* heldAt;
        Holder holder;
    } cases[] = {
        {"a link at the index", false, "1.idx", Holder::LinkToAFile},
        {"a link at the index, across file systems", true, "1.idx", Holder::LinkToAFile},
        {"a pipe at the memo", false, "1.mem", Holder::Pipe},
        {"a pipe at the memo, across file systems", true, "1.mem", Holder::Pipe},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (noSecondFileSystem(c.across, otherDisk, c.what))
            continue;
        const MergeCase folders(c.across, otherDisk, n++);
        const std::string& victim = folders.victim;
        const std::string& from = folders.from;
        const std::string& to = folders.to;
        writeFile(from + "1.dat", "the moving log");
        writeFile(from + "1.idx", "its settings");
        writeFile(from + "1.mem", "its memo\r\n");
        writeFile(from + "2.dat", "a thread that goes");
        writeFile(from + "Charset.txt", note);
        std::filesystem::create_directories(to);
        ASSERT_NO_FATAL_FAILURE(makeHolder(c.holder, to + c.heldAt, victim + "a.dat"));

        EXPECT_FALSE(mergeLogFolder(from, to));
        EXPECT_EQ(entriesOf(from), std::vector<std::string>({"1.dat", "1.idx", "1.mem", "Charset.txt"}));
        EXPECT_EQ(readFile(from + "1.mem"), "its memo\r\n");
        EXPECT_EQ(readFile(from + "Charset.txt"), note);
        EXPECT_EQ(readFile(to + "2.dat"), "a thread that goes");
        EXPECT_EQ(readFile(to + "Charset.txt"), note);
        EXPECT_TRUE(stillHeldBy(c.holder, to + c.heldAt));
    }

    // A board's move on one file system: the stage goes back.
    TempDir dir, outside;
    fillVictim(outside.file("victim/"));
    const std::string log = dir.file("log/");
    writeFile(log + "h/old/1.dat", "the moving log");
    writeFile(log + "h/old/1.idx", "its settings");
    writeFile(log + "h/old/1.mem", "its memo\r\n");
    writeFile(log + "h/old/2.dat", "a thread that goes");
    writeFile(log + "h/old/Charset.txt", note);
    std::filesystem::create_directories(log + "h/new");
    std::filesystem::create_symlink(outside.file("victim/a.dat"), log + "h/new/1.idx");
    EXPECT_EQ(moveLogFolders(log, {{"h/old/", "h/new/"}}), std::vector<size_t>({0}));
    EXPECT_EQ(entriesOf(log + "h/old/"), std::vector<std::string>({"1.dat", "1.idx", "1.mem", "Charset.txt"}));
    EXPECT_EQ(readFile(log + "h/old/1.mem"), "its memo\r\n");
    EXPECT_EQ(entriesOf(log + "h/new/"), std::vector<std::string>({"1.idx", "2.dat", "Charset.txt"}));
    EXPECT_EQ(readFile(log + "h/new/Charset.txt"), note);
    EXPECT_EQ(entriesOf(log), std::vector<std::string>({"h"}));
}
