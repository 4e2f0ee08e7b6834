#pragma once
// One start-up of the main window in a process of a benchmark program, as
// the program entry makes it (the splash first, then the window), on the
// offscreen platform, and the one-line report such a process prints for
// the benchmark that started it.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <cstdio>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "BenchSupport.h"
#include "dialogs/look/TDlgSplash.h"
#include "mainwin/window/TFrmMain.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"

namespace startupchild {

// The files of a fresh installation below root (which ends in "/"): a
// board list of 30 boards (so no question is asked), no update check, no
// information page, and mainSettings more in [Main] of Config.ini.
inline void writeFreshRoot(const std::string& root, const std::string& mainSettings = {})
{
    const std::string conf = root + "conf/";
    ensureFolder(conf + "2ちゃんねる/");
    writeFileAtomic(conf + "Config.ini", "[Main]\r\nAutoUpdate=0\r\nInfomation=0\r\n" + mainSettings);
    std::string boards = utf8ToSjis("【カテゴリ】") + "\t0\r\n";
    for (int b = 0; b < 30; ++b)
        boards += utf8ToSjis("板" + std::to_string(b)) + "\thttp://host.2ch.net/board" + std::to_string(b) + "/\r\n";
    writeFileAtomic(conf + "2ちゃんねる/board.txt", boards);
}

// The main of a benchmark program whose benchmarks start this program
// again with childFlag and a data root: such a start runs child; any other
// runs the benchmarks, then atEnd.
inline int benchmarkMain(int argc, char** argv, const char* childFlag,
                         const std::function<int(int, char**, const std::string&)>& child,
                         const std::function<void()>& atEnd)
{
    benchsupport::prepareOffscreenBrowser();
    if (argc == 3 && std::string(argv[1]) == childFlag) {
        int childArgc = 1;
        return child(childArgc, argv, argv[2]);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (atEnd)
        atEnd();
    return 0;
}

struct Times {
    bool painted = false;    // the window's first paint came
    bool started = false;    // the start-up work ended
    long long paintNs = 0;   // from before the splash to the first paint
    long long startNs = 0;   // to the end of the start-up work
};

// Starts the window on the data root (a QApplication exists), runs the
// event loop until its first paint and then the end of the start-up work
// (at most timeoutMs each), calls measure with the window still open, and
// closes it.
inline Times startWindow(const std::string& root, int timeoutMs, const std::function<void(TFrmMain&)>& measure)
{
    Times times;
    QElapsedTimer clock;
    clock.start();
    auto splash = std::make_unique<TDlgSplash>(root);
    splash->showNow();
    auto window = std::make_unique<TFrmMain>(root);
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
        times.painted = true;
        times.paintNs = clock.nsecsElapsed();
    };
    qApp->installEventFilter(&watch);
    QObject::connect(window.get(), &TFrmMain::startupFinished, [&] {
        times.started = true;
        times.startNs = clock.nsecsElapsed();
    });
    window->show();
    splash->SetMessage("");
    splash->hide();
    splash.reset();
    benchsupport::pumpUntil([&] { return times.painted; }, timeoutMs);
    benchsupport::pumpUntil([&] { return times.started; }, timeoutMs);
    if (measure)
        measure(*window);
    window->close();
    window.reset();
    qApp->removeEventFilter(&watch);
    return times;
}

// The key=value figures of the first line of output that begins with tag
// and a blank; none when there is no such line.
inline std::map<std::string, long long> parseReport(const std::string& output, const std::string& tag)
{
    std::map<std::string, long long> out;
    const size_t at = output.find(tag + " ");
    if (at == std::string::npos)
        return out;
    const size_t from = at + tag.size() + 1;
    std::istringstream in(output.substr(from, output.find('\n', at) - from));
    std::string item;
    while (in >> item) {
        const size_t eq = item.find('=');
        if (eq != std::string::npos)
            out[item.substr(0, eq)] = std::atoll(item.c_str() + eq + 1);
    }
    return out;
}

// Runs this program again with flag and root for one start-up and reads
// its report (the line that begins with tag). Empty, with the benchmark
// told why and what the process wrote, when it reported no started window.
inline std::map<std::string, long long> runChild(benchmark::State& state, const char* flag, const std::string& root,
                                                 const std::string& tag, int timeoutMs)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(flag), QString::fromStdString(root)});
    const bool ended = child.waitForStarted(timeoutMs) && child.waitForFinished(2 * timeoutMs);
    if (!ended)
        child.kill();
    const std::string output = child.readAllStandardOutput().toStdString();
    auto report = parseReport(output, tag);
    if (!ended || child.exitCode() != 0 || report.empty() || !report["ok"]) {
        std::fprintf(stderr, "%s\n%s\n", output.c_str(), child.readAllStandardError().constData());
        state.SkipWithError("the start-up process did not report a started window");
        report.clear();
    }
    return report;
}

// One start-up an iteration of the benchmark (see runChild); the time to
// the first paint is the iteration's time. The means of paint_ms, start_ms
// and what figuresOf takes from each report become the benchmark's
// counters, and are returned (none when no start reported). figuresOf
// returns false, with the benchmark told why, for a report that lacks what
// the start was to do.
inline std::map<std::string, double> measureStartups(
    benchmark::State& state, const char* flag, const std::string& root, const std::string& tag, int timeoutMs,
    const std::function<bool(std::map<std::string, long long>&, std::map<std::string, double>&)>& figuresOf)
{
    std::map<std::string, double> sums;
    int runs = 0;
    for (auto _ : state) {
        auto report = runChild(state, flag, root, tag, timeoutMs);
        std::map<std::string, double> figures;
        if (report.empty() || !figuresOf(report, figures))
            break;
        state.SetIterationTime(static_cast<double>(report["paint_ns"]) / 1e9);
        figures["paint_ms"] = static_cast<double>(report["paint_ns"]) / 1e6;
        figures["start_ms"] = static_cast<double>(report["start_ns"]) / 1e6;
        for (const auto& [name, value] : figures)
            sums[name] += value;
        ++runs;
    }
    if (runs == 0)
        return {};
    for (auto& [name, sum] : sums) {
        sum /= runs;
        state.counters[name] = sum;
    }
    return sums;
}

}  // namespace startupchild
