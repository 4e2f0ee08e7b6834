/*
 * Measures and paints menu items itself and leaves other controls to the base style. Measuring and
 * painting share the constants below and split the item text at its tab into caption and key in
 * the same way, so the width from sizeFromContents has room for what drawControl paints. Theme
 * colours are read from Cfg at each paint, so a changed theme shows at the next repaint.
 * installMenuStyle puts the style on the whole application.
 */
#include "view/look/MenuStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionMenuItem>

#include "shared/settings/Settings.h"
#include "view/look/WindowsLook.h"

namespace {

constexpr int kStrip = 22;      // picture and mark strip
// Two pixels inside the silver bar of a selected item, which starts at 24.
constexpr int kTextLeft = 26;
constexpr int kKeyRight = 12;
constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 8;
const QColor kSilver(192, 192, 192);
const QColor kGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);

QColor cell(int colour) { return windowsColorToQColor(colour); }

}  // namespace

// The base is a fresh style made from the current one's name, not the current object itself, which
// the application may delete once setStyle replaces it.
MenuStyle::MenuStyle() : QProxyStyle(QApplication::style() ? QApplication::style()->name() : QString()) {}

// Measuring and painting both go through here, so they agree on the width: "E&xit" counts and
// shows as "Exit".
QString MenuStyle::shownCaption(const QString& caption)
{
    QString text = caption;
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        text.remove(amp, 1);
    return text;
}

int MenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // The items fill the menu edge to edge, as the drawing expects.
    if (metric == PM_MenuPanelWidth || metric == PM_MenuHMargin || metric == PM_MenuVMargin)
        return metric == PM_MenuPanelWidth ? 1 : 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize MenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return QSize(kStrip + 8, kSeparatorHeight);
    const QFontMetrics fm(item->font);
    const QString text = item->text;
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    const QString caption = shownCaption(tab < 0 ? text : text.left(tab));
    const QString key = tab < 0 ? QString() : text.mid(tab + 1);
    // A 50-pixel caption with a 40-pixel key gives 26 + 50 + 12 + 40 + 24 = 152. Painted at that
    // width, the key starts at 152 - 40 - 12 = 100 and the caption ends at 76, which leaves 24
    // between them.
    int width = kTextLeft + fm.horizontalAdvance(caption) + kKeyRight;
    if (!key.isEmpty())
        width += fm.horizontalAdvance(key) + 2 * kKeyRight;
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu)
        width += 16;
    // A font 13 pixels high keeps the 20-pixel row; one of 18 grows it to 24.
    return QSize(width, std::max(kItemHeight, fm.height() + 6));
}

void MenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                            const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuEmptyArea || element == CE_MenuTearoff) {
        p->fillRect(option->rect, cell(Cfg.ThemeColors.Main.MenuColor));
        return;
    }
    if (element != CE_MenuItem || !item) {
        QProxyStyle::drawControl(element, option, p, widget);
        return;
    }
    const ThemeMainColors& c = Cfg.ThemeColors.Main;
    const QRect r = item->rect;
    // R and B lie one past the last pixel, while a QRect built from two points includes both,
    // hence R - 1 and B - 1 in the fills.
    const int L = r.left(), T = r.top(), R = r.right() + 1, B = r.bottom() + 1;
    p->save();
    p->fillRect(r, cell(c.FaceColor));
    p->fillRect(QRect(QPoint(L + kStrip, T), QPoint(R - 1, B - 1)), cell(c.MenuColor));

    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        const int M = T + (B - T) / 2;
        p->setPen(kGrey);
        p->drawLine(L + 4, M, R - 5, M);
        p->setPen(kWhite);
        p->drawLine(L + 5, M + 1, R - 4, M + 1);
        p->restore();
        return;
    }

    const bool selected = (item->state & State_Selected) != 0;
    const bool enabled = (item->state & State_Enabled) != 0;
    // On a selected item the inside of the mark box turns grey to match the picture box around it.
    QColor inner = kSilver;
    if (selected) {
        p->fillRect(QRect(QPoint(L + 24, T + 2), QPoint(R - 3, B - 3)), kSilver);
        p->fillRect(QRect(QPoint(L + 2, T + 2), QPoint(L + 19, B - 3)), kGrey);
        inner = kGrey;
    }
    const bool marked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
    const bool hasImage = !item->icon.isNull();
    if (marked) {
        // Three fills, each covering part of the last, leave a grey edge at the top and left and a
        // white one at the right and bottom. The 16 by 16 pixels inside, from L + 3 and T + 2, are
        // exactly where the picture is painted later.
        p->fillRect(QRect(QPoint(L + 2, T + 1), QPoint(L + 19, T + 18)), kGrey);
        p->fillRect(QRect(QPoint(L + 3, T + 2), QPoint(L + 19, T + 18)), kWhite);
        p->fillRect(QRect(QPoint(L + 3, T + 2), QPoint(L + 18, T + 17)), inner);
        if (!hasImage) {
            // The check mark.
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(enabled ? QColor(Qt::black) : kGrey, 2));
            const QPointF o(L + 3, T + 2);
            p->drawPolyline(QPolygonF({o + QPointF(4, 8), o + QPointF(7, 11), o + QPointF(12, 4)}));
            p->setRenderHint(QPainter::Antialiasing, false);
        }
    }

    const QString text = item->text;
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    const QString caption = shownCaption(tab < 0 ? text : text.left(tab));
    const QString key = tab < 0 ? QString() : text.mid(tab + 1);
    p->setFont(item->font);
    p->setPen(enabled ? cell(c.FontColor) : kGrey);
    const QFontMetrics fm(item->font);
    const QRect textRect(L + kTextLeft, T, R - L - kTextLeft, B - T);
    p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    if (!key.isEmpty()) {
        const int kw = fm.horizontalAdvance(key);
        p->drawText(QRect(R - kw - kKeyRight, T, kw, B - T), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, key);
    }

    if (hasImage)
        item->icon.paint(p, QRect(L + 3, T + 2, 16, 16), Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);

    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        // A copy, because option is const and the arrow needs its own rectangle and colour.
        QStyleOption arrow(*option);
        arrow.rect = QRect(R - 14, T + (B - T) / 2 - 4, 8, 8);
        arrow.palette.setColor(QPalette::ButtonText, enabled ? cell(c.FontColor) : kGrey);
        QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, p, widget);
    }
    p->restore();
}

void installMenuStyle()
{
    if (!qApp || dynamic_cast<MenuStyle*>(QApplication::style()))
        return;
    // The palette stays what it was: only menus change.
    const QPalette palette = QApplication::palette();
    // The application owns the style from here on.
    QApplication::setStyle(new MenuStyle);
    QApplication::setPalette(palette);
}
