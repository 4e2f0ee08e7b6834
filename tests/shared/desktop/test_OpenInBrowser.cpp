/*
 * Checks where a clicked address goes: a new tab, the active tab, the configured outside program
 * or the system's handler. Most tests use a fixture that replaces both the built-in viewer and the
 * outside launcher with recorders writing to one list, so a single string comparison shows the
 * route, the program and the address. The settings are global, so they are reset before each of
 * those tests. The last two tests do without the fixture and check the status bar messages for
 * launches that fail.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shared/desktop/OpenInBrowser.h"
#include "shared/desktop/OutsideLaunch.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "support/TestSupport.h"

namespace {

struct RecordingViewer : BuiltinBrowserHost {
    bool webPageActive = false;
    std::vector<std::string> calls;
    void openInNewTab(const std::string& url) override { calls.push_back("new " + url); }
    void openInActiveTab(const std::string& url) override { calls.push_back("active " + url); }
    // Set by a test to decide whether the active tab may be reused for a feed link.
    bool activeTabShowsWebPage() const override { return webPageActive; }
};

class OpenInBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        setBuiltinBrowserHost(&viewer);
        // The launcher receives a finished plan and starts nothing here. It captures the fixture,
        // so TearDown has to remove it before the fixture is destroyed.
        setOutsideBrowserLauncher([this](const OutsideBrowserLaunch& l) {
            std::string kind = l.kind == OutsideBrowserLaunch::Program         ? "program "
                               : l.kind == OutsideBrowserLaunch::SystemHandler ? "system "
                                                                               : "refused ";
            viewer.calls.push_back("outside " + kind + l.program + "|" + l.url);
        });
    }
    void TearDown() override {
        setBuiltinBrowserHost(nullptr);
        setOutsideBrowserLauncher({});
    }
    RecordingViewer viewer;
};

// Shift inverts the setting: the built-in browser is used when exactly one of the two is true.
// With both true the address goes outside.
TEST_F(OpenInBrowserTest, GeneralUrlSettingAndShiftChooseTheBrowser) {
    struct Case {
        bool zavelBrowser, shift;
        const char* expected;
    } cases[] = {
        {true, false, "new http://a/"},
        {true, true, "outside system |http://a/"},
        {false, false, "outside system |http://a/"},
        {false, true, "new http://a/"},
    };
    for (const auto& c : cases) {
        viewer.calls.clear();
        Cfg.Main.ZavelBrowser = c.zavelBrowser;
        OpenUrlInBrowserWithKeys("http://a/", c.shift);
        ASSERT_EQ(viewer.calls.size(), 1u);
        EXPECT_EQ(viewer.calls[0], c.expected) << c.zavelBrowser << c.shift;
    }
}

// Two choices are made in turn. Ctrl inverts ZavelBrowserRSS to pick the browser; inside the
// built-in one, Shift inverts NewTabOpenRSS to pick the tab. The active tab is used only if it
// shows a web page. In the last row, setting off with Ctrl held gives the built-in browser, no new
// tab is wanted and a web page is active, so the result is "active".
TEST_F(OpenInBrowserTest, RssLinkCtrlChoosesBrowserShiftAndActiveTabChooseTheTab) {
    struct Case {
        bool zavelRss, newTabRss, ctrl, shift, webPageActive;
        const char* expected;
    } cases[] = {
        {true, false, false, false, true, "active https://f/1"},
        {true, false, false, false, false, "new https://f/1"},  // a thread or no tab
        {true, true, false, false, true, "new https://f/1"},
        {true, false, false, true, true, "new https://f/1"},
        {true, true, false, true, true, "active https://f/1"},
        {true, false, true, false, true, "outside system |https://f/1"},
        {false, false, false, false, true, "outside system |https://f/1"},
        {false, false, true, false, true, "active https://f/1"},
    };
    for (const auto& c : cases) {
        viewer.calls.clear();
        Cfg.Main.ZavelBrowserRSS = c.zavelRss;
        Cfg.Main.NewTabOpenRSS = c.newTabRss;
        viewer.webPageActive = c.webPageActive;
        OpenRssUrlInBrowserWithKeys("https://f/1", c.ctrl, c.shift);
        ASSERT_EQ(viewer.calls.size(), 1u);
        EXPECT_EQ(viewer.calls[0], c.expected)
            << c.zavelRss << c.newTabRss << c.ctrl << c.shift << c.webPageActive;
    }
}

TEST_F(OpenInBrowserTest, ConfiguredProgramGetsTheUrlAsOneArgument) {
    testsupport::TempDir dir;
    // The file has to exist, because a missing program is passed over for the system handler. It
    // is not run, since the launcher only records.
    testsupport::writeFile(dir.file("browser"), "#!/bin/sh\n");
    Cfg.Main.ExecBrowser = dir.file("browser");
    OpenUrlInBrowserWithKeys("http://a/b c?d=\"e\";f", false);
    ASSERT_EQ(viewer.calls.size(), 1u);
    // Spaces, quotes and the semicolon arrive unchanged, with no quoting or splitting.
    EXPECT_EQ(viewer.calls[0], "outside program " + dir.file("browser") + "|http://a/b c?d=\"e\";f");
}

TEST_F(OpenInBrowserTest, MissingProgramFallsBackToTheSystemHandler) {
    Cfg.Main.ExecBrowser = "/nonexistent/browser";
    OpenUrlInBrowserWithKeys("http://a/", false);
    ASSERT_EQ(viewer.calls.size(), 1u);
    EXPECT_EQ(viewer.calls[0], "outside system |http://a/");
}

TEST_F(OpenInBrowserTest, OnlyWebAndFtpAddressesAreOpened) {
    Cfg.Main.ZavelBrowser = true;
    // The scheme must match in full from the first character: "ftpx" and "httpx" fail, and so does
    // a leading dash or space. Each address is tried with both Shift states and as a feed link, so
    // the built-in and the outside route are both covered.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-newinstance", "ftpx://a/",
                            "", "httpx://a/", "/usr/bin/xterm", "-ftp://a/", " ftp://a/"}) {
        OpenUrlInBrowserWithKeys(url, false);
        OpenUrlInBrowserWithKeys(url, true);
        OpenRssUrlInBrowserWithKeys(url, false, false);
    }
    // Not even a "refused" entry is recorded, so these addresses are dropped before the launcher
    // is called.
    EXPECT_TRUE(viewer.calls.empty());
    // The scheme is compared without regard to case, and the address is passed on as written.
    OpenUrlInBrowserWithKeys("HTTPS://a/", false);
    EXPECT_EQ(viewer.calls, std::vector<std::string>{"new HTTPS://a/"});
}

// The built-in browser cannot show ftp, so an ftp address goes outside
// whatever the settings and keys choose, as one argument.
TEST_F(OpenInBrowserTest, FtpAlwaysGoesToTheOutsideBrowser) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("browser"), "#!/bin/sh\n");
    Cfg.Main.ZavelBrowser = true;
    Cfg.Main.ZavelBrowserRSS = true;
    // This call and the feed call below would choose the built-in browser for an http address with
    // these settings, so they show that the scheme overrides the choice.
    OpenUrlInBrowserWithKeys("ftp://a/pub/x y.zip", false);
    OpenUrlInBrowserWithKeys("FTP://a/", true);
    OpenRssUrlInBrowserWithKeys("ftp://a/feed", false, false);
    // Set after the first three calls, which therefore go to the system handler; only the last one
    // names the program.
    Cfg.Main.ExecBrowser = dir.file("browser");
    OpenUrlInBrowserWithKeys("ftp://a/;rm -rf", false);
    EXPECT_EQ(viewer.calls, (std::vector<std::string>{"outside system |ftp://a/pub/x y.zip", "outside system |FTP://a/",
                                                      "outside system |ftp://a/feed",
                                                      "outside program " + dir.file("browser") + "|ftp://a/;rm -rf"}));
}

TEST(OutsideBrowserPlan, RefusesWhatABrowserMustNotSee) {
    // The planner is asked directly, without the check its callers make first. An address
    // beginning with a dash could be read by a program as an option.
    EXPECT_EQ(planOutsideBrowserLaunch("-a http://x/", "").kind, OutsideBrowserLaunch::Refused);
    EXPECT_EQ(planOutsideBrowserLaunch("mailto:a@b", "").kind, OutsideBrowserLaunch::Refused);
    EXPECT_EQ(planOutsideBrowserLaunch("http://x/", "").kind, OutsideBrowserLaunch::SystemHandler);
}

TEST_F(OpenInBrowserTest, WithoutAViewerBuiltInGoesOutside) {
    // With no viewer registered the recorder still gets the outside calls, because the launcher
    // writes to its list directly.
    setBuiltinBrowserHost(nullptr);
    Cfg.Main.ZavelBrowser = true;
    Cfg.Main.ZavelBrowserRSS = true;
    OpenUrlInBrowserWithKeys("http://a/", false);
    OpenRssUrlInBrowserWithKeys("http://b/", false, false);
    EXPECT_EQ(viewer.calls, (std::vector<std::string>{"outside system |http://a/", "outside system |http://b/"}));
}

}  // namespace

namespace {

// The chosen browser is a file that cannot run: the user is told, instead of
// a click that seems to do nothing.
TEST(OutsideBrowserLaunchTest, AProgramThatDoesNotStartIsSaid) {
    resetSettings();
    testsupport::TempDir dir;
    const std::string program = dir.file("browser.txt");
    testsupport::writeFile(program, "not a program");
    Cfg.Main.ZavelBrowser = false;
    Cfg.Main.ExecBrowser = program;
    testsupport::MainStatusPane status;
    OpenUrlInBrowser("http://127.0.0.1:9/");
    // Searching backwards from position 0 tests for a prefix, which leaves room for a reason after
    // the sentence.
    EXPECT_EQ(status.text.rfind(utf8ToSjis("ブラウザ「") + program + utf8ToSjis("」を起動できませんでした。"), 0), 0u)
        << status.text;
    // The settings outlive this test, while the program path points into a temporary folder that
    // is about to go.
    resetSettings();
}

// A file or mail address with no desktop program to take it: the status
// bar says so; one that is taken says nothing.
TEST(DesktopOpenTest, WhatTheDesktopCannotOpenIsSaid) {
    testsupport::MainStatusPane status;
    std::vector<std::string> asked;
    bool accept = false;
    // The opener's answer stands for whether the desktop took the address. It is read by
    // reference, so changing accept below changes later calls.
    setDesktopOpener([&](const std::string& url) {
        asked.push_back(url);
        return accept;
    });
    EXPECT_FALSE(OpenFileWithDesktop("/tmp/conf/kakikomi.txt"));
    ASSERT_EQ(asked.size(), 1u);
    // A plain path is turned into a file address before the opener sees it, while the message to
    // the user shows the path.
    EXPECT_EQ(asked[0], "file:///tmp/conf/kakikomi.txt");
    EXPECT_EQ(status.text, utf8ToSjis("「/tmp/conf/kakikomi.txt」を開くプログラムが見つからないため、開けませんでした。"));

    // Cleared so that the next check cannot pass on the previous message.
    status.text.clear();
    EXPECT_FALSE(OpenMailWithDesktop("mailto:a@example.com"));
    EXPECT_NE(status.text.find("mailto:a@example.com"), std::string::npos) << status.text;

    status.text.clear();
    accept = true;
    EXPECT_TRUE(OpenMailWithDesktop("mailto:a@example.com"));
    EXPECT_TRUE(status.text.empty());
    // The opener refers to locals of this test and must not remain set after them.
    setDesktopOpener({});
}

}  // namespace
