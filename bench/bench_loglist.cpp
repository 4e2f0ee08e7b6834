// The fetched-threads view (ShowLogList) over a network whose state list
// names 2,000 threads of one board, with 5,000 files in the board's folder.
//
// BM_LogListLogsInPlace: every log is where its address puts it (the usual
// case, for scale).
// BM_LogListLogsMissing: no thread has a log any more (deleted by hand or
// by another program); every row is passed over.
// BM_LogListLogsUnderEarlierSpelling: every log is kept in a folder that an
// earlier version named by the host as written ("BENCH.2ch.net"), beside
// the board's own folder.
// Goal: a row whose log is not at its own path costs about what a row in
// place costs (no listing of the board's folder per row).
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchDataRoot.h"
#include "BenchSupport.h"
#include "model/FakeUi.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"

namespace {

using benchsupport::makeTemp;
using benchsupport::removeTree;

constexpr int kRows = 2000;
constexpr int kFilesInFolder = 5000;
const std::string kHost = "bench.2ch.net";

enum class Where { InPlace, Missing, EarlierSpelling };

std::string key(int i)
{
    return std::to_string(1300000000 + i);
}

struct LogListRoot {
    std::string root = makeTemp("loglist");

    explicit LogListRoot(Where where)
    {
        resetSettings();
        benchsupport::useDataRoot(root);
        const std::string mainFolder = Cfg.ConfPath + "2ちゃんねる/";
        ensureFolder(mainFolder);
        writeFileAtomic(mainFolder + "board.txt", utf8ToSjis("【ベンチ】") + "\t0\r\n" + utf8ToSjis("板") + "\thttp://" +
                                                      kHost + "/board/\r\n");
        std::string states;
        for (int i = 0; i < kRows; ++i)
            states += "http://" + kHost + "/board/dat/" + key(i) + ".dat=10\t1000\t" + utf8ToSjis("スレッド") +
                      std::to_string(i) + "\t2024/01/01 00:00:00\t\t\t0\t6\t1000\r\n";
        writeFileAtomic(mainFolder + "GetResList.txt", states);

        const std::string own = Cfg.LogPath + kHost + "/board/";
        const std::string earlier = Cfg.LogPath + "BENCH.2ch.net/board/";
        ensureFolder(own);
        const std::string log = "name<>mail<>2024/01/01<>body<>title\n";
        int written = 0;
        if (where != Where::Missing) {
            const std::string& folder = where == Where::InPlace ? own : earlier;
            ensureFolder(folder);
            for (int i = 0; i < kRows; ++i, ++written)
                writeFileAtomic(folder + key(i) + ".dat", log);
        }
        // The rest of the board's folder: logs no state line names.
        for (int i = kRows; written < kFilesInFolder; ++i, ++written)
            writeFileAtomic(own + key(i) + ".dat", log);
    }
    ~LogListRoot() { removeTree(root); }
};

void runLogList(benchmark::State& state, Where where, int expectedRows)
{
    LogListRoot data(where);
    auto model = std::make_unique<TCh2Object>();
    TCh2Net& net = *model->NetList[0];
    modeltest::FakeTree tree;
    modeltest::FakeList list;
    int rows = 0;
    for (auto _ : state) {
        net.ShowLogList(&tree, &list);
        rows = list.rowCount();
    }
    state.counters["rows"] = rows;
    if (rows != expectedRows)
        state.SkipWithError("the list does not hold the rows expected");
}

void BM_LogListLogsInPlace(benchmark::State& state)
{
    runLogList(state, Where::InPlace, kRows);
}
BENCHMARK(BM_LogListLogsInPlace)->Unit(benchmark::kMillisecond);

void BM_LogListLogsMissing(benchmark::State& state)
{
    runLogList(state, Where::Missing, 0);
}
BENCHMARK(BM_LogListLogsMissing)->Unit(benchmark::kMillisecond);

void BM_LogListLogsUnderEarlierSpelling(benchmark::State& state)
{
    runLogList(state, Where::EarlierSpelling, kRows);
}
BENCHMARK(BM_LogListLogsUnderEarlierSpelling)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
