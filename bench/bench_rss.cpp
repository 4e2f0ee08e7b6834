// Feed list fill speed: BuildRssListRows for a feed of 2,000 items against
// 10,000 read marks (goal: under 50 ms). Half the marks belong to the feed's
// site: 1,500 of them match items (some dated earlier, so "updated"), the
// rest are of items gone from the feed and get pruned; the other half are of
// other sites.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/StringList.h"
#include "rss/RssReadMarks.h"

namespace {

const std::string kKey = "https://news.example.test/rss/";

std::vector<RssItemLine> makeItems(int n) {
    std::vector<RssItemLine> items;
    items.push_back({"Channel", kKey, "", "<p>about</p>", ""});
    char buf[128];
    for (int i = 1; i < n; ++i) {
        RssItemLine r;
        std::snprintf(buf, sizeof buf, "%sarticle/%06d.html", kKey.c_str(), i);
        r.link = buf;
        r.title = "\x90\x56\x82\xb5\x82\xa2\x83\x58\x83\x8c " + std::to_string(i);
        r.subject = "news";
        r.description =
            "<p>Line one of item " + std::to_string(i) + "\n<br>second line &amp; <a href=\"x\">more</a> &gt;</p>";
        std::snprintf(buf, sizeof buf, "2024-%02d-%02dT%02d:%02d:%02d+09:00", 1 + i % 12, 1 + i % 28, i % 24,
                      i % 60, (i * 7) % 60);
        r.date = buf;
        items.push_back(std::move(r));
    }
    return items;
}

StringList makeMarks(int n, const std::vector<RssItemLine>& items) {
    StringList marks;
    char buf[160];
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 1) {
            std::snprintf(buf, sizeof buf, "https://site%d.example.test/rss/item/%d\t2023/05/06 07:08:09\t", i % 97,
                          i);
        } else if (i / 2 + 1 < 1500 && static_cast<size_t>(i / 2 + 1) < items.size()) {
            // a read item of the feed; every third one dated earlier
            std::snprintf(buf, sizeof buf, "%s\t%s\t", items[static_cast<size_t>(i / 2 + 1)].link.c_str(),
                          i % 3 == 0 ? "2000/01/01 00:00:00" : "2030/01/01 00:00:00");
        } else {
            std::snprintf(buf, sizeof buf, "%sold/%06d.html\t2022/01/01 00:00:00\t", kKey.c_str(), i);
        }
        marks.add(buf);
    }
    return marks;
}

void BM_BuildRssListRows(benchmark::State& state) {
    const auto items = makeItems(2000);
    const StringList marks = makeMarks(10000, items);
    size_t rows = 0;
    int pruned = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StringList work = marks;
        state.ResumeTiming();
        RssListFill fill = BuildRssListRows(items, work, kKey);
        rows = fill.rows.size();
        pruned = fill.pruned;
        benchmark::DoNotOptimize(fill);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["pruned"] = pruned;
}

}  // namespace

BENCHMARK(BM_BuildRssListRows)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
