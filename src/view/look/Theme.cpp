/*
 * Turns the theme named in the settings into the colours of Cfg.ThemeColors and into replacement
 * pictures for commands and tree. Both paths start from ThemeFolderPath, where an empty result
 * means there is no folder to read: the colours then come from a preset set and no picture is
 * found. Colours are gathered in a local set and stored in one assignment, while pictures are
 * checked, decoded and made transparent one at a time before they are registered as icons.
 */
#include "view/look/Theme.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

#include "platform/files/IniFile.h"
#include "shared/text/ColorHelpers.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "view/look/CommandImages.h"
#include "view/look/TreeImages.h"

namespace {

// Number of tool pictures a theme may replace.
constexpr int kToolPictures = 115;
// A tool picture is meant to be 16x16; anything past this is no tool picture.
constexpr int kMaxToolPictureSide = 64;

// Leaves the cell alone unless the text can be a colour, so whatever the caller put there serves
// as the default. For example "#12345" passes the length test with its six characters, but only
// five are left without the sign, so it is dropped.
void readColor(const IniFile& ini, const char* section, const char* key, int& cell)
{
    const std::string text = ini.readString(section, key, "");
    if (text.size() <= 5)
        return;
    // Six hexadecimal digits must remain once the "#" signs are gone: fewer
    // (such as "######") would read as black and hide the menu text.
    size_t digits = 0;
    for (const char c : text)
        if (c != '#')
            ++digits;
    if (digits < 6)
        return;
    cell = HtmlToColor(text, cell);
}

// Unlike a colour, a flag whose key is missing does not keep its preset: the default of 0 is
// written to the cell and turns it off.
void readFlag(const IniFile& ini, const char* section, const char* key, bool& cell)
{
    cell = ini.readInteger(section, key, 0) != 0;
}

void readTabColors(const IniFile& ini, const char* section, ThemeTabColors& c)
{
    readColor(ini, section, "FaceColor", c.FaceColor);
    readColor(ini, section, "TabColorActive", c.TabColorActive);
    readColor(ini, section, "TabColorNoActive", c.TabColorNoActive);
    readColor(ini, section, "TabFontColorActive", c.TabFontColorActive);
    readColor(ini, section, "TabFontColorNoActive", c.TabFontColorNoActive);
}

void readTabFlags(const IniFile& ini, const char* section, ThemeTabColors& c)
{
    readFlag(ini, section, "TabFontItalicActive", c.TabFontItalicActive);
    readFlag(ini, section, "TabFontBoldActive", c.TabFontBoldActive);
    readFlag(ini, section, "TabFontItalicNoActive", c.TabFontItalicNoActive);
    readFlag(ini, section, "TabFontBoldNoActive", c.TabFontBoldNoActive);
}

}  // namespace

std::string ThemeFolderPath()
{
    // The setting keeps the name as Shift_JIS text; the folder on disk has it
    // in the file system's form (a trail byte 0x5C is no separator there).
    const std::string name = sjisToDiskName(Cfg.Theme.ThemeName);
    // The name is checked after its conversion, in the very form that goes into the path.
    if (name.empty() || !isSafePathSegment(name))
        return {};
    return Cfg.ThemePath + name + "/";
}

void ReadThemeIni()
{
    // The set is filled apart and stored whole at the end, even without a folder, so no colour of
    // an earlier theme lingers.
    ThemeColorSet c = themeFallbackColors();
    const std::string folder = ThemeFolderPath();
    if (!folder.empty()) {
        const IniFile ini(folder + "Theme.ini");
        readColor(ini, "Main", "FaceColor", c.Main.FaceColor);
        readColor(ini, "Main", "FontColor", c.Main.FontColor);
        readColor(ini, "Main", "MenuColor", c.Main.MenuColor);
        readTabColors(ini, "FormA", c.FormA);
        readTabFlags(ini, "FormA", c.FormA);
        readTabFlags(ini, "FormB", c.FormB);
        readTabFlags(ini, "FormC", c.FormC);
        readTabColors(ini, "FormB", c.FormB);
        readTabColors(ini, "FormC", c.FormC);
        readColor(ini, "FormD", "FaceColor", c.FormD.FaceColor);
        readColor(ini, "FormB", "LineOddColor", c.FormB.LineOddColor);
        readColor(ini, "FormB", "LineEvenColor", c.FormB.LineEvenColor);
        readColor(ini, "RSS", "LineTopColor", c.RSS.LineTopColor);
        readColor(ini, "RSS", "LineOddColor", c.RSS.LineOddColor);
        readColor(ini, "RSS", "LineEvenColor", c.RSS.LineEvenColor);
    }
    Cfg.ThemeColors = c;
}

void FillThemeColors()
{
    // A name that is set but refused by ThemeFolderPath still takes the second branch and ends
    // with the theme fallback colours, not with the default look.
    if (Cfg.Theme.ThemeName.empty())
        Cfg.ThemeColors = defaultLookThemeColors();
    else
        ReadThemeIni();
}

QImage ThemeToolPicture(int index)
{
    const std::string folder = ThemeFolderPath();
    if (folder.empty() || index < 0 || index >= kToolPictures)
        return {};
    char name[16];
    std::snprintf(name, sizeof name, "%03d.bmp", index);
    const QString path = QString::fromStdString(folder) + QString::fromLatin1(name);
    if (!QFileInfo(path).isFile())
        return {};
    QImageReader reader(path, "bmp");
    // The size is asked for before the pixels are decoded, so an oversized picture is turned away
    // without being loaded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxToolPictureSide || size.height() > kMaxToolPictureSide)
        return {};
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    // The QRgb pointer below needs four bytes a pixel, and the transparent pixels need an alpha
    // channel. The comparison ignores alpha but is otherwise exact: 0xFF00FF is cleared, 0xFF00FE
    // stays.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0xFFFFFF) == 0xFF00FF)
                row[x] = qRgba(0, 0, 0, 0);
    }
    return image;
}

void LoadThemeButtons(bool startUp)
{
    const bool themed = !Cfg.Theme.ThemeName.empty();
    if (!themed && startUp)
        return;
    // The old overrides go first, because the loop sets only the pictures that the new folder has.
    clearCommandImageOverrides();
    if (!themed)
        return;  // the tree's pictures stay as the theme left them
    for (int i = 0; i < kToolPictures; ++i) {
        const QImage picture = ThemeToolPicture(i);
        if (!picture.isNull())
            setCommandImageOverride(i, QIcon(QPixmap::fromImage(picture)));
        // 146 - i runs backwards: 101 gives tree image 45 and 105 gives 41. Where the folder has
        // no picture the command's own image is used, so the marks of an earlier theme are
        // replaced too.
        if (i >= 101 && i <= 105) {
            const QIcon icon = picture.isNull() ? commandImage(i) : QIcon(QPixmap::fromImage(picture));
            if (!icon.isNull())
                setTreeImageOverride(146 - i, icon);
        }
    }
}
