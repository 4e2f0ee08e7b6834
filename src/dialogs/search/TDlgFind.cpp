/*
 * Searches thread titles, the board tree or the stored logs for the text in the box. Titles and
 * boards are tested at once on the main thread through FindHost; a log search runs in a Job, whose
 * thread collects rows in pending while flush() on the main thread moves them to the result list
 * and Find.txt. The dialog and the queued calls share the Job, so it can outlast the dialog.
 * searchRunning() keeps a second search from starting until Job::end() has run. Closing during a
 * search only stops it and hides the window; finishSearch() closes it for good.
 */
#include "dialogs/search/TDlgFind.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "dialogs/LogFolderWalk.h"
#include "dialogs/search/FindHost.h"
#include "dialogs/search/LogSearch.h"
#include "dialogs/search/SjisRegex.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/files/AtomicFile.h"
#include "platform/desktop/WindowPlace.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "platform/jobs/Worker.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/desktop/MessageBox.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }
QString q(const std::string& sjis) { return sjisToQString(sjis); }

constexpr int kMaxHistory = 10;

// hardware_concurrency() gives 0 when it cannot tell, which counts as 2 here. The result is held
// to 1..8, so a machine with 16 hardware threads uses 8.
int searchThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(n == 0 ? 2u : n, 1u, 8u));
}

// Works on bytes, yet cannot cut a character in half: a blank or TAB is below 0x40 and so is never
// a Shift_JIS second byte. A text of blanks only becomes empty.
std::string trimBlanks(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    return s.substr(a, b - a);
}

// Adds bytes at the end of a file (Find.txt grows with the result list).
bool appendToFile(const std::string& path, std::string_view bytes)
{
    // Binary mode keeps the "\r\n" of the lines as it is on every platform.
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so the file is closed even after a short write; it also
    // reports bytes that failed only when the buffer was flushed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// A log search in progress. The worker threads put their rows into pending;
// the main thread takes them over into the result list. The job outlives
// the dialog's stop: its last step runs on the main thread in any case.
struct TDlgFind::Job {
    LogSearchControl control;
    int total = 0;
    std::thread thread;
    // Guards pending and flushQueued, which the searching threads and the main thread both change.
    std::mutex lock;
    std::vector<FoundPost> pending;
    // True while a flush is posted but has not run. If three logs deliver before the main thread
    // gets to it, one flush takes the rows of all three.
    bool flushQueued = false;
    bool finished = false;  // the worker threads are done
    std::string error;      // the regular expression's message
    std::unique_ptr<SjisRegex> regex;
    // Filled before the thread starts and only read afterwards, like files, text, ignoreCase and
    // regex; that is why they need no lock.
    BoardDirectory boards;
    std::vector<std::string> files;
    std::string text;
    bool ignoreCase = false;
    // Main thread only.
    FindHost* host = nullptr;
    // One URL for each row handed to the list, in the same order, so a row's position is also its
    // line in Find.txt.
    std::vector<std::string> urls;
    bool ended = false;

    // After a failed write nothing more is appended, as a later line would then stand at the wrong
    // row. end() writes the whole file again from urls.
    bool findFileOk = true;

    // Find.txt of no rows, written as the search begins: a row of the last
    // search never meets a line of the one before.
    void startFindFile()
    {
        findFileOk = writeFileAtomic(Cfg.TempPath + "Find.txt", std::string_view());
    }

    // Hands the rows found so far to the list, their lines going to
    // Find.txt first: a row opened while the search runs finds its own line.
    void flush()
    {
        std::vector<FoundPost> rows;
        {
            // The swap keeps the lock short, and flushQueued is cleared under the same lock: rows
            // added after it post a new flush. Cleared later, it could leave such rows waiting
            // until end().
            std::lock_guard<std::mutex> g(lock);
            rows.swap(pending);
            flushQueued = false;
        }
        if (rows.empty() || !host)
            return;
        std::string lines;
        for (const FoundPost& r : rows) {
            urls.push_back(r.url);
            lines += r.url;
            lines += "\r\n";
        }
        if (findFileOk)
            findFileOk = appendToFile(Cfg.TempPath + "Find.txt", lines);
        host->addSearchResults(rows);
    }

    // The end on the main thread: the rows, Find.txt, the busy count.
    void end()
    {
        if (ended)
            return;
        // Set before the work below, so a second call, for example from a step still in the queue,
        // returns at once.
        ended = true;
        // Once the thread is joined no more rows can come and error can be read without the lock;
        // the flush that follows takes the last rows.
        if (thread.joinable())
            thread.join();
        flush();
        // The whole file once more, in one piece, in case an append failed.
        StringList lines;
        for (const std::string& url : urls)
            lines.add(url);
        if (!lines.saveToFile(Cfg.TempPath + "Find.txt"))
            ShowMessageBox("", sj("検索結果のファイルを保存できませんでした。") + "\n" + diskNameToSjis(Cfg.TempPath) + "Find.txt");
        // Closes what beginSearchResults() opened in SearchLogs.
        if (host)
            host->endSearchResults();
        SetStatusText(utf8ToSjis("検索結果：") + std::to_string(urls.size()) + utf8ToSjis("件") +
                          (control.stop && error.empty() ? utf8ToSjis("（中止しました）") : std::string()),
                      StatusPaneMain, 0, true);
    }
};

TDlgFind::TDlgFind(QWidget* owner, FindHost* host) : QDialog(owner), host_(host)
{
    // An accepted close also deletes the dialog, so anything that may run later has to hold it
    // through a QPointer, as the search thread does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u("検索"));
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) &
                   ~Qt::WindowContextHelpButtonHint);
    setModal(false);
    buildForm();
}

TDlgFind::~TDlgFind()
{
    if (job_ && !job_->ended) {
        // Freed without a close (the main window going): the window's
        // panes may be gone already, so the rest is not handed to them.
        job_->control.stop = true;
        job_->host = nullptr;
        // Waits for the search thread to see the stop. Steps of this job still queued on the main
        // thread find ended set and do nothing.
        job_->end();
    }
}

void TDlgFind::buildForm()
{
    auto* top = new QVBoxLayout(this);
    top->setSizeConstraint(QLayout::SetFixedSize);  // the dialog fits its visible panels
    auto* main = new QWidget(this);
    main->setObjectName("PnlMain");
    auto* mainLayout = new QHBoxLayout(main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    CmbFindText = new QComboBox(main);
    CmbFindText->setObjectName("CmbFindText");
    CmbFindText->setEditable(true);
    CmbFindText->setInsertPolicy(QComboBox::NoInsert);
    CmbFindText->setMinimumContentsLength(30);
    // Both the open list and the edit line are watched, because eventFilter treats the Delete key
    // differently in each.
    CmbFindText->view()->installEventFilter(this);
    CmbFindText->lineEdit()->installEventFilter(this);
    left->addWidget(CmbFindText);
    RdgTarget = new QGroupBox(u("対象"), main);
    RdgTarget->setObjectName("RdgTarget");
    auto* radios = new QVBoxLayout(RdgTarget);
    const char* captions[3] = {"現在表示中のスレッド一覧のタイトル", "板一覧", "ログ"};
    for (int i = 0; i < 3; ++i) {
        // The index is the number target() returns: 0 for titles, 1 for the board tree, 2 for
        // logs.
        RdgTargetItems[i] = new QRadioButton(u(captions[i]), RdgTarget);
        radios->addWidget(RdgTargetItems[i]);
        // A change of choice sends this signal twice, once from the button going off and once from
        // the one going on; only the latter counts.
        connect(RdgTargetItems[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RdgTargetClick();
        });
    }
    // Runs RdgTargetClick before the push buttons exist, which is why that method tests for them.
    RdgTargetItems[0]->setChecked(true);
    left->addWidget(RdgTarget);
    ChkUpperLower = new QCheckBox(u("大文字/小文字の区別"), main);
    ChkUpperLower->setObjectName("ChkUpperLower");
    left->addWidget(ChkUpperLower);
    ChkBregexp = new QCheckBox(u("正規表現"), main);
    ChkBregexp->setObjectName("ChkBregexp");
    connect(ChkBregexp, &QCheckBox::toggled, this, [this] { ChkBregexpClick(); });
    left->addWidget(ChkBregexp);
    mainLayout->addLayout(left, 1);

    auto* buttons = new QVBoxLayout;
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(u(caption), main);
        b->setObjectName(name);
        // In a dialog a push button would otherwise become the default while it has the focus;
        // this way Enter stays with ButOK.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    ButOK = button("ButOK", "OK");
    ButOK->setDefault(true);
    ButNext = button("ButNext", "次へ");
    ButCancel = button("ButCancel", "閉じる");
    ButOption = button("ButOption", "詳細 >>");
    ButHelp = button("ButHelp", "ヘルプ(&H)");
    buttons->addStretch(1);
    mainLayout->addLayout(buttons);
    top->addWidget(main);

    PnlProgress = new QWidget(this);
    PnlProgress->setObjectName("PnlProgress");
    auto* progress = new QHBoxLayout(PnlProgress);
    progress->setContentsMargins(0, 0, 0, 0);
    PrgSearch = new QProgressBar(PnlProgress);
    PrgSearch->setFormat(u("%v / %m スレッド"));
    progress->addWidget(PrgSearch, 1);
    ButStop = new QPushButton(u("中止"), PnlProgress);
    ButStop->setObjectName("ButStop");
    ButStop->setAutoDefault(false);
    progress->addWidget(ButStop);
    PnlProgress->hide();
    top->addWidget(PnlProgress);

    PnlOption = new QWidget(this);
    PnlOption->setObjectName("PnlOption");
    auto* opt = new QVBoxLayout(PnlOption);
    opt->setContentsMargins(0, 0, 0, 0);
    LsvBoard = new QTreeWidget(PnlOption);
    LsvBoard->setObjectName("LsvBoard");
    LsvBoard->setRootIsDecorated(false);
    LsvBoard->setHeaderLabels({u("板"), u("カテゴリ"), u("BBS"), u("Path")});
    LsvBoard->setColumnWidth(0, 150);
    LsvBoard->setColumnWidth(1, 90);
    LsvBoard->setColumnWidth(2, 80);
    // The hidden column carries the log folder of the row, which SearchLogs reads back.
    LsvBoard->setColumnHidden(3, true);
    LsvBoard->setMinimumSize(360, 200);
    opt->addWidget(LsvBoard);
    PnlOption->hide();
    top->addWidget(PnlOption);

    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    // Reads the counter ten times a second, so the search threads need not post a step for each
    // log.
    connect(progressTimer_, &QTimer::timeout, this, [this] {
        if (!job_)
            return;
        const int done = job_->control.filesDone.load();
        // At least 1, because a bar with the range 0 to 0 shows a busy animation.
        PrgSearch->setMaximum(std::max(1, job_->total));
        PrgSearch->setValue(done);
        SetStatusText(std::to_string(done) + "/" + std::to_string(job_->total) + sj("スレッド"), StatusPaneMain, 0,
                      false);
    });

    connect(ButOK, &QPushButton::clicked, this, [this] { ButOKClick(); });
    connect(ButNext, &QPushButton::clicked, this, [this] { ButNextClick(); });
    connect(ButCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(ButOption, &QPushButton::clicked, this, [this] { ButOptionClick(); });
    connect(ButHelp, &QPushButton::clicked, this, [] { ShowHelpTopic("use_find.html"); });
    // F1 asks for the same help as the button, wherever the focus is in the
    // window: the main window's F1 does not reach a window of its own.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, ButHelp, &QPushButton::click);
    connect(ButStop, &QPushButton::clicked, this, [this] { stopSearch(); });
}

int TDlgFind::target() const
{
    for (int i = 0; i < 3; ++i)
        if (RdgTargetItems[i]->isChecked())
            return i;
    return 0;
}

void TDlgFind::setTarget(int t) { RdgTargetItems[std::clamp(t, 0, 2)]->setChecked(true); }

std::string TDlgFind::findText() const { return qstringToSjis(CmbFindText->currentText()); }

void TDlgFind::setFindText(const std::string& sjis) { CmbFindText->setEditText(q(sjis)); }

std::vector<std::string> TDlgFind::history() const
{
    std::vector<std::string> out;
    for (int i = 0; i < CmbFindText->count(); ++i)
        out.push_back(qstringToSjis(CmbFindText->itemText(i)));
    return out;
}

// A text already in the list stays where it is; a new one goes to the top. The list may grow past
// kMaxHistory while the dialog is open, as only saveOnClose cuts it.
void TDlgFind::addHistory(const std::string& sjis)
{
    if (sjis.empty())
        return;
    const QString text = q(sjis);
    if (CmbFindText->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return;
    // The box's own text is put back after the insertion, so what the user typed stays whatever
    // the list does.
    const QString typed = CmbFindText->currentText();
    CmbFindText->insertItem(0, text);
    CmbFindText->setEditText(typed);
}

void TDlgFind::FormShow()
{
    restoreWindowPlace(*this, QPoint(Cfg.Find.Form_Left, Cfg.Find.Form_Top));
    PnlOption->hide();
    ButOption->setText(u("詳細 >>"));
    StringList lines;
    CmbFindText->clear();
    if (lines.loadFromFile(Cfg.ConfPath + "find.txt"))
        for (const std::string& line : lines.lines())
            CmbFindText->addItem(q(line));
    // Comes after the list is filled, since clearing and adding items can change the text in the
    // box.
    setFindText(Cfg.LastFindText);
    FindIndex = 0;
    // Regular expressions are always at hand.
    ChkBregexp->setVisible(true);
    // With no thread rows to search, the board tree is chosen instead.
    if (host_ && host_->threadListRowCount() == 0)
        setTarget(1);
    // Called directly because setChecked on a button that is already checked sends no signal, and
    // the buttons would keep their old state.
    RdgTargetClick();
    ChkBregexpClick();
    CmbFindText->setFocus();
}

// "Next" has no meaning for logs, and the board list none for the other targets. A change of
// target during a search can enable ButNext again; ButNextClick then returns because of
// searchRunning().
void TDlgFind::RdgTargetClick()
{
    if (!ButNext || !ButOption)
        return;  // still being built
    const bool logs = target() == 2;
    ButNext->setEnabled(!logs);
    ButOption->setEnabled(logs);
}

// The case box is not used with a regular expression: compilePattern passes no "i" flag.
void TDlgFind::ChkBregexpClick() { ChkUpperLower->setEnabled(!ChkBregexp->isChecked()); }

// The typed text is the bare pattern. "a/b" becomes "/a/b/k", and since the last slash closes it
// the body is "a/b" again. A typed "/abc/i" is matched with its slashes as ordinary characters,
// not as a pattern with a flag. Null means the message has been shown.
std::unique_ptr<SjisRegex> TDlgFind::compilePattern(const std::string& text)
{
    auto re = std::make_unique<SjisRegex>();
    std::string error;
    if (!re->compile("/" + text + "/k", error)) {
        ShowMessageBox("", error);
        return nullptr;
    }
    return re;
}

// Returns 1 for a match, 0 for none and -1 when the expression failed, with error set only then.
// Without re it is a plain search, in which the candidate has to go through foldCase first, as the
// finder folds only its own needle.
int TDlgFind::matchTitle(const std::string& candidate, const std::string& text, bool caseSensitive, SjisRegex* re,
                         std::string* error)
{
    if (re) {
        SjisRegex::Matcher m(*re);
        const int r = m.matchSjis(candidate);
        if (r < 0 && error)
            *error = m.error();
        return r;
    }
    const PlainFinder finder(text, !caseSensitive);
    return finder.contains(finder.foldCase(candidate)) ? 1 : 0;
}

// For titles it narrows the thread list to the matching rows; an empty text or another target goes
// to ButNextClick.
void TDlgFind::ButOKClick()
{
    if (searchRunning())
        return;
    const std::string text = findText();
    Cfg.LastFindText = text;
    if (!text.empty() && target() == 0) {
        if (!host_ || !host_->threadListIsBoard()) {
            ShowMessageBox("", sj("スレッド一覧でしか使えません。\n[次へ]ボタンで検索して下さい。"));
            return;
        }
        std::unique_ptr<SjisRegex> re;
        if (ChkBregexp->isChecked()) {
            re = compilePattern(text);
            if (!re)
                return;
        }
        const int rows = host_->threadListRowCount();
        if (rows > 0)
            host_->threadListSelectRow(0);
        // Every row starts as kept and the loop runs from the bottom, so a failure leaves the
        // untested rows in place: of 5 rows with the failure at row 2, rows 4 and 3 are decided
        // and 0 to 2 stay.
        std::vector<bool> keep(static_cast<size_t>(rows), true);
        for (int i = rows - 1; i >= 0; --i) {
            std::string error;
            const int r = matchTitle(host_->threadListTitle(i), text, ChkUpperLower->isChecked(), re.get(), &error);
            if (r < 0) {
                // The rows tested so far go; the dialog stays.
                host_->threadListKeepRows(keep);
                ShowMessageBox("", error);
                return;
            }
            keep[static_cast<size_t>(i)] = r > 0;
        }
        host_->threadListKeepRows(keep);
        addHistory(trimBlanks(text));
    } else {
        ButNextClick();
        // The dialog has to stay while a log search runs, for its progress bar and stop button;
        // finishSearch closes it.
        if (searchRunning()) {
            closeAfterSearch_ = true;
            return;
        }
    }
    close();
}

// Goes on from FindIndex to the next hit and leaves the dialog open there. When titles run out it
// closes, while a board search stays open. For logs it starts the search in the background.
void TDlgFind::ButNextClick()
{
    if (searchRunning())
        return;
    const std::string text = findText();
    Cfg.LastFindText = text;
    addHistory(text);
    const int t = target();
    if (!text.empty() && host_) {
        std::unique_ptr<SjisRegex> re;
        if (ChkBregexp->isChecked()) {
            re = compilePattern(text);
            if (!re)
                return;
        }
        // A title on which the expression fails counts as no match: the
        // search goes on past it, and the first failure is told once.
        std::string firstError;
        // Without a regular expression re is null and matchTitle does a plain search.
        auto test = [&](const std::string& candidate) {
            std::string error;
            const int r = matchTitle(candidate, text, true, re.get(), &error);
            if (r < 0 && firstError.empty())
                firstError = error;
            return r > 0;
        };
        auto tellError = [&] {
            if (!firstError.empty())
                ShowMessageBox("", firstError);
        };
        if (t == 0) {
            const int rows = host_->threadListRowCount();
            for (int i = std::max(0, FindIndex); i < rows; ++i) {
                if (test(host_->threadListTitle(i))) {
                    host_->threadListSelectRow(i);
                    // Stores the row after the hit. With hits at rows 2 and 5, the first press
                    // selects 2 and stores 3, and the next starts at 3 and finds 5.
                    FindIndex = i + 1;
                    tellError();
                    return;
                }
            }
            FindIndex = rows;
            tellError();
            if (re)
                ShowMessageBox("", sj("完了しました。"));
        } else if (t == 1) {
            // Here FindIndex is the node of the last hit itself, so it is moved on first: after a
            // hit at node 4 the search starts at 5. From 0 it starts at node 1, so node 0 is not
            // tested.
            ++FindIndex;
            const int nodes = host_->boardTreeNodeCount();
            for (int i = std::max(1, FindIndex); i < nodes; ++i) {
                if (test(host_->boardTreeNodeText(i))) {
                    host_->boardTreeSelectNode(i);
                    FindIndex = i;
                    tellError();
                    return;
                }
            }
            // Stays at or past the end, so another press finds nothing and reports the end again.
            FindIndex = std::max(FindIndex, nodes);
            tellError();
            ShowMessageBox("", sj("完了しました。"));
            return;
        } else {
            // SearchLogs compiles an expression of its own, as the job must own one that lasts as
            // long as its thread; re ends with this method.
            SearchLogs(text, ChkBregexp->isChecked());
            if (searchRunning()) {
                closeAfterSearch_ = true;
                return;
            }
        }
    }
    // Reached by an empty text, by titles without a further hit, and by a log search that did not
    // start.
    if (t == 0 || t == 2)
        close();
}

// The list is filled anew at each opening, so earlier check marks are lost. Hiding it does not
// empty it: SearchLogs still goes by its rows and their marks.
void TDlgFind::ButOptionClick()
{
    if (PnlOption->isVisible()) {
        PnlOption->hide();
        ButOption->setText(u("詳細 >>"));
    } else {
        ButOption->setText(u("詳細 <<"));
        PnlOption->show();
        FillBoardList();
    }
}

// Shows only boards that have files in the log folder, by matching the folders found on disk with
// the networks' board lines.
void TDlgFind::FillBoardList()
{
    LsvBoard->clear();
    std::set<std::string> folders;
    for (const LogFolderFile& f : walkLogFolder(Cfg.LogPath, std::string(), false)) {
        const size_t slash = f.relPath.rfind('/');
        // Keeps the slash at the end: "host/board/1.dat" gives "host/board/". Files at the top of
        // the log folder belong to no board and are passed over.
        if (slash != std::string::npos)
            folders.insert(f.relPath.substr(0, slash + 1));
    }
    if (!Ch2Obj)
        return;
    for (const auto& net : Ch2Obj->NetList) {
        if (net->Kind == TCh2Net::KindRss)
            continue;
        std::string category;
        for (const std::string& line : net->BoardLines.lines()) {
            const std::string first = ExtractField(line, "\t", 0);
            // A line starting with this bracket is a heading; it names the category of the board
            // lines after it, up to the next heading.
            if (first.starts_with(sj("【"))) {
                category = first;
                continue;
            }
            std::string url = ExtractField(line, "\t", 1);
            // Log folders carry no scheme, so it is taken off before the comparison.
            for (const char* scheme : {"http://", "https://"})
                if (url.starts_with(scheme))
                    url = url.substr(std::string_view(scheme).size());
            std::string folder = GetUrlDir(url, false);
            if (folder.empty())
                folder = url;
            const auto it = folders.find(folder);
            if (it == folders.end())
                continue;
            // Taken out once used, so a folder named by several board lines gets one row, from the
            // first of them.
            folders.erase(it);
            auto* item = new QTreeWidgetItem(LsvBoard, {q(first), q(category), q(net->Name), q(folder)});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Rows start unchecked, and a list with rows but no check mark makes SearchLogs search
            // no files at all.
            item->setCheckState(0, Qt::Unchecked);
        }
    }
}

// job_ is kept after a search is over, so ended has to be tested as well.
bool TDlgFind::searchRunning() const { return job_ && !job_->ended; }

// Only sets the flag and returns. The search ends by itself and finishSearch follows through the
// main thread, with the rows found so far kept.
void TDlgFind::stopSearch()
{
    if (job_)
        job_->control.stop = true;
}

// Gathers all the thread needs on the main thread, then starts it. The thread touches neither the
// widgets nor Cfg; what it finds comes back through runOnMainThread.
void TDlgFind::SearchLogs(const std::string& text, bool regex)
{
    auto job = std::make_shared<Job>();
    if (regex) {
        // A bad expression returns before job_ or any widget has changed.
        job->regex = compilePattern(text);
        if (!job->regex)
            return;
    }
    job->text = text;
    job->ignoreCase = !ChkUpperLower->isChecked();
    job->host = host_;
    // The files: the whole log folder, or the checked boards' folders once
    // the board list has rows.
    if (LsvBoard->topLevelItemCount() == 0) {
        for (LogFolderFile& f : walkLogFolder(Cfg.LogPath, std::string(), false))
            job->files.push_back(std::move(f.relPath));
    } else {
        for (int i = 0; i < LsvBoard->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = LsvBoard->topLevelItem(i);
            if (item->checkState(0) != Qt::Checked)
                continue;
            for (LogFolderFile& f : walkLogFolder(Cfg.LogPath, qstringToSjis(item->text(3)), false))
                job->files.push_back(std::move(f.relPath));
        }
    }
    job->total = static_cast<int>(job->files.size());
    if (Ch2Obj)
        for (const auto& net : Ch2Obj->NetList)
            job->boards.addNetwork(net->BoardLines.lines());

    // Set before the thread starts, because its last step compares job_ with its own job to decide
    // whether the dialog still belongs to it.
    job_ = job;
    // Find.txt is emptied before the result list starts anew, so no new row is paired with an old
    // line.
    job->startFindFile();
    if (host_)
        host_->beginSearchResults();
    PrgSearch->setRange(0, std::max(1, job->total));
    PrgSearch->setValue(0);
    PnlProgress->show();
    ButOK->setEnabled(false);
    ButNext->setEnabled(false);
    progressTimer_->start();

    // Turns null if the dialog is deleted first; it is looked at only in the step that runs on the
    // main thread.
    QPointer<TDlgFind> self(this);
    const std::string root = Cfg.LogPath;
    // The captured pointer keeps the Job alive while its thread runs. end() has to join before the
    // last reference goes, since destroying a std::thread that is still joinable terminates the
    // program.
    job->thread = std::thread([job, root, self] {
        LogSearchQuery query;
        query.text = job->text;
        query.ignoreCase = job->ignoreCase;
        query.regex = job->regex.get();
        const std::string error = runLogSearch(
            root, job->files, query, job->boards, searchThreads(), job->control,
            [job](std::vector<FoundPost>&& rows) {
                bool post = false;
                {
                    std::lock_guard<std::mutex> g(job->lock);
                    for (FoundPost& r : rows)
                        job->pending.push_back(std::move(r));
                    // Only the first delivery since the last flush posts a call; later ones just
                    // add their rows. The post itself is made after the lock is released.
                    if (!job->flushQueued) {
                        job->flushQueued = true;
                        post = true;
                    }
                }
                if (post)
                    runOnMainThread([job] {
                        // If end() came first it has already taken these rows.
                        if (!job->ended)
                            job->flush();
                    });
            });
        {
            std::lock_guard<std::mutex> g(job->lock);
            job->error = error;
            job->finished = true;
        }
        runOnMainThread([job, self] {
            if (job->ended)
                return;
            // With the dialog gone or busy with another job, this job still ends properly, but
            // without touching the widgets.
            if (self && self->job_ == job)
                self->finishSearch();
            else
                job->end();
        });
    });
}

void TDlgFind::finishSearch()
{
    if (!job_)
        return;
    std::shared_ptr<Job> job = job_;
    // The timer goes first, so no late progress text covers the result count that end() puts in
    // the status line.
    progressTimer_->stop();
    job->end();
    PnlProgress->hide();
    ButOK->setEnabled(true);
    // Sets ButNext by the present target instead of simply enabling it, as it stays off for logs.
    RdgTargetClick();
    if (!job->error.empty())
        ShowMessageBox("", job->error);
    // ended is set by now, so closeEvent accepts this close instead of hiding the dialog again.
    if (closeAfterSearch_)
        close();
}

void TDlgFind::saveOnClose()
{
    // ButNextClick may close the dialog and ButOKClick close it once more right after; the second
    // pass must not save again.
    if (saved_)
        return;
    saved_ = true;
    Cfg.Find.Form_Top = windowPlace(*this).y();
    Cfg.Find.Form_Left = windowPlace(*this).x();
    StringList lines;
    for (const std::string& h : history()) {
        // New entries stand at the top of the list, so the cut drops those at the bottom: of 12
        // entries the first 10 are written.
        if (lines.count() >= kMaxHistory)
            break;
        lines.add(h);
    }
    if (!lines.saveToFile(Cfg.ConfPath + "find.txt"))
        SetStatusText(sj("検索履歴(find.txt)を保存できませんでした。"), StatusPaneMain, 0, false);
}

// Esc arrives here and would hide the dialog without a close event, so it is sent through close().
// QDialog::closeEvent itself calls reject(); inClose_, set just before it, lets that call reach
// the base class instead of going round again.
void TDlgFind::reject()
{
    if (inClose_)
        QDialog::reject();
    else
        close();
}

void TDlgFind::closeEvent(QCloseEvent* e)
{
    // A search still running is told to stop and the window goes away at
    // once; the dialog itself stays until the search has ended (its rows so
    // far kept and written), then closes for good. Nothing here waits.
    if (searchRunning()) {
        stopSearch();
        closeAfterSearch_ = true;
        hide();
        e->ignore();
        return;
    }
    inClose_ = true;
    closed_ = true;
    saveOnClose();
    QDialog::closeEvent(e);
}

// Brings back a dialog that was closed during a search, and cancels the pending close so it stays
// when the search ends. A stop already given is not taken back.
void TDlgFind::bringBack()
{
    closeAfterSearch_ = false;
    show();
    raise();
    activateWindow();
}

bool TDlgFind::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_Delete)
        return QDialog::eventFilter(watched, e);
    // Delete in the open history list removes that entry.
    if (watched == CmbFindText->view()) {
        const int row = CmbFindText->view()->currentIndex().row();
        if (row >= 0) {
            const QString typed = CmbFindText->currentText();
            CmbFindText->removeItem(row);
            CmbFindText->setEditText(typed);
        }
        // The key is used up here, so the list does not act on it as well.
        return true;
    }
    // Delete in the box while the text is a history entry chosen there (and
    // not changed since) removes that entry; the key then goes on to the box
    // and deletes as it always does.
    if (watched == CmbFindText->lineEdit()) {
        // The index alone is not enough, as it can still point to the chosen entry after the text
        // was edited; the texts have to agree too.
        const int row = CmbFindText->currentIndex();
        if (row >= 0 && CmbFindText->itemText(row) == CmbFindText->currentText()) {
            QLineEdit* edit = CmbFindText->lineEdit();
            const QString typed = edit->text();
            const int cursor = edit->cursorPosition();
            const int selStart = edit->selectionStart();
            const int selLength = edit->selectedText().size();
            {
                // Taking the entry out must not put another entry's text in the box.
                const QSignalBlocker quiet(CmbFindText);
                CmbFindText->removeItem(row);
                CmbFindText->setCurrentIndex(-1);
            }
            edit->setText(typed);
            // selectionStart() is -1 when nothing is selected. The selection or cursor has to be
            // restored because setText moves the cursor, and the Delete passed on below acts on
            // what it finds there.
            if (selStart >= 0)
                edit->setSelection(selStart, selLength);
            else
                edit->setCursorPosition(cursor);
        }
    }
    return QDialog::eventFilter(watched, e);
}
