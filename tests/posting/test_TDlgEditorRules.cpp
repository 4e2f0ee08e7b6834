// The compose window's board rule pages and the preview's default name,
// against the local server: the board's own files only, read in its
// charset, the kept copies where the server gives none, SETTING.TXT asked
// once a run, and fetches that end with the window.
#include "EditorWindowFixture.h"
#include "model/FakeViews.h"
#include "model/ModelFixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QDir>
#include <QFile>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QWindow>

#include <utility>

#include "model/objects/ThreadDisplay.h"
#include "posting/TDlgEditor.h"
#include "shared/files/KeptTempFiles.h"
#include "shared/files/StoredLogs.h"
#include "shared/text/Jconvert.h"
#include "view/browser/MemoryBrowser.h"

using namespace editorwindowtest;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::spinUntil;

namespace {

CannedAnswer cannedAnswer(int status, const std::string& type, const std::string& body,
                          std::vector<std::pair<std::string, std::string>> more = {})
{
    CannedAnswer a;
    a.status = status;
    a.headers = std::move(more);
    if (!type.empty())
        a.headers.emplace_back("Content-Type", type);
    a.body = body;
    return a;
}

const char* const kMaintenancePage =
    "<!DOCTYPE html>\n<html><head><title>メンテナンス中</title></head><body>しばらくお待ちください</body></html>\n";

}  // namespace

TEST_F(EditorWindowTest, RulePagesComeFromTheBoardsServer)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    QPointer<TDlgEditor> w = open(makeThread());

    w->Pgc->setCurrentWidget(w->TabLocal);
    ASSERT_TRUE(spinUntil([&] { return w->localRulesHtml().find(sj("ローカルルール")) != std::string::npos; }));
    EXPECT_NE(w->localRulesHtml().find("<b>News</b>"), std::string::npos);

    w->Pgc->setCurrentWidget(w->TabSetting);
    ASSERT_TRUE(spinUntil([&] { return !w->MemSetting->toPlainText().isEmpty(); }));
    EXPECT_TRUE(w->MemSetting->toPlainText().startsWith(QStringLiteral("news@127.0.0.1\nBBS_TITLE=")));
    EXPECT_TRUE(w->MemSetting->toPlainText().endsWith(QString::fromUtf8("名無しさん")));
    w->close();
    deleteClosed();

    // A board without SETTING.TXT.
    board = nullptr;
    makeBoard(server->url("/talk/"));
    QPointer<TDlgEditor> t = open(makeThread());
    t->Pgc->setCurrentWidget(t->TabSetting);
    ASSERT_TRUE(spinUntil([&] { return !t->MemSetting->toPlainText().isEmpty(); }));
    EXPECT_TRUE(t->MemSetting->toPlainText().startsWith(QString::fromUtf8("取得出来ませんでした。\nHTTP 404")))
        << t->MemSetting->toPlainText().toStdString();
    t->close();
    deleteClosed();
}

// The rule tabs and the preview's name for a post without one take the
// board's head.txt and SETTING.TXT only when they are what they stand for,
// judged as the board information judges them, and read in the charset the
// board writes in; otherwise the tab says that they did not come and why,
// and the preview keeps the program's own default name.
TEST_F(EditorWindowTest, RuleTabsAndTheDefaultNameTakeOnlyTheBoardsOwnFiles)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    const std::string page = sj(kMaintenancePage);
    const std::string rules = "<b>" + sj("ローカルルール：荒らしは放置") + "</b>";
    const std::string settings = sj("news@127.0.0.1\r\nBBS_TITLE=ニュース\r\nBBS_NONAME_NAME=風吹けば名無し\r\n");
    const std::string notice = sj("ただいまメンテナンス中です。\n");
    auto toUtf8 = [](const std::string& sjis) { return sjisToQString(sjis).toStdString(); };
    // Elsewhere on the server: the board's files moved, and a sign-in page.
    server->setCanned("/moved/head.txt", cannedAnswer(200, "text/plain", rules));
    server->setCanned("/moved/SETTING.TXT",
                      cannedAnswer(200, "text/plain", sj("moved@127.0.0.1\nBBS_NONAME_NAME=移転先の名無し\n")));
    server->setCanned("/login.html",
                      cannedAnswer(200, "text/html", "<html><head><title>Sign in</title></head><body>id</body></html>"));
    auto movedTo = [&](const char* path) {
        return cannedAnswer(302, "text/html", "", {{"Location", server->url(path)}});
    };
    const struct {
        const char* what;
        CannedAnswer head;     // at /news/head.txt
        CannedAnswer setting;  // at /news/SETTING.TXT
        const char* local;     // the rules tab holds this below the board's name (UTF-8)
        const char* shown;     // the SETTING.TXT tab begins so (UTF-8)
        const char* noName;    // the preview names a post without a name so (UTF-8)
    } cases[] = {
        {"the board's own files", cannedAnswer(200, "text/plain", rules), cannedAnswer(200, "text/plain", settings),
         "<b>ローカルルール：荒らしは放置</b>", "news@127.0.0.1\nBBS_TITLE=ニュース\nBBS_NONAME_NAME=風吹けば名無し",
         "風吹けば名無し"},
        {"settings without the board's name first", cannedAnswer(200, "text/plain", rules),
         cannedAnswer(200, "text/plain", sj("BBS_TITLE=集落板\r\nBBS_NONAME_NAME=柳生十兵衛\r\nBBS_FORCE_ID=checked\r\n")),
         "<b>ローカルルール：荒らしは放置</b>", "BBS_TITLE=集落板\nBBS_NONAME_NAME=柳生十兵衛", "柳生十兵衛"},
        {"the board's own files sent untyped", cannedAnswer(200, "", rules), cannedAnswer(200, "", settings),
         "<b>ローカルルール：荒らしは放置</b>", "news@127.0.0.1\nBBS_TITLE=ニュース", "風吹けば名無し"},
        {"a maintenance page", cannedAnswer(200, "text/html", page), cannedAnswer(200, "text/html", page),
         "<br>取得出来ませんでした。 (head.txtではないページが返りました 「メンテナンス中」 http://",
         "取得出来ませんでした。\nSETTING.TXTではないページが返りました 「メンテナンス中」 http://",
         "名無しさん"},
        {"a page sent as text", cannedAnswer(200, "text/plain", page), cannedAnswer(200, "text/plain", page),
         "<br>取得出来ませんでした。 (head.txtではないページが返りました 「メンテナンス中」",
         "取得出来ませんでした。\nSETTING.TXTではないページが返りました 「メンテナンス中」", "名無しさん"},
        // A notice reads like rules: nothing tells the two apart.
        {"a notice", cannedAnswer(200, "text/plain", notice), cannedAnswer(200, "text/plain", notice),
         "ただいまメンテナンス中です。",
         "取得出来ませんでした。\nSETTING.TXTとして読めませんでした 「ただいまメンテナンス中です。」", "名無しさん"},
        // Rules that say nothing are rules; settings that say nothing are none.
        {"nothing", cannedAnswer(200, "text/plain", ""), cannedAnswer(200, "text/plain", ""),
         "<br>サーバーの head.txt は空でした。      </TD>",
         "取得出来ませんでした。\n空の応答が返りました http://", "名無しさん"},
        {"not found", cannedAnswer(404, "text/html", "<html>gone</html>"),
         cannedAnswer(404, "text/html", "<html>gone</html>"), "<br>取得出来ませんでした。 (HTTP 404",
         "取得出来ませんでした。\nHTTP 404", "名無しさん"},
        {"busy", cannedAnswer(503, "text/html", page), cannedAnswer(503, "text/html", page),
         "<br>取得出来ませんでした。 (HTTP 503", "取得出来ませんでした。\nHTTP 503", "名無しさん"},
        // SETTING.TXT tells what it is wherever it came from; head.txt does
        // not, so its redirect is told.
        {"moved", movedTo("/moved/head.txt"), movedTo("/moved/SETTING.TXT"),
         "<br>取得出来ませんでした。 (head.txtの代わりに別のアドレスへ転送されました HTTP 302",
         "moved@127.0.0.1\nBBS_NONAME_NAME=移転先の名無し", "移転先の名無し"},
        {"sent to a sign-in page", movedTo("/login.html"), movedTo("/login.html"),
         "<br>取得出来ませんでした。 (head.txtの代わりに別のアドレスへ転送されました HTTP 302",
         "取得出来ませんでした。\nSETTING.TXTではないページが返りました 「Sign in」", "名無しさん"},
        {"EUC-JP", cannedAnswer(200, "text/plain", sjis2euc(rules)), cannedAnswer(200, "text/plain", sjis2euc(settings)),
         "<b>ローカルルール：荒らしは放置</b>", "news@127.0.0.1\nBBS_TITLE=ニュース\nBBS_NONAME_NAME=風吹けば名無し",
         "風吹けば名無し"},
        {"UTF-8", cannedAnswer(200, "text/plain", toUtf8(rules)), cannedAnswer(200, "text/plain", toUtf8(settings)),
         "<b>ローカルルール：荒らしは放置</b>", "news@127.0.0.1\nBBS_TITLE=ニュース\nBBS_NONAME_NAME=風吹けば名無し",
         "風吹けば名無し"},
        {"UTF-8 said to be Shift_JIS", cannedAnswer(200, "text/plain; charset=Shift_JIS", toUtf8(rules)),
         cannedAnswer(200, "text/plain; charset=Shift_JIS", toUtf8(settings)), "<b>ローカルルール：荒らしは放置</b>",
         "news@127.0.0.1\nBBS_TITLE=ニュース\nBBS_NONAME_NAME=風吹けば名無し", "風吹けば名無し"},
        {"UTF-8 with a byte order mark", cannedAnswer(200, "text/plain", "\xEF\xBB\xBF" + toUtf8(rules)),
         cannedAnswer(200, "text/plain", "\xEF\xBB\xBF" + toUtf8(settings)), "<b>ローカルルール：荒らしは放置</b>",
         "news@127.0.0.1\nBBS_TITLE=ニュース", "風吹けば名無し"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetSettingTxtOfRun();
        server->setCanned("/news/head.txt", c.head);
        server->setCanned("/news/SETTING.TXT", c.setting);
        QPointer<TDlgEditor> w = open(makeThread());
        MemoryBrowser* preview = browsers[0];
        // The preview's name comes as the window opens.
        ASSERT_TRUE(spinUntil([&] { return w->runningFetches() == 0; }));

        w->Pgc->setCurrentWidget(w->TabLocal);
        ASSERT_TRUE(spinUntil([&] { return w->localRulesHtml().find("<b>News</b>") != std::string::npos; }));
        const std::string shownRules = sjisToUtf8(w->localRulesHtml());
        EXPECT_NE(shownRules.find(std::string("<b>News</b>") + c.local), std::string::npos) << shownRules;
        EXPECT_EQ(shownRules.find("<title>"), std::string::npos) << "no page of the server's inside the rules";

        w->Pgc->setCurrentWidget(w->TabSetting);
        ASSERT_TRUE(spinUntil([&] { return !w->MemSetting->toPlainText().isEmpty(); }));
        const std::string shown = w->MemSetting->toPlainText().toStdString();
        EXPECT_TRUE(shown.starts_with(c.shown)) << shown;

        w->Pgc->setCurrentWidget(w->TabEdit);
        w->CmbName->setEditText(QString());
        setBody(w, "x");
        const std::string previewed = sjisToUtf8(preview->documentText());
        EXPECT_NE(previewed.find(std::string("<b>") + c.noName + "</b>"), std::string::npos) << previewed;
        w->close();
        deleteClosed();
    }
}

// Where the server gives no rules or settings to show, the tabs show the
// copies the board information kept in the board's folder, saying so and
// why; the settings this run fetched come before the older copy on disk. An
// empty head.txt never hides rules kept before.
TEST_F(EditorWindowTest, RuleTabsShowTheKeptCopiesWhenTheServerGivesNone)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    testsupport::MainStatusPane statusBar;
    auto status = [&] { return sjisToUtf8(statusBar.text); };
    const std::string folder = Cfg.LogPath + board->LogFolder;
    testsupport::writeFile(folder + "head.txt", sj("<b>保存した規則</b>"));
    testsupport::writeFile(folder + "SETTING.TXT", sj("news@127.0.0.1\r\nBBS_TITLE=保存した設定\r\n"));
    const CannedAnswer busy = cannedAnswer(503, "text/html", "<html>busy</html>");
    const struct {
        const char* what;
        CannedAnswer head, setting;
        bool runKnows;      // the run has the board's settings from an earlier window
        const char* local;  // the rules page holds this below the board's name (UTF-8)
        const char* shown;  // the SETTING.TXT page (UTF-8)
        const char* said;   // the status bar begins so (UTF-8)
    } cases[] = {
        {"busy", busy, busy, false,
         "<br>取得出来ませんでした。 (HTTP 503 サーバーが一時的に使えません http://",
         "取得出来ませんでした。\nHTTP 503", "SETTING.TXT を取得できなかったため、保存してある内容を表示します: HTTP 503"},
        {"an empty head.txt", cannedAnswer(200, "text/plain", ""), busy, true,
         "<br>取得出来ませんでした。 (空の応答が返りました http://", "取得出来ませんでした。\nHTTP 503",
         "SETTING.TXT を取得できなかったため、この起動中に取得した内容を表示します: HTTP 503"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetSettingTxtOfRun();
        if (c.runKnows) {
            server->setCanned("/news/SETTING.TXT",
                              cannedAnswer(200, "text/plain", sj("news@127.0.0.1\nBBS_TITLE=この起動の設定\n")));
            QPointer<TDlgEditor> first = open(makeThread());
            ASSERT_TRUE(spinUntil([&] { return first->runningFetches() == 0; }));
            first->close();
            deleteClosed();
        }
        server->setCanned("/news/head.txt", c.head);
        server->setCanned("/news/SETTING.TXT", c.setting);
        QPointer<TDlgEditor> w = open(makeThread());
        ASSERT_TRUE(spinUntil([&] { return w->runningFetches() == 0; }));
        w->Pgc->setCurrentWidget(w->TabLocal);
        ASSERT_TRUE(spinUntil([&] { return w->localRulesHtml().find("<b>News</b>") != std::string::npos; }));
        const std::string rules = sjisToUtf8(w->localRulesHtml());
        EXPECT_NE(rules.find(std::string("<b>News</b>") + c.local), std::string::npos) << rules;
        EXPECT_NE(rules.find("<br>保存してある内容を表示します。<hr><b>保存した規則</b>"), std::string::npos) << rules;
        EXPECT_TRUE(status().starts_with("head.txt を取得できなかったため、保存してある内容を表示します: ")) << status();

        w->Pgc->setCurrentWidget(w->TabSetting);
        ASSERT_TRUE(spinUntil([&] { return !w->MemSetting->toPlainText().isEmpty() && w->runningFetches() == 0; }));
        const std::string shown = w->MemSetting->toPlainText().toStdString();
        EXPECT_TRUE(shown.starts_with(c.shown)) << shown;
        EXPECT_NE(shown.find(c.runKnows ? "\nこの起動中に取得した内容を表示します。\n\nnews@127.0.0.1\nBBS_TITLE=この起動の設定"
                                        : "\n保存してある内容を表示します。\n\nnews@127.0.0.1\nBBS_TITLE=保存した設定"),
                  std::string::npos)
            << shown;
        EXPECT_TRUE(status().starts_with(c.said)) << status();
        w->close();
        deleteClosed();
    }
    // The kept copies are as they were.
    EXPECT_EQ(readFile(folder + "head.txt"), sj("<b>保存した規則</b>"));
    EXPECT_EQ(readFile(folder + "SETTING.TXT"), sj("news@127.0.0.1\r\nBBS_TITLE=保存した設定\r\n"));
}

// The rule tabs and the preview's default name read the board's texts as its
// logs are read: in the charset the answer names unless the bytes
// contradict it, else as the board is known to write (its Charset.txt, read
// when the board is made); and what the bytes tell teaches the board.
TEST_F(EditorWindowTest, RuleTabsReadTheBoardsTextsInItsCharset)
{
    startServer(testsupport::fixturePath("bbs"));
    const std::string rules = "<b>" + sj("賛成") + "</b>";
    const std::string settings = sj("news@127.0.0.1\nBBS_NONAME_NAME=賛成\n");
    const std::string telling = sj("news@127.0.0.1\nBBS_TITLE=実験スレ\nBBS_NONAME_NAME=賛成\n");
    const struct {
        const char* what;
        std::string head, setting;  // as the server sends them
        const char* type;
        const char* charsetFile;  // the board's Charset.txt; "" none
        IncomingCharset known;    // what the board knows afterwards
        const char* kept;         // its Charset.txt afterwards; "" none
    } cases[] = {
        {"EUC-JP named", sjis2euc(rules), sjis2euc(settings), "text/plain; charset=EUC-JP", "",
         IncomingCharset::Unknown, ""},
        {"EUC-JP named nowhere, Charset.txt EUC-JP", sjis2euc(rules), sjis2euc(settings), "text/plain",
         "TextCharset=EUC-JP\r\n", IncomingCharset::EucJp, "TextCharset=EUC-JP\r\n"},
        {"EUC-JP said to be UTF-8, Charset.txt EUC-JP", sjis2euc(rules), sjis2euc(settings),
         "text/plain; charset=UTF-8", "TextCharset=EUC-JP\r\n", IncomingCharset::EucJp, "TextCharset=EUC-JP\r\n"},
        {"UTF-8 named, Charset.txt EUC-JP", sjisToUtf8(rules), sjisToUtf8(settings), "text/plain; charset=UTF-8",
         "TextCharset=EUC-JP\r\n", IncomingCharset::Utf8, "TextCharset=UTF-8\r\n"},
        {"Shift_JIS, Charset.txt EUC-JP", rules, settings, "text/plain", "TextCharset=EUC-JP\r\n",
         IncomingCharset::ShiftJis, "TextCharset=Shift_JIS\r\n"},
        // Settings whose bytes tell EUC-JP, named nowhere, on a board that
        // knew nothing: learnt, and the rules read in it.
        {"EUC-JP that tells it", sjis2euc(rules), sjis2euc(telling), "text/plain", "", IncomingCharset::EucJp,
         "TextCharset=EUC-JP\r\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetSettingTxtOfRun();
        // A board of its own each time: what one learns stays with it.
        const std::string path = "/b" + std::to_string(n++) + "/";
        const std::string folder = Cfg.LogPath + BoardLogFolderOf(server->url(path));
        if (*c.charsetFile)
            testsupport::writeFile(folder + kBoardCharsetFile, c.charsetFile);
        server->setCanned(path + "head.txt", cannedAnswer(200, c.type, c.head));
        server->setCanned(path + "SETTING.TXT", cannedAnswer(200, c.type, c.setting));
        board = nullptr;
        makeBoard(server->url(path));
        QPointer<TDlgEditor> w = open(makeThread());
        MemoryBrowser* preview = browsers[0];
        ASSERT_TRUE(spinUntil([&] { return w->runningFetches() == 0; }));
        EXPECT_EQ(sjisToUtf8(w->noName()), "賛成");
        w->CmbName->setEditText(QString());
        setBody(w, "x");
        EXPECT_NE(sjisToUtf8(preview->documentText()).find("<b>賛成</b>"), std::string::npos);

        w->Pgc->setCurrentWidget(w->TabLocal);
        ASSERT_TRUE(spinUntil([&] { return w->localRulesHtml().find("<b>News</b>") != std::string::npos; }));
        EXPECT_NE(sjisToUtf8(w->localRulesHtml()).find("<b>News</b><b>賛成</b>"), std::string::npos)
            << sjisToUtf8(w->localRulesHtml());
        w->Pgc->setCurrentWidget(w->TabSetting);
        ASSERT_TRUE(spinUntil([&] { return !w->MemSetting->toPlainText().isEmpty() && w->runningFetches() == 0; }));
        EXPECT_TRUE(w->MemSetting->toPlainText().endsWith(QString::fromUtf8("BBS_NONAME_NAME=賛成")))
            << w->MemSetting->toPlainText().toStdString();

        EXPECT_EQ(board->KnownTextCharset(), c.known);
        EXPECT_EQ(testsupport::fileExists(folder + kBoardCharsetFile) ? readFile(folder + kBoardCharsetFile) : "",
                  c.kept);
        w->close();
        deleteClosed();
    }
}

// The preview's default name comes from the board's settings as they came
// (in this run, else now), else from the copy kept in the board's folder,
// offline too; a fetch that fails is no answer, and the next window asks
// again.
TEST_F(EditorWindowTest, TheDefaultNameComesFromWhatCameElseTheKeptCopy)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    const std::string kept = Cfg.LogPath + board->LogFolder + "SETTING.TXT";
    testsupport::writeFile(kept, sj("news@127.0.0.1\r\nBBS_NONAME_NAME=保存した名無し\r\n"));
    const CannedAnswer busy = cannedAnswer(503, "text/html", "<html>busy</html>");
    const CannedAnswer came =
        cannedAnswer(200, "text/plain", sj("news@127.0.0.1\r\nBBS_NONAME_NAME=風吹けば名無し\r\n"));
    const struct {
        const char* what;
        bool online;
        CannedAnswer answer;
        bool keptOnDisk;
        const char* noName;  // UTF-8; "" the program's own
        int asked;           // SETTING.TXT asked for so far
    } steps[] = {
        {"offline", false, busy, true, "保存した名無し", 0},
        {"the fetch fails", true, busy, true, "保存した名無し", 1},
        {"it fails with nothing kept", true, busy, false, "", 2},
        {"it comes", true, came, false, "風吹けば名無し", 3},
        {"what came serves the run", true, busy, false, "風吹けば名無し", 3},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.what);
        Cfg.Main.OnLine = c.online;
        server->setCanned("/news/SETTING.TXT", c.answer);
        if (!c.keptOnDisk)
            QFile::remove(QString::fromStdString(kept));
        QPointer<TDlgEditor> w = open(makeThread());
        MemoryBrowser* preview = browsers[0];
        ASSERT_TRUE(spinUntil([&] { return w->runningFetches() == 0; }));
        EXPECT_EQ(sjisToUtf8(w->noName()), c.noName);
        w->CmbName->setEditText(QString());
        setBody(w, "x");
        EXPECT_NE(sjisToUtf8(preview->documentText()).find(std::string("<b>") + (*c.noName ? c.noName : "名無しさん") +
                                                          "</b>"),
                  std::string::npos);
        int asked = 0;
        for (const RecordedRequest& r : server->requests())
            asked += r.path == "/news/SETTING.TXT";
        EXPECT_EQ(asked, c.asked);
        w->close();
        deleteClosed();
    }
}

// What the run remembers of a board's settings, for the preview of every
// window on the board, is replaced only by the board's settings: a page in
// their place on the SETTING.TXT tab is told there and changes nothing.
TEST_F(EditorWindowTest, APageNeverReplacesTheSettingsRememberedForTheRun)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    auto noNameOfANewWindow = [&] {
        QPointer<TDlgEditor> w = open(makeThread());
        EXPECT_TRUE(spinUntil([&] { return w->runningFetches() == 0; }));
        const std::string noName = sjisToUtf8(w->noName());
        w->close();
        deleteClosed();
        return noName;
    };
    server->setCanned("/news/SETTING.TXT",
                      cannedAnswer(200, "text/plain", sj("news@127.0.0.1\r\nBBS_NONAME_NAME=風吹けば名無し\r\n")));
    EXPECT_EQ(noNameOfANewWindow(), "風吹けば名無し");

    server->setCanned("/news/SETTING.TXT", cannedAnswer(200, "text/html", sj(kMaintenancePage)));
    QPointer<TDlgEditor> w = open(makeThread());
    w->Pgc->setCurrentWidget(w->TabSetting);
    ASSERT_TRUE(spinUntil([&] { return !w->MemSetting->toPlainText().isEmpty(); }));
    EXPECT_TRUE(w->MemSetting->toPlainText().startsWith(QString::fromUtf8("取得出来ませんでした。\n")));
    EXPECT_EQ(sjisToUtf8(w->noName()), "風吹けば名無し");
    w->close();
    deleteClosed();

    EXPECT_EQ(noNameOfANewWindow(), "風吹けば名無し");
    int asked = 0;
    for (const RecordedRequest& r : server->requests())
        asked += r.path == "/news/SETTING.TXT";
    EXPECT_EQ(asked, 2) << "once for the run, once for the tab";
}

// The preview's board name comes from SETTING.TXT, asked for once a run
// however often a compose window opens on the board.
TEST_F(EditorWindowTest, TheBoardsSettingTxtIsFetchedOncePerRun)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    CannedAnswer setting;
    setting.body = sj("news@127.0.0.1\r\nBBS_NONAME_NAME=風吹けば名無し\r\n");
    server->setCanned("/news/SETTING.TXT", setting);
    for (int i = 0; i < 3; ++i) {
        QPointer<TDlgEditor> w = open(makeThread());
        ASSERT_TRUE(spinUntil([&] { return w->noName() == sj("風吹けば名無し"); })) << i;
        w->close();
        deleteClosed();
    }
    int asked = 0;
    for (const RecordedRequest& r : server->requests())
        asked += r.path == "/news/SETTING.TXT";
    EXPECT_EQ(asked, 1);
}

// A window closed while the server holds its fetch back: the close stops the
// fetch and waits for its thread, so nothing outlives the window; the next
// window asks again.
TEST_F(EditorWindowTest, ClosingTheWindowEndsItsFetches)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    server->stallBody("/news/SETTING.TXT", 0, testsupport::kBeyondLiveness);
    auto asked = [&] {
        int n = 0;
        for (const RecordedRequest& r : server->requests())
            n += r.path == "/news/SETTING.TXT";
        return n;
    };
    QPointer<TDlgEditor> w = open(makeThread());
    ASSERT_TRUE(spinUntil([&] { return asked() == 1; }));
    EXPECT_EQ(w->runningFetches(), 1);
    w->Pgc->setCurrentWidget(w->TabLocal);
    w->close();
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->runningFetches(), 0);
    deleteClosed();

    server->releaseStalls();
    QPointer<TDlgEditor> again = open(makeThread());
    ASSERT_TRUE(spinUntil([&] { return asked() == 2; }));
    again->close();
    deleteClosed();
}

TEST_F(EditorWindowTest, NewThreadWindowFetchesNoRules)
{
    startServer(testsupport::fixturePath("bbs"));
    makeBoard(server->url("/news/"));
    auto* w = new TDlgEditor(board, nullptr, factory());
    w->show();
    w->Pgc->setCurrentWidget(w->TabLocal);
    w->Pgc->setCurrentWidget(w->TabSetting);
    // What the tabs would fetch has started by now, at once or in a step
    // queued then, and has ended once the window runs no fetch.
    ASSERT_TRUE(testsupport::runPastTimers(0));
    ASSERT_TRUE(spinUntil([&] { return w->runningFetches() == 0; }));
    // Only SETTING.TXT is read, for the board's default name in the preview;
    // the rule tabs stay empty.
    for (const RecordedRequest& r : server->requests())
        EXPECT_EQ(r.path, "/news/SETTING.TXT");
    EXPECT_TRUE(w->MemSetting->toPlainText().isEmpty());
    w->close();
    deleteClosed();
}

