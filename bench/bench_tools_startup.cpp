// The main window's start-up with a long Tools.ini: 5,000 external tools,
// each with a FileName of its own (programs, scripts, documents and folders
// of a handful of kinds), beside the same start without tools. Each start
// runs in a fresh process of this program on the offscreen platform.
//
// Figures per start: the time to the window's first paint (the benchmark's
// time), start_ms to the end of the start-up work (the tabs of the last run
// and the first page), rss_mb the process's peak resident memory at that
// point, and menu_open_ms the first opening of the tools menu afterwards
// (its icons are looked up then, once per kind of file). At the end the
// start with tools is given as a multiple of the start without; the goal is
// at most 2.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "BenchSupport.h"
#include "StartupChild.h"
#include "mainwin/window/TFrmMain.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"

namespace {

using benchsupport::makeTemp;
using benchsupport::pumpUntil;
using benchsupport::removeTree;

constexpr int kChildTimeoutMs = 120000;
constexpr const char* kChildFlag = "--tools-startup-child";

// A data root of a fresh installation (a board list, so no question is
// asked) with tools Tools.ini entries, each naming a file of its own.
void writeRoot(const std::string& root, int tools)
{
    const std::string conf = root + "conf/";
    startupchild::writeFreshRoot(root);
    const std::string folder = root + "tools/";
    ensureFolder(folder);
    static const char* const kinds[] = {"", ".sh", ".txt", ".html", ".png", "/"};
    std::string ini;
    for (int i = 0; i < tools; ++i) {
        const std::string kind = kinds[i % std::size(kinds)];
        std::string file = folder + "tool" + std::to_string(i);
        if (kind == "/") {
            ensureFolder(file);
        } else {
            file += kind;
            writeFileAtomic(file, kind.empty() || kind == ".sh" ? "#!/bin/sh\nexit 0\n" : "data\n",
                            FileFlush::NoSync);
            if (kind.empty() || kind == ".sh")
                std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        }
        ini += "[Tool" + std::to_string(i) + "]\r\nTitle=" + utf8ToSjis("ツール" + std::to_string(i)) +
               "\r\nFileName=" + file + "\r\nExecDir=\r\nOption=\r\nStyle=0\r\n";
    }
    writeFileAtomic(conf + "Tools.ini", ini);
}

long peakRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One start-up in this process: prints "TOOLS key=value ..." and ends.
int runChild(int argc, char** argv, const std::string& root)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zavel2"));
    QApplication::setQuitOnLastWindowClosed(false);

    long rssKb = 0;
    int items = 0;
    int withIcon = 0;
    long long menuNs = 0;
    const startupchild::Times times = startupchild::startWindow(root, kChildTimeoutMs, [&](TFrmMain& window) {
        rssKb = peakRssKb();
        QMenu* menu = window.MnuGear;
        if (!menu)
            return;
        QElapsedTimer open;
        open.start();
        menu->popup(QPoint(0, 0));
        pumpUntil([&] { return menu->isVisible(); }, kChildTimeoutMs);
        menuNs = open.nsecsElapsed();
        const QList<QAction*> actions = menu->actions();
        for (qsizetype i = actions.indexOf(window.MnuGearSep) + 1; i > 0 && i < actions.size(); ++i) {
            ++items;
            withIcon += actions[i]->icon().isNull() ? 0 : 1;
        }
        menu->hide();
    });
    const bool ok = times.painted && times.started;
    std::printf("TOOLS ok=%d paint_ns=%lld start_ns=%lld rss_kb=%ld menu_ns=%lld items=%d with_icon=%d\n", ok ? 1 : 0,
                times.paintNs, times.startNs, rssKb, menuNs, items, withIcon);
    std::fflush(stdout);
    return ok ? 0 : 3;
}

// Mean figures by tool count, for the comparison at the end.
std::map<int, std::map<std::string, double>>& means()
{
    static std::map<int, std::map<std::string, double>> all;
    return all;
}

void BM_StartupWithTools(benchmark::State& state)
{
    const int tools = static_cast<int>(state.range(0));
    const std::string root = makeTemp("tools-startup");
    writeRoot(root, tools);
    const auto mean = startupchild::measureStartups(
        state, kChildFlag, root, "TOOLS", kChildTimeoutMs, [&](auto& report, auto& figures) {
            if (report["items"] != tools) {
                state.SkipWithError("the tools menu does not hold every tool");
                return false;
            }
            figures["rss_mb"] = static_cast<double>(report["rss_kb"]) / 1024.0;
            figures["menu_open_ms"] = static_cast<double>(report["menu_ns"]) / 1e6;
            figures["icons"] = static_cast<double>(report["with_icon"]);
            return true;
        });
    removeTree(root);
    if (!mean.empty())
        means()[tools] = mean;
}
BENCHMARK(BM_StartupWithTools)->ArgName("tools")->Arg(0)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return startupchild::benchmarkMain(argc, argv, kChildFlag, runChild, [] {
        auto& m = means();
        if (!m.count(0) || !m.count(5000))
            return;
        for (const char* figure : {"paint_ms", "start_ms", "rss_mb"}) {
            const double without = m[0][figure], with = m[5000][figure];
            if (without > 0)
                std::printf("%s: 5,000 tools %.1f, none %.1f, ratio %.2f (goal: at most 2)\n", figure, with, without,
                            with / without);
        }
    });
}
