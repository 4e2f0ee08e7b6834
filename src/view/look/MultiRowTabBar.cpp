#include "view/look/MultiRowTabBar.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

MultiRowTabBar::MultiRowTabBar(const ThemeTabColors* colors, QWidget* parent) : ThemedTabBar(colors, parent)
{
    connect(this, &QTabBar::currentChanged, this, [this] {
        if (rowsApply())
            update();
    });
}

void MultiRowTabBar::setMultiLine(bool on)
{
    multiLine_ = on;
    // Rows need neither scroll buttons nor cut captions.
    setUsesScrollButtons(!on);
    setElideMode(Qt::ElideNone);
    forget();
}

bool MultiRowTabBar::rowsApply() const
{
    return multiLine_ && (shape() == RoundedNorth || shape() == RoundedSouth || shape() == TriangularNorth ||
                          shape() == TriangularSouth);
}

QSize MultiRowTabBar::tabSizeHint(int index) const
{
    // In one row the size follows the room (short captions): not kept.
    if (!rowsApply() || index < 0 || index >= count())
        return ThemedTabBar::tabSizeHint(index);
    if (static_cast<int>(measured_.size()) != count())
        measured_.assign(static_cast<size_t>(count()), Measured{});
    Measured& m = measured_[static_cast<size_t>(index)];
    const QString text = tabText(index);
    const qint64 icon = tabIcon(index).cacheKey();
    if (!m.size.isValid() || m.icon != icon || m.text != text) {
        m.text = text;
        m.icon = icon;
        m.size = ThemedTabBar::tabSizeHint(index);
    }
    return m.size;
}

void MultiRowTabBar::forget()
{
    measured_.clear();
    widths_.clear();
    rowsRoom_ = -1;
    updateGeometry();
    update();
}

int MultiRowTabBar::rowHeight() const
{
    rows();
    return rowHeight_;
}

const TabRows& MultiRowTabBar::rows() const
{
    const int n = count();
    if (static_cast<int>(widths_.size()) != n) {
        widths_.assign(static_cast<size_t>(n), 0);
        rowHeight_ = 0;
        for (int i = 0; i < n; ++i) {
            if (!isTabVisible(i))
                continue;
            const QSize size = tabSizeHint(i);
            widths_[static_cast<size_t>(i)] = std::max(size.width(), 1);
            rowHeight_ = std::max(rowHeight_, size.height());
        }
        if (rowHeight_ == 0)
            rowHeight_ = fontMetrics().height() + 8;
        rowsRoom_ = -1;
    }
    const int available = room();
    const bool below = shape() == RoundedNorth || shape() == TriangularNorth;
    if (available != rowsRoom_ || currentIndex() != rowsActive_ || below != rowsBelow_) {
        rows_ = layoutTabRows(widths_, available, currentIndex(), below);
        rowsRoom_ = available;
        rowsActive_ = currentIndex();
        rowsBelow_ = below;
        const int shown = std::max(rows_.rows, 1);
        if (shown != shownRows_) {
            shownRows_ = shown;
            // The tab widget makes room for the new number of rows.
            const_cast<MultiRowTabBar*>(this)->updateGeometry();
        }
    }
    return rows_;
}

int MultiRowTabBar::rowCount() const
{
    return rowsApply() ? std::max(rows().rows, 1) : 1;
}

QRect MultiRowTabBar::shownTabRect(int index) const
{
    if (!rowsApply())
        return tabRect(index);
    const TabRows& r = rows();
    if (index < 0 || static_cast<size_t>(index) >= r.cells.size() || r.cells[index].row < 0)
        return QRect();
    const TabCell& c = r.cells[static_cast<size_t>(index)];
    return QRect(c.x, c.row * rowHeight_, c.width, rowHeight_);
}

int MultiRowTabBar::shownTabAt(const QPoint& pos) const
{
    if (!rowsApply())
        return tabAt(pos);
    const TabRows& r = rows();
    if (rowHeight_ <= 0 || pos.y() < 0 || pos.x() < 0)
        return -1;
    const int row = pos.y() / rowHeight_;
    for (size_t i = 0; i < r.cells.size(); ++i) {
        const TabCell& c = r.cells[i];
        if (c.row == row && pos.x() >= c.x && pos.x() < c.x + c.width)
            return static_cast<int>(i);
    }
    return -1;
}

QSize MultiRowTabBar::sizeHint() const
{
    if (!rowsApply())
        return ThemedTabBar::sizeHint();
    const TabRows& r = rows();
    return QSize(std::max(room(), 1), std::max(r.rows, 1) * rowHeight_);
}

QSize MultiRowTabBar::minimumSizeHint() const
{
    if (!rowsApply())
        return ThemedTabBar::minimumSizeHint();
    // One row, however many the tabs take at the present width: the rows
    // grow as the pane narrows, and a minimum that grew with them would
    // hold the pane, and the whole window, taller than the user left it.
    // The tab widget still gives the strip every row (its size hint); the
    // pages below give up the room when the pane is that short.
    return QSize(rowHeight(), rowHeight());
}

void MultiRowTabBar::mousePressEvent(QMouseEvent* event)
{
    if (!rowsApply()) {
        ThemedTabBar::mousePressEvent(event);
        return;
    }
    // QTabBar would pick the tab by its one-row places.
    pressed_ = -1;
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int index = shownTabAt(event->position().toPoint());
    if (index >= 0 && isTabEnabled(index)) {
        pressed_ = index;
        setCurrentIndex(index);
    }
    event->accept();
}

void MultiRowTabBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!rowsApply())
        ThemedTabBar::mouseMoveEvent(event);
    else
        event->accept();
}

void MultiRowTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (!rowsApply()) {
        ThemedTabBar::mouseReleaseEvent(event);
        return;
    }
    // A movable tab dropped on another tab takes its place.
    const int target = shownTabAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && isMovable() && pressed_ >= 0 && target >= 0 && target != pressed_)
        moveTab(pressed_, target);
    pressed_ = -1;
    event->accept();
}

void MultiRowTabBar::tabInserted(int index)
{
    ThemedTabBar::tabInserted(index);
    forget();
}

void MultiRowTabBar::tabRemoved(int index)
{
    ThemedTabBar::tabRemoved(index);
    forget();
}

void MultiRowTabBar::tabLayoutChange()
{
    ThemedTabBar::tabLayoutChange();
    // Captions, pictures, visibility or order changed.
    widths_.clear();
    rowsRoom_ = -1;
    if (rowsApply())
        update();
}

void MultiRowTabBar::changeEvent(QEvent* event)
{
    ThemedTabBar::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        forget();
}

int tabIndexAt(const QTabBar* bar, const QPoint& pos)
{
    if (const auto* rows = dynamic_cast<const MultiRowTabBar*>(bar))
        return rows->indexAt(pos);
    return bar ? bar->tabAt(pos) : -1;
}

QRect shownTabRectOf(const QTabBar* bar, int index)
{
    if (const auto* rows = dynamic_cast<const MultiRowTabBar*>(bar))
        return rows->shownRect(index);
    return bar ? bar->tabRect(index) : QRect();
}
