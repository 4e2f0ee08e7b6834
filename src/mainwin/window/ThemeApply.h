#pragma once
// The window side of a colour theme: the main window, its bars and panes
// take the theme's face and text colours, the commands its tool pictures.
class CommandRegistry;
class QWidget;

// Colours window (the main window) and its panes FrmA to FrmD from
// Cfg.ThemeColors and repaints what draws in the theme's colours.
void ApplyThemeColours(QWidget* window);

// The colour cells of the chosen theme, then the window's colours.
void LoadTheme(QWidget* window);

// Every command with a tool picture takes the current one.
void RefreshCommandImages(CommandRegistry& commands);
