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
#include <QProcess>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "BenchSupport.h"
#include "dialogs/look/TDlgSplash.h"
#include "mainwin/window/TFrmMain.h"
#include "platform/AtomicFile.h"
#include "platform/Sjis.h"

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
    ensureFolder(conf + "2ちゃんねる/");
    writeFileAtomic(conf + "Config.ini", "[Main]\r\nAutoUpdate=0\r\nInfomation=0\r\n");
    std::string boards = utf8ToSjis("【カテゴリ】") + "\t0\r\n";
    for (int b = 0; b < 30; ++b)
        boards += utf8ToSjis("板" + std::to_string(b)) + "\thttp://host.2ch.net/board" + std::to_string(b) + "/\r\n";
    writeFileAtomic(conf + "2ちゃんねる/board.txt", boards);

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
    const long rssKb = peakRssKb();

    int items = 0;
    int withIcon = 0;
    long long menuNs = 0;
    if (QMenu* menu = window->MnuGear) {
        QElapsedTimer open;
        open.start();
        menu->popup(QPoint(0, 0));
        pumpUntil([&] { return menu->isVisible(); }, kChildTimeoutMs);
        menuNs = open.nsecsElapsed();
        const QList<QAction*> actions = menu->actions();
        for (qsizetype i = actions.indexOf(window->MnuGearSep) + 1; i > 0 && i < actions.size(); ++i) {
            ++items;
            withIcon += actions[i]->icon().isNull() ? 0 : 1;
        }
        menu->hide();
    }
    window->close();
    window.reset();
    std::printf("TOOLS ok=%d paint_ns=%lld start_ns=%lld rss_kb=%ld menu_ns=%lld items=%d with_icon=%d\n",
                painted && started ? 1 : 0, paintNs, startNs, rssKb, menuNs, items, withIcon);
    std::fflush(stdout);
    return painted && started ? 0 : 3;
}

std::map<std::string, long long> parseResult(const std::string& output)
{
    std::map<std::string, long long> out;
    const size_t at = output.find("TOOLS ");
    if (at == std::string::npos)
        return out;
    std::istringstream in(output.substr(at + 6, output.find('\n', at) - at - 6));
    std::string item;
    while (in >> item) {
        const size_t eq = item.find('=');
        if (eq != std::string::npos)
            out[item.substr(0, eq)] = std::atoll(item.c_str() + eq + 1);
    }
    return out;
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
    std::map<std::string, double> sums;
    int runs = 0;
    for (auto _ : state) {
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
        if (r["items"] != tools) {
            state.SkipWithError("the tools menu does not hold every tool");
            break;
        }
        state.SetIterationTime(static_cast<double>(r["paint_ns"]) / 1e9);
        sums["paint_ms"] += static_cast<double>(r["paint_ns"]) / 1e6;
        sums["start_ms"] += static_cast<double>(r["start_ns"]) / 1e6;
        sums["rss_mb"] += static_cast<double>(r["rss_kb"]) / 1024.0;
        sums["menu_open_ms"] += static_cast<double>(r["menu_ns"]) / 1e6;
        sums["icons"] += static_cast<double>(r["with_icon"]);
        ++runs;
    }
    removeTree(root);
    if (runs == 0)
        return;
    for (const auto& [name, sum] : sums) {
        state.counters[name] = sum / runs;
        means()[tools][name] = sum / runs;
    }
}
BENCHMARK(BM_StartupWithTools)->ArgName("tools")->Arg(0)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    auto& m = means();
    if (m.count(0) && m.count(5000)) {
        for (const char* figure : {"paint_ms", "start_ms", "rss_mb"}) {
            const double without = m[0][figure], with = m[5000][figure];
            if (without > 0)
                std::printf("%s: 5,000 tools %.1f, none %.1f, ratio %.2f (goal: at most 2)\n", figure, with, without,
                            with / without);
        }
    }
    return 0;
}
