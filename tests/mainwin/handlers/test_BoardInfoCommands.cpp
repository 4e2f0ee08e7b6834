// The board information command against a live window and the local test
// server: its parts fetched once and again, what its window shows, keeps
// and says for every answer, the board's charset, a server that never
// answers or refuses HEAD, the sign's template, and a board no list names.
#include "MainThreadCommandsFixture.h"
#include "MainWindowFixture.h"

#include <QTabWidget>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "dialogs/boards/TDlgBoardInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTcpServer>
#include <QTreeWidget>

#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "posting/TDlgEditor.h"
#include "server/TestBbsServer.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/desktop/OutsideLaunch.h"
#include "shared/files/Skin.h"
#include "shared/text/Jconvert.h"
#include "view/hiding/HidingRules.h"
#include "view/thread/TFrmC.h"
#include "view/popup/TFrmHint.h"

using namespace mainwintest;
using namespace mainthreadcommandstest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

TEST_F(MainThreadCommandsTest, BoardInformationFetchesItsPartsOnceAndShowsThemInItsOwnWindow)
{
    startWithBoard();
    const std::string hostile = sj("<b>ローカルルール</b><script src=\"") + server->baseUrl() + "/evil.js\"></script>";
    writeFile(site.file("news/head.txt"), hostile);
    const std::string titleGif = testsupport::pictureBytes("gif");
    writeFile(site.file("pics/ti.gif"), titleGif);
    writeFile(site.file("news/SETTING.TXT"),
              "BBS_TITLE=news\r\nBBS_TITLE_PICTURE=" + server->baseUrl() + "/pics/ti.gif\r\nBBS_BG_PICTURE=x.exe\r\n");
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    TCh2Board* board = window->PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    std::vector<std::string> opened;
    window->CommandHandlers->openFile = [&](const std::string& path) { opened.push_back(path); };

    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    const std::string dir = Cfg.LogPath + board->LogFolder;
    ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr; }));
    EXPECT_TRUE(opened.empty()) << "nothing goes to the system's browser";
    EXPECT_FALSE(testsupport::fileExists(Cfg.ExePath + "tmpTitle.html"));
    const std::string shown = DlgBoardInfo->SignPage;
    // The rules as they came: the view runs no script, and fetches nothing.
    EXPECT_NE(shown.find(hostile), std::string::npos) << shown;
    EXPECT_NE(shown.find("<img src=\"data:image/gif;base64,"), std::string::npos) << shown;
    EXPECT_EQ(readFile(dir + "title.gif"), titleGif);
    EXPECT_FALSE(testsupport::fileExists(dir + "back.exe")) << "no picture of another kind is kept";
    EXPECT_EQ(readFile(dir + "head.txt"), hostile);

    // The local rules come again when their page is chosen; the script
    // never asks the server for anything.
    DlgBoardInfo->Pgc->setCurrentWidget(DlgBoardInfo->CwbLocal);
    ASSERT_TRUE(pumpUntil([] { return !DlgBoardInfo->localRulesHtml().empty(); }));
    EXPECT_NE(DlgBoardInfo->localRulesHtml().find(sj("ローカルルール")), std::string::npos);
    // The page shows the rules and has loaded whole: what it would fetch has
    // been asked for by then (a script holds up the load until it came).
    auto loadedWhole = [] {
        bool done = false;
        QString state;
        DlgBoardInfo->CwbLocal->page()->runJavaScript(
            QStringLiteral("document.readyState + '|' + (document.body ? document.body.innerText : '')"),
            QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                state = v.toString();
                done = true;
            });
        return pumpUntil([&] { return done; }) && state.startsWith(QLatin1String("complete|")) &&
               state.contains(QStringLiteral("ローカルルール"));
    };
    ASSERT_TRUE(pumpUntil(loadedWhole));
    for (const auto& r : server->requests()) EXPECT_EQ(r.path.find("evil"), std::string::npos) << r.path;
    DlgBoardInfo->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(DlgBoardInfo, nullptr);

    // Fetched once: the board's copies serve the next time.
    writeFile(site.file("news/head.txt"), "changed");
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr; }));
    EXPECT_NE(DlgBoardInfo->SignPage.find(sj("ローカルルール")), std::string::npos);
    DlgBoardInfo->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // With nothing to show (no head text anywhere, no SETTING.TXT, no
    // picture kept) the command reports the failure.
    QFile::remove(QString::fromStdString(dir + "head.txt"));
    QFile::remove(QString::fromStdString(dir + "title.gif"));
    QFile::remove(QString::fromStdString(dir + "SETTING.TXT"));
    QFile::remove(QString::fromStdString(site.file("news/head.txt")));
    QFile::remove(QString::fromStdString(site.file("news/SETTING.TXT")));
    BoxAnswerer ok(QMessageBox::Ok);
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([&] { return !ok.texts.empty(); }));
    EXPECT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(DlgBoardInfo, nullptr);
}

// 再取得 asks the server for every part again, and what is kept (head.txt,
// the pictures) stays until its replacement has come: a part that fails
// leaves the kept one, shown in the new window and said on the status bar;
// a part that comes replaces it.
TEST_F(MainThreadCommandsTest, BoardInformationFetchedAgainKeepsWhatWasKeptUntilItsReplacementHasCome)
{
    startWithBoard();
    const std::string settingTxt = "BBS_TITLE=news\r\nBBS_TITLE_PICTURE=" + server->baseUrl() + "/pics/ti.gif\r\n";
    const std::string gifOne = testsupport::pictureBytes("gif", 0x111111);
    const std::string gifTwo = testsupport::pictureBytes("gif", 0x222222);
    writeFile(site.file("news/head.txt"), sj("<b>規則その一</b>"));
    writeFile(site.file("pics/ti.gif"), gifOne);
    writeFile(site.file("news/SETTING.TXT"), settingTxt);
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    TCh2Board* board = window->PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    const std::string dir = Cfg.LogPath + board->LogFolder;
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr; }));
    ASSERT_EQ(readFile(dir + "head.txt"), sj("<b>規則その一</b>"));
    ASSERT_EQ(readFile(dir + "title.gif"), gifOne);

    // The server's copies change; some parts then fail to come.
    writeFile(site.file("news/head.txt"), sj("<b>規則その二</b>"));
    writeFile(site.file("pics/ti.gif"), gifTwo);
    const CannedAnswer down{503, {{"Content-Type", "text/html"}}, "<html>busy</html>"};
    const struct {
        const char* what;
        std::vector<std::string> failing;
        const char* head;          // kept afterwards (and shown)
        const std::string& title;  // the title picture kept afterwards
        bool stale;                // the status bar says what was kept is shown
    } cases[] = {
        {"head.txt fails", {"/news/head.txt"}, "<b>規則その一</b>", gifTwo, true},
        {"the server is down", {"/news/head.txt", "/news/SETTING.TXT"}, "<b>規則その一</b>", gifOne, true},
        {"SETTING.TXT fails", {"/news/SETTING.TXT"}, "<b>規則その二</b>", gifOne, true},
        {"the picture fails", {"/pics/ti.gif"}, "<b>規則その二</b>", gifOne, true},
        {"everything comes", {}, "<b>規則その二</b>", gifTwo, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir + "head.txt", sj("<b>規則その一</b>"));
        writeFile(dir + "title.gif", gifOne);
        for (const std::string& path : c.failing)
            server->setCanned(path, down);
        window->PnlStMain->clear();
        QPointer<TDlgBoardInfo> before = DlgBoardInfo;
        ASSERT_NE(before, nullptr);
        BoxAnswerer ok(QMessageBox::Ok);
        before->ButReget->click();
        // The new window, or a box saying nothing could be shown.
        ASSERT_TRUE(pumpUntil([&] { return !before && (DlgBoardInfo != nullptr || !ok.texts.empty()); }));
        ASSERT_TRUE(ok.texts.empty()) << ok.texts[0];
        EXPECT_EQ(readFile(dir + "head.txt"), sj(c.head));
        EXPECT_TRUE(testsupport::sameBytes(readFile(dir + "title.gif"), c.title));
        EXPECT_NE(DlgBoardInfo->SignPage.find(sj(c.head)), std::string::npos);
        const std::string said = window->PnlStMain->text().toStdString();
        EXPECT_EQ(said.rfind("看板を再取得できなかったため、保存してある内容を表示します: ", 0) == 0, c.stale) << said;
        if (!c.stale) {
            EXPECT_EQ(said, "看板を取得しました: head.txt、SETTING.TXT、タイトル画像");
        }
        for (const std::string& path : c.failing)
            server->clearCanned(path);
    }
    DlgBoardInfo->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What the board information shows, keeps and says each time, through the
// command and the window: a page in place of a picture is neither kept nor
// shown, the status bar names the board information's parts (never the
// thread list it said before), the window's own pages show why a page came
// in place of head.txt or SETTING.TXT, and a fetch again whose SETTING.TXT
// is a page keeps and shows the pictures kept.
TEST_F(MainThreadCommandsTest, BoardInformationShowsOnlyWhatIsWhatItStandsForAndSaysWhatCame)
{
    startWithBoard();
    const std::string page =
        sj("<!DOCTYPE html>\n<html><head><title>メンテナンス中</title></head><body>x</body></html>\n");
    const CannedAnswer maintenance{200, {{"Content-Type", "text/html"}}, page};
    writeFile(site.file("news/head.txt"), sj("<b>ローカルルール</b>"));
    writeFile(site.file("news/SETTING.TXT"),
              "news@127.0.0.1\r\nBBS_TITLE=news\r\nBBS_TITLE_PICTURE=/news/kanban.gif\r\nBBS_BG_PICTURE=back.png\r\n");
    const std::string gif = testsupport::pictureBytes("gif");
    const std::string png = testsupport::pictureBytes("png");
    writeFile(site.file("news/kanban.gif"), gif);
    writeFile(site.file("news/back.png"), png);
    server->setCanned("/news/kanban.gif", maintenance);
    ThreadListPage* listPage = openBoard();
    ASSERT_NE(listPage, nullptr);
    TCh2Board* board = window->PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    const std::string dir = Cfg.LogPath + board->LogFolder;
    auto show = [&] {
        if (DlgBoardInfo) {
            DlgBoardInfo->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return commands().execute("ActThreadListInfo") && pumpUntil([] { return DlgBoardInfo != nullptr; });
    };

    // The title picture is a page: nothing of it is kept or shown.
    ASSERT_TRUE(show());
    EXPECT_FALSE(testsupport::fileExists(dir + "title.gif"));
    EXPECT_EQ(DlgBoardInfo->SignPage.find("data:image/gif"), std::string::npos);
    EXPECT_NE(DlgBoardInfo->SignPage.find("data:image/png"), std::string::npos);
    EXPECT_EQ(status().rfind("看板の一部を取得できませんでした: タイトル画像: 画像ではないページが返りました 「メンテナンス中」", 0), 0u)
        << status();

    // It comes: kept and shown, and said.
    server->clearCanned("/news/kanban.gif");
    ASSERT_TRUE(show());
    EXPECT_EQ(readFile(dir + "title.gif"), gif);
    EXPECT_NE(DlgBoardInfo->SignPage.find("data:image/gif"), std::string::npos);
    // What is shown as kept beside it is named too, in the status bar and
    // on the sign.
    EXPECT_EQ(status(), "看板を取得しました: SETTING.TXT、タイトル画像 (保存してある内容: head.txt、背景画像)");
    EXPECT_NE(DlgBoardInfo->SignPage.find(sj("保存してある内容を表示しています")), std::string::npos);
    ASSERT_TRUE(show());
    EXPECT_EQ(status(), "保存してある看板を表示します。");

    // The window's own pages: a page in place of head.txt or SETTING.TXT is
    // not shown as them; why is.
    server->setCanned("/news/head.txt", maintenance);
    server->setCanned("/news/SETTING.TXT", maintenance);
    DlgBoardInfo->Pgc->setCurrentWidget(DlgBoardInfo->CwbLocal);
    ASSERT_TRUE(pumpUntil([] { return !DlgBoardInfo->localRulesHtml().empty(); }));
    const std::string rules = DlgBoardInfo->localRulesHtml();
    EXPECT_NE(rules.find(sj("取得出来ませんでした。 (head.txtではないページが返りました 「メンテナンス中」")),
              std::string::npos)
        << rules;
    EXPECT_EQ(rules.find("<title>"), std::string::npos) << rules;
    DlgBoardInfo->Pgc->setCurrentWidget(DlgBoardInfo->MemSetting);
    ASSERT_TRUE(pumpUntil([] { return !DlgBoardInfo->MemSetting->toPlainText().isEmpty(); }));
    EXPECT_TRUE(DlgBoardInfo->MemSetting->toPlainText().startsWith(
        QString::fromUtf8("取得出来ませんでした。\nSETTING.TXTではないページが返りました 「メンテナンス中」")))
        << DlgBoardInfo->MemSetting->toPlainText().toStdString();

    // Fetched again while the server sends pages: everything kept stays,
    // and is shown.
    QPointer<TDlgBoardInfo> before = DlgBoardInfo;
    before->ButReget->click();
    ASSERT_TRUE(pumpUntil([&] { return !before && DlgBoardInfo != nullptr; }));
    EXPECT_EQ(readFile(dir + "head.txt"), sj("<b>ローカルルール</b>"));
    EXPECT_EQ(readFile(dir + "title.gif"), gif);
    EXPECT_EQ(readFile(dir + "back.png"), png);
    EXPECT_NE(DlgBoardInfo->SignPage.find(sj("<b>ローカルルール</b>")), std::string::npos);
    EXPECT_NE(DlgBoardInfo->SignPage.find("data:image/gif"), std::string::npos);
    EXPECT_NE(DlgBoardInfo->SignPage.find("data:image/png"), std::string::npos);
    EXPECT_EQ(status().rfind("看板を再取得できなかったため、保存してある内容を表示します: head.txt: head.txtではないページが返りました", 0), 0u)
        << status();
    EXPECT_NE(status().find(" / SETTING.TXT: SETTING.TXTではないページが返りました"), std::string::npos) << status();
    DlgBoardInfo->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each part of the board information and each page of its window shows what
// came; else what an earlier opening kept, saying it is that and why the
// fetch failed; else why nothing is there; the window opens whenever
// anything came or is kept, and the status bar says what is shown. The
// roads: the server stopped, and for head.txt, SETTING.TXT and the title
// picture each a 503, a redirect to a sign-in page, a maintenance page and
// an empty answer; each with nothing kept, and with head.txt, SETTING.TXT
// and the title picture kept from an earlier opening (then opened, and
// fetched again with 再取得). The board names no background picture, so
// SETTING.TXT is asked for at every opening. What is kept is never
// replaced by an answer that was not taken.
TEST_F(MainThreadCommandsTest, BoardInformationShowsWhatCameElseWhatIsKeptElseWhy)
{
    startWithBoard();
    const std::string newRules = sj("<b>規則その二</b>");
    const std::string oldRules = sj("<b>規則その一</b>");
    const std::string newSettings = "news@127.0.0.1\r\nBBS_TITLE=news2\r\nBBS_TITLE_PICTURE=/news/kanban.gif\r\n";
    const std::string oldSettings = "news@127.0.0.1\r\nBBS_TITLE=news1\r\nBBS_TITLE_PICTURE=/news/kanban.gif\r\n";
    const std::string newGif = testsupport::pictureBytes("gif", 0x222222);
    const std::string oldGif = testsupport::pictureBytes("gif", 0x111111);
    auto base64 = [](const std::string& bytes) { return QByteArray::fromStdString(bytes).toBase64().toStdString(); };
    writeFile(site.file("news/head.txt"), newRules);
    writeFile(site.file("news/SETTING.TXT"), newSettings);
    writeFile(site.file("news/kanban.gif"), newGif);
    writeFile(site.file("login.html"), "<html><head><title>Sign in</title></head><body>id</body></html>");
    ThreadListPage* listPage = openBoard();
    ASSERT_NE(listPage, nullptr);
    TCh2Board* board = window->PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    const std::string dir = Cfg.LogPath + board->LogFolder;
    const int port = std::stoi(server->baseUrl().substr(server->baseUrl().rfind(':') + 1));

    const char* const head = "/news/head.txt";
    const char* const setting = "/news/SETTING.TXT";
    const char* const picture = "/news/kanban.gif";
    enum Fault { Stopped, Busy, ToSignIn, Maintenance, Empty };
    auto answerFor = [](Fault fault) -> CannedAnswer {
        switch (fault) {
        case Busy:
            return {503, {{"Content-Type", "text/html"}}, "<html>busy</html>"};
        case ToSignIn:
            return {302, {{"Location", "/login.html"}}, ""};
        case Maintenance:
            return {200, {{"Content-Type", "text/html"}},
                    sj("<!DOCTYPE html>\n<html><head><title>メンテナンス中</title></head><body>x</body></html>\n")};
        default:
            return {200, {{"Content-Type", "text/plain"}}, ""};
        }
    };
    const std::string connect = "サーバーに接続できません";
    const std::string signIn = "ではないページが返りました 「Sign in」";
    const std::string maintenance = "ではないページが返りました 「メンテナンス中」";
    // What each place shows: 'N' what the server has now, 'O' the kept copy
    // (said to be that, with why), 'X' why nothing is there, 'E' empty
    // rules (said to be so), '-' no picture.
    const struct {
        Fault fault;
        const char* path;  // where the fault is; every path when the server is stopped
        bool kept;
        bool opens;
        char sign, title;        // the sign's rules and its picture
        char rules, settingTab;  // the window's two text pages
        const char* status;      // the status bar once opened (UTF-8)
        std::string why;         // why the fault's part did not come (UTF-8)
    } rows[] = {
        {Stopped, "", false, false, 0, 0, 0, 0, "看板を取得できませんでした: head.txt: ", connect},
        {Stopped, "", true, true, 'O', 'O', 'O', 'O', "看板の一部を取得できませんでした: SETTING.TXT: ", connect},
        {Busy, head, false, true, 'X', 'N', 'X', 'N', "看板の一部を取得できませんでした: head.txt: ", "HTTP 503"},
        {Busy, head, true, true, 'O', 'O', 'O', 'N', "看板を取得しました: SETTING.TXT", "HTTP 503"},
        {ToSignIn, head, false, true, 'X', 'N', 'X', 'N', "看板の一部を取得できませんでした: head.txt: ",
         "head.txtの代わりに別のアドレスへ転送されました HTTP 302"},
        {ToSignIn, head, true, true, 'O', 'O', 'O', 'N', "看板を取得しました: SETTING.TXT",
         "head.txtの代わりに別のアドレスへ転送されました HTTP 302"},
        {Maintenance, head, false, true, 'X', 'N', 'X', 'N', "看板の一部を取得できませんでした: head.txt: ",
         "head.txt" + maintenance},
        {Maintenance, head, true, true, 'O', 'O', 'O', 'N', "看板を取得しました: SETTING.TXT", "head.txt" + maintenance},
        {Empty, head, false, true, 'E', 'N', 'E', 'N', "看板を取得しました: head.txt (空)、SETTING.TXT、タイトル画像", ""},
        {Empty, head, true, true, 'O', 'O', 'O', 'N', "看板を取得しました: SETTING.TXT",
         "空の応答が返りました"},
        {Busy, setting, false, true, 'N', '-', 'N', 'X', "看板の一部を取得できませんでした: SETTING.TXT: ", "HTTP 503"},
        {Busy, setting, true, true, 'O', 'O', 'N', 'O', "看板の一部を取得できませんでした: SETTING.TXT: ", "HTTP 503"},
        {ToSignIn, setting, false, true, 'N', '-', 'N', 'X', "看板の一部を取得できませんでした: SETTING.TXT: ",
         "SETTING.TXT" + signIn},
        {ToSignIn, setting, true, true, 'O', 'O', 'N', 'O', "看板の一部を取得できませんでした: SETTING.TXT: ",
         "SETTING.TXT" + signIn},
        {Maintenance, setting, false, true, 'N', '-', 'N', 'X', "看板の一部を取得できませんでした: SETTING.TXT: ",
         "SETTING.TXT" + maintenance},
        {Maintenance, setting, true, true, 'O', 'O', 'N', 'O', "看板の一部を取得できませんでした: SETTING.TXT: ",
         "SETTING.TXT" + maintenance},
        {Empty, setting, false, true, 'N', '-', 'N', 'X', "看板の一部を取得できませんでした: SETTING.TXT: ",
         "空の応答が返りました"},
        {Empty, setting, true, true, 'O', 'O', 'N', 'O', "看板の一部を取得できませんでした: SETTING.TXT: ",
         "空の応答が返りました"},
        // A kept picture is not asked for again until 再取得.
        {Busy, picture, false, true, 'N', '-', 'N', 'N', "看板の一部を取得できませんでした: タイトル画像: ", "HTTP 503"},
        {Busy, picture, true, true, 'O', 'O', 'N', 'N', "看板を取得しました: SETTING.TXT", "HTTP 503"},
        {ToSignIn, picture, false, true, 'N', '-', 'N', 'N', "看板の一部を取得できませんでした: タイトル画像: ", "画像" + signIn},
        {ToSignIn, picture, true, true, 'O', 'O', 'N', 'N', "看板を取得しました: SETTING.TXT", "画像" + signIn},
        {Maintenance, picture, false, true, 'N', '-', 'N', 'N', "看板の一部を取得できませんでした: タイトル画像: ",
         "画像" + maintenance},
        {Maintenance, picture, true, true, 'O', 'O', 'N', 'N', "看板を取得しました: SETTING.TXT", "画像" + maintenance},
        {Empty, picture, false, true, 'N', '-', 'N', 'N', "看板の一部を取得できませんでした: タイトル画像: ",
         "空の応答が返りました"},
        {Empty, picture, true, true, 'O', 'O', 'N', 'N', "看板を取得しました: SETTING.TXT",
         "空の応答が返りました"},
    };
    auto closeInfo = [] {
        if (DlgBoardInfo) {
            DlgBoardInfo->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    auto utf8 = [](const std::string& sjis) { return sjisToQString(sjis).toStdString(); };
    // The sign as the window was given it.
    auto checkSign = [&](char rules, char title, const std::string& why) {
        const std::string sign = utf8(DlgBoardInfo->SignPage);
        EXPECT_EQ(sign.find(utf8(newRules)) != std::string::npos, rules == 'N') << sign;
        EXPECT_EQ(sign.find(utf8(oldRules)) != std::string::npos, rules == 'O') << sign;
        EXPECT_EQ(sign.find("サーバーの head.txt は空でした。") != std::string::npos, rules == 'E') << sign;
        EXPECT_EQ(sign.find(base64(newGif)) != std::string::npos, title == 'N');
        EXPECT_EQ(sign.find(base64(oldGif)) != std::string::npos, title == 'O');
        // Why a part did not come is said on the sign as on the status bar.
        const bool problemsSaid = !status().starts_with("看板を取得しました");
        EXPECT_EQ(sign.find(why) != std::string::npos && sign.find("取得できなかったもの") != std::string::npos,
                  problemsSaid)
            << sign;
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.path) + (r.fault == Stopped ? " stopped" : "") + " " + std::to_string(r.fault) +
                     (r.kept ? " kept" : " nothing kept"));
        closeInfo();
        ForgetSettingTxtOfRun();
        std::filesystem::remove_all(dir);
        if (r.kept) {
            writeFile(dir + "head.txt", oldRules);
            writeFile(dir + "SETTING.TXT", oldSettings);
            writeFile(dir + "title.gif", oldGif);
        }
        if (r.fault == Stopped)
            server->stop();
        else
            server->setCanned(r.path, answerFor(r.fault));
        window->PnlStMain->clear();
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActThreadListInfo"));
        ASSERT_TRUE(pumpUntil([&] { return DlgBoardInfo != nullptr || !ok.texts.empty(); }));
        EXPECT_TRUE(status().starts_with(r.status)) << status();
        if (!status().starts_with("看板を取得しました")) {
            EXPECT_NE(status().find(r.why), std::string::npos) << status();
        }
        EXPECT_EQ(DlgBoardInfo != nullptr, r.opens) << (ok.texts.empty() ? "" : ok.texts[0]);
        if (!r.opens) {
            ASSERT_EQ(ok.texts.size(), 1u);
            EXPECT_NE(ok.texts[0].find(r.why), std::string::npos) << ok.texts[0];
        }
        if (DlgBoardInfo) {
            EXPECT_TRUE(ok.texts.empty()) << ok.texts[0];
            checkSign(r.sign, r.title, r.why);

            // The local rules, fetched again as their page is chosen.
            DlgBoardInfo->Pgc->setCurrentWidget(DlgBoardInfo->CwbLocal);
            ASSERT_TRUE(pumpUntil([] { return !DlgBoardInfo->localRulesHtml().empty(); }));
            const std::string rules = utf8(DlgBoardInfo->localRulesHtml());
            EXPECT_EQ(rules.find(utf8(newRules)) != std::string::npos, r.rules == 'N') << rules;
            EXPECT_EQ(rules.find(utf8(oldRules)) != std::string::npos, r.rules == 'O') << rules;
            EXPECT_EQ(rules.find("保存してある内容を表示します。") != std::string::npos, r.rules == 'O') << rules;
            EXPECT_EQ(rules.find("取得出来ませんでした。") != std::string::npos, r.rules == 'O' || r.rules == 'X')
                << rules;
            EXPECT_EQ(rules.find("サーバーの head.txt は空でした。") != std::string::npos, r.rules == 'E') << rules;
            if (r.rules == 'O' || r.rules == 'X') {
                EXPECT_NE(rules.find(r.why), std::string::npos) << rules;
            }
            const std::string rulesSaid = r.rules == 'N'   ? "head.txt を取得しました。"
                                          : r.rules == 'E' ? "head.txt を取得しました (空でした)。"
                                          : r.rules == 'O' ? "head.txt を取得できなかったため、保存してある内容を表示します: "
                                                           : "head.txt を取得できませんでした: ";
            EXPECT_TRUE(status().starts_with(rulesSaid)) << status();

            // SETTING.TXT, the same way.
            DlgBoardInfo->Pgc->setCurrentWidget(DlgBoardInfo->MemSetting);
            ASSERT_TRUE(pumpUntil([] { return !DlgBoardInfo->MemSetting->toPlainText().isEmpty(); }));
            const std::string shown = DlgBoardInfo->MemSetting->toPlainText().toStdString();
            EXPECT_EQ(shown.find("BBS_TITLE=news2") != std::string::npos, r.settingTab == 'N') << shown;
            EXPECT_EQ(shown.find("BBS_TITLE=news1") != std::string::npos, r.settingTab == 'O') << shown;
            EXPECT_EQ(shown.starts_with("取得出来ませんでした。\n"), r.settingTab != 'N') << shown;
            EXPECT_EQ(shown.find("\n保存してある内容を表示します。\n\nnews@127.0.0.1\nBBS_TITLE=news1") !=
                          std::string::npos,
                      r.settingTab == 'O')
                << shown;
            if (r.settingTab != 'N') {
                EXPECT_NE(shown.find(r.why), std::string::npos) << shown;
            }
            const std::string settingSaid = r.settingTab == 'N'
                                                ? "SETTING.TXT を取得しました。"
                                            : r.settingTab == 'O'
                                                ? "SETTING.TXT を取得できなかったため、保存してある内容を表示します: "
                                                : "SETTING.TXT を取得できませんでした: ";
            EXPECT_TRUE(status().starts_with(settingSaid)) << status();
        }

        // 再取得 asks for every part again: the kept ones stay, shown, and
        // the status bar says why.
        if (r.kept) {
            QPointer<TDlgBoardInfo> before = DlgBoardInfo;
            ASSERT_NE(before, nullptr);
            window->PnlStMain->clear();
            before->ButReget->click();
            ASSERT_TRUE(pumpUntil([&] { return !before && (DlgBoardInfo != nullptr || !ok.texts.empty()); }));
            ASSERT_NE(DlgBoardInfo, nullptr) << ok.texts[0];
            const bool headFails = r.fault == Stopped || r.path == head;
            checkSign(headFails ? 'O' : 'N', r.path == picture || r.path == setting || r.fault == Stopped ? 'O' : 'N',
                      r.why);
            EXPECT_TRUE(status().starts_with("看板を再取得できなかったため、保存してある内容を表示します: ")) << status();
            EXPECT_NE(status().find(r.why), std::string::npos) << status();
        }
        // What is kept is the kept copy still, or what came whole.
        if (r.kept) {
            EXPECT_EQ(readFile(dir + "head.txt"), r.fault == Stopped || r.path == head ? oldRules : newRules);
            EXPECT_EQ(readFile(dir + "SETTING.TXT"), r.fault == Stopped || r.path == setting ? oldSettings : newSettings);
            EXPECT_TRUE(testsupport::sameBytes(readFile(dir + "title.gif"),
                                               r.fault == Stopped || r.path != head ? oldGif : newGif));
        } else {
            EXPECT_FALSE(testsupport::fileExists(dir + "head.txt") && r.path == head);
            EXPECT_FALSE(testsupport::fileExists(dir + "SETTING.TXT") && r.path == setting);
            EXPECT_FALSE(testsupport::fileExists(dir + "title.gif") && (r.path == picture || r.path == setting));
        }
        if (r.fault == Stopped)
            ASSERT_TRUE(server->start(port));
        else
            server->clearCanned(r.path);
    }
    closeInfo();
}

// A server that takes each request and never answers: the command returns at
// once, the window takes clicks and keys meanwhile, and the fetch ends with
// the network time-out and says so.
// The board information reads the board's head.txt and SETTING.TXT in the
// charset the board writes in: on an EUC-JP board (its list told it) rules
// and settings that name no charset show right on the sign and on both
// pages, and are kept so; after a restart, with only the board's Charset.txt
// to tell it, the kept copies and a new fetch show right; and what a text's
// bytes tell teaches the board.
TEST_F(MainThreadCommandsTest, BoardInformationReadsTheBoardsTextsInItsCharset)
{
    startWithBoard();
    const std::string rules = sj("<b>賛成</b>");
    const std::string settings = sj("news@127.0.0.1\nBBS_TITLE=賛成\n");
    server->setCanned("/news/head.txt", {200, {{"Content-Type", "text/plain"}}, sjis2euc(rules)});
    server->setCanned("/news/SETTING.TXT", {200, {{"Content-Type", "text/plain"}}, sjis2euc(settings)});
    BoardSettings euc;
    euc.subject = SubjectMode::EucJp;
    server->setBoard("news", euc);
    auto utf8 = [](const std::string& sjis) { return sjisToQString(sjis).toStdString(); };
    auto closeInfo = [] {
        if (DlgBoardInfo) {
            DlgBoardInfo->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    // The window opened, its two text pages chosen in turn: what each shows.
    auto openInfo = [&](std::string& sign, std::string& local, std::string& setting) {
        ASSERT_TRUE(commands().execute("ActThreadListInfo"));
        ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr; }));
        sign = utf8(DlgBoardInfo->SignPage);
        DlgBoardInfo->Pgc->setCurrentWidget(DlgBoardInfo->CwbLocal);
        ASSERT_TRUE(pumpUntil([] { return !DlgBoardInfo->localRulesHtml().empty(); }));
        local = utf8(DlgBoardInfo->localRulesHtml());
        DlgBoardInfo->Pgc->setCurrentWidget(DlgBoardInfo->MemSetting);
        ASSERT_TRUE(pumpUntil([] { return !DlgBoardInfo->MemSetting->toPlainText().isEmpty(); }));
        setting = DlgBoardInfo->MemSetting->toPlainText().toStdString();
        ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo->pendingFetches() == 0; }));
    };
    ASSERT_NE(openBoard(), nullptr);
    TCh2Board* board = window->PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->KnownTextCharset(), IncomingCharset::EucJp);
    const std::string dir = Cfg.LogPath + board->LogFolder;
    std::string sign, local, setting;
    openInfo(sign, local, setting);
    EXPECT_NE(sign.find("<b>賛成</b>"), std::string::npos) << sign;
    EXPECT_NE(local.find("<b>ニュース速報</b><b>賛成</b>"), std::string::npos) << local;
    EXPECT_EQ(setting, "news@127.0.0.1\nBBS_TITLE=賛成");
    EXPECT_EQ(readFile(dir + "head.txt"), rules);
    EXPECT_EQ(readFile(dir + "SETTING.TXT"), settings);
    closeInfo();

    // After a restart, a list that tells nothing: the board knows its
    // charset from its Charset.txt alone.
    server->setBoard("news", BoardSettings());
    writeFile(site.file("news/subject.txt"), "1100000001.dat<>one (2)\n1100000002.dat<>two (1)\n");
    restart();
    ASSERT_NE(openBoard(), nullptr);
    board = window->PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->KnownTextCharset(), IncomingCharset::EucJp);
    // The server fails: the kept copies, read back right.
    const CannedAnswer busy{503, {{"Content-Type", "text/html"}}, "<html>busy</html>"};
    server->setCanned("/news/head.txt", busy);
    server->setCanned("/news/SETTING.TXT", busy);
    openInfo(sign, local, setting);
    EXPECT_NE(sign.find("<b>賛成</b>"), std::string::npos) << sign;
    EXPECT_NE(local.find("保存してある内容を表示します。<hr><b>賛成</b>"), std::string::npos) << local;
    EXPECT_NE(setting.find("\n\nnews@127.0.0.1\nBBS_TITLE=賛成"), std::string::npos) << setting;
    closeInfo();
    // The server answers again, naming no charset: read as the board writes.
    server->setCanned("/news/head.txt", {200, {{"Content-Type", "text/plain"}}, sjis2euc(rules)});
    server->setCanned("/news/SETTING.TXT", {200, {{"Content-Type", "text/plain"}}, sjis2euc(settings)});
    openInfo(sign, local, setting);
    EXPECT_NE(local.find("<b>ニュース速報</b><b>賛成</b>"), std::string::npos) << local;
    EXPECT_EQ(setting, "news@127.0.0.1\nBBS_TITLE=賛成");
    closeInfo();

    // Rules in UTF-8, named so: the board learns it, and keeps it, from the
    // opening's fetch and from the page's.
    server->setCanned("/news/head.txt", {200, {{"Content-Type", "text/plain; charset=UTF-8"}}, sjisToUtf8(rules)});
    QFile::remove(QString::fromStdString(dir + "head.txt"));
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr; }));
    EXPECT_NE(utf8(DlgBoardInfo->SignPage).find("<b>賛成</b>"), std::string::npos);
    EXPECT_EQ(board->KnownTextCharset(), IncomingCharset::Utf8);
    EXPECT_EQ(readFile(dir + kBoardCharsetFile), "TextCharset=UTF-8\r\n");
    closeInfo();
    board->LearnTextCharset(IncomingCharset::EucJp);
    openInfo(sign, local, setting);
    EXPECT_NE(local.find("<b>ニュース速報</b><b>賛成</b>"), std::string::npos) << local;
    EXPECT_EQ(board->KnownTextCharset(), IncomingCharset::Utf8);
    EXPECT_EQ(readFile(dir + kBoardCharsetFile), "TextCharset=UTF-8\r\n");
    closeInfo();
}

TEST_F(MainThreadCommandsTest, BoardInformationFromAServerThatNeverAnswersKeepsTheWindowUsable)
{
    startWithBoard();
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    server->stallBody("/news/head.txt", 0, testsupport::kBeyondLiveness);
    writeFile(site.file("news/head.txt"), "rules");
    BoxAnswerer ok(QMessageBox::Ok);
    // The time-out ends the wait and says so; no window opens.
    Cfg.Main.TimeOut = 1;
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([&] { return !ok.texts.empty(); }));
    EXPECT_NE(ok.texts[0].find("時間切れ"), std::string::npos) << ok.texts[0];
    EXPECT_EQ(DlgBoardInfo, nullptr);
    server->releaseStalls();

    // While the server holds its answer the window is live: a timer runs,
    // no box holds the input, and nothing has ended the wait.
    ok.texts.clear();
    Cfg.Main.TimeOut = testsupport::kTimeOutBeyondLivenessSecs;
    server->stallBody("/news/head.txt", 0, testsupport::kBeyondLiveness);
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([&] { return server->stalledAnswers() == 1; })) << "the board's sign was not asked for";
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    ASSERT_TRUE(pumpUntil([&] { return timerRan; }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(ok.texts.empty());
    EXPECT_EQ(DlgBoardInfo, nullptr);
    // Let go, the answer opens the window.
    server->releaseStalls();
    ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr && DlgBoardInfo->pendingFetches() == 0; }));
    EXPECT_TRUE(ok.texts.empty());
    DlgBoardInfo->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A server that refuses HEAD but serves GET still shows the board's sign.
TEST_F(MainThreadCommandsTest, BoardInformationFallsBackToGetWhenHeadIsRefused)
{
    startWithBoard();
    writeFile(site.file("news/head.txt"), sj("<b>ローカルルール</b>"));
    writeFile(site.file("news/SETTING.TXT"), "BBS_TITLE=news\r\n");
    for (const char* path : {"/news/head.txt", "/news/SETTING.TXT"})
        server->refuseHead(path);
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);
    BoxAnswerer ok(QMessageBox::Ok);
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr; }));
    EXPECT_TRUE(ok.texts.empty());
    EXPECT_NE(DlgBoardInfo->SignPage.find(sj("ローカルルール")), std::string::npos);
    DlgBoardInfo->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The sign's template that the TitleSkin setting names is read as the
// thread skins' templates are: within their bound, and a pipe or a device
// is never waited on nor read without end. One that cannot be read gives
// the built-in template: the window opens with the board's rules, the
// status bar names the file and says why, and the program can still end.
// One that can be read is used as it is, and nothing is said.
TEST_F(MainThreadCommandsTest, ASignTemplateThatCannotBeReadGivesTheBuiltInOneAndSaysWhy)
{
    startWithBoard();
    writeFile(site.file("news/head.txt"), sj("<b>ローカルルール</b>"));
    writeFile(site.file("news/SETTING.TXT"), "BBS_TITLE=news\r\n");
    ThreadListPage* page = openBoard();
    ASSERT_NE(page, nullptr);

    const std::string skin = Cfg.SkinPath;
    writeFile(skin + "mine.html", "<p>own sign</p>&LOCAL");
    const std::string pipe = skin + "pipe.html";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (skin + "zero.html").c_str()), 0);
    // Files of holes: cheap to make however long.
    const struct {
        const char* name;
        off_t bytes;
    } sparse[] = {{"past.html", off_t(kSkinFileMaxBytes) + 1}, {"huge.html", off_t(2) << 30}};
    for (const auto& f : sparse) {
        writeFile(skin + f.name, "");
        ASSERT_EQ(::truncate((skin + f.name).c_str(), f.bytes), 0);
    }
    const struct {
        const char* setting;
        const char* why;  // what the status bar says before the path; "" nothing
    } cases[] = {
        {"mine.html", ""},
        {"pipe.html", "看板のスキンファイルが通常のファイルではないため読み込まず、"},
        {"zero.html", "看板のスキンファイルが通常のファイルではないため読み込まず、"},
        {"past.html", "看板のスキンファイルが大きすぎるため (1 MB まで) 読み込まず、"},
        {"huge.html", "看板のスキンファイルが大きすぎるため (1 MB まで) 読み込まず、"},
        {"gone.html", "看板のスキンファイルが見つからないため、"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        Cfg.Skin.TitleSkin = c.setting;
        window->PnlStMain->clear();
        ASSERT_TRUE(commands().execute("ActThreadListInfo"));
        const bool opened = pumpUntil([] { return DlgBoardInfo != nullptr; });
        // A reader held on the pipe's opening is let go, so that a failure
        // here does not hold the program's end too.
        if (const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
            ::close(writer);
        ASSERT_TRUE(opened) << "the window opens";
        const std::string shown = DlgBoardInfo->SignPage;
        EXPECT_NE(shown.find(sj("<b>ローカルルール</b>")), std::string::npos) << shown.substr(0, 300);
        // What was fetched is said first, the template's trouble after it.
        const std::string said = window->PnlStMain->text().toStdString();
        EXPECT_TRUE(said.starts_with("看板を取得しました: ")) << said;
        if (*c.why) {
            EXPECT_TRUE(shown.starts_with("<HTML>\r\n<BODY")) << "the built-in template: " << shown.substr(0, 300);
            EXPECT_TRUE(said.ends_with(" / " + std::string(c.why) + "デフォルトのテンプレートで表示します: " + skin +
                                       c.setting))
                << said;
        } else {
            EXPECT_EQ(shown, sj("<p>own sign</p><b>ローカルルール</b>"));
            EXPECT_EQ(said.find(" / "), std::string::npos) << said;
        }
        DlgBoardInfo->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(DlgBoardInfo, nullptr);
    }
}

}  // namespace

// A board opened by an address no list names is called by that address
// (its server and folders): on its tab, and as the 看板 window's title.
TEST_F(MainThreadCommandsTest, ABoardNoListNamesIsCalledByItsAddress)
{
    startWithBoard();
    writeFile(site.file("game/subject.txt"), sj("1200000001.dat<>遊びのスレッド (1)\n"));
    writeFile(site.file("game/head.txt"), sj("<b>規則</b>"));
    Ch2Obj->OpenUrl(server->url("/game/"), 1, true, false, false);
    ThreadListPage* page = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        page = window->PaneB->activePage();
        return page && page->board() && page->rowCount() == 1;
    }));
    const QString name = QString::fromStdString(server->baseUrl().substr(std::string("http://").size()) + "/game");
    EXPECT_EQ(window->PaneB->Pgc->tabText(window->PaneB->Pgc->indexOf(page)), name);
    ASSERT_TRUE(commands().execute("ActThreadListInfo"));
    ASSERT_TRUE(pumpUntil([] { return DlgBoardInfo != nullptr; }));
    EXPECT_EQ(DlgBoardInfo->windowTitle(), name);
    DlgBoardInfo->close();
}
