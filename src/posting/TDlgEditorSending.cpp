// The compose window's sending, its drafts and its closing: what the user
// typed is kept (Lastedit.txt, a draft) before anything can lose it.
#include "posting/TDlgEditor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "platform/desktop/WindowPlace.h"
#include "platform/jobs/Worker.h"
#include "posting/EditorHost.h"
#include "posting/TDlgEditorShared.h"
#include "shared/files/KeptTempFiles.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "view/browser/Browser.h"

using namespace editorwindow;

// ---------------------------------------------------------------- sending

void TDlgEditor::runTransfer(const std::function<void()>& work, std::atomic<bool>& cancel)
{
    // The exchange runs on a thread of its own; meanwhile a small busy box
    // says so and offers to stop it. This window is hidden meanwhile and the
    // main window goes on taking input, so the user reads on while a slow
    // server answers: the box is modal to nothing. A second attempt is
    // refused by the send itself, and the send holds its thread and board.
    //
    // The box stands for this window: the window manager keeps it above the
    // main window (it is transient for that one, not for this hidden window,
    // which would let a click on the main window bury it), so 中止 stays in
    // reach.
    QProgressDialog busy(q("書き込みを送信しています…"), q("中止"), 0, 0, this);
    busy.setWindowTitle(q("送信中"));
    busy.setWindowModality(Qt::NonModal);
    busy.setMinimumDuration(0);
    busy.setAutoClose(false);
    busy.setAutoReset(false);
    connect(&busy, &QProgressDialog::canceled, &busy, [&cancel] { cancel = true; });
    sendCancel_ = &cancel;
    busy_ = &busy;
    QWindow* ownerWindow = owner_ ? owner_->windowHandle() : nullptr;
    (void)busy.winId();  // the native window, so that the link is there when it maps
    if (ownerWindow)
        busy.windowHandle()->setTransientParent(ownerWindow);
    busy.show();
    if (ownerWindow && busy.windowHandle()->transientParent() != ownerWindow)
        busy.windowHandle()->setTransientParent(ownerWindow);
    QEventLoop loop;
    const LiveWaitScope waiting;
    std::thread thread([&] {
        work();
        // Queued: delivered once the loop runs, even when work ended first.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    thread.join();
    busy_ = nullptr;
    sendCancel_ = nullptr;
}

void TDlgEditor::cancelSend()
{
    if (sendCancel_)
        *sendCancel_ = true;
}

void TDlgEditor::ActSendExecute()
{
    if (sending_)
        return;
    const std::string body = bodyText();
    // What was typed is kept before anything can refuse or fail.
    SaveLastEdit(Cfg.ConfPath + "Lastedit.txt", body);
    if (!Cfg.Main.OnLine.get()) {
        say(sj("オンラインモードがOFFです。"));
        return;
    }
    if (!BodyHasText(body)) {
        say(sj("本文が未入力です。"));
        return;
    }
    if (newThread_) {
        if (trimView(titleText()).empty()) {
            say(sj("スレッドタイトルが未入力です。"));
            return;
        }
        action("ActSendThread")->trigger();
    } else {
        action("ActSendRes")->trigger();
    }
}

bool TDlgEditor::sendNow()
{
    PostSendRequest request;
    request.newThread = newThread_ != 0;
    request.board = board_;
    request.thread = thread_;
    request.form.name = nameText();
    request.form.mail = mailText();
    request.form.message = bodyText();
    request.form.title = newThread_ ? titleText() : std::string();
    sending_ = true;
    hide();
    bool ok = false;
    try {
        ok = SendPost(request, *this);
    } catch (...) {
        ok = false;
    }
    sending_ = false;
    return ok;
}

void TDlgEditor::ActSendResExecute()
{
    if (newThread_ || sending_)
        return;
    const bool ok = sendNow();
    if (ok)
        takeBackKeptText();
    if (closePending_) {
        finishClose();
        return;
    }
    if (!ok) {
        // Everything typed is still in the controls: just come back.
        show();
        comeBack();
        MemEditer->setFocus();
        return;
    }
    if (thread_) {
        const std::string idx = thread_->IndexFilePath();
        if (Cfg.Editer.NameSave && !idx.empty()) {
            ensureFolder(idx.substr(0, idx.rfind('/')));
            WriteIndexNameMail(idx, nameText(), mailText());
        }
        RefreshThreadListRows(thread_);
    }
    close();
}

void TDlgEditor::ActSendThreadExecute()
{
    if (!newThread_ || sending_)
        return;
    const bool ok = sendNow();
    if (ok)
        takeBackKeptText();
    if (closePending_) {
        finishClose();
        return;
    }
    if (ok) {
        close();
    } else {
        show();
        comeBack();
        MemEditer->setFocus();
    }
}

// ---------------------------------------------------------------- draft

EditorDraft TDlgEditor::draftOfText() const
{
    EditorDraft d;
    if (board_) {
        d.threadUrl = board_->Url;
        d.boardName = board_->Name;
        d.boardFolder = board_->Folder;
        d.postUrl = board_->PostUrl;
    }
    if (newThread_) {
        d.title = titleText();
    } else if (thread_) {
        d.threadUrl = thread_->GetUrl(1, true);
        d.title = thread_->Title;
        const std::string logPath = Cfg.LogPath + thread_->LogFile;
        d.logFolder = logPath.substr(0, logPath.rfind('/') + 1);
        d.key = thread_->Key;
    }
    d.name = nameText();
    d.mail = mailText();
    d.body = bodyText();
    return d;
}

void TDlgEditor::ButStockClick()
{
    if (newThread_ || !thread_ || !board_)
        return;
    const EditorDraft d = draftOfText();
    SaveLastEdit(Cfg.ConfPath + "Lastedit.txt", d.body);
    const std::string name = writeUnderFreshName(Cfg.StockPath, DraftFileName, DraftText(d));
    if (name.empty()) {
        say(sj("草稿を保存出来ませんでした。"));
        return;  // the window stays with its text
    }
    markDraft(name, sendMayBeWritten_);
    if (EditorHost* host = editorHost())
        host->draftsChanged();
    close();
}

TDlgEditor::KeptText TDlgEditor::keepTextForLater()
{
    KeptText kept;
    const EditorDraft d = draftOfText();
    if (!BodyHasText(d.body) && !(newThread_ && !trimView(d.title).empty())) {
        // Nothing typed worth a file: a copy kept earlier (a logout that
        // did not come) holds what the reader has since emptied.
        takeBackKeptText();
        return kept;
    }
    // Once a send was under way, nobody knows whether the server has the
    // post: the mark stays with the text.
    if (sending_ && !sendMayBeWritten_) {
        sendMayBeWritten_ = true;
        setCaption();  // the window says so as its draft will
    }
    kept.sendUnderWay = sendMayBeWritten_;
    // A reply whose thread has gone has no thread to reopen it on: its text
    // is kept as a new thread's is, to be read.
    const bool draft = !newThread_ && thread_ && board_;
    kept.kind = draft ? KeptComposeKind::Draft : KeptComposeKind::NewThread;
    const std::string& folder = draft ? Cfg.StockPath : Cfg.ConfPath;
    struct stat st {};
    if (!kept_.name.empty() && kept_.kind == kept.kind && ::lstat((folder + kept_.name).c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) && writeFileAtomicWithMode(folder + kept_.name, DraftText(d), kEditorPrivateFileMode))
        kept.name = kept_.name;
    else
        kept.name = writeUnderFreshName(folder, draft ? DraftFileName : NewThreadTextFileName, DraftText(d));
    kept.failed = kept.name.empty();
    if (kept.failed)
        return kept;
    if (kept_.name != kept.name)
        takeBackKeptText();
    kept_ = {kept.kind, kept.name, kept.sendUnderWay};
    if (draft)
        markDraft(kept.name, kept.sendUnderWay);
    return kept;
}

void TDlgEditor::markDraft(const std::string& name, bool sendUnderWay)
{
    if (!sendUnderWay) {
        // One left by a draft of that name that is gone is no longer true.
        ClearDraftSendUnderWay(Cfg.StockPath, name);
    } else if (!MarkDraftSendUnderWay(Cfg.StockPath, name)) {
        std::fprintf(stderr, "zavel2: %s%s could not be written; the drafts list cannot show that the post "
                             "may be written already\n",
                     Cfg.StockPath.c_str(), SendUnderWayMarkName(name).c_str());
    }
}

void TDlgEditor::takeBackKeptText()
{
    if (kept_.name.empty())
        return;
    const std::string path = (kept_.kind == KeptComposeKind::Draft ? Cfg.StockPath : Cfg.ConfPath) + kept_.name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(path.c_str());
    if (kept_.kind == KeptComposeKind::Draft)
        ClearDraftSendUnderWay(Cfg.StockPath, kept_.name);
    RemoveFromKeptComposeNote(Cfg.ConfPath + kKeptComposeNote, kept_.kind, kept_.name);
    kept_ = {};
}

void TDlgEditor::closeAtEndOfRun()
{
    endOfRun_ = true;
    close();
}

// ---------------------------------------------------------------- closing

void TDlgEditor::close()
{
    if (closed_)
        return;
    if (sending_) {
        // The thread is going away while a send runs: let go of it now and
        // finish closing once the send has returned.
        closePending_ = true;
        if (thread_ && thread_->Editor == this)
            thread_->Editor = nullptr;
        thread_ = nullptr;
        return;
    }
    QWidget::close();
}

void TDlgEditor::closeEvent(QCloseEvent* event)
{
    if (closed_) {
        event->accept();
        return;
    }
    if (sending_) {
        closePending_ = true;
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    QDialog::closeEvent(event);
    deleteLater();
}

void TDlgEditor::finishClose()
{
    closePending_ = false;
    QWidget::close();
}

void TDlgEditor::FormClose()
{
    closed_ = true;
    fetches_.cancelAndJoin();
    answersAwaited_ = 0;  // their answers are dropped
    SaveLastEdit(Cfg.ConfPath + "Lastedit.txt", bodyText());
    // Kept for an end that did not come (a logout cancelled): the reader
    // let the text go here, or sent it. Taken back once Lastedit.txt holds
    // the text.
    if (!endOfRun_)
        takeBackKeptText();
    // What the editor still at work writes will reach no window: the reader
    // learns where its file stays.
    if (editorRunning_)
        sayFileKept(outsideEditFile(), "外部エディタの実行中に書き込みウィンドウを閉じたため、"
                                       "エディタで保存した内容は本文に取り込まれません。");
    if (saveBounds_ && shownOnce_) {
        Cfg.Editer.Form_Top = geometry().top();
        Cfg.Editer.Form_Left = geometry().left();
        Cfg.Editer.Form_Width = geometry().width();
        if (!rolledUp_ && !rollSettling_ && geometry().height() > kMinSavedHeight)
            Cfg.Editer.Form_Height = geometry().height();
    }
    Cfg.Editer.PreView = action("ActPreView")->isChecked();
    if (shownOnce_) {
        if (PnlPreView->isVisible() && PnlPreView->height() >= 30)
            Cfg.Editer.PreViewHeight = PnlPreView->height();
        if (MemReply->isVisible() && MemReply->height() >= 30)
            Cfg.Editer.ReplyHeight = MemReply->height();
    }
    std::vector<std::string> names = comboItems(CmbName);
    PushEditorHistory(names, nameText());
    SaveEditorLines(Cfg.ConfPath + "Names.txt", names);
    std::vector<std::string> mails = comboItems(CmbMail);
    PushEditorHistory(mails, mailText());
    SaveEditorLines(Cfg.ConfPath + "Mails.txt", mails);

    if (TCh2Thread* t = thread_) {
        thread_ = nullptr;
        if (t->Editor == this)
            t->Editor = nullptr;
        // A thread made only for this window (a reopened draft) goes with it.
        if (!t->Browser && !t->Freed)
            t->Free();
    }
}
