#pragma once
// The catalogue of the main window's commands: one row per command, in the
// order of its list. The main list holds the window's commands and, first in
// most categories, a separator entry (caption "|") that marks a divider on
// the action tool bars. The command module's list holds twelve commands shown
// in menus only.
//
// Files, gestures and key settings find a command by its name, compared
// exactly. Captions, categories and hints are UTF-8: they only ever meet Qt
// widgets, or the message window after conversion at its edge.
#include <cstdint>
#include <span>
#include <string_view>

enum CommandFlag : unsigned {
    // The mark flips before the handler runs; the handler copies it on.
    CmdAutoCheck = 1u << 0,
    // Shows a check mark that other code (the handler, the state update, a
    // pane) keeps; running the command does not flip it by itself.
    CmdCheckable = 1u << 1,
    // Disabled until the state update first enables it.
    CmdStartDisabled = 1u << 2,
    // Marked until something sets the mark from what it mirrors.
    CmdStartChecked = 1u << 3,
    // Left out of the built-in key table, so restoring the default keys
    // leaves its key alone.
    CmdNotInDefaultKeys = 1u << 4,
};

struct CommandEntry {
    std::string_view name;      // `ActThreadListOpen`, `Action1` for a separator
    std::string_view category;  // the menu group's caption, "ファイル(&F)"
    std::string_view caption;   // menu text with its "&" accelerator; "|" for a separator
    std::string_view hint;      // short hint, optionally "|" and a long hint
    int imageIndex;             // picture of the tool image list, -1 none
    std::string_view keyText;   // default key as QKeySequence portable text, "" none
    unsigned flags;             // CommandFlag bits

    bool isSeparator() const { return caption == "|"; }
    bool autoCheck() const { return (flags & CmdAutoCheck) != 0; }
    bool checkable() const { return (flags & (CmdAutoCheck | CmdCheckable)) != 0; }
};

// The main window's list: 139 entries, 131 commands and 8 separators.
std::span<const CommandEntry> mainCommandCatalogue();
// The command module's list: 12 commands, no separators and no keys.
std::span<const CommandEntry> subCommandCatalogue();

// Position of the entry named name (exact comparison); -1 when none.
int findCommandEntry(std::span<const CommandEntry> list, std::string_view name);

// The default key of an entry as a 16-bit key code, 0 for none.
uint16_t defaultShortCut(const CommandEntry& entry);
