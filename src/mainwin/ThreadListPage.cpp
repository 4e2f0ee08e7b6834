/*
 * Shows thread lists as tabbed pages, each a tree view over its own table model. Rows go from the
 * page to the model, wait there while an update is open, and reach the view in one insertion when
 * the outermost update ends. Their text is converted when first asked for. The page and the model
 * each count nested updates, so every begin needs its end. Page and board refer to each other
 * without ownership, and the page's destructor undoes the board's side.
 */
#include "mainwin/ThreadListPage.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

#include "model/TCh2Board.h"
#include "platform/Sjis.h"

namespace {

QString columnCaption(int column)
{
    static const QString captions[ThreadListModel::ColumnCount] = {
        QString(),
        QString(),
        QStringLiteral("No"),
        QStringLiteral("タイトル"),
        QStringLiteral("レス"),
        QStringLiteral("既得"),
        QStringLiteral("新着"),
        QStringLiteral("最終取得"),
        QStringLiteral("最終書込"),
        QStringLiteral("Dat"),
        QStringLiteral("ボード"),
    };
    return column >= 0 && column < ThreadListModel::ColumnCount ? captions[column] : QString();
}

}  // namespace

// --- ThreadListModel ---

ThreadListModel::ThreadListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ThreadListModel::setIconProvider(ThreadListIconProvider provider)
{
    icons_ = std::move(provider);
    // Pictures appear in columns 0 and 1 alone, so the texts need no redraw. With no rows there
    // would be no valid last index to report.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, 1), {Qt::DecorationRole});
}

void ThreadListModel::beginUpdate() { ++updateDepth_; }

void ThreadListModel::endUpdate()
{
    // A surplus end leaves the depth at 0; a negative depth would keep later rows waiting.
    if (updateDepth_ > 0)
        --updateDepth_;
    if (updateDepth_ == 0)
        flushPending();
}

void ThreadListModel::flushPending()
{
    // Without rows the range below would end before it starts, which beginInsertRows does not
    // allow.
    if (pending_.empty())
        return;
    const int first = static_cast<int>(rows_.size());
    // The last row is inclusive: with 5 rows shown and 3 waiting, rows 5 to 7 are announced. The
    // call must come before rows_ grows.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(pending_.size()) - 1);
    rows_.reserve(rows_.size() + pending_.size());
    for (ThreadListRow& r : pending_)
        rows_.push_back({std::move(r), {}});
    pending_.clear();
    endInsertRows();
}

void ThreadListModel::clearRows()
{
    // The depth is left alone, so rows added after a clear inside an open update still wait for
    // its end.
    beginResetModel();
    rows_.clear();
    pending_.clear();
    endResetModel();
}

void ThreadListModel::reserveRows(int count)
{
    if (count > 0)
        rows_.reserve(static_cast<size_t>(count));
}

void ThreadListModel::addRow(const ThreadListRow& row)
{
    // Every row passes through pending_, even outside an update, so flushPending is the one place
    // that announces insertions.
    pending_.push_back(row);
    if (updateDepth_ == 0)
        flushPending();
}

int ThreadListModel::rowTotal() const { return static_cast<int>(rows_.size() + pending_.size()); }

ThreadListRow ThreadListModel::rowAt(int index) const
{
    if (index < 0)
        return {};
    // Shown rows are numbered first and waiting rows follow: with 10 shown and 4 waiting, index 12
    // is pending_[2]. Any index outside both gives an empty row.
    const size_t i = static_cast<size_t>(index);
    if (i < rows_.size())
        return rows_[i].row;
    if (i - rows_.size() < pending_.size())
        return pending_[i - rows_.size()];
    return {};
}

void ThreadListModel::setRowAt(int index, const ThreadListRow& row)
{
    if (index < 0)
        return;
    const size_t i = static_cast<size_t>(index);
    if (i < rows_.size()) {
        // The empty text list drops the old strings, so data() converts the new cells at the next
        // draw.
        rows_[i] = {row, {}};
        emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
    } else if (i - rows_.size() < pending_.size()) {
        // The view has not been told of this row yet, so no change is signalled.
        pending_[i - rows_.size()] = row;
    }
}

int ThreadListModel::rowCount(const QModelIndex& parent) const
{
    // Waiting rows are not counted, because the view may only see what flushPending has announced.
    // Table cells have no children, hence 0 below a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ThreadListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ThreadListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const Shown& shown = rows_[static_cast<size_t>(index.row())];
    const int column = index.column();
    if (column <= 1) {
        const int image = column == 0 ? shown.row.image : shown.row.markImage;
        if (role == ImageRole)
            return image;
        // A negative image number means no picture, and the provider is not asked.
        if (role == Qt::DecorationRole && icons_ && image >= 0) {
            const QIcon icon = icons_(image);
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    // Column 2 shows cell 1 and column 10 shows cell 9; cell 0 is never drawn.
    const size_t cell = static_cast<size_t>(column - 1);
    // The whole row is converted at its first text request and kept, so scrolling back over it
    // costs no further conversion.
    if (shown.text.empty()) {
        shown.text.reserve(shown.row.cells.size());
        for (const std::string& c : shown.row.cells)
            shown.text.push_back(sjisToQString(c));
    }
    // A row with fewer cells than columns shows blanks at its end.
    return cell < shown.text.size() ? shown.text[cell] : QString();
}

QVariant ThreadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnCaption(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// --- ThreadListPage ---

ThreadListPage::ThreadListPage(int kind, QWidget* parent) : QWidget(parent), kind_(kind)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QTreeView(this);
    model_ = new ThreadListModel(this);
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setUniformRowHeights(true);  // keeps long lists quick
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionsMovable(true);
    layout->addWidget(view_);
}

ThreadListPage::~ThreadListPage()
{
    // A board that outlives its page must not keep pointing at it.
    if (std::shared_ptr<TCh2Board> board = boardRef_.lock()) {
        // The board may have been given another page since, and that link must stay.
        if (board->ListView == this)
            board->ListView = nullptr;
    }
}

void ThreadListPage::setIconProvider(ThreadListIconProvider provider)
{
    // The copy is taken before provider is moved into the model; setTabImage needs it for the tab.
    icons_ = provider;
    model_->setIconProvider(std::move(provider));
    if (tabImage_ >= 0)
        setTabImage(tabImage_);
}

void ThreadListPage::beginUpdate()
{
    // Only the outermost begin stops the painting, but the model is told of each one so that both
    // depths stay equal.
    if (updateDepth_++ == 0)
        view_->setUpdatesEnabled(false);
    model_->beginUpdate();
}

void ThreadListPage::endUpdate()
{
    if (updateDepth_ == 0)
        return;
    // The model inserts its waiting rows while painting is still off, so the view draws them once,
    // when updates come back on.
    model_->endUpdate();
    if (--updateDepth_ == 0)
        view_->setUpdatesEnabled(true);
}

void ThreadListPage::clear() { model_->clearRows(); }

void ThreadListPage::reserveRows(int count) { model_->reserveRows(count); }

void ThreadListPage::addRow(const ThreadListRow& row) { model_->addRow(row); }

int ThreadListPage::rowCount() const { return model_->rowTotal(); }

ThreadListRow ThreadListPage::row(int index) const { return model_->rowAt(index); }

void ThreadListPage::setRow(int index, const ThreadListRow& row) { model_->setRowAt(index, row); }

void ThreadListPage::repaint() { view_->viewport()->repaint(); }

void ThreadListPage::setFocus() { view_->setFocus(); }

int ThreadListPage::pageKind() const { return kind_; }

// The raw pointer is handed out only while the weak reference lives. A board not held by a
// shared_ptr has no such reference, so it reads as none.
TCh2Board* ThreadListPage::board() const { return boardRef_.expired() ? nullptr : board_; }

void ThreadListPage::setBoard(TCh2Board* board)
{
    board_ = board;
    boardRef_ = board ? board->weak_from_this() : std::weak_ptr<TCh2Board>();
    // This overwrites the kind given at construction: a fixed list (-1) passed a null board
    // becomes 0.
    kind_ = board ? 1 : 0;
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
    // The title is kept even when the page is in no tab control; then only the tab text is
    // skipped.
    setWindowTitle(sjisToQString(caption));
    if (QTabWidget* t = tabs()) {
        const int i = t->indexOf(this);
        if (i >= 0)
            t->setTabText(i, windowTitle());
    }
}

void ThreadListPage::setTabImage(int image)
{
    // Remembered before the provider is checked, so an image set too early is applied once
    // setIconProvider runs.
    tabImage_ = image;
    if (!icons_)
        return;
    if (QTabWidget* t = tabs()) {
        const int i = t->indexOf(this);
        if (i >= 0)
            t->setTabIcon(i, icons_(image));
    }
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

ThreadListPages::ThreadListPages(QWidget* parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("PgcThreList"));
    setDocumentMode(true);
}

void ThreadListPages::setIconProvider(ThreadListIconProvider provider)
{
    icons_ = std::move(provider);
    for (int i = 0; i < count(); ++i)
        if (auto* page = qobject_cast<ThreadListPage*>(widget(i)))
            page->setIconProvider(icons_);
}

int ThreadListPages::boardPageCount() const { return count(); }

// An index out of range, or a tab of another type, gives null, so callers must check.
BoardListPage* ThreadListPages::boardPage(int index) const { return dynamic_cast<BoardListPage*>(widget(index)); }

BoardListPage* ThreadListPages::addBoardPage()
{
    auto* page = new ThreadListPage(0);
    if (icons_)
        page->setIconProvider(icons_);
    // Pages of kinds 1, 0, -1 put the new one at 2, ahead of the fixed list. The page is made
    // without a parent; insertTab gives it to the tab control.
    int at = count();
    for (int i = 0; i < count(); ++i) {
        const BoardListPage* p = boardPage(i);
        if (p && p->pageKind() < 0) {
            at = i;
            break;
        }
    }
    insertTab(at, page, QString());
    return page;
}

bool ThreadListPages::paneShowing() const { return isVisible(); }

ThreadListPages* installThreadListPages(QDockWidget* dock)
{
    auto* pages = new ThreadListPages(dock);
    dock->setWidget(pages);
    return pages;
}
