// The tools and look commands of the main window: the external-tools
// registration window and the about box.
#include "dialogs/DialogRunner.h"
#include "dialogs/look/TDlgAbout.h"
#include "dialogs/tools/TDlgGearConf.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/window/TFrmMain.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/ToolsMenu.h"

void MainCommands::DtmMenu::ActGearConfExecute() {
    TFrmMain& w = owner.w_;
    TDlgGearConf dlg(&w);
    dlg.rebuildMenu = [&w] { LoadToolsMenu(w.MnuGear, w.MnuGearSep); };
    ExecDialog(dlg);
}

void MainCommands::ActHelpAboutExecute() {
    TDlgAbout dlg(Cfg.ExePath, &w_);
    ExecDialog(dlg);
}
