// The end of a run that nobody waits at: a termination signal (a logout, a
// shut-down, a terminal closed) or the session manager's order to end ends
// the program within moments, asking nothing, with what an exit saves saved
// and the text of every compose window kept for the next start, which tells
// the reader where it is. The session manager's request to save before a
// logout keeps those texts already, asking only where it allows a question.
#include <QApplication>
#include <QSessionManager>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "mainwin/handlers/MainCommands.h"
#include "mainwin/window/TFrmMain.h"
#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "posting/KeptComposeText.h"
#include "posting/TDlgEditor.h"
#include "shared/settings/Settings.h"

namespace {

// How soon the ending looks again for a box or menu still open.
constexpr int kBoxCloseRetryMs = 50;
// The information icon, as on the ordinary close's question.
constexpr int kIconInformation = 0x40;

std::vector<TDlgEditor*> openComposeWindows()
{
    std::vector<TDlgEditor*> out;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<TDlgEditor*>(top); editor && editor->isShowing())
            out.push_back(editor);
    return out;
}

}  // namespace

void TFrmMain::endBySignal()
{
    if (!EndingBySignal) {
        EndingBySignal = true;
        // A transfer the window waits for (the start's board list) ends now.
        setRunEnding(true);
        // What the reader typed first: a session that ends may not wait for
        // the rest. (An exit already under way has closed the compose
        // windows, their texts where an exit puts them.)
        if (!closedOnce) {
            keepComposeWindowsForNextStart(true);
            // A post being sent stops where it is; its window keeps the text.
            for (TDlgEditor* editor : openComposeWindows())
                editor->cancelSend();
        }
    }
    // Every menu and box goes first, each returning to the code that opened
    // it, so that none finds the model gone under it once it returns. Those
    // of the reader's own exit too: it goes on from them to its end, and
    // asks nothing more.
    if (closeTopBoxOrMenu()) {
        QTimer::singleShot(kBoxCloseRetryMs, this, &TFrmMain::endBySignal);
        return;
    }
    // Held until the window can close: a window closed before its show has
    // run whole would write back settings it never read. The show's end
    // comes back here.
    if (closedOnce || (EnvReady && !formShown_))
        return;
    close();
}

void TFrmMain::commitSession(QSessionManager& manager)
{
    // Before the window is made there is nothing to keep; once the run
    // ends (or has kept the texts for a signal) nothing more to ask.
    if (!EnvReady || !shownOnce || closedOnce || EndingBySignal || openComposeWindows().empty())
        return;
    // A question only where the session manager lets one be asked; the
    // answer then rules, and a No holds the logout up through the session
    // manager itself, with the texts left in their windows.
    if (manager.allowsInteraction()) {
        const int answer = uiMessageBox(kDefaultMessageCaption,
                                        utf8ToSjis("書き込みウィンドが開いています。\n"
                                                   "書きかけの内容は残しておき、次の起動時にお知らせします。\n"
                                                   "終了しても良いですか？"),
                                        mbOkCancel | kIconInformation);
        // A cancel ends the interaction itself, telling the session manager
        // in the same step; only a go-ahead gives it back first. A box
        // closed by a signal meanwhile is no reader's answer: the run ends
        // (the texts are kept already), and so may the session.
        if (answer != idOk && !EndingBySignal) {
            manager.cancel();
            return;
        }
        manager.release();
    }
    if (EndingBySignal)
        return;
    // Kept now: the session may end the program without a word more. Kept
    // again at that end, into the same files, or taken back once a text is
    // sent or its window closed should the session go on after all.
    keepComposeWindowsForNextStart(true);
}

bool TFrmMain::closeTopBoxOrMenu()
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return true;
    }
    // A dialog's close is its Escape: the answer that changes nothing. One
    // that waits for a transfer to stop first is looked at again.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        return true;
    }
    return false;
}

void TFrmMain::keepComposeWindowsForNextStart(bool texts)
{
    if (!EnvReady || !shownOnce)
        return;
    std::vector<KeptComposeFile> files;
    for (TDlgEditor* editor : openComposeWindows()) {
        if (texts) {
            const TDlgEditor::KeptText kept = editor->keepTextForLater();
            if (kept.failed)
                std::fprintf(stderr, "zavel2: the text of a compose window could not be kept in %s\n",
                             (kept.kind == KeptComposeKind::Draft ? Cfg.StockPath : Cfg.ConfPath).c_str());
            if (!kept.name.empty())
                files.push_back({kept.kind, kept.name, kept.sendUnderWay});
        }
        const std::string editing = editor->runningEditorFile();
        if (!editing.empty())
            files.push_back({KeptComposeKind::EditorFile, editing});
    }
    if (!files.empty() && !AddToKeptComposeNote(Cfg.ConfPath + kKeptComposeNote, files))
        std::fprintf(stderr, "zavel2: %s%s could not be written; the next start cannot tell what was kept\n",
                     Cfg.ConfPath.c_str(), kKeptComposeNote);
}

void TFrmMain::tellWhatTheLastRunKept()
{
    const std::string note = Cfg.ConfPath + kKeptComposeNote;
    struct stat st {};
    if (::lstat(note.c_str(), &st) != 0)
        return;
    bool anyDraft = false;
    const std::string text =
        KeptComposeMessage(ReadKeptComposeNote(note), {Cfg.StockPath, Cfg.ConfPath, Cfg.TempPath}, &anyDraft);
    // Told once. Something else in the note's place is not ours to remove.
    if (S_ISREG(st.st_mode))
        ::unlink(note.c_str());
    if (text.empty())
        return;
    // The drafts list shows, as after a draft saved by hand.
    if (anyDraft && CommandHandlers)
        CommandHandlers->LoadDraftList();
    showMessageWindow("", text);
}
