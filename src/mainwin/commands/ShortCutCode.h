#pragma once
// Command keys as 16-bit codes: the Windows virtual-key code in the low byte,
// 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt; 0 is no key. Key files store the
// code in decimal, so every key a command can hold goes through here on its
// way between a file and a QKeySequence.
#include <QKeySequence>
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint16_t kShortCutShift = 0x2000;
constexpr uint16_t kShortCutCtrl = 0x4000;
constexpr uint16_t kShortCutAlt = 0x8000;

// The key sequence of a code; empty for 0 and for a key with no Qt counterpart.
QKeySequence shortCutToKeySequence(uint16_t code);
// The code of the first chord of a sequence; 0 when it has no code (empty,
// or a key the codes cannot express, such as Meta).
uint16_t keySequenceToShortCut(const QKeySequence& keys);

// The key's text as the menus write it beside their items (UTF-8): the
// toolkit's own spelling and modifier order, "Ctrl+Shift+O", "Ctrl+Del",
// "F12", "Esc". Every list, hint and message that names a key uses it, so a
// key reads the same wherever it shows. Empty for 0 or an unknown key.
std::string shortCutToText(uint16_t code);
// Reads a key's text in the portable form, with its modifiers in any order
// ("Shift+Ctrl+O" as well as "Ctrl+Shift+O"); 0 when it names no key.
uint16_t textToShortCut(std::string_view text);
