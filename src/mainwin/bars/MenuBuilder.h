#pragma once
// Menu items the window builds while it runs, beside those of the commands:
// the colour themes of the theme submenu and the tool bars' context menu.
#include <QString>

#include <functional>
#include <string>
#include <vector>

class CommandRegistry;
class QAction;
class QMenu;
class QWidget;

// The theme folders inside themePath: plain folders only (no hidden or
// read-only one, no "." or ".."), by name. UTF-8 names.
std::vector<QString> themeFolders(const std::string& themePath);

// Refills the theme submenu: every item but the first ("&0：デフォルト")
// goes, then one radio item per theme folder, "&" + its position + "：" +
// its name, the name as its hint (status tip), marked when it names the
// current theme (Shift_JIS, "" the default, which marks the first item).
// Each new item runs onChoose when chosen.
void fillThemeMenu(QMenu* menu, const std::string& themePath, const std::string& currentSjis,
                   const std::function<void(QAction*)>& onChoose);

// The hint of a theme item: "デフォルト" for the first, else the folder name.
QString themeItemHint(const QAction* item);

// A theme item was chosen: the setting Theme.ThemeName takes its name ("" for
// the default), and the window takes the theme's pictures and colours with
// the command states left alone meanwhile (the theme folder's Theme.ini and
// tool pictures, or the built-in look for the default).
void chooseTheme(CommandRegistry& commands, QWidget* window, const QAction* item);

// The context menu of the tool bars: the ten bar commands, a line, the
// customise and reset commands.
QMenu* makeToolBarMenu(CommandRegistry& commands, QWidget* parent);
