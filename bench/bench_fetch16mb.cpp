// A thread of 16 MB fetched whole and saved, from the local test server,
// against the curl command line fetching the same address to /dev/null.
// The server runs in a process of its own, as a board's server does, and
// answers every row from memory: in this process its threads would share
// the address space with the download (each one's page faults and frees
// slowing the other's), which curl, a process of its own, never meets.
//
// Ours runs what a thread's first fetch runs in the program: the download
// worker (body, charset check, line extraction), the hand-over of the lines
// to the thread, and the log and the state list (20,000 lines, as a
// long-used installation has) written to disk. Curl runs
// as a child process and is timed the same way (wall-clock, start to end).
// Both are given plain and packed (gzip, as real boards answer a whole log
// asked with Accept-Encoding: gzip), and the same text in each charset a
// board writes in: Shift_JIS, EUC-JP with no charset named (as such boards
// answer) and UTF-8 named in the Content-Type; curl fetches the same bytes.
// At the end the times are printed side by side as "ours / curl". Goal: 1.5
// or less. BM_SaveAfterRenew16Mb times the save of a renew that brings 10
// posts to that thread.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchDataRoot.h"
#include "BenchSupport.h"
#include "model/fetch/DownloadOwner.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/files/AtomicFile.h"
#include "platform/memory/FreedMemory.h"
#include "platform/files/SecretStore.h"
#include "platform/text/Sjis.h"
#include "shared/text/Jconvert.h"
#include "platform/jobs/Worker.h"
#include "server/TestBbsServer.h"
#include "shared/settings/Settings.h"

namespace {

constexpr size_t kTargetBytes = 16u << 20;
constexpr int kStateLines = 20000;
const char* const kKey = "1208000000";

// Posts as a busy board has them: names with and without trips, sage and
// empty mail, dates with IDs, anchors, links, bodies of one line to a
// screenful, and now and then a piece of ASCII art.
std::string post(int n, unsigned& seed)
{
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    static const std::vector<std::string> names = {
        utf8ToSjis("名無しさん"), utf8ToSjis("名無しさん@お腹いっぱい。"),
        utf8ToSjis("名無しさん ★"), utf8ToSjis("</b>◆Zv2aBcDeFg <b>"),
        utf8ToSjis("通りすがりの名無し")};
    static const std::vector<std::string> bodies = {
        utf8ToSjis("今日は良い天気ですね。スレッドの書き込みの本文です。"),
        utf8ToSjis("それはちょっと違うと思うけどな"), utf8ToSjis("ｗｗｗｗｗｗｗｗ"),
        utf8ToSjis("ソースはどこ？　ちゃんと貼ってくれないと分からない"),
        utf8ToSjis("半角ｶﾅもたまに混ざる。ﾃｽﾄﾃｽﾄ"),
        "http://example.net/news/article/20080412-000" + std::to_string(n % 97) + ".html",
        utf8ToSjis("&gt;&gt;1 乙です &amp; よろしく")};
    static const std::string art = utf8ToSjis("　　∧＿∧　<br>　 （　´∀｀）<br>　 （　　　 ）<br>　 ｜ ｜　|<br>　 （_＿_）＿）");
    std::string s = names[next() % names.size()];
    s += "<>";
    if (next() % 3 == 0)
        s += "sage";
    s += "<>2008/04/12(" + utf8ToSjis("土") + ") 01:" + std::to_string(10 + n % 50) + ":" +
         std::to_string(10 + n % 49) + "." + std::to_string(10 + n % 90) + " ID:Ab3d" + std::to_string(n % 9973) +
         "<> ";
    if (n > 1 && next() % 2 == 0)
        s += "<a href=\"../test/read.cgi/news/" + std::string(kKey) + "/" + std::to_string(n - 1 - next() % (n - 1)) +
             "\" target=\"_blank\">&gt;&gt;" + std::to_string(n - 1) + "</a> <br> ";
    const int lines = 1 + static_cast<int>(next() % 6) + (next() % 10 == 0 ? 12 : 0);
    for (int i = 0; i < lines; ++i) {
        s += bodies[next() % bodies.size()];
        s += " <br> ";
    }
    if (next() % 40 == 0)
        s += art + " <br> ";
    s += "<>";
    if (n == 1)
        s += utf8ToSjis("【ベンチマーク】とても長いスレッド Part.1");
    return s + "\n";
}

std::string datOf16Mb()
{
    std::string dat;
    dat.reserve(kTargetBytes + 4096);
    unsigned seed = 20080412;
    for (int n = 1; dat.size() < kTargetBytes; ++n)
        dat += post(n, seed);
    return dat;
}

// The test server in a child process: forked while this process has no
// other thread, it answers until its command pipe closes. "c" asks it to
// forget the requests it logged (16 MB each), and it says "k" when it has.
class ServerProcess {
public:
    using Setup = std::function<void(TestBbsServer&)>;

    ServerProcess(const std::string& root, const Setup& setup)
    {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            std::abort();
        pid_ = ::fork();
        if (pid_ < 0)
            std::abort();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            serve(root, setup, toChild[0], fromChild[1]);
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        commands_ = toChild[1];
        answers_ = fromChild[0];
        int port = 0;
        if (::read(answers_, &port, sizeof port) != sizeof port || port <= 0)
            std::abort();
        base_ = "http://127.0.0.1:" + std::to_string(port);
    }
    ~ServerProcess()
    {
        ::close(commands_);
        ::close(answers_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    std::string url(const std::string& path) const { return base_ + path; }
    void clearRequests()
    {
        char c = 'c';
        if (::write(commands_, &c, 1) != 1 || ::read(answers_, &c, 1) != 1)
            std::abort();
    }

private:
    static void serve(const std::string& root, const Setup& setup, int commands, int answers)
    {
        // A server keeps the memory it answered with for the next answer,
        // as a long-running one does: given back to the system after each
        // 16 MB answer, it would be faulted in again page by page, at a
        // cost that changes from run to run and that both clients pay.
        ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
        TestBbsServer server(root);
        setup(server);
        if (!server.start())
            ::_exit(1);
        const int port = server.port();
        if (::write(answers, &port, sizeof port) != sizeof port)
            ::_exit(1);
        char c = 0;
        while (::read(commands, &c, 1) == 1) {
            server.clearRequests();
            c = 'k';
            if (::write(answers, &c, 1) != 1)
                break;
        }
        server.stop();
    }

    pid_t pid_ = -1;
    int commands_ = -1;
    int answers_ = -1;
    std::string base_;
};

struct Site {
    std::string root;
    std::string dat;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<TCh2Object> model;
    TCh2Board* board = nullptr;
    std::map<std::string, std::shared_ptr<TCh2Thread>> threads;
    int posts = 0;

    Site()
    {
        root = benchsupport::makeTemp("fetch16mb");
        benchsupport::useDataRoot(root + "data/");

        dat = datOf16Mb();
        for (char c : dat)
            posts += c == '\n' ? 1 : 0;
        ensureFolder(root + "site/news/dat");

        // The log as the board keeps it, packed as a board answers it to a
        // client that takes gzip, and in the other charsets, plain and
        // packed: every row from memory, so that none pays for a file read
        // the others do not.
        const std::string euc = sjis2euc(dat);
        const std::string utf8 = sjisToUtf8(dat);
        server = std::make_unique<ServerProcess>(root + "site", [&](TestBbsServer& s) {
            canned(s, plainPath(), dat, "text/plain", false);
            canned(s, gzPath(), dat, "text/plain", true);
            canned(s, eucPath(false), euc, "text/plain", false);
            canned(s, eucPath(true), euc, "text/plain", true);
            canned(s, utf8Path(false), utf8, "text/plain; charset=UTF-8", false);
            canned(s, utf8Path(true), utf8, "text/plain; charset=UTF-8", true);
        });
        // Each answer once before any is timed: the server's memory has
        // grown to what an answer takes.
        for (const std::string& path : {plainPath(), gzPath(), eucPath(false), eucPath(true), utf8Path(false),
                                        utf8Path(true)})
            for (const bool packed : {false, true})
                benchsupport::runCurl(server->url(path), packed);
        server->clearRequests();

        model = std::make_unique<TCh2Object>();
        board = TCh2Board::Create(server->url("/news/"), "news", "", model->NetList[1].get());
        // The state lines of a long-used installation: saving the log
        // writes them too.
        for (int i = 0; i < kStateLines; ++i)
            board->Net->PutResEntry(-1, "http://bench.example.net/board" + std::to_string(i % 50) + "/dat/" +
                                            std::to_string(1100000000 + i) + ".dat",
                                    100 + i % 900, 20000 + i, utf8ToSjis("スレッド") + std::to_string(i),
                                    "2024/01/01 00:00:00", "", "", 0, 6, 20000 + i);
    }
    ~Site()
    {
        server.reset();
        threads.clear();
        model.reset();
        benchsupport::removeTree(root);
    }

    static std::string plainPath() { return "/news/dat/" + std::string(kKey) + ".dat"; }
    static std::string gzPath() { return "/news/dat/1208000001.dat"; }
    static std::string eucPath(bool packed) { return packed ? "/news/dat/1208000003.dat" : "/news/dat/1208000002.dat"; }
    static std::string utf8Path(bool packed) { return packed ? "/news/dat/1208000005.dat" : "/news/dat/1208000004.dat"; }

    static void canned(TestBbsServer& server, const std::string& path, const std::string& body,
                       const std::string& type, bool packed)
    {
        CannedAnswer a;
        a.headers = {{"Content-Type", type}};
        if (packed)
            a.headers.emplace_back("Content-Encoding", "gzip");
        a.body = packed ? gzipBytes(body) : body;
        server.setCanned(path, a);
    }

    // The thread at path, made once.
    std::shared_ptr<TCh2Thread> thread(const std::string& path)
    {
        auto& t = threads[path];
        if (!t)
            t = TCh2Thread::Create(server->url(path), board)->shared_from_this();
        return t;
    }

    // The thread as if never fetched before: no log, no state line.
    void forget(TCh2Thread& t)
    {
        std::remove(t.LogFilePath().c_str());
        TCh2Net& net = *board->Net;
        const int line = IndexOfStateLine(net.ResLines, t.DatUrl);
        if (line >= 0)
            net.ResLines.remove(line);
        std::lock_guard<std::recursive_mutex> lock(t.ListLock);
        t.DatLines.clear();
        t.PostHtml.clear();
        t.NewLines.clear();
        t.PostCount = 0;
        t.LogSize = 0;
        t.FetchedBytes = 0;
        t.LastFetch.clear();
        t.ServerModified.clear();
        t.DatFormat = -1;
    }

    // The first fetch of the thread, as a thread tab runs it: false when the
    // log did not come whole or was not saved.
    // Adds the time of each step to steps (download, hand-over, save), in ms.
    bool fetchAndSave(TCh2Thread& thread, double steps[3])
    {
        QElapsedTimer clock;
        clock.start();
        PrepareThreadDisplay(thread);
        auto owner = std::make_shared<DownloadOwner>(thread.shared_from_this(), false);
        StartThreadDownload(owner);
        const bool ok = owner->waitForDownload(60000);
        runPendingSynchronized();
        if (!ok || owner->ResultCode != DownloadOwner::ResultOk)
            return false;
        const qint64 t1 = clock.nsecsElapsed();
        TakeFetchedLines(thread, *owner);
        const qint64 t2 = clock.nsecsElapsed();
        SaveFetchedLog(thread, *owner);
        const qint64 t3 = clock.nsecsElapsed();
        steps[0] += static_cast<double>(t1) / 1e6;
        steps[1] += static_cast<double>(t2 - t1) / 1e6;
        steps[2] += static_cast<double>(t3 - t2) / 1e6;
        // Let the worker free itself before the next round.
        while (owner.use_count() > 1) {
            QCoreApplication::processEvents();
            runPendingSynchronized();
        }
        std::string saved;
        return thread.PostCount == posts && readWholeFile(thread.LogFilePath(), saved) && !saved.empty();
    }
};

Site& site()
{
    static Site s;
    return s;
}

// ZAVEL2_BENCH_COLD=1: the heap's free pages are given back to the system
// before each fetch, as the program gives them back once a tab is closed.
// Each fetch then makes its memory anew, as a first fetch after a close does
// (its page faults, on some machines most of its time); by default the
// rounds reuse the pages of the round before.
bool coldHeap()
{
    const char* cold = std::getenv("ZAVEL2_BENCH_COLD");
    return cold && *cold && std::string(cold) != "0";
}

void fetchOurs(benchmark::State& state, const std::string& path)
{
    Site& s = site();
    std::shared_ptr<TCh2Thread> thread = s.thread(path);
    // One fetch before any is timed, as the server answered each row once:
    // the first row would otherwise alone pay for this process's first
    // fetch (its worker threads and their memory made).
    static bool warmed = false;
    if (!warmed) {
        warmed = true;
        double untimed[3] = {0, 0, 0};
        s.forget(*thread);
        s.server->clearRequests();
        s.fetchAndSave(*thread, untimed);
    }
    double steps[3] = {0, 0, 0};
    for (auto _ : state) {
        state.PauseTiming();
        s.forget(*thread);
        // The server's log of what it sent would otherwise keep 16 MB a round.
        s.server->clearRequests();
        if (coldHeap())
            malloc_trim(0);
        state.ResumeTiming();
        if (!s.fetchAndSave(*thread, steps)) {
            state.SkipWithError("the log did not come whole, or was not saved");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.dat.size()));
    state.counters["posts"] = s.posts;
    const double runs = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
    state.counters["download_ms"] = steps[0] / runs;
    state.counters["handover_ms"] = steps[1] / runs;
    state.counters["save_ms"] = steps[2] / runs;
}

void fetchCurl(benchmark::State& state, const std::string& path, bool compressed)
{
    Site& s = site();
    const std::string url = s.server->url(path);
    for (auto _ : state) {
        state.PauseTiming();
        s.server->clearRequests();
        if (coldHeap())
            malloc_trim(0);
        state.ResumeTiming();
        if (!benchsupport::runCurl(url, compressed)) {
            state.SkipWithError("curl did not fetch the log (is curl installed?)");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.dat.size()));
}

// A renew of the 16 MB thread that brings 10 posts: the log and the state
// list saved again, as the renew's end saves them (its time per renew). A
// whole log written again would cost about what the first save costs.
void BM_SaveAfterRenew16Mb(benchmark::State& state)
{
    Site& s = site();
    std::shared_ptr<TCh2Thread> thread = s.thread(Site::plainPath());
    s.forget(*thread);
    s.server->clearRequests();
    double first[3] = {0, 0, 0};
    if (!s.fetchAndSave(*thread, first)) {
        state.SkipWithError("the log did not come whole, or was not saved");
        return;
    }
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::lock_guard<std::recursive_mutex> lock(thread->ListLock);
            for (int i = 0; i < 10; ++i, ++added)
                thread->DatLines.add("Renewed<>sage<>2024/05/01(Wed) 12:00:00.00 ID:Renew" + std::to_string(added) +
                                     "<> a post a renew brought, number " + std::to_string(added) + " <>");
            thread->PostCount = thread->DatLines.count();
            thread->LogSize = 0;
        }
        state.ResumeTiming();
        if (!thread->SaveLog()) {
            state.SkipWithError("the log was not saved");
            break;
        }
    }
    state.counters["first_save_ms"] = first[2];
    state.counters["posts"] = thread->PostCount;
}

void BM_Fetch16MbPlain(benchmark::State& state) { fetchOurs(state, Site::plainPath()); }
void BM_Fetch16MbPlainCurl(benchmark::State& state) { fetchCurl(state, Site::plainPath(), false); }
void BM_Fetch16MbGzip(benchmark::State& state) { fetchOurs(state, Site::gzPath()); }
void BM_Fetch16MbGzipCurl(benchmark::State& state) { fetchCurl(state, Site::gzPath(), true); }
void BM_Fetch16MbEucPlain(benchmark::State& state) { fetchOurs(state, Site::eucPath(false)); }
void BM_Fetch16MbEucPlainCurl(benchmark::State& state) { fetchCurl(state, Site::eucPath(false), false); }
void BM_Fetch16MbEucGzip(benchmark::State& state) { fetchOurs(state, Site::eucPath(true)); }
void BM_Fetch16MbEucGzipCurl(benchmark::State& state) { fetchCurl(state, Site::eucPath(true), true); }
void BM_Fetch16MbUtf8Plain(benchmark::State& state) { fetchOurs(state, Site::utf8Path(false)); }
void BM_Fetch16MbUtf8PlainCurl(benchmark::State& state) { fetchCurl(state, Site::utf8Path(false), false); }
void BM_Fetch16MbUtf8Gzip(benchmark::State& state) { fetchOurs(state, Site::utf8Path(true)); }
void BM_Fetch16MbUtf8GzipCurl(benchmark::State& state) { fetchCurl(state, Site::utf8Path(true), true); }

BENCHMARK(BM_Fetch16MbPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveAfterRenew16Mb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fetch16MbPlainCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fetch16MbGzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fetch16MbGzipCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fetch16MbEucPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fetch16MbEucPlainCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fetch16MbEucGzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fetch16MbEucGzipCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fetch16MbUtf8Plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fetch16MbUtf8PlainCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fetch16MbUtf8Gzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fetch16MbUtf8GzipCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per run (the median with repetitions).
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override
    {
        benchmark::ConsoleReporter::ReportRuns(reports);
        for (const Run& r : reports) {
            if (r.error_occurred)
                continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median)
                continue;
            const std::string& name = r.run_name.function_name;
            if (median || !medians_.count(name))
                times_[name] = r.GetAdjustedRealTime();
            if (median)
                medians_[name] = true;
        }
    }
    double time(const std::string& name) const
    {
        auto it = times_.find(name);
        return it == times_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv)
{
    // The allocator as the program sets it up.
    ShareHeapPools();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* kind : {"Plain", "Gzip", "EucPlain", "EucGzip", "Utf8Plain", "Utf8Gzip"}) {
        const double ours = reporter.time(std::string("BM_Fetch16Mb") + kind);
        const double curl = reporter.time(std::string("BM_Fetch16Mb") + kind + "Curl");
        if (ours > 0 && curl > 0)
            std::printf("%s: ours %.1f ms, curl %.1f ms, ratio %.2f (goal 1.5 or less)\n", kind, ours, curl,
                        ours / curl);
    }
    return 0;
}
