#pragma once
// Colour themes: a folder under the theme folder, named by the setting
// Theme.ThemeName, with a Theme.ini of colours for the main window, the
// panes' tab strips and the list rows, and optional tool pictures NNN.bmp
// (16x16, magenta transparent) that replace the built-in ones one by one.
#include <QIcon>
#include <QImage>

#include <string>

// The theme's folder (ThemePath + name + "/"); "" for no theme, or for a
// name that is not one plain folder name.
std::string ThemeFolderPath();

// Theme.ini of the chosen theme into Cfg.ThemeColors: every cell starts at
// the theme's default; a colour of fewer than six characters, or one that is
// no hexadecimal number, keeps it; a flag is on for any number but 0.
void ReadThemeIni();

// The colour cells: the built-in set without a theme, else ReadThemeIni.
void FillThemeColors();

// Tool picture index of the theme folder ("%03d.bmp"); null when it is
// missing, unreadable or larger than 64x64 pixels. Magenta becomes
// transparent.
QImage ThemeToolPicture(int index);

// The tool pictures for the chosen theme: each picture of the theme folder
// replaces the built-in one of its number, the others fall back to the
// built-in ones. With a theme, pictures 101 to 105 also stand for the tree
// images 45 down to 41. At start-up without a theme nothing is done.
void LoadThemeButtons(bool startUp);
