// A thread's log, a thread list and a Mega BBS board's files are read in
// the charset they came in, against the local test server: the one the
// answer's Content-Type names, else the one all of its bytes tell, else the
// one the board is known to write in; never the one a first piece that
// could be either suggests. On every road a log comes by, in Shift_JIS,
// EUC-JP and UTF-8, with a charset named and without.
#include "FakeViews.h"
#include "ModelFixture.h"
#include "ServedCharset.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>

#include "model/fetch/DownloadOwner.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ThreadDisplay.h"
#include "server/TestBbsServer.h"
#include "shared/text/IncomingCharsetJudge.h"
#include "shared/text/Jconvert.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

using namespace modeltest;
using testsupport::fileExists;
using testsupport::heapInUseBytes;
using testsupport::kLiveness;
using testsupport::linesOf;
using testsupport::readFile;
using testsupport::spinUntil;
using testsupport::TempDir;

namespace {

// A thread of 21 posts whose EUC-JP bytes read as Shift_JIS half-width
// katakana up to the last character of its title, as the first test of the
// program (InCodeCheck) reads them all: it cannot tell them apart.
std::string tellingThread()
{
    std::string s = "名無し<><>2024/01/02(火) 12:00:00<> テスト 1 <>実験スレ\n";
    for (int n = 2; n <= 21; ++n)
        s += "名無し<><>2024/01/02(火) 12:00:" + std::to_string(10 + n) + "<> テスト " + std::to_string(n) + " <>\n";
    return s;
}
// The same thread, titled so that no byte of it tells the two apart.
std::string undecidedThread()
{
    std::string s = tellingThread();
    const std::string title = "実験スレ";
    s.replace(s.find(title), title.size(), "テスト");
    return s;
}
// Posts of kanji alone: undecided, and likelier read as half-width katakana.
std::string kanjiPosts(int from, int to)
{
    std::string s;
    for (int n = from; n <= to; ++n)
        s += "名無し<><>2024/01/02(火) 12:01:" + std::to_string(10 + n) + "<> 賛成 <>\n";
    return s;
}

// Lines as one text in UTF-8, each ended by LF: what a failure shows reads.
std::string inUtf8(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& line : lines)
        s += sjisToUtf8(line) + "\n";
    return s;
}

const Charset kCharsets[] = {Charset::ShiftJis, Charset::EucJp, Charset::Utf8};

class AnswerCharsetTest : public ServedSiteFixture {
protected:
    int nextKey = 0;

    std::string newKey() { return std::to_string(1300000100 + nextKey++); }
    void serveFile(const std::string& relPath, const std::string& bytes)
    {
        writeAt(site.path() + relPath, bytes);
        server->setLastModified("/" + relPath, start - 10000 + 10 * ++changes);
    }
    // A fetch as the program makes one without a thread view.
    void fetch(TCh2Thread* t)
    {
        FakeThreadTab tab;
        t->Browser = &tab;
        ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
        ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }, kLiveness));
        t->Browser = nullptr;
        ASSERT_TRUE(testsupport::runPastTimers(0));
    }
    // スレッドを再取得.
    void reget(TCh2Thread* t)
    {
        FakeThreadTab tab;
        t->Browser = &tab;
        t->Reget();
        ASSERT_TRUE(ThreadBusy(*t));
        ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }, kLiveness));
        t->Browser = nullptr;
        ASSERT_TRUE(testsupport::runPastTimers(0));
    }
    // The lines a preview brought.
    std::vector<std::string> preview(TCh2Thread* t)
    {
        auto owner = std::make_shared<DownloadOwner>(t->shared_from_this(), true);
        StartThreadDownload(owner);
        EXPECT_TRUE(owner->waitForDownload(kLiveness));
        EXPECT_TRUE(spinUntil([&] { return owner.use_count() == 1; }));
        std::vector<std::string> lines = t->NewLines.lines();
        t->NewLines.clear();
        return lines;
    }
    TCh2Board* board(const std::string& folder, TCh2Net* net = nullptr)
    {
        return TCh2Board::Create(server->url("/" + folder + "/"), "board", "", net ? net : &otherNet());
    }
    // Serves bytes as the log of thread key: on the live server, or only
    // among the past logs (and there only packed, when packed), sent in
    // pieces of piece bytes when piece is not 0. The thread is made at its
    // live address.
    TCh2Thread* servedThread(const std::string& key, const std::string& bytes, bool past, bool packed, size_t piece)
    {
        const std::string folder = packed ? "packed" : "news";
        BoardSettings settings;
        settings.pastLogGzipOnly = packed;
        server->setBoard(folder, settings);
        const std::string live = folder + "/dat/" + key + ".dat";
        const std::string kept = folder + "/kako/" + key.substr(0, 4) + "/" + key.substr(0, 5) + "/" + key + ".dat";
        const std::string file = past || packed ? kept : live;
        serveFile(file, bytes);
        if (piece > 0)
            server->trickleBody("/" + file + (packed ? ".gz" : ""), piece, 1);
        return TCh2Thread::Create(server->url("/" + live), board(folder));
    }
    // The thread holds utf8 (served in c, after extra bytes the server
    // counts): its posts, its title, its log file, and the server's own
    // byte count of it.
    void expectHolds(TCh2Thread* t, const std::string& utf8, Charset c, const std::string& title,
                     size_t extra = 0)
    {
        const std::string sjis = utf8ToSjis(utf8);
        EXPECT_EQ(inUtf8(t->DatLines.lines()), utf8);
        EXPECT_EQ(t->PostCount, static_cast<int>(linesOf(sjis).size()));
        EXPECT_EQ(sjisToUtf8(t->Title), title);
        EXPECT_EQ(t->FetchedBytes, static_cast<int>(encoded(utf8, c).size() + extra));
        EXPECT_EQ(readFile(t->LogFilePath()), sjisReplaceAll(sjis, "\n", "\r\n"));
    }
    // A log of posts like a long thread's, each with filler in it, "長いスレ"
    // its title.
    static std::string longLog(int posts, const std::string& filler)
    {
        std::string text;
        for (int n = 1; n <= posts; ++n)
            text += "名無しさん<>sage<>2024/01/02(火) 12:00:" + std::to_string(10 + n % 50) + " ID:ab" +
                    std::to_string(n) + "<> 本日は晴天なり、ｶﾀｶﾅもまざる ①～ <br> " + filler + std::to_string(n) +
                    " <>" + (n == 1 ? "長いスレ" : "") + "\n";
        return text;
    }
    // Fetches text whole in every charset, plain and packed, at once and in
    // pieces of piece bytes; checks that each thread holds it, then held(t, c)
    // runs, then the thread's board is freed and freed() runs.
    void fetchOnEveryRoad(const std::string& text, size_t piece,
                          const std::function<void(TCh2Thread*, Charset)>& held = {},
                          const std::function<void()>& freed = {})
    {
        for (const Charset c : kCharsets) {
            for (const bool packed : {false, true}) {
                for (const bool pieces : {false, true}) {
                    SCOPED_TRACE(std::string(nameOf(c)) + (packed ? ", packed" : "") +
                                 (pieces ? ", in pieces" : ""));
                    TCh2Thread* t = servedThread(newKey(), encoded(text, c), false, packed, pieces ? piece : 0);
                    fetch(t);
                    expectHolds(t, text, c, "長いスレ");
                    if (held)
                        held(t, c);
                    t->Board->Free();
                    if (freed)
                        freed();
                }
            }
        }
    }
    // The thread at datUrl as a favourite or the address box opens it: its
    // board made for it, its list not read.
    TCh2Thread* reopen(const std::string& datUrl, const std::string& folder)
    {
        return Ch2Obj->FindOrCreateThread(datUrl, GetUrlHost(datUrl), folder);
    }
    // Rewrites the state line of datUrl in the other network's
    // GetResList.txt (the program is down).
    void rewriteStateLine(const std::string& datUrl, const std::function<std::string(const std::string&)>& how)
    {
        const std::string file = otherFolder() + "GetResList.txt";
        StringList res;
        ASSERT_TRUE(res.loadFromFile(file));
        const int at = IndexOfStateLine(res, datUrl);
        ASSERT_GE(at, 0);
        res[at] = how(res[at]);
        ASSERT_TRUE(res.saveToFile(file));
    }
    std::string stateLineOf(const std::string& datUrl)
    {
        const int at = otherNet().IndexOfResEntry(datUrl);
        return at < 0 ? std::string() : otherNet().ResLines[at];
    }
};

// The label a server that names the charset gives.
std::string labelOf(Charset c) { return c == Charset::ShiftJis ? "Shift_JIS" : c == Charset::EucJp ? "EUC-JP" : "UTF-8"; }

// The thread on each road a log comes by: the first fetch (whole and
// in small pieces), a past log (.dat and packed), a Mega BBS thread's two
// files; with the charset named, not named, or named wrongly as a server
// that types every text file UTF-8 does.
TEST_F(AnswerCharsetTest, ALogIsReadInTheCharsetItCameInOnEveryRoad)
{
    ASSERT_EQ(InCodeCheck(encoded(tellingThread(), Charset::EucJp)), JCODE_EUC_OR_SJIS);
    ASSERT_EQ(InCodeCheck(encoded(undecidedThread(), Charset::EucJp)), JCODE_EUC_OR_SJIS);
    enum class Road { Dat, Trickled, PastLog, PackedPastLog, PackedTrickled, MegaBbs };
    const std::pair<Road, const char*> roads[] = {{Road::Dat, "a first fetch"},
                                                  {Road::Trickled, "a first fetch in small pieces"},
                                                  {Road::PastLog, "a past log"},
                                                  {Road::PackedPastLog, "a packed past log"},
                                                  {Road::PackedTrickled, "a packed past log in small pieces"},
                                                  {Road::MegaBbs, "a Mega BBS thread"}};
    std::string (*const threads[])() = {tellingThread, undecidedThread};
    for (const auto& [road, roadName] : roads) {
        for (const Charset c : kCharsets) {
            for (const char* naming : {"none", "its own", "UTF-8 whatever it is"}) {
                for (const auto thread : threads) {
                    const std::string named = std::string(naming) == "none"      ? ""
                                              : std::string(naming) == "its own" ? labelOf(c)
                                                                                 : "utf-8";
                    const std::string text = thread();
                    const std::string title = thread == tellingThread ? "実験スレ" : "テスト";
                    SCOPED_TRACE(std::string(roadName) + ", " + nameOf(c) + ", charset named: " + naming +
                                 ", title " + title);
                    server->setNamedCharset(named);
                    const std::string key = newKey();
                    const std::string bytes = encoded(text, c);
                    TCh2Thread* t = nullptr;
                    if (road == Road::MegaBbs) {
                        const std::string b = "mbbs/mega/txt/mega_" + key + "b.txt";
                        const size_t split = text.find("名無し<><>2024/01/02(火) 12:00:26");
                        serveFile("mbbs/mega/txt/mega_" + key + "a.txt", encoded(text.substr(0, split), c));
                        serveFile(b, encoded(text.substr(split), c));
                        TCh2Board* mega = TCh2Board::Create(server->url("/mbbs/mega/"), "mega", "", &otherNet());
                        mega->ScriptType = 1;
                        t = TCh2Thread::Create(server->url("/" + b), mega);
                    } else {
                        const bool packed = road == Road::PackedPastLog || road == Road::PackedTrickled;
                        const bool pieces = road == Road::Trickled || road == Road::PackedTrickled;
                        t = servedThread(key, bytes, road == Road::PastLog, packed, pieces ? 16 : 0);
                    }
                    fetch(t);
                    expectHolds(t, text, c, title);
                    server->wholeBody("/" + std::string("news/dat/") + key + ".dat");
                    t->Board->Free();
                }
            }
        }
    }
    server->setNamedCharset("");
}

// A long log (far more than one piece of the answer, long enough to be
// converted as a long text is, and a packed one's lines read by several
// threads at once) comes line for line in its charset, plain and packed, at
// once and in pieces; the next fetch asks from the end of the server's own
// bytes.
TEST_F(AnswerCharsetTest, ALongLogIsReadLineForLineInItsCharset)
{
    fetchOnEveryRoad(longLog(5000, ""), 4096);
}

// A log of megabytes comes line for line in every charset, plain and packed,
// at once and in pieces, and its lines go back to the heap once the thread
// lets them go (none kept by the fetch's own threads).
TEST_F(AnswerCharsetTest, ALogOfMegabytesLeavesNoLineBehindOnceTheThreadGoes)
{
    const std::string text = longLog(24000, "長い長い長い長い長い長い長い長い ");
    ASSERT_GT(text.size(), size_t(3) << 20);
    long long held = -1;
    size_t lineBytes = 0;
    fetchOnEveryRoad(
        text, 65536,
        [&](TCh2Thread* t, Charset) {
            // What the server recorded of its answers is none of the thread's.
            server->clearRequests();
            lineBytes = 0;
            for (const std::string& line : t->DatLines.lines())
                lineBytes += line.size();
            held = heapInUseBytes();
        },
        // The fetch's worker lets the thread go on its own thread, once it
        // has said it is done: the lines go back then.
        [&] {
            if (held < 0)
                return;  // an allocator that does not tell
            const long long gone = held - static_cast<long long>(lineBytes);
            EXPECT_TRUE(spinUntil([&] { return heapInUseBytes() <= gone; }, kLiveness))
                << "held " << held << " bytes with " << lineBytes << " in lines, now " << heapInUseBytes();
        });
}

// A preview reads as the fetch does: its lines never come in a guess.
TEST_F(AnswerCharsetTest, APreviewIsReadInTheCharsetItCameIn)
{
    Cfg.Frm_C.DL_Count = 5;
    for (const Charset c : kCharsets) {
        for (const auto thread : {tellingThread, undecidedThread}) {
            for (const char* named : {"", "x"}) {
                SCOPED_TRACE(std::string(nameOf(c)) + (*named ? ", named" : ""));
                server->setNamedCharset(*named ? labelOf(c) : "");
                const std::string key = newKey();
                const std::string live = "news/dat/" + key + ".dat";
                serveFile(live, encoded(thread(), c));
                server->trickleBody("/" + live, 16, 1);
                TCh2Thread* t = TCh2Thread::Create(server->url("/" + live), board("news"));
                std::vector<std::string> lines = linesOf(thread());
                lines.resize(5);
                std::string expected;
                for (const std::string& line : lines)
                    expected += line + "\n";
                EXPECT_EQ(inUtf8(preview(t)), expected);
                t->Board->Free();
            }
        }
    }
    server->setNamedCharset("");
}

// The read script's raw form ("+OK" and the log after it) for a logged-in
// user of the main network, when the thread has left the live server.
TEST_F(AnswerCharsetTest, TheReadScriptsRawFormIsReadInTheCharsetItCameIn)
{
    Cfg.Proxy.ProxyRead = true;
    Cfg.Proxy.ProxyServ = std::string("127.0.0.1");
    Cfg.Proxy.ProxyPort = server->port();
    Cfg.LoginSessionId = server->sessionId();
    for (const Charset c : kCharsets) {
        for (const char* named : {"", "x"}) {
            SCOPED_TRACE(std::string(nameOf(c)) + (*named ? ", named" : ""));
            server->setNamedCharset(*named ? labelOf(c) : "");
            const std::string key = newKey();
            serveFile("news/dat/" + key + ".dat", encoded(undecidedThread(), c));
            for (const std::string& path : {"/news/dat/" + key + ".dat",
                                            "/news/kako/" + key.substr(0, 4) + "/" + key.substr(0, 5) + "/" + key + ".dat",
                                            "/news/kako/" + key.substr(0, 4) + "/" + key.substr(0, 5) + "/" + key + ".dat.gz"})
                server->setCanned(path, CannedAnswer{302, {{"Location", "http://news.2ch.net/"}}, "<html>302</html>"});
            TCh2Board* b = TCh2Board::Create("http://news.2ch.net/news/", "news", "", &mainNet());
            TCh2Thread* t = TCh2Thread::Create("http://news.2ch.net/news/dat/" + key + ".dat", b);
            fetch(t);
            bool asked = false;
            for (const RecordedRequest& r : server->requests("GET"))
                asked = asked || r.path.find("offlaw.cgi") != std::string::npos;
            EXPECT_TRUE(asked);
            expectHolds(t, undecidedThread(), c, "テスト");
            // The next charset comes as to a board that has told nothing:
            // what this one told is kept with the board.
            std::remove((Cfg.LogPath + b->LogFolder + kBoardCharsetFile).c_str());
            b->Free();
        }
    }
    server->setNamedCharset("");
}

// A renew whose answer is a few posts that read whole in more than one
// charset reads them in the one the board was told in: by a log of it
// fetched before, or by its list read first. A board that has told nothing
// reads them as likeliest; and what was only known or likely teaches the
// board nothing.
TEST_F(AnswerCharsetTest, AFewUndecidedPostsAreReadInTheCharsetTheBoardToldBefore)
{
    for (const Charset c : kCharsets) {
        SCOPED_TRACE(nameOf(c));
        // Told by the first fetch of a thread.
        const std::string key = newKey();
        const std::string live = "news/dat/" + key + ".dat";
        serveFile(live, encoded(tellingThread(), c));
        TCh2Board* b = board("news");
        TCh2Thread* t = TCh2Thread::Create(server->url("/" + live), b);
        fetch(t);
        expectHolds(t, tellingThread(), c, "実験スレ");
        EXPECT_EQ(b->KnownTextCharset(), c == Charset::ShiftJis ? IncomingCharset::ShiftJis
                                         : c == Charset::EucJp  ? IncomingCharset::EucJp
                                                                : IncomingCharset::Utf8);
        serveFile(live, encoded(tellingThread() + kanjiPosts(22, 23), c));
        server->clearRequests();
        fetch(t);
        ASSERT_EQ(server->requests("GET").size(), 1u);
        EXPECT_EQ(server->requests("GET")[0].status, 206);
        expectHolds(t, tellingThread() + kanjiPosts(22, 23), c, "実験スレ");
        EXPECT_EQ(t->NewPostCount, 2);
        b->Free();
    }

    // Told by the board's list, read first; the thread itself never tells.
    const std::string list = "1300000900.dat<>実験スレ (3)\n";
    writeAt(site.path() + "eucboard/subject.txt", encoded(list, Charset::EucJp));
    writeAt(site.path() + "eucboard/dat/1300000900.dat", encoded(kanjiPosts(1, 3), Charset::EucJp));
    TCh2Board* euc = board("eucboard");
    euc->StartWorker(false, true);
    ASSERT_TRUE(spinUntil([euc] { return euc->Worker.load() == nullptr; }, kLiveness));
    ASSERT_EQ(euc->KnownTextCharset(), IncomingCharset::EucJp);
    TCh2Thread* t = TCh2Thread::Create(server->url("/eucboard/dat/1300000900.dat"), euc);
    fetch(t);
    EXPECT_EQ(inUtf8(t->DatLines.lines()), kanjiPosts(1, 3));
    euc->Free();

    // A board that told nothing: the same bytes read as likeliest (here as
    // half-width katakana, as the bytes alone cannot say), and that guess
    // is not learnt.
    writeAt(site.path() + "quiet/dat/1300000901.dat", encoded(kanjiPosts(1, 3), Charset::EucJp));
    TCh2Board* quiet = board("quiet");
    t = TCh2Thread::Create(server->url("/quiet/dat/1300000901.dat"), quiet);
    fetch(t);
    EXPECT_EQ(t->DatLines.lines(), linesOf(encoded(kanjiPosts(1, 3), Charset::EucJp)));
    EXPECT_EQ(quiet->KnownTextCharset(), IncomingCharset::Unknown);
    quiet->Free();
}

// A server that names UTF-8 over an EUC-JP log whose first posts pass for
// UTF-8 (their name "名無" is two two-byte UTF-8 characters in EUC-JP): the
// first posts are read in the name, then later bytes contradict it; the
// answer is read again from its start in EUC-JP, and nothing read in the
// name is left, neither posts nor the server's byte count. (A fetch adds
// posts read in another charset than Shift_JIS a megabyte at a time: plain
// ASCII posts, which read the same in every charset, follow the first one
// until there is more than that.)
TEST_F(AnswerCharsetTest, PostsReadInANameLaterBytesContradictAreReadAgain)
{
    Cfg.Frm_C.DL_Count = 3;
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "a preview" : "a fetch");
        std::string first = "名無<><>2024/01/02 12:00:00<> first <>title\n";
        while (!preview && first.size() < size_t(3) << 19)
            first += "name<><>2024/01/02 12:00:00<> plain ASCII <>\n";
        const std::string text = first + undecidedThread();
        server->setNamedCharset("utf-8");
        const std::string key = newKey();
        const std::string live = "news/dat/" + key + ".dat";
        serveFile(live, encoded(text, Charset::EucJp));
        // The first posts come alone; the rest once they have been read.
        server->stallBody("/" + live, encoded(first, Charset::EucJp).size(), 10 * kLiveness);
        TCh2Thread* t = TCh2Thread::Create(server->url("/" + live), board("news"));
        const auto firstPostRead = [t] {
            std::lock_guard<std::recursive_mutex> lock(t->ListLock);
            return t->NewLines.count() > 0;
        };
        auto owner = std::make_shared<DownloadOwner>(t->shared_from_this(), preview);
        FakeThreadTab tab;
        if (preview) {
            StartThreadDownload(owner);
        } else {
            t->Browser = &tab;
            ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
        }
        ASSERT_TRUE(spinUntil(firstPostRead, kLiveness));
        server->releaseStalls();
        if (preview) {
            ASSERT_TRUE(owner->waitForDownload(kLiveness));
            ASSERT_TRUE(spinUntil([&] { return owner.use_count() == 1; }));
            std::vector<std::string> lines = linesOf(text);
            lines.resize(3);
            std::string expected;
            for (const std::string& line : lines)
                expected += line + "\n";
            EXPECT_EQ(inUtf8(t->NewLines.lines()), expected);
            t->NewLines.clear();
        } else {
            ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }, kLiveness));
            t->Browser = nullptr;
            expectHolds(t, text, Charset::EucJp, "title");
        }
        server->wholeBody("/" + live);
        t->Board->Free();
    }
    server->setNamedCharset("");
}

// A thread read in a wrong charset (its server named Shift_JIS over EUC-JP
// bytes that read as half-width katakana) comes right by スレッドを再取得
// once the server names none: the name taught the board nothing that could
// hold the wrong reading in place, and the log held is replaced.
TEST_F(AnswerCharsetTest, AThreadReadInAWrongCharsetComesRightByFetchingItAgain)
{
    const std::string key = newKey();
    const std::string live = "news/dat/" + key + ".dat";
    const std::string bytes = encoded(undecidedThread(), Charset::EucJp);
    serveFile(live, bytes);
    server->setNamedCharset("Shift_JIS");
    TCh2Board* b = board("news");
    TCh2Thread* t = TCh2Thread::Create(server->url("/" + live), b);
    fetch(t);
    ASSERT_EQ(t->DatLines.lines(), linesOf(bytes));  // kept as the server named it
    EXPECT_EQ(b->KnownTextCharset(), IncomingCharset::Unknown);

    server->setNamedCharset("");
    server->clearRequests();
    reget(t);
    ASSERT_EQ(server->requests("GET").size(), 1u);
    EXPECT_FALSE(server->requests("GET")[0].hasHeader("Range"));
    expectHolds(t, undecidedThread(), Charset::EucJp, "テスト");
    EXPECT_TRUE(testsupport::runPastTimers(0) && statusBar.panes[0].rfind(sj("ログを取得し直しました"), 0) == 0)
        << sjisToUtf8(statusBar.panes[0]);

    // Renewed afterwards, a post that could be either follows in the
    // charset the whole log was read in.
    serveFile(live, encoded(undecidedThread() + kanjiPosts(22, 22), Charset::EucJp));
    fetch(t);
    expectHolds(t, undecidedThread() + kanjiPosts(22, 22), Charset::EucJp, "テスト");
    b->Free();
}

// What a thread's log and its board's answers told of their charset is kept
// with them: after a restart (the board and the thread made anew from the
// files, as a favourite or the address box opens a thread, the board's list
// not read) a renew of posts that read whole in EUC-JP and Shift_JIS alike
// reads them in EUC-JP, by the thread's own state line alone or by the
// board's file alone. Without either (a state line of an earlier version, no
// board file) nothing is known, as before: the likelier reading, which
// teaches nothing.
TEST_F(AnswerCharsetTest, WhatAThreadAndItsBoardToldIsKeptAcrossARestart)
{
    struct Case {
        const char* what;
        bool charsetInLine;  // the state line keeps the thread's charset
        bool boardFile;      // the board's file is kept
        bool read;           // the new posts are read in EUC-JP
    };
    const Case cases[] = {
        {"the thread's state line, no board file", true, false, true},
        {"the board's file, a state line of ten fields", false, true, true},
        {"neither: a state line of nine fields, no board file", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string key = newKey();
        const std::string live = "eucboard/dat/" + key + ".dat";
        serveFile(live, encoded(tellingThread(), Charset::EucJp));
        TCh2Board* b = board("eucboard");
        TCh2Thread* t = TCh2Thread::Create(server->url("/" + live), b);
        fetch(t);
        expectHolds(t, tellingThread(), Charset::EucJp, "実験スレ");
        const std::string datUrl = t->DatUrl;
        const std::string boardFile = Cfg.LogPath + b->LogFolder + kBoardCharsetFile;
        EXPECT_EQ(ExtractField(lineValue(stateLineOf(datUrl)), "\t", kStateLineCharsetField), "EUC-JP");
        EXPECT_EQ(readFile(boardFile), "TextCharset=EUC-JP\r\n");
        // Another writer rewrites the line from the nine values it knows
        // (the importance menu, a post written).
        TCh2Net& net = otherNet();
        const int at = net.IndexOfResEntry(datUrl);
        ResEntry entry = net.ParseResEntry(at);
        entry.degree = 2;
        net.PutResEntry(at, entry);
        ASSERT_TRUE(net.SaveList(0));
        b->Free();

        restart([&] {
            if (!c.charsetInLine)
                rewriteStateLine(datUrl, [&](const std::string& line) {
                    const std::string tenFields = WithStateLineField(line, kStateLineCharsetField, "");
                    return c.boardFile ? tenFields : WithStateLineField(tenFields, kStateLineServerModifiedField, "");
                });
            if (!c.boardFile) {
                ASSERT_EQ(std::remove(boardFile.c_str()), 0);
            }
        });
        t = reopen(datUrl, "eucboard");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Degree, 2);
        serveFile(live, encoded(tellingThread() + kanjiPosts(22, 23), Charset::EucJp));
        server->clearRequests();
        fetch(t);
        ASSERT_EQ(server->requests("GET").size(), 1u);
        EXPECT_EQ(server->requests("GET")[0].status, 206);
        if (c.read) {
            expectHolds(t, tellingThread() + kanjiPosts(22, 23), Charset::EucJp, "実験スレ");
        } else {
            // As half-width katakana, as the bytes alone cannot tell.
            EXPECT_EQ(t->DatLines.lines(),
                      linesOf(utf8ToSjis(tellingThread()) + encoded(kanjiPosts(22, 23), Charset::EucJp)));
            EXPECT_EQ(t->Board->KnownTextCharset(), IncomingCharset::Unknown);
            EXPECT_FALSE(fileExists(boardFile));
        }
        t->Board->Free();
    }
}

// What a board's answers told is kept in its log folder: after a restart, a
// new thread of the board and its list, whose bytes read whole in EUC-JP and
// Shift_JIS alike, are read in EUC-JP; and the file goes with the board's
// logs when the board moves.
TEST_F(AnswerCharsetTest, WhatABoardToldIsKeptForItsNewThreadsItsListAndAtItsNewAddress)
{
    const std::string told = newKey();
    serveFile("eucboard/dat/" + told + ".dat", encoded(tellingThread(), Charset::EucJp));
    TCh2Board* b = board("eucboard");
    TCh2Thread* t = TCh2Thread::Create(server->url("/eucboard/dat/" + told + ".dat"), b);
    fetch(t);
    ASSERT_EQ(b->KnownTextCharset(), IncomingCharset::EucJp);
    b->Free();

    const std::string fresh = newKey();
    const std::string freshUrl = server->url("/eucboard/dat/" + fresh + ".dat");
    serveFile("eucboard/dat/" + fresh + ".dat", encoded(kanjiPosts(1, 3), Charset::EucJp));
    const std::string list = fresh + ".dat<>賛成 (3)\n" + told + ".dat<>賛成 (21)\n";
    serveFile("eucboard/subject.txt", encoded(list, Charset::EucJp));
    restart([] {});
    t = reopen(freshUrl, "eucboard");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Board->KnownTextCharset(), IncomingCharset::EucJp);
    fetch(t);
    EXPECT_EQ(inUtf8(t->DatLines.lines()), kanjiPosts(1, 3));
    t->Board->Free();

    restart([] {});
    b = Ch2Obj->FindOrCreateBoard(server->url("/eucboard/"));
    ASSERT_NE(b, nullptr);
    b->StartWorker(false, true);
    ASSERT_TRUE(spinUntil([b] { return b->Worker.load() == nullptr; }, kLiveness));
    EXPECT_EQ(b->SubjectLines.lines(), linesOf(utf8ToSjis(list)));

    // The board moves: its file goes with its logs.
    const std::string newBoardUrl = server->url("/eucmoved/");
    ASSERT_TRUE(b->Net->FollowMovedBoard(*b, newBoardUrl));
    b->Free();
    restart([] {});
    b = Ch2Obj->FindOrCreateBoard(newBoardUrl);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->KnownTextCharset(), IncomingCharset::EucJp);
    EXPECT_TRUE(fileExists(Cfg.LogPath + b->LogFolder + kBoardCharsetFile));
    b->Free();
}

// A byte-order mark before a log or a list that is not in UTF-8 (a file
// saved by an editor that adds one) is passed over: what follows is read in
// its own charset, the mark is no part of the first post, the server's
// count of the log's bytes holds it (a renew asks for the right range), and
// the board learns only what the bytes after it told. A mark before bytes
// that could be EUC-JP or Shift_JIS alike teaches nothing. A stored log that
// begins with one reads the same.
TEST_F(AnswerCharsetTest, AByteOrderMarkBeforeWhatIsNoUtf8IsPassedOver)
{
    const std::string mark(kUtf8ByteOrderMark);
    for (const Charset c : kCharsets) {
        SCOPED_TRACE(nameOf(c));
        const IncomingCharset expected = c == Charset::ShiftJis ? IncomingCharset::ShiftJis
                                         : c == Charset::EucJp  ? IncomingCharset::EucJp
                                                                : IncomingCharset::Utf8;
        const std::string folder = "marked" + std::to_string(static_cast<int>(c));
        const std::string key = newKey();
        const std::string live = folder + "/dat/" + key + ".dat";
        serveFile(live, mark + encoded(tellingThread(), c));
        // In pieces that cut the mark.
        server->trickleBody("/" + live, 2, 1);
        TCh2Board* b = board(folder);
        TCh2Thread* t = TCh2Thread::Create(server->url("/" + live), b);
        fetch(t);
        server->wholeBody("/" + live);
        expectHolds(t, tellingThread(), c, "実験スレ", mark.size());
        EXPECT_EQ(b->KnownTextCharset(), expected);

        serveFile(live, mark + encoded(tellingThread() + kanjiPosts(22, 23), c));
        server->clearRequests();
        fetch(t);
        ASSERT_EQ(server->requests("GET").size(), 1u);
        EXPECT_EQ(server->requests("GET")[0].status, 206);
        expectHolds(t, tellingThread() + kanjiPosts(22, 23), c, "実験スレ", mark.size());
        b->Free();

        // A list, on a board that knows nothing yet.
        const std::string list = key + ".dat<>実験スレ (23)\n";
        serveFile(folder + "list/subject.txt", mark + encoded(list, c));
        TCh2Board* listed = board(folder + "list");
        listed->StartWorker(false, true);
        ASSERT_TRUE(spinUntil([listed] { return listed->Worker.load() == nullptr; }, kLiveness));
        EXPECT_EQ(listed->SubjectLines.lines(), linesOf(utf8ToSjis(list)));
        EXPECT_EQ(listed->KnownTextCharset(), expected);
        listed->Free();
    }

    // Undecided bytes after the mark: as without it, and nothing learnt.
    const std::string key = newKey();
    serveFile("quietmark/dat/" + key + ".dat", mark + encoded(kanjiPosts(1, 3), Charset::EucJp));
    TCh2Board* quiet = board("quietmark");
    TCh2Thread* t = TCh2Thread::Create(server->url("/quietmark/dat/" + key + ".dat"), quiet);
    fetch(t);
    EXPECT_EQ(t->DatLines.lines(), linesOf(encoded(kanjiPosts(1, 3), Charset::EucJp)));
    EXPECT_EQ(quiet->KnownTextCharset(), IncomingCharset::Unknown);
    EXPECT_FALSE(fileExists(Cfg.LogPath + quiet->LogFolder + kBoardCharsetFile));
    const std::string storedLog = t->LogFilePath();
    quiet->Free();

    // A stored log that begins with a mark.
    writeAt(storedLog, mark + utf8ToSjis(tellingThread()));
    TCh2Board* again = board("quietmark");
    t = TCh2Thread::Create(server->url("/quietmark/dat/" + key + ".dat"), again);
    EXPECT_EQ(inUtf8(t->DatLines.lines()), tellingThread());
    again->Free();
}

// A board's list and a Mega BBS board's index are read in the charset they
// came in, named or not, and the board learns it.
TEST_F(AnswerCharsetTest, AListIsReadInTheCharsetItCameIn)
{
    const std::string list = "1300000001.dat<>実験スレ (21)\n1300000002.dat<>テスト (3)\n";
    const std::string index = "<html><body><a href=\"../readres.cgi?bo=mega&vi=1300000001\">1: 実験スレ (21)</a><br>\n"
                              "<a href=\"../readres.cgi?bo=mega&vi=1300000002\">2: テスト (3)</a><br>\n</body></html>\n";
    const std::vector<std::string> megaLines = {sj("1300000001.txt<>実験スレ (21)"), sj("1300000002.txt<>テスト (3)")};
    for (const Charset c : kCharsets) {
        for (const char* naming : {"none", "its own", "UTF-8 whatever it is"}) {
            SCOPED_TRACE(std::string(nameOf(c)) + ", charset named: " + naming);
            server->setNamedCharset(std::string(naming) == "none"      ? ""
                                    : std::string(naming) == "its own" ? labelOf(c)
                                                                       : "utf-8");
            const IncomingCharset expected = c == Charset::ShiftJis ? IncomingCharset::ShiftJis
                                             : c == Charset::EucJp  ? IncomingCharset::EucJp
                                                                    : IncomingCharset::Utf8;
            writeAt(site.path() + "news/subject.txt", encoded(list, c));
            TCh2Board* b = board("news", &mainNet());
            b->StartWorker(false, true);
            ASSERT_TRUE(spinUntil([b] { return b->Worker.load() == nullptr; }, kLiveness));
            EXPECT_EQ(b->SubjectLines.lines(), linesOf(utf8ToSjis(list)));
            EXPECT_EQ(b->KnownTextCharset(), expected);
            b->Free();

            writeAt(site.path() + "mbbs/mega/index.html", encoded(index, c));
            const std::string megaUrl = server->url("/mbbs/mega/");
            writeAt(otherFolder() + "OtherBBS.ini", megaUrl + "=1\tmega\t" + megaUrl + "index.html\t\t\r\n");
            TCh2Board* mega = TCh2Board::Create(megaUrl, "Mega", "Cat", &otherNet());
            ASSERT_EQ(mega->ScriptType, 1);
            mega->StartWorker(false, true);
            ASSERT_TRUE(spinUntil([mega] { return mega->Worker.load() == nullptr; }, kLiveness));
            EXPECT_EQ(mega->SubjectLines.lines(), megaLines);
            EXPECT_EQ(mega->KnownTextCharset(), expected);
            mega->Free();
        }
    }
    server->setNamedCharset("");
}

// A board whose log folder was deleted while it lives learns what an
// answer tells, and keeps it once its files are there again (beside a log
// or a list that made the folder anew), never in a folder made for it
// alone.
TEST_F(AnswerCharsetTest, ABoardsCharsetIsKeptOnlyWhereTheBoardKeepsFiles)
{
    const std::string key = newKey();
    const std::string live = "eucgone/dat/" + key + ".dat";
    serveFile(live, encoded(tellingThread(), Charset::EucJp));
    serveFile("eucgone/subject.txt", encoded(key + ".dat<>実験スレ (21)\n", Charset::EucJp));
    TCh2Board* b = board("eucgone");
    const std::string folder = Cfg.LogPath + b->LogFolder;
    ASSERT_GT(std::filesystem::remove_all(std::filesystem::u8path(folder)), 0u);

    // Told by a thread's answer while no log is kept.
    Cfg.Main.LogSave = false;
    TCh2Thread* t = TCh2Thread::Create(server->url("/" + live), b);
    fetch(t);
    EXPECT_EQ(t->DatLines.count(), 21);
    EXPECT_EQ(b->KnownTextCharset(), IncomingCharset::EucJp);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(folder)));

    // The log kept: the file beside it.
    Cfg.Main.LogSave = true;
    reget(t);
    EXPECT_TRUE(fileExists(t->LogFilePath()));
    EXPECT_EQ(readFile(folder + kBoardCharsetFile), "TextCharset=EUC-JP\r\n");

    // Deleted again, then the list read: the file beside the list.
    std::filesystem::remove_all(std::filesystem::u8path(folder));
    b->StartWorker(false, true);
    ASSERT_TRUE(spinUntil([b] { return b->Worker.load() == nullptr; }, kLiveness));
    EXPECT_TRUE(fileExists(folder + "subject.txt"));
    EXPECT_EQ(readFile(folder + kBoardCharsetFile), "TextCharset=EUC-JP\r\n");
    b->Free();
}

}  // namespace
