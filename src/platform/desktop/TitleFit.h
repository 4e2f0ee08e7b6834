#pragma once
// Room for a window's title. A window manager cuts a title that is wider
// than the window ("Zavel2…ssage" on a small message box); a window whose
// content is narrow widens to show its title whole, with room for the
// title bar's picture and buttons.
#include <QString>

class QMessageBox;
class QWidget;

// The width a window needs to show title whole in its title bar.
int widthForTitle(const QWidget& window, const QString& title);
// A message box no narrower than its title.
void fitTitle(QMessageBox& box);

// Asks for one line of text (the toolkit's input box: prompt, a text box
// holding text, OK and Cancel) in a box no narrower than its title, where
// the box would size itself to its prompt alone. True, with text the line
// typed, when the reader chose OK.
bool askLineFittingTitle(QWidget* parent, const QString& title, const QString& prompt, QString& text);
