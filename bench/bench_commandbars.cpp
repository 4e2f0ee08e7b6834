// Command bars: one pass of the command-state update over both command lists
// (goal under 50 microseconds, it runs before every key, click and menu), and
// laying out 100 tabs onto rows, the pure layout and the tab strip's whole
// relayout (goal under 5 ms).
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <ctime>
#include <filesystem>
#include <vector>

#include "BenchSupport.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/window/TFrmMain.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "view/browser/MemoryBrowser.h"
#include "shared/settings/Settings.h"
#include "view/look/MultiRowTabBar.h"
#include "view/look/MultiRowTabLayout.h"
#include "view/look/ThemedTabs.h"

namespace {

// A busy window: a thread open among several tabs, a board page active.
CommandContext busyContext()
{
    CommandContext c;
    c.favouriteCount = 40;
    c.boardPaneShowing = true;
    c.boardTreeLevel = 1;
    c.threadListPaneShowing = true;
    c.threadListTab = ThreadListTab::Board;
    c.threadListRowSelected = true;
    c.threadPaneShowing = true;
    c.threadPageCount = 12;
    c.activePageIsThread = true;
    c.activeThreadPostCount = 500;
    c.boardBookmarkPaneShowing = true;
    return c;
}

void BM_CommandStateUpdate(benchmark::State& state)
{
    CommandRegistry reg;
    bool flip = false;
    // Alternate two contexts so every pass also changes states.
    reg.setContextProvider([&] {
        CommandContext c = busyContext();
        flip = !flip;
        if (state.range(0) && flip) {
            c.threadPageCount = 1;
            c.activePageIsThread = false;
            c.threadListTab = ThreadListTab::Drafts;
        }
        return c;
    });
    reg.attachUpdate();
    reg.updateStates();
    for (auto _ : state)
        reg.updateStates();
}
BENCHMARK(BM_CommandStateUpdate)->Arg(0)->Arg(1)->ArgNames({"changing"})->Unit(benchmark::kMicrosecond);

// A second of an idle window: how often the states are recomputed and how
// much processor time the program takes meanwhile (goal: none).
void BM_IdleWindow(benchmark::State& state)
{
    QWidget window;
    CommandRegistry reg;
    int passes = 0;
    reg.setContextProvider([&] {
        ++passes;
        return busyContext();
    });
    reg.attachUpdate();
    reg.installOn(&window);
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        passes = 0;
        const std::clock_t before = std::clock();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["passes_per_s"] = passes;
        state.counters["cpu_ms_per_s"] = 1000.0 * static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
    }
}
BENCHMARK(BM_IdleWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same pass in a live window: the context read from its panes (a board
// tree, the thread lists, twelve thread tabs).
void BM_LiveWindowStateUpdate(benchmark::State& state)
{
    qputenv("ZAVEL2_SECRETS", "file");
    const std::string root = benchsupport::makeTemp("commandbars");
    std::string boards;
    for (int i = 0; i < 40; ++i)
        boards += i % 5 == 0 ? utf8ToSjis("【カテゴリ") + std::to_string(i) + utf8ToSjis("】") + "\t0\r\n"
                             : "board" + std::to_string(i) + "\thttp://127.0.0.1:9/b" + std::to_string(i) + "/\r\n";
    const std::string net = root + "conf/2ちゃんねる";
    std::filesystem::create_directories(net);
    writeFileAtomic(net + "/board.txt", boards);
    writeFileAtomic(root + "conf/Config.ini", "[Main]\r\nAutoUpdate=0\r\nInfomation=0\r\n");
    {
        TFrmMain window(root, nullptr, [] { return std::make_unique<MemoryBrowser>(); });
        bool started = false;
        QObject::connect(&window, &TFrmMain::startupFinished, [&] { started = true; });
        window.show();
        benchsupport::pumpUntil([&] { return started; }, 20000);
        for (int i = 0; i < 12; ++i)
            window.PaneC->AddThreadTab(i);
        QApplication::processEvents();
        for (auto _ : state)
            window.Commands->updateStates();
        window.close();
    }
    benchsupport::removeTree(root);
}
BENCHMARK(BM_LiveWindowStateUpdate)->Unit(benchmark::kMicrosecond);

// Two seconds of the whole window left alone after its start-up: state
// passes and processor time per second (goal: no pass, well under 1 ms).
void BM_LiveWindowIdle(benchmark::State& state)
{
    qputenv("ZAVEL2_SECRETS", "file");
    const std::string root = benchsupport::makeTemp("commandbars-idle");
    const std::string net = root + "conf/2ちゃんねる";
    std::filesystem::create_directories(net);
    std::string boards;
    for (int i = 0; i < 40; ++i)
        boards += i % 5 == 0 ? utf8ToSjis("【カテゴリ") + std::to_string(i) + utf8ToSjis("】") + "\t0\r\n"
                             : "board" + std::to_string(i) + "\thttp://127.0.0.1:9/b" + std::to_string(i) + "/\r\n";
    writeFileAtomic(net + "/board.txt", boards);
    writeFileAtomic(root + "conf/Config.ini", "[Main]\r\nAutoUpdate=0\r\nInfomation=0\r\n");
    {
        TFrmMain window(root, nullptr, [] { return std::make_unique<MemoryBrowser>(); });
        bool started = false;
        QObject::connect(&window, &TFrmMain::startupFinished, [&] { started = true; });
        window.show();
        benchsupport::pumpUntil([&] { return started; }, 20000);
        window.PaneC->AddThreadTab(0);
        // Whatever the start-up left queued runs before the measure.
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();
        int passes = 0;
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                         [&] { ++passes; });
        for (auto _ : state) {
            passes = 0;
            const std::clock_t before = std::clock();
            QEventLoop loop;
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
            loop.exec();
            state.counters["passes_per_s"] = passes / 2.0;
            state.counters["cpu_ms_per_s"] =
                1000.0 * static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC / 2.0;
        }
        window.close();
    }
    benchsupport::removeTree(root);
}
BENCHMARK(BM_LiveWindowIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TabRowsLayout(benchmark::State& state)
{
    std::vector<int> widths;
    for (int i = 0; i < state.range(0); ++i)
        widths.push_back(60 + (i * 37) % 120);
    int active = 0;
    for (auto _ : state) {
        TabRows r = layoutTabRows(widths, 800, active, true);
        benchmark::DoNotOptimize(r);
        active = (active + 7) % static_cast<int>(widths.size());
    }
}
BENCHMARK(BM_TabRowsLayout)->Arg(100)->Unit(benchmark::kMicrosecond);

// The strip measures its captions again (as after a caption change) and
// lays them out for a new width.
void BM_MultiRowTabBarRelayout(benchmark::State& state)
{
    static ThemeTabColors colours;
    ThemedTabWidget tabs(&colours);
    for (int i = 0; i < state.range(0); ++i)
        tabs.addTab(new QWidget, QStringLiteral("【実況】スレッドの題 その%1").arg(i));
    setTabsMultiLine(&tabs, true);
    tabs.resize(900, 600);
    tabs.show();
    QApplication::processEvents();
    auto* bar = dynamic_cast<MultiRowTabBar*>(tabs.tabBar());
    int n = 0;
    for (auto _ : state) {
        tabs.setTabText(n % tabs.count(), QStringLiteral("題 %1").arg(n));
        tabs.resize(n % 2 ? 900 : 700, 600);
        benchmark::DoNotOptimize(bar->rowCount());
        benchmark::DoNotOptimize(bar->sizeHint());
        ++n;
    }
}
BENCHMARK(BM_MultiRowTabBarRelayout)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchsupport::prepareOffscreenBrowser();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
