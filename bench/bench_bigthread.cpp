// Very large threads in the whole program with its real browser tabs, on the
// offscreen platform (20,000 posts with ZAVEL2_BENCH_FULL set; a smoke run
// without it uses 2,000):
//   BM_OpenStored1000    a stored 1,000-post thread opened in a new tab
//                        (goal: 150 ms to drawn);
//   BM_FetchThread       a 20,000-post thread fetched from the local test
//                        server into a new tab (this also stores its log);
//   BM_OpenStored        the same thread opened again from its stored log,
//                        until its last post is in the document and the view
//                        is at the reading position (goal: 2 s);
//   BM_JumpToEnd         Ctrl+End pressed in that tab, as the reader presses
//                        it: until the view stands at the last post, then
//                        until the page has nothing left to do (settled_ms:
//                        its first whole idle period) (goal: the tab under
//                        300 MB then);
//   BM_ScrollBack        then Page Up five times, each waited for: the tab's
//                        memory once a few screens above the end are laid
//                        out;
//   BM_FindMiddle        a search from the top for a word of the middle
//                        post, until the hit is selected, then until nothing
//                        is left to do (settled_ms): the tab's memory after a
//                        jump to the middle; ahead_ms: until the next hit has
//                        been searched for ahead;
//   BM_LeftAlone         then the tab left alone for half a minute: its
//                        memory once the engine has collected what the
//                        steps before left behind;
//   BM_Renew10           a renew that brings 10 new posts, until the last
//                        one is in the document (goal: 200 ms, and only the
//                        new posts written: the nodes shown before stay);
//                        settled_ms: until the page has nothing left to do;
//   BM_CloseLongThread   its tab closed, until the program has given the
//                        tab's freed memory back and the tab's own renderer
//                        has ended, then until the memory stopped changing:
//                        the memory against the program before any thread
//                        was opened, its first tab empty and the engine warm
//                        (over_before_pct, goal: within 10%), and against
//                        just before the long thread first opened
//                        (over_before_long_pct);
//   BM_HugePost          a thread whose one post is 150 KB long: the post
//                        must be in the document.
// BM_FetchThread and BM_OpenStored also give longest_busy_ms: the longest
// the window went without handling its events during the step.
// Memory: after each step, once the browser's page has had a whole idle
// period (nothing left to lay out) and then the memory has stopped changing,
// the resident set
// (VmRSS) and the proportional set (PSS) of this process and of every
// process below it (the browser engine's zygotes and renderers). A tab's
// figure is against the memory before the long thread was first opened, not
// against a moment when a closed tab may still hold its memory. Goal: under
// 300 MB for the tab of the 20,000-post thread.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "BenchSupport.h"
#include "PageIdle.h"
#include "ProcessTree.h"
#include "mainwin/window/TFrmMain.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "server/TestBbsServer.h"
#include "shared/settings/Settings.h"
#include "shared/text/UrlHelpers.h"
#include "view/thread/TFrmC.h"
#include "view/browser/WebEngineBrowser.h"

namespace {

using benchsupport::makeTemp;
using benchsupport::pumpUntil;
using benchsupport::removeTree;

bool fullRun() { return !qEnvironmentVariableIsEmpty("ZAVEL2_BENCH_FULL"); }
const int kPosts = fullRun() ? 20000 : 2000;
constexpr int kNewPosts = 10;
constexpr size_t kHugeBody = 150 * 1024;
constexpr int kWaitMs = 180000;
constexpr const char* kBoard = "big";
const std::string kBigKey = "1600000001";
const std::string kHugeKey = "1600000002";
const std::string kSmallKey = "1600000003";
constexpr int kSmallPosts = 1000;

QtMessageHandler previousHandler = nullptr;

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

void pumpFor(int ms) { pumpUntil([] { return false; }, ms); }

// One post of a busy thread (about 250 bytes), as in bench_memory.
std::string datLine(int n)
{
    static const std::string name = utf8ToSjis("名無しさん");
    static const std::string body1 = utf8ToSjis("これはベンチマーク用の書き込みです。");
    static const std::string body2 = utf8ToSjis("とても長いスレッドの表示を量ります。");
    char date[80];
    std::snprintf(date, sizeof date, "2024/01/%02d(%s) %02d:%02d:%02d.%02d ID:Ab%03dCd", 1 + n % 28, "Mon", n % 24,
                  n % 60, (n * 7) % 60, n % 100, (n * 13) % 997);
    std::string line = name + "<>" + (n % 3 == 0 ? "sage" : "") + "<>" + date + "<> ";
    if (n > 1)
        line += "&gt;&gt;" + std::to_string(1 + (n * 31) % (n - 1)) + " <br> ";
    line += body1 + " <br> " + body2 + std::to_string(n);
    if (n % 10 == 0)
        line += " <br> http://www.example.com/page" + std::to_string(n) + ".html";
    line += " <>";
    if (n == 1)
        line += utf8ToSjis("巨大スレッド");
    return line + "\n";
}

std::string bigLog(int posts)
{
    std::string dat;
    dat.reserve(static_cast<size_t>(posts) * 260);
    for (int n = 1; n <= posts; ++n)
        dat += datLine(n);
    return dat;
}

// One post whose body is kHugeBody bytes of short lines.
std::string hugeLog()
{
    const std::string piece = utf8ToSjis("長い書き込みの一行です。") + " <br> ";
    std::string body = " HUGE-START ";
    while (body.size() < kHugeBody)
        body += piece;
    body += "HUGE-END ";
    return utf8ToSjis("名無しさん") + "<><>2024/01/01(Mon) 00:00:00.00 ID:Huge0001<>" + body + "<>" +
           utf8ToSjis("長文スレッド") + "\n";
}

void writeDataRoot(const std::string& root, const std::string& base)
{
    const std::string conf = root + "conf/";
    const std::string mainNet = conf + "2ちゃんねる/";
    ensureFolder(mainNet);
    writeFileAtomic(conf + "Config.ini", "[Main]\r\nAutoUpdate=0\r\nInfomation=0\r\n");
    std::string boards = utf8ToSjis("【MyBoard】") + "\t0\r\n" + utf8ToSjis("巨大") + "\t" + base + "/" + kBoard +
                         "/\r\n";
    for (int i = 0; i < 20; ++i)
        boards += "other" + std::to_string(i) + "\thttp://127.0.0.1:9/o" + std::to_string(i) + "/\r\n";
    writeFileAtomic(mainNet + "board.txt", boards);
}

// Resident kB of one process from /proc/PID/status; -1 when unreadable.
long vmRssKb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// One process's proportional set by what backs it, in kB, from
// /proc/PID/smaps_rollup: anonymous memory (heaps), files (libraries,
// fonts) and shared memory (what the engine hands between processes).
struct PssParts {
    long anonKb = 0, fileKb = 0, shmemKb = 0;
};

PssParts pssParts(pid_t pid)
{
    PssParts p;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    auto take = [&](const char* key, long& into) {
        const size_t n = std::strlen(key);
        if (line.compare(0, n, key) == 0)
            into += std::strtol(line.c_str() + n, nullptr, 10);
    };
    while (std::getline(in, line)) {
        take("Pss_Anon:", p.anonKb);
        take("Pss_File:", p.fileKb);
        take("Pss_Shmem:", p.shmemKb);
    }
    return p;
}

struct Memory {
    long rssKb = 0;          // every process, summed
    long engineRssKb = 0;    // the processes below this one
    long rendererRssKb = 0;  // the renderers alone
    long pssKb = 0;
    long selfPssKb = 0;      // this process alone
    int renderers = 0;       // renderer processes
    std::map<std::string, long> pssKbByKind;  // by the engine's process kind
    long heapUsedKb = 0;     // the allocator's blocks in use in this process
    long heapFreeKb = 0;     // freed blocks the allocator still holds
    std::set<pid_t> rendererPids;
    PssParts rendererPss;    // the renderers' PSS by what backs it
    PssParts selfPss;        // this process's
};

Memory readMemory()
{
    Memory m;
    const pid_t self = getpid();
    const std::vector<proctree::Process> tree = proctree::processTree(self);
    std::map<pid_t, std::string> kinds;
    for (const proctree::Process& p : tree)
        kinds[p.pid] = proctree::processKind(p, self);
    for (const proctree::Process& p : tree) {
        const long rss = vmRssKb(p.pid);
        if (rss < 0)
            continue;
        m.rssKb += rss;
        if (p.pid != self)
            m.engineRssKb += rss;
        std::string kind = kinds[p.pid];
        if (kind == "renderer" || (kind == "zygote" && kinds[p.parent] == "zygote")) {
            m.rendererRssKb += rss;
            ++m.renderers;
            m.rendererPids.insert(p.pid);
            const PssParts r = pssParts(p.pid);
            m.rendererPss.anonKb += r.anonKb;
            m.rendererPss.fileKb += r.fileKb;
            m.rendererPss.shmemKb += r.shmemKb;
        }
    }
    const proctree::TreeMemory tm = proctree::treeMemory(self);
    m.pssKb = tm.pssKb;
    m.pssKbByKind = tm.kbByKind;
    m.selfPssKb = proctree::pssKb(self);
    const struct mallinfo2 heap = mallinfo2();
    m.heapUsedKb = static_cast<long>(heap.uordblks / 1024);
    m.heapFreeKb = static_cast<long>(heap.fordblks / 1024);
    m.selfPss = pssParts(self);
    return m;
}

double mb(long kb) { return static_cast<double>(kb) / 1024.0; }

class Session {
public:
    std::string temp = makeTemp("bigthread");
    std::unique_ptr<TestBbsServer> server;
    std::unique_ptr<TFrmMain> window;
    std::string error;
    Memory idle;
    Memory beforeBigOpen;  // before the long thread was first opened
    std::optional<Memory> beforeAnyOpen;  // before any thread was opened
    int memoryReturns = 0; // the pane gave a closed tab's memory back

    Session()
    {
        const std::string board = temp + "site/" + kBoard + "/";
        ensureFolder(board + "dat");
        writeFileAtomic(board + "dat/" + kBigKey + ".dat", bigLog(kPosts));
        writeFileAtomic(board + "dat/" + kHugeKey + ".dat", hugeLog());
        writeFileAtomic(board + "dat/" + kSmallKey + ".dat", bigLog(kSmallPosts));
        writeFileAtomic(board + "subject.txt", kBigKey + ".dat<>big (" + std::to_string(kPosts) + ")\n" + kHugeKey +
                                                   ".dat<>huge (1)\n");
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
        window->PaneC->freedMemoryReturn().onReturned = [this] { ++memoryReturns; };
        for (int i = 0; i < window->PaneC->pageCount(); ++i)
            if (ThreadBrowserTab* tab = window->PaneC->page(i))
                tab->browser()->processPending(kWaitMs);
        pumpFor(1000);
        idle = readMemory();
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

    std::string readUrl(const std::string& key) const
    {
        return server->url("/test/read.cgi/" + std::string(kBoard) + "/" + key + "/");
    }
    std::string datUrl(const std::string& key) const
    {
        return server->url("/" + std::string(kBoard) + "/dat/" + key + ".dat");
    }
    WebEngineBrowser* activeBrowser() const
    {
        return dynamic_cast<WebEngineBrowser*>(window->PaneC->GetActiveBrowser());
    }

    // The value of a script in the active tab's document.
    QVariant evaluate(const QString& script)
    {
        WebEngineBrowser* b = activeBrowser();
        if (!b)
            return {};
        auto result = std::make_shared<std::optional<QVariant>>();  // outlives a late answer
        b->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                 [result](const QVariant& v) { *result = v; });
        pumpUntil([&] { return result->has_value(); }, kWaitMs);
        return result->value_or(QVariant());
    }

    // Opens key (fetching or from the stored log) and waits until the
    // thread holds posts and its document has the anchor of the last one.
    TCh2Thread* open(const std::string& key, bool fetch, int posts)
    {
        Ch2Obj->OpenUrl(readUrl(key), 1, fetch, false, false);
        TCh2Thread* thread = nullptr;
        if (!pumpUntil(
                [&] {
                    thread = window->PaneC->GetActiveThread();
                    return thread && thread->DatUrl == datUrl(key) && thread->PostCount == posts &&
                           !ThreadBusy(*thread);
                },
                kWaitMs)) {
            error = "thread " + key + " did not come whole (" +
                    (thread ? std::to_string(thread->PostCount) + " posts, " + thread->DatUrl : std::string("none")) +
                    ")";
            return nullptr;
        }
        if (!waitForAnchor(posts)) {
            error = "the last post of " + key + " never reached the document";
            return nullptr;
        }
        return thread;
    }

    // Until the anchor of post n is in the document and a frame with it
    // has been drawn. Work the browser does later (laying out the posts
    // above the view, a step at a time) is not waited for.
    bool waitForAnchor(int n)
    {
        WebEngineBrowser* b = activeBrowser();
        if (!b)
            return false;
        if (!pumpUntil(
                [&] {
                    return evaluate(benchsupport::postWrittenScript(n)).toBool();
                },
                kWaitMs))
            return false;
        evaluate(QStringLiteral("window.__painted = 0; requestAnimationFrame(function () {"
                                " requestAnimationFrame(function () { window.__painted = 1; }); }); 0"));
        return pumpUntil([&] { return evaluate(QStringLiteral("window.__painted")).toInt() == 1; }, kWaitMs);
    }

    // Until the browser has taken every call made so far and its page has
    // had a whole idle period: nothing is left to lay out. The milliseconds
    // until the page fell idle, -1 when it did not.
    double waitForSettled()
    {
        WebEngineBrowser* b = activeBrowser();
        if (!b || !b->processPending(kWaitMs))
            return -1;
        return benchsupport::pageIdleAfter(*b, kWaitMs);
    }
};

// The longest the main thread went without handling its events while it
// lives: a timer of a few milliseconds on it notes each gap between its
// ticks (any event loop runs it, a nested one too, as it runs input).
class BusyWatch {
public:
    BusyWatch()
    {
        clock_.start();
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        timer_.start(kTickMs);
    }
    double longestMs() const { return static_cast<double>(std::max(longest_, clock_.elapsed() - last_)); }

private:
    static constexpr int kTickMs = 5;
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

std::unique_ptr<Session>& session()
{
    static std::unique_ptr<Session> s;
    return s;
}

Session* ready(benchmark::State& state)
{
    if (!session())
        session() = std::make_unique<Session>();
    if (!session()->error.empty()) {
        state.SkipWithError(session()->error.c_str());
        return nullptr;
    }
    return session().get();
}

// The memory once it has stopped changing: the engine frees a closed tab's
// memory, and lays out the posts above the view, a while after the step
// that caused it. Read each second until four reads in a row lie within
// 2 MB of each other (at most a minute); waited_ms tells how long that took.
Memory settledMemory(benchmark::State& state, const char* waitedCounter = "waited_ms")
{
    QElapsedTimer clock;
    clock.start();
    Memory last = readMemory();
    long low = last.pssKb, high = last.pssKb;
    int still = 0;
    while (still < 3 && clock.elapsed() < kWaitMs) {
        pumpFor(1000);
        last = readMemory();
        low = std::min(low, last.pssKb);
        high = std::max(high, last.pssKb);
        if (high - low < 2048) {
            ++still;
        } else {
            still = 0;
            low = high = last.pssKb;
        }
    }
    state.counters[waitedCounter] = static_cast<double>(clock.elapsed());
    return last;
}

// Closes the active tab and waits for what means its memory is back: the
// pane has given the freed memory of its objects back to the system, and
// every renderer process that was not there before the long thread first
// opened (the one its own document had) has ended. Then the memory once
// settled, as the engine frees the rest of a closed page a while later.
Memory closeAndSettle(Session& s, benchmark::State& state, const std::string& prefix)
{
    const int returns = s.memoryReturns;
    // The benchmark's own server, in this process, keeps every answer it
    // sent (the whole long log among them): not the program's memory. Let
    // go before the tab, so that it is given back with the tab's.
    s.server->clearRequests();
    QElapsedTimer clock;
    clock.start();
    s.window->PaneC->CloseThreadTab(-1);
    const bool returned = pumpUntil([&] { return s.memoryReturns > returns; }, kWaitMs);
    const bool ended = pumpUntil(
        [&] {
            for (pid_t pid : readMemory().rendererPids)
                if (!s.beforeBigOpen.rendererPids.count(pid))
                    return false;
            return true;
        },
        kWaitMs);
    if (!returned || !ended)
        state.SkipWithError(!returned ? "the closed tab's memory was never given back"
                                      : "the closed tab's renderer never ended");
    state.counters[prefix + "events_ms"] = static_cast<double>(clock.elapsed());
    return settledMemory(state, (prefix + "waited_ms").c_str());
}

// What the shown document holds: its elements, and the script heap in use
// (exact only with --enable-precise-memory-info among the engine's flags).
// Nothing here makes a node reachable from the script, which would hold
// memory itself.
void documentCounters(Session& s, benchmark::State& state)
{
    const QVariantList d = s.evaluate(QStringLiteral(
                                          "(function () { var m = performance.memory;"
                                          " return [document.getElementsByTagName('*').length,"
                                          " m ? m.usedJSHeapSize : 0]; })()"))
                               .toList();
    state.counters["dom_elements"] = d.value(0).toDouble();
    state.counters["js_heap_mb"] = d.value(1).toDouble() / 1048576.0;
}

void memoryCounters(benchmark::State& state, const Memory& before)
{
    if (session())
        session()->waitForSettled();
    const Memory now = settledMemory(state);
    if (session())
        documentCounters(*session(), state);
    state.counters["rss_mb"] = mb(now.rssKb);
    state.counters["engine_rss_mb"] = mb(now.engineRssKb);
    state.counters["renderer_rss_mb"] = mb(now.rendererRssKb);
    state.counters["renderer_anon_mb"] = mb(now.rendererPss.anonKb);
    state.counters["renderer_file_mb"] = mb(now.rendererPss.fileKb);
    state.counters["renderer_shmem_mb"] = mb(now.rendererPss.shmemKb);
    state.counters["self_anon_mb"] = mb(now.selfPss.anonKb);
    // The tab's share by where it lies: the renderers' heaps, this
    // process's heap, and the rest (files, shared memory).
    state.counters["tab_renderer_anon_mb"] = mb(now.rendererPss.anonKb - before.rendererPss.anonKb);
    state.counters["tab_self_anon_mb"] = mb(now.selfPss.anonKb - before.selfPss.anonKb);
    // What this process's allocator holds in use (the rest of its heap is
    // free, or given back).
    const struct mallinfo2 heap = mallinfo2();
    state.counters["self_malloc_used_mb"] = static_cast<double>(heap.uordblks + heap.hblkhd) / 1048576.0;
    state.counters["pss_mb"] = mb(now.pssKb);
    state.counters["renderers"] = now.renderers;
    state.counters["tab_pss_mb"] = mb(now.pssKb - before.pssKb);
    state.counters["tab_rss_mb"] = mb(now.rssKb - before.rssKb);
}

// How many groups of posts the view has laid out, and how many it has let
// go (their posts out of the layout).
void groupCounters(Session& s, benchmark::State& state)
{
    const QVariantList n = s.evaluate(QStringLiteral(
                                          "(function () { var z = window.__zavel2, c = z && z.cv; if (!c) return [0, 0];"
                                          " var laid = 0, gone = 0; for (var i = 0; i < c.list.length; ++i) {"
                                          " var g = c.list[i]; if (g.style.contentVisibility === 'visible') ++laid;"
                                          " else if (c.off && g.classList.contains(c.off)) ++gone; }"
                                          " return [laid, gone]; })()"))
                               .toList();
    state.counters["groups_laid_out"] = n.value(0).toDouble();
    state.counters["groups_let_go"] = n.value(1).toDouble();
}

void BM_FetchThread(benchmark::State& state)
{
    Session* s = ready(state);
    if (!s)
        return;
    s->beforeBigOpen = settledMemory(state, "before_waited_ms");
    double busy = 0;
    for (auto _ : state) {
        BusyWatch watch;
        if (!s->open(kBigKey, true, kPosts)) {
            state.SkipWithError(s->error.c_str());
            return;
        }
        busy = std::max(busy, watch.longestMs());
    }
    state.counters["longest_busy_ms"] = busy;
    memoryCounters(state, s->beforeBigOpen);
    state.counters["posts"] = kPosts;
}

void BM_OpenStored(benchmark::State& state)
{
    Session* s = ready(state);
    if (!s)
        return;
    // What the fetched tab still holds once closed: not a baseline.
    const Memory closed = closeAndSettle(*s, state, "close_");
    state.counters["held_after_close_mb"] = mb(closed.pssKb - s->beforeBigOpen.pssKb);
    double busy = 0;
    for (auto _ : state) {
        BusyWatch watch;
        if (!s->open(kBigKey, false, kPosts)) {
            state.SkipWithError(s->error.c_str());
            return;
        }
        busy = std::max(busy, watch.longestMs());
    }
    state.counters["longest_busy_ms"] = busy;
    memoryCounters(state, s->beforeBigOpen);
    state.counters["scroll_y"] = s->evaluate(QStringLiteral("window.scrollY")).toDouble();
}

// A stored thread of 1,000 posts opened in a new tab, until its last post
// is in the document and drawn.
void BM_OpenStored1000(benchmark::State& state)
{
    Session* s = ready(state);
    if (!s)
        return;
    // The program as the reader finds it before opening any thread: its
    // first tab empty, the engine warm (a browser made ready for the next
    // tab).
    s->beforeAnyOpen = settledMemory(state, "before_waited_ms");
    state.counters["tabs_before"] = s->window->PaneC->pageCount();
    state.counters["ready_browser_before"] = s->window->PaneC->spareBrowser() != nullptr;
    if (!s->open(kSmallKey, true, kSmallPosts)) {
        state.SkipWithError(s->error.c_str());
        return;
    }
    s->window->PaneC->CloseThreadTab(-1);
    pumpFor(1000);
    for (auto _ : state) {
        if (!s->open(kSmallKey, false, kSmallPosts)) {
            state.SkipWithError(s->error.c_str());
            return;
        }
    }
    s->window->PaneC->CloseThreadTab(-1);
    pumpFor(500);
}

// The long thread's tab closed: how much of its memory came back.
void BM_CloseLongThread(benchmark::State& state)
{
    Session* s = ready(state);
    if (!s)
        return;
    TCh2Thread* t = s->window->PaneC->GetActiveThread();
    if (!t || t->PostCount < kPosts) {
        state.SkipWithError("the long thread is not shown");
        return;
    }
    Memory now;
    for (auto _ : state)
        now = closeAndSettle(*s, state, "");
    // Against the program before any thread was opened (the warm engine
    // with its empty first tab; before the long thread's first open when
    // the step that measures that did not run): what stays, and where, by
    // the kind of process and in this process's allocator.
    const Memory& before = s->beforeAnyOpen ? *s->beforeAnyOpen : s->beforeBigOpen;
    state.counters["pss_mb"] = mb(now.pssKb);
    state.counters["pss_before_mb"] = mb(before.pssKb);
    state.counters["renderers"] = now.renderers;
    state.counters["renderers_before"] = before.renderers;
    state.counters["tabs"] = s->window->PaneC->pageCount();
    state.counters["self_over_before_mb"] = mb(now.selfPssKb - before.selfPssKb);
    state.counters["engine_over_before_mb"] = mb((now.pssKb - now.selfPssKb) - (before.pssKb - before.selfPssKb));
    // This process's own pages (its heaps and stacks): no other program
    // that maps the same libraries moves them.
    state.counters["self_anon_over_before_mb"] = mb(now.selfPss.anonKb - before.selfPss.anonKb);
    for (const auto& [kind, kb] : now.pssKbByKind) {
        const auto was = before.pssKbByKind.find(kind);
        state.counters[kind + "_over_before_mb"] = mb(kb - (was == before.pssKbByKind.end() ? 0 : was->second));
    }
    state.counters["heap_used_over_before_mb"] = mb(now.heapUsedKb - before.heapUsedKb);
    state.counters["heap_free_over_before_mb"] = mb(now.heapFreeKb - before.heapFreeKb);
    state.counters["over_before_pct"] =
        100.0 * static_cast<double>(now.pssKb - before.pssKb) / static_cast<double>(before.pssKb);
    // Against the moment just before the long thread was first opened.
    state.counters["over_before_long_pct"] = 100.0 * static_cast<double>(now.pssKb - s->beforeBigOpen.pssKb) /
                                             static_cast<double>(s->beforeBigOpen.pssKb);
}

// The browser of the long thread's tab; null (the step skipped) when that
// tab is not the one shown.
WebEngineBrowser* longThreadBrowser(Session& s, benchmark::State& state)
{
    TCh2Thread* t = s.window->PaneC->GetActiveThread();
    WebEngineBrowser* b = s.activeBrowser();
    if (!t || t->PostCount != kPosts || !b) {
        state.SkipWithError("the long thread is not shown");
        return nullptr;
    }
    return b;
}

// After a jump to post n: until nothing is left to lay out, then the memory
// and the groups laid out, and whether post n is in view (n > 0).
void afterJump(Session& s, benchmark::State& state, int n)
{
    QElapsedTimer settle;
    settle.start();
    s.waitForSettled();
    state.counters["settled_ms"] = static_cast<double>(settle.elapsed());
    memoryCounters(state, s.beforeBigOpen);
    groupCounters(s, state);
    if (n <= 0)
        return;
    state.counters["post_in_view"] =
        s.evaluate(QStringLiteral("(function () { var a = document.getElementsByName('%1')[0];"
                                  " var r = a ? a.getBoundingClientRect() : null;"
                                  " return r && r.top > -window.innerHeight && r.top < window.innerHeight ? 1 : 0; })()")
                       .arg(n))
            .toInt();
}

// A key sent to the view's input as the reader's keys are.
void pressKey(WebEngineBrowser& b, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* input = b.focusProxy() ? b.focusProxy() : &b;
    b.setFocus(Qt::OtherFocusReason);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(input, &press);
    QCoreApplication::sendEvent(input, &release);
}

// Ctrl+End in the long thread's tab.
void BM_JumpToEnd(benchmark::State& state)
{
    Session* s = ready(state);
    WebEngineBrowser* b = s ? longThreadBrowser(*s, state) : nullptr;
    if (!b)
        return;
    b->setScrollTop(0);
    s->waitForSettled();
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        pressKey(*b, Qt::Key_End, Qt::ControlModifier);
        // At the end: the last post's bottom is in view.
        if (!pumpUntil(
                [&] {
                    return s->evaluate(QStringLiteral("window.scrollY + window.innerHeight >="
                                                      " document.documentElement.scrollHeight - 2"))
                               .toBool() &&
                           b->scrollTop() > 0;
                },
                kWaitMs)) {
            state.SkipWithError("Ctrl+End did not reach the end");
            return;
        }
    }
    state.counters["at_end_ms"] = static_cast<double>(clock.elapsed());
    afterJump(*s, state, kPosts);
}

// Page Up five times from the end, each until the view has moved.
void BM_ScrollBack(benchmark::State& state)
{
    Session* s = ready(state);
    WebEngineBrowser* b = s ? longThreadBrowser(*s, state) : nullptr;
    if (!b)
        return;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            const double was = s->evaluate(QStringLiteral("window.scrollY")).toDouble();
            pressKey(*b, Qt::Key_PageUp);
            if (!pumpUntil([&] { return s->evaluate(QStringLiteral("window.scrollY")).toDouble() < was - 10; },
                           kWaitMs)) {
                state.SkipWithError("Page Up did not move the view");
                return;
            }
        }
    }
    afterJump(*s, state, 0);
    state.counters["top_post"] = b->readingAnchor().post;
}

// A search from the top for the middle post's own words.
void BM_FindMiddle(benchmark::State& state)
{
    Session* s = ready(state);
    WebEngineBrowser* b = s ? longThreadBrowser(*s, state) : nullptr;
    if (!b)
        return;
    const int middle = kPosts / 2;
    const std::string word = utf8ToSjis("量ります。") + std::to_string(middle);
    QElapsedTimer clock;
    for (auto _ : state) {
        bool done = false, found = false;
        clock.start();
        b->findInPage(Browser::FindRequest{word, false, ""}, [&](const Browser::FindResult& r) {
            found = r.found;
            done = true;
        });
        if (!pumpUntil([&] { return done; }, kWaitMs) || !found) {
            state.SkipWithError("the middle post was not found");
            return;
        }
    }
    state.counters["hit_ms"] = static_cast<double>(clock.elapsed());
    // Until the next hit has been searched for ahead and the rest of the
    // page read: the page's work after the hit.
    pumpUntil([&] {
        return s->evaluate(QStringLiteral("(function () { var f = window.__zavel2find;"
                                          " return !!(f && f.pre && f.pre.done && !f.filling); })()"))
            .toBool();
    }, kWaitMs);
    state.counters["ahead_ms"] = static_cast<double>(clock.elapsed());
    afterJump(*s, state, middle);
}

// The long thread's tab left alone for half a minute after the search: the
// memory once the script engine has collected, when the page has been idle
// a while (about 20 s), what the steps before left behind.
void BM_LeftAlone(benchmark::State& state)
{
    Session* s = ready(state);
    if (!s || !longThreadBrowser(*s, state))
        return;
    // A smoke run only sees that the step runs.
    for (auto _ : state)
        pumpFor(fullRun() ? 30000 : 1000);
    memoryCounters(state, s->beforeBigOpen);
}

void BM_Renew10(benchmark::State& state)
{
    Session* s = ready(state);
    if (!s)
        return;
    TCh2Thread* t = s->window->PaneC->GetActiveThread();
    if (!t || t->PostCount != kPosts) {
        state.SkipWithError("the long thread is not shown");
        return;
    }
    const std::string path = std::string("/") + kBoard + "/dat/" + kBigKey + ".dat";
    writeFileAtomic(s->temp + "site" + path, bigLog(kPosts + kNewPosts));
    s->server->setLastModified(path, static_cast<int64_t>(std::time(nullptr)) + 60);
    // A node shown before the renew: still there afterwards when only the
    // new posts were added.
    s->evaluate(QStringLiteral("window.__kept = document.getElementsByName('1')[0]; 0"));
    const Memory before = readMemory();
    QElapsedTimer clock;
    qint64 runMs = 0;
    for (auto _ : state) {
        clock.start();
        t->Renew(0, 0);
        const bool ran = pumpUntil([&] { return t->PostCount == kPosts + kNewPosts && !ThreadBusy(*t); }, kWaitMs);
        runMs = clock.elapsed();
        if (!ran || !s->waitForAnchor(kPosts + kNewPosts)) {
            state.SkipWithError("the new posts never reached the document");
            return;
        }
    }
    state.counters["worker_ms"] = static_cast<double>(runMs);
    QElapsedTimer settle;
    settle.start();
    s->waitForSettled();
    state.counters["settled_ms"] = static_cast<double>(settle.elapsed());
    state.counters["kept_nodes"] =
        s->evaluate(QStringLiteral("window.__kept && document.contains(window.__kept) ? 1 : 0")).toInt();
    memoryCounters(state, before);
    groupCounters(*s, state);
}

void BM_HugePost(benchmark::State& state)
{
    Session* s = ready(state);
    if (!s)
        return;
    // Stored, not fetched: what the view does with it, whatever the download
    // does with a line this long.
    const std::string log = Cfg.LogPath + DatUrlToLogPath(s->datUrl(kHugeKey));
    ensureFolder(log.substr(0, log.rfind('/') + 1));
    if (!writeFileAtomic(log, hugeLog())) {
        state.SkipWithError("the stored log could not be written");
        return;
    }
    for (auto _ : state) {
        if (!s->open(kHugeKey, false, 1)) {
            state.SkipWithError(s->error.c_str());
            return;
        }
    }
    const QString text = s->evaluate(QStringLiteral("document.body ? document.body.innerText : ''")).toString();
    const bool whole = text.contains(QStringLiteral("HUGE-START")) && text.contains(QStringLiteral("HUGE-END"));
    state.counters["post_shown"] = whole ? 1 : 0;
    state.counters["text_kb"] = static_cast<double>(text.size()) * 2 / 1024.0;
    if (!whole)
        state.SkipWithError("the long post is not in the document");
}

}  // namespace

int main(int argc, char** argv)
{
    benchsupport::prepareOffscreenBrowser();
    previousHandler = qInstallMessageHandler(quietMessages);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zavel2"));
    QApplication::setQuitOnLastWindowClosed(false);

    for (auto [name, fn] : {std::pair{"BM_OpenStored1000", &BM_OpenStored1000},
                            std::pair{"BM_FetchThread", &BM_FetchThread}, std::pair{"BM_OpenStored", &BM_OpenStored},
                            std::pair{"BM_JumpToEnd", &BM_JumpToEnd}, std::pair{"BM_ScrollBack", &BM_ScrollBack},
                            std::pair{"BM_FindMiddle", &BM_FindMiddle}, std::pair{"BM_LeftAlone", &BM_LeftAlone},
                            std::pair{"BM_Renew10", &BM_Renew10}, std::pair{"BM_CloseLongThread", &BM_CloseLongThread},
                            std::pair{"BM_HugePost", &BM_HugePost}})
        benchmark::RegisterBenchmark(name, fn)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    session().reset();
    return 0;
}
