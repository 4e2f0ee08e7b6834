/*
 * Draws the small pictures of the tree and the tabs with QPainter, so that no image files are
 * needed. A number is mapped to a drawing function, the result is kept as an icon in a hash, and
 * later requests are answered from there. Tree images can be overridden from outside, and an
 * override is looked up before the drawn picture. Overlays are tree images themselves, painted
 * over a base picture and kept under a combined key. The hashes are static and have no lock, and
 * pixmaps belong to the GUI thread, so calls should stay there.
 */
#include "view/look/TreeImages.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <initializer_list>

namespace {

// The side of each picture in pixels. The coordinates below are written for 16 and do not scale
// with it.
constexpr int kSize = 16;
const QColor kOutline(0x50, 0x50, 0x50);

// Takes the highest index of a family of four, as threadStateLook passes it, not an arbitrary
// image index.
ThreadStateLook::Kind familyOf(int base)
{
    switch (base) {
    case 10: return ThreadStateLook::MorePosts;
    case 14: return ThreadStateLook::Complete;
    case 19: return ThreadStateLook::Gone;
    default: return ThreadStateLook::None;
    }
}

QPixmap blank()
{
    // A new QPixmap has undefined contents, so it must be filled before anything is drawn that
    // leaves parts of it uncovered.
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A closed outline through points.
QPainterPath outline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    // The first point finds the path empty and moves there without drawing; each later one adds a
    // line. Closing the path then joins the last point to the first, so callers do not repeat it.
    for (const QPointF& pt : points)
        path.elementCount() ? path.lineTo(pt) : path.moveTo(pt);
    path.closeSubpath();
    return path;
}

// A sheet with a folded corner: a thread.
void drawSheet(QPainter& p, const QColor& fill)
{
    // The pen and brush stay set on the painter afterwards, so a caller that draws more must
    // choose its own. The sheet ends at x = 11.5, which leaves room at the right for the marks of
    // threadPicture.
    p.setPen(QPen(kOutline, 1));
    p.setBrush(fill);
    p.drawPath(outline({{2.5, 1.5}, {8.5, 1.5}, {11.5, 4.5}, {11.5, 14.5}, {2.5, 14.5}}));
    p.drawLine(QPointF(8.5, 1.5), QPointF(8.5, 4.5));
    p.drawLine(QPointF(8.5, 4.5), QPointF(11.5, 4.5));
}

// A red cross over a sheet: a thread gone from its board or server.
void drawCross(QPainter& p)
{
    p.setPen(QPen(QColor(0xa0, 0x20, 0x20), 1.5));
    p.drawLine(QPointF(4, 7), QPointF(10, 13));
    p.drawLine(QPointF(10, 7), QPointF(4, 13));
}

// Ten points alternate between the full radius and 0.45 of it, 36 degrees apart. The start at -90
// degrees puts the first tip straight up, since y grows downwards: with centre (7, 9) and radius
// 3.5 it lies at (7, 5.5).
void drawStar(QPainter& p, QPointF centre, double radius, const QColor& fill)
{
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? radius * 0.45 : radius;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        i ? star.lineTo(pt) : star.moveTo(pt);
    }
    star.closeSubpath();  // ten points, not a fixed list
    p.setPen(QPen(QColor(0x80, 0x60, 0x00), 0.8));
    p.setBrush(fill);
    p.drawPath(star);
}

// Builds the picture in layers: sheet, then cross, star or text lines, then the favourite and
// stored marks. The kind decides the fill only when the thread is not selected, but it decides the
// middle layer in both cases. A kind without a colour of its own, such as NoLog, gives a white
// sheet with lines.
QPixmap threadPicture(const ThreadStateLook& look, bool selected)
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill(Qt::white);
    if (selected)
        fill = QColor(0x3c, 0x78, 0xd8);
    else
        switch (look.kind) {
        case ThreadStateLook::MorePosts: fill = QColor(0xff, 0x8c, 0x3c); break;
        case ThreadStateLook::Complete: fill = QColor(0xa8, 0xd8, 0xa8); break;
        case ThreadStateLook::Gone: fill = QColor(0xb4, 0xb4, 0xb4); break;
        case ThreadStateLook::New: fill = QColor(0xff, 0xf0, 0x70); break;
        default: break;
        }
    drawSheet(p, fill);
    if (look.kind == ThreadStateLook::Gone) {
        drawCross(p);
    } else if (look.kind == ThreadStateLook::New) {
        drawStar(p, QPointF(7, 9), 3.5, QColor(0xff, 0x60, 0x20));
    } else {
        // The lines turn white on the blue sheet of a selected thread, where the grey outline
        // colour would be hard to see.
        p.setPen(QPen(selected ? QColor(Qt::white) : kOutline, 1));
        for (int y = 7; y <= 12; y += 2)
            p.drawLine(QPointF(4, y + 0.5), QPointF(10, y + 0.5));
    }
    // The star sits in the upper right corner and the box in the lower right one, so a thread that
    // is both favourite and stored shows both.
    if (look.favourite)
        drawStar(p, QPointF(12.5, 3.5), 3.4, QColor(0xff, 0xd7, 0x00));
    if (look.stored) {
        p.setPen(QPen(QColor(0x5a, 0x3a, 0x10), 1));
        p.setBrush(QColor(0xc8, 0x90, 0x50));
        p.drawRect(QRectF(9.5, 10.5, 5.5, 4.5));
        p.drawLine(QPointF(9.5, 12.5), QPointF(15, 12.5));
    }
    return pixmap;
}

QPixmap folderPicture(bool open)
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x8a, 0x6a, 0x10), 1));
    p.setBrush(QColor(0xe8, 0xc0, 0x60));
    p.drawPath(outline({{1.5, 3.5}, {6.5, 3.5}, {7.5, 5.5}, {14.5, 5.5}, {14.5, 13.5}, {1.5, 13.5}}));
    // The open folder is the closed one with a lighter front flap drawn over it, so the body has
    // to be painted first.
    if (open) {
        p.setBrush(QColor(0xf8, 0xdc, 0x90));
        p.drawPath(outline({{1.5, 13.5}, {4.0, 7.5}, {15.5, 7.5}, {13.5, 13.5}}));
    }
    return pixmap;
}

QPixmap boardPicture()
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    // Without antialiasing, unlike most pictures here, the straight edges stay sharp.
    p.setPen(QPen(QColor(0x2c, 0x4c, 0x7c), 1));
    p.setBrush(QColor(0xd8, 0xe4, 0xf4));
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.fillRect(QRectF(2, 3, 12, 2), QColor(0x2c, 0x4c, 0x7c));
    for (int y = 7; y <= 11; y += 2)
        p.drawLine(QPointF(4, y + 0.5), QPointF(12, y + 0.5));
    return pixmap;
}

// There are six colours for the eleven numbers that draw passes (0 to 10), so they repeat: 7 has
// the colour of 1. The number must not be negative, as the remainder would then index before the
// array.
QPixmap networkPicture(int n)
{
    static const QColor colours[] = {
        QColor(0x2a, 0x6a, 0xd0), QColor(0x20, 0x9a, 0x9a), QColor(0x3a, 0x9a, 0x3a),
        QColor(0x90, 0x90, 0x90), QColor(0xb0, 0x50, 0xb0), QColor(0xc0, 0x70, 0x20),
    };
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colours[n % 6].darker(140), 1));
    p.setBrush(colours[n % 6]);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
    p.drawLine(QPointF(2, 8), QPointF(14, 8));
    return pixmap;
}

// Degree 1 is the highest importance, shown as level "5", up to degree 5,
// the lowest, level "1"; the colour goes from a calm blue to red.
QPixmap markPicture(int degree)
{
    const int level = 6 - degree;
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The hue falls by 55 for each level: level 1 gives 220 (blue), level 3 gives 110 (green) and
    // level 5 gives 0 (red). Degrees 1 to 5 therefore keep the hue within its valid range.
    const QColor colour = QColor::fromHsv(220 - (level - 1) * 55, 200, 230);
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QFont font;
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QString::number(level));
    return pixmap;
}

QPixmap feedPicture()
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf0, 0x80, 0x20));
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(3.5, 10, 2.5, 2.5));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.6));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this is
    // the upper right quarter. Both rectangles are centred on (3.5, 10.5), with radii 6 and 10,
    // which makes the waves concentric; they start outside the pixmap because only that quarter is
    // drawn.
    p.drawArc(QRectF(-2.5, 4.5, 12, 12), 0, 90 * 16);
    p.drawArc(QRectF(-6.5, 0.5, 20, 20), 0, 90 * 16);
    return pixmap;
}

// A feed's item: a sheet with the feed's waves in its corner.
QPixmap feedItemPicture()
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    drawSheet(p, Qt::white);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xf0, 0x80, 0x20), 1.3));
    // The same two waves as in feedPicture, made smaller to fit the sheet: the common centre is
    // (5, 11), the radii are 4.5 and 7.5.
    p.drawArc(QRectF(0.5, 6.5, 9, 9), 0, 90 * 16);
    p.drawArc(QRectF(-2.5, 3.5, 15, 15), 0, 90 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf0, 0x80, 0x20));
    p.drawEllipse(QRectF(4, 10.5, 2.5, 2.5));
    return pixmap;
}

// The marks laid over a picture, kept to its lower-left corner: a red
// spark for news, a green circle of arrows for an item updated since it was
// read, a grey clock for a feed waiting for the patrol.
QPixmap markOverlayPicture(int index)
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 25:
        drawStar(p, QPointF(4.5, 11.5), 4.5, QColor(0xff, 0x30, 0x20));
        break;
    case 26:
        p.setPen(Qt::NoPen);
        // The white disc lies under the arrow so that the thin green line stands out from whatever
        // picture is below.
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(0, 7, 9, 9));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x20, 0x90, 0x30), 1.6));
        // The arc starts at 40 degrees and sweeps 280, leaving a gap of 80 degrees at the right;
        // the triangle below covers its starting end as the arrow head.
        p.drawArc(QRectF(1.2, 8.2, 6.6, 6.6), 40 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x90, 0x30));
        p.drawPath(outline({{6.2, 7.2}, {9, 9.6}, {5.6, 10.6}}));
        break;
    case 27:
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        p.setBrush(QColor(0xe8, 0xe8, 0xe8));
        p.drawEllipse(QRectF(0.5, 7.5, 8, 8));
        // The two hands start at the centre of the dial, (4.5, 11.5), one going up and one to the
        // right.
        p.drawLine(QPointF(4.5, 11.5), QPointF(4.5, 9));
        p.drawLine(QPointF(4.5, 11.5), QPointF(6.5, 11.5));
        break;
    default:
        p.end();
        return {};
    }
    return pixmap;
}

// A sheet with lines, the start of most tab pictures.
void drawLinedSheet(QPainter& p)
{
    drawSheet(p, Qt::white);
    p.setPen(QPen(kOutline, 1));
    for (int y = 7; y <= 12; y += 2)
        p.drawLine(QPointF(4, y + 0.5), QPointF(10, y + 0.5));
}

// The pictures of tabs; an empty pixmap for a number without one.
QPixmap toolPicture(int index)
{
    // Numbers that share a picture with the tree end this painter and return the other function's
    // pixmap; the rest draw on this one. The numbers are those of the tools, not of the tree: 41
    // is a star here but an importance mark in draw.
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 15:  // the board list: an open folder
        p.end();
        return folderPicture(true);
    case 21:  // a board's thread list
        p.end();
        return boardPicture();
    case 94:  // the feed reader
        p.end();
        return feedPicture();
    case 41:  // favourites: a star
        drawStar(p, QPointF(8, 8.5), 7, QColor(0xff, 0xd7, 0x00));
        break;
    case 17:  // the thread store: a box
        p.setPen(QPen(QColor(0x5a, 0x3a, 0x10), 1));
        p.setBrush(QColor(0xc8, 0x90, 0x50));
        p.drawRect(QRectF(1.5, 5.5, 13, 9));
        p.drawRect(QRectF(0.5, 3.5, 15, 3));
        p.drawLine(QPointF(6, 9.5), QPointF(10, 9.5));
        break;
    case 18:  // threads fetched: two sheets
        p.translate(2, 0);
        drawSheet(p, QColor(0xe8, 0xe8, 0xe8));
        // Translations add up: after (2, 0) this one leaves the front sheet at (-1, 1) from the
        // normal place, below and to the left of the grey one. It must be drawn second to lie on
        // top.
        p.translate(-3, 1);
        drawLinedSheet(p);
        break;
    case 50:  // drafts: a sheet and a pencil
        drawLinedSheet(p);
        p.setPen(QPen(QColor(0xc0, 0x60, 0x10), 2.2));
        p.drawLine(QPointF(8, 14), QPointF(15, 7));
        break;
    case 61:  // search: a lens
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
        p.setBrush(QColor(0xd8, 0xec, 0xff));
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
        break;
    case 90:  // the scrapbook: a bound notebook
        p.setPen(QPen(QColor(0x30, 0x50, 0x30), 1));
        p.setBrush(QColor(0x70, 0xb0, 0x70));
        p.drawRect(QRectF(3.5, 1.5, 10, 13));
        for (int y = 3; y <= 12; y += 3)
            p.drawLine(QPointF(2, y + 0.5), QPointF(5, y + 0.5));
        break;
    case 37:  // a thread
        drawLinedSheet(p);
        break;
    case 38:  // a thread at work: a green arrow going down
        drawLinedSheet(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0xa0, 0x40));
        p.drawPath(outline({{10, 7}, {15, 7}, {15, 11}, {16, 11}, {12.5, 15.5}, {9, 11}, {10, 11}}));
        break;
    case 52:  // a thread fallen from its server: crossed out
        drawSheet(p, QColor(0xb4, 0xb4, 0xb4));
        drawCross(p);
        break;
    // 39 falls through and gets the same picture as 40.
    case 39:
    case 40:  // a locked tab: a padlock
        drawLinedSheet(p);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1.4));
        // Half a circle from 0 to 180 degrees forms the shackle; the body is drawn after it and
        // covers its lower ends.
        p.drawArc(QRectF(9.5, 5.5, 5, 6), 0, 180 * 16);
        p.setPen(QPen(QColor(0x70, 0x50, 0x10), 1));
        p.setBrush(QColor(0xe0, 0xb0, 0x30));
        p.drawRect(QRectF(8.5, 9, 7, 6));
        break;
    case 51:  // a thread that renews itself: a blue circle of arrows
        drawLinedSheet(p);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x20, 0x60, 0xd0), 1.8));
        // A sweep of 270 degrees from 30 leaves a quarter open, and the triangle below forms the
        // arrow head at the starting end.
        p.drawArc(QRectF(9, 8, 6.5, 6.5), 30 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x60, 0xd0));
        p.drawPath(outline({{13.8, 7}, {16, 9.8}, {12.6, 10.2}}));
        break;
    default:
        p.end();
        return {};
    }
    return pixmap;
}

// Maps a tree image number to its drawing; a number outside the cases gives a null icon. The
// thread states are not listed here but decoded by threadStateLook, so the two must agree on the
// range 7 to 20.
QIcon draw(int index)
{
    if (index == 0)
        return QIcon(threadPicture({}, true));
    if (index == 2)
        return QIcon(folderPicture(true));
    if (index == 4)
        return QIcon(folderPicture(false));
    if (index == 6)
        return QIcon(boardPicture());
    if (index >= 7 && index <= 20) {
        const ThreadStateLook look = threadStateLook(index);
        return look.kind == ThreadStateLook::None ? QIcon() : QIcon(threadPicture(look, false));
    }
    if (index >= 30 && index <= 40)
        return QIcon(networkPicture(index - 30));
    // 46 is degree 6, no importance: no mark.
    if (index >= 41 && index <= 45)
        return QIcon(markPicture(index - 40));
    if (index == 51)
        return QIcon(feedPicture());
    if (index == 54)
        return QIcon(feedItemPicture());
    if (index >= 25 && index <= 27)
        return QIcon(markOverlayPicture(index));
    return {};
}

// Each picture is drawn the first time it is asked for and kept.
template <typename Draw>
QIcon drawnOnce(QHash<int, QIcon>& drawn, int index, Draw draw)
{
    auto it = drawn.constFind(index);
    if (it != drawn.constEnd())
        return *it;
    QIcon icon = draw();
    drawn.insert(index, icon);
    return icon;
}

}  // namespace

// Decodes a thread's image number. Each family has four numbers counting down from its base:
// plain, favourite, stored, then both. For 12, base 10 gives -2 and is passed over, base 14 gives
// 2, so the thread is Complete and stored. The families cover 7 to 10, 11 to 14 and 16 to 19
// without overlap; 15 and 20 stand alone and carry no marks. Other numbers return the untouched
// look.
ThreadStateLook threadStateLook(int index)
{
    ThreadStateLook look;
    if (index == 15) {
        look.kind = ThreadStateLook::New;
        return look;
    }
    if (index == 20) {
        look.kind = ThreadStateLook::NoLog;
        return look;
    }
    for (int base : {10, 14, 19}) {
        const int lowered = base - index;
        if (lowered < 0 || lowered > 3)
            continue;
        look.kind = familyOf(base);
        look.favourite = lowered == 1 || lowered == 3;
        look.stored = lowered == 2 || lowered == 3;
        return look;
    }
    return look;
}

QIcon toolImage(int index)
{
    static QHash<int, QIcon> drawn;
    return drawnOnce(drawn, index, [index] {
        const QPixmap pixmap = toolPicture(index);
        // An empty pixmap becomes a null icon, so callers can test the icon itself.
        return pixmap.isNull() ? QIcon() : QIcon(pixmap);
    });
}

namespace {
// Creates the table on first use and shares it between setting, clearing and looking up. It is
// separate from the drawn pictures, so clearing it brings those back without drawing them again.
QHash<int, QIcon>& treeImageOverrides()
{
    static QHash<int, QIcon> overrides;
    return overrides;
}
}  // namespace

void setTreeImageOverride(int index, const QIcon& icon) { treeImageOverrides().insert(index, icon); }

void clearTreeImageOverrides() { treeImageOverrides().clear(); }

QIcon treeImage(int index)
{
    // The override is looked up first, so it takes effect even when the drawn picture has already
    // been kept.
    if (const auto it = treeImageOverrides().constFind(index); it != treeImageOverrides().constEnd())
        return *it;
    static QHash<int, QIcon> drawn;
    return drawnOnce(drawn, index, [index] { return draw(index); });
}

// Overlays 0, 1 and 2 are the tree images 25, 26 and 27; any other number gives -1, which
// treeImageWithOverlay takes as no overlay.
int overlayImageIndex(int overlay)
{
    return overlay >= 0 && overlay <= 2 ? 25 + overlay : -1;
}

QIcon treeImageWithOverlay(int index, int overlay)
{
    const int mark = overlayImageIndex(overlay);
    if (mark < 0)
        return treeImage(index);
    static QHash<int, QIcon> drawn;
    // The key is unique because the overlay is 0 to 2 here and so stays below the factor 4: index
    // 10 with overlay 2 gives 42, index 11 with overlay 0 gives 44.
    return drawnOnce(drawn, index * 4 + overlay, [index, mark] {
        QPixmap pixmap = blank();
        QPainter p(&pixmap);
        // Both layers come from treeImage, so overrides in place at this moment are used. A number
        // without a picture still gets its mark, on a transparent ground.
        const QIcon base = treeImage(index);
        if (!base.isNull())
            base.paint(&p, QRect(0, 0, kSize, kSize));
        treeImage(mark).paint(&p, QRect(0, 0, kSize, kSize));
        // Painting ends before the icon takes the pixmap, so that it gets the finished picture.
        p.end();
        return QIcon(pixmap);
    });
}
