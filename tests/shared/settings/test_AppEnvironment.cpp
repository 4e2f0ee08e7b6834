/*
 * Runs the start-up routine InitAppEnvironment against throw-away data folders and checks what it
 * leaves on disk and in the global Cfg. The fixture resets Cfg and installs a recording message
 * box host, after which a test puts files under the data folder, starts the environment and
 * inspects Cfg, the folder and the recorded boxes. The suites without a fixture cover the version
 * text, the copying of proxy settings into the main HTTP client and the choice of data folder.
 * Cfg, the box host, the main client and the process environment outlive a single test, so a test
 * must set them before use.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "platform/desktop/UiHooks.h"
#include "shared/settings/AppEnvironment.h"
#include "shared/settings/GestureFile.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// A missing path and a plain file both give false. stat follows symbolic links, so a link to a
// folder counts as a folder.
bool isDir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Answers a box with OK at once, so start-up does not wait for a user, and keeps caption and text
// in call order.
struct RecordingBoxes : MessageBoxHost {
    std::vector<std::pair<std::string, std::string>> shown;
    int messageBox(const std::string& caption, const std::string& text, int) override {
        shown.emplace_back(caption, text);
        return idOk;
    }
    // These are dropped, so an empty shown list speaks for message boxes alone.
    void messageWindow(const std::string&) override {}
};

class AppEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        setMessageBoxHost(&boxes);
    }
    // The host is held by pointer and boxes dies with the fixture, so it has to be unregistered
    // here, before the members are destroyed.
    void TearDown() override { setMessageBoxHost(nullptr); }
    // Ends in a slash so that names can be appended directly. The first test passes the same
    // folder without it and expects Cfg.ExePath to have gained one.
    std::string rootPath() const { return root.file("data/"); }
    TempDir root;
    RecordingBoxes boxes;
};

TEST_F(AppEnvironmentTest, FreshRootGetsFoldersSkinGesturesAndUserAgent) {
    StringList urls;
    // Put in beforehand to show that the list is emptied even though this root has no UrlList.txt;
    // the count must be 0 afterwards.
    urls.add("stale");
    ASSERT_TRUE(InitAppEnvironment(root.file("data"), &urls));
    const std::string r = rootPath();
    EXPECT_EQ(Cfg.ExePath, r);
    EXPECT_EQ(Cfg.ConfPath, r + "conf/");
    EXPECT_EQ(Cfg.LogPath, r + "log/");
    EXPECT_EQ(Cfg.SkinPath, r + "skin/");
    EXPECT_EQ(Cfg.StockPath, r + "stock/");
    EXPECT_EQ(Cfg.ThemePath, r + "theme/");
    EXPECT_EQ(Cfg.TempPath, r + "temp/");
    for (const char* f : {"conf", "log", "skin", "stock", "theme", "temp", "skin/module"})
        EXPECT_TRUE(isDir(r + f)) << f;

    for (const char* f : {"Header.html", "Res.html", "NewRes.html", "Footer.html", "Title.html"})
        EXPECT_TRUE(fileExists(r + "skin/" + f)) << f;
    // The expected text is converted first because the skin file holds Shift-JIS bytes and the
    // comparison is byte for byte.
    EXPECT_EQ(readFile(r + "skin/Res.html"),
              utf8ToSjis("<dt>&LABELNUMBER 名前：<font color=\"forestgreen\">&MAILNAME</font> "
                         "投稿日：&DATE<dd>&MESSAGE<br><br>\r\n"));
    const std::string header = readFile(r + "skin/Header.html");
    EXPECT_EQ(header.substr(0, 22), "<html lang=ja><head>\r\n");
    EXPECT_EQ(header.substr(header.size() - 8), "<dl>\r\n\r\n") << "ends with an empty line";
    EXPECT_NE(readFile(r + "skin/Title.html").find("WIDTH=100%>\t<TR><TD COLSPAN=3>\r\n"), std::string::npos);

    EXPECT_EQ(Cfg.DolibVersion, "1.00");
    EXPECT_EQ(Cfg.DefaultUserAgent.get(), "Monazilla/1.00 (Zavel/2.000)");
    EXPECT_EQ(Cfg.UserAgent.get(), Cfg.DefaultUserAgent.get());
    EXPECT_NE(Cfg.DolibModule, nullptr);
    EXPECT_EQ(Cfg.DolibSession, 0);

    EXPECT_EQ(Cfg.GestureList.lines(), DefaultGestureLines().lines());
    ASSERT_EQ(Cfg.GestureList.count(), 6);
    EXPECT_EQ(Cfg.GestureList[0], utf8ToSjis("↑↓=ActCtrlRoundAll"));
    EXPECT_EQ(Cfg.GestureList[5], utf8ToSjis("↓→=ActBbmOpenBoard"));
    EXPECT_EQ(Cfg.CookieList.count(), 0);
    EXPECT_EQ(urls.count(), 0);

    // The information page is the program's own: showing it asks no host.
    EXPECT_EQ(Cfg.InfoPageUrl, kInformationPageUrl);
    EXPECT_EQ(Cfg.InfoPageUrl.find("://"), std::string::npos);
    EXPECT_EQ(Cfg.UpdatePageUrl, "") << "the program has no web site to name";
    EXPECT_EQ(Cfg.ExtractMode.get(), -1);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(AppEnvironmentTest, OlderInstallationIsRefusedBeforeAnythingIsWritten) {
    // Either folder name under conf is enough for a refusal, so the two are tried separately.
    // SetUp runs once for the whole loop, hence the new root, the reset and the cleared boxes in
    // each pass.
    for (const char* old : {"OtherBBS", "www.2ch.net"}) {
        TempDir fresh;
        resetSettings();
        boxes.shown.clear();
        ASSERT_EQ(::mkdir((fresh.path() + "conf").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((fresh.path() + "conf/" + old).c_str(), 0755), 0);
        EXPECT_FALSE(InitAppEnvironment(fresh.path())) << old;
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].first, "Zavel2 Message");
        EXPECT_EQ(boxes.shown[0].second, utf8ToSjis("旧Zavelに上書きインストールしていませんか？\n"
                                                    "このフォルダではZavel2は稼動出来ません。"));
        // No log folder, no skin file and no user agent show that the check comes before the rest
        // of the start-up work.
        EXPECT_FALSE(isDir(fresh.path() + "log"));
        EXPECT_FALSE(fileExists(fresh.path() + "skin/Res.html"));
        EXPECT_TRUE(Cfg.UserAgent.get().empty());
    }
}

TEST_F(AppEnvironmentTest, StartReadsListsRewritesSkinAndDropsToolbarIni) {
    const std::string r = rootPath();
    writeFile(r + "skin/Res.html", "hand edited\r\n");
    writeFile(r + "skin/mine/Res.html", "own skin\r\n");
    writeFile(r + "conf/Toolbar.ini", "[x]\r\n");
    // The first line ends in CR LF and the second in LF alone; both endings must be stripped.
    writeFile(r + "conf/UrlList.txt", "http://a/\r\nhttp://b/\n");
    writeFile(r + "conf/2ちゃんねる/cookie.txt", "PON=x\r\nHAP=y\r\n");
    writeFile(r + "conf/MouseGesture.ini", "\x81\xaa=ActThreadBack\r\n");
    writeFile(r + "conf/tester.ini", "[Main]\r\nInfoTime=http://t/info/\r\n");
    StringList urls;
    ASSERT_TRUE(InitAppEnvironment(r, &urls));
    EXPECT_NE(readFile(r + "skin/Res.html"), "hand edited\r\n");
    EXPECT_EQ(readFile(r + "skin/mine/Res.html"), "own skin\r\n");
    EXPECT_FALSE(fileExists(r + "conf/Toolbar.ini"));
    EXPECT_EQ(urls.lines(), (std::vector<std::string>{"http://a/", "http://b/"}));
    EXPECT_EQ(Cfg.CookieList.lines(), (std::vector<std::string>{"PON=x", "HAP=y"}));
    // The one line in the file replaces the six built-in gestures instead of being added to them.
    EXPECT_EQ(Cfg.GestureList.lines(), std::vector<std::string>{"\x81\xaa=ActThreadBack"});
    EXPECT_EQ(Cfg.InfoPageUrl, "http://t/info/");
    EXPECT_EQ(Cfg.UpdatePageUrl, "");
}

TEST_F(AppEnvironmentTest, StartRemovesTemporaryFilesOfAKilledRun) {
    const std::string r = rootPath();
    // A leftover is known by both ends of its name: the prefix .zavel2~ and .tmp followed by a
    // tail, six characters long in these samples. The search goes down into log/h/news and
    // skin/module, and it covers the root's own files, but PlugIns/sub is not entered.
    writeFile(r + "log/h/news/1.dat", "log\r\n");
    writeFile(r + "log/h/news/.zavel2~1.dat.tmpA1b2C3", "lo");
    writeFile(r + "conf/2ちゃんねる/.zavel2~GetResList.txt.tmpXyZ789", "half");
    writeFile(r + "skin/.zavel2~Res.html.tmpXyZ789", "half");
    writeFile(r + "skin/module/.zavel2~a.html.tmpQ1w2E3", "half");
    writeFile(r + "stock/.zavel2~1.dat.tmpQ1w2E3", "half");
    writeFile(r + ".zavel2~Thread.txt.tmpAbC123", "half");
    writeFile(r + "Thread.txt", "whole\r\n");
    writeFile(r + "PlugIns/sub/.zavel2~x.tmpAbC123", "not in a folder of ours");
    writeFile(r + "skin/.zavel2~Res.html.tmp", "no random tail: not ours");
    writeFile(r + "skin/notes.tmpAbC123", "no prefix of ours: another program's");
    ASSERT_TRUE(InitAppEnvironment(r));
    for (const char* gone : {"log/h/news/.zavel2~1.dat.tmpA1b2C3", "conf/2ちゃんねる/.zavel2~GetResList.txt.tmpXyZ789",
                             "skin/.zavel2~Res.html.tmpXyZ789", "skin/module/.zavel2~a.html.tmpQ1w2E3",
                             "stock/.zavel2~1.dat.tmpQ1w2E3", ".zavel2~Thread.txt.tmpAbC123"})
        EXPECT_FALSE(fileExists(r + gone)) << gone;
    for (const char* kept : {"log/h/news/1.dat", "Thread.txt", "PlugIns/sub/.zavel2~x.tmpAbC123",
                             "skin/.zavel2~Res.html.tmp", "skin/notes.tmpAbC123"})
        EXPECT_TRUE(fileExists(r + kept)) << kept;
}

TEST_F(AppEnvironmentTest, TesterIniWithoutInfoTimeKeepsTheOwnInformationPage) {
    const std::string r = rootPath();
    writeFile(r + "conf/tester.ini", "[Main]\r\nOther=1\r\n");
    ASSERT_TRUE(InitAppEnvironment(r));
    EXPECT_EQ(Cfg.InfoPageUrl, kInformationPageUrl);
    EXPECT_EQ(Cfg.UpdatePageUrl, "");
}

TEST(LoginLayerVersion, MinorHasAtLeastTwoDigits) {
    struct Case {
        uint32_t v;
        const char* text;
    } cases[] = {{(1u << 16) | 10u, "1.10"}, {(1u << 16) | 5u, "1.05"}, {(2u << 16) | 123u, "2.123"}, {0u, "0.00"}};
    // The high 16 bits are the major number and the low 16 the minor. A minor of 5 is padded to
    // 1.05, while 123 keeps its three digits as 2.123.
    for (const auto& c : cases) EXPECT_EQ(FormatLoginLayerVersion(c.v), c.text);
    // rfind with position 0 can match at the very start and nowhere else, so this is a prefix
    // test.
    EXPECT_EQ(BuildDefaultUserAgent("1.10").rfind("Monazilla/1.10 (", 0), 0u);
}

TEST(ProxySettings, ReadFlagDecidesWhetherTheMainClientUsesTheProxy) {
    resetSettings();
    HttpClient client;
    setMainHttpClient(&client);
    Cfg.Proxy.ProxyServ = std::string("proxy.local");
    Cfg.Proxy.ProxyPort = 8080;
    Cfg.Proxy.ProxyUser = std::string("u");
    Cfg.Proxy.ProxyPass = std::string("p");
    Cfg.Proxy.ProxyWrite = true;
    Cfg.Proxy.ProxyRead = true;
    ApplyProxySettings();
    EXPECT_EQ(client.settings().proxyHost, "proxy.local");
    EXPECT_EQ(client.settings().proxyPort, 8080);
    EXPECT_EQ(client.settings().proxyUser, "u");
    EXPECT_EQ(client.settings().proxyPassword, "p");

    // ProxyWrite stays true and the host stays filled in, so the clearing below can come from
    // ProxyRead alone. The client changes when ApplyProxySettings runs, not when a cell is set.
    Cfg.Proxy.ProxyRead = false;
    ApplyProxySettings();
    EXPECT_EQ(client.settings().proxyHost, "") << "cleared although ProxyServ holds a host";
    EXPECT_EQ(client.settings().proxyPort, 0);
    EXPECT_EQ(client.settings().proxyUser, "");
    EXPECT_EQ(client.settings().proxyPassword, "");
    // The client is a local object, so its registration must end before it goes out of scope.
    setMainHttpClient(nullptr);
}

TEST(DataRoot, ArgumentThenEnvironmentThenHome) {
    const QByteArray home = qgetenv("HOME");
    const QByteArray zavelHome = qgetenv("ZAVEL2_HOME");
    qputenv("ZAVEL2_HOME", "/tmp/zh");
    // A missing trailing slash is added here, and the next line shows that an existing one is not
    // doubled.
    EXPECT_EQ(ResolveDataRoot({"zavel2", "--root", "/tmp/r1"}), "/tmp/r1/");
    EXPECT_EQ(ResolveDataRoot({"zavel2", "--root=/tmp/r2/"}), "/tmp/r2/");
    EXPECT_EQ(ResolveDataRoot({"zavel2", "http://a/b/"}), "/tmp/zh/");
    EXPECT_EQ(ResolveDataRoot({"zavel2", "--root"}), "/tmp/zh/") << "a switch without its folder";
    qunsetenv("ZAVEL2_HOME");
    qputenv("HOME", "/tmp/home");
    EXPECT_EQ(ResolveDataRoot({"zavel2"}), "/tmp/home/.local/share/zavel2/");
    qputenv("HOME", home);
    // The variable was unset above, so it needs putting back only if it held something before.
    if (!zavelHome.isEmpty()) qputenv("ZAVEL2_HOME", zavelHome);
}

}  // namespace
