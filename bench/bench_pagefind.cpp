// The thread view's find bar and the rendering timing test on a real Qt
// WebEngine tab:
// - the first hit of the find bar in a thread of 1000 posts and of 20,000
//   posts, from the search asked for until the hit is selected and in view
//   (the word stands in the middle post and in the last one), in the
//   document the thread view writes: posts in groups of kPostsPerGroup that
//   the engine lays out only when they come into view;
// - the next hit (Enter again in the find bar): from the word's first post
//   to its second, 250 to 750 of 1000 posts and 1000 to 10000 of 20,000;
//   idle_ms: from the hit until the page's first whole idle period;
// - the timing test of an Alt-held open writing the 1000-post thread's HTML
//   (as test.dat) into the tab, with the figure it shows itself.
// Wall-clock times: most of the work happens in the engine's own processes.
#include "view/browser/ThreadBrowserTab.h"
#include "view/browser/WebEngineBrowser.h"
#include "view/find/PageFind.h"
#include "view/render/PostContainment.h"
#include "view/thread/TThBrowsing.h"

#include "PageIdle.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int kWaitMs = 60000;
// A word that no other post holds (Shift_JIS "目印").
const std::string kWord = "\x96\xda\x88\xf3";

std::string post(int n, bool marked) {
    std::string s = "<dl><dt><a name=\"" + std::to_string(n) + "\"></a><a href=\"menu:" + std::to_string(n) +
                    "\">" + std::to_string(n) + "</a> \x96\xbc\x96\xb3\x82\xb5\x82\xb3\x82\xf1"  // 名無しさん
                    " <a href=\"mailto:sage\">sage</a> 2008/04/12 01:36:13 ID:Ab" + std::to_string(n % 97) +
                    "Cd</dt><dd>";
    if (n > 1)
        s += "<a href=\"http://h.example/test/read.cgi/news/1000000001/" + std::to_string(n - 1) +
             "\" target=\"_blank\">&gt;&gt;" + std::to_string(n - 1) + "</a><br>";
    for (int i = 0; i < 2; ++i) s += "\x82\xb1\x82\xea\x82\xcd\x96\x7b\x95\xb6\x82\xc5\x82\xb7\x81\x42";  // これは本文です。
    if (marked) s += " " + kWord;
    s += "<br><a href=\"http://www.example.com/page" + std::to_string(n) + ".html\" target=\"_blank\">"
         "http://www.example.com/page" + std::to_string(n) + ".html</a></dd></dl>\r\n";
    return s;
}

// groupTag: the tab's post-group tag, "" for posts without groups; the
// word stands in the posts marked and marked2 (0: none).
std::string threadHtml(int posts, int marked, const std::string& groupTag, int marked2) {
    std::string s =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
        "<style>body{font-family:sans-serif} dd{margin-bottom:1em}</style></head><body>\r\n";
    PostGroups groups(groupTag, true);
    for (int n = 1; n <= posts; ++n) {
        std::string p = post(n, n == marked || n == marked2);
        p.resize(p.size() - 2);  // the groups end each post with CR LF
        groups.add(s, p, n);
    }
    groups.finish(s);
    return s + "</body></html>";
}

std::string threadHtml(int posts, int marked, const std::string& groupTag = {}) {
    return threadHtml(posts, marked, groupTag, 0);
}

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::unique_ptr<WebEngineBrowser> makeTab() {
    auto b = std::make_unique<WebEngineBrowser>();
    b->resize(1024, 768);
    b->show();
    b->navigate(kBlankPageUrl);
    b->processPending(kWaitMs);
    return b;
}

void showThread(WebEngineBrowser& b, const std::string& html) {
    b.openDocument();
    b.write(html);
    b.closeDocument();
    b.processPending(kWaitMs);
}

QVariant evaluate(WebEngineBrowser& b, const QString& script) {
    auto result = std::make_shared<std::optional<QVariant>>();  // outlives a late answer
    b.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [result](const QVariant& v) { *result = v; });
    for (int waited = 0; !result->has_value() && waited < kWaitMs; ++waited) spin(1);
    return result->value_or(QVariant());
}

// One search from the last hit (from the top after ResetFindBookmark);
// true when it found the word.
bool findNext(WebEngineBrowser& b) {
    bool done = false;
    bool found = false;
    FindInBrowserPage(kWord, &b, 0, static_cast<int>(kWord.size()), [&](bool hit) {
        found = hit;
        done = true;
    });
    for (int waited = 0; !done && waited < kWaitMs; ++waited) spin(1);
    return found;
}

bool findOnce(WebEngineBrowser& b) {
    ResetFindBookmark();
    return findNext(b);
}

void findFirstHit(benchmark::State& state, int posts) {
    const int marked = static_cast<int>(state.range(0)) == 0 ? posts / 2 : posts;
    auto tab = makeTab();
    showThread(*tab, threadHtml(posts, marked, tab->postGroupTag()));
    for (auto _ : state) {
        // Each search starts with the view at the top, as after opening.
        state.PauseTiming();
        tab->setScrollTop(0);
        tab->processPending(kWaitMs);
        state.ResumeTiming();
        if (!findOnce(*tab)) {
            state.SkipWithError("the word was not found");
            break;
        }
    }
    state.counters["hit_post"] = marked;
}

// The next hit: the word's first post found from the top, then (timed) the
// second one, and then how long the page goes on laying out afterwards.
void findNextHit(benchmark::State& state, int posts, int first, int second) {
    auto tab = makeTab();
    showThread(*tab, threadHtml(posts, first, tab->postGroupTag(), second));
    double idle = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tab->setScrollTop(0);
        tab->processPending(kWaitMs);
        benchsupport::pageIdleAfter(*tab, kWaitMs);
        const bool firstFound = findOnce(*tab);
        benchsupport::pageIdleAfter(*tab, kWaitMs);
        state.ResumeTiming();
        if (!firstFound || !findNext(*tab)) {
            state.SkipWithError("the word was not found twice");
            break;
        }
        state.PauseTiming();
        // How long the page goes on working once the hit is shown: until
        // its first whole idle period (what it draws and lays out for the
        // hit included).
        const double busy = benchsupport::pageIdleAfter(*tab, kWaitMs);
        if (busy < 0) {
            state.SkipWithError("the page never fell idle");
            break;
        }
        idle += busy;
        const bool inView = evaluate(*tab, QStringLiteral("(function () { var a = document.getElementsByName('%1')[0];"
                                                          " var r = a.getBoundingClientRect();"
                                                          " return r.bottom > 0 && r.top < window.innerHeight; })()")
                                               .arg(second))
                                .toBool();
        if (!inView) {
            state.SkipWithError("the second hit is not in view");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["idle_ms"] = benchmark::Counter(idle, benchmark::Counter::kAvgIterations);
    state.counters["from_post"] = first;
    state.counters["to_post"] = second;
}

void BM_FindNextHit1000(benchmark::State& state) { findNextHit(state, 1000, 250, 750); }
BENCHMARK(BM_FindNextHit1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FindNextHit20000(benchmark::State& state) { findNextHit(state, 20000, 1000, 10000); }
BENCHMARK(BM_FindNextHit20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A script's round trip alone, for scale: the page's answer to a step that
// does nothing but read the scroll offset.
void BM_ScriptRoundTrip(benchmark::State& state) {
    auto tab = makeTab();
    showThread(*tab, threadHtml(1000, 0));
    for (auto _ : state) {
        tab->setScrollTop(0);
        tab->processPending(kWaitMs);
    }
}
BENCHMARK(BM_ScriptRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindFirstHit1000(benchmark::State& state) { findFirstHit(state, 1000); }
BENCHMARK(BM_FindFirstHit1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindFirstHit20000(benchmark::State& state) { findFirstHit(state, 20000); }
BENCHMARK(BM_FindFirstHit20000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The tab the timing test writes into.
class BenchTab : public ThreadBrowserTab {
public:
    explicit BenchTab(WebEngineBrowser* b) : b_(b) {}
    TCh2Thread* thread() const override { return nullptr; }
    void setThread(TCh2Thread*) override {}
    bool readingPlace(int& top, ReadingAnchor& anchor) const override
    {
        top = b_->scrollTop();
        anchor = b_->readingAnchor();
        return true;
    }
    int tabImage() const override { return 0; }
    void setTabImage(int) override {}
    void setCaption(const std::string&) override {}
    std::string locationUrl() const override { return b_->locationUrl(); }
    void activate() override {}
    void focusDocument() override {}
    Browser* browser() const override { return b_; }
    bool closed() const override { return false; }

private:
    WebEngineBrowser* b_;
};

void BM_TimingTest1000(benchmark::State& state) {
    const std::string path = QDir::tempPath().toStdString() + "/zavel2-bench-test.dat";
    std::ofstream(path, std::ios::binary) << threadHtml(1000, 0);
    auto tab = makeTab();
    auto handle = std::make_shared<BenchTab>(tab.get());
    double shown = 0;
    for (auto _ : state) {
        // The URL box holds the thread's address: the document is emptied first.
        TThBrowsing worker(handle, path, true);
        if (!worker.loaded()) {
            state.SkipWithError("test.dat could not be read");
            break;
        }
        worker.start();
        worker.waitFor(kWaitMs);
        shown += static_cast<double>(worker.elapsedMs());
    }
    state.counters["shown_ms"] = benchmark::Counter(shown, benchmark::Counter::kAvgIterations);
    std::remove(path.c_str());
}
BENCHMARK(BM_TimingTest1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium's sandbox cannot run as root; a hand run as root needs it off.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    registerBrowserScheme();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
