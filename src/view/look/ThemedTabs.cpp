#include "view/look/ThemedTabs.h"

#include <QHelpEvent>
#include <QIcon>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>

#include <algorithm>

#include "shared/settings/Settings.h"
#include "view/look/MultiRowTabBar.h"
#include "view/look/WindowsLook.h"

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

QString ThemedTabBar::captionOf(int index, Look look) const
{
    const QString text = tabText(index);
    if (look == Short || look == ShortNoPictures) {
        const QString shortText = tabData(index).toString();
        if (!text.isEmpty() && !shortText.isEmpty())
            return shortText;
    }
    return text;
}

bool ThemedTabBar::pictureShown(int index, Look look) const
{
    if (tabIcon(index).isNull())
        return false;
    // Without a caption the picture is all the tab has.
    return look == Full || look == Short || tabText(index).isEmpty();
}

int ThemedTabBar::wantedWidth(int index, Look look) const
{
    const QString text = captionOf(index, look);
    int wanted = kActiveInset + kRightMargin;
    if (pictureShown(index, look))
        wanted += text.isEmpty() ? kPictureSize : kCaptionAfterPicture;
    // Room for the wider of the two looks, so a tab keeps its size when it
    // becomes active.
    return wanted + std::max(QFontMetrics(tabFont(true)).horizontalAdvance(text),
                             QFontMetrics(tabFont(false)).horizontalAdvance(text));
}

int ThemedTabBar::room() const
{
    // The row is as wide as its tab widget lets it be, whatever it is now.
    if (const auto* tabs = qobject_cast<const QTabWidget*>(parentWidget()))
        return tabs->contentsRect().width() - 4;
    return width();
}

ThemedTabBar::Look ThemedTabBar::lookThatFits() const
{
    // Only a strip with short captions changes its look; without them the
    // tabs keep their pictures and are squeezed as they are.
    if (wraps())
        return Full;
    bool anyShort = false;
    for (int i = 0; i < count() && !anyShort; ++i)
        anyShort = !tabData(i).toString().isEmpty();
    if (!anyShort || elideMode() == Qt::ElideNone || wraps())
        return Full;
    const int available = room();
    for (Look look : {Full, FullNoPictures, Short, ShortNoPictures}) {
        int total = 0;
        for (int i = 0; i < count(); ++i)
            if (isTabVisible(i))
                total += wantedWidth(i, look);
        if (total <= available)
            return look;
    }
    return ShortNoPictures;
}

void ThemedTabBar::refit()
{
    if (lookThatFits() != laidOut_) {
        // Asks the tab widget for a new layout of the row.
        setIconSize(iconSize());
    }
}

void ThemedTabBar::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    laidOut_ = lookThatFits();
}

QSize ThemedTabBar::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    // A tab fixed in width by its style sheet keeps that width.
    if (!styleSheet().isEmpty())
        return size;
    const Look look = lookThatFits();
    const int wanted = wantedWidth(index, look);
    // In the full look at least what the style asks for the caption and picture.
    size.setWidth(look == Full ? std::max(size.width(), wanted) : wanted);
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
    const Look look = lookThatFits();
    int width = kActiveInset + kRightMargin / 2;
    if (pictureShown(index, look))
        width += kPictureSize;
    else
        width += QFontMetrics(tabFont(true)).horizontalAdvance(captionOf(index, look).left(1) + QChar(0x2026));
    size.setWidth(std::min(size.width(), width));
    return size;
}

bool ThemedTabBar::event(QEvent* event)
{
    // A tab squeezed below its caption, or showing its short caption, tells
    // the whole caption on hover, unless it has a tip of its own.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = shownTabAt(help->pos());
        // A tab's own tip, found by where the tab is shown (QTabBar looks
        // in its one row).
        if (wraps() && index >= 0 && !tabToolTip(index).isEmpty()) {
            QToolTip::showText(help->globalPos(), tabToolTip(index), this);
            return true;
        }
        if (index >= 0 && tabToolTip(index).isEmpty() && !tabText(index).isEmpty() &&
            (shownTabRect(index).width() < tabSizeHint(index).width() || captionOf(index, laidOut_) != tabText(index))) {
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
        const QRect r = shownTabRect(i);
        if (!isTabVisible(i) || !r.intersects(event->rect()))
            continue;
        const bool active = i == currentIndex();
        const Look look = laidOut_;
        p.fillRect(r, windowsColorToQColor(c.FaceColor));
        p.fillRect(r, windowsColorToQColor(active ? c.TabColorActive : c.TabColorNoActive));
        p.setPen(frame);
        p.drawRect(r.adjusted(0, 0, -1, -1));

        p.save();
        p.setClipRect(r);
        const int inset = active ? kActiveInset : kInset;
        const QIcon icon = pictureShown(i, look) ? tabIcon(i) : QIcon();
        const QString text = captionOf(i, look);
        int x = r.left() + inset;
        if (!icon.isNull()) {
            const int left = text.isEmpty() ? r.left() + r.width() / 2 - kPictureSize / 2 : x;
            icon.paint(&p, QRect(left, r.top() + kPictureTop, kPictureSize, kPictureSize));
            x += kCaptionAfterPicture;
        }
        if (!text.isEmpty()) {
            p.setFont(tabFont(active));
            p.setPen(windowsColorToQColor(active ? c.TabFontColorActive : c.TabFontColorNoActive));
            const QRect textRect(x, r.top(), r.right() - x, r.height());
            p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                       p.fontMetrics().elidedText(text, elideMode(), textRect.width(), Qt::TextShowMnemonic));
        }
        p.restore();
    }
}

ThemedTabWidget::ThemedTabWidget(const ThemeTabColors* colors, QWidget* parent) : QTabWidget(parent)
{
    setTabBar(new MultiRowTabBar(colors, this));
}

void ThemedTabWidget::resizeEvent(QResizeEvent* event)
{
    QTabWidget::resizeEvent(event);
    static_cast<ThemedTabBar*>(tabBar())->refit();
}

void setTabShortText(QTabWidget* tabs, int index, const QString& text)
{
    tabs->tabBar()->setTabData(index, text);
    if (auto* themed = dynamic_cast<ThemedTabBar*>(tabs->tabBar()))
        themed->refit();
}

void setTabsMultiLine(QTabWidget* tabs, bool multiLine)
{
    if (auto* rows = dynamic_cast<MultiRowTabBar*>(tabs->tabBar())) {
        rows->setMultiLine(multiLine);
        return;
    }
    tabs->tabBar()->setUsesScrollButtons(true);
    tabs->tabBar()->setElideMode(Qt::ElideNone);
}
