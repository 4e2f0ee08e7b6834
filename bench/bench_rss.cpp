// Feed list fill speed: BuildRssListRows for a feed of 2,000 items against
// 10,000 read marks (goal: under 50 ms). Half the marks belong to the feed's
// site: 1,500 of them match items (some dated earlier, so "updated"), the
// rest are of items gone from the feed and get pruned; the other half are of
// other sites.
//
// Feed reading speed: charset detection, conversion to Shift_JIS, XML
// reading and the walk (ParseRssBody) of a generated RSS 2.0 feed in UTF-8
// and an RSS 1.0 feed in EUC-JP, 1 MB and 4 MB each (goal: under 100 ms for
// 1 MB, and 4 MB within 4.5 times the 1 MB time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "rss/RssFeed.h"
#include "rss/RssReadMarks.h"
#include "shared/text/Jconvert.h"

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

// An RSS 2.0 feed in UTF-8 of about megabytes MB: Japanese titles,
// descriptions with markup in CDATA, categories and dates.
std::string makeRss20Utf8(int megabytes) {
    const size_t target = static_cast<size_t>(megabytes) << 20;
    std::string feed =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
        "<title>ベンチマーク用の日記</title><link>https://blog.example.test/</link>"
        "<description>生成されたフィード</description>\n";
    feed.reserve(target + 1024);
    char buf[160];
    for (int i = 1; feed.size() < target; ++i) {
        std::snprintf(buf, sizeof buf, "https://blog.example.test/entry/%07d.html", i);
        feed += "<item><title>今日の出来事 その";
        feed += std::to_string(i);
        feed += " &amp;amp; 雑記</title><link>";
        feed += buf;
        feed += "</link><category>日記</category><description><![CDATA[<p>朝から雨が降っていました。"
                "傘を持って出かけ、駅前の本屋で新しい小説を買いました。<br>夜は友人と食事。</p>]]>"
                "</description>";
        std::snprintf(buf, sizeof buf, "<pubDate>Sat, %02d Mar 2024 %02d:%02d:00 +0900</pubDate></item>\n",
                      1 + i % 28, i % 24, i % 60);
        feed += buf;
    }
    feed += "</channel></rss>\n";
    return feed;
}

// An RSS 1.0 feed in EUC-JP of about megabytes MB: the channel with its
// item list, an image block, the items with Dublin Core dates and subjects.
std::string makeRss10EucJp(int megabytes) {
    const size_t target = static_cast<size_t>(megabytes) << 20;
    // Built in Shift_JIS and converted, piece by piece.
    auto euc = [](const char* utf8) { return sjis2euc(utf8ToSjis(utf8)); };
    const std::string title = euc("番組表：ニュースと天気予報 第");
    const std::string desc = euc("全国の天気と今日の出来事をお伝えします。出演者は司会と解説委員の二人です。");
    const std::string subject = euc("報道");
    std::string feed =
        "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel rdf:about=\"https://tv.example.test/\"><title>" +
        euc("番組表") + "</title><link>https://tv.example.test/</link><description>" + euc("今週の番組") +
        "</description><items><rdf:Seq><rdf:li rdf:resource=\"https://tv.example.test/p/1\"/></rdf:Seq></items>"
        "</channel><image><title>logo</title><link>https://tv.example.test/</link></image>\n";
    feed.reserve(target + 1024);
    char buf[200];
    for (int i = 1; feed.size() < target; ++i) {
        std::snprintf(buf, sizeof buf, "https://tv.example.test/program/%07d", i);
        feed += "<item rdf:about=\"";
        feed += buf;
        feed += "\"><title>" + title + std::to_string(i) + "</title><link>" + buf + "</link><description>" + desc +
                "</description><dc:subject>" + subject + "</dc:subject>";
        std::snprintf(buf, sizeof buf, "<dc:date>2024-03-%02dT%02d:%02d:00+09:00</dc:date></item>\n", 1 + i % 28,
                      i % 24, i % 60);
        feed += buf;
    }
    feed += "</rdf:RDF>\n";
    return feed;
}

void runParse(benchmark::State& state, const std::string& feed) {
    size_t records = 0;
    for (auto _ : state) {
        std::vector<RssItemLine> items = ParseRssBody(feed);
        records = items.size();
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * feed.size()));
    state.counters["records"] = static_cast<double>(records);
    state.counters["MB"] = static_cast<double>(feed.size()) / (1 << 20);
}

void BM_ParseRss20Utf8(benchmark::State& state) {
    const std::string feed = makeRss20Utf8(static_cast<int>(state.range(0)));
    runParse(state, feed);
}

void BM_ParseRss10EucJp(benchmark::State& state) {
    const std::string feed = makeRss10EucJp(static_cast<int>(state.range(0)));
    runParse(state, feed);
}

}  // namespace

BENCHMARK(BM_BuildRssListRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRss20Utf8)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRss10EucJp)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
