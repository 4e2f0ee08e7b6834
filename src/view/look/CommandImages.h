#pragma once
// The pictures of the commands on the tool bars and in the menus, by the
// numbers of the tool image list that the command catalogue gives them. A
// picture comes from the desktop's icon theme when the theme has one of the
// fitting name, and is otherwise drawn here in the manner of the tree and tab
// pictures (TreeImages.h), so the bars are whole on a machine without a theme.
#include <QIcon>

// The picture of a tool-list number; a null icon for -1 and for numbers that
// no command uses. Main thread only.
QIcon commandImage(int index);

// The icon theme's name tried first for a number ("" for none).
const char* commandImageThemeName(int index);

// The drawn picture alone, for the pictures' own tests.
QIcon drawnCommandImage(int index);

// A colour theme's own picture for a number, used in place of the built-in
// one until the overrides are cleared. Main thread only.
void setCommandImageOverride(int index, const QIcon& icon);
void clearCommandImageOverrides();
