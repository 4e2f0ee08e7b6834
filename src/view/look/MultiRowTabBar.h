#pragma once
// A themed tab strip that, once asked to, wraps its tabs onto as many rows
// as they need instead of scrolling one row or shortening captions. The
// rows come from layoutTabRows (MultiRowTabLayout.h); the strip measures its
// tabs when they change and paints them in the theme's colours like any
// ThemedTabBar. The tabs, their captions and pictures, the active tab and
// the signals stay those of QTabBar, so the tab widget and its users need no
// change but one: QTabBar::tabAt and tabRect know only the single row, so
// code that finds the tab under the mouse asks tabIndexAt below.
//
// Tabs along the left or right edge do not wrap.
#include <QString>

#include <vector>

#include "view/look/MultiRowTabLayout.h"
#include "view/look/ThemedTabs.h"

class MultiRowTabBar : public ThemedTabBar {
public:
    explicit MultiRowTabBar(const ThemeTabColors* colors, QWidget* parent = nullptr);

    void setMultiLine(bool on);
    bool multiLine() const { return multiLine_; }

    // The rows as laid out for the strip's current room (1 in one-row mode).
    int rowCount() const;
    // A tab's place as shown, and the tab under a point (-1 none).
    QRect shownRect(int index) const { return shownTabRect(index); }
    int indexAt(const QPoint& pos) const { return shownTabAt(pos); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Measured once per caption and picture: a strip of many tabs is laid
    // out on every resize, by QTabBar and by the rows alike.
    QSize tabSizeHint(int index) const override;
    QRect shownTabRect(int index) const override;
    int shownTabAt(const QPoint& pos) const override;
    bool wraps() const override { return rowsApply(); }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void tabLayoutChange() override;
    void changeEvent(QEvent* event) override;

private:
    bool rowsApply() const;
    // Measures the tabs again at the next layout.
    void forget();
    // The layout for the current room, active tab and edge; cached.
    const TabRows& rows() const;
    int rowHeight() const;

    struct Measured {
        QString text;
        qint64 icon = 0;
        QSize size;
    };
    mutable std::vector<Measured> measured_;

    bool multiLine_ = false;
    int pressed_ = -1;
    mutable std::vector<int> widths_;  // empty: to be measured
    mutable int rowHeight_ = 0;
    mutable TabRows rows_;
    mutable int rowsRoom_ = -1;
    mutable int rowsActive_ = -2;
    mutable bool rowsBelow_ = false;
    mutable int shownRows_ = 1;
};

// The tab under pos in bar's coordinates, whether or not its tabs wrap; -1
// for none.
int tabIndexAt(const QTabBar* bar, const QPoint& pos);
// Where a tab is shown, whether or not its tabs wrap.
QRect shownTabRectOf(const QTabBar* bar, int index);
