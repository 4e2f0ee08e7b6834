// The main window's thread commands: they act on the active tab of the
// thread-viewer pane, the thread it shows or, for a web tab, its page.
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>

#include <memory>

#include "mainwin/commands/Commands.h"
#include "platform/desktop/DesktopInput.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/window/TFrmMain.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ModelUi.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/text/Sjis.h"
#include "platform/net/SmtpMail.h"
#include "platform/jobs/Worker.h"
#include "shared/text/Jconvert.h"
#include "shared/desktop/MessageBox.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "view/browser/Browser.h"
#include "view/browser/BrowserHelpers.h"
#include "view/thread/TDlgExtract.h"
#include "view/thread/TFrmC.h"

namespace {




// Sends one mail on its own thread and reports the outcome on the main
// thread; it frees itself afterwards.
class MobileMailWorker : public Worker {
public:
    explicit MobileMailWorker(SmtpMail mail) : mail_(std::move(mail)) {}
    ~MobileMailWorker() override {
        // The thread works on mail_ and result while it runs, so the wait has to happen here: by
        // the time a base class destructor ran, both members would already be destroyed.
        terminate();
        waitFor(-1);
    }
    // Written by execute() on the worker's thread and read by the onTerminate callback that
    // ActThreadMobileExecute sets; it holds no outcome before sending has ended.
    SmtpResult result;

protected:
    void execute() override { result = SendSmtpMail(mail_); }

private:
    SmtpMail mail_;
};

// Turns the result into a status text and, for a failure, a message box. The status text is set
// before the box opens, so it no longer says that the mail is being sent while the box is up.
void reportMobileMail(const SmtpResult& r) {
    switch (r.kind) {
    case SmtpResult::Sent:
        SetStatusText(sj("携帯にURLを送信しました。"), StatusPaneMain, 0, true);
        return;
    case SmtpResult::NoConnection:
        SetStatusText(sj("携帯への送信に失敗しました。"), StatusPaneMain, 0, true);
        ShowMessageBox("Zavel2", sj("接続していません。"));
        return;
    default:
        SetStatusText(sj("携帯への送信に失敗しました。"), StatusPaneMain, 0, true);
        ShowMessageBox("", sj("携帯への送信に失敗しました。\n") + r.error);
        return;
    }
}

}  // namespace

// A thread takes precedence over the page: the browser's own address is used only when the active
// tab shows no thread.
void MainCommands::ActThreadBrowserExecute() {
    if (TCh2Thread* t = activeThread()) {
        OpenUrlInBrowser(t->GetUrl(0, true));
    } else if (Browser* browser = w_.PaneC->GetActiveBrowser()) {
        OpenUrlInBrowser(browser->locationUrl());
    }
}

void MainCommands::ActThreadUpExecute() {
    Browser* browser = w_.PaneC->GetActiveBrowser();
    if (!browser || activeThread()) return;
    std::string url = browser->locationUrl();
    if (url.find("file://") != std::string::npos && url.find("/info2.html") != std::string::npos) return;
    if (!url.empty() && url.back() == '/') url.pop_back();
    const size_t slash = url.rfind('/');
    if (slash == std::string::npos) return;
    browser->navigate(url.substr(0, slash + 1));
}

void MainCommands::ActThreadReShowExecute() {
    if (TCh2Thread* t = activeThread()) t->ReShow(0);
}

void MainCommands::ActThreadRenewExecute() {
    if (TCh2Thread* t = activeThread()) {
        t->Renew(0, 0);
        return;
    }
    Browser* browser = w_.PaneC->GetActiveBrowser();
    if (!browser) return;
    // In lower case the test below matches however the address is written. The local info page
    // goes through its own command instead of a plain reload.
    const std::string url = sjisToLowerAscii(browser->locationUrl());
    if (url.find("file:///") != std::string::npos && url.find("info2.html") != std::string::npos)
        run("ActHelpInfo");
    else
        browser->reloadPage();
}

void MainCommands::ActThreadRegetExecute() {
    if (TCh2Thread* t = activeThread()) t->Reget();
}

void MainCommands::ActThreadUrlCopyExecute() {
    if (TCh2Thread* t = activeThread()) copyToClipboard(t->GetUrl(0, true));
}

void MainCommands::ActThreadTitleCopyExecute() {
    if (TCh2Thread* t = activeThread()) copyToClipboard(t->Title);
}

void MainCommands::ActThreadUrlCopyEXExecute() {
    if (TCh2Thread* t = activeThread()) copyToClipboard(t->Title + "\r\n" + t->GetUrl(0, true));
}

void MainCommands::ActThreadSaveExecute() {
    TCh2Thread* t = activeThread();
    if (!t) return;
    if (!t->SaveLog()) {
        // The path is a name on disk and is converted before it is joined to the Shift_JIS
        // message; without that the text would mix two encodings.
        ShowMessageBox("", sj("ログを保存出来ませんでした。\n") + diskNameToSjis(t->LogFilePath()));
        return;
    }
    SetStatusText(sj("ログを保存しました。") + diskNameToSjis(t->LogFilePath()), StatusPaneMain, 0, false);
}

void MainCommands::ActThreadFrontpageExecute() {
    const int n = w_.PaneC->pageCount();
    if (n < 2) return;
    // Adding n before the subtraction keeps the operand of % from going negative at tab 0: with 3
    // tabs, (0 + 3 - 1) % 3 = 2, the last tab.
    w_.PaneC->page((w_.PaneC->activePageIndex() + n - 1) % n)->activate();
    // The caption, the title bar and the commands follow the tab shown.
    w_.PaneC->PgcChange();
}

void MainCommands::ActThreadNextpageExecute() {
    const int n = w_.PaneC->pageCount();
    if (n < 2) return;
    // Wraps the other way: with 3 tabs, tab 2 gives (2 + 1) % 3 = 0. PgcChange follows the
    // activation here for the same reason as in ActThreadFrontpageExecute.
    w_.PaneC->page((w_.PaneC->activePageIndex() + 1) % n)->activate();
    w_.PaneC->PgcChange();
}

void MainCommands::ActThreadPageCloseExecute() {
    if (w_.PaneC->pageCount() > 0) w_.PaneC->CloseThreadTab(-1);
}

void MainCommands::ActThreadPageDeleteCloseExecute() {
    run("ActThreadLogDalete");
    run("ActThreadPageClose");
}

void MainCommands::ActThreadPageCloseOtherExecute() {
    TFrmC* c = w_.PaneC;
    const int active = c->activePageIndex();
    if (active < 0) return;
    // The tab to keep is remembered by pointer, because its index drops each time a tab before it
    // closes.
    ThreadBrowserTab* keep = c->page(active);
    // Going from the last tab to the first, a closed tab shifts only indexes the loop has already
    // passed.
    for (int i = c->pageCount() - 1; i >= 0; --i)
        if (c->page(i) != keep) c->CloseThreadTab(i);
}

// With keepInfoTab false, LastTabInfo is switched off just while the tabs close and then gets the
// reader's value back. The setting is global, so a new exit between the two assignments would
// leave it changed.
void MainCommands::closeAllThreadTabs(bool keepInfoTab) {
    TFrmC* c = w_.PaneC;
    const bool infoTab = Cfg.Frm_C.LastTabInfo;
    if (!keepInfoTab) Cfg.Frm_C.LastTabInfo = false;
    for (int i = c->pageCount() - 1; i >= 0; --i) c->CloseThreadTab(i);
    Cfg.Frm_C.LastTabInfo = infoTab;
}

void MainCommands::ActThreadPageCloseAllExecute() { closeAllThreadTabs(true); }

void MainCommands::ActThreadLogDaleteExecute() {
    TCh2Thread* t = activeThread();
    // A busy thread keeps its log, and so does one without a log path; neither case gives a
    // message.
    if (!t || ThreadBusy(*t) || !Ch2Obj) return;
    const std::string path = t->LogFilePath();
    if (path.empty()) return;
    if (Ch2Obj->DeleteLog(path, t->DatUrl, 0) == 2) ShowMessageBox("", sj("既得スレッド情報から見つかりませんでした。"));
}

void MainCommands::ActThreadScrollExecute() {
    TCh2Thread* t = activeThread();
    Browser* browser = w_.PaneC->GetActiveBrowser();
    if (!t || !browser) return;
    if (ctrlHeld())
        KeepBrowserReadingPlace(browser, *t);
    else
        SetBrowserReadingPlace(browser, *t);
}

void MainCommands::ActThreadGoNoExecute() {
    Browser* browser = w_.PaneC->GetActiveBrowser();
    if (!browser || !activeThread()) return;
    std::string number;
    // A cancelled dialog and an empty answer both end the command without moving the page.
    if (!askText(kDefaultMessageCaption, sj("移動先のレス番号"), number) || number.empty()) return;
    ScrollToAnchor(browser, number);
    FocusBrowser(browser);
}

void MainCommands::ActThreadSetBookmarkExecute() {
    if (TCh2Thread* t = activeThread(); t && Ch2Obj) Ch2Obj->ToggleBookmark(t, 0);
}

void MainCommands::ActThreadSetStoreExecute() {
    if (TCh2Thread* t = activeThread(); t && Ch2Obj) Ch2Obj->ToggleBookmark(t, 1);
}

void MainCommands::ActThreadAutoRenewModeExecute() {
    // The mark tells whether the timer runs now (the state update keeps it).
    if (TCh2Thread* t = activeThread()) t->SetAutoRenew(checked("ActThreadAutoRenewMode"));
}

void MainCommands::ActThreadRockExecute() {
    const int active = w_.PaneC->activePageIndex();
    ThreadBrowserTab* tab = active >= 0 ? w_.PaneC->page(active) : nullptr;
    if (!tab) return;
    // A tab with an image other than Locked becomes Locked, and unlocking gives Normal, not the
    // image the tab had before it was locked.
    tab->setTabImage(tab->tabImage() == ThreadTabImage::Locked ? ThreadTabImage::Normal : ThreadTabImage::Locked);
}

void MainCommands::ActThreadImageThumbnailExecute() { Cfg.Frm_C.ImageThumbnail = checked("ActThreadImageThumbnail"); }

void MainCommands::ActThreadBackExecute() {
    // The history of a web tab; a thread tab has none to walk.
    Browser* browser = w_.PaneC->GetActiveBrowser();
    if (browser && !activeThread() && !browser->tag()) browser->goBack();
}

void MainCommands::ActThreadForwardExecute() {
    Browser* browser = w_.PaneC->GetActiveBrowser();
    if (browser && !activeThread() && !browser->tag()) browser->goForward();
}

void MainCommands::ActThreadExtractExecute() {
    TCh2Thread* t = activeThread();
    if (!t) return;
    // Set before the dialog is built, so that a mode left by an earlier extraction does not carry
    // over into this one.
    Cfg.ExtractMode = -1;
    TDlgExtract dlg(&w_, t);
    // The criteria hold for the one showing that follows.
    if (ExecExtractDialog(dlg) == QDialog::Accepted) t->ReShow(0);
}

void MainCommands::ActThreadAutoRenewConfExecute() {
    // The interval dialog belongs to the window host, which says whether it
    // is there.
    TCh2Thread* t = activeThread();
    if (ModelUiHost* host = modelUiHost(); t && host) host->showAutoRenewDialog(*t);
}

void MainCommands::ActThreadMemoExecute() {
    // The check mark follows the panel in the state update.
    TFrmC* c = w_.PaneC;
    // The panel is toggled from its actual state, and only while the pane is visible and has a
    // tab.
    if (!w_.FrmC->isVisible() || c->pageCount() == 0) return;
    c->ShowMemoPanel(!c->memoPanelShowing());
}
void MainCommands::ActThreadImageThumbnailListExecute() {
    TFrmC* c = w_.PaneC;
    if (!w_.FrmC->isVisible() || c->pageCount() == 0) return;
    c->ShowThumbnailList(!c->thumbnailListShowing());
}

// Mails the active thread's title and address. The three required settings are checked first, each
// with its own message, then the thread; the mail itself is sent by a MobileMailWorker, so the
// window does not wait for the server.
void MainCommands::ActThreadMobileExecute() {
    const MainSettings& m = Cfg.Main;
    const char* setUp = "\n設定 - 機能 で設定して下さい。";
    if (trimText(m.MobileMail).empty()) {
        ShowMessageBox("", sj("携帯メールアドレスが設定されていません。") + sj(setUp));
        return;
    }
    if (trimText(m.MobileSMTP).empty()) {
        ShowMessageBox("", sj("SMTPサーバーが設定されていません。") + sj(setUp));
        return;
    }
    if (trimText(m.MobileFrom).empty()) {
        ShowMessageBox("", sj("送信元アドレスが設定されていません。") + sj(setUp));
        return;
    }
    TCh2Thread* t = activeThread();
    if (!t) return;
    // The order of the tests matters: Board and Net may each be null and are checked before Kind
    // is read through them.
    if (!t->Board || !t->Board->Net || t->Board->Net->Kind != TCh2Net::KindMain) {
        ShowMessageBox("", sj("2ちゃんねるのスレッド以外は出来ません。"));
        return;
    }
    SmtpMail mail;
    mail.host = trimText(m.MobileSMTP);
    mail.port = m.MobilePort;
    mail.from = trimText(m.MobileFrom);
    mail.to = {trimText(m.MobileMail)};
    mail.subject = StrictConvertJCode("Zavel2 Message", 5, 2);
    const std::string body = "[Title]\r\n" + t->Title + "\r\n\r\n[URL]\r\n" + t->GetUrl(2, true);
    mail.body = StrictConvertJCode(body, 5, 2);
    // Without the login setting, user and password stay as SmtpMail initialises them and the
    // stored ones are not passed on.
    if (m.MobileLogin) {
        // The password is read from the secret store with the settings.
        mail.user = m.MobileName;
        mail.password = m.MobilePass;
    }
    // The check comes before the "sending" status and before the worker exists, so a refused mail
    // leaves nothing to clean up.
    if (const std::string why = SmtpRefusal(mail); !why.empty()) {
        // Addresses that could smuggle a header line never reach a server.
        ShowMessageBox("", sj("携帯への送信を中止しました。\n") + why);
        return;
    }
    SetStatusText(sj("携帯にURLを送信中..."), StatusPaneMain, 0, true);
    // The callback and the free-on-terminate flag must be set before start(), because the thread
    // may finish at once. After start() the worker owns itself and the pointer must not be used
    // here; the callback may still read result, since the worker is freed only afterwards.
    auto* worker = new MobileMailWorker(std::move(mail));
    worker->onTerminate = [worker] { reportMobileMail(worker->result); };
    worker->setFreeOnTerminate(true);
    worker->start();
}
