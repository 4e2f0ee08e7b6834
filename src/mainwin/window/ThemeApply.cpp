/*
 * Puts the colours in Cfg.ThemeColors into widget palettes and the current pictures onto the
 * command actions. LoadTheme fills the colour cells first and then colours from them, while
 * ApplyThemeColours uses whatever the cells hold at the time. RefreshCommandImages is called by
 * neither, so new pictures need a call of their own.
 */
#include "mainwin/window/ThemeApply.h"

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QStatusBar>
#include <QWidget>

#include "mainwin/commands/Commands.h"
#include "shared/settings/Settings.h"
#include "view/look/CommandImages.h"
#include "view/look/Theme.h"
#include "view/look/WindowsLook.h"

namespace {

// The built-in face follows the desktop's palette; a theme's own colour is
// set on the widget and reaches its children.
void setFace(QWidget* widget, int color)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    // A default-built QPalette gives the desktop's colour; the widget's own palette may still hold
    // the face of an earlier theme.
    const QColor face = color == SysColor::BtnFace ? QPalette().color(QPalette::Window) : windowsColorToQColor(color);
    palette.setColor(QPalette::Window, face);
    palette.setColor(QPalette::Button, face);
    widget->setPalette(palette);
}

void setText(QWidget* widget, int color)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText,
                     color == SysColor::MenuText ? QPalette().color(QPalette::WindowText) : windowsColorToQColor(color));
    widget->setPalette(palette);
}

}  // namespace

void ApplyThemeColours(QWidget* window)
{
    if (!window)
        return;
    const ThemeColorSet& c = Cfg.ThemeColors;
    setFace(window, c.Main.FaceColor);
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        // QMainWindow makes an empty status bar here if it has none yet.
        setFace(main->statusBar(), c.Main.FaceColor);
        setText(main->statusBar(), c.Main.FontColor);
    }
    if (QWidget* url = window->findChild<QWidget*>(QStringLiteral("LblURL")))
        setText(url, c.Main.FontColor);
    const struct {
        const char* name;
        int face;
    } panes[] = {{"FrmA", c.FormA.FaceColor}, {"FrmB", c.FormB.FaceColor}, {"FrmC", c.FormC.FaceColor},
                 {"FrmD", c.FormD.FaceColor}};
    // Comes after the window's face, so each pane's own colour wins over the inherited one. A pane
    // that is not found is null, which setFace ignores.
    for (const auto& p : panes)
        setFace(window->findChild<QDockWidget*>(QString::fromLatin1(p.name)), p.face);
    for (QWidget* w : window->findChildren<QWidget*>())
        w->update();
}

void LoadTheme(QWidget* window)
{
    FillThemeColors();
    ApplyThemeColours(window);
}

void RefreshCommandImages(CommandRegistry& commands)
{
    // A negative index means no picture, and that action keeps the icon it has.
    for (const auto* list : {&commands.mainActions(), &commands.subActions()})
        for (QAction* a : *list)
            if (!a->isSeparator())
                if (const int image = CommandRegistry::imageIndexOf(a); image >= 0)
                    a->setIcon(commandImage(image));
}
