// The board thread-list worker against the local test server: plain, packed
// and EUC-JP lists, moved boards, Mega BBS index pages, error answers that
// must not be stored, time-outs, and boards freed while their worker runs.
#include "FakeViews.h"
#include "ModelFixture.h"

#include <QElapsedTimer>

#include <filesystem>
#include <optional>

#include "model/fetch/TThBoard.h"
#include "platform/net/HttpClient.h"
#include "platform/jobs/Worker.h"
#include "shared/text/UrlHelpers.h"
#include "model/lists/BookmarkTree.h"
#include "server/TestBbsServer.h"
#include "shared/text/Jconvert.h"

using namespace modeltest;
using namespace std::string_literals;
using testsupport::fileExists;
using testsupport::fixturePath;
using testsupport::linesOf;
using testsupport::readFile;

using testsupport::spinUntil;

namespace {

struct PaneHost : ModelUiHost {
    std::vector<std::unique_ptr<FakeBoardPage>> pages;
    int boardPageCount() override { return static_cast<int>(pages.size()); }
    BoardListPage* boardPage(int i) override { return pages.at(static_cast<size_t>(i)).get(); }
    BoardListPage* addBoardPage() override
    {
        pages.push_back(std::make_unique<FakeBoardPage>(0, true));
        return pages.back().get();
    }
};

// Every file below folder named name.
std::vector<std::string> filesNamed(const std::string& folder, const std::string& name)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename() == name)
            out.push_back(e.path().string());
    return out;
}

class ThBoardTest : public ModelFixture {
protected:
    RecordingStatusBar bar;
    PaneHost host;

    void SetUp() override
    {
        ModelFixture::SetUp();
        startServer(fixturePath("bbs"));
        setStatusBarSink(&bar);
        setModelUiHost(&host);
        makeModel();
    }

    TCh2Board* newsBoard() { return TCh2Board::Create(server->url("/news/"), "News", "Cat", &mainNet()); }
    std::string logFolderOf(const TCh2Board* b) const { return Cfg.LogPath + b->LogFolder; }
    std::vector<std::string> fixtureLines(const char* path) const { return linesOf(readFile(fixturePath(path))); }

    // Frees a board and closes its page, as the pane's close command does.
    void freeWithPage(TCh2Board* board)
    {
        board->Free();
        host.pages.clear();
    }
    // Starts a worker for board and waits until it has ended.
    bool load(TCh2Board* board, bool online = true)
    {
        board->StartWorker(false, online);
        return spinUntil([board] { return board->Worker.load() == nullptr; });
    }
};

TEST_F(ThBoardTest, PlainListIsStoredAndShown)
{
    server->setDate(1700000000);
    TCh2Board* board = newsBoard();
    board->AttachTab(false);  // as opening a board does
    ASSERT_TRUE(load(board));

    const std::vector<std::string> expected = fixtureLines("bbs/news/subject.txt");
    EXPECT_EQ(board->SubjectLines.lines(), expected);
    std::string stored = readFile(logFolderOf(board) + "subject.txt");
    EXPECT_EQ(stored, StringList(board->SubjectLines).text());  // CR LF after each line
    EXPECT_NE(stored.find("\r\n"), std::string::npos);

    const RecordedRequest req = server->lastRequest();
    EXPECT_EQ(req.path, "/news/subject.txt");
    EXPECT_EQ(req.header("Accept-Encoding"), "gzip");
    EXPECT_EQ(req.header("Pragma"), "no-cache");
    EXPECT_FALSE(req.hasHeader("Range"));

    ASSERT_EQ(host.pages.size(), 1u);
    FakeBoardPage& page = *host.pages[0];
    EXPECT_EQ(page.list.rows.size(), expected.size());
    EXPECT_EQ(page.caption, "News");
    EXPECT_EQ(page.tabImages.back(), 21);
    EXPECT_NE(std::find(page.tabImages.begin(), page.tabImages.end(), 22), page.tabImages.end());
    EXPECT_EQ(bar.panes[2], sj("スレッド数：") + std::to_string(expected.size()));
    EXPECT_EQ(bar.panes[0], sj("subject.txtを取得しました。"));
    EXPECT_EQ(board->ServerTime.load(), unixToDateTime(1700000000, true));
    EXPECT_EQ(board->CharCode.load(), 5);
}

// A list that cannot be stored is still shown, and the status bar names
// the file as its folders are named on disk: here under folders whose
// Shift_JIS names end in a backslash byte.
TEST_F(ThBoardTest, AListThatCannotBeStoredIsShownAndItsFileNamed)
{
    Cfg.LogPath = root.file("表/ソ/log/");
    TCh2Board* board = newsBoard();
    board->AttachTab(false);
    // Where the list goes, a folder stands.
    ASSERT_TRUE(ensureFolder(logFolderOf(board) + "subject.txt/"));
    ASSERT_TRUE(load(board));
    EXPECT_EQ(board->SubjectLines.lines(), fixtureLines("bbs/news/subject.txt"));
    ASSERT_EQ(host.pages.size(), 1u);
    EXPECT_EQ(host.pages[0]->list.rows.size(), static_cast<size_t>(board->SubjectLines.count()));
    EXPECT_EQ(bar.panes[0], utf8ToSjis("スレッド一覧を保存できませんでした (Error:" + logFolderOf(board) + "subject.txt)"));
}

// The request goes out while the main thread is busy (restoring tabs at
// start): nothing between connecting and sending waits on it, so the server
// never sees an idle connection to close.
TEST_F(ThBoardTest, TheRequestGoesOutWhileTheMainThreadIsBusy)
{
    TCh2Board* board = newsBoard();
    board->AttachTab(false);
    board->StartWorker(false, true);
    // Busy, running no events, within the liveness bound.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kLiveness);
    while (server->requestCount() == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server->requestCount(), 1u);
    ASSERT_TRUE(spinUntil([board] { return board->Worker.load() == nullptr; }));
    EXPECT_EQ(board->SubjectLines.lines(), fixtureLines("bbs/news/subject.txt"));
}

// The busy animation counts a list load as it counts every other fetch: up
// while the answer is awaited, down once the load has ended, however it
// ends.
TEST_F(ThBoardTest, TheBusyAnimationCountsALoadWhileItRuns)
{
    struct BusyHost : PaneHost {
        int busy = 0;
        int peak = 0;
        void busyAnimationStep(int delta) override
        {
            busy += delta;
            peak = std::max(peak, busy);
        }
    };
    enum class End { Released, Stopped };
    struct Case {
        const char* what;
        int status;  // 0: the fixture's list
        End end;
    };
    const Case cases[] = {
        {"a list taken", 0, End::Released},
        {"an error answer", 503, End::Released},
        {"a load stopped while the answer is held", 0, End::Stopped},
    };
    const std::string path = "/news/subject.txt";
    for (const Case& c : cases) {
        BusyHost busyHost;
        setModelUiHost(&busyHost);
        if (c.status != 0)
            server->setCanned(path, {c.status, {}, "<html><body>Service Unavailable</body></html>\n"});
        server->stallBody(path, 0, testsupport::kBeyondLiveness);
        server->clearRequests();
        TCh2Board* board = newsBoard();
        board->AttachTab(false);
        board->StartWorker(false, true);
        EXPECT_TRUE(spinUntil([&] { return server->requestCount() == 1 && busyHost.busy == 1; }))
            << c.what << ": busy " << busyHost.busy;
        if (c.end == End::Stopped)
            board->TerminateWorker();
        server->releaseStalls();
        ASSERT_TRUE(spinUntil([board] { return board->Worker.load() == nullptr; })) << c.what;
        EXPECT_EQ(busyHost.busy, 0) << c.what;
        EXPECT_EQ(busyHost.peak, 1) << c.what;
        server->wholeBody(path);
        server->clearCanned(path);
        freeWithPage(board);
        host.pages.clear();
        busyHost.pages.clear();
        setModelUiHost(&host);
    }

    // Offline nothing is asked, and the count still rises and falls.
    BusyHost busyHost;
    setModelUiHost(&busyHost);
    TCh2Board* board = newsBoard();
    board->AttachTab(false);
    ASSERT_TRUE(load(board, false));
    EXPECT_EQ(busyHost.busy, 0);
    EXPECT_EQ(busyHost.peak, 1);
    freeWithPage(board);
    busyHost.pages.clear();
    setModelUiHost(&host);
}

TEST_F(ThBoardTest, PackedAndEucListsArriveAsShiftJis)
{
    struct Case {
        const char* what;
        SubjectMode mode;
        int charCode;
    };
    const Case cases[] = {
        {"gzip with Content-Encoding", SubjectMode::Gzip, 5},
        {"gzip without Content-Encoding", SubjectMode::GzipWithoutEncodingHeader, 5},
        {"EUC-JP", SubjectMode::EucJp, 4},
    };
    const std::vector<std::string> expected = fixtureLines("bbs/news/subject.txt");
    for (const Case& c : cases) {
        BoardSettings s;
        s.subject = c.mode;
        server->setBoard("news", s);
        TCh2Board* board = newsBoard();
        ASSERT_TRUE(load(board)) << c.what;
        EXPECT_EQ(board->SubjectLines.lines(), expected) << c.what;
        EXPECT_EQ(linesOf(readFile(logFolderOf(board) + "subject.txt")), expected) << c.what;
        EXPECT_EQ(board->CharCode.load(), c.charCode) << c.what;
        freeWithPage(board);
    }
}

TEST_F(ThBoardTest, OneLineEucJpListArrivesAsShiftJis)
{
    const std::string line = "1100000001.dat<>" + sj("日本語のスレッド (5)");
    server->setCanned("/news/subject.txt", {200, {}, sjis2euc(line + "\n")});
    TCh2Board* board = newsBoard();
    ASSERT_TRUE(load(board));
    EXPECT_EQ(board->SubjectLines.lines(), std::vector<std::string>{line});
    EXPECT_EQ(readFile(logFolderOf(board) + "subject.txt"), line + "\r\n");
    EXPECT_EQ(board->CharCode.load(), 4);
}

TEST_F(ThBoardTest, ErrorAnswersAreNeverStored)
{
    // A gzip member cut in the middle.
    std::string packed;
    {
        BoardSettings s;
        s.subject = SubjectMode::Gzip;
        server->setBoard("talk", s);
        HttpClient client;
        HttpRequest r;
        r.url = server->url("/talk/subject.txt");
        packed = client.get(r).body;
        ASSERT_GT(packed.size(), 20u);
    }
    // The status bar says why in Japanese, then which board's list, and the
    // detail last.
    struct Case {
        const char* what;
        CannedAnswer answer;
        std::string why;
        std::string detail;
    };
    const Case cases[] = {
        {"404 page", {404, {{"Content-Type", "text/html"}}, "<html><body>Not Found</body></html>\n"},
         sj("HTTP 404 見つかりません"), "(Not Found)"},
        {"500 page", {500, {}, "1234567890.dat<>Looks like a list (1)\n"}, sj("HTTP 500 サーバー内部のエラー"),
         "(Internal Server Error)"},
        {"cut gzip", {200, {{"Content-Encoding", "gzip"}}, packed.substr(0, packed.size() / 2)},
         sj("圧縮を解けませんでした"), "(Error:gzip)"},
        {"gzip magic, garbage", {200, {}, std::string("\x1f\x8b\x08\x00garbage\n", 12)},
         sj("圧縮を解けませんでした"), "(Error:gzip)"},
        {"a page that is no list", {200, {{"Content-Type", "text/html"}}, "<html><body>Busy</body></html>\n"},
         sj("スレッド一覧ではないページが返りました"), "(Error:subject.txt)"},
    };
    for (const Case& c : cases) {
        server->setCanned("/news/subject.txt", c.answer);
        TCh2Board* board = newsBoard();
        const std::string path = logFolderOf(board) + "subject.txt";
        testsupport::writeFile(path, "1100000009.dat<>Kept (9)\r\n");
        board->SubjectLines.loadFromFile(path);
        ASSERT_TRUE(load(board)) << c.what;
        EXPECT_EQ(readFile(path), "1100000009.dat<>Kept (9)\r\n") << c.what;
        EXPECT_EQ(board->SubjectLines.lines(), std::vector<std::string>{"1100000009.dat<>Kept (9)"}) << c.what;
        EXPECT_EQ(bar.panes[0], c.why + sj(": 「News」 ") + server->url("/news/subject.txt") + " " + c.detail)
            << c.what;
        EXPECT_FALSE(board->Moved.load()) << c.what;
        freeWithPage(board);
    }
}

// A list address with a query (another BBS's list script) is named without
// it when the fetch fails: the query may hold what the status bar must not
// show.
TEST_F(ThBoardTest, AFailureNamesTheListAddressWithoutItsQuery)
{
    server->setCanned("/news/subject.txt", {404, {}, "<html>not here</html>"});
    TCh2Board* board = newsBoard();
    board->SubjectUrl = server->url("/news/subject.txt?sid=SECRET&bo=news#top");
    ASSERT_TRUE(load(board));
    EXPECT_EQ(bar.panes[0], sj("HTTP 404 見つかりません: 「News」 ") + server->url("/news/subject.txt") + " (Not Found)");

    // Nor its user information, which may hold a password.
    const std::string withUser = "http://user:SECRET@" + server->url("/news/subject.txt?sid=SECRET").substr(7);
    board->SubjectUrl = withUser;
    ASSERT_TRUE(load(board));
    EXPECT_EQ(bar.panes[0], sj("HTTP 404 見つかりません: 「News」 ") + server->url("/news/subject.txt") + " (Not Found)");
    EXPECT_EQ(httpFailureText("E", "http://u:pass@h.example/b/subject.txt?x"), "E http://h.example/b/subject.txt");
    EXPECT_EQ(httpFailureText("E", "http://u:pass@h.example:99999/b/"), "E http://h.example:99999/b/");
    EXPECT_EQ(httpFailureText("E", "http://h.example/b/x@y"), "E http://h.example/b/x@y");
    freeWithPage(board);
}

TEST_F(ThBoardTest, StalledBodyTimesOut)
{
    Cfg.Main.TimeOut = 1;
    // Far longer than any wait here: only the time-out can end it.
    server->stallBody("/news/subject.txt", 20, testsupport::kBeyondLiveness);
    TCh2Board* board = newsBoard();
    ASSERT_TRUE(load(board));
    EXPECT_EQ(bar.panes[0], sj("サーバーの応答が時間切れになりました: 「News」 ") + board->SubjectUrl + " (Read Timeout)");
    EXPECT_FALSE(fileExists(logFolderOf(board) + "subject.txt"));
    EXPECT_EQ(board->SubjectLines.count(), 0);
}

// A refresh of a shown list that brings no list (a stalled answer that runs
// out of time, a 410, a page that is no list) leaves the rows shown and
// their count in the status bar, and says why in the main pane.
TEST_F(ThBoardTest, AFailedRefreshKeepsTheShownRows)
{
    TCh2Board* board = newsBoard();
    board->Open(false, true, true);
    ASSERT_TRUE(spinUntil([board] { return board->Worker.load() == nullptr; }));
    ASSERT_EQ(host.pages.size(), 1u);
    FakeBoardPage& page = *host.pages[0];
    const std::vector<ThreadListRow> shown = page.list.rows;
    ASSERT_EQ(shown.size(), 2u);
    const std::string count = sj("スレッド数：2");
    ASSERT_EQ(bar.panes[2], count);
    const std::vector<std::string> lines = board->SubjectLines.lines();

    struct Case {
        const char* what;
        std::function<void()> serve;
        std::string reason;
    };
    const std::string path = "/news/subject.txt";
    const Case cases[] = {
        {"410", [&] { server->setCanned(path, {410, {}, "<html>gone</html>\n"}); }, "HTTP 410"},
        {"stalled", [&] { server->stallBody(path, 20, testsupport::kBeyondLiveness); }, "(Read Timeout)"},
        {"no list", [&] { server->setCanned(path, {200, {}, "<html><body>Busy</body></html>\n"}); },
         "(Error:subject.txt)"},
    };
    for (const Case& c : cases) {
        server->clearCanned(path);
        server->wholeBody(path);
        c.serve();
        server->clearRequests();
        // Only the stalled answer is ended by the clock, in seconds.
        const bool timesOut = c.reason == "(Read Timeout)";
        Cfg.Main.TimeOut = timesOut ? 1 : testsupport::kTimeOutBeyondLivenessSecs;
        // The refresh command opens the board again.
        board->Open(false, true, true);
        ASSERT_TRUE(spinUntil([board] { return board->Worker.load() == nullptr; })) << c.what;
        // The request that the time-out ended is the server's once it holds
        // its answer, and then it is recorded.
        if (timesOut) {
            ASSERT_TRUE(spinUntil([&] { return server->stalledAnswers() == 1; })) << c.what;
        }
        EXPECT_EQ(server->requestCount(), 1u) << c.what;
        EXPECT_NE(bar.panes[0].find(c.reason), std::string::npos) << c.what << ": " << bar.panes[0];
        EXPECT_EQ(page.list.rows.size(), shown.size()) << c.what;
        EXPECT_EQ(page.shown, board) << c.what;
        EXPECT_EQ(bar.panes[2], count) << c.what;
        EXPECT_EQ(board->SubjectLines.lines(), lines) << c.what;
    }
    server->releaseStalls();
    Cfg.Main.TimeOut = testsupport::kTimeOutBeyondLivenessSecs;

    // A refresh that brings a list shows it.
    server->clearCanned(path);
    server->wholeBody(path);
    server->setCanned(path, {200, {}, "1100000005.dat<>Only one (5)\n"});
    board->Open(false, true, true);
    ASSERT_TRUE(spinUntil([board] { return board->Worker.load() == nullptr; }));
    EXPECT_EQ(page.list.rows.size(), 1u);
    EXPECT_EQ(bar.panes[2], sj("スレッド数：1"));
}

// Every text the status bar is given, and the last of each pane.
struct StatusHistory : RecordingStatusBar {
    std::vector<std::string> said;
    void setPanelText(int pane, const std::string& text) override
    {
        RecordingStatusBar::setPanelText(pane, text);
        said.push_back(text);
    }
    bool saw(const std::string& text) const { return std::find(said.begin(), said.end(), text) != said.end(); }
};

// The dat names of the rows shown, in order.
std::vector<std::string> datsOf(const FakeBoardPage& page)
{
    std::vector<std::string> dats;
    for (const ThreadListRow& row : page.list.rows)
        dats.push_back(row.cells.at(8));
    return dats;
}

// A refresh judges the server's answer as a whole: every real list is
// taken, in either layout and however it came; an answer that is no list
// (nothing, a notice, a page however it is sent, a part) leaves the board's
// lines, the rows shown and subject.txt as they were, says why (with a
// page's title) and never says the list was fetched.
TEST_F(ThBoardTest, ARefreshTakesOnlyAnAnswerThatIsAList)
{
    StatusHistory history;
    setStatusBarSink(&history);
    TCh2Board* board = newsBoard();
    board->Open(false, true, true);
    ASSERT_TRUE(spinUntil([board] { return board->Worker.load() == nullptr; }));
    ASSERT_EQ(host.pages.size(), 1u);
    FakeBoardPage& page = *host.pages[0];
    ASSERT_EQ(page.list.rows.size(), 2u);
    const std::string file = logFolderOf(board) + "subject.txt";
    const std::string path = "/news/subject.txt";
    const std::string fetched = sj("subject.txtを取得しました。");

    const std::string lineA1 = "1100000011.dat<>" + sj("一つ目のスレッド (12)");
    const std::string lineA2 = "1100000012.dat<>" + sj("二つ目, カンマ入り (3)");
    const std::string lineB1 = "1205956389.cgi," + sj("したらばの話題(45)");
    const std::string lineB2 = "1205956390.cgi," + sj("二つ目（7）");
    const std::string listA = lineA1 + "\n" + lineA2 + "\n";
    const std::string page503 = "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"UTF-8\">"
                                "<title>\xE3\x83\xA1\xE3\x83\xB3\xE3\x83\x86\xE3\x83\x8A\xE3\x83\xB3\xE3\x82\xB9"
                                "\xE4\xB8\xAD</title></head><body>Sorry, busy, please, wait, a bit.</body></html>\n";
    const std::string challenge = "<html><head><title>Just a moment...</title></head>\n"
                                  "<body>Checking your browser, please, wait, then, reload.</body></html>\n";
    const std::string notice = "Sorry, the server is busy, please, try again, later.\n";
    const std::string signIn = "<html><>\n<head><title>Sign in</title></head>\n"
                               "<body>Please sign in, accept the terms, then reload, thank you, staff</body></html>\n";
    const std::string plain = "text/plain";
    // An empty Content-Type: the answer names no type.
    const std::pair<std::string, std::string> untyped {"Content-Type", ""};
    {
        server->setCanned(path, {200, {untyped}, notice});
        HttpClient client;
        HttpRequest request;
        request.url = server->url(path);
        ASSERT_EQ(client.get(request).header("Content-Type"), "");
    }
    // Why, then which board's list, then the detail.
    const std::string notAList = sj(": 「News」 ") + server->url(path) + " (Error:subject.txt)";

    struct Case {
        const char* what;
        CannedAnswer answer;
        std::vector<std::string> lines;  // empty: refused
        std::string status;              // refused: the main pane's text
        int charCode = 5;
    };
    const Case cases[] = {
        {"layout A", {200, {{"Content-Type", plain}}, listA}, {lineA1, lineA2}},
        {"layout B", {200, {untyped}, lineB1 + "\n" + lineB2 + "\n"}, {lineB1, lineB2}},
        {"CR LF", {200, {untyped}, lineA1 + "\r\n" + lineA2 + "\r\n"}, {lineA1, lineA2}},
        {"gzip", {200, {untyped, {"Content-Encoding", "gzip"}}, gzipBytes(listA)}, {lineA1, lineA2}},
        {"UTF-8", {200, {{"Content-Type", "text/plain; charset=UTF-8"}}, sjisToUtf8(listA)}, {lineA1, lineA2}},
        // Later lines are never judged: the list is the server's, odd lines and all.
        {"an odd line later", {200, {untyped}, lineA1 + "\nnot a list line\n"}, {lineA1, "not a list line"}},
        {"sent as a page", {200, {{"Content-Type", "text/html"}}, listA}, {lineA1, lineA2}},
        // Last of the lists: the board keeps the charset once it is EUC-JP.
        {"EUC-JP", {200, {untyped}, sjis2euc(lineB1 + "\n" + lineB2 + "\n")}, {lineB1, lineB2}, {}, 4},

        {"empty", {200, {{"Content-Type", plain}}, ""}, {}, sj("空の応答が返りました") + notAList},
        {"blank lines", {200, {untyped}, "\n\r\n\n"}, {}, sj("空の応答が返りました") + notAList},
        {"a line feed first", {200, {untyped}, "\n" + listA}, {}, sj("スレッド一覧として読めませんでした") + notAList},
        {"a notice with commas", {200, {{"Content-Type", plain}}, notice}, {},
         sj("スレッド一覧として読めませんでした 「") + notice.substr(0, notice.size() - 1) + sj("」") + notAList},
        {"an untyped notice with commas", {200, {untyped}, notice}, {},
         sj("スレッド一覧として読めませんでした 「") + notice.substr(0, notice.size() - 1) + sj("」") + notAList},
        {"a notice without a line feed", {200, {untyped}, "Busy, busy, busy"}, {},
         sj("スレッド一覧として読めませんでした 「Busy, busy, busy」") + notAList},
        {"a page", {200, {{"Content-Type", "text/html; charset=UTF-8"}}, page503}, {},
         sj("スレッド一覧ではないページが返りました 「メンテナンス中」") + notAList},
        {"a page sent as text", {200, {{"Content-Type", plain}}, challenge}, {},
         sj("スレッド一覧ではないページが返りました 「Just a moment...」") + notAList},
        {"a page opening with <>", {200, {{"Content-Type", plain}}, signIn}, {},
         sj("スレッド一覧ではないページが返りました 「Sign in」") + notAList},
        {"a gzip page", {200, {untyped, {"Content-Encoding", "gzip"}}, gzipBytes(page503)}, {},
         sj("スレッド一覧ではないページが返りました 「メンテナンス中」") + notAList},
        {"a part",
         {206,
          {{"Content-Range", "bytes 0-" + std::to_string(lineA1.size()) + "/" + std::to_string(listA.size())}},
          lineA1 + "\n"},
         {},
         sj("スレッド一覧の一部だけが返りました: 「News」 ") + server->url(path) + " (HTTP 206)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->setCanned(path, c.answer);
        const std::vector<std::string> linesBefore = board->SubjectLines.lines();
        const std::string fileBefore = readFile(file);
        const std::vector<std::string> rowsBefore = datsOf(page);
        const std::string countBefore = history.panes[2];
        history.said.clear();
        board->Open(false, true, true);
        ASSERT_TRUE(spinUntil([board] { return board->Worker.load() == nullptr; }));
        EXPECT_EQ(page.shown, board);
        EXPECT_TRUE(messages.boxes.empty());
        EXPECT_FALSE(board->Moved.load());
        if (!c.lines.empty()) {
            EXPECT_EQ(board->SubjectLines.lines(), c.lines);
            EXPECT_EQ(linesOf(readFile(file)), c.lines);
            EXPECT_EQ(history.panes[0], fetched);
            EXPECT_EQ(board->CharCode.load(), c.charCode);
            std::vector<std::string> dats;
            for (const std::string& line : c.lines)
                if (line.find(".dat<>") != std::string::npos || line.find(".cgi,") != std::string::npos)
                    dats.push_back(line.substr(0, 14));
            std::vector<std::string> shown = datsOf(page);
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown, dats);
        } else {
            EXPECT_EQ(history.panes[0], c.status);
            EXPECT_FALSE(history.saw(fetched));
            EXPECT_EQ(board->SubjectLines.lines(), linesBefore);
            EXPECT_EQ(readFile(file), fileBefore);
            EXPECT_EQ(datsOf(page), rowsBefore);
            EXPECT_EQ(history.panes[2], countBefore);
        }
    }
    setStatusBarSink(&bar);
}

// Real lists of others, served as they are: each is taken whole.
TEST_F(ThBoardTest, RealListsAreTaken)
{
    const struct {
        const char* name;
        int charCode;
    } samples[] = {
        {"subject-shiwano-2ch.txt", 5},
        {"subject-twob-2ch-tech.txt", 5},
        {"subject-twob-jbbs-duptail.txt", 4},
        {"subject-twob-jbbs-eucjp.txt", 4},
    };
    int tried = 0;
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        const std::string sourcePath = testsupport::samplePath(sample.name);
        if (sourcePath.empty() || !fileExists(sourcePath))
            continue;
        ++tried;
        const std::string raw = readFile(sourcePath);
        for (const bool packed : {false, true}) {
            CannedAnswer answer {200, {{"Content-Type", "text/plain"}}, raw};
            if (packed)
                answer = {200, {{"Content-Encoding", "gzip"}}, gzipBytes(raw)};
            server->setCanned("/news/subject.txt", answer);
            TCh2Board* board = newsBoard();
            ASSERT_TRUE(load(board));
            EXPECT_EQ(bar.panes[0], sj("subject.txtを取得しました。"));
            EXPECT_EQ(static_cast<size_t>(board->SubjectLines.count()),
                      static_cast<size_t>(std::count(raw.begin(), raw.end(), '\n')));
            EXPECT_EQ(board->CharCode.load(), sample.charCode);
            EXPECT_EQ(board->SubjectLines[0].substr(0, 10), raw.substr(0, 10));
            EXPECT_EQ(linesOf(readFile(logFolderOf(board) + "subject.txt")), board->SubjectLines.lines());
            freeWithPage(board);
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "the sample lists are absent";
}

// A redirect is told as a board's move only when the board's top page, or
// else the redirect itself, names a board's address. One to a challenge or
// sign-in page fails the refresh like any other failure: the rows and the
// stored list stay, no move is told, and none is remembered, so the next
// good refresh shows its list.
TEST_F(ThBoardTest, ARedirectIsAMoveOnlyWhereABoardIsNamed)
{
    TCh2Board* board = newsBoard();
    board->Open(false, true, true);
    ASSERT_TRUE(spinUntil([board] { return board->Worker.load() == nullptr; }));
    ASSERT_EQ(host.pages.size(), 1u);
    FakeBoardPage& page = *host.pages[0];
    ASSERT_EQ(page.list.rows.size(), 2u);
    const std::string file = logFolderOf(board) + "subject.txt";
    const std::string list = "/news/subject.txt";
    const std::string top = "/news/";
    const std::string challengePage =
        "<!DOCTYPE html><html lang=\"ja\"><head><title>Just a moment...</title>"
        "<script src=\"/cdn-cgi/challenge.js\"></script></head><body>Checking</body></html>\n";
    const std::string refused =
        sj("スレッド一覧の代わりに別のページへ転送されました: 「News」 ") + server->url(list) + " (HTTP 302)";

    struct Case {
        const char* what;
        std::string location;
        CannedAnswer topPage;
    };
    const std::string challenge = "/cdn-cgi/challenge-platform/orchestrate?ray=8e1f";
    const Case cases[] = {
        {"a challenge page, the top page too", challenge, {200, {{"Content-Type", "text/html"}}, challengePage}},
        {"a challenge page, the top page sent there too", challenge, {302, {{"Location", challenge}}, ""}},
        {"an absolute challenge address", server->url(challenge), {200, {}, challengePage}},
        {"a sign-in page", server->url("/login.php"), {200, {}, challengePage}},
        {"the server's top", "/", {200, {}, challengePage}},
        {"no address at all", "", {200, {}, challengePage}},
        {"a script naming a page", challenge,
         {200, {}, "<script>window.location.href=\"https://portal.invalid/login?next=/news/\"</script>\n"}},
        {"a script naming a relative folder", challenge, {200, {}, "<script>window.location.href=\"/other/\"</script>\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->setCanned(list, {302, {{"Location", c.location}}, ""});
        server->setCanned(top, c.topPage);
        const std::vector<std::string> lines = board->SubjectLines.lines();
        const std::string stored = readFile(file);
        const std::vector<std::string> rows = datsOf(page);
        board->Open(false, true, true);
        ASSERT_TRUE(spinUntil([board] { return board->Worker.load() == nullptr; }));
        EXPECT_TRUE(messages.boxes.empty());
        EXPECT_FALSE(board->Moved.load());
        EXPECT_EQ(board->Url, server->url("/news/"));
        EXPECT_EQ(bar.panes[0], refused);
        EXPECT_EQ(board->SubjectLines.lines(), lines);
        EXPECT_EQ(readFile(file), stored);
        EXPECT_EQ(datsOf(page), rows);
        EXPECT_EQ(bar.panes[2], sj("スレッド数：2"));
    }

    // The next good refresh shows the list, and tells of no move.
    server->clearCanned(list);
    server->clearCanned(top);
    server->setCanned(list, {200, {}, "1100000005.dat<>Only one (5)\n"});
    board->Open(false, true, true);
    ASSERT_TRUE(spinUntil([board] { return board->Worker.load() == nullptr; }));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(datsOf(page), std::vector<std::string>{"1100000005.dat"});
    EXPECT_EQ(bar.panes[0], sj("subject.txtを取得しました。"));
}

// A redirect whose board's top page names no board, but which itself leads
// to a board's list or folder elsewhere, is that board's move.
TEST_F(ThBoardTest, ARedirectToABoardIsAMoveWhateverTheTopPage)
{
    const std::string challengePage = "<html lang=\"ja\"><head><script>var a=\"b\";</script></head></html>\n";
    const struct {
        const char* what;
        std::string location;
        CannedAnswer topPage;
        std::string board;  // where the board went
    } cases[] = {
        {"its list, the top page a challenge", server->url("/talk/subject.txt"), {200, {}, challengePage}, "talk"},
        {"its folder, the top page gone", server->url("/book/"), {404, {}, "<html>gone</html>\n"}, "book"},
        {"its list by path, the top page redirected", "/game/subject.txt", {302, {{"Location", "/x?y"}}, ""}, "game"},
        // The Location read as every redirect is read, as a browser reads it.
        {"its list by a relative path", "../talk/subject.txt", {404, {}, "<html>gone</html>\n"}, "talk"},
        {"its folder in backslashes", "\\book\\", {404, {}, "<html>gone</html>\n"}, "book"},
        {"its list in the scheme without slashes", "http:../game/subject.txt", {404, {}, "<html>gone</html>\n"},
         "game"},
        {"its folder with a tab inside", "/bo\tok/", {404, {}, "<html>gone</html>\n"}, "book"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.boxes.clear();
        server->setCanned("/news/subject.txt", {302, {{"Location", c.location}}, ""});
        server->setCanned("/news/", c.topPage);
        TCh2Board* board = newsBoard();
        ASSERT_TRUE(load(board));
        const std::string newUrl = server->url("/" + c.board + "/");
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.boxes[0].text,
                  sj("板の移動があったようです。\n移動先は ") + newUrl + sj(" です。\n移動先から読み込みます。"));
        EXPECT_EQ(board->Url, newUrl);
        EXPECT_EQ(board->SubjectLines.lines(), fixtureLines(("bbs/" + c.board + "/subject.txt").c_str()));
        EXPECT_FALSE(board->Moved.load());
        freeWithPage(board);
    }
}

// A page taken from another board shows none of that board's rows while
// its own list is on its way, nor after its load failed.
TEST_F(ThBoardTest, APageTakenFromAnotherBoardLosesItsRows)
{
    TCh2Board* news = newsBoard();
    news->Open(false, true, true);
    ASSERT_TRUE(spinUntil([news] { return news->Worker.load() == nullptr; }));
    ASSERT_EQ(host.pages.size(), 1u);
    ASSERT_EQ(host.pages[0]->list.rows.size(), 2u);

    server->setCanned("/talk/subject.txt", {410, {}, "<html>gone</html>\n"});
    TCh2Board* talk = TCh2Board::Create(server->url("/talk/"), "Talk", "Cat", &mainNet());
    talk->Open(false, true, true);
    ASSERT_EQ(host.pages.size(), 1u);
    EXPECT_EQ(host.pages[0]->shown, talk);
    EXPECT_TRUE(host.pages[0]->list.rows.empty());
    ASSERT_TRUE(spinUntil([talk] { return talk->Worker.load() == nullptr; }));
    EXPECT_TRUE(host.pages[0]->list.rows.empty());
}

TEST_F(ThBoardTest, MovedBoardNamesTheNewAddressAndAsksThere)
{
    // The new address answers with its list: the list that showed it is a
    // board's is the one taken, without asking for it again.
    const std::string newUrl = server->url("/talk/");
    BoardSettings s;
    s.movedTo = newUrl;
    server->setBoard("news", s);

    TCh2Board* board = newsBoard();
    ASSERT_TRUE(load(board));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].caption, "(window)");
    EXPECT_EQ(messages.boxes[0].text,
              sj("板の移動があったようです。\n移動先は ") + newUrl + sj(" です。\n移動先から読み込みます。"));
    EXPECT_EQ(board->Url, newUrl);
    EXPECT_FALSE(board->Moved.load());
    EXPECT_EQ(bar.panes[0], sj("subject.txtを取得しました。"));
    EXPECT_EQ(board->SubjectLines.lines(), fixtureLines("bbs/talk/subject.txt"));
    const auto sent = server->requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].path, "/news/subject.txt");
    EXPECT_EQ(sent[1].path, "/news/");
    EXPECT_EQ(sent[1].header("Accept-Encoding"), "");
    EXPECT_EQ(sent[2].path, "/talk/subject.txt");

    // A later load follows a further move the same way.
    BoardSettings further;
    further.movedTo = server->url("/game/");
    server->setBoard("talk", further);
    server->clearRequests();
    ASSERT_TRUE(load(board));
    EXPECT_EQ(board->Url, server->url("/game/"));
}

TEST_F(ThBoardTest, MovedBoardIsFollowedInEveryStoredReference)
{
    const std::string oldUrl = server->url("/news/");
    const std::string newUrl = server->url("/talk/");
    const std::string oldDat = oldUrl + "dat/1100000001.dat";
    const std::string newDat = newUrl + "dat/1100000001.dat";
    BoardSettings s;
    s.movedTo = newUrl;
    server->setBoard("news", s);

    TCh2Net& net = mainNet();
    net.BoardLines.setText(sj("【Cat】") + "\t0\nNews\t" + oldUrl + "\n");
    writeAt(mainFolder() + "myboard.txt", "News\t" + oldUrl + "\r\n");
    writeAt(mainFolder() + "boardchange.txt", "News\t" + oldUrl + "\r\n");
    net.ResLines.add(oldDat + "=3\t90\tTitle\t\t\t\t0\t6\t90");
    BookmarkFields f;
    f.title = "Title";
    f.boardName = "News";
    f.url = oldDat;
    model->BookMarkLines.add(formatBookmarkLine(1, f));
    model->BoardBookMarkLines.add(formatBoardBookmarkLine(0, "News", oldUrl, sj("【Cat】")));
    writeAt(Cfg.ConfPath + "BBM_mine.txt", formatBoardBookmarkLine(0, "News", oldUrl, sj("【Cat】")) + "\r\n");
    writeAt(Cfg.LogPath + UrlToLogFolder(oldUrl) + "1100000001.dat", "a<>b<>c<>d<>Title\r\n");

    TCh2Board* board = TCh2Board::Create(oldUrl, "News", sj("【Cat】"), &net);
    TCh2Thread* thread = TCh2Thread::Create(oldDat, board);
    ASSERT_TRUE(load(board));

    // The list came from the new address, into the new log folder.
    EXPECT_EQ(board->Url, newUrl);
    EXPECT_EQ(board->SubjectUrl, newUrl + "subject.txt");
    EXPECT_EQ(board->LogFolder, UrlToLogFolder(newUrl));
    EXPECT_EQ(board->SubjectLines.lines(), fixtureLines("bbs/talk/subject.txt"));
    EXPECT_TRUE(fileExists(Cfg.LogPath + UrlToLogFolder(newUrl) + "subject.txt"));
    EXPECT_EQ(bar.panes[0], sj("subject.txtを取得しました。"));
    EXPECT_FALSE(board->Moved.load());

    // Every stored reference names the new address.
    auto noOldUrl = [&](const std::string& text, const char* what) {
        EXPECT_EQ(text.find(oldUrl), std::string::npos) << what << ": " << text;
        EXPECT_NE(text.find(newUrl), std::string::npos) << what << ": " << text;
    };
    noOldUrl(net.BoardLines.text(), "board lines");
    noOldUrl(readFile(mainFolder() + "board.txt"), "board.txt");
    noOldUrl(readFile(mainFolder() + "myboard.txt"), "myboard.txt");
    noOldUrl(readFile(mainFolder() + "boardchange.txt"), "boardchange.txt");
    noOldUrl(readFile(mainFolder() + "GetResList.txt"), "GetResList.txt");
    noOldUrl(readFile(Cfg.ConfPath + "BookMark.txt"), "BookMark.txt");
    noOldUrl(readFile(Cfg.ConfPath + "BoardBookMark.txt"), "BoardBookMark.txt");
    noOldUrl(readFile(Cfg.ConfPath + "BBM_mine.txt"), "BBM_mine.txt");
    // The log went with its folder, and the open thread with it.
    EXPECT_TRUE(fileExists(Cfg.LogPath + UrlToLogFolder(newUrl) + "1100000001.dat"));
    EXPECT_FALSE(fileExists(Cfg.LogPath + UrlToLogFolder(oldUrl) + "1100000001.dat"));
    EXPECT_EQ(thread->DatUrl, newDat);
    EXPECT_EQ(thread->LogFile, DatUrlToLogPath(newDat));
    // And the board is found under its new address.
    EXPECT_EQ(model->FindOrCreateBoard(newUrl), board);
}

// A redirect of the list, and of the top page, to a folder that does not
// answer as a board (a maintenance folder) is told as a redirect: the board
// keeps its address, its logs and its lists, and no move is told.
TEST_F(ThBoardTest, ARedirectToAFolderThatIsNoBoardMovesNothing)
{
    const std::string oldUrl = server->url("/news/");
    const std::string maintenance = server->url("/maintenance/");
    const std::string refused = sj("スレッド一覧の代わりに別のページへ転送されました: 「News」 ") +
                                server->url("/news/subject.txt") + " (HTTP 302)";
    const std::string page = "<html><head><title>Maintenance</title></head><body>Back soon</body></html>\n";
    const struct {
        const char* what;
        CannedAnswer topPage;
        std::optional<CannedAnswer> list;  // at the folder; none: 404
    } cases[] = {
        {"the folder has no list", {302, {{"Location", maintenance}}, ""}, std::nullopt},
        {"the folder's list is a page", {302, {{"Location", maintenance}}, ""},
         CannedAnswer{200, {{"Content-Type", "text/html"}}, page}},
        {"the top page's script names the folder, its list is a notice",
         {200, {}, "<script>window.location.href=\"" + maintenance + "\"</script>\n"},
         CannedAnswer{200, {{"Content-Type", "text/plain"}}, "Under maintenance, please wait\n"}},
        {"the folder's list redirects again", {302, {{"Location", maintenance}}, ""},
         CannedAnswer{302, {{"Location", maintenance + "subject.txt?x"}}, ""}},
    };
    TCh2Net& net = mainNet();
    net.BoardLines.setText(sj("【Cat】") + "\t0\nNews\t" + oldUrl + "\n");
    net.SaveList(-1);
    const std::string boardTxt = readFile(mainFolder() + "board.txt");
    const std::string log = Cfg.LogPath + UrlToLogFolder(oldUrl) + "1100000001.dat";
    writeAt(log, "a<>b<>c<>d<>Title\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.boxes.clear();
        server->setCanned("/news/subject.txt", {302, {{"Location", maintenance}}, ""});
        server->setCanned("/news/", c.topPage);
        server->clearCanned("/maintenance/subject.txt");
        if (c.list)
            server->setCanned("/maintenance/subject.txt", *c.list);
        TCh2Board* board = TCh2Board::Create(oldUrl, "News", sj("【Cat】"), &net);
        ASSERT_TRUE(load(board));
        EXPECT_TRUE(messages.boxes.empty());
        EXPECT_FALSE(board->Moved.load());
        EXPECT_EQ(board->Url, oldUrl);
        EXPECT_EQ(bar.panes[0], refused);
        EXPECT_EQ(readFile(mainFolder() + "board.txt"), boardTxt);
        EXPECT_EQ(readFile(log), "a<>b<>c<>d<>Title\r\n");
        EXPECT_FALSE(std::filesystem::exists(Cfg.LogPath + UrlToLogFolder(maintenance)));
        const auto sent = server->requests();
        EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
                                [](const RecordedRequest& r) { return r.path == "/maintenance/subject.txt"; }))
            << "the folder was asked";
        freeWithPage(board);
        server->clearRequests();
    }
}

TEST_F(ThBoardTest, MovedBoardWithoutScriptNamesTheRedirectFolder)
{
    BoardSettings s;
    s.movedTo = server->url("/book/");
    server->setBoard("news", s);
    server->setCanned("/news/", {200, {}, "<html><body>No script here</body></html>\n"});
    TCh2Board* board = newsBoard();
    ASSERT_TRUE(load(board));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_NE(messages.boxes[0].text.find(server->url("/book/")), std::string::npos);
}

// Dot segments in a Location are read as a browser reads them, within the
// server ("/../../../outside/" is "/outside/" there), never as a way out of
// the data folder; a folder that answers with no list is no move.
TEST_F(ThBoardTest, MovedAddressNeverBecomesAPath)
{
    BoardSettings s;
    s.movedTo = server->url("/../../../outside/");
    server->setBoard("news", s);
    TCh2Board* board = newsBoard();
    ASSERT_TRUE(load(board));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_FALSE(board->Moved.load());
    for (const auto& r : server->requests())
        EXPECT_EQ(r.path.find(".."), std::string::npos) << r.path;
    EXPECT_TRUE(filesNamed(root.path(), "subject.txt").empty());
    EXPECT_FALSE(std::filesystem::exists(root.path() + "../outside"));
}

TEST_F(ThBoardTest, MegaBbsIndexBecomesListLines)
{
    const std::string boardUrl = server->url("/mbbs/mega/");
    writeAt(otherFolder() + "OtherBBS.ini", boardUrl + "=1\tmega\t" + boardUrl + "index.html\t" + server->url("/mbbs/write.cgi") + "\t\r\n");
    TCh2Board* board = TCh2Board::Create(boardUrl, "Mega", "Cat", &otherNet());
    ASSERT_EQ(board->ScriptType, 1);
    ASSERT_TRUE(load(board));
    const std::vector<std::string> expected = {"1300000001.txt<>" + sj("メガのスレッド (2)"),
                                               "1300000002.txt<>" + sj("もう一つのスレッド (1)")};
    EXPECT_EQ(board->SubjectLines.lines(), expected);
    EXPECT_EQ(linesOf(readFile(logFolderOf(board) + "subject.txt")), expected);
    EXPECT_EQ(server->lastRequest().path, "/mbbs/mega/index.html");
    ASSERT_EQ(host.pages.size(), 1u);
    EXPECT_EQ(host.pages[0]->list.rows.size(), 2u);

    // Offline, the stored lines are shown again as they are.
    ASSERT_TRUE(load(board, false));
    EXPECT_EQ(board->SubjectLines.lines(), expected);
    EXPECT_EQ(host.pages[0]->list.rows.size(), 2u);
}

// A Mega BBS board's index redirected: a move only where the new folder's
// index links threads, as a Mega BBS board's index does.
TEST_F(ThBoardTest, AMegaBbsBoardMovesOnlyToAnIndexThatLinksThreads)
{
    const std::string boardUrl = server->url("/mbbs/mega/");
    const std::string index = readFile(fixturePath("bbs/mbbs/mega/index.html"));
    const struct {
        const char* what;
        const char* folder;
        std::string page;  // the new folder's index
        bool moves;
    } cases[] = {
        {"a maintenance page", "/mbbs/maintenance/", "<html><title>Maintenance</title></html>\n", false},
        {"an index of threads", "/mbbs/moved/", index, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.boxes.clear();
        writeAt(otherFolder() + "OtherBBS.ini",
                boardUrl + "=1\tmega\t" + boardUrl + "index.html\t" + server->url("/mbbs/write.cgi") + "\t\r\n");
        const std::string to = server->url(c.folder);
        server->setCanned("/mbbs/mega/index.html", {302, {{"Location", to}}, ""});
        server->setCanned("/mbbs/mega/", {302, {{"Location", to}}, ""});
        server->setCanned(std::string(c.folder) + "index.html", {200, {{"Content-Type", "text/html"}}, c.page});
        TCh2Board* board = TCh2Board::Create(boardUrl, "Mega", "Cat", &otherNet());
        ASSERT_EQ(board->ScriptType, 1);
        ASSERT_TRUE(load(board));
        EXPECT_EQ(messages.boxes.size(), c.moves ? 1u : 0u);
        EXPECT_EQ(board->Url, c.moves ? to : boardUrl);
        EXPECT_FALSE(board->Moved.load());
        EXPECT_EQ(board->SubjectLines.count(), c.moves ? 2 : 0);
        EXPECT_EQ(readFile(otherFolder() + "OtherBBS.ini").find(to) != std::string::npos, c.moves);
        freeWithPage(board);
        server->clearCanned("/mbbs/mega/index.html");
        server->clearCanned("/mbbs/mega/");
    }
}

TEST_F(ThBoardTest, MegaBbsTitlesStayOnOneLine)
{
    const std::string boardUrl = server->url("/mbbs/mega/");
    writeAt(otherFolder() + "OtherBBS.ini", boardUrl + "=1\tmega\t" + boardUrl + "index.html\t\t\r\n");
    server->setCanned("/mbbs/mega/index.html",
                      {200, {}, "<a href=\"r.cgi?bo=mega&vi=1300000003\">3: Broken\ntitle\twith tab (4)</a>\n"
                                "<a href=\"r.cgi?bo=mega&vi=1300000004\">4: Fine (5)</a>\n"});
    TCh2Board* board = TCh2Board::Create(boardUrl, "Mega", "Cat", &otherNet());
    ASSERT_TRUE(load(board));
    const std::vector<std::string> expected = {"1300000003.txt<>Broken title with tab (4)", "1300000004.txt<>Fine (5)"};
    EXPECT_EQ(board->SubjectLines.lines(), expected);
}

TEST_F(ThBoardTest, TitlesWithControlBytesStayOneCell)
{
    server->setCanned("/news/subject.txt", {200, {}, "1100000003.dat<>Tab\there\r (3)\n1100000004.dat<>Nul\0byte (4)\n"s});
    TCh2Board* board = newsBoard();
    ASSERT_TRUE(load(board));
    ASSERT_EQ(host.pages.size(), 1u);
    std::vector<std::string> titles;
    for (const ThreadListRow& row : host.pages[0]->list.rows)
        titles.push_back(row.cells[2]);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Nul*byte", "Tab here"}));
}

TEST_F(ThBoardTest, OfflineShowsTheStoredLinesWithoutARequest)
{
    TCh2Board* board = newsBoard();
    ASSERT_TRUE(load(board));
    const std::vector<std::string> lines = board->SubjectLines.lines();
    server->clearRequests();

    ASSERT_TRUE(load(board, false));
    EXPECT_EQ(server->requestCount(), 0u);
    EXPECT_EQ(board->SubjectLines.lines(), lines);
    EXPECT_EQ(board->ShownLines.lines(), lines);
    EXPECT_EQ(linesOf(readFile(logFolderOf(board) + "subject.txt")), lines);
    for (const ThreadListRow& row : host.pages[0]->list.rows)
        EXPECT_NE(row.image, 15);
}

TEST_F(ThBoardTest, NewThreadsAreMarkedAfterAReload)
{
    TCh2Board* board = newsBoard();
    const std::string path = logFolderOf(board) + "subject.txt";
    testsupport::writeFile(path, "1100000001.dat<>Old one (1)\r\n");
    board->SubjectLines.loadFromFile(path);
    ASSERT_TRUE(load(board));
    const std::vector<ThreadListRow>& rows = host.pages[0]->list.rows;
    ASSERT_EQ(rows.size(), 2u);
    // Frm_B.Sort 1 orders by the state icon: the new thread comes first.
    EXPECT_EQ(rows[0].cells[8], "1100000002.dat");
    EXPECT_EQ(rows[0].image, 15);
    EXPECT_EQ(rows[1].cells[8], "1100000001.dat");
    EXPECT_EQ(rows[1].image, 20);
}

TEST_F(ThBoardTest, FreedBoardIsNotTouchedByItsWorker)
{
    server->stallBody("/news/subject.txt", 20, 1500);
    TCh2Board* board = newsBoard();
    std::shared_ptr<TCh2Board> keep = board->shared_from_this();
    board->StartWorker(false, true);
    ASSERT_TRUE(spinUntil([this] { return server->requestCount() > 0; }));
    board->Free();  // tells the worker to terminate
    EXPECT_TRUE(keep->Freed.load());
    ASSERT_TRUE(spinUntil([&] { return keep->Worker.load() == nullptr; }));
    EXPECT_EQ(keep->SubjectLines.count(), 0);
    EXPECT_FALSE(fileExists(Cfg.LogPath + keep->LogFolder + "subject.txt"));
    EXPECT_TRUE(host.pages.empty());
}

TEST_F(ThBoardTest, ClosedPageWhileLoadingGetsAFreshPage)
{
    server->stallBody("/news/subject.txt", 20, 500);
    TCh2Board* board = newsBoard();
    board->AttachTab(true);
    ASSERT_EQ(host.pages.size(), 1u);
    board->StartWorker(false, true);
    // The page closes while the list is on its way: the pane drops it and the
    // board forgets it.
    host.pages.clear();
    board->ListView = nullptr;
    ASSERT_TRUE(spinUntil([board] { return board->Worker.load() == nullptr; }));
    ASSERT_EQ(host.pages.size(), 1u);
    EXPECT_EQ(host.pages[0]->list.rows.size(), 2u);
    EXPECT_EQ(host.pages[0]->shown, board);
}

TEST_F(ThBoardTest, ANewerLoadSupersedesARunningOne)
{
    // Every text the status bar is given, in order.
    struct History : StatusBarSink {
        std::vector<std::string> texts;
        void setPanelText(int, const std::string& text) override { texts.push_back(text); }
        void setProgress(int) override {}
        void setGaugeColor(uint32_t) override {}
    } history;
    setStatusBarSink(&history);

    server->stallBody("/news/subject.txt", 20, testsupport::kBeyondLiveness);
    TCh2Board* board = newsBoard();
    board->StartWorker(false, true);
    TThBoard* first = board->Worker.load();
    // The first load has its answer under way when the newer one replaces
    // it; the rest of the answers come after that.
    ASSERT_TRUE(spinUntil([this] { return server->requestCount() >= 1; }));
    board->StartWorker(false, true);
    server->releaseStalls();
    EXPECT_NE(board->Worker.load(), first);
    ASSERT_TRUE(spinUntil([board] { return board->Worker.load() == nullptr; }));
    // Both have ended and said all they will.
    ASSERT_TRUE(spinUntil([] { return Worker::liveCount() == 0; }));
    setStatusBarSink(&bar);

    EXPECT_EQ(board->SubjectLines.lines(), fixtureLines("bbs/news/subject.txt"));
    ASSERT_EQ(host.pages.size(), 1u);
    EXPECT_EQ(host.pages[0]->shows, 1);  // the superseded load handed nothing over
    // Nor did it say it was stopped: the newer load speaks for the board.
    const std::string stopped = networkErrorMessage(HttpError::Cancelled, "Cancelled");
    for (const std::string& text : history.texts)
        EXPECT_EQ(text.find(stopped), std::string::npos) << text;
    EXPECT_FALSE(history.texts.empty());
}

TEST(ThBoardText, CleanText)
{
    struct Case {
        const char* what;
        std::string in, out;
    };
    const std::string max(10239, 'a');
    const Case cases[] = {
        {"lines with LF", "a\nb\n", "a\nb\n"},
        {"CR vanishes everywhere", "a\r\nb\rc\n", "a\nbc\n"},
        {"NUL becomes *", std::string("a\0b\n", 4), "a*b\n"},
        {"no LF at all", "abc", ""},
        {"unterminated last line dropped", "a\nbc", "a\n"},
        {"10239 bytes survive", max + "\n", max + "\n"},
        {"10240 bytes leave an empty line", max + "b\n", "\n"},
        {"10241 bytes leave the last byte", max + "bc\n", "c\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TThBoard::CleanText(c.in.data(), static_cast<int>(c.in.size())), c.out) << c.what;
}

TEST(ThBoardText, MovedUrlOfPage)
{
    struct Case {
        const char* what;
        std::string page, url;
    };
    const Case cases[] = {
        {"script", "<script>\nwindow.location.href=\"http://new.example/b/\"</script>", "http://new.example/b/"},
        {"no script end", "window.location.href=\"http://new.example/b/\"", ""},
        {"no quote after =", "<script>window.location.href='http://x/'</script>", ""},
        {"no page", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TThBoard::MovedUrlOfPage(c.page), c.url) << c.what;
}

TEST(ThBoardText, MegaBbsPageWithoutLinksGivesNoLines)
{
    EXPECT_EQ(TThBoard::MegaBbsSubjectText("<html><body>empty</body></html>\n"), "");
}

}  // namespace
