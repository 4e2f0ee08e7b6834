/*
 * Builds two kinds of menu at run time: the theme submenu from the folders found on disk, and the
 * context menu of the tool bars. fillThemeMenu() lists the folders through themeFolders() and
 * stores the plain name on the item as a property, because the item's text also carries a number
 * and a mnemonic. chooseTheme() reads that name back through themeItemHint(), writes it to Cfg and
 * then reloads the pictures and the theme.
 */
#include "mainwin/bars/MenuBuilder.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>

#include "mainwin/commands/Commands.h"
#include "mainwin/window/ThemeApply.h"
#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "view/look/Theme.h"

namespace {

constexpr char kHintProperty[] = "themeHint";

}  // namespace

std::vector<QString> themeFolders(const std::string& themePath)
{
    std::vector<QString> out;
    // No theme folder yet (the data root not set up): an empty path would
    // name the current folder.
    if (themePath.empty())
        return out;
    const QDir dir(QString::fromStdString(themePath));
    if (!dir.exists())
        return out;
    // Folders with a further attribute (hidden, read-only) are left out.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        // Links to folders are left out too. The read-only test looks at the owner's write
        // permission.
        if (info.isHidden() || !(info.permissions() & QFileDevice::WriteOwner) || info.isSymLink())
            continue;
        out.push_back(info.fileName());
    }
    return out;
}

QString themeItemHint(const QAction* item)
{
    return item ? item->property(kHintProperty).toString() : QString();
}

void fillThemeMenu(QMenu* menu, const std::string& themePath, const std::string& currentSjis,
                   const std::function<void(QAction*)>& onChoose)
{
    QList<QAction*> items = menu->actions();
    QAction* first = items.isEmpty() ? nullptr : items.front();
    for (qsizetype i = 1; i < items.size(); ++i) {
        // Taking the item out at once lets the numbering below start again at 1. deleteLater()
        // keeps the object alive until control is back in the event loop, which matters if one of
        // these items started the refill.
        menu->removeAction(items[i]);
        items[i]->deleteLater();
    }
    // Found by name on later refills, so the menu keeps one group. A QActionGroup is exclusive by
    // default, which makes its items radio items.
    auto* group = menu->findChild<QActionGroup*>(QStringLiteral("ThemeGroup"));
    if (!group) {
        group = new QActionGroup(menu);
        group->setObjectName(QStringLiteral("ThemeGroup"));
    }
    if (!first) {
        first = menu->addAction(QStringLiteral("&0：デフォルト"));
        first->setObjectName(QStringLiteral("MnuShowThemeDefault"));
        first->setProperty(kHintProperty, QStringLiteral("デフォルト"));
        first->setStatusTip(QStringLiteral("デフォルト"));
        first->setCheckable(true);
        group->addAction(first);
        QObject::connect(first, &QAction::triggered, menu, [first, onChoose] { onChoose(first); });
    }
    const QString current = sjisToQString(currentSjis);
    for (const QString& name : themeFolders(themePath)) {
        // The count includes the default item, so the first folder gets 1, as in "&1：Dark".
        const int n = static_cast<int>(menu->actions().size());
        QAction* item = menu->addAction(QStringLiteral("&%1：%2").arg(n).arg(name));
        item->setProperty(kHintProperty, name);
        item->setStatusTip(name);
        item->setCheckable(true);
        item->setChecked(name == current);
        group->addAction(item);
        QObject::connect(item, &QAction::triggered, menu, [item, onChoose] { onChoose(item); });
    }
    // A current name that matches no folder leaves the whole menu unmarked.
    first->setChecked(current.isEmpty());
}

void chooseTheme(CommandRegistry& commands, QWidget* window, const QAction* item)
{
    const QString hint = themeItemHint(item);
    if (hint.isEmpty())
        return;
    const bool builtIn = hint == QStringLiteral("デフォルト");
    // Written before the load calls, since none of them is passed the name.
    Cfg.Theme.ThemeName = builtIn ? std::string() : qstringToSjis(hint);
    commands.detachUpdate();
    LoadThemeButtons(false);
    RefreshCommandImages(commands);
    LoadTheme(window);
    commands.attachUpdate();
}

QMenu* makeToolBarMenu(CommandRegistry& commands, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("MnuToolBar"));
    commands.addCommands(menu, {"ActShowBarM", "ActShowBarURL", "ActShowBarBut", "ActShowBarA", "ActShowBarBBS",
                                "ActShowBarB", "ActShowBarBFind", "ActShowBarC", "ActShowBarThTitle", "ActShowBarFind",
                                "-", "ActShowCustomize", "ActShowReset"});
    return menu;
}
