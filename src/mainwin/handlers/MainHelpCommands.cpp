// The help menu's commands: the program's own help pages and information
// page in a thread-viewer tab, the developers' community site in the outside
// browser, and the update check.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include "dialogs/look/HelpWindow.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/update/TDlgUpdate.h"
#include "mainwin/update/UpdateCheck.h"
#include "mainwin/window/TFrmMain.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "platform/jobs/Worker.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/desktop/MessageBox.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "model/objects/ModelHelpers.h"
#include "view/browser/ThreadBrowserTab.h"
#include "view/thread/TFrmC.h"

namespace {


// The dedicated-browser developers' community: opened only when asked, and
// only in the outside browser.
constexpr char kCommunitySite[] = "https://monazilla.org/";

}  // namespace

class UpdateCheckWorker : public Worker {
public:
    HttpSettings settings;
    std::string url;
    std::string lastUpdate;
    int timeoutMs = 30000;
    bool silent = false;
    update::CheckResult result;

    ~UpdateCheckWorker() override
    {
        terminate();
        waitFor(-1);
    }

protected:
    void execute() override
    {
        result = update::fetchUpdateInfo(settings, url, lastUpdate, timeoutMs, [this] { return terminated(); });
    }
};

void MainCommands::ActHelpHelpExecute() { ShowHelpTopic(kHelpIndexTopic); }

// The program has no web site of its own: its page is the help's.
void MainCommands::ActHelpZavelExecute() { ShowHelpTopic(kHelpAboutTopic); }

void MainCommands::ActHelpMonazillaExecute()
{
    // Shift inverts the built-in browser setting; giving the setting itself
    // as the key state always leaves for the outside browser.
    OpenUrlInBrowserWithKeys(kCommunitySite, Cfg.Main.ZavelBrowser);
}

void MainCommands::ActHelpInfoExecute() { showOwnPage(Cfg.InfoPageUrl, false); }

void MainCommands::showHelpTopic(const std::string& topic)
{
    // Asked from a dialog, modal or not (the search window, the compose
    // window), a tab would stand behind it, and the dialog would keep the
    // keys: the page opens in a window of the dialog's own, over it, with
    // the keys, and closes by Esc.
    QWidget* asker = QApplication::activeModalWidget();
    if (!asker) {
        QWidget* active = QApplication::activeWindow();
        if (auto* help = dynamic_cast<HelpWindow*>(active))
            asker = help->parentWidget();
        else if (qobject_cast<QDialog*>(active))
            asker = active;
    }
    if (asker) {
        HelpWindow::showFor(asker, topic);
        return;
    }
    showOwnPage(helpTopicUrl(topic), true);
}

void MainCommands::showOwnPage(const std::string& url, bool help)
{
    TFrmC* c = w_.PaneC;
    if (!c || url.empty()) return;
    if (c->pageCount() == 0) c->AddThreadTab(0);
    // A tab that shows nothing, or that already shows this page (any help
    // page, for help), is used again.
    ThreadBrowserTab* reuse = nullptr;
    for (int i = 0; i < c->pageCount() && !reuse; ++i) {
        ThreadBrowserTab* tab = c->page(i);
        if (!tab || tab->thread()) continue;
        const std::string at = sjisToLowerAscii(tab->locationUrl());
        if (at.empty() || at == "about:blank" || at == "zavel2:blank" || at == sjisToLowerAscii(url) ||
            (help && !helpTopicOfUrl(at).empty()))
            reuse = tab;
    }
    if (reuse) {
        reuse->activate();
        c->NavigateInTab(url, reuse->browser());
    } else {
        c->NavigateInTab(url, nullptr);
    }
}

void MainCommands::ActHelpAutoUpdateExecute()
{
    // The silent mode lasts for this run of the command only: nothing here
    // installs, so the window never closes for it.
    const bool silent = w_.AutoUpdateTag == -1;
    w_.AutoUpdateTag = 0;
    if (updateCheck_) {
        if (!silent) ShowStatusWork(sj("新バージョンをチェック中です。"), false);
        return;
    }
    const std::string url = trimText(Cfg.Main.UpdateInfoUrl);
    if (url.empty()) {
        if (!silent)
            uiMessageBox(kDefaultMessageCaption,
                         sj("更新情報のアドレスが設定されていません。\n"
                            "Config.ini の [Main] に UpdateInfoUrl=https://... の形で書いて下さい。"),
                         mbOk);
        return;
    }
    if (!update::isAllowedInfoUrl(url)) {
        if (!silent)
            uiMessageBox(kDefaultMessageCaption, sj("更新情報のアドレスは https で始まる必要があります。\n") + url, mbOk);
        return;
    }
    auto worker = std::make_unique<UpdateCheckWorker>();
    worker->settings = w_.IdhTitle.settings();
    worker->url = url;
    worker->lastUpdate = update::readLastUpdate(Cfg.ConfPath);
    worker->timeoutMs = std::max(1, Cfg.Main.TimeOut.get()) * 1000;
    worker->silent = silent;
    QPointer<MainCommands> self(this);
    worker->onTerminate = [self] {
        if (self) QTimer::singleShot(0, self, [self] { if (self) self->finishUpdateCheck(); });
    };
    if (!silent) ShowStatusWork(sj("新バージョンをチェック中"), false);
    updateCheck_ = std::move(worker);
    updateCheck_->start();
}

void MainCommands::finishUpdateCheck()
{
    if (!updateCheck_) return;
    updateCheck_->waitFor(-1);
    std::shared_ptr<UpdateCheckWorker> done = std::move(updateCheck_);
    const update::CheckResult& r = done->result;
    if (!done->silent) EndStatusWork();
    if (w_.ShuttingDown) return;
    if (!r.fetched) {
        if (!done->silent)
            uiMessageBox(kDefaultMessageCaption, sj("更新情報にアクセス出来ませんでした。\n") + r.error, mbOk);
        return;
    }
    // The lines that are new, for whoever updates by hand; an empty list
    // says that nothing is.
    std::string text;
    for (const std::string& line : r.lines) text += line + "\r\n";
    const std::string listFile = Cfg.ConfPath + "Update.txt";
    if (!writeFileAtomic(listFile, text))
        SetStatusText(sj("ファイルを保存出来ませんでした。 ") + diskNameToSjis(listFile), StatusPaneMain, 0, false);
    if (r.lines.empty() && done->silent) return;
    const QString message = r.lines.empty() ? QStringLiteral("現在お使いのZavelは最新版です。")
                                            : QStringLiteral("新しいZavelがあります。\n"
                                                             "「詳細」で新しいファイルを確認出来ます。");
    if (DlgUpdate) DlgUpdate->close();
    DlgUpdate = new TDlgUpdate(&w_, message, r.lines);
    DlgUpdate->setAttribute(Qt::WA_DeleteOnClose);
    DlgUpdate->show();
    w_.startNoticeShown(DlgUpdate);
}
