#pragma once
// The tools menu's plug-in submenu ("プラグイン(&P)"): one item per loaded
// plug-in, numbered from 0, and under it one item per command. Choosing a
// command calls the plug-in's Execute with the command's position; the
// answer's low byte sets the item's check mark. A plug-in without commands
// is itself the item to choose (Execute with 0).
#include <QObject>

#include <string>

#include "mainwin/plugins/PluginHost.h"

class QAction;
class QMenu;

class PluginMenu : public QObject {
    Q_OBJECT
public:
    // Adds the (hidden) submenu at the end of gearMenu.
    PluginMenu(QMenu* gearMenu, QObject* parent = nullptr);
    ~PluginMenu() override;

    QMenu* MnuGearPlugin = nullptr;
    PluginHost Host;
    // The status text that names the refused files and an unreadable record
    // moved aside (Shift_JIS; empty when neither), kept to be told again
    // once the start-up's texts are over.
    std::string RefusalText;

    // Loads the plug-ins of folder and builds the submenu; it shows once one
    // has loaded. Refused files are named in the status bar. record keeps
    // the plug-ins whose load ended the program (see PluginHost::load).
    void load(const std::string& folder, const std::string& record = {});
    // UnInit and unload, in load order (the menu stays, doing nothing).
    void unload();
    // A command item (or the item of a plug-in without commands) was chosen.
    void MnuPluginItemClick(QAction* item);

private:
    bool unloaded_ = false;
};
