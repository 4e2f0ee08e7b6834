// The body search over stored logs beside grep on the same folder, in the
// same run: plain, plain with case ignored, a regular expression, and a text
// found nowhere. Then the log utility's scan of many logs.
//
// The full run uses 10,000 logs of about 20 KB (about 200 MB) and 50,000
// logs for the scan; with --benchmark_min_time=0.0... (bench/run --smoke)
// the corpora are small.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "BenchSupport.h"
#include "dialogs/LogFolderWalk.h"
#include "dialogs/logutil/LogScan.h"
#include "dialogs/search/LogSearch.h"
#include "dialogs/search/SjisRegex.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"

namespace {

// Set by main from the command line before the corpora are made, since it decides their size.
bool g_smoke = false;
std::string g_root;      // the search corpus: root + "log/"
int64_t g_bytes = 0;
// Paths relative to root + "log/", in the form runLogSearch is given them beside that root.
std::vector<std::string> g_files;
std::string g_scanRoot;  // the scan corpus
int g_scanLogs = 0;


// Writes the logs and records each one in g_files and g_bytes. The generator has a fixed seed, so
// every run searches the same text and the number of hits stays comparable.
void makeSearchCorpus(int logs, size_t logSize)
{
    g_root = benchsupport::makeTemp("logsearch");
    std::mt19937 rng(12345);
    const std::vector<std::string> words = {sj("今日は"), sj("スレッド"), sj("表"), sj("ソフト"), sj("ニュース"),
                                            sj("規制"), sj("書き込み"), sj("名無し"), sj("画像"), sj("予想"),
                                            "http://example.jp/", ">>", "ABC", "wwww", "123", " ", "<br>"};
    for (int i = 0; i < logs; ++i) {
        // Host and board numbers repeat together every 100 logs, so there are 100 folders: log 37
        // goes to host17.2ch.net/board37. The first 1000 logs therefore meet every folder, and
        // later ones need no ensureFolder.
        const std::string folder = g_root + "log/host" + std::to_string(i % 20) + ".2ch.net/board" + std::to_string(i % 50) + "/";
        if (i < 1000)
            ensureFolder(folder);
        std::string text;
        text.reserve(logSize + 512);
        int post = 0;
        // The size is tested between posts, so a log ends with a whole post and is a little longer
        // than logSize.
        while (text.size() < logSize) {
            text += sj("名無しさん<>sage<>2024/01/01(月) 00:00:00.00 ID:abcdEFGH<> ");
            const int n = 10 + static_cast<int>(rng() % 40);
            for (int w = 0; w < n; ++w)
                text += words[rng() % words.size()];
            // About one post in a hundred holds the text looked for.
            if (rng() % 100 == 0)
                text += sj("表示テスト") + std::to_string(rng() % 1000) + "AbcDef";
            text += " <>";
            // Only the first post carries the thread title, in the field after the last separator;
            // in the others that field is empty.
            if (post++ == 0)
                text += sj("ベンチ用スレッド") + std::to_string(i);
            text += "\n";
        }
        // The 4 is the length of "log/": cutting it off with the root leaves, for log 3,
        // host3.2ch.net/board3/1000000003.dat.
        const std::string rel = folder.substr(g_root.size() + 4) + std::to_string(1000000000 + i) + ".dat";
        writeFileAtomic(folder + std::to_string(1000000000 + i) + ".dat", text, FileFlush::NoSync);
        g_files.push_back(rel);
        g_bytes += static_cast<int64_t>(text.size());
    }
}

// Makes many small logs, so that the number of files weighs more than their size. The second line
// runs from 200 to 999 bytes, and every third log has an .idx file beside it. BM_LogUtilScan
// builds its addresses from the same formulas for host, board and key; a change here must be made
// there too.
void makeScanCorpus(int logs)
{
    g_scanRoot = benchsupport::makeTemp("logscan");
    g_scanLogs = logs;
    for (int i = 0; i < logs; ++i) {
        const std::string folder = g_scanRoot + "host" + std::to_string(i % 10) + ".2ch.net/b" + std::to_string(i % 100) + "/";
        if (i < 100)
            ensureFolder(folder);
        const std::string key = std::to_string(1000000000 + i);
        writeFileAtomic(folder + key + ".dat",
                        sj("名無し<><>2024/01/01<>本文<>スレッド") + key + "\n" + std::string(200 + i % 800, 'x') + "\n",
                        FileFlush::NoSync);
        if (i % 3 == 0)
            writeFileAtomic(folder + key + ".idx", "idx", FileFlush::NoSync);
    }
}

// hardware_concurrency may return 0 when the count is not known; the clamp turns that into one
// thread and stops at eight.
int threads() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

// Times the whole search over g_files. The control is new and the row count starts from zero in
// each round, so the counter shows the rows of one search, not the sum over all rounds.
void runOurs(benchmark::State& state, const LogSearchQuery& query)
{
    BoardDirectory boards;
    size_t rows = 0;
    for (auto _ : state) {
        LogSearchControl control;
        rows = 0;
        runLogSearch(g_root + "log/", g_files, query, boards, threads(), control,
                     [&](std::vector<FoundPost>&& r) { rows += r.size(); });
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(state.iterations() * g_bytes);
}

void runGrep(benchmark::State& state, const std::string& options, const std::string& pattern)
{
    // The pattern goes through a file, never through the shell's quoting.
    const std::string patternFile = g_root + "pattern.txt";
    // The file lies beside the log folder, not in it, so grep -r does not come across its own
    // pattern.
    writeFileAtomic(patternFile, pattern + "\n", FileFlush::NoSync);
    // LC_ALL=C makes grep compare single bytes; the logs are Shift_JIS, which a UTF-8 locale would
    // treat as broken text.
    const std::string cmd = "LC_ALL=C grep -r " + options + " -f '" + patternFile + "' '" + g_root + "log' > /dev/null";
    for (auto _ : state) {
        const int rc = std::system(cmd.c_str());
        // system returns a wait status, with the exit code in the high byte: 256 is exit code 1,
        // grep's answer for no match, which BM_Grep_NoHit expects. An error, exit code 2, arrives
        // as 512.
        if (rc != 0 && rc != 256)
            state.SkipWithError("grep failed");
    }
    state.SetBytesProcessed(state.iterations() * g_bytes);
}

const std::string& hitText()
{
    // The same text that makeSearchCorpus plants in about one post in a hundred; if the two
    // differ, the hit benchmarks find nothing.
    static const std::string t = sj("表示テスト");
    return t;
}
const std::string& noHitText()
{
    // Neither the word list nor the fixed parts of the corpus contain this, so no log can end the
    // search early with a hit.
    static const std::string t = sj("見つからない言葉");
    return t;
}
const char* kRegexUtf8 = "表示テスト[0-9]+Abc";

void BM_Ours_Plain(benchmark::State& state)
{
    LogSearchQuery q;
    q.text = hitText();
    runOurs(state, q);
}
void BM_Grep_Plain(benchmark::State& state) { runGrep(state, "-F", hitText()); }

void BM_Ours_PlainNoCase(benchmark::State& state)
{
    LogSearchQuery q;
    // Apart from the planted AbcDef, this also matches the start of the ID abcdEFGH in the date
    // field of every post once case is ignored.
    q.text = "abcdef";
    q.ignoreCase = true;
    runOurs(state, q);
}
void BM_Grep_PlainNoCase(benchmark::State& state) { runGrep(state, "-Fi", "abcdef"); }

void BM_Ours_Regex(benchmark::State& state)
{
    // Compiled once, outside the timed loop. The query holds only a pointer to it, so it has to
    // live until runOurs returns.
    SjisRegex re;
    std::string error;
    re.compile("/" + sj(kRegexUtf8) + "/k", error);
    LogSearchQuery q;
    q.regex = &re;
    runOurs(state, q);
}
void BM_Grep_Regex(benchmark::State& state) { runGrep(state, "-P", sj(kRegexUtf8)); }

void BM_Ours_NoHit(benchmark::State& state)
{
    LogSearchQuery q;
    q.text = noHitText();
    runOurs(state, q);
}
void BM_Grep_NoHit(benchmark::State& state) { runGrep(state, "-F", noHitText()); }

// One log of one 160 KB line of two-byte characters. In the first every
// second byte is "A" (ア is 83 41): a candidate that the character walk must
// turn down. In the second (イ is 83 43) the bytes are nowhere. The search
// for "A" should cost about the same in both.
std::string g_longRoot;
// The order matters: runLongLine takes index 0 for the log with candidates and 1 for the one
// without.
std::vector<std::string> g_longFiles;
constexpr size_t kLongLineBytes = 160 * 1024;

// Both logs have the same length, 81,920 characters of two bytes in the long field, and differ
// only in the trail byte, so a difference in time comes from the candidates.
void makeLongLineLogs()
{
    g_longRoot = benchsupport::makeTemp("longline");
    for (const char* name : {"candidates", "none"}) {
        const std::string folder = g_longRoot + "log/h.example/" + name + "/";
        ensureFolder(folder);
        const std::string ch = sj(std::string(name) == "candidates" ? "ア" : "イ");
        std::string line;
        line.reserve(kLongLineBytes + 64);
        while (line.size() < kLongLineBytes)
            line += ch;
        writeFileAtomic(folder + "1000000000.dat", sj("名無し<><>2024/01/01<>") + line + sj("<>長い行\n"),
                        FileFlush::NoSync);
        g_longFiles.push_back(std::string("h.example/") + name + "/1000000000.dat");
    }
}

// Searches a single log on a single thread, so that the walk over the line is not hidden by work
// on other files. Neither log has a real letter A, so a row count above zero means that a trail
// byte was taken for one.
void runLongLine(benchmark::State& state, int which, bool ignoreCase)
{
    BoardDirectory boards;
    LogSearchQuery q;
    q.text = "A";
    q.ignoreCase = ignoreCase;
    const std::vector<std::string> files{g_longFiles[static_cast<size_t>(which)]};
    size_t rows = 0;
    for (auto _ : state) {
        LogSearchControl control;
        rows = 0;
        runLogSearch(g_longRoot + "log/", files, q, boards, 1, control,
                     [&](std::vector<FoundPost>&& r) { rows += r.size(); });
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLongLineBytes));
}
void BM_LongLine_Candidates(benchmark::State& state) { runLongLine(state, 0, false); }
void BM_LongLine_None(benchmark::State& state) { runLongLine(state, 1, false); }
void BM_LongLine_CandidatesNoCase(benchmark::State& state) { runLongLine(state, 0, true); }
void BM_LongLine_NoneNoCase(benchmark::State& state) { runLongLine(state, 1, true); }
void BM_LongLine_Grep(benchmark::State& state)
{
    const std::string cmd = "LC_ALL=C grep -rF A '" + g_longRoot + "log' > /dev/null";
    for (auto _ : state)
        if (const int rc = std::system(cmd.c_str()); rc != 0 && rc != 256)
            state.SkipWithError("grep failed");
    // grep is given the folder that holds both logs, hence twice the bytes of one runLongLine
    // round.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(2 * kLongLineBytes));
}

// Every tenth log gets a state line and every fiftieth a favourite, so each favourite also has a
// state line. With 50,000 logs that makes 5,000 state lines and 1,000 favourites.
void BM_LogUtilScan(benchmark::State& state)
{
    StringList favourites, fetched;
    for (int i = 0; i < g_scanLogs; i += 10)
        fetched.add("http://host" + std::to_string(i % 10) + ".2ch.net/b" + std::to_string(i % 100) + "/dat/" +
                    std::to_string(1000000000 + i) + ".dat=10\t1000");
    for (int i = 0; i < g_scanLogs; i += 50)
        favourites.add("\t1\tt\tb\thttp://host" + std::to_string(i % 10) + ".2ch.net/b" + std::to_string(i % 100) +
                       "/dat/" + std::to_string(1000000000 + i) + ".dat\t0\t0\t0");
    // The input points at the two lists above, which must stay alive and in place while the scans
    // run.
    LogScanInput in;
    in.logRoot = g_scanRoot;
    in.limitBytes = 1024000;
    in.favourites = &favourites;
    in.nets.push_back({0, &fetched});
    size_t logs = 0;
    for (auto _ : state)
        logs = scanLogs(in).logs.size();
    state.counters["logs"] = static_cast<double>(logs);
}

}  // namespace

// Wall-clock time is needed here: by default the library goes by the main thread's CPU time, which
// leaves out the search's other threads and the grep child process.
BENCHMARK(BM_Ours_Plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grep_Plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_PlainNoCase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grep_PlainNoCase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_Regex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grep_Regex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_NoHit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grep_NoHit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongLine_Candidates)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongLine_None)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongLine_CandidatesNoCase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongLine_NoneNoCase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongLine_Grep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogUtilScan)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Read before benchmark::Initialize, which takes the flags it knows out of argv. The test is
    // on the prefix: 0.01 gives the small corpora, 0.5 the full ones.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_min_time=0.0", 0) == 0)
            g_smoke = true;
    // The corpora must exist before the benchmarks run, as these read the globals filled here;
    // making them stays outside every measured time.
    makeSearchCorpus(g_smoke ? 300 : 10000, 20000);
    makeScanCorpus(g_smoke ? 2000 : 50000);
    makeLongLineLogs();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("corpus: %zu logs, %.1f MB\n", g_files.size(), static_cast<double>(g_bytes) / 1e6);
    for (const char* pair : {"Plain", "PlainNoCase", "Regex", "NoHit"}) {
        // These are rates, so a ratio above 1 means ours is faster: 300 MB/s against 200 MB/s
        // prints 1.50.
        const double ours = reporter.rate(std::string("BM_Ours_") + pair);
        const double grep = reporter.rate(std::string("BM_Grep_") + pair);
        if (ours > 0 && grep > 0)
            std::printf("%s: ours %.1f MB/s, grep %.1f MB/s, ratio %.2f\n", pair, ours / 1e6, grep / 1e6, ours / grep);
    }
    // Cost is the inverse of the rate, so the rate without candidates is divided by the rate with
    // them: 400 MB/s without and 200 MB/s with prints 2.00.
    const double withCandidates = reporter.rate("BM_LongLine_Candidates");
    const double without = reporter.rate("BM_LongLine_None");
    if (withCandidates > 0 && without > 0)
        std::printf("160 KB line: a candidate at every second byte costs %.2f times a line without any\n",
                    without / withCandidates);
    benchsupport::removeTree(g_root);
    benchsupport::removeTree(g_longRoot);
    benchsupport::removeTree(g_scanRoot);
    return 0;
}
