#pragma once
// What the settings dialog asks of the main window: its live state when the
// dialog fills its pages, the live effects of Apply, and the command list for
// the key and gesture pages. The main window implements it; the dialog and
// its tests reach the window through nothing else. Every call is on the main
// thread; a window without the named part simply does nothing.
#include <QKeySequence>
#include <cstdint>
#include <string>
#include <vector>

class TCh2Net;

struct SettingsCommand {
    std::string name;      // component name, such as ActCtrlRoundAll
    std::string category;  // Shift_JIS, with its "&"
    std::string caption;   // Shift_JIS, with its "&"
    int image = -1;        // tool picture index
    uint16_t key = 0;      // key code, 0 none
    bool separator = false;
};

class SettingsDialogHost {
public:
    virtual ~SettingsDialogHost() = default;

    // --- state shown when the dialog opens ---
    virtual bool menuBarVisible() const = 0;
    virtual int hintWindowColor() const = 0;

    // --- while the dialog is open ---
    virtual void setTrayMenuEnabled(bool on) = 0;
    // Pane A's favourites and store trees are emptied (they fill again when
    // their page is next chosen).
    virtual void emptyBookmarkTrees() = 0;
    virtual void runCommand(const std::string& name) = 0;
    virtual void playSound(const std::string& path) = 0;

    // --- live effects of Apply, in Apply's order ---
    virtual void applyMenuBar(bool showMenu) = 0;  // the main tool bar shows when the menu does not
    virtual void applyBusyAnimation(const std::string& file) = 0;  // "" the built-in one
    virtual void applyPaneA() = 0;         // tree, tabs, colour, tool bar, board tree
    virtual void applyPaneB() = 0;         // row colours, tabs, font, tool bar
    virtual void applyPaneCToolBar() = 0;
    virtual void applySkin() = 0;          // after LoadSkin: skin menu and the shown thread
    virtual void applyPopup() = 0;         // the popup window's colour
    virtual void setCommandChecked(const std::string& name, bool on) = 0;
    virtual void applyLogin(TCh2Net& net) = 0;  // Net.ini written already
    virtual void applyPaneD() = 0;         // the favourite boards' colour
    virtual void applyTray(int mode) = 0;

    // --- key bindings ---
    // The main command list in order, separators included, without its last entry.
    virtual std::vector<SettingsCommand> commands() const = 0;
    virtual uint16_t commandKey(const std::string& name) const = 0;
    virtual void setCommandKey(const std::string& name, uint16_t key) = 0;
    // Gives every command of the built-in key table its key there. A command
    // the table leaves out keeps its key unless the table gives that key to
    // another: then it loses it. Returns those, each with the key it had.
    virtual std::vector<SettingsCommand> loadDefaultKeys() = 0;
    // What in the window other than the commands holds the key (a menu's
    // access key, a box's, a pane's own key), in Shift_JIS words that end in
    // "キー" (「メニュー「スレッド一覧(L)」を開くキー」); empty when
    // nothing does. A command given such a key would never run from it.
    virtual std::string keyHolder(uint16_t key) const = 0;
    // ShortCut.ini written, read back onto the commands, the hints renewed.
    virtual bool saveKeys() = 0;
    virtual std::string keyText(uint16_t key) const = 0;    // Shift_JIS, as the menus write it
    virtual uint16_t keyOf(const QKeySequence& keys) const = 0;
    virtual QKeySequence keySequenceOf(uint16_t key) const = 0;
    // A gesture's command: the main list, then the command module's; false
    // when neither has it.
    virtual bool findGestureCommand(const std::string& name, SettingsCommand& out) const = 0;
};
