// What the settings dialog's pages show of the settings when it opens, and
// what Apply gives back to them and to the windows that show them.
#include "dialogs/TDlgConf.h"
#include "platform/files/SecretStore.h"
#include "platform/desktop/WindowPlace.h"

#include "view/look/AviClip.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QStyle>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextEdit>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>

#include "shared/desktop/HelpTopics.h"
#include "dialogs/SettingsControls.h"
#include "dialogs/SettingsConversions.h"
#include "dialogs/keys/GesturePage.h"
#include "dialogs/keys/KeyBindingPage.h"
#include "dialogs/SettingsDialogHost.h"
#include "dialogs/TDlgConfParts.h"
#include "dialogs/SntpQuery.h"
#include "dialogs/SystemProxy.h"
#include "model/fetch/LoginService.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "platform/desktop/UiHooks.h"
#include "platform/jobs/Worker.h"
#include "shared/settings/AppEnvironment.h"
#include "shared/text/ColorHelpers.h"
#include "shared/files/FileHelpers.h"
#include "shared/desktop/MessageBox.h"
#include "shared/files/SafePath.h"
#include "shared/files/Scrambler.h"
#include "shared/files/Skin.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "view/look/WindowsLook.h"

namespace sc = settingsconv;
using namespace settingsui;
using namespace dlgconf;

// Offers the folders under SkinPath that look like skins and selects the one in use. FormShow
// calls it while filling page 4, and applyPages later hands the selected row's text to LoadSkin,
// so the row texts must stay plain folder names.
void TDlgConf::showSkinList() {
    CmbResSkin->clear();
    QStringList names;
    QDir skins(diskQ(Cfg.SkinPath));
    for (const QString& name : skins.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The reserved folder name is compared trimmed and in lower case, so "Module" is passed
        // over as well as "module". A dot anywhere in the name also rules a folder out, for
        // example "dark.old".
        if (name.contains(QLatin1Char('.')) || name.trimmed().toLower() == QLatin1String("module")) continue;
        const QDir d(skins.filePath(name));
        // Either spelling of the header file is enough to make a folder count as a skin; a folder
        // with neither is left out of the box.
        if (!d.exists(QStringLiteral("header.htm")) && !d.exists(QStringLiteral("header.html"))) continue;
        names << name;
    }
    // Sorting has to come before addItems: the position found in names below is used directly as
    // the row in the box, so both must have the same order.
    names.sort();
    CmbResSkin->addItems(names);
    // No row is selected when the setting is empty, and indexOf also gives -1 when the stored
    // skin's folder is gone or its name differs in case. applyPages turns that state into an empty
    // skin name.
    CmbResSkin->setCurrentIndex(Cfg.Skin.SelSkin.empty() ? -1 : names.indexOf(q(Cfg.Skin.SelSkin)));
}

// Fills the widgets page by page from Cfg and sets ShowDone at the end. It is the counterpart of
// applyPages: a setting stored there from a widget must be loaded here first, or Apply would
// overwrite it with whatever the widget happened to hold.
void TDlgConf::FormShow() {
    host_->setTrayMenuEnabled(false);
    TreMenu->expandAll();
    selectPage(Cfg.ConfPageIndex);

    // Page 0
    ChkShowMenu->setChecked(host_->menuBarVisible());
    {
        const std::string avi = std::string(trimView(Cfg.Main.AviFile));
        // A stored path that no longer leads to a file is shown as blank. Since applyPages accepts
        // a blank path, the next Apply then clears the setting too.
        EdtAviFile->setText(avi.empty() || fileExists(avi) ? q(avi) : QString());
    }
    EdtLogSize->setValue(Cfg.Frm_C.MaxLogSize);
    ChkAutoDelMsg->setChecked(Cfg.Frm_C.LogDeleteCheck);
    EdtTimeOut->setValue(Cfg.Main.TimeOut.get());
    EdtTimeDiffHour->setValue(Cfg.Main.TimeDiffHour);
    EdtTimeDiffMinute->setValue(Cfg.Main.TimeDiffMinute);
    ChkTimeDiffMinus->setChecked(Cfg.Main.TimeDiffMinus);
    // Page 1
    ChkOneOpen->setChecked(Cfg.Frm_A.OneOpen);
    showItem(CmbMouseActA, Cfg.Frm_A.MouseAct);
    ChkTreeLink->setChecked(Cfg.Frm_A.TreeLink);
    showItem(CmbStartBBSMode, Cfg.Main.StartBBSModeA);
    // The stored alignment is not the row number of the box. alignToItem converts it here and
    // itemToAlign converts it back in applyPages, so the two must stay inverse to each other.
    CmbBarAAlign->setCurrentIndex(sc::alignToItem(Cfg.Frm_A.BarAAlign));
    ChkShowTabCaption->setChecked(Cfg.Frm_A.ShowTabCaption);
    ChkTabMultiLineA->setChecked(Cfg.Frm_A.TabMultiLine);
    setPanelColor(PnlBkColor_A, Cfg.Frm_A.BkColor_A);
    // Page 2
    ChkNewTabOpenB->setChecked(Cfg.Frm_B.NewTabOpen);
    ChkTabAutoSizeB->setChecked(Cfg.Frm_B.TabAutoSize);
    showItem(CmbMouseActB, Cfg.Frm_B.MouseAct);
    {
        // One stored number holds both the sort column and its direction. It is split into a row,
        // a reverse mark and whether reversing is possible for that row; choiceToSort joins them
        // again on Apply.
        const sc::SortChoice c = sc::sortToChoice(Cfg.Frm_B.Sort);
        CmbSort->setCurrentIndex(c.item);
        ChkSortType->setChecked(c.reverse);
        ChkSortType->setEnabled(c.reverseEnabled);
    }
    ChkShowOldThread->setChecked(Cfg.Frm_B.ShowOldThread);
    ChkShowOldThreadNoStore->setChecked(Cfg.Frm_B.ShowOldThreadNoStore);
    // This choice refines the one above it, so it can be changed only while old threads are shown.
    // Its check mark is kept even when disabled, and applyPages stores it either way.
    ChkShowOldThreadNoStore->setEnabled(Cfg.Frm_B.ShowOldThread);
    // ThreadFont is a working copy. The sample panels are drawn from it, and Cfg.ThreadListFont
    // changes only when applyPages copies it back, so closing without Apply leaves the list's font
    // alone.
    ThreadFont = Cfg.ThreadListFont;
    showFontIn(PnlOdd, ThreadFont);
    showFontIn(PnlEven, ThreadFont);
    setPanelColor(PnlOdd, Cfg.Frm_B.ThreOddColor);
    setPanelColor(PnlEven, Cfg.Frm_B.ThreEvenColor);
    ChkTabPos_B->setChecked(Cfg.Frm_B.TabPos);
    // The three tab styles are rows 0 to 2. A stored 5 would show row 2 and a stored -1 row 0, and
    // Apply then saves the row shown.
    CmbTabStyleB->setCurrentIndex(sc::clampTo(Cfg.Frm_B.TabStyle, 0, 2));
    ChkTabMultiLineB->setChecked(Cfg.Frm_B.TabMultiLine);
    CmbBarBAlign->setCurrentIndex(sc::alignToItem(Cfg.Frm_B.BarBAlign));
    // Page 3
    ChkNewTabOpenC->setChecked(Cfg.Frm_C.NewTabOpen);
    ChkTabAutoSize->setChecked(Cfg.Frm_C.TabAutoSize);
    ChkSelTextMenu->setChecked(Cfg.Frm_C.SelTextMenu);
    ChkLastTabInfo->setChecked(Cfg.Frm_C.LastTabInfo);
    showItem(CmbScroll, Cfg.Frm_C.Scroll.get());
    showItem(CmbHtmlWriteType, Cfg.Frm_C.HtmlWriteType.get());
    showItem(CmbMailerBoot, Cfg.Frm_C.MailerBoot);
    EdtDL_Count->setValue(Cfg.Frm_C.DL_Count.get());
    // Page 4 (title logo and popup sample after page 5)
    CmbBarCAlign->setCurrentIndex(sc::alignToItem(Cfg.Frm_C.BarCAlign));
    ChkTabMultiLineC->setChecked(Cfg.Frm_C.TabMultiLine);
    ChkTabPos_C->setChecked(Cfg.Frm_C.TabPos);
    CmbTabStyleC->setCurrentIndex(sc::clampTo(Cfg.Frm_C.TabStyle, 0, 2));
    EdtHintVertical->setValue(Cfg.Frm_C.HintVertical);
    EdtHintHorizon->setValue(Cfg.Frm_C.HintHorizon);
    showSkinList();
    // Page 5
    EdtImageExt->setText(q(std::string(trimView(Cfg.HtmlHint.ImageExt))));
    showItem(CmbImageSameNameSave, Cfg.Frm_C.ImageSameNameSave);
    ChkImagePopup->setChecked(Cfg.Frm_C.ImagePopup);
    ChkHtmlHintSmallImage->setChecked(Cfg.HtmlHint.SmallImage);
    EdtImage_S->setValue(Cfg.HtmlHint.Image_Width_S);
    EdtImage_L->setValue(Cfg.HtmlHint.Image_Width_L);
    ChkImageThumbnail->setChecked(Cfg.Frm_C.ImageThumbnail);
    EdtImageThumbnailMax->setValue(Cfg.Frm_C.ImageThumbnailMax.get());
    EdtThumlistImageWidth->setValue(Cfg.Frm_C.ThumlistImageWidth);
    // Page 4, rest
    EdtTitle->setText(Cfg.Skin.TitleSkin.empty() ? diskQ(Cfg.SkinPath + "Title.html") : q(Cfg.Skin.TitleSkin));
    // The colour comes from the window that shows the hints, not from Cfg. It is kept in
    // PopupColor because the sample box carries it merely as style text, which applyPages could
    // not read back as a number.
    PopupColor = host_->hintWindowColor();
    // The stored number has red in its low byte, while a style sheet wants red first: 0x0000FF
    // becomes "#ff0000".
    MemPopup->setStyleSheet(QStringLiteral("background:%1").arg(windowsColorToQColor(PopupColor).name()));
    PopupFont = Cfg.HintFont;
    showFontIn(MemPopup, PopupFont);
    // Page 6
    ChkIme_Jp->setChecked(Cfg.Editer.Ime_Jp);
    {
        StringList lines;
        // A missing file and one that fails to load are treated alike: the memo is emptied, so
        // text from an earlier opening does not linger.
        if (fileExists(Cfg.ConfPath + "Linecopy.txt") && lines.loadFromFile(Cfg.ConfPath + "Linecopy.txt")) {
            QStringList shown;
            for (const std::string& l : lines.lines()) shown << q(l);
            MemLineCopy->setPlainText(shown.join(QLatin1Char('\n')));
        } else {
            MemLineCopy->clear();
        }
    }
    EdtHandleName->setText(q(Cfg.Editer.Name));
    EdtHandleMail->setText(q(Cfg.Editer.Mail));
    EdtRpMark->setText(q(Cfg.Editer.RpMark));
    showItem(CmbKakikomiSave, Cfg.Main.KakikomiSave);
    EdtKakikomiPass->setText(q(Cfg.Main.KakikomiPass));
    EdtEditEditer->setText(q(std::string(trimView(Cfg.Editer.Editer))));
    // Page 7
    EdtExecBrowser->setText(q(Cfg.Main.ExecBrowser));
    ChkZavelBrowser->setChecked(Cfg.Main.ZavelBrowser);
    // The path and its browse button matter when the built-in browser is off, so they are enabled
    // opposite to the check box. The path text itself stays in place and is saved in both states.
    EdtExecBrowser->setEnabled(!Cfg.Main.ZavelBrowser);
    ButExecBrowser->setEnabled(!Cfg.Main.ZavelBrowser);
    EdtExecBrowserRSS->setText(q(Cfg.Main.ExecBrowserRSS));
    ChkZavelBrowserRSS->setChecked(Cfg.Main.ZavelBrowserRSS);
    EdtExecBrowserRSS->setEnabled(!Cfg.Main.ZavelBrowserRSS);
    ButExecBrowserRSS->setEnabled(!Cfg.Main.ZavelBrowserRSS);
    ChkNewTabOpenRSS->setChecked(Cfg.Main.NewTabOpenRSS);
    // This one follows the check box directly, unlike the path above, because it applies to the
    // built-in browser.
    ChkNewTabOpenRSS->setEnabled(Cfg.Main.ZavelBrowserRSS);
    // A failure here leaves a message and does not stop the dialog: the list below is still filled
    // from whatever Proxies holds.
    if (!loadProxyList(Cfg.ConfPath + "Proxy.txt", Proxies))
        setMemo(QStringLiteral("Proxy.txt のパスワードを保管できませんでした。"));
    LsbProxy->clear();
    // Row 0 is the list's first line and stands for no proxy, so entry i sits in row i + 1. Code
    // that turns a row into an entry must subtract one.
    LsbProxy->addItem(q(Proxies.firstLine));
    for (const ProxyEntry& e : Proxies.entries) LsbProxy->addItem(q(storedProxyLine(e)));
    {
        // The settings in use are put into the form of a list entry so they can be compared field
        // by field. The port becomes text for this, 8080 turning into "8080".
        const ProxyEntry now{Cfg.Proxy.ProxyServ.get(), std::to_string(Cfg.Proxy.ProxyPort.get()),
                             Cfg.Proxy.ProxyUser.get(), Cfg.Proxy.ProxyPass.get()};
        int row = -1;
        if (trimView(now.server).empty()) row = 0;
        // The loop stops at the first entry that agrees in all four fields, and does not start
        // when a blank server has already chosen row 0. A match at i = 1 gives row 2; without a
        // match row stays -1 and nothing is selected.
        for (size_t i = 0; row < 0 && i < Proxies.entries.size(); ++i) {
            const ProxyEntry& e = Proxies.entries[i];
            if (e.server == now.server && e.port == now.port && e.user == now.user && e.password == now.password)
                row = static_cast<int>(i) + 1;
        }
        LsbProxy->setCurrentRow(row);
        // Neither the first line nor an empty selection can be deleted, hence the test for a row
        // above 0.
        ButProxyDel->setEnabled(row > 0);
    }
    ChkProxyWrite->setChecked(Cfg.Proxy.ProxyWrite.get());
    ChkProxyRead->setChecked(Cfg.Proxy.ProxyRead.get());
    // The fields are filled from Cfg after the row has been selected, so they show the proxy in
    // use even when it matches no entry of the list.
    EdtProxyServ->setText(q(Cfg.Proxy.ProxyServ.get()));
    EdtProxyPort->setText(QString::number(Cfg.Proxy.ProxyPort.get()));
    EdtProxyUser->setText(q(Cfg.Proxy.ProxyUser.get()));
    EdtProxyPass->setText(q(Cfg.Proxy.ProxyPass.get()));
    EdtBroCraURL->setText(q(Cfg.Main.BroCraURL));
    // Page 8
    CmbBBS->clear();
    if (Cfg.Ch2Obj) {
        for (auto& net : Cfg.Ch2Obj->NetList) CmbBBS->addItem(q(net->Name));
        // The current site is looked up by its shown name. CmbBBSChange is then called directly,
        // because the login fields that applyPages reads for this site are not set anywhere else
        // in FormShow.
        if (Cfg.Ch2Obj->CurrentNet) CmbBBS->setCurrentIndex(CmbBBS->findText(q(Cfg.Ch2Obj->CurrentNet->Name)));
        CmbBBSChange();
    }
    // The category rows get 5 pixels more than the tree's own row height,
    // so the short list reads as a menu.
    if (!nodes_.empty() && !nodes_[0]->sizeHint(0).isValid()) {
        const int base = TreMenu->sizeHintForRow(0);
        // A hint counts only with both sides; the width is the text's.
        for (QTreeWidgetItem* node : nodes_)
            node->setSizeHint(0, QSize(TreMenu->fontMetrics().horizontalAdvance(node->text(0)) + 8, base + 5));
    }
    // Page 9
    EdtSound->setText(q(Cfg.Main.BRSoundFN.get()));
    showItem(CmbMobileType, Cfg.Main.MobileType);
    EdtMobileMail->setText(q(Cfg.Main.MobileMail));
    EdtMobileSMTP->setText(q(Cfg.Main.MobileSMTP));
    EdtMobileFrom->setText(q(Cfg.Main.MobileFrom));
    EdtMobilePort->setText(QString::number(Cfg.Main.MobilePort));
    ChkMobileLogin->setChecked(Cfg.Main.MobileLogin);
    // With login off, the name and password become read-only instead of disabled, and take the
    // button colour to look inactive. Their text remains and is still stored on Apply.
    for (QLineEdit* e : {EdtMobileName, EdtMobilePass}) {
        e->setReadOnly(!Cfg.Main.MobileLogin);
        e->setBackgroundRole(Cfg.Main.MobileLogin ? QPalette::Base : QPalette::Button);
    }
    EdtMobileName->setText(q(Cfg.Main.MobileName));
    EdtMobilePass->setText(q(Cfg.Main.MobilePass));
    EdtRenewSound->setText(q(Cfg.Main.RenewSoundFN));
    showItem(CmbRenewActive, Cfg.Main.RenewActive);
    // Page 10
    EdtNTPServer->setText(q(Cfg.NTP.Server));
    EdtNTPSound->setText(q(Cfg.NTP.Sound));
    // Page 12
    TabMouse->ChkWheelTabChange->setChecked(Cfg.Main.WheelTabChange);
    TabMouse->ChkMouseGestureMode->setChecked(Cfg.Main.MouseGestureMode);
    TabMouse->EdtMouseScale->setValue(Cfg.Main.MouseScale);
    // Page 13
    EdtEditer->setText(q(Cfg.Main.Editer));
    ChkAutoUpdate->setChecked(Cfg.Main.AutoUpdate);
    ChkInfomation->setChecked(Cfg.Main.Infomation);
    ChkPingCheck->setChecked(Cfg.Main.PingCheck);
    EdtPingTimeOut->setText(QString::number(Cfg.Main.PingTimeOut));
    EdtPingTimeOut->setEnabled(Cfg.Main.PingCheck);
    EdtRssRoundCount->setText(QString::number(Cfg.Main.RssRoundCount));
    showItem(CmbMouseActD, Cfg.Frm_D.MouseAct);
    setPanelColor(PnlBkBoardBM, Cfg.Frm_D.BkColor);
    // A value outside 0 to 2 is shown as empty text rather than moved to the nearest item, so
    // applyTrayText can turn it back into -1. This relies on the box being editable, as
    // setEditText does nothing on one that is not.
    if (Cfg.Main.Tray >= 0 && Cfg.Main.Tray <= 2) CmbTray->setCurrentIndex(Cfg.Main.Tray);
    else CmbTray->setEditText(QString());
    ChkStartTabRestore->setChecked(Cfg.Main.StartTabRestore);
    ChkStartTabRestoreBsc->setChecked(Cfg.Main.StartTabRestoreBsc);
    ChkStartTabRestoreBsc->setEnabled(Cfg.Main.StartTabRestore);

    host_->emptyBookmarkTrees();
    // Set after the last widget has its value, so code that tests the flag can tell the filling of
    // the pages from a change made by the user.
    ShowDone = true;
}

// Stores the widgets in Cfg and tells the host page by page, so each page takes effect as it is
// reached. It returns false when a number on page 13 cannot be read; everything before that point
// is then already applied, while the settings of pane D and the tray are not. Failed file writes
// just leave a message and do not change the result.
bool TDlgConf::applyPages() {
    // Page 0
    Cfg.Main.ShowMenu = ChkShowMenu->isChecked();
    host_->applyMenuBar(Cfg.Main.ShowMenu);
    {
        const std::string avi = trimmed(EdtAviFile->text());
        // A path that leads to no file is ignored: the old animation stays set and the typed text
        // stays in the box. An empty path is accepted and means no animation file.
        if (avi.empty() || fileExists(avi)) {
            Cfg.Main.AviFile = avi;
            host_->applyBusyAnimation(avi);
        }
    }
    // The limit is applied before the value is narrowed to 16 bits, so the cast cannot change it:
    // 1200 is stored as 999.
    Cfg.Frm_C.MaxLogSize = static_cast<int16_t>(sc::clampTo(EdtLogSize->value(), 0, 999));
    Cfg.Frm_C.LogDeleteCheck = ChkAutoDelMsg->isChecked();
    Cfg.Main.TimeOut = sc::clampTo(EdtTimeOut->value(), 5, 60);
    Cfg.Main.TimeDiffMinus = ChkTimeDiffMinus->isChecked();
    Cfg.Main.TimeDiffHour = sc::clampTo(EdtTimeDiffHour->value(), 0, 12);
    Cfg.Main.TimeDiffMinute = sc::clampTo(EdtTimeDiffMinute->value(), 0, 59);
    // Page 1
    Cfg.Frm_A.OneOpen = ChkOneOpen->isChecked();
    Cfg.Frm_A.MouseAct = CmbMouseActA->currentIndex();
    Cfg.Frm_A.TreeLink = ChkTreeLink->isChecked();
    Cfg.Main.StartBBSModeA = CmbStartBBSMode->currentIndex();
    Cfg.Frm_A.BarAAlign = sc::itemToAlign(CmbBarAAlign->currentIndex());
    Cfg.Frm_A.ShowTabCaption = ChkShowTabCaption->isChecked();
    Cfg.Frm_A.TabMultiLine = ChkTabMultiLineA->isChecked();
    Cfg.Frm_A.BkColor_A = panelColor(PnlBkColor_A);
    // The host call carries no values, so it has to follow the last pane A setting. The calls for
    // the other panes are placed by the same rule.
    host_->applyPaneA();
    // Page 2
    Cfg.Frm_B.NewTabOpen = ChkNewTabOpenB->isChecked();
    Cfg.Frm_B.TabAutoSize = ChkTabAutoSizeB->isChecked();
    Cfg.Frm_B.MouseAct = CmbMouseActB->currentIndex();
    // A check mark left in a disabled box must not count, so the direction is taken only when the
    // chosen sort allows reversing.
    Cfg.Frm_B.Sort = sc::choiceToSort(CmbSort->currentIndex(), ChkSortType->isEnabled() && ChkSortType->isChecked());
    Cfg.Frm_B.ShowOldThread = ChkShowOldThread->isChecked();
    Cfg.Frm_B.ShowOldThreadNoStore = ChkShowOldThreadNoStore->isChecked();
    Cfg.ThreadListFont = ThreadFont;
    Cfg.Frm_B.ThreOddColor = panelColor(PnlOdd);
    Cfg.Frm_B.ThreEvenColor = panelColor(PnlEven);
    Cfg.Frm_B.TabPos = ChkTabPos_B->isChecked();
    Cfg.Frm_B.TabStyle = CmbTabStyleB->currentIndex();
    Cfg.Frm_B.TabMultiLine = ChkTabMultiLineB->isChecked();
    Cfg.Frm_B.BarBAlign = sc::itemToAlign(CmbBarBAlign->currentIndex());
    // Without a named theme, the line colours chosen here also become the theme colours of the
    // list. A named theme keeps its own. This comes before applyPaneB so that the pane is
    // refreshed with both sets in agreement.
    if (Cfg.Theme.ThemeName.empty()) {
        Cfg.ThemeColors.FormB.LineOddColor = Cfg.Frm_B.ThreOddColor;
        Cfg.ThemeColors.FormB.LineEvenColor = Cfg.Frm_B.ThreEvenColor;
    }
    host_->applyPaneB();
    // Page 3
    Cfg.Frm_C.NewTabOpen = ChkNewTabOpenC->isChecked();
    Cfg.Frm_C.TabAutoSize = ChkTabAutoSize->isChecked();
    Cfg.Frm_C.SelTextMenu = ChkSelTextMenu->isChecked();
    Cfg.Frm_C.LastTabInfo = ChkLastTabInfo->isChecked();
    Cfg.Frm_C.Scroll = CmbScroll->currentIndex();
    Cfg.Frm_C.HtmlWriteType = CmbHtmlWriteType->currentIndex();
    Cfg.Frm_C.MailerBoot = CmbMailerBoot->currentIndex();
    Cfg.Frm_C.DL_Count = sc::clampTo(EdtDL_Count->value(), 1, 1000);
    // Page 4, first part
    LoadSkin(CmbResSkin->currentIndex() < 0 ? std::string() : s(CmbResSkin->currentText()));
    host_->applySkin();
    Cfg.Skin.TitleSkin = s(EdtTitle->text());
    Cfg.Frm_C.BarCAlign = sc::itemToAlign(CmbBarCAlign->currentIndex());
    host_->applyPaneCToolBar();
    Cfg.Frm_C.TabMultiLine = ChkTabMultiLineC->isChecked();
    Cfg.Frm_C.TabPos = ChkTabPos_C->isChecked();
    Cfg.Frm_C.TabStyle = CmbTabStyleC->currentIndex();
    // The offsets may be negative, placing the popup on either side of its origin; -150 is stored
    // as -100.
    Cfg.Frm_C.HintVertical = sc::clampTo(EdtHintVertical->value(), -100, 100);
    Cfg.Frm_C.HintHorizon = sc::clampTo(EdtHintHorizon->value(), -100, 100);
    // Page 5
    Cfg.HtmlHint.ImageExt = sc::normaliseImageExt(s(EdtImageExt->text()));
    Cfg.Frm_C.ImageSameNameSave = CmbImageSameNameSave->currentIndex();
    Cfg.Frm_C.ImagePopup = ChkImagePopup->isChecked();
    Cfg.HtmlHint.SmallImage = ChkHtmlHintSmallImage->isChecked();
    Cfg.HtmlHint.Image_Width_S = sc::clampTo(EdtImage_S->value(), 0, 1000);
    Cfg.HtmlHint.Image_Width_L = sc::clampTo(EdtImage_L->value(), 0, 1000);
    Cfg.Frm_C.ImageThumbnail = ChkImageThumbnail->isChecked();
    // The same option exists as a checkable command, whose mark must be set here to stay in step
    // with the setting. The two other setCommandChecked calls serve the same purpose.
    host_->setCommandChecked("ActThreadImageThumbnail", Cfg.Frm_C.ImageThumbnail);
    Cfg.Frm_C.ImageThumbnailMax = sc::clampTo(EdtImageThumbnailMax->value(), 0, 999);
    Cfg.Frm_C.ThumlistImageWidth = sc::clampTo(EdtThumlistImageWidth->value(), 0, 1000);
    // Page 4, second part
    Cfg.Frm_C.HintBack_Cl = PopupColor;
    Cfg.HintBackHtmlColor = ColorToHtml(PopupColor);
    Cfg.HintFont = PopupFont;
    Cfg.HintFontHtmlColor = ColorToHtml(PopupFont.Color);
    host_->applyPopup();
    // Page 6
    Cfg.Editer.Ime_Jp = ChkIme_Jp->isChecked();
    {
        StringList lines;
        const QString text = MemLineCopy->toPlainText();
        // Splitting an empty text gives one empty string, which would write a blank line into the
        // file. The test keeps an empty memo an empty list; "a" and "b" on two rows give two
        // lines.
        if (!text.isEmpty())
            for (const QString& l : text.split(QLatin1Char('\n'))) lines.add(s(l));
        if (!lines.saveToFile(Cfg.ConfPath + "Linecopy.txt"))
            setMemo(QStringLiteral("Linecopy.txt を書き込めませんでした。"));
    }
    Cfg.Editer.Name = s(EdtHandleName->text());
    Cfg.Editer.Mail = s(EdtHandleMail->text());
    Cfg.Editer.RpMark = s(EdtRpMark->text());
    Cfg.Main.KakikomiSave = CmbKakikomiSave->currentIndex();
    Cfg.Main.KakikomiPass = trimmed(EdtKakikomiPass->text());
    // Runs when a password is set and the plain posting log exists. It uses the password just
    // stored above, so that assignment must come first. The result goes to a file of its own name,
    // beside the plain log.
    if (!Cfg.Main.KakikomiPass.empty() && fileExists(Cfg.ConfPath + "kakikomi.txt"))
        ScrambleFile(Cfg.ConfPath + "kakikomi.txt", Cfg.ConfPath + kScrambledPostingLogFile, Cfg.Main.KakikomiPass);
    Cfg.Editer.Editer = trimmed(EdtEditEditer->text());
    // Page 7
    Cfg.Main.ExecBrowser = s(EdtExecBrowser->text());
    Cfg.Main.ZavelBrowser = ChkZavelBrowser->isChecked();
    host_->setCommandChecked("ActCtrlZavelBrowser", Cfg.Main.ZavelBrowser);
    Cfg.Main.ExecBrowserRSS = s(EdtExecBrowserRSS->text());
    Cfg.Main.ZavelBrowserRSS = ChkZavelBrowserRSS->isChecked();
    Cfg.Main.NewTabOpenRSS = ChkNewTabOpenRSS->isChecked();
    // The file is written from Proxies, not from the rows of the list box, so an added or deleted
    // row is saved only if Proxies was changed along with it.
    if (!saveProxyList(Cfg.ConfPath + "Proxy.txt", Proxies))
        setMemo(QStringLiteral("Proxy.txt を書き込めませんでした。"));
    Cfg.Proxy.ProxyWrite = ChkProxyWrite->isChecked();
    Cfg.Proxy.ProxyRead = ChkProxyRead->isChecked();
    Cfg.Proxy.ProxyServ = s(EdtProxyServ->text());
    {
        bool number = false;
        // The second argument reports whether the text was a number. If it was not, the box is set
        // to 0 so that the unusable text does not stay on view.
        Cfg.Proxy.ProxyPort = sc::proxyPortOf(s(EdtProxyPort->text()), number);
        if (!number) EdtProxyPort->setText(QStringLiteral("0"));
    }
    Cfg.Proxy.ProxyUser = trimmed(EdtProxyUser->text());
    Cfg.Proxy.ProxyPass = trimmed(EdtProxyPass->text());
    // Takes no arguments, so it is called once server, port, user and password are all stored; any
    // earlier and it could mix old and new values.
    ApplyProxySettings();
    Cfg.Main.BroCraURL = trimmed(EdtBroCraURL->text());
    // Page 8
    if (Cfg.Ch2Obj) {
        const std::string caption = s(CmbBBS->currentText());
        for (auto& net : Cfg.Ch2Obj->NetList) {
            // Just the site named in the box is saved, and the loop ends at the first match. If
            // two sites had the same name, the later one would not be reached.
            if (net->Name != caption) continue;
            net->Login = ChkLogin->isChecked();
            net->UserID = trimmed(EdtEntryID->text());
            net->Password = trimmed(EdtEntryPass->text());
            // A failed write leaves a message, but the login state is still handed to the host, so
            // the change holds for the running program.
            if (!net->SaveNetIni()) setMemo(QStringLiteral("Net.ini を書き込めませんでした。"));
            host_->applyLogin(*net);
            if (!net->Login) MakeUserAgent();
            break;
        }
    }
    // Page 9
    Cfg.Main.BRSoundFN = trimmed(EdtSound->text());
    Cfg.Main.MobileType = CmbMobileType->currentIndex();
    Cfg.Main.MobileMail = trimmed(EdtMobileMail->text());
    Cfg.Main.MobileSMTP = trimmed(EdtMobileSMTP->text());
    Cfg.Main.MobileFrom = trimmed(EdtMobileFrom->text());
    Cfg.Main.MobilePort = sc::mobilePortOf(s(EdtMobilePort->text()));
    Cfg.Main.MobileLogin = ChkMobileLogin->isChecked();
    Cfg.Main.MobileName = trimmed(EdtMobileName->text());
    Cfg.Main.MobilePass = trimmed(EdtMobilePass->text());
    Cfg.Main.RenewSoundFN = trimmed(EdtRenewSound->text());
    Cfg.Main.RenewActive = CmbRenewActive->currentIndex();
    // Page 10
    Cfg.NTP.Server = trimmed(EdtNTPServer->text());
    Cfg.NTP.Sound = trimmed(EdtNTPSound->text());
    // Page 11
    if (!host_->saveKeys()) setMemo(QStringLiteral("ShortCut.ini を書き込めませんでした。"));
    // Page 12
    Cfg.Main.MouseGestureMode = TabMouse->ChkMouseGestureMode->isChecked();
    host_->setCommandChecked("ActCtrlMouseGestureMode", Cfg.Main.MouseGestureMode);
    Cfg.Main.MouseScale = sc::clampTo(TabMouse->EdtMouseScale->value(), 10, 500);
    // Page 13
    Cfg.Main.Editer = trimmed(EdtEditer->text());
    Cfg.Main.StartTabRestore = ChkStartTabRestore->isChecked();
    Cfg.Main.StartTabRestoreBsc = ChkStartTabRestoreBsc->isChecked();
    Cfg.Main.AutoUpdate = ChkAutoUpdate->isChecked();
    Cfg.Main.Infomation = ChkInfomation->isChecked();
    Cfg.Main.WheelTabChange = TabMouse->ChkWheelTabChange->isChecked();
    Cfg.Main.PingCheck = ChkPingCheck->isChecked();
    {
        // A number that is no whole number stops here, as a conversion
        // error would: what was stored before stays stored.
        int v = 0;
        // The page is opened before the message so the user can see which field is meant, and the
        // focus is set after the message has been closed. Text such as "abc" ends here; a number
        // outside the range does not, as it is limited below.
        if (!sc::parseWholeNumber(trimmed(EdtPingTimeOut->text()), v)) {
            selectPage(13);
            ShowMessageBox("", utf8ToSjis("TimeOut時間(ms) には整数を入力して下さい。"));
            EdtPingTimeOut->setFocus();
            return false;
        }
        // The limited value is written back to the field, so the user sees what was really stored:
        // 50 becomes 100 and 70000 becomes 60000.
        Cfg.Main.PingTimeOut = sc::clampTo(v, 100, 60000);
        EdtPingTimeOut->setText(QString::number(Cfg.Main.PingTimeOut));
        // By now the ping time is already stored, so a bad count here stops Apply without undoing
        // it.
        if (!sc::parseWholeNumber(trimmed(EdtRssRoundCount->text()), v)) {
            selectPage(13);
            ShowMessageBox("", utf8ToSjis("同時チェック数 には整数を入力して下さい。"));
            EdtRssRoundCount->setFocus();
            return false;
        }
        Cfg.Main.RssRoundCount = sc::clampTo(v, 1, 10);
        EdtRssRoundCount->setText(QString::number(Cfg.Main.RssRoundCount));
    }
    Cfg.Frm_D.MouseAct = CmbMouseActD->currentIndex();
    Cfg.Frm_D.BkColor = panelColor(PnlBkBoardBM);
    host_->applyPaneD();
    applyTrayText();
    return true;
}

// Turns the text of the tray box into a mode and passes it to the host. The mode is the position
// in kTrayItems, so reordering those texts would change the meaning of stored settings.
void TDlgConf::applyTrayText() {
    // The text is read instead of the current row, because setting the edit text does not move the
    // row: after FormShow has blanked the box, the row could still say 0.
    const QString text = CmbTray->currentText();
    // Stays -1 when the text equals none of the three items, which is the state FormShow shows as
    // an empty box. The last item gives 2.
    int mode = -1;
    for (int i = 0; i < 3; ++i)
        if (text == QString::fromUtf8(kTrayItems[i])) mode = i;
    Cfg.Main.Tray = mode;
    host_->applyTray(mode);
}
