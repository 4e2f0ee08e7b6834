#pragma once
// The compose window: a reply to one thread or a new thread on one board.
// It owns what the user types (name, mail, title, body), the name and mail
// histories, Lastedit.txt, drafts and the thread's own name and mail, and it
// sends through SendPost. Non-modal; several may be open at once.
//
// What the user typed is never lost: the body goes to Lastedit.txt before
// every send, at close and before a draft, and a send that fails brings the
// window back with every field as it was.
//
// The window frees itself once closed (deleteLater), never while a send or
// another handler of its own still runs; a close asked for meanwhile (the
// thread going away) detaches it from its thread at once and finishes later.
#include <QDialog>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "model/objects/ModelUi.h"
#include "platform/jobs/BackgroundJobs.h"
#include "posting/EditorFiles.h"
#include "posting/KeptComposeText.h"
#include "posting/PostingSend.h"

class Browser;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QWidget;
class ServerTextView;
class TCh2Board;
class TCh2Thread;
struct ProcessEnd;

class TDlgEditor : public QDialog, public ThreadEditor, public PostingUi {
    Q_OBJECT
public:
    // Makes the preview's browser.
    using BrowserFactory = std::function<std::unique_ptr<Browser>()>;

    // A reply window for thread; the thread's editor field points here.
    TDlgEditor(TCh2Thread* thread, QWidget* parent = nullptr, BrowserFactory browsers = {});
    // A new-thread window for board.
    TDlgEditor(TCh2Board* board, QWidget* parent = nullptr, BrowserFactory browsers = {});
    ~TDlgEditor() override;

    TCh2Thread* thread() const { return thread_; }
    // The window's fetches of the board's rules still running, or whose
    // answers have not been taken yet (a job ends before the step it hands
    // to the main thread runs).
    int runningFetches() const { return answersAwaited_; }
    TCh2Board* board() const { return board_; }
    bool isNewThread() const { return newThread_ != 0; }

    // The main window: this window stays above it (transient for it), also
    // while rolled up. Not owned; the window may outlive it.
    void setOwnerWindow(QWidget* owner);
    // Brings an open window forward: first page, body focused.
    void bringForward();
    // A reply to post n: mark and n (and a line break) appended to the
    // body, the quote's lines (Shift_JIS, "\n" between them) appended to
    // the reply pane, which shows; then the window comes forward with the
    // caret at the end of the body.
    void addReply(const std::string& mark, int n, const std::string& quote);
    // Fills in a reopened draft: name, mail and the body (appended to what
    // the body holds, trimmed); the send button is disabled.
    void loadDraft(const EditorDraft& draft);
    // The text is one that was being sent when a run ended: the post may be
    // written already. The caption says so, and a draft or a kept text made
    // of it carries the mark on, until the text is sent.
    void carrySendUnderWay();

    // Texts as the controls hold them, Shift_JIS, lines joined by CR LF.
    std::string bodyText() const;
    std::string nameText() const;
    std::string mailText() const;
    std::string titleText() const;

    // ThreadEditor
    bool isShowing() const override { return !closed_; }
    void close() override;
    void enableSend() override;

    // PostingUi: the shared message boxes.
    bool askYesNo(const std::string& caption, const std::string& text) override;
    void showMessageBox(const std::string& text) override;
    void showPlainMessage(const std::string& text) override;
    void showCaptionedBox(const std::string& caption, const std::string& text) override;
    // The exchanges of a send: off the main thread, with a busy box that
    // offers to stop them.
    void runTransfer(const std::function<void()>& work, std::atomic<bool>& cancel) override;
    // Stops the exchange of a send under way (the busy box's button).
    void cancelSend();
    // The busy box of a send under way; nullptr when none.
    QWidget* sendBusyBox() const { return busy_; }

    // The commands, each named as its action.
    void ActExitExecute();
    void ActQuoteExecute();
    void ActThreadRenewExecute();
    void ActFontExecute();
    void ActSaveModeExecute();
    void ActPreViewExecute();
    void ActLastEditExecute();
    void ActTemplateExecute();
    void ActOpenTemplateExecute();
    void ActExecEditerExecute();
    void ActConfExecute();
    void ActHelpExecute();
    void ActSendExecute();
    void ButStockClick();
    void ButSageClick();

    // Live preview and counters (body changes, digits clicks).
    void MemEditerChange();
    // The rule pages, fetched on every visit.
    // The board's default name shown in the preview ("" until known).
    const std::string& noName() const { return noName_; }
    void LoadLocalRule();
    void LoadSettingTxt();

    // A command by its name ("ActSend"); nullptr when none.
    QAction* action(const char* name) const;

    // Controls (named as in the window layout).
    QToolBar* ToolBar1 = nullptr;
    QCheckBox* ChkSpace = nullptr;
    QLabel* Label6 = nullptr;  // caret "1：1"
    QLabel* Label7 = nullptr;  // "0 Bytes"
    QLabel* LblBoard = nullptr;
    QLineEdit* EdtThreadName = nullptr;
    QComboBox* CmbName = nullptr;
    QComboBox* CmbMail = nullptr;
    QPushButton* ButSage = nullptr;
    QComboBox* CmbTripFigure = nullptr;
    QTabWidget* Pgc = nullptr;
    QWidget* TabEdit = nullptr;
    QWidget* TabLocal = nullptr;
    QWidget* TabSetting = nullptr;
    QPlainTextEdit* MemEditer = nullptr;
    QPlainTextEdit* MemReply = nullptr;
    QPlainTextEdit* MemSetting = nullptr;
    QListWidget* LstLineCopy = nullptr;
    QWidget* PnlPreView = nullptr;
    QSplitter* SplPreView = nullptr;
    QSplitter* SplReply = nullptr;
    QPushButton* ButStock = nullptr;
    QPushButton* ButSend = nullptr;
    Browser* PreBrowser = nullptr;
    // The board's rules, shown as every board text is (ServerTextView);
    // made when the rules are first shown.
    ServerTextView* CwbLocal = nullptr;
    // The HTML the rules page was last given (Shift_JIS).
    const std::string& localRulesHtml() const { return localHtml_; }

    // True while the window is in its normal state (bounds are saved, the
    // window rolls up when it loses the focus).
    bool saveBounds() const { return saveBounds_; }
    bool rolledUp() const { return rolledUp_; }
    // True while the window manager's steps after a roll up or down are
    // still awaited: the heights meanwhile are not the user's.
    bool rollSettling() const { return rollSettling_; }
    // The temporary file the outside editor of this window works on (or
    // will): a name of its own in the temporary folder.
    std::string outsideEditFile() const;
    // The name in the temporary folder of the file this window's outside
    // editor is still working on; "" when none runs.
    std::string runningEditorFile() const;

    // For an exit that cannot wait for the reader: what the window holds
    // goes to a file of its own, left for the next start, and the window
    // stays as it is. A reply with its thread becomes a draft of the drafts
    // list; a new thread's text (which the drafts list does not take) a
    // file in the conf folder, in the same layout.
    //
    // Kept again in the same run (a session manager's save, then the end),
    // the text goes to the same file. A kept text made during a send, or of
    // a text that carries that mark, is marked as such (the drafts list's
    // row, the next start's message). Should the run go on after all (a
    // logout cancelled), the kept file is taken back once the text is sent
    // or the reader closes the window; the end of the run leaves it.
    struct KeptText {
        KeptComposeKind kind = KeptComposeKind::Draft;
        std::string name;     // the file written; "" when nothing was typed
        bool failed = false;  // there was text, and it could not be written
        bool sendUnderWay = false;
    };
    KeptText keepTextForLater();
    // Closes the window as the run ends: what was kept for the next start
    // stays kept.
    void closeAtEndOfRun();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(BrowserFactory browsers);
    // Makes the native window transient for the owner's before it maps.
    void keepAboveOwner();
    // Runs one of the window's own message boxes: the window does not roll
    // up under it, and comes back unrolled and active once it is answered.
    int ownBox(const std::function<int()>& box);
    void say(const std::string& sjisText);
    // Back in front after a box or a failed send: unrolled, raised, active.
    void comeBack();
    void FormShow();
    void FormClose();
    void ActSendResExecute();
    void ActSendThreadExecute();
    bool sendNow();
    void finishClose();
    void rollUp(bool up);
    void insertAtCaret(const std::string& sjisText);
    void updateCaret();
    void writePreview(const std::string& page);
    void deleteHistoryEntry(QComboBox* box, const std::string& file);
    void historyToFile(QComboBox* box, const std::string& file);
    void followRuleLink(const std::string& url);
    void PgcChange(int index);
    void PmnEditerPopup(const QPoint& at);
    void outsideEditorDone(const std::string& path, const std::string& name, const ProcessEnd& end);
    void setBody(const std::string& sjisBody);
    // The draft of what the window holds (a new thread's: the board's
    // address in place of the thread's).
    EditorDraft draftOfText() const;
    void setCaption();
    // Removes the file keepTextForLater wrote, its mark and its line in the
    // note: the run went on, and the text was sent or let go.
    void takeBackKeptText();
    // Puts the mark of a send under way beside the draft name, or takes a
    // stale one away.
    void markDraft(const std::string& name, bool sendUnderWay);
    // The board's name for posts without one, for the preview: from its
    // SETTING.TXT as it came in this run, else as the server sends it now,
    // else from the copy kept in the board's folder.
    void fetchNoName();
    void takeNoName(const std::string& settingTxt);

    TCh2Thread* thread_ = nullptr;
    TCh2Board* board_ = nullptr;
    int newThread_ = 0;
    bool saveBounds_ = true;
    bool replyPaneVisible_ = false;
    bool shownOnce_ = false;
    bool previewReady_ = false;
    bool closed_ = false;      // the close steps ran
    bool sending_ = false;     // a send runs (window hidden)
    bool closePending_ = false;
    bool rolledUp_ = false;
    bool ownBoxOpen_ = false;  // one of the window's own boxes is up
    bool sendMayBeWritten_ = false;  // see carrySendUnderWay
    bool endOfRun_ = false;          // closed as the run ends
    KeptComposeFile kept_;           // what keepTextForLater wrote ("" name: nothing)
    QPointer<QWidget> owner_;
    // Sizes seen while the window rolls up or down are the window manager's
    // steps, not the user's: they never become Editer.Form_Height.
    bool rollSettling_ = false;
    unsigned rollGeneration_ = 0;
    int ruleRequest_ = 0;      // bumped per rule-page visit; older answers are dropped
    QWidget* content_ = nullptr;
    std::unique_ptr<Browser> preBrowser_;
    std::string localHtml_;
    std::string editFile_;
    bool editorRunning_ = false;  // the outside editor of editFile_ is at work
    std::string noName_;  // "" until the board's SETTING.TXT names one
    std::atomic<bool>* sendCancel_ = nullptr;  // while a send's exchange runs
    QWidget* busy_ = nullptr;
    // The rule pages' fetches: cancelled and joined when the window closes.
    BackgroundJobs fetches_;
    int answersAwaited_ = 0;  // fetches started whose answers have not been taken (main thread)
};

// The boards' SETTING.TXT is fetched for the preview until it comes once in
// a run; this forgets what came (a new data root, a test of its own).
void ForgetSettingTxtOfRun();
// The board's SETTING.TXT at url as fetched in this run (Shift_JIS), "" when
// none came. Main thread only.
std::string SettingTxtOfRun(const std::string& url);
// The copy of the board's SETTING.TXT at url that a page shows when its
// fetch fails: this run's, which is newer, else the one kept on disk
// (KeptBoardText; "" none). Main thread only.
KeptBoardCopy KeptSettingTxt(const std::string& url, const std::string& keptOnDisk);

// The compose window opened last; clears itself when that window goes.
extern QPointer<TDlgEditor> DlgEditor;
