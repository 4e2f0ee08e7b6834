/*
 * Sizes and paints theme-coloured tabs by hand. The size hints and paintEvent work from the same
 * inset constants and the same tabFont, so a change to the drawing must be matched in the hints or
 * captions stop fitting. fitTabsInOneRow sets the elide mode, which then decides both how far a
 * tab may shrink and how its caption is shortened when painted.
 */
#include "view/ThemedTabs.h"

#include <QHelpEvent>
#include <QIcon>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>

#include <algorithm>

#include "shared/Settings.h"
#include "view/WindowsLook.h"

namespace {

constexpr int kActiveInset = 8;
constexpr int kInset = 6;
constexpr int kPictureSize = 16;
constexpr int kPictureTop = 3;
constexpr int kCaptionAfterPicture = 22;
constexpr int kRightMargin = 8;

}  // namespace

ThemedTabBar::ThemedTabBar(const ThemeTabColors* colors, QWidget* parent) : QTabBar(parent), colors_(colors) {}

QFont ThemedTabBar::tabFont(bool active) const
{
    QFont f = font();
    f.setBold(active ? colors_->TabFontBoldActive : colors_->TabFontBoldNoActive);
    f.setItalic(active ? colors_->TabFontItalicActive : colors_->TabFontItalicNoActive);
    return f;
}

QSize ThemedTabBar::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    // A tab fixed in width by its style sheet keeps that width.
    if (!styleSheet().isEmpty())
        return size;
    const QString text = tabText(index);
    // The active inset is used for every tab because it is the larger one. With a picture and a 40
    // pixel caption this gives 8 + 8 + 22 + 40 = 78; a picture alone needs 8 + 8 + 16 = 32.
    int wanted = kActiveInset + kRightMargin;
    if (!tabIcon(index).isNull())
        wanted += text.isEmpty() ? kPictureSize : kCaptionAfterPicture;
    // Room for the wider of the two looks, so a tab keeps its size when it
    // becomes active.
    const int textWidth = std::max(QFontMetrics(tabFont(true)).horizontalAdvance(text),
                                   QFontMetrics(tabFont(false)).horizontalAdvance(text));
    // The base hint stays the lower limit, so this only widens a tab.
    size.setWidth(std::max(size.width(), wanted + textWidth));
    return size;
}

QSize ThemedTabBar::minimumTabSizeHint(int index) const
{
    // Captions are never cut short without elision: the row scrolls.
    if (elideMode() == Qt::ElideNone)
        return tabSizeHint(index);
    // Squeezed, a tab keeps its picture, or without one the first character
    // of its caption, so many tabs still fit one row.
    QSize size = QTabBar::minimumTabSizeHint(index);
    // Half the right margin is enough here: a tab with a picture may shrink to 8 + 4 + 16 = 28
    // pixels. Without one, the ellipsis is measured along with the first character, since eliding
    // appends it.
    int width = kActiveInset + kRightMargin / 2;
    if (!tabIcon(index).isNull())
        width += kPictureSize;
    else
        width += QFontMetrics(tabFont(true)).horizontalAdvance(tabText(index).left(1) + QChar(0x2026));
    size.setWidth(std::min(size.width(), width));
    return size;
}

bool ThemedTabBar::event(QEvent* event)
{
    // A tab squeezed below its caption tells the whole caption on hover,
    // unless it has a tip of its own.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = tabAt(help->pos());
        // tabAt gives -1 where there is no tab. The width is compared with the full hint, not the
        // minimum, to tell whether the tab was squeezed.
        if (index >= 0 && tabToolTip(index).isEmpty() && !tabText(index).isEmpty() &&
            tabRect(index).width() < tabSizeHint(index).width()) {
            QToolTip::showText(help->globalPos(), tabText(index), this);
            return true;
        }
    }
    return QTabBar::event(event);
}

void ThemedTabBar::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const ThemeTabColors& c = *colors_;
    const QColor frame = palette().color(QPalette::Mid);
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        if (!r.intersects(event->rect()))
            continue;
        const bool active = i == currentIndex();
        p.fillRect(r, windowsColorToQColor(c.FaceColor));
        p.fillRect(r, windowsColorToQColor(active ? c.TabColorActive : c.TabColorNoActive));
        p.setPen(frame);
        // A one pixel pen draws one pixel beyond the rectangle's width and height, so both are
        // reduced to keep the right and bottom edges inside the tab.
        p.drawRect(r.adjusted(0, 0, -1, -1));

        // Without the matching restore, this tab's clip would still apply and cut off the next
        // tab's background.
        p.save();
        p.setClipRect(r);
        const int inset = active ? kActiveInset : kInset;
        const QIcon icon = tabIcon(i);
        const QString text = tabText(i);
        int x = r.left() + inset;
        if (!icon.isNull()) {
            // A tab at 100 that is 40 wide centres its picture at 100 + 20 - 8 = 112.
            const int left = text.isEmpty() ? r.left() + r.width() / 2 - kPictureSize / 2 : x;
            icon.paint(&p, QRect(left, r.top() + kPictureTop, kPictureSize, kPictureSize));
            x += kCaptionAfterPicture;
        }
        if (!text.isEmpty()) {
            p.setFont(tabFont(active));
            p.setPen(windowsColorToQColor(active ? c.TabFontColorActive : c.TabFontColorNoActive));
            // In a 78 pixel tab at 0, an active caption after a picture starts at 30 and gets 77 -
            // 30 = 47 pixels.
            const QRect textRect(x, r.top(), r.right() - x, r.height());
            p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                       p.fontMetrics().elidedText(text, elideMode(), textRect.width(), Qt::TextShowMnemonic));
        }
        p.restore();
    }
}

ThemedTabWidget::ThemedTabWidget(const ThemeTabColors* colors, QWidget* parent) : QTabWidget(parent)
{
    // Qt wants the bar replaced before any tab is added, hence in the constructor; the widget then
    // owns it.
    setTabBar(new ThemedTabBar(colors, this));
}

void fitTabsInOneRow(QTabWidget* tabs, bool multiLine)
{
    tabs->tabBar()->setUsesScrollButtons(!multiLine);
    tabs->tabBar()->setElideMode(multiLine ? Qt::ElideRight : Qt::ElideNone);
}
