/*
 * Holds the program's one settings block, its mutex and the registered window host; a reset
 * assigns a newly constructed block over the old.
 */
#include "shared/Settings.h"

SettingsBlock Cfg;

std::mutex& settingsMutex() {
    static std::mutex m;
    return m;
}

namespace {
SettingsWindowHost* g_windowHost = nullptr;
}

void setSettingsWindowHost(SettingsWindowHost* host) { g_windowHost = host; }
SettingsWindowHost* settingsWindowHost() { return g_windowHost; }

void resetSettings() { Cfg = SettingsBlock(); }

bool LoadConfig() { return false; }
bool SaveConfig() { return false; }
