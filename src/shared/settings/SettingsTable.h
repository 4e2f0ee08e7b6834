#pragma once
// The table of Config.ini keys that drives LoadConfig and SaveConfig: one row
// per key with its section, name, cell and default. Rules that need more than
// "read into the cell, write from the cell" are code beside the table in
// Settings.cpp.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "shared/settings/Settings.h"

// Where a key's value lives. A StringList stands for [Frm_B] ColWidth: loading
// appends the value as the list's last line, saving writes that last line.
using ConfigCell = std::variant<int*, bool*, int16_t*, std::string*, SharedCell<int>*, SharedCell<bool>*,
                                SharedCell<std::string>*, StringList*>;

// A default that depends on other cells, taken as they stand when the key is read.
enum class DefaultBase { None, MainTop, MainLeft, CaptionHeight, ExePath };

struct ConfigKey {
    const char* section;
    const char* key;
    ConfigCell cell;
    int defNumber = 0;             // number, flag or colour default; the offset for MainTop/MainLeft/CaptionHeight
    const char* defText = "";      // text default
    DefaultBase base = DefaultBase::None;
    bool secret = false;           // kept in the SecretStore, never in the file
};

// Every key of Config.ini, in reading order, pointing into Cfg.
const std::vector<ConfigKey>& configKeys();

// The key's cell as the text the file holds for it.
std::string configCellText(const ConfigKey& k);
// The key's default as that text, with dependent defaults as they stand now.
std::string configDefaultText(const ConfigKey& k);

// Name under which a password cell is kept in the SecretStore.
std::string configSecretName(const ConfigKey& k);
