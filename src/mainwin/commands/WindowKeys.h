#pragma once
// The keys of the main window that are not its commands' own: the menu
// bar's access keys ("スレッド一覧(&L)" holds Alt+L), a label's access key
// for its box, a button's or a tab's, a pane's own shortcut. The toolkit
// runs neither of two holders of one key (or the other one), so a command
// given such a key, or a key another command holds, would show the key and
// never run from it. The key settings refuse such a key; at start a key
// file that gives one is not applied, and the reader is told once.
#include <QKeySequence>

#include <cstdint>
#include <string>
#include <vector>

class CommandRegistry;
class QWidget;

// What in window (its floating panes included, its menus' items and other
// windows left out) holds key, other than the commands of commands: UTF-8
// words that end in "キー", such as "メニュー「スレッド一覧(L)」を開くキー";
// empty when nothing does.
std::string windowKeyHolder(const QWidget& window, const CommandRegistry& commands, const QKeySequence& key);

struct DroppedKey {
    std::string command;  // the command's name
    uint16_t key = 0;     // the key it was given
    std::string holder;   // what holds the key, as windowKeyHolder words it (UTF-8)
};

// Takes from the main list's commands, in list order, each key that the
// window holds elsewhere, that a command before it holds, or that is a key
// of the numeric keypad (the toolkit never runs a keypad key's shortcut
// here), and returns what it took. The keys left all run their commands.
std::vector<DroppedKey> dropKeysThatCannotRun(CommandRegistry& commands, const QWidget& window);

// The one message that tells the reader of them (Shift_JIS); fromFile names
// where the keys came from.
std::string droppedKeysMessage(const CommandRegistry& commands, const std::vector<DroppedKey>& dropped,
                               const std::string& fromFile);
