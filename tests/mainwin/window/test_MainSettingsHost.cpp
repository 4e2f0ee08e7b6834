// The settings dialog on the real main window: the settings command opens
// it, Apply reaches the live panes, and keys make the round trip through
// ShortCut.ini.
#include <QAction>
#include <QCheckBox>
#include <QMenuBar>
#include <QSpinBox>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QComboBox>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QBoxLayout>
#include <QDockWidget>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QTreeWidget>

#include <filesystem>
#include <functional>

#include "MainWindowFixture.h"

#include "view/look/AviClip.h"
#include "dialogs/TDlgConf.h"
#include "dialogs/keys/KeyBindingPage.h"
#include "dialogs/keys/ShortcutBox.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/window/MainSettingsHost.h"
#include "mainwin/commands/ShortCutCode.h"
#include "mainwin/window/MainUiHost.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/ThreadListPage.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "shared/text/ColorHelpers.h"
#include "view/look/MultiRowTabBar.h"
#include "view/popup/ImagePopup.h"
#include "view/thread/TFrmC.h"
#include "view/thread/ThumbnailList.h"

using namespace mainwintest;

// The dialog is driven in two ways. Some tests run the real command and work the dialog from a
// timer. The others build a TDlgConf over a MainSettingsHost on the stack, change its controls,
// press Apply and read the live window. The settings files are written before start(), so the
// window comes up with them.
class MainSettingsHostTest : public MainWindowFixture {};

TEST_F(MainSettingsHostTest, SettingsCommandOpensTheDialogAndOkSaves) {
    writeConfig();
    writeBoardList(25);
    start();
    bool seen = false;
    QTimer poll;
    // The dialog is worked from inside its own event loop: the timer is stopped as soon as
    // execute() returns, so seen can only become true while the command is still running.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = window->findChild<TDlgConf*>();
        // A tick does nothing until the dialog is on screen. seen is set before ButOKClick, so a
        // tick that arrives while OK is being handled does not press it again.
        if (!d || !d->isVisible() || seen) return;
        seen = true;
        d->EdtTimeOut->setValue(41);
        d->ButOKClick();
    });
    poll.start(20);
    EXPECT_TRUE(window->Commands->execute("ActCtrlConf"));
    poll.stop();
    EXPECT_TRUE(seen);
    // 41 is looked for in the file, not in Cfg, so the test fails if OK only changes the settings
    // in memory.
    EXPECT_NE(testsupport::readFile(conf("Config.ini")).find("TimeOut=41"), std::string::npos);
}

TEST_F(MainSettingsHostTest, ApplyReachesTheLivePanes) {
    writeConfig();
    writeBoardList(25);
    start();
    // The dialog holds a pointer to the host, so the host is declared first: locals are destroyed
    // in reverse order, and it outlives the dialog.
    MainSettingsHost host(*window);
    TDlgConf d(window.get(), &host, 0);
    d.FormShow();
    // Unticking the box below is a change only if it starts ticked, so that is checked first.
    EXPECT_TRUE(d.ChkShowMenu->isChecked());
    d.ChkShowMenu->setChecked(false);
    d.ChkShowTabCaption->setChecked(false);
    d.ChkImageThumbnail->setChecked(true);
    d.ButApplyClick();
    EXPECT_TRUE(window->menuBar()->isHidden());
    for (int i = 0; i < window->PaneA->Pgc->count(); ++i) EXPECT_EQ(window->PaneA->Pgc->tabText(i), QString());
    EXPECT_TRUE(window->Commands->action("ActThreadImageThumbnail")->isChecked());
    d.ButCanselClick();
}

// Menu bar and main tool bar are never both hidden: turning the menu off
// brings back a tool bar the user had hidden; turning it on leaves it be.
TEST_F(MainSettingsHostTest, MenuOffShowsAHiddenMainToolBar) {
    writeConfig();
    writeBoardList(25);
    start();
    auto* bar = window->findChild<QToolBar*>(QStringLiteral("TlbMain"));
    ASSERT_NE(bar, nullptr);
    struct Case {
        bool menu;
        bool barShown;
    };
    // With the menu turned off, the hidden bar must come back. With the menu turned on, the bar
    // must stay hidden.
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.menu ? "menu on" : "menu off");
        // The menu bar starts in the opposite state to the one asked for, so Apply has a real
        // change to make. This is done before FormShow, so the dialog opens on that state.
        window->menuBar()->setVisible(!c.menu);
        bar->setVisible(false);
        MainSettingsHost host(*window);
        TDlgConf d(window.get(), &host, 0);
        d.FormShow();
        d.ChkShowMenu->setChecked(c.menu);
        d.ButApplyClick();
        // isVisibleTo asks whether the bar would show if the window did, so the result does not
        // depend on the window itself being on screen.
        EXPECT_EQ(window->menuBar()->isVisibleTo(window.get()), c.menu);
        EXPECT_EQ(bar->isVisibleTo(window.get()), c.barShown);
        d.ButCanselClick();
    }
}

// Without captions the four tabs of the board pane are narrow, 28 pixels
// each, from the start and after the dialog, in one row or several; with
// captions back they take their texts' width again.
TEST_F(MainSettingsHostTest, CaptionLessBoardPaneTabsAre28Wide) {
    for (const bool multiLine : {true, false}) {
        SCOPED_TRACE(multiLine ? "several rows" : "one row");
        // Each round has its own Config.ini and window. The settings are reset first, so nothing
        // from the round before carries over into this one.
        resetSettings();
        writeConfig("", std::string("[Frm_A]\r\nShowTabCaption=0\r\nTabMultiLine=") + (multiLine ? "1" : "0") + "\r\n");
        writeBoardList(25);
        start();
        QTabBar* tabs = window->PaneA->Pgc->tabBar();
        ASSERT_EQ(tabs->count(), 4);
        // Pending events are handled first, so the tabs have their new layout before they are
        // measured. Without captions the width must be exactly 28; with them it need only be
        // greater, as it depends on the font.
        auto expectTabs = [&](bool captions) {
            QCoreApplication::processEvents();
            for (int i = 0; i < tabs->count(); ++i) {
                EXPECT_EQ(tabs->tabText(i).isEmpty(), !captions) << i;
                if (captions)
                    EXPECT_GT(shownTabRectOf(tabs, i).width(), 28) << i;
                else
                    EXPECT_EQ(shownTabRectOf(tabs, i).width(), 28) << i;
            }
        };
        {
            SCOPED_TRACE("at start");
            expectTabs(false);
        }
        // The window starts without captions, so turning them on first and off again makes both
        // Applies a real change.
        for (const bool captions : {true, false}) {
            SCOPED_TRACE(captions ? "captions" : "no captions");
            MainSettingsHost host(*window);
            TDlgConf d(window.get(), &host, 0);
            d.FormShow();
            d.ChkShowTabCaption->setChecked(captions);
            d.ButApplyClick();
            expectTabs(captions);
            d.ButCanselClick();
        }
        // The next round starts another window within the same test, so this one is closed and the
        // fixture's started flag cleared first.
        closeWindow();
        started = false;
    }
}

// The dialog drops the favourites and store trees when it opens; whichever
// of the two pages the user looks at, during the dialog or after it, shows
// its nodes again.
TEST_F(MainSettingsHostTest, FavouritesTreesAreFullWhenTheirPageIsShown) {
    writeConfig();
    writeBoardList(25);
    // One folder line, then one thread line indented by a tab. In the tree this must come out as a
    // single top-level item with a single child, which is what the end of each case counts.
    const std::string folder = "0\tFolder\t\t\t1\t0\t0\r\n";
    const std::string thread = "\t1\tA\tboard1\thttp://127.0.0.1:9/b1/dat/1000000001.dat\t0\t0\t0\r\n";
    testsupport::writeFile(conf("BookMark.txt"), folder + thread);
    testsupport::writeFile(conf("Store.txt"), folder + thread);
    start();
    BoardTreePane* a = window->PaneA;
    struct Case {
        const char* what;
        QWidget* shownDuringDialog;
        bool apply;
        QWidget* shownAfter;
        QTreeWidget* tree;
    };
    // In the first three cases the page is already current when the dialog goes, so selecting it
    // again switches no tab and the nodes must come back without a switch. In the last two the
    // page is first shown after the dialog, by a real switch.
    const std::vector<Case> cases = {
        {"favourites shown, cancel", a->TabBookmark, false, a->TabBookmark, a->TreBookmark},
        {"store shown, cancel", a->TabStore, false, a->TabStore, a->TreStore},
        {"favourites shown, apply, favourites again", a->TabBookmark, true, a->TabBookmark, a->TreBookmark},
        {"board list shown, cancel, then favourites", a->TabBoard, false, a->TabBookmark, a->TreBookmark},
        {"board list shown, apply, then store", a->TabBoard, true, a->TabStore, a->TreStore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->Pgc->setCurrentWidget(c.shownDuringDialog);
        MainSettingsHost host(*window);
        TDlgConf d(window.get(), &host, 0);
        d.FormShow();
        if (c.apply) d.ButApplyClick();
        d.ButCanselClick();
        a->Pgc->setCurrentWidget(c.shownAfter);
        QCoreApplication::processEvents();
        // An ASSERT, because the next line reads item 0, which is null in an empty tree.
        ASSERT_EQ(c.tree->topLevelItemCount(), 1);
        EXPECT_EQ(c.tree->topLevelItem(0)->childCount(), 1);
    }
}

TEST_F(MainSettingsHostTest, KeysRoundTripThroughShortCutIni) {
    writeConfig();
    writeBoardList(25);
    start();
    MainSettingsHost host(*window);
    const auto commands = host.commands();
    ASSERT_FALSE(commands.empty());
    for (const auto& c : commands) EXPECT_NE(c.name, "ActRSSRefresh");
    // A key is one 16-bit number: the letter's character code with the modifier flags OR-ed in.
    // ShortCut.ini holds that number in decimal, which is why the search below uses
    // std::to_string.
    const uint16_t key = kShortCutCtrl | kShortCutShift | 'K';
    host.setCommandKey("ActThreadBack", key);
    ASSERT_TRUE(host.saveKeys());
    EXPECT_NE(testsupport::readFile(conf("ShortCut.ini")).find("ActThreadBack=" + std::to_string(key)),
              std::string::npos);
    // The key is cleared in memory only, without saving. When it is back after LoadShortCuts, it
    // can only have come from the file.
    host.setCommandKey("ActThreadBack", 0);
    ASSERT_TRUE(window->Commands->LoadShortCuts(conf("ShortCut.ini")));
    EXPECT_EQ(host.commandKey("ActThreadBack"), key);
    EXPECT_EQ(host.keyText(key), "Ctrl+Shift+K") << "as the menus write it";
    SettingsCommand sub;
    EXPECT_TRUE(host.findGestureCommand("ActCtrlRoundAll", sub));
    EXPECT_FALSE(host.findGestureCommand("NoSuchCommand", sub));
}

// A key reads the same on the key page's lists, in its box, in the menus
// and in the command's hint: as the menus write it.
TEST_F(MainSettingsHostTest, TheKeyPageWritesAKeyAsTheMenusDo) {
    writeConfig();
    writeBoardList(25);
    start();
    MainSettingsHost host(*window);
    const uint16_t key = kShortCutCtrl | kShortCutShift | 'Y';
    host.setCommandKey("ActThreadBack", key);
    // The key was set through the host and not by the dialog's Apply, so the hints are rebuilt
    // here before the status tip is read.
    window->CommandHandlers->UpdateActionHints();
    QAction* command = window->Commands->action("ActThreadBack");
    ASSERT_NE(command, nullptr);
    // The text is taken from the action in the platform's native form, and each later check
    // compares with it, so the test does not depend on how the platform writes modifiers.
    const QString menus = command->shortcut().toString(QKeySequence::NativeText);
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_TRUE(command->statusTip().contains(QStringLiteral("(") + menus + QStringLiteral(")")))
        << command->statusTip().toStdString();

    // The lists are read straight after construction, without FormShow, so the key has to be set
    // before this line.
    TDlgConf d(window.get(), &host, 11);
    KeyBindingPage* page = d.TabShortCut;
    QTreeWidgetItem* shown = nullptr;
    // The command is found by the name kept in column 0's user data, and its key text is in column
    // 3. LsvActionNew is searched last: if both lists have the command, shown ends up as the row
    // of that list, where it is made current below.
    for (QTreeWidget* list : {page->LsvActionOld, page->LsvActionNew})
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->data(0, Qt::UserRole).toString() == QStringLiteral("ActThreadBack")) {
                shown = list->topLevelItem(i);
                EXPECT_EQ(shown->text(3), menus) << list->objectName().toStdString();
            }
    ASSERT_NE(shown, nullptr);
    page->LsvActionNew->setCurrentItem(shown);
    EXPECT_EQ(page->HotKey1->text(), menus);
    // The key it shows is the one 設定 gives: set again on the command that
    // holds it, nothing is asked and it reads the same.
    {
        // The answerer lives only for this one click. An empty texts means no message box came up.
        BoxAnswerer ok(QMessageBox::Ok);
        page->ButShortCutSetClick();
        EXPECT_TRUE(ok.texts.empty()) << (ok.texts.empty() ? std::string() : ok.texts[0]);
    }
    EXPECT_EQ(host.commandKey("ActThreadBack"), key);
    EXPECT_EQ(shown->text(3), menus);
}

TEST_F(MainSettingsHostTest, ClockCommandReportsInTheStatusBar) {
    writeConfig("", "[NTP]\r\nServer=127.0.0.1\r\n");
    writeBoardList(25);
    start();
    // A true result does not mean that a time was received. The outcome arrives later in the
    // status bar, so it is waited for there.
    ASSERT_TRUE(window->Commands->executeSub("ActGearNtp"));
    // Nothing answers on this machine's time port: the report says so, and
    // the window went on meanwhile.
    EXPECT_TRUE(pumpUntil([&] { return window->PnlStMain->text().startsWith(QStringLiteral("時刻を取得できませんでした")); }))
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
    const std::vector<Case> cases = {
        {"thumbnail list's settings button",
         [&] {
             // The list's button is reached through a thread tab and the shown list, so both are
             // set up first. A failed ASSERT leaves only this lambda; the case then goes on to its
             // checks.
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
             // The popup left by the case before is closed first, so this one is opened with the
             // thread pane as its parent.
             if (ImagePopup* open = CurrentImagePopup()) open->close();
             ShowImagePopup("http://127.0.0.1:9/b.jpg", QPoint(10, 10), window->PaneC)->openSettings();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The remembered page is set to 0, so page 5 can only come from the command. The file is
        // removed so that the width found in it was written by this case's OK.
        Cfg.ConfPageIndex = 0;
        std::filesystem::remove(conf("Config.ini"));
        int shownPage = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = window->findChild<TDlgConf*>();
            // shownPage is both result and guard: -1 means the dialog has not been seen yet, and
            // any page number keeps later ticks from pressing OK again.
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
        // Without this the next case would find 123 already set and could pass without its own
        // dialog having stored it.
        Cfg.Frm_C.ThumlistImageWidth = 100;
    }
    if (ImagePopup* open = CurrentImagePopup()) open->close();
}

// Each kind of live effect: a control changed, Apply, and the live window
// shows it at once.
TEST_F(MainSettingsHostTest, EachPageAppliesAtOnceToTheLiveWindow) {
    writeConfig();
    writeBoardList(25);
    // The skin case picks "Mine" by its text in the dialog's list, so the folder has to exist
    // before the dialog is filled.
    std::filesystem::create_directories(root.path() + "skin/Mine");
    testsupport::writeFile(root.path() + "skin/Mine/header.html", "<html>");
    start();
    // change runs between FormShow and Apply, live after Apply. The cases share one window and run
    // in order, so each starts from what the earlier ones applied.
    struct Case {
        const char* what;
        std::function<void(TDlgConf&)> change;
        std::function<bool()> live;
    };
    auto baseOf = [](QWidget* w) { return w->palette().color(QPalette::Base); };
    const std::vector<Case> cases = {
        {"thread-list font",
         [](TDlgConf& d) {
             d.ThreadFont.Name = "Monospace";
             d.ThreadFont.Size = 15;
             // The negative height is the size in pixels: -20 must give the lists a font with a
             // pixelSize of 20, whatever Size says.
             d.ThreadFont.Height = -20;
         },
         [&] {
             // Without any, a window with no thread-list page would pass, as the loop would have
             // nothing to compare.
             bool any = false;
             for (int i = 0; i < window->PaneB->Pgc->count(); ++i)
                 if (ThreadListPage* page = window->PaneB->Pgc->page(i)) {
                     any = true;
                     if (page->view()->font().pixelSize() != 20) return false;
                 }
             return any;
         }},
        {"board-tree colour",
         [](TDlgConf& d) { TDlgConf::setPanelColor(d.PnlBkColor_A, 0x00FF00); },
         [&] { return baseOf(window->PaneA->TreBoard) == QColor(0, 255, 0); }},
        {"favourite-boards colour",
         [](TDlgConf& d) { TDlgConf::setPanelColor(d.PnlBkBoardBM, 0x0000FF); },
         [&] {
             // Colours are numbers with red in the lowest byte, so 0x0000FF must show as
             // QColor(255, 0, 0). The green of the case before would look the same in either byte
             // order.
             const auto lists = window->FrmD->findChildren<QAbstractItemView*>();
             if (lists.isEmpty()) return false;
             for (auto* list : lists)
                 if (baseOf(list) != QColor(255, 0, 0)) return false;
             return true;
         }},
        {"thread-list tool bar at the bottom",
         [](TDlgConf& d) { d.CmbBarBAlign->setCurrentIndex(3); },
         [&] {
             auto* bar = window->PaneB->findChild<QToolBar*>(QStringLiteral("TlbFrmB"));
             auto* box = bar ? qobject_cast<QBoxLayout*>(bar->parentWidget()->layout()) : nullptr;
             return box && box->indexOf(bar) == box->count() - 1 && bar->orientation() == Qt::Horizontal;
         }},
        {"board-tree tool bar on the left",
         [](TDlgConf& d) { d.CmbBarAAlign->setCurrentIndex(1); },
         [&] {
             // The bar and the tabs may have different parents, so both corners are mapped to the
             // pane before their x positions are compared.
             auto* bar = window->PaneA->findChild<QToolBar*>(QStringLiteral("TlbFrmA"));
             return bar && bar->orientation() == Qt::Vertical &&
                    bar->mapTo(window->PaneA, QPoint(0, 0)).x() <= window->PaneA->Pgc->mapTo(window->PaneA, QPoint(0, 0)).x();
         }},
        {"tray always", [](TDlgConf& d) { d.CmbTray->setCurrentIndex(2); },
         [&] { return window->UiHost->trayIcon() && window->UiHost->trayIcon()->isVisible(); }},
        {"tray never", [](TDlgConf& d) { d.CmbTray->setCurrentIndex(0); },
         [&] { return !window->UiHost->trayIcon() || !window->UiHost->trayIcon()->isVisible(); }},
        {"tray on minimising only, with the window shown, hides the icon",
         [&](TDlgConf& d) {
             // The icon is put up by hand first, so there is something for Apply to hide. The
             // check then wants an icon that exists but is not visible, where "tray never" also
             // accepts none at all.
             window->UiHost->showTrayIcon();
             d.CmbTray->setCurrentIndex(1);
         },
         [&] {
             return window->isVisible() && window->UiHost->trayIcon() && !window->UiHost->trayIcon()->isVisible();
         }},
        {"skin", [](TDlgConf& d) { d.CmbResSkin->setCurrentIndex(d.CmbResSkin->findText(QStringLiteral("Mine"))); },
         [&] {
             // The first ticked entry of the skin menu decides, and its data holds the skin's
             // folder name.
             for (QAction* a : window->PmnSkin->actions())
                 if (a->isChecked()) return a->data().toByteArray() == "Mine";
             return false;
         }},
        {"proxy",
         [](TDlgConf& d) {
             d.ChkProxyRead->setChecked(true);
             d.EdtProxyServ->setText(QStringLiteral("127.0.0.1"));
             d.EdtProxyPort->setText(QStringLiteral("3128"));
         },
         [&] {
             const HttpSettings s = window->IdhTitle.settings();
             return s.proxyHost == "127.0.0.1" && s.proxyPort == 3128;
         }},
        {"an animation file is taken by the window's busy clip",
         [&](TDlgConf& d) {
             // The file is written before its path is entered, so it exists when Apply hands it to
             // the clip.
             testsupport::writeFile(root.path() + "busy.avi", "RIFF");
             d.EdtAviFile->setText(QString::fromStdString(root.path() + "busy.avi"));
         },
         [&] {
             return Cfg.Main.AviFile == root.path() + "busy.avi" && window->BusyClip->hasClip();
         }},
        {"login", [](TDlgConf& d) { d.ChkLogin->setChecked(true); },
         [&] { return window->Commands->action("ActCtrlLogin")->isChecked(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new host and dialog, so the controls are filled from the settings as
        // the previous case left them.
        MainSettingsHost host(*window);
        TDlgConf d(window.get(), &host, 0);
        d.FormShow();
        c.change(d);
        d.ButApplyClick();
        EXPECT_TRUE(d.ApplyOk);
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.live());
        d.ButCanselClick();
    }
    // The login case leaves the current net switched to login, so it is switched off again before
    // the test ends.
    if (Cfg.Ch2Obj && Cfg.Ch2Obj->CurrentNet) Cfg.Ch2Obj->CurrentNet->Login = false;
}

namespace {

// The panes' tool bars on the sides the settings name, right from the start:
// a side chosen in the dialog survives a restart.
TEST_F(MainSettingsHostTest, PaneToolBarSidesComeBackAtStart) {
    // The stored number is not the index in the dialog's list: BarBAlign=2 puts the bar below the
    // lists, while the dialog's entry for that side is at index 3.
    writeConfig("", "[Frm_A]\r\nBarAAlign=3\r\n[Frm_B]\r\nBarBAlign=2\r\n");
    writeBoardList(25);
    start();
    auto* barA = window->PaneA->findChild<QToolBar*>(QStringLiteral("TlbFrmA"));
    ASSERT_NE(barA, nullptr);
    EXPECT_EQ(barA->orientation(), Qt::Vertical) << "beside the board tree";
    auto* barB = window->PaneB->findChild<QToolBar*>(QStringLiteral("TlbFrmB"));
    ASSERT_NE(barB, nullptr);
    auto* box = qobject_cast<QBoxLayout*>(barB->parentWidget()->layout());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->indexOf(barB), box->count() - 1) << "below the thread lists";
}

}  // namespace
