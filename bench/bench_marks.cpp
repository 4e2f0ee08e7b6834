// The reading marks of a thread whose .idx has grown to a million "Mark="
// lines (hand-edited, or written by an old fault) among its hide lines: the
// mark command (set and taken off again, each a read, one pass and a
// write), the jump's newest mark, the drop-down menu's mark numbers, and
// the state refresh's newest mark as the model reads it when a tab comes
// forward. Each is one call on the main thread; the goal is 100 ms.
//
// The lines name 1,000 posts over and over, so the menu lists 1,000 items
// (menu_items) however many lines there are.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSupport.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/StringList.h"
#include "view/marks/ThreadMarks.h"

namespace {

constexpr int kMarkLines = 1000000;
constexpr int kPosts = 1000;

std::string g_dir;
std::string g_idx;

// The .idx: hide lines first, then the mark lines, a hide line every 1,000.
void writeIndex()
{
    std::string text;
    text.reserve(static_cast<size_t>(kMarkLines) * 11);
    for (int i = 1; i <= 50; ++i)
        text += std::to_string(i) + "=zavelSE\r\n";
    for (int i = 0; i < kMarkLines; ++i) {
        text += "Mark=" + std::to_string(1 + (i * 7) % kPosts) + "\r\n";
        if (i % 1000 == 999)
            text += std::to_string(100 + i / 1000) + "=zavel\r\n";
    }
    writeFileAtomic(g_idx, text, FileFlush::NoSync);
}

void ensureIndex()
{
    if (!g_idx.empty())
        return;
    g_dir = benchsupport::makeTemp("marks");
    g_idx = g_dir + "1300000000.idx";
    writeIndex();
}

// Setting a mark on a post no line names, then taking it off again (two
// commands per iteration): the file is the same before each iteration.
void BM_ToggleMarkOnAndOff(benchmark::State& state)
{
    ensureIndex();
    for (auto _ : state) {
        const MarkJumpState on = ToggleMark(g_idx, kPosts + 1);
        const MarkJumpState off = ToggleMark(g_idx, kPosts + 1);
        if (!on.ok || !off.ok) {
            state.SkipWithError("the .idx could not be written");
            break;
        }
    }
    std::string text;
    readWholeFile(g_idx, text);
    state.counters["idx_mb"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ToggleMarkOnAndOff)->Unit(benchmark::kMillisecond);

void BM_NewestMark(benchmark::State& state)
{
    ensureIndex();
    for (auto _ : state)
        benchmark::DoNotOptimize(NewestMarkLine(g_idx));
}
BENCHMARK(BM_NewestMark)->Unit(benchmark::kMillisecond);

void BM_MenuMarkNumbers(benchmark::State& state)
{
    ensureIndex();
    size_t items = 0;
    for (auto _ : state)
        items = MarkNumbers(g_idx).size();
    state.counters["menu_items"] = static_cast<double>(items);
}
BENCHMARK(BM_MenuMarkNumbers)->Unit(benchmark::kMillisecond);

void BM_MarkedPostList(benchmark::State& state)
{
    ensureIndex();
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkedPostList(g_idx));
}
BENCHMARK(BM_MarkedPostList)->Unit(benchmark::kMillisecond);

// The line walk alone that every reader above makes.
void BM_WalkLines(benchmark::State& state)
{
    ensureIndex();
    std::string text;
    readWholeFile(g_idx, text);
    for (auto _ : state) {
        size_t marks = 0;
        forEachLine(text, [&](std::string_view line) { marks += line.starts_with("Mark=") ? 1 : 0; });
        benchmark::DoNotOptimize(marks);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WalkLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_dir.empty())
        benchsupport::removeTree(g_dir);
    return 0;
}
