// Answers to a thread's log address that are no log: an HTML page (by its
// type or its first bytes), another text, nothing, the read script's
// refusal. Judged as a whole before a line of them is taken, against the
// local test server: the log held stays as it was, byte for byte, no log is
// made for a thread without one, the status bar says why (with the page's
// title), and the next renew goes on from the same byte.
#include "FakeViews.h"
#include "ModelFixture.h"

#include <cstdint>
#include <ctime>

#include "model/fetch/DownloadOwner.h"
#include "model/fetch/LogAnswer.h"
#include "model/fetch/TThDownLoad.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ThreadDisplay.h"
#include "server/TestBbsServer.h"
#include "shared/text/Jconvert.h"

using namespace modeltest;
using testsupport::fileExists;
using testsupport::linesOf;
using testsupport::readFile;
using testsupport::spinUntil;
using testsupport::TempDir;

namespace {

using testsupport::kLiveness;

using V = LogAnswerVerdict;

const std::string kPost = "name<>sage<>2005/01/01 12:00:00 ID:abcd<>body<>title";

// ---------------------------------------------------------------------------
// The verdict

TEST(LogAnswerVerdict, TableOfAnswers)
{
    struct Case {
        const char* name;
        std::string contentType;
        std::string body;
        bool complete;
        bool resumed;
        V::Kind kind;
        size_t from = 0;
    };
    const std::string page = "<html><head><title>x</title></head><body>busy</body></html>\n";
    const Case cases[] = {
        // A whole answer.
        {"a log", "text/plain", kPost + "\n", true, false, V::Log},
        {"a log whose first name begins with markup", "text/plain", "</b>trip<b><>sage<>d<>b<>t\n", true, false,
         V::Log},
        {"an old comma log", "text/plain", "n,m,2005/01/01 12:00,body,t\n", true, false, V::Log},
        {"a log sent as text/html", "text/html; charset=Shift_JIS", kPost + "\n", true, false, V::Log},
        {"commas in a page's text are no post", "text/html", "Sorry, we are down, for a while, back soon, ok\n",
         true, false, V::NotLog},
        // Four commas make no post of a notice: the comma layout has a date
        // as its third field.
        {"a sign-in notice with commas", "text/plain",
         "Please sign in, accept the terms, then reload, thank you, staff\n", true, false, V::NotLog},
        {"an untyped notice with commas", "", "Sorry, the server is busy, please, try again, later.\n", true, false,
         V::NotLog},
        {"a notice with a date elsewhere", "text/plain", "Down since 2005/01/01 12:00, sorry, please, wait, ok\n",
         true, false, V::NotLog},
        {"an old comma log with a short date", "", "name,,01/09/15 12:34,body,title\n", true, false, V::Log},
        // Markup first: a page, whatever element, unless its line is a post.
        {"a page opening with a div", "", "<div>Busy, sorry, come back, later, thanks</div>\n", true, false,
         V::NotLog},
        {"a page opening with a paragraph", "text/plain", "<p>a, b, 2005/01/01 12:00, d, e</p>\n", true, false,
         V::NotLog},
        {"a page opening with a heading", "", "<H1>Busy</H1>, a, b, c, d\n", true, false, V::NotLog},
        {"a page opening with a table", "", "<table><tr><td>a,b,c,d,e</td></tr></table>\n", true, false,
         V::NotLog},
        {"a page opening with center", "", "<center>a, b, c, d, e</center>\n", true, false, V::NotLog},
        {"a page opening with a form", "", "<form action=x>a, b, c, d, e</form>\n", true, false, V::NotLog},
        {"an end tag first", "", "</div>a, b, c, d, e\n", true, false, V::NotLog},
        {"a post whose name is markup", "text/plain", "<b>cap</b><>sage<>d<>b<>t\n", true, false, V::Log},
        {"a post without a name", "text/plain", "<>sage<>d<>b<>t\n", true, false, V::Log},
        {"an element's line still coming", "", "<div>", false, false, V::Undecided},
        {"an HTML page", "text/html", page, true, false, V::NotLog},
        {"an HTML page sent as text/plain", "text/plain", page, true, false, V::NotLog},
        {"a page after a byte order mark and blank lines", "", "\xEF\xBB\xBF\r\n\r\n<!DOCTYPE html>\n<p>x</p>\n",
         true, false, V::NotLog},
        {"told by its first bytes before a line ends", "", "  <HTML lang=\"ja\"", false, false, V::NotLog},
        {"an XML document", "", "<?xml version=\"1.0\"?><error/>", false, false, V::NotLog},
        {"a comment first", "", "<!-- busy -->", false, false, V::NotLog},
        {"an unknown tag is left to the line", "", "<htmlx>", false, false, V::Undecided},
        {"a bare < tells nothing yet", "", "<", false, false, V::Undecided},
        {"half a tag name tells nothing yet", "", "<ht", false, false, V::Undecided},
        {"half a tag name, and the answer ended", "", "<ht", true, false, V::NotLog},
        {"a first line still coming", "", "name<>sage<>da", false, false, V::Undecided},
        {"a text", "text/plain", "Service Temporarily Unavailable\nretry\n", true, false, V::NotLog},
        {"an empty line first", "text/plain", "\n" + kPost + "\n", true, false, V::NotLog},
        {"nothing", "text/plain", "", true, false, V::NotLog},
        {"nothing yet", "text/plain", "", false, false, V::Undecided},
        {"a log without its line feed", "text/plain", kPost, true, false, V::NotLog},
        {"a page of one long line", "text/html", "<div>" + std::string(70000, 'x'), false, false, V::NotLog},
        {"a log's long first line still coming", "text/plain", "n<>" + std::string(70000, 'x'), false, false,
         V::Undecided},
        {"the read script's header, then a log", "text/plain", "+OK 100/100K\n" + kPost + "\n", true, false,
         V::Log, 13},
        {"the read script's header alone", "text/plain", "+OK 0/0K\n", true, false, V::Log, 9},
        {"the read script's header, then a page", "text/plain", "+OK 10/10\n" + page, true, false, V::NotLog, 10},
        {"the read script's refusal", "text/plain", "-ERR thread not found\n", true, false, V::Refused},
        // An answer that resumes the log held.
        {"the new part", "text/plain", "\n" + kPost + "\n", true, true, V::Log, 1},
        {"nothing new", "text/plain", "\n", true, true, V::Log, 1},
        {"the line feed, more to come", "text/plain", "\n", false, true, V::Undecided, 1},
        {"a page after the line feed", "text/html", "\n" + page, true, true, V::NotLog, 1},
        {"a page after two line feeds", "", "\n\n" + page, false, true, V::NotLog, 1},
        // The first new post may be as odd as any: refused, it would hold
        // the thread there for good.
        {"an odd line after the line feed is a post", "text/plain", "\na<>b<>c\n" + kPost + "\n", true, true,
         V::Log, 1},
        {"an empty line after the line feed is a post", "text/plain", "\n\n" + kPost + "\n", true, true, V::Log,
         1},
        {"a post sent as a page after the line feed", "text/html", "\n" + kPost + "\n", true, true, V::Log, 1},
        {"a script's warning sent as a page after the line feed", "text/html",
         "\n<b>Warning</b>: no database in /www/read.php on line 3<br />\n", true, true, V::NotLog, 1},
        {"a notice in markup after the line feed", "text/plain", "\n<div>busy, a, b, c, d</div>\n", true, true,
         V::NotLog, 1},
        // The server's log from the byte asked, that byte no line feed: the
        // log was edited before the held end (a post deleted), and only the
        // whole log can tell what it now is.
        {"the middle of a post", "text/plain", "<> new post 1 <>\n" + kPost + "\n", true, true, V::Mismatch},
        {"the middle of a post, its line still coming", "text/plain", "e<>2005/01/", false, true, V::Mismatch},
        {"a log from its start", "text/plain", kPost + "\n", true, true, V::Mismatch},
        {"a page from its start", "text/html", page, true, true, V::Mismatch},
        {"a text from its start", "text/plain", "busy\n", true, true, V::Mismatch},
        {"the read script's header where the line feed belongs", "text/plain", "+OK 10/20\n" + kPost + "\n",
         true, true, V::Mismatch},
        {"half of the read script's refusal", "text/plain", "-ER", false, true, V::Undecided},
        {"the read script's refusal in place of the new part", "text/plain", "-ERR invalid session id\n", true, true,
         V::Refused},
        {"an empty answer", "text/plain", "", true, true, V::NotLog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogAnswerVerdict v = JudgeLogAnswer(c.contentType, c.body, c.complete, c.resumed);
        EXPECT_EQ(v.kind, c.kind);
        if (c.kind != V::Undecided) {
            EXPECT_EQ(v.from, c.from);
        }
    }
}

TEST(LogAnswerVerdict, HtmlContentTypes)
{
    for (const char* type : {"text/html", "TEXT/HTML; charset=Shift_JIS", " text/html ;charset=utf-8",
                             "application/xhtml+xml"})
        EXPECT_TRUE(IsHtmlContentType(type)) << type;
    for (const char* type : {"", "text/plain", "text/htmlx", "application/octet-stream", "text/plain; x=text/html"})
        EXPECT_FALSE(IsHtmlContentType(type)) << type;
}

// Why, in Japanese, with the page's title in the charset the page is in.
TEST(LogAnswerVerdict, ReasonsNameThePageOrTheServersLine)
{
    struct Case {
        const char* name;
        std::string contentType;
        std::string body;
        bool resumed;
        std::string said;
    };
    const std::string sjisPage = sj("<html><head><title>メンテナンス中</title></head><body>しばらくお待ちください</body></html>\n");
    const std::string utf8Page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>\n  ちょっと   待って\t</title></head></html>";
    const Case cases[] = {
        {"a Shift_JIS page", "text/html", sjisPage, false,
         sj("ログではないページが返りました 「メンテナンス中」 (Error:dat)")},
        {"a UTF-8 page by its meta tag", "text/plain", utf8Page, false,
         sj("ログではないページが返りました 「ちょっと 待って」 (Error:dat)")},
        {"an EUC-JP page by its type", "text/html; charset=EUC-JP", sjis2euc(sjisPage), false,
         sj("ログではないページが返りました 「メンテナンス中」 (Error:dat)")},
        {"a page after the resuming line feed", "text/html", "\n" + sjisPage, true,
         sj("ログではないページが返りました 「メンテナンス中」 (Error:dat)")},
        {"a page without a title", "text/html", "<html><body>busy</body></html>", false,
         sj("ログではないページが返りました (Error:dat)")},
        {"a long title is cut", "text/html", "<title>" + std::string(300, 'T') + "</title>", false,
         sj("ログではないページが返りました 「") + std::string(100, 'T') + sj("…」 (Error:dat)")},
        {"a text", "text/plain", "Service Temporarily Unavailable\r\nretry later\n", false,
         sj("スレッドのログとして読めませんでした 「Service Temporarily Unavailable」 (Error:dat)")},
        {"nothing", "text/plain", "", false, sj("空の応答が返りました (Error:dat)")},
        {"the read script's refusal", "text/plain", "-ERR thread not found\n", false,
         sj("サーバーがログを渡しませんでした (-ERR thread not found)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogAnswerVerdict v = JudgeLogAnswer(c.contentType, c.body, true, c.resumed);
        ASSERT_TRUE(v.kind == V::NotLog || v.kind == V::Refused);
        EXPECT_EQ(NotLogReasonText(v, c.contentType, c.body), c.said);
    }
}

// A redirect not followed names where it leads as every redirect is read:
// made whole against the request by the rules a browser keeps for http, in
// percent-encoded ASCII (never the header's bytes in whatever charset they
// came), or says that the Location names no address.
TEST(LogAnswerVerdict, ARedirectNotFollowedNamesWhereItLeadsAsRead)
{
    const std::string asked = "http://h.example/b/head.txt";
    // The status's English reason closes the text, after where it leads.
    const std::string said = sj("head.txtの代わりに別のアドレスへ転送されました HTTP 302");
    const struct {
        const char* what;
        std::string location;
        std::string where;  // after the arrow
    } cases[] = {
        {"absolute", "http://other.example/b/head.txt", "http://other.example/b/head.txt"},
        {"from the root", "/login.html", "http://h.example/login.html"},
        {"relative", "../login.html", "http://h.example/login.html"},
        {"Shift_JIS in the path", "/\x8A\xC5\x94\xC2.html", "http://h.example/%8A%C5%94%C2.html"},
        {"UTF-8 in the path", "/\xE7\x9C\x8B.html", "http://h.example/%E7%9C%8B.html"},
        {"backslashes", "\\\\other.example\\b\\head.txt", "http://other.example/b/head.txt"},
        {"the same scheme without slashes", "http:login.html", "http://h.example/b/login.html"},
        {"a tab inside", "/log\tin.html", "http://h.example/login.html"},
        {"no web address", "javascript:alert(1)", "javascript:alert(1)"},
        {"no address", "http://[::1/", sj("転送先のアドレスが読めませんでした")},
        {"a control byte", "/a\x01\x02.html", sj("転送先のアドレスが読めませんでした")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpResponse r;
        r.status = 302;
        r.headers.push_back({"Location", c.location});
        EXPECT_EQ(RedirectNotFollowedText(r, asked, "head.txt"),
                  said + " " + asked + " " + sj("→") + " " + c.where + " (Found)");
    }
}

// ---------------------------------------------------------------------------
// Fetches against the local server

// Post n of the server's log, in UTF-8: the program holds it in Shift_JIS,
// and counts the server's own bytes to know where the next range starts.
std::string utf8Post(int n)
{
    return "名無しさん<>sage<>2005/01/01 12:00:00 ID:abcd<>本文 " + std::to_string(n) + "<>" +
           (n == 1 ? "thread title" : "") + "\n";
}
std::string utf8Posts(int from, int to)
{
    std::string s;
    for (int n = from; n <= to; ++n)
        s += utf8Post(n);
    return s;
}
std::vector<std::string> heldLines(int from, int to)
{
    return linesOf(utf8ToSjis(utf8Posts(from, to)));
}

class NotLogTest : public ServedSiteFixture {
protected:
    static std::string datPath(const std::string& key) { return "/news/dat/" + key + ".dat"; }
    // The server's log of key: posts 1 to last, changed at modified.
    void serve(const std::string& key, int last, int64_t modified)
    {
        writeAt(site.path() + datPath(key).substr(1), utf8Posts(1, last));
        server->setLastModified(datPath(key), modified);
    }
    TCh2Thread* makeThread(const std::string& key, const std::string& board = "news")
    {
        TCh2Board* b = TCh2Board::Create(server->url("/" + board + "/"), "board", "", &otherNet());
        return TCh2Thread::Create(server->url("/" + board + "/dat/" + key + ".dat"), b);
    }
    // A fetch as the program makes one without a thread view: the download,
    // its lines taken, the log stored, the rows refreshed.
    void fetch(TCh2Thread* t)
    {
        FakeThreadTab tab;
        t->Browser = &tab;
        ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
        ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }, kLiveness));
        t->Browser = nullptr;
    }
    // Whether the status bar says text about url. The fetch has ended: once
    // the steps it queued have run, what it said is there, right or wrong,
    // and a wrong word fails at once.
    // The status pane says text as a failed fetch says it: its words first,
    // then the thread's title where the fetch knew it, the address, and the
    // bracketed detail that closes text last.
    bool says(const std::string& text, const std::string& url, const std::string& title = "")
    {
        const size_t detail = text.rfind(" (");
        const std::string named = title.empty() ? "" : sj(": 「") + title + sj("」");
        return testsupport::runPastTimers(0) &&
               statusBar.panes[0] == text.substr(0, detail) + named + " " + url + text.substr(detail);
    }
    std::vector<RecordedRequest> gets() const { return server->requests("GET"); }
};

struct NotLogCase {
    const char* name;
    CannedAnswer answer;
    std::string said;  // before the address
    size_t pieces = 0;  // sent in pieces of this many bytes (0: at once)
};

// The maintenance page with a body that packs into many pieces.
std::string longPage()
{
    std::string body;
    uint32_t x = 7;
    for (int i = 0; i < 8000; ++i) {
        x = x * 1103515245u + 12345u;
        body += std::to_string(x % 100000) + (i % 12 ? " " : "<br>\n");
    }
    return sj("<html><head><title>メンテナンス中</title></head>\n<body>") + body + "</body></html>\n";
}

std::vector<NotLogCase> notLogAnswers()
{
    const std::string page =
        sj("<html><head><title>メンテナンス中</title></head>\n<body>ただいまメンテナンス中です。</body></html>\n");
    const std::string said = sj("ログではないページが返りました 「メンテナンス中」 (Error:dat)");
    return {
        {"a maintenance page", {200, {{"Content-Type", "text/html"}}, page}, said},
        {"a challenge page sent as text/plain",
         {200, {{"Content-Type", "text/plain"}},
          "\r\n<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">\n<title>確認中です</title>\n"
          "<script>check()</script></head><body></body></html>\n"},
         sj("ログではないページが返りました 「確認中です」 (Error:dat)")},
        // It passes the check that a renew's answer begins with the line feed
        // that ends the log held.
        {"a page that begins with a line feed", {200, {{"Content-Type", "text/html"}}, "\n" + page}, said},
        {"a packed page", {200, {{"Content-Encoding", "gzip"}, {"Content-Type", "text/html; charset=EUC-JP"}},
                           gzipBytes(sjis2euc(page))}, said},
        // Its first pieces are no log: it is still read to its end (and
        // then known for the page it is, whatever its type says).
        {"a long packed page in pieces", {200, {{"Content-Encoding", "gzip"}, {"Content-Type", "text/plain"}},
                                          gzipBytes(longPage())}, said, 1024},
        {"a text", {200, {{"Content-Type", "text/plain"}}, "Service Temporarily Unavailable\nPlease retry.\n"},
         sj("スレッドのログとして読めませんでした 「Service Temporarily Unavailable」 (Error:dat)")},
        {"nothing", {200, {{"Content-Type", "text/plain"}}, ""}, sj("空の応答が返りました (Error:dat)")},
        {"the read script's refusal", {200, {{"Content-Type", "text/plain"}}, "-ERR thread not found\n"},
         sj("サーバーがログを渡しませんでした (-ERR thread not found)")},
    };
}

// A renew, and the first fetch of a thread, answered with something else
// than the log: the log held stays as it was, on disk and in the thread, no
// log is made, nothing is asked again, the status bar says why, and the next
// good answer carries on from the same byte.
TEST_F(NotLogTest, AnAnswerThatIsNoLogLeavesTheThreadAsItWas)
{
    int next = 0;
    for (const NotLogCase& c : notLogAnswers()) {
        for (const bool renew : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (renew ? ", renew" : ", first fetch"));
            const std::string key = "11000001" + std::to_string(10 + next++);
            const std::string path = datPath(key);
            TCh2Thread* t = makeThread(key);
            if (renew) {
                serve(key, 20, start - 1000);
                fetch(t);
                ASSERT_EQ(t->PostCount, 20);
                t->LastFetch = "2005/01/01 00:00:00";
                // A line without its end, written by another program: a
                // fetch that brings nothing leaves even that as it is.
                writeAt(t->LogFilePath(), readFile(t->LogFilePath()) + "unfinished");
            }
            const std::string log = readFile(t->LogFilePath());
            const int fetched = t->FetchedBytes, logSize = t->LogSize;
            const std::string title = t->Title;

            // The answer is dated after the log's last change: kept, its date
            // would hide the posts written before it.
            server->setCanned(path, c.answer);
            server->setLastModified(path, start - 100);
            if (c.pieces)
                server->trickleBody(path, c.pieces, 1);
            server->clearRequests();
            statusBar.panes[0].clear();
            fetch(t);
            EXPECT_TRUE(says(c.said, t->DatUrl, title)) << statusBar.panes[0];
            EXPECT_EQ(gets().size(), 1u) << "neither the whole log nor a past log is asked for";
            EXPECT_EQ(t->DatLines.lines(), renew ? heldLines(1, 20) : std::vector<std::string>{});
            EXPECT_EQ(t->PostCount, renew ? 20 : 0);
            EXPECT_EQ(t->FetchedBytes, fetched);
            EXPECT_EQ(t->LogSize, logSize);
            EXPECT_EQ(t->LastFetch, renew ? "2005/01/01 00:00:00" : "");
            EXPECT_EQ(t->Title, title);
            EXPECT_FALSE(t->Fallen);
            if (renew) {
                EXPECT_EQ(readFile(t->LogFilePath()), log);
            } else {
                EXPECT_FALSE(fileExists(t->LogFilePath()));
            }

            // The log again, five posts longer.
            server->clearCanned(path);
            serve(key, 25, start - 500);
            server->clearRequests();
            fetch(t);
            const auto sent = gets();
            ASSERT_EQ(sent.size(), 1u);
            if (renew) {
                EXPECT_EQ(sent[0].header("Range"), "bytes=" + std::to_string(fetched - 1) + "-");
                EXPECT_EQ(sent[0].status, 206);
            } else {
                EXPECT_FALSE(sent[0].hasHeader("Range"));
            }
            EXPECT_EQ(t->DatLines.lines(), heldLines(1, 25));
            EXPECT_EQ(t->FetchedBytes, static_cast<int>(utf8Posts(1, 25).size()));
            EXPECT_EQ(readFile(t->LogFilePath()), sjisReplaceAll(utf8ToSjis(utf8Posts(1, 25)), "\n", "\r\n"));
            t->Board->Free();
        }
    }
}

// The past-log archive answering a page is no past log either.
TEST_F(NotLogTest, APageFromThePastLogArchiveIsNoLog)
{
    const std::string page = sj("<html><head><title>過去ログ倉庫</title></head><body>●が必要です</body></html>\n");
    for (const bool renew : {true, false}) {
        SCOPED_TRACE(renew ? "renew" : "first fetch");
        const std::string key = renew ? "1234567890" : "1234567891";
        const std::string kako = "/news/kako/1234/12345/" + key + ".dat";
        TCh2Thread* t = makeThread(key);
        if (renew) {
            serve(key, 20, start - 1000);
            fetch(t);
            ASSERT_EQ(t->PostCount, 20);
            std::filesystem::remove(site.path() + datPath(key).substr(1));  // fallen from the live server
        }
        const std::string log = readFile(t->LogFilePath());
        server->setCanned(kako, {200, {{"Content-Type", "text/html"}}, page});
        server->clearRequests();
        fetch(t);
        EXPECT_TRUE(says(sj("ログではないページが返りました 「過去ログ倉庫」 (Error:dat)"), server->url(kako), t->Title))
            << statusBar.panes[0];
        const auto sent = gets();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].status, 302);
        EXPECT_EQ(sent[1].path, kako);
        EXPECT_EQ(t->DatLines.lines(), renew ? heldLines(1, 20) : std::vector<std::string>{});
        EXPECT_FALSE(t->Fallen);
        if (renew) {
            EXPECT_EQ(readFile(t->LogFilePath()), log);
        } else {
            EXPECT_FALSE(fileExists(t->LogFilePath()));
        }
        t->Board->Free();
    }
}

// A preview's owner reads the new lines while they arrive: not one line
// of a page may be among them. The answers stall after their first 100 KB,
// which hold many lines: a line taken would stay there to be seen.
TEST_F(NotLogTest, APreviewNeverSeesALineOfAPage)
{
    Cfg.Frm_C.DL_Count = 100000;
    std::string text, html = "<html>\n<head>\n<title>busy</title>\n</head>\n<body>\n";
    for (int n = 1; n <= 5000; ++n) {
        text += "Line " + std::to_string(n) + " of a text that is no log\n";
        html += "<p>Line " + std::to_string(n) + " of a page</p>\n";
    }
    const CannedAnswer answers[] = {{200, {{"Content-Type", "text/plain"}}, text},
                                    {200, {{"Content-Type", "text/html"}}, html}};
    int n = 0;
    for (const CannedAnswer& answer : answers) {
        SCOPED_TRACE(answer.headers[0].second);
        const std::string key = "110000020" + std::to_string(n++);
        server->setCanned(datPath(key), answer);
        server->stallBody(datPath(key), 100 << 10, testsupport::kBeyondLiveness);
        TCh2Thread* t = makeThread(key);
        auto owner = std::make_shared<DownloadOwner>(t->shared_from_this(), true);
        StartThreadDownload(owner);
        int most = 0;
        ASSERT_TRUE(spinUntil(
            [&] {
                std::lock_guard<std::recursive_mutex> lock(t->ListLock);
                most = std::max(most, t->NewLines.count());
                return most > 0 || owner.use_count() == 1;
            },
            kLiveness));
        EXPECT_EQ(most, 0);
        // (What a page's title needs has come long before the stall.)
        server->releaseStalls();
        ASSERT_TRUE(spinUntil([&] { return owner.use_count() == 1; }, kLiveness));
        EXPECT_TRUE(owner->Failed);
        EXPECT_EQ(t->NewLines.count(), 0);
        t->Board->Free();
    }
}

// A Mega BBS thread's first file answered with a page: nothing of it, and
// the second file is not asked for.
TEST_F(NotLogTest, AMegaBbsPageInPlaceOfTheFirstFile)
{
    writeAt(site.path() + "mbbs/mega/txt/mega_1300000001b.txt", utf8Posts(31, 35));
    writeAt(site.path() + "mbbs/mega/txt/mega_1300000001a.txt", utf8Posts(1, 30));
    server->setCanned("/mbbs/mega/txt/mega_1300000001a.txt",
                      {200, {{"Content-Type", "text/html"}}, "<html><title>Mega</title></html>\n"});
    TCh2Board* board = TCh2Board::Create(server->url("/mbbs/mega/"), "mega", "", &otherNet());
    board->ScriptType = 1;
    TCh2Thread* t = TCh2Thread::Create(server->url("/mbbs/mega/txt/mega_1300000001b.txt"), board);
    fetch(t);
    EXPECT_TRUE(says(sj("ログではないページが返りました 「Mega」 (Error:dat)"),
                     server->url("/mbbs/mega/txt/mega_1300000001a.txt"), t->Title))
        << statusBar.panes[0];
    EXPECT_EQ(t->PostCount, 0);
    EXPECT_FALSE(fileExists(t->LogFilePath()));
    for (const auto& r : gets())
        EXPECT_NE(r.path, "/mbbs/mega/txt/mega_1300000001b.txt");
}

// A moved board's old server answering its thread with a page: the thread
// follows its board, as when the old server has no log at all.
TEST_F(NotLogTest, AMovedBoardsOldServerAnsweringAPage)
{
    TempDir oldSite;
    TestBbsServer oldServer(oldSite.path());
    ASSERT_TRUE(oldServer.start());
    serve("1100000001", 7, start - 1000);
    oldServer.setCanned("/news/dat/1100000001.dat", {200, {}, "<html><title>moved</title></html>\n"});
    TCh2Board* board = TCh2Board::Create(server->url("/news/"), "board", "", &otherNet());
    TCh2Thread* t = TCh2Thread::Create(oldServer.url("/news/dat/1100000001.dat"), board);
    fetch(t);
    EXPECT_EQ(t->DatUrl, server->url("/news/dat/1100000001.dat"));
    EXPECT_EQ(t->DatLines.lines(), heldLines(1, 7));
    EXPECT_EQ(oldServer.requestCount(), 1u);
    oldServer.stop();
}

}  // namespace
