// Rendering speed: a 1000-post thread (about 350 KB of .dat with names,
// trips, IDs and BE parts, quotes, anchors, server anchor links, addresses
// and image addresses) rendered to its post HTML with the built-in skin and
// 50 hiding rules, chains and thumbnails on, beside a plain split of the
// same lines into their fields. The goal is under 10 ms a render; the
// ratio of the two speeds is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "BenchDataRoot.h"
#include "BenchRatio.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/SecretStore.h"
#include "platform/files/StringList.h"
#include "shared/settings/Settings.h"
#include "shared/files/Skin.h"
#include "view/popup/PopupHtml.h"
#include "view/render/PostRenderer.h"

namespace {

// Shift_JIS pieces of posts.
const char* const kNames[] = {
    "\x96\xbc\x96\xb3\x82\xb5\x82\xb3\x82\xf1\x81\x97\x82\xa8\x95\xa0\x82\xa2\x82\xc1\x82\xcf\x82\xa2\x81\x42",  // 名無しさん＠お腹いっぱい。
    "\x95\x97\x90\x81\x82\xaf\x82\xce\x96\xbc\x96\xb3\x82\xb5",  // 風吹けば名無し
    "\x83\x8c\x83\x82\x83\x93\x83\x5e\x83\x93",                  // レモンタン
};
// In Shift_JIS the second byte of ソ and 表 is 0x5C, the same value as an ASCII backslash. Several
// of these sentences hold one of them, so code that reads the text byte by byte instead of by
// character could mistake half a character for an escape.
const char* const kSentences[] = {
    "\x8d\xa1\x93\xfa\x82\xcd\x89\x4a\x82\xaa\x8d\x7e\x82\xc1\x82\xc4\x82\xa2\x82\xe9\x82\xcc\x82\xc5\x89\xc6\x82\xc5\x82\xe4\x82\xc1\x82\xad\x82\xe8\x82\xb5\x82\xdc\x82\xb7",  // 今日は雨が降っているので家でゆっくりします
    "\x83\x5c\x81\x5b\x83\x58\x82\xcd\x82\xc7\x82\xb1\x81\x48",  // ソースはどこ？
    "\x82\xed\x82\xa9\x82\xe9",  // わかる
    "\x82\xbb\x82\xea\x82\xcd\x88\xe1\x82\xa4\x82\xc6\x8e\x76\x82\xa4\x82\xaf\x82\xc7\x82\xc8",  // それは違うと思うけどな
    "\x83\x8f\x83\x8d\x83\x5e",  // ワロタ
    "\x96\x7b\x93\x96\x82\xc9\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4\x82\xb2\x82\xb4\x82\xa2\x82\xdc\x82\xb5\x82\xbd",  // 本当にありがとうございました
    "\x83\x5c\x83\x74\x83\x67\x82\xcc\x95\x5c\x8e\xa6\x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xa2",  // ソフトの表示がおかしい
    "\x93\x8c\x8b\x9e\x93\x73\x82\xcc\x90\x6c\x82\xcd\x82\xc7\x82\xa4\x8e\x76\x82\xa4\x81\x48",  // 東京都の人はどう思う？
    "\x82\xbe\x82\xc1\x82\xbd\x82\xe7\x8e\xa9\x95\xaa\x82\xc5\x8e\x8e\x82\xb5\x82\xc4\x82\xdd\x82\xea\x82\xce\x82\xa2\x82\xa2\x82\xb6\x82\xe1\x82\xf1",  // だったら自分で試してみればいいじゃん
};
const char* const kWeekdays[] = {"\x8c\x8e", "\x89\xce", "\x90\x85", "\x96\xd8", "\x8b\xe0", "\x93\x79", "\x93\xfa"};
// Two addresses lack the leading h, as posters often write them. The hosts video.example.com and
// imgur.example.com also stand in the word rules of makeRules, so changing them here stops those
// rules from matching.
const char* const kUrls[] = {
    "http://www.example.co.jp/news/20230601/article.html",
    "ttp://blog.example.net/archives/12345.html",
    "https://img.example.com/u/a1b2c3d4e5.jpg",
    "ttps://video.example.com/watch?v=Ab3dE5gH7jK",
    "http://imgur.example.com/xYz123.png",
};
// 64 characters: an index % 62 stays within the letters and digits, as for IDs, while % 64 also
// reaches "+" and "/", as for trips.
constexpr char kIdChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

template <size_t N>
const char* pick(std::mt19937& rng, const char* const (&arr)[N])
{
    return arr[rng() % N];
}

struct GeneratedThread {
    std::vector<std::string> lines;
    std::vector<std::string> ids;
    // The size of each line plus one for its line end. Both BM_RenderThread and BM_SplitFields
    // report their speed from this figure, which keeps the two comparable.
    size_t bytes = 0;
};

// Gives the same thread on every run: the seed is fixed, and plain remainders are used because the
// standard distributions may differ between libraries. Each draw moves the generator on, so an
// added, removed or reordered rng() call changes everything generated after it.
GeneratedThread makeThread(int posts)
{
    std::mt19937 rng(7);
    GeneratedThread t;
    std::vector<std::string> posters;  // IDs that post many times
    for (int i = 0; i < 120; ++i) {
        std::string id;
        for (int k = 0; k < 8; ++k) id.push_back(kIdChars[rng() % 62]);
        id += (rng() % 2) ? "0" : "P";
        posters.push_back(id);
    }
    t.ids = posters;
    char buf[256];
    for (int n = 1; n <= posts; ++n) {
        std::string line;
        line.reserve(420);
        if (rng() % 10 < 8) {
            line += pick(rng, kNames);
        } else {
            // The trip sits outside the bold name: </b> closes the bold before the mark, and the
            // <b> after the ten characters opens it again.
            line += "\x96\xbc\x96\xb3\x82\xb5 </b>\x81\x9f";  // 名無し </b>◆
            for (int i = 0; i < 10; ++i) line.push_back(kIdChars[rng() % 64]);
            line += " <b>";
        }
        line += "<>";
        if (rng() % 10 < 6) line += "sage";
        line += "<>";
        // A new day starts every 100 posts, so 1000 posts end on day 11, and the dates stay within
        // June up to post 2999. Post 250 gets day 3 and the time 14:10:10.50.
        const int day = 1 + n / 100;
        std::snprintf(buf, sizeof buf, "2023/06/%02d(%s) %02d:%02d:%02d.%02d ID:", day, kWeekdays[(day + 1) % 7],
                      (n / 4) % 24, n % 60, (n * 7) % 60, n % 100);
        line += buf;
        line += posters[rng() % posters.size()];
        if (rng() % 6 == 0) line += " BE:123456789-2BP(1000)";
        line += "<> ";
        // Three posts in ten get a linked anchor. The second draw is made only when the first
        // fails, so about 14 in 100 (0.7 x 0.2) get a plain one. Post 1 gets neither, and n > 1
        // also keeps the remainder by n - 1 from dividing by zero. Targets run from 1 to n - 1, so
        // an anchor points only to an earlier post; post 2 can name only post 1.
        if (n > 1 && rng() % 10 < 3) {
            const int to = 1 + static_cast<int>(rng() % static_cast<unsigned>(n - 1));
            std::snprintf(buf, sizeof buf,
                          "<a href=\"../test/read.cgi/news/1687230000/%d\" rel=\"noopener noreferrer\" "
                          "target=\"_blank\">&gt;&gt;%d</a> <br> ",
                          to, to);
            line += buf;
        } else if (n > 1 && rng() % 10 < 2) {
            const int to = 1 + static_cast<int>(rng() % static_cast<unsigned>(n - 1));
            line += "&gt;&gt;" + std::to_string(to) + " <br> ";
        }
        const int sentences = 5 + static_cast<int>(rng() % 8);
        for (int i = 0; i < sentences; ++i) {
            if (i) line += " <br> ";
            if (rng() % 8 == 0) line += "&gt; ";
            line += pick(rng, kSentences);
        }
        if (rng() % 8 == 0) {
            line += " <br> ";
            line += pick(rng, kUrls);
        }
        // The fourth and last separator of the line. What follows it is the title, filled in for
        // the first post and empty for the others, so every line splits into five pieces.
        line += " <>";
        if (n == 1)
            line += "\x81\x79\x91\xac\x95\xf1\x81\x7a\x90\x56\x82\xb5\x82\xa2\x83\x58\x83\x8c\x83\x62\x83\x68";  // 【速報】新しいスレッド
        // The size has to be read before the line is moved into the list, since a moved-from
        // string has no defined length.
        t.bytes += line.size() + 1;
        t.lines.push_back(std::move(line));
    }
    return t;
}

// 50 rules of every field, some of which hit this thread.
StringList makeRules(const GeneratedThread& t)
{
    StringList rules;
    std::mt19937 rng(11);
    for (int i = 0; i < 25; ++i) {
        // The first four rules take the IDs of posters 0, 7, 14 and 21, so they name real posters.
        // The other 21 are random but have the same nine characters as a real ID, which is eight
        // drawn ones and a final "0" or "P".
        std::string id;
        if (i < 4) {
            id = t.ids[static_cast<size_t>(i * 7)];
        } else {
            for (int k = 0; k < 9; ++k) id.push_back(kIdChars[rng() % 62]);
        }
        // A rule is its text, a field number and a last number, parted by tabs. The field is 2 for
        // IDs, and further down 0 for names, 1 for mail and 3 for words in the body.
        rules.add(id + "\t2\t" + std::to_string(i % 3));
    }
    // Some literals are split after \x9f because a hex escape takes in every hex digit that
    // follows it: joined to "abcXYZ" it would swallow "abc". "QwErTy" needs no split, as Q is not
    // a hex digit. The loop bounds below are written out as numbers and must match the lengths of
    // these arrays.
    const char* names[] = {"\x81\x9fQwErTy", "\x83\x8c\x83\x82\x83\x93\x83\x5e\x83\x93\x81\x9f", "fusianasan", "\x81\x9f" "abcXYZ",
                           "\x8a\xc7\x97\x9d\x90\x6c", "\x83\x65\x83\x58\x83\x67", "nanashi", "\x81\x9f" "0123456789",
                           "\x8c\xa9\x82\xc4\x82\xe9", "\x82\xa0\x82\xa0\x82\xa0"};
    for (int i = 0; i < 10; ++i) rules.add(std::string(names[i]) + "\t0\t" + std::to_string(i % 2));
    const char* mails[] = {"ageage", "fusianasan", "!ninja", "sage!", "mail@example.com"};
    for (int i = 0; i < 5; ++i) rules.add(std::string(mails[i]) + "\t1\t0");
    const char* words[] = {"video.example.com",  // hits now and then
                           "imgur.example.com",  // hits now and then
                           "\x8e\x80\x82\xcb", "\x83\x4a\x83\x58", "\x82\xa4\x82\xf1\x82\xb1", "\x83\x41\x83\x5a",
                           "\x94\x6e\x8e\xad", "\x83\x4e\x83\x5a", "spam.example", "\x8d\x72\x82\xe7\x82\xb5"};
    for (int i = 0; i < 10; ++i) rules.add(std::string(words[i]) + "\t3\t" + std::to_string(i % 3));
    return rules;
}

// Members are destroyed in reverse order, so the model goes before the temporary folder it was set
// up on. The thread pointer is not owned here.
struct Setup {
    QTemporaryDir root;
    std::unique_ptr<TCh2Object> model;
    TCh2Thread* thread = nullptr;
    GeneratedThread generated;

    Setup()
    {
        setenv("ZAVEL2_SECRETS", "file", 1);
        // The settings are reset first, because the steps below change Cfg and have to be in place
        // before the model is made and the thread rendered.
        resetSettings();
        const std::string base = QDir(root.path()).absolutePath().toStdString() + "/";
        benchsupport::useDataRoot(base);
        Cfg.SkinPath = std::string(ZAVEL2_SOURCE_DIR) + "/resources/skin/";
        if (!LoadSkin(kBuiltinSkinName)) std::fprintf(stderr, "built-in skin not found\n");
        Cfg.Frm_C.ImageThumbnail = true;
        Cfg.Zavel.ZavelChain = true;

        generated = makeThread(1000);
        model = std::make_unique<TCh2Object>();
        model->SelectNet(model->NetList[0]->Name);
        model->PostRuleLines = makeRules(generated);
        installThreadRenderer();
        TCh2Board* board = TCh2Board::Create("http://hayabusa.2ch.net/news/", "News", "Cat", model->NetList[0].get());
        // The same board and thread key as in the links that makeThread writes, so those anchors
        // lead to posts of this thread.
        thread = TCh2Thread::Create("http://hayabusa.2ch.net/news/dat/1687230000.dat", board);
        for (const std::string& l : generated.lines) thread->DatLines.add(l);
        thread->DatFormat = 0;
        thread->FieldCount = 4;
        thread->PostCount = thread->DatLines.count();
    }
};

// Builds the data on the first call and hands the same object to every benchmark. That first call
// has to come after main has made its QCoreApplication.
Setup& setup()
{
    static Setup s;
    return s;
}

void BM_RenderThread(benchmark::State& state)
{
    Setup& s = setup();
    size_t html = 0;
    for (auto _ : state) {
        s.thread->RenderLines(1, s.thread->DatLines);
        benchmark::DoNotOptimize(s.thread->PostHtml.count());
    }
    // held_bytes: what the rendered posts keep in memory while the thread is
    // open (their strings' room), against html_bytes, their text.
    size_t held = 0;
    // Runs after the timed loop, so the counting costs the result nothing. Capacity can exceed
    // size, and the difference is room that the strings hold without using it.
    for (const std::string& h : s.thread->PostHtml.lines()) {
        html += h.size();
        held += h.capacity();
    }
    state.counters["held_bytes"] = static_cast<double>(held);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.generated.bytes));
    state.counters["posts"] = static_cast<double>(s.thread->PostHtml.count());
    state.counters["html_bytes"] = static_cast<double>(html);
}

// The reference: every line split into its fields at "<>", nothing more.
void BM_SplitFields(benchmark::State& state)
{
    Setup& s = setup();
    std::vector<std::string_view> fields;
    // Room for more than the five fields of a line, and clear() keeps it, so the timed loop does
    // not allocate for the list.
    fields.reserve(8);
    for (auto _ : state) {
        size_t count = 0;
        for (const std::string& line : s.thread->DatLines.lines()) {
            fields.clear();
            std::string_view rest(line);
            // Each field is a view into the stored line, so no text is copied. The piece after the
            // last separator is added behind the loop, so a line without any "<>" still counts as
            // one field.
            for (size_t p = rest.find("<>"); p != std::string_view::npos; p = rest.find("<>")) {
                fields.push_back(rest.substr(0, p));
                rest.remove_prefix(p + 2);
            }
            fields.push_back(rest);
            count += fields.size();
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.generated.bytes));
}

// A hover popup of 30 posts (a range such as ">>971-1000"): its page built
// from the stored lines. The goal is under 0.5 ms.
void BM_PopupHtml30(benchmark::State& state)
{
    Setup& s = setup();
    std::string numbers;
    // Gives "971,972," and so on up to "1000,", with a comma after the last number too. The thread
    // must hold at least 1000 posts for all 30 to exist.
    for (int n = 971; n <= 1000; ++n) numbers += std::to_string(n) + ",";
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string html = MakePopupHtml(*s.thread, numbers);
        bytes = html.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["html_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_RenderThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopupHtml30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitFields)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("thread log: %zu bytes, %zu posts, %d hiding rules\n", setup().generated.bytes,
                setup().generated.lines.size(), setup().model->PostRuleLines.count());
    // The two names must equal those of the functions registered above, as the speeds to compare
    // are looked up by them.
    const int rc = benchratio::run(argc, argv, "BM_RenderThread", "BM_SplitFields");
    // Taken out here, before the static Setup is destroyed at exit.
    setThreadRenderer(nullptr);
    return rc;
}
