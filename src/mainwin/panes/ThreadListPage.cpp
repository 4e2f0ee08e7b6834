/*
 * Shows lists of threads, feed items, drafts and search results as sortable tables, each on its
 * own tab. A table model holds the rows in two stores, those the view knows of and those still
 * waiting; between beginUpdate and endUpdate added rows wait, and the outermost endUpdate hands
 * them to the view as one insertion. The page wraps that model and a tree view, keeps the column
 * widths within limits, widens narrow columns to their text and remembers its board without owning
 * it. The tab widget at the end creates the pages and keeps board tabs ahead of the fixed ones.
 */
#include "mainwin/panes/ThreadListPage.h"

#include <QDockWidget>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

#include "mainwin/panes/TreeWidgetUi.h"
#include "view/look/TreeImages.h"
#include "view/look/WindowsLook.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Board.h"
#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"

namespace {

constexpr Qt::Alignment L = Qt::AlignLeft;
constexpr Qt::Alignment R = Qt::AlignRight;
constexpr Qt::Alignment C = Qt::AlignHCenter;
// A column whose width the list leaves at its default.
constexpr int kDefaultWidth = 50;
constexpr int kBoardTabImage = 21;

// The "新着" column of the thread lists, red when the count went down.
constexpr int kNewPostsColumn = 6;

// The fields are caption, starting width, alignment, least width and greatest width; a greatest
// width of 0 sets no upper limit, and 18 with 18 pins a picture column. Positions matter:
// threadListSortKey reads columns 4 to 6 as numbers and treats column 9 apart, and kNewPostsColumn
// points at column 6. Column n shows cell n-1 of a row, because column 0 belongs to the caption.
const std::vector<ThreadListColumn> kThreadColumns = {
    {"", 18, L, 18, 18},          {"", 18, C, 18, 18},       {"No", 40, R, 1, 0},
    {"タイトル", 250, L, 1, 0},   {"レス", 40, R, 1, 0},     {"既得", 40, R, 1, 0},
    {"新着", 40, R, 1, 0},        {"最終取得", 70, L, 1, 0}, {"最終書込", 70, L, 1, 0},
    {"Dat", 90, L, 1, 0},         {"ボード", 70, L, 1, 0},
};
const std::vector<ThreadListColumn> kScrapbookColumns = {
    {"", 18, L, 18, 18},        {"ボード", 80, L, 1, 0}, {"タイトル", 250, L, 1, 0},
    {"No", 40, R, 1, 0},        {"本文", 250, L, 1, 0},  {"URL", kDefaultWidth, L, 0, 0},
};
const std::vector<ThreadListColumn> kRssColumns = {
    {"", 18, L, 18, 18},       {"No", 30, R, 1, 0},
    {"タイトル", 250, L, 1, 0}, {"本文", 200, L, 1, 0},
    {"カテゴリ", 70, L, 1, 0},  {"日時", kDefaultWidth, L, 1, 0},
    {"URL", kDefaultWidth, L, 1, 0},
};
const std::vector<ThreadListColumn> kStockColumns = {
    {"", 18, L, 18, 18},        {"No", kDefaultWidth, R, 1, 0}, {"タイトル", 250, L, 1, 0},
    {"ボード", 70, L, 1, 0},    {"本文", 300, L, 1, 0},         {"ファイル名", 70, L, 1, 0},
};
const std::vector<ThreadListColumn> kFindColumns = {
    {"", 18, L, 18, 18}, {"ボード", 80, L, 1, 0}, {"タイトル", 250, L, 1, 0}, {"No", 40, R, 1, 0},
    {"本文", 300, L, 1, 0},
};

// The RSS list's order: pictures, then "No" as numbers, then texts without
// ASCII case; an empty cell counts as "0".
int compareRssRows(const ThreadListRow& a, const ThreadListRow& b, int column)
{
    if (column == 0)
        return a.image < b.image ? -1 : (a.image > b.image ? 1 : 0);
    const size_t cell = static_cast<size_t>(column - 1);
    // A row with fewer cells than the list has columns reads as "0" here too, so short rows need
    // no check of their own.
    auto textOf = [cell](const ThreadListRow& r) {
        const std::string t = cell < r.cells.size() ? trimText(r.cells[cell]) : std::string();
        return t.empty() ? std::string("0") : t;
    };
    const std::string x = textOf(a), y = textOf(b);
    // Compared as numbers, 9 comes before 10, which a text comparison would turn round. Text that
    // is no number counts as 0.
    if (column == 1) {
        int m = 0, n = 0;
        if (!parseDecimal(x, m))
            m = 0;
        if (!parseDecimal(y, n))
            n = 0;
        return m < n ? -1 : (m > n ? 1 : 0);
    }
    const int c = lowerAscii(x).compare(lowerAscii(y));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// An entry that cannot be read becomes -1 instead of being dropped, so the widths after it stay
// with their own columns. The comma that columnWidthSet writes at the end adds no entry:
// "18,18,40," gives 18, 18 and 40, as the loop stops once start reaches the length 9.
std::vector<int> parseWidthSet(const std::string& widths)
{
    std::vector<int> out;
    size_t start = 0;
    while (start < widths.size()) {
        size_t comma = widths.find(',', start);
        if (comma == std::string::npos)
            comma = widths.size();
        int w = 0;
        out.push_back(parseDecimal(trimText(std::string_view(widths).substr(start, comma - start)), w) ? w : -1);
        start = comma + 1;
    }
    return out;
}

}  // namespace

// The tables live as long as the program, so the model may keep a pointer to the one it gets. The
// default case serves Plain and Board alike, which lets setBoard switch a page between the two
// without rebuilding its columns.
const std::vector<ThreadListColumn>& threadListColumns(ThreadListPageKind kind)
{
    switch (kind) {
    case ThreadListPageKind::Scrapbook:
        return kScrapbookColumns;
    case ThreadListPageKind::Rss:
        return kRssColumns;
    case ThreadListPageKind::Stock:
        return kStockColumns;
    case ThreadListPageKind::Find:
        return kFindColumns;
    default:
        return kThreadColumns;
    }
}

// Builds the value one row is sorted by in one column: the picture indexes for columns 0 and 1, a
// number for 4 to 6, text for the rest. Whether the key is a number or a text depends on the
// column alone, and compareSortKeys relies on that.
ThreadListSortKey threadListSortKey(const ThreadListRow& row, int column)
{
    ThreadListSortKey key;
    if (column == 0 || column == 1) {
        key.number = column == 0 ? row.image : row.markImage;
        return key;
    }
    const size_t cell = static_cast<size_t>(column - 1);
    const std::string text = cell < row.cells.size() ? row.cells[cell] : std::string();
    const std::string trimmed = trimText(text);
    if (column >= 4 && column <= 6) {
        if (!parseDecimal(trimmed, key.number))
            key.number = 0;
        return key;
    }
    key.byText = true;
    // Trimming only decides whether the cell is empty; other text keeps its leading blanks, and
    // they count in the order. In column 9 a 13-character text gets a 0 in front, so 999999999.dat
    // becomes 0999999999.dat and sorts before 1000000000.dat.
    key.text = lowerAscii(trimmed.empty() ? std::string("0") : text);
    // A nine-digit key orders among ten-digit ones.
    if (column == 9 && key.text.size() == 13)
        key.text.insert(key.text.begin(), '0');
    return key;
}

// Looks only at a.byText, so both keys must come from the same column.
int compareSortKeys(const ThreadListSortKey& a, const ThreadListSortKey& b)
{
    if (a.byText) {
        const int c = a.text.compare(b.text);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
}

// --- ThreadListModel ---

ThreadListModel::ThreadListModel(ThreadListPageKind kind, QObject* parent)
    : QAbstractTableModel(parent), kind_(kind), columns_(&threadListColumns(kind))
{
}

void ThreadListModel::setIconProvider(ThreadListIconProvider provider)
{
    icons_ = std::move(provider);
    // Only columns 0 and 1 carry pictures, so only they are announced as changed. An empty list
    // has no last row to name.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, 1), {Qt::DecorationRole});
}

// Calls nest: rows added while the depth is above 0 gather in pending_, and the view hears of them
// only when the outermost endUpdate runs.
void ThreadListModel::beginUpdate() { ++updateDepth_; }

void ThreadListModel::endUpdate()
{
    if (updateDepth_ > 0)
        --updateDepth_;
    if (updateDepth_ == 0)
        flushPending();
}

// Waiting rows always go below the shown ones, so a row keeps its index when it passes from
// pending_ to rows_. shownRowChanges_ stays as it is, because the rows already shown do not
// change; fitColumnsToContent depends on this to skip needless measuring.
void ThreadListModel::flushPending()
{
    if (pending_.empty())
        return;
    // With 3 rows shown and 2 waiting, rows 3 to 4 are announced; Qt expects the last index to be
    // inclusive.
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(pending_.size()) - 1);
    // Swapping hands over the whole batch without moving single rows, and leaves pending_ empty as
    // the other branch does.
    if (rows_.empty()) {
        rows_.swap(pending_);
    } else {
        rows_.reserve(rows_.size() + pending_.size());
        std::move(pending_.begin(), pending_.end(), std::back_inserter(rows_));
        pending_.clear();
    }
    endInsertRows();
}

void ThreadListModel::clearRows()
{
    ++shownRowChanges_;
    // The queued call has an empty body; its capture is what matters, holding the last reference
    // to the old rows after this method returns. They are freed when Qt destroys the call.
    auto gone = std::make_shared<std::vector<Shown>>();
    beginResetModel();
    gone->swap(rows_);
    pending_.clear();
    endResetModel();
    // The rows shown before are let go once the event loop turns again: a
    // list filled again right away is drawn before a long list's old rows
    // are freed, not after.
    if (!gone->empty())
        QMetaObject::invokeMethod(this, [gone] {}, Qt::QueuedConnection);
}

// Takes effect at once, even inside an update, and also drops the rows still waiting. The new rows
// get an empty caption, so column 0 has no text.
void ThreadListModel::replaceRows(std::vector<ThreadListRow> rows)
{
    ++shownRowChanges_;
    beginResetModel();
    pending_.clear();
    rows_.clear();
    rows_.reserve(rows.size());
    for (ThreadListRow& row : rows)
        rows_.push_back({std::move(row), std::string(), {}});
    endResetModel();
}

// The count is of rows about to be added, not of the whole list: room is made in pending_ only.
void ThreadListModel::reserveRows(int count)
{
    if (count > 0)
        pending_.reserve(static_cast<size_t>(count));
}

// Outside an update each call is an insertion of its own, which the view handles one by one; long
// lists should be filled between beginUpdate and endUpdate.
void ThreadListModel::addRow(ThreadListRow row, const std::string& caption)
{
    pending_.push_back({std::move(row), caption, {}});
    if (updateDepth_ == 0)
        flushPending();
}

// Counts waiting rows as well, unlike rowCount, which must tell the view only of rows already
// announced to it.
int ThreadListModel::rowTotal() const { return static_cast<int>(rows_.size() + pending_.size()); }

// Indexes run through the shown rows and on into the waiting ones: with 4 shown and 3 waiting,
// index 5 is pending_[1]. The subtraction cannot wrap, as i is at least rows_.size() by then. An
// index outside both gives a default row.
ThreadListRow ThreadListModel::rowAt(int index) const
{
    if (index < 0)
        return {};
    const size_t i = static_cast<size_t>(index);
    if (i < rows_.size())
        return rows_[i].row;
    if (i - rows_.size() < pending_.size())
        return pending_[i - rows_.size()].row;
    return {};
}

std::string ThreadListModel::captionAt(int index) const
{
    if (index < 0)
        return {};
    const size_t i = static_cast<size_t>(index);
    if (i < rows_.size())
        return rows_[i].caption;
    if (i - rows_.size() < pending_.size())
        return pending_[i - rows_.size()].caption;
    return {};
}

// Replaces the row but keeps its caption. A waiting row needs no signal, since the view does not
// know of it yet.
void ThreadListModel::setRowAt(int index, const ThreadListRow& row)
{
    if (index < 0)
        return;
    const size_t i = static_cast<size_t>(index);
    if (i < rows_.size()) {
        ++shownRowChanges_;
        rows_[i].row = row;
        // The converted texts belong to the old cells; left in place, data() would go on showing
        // them.
        rows_[i].text.clear();
        emit dataChanged(this->index(index, 0), this->index(index, columnCount() - 1));
    } else if (i - rows_.size() < pending_.size()) {
        pending_[i - rows_.size()].row = row;
    }
}

// A shown row is erased between the begin and end calls so that the view and its selection can
// follow; a waiting row simply goes.
void ThreadListModel::removeRowAt(int index)
{
    if (index < 0)
        return;
    const size_t i = static_cast<size_t>(index);
    if (i < rows_.size()) {
        ++shownRowChanges_;
        beginRemoveRows(QModelIndex(), index, index);
        rows_.erase(rows_.begin() + index);
        endRemoveRows();
    } else if (i - rows_.size() < pending_.size()) {
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i - rows_.size()));
    }
}

// Asks drop once for each row, the waiting ones first, then the shown. Rows that stay keep their
// order. However many shown rows go, the view gets a single reset, which also loses its selection;
// if none go, it is left alone. The result counts both stores: with 5 shown and 2 waiting, losing
// one of each returns 7 - 4 - 1 = 2.
int ThreadListModel::removeRowsWhere(const std::function<bool(const ThreadListRow& row)>& drop)
{
    auto dropShown = [&drop](const Shown& s) { return drop(s.row); };
    const size_t before = rows_.size() + pending_.size();
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), dropShown), pending_.end());
    const auto keptEnd = std::stable_partition(rows_.begin(), rows_.end(), [&](const Shown& s) { return !drop(s.row); });
    if (keptEnd != rows_.end()) {
        ++shownRowChanges_;
        beginResetModel();
        rows_.erase(keptEnd, rows_.end());
        endResetModel();
    }
    return static_cast<int>(before - rows_.size() - pending_.size());
}

// Sorts the shown rows only; rows still waiting are added below in the order they came. A list of
// fewer than two rows or an unknown column is left as it is.
void ThreadListModel::sortRows(int column, bool ascending)
{
    if (rows_.size() < 2 || column < 0 || column >= columnCount())
        return;
    const bool rss = kind_ == ThreadListPageKind::Rss;
    ++shownRowChanges_;
    // Must come before any row moves: views and selections note their positions on this signal,
    // and those are translated further down.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order(rows_.size());
    std::iota(order.begin(), order.end(), 0);
    // The feed's own record stays on top of the RSS list.
    auto first = order.begin() + (rss ? 1 : 0);
    if (rss) {
        // Descending order tests c > 0 instead of reversing the result, so rows that compare equal
        // keep their present order both ways. Sorting by one column and then by another therefore
        // leaves the first order within equal groups.
        std::stable_sort(first, order.end(), [&](int a, int b) {
            const int c = compareRssRows(rows_[static_cast<size_t>(a)].row, rows_[static_cast<size_t>(b)].row, column);
            return ascending ? c < 0 : c > 0;
        });
    } else {
        // Each row's key is made once, not at every comparison.
        std::vector<ThreadListSortKey> keys;
        keys.reserve(rows_.size());
        for (const Shown& s : rows_)
            keys.push_back(threadListSortKey(s.row, column));
        std::stable_sort(first, order.end(), [&](int a, int b) {
            const int c = compareSortKeys(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
            return ascending ? c < 0 : c > 0;
        });
    }
    std::vector<Shown> sorted;
    sorted.reserve(rows_.size());
    // The inverse of order: order says which old row lands at a place, newRow where an old row
    // went. An order of 2, 0, 1 gives newRow 1, 2, 0, so a selection on old row 2 moves to row 0.
    std::vector<int> newRow(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(rows_[static_cast<size_t>(order[i])]));
        newRow[static_cast<size_t>(order[i])] = static_cast<int>(i);
    }
    rows_.swap(sorted);
    // Selection and current row follow their rows.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to.append(index(newRow[static_cast<size_t>(i.row())], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ThreadListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ThreadListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_->size());
}

QVariant ThreadListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const Shown& shown = rows_[static_cast<size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        // Texts are converted from Shift_JIS the first time a row is asked for and then kept, so
        // rows never looked at cost nothing. Entry 0 is the caption and entry n is cell n-1. Once
        // filled, the vector holds at least the caption, so empty means not yet converted.
        if (shown.text.empty()) {
            shown.text.reserve(shown.row.cells.size() + 1);
            shown.text.push_back(sjisToQString(shown.caption));
            for (const std::string& c : shown.row.cells)
                shown.text.push_back(sjisToQString(c));
        }
        const size_t i = static_cast<size_t>(column);
        return i < shown.text.size() ? shown.text[i] : QString();
    }
    // Gives the bare picture index instead of an icon, and works without an icon provider.
    case ImageRole:
        if (column == 0)
            return shown.row.image;
        if (column == 1)
            return shown.row.markImage;
        return {};
    case Qt::DecorationRole: {
        if (kind_ == ThreadListPageKind::Rss) {
            // An item's row keeps its new or updated mark (an overlay index)
            // where the thread lists keep their importance mark.
            if (column != 0 || !icons_ || shown.row.image < 0)
                return {};
            const QIcon icon = shown.row.markImage >= 0 ? treeImageWithOverlay(shown.row.image, shown.row.markImage)
                                                        : icons_(shown.row.image);
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        const int image = column == 0 ? shown.row.image : column == 1 ? shown.row.markImage : -1;
        if (!icons_ || image < 0)
            return {};
        const QIcon icon = icons_(image);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::TextAlignmentRole:
        return static_cast<int>((*columns_)[static_cast<size_t>(column)].alignment | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // A thread whose log holds more posts than the board lists.
        if (isThreadRowPage(kind_) && column == kNewPostsColumn) {
            const size_t cell = static_cast<size_t>(column - 1);
            if (cell < shown.row.cells.size() && shown.row.cells[cell].find('-') != std::string::npos)
                return QColor(Qt::red);
        }
        return {};
    // Row 0 of a feed list is the feed's own record, which sortRows leaves in place, so the colour
    // can go by row number.
    case Qt::BackgroundRole:
        if (kind_ == ThreadListPageKind::Rss && index.row() == 0)
            return windowsColorToQColor(Cfg.ThemeColors.RSS.LineTopColor);
        return {};
    default:
        return {};
    }
}

QVariant ThreadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const ThreadListColumn& c = (*columns_)[static_cast<size_t>(section)];
    // Column captions are UTF-8 from the tables above, while row texts are Shift_JIS; the two need
    // different conversions.
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(c.caption);
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>(c.alignment | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ThreadListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Rows of a board's list and feed items may be dragged (onto the
    // favourites and store trees).
    if (kind_ == ThreadListPageKind::Board || kind_ == ThreadListPageKind::Plain || kind_ == ThreadListPageKind::Rss)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList ThreadListModel::mimeTypes() const { return {QString::fromLatin1(RowMimeType)}; }

QMimeData* ThreadListModel::mimeData(const QModelIndexList& indexes) const
{
    // The drop reads the selected row of the source page; the data only
    // names what is dragged.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(RowMimeType), QByteArray::number(indexes.isEmpty() ? -1 : indexes.first().row()));
    return data;
}

// --- ThreadListPage ---

ThreadListPage::ThreadListPage(ThreadListPageKind kind, QWidget* parent) : QWidget(parent), kind_(kind)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QTreeView(this);
    model_ = new ThreadListModel(kind, this);
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setUniformRowHeights(true);  // keeps long lists quick
    view_->setAllColumnsShowFocus(true);
    view_->setAlternatingRowColors(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setTextElideMode(Qt::ElideRight);
    if (kind == ThreadListPageKind::Board || kind == ThreadListPageKind::Plain || kind == ThreadListPageKind::Rss) {
        view_->setDragEnabled(true);
        view_->setDragDropMode(QAbstractItemView::DragOnly);
        view_->setDefaultDropAction(Qt::CopyAction);
    }
    QHeaderView* header = view_->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setMinimumSectionSize(1);
    header->setSortIndicatorShown(false);

    const std::vector<ThreadListColumn>& columns = threadListColumns(kind);
    minWidths_.resize(columns.size());
    maxWidths_.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        minWidths_[i] = columns[i].minWidth;
        maxWidths_[i] = columns[i].maxWidth;
        header->resizeSection(static_cast<int>(i), columns[i].width);
    }
    // Connected after the starting widths are set, so those are not checked against the limits.
    // From here on every resize, by mouse or by code, passes through keepMinimumWidth.
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int size) { keepMinimumWidth(column, size); });
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { emit headerClicked(column); });
    connect(view_, &QAbstractItemView::clicked, this, [this](const QModelIndex&) { emit rowClicked(); });
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { emit rowDoubleClicked(); });
    // The view gets its selection model from setModel, so this connection has to come after that
    // call. Giving the view another model later would leave it tied to the old selection.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex&, const QModelIndex&) { emit selectedRowChanged(); });
    // Rows scrolled into view may hold longer numbers than those before.
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (updateDepth_ == 0)
            fitColumnsToContent();
    });
    view_->installEventFilter(this);
    layout->addWidget(view_);
    applyLook();
}

ThreadListPage::~ThreadListPage()
{
    // A board that outlives its page must not keep pointing at it.
    if (std::shared_ptr<TCh2Board> board = boardRef_.lock()) {
        // The board may have been given to another page since; its pointer and cache are cleared
        // only while it still names this one.
        if (board->ListView == this) {
            board->ListView = nullptr;
            board->FilterCache.reset();  // its kept rows go with the page
        }
    }
}

// Returning true keeps Return and Enter from the tree view, which would otherwise handle them as
// well. Other keys and events pass through.
bool ThreadListPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit enterPressed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Puts a column back within its limits: a picture column limited to 18 and 18 that is dragged to
// 30 returns to 18. Resizing here raises sectionResized again, but the new size lies within the
// limits, so the second call does nothing.
void ThreadListPage::keepMinimumWidth(int column, int size)
{
    if (column < 0 || static_cast<size_t>(column) >= minWidths_.size())
        return;
    const int lo = minWidths_[static_cast<size_t>(column)];
    const int hi = maxWidths_[static_cast<size_t>(column)];
    if (size < lo)
        view_->header()->resizeSection(column, lo);
    else if (hi > 0 && size > hi)
        view_->header()->resizeSection(column, hi);
}

void ThreadListPage::setIconProvider(ThreadListIconProvider provider)
{
    icons_ = provider;
    model_->setIconProvider(std::move(provider));
    // The tab icon may come from this provider, so it is drawn again with the picture remembered
    // earlier.
    if (tabImage_ >= 0)
        setTabImage(tabImage_);
}

// Prefers the current row, but only while it is selected; a Ctrl-click can leave the current row
// unselected. Otherwise the topmost selected row counts, so ranges 7 to 9 and 2 to 3 give 2. With
// nothing selected the result is -1.
int ThreadListPage::selectedRow() const
{
    const QItemSelectionModel* selection = view_->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    int first = -1;
    for (const QItemSelectionRange& range : selection->selection()) {
        if (first < 0 || range.top() < first)
            first = range.top();
    }
    return first;
}

// Works on shown rows only: a row added in an update that is still open is ignored until
// endUpdate.
void ThreadListPage::selectRow(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    const QModelIndex index = model_->index(row, 0);
    view_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(index);
}

// Goes by column number and not by place on screen, so columns moved by the user do not change the
// order of the widths. setColumnWidthSet reads this form back.
std::string ThreadListPage::columnWidthSet() const
{
    std::string out;
    for (int i = 0; i < model_->columnCount(); ++i)
        out += std::to_string(view_->header()->sectionSize(i)) + ",";
    return out;
}

// Columns with no usable entry take their width from the table. With minimaFromWidths the first
// two widths also become the least widths, the other columns may shrink to 1, and the upper limits
// are lifted.
void ThreadListPage::setColumnWidthSet(const std::string& widths, bool minimaFromWidths)
{
    const std::vector<int> w = parseWidthSet(widths);
    const std::vector<ThreadListColumn>& columns = threadListColumns(kind_);
    for (size_t i = 0; i < columns.size(); ++i) {
        const int width = i < w.size() && w[i] >= 0 ? w[i] : columns[i].width;
        if (minimaFromWidths) {
            // The limits have to be set before the resize below, which calls keepMinimumWidth at
            // once. Under the old limits of 18 and 18, a stored width of 24 for column 0 would be
            // pushed straight back to 18.
            minWidths_[i] = i < 2 ? width : 1;
            maxWidths_[i] = 0;
        }
        view_->header()->resizeSection(static_cast<int>(i), width);
    }
}

void ThreadListPage::fitColumnsToContent()
{
    // Rows looked at: those in view, or this many from the top.
    constexpr int kRowsMeasured = 100;
    int first = 0;
    // An empty list gives last = -1, so no row is measured and only the header captions count.
    int last = std::min(model_->rowCount(), kRowsMeasured) - 1;
    if (const QModelIndex top = view_->indexAt(QPoint(0, 0)); top.isValid()) {
        first = top.row();
        const QModelIndex bottom = view_->indexAt(QPoint(0, view_->viewport()->height() - 1));
        // No row at the bottom edge means the list ends inside the view, so measuring runs to the
        // last row, within the limit of 100: 30 rows seen from the top give last = 29.
        last = bottom.isValid() ? bottom.row() : std::min(model_->rowCount(), first + kRowsMeasured) - 1;
    }
    // A long list is drawn several times while it fills, rows added below
    // the ones in view: those are measured once. A fit only widens, so rows
    // among those measured last, unchanged, need no measuring again.
    const QFont font = view_->font();
    const quint64 changes = model_->shownRowChanges();
    // Appended rows do not raise the change count, so after a fit of rows 0 to 40 a view of rows
    // 10 to 35 is skipped, while 10 to 50 is measured. A column resized by hand differs from the
    // stored widths and brings a new fit.
    if (fitted_ && fitted_->changes == changes && (last < first || (fitted_->first <= first && last <= fitted_->last))
        && fitted_->font == font && fitted_->widths == columnWidths())
        return;
    fitColumnsToRows(first, last);
    fitted_ = Fitted{changes, first, last, font, columnWidths()};
}

std::vector<int> ThreadListPage::columnWidths() const
{
    const QHeaderView* header = view_->header();
    std::vector<int> out(static_cast<size_t>(header->count()));
    // Hidden columns are marked -1, so hiding or showing one makes the stored widths differ and
    // the fit run again.
    for (int i = 0; i < header->count(); ++i)
        out[static_cast<size_t>(i)] = header->isSectionHidden(i) ? -1 : header->sectionSize(i);
    return out;
}

// Only ever widens, so columns do not jump back and forth while scrolling. Reading the text
// through data() also converts and keeps it for the rows measured.
void ThreadListPage::fitColumnsToRows(int first, int last)
{
    // Columns meant for long texts and the picture columns stay as set.
    constexpr int kNarrowColumn = 100;
    constexpr int kMostWidth = 400;
    // The text's own margins in a cell, both sides.
    constexpr int kCellMargins = 12;
    QHeaderView* header = view_->header();
    const std::vector<ThreadListColumn>& columns = threadListColumns(kind_);
    const QFontMetrics metrics(view_->font());
    for (size_t i = 0; i < columns.size(); ++i) {
        const int c = static_cast<int>(i);
        if (columns[i].width > kNarrowColumn || columns[i].minWidth == columns[i].width || header->isSectionHidden(c))
            continue;
        int text = 0;
        for (int r = first; r <= last; ++r)
            text = std::max(text, metrics.horizontalAdvance(model_->data(model_->index(r, c)).toString()));
        // A text 90 pixels wide needs 102 with its margins, provided the header asks for no more;
        // one of 500 pixels is held to 400.
        const int needed = std::min(kMostWidth, std::max(text + kCellMargins, header->sectionSizeHint(c)));
        if (needed > header->sectionSize(c))
            header->resizeSection(c, needed);
    }
}

// Reads colours and font from the settings each time, so it has to be called again when they
// change. The fit comes last because it measures with the new font.
void ThreadListPage::applyLook()
{
    QPalette palette = view_->palette();
    const bool rss = kind_ == ThreadListPageKind::Rss;
    const int odd = rss ? Cfg.ThemeColors.RSS.LineOddColor : Cfg.ThemeColors.FormB.LineOddColor;
    const int even = rss ? Cfg.ThemeColors.RSS.LineEvenColor : Cfg.ThemeColors.FormB.LineEvenColor;
    // Rows 0, 2, 4 ... are the first, third, fifth lines: the odd colour.
    palette.setColor(QPalette::Base, windowsColorToQColor(odd));
    palette.setColor(QPalette::AlternateBase, windowsColorToQColor(even));
    if (isThreadRowPage(kind_))
        palette.setColor(QPalette::Text, windowsColorToQColor(Cfg.ThreadListFont.Color));
    view_->setPalette(palette);
    view_->setFont(fontFromCell(Cfg.ThreadListFont));
    fitColumnsToContent();
}

void ThreadListPage::beginUpdate()
{
    // Painting stops at the outermost call only; the model counts the nesting for itself.
    if (updateDepth_++ == 0)
        view_->setUpdatesEnabled(false);
    model_->beginUpdate();
}

void ThreadListPage::endUpdate()
{
    // An endUpdate without its beginUpdate is ignored here, before it reaches the model, so the
    // two depths stay equal.
    if (updateDepth_ == 0)
        return;
    // The model goes first, so that the rows which were waiting are in the view when the columns
    // are fitted. Painting starts again only after the fit, and the list appears once, with its
    // final widths.
    model_->endUpdate();
    if (--updateDepth_ == 0) {
        fitColumnsToContent();
        view_->setUpdatesEnabled(true);
    }
}

void ThreadListPage::clear() { model_->clearRows(); }

void ThreadListPage::reserveRows(int count) { model_->reserveRows(count); }

void ThreadListPage::addRow(ThreadListRow row) { model_->addRow(std::move(row)); }

void ThreadListPage::replaceRows(std::vector<ThreadListRow> rows) { model_->replaceRows(std::move(rows)); }

// Includes rows still waiting in an open update, which row and setRow can also reach by index.
int ThreadListPage::rowCount() const { return model_->rowTotal(); }

ThreadListRow ThreadListPage::row(int index) const { return model_->rowAt(index); }

void ThreadListPage::setRow(int index, const ThreadListRow& row)
{
    model_->setRowAt(index, row);
    // A row brought up to date (a thread just fetched gets its dates) may
    // hold a longer text than its column shows.
    if (updateDepth_ == 0 && index >= 0 && index < model_->rowCount())
        fitColumnsToRows(index, index);
}

void ThreadListPage::repaint()
{
    // Rows just put in wait for the view's deferred layout, which would
    // otherwise run inside this paint and ask for a second one.
    view_->doItemsLayout();
    view_->viewport()->repaint();
}

void ThreadListPage::setFocus() { view_->setFocus(); }

void ThreadListPage::scrollToTop() { view_->scrollToTop(); }

int ThreadListPage::pageKind() const { return pageKindTag(kind_); }

// The raw pointer is handed out only while the weak reference shows the board alive; afterwards
// callers get null instead of a dangling address.
TCh2Board* ThreadListPage::board() const { return boardRef_.expired() ? nullptr : board_; }

void ThreadListPage::setBoard(TCh2Board* board)
{
    if (kind_ != ThreadListPageKind::Board && kind_ != ThreadListPageKind::Plain)
        return;  // a fixed list never shows a board
    board_ = board;
    // The board must be owned by a shared_ptr: otherwise weak_from_this yields an empty reference
    // and board() returns null. Setting board->ListView is not done here.
    boardRef_ = board ? board->weak_from_this() : std::weak_ptr<TCh2Board>();
    // The model keeps the kind it was made with, which does no harm because Plain and Board share
    // their columns and drag flags.
    kind_ = board ? ThreadListPageKind::Board : ThreadListPageKind::Plain;
}

QTabWidget* ThreadListPage::tabs() const
{
    // A QTabWidget keeps its pages in a stack inside it.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* t = qobject_cast<QTabWidget*>(w))
            return t;
    }
    return nullptr;
}

void ThreadListPage::setCaption(const std::string& caption)
{
    setWindowTitle(sjisToQString(caption));
    if (QTabWidget* t = tabs()) {
        const int i = t->indexOf(this);
        // A board's name shows "&" as it stands: a tab caption holds no key.
        if (i >= 0)
            t->setTabText(i, menuCaption(caption));
    }
}

void ThreadListPage::setTabImage(int image)
{
    // Remembered even when there is no tab or provider yet, so that setting a provider later can
    // draw the icon.
    tabImage_ = image;
    QTabWidget* t = tabs();
    const auto* pages = qobject_cast<ThreadListPages*>(t);
    // Inside a ThreadListPages its tab provider decides, with no fallback to the page's own when
    // it is empty; the page's own serves only in other surroundings.
    const ThreadListIconProvider& icons = pages ? pages->tabIconProvider() : icons_;
    if (!t || !icons || image < 0)
        return;
    const int i = t->indexOf(this);
    if (i >= 0)
        t->setTabIcon(i, icons(image));
}

void ThreadListPage::activate()
{
    if (QTabWidget* t = tabs())
        t->setCurrentWidget(this);
}

bool ThreadListPage::isActive() const
{
    QTabWidget* t = tabs();
    return t && t->currentWidget() == this;
}

// --- ThreadListPages ---

ThreadListPages::ThreadListPages(QWidget* parent) : ThemedTabWidget(&Cfg.ThemeColors.FormB, parent)
{
    setObjectName(QStringLiteral("Pgc"));
    setDocumentMode(true);
}

void ThreadListPages::setIconProvider(ThreadListIconProvider provider)
{
    // Kept as well as passed on, because pages added later take their provider from here.
    icons_ = std::move(provider);
    for (int i = 0; i < count(); ++i)
        if (ThreadListPage* p = page(i))
            p->setIconProvider(icons_);
}

void ThreadListPages::setTabIconProvider(ThreadListIconProvider provider)
{
    tabIcons_ = std::move(provider);
    for (int i = 0; i < count(); ++i)
        if (ThreadListPage* p = page(i))
            p->setTabImage(p->tabImage());
}

int ThreadListPages::boardPageCount() const { return count(); }

BoardListPage* ThreadListPages::boardPage(int index) const { return page(index); }

ThreadListPage* ThreadListPages::page(int index) const { return qobject_cast<ThreadListPage*>(widget(index)); }

// With no fixed page the result is count(), so it can serve directly as the place to insert a
// board tab at the end.
int ThreadListPages::firstFixedIndex() const
{
    for (int i = 0; i < count(); ++i) {
        const ThreadListPage* p = page(i);
        if (p && p->pageKind() < 0)
            return i;
    }
    return count();
}

BoardListPage* ThreadListPages::addBoardPage() { return AddBoardTab(firstFixedIndex()); }

ThreadListPage* ThreadListPages::AddBoardTab(int index)
{
    auto* page = new ThreadListPage(ThreadListPageKind::Plain);
    if (icons_)
        page->setIconProvider(icons_);
    // The last entry of the settings list is the one used; an empty list falls back on the
    // built-in widths.
    const std::string widths = Cfg.ColWidthList.empty() ? std::string(kDefaultColumnWidths)
                                                         : Cfg.ColWidthList[Cfg.ColWidthList.count() - 1];
    page->setColumnWidthSet(widths, true);
    // Keeps board tabs ahead of the fixed ones: with 3 board tabs an index of 10 becomes 3, and a
    // negative one becomes 0.
    const int at = std::clamp(index, 0, firstFixedIndex());
    insertTab(at, page, QString());
    // Only possible after insertTab, since the page has no tab to put a picture on before that.
    // pageAdded follows last, when the page is fully set up.
    page->setTabImage(kBoardTabImage);
    emit pageAdded(page);
    return page;
}

ThreadListPage* ThreadListPages::addFixedPage(ThreadListPageKind kind, const QString& caption, int image)
{
    auto* page = new ThreadListPage(kind);
    if (icons_)
        page->setIconProvider(icons_);
    addTab(page, caption);
    page->setWindowTitle(caption);
    page->setTabImage(image);
    // The order in which fixed pages are added is the order keepFixedPagesLast restores.
    fixedOrder_.push_back(page);
    emit pageAdded(page);
    return page;
}

void ThreadListPages::keepFixedPagesLast()
{
    // Board pages in their present order, then the fixed pages in theirs.
    int next = 0;
    // Moving a tab left shifts only tabs already passed, so i stays right for the next step. From
    // F1 B1 F2 B2, with B for board and F for fixed pages, B1 goes to 0 and B2 to 1, giving B1 B2
    // F1 F2 and next = 2.
    for (int i = 0; i < count(); ++i) {
        if (const ThreadListPage* p = page(i); p && p->pageKind() >= 0) {
            if (i != next)
                tabBar()->moveTab(i, next);
            ++next;
        }
    }
    for (const QPointer<ThreadListPage>& fixed : fixedOrder_) {
        // The QPointer turns null when its page is deleted; such a page, or one no longer among
        // the tabs, is passed over and takes up no place.
        const int i = fixed ? indexOf(fixed) : -1;
        if (i < 0)
            continue;
        if (i != next)
            tabBar()->moveTab(i, next);
        ++next;
    }
}

// In Qt a widget inside a hidden parent is not visible either, so this is also false when only the
// surrounding pane is hidden.
bool ThreadListPages::paneShowing() const { return isVisible(); }
