// The help menu: the program's own help and information pages in a tab of
// the thread viewer, the community site only in the outside browser, and the
// update check against the local test server, which only tells what is new.
#include "MainWindowFixture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>

#include <filesystem>
#include <set>

#include "dialogs/look/HelpWindow.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/update/TDlgUpdate.h"
#include "mainwin/update/UpdateCheck.h"
#include "server/TestBbsServer.h"
#include "shared/settings/AppEnvironment.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/desktop/OpenInBrowser.h"

using namespace mainwintest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class HelpCommandsTest : public MainWindowFixture {
protected:
    void startPlain(const std::string& mainKeys = "")
    {
        writeBoardList(20);
        writeConfig(mainKeys, "[Frm_C]\r\nLastTabInfo=0\r\n");
        start();
    }
    bool run(const char* name) { return window->Commands->execute(name); }
    std::string activeUrl() const
    {
        Browser* b = window->PaneC->GetActiveBrowser();
        return b ? b->locationUrl() : std::string();
    }
};

// Every file below dir, relative to it.
std::set<std::string> filesBelow(const std::string& dir)
{
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out.insert(std::filesystem::relative(e.path(), dir).string());
    return out;
}

}  // namespace

TEST_F(HelpCommandsTest, EachHelpCommandShowsItsOwnPageInOneTab)
{
    startPlain();
    struct Case {
        const char* command;
        std::string url;
    };
    const Case cases[] = {
        {"ActHelpHelp", "zavel2:help/index.html"},
        {"ActHelpZavel", "zavel2:help/about.html"},  // the program's page is the help's
        {"ActHelpInfo", kInformationPageUrl},
        {"ActHelpHelp", "zavel2:help/index.html"},
    };
    ASSERT_EQ(window->PaneC->pageCount(), 1);
    for (const Case& c : cases) {
        ASSERT_TRUE(run(c.command)) << c.command;
        EXPECT_EQ(activeUrl(), c.url) << c.command;
        EXPECT_EQ(window->PaneC->pageCount(), 1) << c.command << ": the tab that shows nothing or the page is used";
    }
    // A topic asked for by name (the dialogs' help buttons); a name off the
    // list shows the contents, never a file of its choosing.
    ShowHelpTopic("conf_editor.html");
    EXPECT_EQ(activeUrl(), "zavel2:help/conf_editor.html");
    ShowHelpTopic("use_thread.html#Extract");
    EXPECT_EQ(activeUrl(), "zavel2:help/use_thread.html#Extract");
    ShowHelpTopic("../../conf/Config.ini");
    EXPECT_EQ(activeUrl(), "zavel2:help/index.html");
    EXPECT_EQ(window->PaneC->pageCount(), 1);
}

// Help asked for from a modal dialog opens in a window of that dialog, where
// it can be read while the dialog is up; the tabs behind stay as they were.
TEST_F(HelpCommandsTest, HelpFromAModalDialogShowsInAWindowOfItsOwn)
{
    startPlain();
    const std::string before = activeUrl();
    const int tabs = window->PaneC->pageCount();
    QDialog dialog(window.get());
    dialog.setModal(true);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);

    ShowHelpTopic("conf_form_b.html");
    auto helps = dialog.findChildren<HelpWindow*>();
    ASSERT_EQ(helps.size(), 1);
    HelpWindow* help = helps.front();
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->isModal());
    EXPECT_TRUE(help->isWindow());
    EXPECT_EQ(help->topic(), "conf_form_b.html");
    EXPECT_NE(help->Text->toPlainText().indexOf(QStringLiteral("スレッド一覧")), -1);
    EXPECT_EQ(help->windowTitle().toStdString(), help->Text->documentTitle().toStdString());

    // A second topic reuses the window; a link inside it stays in it.
    ShowHelpTopic("../../conf/Config.ini");
    EXPECT_EQ(dialog.findChildren<HelpWindow*>().size(), 1);
    EXPECT_EQ(help->topic(), "index.html");
    emit help->Text->anchorClicked(QUrl(QStringLiteral("zavel2:help/use_find.html")));
    EXPECT_EQ(help->topic(), "use_find.html");

    EXPECT_EQ(activeUrl(), before);
    EXPECT_EQ(window->PaneC->pageCount(), tabs);
    dialog.close();
}

TEST_F(HelpCommandsTest, WithoutATabTheInformationCommandMakesOne)
{
    startPlain();
    ASSERT_TRUE(run("ActThreadPageCloseAll"));
    ASSERT_EQ(window->PaneC->pageCount(), 0);
    ASSERT_TRUE(run("ActHelpInfo"));
    ASSERT_EQ(window->PaneC->pageCount(), 1);
    EXPECT_EQ(browserOf(0)->locationUrl(), kInformationPageUrl);
}

TEST_F(HelpCommandsTest, TheCommunitySiteOpensOnlyInTheOutsideBrowser)
{
    startPlain();
    std::vector<std::string> launched;
    setOutsideBrowserLauncher([&](const OutsideBrowserLaunch& l) { launched.push_back(l.url); });
    for (bool builtIn : {false, true}) {
        Cfg.Main.ZavelBrowser = builtIn;
        ASSERT_TRUE(run("ActHelpMonazilla"));
    }
    setOutsideBrowserLauncher({});
    EXPECT_EQ(launched, (std::vector<std::string>{"https://monazilla.org/", "https://monazilla.org/"}));
    EXPECT_EQ(window->PaneC->pageCount(), 1) << "no tab for an outside site";
}

// --- the update check ---

TEST(UpdateInfo, NewerLinesAreKeptInTheirOrderWithoutTheirDashes)
{
    const std::string body =
        "200812222100\tsame as installed\r\n"
        "200812222101\tone minute later\r\n"
        "--200901010000\tdashed\r\n"
        "20090101000\televen\r\n"
        "2009010100000\tthirteen\r\n"
        "\r\n"
        "garbage line\r\n";
    EXPECT_EQ(update::selectInfoLines(body, update::kDefaultLastUpdate, false),
              (std::vector<std::string>{"200812222101\tone minute later", "200901010000\tdashed"}));
    EXPECT_EQ(update::selectInfoLines(body, "209912312359", false), std::vector<std::string>{});
    EXPECT_EQ(update::selectInfoLines(body, update::kDefaultLastUpdate, true),
              (std::vector<std::string>{"200812222100\tsame as installed", "200812222101\tone minute later",
                                        "200901010000\tdashed"}));
}

TEST(UpdateInfo, OnlyHttpsOrThisMachineIsAsked)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://updates.invalid/Info.txt", true},
        {"HTTPS://updates.invalid/Info.txt", true},
        {"http://updates.invalid/Info.txt", false},
        {"http://127.0.0.1:8080/Info.txt", true},
        {"http://localhost/Info.txt", true},
        {"http://127.0.0.1.evil.invalid/Info.txt", false},
        {"http://localhostx/Info.txt", false},
        {"ftp://127.0.0.1/Info.txt", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        // The host is the one the request goes to, not the text before "@".
        {"http://127.0.0.1:@updates.invalid:8080/Info.txt", false},
        {"http://127.0.0.2/Info.txt", true},
        {"http://localhost@updates.invalid/Info.txt", false},
        {"http://127.0.0.1#@updates.invalid/Info.txt", true},
        {"http://[::1]:8080/Info.txt", true},
        {"http://LOCALHOST/Info.txt", true},
    };
    for (const auto& [url, ok] : cases)
        EXPECT_EQ(update::isAllowedInfoUrl(url), ok) << url;
}

class UpdateCheckTest : public HelpCommandsTest {
protected:
    testsupport::TempDir site;
    std::unique_ptr<TestBbsServer> server;

    void SetUp() override
    {
        HelpCommandsTest::SetUp();
        server = std::make_unique<TestBbsServer>(site.path());
        ASSERT_TRUE(server->start());
    }
    void TearDown() override
    {
        HelpCommandsTest::TearDown();
        server->stop();
    }
    void serve(int status, const std::string& body) { server->setCanned("/soft/Info.txt", {status, {}, body}); }
    std::string infoUrl() const { return server->url("/soft/Info.txt"); }
    MainCommands& handlers() { return *window->CommandHandlers; }
    // The step that ends the check tells all it has to (its message box
    // answered, its window made) before the check counts as ended.
    bool checkDone() { return pumpUntil([&] { return !handlers().updateCheckRunning(); }); }
};

TEST_F(UpdateCheckTest, ANewerFileIsAnnouncedAndNothingIsFetchedOrWrittenElsewhere)
{
    serve(200, "200812222100\told.exe\r\n--201001010000\tZavel2.exe\tnew\r\n");
    startPlain("UpdateInfoUrl=" + infoUrl() + "\r\n");
    writeFile(conf("Update.ini"), "[Main]\r\nLastUpdate=200901010000\r\n");
    const auto beside = filesBelow(root.path());
    ASSERT_TRUE(run("ActHelpAutoUpdate"));
    ASSERT_TRUE(checkDone());
    ASSERT_TRUE(pumpUntil([&] { return handlers().DlgUpdate && handlers().DlgUpdate->isVisible(); }));
    TDlgUpdate* dlg = handlers().DlgUpdate;
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Zavel2アップデート"));
    EXPECT_TRUE(dlg->Label1->text().startsWith(QStringLiteral("新しいZavelがあります。")));
    EXPECT_TRUE(dlg->Details->toPlainText().contains(QStringLiteral("201001010000\tZavel2.exe\tnew")));
    EXPECT_FALSE(dlg->Details->isVisible());
    dlg->ButDetail->click();
    EXPECT_TRUE(dlg->Details->isVisible());
    // The expanded height the user gives is kept through a collapse.
    const int collapsed = Cfg.CaptionHeight + 130;
    dlg->resize(dlg->width(), collapsed + 333);
    EXPECT_TRUE(pumpUntil([&] { return Cfg.Main.AutoUpdate_Height == collapsed + 333; }));
    dlg->ButDetailClick();
    EXPECT_FALSE(dlg->Details->isVisible());
    EXPECT_TRUE(pumpUntil([&] { return dlg->height() < collapsed + 333; }));
    dlg->ButDetailClick();
    EXPECT_TRUE(pumpUntil([&] { return dlg->height() == collapsed + 333; }));
    // A height kept from a larger screen: the details open no taller than
    // this one, and that height is the one kept.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    dlg->ButDetailClick();
    Cfg.Main.AutoUpdate_Height = screen.height() * 2;
    dlg->ButDetailClick();
    EXPECT_TRUE(pumpUntil([&] { return screen.contains(dlg->frameGeometry()); }))
        << dlg->frameGeometry().y() << " " << dlg->frameGeometry().height();
    EXPECT_EQ(Cfg.Main.AutoUpdate_Height, dlg->height());
    EXPECT_EQ(readFile(conf("Update.txt")), "201001010000\tZavel2.exe\tnew\r\n");
    EXPECT_EQ(window->AutoUpdateTag, 0);
    EXPECT_TRUE(window->isVisible()) << "the window never closes for an update";
    // Only the list of new lines was written; only the information file was asked for.
    auto after = filesBelow(root.path());
    after.erase("conf/Update.txt");
    EXPECT_EQ(after, beside);
    EXPECT_EQ(server->requestCount(), 1u);
    dlg->ButClose->click();
    EXPECT_TRUE(pumpUntil([&] { return !handlers().DlgUpdate; }));
}

TEST_F(UpdateCheckTest, ErrorsAreToldOnlyWhenTheUserAsked)
{
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool silent;
        const char* told;  // the message box's first line, "" for none
        const char* notice;  // the notice's text, "" for none
    };
    const Case cases[] = {
        // Why, in Japanese first.
        {"a missing file", 404, "gone", false, "更新情報にアクセス出来ませんでした。\nHTTP 404 見つかりません", ""},
        {"a missing file at start", 404, "gone", true, "", ""},
        {"nothing new", 200, "200812222100\tsame\r\n", false, "", "現在お使いのZavelは最新版です。"},
        {"nothing new at start", 200, "200812222100\tsame\r\n", true, "", ""},
        {"an endless answer", 200, std::string(300 * 1024, 'x'), false,
         "更新情報にアクセス出来ませんでした。\n応答が大きすぎるため受け取りを止めました (", ""},
    };
    startPlain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serve(c.status, c.body);
        Cfg.Main.UpdateInfoUrl = infoUrl();
        writeFile(conf("Update.txt"), "left from before\r\n");
        BoxAnswerer boxes(QMessageBox::Ok);
        if (c.silent) window->AutoUpdateTag = -1;
        ASSERT_TRUE(run("ActHelpAutoUpdate"));
        ASSERT_TRUE(checkDone());
        if (*c.told) {
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_EQ(boxes.texts[0].substr(0, std::string(c.told).size()), c.told) << boxes.texts[0];
            EXPECT_EQ(readFile(conf("Update.txt")), "left from before\r\n") << "a failed check writes nothing";
        } else {
            EXPECT_TRUE(boxes.texts.empty());
        }
        if (*c.notice) {
            ASSERT_TRUE(handlers().DlgUpdate);
            EXPECT_EQ(handlers().DlgUpdate->Label1->text().toStdString(), c.notice);
            handlers().DlgUpdate->close();
            pumpUntil([&] { return !handlers().DlgUpdate; });
        } else {
            EXPECT_FALSE(handlers().DlgUpdate);
        }
        if (c.status == 200 && c.body.size() < 1000) {
            EXPECT_EQ(readFile(conf("Update.txt")), "") << "nothing new: the list is emptied";
        }
        EXPECT_EQ(window->AutoUpdateTag, 0);
    }
}

TEST_F(UpdateCheckTest, AServerThatTricklesEndsAtTheDeadline)
{
    // 1.5 KB a second of a 30 KB answer: fast enough for the transfer's own
    // low-speed rule, too slow for the whole fetch's deadline. (On a machine
    // too loaded to keep that pace the low-speed rule may end it first: a
    // time-out all the same.)
    std::string body;
    while (body.size() < 30000)
        body += "200812222100\tsame line of the update information, long enough to fill\r\n";
    serve(200, body);
    server->trickleBody("/soft/Info.txt", 1500, 1000);
    const update::CheckResult r =
        update::fetchUpdateInfo(HttpSettings{}, infoUrl(), update::kDefaultLastUpdate, 3000);
    EXPECT_FALSE(r.fetched);
    // Japanese first, the detail after.
    EXPECT_EQ(r.error.rfind(sj("サーバーの応答が時間切れになりました ("), 0), 0u) << r.error;
    EXPECT_TRUE(r.error.find("Timed out after 3 s") != std::string::npos ||
                r.error.find("Read Timeout") != std::string::npos)
        << r.error;
}

TEST_F(UpdateCheckTest, NoAddressOrAPlainHttpAddressIsRefusedBeforeAnythingIsAsked)
{
    startPlain();
    const std::pair<std::string, const char*> cases[] = {
        {"", "更新情報のアドレスが設定されていません。"},
        {"http://updates.invalid/Info.txt", "更新情報のアドレスは https で始まる必要があります。"},
    };
    for (const auto& [url, told] : cases) {
        Cfg.Main.UpdateInfoUrl = url;
        BoxAnswerer boxes(QMessageBox::Ok);
        ASSERT_TRUE(run("ActHelpAutoUpdate"));
        EXPECT_FALSE(handlers().updateCheckRunning());
        ASSERT_EQ(boxes.texts.size(), 1u) << url;
        EXPECT_EQ(boxes.texts[0].substr(0, std::string(told).size()), told);
    }
    EXPECT_EQ(server->requestCount(), 0u);
    EXPECT_FALSE(testsupport::fileExists(conf("Update.txt")));
}

TEST_F(UpdateCheckTest, TheStartCheckRunsOnlyWhenTurnedOn)
{
    serve(200, "209901010000\tnew\r\n");
    writeBoardList(20);
    writeFile(conf("Config.ini"), "[Main]\r\nInfomation=0\r\nUpdateInfoUrl=" + infoUrl() + "\r\n");
    start();
    // The start-up work, which starts the check when it is on, has run.
    EXPECT_FALSE(handlers().updateCheckRunning()) << "off unless the user turned it on";
    EXPECT_EQ(server->requestCount(), 0u);
    closeWindow();
    started = false;
    writeFile(conf("Config.ini"), "[Main]\r\nInfomation=0\r\nAutoUpdate=1\r\nUpdateInfoUrl=" + infoUrl() + "\r\n");
    start();
    ASSERT_TRUE(pumpUntil([&] { return window->CommandHandlers->DlgUpdate != nullptr; }));
    EXPECT_EQ(server->requestCount(), 1u);
}
