// The settings dialog on the real main window: the settings command opens
// it, Apply reaches the live panes, and keys make the round trip through
// ShortCut.ini.
#include <QAction>
#include <QCheckBox>
#include <QMenuBar>
#include <QSpinBox>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

#include <filesystem>
#include <functional>

#include "MainWindowFixture.h"
#include "dialogs/TDlgConf.h"
#include "mainwin/BoardTreePane.h"
#include "mainwin/Commands.h"
#include "mainwin/MainSettingsHost.h"
#include "mainwin/ShortCutCode.h"
#include "view/ImagePopup.h"
#include "view/TFrmC.h"
#include "view/ThumbnailList.h"

using namespace mainwintest;

// These tests drive the settings dialog, the host behind it and the command table against a
// started main window. Each one writes its configuration and board list before start(), then acts
// and checks the result in the live widgets, in Cfg or in the saved files. Where a command opens
// the dialog itself, the call returns only after the dialog closes, so a polling timer fills it in
// and presses OK from inside that call. The other dialog test builds the dialog directly and calls
// its handlers in turn.
class MainSettingsHostTest : public MainWindowFixture {};

TEST_F(MainSettingsHostTest, SettingsCommandOpensTheDialogAndOkSaves) {
    writeConfig();
    writeBoardList(25);
    start();
    bool seen = false;
    QTimer poll;
    // Ticks come before the dialog exists and may come again after OK, so the handler waits for a
    // visible dialog and acts on it once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = window->findChild<TDlgConf*>();
        if (!d || !d->isVisible() || seen) return;
        seen = true;
        d->EdtTimeOut->setValue(41);
        d->ButOKClick();
    });
    // Must be started before the command: nothing after execute() runs while the dialog is open,
    // and without the timer nobody would close it.
    poll.start(20);
    EXPECT_TRUE(window->Commands->execute("ActCtrlConf"));
    poll.stop();
    // Tells a dialog that never opened apart from one that opened but did not save.
    EXPECT_TRUE(seen);
    EXPECT_NE(testsupport::readFile(conf("Config.ini")).find("TimeOut=41"), std::string::npos);
}

TEST_F(MainSettingsHostTest, ApplyReachesTheLivePanes) {
    writeConfig();
    writeBoardList(25);
    start();
    MainSettingsHost host(*window);
    TDlgConf d(window.get(), &host, 0);
    // The dialog is not run here, so FormShow is called by hand to load the current settings into
    // the controls before they are changed.
    d.FormShow();
    EXPECT_TRUE(d.ChkShowMenu->isChecked());
    d.ChkShowMenu->setChecked(false);
    d.ChkShowTabCaption->setChecked(false);
    d.ChkImageThumbnail->setChecked(true);
    d.ButApplyClick();
    // isHidden() reports the menu bar's own state, while isVisible() would also be false whenever
    // the window itself is not shown.
    EXPECT_TRUE(window->menuBar()->isHidden());
    for (int i = 0; i < window->PaneA->Pgc->count(); ++i) EXPECT_EQ(window->PaneA->Pgc->tabText(i), QString());
    EXPECT_TRUE(window->Commands->action("ActThreadImageThumbnail")->isChecked());
    d.ButCanselClick();
}

TEST_F(MainSettingsHostTest, KeysRoundTripThroughShortCutIni) {
    writeConfig();
    writeBoardList(25);
    start();
    MainSettingsHost host(*window);
    const auto commands = host.commands();
    ASSERT_FALSE(commands.empty());
    for (const auto& c : commands) EXPECT_NE(c.name, "ActRSSRefresh");
    // Modifier flags and the key's character code share one 16-bit number, and ShortCut.ini holds
    // that number in decimal.
    const uint16_t key = kShortCutCtrl | kShortCutShift | 'K';
    host.setCommandKey("ActThreadBack", key);
    ASSERT_TRUE(host.saveKeys());
    EXPECT_NE(testsupport::readFile(conf("ShortCut.ini")).find("ActThreadBack=" + std::to_string(key)),
              std::string::npos);
    // Clearing the key in memory first means that the value found after loading can only have come
    // from the file.
    host.setCommandKey("ActThreadBack", 0);
    ASSERT_TRUE(window->Commands->LoadShortCuts(conf("ShortCut.ini")));
    EXPECT_EQ(host.commandKey("ActThreadBack"), key);
    EXPECT_EQ(host.keyText(key), "Shift+Ctrl+K");
    SettingsCommand sub;
    EXPECT_TRUE(host.findGestureCommand("ActCtrlRoundAll", sub));
    EXPECT_FALSE(host.findGestureCommand("NoSuchCommand", sub));
}

TEST_F(MainSettingsHostTest, ClockCommandReportsInTheStatusBar) {
    writeConfig("", "[NTP]\r\nServer=127.0.0.1\r\n");
    writeBoardList(25);
    start();
    // The command returns before the outcome is known; the report arrives later, while pumpUntil
    // keeps events running.
    ASSERT_TRUE(window->Commands->executeSub("ActGearNtp"));
    // Nothing answers on this machine's time port: the report says so, and
    // the window went on meanwhile.
    EXPECT_TRUE(pumpUntil([&] { return window->PnlStMain->text().startsWith(QStringLiteral("時刻を取得できませんでした")); },
                          8000))
        << window->PnlStMain->text().toStdString();
}

TEST_F(MainSettingsHostTest, ImageSettingsCommandsOpenTheImagePage) {
    writeConfig();
    writeBoardList(25);
    start();
    struct Case {
        const char* what;
        std::function<void()> trigger;
    };
    // Three ways to the same dialog page. An ASSERT inside one of these lambdas leaves only the
    // lambda, so the loop goes on and the case then fails because shownPage is still -1.
    const std::vector<Case> cases = {
        {"thumbnail list's settings button",
         [&] {
             window->PaneC->AddThreadTab(0);
             window->PaneC->ShowThumbnailList(true);
             ASSERT_NE(window->PaneC->PnlThumbnailList, nullptr);
             ASSERT_NE(window->PaneC->PnlThumbnailList->ButThumConf, nullptr);
             window->PaneC->PnlThumbnailList->ButThumConf->click();
         }},
        {"image popup of the main window",
         [&] { ShowImagePopup("http://127.0.0.1:9/a.jpg", QPoint(10, 10), window.get())->openSettings(); }},
        {"image popup of the thread pane",
         [&] {
             // The popup of the case before may still be open, so it is closed before one is made
             // for the thread pane.
             if (ImagePopup* open = CurrentImagePopup()) open->close();
             ShowImagePopup("http://127.0.0.1:9/b.jpg", QPoint(10, 10), window->PaneC)->openSettings();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from page 0 and without a saved file, so neither page 5 nor the width
        // found below can be left over from the case before.
        Cfg.ConfPageIndex = 0;
        std::filesystem::remove(conf("Config.ini"));
        // -1 means no dialog has been seen yet; once a page number is stored, later ticks do
        // nothing.
        int shownPage = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = window->findChild<TDlgConf*>();
            if (!d || !d->isVisible() || shownPage >= 0) return;
            shownPage = d->currentPage();
            d->EdtThumlistImageWidth->setValue(123);
            d->ButOKClick();
        });
        poll.start(20);
        c.trigger();
        poll.stop();
        EXPECT_EQ(shownPage, 5);
        EXPECT_EQ(Cfg.Frm_C.ThumlistImageWidth, 123);
        EXPECT_NE(testsupport::readFile(conf("Config.ini")).find("ThumlistImageWidth=123"), std::string::npos);
        // Put back to 100, so the next case has to bring it to 123 through the dialog again.
        Cfg.Frm_C.ThumlistImageWidth = 100;
    }
    if (ImagePopup* open = CurrentImagePopup()) open->close();
}
