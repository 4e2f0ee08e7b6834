#pragma once
// The board pages of the thread-list pane.
//
// ThreadListPage is one page: a QTreeView over ThreadListModel, which adapts
// the model's ThreadListRow rows (state icon, importance mark, "No",
// "タイトル", "レス", "既得", "新着", "最終取得", "最終書込", "Dat", "ボード").
// It is the model's BoardListPage: a board fills it through ShowSubject.
// ThreadListPages is the pane's page control holding them.
//
// Text below the widgets is Shift_JIS; it becomes a QString only in data(),
// for the rows being drawn.
//
// A page refers to its board weakly: once the board's memory is gone,
// board() answers none; when a page goes while its board lives, the board
// forgets it (ListView none), so neither side is left pointing at the other.
#include <QAbstractTableModel>
#include <QIcon>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/ModelUi.h"

class QDockWidget;
class QTreeView;

// The pictures of the thread lists by image index (state icons, importance
// marks, tab images). Without one the lists show no pictures.
using ThreadListIconProvider = std::function<QIcon(int image)>;

class ThreadListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Columns: 0 state icon, 1 importance mark, 2.. the texts of cells 1..9.
    static constexpr int ColumnCount = 11;
    // Data role holding the row's image (column 0) or mark image (column 1).
    static constexpr int ImageRole = Qt::UserRole + 1;

    explicit ThreadListModel(QObject* parent = nullptr);

    void setIconProvider(ThreadListIconProvider provider);

    // Rows added while an update is open are shown when the outermost update ends.
    void beginUpdate();
    void endUpdate();
    void clearRows();
    void reserveRows(int count);
    void addRow(const ThreadListRow& row);
    // Rows shown plus rows waiting for the end of the update.
    int rowTotal() const;
    ThreadListRow rowAt(int index) const;
    void setRowAt(int index, const ThreadListRow& row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void flushPending();

    struct Shown {
        ThreadListRow row;
        // The cells as QStrings, made the first time the row is drawn.
        mutable std::vector<QString> text;
    };
    std::vector<Shown> rows_;
    std::vector<ThreadListRow> pending_;
    int updateDepth_ = 0;
    ThreadListIconProvider icons_;
};

class ThreadListPage : public QWidget, public BoardListPage {
    Q_OBJECT
public:
    // kind: 0 the plain thread list, -1 a fixed list; a board makes it 1.
    explicit ThreadListPage(int kind = 0, QWidget* parent = nullptr);
    ~ThreadListPage() override;

    QTreeView* view() const { return view_; }
    ThreadListModel* model() const { return model_; }
    void setIconProvider(ThreadListIconProvider provider);
    int tabImage() const { return tabImage_; }

    // ThreadListUi
    void beginUpdate() override;
    void endUpdate() override;
    void clear() override;
    void reserveRows(int count) override;
    void addRow(const ThreadListRow& row) override;
    int rowCount() const override;
    ThreadListRow row(int index) const override;
    void setRow(int index, const ThreadListRow& row) override;
    void repaint() override;
    void setFocus() override;

    // BoardListPage
    int pageKind() const override;
    TCh2Board* board() const override;
    void setBoard(TCh2Board* board) override;
    void setCaption(const std::string& caption) override;
    void setTabImage(int image) override;
    void activate() override;
    bool isActive() const override;

private:
    QTabWidget* tabs() const;

    QTreeView* view_ = nullptr;
    ThreadListModel* model_ = nullptr;
    int kind_ = 0;
    TCh2Board* board_ = nullptr;
    std::weak_ptr<TCh2Board> boardRef_;
    int tabImage_ = -1;
    int updateDepth_ = 0;
    ThreadListIconProvider icons_;
};

// The page control of the thread-list pane.
class ThreadListPages : public QTabWidget {
    Q_OBJECT
public:
    explicit ThreadListPages(QWidget* parent = nullptr);

    void setIconProvider(ThreadListIconProvider provider);

    // What the model asks of the pane (ModelUiHost forwards here).
    int boardPageCount() const;
    BoardListPage* boardPage(int index) const;
    // A new board page, inserted before the first fixed-list page (the
    // favourites) or at the end when there is none.
    BoardListPage* addBoardPage();
    // The pane is on screen.
    bool paneShowing() const;

private:
    ThreadListIconProvider icons_;
};

// Puts a page control into the thread-list dock and returns it (owned by
// the dock).
ThreadListPages* installThreadListPages(QDockWidget* dock);
