// Each page: a cell is shown in its control, the control is changed, and
// Apply stores the changed value (with its range or conversion).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <functional>

#include "DialogsFixture.h"
#include "dialogs/keys/GesturePage.h"
#include "dialogs/keys/KeyBindingPage.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QRegularExpression>
#include <QHeaderView>
#include <QTreeWidget>
#include <set>

#include "shared/desktop/HelpTopics.h"

using namespace dialogstest;

namespace {

// One table row, used by run() in the order cell, shown, change, stored. A row may leave cell or
// shown as nullptr, since run() tests both first. It must supply change and stored, because
// calling an empty std::function throws.
struct PageCase {
    const char* what;
    std::function<void()> cell;                 // the cell before the dialog opens
    std::function<bool(TDlgConf&)> shown;       // the control shows it
    std::function<void(TDlgConf&)> change;      // the user's change
    std::function<bool()> stored;               // the cell after Apply
};

class PageTable : public DlgConfTest {
protected:
    // Plays each row against a newly opened dialog and freshly reset settings, so no row depends
    // on the one before it. No page is selected here, yet rows for many pages pass through it, so
    // they rely on Apply storing the controls of pages that are not in front. The checks are
    // EXPECTs, so one failing row still lets the later ones run.
    void run(const std::vector<PageCase>& cases) {
        for (const PageCase& c : cases) {
            SCOPED_TRACE(c.what);
            // The reset comes before the row's cell is set, or it would wipe the value the row
            // wants to see. The dialog opens after both, because it is expected to show that
            // value.
            resetSettingsKeepingFolders();
            if (c.cell) c.cell();
            auto d = open();
            // Rows that only care about the stored result leave this check out.
            if (c.shown) {
                EXPECT_TRUE(c.shown(*d)) << "shown";
            }
            // Runs even for rows that change nothing. Their empty lambda shows what Apply writes
            // back from a value that was merely loaded.
            c.change(*d);
            d->ButApplyClick();
            EXPECT_TRUE(d->ApplyOk);
            EXPECT_TRUE(c.stored()) << "stored";
        }
    }
    // Resets the settings between rows without losing the four folder paths. They are copied by
    // value before the reset and written back after it, so the dialogs of later rows still work
    // with the same folders.
    void resetSettingsKeepingFolders() {
        const std::string exe = Cfg.ExePath, conf = Cfg.ConfPath, log = Cfg.LogPath, skin = Cfg.SkinPath;
        resetSettings();
        Cfg.ExePath = exe;
        Cfg.ConfPath = conf;
        Cfg.LogPath = log;
        Cfg.SkinPath = skin;
    }
};

}  // namespace

// Covers limits reached from both sides: by the user's entry and by a cell that is already out of
// range. A time-out of 500 in the cell is shown as 60, and Apply then stores 60 though nobody
// touched the control. An entry of 1 comes out as 5, and a log size of 5000 as 999. A file name
// that does not exist leaves the cell empty.
TEST_F(PageTable, Page0Basic) {
    run({
        {"menu off", nullptr, [](TDlgConf& d) { return d.ChkShowMenu->isChecked(); },
         [](TDlgConf& d) { d.ChkShowMenu->setChecked(false); }, [] { return !Cfg.Main.ShowMenu; }},
        {"log size limit clamps to 999", [] { Cfg.Frm_C.MaxLogSize = 20; },
         [](TDlgConf& d) { return d.EdtLogSize->value() == 20; }, [](TDlgConf& d) { d.EdtLogSize->setValue(5000); },
         [] { return Cfg.Frm_C.MaxLogSize == 999; }},
        {"time-out out of range in the file is clamped to 60", [] { Cfg.Main.TimeOut = 500; },
         [](TDlgConf& d) { return d.EdtTimeOut->value() == 60; }, [](TDlgConf&) {},
         [] { return Cfg.Main.TimeOut.get() == 60; }},
        {"time-out below 5", nullptr, nullptr, [](TDlgConf& d) { d.EdtTimeOut->setValue(1); },
         [] { return Cfg.Main.TimeOut.get() == 5; }},
        {"time difference", nullptr, nullptr,
         [](TDlgConf& d) {
             // The sign has a check box of its own, so hour and minute hold only the size of the
             // difference. Hour 9 is kept and minute 75 is brought down to 59; the surplus is not
             // carried into the hour.
             d.ChkTimeDiffMinus->setChecked(true);
             d.EdtTimeDiffHour->setValue(9);
             d.EdtTimeDiffMinute->setValue(75);
         },
         [] { return Cfg.Main.TimeDiffMinus && Cfg.Main.TimeDiffHour == 9 && Cfg.Main.TimeDiffMinute == 59; }},
        {"time difference out of range clamps to 12 hours and 0 minutes", nullptr, nullptr,
         [](TDlgConf& d) {
             // Each field is limited by itself: hour 30 becomes 12 and minute -4 becomes 0.
             d.EdtTimeDiffHour->setValue(30);
             d.EdtTimeDiffMinute->setValue(-4);
         },
         [] { return Cfg.Main.TimeDiffHour == 12 && Cfg.Main.TimeDiffMinute == 0; }},
        {"an animation file that does not exist is not taken", [] { Cfg.Main.AviFile = ""; }, nullptr,
         [](TDlgConf& d) { d.EdtAviFile->setText(QStringLiteral("/no/such.avi")); },
         [] { return Cfg.Main.AviFile.empty(); }},
    });
}

// The bar's alignment is not stored as the item index: cell value 4 belongs to item 2, and item 3
// is stored as 2. The start mode and the mouse action do use the index. A start mode of 9 matches
// no item, so item 3 is shown, and an Apply without any change replaces the 9 with 3.
TEST_F(PageTable, Page1BoardTree) {
    run({
        {"alignment 4 shows item 2; item 3 stores 2", [] { Cfg.Frm_A.BarAAlign = 4; },
         [](TDlgConf& d) { return d.CmbBarAAlign->currentIndex() == 2; },
         [](TDlgConf& d) { d.CmbBarAAlign->setCurrentIndex(3); }, [] { return Cfg.Frm_A.BarAAlign == 2; }},
        {"a mode that is no item shows and stores the nearest", [] { Cfg.Main.StartBBSModeA = 9; },
         [](TDlgConf& d) { return d.CmbStartBBSMode->currentIndex() == 3; }, [](TDlgConf&) {},
         [] { return Cfg.Main.StartBBSModeA == 3; }},
        {"single click", nullptr, [](TDlgConf& d) { return d.CmbMouseActA->currentIndex() == 1; },
         [](TDlgConf& d) { d.CmbMouseActA->setCurrentIndex(0); }, [] { return Cfg.Frm_A.MouseAct == 0; }},
        {"tab captions off, start mode", nullptr, nullptr,
         [](TDlgConf& d) {
             // Three settings in one row. Start mode item 3 is stored as 3, without the conversion
             // the alignment needs.
             d.ChkShowTabCaption->setChecked(false);
             d.CmbStartBBSMode->setCurrentIndex(3);
             d.ChkOneOpen->setChecked(true);
         },
         [] { return !Cfg.Frm_A.ShowTabCaption && Cfg.Main.StartBBSModeA == 3 && Cfg.Frm_A.OneOpen; }},
        {"background colour", nullptr, nullptr, [](TDlgConf& d) { TDlgConf::setPanelColor(d.PnlBkColor_A, 0x123456); },
         [] { return Cfg.Frm_A.BkColor_A == 0x123456; }},
    });
}

// The sort cell packs two controls into one signed number: its size is the combo item and a minus
// sign means reversed. So -3 is item 3 with the box checked, and item 5 with the box checked is
// stored as -5. Zero has no reversed form, which is why the box is disabled for item 0 and
// checking it from code still stores 0.
TEST_F(PageTable, Page2ThreadLists) {
    run({
        {"-3 shows item 3 reversed; stays -3", [] { Cfg.Frm_B.Sort = -3; },
         [](TDlgConf& d) {
             // The enabled state is checked as well, because the box is greyed out for item 0 and
             // has to be usable for any item that can be reversed.
             return d.CmbSort->currentIndex() == 3 && d.ChkSortType->isChecked() && d.ChkSortType->isEnabled();
         },
         [](TDlgConf&) {}, [] { return Cfg.Frm_B.Sort == -3; }},
        {"item 5 reversed stores -5", nullptr, nullptr,
         [](TDlgConf& d) {
             // Item 5 gives the size and the checked box the sign, so the cell becomes -5.
             d.CmbSort->setCurrentIndex(5);
             d.ChkSortType->setChecked(true);
         },
         [] { return Cfg.Frm_B.Sort == -5; }},
        {"no sort disables reverse", [] { Cfg.Frm_B.Sort = 0; },
         [](TDlgConf& d) { return d.CmbSort->currentIndex() == 0 && !d.ChkSortType->isEnabled(); },
         [](TDlgConf& d) { d.ChkSortType->setChecked(true); }, [] { return Cfg.Frm_B.Sort == 0; }},
        {"row colours reach the theme cells without a theme", nullptr, nullptr,
         [](TDlgConf& d) {
             // One panel feeds two places: the odd row colour has to arrive both in the list's own
             // cell and in the theme's cell for the same form. Two different colours are used so
             // that a mix-up of odd and even would show.
             TDlgConf::setPanelColor(d.PnlOdd, 0x111111);
             TDlgConf::setPanelColor(d.PnlEven, 0x222222);
         },
         [] {
             return Cfg.Frm_B.ThreOddColor == 0x111111 && Cfg.Frm_B.ThreEvenColor == 0x222222 &&
                    Cfg.ThemeColors.FormB.LineOddColor == 0x111111;
         }},
        {"font reset and tab settings", nullptr, nullptr,
         [](TDlgConf& d) {
             // The size of 20 is there to be undone. The reset click has to replace it in the
             // dialog's copy of the font, so that Apply stores 9. The same click also brings back
             // the odd row colour.
             d.ThreadFont.Size = 20;
             d.ButListResetClick();
             d.CmbTabStyleB->setCurrentIndex(1);
             // Item 1 is stored as 3, so this alignment is converted too, while tab style item 1
             // above stays 1.
             d.CmbBarBAlign->setCurrentIndex(1);
         },
         [] {
             return Cfg.ThreadListFont.Size == 9 && Cfg.Frm_B.ThreOddColor == 0xF5EADC && Cfg.Frm_B.TabStyle == 1 &&
                    Cfg.Frm_B.BarBAlign == 3;
         }},
    });
}

// The post count opens at 10 after a reset, and an entry of 0 is raised to 1.
TEST_F(PageTable, Page3Thread) {
    run({
        {"posts per view clamps to 1..1000", nullptr, [](TDlgConf& d) { return d.EdtDL_Count->value() == 10; },
         [](TDlgConf& d) { d.EdtDL_Count->setValue(0); }, [] { return Cfg.Frm_C.DL_Count.get() == 1; }},
        {"combo items as is", nullptr, nullptr,
         [](TDlgConf& d) {
             // These combos need no conversion, so the item index is the stored value: 2, 1 and 3.
             // Different indexes are used so that swapped cells would be noticed.
             d.CmbScroll->setCurrentIndex(2);
             d.CmbHtmlWriteType->setCurrentIndex(1);
             d.CmbMailerBoot->setCurrentIndex(3);
             d.ChkLastTabInfo->setChecked(false);
         },
         [] {
             return Cfg.Frm_C.Scroll.get() == 2 && Cfg.Frm_C.HtmlWriteType.get() == 1 && Cfg.Frm_C.MailerBoot == 3 &&
                    !Cfg.Frm_C.LastTabInfo;
         }},
    });
}

// Text fields are normalised on Apply as well as numbers. " .JPG;.Png " loses its outer blanks, is
// lowered and gets a closing semicolon, giving ".jpg;.png;". An empty extension list is replaced
// by the default list and not stored as empty. An empty title cell shows the skin folder's page,
// but a typed path is stored as it stands.
TEST_F(PageTable, Page4DesignAnd5Images) {
    run({
        {"popup offsets clamp to -100..100", nullptr, nullptr,
         [](TDlgConf& d) {
             // The offsets may be negative, so the lower limit is -100 and not 0: -300 becomes
             // -100, while 42 lies inside the range and is kept.
             d.EdtHintVertical->setValue(-300);
             d.EdtHintHorizon->setValue(42);
         },
         [] { return Cfg.Frm_C.HintVertical == -100 && Cfg.Frm_C.HintHorizon == 42; }},
        {"horizontal popup offset clamps to 100", nullptr, nullptr,
         [](TDlgConf& d) { d.EdtHintHorizon->setValue(500); }, [] { return Cfg.Frm_C.HintHorizon == 100; }},
        {"large view width, thumbnail days and list width clamp", nullptr, nullptr,
         [](TDlgConf& d) {
             // Three different limits in one row: -5 is raised to 0, 2000 is cut to 999 and 5000
             // is cut to 1000.
             d.EdtImage_L->setValue(-5);
             d.EdtImageThumbnailMax->setValue(2000);
             d.EdtThumlistImageWidth->setValue(5000);
         },
         [] {
             return Cfg.HtmlHint.Image_Width_L == 0 && Cfg.Frm_C.ImageThumbnailMax.get() == 999 &&
                    Cfg.Frm_C.ThumlistImageWidth == 1000;
         }},
        {"read count below 1 clamps to 1", nullptr, nullptr, [](TDlgConf& d) { d.EdtDL_Count->setValue(-3); },
         [] { return Cfg.Frm_C.DL_Count.get() == 1; }},
        {"popup colour becomes #RRGGBB", nullptr, [](TDlgConf& d) { return d.PopupColor == 0xE1FFFF; },
         [](TDlgConf& d) { d.PopupColor = 0x0000FF; }, [] {
             // The number keeps red in its lowest byte, while the HTML form puts red first.
             // 0x0000FF is therefore pure red and becomes "#FF0000"; writing the number out in hex
             // unchanged would give blue.
             return Cfg.Frm_C.HintBack_Cl == 0xFF && Cfg.HintBackHtmlColor == "#FF0000";
         }},
        {"empty title logo shows the skin folder's Title.html", [] { Cfg.Skin.TitleSkin = ""; },
         [](TDlgConf& d) { return d.EdtTitle->text().endsWith(QStringLiteral("skin/Title.html")); },
         [](TDlgConf& d) { d.EdtTitle->setText(QStringLiteral("abc/logo.html")); },
         [] { return Cfg.Skin.TitleSkin == "abc/logo.html"; }},
        {"image extensions are trimmed, lowered and closed", nullptr, nullptr,
         [](TDlgConf& d) { d.EdtImageExt->setText(QStringLiteral(" .JPG;.Png ")); },
         [] { return Cfg.HtmlHint.ImageExt == ".jpg;.png;"; }},
        {"empty extensions give the default list", nullptr, nullptr,
         [](TDlgConf& d) { d.EdtImageExt->setText(QString()); },
         [] { return Cfg.HtmlHint.ImageExt == ".jpg;.jpeg;.gif;.png;"; }},
        {"image widths clamp; thumbnails", nullptr, nullptr,
         [](TDlgConf& d) {
             // The small view's width is cut from 4000 to 1000. The thumbnail limit of 5 is in
             // range and stays.
             d.EdtImage_S->setValue(4000);
             d.EdtImageThumbnailMax->setValue(5);
             d.ChkImageThumbnail->setChecked(true);
         },
         [] {
             return Cfg.HtmlHint.Image_Width_S == 1000 && Cfg.Frm_C.ImageThumbnailMax.get() == 5 &&
                    Cfg.Frm_C.ImageThumbnail;
         }},
    });
}

// Blanks are treated field by field: the name is stored with the blanks around it, while the
// editor path and the posting password lose theirs.
TEST_F(PageTable, Page6Editor) {
    run({
        {"names as typed, editor trimmed", nullptr, nullptr,
         [](TDlgConf& d) {
             // The blanks around this name are part of the expected result. Trimming it like the
             // editor path below would change what the user typed.
             d.EdtHandleName->setText(QStringLiteral(" 名無し "));
             d.EdtRpMark->setText(QStringLiteral(">>"));
             d.EdtEditEditer->setText(QStringLiteral("  /usr/bin/vi "));
         },
         [] {
             return Cfg.Editer.Name == sj(" 名無し ") && Cfg.Editer.RpMark == ">>" && Cfg.Editer.Editer == "/usr/bin/vi";
         }},
        {"post log mode and password", nullptr, nullptr,
         [](TDlgConf& d) {
             // The mode is stored as the item index, and " pw " is stored as "pw".
             d.CmbKakikomiSave->setCurrentIndex(1);
             d.EdtKakikomiPass->setText(QStringLiteral(" pw "));
         },
         [] { return Cfg.Main.KakikomiSave == 1 && Cfg.Main.KakikomiPass == "pw"; }},
    });
}

// A proxy port that cannot be used is stored as 0 and does not stop Apply, since run() expects
// ApplyOk for these rows too. "80a" must not be read as 80. The rows for "80a" and "-1" start from
// a real port, so the 0 must have been written by Apply.
TEST_F(PageTable, Page7Browser) {
    run({
        {"port that is no number stores 0", [] { Cfg.Proxy.ProxyPort = 8080; },
         [](TDlgConf& d) { return d.EdtProxyPort->text() == QStringLiteral("8080"); },
         [](TDlgConf& d) { d.EdtProxyPort->setText(QStringLiteral("80a")); },
         [] { return Cfg.Proxy.ProxyPort.get() == 0; }},
        {"port beyond 65535 or below 0 stores 0", nullptr, nullptr,
         [](TDlgConf& d) { d.EdtProxyPort->setText(QStringLiteral("70000")); },
         [] { return Cfg.Proxy.ProxyPort.get() == 0; }},
        {"negative port stores 0", [] { Cfg.Proxy.ProxyPort = 3128; }, nullptr,
         [](TDlgConf& d) { d.EdtProxyPort->setText(QStringLiteral("-1")); },
         [] { return Cfg.Proxy.ProxyPort.get() == 0; }},
        {"address as is, user trimmed", nullptr, nullptr,
         [](TDlgConf& d) {
             // The trailing blank after the server address is kept, while the user name is trimmed
             // to "me".
             d.EdtProxyServ->setText(QStringLiteral("proxy.local "));
             d.EdtProxyUser->setText(QStringLiteral(" me "));
             d.ChkProxyRead->setChecked(true);
         },
         [] {
             return Cfg.Proxy.ProxyServ.get() == "proxy.local " && Cfg.Proxy.ProxyUser.get() == "me" &&
                    Cfg.Proxy.ProxyRead.get();
         }},
        {"own browser on", nullptr, [](TDlgConf& d) { return d.EdtExecBrowser->isEnabled(); },
         [](TDlgConf& d) { d.ChkZavelBrowser->setChecked(true); }, [] { return Cfg.Main.ZavelBrowser; }},
    });
}

// After Apply the port edit shows the number that was stored: a text that
// is no port becomes "0", a good port stays as typed.
TEST_F(DlgConfTest, ProxyPortEditShowsTheStoredNumberAfterApply) {
    // The text typed, the number expected in the cell, and the text expected in the edit after
    // Apply.
    struct Case {
        const char* typed;
        int stored;
        const char* shown;
    };
    for (const Case c : {Case{"80a", 0, "0"}, Case{"8080", 8080, "8080"}, Case{"", 0, "0"}, Case{"70000", 0, "0"}}) {
        SCOPED_TRACE(c.typed);
        // 3128 is none of the expected results, so a cell that Apply failed to write would be
        // caught in every case, also where 0 is wanted.
        Cfg.Proxy.ProxyPort = 3128;
        auto d = open(7);
        d->EdtProxyPort->setText(QString::fromLatin1(c.typed));
        d->ButApplyClick();
        // The checks below mean nothing if Apply was refused, so the test ends here in that case.
        ASSERT_TRUE(d->ApplyOk);
        EXPECT_EQ(Cfg.Proxy.ProxyPort.get(), c.stored);
        EXPECT_EQ(d->EdtProxyPort->text(), QString::fromLatin1(c.shown));
    }
}

// The mail port falls back to 25, not to 0 as the proxy port does: letters, 70000 and 0 all give
// 25. The row for 0 starts from 587, so the 25 cannot be a value that was there before. Blanks
// around a good number are ignored. In the tray combo a typed text such as "abc" is stored as -1,
// while a chosen item is stored by its index.
TEST_F(PageTable, Page9To13) {
    run({
        {"mail port with blanks; letters give 25", nullptr, nullptr,
         [](TDlgConf& d) { d.EdtMobilePort->setText(QStringLiteral(" 587 ")); },
         [] { return Cfg.Main.MobilePort == 587; }},
        {"mail port of letters", nullptr, nullptr, [](TDlgConf& d) { d.EdtMobilePort->setText(QStringLiteral("abc")); },
         [] { return Cfg.Main.MobilePort == 25; }},
        {"mail port out of 1..65535 gives 25", nullptr, nullptr,
         [](TDlgConf& d) { d.EdtMobilePort->setText(QStringLiteral("70000")); },
         [] { return Cfg.Main.MobilePort == 25; }},
        {"mail port 0 gives 25", [] { Cfg.Main.MobilePort = 587; }, nullptr,
         [](TDlgConf& d) { d.EdtMobilePort->setText(QStringLiteral("0")); }, [] { return Cfg.Main.MobilePort == 25; }},
        {"ping time-out below 100 and workers above 10 clamp", nullptr, nullptr,
         [](TDlgConf& d) {
             // Both texts are whole numbers, so they are limited and not refused: -50 becomes 100
             // and 99 becomes 10.
             d.EdtPingTimeOut->setText(QStringLiteral("-50"));
             d.EdtRssRoundCount->setText(QStringLiteral("99"));
         },
         [] { return Cfg.Main.PingTimeOut == 100 && Cfg.Main.RssRoundCount == 10; }},
        {"time server trimmed", nullptr, nullptr,
         [](TDlgConf& d) { d.EdtNTPServer->setText(QStringLiteral(" time.local ")); },
         [] { return Cfg.NTP.Server == "time.local"; }},
        {"gesture scale clamps to 10..500", nullptr, [](TDlgConf& d) { return d.TabMouse->EdtMouseScale->value() == 30; },
         [](TDlgConf& d) {
             // These controls belong to the page object TabMouse and not to the dialog itself, yet
             // the dialog's Apply stores them. The scale of 2 is raised to 10.
             d.TabMouse->EdtMouseScale->setValue(2);
             d.TabMouse->ChkMouseGestureMode->setChecked(false);
         },
         [] { return Cfg.Main.MouseScale == 10 && !Cfg.Main.MouseGestureMode; }},
        {"ping time-out and workers clamp", nullptr, nullptr,
         [](TDlgConf& d) {
             // The opposite ends of both ranges: 999999 is cut to 60000, and " 0 " is read as 0
             // despite its blanks and raised to 1.
             d.EdtPingTimeOut->setText(QStringLiteral("999999"));
             d.EdtRssRoundCount->setText(QStringLiteral(" 0 "));
         },
         [] { return Cfg.Main.PingTimeOut == 60000 && Cfg.Main.RssRoundCount == 1; }},
        {"tray item 2", nullptr, nullptr, [](TDlgConf& d) { d.CmbTray->setCurrentIndex(2); },
         [] { return Cfg.Main.Tray == 2; }},
        {"typed tray text stores -1", nullptr, nullptr,
         [](TDlgConf& d) { d.CmbTray->setEditText(QStringLiteral("abc")); }, [] { return Cfg.Main.Tray == -1; }},
    });
}

// Fixes the order in which Apply tells the host to refresh its parts. Moving one of these calls in
// the dialog breaks this test even if each call is still made.
TEST_F(DlgConfTest, ApplyRunsTheLiveEffectsInOrder) {
    auto d = open();
    // Calls recorded while the dialog was opening are dropped, so that only those from Apply are
    // compared.
    host.calls.clear();
    d->ButApplyClick();
    const std::vector<std::string> want = {"menu", "animation", "paneA", "paneB", "skin", "paneC", "popup", "paneD", "tray"};
    std::vector<std::string> got;
    // Keeps the recorded order and skips calls that are not in the wanted list. A wanted call made
    // twice would appear twice in the result and fail the comparison.
    for (const auto& c : host.calls)
        if (std::find(want.begin(), want.end(), c) != want.end()) got.push_back(c);
    EXPECT_EQ(got, want);
    // All the changes are written by one save. This counter is not cleared above, so opening the
    // dialog must not save either.
    EXPECT_EQ(host.saves, 1);
}

// Apply stores the settings one after another and stops at the first edit it cannot read, without
// taking back what it has already stored. The test puts one change before the bad edit and one
// after it to pin down both halves of that rule.
TEST_F(DlgConfTest, NonNumberPingTimeOutStopsApplyWithAMessage) {
    auto d = open();
    d->EdtPingTimeOut->setText(QStringLiteral("12x"));
    d->TabMouse->EdtMouseScale->setValue(99);
    d->CmbMouseActD->setCurrentIndex(0);
    // OK stores in the same way but must not close the dialog when storing fails, hence the result
    // of 0 below.
    d->ButOKClick();
    EXPECT_FALSE(d->ApplyOk);
    EXPECT_EQ(d->result(), 0);
    // The dialog turns to the page with the bad edit, so the user can see what the message is
    // about.
    EXPECT_EQ(d->currentPage(), 13);
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(Cfg.Main.MouseScale, 99);  // stored before the failing edit
    EXPECT_EQ(Cfg.Main.PingTimeOut, 5000);
    EXPECT_EQ(Cfg.Frm_D.MouseAct, 1);  // after it: unchanged
}

// Complements the clamping rows: a number out of range is corrected silently, but a text that is
// no int is refused, with one message, and the old value stays.
TEST_F(DlgConfTest, NumberEditsThatHoldNoNumberAreRefusedWithAMessage) {
    struct Case {
        const char* what;
        // A pointer to a member of TDlgConf. It lets the table name an edit before any dialog
        // exists, and each pass applies it to the dialog it has just opened.
        QLineEdit* TDlgConf::*edit;
        const char* text;
        std::function<bool()> unchanged;
    };
    // "2.5" is refused and not rounded. "99999999999" does not fit an int, so it is refused too,
    // whereas 999999 fits and would be cut to 60000. The expected values 3 and 5000 hold through
    // all the cases because a refused edit is never stored.
    const std::vector<Case> cases = {
        {"workers of letters", &TDlgConf::EdtRssRoundCount, "abc", [] { return Cfg.Main.RssRoundCount == 3; }},
        {"workers empty", &TDlgConf::EdtRssRoundCount, "", [] { return Cfg.Main.RssRoundCount == 3; }},
        {"workers with a fraction", &TDlgConf::EdtRssRoundCount, "2.5", [] { return Cfg.Main.RssRoundCount == 3; }},
        {"ping time-out beyond int", &TDlgConf::EdtPingTimeOut, "99999999999",
         [] { return Cfg.Main.PingTimeOut == 5000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list of messages outlives each pass, so it is emptied for the count of one below to
        // belong to this case alone.
        boxes.texts.clear();
        auto d = open();
        ((*d).*(c.edit))->setText(QString::fromUtf8(c.text));
        // A valid change that comes after the number edits in the storing order. It shows whether
        // Apply really stopped.
        d->CmbTray->setCurrentIndex(2);
        d->ButOKClick();
        EXPECT_FALSE(d->ApplyOk);
        EXPECT_EQ(d->result(), 0);
        EXPECT_EQ(d->currentPage(), 13);
        EXPECT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(c.unchanged());
        EXPECT_EQ(Cfg.Main.Tray, 0);  // stored after the numbers: untouched
        // The refused OK left the dialog open, so it is cancelled before the next case opens
        // another.
        d->ButCanselClick();
    }
}

// Each page's help button opens a page that describes that page: one heading
// for each group of settings the page shows, and none for another page's.
TEST_F(DlgConfTest, EachPagesHelpDescribesTheSettingsOnThatPage) {
    auto d = open(0);
    std::string asked;
    // Takes the place of the real help display and notes the topic asked for. The lambda refers to
    // a local variable, so it must not stay installed after the test.
    setHelpTopicShower([&](const std::string& topic) { asked = topic; });
    std::set<std::string> topicsSeen;
    for (int page = 0; page < TDlgConf::kPageCount; ++page) {
        SCOPED_TRACE(page);
        d->selectPage(page);
        // Without this, a help button that does nothing would pass with the topic of the page
        // before.
        asked.clear();
        d->ButHelp->click();
        ASSERT_FALSE(asked.empty());
        // insert() reports false in its second value when the topic was already in the set,
        // meaning an earlier page had asked for it.
        EXPECT_TRUE(topicsSeen.insert(asked).second) << asked << " serves two pages";
        const std::string html = helpPageHtml(asked);
        ASSERT_FALSE(html.empty()) << asked;

        std::set<std::string> groups;
        // findChildren() searches all levels, so group boxes nested inside others need a heading
        // as well. Both sides are sets, so the order of the headings does not matter.
        for (const QGroupBox* box : d->PgcConfig->widget(page)->findChildren<QGroupBox*>())
            groups.insert(box->title().toStdString());
        std::set<std::string> headings;
        const QString text = QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size()));
        // The match is lazy, so two headings on one line stay separate. The dot does not match a
        // line break, so a heading has to stand on a single line to be found.
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("<h2>(.*?)</h2>")).globalMatch(text);
        while (it.hasNext()) headings.insert(it.next().captured(1).toStdString());
        EXPECT_EQ(headings, groups) << asked;

        // The title names the page as the tree does.
        const QRegularExpressionMatch h1 = QRegularExpression(QStringLiteral("<h1>(.*?)</h1>")).match(text);
        ASSERT_TRUE(h1.hasMatch()) << asked;
        // The title may hold more than the tree's caption but must contain it. This relies on
        // selectPage() moving the tree's current item along with the page.
        EXPECT_TRUE(h1.captured(1).contains(d->TreMenu->currentItem()->text(0))) << h1.captured(1).toStdString();
    }
    // Removes the lambda while the variable it refers to still exists.
    setHelpTopicShower({});
}

// The key lists show every column whole, the keys at the right included:
// no column runs past the list's right edge.
TEST_F(DlgConfTest, TheKeyListsShowEveryColumnWhole) {
    // A long caption and a long key, as the program's own commands have.
    FakeHost::Cmd longOne{"ActFileOutputDat", sj("ファイル(&F)"),
                          sj("アクティブなスレッドを2ch形式のdatファイルとして出力(&U)"),
                          host.keyOf(QKeySequence(QStringLiteral("Shift+Ctrl+Alt+O"))), 0, false};
    // Added before the dialog opens, so that the lists are filled with it. Short commands alone
    // would not put the column widths to the test.
    host.cmds.insert(host.cmds.begin(), longOne);
    auto d = open(11);
    d->show();
    // Lets the pending show and layout events run; the widths measured below depend on the
    // laid-out size.
    QCoreApplication::processEvents();
    for (QTreeWidget* list : {d->TabShortCut->LsvActionOld, d->TabShortCut->LsvActionNew}) {
        SCOPED_TRACE(list->objectName().toStdString());
        // In an empty list the width checks would prove nothing about the texts.
        ASSERT_GT(list->topLevelItemCount(), 0);
        // The header's length is the sum of its column widths. Kept within the viewport, it leaves
        // no column to be reached by scrolling sideways.
        EXPECT_LE(list->header()->length(), list->viewport()->width());
        // Column 0 is left out of this check, so it may be narrower than its text. The call goes
        // through QAbstractItemView because QTreeView makes sizeHintForColumn() protected.
        for (int column = 1; column < list->columnCount(); ++column)
            EXPECT_GE(list->columnWidth(column), static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column)) << column;
        // The alignment value also carries vertical flags, so the mask leaves just the horizontal
        // part to compare.
        EXPECT_EQ(list->headerItem()->textAlignment(3) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }
    d->ButCanselClick();
}
