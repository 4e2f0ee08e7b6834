// The thread download worker against the local BBS server, by kind of log:
// past logs, packed answers, the raw read CGI, Mega BBS logs, EUC-JP and
// UTF-8 answers, previews, a new thread's format and very long threads.
#include "DownloadFixture.h"
#include "ModelFixture.h"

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

}  // namespace
