/*
 * Turns a command's picture number into the icon shown for it. commandImage tries three sources in
 * order: an icon set as an override, the desktop theme's icon of the name in kPictures, and a
 * picture made here, which also serves as the theme's fallback. The made pictures come either from
 * the tab pictures or from drawGlyph, whose small helpers paint on a 16 by 16 pixmap. Two maps
 * that live for the whole run hold state: the pictures made so far and the overrides. They are
 * kept apart, so clearing the overrides leaves the made pictures in place. Neither map is locked.
 */
#include "view/look/CommandImages.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <initializer_list>
#include <tuple>

#include "view/look/TreeImages.h"

namespace {

// The glyph coordinates below are written for a 16-unit square and the painter is not scaled, so a
// change here alone would crop the pictures or leave a blank margin.
constexpr int kSize = 16;
const QColor kOutline(0x50, 0x50, 0x50);
const QColor kBlue(0x20, 0x60, 0xd0);
const QColor kGreen(0x20, 0xa0, 0x40);
const QColor kRed(0xc0, 0x20, 0x20);

// What a number shows: the theme's name and how it is drawn without one.
enum class Glyph {
    None, Letter, PaneA, PaneB, PaneC, PaneD, Left, Right, Up, Down, Cross, DoubleCross, Refresh, SheetRefresh,
    Stop, Trash, Disk, Globe, Gear, Help, Info, Pencil, Star, Box, Lens, Plug, Key, Image, Filter, Mouse, Funnel,
    Exit, Palette, Note, FeedPlus, FeedRefresh, Jump, Pin, Tag, Tool, Zoom, FitWidth,
};

// One row per number. A non-zero tool takes precedence over glyph: {12, "document-open",
// Glyph::None, 21, 0} falls back to tab picture 21 and is never drawn here. Rows with Glyph::None
// therefore need a tool, or their picture comes out blank.
struct Picture {
    int index;
    // Empty when the number has no theme icon; it must not be null, because commandImage reads its
    // first character.
    const char* theme;
    Glyph glyph;
    int tool;        // a tab picture of TreeImages to take instead, 0 none
    char letter;     // for Glyph::Letter
};

// Numbers the catalogue and the status bar use.
constexpr Picture kPictures[] = {
    {0, "help-about", Glyph::Letter, 0, 'Z'},
    {1, "preferences-desktop-theme", Glyph::Palette, 0, 0},
    {2, "application-exit", Glyph::Exit, 0, 0},
    {3, "", Glyph::PaneA, 0, 0},
    {4, "", Glyph::PaneB, 0, 0},
    {5, "", Glyph::PaneC, 0, 0},
    {6, "folder-new", Glyph::None, 15, 0},
    {7, "help-contents", Glyph::Help, 0, 0},
    {8, "internet-web-browser", Glyph::Globe, 0, 0},
    {10, "preferences-system", Glyph::Gear, 0, 0},
    {11, "view-refresh", Glyph::Refresh, 0, 0},
    {12, "document-open", Glyph::None, 21, 0},
    {13, "document-open-recent", Glyph::None, 38, 0},
    {14, "internet-web-browser", Glyph::Globe, 0, 0},
    {15, "", Glyph::None, 15, 0},
    {16, "document-revert", Glyph::SheetRefresh, 0, 0},
    {19, "window-close", Glyph::Cross, 0, 0},
    {20, "", Glyph::DoubleCross, 0, 0},
    {23, "network-connect", Glyph::Plug, 0, 0},
    {24, "document-save", Glyph::Disk, 0, 0},
    {25, "view-list-details", Glyph::None, 18, 0},
    {26, "process-stop", Glyph::Stop, 0, 0},
    {27, "edit-delete", Glyph::Trash, 0, 0},
    {29, "document-open", Glyph::None, 21, 0},
    {30, "go-up", Glyph::Up, 0, 0},
    {31, "go-down", Glyph::Down, 0, 0},
    {32, "go-previous", Glyph::Left, 0, 0},
    {33, "go-next", Glyph::Right, 0, 0},
    {34, "window-close", Glyph::Cross, 0, 0},
    {35, "", Glyph::Pin, 0, 0},
    {36, "go-jump", Glyph::Jump, 0, 0},
    {43, "document-edit", Glyph::Pencil, 0, 0},
    {48, "view-refresh", Glyph::SheetRefresh, 0, 0},
    {50, "", Glyph::None, 50, 0},
    {51, "media-playlist-repeat", Glyph::None, 51, 0},
    {52, "bookmark-new", Glyph::Star, 0, 0},
    {54, "", Glyph::None, 17, 0},
    {56, "edit-find", Glyph::None, 61, 0},
    {58, "mail-send-receive", Glyph::Refresh, 0, 0},
    {61, "", Glyph::None, 61, 0},
    {63, "dialog-password", Glyph::Key, 0, 0},
    {68, "", Glyph::Globe, 0, 0},
    {70, "dialog-information", Glyph::Info, 0, 0},
    {72, "accessories-text-editor", Glyph::Note, 0, 0},
    {82, "zoom-in", Glyph::Zoom, 0, 0},
    {83, "zoom-fit-best", Glyph::FitWidth, 0, 0},
    {85, "", Glyph::PaneD, 0, 0},
    {87, "view-filter", Glyph::Funnel, 0, 0},
    {89, "document-save-as", Glyph::Disk, 0, 0},
    {91, "list-add", Glyph::FeedPlus, 0, 0},
    {93, "", Glyph::FeedRefresh, 0, 0},
    {96, "image-x-generic", Glyph::Image, 0, 0},
    {97, "edit-clear", Glyph::Box, 0, 0},
    {106, "input-mouse", Glyph::Mouse, 0, 0},
    {108, "", Glyph::Tag, 0, 0},
};

// Scans the table in order, so the first row wins if a number is entered twice. Numbers in the
// gaps, such as 9, give null, which callers must check. The pointer stays valid for the whole run,
// as the table is static.
const Picture* pictureOf(int index)
{
    for (const Picture& p : kPictures)
        if (p.index == index)
            return &p;
    return nullptr;
}

// Builds a closed polygon from its corners. The path has no elements before the first point, so
// that one becomes the start and the others become lines.
QPainterPath outline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    for (const QPointF& pt : points)
        path.elementCount() ? path.lineTo(pt) : path.moveTo(pt);
    path.closeSubpath();
    return path;
}

// The arrow is shaped around the origin, then turned and moved to the picture's centre. Its points
// run from -6.5 to 7, so pointing right it covers x 1.5 to 15. As y grows downwards, 90 points
// down and -90 up. Save and restore keep the shift, turn, pen and brush from reaching what the
// caller draws next.
void arrow(QPainter& p, int degrees, const QColor& colour)
{
    p.save();
    p.translate(8, 8);
    p.rotate(degrees);  // 0 points right
    p.setPen(QPen(colour.darker(140), 0.8));
    p.setBrush(colour);
    p.drawPath(outline({{-6.5, -2.5}, {0.5, -2.5}, {0.5, -6.5}, {7, 0}, {0.5, 6.5}, {0.5, 2.5}, {-6.5, 2.5}}));
    p.restore();
}

// An open ring with an arrow head at its upper end. Unlike arrow, it leaves the painter with no
// pen and a filled brush, so a caller that draws on must set both again.
void refreshArc(QPainter& p, QRectF box, const QColor& colour, double width)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, width));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from the right. The arc starts
    // at 40 degrees and sweeps 280, to 320, which leaves an 80 degree gap on the right.
    p.drawArc(box, 40 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Approximates the arc's start from the box corner. For the box (2, 2, 12, 12) the tip is at
    // (12.56, 3.44), close to the arc's start at about (12.6, 4.1). The head's own size is fixed
    // and does not shrink with the box.
    const QPointF tip(box.right() - box.width() * 0.12, box.top() + box.height() * 0.12);
    p.drawPath(outline({{tip.x() - 3.5, tip.y() - 1.5}, {tip.x() + 2, tip.y() - 3}, {tip.x() + 0.5, tip.y() + 3}}));
}

// A white page with text lines two units apart. For a page from y 0.5 to 11.5 they fall at 3.5,
// 5.5, 7.5 and 9.5; the limit keeps them off the bottom edge. The grey pen and white brush stay
// set afterwards.
void sheet(QPainter& p, QRectF r)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    for (double y = r.top() + 3; y < r.bottom() - 1; y += 2)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

// A window of four panes with one filled. The lit rectangle must match a cell formed by the
// dividers: split at x 6.5, then at y 9.5 on the left and y 7.5 on the right. The half coordinates
// let a one-unit pen cover whole pixels, so the lines stay sharp under antialiasing.
void pane(QPainter& p, QRectF lit)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0.5, 1.5, 15, 13));
    p.setBrush(QColor(0x90, 0xb8, 0xf0));
    p.drawRect(lit);
    // The dividers come after the fill, which would otherwise cover them.
    p.drawLine(QPointF(6.5, 1.5), QPointF(6.5, 14.5));
    p.drawLine(QPointF(6.5, 7.5), QPointF(15.5, 7.5));
    p.drawLine(QPointF(0.5, 9.5), QPointF(6.5, 9.5));
}

// The feed sign fills only the upper left, leaving the lower right corner for a plus or a refresh
// ring.
void feed(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf0, 0x88, 0x20));
    p.drawRoundedRect(QRectF(0.5, 0.5, 11, 11), 2, 2);
    p.setPen(QPen(Qt::white, 1.4));
    p.setBrush(Qt::NoBrush);
    // Both boxes are centred on (2, 9), with radii 5 and 8.5, so the two quarter arcs spread from
    // one point at the lower left.
    p.drawArc(QRectF(-3, 4, 10, 10), 0, 90 * 16);
    p.drawArc(QRectF(-6.5, 0.5, 17, 17), 0, 90 * 16);
}

// Paints one row's glyph at its fixed size. Pen and brush carry over from one drawing call to the
// next, so within a case the order matters: later shapes lie on top, and colours must be set again
// after a helper has changed them.
QPixmap drawGlyph(const Picture& pic)
{
    QPixmap pixmap(kSize, kSize);
    // A new pixmap's contents are undefined; without this the area around the glyph could show
    // garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (pic.glyph) {
    case Glyph::None:
        break;
    case Glyph::Letter: {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        QFont f = p.font();
        // A pixel size, not a point size, keeps the letter inside the disc whatever the screen's
        // resolution.
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QString(QChar::fromLatin1(pic.letter)));
        break;
    }
    case Glyph::PaneA: pane(p, QRectF(0.5, 1.5, 6, 8)); break;
    case Glyph::PaneB: pane(p, QRectF(6.5, 1.5, 9, 6)); break;
    case Glyph::PaneC: pane(p, QRectF(6.5, 7.5, 9, 7)); break;
    case Glyph::PaneD: pane(p, QRectF(0.5, 9.5, 6, 5)); break;
    case Glyph::Left: arrow(p, 180, kGreen); break;
    case Glyph::Right: arrow(p, 0, kGreen); break;
    case Glyph::Up: arrow(p, -90, kBlue); break;
    case Glyph::Down: arrow(p, 90, kBlue); break;
    case Glyph::DoubleCross:
        sheet(p, QRectF(1.5, 0.5, 9, 11));
        p.setPen(QPen(kRed, 2.2));
        p.drawLine(QPointF(7, 7), QPointF(14.5, 14.5));
        p.drawLine(QPointF(14.5, 7), QPointF(7, 14.5));
        break;
    case Glyph::Cross:
        p.setPen(QPen(kRed, 2.6));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
        break;
    case Glyph::Refresh: refreshArc(p, QRectF(2, 2, 12, 12), kGreen, 2.2); break;
    case Glyph::SheetRefresh:
        sheet(p, QRectF(1.5, 0.5, 9, 12));
        refreshArc(p, QRectF(7.5, 7.5, 7.5, 7.5), kBlue, 1.8);
        break;
    case Glyph::Stop: {
        QPainterPath oct;
        for (int i = 0; i < 8; ++i) {
            // The 22.5 degree offset puts flat sides at the top, bottom, left and right. The first
            // corner is at about (14.7, 10.8), the next ones 45 degrees apart.
            const QPointF pt(8 + 7.3 * std::cos((22.5 + 45 * i) * M_PI / 180), 8 + 7.3 * std::sin((22.5 + 45 * i) * M_PI / 180));
            i ? oct.lineTo(pt) : oct.moveTo(pt);
        }
        oct.closeSubpath();
        p.setPen(QPen(kRed.darker(130), 0.8));
        p.setBrush(kRed);
        p.drawPath(oct);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
        break;
    }
    case Glyph::Trash:
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(0xc8, 0xc8, 0xc8));
        p.drawRect(QRectF(3.5, 4.5, 9, 10));
        p.drawRect(QRectF(2.5, 2.5, 11, 2));
        p.drawLine(QPointF(6.5, 6.5), QPointF(6.5, 12.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
        break;
    case Glyph::Disk:
        p.setPen(QPen(QColor(0x20, 0x30, 0x60), 1));
        p.setBrush(QColor(0x40, 0x60, 0xb0));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(0xd0, 0xd0, 0xd0));
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
        break;
    case Glyph::Globe:
        p.setPen(QPen(QColor(0x20, 0x50, 0x90), 1));
        p.setBrush(QColor(0x80, 0xc0, 0xf0));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        break;
    case Glyph::Gear:
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 3));
        // Each stroke crosses the centre and so makes two opposite teeth; four strokes over 180
        // degrees give eight. The disc drawn afterwards hides their middles. Restoring in each
        // round keeps the turns from adding up, as the angle is counted from zero.
        for (int i = 0; i < 4; ++i) {
            p.save();
            p.translate(8, 8);
            p.rotate(45 * i);
            p.drawLine(QPointF(-7, 0), QPointF(7, 0));
            p.restore();
        }
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
        p.setBrush(QColor(0xa0, 0xa0, 0xa0));
        p.drawEllipse(QRectF(3, 3, 10, 10));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    case Glyph::Help:
    case Glyph::Info: {
        p.setPen(Qt::NoPen);
        p.setBrush(pic.glyph == Glyph::Help ? kBlue : QColor(0x30, 0x90, 0x30));
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        QFont f = p.font();
        f.setPixelSize(12);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, pic.glyph == Glyph::Help ? QStringLiteral("?") : QStringLiteral("i"));
        break;
    }
    case Glyph::Pencil:
        sheet(p, QRectF(1.5, 0.5, 10, 13));
        p.setPen(QPen(QColor(0xc0, 0x60, 0x10), 2.4));
        p.drawLine(QPointF(7, 14.5), QPointF(15, 6.5));
        break;
    case Glyph::Star: {
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            // Even corners are tips at radius 7, odd ones notches at 3.2, 36 degrees apart from
            // the top. The centre is at y 8.5 because the lower tips reach only about 5.7 below
            // it, while the upper one reaches 7 above.
            const double r = i % 2 ? 3.2 : 7;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(8 + r * std::cos(a), 8.5 + r * std::sin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.setPen(QPen(QColor(0x80, 0x60, 0x00), 0.8));
        p.setBrush(QColor(0xff, 0xd7, 0x00));
        p.drawPath(star);
        break;
    }
    case Glyph::Box:
        p.setPen(QPen(QColor(0x5a, 0x3a, 0x10), 1));
        p.setBrush(QColor(0xc8, 0x90, 0x50));
        p.drawRect(QRectF(1.5, 5.5, 13, 9));
        // The lid overlaps the top of the body, so it has to be drawn second.
        p.drawRect(QRectF(0.5, 3.5, 15, 3));
        refreshArc(p, QRectF(5, 7.5, 6, 6), kGreen, 1.5);
        break;
    case Glyph::Lens:
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
        p.setBrush(QColor(0xd8, 0xec, 0xff));
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
        break;
    case Glyph::Zoom:
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
        p.setBrush(QColor(0xd8, 0xec, 0xff));
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
        // The plus is centred on (6, 6), the middle of the lens.
        p.setPen(QPen(kBlue, 1.6));
        p.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
        p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
        break;
    case Glyph::FitWidth:
        p.setPen(QPen(kOutline, 1.5));
        p.drawLine(QPointF(1, 2), QPointF(1, 14));
        p.drawLine(QPointF(15, 2), QPointF(15, 14));
        p.setPen(QPen(kBlue.darker(140), 0.8));
        p.setBrush(kBlue);
        p.drawPath(outline({{2.5, 8}, {6, 4.5}, {6, 6.5}, {10, 6.5}, {10, 4.5}, {13.5, 8}, {10, 11.5}, {10, 9.5},
                            {6, 9.5}, {6, 11.5}}));
        break;
    case Glyph::Plug:
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
        p.setBrush(kGreen);
        p.drawRoundedRect(QRectF(3.5, 5.5, 9, 7), 2, 2);
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.6));
        p.drawLine(QPointF(6, 1.5), QPointF(6, 5.5));
        p.drawLine(QPointF(10, 1.5), QPointF(10, 5.5));
        p.drawLine(QPointF(8, 12.5), QPointF(8, 15.5));
        break;
    case Glyph::Key:
        p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1.2));
        p.setBrush(QColor(0xf0, 0xc8, 0x30));
        p.drawEllipse(QRectF(1, 1, 7, 7));
        p.setPen(QPen(QColor(0x80, 0x60, 0x00), 2));
        p.drawLine(QPointF(6.5, 6.5), QPointF(14, 14));
        p.drawLine(QPointF(11.5, 11.5), QPointF(13.5, 9.5));
        break;
    case Glyph::Image:
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(0xa0, 0xd8, 0xff));
        p.drawRect(QRectF(0.5, 2.5, 15, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x40, 0x90, 0x40));
        p.drawPath(outline({{1, 13}, {6, 6}, {10, 11}, {12, 9}, {15, 13}}));
        p.setBrush(QColor(0xff, 0xe0, 0x40));
        p.drawEllipse(QRectF(10, 4, 3, 3));
        break;
    case Glyph::Filter:
    case Glyph::Funnel:
        p.setPen(QPen(QColor(0x30, 0x30, 0x60), 1));
        p.setBrush(QColor(0x80, 0x90, 0xe0));
        p.drawPath(outline({{1, 2}, {15, 2}, {9.5, 8.5}, {9.5, 14.5}, {6.5, 12.5}, {6.5, 8.5}}));
        break;
    case Glyph::Mouse:
        p.setPen(QPen(kOutline, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(3.5, 1.5, 9, 13), 4, 4);
        p.drawLine(QPointF(3.5, 6.5), QPointF(12.5, 6.5));
        p.drawLine(QPointF(8, 1.5), QPointF(8, 6.5));
        break;
    case Glyph::Exit:
        p.setPen(QPen(QColor(0x50, 0x30, 0x10), 1));
        p.setBrush(QColor(0xa0, 0x70, 0x40));
        p.drawRect(QRectF(1.5, 0.5, 8, 15));
        // Drawn last so that the arrow lies over the door and its head comes out on the right.
        arrow(p, 0, kRed);
        break;
    case Glyph::Palette:
        p.setPen(QPen(QColor(0x70, 0x50, 0x30), 1));
        p.setBrush(QColor(0xf0, 0xe0, 0xc0));
        p.drawEllipse(QRectF(0.5, 1.5, 15, 13));
        p.setPen(Qt::NoPen);
        // The list compiles only if its elements share one type, here a tuple of two doubles and a
        // QColor. Writing 4 for 4.0, or a bare Qt::red, would break that.
        for (const auto& [x, y, c] : {std::tuple{4.0, 5.0, QColor(Qt::red)}, std::tuple{8.0, 4.0, QColor(Qt::blue)},
                                      std::tuple{11.5, 6.5, QColor(Qt::darkGreen)}, std::tuple{4.5, 9.5, QColor(Qt::darkYellow)}})
            p.setBrush(c), p.drawEllipse(QPointF(x, y), 1.6, 1.6);
        break;
    case Glyph::Note:
        p.setPen(QPen(QColor(0x90, 0x80, 0x20), 1));
        p.setBrush(QColor(0xff, 0xf0, 0x80));
        p.drawPath(outline({{1.5, 1.5}, {14.5, 1.5}, {14.5, 10.5}, {10.5, 14.5}, {1.5, 14.5}}));
        p.drawLine(QPointF(4, 5.5), QPointF(12, 5.5));
        p.drawLine(QPointF(4, 8.5), QPointF(12, 8.5));
        break;
    case Glyph::FeedPlus:
        feed(p);
        p.setPen(QPen(kGreen, 2.4));
        p.drawLine(QPointF(12, 8.5), QPointF(12, 15.5));
        p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
        break;
    case Glyph::FeedRefresh:
        feed(p);
        refreshArc(p, QRectF(8, 8, 7.5, 7.5), kGreen, 1.8);
        break;
    case Glyph::Jump:
        sheet(p, QRectF(4.5, 0.5, 10, 15));
        arrow(p, 0, kBlue);
        break;
    case Glyph::Pin:
        p.setPen(QPen(QColor(0x60, 0x10, 0x10), 1));
        p.setBrush(kRed);
        p.drawEllipse(QRectF(4.5, 1.5, 7, 7));
        p.setPen(QPen(kOutline, 1.5));
        p.drawLine(QPointF(8, 8.5), QPointF(8, 15));
        break;
    case Glyph::Tag:
        p.setPen(QPen(QColor(0x30, 0x60, 0x30), 1));
        p.setBrush(QColor(0xa0, 0xe0, 0xa0));
        p.drawPath(outline({{1.5, 1.5}, {8.5, 1.5}, {14.5, 7.5}, {7.5, 14.5}, {1.5, 8.5}}));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(3.5, 3.5, 3, 3));
        break;
    case Glyph::Tool:
        break;
    }
    return pixmap;
}

}  // namespace

// Gives "" both for an unknown number and for a known one without a theme name, so the result
// cannot tell the two apart. It is never null.
const char* commandImageThemeName(int index)
{
    const Picture* pic = pictureOf(index);
    return pic ? pic->theme : "";
}

// The picture used without a theme, ignoring overrides. Each number is worked out once and then
// served from the map. An unknown number gives a null icon, and that is remembered too.
QIcon drawnCommandImage(int index)
{
    static QHash<int, QIcon> drawn;
    auto it = drawn.constFind(index);
    if (it != drawn.constEnd())
        return *it;
    QIcon icon;
    // Number 12 takes tab picture 21, while 30 has no tool and gets the drawn upward arrow.
    if (const Picture* pic = pictureOf(index))
        icon = pic->tool ? toolImage(pic->tool) : QIcon(drawGlyph(*pic));
    drawn.insert(index, icon);
    return icon;
}

namespace {
// Hands out the one shared map by reference, made at its first use, so setting an override works
// even during start-up of other static objects.
QHash<int, QIcon>& commandImageOverrides()
{
    static QHash<int, QIcon> overrides;
    return overrides;
}
}  // namespace

// Replaces an earlier override of the same number. The number need not be in the table. A null
// icon is stored like any other and then shows as no picture; it does not bring the usual one
// back.
void setCommandImageOverride(int index, const QIcon& icon) { commandImageOverrides().insert(index, icon); }

// Affects later commandImage calls only; icons already handed out are separate values and stay as
// they are.
void clearCommandImageOverrides() { commandImageOverrides().clear(); }

QIcon commandImage(int index)
{
    // Checked before the table, so an override also works for numbers that have no row.
    if (const auto it = commandImageOverrides().constFind(index); it != commandImageOverrides().constEnd())
        return *it;
    const QIcon drawn = drawnCommandImage(index);
    // A null picture ends the search here, before the theme is asked; unknown numbers leave this
    // way.
    if (drawn.isNull())
        return {};
    const char* theme = commandImageThemeName(index);
    if (!*theme)
        return drawn;
    // The drawn picture is returned when the theme lacks the name: 24 shows the theme's
    // "document-save" if there is one, else the drawn disk. The result is not stored in the maps,
    // so each call asks the current theme.
    return QIcon::fromTheme(QString::fromLatin1(theme), drawn);
}
