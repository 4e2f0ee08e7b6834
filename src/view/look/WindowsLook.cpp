/*
 * Turns colour numbers and font records from the settings into Qt values, asking the application
 * palette at each call for system colours, so a later palette change needs a new call.
 */
#include "view/look/WindowsLook.h"

#include <QApplication>
#include <QPalette>

#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"

QColor windowsColorToQColor(int color)
{
    // The high bit makes the int negative, so the sign alone tells a system colour.
    if (color < 0) {
        const QPalette palette = QApplication::palette();
        switch (color) {
        case SysColor::Window:
            return palette.color(QPalette::Base);
        case SysColor::WindowText:
            return palette.color(QPalette::Text);
        case SysColor::BtnFace:
            return palette.color(QPalette::Button);
        case SysColor::MenuText:
            return palette.color(QPalette::WindowText);
        case SysColor::InfoBk:
            return palette.color(QPalette::ToolTipBase);
        default:
            return palette.color(QPalette::Base);
        }
    }
    // 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QFont fontFromCell(const FontSpec& cell)
{
    QFont font(sjisToQString(cell.Name));
    // Height -12 gives 12 pixels; with neither value usable, Qt's default size stays.
    if (cell.Height < 0)
        font.setPixelSize(-cell.Height);
    else if (cell.Size > 0)
        font.setPointSize(cell.Size);
    font.setBold(cell.Bold);
    font.setItalic(cell.Italic);
    return font;
}
