// A renew follows the server's own log, against the local test server: what
// the answer says it is (its status and Content-Range) decides before its
// bytes, a log the server edited before the held end comes whole, the next
// range starts at the server's byte in whatever charset the board speaks,
// and nothing held goes before what replaces it has come whole.
#include "FakeViews.h"
#include "ModelFixture.h"
#include "ServedCharset.h"

#include <QElapsedTimer>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>

#include "model/fetch/DownloadOwner.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ThreadDisplay.h"
#include "server/TestBbsServer.h"
#include "shared/text/Jconvert.h"

using namespace modeltest;
using testsupport::fileExists;
using testsupport::kLiveness;
using testsupport::linesOf;
using testsupport::readFile;
using testsupport::spinUntil;
using testsupport::TempDir;

namespace {

// Post n as the server writes it (UTF-8 here; served in the board's charset).
// Its half-width kana take one byte in Shift_JIS and two in EUC-JP: the
// server's byte count is not the log held's.
std::string post(int n)
{
    return "名無しさん<>sage<>2005/01/01 12:00:00 ID:abcd<>本文 " + std::to_string(n) + " ｶﾅです<>" +
           (n == 1 ? "スレッドの題" : "") + "\n";
}
std::string posts(int from, int to)
{
    std::string s;
    for (int n = from; n <= to; ++n)
        s += post(n);
    return s;
}
// What the status bar says of a server's log shorter than the one held,
// before its counts: what the reader can do first.
constexpr const char* kServerLogShorter =
    "「スレッドを再取得」でサーバーのログに置き換えられます: "
    "サーバーのログが手元のログより短いため、手元のログを残しました ";
// What a deletion leaves of a post: a shorter line.
const std::string kDeleted = "あぼーん<>あぼーん<>あぼーん<>あぼーん<>\n";
// A post the server rewrote longer.
const std::string kLonger = "名無しさん<>sage<>2005/01/01 12:00:00 ID:abcd<>この書き込みは管理人によって書き換えられました。"
                            "長い長い説明がここに付きます<>\n";

class LogRenewalTest : public ServedSiteFixture {
protected:

    static std::string datPath(const std::string& board, const std::string& key)
    {
        return "/" + board + "/dat/" + key + ".dat";
    }
    // The server's log at path: utf8 in charset c, changed after any
    // earlier change (and long before now, so that its Last-Modified is
    // sent back).
    void serve(const std::string& path, const std::string& utf8, Charset c)
    {
        writeAt(site.path() + path.substr(1), encoded(utf8, c));
        server->setLastModified(path, start - 10000 + 10 * ++changes);
    }
    TCh2Thread* makeThread(const std::string& board, const std::string& key, Charset c)
    {
        TCh2Board* b = TCh2Board::Create(server->url("/" + board + "/"), "board", "", &otherNet());
        if (c == Charset::EucJp)
            b->CharCode = 4;
        return TCh2Thread::Create(server->url(datPath(board, key)), b);
    }
    // A fetch as the program makes one without a thread view: the download,
    // its lines taken, the log stored, the rows refreshed, the result said.
    void fetch(TCh2Thread* t)
    {
        FakeThreadTab tab;
        t->Browser = &tab;
        ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
        ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }, kLiveness));
        t->Browser = nullptr;
    }
    struct LogEdit {
        const char* name;
        std::string log;  // the server's log after the edit (UTF-8)
        int firstStatus;  // the answer to the range
    };
    // The thread at key (in charset c) fetched with the server's log held;
    // then the server edits it before the held end (e.log): the answer to the
    // range does not continue the log held, so the whole log comes once and
    // replaces it. Then added (addedCount posts) comes in one ranged answer
    // and is appended. Returns the thread, its board not yet freed.
    TCh2Thread* editThenRenew(const std::string& key, Charset c, const std::string& held, const LogEdit& e,
                              const std::string& added, int addedCount)
    {
        const std::string path = datPath("news", key);
        serve(path, held, c);
        TCh2Thread* t = makeThread("news", key, c);
        fetch(t);
        expectHolds(t, held, c);

        serve(path, e.log, c);
        server->clearRequests();
        fetch(t);
        auto sent = gets();
        EXPECT_EQ(sent.size(), 2u);
        if (sent.size() == 2) {
            EXPECT_TRUE(sent[0].hasHeader("Range"));
            EXPECT_EQ(sent[0].status, e.firstStatus);
            EXPECT_FALSE(sent[1].hasHeader("Range"));
            EXPECT_EQ(sent[1].status, 200);
        }
        expectHolds(t, e.log, c);
        EXPECT_TRUE(says(sj("ログを取得し直しました"))) << statusBar.panes[0];

        const std::string longer = e.log + added;
        serve(path, longer, c);
        server->clearRequests();
        fetch(t);
        sent = gets();
        EXPECT_EQ(sent.size(), 1u);
        if (sent.size() == 1) {
            EXPECT_EQ(sent[0].status, 206);
        }
        expectHolds(t, longer, c);
        EXPECT_EQ(t->NewPostCount, addedCount);
        EXPECT_TRUE(says(utf8ToSjis("新着レス " + std::to_string(addedCount) + " 件"))) << statusBar.panes[0];
        return t;
    }
    std::vector<RecordedRequest> gets() const { return server->requests("GET"); }
    // A renew of t that the program's time-out ends, the server holding the
    // answer of path after its first sendBytes bytes. Returns once the server
    // has closed every connection it took: no request of this fetch is
    // recorded after it.
    void fetchTimedOut(TCh2Thread* t, const std::string& path, size_t sendBytes)
    {
        const size_t taken = server->connectionsTaken();
        Cfg.Main.TimeOut = 1;
        server->stallBody(path, sendBytes, testsupport::kBeyondLiveness);
        fetch(t);
        server->releaseStalls();
        server->wholeBody(path);
        Cfg.Main.TimeOut = testsupport::kTimeOutBeyondLivenessSecs;
        ASSERT_TRUE(spinUntil(
            [&] { return server->connectionsTaken() > taken && server->connectionsClosed() == server->connectionsTaken(); },
            kLiveness));
    }
    // The thread holds the server's log utf8 (served in c): its posts, the
    // log file, and the server's own byte count as where the next range
    // starts.
    void expectHolds(TCh2Thread* t, const std::string& utf8, Charset c)
    {
        const std::string sjis = utf8ToSjis(utf8);
        EXPECT_EQ(t->DatLines.lines(), linesOf(sjis));
        EXPECT_EQ(t->PostCount, static_cast<int>(linesOf(sjis).size()));
        EXPECT_EQ(t->FetchedBytes, static_cast<int>(encoded(utf8, c).size()));
        EXPECT_EQ(readFile(t->LogFilePath()), sjisReplaceAll(sjis, "\n", "\r\n"));
    }
    // What the status bar says of the last fetch, before the address. The
    // fetch has ended: once the steps it queued have run, what it said is
    // there, right or wrong, and a wrong word fails at once.
    bool says(const std::string& text)
    {
        return testsupport::runPastTimers(0) && statusBar.panes[0].rfind(text, 0) == 0;
    }
    // says(text), unless the test has failed already: a row whose fault is
    // known does not wait out the liveness bound for a text that may never
    // come.
    bool saysUnlessFailed(const std::string& text) { return HasFailure() || says(text); }
    // GETs of path (as the request names it).
    std::vector<RecordedRequest> getsOf(const std::string& path) const
    {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& r : gets())
            if (r.path == path)
                out.push_back(r);
        return out;
    }
};

// The TAB-separated values of a state line after its "=", and back.
std::vector<std::string> stateValues(const std::string& line)
{
    std::vector<std::string> values;
    std::string rest = line.substr(line.find('=') + 1);
    for (size_t tab; (tab = rest.find('\t')) != std::string::npos; rest.erase(0, tab + 1))
        values.push_back(rest.substr(0, tab));
    values.push_back(rest);
    return values;
}
std::string stateLine(const std::string& line, const std::vector<std::string>& values)
{
    std::string out = line.substr(0, line.find('=') + 1);
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? "\t" : "") + values[i];
    return out;
}

// The server edits the log before the end held (a deletion writes a shorter
// line, an edit a longer one, a log cut short) and new posts follow: the
// answer to the range no longer continues the log held, so the whole log is
// fetched once and replaces it; the renews after it append again. In each
// charset a board speaks.
TEST_F(LogRenewalTest, ALogEditedBeforeTheHeldEndComesWholeAndRenewsGoOn)
{
    const LogEdit edits[] = {
        {"a post deleted, three new", posts(1, 4) + kDeleted + posts(6, 23), 206},
        {"a post rewritten longer, three new", posts(1, 4) + kLonger + posts(6, 23), 206},
        {"the last post held deleted, one new", posts(1, 19) + kDeleted + posts(21, 21), 206},
        // (A log that is only cut short is no edit: the log held stays.)
        {"a post deleted and the log cut short", posts(1, 4) + kDeleted + posts(6, 12), 416},
    };
    int next = 0;
    for (const Charset c : {Charset::ShiftJis, Charset::EucJp, Charset::Utf8}) {
        for (const LogEdit& e : edits) {
            SCOPED_TRACE(std::string(nameOf(c)) + ": " + e.name);
            // Two more posts after the whole log.
            TCh2Thread* t =
                editThenRenew("12000000" + std::to_string(10 + next++), c, posts(1, 20), e, post(30) + post(31), 2);
            t->Board->Free();
        }
    }
}

// The same with logs of megabytes: a first fetch, the whole log again after
// an edit (taken after a 206 or a 416 that did not continue the log held),
// and a ranged renew that brings megabytes more. Every answer is held line
// for line, and the lines go back to the heap once the thread goes.
TEST_F(LogRenewalTest, ALongLogEditedBeforeTheHeldEndComesWholeAndGoesWithItsThread)
{
    const std::string held = posts(1, 40000);
    ASSERT_GT(held.size(), size_t(2) << 20);
    const LogEdit edits[] = {
        {"a post deleted, three new", posts(1, 4) + kDeleted + posts(6, 40003), 206},
        {"a post deleted and the log cut short", posts(1, 4) + kDeleted + posts(6, 30000), 416},
    };
    int next = 0;
    for (const Charset c : {Charset::ShiftJis, Charset::EucJp, Charset::Utf8}) {
        for (const LogEdit& e : edits) {
            SCOPED_TRACE(std::string(nameOf(c)) + ": " + e.name);
            // Megabytes of new posts after the whole log.
            TCh2Thread* t =
                editThenRenew("12500000" + std::to_string(10 + next++), c, held, e, posts(50001, 90000), 40000);
            // What the server recorded of its answers is none of the thread's.
            server->clearRequests();
            size_t lineBytes = 0;
            for (const std::string& line : t->DatLines.lines())
                lineBytes += line.size();
            const long long inUse = testsupport::heapInUseBytes();
            t->Board->Free();
            // The thread goes once the deletions the board queued have run.
            if (inUse >= 0) {
                const long long gone = inUse - static_cast<long long>(lineBytes);
                EXPECT_TRUE(spinUntil([&] { return testsupport::heapInUseBytes() <= gone; }, kLiveness))
                    << "held " << inUse << " bytes with " << lineBytes << " in lines, now "
                    << testsupport::heapInUseBytes();
            }
        }
    }
}

// Whatever a renew ends with (nothing new, a time-out before the first
// byte), the next one asks from the server's own byte: on a board in EUC-JP
// or UTF-8 that is not the size of the Shift_JIS log held.
TEST_F(LogRenewalTest, TheNextRangeStartsAtTheServersByteAfterAnyAnswer)
{
    int next = 0;
    for (const Charset c : {Charset::EucJp, Charset::Utf8}) {
        SCOPED_TRACE(nameOf(c));
        const std::string key = "12000001" + std::to_string(10 + next++);
        const std::string path = datPath("news", key);
        serve(path, posts(1, 22), c);
        TCh2Thread* t = makeThread("news", key, c);
        fetch(t);
        expectHolds(t, posts(1, 22), c);
        ASSERT_NE(t->FetchedBytes, t->LogSize);

        // Nothing new, three times: 304.
        for (int i = 0; i < 3; ++i) {
            server->clearRequests();
            fetch(t);
            ASSERT_EQ(gets().size(), 1u);
            EXPECT_EQ(gets()[0].status, 304);
            expectHolds(t, posts(1, 22), c);
            EXPECT_TRUE(says(sj("新着レスはありません"))) << statusBar.panes[0];
        }

        // A time-out before the first byte.
        serve(path, posts(1, 24), c);
        ASSERT_NO_FATAL_FAILURE(fetchTimedOut(t, path, 0));
        expectHolds(t, posts(1, 22), c);

        // A time-out after post 23 and half of post 24: post 23 is held, and
        // the server's bytes behind it. On a busy machine the clock may run
        // out before those bytes have come: that is the time-out before the
        // first byte again, and the fetch is tried until it ends after them.
        const size_t part = 1 + encoded(post(23), c).size() + encoded(post(24), c).size() / 2;
        QElapsedTimer clock;
        clock.start();
        bool partCame = false;
        while (!partCame && clock.elapsed() < kLiveness) {
            ASSERT_NO_FATAL_FAILURE(fetchTimedOut(t, path, part));
            partCame = t->PostCount == 23;
            if (!partCame)
                expectHolds(t, posts(1, 22), c);
        }
        ASSERT_TRUE(partCame) << "the time-out never came after the first bytes";
        expectHolds(t, posts(1, 23), c);

        // New posts: each once, no post twice.
        serve(path, posts(1, 25), c);
        server->clearRequests();
        fetch(t);
        ASSERT_EQ(gets().size(), 1u);
        EXPECT_EQ(gets()[0].header("Range"), "bytes=" + std::to_string(encoded(posts(1, 23), c).size() - 1) + "-");
        expectHolds(t, posts(1, 25), c);
        EXPECT_EQ(t->NewPostCount, 2);
        t->Board->Free();
    }
}

// An answer to a range is read by its status and Content-Range before its
// bytes: only a 206 from the byte asked continues the log held; a 200 is the
// whole resource, a 206 from another byte another part of the log. None of
// them is appended as new posts.
TEST_F(LogRenewalTest, AnAnswerToARangeIsTakenByItsStatusAndRange)
{
    const std::string held = posts(1, 20);
    const std::string all = posts(1, 25);
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> arrange;
        size_t requests;
        std::string holds;    // the log held afterwards (UTF-8)
        std::string said;     // the status bar's first words (UTF-8)
    };
    const Case cases[] = {
        {"the range ignored: the whole log, only its new posts new",
         [&](const std::string&) {
             BoardSettings ignore;
             ignore.ignoreRange = true;
             server->setBoard("news", ignore);
         },
         1, all, "新着レス 5 件"},
        {"a notice beginning with a line feed, 200",
         [&](const std::string& path) {
             server->setCanned(path, {200, {{"Content-Type", "text/plain"}}, "\nPlease reload this page.\n"});
         },
         1, held, "スレッドのログとして読めませんでした"},
        {"the whole log behind a line feed, 200",
         [&](const std::string& path) {
             server->setCanned(path, {200, {{"Content-Type", "text/plain"}}, "\n" + utf8ToSjis(all)});
         },
         1, held, "スレッドのログとして読めませんでした"},
        // The whole log asked for after it still begins with every post
        // held: only those after them are new.
        {"a 206 from another byte than asked",
         [&](const std::string& path) { server->shiftRanges(path, -37); }, 2, all, "新着レス 5 件"},
        {"a 206 from a later byte, its first byte a line feed",
         [&](const std::string& path) {
             server->shiftRanges(path, static_cast<int64_t>(utf8ToSjis(post(21)).size()));
         },
         2, all, "新着レス 5 件"},
        {"a 206 without a Content-Range",
         [&](const std::string& path) {
             server->setCanned(path, {206, {{"Content-Type", "text/plain"}}, "\n" + utf8ToSjis(posts(21, 25))});
         },
         2, held, "サーバーが求めたのとは違う部分のログを返しました"},
    };
    int next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->setBoard("news", BoardSettings());
        const std::string key = "12000002" + std::to_string(10 + next++);
        const std::string path = datPath("news", key);
        serve(path, held, Charset::ShiftJis);
        TCh2Thread* t = makeThread("news", key, Charset::ShiftJis);
        fetch(t);
        expectHolds(t, held, Charset::ShiftJis);

        serve(path, all, Charset::ShiftJis);
        c.arrange(path);
        server->clearRequests();
        statusBar.panes[0].clear();
        fetch(t);
        EXPECT_EQ(gets().size(), c.requests);
        expectHolds(t, c.holds, Charset::ShiftJis);
        EXPECT_TRUE(says(utf8ToSjis(c.said))) << statusBar.panes[0];

        // The server as it should be: the next renew brings what is missing,
        // and the status bar says so in place of the failure.
        server->clearCanned(path);
        server->shiftRanges(path, 0);
        server->setBoard("news", BoardSettings());
        fetch(t);
        expectHolds(t, all, Charset::ShiftJis);
        if (c.holds == held) {
            EXPECT_TRUE(says(sj("新着レス 5 件"))) << statusBar.panes[0];
        }
        t->Board->Free();
    }
}

// A notice with four commas, or a page opening with any element, in place of
// the log: no log of the old comma layout is made of it, on a first fetch
// or a renew.
TEST_F(LogRenewalTest, ANoticeWithCommasIsNoLog)
{
    const std::string notices[] = {
        "Please sign in, accept the terms, then reload, thank you, staff\n",
        "Sorry, the server is busy, please, try again, later.\n",
        "<div>Busy, sorry, come back, later, thanks</div>\n",
        "<p>Busy, sorry, come back, later, thanks</p>\n",
        "<h1>Busy</h1>, sorry, come back, later, thanks\n",
        "<table><tr><td>a,b,c,d,e</td></tr></table>\n",
        "<center>Busy, sorry, come back, later, thanks</center>\n",
        "<form action=\"/login\">Sign in, please, or, go, away</form>\n",
    };
    int next = 0;
    for (const std::string& notice : notices) {
        for (const char* type : {"text/plain", ""}) {
            for (const bool renew : {true, false}) {
                SCOPED_TRACE(notice + type + (renew ? " renew" : " first fetch"));
                const std::string key = "1200000" + std::to_string(300 + next++);
                const std::string path = datPath("news", key);
                TCh2Thread* t = makeThread("news", key, Charset::ShiftJis);
                if (renew) {
                    serve(path, posts(1, 24), Charset::ShiftJis);
                    fetch(t);
                    expectHolds(t, posts(1, 24), Charset::ShiftJis);
                }
                CannedAnswer answer{200, {}, notice};
                if (*type)
                    answer.headers.push_back({"Content-Type", type});
                server->setCanned(path, answer);
                fetch(t);
                if (renew) {
                    expectHolds(t, posts(1, 24), Charset::ShiftJis);
                } else {
                    EXPECT_EQ(t->PostCount, 0);
                    EXPECT_FALSE(fileExists(t->LogFilePath()));
                }
                EXPECT_TRUE(statusBar.panes[0].find("(Error:dat)") != std::string::npos) << statusBar.panes[0];
                server->clearCanned(path);
                t->Board->Free();
            }
        }
    }
}

// What the stricter reading refuses, it refuses only of what is no log:
// every log the looser one took is still taken whole and renewed, in the
// old comma layout too, with markup in its first name, sent as a page, with
// CR LF line ends.
TEST_F(LogRenewalTest, EveryKindOfLogIsStillTakenAndRenewed)
{
    struct Case {
        const char* name;
        std::string first;  // the log's first post (UTF-8)
        std::string later;  // posts 2 to 9, then 10 to 12 (with n in place of {})
        std::string contentType;
    };
    const Case cases[] = {
        {"the old comma layout", "名無し,sage,01/09/15 12:34,最初の書き込み,題\n", "名無し,,01/09/15 12:3{},本文,\n",
         "text/plain"},
        {"a trip in the first name", "</b>◆abcdEFGH12<b><>sage<>2005/01/01 12:00<>本文<>題\n",
         "名無し<>sage<>2005/01/01 12:0{}<>本文<>\n", "text/plain"},
        {"a cap in bold first", "<b>管理人 ★</b><>sage<>2005/01/01 12:00<>本文<>題\n",
         "名無し<>sage<>2005/01/01 12:0{}<>本文<>\n", "text/plain"},
        {"no name at all", "<>sage<>2005/01/01 12:00<>本文<>題\n", "<><>2005/01/01 12:0{}<>本文<>\n",
         "text/plain"},
        {"sent as a page", "名無し<>sage<>2005/01/01 12:00<>本文<>題\n", "名無し<>sage<>2005/01/01 12:0{}<>本文<>\n",
         "text/html; charset=Shift_JIS"},
        {"CR LF line ends", "名無し<>sage<>2005/01/01 12:00<>本文<>題\r\n", "名無し<>sage<>2005/01/01 12:0{}<>本文<>\r\n",
         "text/plain"},
    };
    const auto laterPosts = [](const Case& c, int from, int to) {
        std::string s;
        for (int n = from; n <= to; ++n) {
            std::string line = c.later;
            line.replace(line.find("{}"), 2, std::to_string(n % 10));
            s += line;
        }
        return s;
    };
    int next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "12000005" + std::to_string(10 + next++);
        const std::string path = datPath("news", key);
        const std::string nine = utf8ToSjis(c.first + laterPosts(c, 2, 9));
        const std::string twelve = nine + utf8ToSjis(laterPosts(c, 10, 12));
        TCh2Thread* t = makeThread("news", key, Charset::ShiftJis);
        // Whole, then its new part from the byte asked, in the server's own
        // type for the log.
        server->setCanned(path, {200, {{"Content-Type", c.contentType}}, nine});
        fetch(t);
        EXPECT_EQ(t->DatLines.lines(), linesOf(sjisReplaceAll(nine, "\r", "*")));
        EXPECT_EQ(t->FetchedBytes, static_cast<int>(nine.size()));

        const std::string range = "bytes " + std::to_string(nine.size() - 1) + "-" +
                                  std::to_string(twelve.size() - 1) + "/" + std::to_string(twelve.size());
        server->setCanned(path, {206, {{"Content-Type", c.contentType}, {"Content-Range", range}},
                                 twelve.substr(nine.size() - 1)});
        server->clearRequests();
        fetch(t);
        ASSERT_EQ(gets().size(), 1u);
        EXPECT_EQ(gets()[0].header("Range"), "bytes=" + std::to_string(nine.size() - 1) + "-");
        EXPECT_EQ(t->DatLines.lines(), linesOf(sjisReplaceAll(twelve, "\r", "*")));
        EXPECT_EQ(t->FetchedBytes, static_cast<int>(twelve.size()));
        EXPECT_EQ(t->NewPostCount, 3);
        t->Board->Free();
    }
}

// A Mega BBS thread whose second file was empty at its first fetch: the
// first file whole is what is held; the second file's posts come whole once
// it has some, then its new part.
TEST_F(LogRenewalTest, AMegaBbsThreadWhoseSecondFileWasEmpty)
{
    const std::string a = "mbbs/mega/txt/mega_1300000001a.txt";
    const std::string b = "mbbs/mega/txt/mega_1300000001b.txt";
    writeAt(site.path() + a, utf8ToSjis(posts(1, 10)));
    writeAt(site.path() + b, "");
    TCh2Board* board = TCh2Board::Create(server->url("/mbbs/mega/"), "mega", "", &otherNet());
    board->ScriptType = 1;
    TCh2Thread* t = TCh2Thread::Create(server->url("/" + b), board);
    fetch(t);
    expectHolds(t, posts(1, 10), Charset::ShiftJis);

    writeAt(site.path() + b, utf8ToSjis(posts(11, 13)));
    server->clearRequests();
    fetch(t);
    auto sent = gets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/" + b);
    EXPECT_FALSE(sent[0].hasHeader("Range"));
    expectHolds(t, posts(1, 13), Charset::ShiftJis);
    EXPECT_EQ(t->NewPostCount, 3);

    writeAt(site.path() + b, utf8ToSjis(posts(11, 15)));
    server->clearRequests();
    fetch(t);
    sent = gets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Range"), "bytes=" + std::to_string(utf8ToSjis(posts(11, 13)).size() - 1) + "-");
    expectHolds(t, posts(1, 15), Charset::ShiftJis);
    EXPECT_EQ(t->NewPostCount, 2);

    // A post of the second file deleted: both files again, whole.
    const std::string edited = post(11) + kDeleted + posts(13, 16);
    writeAt(site.path() + b, utf8ToSjis(edited));
    server->clearRequests();
    fetch(t);
    expectHolds(t, posts(1, 10) + edited, Charset::ShiftJis);
    EXPECT_TRUE(says(sj("ログを取得し直しました"))) << statusBar.panes[0];

    // Nothing new: only the sizes are asked.
    server->clearRequests();
    fetch(t);
    EXPECT_TRUE(gets().empty());
    expectHolds(t, posts(1, 10) + edited, Charset::ShiftJis);
}

// スレッドを再取得: the posts, the counts, the thread's own title and its
// state line stay until a whole log has come; an answer that is no log
// leaves them, in memory and on disk, also after another thread is saved.
TEST_F(LogRenewalTest, AWholeFetchAskedForKeepsEverythingUntilTheLogHasCome)
{
    const std::string path = datPath("news", "1200000401");
    serve(path, posts(1, 20), Charset::ShiftJis);
    TCh2Thread* t = makeThread("news", "1200000401", Charset::ShiftJis);
    fetch(t);
    t->SubCaption = sj("自分で付けた題");
    t->Degree = 2;
    ASSERT_TRUE(t->SaveLog());
    TCh2Net& net = *t->Board->Net;
    const std::string stateLine = net.ResLines[IndexOfStateLine(net.ResLines, t->DatUrl)];
    const std::string resFile = otherFolder() + "GetResList.txt";

    const auto reget = [&] {
        FakeThreadTab tab;
        t->Browser = &tab;
        t->Reget();
        ASSERT_TRUE(ThreadBusy(*t));
        ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }, kLiveness));
        t->Browser = nullptr;
    };

    server->setCanned(path, {200, {{"Content-Type", "text/html"}},
                             sj("<html><head><title>メンテナンス中</title></head></html>\n")});
    server->clearRequests();
    reget();
    ASSERT_EQ(gets().size(), 1u);
    EXPECT_FALSE(gets()[0].hasHeader("Range"));
    EXPECT_TRUE(says(sj("ログではないページが返りました 「メンテナンス中」"))) << statusBar.panes[0];
    expectHolds(t, posts(1, 20), Charset::ShiftJis);
    EXPECT_EQ(t->SubCaption, sj("自分で付けた題"));
    // Another thread saved writes the list: the state line is still there.
    const std::string otherPath = datPath("news", "1200000402");
    serve(otherPath, posts(1, 3), Charset::ShiftJis);
    TCh2Thread* other = makeThread("news", "1200000402", Charset::ShiftJis);
    fetch(other);
    ASSERT_GE(IndexOfStateLine(net.ResLines, t->DatUrl), 0);
    EXPECT_EQ(net.ResLines[IndexOfStateLine(net.ResLines, t->DatUrl)], stateLine);
    EXPECT_NE(readFile(resFile).find(stateLine), std::string::npos);

    // The whole log comes: it replaces the posts, its state line is written
    // anew, once.
    server->clearCanned(path);
    serve(path, posts(1, 20) + post(21), Charset::ShiftJis);
    server->clearRequests();
    reget();
    ASSERT_EQ(gets().size(), 1u);
    EXPECT_FALSE(gets()[0].hasHeader("Range"));
    expectHolds(t, posts(1, 21), Charset::ShiftJis);
    EXPECT_EQ(t->NewPostCount, 21);
    int lines = 0;
    for (const std::string& line : net.ResLines.lines())
        lines += stateLineNamesThread(line, stateLineThreadId(t->DatUrl)) ? 1 : 0;
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(says(sj("ログを取得し直しました (21 件)"))) << statusBar.panes[0];
}

// The log and its state line are written one after the other, and a log may
// come without one: where the state line does not describe the log held
// (its post count and size are not the log's, or it gives no byte count of
// the server's log), where the server's log held ends is not known. The
// log is then fetched whole once, and only the posts after those held are
// new (all of them, and the log replaced, when the server's log no longer
// begins with them); the renew after it asks from the server's byte again.
// On every board: a Shift_JIS log's size is the server's byte count only
// while the log is the one the server sent.
TEST_F(LogRenewalTest, AStateLineThatDoesNotDescribeTheLogIsTrustedForNothing)
{
    using Values = std::vector<std::string>;
    struct Case {
        const char* name;
        // The state line left on disk from the lines written after 10 and
        // after 13 posts ("" for none).
        std::function<std::string(const std::string& after10, const std::string& after13)> left;
        std::string server;  // the server's log at the renew (UTF-8)
        int newPosts;
        const char* said;
    };
    const Case cases[] = {
        {"a run killed between the log's save and its state line's",
         [](const std::string& after10, const std::string&) { return after10; }, posts(1, 16), 3,
         "新着レス 3 件"},
        {"killed so, and the server deleted a post before the end held",
         [](const std::string& after10, const std::string&) { return after10; },
         posts(1, 4) + kDeleted + posts(6, 16), 16, "ログを取得し直しました (16 件)"},
        {"a log with no state line", [](const std::string&, const std::string&) { return std::string(); },
         posts(1, 16), 3, "新着レス 3 件"},
        {"a state line whose size is not the log's",
         [](const std::string&, const std::string& after13) {
             Values v = stateValues(after13);
             v[1] = std::to_string(std::stoi(v[1]) + 7);
             return stateLine(after13, v);
         },
         posts(1, 16), 3, "新着レス 3 件"},
        {"a state line without the server's byte count",
         [](const std::string&, const std::string& after13) {
             Values v = stateValues(after13);
             v.resize(8);
             return stateLine(after13, v);
         },
         posts(1, 16), 3, "新着レス 3 件"},
    };
    const std::string resFile = otherFolder() + "GetResList.txt";
    int next = 0;
    for (const Charset c : {Charset::ShiftJis, Charset::EucJp, Charset::Utf8}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(nameOf(c)) + ": " + k.name);
            const std::string key = "12000006" + std::to_string(10 + next++);
            const std::string path = datPath("news", key);
            serve(path, posts(1, 10), c);
            TCh2Thread* t = makeThread("news", key, c);
            fetch(t);
            expectHolds(t, posts(1, 10), c);
            const std::string datUrl = t->DatUrl;
            const auto lineOf = [&](const TCh2Net& net) {
                const int at = IndexOfStateLine(net.ResLines, datUrl);
                return at >= 0 ? net.ResLines[at] : std::string();
            };
            const std::string after10 = lineOf(*t->Board->Net);
            serve(path, posts(1, 13), c);
            fetch(t);
            expectHolds(t, posts(1, 13), c);
            const std::string after13 = lineOf(*t->Board->Net);
            ASSERT_FALSE(after10.empty());
            ASSERT_FALSE(after13.empty());
            const std::string logBytes = readFile(t->LogFilePath());

            restart([&] {
                StringList res;
                res.loadFromFile(resFile);
                const int at = IndexOfStateLine(res, datUrl);
                ASSERT_GE(at, 0);
                const std::string left = k.left(after10, after13);
                if (left.empty())
                    res.remove(at);
                else
                    res[at] = left;
                ASSERT_TRUE(res.saveToFile(resFile));
            });
            t = makeThread("news", key, c);
            ASSERT_EQ(readFile(t->LogFilePath()), logBytes);
            ASSERT_EQ(t->DatLines.count(), 13);

            serve(path, k.server, c);
            server->clearRequests();
            statusBar.panes[0].clear();
            fetch(t);
            auto sent = gets();
            EXPECT_EQ(sent.size(), 1u);
            ASSERT_FALSE(sent.empty());
            EXPECT_FALSE(sent[0].hasHeader("Range")) << sent[0].header("Range");
            EXPECT_EQ(sent[0].status, 200);
            expectHolds(t, k.server, c);
            EXPECT_EQ(t->NewPostCount, k.newPosts);
            EXPECT_TRUE(saysUnlessFailed(sj(k.said))) << statusBar.panes[0];

            // Its state line describes the log again: the next renew asks
            // from the server's byte, and appends.
            const std::string longer = k.server + post(30) + post(31);
            serve(path, longer, c);
            server->clearRequests();
            fetch(t);
            sent = gets();
            EXPECT_EQ(sent.size(), 1u);
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent[0].header("Range"), "bytes=" + std::to_string(encoded(k.server, c).size() - 1) + "-");
            EXPECT_EQ(sent[0].status, 206);
            expectHolds(t, longer, c);
            EXPECT_EQ(t->NewPostCount, 2);
            t->Board->Free();
        }
    }
}

// A log kept without its state line on a UTF-8 board, whose last post is as
// long as the bytes its first post takes more in UTF-8 than in Shift_JIS: a
// range from the size of the log held would begin at the line feed before
// that post on the server, pass for the log's continuation and bring the
// post again. The log comes whole instead, and no post is there twice.
TEST_F(LogRenewalTest, ALogWithoutItsStateLineRepeatsNoPost)
{
    const std::string first = "名無しさん<>sage<>2005/01/01 12:00:00<>本文<>スレッドの題\n";
    const int more = static_cast<int>(first.size() - utf8ToSjis(first).size());
    std::string held = first;
    for (int n = 2; n <= 12; ++n)
        held += "n<>s<>2005/01/01 12:00:00<>body " + std::to_string(n) + "<>\n";
    const std::string last = "a<>b<>c<>d<>\n";
    ASSERT_EQ(static_cast<int>(last.size()), more);
    held += last;
    std::string served = held;
    for (int n = 14; n <= 16; ++n)
        served += "n<>s<>2005/01/01 12:00:00<>body " + std::to_string(n) + "<>\n";

    const std::string key = "1200000801";
    const std::string path = datPath("news", key);
    std::string logPath = makeThread("news", key, Charset::Utf8)->LogFilePath();
    freeIdleThreads();
    writeAt(logPath, sjisReplaceAll(utf8ToSjis(held), "\n", "\r\n"));
    TCh2Thread* t = makeThread("news", key, Charset::Utf8);
    ASSERT_EQ(t->DatLines.count(), 13);

    serve(path, served, Charset::Utf8);
    server->clearRequests();
    fetch(t);
    const auto sent = gets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].hasHeader("Range")) << sent[0].header("Range");
    expectHolds(t, served, Charset::Utf8);
    EXPECT_EQ(t->NewPostCount, 3);
    std::vector<std::string> lines = t->DatLines.lines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end());
    t->Board->Free();
}

// A thread held from the live server that has gone to the past logs, where
// only the packed log is: that log comes whole (its bytes cannot continue
// the log held), so only the posts after those held are new, and all of it
// replaces the log held when it no longer begins with them.
TEST_F(LogRenewalTest, ARenewIntoThePackedPastLogTakesItWhole)
{
    struct Case {
        const char* name;
        std::string past;  // the packed past log (UTF-8)
        int newPosts;
        const char* said;  // nullptr: not looked at
    };
    const Case cases[] = {
        {"five posts after those held", posts(1, 25), 5, "新着レス 5 件"},
        {"nothing after those held", posts(1, 20), 0, nullptr},
        {"a post deleted before the end held", posts(1, 4) + kDeleted + posts(6, 22), 22,
         "ログを取得し直しました (22 件)"},
    };
    int next = 0;
    for (const Charset c : {Charset::ShiftJis, Charset::Utf8}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(nameOf(c)) + ": " + k.name);
            server->setBoard("news", BoardSettings());
            const std::string key = "12000007" + std::to_string(10 + next++);
            const std::string path = datPath("news", key);
            const std::string pastPath = "/news/kako/" + key.substr(0, 4) + "/" + key.substr(0, 5) + "/" + key + ".dat";
            serve(path, posts(1, 20), c);
            TCh2Thread* t = makeThread("news", key, c);
            fetch(t);
            expectHolds(t, posts(1, 20), c);

            std::filesystem::remove(site.path() + path.substr(1));
            serve(pastPath, k.past, c);
            BoardSettings gzipOnly;
            gzipOnly.pastLogGzipOnly = true;
            server->setBoard("news", gzipOnly);
            server->clearRequests();
            statusBar.panes[0].clear();
            fetch(t);
            const auto sent = gets();
            ASSERT_EQ(sent.size(), 3u);
            EXPECT_EQ(sent[0].path, path);
            EXPECT_EQ(sent[1].path, pastPath);
            EXPECT_EQ(sent[2].path, pastPath + ".gz");
            EXPECT_FALSE(sent[2].hasHeader("Range"));
            EXPECT_EQ(sent[2].status, 200);
            expectHolds(t, k.past, c);
            EXPECT_EQ(t->NewPostCount, k.newPosts);
            if (k.said) {
                EXPECT_TRUE(saysUnlessFailed(sj(k.said))) << statusBar.panes[0];
            }
            t->Board->Free();
        }
    }
}

// A server's log shorter than the one held, the log held beginning with it
// (a server put back from an older copy, a test server started again
// without its newest posts), on every road a renew takes and in each
// charset a board speaks, five posts shorter and exactly one: the log held
// stays whole, and the status bar says that the server's log is shorter,
// with both counts; never that nothing is new, also at the next renew.
// スレッドを再取得 takes the server's log, and the renews after it go on
// from there.
TEST_F(LogRenewalTest, AServerLogShorterThanTheOneHeldNeverCutsIt)
{
    struct Renew {
        TCh2Thread* t = nullptr;
        std::string path;  // where the server's log is served
        std::string key;
        Charset c = Charset::ShiftJis;
        int onServer = 15;                // the posts of the server's log, of the 20 held
        std::vector<std::string> canned;  // paths given a fixed answer
    };
    struct Road {
        const char* name;
        // The server's log is posts 1 to r.onServer at r.path; the road's
        // own way of saying so is set up here (r.t and r.path may change).
        std::function<void(Renew& r)> arrange;
        std::vector<int> statuses;  // of the first renew's GETs
        bool mainNetwork = false;   // a logged-in user's thread of the main network
    };
    const auto shorterLog = [&](Renew& r) { serve(r.path, posts(1, r.onServer), r.c); };
    const Road roads[] = {
        {"a 416 to the range", shorterLog, {416, 200}},
        {"the whole log in place of the range",
         [&](Renew& r) {
             shorterLog(r);
             BoardSettings ignore;
             ignore.ignoreRange = true;
             server->setBoard("news", ignore);
         },
         {200}},
        {"a 206 from an earlier byte, its total below the held size",
         [&](Renew& r) {
             shorterLog(r);
             const int64_t held = static_cast<int64_t>(encoded(posts(1, 20), r.c).size());
             const int64_t ten = static_cast<int64_t>(encoded(posts(1, 10), r.c).size());
             server->shiftRanges(r.path, ten - held);
         },
         {206, 200}},
        {"the server started again: a 304 to the date held, its file older",
         [&](Renew& r) {
             shorterLog(r);
             server->setLastModified(r.path, start - 20000);
         },
         {304, 416, 200}},
        {"the thread gone to the packed past log",
         [&](Renew& r) {
             std::filesystem::remove(site.path() + r.path.substr(1));
             r.path = "/news/kako/" + r.key.substr(0, 4) + "/" + r.key.substr(0, 5) + "/" + r.key + ".dat";
             shorterLog(r);
             BoardSettings gzipOnly;
             gzipOnly.pastLogGzipOnly = true;
             server->setBoard("news", gzipOnly);
         },
         {302, 302, 200}},
        {"the thread gone to the past log, a 416 there",
         [&](Renew& r) {
             std::filesystem::remove(site.path() + r.path.substr(1));
             r.path = "/news/kako/" + r.key.substr(0, 4) + "/" + r.key.substr(0, 5) + "/" + r.key + ".dat";
             shorterLog(r);
         },
         {302, 416, 302, 200}},
        {"a log held without its state line",
         [&](Renew& r) {
             shorterLog(r);
             const std::string datUrl = r.t->DatUrl;
             const std::string resFile = otherFolder() + "GetResList.txt";
             restart([&] {
                 StringList res;
                 res.loadFromFile(resFile);
                 const int at = IndexOfStateLine(res, datUrl);
                 ASSERT_GE(at, 0);
                 res.remove(at);
                 ASSERT_TRUE(res.saveToFile(resFile));
             });
             r.t = makeThread("news", r.key, r.c);
         },
         {200}},
        {"the read CGI's raw log",
         [&](Renew& r) {
             shorterLog(r);
             const std::string kako = "/news/kako/" + r.key.substr(0, 4) + "/" + r.key.substr(0, 5) + "/" + r.key + ".dat";
             r.canned = {r.path, kako, kako + ".gz"};
             for (const std::string& gone : r.canned)
                 server->setCanned(gone, {302, {{"Location", "http://news.2ch.net/"}}, "<html>302</html>"});
         },
         {302, 302, 302, 200, 302, 302, 302, 200}, true},
    };
    int next = 0;
    // Of the 20 posts held, the server has 15, or all but the last.
    std::vector<std::pair<Charset, int>> kinds;
    for (const int onServer : {15, 19}) {
        for (const Charset c : {Charset::ShiftJis, Charset::EucJp, Charset::Utf8})
            kinds.emplace_back(c, onServer);
    }
    for (const auto& kind : kinds) {
        const Charset c = kind.first;
        const int onServer = kind.second;
        const std::string shorter = utf8ToSjis(std::string(kServerLogShorter) + "(サーバー " +
                                               std::to_string(onServer) + " 件、手元 20 件)");
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(nameOf(c)) + ", " + std::to_string(onServer) + " on the server: " + road.name);
            Renew r;
            r.key = "12000009" + std::to_string(10 + next++);
            r.path = datPath("news", r.key);
            r.c = c;
            r.onServer = onServer;
            if (road.mainNetwork) {
                // The server stands in for the main network's host as the proxy.
                Cfg.Proxy.ProxyRead = true;
                Cfg.Proxy.ProxyServ = std::string("127.0.0.1");
                Cfg.Proxy.ProxyPort = server->port();
                Cfg.LoginSessionId = server->sessionId();
            }
            const auto open = [&] {
                if (!road.mainNetwork)
                    return makeThread("news", r.key, c);
                TCh2Board* b = TCh2Board::Create("http://news.2ch.net/news/", "news", "", &mainNet());
                if (c == Charset::EucJp)
                    b->CharCode = 4;
                return TCh2Thread::Create("http://news.2ch.net" + r.path, b);
            };
            serve(r.path, posts(1, 20), c);
            r.t = open();
            fetch(r.t);
            expectHolds(r.t, posts(1, 20), c);
            const std::string logBytes = readFile(r.t->LogFilePath());

            road.arrange(r);
            TCh2Thread* t = r.t;
            ASSERT_EQ(t->DatLines.count(), 20);
            const int fetchedBefore = t->FetchedBytes;
            // The log held and its file stay as they were, and the reader is
            // told; the next renew says it again.
            for (int renew = 0; renew < 2; ++renew) {
                server->clearRequests();
                statusBar.panes[0].clear();
                fetch(t);
                if (renew == 0) {
                    std::vector<int> statuses;
                    for (const RecordedRequest& sent : gets())
                        statuses.push_back(sent.status);
                    EXPECT_EQ(statuses, road.statuses);
                }
                EXPECT_EQ(t->DatLines.lines(), linesOf(utf8ToSjis(posts(1, 20))));
                EXPECT_EQ(t->PostCount, 20);
                EXPECT_EQ(t->NewPostCount, 0);
                EXPECT_EQ(t->FetchedBytes, fetchedBefore);
                EXPECT_EQ(readFile(t->LogFilePath()), logBytes);
                EXPECT_TRUE(saysUnlessFailed(shorter)) << statusBar.panes[0];
                EXPECT_NE(statusBar.panes[0].find(sj("「スレッドの題」")), std::string::npos) << statusBar.panes[0];
                EXPECT_EQ(statusBar.panes[0].find(sj("新着レス")), std::string::npos) << statusBar.panes[0];
            }

            // Asked for: the server's log replaces it.
            {
                FakeThreadTab tab;
                t->Browser = &tab;
                t->Reget();
                ASSERT_TRUE(ThreadBusy(*t));
                ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }, kLiveness));
                t->Browser = nullptr;
            }
            expectHolds(t, posts(1, onServer), c);
            EXPECT_TRUE(saysUnlessFailed(utf8ToSjis("ログを取得し直しました (" + std::to_string(onServer) + " 件)")))
                << statusBar.panes[0];

            // And the renews go on from it.
            server->setBoard("news", BoardSettings());
            server->shiftRanges(r.path, 0);
            serve(r.path, posts(1, onServer) + post(30), c);
            fetch(t);
            expectHolds(t, posts(1, onServer) + post(30), c);
            EXPECT_EQ(t->NewPostCount, 1);
            EXPECT_TRUE(saysUnlessFailed(sj("新着レス 1 件"))) << statusBar.panes[0];

            for (const std::string& path : r.canned)
                server->clearCanned(path);
            Cfg.Proxy.ProxyRead = false;
            Cfg.LoginSessionId = std::string();
            t->Board->Free();
        }
    }
}

// What the status bar says last of a fetch is what came of it, also when
// the main thread runs what the fetch hands over from a wait that turns no
// event loop (a main thread busy with many fetches at once): no progress
// text of the fetch (connecting, receiving, the past log's address) lands
// after its result, on each road a renew takes.
TEST_F(LogRenewalTest, TheResultOfAFetchIsWhatTheStatusBarSaysLast)
{
    const std::string key = "1200001010";
    const std::string path = datPath("news", key);
    const std::string pastPath = "/news/kako/" + key.substr(0, 4) + "/" + key.substr(0, 5) + "/" + key + ".dat";
    TCh2Thread* t = nullptr;
    struct Step {
        const char* name;
        std::function<void()> arrange;  // the server's side
        bool reget;                     // スレッドを再取得, else a renew
        const char* said;
    };
    const Step steps[] = {
        {"the first fetch", [&] { serve(path, posts(1, 10), Charset::ShiftJis); }, false, "新着レス 10 件"},
        {"one new post", [&] { serve(path, posts(1, 11), Charset::ShiftJis); }, false, "新着レス 1 件"},
        {"nothing new", [] {}, false, "新着レスはありません"},
        {"the whole log asked for", [] {}, true, "ログを取得し直しました (11 件)"},
        {"gone to the packed past log, two posts after those held",
         [&] {
             std::filesystem::remove(site.path() + path.substr(1));
             serve(pastPath, posts(1, 13), Charset::ShiftJis);
             BoardSettings gzipOnly;
             gzipOnly.pastLogGzipOnly = true;
             server->setBoard("news", gzipOnly);
         },
         false, "新着レス 2 件"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.arrange();
        if (!t)
            t = makeThread("news", key, Charset::ShiftJis);
        statusBar.panes[0].clear();
        FakeThreadTab tab;
        t->Browser = &tab;
        if (step.reget)
            t->Reget();
        else
            ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
        ASSERT_TRUE(testsupport::runHandedOverStepsUntil([&] { return !ThreadBusy(*t); }));
        t->Browser = nullptr;
        EXPECT_TRUE(saysUnlessFailed(sj(step.said))) << statusBar.panes[0];
    }
    t->Board->Free();
}

// A Mega BBS thread whose second file the server made shorter than the part
// of it held: both files come whole once, and replace the log held; nothing
// doubled, nothing lost. The renew after it asks for the new part again.
TEST_F(LogRenewalTest, AMegaBbsSecondFileShorterThanHeldComesWholeOnce)
{
    struct Case {
        const char* name;
        std::string b;  // the second file after the edit (UTF-8)
    };
    // (A second file that is only cut short or emptied is no edit: see
    // AServerLogShorterThanTheOneHeldNeverCutsIt.)
    const Case cases[] = {
        {"a post deleted and the last two gone", post(11) + kDeleted + post(13)},
        {"cut to its first post, deleted", kDeleted},
    };
    int next = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string stem = "mbbs/mega/txt/mega_13000001" + std::to_string(10 + next++);
        const std::string a = stem + "a.txt";
        const std::string b = stem + "b.txt";
        writeAt(site.path() + a, utf8ToSjis(posts(1, 10)));
        writeAt(site.path() + b, utf8ToSjis(posts(11, 15)));
        TCh2Board* board = TCh2Board::Create(server->url("/mbbs/mega/"), "mega", "", &otherNet());
        board->ScriptType = 1;
        TCh2Thread* t = TCh2Thread::Create(server->url("/" + b), board);
        fetch(t);
        expectHolds(t, posts(1, 15), Charset::ShiftJis);

        writeAt(site.path() + b, utf8ToSjis(k.b));
        server->clearRequests();
        statusBar.panes[0].clear();
        fetch(t);
        const auto gotA = getsOf("/" + a);
        ASSERT_EQ(gotA.size(), 1u);
        EXPECT_FALSE(gotA[0].hasHeader("Range"));
        const auto gotB = getsOf("/" + b);
        ASSERT_EQ(gotB.size(), 1u);
        EXPECT_FALSE(gotB[0].hasHeader("Range"));
        expectHolds(t, posts(1, 10) + k.b, Charset::ShiftJis);
        EXPECT_TRUE(saysUnlessFailed(sj("ログを取得し直しました"))) << statusBar.panes[0];

        const std::string grown = k.b + post(20) + post(21);
        writeAt(site.path() + b, utf8ToSjis(grown));
        server->clearRequests();
        fetch(t);
        const auto sent = gets();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].path, "/" + b);
        EXPECT_EQ(sent[0].header("Range"), "bytes=" + std::to_string(utf8ToSjis(k.b).size() - 1) + "-");
        expectHolds(t, posts(1, 10) + grown, Charset::ShiftJis);
        EXPECT_EQ(t->NewPostCount, 2);
        t->Board->Free();
    }
}

// A Mega BBS thread whose second file the server made shorter than the part
// of it held, the posts held beginning with it (cut, emptied; told so by a
// HEAD, or by a HEAD that says 0 of every file and a GET): the log held
// stays whole and the reader is told; スレッドを再取得 takes the server's log.
// A range of the second file answered 416 although its HEAD told a longer
// file fetches both files whole once, and the posts after those held are new.
TEST_F(LogRenewalTest, AMegaBbsSecondFileShorterThanHeldCutsNoPost)
{
    struct Case {
        const char* name;
        std::string b;  // the second file now (UTF-8)
        bool headSaysZero;
    };
    const Case cases[] = {
        {"cut to its first post", post(11), false},
        {"emptied", "", false},
        {"emptied, its HEAD saying 0 of every file", "", true},
    };
    int next = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string stem = "mbbs/mega/txt/mega_13000003" + std::to_string(10 + next++);
        const std::string a = stem + "a.txt";
        const std::string b = stem + "b.txt";
        writeAt(site.path() + a, utf8ToSjis(posts(1, 10)));
        writeAt(site.path() + b, utf8ToSjis(posts(11, 15)));
        TCh2Board* board = TCh2Board::Create(server->url("/mbbs/mega/"), "mega", "", &otherNet());
        board->ScriptType = 1;
        TCh2Thread* t = TCh2Thread::Create(server->url("/" + b), board);
        fetch(t);
        expectHolds(t, posts(1, 15), Charset::ShiftJis);
        const std::string logBytes = readFile(t->LogFilePath());

        writeAt(site.path() + b, utf8ToSjis(k.b));
        if (k.headSaysZero) {
            server->setCannedFor("HEAD", "/" + a, {200, {}, ""});
            server->setCannedFor("HEAD", "/" + b, {200, {}, ""});
        }
        for (int renew = 0; renew < 2; ++renew) {
            statusBar.panes[0].clear();
            fetch(t);
            EXPECT_EQ(t->DatLines.lines(), linesOf(utf8ToSjis(posts(1, 15))));
            EXPECT_EQ(readFile(t->LogFilePath()), logBytes);
            const std::string count = k.b.empty() ? "10" : "11";
            EXPECT_TRUE(saysUnlessFailed(utf8ToSjis(std::string(kServerLogShorter) + "(サーバー " + count +
                                                    " 件、手元 15 件)")))
                << statusBar.panes[0];
        }

        FakeThreadTab tab;
        t->Browser = &tab;
        t->Reget();
        ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }, kLiveness));
        t->Browser = nullptr;
        expectHolds(t, posts(1, 10) + k.b, Charset::ShiftJis);
        EXPECT_TRUE(saysUnlessFailed(sj("ログを取得し直しました"))) << statusBar.panes[0];

        server->clearCanned("/" + a);
        server->clearCanned("/" + b);
        writeAt(site.path() + b, utf8ToSjis(k.b + post(20)));
        fetch(t);
        expectHolds(t, posts(1, 10) + k.b + post(20), Charset::ShiftJis);
        EXPECT_EQ(t->NewPostCount, 1);
        t->Board->Free();
    }

    // The 416.
    const std::string a = "mbbs/mega/txt/mega_1300000401a.txt";
    const std::string b = "mbbs/mega/txt/mega_1300000401b.txt";
    writeAt(site.path() + a, utf8ToSjis(posts(1, 10)));
    writeAt(site.path() + b, utf8ToSjis(posts(11, 15)));
    TCh2Board* board = TCh2Board::Create(server->url("/mbbs/mega/"), "mega", "", &otherNet());
    board->ScriptType = 1;
    TCh2Thread* t = TCh2Thread::Create(server->url("/" + b), board);
    fetch(t);
    expectHolds(t, posts(1, 15), Charset::ShiftJis);
    writeAt(site.path() + b, utf8ToSjis(posts(11, 17)));
    server->shiftRanges("/" + b, 100000);
    server->clearRequests();
    statusBar.panes[0].clear();
    fetch(t);
    const auto gotA = getsOf("/" + a);
    const auto gotB = getsOf("/" + b);
    ASSERT_EQ(gotB.size(), 2u);
    EXPECT_EQ(gotB[0].status, 416);
    EXPECT_FALSE(gotB[1].hasHeader("Range"));
    ASSERT_EQ(gotA.size(), 1u);
    EXPECT_FALSE(gotA[0].hasHeader("Range"));
    expectHolds(t, posts(1, 17), Charset::ShiftJis);
    EXPECT_EQ(t->NewPostCount, 2);
    EXPECT_TRUE(saysUnlessFailed(sj("新着レス 2 件"))) << statusBar.panes[0];
    server->shiftRanges("/" + b, 0);
    board->Free();
}

// A Mega BBS thread whose log was kept without its state line: both files
// come whole once, and only the posts after those held are new.
TEST_F(LogRenewalTest, AMegaBbsLogWithoutItsStateLineComesWholeOnce)
{
    const std::string a = "mbbs/mega/txt/mega_1300000201a.txt";
    const std::string b = "mbbs/mega/txt/mega_1300000201b.txt";
    writeAt(site.path() + a, utf8ToSjis(posts(1, 10)));
    writeAt(site.path() + b, utf8ToSjis(posts(11, 13)));
    const auto open = [&] {
        TCh2Board* board = TCh2Board::Create(server->url("/mbbs/mega/"), "mega", "", &otherNet());
        board->ScriptType = 1;
        return TCh2Thread::Create(server->url("/" + b), board);
    };
    TCh2Thread* t = open();
    fetch(t);
    expectHolds(t, posts(1, 13), Charset::ShiftJis);
    const std::string datUrl = t->DatUrl;
    const std::string resFile = otherFolder() + "GetResList.txt";
    restart([&] {
        StringList res;
        res.loadFromFile(resFile);
        const int at = IndexOfStateLine(res, datUrl);
        ASSERT_GE(at, 0);
        res.remove(at);
        ASSERT_TRUE(res.saveToFile(resFile));
    });
    t = open();
    ASSERT_EQ(t->DatLines.count(), 13);

    writeAt(site.path() + b, utf8ToSjis(posts(11, 15)));
    server->clearRequests();
    statusBar.panes[0].clear();
    fetch(t);
    const auto gotA = getsOf("/" + a);
    const auto gotB = getsOf("/" + b);
    ASSERT_EQ(gotA.size(), 1u);
    ASSERT_EQ(gotB.size(), 1u);
    EXPECT_FALSE(gotA[0].hasHeader("Range"));
    EXPECT_FALSE(gotB[0].hasHeader("Range"));
    expectHolds(t, posts(1, 15), Charset::ShiftJis);
    EXPECT_EQ(t->NewPostCount, 2);
    EXPECT_TRUE(saysUnlessFailed(sj("新着レス 2 件"))) << statusBar.panes[0];

    writeAt(site.path() + b, utf8ToSjis(posts(11, 16)));
    server->clearRequests();
    fetch(t);
    const auto sent = gets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Range"), "bytes=" + std::to_string(utf8ToSjis(posts(11, 15)).size() - 1) + "-");
    expectHolds(t, posts(1, 16), Charset::ShiftJis);
    t->Board->Free();
}

}  // namespace
