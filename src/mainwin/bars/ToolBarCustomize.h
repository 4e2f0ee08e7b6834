#pragma once
// The customise dialog of the action tool bars: choose a bar, then add
// commands of the main list to it, take buttons off, move them, add dividers
// or go back to the bar's design buttons. Every change shows on the bar at
// once; the dialog stays on top and does not block the window.
#include <QDialog>

class CommandRegistry;
class QComboBox;
class QListWidget;
class ToolBars;

class ToolBarCustomize : public QDialog {
    Q_OBJECT
public:
    ToolBarCustomize(ToolBars& bars, CommandRegistry& commands, QWidget* parent = nullptr);

    QComboBox* CmbBar = nullptr;       // the bar being customised
    QListWidget* LsvCommands = nullptr;  // every command of the main list, then a divider
    QListWidget* LsvButtons = nullptr;   // the bar's buttons

    void addSelected();
    void removeSelected();
    void moveSelected(int by);
    void resetBar();

private:
    void showButtons();
    void store(const std::vector<std::string>& names);
    ToolBars& bars_;
    CommandRegistry& reg_;
};
