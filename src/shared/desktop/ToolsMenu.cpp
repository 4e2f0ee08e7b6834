#include "shared/desktop/ToolsMenu.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files/IniFile.h"
#include "platform/text/Sjis.h"
#include "shared/files/FileIcon.h"
#include "shared/desktop/OutsideLaunch.h"
#include "shared/settings/Settings.h"

namespace {

std::string toolSection(int n)
{
    return "Tool" + std::to_string(n);
}

IniFile openToolsIni()
{
    return IniFile(Cfg.ConfPath + "Tools.ini");
}

// Position of action after separator in menu (the first tool is 0); -1 when
// it does not follow the separator.
int toolIndexOf(const QMenu* menu, const QAction* separator, const QAction* action)
{
    const QList<QAction*> actions = menu->actions();
    const qsizetype sep = actions.indexOf(const_cast<QAction*>(separator));
    const qsizetype pos = actions.indexOf(const_cast<QAction*>(action));
    if (sep < 0 || pos <= sep)
        return -1;
    return static_cast<int>(pos - sep - 1);
}

// The tool items' icons, loaded the first time the menu opens after a
// rebuild rather than while the window is made: a file of thousands of tools
// would otherwise hold up the start, and every icon would be a picture of
// its own. Files of one kind share one icon, asked of the desktop once.
class ToolIconLoader : public QObject {
public:
    explicit ToolIconLoader(QMenu* menu) : QObject(menu)
    {
        setObjectName(QStringLiteral("ToolIconLoader"));
        connect(menu, &QMenu::aboutToShow, this, &ToolIconLoader::load);
    }

    void reset() { pending_.clear(); }
    void add(QAction* item, std::string file) { pending_.emplace_back(item, std::move(file)); }
    bool waiting() const { return !pending_.empty(); }

    void load()
    {
        std::unordered_map<std::string, QIcon> byKind;
        for (auto& [item, file] : pending_) {
            if (!item)
                continue;
            const std::string kind = FileIconKind(file);
            if (kind.empty())
                continue;  // no such file: no icon
            auto it = byKind.find(kind);
            if (it == byKind.end()) {
                QIcon icon;
                LoadFileIcon(file, icon);
                it = byKind.emplace(kind, icon).first;
            }
            if (!it->second.isNull())
                item->setIcon(it->second);
        }
        pending_.clear();
        pending_.shrink_to_fit();
    }

private:
    std::vector<std::pair<QPointer<QAction>, std::string>> pending_;
};

ToolIconLoader* iconLoaderOf(QMenu* menu)
{
    auto* loader = menu->findChild<ToolIconLoader*>(QStringLiteral("ToolIconLoader"), Qt::FindDirectChildrenOnly);
    return loader ? loader : new ToolIconLoader(menu);  // owned by the menu
}

}  // namespace

void LoadToolsMenu(QMenu* mnuGear, QAction* mnuGearSep)
{
    if (!mnuGear || !mnuGearSep)
        return;
    const QList<QAction*> actions = mnuGear->actions();
    const qsizetype sep = actions.indexOf(mnuGearSep);
    if (sep < 0)
        return;
    for (qsizetype i = actions.size() - 1; i > sep; --i) {
        QAction* old = actions[i];
        mnuGear->removeAction(old);
        if (old->parent() == mnuGear)
            old->deleteLater();
    }

    ToolIconLoader* icons = iconLoaderOf(mnuGear);
    icons->reset();
    const IniFile ini = openToolsIni();
    for (int n = 0;; ++n) {
        const std::string section = toolSection(n);
        const std::string title = ini.readString(section, "Title", "");
        if (title.empty())
            break;
        auto* item = new QAction(sjisToQString(title), mnuGear);  // owned by the menu
        item->setData(n + 1);
        if (title == "-") {
            item->setSeparator(true);
        } else {
            icons->add(item, ini.readString(section, "FileName", ""));
        }
        QPointer<QMenu> menu(mnuGear);
        QPointer<QAction> separator(mnuGearSep);
        QObject::connect(item, &QAction::triggered, item, [menu, separator, item]() {
            if (!menu || !separator)
                return;
            const int k = toolIndexOf(menu, separator, item);
            if (k >= 0)
                RunTool(k);  // says itself what did not start
        });
        mnuGear->addAction(item);
    }
}

bool RunTool(int k)
{
    const IniFile ini = openToolsIni();
    const std::string section = toolSection(k);
    const std::string title = ini.readString(section, "Title", "");
    if (title.empty() || title == "-")
        return false;
    const QString file = sjisToQString(ini.readString(section, "FileName", ""));
    const QString dir = sjisToQString(ini.readString(section, "ExecDir", ""));
    const QString option = sjisToQString(ini.readString(section, "Option", ""));
    if (file.isEmpty())
        return false;

    const QFileInfo info(file);
    if (info.exists() && (info.isDir() || !info.isExecutable()))
        return OpenWithDesktop(QUrl::fromLocalFile(info.absoluteFilePath()), qstringToSjis(file));
    return StartOutsideProgram(utf8ToSjis("外部ツール"), file, QProcess::splitCommand(option), dir);
}
