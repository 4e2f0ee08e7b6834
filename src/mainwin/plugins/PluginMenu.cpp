/*
 * Loads the plug-ins through the host and turns each into menu entries, then runs the chosen
 * command and shows its answer as a check mark. Loading tags actions with the plug-in's position
 * in the host's list and a command index; a click reads both back and passes them to the host.
 * Refusals and the host's notice go to the status bar as one text. Unloading happens once, and
 * clicks after it do nothing.
 */
#include "mainwin/plugins/PluginMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "platform/text/Sjis.h"
#include "shared/desktop/StatusText.h"

namespace {

constexpr const char* kPluginProperty = "zavelPlugin";
constexpr const char* kIndexProperty = "zavelPluginIndex";

// The number is filled in before the name is appended, so a "%1" inside a plug-in's name stays as
// it is. Number 0 with name "Tool" gives "&0：Tool", with 0 as the shortcut key.
QString numbered(int k, const std::string& sjisName)
{
    return QStringLiteral("&%1：").arg(k) + sjisToQString(sjisName);
}

}  // namespace

PluginMenu::PluginMenu(QMenu* gearMenu, QObject* parent) : QObject(parent)
{
    MnuGearPlugin = new QMenu(QStringLiteral("プラグイン(&P)"), gearMenu);
    MnuGearPlugin->setObjectName(QStringLiteral("MnuGearPlugin"));
    if (gearMenu)
        gearMenu->addMenu(MnuGearPlugin);
    // Stays hidden until load() finds at least one plug-in.
    MnuGearPlugin->menuAction()->setVisible(false);
}

PluginMenu::~PluginMenu()
{
    unload();
}

void PluginMenu::load(const std::string& folder, const std::string& record)
{
    Host.load(folder, record);
    auto* topGroup = new QActionGroup(MnuGearPlugin);
    // ExclusiveOptional allows at most one mark and also none, so an answer of zero can clear the
    // last one.
    topGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const auto& plugins = Host.plugins();
    for (size_t k = 0; k < plugins.size(); ++k) {
        const PluginHost::Plugin& p = *plugins[k];
        MnuGearPlugin->menuAction()->setVisible(true);
        QAction* item = nullptr;
        // A count of 3 gives a submenu with indexes 0 to 2; 0 gives one item that runs index 0; -1
        // gives an item with no command behind it.
        if (p.count > 0) {
            QMenu* sub = MnuGearPlugin->addMenu(numbered(static_cast<int>(k), p.name));
            item = sub->menuAction();
            auto* group = new QActionGroup(sub);
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            for (int j = 0; j < p.count; ++j) {
                QAction* command = sub->addAction(numbered(j, p.commands[static_cast<size_t>(j)]));
                command->setToolTip(sjisToQString(p.commands[static_cast<size_t>(j)]));
                command->setCheckable(true);
                command->setActionGroup(group);
                command->setProperty(kPluginProperty, static_cast<int>(k));
                command->setProperty(kIndexProperty, j);
                connect(command, &QAction::triggered, this, [this, command] { MnuPluginItemClick(command); });
            }
        } else {
            item = MnuGearPlugin->addAction(numbered(static_cast<int>(k), p.name));
            item->setCheckable(true);
            item->setActionGroup(topGroup);
            if (p.count == 0) {
                item->setProperty(kPluginProperty, static_cast<int>(k));
                item->setProperty(kIndexProperty, 0);
                connect(item, &QAction::triggered, this, [this, item] { MnuPluginItemClick(item); });
            }
        }
        item->setToolTip(sjisToQString(p.name));
    }
    std::string text = Host.notice();
    if (!Host.refusals().empty()) {
        text += text.empty() ? "" : "  ";
        text += "プラグインを読み込みませんでした:";
        for (const PluginRefusal& r : Host.refusals())
            text += " " + r.file + " (" + r.reason + ")";
    }
    if (!text.empty()) {
        RefusalText = utf8ToSjis(text);
        SetStatusText(RefusalText, StatusPaneMain, 0, false);
    }
}

void PluginMenu::unload()
{
    if (unloaded_)
        return;
    // Set before the libraries go, so a click or a second unload arriving during an UnInit returns
    // early.
    unloaded_ = true;
    Host.unloadAll();
}

void PluginMenu::MnuPluginItemClick(QAction* item)
{
    if (!item || item->menu() || unloaded_)
        return;
    const QVariant plugin = item->property(kPluginProperty);
    if (!plugin.isValid()) {
        item->setChecked(false);
        return;
    }
    const int answer = Host.execute(static_cast<size_t>(plugin.toInt()), item->property(kIndexProperty).toInt());
    // Only the low byte tells; the group takes the mark off the others.
    item->setChecked((answer & 0xFF) != 0);
}
