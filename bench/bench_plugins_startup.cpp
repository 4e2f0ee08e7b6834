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
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "BenchSupport.h"
#include "StartupChild.h"
#include "mainwin/plugins/PluginMenu.h"
#include "mainwin/window/TFrmMain.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"

namespace {

using benchsupport::makeTemp;
using benchsupport::removeTree;

constexpr int kChildTimeoutMs = 120000;
constexpr const char* kChildFlag = "--plugins-startup-child";

// A data root of a fresh installation (a board list, so no question is
// asked) with plug-ins turned on and count copies of the plug-in.
void writeRoot(const std::string& root, int count)
{
    startupchild::writeFreshRoot(root, "PlugIn=1\r\n");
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

    size_t loaded = 0, refused = 0;
    const startupchild::Times times = startupchild::startWindow(root, kChildTimeoutMs, [&](TFrmMain& window) {
        if (!window.Plugins)
            return;
        loaded = window.Plugins->Host.plugins().size();
        refused = window.Plugins->Host.refusals().size();
        for (const PluginRefusal& r : window.Plugins->Host.refusals())
            std::fprintf(stderr, "refused: %s (%s)\n", r.file.c_str(), r.reason.c_str());
    });
    const bool ok = times.painted && times.started;
    std::printf("PLUGINS ok=%d paint_ns=%lld start_ns=%lld loaded=%zu refused=%zu\n", ok ? 1 : 0, times.paintNs,
                times.startNs, loaded, refused);
    std::fflush(stdout);
    return ok ? 0 : 3;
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
    // Each start finds the record of the last as a start that finished.
    const auto means = startupchild::measureStartups(
        state, kChildFlag, root, "PLUGINS", kChildTimeoutMs, [&](auto& report, auto& figures) {
            if (report["loaded"] != count) {
                state.SkipWithError("not every plug-in loaded (the start-up process names the refused ones)");
                return false;
            }
            figures["loaded"] = static_cast<double>(report["loaded"]);
            return true;
        });
    removeTree(root);
    if (!means.empty())
        paintMeans()[count] = means.at("paint_ms");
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
    return startupchild::benchmarkMain(argc, argv, kChildFlag, runChild, [] {
        const auto& m = paintMeans();
        if (!m.count(0))
            return;
        for (int count : {5, 20}) {
            if (!m.count(count))
                continue;
            const double added = m.at(count) - m.at(0);
            std::printf("first paint: %d plug-ins %.1f ms, none %.1f ms: %.1f ms added%s\n", count, m.at(count),
                        m.at(0), added, count == 20 ? " (goal: under 500 ms)" : "");
            if (count == 20 && added >= 500)
                std::printf("CHECK FAILED: 20 plug-ins add %.1f ms to the first paint (goal: under 500 ms)\n", added);
        }
    });
}
