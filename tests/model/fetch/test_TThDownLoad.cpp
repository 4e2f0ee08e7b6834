// The thread download worker against the local BBS server: byte ranges and
// the resume check, the full re-fetch, past logs, the raw read CGI, Mega BBS
// logs, EUC-JP, errors, and what the owner and the thread see at the end.
#include <algorithm>
#include <QElapsedTimer>
#include "FakeViews.h"
#include "ModelFixture.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "model/fetch/DownloadOwner.h"
#include "model/objects/ModelHelpers.h"
#include "model/fetch/TThDownLoad.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/jobs/Worker.h"
#include "server/TestBbsServer.h"
#include "shared/text/Jconvert.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

using namespace modeltest;
using testsupport::linesOf;
using testsupport::readFile;
using testsupport::TempDir;

using testsupport::spinUntil;

namespace {

using Outcome = TThDownLoad::ExtractOutcome;

// One post in the usual five-field layout.
std::string post(int n, const std::string& title = "")
{
    return "name" + std::to_string(n) + "<>sage<>2005/01/01 12:00:00 ID:abcd<> body of post " + std::to_string(n) +
           " <>" + title + "\n";
}

std::string posts(int from, int to)
{
    std::string s;
    for (int n = from; n <= to; ++n)
        s += post(n, n == 1 ? "thread title" : "");
    return s;
}

// ---------------------------------------------------------------------------
// ExtractLines

struct ExtractCase {
    const char* name;
    std::string text;
    size_t from;
    size_t limit;
    bool resume;
    std::string expected;
    size_t expectedPos;
    Outcome outcome;
};

std::string repeatByte(char c, size_t n)
{
    return std::string(n, c);
}

TEST(ExtractLines, TableOfCases)
{
    const std::string a = "a<>b<>c<>d<>e";
    const std::string f = "f<>g<>h<>i<>j";
    const std::string longBody = repeatByte('x', 102399 - 12);
    const std::string hugeLine = "n<>m<>2005/01/01 12:00:00<>" + repeatByte('y', 150 * 1024) + "<>";
    const std::vector<ExtractCase> cases = {
        {"two whole lines and half a third", a + "\n" + f + "\nk<>l", 0, SIZE_MAX, false, a + "\n" + f + "\n", 28,
         Outcome::Lines},
        {"resume: the held line feed is skipped", "\n" + a + "\n", 0, SIZE_MAX, true, a + "\n", 15, Outcome::Lines},
        {"resume: first byte not a line feed", a + "\n", 0, SIZE_MAX, true, "", 0, Outcome::Broken},
        {"resume: -ERR", "-ERR invalid session id\n", 0, SIZE_MAX, true, "", 0, Outcome::ErrAnswer},
        {"resume: +OK where the line feed belongs", "+OK 10/20\n" + a + "\n", 0, SIZE_MAX, true, "", 0,
         Outcome::Broken},
        {"+OK line dropped, the next taken", "+OK 14/14\n" + a + "\n", 0, SIZE_MAX, false, a + "\n", 24,
         Outcome::Lines},
        {"+OK alone moves the position past it", "+OK 14/99\n", 0, SIZE_MAX, false, "", 10, Outcome::Lines},
        {"CR LF ends become *", a + "\r\n" + f + "\r\n", 0, SIZE_MAX, false, a + "*\n" + f + "*\n", 30,
         Outcome::Lines},
        {"NUL inside a line becomes *", std::string("a<>b\0<>c<>d<>e\n", 15), 0, SIZE_MAX, false, "a<>b*<>c<>d<>e\n",
         15, Outcome::Lines},
        {"1023 NULs stay in the line", "a<>b<>c<>d<>" + repeatByte('\0', 1023) + "\n", 0, SIZE_MAX, false,
         "a<>b<>c<>d<>" + repeatByte('*', 1023) + "\n", 12 + 1023 + 1, Outcome::Lines},
        {"1024 NULs end the data", "a<>b<>c<>d<>" + repeatByte('\0', 1024) + "\n", 0, SIZE_MAX, false, "", 0,
         Outcome::Lines},
        // Every line is a post: none stops the scan, none is left out.
        {"a line with 3 <> and 2 , is taken", a + "\nx<>y<>z,1,2<>w\n" + f + "\n", 0, SIZE_MAX, false,
         a + "\nx<>y<>z,1,2<>w\n" + f + "\n", 43, Outcome::Lines},
        {"a line without separators is taken", a + "\nbroken\n" + f + "\n", 0, SIZE_MAX, false,
         a + "\nbroken\n" + f + "\n", 35, Outcome::Lines},
        {"an empty line is taken", a + "\n\n" + f + "\n", 0, SIZE_MAX, false, a + "\n\n" + f + "\n", 29,
         Outcome::Lines},
        {"an empty line right after the held line feed", "\n\n" + a + "\n", 0, SIZE_MAX, true, "\n" + a + "\n",
         16, Outcome::Lines},
        {"a later line beginning +OK is a post", a + "\n+OK<>m<>d<>b<>\n", 0, SIZE_MAX, false,
         a + "\n+OK<>m<>d<>b<>\n", 29, Outcome::Lines},
        {"resume: a first new post beginning +OK is a post", "\n+OK<>m<>d<>b<>\n", 0, SIZE_MAX, true,
         "+OK<>m<>d<>b<>\n", 16, Outcome::Lines},
        {"+ok in lower case is the header too", "+ok 14/14\n" + a + "\n", 0, SIZE_MAX, false, a + "\n", 24,
         Outcome::Lines},
        {"comma layout", "n,m,2005/01/01 12:00,body,t\n", 0, SIZE_MAX, false, "n,m,2005/01/01 12:00,body,t\n", 28,
         Outcome::Lines},
        {"a limit before the line feed holds the line back", a + "\n" + f + "\n", 0, 20, false, a + "\n", 14,
         Outcome::Lines},
        {"scanning starts at from", a + "\n" + f + "\n", 14, SIZE_MAX, false, f + "\n", 28, Outcome::Lines},
        {"a line of 102399 bytes is taken", "a<>b<>c<>d<>" + longBody + "\n", 0, SIZE_MAX, false,
         "a<>b<>c<>d<>" + longBody + "\n", 102400, Outcome::Lines},
        {"a line of 102400 bytes is taken whole", "a<>b<>c<>d<>" + longBody + "x\n" + f + "\n", 0, SIZE_MAX,
         false, "a<>b<>c<>d<>" + longBody + "x\n" + f + "\n", 102401 + 14, Outcome::Lines},
        {"a line of 150 KB is taken whole", a + "\n" + hugeLine + "\n" + f + "\n", 0, SIZE_MAX, false,
         a + "\n" + hugeLine + "\n" + f + "\n", 14 + hugeLine.size() + 1 + 14, Outcome::Lines},
        {"a long line held back until its line feed", a + "\n" + hugeLine, 0, SIZE_MAX, false, a + "\n", 14,
         Outcome::Lines},
        {"empty text", "", 0, SIZE_MAX, false, "", 0, Outcome::Lines},
        {"a lone CR inside a line becomes *", "a\rb<>c\n", 0, SIZE_MAX, false, "a*b<>c\n", 7, Outcome::Lines},
        {"1024 NULs in a later line keep the lines before", a + "\nb" + repeatByte('\0', 1024) + "\n" + f + "\n", 0,
         SIZE_MAX, false, a + "\n", 14, Outcome::Lines},
        {"NULs on both sides of a line feed do not add up",
         repeatByte('\0', 600) + "\n" + repeatByte('\0', 600) + "\n", 0, SIZE_MAX, false,
         repeatByte('*', 600) + "\n" + repeatByte('*', 600) + "\n", 1202, Outcome::Lines},
        {"1024 NULs in a half line", a + "\n" + repeatByte('\0', 1024), 0, SIZE_MAX, false, a + "\n", 14,
         Outcome::Lines},
    };
    for (const ExtractCase& c : cases) {
        SCOPED_TRACE(c.name);
        size_t pos = 0;
        Outcome how = Outcome::Lines;
        const std::string got = TThDownLoad::ExtractLines(c.text, c.from, c.limit, c.resume, pos, &how);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(pos, c.expectedPos);
        EXPECT_EQ(how, c.outcome);
        // The same lines one by one, as the download takes them.
        size_t listPos = 0;
        Outcome listHow = Outcome::Lines;
        const std::vector<std::string> list =
            TThDownLoad::ExtractLineList(c.text, c.from, c.limit, c.resume, listPos, &listHow);
        std::string joined;
        for (const std::string& line : list)
            joined += line + "\n";
        EXPECT_EQ(joined, c.expected);
        EXPECT_EQ(listPos, c.expectedPos);
        EXPECT_EQ(listHow, c.outcome);
    }
}

TEST(ExtractLines, AHalfLineIsTakenOnceItsLineFeedArrives)
{
    const std::string body = "\n" + post(2) + post(3);
    const std::string partial = body.substr(0, body.size() - 5);
    size_t pos = 0;
    EXPECT_EQ(TThDownLoad::ExtractLines(partial, pos, SIZE_MAX, true, pos), post(2));
    EXPECT_EQ(TThDownLoad::ExtractLines(body, pos, SIZE_MAX, true, pos), post(3));
    EXPECT_EQ(pos, body.size());
}

// Each line is read in the log's charset as it is taken: the same
// Shift_JIS as the line converted on its own, a CR or a NUL made "*" first
// (as in a Shift_JIS log), a character Shift_JIS lacks made a character
// reference, and a line cut before its line feed left for later.
TEST(ExtractLines, EachLineIsReadInTheLogsCharsetAsItIsTaken)
{
    const std::string kana = "\xE3\x81\x82\xE3\x81\x84";  // あい
    struct Case {
        const char* name;
        IncomingCharset charset;
        std::string text;
        std::vector<std::string> expected;
        size_t expectedPos;
    };
    const std::string euc = sjis2euc(utf8ToSjis(kana));
    const std::vector<Case> cases = {
        {"EUC-JP", IncomingCharset::EucJp, "a" + euc + "<>b\n" + euc + "\n",
         {"a" + utf8ToSjis(kana) + "<>b", utf8ToSjis(kana)}, 2 * euc.size() + 6},
        {"EUC-JP with a CR and a NUL", IncomingCharset::EucJp, euc + "\r" + euc + std::string(1, '\0') + "x\n",
         {utf8ToSjis(kana) + "*" + utf8ToSjis(kana) + "*x"}, 2 * euc.size() + 4},
        {"EUC-JP, a half line left", IncomingCharset::EucJp, euc + "\n" + euc, {utf8ToSjis(kana)}, euc.size() + 1},
        {"UTF-8", IncomingCharset::Utf8, kana + "<>\n", {utf8ToSjis(kana) + "<>"}, kana.size() + 3},
        {"UTF-8 with a CR", IncomingCharset::Utf8, kana + "\r\n", {utf8ToSjis(kana) + "*"}, kana.size() + 2},
        // U+1F600, which Shift_JIS lacks.
        {"UTF-8 beyond Shift_JIS", IncomingCharset::Utf8, "\xF0\x9F\x98\x80" + kana + "\n",
         {"&#128512;" + utf8ToSjis(kana)}, kana.size() + 5},
        {"Shift_JIS stays as it came", IncomingCharset::ShiftJis, utf8ToSjis(kana) + "\r\n",
         {utf8ToSjis(kana) + "*"}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t pos = 0;
        Outcome how = Outcome::Broken;
        EXPECT_EQ(TThDownLoad::ExtractLineList(c.text, 0, SIZE_MAX, false, pos, &how, c.charset), c.expected);
        EXPECT_EQ(pos, c.expectedPos);
        EXPECT_EQ(how, Outcome::Lines);
    }
}

TEST(DownloadUrls, PastLogFoldersByKeyLength)
{
    EXPECT_EQ(TThDownLoad::PastLogUrl("http://h/b/dat/1234567890.dat"), "http://h/b/kako/1234/12345/1234567890.dat");
    EXPECT_EQ(TThDownLoad::PastLogUrl("http://h/b/dat/123456789.dat"), "http://h/b/kako/123/123456789.dat");
    EXPECT_EQ(TThDownLoad::PastLogUrl("http://h/b/DAT/123456789.DAT"), "http://h/b/kako/123/123456789.DAT");
}

TEST(DownloadUrls, OffLawFormEncodesTheSessionId)
{
    EXPECT_EQ(TThDownLoad::OffLawUrl("http://h.2ch.net/test/read.cgi/b/123/", 12345, "Mona/2.0:AB C+D"),
              "http://h.2ch.net/test/offlaw.cgi/b/123/?raw=.12345&sid=Mona%2f2.0%3aAB+C%2bD");
}

// A wait for a download on the main thread returns once what the download
// handed over before it ended has run: its end, already signalled before
// the wait began, waits for nothing but runs those steps first.
TEST(DownloadOwnerWait, WhatTheDownloadHandedOverHasRunWhenTheWaitReturns)
{
    DownloadOwner owner(nullptr, false);
    bool said = false;
    std::thread download([&] {
        runOnMainThread([&] { said = true; });
        owner.Event.set();
    });
    download.join();
    ASSERT_FALSE(said);
    EXPECT_TRUE(owner.waitForDownload(testsupport::kLiveness));
    EXPECT_TRUE(said);
}

// ---------------------------------------------------------------------------
// Downloads against the local server

class DownloadTest : public ModelFixture {
protected:
    TempDir site;
    RecordingStatusBar statusBar;

    void SetUp() override
    {
        ModelFixture::SetUp();
        Cfg.Main.TimeOut = testsupport::kTimeOutBeyondLivenessSecs;
        startServer(site.path());
        setStatusBarSink(&statusBar);
        makeModel();
    }


    void putFile(const std::string& relPath, const std::string& bytes) { writeAt(site.path() + relPath, bytes); }

    TCh2Thread* threadAt(const std::string& boardUrl, const std::string& datUrl, TCh2Net* net = nullptr)
    {
        TCh2Board* board = TCh2Board::Create(boardUrl, "board", "", net ? net : &otherNet());
        return TCh2Thread::Create(datUrl, board);
    }
    TCh2Thread* makeThread(const std::string& board, const std::string& key)
    {
        return threadAt(server->url("/" + board + "/"), server->url("/" + board + "/dat/" + key + ".dat"));
    }

    // Gives the thread a stored log, as if fetched up to here.
    static void holdLog(TCh2Thread* t, const std::string& log, const std::string& lastFetch = "")
    {
        t->DatLines.setText(log);
        t->PostCount = t->DatLines.count();
        t->LogSize = logSizeOf(t->DatLines);
        t->FetchedBytes = static_cast<int>(log.size());
        t->DatFormat = 0;
        t->FieldCount = 4;
        t->LastFetch = lastFetch;
    }

    struct Result {
        bool signalled = false;
        int code = -1;
        int bytes = -1;
        std::vector<std::string> newLines;
    };

    Result download(TCh2Thread* t, bool preview = false, const std::string& moved = "",
                    int idleLimitMs = testsupport::kLiveness)
    {
        auto owner = std::make_shared<DownloadOwner>(t->shared_from_this(), preview);
        owner->MovedUrl = moved;
        StartThreadDownload(owner);
        Result r;
        r.signalled = owner->waitForDownload(idleLimitMs);
        // The worker frees itself on the main thread; let it go first.
        EXPECT_TRUE(spinUntil([&] { return owner.use_count() == 1; }));
        r.code = owner->ResultCode;
        r.bytes = owner->ServerBytes;
        r.newLines = t->NewLines.lines();
        return r;
    }

    // A fetch as a display worker makes it: the download, then its lines
    // taken into the thread.
    std::shared_ptr<DownloadOwner> fetchAndTake(TCh2Thread* t, bool preview = false, const std::string& moved = "")
    {
        auto owner = std::make_shared<DownloadOwner>(t->shared_from_this(), preview);
        owner->MovedUrl = moved;
        StartThreadDownload(owner);
        EXPECT_TRUE(owner->waitForDownload(testsupport::kLiveness));
        EXPECT_TRUE(spinUntil([&] { return owner.use_count() == 1; }));
        TakeFetchedLines(*t, *owner);
        return owner;
    }

    std::vector<RecordedRequest> gets() const { return server->requests("GET"); }
};

TEST_F(DownloadTest, PartialAnswerCarriesOnlyTheNewBytes)
{
    const std::string all = posts(1, 30);
    const std::string held = posts(1, 20);
    putFile("news/dat/1100000001.dat", all);
    TCh2Thread* t = makeThread("news", "1100000001");
    holdLog(t, held, "2000/01/01 00:00:00");

    const Result r = download(t);
    ASSERT_TRUE(r.signalled);
    EXPECT_EQ(r.code, DownloadOwner::ResultOk);
    EXPECT_EQ(r.newLines, linesOf(posts(21, 30)));
    EXPECT_EQ(r.bytes, static_cast<int>(all.size()));
    EXPECT_EQ(t->DatLines.count(), 20);  // the owner appends; the worker does not

    const auto sent = gets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Range"), "bytes=" + std::to_string(held.size() - 1) + "-");
    EXPECT_EQ(sent[0].status, 206);
    EXPECT_EQ(sent[0].sentBody.size(), all.size() - held.size() + 1);
    EXPECT_EQ(statusBar.panes[2], "");
    EXPECT_NE(t->ServerTime.load(), 0);
}

TEST_F(DownloadTest, RequestHeadersFollowTheKnownSize)
{
    putFile("news/dat/1100000001.dat", posts(1, 200));
    // If-Modified-Since is the server's own Last-Modified of an earlier
    // answer, sent back as it came, and only with a known size.
    const std::string modified = "Sat, 01 Jan 2005 03:34:56 GMT";
    struct Case {
        int known;
        std::string serverModified;
        bool range;
        bool ims;
        bool gzip;
    };
    const Case cases[] = {{0, modified, false, false, true},
                          {1, "", false, false, false},
                          {1, modified, false, true, false},
                          {5000, "", true, false, false},
                          {5000, modified, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.known) + " " + c.serverModified);
        server->clearRequests();
        TCh2Thread* t = makeThread("news", "1100000001");
        t->FetchedBytes = c.known;
        t->ServerModified = c.serverModified;
        download(t);
        const auto sent = gets();
        ASSERT_GE(sent.size(), 1u);
        const RecordedRequest& first = sent[0];
        EXPECT_EQ(first.hasHeader("Range"), c.range);
        if (c.range) {
            EXPECT_EQ(first.header("Range"), "bytes=" + std::to_string(c.known - 1) + "-");
        }
        EXPECT_EQ(first.hasHeader("If-Modified-Since"), c.ims);
        if (c.ims) {
            EXPECT_EQ(first.header("If-Modified-Since"), modified);
        }
        EXPECT_EQ(first.header("Accept-Encoding"), c.gzip ? "gzip" : "");
        EXPECT_EQ(first.header("Pragma"), "no-cache");
        t->Free();
    }
}

// A server that ignores ranges answers 200 with the whole log: it is never
// taken as the held log's continuation (whatever its first byte), but as a
// whole log. Asked once; only the posts after those held are new when it
// begins with them, else it replaces them.
TEST_F(DownloadTest, BoardIgnoringRangeGivesTheWholeLogOnce)
{
    BoardSettings ignore;
    ignore.ignoreRange = true;
    server->setBoard("news", ignore);
    const std::string all = posts(1, 30);
    putFile("news/dat/1100000001.dat", all);

    TCh2Thread* t = makeThread("news", "1100000001");
    holdLog(t, posts(1, 20), "2000/01/01 00:00:00");
    Result r = download(t);
    EXPECT_EQ(r.code, DownloadOwner::ResultOk);
    EXPECT_EQ(r.newLines, linesOf(posts(21, 30)));
    EXPECT_EQ(r.bytes, static_cast<int>(all.size()));
    EXPECT_EQ(t->DatLines.count(), 20);
    auto sent = gets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].hasHeader("Range"));
    EXPECT_EQ(sent[0].status, 200);

    // Post 3 held differs from the server's: the whole log replaces the
    // one held, once it has come.
    server->clearRequests();
    t->NewLines.clear();
    holdLog(t, posts(1, 2) + post(3, "edited") + posts(4, 20), "2000/01/01 00:00:00");
    r = download(t);
    EXPECT_EQ(r.code, DownloadOwner::ResultRefetch);
    EXPECT_EQ(r.newLines, linesOf(all));
    EXPECT_EQ(t->DatLines.count(), 0);
    EXPECT_EQ(r.bytes, static_cast<int>(all.size()));
    EXPECT_EQ(gets().size(), 1u);
}

TEST_F(DownloadTest, NotModifiedGivesNothing)
{
    putFile("news/dat/1100000001.dat", posts(1, 10));
    server->setLastModified("/news/dat/1100000001.dat", 1000000000);  // 2001
    TCh2Thread* t = makeThread("news", "1100000001");
    holdLog(t, posts(1, 10), "2010/01/01 00:00:00");
    t->ServerModified = formatHttpDate(unixToDateTime(1000000000, false));

    const Result r = download(t);
    EXPECT_EQ(r.code, DownloadOwner::ResultOk);
    EXPECT_TRUE(r.newLines.empty());
    EXPECT_EQ(gets().at(0).status, 304);
    EXPECT_FALSE(testsupport::fileExists(Cfg.ExePath + "ErrorCode.txt"));
    EXPECT_EQ(t->DatLines.count(), 10);
}

TEST_F(DownloadTest, RangeNotSatisfiableFetchesTheWholeLogOnce)
{
    // The server's log is shorter than what we hold: 416, then the whole
    // log. One that differs before the held end replaces the log held; one
    // that is only its first part replaces nothing and is told.
    struct Case {
        const char* name;
        std::string server;
        int code;
        std::vector<std::string> newLines;
        bool failed;
    };
    const Case cases[] = {
        {"a post edited, the log shorter", posts(1, 2) + post(3, "edited") + posts(4, 5), DownloadOwner::ResultRefetch,
         linesOf(posts(1, 2) + post(3, "edited") + posts(4, 5)), false},
        {"the first part of the log held", posts(1, 5), DownloadOwner::ResultOk, {}, true},
    };
    int next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "11000001" + std::to_string(10 + next++);
        putFile("news/dat/" + key + ".dat", c.server);
        TCh2Thread* t = makeThread("news", key);
        holdLog(t, posts(1, 9));
        server->clearRequests();

        auto owner = std::make_shared<DownloadOwner>(t->shared_from_this(), false);
        StartThreadDownload(owner);
        ASSERT_TRUE(owner->waitForDownload(testsupport::kLiveness));
        EXPECT_TRUE(spinUntil([&] { return owner.use_count() == 1; }));
        EXPECT_EQ(owner->ResultCode, c.code);
        EXPECT_EQ(owner->Failed, c.failed);
        EXPECT_EQ(t->NewLines.lines(), c.newLines);
        EXPECT_EQ(t->DatLines.count(), c.failed ? 9 : 0);
        auto sent = gets();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].status, 416);
        EXPECT_EQ(sent[1].status, 200);
        t->Free();
    }
}

TEST_F(DownloadTest, ServerThatAlwaysAnswers416IsAskedTwiceAndTheLogKept)
{
    server->setCanned("/news/dat/1100000001.dat", CannedAnswer{416, {}, ""});
    TCh2Thread* t = makeThread("news", "1100000001");
    holdLog(t, posts(1, 9), "2005/01/01 00:00:00");
    const int fetched = t->FetchedBytes;

    const Result r = download(t);
    ASSERT_TRUE(r.signalled);
    EXPECT_EQ(gets().size(), 2u);
    EXPECT_EQ(r.code, DownloadOwner::ResultOk);
    EXPECT_TRUE(r.newLines.empty());
    EXPECT_EQ(t->DatLines.count(), 9);
    EXPECT_EQ(t->FetchedBytes, fetched);
    EXPECT_EQ(t->LastFetch, "2005/01/01 00:00:00");
}

TEST_F(DownloadTest, TimeOutDuringAWholeFetchKeepsTheOldLog)
{
    // 416 leads to a whole fetch; that one stalls past the read time-out
    // (and past every wait of the test: only the time-out ends it).
    const std::string all = posts(1, 40);
    putFile("news/dat/1100000001.dat", all);
    server->stallBody("/news/dat/1100000001.dat", 500, testsupport::kBeyondLiveness);
    Cfg.Main.TimeOut = 1;
    TCh2Thread* t = makeThread("news", "1100000001");
    holdLog(t, posts(1, 50), "2005/01/01 00:00:00");
    const int fetched = t->FetchedBytes;

    const Result r = download(t);
    server->releaseStalls();
    ASSERT_TRUE(r.signalled);
    EXPECT_EQ(r.code, DownloadOwner::ResultTimeout);
    EXPECT_TRUE(r.newLines.empty());
    EXPECT_EQ(t->DatLines.count(), 50);
    EXPECT_EQ(t->PostCount, 50);
    EXPECT_EQ(t->FetchedBytes, fetched);
    EXPECT_EQ(t->LastFetch, "2005/01/01 00:00:00");
}

TEST_F(DownloadTest, TimeOutDuringANewPartKeepsTheLinesThatCame)
{
    const std::string held = posts(1, 10);
    const std::string all = posts(1, 40);
    putFile("news/dat/1100000001.dat", all);
    // The answer starts one byte before the held size: 1 + four posts arrive.
    const size_t firstPart = 1 + (posts(1, 14).size() - held.size());
    Cfg.Main.TimeOut = 1;
    TCh2Thread* t = makeThread("news", "1100000001");
    holdLog(t, held, "2000/01/01 00:00:00");

    // On a busy machine the clock may run out before the first part has
    // come: a time-out with nothing new, and the fetch is tried again until
    // the time-out comes after it.
    Result r;
    QElapsedTimer clock;
    clock.start();
    do {
        server->stallBody("/news/dat/1100000001.dat", firstPart, testsupport::kBeyondLiveness);
        r = download(t);
        server->releaseStalls();
        EXPECT_EQ(r.code, DownloadOwner::ResultTimeout);
        EXPECT_EQ(t->DatLines.count(), 10);
    } while (r.newLines.empty() && clock.elapsed() < testsupport::kLiveness);
    EXPECT_EQ(r.newLines, linesOf(posts(11, 14)));
}

// A server that keeps sending a few bytes now and then holds no fetch for
// as long as it likes: under a kilobyte a second over the read time-out is
// a time-out, and the lines that came are kept.
TEST_F(DownloadTest, ATrickleUnderAKilobyteASecondEndsAsATimeOut)
{
    const std::string all = posts(1, 400);  // minutes at this pace
    putFile("news/dat/1100000001.dat", all);
    server->trickleBody("/news/dat/1100000001.dat", 40, 250);
    Cfg.Main.TimeOut = 1;
    TCh2Thread* t = makeThread("news", "1100000001");

    const Result r = download(t);
    ASSERT_TRUE(r.signalled);
    EXPECT_EQ(r.code, DownloadOwner::ResultTimeout);
    const std::vector<std::string> every = linesOf(all);
    ASSERT_LT(r.newLines.size(), every.size());
    EXPECT_TRUE(std::equal(r.newLines.begin(), r.newLines.end(), every.begin())) << "what came is kept, in order";
}

TEST_F(DownloadTest, ErrorStatusWithABodyIsWrittenToErrorCode)
{
    // (404 means a fallen thread and leads to the past logs; see below.)
    server->setCanned("/news/dat/1100000001.dat", CannedAnswer{503, {}, "<html>Busy</html>"});
    TCh2Thread* t = makeThread("news", "1100000001");
    t->Title = sj("スレタイ");

    const Result r = download(t);
    EXPECT_EQ(r.code, DownloadOwner::ResultOk);
    EXPECT_TRUE(r.newLines.empty());
    EXPECT_EQ(readFile(Cfg.ExePath + "ErrorCode.txt"), sj("スレタイ") + "\r\n503\r\n");
    EXPECT_EQ(gets().size(), 1u);
    // The status bar says what came back, in words.
    EXPECT_EQ(statusBar.panes[0],
              sj("HTTP 503 サーバーが一時的に使えません: 「スレタイ」 ") + t->DatUrl + " (Service Unavailable)");
}

// A renew whose TLS handshake fails (here: https to a server that speaks
// plain http) says so, in Japanese first.
TEST_F(DownloadTest, AFailedHandshakeSaysSo)
{
    // The plain server waits five seconds for a request line that the
    // handshake never sends, then closes: the client must outwait it, or a
    // slow machine sees its own time-out instead of the failed handshake.
    Cfg.Main.TimeOut = testsupport::kTimeOutBeyondLivenessSecs;
    const std::string base = "https://127.0.0.1:" + std::to_string(server->port());
    TCh2Thread* t = threadAt(base + "/news/", base + "/news/dat/1100000001.dat");
    const Result r = download(t);
    EXPECT_TRUE(r.newLines.empty());
    const std::string& text = statusBar.panes[0];
    EXPECT_EQ(text.rfind(sj("安全な接続 (SSL/TLS) を確立できません ") + t->DatUrl + " (", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(")")) << text;
}

TEST_F(DownloadTest, PastLogByKeyLengthAndGoneStatus)
{
    struct Case {
        std::string key;
        std::string pastPath;
        int gone;
    };
    const Case cases[] = {
        {"1234567890", "news/kako/1234/12345/1234567890.dat", 302},
        {"123456789", "news/kako/123/123456789.dat", 302},
        {"1234567891", "news/kako/1234/12345/1234567891.dat", 410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        BoardSettings settings;
        settings.goneStatus = c.gone;
        server->setBoard("news", settings);
        server->clearRequests();
        const std::string log = posts(1, 12);
        putFile(c.pastPath, log);
        TCh2Thread* t = makeThread("news", c.key);

        const Result r = download(t);
        EXPECT_EQ(r.code, DownloadOwner::ResultOk);
        EXPECT_EQ(r.newLines, linesOf(log));
        const auto sent = gets();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].status, c.gone);
        EXPECT_EQ(sent[1].path, "/" + c.pastPath);
        EXPECT_EQ(sent[1].status, 200);
        EXPECT_EQ(statusBar.panes[0], "dat/kako/*.dat");
        t->Free();
    }
}

TEST_F(DownloadTest, PackedPastLogIsUnpacked)
{
    const std::string log = posts(1, 25);
    putFile("news/kako/1234/12345/1234567890.dat", log);
    BoardSettings settings;
    settings.pastLogGzipOnly = true;
    server->setBoard("news", settings);
    TCh2Thread* t = makeThread("news", "1234567890");

    const Result r = download(t);
    EXPECT_EQ(r.newLines, linesOf(log));
    const auto sent = gets();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].path, "/news/kako/1234/12345/1234567890.dat.gz");
    EXPECT_FALSE(sent[2].hasHeader("Accept-Encoding"));
    EXPECT_EQ(statusBar.panes[0], "dat/kako/*.dat.gz");
    EXPECT_EQ(Cfg.GaugeColor.get(), GaugeColorGzip);
}

TEST_F(DownloadTest, GzipBodyWithoutItsHeaderIsStillUnpacked)
{
    const std::string log = posts(1, 300);
    server->setCanned("/news/dat/1100000001.dat", CannedAnswer{200, {{"Content-Type", "text/plain"}}, gzipBytes(log)});
    TCh2Thread* t = makeThread("news", "1100000001");
    EXPECT_EQ(download(t).newLines, linesOf(log));

    // Cut short, it gives nothing (and no crash).
    std::string cut = gzipBytes(log);
    cut.resize(cut.size() / 2);
    server->setCanned("/news/dat/1100000002.dat", CannedAnswer{200, {}, cut});
    TCh2Thread* u = makeThread("news", "1100000002");
    EXPECT_TRUE(download(u).newLines.empty());
}

TEST_F(DownloadTest, LongPastThreadNotLoggedInSaysSo)
{
    TCh2Thread* t = makeThread("news", "1234567890");
    const Result r = download(t);
    EXPECT_EQ(r.code, DownloadOwner::ResultOk);
    EXPECT_TRUE(r.newLines.empty());
    EXPECT_EQ(gets().size(), 3u);
    EXPECT_EQ(statusBar.panes[0], TThDownLoad::PastLogGoneText());
}

TEST_F(DownloadTest, SessionIdNeverGoesToAnotherBbs)
{
    Cfg.LoginSessionId = server->sessionId();
    // Another BBS, and a board of the main network's list on an outside host.
    TCh2Thread* other = makeThread("news", "1234567890");
    TCh2Thread* outside = threadAt(server->url("/talk/"), server->url("/talk/dat/1234567890.dat"), &mainNet());
    for (TCh2Thread* t : {other, outside}) {
        server->clearRequests();
        const Result r = download(t);
        EXPECT_TRUE(r.newLines.empty());
        for (const auto& req : server->requests()) {
            EXPECT_EQ(req.query.find("sid="), std::string::npos) << req.path;
            EXPECT_EQ(req.path.find("offlaw"), std::string::npos) << req.path;
        }
        EXPECT_EQ(statusBar.panes[0], TThDownLoad::PastLogGoneText());
    }
}

TEST_F(DownloadTest, SessionIdGoesToTheMainNetworksReadCgi)
{
    // The server stands in for the main network's host as the proxy.
    Cfg.Proxy.ProxyRead = true;
    Cfg.Proxy.ProxyServ = std::string("127.0.0.1");
    Cfg.Proxy.ProxyPort = server->port();
    Cfg.LoginSessionId = server->sessionId();
    const std::string log = posts(1, 15);
    putFile("news/dat/1234567890.dat", log);
    for (const char* path : {"/news/dat/1234567890.dat", "/news/kako/1234/12345/1234567890.dat",
                             "/news/kako/1234/12345/1234567890.dat.gz"})
        server->setCanned(path, CannedAnswer{302, {{"Location", "http://news.2ch.net/"}}, "<html>302</html>"});
    TCh2Thread* t = threadAt("http://news.2ch.net/news/", "http://news.2ch.net/news/dat/1234567890.dat", &mainNet());

    const Result r = download(t);
    EXPECT_EQ(r.code, DownloadOwner::ResultOk);
    EXPECT_EQ(r.newLines, linesOf(log));
    const auto sent = gets();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].path, "http://news.2ch.net/test/offlaw.cgi/news/1234567890/");
    EXPECT_EQ(sent[3].query, "raw=.0&sid=" + HttpClient::formEncode(server->sessionId()));
    EXPECT_EQ(statusBar.panes[0], "/offlaw.cgi/");

    // A thread that holds part of the log asks from its log size on; that
    // answer cannot be checked against the log held, so the whole log
    // follows once, and only the posts after those held are new.
    server->clearRequests();
    holdLog(t, posts(1, 10), "2005/01/01 00:00:00");
    const int heldSize = t->LogSize;
    const Result again = download(t);
    EXPECT_EQ(again.code, DownloadOwner::ResultOk);
    EXPECT_EQ(again.newLines, linesOf(posts(11, 15)));
    EXPECT_EQ(again.bytes, static_cast<int>(log.size()));
    std::vector<std::string> offlawQueries;
    for (const auto& req : gets())
        if (req.path.find("offlaw.cgi") != std::string::npos)
            offlawQueries.push_back(req.query.substr(0, req.query.find('&')));
    EXPECT_EQ(offlawQueries, (std::vector<std::string>{"raw=." + std::to_string(heldSize), "raw=.0"}));
}

TEST_F(DownloadTest, MegaBbsFetchesBothFilesThenTheNewPartOfTheSecond)
{
    const std::string a = posts(1, 30);
    const std::string b = posts(31, 35);
    putFile("mbbs/mega/txt/mega_1300000001a.txt", a);
    putFile("mbbs/mega/txt/mega_1300000001b.txt", b);
    TCh2Thread* t = threadAt(server->url("/mbbs/mega/"), server->url("/mbbs/mega/txt/mega_1300000001b.txt"));
    t->Board->ScriptType = 1;

    Result r = download(t);
    EXPECT_EQ(r.newLines, linesOf(a + b));
    EXPECT_EQ(r.bytes, static_cast<int>(a.size() + b.size()));
    auto sent = server->requests();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].method, "HEAD");
    EXPECT_EQ(sent[1].method, "HEAD");
    EXPECT_EQ(sent[2].path, "/mbbs/mega/txt/mega_1300000001a.txt");
    EXPECT_EQ(sent[3].path, "/mbbs/mega/txt/mega_1300000001b.txt");
    EXPECT_FALSE(sent[3].hasHeader("If-Modified-Since"));

    // Held: all of a.txt and the first two posts of b.txt.
    server->clearRequests();
    t->NewLines.clear();
    const int heldB = static_cast<int>(posts(31, 32).size());
    t->FetchedBytes = static_cast<int>(a.size()) + heldB;
    t->DatFormat = 0;
    t->FieldCount = 4;
    r = download(t);
    EXPECT_EQ(r.newLines, linesOf(posts(33, 35)));
    EXPECT_EQ(r.bytes, static_cast<int>(a.size() + b.size()));
    sent = gets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Range"), "bytes=" + std::to_string(heldB - 1) + "-");
}

TEST_F(DownloadTest, EucJpAnswerIsConvertedAndCountedInServerBytes)
{
    std::string sjisLog;
    for (int n = 1; n <= 20; ++n)
        sjisLog += sj("名無しさん") + "<>sage<>2005/01/01<>" + sj("本文です") + std::to_string(n) + "<>\n";
    const std::string eucLog = sjis2euc(sjisLog);
    ASSERT_NE(eucLog, sjisLog);
    putFile("euc/dat/1100000001.dat", eucLog);
    TCh2Thread* t = makeThread("euc", "1100000001");
    t->Board->CharCode = 4;

    StringList sjisLines;
    sjisLines.setText(sjisLog);
    StringList eucLines;
    eucLines.setText(eucLog);
    StringList heldEuc;
    for (int i = 0; i < 8; ++i)
        heldEuc.add(eucLines[i]);
    std::string heldSjis;
    for (int i = 0; i < 8; ++i)
        heldSjis += sjisLines[i] + "\n";
    holdLog(t, heldSjis, "2000/01/01 00:00:00");
    t->FetchedBytes = logSizeOf(heldEuc);  // the server's bytes, EUC-JP

    const Result r = download(t);
    std::vector<std::string> expected(sjisLines.lines().begin() + 8, sjisLines.lines().end());
    EXPECT_EQ(r.newLines, expected);
    EXPECT_EQ(r.bytes, static_cast<int>(eucLog.size()));
}

TEST_F(DownloadTest, Utf8AnswerIsConvertedWithReferencesAndCountedInServerBytes)
{
    // Each post: a name, and a body with an emoji that Shift_JIS lacks.
    std::string utf8Log, sjisLog;
    for (int n = 1; n <= 20; ++n) {
        utf8Log += "名無しさん<>sage<>2005/01/01<>本文です\xF0\x9F\x98\x80" + std::to_string(n) + "<>\n";
        sjisLog += sj("名無しさん") + "<>sage<>2005/01/01<>" + sj("本文です") + "&#128512;" + std::to_string(n) + "<>\n";
    }
    putFile("utf/dat/1100000001.dat", utf8Log);
    StringList sjisLines;
    sjisLines.setText(sjisLog);

    // A whole fetch.
    TCh2Thread* whole = makeThread("utf", "1100000001");
    Result r = download(whole);
    EXPECT_EQ(r.newLines, sjisLines.lines());
    EXPECT_EQ(r.bytes, static_cast<int>(utf8Log.size()));

    // The new part of a thread held up to post 8: the range is in the
    // server's bytes, which the Shift_JIS log does not tell.
    putFile("utf/dat/1100000002.dat", utf8Log);
    TCh2Thread* t = makeThread("utf", "1100000002");
    StringList utf8Lines;
    utf8Lines.setText(utf8Log);
    StringList heldUtf8;
    std::string heldSjis;
    for (int i = 0; i < 8; ++i) {
        heldUtf8.add(utf8Lines[i]);
        heldSjis += sjisLines[i] + "\n";
    }
    holdLog(t, heldSjis, "2000/01/01 00:00:00");
    t->FetchedBytes = logSizeOf(heldUtf8);
    r = download(t);
    std::vector<std::string> expected(sjisLines.lines().begin() + 8, sjisLines.lines().end());
    EXPECT_EQ(r.newLines, expected);
    EXPECT_EQ(r.bytes, static_cast<int>(utf8Log.size()));
}

TEST_F(DownloadTest, PreviewStopsAfterTheLineCount)
{
    Cfg.Frm_C.DL_Count = 5;
    putFile("news/dat/1100000001.dat", posts(1, 1000));
    server->trickleBody("/news/dat/1100000001.dat", 400, 5);
    TCh2Thread* t = makeThread("news", "1100000001");
    const Result r = download(t, true);
    EXPECT_EQ(r.newLines, linesOf(posts(1, 5)));
    EXPECT_EQ(t->DatFormat, -1);  // no format detection after a cut
    EXPECT_FALSE(gets().at(0).hasHeader("Accept-Encoding"));
}

// A preview of a thread whose posts are held but not where the server's log
// they came from ends (its state line did not describe the log): the log is
// read from its start, so the posts held that it begins with are none of
// the preview's; a preview cut before its end gives nothing.
TEST_F(DownloadTest, APreviewOfPostsHeldFromAnUnknownPlaceRepeatsNone)
{
    struct Case {
        const char* name;
        int serverPosts;
        int count;  // Frm_C.DL_Count
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"cut at the line count", 30, 5, {}},
        {"read to its end", 16, 50, linesOf(posts(14, 16))},
    };
    int next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cfg.Frm_C.DL_Count = c.count;
        const std::string key = "11000004" + std::to_string(10 + next++);
        putFile("news/dat/" + key + ".dat", posts(1, c.serverPosts));
        TCh2Thread* t = makeThread("news", key);
        holdLog(t, posts(1, 13));
        t->FetchedBytes = 0;
        const Result r = download(t, true);
        EXPECT_EQ(r.newLines, c.expected);
        EXPECT_EQ(t->DatLines.lines(), linesOf(posts(1, 13)));
        t->Free();
    }
}

// A preview of a thread whose server log is shorter than the one held and
// its first part (the known size kept, or not known): read to its end, it
// replaces nothing and says so; the posts held stay.
TEST_F(DownloadTest, APreviewOfALogShorterThanHeldReplacesNothing)
{
    Cfg.Frm_C.DL_Count = 50;
    int next = 0;
    for (const bool sizeKnown : {true, false}) {
        SCOPED_TRACE(sizeKnown ? "the known size kept" : "no known size");
        const std::string key = "11000005" + std::to_string(10 + next++);
        putFile("news/dat/" + key + ".dat", posts(1, 8));
        TCh2Thread* t = makeThread("news", key);
        holdLog(t, posts(1, 13));
        if (!sizeKnown)
            t->FetchedBytes = 0;
        statusBar.panes[0].clear();
        const Result r = download(t, true);
        EXPECT_TRUE(r.newLines.empty());
        EXPECT_EQ(r.code, DownloadOwner::ResultOk);
        EXPECT_EQ(t->DatLines.lines(), linesOf(posts(1, 13)));
        ASSERT_TRUE(testsupport::runPastTimers(0));
        EXPECT_EQ(statusBar.panes[0].rfind(TThDownLoad::ServerLogShorterText(8, 13, ""), 0), 0u)
            << statusBar.panes[0];
        t->Free();
    }
}

TEST_F(DownloadTest, NewThreadTakesItsFormatFromTheFirstLine)
{
    // A later line with more separators is a post too: post 5 stays post 5.
    const std::string log = posts(1, 3) + "a<>b<>c<>d<>e<>extra\n" + post(5);
    putFile("news/dat/1100000001.dat", log);
    TCh2Thread* t = makeThread("news", "1100000001");
    const Result r = download(t);
    EXPECT_EQ(t->DatFormat, 0);
    EXPECT_EQ(t->FieldCount, 4);
    EXPECT_EQ(r.newLines, linesOf(log));
}

// A whole answer whose first line has no post's shape is no log, four
// commas or not (see test_LogAnswer.cpp): nothing of it is taken, and the
// thread has no format yet.
TEST_F(DownloadTest, NewThreadWhoseFirstLineHasNoPostsShapeGetsNothing)
{
    const std::string log = "a,b,c,d,e\n" + posts(2, 3);
    putFile("news/dat/1100000001.dat", log);
    TCh2Thread* t = makeThread("news", "1100000001");
    auto owner = std::make_shared<DownloadOwner>(t->shared_from_this(), false);
    StartThreadDownload(owner);
    ASSERT_TRUE(owner->waitForDownload(testsupport::kLiveness));
    EXPECT_TRUE(spinUntil([&] { return owner.use_count() == 1; }));
    EXPECT_TRUE(owner->Failed);
    EXPECT_EQ(owner->ServerBytes, -1);
    EXPECT_EQ(t->NewLines.count(), 0);
    EXPECT_EQ(t->DatFormat, -1);
}

TEST_F(DownloadTest, ThreadOfTwentyThousandPostsArrivesWholeInOneFetch)
{
    std::string log;
    std::string filler;
    for (int i = 0; i < 190; ++i)
        filler += sj("本");
    for (int n = 1; n <= 20000; ++n)
        log += "name<>sage<>2005/01/01 12:00:00<>" + std::to_string(n) + filler + "<>" + (n == 1 ? "t" : "") + "\n";
    ASSERT_GT(log.size(), 8000000u);
    putFile("news/dat/1100000001.dat", log);
    TCh2Thread* t = makeThread("news", "1100000001");
    // A loaded machine may serve and take so long an answer slowly: only
    // a hang may fail here.
    Cfg.Main.TimeOut = 600;
    const Result r = download(t, false, "", testsupport::kLiveness);
    ASSERT_EQ(r.newLines.size(), 20000u);
    EXPECT_TRUE(r.newLines == linesOf(log));
    EXPECT_EQ(gets().size(), 1u);
}

// Lines are taken as the pieces of the answer come: a line cut between two
// pieces is taken once, whole, when its line feed arrives; a CR or NUL in
// it still becomes "*". A renew then adds its lines after the held ones.
TEST_F(DownloadTest, LogInSmallPiecesArrivesLineForLineAndARenewAppends)
{
    std::string log;
    for (int n = 1; n <= 40; ++n)
        log += "name<>sage<>2005/01/01 12:00:00<>" + sj("本文") + std::to_string(n) + (n == 7 ? std::string("a\rb\0c", 5) : "") +
               "<>" + (n == 1 ? "t" : "") + "\n";
    putFile("news/dat/1100000001.dat", log);
    server->trickleBody("/news/dat/1100000001.dat", 13, 1);
    TCh2Thread* t = makeThread("news", "1100000001");
    fetchAndTake(t);
    // The server's lines, split at line feeds only, a CR or NUL made "*".
    std::vector<std::string> expected;
    for (size_t at = 0; at < log.size();) {
        const size_t lf = log.find('\n', at);
        expected.push_back(log.substr(at, lf - at));
        at = lf + 1;
    }
    std::replace(expected[6].begin(), expected[6].end(), '\r', '*');
    std::replace(expected[6].begin(), expected[6].end(), '\0', '*');
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_EQ(t->DatLines.lines(), expected);
    EXPECT_EQ(t->PostCount, 40);
    EXPECT_EQ(t->NewPostCount, 40);
    EXPECT_EQ(t->LogSize, static_cast<int>(log.size()));

    const std::string more = "name<>sage<>2005/01/01 12:00:00<>41<>\nname<>sage<>2005/01/01 12:00:00<>42<>\n";
    putFile("news/dat/1100000001.dat", log + more);
    server->trickleBody("/news/dat/1100000001.dat", 5, 1);
    fetchAndTake(t);
    ASSERT_EQ(t->DatLines.count(), 42);
    EXPECT_EQ(t->NewPostCount, 2);
    EXPECT_EQ(t->DatLines[6], expected[6]);
    EXPECT_EQ(t->DatLines[41], "name<>sage<>2005/01/01 12:00:00<>42<>");
}

// A long answer of plain ASCII tells nothing of its charset until its end:
// judging it must not start again from the first byte at every piece.
TEST_F(DownloadTest, LongAsciiThreadArrivesInTimeInProportionToItsSize)
{
    std::string log;
    const std::string filler(380, 'a');
    for (int n = 1; n <= 40000; ++n)
        log += "name<>sage<>2005/01/01 12:00:00<>" + std::to_string(n) + filler + "<>" + (n == 1 ? "t" : "") + "\n";
    ASSERT_GT(log.size(), 16000000u);
    putFile("news/dat/1100000001.dat", log);
    TCh2Thread* t = makeThread("news", "1100000001");
    // A loaded machine may serve and take so long an answer slowly: only
    // a hang may fail here.
    Cfg.Main.TimeOut = 600;
    const Result r = download(t, false, "", testsupport::kLiveness);
    ASSERT_EQ(r.newLines.size(), 40000u);
    EXPECT_TRUE(r.newLines == linesOf(log));
}

TEST_F(DownloadTest, ThreadFollowsItsMovedBoard)
{
    TempDir oldSite;
    TestBbsServer oldServer(oldSite.path());
    ASSERT_TRUE(oldServer.start());
    const std::string log = posts(1, 7);
    putFile("news/dat/1100000001.dat", log);
    // The board lives on the new server; the thread still names the old one.
    TCh2Thread* t = threadAt(server->url("/news/"), oldServer.url("/news/dat/1100000001.dat"));
    const std::string moved = MovedThreadUrl(*t);
    EXPECT_EQ(moved, server->url("/news/dat/1100000001.dat"));

    const Result r = download(t, false, moved);
    EXPECT_EQ(r.newLines, linesOf(log));
    EXPECT_EQ(t->DatUrl, moved);
    EXPECT_EQ(oldServer.requestCount(), 3u);  // dat, kako, kako .gz
    oldServer.stop();
}

// A thread that follows its board to the new server, by either road of the
// download (the old server has neither the log nor a past log, or answers
// with a page), takes its index and its memo along: at the new address it
// still has its hidden posts, marks and settings, and the reader's memo.
TEST_F(DownloadTest, AThreadThatFollowsItsBoardTakesItsIndexAndMemo)
{
    for (const bool page : {false, true}) {
        SCOPED_TRACE(page ? "the old server answers a page" : "the old server has no log");
        std::filesystem::remove_all(Cfg.LogPath);
        TempDir oldSite;
        TestBbsServer oldServer(oldSite.path());
        ASSERT_TRUE(oldServer.start());
        if (page)
            oldServer.setCanned("/news/dat/1100000001.dat", {200, {}, "<html><title>moved</title></html>\n"});
        putFile("news/dat/1100000001.dat", posts(1, 7));
        // Under another name of the machine: the logs of a server are kept by
        // its name, whatever its port.
        const std::string oldDat =
            "http://localhost:" + std::to_string(oldServer.port()) + "/news/dat/1100000001.dat";
        const std::string oldLog = Cfg.LogPath + DatUrlToLogPath(oldDat);
        writeAt(oldLog, posts(1, 5));
        writeAt(replaceExtension(oldLog, ".idx"), "Thumbnail=2\r\n");
        writeAt(replaceExtension(oldLog, ".mem"), sj("読みかけ") + "\r\n");
        TCh2Thread* t = threadAt(server->url("/news/"), oldDat);
        const std::string moved = MovedThreadUrl(*t);
        ASSERT_EQ(moved, server->url("/news/dat/1100000001.dat"));

        download(t, false, moved);
        ASSERT_EQ(t->DatUrl, moved);
        EXPECT_EQ(readFile(t->IndexFilePath()), "Thumbnail=2\r\n");
        EXPECT_EQ(readFile(t->MemoFilePath()), sj("読みかけ") + "\r\n");
        EXPECT_FALSE(testsupport::fileExists(replaceExtension(oldLog, ".idx")));
        EXPECT_FALSE(testsupport::fileExists(replaceExtension(oldLog, ".mem")));
        EXPECT_EQ(oldServer.requestCount(), page ? 1u : 3u) << "the road: the page, or the log and both past logs";
        oldServer.stop();
    }
}

// A board that moved from http to https has moved: its threads follow it.
TEST_F(DownloadTest, AThreadFollowsItsBoardToHttps)
{
    const std::string http = server->url("/news/");
    const std::string secure = "https://" + http.substr(7);
    TCh2Thread* onHttp = threadAt(secure, server->url("/news/dat/1100000001.dat"));
    EXPECT_EQ(MovedThreadUrl(*onHttp), secure + "dat/1100000001.dat");
    TCh2Thread* same = threadAt(secure, secure + "dat/1100000002.dat");
    EXPECT_EQ(MovedThreadUrl(*same), "");
    // Its board's server spelt otherwise is its board's server: not moved.
    const std::string port = std::to_string(server->port());
    for (const std::string& spelt : {"https://u@127%2E0.0.1:" + port + "/news/dat/1100000003.dat",
                                     "https://127.0.0.1:" + port + "/NEWS/dat/1100000004.dat"}) {
        TCh2Thread* t = threadAt(secure, spelt);
        EXPECT_EQ(MovedThreadUrl(*t), "") << spelt;
    }
    // On another port it has moved, its path kept.
    TCh2Thread* elsewhere = threadAt(secure, "https://127.0.0.1:9/news/dat/1100000005.dat");
    EXPECT_EQ(MovedThreadUrl(*elsewhere), secure + "dat/1100000005.dat");
}

TEST_F(DownloadTest, UnknownScriptTypeStillSignals)
{
    TCh2Thread* t = makeThread("news", "1100000001");
    t->Board->ScriptType = 7;
    const Result r = download(t);
    EXPECT_TRUE(r.signalled);
    EXPECT_EQ(server->requestCount(), 0u);
    // The last status step empties pane 2 again; the error went there first.
    EXPECT_EQ(statusBar.panes[2], "");
}

TEST_F(DownloadTest, WaitingSideGivesUpOnAStuckDownload)
{
    putFile("news/dat/1100000001.dat", posts(1, 50));
    // Neither the stall nor the network time-out ends before the liveness
    // bound: the worker that has ended within it (the helper waits for
    // that) stopped at once instead of sitting out the stall.
    server->stallBody("/news/dat/1100000001.dat", 100, testsupport::kBeyondLiveness);
    Cfg.Main.TimeOut = testsupport::kBeyondLiveness / 1000;
    TCh2Thread* t = makeThread("news", "1100000001");

    const Result r = download(t, false, "", 400);
    server->releaseStalls();
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.code, DownloadOwner::ResultTimeout);
}

TEST_F(DownloadTest, ThreadFreedWhileTheWorkerRuns)
{
    putFile("news/dat/1100000001.dat", posts(1, 50));
    // Neither the stall nor the network time-out ends before the liveness
    // bound: only the freeing ends the worker within it.
    server->stallBody("/news/dat/1100000001.dat", 100, testsupport::kBeyondLiveness);
    Cfg.Main.TimeOut = testsupport::kBeyondLiveness / 1000;
    TCh2Thread* t = makeThread("news", "1100000001");
    std::weak_ptr<TCh2Thread> weak = t->shared_from_this();

    auto owner = std::make_shared<DownloadOwner>(t->shared_from_this(), false);
    StartThreadDownload(owner);
    ASSERT_TRUE(spinUntil([&] { return server->requestCount() == 1; }));
    t->Free();  // the tab closed: the board drops the thread
    EXPECT_TRUE(owner->waitForDownload(testsupport::kLiveness));
    server->releaseStalls();
    EXPECT_FALSE(weak.expired());  // the owner still holds it
    ASSERT_TRUE(spinUntil([&] { return owner.use_count() == 1; }));
    owner.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(DownloadTest, IfModifiedSinceIsTheServersOwnLastModified)
{
    // The server's clock runs behind ours: whatever it writes carries a time
    // before the last fetch time of our own clock.
    const int64_t d = 1700000000;
    const std::string path = "/news/dat/1100000001.dat";
    server->setDate(d);
    putFile("news/dat/1100000001.dat", posts(1, 10));
    server->setLastModified(path, d - 10);
    TCh2Thread* t = makeThread("news", "1100000001");
    fetchAndTake(t);
    ASSERT_EQ(t->PostCount, 10);
    const std::string first = formatHttpDate(unixToDateTime(d - 10, false));
    EXPECT_EQ(t->ServerModified, first);

    // A post written since, in the server's time.
    putFile("news/dat/1100000001.dat", posts(1, 11));
    server->setLastModified(path, d - 5);
    server->clearRequests();
    fetchAndTake(t);
    ASSERT_EQ(gets().size(), 1u);
    EXPECT_EQ(gets()[0].header("If-Modified-Since"), first);
    EXPECT_EQ(gets()[0].status, 206);
    EXPECT_EQ(t->PostCount, 11);
    const std::string second = formatHttpDate(unixToDateTime(d - 5, false));
    EXPECT_EQ(t->ServerModified, second);

    // Nothing new: 304, and the stored time stays.
    server->clearRequests();
    fetchAndTake(t);
    EXPECT_EQ(gets().at(0).status, 304);
    EXPECT_EQ(t->PostCount, 11);
    EXPECT_EQ(t->ServerModified, second);

    // Kept as the state line's tenth field, and read back from there.
    ASSERT_TRUE(t->SaveLog());
    const StringList& res = otherNet().ResLines;
    ASSERT_EQ(res.count(), 1);
    EXPECT_EQ(ExtractField(lineValue(res[0]), "\t", 9), second);
    EXPECT_EQ(ExtractField(lineValue(res[0]), "\t", 0), "11");
    t->Free();
    TCh2Thread* again = makeThread("news", "1100000001");
    EXPECT_EQ(again->ServerModified, second);
    EXPECT_EQ(again->PostCount, 11);
}

TEST_F(DownloadTest, LastModifiedInTheSecondOfTheAnswerIsNotSentBack)
{
    // The log changed in the very second it was sent: a post written later
    // in that second leaves its time as it is.
    const int64_t d = 1700000000;
    const std::string path = "/news/dat/1100000001.dat";
    server->setDate(d);
    putFile("news/dat/1100000001.dat", posts(1, 10));
    server->setLastModified(path, d);
    TCh2Thread* t = makeThread("news", "1100000001");
    fetchAndTake(t);
    ASSERT_EQ(t->PostCount, 10);
    EXPECT_EQ(t->ServerModified, "");

    putFile("news/dat/1100000001.dat", posts(1, 11));
    server->clearRequests();
    fetchAndTake(t);
    ASSERT_EQ(gets().size(), 1u);
    EXPECT_FALSE(gets()[0].hasHeader("If-Modified-Since"));
    EXPECT_EQ(gets()[0].status, 206);
    EXPECT_EQ(t->PostCount, 11);
}

TEST_F(DownloadTest, NotFoundThreadTriesThePastLogsOrHasFallen)
{
    BoardSettings settings;
    settings.goneStatus = 404;
    server->setBoard("news", settings);
    struct Case {
        const char* what;
        std::string key;
        std::string pastFile;  // below news/kako/K4/K5/
        std::string pastBytes;
        bool fallen;
        size_t requests;
    };
    const Case cases[] = {
        {"past log", "1234567890", "1234567890.dat", posts(1, 12), false, 2},
        {"no past log", "1234567891", "", "", true, 3},
        {"packed past log that does not unpack", "1234567892", "1234567892.dat.gz", "\x1f\x8b\x08 not gzip", true,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->clearRequests();
        if (!c.pastFile.empty())
            putFile("news/kako/1234/12345/" + c.pastFile, c.pastBytes);
        TCh2Thread* t = makeThread("news", c.key);
        statusBar.panes[0] = "an old text";

        const auto owner = fetchAndTake(t);
        EXPECT_EQ(owner->Fallen, c.fallen);
        EXPECT_EQ(t->Fallen, c.fallen);
        const auto sent = gets();
        ASSERT_EQ(sent.size(), c.requests);
        EXPECT_EQ(sent[0].status, 404);
        if (c.fallen) {
            EXPECT_EQ(statusBar.panes[0], TThDownLoad::PastLogGoneText());
            EXPECT_EQ(t->PostCount, 0);
        } else {
            EXPECT_EQ(statusBar.panes[0], "dat/kako/*.dat");
            EXPECT_EQ(t->PostCount, 12);
        }
        t->Free();
    }
}

TEST_F(DownloadTest, BrokenPackedAnswerIsReported)
{
    server->setCanned("/news/dat/1100000001.dat",
                      CannedAnswer{200, {{"Content-Encoding", "gzip"}}, "\x1f\x8b\x08 broken body"});
    TCh2Thread* t = makeThread("news", "1100000001");
    const auto owner = fetchAndTake(t);
    EXPECT_EQ(t->PostCount, 0);
    EXPECT_FALSE(owner->Fallen);
    EXPECT_FALSE(owner->ServerModifiedCame);
    EXPECT_EQ(statusBar.panes[0], sj("圧縮を解けませんでした ") + t->DatUrl + " (Error:gzip)");
}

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

TEST_F(DownloadTest, FallenThreadShowsSoInItsRowAndTab)
{
    BoardSettings settings;
    settings.goneStatus = 404;
    server->setBoard("news", settings);
    TCh2Thread* t = makeThread("news", "1234567890");
    TCh2Board* board = t->Board;
    FakeBoardPage page;
    board->ListView = &page;
    page.setBoard(board);
    board->SubjectLines.setText("1234567890.dat<>t (5)\n");
    board->ShownLines = board->SubjectLines;
    page.list.rows = {FakeList::makeRow(20, "5", "1234567890.dat", "board")};
    FakeThreadTab tab;
    t->Browser = &tab;

    ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
    ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }));
    EXPECT_TRUE(t->Fallen);
    EXPECT_EQ(page.list.rows[0].image, 19);
    EXPECT_EQ(tab.image, ThreadTabImage::Fallen);
    // Shown again, the list keeps the mark.
    board->ShowSubject(0);
    ASSERT_EQ(page.list.rows.size(), 1u);
    EXPECT_EQ(page.list.rows[0].image, 19);

    // Back on the server: found again, the marks go.
    putFile("news/dat/1234567890.dat", posts(1, 5));
    ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
    ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }));
    EXPECT_FALSE(t->Fallen);
    EXPECT_EQ(t->PostCount, 5);
    EXPECT_EQ(page.list.rows[0].image, 14);
    EXPECT_EQ(tab.image, ThreadTabImage::Normal);
    board->ListView = nullptr;
}

// The first open of a thread that fails (a certificate refused, a server
// that is busy) leaves its row as the list gave it: the server's count of
// posts, no fetch time. A renew that fails keeps the time of the last fetch.
TEST_F(DownloadTest, AFailedFetchChangesNoRowAndNoFetchTime)
{
    const std::string https = "https://127.0.0.1:" + std::to_string(server->port());
    struct Case {
        const char* name;
        std::string board;
        bool busy;
    } cases[] = {
        {"handshake", https + "/news/", false},
        {"503", server->url("/news/"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.busy)
            server->setCanned("/news/dat/1100000001.dat", CannedAnswer{503, {}, "<html>Busy</html>"});
        TCh2Thread* t = threadAt(c.board, c.board + "dat/1100000001.dat");
        TCh2Board* board = t->Board;
        FakeBoardPage page;
        board->ListView = &page;
        page.setBoard(board);
        board->SubjectLines.setText("1100000001.dat<>t (523)\n");
        board->ShownLines = board->SubjectLines;
        page.list.rows = {FakeList::makeRow(20, "523", "1100000001.dat", "board")};
        const ThreadListRow before = page.list.rows[0];
        FakeThreadTab tab;
        t->Browser = &tab;

        ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
        ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }));
        EXPECT_EQ(t->PostCount, 0);
        EXPECT_EQ(t->LastFetch, "");
        EXPECT_EQ(page.list.rows[0].cells, before.cells);
        EXPECT_EQ(page.list.rows[0].image, before.image);

        // Fetched once, then a failed renew: the time stays that of the fetch.
        server->clearCanned("/news/dat/1100000001.dat");
        if (!c.busy)
            break;
        putFile("news/dat/1100000001.dat", posts(1, 5));
        ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
        ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }));
        ASSERT_EQ(t->PostCount, 5);
        t->LastFetch = "2026/01/02 03:04:05";
        server->setCanned("/news/dat/1100000001.dat", CannedAnswer{503, {}, "<html>Busy</html>"});
        ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
        ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }));
        EXPECT_EQ(t->PostCount, 5);
        EXPECT_EQ(t->LastFetch, "2026/01/02 03:04:05");
        board->ListView = nullptr;
    }
}

TEST_F(DownloadTest, StoredLogDecidesWhereTheFetchResumesWhenItsStateLineDisagrees)
{
    // The log and its state line are written one after the other; a run
    // killed in between leaves them apart.
    const std::string all = posts(1, 35);
    putFile("news/dat/1100000001.dat", all);
    const std::string url = server->url("/news/dat/1100000001.dat");
    struct Case {
        const char* what;
        int linePosts;  // what the state line says
        int logPosts;   // what the log holds
    };
    const Case cases[] = {
        {"log written, line not yet", 20, 30},
        {"line ahead of the log", 33, 30},
        {"line without a log", 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string logPath = Cfg.LogPath + DatUrlToLogPath(url);
        std::filesystem::remove(logPath);
        StringList log;
        log.setText(c.logPosts > 0 ? posts(1, c.logPosts) : "");
        if (c.logPosts > 0) {
            ASSERT_TRUE(ensureFolder(GetUrlDir(logPath, false)) && log.saveToFile(logPath));
        }
        StringList line;
        line.setText(posts(1, c.linePosts));
        const int lineSize = logSizeOf(line);
        TCh2Net& net = otherNet();
        net.ResLines.clear();
        net.PutResEntry(-1, url, c.linePosts, lineSize, "thread title", "2005/01/01 00:00:00", "", "", 0, 6,
                        lineSize);

        TCh2Thread* t = makeThread("news", "1100000001");
        EXPECT_EQ(t->PostCount, c.logPosts);
        EXPECT_EQ(t->LogSize, logSizeOf(log));
        // Where the server's log held ends is not known: the log comes whole.
        EXPECT_EQ(t->FetchedBytes, 0);
        EXPECT_EQ(t->Title, "thread title");

        fetchAndTake(t);
        EXPECT_EQ(t->DatLines.lines(), linesOf(all));
        EXPECT_EQ(t->PostCount, 35);
        t->Free();
    }
}

}  // namespace

namespace {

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
