// Colour themes: Theme.ini into the colour cells (every cell, bad values,
// flags, the two default columns) and the theme folder's tool pictures
// replacing the built-in ones one by one.
#include <gtest/gtest.h>

#include <map>

#include <QDir>
#include <QImage>

#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"
#include "view/look/CommandImages.h"
#include "view/look/Theme.h"
#include "view/look/TreeImages.h"

namespace {

class ThemeTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    void SetUp() override
    {
        resetSettings();
        Cfg.ThemePath = dir.path();
        Cfg.Frm_B.ThreOddColor = 0x111111;
        Cfg.Frm_B.ThreEvenColor = 0x222222;
    }
    void TearDown() override
    {
        clearCommandImageOverrides();
        clearTreeImageOverrides();
        resetSettings();
    }
    void theme(const std::string& name, const std::string& ini)
    {
        QDir().mkpath(QString::fromStdString(dir.file(name)));
        testsupport::writeFile(dir.file(name + "/Theme.ini"), ini);
    }
    void picture(const std::string& name, int index, QColor colour, int side = 16)
    {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(colour);
        image.setPixel(0, 0, qRgb(255, 0, 255));
        char file[16];
        std::snprintf(file, sizeof file, "/%03d.bmp", index);
        ASSERT_TRUE(image.save(QString::fromStdString(dir.file(name) + file), "BMP"));
    }
};

TEST_F(ThemeTest, EveryCellIsRead)
{
    std::string ini = "[Main]\r\nFaceColor=#000001\r\nFontColor=#000002\r\nMenuColor=#000003\r\n";
    int n = 4;
    for (const char* section : {"FormA", "FormB", "FormC"}) {
        ini += std::string("[") + section + "]\r\n";
        for (const char* key : {"FaceColor", "TabColorActive", "TabColorNoActive", "TabFontColorActive",
                                "TabFontColorNoActive"}) {
            char value[16];
            std::snprintf(value, sizeof value, "#0000%02X", n++);
            ini += std::string(key) + "=" + value + "\r\n";
        }
        ini += "TabFontItalicActive=1\r\nTabFontBoldActive=2\r\nTabFontItalicNoActive=-1\r\nTabFontBoldNoActive=1\r\n";
        if (std::string(section) == "FormB")
            ini += "LineOddColor=#0000AA\r\nLineEvenColor=#0000BB\r\n";
    }
    ini += "[FormD]\r\nFaceColor=#0000CC\r\n"
           "[RSS]\r\nLineTopColor=#0000DD\r\nLineOddColor=#0000EE\r\nLineEvenColor=#0000FF\r\n";
    theme("All", ini);
    Cfg.Theme.ThemeName = "All";
    FillThemeColors();
    const ThemeColorSet& c = Cfg.ThemeColors;
    // "#0000NN" is blue NN: 0xNN0000 in the cells.
    EXPECT_EQ(c.Main.FaceColor, 0x010000);
    EXPECT_EQ(c.Main.MenuColor, 0x030000);
    EXPECT_EQ(c.FormA.FaceColor, 0x040000);
    EXPECT_EQ(c.FormA.TabFontColorNoActive, 0x080000);
    EXPECT_EQ(c.FormB.TabColorActive, 0x0A0000);
    EXPECT_EQ(c.FormC.TabFontColorNoActive, 0x120000);
    for (const ThemeTabColors* t : {&c.FormA, static_cast<const ThemeTabColors*>(&c.FormB), &c.FormC}) {
        EXPECT_TRUE(t->TabFontItalicActive && t->TabFontBoldActive && t->TabFontItalicNoActive &&
                    t->TabFontBoldNoActive);
    }
    EXPECT_EQ(c.FormB.LineOddColor, 0xAA0000);
    EXPECT_EQ(c.FormB.LineEvenColor, 0xBB0000);
    EXPECT_EQ(c.FormD.FaceColor, 0xCC0000);
    EXPECT_EQ(c.RSS.LineTopColor, 0xDD0000);
    EXPECT_EQ(c.RSS.LineOddColor, 0xEE0000);
    EXPECT_EQ(c.RSS.LineEvenColor, 0xFF0000);
}

TEST_F(ThemeTest, BadOrShortValuesKeepTheThemesDefaults)
{
    theme("Bad", "[Main]\r\nFaceColor=#FFF\r\nFontColor=00FF00\r\nMenuColor=#GGHHII\r\n"
                 "[FormA]\r\nTabFontBoldActive=true\r\nTabFontItalicActive=1\r\nTabColorActive=#0000FF\r\n"
                 "[FormB]\r\nLineOddColor=\r\n");
    Cfg.Theme.ThemeName = "Bad";
    FillThemeColors();
    const ThemeColorSet& c = Cfg.ThemeColors;
    const ThemeColorSet fallback = themeFallbackColors();
    EXPECT_EQ(c.Main.FaceColor, fallback.Main.FaceColor);
    EXPECT_EQ(c.Main.FontColor, 0x00FF00);
    EXPECT_EQ(c.Main.MenuColor, fallback.Main.MenuColor);
    EXPECT_FALSE(c.FormA.TabFontBoldActive);
    EXPECT_TRUE(c.FormA.TabFontItalicActive);
    EXPECT_EQ(c.FormA.TabColorActive, 0xFF0000);
    // A theme that leaves a key out: black captions, the lists' own rows.
    EXPECT_EQ(c.FormB.TabFontColorActive, 0);
    EXPECT_EQ(c.FormB.LineOddColor, 0x111111);
    EXPECT_EQ(c.RSS.LineTopColor, 0x111111);

    // Without a theme: blue active captions, the RSS list's own top row.
    Cfg.Theme.ThemeName = "";
    FillThemeColors();
    EXPECT_EQ(Cfg.ThemeColors.FormA.TabFontColorActive, 0xFF0000);
    EXPECT_EQ(Cfg.ThemeColors.RSS.LineTopColor, 0xF3E8FF);
}

TEST_F(ThemeTest, ANameThatLeavesTheThemeFolderReadsNothing)
{
    theme("Dark", "[Main]\r\nMenuColor=#102030\r\n");
    for (const char* name : {"../Dark", "Dark/../Dark", "/etc", ".."}) {
        SCOPED_TRACE(name);
        Cfg.Theme.ThemeName = name;
        EXPECT_EQ(ThemeFolderPath(), "");
        FillThemeColors();
        EXPECT_EQ(Cfg.ThemeColors.Main.MenuColor, themeFallbackColors().Main.MenuColor);
    }
    Cfg.Theme.ThemeName = "Missing";
    FillThemeColors();  // a folder that is gone: the defaults, no message
    EXPECT_EQ(Cfg.ThemeColors.Main.MenuColor, themeFallbackColors().Main.MenuColor);
}

TEST_F(ThemeTest, PicturesReplaceTheBuiltInOnesOneByOneAndComeBack)
{
    theme("Pics", "");
    picture("Pics", 101, Qt::red);
    picture("Pics", 7, Qt::green);
    picture("Pics", 8, Qt::blue, 300);  // no tool picture: the built-in one stays
    const QImage builtIn7 = commandImage(7).pixmap(16, 16).toImage();
    const QImage builtIn8 = commandImage(8).pixmap(16, 16).toImage();

    Cfg.Theme.ThemeName = "";
    LoadThemeButtons(true);  // no theme at start: nothing rebuilt
    EXPECT_EQ(commandImage(7).pixmap(16, 16).toImage(), builtIn7);

    Cfg.Theme.ThemeName = "Pics";
    LoadThemeButtons(false);
    const QImage themed7 = commandImage(7).pixmap(16, 16).toImage();
    EXPECT_EQ(themed7.pixelColor(5, 5), QColor(Qt::green));
    EXPECT_EQ(themed7.pixelColor(0, 0).alpha(), 0);  // magenta is transparent
    EXPECT_EQ(commandImage(8).pixmap(16, 16).toImage(), builtIn8);
    EXPECT_EQ(treeImage(45).pixmap(16, 16).toImage().pixelColor(5, 5), QColor(Qt::red));

    Cfg.Theme.ThemeName = "";
    LoadThemeButtons(false);
    EXPECT_EQ(commandImage(7).pixmap(16, 16).toImage(), builtIn7);
    // The tree keeps the theme's picture until the next start.
    EXPECT_EQ(treeImage(45).pixmap(16, 16).toImage().pixelColor(5, 5), QColor(Qt::red));
}

TEST_F(ThemeTest, JapaneseThemeFoldersLoad)
{
    // The setting keeps the name as Shift_JIS text, the folder on disk is
    // UTF-8; "ソ" and "表" have the trail byte 0x5C in Shift_JIS.
    for (const char* name : {"ソフト", "表示テーマ", "青"}) {
        SCOPED_TRACE(name);
        theme(name, "[Main]\r\nMenuColor=#102030\r\n");
        picture(name, 7, Qt::green);
        Cfg.Theme.ThemeName = utf8ToSjis(name);
        EXPECT_EQ(ThemeFolderPath(), dir.path() + name + "/");
        FillThemeColors();
        EXPECT_EQ(Cfg.ThemeColors.Main.MenuColor, 0x302010);
        LoadThemeButtons(false);
        EXPECT_EQ(commandImage(7).pixmap(16, 16).toImage().pixelColor(5, 5), QColor(Qt::green));
        clearCommandImageOverrides();
    }
}

TEST_F(ThemeTest, AColourNeedsSixDigitsOrKeepsItsDefault)
{
    const ThemeColorSet fallback = themeFallbackColors();
    struct Case {
        const char* value;
        int face;  // Main.FaceColor afterwards
    };
    const Case cases[] = {
        {"######", fallback.Main.FaceColor},   // no digit at all: would read as black
        {"#######", fallback.Main.FaceColor},
        {"##FFFF", fallback.Main.FaceColor},   // six characters, four digits
        {"#FFFFF", fallback.Main.FaceColor},   // five digits
        {"FFFFF", fallback.Main.FaceColor},
        {"#FFF", fallback.Main.FaceColor},
        {"#GGGGGG", fallback.Main.FaceColor},  // no hexadecimal number
        {"#FFFFFF", 0xFFFFFF},
        {"00FF00", 0x00FF00},
        {"#0000FF00", 0xFF0000},                // digits past the sixth are ignored
        {"#00#00FF", 0xFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        theme("Len", std::string("[Main]\r\nFaceColor=") + c.value + "\r\n");
        Cfg.Theme.ThemeName = "Len";
        FillThemeColors();
        EXPECT_EQ(Cfg.ThemeColors.Main.FaceColor, c.face);
    }
}

// The importance marks of the trees and lists, 45 (lowest) to 41 (highest),
// follow the tool pictures 101 to 105 of a theme, each its own; a mark whose
// picture the theme lacks keeps its drawn look (the program has no built-in
// tool pictures at those numbers).
TEST_F(ThemeTest, ToolPictures101To105BecomeTheImportanceMarks45To41)
{
    auto tree = [](int index) { return treeImage(index).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); };
    std::map<int, QImage> drawn;
    for (int mark = 41; mark <= 45; ++mark)
        drawn[mark] = tree(mark);

    theme("Marks", "");
    picture("Marks", 101, Qt::red);
    picture("Marks", 103, Qt::yellow);
    picture("Marks", 105, Qt::cyan);
    Cfg.Theme.ThemeName = "Marks";
    LoadThemeButtons(false);

    struct Case {
        int mark;
        QColor themed;  // invalid: the drawn mark stays
    } cases[] = {
        {45, QColor(Qt::red)}, {44, QColor()}, {43, QColor(Qt::yellow)}, {42, QColor()}, {41, QColor(Qt::cyan)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        const QImage shown = tree(c.mark);
        if (c.themed.isValid()) {
            EXPECT_EQ(shown.pixelColor(5, 5), c.themed);
            EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0) << "magenta is transparent";
        } else {
            EXPECT_EQ(shown, drawn[c.mark]);
        }
    }

    // Back to no theme: the marks stay as the theme left them.
    Cfg.Theme.ThemeName = "";
    LoadThemeButtons(false);
    EXPECT_EQ(tree(43).pixelColor(5, 5), QColor(Qt::yellow));
    EXPECT_EQ(tree(41).pixelColor(5, 5), QColor(Qt::cyan));
    EXPECT_EQ(tree(44), drawn[44]);
    EXPECT_TRUE(treeImage(46).isNull()) << "no importance has no mark";
}

}  // namespace
