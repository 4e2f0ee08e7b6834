// The main window's start-up on a data root of long use: 3,000 boards in
// the main network's board.txt, 5,000 favourites in BookMark.txt and 20,000
// state lines in GetResList.txt, on the offscreen platform.
//
// BM_StartupToFirstPaint runs every start-up in a fresh process of this
// program (as a user meets it: nothing of the browser engine loaded yet) and
// times, there, from before the main window is made until its first paint
// event. Goal: under 1 s. It also checks that no browser view exists before
// that paint (the first tab's browser is made by the start-up work that
// follows it), and gives the phases: making the window, showing it (settings,
// layout, the model with its board tree) and from there to the paint.
// process_ms is the same paint seen from before the process was started;
// helpers_at_paint counts the browser engine's processes running by then.
//
// BM_StartupAtScale does the same on a root of another shape, as a reader of
// many boards has it: 1,500 boards of the main network's servers, each with
// the log folder and the Charset.txt a fetch leaves there, 2,000 stored logs
// with their state lines, 500 favourites and 50 tabs of the last run
// (offline, so each shows its stored log), with and without the Charset.txt
// files; settled_ms is the start-up's work done and every restored tab
// shown. A board's Charset.txt is read when the board is made: at the start,
// only for the boards of the tabs, in the start-up work after the first
// paint. It also counts the board tree's rows at the first paint: a main
// network's board list shows only the boards on the network's own servers
// (or on its menu's server, or in its own category of the reader's boards),
// so a list of boards elsewhere (a local server's, say) shows none.
//
// BM_ModelLoad times the model alone on the same files: the lists and the
// three networks read, the main network selected and its board tree built
// into a tree of no window; that is the share of the start-up that the model
// takes.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QEventLoop>
#include <QProcess>
#include <QTreeWidget>
#include <QTimer>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ProcessTree.h"
#include "StartupChild.h"
#include "dialogs/look/TDlgSplash.h"
#include "mainwin/window/TFrmMain.h"
#include "mainwin/panes/BoardTreePane.h"
#include "model/lists/BookmarkTree.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "view/thread/TFrmC.h"
#include "model/objects/ModelUi.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/SecretStore.h"
#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "shared/settings/Settings.h"

namespace {

using benchsupport::makeTemp;
using benchsupport::removeTree;
using benchsupport::pumpUntil;

constexpr int kBoards = 3000;
constexpr int kBoardsPerCategory = 30;
constexpr int kFavourites = 5000;
constexpr int kFavouritesPerFolder = 50;
constexpr int kStateLines = 20000;
constexpr int kHosts = 40;
constexpr int kChildTimeoutMs = 60000;
constexpr const char* kChildFlag = "--startup-child";

int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Board hosts in the main network's domain, so the board tree shows every
// board. Start-up never contacts them.
std::string boardUrl(int b)
{
    return "http://host" + std::to_string(b % kHosts) + ".2ch.net/board" + std::to_string(b) + "/";
}

std::string datUrl(int b, int key)
{
    return boardUrl(b) + "dat/" + std::to_string(1300000000 + key) + ".dat";
}

// How much a data root holds.
struct DataSize {
    int boards;
    int favourites;
    int stateLines;
    int logs = 0;               // stored logs: the first state lines' threads
    int tabs = 0;               // thread tabs of the last run, each of its own board
    bool charsetFiles = false;  // each board's log folder keeps a Charset.txt
};
// A long-used installation.
constexpr DataSize kLongUse{kBoards, kFavourites, kStateLines};
// A fresh one: the smallest board list that start-up takes as present.
constexpr DataSize kFresh{20, 0, 0};
// A reader of many boards, with the tabs of the last run.
constexpr DataSize kAtScale{1500, 500, 2000, 2000, 50, true};
constexpr DataSize kAtScaleNoCharset{1500, 500, 2000, 2000, 50, false};

std::string boardFolder(int b)
{
    return "host" + std::to_string(b % kHosts) + ".2ch.net/board" + std::to_string(b) + "/";
}

std::string readUrl(int b, int key)
{
    return "http://host" + std::to_string(b % kHosts) + ".2ch.net/test/read.cgi/board" + std::to_string(b) + "/" +
           std::to_string(1300000000 + key) + "/";
}

// A stored log of ten posts.
std::string storedLog(int key)
{
    std::string log;
    for (int n = 1; n <= 10; ++n)
        log += utf8ToSjis("名無しさん<>sage<>2024/01/01(月) 00:00:0" + std::to_string(n % 10) + " ID:abc<> 本文 " +
                          std::to_string(n) + " <>") +
               (n == 1 ? utf8ToSjis("スレッド") + std::to_string(key) : std::string()) + "\n";
    return log;
}

// The files of an installation below root (which ends in "/").
void writeStartupRoot(const std::string& root, const DataSize& size)
{
    const std::string conf = root + "conf/";
    const std::string mainNet = conf + "2ちゃんねる/";
    ensureFolder(mainNet);
    // No update check and no information page: both would go outside.
    writeFileAtomic(conf + "Config.ini", "[Main]\r\nAutoUpdate=0\r\nInfomation=0\r\n");
    // The user's own splash picture, as the program entry shows it.
    {
        QImage picture(480, 300, QImage::Format_RGB32);
        picture.fill(QColor(40, 90, 160));
        picture.save(QString::fromStdString(root + "Splash.jpg"), "JPEG", 90);
    }

    std::string boards;
    for (int b = 0; b < size.boards; ++b) {
        // A category line ends in "1" when it is shown collapsed, as a fresh
        // board list has them; the user opened every tenth.
        const int category = b / kBoardsPerCategory;
        if (b % kBoardsPerCategory == 0)
            boards += utf8ToSjis("【カテゴリ" + std::to_string(category) + "】") +
                      (category % 10 == 0 ? "\t0\r\n" : "\t1\r\n");
        boards += utf8ToSjis("板" + std::to_string(b)) + "\t" + boardUrl(b) + "\r\n";
    }
    writeFileAtomic(mainNet + "board.txt", boards);

    const std::string title = utf8ToSjis("スレッド");
    std::string states;
    states.reserve(static_cast<size_t>(size.stateLines) * 120);
    for (int i = 0; i < size.stateLines; ++i) {
        int posts = 100 + i % 900;
        int bytes = 20000 + i;
        if (i < size.logs) {
            // The log, in the board's folder, as a fetch stores it.
            const std::string log = storedLog(i);
            posts = 10;
            bytes = static_cast<int>(log.size());
            ensureFolder(root + "log/" + boardFolder(i % size.boards));
            writeFileAtomic(root + "log/" + boardFolder(i % size.boards) + std::to_string(1300000000 + i) + ".dat",
                            log);
        }
        states += datUrl(i % size.boards, i) + "=" + std::to_string(posts) + "\t" + std::to_string(bytes) + "\t" +
                  title + std::to_string(i) + "\t2024/01/01 00:00:00\tMon, 01 Jan 2024 00:00:00 GMT\t\t0\t6\t" +
                  std::to_string(bytes) + "\r\n";
    }
    writeFileAtomic(mainNet + "GetResList.txt", states);
    if (size.tabs > 0) {
        // Without Charset.txt the folders get a file of the same size that
        // the program never reads: the root's writing (each file flushed to
        // disk) weighs the same either way, and only the reading differs.
        for (int b = 0; b < size.boards; ++b) {
            ensureFolder(root + "log/" + boardFolder(b));
            writeFileAtomic(root + "log/" + boardFolder(b) + (size.charsetFiles ? "Charset.txt" : "unread.txt"),
                            "TextCharset=Shift_JIS\r\n");
        }
    }
    if (size.tabs > 0) {
        // The tabs of the last run, shown from their stored logs (offline:
        // nothing goes out).
        writeFileAtomic(conf + "Config.ini",
                        "[Main]\r\nAutoUpdate=0\r\nInfomation=0\r\nStartTabRestore=1\r\nOnLine=0\r\n");
        std::string threads;
        for (int t = 0; t < size.tabs; ++t)
            threads += readUrl(t % size.boards, t) + "\r\n";
        writeFileAtomic(conf + "HistoryThread.txt", threads);
        writeFileAtomic(conf + "HistoryBoard.txt", "");
    }

    std::string favourites = utf8ToSjis("0\tお気に入り\t\t\t0\t0\t0") + "\r\n";
    for (int i = 0; i < size.favourites; ++i) {
        if (i % kFavouritesPerFolder == 0)
            favourites += bookmarkFolderLine(1, "folder" + std::to_string(i / kFavouritesPerFolder)) + "\r\n";
        const int key = (i * 4) % std::max(size.stateLines, 1);  // every fourth state line is a favourite
        const int b = key % size.boards;
        BookmarkFields f;
        f.title = title + std::to_string(key);
        f.boardName = utf8ToSjis("板" + std::to_string(b));
        f.url = datUrl(b, key);
        favourites += formatBookmarkLine(2, f) + "\r\n";
    }
    writeFileAtomic(conf + "BookMark.txt", favourites);
}

int countBrowserViews()
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        n += qobject_cast<QWebEngineView*>(w) ? 1 : 0;
    return n;
}

// Notes the first paint of the window's own widget and what existed then.
class FirstPaintWatch : public QObject {
public:
    QWidget* window = nullptr;
    QElapsedTimer* clock = nullptr;
    bool painted = false;
    int64_t paintNs = 0;
    int64_t paintMonotonicNs = 0;
    int viewsAtPaint = 0;
    int helperProcessesAtPaint = 0;
    // The first queued call delivered to the window: the start-up work.
    int64_t firstCallNs = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (firstCallNs < 0 && event->type() == QEvent::MetaCall && watched == window)
            firstCallNs = clock->nsecsElapsed();
        if (!painted && event->type() == QEvent::Paint && watched == window) {
            painted = true;
            paintNs = clock->nsecsElapsed();
            paintMonotonicNs = monotonicNs();
            viewsAtPaint = countBrowserViews();
            helperProcessesAtPaint = proctree::descendantCount(getpid());
        }
        return false;
    }
};

// One start-up in this process (a child of the benchmark): prints one line
// "STARTUP key=value ..." and ends.
int runStartupChild(int argc, char** argv, const std::string& root)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zavel2"));
    QApplication::setQuitOnLastWindowClosed(false);

    QElapsedTimer clock;
    FirstPaintWatch watch;
    watch.clock = &clock;
    app.installEventFilter(&watch);

    bool startupDone = false;
    int64_t startupDoneNs = 0;
    int viewsAtStartupDone = 0;

    clock.start();
    // As the program entry does: the splash first, then the window.
    auto splash = std::make_unique<TDlgSplash>(root);
    splash->showNow();
    auto window = std::make_unique<TFrmMain>(root);
    const int64_t createdNs = clock.nsecsElapsed();
    watch.window = window.get();
    QObject::connect(window.get(), &TFrmMain::startupFinished, [&] {
        startupDone = true;
        startupDoneNs = clock.nsecsElapsed();
        viewsAtStartupDone = countBrowserViews();
    });
    window->show();
    splash->SetMessage("");
    splash->hide();
    splash.reset();
    const int64_t shownNs = clock.nsecsElapsed();
    const bool painted = pumpUntil([&] { return watch.painted; }, kChildTimeoutMs);
    // The board tree's rows on screen at the first paint.
    int treeRows = 0;
    if (window->PaneA && window->PaneA->TreBoard) {
        for (int i = 0; i < window->PaneA->TreBoard->topLevelItemCount(); ++i)
            treeRows += 1 + window->PaneA->TreBoard->topLevelItem(i)->childCount();
    }
    pumpUntil([&] { return startupDone; }, kChildTimeoutMs);
    // Settled: every tab the start opened shows what it shows.
    const auto anyThreadBusy = [] {
        if (!Ch2Obj)
            return false;
        for (const auto& net : Ch2Obj->NetList)
            for (const auto& board : net->Boards)
                for (const auto& thread : board->Threads)
                    if (ThreadBusy(*thread))
                        return true;
        return false;
    };
    pumpUntil([&] { return !anyThreadBusy(); }, kChildTimeoutMs);
    const int64_t settledNs = clock.nsecsElapsed();
    const int tabs = window->PaneC ? window->PaneC->pageCount() : 0;
    const bool startupBeforePaint = startupDone && (!painted || startupDoneNs < watch.paintNs);

    int boardLines = 0, favouriteLines = 0, stateLines = 0;
    if (Ch2Obj && !Ch2Obj->NetList.empty()) {
        boardLines = Ch2Obj->NetList[0]->BoardLines.count();
        stateLines = Ch2Obj->NetList[0]->ResLines.count();
        favouriteLines = Ch2Obj->BookMarkLines.count();
    }
    window->close();
    window.reset();

    std::printf("STARTUP ok=%d create_ns=%lld show_ns=%lld paint_ns=%lld paint_monotonic_ns=%lld "
                "settled_ns=%lld tree_rows=%d tabs=%d "
                "views_at_paint=%d helpers_at_paint=%d startup_work_before_paint=%d startup_work_begin_ns=%lld "
                "startup_work_ns=%lld "
                "views_after_startup_work=%d board_lines=%d favourite_lines=%d state_lines=%d\n",
                painted ? 1 : 0, static_cast<long long>(createdNs), static_cast<long long>(shownNs),
                static_cast<long long>(watch.paintNs), static_cast<long long>(watch.paintMonotonicNs),
                static_cast<long long>(settledNs), treeRows, tabs,
                watch.viewsAtPaint, watch.helperProcessesAtPaint, startupBeforePaint ? 1 : 0,
                static_cast<long long>(watch.firstCallNs), static_cast<long long>(startupDoneNs),
                viewsAtStartupDone, boardLines, favouriteLines, stateLines);
    std::fflush(stdout);
    return painted ? 0 : 3;
}

double ms(long long ns) { return static_cast<double>(ns) / 1e6; }

// Arg 1: the long-used installation; 0: a fresh one, for scale.
const DataSize& sizeOf(const benchmark::State& state) { return state.range(0) ? kLongUse : kFresh; }

// Start-ups in child processes on roots of the given size, one an
// iteration, each timed to its first paint; take(report, spawnNs) gets each
// report and the moment its process was started. False when one failed (the
// state is told why).
std::map<std::string, long long> startOnce(benchmark::State& state, const DataSize& size, int64_t& spawnNs);
template <class Take>
bool startEach(benchmark::State& state, const DataSize& size, Take take)
{
    for (auto _ : state) {
        int64_t spawnNs = 0;
        auto r = startOnce(state, size, spawnNs);
        if (r.empty())
            return false;
        state.SetIterationTime(static_cast<double>(r["paint_ns"]) / 1e9);
        take(r, spawnNs);
    }
    return true;
}

// One start-up in a child process on a root of the given size: its report,
// empty when it failed (the state is told why).
std::map<std::string, long long> startOnce(benchmark::State& state, const DataSize& size, int64_t& spawnNs)
{
    const std::string root = makeTemp("startup");
    writeStartupRoot(root, size);
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    spawnNs = monotonicNs();
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kChildFlag), QString::fromStdString(root)});
    const bool ended = child.waitForStarted(kChildTimeoutMs) && child.waitForFinished(3 * kChildTimeoutMs);
    if (!ended)
        child.kill();
    const std::string output = child.readAllStandardOutput().toStdString();
    removeTree(root);
    auto r = startupchild::parseReport(output, "STARTUP");
    if (!ended || child.exitCode() != 0 || r.empty() || !r["ok"]) {
        std::fprintf(stderr, "%s\n%s\n", output.c_str(), child.readAllStandardError().constData());
        state.SkipWithError("the start-up process did not report a painted window");
        return {};
    }
    if (r["board_lines"] < size.boards || r["favourite_lines"] < size.favourites ||
        r["state_lines"] != size.stateLines) {
        std::fprintf(stderr, "%s", output.c_str());
        state.SkipWithError("the window did not load the lists it was given");
        return {};
    }
    return r;
}

// What the runs found that the figures alone do not say; printed at the end.
std::set<std::string>& findings()
{
    static std::set<std::string> all;
    return all;
}

void BM_StartupToFirstPaint(benchmark::State& state)
{
    const DataSize& size = sizeOf(state);
    std::map<std::string, double> sums;
    int runs = 0;
    bool viewBeforePaint = false;
    startEach(state, size, [&](std::map<std::string, long long>& r, int64_t spawnNs) {
        sums["create_ms"] += ms(r["create_ns"]);
        sums["show_ms"] += ms(r["show_ns"] - r["create_ns"]);
        sums["to_paint_ms"] += ms(r["paint_ns"] - r["show_ns"]);
        sums["process_ms"] += ms(r["paint_monotonic_ns"] - spawnNs);
        if (r["startup_work_begin_ns"] >= 0)
            sums["work_ms"] += ms(r["startup_work_ns"] - r["startup_work_begin_ns"]);
        sums["views_at_paint"] += static_cast<double>(r["views_at_paint"]);
        sums["helpers_at_paint"] += static_cast<double>(r["helpers_at_paint"]);
        sums["work_before_paint"] += static_cast<double>(r["startup_work_before_paint"]);
        viewBeforePaint = viewBeforePaint || r["views_at_paint"] > 0;
        ++runs;
    });
    if (runs == 0)
        return;
    for (const auto& [name, sum] : sums)
        state.counters[name] = sum / runs;
    if (viewBeforePaint)
        findings().insert(std::string("CHECK FAILED (") + (size.boards == kBoards ? "long use" : "fresh") +
                             "): a browser view existed at the main window's first paint; the start-up work "
                             "(work_ms, which makes the first tab's browser) ran before it (work_before_paint=1)");
}
BENCHMARK(BM_StartupToFirstPaint)
    ->ArgName("long_use")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Arg 1: every board with its Charset.txt; 0: the same root without them.
void BM_StartupAtScale(benchmark::State& state)
{
    const DataSize& size = state.range(0) ? kAtScale : kAtScaleNoCharset;
    std::map<std::string, double> sums;
    int runs = 0;
    startEach(state, size, [&](std::map<std::string, long long>& r, int64_t) {
        sums["settled_ms"] += ms(r["settled_ns"]);
        sums["tree_rows"] += static_cast<double>(r["tree_rows"]);
        sums["tabs"] += static_cast<double>(r["tabs"]);
        ++runs;
    });
    if (runs == 0)
        return;
    for (const auto& [name, sum] : sums)
        state.counters[name] = sum / runs;
}
BENCHMARK(BM_StartupAtScale)->ArgName("charset_files")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

// A tree of no window for the model's board tree: nodes in a vector, in the
// order of a walk of all nodes as long as nodes are added at the end (as the
// board tree adds them).
class PlainTree : public TreeUi {
public:
    void beginUpdate() override {}
    void endUpdate() override {}
    void setHandlersEnabled(bool) override {}
    void clear() override { nodes_.clear(); }
    UiHandle addNode(UiHandle parent, const std::string& text, int image, int) override
    {
        auto node = std::make_unique<Node>();
        node->parent = static_cast<Node*>(parent);
        node->text = text;
        node->image = image;
        node->level = node->parent ? node->parent->level + 1 : 0;
        if (node->parent)
            ++node->parent->children;
        nodes_.push_back(std::move(node));
        return nodes_.back().get();
    }
    void deleteNode(UiHandle handle) override
    {
        // Only the last node goes (an empty category at the end).
        if (!nodes_.empty() && nodes_.back().get() == handle) {
            if (Node* p = nodes_.back()->parent)
                --p->children;
            nodes_.pop_back();
        }
    }
    UiHandle parentNode(UiHandle node) const override { return node ? static_cast<Node*>(node)->parent : nullptr; }
    int childCount(UiHandle node) const override { return node ? static_cast<Node*>(node)->children : 0; }
    UiHandle lastNode() const override { return nodes_.empty() ? nullptr : nodes_.back().get(); }
    UiHandle firstNode() const override { return nodes_.empty() ? nullptr : nodes_.front().get(); }
    UiHandle selectedNode() const override { return selected_; }
    int absoluteIndex(UiHandle node) const override
    {
        for (size_t i = 0; i < nodes_.size(); ++i)
            if (nodes_[i].get() == node)
                return static_cast<int>(i);
        return -1;
    }
    UiHandle nodeAt(int index) const override
    {
        return index >= 0 && static_cast<size_t>(index) < nodes_.size() ? nodes_[static_cast<size_t>(index)].get()
                                                                          : nullptr;
    }
    int nodeCount() const override { return static_cast<int>(nodes_.size()); }
    int level(UiHandle node) const override { return node ? static_cast<Node*>(node)->level : -1; }
    std::string text(UiHandle node) const override { return node ? static_cast<Node*>(node)->text : std::string(); }
    void setExpanded(UiHandle node, bool expanded) override
    {
        if (node)
            static_cast<Node*>(node)->expanded = expanded;
    }
    void selectNode(UiHandle node) override { selected_ = node; }
    void setNodeImage(UiHandle node, int image, int) override
    {
        if (node)
            static_cast<Node*>(node)->image = image;
    }
    void setFocus() override {}

private:
    struct Node {
        Node* parent = nullptr;
        std::string text;
        int image = 0;
        int level = 0;
        int children = 0;
        bool expanded = false;
    };
    std::vector<std::unique_ptr<Node>> nodes_;
    UiHandle selected_ = nullptr;
};

class PlainHost : public ModelUiHost {
public:
    PlainTree tree;
    TreeUi* boardTree() override { return &tree; }
};

// The model alone on the same files.
void BM_ModelLoad(benchmark::State& state)
{
    const std::string root = makeTemp("model-load");
    writeStartupRoot(root, kLongUse);
    resetSettings();
    Cfg.ExePath = root;
    Cfg.ConfPath = root + "conf/";
    Cfg.LogPath = root + "log/";
    ensureFolder(Cfg.LogPath);
    SecretStore::setFallbackFolder(Cfg.ConfPath);
    LoadConfig();
    PlainHost host;
    setModelUiHost(&host);
    int boardNodes = 0;
    for (auto _ : state) {
        auto model = std::make_unique<TCh2Object>();
        model->SelectNet(model->NetList[0]->Name);
        state.PauseTiming();
        boardNodes = host.tree.nodeCount();
        model.reset();  // the exit writes the networks' files: not start-up
        state.ResumeTiming();
    }
    setModelUiHost(nullptr);
    removeTree(root);
    state.counters["board_tree_nodes"] = boardNodes;
}
BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return startupchild::benchmarkMain(argc, argv, kChildFlag, runStartupChild, [] {
        for (const std::string& f : findings())
            std::printf("%s\n", f.c_str());
    });
}
