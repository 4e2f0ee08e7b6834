#pragma once
// The pages of the thread-list pane.
//
// ThreadListPage is one page: a QTreeView over ThreadListModel. What it shows
// is its ThreadListPageKind: a board's threads, the plain page bound to no
// board, or one of the fixed lists (favourites, store, fetched threads,
// scrapbook, RSS, drafts, search results). It is the model's BoardListPage:
// a board fills it through ShowSubject, the favourites, store and
// fetched-threads builders through ThreadListUi. ThreadListPages is the
// pane's page control holding them, board pages always before fixed pages.
//
// Rows are kept as the model gives them (Shift_JIS cells); a cell becomes a
// QString only in data(), for the rows being drawn, so a list of 10,000
// threads fills and sorts without touching Qt's text.
//
// A page refers to its board weakly: once the board's memory is gone,
// board() answers none; when a page goes while its board lives, the board
// forgets it (ListView none), so neither side is left pointing at the other.
#include <QAbstractTableModel>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mainwin/panes/ThreadListItemUrl.h"
#include "model/objects/ModelUi.h"
#include "view/look/ThemedTabs.h"

class QDockWidget;
class QTreeView;

// The pictures of the thread lists by image index (state icons, importance
// marks, tab images). Without one the lists show no pictures.
using ThreadListIconProvider = std::function<QIcon(int image)>;

// One column of a list: caption, width, alignment and width limits
// (maxWidth 0: none).
struct ThreadListColumn {
    const char* caption;  // UTF-8
    int width;
    Qt::Alignment alignment;
    int minWidth;
    int maxWidth;
};
// The columns of the lists of a page kind: the thread lists share one set;
// the scrapbook, RSS, drafts and search lists have their own.
const std::vector<ThreadListColumn>& threadListColumns(ThreadListPageKind kind);

// A width set of the thread lists' width history: the eleven widths as
// decimal numbers, each followed by ",".
constexpr const char* kDefaultColumnWidths = "18,18,40,250,40,40,40,70,70,90,70,";

// The key a thread list sorts a row by for one column: two keys compare as
// CompareThreadListRows compares their rows, but each row's key is made
// once per sort instead of at every comparison.
struct ThreadListSortKey {
    bool byText = false;
    int number = 0;
    std::string text;
};
ThreadListSortKey threadListSortKey(const ThreadListRow& row, int column);
int compareSortKeys(const ThreadListSortKey& a, const ThreadListSortKey& b);

class ThreadListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Data role holding the row's image (column 0) or mark image (column 1).
    static constexpr int ImageRole = Qt::UserRole + 1;
    static constexpr const char* RowMimeType = "application/x-zavel2-thread-rows";

    explicit ThreadListModel(ThreadListPageKind kind = ThreadListPageKind::Plain, QObject* parent = nullptr);

    void setIconProvider(ThreadListIconProvider provider);

    // Rows added while an update is open are shown when the outermost update ends.
    void beginUpdate();
    void endUpdate();
    void clearRows();
    void reserveRows(int count);
    // caption is the text of the first column (empty in the thread lists).
    void addRow(ThreadListRow row, const std::string& caption = std::string());
    // Every row, shown or waiting, replaced by rows in one model reset.
    void replaceRows(std::vector<ThreadListRow> rows);
    // Rows shown plus rows waiting for the end of the update.
    int rowTotal() const;
    // Counts the changes to the rows shown (their texts, order or number),
    // rows added after the last one excepted: while it stands, what a row
    // shows stays as it was.
    quint64 shownRowChanges() const { return shownRowChanges_; }
    ThreadListRow rowAt(int index) const;
    std::string captionAt(int index) const;
    void setRowAt(int index, const ThreadListRow& row);
    void removeRowAt(int index);
    // Removes every row (shown or waiting) for which drop is true, in one
    // step: a list of 10,000 rows narrows without 10,000 removals. Returns
    // the number removed; the view's selection is gone when any was.
    int removeRowsWhere(const std::function<bool(const ThreadListRow& row)>& drop);

    // Sorts the shown rows by column, ascending or descending, keeping equal
    // rows in their order. The thread lists compare as CompareThreadListRows
    // does; the RSS list keeps its first row (the feed's own record) first
    // and compares "No" as numbers and the other texts without ASCII case.
    void sortRows(int column, bool ascending);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    void flushPending();

    struct Shown {
        ThreadListRow row;
        std::string caption;
        // The cells as QStrings, made the first time the row is drawn.
        mutable std::vector<QString> text;
    };
    ThreadListPageKind kind_;
    const std::vector<ThreadListColumn>* columns_;
    std::vector<Shown> rows_;
    std::vector<Shown> pending_;
    quint64 shownRowChanges_ = 0;
    int updateDepth_ = 0;
    ThreadListIconProvider icons_;
};

class ThreadListPage : public QWidget, public BoardListPage {
    Q_OBJECT
public:
    explicit ThreadListPage(ThreadListPageKind kind = ThreadListPageKind::Plain, QWidget* parent = nullptr);
    ~ThreadListPage() override;

    ThreadListPageKind listKind() const { return kind_; }
    QTreeView* view() const { return view_; }
    ThreadListModel* model() const { return model_; }
    void setIconProvider(ThreadListIconProvider provider);
    int tabImage() const { return tabImage_; }

    // The selected row: the current row when it is selected, else the first
    // selected one; -1 when none.
    int selectedRow() const;
    // Selects row alone, makes it current and scrolls it into view.
    void selectRow(int row);
    std::string rowCaption(int index) const { return model_->captionAt(index); }

    // Column widths as a width set ("18,18,40,...,"), and back. With
    // minimaFromWidths the first two columns may not be made narrower than
    // the widths given (a page made for a board); otherwise the list's own
    // limits hold.
    std::string columnWidthSet() const;
    void setColumnWidthSet(const std::string& widths, bool minimaFromWidths);

    // The row colours of the colour theme and the list font.
    void applyLook();
    // The narrow data columns (numbers, dates, file names, boards) widen to
    // show their shown rows and caption whole at the list's font; wider
    // text columns keep the width given. Never narrows a column.
    void fitColumnsToContent();
    void fitColumnsToRows(int first, int last);

    // ThreadListUi
    void beginUpdate() override;
    void endUpdate() override;
    void clear() override;
    void reserveRows(int count) override;
    void addRow(ThreadListRow row) override;
    void replaceRows(std::vector<ThreadListRow> rows) override;
    int rowCount() const override;
    ThreadListRow row(int index) const override;
    void setRow(int index, const ThreadListRow& row) override;
    void repaint() override;
    void setFocus() override;
    void scrollToTop() override;

    // BoardListPage
    int pageKind() const override;
    TCh2Board* board() const override;
    void setBoard(TCh2Board* board) override;
    void setCaption(const std::string& caption) override;
    void setTabImage(int image) override;
    void activate() override;
    bool isActive() const override;

signals:
    void rowClicked();
    void rowDoubleClicked();
    void enterPressed();
    void headerClicked(int column);
    void selectedRowChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTabWidget* tabs() const;
    void keepMinimumWidth(int column, int size);

    ThreadListPageKind kind_;
    QTreeView* view_ = nullptr;
    ThreadListModel* model_ = nullptr;
    TCh2Board* board_ = nullptr;
    std::weak_ptr<TCh2Board> boardRef_;
    int tabImage_ = -1;
    int updateDepth_ = 0;
    std::vector<int> minWidths_;
    std::vector<int> maxWidths_;
    ThreadListIconProvider icons_;
    // What the last fit of the columns measured, and the widths it left:
    // the same rows, unchanged, at the same font and widths fit alike.
    struct Fitted {
        quint64 changes = 0;
        int first = 0;
        int last = -1;
        QFont font;
        std::vector<int> widths;  // -1 for a hidden column
    };
    std::optional<Fitted> fitted_;
    std::vector<int> columnWidths() const;
};

// The page control of the thread-list pane.
class ThreadListPages : public ThemedTabWidget {
    Q_OBJECT
public:
    explicit ThreadListPages(QWidget* parent = nullptr);

    // Pictures of the rows (and of the tabs, unless tab pictures are given).
    void setIconProvider(ThreadListIconProvider provider);
    const ThreadListIconProvider& iconProvider() const { return icons_; }
    // Pictures of the tabs.
    void setTabIconProvider(ThreadListIconProvider provider);
    const ThreadListIconProvider& tabIconProvider() const { return tabIcons_.operator bool() ? tabIcons_ : icons_; }

    // What the model asks of the pane (ModelUiHost forwards here).
    int boardPageCount() const;
    BoardListPage* boardPage(int index) const;
    // A new board page, inserted before the first fixed-list page (the
    // favourites) or at the end when there is none.
    BoardListPage* addBoardPage();
    // The pane is on screen.
    bool paneShowing() const;

    ThreadListPage* page(int index) const;
    ThreadListPage* activePage() const { return page(currentIndex()); }
    // Index of the first fixed page; count() when there is none.
    int firstFixedIndex() const;
    // A new plain page at index (clamped before the fixed pages): tab
    // picture 21, widths from the last entry of the width history, the
    // first two columns no narrower than those widths.
    ThreadListPage* AddBoardTab(int index);
    // Puts the board and plain pages back before the fixed pages, the fixed
    // pages in the order they were added; board pages keep their order.
    void keepFixedPagesLast();
    // A fixed list's page, added after every page there is.
    ThreadListPage* addFixedPage(ThreadListPageKind kind, const QString& caption, int image);

signals:
    // A page was added; the pane wires its handlers.
    void pageAdded(ThreadListPage* page);

private:
    ThreadListIconProvider icons_;
    ThreadListIconProvider tabIcons_;
    std::vector<QPointer<ThreadListPage>> fixedOrder_;
};
