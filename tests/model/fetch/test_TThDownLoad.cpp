// The thread download worker against the local BBS server: reading lines
// out of an answer, byte ranges and the resume check, the full re-fetch,
// time-outs and error answers.
#include <QElapsedTimer>
#include "DownloadFixture.h"
#include "ModelFixture.h"

#include "model/fetch/DownloadOwner.h"
#include "model/objects/ModelHelpers.h"
#include "model/fetch/TThDownLoad.h"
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

using Outcome = TThDownLoad::ExtractOutcome;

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
