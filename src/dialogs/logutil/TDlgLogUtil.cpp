/*
 * Shows the stored thread logs in a sortable list and moves chosen ones into the temporary folder,
 * taking their lines out of the favourites, store and fetched-threads lists. In mode 0 the scan
 * starts after the window is shown and fills the list with every log; in mode 1 the constructor
 * scans at once, and showing the window lists just the deletion candidates. Scan results stay in
 * scan_, from which the candidates are drawn, while the table model holds its own copy of the
 * rows. Deletions from the list, of one log or of all candidates meet in deleteAndReport, which
 * lends the live lists to deleteLogs and tells the user what failed.
 */
#include "dialogs/logutil/TDlgLogUtil.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "dialogs/SavedPlacement.h"
#include "dialogs/logutil/LogDeletion.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/WindowPlace.h"
#include "platform/files/StringList.h"
#include "platform/jobs/Worker.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/desktop/MessageBox.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "view/look/CommandImages.h"
#include "view/look/TreeImages.h"

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }
QString q(const std::string& sjis) { return sjisToQString(sjis); }

// Splits a colour number whose lowest byte is red, then green, then blue: 0x0080FF gives red 255,
// green 128, blue 0.
QColor colorOf(int tcolor, QColor fallback)
{
    // A negative number holds no plain RGB value, so the caller's fallback stands in.
    if (tcolor < 0)
        return fallback;
    return QColor(tcolor & 0xFF, (tcolor >> 8) & 0xFF, (tcolor >> 16) & 0xFF);
}

// The kind after the status's first "-"; -1 when there is none.
int kindOfStatus(const std::string& status)
{
    // "GB-99" has its dash at 2 and gives 99, and "*G-0" gives 0. "BS" has no dash and gives -1,
    // as the scan adds the dash and kind only when a fetched-threads line names the log.
    const size_t dash = status.find('-');
    if (dash == std::string::npos)
        return -1;
    const std::string rest = status.substr(dash + 1);
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoi(rest);
}

}  // namespace

// The rows of the list: one per log.
class LogListModel : public QAbstractTableModel {
public:
    // The order here is the column order on screen; the captions in headerData and the widths in
    // the dialog's constructor are indexed by the same numbers and must change with it.
    enum Column { Image, Title, Status, Size, Time, Path, Url, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;

    // Row numbers of the view index straight into this vector, so every change to it has to be
    // announced to the view through the begin and end calls below.
    std::vector<LogEntry> rows;

    void setRows(std::vector<LogEntry> r)
    {
        beginResetModel();
        rows = std::move(r);
        endResetModel();
    }
    void removeRowsAt(std::vector<int> indexes)
    {
        // Highest row first, so that an erase never shifts a row still to be removed: for 1 and 3,
        // row 3 goes while row 1 keeps its number. The indexes must be valid and without
        // duplicates.
        std::sort(indexes.rbegin(), indexes.rend());
        for (int i : indexes) {
            beginRemoveRows({}, i, i);
            rows.erase(rows.begin() + i);
            endRemoveRows();
        }
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // The table is flat, but a tree view also asks for the children of each row; the answer
        // for a valid parent must be 0.
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    static QString text(const LogEntry& e, int column)
    {
        switch (column) {
        case Title:
            return q(e.title);
        case Status:
            return QString::fromLatin1(e.status.c_str());
        case Size:
            return QString::fromLatin1(formatThousands(e.size).c_str());
        case Time:
            return QString::fromLatin1(formatLogTime(e.mtime).c_str());
        case Path:
            return q(e.relPath);
        case Url:
            return q(e.key);
        default:
            return {};
        }
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const LogEntry& e = rows[static_cast<size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return text(e, index.column());
        case Qt::DecorationRole:
            return index.column() == Image ? QVariant(treeImage(20)) : QVariant();
        case Qt::TextAlignmentRole:
            return index.column() == Size ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
        // Rows count from 0, so the first, third and fifth rows on screen have even numbers and
        // take the odd colour.
        case Qt::BackgroundRole:
            return index.column() == Image ? QVariant()
                                           : QVariant(index.row() % 2 == 0
                                                          ? colorOf(Cfg.Frm_B.ThreOddColor, Qt::white)
                                                          : colorOf(Cfg.Frm_B.ThreEvenColor, Qt::white));
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const char* captions[ColumnCount] = {"", "タイトル", "ステータス", "サイズ", "更新日時", "ファイルパス", "URL"};
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
            return {};
        return u(captions[section]);
    }
    // The order of a column: texts without case; sizes as numbers.
    void sortBy(int column, bool ascending)
    {
        // Gives the text a row is compared by. An empty title, status or key counts as "0", which
        // places such rows among the texts instead of ahead of them all.
        auto key = [column](const LogEntry& e) -> std::string {
            switch (column) {
            case Title:
                return sjisToLowerAscii(e.title.empty() ? "0" : e.title);
            case Status:
                return e.status.empty() ? "0" : sjisToLowerAscii(e.status);
            case Time:
                // Year first and zero-padded, the formatted time sorts as text in the order of the
                // local clock.
                return formatLogTime(e.mtime);
            case Path:
                return sjisToLowerAscii(e.relPath);
            case Url:
                return sjisToLowerAscii(e.key.empty() ? "0" : e.key);
            default:
                return {};
            }
        };
        beginResetModel();
        // Rows that compare equal keep their present order, so sorting by title and then by status
        // leaves each status group in title order. The image column compares every pair as equal
        // and thus moves nothing.
        std::stable_sort(rows.begin(), rows.end(), [&](const LogEntry& a, const LogEntry& b) {
            int c = 0;
            if (column == Size)
                c = a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
            else if (column != Image)
                c = key(a).compare(key(b));
            // Both directions use a strict comparison; negating the ascending one would call equal
            // rows "less", which the sort does not allow.
            return ascending ? c < 0 : c > 0;
        });
        endResetModel();
    }
};

// The lists as they stood when a mode 0 scan began. It exists while ScanLogs runs, and scanInput
// prefers it over the live lists as long as it is there.
struct TDlgLogUtil::ListCopies {
    StringList favourites, store;
    std::vector<std::pair<int, StringList>> nets;
};

TDlgLogUtil::TDlgLogUtil(QWidget* owner, int mode) : QDialog(owner), Mode(mode)
{
    setWindowTitle(u("ログユーティリティ"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ActExit = ToolBar1->addAction(commandImage(2), u("終了(&X)"));
    ActExit->setObjectName("ActExit");
    ActExit->setToolTip(u("終了"));
    ToolBar1->addSeparator();
    ActDelete = ToolBar1->addAction(commandImage(27), u("削除(&D)"));
    ActDelete->setObjectName("ActDelete");
    ActDelete->setToolTip(u("削除"));
    // Nothing is selected yet; LsvLogListSelectItem turns the action on and off with the
    // selection.
    ActDelete->setEnabled(false);
    ActDelete->setShortcut(QKeySequence::Delete);
    ToolBar1->addSeparator();
    ActHelp = ToolBar1->addAction(commandImage(7), u("ヘルプ(&H)"));
    ActHelp->setObjectName("ActHelp");
    ActHelp->setToolTip(u("ヘルプ"));
    ActHelp->setShortcut(QKeySequence(Qt::Key_F1));
    // The buttons show their captions with the letter: Alt and that letter
    // press them (a tool button keeps the letter only from its icon text).
    for (QAction* a : {ActExit, ActDelete, ActHelp})
        a->setIconText(a->text());
    layout->addWidget(ToolBar1);

    model_ = new LogListModel(this);
    LsvLogList = new QTreeView(this);
    LsvLogList->setObjectName("LsvLogList");
    LsvLogList->setRootIsDecorated(false);
    LsvLogList->setUniformRowHeights(true);
    LsvLogList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LsvLogList->setSelectionBehavior(QAbstractItemView::SelectRows);
    LsvLogList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LsvLogList->setModel(model_);
    LsvLogList->header()->setSectionsClickable(true);
    const int widths[] = {18, 250, 70, 80, 130, 160, 160};
    for (int i = 0; i < LogListModel::ColumnCount; ++i)
        LsvLogList->setColumnWidth(i, widths[i]);
    // Times and sizes are never cut at the user's fonts.
    const QFontMetrics fm(LsvLogList->font());
    LsvLogList->setColumnWidth(LogListModel::Time,
                               std::max(130, fm.horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + 16));
    layout->addWidget(LsvLogList, 1);

    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    const int panelWidths[] = {150, 50, 100, 200};
    for (int i = 0; i < 4; ++i) {
        Panels[i] = new QLabel(StatusBar);
        Panels[i]->setMinimumWidth(panelWidths[i]);
        // Panel 1 takes whatever width the others leave. Its width follows
        // the bar's and never sets it: a minimum taken from the bar's own
        // width would widen the window, and so the bar, without end.
        StatusBar->addWidget(Panels[i], i == 1 ? 1 : 0);
    }
    layout->addWidget(StatusBar);

    connect(ActExit, &QAction::triggered, this, &QDialog::close);
    connect(ActDelete, &QAction::triggered, this, [this] { ActDeleteExecute(); });
    connect(ActHelp, &QAction::triggered, this, [] { ShowHelpTopic("use_logutil.html"); });
    // Connected after setModel, because setting a model gives the view a new selection model and a
    // connection to the earlier one would hear nothing.
    connect(LsvLogList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { LsvLogListSelectItem(); });
    connect(LsvLogList->header(), &QHeaderView::sectionClicked, this, [this](int c) { LsvLogListColumnClick(c); });
    connect(LsvLogList, &QTreeView::doubleClicked, this, [this] { LsvLogListDblClick(); });

    applySavedPlacement(this, Cfg.LogUtil, QSize(660, 400));

    if (Mode == 1) {
        // At exit the scan runs at once, nothing shown; an error leaves the
        // candidates found so far.
        try {
            // Without copies, scanInput points at the live lists, which is possible here because
            // scanLogs is called directly and the constructor waits for it.
            copies_.reset();
            scan_ = scanLogs(scanInput());
            scanned_ = true;
        } catch (...) {
        }
    }
}

// Defined here, where ListCopies is a complete type, as the owning pointer copies_ needs that to
// destroy it.
TDlgLogUtil::~TDlgLogUtil() = default;

QAbstractItemModel* TDlgLogUtil::listModel() const { return model_; }

// The result borrows its lists: it may be used only while copies_, or the lists of Ch2Obj, stay
// alive and in place. With neither, the scan still lists the logs but marks none.
LogScanInput TDlgLogUtil::scanInput() const
{
    LogScanInput in;
    in.logRoot = Cfg.LogPath;
    // The setting counts units of 1024 * 1000 bytes, the same unit formatMegabytes shows. It is
    // widened before multiplying, since 3000 units make 3,072,000,000 bytes, more than a 32-bit
    // int holds. Zero means no limit and so no candidates.
    in.limitBytes = static_cast<int64_t>(Cfg.Frm_C.MaxLogSize) * 1024000;
    if (copies_) {
        in.favourites = &copies_->favourites;
        in.store = &copies_->store;
        for (const auto& n : copies_->nets)
            in.nets.push_back({n.first, &n.second});
    } else if (Ch2Obj) {
        in.favourites = &Ch2Obj->BookMarkLines;
        in.store = &Ch2Obj->StoreLines;
        for (const auto& net : Ch2Obj->NetList)
            in.nets.push_back({net->Kind, &net->ResLines});
    }
    return in;
}

// Copies the candidates out of the last scan, newest first as scanLogs leaves them; empty before a
// scan or without a size limit.
std::vector<LogEntry> TDlgLogUtil::DeleteList() const
{
    std::vector<LogEntry> out;
    for (const LogEntry& e : scan_.logs)
        if (e.candidate)
            out.push_back(e);
    return out;
}

void TDlgLogUtil::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A finished mode 0 scan is kept when the window is shown again. In the other mode the
    // candidates are listed anew at each showing.
    if (scanned_ && Mode == 0)
        return;
    // The work starts once the window is on the screen.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            if (Mode == 0)
                ScanLogs();
            else
                ShowCandidates();
            QApplication::restoreOverrideCursor();
        },
        Qt::QueuedConnection);
}

void TDlgLogUtil::showTotals(int count, int64_t size)
{
    Panels[0]->clear();
    Panels[1]->clear();
    Panels[2]->setText(u("ファイル数：") + QString::number(count));
    Panels[3]->setText(u("合計サイズ：") + QString::fromLatin1(formatMegabytes(size).c_str()) + u("MB"));
}

void TDlgLogUtil::ScanLogs()
{
    if (scanned_ && Mode == 0)
        return;
    Panels[0]->setText(u("ログファイルを調査中"));
    Panels[1]->setText(u("しばらくお待ち下さい"));
    model_->setRows({});
    // The lists are copied: the scan reads them on its own thread.
    copies_ = std::make_unique<ListCopies>();
    if (Ch2Obj) {
        copies_->favourites.lines() = Ch2Obj->BookMarkLines.lines();
        copies_->store.lines() = Ch2Obj->StoreLines.lines();
        for (const auto& net : Ch2Obj->NetList) {
            StringList l;
            l.lines() = net->ResLines.lines();
            copies_->nets.emplace_back(net->Kind, std::move(l));
        }
    }
    const LogScanInput in = scanInput();
    // A guarded pointer, as a progress message may be delivered after the label has gone.
    QPointer<QLabel> panel = Panels[0];
    LogScanResult result;
    runKeepingWindowLive([&] {
        result = scanLogs(in, [panel](int done, int total) {
            // Widgets may be touched only on the main thread, so each progress report is handed
            // over to it.
            runOnMainThread([panel, done, total] {
                if (panel)
                    panel->setText(u("ファイル検証中 ") + QString::number(done) + "/" + QString::number(total));
            });
        });
    });
    scan_ = std::move(result);
    scanned_ = true;
    copies_.reset();
    // The model gets a copy, so sorting or removing rows leaves scan_ as the scan made it.
    model_->setRows(scan_.logs);
    showTotals(static_cast<int>(scan_.logs.size()), scan_.totalSize);
}

void TDlgLogUtil::ShowCandidates()
{
    std::vector<LogEntry> list = DeleteList();
    int64_t size = 0;
    for (const LogEntry& e : list)
        size += e.size;
    // Counted first, because the next line moves the list away.
    const int count = static_cast<int>(list.size());
    model_->setRows(std::move(list));
    // The totals cover the candidates alone, not the whole log folder as after ScanLogs.
    showTotals(count, size);
    LsvLogList->setFocus();
}

void TDlgLogUtil::DeleteCandidates()
{
    std::vector<LogToDelete> logs;
    for (const LogEntry& e : DeleteList())
        logs.push_back({e.relPath, e.key, e.kind});
    deleteAndReport(logs);
}

// Returns 1 when the log was moved or was not there, 0 when it stayed with its lines.
int TDlgLogUtil::DeleteLog(const std::string& relPath, const std::string& key, int kind)
{
    const std::vector<int> results = deleteAndReport({{relPath, key, kind}});
    return results.empty() ? 1 : results.front();
}

// Gives one result per log, in the order of logs, so that callers can match them by position.
std::vector<int> TDlgLogUtil::deleteAndReport(const std::vector<LogToDelete>& logs)
{
    if (logs.empty())
        return {};
    LogDeletionLists lists;
    // Without Ch2Obj the lists stay empty and deleteLogs just moves the files. With it, the
    // pointers lead to the live lists, which the deletion edits in place.
    if (Ch2Obj) {
        lists.favourites = &Ch2Obj->BookMarkLines;
        lists.store = &Ch2Obj->StoreLines;
        for (const auto& net : Ch2Obj->NetList)
            lists.nets.push_back({net->Kind, &net->ResLines});
        lists.saveTree = [](int tree) { return Ch2Obj->SaveLists(tree); };
        lists.saveNet = [](int kind) {
            TCh2Net* net = Ch2Obj->FindNetByKind(kind);
            // A kind without a network has nothing to write, which counts as saved and does not
            // stop the deletion.
            return !net || net->SaveList(0);
        };
        lists.treeFileName = [](int tree) { return Cfg.ConfPath + (tree == 0 ? "BookMark.txt" : "Store.txt"); };
        lists.netFileName = [](int kind) {
            TCh2Net* net = Ch2Obj->FindNetByKind(kind);
            return (net ? net->Folder() : std::string()) + "GetResList.txt";
        };
    }
    const LogDeletionOutcome out = deleteLogs(Cfg.LogPath, Cfg.TempPath, logs, lists);
    // Names turn up here in two cases: a list could not be written before the move, and every log
    // was kept, or the second writing failed after some log could not be moved.
    if (!out.unsaved.empty()) {
        std::string text = sj("次のファイルを保存できませんでした。");
        for (const std::string& f : out.unsaved)
            text += "\n" + diskNameToSjis(f);
        ShowMessageBox("", text);
    }
    for (const std::string& rel : out.unmoved)
        SetStatusText(sj("ログを移動できませんでした：") + diskNameToSjis(rel), StatusPaneMain, 0, false);
    return out.results;
}

void TDlgLogUtil::ActDeleteExecute()
{
    const QModelIndexList selected = LsvLogList->selectionModel()->selectedRows();
    std::vector<int> rows;
    for (const QModelIndex& i : selected)
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    std::vector<LogToDelete> logs;
    for (int r : rows) {
        const LogEntry& e = model_->rows[static_cast<size_t>(r)];
        // The kind is read back from the status text, where the scan wrote it after the dash; a
        // log without a registered line gets -1, and no network list is searched.
        logs.push_back({e.relPath, e.key, kindOfStatus(e.status)});
    }
    const std::vector<int> results = deleteAndReport(logs);
    std::vector<int> gone;
    // results[i] belongs to rows[i], as logs was filled in the order of rows. Logs that were kept
    // stay in the list.
    for (size_t i = 0; i < results.size(); ++i)
        if (results[i] == 1)
            gone.push_back(rows[i]);
    model_->removeRowsAt(gone);
    // Counts again what is still selected, now that the rows have their final numbers.
    LsvLogListSelectItem();
}

void TDlgLogUtil::LsvLogListSelectItem()
{
    const QModelIndexList selected = LsvLogList->selectionModel()->selectedRows();
    // Summed afresh on each change rather than adjusted, so it cannot drift from the selection.
    SelectedSize = 0;
    for (const QModelIndex& i : selected)
        SelectedSize += model_->rows[static_cast<size_t>(i.row())].size;
    if (selected.isEmpty()) {
        ActDelete->setEnabled(false);
        Panels[0]->clear();
        return;
    }
    ActDelete->setEnabled(true);
    Panels[0]->setText(u("選択数：") + QString::number(selected.size()) + " (" +
                       QString::fromLatin1(formatSelectionSize(SelectedSize).c_str()) + ")");
}

void TDlgLogUtil::LsvLogListColumnClick(int column)
{
    // SortAscending holds the direction for the next click. Clicking Size sorts upwards and flips
    // it, a second click sorts downwards, and a click on Title then starts upwards again.
    if (column != SortColumn)
        SortAscending = true;
    SortColumn = column;
    model_->sortBy(column, SortAscending);
    SortAscending = !SortAscending;
}

void TDlgLogUtil::LsvLogListDblClick()
{
    const QModelIndex current = LsvLogList->currentIndex();
    if (!current.isValid())
        return;
    const LogEntry& e = model_->rows[static_cast<size_t>(current.row())];
    const int kind = kindOfStatus(e.status);
    if (kind < 0) {
        ShowMessageBox("", sj("GetResListから見つからず、BBSモードが不明です。"));
        return;
    }
    if (!Ch2Obj || e.key.empty())
        return;
    for (const auto& net : Ch2Obj->NetList) {
        if (net->Kind != kind)
            continue;
        // The key is the part of a line before its "=", so the line it came from begins with it.
        // Each matching line gets a message box of its own.
        for (const std::string& line : net->ResLines.lines())
            if (line.starts_with(e.key))
                ShowMessageBox("", line);
    }
}

// Escape calls this directly, without a close event, and the placement would not be stored; so the
// first call goes through close(). QDialog::closeEvent then calls reject again, and inClose_ lets
// that call through to hide the dialog instead of going round once more.
void TDlgLogUtil::reject()
{
    if (inClose_)
        QDialog::reject();
    else
        close();
}

void TDlgLogUtil::closeEvent(QCloseEvent* e)
{
    inClose_ = true;
    // A maximized, minimized or full-screen window has no size of its own worth keeping, so the
    // placement stored earlier stays.
    if (windowState() == Qt::WindowNoState) {
        Cfg.LogUtil.Form_Top = windowPlace(*this).y();
        Cfg.LogUtil.Form_Left = windowPlace(*this).x();
        Cfg.LogUtil.Form_Width = width();
        Cfg.LogUtil.Form_Height = height();
    }
    QDialog::closeEvent(e);
}
