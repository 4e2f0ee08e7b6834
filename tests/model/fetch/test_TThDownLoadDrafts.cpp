// A thread's log as the download worker writes it while it comes: a packed
// answer taken only once it unpacked whole, the log drafted beside its
// place on a first fetch, and what is left when the fetch ends early.
#include <QElapsedTimer>
#include "DownloadFixture.h"
#include "ModelFixture.h"

#include <filesystem>

#include "model/fetch/DownloadOwner.h"
#include "model/objects/ModelHelpers.h"
#include "model/fetch/TThDownLoad.h"
#include "model/objects/ThreadDisplay.h"
#include "server/TestBbsServer.h"
#include "shared/text/Jconvert.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

using namespace modeltest;
using namespace downloadtest;
using testsupport::linesOf;
using testsupport::readFile;
using testsupport::TempDir;

using testsupport::spinUntil;

namespace {

std::string withCrLf(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\r\n";
    return all;
}

// The files being written beside a log, as a run that ended meanwhile
// would leave them.
std::vector<std::string> draftsBeside(const std::string& logPath)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(GetUrlDir(logPath, false), ec))
        if (isAtomicTempName(e.path().filename().string()))
            names.push_back(e.path().filename().string());
    return names;
}

// The log in place is the thread's lines where it was saved, and there is
// none where not; once the download has gone, no file being written is left
// beside it.
void expectLogAsSaved(const TCh2Thread& t, const std::string& path, bool saved, std::shared_ptr<DownloadOwner>& owner)
{
    if (saved)
        EXPECT_TRUE(readFile(path) == withCrLf(t.DatLines.lines()));
    else
        EXPECT_FALSE(std::filesystem::exists(path));
    owner.reset();
    if (std::filesystem::exists(GetUrlDir(path, false))) {
        EXPECT_TRUE(draftsBeside(path).empty());
    }
}

// About 3 MB: the log comes in many pieces and is written in several.
std::string longLog()
{
    std::string log;
    std::string filler;
    for (int i = 0; i < 700; ++i)
        filler += sj("本");
    for (int n = 1; n <= 2200; ++n)
        log += "name<>sage<>2005/01/01 12:00:00<>" + std::to_string(n) + filler + (n == 9 ? std::string("a\rb\0c", 5) : "") +
               "<>" + (n == 1 ? "t" : "") + "\n";
    // A line that is no post, as a server's edited log may hold.
    return log + "x\n";
}

}  // namespace


// A packed answer is unpacked and read while it comes, but its lines are
// taken only once it has come whole and its trailer holds: a body whose
// check sum or length does not hold gives nothing, however many of its
// lines were read before its end, whether it came at once or in pieces.
TEST_F(DownloadTest, APackedAnswerGivesItsLinesOnlyOnceItUnpackedWhole)
{
    const std::string log = posts(1, 400);
    const std::string packed = gzipBytes(log);
    std::string badSum = packed;
    badSum[badSum.size() - 8] ^= 0x01;
    std::string badLength = packed;
    badLength[badLength.size() - 4] ^= 0x01;
    struct Case {
        const char* name;
        std::string body;
        bool good;
    } cases[] = {{"whole and sound", packed, true},
                 {"a check sum that does not hold", badSum, false},
                 {"a length that does not hold", badLength, false}};
    int key = 1100000001;
    for (const Case& c : cases) {
        for (const bool pieces : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pieces ? ", in pieces" : ", at once"));
            const std::string name = std::to_string(key++);
            const std::string path = "/news/dat/" + name + ".dat";
            server->setCanned(path, CannedAnswer{200, {{"Content-Encoding", "gzip"}}, c.body});
            if (pieces)
                server->trickleBody(path, 64, 1);
            TCh2Thread* t = makeThread("news", name);
            const std::string logPath = t->LogFilePath();
            statusBar.panes[0].clear();
            auto owner = fetchAndTake(t);
            SaveFetchedLog(*t, *owner);
            if (c.good) {
                EXPECT_EQ(t->DatLines.lines(), linesOf(log));
                EXPECT_EQ(t->FetchedBytes, static_cast<int>(log.size()));
                EXPECT_FALSE(owner->Failed);
            } else {
                EXPECT_EQ(t->PostCount, 0);
                EXPECT_TRUE(owner->Failed);
                EXPECT_EQ(statusBar.panes[0], sj("圧縮を解けませんでした ") + t->DatUrl + " (Error:gzip)");
                // What was written of it as it came is no log.
                EXPECT_FALSE(owner->LogDraft);
            }
            expectLogAsSaved(*t, logPath, c.good, owner);
            server->wholeBody(path);
        }
    }
}


// A first fetch writes its log while it comes: once the lines are taken the
// save only puts it in place, and it is the file a whole write gives. A
// renew then appends as before.
TEST_F(DownloadTest, AFirstFetchWritesItsLogWhileItComes)
{
    const std::string log = longLog();
    putFile("news/dat/1100000001.dat", log);
    TCh2Thread* t = makeThread("news", "1100000001");
    const std::string path = t->LogFilePath();
    ASSERT_FALSE(path.empty());

    std::shared_ptr<DownloadOwner> owner = fetchAndTake(t);
    ASSERT_EQ(t->DatLines.count(), 2201);
    ASSERT_TRUE(owner->LogDraft);
    EXPECT_EQ(draftsBeside(path).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path)) << "in place only once saved";
    SaveFetchedLog(*t, *owner);
    EXPECT_TRUE(readFile(path) == withCrLf(t->DatLines.lines()));
    EXPECT_EQ(t->DatLines[8].find('\r'), std::string::npos) << "the line as taken, not as sent";
    owner.reset();
    EXPECT_TRUE(draftsBeside(path).empty());

    const std::string more = "name<>sage<>2005/01/01 12:00:00<>2202<>\n";
    putFile("news/dat/1100000001.dat", log + more);
    owner = fetchAndTake(t);
    EXPECT_FALSE(owner->LogDraft) << "a renew appends to the stored log";
    SaveFetchedLog(*t, *owner);
    ASSERT_EQ(t->DatLines.count(), 2202);
    EXPECT_TRUE(readFile(path) == withCrLf(t->DatLines.lines()));
}

// Where the log cannot be written as it comes (a preview, logs not kept, a
// file already at the log's place), nothing is drafted and the log is saved
// as it always was.
TEST_F(DownloadTest, AFetchThatDraftsNoLogSavesAsBefore)
{
    const std::string log = longLog();
    struct Case {
        const char* what;
        bool preview, logSave, fileThere;
        bool saved;
    } cases[] = {
        {"preview", true, true, false, false},
        {"logs not kept", false, false, false, false},
        {"a file at the log's place", false, true, true, true},
    };
    int key = 1100000100;
    for (const Case& c : cases) {
        for (const bool packed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (packed ? ", packed" : ""));
            const std::string name = std::to_string(++key);
            putFile("news/dat/" + name + ".dat", log);
            server->setPackedLogs(packed);
            Cfg.Main.LogSave = c.logSave;
            TCh2Thread* t = makeThread("news", name);
            const std::string path = t->LogFilePath();
            if (c.fileThere) {
                ensureFolder(GetUrlDir(path, false));
                testsupport::writeFile(path, "another log\r\n");
            }
            std::shared_ptr<DownloadOwner> owner = fetchAndTake(t, c.preview);
            EXPECT_FALSE(owner->LogDraft);
            SaveFetchedLog(*t, *owner);
            if (c.saved) {
                ASSERT_EQ(t->DatLines.count(), 2201);
            }
            expectLogAsSaved(*t, path, c.saved, owner);
        }
    }
    server->setPackedLogs(false);
    Cfg.Main.LogSave = true;
}

// A first fetch that ends before its log has come whole (cut off, timed
// out, stopped) saves what it kept as before, and leaves no file it was
// writing behind. A packed one keeps nothing: its lines, written as they
// came, were never its log. In each case the next fetch gives the rest, so
// that the log is the server's (a log read in EUC-JP too, whose lines are
// added a megabyte at a time).
TEST_F(DownloadTest, AFirstFetchEndedEarlyLeavesNoDraftBehind)
{
    const std::string log = longLog();
    enum class End { Cut, TimeOut, Stopped };
    int key = 1100000200;
    for (const bool euc : {false, true}) {
        const std::string served = euc ? sjis2euc(log) : log;
        server->setNamedCharset(euc ? "EUC-JP" : "");
        for (const bool packed : {false, true}) {
            server->setPackedLogs(packed);
            // Half of what goes on the wire.
            const size_t half = (packed ? gzipBytes(served).size() : served.size()) / 2;
            for (const End end : {End::Cut, End::TimeOut, End::Stopped}) {
                SCOPED_TRACE(std::to_string(static_cast<int>(end)) + (packed ? ", packed" : "") + (euc ? ", EUC-JP" : ""));
                const std::string name = std::to_string(++key);
                const std::string file = "/news/dat/" + name + ".dat";
                putFile(file.substr(1), served);
                Cfg.Main.TimeOut = end == End::TimeOut ? 1 : testsupport::kTimeOutBeyondLivenessSecs;
                TCh2Thread* t = makeThread("news", name);
                const std::string path = t->LogFilePath();
                std::shared_ptr<DownloadOwner> owner;
                // On a busy machine the clock may run out before the first
                // half has begun to come: nothing drafted, and the fetch is
                // tried again until the time-out comes after it.
                QElapsedTimer clock;
                clock.start();
                do {
                    if (end == End::Cut)
                        server->cutBody(file, half);
                    else
                        server->stallBody(file, half, testsupport::kBeyondLiveness);
                    owner = std::make_shared<DownloadOwner>(t->shared_from_this(), false);
                    StartThreadDownload(owner);
                    if (end == End::Stopped) {
                        // Stopped once part of the log has been drafted.
                        ASSERT_TRUE(spinUntil([&] { return server->stalledAnswers() == 1; }));
                        ASSERT_TRUE(spinUntil([&] {
                            return std::filesystem::exists(GetUrlDir(path, false)) && draftsBeside(path).size() == 1;
                        }));
                        owner->Cancelled = true;
                    }
                    ASSERT_TRUE(owner->waitForDownload(testsupport::kLiveness));
                    server->releaseStalls();
                    ASSERT_TRUE(spinUntil([&] { return owner.use_count() == 1; }));
                } while (end == End::TimeOut && !packed && !owner->LogDraft && clock.elapsed() < testsupport::kLiveness);
                // A packed answer that did not unpack whole drops its draft
                // with its lines.
                if (packed) {
                    EXPECT_FALSE(owner->LogDraft);
                } else {
                    EXPECT_TRUE(owner->LogDraft) << "the first half was written as it came";
                }
                TakeFetchedLines(*t, *owner);
                SaveFetchedLog(*t, *owner);
                if (packed) {
                    EXPECT_EQ(t->DatLines.count(), 0);
                } else {
                    EXPECT_GT(t->DatLines.count(), 0);
                }
                expectLogAsSaved(*t, path, t->DatLines.count() > 0, owner);

                server->wholeBody(file);
                Cfg.Main.TimeOut = testsupport::kTimeOutBeyondLivenessSecs;
                owner = fetchAndTake(t);
                SaveFetchedLog(*t, *owner);
                ASSERT_EQ(t->DatLines.count(), 2201);
                EXPECT_EQ(t->DatLines[2200], "x");
                const size_t post1001 = log.find("<>1001");
                EXPECT_EQ(t->DatLines[1000], log.substr(log.rfind('\n', post1001) + 1,
                                                        log.find('\n', post1001) - log.rfind('\n', post1001) - 1));
                EXPECT_TRUE(readFile(path) == withCrLf(t->DatLines.lines()));
            }
        }
    }
    server->setPackedLogs(false);
    server->setNamedCharset("");
}

// A first fetch that follows its board to another server writes nothing
// where the thread was: its log is saved whole where it now is.
TEST_F(DownloadTest, AFirstFetchThatFollowsItsBoardSavesItsLogWhereItNowIs)
{
    TempDir oldSite;
    TestBbsServer oldServer(oldSite.path());
    ASSERT_TRUE(oldServer.start());
    const std::string log = longLog();
    putFile("news/dat/1100000001.dat", log);
    TCh2Thread* t = threadAt(server->url("/news/"), oldServer.url("/news/dat/1100000001.dat"));
    const std::string oldPath = t->LogFilePath();
    std::shared_ptr<DownloadOwner> owner = fetchAndTake(t, false, MovedThreadUrl(*t));
    EXPECT_FALSE(owner->LogDraft);
    SaveFetchedLog(*t, *owner);
    ASSERT_NE(t->LogFilePath(), oldPath);
    ASSERT_EQ(t->DatLines.count(), 2201);
    EXPECT_TRUE(readFile(t->LogFilePath()) == withCrLf(t->DatLines.lines()));
    owner.reset();
    EXPECT_FALSE(std::filesystem::exists(GetUrlDir(oldPath, false)));
    oldServer.stop();
}

// Every kind of answer to a first fetch: a log in each charset, plain or
// packed, is saved as the lines it gave (written while it came) and a renew
// then appends to it;
// anything that is no log (an error or redirect status with a log's bytes
// in its body, a page, a text, nothing) saves nothing and is told. No file
// being written is left by any.
TEST_F(DownloadTest, EveryAnswerToAFirstFetchSavesOnlyTheLogItGave)
{
    // Over a megabyte in each charset: a packed log read in another charset
    // is written a megabyte at a time.
    std::string sjisLog, utf8Log, filler;
    for (int i = 0; i < 1000; ++i)
        filler += "本文です";
    for (int n = 1; n <= 300; ++n) {
        sjisLog += sj("名無しさん") + "<>sage<>2005/01/01<>" + sj(filler.c_str()) + std::to_string(n) + "<>\n";
        utf8Log += "名無しさん<>sage<>2005/01/01<>" + filler + std::to_string(n) + "<>\n";
    }
    const std::string more = sj("名無しさん") + "<>sage<>2005/01/01<>" + sj("続き") + "<>\n";
    struct Case {
        const char* what;
        std::string body;
        int status;          // 0: the file itself, as the server serves it
        std::string named;   // the charset the answer names
        bool log;
        bool packed = false;  // the file sent packed, as boards send it
    };
    std::vector<Case> cases = {
        {"Shift_JIS", sjisLog, 0, "", true},
        {"EUC-JP, no charset named", sjis2euc(sjisLog), 0, "", true},
        {"EUC-JP, named", sjis2euc(sjisLog), 0, "EUC-JP", true},
        {"UTF-8, named", utf8Log, 0, "UTF-8", true},
        {"a page", "<html><head><title>" + sj("お知らせ") + "</title></head><body>x</body></html>", 200, "", false},
        {"a text without separators", "hello\nworld\n", 200, "", false},
        {"an empty body", "", 200, "", false},
    };
    for (const int status : {301, 303, 307, 308, 405, 503})
        cases.push_back({"status", sjisLog, status, "", false});
    for (size_t i = 0; i < 4; ++i) {
        Case packed = cases[i];
        packed.packed = true;
        cases.push_back(packed);
    }
    int key = 1100000300;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.status) + (c.packed ? ", packed" : ""));
        const std::string name = std::to_string(++key);
        const std::string file = "/news/dat/" + name + ".dat";
        putFile(file.substr(1), c.body);
        server->setNamedCharset(c.named);
        server->setPackedLogs(c.packed);
        if (c.status != 0) {
            CannedAnswer answer;
            answer.status = c.status;
            answer.body = c.body;
            answer.headers = {{"Content-Type", c.status == 200 && c.body.find("<html>") == std::string::npos
                                                   ? "text/plain"
                                                   : "text/html"}};
            server->setCanned(file, answer);
        }
        TCh2Thread* t = makeThread("news", name);
        const std::string path = t->LogFilePath();
        std::shared_ptr<DownloadOwner> owner = fetchAndTake(t);
        const bool drafted = owner->LogDraft != nullptr;
        SaveFetchedLog(*t, *owner);
        if (c.log) {
            EXPECT_TRUE(drafted);
            EXPECT_FALSE(owner->Failed);
            ASSERT_EQ(t->DatLines.count(), 300);
            EXPECT_EQ(t->DatLines.lines(), linesOf(sjisLog));
            EXPECT_TRUE(readFile(path) == withCrLf(t->DatLines.lines()));
            // A renew appends the post that came since.
            putFile(file.substr(1), c.body + (c.named == "UTF-8"   ? std::string("名無しさん<>sage<>2005/01/01<>続き<>\n")
                                              : c.what[0] == 'E' ? sjis2euc(more)
                                                                 : more));
            owner = fetchAndTake(t);
            EXPECT_FALSE(owner->LogDraft);
            SaveFetchedLog(*t, *owner);
            ASSERT_EQ(t->DatLines.count(), 301);
            EXPECT_EQ(t->DatLines[300], more.substr(0, more.size() - 1));
        } else {
            EXPECT_FALSE(drafted);
            EXPECT_TRUE(owner->Failed || owner->Fallen);
            EXPECT_EQ(t->DatLines.count(), 0);
        }
        expectLogAsSaved(*t, path, c.log, owner);
        server->clearCanned(file);
    }
    server->setNamedCharset("");
    server->setPackedLogs(false);
}
