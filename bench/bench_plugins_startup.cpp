// The main window's start-up with plug-ins turned on and 0, 5 or 20 sound
// plug-ins in the PlugIns folder (copies of one small plug-in), on a data
// root of a fresh installation. Each start runs in a fresh process of this
// program on the offscreen platform; every plug-in is checked there as the
// program checks it (the loader's answer, the trial load in a process of
// its own) and then loaded.
//
// Figures per start: the time to the window's first paint (the benchmark's
// time, which takes in the plug-ins' checks and loads), start_ms to the end
// of the start-up work, and loaded, the plug-ins that loaded. At the end the
// time the plug-ins add to the first paint is given; the goal for 20 is
// under 500 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "BenchSupport.h"
#include "dialogs/look/TDlgSplash.h"
#include "mainwin/plugins/PluginMenu.h"
#include "mainwin/window/TFrmMain.h"
#include "platform/AtomicFile.h"
#include "platform/Sjis.h"

namespace {

using benchsupport::makeTemp;
using benchsupport::pumpUntil;
using benchsupport::removeTree;

constexpr int kChildTimeoutMs = 120000;
constexpr const char* kChildFlag = "--plugins-startup-child";

// A data root of a fresh installation (a board list, so no question is
// asked) with plug-ins turned on and count copies of the plug-in.
void writeRoot(const std::string& root, int count)
{
    const std::string conf = root + "conf/";
    ensureFolder(conf + "2ちゃんねる/");
    writeFileAtomic(conf + "Config.ini", "[Main]\r\nAutoUpdate=0\r\nInfomation=0\r\nPlugIn=1\r\n");
    std::string boards = utf8ToSjis("【カテゴリ】") + "\t0\r\n";
    for (int b = 0; b < 30; ++b)
        boards += utf8ToSjis("板" + std::to_string(b)) + "\thttp://host.2ch.net/board" + std::to_string(b) + "/\r\n";
    writeFileAtomic(conf + "2ちゃんねる/board.txt", boards);
    const std::string folder = root + "PlugIns/";
    ensureFolder(folder);
    ::chmod(folder.c_str(), 0755);
    for (int k = 0; k < count; ++k) {
        const std::string to = folder + "plugin" + std::to_string(k) + ".so";
        std::filesystem::copy_file(ZAVEL2_BENCH_PLUGIN, to, std::filesystem::copy_options::overwrite_existing);
        ::chmod(to.c_str(), 0755);
    }
}

// One start-up in this process: prints "PLUGINS key=value ..." and ends.
int runChild(int argc, char** argv, const std::string& root)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zavel2"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The trial-load program is the one built beside the program, not
    // beside this benchmark.
    PluginHost::setProbeProgram(ZAVEL2_PLUGINPROBE);

    QElapsedTimer clock;
    clock.start();
    auto splash = std::make_unique<TDlgSplash>(root);
    splash->showNow();
    auto window = std::make_unique<TFrmMain>(root);
    bool painted = false;
    long long paintNs = 0;
    struct PaintWatch : QObject {
        std::function<void()> onPaint;
        QWidget* window = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == window && event->type() == QEvent::Paint && onPaint) {
                onPaint();
                onPaint = nullptr;
            }
            return false;
        }
    } watch;
    watch.window = window.get();
    watch.onPaint = [&] {
        painted = true;
        paintNs = clock.nsecsElapsed();
    };
    app.installEventFilter(&watch);
    bool started = false;
    long long startNs = 0;
    QObject::connect(window.get(), &TFrmMain::startupFinished, [&] {
        started = true;
        startNs = clock.nsecsElapsed();
    });
    window->show();
    splash->SetMessage("");
    splash->hide();
    splash.reset();
    pumpUntil([&] { return painted; }, kChildTimeoutMs);
    pumpUntil([&] { return started; }, kChildTimeoutMs);
    const size_t loaded = window->Plugins ? window->Plugins->Host.plugins().size() : 0;
    const size_t refused = window->Plugins ? window->Plugins->Host.refusals().size() : 0;
    if (refused > 0)
        std::fprintf(stderr, "refused: %s (%s)\n", window->Plugins->Host.refusals()[0].file.c_str(),
                     window->Plugins->Host.refusals()[0].reason.c_str());
    window->close();
    window.reset();
    std::printf("PLUGINS ok=%d paint_ns=%lld start_ns=%lld loaded=%zu refused=%zu\n", painted && started ? 1 : 0,
                paintNs, startNs, loaded, refused);
    std::fflush(stdout);
    return painted && started ? 0 : 3;
}

std::map<std::string, long long> parseResult(const std::string& output)
{
    std::map<std::string, long long> out;
    const size_t at = output.find("PLUGINS ");
    if (at == std::string::npos)
        return out;
    std::istringstream in(output.substr(at + 8, output.find('\n', at) - at - 8));
    std::string item;
    while (in >> item) {
        const size_t eq = item.find('=');
        if (eq != std::string::npos)
            out[item.substr(0, eq)] = std::atoll(item.c_str() + eq + 1);
    }
    return out;
}

// Mean time to the first paint by plug-in count, for the comparison at the end.
std::map<int, double>& paintMeans()
{
    static std::map<int, double> all;
    return all;
}

void BM_StartupWithPlugins(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string root = makeTemp("plugins-startup");
    writeRoot(root, count);
    std::map<std::string, double> sums;
    int runs = 0;
    for (auto _ : state) {
        // Each start finds the record of the last as a start that finished.
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kChildFlag), QString::fromStdString(root)});
        const bool ended = child.waitForStarted(kChildTimeoutMs) && child.waitForFinished(2 * kChildTimeoutMs);
        if (!ended)
            child.kill();
        const std::string output = child.readAllStandardOutput().toStdString();
        auto r = parseResult(output);
        if (!ended || child.exitCode() != 0 || r.empty() || !r["ok"]) {
            std::fprintf(stderr, "%s\n%s\n", output.c_str(), child.readAllStandardError().constData());
            state.SkipWithError("the start-up process did not report a started window");
            break;
        }
        if (r["loaded"] != count) {
            std::fprintf(stderr, "%s\n", child.readAllStandardError().constData());
            state.SkipWithError("not every plug-in loaded");
            break;
        }
        state.SetIterationTime(static_cast<double>(r["paint_ns"]) / 1e9);
        sums["paint_ms"] += static_cast<double>(r["paint_ns"]) / 1e6;
        sums["start_ms"] += static_cast<double>(r["start_ns"]) / 1e6;
        sums["loaded"] += static_cast<double>(r["loaded"]);
        ++runs;
    }
    removeTree(root);
    if (runs == 0)
        return;
    for (const auto& [name, sum] : sums)
        state.counters[name] = sum / runs;
    paintMeans()[count] = sums["paint_ms"] / runs;
}
BENCHMARK(BM_StartupWithPlugins)
    ->ArgName("plugins")
    ->Arg(0)
    ->Arg(5)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchsupport::prepareOffscreenBrowser();
    if (argc == 3 && std::string(argv[1]) == kChildFlag) {
        int childArgc = 1;
        return runChild(childArgc, argv, argv[2]);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& m = paintMeans();
    if (m.count(0)) {
        for (int count : {5, 20}) {
            if (!m.count(count))
                continue;
            const double added = m.at(count) - m.at(0);
            std::printf("first paint: %d plug-ins %.1f ms, none %.1f ms: %.1f ms added%s\n", count, m.at(count),
                        m.at(0), added, count == 20 ? " (goal: under 500 ms)" : "");
            if (count == 20 && added >= 500)
                std::printf("CHECK FAILED: 20 plug-ins add %.1f ms to the first paint (goal: under 500 ms)\n", added);
        }
    }
    return 0;
}
