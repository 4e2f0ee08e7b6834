// Answers a fetch neither takes nor follows, against the local test server:
// a thread answered by a redirect, by a status no step handles, by a range
// refused to a whole request, or by a notice in place of the log; a Mega BBS
// thread whose files' sizes are not told, or told only to a GET; a Mega BBS
// board whose index is answered by another page. Each is told as what it is
// (a failure with its status, a redirect with the address it names), and
// what was held stays as it was.
#include "FakeViews.h"
#include "ModelFixture.h"

#include <ctime>
#include <filesystem>
#include <functional>

#include "model/fetch/LogAnswer.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ThreadDisplay.h"
#include "server/RawAnswerServer.h"
#include "server/TestBbsServer.h"

using namespace modeltest;
using testsupport::fileExists;
using testsupport::kLiveness;
using testsupport::linesOf;
using testsupport::readFile;
using testsupport::runPastTimers;
using testsupport::spinUntil;
using testsupport::TempDir;

namespace {

// Post n as the server has it (UTF-8 here, served in Shift_JIS).
std::string post(int n)
{
    return "名無しさん<>sage<>2005/01/01 12:00:00 ID:abcd<>本文 " + std::to_string(n) + "<>" +
           (n == 1 ? "スレッドの題" : "") + "\n";
}
std::string posts(int from, int to)
{
    std::string s;
    for (int n = from; n <= to; ++n)
        s += post(n);
    return s;
}

struct PaneHost : ModelUiHost {
    std::vector<std::unique_ptr<FakeBoardPage>> pages;
    int boardPageCount() override { return static_cast<int>(pages.size()); }
    BoardListPage* boardPage(int i) override { return pages.at(static_cast<size_t>(i)).get(); }
    BoardListPage* addBoardPage() override
    {
        pages.push_back(std::make_unique<FakeBoardPage>(0, true));
        return pages.back().get();
    }
};

class UntakenAnswerTest : public ServedSiteFixture {
protected:
    PaneHost host;  // the thread-list pane, for the tests that show a list

    static std::string datPath(const std::string& key) { return "/news/dat/" + key + ".dat"; }
    // The server's file at path: utf8 in Shift_JIS, changed after any
    // earlier change (and long before now, so that its Last-Modified is
    // sent back).
    void serve(const std::string& path, const std::string& utf8)
    {
        writeAt(site.path() + path.substr(1), utf8ToSjis(utf8));
        server->setLastModified(path, start - 10000 + 10 * ++changes);
    }
    TCh2Thread* makeThread(const std::string& key)
    {
        TCh2Board* b = TCh2Board::Create(server->url("/news/"), "board", "", &otherNet());
        return TCh2Thread::Create(server->url(datPath(key)), b);
    }
    TCh2Thread* makeMegaThread(const std::string& key)
    {
        TCh2Board* b = TCh2Board::Create(server->url("/mbbs/mega/"), "mega", "", &otherNet());
        b->ScriptType = 1;
        return TCh2Thread::Create(server->url(megaPath(key, 'b')), b);
    }
    static std::string megaPath(const std::string& key, char file)
    {
        return "/mbbs/mega/txt/mega_" + key + file + ".txt";
    }
    // A fetch as the program makes one without a thread view (reget: the
    // whole log asked for again). Every status text queued before its end
    // has been shown when it returns.
    void fetch(TCh2Thread* t, bool reget = false)
    {
        FakeThreadTab tab;
        t->Browser = &tab;
        if (reget) {
            t->Reget();
            ASSERT_TRUE(ThreadBusy(*t));
        } else {
            ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
        }
        ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }, kLiveness));
        t->Browser = nullptr;
        ASSERT_TRUE(runPastTimers(0));
    }
    std::vector<RecordedRequest> gets() const { return server->requests("GET"); }
    // The thread holds the server's log utf8: its posts, the log file, and
    // its size as where the next range starts.
    void expectHolds(TCh2Thread* t, const std::string& utf8)
    {
        const std::string sjis = utf8ToSjis(utf8);
        EXPECT_EQ(t->DatLines.lines(), linesOf(sjis));
        EXPECT_EQ(t->PostCount, static_cast<int>(linesOf(sjis).size()));
        EXPECT_EQ(t->FetchedBytes, static_cast<int>(sjis.size()));
        EXPECT_EQ(readFile(t->LogFilePath()), sjisReplaceAll(sjis, "\n", "\r\n"));
    }
    // The status bar's main pane begins with the text (UTF-8), or with its
    // words and holds its bracketed detail after what failed,
    // and holds every one of the parts (Shift_JIS); it never says that
    // nothing is new.
    void expectSaid(const std::string& text, const std::vector<std::string>& parts = {})
    {
        const std::string& pane = statusBar.panes[0];
        const std::string sjis = utf8ToSjis(text);
        const size_t detail = sjis.ends_with(")") ? sjis.rfind(" (") : std::string::npos;
        EXPECT_TRUE(pane.starts_with(sjis) || (detail != std::string::npos && pane.starts_with(sjis.substr(0, detail)) &&
                                              pane.find(sjis.substr(detail), detail) != std::string::npos))
            << pane;
        for (const std::string& part : parts)
            EXPECT_NE(pane.find(part), std::string::npos) << part << " in " << pane;
        EXPECT_EQ(pane.find(sj("新着レス")), std::string::npos) << pane;
    }
};

// A 304 says nothing is new only to a request that named a date (a renew
// sends back the log's Last-Modified). To one that named none (a first
// fetch, the whole log asked again, the past log on a first fetch, a Mega
// BBS file, whose requests never name one) it answers nothing that was
// asked: a failure told with its status, never 「新着レスはありません」.
TEST_F(UntakenAnswerTest, A304ToARequestThatNamedNoDateIsAFailureTold)
{
    struct Case {
        const char* name;
        bool mega;
        bool held;   // posts are held before
        bool reget;  // the whole log asked for again
        // The path answered 304, and the method ("" every method).
        std::function<std::string(const std::string& key)> path;
        const char* method;
    };
    const Case cases[] = {
        {"a first fetch", false, false, false, [](const std::string& key) { return datPath(key); }, ""},
        {"the whole log asked again", false, true, true, [](const std::string& key) { return datPath(key); }, ""},
        {"the past log of a first fetch", false, false, false,
         [](const std::string& key) {
             return "/news/kako/" + key.substr(0, 4) + "/" + key.substr(0, 5) + "/" + key + ".dat";
         },
         ""},
        {"a Mega BBS first fetch: the first file's HEAD", true, false, false,
         [](const std::string& key) { return megaPath(key, 'a'); }, "HEAD"},
        {"a Mega BBS renew: the second file's GET", true, true, false,
         [](const std::string& key) { return megaPath(key, 'b'); }, "GET"},
    };
    int next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "14000009" + std::to_string(10 + next++);
        TCh2Thread* t = nullptr;
        if (c.mega) {
            serve(megaPath(key, 'a'), posts(1, 10));
            serve(megaPath(key, 'b'), posts(11, 15));
            t = makeMegaThread(key);
        } else {
            serve(datPath(key), posts(1, 15));
            t = makeThread(key);
        }
        if (c.held) {
            fetch(t);
            expectHolds(t, posts(1, 15));
            if (c.mega)
                serve(megaPath(key, 'b'), posts(11, 17));
        }
        const std::string fetchedAt = t->LastFetch;
        const std::string path = c.path(key);
        if (c.name == std::string("the past log of a first fetch"))
            std::filesystem::remove(site.path() + datPath(key).substr(1));
        if (*c.method)
            server->setCannedFor(c.method, path, {304, {}, ""});
        else
            server->setCanned(path, {304, {}, ""});
        statusBar.panes[0].clear();
        fetch(t, c.reget);
        expectSaid("HTTP 304 (Not Modified)", {" " + server->url(path)});
        EXPECT_FALSE(t->Fallen);
        if (c.held) {
            expectHolds(t, posts(1, 15));
            EXPECT_EQ(t->LastFetch, fetchedAt);
        } else {
            EXPECT_EQ(t->PostCount, 0);
            EXPECT_FALSE(fileExists(t->LogFilePath()));
        }
        server->clearCanned(path);
        t->Board->Free();
    }

    // Asked under the date held, a 304 is nothing new.
    const std::string key = "1400000990";
    serve(datPath(key), posts(1, 15));
    TCh2Thread* t = makeThread(key);
    fetch(t);
    server->clearRequests();
    fetch(t);
    ASSERT_EQ(gets().size(), 1u);
    EXPECT_TRUE(gets()[0].hasHeader("If-Modified-Since"));
    EXPECT_EQ(gets()[0].status, 304);
    EXPECT_EQ(statusBar.panes[0].rfind(sj("新着レスはありません"), 0), 0u) << statusBar.panes[0];
    t->Board->Free();
}

// A final answer that is an interim one (1xx): a 101 with bytes after it,
// or a 100, 102 or 103 after which the server closes. Sent by a raw server
// (the HTTP library of the test server sends none of them). A failure told
// with its status on a renew and a first fetch, nothing of it taken: never
// posts, never 「新着レスはありません」.
TEST_F(UntakenAnswerTest, AnInterimAnswerThatNothingFollowsIsAFailureToldWithItsStatus)
{
    RawAnswerServer raw;
    ASSERT_TRUE(raw.start());
    const std::string log = utf8ToSjis(posts(1, 15));
    const std::string more = utf8ToSjis(posts(1, 17));
    struct Case {
        const char* name;
        std::string answer;
        std::string said;
    };
    const Case cases[] = {
        {"101 and the log after it",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: dat\r\nConnection: Upgrade\r\n\r\n" + more,
         "HTTP 101 途中経過の応答だけで終わりました (Switching Protocols)"},
        {"101 and the log after it, with a length",
         "HTTP/1.1 101 Switching Protocols\r\nContent-Length: " + std::to_string(more.size()) + "\r\n\r\n" + more,
         "HTTP 101 途中経過の応答だけで終わりました (Switching Protocols)"},
        {"100 and nothing after it", "HTTP/1.1 100 Continue\r\n\r\n",
         "HTTP 100 途中経過の応答だけで終わりました (Continue)"},
        {"102 and nothing after it", "HTTP/1.1 102 Processing\r\n\r\n",
         "HTTP 102 途中経過の応答だけで終わりました (Processing)"},
        {"103 and nothing after it", "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n",
         "HTTP 103 途中経過の応答だけで終わりました (Early Hints)"},
    };
    const std::string whole = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                              std::to_string(log.size()) + "\r\n\r\n" + log;
    int next = 0;
    for (const Case& c : cases) {
        for (const bool renew : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (renew ? ", renew" : ", first fetch"));
            const std::string key = "14000010" + std::to_string(10 + next++);
            TCh2Board* b = TCh2Board::Create(raw.url("/news/"), "board", "", &otherNet());
            TCh2Thread* t = TCh2Thread::Create(raw.url(datPath(key)), b);
            std::string fetchedAt;
            if (renew) {
                raw.queueAnswers({whole});
                fetch(t);
                expectHolds(t, posts(1, 15));
                fetchedAt = t->LastFetch;
            }
            raw.queueAnswers({c.answer});
            raw.clearRequests();
            statusBar.panes[0].clear();
            fetch(t);
            EXPECT_EQ(raw.requests().size(), 1u);
            expectSaid(c.said, {raw.url(datPath(key))});
            if (renew) {
                expectHolds(t, posts(1, 15));
                EXPECT_EQ(t->LastFetch, fetchedAt);
            } else {
                EXPECT_EQ(t->PostCount, 0);
                EXPECT_FALSE(fileExists(t->LogFilePath()));
            }
            b->Free();
        }
    }

    // A Mega BBS file's size asked and answered so.
    const std::string key = "1400001099";
    TCh2Board* b = TCh2Board::Create(raw.url("/mbbs/mega/"), "mega", "", &otherNet());
    b->ScriptType = 1;
    TCh2Thread* t = TCh2Thread::Create(raw.url(megaPath(key, 'b')), b);
    raw.queueAnswers({"HTTP/1.1 102 Processing\r\n\r\n"});
    statusBar.panes[0].clear();
    fetch(t);
    expectSaid("HTTP 102 途中経過の応答だけで終わりました (Processing)", {raw.url(megaPath(key, 'a'))});
    EXPECT_EQ(t->PostCount, 0);
    b->Free();
    raw.stop();
}

// A renew or a first fetch answered by a status the fetch neither takes nor
// follows (a redirect other than the one to the past logs, a 416 to a
// request for the whole log, any other status) is a failure told with its
// status, a redirect with the address it names: never "no new posts", the
// log and its fetch time kept, the thread not taken as fallen.
TEST_F(UntakenAnswerTest, AnAnswerNeitherTakenNorFollowedIsAFailureToldWithItsStatus)
{
    const std::string moved = "ログの代わりに別のアドレスへ転送されました HTTP ";
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> arrange;
        std::string said;                // UTF-8, the text's start
        std::vector<std::string> parts;  // Shift_JIS, held by the text
        size_t renewGets;                // GETs of a renew
        size_t firstGets;                // GETs of a first fetch
    };
    const std::string here = server->baseUrl();
    const auto redirect = [this](int status, const std::string& location) {
        return [this, status, location](const std::string& path) {
            server->setCanned(path, {status, {{"Location", location}}, "<html>moved</html>"});
        };
    };
    const Case cases[] = {
        {"301 to https", redirect(301, "https://127.0.0.1:1/news/dat/x.dat"), moved + "301 (Moved Permanently)",
         {"\x81\xA8 https://127.0.0.1:1/news/dat/x.dat"}, 1, 1},
        {"303 to a folder of this server", redirect(303, "/maintenance/"), moved + "303 (See Other)",
         {"\x81\xA8 " + here + "/maintenance/"}, 1, 1},
        {"307 to a sign-in page with a token", redirect(307, "http://portal.invalid/login?token=secret"),
         moved + "307 (Temporary Redirect)", {"\x81\xA8 http://portal.invalid/login"}, 1, 1},
        {"308", redirect(308, "http://127.0.0.1:1/elsewhere.dat"), moved + "308 (Permanent Redirect)",
         {"\x81\xA8 http://127.0.0.1:1/elsewhere.dat"}, 1, 1},
        {"300 naming no address",
         [this](const std::string& path) { server->setCanned(path, {300, {}, "<html>choose</html>"}); },
         "HTTP 300", {}, 1, 1},
        // A renew asks the whole log once after its range is refused.
        {"416 to every request",
         [this](const std::string& path) {
             server->setCanned(path, {416, {{"Content-Range", "bytes */0"}}, ""});
         },
         "HTTP 416 範囲が正しくありません", {}, 2, 1},
        {"429", [this](const std::string& path) { server->setCanned(path, {429, {}, "<html>slow down</html>"}); },
         "HTTP 429 要求が多すぎます", {}, 1, 1},
        // The log has left the live server, and the past-log archive
        // answers what no step takes: that is no fallen thread.
        {"the past log answered 503",
         [this](const std::string& path) {
             std::filesystem::remove(site.path() + path.substr(1));
             const std::string key = path.substr(path.rfind('/') + 1, 10);
             server->setCanned("/news/kako/" + key.substr(0, 4) + "/" + key.substr(0, 5) + "/" + key + ".dat",
                               {503, {}, "<html>busy</html>"});
         },
         "HTTP 503 サーバーが一時的に使えません", {}, 2, 2},
    };
    int next = 0;
    for (const Case& c : cases) {
        for (const bool renew : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (renew ? ", renew" : ", first fetch"));
            const std::string key = "14000000" + std::to_string(10 + next++);
            const std::string path = datPath(key);
            serve(path, posts(1, 20));
            TCh2Thread* t = makeThread(key);
            std::string fetchedAt;
            if (renew) {
                fetch(t);
                expectHolds(t, posts(1, 20));
                fetchedAt = t->LastFetch;
                serve(path, posts(1, 22));
            }
            c.arrange(path);
            server->clearRequests();
            statusBar.panes[0].clear();
            fetch(t);

            EXPECT_EQ(gets().size(), renew ? c.renewGets : c.firstGets);
            expectSaid(c.said, c.parts);
            EXPECT_EQ(statusBar.panes[0].find("secret"), std::string::npos);
            EXPECT_FALSE(t->Fallen);
            if (renew) {
                expectHolds(t, posts(1, 20));
                EXPECT_EQ(t->LastFetch, fetchedAt);
            } else {
                EXPECT_EQ(t->PostCount, 0);
                EXPECT_FALSE(fileExists(t->LogFilePath()));
            }
            t->Board->Free();
        }
    }
}

// A thread gone from the live server and the past-log archive, asked of the
// raw read CGI by a logged-in user: an error answered there is a failure
// told, the log kept; only "not there" (404, 410, a redirect to the past
// logs) makes the thread fallen.
TEST_F(UntakenAnswerTest, TheRawReadScriptAnsweringAnErrorIsNoFallenThread)
{
    // The server stands in for the main network's host as the proxy.
    Cfg.Proxy.ProxyRead = true;
    Cfg.Proxy.ProxyServ = std::string("127.0.0.1");
    Cfg.Proxy.ProxyPort = server->port();
    Cfg.LoginSessionId = server->sessionId();
    struct Case {
        int status;
        bool fallen;
        std::string said;  // UTF-8
    };
    const Case cases[] = {
        {503, false, "HTTP 503 サーバーが一時的に使えません"},
        {500, false, "HTTP 500 サーバー内部のエラー"},
        {404, true, "過去落ちスレッドのようです"},
    };
    int next = 0;
    for (const Case& c : cases) {
        for (const bool renew : {true, false}) {
            SCOPED_TRACE(std::to_string(c.status) + (renew ? ", renew" : ", first fetch"));
            const std::string key = "14000006" + std::to_string(10 + next++);
            const std::string dat = datPath(key);
            serve(dat, posts(1, 20));
            TCh2Board* board = TCh2Board::Create("http://news.2ch.net/news/", "news", "", &mainNet());
            TCh2Thread* t = TCh2Thread::Create("http://news.2ch.net" + dat, board);
            if (renew) {
                fetch(t);
                expectHolds(t, posts(1, 20));
            }
            const std::string kako = "/news/kako/" + key.substr(0, 4) + "/" + key.substr(0, 5) + "/" + key + ".dat";
            for (const std::string& path : {dat, kako, kako + ".gz"})
                server->setCanned(path, {302, {{"Location", "http://news.2ch.net/"}}, "<html>302</html>"});
            const std::string offlaw = "/test/offlaw.cgi/news/" + key + "/";
            server->setCanned(offlaw, {c.status, {}, "<html>no</html>"});
            server->clearRequests();
            statusBar.panes[0].clear();
            fetch(t);
            ASSERT_EQ(gets().size(), 4u);
            EXPECT_NE(gets()[3].path.find(offlaw), std::string::npos);
            EXPECT_EQ(statusBar.panes[0].rfind(utf8ToSjis(c.said), 0), 0u) << statusBar.panes[0];
            EXPECT_EQ(statusBar.panes[0].find("sid="), std::string::npos);
            EXPECT_EQ(t->Fallen, c.fallen);
            if (renew) {
                expectHolds(t, posts(1, 20));
            } else {
                EXPECT_EQ(t->PostCount, 0);
                EXPECT_FALSE(fileExists(t->LogFilePath()));
            }
            for (const std::string& path : {dat, kako, kako + ".gz", offlaw})
                server->clearCanned(path);
            board->Free();
        }
    }
}

// The old comma layout's date field is a date and a time alone, maybe an ID
// after them; a notice with a date somewhere in its third part is none. A
// log held in the "<>" layout is never replaced by a whole answer in the
// comma layout.
TEST(CommaLayoutDate, TheThirdFieldIsADateAndATimeAlone)
{
    struct Case {
        std::string line;
        bool log;
    };
    const Case cases[] = {
        {"name,,01/07/13 12:34,body,title", true},
        {"name,sage,2001/07/13(" + sj("金") + ") 12:34:56,body,title", true},
        {"name,sage, 2001/07/13(" + sj("金") + ")12:34:56.78 ,body,title", true},
        {"name,,01/07/13 12:34 ID:abcd,body,title", true},
        {"name,,2001/07/13 1:05:09 ID:ab/cd BE:1234-2,body,title", true},
        {"Scheduled maintenance, please wait, until 2026/12/16 04:00, thank you, staff", false},
        {"Please sign in,accept the terms,1/2 then 10:30,reload,staff", false},
        {"a,b,2026/12/16 04:00 JST,c,d", false},
        {"a,b,2026/12/16 04:00ID:x,c,d", false},
        {"a,b,2026/12/16,c,d", false},
        {"a,b,12:34,c,d", false},
        {"a,b,2026/12/16 4:0,c,d", false},
        {"a,b,2026/12/16() 04:00,c,d", false},
        {"a,b,1/2/3 04:00,c,d", false},
    };
    for (const Case& c : cases) {
        for (const char* type : {"text/plain", ""}) {
            const LogAnswerVerdict v = JudgeLogAnswer(type, c.line + "\n", true, false);
            EXPECT_EQ(v.kind, c.log ? LogAnswerVerdict::Log : LogAnswerVerdict::NotLog) << c.line << " " << type;
        }
        // Where a log in the "<>" layout is held, no comma line is one.
        EXPECT_EQ(JudgeLogAnswer("text/plain", c.line + "\n", true, false, false).kind, LogAnswerVerdict::NotLog)
            << c.line;
    }
    EXPECT_EQ(JudgeLogAnswer("text/plain", "n<>m<>2005/01/01 12:00<>b<>t\n", true, false, false).kind,
              LogAnswerVerdict::Log);
}

// A notice whose third comma part holds a date and a time, sent as text or
// untyped, in place of the log: no post of it is taken, on a renew or a
// first fetch, and no title comes of it.
TEST_F(UntakenAnswerTest, ANoticeWithADateAndATimeIsNoLog)
{
    const std::string notices[] = {
        "Scheduled maintenance, please wait, until 2026/12/16 04:00, thank you, staff\n",
        "Please sign in,accept the terms,1/2 then 10:30,reload,staff\n",
    };
    int next = 0;
    for (const std::string& notice : notices) {
        for (const char* type : {"text/plain", ""}) {
            for (const bool renew : {true, false}) {
                SCOPED_TRACE(notice + type + (renew ? " renew" : " first fetch"));
                const std::string key = "14000001" + std::to_string(10 + next++);
                const std::string path = datPath(key);
                TCh2Thread* t = makeThread(key);
                serve(path, posts(1, 24));
                if (renew) {
                    fetch(t);
                    expectHolds(t, posts(1, 24));
                }
                // (An empty Content-Type sends none.)
                server->setCanned(path, {200, {{"Content-Type", type}}, notice});
                statusBar.panes[0].clear();
                fetch(t);
                expectSaid("スレッドのログとして読めませんでした", {"(Error:dat)"});
                if (renew) {
                    expectHolds(t, posts(1, 24));
                } else {
                    EXPECT_EQ(t->PostCount, 0);
                    EXPECT_FALSE(fileExists(t->LogFilePath()));
                }
                // The log itself comes: its own title.
                server->clearCanned(path);
                fetch(t);
                expectHolds(t, posts(1, 24));
                EXPECT_EQ(t->Title, sj("スレッドの題"));
                t->Board->Free();
            }
        }
    }
}

// A log held in the "<>" layout is never replaced by a whole answer in the
// comma layout, however log-like: asked whole again, or answered whole to a
// range.
TEST_F(UntakenAnswerTest, ALogHeldInTheAngleLayoutIsNeverReplacedByACommaAnswer)
{
    const std::string comma = "名無し,sage,01/09/15 12:34,最初の書き込み,題\n名無し,,01/09/15 12:35,本文,\n";
    int next = 0;
    for (const bool reget : {true, false}) {
        SCOPED_TRACE(reget ? "the whole log asked again" : "a whole answer to a range");
        const std::string key = "14000002" + std::to_string(10 + next++);
        const std::string path = datPath(key);
        serve(path, posts(1, 20));
        TCh2Thread* t = makeThread(key);
        fetch(t);
        expectHolds(t, posts(1, 20));
        server->setCanned(path, {200, {{"Content-Type", "text/plain"}}, utf8ToSjis(comma)});
        statusBar.panes[0].clear();
        fetch(t, reget);
        expectSaid("スレッドのログとして読めませんでした", {"(Error:dat)"});
        expectHolds(t, posts(1, 20));
        t->Board->Free();
    }
}

// A Mega BBS board whose index is answered by a page that lists no thread,
// or by part of it: the list, subject.txt and the rows stay, and the status
// bar says why.
TEST_F(UntakenAnswerTest, AMegaBbsIndexThatIsNoListKeepsTheList)
{
    setModelUiHost(&host);
    const std::string index = "/mbbs/mega/index.html";
    const std::string boardUrl = server->url("/mbbs/mega/");
    writeAt(otherFolder() + "OtherBBS.ini", boardUrl + "=1\tmega\t" + boardUrl + "index.html\t\t\r\n");
    writeAt(site.path() + index.substr(1),
            "<html><body><a href=\"../readres.cgi?bo=mega&vi=1300000001\">1: First (2)</a><br>\n"
            "<a href=\"../readres.cgi?bo=mega&vi=1300000002\">2: Second (1)</a><br>\n</body></html>\n");
    TCh2Board* board = TCh2Board::Create(boardUrl, "Mega", "Cat", &otherNet());
    ASSERT_EQ(board->ScriptType, 1);
    const auto load = [board] {
        board->StartWorker(false, true);
        return spinUntil([board] { return board->Worker.load() == nullptr; }, kLiveness);
    };
    ASSERT_TRUE(load());
    const std::vector<std::string> held = {"1300000001.txt<>First (2)", "1300000002.txt<>Second (1)"};
    ASSERT_EQ(board->SubjectLines.lines(), held);
    const std::string file = Cfg.LogPath + board->LogFolder + "subject.txt";
    const std::string stored = readFile(file);
    ASSERT_EQ(host.pages.size(), 1u);
    ASSERT_EQ(host.pages[0]->list.rows.size(), 2u);

    struct Case {
        const char* name;
        CannedAnswer answer;
        std::string said;
    };
    const Case cases[] = {
        {"a maintenance page", {200, {}, sj("<html><head><title>メンテナンス中</title></head><body>x</body></html>\n")},
         "スレッド一覧ではないページが返りました 「メンテナンス中」"},
        {"a page linking to no thread", {200, {}, "<html><body><a href=\"login.cgi?x=1&vi=login\">Sign: in</a>\n"},
         "スレッド一覧ではないページが返りました"},
        {"an empty body", {200, {}, ""}, "空の応答が返りました"},
        {"a part of the index",
         {206, {{"Content-Range", "bytes 0-9/100"}}, "<a href=\"r?bo=mega&vi=1300000009\">9: Part (1)</a>\n"},
         "スレッド一覧の一部だけが返りました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->setCanned(index, c.answer);
        statusBar.panes[0].clear();
        ASSERT_TRUE(load());
        ASSERT_TRUE(runPastTimers(0));
        EXPECT_EQ(statusBar.panes[0].rfind(utf8ToSjis(c.said), 0), 0u) << statusBar.panes[0];
        EXPECT_EQ(board->SubjectLines.lines(), held);
        EXPECT_EQ(readFile(file), stored);
        EXPECT_EQ(host.pages[0]->list.rows.size(), 2u);
        server->clearCanned(index);
    }
    board->Free();
    host.pages.clear();
}

// A Mega BBS thread whose files' sizes the server does not tell (a HEAD
// answered by an error or a redirect, the second file gone while posts of
// it are held): a failure told with its status, no file fetched, the posts
// held kept; the next renew with the server well brings what is new.
TEST_F(UntakenAnswerTest, AMegaBbsThreadWhoseSizeIsNotToldKeepsItsPosts)
{
    const std::string key = "1400000301";
    const std::string a = megaPath(key, 'a'), b = megaPath(key, 'b');
    serve(a, posts(1, 10));
    serve(b, posts(11, 15));
    TCh2Thread* t = makeMegaThread(key);
    fetch(t);
    expectHolds(t, posts(1, 15));

    struct Case {
        const char* name;
        std::string path;
        CannedAnswer head;
        std::string said;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"the second file's HEAD answered 503", b, {503, {}, ""}, "HTTP 503 サーバーが一時的に使えません", {}},
        {"the first file's HEAD answered 503", a, {503, {}, ""}, "HTTP 503 サーバーが一時的に使えません", {}},
        {"the second file's HEAD redirected", b, {301, {{"Location", "https://127.0.0.1:1/b.txt"}}, ""},
         "ログの代わりに別のアドレスへ転送されました HTTP 301", {"\x81\xA8 https://127.0.0.1:1/b.txt"}},
        {"the first file's HEAD redirected", a, {302, {{"Location", "/login"}}, ""},
         "ログの代わりに別のアドレスへ転送されました HTTP 302", {"\x81\xA8 " + server->url("/login")}},
        {"the second file gone while its posts are held", b, {404, {}, ""}, "HTTP 404 見つかりません", {}},
    };
    int last = 15;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(b, posts(11, last + 2));
        server->setCannedFor("HEAD", c.path, c.head);
        server->clearRequests();
        statusBar.panes[0].clear();
        fetch(t);
        EXPECT_TRUE(gets().empty());
        expectSaid(c.said, c.parts);
        expectHolds(t, posts(1, last));

        server->clearCanned(c.path);
        fetch(t);
        last += 2;
        expectHolds(t, posts(1, last));
        EXPECT_EQ(t->NewPostCount, 2);
    }
    t->Board->Free();
}

// A Mega BBS server whose HEAD names no length, or a length of 0, with any
// good status (a HEAD handler that writes no body says 0 of every file): the
// size is asked by GET, as of a server that takes no HEAD, and no post held
// is cut; a renew brings the new posts, a first fetch both files.
TEST_F(UntakenAnswerTest, AMegaBbsHeadThatNamesNoLengthIsMetByGet)
{
    int next = 0;
    for (const int status : {200, 201, 202, 203, 204, 205, 206, 207, 226}) {
        for (const bool unsaid : {false, true}) {
            for (const char file : {'b', 'a'}) {
                for (const bool renew : {true, false}) {
                    SCOPED_TRACE(std::to_string(status) + (unsaid ? " without a length" : " with a length of 0") +
                                 ", the HEAD of " + file + ".txt" + (renew ? ", renew" : ", first fetch"));
                    const std::string key = "14000007" + std::to_string(100 + next++);
                    const std::string a = megaPath(key, 'a'), b = megaPath(key, 'b');
                    serve(a, posts(1, 10));
                    serve(b, posts(11, 15));
                    TCh2Thread* t = makeMegaThread(key);
                    if (renew) {
                        fetch(t);
                        expectHolds(t, posts(1, 15));
                        serve(b, posts(11, 17));
                    }
                    CannedAnswer head{status, {}, ""};
                    head.lengthUnsaid = unsaid;
                    server->setCannedFor("HEAD", file == 'a' ? a : b, head);
                    statusBar.panes[0].clear();
                    fetch(t);
                    expectHolds(t, renew ? posts(1, 17) : posts(1, 15));
                    EXPECT_EQ(t->NewPostCount, renew ? 2 : 15);
                    EXPECT_EQ(statusBar.panes[0].rfind(sj(renew ? "新着レス 2 件" : "新着レス 15 件"), 0), 0u)
                        << statusBar.panes[0];
                    server->clearCanned(file == 'a' ? a : b);
                    t->Board->Free();
                }
            }
        }
    }
}

// A part of a Mega BBS file where the whole was asked (a 206, with an empty
// body or a range of it) is no file: told, never a log of the second file
// alone or a log cut to the first file, on a first fetch or a renew.
TEST_F(UntakenAnswerTest, AMegaBbsPartWhereTheWholeFileWasAskedIsNoFile)
{
    struct Case {
        const char* name;
        char file;
        const char* method;  // "" for every method
        CannedAnswer answer;
        std::string said;
    };
    const std::string part = utf8ToSjis(posts(1, 3));
    const std::string range = "bytes 0-" + std::to_string(part.size() - 1) + "/" +
                              std::to_string(utf8ToSjis(posts(1, 10)).size());
    const std::string otherPart = "サーバーが求めたのとは違う部分のログを返しました (Error:206)";
    const Case cases[] = {
        {"the first file answered 206, empty", 'a', "", {206, {}, ""}, "HTTP 206 (Partial Content)"},
        {"the second file answered 206, empty", 'b', "", {206, {}, ""}, "HTTP 206 (Partial Content)"},
        {"the first file's GET answered 206, empty", 'a', "GET", {206, {}, ""}, otherPart},
        {"the first file's GET answered its first part", 'a', "GET",
         {206, {{"Content-Type", "text/plain"}, {"Content-Range", range}}, part}, otherPart},
    };
    int next = 0;
    for (const Case& c : cases) {
        for (const bool renew : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (renew ? ", renew" : ", first fetch"));
            const std::string key = "14000008" + std::to_string(10 + next++);
            const std::string a = megaPath(key, 'a'), b = megaPath(key, 'b');
            serve(a, posts(1, 10));
            serve(b, posts(11, 15));
            TCh2Thread* t = makeMegaThread(key);
            if (renew) {
                fetch(t);
                expectHolds(t, posts(1, 15));
                serve(b, posts(11, 17));
            }
            const std::string& path = c.file == 'a' ? a : b;
            if (*c.method)
                server->setCannedFor(c.method, path, c.answer);
            else
                server->setCanned(path, c.answer);
            // The whole log is what a renew asks of the first file (the
            // second file's size no longer fits the log held).
            if (renew && c.file == 'a')
                serve(b, posts(11, 12));
            statusBar.panes[0].clear();
            fetch(t);
            expectSaid(c.said);
            if (renew) {
                expectHolds(t, posts(1, 15));
            } else {
                EXPECT_EQ(t->PostCount, 0);
                EXPECT_FALSE(fileExists(t->LogFilePath()));
            }
            server->clearCanned(path);
            t->Board->Free();
        }
    }
}

// A Mega BBS thread whose file the server does not give once its sizes are
// told: on a first fetch, a first file answered by an error leaves no log
// (the second file is never taken without it); on a renew, the second file
// answered by an error keeps the posts held.
TEST_F(UntakenAnswerTest, AMegaBbsFileAnsweredByAnErrorIsAFailureTold)
{
    int next = 0;
    for (const bool renew : {true, false}) {
        SCOPED_TRACE(renew ? "renew: the second file's GET answered 503" : "first fetch: the first file's GET answered 503");
        const std::string key = "14000005" + std::to_string(10 + next++);
        const std::string a = megaPath(key, 'a'), b = megaPath(key, 'b');
        serve(a, posts(1, 10));
        serve(b, posts(11, 15));
        TCh2Thread* t = makeMegaThread(key);
        if (renew) {
            fetch(t);
            expectHolds(t, posts(1, 15));
            serve(b, posts(11, 17));
        }
        const std::string failing = renew ? b : a;
        server->setCannedFor("GET", failing, {503, {}, "<html>busy</html>"});
        server->clearRequests();
        statusBar.panes[0].clear();
        fetch(t);
        expectSaid("HTTP 503 サーバーが一時的に使えません", {" " + server->url(failing)});
        ASSERT_EQ(gets().size(), 1u);
        EXPECT_EQ(gets()[0].path, failing);
        if (renew) {
            expectHolds(t, posts(1, 15));
        } else {
            EXPECT_EQ(t->PostCount, 0);
            EXPECT_FALSE(fileExists(t->LogFilePath()));
        }

        server->clearCanned(failing);
        fetch(t);
        expectHolds(t, renew ? posts(1, 17) : posts(1, 15));
        t->Board->Free();
    }
}

// A server that takes no HEAD (405, 501) from the first fetch on: the sizes
// are asked by GET, both files come whole, and a renew brings the new part
// of the second file from the byte asked, then nothing new.
TEST_F(UntakenAnswerTest, AMegaBbsServerThatTakesNoHeadIsAskedByGet)
{
    int next = 0;
    for (const int refusal : {405, 501}) {
        SCOPED_TRACE(refusal);
        const std::string key = "14000004" + std::to_string(10 + next++);
        const std::string a = megaPath(key, 'a'), b = megaPath(key, 'b');
        serve(a, posts(1, 10));
        serve(b, posts(11, 15));
        for (const std::string& path : {a, b})
            server->setCannedFor("HEAD", path, {refusal, {{"Allow", "GET"}}, ""});
        TCh2Thread* t = makeMegaThread(key);
        fetch(t);
        expectHolds(t, posts(1, 15));
        EXPECT_EQ(t->NewPostCount, 15);

        serve(b, posts(11, 17));
        server->clearRequests();
        statusBar.panes[0].clear();
        fetch(t);
        expectHolds(t, posts(1, 17));
        EXPECT_EQ(t->NewPostCount, 2);
        EXPECT_EQ(statusBar.panes[0].rfind(sj("新着レス 2 件"), 0), 0u) << statusBar.panes[0];
        bool ranged = false;
        for (const RecordedRequest& r : gets())
            ranged = ranged || (r.path == b && r.header("Range") ==
                                                   "bytes=" + std::to_string(utf8ToSjis(posts(11, 15)).size() - 1) + "-");
        EXPECT_TRUE(ranged);

        fetch(t);
        expectHolds(t, posts(1, 17));
        EXPECT_EQ(statusBar.panes[0].rfind(sj("新着レスはありません"), 0), 0u) << statusBar.panes[0];
        t->Board->Free();
    }
}

}  // namespace
