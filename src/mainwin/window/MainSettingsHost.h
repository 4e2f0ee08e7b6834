#pragma once
// The main window's side of the settings dialog: what the dialog shows of the
// live window, the live effects of its Apply, and the command list with its
// keys for the key and gesture pages. Made for one showing of the dialog.
#include <QPointer>

#include "dialogs/SettingsDialogHost.h"

class QMenu;
class TFrmMain;

class MainSettingsHost : public SettingsDialogHost {
public:
    explicit MainSettingsHost(TFrmMain& window);

    bool menuBarVisible() const override;
    int hintWindowColor() const override;
    void setTrayMenuEnabled(bool on) override;
    void emptyBookmarkTrees() override;
    void runCommand(const std::string& name) override;
    void playSound(const std::string& path) override;
    void applyMenuBar(bool showMenu) override;
    void applyBusyAnimation(const std::string& file) override;
    void applyPaneA() override;
    void applyPaneB() override;
    void applyPaneCToolBar() override;
    void applySkin() override;
    void applyPopup() override;
    void setCommandChecked(const std::string& name, bool on) override;
    void applyLogin(TCh2Net& net) override;
    void applyPaneD() override;
    void applyTray(int mode) override;
    std::vector<SettingsCommand> commands() const override;
    uint16_t commandKey(const std::string& name) const override;
    void setCommandKey(const std::string& name, uint16_t key) override;
    std::vector<SettingsCommand> loadDefaultKeys() override;
    std::string keyHolder(uint16_t key) const override;
    bool saveKeys() override;
    std::string keyText(uint16_t key) const override;
    uint16_t keyOf(const QKeySequence& keys) const override;
    QKeySequence keySequenceOf(uint16_t key) const override;
    bool findGestureCommand(const std::string& name, SettingsCommand& out) const override;

private:
    TFrmMain& w_;
    QPointer<QMenu> trayMenu_;
};

// The panes' tool bars on the sides their settings name, as Apply places
// them; start-up calls it so a chosen side survives a restart.
void placePaneToolBars(TFrmMain& window);
