// Thread-list parsing speed: ParseSubjectLine over every line of a
// subject.txt of 10,000 threads, beside a plain memchr line split of the
// same text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "model/fetch/SubjectLine.h"

namespace {

// Shift_JIS pieces of thread titles.
const char* const kWords[] = {
    "\x81\x79\x91\xac\x95\xf1\x81\x7a",  // 【速報】
    "\x90\x56\x82\xb5\x82\xa2\x83\x58\x83\x8c\x83\x62\x83\x68",  // 新しいスレッド
    "\x8e\xbf\x96\xe2\x83\x58\x83\x8c",  // 質問スレ
    "\x83\x5c\x83\x74\x83\x67\x83\x45\x83\x46\x83\x41",  // ソフトウェア
    "\x93\x8c\x8b\x9e\x93\x73",  // 東京都
    "\x8e\xc0\x8b\xb5",  // 実況
    "\x81\x9a",  // ★
    "\x82\xc9\x82\xc2\x82\xa2\x82\xc4\x8c\xea\x82\xe9\x83\x58\x83\x8c",  // について語るスレ
    " Part",
    " (C++) ",
};

// The generator has a fixed seed, so every run measures the same bytes. A line has the form
// "1612345678.dat<>title57 (803)" and ends in a newline.
std::string makeSubjectText(int threads) {
    std::mt19937 rng(5);
    std::string out;
    out.reserve(static_cast<size_t>(threads) * 80);
    char buf[64];
    for (int i = 0; i < threads; ++i) {
        // The sum stays between 1600000000 and 1689999999, so it fits an unsigned and always has
        // ten digits. Two lines may draw the same number.
        std::snprintf(buf, sizeof buf, "%u.dat<>", 1600000000u + static_cast<unsigned>(rng() % 90000000u));
        out += buf;
        const int words = 2 + static_cast<int>(rng() % 6);
        for (int w = 0; w < words; ++w) out += kWords[rng() % (sizeof(kWords) / sizeof(kWords[0]))];
        // The title ends in a number from 1 to 120, straight after the last word; the post count
        // in brackets runs from 1 to 1002.
        std::snprintf(buf, sizeof buf, "%u (%u)\n", 1 + static_cast<unsigned>(rng() % 120),
                      1 + static_cast<unsigned>(rng() % 1002));
        out += buf;
    }
    return out;
}

// Built on the first call and then shared. Both benchmarks call this before their timed loop, so
// building the text is not measured.
const std::string& subjectText() {
    static const std::string text = makeSubjectText(10000);
    return text;
}

void BM_Split_Subject(benchmark::State& state) {
    const std::string& text = subjectText();
    for (auto _ : state) {
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            const char* q = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (!q) q = end;
            // Keeps the compiler from dropping the scan, whose result is otherwise unused.
            benchmark::DoNotOptimize(q);
            p = q + 1;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseSubject(benchmark::State& state) {
    const std::string& text = subjectText();
    // Declared outside the loops so that clearing them for each line can reuse their buffers
    // rather than allocate again.
    std::string dat, title;
    int threads = 0;
    for (auto _ : state) {
        // Reset on each pass, so it ends as the count of one pass; the items total below
        // multiplies it by the iterations.
        threads = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            const char* q = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (!q) q = end;
            dat.clear();
            title.clear();
            int count = 0;
            // The view stops before the newline. A line counts only if it parses and yields a
            // non-empty dat.
            if (ParseSubjectLine(std::string_view(p, q - p), dat, title, count) && !dat.empty()) ++threads;
            benchmark::DoNotOptimize(count);
            p = q + 1;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * threads);
    state.counters["threads"] = threads;
}

BENCHMARK(BM_Split_Subject);
BENCHMARK(BM_ParseSubject)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
