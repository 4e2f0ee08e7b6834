#pragma once
// Tab strips drawn in the colours of the current theme: each tab is filled
// with the pane's face colour and then with its own background, the active
// tab with the "Active" cells (background, font colour, bold, italic), the
// others with the "NoActive" ones. The picture sits 8 pixels in on the
// active tab and 6 on the others, the caption 22 pixels after it; a tab
// without a caption shows its picture centred.
#include <QTabBar>
#include <QTabWidget>

struct ThemeTabColors;

class ThemedTabBar : public QTabBar {
public:
    // colors is a cell of the settings block (ThemeColors.FormA, FormB or
    // FormC); it is read at every paint, so a new theme shows at once.
    explicit ThemedTabBar(const ThemeTabColors* colors, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;

private:
    QFont tabFont(bool active) const;
    const ThemeTabColors* colors_;
};

// A QTabWidget whose strip is a ThemedTabBar.
class ThemedTabWidget : public QTabWidget {
public:
    explicit ThemedTabWidget(const ThemeTabColors* colors, QWidget* parent = nullptr);
};

// Several rows of tabs are not to be had here. Where the settings ask for
// them (multiLine), all tabs share the one row, their captions shortened,
// instead of scrolling it; otherwise the row scrolls.
void fitTabsInOneRow(QTabWidget* tabs, bool multiLine);
