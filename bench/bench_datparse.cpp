// Dat line parsing speed: ParseDatLine over every line of a 1000-post thread
// log (~300 KB) and of a 50 MB concatenation of logs, beside a plain memchr
// line split of the same buffer. At the end the parse/split speed ratio of
// each buffer is printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "model/fetch/DatLine.h"

namespace {

// Shift_JIS pieces of posts.
const char* const kNames[] = {
    "\x96\xbc\x96\xb3\x82\xb5\x82\xb3\x82\xf1\x81\x97\x82\xa8\x95\xa0\x82\xa2\x82\xc1\x82\xcf\x82\xa2\x81\x42",  // 名無しさん＠お腹いっぱい。
    "\x95\x97\x90\x81\x82\xaf\x82\xce\x96\xbc\x96\xb3\x82\xb5",  // 風吹けば名無し
};
// The bytes are Shift_JIS as they stand in a log, with half-width characters and trail bytes such
// as 0x5C in the ASCII range among them, so a parser meets the awkward cases too.
const char* const kSentences[] = {
    "\x8d\xa1\x93\xfa\x82\xcd\x89\x4a\x82\xaa\x8d\x7e\x82\xc1\x82\xc4\x82\xa2\x82\xe9\x82\xcc\x82\xc5\x89\xc6\x82\xc5\x82\xe4\x82\xc1\x82\xad\x82\xe8\x82\xb5\x82\xdc\x82\xb7",  // 今日は雨が降っているので家でゆっくりします
    "\x83\x5c\x81\x5b\x83\x58\x82\xcd\x82\xc7\x82\xb1\x81\x48",  // ソースはどこ？
    "\x82\xed\x82\xa9\x82\xe9",  // わかる
    "\x82\xbb\x82\xea\x82\xcd\x88\xe1\x82\xa4\x82\xc6\x8e\x76\x82\xa4\x82\xaf\x82\xc7\x82\xc8",  // それは違うと思うけどな
    "\x83\x8f\x83\x8d\x83\x5e",  // ワロタ
    "\xb7\xc0\x84\xaa\x84\xaa\x84\xaa\x84\xaa\x28\xdf\x81\xcd\xdf\x29\x84\xaa\x84\xaa\x84\xaa\x84\xaa\x21\x21",  // ｷﾀ━━━━(ﾟ∀ﾟ)━━━━!!
    "\x96\x7b\x93\x96\x82\xc9\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4\x82\xb2\x82\xb4\x82\xa2\x82\xdc\x82\xb5\x82\xbd",  // 本当にありがとうございました
    "\x83\x5c\x83\x74\x83\x67\x82\xcc\x95\x5c\x8e\xa6\x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xa2",  // ソフトの表示がおかしい
    "\x93\x8c\x8b\x9e\x93\x73\x82\xcc\x90\x6c\x82\xcd\x82\xc7\x82\xa4\x8e\x76\x82\xa4\x81\x48",  // 東京都の人はどう思う？
};
const char* const kWeekdays[] = {
    "\x8c\x8e", "\x89\xce", "\x90\x85", "\x96\xd8", "\x8b\xe0", "\x93\x79", "\x93\xfa",  // 月火水木金土日
};
const char* const kTitle =
    "\x81\x79\x91\xac\x95\xf1\x81\x7a\x90\x56\x82\xb5\x82\xa2\x83\x58\x83\x8c\x83\x62\x83\x68\x82\xaa\x97\xa7\x82\xbf\x82\xdc\x82\xb5\x82\xbd";  // 【速報】新しいスレッドが立ちました

// Taking the array by reference lets N be deduced, so the modulo keeps the index in range however
// many entries a table gets. Each call uses up one random number.
template <size_t N>
const char* pick(std::mt19937& rng, const char* const (&arr)[N]) {
    return arr[rng() % N];
}

// One thread log of `posts` lines in the usual five-field layout.
std::string makeThread(unsigned seed, int posts) {
    // The standard fixes the sequence of mt19937, and the draws use plain modulo rather than
    // library distributions, so a seed gives the same log on every run and machine. Adding or
    // reordering a draw changes all the text after it.
    std::mt19937 rng(seed);
    const std::string key = std::to_string(1687230000 + seed);
    std::string out;
    out.reserve(static_cast<size_t>(posts) * 320);
    // Holds one formatted piece at a time. The longest is the anchor, about 112 bytes with
    // four-digit post numbers.
    char buf[160];
    // 64 characters: the name's code below draws from all of them, the ID only from the first 62,
    // which leaves out + and /.
    static const char idChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int n = 1; n <= posts; ++n) {
        // name
        if (rng() % 10 < 8) {
            out += pick(rng, kNames);
        } else {
            out += " </b>\x81\x9f";  // ◆
            for (int i = 0; i < 10; ++i) out.push_back(idChars[rng() % 64]);
            out += " <b>";
        }
        out += "<>";
        if (rng() % 10 < 6) out += "sage";
        out += "<>";
        // date field with ID, sometimes BE
        int day = 1 + n / 100, h = (n / 4) % 24, mi = n % 60, s = (n * 7) % 60, cs = n % 100;
        // The time is worked out from the post number: post 250 gives day 3 and 14:10:10.50. The
        // day stays within June up to post 2999.
        std::snprintf(buf, sizeof buf, "2023/06/%02d(%s) %02d:%02d:%02d.%02d ID:", day,
                      kWeekdays[(day + 1) % 7], h, mi, s, cs);
        out += buf;
        for (int i = 0; i < 9; ++i) out.push_back(idChars[rng() % 62]);
        if (rng() % 5 == 0) out += " BE:123456789-2BP(1000)";
        out += "<>";
        // message: sentences, line breaks, anchors, quotes and a link now and then
        out += " ";
        // The first post has nothing earlier to point to. Later ones draw a target from 1 to n, so
        // a post may also name itself.
        if (n > 1 && rng() % 10 < 4) {
            int to = 1 + static_cast<int>(rng() % n);
            std::snprintf(buf, sizeof buf,
                          "<a href=\"../test/read.cgi/news/%s/%d\" rel=\"noopener noreferrer\" "
                          "target=\"_blank\">&gt;&gt;%d</a> <br> ",
                          key.c_str(), to, to);
            out += buf;
        }
        // Three to nine sentences, with a break before each but the first, so line lengths vary.
        int sentences = 3 + static_cast<int>(rng() % 7);
        for (int i = 0; i < sentences; ++i) {
            if (i) out += " <br> ";
            if (rng() % 8 == 0) out += "&gt; ";
            out += pick(rng, kSentences);
        }
        if (rng() % 10 == 0) out += " <br> https://news.example.jp/articles/b8bd78ec232ba8791fb4e97516";
        out += " <>";
        // Only the first line has a title; the others end right after the fourth separator,
        // leaving the fifth field empty.
        if (n == 1) out += kTitle;
        out += "\n";
    }
    return out;
}

// Built on the first call and shared afterwards. main asks for its size before any benchmark runs,
// so building it is never timed.
const std::string& threadLog() {
    static const std::string log = makeThread(1, 1000);
    return log;
}

const std::string& bigLogs() {
    static const std::string logs = [] {
        std::string all;
        // Whole threads are added until the target is passed, so the result overshoots by part of
        // a thread; the extra 400000 bytes reserved leave room for that. Seeds start at 2 so that
        // the small log is not repeated here.
        const size_t target = 50u * 1024 * 1024;
        all.reserve(target + 400000);
        for (unsigned seed = 2; all.size() < target; ++seed) all += makeThread(seed, 1000);
        return all;
    }();
    return logs;
}

// The baseline: it finds line ends and does nothing else. A newline byte is never the second byte
// of a Shift_JIS character, so a plain byte search is enough.
size_t splitLines(std::string_view buf) {
    size_t lines = 0;
    const char* p = buf.data();
    const char* end = p + buf.size();
    while (p < end) {
        const char* q = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!q) q = end;
        ++lines;
        // Without this the compiler could drop work whose result is unused.
        benchmark::DoNotOptimize(q);
        p = q + 1;
    }
    return lines;
}

// Walks the lines just as splitLines does, so the parse time includes the split and the ratio
// compares like with like. The caller's f is refilled for each line.
size_t parseLines(std::string_view buf, std::string_view dateFormat, DatFields& f) {
    size_t lines = 0;
    const char* p = buf.data();
    const char* end = p + buf.size();
    while (p < end) {
        const char* q = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!q) q = end;
        ParseDatLine(std::string_view(p, q - p), 0, 4, dateFormat, f);
        benchmark::DoNotOptimize(f.dateTime);
        benchmark::DoNotOptimize(f.message.data());
        ++lines;
        p = q + 1;
    }
    return lines;
}

void runSplit(benchmark::State& state, const std::string& buf) {
    size_t lines = 0;
    for (auto _ : state) lines = splitLines(buf);
    // This gives the bytes_per_second counter that RatioReporter collects; without it no ratio can
    // be printed.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buf.size()));
    state.counters["lines"] = static_cast<double>(lines);
}

void runParse(benchmark::State& state, const std::string& buf, std::string_view dateFormat) {
    DatFields f;
    size_t lines = 0;
    for (auto _ : state) lines = parseLines(buf, dateFormat, f);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buf.size()));
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_Split_Thread(benchmark::State& s) { runSplit(s, threadLog()); }
void BM_Parse_Thread(benchmark::State& s) { runParse(s, threadLog(), ""); }
void BM_ParseFormatted_Thread(benchmark::State& s) { runParse(s, threadLog(), "yy/mm/dd hh:nn:ss"); }
void BM_Split_50MB(benchmark::State& s) { runSplit(s, bigLogs()); }
void BM_Parse_50MB(benchmark::State& s) { runParse(s, bigLogs(), ""); }
void BM_ParseFormatted_50MB(benchmark::State& s) { runParse(s, bigLogs(), "yy/mm/dd hh:nn:ss"); }

// These function names are also the keys main looks up for the ratios, so a rename has to be made
// there too.
BENCHMARK(BM_Split_Thread);
BENCHMARK(BM_Parse_Thread);
BENCHMARK(BM_ParseFormatted_Thread);
BENCHMARK(BM_Split_50MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_50MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFormatted_50MB)->Unit(benchmark::kMillisecond);

// Console output as usual, plus the speeds kept for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark.
        for (const Run& r : runs) {
            // A run without a speed, such as one that ended in an error, is left out.
            auto it = r.counters.find("bytes_per_second");
            if (it == r.counters.end()) continue;
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate) {
                // With three repetitions at 90, 100 and 104 MB/s the single runs are stored first,
                // then the median, 100, replaces them. The name goes into fromMedian so that no
                // later single run overwrites it.
                if (r.aggregate_name == "median") speed[name] = it->second, fromMedian.insert(name);
            } else if (!fromMedian.count(name)) {
                speed[name] = it->second;
            }
        }
    }
    std::map<std::string, double> speed;
    std::set<std::string> fromMedian;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("thread log: %zu bytes\n", threadLog().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto ratio = [&](const char* parse, const char* split) {
        auto p = reporter.speed.find(parse), s = reporter.speed.find(split);
        // A benchmark left out by a filter has no speed, so its ratio is skipped silently.
        if (p == reporter.speed.end() || s == reporter.speed.end() || s->second <= 0) return;
        // A parse at 500 MB/s beside a split at 2000 MB/s gives 0.250, just at the goal. Missing
        // the goal does not change the exit code.
        std::printf("%-26s %8.1f MB/s  / split %8.1f MB/s  = ratio %.3f (goal >= 0.25)\n", parse,
                    p->second / 1e6, s->second / 1e6, p->second / s->second);
    };
    ratio("BM_Parse_Thread", "BM_Split_Thread");
    ratio("BM_ParseFormatted_Thread", "BM_Split_Thread");
    ratio("BM_Parse_50MB", "BM_Split_50MB");
    ratio("BM_ParseFormatted_50MB", "BM_Split_50MB");
    return 0;
}
