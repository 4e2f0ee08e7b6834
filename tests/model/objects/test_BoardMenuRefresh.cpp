// The board-menu refresh against the local test server: parsing the menu,
// comparing it with board.txt, following moved boards through the lists and
// the log folders; plain downloads; board buttons; lookups in board.txt.
#include <algorithm>
#include <filesystem>

#include "BoardTreeFakes.h"
#include "ModelFixture.h"
#include "model/fetch/SubjectFetch.h"
#include "model/lists/BoardMenuTexts.h"
#include "model/objects/ModelHelpers.h"
#include "platform/text/Sjis.h"
#include "server/TestBbsServer.h"
#include "shared/text/TextHelpers.h"

using namespace modeltest;
using namespace boardtreetest;
using testsupport::fileExists;
using testsupport::folderExists;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class RefreshTest : public ModelFixture {
protected:
    FakeHost host;
    std::string base;        // http://127.0.0.1:PORT
    std::string hostFolder;  // 127.0.0.1:PORT

    void SetUp() override
    {
        ModelFixture::SetUp();
        startServer(testsupport::fixturePath("boardmenu"));
        base = server->baseUrl();
        hostFolder = base.substr(std::string("http://").size());
        setModelUiHost(&host);
        makeModel();
        mainNet().BoardListURL = server->url("/bbsmenu.html");
    }

    // UTF-8 lines with "{{BASE}}" for the server's address, as Shift_JIS.
    std::string lines(const std::string& utf8) const
    {
        std::string s = utf8;
        for (size_t p; (p = s.find("{{BASE}}")) != std::string::npos;)
            s.replace(p, 8, base);
        return sj(s.c_str());
    }
    std::string crlf(const std::string& utf8) const
    {
        StringList l;
        l.setText(lines(utf8));
        return l.text();
    }
    std::string boardTxt() { return readFile(mainFolder() + "board.txt"); }
    // The report ends in the failure and, on the next line, why (holding
    // why, which is the English detail or a status; "" for any reason).
    void expectFailureLogged(const std::string& why) const
    {
        ASSERT_EQ(host.refreshLog.size(), 2u);
        EXPECT_EQ(host.refreshLog[0], BoardMenuText::DownloadFailed());
        const std::string reason = host.refreshLog[1];
        EXPECT_EQ(reason.rfind(sj("　"), 0), 0u) << reason;
        EXPECT_GT(reason.size(), sj("　").size()) << "a reason is given";
        EXPECT_NE(reason.find(why), std::string::npos) << reason;
    }
    std::string log(const std::string& rel) const { return Cfg.LogPath + rel; }
};

}  // namespace

TEST_F(RefreshTest, MenuIsComparedWithTheBoardListAndMovedBoardsAreFollowed)
{
    TCh2Net& net = mainNet();
    net.BoardLines.setText(lines("【ニュース】\t0\n"
                                 "ニュース速報\thttp://old.example/news/\n"
                                 "雑談旧\t{{BASE}}/talk/\n"
                                 "無変更\t{{BASE}}/same/\n"
                                 "索引板\t{{BASE}}/idx/index.html\n"
                                 "消えた板\t{{BASE}}/gone/\n"));
    net.ResLines.setText("http://old.example/news/dat/1.dat=1\t10\tt\t\t\t\t0\t6\t10\n"
                         "HTTP://OLD.EXAMPLE/news/dat/2.dat=1\t10\tt\t\t\t\t0\t6\t10\n"
                         "http://other.example/x/dat/3.dat=1\t10\tt\t\t\t\t0\t6\t10\n");
    model->BookMarkLines.add("\t1\tt\thttp://old.example/news/dat/1.dat\t0\t0\t0");
    model->StoreLines.add("\t1\tt\thttp://old.example/news/dat/2.dat\t0\t0\t0");
    model->BoardBookMarkLines.add(sj("0\tニュース速報\thttp://old.example/news/\t【ニュース】"));
    writeFile(log("old.example/news/1.dat"), "log one");
    writeFile(log("old.example/news/2.dat"), "log two");
    writeFile(log("other.example/x/3.dat"), "untouched");

    ASSERT_TRUE(net.RefreshBoardList());

    const std::vector<std::string> expectedLog = {
        BoardMenuText::MovedMessage(sj("ニュース速報"), "http://old.example/news/", base + "/news/"),
        BoardMenuText::RenamedMessage(sj("雑談"), sj("雑談旧")),
        BoardMenuText::NewBoardMessage(sj("新しい板"), base + "/fresh/"),
        // Stored with index.html, compared without: reported as moved, to itself.
        BoardMenuText::MovedMessage(sj("索引板"), base + "/idx/", base + "/idx/"),
        BoardMenuText::Summary(1, 2, 1, 1),
    };
    EXPECT_EQ(host.refreshLog, expectedLog);
    EXPECT_EQ(sjisToUtf8(host.refreshLog[0]),
              "【ニュース速報】 (板移動)\r\n　http://old.example/news/ → " + base + "/news/\r\n");
    EXPECT_EQ(sjisToUtf8(host.refreshLog.back()),
              "------------------------------\r\n処理完了\r\n　無変更数 - 1\r\n　板移動数 - 2\r\n"
              "　名前変更数 - 1\r\n　新規板数 - 1");

    // board.txt is the menu as parsed: categories collapsed, every link kept.
    EXPECT_EQ(boardTxt(), crlf("【2ちゃんねる】\t0\n"
                               "案内\thttp://www.2ch.net/\n"
                               "【ニュース】\t1\n"
                               "ニュース速報\t{{BASE}}/news/\n"
                               "雑談\t{{BASE}}/talk/\n"
                               "無変更\t{{BASE}}/same/\n"
                               "新しい板\t{{BASE}}/fresh/\n"
                               "索引板\t{{BASE}}/idx/index.html\n"
                               "【地域】\t1\n"
                               "まち案内\thttp://www.machibbs.com/\n"
                               "東北\thttp://tohoku.machi.to/touhoku/\n"
                               "ページ\t{{BASE}}/page.html\n"));
    EXPECT_EQ(net.BoardLines.text(), boardTxt());

    // The moved board's threads, favourites, store and board bookmark follow it.
    const std::string res = readFile(mainFolder() + "GetResList.txt");
    EXPECT_NE(res.find(base + "/news/dat/1.dat=1"), std::string::npos) << res;
    EXPECT_NE(res.find(base + "/news/dat/2.dat=1"), std::string::npos) << res;
    EXPECT_NE(res.find("http://other.example/x/dat/3.dat=1"), std::string::npos);
    EXPECT_EQ(res.find("old.example"), std::string::npos);
    EXPECT_NE(readFile(Cfg.ConfPath + "BookMark.txt").find(base + "/news/dat/1.dat"), std::string::npos);
    EXPECT_NE(readFile(Cfg.ConfPath + "Store.txt").find(base + "/news/dat/2.dat"), std::string::npos);
    EXPECT_NE(readFile(Cfg.ConfPath + Cfg.Frm_D.List).find(base + "/news/"), std::string::npos);

    // The logs moved with it, and the emptied old host folder went.
    EXPECT_EQ(readFile(log(hostFolder + "/news/1.dat")), "log one");
    EXPECT_EQ(readFile(log(hostFolder + "/news/2.dat")), "log two");
    EXPECT_FALSE(folderExists(log("old.example")));
    EXPECT_EQ(readFile(log("other.example/x/3.dat")), "untouched");

    const RecordedRequest request = server->lastRequest();
    EXPECT_EQ(request.path, "/bbsmenu.html");
    EXPECT_EQ(request.header("Accept-Encoding"), "gzip");
}

TEST_F(RefreshTest, OwnBoardsComeFirstAndUrlCorrectionsWinOverTheMenu)
{
    TCh2Net& net = mainNet();
    writeFile(mainFolder() + "myboard.txt", sj("自分の板\thttp://mine.example/my/\r\n"));
    writeFile(mainFolder() + "boardchange.txt",
              lines("ニュース速報=http://fixed.example/news/\r\n"  // the old "=" form
                    "雑談=HTTPS://fixed.example/talk/\r\n"          // the old form, https
                    "無変更\t{{BASE}}/same/\r\n"                   // the menu already says so
                    "無い板\thttp://none.example/none/\r\n"));     // the menu has no such board
    net.BoardLines.setText(sj("ニュース速報\thttp://fixed.example/news/\n"));

    ASSERT_TRUE(net.RefreshBoardList());
    ASSERT_GE(net.BoardLines.count(), 4);
    EXPECT_EQ(net.BoardLines[0], sj("【MyBoard】\t0"));
    EXPECT_EQ(net.BoardLines[1], sj("自分の板\thttp://mine.example/my/"));
    EXPECT_EQ(net.BoardLines[2], sj("【2ちゃんねる】\t0"));
    EXPECT_EQ(net.GetBoardUrl(sj("ニュース速報")), "http://fixed.example/news/");
    EXPECT_EQ(net.GetBoardUrl(sj("雑談")), "https://fixed.example/talk/");
    // Only the corrections that still changed something stay in the file.
    EXPECT_EQ(readFile(mainFolder() + "boardchange.txt"),
              sj("ニュース速報\thttp://fixed.example/news/\r\n雑談\thttps://fixed.example/talk/\r\n"));
    // The corrected board is unchanged, so it is not reported as moved; the
    // own board and the menu's other boards are new to this board list.
    EXPECT_EQ(host.refreshLog.back(), BoardMenuText::Summary(1, 0, 0, 5));
}

TEST_F(RefreshTest, AFailedDownloadChangesNothing)
{
    TCh2Net& net = mainNet();
    const std::string menu = readFile(testsupport::fixturePath("boardmenu/bbsmenu.html"));
    const std::string packed = gzipBytes(menu);
    const struct {
        const char* what;
        CannedAnswer answer;
        const char* why;  // in the report's line after the failure
    } cases[] = {
        {"an error status", {404, {}, "<html>not here</html>"}, "HTTP 404"},
        {"a server error", {503, {}, ""}, "HTTP 503"},
        {"a gzip body that does not unpack", {200, {{"Content-Encoding", "gzip"}}, "not gzip at all"}, "gzip"},
        {"a gzip body cut short", {200, {{"Content-Encoding", "gzip"}}, packed.substr(0, packed.size() / 2)}, "gzip"},
        // A redirect is not followed, and what it carries is no menu, even
        // when it reads as one.
        {"300 with a menu", {300, {}, menu}, "HTTP 300"},
        {"301 with a menu", {301, {{"Location", "/elsewhere.html"}}, menu}, "HTTP 301"},
        {"302 with a menu", {302, {{"Location", "/elsewhere.html"}}, menu}, "HTTP 302"},
        {"307 with a menu", {307, {{"Location", "/elsewhere.html"}}, menu}, "HTTP 307"},
        {"304", {304, {}, ""}, "HTTP 304"},
    };
    const std::string boardText = sj("【X】\t0\r\nX\thttp://x.2ch.net/x/\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(mainFolder() + "board.txt", boardText);
        writeFile(mainFolder() + "boardchange.txt", "kept\thttp://k.example/k/\r\n");
        net.BoardLines.setText(boardText);
        host.refreshLog.clear();
        server->setCanned("/bbsmenu.html", c.answer);

        EXPECT_FALSE(net.RefreshBoardList());
        expectFailureLogged(c.why);
        EXPECT_EQ(boardTxt(), boardText);
        EXPECT_EQ(net.BoardLines.text(), boardText);
        EXPECT_EQ(readFile(mainFolder() + "boardchange.txt"), "kept\thttp://k.example/k/\r\n");
    }

    // An answer that stops coming: the time-out is named.
    Cfg.Main.TimeOut = 1;
    server->clearCanned("/bbsmenu.html");
    server->stallBody("/bbsmenu.html", 0, testsupport::kBeyondLiveness);
    host.refreshLog.clear();
    EXPECT_FALSE(net.RefreshBoardList());
    server->releaseStalls();
    expectFailureLogged("Timeout");
    EXPECT_EQ(boardTxt(), boardText);

    // No answer at all.
    server->stop();
    host.refreshLog.clear();
    EXPECT_FALSE(net.RefreshBoardList());
    expectFailureLogged("");
    EXPECT_EQ(boardTxt(), boardText);
}

TEST_F(RefreshTest, AGzipMenuIsUnpacked)
{
    std::string menu = readFile(testsupport::fixturePath("boardmenu/bbsmenu.html"));
    for (size_t p; (p = menu.find("{{BASE}}")) != std::string::npos;)
        menu.replace(p, 8, base);
    // Packed and said so, or packed without a word.
    for (const std::string encoding : {"gzip", ""}) {
        SCOPED_TRACE(encoding);
        server->setCanned("/bbsmenu.html", {200, {{"Content-Encoding", encoding}}, gzipBytes(menu)});
        ASSERT_TRUE(mainNet().RefreshBoardList());
        EXPECT_EQ(mainNet().GetBoardUrl(sj("ニュース速報")), base + "/news/");
    }
}

TEST_F(RefreshTest, AUtf8MenuIsReadAsShiftJis)
{
    // The fixture menu spelt in UTF-8, with a meta tag that says otherwise.
    std::string menu = readFile(testsupport::fixturePath("boardmenu/bbsmenu.html"));
    for (size_t p; (p = menu.find("{{BASE}}")) != std::string::npos;)
        menu.replace(p, 8, base);
    menu = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\n" + sjisToUtf8(menu);
    server->setCanned("/bbsmenu.html", {200, {}, menu});
    ASSERT_TRUE(mainNet().RefreshBoardList());
    EXPECT_EQ(mainNet().GetBoardUrl(sj("ニュース速報")), base + "/news/");
}

TEST_F(RefreshTest, AMenuCannotMoveLogsOutOfTheLogFolder)
{
    TCh2Net& net = mainNet();
    net.BoardListURL = server->url("/escape.html");
    net.BoardLines.setText(sj("逃亡\thttp://old.example/esc/\n"
                              "残留\thttp://old.example/../../outside/\n"));
    writeFile(log("old.example/esc/1.dat"), "stays put");
    writeFile(root.file("outside/keep.dat"), "not a log");

    ASSERT_TRUE(net.RefreshBoardList());
    // The new address that climbs out is no board at all: it never enters the
    // list, and its old board is not moved anywhere.
    ASSERT_EQ(host.refreshLog.size(), 2u);
    EXPECT_EQ(host.refreshLog[1], BoardMenuText::Summary(0, 1, 0, 0));
    EXPECT_EQ(net.GetBoardUrl(sj("逃亡")), "");
    EXPECT_EQ(boardTxt().find(".."), std::string::npos);
    EXPECT_EQ(readFile(log("old.example/esc/1.dat")), "stays put");
    // An old address that climbs out names no folder of ours: nothing is taken from there.
    EXPECT_EQ(readFile(root.file("outside/keep.dat")), "not a log");
    EXPECT_FALSE(folderExists(log(hostFolder + "/kept")));
    EXPECT_FALSE(folderExists(root.file("escaped")));
    for (const auto& e : std::filesystem::directory_iterator(Cfg.LogPath))
        EXPECT_EQ(e.path().filename().string(), "old.example");
}

// A board whose log folder is reached through a symbolic link is not moved:
// the report says so, and every list keeps naming it where its logs are,
// while the other moved boards follow.
TEST_F(RefreshTest, ABoardWhoseFolderIsALinkIsToldAndKeepsItsAddressInEveryList)
{
    TCh2Net& net = mainNet();
    const std::string oldNews = "http://old.example/news/";
    const std::string oldTalk = "http://other.example/talk/";
    server->setCanned("/bbsmenu.html", {200, {}, sj("<B>板</B><A HREF=") + base + sj("/news/>ニュース速報</A>") +
                                                     "<A HREF=" + base + sj("/talk/>雑談</A>")});
    const struct {
        const char* what;
        const char* link;    // below the log folder
        const char* target;  // below the data root, what the link leads to
    } cases[] = {
        {"the board's folder", "old.example/news", "elsewhere/news"},
        {"its server's folder", "old.example", "elsewhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Cfg.LogPath);
        std::filesystem::remove_all(root.file("elsewhere"));
        writeFile(root.file("elsewhere/news/1.dat"), "linked log");
        const std::string link = log(c.link);
        ensureFolder(link.substr(0, link.rfind('/')));
        std::filesystem::create_directory_symlink(root.file(c.target), link);
        writeFile(log("other.example/talk/2.dat"), "talk log");
        net.BoardLines.setText(sj("【板】\t0\nニュース速報\t") + oldNews + sj("\n雑談\t") + oldTalk + "\n");
        net.ResLines.setText(oldNews + "dat/1.dat=1\t10\tt\t\t\t\t0\t6\t10\n" + oldTalk +
                             "dat/2.dat=1\t8\tt\t\t\t\t0\t6\t8\n");
        model->BookMarkLines.setText("0\troot\t\t\t0\t0\t0\n\t1\tt\tn\t" + oldNews + "dat/1.dat\t0\t0\t0\n");
        model->BoardBookMarkLines.setText(sj("0\tニュース速報\t") + oldNews + sj("\t【板】\n"));
        host.refreshLog.clear();

        ASSERT_TRUE(net.RefreshBoardList());
        ASSERT_FALSE(host.refreshLog.empty());
        EXPECT_EQ(host.refreshLog.back(), BoardMenuText::LogFolderIsLink(Cfg.LogPath + "old.example/news/",
                                                                         Cfg.LogPath + hostFolder + "/news/"));
        // Where the logs are, so are the lists.
        EXPECT_EQ(readFile(root.file("elsewhere/news/1.dat")), "linked log");
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_FALSE(folderExists(log(hostFolder + "/news")));
        EXPECT_EQ(net.GetBoardUrl(sj("ニュース速報")), oldNews);
        EXPECT_NE(boardTxt().find(sj("ニュース速報\t") + oldNews), std::string::npos);
        EXPECT_GE(IndexOfStateLine(net.ResLines, oldNews + "dat/1.dat"), 0);
        EXPECT_NE(readFile(mainFolder() + "GetResList.txt").find(oldNews + "dat/1.dat="), std::string::npos);
        EXPECT_NE(readFile(Cfg.ConfPath + "BookMark.txt").find(oldNews + "dat/1.dat"), std::string::npos);
        EXPECT_NE(readFile(Cfg.ConfPath + Cfg.Frm_D.List).find(oldNews), std::string::npos);
        // The other board moved with its logs and lines.
        EXPECT_EQ(net.GetBoardUrl(sj("雑談")), base + "/talk/");
        EXPECT_EQ(readFile(log(hostFolder + "/talk/2.dat")), "talk log");
        EXPECT_GE(IndexOfStateLine(net.ResLines, base + "/talk/dat/2.dat"), 0);
    }
    EXPECT_EQ(sjisToUtf8(BoardMenuText::LogFolderIsLink("/l/a/", "/l/b/")),
              "Error:ログ移動\r\n/l/a/ → /l/b/\r\n"
              "　板のフォルダがシンボリックリンクのため、ログを移動しませんでした。一覧の板のURLは元のままです。\r\n");

    // A board that answers it moved is not followed either: it keeps its
    // address, and the status bar says why.
    RecordingStatusBar bar;
    setStatusBarSink(&bar);
    TCh2Board* board = TCh2Board::Create(oldNews, sj("ニュース速報"), "", &net);
    ASSERT_NE(board, nullptr);
    EXPECT_FALSE(net.FollowMovedBoard(*board, base + "/news2/"));
    EXPECT_EQ(board->Url, oldNews);
    EXPECT_EQ(net.GetBoardUrl(sj("ニュース速報")), oldNews);
    EXPECT_GE(IndexOfStateLine(net.ResLines, oldNews + "dat/1.dat"), 0);
    EXPECT_EQ(readFile(root.file("elsewhere/news/1.dat")), "linked log");
    EXPECT_EQ(bar.panes[0], BoardMenuText::LogFolderIsLink(Cfg.LogPath + "old.example/news/",
                                                           Cfg.LogPath + hostFolder + "/news2/"));
    board->Free();
    setStatusBarSink(nullptr);
}

// A moved board takes its own logs and lines along; a board nested in its
// folder, and a board whose folder differs from it in letter case only, did
// not move and keep theirs where they are.
TEST_F(RefreshTest, AMovedBoardLeavesTheBoardsNestedInItAndThoseOfAnotherCase)
{
    TCh2Net& net = mainNet();
    net.ResLines.setText("http://old.example/news/dat/1.dat=1\t10\tt\t\t\t\t0\t6\t10\n"
                         "http://old.example/news/c/dat/2.dat=1\t10\tt\t\t\t\t0\t6\t10\n"
                         "http://old.example/NEWS/dat/3.dat=1\t10\tt\t\t\t\t0\t6\t10\n");
    model->BookMarkLines.add("\t1\tt\tn\thttp://old.example/news/c/dat/2.dat\t0\t0\t0");
    model->BookMarkLines.add("\t1\tt\tn\thttp://OLD.example/news/dat/1.dat\t0\t0\t0");
    writeFile(log("old.example/news/1.dat"), "news");
    writeFile(log("old.example/news/subject.txt"), "news list");
    writeFile(log("old.example/news/c/2.dat"), "nested");
    writeFile(log("old.example/news/c/subject.txt"), "nested list");
    writeFile(log("old.example/NEWS/3.dat"), "upper");

    EXPECT_EQ(net.FollowBoardMoves({{"http://old.example/news/", "http://new.example/news/"}}), "");

    EXPECT_EQ(readFile(log("new.example/news/1.dat")), "news");
    EXPECT_EQ(readFile(log("new.example/news/subject.txt")), "news list");
    EXPECT_EQ(readFile(log("old.example/news/c/2.dat")), "nested");
    EXPECT_EQ(readFile(log("old.example/news/c/subject.txt")), "nested list");
    EXPECT_EQ(readFile(log("old.example/NEWS/3.dat")), "upper");
    EXPECT_FALSE(folderExists(log("new.example/news/c")));
    EXPECT_FALSE(fileExists(log("old.example/news/1.dat")));

    EXPECT_GE(IndexOfStateLine(net.ResLines, "http://new.example/news/dat/1.dat"), 0);
    EXPECT_GE(IndexOfStateLine(net.ResLines, "http://old.example/news/c/dat/2.dat"), 0);
    EXPECT_GE(IndexOfStateLine(net.ResLines, "http://old.example/NEWS/dat/3.dat"), 0);
    EXPECT_EQ(model->BookmarkState("http://old.example/news/c/dat/2.dat"), 1);
    EXPECT_EQ(model->BookmarkState("http://new.example/news/dat/1.dat"), 1);
}

TEST_F(RefreshTest, ALowerCaseMenuGivesItsBoards)
{
    TCh2Net& net = mainNet();
    net.BoardListURL = server->url("/lower.html");
    ASSERT_TRUE(net.RefreshBoardList());
    EXPECT_EQ(boardTxt(), crlf("【2ちゃんねる】\t0\n"
                               "【ニュース】\t1\n"
                               "ニュース速報\t{{BASE}}/news/\n"
                               "雑談\t{{BASE}}/talk/\n"
                               "無変更\t{{BASE}}/same/\n"
                               "【その他】\t1\n"
                               "新しい板\t{{BASE}}/fresh/\n"));
    EXPECT_EQ(host.refreshLog.back(), BoardMenuText::Summary(0, 0, 0, 4));
}

TEST_F(RefreshTest, AMenuWithoutBoardsOrWithFarFewerChangesNothing)
{
    TCh2Net& net = mainNet();
    RecordingStatusBar bar;
    setStatusBarSink(&bar);
    const std::string boardText = lines("【X】\t0\r\nA\t{{BASE}}/a/\r\nB\t{{BASE}}/b/\r\n"
                                        "C\t{{BASE}}/c/\r\nD\t{{BASE}}/d/\r\n");
    const std::string oneBoard = sj("<B>X</B><A HREF=") + base + "/a/>A</A>";
    const struct {
        const char* what;
        std::string page;
        std::string said;  // the report; empty when the refresh goes ahead
    } cases[] = {
        {"an error page", sj("<html><body>メンテナンス中です。</body></html>"), BoardMenuText::NoBoardsFound()},
        {"an empty page", "", BoardMenuText::NoBoardsFound()},
        {"links that are no boards", "<A HREF=mailto:a@example.jp>mail</A><a href=\"/faq.html\">faq</a>",
         BoardMenuText::NoBoardsFound()},
        {"a menu cut short", oneBoard, BoardMenuText::TooFewBoards(4, 1)},
        {"half the boards", oneBoard + "<A HREF=" + base + "/b/>B</A>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(mainFolder() + "board.txt", boardText);
        writeFile(mainFolder() + "boardchange.txt", "kept\thttp://k.example/k/\r\n");
        net.BoardLines.setText(boardText);
        host.refreshLog.clear();
        bar.panes[0].clear();
        server->setCanned("/bbsmenu.html", {200, {}, c.page});

        const bool refreshed = net.RefreshBoardList();
        if (c.said.empty()) {
            EXPECT_TRUE(refreshed);
            EXPECT_EQ(net.GetBoardUrl("B"), base + "/b/");
            EXPECT_EQ(net.GetBoardUrl("C"), "");
            continue;
        }
        EXPECT_FALSE(refreshed);
        EXPECT_EQ(host.refreshLog, std::vector<std::string>({c.said}));
        EXPECT_EQ(bar.panes[0], ExtractField(c.said, "\r\n", 0));
        EXPECT_EQ(boardTxt(), boardText);
        EXPECT_EQ(net.BoardLines.text(), boardText);
        EXPECT_EQ(readFile(mainFolder() + "boardchange.txt"), "kept\thttp://k.example/k/\r\n");
    }
    EXPECT_EQ(sjisToUtf8(BoardMenuText::TooFewBoards(4, 1)),
              "板の数が大きく減っています。(4 → 1)\r\n板一覧は変更しません。");
    EXPECT_EQ(sjisToUtf8(BoardMenuText::NoBoardsFound()), "板一覧に板が見つかりませんでした。\r\n板一覧は変更しません。");
    setStatusBarSink(nullptr);
}

// A board that the menu now lists under https is the same board: its logs
// stay where they are, and the lists name it as the menu does.
TEST_F(RefreshTest, ABoardMovingToHttpsKeepsItsLogs)
{
    TCh2Net& net = mainNet();
    const std::string secure = "https://" + hostFolder;
    net.BoardLines.setText(lines("【ニュース】\t0\nニュース速報\t{{BASE}}/news/\n雑談\t{{BASE}}/talk/\n"));
    net.ResLines.setText(lines("{{BASE}}/news/dat/1.dat=1\t10\tt\t\t\t\t0\t6\t10\n"));
    model->BookMarkLines.add("\t1\tt\t" + base + "/news/dat/1.dat\t0\t0\t0");
    model->StoreLines.add("\t1\tt\t" + secure + "/news/dat/1.dat\t0\t0\t0");
    writeFile(log(hostFolder + "/news/1.dat"), "log one");
    server->setCanned("/bbsmenu.html", {200, {}, sj("<B>ニュース</B><A HREF=") + secure + sj("/news/>ニュース速報</A>") +
                                                     "<A HREF=" + base + sj("/talk/>雑談</A>")});

    ASSERT_TRUE(net.RefreshBoardList());
    EXPECT_EQ(host.refreshLog, std::vector<std::string>({
                                   BoardMenuText::MovedMessage(sj("ニュース速報"), base + "/news/", secure + "/news/"),
                                   BoardMenuText::Summary(1, 1, 0, 0),
                               }));
    EXPECT_EQ(readFile(log(hostFolder + "/news/1.dat")), "log one");
    EXPECT_EQ(net.GetBoardUrl(sj("ニュース速報")), secure + "/news/");
    ASSERT_EQ(net.ResLines.count(), 1);
    EXPECT_EQ(lineName(net.ResLines[0]), secure + "/news/dat/1.dat");
    EXPECT_EQ(model->BookMarkLines[1], "\t1\tt\t" + secure + "/news/dat/1.dat\t0\t0\t0");
    EXPECT_EQ(model->StoreLines[1], "\t1\tt\t" + secure + "/news/dat/1.dat\t0\t0\t0");

    // The board opens under its new address with its log.
    TCh2Thread* t = model->FindOrCreateThread(base + "/news/dat/1.dat", hostFolder, "news");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Board->Url, secure + "/news/");
    EXPECT_EQ(t->DatUrl, secure + "/news/dat/1.dat");
    EXPECT_EQ(t->DatLines.count(), 0);  // "log one" has no line end: no complete line
    EXPECT_EQ(t->LogFilePath(), log(hostFolder + "/news/1.dat"));
}

// The logs a board kept under earlier spellings of its old server move
// with it, and a log kept under two of them keeps its longer copy, with the
// reading marks of both. A folder
// whose name holds more than a host and port spells no server and stays.
TEST_F(RefreshTest, AMovingBoardTakesItsLogsUnderEverySpellingOfItsAddress)
{
    TCh2Net& net = mainNet();
    net.BoardLines.setText(lines("【ニュース】\t0\nニュース速報\thttp://old.example/news/\n雑談\t{{BASE}}/talk/\n"));
    writeFile(log("old.example/news/1.dat"), "short");
    writeFile(log("old.example/news/1.idx"), "Mark=4\r\nThumbnail=2\r\n");
    writeFile(log("OLD.example:80/news/1.dat"), "the longer one");
    writeFile(log("OLD.example:80/news/1.idx"), "Mark=9\r\nThumbnail=1\r\n");
    writeFile(log("u@old.example/news/2.dat"), "two");
    writeFile(log("old.example:8080/news/3.dat"), "another server's");
    server->setCanned("/bbsmenu.html", {200, {}, sj("<B>ニュース</B><A HREF=") + base + sj("/news/>ニュース速報</A>") +
                                                     "<A HREF=" + base + sj("/talk/>雑談</A>")});

    ASSERT_TRUE(net.RefreshBoardList());
    const std::string moved = log(hostFolder + "/news/");
    EXPECT_EQ(readFile(moved + "1.dat"), "the longer one");
    // The longer copy's settings, and the marks of both.
    EXPECT_EQ(readFile(moved + "1.idx"), "Mark=9\r\nThumbnail=1\r\nMark=4\r\n");
    EXPECT_FALSE(fileExists(moved + "2.dat"));
    EXPECT_FALSE(folderExists(log("old.example/news")));
    EXPECT_FALSE(folderExists(log("OLD.example:80/news")));
    EXPECT_EQ(readFile(log("u@old.example/news/2.dat")), "two");
    EXPECT_EQ(readFile(log("old.example:8080/news/3.dat")), "another server's");
}

TEST_F(RefreshTest, TwoBoardsMovingOntoOneFolderWithLogsLoseNoLog)
{
    TCh2Net& net = mainNet();
    net.BoardListURL = server->url("/merge.html");
    net.BoardLines.setText(sj("板一\thttp://one.example/joined/\n板二\thttp://two.example/joined/\n"));
    net.ResLines.setText(lines("http://one.example/joined/dat/1.dat=3\t30\tone\t\t\t\t0\t6\t30\n"
                               "http://one.example/joined/dat/2.dat=1\t5\ttwo\t\t\t\t0\t6\t5\n"
                               "http://two.example/joined/dat/1.dat=2\t20\tone\t\t\t\t0\t6\t20\n"
                               "http://two.example/joined/dat/3.dat=1\t5\tthree\t\t\t\t0\t6\t5\n"
                               "{{BASE}}/joined/dat/1.dat=1\t10\tone\t\t\t\t0\t6\t10\n"));
    writeFile(log("one.example/joined/1.dat"), std::string(30, '1'));
    writeFile(log("one.example/joined/1.idx"), "one's settings");
    writeFile(log("one.example/joined/2.dat"), "22222");
    writeFile(log("two.example/joined/1.dat"), std::string(20, '2'));
    writeFile(log("two.example/joined/3.dat"), "33333");
    writeFile(log("two.example/joined/subject.txt"), "two's list");
    const std::string joined = log(hostFolder + "/joined/");
    writeFile(joined + "1.dat", std::string(10, '0'));
    writeFile(joined + "subject.txt", "current list");

    ASSERT_TRUE(net.RefreshBoardList());
    EXPECT_EQ(host.refreshLog.back(), BoardMenuText::Summary(0, 2, 0, 0));
    EXPECT_EQ(readFile(joined + "1.dat"), std::string(30, '1'));
    EXPECT_EQ(readFile(joined + "1.idx"), "one's settings");
    EXPECT_EQ(readFile(joined + "2.dat"), "22222");
    EXPECT_EQ(readFile(joined + "3.dat"), "33333");
    EXPECT_EQ(readFile(joined + "subject.txt"), "current list");
    EXPECT_FALSE(folderExists(log("one.example")));
    EXPECT_FALSE(folderExists(log("two.example")));

    // One state line per thread, the one of the log that stayed.
    StringList res;
    ASSERT_TRUE(res.loadFromFile(mainFolder() + "GetResList.txt"));
    EXPECT_EQ(res.text(), crlf("{{BASE}}/joined/dat/1.dat=3\t30\tone\t\t\t\t0\t6\t30\n"
                               "{{BASE}}/joined/dat/2.dat=1\t5\ttwo\t\t\t\t0\t6\t5\n"
                               "{{BASE}}/joined/dat/3.dat=1\t5\tthree\t\t\t\t0\t6\t5\n"));
}

TEST_F(RefreshTest, BoardsTradingAddressesKeepTheirOwnLogs)
{
    TCh2Net& net = mainNet();
    net.BoardListURL = server->url("/swap.html");
    net.BoardLines.setText(lines("板A\t{{BASE}}/a/\n板B\t{{BASE}}/b/\n"));
    net.ResLines.setText(lines("{{BASE}}/a/dat/1.dat=1\t1\tof A\t\t\t\t0\t6\t1\n"
                               "{{BASE}}/b/dat/1.dat=1\t1\tof B\t\t\t\t0\t6\t1\n"));
    writeFile(log(hostFolder + "/a/1.dat"), "A's log");
    writeFile(log(hostFolder + "/b/1.dat"), "B's log");

    ASSERT_TRUE(net.RefreshBoardList());
    EXPECT_EQ(readFile(log(hostFolder + "/b/1.dat")), "A's log");
    EXPECT_EQ(readFile(log(hostFolder + "/a/1.dat")), "B's log");
    EXPECT_EQ(net.ResLines.text(), crlf("{{BASE}}/a/dat/1.dat=1\t1\tof B\t\t\t\t0\t6\t1\n"
                                        "{{BASE}}/b/dat/1.dat=1\t1\tof A\t\t\t\t0\t6\t1\n"));
}

TEST_F(RefreshTest, EveryBoardMovedToAnotherPortAndBackKeepsItsLogsRowsAndReadMarks)
{
    // The board list moves every board to another port of the same host,
    // the boards are read there, then the list moves them all back.
    TCh2Net& net = mainNet();
    const std::string port = base.substr(base.rfind(':') + 1);
    const std::string away = "http://127.0.0.1:" + std::to_string(std::stoi(port) + 1);
    const std::string awayFolder = away.substr(std::string("http://").size());
    net.BoardLines.setText(lines("【ニュース】\t0\nニュース速報\t{{BASE}}/news/\n雑談\t{{BASE}}/talk/\n"));
    net.SaveList(-1);
    const std::string states = lines("{{BASE}}/news/dat/1.dat=12\t30\tone\t\t\t\t0\t6\t30\n"
                                     "{{BASE}}/talk/dat/2.dat=5\t20\ttwo\t\t\t\t0\t6\t20\n");
    net.ResLines.setText(states);
    net.SaveList(0);
    model->BookMarkLines.add("\t1\tt\t" + base + "/news/dat/1.dat\t0\t0\t0");
    writeFile(log(hostFolder + "/news/1.dat"), std::string(30, '1'));
    writeFile(log(hostFolder + "/news/1.idx"), "Mark=3\r\n");
    writeFile(log(hostFolder + "/talk/2.dat"), std::string(20, '2'));
    auto menu = [&](const std::string& at) {
        return sj("<B>ニュース</B><A HREF=") + at + sj("/news/>ニュース速報</A><A HREF=") + at + sj("/talk/>雑談</A>");
    };
    // A thread read before the move: its board and it stay in memory after
    // their tab closed, with settings of their own to write when freed.
    auto readIt = [](TCh2Thread* t) {
        t->DatLines.add("name<>sage<>date<>body<>title");
        t->Thumbnail = t->ThumbnailAtLoad + 1;
    };
    TCh2Thread* before = model->FindOrCreateThread(base + "/news/dat/1.dat", hostFolder, "news");
    ASSERT_NE(before, nullptr);
    readIt(before);

    server->setCanned("/bbsmenu.html", {200, {}, menu(away)});
    ASSERT_TRUE(net.RefreshBoardList());
    EXPECT_EQ(host.refreshLog.back(), BoardMenuText::Summary(0, 2, 0, 0));
    EXPECT_EQ(readFile(log(awayFolder + "/news/1.dat")), std::string(30, '1'));
    EXPECT_FALSE(folderExists(log(hostFolder)));
    // The board in memory moved with its list line and its logs.
    EXPECT_EQ(before->DatUrl, away + "/news/dat/1.dat");
    EXPECT_EQ(before->Board->Url, away + "/news/");
    EXPECT_EQ(before->LogFilePath(), log(awayFolder + "/news/1.dat"));
    // The boards are opened and their threads looked at where they are now.
    for (const char* url : {"/news/dat/1.dat", "/talk/dat/2.dat"}) {
        TCh2Thread* t = model->FindOrCreateThread(away + url, awayFolder, url[1] == 'n' ? "news" : "talk");
        ASSERT_NE(t, nullptr) << url;
        EXPECT_EQ(t->DatUrl, away + url);
        readIt(t);
    }
    EXPECT_EQ(model->FindOrCreateThread(away + "/news/dat/1.dat", awayFolder, "news"), before);

    host.refreshLog.clear();
    server->setCanned("/bbsmenu.html", {200, {}, menu(base)});
    ASSERT_TRUE(net.RefreshBoardList());
    EXPECT_EQ(host.refreshLog.back(), BoardMenuText::Summary(0, 2, 0, 0));
    EXPECT_EQ(before->DatUrl, base + "/news/dat/1.dat");
    EXPECT_EQ(before->Board->Url, base + "/news/");
    // Freed, the threads write their settings beside their logs.
    freeIdleThreads();
    EXPECT_TRUE(fileExists(log(hostFolder + "/news/1.idx")));
    model->SaveLists(0);
    net.SaveList(0);

    // Every log where it began, nothing left in the folder in between.
    EXPECT_EQ(readFile(log(hostFolder + "/news/1.dat")), std::string(30, '1'));
    EXPECT_EQ(readFile(log(hostFolder + "/news/1.idx")).rfind("Mark=3\r\n", 0), 0u) << "the read mark is kept";
    EXPECT_EQ(readFile(log(hostFolder + "/talk/2.dat")), std::string(20, '2'));
    EXPECT_FALSE(folderExists(log(awayFolder))) << "the logs stayed in the folder in between";
    // One state line a thread, with its read mark, under the first address.
    StringList res;
    ASSERT_TRUE(res.loadFromFile(mainFolder() + "GetResList.txt"));
    EXPECT_EQ(res.text(), crlf("{{BASE}}/news/dat/1.dat=12\t30\tone\t\t\t\t0\t6\t30\n"
                               "{{BASE}}/talk/dat/2.dat=5\t20\ttwo\t\t\t\t0\t6\t20\n"));
    EXPECT_EQ(model->BookMarkLines[1], "\t1\tt\t" + base + "/news/dat/1.dat\t0\t0\t0");
    EXPECT_EQ(readFile(mainFolder() + "board.txt").find(away), std::string::npos);

    // One board object an address, at the first address again.
    std::vector<std::string> boards;
    for (const auto& board : net.Boards)
        boards.push_back(board->Url);
    std::sort(boards.begin(), boards.end());
    EXPECT_EQ(boards, (std::vector<std::string>{}));  // every thread freed, every board with them
    TCh2Thread* t = model->FindOrCreateThread(base + "/news/dat/1.dat", hostFolder, "news");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->LogFilePath(), log(hostFolder + "/news/1.dat"));
    EXPECT_EQ(t->Board->Url, base + "/news/");
}

// A board's list fetched with the network's client (the board's address
// changed by hand) is judged as every list is, a Mega BBS board's index by
// the lines it builds; the status bar names the list, never the board menu.
TEST_F(RefreshTest, ABoardsListFetchedByHandIsJudgedAndNamed)
{
    struct History : StatusBarSink {
        std::vector<std::string> said;
        void setPanelText(int pane, const std::string& text) override
        {
            if (pane == 0)
                said.push_back(text);
        }
        void setProgress(int) override {}
        void setGaugeColor(uint32_t) override {}
    } bar;
    setStatusBarSink(&bar);
    const std::string megaIndex = testsupport::readFile(testsupport::fixturePath("bbs/mbbs/mega/index.html"));
    const std::string page = sj("<html><head><title>メンテナンス中</title></head><body>x</body></html>");
    server->setCanned("/b/subject.txt", {200, {{"Content-Type", "text/plain"}}, "1100000001.dat<>t (1)\n"});
    server->setCanned("/b/packed.txt",
                      {200, {{"Content-Encoding", "gzip"}}, gzipBytes("1100000001.dat<>t (1)\n")});
    // Packed by a server that does not say so.
    server->setCanned("/b/packed-unsaid.txt", {200, {}, gzipBytes("1100000001.dat<>t (1)\n")});
    server->setCanned("/b/broken.txt", {200, {{"Content-Encoding", "gzip"}}, "broken"});
    Cfg.UserAgent = std::string("Monazilla/1.00 (Zavel/2.000)");
    server->setCanned("/b/page.txt", {200, {{"Content-Type", "text/html"}}, page});
    server->setCanned("/b/empty.txt", {200, {{"Content-Type", "text/plain"}}, ""});
    server->setCanned("/b/moved.txt", {302, {{"Location", "/b/subject.txt"}}, ""});
    server->setCanned("/b/busy.txt", {503, {}, page});
    server->setCanned("/m/index.html", {200, {{"Content-Type", "text/html"}}, megaIndex});
    const struct {
        const char* path;
        int scriptType;
        const char* why;  // UTF-8, the start of the error; nullptr: a list
    } cases[] = {
        {"/b/subject.txt", 0, nullptr},
        {"/b/packed.txt", 0, nullptr},
        {"/b/packed-unsaid.txt", 0, nullptr},
        {"/b/broken.txt", 0, "圧縮を解けませんでした"},
        {"/m/index.html", 1, nullptr},
        {"/b/page.txt", 0, "スレッド一覧ではないページが返りました 「メンテナンス中」"},
        {"/b/page.txt", 1, "スレッド一覧ではないページが返りました 「メンテナンス中」"},
        {"/b/subject.txt", 1, "スレッド一覧として読めませんでした"},  // a list is no Mega BBS index
        {"/b/empty.txt", 0, "空の応答が返りました"},
        {"/b/moved.txt", 0, "スレッド一覧の代わりに別のページへ転送されました"},
        {"/b/busy.txt", 0, "HTTP 503"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.scriptType));
        bar.said.clear();
        const std::string url = server->url(c.path);
        const SubjectBody list = mainNet().DownloadBoardList(url, c.scriptType);
        EXPECT_EQ(list.ok, c.why == nullptr);
        for (const std::string& said : bar.said)
            EXPECT_EQ(said.find("bbsmenu"), std::string::npos) << said;
        if (!c.why) {
            EXPECT_TRUE(looksLikeSubjectText(list.text)) << list.text;
            EXPECT_EQ(bar.said.back(), url + sj("を取得しました。"));
        } else {
            EXPECT_EQ(list.text, "");
            EXPECT_EQ(list.error.rfind(sj(c.why), 0), 0u) << list.error;
            EXPECT_NE(list.error.find(url), std::string::npos) << list.error;
            EXPECT_EQ(bar.said.back(), list.error);
        }
        EXPECT_EQ(server->lastRequest().header("User-Agent"), "Monazilla/1.00 (Zavel/2.000)");
    }

    // No server at all: no list, and said so.
    server->stop();
    bar.said.clear();
    const SubjectBody none = mainNet().DownloadBoardList(base + "/b/subject.txt", 0);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.text, "");
    ASSERT_FALSE(bar.said.empty());
    EXPECT_EQ(bar.said.back(), none.error);
    EXPECT_NE(none.error.find(base + "/b/subject.txt"), std::string::npos) << none.error;
    setStatusBarSink(nullptr);
}

TEST_F(RefreshTest, TheProxySettingsReachTheNetworksClient)
{
    Cfg.Proxy.ProxyRead = true;
    Cfg.Proxy.ProxyServ = std::string("127.0.0.1");
    Cfg.Proxy.ProxyPort = server->port();
    mainNet().BoardListURL = "http://menu.example.invalid/bbsmenu.html";
    ASSERT_TRUE(mainNet().RefreshBoardList());
    EXPECT_EQ(server->lastRequest().path, "http://menu.example.invalid/bbsmenu.html");

    Cfg.Proxy.ProxyRead = false;
    mainNet().ApplyProxy();
    EXPECT_EQ(mainNet().HttpClient->settings().proxyHost, "");
    EXPECT_EQ(mainNet().HttpClient->settings().proxyPort, 0);
}

namespace {
class BoardMenuTest : public ModelFixture {};

struct ParseCase {
    const char* what;
    const char* html;
    const char* lines;  // after the first line, "【2ちゃんねる】\t0"
};
}  // namespace

TEST_F(BoardMenuTest, MenuPagesGiveCategoryAndBoardLines)
{
    const ParseCase cases[] = {
        {"a TARGET after the address", "<A HREF=http://h.2ch.net/b/ TARGET=_blank>Name</A>", "Name\thttp://h.2ch.net/b/\n"},
        {"a quoted address ending in index2.html", "<A HREF=\"http://h.2ch.net/b/index2.html\">Name</A>",
         "Name\thttp://h.2ch.net/b/\n"},
        {"categories collapsed; links before the first fall under the main category",
         "<A HREF=http://h/a/>A</A><B>カテ</B><BR><A HREF=http://h/b/>B</A>",
         "A\thttp://h/a/\n【カテ】\t1\nB\thttp://h/b/\n"},
        {"tags in any letter case", "<b>x</b><a href=http://h/b/>B</a><A Href=http://h/c/>C</A>",
         "【x】\t1\nB\thttp://h/b/\nC\thttp://h/c/\n"},
        {"values in single or double quotes, or bare",
         "<a href='http://h/a/'>A</a><a href=\"https://h/b/\">B</a><a href = http://h/c/ >C</a>",
         "A\thttp://h/a/\nB\thttps://h/b/\nC\thttp://h/c/\n"},
        {"other attributes before the address", "<a target=\"_blank\" class=x href=\"https://h/a/\">A</a>",
         "A\thttps://h/a/\n"},
        {"a line break after the tag name", "<a\nhref=http://h/a/>A</a>", "A\thttp://h/a/\n"},
        {"a bold name", "<a href=http://h/a/><b>A</b></a>", "A\thttp://h/a/\n"},
        {"a picture link names no board", "<a href=http://h/p/><img src=\"http://h/p.gif\"></a>", ""},
        {"a tag that only begins like a link", "<abbr>x</abbr><a href=http://h/a/>A</a>", "A\thttp://h/a/\n"},
        {"links that are no http or https boards are left out",
         "<a href=mailto:a@h>M</a><a href=\"javascript:alert(1)\">J</a><a href=ftp://h/f/>F</a>"
         "<a href=/rel/>R</a><a href=\"file:///etc/\">E</a><a>none</a><a href=http://h/a/>A</a>",
         "A\thttp://h/a/\n"},
        {"addresses with dot segments are left out",
         "<a href=http://h/x/../../up/>U</a><a href=\"https://h/%2e%2e/up/\">P</a>"
         "<a href=http://h/a/%2E./b/>Q</a><a href=http://h/./b/>D</a><a href=http://h/a/>A</a>",
         "A\thttp://h/a/\n"},
        {"bold texts after the last link are dropped", "<A HREF=http://h/a/>A</A><B>late</B>", "A\thttp://h/a/\n"},
        {"a name with blanks keeps its address whole", "<A HREF=http://h/a/>Two Words</A>", "Two Words\thttp://h/a/\n"},
        {"a line break inside a name does not split the line", "<A HREF=http://h/a/>One\nTwo</A>",
         "One Two\thttp://h/a/\n"},
        {"an unclosed bold text is passed over", "<B>open<A HREF=http://h/a/>A</A>", "A\thttp://h/a/\n"},
        {"no links at all", "<B>only</B>", ""},
    };
    makeModel();
    for (const ParseCase& c : cases) {
        std::string out;
        mainNet().ParseBbsMenu(sj(c.html), out);
        StringList expected;
        expected.setText(sj("【2ちゃんねる】\t0\n") + sj(c.lines));
        StringList got;
        got.setText(out);
        EXPECT_EQ(got.lines(), expected.lines()) << c.what;
    }
}

TEST_F(BoardMenuTest, MenuBoardAddresses)
{
    const std::pair<const char*, bool> cases[] = {
        {"http://h.2ch.net/b/", true},
        {"https://h.5ch.net/b/", true},
        {"HTTPS://h.5ch.net/b/", true},
        {"http://h/b/index.html", true},
        {"http://h/x/../b/", false},
        {"http://h/x/..", false},
        {"https://h/%2e%2e/b/", false},
        {"https://h/%2E%2E/b/", false},
        {"https://h/.%2e/b/", false},
        {"https://h/%2e./b/", false},
        {"http://h/x/..\\b/", false},
        {"http://h/./b/", false},
        {"http://h/b/..x/", true},  // a name that merely begins with dots
        {"ftp://h/b/", false},
        {"mailto:a@h", false},
        {"javascript:alert('http://h/b/')", false},
        {"/b/", false},
        {"", false},
    };
    for (const auto& [url, board] : cases)
        EXPECT_EQ(IsMenuBoardAddress(url), board) << url;
}

TEST_F(BoardMenuTest, RealMenusParse)
{
    makeModel();
    const struct {
        const char* name;
        const char* someLine;  // UTF-8
        bool utf8;             // the page is in UTF-8: its names stay so here
    } samples[] = {
        {"bbsmenu-shiwano-2ch-2013.html", "地震headline\thttp://headline.2ch.net/bbynamazu/", false},
        {"bbsmenu-2chapiproxy-5ch.html", "地震headline\thttps://headline.5ch.net/bbynamazu/", false},
        {"bbsmenu-redpeacock78-multi-utf8.html", "地震headline\thttps://headline.5ch.net/bbynamazu/", true},
    };
    int parsed = 0;
    for (const auto& s : samples) {
        const std::string path = testsupport::samplePath(s.name);
        if (path.empty() || !fileExists(path))
            continue;
        ++parsed;
        SCOPED_TRACE(s.name);
        const std::string html = readFile(path);
        auto text = [&](const char* utf8) { return s.utf8 ? std::string(utf8) : sj(utf8); };
        std::string out;
        mainNet().ParseBbsMenu(html, out);
        StringList got;
        got.setText(out);
        int boards = 0, categories = 0;
        for (const std::string& line : got.lines()) {
            ASSERT_EQ(CountOccurrences("\t", line), 1) << line;
            const std::string flag = ExtractField(line, "\t", 1);
            if (flag == "1")
                ++categories;
            else if (flag != "0")
                ++boards;
        }
        // Every link of the page to an http or https address is one board line,
        // in whatever letter case and quoting the page writes its tags, but
        // for a picture link, which has no name.
        const std::string low = lowerAscii(html);
        EXPECT_EQ(boards, CountOccurrences("<a href=http", low) + CountOccurrences("<a href=\"http", low) -
                              CountOccurrences("><img", low));
        EXPECT_GT(categories, 40);
        if (!s.utf8) {
            EXPECT_GE(got.indexOf(sj("【地震】\t1")), 1);
        }
        EXPECT_GE(got.indexOf(text(s.someLine)), 1);

        // The tree of the main network shows the boards and hides the portal.
        mainNet().BoardLines = got;
        FakeTree tree;
        FakeMenu menu;
        mainNet().ShowBoardTree(&tree, &menu);
        EXPECT_GT(tree.nodeCount(), 500);
        EXPECT_EQ(menu.itemCount(), static_cast<int>(tree.roots.size()));
        EXPECT_EQ(tree.dump().find("http"), std::string::npos);
    }
    if (parsed == 0)
        GTEST_SKIP() << "samples folder absent";
}

TEST_F(BoardMenuTest, BoardButtonsFollowMyButtonTxtAndTheTree)
{
    FakeHost host;
    setModelUiHost(&host);
    makeModel();
    TCh2Net& net = mainNet();
    net.BoardLines.setText(sj("【News】\t0\nBoardA\thttp://a.2ch.net/a/\nBoardB\thttp://b.2ch.net/b/\n"
                              "【Other】\t0\nBoardC\thttp://c.2ch.net/c/\n"));
    net.ShowBoardTree(&host.tree, &host.menu);
    writeFile(mainFolder() + "mybutton.txt", sj("【News】\t【News】\t0\r\n\r\n【News】\tBoardA\t1\r\n【Other】\tBoardC\tx\r\n"));

    net.ShowBoardButtons();
    const auto& b = host.bar.buttons;
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[0].kind, "net");
    EXPECT_EQ(b[0].caption, net.Name);
    EXPECT_EQ(b[1].kind, "sep");
    EXPECT_EQ(b[2].caption, sj("【News】"));
    EXPECT_EQ(b[2].hint, sj("【News】-【News】"));
    EXPECT_EQ(b[2].level, 0);
    ASSERT_EQ(b[2].items.size(), 2u);
    EXPECT_EQ(b[2].items[0].caption, "BoardA");
    EXPECT_EQ(b[2].items[1].hint, sj("【News】-BoardB"));
    EXPECT_EQ(b[3].caption, "BoardA");
    EXPECT_EQ(b[3].hint, sj("【News】-BoardA"));
    EXPECT_EQ(b[3].level, 1);
    EXPECT_TRUE(b[3].items.empty());
    EXPECT_EQ(b[4].caption, "BoardC");  // a level that is no number: a board button
    EXPECT_EQ(b[4].level, 1);
    EXPECT_FALSE(host.bar.updating);

    // Rebuilt whole each time; a network that is not current leaves the bar alone.
    net.ShowBoardButtons();
    EXPECT_EQ(host.bar.buttons.size(), 5u);
    otherNet().ShowBoardButtons();
    EXPECT_EQ(host.bar.buttons[0].caption, net.Name);
}

TEST_F(BoardMenuTest, LookupsFindTheFirstLineOfAName)
{
    makeModel();
    TCh2Net& net = mainNet();
    net.BoardLines.setText(sj("【News】\t0\nNews\thttp://a/news/\nNews\thttp://b/news/\nnews\thttp://c/news/\n"));
    EXPECT_EQ(net.IndexOfBoard(sj("【News】")), 0);
    EXPECT_EQ(net.IndexOfBoard("News"), 1);
    EXPECT_EQ(net.IndexOfBoard("news"), 3);  // letter case counts
    EXPECT_EQ(net.IndexOfBoard("New"), -1);  // whole names only
    EXPECT_EQ(net.GetBoardUrl("News"), "http://a/news/");
    EXPECT_EQ(net.GetBoardUrl("Missing"), "");
}

// A board that also stands among the user's own boards (myboard.txt) under
// the same name: the menu moves it to another server and back, with a
// restart between, and after each refresh every list names the board where
// its logs and state lines are.
TEST_F(RefreshTest, ABoardAlsoAmongTheUsersOwnFollowsTheMenuThereAndBack)
{
    TCh2Net& net = mainNet();
    const std::string port = base.substr(base.rfind(':') + 1);
    const std::string away = "http://127.0.0.1:" + std::to_string(std::stoi(port) + 1);
    const std::string name = sj("ニュース速報");
    writeFile(mainFolder() + "myboard.txt", name + "\t" + base + "/news/\r\n");
    net.BoardLines.setText(lines("【MyBoard】\t0\nニュース速報\t{{BASE}}/news/\n【ニュース】\t0\nニュース速報\t{{BASE}}/news/\n"));
    net.SaveList(-1);
    net.ResLines.setText(lines("{{BASE}}/news/dat/1.dat=12\t30\tone\t\t\t\t0\t6\t30\n"));
    net.SaveList(0);
    writeFile(log(hostFolder + "/news/1.dat"), std::string(30, '1'));
    auto menu = [&](const std::string& at) { return sj("<B>ニュース</B><A HREF=") + at + sj("/news/>ニュース速報</A>"); };

    for (const std::string& at : {away, base, away, base}) {
        SCOPED_TRACE(at);
        host.refreshLog.clear();
        server->setCanned("/bbsmenu.html", {200, {}, menu(at)});
        mainNet().BoardListURL = server->url("/bbsmenu.html");
        ASSERT_TRUE(mainNet().RefreshBoardList());
        EXPECT_EQ(host.refreshLog.back(), BoardMenuText::Summary(1, 1, 0, 0));
        // The next start reads what the refresh left.
        model.reset();
        Ch2Obj = nullptr;
        makeModel();
        TCh2Net& now = mainNet();
        const std::string folder = at.substr(std::string("http://").size());
        EXPECT_EQ(readFile(log(folder + "/news/1.dat")), std::string(30, '1'));
        for (const std::string& other : {away, base}) {
            if (other != at) {
                EXPECT_FALSE(folderExists(log(other.substr(std::string("http://").size())))) << other;
            }
        }
        int named = 0;
        for (const std::string& line : now.BoardLines.lines()) {
            if (ExtractField(line, "\t", 0) != name)
                continue;
            ++named;
            EXPECT_EQ(ExtractField(line, "\t", 1), at + "/news/");
        }
        EXPECT_EQ(named, 2);
        EXPECT_EQ(readFile(mainFolder() + "myboard.txt"), name + "\t" + at + "/news/\r\n");
        ASSERT_EQ(now.ResLines.count(), 1);
        EXPECT_EQ(lineName(now.ResLines[0]), at + "/news/dat/1.dat");
    }
}

// A board of the user's own that only shares its name with a board of the
// menu is another board: the menu's move of its namesake leaves it, its
// logs and its line where they are.
TEST_F(RefreshTest, AnOwnBoardSharingItsNameWithAMenuBoardIsNotMovedWithIt)
{
    TCh2Net& net = mainNet();
    const std::string mine = "http://mine.example/news/";
    const std::string name = sj("ニュース速報");
    writeFile(mainFolder() + "myboard.txt", name + "\t" + mine + "\r\n");
    net.BoardLines.setText(lines("【MyBoard】\t0\nニュース速報\thttp://mine.example/news/\n【ニュース】\t0\n"
                                 "ニュース速報\t{{BASE}}/news/\n"));
    net.SaveList(-1);
    writeFile(log("mine.example/news/5.dat"), "mine\n");
    writeFile(log(hostFolder + "/news/1.dat"), "menu's\n");
    server->setCanned("/bbsmenu.html",
                      {200, {}, sj("<B>ニュース</B><A HREF=") + base + sj("/talk/>ニュース速報</A>")});
    ASSERT_TRUE(net.RefreshBoardList());
    EXPECT_EQ(host.refreshLog.back(), BoardMenuText::Summary(1, 1, 0, 0));
    EXPECT_EQ(readFile(log("mine.example/news/5.dat")), "mine\n");
    EXPECT_FALSE(fileExists(log(hostFolder + "/talk/5.dat")));
    EXPECT_EQ(readFile(log(hostFolder + "/talk/1.dat")), "menu's\n");
    EXPECT_EQ(readFile(mainFolder() + "myboard.txt"), name + "\t" + mine + "\r\n");
    EXPECT_EQ(net.BoardLines[1], name + "\t" + mine);
    EXPECT_EQ(net.BoardLines.lines().back(), name + "\t" + base + "/talk/");
}

// The user corrected the address of a board that also stands among their
// own (the correction command moved both lines and the logs): the next
// refresh applies the correction to the menu's line, so the board stays
// where the user put it and its logs with it.
TEST_F(RefreshTest, ACorrectionOfABoardAlsoAmongTheUsersOwnHoldsOverTheMenu)
{
    TCh2Net& net = mainNet();
    const std::string fixed = "http://fixed.example/news/";
    const std::string name = sj("ニュース速報");
    writeFile(mainFolder() + "myboard.txt", name + "\t" + fixed + "\r\n");
    writeFile(mainFolder() + "boardchange.txt", name + "\t" + fixed + "\r\n");
    net.BoardLines.setText(lines("【MyBoard】\t0\nニュース速報\thttp://fixed.example/news/\n【ニュース】\t1\n"
                                 "ニュース速報\thttp://fixed.example/news/\n"));
    net.SaveList(-1);
    writeFile(log("fixed.example/news/1.dat"), "log\n");
    server->setCanned("/bbsmenu.html",
                      {200, {}, sj("<B>ニュース</B><A HREF=") + base + sj("/news/>ニュース速報</A>")});
    ASSERT_TRUE(net.RefreshBoardList());
    EXPECT_EQ(host.refreshLog.back(), BoardMenuText::Summary(2, 0, 0, 0));
    EXPECT_EQ(readFile(log("fixed.example/news/1.dat")), "log\n");
    EXPECT_EQ(readFile(mainFolder() + "boardchange.txt"), name + "\t" + fixed + "\r\n");
    for (const std::string& line : net.BoardLines.lines()) {
        if (ExtractField(line, "\t", 0) == name) {
            EXPECT_EQ(ExtractField(line, "\t", 1), fixed);
        }
    }
}
