#pragma once
// Tab strips drawn in the colours of the current theme: each tab is filled
// with the pane's face colour and then with its own background, the active
// tab with the "Active" cells (background, font colour, bold, italic), the
// others with the "NoActive" ones. The picture sits 8 pixels in on the
// active tab and 6 on the others, the caption 22 pixels after it; a tab
// without a caption shows its picture centred.
//
// Tabs may have short captions (setTabShortText). When the whole row does
// not fit its tab widget, such a strip gives up, in this order, until it
// fits: the pictures, then the long captions for the short ones (with
// their pictures if those fit), then both; only then are the tabs squeezed.
#include <QTabBar>
#include <QTabWidget>

struct ThemeTabColors;

class ThemedTabBar : public QTabBar {
public:
    // colors is a cell of the settings block (ThemeColors.FormA, FormB or
    // FormC); it is read at every paint, so a new theme shows at once.
    explicit ThemedTabBar(const ThemeTabColors* colors, QWidget* parent = nullptr);

    // Lays the tabs out again when the room of the row asks for another
    // look than the one they have.
    void refit();
    // What a tab shows as laid out now: its caption or short caption, and
    // whether its picture.
    QString shownCaption(int index) const { return captionOf(index, laidOut_); }
    bool showsPicture(int index) const { return pictureShown(index, laidOut_); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void tabLayoutChange() override;

    // Where a tab is drawn and which tab is under a point; a strip that lays
    // its tabs out itself (several rows) answers from its own layout.
    virtual QRect shownTabRect(int index) const { return tabRect(index); }
    virtual int shownTabAt(const QPoint& pos) const { return tabAt(pos); }
    // A strip whose tabs wrap onto rows never shortens them.
    virtual bool wraps() const { return false; }
    // The room of one row: the tab widget's width, whatever the strip's is now.
    int room() const;

private:
    // The looks, from the richest: long captions with pictures, long
    // captions, short captions with pictures, short captions.
    enum Look { Full, FullNoPictures, Short, ShortNoPictures };
    QFont tabFont(bool active) const;
    QString captionOf(int index, Look look) const;
    bool pictureShown(int index, Look look) const;
    int wantedWidth(int index, Look look) const;
    Look lookThatFits() const;
    const ThemeTabColors* colors_;
    Look laidOut_ = Full;  // the look of the tabs as they are laid out
};

// A QTabWidget whose strip is a ThemedTabBar (a MultiRowTabBar, which wraps
// its tabs onto rows once asked to).
class ThemedTabWidget : public QTabWidget {
public:
    explicit ThemedTabWidget(const ThemeTabColors* colors, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The short caption of a tab, shown instead of its caption when the row is
// short of room (ThemedTabBar); empty for none.
void setTabShortText(QTabWidget* tabs, int index, const QString& text);

// Where the settings ask for several rows (multiLine) the tabs wrap onto as
// many rows as they need; otherwise they keep one row that scrolls.
void setTabsMultiLine(QTabWidget* tabs, bool multiLine);
