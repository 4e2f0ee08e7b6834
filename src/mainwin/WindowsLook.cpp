/*
 * Converts Windows colour numbers and font descriptions to their Qt counterparts.
 */
#include "mainwin/WindowsLook.h"

#include <QApplication>
#include <QPalette>

#include "platform/Sjis.h"
#include "shared/Settings.h"

QColor windowsColorToQColor(int color)
{
    // Negative numbers name system colours, taken from the application's current palette; unknown
    // ones fall back to the base colour.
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
    // Red is the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QFont fontFromSpec(const FontSpec& spec)
{
    QFont font(sjisToQString(spec.Name));
    // A negative Height wins over Size: -12 means 12 pixels. With neither usable, Qt's default
    // size stays.
    if (spec.Height < 0)
        font.setPixelSize(-spec.Height);
    else if (spec.Size > 0)
        font.setPointSize(spec.Size);
    font.setBold(spec.Bold);
    font.setItalic(spec.Italic);
    return font;
}
