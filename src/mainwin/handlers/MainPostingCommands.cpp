// The main window's posting commands: the compose window for a reply or a
// new thread, the drafts list and the compose window's way back to the main
// window (EditorHost).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/window/TFrmMain.h"
#include "mainwin/panes/ThreadListPage.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "platform/desktop/UiHooks.h"
#include "posting/EditorFiles.h"
#include "posting/KeptComposeText.h"
#include "posting/TDlgEditor.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "view/thread/PostActions.h"
#include "view/thread/TFrmC.h"

namespace {

// Literals in the source are UTF-8, while board names, list cells and message texts are handled as
// Shift-JIS; text must pass through here before it is compared or shown.
std::string sjp(const char* utf8) { return utf8ToSjis(utf8); }

// The platform's plain message dialog, titled with the application title.
void plainMessage(const char* utf8) { uiMessageBox("Zavel2", sjp(utf8), mbOk); }

// These lists stand in the pane as boards but gather threads from elsewhere, so no thread can be
// started in them. They are told by name alone, and the board must not be null.
bool isFixedList(const TCh2Board* board)
{
    for (const char* fixed : {"お気に入り", "スレッド倉庫", "既得スレッド"})
        if (board->Name == sjp(fixed)) return true;
    return false;
}

// A draft's file name: 14 digits and ".txt".
bool isDraftName(const QString& name)
{
    // 14 digits and the 4 characters of ".txt" make 18.
    if (name.size() != 18 || !name.endsWith(QLatin1String(".txt"))) return false;
    // isDigit also accepts digits outside ASCII, such as full-width ones; the comparison with '9'
    // leaves only 0 to 9.
    for (int i = 0; i < 14; ++i)
        if (!name[i].isDigit() || name[i].unicode() > '9') return false;
    return true;
}

}  // namespace

MainCommands::~MainCommands() {
    // The editor host is cleared only if it is still this object, so one set by another stays.
    // Both hooks live outside this object and would otherwise call into it after its end.
    if (editorHost() == this) setEditorHost(nullptr);
    setHelpTopicShower({});
}

void MainCommands::ActThreadEditExecute() {
    TCh2Thread* t = activeThread();
    if (!t) return;
    // The limit holds for the main network only: 999 posts pass, 1000 are refused. A thread
    // without a board or network skips the test.
    if (t->Board && t->Board->Net && t->Board->Net->Kind == TCh2Net::KindMain && t->PostCount >= 1000) {
        plainMessage("レス数が1000に達しているため、書き込みは出来ません。");
        return;
    }
    setEditorHost(this);
    // A thread has one compose window at most. The cast gives null both for no editor and for an
    // editor of another type, and either leads to a new window.
    if (auto* open = dynamic_cast<TDlgEditor*>(t->Editor)) {
        open->bringForward();
        return;
    }
    auto* editor = new TDlgEditor(t, nullptr, w_.EditorBrowsers);
    editor->setOwnerWindow(&w_);
    DlgEditor = editor;
    editor->show();
}

void MainCommands::ActThreadListMakeThreadExecute() {
    TCh2Board* board = w_.PaneB ? w_.PaneB->GetActiveBoard() : nullptr;
    if (!board || isFixedList(board)) {
        plainMessage("スレッドを立てたい板を開いて下さい。");
        return;
    }
    // A board without a network is treated as one of the main network, and so needs the login or
    // Thread.txt below.
    const int kind = board->Net ? board->Net->Kind : TCh2Net::KindMain;
    // The login test is not reached for this kind: with a ScriptType other than 1 the compose
    // window opens at once, logged in or not.
    if (kind == TCh2Net::KindOtherBbs) {
        if (board->ScriptType == 1) {
            plainMessage("この掲示板の形式にはスレッド立て機能は対応していません。");
            return;
        }
    } else if (Cfg.LoginSessionId.get().empty() &&
               !QFileInfo(QFile::decodeName((Cfg.ExePath + "Thread.txt").c_str())).isFile()) {
        // Thread.txt in the data root is what lets a user without an
        // account start threads; the message names the very file.
        uiMessageBox("Zavel2",
                     sjp("スレッドを立てるにはログインが必要です。\n"
                         "ログインせずに立てるには、データフォルダに Thread.txt を置いて下さい"
                         "（中身は空でも構いません）:\n") +
                         diskNameToSjis(Cfg.ExePath) + "Thread.txt",
                     mbOk);
        return;
    }
    setEditorHost(this);
    // Nothing is looked up for reuse here, so each command opens another window and DlgEditor
    // points to the newest.
    auto* editor = new TDlgEditor(board, nullptr, w_.EditorBrowsers);
    editor->setOwnerWindow(&w_);
    DlgEditor = editor;
    editor->show();
}

void MainCommands::LoadDraftList() {
    ThreadListPage* page = w_.PaneB ? w_.PaneB->TabStock : nullptr;
    if (!page) return;
    QDir folder(QFile::decodeName(Cfg.StockPath.c_str()));
    // The question marks match any character, so isDraftName still has to test each name. As the
    // names are of equal length and all digits, the order by name is also the order by number.
    QStringList files = folder.entryList({QStringLiteral("??????????????.txt")}, QDir::Files, QDir::Name);
    page->beginUpdate();
    page->clear();
    // Raised only when a row is added, so a file that is skipped leaves no gap in the numbering.
    int number = 0;
    for (const QString& file : files) {
        if (!isDraftName(file)) continue;
        StringList lines;
        if (!lines.loadFromFile(Cfg.StockPath + file.toStdString())) continue;
        std::string body;
        for (int i = 9; i < lines.count(); ++i) body += " " + lines[i];
        const QString start = sjisToQString(body).left(60);
        std::string title = lines.count() > 2 ? lines[2] : std::string();
        // Kept while it was being sent: the server may have the post.
        if (DraftSendWasUnderWay(Cfg.StockPath, file.toStdString()))
            title = sjp(kSendUnderWayRowMark) + title;
        ThreadListRow row;
        // The file name must stay in cell 4: the commands on a selected draft read it from there.
        row.cells = {std::to_string(++number), title, lines.count() > 1 ? lines[1] : std::string(),
                     qstringToSjis(start), file.toStdString()};
        page->addRow(row);
    }
    page->endUpdate();
    Cfg.Frm_B.ShowStockList = true;
    if (QAction* a = act("ActShowTabStockList")) a->setChecked(true);
    w_.PaneB->applyPageVisibility();
    w_.PaneB->Pgc->setCurrentWidget(page);
}

void MainCommands::ActStockListEditExecute() {
    ThreadListPage* page = w_.PaneB ? w_.PaneB->TabStock : nullptr;
    if (!page || !Ch2Obj) return;
    const int index = page->selectedRow();
    if (index < 0) return;
    const ThreadListRow row = page->row(index);
    const std::string file = row.cells.size() > 4 ? row.cells[4] : std::string();
    // The name becomes part of a path that is removed further down; one of 14 digits and ".txt"
    // cannot lead out of the drafts folder.
    if (!isDraftName(QString::fromStdString(file))) return;
    const std::string path = Cfg.StockPath + file;
    EditorDraft draft;
    if (!QFileInfo(QFile::decodeName(path.c_str())).isFile()) {
        uiMessageBox("Zavel2", sjp("ファイルが見つかりません。\n") + diskNameToSjis(path), mbOk);
        return;
    }
    if (!ReadDraft(path, draft)) return;
    // Asked before the file is removed, because the mark is cleared along with it.
    const bool sendUnderWay = DraftSendWasUnderWay(Cfg.StockPath, file);
    std::string host, board, datFile, dir, option;
    // With any other result the command ends here, and the draft stays in its file and in the
    // list.
    if (Ch2Obj->ParseUrl(draft.threadUrl, host, board, datFile, dir, option) != 2) return;
    TCh2Thread* t = Ch2Obj->FindOrCreateThread(draft.threadUrl, host, board);
    if (!t) return;
    setEditorHost(this);
    auto* editor = dynamic_cast<TDlgEditor*>(t->Editor);
    if (!editor) {
        editor = new TDlgEditor(t, nullptr, w_.EditorBrowsers);
        editor->setOwnerWindow(&w_);
    DlgEditor = editor;
        editor->show();
    } else {
        editor->bringForward();
    }
    editor->loadDraft(draft);
    // The draft lives on in the window (and Lastedit.txt) from here, and so
    // does its mark of a send under way.
    if (sendUnderWay) editor->carrySendUnderWay();
    // The mark is cleared only once the file is really gone; a file that could not be removed
    // keeps its mark for the next listing.
    if (QFile::remove(QFile::decodeName(path.c_str()))) ClearDraftSendUnderWay(Cfg.StockPath, file);
    page->model()->removeRowAt(index);
}

namespace {

// The selected draft of the drafts list: its page, row and file (empty when
// none is selected or its name is no draft's).
struct SelectedDraft {
    ThreadListPage* page = nullptr;
    int row = -1;
    std::string path;
};

// An empty path means there is no usable draft, even if page and row are set. A path that is not
// empty guarantees a page and a valid row, so callers test the path alone.
SelectedDraft selectedDraft(TFrmB* pane)
{
    SelectedDraft d;
    d.page = pane ? pane->TabStock : nullptr;
    if (!d.page) return d;
    d.row = d.page->selectedRow();
    if (d.row < 0) return d;
    const ThreadListRow row = d.page->row(d.row);
    const std::string file = row.cells.size() > 4 ? row.cells[4] : std::string();
    if (isDraftName(QString::fromStdString(file))) d.path = Cfg.StockPath + file;
    return d;
}

bool draftMissing(const SelectedDraft& d)
{
    if (QFileInfo(QFile::decodeName(d.path.c_str())).isFile()) return false;
    uiMessageBox("Zavel2", sjp("ファイルが見つかりません。\n") + diskNameToSjis(d.path), mbOk);
    return true;
}

}  // namespace

static void openDraft(MainCommands& commands, TFrmB* pane, int newTab)
{
    const SelectedDraft d = selectedDraft(pane);
    // A missing file ends the command here, so ActStockListEditExecute does not show the same
    // message a second time.
    if (d.path.empty() || draftMissing(d) || !Ch2Obj) return;
    EditorDraft draft;
    // Read before the edit command runs, since that command removes the file and the thread's URL
    // is still needed after it.
    if (!ReadDraft(d.path, draft)) return;
    commands.ActStockListEditExecute();
    if (draft.threadUrl.empty()) return;
    // The thread is fetched whatever the on-line setting says.
    Ch2Obj->OpenUrl(draft.threadUrl, newTab, true, false, false);
}

void MainCommands::ActStockListOpenExecute() { openDraft(*this, w_.PaneB, -1); }

void MainCommands::ActStockListOpenEXExecute() { openDraft(*this, w_.PaneB, 1); }

void MainCommands::ActStockListDeleteExecute() {
    const SelectedDraft d = selectedDraft(w_.PaneB);
    // Unlike opening, deleting a draft whose file is gone says nothing and leaves the row.
    if (d.path.empty() || !QFileInfo(QFile::decodeName(d.path.c_str())).isFile()) return;
    if (!QFile::remove(QFile::decodeName(d.path.c_str()))) {
        uiMessageBox("Zavel2", sjp("草稿を削除出来ませんでした。\n") + diskNameToSjis(d.path), mbOk);
        return;
    }
    // The path is StockPath followed by the file name, so cutting off the folder's length gives
    // the name back: with a folder of 10 characters, a path of 28 leaves the 18 of the name.
    ClearDraftSendUnderWay(Cfg.StockPath, d.path.substr(Cfg.StockPath.size()));
    d.page->model()->removeRowAt(d.row);
}

void MainCommands::runMainCommand(const std::string& name) { run(name.c_str()); }

bool MainCommands::activateThreadTab(TCh2Thread* thread) {
    if (!thread || !thread->Browser) return false;
    thread->Browser->activate();
    return true;
}

void MainCommands::replyToPost(int n) {
    TCh2Thread* t = activeThread();
    if (!t) return;
    if (!dynamic_cast<TDlgEditor*>(t->Editor)) run("ActThreadEdit");
    // Looked up again because the command may just have opened the window. It may also have
    // refused, as at 1000 posts on the main network; then there is no editor and the reply is
    // dropped.
    auto* editor = dynamic_cast<TDlgEditor*>(t->Editor);
    if (!editor) return;
    editor->addReply(Cfg.Editer.RpMark, n, PostQuote(*t, n));
}
