// Thread-list page speed on the offscreen platform: a page of the
// thread-list pane, shown in a window, is filled with the 10,000 rows of a
// board's list the way a board's display fills it (goal: under 100 ms), and
// sorted by a header click on the title and on the post count (goal: under
// 50 ms each); and narrowed by a title word as the find bar's filter does
// (goal: under 20 ms per filter). And the list refreshed as the refresh
// command does it, from the local test server (a whole answer of 10,000
// threads each time, in Shift_JIS and in EUC-JP), until the page is drawn
// with it, beside curl fetching the same list (goal: 1.5 times curl or
// less, printed at the end).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTreeView>

#include <malloc.h>

#include <map>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "BenchDataRoot.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/ThreadListPage.h"
#include "mainwin/panes/ThreadTitleFilter.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Object.h"
#include "model/lists/ThreadListRows.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/SecretStore.h"
#include "platform/jobs/Worker.h"
#include "server/TestBbsServer.h"
#include "shared/settings/Settings.h"
#include "BenchSupport.h"

namespace {

constexpr int kRows = 10000;

// Shift_JIS pieces of titles.
const char* const kWords[] = {
    "\x81\x79\x91\xac\x95\xf1\x81\x7a",                          // 【速報】
    "\x90\x56\x82\xb5\x82\xa2\x83\x58\x83\x8c\x83\x62\x83\x68",  // 新しいスレッド
    "\x8e\x97\x96\xe2",                                          // 質問
    "\x83\x5c\x83\x74\x83\x67",                                  // ソフト
    "\x93\x8c\x8b\x9e",                                          // 東京
    "Part", "Test", "\x81\x9a",                                  // ★
};

// The rows of a board's list, in a shuffled order.
const std::vector<ThreadListRow>& rows()
{
    static const std::vector<ThreadListRow> all = [] {
        std::mt19937 rng(11);
        std::vector<ThreadListRow> out;
        out.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            std::string title;
            const int words = 3 + static_cast<int>(rng() % 6);
            for (int w = 0; w < words; ++w)
                title += kWords[rng() % (sizeof kWords / sizeof kWords[0])];
            const int count = 1 + static_cast<int>(rng() % 1000);
            const int held = i % 10 == 0 ? count / 2 : 0;
            char number[16];
            std::snprintf(number, sizeof number, "%04d", i + 1);
            ThreadListRow r;
            r.image = held ? 10 : 20;
            r.markImage = 46;
            r.cells = {"",
                       number,
                       title,
                       std::to_string(count),
                       held ? std::to_string(held) : "",
                       held ? std::to_string(count - held) : "",
                       held ? "2024/01/02 03:04" : "",
                       held ? "2024/01/02 03:00" : "",
                       std::to_string(1600000000 + i * 37) + ".dat",
                       "\x83\x6a\x83\x85\x81\x5b\x83\x58"};  // ニュース
            out.push_back(std::move(r));
        }
        std::shuffle(out.begin(), out.end(), rng);
        return out;
    }();
    return all;
}

// Fills a page as a board's display does: one update, the old rows
// cleared, the list drawn at each third.
void fill(ThreadListPage& page)
{
    const std::vector<ThreadListRow>& all = rows();
    page.beginUpdate();
    if (page.rowCount() > 0)
        page.clear();
    page.reserveRows(static_cast<int>(all.size()));
    const size_t third = all.size() / 3;
    for (size_t i = 0; i < all.size(); ++i) {
        if (third && i % third == 0) {
            page.endUpdate();
            page.repaint();
            page.beginUpdate();
        }
        page.addRow(all[i]);
    }
    page.endUpdate();
    page.repaint();
}

struct Pane {
    TFrmB pane;
    ThreadListPage* page;
    Pane() : page(static_cast<ThreadListPage*>(pane.Pgc->addBoardPage()))
    {
        pane.resize(1000, 700);
        pane.show();
        page->activate();
        QApplication::processEvents();
    }
};

void BM_FillThreadListPage(benchmark::State& state)
{
    Pane p;
    for (auto _ : state) {
        fill(*p.page);
        QApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(p.page->rowCount());
}
BENCHMARK(BM_FillThreadListPage)->Unit(benchmark::kMillisecond);

void sortByHeader(benchmark::State& state, int column)
{
    Pane p;
    QHeaderView* header = p.page->view()->header();
    for (auto _ : state) {
        state.PauseTiming();
        fill(*p.page);
        p.pane.PgcChange();  // the next click sorts ascending
        QApplication::processEvents();
        state.ResumeTiming();
        emit header->sectionClicked(column);
        p.page->repaint();
    }
}

void BM_SortThreadListPageByTitle(benchmark::State& state) { sortByHeader(state, 3); }
BENCHMARK(BM_SortThreadListPageByTitle)->Unit(benchmark::kMillisecond);

void BM_SortThreadListPageByPosts(benchmark::State& state) { sortByHeader(state, 4); }
BENCHMARK(BM_SortThreadListPageByPosts)->Unit(benchmark::kMillisecond);

// The find bar's narrowing mode: every row whose title lacks the word goes,
// in one step, and the list is drawn again.
void narrowByTitle(benchmark::State& state, const char* word)
{
    Pane p;
    const std::string key = TitleFilterKey(word);
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fill(*p.page);
        QApplication::processEvents();
        state.ResumeTiming();
        p.page->model()->removeRowsWhere([&key](const ThreadListRow& row) { return !ThreadRowTitleHas(row, key); });
        p.page->repaint();
        left = p.page->rowCount();
    }
    state.counters["rows_left"] = left;
}

// A word in about half the titles (Shift_JIS "ソフト") and an ASCII word
// in another case than the titles write it ("part" for "Part").
void BM_FilterThreadListPageJapaneseWord(benchmark::State& state) { narrowByTitle(state, "\x83\x5c\x83\x74\x83\x67"); }
BENCHMARK(BM_FilterThreadListPageJapaneseWord)->Unit(benchmark::kMillisecond);

void BM_FilterThreadListPageAsciiWord(benchmark::State& state) { narrowByTitle(state, "part"); }
BENCHMARK(BM_FilterThreadListPageAsciiWord)->Unit(benchmark::kMillisecond);

// A word no title holds: every row goes.
void BM_FilterThreadListPageNoMatch(benchmark::State& state) { narrowByTitle(state, "zzz"); }
BENCHMARK(BM_FilterThreadListPageNoMatch)->Unit(benchmark::kMillisecond);

// The find bar's other mode (the default): the board's list is shown again
// from its 10,000 subject lines with only the titles holding the word.
struct BoardPane : Pane {
    std::string root;
    std::unique_ptr<TCh2Object> model;
    TCh2Board* board = nullptr;
    BoardPane()
    {
        root = benchsupport::makeTemp("titlefilter");
        benchsupport::useDataRoot(root + "/");
        Cfg.Frm_B.Sort = 0;
        Cfg.Frm_B.FindMode = false;
        model = std::make_unique<TCh2Object>();
        board = TCh2Board::Create("http://news.example.net/news/", "news", "", model->NetList[1].get());
        for (const ThreadListRow& r : rows())
            board->SubjectLines.add(r.cells[8] + "<>" + r.cells[2] + " (" + r.cells[3] + ")");
        page->setBoard(board);
        board->ListView = page;
    }
    ~BoardPane()
    {
        board->ListView = nullptr;
        model.reset();
        benchsupport::removeTree(root);
    }
};

void BM_FilterThreadListBoardReload(benchmark::State& state)
{
    BoardPane p;
    for (auto _ : state) {
        p.pane.FilterThreadTitles("part");
        QApplication::processEvents();
    }
    state.counters["rows_left"] = p.page->rowCount();
}
BENCHMARK(BM_FilterThreadListBoardReload)->Unit(benchmark::kMillisecond);

// The first keystroke after the board's list was shown without a filter
// (the list just loaded, or shown again): it finds the rows that display
// built. "kept_kib" is the heap the kept rows and their inputs hold.
void BM_FilterThreadListBoardFirstKeystroke(benchmark::State& state)
{
    BoardPane p;
    p.board->ShowSubject(0);
    QApplication::processEvents();
    const double withKept = static_cast<double>(mallinfo2().uordblks);
    p.board->FilterCache.reset();
    const double keptKib = (withKept - static_cast<double>(mallinfo2().uordblks)) / 1024;
    for (auto _ : state) {
        state.PauseTiming();
        p.board->ShowSubject(0);
        QApplication::processEvents();
        state.ResumeTiming();
        p.pane.FilterThreadTitles("part");
        QApplication::processEvents();
    }
    state.counters["rows_left"] = p.page->rowCount();
    state.counters["kept_kib"] = keptKib;
}
BENCHMARK(BM_FilterThreadListBoardFirstKeystroke)->Unit(benchmark::kMillisecond);

// The board's list shown without a filter, as when it is loaded or shown
// again: the whole list built and put into the page.
void BM_ShowThreadListBoard(benchmark::State& state)
{
    BoardPane p;
    for (auto _ : state) {
        p.board->ShowSubject(0);
        QApplication::processEvents();
    }
    state.counters["rows"] = p.page->rowCount();
}
BENCHMARK(BM_ShowThreadListBoard)->Unit(benchmark::kMillisecond);

// A board of the local test server whose list is the 10,000 rows, shown in
// the page.
struct ServedBoardPane : Pane {
    std::string root;
    std::unique_ptr<TestBbsServer> server;
    std::unique_ptr<TCh2Object> model;
    TCh2Board* board = nullptr;
    explicit ServedBoardPane(bool eucJp)
    {
        root = benchsupport::makeTemp("listrefresh");
        benchsupport::useDataRoot(root + "data/");
        Cfg.Frm_B.Sort = 0;
        std::string list;
        for (const ThreadListRow& r : rows())
            list += r.cells[8] + "<>" + r.cells[2] + " (" + r.cells[3] + ")\n";
        ensureFolder(root + "site/news");
        writeFileAtomic(root + "site/news/subject.txt", list);
        server = std::make_unique<TestBbsServer>(root + "site");
        server->start();
        if (eucJp) {
            BoardSettings settings;
            settings.subject = SubjectMode::EucJp;
            server->setBoard("news", settings);
        }
        model = std::make_unique<TCh2Object>();
        board = TCh2Board::Create(server->url("/news/"), "news", "", model->NetList[1].get());
        page->setBoard(board);
        board->ListView = page;
        page->view()->viewport()->installEventFilter(&paints);
    }
    ~ServedBoardPane()
    {
        board->TerminateWorker();
        benchsupport::pumpUntil([this] { return board->Worker.load() == nullptr; }, 60000);
        board->ListView = nullptr;
        model.reset();
        server->stop();
        benchsupport::removeTree(root);
    }

    // Notes when the list's rows are drawn.
    struct PaintWatch : QObject {
        QElapsedTimer clock;
        qint64 lastPaintNs = -1;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                lastPaintNs = clock.nsecsElapsed();
            return false;
        }
    } paints;

    // The list loaded as the refresh command loads it: the time from the
    // command to the page's last paint with what it brought, in ms; -1 when
    // it did not come.
    double refresh()
    {
        paints.clock.start();
        paints.lastPaintNs = -1;
        board->StartWorker(false, true, false);
        const bool ended = benchsupport::pumpUntil(
            [&] {
                runPendingSynchronized();
                return board->Worker.load() == nullptr;
            },
            60000);
        // What the page still draws of it once the load has ended.
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 100)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!ended || page->rowCount() != static_cast<int>(rows().size()) || paints.lastPaintNs < 0)
            return -1;
        return static_cast<double>(paints.lastPaintNs) / 1e6;
    }
};

std::map<std::string, double>& refreshTimes()
{
    static std::map<std::string, double> times;
    return times;
}

void refreshList(benchmark::State& state, bool eucJp, const char* name)
{
    ServedBoardPane p(eucJp);
    std::vector<double> runs;
    for (auto _ : state) {
        const double ms = p.refresh();
        if (ms < 0) {
            state.SkipWithError("the list did not come whole");
            return;
        }
        state.SetIterationTime(ms / 1e3);
        runs.push_back(ms);
    }
    std::sort(runs.begin(), runs.end());
    refreshTimes()[name] = runs.empty() ? 0 : runs[runs.size() / 2];
    state.counters["rows"] = p.page->rowCount();
}

void curlList(benchmark::State& state, bool eucJp, const char* name)
{
    ServedBoardPane p(eucJp);
    const std::string url = p.server->url("/news/subject.txt");
    std::vector<double> runs;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!benchsupport::runCurl(url, false)) {
            state.SkipWithError("curl did not fetch the list (is curl installed?)");
            return;
        }
        runs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    refreshTimes()[name] = runs.empty() ? 0 : runs[runs.size() / 2];
}

void BM_RefreshThreadList(benchmark::State& state) { refreshList(state, false, "Shift_JIS ours"); }
void BM_RefreshThreadListCurl(benchmark::State& state) { curlList(state, false, "Shift_JIS curl"); }
void BM_RefreshThreadListEucJp(benchmark::State& state) { refreshList(state, true, "EUC-JP ours"); }
void BM_RefreshThreadListEucJpCurl(benchmark::State& state) { curlList(state, true, "EUC-JP curl"); }
BENCHMARK(BM_RefreshThreadList)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RefreshThreadListCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefreshThreadListEucJp)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RefreshThreadListEucJpCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchsupport::prepareOffscreenBrowser();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& t = refreshTimes();
    for (const char* charset : {"Shift_JIS", "EUC-JP"}) {
        const auto ours = t.find(std::string(charset) + " ours");
        const auto curl = t.find(std::string(charset) + " curl");
        if (ours != t.end() && curl != t.end() && curl->second > 0)
            std::printf("list refresh, %s: ours %.1f ms, curl %.1f ms, ratio %.2f (goal 1.5 or less)\n", charset,
                        ours->second, curl->second, ours->second / curl->second);
    }
    return 0;
}
