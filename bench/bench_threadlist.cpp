// Thread-list speed: a subject.txt of 10,000 threads (~700 KB) is split into
// lines and turned into the rows of the board's list, with 1,000 of the
// threads holding a log in the network's state list, a few title rules,
// hiding entries and favourites. The goal is under 30 ms for one list.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "model/lists/ThreadListRows.h"
#include "platform/files/StringList.h"

namespace {

constexpr int kThreads = 10000;
const std::string kBoardUrl = "http://news.example.net/newsplus/";

// Shift_JIS pieces of titles.
const char* const kWords[] = {
    "\x81\x79\x91\xac\x95\xf1\x81\x7a",                  // 【速報】
    "\x90\x56\x82\xb5\x82\xa2\x83\x58\x83\x8c\x83\x62\x83\x68",  // 新しいスレッド
    "\x8e\x97\x96\xe2",                                  // 質問
    "\x83\x5c\x83\x74\x83\x67",                          // ソフト
    "\x93\x8c\x8b\x9e",                                  // 東京
    "Part", "&lt;test&gt;", "\x81\x9a",                  // ★
};

struct Input {
    std::string subjectText;
    StringList res, rules, bookmarks, store, boardIni;
};

const Input& input()
{
    static const Input in = [] {
        Input in;
        std::mt19937 rng(7);
        for (int i = 0; i < kThreads; ++i) {
            const std::string dat = std::to_string(1600000000 + i * 37) + ".dat";
            std::string title;
            const int words = 3 + static_cast<int>(rng() % 6);
            for (int w = 0; w < words; ++w)
                title += kWords[rng() % (sizeof kWords / sizeof kWords[0])];
            const int count = 1 + static_cast<int>(rng() % 1000);
            in.subjectText += dat + "<>" + title + " (" + std::to_string(count) + ")\n";
            if (i % 10 == 0) {
                in.res.add(kBoardUrl + "dat/" + dat + "=" + std::to_string(count / 2) + "\t12345\t" + title
                           + "\t2024/01/02 03:04:05\tMon, 01 Jan 2024 00:00:00 GMT\t\t0\t6\t12345");
            }
            if (i % 500 == 0)
                in.bookmarks.add("\t1\t" + title + "\tNews+\t" + kBoardUrl + "dat/" + dat + "\t0\t0\t0");
            if (i % 700 == 0)
                in.boardIni.add(dat + "=zavel");
        }
        // State lines of other boards, which the build must pass over.
        for (int i = 0; i < 5000; ++i)
            in.res.add("http://other.example.net/board" + std::to_string(i % 50) + "/dat/" + std::to_string(1500000000 + i)
                       + ".dat=10\t100\tOther\t\t\t\t0\t6\t100");
        in.rules.add("\x83\x5c\x83\x74\x83\x67\x81\x9a\t2");  // ソフト★
        in.rules.add("NGWORD\t0");
        in.rules.add("\x8e\x97\x96\xe2\x8e\x97\x96\xe2\t0");  // 質問質問
        return in;
    }();
    return in;
}

void BM_ThreadListBuild(benchmark::State& state)
{
    const Input& in = input();
    const ThreadListBoard board{kBoardUrl, "News+", "newsplus", 0, 0, {}};
    const ThreadListOptions options;
    size_t rows = 0;
    for (auto _ : state) {
        StringList subject;
        subject.setText(in.subjectText);
        StringList shown = subject;  // the list as it was shown before
        StringList work = shown;
        StringList boardIni = in.boardIni;
        ThreadListLists lists;
        lists.SubjectLines = &subject;
        lists.ShownLines = &shown;
        lists.WorkLines = &work;
        lists.ResLines = &in.res;
        lists.TitleRules = &in.rules;
        lists.BookMarkLines = &in.bookmarks;
        lists.StoreLines = &in.store;
        lists.BoardIni = &boardIni;
        ThreadListResult result = BuildThreadListRows(board, options, lists);
        SortThreadListRows(result.Rows, 0, true);  // the default order, Frm_B.Sort 1
        rows = result.Rows.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.subjectText.size()));
}
BENCHMARK(BM_ThreadListBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
