// A real Qt WebEngine tab: opening a 1000-post thread (about 350 KB of
// generated HTML, written as header, stored posts and footer) until its last
// post is in the document, adding 10 new posts to the open document, and
// opening a thread of 20,000 posts (about 8 MB) the same way.
// Wall-clock times: most of the work happens in the engine's own processes.
#include "view/browser/WebEngineBrowser.h"

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "PageIdle.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <unistd.h>

#include <memory>
#include <string>

namespace {

constexpr int kPosts = 1000;
// Only a bound on a hang: a busy machine takes far longer than an idle one
// to lay out 20,000 posts, and the time is what is measured, not this.
constexpr int kWaitMs = 120000;

// One post as the skin gives it: name, mail, date and ID line, then a body of
// Shift_JIS text with an anchor and a web address.
std::string post(int n) {
    std::string s = "<dl><dt><a name=\"" + std::to_string(n) + "\"></a><a href=\"menu:" + std::to_string(n) +
                    "\">" + std::to_string(n) + "</a> \x96\xbc\x96\xb3\x82\xb5\x82\xb3\x82\xf1"  // 名無しさん
                    " <a href=\"mailto:sage\">sage</a> 2008/04/12 01:36:13 "
                    "<a href=\"ID:Ab" + std::to_string(n % 97) + "Cd\" target=_blank>ID:</a>Ab" +
                    std::to_string(n % 97) + "Cd</dt><dd>";
    if (n > 1)
        s += "<a href=\"http://h.example/test/read.cgi/news/1000000001/" + std::to_string(n - 1) +
             "\" target=\"_blank\">&gt;&gt;" + std::to_string(n - 1) + "</a><br>";
    for (int i = 0; i < 2; ++i) s += "\x82\xb1\x82\xea\x82\xcd\x96\x7b\x95\xb6\x82\xc5\x82\xb7\x81\x42";  // これは本文です。
    s += "<br><a href=\"http://www.example.com/page" + std::to_string(n) + ".html\" target=\"_blank\">"
         "http://www.example.com/page" + std::to_string(n) + ".html</a></dd></dl>\r\n";
    return s;
}

const std::string& header() {
    static const std::string h =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
        "<title>\x83\x58\x83\x8c\x83\x62\x83\x68</title>"  // スレッド
        "<style>body{font-family:sans-serif} dd{margin-bottom:1em}</style></head><body>\r\n";
    return h;
}

std::string postsUpTo(int last) {
    std::string s;
    for (int n = 1; n <= last; ++n) s += post(n);
    return s;
}

const std::string& storedPosts() {
    static const std::string posts = postsUpTo(kPosts);
    return posts;
}

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the anchor of post n is in the document.
bool waitForPost(WebEngineBrowser& b, int n) {
    if (!b.processPending(kWaitMs)) return false;
    for (int tries = 0; tries < kWaitMs; ++tries) {
        bool done = false;
        bool found = false;
        b.page()->runJavaScript(benchsupport::postWrittenScript(n), QWebEngineScript::ApplicationWorld,
                                [&](const QVariant& v) {
                                    found = v.toBool();
                                    done = true;
                                });
        while (!done) spin(1);
        if (found) return true;
        spin(1);
    }
    return false;
}

std::unique_ptr<WebEngineBrowser> makeTab() {
    auto b = std::make_unique<WebEngineBrowser>();
    b->resize(1024, 768);
    b->show();
    b->navigate(kBlankPageUrl);
    b->processPending(kWaitMs);
    return b;
}

void openThread(WebEngineBrowser& b) {
    b.openDocument();
    b.write(header());
    b.write(storedPosts());
}

void BM_OpenThread1000(benchmark::State& state) {
    auto tab = makeTab();
    for (auto _ : state) {
        openThread(*tab);
        tab->write("</body></html>");
        tab->closeDocument();
        if (!waitForPost(*tab, kPosts)) {
            state.SkipWithError("the last post never arrived");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(header().size() + storedPosts().size()));
    state.counters["html_kb"] = static_cast<double>(header().size() + storedPosts().size()) / 1024.0;
}
BENCHMARK(BM_OpenThread1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AppendTenNewPosts(benchmark::State& state) {
    auto tab = makeTab();
    for (auto _ : state) {
        state.PauseTiming();
        openThread(*tab);  // kept open, as a renew that appends leaves it
        waitForPost(*tab, kPosts);
        state.ResumeTiming();
        for (int n = kPosts + 1; n <= kPosts + 10; ++n) tab->write(post(n));
        if (!waitForPost(*tab, kPosts + 10)) {
            state.SkipWithError("the new posts never arrived");
            break;
        }
    }
}
BENCHMARK(BM_AppendTenNewPosts)->Unit(benchmark::kMillisecond)->UseRealTime();

// A thread of 20,000 posts (about 12 MB of HTML) written as one text, as the
// display worker hands over the stored posts.
void BM_OpenThread20000(benchmark::State& state) {
    constexpr int kBig = 20000;
    const std::string posts = postsUpTo(kBig);
    auto tab = makeTab();
    for (auto _ : state) {
        tab->openDocument();
        tab->write(header());
        tab->write(posts);
        tab->write("</body></html>");
        tab->closeDocument();
        if (!waitForPost(*tab, kBig)) {
            state.SkipWithError("the last post never arrived");
            break;
        }
    }
    state.counters["html_kb"] = static_cast<double>(header().size() + posts.size()) / 1024.0;
}
BENCHMARK(BM_OpenThread20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::prepareOffscreenBrowser();
    registerBrowserScheme();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
