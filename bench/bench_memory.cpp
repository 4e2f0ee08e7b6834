// The whole program's memory with open thread tabs: the main window with its
// real browser tabs, on the offscreen platform, opens threads of 1000 posts
// each from the local test server, each in a new tab (the first takes the
// place of the blank first page), and the proportional set size (PSS) of
// this process and every process below it (the browser engine's zygotes and
// renderers) is read from /proc/PID/smaps_rollup once 1, 10 and 30 thread
// tabs are open and every document is whole. Goal: under 25 MB for each
// further tab. The private pages are given beside PSS: PSS moves with what
// else runs on the machine (a library mapped by other programs too counts in
// part), the private pages do not.
//
// The program here is this benchmark: the window, the model and the browser
// engine as the program has them, plus the benchmark library and the test
// server's thread, which hold little. Without ZAVEL2_BENCH_FULL only 1 and 3
// tabs are opened, to keep a smoke run short.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineView>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "PageIdle.h"
#include "ProcessTree.h"
#include "mainwin/window/TFrmMain.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "server/TestBbsServer.h"
#include "shared/settings/Settings.h"
#include "view/thread/TFrmC.h"
#include "view/browser/WebEngineBrowser.h"

namespace {

using benchsupport::makeTemp;
using benchsupport::removeTree;
using benchsupport::pumpUntil;

constexpr int kPosts = 1000;
constexpr int kMaxTabs = 30;
constexpr int kWaitMs = 120000;
constexpr int kSettleMs = 1000;
constexpr const char* kBoard = "mem";

bool fullRun() { return !qEnvironmentVariableIsEmpty("ZAVEL2_BENCH_FULL"); }

QtMessageHandler previousHandler = nullptr;

// The offscreen platform's complaint about size hints, once per window, and
// the engine's start-up report say nothing about memory.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("propagateSizeHints")) ||
        (context.category && std::strcmp(context.category, "qt.webenginecontext") == 0))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

std::string threadKey(int t) { return std::to_string(1500000000 + t); }

// One post of a busy thread: a name, sage now and then, date and ID, and a
// body of a few lines with an anchor to an earlier post and now and then a
// web address (about 250 bytes).
std::string datLine(int thread, int n)
{
    static const std::string name = utf8ToSjis("名無しさん");
    static const std::string body1 = utf8ToSjis("これはベンチマーク用の書き込みです。");
    static const std::string body2 = utf8ToSjis("スレッドの表示にかかるメモリを量ります。");
    char date[80];
    std::snprintf(date, sizeof date, "2024/01/%02d(%s) %02d:%02d:%02d.%02d ID:Ab%03dCd", 1 + n % 28, "Mon",
                  n % 24, n % 60, (n * 7) % 60, n % 100, (n * 13 + thread) % 997);
    std::string line = name + "<>" + (n % 3 == 0 ? "sage" : "") + "<>" + date + "<> ";
    if (n > 1)
        line += "&gt;&gt;" + std::to_string(1 + (n * 31) % (n - 1)) + " <br> ";
    line += body1 + " <br> " + body2 + std::to_string(n);
    if (n % 10 == 0)
        line += " <br> http://www.example.com/page" + std::to_string(n) + ".html";
    line += " <>";
    if (n == 1)
        line += utf8ToSjis("メモリ計測スレッド") + std::to_string(thread);
    return line + "\n";
}

// The server's board: its list and kMaxTabs logs of kPosts posts each.
void writeSite(const std::string& site)
{
    const std::string board = site + kBoard + "/";
    ensureFolder(board + "dat");
    std::string subject;
    for (int t = 0; t < kMaxTabs; ++t) {
        std::string dat;
        for (int n = 1; n <= kPosts; ++n)
            dat += datLine(t, n);
        writeFileAtomic(board + "dat/" + threadKey(t) + ".dat", dat);
        subject += threadKey(t) + ".dat<>" + utf8ToSjis("メモリ計測スレッド") + std::to_string(t) + " (" +
                   std::to_string(kPosts) + ")\n";
    }
    writeFileAtomic(board + "subject.txt", subject);
}

// The data root: the server's board as one of the user's own boards, and
// enough other lines for start-up to take the board list as present.
void writeDataRoot(const std::string& root, const std::string& base)
{
    const std::string conf = root + "conf/";
    const std::string mainNet = conf + "2ちゃんねる/";
    ensureFolder(mainNet);
    // No update check and no information page: both would go outside.
    writeFileAtomic(conf + "Config.ini", "[Main]\r\nAutoUpdate=0\r\nInfomation=0\r\n");
    std::string boards = utf8ToSjis("【MyBoard】") + "\t0\r\n" + utf8ToSjis("メモリ計測") + "\t" + base + "/" +
                         kBoard + "/\r\n";
    for (int i = 0; i < 20; ++i)
        boards += "other" + std::to_string(i) + "\thttp://127.0.0.1:9/o" + std::to_string(i) + "/\r\n";
    writeFileAtomic(mainNet + "board.txt", boards);
}

struct Reading {
    int tabs = 0;
    proctree::TreeMemory memory;  // this process and those below it
    long ownKb = 0;               // this process alone
};

Reading readMemory(int tabs)
{
    Reading r;
    r.tabs = tabs;
    r.memory = proctree::treeMemory(getpid());
    r.ownKb = proctree::pssKb(getpid());
    return r;
}

double mb(long kb) { return static_cast<double>(kb) / 1024.0; }

// The window, the server and the tabs opened so far; lives from the first
// benchmark to the end of main.
class Session {
public:
    std::string temp = makeTemp("memory");
    std::unique_ptr<TestBbsServer> server;
    std::unique_ptr<TFrmMain> window;
    int threadTabs = 0;
    std::vector<Reading> readings;
    std::string error;

    Session()
    {
        writeSite(temp + "site/");
        server = std::make_unique<TestBbsServer>(temp + "site");
        if (!server->start()) {
            error = "the test server did not start";
            return;
        }
        writeDataRoot(temp + "data/", server->baseUrl());
        window = std::make_unique<TFrmMain>(temp + "data/");
        if (!window->EnvReady) {
            error = "the window refused the data root";
            return;
        }
        bool started = false;
        QObject::connect(window.get(), &TFrmMain::startupFinished, [&started] { started = true; });
        window->resize(1024, 768);
        window->show();
        if (!pumpUntil([&] { return started; }, kWaitMs)) {
            error = "the start-up work did not end";
            return;
        }
        // The first tab (the blank page) settles before the first reading.
        for (int i = 0; i < window->PaneC->pageCount(); ++i)
            if (ThreadBrowserTab* tab = window->PaneC->page(i))
                tab->browser()->processPending(kWaitMs);
        pumpFor(kSettleMs);
        readings.push_back(readMemory(0));
    }

    ~Session()
    {
        if (window) {
            window->close();
            window.reset();
        }
        if (server)
            server->stop();
        removeTree(temp);
    }

    // Opens the next thread in a new tab and waits until its document holds
    // every post. False with error set when it does not come.
    bool openNextThread()
    {
        const int t = threadTabs;
        const std::string url = server->url("/test/read.cgi/" + std::string(kBoard) + "/" + threadKey(t) + "/");
        const std::string datUrl = server->url("/" + std::string(kBoard) + "/dat/" + threadKey(t) + ".dat");
        Ch2Obj->OpenUrl(url, 1, true, false, false);
        TCh2Thread* thread = nullptr;
        const bool fetched = pumpUntil(
            [&] {
                thread = window->PaneC->GetActiveThread();
                return thread && thread->DatUrl == datUrl && thread->PostCount == kPosts && !ThreadBusy(*thread);
            },
            kWaitMs);
        if (!fetched) {
            error = "thread " + std::to_string(t) + " was not fetched whole";
            return false;
        }
        auto* browser = dynamic_cast<WebEngineBrowser*>(window->PaneC->GetActiveBrowser());
        if (!browser) {
            error = "the tab's browser is no web-engine browser";
            return false;
        }
        if (!browser->processPending(kWaitMs) || !documentHoldsPosts(*browser)) {
            error = "thread " + std::to_string(t) + " never showed all its posts";
            return false;
        }
        ++threadTabs;
        return true;
    }

    Reading read()
    {
        pumpFor(kSettleMs);
        Reading r = readMemory(threadTabs);
        readings.push_back(r);
        return r;
    }

    int viewerTabs() const { return window->PaneC->pageCount(); }

    // The active tab's whole document as the engine holds it now.
    QString activeDocumentHtml()
    {
        auto* b = dynamic_cast<WebEngineBrowser*>(window->PaneC->GetActiveBrowser());
        if (!b)
            return {};
        auto result = std::make_shared<std::optional<QString>>();  // outlives a late answer
        b->page()->runJavaScript(QStringLiteral("document.documentElement.outerHTML"),
                                 QWebEngineScript::ApplicationWorld,
                                 [result](const QVariant& v) { *result = v.toString(); });
        pumpUntil([&] { return result->has_value(); }, kWaitMs);
        return result->value_or(QString());
    }

    // The rendered posts of the thread in the active tab, in bytes.
    size_t activeThreadHtmlBytes() const
    {
        size_t bytes = 0;
        if (TCh2Thread* t = window->PaneC->GetActiveThread())
            for (int i = 0; i < t->PostHtml.count(); ++i)
                bytes += t->PostHtml[i].size();
        return bytes;
    }

private:
    // The last post has reached the page (as an element, or packed).
    static bool documentHoldsPosts(WebEngineBrowser& browser)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kWaitMs) {
            auto written = std::make_shared<std::optional<bool>>();  // outlives a late answer
            browser.page()->runJavaScript(benchsupport::postWrittenScript(kPosts), QWebEngineScript::ApplicationWorld,
                                          [written](const QVariant& v) { *written = v.toBool(); });
            if (!pumpUntil([&] { return written->has_value(); }, kWaitMs))
                return false;
            if (**written)
                return true;
            pumpFor(20);
        }
        return false;
    }
};

std::unique_ptr<Session>& session()
{
    static std::unique_ptr<Session> s;
    return s;
}

void BM_ThreadTabs(benchmark::State& state)
{
    const int wanted = static_cast<int>(state.range(0));
    if (!session())
        session() = std::make_unique<Session>();
    Session& s = *session();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const Reading before = s.readings.back();
    int opened = 0;
    for (auto _ : state) {
        while (s.threadTabs < wanted) {
            if (!s.openNextThread()) {
                state.SkipWithError(s.error.c_str());
                return;
            }
            ++opened;
        }
    }
    const Reading now = s.read();
    const int added = now.tabs - before.tabs;
    state.counters["tabs"] = now.tabs;
    state.counters["viewer_tabs"] = s.viewerTabs();
    state.counters["thread_html_kb"] = static_cast<double>(s.activeThreadHtmlBytes()) / 1024.0;
    state.counters["pss_mb"] = mb(now.memory.pssKb);
    state.counters["processes"] = now.memory.processes;
    state.counters["program_mb"] = mb(now.ownKb);
    state.counters["engine_mb"] = mb(now.memory.pssKb - now.ownKb);
    state.counters["private_mb"] = mb(now.memory.privateKb);
    if (added > 0) {
        state.counters["per_tab_mb"] = mb(now.memory.pssKb - before.memory.pssKb) / added;
        state.counters["per_tab_private_mb"] = mb(now.memory.privateKb - before.memory.privateKb) / added;
    }
    if (opened > 0)
        state.SetItemsProcessed(opened);
}

// The renderers below this process, by process id.
std::map<pid_t, long> rendererPss()
{
    std::map<pid_t, long> out;
    std::map<pid_t, std::string> kinds;
    const std::vector<proctree::Process> tree = proctree::processTree(getpid());
    for (const proctree::Process& p : tree)
        kinds[p.pid] = proctree::processKind(p, getpid());
    for (const proctree::Process& p : tree)
        if (kinds[p.pid] == "zygote" && kinds[p.parent] == "zygote")
            out[p.pid] = proctree::pssKb(p.pid);
    return out;
}

// Sum of the renderers that are not in before.
long newRenderersKb(const std::map<pid_t, long>& before)
{
    long kb = 0;
    for (const auto& [pid, pss] : rendererPss())
        if (!before.count(pid) && pss > 0)
            kb += pss;
    return kb;
}

bool loadAndWait(QWebEngineView& view, const QUrl& url)
{
    bool finished = false, ok = false;
    auto c = QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool good) {
        finished = true;
        ok = good;
    });
    view.load(url);
    pumpUntil([&] { return finished; }, kWaitMs);
    QObject::disconnect(c);
    return ok;
}

// For scale: the document of the last thread tab, taken from the engine and
// loaded as an ordinary page (a file) into a bare view of a profile of its
// own, page scripts off as in a thread tab. empty_renderer_mb
// is that view's renderer on an empty page, document_mb what the document
// adds to it; the thread tabs' per_tab_mb compares with their sum.
void BM_ReferenceLoadedPage(benchmark::State& state)
{
    if (!session() || !session()->error.empty() || session()->threadTabs == 0) {
        state.SkipWithError("no thread tab to take the document from");
        return;
    }
    const QString html = session()->activeDocumentHtml();
    const std::string folder = session()->temp + "reference/";
    ensureFolder(folder);
    writeFileAtomic(folder + "empty.html", "<html><head><meta charset=\"utf-8\"></head><body></body></html>");
    writeFileAtomic(folder + "thread.html", "<!-- saved -->" + html.toUtf8().toStdString());
    const auto before = rendererPss();
    long emptyKb = 0, fullKb = 0;
    for (auto _ : state) {
        QWebEngineProfile profile;  // off the record: nothing written to the home folder
        QWebEngineView view;
        auto page = std::make_unique<QWebEnginePage>(&profile);
        view.setPage(page.get());
        view.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        view.resize(1024, 768);
        view.show();
        if (!loadAndWait(view, QUrl::fromLocalFile(QString::fromStdString(folder + "empty.html")))) {
            state.SkipWithError("the empty page did not load");
            return;
        }
        pumpFor(kSettleMs);
        emptyKb = newRenderersKb(before);
        if (!loadAndWait(view, QUrl::fromLocalFile(QString::fromStdString(folder + "thread.html")))) {
            state.SkipWithError("the thread's page did not load");
            return;
        }
        pumpFor(kSettleMs);
        fullKb = newRenderersKb(before);
        view.setPage(nullptr);
    }
    state.counters["html_kb"] = static_cast<double>(html.size()) * 2 / 1024.0;
    state.counters["empty_renderer_mb"] = mb(emptyKb);
    state.counters["document_mb"] = mb(fullKb - emptyKb);
}

void printSummary()
{
    if (!session() || session()->readings.empty())
        return;
    const std::vector<Reading>& r = session()->readings;
    std::printf("\nWhole-program PSS (this process and %d below it at the end):\n",
                r.back().memory.processes - 1);
    for (size_t i = 0; i < r.size(); ++i) {
        std::printf("  %2d thread tabs: %8.1f MB (program %.1f, engine processes %.1f)", r[i].tabs,
                    mb(r[i].memory.pssKb), mb(r[i].ownKb), mb(r[i].memory.pssKb - r[i].ownKb));
        if (i > 0 && r[i].tabs > r[i - 1].tabs) {
            const int added = r[i].tabs - r[i - 1].tabs;
            std::printf("   %+.1f MB per further tab (private pages %+.1f MB)",
                        mb(r[i].memory.pssKb - r[i - 1].memory.pssKb) / added,
                        mb(r[i].memory.privateKb - r[i - 1].memory.privateKb) / added);
        }
        std::printf("\n");
    }
    for (const Reading& reading : r) {
        std::printf("  by kind of process at %2d tabs:", reading.tabs);
        for (const auto& [kind, kb] : reading.memory.kbByKind)
            std::printf("  %s x%d %.1f MB", kind.c_str(), reading.memory.countByKind.at(kind), mb(kb));
        std::printf("\n");
    }
    std::printf("  goal: under 25 MB per further tab\n");
    if (!fullRun())
        std::printf("  ZAVEL2_BENCH_FULL is not set: 1 and 3 tabs only (set it for 1, 10 and 30)\n");
}

}  // namespace

int main(int argc, char** argv)
{
    benchsupport::prepareOffscreenBrowser();

    previousHandler = qInstallMessageHandler(quietMessages);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zavel2"));
    QApplication::setQuitOnLastWindowClosed(false);

    const std::vector<int> steps = fullRun() ? std::vector<int>{1, 10, 30} : std::vector<int>{1, 3};
    for (int tabs : steps) {
        benchmark::RegisterBenchmark("BM_ThreadTabs", BM_ThreadTabs)
            ->Arg(tabs)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::RegisterBenchmark("BM_ReferenceLoadedPage", BM_ReferenceLoadedPage)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    session().reset();
    return 0;
}
