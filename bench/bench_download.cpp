// Renewing a thread of 1000 posts that has 10 new ones, from the local test
// server: the download worker, its owner's wait and the line extraction.
// The server's request log shows what went over the wire: the body must be
// no more than the new posts and the one byte held already (the response
// headers come on top of that and are not in the log).
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchDataRoot.h"
#include "BenchSupport.h"
#include "model/fetch/DownloadOwner.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/SecretStore.h"
#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "server/TestBbsServer.h"
#include "shared/settings/Settings.h"

namespace {

constexpr int kPosts = 1000;
constexpr int kNew = 10;

std::string post(int n)
{
    static const std::string name = utf8ToSjis("名無しさん");
    static const std::string body = utf8ToSjis("今日は良い天気ですね。スレッドの書き込みの本文です。");
    std::string s = name + "<>sage<>2008/04/12(土) 01:36:13 ID:Ab3dEf9H<> ";
    s += ">>" + std::to_string(n > 1 ? n - 1 : 1) + " <br> ";
    for (int i = 0; i < 1 + n % 4; ++i)
        s += body + " <br> ";
    s += "<>";
    if (n == 1)
        s += utf8ToSjis("ベンチマーク用のスレッド");
    return s + "\n";
}

struct Site {
    std::string root;
    std::unique_ptr<TestBbsServer> server;
    std::unique_ptr<TCh2Object> model;
    TCh2Thread* thread = nullptr;
    std::string held;   // the first kPosts - kNew posts
    std::string fresh;  // the kNew new ones

    Site()
    {
        root = benchsupport::makeTemp("download");
        benchsupport::useDataRoot(root + "data/");

        for (int n = 1; n <= kPosts; ++n)
            (n <= kPosts - kNew ? held : fresh) += post(n);
        ensureFolder(root + "site/news/dat");
        writeFileAtomic(root + "site/news/dat/1208000000.dat", held + fresh);

        server = std::make_unique<TestBbsServer>(root + "site");
        server->start();
        model = std::make_unique<TCh2Object>();
        TCh2Board* board = TCh2Board::Create(server->url("/news/"), "news", "", model->NetList[1].get());
        thread = TCh2Thread::Create(server->url("/news/dat/1208000000.dat"), board);
    }
    ~Site()
    {
        server->stop();
        model.reset();
        benchsupport::removeTree(root);
    }

    // The thread as it was after fetching the first posts.
    void holdFirstPosts()
    {
        thread->NewLines.clear();
        thread->DatLines.setText(held);
        thread->PostCount = thread->DatLines.count();
        thread->LogSize = logSizeOf(thread->DatLines);
        thread->FetchedBytes = static_cast<int>(held.size());
        thread->DatFormat = 0;
        thread->FieldCount = 4;
        thread->LastFetch = "2000/01/01 00:00:00";
    }

    // The request log once the server has recorded the last body piece it
    // wrote (the client may have read it a moment before).
    std::vector<RecordedRequest> settledRequests() const
    {
        auto sent = [this] {
            size_t n = 0;
            for (const auto& r : server->requests())
                n += r.sentBody.size();
            return n;
        };
        size_t before = sent();
        for (int i = 0; i < 200; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const size_t now = sent();
            if (now == before && now > 0)
                break;
            before = now;
        }
        return server->requests();
    }

    // One download; false when it did not deliver what it should.
    bool download()
    {
        auto owner = std::make_shared<DownloadOwner>(thread->shared_from_this(), false);
        StartThreadDownload(owner);
        const bool ok = owner->waitForDownload(30000);
        // Let the worker free itself before the next round.
        while (owner.use_count() > 1) {
            QCoreApplication::processEvents();
            runPendingSynchronized();
        }
        return ok && owner->ResultCode == DownloadOwner::ResultOk;
    }
};

void BM_RenewTenNewPostsOf1000(benchmark::State& state)
{
    Site site;
    size_t wire = 0, rounds = 0;
    bool right = true;
    for (auto _ : state) {
        state.PauseTiming();
        site.holdFirstPosts();
        site.server->clearRequests();
        state.ResumeTiming();

        right = site.download() && right;

        state.PauseTiming();
        right = right && site.thread->NewLines.count() == kNew;
        const auto requests = site.settledRequests();
        right = right && requests.size() == 1 && requests[0].status == 206;
        if (!requests.empty())
            wire += requests[0].sentBody.size();
        ++rounds;
        state.ResumeTiming();
    }
    const double perRound = rounds ? static_cast<double>(wire) / static_cast<double>(rounds) : 0;
    state.counters["body_bytes_on_wire"] = perRound;
    state.counters["new_bytes"] = static_cast<double>(site.fresh.size());
    state.counters["log_bytes"] = static_cast<double>(site.held.size() + site.fresh.size());
    if (!right)
        state.SkipWithError("the download did not deliver the 10 new posts with one 206 answer");
    else if (perRound > static_cast<double>(site.fresh.size() + 1))
        state.SkipWithError("more body bytes on the wire than the new posts and the held byte");
}
BENCHMARK(BM_RenewTenNewPostsOf1000)->Unit(benchmark::kMillisecond);

// For scale: the same thread fetched whole.
void BM_FetchWhole1000(benchmark::State& state)
{
    Site site;
    for (auto _ : state) {
        state.PauseTiming();
        site.holdFirstPosts();
        site.thread->DatLines.clear();
        site.thread->FetchedBytes = 0;
        site.thread->LastFetch.clear();
        state.ResumeTiming();
        if (!site.download() || site.thread->NewLines.count() != kPosts) {
            state.SkipWithError("the whole thread did not come");
            break;
        }
    }
    state.counters["log_bytes"] = static_cast<double>(site.held.size() + site.fresh.size());
}
BENCHMARK(BM_FetchWhole1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
