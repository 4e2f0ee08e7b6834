// The model's start-up and the favourites patrol.
//
// Start-up: the model root loads its lists and the three networks from a data
// root with 1,500 boards in board.txt, 2,000 state lines and 500 favourites,
// and the favourites tree and list are built from them (what the board-tree
// pane does when it first shows them). Goal: under 100 ms.
//
// Routing: a thread's address among those boards, parsed and its open
// board found again, as opening a link does.
//
// Patrol: 50 favourite threads on 10 boards, checked against the boards'
// lists on the local test server. The counters give the requests per run
// (one per board). The lists stay as they are after the first round;
// BM_PatrolFiftyThreadsOnTenChangedLists gives every round lists that
// differ from the stored ones, so that all ten are written. For scale,
// BM_PatrolRequestsOnly makes the same 10 requests and unpacks the lists
// without the patrol, and BM_StoreTenLists
// writes the 10 lists as the patrol stores them (atomically, not flushed to
// disk: they are caches, fetched again at will); BM_StoreTenListsFlushed
// shows what flushing them would cost. Goal: the patrol within twice the
// time of its requests.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchDataRoot.h"
#include "BenchSupport.h"
#include "model/lists/BookmarkTree.h"
#include "model/FakeUi.h"
#include "model/fetch/SubjectFetch.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/fetch/TThBookRound.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/SecretStore.h"
#include "platform/text/Sjis.h"
#include "server/TestBbsServer.h"
#include "shared/settings/Settings.h"

namespace {

using benchsupport::makeTemp;
using benchsupport::removeTree;

constexpr int kBoards = 1500;
constexpr int kStateLines = 2000;
constexpr int kFavourites = 500;
constexpr int kFavouriteBoards = 50;
constexpr int kSubjectLines = 300;

constexpr int kPatrolBoards = 10;
constexpr int kPatrolThreadsPerBoard = 5;
constexpr int kPatrolListLines = 500;

void useDataRoot(const std::string& root)
{
    resetSettings();
    benchsupport::useDataRoot(root);
}

std::string key(int board, int thread)
{
    return std::to_string(1200000000 + board * 10000 + thread);
}

std::string subjectText(int board, int lines, int extra)
{
    std::string out;
    const std::string title = utf8ToSjis("ベンチマーク用のスレッドです");
    for (int t = 0; t < lines; ++t)
        out += key(board, t) + ".dat<>" + title + " " + std::to_string(t) + " (" + std::to_string(100 + t + extra) +
               ")\n";
    return out;
}

// A data root as a long-used installation has it.
struct StartupRoot {
    std::string root = makeTemp("model");
    std::string host = "bench.2ch.net";

    StartupRoot()
    {
        useDataRoot(root);
        const std::string mainFolder = Cfg.ConfPath + "2ちゃんねる/";
        ensureFolder(mainFolder);
        std::string boards;
        for (int b = 0; b < kBoards; ++b) {
            if (b % 30 == 0)
                boards += utf8ToSjis("【カテゴリ" + std::to_string(b / 30) + "】") + "\t1\r\n";
            boards += utf8ToSjis("板" + std::to_string(b)) + "\thttp://" + host + "/board" + std::to_string(b) + "/\r\n";
        }
        writeFileAtomic(mainFolder + "board.txt", boards);

        std::string states;
        for (int i = 0; i < kStateLines; ++i) {
            const int b = i % kFavouriteBoards;
            states += "http://" + host + "/board" + std::to_string(b) + "/dat/" + key(b, i) + ".dat=" +
                      std::to_string(100 + i % 50) + "\t20000\t" + utf8ToSjis("スレッド") + std::to_string(i) +
                      "\t2024/01/01 00:00:00\t\t\t0\t6\t20000\r\n";
        }
        writeFileAtomic(mainFolder + "GetResList.txt", states);

        std::string favourites = utf8ToSjis("0\tお気に入り\t\t\t0\t0\t0") + "\r\n";
        for (int i = 0; i < kFavourites; ++i) {
            if (i % 50 == 0)
                favourites += bookmarkFolderLine(1, "folder" + std::to_string(i / 50)) + "\r\n";
            const int b = i % kFavouriteBoards;
            BookmarkFields f;
            f.title = utf8ToSjis("スレッド") + std::to_string(i);
            f.boardName = "board" + std::to_string(b);
            f.url = "http://" + host + "/board" + std::to_string(b) + "/dat/" + key(b, i) + ".dat";
            favourites += formatBookmarkLine(2, f) + "\r\n";
        }
        writeFileAtomic(Cfg.ConfPath + "BookMark.txt", favourites);

        for (int b = 0; b < kFavouriteBoards; ++b) {
            const std::string folder = Cfg.LogPath + host + "/board" + std::to_string(b) + "/";
            ensureFolder(folder);
            writeFileAtomic(folder + "subject.txt", subjectText(b, kSubjectLines, 3));
        }
    }
    ~StartupRoot() { removeTree(root); }
};

void BM_ModelStartup(benchmark::State& state)
{
    StartupRoot data;
    modeltest::FakeTree tree;
    modeltest::FakeList list;
    int boardLines = 0, favourites = 0, rows = 0;
    for (auto _ : state) {
        auto model = std::make_unique<TCh2Object>();
        model->SelectNet(model->NetList[0]->Name);
        model->ShowBookmarks(model->BookMarkLines, model->StoreLines, true, &list, &tree);
        state.PauseTiming();
        boardLines = model->NetList[0]->BoardLines.count();
        favourites = model->BookMarkLines.count();
        rows = list.rowCount();
        model.reset();  // the exit writes Net.ini and board.txt: not start-up
        state.ResumeTiming();
    }
    state.counters["board_lines"] = boardLines;
    state.counters["favourite_lines"] = favourites;
    state.counters["rows"] = rows;
    if (rows != kFavourites)
        state.SkipWithError("the favourites list does not hold every favourite");
}
BENCHMARK(BM_ModelStartup)->Unit(benchmark::kMillisecond);

// Routing a thread's address among the 1,500 listed boards, all on one
// server (the worst case for telling boards apart): the address is parsed
// and its board, already open, found again in the lists, as opening a link
// does. Goal: well under a millisecond.
void BM_RouteAThreadAmongListedBoards(benchmark::State& state)
{
    StartupRoot data;
    auto model = std::make_unique<TCh2Object>();
    model->SelectNet(model->NetList[0]->Name);
    const std::string boardUrl = "http://" + data.host + "/board" + std::to_string(kBoards - 1) + "/";
    TCh2Board* open = model->FindOrCreateBoard(boardUrl);
    const std::string url = "http://" + data.host + "/test/read.cgi/board" + std::to_string(kBoards - 1) + "/" +
                            key(kBoards - 1, 1) + "/l50";
    for (auto _ : state) {
        std::string host, board, datFile, dir, option;
        const int kind = model->ParseUrl(url, host, board, datFile, dir, option);
        TCh2Board* found = model->FindOrCreateBoard(TCh2Object::MakeUrl(host, board, "", ""));
        if (kind != 2 || found != open)
            state.SkipWithError("the thread's board was not found");
        benchmark::DoNotOptimize(found);
    }
    model.reset();
}
BENCHMARK(BM_RouteAThreadAmongListedBoards)->Unit(benchmark::kMicrosecond);

// 50 favourites on 10 boards of the local server.
struct PatrolSite {
    std::string root = makeTemp("patrol");
    std::unique_ptr<TestBbsServer> server;
    std::unique_ptr<TCh2Object> model;
    modeltest::FakeHost host;

    PatrolSite()
    {
        useDataRoot(root + "data/");
        for (int b = 0; b < kPatrolBoards; ++b) {
            ensureFolder(root + "site/board" + std::to_string(b));
            writeFileAtomic(root + "site/board" + std::to_string(b) + "/subject.txt",
                            subjectText(b, kPatrolListLines, b % 2));
        }
        server = std::make_unique<TestBbsServer>(root + "site");
        server->start();
        storeOldLists(0);
        setModelUiHost(&host);
        model = std::make_unique<TCh2Object>();
        model->SelectNet(model->NetList[0]->Name);
        TCh2Net& net = *model->NetList[0];
        for (int b = 0; b < kPatrolBoards; ++b) {
            for (int t = 0; t < kPatrolThreadsPerBoard; ++t) {
                BookmarkFields f;
                f.title = "t";
                f.boardName = "board" + std::to_string(b);
                f.url = server->url("/board" + std::to_string(b) + "/dat/" + key(b, t * 7) + ".dat");
                model->BookMarkLines.add(formatBookmarkLine(1, f));
                net.PutResEntry(-1, f.url, 100 + t * 7, 1000, "t", "", "", "", 0, 6, 1000);
            }
        }
    }
    ~PatrolSite()
    {
        server->stop();
        model.reset();
        setModelUiHost(nullptr);
        removeTree(root);
    }
    // The lists as the last look stored them: every thread listed, its
    // count extra below the server's, give or take.
    void storeOldLists(int extra)
    {
        for (int b = 0; b < kPatrolBoards; ++b) {
            const std::string folder =
                Cfg.LogPath + "127.0.0.1:" + std::to_string(server->port()) + "/board" + std::to_string(b) + "/";
            ensureFolder(folder);
            writeFileAtomic(folder + "subject.txt", subjectText(b, kPatrolListLines, extra), FileFlush::NoSync);
        }
    }
    void build()
    {
        model->ShowBookmarks(model->BookMarkLines, model->StoreLines, true, &host.lists[0], &host.trees[0]);
        host.trees[0].selectNode(host.trees[0].firstNode());
    }
};

// changed: every list the patrol fetches differs from the stored one, so
// every one is written (else only the first round writes the odd boards).
void patrol(benchmark::State& state, bool changed)
{
    PatrolSite site;
    size_t requests = 0, rounds = 0;
    bool right = true;
    for (auto _ : state) {
        state.PauseTiming();
        if (changed)
            site.storeOldLists(static_cast<int>(rounds % 2) + 7);
        site.build();
        site.server->clearRequests();
        state.ResumeTiming();

        auto worker = std::make_unique<TThBookRound>(true, 0);
        worker->setFreeOnTerminate(false);
        worker->start();
        right = worker->waitFor(60000) && right;

        state.PauseTiming();
        requests += site.server->requestCount();
        ++rounds;
        // Boards of odd number list one post more than the logs hold.
        int marked = 0;
        for (const ThreadListRow& row : site.host.lists[0].rows)
            marked += row.cells[5] == "1" ? 1 : 0;
        right = right && marked == kPatrolThreadsPerBoard * kPatrolBoards / 2;
        state.ResumeTiming();
    }
    state.counters["requests_per_run"] = rounds ? static_cast<double>(requests) / static_cast<double>(rounds) : 0;
    state.counters["threads"] = kPatrolBoards * kPatrolThreadsPerBoard;
    if (!right)
        state.SkipWithError("the patrol did not mark the threads with new posts");
}
void BM_PatrolFiftyThreadsOnTenBoards(benchmark::State& state) { patrol(state, false); }
BENCHMARK(BM_PatrolFiftyThreadsOnTenBoards)->Unit(benchmark::kMillisecond);
void BM_PatrolFiftyThreadsOnTenChangedLists(benchmark::State& state) { patrol(state, true); }
BENCHMARK(BM_PatrolFiftyThreadsOnTenChangedLists)->Unit(benchmark::kMillisecond);

void BM_PatrolRequestsOnly(benchmark::State& state)
{
    PatrolSite site;
    HttpClient client;
    for (auto _ : state) {
        for (int b = 0; b < kPatrolBoards; ++b) {
            HttpRequest request;
            request.url = site.server->url("/board" + std::to_string(b) + "/subject.txt");
            request.headers = {{"Accept-Encoding", "gzip"}, {"Pragma", "no-cache"}};
            const SubjectBody body = unpackSubjectBody(client.get(request));
            benchmark::DoNotOptimize(body.text.data());
            if (!body.ok)
                state.SkipWithError("a list did not come");
        }
    }
    state.counters["requests_per_run"] = kPatrolBoards;
}
BENCHMARK(BM_PatrolRequestsOnly)->Unit(benchmark::kMillisecond);

// The patrol with changed lists and its requests alone, one after the other
// in every round, so that the ratio of the two is taken at the same load:
// counters patrol_ms and requests_ms are the medians of the rounds, ratio
// is the first over the second. Goal: 2 or less.
void BM_PatrolAgainstItsRequests(benchmark::State& state)
{
    PatrolSite site;
    HttpClient client;
    std::vector<double> patrolMs, requestMs;
    int rounds = 0;
    bool right = true;
    for (auto _ : state) {
        site.storeOldLists(rounds % 2 + 7);
        site.build();
        ++rounds;
        const auto t0 = std::chrono::steady_clock::now();
        auto worker = std::make_unique<TThBookRound>(true, 0);
        worker->setFreeOnTerminate(false);
        worker->start();
        right = worker->waitFor(60000) && right;
        worker.reset();
        const auto t1 = std::chrono::steady_clock::now();
        for (int b = 0; b < kPatrolBoards; ++b) {
            HttpRequest request;
            request.url = site.server->url("/board" + std::to_string(b) + "/subject.txt");
            request.headers = {{"Accept-Encoding", "gzip"}, {"Pragma", "no-cache"}};
            const SubjectBody body = unpackSubjectBody(client.get(request));
            benchmark::DoNotOptimize(body.text.data());
            right = right && body.ok;
        }
        const auto t2 = std::chrono::steady_clock::now();
        patrolMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        requestMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    auto median = [](std::vector<double> v) {
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double p = median(patrolMs), r = median(requestMs);
    state.counters["patrol_ms"] = p;
    state.counters["requests_ms"] = r;
    state.counters["ratio"] = r > 0 ? p / r : 0;
    if (!right)
        state.SkipWithError("a patrol or a request went wrong");
}
BENCHMARK(BM_PatrolAgainstItsRequests)->Unit(benchmark::kMillisecond);

void storeTenLists(benchmark::State& state, FileFlush flush)
{
    const std::string root = makeTemp("store");
    std::vector<StringList> lists(kPatrolBoards);
    for (int b = 0; b < kPatrolBoards; ++b) {
        lists[static_cast<size_t>(b)].setText(subjectText(b, kPatrolListLines, 1));
        ensureFolder(root + "board" + std::to_string(b));
    }
    for (auto _ : state) {
        for (int b = 0; b < kPatrolBoards; ++b) {
            if (!lists[static_cast<size_t>(b)].saveToFile(root + "board" + std::to_string(b) + "/subject.txt", flush))
                state.SkipWithError("a list could not be written");
        }
    }
    state.counters["files_per_run"] = kPatrolBoards;
    removeTree(root);
}
void BM_StoreTenLists(benchmark::State& state) { storeTenLists(state, FileFlush::NoSync); }
BENCHMARK(BM_StoreTenLists)->Unit(benchmark::kMillisecond);
void BM_StoreTenListsFlushed(benchmark::State& state) { storeTenLists(state, FileFlush::Sync); }
BENCHMARK(BM_StoreTenListsFlushed)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
