// The compose window's pages of the board's text: its local rules
// (head.txt, shown as every board text is) and its SETTING.TXT, whose
// nameless poster's name the preview takes; each fetched when its page is
// chosen, off the main thread.
#include "posting/TDlgEditor.h"

#include <QLayout>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <map>

#include "model/fetch/BoardFileFetch.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Thread.h"
#include "platform/net/HttpClient.h"
#include "platform/jobs/Worker.h"
#include "posting/TDlgEditorShared.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "view/browser/ServerTextView.h"

using namespace editorwindow;

namespace {

// SETTING.TXT bodies got in this run, by address. The preview's board name
// comes from here, so once a board's file has come it is not fetched again
// in the run however often a compose window opens on it; one that did not
// come is asked for by the next window. Main thread only.
std::map<std::string, std::string>& settingTxtOfRun()
{
    static std::map<std::string, std::string> bodies;
    return bodies;
}

}  // namespace

void ForgetSettingTxtOfRun()
{
    settingTxtOfRun().clear();
}

std::string SettingTxtOfRun(const std::string& url)
{
    const auto known = settingTxtOfRun().find(url);
    return known == settingTxtOfRun().end() ? std::string() : known->second;
}

KeptBoardCopy KeptSettingTxt(const std::string& url, const std::string& keptOnDisk)
{
    KeptBoardCopy kept;
    kept.text = SettingTxtOfRun(url);
    if (!kept.text.empty())
        kept.is = "この起動中に取得した内容";
    else
        kept.text = keptOnDisk;
    return kept;
}

// ---------------------------------------------------------------- board rule pages

void TDlgEditor::PgcChange(int index)
{
    QWidget* page = Pgc->widget(index);
    if (page == TabLocal)
        LoadLocalRule();
    else if (page == TabSetting)
        LoadSettingTxt();
}

namespace {

// The rule pages' own client: a plain browser-like GET, proxy by the
// reading setting.
HttpSettings ruleClientSettings()
{
    const NetSettings net = netSettingsSnapshot();
    HttpSettings s = httpSettingsOf(net, net.ProxyRead);
    s.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    return s;
}

// The board's head.txt or SETTING.TXT fetched off the main thread, owned by
// jobs, and judged as every road to these files judges them: a page, a
// notice or nothing in their place is not taken, and the answer says why.
// The text is read as the board's logs are, in what it is known to write in
// where its bytes leave it open, and what its bytes tell teaches the board.
// Where the answer gives nothing to show, the copy kept in keptFolder (the
// board's log folder; "" none) is read too. done runs on the main thread
// with the answer and that copy ("" none) unless the owner has ended
// meanwhile.
void fetchInBackground(BackgroundJobs& jobs, int& awaited, BoardText which, const std::string& url,
                       const std::weak_ptr<TCh2Board>& board, const std::string& keptFolder,
                       std::function<void(const BoardFileAnswer&, const std::string& kept)> done)
{
    const HttpSettings settings = ruleClientSettings();
    const IncomingCharset known = KnownBoardCharset(board);
    ++awaited;
    done = [&awaited, board, done = std::move(done)](const BoardFileAnswer& answer, const std::string& kept) {
        --awaited;
        LearnBoardCharset(board, answer.toldCharset());
        done(answer, kept);
    };
    jobs.run([which, url, keptFolder, settings, known, done = std::move(done)](const BackgroundJobs::Job& job) {
        BoardFileAnswer answer = FetchBoardText(settings, which, url, known, false, job.cancelCheck());
        std::string kept = KeptBoardTextFor(which, answer, keptFolder);
        if (!job.cancelled())
            job.post([done, answer = std::move(answer), kept = std::move(kept)] { done(answer, kept); });
    });
}

// The board's log folder, where the board information keeps its files; ""
// when the board has none.
std::string keptFolderOf(const TCh2Board& board)
{
    return board.LogFolder.empty() ? std::string() : Cfg.LogPath + board.LogFolder;
}

}  // namespace

void TDlgEditor::LoadLocalRule()
{
    if (!thread_ || !board_)
        return;  // a new-thread window shows no rules
    const std::string url = board_->Url + "head.txt";
    if (url.find("/head.txt") == std::string::npos)
        return;
    const int request = ++ruleRequest_;
    const std::string title = board_->Name;
    fetchInBackground(fetches_, answersAwaited_, BoardText::Head, url, board_->weak_from_this(), keptFolderOf(*board_),
                      [this, request, title](const BoardFileAnswer& answer, const std::string& kept) {
        if (request != ruleRequest_ || closed_)
            return;
        // A page in place of the rules is not shown as them: the rules kept
        // from before are, said to be that, or why there are none.
        const BoardTextShown shown = ShownBoardText(BoardText::Head, answer, KeptBoardCopy{kept}, false);
        if (!shown.why.empty())
            SetStatusText(ShownBoardStatusText(BoardText::Head, shown), StatusPaneMain, 0, false);
        if (!CwbLocal) {
            CwbLocal = new ServerTextView(TabLocal);
            CwbLocal->setObjectName(QStringLiteral("CwbLocal"));
            TabLocal->layout()->addWidget(CwbLocal);
        }
        localHtml_ = LocalRulePage(title, shown);
        CwbLocal->showHtml(localHtml_);
    });
}

void TDlgEditor::LoadSettingTxt()
{
    if (!thread_ || !board_)
        return;
    const std::string url = board_->Url + "SETTING.TXT";
    if (url.find("/SETTING.TXT") == std::string::npos)
        return;
    const int request = ++ruleRequest_;
    fetchInBackground(fetches_, answersAwaited_, BoardText::Settings, url, board_->weak_from_this(),
                      keptFolderOf(*board_), [this, request, url](const BoardFileAnswer& answer, const std::string& keptOnDisk) {
        if (request != ruleRequest_ || closed_)
            return;
        // What this run remembers of the board's settings stays, and is
        // shown.
        const KeptBoardCopy kept = answer.ok ? KeptBoardCopy() : KeptSettingTxt(url, keptOnDisk);
        const BoardTextShown shown = ShownBoardText(BoardText::Settings, answer, kept, true);
        MemSetting->setPlainText(widgetText(ShownBoardPlainText(shown)));
        if (!answer.ok) {
            SetStatusText(ShownBoardStatusText(BoardText::Settings, shown), StatusPaneMain, 0, false);
            takeNoName(kept.text);
            return;
        }
        settingTxtOfRun()[url] = answer.body;
        takeNoName(answer.body);
    });
}

void TDlgEditor::fetchNoName()
{
    if (!board_)
        return;
    const std::string url = board_->Url + "SETTING.TXT";
    if (url.find("/SETTING.TXT") == std::string::npos)
        return;
    const auto known = settingTxtOfRun().find(url);
    if (known != settingTxtOfRun().end()) {
        takeNoName(known->second);
        return;
    }
    // The board's settings are asked for until they come once in the run;
    // where none come, the copy kept in the board's folder names it.
    const std::string keptFolder = keptFolderOf(*board_);
    if (!Cfg.Main.OnLine.get()) {
        if (keptFolder.empty())
            return;
        ++answersAwaited_;
        fetches_.run([this, keptFolder](const BackgroundJobs::Job& job) {
            std::string kept = KeptBoardText(BoardText::Settings, keptFolder);
            if (!job.cancelled())
                job.post([this, kept = std::move(kept)] {
                    --answersAwaited_;
                    takeNoName(kept);
                });
        });
        return;
    }
    fetchInBackground(fetches_, answersAwaited_, BoardText::Settings, url, board_->weak_from_this(), keptFolder,
                      [this, url](const BoardFileAnswer& answer, const std::string& kept) {
        if (answer.ok)
            settingTxtOfRun()[url] = answer.body;
        if (!closed_)
            takeNoName(answer.ok ? answer.body : kept);
    });
}

void TDlgEditor::takeNoName(const std::string& settingTxt)
{
    const std::string noName = NoNameOfSettingTxt(settingTxt);
    if (noName.empty() || noName == noName_)
        return;
    noName_ = noName;
    MemEditerChange();
}
