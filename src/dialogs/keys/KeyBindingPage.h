#pragma once
// The settings dialog's key page (キーバインド): the commands with their keys
// as they were when the dialog opened, the shortcut box, and the list in
// which a command is chosen to take the key. A key set here is on the
// command at once; ShortCut.ini waits for the dialog's Apply.
//
// A key shown as a command's key runs that command: the page gives no
// command a key that something else in the window holds (a menu's access
// key, a box's, a pane's own), nor one that another command keeps, and
// says so; where the text boxes keep a key for typing or editing, the
// note under the box says that it runs the command outside them only.
#include <QWidget>

#include <cstdint>

class QLabel;
class QPushButton;
class QTreeWidget;
class SettingsDialogHost;
class ShortcutBox;

class KeyBindingPage : public QWidget {
    Q_OBJECT
public:
    KeyBindingPage(SettingsDialogHost* host, QWidget* parent);

    QTreeWidget* LsvActionOld;
    ShortcutBox* HotKey1;
    // Why the last key pressed was not taken, or what the key in the box
    // does besides running a command; empty when there is nothing to say.
    QLabel* LblShortCutNote;
    QPushButton* ButShortCutSet;
    QPushButton* ButShortCutDefa;
    QTreeWidget* LsvActionNew;

    // Both lists from the commands' keys now, no row selected.
    void fillKeyLists();

    void HotKey1Change();
    void LsvActionNewChange();
    // A command picked in 現在の設定 is picked in アクション too.
    void LsvActionOldChange();
    void ButShortCutSetClick();
    void ButShortCutDefaClick();

private:
    void showNoteOfKey();

    SettingsDialogHost* host_;
    // While the page itself marks the holder of the box's key in
    // 現在の設定, a selection there is no pick of the reader's.
    bool markingHolder_ = false;
};
